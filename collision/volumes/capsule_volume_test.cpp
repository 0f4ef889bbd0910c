#include "collision/volumes/capsule_volume.h"
#include "collision/volumes/volume_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
class CapsuleVolumeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitVolumeTypes();
        CapsuleVolume::Initialize(capsule, 1.0f, 2.0f);
    }

    bool Intersect(const Vector4& start, const Vector4& end, float inflate = 0.0f,
                   const Matrix44* parent = nullptr)
    {
        std::memset(&hit, 0, sizeof(hit));
        return capsule.type->IntersectSegment(&capsule, start, end, parent, &hit, inflate);
    }

    CollisionVolume capsule;
    SegmentHit hit;
};
} // namespace

TEST_F(CapsuleVolumeTest, ConstructorsBoundsAndPrimitive)
{
    EXPECT_EQ(capsule.type, &CapsuleVolume::Descriptor);
    EXPECT_STREQ(capsule.type->name, "CapsuleVolume");
    EXPECT_EQ(capsule.radius, 1.0f);
    EXPECT_EQ(capsule.dimensions[0], 2.0f);
    EXPECT_EQ(CapsuleVolume::InitializeAt(VolumeHandle{}, 1.0f, 1.0f), nullptr);
    CollisionVolume other;
    EXPECT_EQ(CapsuleVolume::InitializeAt(VolumeHandle{&other}, 0.5f, 3.0f), &other);
    EXPECT_EQ(other.dimensions[0], 3.0f);

    capsule.transform.rows[3] = V(1, 2, 3);
    Vector4 b[2];
    ASSERT_TRUE(capsule.type->GetBoundingBox(&capsule, nullptr, 1, b));
    // (c - (r, r, h + r, r), c + (r, r, h + r, r)).
    ExpectNear(b[0], 0, 1, 0);
    EXPECT_EQ(b[0].w, -1.0f);
    ExpectNear(b[1], 2, 3, 6);
    EXPECT_EQ(b[1].w, 1.0f);

    const Matrix44 parent = BuildMatrixFromRows(V(1, 0, 0), V(0, 0, 1), V(0, -1, 0), V(0, 0, 10));
    ASSERT_TRUE(capsule.type->GetBoundingBox(&capsule, &parent, 1, b));
    // Axis 2 now lies along -y; the centre (1, 2, 3) goes to (1, -3, 12).
    ExpectNear(b[0], 0, -6, 11);
    ExpectNear(b[1], 2, 0, 13);

    Vector4 extent;
    capsule.type->GetBoundingExtent(&capsule, &extent);
    ExpectNear(extent, 2, 2, 6);

    CollisionPrimitive p;
    std::memset(&p, 0, sizeof(p));
    ASSERT_TRUE(capsule.type->BuildPrimitive(&capsule, &p, &parent));
    ExpectNear(p.centre, 1, -3, 12);
    ExpectNear(p.edgeAxes[0], 0, -1, 0);
    EXPECT_EQ(p.extents.x, 2.0f);
    EXPECT_EQ(p.radius, 1.0f);
    EXPECT_EQ(p.faceAxisCount, 0u);
    EXPECT_EQ(p.edgeAxisCount, 1u);
    EXPECT_EQ(p.typeId, 2u);
    EXPECT_EQ(p.volume, &capsule);
    EXPECT_EQ(p.ops.GetSupportFeature, &CapsuleVolume::GetSupportFeature);
    EXPECT_EQ(p.GetExtentSplat(0).w, 2.0f);

    Vector4 interval[3];
    p.ops.ProjectOntoAxis(&p, V(0, 1, 0), interval);
    EXPECT_EQ(interval[0].x, -5.0f) << "the radius is not included";
    EXPECT_EQ(interval[1].w, -1.0f);
}

TEST_F(CapsuleVolumeTest, SupportFeatureIsTheSegmentOnlyBelowTheThreshold)
{
    CollisionPrimitive p;
    std::memset(&p, 0, sizeof(p));
    capsule.type->BuildPrimitive(&capsule, &p, nullptr);
    CoreShapeResult f;
    f.featureId = 9;
    p.ops.GetSupportFeature(&p, 1, V(1, 0, 0), &f);
    EXPECT_EQ(f.edgeCount, 1u);
    EXPECT_EQ(f.featureId, 0u);
    ExpectNear(f.edges[0].start, 0, 0, 2);
    ExpectNear(f.edges[0].direction, 0, 0, -1);

    p.ops.GetSupportFeature(&p, 1, V(0.99875f, 0.0f, 0.05f), &f);
    EXPECT_EQ(f.edgeCount, 0u) << "|t| = 0.05 is an end point";
    ExpectNear(f.point, 0, 0, 2);
    p.ops.GetSupportFeature(&p, 0, V(0.0f, 0.6f, -0.8f), &f);
    EXPECT_EQ(f.edgeCount, 0u);
    ExpectNear(f.point, 0, 0, -2);
    p.ops.GetSupportFeature(&p, 0, V(0.0f, 0.0f, 0.0f), &f);
    EXPECT_EQ(f.edgeCount, 1u) << "a zero direction gives the segment";
}

TEST(SegmentVsInfiniteCylinder, EntryExitInsideAndAway)
{
    const Vector4 axis{0, 0, 1, 0};
    HitFraction root{-1, -1};
    // Entry at x = 1 from x = 3 along -x over 4: fraction 0.5.
    ASSERT_EQ(SegmentVsInfiniteCylinder(&root, V(3, 0, 0), V(-4, 0, 0), V(0, 0, 0), axis, 1.0f, 1.0f, 0, 0),
              1);
    EXPECT_FLOAT_EQ(root.numerator / root.denominator, 0.5f);
    EXPECT_EQ(root.denominator, 16.0f) << "the root is (numerator, A) with A = |d x u|^2";
    // Exit mode from the same start: the far side x = -1 at fraction 1.
    ASSERT_EQ(SegmentVsInfiniteCylinder(&root, V(3, 0, 0), V(-5, 0, 0), V(0, 0, 0), axis, 1.0f, 1.0f, 1, 0),
              1);
    EXPECT_FLOAT_EQ(root.numerator / root.denominator, 0.8f);
    // Moving away: -1; entry past the end: 0; start strictly inside: (0, 1) unless ignored.
    EXPECT_EQ(SegmentVsInfiniteCylinder(&root, V(3, 0, 0), V(1, 0, 0), V(0, 0, 0), axis, 1.0f, 1.0f, 0, 0),
              -1);
    EXPECT_EQ(
        SegmentVsInfiniteCylinder(&root, V(3, 0, 0), V(-1.5f, 0, 0), V(0, 0, 0), axis, 1.0f, 1.0f, 0, 0), 0);
    EXPECT_EQ(SegmentVsInfiniteCylinder(&root, V(3, 0, 0), V(-2, 0, 0), V(0, 0, 0), axis, 1.0f, 1.0f, 0, 0),
              0)
        << "an entry exactly at the end lies past it";
    ASSERT_EQ(SegmentVsInfiniteCylinder(&root, V(0.5f, 0, 0), V(1, 0, 0), V(0, 0, 0), axis, 1.0f, 1.0f, 0, 0),
              1);
    EXPECT_EQ(root.numerator, 0.0f);
    EXPECT_EQ(root.denominator, 1.0f);
    EXPECT_EQ(SegmentVsInfiniteCylinder(&root, V(0.5f, 0, 0), V(1, 0, 0), V(0, 0, 0), axis, 1.0f, 1.0f, 0, 1),
              -1);
    // The line misses: 0.
    EXPECT_EQ(SegmentVsInfiniteCylinder(&root, V(3, 2, 0), V(-6, 0, 0), V(0, 0, 0), axis, 1.0f, 1.0f, 0, 0),
              0);
    // A non-unit axis with scale = |u|^2 gives the same root.
    ASSERT_EQ(
        SegmentVsInfiniteCylinder(&root, V(3, 0, 0), V(-4, 0, 0), V(0, 0, 0), V(0, 0, 2), 4.0f, 1.0f, 0, 0),
        1);
    EXPECT_FLOAT_EQ(root.numerator / root.denominator, 0.5f);
}

TEST_F(CapsuleVolumeTest, SegmentHitsTheTubeTheCapsAndMisses)
{
    ASSERT_TRUE(Intersect(V(3, 0, 1), V(-1, 0, 1)));
    EXPECT_FLOAT_EQ(hit.fraction, 0.5f);
    EXPECT_EQ(hit.volume, &capsule);
    ExpectNear(hit.point, 1, 0, 1);
    ExpectNear(hit.normal, 1, 0, 0);

    // Starting inside the tube: at the start with the radial normal.
    ASSERT_TRUE(Intersect(V(0, 0.5f, 0), V(0, 5, 0)));
    EXPECT_EQ(hit.fraction, 0.0f);
    ExpectNear(hit.normal, 0, 1, 0);
    // Starting inside a cap sphere.
    ASSERT_TRUE(Intersect(V(0, 0, 2.5f), V(0, 0, 9)));
    EXPECT_EQ(hit.fraction, 0.0f);
    ExpectNear(hit.normal, 0, 0, 1);

    // Parallel to the axis outside the radius: a miss.
    EXPECT_FALSE(Intersect(V(1.5f, 0, 9), V(1.5f, 0, -9)));
    // Down the axis from above: the cap sphere's top at z = 3.
    ASSERT_TRUE(Intersect(V(0, 0, 9), V(0, 0, -9)));
    EXPECT_NEAR(hit.fraction, 6.0f / 18.0f, 1e-6f);
    ExpectNear(hit.point, 0, 0, 3);
    ExpectNear(hit.normal, 0, 0, 1);
    EXPECT_EQ(hit.detail.x, 1.0f);
}

TEST_F(CapsuleVolumeTest, AHitAfterARegionChangeIsAlongTheWholeSegment)
{
    // From above the top cap, past its sphere, into the tube: x = 1 is reached at t = 0.75.
    ASSERT_TRUE(Intersect(V(4.0f, 0.0f, 4.0f), V(0.0f, 0.0f, 0.0f)));
    EXPECT_NEAR(hit.fraction, 0.75f, 1e-5f);
    ExpectNear(hit.point, 1, 0, 1);
    ExpectNear(hit.normal, 1, 0, 0);

    // And out of region 0 into the lower cap: enters the tube region, leaves through z = -2,
    // then meets the bottom sphere.
    CapsuleVolume::Initialize(capsule, 1.0f, 1.0f);
    const Vector4 start{1.2f, 0.0f, -0.8f, 0.0f};
    const Vector4 end{-0.2f, 0.0f, -3.0f, 0.0f};
    ASSERT_TRUE(Intersect(start, end));
    // Solve |start + t (end - start) - (0, 0, -1)| = 1 for the nearer t.
    const float dx = -1.4f, dz = -2.2f, mx = 1.2f, mz = 0.2f;
    const float a = dx * dx + dz * dz, b = 2.0f * (mx * dx + mz * dz), c = mx * mx + mz * mz - 1.0f;
    const float t = (-b - std::sqrt(b * b - 4.0f * a * c)) / (2.0f * a);
    EXPECT_NEAR(hit.fraction, t, 1e-5f);
    EXPECT_EQ(hit.detail.x, -1.0f);
}

TEST_F(CapsuleVolumeTest, InflateFindsTheGrownCapsuleButReportsItsOwnSurface)
{
    ASSERT_TRUE(Intersect(V(4, 0, 0), V(0, 0, 0), 0.5f));
    EXPECT_NEAR(hit.fraction, 2.5f / 4.0f, 1e-6f);
    ExpectNear(hit.point, 1, 0, 0);
    ASSERT_TRUE(Intersect(V(0, 0, 8), V(0, 0, 0), 0.5f));
    EXPECT_NEAR(hit.fraction, 4.5f / 8.0f, 1e-6f);
    ExpectNear(hit.point, 0, 0, 3);
}
