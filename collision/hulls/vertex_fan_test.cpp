#include "collision/hulls/vertex_fan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "collision/hulls/convex_hull_test_support.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;


struct FanStorage
{
    alignas(16) Vector4 entries[40];
    VertexFan fan;

    FanStorage(const TestHull& shape, uint32_t capacity)
    {
        for (Vector4& e : entries)
            e = {-7, -7, -7, -7};
        fan = {{shape.hull()}, entries, capacity, 0, kNoIndex};
    }
};

bool Same(const Vector4& a, const Vector4& b)
{
    return std::memcmp(&a, &b, 16) == 0;
}

TEST(VertexFan, FillsInFanOrderWithTwoRepeats)
{
    const TestHull cube = TestHull::Cube();
    FanStorage s(cube, 24);
    const uint32_t e = cube.VertexEdge(7) ^ 1u; // ends at vertex 7
    s.fan.Build(e);
    ASSERT_EQ(s.fan.count, 3u);
    EXPECT_EQ(s.fan.key, e);
    EXPECT_TRUE(Same(s.entries[3], s.entries[0]));
    EXPECT_TRUE(Same(s.entries[4], s.entries[1]));
    EXPECT_TRUE(LanesEqual(s.entries[5], -7, -7, -7, -7));
    // The first entry points from the vertex back along e.
    EXPECT_TRUE(Same(s.entries[0], cube.hull()->Dir(e ^ 1u)));
    // Consecutive entries bound a face: their cross product points out of the cube at 7.
    for (uint32_t i = 0; i < 3; ++i)
    {
        const Vector4 &a = s.entries[i], &b = s.entries[i + 1];
        const float n[3] = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        EXPECT_GT(n[0] + n[1] + n[2], 0.5f) << i; // vertex 7 is (1, 1, 1)
    }
    // Every leaving edge of 7 is there once: -x, -y, -z.
    float sum[3] = {0, 0, 0};
    for (uint32_t i = 0; i < 3; ++i)
    {
        sum[0] += s.entries[i].x;
        sum[1] += s.entries[i].y;
        sum[2] += s.entries[i].z;
    }
    EXPECT_EQ(sum[0], -1);
    EXPECT_EQ(sum[1], -1);
    EXPECT_EQ(sum[2], -1);
}

TEST(VertexFan, KeepsAFanOfTheSameVertex)
{
    const TestHull cube = TestHull::Cube();
    FanStorage s(cube, 24);
    // Two different half-edges that end at vertex 7.
    const uint32_t first = cube.VertexEdge(7) ^ 1u;
    uint32_t other = kNoIndex;
    for (uint32_t h = 0; h < cube.hull()->halfEdgesCount; ++h)
        if (h != first && cube.HalfEdge(h).headVertex == 7)
            other = h;
    ASSERT_NE(other, kNoIndex);
    s.fan.Build(first);
    Vector4 before[5];
    std::memcpy(before, s.entries, sizeof before);
    s.fan.Build(other);
    EXPECT_EQ(s.fan.key, first);
    EXPECT_EQ(std::memcmp(before, s.entries, sizeof before), 0);
    // Rotated fills at the same vertex are skipped too, whatever the rotation.
    Matrix44Affine turn;
    turn.rows[0] = {0, 1, 0, 0};
    turn.rows[1] = {-1, 0, 0, 0};
    turn.rows[2] = {0, 0, 1, 0};
    turn.rows[3] = {0, 0, 0, 0};
    s.fan.BuildRotated(other, turn);
    EXPECT_EQ(s.fan.key, first);
    // Another vertex fills again, rotated: (x, y, z) becomes (-y, x, z).
    const uint32_t at0 = cube.VertexEdge(0) ^ 1u;
    s.fan.BuildRotated(at0, turn);
    EXPECT_EQ(s.fan.key, at0);
    ASSERT_EQ(s.fan.count, 3u);
    const Vector4 d = cube.hull()->Dir(at0 ^ 1u);
    EXPECT_TRUE(LanesNear(s.entries[0], -d.y, d.x, d.z, 0, 0)); // zeros of either sign
}

TEST(VertexFan, AVertexBeyondTheCapacityLeavesTheFanEmpty)
{
    // Valence 23 in a 24-entry fan: 25 entries would be needed.
    const TestHull wide = TestHull::Pyramid(23);
    const uint32_t apex = 23;
    FanStorage s(wide, 24);
    // A fan that held another vertex is emptied too.
    s.fan.Build(wide.VertexEdge(0) ^ 1u);
    ASSERT_EQ(s.fan.count, 3u);
    s.fan.Build(wide.VertexEdge(apex) ^ 1u);
    EXPECT_EQ(s.fan.count, 0u);
    EXPECT_EQ(s.fan.key, kNoIndex);
    for (uint32_t i = 24; i < 40; ++i)
        EXPECT_TRUE(LanesEqual(s.entries[i], -7, -7, -7, -7)) << i;
    // The same call again tries again rather than keeping anything.
    s.fan.Build(wide.VertexEdge(apex) ^ 1u);
    EXPECT_EQ(s.fan.count, 0u);

    // Valence 22 fits exactly.
    const TestHull fits = TestHull::Pyramid(22);
    FanStorage t(fits, 24);
    t.fan.Build(fits.VertexEdge(22) ^ 1u);
    EXPECT_EQ(t.fan.count, 22u);
    EXPECT_TRUE(LanesEqual(t.entries[24], -7, -7, -7, -7));
    // A valence-3 vertex needs 5 entries.
    const TestHull cube = TestHull::Cube();
    FanStorage small(cube, 4);
    small.fan.Build(cube.VertexEdge(2) ^ 1u);
    EXPECT_EQ(small.fan.count, 0u);
    EXPECT_TRUE(LanesEqual(small.entries[4], -7, -7, -7, -7));
    FanStorage enough(cube, 5);
    enough.fan.Build(cube.VertexEdge(2) ^ 1u);
    EXPECT_EQ(enough.fan.count, 3u);
}

TEST(HullPerpendicularFeatureWalk, EdgesAndFacesAtAVertex)
{
    for (float lane : {kPerpendicularFeatureTolerance.x, kPerpendicularFeatureTolerance.y,
                       kPerpendicularFeatureTolerance.z, kPerpendicularFeatureTolerance.w})
        EXPECT_EQ(lane, 0.0008f);

    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    const HullHandle handle = {&hull};
    const uint32_t e0 = cube.VertexEdge(0) ^ 1u; // ends at vertex 0, whose edges run along +x, +y, +z
    const uint32_t a = hull.Next(e0);
    const uint32_t t = e0 ^ 1u;
    // The third leaving edge.
    const uint32_t third = hull.NextLeaving(t) == a ? hull.NextLeaving(a) : hull.NextLeaving(t);
    ASSERT_NE(third, a);
    ASSERT_NE(third, t);
    auto axis = [&](uint32_t h) { return hull.Dir(h); };
    auto sum = [](const Vector4& p, const Vector4& q)
    {
        const float s = 0.70710678f;
        return Vector4{(p.x + q.x) * s, (p.y + q.y) * s, (p.z + q.z) * s, 0};
    };
    struct Case
    {
        const char* name;
        Vector4 d;
        uint32_t halfEdge, kind;
    };
    const Case cases[] = {
        {"only a", sum(axis(t), axis(third)), a, 1},
        {"a and twin(e0): the face, in the first pass", axis(third), a, 2},
        {"twin(e0) alone", sum(axis(a), axis(third)), t, 1},
        {"none", {0.57735027f, 0.57735027f, 0.57735027f, 0}, 1234, 99},
        {"t and the third: the face of t", axis(a), t, 2},
        {"within the tolerance", {axis(third).x + 0.0007f, axis(third).y + 0.0007f, axis(third).z, 0}, a, 2},
        {"a NaN: none", {kNaN, 0, 0, 0}, 1234, 99},
    };
    for (const Case& c : cases)
    {
        uint32_t halfEdge = e0, kind = 99;
        HullPerpendicularFeatureWalk(handle, c.d, halfEdge, kind);
        EXPECT_EQ(halfEdge, c.halfEdge == 1234 ? e0 : c.halfEdge) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }

    // Isolated perpendicular edges: the last one visited is reported. The apex of a square
    // pyramid along y has its edges towards x = +1 and x = -1 perpendicular.
    const TestHull pyramid = TestHull::Pyramid(4);
    const ConvexHull& p = *pyramid.hull();
    const uint32_t entering = pyramid.VertexEdge(4) ^ 1u;
    std::vector<uint32_t> order;
    for (uint32_t g = entering ^ 1u;;)
    {
        order.push_back(g);
        g = p.NextLeaving(g);
        if (g == (entering ^ 1u))
            break;
    }
    uint32_t last = kNoIndex;
    for (uint32_t g : order)
        if (std::fabs(p.Position(p.Head(g)).y) < 0.5f)
            last = g;
    uint32_t halfEdge = entering, kind = 0;
    HullPerpendicularFeatureWalk({&p}, {0, 1, 0, 0}, halfEdge, kind);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(halfEdge, last);
}

TEST(HullVertexScans, ExtremeHalfEdgesAndInterval)
{
    TestHull cube = TestHull::Box(1, 2, 3);
    const HullHandle handle = {cube.hull()};
    uint32_t high = 0, low = 0;
    handle.HullSupportEdgeScan({1, 2, 3, 99}, high);
    EXPECT_EQ(high, cube.VertexEdge(7) ^ 1u);
    EXPECT_EQ(cube.HalfEdge(high).headVertex, 7u);
    handle.HullExtremeEdgesScan({1, 2, 3, kNaN}, low, high);
    EXPECT_EQ(cube.HalfEdge(low).headVertex, 0u);
    EXPECT_EQ(cube.HalfEdge(high).headVertex, 7u);
    // The tail is the neighbour the vertex's own entry leads to.
    EXPECT_EQ(cube.HalfEdge(low ^ 1u).headVertex, cube.HalfEdge(cube.VertexEdge(0)).headVertex);
    Vector4 lo, hi;
    handle.HullProjectionInterval({0, 0, -2, 0}, lo, hi);
    EXPECT_TRUE(LanesEqual(lo, -6, -6, -6, -6));
    EXPECT_TRUE(LanesEqual(hi, 6, 6, 6, 6));

    // A zero direction: every projection 0, the tie rule picks vertex 4 at both ends.
    handle.HullExtremeEdgesScan({0, 0, 0, 0}, low, high);
    EXPECT_EQ(cube.HalfEdge(low).headVertex, 4u);
    EXPECT_EQ(cube.HalfEdge(high).headVertex, 4u);
    handle.HullProjectionInterval({0, 0, 0, 0}, lo, hi);
    EXPECT_TRUE(LanesEqual(lo, 0, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(hi, 0, 0, 0, 0));
    // All NaN: nothing ever replaces the start, vertex 0 and the start values.
    handle.HullExtremeEdgesScan({kNaN, 0, 0, 0}, low, high);
    EXPECT_EQ(cube.HalfEdge(low).headVertex, 0u);
    EXPECT_EQ(cube.HalfEdge(high).headVertex, 0u);
    handle.HullProjectionInterval({kNaN, 0, 0, 0}, lo, hi);
    EXPECT_TRUE(LanesEqual(lo, kMax, kMax, kMax, kMax));
    EXPECT_TRUE(LanesEqual(hi, -kMax, -kMax, -kMax, -kMax));

    // Five vertices counted: vertex 4 alone in the first group, then 0 to 3.
    cube.hull()->vertexCount = 5;
    handle.HullSupportEdgeScan({1, 0, 0, 0}, high); // x = +1 at 4 only among 0..4
    EXPECT_EQ(cube.HalfEdge(high).headVertex, 4u);
    handle.HullSupportEdgeScan({0, 0, 1, 0}, high); // z = +3 at 1 and 3: lane 1 first
    EXPECT_EQ(cube.HalfEdge(high).headVertex, 1u);
    // None: kNoIndex and the start values, nothing read.
    cube.hull()->vertexCount = 0;
    handle.HullExtremeEdgesScan({1, 0, 0, 0}, low, high);
    EXPECT_EQ(low, kNoIndex);
    EXPECT_EQ(high, kNoIndex);
    handle.HullSupportEdgeScan({1, 0, 0, 0}, high);
    EXPECT_EQ(high, kNoIndex);
    handle.HullProjectionInterval({1, 0, 0, 0}, lo, hi);
    EXPECT_TRUE(LanesEqual(lo, kMax, kMax, kMax, kMax));
    EXPECT_TRUE(LanesEqual(hi, -kMax, -kMax, -kMax, -kMax));
}
} // namespace
