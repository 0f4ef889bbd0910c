#include "collision/hulls/hull_edge_axes.h"

#include <gtest/gtest.h>

#include "collision/hulls/separating_axis_test_support.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// From the lowest seed: either nothing was admitted, or the axis is unit length and the shapes
// really are the claimed separation (less the margin) apart along it.
void ExpectClaimedGap(const ConvexHull& hull, const ShapeInterval& shape, const AxisFamily& family,
                      float margin, const char* what)
{
    Vector4 best = LowestBest();
    family(best);
    if (best.w == -kMax)
        return;
    SCOPED_TRACE(what);
    EXPECT_TRUE(IsUnitAxis(best));
    EXPECT_NEAR(Gap(HullInterval(hull, best), shape(best)) - margin, best.w, 1e-4);
}

TEST(HullEdgeAxes, EveryAdmittedAxisHasTheGapItClaims)
{
    ShapeDice dice(122);
    int admitted = 0, runs = 0;
    for (const TestHull& fixture : SeparatingAxisHulls())
    {
        const ConvexHull& hull = *fixture.hull();
        const HullHandle handle = {&hull};
        for (int trial = 0; trial < 150; ++trial)
        {
            const float margin = trial % 3 == 0 ? 0.0f : float(dice.Uniform(0, 0.5));
            const Vector4 m = Splat(margin);
            const BoxFeatures box = dice.Box();
            const TriangleFeatures triangle = dice.Triangle();
            const SegmentFeatures segment = dice.Segment();
            const Vector4 q = dice.Place();
            const Vector3 point = {q.x, q.y, q.z, 0.0f};
            const ShapeInterval boxInterval = [&](const Vector4& u)
            { return PointsInterval(box.entries, 8, u); };
            const ShapeInterval triangleInterval = [&](const Vector4& u)
            { return PointsInterval(triangle.entries, 3, u); };
            const ShapeInterval segmentInterval = [&](const Vector4& u)
            { return PointsInterval(segment.entries, 2, u); };
            const ShapeInterval pointInterval = [&](const Vector4& u) { return PointsInterval(&q, 1, u); };

            ExpectClaimedGap(
                hull, boxInterval, [&](Vector4& b) { HullEdgeAxesVsBox(handle, box, b); }, 0, "box");
            ExpectClaimedGap(
                hull, triangleInterval, [&](Vector4& b) { HullEdgeAxesVsTriangle(handle, triangle, b); }, 0,
                "triangle");
            ExpectClaimedGap(
                hull, segmentInterval, [&](Vector4& b) { HullEdgeAxesVsSegment(handle, segment, b); }, 0,
                "segment");
            ExpectClaimedGap(
                hull, pointInterval, [&](Vector4& b) { HullEdgeAxesVsPoint(handle, point, b); }, 0, "point");
            ExpectClaimedGap(
                hull, boxInterval, [&](Vector4& b) { HullEdgeAxesVsBoxMargin(handle, box, m, b); }, margin,
                "box with margin");
            ExpectClaimedGap(
                hull, triangleInterval,
                [&](Vector4& b) { HullEdgeAxesVsTriangleMargin(handle, triangle, m, b); }, margin,
                "triangle with margin");
            ExpectClaimedGap(
                hull, segmentInterval,
                [&](Vector4& b) { HullEdgeAxesVsSegmentMargin(handle, segment, m, b); }, margin,
                "segment with margin");
            ExpectClaimedGap(
                hull, pointInterval, [&](Vector4& b) { HullEdgeAxesVsPointMargin(handle, q, m, b); }, margin,
                "point with margin");

            Vector4 best = LowestBest();
            HullEdgeAxesVsBox(handle, box, best);
            ++runs;
            admitted += best.w != -kMax;
        }
    }
    // The runs must exercise the admitted paths, not only the rejections.
    EXPECT_GT(admitted, runs / 4);
}

TEST(HullEdgeAxes, AZeroMarginGivesThePlainFormsBitForBit)
{
    ShapeDice dice(144);
    const Vector4 zero = Splat(0.0f);
    for (const TestHull& fixture : SeparatingAxisHulls())
    {
        const HullHandle handle = {fixture.hull()};
        for (int trial = 0; trial < 100; ++trial)
        {
            // Seeds below, at and above typical separations, with axes on both sides.
            const Vector4 seed = {0.0f, trial % 2 ? 1.0f : -1.0f, 0.0f, float(dice.Uniform(-3, 1))};
            const BoxFeatures box = dice.Box();
            const TriangleFeatures triangle = dice.Triangle();
            const SegmentFeatures segment = dice.Segment();
            const Vector4 q = dice.Place();
            const Vector3 point = {q.x, q.y, q.z, 0.0f};
            Vector4 plain = seed, grown = seed;
            HullEdgeAxesVsBox(handle, box, plain);
            HullEdgeAxesVsBoxMargin(handle, box, zero, grown);
            EXPECT_TRUE(SameBits(grown, plain));
            plain = grown = seed;
            HullEdgeAxesVsTriangle(handle, triangle, plain);
            HullEdgeAxesVsTriangleMargin(handle, triangle, zero, grown);
            EXPECT_TRUE(SameBits(grown, plain));
            plain = grown = seed;
            HullEdgeAxesVsSegment(handle, segment, plain);
            HullEdgeAxesVsSegmentMargin(handle, segment, zero, grown);
            EXPECT_TRUE(SameBits(grown, plain));
            plain = grown = seed;
            HullEdgeAxesVsPoint(handle, point, plain);
            HullEdgeAxesVsPointMargin(handle, q, zero, grown);
            EXPECT_TRUE(SameBits(grown, plain));
        }
    }
}

TEST(HullEdgeAxes, WithASeedOfZeroOnlyStrictlySeparatedGrownShapesRaiseTheBestAxis)
{
    ShapeDice dice(9144);
    int raised = 0;
    for (const TestHull& fixture : SeparatingAxisHulls())
    {
        const ConvexHull& hull = *fixture.hull();
        const HullHandle handle = {&hull};
        for (int trial = 0; trial < 100; ++trial)
        {
            const float margin = float(dice.Uniform(0.05, 0.5));
            const Vector4 q = dice.Place();
            const Vector4 seed = {1, 0, 0, 0};
            Vector4 best = seed;
            HullEdgeAxesVsPointMargin(handle, q, Splat(margin), best);
            if (SameBits(best, seed))
                continue;
            ++raised;
            EXPECT_GT(best.w, 0.0f);
            EXPECT_GT(Gap(HullInterval(hull, best), PointsInterval(&q, 1, best)), margin);
        }
    }
    EXPECT_GT(raised, 20);
}

TEST(HullEdgeAxes, APointBesideACubeEdge)
{
    // The z edge at x = y = 1 runs from z = -1 to 1. A point level with its middle, pushed out by
    // delta along (1, 1, 0), is sqrt(2)*delta from it; the other edges' cones do not hold it.
    const TestHull cube = TestHull::Cube();
    const HullHandle handle = {cube.hull()};
    struct Case
    {
        float delta;
        bool admitted; // |v|^2 = 2*delta^2 must exceed 1e-11
    } cases[] = {{1.0f, true}, {1e-5f, true}, {3e-6f, true}, {2e-6f, false}, {1e-6f, false}, {0.0f, false}};
    for (const Case& c : cases)
    {
        const Vector3 point = {1 + c.delta, 1 + c.delta, 0, 0};
        const Vector4 seed = LowestBest();
        Vector4 best = seed;
        HullEdgeAxesVsPoint(handle, point, best);
        if (c.admitted)
            // The perpendicular part cancels most of the bits of so short an offset.
            EXPECT_TRUE(AxisNear(best, kRootHalf, kRootHalf, 0, std::sqrt(2.0f) * c.delta, 5e-8))
                << "delta " << c.delta;
        else
            EXPECT_TRUE(SameBits(best, seed)) << "delta " << c.delta;
    }
    // A point at a corner is at the start or on the line of every edge there, and inside the
    // cones of no other edge.
    Vector4 best = LowestBest();
    HullEdgeAxesVsPoint(handle, {1, 1, 1, 0}, best);
    EXPECT_TRUE(SameBits(best, LowestBest()));
}

TEST(HullEdgeAxes, TheHullEdgeConeHasATolerance)
{
    // Off the z edge at x = y = 1 by (1, -eps): the axis leans out of the +x face's side of the
    // edge's cone by about eps, which is admitted below 1e-5 only.
    const TestHull cube = TestHull::Cube();
    const HullHandle handle = {cube.hull()};
    struct Case
    {
        float eps;
        bool admitted;
    } cases[] = {{0.0f, true},     {0.5e-5f, true}, {0.9e-5f, true},
                 {1.2e-5f, false}, {2e-5f, false},  {1e-3f, false}};
    for (const Case& c : cases)
    {
        const Vector3 point = {2, 1 - c.eps, 0, 0};
        const Vector4 seed = LowestBest();
        Vector4 best = seed;
        HullEdgeAxesVsPoint(handle, point, best);
        if (c.admitted)
            EXPECT_TRUE(AxisNear(best, 1, -c.eps, 0, 1, 5e-8)) << "eps " << c.eps;
        else
            EXPECT_TRUE(SameBits(best, seed)) << "eps " << c.eps;
    }
}

TEST(HullEdgeAxes, AxesThatBothOrientationsAdmitFollowTheIncomingBestAxis)
{
    // A wedge whose ridge along z is bent by only 1e-6: at its z edges both faces are all but
    // perpendicular to (0, 1, 0), so edge-edge axes across them pass both orientation tests. A
    // segment along x above it meets those edges only edge to edge.
    const double ridge = 1e-6;
    const TestHull wedge({{-1, 0, -1}, {1, 0, -1}, {0, ridge, -1}, {-1, 0, 1}, {1, 0, 1}, {0, ridge, 1}},
                         {{3, 4, 5}, {2, 1, 0}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}});
    const HullHandle handle = {wedge.hull()};
    SegmentFeatures segment;
    segment.SetFromEndPoints(Point(-0.5, 5, 0), Point(0.5, 5, 0));
    struct Case
    {
        Vector4 seed;
        float y, w;
    } cases[] = {
        {{0, 0, 0, -kMax}, 1, 5},    // no sign to follow: d x g as it comes, raised to the +y side
        {{0, 1, 0, -kMax}, 1, 5},    // along the seed
        {{0, -1, 0, -kMax}, -1, -5}, // turned to the seed's side, however poor
    };
    for (const Case& c : cases)
    {
        Vector4 best = c.seed;
        HullEdgeAxesVsSegment(handle, segment, best);
        EXPECT_NEAR(best.x, 0, 1e-6);
        EXPECT_NEAR(best.y, c.y, 1e-6);
        EXPECT_NEAR(best.z, 0, 1e-6);
        EXPECT_NEAR(best.w, c.w, 1e-5);
    }
}

TEST(HullEdgeAxes, ParallelEdgesAndEmptyHulls)
{
    // A segment parallel to the cube's z edge at x = y = 1: no edge-edge axis from that pair, but
    // its ends still find the edge's line.
    const TestHull cube = TestHull::Cube();
    SegmentFeatures segment;
    segment.SetFromEndPoints(Point(2, 2, -0.5), Point(2, 2, 0.5));
    Vector4 best = LowestBest();
    HullEdgeAxesVsSegment({cube.hull()}, segment, best);
    EXPECT_TRUE(LanesNear(best, kRootHalf, kRootHalf, 0, std::sqrt(2.0f), 64));
    // A triangle edge parallel to it, its corners turned away: still the distance of the lines.
    TriangleFeatures triangle;
    triangle.Build(Point(2, 2, -3), Point(2, 2, 3), Point(4, 4, 0));
    best = LowestBest();
    HullEdgeAxesVsTriangle({cube.hull()}, triangle, best);
    EXPECT_TRUE(LanesNear(best, kRootHalf, kRootHalf, 0, std::sqrt(2.0f), 64));

    // No edges: every form writes the seed back.
    const TestHull cloud({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
    const HullHandle handle = {cloud.hull()};
    BoxFeatures box;
    box.Build(Point(5, 5, 5), Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1), Splat(1), Splat(1), Splat(1));
    const Vector4 seed = {0, 0, 1, -3};
    const Vector4 margin = Splat(0.25f);
    const AxisFamily families[] = {
        [&](Vector4& b) { HullEdgeAxesVsBox(handle, box, b); },
        [&](Vector4& b) { HullEdgeAxesVsTriangle(handle, triangle, b); },
        [&](Vector4& b) { HullEdgeAxesVsSegment(handle, segment, b); },
        [&](Vector4& b) {
            HullEdgeAxesVsPoint(handle, {5, 5, 5, 0}, b);
        },
        [&](Vector4& b) { HullEdgeAxesVsBoxMargin(handle, box, margin, b); },
        [&](Vector4& b) { HullEdgeAxesVsTriangleMargin(handle, triangle, margin, b); },
        [&](Vector4& b) { HullEdgeAxesVsSegmentMargin(handle, segment, margin, b); },
        [&](Vector4& b) { HullEdgeAxesVsPointMargin(handle, Point(5, 5, 5), margin, b); },
    };
    for (const AxisFamily& family : families)
    {
        Vector4 b = seed;
        family(b);
        EXPECT_TRUE(SameBits(b, seed));
    }
}

TEST(HullEdgeAxes, TheMarginIsSubtractedLaneByLane)
{
    // (2, 2, 0) is sqrt(2) from the cube's z edge at x = y = 1. The acceptance test of each lane
    // uses that lane's margin; the separation written is less the w lane's.
    const TestHull cube = TestHull::Cube();
    const HullHandle handle = {cube.hull()};
    const float root2 = std::sqrt(2.0f);
    Vector4 best = {1, 0, 0, 0};
    HullEdgeAxesVsPointMargin(handle, Point(2, 2, 0), {0.5f, 0.5f, 0.5f, 0.5f}, best);
    EXPECT_TRUE(LanesNear(best, kRootHalf, kRootHalf, 0, root2 - 0.5f, 64));
    // A grown point that reaches the edge is not strictly separated.
    best = {1, 0, 0, 0};
    HullEdgeAxesVsPointMargin(handle, Point(2, 2, 0), Splat(1.5f), best);
    EXPECT_TRUE(LanesEqual(best, 1, 0, 0, 0));
    // Lanes x and y take the candidate, z and w keep the seed.
    best = {1, 0, 0, 0};
    HullEdgeAxesVsPointMargin(handle, Point(2, 2, 0), {0.5f, 0.5f, 1.5f, 1.5f}, best);
    EXPECT_NEAR(best.x, kRootHalf, 1e-6);
    EXPECT_NEAR(best.y, kRootHalf, 1e-6);
    EXPECT_EQ(best.z, 0.0f);
    EXPECT_EQ(best.w, 0.0f);
}
} // namespace
