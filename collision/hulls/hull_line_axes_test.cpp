#include "collision/hulls/hull_line_axes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "collision/hulls/fan_candidates.h"
#include "collision/hulls/separation_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

const Vector4 kOrigin = {0, 0, 0, 0};
const float kRootTwo = 1.41421356f;

TEST(HullPlaneSeparation, LeastProjectionAlongTheCallersAxis)
{
    const TestHull cube = TestHull::Box(1, 2, 3);
    const HullHandle hull = {cube.hull()};
    Vector4 best = {0, 0, 0, -kMax};
    AccumulateHullPlaneSeparation(hull, {1, 0, 0, 0}, {3, 5, 5, 0}, best);
    EXPECT_TRUE(LanesEqual(best, 1, 0, 0, -4));
    // A plane separation equal to the stored w leaves every bit.
    best = {0.5f, 0.5f, 0.5f, 1};
    Vector4 saved = best;
    hull.AccumulateHullPlaneSeparation({0, 0, 1, 0}, {0, 0, -4, 0}, best);
    EXPECT_TRUE(SameBits(best, saved));
    best.w = 0.5f;
    hull.AccumulateHullPlaneSeparation({0, 0, 1, 0}, {0, 0, -4, 0}, best);
    EXPECT_TRUE(LanesEqual(best, 0, 0, 1, 1));

    // The transformed form maps axis and point but stores the caller's axis: a quarter turn
    // about z takes (1, 0, 0) to (0, 1, 0), along which the hull reaches down to y = -2.
    Matrix44Affine m = Translation(0, 1, 0);
    m.rows[0] = {0, 1, 0, 0};
    m.rows[1] = {-1, 0, 0, 0};
    best = {0, 0, 0, -kMax};
    AccumulateHullPlaneSeparationTransformed(hull, m, {1, 0, 0, 0}, {3, 0, 0, 0}, best);
    // d = (0, 1, 0), o = (0, 4, 0): -2 - 4.
    EXPECT_TRUE(LanesEqual(best, 1, 0, 0, -6));
}

TEST(HullPlaneSeparation, SmallVertexCountsAndNone)
{
    // Point clouds of one to five vertices: the lowest along +x is vertex count - 1 at x = -10.
    for (uint32_t n = 1; n <= 5; ++n)
    {
        std::vector<HullPoint> points;
        for (uint32_t i = 0; i < n; ++i)
            points.push_back({i + 1 == n ? -10.0 : double(i), 0, 0});
        const TestHull cloud(points, {});
        Vector4 best = {0, 0, 0, -kMax};
        AccumulateHullPlaneSeparation({cloud.hull()}, {1, 0, 0, 0}, {2, 0, 0, 0}, best);
        EXPECT_TRUE(LanesEqual(best, 1, 0, 0, -12)) << n;
    }
    // No vertices: no candidate, rather than a separation from the scan's start value.
    const TestHull empty({}, {});
    Vector4 best = {0, 1, 0, -kMax};
    AccumulateHullPlaneSeparation({empty.hull()}, {1, 0, 0, 0}, {2, 0, 0, 0}, best);
    EXPECT_TRUE(LanesEqual(best, 0, 1, 0, -kMax));
    AccumulateHullPlaneSeparationTransformed({empty.hull()}, Identity(), {1, 0, 0, 0}, {2, 0, 0, 0}, best);
    EXPECT_TRUE(LanesEqual(best, 0, 1, 0, -kMax));
}

TEST(HullLineAxes, VertexToLineCandidates)
{
    const TestHull cube = TestHull::Cube();
    const HullHandle hull = {cube.hull()};
    const Matrix44Affine identity = Identity();
    const Vector4 z = {0, 0, 1, 0};
    const Vector4 zero = kOrigin;
    // A line along z through (3, 3, 0): vertices 6 and 7 = (1, 1, -/+1) face it at 2 sqrt 2; the
    // others lie farther but are not the hull's lowest along their axes.
    Vector4 best = {0, 0, 0, -kMax};
    AccumulateHullVertexLineAxes(hull, identity, z, {3, 3, 0, 0}, Splat(0.5f), best);
    EXPECT_TRUE(LanesNear(best, -kRootHalf, -kRootHalf, 0, 2 * kRootTwo - 0.5f));

    struct Case
    {
        const char* name;
        Vector4 linePoint, limit1, limit2;
        float want; // -kMax: no candidate
    };
    const Vector4 towards = {1, 1, 0, 0}, away = {-1, -1, 0, 0};
    const Case cases[] = {
        {"limits that hold", {3, 3, 0, 0}, towards, zero, 2 * kRootTwo},
        {"limit 1 against", {3, 3, 0, 0}, away, zero, -kMax},
        {"limit 2 against", {3, 3, 0, 0}, zero, away, -kMax},
        // Through vertex 7, and so along the line also through vertex 6: neither gives an axis,
        // and every other vertex's axis points into the hull.
        {"vertices at and on the line", {1, 1, 1, 0}, zero, zero, -kMax},
        {"just off them", {1.5f, 1.5f, 1, 0}, zero, zero, 0.5f * kRootTwo},
        // 2e-6 off both: the part across the line is within 1e-11 squared, so no axis is formed.
        {"within the degenerate length", {1 + 2e-6f, 1 + 2e-6f, 0, 0}, zero, zero, -kMax},
    };
    for (const Case& c : cases)
    {
        Vector4 two = {0, 0, 0, -kMax};
        hull.AccumulateHullVertexLineAxesTwoLimits(identity, z, c.linePoint, c.limit1, c.limit2, Splat(0),
                                                   two);
        EXPECT_NEAR(two.w, c.want, 1e-5f) << c.name;
        Vector4 transformed = {0, 0, 0, -kMax};
        // The same through a transform that moves hull and line together.
        const Matrix44Affine m = Translation(-2, 5, 1);
        const Vector4 moved = {c.linePoint.x - 2, c.linePoint.y + 5, c.linePoint.z + 1, 0};
        AccumulateHullVertexLineAxesTransformed(hull, identity, m, z, moved, c.limit1, c.limit2, Splat(0),
                                                transformed);
        EXPECT_NEAR(transformed.w, c.want, 1e-5f) << c.name;
        Vector4 one = {0, 0, 0, -kMax};
        AccumulateHullVertexLineAxesOneLimit(hull, identity, z, c.linePoint, c.limit1, Splat(0), one);
        Vector4 viaMember = {0, 0, 0, -kMax};
        hull.AccumulateHullVertexLineAxesOneLimit(identity, z, c.linePoint, c.limit1, Splat(0), viaMember);
        EXPECT_TRUE(SameBits(one, viaMember)) << c.name;
    }

    // r turns the axis before the cone test: half a turn about z makes the far vertices 0 and 1
    // the lowest along their axes, 4 sqrt 2 away.
    Matrix44Affine half = identity;
    half.rows[0] = {-1, 0, 0, 0};
    half.rows[1] = {0, -1, 0, 0};
    best = {0, 0, 0, -kMax};
    AccumulateHullVertexLineAxes(hull, half, z, {3, 3, 0, 0}, Splat(0), best);
    EXPECT_NEAR(best.w, 4 * kRootTwo, 1e-5f);

    // The cleared form never accepts.
    best = {0, 0, 0, -kMax};
    const Vector4 saved = best;
    AccumulateHullVertexLineAxesCleared(hull, identity, z, {3, 3, 0, 0}, Splat(0), best);
    hull.AccumulateHullVertexLineAxesCleared(identity, z, {3, 3, 0, 0}, Splat(0), best);
    EXPECT_TRUE(SameBits(best, saved));
}

TEST(HullLineAxes, EdgeCrossLineCandidates)
{
    const Matrix44Affine identity = Identity();
    const Vector4 zero = kOrigin;
    // The cube squashed flat onto z = 0: along an x edge the face z = +1 continues along y and
    // the face y = +1 has lost its z edges, so with a line along y all four face and limit values
    // are 0 and the orientation follows the stored best axis.
    const TestHull flat = TestHull::Cube();
    for (uint32_t v = 0; v < 8; ++v)
        flat.Position(v).z = 0;
    const HullHandle hull = {flat.hull()};
    const Vector4 y = {0, 1, 0, 0};
    const Vector4 linePoint = {0, 0, 2, 0};
    // Limits along +x and -x turn away every vertex axis, which leans along x, and leave the
    // edges' axes along z.
    const Vector4 plusX = {1, 0, 0, 0}, minusX = {-1, 0, 0, 0};
    Vector4 vertexOnly = {0, 0, -1, -kMax};
    AccumulateHullVertexLineAxesTransformed(hull, identity, identity, y, linePoint, plusX, minusX, Splat(0),
                                            vertexOnly);
    ASSERT_EQ(vertexOnly.w, -kMax);
    Vector4 best = {0, 0, -1, -kMax};
    AccumulateHullVertexEdgeLineAxesTransformed(hull, identity, identity, y, linePoint, plusX, minusX,
                                                Splat(0), best);
    EXPECT_TRUE(LanesEqual(best, 0, 0, -1, 2));
    best = {0, 0, 1, -kMax};
    hull.AccumulateHullVertexEdgeLineAxesTransformed(identity, identity, y, linePoint, plusX, minusX,
                                                     Splat(0), best);
    EXPECT_TRUE(LanesEqual(best, 0, 0, 1, -2));

    // The plain cube with a line along z beside its x = +1 face, the vertex stage emptied: the
    // y edges at x = +1 give the axis -x from the line to the face, 2 away. The stage runs also
    // when the vertex count is 0.
    const TestHull cube = TestHull::Cube();
    ConvexHull& c = *cube.hull();
    c.vertexEdgesCount = 0;
    const Vector4 z = {0, 0, 1, 0};
    best = {0, 0, 0, -kMax};
    AccumulateHullVertexEdgeLineAxesTransformed({&c}, identity, identity, z, {3, 0.5f, 0, 0}, zero, zero,
                                                Splat(0), best);
    EXPECT_TRUE(LanesNear(best, -1, 0, 0, 2));
    // Edge 0 alone, 4 -> 6 along y: a line along y is parallel to it and gets nothing, whatever
    // the separation; along z it gets the -x axis.
    ASSERT_EQ(c.Head(0), 6u);
    ASSERT_EQ(c.Tail(0), 4u);
    c.halfEdgesCount = 2;
    best = {0, 0, 0, -kMax};
    AccumulateHullVertexEdgeLineAxesTransformed({&c}, identity, identity, y, {30, 0, 0, 0}, zero, zero,
                                                Splat(0), best);
    EXPECT_EQ(best.w, -kMax);
    AccumulateHullVertexEdgeLineAxesTransformed({&c}, identity, identity, z, {30, 0, 0, 0}, zero, zero,
                                                Splat(0), best);
    EXPECT_TRUE(LanesNear(best, -1, 0, 0, 29));
    // No edges at all: nothing.
    c.halfEdgesCount = 0;
    best = {0, 0, 0, -kMax};
    AccumulateHullVertexEdgeLineAxesTransformed({&c}, identity, identity, z, {3, 0.5f, 0, 0}, zero, zero,
                                                Splat(0), best);
    EXPECT_EQ(best.w, -kMax);
}

TEST(FanCandidates, AdmissionAndUpdates)
{
    const TestHull cube = TestHull::Cube();
    SeparationFan f(cube.hull());
    f.fan.Build(EndingAt(*cube.hull(), 7)); // leaving along -x, -y and -z
    Vector4 out;
    f.fan.DirectionListAdmits(out, {-1, -1, -1, 0});
    EXPECT_TRUE(MaskIs(out, true, true, true, true));
    f.fan.DirectionListAdmits(out, {1, 0, 0, 0});
    EXPECT_TRUE(MaskIs(out, false, false, false, false));
    // Against the plain list form over the same entries.
    Vector4 plain;
    DirectionListAdmits(plain, f.fan.count, f.fan.directions, {0, 0, 1e-6f, 0});
    f.fan.DirectionListAdmits(out, {0, 0, 1e-6f, 0});
    EXPECT_TRUE(SameBits(out, plain));

    Vector4 best = {0, 0, 0, -kMax};
    AxisUpdateAtFanVertex(f.fan, {1, 0, 0, 0}, {5, 0, 0, 0}, best);
    EXPECT_EQ(best.w, -kMax);
    AxisUpdateAtFanVertex(f.fan, {-1, 0, 0, 0}, {-5, 0, 0, 0}, best);
    EXPECT_TRUE(LanesEqual(best, -1, 0, 0, 5));

    // Edge along z through the origin against the fan's vertex at d = (1, 1, 1): the axis
    // (1, 1, 0)/sqrt 2 must be admitted by -x, -y, -z (it is not: -x . a < 0)...
    const Vector4 u = {0, 0, 1, 0};
    const Vector4 none = kOrigin;
    best = {0, 0, 0, -kMax};
    EXPECT_FALSE(EdgeVertexAxisFan(f.fan, u, {1, 1, 1, 0}, Splat(0), best));
    // ...but from the other side, d = (-1, -1, 1), the axis (-1, -1, 0)/sqrt 2 is.
    EXPECT_TRUE(EdgeVertexAxisFan(f.fan, u, {-1, -1, 1, 0}, Splat(0), best));
    EXPECT_TRUE(LanesNear(best, -kRootHalf, -kRootHalf, 0, kRootTwo));
    // Edge sides: one side along the axis rejects it, the second side is read only by its form.
    const Vector4 along = {-1, -1, 0, 0};
    best = {0, 0, 0, -kMax};
    EXPECT_FALSE(EdgeVertexAxisFanOneSide(f.fan, u, along, {-1, -1, 1, 0}, Splat(0), best));
    EXPECT_TRUE(EdgeVertexAxisFanOneSide(f.fan, u, none, {-1, -1, 1, 0}, Splat(0), best));
    EXPECT_FALSE(EdgeVertexAxisFanTwoSides(f.fan, u, none, along, {-1, -1, 1, 0}, Splat(0), best));
}

TEST(FanCandidates, EdgeEdgeAxesOverTheFan)
{
    const TestHull cube = TestHull::Cube();
    SeparationFan f(cube.hull());
    const Vector4 u = {0, 0, 1, 0};
    const Vector4 none = kOrigin;
    // An empty fan leaves the best axis.
    Vector4 best = {0, 0, 0, -kMax};
    f.fan.EdgeEdgeAxes(u, none, none, {5, 5, 5, 0}, best);
    EXPECT_EQ(best.w, -kMax);

    // Vertex 7's fan: -x, -y, -z in some order. The -z direction is parallel to u; -x gives
    // u x -x = -y and -y gives +x, each constrained by its neighbours. From an edge at
    // (3, 1, 0) to the vertex, d = (-2, 0, 1): the -x edge's axis is +/-y (separation 0), the -y
    // edge's axis, oriented into its neighbours' cone, is -x with separation 2.
    f.fan.Build(EndingAt(*cube.hull(), 7));
    best = {0, 0, 0, -kMax};
    f.fan.EdgeEdgeAxes(u, none, none, {-2, 0, 1, 0}, best);
    EXPECT_TRUE(LanesNear(best, -1, 0, 0, 2));
}
} // namespace
