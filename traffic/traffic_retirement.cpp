// How traffic leaves the world: a driver's release and the five-tick delay before its slot is
// taken again, the despawn of an entity, the thinning of stopped queues and the clears around a
// point.
#include <cstring>

#include "app/modules/module_directory.h"
#include "player/system_module.h"
#include "traffic/traffic_system.h"
#include "vehicle/physics_vehicle_slots.h"
#include "vehicle/vehicle_world_module.h"

using namespace TrafficLimits;

namespace
{
constexpr uint16_t kDelayedFreeTicks = 5;
constexpr uint8_t kFollowControl = 5;
constexpr float kSlowFollowSpeed = 5.0f;
constexpr uint32_t kQueueCollect = 64;
constexpr uint32_t kQueueKept = 4;
// Only the low four bits hold the kind: 0x81 is kind 1 with another bit set.
constexpr uint8_t kKindMask = 0x0F;
constexpr uint8_t kObjectKind = 1;
} // namespace

// Ends a driver's hold on its slot. What happens to the entity follows from the flags at entry: a
// requested release (0x05) frees it even when physical; without the request a physical one stays
// in use as orphaned; with kReleasedNearRacerB a physical one is left unchanged. A record not in
// use or already orphaned is not touched.
void TrafficSystem::ReleaseDriver(uint32_t driver)
{
    constexpr uint8_t kReleaseCleared = TrafficDriver::kActive | TrafficDriver::kReleaseRequested |
                                        TrafficDriver::kReleasedNearRacerA | TrafficDriver::kReleasedNearRacerB;
    if (driver >= kDrivers)
        return;
    TrafficDriver& d = drivers[driver];
    // A copy from before the clearing: the decisions below need bits that step 2 removes.
    const uint8_t s = d.releaseFlags;
    // 1.
    const bool drop = (s & TrafficDriver::kReleaseRequested) == 0 || (s & TrafficDriver::kReleasedNearRacerB) != 0;
    // 2.
    d.releaseFlags = static_cast<uint8_t>(s & ~kReleaseCleared);
    activeDrivers.Reset(driver);
    forcedRelease.Reset(driver);
    d.stateFlags |= TrafficDriver::kRemovedFromLaneLists;
    // 3.
    TrafficVehicle& e = vehicles[driver];
    if ((e.flags & TrafficVehicle::kInUse) != 0 && (e.flags & TrafficVehicle::kOrphaned) == 0)
    {
        if (drop && (e.flags & TrafficVehicle::kPhysical) != 0)
        {
            if ((s & TrafficDriver::kReleasedNearRacerB) == 0)
                e.flags |= TrafficVehicle::kOrphaned;
        }
        else
            ReleaseEntity(driver);
    }
    // 4.
    if ((s & TrafficDriver::kDelayedFree) == 0 && delayedDriverCount < kDrivers)
    {
        // kDelayedFree is not among the cleared bits, so a second release finds it in s and adds
        // no duplicate, which would otherwise free the same slot twice.
        delayedDrivers[delayedDriverCount++] = {static_cast<uint16_t>(driver), kDelayedFreeTicks};
        d.releaseFlags |= TrafficDriver::kDelayedFree;
    }
}

// Does no range check, so the index must be valid; ReleaseDriver has checked it. The kPhysical bit
// is kept.
void TrafficSystem::ReleaseEntity(uint32_t vehicle)
{
    vehicles[vehicle].flags &= ~(TrafficVehicle::kInUse | TrafficVehicle::kOrphaned);
    alive.Reset(vehicle);
    NoteRelease(vehicle);
}

void TrafficSystem::DespawnVehicle(uint32_t vehicle)
{
    if (vehicle >= kRecords)
        return;
    TrafficVehicle& v = vehicles[vehicle];
    // An orphaned entity has already lost its driver in ReleaseDriver, so there is no owner left
    // to mark.
    if ((v.flags & TrafficVehicle::kOrphaned) == 0)
    {
        if (vehicle < kDrivers)
        {
            drivers[vehicle].releaseFlags |= TrafficDriver::kReleasedNearRacerA;
            forcedRelease.Set(vehicle);
        }
        else if (vehicle < kPlacedFirst)
            parkedPool.requests[vehicle - kParkedFirst].flags |= TrafficObjectRequest::kHeldElsewhere;
        else if (vehicle < kCutsceneFirst)
            placedPool.requests[vehicle - kPlacedFirst].flags |= TrafficObjectRequest::kHeldElsewhere;
        else
            cutscenePool.requests[vehicle - kCutsceneFirst].flags |= TrafficObjectRequest::kHeldElsewhere;
    }
    v.flags &= ~(TrafficVehicle::kInUse | TrafficVehicle::kOrphaned);
    alive.Reset(vehicle);
    NoteRelease(vehicle);
}

// Asks some drivers of a long slow queue to leave. Each active driver not yet visited starts a
// walk, first to those behind it, then to those ahead. The visited set keeps a driver from being
// collected twice and also ends a walk over links that form a ring.
void TrafficSystem::ThinQueues()
{
    // The range test comes first because a list ends in an index past the drivers, such as 0xFFFF,
    // which must not reach drivers[d].
    auto slow = [this](uint32_t d) {
        return d < kDrivers && activeDrivers.Test(d) && drivers[d].controlMode == kFollowControl &&
               drivers[d].speed < kSlowFollowSpeed;
    };
    TrafficRecordSet visited;
    visited.Clear();
    for (uint32_t i = activeDrivers.FindNext(0); i < kDrivers; i = activeDrivers.FindNext(i + 1))
    {
        if (visited.Test(i))
            continue;
        visited.Set(i);
        uint16_t queue[kQueueCollect];
        uint32_t count = 0;
        // When the start itself is not slow, neither it nor anything behind it is collected, but
        // slow drivers ahead of it still are.
        if (slow(i))
        {
            queue[count++] = uint16_t(i);
            for (uint32_t b = laneNodes[i].behind; count < kQueueCollect && slow(b) && !visited.Test(b);
                 b = laneNodes[b].behind)
            {
                visited.Set(b);
                queue[count++] = uint16_t(b);
            }
        }
        for (uint32_t a = laneNodes[i].ahead; count < kQueueCollect && slow(a) && !visited.Test(a);
             a = laneNodes[a].ahead)
        {
            visited.Set(a);
            queue[count++] = uint16_t(a);
        }
        // Four are left alone; of seven, entries 0, 3 and 6 are flagged. Entries are in order of
        // collection, not of position: a start in the middle of five, with two on each side, flags
        // itself and the nearest driver ahead.
        if (count > kQueueKept)
            for (uint32_t k = 0; k < count; k += 3)
                drivers[queue[k]].releaseFlags |= TrafficDriver::kReleaseRequested;
    }
}

// Works on vehicle records of every range, not just drivers. Distance is measured on x and z, and
// a vehicle exactly on the radius is taken.
void TrafficSystem::ClearAroundPoint(const KoMathVPU::Vector4& position, float radius, bool includeKind1,
                                     bool honourSkipMark)
{
    for (uint32_t i = 0; i < kRecords; ++i)
    {
        const TrafficVehicle& v = vehicles[i];
        if (honourSkipMark && v.physicsCreateByte != 0)
            continue;
        if ((v.flags & TrafficVehicle::kInUse) == 0)
            continue;
        if (!includeKind1 && (v.kindFlags & kKindMask) == kObjectKind)
            continue;
        const KoMathVPU::Vector4& p = worldMatrices[i].rows[3];
        const float x = p.x - position.x, z = p.z - position.z;
        if (x * x + z * z <= radius * radius)
            DespawnVehicle(i);
    }
}

void TrafficSystem::UpdateTimedClear()
{
    if (clearPending == 0)
        return;
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    SystemModule* clockOwner = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    // Without a clock the time is 0, which is not past any due time, so the clear stays pending.
    const uint64_t now = clockOwner != nullptr ? clockOwner->GetSimClock()->timeUs : 0;
    const uint64_t due = uint64_t(clearArea.time[0]) | uint64_t(clearArea.time[1]) << 32;
    if (now <= due)
        return;
    ClearAroundPoint(clearArea.position, clearArea.radius, true, clearArea.flag != 0);
    clearPending = 0;
}

void TrafficSystem::ReleaseVehiclesRemovedByWorld()
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::VehicleWorld);
    VehicleWorldModule* world = handle != nullptr ? handle->Module<VehicleWorldModule>() : nullptr;
    if (world == nullptr)
        return;
    const PhysicsVehicleSlots& slots = world->simWorld.trafficSlots;
    for (int32_t k = 0; k < slots.evictedCount && k < PhysicsVehicleSlots::kSlots; ++k)
    {
        // In 32 bits: a key below the first id wraps past every index.
        const uint32_t index = uint32_t(slots.evicted[k].key) - firstEntityId;
        // The alive test also makes a key listed twice despawn its vehicle once, as the first pass
        // resets the bit.
        if (index >= kRecords || !alive.Test(index))
            continue;
        // The tyre-effect emitters of the slot are freed with the tyre effects.
        DespawnVehicle(index);
    }
}
