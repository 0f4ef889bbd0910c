#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "vehicle/traffic_commands.h"

class ModuleCommandBuffer;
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
    // The entity id of the last vehicle whose contact woke the proxy; -1 none.
    int32_t contactPartner = -1;
    uint8_t removePending = 0;
    // Set while this machine simulates the body (the received states are not applied to it).
    uint8_t hold = 0;
    uint8_t recyclable = 1;
    // Set while the body is a proxy (parked) that touched nothing in the last update: the next
    // create for it places it where the traffic car is.
    uint8_t noContact = 0;

    // A free slot: no index, key, handle, partner or vehicle, recyclable, net state reset.
    void Free();
};

struct PhysicsVehicleSlots;

// What the synchronisation sees of the slots: a slot's vehicle with the state it follows, and
// the corrections and counters kept per slot.
struct TrafficSyncState
{
    // The slot's vehicle and its received state; false, and both left alone, when the slot is
    // free, held or without a vehicle.
    bool GetVehicle(int32_t slot, TrafficPhysicsObject** vehicle, VehicleNetState** state) const;

    PhysicsVehicleSlots* slots = nullptr;
    KoMathVPU::Matrix44* corrections = nullptr;
    int8_t* counters = nullptr;
    int32_t count = 0;
};

// The physically simulated traffic vehicles: at most ten, each in a slot keyed by the traffic
// side's vehicle key and reached from a traffic handle through the handle map.
struct PhysicsVehicleSlots
{
    static constexpr int32_t kSlots = 10;
    static constexpr int32_t kHandles = 409;
    static constexpr int32_t kPendingCreates = 20;

    static constexpr int32_t kMaxEvictions = 20;
    // Snap distance of each quality level; beyond it a vehicle jumps to its target.
    static constexpr float kSnapDistance[5] = {5.0f, 10.0f, 20.0f, 25.0f, 30.0f};
    static constexpr int8_t kSmoothingUpdates = 20;
    static constexpr uint32_t kUnsyncedQuality = 5;
    static constexpr float kExtrapolationAge = 0.5f;

    void Construct(VehicleSimWorld* owner = nullptr);
    // One update of the traffic vehicles: driver inputs reset, commands 1 to 5 of the inbox (walked
    // in posting order, the list left for the rest of the update), removals, the creates that
    // waited, then the synchronisation. nowUs is the simulation clock; carPositions the positions
    // of the race cars a recycled slot is chosen away from.
    void HandleTrafficCommands(const ModuleCommandBuffer& inbox, uint64_t nowUs,
                               const KoMathVPU::Vector4* carPositions, int32_t carCount);
    // A vehicle for the command's key in the lowest free slot, else in the recycled one; nothing
    // when the key is present, no slot can be had or the evictions of this update ran out.
    void CreateTrafficVehicle(const VehicleWorldCommands::VehicleCreateCommand& command,
                              const KoMathVPU::Vector4* carPositions, int32_t carCount);
    void RemoveSlot(int32_t slot);
    // The used recyclable slot farthest from the nearest race car (the earlier on a tie); -1 when
    // none is recyclable.
    int32_t ChooseSlotToRecycle(const KoMathVPU::Vector4* carPositions, int32_t carCount) const;
    // Every slot's vehicle corrected toward its received state, by snapping or smoothing.
    void SyncVehicles();
    // The slot the handle maps to, -1 for an unmapped handle or one outside the map.
    int32_t SlotOfHandle(int32_t handle) const
    {
        return handle >= 0 && handle < kHandles ? handleMap[handle] : -1;
    }

    bool IsUsed(int32_t slot) const { return slot >= 0 && slot < kSlots && ((occupancy >> slot) & 1u) != 0; }
    // The vehicle of the first used slot, in index order, whose key is the key; null when none.
    TrafficPhysicsObject* Find(int32_t key) const;
    // That slot's index; -1 when none. An empty mask reads no slot.
    int32_t FindIndex(int32_t key) const;
    // Used, and its vehicle is not waiting to be removed.
    bool IsSlotActive(int32_t slot) const { return IsUsed(slot) && slots[slot].removePending == 0; }

    VehicleSimWorld* world = nullptr;
    TrafficSyncState sync;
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
    // Commands refused over the whole race: creates past the pending list, commands with a bad
    // handle, size or state.
    uint32_t droppedCommands = 0;
};
