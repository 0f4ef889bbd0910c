#include "collision/hulls/cylinder_edge_axes.h"

#include <gtest/gtest.h>

#include "collision/hulls/separating_axis_test_support.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// The box [lo, hi] with the corner numbering and face loops of TestHull::Box.
TestHull CylinderTestBlock(const HullPoint& lo, const HullPoint& hi)
{
    std::vector<HullPoint> points;
    for (uint32_t i = 0; i < 8; ++i)
        points.push_back({i & 4 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 1 ? hi.z : lo.z});
    return TestHull(points,
                    {{4, 6, 7, 5}, {0, 1, 3, 2}, {2, 3, 7, 6}, {0, 4, 5, 1}, {1, 5, 7, 3}, {0, 2, 6, 4}});
}

// Axis z through c, half-height h, radius r.
CapsuleShape UprightTestCylinder(const Vector4& c, float h, float r)
{
    CapsuleShape cylinder;
    cylinder.SetFromEndPoints(Point(c.x, c.y, c.z - h), Point(c.x, c.y, c.z + h), Splat(r));
    return cylinder;
}

// One edge handed over by hand, with the cone directions the hull would use for it.
struct HandEdge
{
    Vector4 p0, p1, t1, t2;

    Vector4 Direction() const
    {
        const double dx = double(p1.x) - p0.x, dy = double(p1.y) - p0.y, dz = double(p1.z) - p0.z;
        const double l = std::sqrt(dx * dx + dy * dy + dz * dz);
        return Point(dx / l, dy / l, dz / l);
    }
    void Run(const CapsuleShape& cylinder, const HullHandle& handle, float margin, Vector4& best) const
    {
        CylinderAxesVsHullEdge(cylinder, handle, Direction(), p0, p1, t1, t2, Splat(margin), best);
    }
};

TEST(CylinderEdgeAxes, EveryAdmittedAxisHasTheGapItClaims)
{
    ShapeDice dice(146);
    int rim = 0, side = 0;
    for (const TestHull& fixture : SeparatingAxisHulls())
    {
        const ConvexHull& hull = *fixture.hull();
        const HullHandle handle = {&hull};
        for (int trial = 0; trial < 150; ++trial)
        {
            const CapsuleShape cylinder = dice.Cylinder();
            const float margin = trial % 2 ? 0.0f : float(dice.Uniform(0, 0.5));
            Vector4 best = LowestBest();
            HullEdgeAxesVsCylinder(handle, cylinder, Splat(margin), best);
            if (best.w == -kMax)
                continue;
            EXPECT_TRUE(IsUnitAxis(best));
            // The rim axis is scored over both whole shapes without the margin; the side axis is
            // the distance of the lines less radius and margin.
            const double gap = Gap(HullInterval(hull, best), CylinderInterval(cylinder, best));
            const bool isRim = std::fabs(gap - best.w) <= 1e-4;
            const bool isSide = std::fabs(gap - margin - best.w) <= 1e-4;
            EXPECT_TRUE(isRim || isSide) << "gap " << gap << " margin " << margin << " w " << best.w;
            rim += isRim && !isSide;
            side += isSide && !isRim;
        }
    }
    EXPECT_GT(rim, 50);
    EXPECT_GT(side, 10);
}

TEST(CylinderEdgeAxes, TheRimAxisRunsThroughTheClosestPairOfEdgeAndRim)
{
    const CapsuleShape cylinder = UprightTestCylinder(Point(0, 0, 0), 1, 1);
    // Across the top of the rim at (1, 0, 1): the end-point choice at the edge point nearest the
    // axis line.
    {
        const TestHull block = CylinderTestBlock({2, -1, 2}, {3, 1, 3});
        Vector4 best = LowestBest();
        HullEdgeAxesVsCylinder({block.hull()}, cylinder, Splat(0.0f), best);
        // From the hull towards the cylinder.
        EXPECT_TRUE(AxisNear(best, -kRootHalf, 0, -kRootHalf, std::sqrt(2.0), 2e-6));
    }
    // An edge falling across the rim: the gaps at its ends have opposite signs, and the bracketed
    // search finds the foot of the rim point on the edge.
    {
        const TestHull wedge({{0.5, 0, 2}, {3, 0, 1.5}, {2, 1, 3}, {2, -1, 3}},
                             {{0, 1, 3}, {0, 2, 1}, {0, 3, 2}, {1, 2, 3}});
        const ConvexHull& hull = *wedge.hull();
        Vector4 best = LowestBest();
        const HandEdge edge = {hull.Position(0), hull.Position(1), Point(0, 0, 1), Point(0, 0, 1)};
        edge.Run(cylinder, {&hull}, 0, best);
        // Distance of the rim point (1, 0, 1) from the edge's line.
        const double dx = 2.5, dz = -0.5, l = std::sqrt(dx * dx + dz * dz);
        const double rx = 0.5, rz = -1.0, along = (rx * dx + rz * dz) / l;
        const double distance = std::sqrt(rx * rx + rz * rz - along * along);
        EXPECT_NEAR(best.w, distance, 1e-5);
        EXPECT_NEAR(Gap(HullInterval(hull, best), CylinderInterval(cylinder, best)), best.w, 1e-5);
        EXPECT_NEAR(best.y, 0, 1e-6);
    }
}

TEST(CylinderEdgeAxes, DegenerateEdgesAndFallbackAxes)
{
    const TestHull cube = TestHull::Cube();
    const HullHandle handle = {cube.hull()};
    const CapsuleShape cylinder = UprightTestCylinder(Point(0, 0, 0), 1, 0.5f);
    const Vector4 sideways = Point(1, 0, 0), back = Point(-1, 0, 0);
    struct Case
    {
        const char* what;
        HandEdge edge;
        double x, y, z, w;
    } cases[] = {
        // On the axis line above the centre: D x (D x v) is zero, so the cap on the -A side is
        // taken; t = 0 leaves the ends, and the nearer end wins. Parallel to A: no side axis.
        {"parallel above", {Point(0, 0, 3), Point(0, 0, 5), sideways, back}, 0, 0, -1, -2},
        // Through the cap's centre: no rim direction at either point, no axis through the pair,
        // no tangent: the cap's own axis (the -A side again), turned to the larger gap.
        {"through the cap centre", {Point(0, 0, -1), Point(0, 0, 1), sideways, back}, 0, 0, 1, -2},
    };
    for (const Case& c : cases)
    {
        Vector4 best = LowestBest();
        c.edge.Run(cylinder, handle, 0, best);
        EXPECT_TRUE(AxisNear(best, c.x, c.y, c.z, c.w)) << c.what;
    }
}

TEST(CylinderEdgeAxes, AnEdgeBeyondAFacePlaneGetsOnlyTheSideAxisAndOnlyItFeelsTheMargin)
{
    // The cube's z edge at x = y = 1, its cones leading along -y (in the +x face) and -x (in the
    // +y face). A cylinder lying along x behind the hull's -x side is wholly beyond the plane of
    // the -x direction.
    const TestHull cube = TestHull::Cube();
    const HullHandle handle = {cube.hull()};
    CapsuleShape cylinder;
    cylinder.SetFromEndPoints(Point(-4, 0, 0), Point(-2, 0, 0), Splat(0.5f));
    const HandEdge edge = {Point(1, 1, -1), Point(1, 1, 1), Point(0, -1, 0), Point(-1, 0, 0)};
    struct Case
    {
        float margin;
        double w;
    } cases[] = {{0.0f, -1.5}, {0.25f, -1.75}, {1.0f, -2.5}};
    for (const Case& c : cases)
    {
        // Side axis: d x A = (0, 1, 0), separation (C - P0).m - (margin + r).
        Vector4 best = LowestBest();
        edge.Run(cylinder, handle, c.margin, best);
        EXPECT_TRUE(AxisNear(best, 0, 1, 0, c.w)) << "margin " << c.margin;
    }
    // The same edge with cones that let the cap through: the rim axis, 1 apart along about -x,
    // wins and no margin changes it.
    const HandEdge open = {Point(1, 1, -1), Point(1, 1, 1), Point(1, 0, 0), Point(1, 0, 0)};
    Vector4 bare = LowestBest(), grown = LowestBest();
    open.Run(cylinder, handle, 0, bare);
    open.Run(cylinder, handle, 0.75f, grown);
    EXPECT_GT(bare.w, 0.5f);
    EXPECT_TRUE(SameBits(grown, bare));
    EXPECT_NEAR(Gap(HullInterval(*cube.hull(), bare), CylinderInterval(cylinder, bare)), bare.w, 1e-5);
}

TEST(CylinderEdgeAxes, HullsWithoutVerticesOrEdges)
{
    const TestHull empty({}, {});
    const CapsuleShape cylinder = UprightTestCylinder(Point(5, 0, 0), 1, 0.5f);
    const Vector4 seed = {0, 1, 0, -3};
    Vector4 best = seed;
    HullEdgeAxesVsCylinder({empty.hull()}, cylinder, Splat(0.0f), best);
    EXPECT_TRUE(SameBits(best, seed));
    const TestHull cloud({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
    HullEdgeAxesVsCylinder({cloud.hull()}, cylinder, Splat(0.0f), best);
    EXPECT_TRUE(SameBits(best, seed));
    // One edge against a hull without vertices: no extent to score a rim axis on, the side axis
    // still stands.
    const HandEdge edge = {Point(1, 0, -1), Point(1, 0, 1), Point(-1, 0, 0), Point(0, 1, 0)};
    CapsuleShape lying;
    lying.SetFromEndPoints(Point(4, 0, -1), Point(4, 0, 1), Splat(0.5f));
    lying.SetFromEndPoints(Point(4, -1, 0), Point(4, 1, 0), Splat(0.5f));
    best = LowestBest();
    edge.Run(lying, {empty.hull()}, 0, best);
    EXPECT_TRUE(AxisNear(best, 1, 0, 0, 2.5));
}
} // namespace
