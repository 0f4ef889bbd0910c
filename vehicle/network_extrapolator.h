#pragma once
// Remote players' race cars driven from the sparse, late states their owners send: the newest
// state per car, a copy advanced to the present (kinematically, or by stepping the remote cars
// together in the physics world), and each update the car corrected towards that copy by a blend
// or a snap. Local and AI cars are never touched. Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "racecar/race_car_physics_state.h"
#include "vehicle/world_car_separation.h"

struct GameClock;
class RaceCarPhysicsObject;
class VehicleWorldModule;

// What the extrapolation reads of and does to the vehicle world.
struct ExtrapolationWorld
{
    void* context = nullptr;
    // The slot's car has an owner that is a remote player's competitor, and no running cutscene
    // holds it.
    bool (*isRemoteCar)(void* context, int32_t slot) = nullptr;
    // The slot's vehicle, null when it maps to none.
    RaceCarPhysicsObject* (*vehicle)(void* context, int32_t slot) = nullptr;
    // One physics step of the cars of mask and nothing else.
    void (*stepCars)(void* context, uint8_t mask, const KoMathVPU::Vector4& dt,
                     const KoMathVPU::Vector4& invDt) = nullptr;
    SeparationCars separation;
};

class NetworkExtrapolator
{
public:
    static constexpr int32_t kCars = 8;
    static constexpr uint32_t kPendingCapacity = 21;
    static constexpr int32_t kPhysicsIterations = 3;
    static constexpr float kBlendFactor = 0.15f;
    static constexpr float kMaxUncorrectedTime = 0.5f;
    // Beyond 3 m, or with the up or forward axes more than 90 degrees apart, a car snaps.
    static constexpr float kSnapDistanceSquared = 9.0f;
    static constexpr float kSnapCosine = 0.0f;

    struct Pending
    {
        RaceCarPhysicsState state;
        uint32_t car;
    };

    void Init();
    // Clears resetMask; always ready.
    bool Prepare();
    bool Shutdown() { return true; }
    void Release() {}

    // The simulation clock the states are stamped against; the vehicle world hands it over each
    // update before any car registers or any state arrives.
    void SetClock(const GameClock* simClock) { clock = simClock; }
    // A car whose vehicle became physical takes part from its present motion.
    void RegisterCar(int32_t slot, const RaceCarPhysicsObject& vehicle);
    void UnregisterCar(int32_t slot);
    bool IsRegistered(int32_t slot) const
    {
        return slot >= 0 && slot < kCars && (registeredMask >> slot) & 1u;
    }

    // A decoded state from the car's owner: aligned to the step grid, applied when it is not
    // in the future, else held until its time comes (dropped when 21 already wait).
    void ReceiveState(int32_t slot, const RaceCarPhysicsState& state);
    // Keeps only a state newer than the newest received for the slot.
    void ApplyState(int32_t slot, const RaceCarPhysicsState& state);
    // Once per module update in an online game: the pending states due, the correction, then the
    // separation of overlapping remote cars.
    void Update(const ExtrapolationWorld& world);
    // Outside an online game the waiting states go.
    void DropPending() { pendingCount = 0; }
    bool IsCarExtrapolated(const ExtrapolationWorld& world, int32_t slot) const;

    RaceCarPhysicsState received[kCars];
    RaceCarPhysicsState simulated[kCars];
    uint8_t resetMask = 0;
    float correctionTimer[kCars] = {};
    Pending pending[kPendingCapacity];
    uint32_t pendingCount = 0;
    uint8_t registeredMask = 0;
    uint8_t enabled = 0;
    // separatedLast and separatedNow per slot.
    CarSeparation separation;
    // Age of the newest state on arrival; negative for a state stamped ahead of this clock.
    int64_t lastLatencyMs = 0;
    float blendFactor = kBlendFactor;
    float maxUncorrectedTime = kMaxUncorrectedTime;
    // Physics steps run by the last update, for the bound of three.
    int32_t lastPhysicsIterations = 0;

private:
    uint64_t Now() const;
    void Correct(const ExtrapolationWorld& world);
    void DeadReckon(const ExtrapolationWorld& world, uint64_t now, uint64_t stepMicroseconds);
    void Extrapolate(const ExtrapolationWorld& world, uint64_t now, uint64_t stepMicroseconds,
                     const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& invDt);

    const GameClock* clock = nullptr;
};

// The vehicle world's side of the extrapolation: its race cars, competitors and physics world.
ExtrapolationWorld MakeExtrapolationWorld(VehicleWorldModule& module);
