#include "collision/hulls/hull_separation_kernels.h"

#include "collision/hulls/convex_hull_test_support.h"
#include "collision/hulls/kernel_result_test_support.h"
#include "collision/primitives/lane_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace ko::collision
{
namespace solid_kernel_test
{
using test::AxisIs;
using test::ExpectSplat;
using test::Identity;
using test::TestHull;

const float kMostNegative = -std::numeric_limits<float>::max();

struct Result
{
    Vector4 axis;
    Vector4 distance;
};

Vector4 Splat(float v)
{
    return {v, v, v, v};
}

Result Cylinder(const ConvexHull* hull, const Vector4& c, const Vector4& d, float h, float r,
                const Matrix44Affine& t = Identity())
{
    Result s{{9, 9, 9, 9}, {}};
    CylinderHullSeparation(s.axis, s.distance, hull, t, c, d, Splat(h), Splat(r));
    return s;
}

Result Box(const ConvexHull* hull, const Vector4& c, const Vector4 (&axes)[3], float e,
           const Matrix44Affine& t = Identity())
{
    Result s{{9, 9, 9, 9}, {}};
    BoxHullSeparation(s.axis, s.distance, hull, t, c, axes[0], axes[1], axes[2], Splat(e), Splat(e),
                      Splat(e));
    return s;
}

double Dot(const Vector4& a, const Vector4& b)
{
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// The hull's lowest projection on n (hull frame = world here).
double HullLow(const ConvexHull* hull, const Vector4& n)
{
    double lo = 1e30;
    for (uint32_t i = 0; i < hull->vertexCount; ++i)
        lo = std::min(lo, Dot(hull->Position(i), n));
    return lo;
}

double CylinderHigh(const Vector4& c, const Vector4& d, double h, double r, const Vector4& n)
{
    const double t = Dot(n, d);
    return Dot(n, c) + std::fabs(t) * h + r * std::sqrt(std::max(0.0, 1.0 - t * t));
}

double BoxHigh(const Vector4& c, const Vector4 (&axes)[3], double e, const Vector4& n)
{
    return Dot(n, c) +
           e * (std::fabs(Dot(n, axes[0])) + std::fabs(Dot(n, axes[1])) + std::fabs(Dot(n, axes[2])));
}

// The largest gap over many directions: positive exactly when the shapes are apart (up to the
// sampling).
template <typename High> double SampledGap(const ConvexHull* hull, High high)
{
    std::mt19937 random(7);
    std::normal_distribution<float> g;
    double best = -1e30;
    for (int i = 0; i < 4000; ++i)
    {
        Vector4 n{g(random), g(random), g(random), 0};
        const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n = {n.x / l, n.y / l, n.z / l, 0};
        best = std::max(best, HullLow(hull, n) - high(n));
    }
    return best;
}

constexpr Vector4 kX{1, 0, 0, 0}, kZ{0, 0, 1, 0};

TEST(CylinderHullSeparation, CasesAgainstTheCube)
{
    const TestHull cube = TestHull::Cube();
    struct Case
    {
        Vector4 centre, direction;
        float h, r;
        Vector4 axis;
        float distance;
    };
    const Case cases[] = {
        // The top face.
        {{0, 0, 3, 0}, kZ, 0.5f, 0.3f, {0, 0, -1, 0}, 1.5f},
        // Lying: the face against the side wall.
        {{0, 0, 3, 0}, kX, 0.5f, 0.3f, {0, 0, -1, 0}, 1.7f},
        // A cube vertex against the side wall: sqrt(2) - 0.3.
        {{2, 2, 0, 0}, kZ, 0.5f, 0.3f, {-0.70711f, -0.70711f, 0, 0}, 1.11421f},
        // The edge against the lower rim beats the face's 0.7.
        {{2, 0, 2.2f, 0}, kZ, 0.5f, 0.6f, {-0.49614f, 0, -0.86824f, 0}, 0.80623f},
        // The bottom face ties with the cap pass and, coming first, wins.
        {{0, 0, -3, 0}, kZ, 0.5f, 0.3f, {0, 0, 1, 0}, 1.5f},
        // Overlapping: the least penetrating face.
        {{0, 0, 1.2f, 0}, kZ, 0.5f, 0.3f, {0, 0, -1, 0}, -0.3f},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "centre " << k.centre.x << " " << k.centre.y << " " << k.centre.z);
        const Result s = Cylinder(cube.hull(), k.centre, k.direction, k.h, k.r);
        EXPECT_TRUE(AxisIs(s.axis, k.axis.x, k.axis.y, k.axis.z));
        ExpectSplat(s.distance, k.distance);
        EXPECT_EQ(s.axis.w, 0.0f);
    }
}

TEST(CylinderHullSeparation, EveryAnswerIsAGapAlongItsAxisAndSeparationIsFound)
{
    const TestHull shapes[] = {TestHull::Cube(), TestHull::Tetrahedron(), TestHull::Octahedron(),
                               TestHull::Prism(5), TestHull::Pyramid(6)};
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (const TestHull& shape : shapes)
        for (int i = 0; i < 30; ++i)
        {
            Vector4 d{u(random), u(random), u(random), 0};
            const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            d = {d.x / l, d.y / l, d.z / l, 0};
            const Vector4 c{3 * u(random), 3 * u(random), 3 * u(random), 0};
            const float h = 0.2f + 0.5f * std::fabs(u(random)), r = 0.2f + 0.5f * std::fabs(u(random));
            SCOPED_TRACE(testing::Message() << "case " << i);
            const Result s = Cylinder(shape.hull(), c, d, h, r);
            ASSERT_NE(s.distance.x, kMostNegative);
            // The axis points from the cylinder into the hull, and the distance is the gap along it.
            const double gap = HullLow(shape.hull(), s.axis) - CylinderHigh(c, d, h, r, s.axis);
            EXPECT_NEAR(s.distance.x, gap, 2e-4);
            const double sampled =
                SampledGap(shape.hull(), [&](const Vector4& n) { return CylinderHigh(c, d, h, r, n); });
            // The candidates find a separating axis whenever one exists (their gap may be smaller
            // than the distance: no vertex-vertex axis is among them).
            EXPECT_EQ(s.distance.x > 0.0f, sampled > 0.0) << "sampled gap " << sampled;
        }
}

TEST(CylinderHullSeparation, HullsWithoutEdgesOrVerticesAndZeroHeight)
{
    // No vertices: nothing at all.
    const TestHull empty({}, {});
    Result s = Cylinder(empty.hull(), {0, 0, 3, 0}, kZ, 0.5f, 0.3f);
    EXPECT_TRUE(test::LanesEqual(s.axis, 0.0f, 0.0f, 0.0f, 0.0f));
    ExpectSplat(s.distance, kMostNegative, 0.0f);
    // A point cloud without faces or edges still has the cap pass.
    const TestHull cloud({{0, 0, 0}, {1, 0, 0}}, {});
    s = Cylinder(cloud.hull(), {0, 0, 3, 0}, kZ, 0.5f, 0.3f);
    EXPECT_TRUE(AxisIs(s.axis, 0, 0, -1));
    ExpectSplat(s.distance, 2.5f);
    // A cylinder of zero height has no axis: no candidate is accepted.
    const TestHull cube = TestHull::Cube();
    s = Cylinder(cube.hull(), {0, 0, 3, 0}, kZ, 0.0f, 0.3f);
    EXPECT_TRUE(test::LanesEqual(s.axis, 0.0f, 0.0f, 0.0f, 0.0f));
    ExpectSplat(s.distance, kMostNegative, 0.0f);
}

TEST(CylinderHullSeparation, BrokenWalksEndAndTheHullFrameIsUndone)
{
    TestHull cube = TestHull::Cube();
    const uint32_t o = cube.VertexEdge(0);
    const uint32_t second = cube.hull()->NextLeaving(o);
    cube.HalfEdge(second).prev = second ^ 1u;
    cube.VertexEdge(5) = kNoIndex;
    Result s = Cylinder(cube.hull(), {2, 2, 0, 0}, kZ, 0.5f, 0.3f);
    EXPECT_GT(s.distance.x, 0.0f);

    // The same pair moved and turned together gives the same distance and the turned axis.
    const TestHull clean = TestHull::Cube();
    Matrix44Affine t = Identity();
    const float a = 0.5f;
    t.rows[0] = {std::cos(a), std::sin(a), 0, 0};
    t.rows[1] = {-std::sin(a), std::cos(a), 0, 0};
    t.rows[3] = {1, 2, 3, 0};
    const Vector4 local{2, 0, 2.2f, 0};
    const Vector4 world{1 + std::cos(a) * local.x - std::sin(a) * local.y,
                        2 + std::sin(a) * local.x + std::cos(a) * local.y, 3 + local.z, 0};
    s = Cylinder(clean.hull(), world, kZ, 0.5f, 0.6f, t);
    ExpectSplat(s.distance, 0.80623f);
    EXPECT_TRUE(AxisIs(s.axis, -0.49614f * std::cos(a), -0.49614f * std::sin(a), -0.86824f));
}

TEST(BoxHullSeparation, CasesAgainstTheCube)
{
    const TestHull cube = TestHull::Cube();
    const Vector4 identity[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    Result s = Box(cube.hull(), {0, 0, 3, 0}, identity, 0.5f);
    EXPECT_TRUE(AxisIs(s.axis, 0, 0, -1));
    ExpectSplat(s.distance, 1.5f);
    s = Box(cube.hull(), {0, 0, 1.2f, 0}, identity, 0.5f);
    EXPECT_TRUE(AxisIs(s.axis, 0, 0, -1));
    ExpectSplat(s.distance, -0.3f);
    // Turned onto a corner: the lowest corner at 2.30307.
    const Vector4 turned[3] = {
        {0.57735f, 0.57735f, 0.57735f, 0}, {-0.70711f, 0.70711f, 0, 0}, {-0.40825f, -0.40825f, 0.8165f, 0}};
    s = Box(cube.hull(), {0, 0, 3, 0}, turned, 0.5f);
    EXPECT_TRUE(AxisIs(s.axis, 0, 0, -1));
    ExpectSplat(s.distance, 1.30307f, 2e-4f);
    // Beside a hull without a parallel face: the box face wins, from the box into the hull.
    const TestHull octahedron = TestHull::Octahedron();
    s = Box(octahedron.hull(), {0, 0, 2, 0}, identity, 0.5f);
    EXPECT_TRUE(AxisIs(s.axis, 0, 0, -1));
    ExpectSplat(s.distance, 0.5f);
    // Edge across edge: a box turned 45 degrees about x beyond a cube edge along y.
    const float k = 0.70710678f;
    const Vector4 tilted[3] = {{1, 0, 0, 0}, {0, k, k, 0}, {0, -k, k, 0}};
    s = Box(cube.hull(), {2, 0, 2, 0}, tilted, 0.5f);
    const double gapEdge = HullLow(cube.hull(), s.axis) - BoxHigh({2, 0, 2, 0}, tilted, 0.5, s.axis);
    EXPECT_NEAR(s.distance.x, gapEdge, 2e-4);
}

TEST(BoxHullSeparation, EveryAnswerIsAGapAlongItsAxisAndSeparationIsFound)
{
    const TestHull shapes[] = {TestHull::Cube(), TestHull::Tetrahedron(), TestHull::Octahedron(),
                               TestHull::Prism(5), TestHull::Pyramid(6)};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (const TestHull& shape : shapes)
        for (int i = 0; i < 30; ++i)
        {
            // A random rotation from a random unit quaternion: right-handed axes.
            float q[4] = {u(random), u(random), u(random), u(random)};
            const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            for (float& x : q)
                x /= l;
            const float w = q[0], x = q[1], y = q[2], z = q[3];
            const Vector4 axes[3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0},
                                     {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0},
                                     {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0}};
            const Vector4 c{3 * u(random), 3 * u(random), 3 * u(random), 0};
            const float e = 0.2f + 0.5f * std::fabs(u(random));
            SCOPED_TRACE(testing::Message() << "case " << i);
            const Result s = Box(shape.hull(), c, axes, e);
            ASSERT_NE(s.distance.x, kMostNegative);
            const double gap = HullLow(shape.hull(), s.axis) - BoxHigh(c, axes, e, s.axis);
            EXPECT_NEAR(s.distance.x, gap, 2e-4);
            const double sampled =
                SampledGap(shape.hull(), [&](const Vector4& n) { return BoxHigh(c, axes, e, n); });
            // The candidates find a separating axis whenever one exists (their gap may be smaller
            // than the distance: no vertex-vertex axis is among them).
            EXPECT_EQ(s.distance.x > 0.0f, sampled > 0.0) << "sampled gap " << sampled;
        }
}

TEST(BoxHullSeparation, EmptyAndBrokenHulls)
{
    const Vector4 identity[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const TestHull empty({}, {});
    Result s = Box(empty.hull(), {0, 0, 3, 0}, identity, 0.5f);
    EXPECT_TRUE(test::LanesEqual(s.axis, 0.0f, 0.0f, 0.0f, 0.0f));
    ExpectSplat(s.distance, kMostNegative, 0.0f);
    TestHull cube = TestHull::Cube();
    const uint32_t o = cube.VertexEdge(0);
    const uint32_t second = cube.hull()->NextLeaving(o);
    cube.HalfEdge(second).prev = second ^ 1u;
    cube.FaceEdge(0) = kNoIndex;
    cube.VertexEdge(5) = kNoIndex;
    s = Box(cube.hull(), {0, 0, 3, 0}, identity, 0.5f);
    ExpectSplat(s.distance, 1.5f);
}

TEST(HullSeparation, CylinderAndBoxEntriesTakeTheHullOfTheBlock)
{
    const TestHull cube = TestHull::Cube();
    HullGeometryBlock block{};
    ConvexHullShape::InitFromHull(&block, cube.hull());
    Matrix44Affine t = Identity();
    t.rows[3] = {0.5f, 0, 0, 0};
    Result direct{}, entry{};
    CylinderHullSeparation(direct.axis, direct.distance, cube.hull(), t, {2, 0, 2.2f, 0}, kZ, Splat(0.5f),
                           Splat(0.6f));
    CylinderHullEntry(entry.axis, entry.distance, &block, t, {2, 0, 2.2f, 0}, kZ, Splat(0.5f), Splat(0.6f));
    EXPECT_EQ(std::memcmp(&direct, &entry, sizeof direct), 0);
    const Vector4 identity[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    BoxHullSeparation(direct.axis, direct.distance, cube.hull(), t, {0, 0, 3, 0}, identity[0], identity[1],
                      identity[2], Splat(0.5f), Splat(0.25f), Splat(0.5f));
    BoxHullEntry(entry.axis, entry.distance, &block, t, {0, 0, 3, 0}, identity[0], identity[1], identity[2],
                 Splat(0.5f), Splat(0.25f), Splat(0.5f));
    EXPECT_EQ(std::memcmp(&direct, &entry, sizeof direct), 0);
}
} // namespace solid_kernel_test
} // namespace ko::collision
