/*
 * Runs a box against a cylinder in poses where the winning direction is known in advance: cap
 * against face, side against face, edge against rim and edge against side, plus a box with
 * rounding. Each case goes through BcyRun, which fills the output records, makes the call and
 * returns records, count and counter together. Most poses are built around a gap or overlap of
 * 0.05, so the expected coordinates follow from the dimensions by hand. Normals are expected to
 * point from the box toward the cylinder.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "collision/narrowphase/narrowphase_test_support.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// The tags have bits above the low sixteen, so the checks can see the narrowing: 0x30011 is
// expected back as 0x0011.
constexpr uint32_t kBcyTagBox = 0x30011, kBcyTagCyl = 0x30012, kBcyTag2Box = 0x30021, kBcyTag2Cyl = 0x30022;
constexpr float kBcyHalf = 0.70710678f;

struct BcyOut
{
    ContactPoint out[16];
    // Starts away from zero so that a reset or an increment would show; the first test expects 9
    // back.
    int32_t counter = 9;
    int32_t n = 0;
};

BcyOut BcyRun(const ShapeInstance& box, const ShapeInstance& cyl, float margin = 0)
{
    BcyOut o;
    // Filling the records first gives any field the call leaves alone a known content instead of
    // an indeterminate one.
    for (ContactPoint& r : o.out)
        r = DistinctRecord();
    o.n = BoxCylinderTest(box, cyl, kBcyTagBox, kBcyTagCyl, kBcyTag2Box, kBcyTag2Cyl, Splat(margin),
                          &o.counter, o.out, 16);
    return o;
}

// Radius 0.5 and half height 1 along Z, so the upper cap is the disc at z = 1.
const ShapeInstance kBcyUpright = CylinderView(Point3(0, 0, 0), 0.5f, 1.0f);

TEST(BoxCylinderTest, BoxFlatOnTheCap)
{
    // The lower face lies at 1.15 − 0.2 = 0.95, 0.05 inside the cap. The face's corners are
    // outside the disc, as 0.4² + 0.4² = 0.32 exceeds 0.25, so points have to be limited by both
    // outlines.
    const BcyOut o = BcyRun(BoxView(Point3(0, 0, 1.15f), Vector4{0.4f, 0.4f, 0.2f, 0}), kBcyUpright);
    ASSERT_GE(o.n, 3);
    for (int i = 0; i < o.n; ++i)
    {
        const ContactPoint& r = o.out[i];
        EXPECT_EQ(r.tag1First, kBcyTagCyl & 0xFFFF);
        EXPECT_EQ(r.tag1Second, kBcyTagBox & 0xFFFF);
        EXPECT_EQ(r.tag2First, kBcyTag2Cyl & 0xFFFF);
        EXPECT_EQ(r.tag2Second, kBcyTag2Box & 0xFFFF);
        EXPECT_EQ(r.kindFirst, static_cast<uint8_t>(ShapeKind::Cylinder));
        EXPECT_EQ(r.kindSecond, static_cast<uint8_t>(ShapeKind::Box));
        // The box is above, so the direction toward the cylinder is down.
        EXPECT_NEAR(r.normal.z, -1.0f, 1e-5f);
        EXPECT_NEAR(r.point1.z, 1.0f, 1e-5f);
        EXPECT_NEAR(r.point2.z, 0.95f, 1e-5f);
        // Every point lies on both the disc and the box's face.
        EXPECT_LE(r.point1.x * r.point1.x + r.point1.y * r.point1.y, 0.25f + 1e-4f);
        EXPECT_LE(std::fabs(r.point2.x), 0.4f + 1e-5f);
        EXPECT_LE(std::fabs(r.point2.y), 0.4f + 1e-5f);
    }
    EXPECT_EQ(o.counter, 9);
}

TEST(BoxCylinderTest, CylinderLyingOnAFace)
{
    // The cylinder's axis lies along world X. Its lowest line is at 1.25 − 0.3 = 0.95, under the
    // box's top at 1, and its ends at x = ±1 stay inside the face, which reaches ±2.
    const ShapeInstance lying =
        CylinderView(Point3(0, 0, 1.25f), 0.3f, 1.0f, Point3(0, 1, 0), Point3(0, 0, 1), Point3(1, 0, 0));
    const BcyOut o = BcyRun(BoxView(Point3(0, 0, 0), Vector4{2, 2, 1, 0}), lying);
    ASSERT_EQ(o.n, 3);
    // Records 1 and 2 are the two ends of the contact line; record 0 is left unchecked.
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_NEAR(o.out[i].normal.z, 1.0f, 1e-5f);
        EXPECT_NEAR(o.out[i].point1.z, 0.95f, 1e-5f);
        EXPECT_NEAR(o.out[i].point2.z, 1.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(o.out[i].point1.x), 1.0f, 1e-5f);
    }
}

TEST(BoxCylinderTest, EdgeOverTheCapRim)
{
    // The box's lower −X edge runs along Y 0.05 out from the rim point (0.5, 0, 1) on both X and
    // Z: the face and cap axes see 0.05, the rim the full 0.0707.
    const ShapeInstance box = BoxView(Point3(0.85f, 0, 1.35f), Vector4{0.3f, 0.3f, 0.3f, 0});
    // A margin of 0.0625 lies between 0.05 and 0.0707, so this pair is rejected only if the rim
    // direction was tried.
    EXPECT_EQ(BcyRun(box, kBcyUpright, 0.0625f).n, 0);
    const BcyOut o = BcyRun(box, kBcyUpright, 0.125f);
    ASSERT_EQ(o.n, 2);
    EXPECT_NEAR(o.out[1].normal.x, -kBcyHalf, 1e-3f);
    EXPECT_NEAR(o.out[1].normal.z, -kBcyHalf, 1e-3f);
    EXPECT_NEAR(o.out[1].point1.x, 0.5f, 1e-4f);
    EXPECT_NEAR(o.out[1].point1.z, 1.0f, 1e-4f);
    EXPECT_NEAR(o.out[1].point2.x, 0.55f, 1e-4f);
    EXPECT_NEAR(o.out[1].point2.z, 1.05f, 1e-4f);
}

TEST(BoxCylinderTest, EdgeParallelToTheAxisBesideIt)
{
    // Turned 45° about Z, its −X edge vertical at x = 0.45: only the edge–axis direction sees the
    // 0.05 overlap; the faces see far more.
    const float reach = 0.3f * 2 * kBcyHalf;
    // The half diagonal is about 0.424, which puts the centre at x = 0.874 and the edge at 0.45.
    // Along a face normal the overlap is 0.5 + 0.3 − 0.618, about 0.18.
    const ShapeInstance box = BoxView(Point3(0.45f + reach, 0, 0), Vector4{0.3f, 0.3f, 0.3f, 0},
                                      Point3(kBcyHalf, kBcyHalf, 0), Point3(-kBcyHalf, kBcyHalf, 0));
    const BcyOut o = BcyRun(box, kBcyUpright);
    ASSERT_EQ(o.n, 3);
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_NEAR(o.out[i].normal.x, -1.0f, 1e-5f);
        EXPECT_NEAR(o.out[i].point1.x, 0.5f, 1e-5f);
        EXPECT_NEAR(o.out[i].point2.x, 0.45f, 1e-5f);
        // The box's edge is shorter than the cylinder, so its own ends at z = ±0.3 bound the
        // contact.
        EXPECT_NEAR(std::fabs(o.out[i].point2.z), 0.3f, 1e-5f);
    }
}

TEST(BoxCylinderTest, RoundedBoxReachesByItsRadius)
{
    // The sharp box is 0.05 above the cap; its rounding of 0.1 reaches 0.05 into it.
    const ShapeInstance sharp = BoxView(Point3(0, 0, 1.25f), Vector4{0.2f, 0.2f, 0.2f, 0});
    // The fourth dimension is the rounding radius. The sharp separation of 0.05 is tested against
    // a bound of 0.1 and passes, and point2 is expected on the rounded surface at 1.05 − 0.1.
    const ShapeInstance rounded = BoxView(Point3(0, 0, 1.25f), Vector4{0.2f, 0.2f, 0.2f, 0.1f});
    EXPECT_EQ(BcyRun(sharp, kBcyUpright).n, 0);
    const BcyOut o = BcyRun(rounded, kBcyUpright);
    ASSERT_GE(o.n, 2);
    for (int i = 0; i < o.n; ++i)
    {
        EXPECT_NEAR(o.out[i].point1.z, 1.0f, 1e-5f);
        EXPECT_NEAR(o.out[i].point2.z, 0.95f, 1e-5f);
    }
    // Touching at margin 0 is kept.
    EXPECT_GT(BcyRun(BoxView(Point3(0, 0, 1.25f), Vector4{0.2f, 0.2f, 0.25f, 0}), kBcyUpright).n, 0);
}
} // namespace
