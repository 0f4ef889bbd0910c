// Where traffic comes from: the density that scales it and the emitters on the entry roads of
// the loaded zones.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "racecar/race_car_module.h"
#include "traffic/traffic_route_geometry.h"
#include "traffic/traffic_system.h"

namespace
{
// The density factor: 1 up to this many loaded zones, then falling linearly ...
constexpr float kFullDensityZones = 10.0f;
// ... to this factor over this many more zones (80 loaded).
constexpr float kLowestDensityFactor = 0.3f;
constexpr float kDensityFallZones = 70.0f;
// A road with no flow gets an interval that never runs out.
constexpr float kLeastFlow = 1e-15f;
constexpr float kSecondsPerMinute = 60.0f;
// The interval is the mean headway times a factor in [0.8, 1.2).
constexpr float kIntervalBase = 0.8f;
constexpr float kIntervalSpread = 0.4f;
// A rebuilt emitter first fires after half an interval and a stagger that steps by 0.7 s mod 1.
constexpr float kFirstIntervalShare = 0.5f;
constexpr float kStaggerStep = 0.7f;
} // namespace

// The factor is a straight line in the zone count, cut off at 1. With 45 zones it is 1 - 0.7 * 35
// / 70 = 0.65; with none the line would give 1.1, which the min brings back to 1.
void TrafficSystem::UpdateDensityFactor()
{
    const float n = static_cast<float>(loadedZones.count);
    densityFactor =
        std::min(1.0f, 1.0f + (kLowestDensityFactor - 1.0f) * (n - kFullDensityZones) / kDensityFallZones);
    // EffectiveFlow and PopulateZone read this product, so it has to be refreshed after the zone
    // count or the requested density changes and before they run.
    densityInEffect = requestedDensity * densityFactor;
}

// Scales a flow in vehicles per minute by the density in effect: 12 at density 0.65 becomes 7.8. A
// zero, negative or NaN input on either side gives exactly 0, which callers treat as no traffic.
float TrafficSystem::EffectiveFlow(float flow) const
{
    return flow > 0.0f && densityInEffect > 0.0f ? flow * densityInEffect : 0.0f;
}

// Returns null for missing data, an unknown zone or a road index past the zone's count, so callers
// need no range check of their own but must test the result.
const TrafficRoadProfile* TrafficSystem::GetRoadProfile(uint16_t zone, uint8_t road) const
{
    const TrafficZone* record = data != nullptr ? data->GetZone(zone) : nullptr;
    if (record == nullptr || road >= record->roadCount)
        return nullptr;
    return data->GetRoadProfile(record->roads.Get()[road].profile);
}

// Draws the seconds until an emitter's next vehicle. An effective flow of 12 per minute means a 5
// s headway and a result from 4 up to 6 s. The density is read at the draw, so a later density
// change does not alter a timer already running.
float TrafficSystem::EmitterInterval(uint16_t zone, uint8_t road)
{
    const TrafficRoadProfile* profile = GetRoadProfile(zone, road);
    const float flow = EffectiveFlow(profile != nullptr ? profile->flow : 0.0f);
    // NextFloat draws from [1, 2), so taking off 1 leaves [0, 1). One number is drawn even for a
    // road without flow.
    const float u = randomA.NextFloat() - 1.0f;
    return kSecondsPerMinute / std::max(flow, kLeastFlow) * (kIntervalBase + kIntervalSpread * u);
}

// Builds the emitter table anew from the loaded zones. Running timers are thrown away, so each
// emitter starts again from a first interval.
void TrafficSystem::RebuildSpawnEmitters()
{
    emitterCount = 0;
    float stagger = 0.0f;
    for (uint32_t z = 0; z < loadedZones.count; ++z)
    {
        const uint16_t id = loadedZones.zones[z];
        const TrafficZone* zone = data != nullptr ? data->GetZone(id) : nullptr;
        if (zone == nullptr)
            continue;
        for (uint32_t r = 0; r < zone->roadCount; ++r)
        {
            const TrafficRoad& road = zone->roads.Get()[r];
            const TrafficRoadProfile* profile = data->GetRoadProfile(road.profile);
            // This tests the profile's own flow, not the scaled one. A road keeps its emitter
            // while the density is zero and merely draws an enormous interval.
            if (profile == nullptr || profile->flow == 0.0f)
                continue;
            // A road is an entry when its first predecessor link is empty or leads to a zone that
            // is not loaded, since no simulated vehicle can then drive in through that link. The
            // other predecessor links are not looked at.
            const bool entry = road.predecessorRoads[0] == TrafficRoad::kNoRoad ||
                               !IsZoneLoaded(road.predecessorZones[0]);
            // The table holds 512 emitters; further entry roads get none.
            if (!entry || emitterCount == TrafficLimits::kEmitters)
                continue;
            // The emitters and emitterTimers arrays run in parallel: index e in one belongs to
            // index e in the other.
            emitters[emitterCount] = {id, static_cast<uint8_t>(r), 0};
            emitterTimers[emitterCount] = kFirstIntervalShare * EmitterInterval(id, static_cast<uint8_t>(r)) + stagger;
            ++emitterCount;
            // The stagger runs 0, 0.7, 0.4, 0.1, 0.8 and so on, keeping roads with equal flows
            // from firing in the same tick. It steps only for roads that received an emitter.
            const float next = stagger + kStaggerStep;
            stagger = next - std::floor(next);
        }
    }
}

// Makes a weighted draw from a mix by comparing a number from 0 to 255 with running weight totals.
// Weights 0.25, 0.25 and 0.5 give thresholds 63, 127 and 255. The pointer returned lies inside the
// mix entry, and SpawnVehicle depends on that to get back to the entry.
const TrafficResourceReference* TrafficSystem::PickVehicleType(uint32_t mix, uint32_t& value)
{
    value = 0;
    // The draw comes before the checks, so a call uses up one random number whether or not the mix
    // exists.
    const uint32_t r = randomA.Step() & 0xFFu;
    const TrafficVehicleMix* record = data != nullptr ? data->GetVehicleMix(mix) : nullptr;
    if (record == nullptr || record->entryCount <= 0)
        return nullptr;
    const auto* entries = record->entries.Get();
    const uint32_t count = static_cast<uint32_t>(record->entryCount);
    float cum = 0.0f;
    for (uint32_t j = 0; j < count; ++j)
    {
        const TrafficVehicleMixEntry& entry = *entries[j].Get();
        // The last entry takes whatever range is left and its own weight is not read, so weights
        // that add up to less than 1 still yield a vehicle.
        int32_t threshold = 255;
        if (j + 1 < count)
        {
            cum += entry.weight;
            // Weights outside [0, 1] come from bad data; keep the conversion defined.
            threshold = static_cast<int32_t>(std::clamp(cum * 255.0f, -1.0f, 255.0f));
        }
        if (static_cast<int32_t>(r) <= threshold)
        {
            value = entry.value;
            return &entry.type;
        }
    }
    return nullptr;
}

// Picks the successor with the lowest cost, where cost is the number of vehicles of the road's
// class in the target zone times that class's weight. Without any successor the outputs stay at
// kNoRoad, kNoZone and 0.
void TrafficSystem::ChooseNextRoad(const TrafficRoad& road, uint8_t& nextRoad, uint16_t& nextZone,
                                   uint8_t& choice) const
{
    // A successor whose weight is below 1/256 is taken only when nothing else is there.
    constexpr float kRuledOutCost = 100.0f;
    constexpr float kWeightSteps = 256.0f;
    constexpr float kUnslottedCost = 1.0f;
    nextRoad = TrafficRoad::kNoRoad;
    nextZone = kNoZone;
    choice = 0;
    const TrafficRoadProfile* profile = data != nullptr ? data->GetRoadProfile(road.profile) : nullptr;
    float best = 0.0f;
    for (uint32_t k = 0; k < TrafficRoad::kLinks; ++k)
    {
        if (road.successorRoads[k] == TrafficRoad::kNoRoad)
            continue;
        float penalty = 0.0f;
        // Link 0 has no weight and is never ruled out; link k uses weight k - 1. The weight acts
        // as a gate, not a share: 0.003 * 256 truncates to 0 and is penalised, while 0.004 * 256
        // truncates to 1 and passes. Without a profile all side links are penalised.
        if (k > 0 && (profile == nullptr || static_cast<int32_t>(kWeightSteps * profile->successorWeights[k - 1]) == 0))
            penalty = kRuledOutCost;
        const uint16_t zoneId = road.successorZones[k];
        // An id beyond the table maps to 0xFF, which fails the slot test below just like a zone
        // without a slot.
        const uint8_t slot = zoneId < TrafficLimits::kZoneIds ? zoneToSlot[zoneId] : 0xFF;
        const TrafficZone* zone = data != nullptr ? data->GetZone(zoneId) : nullptr;
        // A zone without a slot has no vehicle counts to read, so its road gets this flat cost. It
        // beats a slotted road with 3 vehicles at weight 0.5, which costs 1.5.
        float cost = kUnslottedCost;
        if (slot < TrafficLimits::kZoneSlots && zone != nullptr)
        {
            const uint8_t roadClass = zone->roads.Get()[road.successorRoads[k]].roadClass;
            // Eight bytes per class, the weight in the second word.
            const float weight = zone->classWeights ? zone->classWeights.Get()[2u * roadClass + 1] : 0.0f;
            cost = static_cast<float>(zoneSlots[slot].classCount[roadClass]) * weight + penalty;
        }
        // The first usable link is accepted whatever its cost, so the initial best value does not
        // matter. The strict comparison leaves ties with the lower link.
        if (nextRoad == TrafficRoad::kNoRoad || cost < best)
        {
            best = cost;
            nextRoad = road.successorRoads[k];
            nextZone = zoneId;
            choice = static_cast<uint8_t>(k);
        }
    }
}

// Finds the road segment under or close to a position by scanning all segments of the zone that
// holds it. The outputs are written only when a candidate is accepted, so on false they keep the
// caller's values.
bool TrafficSystem::SnapToRoad(const KoMathVPU::Vector4& position, uint16_t& zone, uint8_t& road,
                               uint32_t& segment) const
{
    // A segment this close all round is taken whatever its height (squared metres).
    constexpr float kNearSquared = 100.0f;
    // A segment under the position counts up to this far above it.
    constexpr float kAbove = 1.0f;
    const int32_t id = FindZone(position);
    const TrafficZone* record = id >= 0 && data != nullptr ? data->GetZone(static_cast<uint32_t>(id)) : nullptr;
    if (record == nullptr)
        return false;
    bool found = false;
    float best = -FLT_MAX;
    // The polygon test works in the first two components, so the ground plane's x and z are packed
    // into them.
    const KoMathVPU::Vector4 flat{position.x, position.z, 0.0f, 0.0f};
    for (uint32_t r = 0; r < record->roadCount; ++r)
    {
        const TrafficRoad& candidate = record->roads.Get()[r];
        const TrafficRoadPoint* points = record->points.Get() + candidate.firstPoint;
        for (uint32_t j = 0; j + 1 < candidate.pointCount; ++j)
        {
            // The corners go round the quad, across at point j and back at point j + 1. Any other
            // order could make the outline cross itself and upset the polygon test.
            const KoMathVPU::Vector4 corners[4] = {points[j].edges[0], points[j].edges[1], points[j + 1].edges[1],
                                                   points[j + 1].edges[0]};
            bool near = true;
            for (const KoMathVPU::Vector4& c : corners)
            {
                const float dx = c.x - position.x, dy = c.y - position.y, dz = c.z - position.z;
                // All four corners must lie within 10 m in three dimensions; one corner at 12 m
                // sends the segment to the polygon test instead.
                near = near && dx * dx + dy * dy + dz * dz <= kNearSquared;
            }
            // A near segment replaces the current best without a height comparison, and this
            // corner's height becomes the mark that later polygon hits must exceed.
            float height = corners[0].y;
            if (!near)
            {
                KoMathVPU::Vector4 seen[4];
                for (uint32_t k = 0; k < 4; ++k)
                    seen[k] = {corners[k].x, corners[k].z, 0.0f, 0.0f};
                if (!PointInPolygon2D(flat, seen, 4))
                    continue;
                height = (corners[0].y + corners[1].y + corners[2].y + corners[3].y) * 0.25f;
                // The highest surface below position.y + 1 wins. At y = 5 a deck at 12 is refused,
                // and a road at 4.8 beats one at 0.
                if (!(height > best && height < position.y + kAbove))
                    continue;
            }
            best = height;
            found = true;
            zone = static_cast<uint16_t>(id);
            road = static_cast<uint8_t>(r);
            segment = j;
        }
    }
    return found;
}

namespace
{
// A racing car this near a spawn point keeps the vehicle from appearing (metres).
constexpr float kRacerClearance = 50.0f;
// A populated road's vehicles are moved along by up to this share of their spacing.
constexpr float kPopulationJitter = 0.3f;
// The first population carry is a draw times this.
constexpr float kCarryScale = 0.99f;
// An emitter spawns only when the rearmost vehicle is this many seconds of travel ahead.
constexpr float kEmitterGapSeconds = 2.0f;
// A spawned vehicle's route frame starts where it was this long before.
constexpr float kRouteFrameLead = 0.1f;
constexpr uint32_t kSpotChanceRange = 100;
// Either of the two low flag bits is enough to rule a spot out.
constexpr uint8_t kSpotDisabled = 0x03;

// Gives null when the directory has no handle for the slot, so callers must test the result.
template <class T> const T* SpawnModule(HandleSlot slot)
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(slot);
    return handle != nullptr ? handle->Module<T>() : nullptr;
}

// Whether a racing competitor's car lies within the distance of the point (3-D). A competitor
// races while it is active with an active race car.
bool RacingCarNear(const KoMathVPU::Vector4& p, float distance)
{
    // The cast is unchecked: this slot has to hold a GameLogicModuleState.
    const auto* logic = static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    const RaceCarModule* cars = SpawnModule<RaceCarModule>(HandleSlot::RaceCar);
    // With either module absent no car counts as near, so spawning carries on.
    if (logic == nullptr || cars == nullptr)
        return false;
    for (int32_t c = 0; c < int32_t(TrafficLimits::kRaceCars); ++c)
    {
        const Competitor* competitor = logic->GetCompetitor(c);
        if (competitor == nullptr || competitor->active == 0 || !cars->IsCarActive(competitor->car))
            continue;
        KoMathVPU::Vector4 at;
        if (!cars->GetCarPosition(at, competitor->car))
            continue;
        const float dx = at.x - p.x, dy = at.y - p.y, dz = at.z - p.z;
        if (dx * dx + dy * dy + dz * dz < distance * distance)
            return true;
    }
    return false;
}

// Gives metres per second, or 0 without a profile. PopulateRoad skips a road at speed 0, and an
// emitter then places its vehicle at the very start.
float ProfileSpeed(const TrafficRoadProfile* profile)
{
    return profile != nullptr ? profile->speed * TrafficRoadProfile::kMetresPerSecondPerMph : 0.0f;
}

// The parking spot records of a zone: 80 bytes each, the mix index at 64, the chance at 66 and
// the flags at 67.
struct ParkingSpot
{
    static constexpr uint32_t kBytes = 80;
    uint16_t mix;
    uint8_t chance;
    uint8_t flags;
};
// Copies the four bytes at offsets 64 to 67 straight into the struct, so the field order and sizes
// must match the record. The index is not checked; the caller keeps it below parkingCount.
ParkingSpot ReadSpot(const TrafficZone& zone, uint32_t k)
{
    ParkingSpot spot;
    std::memcpy(&spot, zone.parkingSpots.Get() + k * ParkingSpot::kBytes + 64, sizeof spot);
    return spot;
}
} // namespace

// Claims a driver slot and sets it up at a position on a road, or returns kNoDriver. The refusals
// all come before the slot is taken, so a refused spawn leaves the free list and the random
// sequence untouched. The type must point into a mix entry.
uint16_t TrafficSystem::SpawnVehicle(const TrafficResourceReference* type, uint16_t zone, uint8_t road, float param)
{
    const TrafficZone* record = data != nullptr ? data->GetZone(zone) : nullptr;
    // A spawn without a vehicle type (an empty mix) would leave a driver nothing can build.
    if (type == nullptr || record == nullptr || road >= record->roadCount || !(param >= 0.0f))
        return kNoDriver;
    const TrafficRoad& r = record->roads.Get()[road];
    // The whole part of param is the segment index: 3.25 lies on segment 3, between points 3 and
    // 4. A road of 5 points therefore accepts segments 0 to 3.
    const uint32_t segment = static_cast<uint32_t>(param);
    if (segment + 1 >= r.pointCount)
        return kNoDriver;
    const TrafficRoadPoint* points = record->points.Get() + r.firstPoint;
    KoMathVPU::Vector4 centre, along, lateral;
    TrafficRoad::PointAxes(points[segment], points[segment + 1], param, centre, along, lateral);
    if (RacingCarNear(centre, kRacerClearance))
        return kNoDriver;
    if (driverFreeCount == 0 || driverFreeList[driverFreeCount - 1] == kNoDriver)
        return kNoDriver;
    // The free list is a stack. The popped index also addresses drivers, motionStates and the
    // active, alive and forced-release sets, so it identifies the vehicle everywhere.
    const uint16_t i = driverFreeList[--driverFreeCount];
    const float personality = randomA.NextFloat() - 1.0f;
    const TrafficRoadProfile* profile = data->GetRoadProfile(r.profile);
    TrafficDriverStart start{};
    start.zone = zone;
    start.road = road;
    start.param = param;
    // The driver keeps the mix entry it came from (the entry holds the type and the paint), as
    // the data's own 32-bit address.
    const auto* entry = reinterpret_cast<const TrafficVehicleMixEntry*>(reinterpret_cast<const uint8_t*>(type) -
                                                                        offsetof(TrafficVehicleMixEntry, type));
    start.type = {{uint32_t(uintptr_t(entry)), 0}};
    // The profile's speed is passed on unconverted here, unlike in ProfileSpeed.
    start.profileSpeed = profile != nullptr ? profile->speed : 0.0f;
    start.personality = personality;
    // No reader of the type's attribute value is known; it starts at 0.
    start.typeAttribute = 0.0f;
    start.roadFirstPoint = r.firstPoint;
    TrafficDriver& d = drivers[i];
    d.Init(start);
    activeDrivers.Set(i);
    const float speed = d.speed;
    // Rows 0 to 2 hold the position, direction and lateral axis. Row 3 is the earlier position
    // with the speed in w: at speed 15 it lies 1.5 times the direction vector behind.
    KoMathVPU::Matrix44& frame = motionStates[i];
    frame.rows[0] = centre;
    frame.rows[1] = {along.x, along.y, along.z, 0.0f};
    frame.rows[2] = lateral;
    frame.rows[3] = {centre.x - along.x * speed * kRouteFrameLead, centre.y - along.y * speed * kRouteFrameLead,
                     centre.z - along.z * speed * kRouteFrameLead, speed};
    // The last vehicle of this index is still leaving the world: the creation pass lets this
    // driver go instead of building over it.
    if (alive.Test(i))
    {
        // The slot has already been claimed and set up, so the index is still returned to the
        // caller even though the driver is marked for release.
        d.releaseFlags |= TrafficDriver::kReleasedNearRacerA | TrafficDriver::kReleasedNearRacerB;
        forcedRelease.Set(i);
    }
    return i;
}

// Fills a road as if traffic had been flowing for some time. A 300 m road at 15 m/s takes 20 s,
// and a flow of 12 per minute is one vehicle per 5 s, so it expects 4. A carry of 0.3 makes 4.3:
// four vehicles are tried and 0.3 goes on to the next road.
float TrafficSystem::PopulateRoad(const TrafficZone& zone, uint16_t id, const TrafficRoad& road, uint8_t r, float carry)
{
    const TrafficRoadProfile* profile = data->GetRoadProfile(road.profile);
    // A road without traffic hands the carry on unchanged, so the fraction survives until a road
    // that can use it.
    if (profile == nullptr || profile->flow == 0.0f)
        return carry;
    const float speed = ProfileSpeed(profile);
    const float flow = EffectiveFlow(profile->flow);
    if (!(speed > 0.0f) || !(flow > 0.0f))
        return carry;
    const float travel = road.length / speed;
    const float headway = kSecondsPerMinute / flow;
    const float x = travel / headway + carry;
    const float count = std::floor(x);
    const float rest = x - count;
    // Short roads add up: with a carry of 0.3 and 0.4 expected on each, the first returns 0.7 and
    // places nothing, and the second reaches 1.1 and places one.
    if (!(count >= 1.0f))
        return rest;
    const float spacing = road.length / count;
    const float* lengths = zone.lengths.Get() + road.firstPoint;
    // In the 300 m example the spacing is 75 m and the first vehicle's base position is 0.3 * 75 =
    // 22.5 m along.
    float p = TrafficRoad::Advance(road, 0.0f, spacing * rest, lengths);
    // Bounded by what a road can hold of the 200 drivers.
    const uint32_t n = static_cast<uint32_t>(std::min(count, float(TrafficLimits::kDrivers)));
    for (uint32_t k = 0; k < n; ++k)
    {
        // The shift applies to this vehicle's q alone, while p moves on by the exact spacing, so
        // shifts do not pile up along the road.
        const float jitter = (randomA.NextFloat() - 1.0f) * spacing * kPopulationJitter;
        const float q = TrafficRoad::Advance(road, p, jitter, lengths);
        uint32_t value = 0;
        const TrafficResourceReference* type = PickVehicleType(road.mix, value);
        // The result is ignored: a place refused, for example because a racing car is near, simply
        // stays empty.
        SpawnVehicle(type, id, r, q);
        p = TrafficRoad::Advance(road, p, spacing, lengths);
    }
    return rest;
}

// Populates a road, then the run of first successors inside the same zone, then the side links of
// the starting road by recursion. The carry passes through all of them, so fractions lost on one
// road count on the next.
float TrafficSystem::PopulateRoadChain(const TrafficZone& zone, uint16_t id, uint8_t r, float carry, uint64_t* visited)
{
    // One bit per road, in four 64-bit words that cover every uint8_t index; road 70 is bit 6 of
    // word 1.
    const auto seen = [&](uint8_t road) { return ((visited[road / 64] >> (road % 64)) & 1u) != 0; };
    const auto mark = [&](uint8_t road) { visited[road / 64] |= uint64_t(1) << (road % 64); };
    if (seen(r))
        return carry;
    const TrafficRoad* roads = zone.roads.Get();
    carry = PopulateRoad(zone, id, roads[r], r, carry);
    mark(r);
    // The walk ends at a road without a first successor, at the zone's border or at a road already
    // marked. The last test is what stops it on a ring of roads.
    for (const TrafficRoad* at = &roads[r];
         at->successorRoads[0] != TrafficRoad::kNoRoad && at->successorZones[0] == id && !seen(at->successorRoads[0]);)
    {
        const uint8_t next = at->successorRoads[0];
        mark(next);
        carry = PopulateRoad(zone, id, roads[next], next, carry);
        at = &roads[next];
    }
    for (uint32_t k = 1; k < TrafficRoad::kLinks; ++k)
        if (roads[r].successorRoads[k] != TrafficRoad::kNoRoad && roads[r].successorZones[k] == id)
            carry = PopulateRoadChain(zone, id, roads[r].successorRoads[k], carry, visited);
    return carry;
}

// Gives a newly arrived zone its moving and parked vehicles in one go. At zero density both are
// skipped.
void TrafficSystem::PopulateZone(uint16_t id)
{
    const TrafficZone* zone = data != nullptr ? data->GetZone(id) : nullptr;
    if (zone == nullptr || densityInEffect == 0.0f)
        return;
    // All chains of the zone start from this same random carry. Without it a lone road expecting
    // 0.4 vehicles would stay empty on every load.
    const float carry = (randomA.NextFloat() - 1.0f) * kCarryScale;
    uint64_t visited[4] = {};
    // Chains begin at roads whose first predecessor zone is not this one. The visited bits are
    // shared between starts, so a road reached by two chains is filled once.
    for (uint32_t r = 0; r < zone->roadCount; ++r)
        if (zone->roads.Get()[r].predecessorZones[0] != id)
            PopulateRoadChain(*zone, id, static_cast<uint8_t>(r), carry, visited);
    for (uint32_t k = 0; k < zone->parkingCount; ++k)
    {
        const uint32_t h = randomA.Step();
        const ParkingSpot spot = ReadSpot(*zone, k);
        // The roll runs from 1 to 100, so a chance of 0 never passes, 100 always does, and 30
        // passes for 30 of the 100 values.
        if (h % kSpotChanceRange + 1 > spot.chance || (spot.flags & kSpotDisabled) != 0)
            continue;
        uint32_t value = 0;
        const TrafficResourceReference* type = PickVehicleType(spot.mix, value);
        RequestParkedCar(type, id, static_cast<uint8_t>(k));
    }
}

// Fills the arrived zones, then counts every emitter down by the slow tick and lets those at or
// below zero try one vehicle each.
void TrafficSystem::UpdateSpawnEmitters(const TrafficZoneList& arrived)
{
    for (uint32_t z = 0; z < arrived.count; ++z)
        PopulateZone(arrived.zones[z]);
    for (uint32_t e = 0; e < emitterCount; ++e)
    {
        emitterTimers[e] -= slowTickTime;
        if (emitterTimers[e] > 0.0f)
            continue;
        const Emitter& emitter = emitters[e];
        const TrafficZone* zone = data != nullptr ? data->GetZone(emitter.zone) : nullptr;
        if (zone != nullptr && emitter.road < zone->roadCount)
        {
            const TrafficRoad& road = zone->roads.Get()[emitter.road];
            uint32_t value = 0;
            const TrafficResourceReference* type = PickVehicleType(road.mix, value);
            const float speed = ProfileSpeed(data->GetRoadProfile(road.profile));
            // The timer's overshoot becomes distance, putting the vehicle where it would be had it
            // appeared on time: 0.2 s late at 15 m/s is 3 m along the road.
            const float d = -emitterTimers[e] * speed;
            const float* lengths = zone->lengths.Get() + road.firstPoint;
            const float param = TrafficRoad::Advance(road, 0.0f, d, lengths);
            bool clear = true;
            const uint8_t slot = emitter.zone < TrafficLimits::kZoneIds ? zoneToSlot[emitter.zone] : 0xFF;
            // Without a zone slot there is no lane list to consult, and the entry counts as clear.
            const uint16_t rearmost = slot < TrafficLimits::kZoneSlots ? zoneSlots[slot].laneHead[emitter.road]
                                                                       : TrafficZoneSlot::kNoVehicle;
            if (rearmost < TrafficLimits::kDrivers)
            {
                const TrafficDriver& back = drivers[rearmost];
                // The gap runs from the new vehicle's position to the tail of the one ahead. A
                // vehicle at 40 m with a rear offset of 2.5 and d = 3 leaves 34.5 m, enough for
                // the 30 m needed at 15 m/s.
                const float gap = TrafficRoad::DistanceAt(back.param, back.segment, lengths) - back.rearOffset - d;
                clear = !(speed * kEmitterGapSeconds > gap);
            }
            if (clear)
                SpawnVehicle(type, emitter.zone, emitter.road, param);
        }
        // The interval is added to the timer, not assigned, so the overshoot shortens the next
        // wait and the average flow holds. A blocked spawn also gets a full new interval: it is
        // dropped, not retried next tick.
        emitterTimers[e] += EmitterInterval(emitter.zone, emitter.road);
    }
}

// Serves the pending request by trying one vehicle for each entry of the request mix, all at the
// start of the road segment nearest the wanted placement by SnapToRoad's rules.
void TrafficSystem::SpawnAtRequests()
{
    if (spawnAtCount != 0)
    {
        uint16_t zone = 0;
        uint8_t road = 0;
        uint32_t segment = 0;
        const TrafficVehicleMix* mix = data != nullptr ? data->GetVehicleMix(data->requestMix) : nullptr;
        if (mix != nullptr && SnapToRoad(spawnAt.placement.rows[3], zone, road, segment))
            for (int32_t j = 0; j < mix->entryCount; ++j)
            {
                const TrafficVehicleMixEntry* entry = mix->entries.Get()[j].Get();
                const uint16_t i = SpawnVehicle(entry != nullptr ? &entry->type : nullptr, zone, road, float(segment));
                if (i == kNoDriver)
                    continue;
                requestSpawned.Push(i);
                if (RequestStatus* reply = spawnAt.header.status)
                {
                    reply->state = RequestStatus::kDone;
                    // Each successful spawn overwrites the result, so with several entries the
                    // requester reads the entity id of the last one placed.
                    reply->result = int64_t(firstEntityId + i);
                }
            }
    }
    // The request is cleared whatever happened, so one that found no road is not tried again.
    spawnAtCount = 0;
    // Only the drivers whose vehicles are still in the world stay on the list.
    uint32_t kept = 0;
    // Compacts the list in place and keeps its order; kept never passes k, so no item is
    // overwritten before it has been read.
    for (uint32_t k = 0; k < requestSpawned.count; ++k)
        if (alive.Test(requestSpawned.items[k]))
            requestSpawned.items[kept++] = requestSpawned.items[k];
    requestSpawned.count = kept;
}
