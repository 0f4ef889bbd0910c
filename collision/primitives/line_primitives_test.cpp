#include "collision/primitives/line_primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;


TEST(LinePrimitives, ClosestParametersOfTwoLines)
{
    Vector4 s, t, denom;
    // The x axis and the y axis through (0, 0, 1).
    ClosestParametersLineLine(s, t, denom, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0});
    EXPECT_TRUE(LanesEqual(s, 0, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(t, 0, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(denom, 1, 1, 1, 1));
    // Skew lines with scaled directions: x = 1 on the first at s = 0.5, y = 0 on the second at
    // t = 1/3; denom = 9*4 - 0.
    ClosestParametersLineLine(s, t, denom, {0, 0, 0, 0}, {2, 0, 0, 0}, {1, -1, 1, 0}, {0, 3, 0, 0});
    EXPECT_TRUE(LanesNear(s, 0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(LanesNear(t, 1 / 3.0f, 1 / 3.0f, 1 / 3.0f, 1 / 3.0f));
    EXPECT_TRUE(LanesEqual(denom, 36, 36, 36, 36));
    // A general pair, against the closed form in double.
    ClosestParametersLineLine(s, t, denom, {1, 2, 3, 0}, {0.5f, -1, 2, 0}, {-2, 0.5f, 1, 0}, {1, 1, 0.5f, 0});
    EXPECT_NEAR(s.x, -0.54054054, 1e-6);
    EXPECT_NEAR(t.x, 2.32432432, 1e-6);
    EXPECT_TRUE(LanesEqual(denom, 11.5625f, 11.5625f, 11.5625f, 11.5625f));
    // Parallel lines: no guard, the denominator says so.
    ClosestParametersLineLine(s, t, denom, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0});
    EXPECT_EQ(denom.x, 0.0f);
    EXPECT_FALSE(std::isfinite(s.x));
    EXPECT_FALSE(std::isfinite(t.x));
}

TEST(LinePrimitives, DifferenceBelowRelativeToleranceIsOneSidedPerLane)
{
    Vector4 mask;
    // Tolerance per lane (|c| + |d|)*5e-6: 1e-5, 1e-5, 0, 5e-6.
    const Vector4 c = {1, -1, 0, -0.5f};
    const Vector4 d = {1, 1, 0, 0.5f};
    DifferenceBelowRelativeTolerance(mask, {1, 1, 1, 1}, {1 - 0.9e-5f, 1 - 1.2e-5f, 1, -1e30f}, c, d);
    EXPECT_TRUE(MaskIs(mask, true, false, false, false));
    // a - b far below zero always passes.
    DifferenceBelowRelativeTolerance(mask, {-1e30f, -5, 0, 1}, {0, 0, 1e20f, 2}, c, d);
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));
    DifferenceBelowRelativeTolerance(mask, {kNaN, 0, 0, 0}, {0, 0, 0, kNaN}, c, d);
    EXPECT_TRUE(MaskIs(mask, false, true, false, false));
}

TEST(LinePrimitives, PerpendicularOffsetAlong)
{
    Vector4 out;
    // axis x (axis x (p - q)) for the z axis and p - q = (-3, -4, -5) is (3, 4, 0); along x, 3.
    PerpendicularOffsetAlong(out, {0, 0, 1, 0}, {0, 0, 0, 0}, {3, 4, 5, 0}, {2, 0, 0, 0});
    EXPECT_TRUE(LanesNear(out, 3, 3, 3, 3));
    PerpendicularOffsetAlong(out, {0, 0, 1, 0}, {0, 0, 0, 0}, {3, 4, 5, 0}, {0, 0, 7, 0});
    EXPECT_TRUE(LanesEqual(out, 0, 0, 0, 0));
    PerpendicularOffsetAlong(out, {0, 0, 1, 0}, {1, 1, 0, 0}, {4, 5, 9, 0}, {0.6f, 0.8f, 0, 0});
    EXPECT_TRUE(LanesNear(out, 5, 5, 5, 5));
}

TEST(LinePrimitives, WLaneBelowIsStrict)
{
    EXPECT_TRUE(WLaneBelow({9, 9, 9, 0.5f}, {1, -100, -100, -100}));
    EXPECT_FALSE(WLaneBelow({-9, -9, -9, 1}, {1, 100, 100, 100}));
    EXPECT_FALSE(WLaneBelow({0, 0, 0, kNaN}, {1, 1, 1, 1}));
}

TEST(LinePrimitives, CylinderAndDiscProjectionIntervals)
{
    const Vector4 centre = {1, 2, 3, 0};
    const Vector4 axis = {0, 0, 1, 0};
    const Vector4 halfHeights = {1, 2, 0, 4};
    const Vector4 radii = {0.5f, 0, 3, 1};
    Vector4 low, high;
    // Along the axis: p -/+ halfHeight, p = 3.
    CylinderProjectionInterval(low, high, {0, 0, 1, 0}, centre, axis, halfHeights, radii);
    EXPECT_TRUE(LanesEqual(low, 2, 1, 3, -1));
    EXPECT_TRUE(LanesEqual(high, 4, 5, 3, 7));
    // Against it: the sign of the cosine does not matter.
    CylinderProjectionInterval(low, high, {0, 0, -1, 0}, centre, axis, halfHeights, radii);
    EXPECT_TRUE(LanesEqual(low, -4, -5, -3, -7));
    EXPECT_TRUE(LanesEqual(high, -2, -1, -3, 1));
    // Perpendicular: p -/+ radius, p = 1.
    CylinderProjectionInterval(low, high, {1, 0, 0, 0}, centre, axis, halfHeights, radii);
    EXPECT_TRUE(LanesEqual(low, 0.5f, 1, -2, 0));
    EXPECT_TRUE(LanesEqual(high, 1.5f, 1, 4, 2));
    // Oblique, k = 0.8 and s = 0.6: extent 0.6r + 0.8h; p = 0.6 + 2.4.
    CylinderProjectionInterval(low, high, {0.6f, 0, 0.8f, 0}, centre, axis, halfHeights, radii);
    const float extents[4] = {1.1f, 1.6f, 1.8f, 3.8f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR((&low.x)[i], 3 - extents[i], 1e-6) << i;
        EXPECT_NEAR((&high.x)[i], 3 + extents[i], 1e-6) << i;
    }

    // Discs: along the normal nothing, across it the radius.
    DiscProjectionInterval(low, high, {0, 0, 1, 0}, centre, axis, radii);
    EXPECT_TRUE(LanesEqual(low, 3, 3, 3, 3));
    EXPECT_TRUE(LanesEqual(high, 3, 3, 3, 3));
    DiscProjectionInterval(low, high, {0, 1, 0, 0}, centre, axis, radii);
    EXPECT_TRUE(LanesEqual(low, 1.5f, 2, -1, 1));
    EXPECT_TRUE(LanesEqual(high, 2.5f, 2, 5, 3));
    // A cosine a hair above 1 does not make the sine NaN.
    DiscProjectionInterval(low, high, {0, 0, 1.0000001f, 0}, centre, axis, radii);
    EXPECT_FALSE(std::isnan(low.x));
}

TEST(LinePrimitives, OrientAxisTowardLine)
{
    Vector4 out;
    // The line y = 1 in the z = 0 plane lies towards +y.
    OrientAxisTowardLine(out, {0, -1, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0});
    EXPECT_TRUE(LanesEqual(out, 0, 1, 0, 0));
    OrientAxisTowardLine(out, {0, 1, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0});
    EXPECT_TRUE(LanesEqual(out, 0, 1, 0, 0));
    // A line through the origin makes the product zero: -d.
    OrientAxisTowardLine(out, {0, 0, 1, 2}, {0, 0, 0, 0}, {1, 1, 0, 0});
    EXPECT_TRUE(LanesEqual(out, 0, 0, -1, -2));
    // Perpendicular to the way towards the line: also zero, also -d.
    OrientAxisTowardLine(out, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0});
    EXPECT_TRUE(LanesEqual(out, -1, 0, 0, 0));
}

TEST(LinePrimitives, RimPointToward)
{
    Vector4 out;
    // In-plane part (3, 4, 0), unit (0.6, 0.8, 0), radius 2 about (1, 1, 1).
    RimPointToward(out, {3, 4, 7, 0}, {1, 1, 1, 5}, {0, 0, 1, 0}, {2, 2, 2, 2});
    EXPECT_TRUE(LanesNear(out, 2.2f, 2.6f, 1, 5));
    // Along the axis: p = 0 stands in for the unit vector, leaving the base.
    RimPointToward(out, {0, 0, 7, 0}, {1, 1, 1, 5}, {0, 0, 1, 0}, {2, 2, 2, 2});
    EXPECT_TRUE(LanesEqual(out, 1, 1, 1, 5));
    // Below 1e-30 the tiny p is used as it is, not normalised.
    RimPointToward(out, {1e-16f, 0, 7, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {2, 2, 2, 2});
    EXPECT_TRUE(LanesEqual(out, 2e-16f, 0, 0, 0));
    // Just above, it is.
    RimPointToward(out, {2e-15f, 0, 7, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {2, 2, 2, 2});
    EXPECT_TRUE(LanesNear(out, 2, 0, 0, 0));
}

TEST(LinePrimitives, SegmentDirectionWithFallback)
{
    Vector4 out;
    // Distinct ends: unit(q - p).
    SegmentDirectionWithFallback(out, {1, 1, 1, 0}, {1, 4, 5, 0}, {0, 0, 0, 0}, {9, 9, 9, 9}, {1, 0, 0, 0});
    EXPECT_TRUE(LanesNear(out, 0, 0.6f, 0.8f, 0));
    // p = q: unit(((p - r) x fallback) x dir) = unit(((1,0,0) x (0,0,2)) x (3,0,0)) = (0, 0, 1).
    SegmentDirectionWithFallback(out, {1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 2, 7}, {3, 0, 0, 0});
    EXPECT_TRUE(LanesNear(out, 0, 0, 1, 0));
    // p = q and the product vanishes too: the fallback itself, every lane of it.
    SegmentDirectionWithFallback(out, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 2, 7}, {3, 0, 0, 0});
    EXPECT_TRUE(LanesEqual(out, 0, 0, 2, 7));
    SegmentDirectionWithFallback(out, {1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 2, 7}, {0, 1, 0, 0});
    EXPECT_TRUE(LanesEqual(out, 0, 0, 2, 7));
    // A gap of 1e-16 squares below 1e-30 and counts as none.
    SegmentDirectionWithFallback(out, {1, 0, 0, 0}, {1, 1e-16f, 0, 0}, {1, 0, 0, 0}, {0, 0, 2, 7},
                                 {3, 0, 0, 0});
    EXPECT_TRUE(LanesEqual(out, 0, 0, 2, 7));
}

TEST(LinePrimitives, SelectOfMaxKeepsTheEarlierOnTies)
{
    const Vector4 payload = {10, 20, 30, 40};
    struct Case
    {
        Vector4 values;
        int lane;
    };
    const Case cases[] = {
        {{1, 3, 3, 2}, 1}, {{1, 2, 3, 4}, 3},    {{5, 5, 5, 5}, 0},    {{-1, -2, -3, -0.5f}, 3},
        {{0, 0, 7, 7}, 2}, {{kNaN, 1, 0, 0}, 0}, {{1, kNaN, 2, 0}, 2},
    };
    const Vector4 vectors[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (const Case& c : cases)
    {
        const float values[4] = {c.values.x, c.values.y, c.values.z, c.values.w};
        const float want = (&payload.x)[c.lane];
        Vector4 out;
        SelectLaneOfMax(out, payload, c.values);
        EXPECT_TRUE(LanesEqual(out, want, want, want, want)) << c.lane;

        Vector4 vec, max;
        SelectVectorOfMax(vec, max, vectors[0], vectors[1], vectors[2], vectors[3], c.values);
        const Vector4& v = vectors[c.lane];
        EXPECT_TRUE(LanesEqual(vec, v.x, v.y, v.z, v.w)) << c.lane;
        const float m = values[c.lane];
        EXPECT_TRUE(LanesEqual(max, m, m, m, m)) << c.lane;
    }
}
} // namespace
