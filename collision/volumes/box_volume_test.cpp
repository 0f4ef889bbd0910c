#include "collision/volumes/box_volume.h"
#include "collision/volumes/volume_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class BoxVolumeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitVolumeTypes();
        BoxVolume::Construct(box, V(1.0f, 2.0f, 3.0f));
    }

    CollisionPrimitive Primitive(const Matrix44* parent = nullptr)
    {
        CollisionPrimitive p;
        std::memset(&p, 0, sizeof(p));
        box.type->BuildPrimitive(&box, &p, parent);
        return p;
    }

    bool Intersect(const Vector4& start, const Vector4& end, float inflate = 0.0f)
    {
        std::memset(&hit, 0, sizeof(hit));
        return box.type->IntersectSegment(&box, start, end, nullptr, &hit, inflate);
    }

    CollisionVolume box;
    SegmentHit hit;
};
} // namespace

TEST_F(BoxVolumeTest, ConstructorsHandleFormsAndHalfExtents)
{
    EXPECT_EQ(box.type, &BoxVolume::Descriptor);
    EXPECT_STREQ(box.type->name, "BoxVolume");
    const Vector4 h = BoxVolume::GetHalfExtents(box);
    EXPECT_EQ(h.x, 1.0f);
    EXPECT_EQ(h.z, 3.0f);
    EXPECT_EQ(h.w, 3.0f);

    VolumeHandle empty;
    EXPECT_EQ(empty.SetBoxExtents(1, 2, 3), nullptr);
    CollisionVolume other;
    std::memset(&other, 0x5A, sizeof(other));
    VolumeHandle handle{&other};
    ASSERT_EQ(handle.SetBoxExtents(4.0f, 5.0f, 6.0f), &other);
    EXPECT_EQ(other.GetTypeId(), kVolumeTypeBox);
    EXPECT_EQ(other.dimensions[1], 5.0f);
    EXPECT_EQ(other.flags, 1u);
}

TEST_F(BoxVolumeTest, BoundsIncludeTheRadiusAndFollowTheParent)
{
    box.radius = 0.5f;
    box.transform.rows[3] = V(10.0f, 0.0f, 0.0f);
    Vector4 b[2];
    ASSERT_TRUE(box.type->GetBoundingBox(&box, nullptr, 1, b));
    ExpectNear(b[0], 8.5f, -2.5f, -3.5f);
    ExpectNear(b[1], 11.5f, 2.5f, 3.5f);
    EXPECT_EQ(b[1].w, 0.5f) << "all four lanes: the axes' w lanes are 0, the radius is added";

    // A quarter turn about z in the parent swaps x and y and moves the centre to (0, 10, 0) + (0, 0, 5).
    const Matrix44 parent = BuildMatrixFromRows(V(0, 1, 0), V(-1, 0, 0), V(0, 0, 1), V(0, 0, 5));
    ASSERT_TRUE(box.type->GetBoundingBox(&box, &parent, 1, b));
    ExpectNear(b[0], -2.5f, 10.0f - 1.5f, 5.0f - 3.5f);
    ExpectNear(b[1], 2.5f, 10.0f + 1.5f, 5.0f + 3.5f);

    Vector4 extent;
    box.type->GetBoundingExtent(&box, &extent);
    ExpectNear(extent, 3.0f, 5.0f, 7.0f);

    CoreShapeResult core;
    core.featureId = 77;
    ASSERT_TRUE(box.type->GetCoreShape(&box, 0, 0, &core));
    EXPECT_EQ(core.edgeCount, 0u);
    EXPECT_EQ(core.featureId, 77u) << "the box core leaves the feature id alone";
    ExpectNear(core.point, 10.0f, 0.0f, 0.0f);
}

TEST_F(BoxVolumeTest, PrimitiveFieldsAndProjectionWithoutTheRadius)
{
    box.radius = 0.25f;
    box.flags = 5;
    const Matrix44 parent = BuildMatrixFromRows(V(0, 1, 0), V(-1, 0, 0), V(0, 0, 1), V(1, 2, 3));
    const CollisionPrimitive p = Primitive(&parent);
    ExpectNear(p.centre, 1.0f, 2.0f, 3.0f);
    ExpectNear(p.faceAxes[0], 0.0f, 1.0f, 0.0f);
    ExpectNear(p.edgeAxes[1], -1.0f, 0.0f, 0.0f);
    EXPECT_EQ(p.extents.w, 3.0f);
    EXPECT_EQ(p.radius, 0.25f);
    EXPECT_EQ(p.volume, &box);
    EXPECT_EQ(p.userWord, 0u);
    EXPECT_EQ(p.faceAxisCount, 3u);
    EXPECT_EQ(p.edgeAxisCount, 3u);
    EXPECT_EQ(p.typeId, 4u);
    EXPECT_EQ(p.flags, 5u);
    EXPECT_EQ(p.ops.GetSupportFeature, &BoxVolume::GetSupportFeature);

    const Vector4 axes[2] = {V(1, 0, 0), V(0, 0, 1)};
    Vector4 intervals[6];
    std::memset(intervals, 0x11, sizeof(intervals));
    const Vector4 untouched = intervals[2];
    p.ops.ProjectOntoAxes(&p, axes, 2, intervals);
    // Along world x the box reaches h_1 = 2 (its axis 1 lies along -x).
    EXPECT_EQ(intervals[0].x, -1.0f);
    EXPECT_EQ(intervals[1].w, 3.0f);
    EXPECT_EQ(std::memcmp(&intervals[2], &untouched, sizeof(Vector4)), 0)
        << "the third vector is not written";
    EXPECT_EQ(intervals[3].x, 0.0f);
    EXPECT_EQ(intervals[4].y, 6.0f);
}

TEST_F(BoxVolumeTest, SupportFaceOrderFollowsSideAndAxis)
{
    const CollisionPrimitive p = Primitive();
    CoreShapeResult f;
    // Along +A_0 with side 1: V_0, V_3, V_2, V_1 of the face x = 1, normal -A_0.
    p.ops.GetSupportFeature(&p, 1, V(1, 0, 0), &f);
    ASSERT_EQ(f.edgeCount, 4u);
    EXPECT_EQ(f.featureId, 0u);
    ExpectNear(f.normal, -1.0f, 0.0f, 0.0f);
    ExpectNear(f.edges[0].start, 1, 2, 3);   // V_0
    ExpectNear(f.edges[1].start, 1, -2, 3);  // V_3
    ExpectNear(f.edges[2].start, 1, -2, -3); // V_2
    ExpectNear(f.edges[3].start, 1, 2, -3);  // V_1
    ExpectNear(f.edges[0].direction, 0, -1, 0);
    EXPECT_EQ(f.edges[0].length.x, 4.0f);
    // The side vectors point out of the face for a direction along its outward normal.
    ExpectNear(f.edges[0].side, 0, 0, 1);
    ExpectNear(f.edges[1].side, 0, -1, 0);

    // Along +A_1 with side 1: V_0, V_1, V_2, V_3, normal +A_1.
    p.ops.GetSupportFeature(&p, 1, V(0, 1, 0), &f);
    ASSERT_EQ(f.edgeCount, 4u);
    ExpectNear(f.normal, 0.0f, 1.0f, 0.0f);
    ExpectNear(f.edges[0].start, 1, 2, 3);
    ExpectNear(f.edges[1].start, 1, 2, -3);
    ExpectNear(f.edges[2].start, -1, 2, -3);
    ExpectNear(f.edges[3].start, -1, 2, 3);
    ExpectNear(f.edges[0].side, 1, 0, 0);

    // Side 0 along +A_0 walks the same face the other way round.
    p.ops.GetSupportFeature(&p, 0, V(1, 0, 0), &f);
    ExpectNear(f.edges[1].start, 1, 2, -3);
    ExpectNear(f.edges[0].side, 0.0f, 1.0f, 0.0f);
}

TEST_F(BoxVolumeTest, SupportEdgeAndCornerAndTheSmallThreshold)
{
    const CollisionPrimitive p = Primitive();
    CoreShapeResult f;
    // 45 degrees between A_0 and A_1: the edge along A_2 at (1, 2).
    p.ops.GetSupportFeature(&p, 1, V(0.70710677f, 0.70710677f, 0.0f), &f);
    ASSERT_EQ(f.edgeCount, 1u);
    ExpectNear(f.edges[0].start, 1, 2, -3);
    ExpectNear(f.edges[0].direction, 0, 0, 1);
    EXPECT_FLOAT_EQ(f.edges[0].length.x, 6.0f);

    // Exactly the single-precision 0.2 is not small: three large components give a corner.
    p.ops.GetSupportFeature(&p, 1, V(0.2f, -0.9f, 0.2f), &f);
    EXPECT_EQ(f.edgeCount, 0u);
    ExpectNear(f.point, 1, -2, 3);
    // Just below it is small: y alone is large, giving the face of axis 1.
    p.ops.GetSupportFeature(&p, 1, V(0.19999999f, -0.9f, 0.19999999f), &f);
    EXPECT_EQ(f.edgeCount, 4u);
    ExpectNear(f.normal, 0.0f, -1.0f, 0.0f);

    // A tie between corners keeps the earlier candidate.
    p.ops.GetSupportFeature(&p, 1, V(0.0f, 0.0f, 0.0f), &f);
    EXPECT_EQ(f.edgeCount, 0u);
    ExpectNear(f.point, -1, 2, 3);
}

TEST(IntersectSegmentPlane, ResultsAndFractions)
{
    struct Case
    {
        float a, d, side, offset;
        int32_t result;
        float numerator, denominator;
    } cases[] = {
        {2.0f, -2.0f, 1.0f, 1.0f, 1, 1.0f, 2.0f},  // reached halfway
        {1.0f, 5.0f, 1.0f, 1.0f, 1, 0.0f, 1.0f},   // on the plane already
        {0.0f, 5.0f, 1.0f, 1.0f, 1, 0.0f, 1.0f},   // past it
        {2.0f, -1.0f, 1.0f, 1.0f, 0, 1.0f, 1.0f},  // reached exactly at the end: not crossed
        {2.0f, 1.0f, 1.0f, 1.0f, -1, 1.0f, -1.0f}, // moving away
        {2.0f, -1e-39f, 1.0f, 1.0f, -1, 1.0f, 1e-39f},
        {-3.0f, 4.0f, -1.0f, 1.0f, 1, 2.0f, 4.0f}, // the plane -x = 1
    };
    for (const Case& c : cases)
    {
        HitFraction f{-7.0f, -7.0f};
        EXPECT_EQ(IntersectSegmentPlane(&f, c.a, c.d, c.side, c.offset), c.result) << c.a << " " << c.d;
        EXPECT_EQ(f.numerator, c.numerator);
        EXPECT_EQ(f.denominator, c.denominator);
    }
}

TEST_F(BoxVolumeTest, SegmentFaceHitsMissesAndTheEndOfTheSegment)
{
    ASSERT_TRUE(Intersect(V(3, 0, 0), V(-3, 0, 0)));
    EXPECT_EQ(hit.volume, &box);
    EXPECT_FLOAT_EQ(hit.fraction, 1.0f / 3.0f);
    ExpectNear(hit.point, 1, 0, 0);
    ExpectNear(hit.normal, 1, 0, 0);
    EXPECT_EQ(hit.detail.x, 1.0f);
    EXPECT_EQ(hit.detail.y, 0.0f);
    EXPECT_EQ(hit.detail.w, 1.0f);

    EXPECT_FALSE(Intersect(V(3, 0, 0), V(1, 0, 0))) << "reaching the plane exactly at the end is no crossing";
    EXPECT_FALSE(Intersect(V(3, 3, 0), V(-3, 3, 0))) << "outside the slabs";
    EXPECT_FALSE(Intersect(V(3, 0, 0), V(5, 0, 0)));
}

TEST_F(BoxVolumeTest, AStartInsideHitsAtOnceWithTheNearestFaceNormal)
{
    ASSERT_TRUE(Intersect(V(0.0f, 1.5f, 0.0f), V(0.0f, -5.0f, 0.0f)));
    EXPECT_EQ(hit.fraction, 0.0f);
    ExpectNear(hit.normal, 0, 1, 0);
    ExpectNear(hit.point, 0.0f, 1.5f, 0.0f);
    EXPECT_EQ(hit.detail.x, 0.0f);
    EXPECT_EQ(hit.detail.y, 0.0f);
    EXPECT_EQ(hit.detail.z, 0.0f);
}

TEST_F(BoxVolumeTest, AStartInsideTakesTheNearestOfAllSixFacesWhicheverAxisComesFirst)
{
    // Half extents 1, 2, 3; each start is nearest one face while another axis, read later, is
    // nearer its far face than the nearest face's opposite is.
    struct Case
    {
        Vector4 start;
        float nx, ny, nz;
    };
    const Case cases[] = {
        {V(-0.8f, 0.3f, -1.0f), -1, 0, 0}, {V(0.7f, 0.2f, 0.9f), 1, 0, 0},
        {V(0.4f, -1.7f, 2.1f), 0, -1, 0},  {V(-0.35f, 1.45f, -0.6f), 0, 1, 0},
        {V(0.5f, 1.1f, -2.6f), 0, 0, -1},  {V(-0.1f, -0.9f, 2.55f), 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start.x << " " << c.start.y << " " << c.start.z);
        ASSERT_TRUE(Intersect(c.start, V(7.5f, -6.0f, 4.25f)));
        EXPECT_EQ(hit.fraction, 0.0f);
        ExpectNear(hit.normal, c.nx, c.ny, c.nz);
        ExpectNear(hit.point, c.start.x, c.start.y, c.start.z);
        EXPECT_EQ(hit.detail.x, 0.0f);
        EXPECT_EQ(hit.detail.y, 0.0f);
        EXPECT_EQ(hit.detail.z, 0.0f);
    }
}

TEST_F(BoxVolumeTest, AStartWithinTheRadiusOfAnEdgeHitsWithAPerpendicularNormal)
{
    box.radius = 0.5f;
    ASSERT_TRUE(Intersect(V(1.2f, 2.2f, 0.0f), V(5.0f, 5.0f, 1.0f)));
    EXPECT_EQ(hit.fraction, 0.0f);
    ExpectNear(hit.normal, 0.70710677f, 0.70710677f, 0.0f);
    EXPECT_EQ(hit.detail.x, 1.0f);
    EXPECT_EQ(hit.detail.y, 1.0f);
    EXPECT_EQ(hit.detail.z, 0.0f);
}

TEST_F(BoxVolumeTest, TheFractionAfterTwoRegionChangesIsAlongTheWholeSegment)
{
    BoxVolume::Construct(box, V(1, 1, 1));
    // Corner region, then the edge along y, then the face z = 1.
    ASSERT_TRUE(Intersect(V(3.0f, 2.5f, 2.2f), V(-1.0f, -1.5f, 0.0f)));
    EXPECT_NEAR(hit.fraction, 6.0f / 11.0f, 1e-5f);
    ExpectNear(hit.point, 3.0f - 4.0f * 6.0f / 11.0f, 2.5f - 4.0f * 6.0f / 11.0f, 1.0f);
    ExpectNear(hit.normal, 0, 0, 1);
    EXPECT_EQ(hit.detail.x, 0.0f);
    EXPECT_EQ(hit.detail.y, 0.0f);
    EXPECT_EQ(hit.detail.z, 1.0f);
}

TEST_F(BoxVolumeTest, RoundedCornersAndInflateMoveThePointBack)
{
    BoxVolume::Construct(box, V(1, 1, 1));
    box.radius = 0.5f;
    // Straight at the corner along the diagonal: the corner sphere of radius r + inflate = 1.
    const float k = 0.57735026f;
    ASSERT_TRUE(Intersect(V(4, 4, 4), V(0, 0, 0), 0.5f));
    const float reach = 1.0f + 1.0f * k; // the corner plus R along the diagonal
    EXPECT_NEAR(hit.fraction, (4.0f - reach) / 4.0f, 1e-5f);
    ExpectNear(hit.normal, k, k, k);
    // The reported point lies on the box grown by r alone.
    ExpectNear(hit.point, 1.0f + 0.5f * k, 1.0f + 0.5f * k, 1.0f + 0.5f * k, 1e-4f);
    EXPECT_EQ(hit.detail.x, 1.0f);
    EXPECT_EQ(hit.detail.z, 1.0f);

    // Along the face normal, inflate finds the grown face; the point is on the r-box.
    ASSERT_TRUE(Intersect(V(0, 0, 4), V(0, 0, 0), 0.5f));
    EXPECT_NEAR(hit.fraction, 0.5f, 1e-6f);
    ExpectNear(hit.point, 0.0f, 0.0f, 1.5f);
}

TEST_F(BoxVolumeTest, TheEdgeEndPlaneNeedsMotionAlongTheFreeAxis)
{
    BoxVolume::Construct(box, V(1, 1, 1));
    // Edge region with no motion along z: straight into the rounded edge at (1, 1).
    box.radius = 0.5f;
    ASSERT_TRUE(Intersect(V(3.0f, 3.0f, 0.25f), V(0.0f, 0.0f, 0.25f)));
    const float k = 0.70710677f;
    ExpectNear(hit.normal, k, k, 0.0f);
    EXPECT_NEAR(hit.fraction, (2.0f - 0.5f * k) / 3.0f, 1e-5f);
    EXPECT_NEAR(hit.point.z, 0.25f, 1e-6f);
}

TEST_F(BoxVolumeTest, WithoutMotionAlongTheFreeAxisTheEndPlaneIsNoCandidate)
{
    BoxVolume::Construct(box, V(1, 1, 1));
    // Edge region of the edge along z, no motion in z: the end plane must not win over the face
    // planes met at 8/9.
    ASSERT_TRUE(Intersect(V(5.0f, 5.0f, -0.25f), V(0.5f, 0.5f, -0.25f)));
    EXPECT_NEAR(hit.fraction, 8.0f / 9.0f, 1e-5f);
    ExpectNear(hit.point, 1.0f, 1.0f, -0.25f);
}
