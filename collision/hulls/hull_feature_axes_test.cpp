#include "collision/hulls/hull_feature_axes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "collision/hulls/separation_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// The best separation one pair gives from a fresh start at hull vertex v.
template <class Test> float PairSeparation(const ConvexHull& hull, uint32_t v, Test test)
{
    SeparationFan f(&hull);
    const uint32_t h = EndingAt(hull, v);
    f.fan.Build(h);
    Vector4 best = {1, 0, 0, kSeparationStart};
    test(f.fan, h, best);
    return best.w;
}

// The half-edge of the cube leaving vertex from towards vertex to.
uint32_t CubeHalfEdge(const ConvexHull& hull, uint32_t from, uint32_t to)
{
    for (uint32_t h = 0; h < hull.halfEdgesCount; ++h)
        if (hull.Head(h) == to && hull.Tail(h) == from)
            return h;
    return kNoIndex;
}

TEST(HullFeatureAxes, WalkModesVisitTheFeatureVerticesOnly)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    const Matrix44Affine m = Identity();
    // A point beyond corner 7 = (1, 1, 1). Neighbouring vertices share the candidates of their
    // common edge, so 6 and 7 tie.
    const Vector4 point = {3, 2.5f, 2, 0};
    auto vsPoint = [&](VertexFan& fan, uint32_t h, Vector4& best)
    { HullVertexAxesVsPoint(fan, point, m, h, 0, best); };
    float w[8];
    for (uint32_t v = 0; v < 8; ++v)
        w[v] = PairSeparation(hull, v, vsPoint);
    ASSERT_EQ(w[7], w[6]);
    ASSERT_GT(w[6], w[5]);
    ASSERT_GT(w[5], w[4]);
    ASSERT_GT(w[4], w[0]);

    struct Case
    {
        const char* name;
        uint32_t h0, mode;
        uint32_t wantVertex, lastVertex;
    };
    // Half-edge 4 -> 6 lies on the x = +1 face, whose loop from it reaches 6, 7, 5, 4.
    const uint32_t h46 = CubeHalfEdge(hull, 4, 6);
    const uint32_t face = hull.Face(h46);
    const Case cases[] = {
        {"vertex alone", EndingAt(hull, 4), 0, 4, 4},
        {"mode 3 is a vertex", EndingAt(hull, 4), 3, 4, 4},
        {"edge 4-6", h46, kHullWalkEdge, 6, 4},
        {"edge 4-5: better vertices off the edge stay out", CubeHalfEdge(hull, 4, 5), kHullWalkEdge, 5, 4},
        {"face: of the tie 6 and 7 the first stays", h46, kHullWalkFace, 6, 4},
    };
    for (const Case& c : cases)
    {
        SeparationFan f(&hull);
        // Vertex 0 is the incoming best pair: outside every feature, so nothing is skipped.
        uint32_t bestHalfEdge = EndingAt(hull, 0);
        Vector4 best = {1, 0, 0, kSeparationStart};
        EXPECT_TRUE(HullFeatureAxesVsPoint(f.fan, point, m, c.h0, c.mode, bestHalfEdge, best)) << c.name;
        EXPECT_EQ(hull.Head(bestHalfEdge), c.wantVertex) << c.name;
        EXPECT_EQ(best.w, w[c.wantVertex]) << c.name;
        // The fan is left at the last vertex visited.
        EXPECT_EQ(f.Vertex(), c.lastVertex) << c.name;
    }
    // The face is the x = +1 face: all of 4, 5, 6 and 7 are its corners.
    for (uint32_t e = hull.faceEdges.Get()[face], n = 0; n < 4; ++n, e = hull.Next(e))
        EXPECT_TRUE(hull.Head(e) & 4) << "corner " << hull.Head(e);
}

TEST(HullFeatureAxes, TheIncomingPairAloneChangesNothing)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    const Matrix44Affine m = Identity();
    const uint32_t h7 = EndingAt(hull, 7);
    // Another half-edge ending at 7: the skip compares vertices, not half-edges.
    const uint32_t other7 = hull.Twin(hull.NextLeaving(hull.Twin(h7)));
    ASSERT_EQ(hull.Head(other7), 7u);
    const Vector4 start = {0.25f, 0.5f, 0.75f, -7};

    {
        SeparationFan f(&hull);
        uint32_t bestHalfEdge = other7;
        Vector4 best = start;
        EXPECT_FALSE(HullFeatureAxesVsPoint(f.fan, {3, 3, 3, 0}, m, h7, 0, bestHalfEdge, best));
        EXPECT_EQ(bestHalfEdge, other7);
        EXPECT_TRUE(SameBits(best, start));
        // The hull vertex is still visited: its fan is filled.
        EXPECT_EQ(f.Vertex(), 7u);
    }
    const BoxFeatures box = AxisBox(2, 3, 2, 3, 2, 3);
    {
        SeparationFan f(&hull);
        // The box compares the incoming corner AND 7.
        uint32_t bestHalfEdge = other7, bestOther = 8 + 2;
        Vector4 best = start;
        EXPECT_FALSE(
            HullFeatureAxesVsBox(f.fan, box, m, h7, 0, 2, kFeatureKindVertex, bestHalfEdge, bestOther, best));
        EXPECT_EQ(bestOther, 10u);
        EXPECT_TRUE(SameBits(best, start));
    }
    TriangleFeatures triangle;
    triangle.Build({3, 0, 0, 0}, {3, 1, 0, 0}, {3, 0, 1, 0});
    {
        SeparationFan f(&hull);
        uint32_t bestHalfEdge = other7, bestOther = 1;
        Vector4 best = start;
        EXPECT_FALSE(HullFeatureAxesVsTriangle(f.fan, triangle, m, h7, 0, 1, kFeatureKindVertex, bestHalfEdge,
                                               bestOther, best));
        EXPECT_EQ(bestHalfEdge, other7);
        EXPECT_TRUE(SameBits(best, start));
    }
    SegmentFeatures segment;
    segment.SetFromEndPoints({3, 0, 0, 0}, {3, 1, 0, 0});
    {
        SeparationFan f(&hull);
        uint32_t bestHalfEdge = other7, bestOther = 1;
        Vector4 best = start;
        HullFeatureAxesVsSegment(f.fan, segment, m, h7, 0, 1, kFeatureKindVertex, bestHalfEdge, bestOther,
                                 best);
        EXPECT_EQ(bestHalfEdge, other7);
        EXPECT_EQ(bestOther, 1u);
        EXPECT_TRUE(SameBits(best, start));
    }
    {
        SeparationFan a(&hull), b(&hull);
        const Matrix44Affine apart = Translation(5, 0, 0);
        uint32_t bestHalfEdge = other7, bestOther = h7;
        Vector4 best = start;
        HullFeatureAxesVsHull(a.fan, b.fan, apart, h7, 0, other7, 0, bestHalfEdge, bestOther, best);
        EXPECT_EQ(bestOther, h7);
        EXPECT_TRUE(SameBits(best, start));
        // The second fan is filled only for pairs that are not skipped.
        EXPECT_EQ(b.fan.count, 0u);
    }
}

TEST(HullFeatureAxes, BoxCornerSetsFollowTheFixedAxes)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    const Matrix44Affine m = Identity();
    const uint32_t h7 = EndingAt(hull, 7);
    // A box beyond corner 7 of the hull, turned half round z so that its corner 0 is not the
    // nearest; its corners lie at different distances from the hull vertex.
    BoxFeatures box;
    box.Build({2.5f, 3.25f, 4, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, Splat(0.5f), Splat(0.75f),
              Splat(1));
    auto cornerSeparation = [&](uint32_t c)
    {
        return PairSeparation(hull, 7,
                              [&](VertexFan& fan, uint32_t h, Vector4& best)
                              { HullVertexAxesVsBoxCorner(fan, box, m, h, c, best); });
    };
    float w[8];
    for (uint32_t c = 0; c < 8; ++c)
        w[c] = cornerSeparation(c);

    struct Case
    {
        const char* name;
        uint32_t code, kind;
        std::vector<uint32_t> corners; // the set the sweep must cover
    };
    const Case cases[] = {
        {"corner", 5, kFeatureKindVertex, {5}},
        {"kind 3 is a corner", 5 | (2 << 3), 3, {5}},
        {"edge 4-6", 4 | (6 << 3), kFeatureKindEdge, {4, 6}},
        {"corners 0 and 3 differ in two bits", 0 | (3 << 3), kFeatureKindEdge, {0, 1, 2, 3}},
        {"face z+ from 5, 7, 4", 5 | (7 << 3) | (4 << 6), kFeatureKindFace, {4, 5, 6, 7}},
        {"face y- from 0, 1, 5", 0 | (1 << 3) | (5 << 6), kFeatureKindFace, {0, 1, 4, 5}},
    };
    for (const Case& c : cases)
    {
        uint32_t want = c.corners[0];
        for (uint32_t corner : c.corners)
            if (w[want] < w[corner])
                want = corner;
        // Every set of more than one corner has its best after its first.
        if (c.corners.size() > 1)
        {
            ASSERT_NE(want, c.corners[0]) << c.name;
        }
        SeparationFan f(&hull);
        uint32_t bestHalfEdge = EndingAt(hull, 0), bestOther = 0;
        Vector4 best = {1, 0, 0, kSeparationStart};
        EXPECT_TRUE(HullFeatureAxesVsBox(f.fan, box, m, h7, 0, c.code, c.kind, bestHalfEdge, bestOther, best))
            << c.name;
        EXPECT_EQ(bestOther, want) << c.name;
        EXPECT_EQ(best.w, w[want]) << c.name;
        EXPECT_EQ(bestHalfEdge, h7) << c.name;
    }
}

TEST(HullFeatureAxes, TriangleEdgeVisitsItsFirstCornerFirst)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    const Matrix44Affine m = Identity();
    const uint32_t h7 = EndingAt(hull, 7);
    // Corners 0 and 2 mirror each other across y = z, which also maps the hull vertex (1, 1, 1) and
    // the cube onto themselves: they tie, and the one visited first stays.
    TriangleFeatures triangle;
    triangle.Build({4, 2, 0, 0}, {5, 3, 3, 0}, {4, 0, 2, 0});
    float w[3];
    for (uint32_t k = 0; k < 3; ++k)
        w[k] = PairSeparation(hull, 7,
                              [&](VertexFan& fan, uint32_t h, Vector4& best)
                              { HullVertexAxesVsTriangleCorner(fan, triangle, m, h, k, best); });
    ASSERT_EQ(w[0], w[2]);
    ASSERT_LT(w[1], w[0]);

    struct Case
    {
        uint32_t code, kind, want;
    };
    const uint32_t best12 = w[1] > w[2] ? 1 : 2;
    const uint32_t best01 = w[1] > w[0] ? 1 : 0;
    const Case cases[] = {
        {1, kFeatureKindVertex, 1},
        {0, kFeatureKindEdge, 2}, // 2, then 0
        {2, kFeatureKindEdge, best12},
        {1, kFeatureKindEdge, best01},
        {0, kFeatureKindFace, w[1] > w[0] ? 1u : 0u},
        {0, 7, w[1] > w[0] ? 1u : 0u},
    };
    for (const Case& c : cases)
    {
        SeparationFan f(&hull);
        uint32_t bestHalfEdge = EndingAt(hull, 0), bestOther = 0;
        Vector4 best = {1, 0, 0, kSeparationStart};
        // A corner without an admitted candidate raises nothing and reports nothing.
        const bool raises = w[c.want] > kSeparationStart;
        EXPECT_EQ(HullFeatureAxesVsTriangle(f.fan, triangle, m, h7, 0, c.code, c.kind, bestHalfEdge,
                                            bestOther, best),
                  raises);
        EXPECT_EQ(bestOther, raises ? c.want : 0u) << "code " << c.code << " kind " << c.kind;
        EXPECT_EQ(best.w, w[c.want]);
    }
}

TEST(HullFeatureAxes, LaterRaisesWinAndEqualOnesDoNot)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull& hull = *cube.hull();
    const Matrix44Affine m = Identity();
    SegmentFeatures segment;
    // End 1 is farther off the x = +1 face than end 0.
    segment.SetFromEndPoints({2, 0.5f, 0.5f, 0}, {3, 0.5f, 0.5f, 0});
    const uint32_t h7 = EndingAt(hull, 7);
    {
        SeparationFan f(&hull);
        uint32_t bestHalfEdge = EndingAt(hull, 0), bestOther = 0;
        Vector4 best = {1, 0, 0, kSeparationStart};
        HullFeatureAxesVsSegment(f.fan, segment, m, h7, 0, 0, kFeatureKindEdge, bestHalfEdge, bestOther,
                                 best);
        // The segment's near end is its support along +x: only it is admitted, at separation 1.
        EXPECT_EQ(bestOther, 0u);
        EXPECT_NEAR(best.w, 1.0f, 1e-6f);
        EXPECT_NEAR(best.x, 1.0f, 1e-6f);
    }
    {
        // A best already equal to what the pairs give is not replaced.
        SeparationFan f(&hull);
        uint32_t bestHalfEdge = EndingAt(hull, 0), bestOther = 1;
        Vector4 best = {0, 1, 0, 1};
        HullFeatureAxesVsSegment(f.fan, segment, m, h7, 0, 0, kFeatureKindEdge, bestHalfEdge, bestOther,
                                 best);
        EXPECT_EQ(bestHalfEdge, EndingAt(hull, 0));
        EXPECT_EQ(bestOther, 1u);
        EXPECT_TRUE(LanesEqual(best, 0, 1, 0, 1));
    }
    {
        // Point: the x = +1 face from 5 -> 4 visits 4 (2), 6 (2.5), 7 (2.5, a tie) and 5; the last
        // pair that raised it, 6, is reported.
        SeparationFan f(&hull);
        const uint32_t h54 = CubeHalfEdge(hull, 5, 4);
        uint32_t bestHalfEdge = EndingAt(hull, 0);
        Vector4 best = {1, 0, 0, kSeparationStart};
        EXPECT_TRUE(
            HullFeatureAxesVsPoint(f.fan, {3, 2.5f, 2, 0}, m, h54, kHullWalkFace, bestHalfEdge, best));
        EXPECT_EQ(hull.Head(bestHalfEdge), 6u);
        EXPECT_NEAR(best.w, 2.5f, 1e-6f);
    }
}

TEST(HullFeatureAxes, SecondHullFanAtTheSameVertexIsReused)
{
    const TestHull cubeA = TestHull::Cube();
    const TestHull cubeB = TestHull::Cube();
    const ConvexHull& a = *cubeA.hull();
    const ConvexHull& b = *cubeB.hull();
    const Matrix44Affine m = Translation(3, 0.5f, 0.25f);
    const uint32_t hA = EndingAt(a, 7);
    const uint32_t hB = EndingAt(b, 0);
    // B's fan at vertex 0 filled under another rotation: a quarter turn about z.
    Matrix44Affine turned = m;
    turned.rows[0] = {0, 1, 0, 0};
    turned.rows[1] = {-1, 0, 0, 0};

    auto sweep = [&](SeparationFan& fanB)
    {
        SeparationFan fanA(&a);
        uint32_t bestHalfEdge = EndingAt(a, 1), bestOther = EndingAt(b, 1);
        Vector4 best = {1, 0, 0, kSeparationStart};
        HullFeatureAxesVsHull(fanA.fan, fanB.fan, m, hA, 0, hB, 0, bestHalfEdge, bestOther, best);
        EXPECT_EQ(bestOther, hB);
        EXPECT_EQ(bestHalfEdge, hA);
        return best;
    };
    SeparationFan fresh(&b);
    const Vector4 freshBest = sweep(fresh);
    SeparationFan stale(&b);
    stale.fan.BuildRotated(hB, turned);
    const Vector4 staleEntry0 = stale.entries[0];
    const Vector4 staleBest = sweep(stale);
    EXPECT_TRUE(SameBits(stale.entries[0], staleEntry0));
    // The stale directions are what was scored.
    SeparationFan fanA(&a);
    fanA.fan.Build(hA);
    Vector4 direct = {1, 0, 0, kSeparationStart};
    HullVertexAxesVsHullVertex(fanA.fan, stale.fan, m, hA, hB, direct);
    EXPECT_TRUE(SameBits(staleBest, direct));
    EXPECT_FALSE(SameBits(staleBest, freshBest));
}
} // namespace
