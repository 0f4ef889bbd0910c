#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "collision/hulls/convex_hull.h"
#include "collision/hulls/convex_hull_test_support.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;


// The box fixture's corner i: x from bit 2, y from bit 1, z from bit 0.
Vector4 Corner(uint32_t i, float hx, float hy, float hz)
{
    return {i & 4 ? hx : -hx, i & 2 ? hy : -hy, i & 1 ? hz : -hz, 0};
}

TEST(HullAccessors, PositionsAndDirectionsOfHalfEdges)
{
    const TestHull box = TestHull::Box(1, 2, 3);
    const ConvexHull& hull = *box.hull();
    for (uint32_t h = 0; h < hull.halfEdgesCount; ++h)
    {
        const uint32_t head = box.HalfEdge(h).headVertex;
        const uint32_t tail = box.HalfEdge(h ^ 1u).headVertex;
        const Vector4 p = Corner(head, 1, 2, 3), q = Corner(tail, 1, 2, 3);
        Vector4 a, b;
        hull.GetHeadPosition(a, h);
        EXPECT_TRUE(LanesEqual(a, p.x, p.y, p.z, 0));
        hull.GetHeadPositionCopy(a, h);
        EXPECT_TRUE(LanesEqual(a, p.x, p.y, p.z, 0));
        hull.GetHalfEdgeEnds(h, a, b);
        EXPECT_TRUE(LanesEqual(a, q.x, q.y, q.z, 0));
        EXPECT_TRUE(LanesEqual(b, p.x, p.y, p.z, 0));

        // The box's edges run along one axis, so the unit direction is a signed axis exactly.
        const Vector4 want = {p.x == q.x ? 0 : (p.x > q.x ? 1.0f : -1.0f),
                              p.y == q.y ? 0 : (p.y > q.y ? 1.0f : -1.0f),
                              p.z == q.z ? 0 : (p.z > q.z ? 1.0f : -1.0f), 0};
        const uint32_t index = h;
        ConvexHull::GetHalfEdgeDirection(a, &hull, index);
        EXPECT_TRUE(LanesEqual(a, want.x, want.y, want.z, 0)) << h;
        hull.GetHalfEdgeDirectionOf(b, h);
        EXPECT_EQ(std::memcmp(&a, &b, 16), 0);
        hull.GetHalfEdgeDirectionOfCopy(b, h);
        EXPECT_EQ(std::memcmp(&a, &b, 16), 0);

        // The edges after h in its face and in its twin's.
        Vector4 first, second, n1, n2;
        hull.GetAdjacentEdgeDirections(h, first, second);
        hull.GetHalfEdgeDirectionOf(n1, box.HalfEdge(h).next);
        hull.GetHalfEdgeDirectionOf(n2, box.HalfEdge(h ^ 1u).next);
        EXPECT_EQ(std::memcmp(&first, &n1, 16), 0);
        EXPECT_EQ(std::memcmp(&second, &n2, 16), 0);
    }
    // A slanted edge: the tetrahedron's 0 -> 1 runs (0, -2, -2) over a length of 2*sqrt(2).
    const TestHull tetra = TestHull::Tetrahedron();
    const uint32_t h = tetra.VertexEdge(0);
    ASSERT_EQ(tetra.HalfEdge(h).headVertex, 1u);
    Vector4 d;
    tetra.hull()->GetHalfEdgeDirectionOf(d, h);
    EXPECT_TRUE(LanesNear(d, 0, -0.70710678f, -0.70710678f, 0, 2));
}

TEST(HullAccessors, FaceNormalsPointOutWithWZero)
{
    const TestHull box = TestHull::Box(1, 2, 3);
    // Faces in the fixture's order: +x, -x, +y, -y, +z, -z.
    const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (uint32_t f = 0; f < 6; ++f)
    {
        Vector4 n, copy;
        const uint32_t face = f;
        ConvexHull::GetFaceNormal(n, box.hull(), face);
        EXPECT_TRUE(LanesNear(n, normals[f][0], normals[f][1], normals[f][2], 0, 2)) << f;
        EXPECT_EQ(n.w, 0.0f);
        ConvexHull::GetFaceNormalCopy(copy, box.hull(), face);
        EXPECT_EQ(std::memcmp(&n, &copy, 16), 0);
    }
    // The tetrahedron's face {0, 1, 2} looks along (1, 1, -1)/sqrt(3).
    const TestHull tetra = TestHull::Tetrahedron();
    Vector4 n;
    ConvexHull::GetFaceNormal(n, tetra.hull(), 0);
    const float c = 0.57735027f;
    EXPECT_TRUE(LanesNear(n, c, c, -c, 0, 4));
}

TEST(HullAccessors, DifferencesFromAHullVertex)
{
    const TestHull box = TestHull::Box(1, 2, 3);
    const HullHandle handle = {box.hull()};
    const uint32_t h = box.VertexEdge(0); // head: a neighbour of vertex 0
    const Vector4 head = box.Position(box.HalfEdge(h).headVertex);
    Matrix44Affine ignored;
    for (Vector4& row : ignored.rows)
        row = {kNaN, kNaN, kNaN, kNaN};

    Vector4 out;
    HullVertexDifferencePoint(out, handle, {10, 20, 30, 40}, ignored, h);
    EXPECT_TRUE(LanesEqual(out, 10 - head.x, 20 - head.y, 30 - head.z, 40));

    Vector4 points[10];
    for (uint32_t i = 0; i < 10; ++i)
        points[i] = {float(i), float(10 * i), 0, 1};
    HullVertexDifferencePointArray(out, handle, points, ignored, h, 3);
    EXPECT_TRUE(LanesEqual(out, 3 - head.x, 30 - head.y, -head.z, 1));
    HullVertexDifferencePointArrayCopy(out, handle, points, ignored, h, 3);
    EXPECT_TRUE(LanesEqual(out, 3 - head.x, 30 - head.y, -head.z, 1));
    // Box corners by index AND 7: 9 reads corner 1.
    HullVertexDifferenceBoxCorner(out, handle, points, ignored, h, 9);
    EXPECT_TRUE(LanesEqual(out, 1 - head.x, 10 - head.y, -head.z, 1));
    HullVertexDifferenceBoxCorner(out, handle, points, ignored, h, 7);
    EXPECT_TRUE(LanesEqual(out, 7 - head.x, 70 - head.y, -head.z, 1));

    // Against a second hull: B's head mapped as a point into A's frame.
    const TestHull cube = TestHull::Cube();
    const HullHandle other = {cube.hull()};
    const uint32_t g = cube.VertexEdge(7);
    const Vector4 q = cube.Position(cube.HalfEdge(g).headVertex);
    Matrix44Affine m;
    m.rows[0] = {0, 1, 0, 0};
    m.rows[1] = {-1, 0, 0, 0};
    m.rows[2] = {0, 0, 1, 0};
    m.rows[3] = {5, 6, 7, 0};
    HullVertexDifferenceHull(out, handle, other, m, h, g);
    EXPECT_TRUE(LanesEqual(out, -q.y + 5 - head.x, q.x + 6 - head.y, q.z + 7 - head.z, 0));
    // The same hull through the identity at the same half-edge: zero.
    HullVertexDifferenceHull(out, handle, handle, Identity(), h, h);
    EXPECT_TRUE(LanesEqual(out, 0, 0, 0, 0));
}

TEST(HullAccessors, IsVertexExtremeAlongTheRotatedDirection)
{
    const TestHull cube = TestHull::Cube();
    // Any half-edge entering the vertex names it.
    auto entering = [&](uint32_t v) { return cube.VertexEdge(v) ^ 1u; };
    auto extreme = [&](uint32_t v, const Matrix44Affine& m, const Vector4& d)
    {
        Vector4 mask;
        ConvexHull::IsVertexExtreme(mask, cube.hull(), entering(v), m, d);
        return mask;
    };
    const Matrix44Affine identity = Identity();
    // Vertex 0's edges leave along +x, +y, +z. Perpendicular (s = 0) still passes.
    EXPECT_TRUE(MaskIs(extreme(0, identity, {0, 0, 1, 0}), true, true, true, true));
    EXPECT_TRUE(MaskIs(extreme(0, identity, {1, 1, 1, 0}), true, true, true, true));
    // s = -1e-5 exactly fails; just above passes.
    EXPECT_TRUE(MaskIs(extreme(0, identity, {-1e-5f, 0, 1, 0}), false, false, false, false));
    EXPECT_TRUE(MaskIs(extreme(0, identity, {-0.99e-5f, 0, 1, 0}), true, true, true, true));
    EXPECT_TRUE(MaskIs(extreme(7, identity, {1, 1, 1, 0}), false, false, false, false));
    EXPECT_TRUE(MaskIs(extreme(7, identity, {-1, -1, -1, 0}), true, true, true, true));
    EXPECT_TRUE(MaskIs(extreme(0, identity, {kNaN, 0, 1, 0}), false, false, false, false));
    // The direction goes through the basis rows: a quarter turn about z takes x to y. Vertex 2's
    // edges leave along +x, -y and +z.
    Matrix44Affine turn = identity;
    turn.rows[0] = {0, 1, 0, 0};
    turn.rows[1] = {-1, 0, 0, 0};
    turn.rows[3] = {100, 100, 100, 0}; // the translation plays no part
    EXPECT_TRUE(MaskIs(extreme(2, identity, {1, 0, 0, 0}), true, true, true, true));
    EXPECT_TRUE(MaskIs(extreme(2, turn, {1, 0, 0, 0}), false, false, false, false));
    EXPECT_TRUE(MaskIs(extreme(0, turn, {1, 0, 0, 0}), true, true, true, true));
    EXPECT_TRUE(MaskIs(extreme(0, turn, {0, 1, 0, 0}), false, false, false, false));
}

// Hulls of chosen vertex counts for the scans, which read only the count and the positions.
TestHull Cloud(uint32_t count, uint32_t seed)
{
    std::vector<HullPoint> points;
    uint32_t state = seed;
    auto next = [&]
    {
        state = state * 1664525u + 1013904223u;
        return double(int32_t(state >> 8) % 2001 - 1000) / 100.0;
    };
    for (uint32_t i = 0; i < count; ++i)
        points.push_back({next(), next(), next()});
    return TestHull(points, {});
}

float Projection(const Vector4& d, const Vector4& p)
{
    return (p.z * d.z + p.y * d.y) + p.x * d.x;
}

TEST(HullProjections, MatchAPlainLoop)
{
    const Vector4 directions[] = {{1, 0, 0, 0}, {0.3f, -0.8f, 0.52f, 0}, {-2, 1, 5, 9}};
    for (uint32_t count : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 13u})
        for (uint32_t seed : {1u, 2u, 3u})
        {
            const TestHull cloud = Cloud(count, seed);
            for (const Vector4& d : directions)
            {
                float lo = kMax, hi = -kMax;
                for (uint32_t v = 0; v < count; ++v)
                {
                    lo = std::min(lo, Projection(d, cloud.Position(v)));
                    hi = std::max(hi, Projection(d, cloud.Position(v)));
                }
                Vector4 max, outMin, outMax;
                ConvexHull::GetMaxProjection(max, cloud.hull(), d);
                EXPECT_TRUE(LanesEqual(max, hi, hi, hi, hi)) << count;
                ConvexHull::GetProjectionInterval(cloud.hull(), d, outMin, outMax);
                EXPECT_TRUE(LanesEqual(outMin, lo, lo, lo, lo)) << count;
                EXPECT_TRUE(LanesEqual(outMax, hi, hi, hi, hi)) << count;
                uint32_t low = kNoIndex, high = kNoIndex;
                ConvexHull::GetProjectionExtremeVertices(cloud.hull(), d, low, high);
                ASSERT_LT(low, count);
                ASSERT_LT(high, count);
                EXPECT_EQ(Projection(d, cloud.Position(low)), lo);
                EXPECT_EQ(Projection(d, cloud.Position(high)), hi);
            }
        }
}

TEST(HullProjections, TiesGoToTheLowestLaneThenTheHighestGroup)
{
    const Vector4 x = {1, 0, 0, 0};
    struct Case
    {
        std::vector<double> xs;
        uint32_t low, high;
    };
    const Case cases[] = {
        // Eight equal: lane 0 of the top group.
        {{1, 1, 1, 1, 1, 1, 1, 1}, 4, 4},
        // Five: the first group holds vertex 4 alone; its wrapped lanes do not count.
        {{1, 1, 1, 1, 1}, 4, 4},
        {{0, 5, 0, 0, -3}, 4, 1},
        // Six: lanes 0 and 1 from the top group, then 2 and 3 from the bottom one.
        {{1, 2, 1, 1, 1, 2}, 4, 5},
        {{2, 2, 9, 9, 2, 2}, 4, 2},
        // Within a lane the higher group is met first and kept; a later lane wins only strictly.
        {{7, 0, 0, 0, 7, 0, 0, 0, 7}, 5, 8},
        {{-1, 3, 3, 3, 3}, 0, 4},
    };
    for (const Case& c : cases)
    {
        std::vector<HullPoint> points;
        for (double v : c.xs)
            points.push_back({v, 0, 0});
        const TestHull cloud(points, {});
        uint32_t low, high;
        ConvexHull::GetProjectionExtremeVertices(cloud.hull(), x, low, high);
        EXPECT_EQ(low, c.low) << c.xs.size();
        EXPECT_EQ(high, c.high) << c.xs.size();
    }
}

TEST(HullProjections, NoVerticesGiveTheStartValues)
{
    TestHull cube = TestHull::Cube();
    cube.hull()->vertexCount = 0;
    Vector4 max = {1, 2, 3, 4}, lo, hi;
    ConvexHull::GetMaxProjection(max, cube.hull(), {1, 0, 0, 0});
    EXPECT_TRUE(LanesEqual(max, -kMax, -kMax, -kMax, -kMax));
    ConvexHull::GetProjectionInterval(cube.hull(), {1, 0, 0, 0}, lo, hi);
    EXPECT_TRUE(LanesEqual(lo, kMax, kMax, kMax, kMax));
    EXPECT_TRUE(LanesEqual(hi, -kMax, -kMax, -kMax, -kMax));
    uint32_t low = 0, high = 0;
    ConvexHull::GetProjectionExtremeVertices(cube.hull(), {1, 0, 0, 0}, low, high);
    EXPECT_EQ(low, kNoIndex);
    EXPECT_EQ(high, kNoIndex);
    // The scans count from vertexCount, not from the vertex table's count.
    cube.hull()->vertexCount = 1;
    ConvexHull::GetProjectionInterval(cube.hull(), {0, 0, 1, 0}, lo, hi);
    EXPECT_TRUE(LanesEqual(lo, -1, -1, -1, -1));
    EXPECT_TRUE(LanesEqual(hi, -1, -1, -1, -1));
}
} // namespace

namespace
{
TEST(HullAccessors, FaceVerticesWalkBackFromTheSecondHalfEdge)
{
    const TestHull box = TestHull::Box(1, 2, 3);
    // Face 0 is the loop 4, 6, 7, 5: from 6 back along the previous links.
    uint32_t out[8] = {99, 99, 99, 99, 99, 99, 99, 99};
    EXPECT_EQ(ConvexHull::GetFaceVertices(box.hull(), 0, 8, out), 4u);
    EXPECT_EQ(out[0], 6u);
    EXPECT_EQ(out[1], 4u);
    EXPECT_EQ(out[2], 5u);
    EXPECT_EQ(out[3], 7u);
    EXPECT_EQ(out[4], 99u);
    uint32_t two[3] = {99, 99, 99};
    EXPECT_EQ(ConvexHull::GetFaceVertices(box.hull(), 0, 2, two), 2u);
    EXPECT_EQ(two[2], 99u);
    uint32_t none[1] = {99};
    EXPECT_EQ(ConvexHull::GetFaceVertices(box.hull(), 0, 0, none), 0u);
    EXPECT_EQ(none[0], 99u) << "max 0 writes nothing";
    EXPECT_EQ(ConvexHull::GetFaceVertices(box.hull(), 6, 8, out), 0u) << "no such face";
    // A first half-edge that is its own next names no loop.
    box.HalfEdge(box.FaceEdge(1)).next = box.FaceEdge(1);
    EXPECT_EQ(ConvexHull::GetFaceVertices(box.hull(), 1, 8, out), 0u);
}
} // namespace
