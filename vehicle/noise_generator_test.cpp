/*
 * Checks the exact sequences of the two generators, the clamping of the walk, the bounce of the
 * drift and the gain shapes. The generators are global, so the fixture puts both back to their
 * default state and seeds A before its tests. The expected numbers rest on that start and on how
 * many draws came before.
 */
#include "vehicle/noise_generator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace
{
// The walk exposes r through the step when the previous step is 0 and the limits are wide:
// step = (r - 1.5) * 2 * maxStep with maxStep 1 puts r - 1.5 in [-0.5, 0.5), never clamped.
float DrawA()
{
    NoiseGenerator::RandomWalk walk{0.0f, 0.0f, 0.0f};
    NoiseGenerator::StepRandomWalk(&walk, 1000.0f, 1.0f);
    return walk.step * 0.5f + 1.5f;
}

class NoiseGeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NoiseGenerator::InstanceA() = ShakeRandom{};
        // Seed does not write B, so this assignment is what removes the draws of earlier tests.
        NoiseGenerator::InstanceB() = ShakeRandom{};
        NoiseGenerator::Seed();
    }
};

TEST_F(NoiseGeneratorTest, SeededSequenceReplaysTheDelayLineThenTheGenerator)
{
    const uint32_t expected[10] = {0x3F98B09C, 0x3FDA23E0, 0x3FE21EDC, 0x3FDDEB96, 0x3F9C9A72,
                                   0x3F923D76, 0x3FDAF198, 0x3FF7F5D4, 0x3FF4AC0D, 0x3FE35748};
    ShakeRandom& a = NoiseGenerator::InstanceA();
    for (uint32_t bits : expected)
        EXPECT_EQ(std::bit_cast<uint32_t>(a.NextFloat()), bits);
}

TEST_F(NoiseGeneratorTest, FirstWalkDrawIsTheFirstDelayEntry)
{
    EXPECT_FLOAT_EQ(DrawA(), 1.1928897f);
    EXPECT_FLOAT_EQ(DrawA(), 1.7042198f);
}

TEST_F(NoiseGeneratorTest, UnseededInstanceBStartsAtZero)
{
    ShakeRandom& b = NoiseGenerator::InstanceB();
    // The first eight draws hand out the delay line, which is all zero here, before a generated
    // value appears.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(b.NextFloat(), 0.0f) << i;
    // States 0 and 1 both have a zero high word.
    EXPECT_EQ(b.NextFloat(), 1.0f);
    EXPECT_EQ(b.NextFloat(), 1.0f);
    // The high word supplies the 23 fraction bits, and 0x3F800000 sets the exponent that puts the
    // float in [1, 2).
    EXPECT_EQ(std::bit_cast<uint32_t>(b.NextFloat()), (0x5851F42Du >> 9) | 0x3F800000u);
}

TEST_F(NoiseGeneratorTest, RandomWalkClampsStepAndValue)
{
    struct Case
    {
        float value, step, limit, maxStep;
        float wantValue, wantStep;
    };
    // First draw r = 1.1928897: (r - 1.5) * 2 = -0.6142206.
    const Case cases[] = {
        {0.3f, 0.0f, 1.0f, 0.0f, 0.3f, 0.0f},        // maxStep 0 never moves
        {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, -0.6142206f}, // limit 0 keeps the value at 0
        {0.0f, -0.5f, 10.0f, 1.0f, -1.0f, -1.0f},    // step clamped to exactly -maxStep
        {-0.8f, 0.0f, 1.0f, 0.5f, -1.0f, -0.3071103f},
    };
    for (const Case& c : cases)
    {
        // The wanted values assume the first draw, so the generators go back to the start for each
        // case.
        SetUp();
        NoiseGenerator::RandomWalk walk{c.value, 7.0f, c.step};
        NoiseGenerator::StepRandomWalk(&walk, c.limit, c.maxStep);
        EXPECT_FLOAT_EQ(walk.value, c.wantValue);
        EXPECT_FLOAT_EQ(walk.step, c.wantStep);
        EXPECT_EQ(walk.unused, 7.0f);
    }
}

TEST_F(NoiseGeneratorTest, DriftBouncesAtHalf)
{
    // The first eight draws of B give r = 0, so u = 0 and the step is carried unchanged.
    NoiseGenerator::Drift drift{0.3f, 0.2f, 1.0f};
    // 0.3 + 0.2 lands on the limit itself, which already counts as a bounce.
    NoiseGenerator::StepBouncingDrift(&drift, 1.0f);
    EXPECT_EQ(drift.value, 0.5f);
    EXPECT_EQ(drift.step, 0.0f);
    EXPECT_EQ(drift.direction, -1.0f);

    NoiseGenerator::Drift inside{0.1f, -0.2f, 1.0f};
    NoiseGenerator::StepBouncingDrift(&inside, 1.0f);
    EXPECT_FLOAT_EQ(inside.value, -0.1f);
    EXPECT_FLOAT_EQ(inside.step, -0.2f);
    EXPECT_EQ(inside.direction, 1.0f);

    NoiseGenerator::Drift past{-0.45f, -0.3f, -1.0f};
    // -0.45 - 0.25 = -0.7 passes the limit, so the value is held at -0.5.
    NoiseGenerator::StepBouncingDrift(&past, 0.25f); // step clamped to -rate
    EXPECT_EQ(past.value, -0.5f);
    EXPECT_EQ(past.step, 0.0f);
    EXPECT_EQ(past.direction, 1.0f);
}

TEST_F(NoiseGeneratorTest, DriftUsesOnlyDrawsAboveOnePointSix)
{
    ShakeRandom& b = NoiseGenerator::InstanceB();
    // The two preset draws lie on either side of the threshold: 1.8 changes the step, and 1.5
    // keeps it while the value moves on.
    b.delayLine[0] = 1.8f;
    b.delayLine[1] = 1.5f;
    NoiseGenerator::Drift drift{0.0f, 0.0f, -1.0f};
    NoiseGenerator::StepBouncingDrift(&drift, 0.5f);
    // u = 0.2, step = 0.2 * -1 * 0.25.
    EXPECT_NEAR(drift.step, -0.05f, 1e-6f);
    NoiseGenerator::StepBouncingDrift(&drift, 0.5f);
    EXPECT_NEAR(drift.step, -0.05f, 1e-6f);
    EXPECT_NEAR(drift.value, -0.1f, 1e-6f);
}

TEST(OscillatorGainTest, ShapesAndEase)
{
    const OscillatorState zero{0.0f, 0.5f};
    // At phase 0 the sine is halfway through its swing, 0.5 + 0.5 * 0.5 = 0.75, and the cosine is
    // at its peak.
    EXPECT_FLOAT_EQ(OscillatorGainSin(&zero), 0.75f);
    EXPECT_FLOAT_EQ(OscillatorGainCos(&zero), 1.0f);
    const OscillatorState trough{-1.5707964f, 1.0f};
    EXPECT_NEAR(OscillatorGainSin(&trough), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(LerpEaseIn(2.0f, 4.0f, 0.5f), 2.5f);
    EXPECT_FLOAT_EQ(LerpEaseIn(2.0f, 4.0f, 1.0f), 4.0f);
}
} // namespace
