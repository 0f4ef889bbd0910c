#pragma once
// The visible half of a traffic object, one per record index 0..408: what the traffic job steps
// and the physical traffic, the lamps, the sounds and the rendering read. The field order is
// kept because other modules read its state bytes.
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

struct TrafficVehicle
{
    static constexpr uint8_t kNoModel = 0xFF;
    static constexpr uint8_t kNotBound = 0xFF;
    static constexpr uint8_t kNotPhysical = 0xFF;
    // flags.
    static constexpr uint8_t kInUse = 0x02;
    static constexpr uint8_t kDriven = 0x04;
    static constexpr uint8_t kPhysical = 0x10;
    static constexpr uint8_t kOrphaned = 0x40;
    // Cleared when a cutscene object is released.
    static constexpr uint8_t kReleaseClearedFlags = 0x02 | 0x40;
    // kindFlags: set while the vehicle is 150 m or more from the frame's reference position.
    static constexpr uint8_t kFar = 0x80;

    uint8_t bindingMode;
    uint8_t kindFlags;
    uint8_t flags;
    uint8_t physicsSlot;
    uint8_t lampFlags;
    uint8_t model;
    uint8_t physicsCreateByte;
    uint8_t spare0;
    float swerveTimer;
    uint8_t lampA;
    uint8_t lampB;
    uint8_t hornPattern;
    uint8_t hornStep;
    // (speed m/s, lateral preference, swerve demand, spare).
    KoMathVPU::Vector4 speedVector;
    // (pitch, roll, steering, wheel angle).
    KoMathVPU::Vector4 bodyPose;
    float hornTime;
    float blinkTime;
    int8_t brakeCounter;
    uint8_t physicalDrivingMode;
    uint8_t behaviourState;
    uint8_t behaviourSubState;
    float variant;
    uint16_t modeParameter;
    uint8_t spare1[2];
    float timeSinceBinding;
    uint32_t stuntStage;
    float stuntTimer;
    KoMathVPU::Vector4 velocity;
    float behaviourTimer;
    // The vehicle description the vehicle was built from.
    DovResource::THandle dataReference;
    float stillTimer;
    KoMathVPU::Vector4 laneTarget;

    // A record nobody uses: nothing bound, no model, not physical.
    void Reset();
    // The speed takes the vector's first component; the lateral preference after it stays.
    static void SetSpeed(TrafficVehicle& vehicle, const KoMathVPU::Vector4& speed) { vehicle.speedVector.x = speed.x; }
};
static_assert(sizeof(TrafficVehicle) == 128);
static_assert(offsetof(TrafficVehicle, flags) == 2 && offsetof(TrafficVehicle, model) == 5 &&
              offsetof(TrafficVehicle, swerveTimer) == 8 && offsetof(TrafficVehicle, lampA) == 12 &&
              offsetof(TrafficVehicle, speedVector) == 16 && offsetof(TrafficVehicle, bodyPose) == 32 &&
              offsetof(TrafficVehicle, hornTime) == 48 && offsetof(TrafficVehicle, brakeCounter) == 56 &&
              offsetof(TrafficVehicle, physicalDrivingMode) == 57 && offsetof(TrafficVehicle, variant) == 60 &&
              offsetof(TrafficVehicle, modeParameter) == 64 && offsetof(TrafficVehicle, timeSinceBinding) == 68 &&
              offsetof(TrafficVehicle, velocity) == 80 && offsetof(TrafficVehicle, behaviourTimer) == 96 &&
              offsetof(TrafficVehicle, dataReference) == 100 && offsetof(TrafficVehicle, stillTimer) == 108 &&
              offsetof(TrafficVehicle, laneTarget) == 112);
