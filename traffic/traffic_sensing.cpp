// What each traffic driver makes of the road ahead: how it should drive, and when it has run
// into the vehicle ahead.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "racecar/race_car_module.h"
#include "resource/traffic_lane_data.h"
#include "traffic/traffic_system.h"
#include "vehicle/vehicle_world_module.h"

namespace
{
// The controller's variables and their first set.
constexpr uint32_t kStopVariable = 5;
constexpr uint32_t kGapVariable = 6;
constexpr uint32_t kClosingVariable = 2;
// Tuning values: the stop margin per unit of personality, the follow speed per metre of gap.
constexpr uint32_t kStopMargin = 0;
// The follow speed is this value times the gap, so it sets how fast a driver may close up on a
// leader with room to spare.
constexpr uint32_t kFollowSpeedPerGap = 2;
// A later action must beat the winner by more than this.
constexpr float kSelectionMargin = 0.05f;
// These two numbers go into the sensing record as its mode; FindMergingVehicle compares
// kStopAtMarker with a driver's controlMode as well.
constexpr uint8_t kStopAtMarker = 4;
constexpr uint8_t kFollow = 5;
// Route frames closer than 2 m overlap.
constexpr float kOverlapSquared = 4.0f;
// Stop markers count this far ahead.
constexpr float kStopLookAhead = 40.0f;
// Markers are stored as fixed-point road parameters with eight fraction bits: 0x0280 is 640, and
// 640 / 256 = 2.5, halfway along segment 2.
constexpr float kMarkerScale = 1.0f / 256.0f;
// Roads merging in are watched this close to the road's end.
constexpr float kMergeWatch = 14.0f;
// A merging driver stopped at its marker below this speed is not in the way.
constexpr float kStoppedMergeSpeed = 5.0f;
// The leader is looked for over the time horizon at twice the speed, at least this far.
constexpr float kLeastLeaderReach = 25.0f;
// SenseDriver multiplies its look-ahead by this, and CheckHazard uses it as the seconds left
// before contact.
constexpr float kTimeHorizon = 1.5f;
// The gap keeps 3 m plus 3 m per unit of personality.
constexpr float kGapMargin = 3.0f;

// Degree, from 0 to 1, to which x belongs to a fuzzy set. The set is a trapezoid given by two
// lines, one through each foot; the lower of the two counts, and the clamp forms the flat top and
// the zero outside. With a right foot at 30 and a falling slope of 1 / (3 - 30), x = 5 gives 25 /
// 27 = 0.926.
float Membership(const TrafficFuzzyVariable& v, float x)
{
    // FLT_MAX stands for an input with nothing measured, so it gets no membership, whatever the
    // slopes would make of so large a number.
    if (x == FLT_MAX)
        return 0.0f;
    const float rising = (x - v.leftFoot.x) * v.risingSlope.x;
    const float falling = (x - v.rightFoot.x) * v.fallingSlope.x;
    return std::clamp(std::min(rising, falling), 0.0f, 1.0f);
}
} // namespace

// Turns the three measurements into a mode, a target speed in values[1] and a target distance in
// values[2]. It reads result.leader, so the leader must have been stored first, and it leaves
// values[0], the leader distance, as it was.
void TrafficSystem::ChooseControl(uint32_t driver, float stop, float gap, float closing)
{
    const TrafficDriver& d = drivers[driver];
    TrafficSensing& result = sensing[driver];
    const float* p = driverParams.values;
    // The order is stop, follow, cruise, and the selection below depends on it. Follow needs the
    // gap in its set and the closing speed outside its own, so the weaker of the two counts: a
    // leader pulling away lowers it even when near. Cruise has a constant activation that the
    // others have to beat.
    const float activation[3] = {
        Membership(fuzzy.Variable(kStopVariable), stop),
        gap == FLT_MAX ? 0.0f
                       : std::min(Membership(fuzzy.Variable(kGapVariable), gap),
                                  1.0f - Membership(fuzzy.Variable(kClosingVariable), closing)),
        fuzzy.pair.x,
    };
    // Cruise is the starting winner, so a driver with no activation above zero still gets a mode.
    uint32_t winner = 2;
    float best = 0.0f;
    for (uint32_t k = 0; k < 3; ++k)
        if (activation[k] > best)
        {
            winner = k;
            // The margin is added to the bar and not to the activation itself, so near ties go to
            // the earlier action. If stop has 0.50, follow at 0.54 stays below the bar of 0.55 and
            // stop is kept.
            best = activation[k] + kSelectionMargin;
        }
    // A road without a profile gives a desired speed of 0, which then applies to cruising and caps
    // following.
    const TrafficRoadProfile* profile = GetRoadProfile(d.zone, d.road);
    const float desired =
        (profile != nullptr ? profile->speed : 0.0f) * globalSpeedScale * TrafficRoadProfile::kMetresPerSecondPerMph;
    if (winner == 0)
    {
        result.mode = kStopAtMarker;
        result.values[1] = 0.0f;
        // The driver aims short of the marker by a margin that grows with its personality; with a
        // margin of 1 and a personality of 0.4, a marker 3 m on becomes a distance of 2.6 m.
        result.values[2] = stop - p[kStopMargin] * d.personality;
    }
    else if (winner == 1)
    {
        // The range test also covers kNoVehicle, which must not be used as an index.
        const float leaderSpeed = result.leader < TrafficLimits::kDrivers ? drivers[result.leader].speed : 0.0f;
        result.mode = kFollow;
        // The target is the slower of the two speeds, raised when the gap leaves room and capped
        // by the road's speed. At 0.65 per metre, a 4 m gap gives 2.6, so speeds of 8 and 7 still
        // yield 7; a 14 m gap gives 9.1 and lets the driver catch up.
        result.values[1] = std::min(desired, std::max(std::min(d.speed, leaderSpeed), p[kFollowSpeedPerGap] * gap));
        result.values[2] = gap;
    }
    else
    {
        result.mode = TrafficDriver::kCruise;
        result.values[1] = desired;
        // Cruising has no point to aim for, which FLT_MAX expresses.
        result.values[2] = FLT_MAX;
    }
}

// Requests the release of the follower, not of the leader, when their route frames overlap. It
// uses straight-line positions, so it can fire where the distance along the lane says otherwise,
// and it needs the leader that SenseDriver has stored.
void TrafficSystem::CheckLeaderOverlap(uint32_t driver)
{
    const uint16_t leader = sensing[driver].leader;
    if (leader >= TrafficLimits::kDrivers)
        return;
    const KoMathVPU::Vector4& a = motionStates[driver].rows[0];
    const KoMathVPU::Vector4& b = motionStates[leader].rows[0];
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    // Comparing squares saves the root: offsets of 1.2 and 1.5 give 1.44 + 2.25 = 3.69, which is
    // under 4. The bit is added with |=, so the other release flags stay set.
    if (dx * dx + dy * dy + dz * dz < kOverlapSquared)
        drivers[driver].releaseFlags |= TrafficDriver::kReleaseRequested;
}

// Finds the next marker showing stop, on the driver's road or on the next one of its route. The
// distance is written only when the result is true, so the caller's own value survives a failed
// search. The marker found on the driver's road is kept in the driver between calls.
bool TrafficSystem::FindStopPoint(uint32_t driver, const TrafficZone& zone, const TrafficRoad& road, float& distance)
{
    TrafficDriver& d = drivers[driver];
    // A new lookup is made on request or once the driver has reached the stored marker. When none
    // is left, the parameter becomes FLT_MAX, which no position reaches, so the search is not
    // repeated on this road.
    if (d.stopMarker == TrafficDriver::kFindStopMarker || !(d.stopMarkerParam > d.param))
    {
        d.stopMarker = TrafficLaneData::FindNextMarker(road, d.param, zone);
        d.stopMarkerParam = d.stopMarker != TrafficLaneData::kNoMarker
                                ? static_cast<float>(zone.markers.Get()[d.stopMarker]) * kMarkerScale
                                : FLT_MAX;
    }
    const float* lengths = zone.lengths.Get() + road.firstPoint;
    const float here = TrafficRoad::DistanceAt(d.param, d.segment, lengths);
    float found = FLT_MAX;
    if (d.stopMarker != TrafficLaneData::kNoMarker)
    {
        const uint8_t slot = d.zone < TrafficLimits::kZoneIds ? zoneToSlot[d.zone] : 0xFF;
        // A marker showing go ends the search here, without looking at markers beyond it. The
        // flags are kept by zone slot, so a zone without a slot has no stop point either.
        if (slot >= TrafficLimits::kZoneSlots || zoneSlots[slot].stopFlag[d.stopMarker] == 0)
            return false;
        // The whole part of a marker's parameter is its segment, which DistanceAt needs beside the
        // parameter.
        found = TrafficRoad::DistanceAt(d.stopMarkerParam, static_cast<uint32_t>(d.stopMarkerParam), lengths) - here;
    }
    else
    {
        // The next road matters only if this one ends within the look-ahead, since what lies on it
        // is at least this far away.
        const float rest = road.length - here;
        if (!(rest < kStopLookAhead))
            return false;
        for (const TrafficRouteEntry& entry : d.route)
        {
            // An empty entry ends the route; other kinds, such as lane changes, are passed over
            // until a next-road entry turns up.
            if (entry.kind == TrafficRouteEntry::kNone)
                break;
            if (entry.kind != TrafficRouteEntry::kNextRoad)
                continue;
            const uint8_t slot = entry.zoneOrLink < TrafficLimits::kZoneIds ? zoneToSlot[entry.zoneOrLink] : 0xFF;
            const TrafficZone* next = data->GetZone(entry.zoneOrLink);
            // An entry that has no slot, no zone data or no such road is passed over, and the scan
            // goes on with the rest of the route.
            if (slot >= TrafficLimits::kZoneSlots || next == nullptr || entry.road >= next->roadCount)
                continue;
            const TrafficRoad& nextRoad = next->roads.Get()[entry.road];
            // Starting from parameter 0 gives the first marker on that road; later ones are not
            // considered if it shows go.
            const uint8_t marker = TrafficLaneData::FindNextMarker(nextRoad, 0.0f, *next);
            if (marker != TrafficLaneData::kNoMarker && zoneSlots[slot].stopFlag[marker] != 0)
            {
                const float at = static_cast<float>(next->markers.Get()[marker]) * kMarkerScale;
                // Both parts are distances along the roads: 14 m left here and a marker 25 m into
                // the next road make 39 m.
                found = rest + TrafficRoad::DistanceAt(at, static_cast<uint32_t>(at),
                                                       next->lengths.Get() + nextRoad.firstPoint);
            }
            // The first usable next road settles the matter, whether or not it had a marker
            // showing stop.
            break;
        }
    }
    // Serves both branches: found is still FLT_MAX if the next road offered nothing, and fails
    // here like a marker too far away.
    if (!(found < kStopLookAhead))
        return false;
    distance = found;
    return true;
}

// Finds a vehicle on a road merging in that is nearer to its road's end than the driver is to its
// own. It follows the ahead links from the lane's head and takes the first that qualifies.
// itsRemaining is written only when a vehicle is returned.
uint16_t TrafficSystem::FindMergingVehicle(uint16_t zone, uint8_t road, float remaining, float& itsRemaining) const
{
    const uint8_t slot = zone < TrafficLimits::kZoneIds ? zoneToSlot[zone] : 0xFF;
    const TrafficZone* record = data != nullptr ? data->GetZone(zone) : nullptr;
    if (slot >= TrafficLimits::kZoneSlots || record == nullptr || road >= record->roadCount)
        return TrafficZoneSlot::kNoVehicle;
    const TrafficRoad& r = record->roads.Get()[road];
    const float* lengths = record->lengths.Get() + r.firstPoint;
    for (uint16_t n = zoneSlots[slot].laneHead[road]; n != TrafficZoneSlot::kNoVehicle; n = laneNodes[n].ahead)
    {
        const TrafficDriver& o = drivers[n];
        const float left = r.length - TrafficRoad::DistanceAt(o.param, o.segment, lengths);
        // Vehicles with as much road left or more are behind the driver in merging order; at 10 m
        // left, one with 35 m left is passed over.
        if (!(left < remaining))
            continue;
        // A vehicle waiting at its marker ends the search of this road, so those in front of it
        // are not offered either.
        if (o.controlMode == kStopAtMarker && o.speed < kStoppedMergeSpeed)
            return TrafficZoneSlot::kNoVehicle;
        itsRemaining = left;
        return n;
    }
    return TrafficZoneSlot::kNoVehicle;
}

// Collects candidates from the driver's own lane, up to two roads ahead and the roads merging in,
// and keeps the nearest. With none inside the range it returns kNoVehicle and sets distance to the
// range itself, not to FLT_MAX.
uint16_t TrafficSystem::FindLeader(uint32_t driver, float range, float& distance) const
{
    const TrafficDriver& d = drivers[driver];
    uint16_t best = TrafficZoneSlot::kNoVehicle;
    float nearest = range;
    // As nearest starts at the range, a candidate must lie strictly inside it; on equal distances
    // the one offered first stays.
    const auto offer = [&](uint16_t other, float at) {
        if (other != TrafficZoneSlot::kNoVehicle && at < nearest)
        {
            best = other;
            nearest = at;
        }
    };
    const TrafficZone* zone = data != nullptr ? data->GetZone(d.zone) : nullptr;
    if (zone == nullptr)
    {
        distance = range;
        return best;
    }
    const TrafficRoad& road = zone->roads.Get()[d.road];
    const float here = TrafficRoad::DistanceAt(d.param, d.segment, zone->lengths.Get() + road.firstPoint);
    // Where another driver is on its road, from that road's start.
    const auto along = [&](uint16_t other) {
        // Adding the rear offset measures to the back of the vehicle. The zone data of the other
        // driver is taken to be present.
        const TrafficDriver& o = drivers[other];
        const TrafficZone* z = data->GetZone(o.zone);
        const TrafficRoad& r = z->roads.Get()[o.road];
        return TrafficRoad::DistanceAt(o.param, o.segment, z->lengths.Get() + r.firstPoint) + o.rearOffset;
    };
    const uint16_t ahead = laneNodes[driver].ahead;
    // Distances on one road share a starting point, so the subtraction holds only while both
    // vehicles are on the same road.
    if (ahead != TrafficZoneSlot::kNoVehicle && drivers[ahead].zone == d.zone && drivers[ahead].road == d.road)
        offer(ahead, along(ahead) - here);
    const float rest = road.length - here;
    if (rest < range)
    {
        struct Merge
        {
            uint16_t zone;
            // There is room for kLinks predecessors of each of kLinks successors, the most the
            // loops below can store, so mergeCount needs no check.
            uint8_t road;
        } merges[TrafficRoad::kLinks * TrafficRoad::kLinks];
        uint32_t mergeCount = 0;
        for (uint32_t k = 0; k < TrafficRoad::kLinks; ++k)
        {
            const uint16_t z1 = road.successorZones[k];
            const uint8_t r1 = road.successorRoads[k];
            const uint8_t slot1 = z1 < TrafficLimits::kZoneIds ? zoneToSlot[z1] : 0xFF;
            // The road is tested before the zone is asked for, so an unused link yields a null
            // zone and is skipped below.
            const TrafficZone* zone1 = r1 != TrafficRoad::kNoRoad ? data->GetZone(z1) : nullptr;
            if (slot1 >= TrafficLimits::kZoneSlots || zone1 == nullptr || r1 >= zone1->roadCount)
                continue;
            const TrafficRoad& next = zone1->roads.Get()[r1];
            // The head is the rearmost vehicle of that lane and the first one the driver would
            // reach; those further along cannot be nearer.
            const uint16_t back = zoneSlots[slot1].laneHead[r1];
            if (back != TrafficZoneSlot::kNoVehicle)
                offer(back, rest + along(back));
            // The second road is looked at only when the first also ends inside the range. The
            // search stops there: with 5 m left and a next road of 100 m, a rear 9 m into the
            // second road is 114 m away.
            if (rest + next.length < range)
                for (uint32_t m = 0; m < TrafficRoad::kLinks; ++m)
                {
                    const uint16_t z2 = next.successorZones[m];
                    const uint8_t r2 = next.successorRoads[m];
                    const uint8_t slot2 = z2 < TrafficLimits::kZoneIds ? zoneToSlot[z2] : 0xFF;
                    if (r2 == TrafficRoad::kNoRoad || slot2 >= TrafficLimits::kZoneSlots)
                        continue;
                    const uint16_t back2 = zoneSlots[slot2].laneHead[r2];
                    if (back2 != TrafficZoneSlot::kNoVehicle)
                        offer(back2, rest + next.length + along(back2));
                }
            if (rest < kMergeWatch)
                for (uint32_t m = 0; m < TrafficRoad::kLinks; ++m)
                {
                    const uint16_t zp = next.predecessorZones[m];
                    const uint8_t rp = next.predecessorRoads[m];
                    // The driver's own road is a predecessor of its successor too. Its vehicles
                    // were dealt with above, so it is left out.
                    if (rp == TrafficRoad::kNoRoad || (zp == d.zone && rp == d.road))
                        continue;
                    merges[mergeCount++] = {zp, rp};
                }
        }
        for (uint32_t k = 0; k < mergeCount; ++k)
        {
            float left = 0.0f;
            const uint16_t other = FindMergingVehicle(merges[k].zone, merges[k].road, rest, left);
            // The two roads are compared from their common end: with 10 m left here, 5 m left
            // there and a rear offset of -1 m, the distance is 4 m. It can fall below zero when
            // the two are nearly level; SenseDriver then clamps the gap.
            if (other != TrafficZoneSlot::kNoVehicle)
                offer(other, rest - left + drivers[other].rearOffset);
        }
    }
    distance = nearest;
    return best;
}

// Gathers the stop point and the leader, then lets ChooseControl weigh them. Without zone data it
// returns early and the sensing record keeps what it held, which is the cleared state when called
// from SenseDrivers.
void TrafficSystem::SenseDriver(uint32_t driver)
{
    const TrafficDriver& d = drivers[driver];
    const TrafficZone* zone = data != nullptr ? data->GetZone(d.zone) : nullptr;
    if (zone == nullptr)
        return;
    // FindStopPoint leaves this alone when it finds nothing, so its result can be ignored and
    // FLT_MAX means no stop point.
    float stop = FLT_MAX;
    FindStopPoint(driver, *zone, zone->roads.Get()[d.road], stop);
    // At 20 m/s the range is 40 x 1.5 = 60 m; below 12.5 m/s it stays at 25 x 1.5 = 37.5 m.
    const float range = std::max(2.0f * d.speed, kLeastLeaderReach) * kTimeHorizon;
    TrafficSensing& result = sensing[driver];
    result.leader = FindLeader(driver, range, result.values[0]);
    // Without a leader both values stay FLT_MAX, since values[0] then holds the range and must not
    // pass for a gap.
    float gap = FLT_MAX;
    float closing = FLT_MAX;
    if (result.leader != TrafficZoneSlot::kNoVehicle)
    {
        gap = std::max(0.0f, result.values[0] - d.gapOffset - kGapMargin - kGapMargin * d.personality);
        // Positive when the driver is faster than its leader, negative when the leader is pulling
        // away.
        closing = d.speed - drivers[result.leader].speed;
    }
    ChooseControl(driver, stop, gap, closing);
}

namespace
{
// The hazard search: obstacles slower than 300 mph, up to 200 m ahead in a 45 degree cone with
// heights counting 2.5 times, and within 3 m of the vehicle's line.
constexpr float kObstacleSpeedLimit = 300.0f * TrafficRoadProfile::kMetresPerSecondPerMph;
constexpr float kHeightWeight = 2.5f;
constexpr float kSearchRange = 200.0f;
constexpr float kConeCosine = 0.7071f;
constexpr float kLateralReach = 3.0f;
constexpr uint8_t kHazardMode = 7;
constexpr float kLocalCarWeight = 0.5f;

// Gives null when the directory has no handle for the slot, which BuildObstacleList treats as
// having no race cars.
template <class T> const T* SensedModule(HandleSlot slot)
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(slot);
    return handle != nullptr ? handle->Module<T>() : nullptr;
}

float Dot3(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Whether a pooled object's request record holds a request.
bool IsRequested(const TrafficObjectRequest& r)
{
    return r.zone != TrafficObjectRequest::kNoZone || r.index != TrafficObjectRequest::kNoIndex || r.flags != 0;
}
} // namespace

bool TrafficSystem::AddObstacle(const KoMathVPU::Vector4& position, float weight, const KoMathVPU::Vector4& velocity,
                                const KoMathVPU::Vector4& forward, uint32_t kind)
{
    // The list holds 58; further obstacles go unseen this pass.
    if (obstacleCount >= TrafficLimits::kObstacles)
        return false;
    // The weight travels in the w component of the position; the distance sums in CheckHazard use
    // x, y and z alone.
    obstacles[obstacleCount++] = {{position.x, position.y, position.z, weight}, velocity, forward, kind};
    return true;
}

// Rebuilds the shared list that CheckHazard reads. The order sets who is dropped when it fills up:
// race cars go in first, then placed and cutscene objects, then physical vehicles.
void TrafficSystem::BuildObstacleList()
{
    obstacleCount = 0;
    const RaceCarModule* cars = SensedModule<RaceCarModule>(HandleSlot::RaceCar);
    const VehicleWorldModule* world = SensedModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
    for (int32_t c = 0; cars != nullptr && world != nullptr && c < int32_t(TrafficLimits::kRaceCars); ++c)
    {
        KoMathVPU::Vector4 position, forward, velocity;
        if (!cars->IsCarActive(c) || world->GetCarVehicle(c) == nullptr || !cars->GetCarPosition(position, c) ||
            !cars->GetCarForwardAxis(forward, c))
            continue;
        world->GetCarVehicleVelocity(velocity, c);
        const bool local = c == localRaceCar;
        AddObstacle(position, local ? kLocalCarWeight : 1.0f, velocity, forward, local ? kObstacleLocalCar : kObstacleCar);
    }
    const auto pooled = [&](uint32_t record, uint32_t kind) {
        AddObstacle(worldMatrices[record].rows[3], 1.0f, vehicles[record].velocity, worldMatrices[record].rows[2], kind);
    };
    // A request alone is not enough: the pool record must also be alive before its matrix and
    // velocity are used.
    for (uint32_t k = 0; k < TrafficLimits::kPlaced; ++k)
        if (IsRequested(placedPool.requests[k]) && alive.Test(TrafficLimits::kPlacedFirst + k))
            pooled(TrafficLimits::kPlacedFirst + k, kObstaclePlaced);
    // Cutscene objects carry the local physical kind, so CheckHazard weighs their closing speed,
    // which it does not do for placed objects.
    for (uint32_t k = 0; k < TrafficLimits::kCutscene; ++k)
        if (IsRequested(cutscenePool.requests[k]) && alive.Test(TrafficLimits::kCutsceneFirst + k))
            pooled(TrafficLimits::kCutsceneFirst + k, kObstacleLocalPhysical);
    const auto* logic = static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    // With no game logic the index is -1, and the >= 0 test below then files physical vehicles
    // under the other kind.
    const int32_t localPlayer = logic != nullptr ? logic->GetLocalPlayerIndex() : -1;
    for (uint32_t r = alive.FindNext(0); r < TrafficLimits::kRecords; r = alive.FindNext(r + 1))
        if (physical.Test(r))
            pooled(r, localPlayer >= 0 && owners[r] == localPlayer ? kObstacleLocalPhysical : kObstacleOtherPhysical);
}

// Tells whether the nearest obstacle in the driver's path calls for making its vehicle physical.
// Just that one obstacle is judged at the end, so one further off does not count when the nearest
// turns out harmless. BuildObstacleList must have run before.
bool TrafficSystem::CheckHazard(uint32_t driver) const
{
    const TrafficDriver& d = drivers[driver];
    if ((d.releaseFlags & TrafficDriver::kActive) == 0 || (d.stateFlags & TrafficDriver::kNewOnLaneList) != 0 ||
        !alive.Test(driver) || physical.Test(driver))
        return false;
    const KoMathVPU::Vector4& position = worldMatrices[driver].rows[3];
    const KoMathVPU::Vector4& forward = worldMatrices[driver].rows[2];
    const KoMathVPU::Vector4& cross = motionStates[driver].rows[2];
    const float speed = motionStates[driver].rows[3].w;
    const float forwardLength = std::sqrt(Dot3(forward, forward));
    float best = FLT_MAX;
    const TrafficObstacle* winner = nullptr;
    KoMathVPU::Vector4 winnerOffset{};
    for (uint32_t k = 0; k < obstacleCount; ++k)
    {
        const TrafficObstacle& o = obstacles[k];
        // Race cars and physical vehicles not owned by the local player are in the list but are no
        // hazard here.
        if ((o.kind != kObstaclePlaced && o.kind != kObstacleLocalPhysical) ||
            !(std::sqrt(Dot3(o.velocity, o.velocity)) < kObstacleSpeedLimit))
            continue;
        const KoMathVPU::Vector4 offset{o.position.x - position.x, o.position.y - position.y, o.position.z - position.z,
                                        0.0f};
        // The height weight flattens the cone. An obstacle 10 m ahead and 5 m up counts as 12.5 m
        // up, a cosine of 10 / 16 = 0.62, and drops out; unweighted it would be 0.89 and stay.
        const KoMathVPU::Vector4 viewed{offset.x, offset.y * kHeightWeight, offset.z, 0.0f};
        const float along = Dot3(viewed, forward);
        if (!(along >= 0.0f && along <= kSearchRange))
            continue;
        // The length of the forward axis is included so that along / length is a true cosine even
        // if the axis is not of unit length. The zero test keeps an obstacle at the very same
        // point from causing a division by zero.
        const float length = std::sqrt(Dot3(viewed, viewed)) * forwardLength;
        if (!(length > 0.0f) || !(along / length >= kConeCosine))
            continue;
        // The factor runs from 0.5 for an obstacle pointing along the vehicle's line to 1 for one
        // standing across it. With unit axes, 5 m to the side counts as 2.5 m in the first case
        // and passes, and as 5 m in the second and fails.
        const float lateral = (0.5f + 0.5f * std::fabs(Dot3(o.forward, cross))) * Dot3(cross, offset);
        if (!(lateral >= -kLateralReach && lateral <= kLateralReach))
            continue;
        const float distanceSquared = Dot3(offset, offset);
        if (distanceSquared < best)
        {
            best = distanceSquared;
            winner = &o;
            winnerOffset = offset;
        }
    }
    if (winner == nullptr)
        return false;
    // A placed object counts as soon as it is the nearest in the search area, whatever the
    // driver's speed.
    if (winner->kind == kObstaclePlaced)
        return true;
    const KoMathVPU::Vector4 own{forward.x * speed, forward.y * speed, forward.z * speed, 0.0f};
    const KoMathVPU::Vector4 relative{own.x - winner->velocity.x, own.y - winner->velocity.y,
                                      own.z - winner->velocity.z, 0.0f};
    float closing = std::sqrt(Dot3(relative, relative));
    // An obstacle moving broadly the same way gets a negative value and fails the test below. A
    // standing one gives a product of 0 and keeps the positive value.
    if (Dot3(own, winner->velocity) > 0.0f)
        closing = -closing;
    // True when the distance would be covered within 1.5 s: at 10 m/s towards a standing obstacle,
    // from 15 m on.
    return closing >= 0.0f && kTimeHorizon * closing >= std::sqrt(Dot3(winnerOffset, winnerOffset));
}

// Senses the drivers from first up to but not including end, against one obstacle list built at
// the start. Results go into the sensing records, the release flags and the request list; a hazard
// does not stop the normal sensing of that driver.
void TrafficSystem::SenseDrivers(uint32_t first, uint32_t end)
{
    BuildObstacleList();
    for (uint32_t i = first; i < end && i < TrafficLimits::kDrivers; ++i)
    {
        // Clearing comes before the activity test, so a driver that is skipped does not keep a
        // leader or mode from an earlier pass.
        sensing[i] = {TrafficZoneSlot::kNoVehicle, 0xFF, 0, {FLT_MAX, FLT_MAX, FLT_MAX}};
        const TrafficDriver& d = drivers[i];
        if ((d.releaseFlags & TrafficDriver::kActive) == 0 || (d.stateFlags & TrafficDriver::kNewOnLaneList) != 0)
            continue;
        // A vehicle about to hit an object or a physical vehicle is made physical.
        if (CheckHazard(i) && sensingRequestCount < TrafficLimits::kSensingRequests)
            sensingRequests[sensingRequestCount++] = {static_cast<uint16_t>(i), kHazardMode};
        SenseDriver(i);
        // This has to follow SenseDriver, as it checks against the leader just stored.
        CheckLeaderOverlap(i);
    }
    sensingProgress = end;
}
