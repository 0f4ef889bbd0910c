/*
 * Tests the sphere volume through its descriptor, its primitive row and the free function
 * IntersectSegmentSphere. The fixture supplies a unit sphere at the origin, which tests move,
 * resize or place by a parent matrix. Most expected values are small numbers that floats hold
 * exactly, so many checks use equality, and tolerances appear where a reciprocal or root estimate
 * enters the result.
 */
#include "collision/volumes/sphere_volume.h"
#include "collision/volumes/volume_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
class SphereVolumeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitVolumeTypes();
        SphereVolume::Construct(sphere, 1.0f);
        // Construct sets the type and the radius; the centre is transform row 3 and is written
        // separately.
        sphere.transform.rows[3] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }

    bool Intersect(const Vector4& start, const Vector4& end, float inflate = 0.0f,
                   const Matrix44* parent = nullptr)
    {
        // Clears the record so that values left by an earlier call in the same test cannot satisfy
        // a later check.
        std::memset(&hit, 0, sizeof(hit));
        return sphere.type->IntersectSegment(&sphere, start, end, parent, &hit, inflate);
    }

    CollisionVolume sphere;
    SegmentHit hit;
};

} // namespace

TEST_F(SphereVolumeTest, ConstructAndDescriptorOperations)
{
    EXPECT_EQ(sphere.type, &SphereVolume::Descriptor);
    EXPECT_EQ(sphere.radius, 1.0f);
    EXPECT_STREQ(sphere.type->name, "SphereVolume");

    sphere.radius = 2.0f;
    sphere.transform.rows[3] = V(1.0f, 2.0f, 3.0f);
    Vector4 box[2];
    ASSERT_TRUE(sphere.type->GetBoundingBox(&sphere, nullptr, 1, box));
    EXPECT_EQ(box[0].x, -1.0f);
    EXPECT_EQ(box[0].z, 1.0f);
    EXPECT_EQ(box[0].w, -2.0f) << "all four lanes are grown";
    EXPECT_EQ(box[1].y, 4.0f);
    EXPECT_EQ(box[1].w, 2.0f);

    // Placed by a parent: x P0 + y P1 + z P2 + P3.
    const Matrix44 parent = BuildMatrixFromRows(V(0, 1, 0), V(-1, 0, 0), V(0, 0, 1), V(10, 0, 0));
    ASSERT_TRUE(sphere.type->GetBoundingBox(&sphere, &parent, 1, box));
    // The centre (1, 2, 3) becomes 1 * (0, 1, 0) + 2 * (-1, 0, 0) + 3 * (0, 0, 1) + (10, 0, 0) =
    // (8, 1, 3). The radius of 2 then puts the low x at 6 and the high y at 3.
    EXPECT_EQ(box[0].x, 10.0f - 2.0f - 2.0f);
    EXPECT_EQ(box[1].y, 1.0f + 2.0f);

    Vector4 extent;
    sphere.type->GetBoundingExtent(&sphere, &extent);
    EXPECT_EQ(extent.x, 4.0f);
    EXPECT_EQ(extent.w, 4.0f);

    CoreShapeResult core;
    // A value other than the expected 0 shows that GetCoreShape writes the field.
    core.featureId = 99;
    ASSERT_TRUE(sphere.type->GetCoreShape(&sphere, 0, 0, &core));
    EXPECT_EQ(core.edgeCount, 0u);
    EXPECT_EQ(core.featureId, 0u);
    EXPECT_EQ(core.point.z, 3.0f);

    CollisionPrimitive primitive;
    // Fills the primitive with a non-zero pattern, so the zero counts and the zero user word
    // checked below must come from BuildPrimitive and not from fresh memory.
    std::memset(&primitive, 0x33, sizeof(primitive));
    sphere.flags = 5;
    ASSERT_TRUE(sphere.type->BuildPrimitive(&sphere, &primitive, &parent));
    EXPECT_EQ(primitive.centre.x, 8.0f);
    EXPECT_EQ(primitive.centre.y, 1.0f);
    EXPECT_EQ(primitive.radius, 2.0f);
    EXPECT_EQ(primitive.volume, &sphere);
    EXPECT_EQ(primitive.userWord, 0u);
    EXPECT_EQ(primitive.faceAxisCount, 0u);
    EXPECT_EQ(primitive.edgeAxisCount, 0u);
    EXPECT_EQ(primitive.typeId, 1u);
    EXPECT_EQ(primitive.flags, 5u);
    EXPECT_EQ(primitive.ops.GetSupportFeature, &SphereVolume::GetSupportFeature);
}

TEST_F(SphereVolumeTest, PrimitiveRowGivesTheCentreAndProjectsWithoutTheRadius)
{
    CollisionPrimitive p;
    p.InitSphere(V(1.0f, 2.0f, 3.0f), 5.0f, 1, nullptr, 7);
    EXPECT_EQ(p.userWord, 7u);
    CoreShapeResult feature;
    feature.featureId = 4;
    p.ops.GetSupportFeature(&p, 1, V(1, 0, 0), &feature);
    EXPECT_EQ(feature.point.y, 2.0f);
    EXPECT_EQ(feature.edgeCount, 0u);
    EXPECT_EQ(feature.featureId, 0u);

    Vector4 interval[2];
    p.ops.ProjectOntoAxis(&p, V(0.0f, 1.0f, 0.0f), interval);
    EXPECT_EQ(interval[0].x, 2.0f);
    EXPECT_EQ(interval[0].w, 2.0f);
    EXPECT_EQ(interval[1].z, 2.0f) << "a single value: the caller adds the radius";

    const Vector4 axes[2] = {V(1, 0, 0), V(0, 0, 1)};
    // Two axes at a stride of three vectors take six slots. Slots 2 and 5 get a marker value that
    // has to survive the call.
    Vector4 intervals[6];
    intervals[2] = intervals[5] = Vector4{-7.0f, -7.0f, -7.0f, -7.0f};
    p.ops.ProjectOntoAxes(&p, axes, 2, intervals);
    EXPECT_EQ(intervals[0].x, 1.0f);
    EXPECT_EQ(intervals[1].x, 1.0f);
    EXPECT_EQ(intervals[3].x, 3.0f);
    EXPECT_EQ(intervals[4].w, 3.0f);
    EXPECT_EQ(intervals[2].x, -7.0f) << "the third vector of an entry is not written";
    EXPECT_EQ(intervals[5].x, -7.0f);
}

TEST(IntersectSegmentSphere, ResultsByCase)
{
    struct Case
    {
        Vector4 start;
        Vector4 delta;
        int32_t result;
        float numerator;
        float denominator;
    };
    // Both -1 and 0 mean no hit. The first says the segment makes no progress towards the centre,
    // the second that it does but passes by or stops short.
    const Case cases[] = {
        {V(0.5f, 0, 0), V(5, 0, 0), 1, 0.0f, 1.0f}, // strictly inside
        {V(1, 0, 0), V(1, 0, 0), -1, 0, 0},         // on the surface, moving out
        {V(-3, 0, 0), V(0, 0, 0), -1, 0, 0},        // zero length: b = 0
        {V(-3, 0, 0), V(-1, 0, 0), -1, 0, 0},       // moving away
        {V(-3, 2, 0), V(6, 0, 0), 0, 0, 0},         // the line passes by
        {V(-3, 0, 0), V(1.99f, 0, 0), 0, 0, 0},     // ends 0.01 short
    };
    for (const Case& c : cases)
    {
        // Starts with values that no expected fraction contains, so the (0, 1) of an inside start
        // must have been written by the call.
        HitFraction f = {-1.0f, -1.0f};
        const int32_t r = IntersectSegmentSphere(&f, c.start, c.delta, V(0, 0, 0), 1.0f);
        EXPECT_EQ(r, c.result) << c.start.x << " " << c.delta.x;
        if (r == 1 && c.numerator == 0.0f)
        {
            EXPECT_EQ(f.numerator, 0.0f);
            EXPECT_EQ(f.denominator, 1.0f);
        }
    }
    // From -3 along +4x: b = 12, a = 16, disc = 16, fraction (12 - 4, 16) = t 0.5 at x = -1.
    HitFraction f;
    // The centre offset m is (3, 0, 0), so b = 4 * 3 and a = 4 * 4. The cross product is zero on a
    // line through the centre, which leaves disc = 1 * 16.
    ASSERT_EQ(IntersectSegmentSphere(&f, V(-3, 0, 0), V(4, 0, 0), V(0, 0, 0), 1.0f), 1);
    EXPECT_EQ(f.numerator, 8.0f);
    EXPECT_EQ(f.denominator, 16.0f);
}

TEST_F(SphereVolumeTest, AStartInsideHitsAtZeroWithTheNormalFromTheCentreToTheStart)
{
    ASSERT_TRUE(Intersect(V(0.0f, 0.5f, 0.0f), V(0.0f, 5.0f, 0.0f)));
    EXPECT_EQ(hit.fraction, 0.0f);
    EXPECT_EQ(hit.volume, &sphere);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-6f);
    EXPECT_EQ(hit.point.y, 0.5f);

    // On the centre: nothing to normalise, the zero normal stays.
    ASSERT_TRUE(Intersect(V(0, 0, 0), V(1, 0, 0)));
    EXPECT_EQ(hit.normal.x, 0.0f);
    EXPECT_FALSE(std::isnan(hit.normal.x));
}

TEST_F(SphereVolumeTest, MissesReportNoHit)
{
    EXPECT_FALSE(Intersect(V(1, 0, 0), V(3, 0, 0)));       // on the surface moving out
    EXPECT_FALSE(Intersect(V(-3, 0, 0), V(-3, 0, 0)));     // zero length outside
    EXPECT_FALSE(Intersect(V(-3, 0, 0), V(-1.01f, 0, 0))); // ends 0.01 before the surface
    EXPECT_FALSE(Intersect(V(-3, 1.5f, 0), V(3, 1.5f, 0)));
}

TEST_F(SphereVolumeTest, AnInflatedHitKeepsTheInflatedFractionButLiesOnTheTrueSphere)
{
    // Radius 1 grown by 0.5: the segment from -3 to 3 meets the radius-1.5 sphere at t = 0.25.
    ASSERT_TRUE(Intersect(V(-3, 0, 0), V(3, 0, 0), 0.5f));
    EXPECT_NEAR(hit.fraction, 0.25f, 1e-6f);
    // The inflated contact is at -3 + 0.25 * 6 = -1.5, and moving it 0.5 against the outward
    // normal gives -1.
    EXPECT_NEAR(hit.point.x, -1.0f, 1e-6f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-6f);
    const float r =
        std::sqrt(hit.point.x * hit.point.x + hit.point.y * hit.point.y + hit.point.z * hit.point.z);
    EXPECT_NEAR(r, 1.0f, 1e-6f);
}

TEST_F(SphereVolumeTest, AParentPlacesTheCentre)
{
    const Matrix44 parent = BuildMatrixFromRows(V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(10, 2, -3));
    // This segment runs straight through the unplaced centre, so a miss shows that the parent
    // really moves the sphere to (10, 2, -3).
    EXPECT_FALSE(Intersect(V(-3, 0, 0), V(3, 0, 0), 0.0f, &parent));
    ASSERT_TRUE(Intersect(V(7, 2, -3), V(13, 2, -3), 0.0f, &parent));
    EXPECT_NEAR(hit.point.x, 9.0f, 1e-6f);
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-6f);
    EXPECT_NEAR(hit.point.z, -3.0f, 1e-6f);
    // The normal runs from the placed centre to the hit.
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-6f);
    EXPECT_NEAR(hit.normal.y, 0.0f, 1e-6f);
    EXPECT_NEAR(hit.normal.z, 0.0f, 1e-6f);
}
