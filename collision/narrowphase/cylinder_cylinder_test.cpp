#include <gtest/gtest.h>

#include <cmath>

#include "collision/narrowphase/narrowphase_test_support.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

constexpr uint32_t kCcyTagA = 0x20011, kCcyTagB = 0x20012, kCcyTag2A = 0x20021, kCcyTag2B = 0x20022;

struct CcyOut
{
    ContactPoint out[8];
    int32_t counter = 3;
    int32_t n = 0;
};

CcyOut CcyRun(const ShapeInstance& a, const ShapeInstance& b, float margin = 0)
{
    CcyOut o;
    for (ContactPoint& r : o.out)
        r = DistinctRecord();
    o.n = CylinderCylinderTest(a, b, kCcyTagA, kCcyTagB, kCcyTag2A, kCcyTag2B, Splat(margin), &o.counter,
                               o.out, 8);
    return o;
}

const ShapeInstance kCcyUpright = CylinderView(Point3(0, 0, 0), 0.5f, 1.0f);

TEST(CylinderCylinderTest, SideBySideParallelAxes)
{
    const CcyOut o = CcyRun(kCcyUpright, CylinderView(Point3(0.9f, 0, 0), 0.5f, 1.0f));
    ASSERT_EQ(o.n, 3);
    for (int i = 0; i < 3; ++i)
    {
        const ContactPoint& r = o.out[i];
        EXPECT_EQ(r.tag1First, kCcyTagA & 0xFFFF);
        EXPECT_EQ(r.tag1Second, kCcyTagB & 0xFFFF);
        EXPECT_EQ(r.tag2First, kCcyTag2A & 0xFFFF);
        EXPECT_EQ(r.tag2Second, kCcyTag2B & 0xFFFF);
        EXPECT_EQ(r.kindFirst, static_cast<uint8_t>(ShapeKind::Cylinder));
        EXPECT_EQ(r.kindSecond, static_cast<uint8_t>(ShapeKind::Cylinder));
        EXPECT_NEAR(r.normal.x, -1.0f, 1e-5f);
        EXPECT_NEAR(r.point1.x, 0.5f, 1e-5f);
        EXPECT_NEAR(r.point2.x, 0.4f, 1e-5f);
    }
    EXPECT_NEAR(std::fabs(o.out[1].point1.z), 1.0f, 1e-5f);
    EXPECT_NEAR(o.out[1].point1.z + o.out[2].point1.z, 0.0f, 1e-5f);
    EXPECT_TRUE(BytesEqual(o.out[3], DistinctRecord()));
    EXPECT_EQ(o.counter, 3);
}

TEST(CylinderCylinderTest, StackedCoaxialDiscAgainstDisc)
{
    const CcyOut o = CcyRun(kCcyUpright, CylinderView(Point3(0, 0, 1.9f), 0.5f, 1.0f));
    ASSERT_GE(o.n, 4);
    ASSERT_LE(o.n, 5);
    for (int i = 0; i < o.n; ++i)
    {
        EXPECT_NEAR(o.out[i].normal.z, -1.0f, 1e-5f);
        EXPECT_NEAR(o.out[i].point1.z, 1.0f, 1e-5f);
        EXPECT_NEAR(o.out[i].point2.z, 0.9f, 1e-5f);
    }
    // Swapped: the normal still runs from B toward A.
    const CcyOut s = CcyRun(CylinderView(Point3(0, 0, 1.9f), 0.5f, 1.0f), kCcyUpright);
    ASSERT_GE(s.n, 4);
    EXPECT_NEAR(s.out[0].normal.z, 1.0f, 1e-5f);
}

TEST(CylinderCylinderTest, LyingAcrossTheCap)
{
    // B along X, radius 0.3, its side 0.05 into A's top cap.
    const ShapeInstance lying =
        CylinderView(Point3(0, 0, 1.25f), 0.3f, 1.0f, Point3(0, 1, 0), Point3(0, 0, 1), Point3(1, 0, 0));
    const CcyOut o = CcyRun(kCcyUpright, lying);
    ASSERT_EQ(o.n, 3);
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_NEAR(o.out[i].normal.z, -1.0f, 1e-5f);
        EXPECT_NEAR(o.out[i].point1.z, 1.0f, 1e-5f);
        EXPECT_NEAR(o.out[i].point2.z, 0.95f, 1e-5f);
        EXPECT_NEAR(std::fabs(o.out[i].point1.x), 0.5f, 1e-5f);
    }
}

TEST(CylinderCylinderTest, ReachAtMarginZero)
{
    // Touching end to end: separation 0 is not beyond the margin.
    EXPECT_GT(CcyRun(kCcyUpright, CylinderView(Point3(0, 0, 2), 0.5f, 1.0f)).n, 0);
    EXPECT_EQ(CcyRun(kCcyUpright, CylinderView(Point3(0, 0, 2.0625f), 0.5f, 1.0f)).n, 0);
    EXPECT_GT(CcyRun(kCcyUpright, CylinderView(Point3(0, 0, 2.0625f), 0.5f, 1.0f), 0.0625f).n, 0);
    EXPECT_EQ(CcyRun(kCcyUpright, CylinderView(Point3(1.0625f, 0, 0), 0.5f, 1.0f)).n, 0);
}

TEST(CylinderCylinderTest, RimAgainstRimAtTheCorners)
{
    // B lies along X with its −X cap's lower rim 0.05 out from A's top rim on both X and Z: the
    // cap axes see a gap of 0.05, the rims the full 0.0707 along the diagonal.
    const ShapeInstance lying =
        CylinderView(Point3(1.55f, 0, 1.35f), 0.3f, 1.0f, Point3(0, 1, 0), Point3(0, 0, 1), Point3(1, 0, 0));
    EXPECT_EQ(CcyRun(kCcyUpright, lying, 0.0625f).n, 0);
    const CcyOut o = CcyRun(kCcyUpright, lying, 0.125f);
    ASSERT_GE(o.n, 2);
    const float rh = 0.70710678f;
    EXPECT_NEAR(o.out[1].normal.x, -rh, 1e-2f);
    EXPECT_NEAR(o.out[1].normal.z, -rh, 1e-2f);
    EXPECT_NEAR(o.out[1].point1.x, 0.5f, 1e-3f);
    EXPECT_NEAR(o.out[1].point1.z, 1.0f, 1e-3f);
    EXPECT_NEAR(o.out[1].point2.x, 0.55f, 1e-3f);
    EXPECT_NEAR(o.out[1].point2.z, 1.05f, 1e-3f);
}
TEST(CylinderCylinderTest, RimAgainstRimOffTheCentrePlane)
{
    // As above but B moved 0.3 along Y: the nearest points leave the XZ plane, and only the
    // rim-against-rim search finds them. Compared with the nearest points of the two rims found
    // by sampling both (A's top rim, B's −X rim).
    const ShapeInstance lying = CylinderView(Point3(1.55f, 0.3f, 1.35f), 0.3f, 1.0f, Point3(0, 1, 0),
                                             Point3(0, 0, 1), Point3(1, 0, 0));
    float best = 1e30f;
    Vector4 want{};
    for (int i = 0; i < 1500; ++i)
        for (int k = 0; k < 1500; ++k)
        {
            const float s = 6.2831853f * i / 1500, t = 6.2831853f * k / 1500;
            const Vector4 d{0.55f - 0.5f * std::cos(s), 0.3f + 0.3f * std::cos(t) - 0.5f * std::sin(s),
                            1.35f + 0.3f * std::sin(t) - 1.0f, 0};
            const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (l < best)
            {
                best = l;
                want = Vector4{-d.x / l, -d.y / l, -d.z / l, 0};
            }
        }
    const CcyOut o = CcyRun(kCcyUpright, lying, 0.5f);
    ASSERT_GE(o.n, 2);
    EXPECT_NEAR(o.out[1].normal.x, want.x, 1e-2f);
    EXPECT_NEAR(o.out[1].normal.y, want.y, 1e-2f);
    EXPECT_NEAR(o.out[1].normal.z, want.z, 1e-2f);
}
} // namespace
