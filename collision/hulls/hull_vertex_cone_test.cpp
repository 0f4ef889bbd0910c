#include "collision/hulls/hull_vertex_cone.h"

#include <gtest/gtest.h>

#include "collision/hulls/separating_axis_test_support.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// A half-edge ending at vertex v.
uint32_t EnteringHalfEdge(const TestHull& shape, uint32_t v)
{
    return ConvexHull::Twin(shape.VertexEdge(v));
}

TEST(HullVertexCone, MaxProjection)
{
    const TestHull unit = TestHull::Box(0.5, 0.5, 0.5);
    Vector4 out;
    HullHandle{unit.hull()}.HullMaxProjection(Point(1, 0, 0), out);
    EXPECT_TRUE(LanesNear(out, 0.5f, 0.5f, 0.5f, 0.5f, 0));
    HullHandle{unit.hull()}.HullMaxProjection(Point(1, 1, 1), out);
    EXPECT_TRUE(LanesNear(out, 1.5f, 1.5f, 1.5f, 1.5f, 0));
    const TestHull single({{0.25, -2, 3}}, {});
    HullHandle{single.hull()}.HullMaxProjection(Point(1, 2, 3), out);
    EXPECT_TRUE(LanesNear(out, 5.25f, 5.25f, 5.25f, 5.25f, 0));
    // Five to seven vertices: the wrapped lanes of the last group repeat real vertices and the
    // lanes past the count take no part.
    for (uint32_t n = 5; n <= 7; ++n)
    {
        std::vector<HullPoint> points;
        for (uint32_t i = 0; i < n; ++i)
            points.push_back({double(i), -double(i), 0});
        const TestHull cloud(points, {});
        HullHandle{cloud.hull()}.HullMaxProjection(Point(1, 0, 0), out);
        EXPECT_EQ(out.x, float(n - 1));
        HullHandle{cloud.hull()}.HullMaxProjection(Point(0, 1, 0), out);
        EXPECT_EQ(out.y, 0.0f);
    }
    // No vertices: nothing to read, the start value comes back.
    const TestHull empty({}, {});
    HullHandle{empty.hull()}.HullMaxProjection(Point(1, 0, 0), out);
    EXPECT_TRUE(LanesEqual(out, -kMax, -kMax, -kMax, -kMax));
}

TEST(HullVertexCone, ConeMaskAtACubeCorner)
{
    const TestHull cube = TestHull::Cube();
    const HullHandle handle = {cube.hull()};
    const uint32_t e0 = EnteringHalfEdge(cube, 7); // (1, 1, 1)
    const Matrix44Affine identity = Identity();
    // Half a turn about z: R n = (-n.x, -n.y, n.z).
    Matrix44Affine turned = identity;
    turned.rows[0] = {-1, 0, 0, 0};
    turned.rows[1] = {0, -1, 0, 0};
    struct Case
    {
        const Matrix44Affine* rotation;
        Vector4 n;
        bool inside;
    } cases[] = {
        {&identity, Point(1, 1, 1), false},    {&identity, Point(-1, -1, -1), true},
        {&identity, Point(0, -1, -1), true}, // exactly perpendicular to the x edge: 0 > -1e-5
        {&identity, Point(0, 1e-6, -1), true}, {&identity, Point(0, 1e-4, -1), false},
        {&turned, Point(1, 1, -1), true},      {&turned, Point(-1, -1, -1), false},
    };
    for (const Case& c : cases)
    {
        Vector4 mask;
        handle.HullVertexConeMask(mask, *c.rotation, e0, c.n);
        EXPECT_TRUE(MaskIs(mask, c.inside, c.inside, c.inside, c.inside))
            << c.n.x << " " << c.n.y << " " << c.n.z;
    }
}

TEST(HullVertexCone, EdgeAxesTowardsAHullVertex)
{
    // An edge along x through (1, 3, 3), seen against the cube's corner (1, 1, 1): the axis runs
    // (0, -1, -1)/sqrt(2) from the edge to the corner, 2 sqrt(2) long, less the radius.
    const TestHull cube = TestHull::Cube();
    const HullHandle handle = {cube.hull()};
    const uint32_t e0 = EnteringHalfEdge(cube, 7);
    const Matrix44Affine identity = Identity();
    const Vector4 u = Point(1, 0, 0), d = Point(0, -2, -2), r = Splat(0.5f);
    const Vector4 onward = Point(0, 1, 0), backward = Point(0, -kRootHalf, -kRootHalf),
                  below = Point(0, 0, -1);
    using Form = bool (*)(const HullHandle&, const Matrix44Affine&, const Vector4&, const Vector4&,
                          const Vector4&, uint32_t, const Vector4&, const Vector4&, Vector4&);
    const double sep = 2 * std::sqrt(2.0) - 0.5;
    struct Case
    {
        const char* what;
        Form form;
        Vector4 s1, s2, d, seed;
        bool admitted, raised;
    } cases[] = {
        {"no sides", EdgeAxisVsHullVertex, backward, backward, d, LowestBest(), true, true},
        {"one side that admits", EdgeAxisVsHullVertexOneSide, onward, backward, d, LowestBest(), true, true},
        {"one side that does not", EdgeAxisVsHullVertexOneSide, backward, onward, d, LowestBest(), false,
         false},
        {"two sides", EdgeAxisVsHullVertexTwoSides, onward, onward, d, LowestBest(), true, true},
        {"two sides, the second against", EdgeAxisVsHullVertexTwoSides, onward, below, d, LowestBest(), false,
         false},
        {"admitted but not better", EdgeAxisVsHullVertex, onward, onward, d, {1, 0, 0, 10}, true, false},
        {"along the edge", EdgeAxisVsHullVertex, onward, onward, Point(-3, 0, 0), LowestBest(), false, false},
        {"no offset", EdgeAxisVsHullVertex, onward, onward, Point(0, 0, 0), LowestBest(), false, false},
        // From below the corner the axis climbs along +y +z, out of the corner's cone.
        {"outside the cone", EdgeAxisVsHullVertex, onward, onward, Point(0, 2, 2), LowestBest(), false,
         false},
        {"no edge", EdgeAxisVsHullVertexNoEdge, onward, onward, d, LowestBest(), false, false},
    };
    for (const Case& c : cases)
    {
        Vector4 best = c.seed;
        EXPECT_EQ(c.form(handle, identity, u, c.s1, c.s2, e0, c.d, r, best), c.admitted) << c.what;
        if (c.raised)
            EXPECT_TRUE(AxisNear(best, 0, -kRootHalf, -kRootHalf, sep)) << c.what;
        else
            EXPECT_TRUE(SameBits(best, c.seed)) << c.what;
    }
    // The cone walk sees the axis through R: the same edge in a frame turned half a turn about x
    // (y and z reversed) lies above the corner again.
    Matrix44Affine turned = identity;
    turned.rows[1] = {0, -1, 0, 0};
    turned.rows[2] = {0, 0, -1, 0};
    Vector4 best = LowestBest();
    EXPECT_TRUE(EdgeAxisVsHullVertex(handle, turned, u, onward, onward, e0, Point(0, 2, 2), r, best));
    EXPECT_TRUE(AxisNear(best, 0, kRootHalf, kRootHalf, sep));
}
} // namespace
