#include "collision/primitives/segment_circle_direction.h"

#include <gtest/gtest.h>

#include <cmath>

#include "collision/primitives/lane_test_support.h"
#include "collision/primitives/line_primitives.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

const Vector4 kCircleCentre = {0, 0, 0, 0};
const Vector4 kCircleNormal = {0, 0, 1, 0};

Vector4 CircleDirection(const Vector4& a, const Vector4& b)
{
    Vector4 out;
    SegmentCircleDirection(out, kCircleCentre, kCircleNormal, Splat(1), a, b);
    return out;
}

::testing::AssertionResult CircleNear(const Vector4& v, double x, double y, double z, double tolerance = 1e-4)
{
    if (std::fabs(v.x - x) > tolerance || std::fabs(v.y - y) > tolerance || std::fabs(v.z - z) > tolerance)
        return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return ::testing::AssertionSuccess();
}

// The direction between the closest points, by dense sampling of the segment.
Vector4 CircleDirectionBySampling(const Vector4& a, const Vector4& b)
{
    double best = 1e30, bx = 0, by = 0, bz = 0, rx = 0, ry = 0;
    for (int i = 0; i <= 200000; ++i)
    {
        const double s = i / 200000.0;
        const double x = a.x + s * (b.x - a.x), y = a.y + s * (b.y - a.y), z = a.z + s * (b.z - a.z);
        const double len = std::sqrt(x * x + y * y);
        const double cx = x / len, cy = y / len;
        const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy) + z * z;
        if (d < best)
        {
            best = d;
            bx = x, by = y, bz = z, rx = cx, ry = cy;
        }
    }
    const double dx = bx - rx, dy = by - ry, dz = bz, len = std::sqrt(dx * dx + dy * dy + dz * dz);
    return {float(dx / len), float(dy / len), float(dz / len), 0};
}

TEST(SegmentCircleDirection, PerpendicularSegmentCrossingThePlane)
{
    EXPECT_TRUE(CircleNear(CircleDirection({2, 0, -1, 0}, {2, 0, 1, 0}), 1, 0, 0));
    EXPECT_TRUE(CircleNear(CircleDirection({0, -3, 1, 0}, {0, -3, -1, 0}), 0, -1, 0));
}

TEST(SegmentCircleDirection, SearchEndingOnTheRimFallsBackAcrossTheTangent)
{
    const Vector4 dir = CircleDirection({1, 0, -1, 0}, {1, 0, 1, 0});
    // Whether the rim point of (1, 0, 0) comes out exactly there depends on the last bit of the
    // square-root estimate: exactly, D vanishes and the fallback gives -x; otherwise unit(D) is +x.
    Vector4 rim;
    RimPointToward(rim, {1, 0, 0, 0}, kCircleCentre, kCircleNormal, Splat(1));
    if (rim.x == 1.0f)
        EXPECT_TRUE(LanesEqual(dir, -1, 0, 0, dir.w));
    else
        EXPECT_TRUE(CircleNear(dir, 1, 0, 0, 1e-6));
}

TEST(SegmentCircleDirection, SegmentAlongTheAxisGivesTheNormalTowardsIt)
{
    EXPECT_TRUE(CircleNear(CircleDirection({0, 0, 1, 0}, {0, 0, 2, 0}), 0, 0, 1, 1e-6));
    EXPECT_TRUE(CircleNear(CircleDirection({0, 0, -2, 0}, {0, 0, -1, 0}), 0, 0, -1, 1e-6));
}

TEST(SegmentCircleDirection, AgreesWithSamplingOnGeneralSegments)
{
    struct Case
    {
        Vector4 a, b;
    };
    const Case cases[] = {
        {{2, 0, 1, 0}, {3, 1, 2, 0}},                   // wholly above and outside: one end is nearest
        {{-2, 0.5f, 0.5f, 0}, {2, 0.5f, 0.5f, 0}},      // over the disc, crossing the rim twice in plan
        {{0.3f, 0.2f, 1, 0}, {1.5f, -0.4f, -1, 0}},     // through the plane outside the rim
        {{0.2f, 0.1f, 0.5f, 0}, {0.4f, 0.3f, 0.6f, 0}}, // short, above the inside of the disc
    };
    for (const Case& c : cases)
    {
        const Vector4 got = CircleDirection(c.a, c.b);
        const Vector4 want = CircleDirectionBySampling(c.a, c.b);
        EXPECT_TRUE(CircleNear(got, want.x, want.y, want.z, 2e-2)) << c.a.x << " " << c.a.y << " " << c.a.z;
        EXPECT_NEAR(got.x * got.x + got.y * got.y + got.z * got.z, 1.0, 1e-5);
    }
}
} // namespace
