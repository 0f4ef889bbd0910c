/*
 * Checks each contact kernel against hand-worked geometry, mostly with shapes at the origin so
 * that expected points can be read off the inputs. The sphere tests use the same radii, margin and
 * threshold, which fixes the reach at 0.8 and its square at 0.64 throughout. Table rows are chosen
 * to land in different branches or mask lanes: outside and inside a box, clamped and unclamped on
 * a segment, and each region of a triangle. Degenerate and tied inputs are covered too, because
 * callers depend on how these are resolved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "collision/hulls/kernel_result_test_support.h"
#include "collision/narrowphase/single_pair_contacts.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

constexpr float kSpTol = 1e-5f;

// Collects the five outputs of a sphere kernel. first holds whichever mask the kernel takes as its
// first argument: the constant true mask for the box, the distance mask for the segment and the
// triangle. pointA lies on the first shape and pointB on the sphere.
struct SpResult
{
    Vector4 first, normal, reach, pointA, pointB;
};

// A box at the origin with identity axes and rounding radius 0.1; the sphere has radius 0.5 and
// the margin is 0.2, so the reach is 0.8.
SpResult SpSphereBox(const Vector4& extents, const Vector4& sphere)
{
    // Only the extents and the sphere centre vary between calls; extents packs three half sizes,
    // which are splatted into separate arguments.
    SpResult r;
    SphereBoxContact(r.first, r.normal, r.reach, r.pointA, r.pointB, Point3(0, 0, 0), Point3(1, 0, 0),
                     Point3(0, 1, 0), Point3(0, 0, 1), Splat(extents.x), Splat(extents.y), Splat(extents.z),
                     Splat(0.1f), sphere, Splat(0.5f), Splat(0.2f), Splat(1e-12f));
    return r;
}

TEST(SphereBoxContact, OutsideNormalRunsFromTheSphereToTheNearestBoxPoint)
{
    // The squared distances are 4, 0.25 and 2, so only the second row is within 0.64. There the
    // rounded surfaces already overlap, the box point at 1.1 lying beyond the sphere point at 1,
    // although the centre is outside the sharp box.
    struct Case
    {
        Vector4 sphere, normal, onBox, onSphere;
        bool reach;
    } cases[] = {
        {Point3(3, 0, 0), Point3(-1, 0, 0), Point3(1.1f, 0, 0), Point3(2.5f, 0, 0), false},
        {Point3(1.5f, 0, 0), Point3(-1, 0, 0), Point3(1.1f, 0, 0), Point3(1, 0, 0), true},
        {Point3(2, 3, 0), Point3(-0.7071068f, -0.7071068f, 0), Point3(1.0707107f, 2.0707107f, 0),
         Point3(1.6464466f, 2.6464466f, 0), false},
    };
    for (const Case& c : cases)
    {
        const SpResult r = SpSphereBox(Point3(1, 2, 3), c.sphere);
        EXPECT_TRUE(MaskIs(r.first, true, true, true, true));
        EXPECT_TRUE(LanesWithin(r.normal, c.normal.x, c.normal.y, c.normal.z, 0, kSpTol)) << c.sphere.x;
        EXPECT_TRUE(LanesWithin(r.pointA, c.onBox.x, c.onBox.y, c.onBox.z, 0, kSpTol)) << c.sphere.x;
        EXPECT_TRUE(LanesWithin(r.pointB, c.onSphere.x, c.onSphere.y, c.onSphere.z, 0, kSpTol)) << c.sphere.x;
        EXPECT_TRUE(MaskIs(r.reach, c.reach, c.reach, c.reach, c.reach)) << c.sphere.x;
    }
}

TEST(SphereBoxContact, InsideTakesTheFaceOfLeastDepthLaterAxisOnTies)
{
    struct Case
    {
        Vector4 extents, sphere, normal, onBox;
    } cases[] = {
        // Depths 0.2, 1.5, 3: axis x, signed as box − sphere.
        {Point3(1, 2, 3), Point3(0.8f, 0.5f, 0), Point3(-1, 0, 0), Point3(1.1f, 0.5f, 0)},
        // Depths 1, 1, 3: x is not strictly less than y, so y.
        {Point3(1, 1, 3), Point3(0, 0, 0), Point3(0, 1, 0), Point3(0, -1.1f, 0)},
        // All equal: z.
        {Point3(1, 1, 1), Point3(0, 0, 0), Point3(0, 0, 1), Point3(0, 0, -1.1f)},
        // Depth of z least, sphere below the centre.
        {Point3(2, 2, 1), Point3(0.5f, 0, -0.5f), Point3(0, 0, 1), Point3(0.5f, 0, -1.1f)},
    };
    for (const Case& c : cases)
    {
        const SpResult r = SpSphereBox(c.extents, c.sphere);
        // Zero tolerance is possible because the inside normal is selected from the axes and never
        // goes through the reciprocal root estimate.
        EXPECT_TRUE(LanesWithin(r.normal, c.normal.x, c.normal.y, c.normal.z, 0, 0)) << c.extents.x;
        EXPECT_TRUE(LanesWithin(r.pointA, c.onBox.x, c.onBox.y, c.onBox.z, 0, kSpTol)) << c.extents.x;
        // Inside the box the squared distance is 0, so the reach test holds for every row.
        EXPECT_TRUE(MaskIs(r.reach, true, true, true, true));
        // The pair's separation along the normal is negative: the shapes overlap.
        const float along = (r.pointA.x - r.pointB.x) * r.normal.x + (r.pointA.y - r.pointB.y) * r.normal.y +
                            (r.pointA.z - r.pointB.z) * r.normal.z;
        // The value is minus the sum of the depth and both radii. In the first row the points are
        // at x = 1.1 and 0.3 and the normal is −1, giving −0.8 = −(0.2 + 0.1 + 0.5).
        EXPECT_LT(along, 0.0f);
    }
}

TEST(SegmentSphereContact, ClampsToTheSegmentAndMeasuresFromTheSphere)
{
    // The segment runs from x = −2 to 2. The first and last rows project to 3 and −2.5 and are
    // clamped to the ends, while the middle row projects inside. The last row is a near miss: 0.5²
    // + 0.7² = 0.74 against 0.64.
    struct Case
    {
        Vector4 sphere, normal, onSegment, onSphere;
        bool distance, reach;
    } cases[] = {
        {Point3(3, 1, 0), Point3(-0.7071068f, -0.7071068f, 0), Point3(2.0707107f, 0.0707107f, 0),
         Point3(2.6464466f, 0.6464466f, 0), true, false},
        {Point3(1, 0.5f, 0), Point3(0, -1, 0), Point3(1, 0.1f, 0), Point3(1, 0, 0), true, true},
        {Point3(-2.5f, 0, 0.7f), Point3(0.5812382f, 0, -0.8137335f), Point3(-2.0581238f, 0, 0.0813733f),
         Point3(-2.2093809f, 0, 0.2931333f), true, false},
    };
    for (const Case& c : cases)
    {
        SpResult r;
        SegmentSphereContact(r.first, r.normal, r.reach, r.pointA, r.pointB, Point3(0, 0, 0), Point3(1, 0, 0),
                             Splat(2.0f), Splat(0.1f), c.sphere, Splat(0.5f), Splat(0.2f), Splat(1e-12f));
        EXPECT_TRUE(LanesWithin(r.normal, c.normal.x, c.normal.y, c.normal.z, 0, kSpTol)) << c.sphere.x;
        EXPECT_TRUE(LanesWithin(r.pointA, c.onSegment.x, c.onSegment.y, c.onSegment.z, 0, kSpTol))
            << c.sphere.x;
        EXPECT_TRUE(LanesWithin(r.pointB, c.onSphere.x, c.onSphere.y, c.onSphere.z, 0, kSpTol)) << c.sphere.x;
        EXPECT_TRUE(MaskIs(r.first, c.distance, c.distance, c.distance, c.distance));
        EXPECT_TRUE(MaskIs(r.reach, c.reach, c.reach, c.reach, c.reach));
    }
    // A centre on the segment: no direction, and the distance mask is false.
    SpResult r;
    SegmentSphereContact(r.first, r.normal, r.reach, r.pointA, r.pointB, Point3(0, 0, 0), Point3(1, 0, 0),
                         Splat(2.0f), Splat(0.1f), Point3(1, 0, 0), Splat(0.5f), Splat(0.2f), Splat(1e-12f));
    // The squared distance is 0, below the threshold of 1e-12, so this mask is how a caller learns
    // that the normal must not be used.
    EXPECT_TRUE(MaskIs(r.first, false, false, false, false));
    // Both surface points are built from the normal and are spoiled with it; only the two masks
    // stay meaningful.
    EXPECT_TRUE(std::isnan(r.normal.x));
}

TEST(ClosestPointOnTriangle, EveryRegionOfTheTriangle)
{
    // A right triangle with legs of 2 in the plane z = 0, so several rows give p a z offset that
    // has to disappear from the answer.
    const Vector4 a = Point3(0, 0, 0), b = Point3(2, 0, 0), c = Point3(0, 2, 0);
    struct Case
    {
        const char* region;
        Vector4 p, want;
    } cases[] = {
        {"interior", Point3(0.5f, 0.5f, 3), Point3(0.5f, 0.5f, 0)},
        {"edge AB", Point3(1, -1, 0), Point3(1, 0, 0)},
        {"edge BC", Point3(2, 2, 0), Point3(1, 1, 0)},
        {"edge CA", Point3(-1, 1, -2), Point3(0, 1, 0)},
        {"vertex A", Point3(-1, -1, 0), a},
        {"vertex B", Point3(3, -1, 1), b},
        {"vertex C", Point3(-1, 3, 0), c},
        {"on edge AB", Point3(1.5f, 0, 0), Point3(1.5f, 0, 0)},
    };
    // The "on edge AB" row sits exactly on the boundary, where the strict half-plane test says
    // outside. The answer therefore comes from the edge branch with t = 3/4, not from the
    // projection.
    for (const Case& k : cases)
    {
        Vector4 out;
        EXPECT_EQ(&ClosestPointOnTriangle(out, k.p, a, b, c), &out);
        EXPECT_TRUE(LanesWithin(out, k.want.x, k.want.y, k.want.z, 0, kSpTol)) << k.region;
    }
}

TEST(SphereTriangleContact, NearestTrianglePointAgainstTheSphere)
{
    const Vector4 a = Point3(0, 0, 0), b = Point3(2, 0, 0), c = Point3(0, 2, 0);
    SpResult r;
    // The centre is 1 above the face, so the triangle point rises by its radius to 0.1 and the
    // sphere point drops to 1 − 0.5 = 0.5.
    SphereTriangleContact(r.first, r.normal, r.reach, r.pointA, r.pointB, a, b, c, Splat(0.1f),
                          Point3(0.5f, 0.5f, 1), Splat(0.5f), Splat(0.2f), Splat(1e-12f));
    EXPECT_TRUE(LanesWithin(r.normal, 0, 0, -1, 0, kSpTol));
    EXPECT_TRUE(LanesWithin(r.pointA, 0.5f, 0.5f, 0.1f, 0, kSpTol));
    EXPECT_TRUE(LanesWithin(r.pointB, 0.5f, 0.5f, 0.5f, 0, kSpTol));
    EXPECT_TRUE(MaskIs(r.first, true, true, true, true));
    EXPECT_TRUE(MaskIs(r.reach, false, false, false, false)); // 1 > 0.8²
    // Here the nearest point is A itself, with offset (0.5, 0.5, −0.3) and length √0.59 ≈ 0.768;
    // the triangle point is A moved 0.1 against that direction.
    SphereTriangleContact(r.first, r.normal, r.reach, r.pointA, r.pointB, a, b, c, Splat(0.1f),
                          Point3(-0.5f, -0.5f, 0.3f), Splat(0.5f), Splat(0.2f), Splat(1e-12f));
    EXPECT_TRUE(LanesWithin(r.pointA, -0.0650945f, -0.0650945f, 0.0390567f, 0, kSpTol)); // from vertex A
    EXPECT_TRUE(MaskIs(r.reach, true, true, true, true));                                // 0.59 ≤ 0.64
    // A centre on the triangle: the distance mask is false for a positive threshold.
    SphereTriangleContact(r.first, r.normal, r.reach, r.pointA, r.pointB, a, b, c, Splat(0.1f),
                          Point3(0.5f, 0.5f, 0), Splat(0.5f), Splat(0.2f), Splat(1e-12f));
    EXPECT_TRUE(MaskIs(r.first, false, false, false, false));
}

TEST(SignedSquareCompare, SignOfWMasksAndLaneW)
{
    // x = 3, z = 2, y = 1: k = (3 − 1)·2 = 4. m2 on lane x, m1 on lane y.
    const Vector4 m1 = LaneMask(false, true, false, false), m2 = LaneMask(true, false, false, false);
    struct Case
    {
        Vector4 w;
        float f;
        bool x, y, z, lw;
    } cases[] = {
        // q'·x = (12, 3, 27, 12): v = (−12, −4, 27, 12) against 16; lane w uses w.x², not w.w².
        {{2, 1, 3, 5}, 4.0f, true, true, false, true},
        // w.x < 0: q'·x = (−12, −3, −27, −12), v = (12, −4, −27, −12) against 4.
        {{-2, 1, 3, 5}, 1.0f, false, true, true, true},
    };
    for (const Case& c : cases)
    {
        Vector4 mask;
        SignedSquareCompare(mask, m1, m2, Splat(c.f), Splat(3.0f), Splat(2.0f), Splat(1.0f), c.w);
        // Lane w of the first row is the telling one: using w.x² gives 12 < 16, true, whereas w.w²
        // would give 75 and false.
        EXPECT_TRUE(MaskIs(mask, c.x, c.y, c.z, c.lw)) << c.w.x;
    }
}

TEST(OrientAxisBoxTriangle, AxisEndsUpPointingFromTheTriangleToTheBox)
{
    // Along z the triangle spans 0 to 1.2 and the box has a half width of 1, so the last two rows
    // overlap the triangle and are decided by which side of 0.6 the box centre lies on.
    const Vector4 triangle[3] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 1.2f)};
    struct Case
    {
        float centreZ, axisZ, wantZ;
    } cases[] = {
        {5, 1, 1},     {5, -1, 1},    {-5, 1, -1},
        {-5, -1, -1},  {0.5f, 1, -1}, // box centre below the triangle's middle (0.6) along z
        {0.7f, -1, 1},
    };
    for (const Case& c : cases)
    {
        const Vector4 box[5] = {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 0, c.centreZ),
                                Point3(0.2f, 0.3f, 1)};
        // Built anew for each row because the kernel may overwrite it in place.
        Vector4 axis = Point3(0, 0, c.axisZ);
        OrientAxisBoxTriangle(box, triangle, axis);
        // Negation is exact, so no tolerance is needed.
        EXPECT_EQ(axis.z, c.wantZ) << c.centreZ << " " << c.axisZ;
    }
    // Equal gaps on both sides leave the axis as it is.
    const Vector4 level[3] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 1)};
    // With the triangle spanning 0 to 1 and the centre at 0.5, both gaps are −1.5. All the values
    // are exact in binary, so the tie is a true equality.
    const Vector4 box[5] = {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 0, 0.5f),
                            Point3(0.2f, 0.3f, 1)};
    // Both starting directions are tried, since a tie must preserve either one rather than settle
    // on a preferred sign.
    for (const float z : {1.0f, -1.0f})
    {
        Vector4 axis = Point3(0, 0, z);
        OrientAxisBoxTriangle(box, level, axis);
        EXPECT_EQ(axis.z, z);
    }
}
} // namespace
