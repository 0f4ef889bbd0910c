// What each traffic driver makes of the road ahead: how it should drive, and when it has run
// into the vehicle ahead.
#include <algorithm>
#include <cfloat>

#include "resource/traffic_lane_data.h"
#include "traffic/traffic_system.h"

namespace
{
// The controller's variables and their first set.
constexpr uint32_t kStopVariable = 5;
constexpr uint32_t kGapVariable = 6;
constexpr uint32_t kClosingVariable = 2;
// Tuning values: the stop margin per unit of personality, the follow speed per metre of gap.
constexpr uint32_t kStopMargin = 0;
constexpr uint32_t kFollowSpeedPerGap = 2;
// A later action must beat the winner by more than this.
constexpr float kSelectionMargin = 0.05f;
constexpr uint8_t kStopAtMarker = 4;
constexpr uint8_t kFollow = 5;
// Route frames closer than 2 m overlap.
constexpr float kOverlapSquared = 4.0f;
// Stop markers count this far ahead.
constexpr float kStopLookAhead = 40.0f;
constexpr float kMarkerScale = 1.0f / 256.0f;

float Membership(const TrafficFuzzyVariable& v, float x)
{
    if (x == FLT_MAX)
        return 0.0f;
    const float rising = (x - v.leftFoot.x) * v.risingSlope.x;
    const float falling = (x - v.rightFoot.x) * v.fallingSlope.x;
    return std::clamp(std::min(rising, falling), 0.0f, 1.0f);
}
} // namespace

void TrafficSystem::ChooseControl(uint32_t driver, float stop, float gap, float closing)
{
    const TrafficDriver& d = drivers[driver];
    TrafficSensing& result = sensing[driver];
    const float* p = driverParams.values;
    const float activation[3] = {
        Membership(fuzzy.Variable(kStopVariable), stop),
        gap == FLT_MAX ? 0.0f
                       : std::min(Membership(fuzzy.Variable(kGapVariable), gap),
                                  1.0f - Membership(fuzzy.Variable(kClosingVariable), closing)),
        fuzzy.pair.x,
    };
    uint32_t winner = 2;
    float best = 0.0f;
    for (uint32_t k = 0; k < 3; ++k)
        if (activation[k] > best)
        {
            winner = k;
            best = activation[k] + kSelectionMargin;
        }
    const TrafficRoadProfile* profile = GetRoadProfile(d.zone, d.road);
    const float desired =
        (profile != nullptr ? profile->speed : 0.0f) * globalSpeedScale * TrafficRoadProfile::kMetresPerSecondPerMph;
    if (winner == 0)
    {
        result.mode = kStopAtMarker;
        result.values[1] = 0.0f;
        result.values[2] = stop - p[kStopMargin] * d.personality;
    }
    else if (winner == 1)
    {
        const float leaderSpeed = result.leader < TrafficLimits::kDrivers ? drivers[result.leader].speed : 0.0f;
        result.mode = kFollow;
        result.values[1] = std::min(desired, std::max(std::min(d.speed, leaderSpeed), p[kFollowSpeedPerGap] * gap));
        result.values[2] = gap;
    }
    else
    {
        result.mode = TrafficDriver::kCruise;
        result.values[1] = desired;
        result.values[2] = FLT_MAX;
    }
}

void TrafficSystem::CheckLeaderOverlap(uint32_t driver)
{
    const uint16_t leader = sensing[driver].leader;
    if (leader >= TrafficLimits::kDrivers)
        return;
    const KoMathVPU::Vector4& a = motionStates[driver].rows[0];
    const KoMathVPU::Vector4& b = motionStates[leader].rows[0];
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    if (dx * dx + dy * dy + dz * dz < kOverlapSquared)
        drivers[driver].releaseFlags |= TrafficDriver::kReleaseRequested;
}

bool TrafficSystem::FindStopPoint(uint32_t driver, const TrafficZone& zone, const TrafficRoad& road, float& distance)
{
    TrafficDriver& d = drivers[driver];
    const auto* roadBytes = reinterpret_cast<const uint8_t*>(&road);
    const auto* zoneBytes = reinterpret_cast<const uint8_t*>(&zone);
    if (d.stopMarker == TrafficDriver::kFindStopMarker || !(d.stopMarkerParam > d.param))
    {
        uint32_t position = 0;
        d.stopMarker = TrafficZoneLookups::FindThreshold(roadBytes, d.param, zoneBytes, &position);
        d.stopMarkerParam = d.stopMarker != TrafficZoneLookups::kNoThreshold
                                ? static_cast<float>(zone.markers.Get()[d.stopMarker]) * kMarkerScale
                                : FLT_MAX;
    }
    const float* lengths = zone.lengths.Get() + road.firstPoint;
    const float here = TrafficRoad::DistanceAt(d.param, d.segment, lengths);
    float found = FLT_MAX;
    if (d.stopMarker != TrafficZoneLookups::kNoThreshold)
    {
        const uint8_t slot = d.zone < TrafficLimits::kZoneIds ? zoneToSlot[d.zone] : 0xFF;
        if (slot >= TrafficLimits::kZoneSlots || zoneSlots[slot].stopFlag[d.stopMarker] == 0)
            return false;
        found = TrafficRoad::DistanceAt(d.stopMarkerParam, static_cast<uint32_t>(d.stopMarkerParam), lengths) - here;
    }
    else
    {
        const float rest = road.length - here;
        if (!(rest < kStopLookAhead))
            return false;
        for (const TrafficRouteEntry& entry : d.route)
        {
            if (entry.kind == TrafficRouteEntry::kNone)
                break;
            if (entry.kind != TrafficRouteEntry::kNextRoad)
                continue;
            const uint8_t slot = entry.zoneOrLink < TrafficLimits::kZoneIds ? zoneToSlot[entry.zoneOrLink] : 0xFF;
            const TrafficZone* next = data->GetZone(entry.zoneOrLink);
            if (slot >= TrafficLimits::kZoneSlots || next == nullptr || entry.road >= next->roadCount)
                continue;
            const TrafficRoad& nextRoad = next->roads.Get()[entry.road];
            uint32_t position = 0;
            const uint8_t marker = TrafficZoneLookups::FindThreshold(
                reinterpret_cast<const uint8_t*>(&nextRoad), 0.0f, reinterpret_cast<const uint8_t*>(next), &position);
            if (marker != TrafficZoneLookups::kNoThreshold && zoneSlots[slot].stopFlag[marker] != 0)
            {
                const float at = static_cast<float>(next->markers.Get()[marker]) * kMarkerScale;
                found = rest + TrafficRoad::DistanceAt(at, static_cast<uint32_t>(at),
                                                       next->lengths.Get() + nextRoad.firstPoint);
            }
            break;
        }
    }
    if (!(found < kStopLookAhead))
        return false;
    distance = found;
    return true;
}
