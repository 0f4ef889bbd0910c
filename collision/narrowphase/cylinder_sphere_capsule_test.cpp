#include <gtest/gtest.h>

#include <cmath>

#include "collision/narrowphase/narrowphase_test_support.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

constexpr uint32_t kRcTagOther = 0x10031, kRcTagCylinder = 0x10032, kRcTag2Other = 0x10041,
                   kRcTag2Cylinder = 0x10042;
constexpr float kRcHalf = 0.70710678f;

struct RoundOut
{
    ContactPoint out[6];
    int32_t counter = 7;
    RoundOut()
    {
        for (ContactPoint& r : out)
            r = DistinctRecord();
    }
};

// Upright cylinder r 0.5, h 1 about the origin unless given.
const ShapeInstance kRcCylinder = CylinderView(Point3(0, 0, 0), 0.5f, 1.0f);

int32_t RoundSphere(RoundOut& o, const Vector4& sphere, float margin = 0,
                    const ShapeInstance& cyl = kRcCylinder, int32_t capacity = 6)
{
    return SphereCylinderTest(sphere, cyl, kRcTagOther, kRcTagCylinder, kRcTag2Other, kRcTag2Cylinder,
                              Splat(margin), &o.counter, o.out, capacity);
}

int32_t RoundCapsule(RoundOut& o, const CapsuleSegmentForm& capsule, float margin = 0)
{
    return CapsuleCylinderTest(capsule, kRcCylinder, kRcTagOther, kRcTagCylinder, kRcTag2Other,
                               kRcTag2Cylinder, Splat(margin), &o.counter, o.out, 6);
}

// The cylinder is side 1 with its own tags; both sub-indices 0.
void ExpectRoundSides(const ContactPoint& r, ShapeKind other)
{
    EXPECT_EQ(r.tag1First, kRcTagCylinder & 0xFFFF);
    EXPECT_EQ(r.tag1Second, kRcTagOther & 0xFFFF);
    EXPECT_EQ(r.tag2First, kRcTag2Cylinder & 0xFFFF);
    EXPECT_EQ(r.tag2Second, kRcTag2Other & 0xFFFF);
    EXPECT_EQ(r.subIndexFirst, 0);
    EXPECT_EQ(r.subIndexSecond, 0);
    EXPECT_EQ(r.kindFirst, static_cast<uint8_t>(ShapeKind::Cylinder));
    EXPECT_EQ(r.kindSecond, static_cast<uint8_t>(other));
}

void RoundExpectNear3(const Vector4& v, float x, float y, float z, const char* what, float tol = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tol) << what;
    EXPECT_NEAR(v.y, y, tol) << what;
    EXPECT_NEAR(v.z, z, tol) << what;
}

TEST(SphereCylinderTest, SphereOverTheCapNearTheAxis)
{
    RoundOut o;
    ASSERT_EQ(RoundSphere(o, Vector4{0.1f, 0, 1.3f, 0.4f}), 2);
    for (int i = 0; i < 2; ++i)
    {
        ExpectRoundSides(o.out[i], ShapeKind::Sphere);
        RoundExpectNear3(o.out[i].normal, 0, 0, -1, "normal");
        RoundExpectNear3(o.out[i].point1, 0.1f, 0, 1.0f, "on the cap");
        RoundExpectNear3(o.out[i].point2, 0.1f, 0, 0.9f, "sphere's lowest point");
    }
    EXPECT_TRUE(BytesEqual(o.out[2], DistinctRecord()));
    EXPECT_EQ(o.counter, 7);
}

TEST(SphereCylinderTest, CapSideAndRimCases)
{
    struct Case
    {
        const char* what;
        Vector4 sphere;
        Vector4 normal, onCylinder, onSphere;
    };
    const float off = 0.5f * kRcHalf; // the sphere's reach along the diagonal
    const Case cases[] = {
        // On the axis the radial excess is −r, so the cap wins.
        {"on the axis", {0, 0, 1.3f, 0.4f}, Point3(0, 0, -1), Point3(0, 0, 1), Point3(0, 0, 0.9f)},
        {"below the bottom cap", {0, 0, -1.3f, 0.4f}, Point3(0, 0, 1), Point3(0, 0, -1), Point3(0, 0, -0.9f)},
        // Buried on the axis at mid-height: the radial direction comes from the fixed X axis,
        // (X × a) × a = −X, and the side line faces it.
        {"buried on the axis", {0, 0, 0.2f, 0.1f}, Point3(-1, 0, 0), Point3(0.5f, 0, 0.2f), Point3(-0.1f, 0, 0.2f)},
        // Beside at mid-height: the side line, one point at the centre's height.
        {"beside", {0.8f, 0, 0.2f, 0.4f}, Point3(-1, 0, 0), Point3(0.5f, 0, 0.2f), Point3(0.4f, 0, 0.2f)},
        // Off the rim diagonally: equal excesses give the cap, and the single pair turns the normal
        // onto the diagonal from the rim.
        {"off the rim",
         {0.8f, 0, 1.3f, 0.5f},
         Point3(-kRcHalf, 0, -kRcHalf),
         Point3(0.5f, 0, 1.0f),
         Point3(0.8f - off, 0, 1.3f - off)},
    };
    for (const Case& c : cases)
    {
        RoundOut o;
        ASSERT_EQ(RoundSphere(o, c.sphere), 2) << c.what;
        RoundExpectNear3(o.out[1].normal, c.normal.x, c.normal.y, c.normal.z, c.what);
        RoundExpectNear3(o.out[1].point1, c.onCylinder.x, c.onCylinder.y, c.onCylinder.z, c.what);
        RoundExpectNear3(o.out[1].point2, c.onSphere.x, c.onSphere.y, c.onSphere.z, c.what);
    }
}

TEST(SphereCylinderTest, ReachMarginAndCapacity)
{
    RoundOut o;
    // Touching at margin 0: a separation equal to the bound is kept.
    EXPECT_EQ(RoundSphere(o, Vector4{0, 0, 1.5f, 0.5f}), 2);
    EXPECT_EQ(RoundSphere(o, Vector4{0, 0, 1.5625f, 0.5f}), 0);
    EXPECT_EQ(RoundSphere(o, Vector4{0, 0, 1.5625f, 0.5f}, 0.0625f), 2);
    // Beside, beyond reach.
    EXPECT_EQ(RoundSphere(o, Vector4{1.25f, 0, 0, 0.5f}), 0);
    // No room: nothing written.
    RoundOut full;
    EXPECT_EQ(RoundSphere(full, Vector4{0, 0, 1.3f, 0.4f}, 0, kRcCylinder, 0), 0);
    EXPECT_TRUE(BytesEqual(full.out[0], DistinctRecord()));
}

TEST(SphereCylinderTest, TiltedCylinderUsesItsOwnAxis)
{
    // The cylinder's axis along +X, centred at (5, 0, 0): a sphere beyond its +X cap.
    const ShapeInstance cyl =
        CylinderView(Point3(5, 0, 0), 0.5f, 1.0f, Point3(0, 1, 0), Point3(0, 0, 1), Point3(1, 0, 0));
    RoundOut o;
    ASSERT_EQ(RoundSphere(o, Vector4{6.25f, 0, 0, 0.5f}, 0, cyl), 2);
    RoundExpectNear3(o.out[1].normal, -1, 0, 0, "normal");
    RoundExpectNear3(o.out[1].point1, 6, 0, 0, "cap");
    RoundExpectNear3(o.out[1].point2, 5.75f, 0, 0, "sphere");
}

TEST(CapsuleCylinderTest, LyingAcrossTheCap)
{
    RoundOut o;
    ASSERT_EQ(RoundCapsule(o, CapsuleView(Point3(0, 0, 1.15f), 0.2f, Point3(1, 0, 0), 0.3f)), 3);
    for (int i = 0; i < 3; ++i)
    {
        ExpectRoundSides(o.out[i], ShapeKind::Capsule);
        RoundExpectNear3(o.out[i].normal, 0, 0, -1, "normal");
        EXPECT_NEAR(o.out[i].point1.z, 1.0f, 1e-5f);
        EXPECT_NEAR(o.out[i].point2.z, 0.95f, 1e-5f);
    }
    EXPECT_NEAR(std::fabs(o.out[1].point1.x), 0.3f, 1e-5f);
    EXPECT_NEAR(o.out[1].point1.x + o.out[2].point1.x, 0.0f, 1e-5f);
}

TEST(CapsuleCylinderTest, ParallelBesideTheSide)
{
    RoundOut o;
    ASSERT_EQ(RoundCapsule(o, CapsuleView(Point3(0.6f, 0, 0), 0.2f, Point3(0, 0, 1), 0.5f)), 3);
    for (int i = 1; i < 3; ++i)
    {
        RoundExpectNear3(o.out[i].normal, -1, 0, 0, "normal");
        EXPECT_NEAR(o.out[i].point1.x, 0.5f, 1e-5f);
        EXPECT_NEAR(o.out[i].point2.x, 0.4f, 1e-5f);
        EXPECT_NEAR(std::fabs(o.out[i].point1.z), 0.5f, 1e-5f);
    }
}

TEST(CapsuleCylinderTest, OverTheRimTheRimDirectionWins)
{
    // Along Y, 0.3 out from the rim point (0.5, 0, 1) on the diagonal: the cap and side axes see
    // only 0.212, the rim direction the full 0.3.
    const float o3 = 0.3f * kRcHalf;
    RoundOut o;
    ASSERT_EQ(RoundCapsule(o, CapsuleView(Point3(0.5f + o3, 0, 1 + o3), 0.35f, Point3(0, 1, 0), 0.5f)), 2);
    RoundExpectNear3(o.out[1].normal, -kRcHalf, 0, -kRcHalf, "normal", 1e-4f);
    RoundExpectNear3(o.out[1].point1, 0.5f, 0, 1, "rim point", 1e-4f);
    const float in = 0.35f * kRcHalf;
    RoundExpectNear3(o.out[1].point2, 0.5f + o3 - in, 0, 1 + o3 - in, "capsule surface", 1e-4f);
    // Out of reach by the rim direction alone, though the cap axis would still reach.
    EXPECT_EQ(RoundCapsule(o, CapsuleView(Point3(0.5f + o3, 0, 1 + o3), 0.25f, Point3(0, 1, 0), 0.5f)), 0);
}

TEST(CapsuleCylinderTest, EndOnTheCapGivesOnePoint)
{
    // Standing on the cap: the capsule's lower end against the disc.
    RoundOut o;
    ASSERT_EQ(RoundCapsule(o, CapsuleView(Point3(0.1f, 0, 1.6f), 0.2f, Point3(0, 0, 1), 0.5f)), 2);
    RoundExpectNear3(o.out[1].normal, 0, 0, -1, "normal");
    RoundExpectNear3(o.out[1].point1, 0.1f, 0, 1, "cap");
    RoundExpectNear3(o.out[1].point2, 0.1f, 0, 0.9f, "capsule end");
}
} // namespace
