/*
 * Finds places on the AI road graph by walking from node to node, and reads the painted surface
 * beneath a position. One walk returns a node that meets the caller's conditions, the other a
 * point an exact distance along the road. The first takes each step through the shared node
 * choice, which can avoid traffic or follow the event route, while the second uses the graph's
 * plain choice by direction. World data comes through the road world's links, and a link that is
 * not set gives an empty or false answer. The queries change nothing in the object, so no call
 * depends on an earlier one.
 */
#include "gamelogic/roads/road_placement.h"

#include <cmath>

#include "gamelogic/game_logic_module.h"
#include "gamelogic/roads/chevron_manager.h"
#include "gamelogic/roads/road_world.h"
#include "resource/ai_data.h"
#include "resource/loader/resource_entry.h"
#include "resource/world_paint_map.h"

using KoMathVPU::Vector4;

namespace road_placement_detail
{
// The road node as these queries read it: the width is its left edge offset and its lateral room
// its right edge offset; a node of kind 2 has exactly two links.
float PqLeftEdge(const AIRoadNode& n)
{
    return n.width;
}
float PqRightEdge(const AIRoadNode& n)
{
    return n.room;
}

Vector4 PqNodePoint(const AIRoadNode& n)
{
    return {n.x, n.y, n.z, 1.0f};
}

float PqLength3(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}

// b - a normalised, and its length; zero for coincident nodes.
Vector4 PqSegmentDirection(const AIRoadNode& a, const AIRoadNode& b, float* length)
{
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float l = PqLength3(dx, dy, dz);
    if (length != nullptr)
        *length = l;
    // Coincident nodes would otherwise divide by zero and carry NaN through the rest of a walk.
    return l > 0.0f ? Vector4{dx / l, dy / l, dz / l, 0.0f} : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

float PqAngleBetween(const Vector4& a, const Vector4& b)
{
    float c = a.x * b.x + a.y * b.y + a.z * b.z;
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN.
    // A zero direction gives a dot product of 0 and so counts as a right angle.
    c = c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c;
    return std::acos(c);
}
} // namespace road_placement_detail
using namespace road_placement_detail;

const AIData* RoadPlacementQueries::Data() const
{
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    return l.aiData != nullptr ? l.aiData() : nullptr;
}

const ChevronManager* RoadPlacementQueries::Chevrons() const
{
    // A chevron manager set on the object goes before the module's own.
    if (chevrons != nullptr)
        return chevrons;
    return module != nullptr ? &module->chevrons : nullptr;
}

// ---- Surfaces ----------------------------------------------------------------------------------

uint32_t RoadPlacementQueries::GetSurfaceId(float x, float z) const
{
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    const WorldPaintMap* map = nullptr;
    const ResourceImportTable* imports = nullptr;
    uint32_t bytes = 0, count = 0;
    // Every failure on the way to an id ends in 0: no link, no map, an unpainted spot or no import
    // table. The painted value is not the id itself but an index into the imports.
    if (l.paintMap == nullptr || !l.paintMap(map, bytes, imports, count) || map == nullptr)
        return 0;
    const uint8_t value = map->GetValueAt(x, z, bytes);
    if (value == WorldPaintMap::kNone || imports == nullptr)
        return 0;
    return imports->Get(value, count);
}

bool RoadPlacementQueries::IsRestrictedSurface(float x, float z) const
{
    const uint32_t id = GetSurfaceId(x, z);
    for (uint32_t restricted : kRestrictedSurfaces)
        if (id == restricted)
            return true;
    return false;
}

void RoadPlacementQueries::RaiseAboveSurface(Vector4& out, const Vector4& position, float height) const
{
    const uint32_t id = GetSurfaceId(position.x, position.z);
    // The caller's height counts only on ordinary surfaces, where it can raise the minimum. The
    // two special surfaces replace it with their own clearance, even when the caller asked for
    // more.
    float raise = height > kMinimumClearance ? height : kMinimumClearance;
    if (id == kLowClearanceSurface)
        raise = kLowClearance;
    else if (id == kHighClearanceSurface)
        raise = kHighClearance;
    out = position;
    out.y = position.y + raise;
}

// ---- Walks -------------------------------------------------------------------------------------

void RoadPlacementQueries::ChooseNextNode(uint16_t& out, uint16_t current, uint16_t previous, const Vector4& direction,
                                          bool avoidTraffic, bool preferEventRoute, bool nextNodeArgument) const
{
    // Set first so that an early return leaves no stale node. Callers look the result up in the
    // data to see whether there is a next node.
    out = kNoNode;
    const AIData* data = Data();
    const AIRoadNode* node = data != nullptr ? data->Node(current) : nullptr;
    if (node == nullptr)
        return;
    // On a plain stretch with two links the way on is the link that was not used to arrive, so
    // direction and traffic are not consulted. They matter at junctions, dead ends and the first
    // step, where there is no previous node.
    if (node->linkCount == 2 && previous != kNoNode)
        out = data->GetOtherLinkIndex(current, previous);
    else if (avoidTraffic && trafficAvoidance != nullptr)
        out = data->ChooseLinkAvoidingSections(current, direction.x, direction.z, trafficAvoidance, nextNodeArgument);
    else
        out = data->ChooseLinkExcludingIndex(current, direction.x, direction.z, nextNodeArgument, previous);
    const ChevronManager* route = preferEventRoute ? Chevrons() : nullptr;
    if (route == nullptr)
        return;
    // The event route overrides the choice made above, but only with a link the node really has. A
    // route link that is out of range or leads straight back leaves that choice standing.
    const int32_t link = route->GetRouteLink(current);
    if (link < 0 || link >= node->linkCount || link >= 4)
        return;
    const uint16_t preferred = uint16_t(node->links[link]);
    if (preferred != previous && data->Node(preferred) != nullptr)
        out = preferred;
}

bool RoadPlacementQueries::GetPositionAlongRoute(const Vector4& start, const Vector4& direction, float distance,
                                                 const RouteRequest& request, Vector4& outPosition,
                                                 Vector4* outDirection, float* outEdge, float* outSpan) const
{
    const AIData* data = Data();
    if (data == nullptr)
        return false;
    uint16_t first = kNoNode;
    data->FindNearestNode(&first, start.x, start.y, start.z, nullptr, false, false, nullptr);
    if (data->Node(first) == nullptr)
        return false;
    uint16_t previous = first;
    uint16_t current = kNoNode;
    ChooseNextNode(current, first, kNoNode, direction, request.avoidTraffic, request.preferEventRoute, false);
    if (data->Node(current) == nullptr)
        return false;
    float length = 0.0f;
    Vector4 segment = PqSegmentDirection(*data->Node(previous), *data->Node(current), &length);
    // Distance is counted from the nearest node, not from the start position. With segments of 30
    // m and a distance of 50, walked is 30 here and 60 after the first step, so the end of the
    // second segment is the first candidate. A distance of 10 gives the same node.
    float walked = length;
    Vector4 roadblock{};
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    const bool roadblockLive = l.liveRoadblock != nullptr && l.liveRoadblock(roadblock);
    // The first node that can be taken is the end of the second segment walked.
    for (int32_t step = 0; step < kMaximumSteps; ++step)
    {
        uint16_t next = kNoNode;
        ChooseNextNode(next, current, previous, segment, request.avoidTraffic, request.preferEventRoute,
                       request.nextNodeArgument);
        const AIRoadNode* from = data->Node(current);
        const AIRoadNode* to = data->Node(next);
        if (to == nullptr)
            return false;
        // Kept because the next line overwrites it; the bend test compares the directions into and
        // out of the node before the candidate.
        const Vector4 before = segment;
        segment = PqSegmentDirection(*from, *to, &length);
        walked += length;
        // The walk moves on before any test, so a rejected node is still passed through and the
        // search continues from it.
        previous = current;
        current = next;
        const AIRoadNode& n = *to;
        if (walked < distance || PqRightEdge(n) == 0.0f || n.IsFlagged())
            continue;
        // The test is negated so that a NaN angle is rejected as well, and the range tests below
        // are written the same way.
        if (request.requireStraight && !(PqAngleBetween(before, segment) < kMaximumBend))
            continue;
        if (request.requireWide && !(PqRightEdge(n) >= kWideRoad))
            continue;
        if (request.requireSpan && !(PqRightEdge(n) - PqLeftEdge(n) >= kMinimumSpan))
            continue;
        if (request.requireFreeSurface && IsRestrictedSurface(n.x, n.z))
            continue;
        if (roadblockLive)
        {
            const float dx = n.x - roadblock.x, dy = n.y - roadblock.y, dz = n.z - roadblock.z;
            if (!(dx * dx + dy * dy + dz * dz >= kRoadblockClearance * kRoadblockClearance))
                continue;
        }
        // Outputs are written only once a node has passed every test, so a walk that fails leaves
        // the caller's values as they were.
        outPosition = PqNodePoint(n);
        if (outDirection != nullptr)
            *outDirection = segment;
        if (outEdge != nullptr)
            *outEdge = request.useLeftEdge ? PqLeftEdge(n) : PqRightEdge(n);
        if (outSpan != nullptr)
            *outSpan = PqRightEdge(n) - PqLeftEdge(n);
        return true;
    }
    return false;
}

bool RoadPlacementQueries::WalkAlongRoad(const Vector4& position, const Vector4& direction, float distance,
                                         Vector4* outPosition, Vector4* outDirection) const
{
    const AIData* data = Data();
    if (data == nullptr)
        return false;
    uint16_t a = kNoNode, b = kNoNode;
    data->FindNearestNode(&a, position.x, position.y, position.z, nullptr, false, false, &b);
    const AIRoadNode* nodeA = data->Node(a);
    if (nodeA == nullptr)
        return false;
    if (data->Node(b) == nullptr || b == a)
    {
        // No second node: the nearest other node of the same cell.
        b = kNoNode;
        if (data->width > 0 && data->height > 0 && data->cells.Get() != nullptr)
        {
            auto cellOf = [](float v, float origin, float size, int32_t count)
            {
                // Clamps to the grid: with origin 0, size 100 and 4 cells, -20 gives 0, 250 gives
                // 2 and 350 or more gives 3. The negated comparison also sends NaN to 0 before the
                // cast to an integer.
                const float c = (v - origin) / size;
                return !(c > 0.0f) ? 0 : c >= float(count - 1) ? count - 1 : int32_t(c);
            };
            const int32_t column = cellOf(nodeA->x, data->originX, data->cellSizeX, data->width);
            const int32_t row = cellOf(nodeA->z, data->originZ, data->cellSizeZ, data->height);
            const AIGridCell& cell = data->cells.Get()[int64_t(row) * data->width + column];
            float best = 3.4028235e38f;
            // A cell's nodes are numbered consecutively from its first. The strict comparison
            // keeps the lower index when two are equally near.
            for (int32_t k = 0; k < cell.count; ++k)
            {
                const uint16_t candidate = uint16_t(cell.first + k);
                const AIRoadNode* n = data->Node(candidate);
                if (n == nullptr || candidate == a)
                    continue;
                const float d = (n->x - nodeA->x) * (n->x - nodeA->x) + (n->y - nodeA->y) * (n->y - nodeA->y) +
                                (n->z - nodeA->z) * (n->z - nodeA->z);
                if (d < best)
                {
                    best = d;
                    b = candidate;
                }
            }
        }
        if (data->Node(b) == nullptr)
            return false;
    }
    const AIRoadNode* from = data->Node(a);
    const AIRoadNode* to = data->Node(b);
    // The pair is ordered so that the walk runs the way the caller faces. A direction square to
    // the segment keeps the nearest node as the start.
    if ((to->x - from->x) * direction.x + (to->y - from->y) * direction.y + (to->z - from->z) * direction.z < 0.0f)
    {
        const uint16_t swap = a;
        a = b;
        b = swap;
        from = data->Node(a);
        to = data->Node(b);
    }
    float length = 0.0f;
    Vector4 unit = PqSegmentDirection(*from, *to, &length);
    // The position's own progress along the segment is added, so distance is measured from the
    // position and not from the node. On a 100 m segment, 30 m along with a distance of 90,
    // remaining is 120: the loop moves to the next segment with 20 left.
    float remaining = distance + ((position.x - from->x) * unit.x + (position.y - from->y) * unit.y +
                                  (position.z - from->z) * unit.z);
    // The graph is finite, but zero-length segments and loops are not: the walk is bounded.
    const uint32_t limit = data->nodeCount + 1;
    for (uint32_t step = 0; remaining > length && step < limit; ++step)
    {
        const AIRoadNode* ahead = data->ChooseLink(b, unit.x, unit.z, false);
        const uint16_t next = data->IndexOf(ahead);
        // At a dead end, or when the only choice is to turn back, the walk stops at the node it
        // has reached and still counts as a success.
        if (next == kNoNode || next == a)
        {
            if (outPosition != nullptr)
                *outPosition = PqNodePoint(*to);
            if (outDirection != nullptr)
                *outDirection = unit;
            return true;
        }
        remaining -= length;
        a = b;
        b = next;
        from = to;
        to = data->Node(b);
        unit = PqSegmentDirection(*from, *to, &length);
    }
    // Still true only when the step limit ended the loop; the result is then the end of the last
    // segment.
    if (remaining > length)
        remaining = length;
    if (outPosition != nullptr)
        *outPosition = {from->x + unit.x * remaining, from->y + unit.y * remaining, from->z + unit.z * remaining, 1.0f};
    if (outDirection != nullptr)
        *outDirection = unit;
    return true;
}

bool RoadPlacementQueries::GetCompetitorRouteDirection(int32_t competitor, Vector4& out) const
{
    if (module == nullptr)
        return false;
    const Competitor* c = module->competitors.GetActive(competitor);
    // Only an active competitor with an AI driver has a route direction. The link is asked with
    // the AI record's id, not the competitor index.
    if (c == nullptr || c->aiDriver < 0)
        return false;
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    return l.driverRouteDirection != nullptr && l.driverRouteDirection(c->aiRecordId, out);
}
