// The zones around the race cars: which zone a point is in, the cars' zone sets, the loaded-zone
// list and the zone slots, and the local car's zone with its look-ahead.
#include <algorithm>
#include <bit>
#include <cmath>

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "racecar/race_car_module.h"
#include "ai/road_path_services.h"
#include "traffic/traffic_system.h"

using namespace TrafficLimits;

namespace
{
// Scales the velocity into the look-ahead offset: a car at 20 along x looks 100 ahead along x.
constexpr float kLookAheadSeconds = 5.0f;
constexpr float kStill = 1.1920929e-7f;
// A change of the local car's zone is applied this many slow ticks after it is queued.
constexpr uint16_t kZoneChangeDelay = 50;

bool ZoneListHas(const TrafficZoneList& list, uint16_t zone)
{
    for (uint32_t i = 0; i < list.count; ++i)
        if (list.zones[i] == zone)
            return true;
    return false;
}

// A full list stays as it is and the zone is dropped without a sign to the caller, so count stops
// at kLoadedZones. Repeats are not looked for here: a caller that needs each zone once asks
// ZoneListHas first.
void ZoneListAppend(TrafficZoneList& list, uint16_t zone)
{
    if (list.count < kLoadedZones)
        list.zones[list.count++] = zone;
}

// The limit itself counts as zero. TrackLocalCarZone tests each velocity component on its own, so
// a car is still only when all three are this small.
bool NearZero(float v)
{
    return std::fabs(v) <= kStill;
}
} // namespace

// Tries the outlines in index order, so the lower index wins where two zones touch: with squares
// from 0 to 100 and 100 to 200 along x, a point at x = 100 gives zone 0. Only x and z take part.
// The result is -1 without shape data or outside every outline, so it must be checked before it is
// cast to an unsigned id.
int32_t TrafficSystem::FindZone(const TrafficData* data, const KoMathVPU::Vector4& position)
{
    const TrafficZoneShapeTable* table = data != nullptr ? data->zoneShapes.Get() : nullptr;
    if (table == nullptr || !table->shapes)
        return -1;
    const TrafficZoneShape* shapes = table->shapes.Get();
    for (uint32_t i = 0; i < table->count; ++i)
    {
        // The world's zone cells have the same outline rule; one routine serves both.
        ZoneCell cell{};
        cell.points.SetRaw(shapes[i].vertices.Raw());
        cell.pointCount = shapes[i].vertexCount;
        if (ZoneCell::ContainsPoint(cell, position.x, position.z))
            return int32_t(i);
    }
    return -1;
}

bool TrafficSystem::IsZoneLoaded(uint16_t zone) const
{
    return ZoneListHas(loadedZones, zone);
}

// Disabled traffic has nothing to wait for, so it answers true before phase or position count.
// Otherwise the zone at the position and its neighbours must all be in loadedZones. That list only
// tells which zones UpdateZoneSet has chosen, so the streamer has to be idle as well.
bool TrafficSystem::IsAreaReady(const KoMathVPU::Vector4& position) const
{
    if (trafficEnabled == 0)
        return true;
    if (phase != kRunning)
        return false;
    const int32_t zone = FindZone(position);
    const TrafficZoneShape* shape = data != nullptr && zone >= 0 ? data->GetZoneShape(uint32_t(zone)) : nullptr;
    if (shape == nullptr || !IsZoneLoaded(uint16_t(zone)))
        return false;
    for (uint32_t n = 0; n < shape->neighbourCount && n < TrafficZoneShape::kMaxNeighbours; ++n)
        if (!IsZoneLoaded(shape->neighbours[n]))
            return false;
    return IsStreamerIdle();
}

// Replaces the car's set: its own zone first, then the neighbours in shape order, so zone 5
// between 4 and 6 gives 5, 4, 6. An unknown zone empties the set, and the next UpdateZoneSet then
// lets go of the zones no other car holds.
void TrafficSystem::SetCarZoneSet(uint32_t car, uint16_t zone)
{
    if (car >= kRaceCars)
        return;
    TrafficZoneSet& set = carZones[car];
    const TrafficZoneShape* shape = data != nullptr ? data->GetZoneShape(zone) : nullptr;
    if (shape == nullptr)
    {
        set.count = 0;
        return;
    }
    // The load refused more than nine neighbours; the set holds ten zones.
    const uint32_t neighbours = std::min<uint32_t>(shape->neighbourCount, kZoneSetZones - 1);
    set.zones[0] = zone;
    for (uint32_t n = 0; n < neighbours; ++n)
        set.zones[1 + n] = shape->neighbours[n];
    set.count = 1 + neighbours;
}

// Predicts where the local car will be and queues a change when the zone there differs from
// localCarZone; carZones is not touched yet. The car's own position stands in when no road point
// is found, and again when the predicted point lies in no usable zone. If that fails too, the last
// zone stays in force and nothing is queued.
void TrafficSystem::TrackLocalCarZone()
{
    const auto* logic =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    const ModuleHandle* carsHandle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    const RaceCarModule* cars = carsHandle != nullptr ? carsHandle->Module<RaceCarModule>() : nullptr;
    const int32_t car = logic != nullptr ? logic->GetLocalPlayerRaceCarIndex() : -1;
    if (cars == nullptr || !cars->IsCarActive(car))
        return;
    const RaceCarRecord* record = cars->GetCarRecord(car);
    KoMathVPU::Vector4 p;
    cars->GetCarPosition(p, car);
    const KoMathVPU::Vector4 v = record->velocity;
    KoMathVPU::Vector4 ahead = {v.x * kLookAheadSeconds, v.y * kLookAheadSeconds, v.z * kLookAheadSeconds, 0.0f};
    KoMathVPU::Vector4 direction = ahead;
    if (NearZero(v.x) && NearZero(v.y) && NearZero(v.z))
    {
        cars->GetCarForwardAxis(direction, car);
        ahead = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    const float length = std::sqrt(ahead.x * ahead.x + ahead.y * ahead.y + ahead.z * ahead.z);
    KoMathVPU::Vector4 predicted = p;
    // A still car has a zero offset and keeps p as its predicted point. The test also keeps the
    // divisions below away from a zero length.
    if (!NearZero(length))
    {
        const KoMathVPU::Vector4 unit = {direction.x / length, direction.y / length, direction.z / length, 0.0f};
        KoMathVPU::Vector4 point;
        if (RoadPointAtDistance(p, unit, length, &point))
            predicted = point;
    }
    int32_t zone = FindZone(predicted);
    if (zone < 0 || zone >= int32_t(kZoneIds))
        zone = FindZone(p);
    if (zone < 0 || zone >= int32_t(kZoneIds) || uint16_t(zone) == localCarZone)
        return;
    // The sum wraps with the 16-bit counter: 65500 + 50 gives 14. ApplyZoneChanges subtracts in
    // the same width, so the distance still comes out as 50.
    const uint16_t due = uint16_t(updateCounter + kZoneChangeDelay);
    QueueZoneChange(uint32_t(car), uint16_t(zone), due);
    latestLocalZoneChange = {uint32_t(car), uint16_t(zone), due};
    netSync.zoneChangeQueued = 1;
    // Set when the change is queued, not when it is applied. Otherwise each tick of the delay
    // would queue the same change again.
    localCarZone = uint16_t(zone);
}

// Judges a change by the wrapped distance from updateCounter to its due tick. Zero means due now.
// A distance of kOverdue or more is a tick already past: due 65529 at counter 65530 gives 65535.
// Such a change raises the warning and is removed without touching the car's set, so a due tick
// that is skipped loses its change. Removal does not keep the queue's order.
void TrafficSystem::ApplyZoneChanges()
{
    for (uint32_t i = 0; i < pendingZoneChangeCount;)
    {
        const TrafficZoneChange change = pendingZoneChanges[i];
        const uint16_t ahead = uint16_t(change.due - updateCounter);
        if (ahead >= kOverdue || ahead == 0)
        {
            if (ahead >= kOverdue)
                zoneChangeWarning = kWarningOverdueApplied;
            else
                SetCarZoneSet(change.car, change.zone);
            // The last entry moves in and this place is looked at again.
            pendingZoneChanges[i] = pendingZoneChanges[--pendingZoneChangeCount];
            continue;
        }
        ++i;
    }
}

// The output is emptied before the inputs are read, so it must not be the same object as either of
// them. The result keeps the order of the first list.
void TrafficSystem::ZoneListDifference(TrafficZoneList& out, const TrafficZoneList& a, const TrafficZoneList& b)
{
    out.count = 0;
    for (uint32_t i = 0; i < a.count; ++i)
        if (!ZoneListHas(b, a.zones[i]) && !ZoneListHas(out, a.zones[i]))
            ZoneListAppend(out, a.zones[i]);
}

// A reused slot still holds its last zone's values, so the flags and lane heads within the new
// zone's counts are reset. Without zone data the slot is still taken, with no roads or markers.
// Marking the slot in zoneSlotSet and zoneToSlot is left to the caller.
void TrafficSystem::InitZoneSlot(uint32_t slotIndex, const TrafficZone* zone, uint16_t id)
{
    TrafficZoneSlot& slot = zoneSlots[slotIndex];
    const uint32_t markers = zone != nullptr ? std::min<uint32_t>(zone->markerCount, TrafficZoneSlot::kMarkers) : 0;
    const uint32_t roads = zone != nullptr ? zone->roadCount : 0;
    const uint32_t junctions = zone != nullptr ? std::min<uint32_t>(zone->junctionCount, TrafficZoneSlot::kJunctions) : 0;
    for (uint32_t m = 0; m < markers; ++m)
        slot.stopFlag[m] = 0;
    for (uint32_t r = 0; r < roads; ++r)
        slot.laneHead[r] = TrafficZoneSlot::kNoVehicle;
    // The first tick of a junction enters its phase 0.
    for (uint32_t j = 0; j < junctions; ++j)
    {
        slot.phaseTimer[j] = 0.0f;
        slot.phase[j] = uint8_t(zone->junctions.Get()[j].phaseCount - 1);
    }
    slot.zone = id;
    slot.inUse = 1;
    slot.roadCount = uint8_t(roads);
    slot.markerCount = uint8_t(markers);
}

// The order of the steps matters. Due changes go in before the union is made, the old lists are
// copied before they are replaced, and departures free their slots before arrivals look for one.
// Both output lists are overwritten. Drivers and objects of departed zones are not released here;
// ReleaseDepartedZones does that from the departed list.
void TrafficSystem::UpdateZoneSet(TrafficZoneList& arrived, TrafficZoneList& departed)
{
    // 1.
    if (phase == kRunning)
        TrackLocalCarZone();
    ApplyZoneChanges();

    // 2. The union in car and set order, each zone once, sorted.
    const TrafficZoneList old = loadedZones;
    TrafficZoneList fresh;
    fresh.count = 0;
    for (const TrafficZoneSet& set : carZones)
        for (uint32_t i = 0; i < set.count && i < kZoneSetZones; ++i)
            if (!ZoneListHas(fresh, set.zones[i]))
                ZoneListAppend(fresh, set.zones[i]);
    // The sorted order carries over into arrived and from there into the slots: with all slots
    // free, zones 10, 2 and 5 get slots 2, 0 and 1, whichever car brought them.
    std::sort(fresh.zones, fresh.zones + fresh.count);
    loadedZones = fresh;

    // 3.
    ZoneListDifference(arrived, loadedZones, old);
    ZoneListDifference(departed, old, loadedZones);

    // 4. Around the local player.
    const TrafficZoneList oldLocal = localZones;
    // This list is not sorted, so the player's own zone stays first. Without a valid local car it
    // stays empty and all its former zones count as removed. zonesAdded and zonesRemoved gather
    // over the ticks and are not emptied here.
    localZones.count = 0;
    if (localRaceCar >= 0 && localRaceCar < int32_t(kRaceCars))
    {
        const TrafficZoneSet& set = carZones[localRaceCar];
        for (uint32_t i = 0; i < set.count && i < kZoneSetZones; ++i)
            if (!ZoneListHas(localZones, set.zones[i]))
                ZoneListAppend(localZones, set.zones[i]);
    }
    TrafficZoneList difference;
    ZoneListDifference(difference, localZones, oldLocal);
    for (uint32_t i = 0; i < difference.count; ++i)
        ZoneListAppend(zonesAdded, difference.zones[i]);
    ZoneListDifference(difference, oldLocal, localZones);
    for (uint32_t i = 0; i < difference.count; ++i)
        ZoneListAppend(zonesRemoved, difference.zones[i]);

    // 5. Departed zones give their slots back.
    for (uint32_t i = 0; i < departed.count; ++i)
    {
        const uint16_t zone = departed.zones[i];
        const uint8_t slot = zone < kZoneIds ? zoneToSlot[zone] : 0xFF;
        if (slot >= kZoneSlots)
            continue;
        zoneSlots[slot].inUse = 0;
        zoneSlotSet[slot / 64] &= ~(uint64_t(1) << (slot % 64));
        zoneToSlot[zone] = 0xFF;
    }

    // 6. Arrivals take the lowest free slot; with at most 80 zones loaded one is always free.
    for (uint32_t i = 0; i < arrived.count; ++i)
    {
        const uint16_t zone = arrived.zones[i];
        const uint32_t word = zoneSlotSet[0] != ~uint64_t(0) ? 0 : 1;
        // Inverting the word turns free slots into ones, so the trailing zeros count up to the
        // lowest free one. With word 0 full and word 1 holding 0x3 this gives 64 + 2 = 66.
        const uint32_t slot = word * 64 + uint32_t(std::countr_zero(~zoneSlotSet[word]));
        if (slot >= kZoneSlots || zone >= kZoneIds)
            continue;
        InitZoneSlot(slot, data != nullptr ? data->GetZone(zone) : nullptr, zone);
        zoneSlotSet[slot / 64] |= uint64_t(1) << (slot % 64);
        zoneToSlot[zone] = uint8_t(slot);
    }

    // 7. A departing junction no longer holds the lanes of the zones still loaded.
    for (uint32_t i = 0; i < departed.count && data != nullptr; ++i)
    {
        // By now zoneToSlot knows only zones that are still loaded, so a lane in a zone that has
        // left reads 0xFF and is skipped.
        const TrafficZone* zone = data->GetZone(departed.zones[i]);
        if (zone == nullptr)
            continue;
        for (uint32_t j = 0; j < zone->junctionCount; ++j)
        {
            const TrafficJunction& junction = zone->junctions.Get()[j];
            for (uint32_t g = 0; g < junction.groupCount; ++g)
            {
                const TrafficLightGroup& group = junction.groups[g];
                for (uint32_t lane = 0; lane < group.laneCount; ++lane)
                {
                    const uint16_t laneZone = group.laneZones[lane];
                    const uint8_t slot = laneZone < kZoneIds ? zoneToSlot[laneZone] : 0xFF;
                    if (slot < kZoneSlots)
                        zoneSlots[slot].stopFlag[group.laneMarkers[lane]] = 0;
                }
            }
        }
    }

    // 8.
    if (arrived.count != 0 || departed.count != 0)
        RebuildSpawnEmitters();
}

// Releasing a driver takes it out of the set being walked, which does not disturb the search
// because it goes on from d + 1. The pools are scanned whole, and bit 0x01 of the flags must be
// set, so an idle request with an old zone number is left alone.
void TrafficSystem::ReleaseDepartedZones(const TrafficZoneList& departed)
{
    // The drivers of departed zones go, and the parked and placed objects there; the 24 cutscene
    // objects stay.
    for (uint32_t d = activeDrivers.FindNext(0); d < kDrivers; d = activeDrivers.FindNext(d + 1))
        if (ZoneListHas(departed, drivers[d].zone))
            ReleaseDriver(d);
    for (uint32_t s = 0; s < kParked; ++s)
    {
        const TrafficObjectRequest& request = parkedPool.requests[s];
        if ((request.flags & 0x01) != 0 && ZoneListHas(departed, request.zone))
            ReleaseParkedCar(s);
    }
    for (uint32_t s = 0; s < kPlaced; ++s)
    {
        const TrafficObjectRequest& request = placedPool.requests[s];
        if ((request.flags & 0x01) != 0 && ZoneListHas(departed, request.zone))
            ReleasePlacedObject(s);
    }
}
