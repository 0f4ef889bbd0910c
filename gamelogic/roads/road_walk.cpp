// The reset planner's walks of the AI road graph: the nearest road segment, the next road node
// through junctions and the challenge route's junction choices, and a point moved along the road.
#include <cmath>

#include "gamelogic/roads/chevron_manager.h"
#include "gamelogic/roads/road_world.h"
#include "gamelogic/roads/vehicle_reset_planner.h"
#include "gamelogic/game_logic_module.h"
#include "resource/ai_data.h"

using KoMathVPU::Vector4;

namespace road_walk_detail
{
// Holds the stored count to the four link slots a node has, so that loops over links stay inside
// the array: -1 becomes 0 and 7 becomes 4.
int32_t RwLinkCount(const AIRoadNode& n)
{
    return n.linkCount < 0 ? 0 : n.linkCount > 4 ? 4 : n.linkCount;
}

// A road node: at most two links and a value that is not 0 (not a number counts as not 0).
bool RwIsPlain(const AIRoadNode& n)
{
    return n.linkCount <= 2 && !(n.room == 0.0f);
}

// The result is not normalised; callers use only its sign, which tells whether going from a to b
// runs along d (positive) or against it (negative).
float RwDot3(const AIRoadNode& a, const AIRoadNode& b, const Vector4& d)
{
    return (b.x - a.x) * d.x + (b.y - a.y) * d.y + (b.z - a.z) * d.z;
}

// The graph's own bound on any walk through it.
uint32_t RwWalkLimit(const AIData& data)
{
    // A walk that takes more steps than there are nodes must have visited one twice, so it is
    // going round in a loop.
    return data.nodeCount + 1;
}
} // namespace road_walk_detail
using namespace road_walk_detail;

// Picks the challenge route's exit from a junction. Link B is the normal exit, and link A serves a
// car that arrived through B. With links {5, 9}, A = 0 and B = 1, arriving from 5 leads to 9 and
// arriving from 9 leads to 5. kNoNode means the route has no say here, and the caller goes by
// heading instead.
uint16_t VehicleResetPlanner::FindJunctionOverride(uint16_t node, uint16_t arrivedFrom) const
{
    const ChevronManager* chevronManager = Chevrons();
    const AIData* data = Data();
    const JunctionOverrideTable::Entry* e = chevronManager != nullptr ? chevronManager->overrides.Find(node) : nullptr;
    const AIRoadNode* n = data != nullptr ? data->Node(node) : nullptr;
    if (e == nullptr || n == nullptr)
        return kNoNode;
    // The table's link indexes are read as signed bytes; one outside the node's links steers
    // nowhere.
    const int32_t a = int8_t(e->linkA), b = int8_t(e->linkB);
    const int32_t links = RwLinkCount(*n);
    // B is checked first and alone decides whether the entry counts: when it is out of range, A is
    // not tried.
    if (b < 0 || b >= links)
        return kNoNode;
    const uint16_t x = uint16_t(n->links[b]);
    if (x != arrivedFrom)
        return x;
    return a >= 0 && a < links ? uint16_t(n->links[a]) : kNoNode;
}

// Finds the road node that follows a segment in the given direction, passing through junction
// nodes on the way. The two nodes only name the segment; the direction decides which end is the
// front. Returns kNoNode when a node is unknown or the road does not go on.
uint16_t VehicleResetPlanner::NextRoadNode(uint16_t fromNode, uint16_t toNode, const Vector4& direction) const
{
    const AIData* data = Data();
    if (data == nullptr || data->Node(fromNode) == nullptr || data->Node(toNode) == nullptr)
        return kNoNode;
    uint16_t a = fromNode, b = toNode;
    // After this, b is the end the direction points to and a the one behind it.
    if (RwDot3(*data->Node(a), *data->Node(b), direction) < 0.0f)
    {
        a = toNode;
        b = fromNode;
    }
    // The route's choice is returned as it is, without testing whether it is a road node, and
    // takes precedence over the choice by heading.
    uint16_t forced = FindJunctionOverride(b, a);
    if (forced != kNoNode)
        return forced;
    // Excluding both ends of the segment keeps the choice from turning back the way it came.
    NodeIndexList excluded{};
    excluded.Append(a);
    excluded.Append(b);
    uint16_t c = data->ChooseLinkByHeading(nullptr, b, direction.x, direction.z, true, &excluded, nullptr);
    // Each turn moves one junction further. The first choice used the caller's direction; from
    // here on the heading is that of the last piece walked, from b to c, so the walk goes as
    // straight on as the links allow.
    for (uint32_t step = 0; c != kNoNode && step < RwWalkLimit(*data); ++step)
    {
        const AIRoadNode* cn = data->Node(c);
        if (cn == nullptr || RwIsPlain(*cn))
            break;
        forced = FindJunctionOverride(c, b);
        if (forced != kNoNode)
            return forced;
        const AIRoadNode& bn = *data->Node(b);
        const float hx = cn->x - bn.x, hz = cn->z - bn.z;
        // Measured on the ground plane only. Two nodes at the same x and z would divide by zero,
        // so the heading is then passed as 0, 0.
        const float hl = std::sqrt(hx * hx + hz * hz);
        excluded.Clear();
        excluded.Append(b);
        excluded.Append(c);
        const uint16_t d = data->ChooseLinkByHeading(nullptr, c, hl > 0.0f ? hx / hl : 0.0f,
                                                     hl > 0.0f ? hz / hl : 0.0f, false, &excluded, nullptr);
        b = c;
        c = d;
    }
    // A walk through junctions that never reaches a road node ends nowhere.
    const AIRoadNode* end = data->Node(c);
    return end != nullptr && RwIsPlain(*end) ? c : kNoNode;
}

// Looks through the 3 by 3 grid cells around the point for the closest road segment whose height
// differs by less than the tolerance. On success the nodes are ordered so that going from nodeA to
// nodeB follows d; on failure neither output is written.
bool VehicleResetPlanner::FindNearestRoadSegment(const Vector4& p, const Vector4& d, uint16_t& nodeA, uint16_t& nodeB,
                                                 float tolerance) const
{
    const AIData* data = Data();
    if (data == nullptr || data->width <= 0 || data->height <= 0 || data->cells.Get() == nullptr ||
        data->nodes.Get() == nullptr || !(data->cellSizeX != 0.0f) || !(data->cellSizeZ != 0.0f))
        return false;
    auto cellOf = [](float v, float origin, float size, int32_t count)
    {
        // The limits are tested before the conversion to an integer, because converting a float
        // outside the integer range is undefined. A value of 2.7 gives cell 2; anything below 1,
        // or not a number, gives 0; a point past the grid gets the last cell.
        const float c = (v - origin) / size;
        // Truncation, raised to 0 and lowered to the last cell (a value past the integers too).
        if (!(c >= 1.0f))
            return 0;
        if (c >= float(count - 1))
            return count - 1;
        return int32_t(c);
    };
    const int32_t column = cellOf(p.x, data->originX, data->cellSizeX, data->width);
    const int32_t row = cellOf(p.z, data->originZ, data->cellSizeZ, data->height);
    float best = 3.4028235e38f;
    bool found = false;
    uint16_t bestA = kNoNode, bestB = kNoNode;
    const KoMathVPU::Vector3 point = {p.x, p.y, p.z, 0.0f};
    for (int32_t r = row - 1; r <= row + 1; ++r)
        for (int32_t c = column - 1; c <= column + 1; ++c)
        {
            if (r < 0 || r >= data->height || c < 0 || c >= data->width)
                continue;
            const AIGridCell cell = data->cells.Get()[int64_t(r) * data->width + c];
            const int32_t count = cell.count;
            for (int32_t k = 0; k < count; ++k)
            {
                const uint16_t n = uint16_t(int32_t(cell.first) + k);
                const AIRoadNode* nn = data->Node(n);
                if (nn == nullptr || !RwIsPlain(*nn))
                    continue;
                for (int32_t l = 0; l < RwLinkCount(*nn); ++l)
                {
                    uint16_t m = uint16_t(nn->links[l]);
                    const AIRoadNode* mn = data->Node(m);
                    // An unflagged node does not take a flagged neighbour, so a segment joining
                    // the two kinds is found only from its flagged end.
                    if (mn == nullptr || (!nn->IsFlagged() && mn->IsFlagged()))
                        continue;
                    if (!RwIsPlain(*mn))
                    {
                        // A neighbour inside a junction is replaced by the road node beyond it, so
                        // the segment spans the junction. The new node needs the same checks
                        // again.
                        m = NextRoadNode(n, m, d);
                        mn = data->Node(m);
                        if (mn == nullptr || (mn->IsFlagged() && !nn->IsFlagged()))
                            continue;
                    }
                    KoMathVPU::Vector3 closest;
                    ClosestPointOnSegment({nn->x, nn->y, nn->z, 0.0f}, {mn->x, mn->y, mn->z, 0.0f}, point, &closest);
                    // Keeps roads passing above or below from being chosen just because they are
                    // close on the map. Written so that a height that is not a number is rejected
                    // too.
                    if (!(std::fabs(p.y - closest.y) < tolerance))
                        continue;
                    const float dx = p.x - closest.x, dy = p.y - closest.y, dz = p.z - closest.z;
                    float score = dx * dx + dy * dy + dz * dz;
                    // The penalty is added to a squared distance, so a flagged segment wins only
                    // when it is closer by more than that amount in squared units.
                    if (nn->IsFlagged() || mn->IsFlagged())
                        score += kFlaggedPenalty;
                    // Strictly less, so of two equally close segments the one met first stays.
                    if (score < best)
                    {
                        best = score;
                        bestA = n;
                        bestB = m;
                        found = true;
                    }
                }
            }
        }
    if (!found)
        return false;
    nodeA = bestA;
    nodeB = bestB;
    if (RwDot3(*data->Node(nodeA), *data->Node(nodeB), d) < 0.0f)
    {
        nodeA = bestB;
        nodeB = bestA;
    }
    return true;
}

// Point at fraction f of a segment, with x and z on a cubic Hermite curve and the height on a
// straight line. The road's direction at each end is taken from the node's side vector, which lies
// across it. Both nodes must exist, as they are dereferenced unchecked.
Vector4 VehicleResetPlanner::GetSegmentCurvePoint(const AIData& data, uint16_t a, uint16_t b, float f)
{
    const AIRoadNode& A = *data.Node(a);
    const AIRoadNode& B = *data.Node(b);
    auto none = [](const AIRoadNode& n)
    {
        return std::fabs(n.lateralX) <= kNoSideVector && std::fabs(n.lateralZ) <= kNoSideVector;
    };
    const float y = A.y + (B.y - A.y) * f;
    // Without a usable side vector at both ends the tangents would divide by almost zero, so the
    // point is taken from the straight line.
    if (none(A) || none(B))
        return {A.x + (B.x - A.x) * f, y, A.z + (B.z - A.z) * f, 1.0f};
    const float ex = B.x - A.x, ey = B.y - A.y, ez = B.z - A.z;
    const float span = std::sqrt(ex * ex + ey * ey + ez * ez);
    auto tangent = [&](const AIRoadNode& n, float& tx, float& tz)
    {
        // Turns the side vector a quarter circle, scales it to the segment's length and flips it
        // if it points back towards A. A side of (1, 0) and a span of 20 give (0, 20), or (0, -20)
        // when B lies towards -z.
        const float side = std::sqrt(n.lateralX * n.lateralX + n.lateralZ * n.lateralZ);
        tx = -n.lateralZ / side * span;
        tz = n.lateralX / side * span;
        if (tx * ex + tz * ez < 0.0f)
        {
            tx = -tx;
            tz = -tz;
        }
    };
    float tax, taz, tbx, tbz;
    tangent(A, tax, taz);
    tangent(B, tbx, tbz);
    const float f2 = f * f, f3 = f2 * f;
    // At f = 0 only h00 is 1 and the result is A; at f = 1 only h01 is 1 and it is B. At f = 0.5
    // the ends weigh 0.5 each and the tangents 0.125 and -0.125.
    const float h00 = 2.0f * f3 - 3.0f * f2 + 1.0f;
    const float h10 = f3 - 2.0f * f2 + f;
    const float h01 = 3.0f * f2 - 2.0f * f3;
    const float h11 = f3 - f2;
    return {h00 * A.x + h10 * tax + h01 * B.x + h11 * tbx, y, h00 * A.z + h10 * taz + h01 * B.z + h11 * tbz, 1.0f};
}

void VehicleResetPlanner::ProjectAlongRoad(int32_t competitor, uint32_t flags, const Vector4& position,
                                           const Vector4& direction, float distance, Vector4& outPosition,
                                           Vector4& outDirection) const
{
    // This is the answer when no road is found. After that the outputs are written only at the
    // very end.
    outPosition = position;
    outDirection = direction;
    Vector4 d = direction;
    const RoadWorld::Links& links = RoadWorld::GetLinks();
    // The route's direction is used only when the competitor has an AI driver and the link gives a
    // point; otherwise the caller's direction stands.
    if ((flags & UseRouteDirection) != 0 && module != nullptr)
    {
        const Competitor* c = module->competitors.Get(competitor);
        Vector4 route{};
        if (c != nullptr && c->aiDriver >= 0 && links.driverRoutePoint != nullptr &&
            links.driverRoutePoint(c->aiRecordId, route))
            d = route;
    }
    // Walking back is done as walking forward along the reversed direction, so the rest handles
    // only distances of 0 or more. The resulting direction is turned round again near the end.
    const bool backwards = distance < 0.0f;
    if (backwards)
    {
        d = {-d.x, -d.y, -d.z, -d.w};
        distance = -distance;
    }
    const AIData* data = Data();
    uint16_t a = kNoNode, b = kNoNode;
    // Each further search runs only when the one before found nothing, so a segment accepted by an
    // earlier tolerance is kept.
    if (data == nullptr || (!FindNearestRoadSegment(position, d, a, b, kFirstTolerance) &&
                            !FindNearestRoadSegment(position, d, a, b, kSecondTolerance) &&
                            !FindNearestRoadSegment(position, d, a, b, kNoTolerance)))
        return;
    Vector4 U = d;
    float L = 0.0f;
    // Sets the length L and unit direction U of the current segment and returns the squared
    // length. A zero-length segment has no direction of its own: the first one falls back to d,
    // later ones keep the direction of the segment before.
    auto measure = [&](bool keepOnZero)
    {
        const AIRoadNode& A = *data->Node(a);
        const AIRoadNode& B = *data->Node(b);
        const float ex = B.x - A.x, ey = B.y - A.y, ez = B.z - A.z;
        const float l2 = ex * ex + ey * ey + ez * ez;
        if (l2 > 0.0f)
        {
            L = std::sqrt(l2);
            U = {ex / L, ey / L, ez / L, 0.0f};
        }
        else
        {
            L = 0.0f;
            if (!keepOnZero)
                U = d;
        }
        return l2;
    };
    const float l2 = measure(false);
    const AIRoadNode& A0 = *data->Node(a);
    const AIRoadNode& B0 = *data->Node(b);
    // Where the point falls along the segment, 0 at a and 1 at b. It is not clamped, so a point
    // before a or past b gives a value outside that range.
    const float t = l2 > 0.0f ? ((position.x - A0.x) * (B0.x - A0.x) + (position.y - A0.y) * (B0.y - A0.y) +
                                 (position.z - A0.z) * (B0.z - A0.z)) /
                                    l2
                              : 0.0f;
    // Distance left to the end of the current segment. With L = 20 and t = 0.25 it is 15; to move
    // 40 the walk adds the next segment, say of 30, giving 45, and f becomes 1 - (45 - 40) / 30,
    // about 0.83.
    float remaining = L - t * L;
    // The road may end, or run on through zero-length pieces: the walk stops at the last node it
    // reached rather than stepping on for ever.
    for (uint32_t step = 0; distance > remaining; ++step)
    {
        const uint16_t c = step < RwWalkLimit(*data) ? NextRoadNode(a, b, d) : kNoNode;
        if (c == kNoNode)
        {
            // Shortens the move to what the road offers, which makes f 1, the end of the last
            // segment.
            distance = remaining;
            break;
        }
        a = b;
        b = c;
        measure(true);
        remaining += L;
    }
    float f = L > 0.0f ? 1.0f - (remaining - distance) / L : 1.0f;
    // Needed for a point that starts before the segment: with L = 20 and t = -0.5, moving 5 gives
    // f = -0.25, which is raised to the segment's start.
    f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
    Vector4 out = GetSegmentCurvePoint(*data, a, b, f);
    // Must come before the sides are worked out below, so that left and right refer to the
    // direction handed back and not to the direction walked.
    if (backwards)
        U = {-U.x, -U.y, -U.z, -U.w};
    const AIRoadNode& A = *data->Node(a);
    const AIRoadNode& B = *data->Node(b);
    auto side = [&](const AIRoadNode& n, float& sx, float& sz)
    {
        sx = n.lateralX;
        sz = n.lateralZ;
        // Side vectors may point to either side of the road. Both are turned to the same side of
        // U, or blending them could cancel out: for U along +x, the side must have z of 0 or more.
        if (U.x * sz - U.z * sx < 0.0f)
        {
            sx = -sx;
            sz = -sz;
        }
    };
    float sax, saz, sbx, sbz;
    side(A, sax, saz);
    side(B, sbx, sbz);
    const float sx = sax + (sbx - sax) * f;
    const float sz = saz + (sbz - saz) * f;
    // Width is blended between the nodes and halved: 8 and 12 at f = 0.5 give 10, so the edge lies
    // 5 from the middle.
    const float halfWidth = (A.width + (B.width - A.width) * f) * 0.5f;
    // Left wins when both flags are set. Only x and z move; the height stays that of the curve.
    if ((flags & OffsetToLeftEdge) != 0)
    {
        out.x -= sx * halfWidth;
        out.z -= sz * halfWidth;
    }
    else if ((flags & OffsetToRightEdge) != 0)
    {
        out.x += sx * halfWidth;
        out.z += sz * halfWidth;
    }
    // The curve point carries w = 1, while the caller gets back the w it passed in.
    out.w = position.w;
    outPosition = out;
    outDirection = U;
}
