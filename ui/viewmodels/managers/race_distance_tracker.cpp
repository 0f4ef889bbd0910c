/*
 * Keeps, for up to eight competitors, the waypoint each one heads for and the distance it still
 * has to the route's end. RoadRouteBase does the routing; as legs come back, OnLegDone stores them
 * and adds their lengths into running waypoint distances. Once State reaches kDone, Update fixes
 * the route and section lengths, then refreshes the remaining distances from the AI drivers. The
 * target, time and section queries read those stored results. Competitors, drivers and the network
 * are reached through one shared table of function pointers, each tested for null before it is
 * called.
 */
#include "ui/viewmodels/managers/race_distance_tracker.h"

#include <cmath>
#include <cstring>

#include "ai/route_follower.h"
#include "resource/ai_data.h"

using KoMathVPU::Vector4;

namespace RaceDistanceWorld
{
Links& GetLinks()
{
    static Links links;
    return links;
}

void ResetLinks()
{
    // Assigns over the one shared object, so references already taken from GetLinks stay valid and
    // see null pointers from then on.
    GetLinks() = Links{};
}
} // namespace RaceDistanceWorld

namespace
{
const RaceDistanceWorld::Links& TrackerLinks()
{
    return RaceDistanceWorld::GetLinks();
}

bool TrackerSlot(int32_t competitor)
{
    return competitor >= 0 && competitor < RaceDistanceTracker::kCompetitors;
}

bool TrackerActive(int32_t competitor)
{
    const RaceDistanceWorld::Links& l = TrackerLinks();
    // The slot test comes first, so the callback never receives an index outside 0 to 7.
    return TrackerSlot(competitor) && l.isActive != nullptr && l.isActive(competitor);
}

const AIData* TrackerAIData()
{
    const RoadRouteWorld::Links& l = RoadRouteWorld::GetLinks();
    return l.aiData != nullptr ? l.aiData() : nullptr;
}

// The node a path entry stands for; AINoNode for an entry outside the graph.
uint16_t TrackerEntryNode(const AIData& data, uint16_t entry)
{
    const AIRoadSegment* sections = data.sections.Get();
    return sections != nullptr && entry < data.sectionCount ? sections[entry].node : AINoNode;
}

// Whether n lies between a and b: one of them, or met by a walk from a through nodes of two
// links that arrives at b. The walk goes out through a's first link, then its second, and never
// takes more steps than the graph has nodes.
bool TrackerNodeOnHop(const AIData& data, uint16_t a, uint16_t b, uint16_t n)
{
    if (n == a || n == b)
        return true;
    const AIRoadNode* from = data.Node(a);
    if (a == b || from == nullptr)
        return false;
    for (int32_t slot = 0; slot < 2 && slot < from->linkCount; ++slot)
    {
        uint16_t previous = a;
        uint16_t current = uint16_t(from->links[slot]);
        bool met = current == n;
        // Two-link nodes can form a ring that never meets b; the step limit ends such a walk.
        for (uint32_t step = 0; step < data.nodeCount; ++step)
        {
            // Tested before the link count, so b itself may be a junction or a dead end. The first
            // walk to arrive decides the answer; the second link is tried only if the first walk
            // broke off or ran out of steps.
            if (current == b)
                return met;
            const AIRoadNode* node = data.Node(current);
            if (node == nullptr || node->linkCount != 2)
                break;
            const uint16_t next = data.GetOtherLinkIndex(current, previous);
            if (next == AINoNode)
                break;
            previous = current;
            current = next;
            met = met || current == n;
        }
    }
    return false;
}
} // namespace

void RaceDistanceTracker::ClearTracking()
{
    for (int32_t i = 0; i < kCompetitors; ++i)
    {
        targets[i] = 1;
        remaining[i] = kUnknown;
    }
    // The stored legs keep their contents, but IsNodeOnLeg rejects indices from legCount up and
    // AddWaypoint clears a leg before counting it.
    legCount = 0;
    sectionLength = 0.0f;
    routeLength = 0.0f;
}

void RaceDistanceTracker::AimAtFirstCheckpoint()
{
    for (int32_t i = 0; i < kCompetitors; ++i)
    {
        // Waypoint 0 is the start, so the first one to drive to is 1.
        targets[i] = 1;
        remaining[i] = kUnknown;
    }
}

void RaceDistanceTracker::Init(GameLogicModuleData* module)
{
    RoadRouteBase::Init(module);
    legCount = 0;
}

void RaceDistanceTracker::Reset()
{
    RoadRouteBase::Reset();
    ClearTracking();
}

RoadRouteBase::Waypoint* RaceDistanceTracker::AddWaypoint(uint32_t id, const Vector4& position)
{
    Waypoint* w = RoadRouteBase::AddWaypoint(id, position);
    if (w != nullptr && legCount < kWaypoints)
    {
        legs[legCount].Clear();
        ++legCount;
    }
    return w;
}

void RaceDistanceTracker::Start()
{
    RoadRouteBase::Start();
    if (waypointCount > 0)
        waypoints[0].distance = 0.0f;
    AimAtFirstCheckpoint();
}

// Leg `index` runs from waypoint index - 1 to waypoint index, so legs share the index of the
// waypoint they end at and legs[0] is never filled here. Legs must arrive in ascending order,
// because each distance builds on the one before.
void RaceDistanceTracker::OnLegDone(const RouteResult& leg, int32_t index)
{
    if (index < 1 || index >= waypointCount)
        return;
    float length = 0.0f;
    const AIData* data = TrackerAIData();
    const AIRoadNode* next = nullptr;
    // A leg that can't be measured counts as zero length, which keeps the later sums finite.
    if (data == nullptr || !AIRouteFollower::RouteLength(*data, leg.route, length, next))
        length = 0.0f;
    waypoints[index].distance = waypoints[index - 1].distance + length;
    if (index < legCount)
        legs[index] = leg.route;
}

void RaceDistanceTracker::Update()
{
    const int32_t before = State;
    RunFrame(*this);
    if (State != kDone)
        return;
    // Done only on the frame the route completes; later frames reuse the lengths.
    if (before != kDone)
    {
        routeLength = waypointCount > 0 ? waypoints[waypointCount - 1].distance : 0.0f;
        // The negated comparison also catches NaN.
        if (!(routeLength >= 0.0f) || routeLength == FLT_MAX)
            routeLength = 0.0f;
        // At least one section, so a route under 1500 units (or none) is one section.
        float sections = std::trunc(routeLength / kSectionUnits);
        if (sections < 1.0f)
            sections = 1.0f;
        // For example, 4000 units give trunc(2.67) = 2 sections of 2000 each.
        sectionLength = routeLength / sections;
    }
    const RaceDistanceWorld::Links& l = TrackerLinks();
    if (l.driverTarget == nullptr)
        return;
    for (int32_t i = 0; i < kCompetitors; ++i)
    {
        Vector4 target{};
        float distance = 0.0f;
        if (!TrackerActive(i) || !l.driverTarget(i, target, distance))
            continue;
        if (targets[i] >= uint32_t(waypointCount))
            continue;
        const Waypoint& w = waypoints[targets[i]];
        // The driver's distance only counts if it is measured to this checkpoint. While it heads
        // elsewhere, the last remaining distance stands.
        if (std::fabs(target.x - w.x) > kSameTarget || std::fabs(target.y - w.y) > kSameTarget ||
            std::fabs(target.z - w.z) > kSameTarget)
            continue;
        // With a route of 4000, a checkpoint at 2500 and a driver 300 short of it, 300 + 1500 =
        // 1800 remain.
        remaining[i] = distance + (routeLength - w.distance);
    }
}

void RaceDistanceTracker::SetTargetCheckpoint(int32_t competitor, uint32_t waypointId, bool notify)
{
    if (!TrackerSlot(competitor))
        return;
    int32_t found = -1;
    // The lowest matching index wins if an id occurs twice; an unknown id changes nothing.
    for (int32_t i = 1; i < waypointCount && found < 0; ++i)
        if (waypoints[i].id == waypointId)
            found = i;
    if (found < 0)
        return;
    targets[competitor] = uint32_t(found);
    const RaceDistanceWorld::Links& l = TrackerLinks();
    const Waypoint& w = waypoints[found];
    if (l.setDriverTarget != nullptr)
        l.setDriverTarget(competitor, {w.x, w.y, w.z, 1.0f});
    if (!notify || l.postCheckpoint == nullptr || l.isRemote == nullptr)
        return;
    bool anyRemote = false;
    for (int32_t i = 0; i < kCompetitors && !anyRemote; ++i)
        anyRemote = TrackerActive(i) && l.isRemote(i);
    if (!anyRemote)
        return;
    // A missing player index goes out as 4294967295, which OnCheckpointMessage refuses as being
    // above 7.
    const int32_t player = l.playerIndex != nullptr ? l.playerIndex(competitor) : -1;
    // A full message pool leaves the message unsent; the next checkpoint sends again.
    l.postCheckpoint(waypointId, uint32_t(player));
}

bool RaceDistanceTracker::OnCheckpointMessage(uint32_t waypointId, uint32_t playerIndex, int32_t senderPlayer,
                                              bool fromHost)
{
    // A machine speaks for its own player; only the host speaks for others (its AI drivers).
    if (playerIndex >= uint32_t(kCompetitors) || (!fromHost && int64_t(playerIndex) != int64_t(senderPlayer)))
        return false;
    const RaceDistanceWorld::Links& l = TrackerLinks();
    const int32_t competitor = l.competitorOfPlayer != nullptr ? l.competitorOfPlayer(int32_t(playerIndex)) : -1;
    if (!TrackerSlot(competitor))
        return false;
    // Passing false for notify keeps a received message from being sent round again. The result is
    // true even if the waypoint id matches nothing.
    SetTargetCheckpoint(competitor, waypointId, false);
    return true;
}

bool RaceDistanceTracker::IsNodeOnLeg(const AIData& data, int32_t leg, uint16_t node) const
{
    if (leg < 0 || leg >= legCount || node == AINoNode)
        return false;
    const RoutePath& path = legs[leg];
    if (path.currentNode < 0 || path.goalNode < 0)
        return false;
    uint16_t a = uint16_t(path.currentNode);
    const uint32_t count = path.count < RoutePath::kSegments ? path.count : RoutePath::kSegments;
    // A path of count entries has count + 1 hops: with two entries, current to first, first to
    // second, second to goal.
    for (uint32_t i = 0; i <= count; ++i)
    {
        const uint16_t b = i < count ? TrackerEntryNode(data, path.segments[i]) : uint16_t(path.goalNode);
        if (b == AINoNode)
            return false;
        if (TrackerNodeOnHop(data, a, b, node))
            return true;
        a = b;
    }
    return false;
}

void RaceDistanceTracker::UpdateTargetFromRoad(int32_t competitor)
{
    const RaceDistanceWorld::Links& l = TrackerLinks();
    if (!TrackerActive(competitor) || l.hasCar == nullptr || !l.hasCar(competitor) || l.nearestNode == nullptr)
        return;
    const AIData* data = TrackerAIData();
    if (data == nullptr)
        return;
    const uint16_t node = l.nearestNode(competitor);
    if (node == AINoNode)
        return;
    const int32_t t = int32_t(targets[competitor]);
    // Covers the targeted leg and the one after, cut at legCount: target 2 of 5 legs checks legs 2
    // and 3. A node shared by both goes to the earlier leg.
    const int32_t end = t + 2 < legCount ? t + 2 : legCount;
    for (int32_t leg = t; leg < end; ++leg)
        if (IsNodeOnLeg(*data, leg, node))
        {
            SetTargetCheckpoint(competitor, waypoints[leg].id, true);
            return;
        }
}

float RaceDistanceTracker::GetRemainingDistance(int32_t competitor) const
{
    return TrackerSlot(competitor) ? remaining[competitor] : kUnknown;
}

int64_t RaceDistanceTracker::GetRemainingTime(int32_t competitor) const
{
    const float d = GetRemainingDistance(competitor);
    // An unknown distance has no time; a number that big would not fit the result.
    if (!(d < kUnknown) || !(d > -kUnknown))
        return INT64_MAX;
    const float us = d * kMicrosecondsPerUnit;
    // The limit lies just under 2^63, since converting a float beyond the int64_t range is
    // undefined. At 1800 units the result is about 25.2 million microseconds.
    if (us >= 9.2e18f)
        return INT64_MAX;
    if (us <= -9.2e18f)
        return INT64_MIN;
    return int64_t(us);
}

int32_t RaceDistanceTracker::GetLocalSection() const
{
    const RaceDistanceWorld::Links& l = TrackerLinks();
    const int32_t local = l.localCompetitor != nullptr ? l.localCompetitor() : -1;
    const float d = GetRemainingDistance(local);
    if (std::isnan(d) || !(sectionLength > 0.0f))
        return 0;
    const float length = GetRouteLength();
    float covered = length - d;
    if (covered < 0.0f)
        covered = 0.0f;
    // Staying one unit short of the end keeps a finished competitor in the last section instead of
    // one past it.
    if (covered > length - 1.0f)
        covered = length - 1.0f;
    // Reached when the length is under one unit, as it is while the route is incomplete.
    if (covered < 0.0f)
        return 0;
    // With 2200 of 4000 units covered and sections of 2000, this gives section 1.
    return int32_t(std::trunc(covered) / sectionLength);
}

uint32_t RaceDistanceTracker::GetCheckpointIdAtDistance(float distance) const
{
    // The comparison is strict, so standing exactly on a waypoint yields the next. With distances
    // 0, 2500 and 4000, an input of 2500 gives the third waypoint, and 4000 falls through to
    // waypoint 1.
    for (int32_t i = 0; i < waypointCount; ++i)
        if (waypoints[i].distance > distance)
            return waypoints[i].id;
    return waypointCount > 1 ? waypoints[1].id : 0;
}
