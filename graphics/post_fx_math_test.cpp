/*
 * Checks the value routines against numbers worked out by hand, with tables where one routine has
 * several cases. The tests share no state and can run in any order.
 */
#include "graphics/post_fx_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace post_fx_math_test
{
TEST(PostFxMathTest, ShapingMovingAndApproaching)
{
    const struct
    {
        float value;
        ShapeMode mode;
        float parameter;
        float expected;
    } shapes[] = {
        {0.5f, ShapeMode::Power, 2.0f, 0.25f}, {2.0f, ShapeMode::Power, 2.0f, 1.0f},
        {0.5f, ShapeMode::Scale, 3.0f, 1.0f},  {-0.5f, ShapeMode::Scale, 1.0f, 0.0f},
        {0.3f, ShapeMode::Scale, 2.0f, 0.6f},
    };
    for (const auto& s : shapes)
        EXPECT_FLOAT_EQ(ShapeAndClamp(s.value, s.mode, s.parameter), s.expected) << s.value;

    EXPECT_FLOAT_EQ(MoveTowards(0.0f, 1.0f, 2.0f, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(MoveTowards(0.0f, 1.0f, 2.0f, 1.0f), 1.0f); // no overshoot
    EXPECT_FLOAT_EQ(MoveTowards(1.0f, -1.0f, 1.0f, 0.5f), 0.5f);
    // The gap of 0.1 is smaller than the step of 0.5, so the downward branch also lands on the
    // target itself.
    EXPECT_FLOAT_EQ(MoveTowards(1.0f, 0.9f, 1.0f, 0.5f), 0.9f);

    EXPECT_FLOAT_EQ(ExponentialApproach(10.0f, 2.0f, 1.0f, 0.0f), 10.0f);
    EXPECT_FLOAT_EQ(ExponentialApproach(10.0f, 2.0f, 0.5f, 2.0f), 8.0f * std::exp(-1.0f) + 2.0f);
}

TEST(PostFxMathTest, GridOffsetsAreCentredOnTheMiddleOfFourByFour)
{
    float out[16][2];
    GridSampleOffsets(100.0f, 50.0f, out);
    EXPECT_FLOAT_EQ(out[0][0], -0.015f);
    EXPECT_FLOAT_EQ(out[0][1], -0.03f);
    EXPECT_FLOAT_EQ(out[3][0], 0.015f);
    EXPECT_FLOAT_EQ(out[3][1], -0.03f);
    EXPECT_FLOAT_EQ(out[15][1], 0.03f);
    // (2 - 1.5) / 100 = 0.005 across and (1 - 1.5) / 50 = -0.01 down.
    EXPECT_FLOAT_EQ(out[6][0], 0.005f); // row 1, column 2
    EXPECT_FLOAT_EQ(out[6][1], -0.01f);
}

TEST(PostFxMathTest, ColourRampHoldsItsEndsAndBlendsBetweenKeysSquared)
{
    // The inverse spacings 1, 0.5, 0.25 and 0.5 match the gaps 1, 2, 4 and 2. The last key's 0 is
    // not read, as blending starts from key 3 at the latest.
    const ColourRampKey keys[kColourRampKeys] = {
        {{0.0f, 0.2f, 0.4f}, 1.0f, 1.0f},  {{1.0f, 0.2f, 0.0f}, 2.0f, 0.5f},
        {{0.0f, 1.0f, 0.0f}, 4.0f, 0.25f}, {{0.0f, 0.0f, 1.0f}, 8.0f, 0.5f},
        {{0.5f, 0.5f, 0.5f}, 10.0f, 0.0f},
    };
    // Expected values are listed before squaring, and the loop squares them.
    const struct
    {
        float t;
        float r, g, b, time;
    } cases[] = {
        {0.0f, 0.0f, 0.2f, 0.4f, 1.0f},    // before the first key
        {1.0f, 0.0f, 0.2f, 0.4f, 1.0f},    // at the first key
        {1.5f, 0.5f, 0.2f, 0.2f, 1.5f},    // halfway from key 0 to key 1
        {3.0f, 0.5f, 0.6f, 0.0f, 3.0f},    // halfway from key 1 to key 2
        {9.0f, 0.25f, 0.25f, 0.75f, 9.0f}, // halfway from key 3 to key 4
        {11.0f, 0.5f, 0.5f, 0.5f, 10.0f},  // after the last key
    };
    for (const auto& c : cases)
    {
        const KoMathVPU::Vector4 v = EvaluateColourRamp(keys, c.t);
        EXPECT_NEAR(v.x, c.r * c.r, 1e-6f) << c.t;
        EXPECT_NEAR(v.y, c.g * c.g, 1e-6f) << c.t;
        EXPECT_NEAR(v.z, c.b * c.b, 1e-6f) << c.t;
        // The tolerance is wider here because the squared time reaches 100, where neighbouring
        // floats lie about 7.6e-6 apart.
        EXPECT_NEAR(v.w, c.time * c.time, 1e-5f) << c.t;
    }
}
} // namespace post_fx_math_test
