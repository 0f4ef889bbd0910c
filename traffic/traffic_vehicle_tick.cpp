// The slow-tick driving of the traffic drivers: how hard each accelerates and how fast it goes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "resource/traffic_lane_data.h"
#include "traffic/traffic_system.h"

using KoMathVPU::Vector4;

namespace
{
// Indexes of the drivers' tuning values.
constexpr uint32_t kCruiseLower = 3;
constexpr uint32_t kCruiseUpper = 4;
constexpr uint32_t kApproachLower = 5;
constexpr uint32_t kApproachUpper = 6;
constexpr uint32_t kStopSpeed = 7;
constexpr uint32_t kEmergencyDistance = 8;
// The curve ahead is looked at this far on.
constexpr float kCurveLookAhead = 40.0f;
constexpr float kCurveExponent = 1.2f;
constexpr float kLeastCurveFactor = 0.5f;
constexpr float kMaxSpeed = 500.0f;
// Brake lights: braking harder than this, or nearly stopped and not accelerating.
constexpr float kBrakeLightDeceleration = -0.6f;
constexpr float kBrakeLightSpeed = 2.5f;
constexpr uint8_t kStopMode = 0;
constexpr uint8_t kFirstApproachMode = 1;
constexpr uint8_t kLastApproachMode = 5;
} // namespace

// Walks forward from the driver's place on its road, then through the planned next roads, until
// the distance is used up. It returns false without writing centre or direction when the zone has
// no data or the plan ends first, so callers must test the result.
bool TrafficSystem::FindPointAhead(uint32_t driver, float distance, Vector4& centre, Vector4& direction) const
{
    const TrafficDriver& d = drivers[driver];
    const TrafficZone* zone = data != nullptr ? data->GetZone(d.zone) : nullptr;
    if (zone == nullptr)
        return false;
    const TrafficRoad* road = &zone->roads.Get()[d.road];
    float t = d.param;
    float remaining = road->length - TrafficRoad::DistanceAt(t, d.segment, zone->lengths.Get() + road->firstPoint);
    uint32_t entry = 0;
    // A distance equal to what is left stays on this road. With 30 m left and 40 m asked for, the
    // walk moves on and looks for 10 m along the next road.
    while (distance > remaining)
    {
        // Lane changes are passed over because they do not say which road follows. The bound is
        // tested before the array is read, since the walk may already have used both entries.
        while (entry < 2 && d.route[entry].kind != TrafficRouteEntry::kNextRoad &&
               d.route[entry].kind != TrafficRouteEntry::kNone)
            ++entry;
        if (entry == 2 || d.route[entry].kind == TrafficRouteEntry::kNone)
            return false;
        const TrafficZone* next = data->GetZone(d.route[entry].zoneOrLink);
        if (next == nullptr)
            return false;
        zone = next;
        road = &zone->roads.Get()[d.route[entry].road];
        ++entry;
        distance -= remaining;
        remaining = road->length;
        t = 0.0f;
    }
    const float* lengths = zone->lengths.Get() + road->firstPoint;
    // The whole part of the result is the segment and the fraction the place within it, so
    // truncating it picks the first of the two points that bound the segment.
    const float at = TrafficRoad::Advance(*road, t, distance, lengths);
    const TrafficRoadPoint* points = zone->points.Get() + road->firstPoint + static_cast<uint32_t>(at);
    Vector4 lateral;
    TrafficRoad::PointAxes(points[0], points[1], at, centre, direction, lateral);
    return true;
}

// Works out an acceleration from the control fields that TickVehicles copies from the sensing
// results, and changes nothing on the driver. Cruising aims at the road's speed, lowered for a
// curve ahead; the approach modes aim at a target speed over a given distance.
float TrafficSystem::DriverAcceleration(uint32_t driver)
{
    const TrafficDriver& d = drivers[driver];
    const float* p = driverParams.values;
    const TrafficRoadProfile* profile = GetRoadProfile(d.zone, d.road);
    // A road without a profile gives a desired speed of 0, so a cruising driver brakes there. A
    // profile speed of 30 mph at a scale of 1 gives about 13.4 m/s.
    float desired =
        (profile != nullptr ? profile->speed : 0.0f) * globalSpeedScale * TrafficRoadProfile::kMetresPerSecondPerMph;
    Vector4 centre;
    Vector4 direction;
    // When the plan does not reach far enough the desired speed stays as it is: an unknown road
    // counts as straight.
    if (FindPointAhead(driver, kCurveLookAhead, centre, direction))
    {
        const Vector4& forward = motionStates[driver].rows[1];
        // Only x, y and z enter the product, because AdvanceDriver keeps the last acceleration in
        // this row's w.
        const float c = forward.x * direction.x + forward.y * direction.y + forward.z * direction.z;
        // A road turning back past a right angle slows the driver as much as any curve does.
        const float sharpness = c > 0.0f ? std::pow(c, kCurveExponent) : 0.0f;
        desired *= std::min(1.0f, std::max(kLeastCurveFactor, sharpness));
    }
    // In these modes the driver coasts: zero acceleration leaves its speed unchanged, apart from
    // the snap to zero below the stop speed in UpdateDriverSpeed.
    if (d.controlMode == kStopMode || d.controlMode > TrafficDriver::kCruise)
        return 0.0f;
    if (d.controlMode >= kFirstApproachMode && d.controlMode <= kLastApproachMode)
    {
        // Below this distance the driver brakes as hard as the approach limits allow. The early
        // return also keeps very small distances out of the division that follows, as long as the
        // tuning value is above zero.
        if (d.controlDistance < p[kEmergencyDistance])
            return p[kApproachLower];
        const float s = std::clamp(d.controlTargetSpeed, 0.0f, kMaxSpeed);
        // The constant acceleration that turns the present speed into the target speed over the
        // distance, from v² = u² + 2as. Stopping from 10 m/s within 10 m gives (0 - 100) / 20 =
        // -5.
        const float a = (s * s - d.speed * d.speed) / (2.0f * d.controlDistance);
        return std::clamp(a, p[kApproachLower], p[kApproachUpper]);
    }
    // The speed difference itself serves as the acceleration, so the gap closes by a share per
    // tick instead of in one jump. At 10 m/s on a 13.4 m/s road it is about 3.4, before the cruise
    // limits apply.
    return std::clamp(std::min(std::max(desired, 0.0f), kMaxSpeed) - d.speed, p[kCruiseLower], p[kCruiseUpper]);
}

// Steps the speed and records what the tick started with. AdvanceDriver computes the distance from
// lastSpeed and lastAcceleration, so this must run before it in the same tick.
void TrafficSystem::UpdateDriverSpeed(uint32_t driver)
{
    const float a = DriverAcceleration(driver);
    TrafficDriver& d = drivers[driver];
    d.lastAcceleration = a;
    d.lastSpeed = d.speed;
    float next = std::max(0.0f, d.speed + slowTickTime * a);
    // The snap to zero applies when the driver is not accelerating. Without that condition a
    // driver pulling away gently could be put back to a standstill tick after tick.
    if (a <= 0.0f && next < driverParams.values[kStopSpeed])
        next = 0.0f;
    d.speed = next;
    if (a < kBrakeLightDeceleration || (next < kBrakeLightSpeed && a <= 0.0f))
        d.stateFlags |= TrafficDriver::kBrakeLights;
    else
        d.stateFlags = static_cast<uint8_t>(d.stateFlags & ~TrafficDriver::kBrakeLights);
}

// Counts the released drivers down by one tick and returns those that reach zero to the free list.
// The array is closed up in order, so drivers released together become free in the order of their
// release.
void TrafficSystem::AdvanceDelayedFree()
{
    for (uint32_t k = 0; k < delayedDriverCount;)
    {
        TrafficDelayedFree& entry = delayedDrivers[k];
        // The count drops before the test: an entry that starts at 5 survives four calls and is
        // freed by the fifth.
        if (--entry.left != 0)
        {
            ++k;
            continue;
        }
        if (driverFreeCount < TrafficLimits::kDrivers)
            driverFreeList[driverFreeCount++] = entry.item;
        drivers[entry.item].releaseFlags &= static_cast<uint8_t>(~TrafficDriver::kDelayedFree);
        // The entry is a reference to slot k, which holds the following entry after this move, so
        // its item must be used before. For the same reason k stays put here and the loop looks at
        // the same slot again.
        std::memmove(&delayedDrivers[k], &delayedDrivers[k + 1], (delayedDriverCount - k - 1) * sizeof entry);
        --delayedDriverCount;
    }
}

// Keeps, for both sides, the lane link found for the present segment and the segment where it
// ends, so that the search is repeated only when needed. The cache is tied to one road: code that
// moves the driver to another must set both links to kLaneLinkUnknown.
void TrafficDriver::UpdateLaneLinkCache(const TrafficRoad& onRoad, const TrafficZone& inZone)
{
    for (uint32_t side = 0; side < 2; ++side)
    {
        // The end is exclusive. A link with first segment 2 and count 3 ends at 5, so it is reused
        // up to segment 4 and looked up again at 5.
        if (laneLink[side] != kLaneLinkUnknown && laneLinkEnd[side] >= segment + 1)
            continue;
        const uint16_t link = TrafficLaneData::FindLaneLink(onRoad, segment, side, inZone);
        laneLink[side] = link;
        // An end of 0 fails the test above for whatever segment the driver is on, so a side
        // without a link is searched again on the next call.
        laneLinkEnd[side] = 0;
        if (link != TrafficLaneData::kNoLaneLink)
        {
            const TrafficLaneLink& l = inZone.laneLinks.Get()[link];
            laneLinkEnd[side] = static_cast<uint8_t>(l.firstSegment + l.segmentCount);
        }
    }
}

namespace
{
// The route frame's forward turns this share of the way toward the road's each tick ...
constexpr float kForwardTurnShare = 0.4f;
// ... by a normalised blend below this angle (its cosine, 5 degrees), on the sphere above it.
constexpr float kSmallTurnCosine = 0.9961947f;
// A driver counts as past a segment at this fraction of it, which keeps the fraction of param
// clear of 1 and its whole part equal to the segment index.
constexpr float kSegmentEnd = 0.999f;

Vector4 TurnToward(const Vector4& from, const Vector4& to, float share)
{
    // Rounding can push the product of two unit vectors slightly past 1, where std::acos gives
    // NaN.
    const float c = std::clamp(from.x * to.x + from.y * to.y + from.z * to.z, -1.0f, 1.0f);
    const float angle = std::acos(c);
    const float s = std::sin(angle);
    float wa = 1.0f - share;
    float wb = share;
    // The sine is also near zero for opposite directions, where dividing by it would blow up;
    // those fall back to the plain blend. For 53.13 degrees and a share of 0.4 the weights are
    // about 0.66 and 0.45.
    if (c <= kSmallTurnCosine && s > 1e-6f)
    {
        wa = std::sin((1.0f - share) * angle) / s;
        wb = std::sin(share * angle) / s;
    }
    Vector4 r{wa * from.x + wb * to.x, wa * from.y + wb * to.y, wa * from.z + wb * to.z, 0.0f};
    const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    if (length > 0.0f)
        r = {r.x / length, r.y / length, r.z / length, 0.0f};
    return r;
}
} // namespace

// Moves the driver by one tick's distance, over as many segments and roads as that takes, and then
// renews its route frame. The caller's zone and road are rebound when the road changes. The driver
// may be released on the way, so the caller must check kActive before using it further.
void TrafficSystem::AdvanceDriver(uint32_t driver, const TrafficZone*& zone, const TrafficRoad*& road)
{
    TrafficDriver& d = drivers[driver];
    const float t = slowTickTime;
    const float v = d.lastSpeed;
    const float a = d.lastAcceleration;
    float distance = v * t + a * t * t * 0.5f;
    if (a < 0.0f)
        distance = std::min(distance, v * v / (2.0f * -a));
    // Braking past a standstill would give a negative distance: 0.2 m/s at -5 over 0.1 s comes to
    // -0.005 m, which must not move the driver backwards.
    distance = std::max(distance, 0.0f);

    const float* lengths = zone->lengths.Get() + road->firstPoint;
    float length = lengths[d.segment + 1] - lengths[d.segment];
    float rest = (kSegmentEnd - (d.param - std::floor(d.param))) * length;
    bool crossed = false;
    // One tick can cross several segments. From 2.5 on 10 m segments with 6 m to go, 4.99 m finish
    // segment 2 and the other 1.01 m lead to 3.101.
    while (!(distance < rest))
    {
        distance -= rest;
        d.param = std::floor(d.param) + 1.0f;
        ++d.segment;
        crossed = true;
        d.PushVisitedPoint(road->firstPoint + d.segment, d.zone);
        // A road of n points has n - 1 segments. With five points the driver leaves the road on
        // reaching segment 4.
        if (d.segment + 1u >= road->pointCount)
        {
            // Lane changes still waiting here were planned for the road that has just ended, and
            // they stand before the next road in the route.
            while (d.route[0].kind == TrafficRouteEntry::kLaneChange)
                d.DropRouteEntry();
            uint8_t nextRoad = TrafficRoad::kNoRoad;
            uint16_t nextZone = kNoZone;
            if (d.route[0].kind == TrafficRouteEntry::kNextRoad)
            {
                nextRoad = d.route[0].road;
                nextZone = d.route[0].zoneOrLink;
                d.lastTurn = d.route[0].choice;
                d.DropRouteEntry();
            }
            else
            {
                uint8_t choice = 0;
                ChooseNextRoad(*road, nextRoad, nextZone, choice);
            }
            const TrafficZone* next = nextRoad != TrafficRoad::kNoRoad && IsZoneLoaded(nextZone) && data != nullptr
                                          ? data->GetZone(nextZone)
                                          : nullptr;
            // This catches a dead end, a zone that is not loaded and a road index outside the
            // zone. It must come before the driver's road fields change, and the return is needed
            // because there is no road to go on along.
            if (next == nullptr || nextRoad >= next->roadCount)
            {
                ReleaseDriver(driver);
                return;
            }
            d.stateFlags |= TrafficDriver::kRoadChanged;
            // Param, segment, stop marker and lane links all refer to the old road. They are reset
            // together with the zone and road, or the next reads would index the new road with old
            // positions.
            d.param = 0.0f;
            d.segment = 0;
            d.stopMarker = TrafficDriver::kFindStopMarker;
            d.laneLink[0] = d.laneLink[1] = TrafficDriver::kLaneLinkUnknown;
            d.zone = nextZone;
            d.road = nextRoad;
            zone = next;
            road = &zone->roads.Get()[nextRoad];
            lengths = zone->lengths.Get() + road->firstPoint;
        }
        length = lengths[d.segment + 1] - lengths[d.segment];
        rest = kSegmentEnd * length;
    }
    d.param += distance / length;

    const TrafficRoadPoint* points = zone->points.Get() + road->firstPoint + d.segment;
    Vector4 centre;
    Vector4 along;
    Vector4 lateral;
    TrafficRoad::PointAxes(points[0], points[1], d.param, centre, along, lateral);
    KoMathVPU::Matrix44& frame = motionStates[driver];
    // The old position goes to row 3 before row 0 is overwritten. Speed and acceleration travel in
    // the w of rows 3 and 1.
    frame.rows[3] = Vector4{frame.rows[0].x, frame.rows[0].y, frame.rows[0].z, d.speed};
    frame.rows[0] = centre;
    frame.rows[2] = lateral;
    const Vector4 forward = TurnToward(frame.rows[1], along, kForwardTurnShare);
    frame.rows[1] = Vector4{forward.x, forward.y, forward.z, d.lastAcceleration};

    d.segment = static_cast<uint8_t>(d.param);
    d.PushVisitedPoint(road->firstPoint + d.segment, d.zone);
    if (crossed)
        d.UpdateLaneLinkCache(*road, *zone);
}

namespace
{
// Slow-tick time times the lane-change range: 12750 at a tenth of a second.
constexpr float kLaneChangeRangeTime = 1275.0f;
// The route is planned this far ahead ...
constexpr float kPlanAhead = 80.0f;
// ... and a lane change goes this many segments on, when its link runs on this far past there.
constexpr uint32_t kLaneChangeLead = 2;
constexpr float kLaneChangeRunOn = 30.0f;
// A side's change weight counts in 256ths against the draw.
constexpr float kSideWeightScale = 256.0f;
// The target road must be clear this far ahead of and behind the point changed to.
constexpr float kLaneChangeClearAhead = 15.0f;
constexpr float kLaneChangeClearBehind = 20.0f;
} // namespace

// Runs one slow tick. Planning comes before the speed step, which looks ahead along the route; the
// speed step comes before the move, which uses its results; and the lane change is tried from the
// new position. The lane lists are updated once the loop over the drivers is done.
void TrafficSystem::TickVehicles()
{
    const float t = slowTickTime;
    uint32_t changeRange = kNoLaneChanges;
    // The cap is the largest float below 2^32, so a tiny tick time cannot make the cast undefined.
    // It also leaves room for the + 1 in PlanRoute's draw.
    if (t > 0.0f)
        changeRange = static_cast<uint32_t>(std::min(kLaneChangeRangeTime / t, 4294967040.0f));
    // This comes before the releases of this tick, so a driver released below keeps its full
    // waiting time.
    AdvanceDelayedFree();
    // Drivers whose vehicle was refused or despawned go now, in index order, rather than driving
    // on unseen.
    for (uint32_t i = forcedRelease.FindNext(0); i < TrafficLimits::kDrivers; i = forcedRelease.FindNext(i + 1))
        ReleaseDriver(i);
    for (uint32_t i = 0; i < TrafficLimits::kDrivers; ++i)
    {
        TrafficDriver& d = drivers[i];
        // Recorded before the early exits, so the fields are refresh for inactive drivers too and
        // hold the road from before this tick's move.
        d.previousZone = static_cast<int16_t>(d.zone);
        d.previousRoad = static_cast<int8_t>(d.road);
        if ((d.releaseFlags & TrafficDriver::kActive) == 0 || (d.stateFlags & TrafficDriver::kNewOnLaneList) != 0)
            continue;
        if ((d.releaseFlags & TrafficDriver::kReleaseRequested) != 0)
        {
            ReleaseDriver(i);
            continue;
        }
        if ((d.stateFlags & TrafficDriver::kPlanRoute) != 0)
            PlanRoute(i, changeRange);
        const TrafficSensing& sensed = sensing[i];
        d.controlMode = sensed.mode;
        d.controlDistance = sensed.values[2];
        d.controlTargetSpeed = sensed.values[1];
        d.controlCleared = 0.0f;
        UpdateDriverSpeed(i);
        const TrafficZone* zone = data != nullptr ? data->GetZone(d.zone) : nullptr;
        if (zone == nullptr)
            continue;
        const TrafficRoad* road = &zone->roads.Get()[d.road];
        AdvanceDriver(i, zone, road);
        // AdvanceDriver releases a driver that finds no road to go on to; it must not change lane
        // or record a point afterwards.
        if ((d.releaseFlags & TrafficDriver::kActive) == 0)
            continue;
        TryLaneChange(i, *zone);
        // The road is looked up again because the lane change may have altered d.road. The zone
        // still holds, as a lane change stays within it.
        const TrafficRoad& now = zone->roads.Get()[d.road];
        d.PushVisitedPoint(now.firstPoint + d.segment, d.zone);
    }
    for (uint32_t k = 0; k < loadedZones.count; ++k)
    {
        const uint16_t zone = loadedZones.zones[k];
        const uint8_t slot = zone < TrafficLimits::kZoneIds ? zoneToSlot[zone] : 0xFF;
        if (slot < TrafficLimits::kZoneSlots)
            for (uint16_t& count : zoneSlots[slot].classCount)
                count = 0;
    }
    UpdateLaneLists();
}

// Fills empty route entries with next roads until the plan reaches kPlanAhead, then draws for a
// lane change instead. While the plan ends in an empty or lane-change entry, kPlanRoute stays set
// and the driver is planned again next tick.
void TrafficSystem::PlanRoute(uint32_t driver, uint32_t changeRange)
{
    TrafficDriver& d = drivers[driver];
    const TrafficZone* zone = data != nullptr ? data->GetZone(d.zone) : nullptr;
    if (zone == nullptr)
        return;
    const TrafficRoad* road = &zone->roads.Get()[d.road];
    uint16_t zoneId = d.zone;
    uint8_t roadId = d.road;
    uint32_t segment = d.segment;
    float param = d.param;
    float covered = 0.0f;
    for (TrafficRouteEntry& entry : d.route)
    {
        const float* lengths = zone->lengths.Get() + road->firstPoint;
        const float rest = road->length - TrafficRoad::DistanceAt(param, segment, lengths);
        if (entry.kind == TrafficRouteEntry::kNone)
        {
            covered += rest;
            if (covered < kPlanAhead)
            {
                entry.kind = TrafficRouteEntry::kNextRoad;
                ChooseNextRoad(*road, entry.road, entry.zoneOrLink, entry.choice);
                entry.segment = 0;
            }
            else if (changeRange != kNoLaneChanges)
            {
                // The draw is repeated tick by tick, and the range shrinks as ticks get longer, so
                // the chance per second stays about the same. At 0.1 s a weight of 1 wins 256 of
                // 12751 draws, about 2 % a tick.
                const uint32_t r = randomA.Step() % (changeRange + 1);
                const TrafficRoadProfile* profile = GetRoadProfile(zoneId, roadId);
                const float w1 = profile != nullptr ? profile->sideWeights[0] : 0.0f;
                const float w2 = profile != nullptr ? profile->sideWeights[1] : 0.0f;
                // A side without links gets 0, which no draw is below. One draw serves both sides:
                // weights of 0.5 and 1 give side 1 for 0 to 127 and side 2 for 128 to 255.
                const int64_t l = road->sideOneLinks != 0 ? static_cast<int64_t>(w1 * kSideWeightScale) : 0;
                const int64_t rr = road->sideTwoLinks != 0 ? static_cast<int64_t>(w2 * kSideWeightScale) : 0;
                uint8_t side = 0;
                if (static_cast<int64_t>(r) < l)
                    side = 1;
                else if (static_cast<int64_t>(r) < rr)
                    side = 2;
                const uint32_t at = segment + kLaneChangeLead;
                if (side != 0 && at + 1 < road->pointCount)
                {
                    const uint16_t link =
                        TrafficLaneData::FindLaneLink(*road, at, side - 1u, *zone);
                    if (link != TrafficLaneData::kNoLaneLink)
                    {
                        const TrafficLaneLink& l2 = zone->laneLinks.Get()[link];
                        // The end is held to the road's last point, so that the lengths read below
                        // belong to this road.
                        const uint32_t end = std::min<uint32_t>(l2.firstSegment + l2.segmentCount, road->pointCount - 1u);
                        const float here = TrafficRoad::DistanceAt(param, segment, lengths);
                        // The run is measured from the driver's place, or from the start of a
                        // planned road, to the end of the link. The entry's zoneOrLink holds the
                        // link index here, not a zone id.
                        if (lengths[end] - here > kLaneChangeRunOn)
                            entry = {TrafficRouteEntry::kLaneChange, side, link, l2.targetRoad,
                                     static_cast<uint8_t>(at)};
                    }
                }
            }
        }
        else if (entry.kind == TrafficRouteEntry::kNextRoad)
            covered += rest;
        if (entry.kind != TrafficRouteEntry::kNextRoad)
            return;
        if (covered >= kPlanAhead)
            d.stateFlags = static_cast<uint8_t>(d.stateFlags & ~TrafficDriver::kPlanRoute);
        const TrafficZone* next = entry.zoneOrLink != kNoZone ? data->GetZone(entry.zoneOrLink) : nullptr;
        // The choice found no usable road, so planning again would not extend the route; the
        // request is dropped.
        if (next == nullptr || entry.road >= next->roadCount)
        {
            d.stateFlags = static_cast<uint8_t>(d.stateFlags & ~TrafficDriver::kPlanRoute);
            return;
        }
        zone = next;
        zoneId = entry.zoneOrLink;
        roadId = entry.road;
        road = &zone->roads.Get()[roadId];
        segment = 0;
        param = 0.0f;
    }
}

// Carries out a planned lane change once the driver is on its segment, cruising, and the target
// road has a gap. If the gap is missing the entry stays, so the change is tried again next tick
// until the segment is passed.
void TrafficSystem::TryLaneChange(uint32_t driver, const TrafficZone& zone)
{
    TrafficDriver& d = drivers[driver];
    while (d.route[0].kind == TrafficRouteEntry::kLaneChange && d.route[0].segment < d.segment)
        d.DropRouteEntry();
    const TrafficRouteEntry& entry = d.route[0];
    if (entry.kind != TrafficRouteEntry::kLaneChange || entry.segment != d.segment ||
        d.controlMode != TrafficDriver::kCruise)
        return;
    const TrafficLaneLink& link = zone.laneLinks.Get()[entry.zoneOrLink];
    const TrafficRoad& target = zone.roads.Get()[entry.road];
    const float* lengths = zone.lengths.Get() + target.firstPoint;
    // Segments of the two roads are matched through the link. If its segment 2 lies beside target
    // segment 5, a driver at 3.4 goes to 6.4. The signed casts allow for a shift backwards.
    const float param = d.param + static_cast<float>(static_cast<int>(link.firstTargetSegment) -
                                                     static_cast<int>(link.firstSegment));
    const auto segment = static_cast<uint32_t>(param);
    const float distance = TrafficRoad::DistanceAt(param, segment, lengths);
    const auto distanceOf = [&](uint16_t other) {
        const TrafficDriver& o = drivers[other];
        return TrafficRoad::DistanceAt(o.param, o.segment, lengths);
    };
    const uint16_t beside = FindOnRoad(d.zone, entry.road, param);
    if (beside != TrafficZoneSlot::kNoVehicle)
    {
        uint16_t ahead = beside;
        uint16_t behind = laneNodes[beside].behind;
        // The vehicle found may be on either side of the new place; its key decides which
        // neighbour it is, and the list supplies the other one.
        if (!(param < laneNodes[beside].key))
        {
            behind = beside;
            ahead = laneNodes[beside].ahead;
        }
        // With the new place at 50 m, a vehicle at 64 m blocks the change and one at 65 m does
        // not; behind, 31 m blocks and 30 m does not.
        if (ahead != TrafficZoneSlot::kNoVehicle && distanceOf(ahead) - distance < kLaneChangeClearAhead)
            return;
        if (behind != TrafficZoneSlot::kNoVehicle && distance - distanceOf(behind) < kLaneChangeClearBehind)
            return;
    }
    d.param = param;
    d.segment = static_cast<uint8_t>(segment);
    d.road = entry.road;
    d.stateFlags |= TrafficDriver::kRoadChanged;
    d.PushVisitedPoint(target.firstPoint + d.segment, d.zone);
    d.laneLink[0] = d.laneLink[1] = TrafficDriver::kLaneLinkUnknown;
    d.stopMarker = TrafficDriver::kNoStopMarker;
    // This must stay last: entry refers to the first route slot, and its road is still read above.
    d.DropRouteEntry();
}
