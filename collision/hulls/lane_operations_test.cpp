/*
 * Pins the lane helpers to exact arithmetic: expected values are rebuilt in scalar code from the
 * processor's own estimates and compared lane by lane, while looser checks cover accuracy. The
 * remaining cases cover the guarded reciprocal's cut-off, mask logic, bit-preserving lane moves
 * and normalisation.
 */
#include "collision/hulls/lane_operations.h"

#include <gtest/gtest.h>

#include <cmath>

#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

Vector4 V(__m128 r)
{
    return KoMathVPU::ToVector4(r);
}

// The setr order puts x in the lowest lane, matching Vector4's x.
__m128 Set(float x, float y, float z, float w)
{
    return _mm_setr_ps(x, y, z, w);
}

// One refinement step of each form, written out over the processor's own estimate.
TEST(LaneOperations, EachRefinementFormTakesItsStep)
{
    const float xs[] = {0.25f, 2.0f, 3.0f, 1e6f};
    for (float x : xs)
    {
        SCOPED_TRACE(x);
        // Taken at run time because the estimate's last bits vary between processors; a stored
        // constant would fail on some.
        const float y = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
        // The three forms are equal algebraically but round differently, so the grouping of each
        // product must mirror the helper's for the exact comparison to hold.
        const float add = y + (0.5f * y) * (1.0f - x * (y * y));
        const float scale = y * (1.5f - (0.5f * x) * (y * y));
        const float split = (1.0f - (y * y) * x) * (0.5f * y) + y;
        const __m128 v = _mm_set1_ps(x);
        EXPECT_TRUE(LanesEqual(V(Lane::ReciprocalSqrtAdd(v)), add, add, add, add));
        EXPECT_TRUE(LanesEqual(V(Lane::ReciprocalSqrtScale(v)), scale, scale, scale, scale));
        EXPECT_TRUE(LanesEqual(V(Lane::ReciprocalSqrtSplit(v)), split, split, split, split));
        const float twice = y + (0.5f * y) * (1.0f - x * (y * y));
        // The second step starts from the first step's result, not from the estimate again.
        const float twice2 = twice + (0.5f * twice) * (1.0f - x * (twice * twice));
        EXPECT_TRUE(LanesEqual(V(Lane::ReciprocalSqrtAddTwice(v)), twice2, twice2, twice2, twice2));
        const float expect = 1.0f / std::sqrt(x);
        EXPECT_NEAR(twice2, expect, expect * 1e-6f);

        const float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
        const float once = (2.0f - x * r) * r;
        const float again = (2.0f - x * once) * once;
        EXPECT_TRUE(LanesEqual(V(Lane::ReciprocalOnce(v)), once, once, once, once));
        EXPECT_TRUE(LanesEqual(V(Lane::ReciprocalTwice(v)), again, again, again, again));
    }
}

TEST(LaneOperations, GuardedReciprocalIsZeroAtOrBelowTiny)
{
    // Unguarded, the zero lane would be a non-number, since the refinement multiplies 0 by
    // infinity.
    const Vector4 r = V(Lane::ReciprocalGuarded(Set(2.0f, 1e-31f, 0.0f, -4.0f)));
    EXPECT_NEAR(r.x, 0.5f, 1e-6f);
    EXPECT_TRUE(LanesEqual(Vector4{0, r.y, r.z, r.w}, 0, 0, 0, 0));
    // 1e-30 itself is not above the guard.
    EXPECT_EQ(V(Lane::ReciprocalGuarded(_mm_set1_ps(1e-30f))).x, 0.0f);
}

TEST(LaneOperations, LaneMovesAndMasks)
{
    // WithW moves bits, so a not-a-number word in w arrives untouched.
    const __m128 word = _mm_castsi128_ps(_mm_set1_epi32(-1));
    // Compared as integers because a not-a-number never equals itself as a float.
    uint32_t bits[4];
    LaneBits(V(Lane::WithW(Set(1, 2, 3, 4), word)), bits);
    EXPECT_EQ(bits[3], 0xFFFFFFFFu);
    EXPECT_EQ(bits[0], Bits(1.0f));
    EXPECT_EQ(bits[2], Bits(3.0f));

    EXPECT_TRUE(
        MaskIs(V(Lane::Not(Lane::Less(Set(1, 2, 3, 4), _mm_set1_ps(2.5f)))), false, false, true, true));
    EXPECT_TRUE(Lane::AllLanes(Lane::LessEqual(_mm_set1_ps(1), _mm_set1_ps(1))));
    // Three lanes pass, but 4 < 4 fails, and one false lane is enough.
    EXPECT_FALSE(Lane::AllLanes(Lane::Less(Set(1, 2, 3, 4), _mm_set1_ps(4))));
    // The sign survives squaring: |-2| · -2 = -4.
    EXPECT_TRUE(LanesEqual(V(Lane::SignedSquare(Set(-2, 3, -0.5f, 0))), -4, 9, -0.25f, 0));
    // Length 5, so 3/5 and 4/5.
    const Vector4 n = V(Lane::Normalise3(Set(3, 0, 4, 0)));
    EXPECT_TRUE(LanesNear(n, 0.6f, 0, 0.8f, 0, 4096));
}
} // namespace
