#include "collision/primitives/capsule_shape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

TEST(CapsuleShape, SetFromEndPoints)
{
    CapsuleShape capsule;
    EXPECT_EQ(&capsule.SetFromEndPoints({0, 0, 0, 0}, {0, 0, 4, 0}, Splat(1)), &capsule);
    EXPECT_TRUE(LanesEqual(capsule.centre, 0, 0, 2, 0));
    EXPECT_TRUE(LanesNear(capsule.axis, 0, 0, 1, 0));
    EXPECT_TRUE(LanesEqual(capsule.halfLength, 2, 2, 2, 2));
    EXPECT_TRUE(LanesEqual(capsule.radius, 1, 1, 1, 1));

    // The axis scales all four lanes; the radius is copied as passed.
    capsule.SetFromEndPoints({1, 1, 1, 2}, {4, 5, 1, 7}, {0.5f, 0.25f, 0, 1});
    EXPECT_TRUE(LanesNear(capsule.centre, 2.5f, 3, 1, 4.5f));
    EXPECT_TRUE(LanesNear(capsule.axis, 0.6f, 0.8f, 0, 1));
    EXPECT_TRUE(LanesEqual(capsule.halfLength, 2.5f, 2.5f, 2.5f, 2.5f));
    EXPECT_TRUE(LanesEqual(capsule.radius, 0.5f, 0.25f, 0, 1));
}

// The capsule of the cases below: centre 0, axis z, half-length 2, radius 1.
struct SegmentCase
{
    const char* name;
    Vector4 start, dir;
    bool hit;
    float t;
    Vector4 point, axisPoint;
};

TEST(SegmentCapsuleFirstHit, Cases)
{
    const float capZ = 2 + std::sqrt(1 - 0.25f); // cap entry of a line 0.5 off the axis
    const SegmentCase cases[] = {
        {"crosses the side", {-3, 0, 0, 0}, {6, 0, 0, 0}, true, 1 / 3.0f, {-1, 0, 0, 0}, {0, 0, 0, 0}},
        {"crosses the side off-centre",
         {-3, 0, 1, 0},
         {6, 0, 0, 0},
         true,
         1 / 3.0f,
         {-1, 0, 1, 0},
         {0, 0, 1, 0}},
        {"starts inside", {0.2f, 0, 0.5f, 0}, {3, 0, 0, 0}, true, 0, {0.2f, 0, 0.5f, 0}, {0, 0, 0.5f, 0}},
        {"passes farther than the radius", {-3, 2, 0, 0}, {6, 0, 0, 0}, false, 0, {}, {}},
        {"stops before the side", {-3, 0, 0, 0}, {1, 0, 0, 0}, false, 0, {}, {}},
        // Slanting down into the top cap: the side entry lies above z = 2.
        {"enters through a cap", {-1, 0, 4, 0}, {2, 0, -2, 0}, true, 0.5f, {0, 0, 3, 0}, {0, 0, 2, 0}},
        // Parallel (nn = 0): the sphere about the start's projection, clamped to the segment.
        {"parallel into a cap", {0, 0, 5, 0}, {0, 0, -4, 0}, true, 0.5f, {0, 0, 3, 0}, {0, 0, 2, 0}},
        {"parallel off-axis into a cap",
         {0.5f, 0, 5, 0},
         {0, 0, -4, 0},
         true,
         (5 - capZ) / 4,
         {0.5f, 0, capZ, 0},
         {0, 0, 2, 0}},
        {"parallel starting inside", {0.5f, 0, 0, 0}, {0, 0, 1, 0}, true, 0, {0.5f, 0, 0, 0}, {0, 0, 0, 0}},
        {"parallel outside the radius", {2, 0, -5, 0}, {0, 0, 10, 0}, false, 0, {}, {}},
    };
    const Vector4 centre = {0, 0, 0, 0}, axis = {0, 0, 1, 0};
    for (const SegmentCase& c : cases)
    {
        Vector4 t = Splat(-7), point = Splat(-7), axisPoint = Splat(-7);
        const bool hit =
            SegmentCapsuleFirstHit(c.start, c.dir, centre, axis, Splat(2), Splat(1), t, point, axisPoint);
        ASSERT_EQ(hit, c.hit) << c.name;
        if (!hit)
            continue;
        EXPECT_NEAR(t.x, c.t, 1e-5f) << c.name;
        EXPECT_TRUE(t.x == t.y && t.x == t.z && t.x == t.w) << c.name;
        EXPECT_NEAR(point.x, c.point.x, 1e-5f) << c.name;
        EXPECT_NEAR(point.y, c.point.y, 1e-5f) << c.name;
        EXPECT_NEAR(point.z, c.point.z, 1e-5f) << c.name;
        EXPECT_NEAR(axisPoint.x, c.axisPoint.x, 1e-5f) << c.name;
        EXPECT_NEAR(axisPoint.z, c.axisPoint.z, 1e-5f) << c.name;
        if (c.t == 0)
        {
            EXPECT_EQ(t.x, 0.0f) << c.name; // clamped, not merely small
        }
    }
}

TEST(SegmentCapsuleFirstHit, CapMissStillReportsTheAxisPoint)
{
    // The side entry lies beyond the top end and the cap sphere is missed: false, after the
    // clamped axis point was written.
    Vector4 t = Splat(-7), point = Splat(-7), axisPoint = Splat(-7);
    EXPECT_FALSE(SegmentCapsuleFirstHit({-3, 0, 2.9f, 0}, {6, 0, 0.5f, 0}, {0, 0, 0, 0}, {0, 0, 1, 0},
                                        Splat(2), Splat(1), t, point, axisPoint));
    EXPECT_TRUE(LanesEqual(axisPoint, 0, 0, 2, 0));
    EXPECT_EQ(t.x, -7.0f);
}

TEST(LineCapsuleEntry, Cases)
{
    const Vector4 centre = {0, 0, 0, 0}, axis = {0, 0, 1, 0};
    Vector4 d = Splat(9);
    // Inside the cylindrical part: the side distance is not clamped.
    ASSERT_TRUE(LineCapsuleEntry({0, 0, 0, 0}, {1, 0, 0, 0}, centre, axis, Splat(2), Splat(1), d));
    EXPECT_NEAR(d.x, -1.0f, 1e-5f);
    EXPECT_TRUE(d.x == d.y && d.x == d.z && d.x == d.w);
    // Inside the upper cap sphere: the cap distance is clamped to 0, whatever dir's length.
    for (const Vector4& dir : {Vector4{1, 0, 0, 0}, Vector4{2, 0, 0, 0}})
    {
        d = Splat(9);
        ASSERT_TRUE(LineCapsuleEntry({0, 0, 2.5f, 0}, dir, centre, axis, Splat(2), Splat(1), d));
        EXPECT_TRUE(LanesEqual(d, 0, 0, 0, 0));
    }
    // From outside through the side, the direction normalised.
    ASSERT_TRUE(LineCapsuleEntry({-5, 0, 1, 0}, {3, 0, 0, 0}, centre, axis, Splat(2), Splat(1), d));
    EXPECT_NEAR(d.x, 4.0f, 1e-5f);
    // Along the axis into the bottom cap.
    ASSERT_TRUE(LineCapsuleEntry({0, 0, -10, 0}, {0, 0, 5, 0}, centre, axis, Splat(2), Splat(1), d));
    EXPECT_NEAR(d.x, 7.0f, 1e-5f);
    // A cap sphere wholly behind the origin still answers true with 0.
    ASSERT_TRUE(LineCapsuleEntry({0, 0, 10, 0}, {0, 0, 1, 0}, centre, axis, Splat(2), Splat(1), d));
    EXPECT_EQ(d.x, 0.0f);
    // Farther from the axis than the radius.
    d = Splat(9);
    EXPECT_FALSE(LineCapsuleEntry({0, 3, 0, 0}, {1, 0, 0, 0}, centre, axis, Splat(2), Splat(1), d));
    EXPECT_FALSE(LineCapsuleEntry({0, 3, 0, 0}, {0, 0, 1, 0}, centre, axis, Splat(2), Splat(1), d));
    EXPECT_EQ(d.x, 9.0f);
}

TEST(LineSpheresOverlapMask, OneRadiusPerLane)
{
    Vector4 mask, t, h;
    LineSpheresOverlapMask(mask, {-3, 2.5f, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 4}, t, h);
    EXPECT_TRUE(MaskIs(mask, false, false, true, true));
    EXPECT_TRUE(LanesEqual(t, 3, 3, 3, 3));
    EXPECT_TRUE(LanesEqual(h, 1 - 6.25f, 4 - 6.25f, 9 - 6.25f, 16 - 6.25f));
    // Grazing (h = 0) does not count.
    LineSpheresOverlapMask(mask, {0, 2, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 4}, t, h);
    EXPECT_TRUE(MaskIs(mask, false, false, true, true));
}

TEST(LineCylindersOverlapMask, RadiusTestOnlyAndInclusive)
{
    Vector4 mask, s, h, nn;
    LineCylindersOverlapMask(mask, {2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 4}, s, h, nn);
    EXPECT_TRUE(MaskIs(mask, false, true, true, true));
    EXPECT_TRUE(LanesEqual(nn, 1, 1, 1, 1));
    EXPECT_TRUE(LanesEqual(h, -3, 0, 5, 12));
    // No extent test: a short segment far along the line still passes.
    LineCylindersOverlapMask(mask, {0.5f, -100, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 1}, s, h, nn);
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));
    EXPECT_TRUE(LanesEqual(s, 100, 100, 100, 100));
}
} // namespace
