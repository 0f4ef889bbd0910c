#include "collision/hulls/circle_directions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision::test;
using ko::collision::Hulls::CircleCircleDirection;
using ko::collision::Hulls::SegmentCircleDirection;
using KoMathVPU::Vector4;

float RimLength(const Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

struct RimSegmentCase
{
    const char* what;
    Vector4 p0, p1;
    Vector4 want;
};

// Unit circle about the origin facing +Z; the wanted directions are worked by hand from the
// iteration's own steps.
TEST(SegmentCircleDirection, HandWorkedCases)
{
    const float r10 = 1.0f / std::sqrt(10.0f);
    const float r2 = 1.0f / std::sqrt(2.0f);
    const RimSegmentCase cases[] = {
        // The nearest points coincide: the direction across the rim's tangent and the segment.
        {"through the rim at right angles", Point3(1, 0, -1), Point3(1, 0, 1), Point3(-1, 0, 0)},
        {"parallel to the axis beside the rim", Point3(2, 0, -1), Point3(2, 0, 1), Point3(1, 0, 0)},
        {"over the disc through its centre", Point3(-2, 0, 0.5f), Point3(2, 0, 0.5f), Point3(0, 0, 1)},
        // Below the plane, leaning the same way at both ends: alternating projections settle on
        // the second round at (0.6, 0, −1.2) against the rim point (1, 0, 0).
        {"below the plane, projections", Point3(0, 0, -1), Point3(3, 0, -2), Point3(-r10, 0, -3 * r10)},
        // The same lean, but the first projection leaves the segment: the start point's pair wins.
        {"below the plane, end choice", Point3(2, 0, -1), Point3(3, 0, -3), Point3(r2, 0, -r2)},
    };
    for (const RimSegmentCase& c : cases)
    {
        Vector4 out{};
        const Vector4& ret = SegmentCircleDirection(out, Point3(0, 0, 0), Point3(0, 0, 1), Splat(1), c.p0, c.p1);
        EXPECT_EQ(&ret, &out);
        EXPECT_NEAR(out.x, c.want.x, 2e-3f) << c.what;
        EXPECT_NEAR(out.y, c.want.y, 2e-3f) << c.what;
        EXPECT_NEAR(out.z, c.want.z, 2e-3f) << c.what;
        EXPECT_NEAR(RimLength(out), 1.0f, 1e-4f) << c.what;
    }
}

TEST(SegmentCircleDirection, DegenerateSegmentsStayUnitOrGiveTheNormal)
{
    Vector4 out{};
    // A point segment on the axis: every difference vanishes, the normal comes back.
    SegmentCircleDirection(out, Point3(0, 0, 0), Point3(0, 0, 1), Splat(0), Point3(0, 0, 0), Point3(0, 0, 0));
    EXPECT_TRUE(LanesEqual(out, 0, 0, 1, 0));
    // A segment along the axis itself.
    SegmentCircleDirection(out, Point3(0, 0, 0), Point3(0, 0, 1), Splat(1), Point3(0, 0, 2), Point3(0, 0, 3));
    EXPECT_NEAR(RimLength(out), 1.0f, 1e-4f);
    // A point segment off the plane.
    SegmentCircleDirection(out, Point3(0, 0, 0), Point3(0, 0, 1), Splat(1), Point3(3, 0, 0), Point3(3, 0, 0));
    EXPECT_NEAR(out.x, 1.0f, 1e-4f);
}

// Nearest rim points of two circles by brute force over both angles.
Vector4 BruteCircleDirection(const Vector4& ca, const Vector4& ua, const Vector4& va, float ra, const Vector4& cb,
                             const Vector4& ub, const Vector4& vb, float rb)
{
    float best = 1e30f;
    Vector4 dir{};
    const int steps = 2000;
    for (int i = 0; i < steps; ++i)
    {
        const float s = 6.2831853f * i / steps;
        const Vector4 qa{ca.x + ra * (std::cos(s) * ua.x + std::sin(s) * va.x),
                         ca.y + ra * (std::cos(s) * ua.y + std::sin(s) * va.y),
                         ca.z + ra * (std::cos(s) * ua.z + std::sin(s) * va.z), 0};
        for (int j = 0; j < steps; ++j)
        {
            const float t = 6.2831853f * j / steps;
            const Vector4 qb{cb.x + rb * (std::cos(t) * ub.x + std::sin(t) * vb.x),
                             cb.y + rb * (std::cos(t) * ub.y + std::sin(t) * vb.y),
                             cb.z + rb * (std::cos(t) * ub.z + std::sin(t) * vb.z), 0};
            const Vector4 d{qb.x - qa.x, qb.y - qa.y, qb.z - qa.z, 0};
            const float l = RimLength(d);
            if (l < best)
            {
                best = l;
                dir = Vector4{d.x / l, d.y / l, d.z / l, 0};
            }
        }
    }
    return dir;
}

TEST(CircleCircleDirection, LevelCentresTakeTheRimPointsDirectly)
{
    // a flat about the origin, b upright in the plane x = 2 touching a's rim plane at (2, 0, 0).
    Vector4 out{};
    ASSERT_TRUE(CircleCircleDirection(Point3(0, 0, 0), Point3(0, 0, 1), Splat(1), Point3(2, 0, 1),
                                      Point3(1, 0, 0), Splat(1), Point3(0, 1, 0), out));
    EXPECT_NEAR(out.x, 1.0f, 1e-5f);
    EXPECT_NEAR(out.y, 0.0f, 1e-5f);
    EXPECT_NEAR(out.z, 0.0f, 1e-5f);
}

TEST(CircleCircleDirection, BracketFindsTheNearestRimPoints)
{
    const Vector4 cb = Point3(2, 0.5f, 1);
    Vector4 out{};
    ASSERT_TRUE(CircleCircleDirection(Point3(0, 0, 0), Point3(0, 0, 1), Splat(1), cb, Point3(1, 0, 0), Splat(1),
                                      Point3(0, 1, 0), out));
    const Vector4 want = BruteCircleDirection(Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), 1, cb,
                                              Point3(0, 1, 0), Point3(0, 0, 1), 1);
    EXPECT_NEAR(out.x, want.x, 1e-2f);
    EXPECT_NEAR(out.y, want.y, 1e-2f);
    EXPECT_NEAR(out.z, want.z, 1e-2f);
    EXPECT_NEAR(RimLength(out), 1.0f, 1e-4f);
}

TEST(CircleCircleDirection, Declines)
{
    Vector4 out{};
    // A vanishing radius, and one whose hundred-millionth is below the smallest normal float.
    EXPECT_FALSE(CircleCircleDirection(Point3(0, 0, 0), Point3(0, 0, 1), Splat(0), Point3(2, 0, 1),
                                       Point3(1, 0, 0), Splat(1), Point3(0, 1, 0), out));
    EXPECT_FALSE(CircleCircleDirection(Point3(0, 0, 0), Point3(0, 0, 1), Splat(1e-32f), Point3(2, 0, 1),
                                       Point3(1, 0, 0), Splat(1), Point3(0, 1, 0), out));
    // b's extreme point (0.5, 0, 0) projects inside a.
    EXPECT_FALSE(CircleCircleDirection(Point3(0, 0, 0), Point3(0, 0, 1), Splat(1), Point3(0.5f, 0, 1),
                                       Point3(1, 0, 0), Splat(1), Point3(0, 1, 0), out));
    // a's extreme point (−1, 0, 0) projects inside b, which is large and stands in the plane x = 0.
    EXPECT_FALSE(CircleCircleDirection(Point3(0, 0, 0), Point3(0, 0, 1), Splat(1), Point3(-1, 0, 3),
                                       Point3(1, 0, 0), Splat(5), Point3(0, 1, 0), out));
}
} // namespace
