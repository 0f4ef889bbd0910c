/*
 * Exercises the cylinder volume through its type's function table, on a cylinder of cap radius 1
 * and half height 2 about z that the fixture sets up afresh for each test. Intersect leaves its
 * result in the shared hit member, so a test must read hit before it intersects again. Tests
 * change the radius or transform of the shared cylinder in place to reach the rounded and placed
 * cases. The last test feeds the torus quartic and its root finder directly.
 */
#include "collision/volumes/cylinder_volume.h"
#include "collision/volumes/volume_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
class CylinderVolumeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitVolumeTypes();
        CylinderVolume::Initialize(cylinder, 1.0f, 2.0f, 0.0f);
    }

    CollisionPrimitive Primitive()
    {
        CollisionPrimitive p;
        // InitCylinder fills only some of the slots, such as two of the extents, so zeroing gives
        // the rest a known value.
        std::memset(&p, 0, sizeof(p));
        cylinder.type->BuildPrimitive(&cylinder, &p, nullptr);
        return p;
    }

    bool Intersect(const Vector4& start, const Vector4& end, float inflate = 0.0f,
                   const Matrix44* parent = nullptr)
    {
        // Clears the previous result, so a stale hit can't satisfy the checks after this call.
        std::memset(&hit, 0, sizeof(hit));
        return cylinder.type->IntersectSegment(&cylinder, start, end, parent, &hit, inflate);
    }

    CollisionVolume cylinder;
    SegmentHit hit;
};
} // namespace

TEST_F(CylinderVolumeTest, ConstructorsExtentAndPrimitive)
{
    EXPECT_EQ(cylinder.type, &CylinderVolume::Descriptor);
    EXPECT_STREQ(cylinder.type->name, "CylinderVolume");
    EXPECT_EQ(cylinder.dimensions[0], 2.0f);
    EXPECT_EQ(cylinder.dimensions[1], 1.0f);
    EXPECT_EQ(CylinderVolume::InitializeAt(VolumeHandle{}, 1, 1, 1), nullptr);
    CollisionVolume other;
    EXPECT_EQ(CylinderVolume::InitializeAt(VolumeHandle{&other}, 3, 4, 0.5f), &other);
    EXPECT_EQ(other.radius, 0.5f);

    cylinder.radius = 0.5f;
    Vector4 extent;
    cylinder.type->GetBoundingExtent(&cylinder, &extent);
    ExpectNear(extent, 2, 2, 4);
    EXPECT_EQ(extent.w, 2.0f) << "the rounding radius is not included";

    const CollisionPrimitive p = Primitive();
    ExpectNear(p.faceAxes[0], 0, 0, 1);
    ExpectNear(p.faceAxes[1], 0, 1, 0);
    ExpectNear(p.faceAxes[2], 1, 0, 0);
    ExpectNear(p.edgeAxes[0], 0, 0, 1);
    EXPECT_EQ(p.extents.x, 2.0f);
    EXPECT_EQ(p.extents.y, 1.0f);
    EXPECT_EQ(p.radius, 0.5f);
    EXPECT_EQ(p.faceAxisCount, 1u);
    EXPECT_EQ(p.edgeAxisCount, 1u);
    EXPECT_EQ(p.typeId, 5u);

    Vector4 intervals[6];
    const Vector4 axes[2] = {V(1, 0, 0), V(0.6f, 0.0f, 0.8f)};
    // Each axis takes three slots, so the upper bounds sit at 3 * 0 + 1 and 3 * 1 + 1.
    p.ops.ProjectOntoAxes(&p, axes, 2, intervals);
    EXPECT_FLOAT_EQ(intervals[1].x, 1.0f);
    EXPECT_FLOAT_EQ(intervals[4].x, 0.6f * 1.0f + 2.0f * 0.8f) << "sqrt|1 - c^2| r + h |c|";
}

TEST_F(CylinderVolumeTest, BoundingBoxCasesIncludeTheRoundingAndTheOwnTransform)
{
    cylinder.radius = 0.5f; // R' = 1.5, H' = 2.5
    Vector4 b[2];
    ASSERT_TRUE(cylinder.type->GetBoundingBox(&cylinder, nullptr, 0, b));
    ExpectNear(b[0], -1.5f, -1.5f, -2.5f);
    // The w lane carries the rounded cap radius, 1 + 0.5.
    EXPECT_EQ(b[0].w, -1.5f);
    ExpectNear(b[1], 1.5f, 1.5f, 2.5f);

    const Matrix44 identity = BuildMatrixFromRows(V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(10, 0, 0));
    ASSERT_TRUE(cylinder.type->GetBoundingBox(&cylinder, &identity, 0, b));
    // With a parent and tight 0 the box is that of a sphere, about 2.92 each way, even though this
    // parent only translates.
    const float sphere = std::sqrt(1.5f * 1.5f + 2.5f * 2.5f);
    ExpectNear(b[0], 10.0f - sphere, -sphere, -sphere);
    EXPECT_FLOAT_EQ(b[1].w, sphere);
    ASSERT_TRUE(cylinder.type->GetBoundingBox(&cylinder, &identity, 1, b));
    ExpectNear(b[0], 8.5f, -1.5f, -2.5f);

    // The own transform counts: axis 2 along x, placed at (0, 5, 0).
    cylinder.transform = BuildMatrixFromRows(V(0, 0, -1), V(0, 1, 0), V(1, 0, 0), V(0, 5, 0));
    ASSERT_TRUE(cylinder.type->GetBoundingBox(&cylinder, nullptr, 0, b));
    // The long half size 2.5 now lies along x, and the lower y is 5 - 1.5 = 3.5.
    ExpectNear(b[0], -2.5f, 3.5f, -1.5f);
    ExpectNear(b[1], 2.5f, 6.5f, 1.5f);
    ASSERT_TRUE(cylinder.type->GetBoundingBox(&cylinder, &identity, 1, b));
    // The parent's shift adds to the own placement: 10 - 2.5 = 7.5 in x, with y unchanged.
    ExpectNear(b[0], 7.5f, 3.5f, -1.5f);
    ExpectNear(b[1], 12.5f, 6.5f, 1.5f);
}

TEST_F(CylinderVolumeTest, SupportFeatureRimSideAndOctagonCaps)
{
    const CollisionPrimitive p = Primitive();
    CoreShapeResult f;
    p.ops.GetSupportFeature(&p, 1, V(0.6f, 0.0f, 0.8f), &f);
    ASSERT_EQ(f.edgeCount, 0u);
    // The radial part (0.6, 0) is scaled out to radius 1, and the positive z picks the upper rim.
    ExpectNear(f.point, 1, 0, 2);
    ExpectNear(f.normal, 0.6f, 0.0f, 0.8f);
    // Exactly 0.9998 is still the rim; exactly 0.02 is the side.
    p.ops.GetSupportFeature(&p, 1, V(0.0f, std::sqrt(1.0f - 0.9998f * 0.9998f), 0.9998f), &f);
    EXPECT_EQ(f.edgeCount, 0u);
    p.ops.GetSupportFeature(&p, 1, V(0.0f, -std::sqrt(1.0f - 0.02f * 0.02f), 0.02f), &f);
    ASSERT_EQ(f.edgeCount, 1u);
    ExpectNear(f.edges[0].start, 0, -1, 2, 1e-3f);
    ExpectNear(f.edges[0].direction, 0, 0, -1);
    EXPECT_EQ(f.edges[0].length.x, 4.0f);

    // Along the axis: the octagon at +h, edges 0 -> 1 -> ... for side 0.
    p.ops.GetSupportFeature(&p, 0, V(0, 0, 1), &f);
    ASSERT_EQ(f.edgeCount, 8u);
    ExpectNear(f.normal, 0, 0, 1);
    ExpectNear(f.edges[0].start, 0, 1, 2);
    ExpectNear(f.edges[1].start, 0.70710677f, 0.70710677f, 2);
    ExpectNear(f.edges[2].start, 1, 0, 2);
    // The chord from (0, 1) to (0.7071, 0.7071): sqrt(0.5 + 0.0858), about 0.765.
    const float edgeLength = std::sqrt(0.70710677f * 0.70710677f + (1 - 0.70710677f) * (1 - 0.70710677f));
    EXPECT_NEAR(f.edges[0].length.x, edgeLength, 1e-5f);
    // The side vectors point out of the octagon in either order.
    ExpectNear(f.edges[0].side, -f.edges[0].direction.y, f.edges[0].direction.x, 0.0f);
    // The sum of an edge's two end points leads from the axis towards the middle of that edge, so
    // a positive product with the side vector means outward.
    EXPECT_GT(f.edges[0].side.x * (f.edges[0].start.x + f.edges[1].start.x) +
                  f.edges[0].side.y * (f.edges[0].start.y + f.edges[1].start.y),
              0.0f);
    // Side 1 runs 7 -> 6 -> ... -> 0 -> 7.
    p.ops.GetSupportFeature(&p, 1, V(0, 0, 1), &f);
    ExpectNear(f.edges[0].start, -0.70710677f, 0.70710677f, 2);
    ExpectNear(f.edges[1].start, -1, 0, 2);
    ExpectNear(f.edges[7].start, 0, 1, 2);
    ExpectNear(f.edges[0].side, f.edges[0].direction.y, -f.edges[0].direction.x, 0.0f);
    EXPECT_GT(f.edges[0].side.x * (f.edges[0].start.x + f.edges[1].start.x) +
                  f.edges[0].side.y * (f.edges[0].start.y + f.edges[1].start.y),
              0.0f);
    // Opposite the axis with side 0: the cap at -h in the reverse order.
    p.ops.GetSupportFeature(&p, 0, V(0, 0, -1), &f);
    ASSERT_EQ(f.edgeCount, 8u);
    ExpectNear(f.normal, 0, 0, -1);
    ExpectNear(f.edges[0].start, -0.70710677f, 0.70710677f, -2);
    ExpectNear(f.edges[7].start, 0, 1, -2);
}

TEST_F(CylinderVolumeTest, ExactSegmentCapSideAndRim)
{
    ASSERT_TRUE(Intersect(V(0.5f, 0, 5), V(0.5f, 0, -5)));
    // The top cap is at z = 2, so (5 - 2) / 10.
    EXPECT_FLOAT_EQ(hit.fraction, 0.3f);
    ExpectNear(hit.point, 0.5f, 0, 2);
    ExpectNear(hit.normal, 0, 0, 1);
    ASSERT_TRUE(Intersect(V(0.5f, 0, -5), V(0.5f, 0, 5)));
    ExpectNear(hit.normal, 0, 0, -1);

    ASSERT_TRUE(Intersect(V(3, 0, 1), V(-3, 0, 1)));
    // The side is met at x = 1, after 2 of the 6 units.
    EXPECT_FLOAT_EQ(hit.fraction, 1.0f / 3.0f);
    ExpectNear(hit.normal, 1, 0, 0);
    ExpectNear(hit.point, 1, 0, 1);

    // The sharp rim circle itself: neither strictly inside the cap nor strictly between the caps.
    EXPECT_FALSE(Intersect(V(3, 0, 4), V(-1, 0, 0)));
    EXPECT_FALSE(Intersect(V(1, 0, 5), V(1, 0, -5)));
    EXPECT_FALSE(Intersect(V(0, 0, 5), V(0, 0, 3))) << "both ends above the top";
    EXPECT_FALSE(Intersect(V(3, 0, 0), V(5, 0, 0))) << "moving away outside the radius";
}

TEST_F(CylinderVolumeTest, RoundedSegmentCapsTubeAndRimTorus)
{
    cylinder.radius = 0.5f;
    // Cap disc at z = 2.5.
    ASSERT_TRUE(Intersect(V(0.5f, 0, 5), V(0.5f, 0, 0)));
    // Rounding lifts the cap to 2 + 0.5, halfway from 5 to 0.
    EXPECT_FLOAT_EQ(hit.fraction, 0.5f);
    ExpectNear(hit.normal, 0, 0, 1);
    // The disc accepts up to 1.001 r^2.
    ASSERT_TRUE(Intersect(V(std::sqrt(1.0009f), 0, 5), V(std::sqrt(1.0009f), 0, 0)));
    ExpectNear(hit.normal, 0, 0, 1);
    // Side tube of radius 1.5.
    ASSERT_TRUE(Intersect(V(3, 0, 0), V(-3, 0, 0)));
    EXPECT_FLOAT_EQ(hit.fraction, 0.25f);
    ExpectNear(hit.normal, 1, 0, 0);
    ExpectNear(hit.point, 1.5f, 0, 0);

    // Rim torus: straight down at radius 1.25 meets the torus tube about (1, 0, 2).
    ASSERT_TRUE(Intersect(V(1.25f, 0, 5), V(1.25f, 0, 0)));
    const float z = 2.0f + std::sqrt(0.25f - 0.0625f);
    EXPECT_NEAR(hit.fraction, (5.0f - z) / 5.0f, 1e-4f);
    ExpectNear(hit.point, 1.25f, 0.0f, z, 1e-4f);
    // The normal leads from (1, 0, 2) on the rim circle to the hit: (0.25, 0, 0.433) divided by
    // the rounding radius 0.5.
    ExpectNear(hit.normal, 0.5f, 0.0f, (z - 2.0f) / 0.5f, 1e-3f);

    // Diagonally into the upper rim.
    const float k = 0.70710677f;
    // Starts 3 units from the rim circle at 45 degrees and ends on it. The surface is 0.5 from
    // that circle, so the hit comes after 2.5 units.
    ASSERT_TRUE(Intersect(V(1.0f + 3 * k, 0, 2.0f + 3 * k), V(1.0f, 0, 2.0f)));
    EXPECT_NEAR(hit.fraction, 2.5f / 3.0f, 1e-4f);
    ExpectNear(hit.normal, k, 0, k, 1e-3f);
}

TEST_F(CylinderVolumeTest, InflateSelectsTheRoundedTestAndReportsTheOwnSurface)
{
    // The volume itself is sharp, so inflate alone makes the radius 1.5; the reported point is
    // moved back from x = 1.5 to 1.
    ASSERT_TRUE(Intersect(V(3, 0, 0), V(-3, 0, 0), 0.5f));
    EXPECT_FLOAT_EQ(hit.fraction, 0.25f);
    ExpectNear(hit.point, 1, 0, 0);
    // A parent and the own transform both apply.
    cylinder.transform.rows[3] = V(0, 0, 10);
    const Matrix44 parent = BuildMatrixFromRows(V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(5, 0, 0));
    // The own shift of 10 along z and the parent's 5 along x put the side at x = 6, and the
    // segment runs level with the placed centre.
    ASSERT_TRUE(Intersect(V(8, 0, 10), V(2, 0, 10), 0.0f, &parent));
    ExpectNear(hit.point, 6, 0, 10);
    EXPECT_EQ(hit.volume, &cylinder);
}

TEST(TorusRootNewton, ConvergesOnARootAndGivesUpOnNone)
{
    // (t - 0.5)(t + 3)(t^2 + 1) = t^4 + 2.5 t^3 - 0.5 t^2 + 2.5 t - 1.5
    const float c[5] = {-1.5f, 2.5f, -0.5f, 2.5f, 1.0f};
    // The preset -1 must not matter: the search starts from 0 and only writes t.
    float t = -1.0f;
    ASSERT_TRUE(TorusRootNewton(c, &t));
    EXPECT_NEAR(t, 0.5f, 1e-4f);
    const float none[5] = {1.0f, 0.0f, 1.0f, 0.0f, 1.0f}; // no real root
    // t^4 + t^2 + 1 is never below 1, so |p| can't get under the 0.001 limit.
    EXPECT_FALSE(TorusRootNewton(none, &t));

    float q[5];
    // From (3, 0, 0) along -x over 1: the torus (2, 0.5) is met at x = 2.5.
    TorusQuartic(q, V(3, 0, 0), V(-1, 0, 0), 2.0f, 0.5f);
    ASSERT_TRUE(TorusRootNewton(q, &t));
    EXPECT_NEAR(t, 0.5f, 1e-4f);
}
