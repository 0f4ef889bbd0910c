/*
 * Checks the scalar helpers with tables of inputs and expected results, then with the special
 * values a table would hide. The clamp and dot product cases compare exactly, while the fraction
 * case allows for rounding. The dot product is also held against the vector version, since the two
 * must give the same float.
 */
#include "core/math/scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ScalarHelpers, ClampHoldsAValueToItsBoundsAndKeepsNaN)
{
    const struct
    {
        float v, lo, hi, expected;
    } cases[] = {
        {0.25f, -1.0f, 2.0f, 0.25f}, {-3.0f, -1.0f, 2.0f, -1.0f}, {5.0f, -1.0f, 2.0f, 2.0f},
        {-1.0f, -1.0f, 2.0f, -1.0f}, {2.0f, -1.0f, 2.0f, 2.0f},   {-0.5f, 0.1f, 0.9f, 0.1f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ko::math::Clamp(c.v, c.lo, c.hi), c.expected) << c.v << " in " << c.lo << ".." << c.hi;
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(ko::math::Clamp(inf, 0.0f, 3.0f), 3.0f);
    EXPECT_EQ(ko::math::Clamp(-inf, 0.0f, 3.0f), 0.0f);
    // std::max and std::min return their first argument when the comparison is false, as it is
    // with NaN. Swapping the arguments inside Clamp would turn NaN into a bound.
    EXPECT_TRUE(std::isnan(ko::math::Clamp(std::nanf(""), 0.0f, 1.0f))) << "NaN is not taken for a bound";
    EXPECT_EQ(ko::math::Clamp01(1.5f), 1.0f);
    EXPECT_EQ(ko::math::Clamp01(-0.25f), 0.0f);
    EXPECT_EQ(ko::math::Clamp01(0.75f), 0.75f);
    EXPECT_TRUE(std::isnan(ko::math::Clamp01(std::nanf(""))));
}

TEST(ScalarHelpers, InverseLerpClampedGivesTheHeldFractionBetweenTheEnds)
{
    const struct
    {
        float x, a, b, expected;
    } cases[] = {
        {4.0f, 4.0f, 9.0f, 0.0f},    {9.0f, 4.0f, 9.0f, 1.0f},   {6.0f, 4.0f, 9.0f, 0.4f},
        {-2.0f, 4.0f, 9.0f, 0.0f},   {20.0f, 4.0f, 9.0f, 1.0f},  {0.775f, 0.75f, 0.8f, 0.5f},
        {-0.5f, -1.0f, 4.0f, 0.1f},  {7.0f, 10.0f, 5.0f, 0.6f}, // a falling range counts down
        // With a = b: 1 only above a.
        {2.9f, 3.0f, 3.0f, 0.0f},    {3.0f, 3.0f, 3.0f, 0.0f},  {3.5f, 3.0f, 3.0f, 1.0f},
    };
    // A tolerance is needed because 0.775, 0.75 and 0.8 have no exact float. The falling range
    // works since both differences change sign: (7 - 10) / (5 - 10) = 0.6.
    for (const auto& c : cases)
        EXPECT_NEAR(ko::math::InverseLerpClamped(c.x, c.a, c.b), c.expected, 1e-5f) << c.x << " in " << c.a << ".." << c.b;
}

TEST(ScalarHelpers, Dot3SumsXYAndZOnlyAndMatchesTheLaneDotProduct)
{
    const KoMathVPU::Vector4 a{1.5f, -2.0f, 3.25f, 100.0f};
    const KoMathVPU::Vector4 b{-4.0f, 0.5f, 2.0f, 7.0f};
    // All three products are exact in binary, so the sum is exactly -0.5. Lane w would add 700.
    EXPECT_EQ(ko::math::Dot3(a, b), -6.0f - 1.0f + 6.5f) << "lane w takes no part";
    // Summed x, y, then z in single precision: (1 + 1e8) - 1e8 loses the 1, as the lanes do,
    // where 1 + (1e8 - 1e8) would keep it.
    const KoMathVPU::Vector4 c{1.0f, 1e8f, -1e8f, 0.0f};
    const KoMathVPU::Vector4 ones{1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_EQ(ko::math::Dot3(c, ones), 0.0f);
    EXPECT_EQ(ko::math::Dot3(c, ones),
              _mm_cvtss_f32(KoMathVPU::Dot3(KoMathVPU::Load(c), KoMathVPU::Load(ones))));
    EXPECT_EQ(ko::math::Dot3(a, b), _mm_cvtss_f32(KoMathVPU::Dot3(KoMathVPU::Load(a), KoMathVPU::Load(b))));
}
