/*
 * Compares the LaneOps formulas first with results worked out by hand and then with the SSE forms
 * of the same operations. Both comparisons go through SameBits, so a difference of one rounding
 * step fails.
 */
#include "core/math/lane_ops.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lane_ops_test
{
using KoMathVPU::Vector4;

// Comparing bytes tells 0 from -0, which == would not.
bool SameBits(const Vector4& a, const Vector4& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(LaneOps, SumsDifferencesAndScalingsTakeEveryLane)
{
    // These inputs and their results are exact in binary, so no rounding enters the expected
    // values.
    const Vector4 a{1.5f, -2.0f, 3.25f, 4.0f};
    const Vector4 b{0.5f, 8.0f, -1.25f, 2.0f};
    EXPECT_TRUE(SameBits(LaneOps::Add(a, b), Vector4{2.0f, 6.0f, 2.0f, 6.0f}));
    EXPECT_TRUE(SameBits(LaneOps::Sub(a, b), Vector4{1.0f, -10.0f, 4.5f, 2.0f}));
    EXPECT_TRUE(SameBits(LaneOps::Scale(a, -2.0f), Vector4{-3.0f, 4.0f, -6.5f, -8.0f}));
}

TEST(LaneOps, CrossIsRightHandedWithWCleared)
{
    // The w inputs 7 and 3 must not reach the result.
    const Vector4 z = LaneOps::Cross(Vector4{1, 0, 0, 7}, Vector4{0, 1, 0, 3});
    EXPECT_TRUE(SameBits(z, Vector4{0, 0, 1, 0}));
    EXPECT_TRUE(SameBits(LaneOps::Cross(Vector4{2, 3, 4, 1}, Vector4{5, 6, 7, 1}), Vector4{-3, 6, -3, 0}));
}

// The callers moved here from the register forms; the lanes must come out bit for bit the same,
// rounding included.
TEST(LaneOps, MatchTheRegisterFormsBitForBit)
{
    // Ordinary fractions that round, then magnitudes far enough apart that a.y x b.z overflows to
    // infinity in the cross product, then thirds and sevenths beside subnormal w lanes.
    const Vector4 cases[][2] = {
        {{0.1f, 0.2f, 0.3f, 0.4f}, {0.7f, -0.9f, 1.3f, 5.0f}},
        {{1e-30f, 3e30f, -7.77f, 0.0f}, {-2.5e-9f, 1.1f, 9e20f, -1.0f}},
        {{1.0f / 3.0f, 2.0f / 3.0f, -1.0f / 7.0f, 1e-40f}, {3.3f, -4.4f, 5.5f, 1e-38f}},
    };
    for (const auto& c : cases)
    {
        const __m128 a = KoMathVPU::Load(c[0]);
        const __m128 b = KoMathVPU::Load(c[1]);
        EXPECT_TRUE(SameBits(LaneOps::Add(c[0], c[1]), KoMathVPU::ToVector4(_mm_add_ps(a, b))));
        EXPECT_TRUE(SameBits(LaneOps::Sub(c[0], c[1]), KoMathVPU::ToVector4(_mm_sub_ps(a, b))));
        EXPECT_TRUE(
            SameBits(LaneOps::Scale(c[0], c[1].y), KoMathVPU::ToVector4(_mm_mul_ps(a, _mm_set1_ps(c[1].y)))));
        EXPECT_TRUE(SameBits(LaneOps::Cross(c[0], c[1]), KoMathVPU::ToVector4(KoMathVPU::Cross3(a, b))));
    }
}
} // namespace lane_ops_test
