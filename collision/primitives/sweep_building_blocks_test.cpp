/*
 * Checks the sweep steps with small inputs whose results can be worked out by hand. The one-point
 * form is exercised first and the four-lane form then gets the same or similar values, often with
 * a different case in each lane, so that a mix-up between lanes shows. Where the arithmetic is
 * exact in float, results are compared for equality; the quadratic roots get a tolerance because
 * of the refined reciprocal.
 */
#include "collision/primitives/sweep_building_blocks.h"

#include <gtest/gtest.h>

#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

float SweepLane(__m128 v, int k)
{
    // _mm_store_ps needs a 16-byte aligned target. k must be 0 to 3.
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[k];
}

TEST(SweepBuildingBlocks, QuadraticRootsAndMask)
{
    // The second row has a discriminant of 9 and the linear root 2/3, yet expects no roots because
    // a is 0. The third fails on its discriminant of -4.
    struct Case
    {
        float a, b, c;
        bool roots;
        float r1, r2;
    } cases[] = {
        {1, -3, 2, true, 2, 1},
        {0, -3, 2, false, 0, 0},
        {1, 0, 1, false, 0, 0},
        {2, 0, -8, true, 2, -2},
    };
    __m128 a4[4], b4[4], c4[4];
    for (int k = 0; k < 4; ++k)
    {
        const Case& c = cases[k];
        Vector4 mask, r1, r2;
        EXPECT_EQ(&SolveQuadratic(mask, KoMathVPU::Vector4Splat<float>(c.a), KoMathVPU::Vector4Splat<float>(c.b), KoMathVPU::Vector4Splat<float>(c.c), r1, r2), &mask);
        EXPECT_EQ(Bits(mask.x), c.roots ? 0xFFFFFFFFu : 0u) << k;
        EXPECT_EQ(Bits(mask.w), Bits(mask.x)) << k;
        if (c.roots)
        {
            EXPECT_NEAR(r1.x, c.r1, 1e-6f) << k;
            EXPECT_NEAR(r2.x, c.r2, 1e-6f) << k;
        }
        a4[k] = _mm_set1_ps(c.a);
        b4[k] = _mm_set1_ps(c.b);
        c4[k] = _mm_set1_ps(c.c);
    }
    // By value, one case a lane: the same roots bit for bit.
    const __m128 a = _mm_setr_ps(1, 0, 1, 2), b = _mm_setr_ps(-3, -3, 0, 0), c = _mm_setr_ps(2, 2, 1, -8);
    __m128 r1, r2;
    const __m128 mask = SolveQuadraticByValue(a, b, c, r1, r2);
    // 0x9 is binary 1001: lanes 0 and 3 have roots, lanes 1 and 2 do not.
    EXPECT_EQ(_mm_movemask_ps(mask), 0x9);
    // Only lanes with roots are compared, since the values in the others carry no meaning.
    for (int k : {0, 3})
    {
        __m128 s1, s2;
        SolveQuadraticByValue(a4[k], b4[k], c4[k], s1, s2);
        EXPECT_EQ(Bits(SweepLane(r1, k)), Bits(SweepLane(s1, 0))) << k;
        EXPECT_EQ(Bits(SweepLane(r2, k)), Bits(SweepLane(s2, 0))) << k;
    }
}

TEST(SweepBuildingBlocks, SweepQuadraticInPlaneCoordinates)
{
    // W = (0, 3), S = (0, -4), r = 1 at height 0.5 with no height change: a = 16, b = -24,
    // c = 9 + 0.25 - 1, roots (24 -/+ sqrt(48)) / 32.
    Vector4 mask, r1, r2;
    SolveSweepQuadratic2D(mask, {0, 3, 0, 0}, {0, -4, 0, 0}, KoMathVPU::Vector4Splat<float>(0), KoMathVPU::Vector4Splat<float>(0), KoMathVPU::Vector4Splat<float>(-0.75f),
                          r1, r2);
    EXPECT_EQ(Bits(mask.x), 0xFFFFFFFFu);
    // r2 is the first contact because a is positive. There m = 3 - 4 · 0.5335 = 0.866, which is
    // √0.75, the radius of the sphere's cut at height 0.5.
    EXPECT_NEAR(r2.x, 0.53349364f, 1e-6f);
    EXPECT_NEAR(r1.x, 0.96650636f, 1e-6f);
    // From (1, 3) the discriminant is negative.
    SolveSweepQuadratic2D(mask, {1, 3, 0, 0}, {0, -4, 0, 0}, KoMathVPU::Vector4Splat<float>(0), KoMathVPU::Vector4Splat<float>(0), KoMathVPU::Vector4Splat<float>(-0.75f),
                          r1, r2);
    // c is now 10 - 0.75 = 9.25, so the discriminant is 576 - 592 = -16: the path passes at
    // distance 1, outside the 0.866 cut.
    EXPECT_EQ(Bits(mask.x), 0u);
}

TEST(SweepBuildingBlocks, ProjectionsAndClamps)
{
    const Vector4 n{0, 0, 1, 0}, d = KoMathVPU::Vector4Splat<float>(1);
    Vector4 mask, point, distance;
    ClampBelowPlane(mask, {3, 4, 5, 0}, n, d, point);
    EXPECT_EQ(Bits(mask.x), 0xFFFFFFFFu);
    EXPECT_TRUE(LanesEqual(point, 3, 4, 1, 0));
    // n·p = 0.5 is already under d = 1, so the minimum keeps 0.5 and the point stays.
    ClampBelowPlane(mask, {3, 4, 0.5f, 0}, n, d, point);
    EXPECT_EQ(Bits(mask.x), 0u);
    EXPECT_TRUE(LanesEqual(point, 3, 4, 0.5f, 0));
    ProjectOntoPlane(distance, {3, 4, 5, 0}, n, d, point);
    EXPECT_TRUE(LanesEqual(distance, 4, 4, 4, 4));
    EXPECT_TRUE(LanesEqual(point, 3, 4, 1, 0));

    const Vector4 a{1, 1, 1, 0}, u{1, 0, 0, 0}, length = KoMathVPU::Vector4Splat<float>(2);
    // The three points lie -6, 8 and 0.5 along the segment, which clamp to 0, 2 and 0.5.
    ClosestOnSegment(point, {-5, 3, 0, 0}, a, u, length);
    EXPECT_TRUE(LanesEqual(point, 1, 1, 1, 0));
    ClosestOnSegment(point, {9, 3, 0, 0}, a, u, length);
    EXPECT_TRUE(LanesEqual(point, 3, 1, 1, 0));
    ClosestOnSegment(point, {1.5f, 3, 0, 0}, a, u, length);
    EXPECT_TRUE(LanesEqual(point, 1.5f, 1, 1, 0));

    // The four-lane forms: lane k of (3, 4, 5), (3, 4, 0.5), (9, 3, 0), (-5, 3, 0).
    const __m128 px = _mm_setr_ps(3, 3, 9, -5), py = _mm_setr_ps(4, 4, 3, 3), pz = _mm_setr_ps(5, 0.5f, 0, 0);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1);
    __m128 x, y, z, m;
    ClampBelowPlane4(px, py, pz, zero, zero, one, one, x, y, z, m);
    // Only lane 0, with z = 5, is above the plane z = 1.
    EXPECT_EQ(_mm_movemask_ps(m), 0x1);
    EXPECT_EQ(SweepLane(z, 0), 1.0f);
    EXPECT_EQ(SweepLane(z, 1), 0.5f);
    const __m128 along = ProjectOntoPlane4(px, py, pz, zero, zero, one, one, x, y, z);
    EXPECT_EQ(SweepLane(along, 1), -0.5f);
    // Projection also lifts a point from below, here from z = 0 to 1, where the clamp would leave
    // it.
    EXPECT_EQ(SweepLane(z, 3), 1.0f);
    ClosestOnSegment4(px, py, pz, one, one, one, one, zero, zero, _mm_set1_ps(2), x, y, z);
    EXPECT_EQ(SweepLane(x, 2), 3.0f);
    EXPECT_EQ(SweepLane(x, 3), 1.0f);
    // Lane 0 lies exactly 2 along, on the upper bound, and gives the far end.
    EXPECT_EQ(SweepLane(x, 0), 3.0f);
}

TEST(SweepBuildingBlocks, PlaneFrameBothWays)
{
    const Vector4 a{10, 20, 30, 0}, u{1, 0, 0, 0}, m{0, 1, 0, 0};
    Vector4 c, x;
    // The offset is (3, 7, 1); its last part is the height over the plane and leaves no trace in
    // the coordinates.
    PlaneFrame::ToPlane(c, a, u, m, {13, 27, 31, 0});
    EXPECT_TRUE(LanesEqual(c, 3, 7, 3, 7));
    // The origin must not be subtracted from a direction, so a is not passed.
    PlaneFrame::DirectionToPlane(c, u, m, {2, -1, 9, 0});
    EXPECT_TRUE(LanesEqual(c, 2, -1, 2, -1));
    PlaneFrame::FromPlane(x, a, u, m, {5, 6, 0, 0});
    EXPECT_TRUE(LanesEqual(x, 15, 26, 30, 0));

    const auto s = [](float v) { return _mm_set1_ps(v); };
    __m128 pu, pm, ox, oy, oz;
    PlaneFrame4::ToPlane(s(10), s(20), s(30), s(1), s(0), s(0), s(0), s(1), s(0), s(13), s(27), s(31), pu,
                         pm);
    // Each input is a splat, so any lane would serve.
    EXPECT_EQ(SweepLane(pu, 2), 3.0f);
    EXPECT_EQ(SweepLane(pm, 2), 7.0f);
    PlaneFrame4::FromPlane(s(10), s(20), s(30), s(1), s(0), s(0), s(0), s(1), s(0), s(5), s(6), ox, oy, oz);
    EXPECT_EQ(SweepLane(ox, 1), 15.0f);
    EXPECT_EQ(SweepLane(oy, 1), 26.0f);
    EXPECT_EQ(SweepLane(oz, 1), 30.0f);
}
} // namespace
