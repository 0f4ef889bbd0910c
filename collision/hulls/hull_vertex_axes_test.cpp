#include "collision/hulls/hull_vertex_axes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "collision/hulls/convex_hull_test_support.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

const float kRootThird = 0.57735027f;

// A fan over caller storage, filled at the vertex that half-edge e ends at.
struct Fan
{
    alignas(16) Vector4 entries[24];
    VertexFan fan;

    Fan(const TestHull& shape, uint32_t e, const Matrix44Affine* rotation = nullptr)
    {
        fan = {{shape.hull()}, entries, 24, 0, kNoIndex};
        if (rotation)
            fan.BuildRotated(e, *rotation);
        else
            fan.Build(e);
    }
    // Directions given by hand, for the worked cases.
    explicit Fan(std::initializer_list<Vector4> directions)
    {
        uint32_t n = 0;
        for (const Vector4& d : directions)
            entries[n++] = d;
        entries[n] = entries[0];
        entries[n + 1] = entries[1];
        fan = {{nullptr}, entries, 24, n, 0};
    }
};

::testing::AssertionResult BestIs(const Vector4& best, float x, float y, float z, float w,
                                  float tolerance = 1e-5f)
{
    const float want[4] = {x, y, z, w}, got[4] = {best.x, best.y, best.z, best.w};
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(got[i] - want[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "best (" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3] << "), want ("
                   << x << ", " << y << ", " << z << ", " << w << ")";
    return ::testing::AssertionSuccess();
}

TEST(FanAxes, WorkedPointCaseKeepsTheFirstOfEqualCandidates)
{
    // A box corner seen as a fan: faces separate by 1, edge-vertex axes by sqrt(2); the first
    // direction's edge axis wins and the equal ones after it do not replace it.
    const Fan f({{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}});
    Vector4 best = {1, 0, 0, -1e30f};
    f.fan.SeparatingAxisFanPoint({1, 1, 1, 0}, best);
    EXPECT_TRUE(BestIs(best, 0, kRootHalf, kRootHalf, std::sqrt(2.0f)));
    // An edge axis must also lean away from the fan's own neighbouring edges: at (1, -1, 1) the
    // axes off -x and -z point back along -y, and only the one off -y is admitted.
    best = {1, 0, 0, -1e30f};
    f.fan.SeparatingAxisFanPoint({1, -1, 1, 0}, best);
    EXPECT_TRUE(BestIs(best, kRootHalf, 0, kRootHalf, std::sqrt(2.0f)));
    // A best axis nothing beats stays, sign and all.
    best = {0, 0, -1, 5};
    f.fan.SeparatingAxisFanPoint({1, 1, 1, 0}, best);
    EXPECT_TRUE(LanesEqual(best, 0, 0, -1, 5));
    // p = 0: no edge-vertex axis; the first face (prev x cur of direction 0) with separation 0.
    best = {1, 0, 0, -1};
    f.fan.SeparatingAxisFanPoint({0, 0, 0, 0}, best);
    EXPECT_TRUE(BestIs(best, 0, 1, 0, 0));
    // An empty fan changes nothing.
    Fan empty({{1, 0, 0, 0}});
    empty.fan.count = 0;
    best = {1, 0, 0, -1};
    empty.fan.SeparatingAxisFanPoint({1, 1, 1, 0}, best);
    EXPECT_TRUE(LanesEqual(best, 1, 0, 0, -1));
}

TEST(FanAxes, EdgeEdgeCandidateWhenNoEdgeVertexAxisIsAdmitted)
{
    // The octahedron's top vertex and a segment end above its edge towards +x, the segment
    // running along +y: the edges cross, and their common normal (1, 0, 1)/sqrt(2) separates by 1.
    // The segment's direction rejects every edge-vertex axis and the faces that would beat it.
    const TestHull octa = TestHull::Octahedron();
    const uint32_t e = octa.VertexEdge(4) ^ 1u; // ends at (0, 0, 1)
    const Fan f(octa, e);
    ASSERT_EQ(f.fan.count, 4u);
    const float s = kRootHalf;
    SegmentFeatures segment;
    segment.SetFromEndPoints({0.5f + s, -1, 0.5f + s, 0}, {0.5f + s, 1, 0.5f + s, 0});
    const Vector4 p = {0.5f + s, -1, -0.5f + s, 0};
    Vector4 best = {0, 0, 0, -1e30f};
    f.fan.SeparatingAxisFanSegmentEnd(segment, 0, p, best);
    EXPECT_TRUE(BestIs(best, kRootHalf, 0, kRootHalf, 1));

    // Through the driver the segment-first stage finds nothing better: the axis is not turned.
    best = {0, 0, 0, -1e30f};
    HullVertexAxesVsSegmentEnd(f.fan, segment, Identity(), e, 0, best);
    EXPECT_TRUE(BestIs(best, kRootHalf, 0, kRootHalf, 1));
}

TEST(FanAxes, EdgeEdgeSignFollowsTheBestAxisWhenBothSidesAdmitIt)
{
    // Two fan edges along x and y; a target fan whose directions above and below the plane turn
    // away both of the first fan's faces. At p = 0 no edge-vertex axis exists, and the first
    // edge-edge axis, x cross y, lies in every cone either way round: its sign follows the best
    // axis held so far.
    const Fan first({{1, 0, 0, 0}, {0, 1, 0, 0}});
    const Fan target({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}, {0, 0, 1, 0}, {-1, 0, 0, 0}});
    Vector4 best = {0, 0, 1, -1};
    first.fan.SeparatingAxisFanFan(target.fan, {0, 0, 0, 0}, best);
    EXPECT_TRUE(BestIs(best, 0, 0, 1, 0));
    best = {0, 0, -1, -1};
    first.fan.SeparatingAxisFanFan(target.fan, {0, 0, 0, 0}, best);
    EXPECT_TRUE(BestIs(best, 0, 0, -1, 0));
    // Without edge-edge candidates (the vertex form) nothing is admitted.
    best = {0, 0, 1, -1};
    first.fan.SeparatingAxisFanFanVertex(target.fan, {0, 0, 0, 0}, best);
    EXPECT_TRUE(LanesEqual(best, 0, 0, 1, -1));
}

TEST(FanAxes, FeatureFirstFacesAndEdges)
{
    const TestHull cube = TestHull::Cube();
    const Fan f(cube, cube.VertexEdge(7) ^ 1u); // at (1, 1, 1): directions -x, -y, -z
    BoxFeatures box;
    box.Build({3, 3, 3, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, Splat(1), Splat(1), Splat(1));
    // p = 0: only the corner's faces, at separation 0; corner 0's faces look along -x, -y, -z and
    // the fan admits -x first.
    Vector4 best = {0, 0, 0, -1};
    SeparatingAxisBoxCornerFan(box, f.fan, 0, {0, 0, 0, 0}, best);
    EXPECT_TRUE(BestIs(best, -1, 0, 0, 0));
    // Corner 7's faces look along +x, +y, +z, against every fan direction: all rejected, and
    // the edge-vertex axes with them.
    best = {0, 0, 0, -1};
    SeparatingAxisBoxCornerFan(box, f.fan, 7, {-1, -1, -1, 0}, best);
    EXPECT_TRUE(LanesEqual(best, 0, 0, 0, -1));

    // A triangle offers N then -N: with p in its plane both separate by 0 and N keeps the tie.
    TriangleFeatures triangle;
    triangle.Build({0, 0, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0});
    const Fan flat({{1, 0, 0, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0}});
    best = {0, 0, 0, -1};
    SeparatingAxisTriangleCornerFan(triangle, flat.fan, 0, {0.5f, 0.5f, 0, 0}, best);
    EXPECT_TRUE(BestIs(best, 0, 0, 1, 0));
    // Below the plane -N wins; a fan leaning against -N by more than the tolerance rejects it.
    best = {0, 0, 0, -1};
    SeparatingAxisTriangleCornerFan(triangle, flat.fan, 0, {0, 0, -3, 0}, best);
    EXPECT_TRUE(BestIs(best, 0, 0, -1, 3));
    const Fan leaning({{1, 0, 0, 0}, {0, 1, 0.0001f, 0}, {-1, 0, 0, 0}});
    best = {0, 0, 0, -1};
    SeparatingAxisTriangleCornerFan(triangle, leaning.fan, 0, {0, 0, -3, 0}, best);
    EXPECT_NE(best.z, -1.0f);
    // Exactly at the tolerance still rejects: the comparisons are strict.
    const Fan edge({{1, 0, 0, 0}, {0, 1, 1e-5f, 0}, {-1, 0, 0, 0}});
    best = {0, 0, 0, -1};
    SeparatingAxisTriangleCornerFan(triangle, edge.fan, 0, {0, 0, -3, 0}, best);
    EXPECT_NE(best.z, -1.0f);
}

TEST(HullVertexAxes, SecondStageWinnerIsTurnedTowardsTheOtherShape)
{
    // A box whose face looks straight at the cube's corner (1, 1, 1) from 2 away along
    // (1, 1, 1)/sqrt(3), touching it with its corner 0: the box's face separates by 2, more than
    // any candidate of the cube's corner, and the result points from the hull to the box.
    const TestHull cube = TestHull::Cube();
    const uint32_t h = cube.VertexEdge(7) ^ 1u;
    const Fan f(cube, h);
    const float r3 = kRootThird, r2 = kRootHalf, r6 = 0.40824829f;
    const Vector4 ax = {r3, r3, r3, 0}, ay = {r2, -r2, 0, 0}, az = {r6, r6, -2 * r6, 0};
    const Vector4 q = {1 + 2 * r3, 1 + 2 * r3, 1 + 2 * r3, 0};
    const Vector4 centre = {q.x + ax.x + ay.x + az.x, q.y + ax.y + ay.y + az.y, q.z + ax.z + ay.z + az.z, 0};
    BoxFeatures box;
    box.Build(centre, ax, ay, az, Splat(1), Splat(1), Splat(1));
    ASSERT_NEAR(box.entries[0].x, q.x, 1e-5);
    Vector4 best = {0, 0, 0, -1e30f};
    HullVertexAxesVsBoxCorner(f.fan, box, Identity(), h, 8, best); // 8 AND 7: corner 0
    EXPECT_TRUE(BestIs(best, r3, r3, r3, 2));
    // Corner 12 is corner 4.
    Vector4 viaFour = {0, 0, 0, -1e30f}, viaTwelve = {0, 0, 0, -1e30f};
    HullVertexAxesVsBoxCorner(f.fan, box, Identity(), h, 4, viaFour);
    HullVertexAxesVsBoxCorner(f.fan, box, Identity(), h, 12, viaTwelve);
    EXPECT_EQ(std::memcmp(&viaFour, &viaTwelve, 16), 0);
}

TEST(HullVertexAxes, PointsHullVerticesAndEmptyFans)
{
    const TestHull cube = TestHull::Cube();
    const uint32_t h = cube.VertexEdge(7) ^ 1u;
    const Fan f(cube, h);
    // A point out along (1, 1, 1): the edge-vertex axes separate by 2*sqrt(2) of the offset (2, 2, 2).
    Vector4 best = {0, 0, 0, -1e30f};
    HullVertexAxesVsPoint(f.fan, {3, 3, 3, 0}, Identity(), h, 0, best);
    EXPECT_NEAR(best.w, 2 * std::sqrt(2.0f), 1e-5);
    const Matrix44Affine identity = Identity();
    // The same hull at the same vertex through the identity: p = 0, and the vertex's own cone
    // turns away every face of itself, so nothing is admitted.
    const Fan other(cube, h, &identity);
    best = {0, 0, 0, -1};
    HullVertexAxesVsHullVertex(f.fan, other.fan, identity, h, h, best);
    EXPECT_TRUE(LanesEqual(best, 0, 0, 0, -1));
    // Two cubes corner to corner along (1, 1, 1), the second turned by nothing and moved by
    // (3, 3, 3): its vertex 0 at (2, 2, 2).
    Matrix44Affine moved = identity;
    moved.rows[3] = {3, 3, 3, 0};
    const uint32_t g = cube.VertexEdge(0) ^ 1u;
    const Fan second(cube, g, &moved);
    best = {0, 0, 0, -1e30f};
    HullVertexAxesVsHullVertex(f.fan, second.fan, moved, h, g, best);
    EXPECT_GT(best.w, 1.0f);
    EXPECT_GT(best.x + best.y + best.z, 1.0f); // towards the second cube

    // Empty fans skip the vertex.
    Fan empty(cube, h);
    empty.fan.count = 0;
    best = {1, 0, 0, -5};
    HullVertexAxesVsPoint(empty.fan, {3, 3, 3, 0}, identity, h, 0, best);
    HullVertexAxesVsHullVertex(empty.fan, second.fan, moved, h, g, best);
    HullVertexAxesVsHullVertex(f.fan, empty.fan, moved, h, g, best);
    EXPECT_TRUE(LanesEqual(best, 1, 0, 0, -5));

    // The point record form: off, beaten, raised.
    const PointFeatures point = {{3, 3, 3, 0}};
    uint32_t outHalfEdge = 77;
    uint8_t flag = 9;
    best = {1, 0, 0, -1e30f};
    HullVertexAxesVsPointRecord(point, f.fan, h, 0, outHalfEdge, best, flag);
    EXPECT_TRUE(LanesEqual(best, 1, 0, 0, -1e30f));
    EXPECT_EQ(outHalfEdge, 77u);
    EXPECT_EQ(flag, 9);
    best = {1, 0, 0, 100};
    HullVertexAxesVsPointRecord(point, f.fan, h, 1, outHalfEdge, best, flag);
    EXPECT_TRUE(LanesEqual(best, 1, 0, 0, 100));
    EXPECT_EQ(outHalfEdge, 77u);
    EXPECT_EQ(flag, 9);
    best = {1, 0, 0, -1e30f};
    HullVertexAxesVsPointRecord(point, f.fan, h, 1, outHalfEdge, best, flag);
    EXPECT_NEAR(best.w, 2 * std::sqrt(2.0f), 1e-5);
    EXPECT_EQ(outHalfEdge, h);
    EXPECT_EQ(flag, 1);
}
} // namespace
