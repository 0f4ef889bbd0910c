/*
 * Measures, samples and reshapes a road path held as a row of points, each tied to a road node by
 * index. Lengths are sums of straight chords, while a place between two points comes from the
 * Hermite curve, with the fraction of the chord as its parameter. Queries by length go through
 * FindPieceAtDistance; queries by position walk the pieces from the first. ApplyLateralOffset
 * moves points off their nodes, so ProjectPosition and LateralOffsetOf measure against the nodes,
 * while the other searches use the points where they now stand.
 */
#include "ai/ai_path.h"

#include <algorithm>
#include <cmath>

#include "ai/road_path_planners.h"
#include "resource/ai_data.h"

namespace
{
float PieceLength(const AIPathPoint& a, const AIPathPoint& b)
{
    const float dx = b.x - a.x, dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

void Hermite(const AIPathPoint& a, const AIPathPoint& b, float t, float& x, float& z)
{
    // The weights give exactly a at t = 0 and b at t = 1. Halfway they are 0.5 for each point,
    // 0.125 for a's tangent and -0.125 for b's, so equal tangents cancel there and the curve
    // passes through the middle of the chord.
    const float t2 = t * t, t3 = t2 * t;
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h01 = -2.0f * t3 + 3.0f * t2;
    const float h11 = t3 - t2;
    x = h00 * a.x + h10 * a.tangentX + h01 * b.x + h11 * b.tangentX;
    z = h00 * a.z + h10 * a.tangentZ + h01 * b.z + h11 * b.tangentZ;
}

KoMathVPU::Vector4 FlatUnit(float x, float z)
{
    // A zero length gives a default vector instead of a division by zero, so callers needing a
    // real direction must make sure the input has one.
    const float length = std::sqrt(x * x + z * z);
    return length > 0.0f ? KoMathVPU::Vector4{x / length, 0.0f, z / length, 0.0f} : KoMathVPU::Vector4{};
}

float NodeHeight(const AIData& data, int16_t node)
{
    // The sign is tested before the cast, since -1 as uint16_t would become 65535 and ask for a
    // node far up the table.
    const AIRoadNode* n = node >= 0 ? data.Node(uint16_t(node)) : nullptr;
    return n != nullptr ? n->y : 0.0f;
}

// Squared flat distance from (x, z) to the segment a-b.
float SegmentDistanceSquared(const AIPathPoint& a, const AIPathPoint& b, float x, float z)
{
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float lengthSquared = dx * dx + dz * dz;
    // A segment of no length is treated as the point a. The clamp makes positions beyond either
    // end measure to that end rather than to the endless line.
    float t = lengthSquared > 0.0f ? ((x - a.x) * dx + (z - a.z) * dz) / lengthSquared : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float px = a.x + dx * t - x, pz = a.z + dz * t - z;
    return px * px + pz * pz;
}
} // namespace

bool AIPath::NeedsRefill() const
{
    // The first test also guards the second: points[0] is read only with at least 8 points. With
    // 20 points the answer depends on whether the first one has been moved; with 32 or more it is
    // false.
    return count < kRefillBelow || (count < kRefillUnmovedBelow && points[0].offset == 0);
}

int32_t AIPath::FindPieceAtDistance(float d, float& fraction) const
{
    fraction = 0.0f;
    if (count < 2 || d < 0.0f)
        return 0;
    float travelled = 0.0f;
    // Both bounds are needed: the first keeps to the points in use, the second keeps i + 1 inside
    // the array should count exceed kPoints.
    for (int32_t i = 0; i + 1 < count && i + 1 < kPoints; ++i)
    {
        const float length = PieceLength(points[i], points[i + 1]);
        // With chords of 10 and 20, d = 15 passes the first piece and gives piece 1 with fraction
        // 5 / 20 = 0.25. A length falling exactly on a point ends the earlier piece, so d = 10
        // gives piece 0 with fraction 1.
        if (travelled + length >= d)
        {
            fraction = length > 0.0f ? (d - travelled) / length : 0.0f;
            return i;
        }
        travelled += length;
    }
    return std::min(count, kPoints) - 1;
}

bool AIPath::PointAtDistance(float& x, float& z, float d) const
{
    if (count < 1)
        return false;
    float fraction = 0.0f;
    const int32_t i = FindPieceAtDistance(d, fraction);
    // The last point starts no piece, so there is no curve to evaluate. A path of one point also
    // ends here, as the search returns 0 for it.
    if (i + 1 >= std::min(count, kPoints))
    {
        x = points[i].x;
        z = points[i].z;
        return true;
    }
    Hermite(points[i], points[i + 1], fraction, x, z);
    return true;
}

bool AIPath::PointAtDistance3D(const AIData& data, KoMathVPU::Vector4& position, float d,
                               KoMathVPU::Vector4* direction) const
{
    if (count < 1)
        return false;
    float fraction = 0.0f;
    const int32_t i = FindPieceAtDistance(d, fraction);
    const AIPathPoint& a = points[i];
    if (i + 1 >= std::min(count, kPoints))
    {
        position = {a.x, NodeHeight(data, a.node), a.z, 1.0f};
        if (direction != nullptr)
            *direction = FlatUnit(a.tangentX, a.tangentZ);
        return true;
    }
    const AIPathPoint& b = points[i + 1];
    float x = 0.0f, z = 0.0f;
    Hermite(a, b, fraction, x, z);
    // Heights come from the nodes because the points hold only x and z. They are blended linearly:
    // heights 2 and 4 at fraction 0.25 give 2.5.
    const float ya = NodeHeight(data, a.node), yb = NodeHeight(data, b.node);
    position = {x, ya + (yb - ya) * fraction, z, 1.0f};
    // This blends the two tangents and is not the derivative of the curve, so it can differ a
    // little from the way the position really moves.
    if (direction != nullptr)
        *direction = FlatUnit(a.tangentX + (b.tangentX - a.tangentX) * fraction,
                              a.tangentZ + (b.tangentZ - a.tangentZ) * fraction);
    return true;
}

bool AIPath::IsPointNear(float x, float z, float radius) const
{
    for (int32_t i = 0; i + 1 < count && i + 1 < kPoints; ++i)
    {
        const float dx = points[i].x - x, dz = points[i].z - z;
        if (dx * dx + dz * dz <= radius * radius)
            return true;
    }
    return false;
}

bool AIPath::FirstDirection(KoMathVPU::Vector4& out) const
{
    if (count < 2)
        return false;
    // This is the chord, not the first tangent. Two points on the same spot still return true,
    // with FlatUnit's default vector.
    out = FlatUnit(points[1].x - points[0].x, points[1].z - points[0].z);
    return true;
}

bool AIPath::IsBlockedAt(float x, float z, float d, float maximumLength) const
{
    float tested = 0.0f;
    for (int32_t i = 0; i + 1 < count && i + 1 < kPoints; ++i)
    {
        // The piece is tested before its length is added. With pieces of 30 and a maximum of 50,
        // the first two are tested and the third is not, as the sum has then reached 60.
        if (SegmentDistanceSquared(points[i], points[i + 1], x, z) <= d * d)
            return true;
        tested += PieceLength(points[i], points[i + 1]);
        if (tested >= maximumLength)
            break;
    }
    return false;
}

void AIPath::ApplyLateralOffset(const AIData& data, float offset, float start, bool includeMoved)
{
    const int32_t n = std::min(count, kPoints);
    // The lengths are those of the path as it was, before any point moves.
    float lengths[kPoints];
    float travelled = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        lengths[i] = travelled;
        if (i + 1 < n)
            travelled += PieceLength(points[i], points[i + 1]);
    }
    for (int32_t i = 0; i < n; ++i)
    {
        AIPathPoint& p = points[i];
        const AIRoadNode* node = p.node >= 0 ? data.Node(uint16_t(p.node)) : nullptr;
        // Skipped points stay where they are, but their chords still count in the lengths measured
        // above.
        if (node == nullptr || node->IsFlagged() || (!includeMoved && p.offset != 0))
            continue;
        float o = offset;
        // With offset 4 and start 20, a point at length 70 gets 4 * (1 - 50 / 100) = 2. From
        // length 120 on the offset is 0, which puts the point back on its node rather than leaving
        // it alone.
        if (lengths[i] >= start)
            o = offset * std::max(0.0f, 1.0f - (lengths[i] - start) / kOffsetFade);
        // A negative room would hand clamp a lower bound above its upper one, which is undefined,
        // so it counts as none.
        const float room = std::max(node->room, 0.0f);
        o = std::clamp(o, -room, room);
        const KoMathVPU::Vector4 along = FlatUnit(p.tangentX, p.tangentZ);
        // The new place is worked out from the node, not from the point's present place, so
        // repeated calls replace the offset instead of adding to it. For a tangent along +x, a
        // positive offset moves the point towards +z. The tangents are not recomputed here.
        p.x = node->x - along.z * o;
        p.z = node->z + along.x * o;
    }
}

namespace
{
const AIRoadNode* PointNode(const AIData& data, const AIPathPoint& p)
{
    return p.node >= 0 ? data.Node(uint16_t(p.node)) : nullptr;
}
} // namespace

void AIPath::ProjectPosition(const AIData& data, float x, float z, KoMathVPU::Vector4& position,
                             KoMathVPU::Vector4& direction) const
{
    const int32_t n = std::min(count, kPoints);
    // An empty path leaves both outputs untouched and nothing reports it, so the caller must give
    // them values beforehand or know that there are points.
    if (n < 1)
        return;
    for (int32_t i = 0; i + 1 < n; ++i)
    {
        const AIRoadNode* a = PointNode(data, points[i]);
        const AIRoadNode* b = PointNode(data, points[i + 1]);
        if (a == nullptr || b == nullptr)
            continue;
        // The across-line of a node runs along its point's left-hand normal.
        auto across = [x, z](const AIRoadNode& node, const AIPathPoint& p, float& qx, float& qz)
        {
            const KoMathVPU::Vector4 t = FlatUnit(p.tangentX, p.tangentZ);
            const float nx = -t.z, nz = t.x;
            // The signed distance along the normal gives the foot of the position on this node's
            // across-line.
            const float s = (x - node.x) * nx + (z - node.z) * nz;
            qx = node.x + nx * s;
            qz = node.z + nz * s;
        };
        float q0x = 0.0f, q0z = 0.0f, q1x = 0.0f, q1z = 0.0f;
        across(*a, points[i], q0x, q0z);
        across(*b, points[i + 1], q1x, q1z);
        const float dx = q1x - q0x, dz = q1z - q0z;
        const float lengthSquared = dx * dx + dz * dz;
        // The share of the way from one foot to the other. With nodes at x = 0 and x = 10 on a
        // straight road along x, the position (4, 3) has its feet at (0, 3) and (10, 3), so t is
        // 0.4 and the result lies at x = 4 on the road's line.
        const float t = lengthSquared > 0.0f ? ((x - q0x) * dx + (z - q0z) * dz) / lengthSquared : 0.0f;
        // Above 1 the position has passed the second across-line and the next piece is tried.
        // Below 0 it is accepted and clamped to the first node, so a position behind the path
        // lands on its start.
        if (!(t <= 1.0f))
            continue;
        const float c = std::clamp(t, 0.0f, 1.0f);
        position = {a->x + (b->x - a->x) * c, a->y + (b->y - a->y) * c, a->z + (b->z - a->z) * c, 1.0f};
        direction = FlatUnit(points[i].tangentX + (points[i + 1].tangentX - points[i].tangentX) * c,
                             points[i].tangentZ + (points[i + 1].tangentZ - points[i].tangentZ) * c);
        return;
    }
    const AIPathPoint& last = points[n - 1];
    const AIRoadNode* node = PointNode(data, last);
    position = node != nullptr ? KoMathVPU::Vector4{node->x, node->y, node->z, 1.0f}
                               : KoMathVPU::Vector4{last.x, 0.0f, last.z, 1.0f};
    direction = FlatUnit(last.tangentX, last.tangentZ);
}

float AIPath::DistanceAlong(const AIData& data, float x, float z) const
{
    const int32_t n = std::min(count, kPoints);
    float travelled = 0.0f;
    for (int32_t i = 0; i + 1 < n; ++i)
    {
        const AIPathPoint& a = points[i];
        const AIPathPoint& b = points[i + 1];
        const float length = PieceLength(a, b);
        const AIRoadNode* node = PointNode(data, a);
        if (length > 0.0f && node != nullptr)
        {
            const float ux = (b.x - a.x) / length, uz = (b.z - a.z) / length;
            const float along = (x - a.x) * ux + (z - a.z) * uz;
            const float side = std::fabs((x - a.x) * -uz + (z - a.z) * ux);
            // On the outside of a bend a position can lie beyond the end of one piece and before
            // the start of the next. Neither holds it, and unless a later piece does, the whole
            // length is returned.
            if (along >= 0.0f && along <= length && side <= node->room)
                return travelled + along;
        }
        travelled += length;
    }
    return travelled;
}

float AIPath::LateralOffsetOf(const AIData& data, float x, float z) const
{
    const int32_t n = std::min(count, kPoints);
    if (n < 2)
        return 0.0f;
    // The last piece is the fallback for a position that has passed the end of them all.
    int32_t piece = n - 2;
    for (int32_t i = 0; i + 1 < n; ++i)
    {
        const AIRoadNode* a = PointNode(data, points[i]);
        const AIRoadNode* b = PointNode(data, points[i + 1]);
        // A positive product means the position is still on a's side of the line through b square
        // to the piece. The first such piece is taken, even if the position lies behind its start.
        if (a != nullptr && b != nullptr && (x - b->x) * (a->x - b->x) + (z - b->z) * (a->z - b->z) > 0.0f)
        {
            piece = i;
            break;
        }
    }
    const AIRoadNode* a = PointNode(data, points[piece]);
    const AIRoadNode* b = PointNode(data, points[piece + 1]);
    if (a == nullptr || b == nullptr)
        return 0.0f;
    const float dx = b->x - a->x, dz = b->z - a->z;
    const float lengthSquared = dx * dx + dz * dz;
    if (!(lengthSquared > 0.0f))
        return 0.0f;
    const float t = std::clamp(((x - a->x) * dx + (z - a->z) * dz) / lengthSquared, 0.0f, 1.0f);
    // The piece runs between the two nodes, not between the points: an offset is measured from
    // the road's own line, the line ApplyLateralOffset moves the points off. Measured from points
    // already moved, an avoidance would take the offset it chose as where the road is, and swing
    // the path from side to side frame by frame.
    AIPathPoint from = points[piece], to = points[piece + 1];
    from.x = a->x, from.z = a->z;
    to.x = b->x, to.z = b->z;
    float hx = 0.0f, hz = 0.0f;
    Hermite(from, to, t, hx, hz);
    const float length = std::sqrt(lengthSquared);
    // The chord's left-hand normal.
    return ((x - hx) * -dz + (z - hz) * dx) / length;
}

float AIPath::MaxTurnWithin(float x, float z, float distance) const
{
    const int32_t n = std::min(count, kPoints);
    if (n < 3)
        return 0.0f;
    int32_t nearest = 0;
    float best = SegmentDistanceSquared(points[0], points[1], x, z);
    for (int32_t i = 1; i + 1 < n; ++i)
        if (const float d = SegmentDistanceSquared(points[i], points[i + 1], x, z); d < best)
        {
            best = d;
            nearest = i;
        }
    const AIPathPoint& a = points[nearest];
    const AIPathPoint& b = points[nearest + 1];
    const float length = PieceLength(a, b);
    float into = length > 0.0f ? ((x - a.x) * (b.x - a.x) + (z - a.z) * (b.z - a.z)) / length : 0.0f;
    into = std::clamp(into, 0.0f, length);
    // What remains of the nearest piece is the length to the first point where the path can turn;
    // a turn counts while the length to its point is within the distance.
    float travelled = length - into;
    float left = 0.0f, right = 0.0f;
    constexpr float kPi = 3.14159265358979f;
    for (int32_t i = nearest + 1; i + 1 < n && travelled <= distance; ++i)
    {
        float turn = std::atan2(points[i + 1].z - points[i].z, points[i + 1].x - points[i].x) -
                     std::atan2(points[i].z - points[i - 1].z, points[i].x - points[i - 1].x);
        // The difference of two headings can leave the range by a full circle: from 170 to -170
        // degrees it is -340, which wraps to a left turn of 20.
        while (turn > kPi)
            turn -= 2.0f * kPi;
        while (turn <= -kPi)
            turn += 2.0f * kPi;
        if (turn > 0.0f)
            left += turn;
        else
            right -= turn;
        travelled += PieceLength(points[i], points[i + 1]);
    }
    // The sides are not added together, so an S-bend of 0.5 left and 0.3 right counts as 0.5, not
    // 0.8.
    return std::max(left, right);
}

void AIPath::ExtendStraight(const AIData& data)
{
    if (count < 2 || count >= kPoints)
        return;
    const AIPathPoint& a = points[count - 2];
    const AIPathPoint& b = points[count - 1];
    ExtendPathStraight(*this, data, b.x - a.x, b.z - a.z);
    // The tangents are computed after the extension so that they take in the points it added.
    ComputePathTangents(*this);
}

// A loop can assign the result to its index: removing point 3 returns 2, and the loop's step leads
// to 3 again, which now holds the former point 4. The neighbours keep their tangent and turn
// values as they were.
int32_t AIPath::RemovePoint(int32_t index)
{
    const int32_t n = std::min(count, kPoints);
    if (index < 0 || index >= n)
        return index - 1;
    for (int32_t i = index; i + 1 < n; ++i)
        points[i] = points[i + 1];
    count = n - 1;
    return index - 1;
}
