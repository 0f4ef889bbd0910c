/*
 * Both services walk a road graph greedily: at a node, the neighbour whose unit direction has the
 * largest dot product with a wanted heading is taken next. The point query finds a starting node,
 * steps from piece to piece while tracking the road left to the far node, then interpolates on the
 * last piece reached. The spline query picks the piece around the position, extends it at the
 * front and then at the back, and measures along the finished segments. The forms without a graph
 * look it up through the module directory on each call and forward to the others.
 */
#include "ai/road_path_services.h"

#include <cmath>

#include "ai/ai_module.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"

using namespace RoadPathServices;
using KoMathVPU::Vector4;

namespace
{
// Looked up afresh on each call, so a graph bound or removed between calls takes effect at once. A
// missing handle, module or graph each ends in null.
const AIData* PublishedGraph()
{
    const auto* handle = static_cast<const ModuleHandle*>(GetModuleDirectory().GetInboxSlot(InboxSlot::AIHandle));
    const AIModule* module = handle != nullptr ? handle->Module<AIModule>() : nullptr;
    return module != nullptr ? module->GetAIData() : nullptr;
}

// A zero vector stays zero instead of dividing by zero. Its dot product with any heading is then
// 0, so coinciding nodes rank as neither ahead nor behind.
Vector4 Unit3(float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    return length > 0.0f ? Vector4{x / length, y / length, z / length, 0.0f} : Vector4{};
}

Vector4 Towards(const AIRoadNode& a, const AIRoadNode& b) { return Unit3(b.x - a.x, b.y - a.y, b.z - a.z); }

float Dot3(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float Distance3(const AIRoadNode& a, const AIRoadNode& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool HasLateral(const AIRoadNode& n) { return std::fabs(n.lateralX) > kNoLateral || std::fabs(n.lateralZ) > kNoLateral; }

// The neighbour of `node` other than `skip` whose direction best aligns with d; AINoNode for none.
uint16_t BestAligned(const AIData& data, uint16_t node, const Vector4& d, uint16_t skip,
                     bool (*allowed)(const AIRoadNode&) = nullptr)
{
    const AIRoadNode& n = *data.Node(node);
    uint16_t best = AINoNode;
    // With a unit heading a dot product is at least -1, so starting below that lets even a
    // neighbour straight behind win when it is the sole choice.
    float bestDot = kFirstBestDot;
    for (int32_t l = 0; l < n.linkCount; ++l)
    {
        const uint16_t link = uint16_t(n.links[l]);
        const AIRoadNode& c = *data.Node(link);
        if (link == skip || (allowed != nullptr && !allowed(c)))
            continue;
        const float dot = Dot3(Towards(n, c), d);
        // The strict comparison keeps the first link among equals.
        if (dot > bestDot)
        {
            bestDot = dot;
            best = link;
        }
    }
    return best;
}
} // namespace

uint16_t FindNearestRoadPiece(const AIData& data, uint16_t* out, const Vector4& position, float heightLimit,
                              bool skipJunctions, bool skipExcluded, const float* facing, uint16_t* neighbour)
{
    return data.FindNearestNode(out, position.x, position.y, position.z, facing, skipJunctions, skipExcluded, neighbour,
                                heightLimit);
}

uint16_t NextRoadNodeInDirection(const AIData& data, uint16_t node, const Vector4& direction, const Vector4& reference,
                                 bool skipJunctions, bool skipExcluded)
{
    if (data.Node(node) == nullptr)
        return AINoNode;
    uint16_t from = node;
    // Nothing is skipped on the first step, so at a dead end the result can be the node the caller
    // came from. RoadPointAtDistance relies on this to notice the end of the road.
    uint16_t candidate = BestAligned(data, node, direction, AINoNode);
    // The step bound ends the walk on a ring where no node qualifies.
    for (uint32_t step = 0; candidate != AINoNode && step <= data.nodeCount; ++step)
    {
        const AIRoadNode& c = *data.Node(candidate);
        if ((!c.IsJunction() || !skipJunctions) && HasLateral(c))
        {
            // A flagged node right after a junction is swapped for the junction's unflagged
            // neighbour best aligned with the reference, even if that one lies to the side or
            // behind. With no such neighbour the flagged node is returned after all.
            if (skipExcluded && c.IsFlagged() && data.Node(from)->IsJunction())
            {
                const uint16_t other = BestAligned(data, from, reference, AINoNode, [](const AIRoadNode& n)
                                                   { return !n.IsFlagged() && HasLateral(n); });
                if (other != AINoNode)
                    return other;
            }
            return candidate;
        }
        // Skipping the node just left keeps the walk from turning back while it passes over nodes.
        const uint16_t next = BestAligned(data, candidate, reference, from);
        from = candidate;
        candidate = next;
    }
    return AINoNode;
}

bool RoadPointAtDistance(const AIData& data, const Vector4& from, const Vector4& direction, float distance, Vector4* out,
                         Vector4* outDirection, Vector4* outLateral, float* outNodeValue, bool skipJunctions,
                         bool skipExcluded)
{
    const bool backwards = distance < 0.0f;
    Vector4 d = direction;
    // A negative distance becomes a forward walk along the reversed direction; the sign is put
    // back on the outputs at the end.
    if (backwards)
    {
        d = {-d.x, -d.y, -d.z, 0.0f};
        distance = -distance;
    }
    // The start node is searched with junctions skipped whatever the caller asked; skipJunctions
    // governs the walk alone. If no node is within the height limit, the search is repeated
    // without it.
    uint16_t a = FindNearestRoadPiece(data, nullptr, from, kHeightLimit, true, skipExcluded);
    if (a == AINoNode)
        a = data.FindNearestNode(nullptr, from.x, from.y, from.z, nullptr, true, skipExcluded, nullptr);
    if (a == AINoNode)
        return false;
    const Vector4 unitD = Unit3(d.x, d.y, d.z);
    uint16_t b = NextRoadNodeInDirection(data, a, unitD, d, skipJunctions, skipExcluded);
    if (b == AINoNode)
        return false;
    float length = Distance3(*data.Node(a), *data.Node(b));
    Vector4 u = Towards(*data.Node(a), *data.Node(b));
    const AIRoadNode& start = *data.Node(a);
    // Road left from the position to b, using the position's projection on the piece. From z = 12
    // with nodes at 10 and 20 it is 10 - 2 = 8. A position behind a gives more than the piece's
    // length.
    float remaining = length - Dot3({from.x - start.x, from.y - start.y, from.z - start.z, 0.0f}, u);
    for (uint32_t step = 0; remaining <= distance; ++step)
    {
        // The heading is that of the piece just walked, so the walk follows bends; the original
        // direction serves as reference when nodes are passed over.
        const uint16_t next = NextRoadNodeInDirection(data, b, u, d, skipJunctions, skipExcluded);
        // A dead end (the only way on leads back) or a walk round a ring longer than the graph:
        // the point stays at the last node reached.
        if (next == AINoNode || next == a || step > data.nodeCount)
        {
            // Makes t below exactly 1, which is node b.
            remaining = distance;
            break;
        }
        a = b;
        b = next;
        length = Distance3(*data.Node(a), *data.Node(b));
        u = Towards(*data.Node(a), *data.Node(b));
        remaining += length;
    }
    const AIRoadNode& na = *data.Node(a);
    const AIRoadNode& nb = *data.Node(b);
    // For 33 m from z = 12, remaining grows 8, 18, 28, 38 and the piece is 40 to 50, so t = 1 - 5
    // / 10 = 0.5 and z = 45. t is negative when the point lies before a.
    const float t = length > 0.0f ? 1.0f - (remaining - distance) / length : 1.0f;
    const float sign = backwards ? -1.0f : 1.0f;
    if (out != nullptr)
    {
        const KoMathVPU::Vector3 p = AIData::InterpolateNodes(na, nb, t);
        *out = {p.x, p.y, p.z, p.x};
    }
    if (outDirection != nullptr)
        *outDirection = {sign * u.x, sign * u.y, sign * u.z, sign * u.x};
    if (outLateral != nullptr)
    {
        // Each lateral turned to the side (-u.z, u.x) points to.
        const float sideX = -u.z, sideZ = u.x;
        // Node laterals may point to either side of the road; bringing both to one side keeps them
        // from cancelling in the sum. Heading along +z the side is (-1, 0), so a lateral of (1, 0)
        // is flipped.
        const float fa = na.lateralX * sideX + na.lateralZ * sideZ < 0.0f ? -1.0f : 1.0f;
        const float fb = nb.lateralX * sideX + nb.lateralZ * sideZ < 0.0f ? -1.0f : 1.0f;
        const float lx = fa * na.lateralX + fb * nb.lateralX, lz = fa * na.lateralZ + fb * nb.lateralZ;
        const float l = std::sqrt(lx * lx + lz * lz);
        *outLateral = l > 0.0f ? Vector4{sign * lx / l, 0.0f, sign * lz / l, 0.0f} : Vector4{};
    }
    if (outNodeValue != nullptr)
        *outNodeValue = 0.5f * (na.width + nb.width);
    return true;
}

bool RoadPointAtDistance(const Vector4& from, const Vector4& direction, float distance, Vector4* out,
                         Vector4* outDirection, Vector4* outLateral, float* outNodeValue, bool skipJunctions,
                         bool skipExcluded)
{
    const AIData* data = PublishedGraph();
    return data != nullptr && RoadPointAtDistance(*data, from, direction, distance, out, outDirection, outLateral,
                                                  outNodeValue, skipJunctions, skipExcluded);
}

namespace
{
// False when there is no array or no room left, with the spline unchanged. Adding at the front
// moves every existing point up by one index.
bool AppendNode(PathSpline& spline, const AIRoadNode& n, const Vector4& origin, bool front)
{
    if (spline.points == nullptr || spline.pointCount >= spline.pointCapacity)
        return false;
    if (front)
        for (int32_t i = spline.pointCount; i > 0; --i)
            spline.points[i] = spline.points[i - 1];
    SplineControlPoint& p = spline.points[front ? 0 : spline.pointCount];
    p = {};
    p.position = {n.x - origin.x, n.y - origin.y, n.z - origin.z, 1.0f};
    ++spline.pointCount;
    return true;
}

// From `node`, having come from `previous`, on along the road until `distance` is walked.
void WalkRoad(const AIData& data, PathSpline& spline, uint16_t previous, uint16_t node, float distance,
              const Vector4& origin, bool front)
{
    // Whole pieces are added until the sum reaches the distance, so the last node may lie beyond
    // it: 15 m over 10 m pieces adds two nodes. A dead end or a full array just leaves the spline
    // shorter.
    float walked = 0.0f;
    for (uint32_t step = 0; walked < distance && step <= data.nodeCount; ++step)
    {
        const AIRoadNode& n = *data.Node(node);
        const uint16_t next = BestAligned(data, node, Towards(*data.Node(previous), n), previous);
        if (next == AINoNode || !AppendNode(spline, *data.Node(next), origin, front))
            return;
        walked += Distance3(n, *data.Node(next));
        previous = node;
        node = next;
    }
}
} // namespace

bool BuildRoadSpline(const AIData& data, const Vector4& position, const Vector4& direction, float behind, float ahead,
                     PathSpline& spline, float* outDistance, float* outStart, float* outEnd, bool relative)
{
    spline.pointCount = 0;
    spline.cachedSegment = Spline::kNoSegment;
    const uint16_t nearest = data.FindNearestNode(nullptr, position.x, position.y, position.z, nullptr, false, false,
                                                  nullptr);
    if (nearest == AINoNode)
        return false;
    const AIRoadNode& n = *data.Node(nearest);
    const Vector4 towards = Unit3(n.x - position.x, n.y - position.y, n.z - position.z);
    // The piece's other node is the neighbour lying most nearly on the far side of the position
    // from the nearest node.
    const uint16_t other = BestAligned(data, nearest, {-towards.x, -towards.y, -towards.z, 0.0f}, AINoNode);
    if (other == AINoNode)
        return false;
    // The piece runs along the direction: from the node behind the position to the one ahead.
    const bool nearestAhead = Dot3(towards, direction) > 0.0f;
    // At z = 23 the nearest node is at 20. Facing +z it is behind, so the piece runs 20 to 30;
    // facing -z it is ahead, and the piece runs 30 to 20.
    const uint16_t first = nearestAhead ? other : nearest;
    const uint16_t second = nearestAhead ? nearest : other;
    const Vector4 origin = relative ? Vector4{position.x, position.y, position.z, 0.0f} : Vector4{};
    if (!AppendNode(spline, *data.Node(first), origin, false) || !AppendNode(spline, *data.Node(second), origin, false))
        return false;
    WalkRoad(data, spline, second, first, behind, origin, true);
    // Taken between the two walks: front insertions have already shifted the piece, and later
    // appends leave its index alone. Two nodes behind give 4 - 2 = 2.
    const int32_t piece = spline.pointCount - 2;
    WalkRoad(data, spline, first, second, ahead, origin, false);
    // Needs both walks finished, since the segment lengths read below depend on the full set of
    // points.
    spline.ComputeTangentsCatmullRom();

    float before = 0.0f;
    for (int32_t i = 0; i < piece; ++i)
        before += spline.points[i].segmentLength;
    const AIRoadNode& a = *data.Node(first);
    const AIRoadNode& b = *data.Node(second);
    const float toStart = std::sqrt((position.x - a.x) * (position.x - a.x) + (position.y - a.y) * (position.y - a.y) +
                                    (position.z - a.z) * (position.z - a.z));
    const float toEnd = std::sqrt((position.x - b.x) * (position.x - b.x) + (position.y - b.y) * (position.y - b.y) +
                                  (position.z - b.z) * (position.z - b.z));
    // The position's share of the piece comes from its straight distances to both ends: 3 and 7
    // give 0.3, so with 20 m before the piece the result is 23.
    const float fraction = toStart + toEnd > 0.0f ? toStart / (toStart + toEnd) : 0.0f;
    const float distance = before + fraction * spline.points[piece].segmentLength;
    if (outDistance != nullptr)
        *outDistance = distance;
    // Not clamped to the spline: where the road ends early the start can be negative, and the end
    // can exceed the spline's length.
    if (outStart != nullptr)
        *outStart = distance - behind;
    if (outEnd != nullptr)
        *outEnd = distance + ahead;
    return true;
}

bool BuildRoadSpline(const Vector4& position, const Vector4& direction, float behind, float ahead, PathSpline& spline,
                     float* outDistance, float* outStart, float* outEnd, bool relative)
{
    const AIData* data = PublishedGraph();
    return data != nullptr &&
           BuildRoadSpline(*data, position, direction, behind, ahead, spline, outDistance, outStart, outEnd, relative);
}
