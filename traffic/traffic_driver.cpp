/*
 * Keeps the state of one traffic driver from its spawn onwards. Init fills the whole record,
 * pushes extend its ring of recent points, and the two route entries feed the signal decision.
 * Init and DropRouteEntry both raise kPlanRoute to ask for a new plan.
 */
#include "traffic/traffic_driver.h"

#include <cfloat>
#include <cstring>

namespace
{
constexpr uint8_t kSpawnStateFlags = TrafficDriver::kNewOnLaneList | TrafficDriver::kPlanRoute;
constexpr float kSpawnGapOffset = 1.0f;
constexpr float kSpawnRearOffset = -1.0f;
} // namespace

void TrafficDriver::Init(const TrafficDriverStart& start)
{
    std::memset(this, 0, sizeof *this);
    zone = start.zone;
    road = start.road;
    param = start.param;
    // The whole part of param is the segment, so 2.75 gives 2; param must lie from 0 to below 256
    // to fit.
    segment = static_cast<uint8_t>(start.param);
    mixEntry = start.type;
    speed = lastSpeed = start.profileSpeed * TrafficRoadProfile::kMetresPerSecondPerMph;
    lastAcceleration = 0.0f;
    personality = start.personality;
    typeAttribute = start.typeAttribute * kTypeAttributeScale;
    gapOffset = kSpawnGapOffset;
    rearOffset = kSpawnRearOffset;
    controlMode = kCruise;
    controlDistance = FLT_MAX;
    controlTargetSpeed = 0.0f;
    stopMarker = kFindStopMarker;
    stopMarkerParam = FLT_MAX;
    // Zeroes would name road 0 of zone 0, so empty entries need their own values.
    for (TrafficRouteEntry& entry : route)
        entry = {TrafficRouteEntry::kNone, 0, 0xFFFF, TrafficRoad::kNoRoad, 0};
    for (uint32_t side = 0; side < 2; ++side)
    {
        laneLinkEnd[side] = kNoLaneLinkEnd;
        laneLink[side] = kLaneLinkUnknown;
    }
    lastTurn = 0;
    physicsTarget = 0;
    // With a first point of 300 and segment 2, all six slots hold 302, and pushing that point
    // again adds nothing.
    for (uint32_t k = 0; k < kRecentPoints; ++k)
    {
        recentPoints[k] = static_cast<uint16_t>(start.roadFirstPoint + segment);
        recentZones[k] = start.zone;
    }
    recentNext = 0;
    previousRoad = -1;
    previousZone = -1;
    stateFlags = kSpawnStateFlags;
    releaseFlags = kActive;
}

void TrafficDriver::PushVisitedPoint(uint32_t point, uint16_t pointZone)
{
    const uint32_t newest = NewestRecentSlot();
    if (recentPoints[newest] == static_cast<uint16_t>(point) && recentZones[newest] == pointZone)
        return;
    recentPoints[recentNext] = static_cast<uint16_t>(point);
    recentZones[recentNext] = pointZone;
    recentNext = static_cast<uint8_t>((recentNext + 1) % kRecentPoints);
}

void TrafficDriver::DropRouteEntry()
{
    route[0] = route[1];
    // Only the kind is cleared; the other fields keep old values, so kind must be read first.
    route[1].kind = TrafficRouteEntry::kNone;
    stateFlags |= kPlanRoute;
}

bool TrafficDriver::WantsSignal(uint8_t n) const
{
    if (lastTurn == n)
        return true;
    const TrafficRouteEntry& first = route[0];
    // A different turn already taken blocks the planned ones, so signals 1 and 2 are never both
    // wanted.
    if (lastTurn != 0 || (first.kind != TrafficRouteEntry::kLaneChange && first.kind != TrafficRouteEntry::kNextRoad))
        return false;
    if (first.choice == n)
        return true;
    return first.choice == 0 && route[1].kind == TrafficRouteEntry::kNextRoad && route[1].choice == n;
}
