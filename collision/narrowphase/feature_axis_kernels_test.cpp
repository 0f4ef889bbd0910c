/*
 * These tests drive each kernel with small hand-computed inputs, most of them as tables of cases
 * that run through one loop. Cases sit on both sides of a branch threshold, or on a tie, so that a
 * change from strict to inclusive comparison or a swapped sign shows up. Outputs that also serve
 * as inputs, such as a normal or a running best, are seeded with recognisable values, which lets a
 * test prove that they were left alone. Computed values are compared within a tolerance, while
 * values that should pass through untouched are compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "collision/hulls/kernel_result_test_support.h"
#include "collision/narrowphase/feature_axis_kernels.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// Unit vectors and reciprocals come from refined estimates and are not exact to the last bit,
// hence a tolerance rather than equality.
constexpr float kFaTol = 1e-5f;

::testing::AssertionResult FaIs(const Vector4& v, const Vector4& want)
{
    // Lane w is checked as well, so a kernel that leaves something in the fourth lane of a point
    // fails.
    return LanesWithin(v, want.x, want.y, want.z, want.w, kFaTol);
}

TEST(CapsuleSupportFeature, SideOrTheEndTowardTheDirection)
{
    // With this t the side case needs k² ≤ about 0.002, so the direction must be within roughly
    // 2.6 degrees of perpendicular to the core. The case with k = 0.8 has k² = 0.64 and yields one
    // end.
    const Vector4 c = Point3(1, 2, 3), u = Point3(0, 0, 1), h = Splat(2.0f), t = Splat(0.998001039f);
    struct Case
    {
        Vector4 d;
        int count;
        Vector4 first, second;
    } cases[] = {
        {Point3(1, 0, 0), 2, Point3(1, 2, 5), Point3(1, 2, 1)},
        {Point3(0, 0, 1), 1, Point3(1, 2, 5), {}},
        {Point3(0, 0, -1), 1, Point3(1, 2, 1), {}},
        {Point3(0.6f, 0, 0.8f), 1, Point3(1, 2, 5), {}},
        {Point3(0.9999f, 0, 0.0141f), 2, Point3(1, 2, 5), Point3(1, 2, 1)}, // k² ≈ 2e-4 ≤ 1 − t
    };
    for (const Case& k : cases)
    {
        Vector4 out[2];
        // The count is asserted, not just expected, because it tells which elements of out were
        // written.
        ASSERT_EQ(CapsuleSupportFeature(out, k.d, c, u, h, t), k.count) << k.d.x;
        EXPECT_TRUE(FaIs(out[0], k.first));
        if (k.count == 2)
        {
            EXPECT_TRUE(FaIs(out[1], k.second));
        }
    }
}

TEST(SelectCylinderFeature, CapDiscRimPointOrSideLine)
{
    const Vector4 c = Point3(0, 0, 0), u = Point3(0, 0, 1), h = Splat(1.0f), r = Splat(0.5f);
    const Vector4 t = Splat(0.998001039f);
    Vector4 out[3];
    // k = −1, so the axis is flipped and both the cap centre and the reported axis point down −z.
    ASSERT_EQ(SelectCylinderFeature(out, Point3(0, 0, -1), c, u, h, r, t), 0);
    EXPECT_TRUE(FaIs(out[0], Point3(0, 0, -1)));
    EXPECT_TRUE(FaIs(out[1], Point3(0, 0, -1)));
    EXPECT_TRUE(LanesEqual(out[2], 0.5f, 0, 0, 0));
    // k = 0 does not flip the axis, which is why the +z end of the side line comes first.
    ASSERT_EQ(SelectCylinderFeature(out, Point3(1, 0, 0), c, u, h, r, t), 2);
    EXPECT_TRUE(FaIs(out[0], Point3(0.5f, 0, 1)));
    EXPECT_TRUE(FaIs(out[1], Point3(0.5f, 0, -1)));
    // k² = 0.64 lies between 0.002 and 0.998, so neither the cap nor the side line applies and a
    // single rim point remains.
    ASSERT_EQ(SelectCylinderFeature(out, Point3(0, -0.6f, 0.8f), c, u, h, r, t), 1);
    EXPECT_TRUE(FaIs(out[0], Point3(0, -0.5f, 1)));
    Vector4 point[1];
    // A null second argument is fine here, since the kernel does not read it.
    EXPECT_EQ(PointFeature(point, nullptr, Point3(4, 5, 6)), 1);
    EXPECT_TRUE(LanesEqual(point[0], 4, 5, 6, 0));
}

TEST(BoxSupportFeature, FaceEdgeOrCornerByTheParallelThreshold)
{
    // The perpendicular bound is 1 − 0.998001, about 0.002. Two box axes within it give a face and
    // one gives an edge. For (0.6, 0.48, 0.64) the squares 0.36, 0.23 and 0.41 are all above it,
    // which leaves a corner.
    const Vector4 c = Point3(0, 0, 0), x = Point3(1, 0, 0), y = Point3(0, 1, 0), z = Point3(0, 0, 1);
    const Vector4 e1 = Splat(1.0f), e2 = Splat(2.0f), e3 = Splat(3.0f), parallel = Splat(0.998001039f);
    struct Case
    {
        Vector4 d;
        int count;
        Vector4 first;
    } cases[] = {
        {Point3(0, 0, 1), 4, {}},
        {Point3(0.6f, 0, 0.8f), 2, {}},
        {Point3(0.6f, 0.48f, 0.64f), 1, Point3(1, 2, 3)},
        {Point3(0.03f, 0, 0.99955f), 4, {}}, // (d·X)² = 9e-4 ≤ 1 − 0.998001
        {Point3(0.05f, 0, 0.99875f), 2, {}}, // 2.5e-3 is above it
    };
    for (const Case& k : cases)
    {
        Vector4 out[4];
        ASSERT_EQ(BoxSupportFeature(out, k.d, c, x, y, z, e1, e2, e3, parallel), k.count) << k.d.x;
        // Only the corner is compared in full; for edges and faces the order of the points is not
        // pinned down, just their height.
        if (k.count == 1)
        {
            EXPECT_TRUE(FaIs(out[0], k.first));
        }
        // Every direction leans mostly toward +z, where the half extent is 3.
        for (int i = 0; i < k.count; ++i)
            EXPECT_NEAR(out[i].z, 3.0f, kFaTol) << k.d.x; // every point on the top face
    }
}

TEST(RefineNormalByPair, TakesThePairWhereTheDistanceIsBelowItsLength)
{
    struct Case
    {
        float d;
        Vector4 v;
        float threshold, wantDistance;
        Vector4 wantNormal;
    } cases[] = {
        {0.5f, Point3(0, 0.6f, 0), 1e-12f, 0.6f, Point3(0, 1, 0)}, // d < L: the pair's length and direction
        {1.0f, Point3(0, 0.6f, 0), 1e-12f, 1.0f, Point3(0, 0, 1)}, // d not below L: unchanged
        {1.0f, Point3(0, 0.6f, 0), 0.36f, 1.0f, Point3(0, 0, 1)},  // L² = 0.36 not above the threshold
    };
    for (const Case& c : cases)
    {
        // The normal is both input and output, so it is set afresh for each case.
        Vector4 distance, normal = Point3(0, 0, 1);
        RefineNormalByPair(distance, normal, Splat(c.d), c.v, Splat(c.threshold));
        EXPECT_TRUE(FaIs(distance, Splat(c.wantDistance))) << c.d;
        EXPECT_TRUE(FaIs(normal, c.wantNormal)) << c.d;
    }
}

TEST(PairDistanceAndNormal, SmallerPairPositiveDistanceOrFallback)
{
    // The length is √(0.09 + 1) = 1.04403, above d = 1, so refinement tilts the normal to (0.3, 0,
    // 1) / 1.04403.
    const Vector4 first[2] = {Point3(0.3f, 0, 1), Point3(0, 0, 0)};  // v·N = 1
    const Vector4 second[2] = {Point3(0, 0, 0.5f), Point3(0, 0, 0)}; // v·N = 0.5
    const Vector4 behind[2] = {Point3(0, 0, -0.5f), Point3(0, 0, 0)};
    struct Case
    {
        // Pointers to whole arrays keep the extent of 2 in the type, so *c.a binds to the kernel's
        // array reference.
        const Vector4 (*a)[2];
        const Vector4 (*b)[2];
        int count;
        float wantDistance;
        Vector4 wantNormal;
    } cases[] = {
        {&first, &second, 1, 1.0440307f, Point3(0.2873479f, 0, 0.9578263f)}, // refined to the pair
        {&first, &second, 2, 0.5f,
         Point3(0, 0, 1)}, // the second pair: d = |v|, unchanged {&second, &first, 2, 0.5f, Point3(0, 0, 1)},
        {&behind, &first, 1, 7.0f, Point3(0, 0, 1)}, // d ≤ 0: the fallback
        {&first, &second, 3, 7.0f, Point3(0, 0, 1)},
    };
    for (const Case& c : cases)
    {
        Vector4 distance, normal = Point3(0, 0, 1);
        // The fallback 7 differs from every distance these pairs can produce, so seeing it proves
        // which path ran.
        PairDistanceAndNormal(distance, normal, Splat(7.0f), *c.a, *c.b, c.count, Splat(1e-12f));
        EXPECT_TRUE(FaIs(distance, Splat(c.wantDistance))) << c.count;
        EXPECT_TRUE(FaIs(normal, c.wantNormal)) << c.count;
    }
}

TEST(SphereSphereContact, NormalFromBToAAndCoincidentCentres)
{
    Vector4 apart, normal, reach, pa, pb;
    // The centres are 3 apart, and 1 + 1.5 + 0.25 = 2.75 falls short of that.
    SphereSphereContact(apart, normal, reach, pa, pb, Point3(0, 0, 3), Splat(1.0f), Point3(0, 0, 0),
                        Splat(1.5f), Splat(0.25f), Splat(1e-12f));
    EXPECT_TRUE(FaIs(normal, Point3(0, 0, 1)));
    EXPECT_TRUE(FaIs(pa, Point3(0, 0, 2)));
    EXPECT_TRUE(FaIs(pb, Point3(0, 0, 1.5f)));
    EXPECT_TRUE(MaskIs(apart, true, true, true, true));
    EXPECT_TRUE(MaskIs(reach, false, false, false, false)); // 9 > 2.75²
    // 2.7² = 7.29 is within 2.75² = 7.5625. The surfaces are still 0.2 apart, so it is the margin
    // that brings them into reach.
    SphereSphereContact(apart, normal, reach, pa, pb, Point3(0, 0, 2.7f), Splat(1.0f), Point3(0, 0, 0),
                        Splat(1.5f), Splat(0.25f), Splat(1e-12f));
    EXPECT_TRUE(MaskIs(reach, true, true, true, true));
    // A squared distance of 0 is below the threshold, so apart goes false in the same call that
    // produces the NaN normal.
    SphereSphereContact(apart, normal, reach, pa, pb, Point3(1, 1, 1), Splat(1.0f), Point3(1, 1, 1),
                        Splat(1.5f), Splat(0.25f), Splat(1e-12f));
    EXPECT_TRUE(std::isnan(normal.x));
    EXPECT_TRUE(MaskIs(apart, false, false, false, false));
}

TEST(KeepBestAxis, StrictlyBetterLanesTakeTheSignedAxis)
{
    Vector4 best{1, 1, 1, 1}, axis = Splat(9.0f);
    // The lanes cover four outcomes: better, equal, worse, and better with a negative sign, which
    // negates the axis.
    KeepBestAxis(Vector4{2, 1, 0, 3}, Vector4{1, 1, 1, -1}, Vector4{0.5f, 0.5f, 0.5f, 0.5f}, best, axis);
    EXPECT_TRUE(LanesEqual(best, 2, 1, 1, 3));
    EXPECT_TRUE(LanesEqual(axis, 0.5f, 9, 9, -0.5f));
}

TEST(BoxBoxEdgeAxis, SeparationAlongTheEdgeProductOrNothingWhenParallel)
{
    // Unit cubes (half extent 0.5) offset by (2, 2, 0); edges x and y give the axis z, along which
    // they overlap by 1: s = 0 − 0.5 − 0.5.
    const Vector4 rows[3] = {Point3(0.5f, 0, 0), Point3(0, 0.5f, 0), Point3(0, 0, 0.5f)};
    Vector4 best = Splat(-5.0f), axis = Splat(9.0f);
    // Along z the offset is −0.25, so s = 0.25 − 0.5 − 0.5 = −0.75, which beats the starting −5.
    BoxBoxEdgeAxis(Point3(1, 0, 0), Point3(0, 1, 0), Point3(2, 2, -0.25f), rows, rows, best, axis,
                   Splat(1e-6f));
    EXPECT_TRUE(FaIs(best, Splat(-0.75f)));
    EXPECT_TRUE(FaIs(axis, Point3(0, 0, -1))); // d·n < 0
    // Edges x and (1, 1, 0)/√2: the axis (0, 0, 1) again, separation the same; not strictly better.
    BoxBoxEdgeAxis(Point3(1, 0, 0), Point3(0.70710678f, 0.70710678f, 0), Point3(2, 2, 0.25f), rows, rows,
                   best, axis, Splat(1e-6f));
    // The second call has d·n = +0.25, so had it replaced the best, the axis would now be +z.
    EXPECT_TRUE(FaIs(axis, Point3(0, 0, -1)));
    // Parallel edges leave the best unchanged.
    best = Splat(-5.0f);
    axis = Splat(9.0f);
    // Opposite directions have a zero cross product, so the function returns before it touches
    // best or axis.
    BoxBoxEdgeAxis(Point3(1, 0, 0), Point3(-1, 0, 0), Point3(2, 2, 0), rows, rows, best, axis, Splat(1e-6f));
    EXPECT_TRUE(LanesEqual(best, -5, -5, -5, -5));
    EXPECT_TRUE(LanesEqual(axis, 9, 9, 9, 9));
}

TEST(ClampPointToRadius, PointsOutsideComeToTheSphere)
{
    Vector4 out;
    // The point is 5 away and the radius is 2.5, so the offset is halved.
    ClampPointToRadius(out, Point3(3, 4, 0), Point3(0, 0, 0), Splat(2.5f));
    EXPECT_TRUE(FaIs(out, Point3(1.5f, 2, 0)));
    ClampPointToRadius(out, Point3(0.3f, 0.4f, 0), Point3(0, 0, 0), Splat(2.5f));
    EXPECT_TRUE(LanesEqual(out, 0.3f, 0.4f, 0, 0));
    // r² = 4 is not less than the squared distance 4, so the input comes back bit for bit.
    ClampPointToRadius(out, Point3(1, 3, 1), Point3(1, 1, 1), Splat(2.0f)); // at the radius: unchanged
    EXPECT_TRUE(LanesEqual(out, 1, 3, 1, 0));
}

TEST(SegmentEndsNearest, AStartIsNotACandidateOfItsOwn)
{
    Vector4 onA, onB, best = Splat(1e30f);
    // A runs up the y axis from 1 to 5 and B lies along x. B's start projects to t = −4/16,
    // clamped to 0, giving the pair (0, 1, 0) and (−1, 0, 0) with squared distance 2. B's end ties
    // at 2 and loses, and A's end gives 25.
    const Vector4 aStart = Point3(0, 1, 0), aEnd = Point3(0, 5, 0), bStart = Point3(-1, 0, 0),
                  bEnd = Point3(1, 0, 0);
    // 0.25 is 1/(2·2), the reciprocal squared length of B's direction.
    EXPECT_EQ(&SegmentEndsNearest(onA, onB, best, aStart, aEnd, Point3(0, 4, 0), Splat(0.25f), bStart, bEnd,
                                  Point3(2, 0, 0)),
              &best);
    EXPECT_TRUE(FaIs(best, Splat(2.0f)));
    EXPECT_TRUE(FaIs(onA, Point3(0, 1, 0)));
    EXPECT_TRUE(FaIs(onB, Point3(-1, 0, 0)));
    // A best already smaller than every candidate stays, with the outputs untouched.
    Vector4 keptA = Splat(7.0f), keptB = Splat(8.0f), small = Splat(1.0f);
    SegmentEndsNearest(keptA, keptB, small, aStart, aEnd, Point3(0, 4, 0), Splat(0.25f), bStart, bEnd,
                       Point3(2, 0, 0));
    EXPECT_TRUE(LanesEqual(small, 1, 1, 1, 1));
    EXPECT_TRUE(LanesEqual(keptA, 7, 7, 7, 7));
}
} // namespace

TEST(BoxSegmentSeparation, FaceAxesThenEdgeAxesStrictlyBetter)
{
    const Vector4 X = Point3(1, 0, 0), Y = Point3(0, 1, 0), Z = Point3(0, 0, 1), origin = Point3(0, 0, 0);
    // This is (1, −1, 0.3) normalised, so it is parallel to no box axis and all three edge axes
    // exist.
    const Vector4 tilted = Point3(0.69171446f, -0.69171446f, 0.20751434f);
    // In the edge case d = (−1.6, −1.6, 0). Face X gives 1.6 − 1 − 0.6917 = −0.0917, while Z × u
    // gives the diagonal with 2.2627 − 1.4142 = 0.8485, and the negative side flips it. The
    // shortest squared cross product is 0.5215, so a threshold of 0.6 switches the edge axes off
    // and face X remains.
    struct Case
    {
        const char* name;
        Vector4 extents, centre, u;
        float h, threshold;
        float separation;
        Vector4 normal;
    } cases[] = {
        {"below the Y face", Point3(1, 2, 3), Point3(0, -5, 0), X, 1.0f, 1.1920929e-07f, 3.0f,
         Point3(0, 1, 0)},
        {"tie keeps the first face", Point3(1, 1, 1), Point3(-3, -3, 0), Z, 0.5f, 1.1920929e-07f, 2.0f,
         Point3(1, 0, 0)},
        {"edge axis beside an edge", Point3(1, 1, 1), Point3(1.6f, 1.6f, 0), tilted, 1.0f, 1.1920929e-07f,
         0.84852814f, Point3(-0.70710678f, -0.70710678f, 0)},
        {"edge axes off above the threshold", Point3(1, 1, 1), Point3(1.6f, 1.6f, 0), tilted, 1.0f, 0.6f,
         -0.09171446f, Point3(-1, 0, 0)},
        // The gate measures the half segment h·u, not the unit axis: 0.25 × 0.5215 is below 0.3.
        {"a short half segment keeps the edge axes off", Point3(1, 1, 1), Point3(1.6f, 1.6f, 0), tilted, 0.5f,
         0.3f, 0.25414277f, Point3(-1, 0, 0)},
    };
    for (const Case& k : cases)
    {
        Vector4 separation, normal;
        Vector4& result =
            BoxSegmentSeparation(separation, normal, origin, X, Y, Z, Splat(k.extents.x), Splat(k.extents.y),
                                 Splat(k.extents.z), k.centre, k.u, Splat(k.h), Splat(k.threshold));
        EXPECT_EQ(&result, &separation) << k.name;
        EXPECT_NEAR(separation.x, k.separation, kFaTol) << k.name;
        EXPECT_NEAR(normal.x, k.normal.x, kFaTol) << k.name;
        EXPECT_NEAR(normal.y, k.normal.y, kFaTol) << k.name;
        EXPECT_NEAR(normal.z, k.normal.z, kFaTol) << k.name;
    }
}
