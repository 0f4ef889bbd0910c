/*
 * Pins the value helpers down with small inputs whose results can be worked out by hand, plus the
 * edges: limits of either sign, times past the 64-bit range, equal operands and the counter's
 * wrap. The tests share nothing but the Square curve.
 */
#include "ui/runtime/text_effect_values.h"

#include <gtest/gtest.h>

using namespace UIEffectValues;

namespace
{
float Square(float x) { return x * x; }
} // namespace

TEST(EffectValues, ClampHoldsToTheSignedLimit)
{
    // The row with limit -2 shows that a negative limit works by its size. 3.00000024f is the next
    // float above 3, so its lowest mantissa bit is set.
    struct
    {
        float x, limit, expected;
    } const cases[] = {{5.0f, 2.0f, 2.0f},   {-5.0f, 2.0f, -2.0f}, {1.5f, 2.0f, 1.5f},
                       {-1.5f, 2.0f, -1.5f}, {3.0f, -2.0f, 2.0f},  {-0.0f, 1.0f, -0.0f},
                       // Odd mantissas: the sign alone picks the bound.
                       {3.00000024f, 2.0f, 2.0f}, {-3.00000024f, 2.0f, -2.0f}, {2.0f, 2.0f, 2.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampSigned(c.x, c.limit), c.expected) << c.x << " " << c.limit;
}

TEST(EffectValues, TwoDimensionalHelpers)
{
    EXPECT_FLOAT_EQ(Length(Vector2{3.0f, -4.0f}), 5.0f);
    const Vector2 s = Scale(Vector2{1.5f, -2.0f}, 3.0f);
    EXPECT_EQ(s.x, 4.5f);
    EXPECT_EQ(s.y, -6.0f);
    EXPECT_TRUE(Equal(Vector2{1, 2}, Vector2{1, 2}));
    EXPECT_FALSE(Equal(Vector2{1, 2}, Vector2{1, 3}));
    EXPECT_FALSE(Equal(Vector2{0, 2}, Vector2{1, 2}));
    EXPECT_TRUE(Equal(Zero2(), Vector2{0, 0}));
    EXPECT_TRUE(Equal(One2(), Vector2{1, 1}));
}

TEST(EffectValues, SecondsBecomeMicroseconds)
{
    // 1.5 and 0.25 are exact in binary, so whole microseconds can be compared without tolerance.
    const EffectTimes t = ToMicroseconds(1.5f, 0.25f);
    EXPECT_EQ(t.startUs, 1500000);
    EXPECT_EQ(t.durationUs, 250000);
    EXPECT_EQ(t.endUs, 1750000);
    EXPECT_EQ(SecondsToMicroseconds(-2.0f), -2000000);
    EXPECT_EQ(SecondsToMicroseconds(1e30f), INT64_MAX);
    // Both parts are already held at INT64_MAX, so this reaches the overflow branch of the sum.
    EXPECT_EQ(ToMicroseconds(1e30f, 1e30f).endUs, INT64_MAX);
}

TEST(EffectValues, EaseOutMirrorsTheEaseIn)
{
    // 1 - 0.75 * 0.75 is 0.4375, well above the 0.0625 the ease-in gives at 0.25.
    EXPECT_FLOAT_EQ(EaseOut(Square, 0.25f), 1.0f - 0.75f * 0.75f);
    EXPECT_FLOAT_EQ(EaseOut(Square, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(EaseOut(Square, 1.0f), 1.0f);
}

TEST(EffectValues, SignOfADifference)
{
    EXPECT_EQ(SignOfDifference(1.0f, 2.0f), 1.0f);
    EXPECT_EQ(SignOfDifference(2.0f, 1.0f), -1.0f);
    // Equal operands have no negative difference and so fall on the -1 side.
    EXPECT_EQ(SignOfDifference(2.0f, 2.0f), -1.0f);
}

TEST(EffectValues, CounterResetsTo65535AndWraps)
{
    Counter16 c;
    EXPECT_EQ(c.Read(), 65535u);
    c.Increment();
    EXPECT_EQ(c.Read(), 0u);
    c.Increment();
    c.Increment();
    EXPECT_EQ(c.Read(), 2u);
    c.Reset();
    EXPECT_EQ(c.Read(), 65535u);
}

TEST(EffectValues, CopiesAMatrixAndAnswersNoValue)
{
    KoMathVPU::Matrix44 in{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    KoMathVPU::Matrix44 out{};
    CopyMatrix(out, in);
    for (int r = 0; r < 4; ++r)
    {
        // Row r runs from 4r + 1 to 4r + 4, so a swapped or skipped row would show.
        EXPECT_EQ(out.rows[r].x, float(r * 4 + 1));
        EXPECT_EQ(out.rows[r].w, float(r * 4 + 4));
    }
    EXPECT_EQ(NoFirstValue(), 2147483647);
    EXPECT_EQ(NoSecondValue(), 2147483647);
}
