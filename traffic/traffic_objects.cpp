// The three pools of static traffic objects: parked cars (entities 200-349), objects placed by
// script (350-384) and cutscene objects (385-408). Requests are placed in the slow tick; released
// slots return to their free list five slow ticks later.
#include <cstring>

#include "animation/path_animation.h"
#include "app/modules/module_directory.h"
#include "core/math/vpu.h"
#include "gamelogic/game_logic_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "traffic/traffic_system.h"

using namespace TrafficLimits;
using KoMathVPU::Vector4;

namespace
{
// The slot holds a request, whether or not its object has been placed yet.
constexpr uint8_t kActive = 0x01;
// Set by a release and cleared by QueueReleased, so a slot enters the waiting list once per
// release.
constexpr uint8_t kReleased = 0x02;
// Picked up by the pool updates, which then carry out the release.
constexpr uint8_t kReleaseRequested = 0x04;
// PlaceObjects passes over the request, and a release leaves the entity alone because this request
// placed none.
constexpr uint8_t kDoNotPlace = 0x08;
constexpr uint8_t kNearRacer = 0x10;
// 0xE2 is 1110 0010: it clears active, release requested, do not place and near racer (0x01, 0x04,
// 0x08, 0x10) and keeps the other bits.
constexpr uint8_t kKeptOnRelease = 0xE2;
constexpr uint16_t kPoolDelay = 5;
// 30 squared, compared with a squared distance to save the root.
constexpr float kParkedRacerSq = 900.0f;
constexpr uint32_t kAnyClassKinds = 4;
constexpr uint32_t kPhysicsStepsPerSecond = 5000;

// Zero when the system module is missing. Scripted objects then never come due, because 0 is not
// greater than any due time.
uint64_t SimTime()
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    SystemModule* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    return system != nullptr ? system->GetSimClock()->timeUs : 0;
}

const RaceCarModule* Cars()
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    return handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
}

// Entry k of the request mix; null when there is no such entry.
const TrafficVehicleMixEntry* RequestMixEntry(const TrafficData* data, uint32_t k)
{
    // The index is unsigned and the entry count signed, so the count is checked for being positive
    // before the cast; a negative count would otherwise turn into a huge limit.
    const TrafficVehicleMix* mix = data != nullptr ? data->GetVehicleMix(data->requestMix) : nullptr;
    if (mix == nullptr || mix->entryCount <= 0 || k >= uint32_t(mix->entryCount))
        return nullptr;
    return mix->entries.Get()[k].Get();
}

template <uint32_t N> void AdvancePoolDelay(TrafficObjectPool<N>& pool)
{
    // The index moves on only past entries that stay. After a removal the next entry has shifted
    // into place k and must still be counted down in this pass.
    for (uint32_t k = 0; k < pool.delayedCount;)
    {
        if (--pool.delayed[k].left != 0)
        {
            ++k;
            continue;
        }
        if (pool.freeCount < N)
            pool.freeList[pool.freeCount++] = uint8_t(pool.delayed[k].item);
        std::memmove(&pool.delayed[k], &pool.delayed[k + 1], (pool.delayedCount - k - 1) * sizeof pool.delayed[k]);
        --pool.delayedCount;
    }
}

// A released slot that is no longer active waits five slow ticks; true when it was queued.
template <uint32_t N> bool QueueReleased(TrafficObjectPool<N>& pool, uint32_t slot)
{
    TrafficObjectRequest& r = pool.requests[slot];
    if ((r.flags & kActive) != 0 || (r.flags & kReleased) == 0)
        return false;
    // Clearing the mark keeps later ticks from queueing the same slot again, which would put it on
    // the free list twice.
    r.flags &= ~kReleased;
    if (pool.delayedCount < N)
        pool.delayed[pool.delayedCount++] = {uint16_t(slot), kPoolDelay};
    return true;
}

// For a parked car the index is the spot within the zone, from which PlaceObjects later finds the
// transform. Without a type the handle stays null.
TrafficObjectRequest MakeRequest(uint16_t zone, uint8_t index, const TrafficResourceReference* type, uint8_t flags)
{
    TrafficObjectRequest r = {zone, index, flags, DovResource::THandle()};
    if (type != nullptr)
        r.resource = type->Handle();
    return r;
}

template <uint32_t N> bool TakeSlot(TrafficObjectPool<N>& pool, uint32_t& slot)
{
    if (pool.freeCount == 0)
        return false;
    // The list is used as a stack, so the slot freed last is taken first.
    slot = pool.freeList[--pool.freeCount];
    return true;
}
} // namespace

// Only records the request; the car appears when PlaceObjects reaches its slot. With no free slot
// the request is dropped.
void TrafficSystem::RequestParkedCar(const TrafficResourceReference* type, uint16_t zone, uint8_t spot)
{
    uint32_t s = 0;
    if (!TakeSlot(parkedPool, s))
        return;
    // The entity may still be in use when its slot comes round again. The new request is then
    // marked do not place, and its release will not touch that entity either.
    const bool stillAlive = (vehicles[kParkedFirst + s].flags & TrafficVehicle::kInUse) != 0;
    parkedPool.requests[s] = MakeRequest(zone, spot, type, stillAlive ? uint8_t(kActive | kDoNotPlace | kNearRacer) : kActive);
}

void TrafficSystem::PlaceObjects()
{
    const uint64_t now = SimTime();
    // 1. Objects placed by script, when due; the others keep their order.
    uint32_t waiting = 0;
    // Requests not yet due are moved to the front of the same array. waiting never exceeds k, so
    // no unread request is overwritten: if only the second of three is due, the third moves to
    // place 1.
    for (uint32_t k = 0; k < placementCount && k < kPlaced; ++k)
    {
        const TrafficRoadblockVehicleCommand& c = placements[k];
        // The due time comes as two 32-bit halves, the low one first.
        const uint64_t due = uint64_t(c.time[0]) | uint64_t(c.time[1]) << 32;
        if (now <= due)
        {
            placements[waiting++] = c;
            continue;
        }
        // From here on a continue drops the request, since it has not been copied to the waiting
        // part.
        uint32_t s = 0;
        if (!TakeSlot(placedPool, s))
            continue;
        TrafficObjectRequest& r = placedPool.requests[s];
        if ((r.flags & (kActive | kDoNotPlace)) != 0)
            continue;
        const TrafficResourceReference* type = nullptr;
        uint32_t variant = 0;
        const bool hasMix = data != nullptr && data->GetVehicleMix(data->requestMix) != nullptr;
        if (hasMix)
        {
            // An entry the mix does not have drops the request.
            const TrafficVehicleMixEntry* entry = RequestMixEntry(data, c.vehicleKind);
            if (entry == nullptr)
                continue;
            type = &entry->type;
            variant = entry->value;
        }
        else
            type = PickVehicleType(0, variant);
        // A position in no zone drops the request.
        const int32_t zone = FindZone(c.placement.rows[3]);
        if (zone < 0)
            continue;
        const uint32_t index = kPlacedFirst + s;
        r = MakeRequest(uint16_t(zone), uint8_t(index), type, kActive);
        ActivateObject(index, c.placement, r, type, true, false, variant);
        // The slot is noted, not the entity index, so that UpdateTimedPlacedRelease can release it
        // and UpdatePlacedPool can strike it out.
        if (timedReleaseCount < kPlaced)
        {
            TimedRelease& placed = timedReleases[timedReleaseCount++];
            placed = {};
            placed.object = s;
            placed.value = c.value;
            placed.kept = c.vehicle;
        }
    }
    placementCount = waiting;

    // 2. Cutscene objects, once the local car has its zones.
    const bool localZones = localRaceCar >= 0 && localRaceCar < int32_t(kRaceCars) && carZones[localRaceCar].count != 0;
    if (localZones)
    {
        for (uint32_t k = 0; k < cutscenePlacementCount && k < kCutscene; ++k)
        {
            const TrafficPlacementCommand& c = cutscenePlacements[k];
            uint32_t s = 0;
            if (!TakeSlot(cutscenePool, s))
                continue;
            TrafficObjectRequest& r = cutscenePool.requests[s];
            if ((r.flags & (kActive | kDoNotPlace)) != 0)
                continue;
            const TrafficResourceReference* type = nullptr;
            uint32_t variant = 0;
            if (c.second < kAnyClassKinds)
            {
                const TrafficZone* zone = data != nullptr ? data->GetZone(carZones[localRaceCar].zones[0]) : nullptr;
                if (zone != nullptr && zone->roadCount != 0)
                    type = PickVehicleType(zone->roads.Get()[0].mix, variant);
            }
            else
            {
                // Kinds 4 and 5 take the request mix's entries 0 and 1; one it lacks drops the request.
                const TrafficVehicleMixEntry* entry = RequestMixEntry(data, c.second - kAnyClassKinds);
                // c.second - 4 gives entry 0 for kind 4 and 1 for kind 5. Higher kinds are refused
                // here even if the mix has an entry for them.
                if (c.second > kAnyClassKinds + 1 || entry == nullptr)
                    continue;
                type = &entry->type;
                variant = entry->value;
            }
            const int32_t zone = FindZone(c.placement.rows[3]);
            if (zone < 0)
                continue;
            const uint32_t index = kCutsceneFirst + s;
            r = MakeRequest(uint16_t(zone), uint8_t(index), type, kActive);
            ActivateObject(index, c.placement, r, type, false, true, variant);
            // Keeps the placing actor's number and the slot together, so ReadBackNearPlayerObjects
            // can find both each time.
            if (cutsceneObjectCount < kCutscene)
                cutsceneObjects[cutsceneObjectCount++] = {{0.0f, 0.0f, 0.0f, 0.0f}, c.first, s, {0, 0}};
        }
        cutscenePlacementCount = 0;
    }

    // 3. Parked cars at their spots.
    const RaceCarModule* cars = Cars();
    for (uint32_t s = 0; s < kParked; ++s)
    {
        TrafficObjectRequest& r = parkedPool.requests[s];
        const uint32_t index = kParkedFirst + s;
        // Skipping entities in use keeps this loop from placing the same car again on later calls.
        if ((r.flags & kActive) == 0 || (r.flags & kDoNotPlace) != 0 ||
            (vehicles[index].flags & TrafficVehicle::kInUse) != 0)
            continue;
        const TrafficZone* zone = data != nullptr ? data->GetZone(r.zone) : nullptr;
        // The request stays active, so it is tried again on the next call, for instance when the
        // zone data has arrived.
        if (zone == nullptr || r.index >= zone->parkingCount)
            continue;
        KoMathVPU::Matrix44 transform;
        // Spots lie 80 bytes apart and start with the transform: spot 3 begins at byte 240.
        std::memcpy(&transform, zone->parkingSpots.Get() + 80u * r.index, sizeof transform);
        // The check against racers runs only in a call for which it was asked; the request is
        // cleared at the end.
        if (cleanUpRequests[1] != 0 && cars != nullptr)
        {
            bool near = false;
            for (int32_t car = 0; car < int32_t(kRaceCars) && !near; ++car)
            {
                Vector4 p;
                if (!cars->IsCarActive(car) || !cars->GetCarPosition(p, car))
                    continue;
                const Vector4& q = transform.rows[3];
                const float x = p.x - q.x, y = p.y - q.y, z = p.z - q.z;
                near = x * x + y * y + z * z < kParkedRacerSq;
            }
            if (near)
            {
                // The spot is given up for the life of this request, not just for this call: the
                // mark stays until the release clears it.
                r.flags |= kDoNotPlace | kNearRacer;
                continue;
            }
        }
        const DovResource::THandle handle = r.resource;
        TrafficResourceReference type;
        // Rebuilds a type reference from the stored handle for the length of the call. This relies
        // on the reference being no larger than the handle.
        std::memcpy(&type, &handle, sizeof type);
        ActivateObject(index, transform, r, handle.IsNull() ? nullptr : &type, false, false, 0);
    }
    // 4.
    cleanUpRequests[1] = 0;
}

void TrafficSystem::ReleaseParkedCar(uint32_t slot)
{
    if (slot >= kParked)
        return;
    TrafficObjectRequest& r = parkedPool.requests[slot];
    // Must be read before the flags are rewritten, because the mask clears this bit. Flags 0x05
    // become 0x02 and release the entity; 0x19 also becomes 0x02, but the entity is left alone.
    const bool despawned = (r.flags & kDoNotPlace) != 0;
    r.flags = uint8_t((r.flags & kKeptOnRelease) | kReleased);
    if (!despawned)
        ReleaseEntity(kParkedFirst + slot);
}

// The slot stays on the timed list for now; it is struck out when it is queued or when the timed
// release empties the list.
void TrafficSystem::ReleasePlacedObject(uint32_t slot)
{
    if (slot >= kPlaced)
        return;
    TrafficObjectRequest& r = placedPool.requests[slot];
    const bool despawned = (r.flags & kDoNotPlace) != 0;
    r.flags = uint8_t((r.flags & kKeptOnRelease) | kReleased);
    if (!despawned)
        ReleaseEntity(kPlacedFirst + slot);
}

void TrafficSystem::UpdateParkedPool()
{
    // Runs before the queueing below, so a slot queued in this tick keeps its full count of 5. A
    // release asked for in tick n is queued in n + 1 and the slot is free in n + 6.
    AdvancePoolDelay(parkedPool);
    for (uint32_t s = 0; s < kParked; ++s)
    {
        const uint8_t f = parkedPool.requests[s].flags;
        if ((f & kActive) != 0 && (f & kReleaseRequested) != 0)
            ReleaseParkedCar(s);
        else
            QueueReleased(parkedPool, s);
    }
}

void TrafficSystem::UpdatePlacedPool()
{
    AdvancePoolDelay(placedPool);
    for (uint32_t s = 0; s < kPlaced; ++s)
    {
        const uint8_t f = placedPool.requests[s].flags;
        if ((f & kActive) != 0 && (f & kReleaseRequested) != 0)
        {
            ReleasePlacedObject(s);
            continue;
        }
        if (!QueueReleased(placedPool, s))
            continue;
        // The slot leaves the placed list.
        uint32_t kept = 0;
        // The slot will be given to another object; an entry left here would make a later timed
        // release remove that one.
        for (uint32_t k = 0; k < timedReleaseCount; ++k)
            if (timedReleases[k].object != s)
                timedReleases[kept++] = timedReleases[k];
        timedReleaseCount = kept;
    }
}

void TrafficSystem::UpdateNearPlayerPool()
{
    AdvancePoolDelay(cutscenePool);
    for (uint32_t s = 0; s < kCutscene; ++s)
    {
        const uint8_t f = cutscenePool.requests[s].flags;
        if ((f & kActive) != 0 && (f & kReleaseRequested) != 0)
            ReleasePoolObject(s);
        else
            QueueReleased(cutscenePool, s);
    }
}

void TrafficSystem::UpdateTimedPlacedRelease()
{
    // Fires once armed, either at once or when the clock is past the release time; at exactly that
    // time it still waits.
    if (releaseArmed == 0 || (releaseImmediate == 0 && SimTime() <= releaseTime))
        return;
    for (uint32_t k = 0; k < timedReleaseCount; ++k)
    {
        const uint32_t s = timedReleases[k].object;
        if (s >= kPlaced)
            continue;
        if ((placedPool.requests[s].flags & kActive) != 0)
            ReleasePlacedObject(s);
        // The release above has just cleared active and set released, so the slot goes straight
        // into the waiting list. A slot already queued is refused and not added twice.
        QueueReleased(placedPool, s);
    }
    timedReleaseCount = 0;
    releaseTime = 0;
    releaseArmed = releaseImmediate = 0;
}

// Places pending objects of all three pools, not only parked cars, and then runs the lamps.
void TrafficSystem::UpdateParkedPhysics()
{
    PlaceObjects();
    // A hit parked car's lamps, on the main thread with the module's own draws: the step is
    // the integer part of 5000 x the frame time, as the job's.
    const int32_t step = int32_t(float(kPhysicsStepsPerSecond) * dt);
    for (uint32_t i = kParkedFirst; i < kParkedFirst + kParked; ++i)
        if (alive.Test(i) && physical.Test(i))
            vehicles[i].UpdateLamps(dt, step, randomB);
}

void TrafficSystem::ReadBackNearPlayerObjects()
{
    const auto* logic =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    const DovViewModels::CutsceneManager* manager = logic != nullptr ? logic->GetCutsceneManager() : nullptr;
    for (uint32_t k = 0; k < cutsceneObjectCount && k < kCutscene; ++k)
    {
        CutsceneObject& o = cutsceneObjects[k];
        if (o.slot >= kCutscene || (cutscenePool.requests[o.slot].flags & kActive) == 0)
            continue;
        const uint32_t index = kCutsceneFirst + o.slot;
        // A physical object's matrix is left to the simulation; the scene no longer moves it.
        if (physical.Test(index))
            continue;
        // The object's value is the slot of the scene actor that placed it.
        const DovViewModels::CutsceneActor* object = manager != nullptr ? manager->ActorAt(o.value) : nullptr;
        if (object == nullptr)
        {
            // This call sets the rotation only, so the position row is written separately to put
            // an object without an actor at the origin.
            ko::math::vpu::Matrix44IdentityRotation(worldMatrices[index]);
            worldMatrices[index].rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
            o.damage = {0.0f, 0.0f, 0.0f, 0.0f};
            continue;
        }
        worldMatrices[index] = object->current;
        float value = 0.0f;
        if (object->hasPath != 0)
        {
            // An actor without a path or without this track counts as undamaged, because value
            // stays 0.
            const int32_t track = object->animation.FindTrack(PathTrackTag("DAMG"));
            if (track >= 0)
            {
                Vector4 out;
                object->animation.EvaluateTrack(out, track, object->animation.time);
                value = out.x;
            }
        }
        o.damage = {value, value, value, value};
    }
}
