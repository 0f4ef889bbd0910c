#pragma once
#include <cstdint>

#include "core/math/vector.h"

class TrafficPhysicsObject;
class VehicleSimWorld;

// The target state of a vehicle received from elsewhere (the traffic side or a peer).
struct VehicleNetState
{
    static constexpr uint32_t kNoQuality = 6;

    KoMathVPU::Matrix44 transform = {};
    // In the vehicle's own frame.
    KoMathVPU::Vector4 linearVelocity = {};
    KoMathVPU::Vector4 angularVelocity = {};
    float age = 0.0f;
    uint32_t quality = kNoQuality;
    uint8_t newData = 0;

    // Identity transform, zero velocities, age 0, no quality, no new data.
    void Reset();
};

// One of the ten traffic vehicles, keyed by the traffic side's vehicle key.
struct TrafficVehicleSlot
{
    int32_t index = -1;
    TrafficPhysicsObject* vehicle = nullptr;
    VehicleNetState netState;
    // Cleared at the start of every update.
    uint8_t updateByte = 0;
    int32_t key = -1;
    int32_t handle = -1;
    int32_t spare = -1;
    uint8_t removePending = 0;
    uint8_t hold = 0;
    uint8_t recyclable = 1;

    // A free slot: no index, key, handle or vehicle, recyclable, net state reset.
    void Free();
};

// The physically simulated traffic vehicles: at most ten, each in a slot keyed by the traffic
// side's vehicle key and reached from a traffic handle through the handle map.
struct PhysicsVehicleSlots
{
    static constexpr int32_t kSlots = 10;
    static constexpr int32_t kHandles = 409;
    static constexpr int32_t kPendingCreates = 20;

    void Construct(VehicleSimWorld* owner = nullptr);
    void PreSolve(VehicleSimWorld& world) { (void)world; }

    bool IsUsed(int32_t slot) const { return slot >= 0 && slot < kSlots && ((occupancy >> slot) & 1u) != 0; }
    // The vehicle of the first used slot, in index order, whose key is the key; null when none.
    TrafficPhysicsObject* Find(int32_t key) const;

    VehicleSimWorld* world = nullptr;
    KoMathVPU::Matrix44 corrections[kSlots];
    int8_t correctionCounters[kSlots] = {};
    int32_t handleMap[kHandles];
    const void* pending[kPendingCreates] = {};
    int32_t pendingCount = 0;
    // Bit i set while slot i is used.
    uint64_t occupancy = 0;
    TrafficVehicleSlot slots[kSlots];
    TrafficVehicleSlot evicted[kSlots];
    int32_t evictedCount = 0;
    int32_t evictions = 0;
};
