#pragma once
// Between the engine and the driven wheels: the driveline turns the four wheel speeds into one
// input speed and splits the drive torque between the axles; the wheel brakes oppose each
// wheel's rotation, never reversing it within a step. Wheels 0 and 1 are the front, 2 and 3 the
// rear; speeds here are rpm.
#include "core/math/vector.h"

class DrivetrainDefinition;
struct Gearbox;
struct VehicleWheel;

struct Driveline
{
    static constexpr float kRadiansPerSecondToRpm = 9.549296f;

    // Stores them, clears the state and computes the speed once.
    void Bind(const DrivetrainDefinition* def, VehicleWheel* w0, VehicleWheel* w1, VehicleWheel* w2,
              VehicleWheel* w3);
    void Reset();
    void SetMasks(bool rearOnly, bool frontOnly)
    {
        rearOnlyMask = rearOnly;
        frontOnlyMask = frontOnly;
    }
    float FrontWeight() const;
    float RearWeight() const;
    void Update();
    // The gearbox's accumulated torque through the final drive to the wheels (the accumulator
    // is emptied), with the speed refreshed before and after.
    void ApplyDriveTorque(float dt, float invDt, Gearbox& gearbox);

    float speed = 0.0f; // rpm at the gearbox output, after the final drive
    float load = 0.0f;  // reaction torque referred to the gearbox output
    const DrivetrainDefinition* definition = nullptr;
    bool rearOnlyMask = false;
    bool frontOnlyMask = false;
    VehicleWheel* wheels[4] = {};
};

struct WheelBrake
{
    // Stores the wheel and the capacity, clears the lock.
    void Bind(VehicleWheel* target, float initialCapacity);
    void Reset() { *this = WheelBrake{}; }
    // Before the wheels move: demand is squared into the amount; a lock stops the wheel.
    void FirstPass(float dt, float invDt, float demand, bool lock);
    // After they moved: tops the torque up to what the new speed allows, within the capacity.
    void SecondPass(float dt, float invDt);

    float capacity = 0.0f;
    float appliedTorque = 0.0f;
    float amount = 0.0f;
    bool lockMask = false;
    VehicleWheel* wheel = nullptr;
};
