/*
 * Checks the geometry functions on inputs small enough to work out by hand. Lanes that are copied
 * or must come out zero are mostly compared exactly, while results that pass through a
 * normalisation get a small tolerance. The segment and rounding tests run tables of cases, and the
 * segment table feeds three functions at once so that their answers are held against each other.
 * The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "animation/runtime/geometry.h"

namespace geometry_test
{
using namespace AnimationRuntime;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

TEST(LookBasisTest, RowsFromUpAndForwardKeepForwardAndPosition)
{
    Matrix44 m;
    const Vector4 position{3.0f, -2.0f, 7.0f, 9.0f};
    // The odd w lanes, 5 in forward and 9 in position, are there to show that rows 2 and 3 are
    // whole copies.
    Matrix44BuildLookBasis(m, position, {0.0f, 0.0f, 1.0f, 5.0f}, {0.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(m.rows[0].x, 1.0f, 1e-6f);
    EXPECT_EQ(m.rows[0].y, 0.0f);
    EXPECT_EQ(m.rows[0].z, 0.0f);
    EXPECT_EQ(m.rows[0].w, 0.0f);
    EXPECT_EQ(m.rows[1].x, 0.0f);
    EXPECT_NEAR(m.rows[1].y, 1.0f, 1e-6f);
    EXPECT_EQ(m.rows[1].z, 0.0f);
    EXPECT_EQ(m.rows[2].w, 5.0f) << "forward copied whole";
    EXPECT_EQ(m.rows[3].w, 9.0f) << "position copied whole";
    EXPECT_EQ(m.rows[3].x, 3.0f);

    // A long, tilted forward: rows 0 and 1 unit and square to it; forward not normalised.
    const Vector4 forward{2.0f, 1.0f, -2.0f, 0.0f};
    Matrix44BuildLookBasis(m, position, forward, {0.0f, 1.0f, 0.0f, 0.0f});
    const Vector4& r = m.rows[0];
    const Vector4& u = m.rows[1];
    EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z, 1.0f, 1e-6f);
    EXPECT_NEAR(u.x * u.x + u.y * u.y + u.z * u.z, 1.0f, 1e-6f);
    // The dot products are near 0 only if the rows are square to forward and to each other,
    // whatever forward's length of 3.
    EXPECT_NEAR(r.x * forward.x + r.y * forward.y + r.z * forward.z, 0.0f, 1e-6f);
    EXPECT_NEAR(u.x * forward.x + u.y * forward.y + u.z * forward.z, 0.0f, 1e-6f);
    EXPECT_NEAR(r.x * u.x + r.y * u.y + r.z * u.z, 0.0f, 1e-6f);
    // Fixes the sign: crossing right with forward instead would give a row that is just as square
    // but points down.
    EXPECT_GT(u.y, 0.0f);
    EXPECT_EQ(m.rows[2].x, 2.0f);
    // right = up x forward = (-2, 0, -2) / |.|
    EXPECT_NEAR(r.x, -0.70710678f, 1e-6f);
    EXPECT_NEAR(r.z, -0.70710678f, 1e-6f);
}

TEST(LookAtTest, RowsLookFromTheEyeAtTheTarget)
{
    Matrix44 m;
    const Vector4 eye{1.0f, 2.0f, 3.0f, 1.0f};
    // Target 4 units ahead along +x and 3 up: forward (0.8, 0.6, 0).
    Matrix44LookAt(m, eye, {5.0f, 5.0f, 3.0f, 7.0f}, {0.0f, 1.0f, 0.0f, 0.0f});
    // The difference (4, 3, 0) has length 5, hence (0.8, 0.6, 0).
    EXPECT_NEAR(m.rows[2].x, 0.8f, 1e-6f);
    EXPECT_NEAR(m.rows[2].y, 0.6f, 1e-6f);
    EXPECT_EQ(m.rows[2].z, 0.0f);
    EXPECT_EQ(m.rows[2].w, 0.0f) << "the target's w lane is not used";
    // right = up x forward = (0, 0, -0.8) normalised.
    EXPECT_EQ(m.rows[0].x, 0.0f);
    EXPECT_NEAR(m.rows[0].z, -1.0f, 1e-6f);
    EXPECT_EQ(m.rows[0].w, 0.0f);
    // up' = forward x right = (-0.6, 0.8, 0).
    EXPECT_NEAR(m.rows[1].x, -0.6f, 1e-6f);
    EXPECT_NEAR(m.rows[1].y, 0.8f, 1e-6f);
    EXPECT_NEAR(m.rows[1].z, 0.0f, 1e-6f);
    EXPECT_EQ(m.rows[3].x, 1.0f);
    EXPECT_EQ(m.rows[3].z, 3.0f);
    EXPECT_EQ(m.rows[3].w, 1.0f) << "the eye whole";
    // A target far along -z: forward unit length whatever the distance.
    Matrix44LookAt(m, eye, {1.0f, 2.0f, -997.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(m.rows[2].z, -1.0f, 1e-6f);
    // Looking along -z turns right over to -x: (0, 1, 0) x (0, 0, -1) = (-1, 0, 0).
    EXPECT_NEAR(m.rows[0].x, -1.0f, 1e-6f);
    EXPECT_NEAR(m.rows[1].y, 1.0f, 1e-6f);
}

TEST(SegmentTest, DistancesAndClosestPointsClampToTheEnds)
{
    // The segment is 4 long and runs along x at y = 1, so the nearest point is the case's x
    // clamped to 1..5.
    const Vector4 a{1.0f, 1.0f, 0.0f, 0.0f}, b{5.0f, 1.0f, 0.0f, 0.0f};
    struct Case
    {
        Vector4 point;
        float distance;
        Vector4 closest;
    };
    const Case cases[] = {
        {{3.0f, 4.0f, 0.0f, 0.0f}, 3.0f, {3.0f, 1.0f, 0.0f, 0.0f}},  // beside the middle
        {{-2.0f, 5.0f, 0.0f, 0.0f}, 5.0f, {1.0f, 1.0f, 0.0f, 0.0f}}, // before a
        {{8.0f, 1.0f, 4.0f, 0.0f}, 5.0f, {5.0f, 1.0f, 0.0f, 0.0f}},  // past b
        {{2.5f, 1.0f, 0.0f, 7.0f}, 0.0f, {2.5f, 1.0f, 0.0f, 0.0f}},  // on it; lane w ignored
        {{1.5f, 3.0f, 0.0f, 0.0f}, 2.0f, {1.5f, 1.0f, 0.0f, 0.0f}},  // within a unit of a
    };
    for (const Case& c : cases)
    {
        Vector4 d;
        PointSegmentDistance(d, c.point, a, b);
        EXPECT_NEAR(d.x, c.distance, 1e-5f);
        // The distance must fill every lane; together with the next check this compares the lanes
        // in pairs.
        EXPECT_EQ(d.x, d.w);
        EXPECT_EQ(d.y, d.z);
        Vector4 p;
        ClosestPointOnSegment(p, c.point, a, b);
        EXPECT_NEAR(p.x, c.closest.x, 2e-6f) << c.point.x;
        EXPECT_NEAR(p.y, c.closest.y, 2e-6f);
        EXPECT_NEAR(p.z, c.closest.z, 2e-6f);
        // The flat version sees only x and y, so its expected value is worked out afresh: the case
        // at (8, 1, 4) is 5 away in space but 3 in the plane.
        const float pa[2] = {c.point.x, c.point.y}, aa[2] = {a.x, a.y}, bb[2] = {b.x, b.y};
        const double flat = PointSegmentDistance2D(pa, aa, bb);
        EXPECT_NEAR(flat, std::hypot(c.point.x - c.closest.x, c.point.y - c.closest.y), 1e-6);
    }
    Vector4 p;
    // Both ends are the same point, which takes the branch that returns a without using the
    // direction.
    ClosestPointOnSegment(p, {4.0f, 4.0f, 4.0f, 0.0f}, a, a);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 1.0f);
}

TEST(PointInTest, BoxFacesAndPolygonEdges)
{
    // A box turned a quarter about z, centred at (10, 0, 0), 4 x 2 x 6.
    Matrix44 box{};
    box.rows[0] = {0.0f, 1.0f, 0.0f, 0.0f};
    box.rows[1] = {-1.0f, 0.0f, 0.0f, 0.0f};
    box.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    box.rows[3] = {10.0f, 0.0f, 0.0f, 1.0f};
    const Vector4 size{4.0f, 2.0f, 6.0f, 0.0f};
    // Relative to the centre the point is (0.5, 1.9, 2.9). Its projections on the rows are 1.9,
    // -0.5 and 2.9, within the half extents 2, 1 and 3.
    EXPECT_TRUE(IsPointInOrientedBox({10.5f, 1.9f, 2.9f, 0.0f}, box, size));
    EXPECT_FALSE(IsPointInOrientedBox({10.5f, 2.0f, 0.0f, 0.0f}, box, size)) << "on a face";
    // The offset (1, 0, 0) projects to -1 on row 1, equal in size to the half extent of 1, and the
    // comparison is strict.
    EXPECT_FALSE(IsPointInOrientedBox({11.0f, 0.0f, 0.0f, 0.0f}, box, size)) << "on the short axis' face";
    EXPECT_FALSE(IsPointInOrientedBox({10.0f, 0.0f, -3.5f, 0.0f}, box, size));

    const Vector4 square[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}};
    EXPECT_TRUE(IsPointInPolygon({0.5f, 0.5f, 0, 0}, square, 4));
    EXPECT_FALSE(IsPointInPolygon({1.5f, 0.5f, 0, 0}, square, 4));
    // The two upright edges span y from 0 up to but not including 1. At y = 0 the edge at x = 1 is
    // crossed once, to the right of the point; at y = 1 neither edge matches.
    EXPECT_TRUE(IsPointInPolygon({0.5f, 0.0f, 0, 0}, square, 4)) << "lower edge";
    EXPECT_FALSE(IsPointInPolygon({0.5f, 1.0f, 0, 0}, square, 4)) << "upper edge";
    EXPECT_FALSE(IsPointInPolygon({0.5f, 0.5f, 0, 0}, square, 0));
    // A negative count must return before the last vertex is looked up.
    EXPECT_FALSE(IsPointInPolygon({0.5f, 0.5f, 0, 0}, square, -2));
    // A concave L: its notch is outside.
    const Vector4 ell[6] = {{0, 0, 0, 0}, {2, 0, 0, 0}, {2, 1, 0, 0},
                            {1, 1, 0, 0}, {1, 2, 0, 0}, {0, 2, 0, 0}};
    // To the right of this point lies one crossing, the notch's edge at x = 1. From (1.5, 1.5)
    // that edge is on the left, so nothing is crossed.
    EXPECT_TRUE(IsPointInPolygon({0.5f, 1.5f, 0, 0}, ell, 6));
    EXPECT_FALSE(IsPointInPolygon({1.5f, 1.5f, 0, 0}, ell, 6));
}

TEST(RoundingTest, SignificantDigits)
{
    struct Case
    {
        float value;
        int32_t digits;
        double expected;
    };
    // The table covers both paths. 987.6 to 2 digits has a step of 10, and floor(98.76 + 0.5) x 10
    // = 990; to 5 digits it has no step and rounds to 988. The logarithm of -37.5 is no number, so
    // it becomes floor(-37.5 + 0.5) = -37.
    const Case cases[] = {{12345.0f, 2, 12000.0}, {0.4f, 3, 0.0},         {987.6f, 5, 988.0},
                          {987.6f, 2, 990.0},     {12345.0f, 5, 12345.0}, {-37.5f, 1, -37.0},
                          {0.0f, 2, 0.0},         {5551.0f, 1, 6000.0},   {2.6f, 1, 3.0}};
    // Exact comparison works because the expected results are whole numbers that a double holds
    // exactly.
    for (const Case& c : cases)
        EXPECT_EQ(RoundToSignificantDigits(c.value, c.digits), c.expected) << c.value << " " << c.digits;
}
} // namespace geometry_test
