/*
 * Checks the dynamics kernels against formulas worked out in double precision: state reset,
 * parameter derivation, envelope following, gain smoothing, the vector power, and the block
 * routine that turns input into envelopes and gains. Single-step tests set coefficient, threshold
 * and exponent by hand, while the block test derives them through SetParams and then runs the same
 * input with the CPU feature flags on and off. Envelopes and smoothed gains are kept per channel,
 * so several tests also look at a neighbouring channel to show it was left alone.
 */
#include "audio/dsp/dynamics.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "audio/dsp/dsp_test_support.h"

namespace ko::audio::core
{
namespace
{
DynamicsState MadeDynamicsState()
{
    // The coefficient can be set before Init because Init keeps it; a test that calls neither
    // SetParams nor an assignment runs with 0.5.
    DynamicsState state = {};
    state.coefficient = 0.5f;
    state.Init();
    return state;
}

TEST(DynamicsStateTest, InitClearsEnvelopesAndSetsUnitGainsKeepingTheCoefficient)
{
    // The arrays are filled with values other than the reset ones, so the checks below pass only
    // if Init writes all eight channels.
    DynamicsState state;
    for (uint32_t c = 0; c < 8; ++c)
    {
        state.envelope[c] = 3.0f;
        state.smoothedGain[c] = 0.25f;
    }
    state.coefficient = 0.375f;
    state.Init();
    for (uint32_t c = 0; c < 8; ++c)
    {
        EXPECT_EQ(state.envelope[c], 0.0f);
        EXPECT_EQ(state.smoothedGain[c], 1.0f);
    }
    EXPECT_EQ(state.coefficient, 0.375f);
    // ResetEnvelopes is the narrower reset: the smoothed gain of 0.5 has to survive it.
    state.envelope[7] = 2.0f;
    state.smoothedGain[7] = 0.5f;
    state.ResetEnvelopes();
    EXPECT_EQ(state.envelope[7], 0.0f);
    EXPECT_EQ(state.smoothedGain[7], 0.5f);
}

TEST(DynamicsStateTest, SetParamsDerivesTheEnvelopeCoefficientFromTheAttack)
{
    // Each length equals the smaller of attack / 5 and 15 ms of samples. The two rules meet at 75
    // ms: 3600 / 5 and 0.015 * 48000 are both 720.
    struct Case
    {
        int32_t attack;
        float rate;
        double length; // samples the envelope rises over
    } cases[] = {
        {0, 44100.0f, 0.0},       // attack 0: the envelope follows |x|
        {441, 44100.0f, 88.2},    // 10 ms: a fifth of the attack
        {3600, 48000.0f, 720.0},  // exactly 75 ms
        {22050, 44100.0f, 661.5}, // 500 ms: 15 ms of samples
        {100000, 32000.0f, 480.0},
    };
    for (const Case& c : cases)
    {
        DynamicsState state = MadeDynamicsState();
        state.SetParams(0.25f, -0.75f, c.attack, 2 * c.attack + 10, 1, c.rate);
        if (c.length == 0.0)
        {
            EXPECT_EQ(state.coefficient, 0.0f);
        }
        else
        {
            // Exact equality needs the same rounding steps: e as a single-precision value and the
            // exponent rounded to float before the power. The next check allows 2e-7 against the
            // true exponential. For length 88.2 the result is about 0.9754.
            const float expected = float(std::pow(2.7182817459106445, double(float(-2.2 / c.length))));
            EXPECT_EQ(state.coefficient, expected) << c.attack;
            EXPECT_NEAR(state.coefficient, std::exp(-2.2 / c.length), 2e-7) << c.attack;
        }
        EXPECT_EQ(state.threshold, 0.25f);
        EXPECT_EQ(state.exponent, -0.75f);
        EXPECT_EQ(state.attackSamples, c.attack);
        EXPECT_EQ(state.releaseSamples, 2 * c.attack + 10);
        EXPECT_EQ(state.linked, 1);
        EXPECT_EQ(state.exponentPerReleaseSample, -0.75f / float(2 * c.attack + 10));
        // With attack 0 the expected quotient would divide by zero, so it is not compared. The
        // release of 2 * attack + 10 is at least 10 and needs no such guard.
        if (c.attack != 0)
        {
            EXPECT_EQ(state.exponentPerAttackSample, -0.75f / float(c.attack));
        }
    }
}

TEST(DynamicsStateTest, EnvelopeStepAndGainExponent)
{
    DynamicsState state = MadeDynamicsState();
    // Coefficient 0 drops the previous envelope of 9.0 entirely and leaves |x|.
    state.coefficient = 0.0f;
    EXPECT_EQ(state.EnvelopeStep(-0.375f, 9.0f), 0.375f);
    state.coefficient = 0.75f;
    // The new sample weighs 1 - coefficient and the old envelope weighs coefficient: 0.125 +
    // 0.1875 = 0.3125.
    EXPECT_FLOAT_EQ(state.EnvelopeStep(-0.5f, 0.25f), 0.5f * 0.25f + 0.75f * 0.25f);
    // Silence settles on the small added constant instead of zero, which keeps a decaying envelope
    // out of the denormal range.
    EXPECT_FLOAT_EQ(state.EnvelopeStep(0.0f, 0.0f), 1e-18f);
    state.threshold = 0.5f;
    state.exponent = -0.6f;
    // The threshold comparison is strict: a level equal to it gives exponent 0, hence unit gain.
    // NaN compares false and lands on the same side.
    EXPECT_EQ(state.GainExponentFor(0.5f), 0.0f);
    EXPECT_EQ(state.GainExponentFor(0.50001f), -0.6f);
    EXPECT_EQ(state.GainExponentFor(0.1f), 0.0f);
    EXPECT_EQ(state.GainExponentFor(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(DynamicsStateTest, SmoothGainsFallsWithAttackAndRisesWithRelease)
{
    DynamicsState state = MadeDynamicsState();
    alignas(16) float gains[256];
    for (int k = 0; k < 256; ++k)
        gains[k] = k < 128 ? 0.25f : 0.75f;
    const float attack = DynamicsRiseCoefficient(10.0f);
    const float release = DynamicsRiseCoefficient(2000.0f);
    EXPECT_FLOAT_EQ(attack, float(1.0 - std::exp(-0.22)));
    state.smoothedGain[3] = 1.0f;
    // The array holds target gains on entry and smoothed gains on return. Each direction passes
    // its feedback as coefficient - 1, the negated weight of the previous gain.
    state.SmoothGains(gains, attack - 1.0f, attack, release - 1.0f, release, 3);
    double s = 1.0;
    for (int k = 0; k < 256; ++k)
    {
        const double x = k < 128 ? 0.25 : 0.75;
        // A target equal to the current gain counts as rising and takes the release. Rounding s to
        // float at each step makes the reference follow the single-precision recursion.
        const double c = x >= s ? release : attack;
        s = float(x * c + 1e-18 + s * (1.0 - c));
        EXPECT_NEAR(gains[k], s, 1e-6) << k;
    }
    // The last output is stored as the start of the next block, for channel 3 only; channel 2
    // keeps the 1.0 from Init.
    EXPECT_EQ(state.smoothedGain[3], gains[255]);
    EXPECT_LT(gains[127], 0.26f); // the fast attack has reached the target
    EXPECT_LT(gains[255], 0.5f);  // the slow release has not
    EXPECT_EQ(state.smoothedGain[2], 1.0f);

    // Unit gains and no feedback copy the targets, in either direction.
    for (int k = 0; k < 256; ++k)
        gains[k] = TestSignal(k) + 1.0f;
    state.SmoothGains(gains, 0.0f, 1.0f, 0.0f, 1.0f, 3);
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(gains[k], TestSignal(k) + 1.0f);
}

TEST(VectorPowTest, FollowsPowWithTheSignCopiedAndZeroKept)
{
    alignas(16) float values[16], exponents[16], out[16];
    const float inputs[16] = {-8.0f, 1.0f,  0.0f, 3.5f, 1e-3f, -0.2f, 123.0f, 0.75f,
                              2.0f,  -0.0f, 7e4f, 0.5f, 1.5f,  -1.0f, 1e-30f, 10.0f};
    const float powers[16] = {1.0f / 3.0f, 5.0f, 2.0f,  -0.5f, 0.3f,  2.0f, -1.7f, 0.1f,
                              3.0f,        0.5f, 0.25f, -2.0f, 10.0f, 0.5f, 0.5f,  -0.33f};
    for (int i = 0; i < 16; ++i)
    {
        values[i] = inputs[i];
        exponents[i] = powers[i];
    }
    VectorPow(values, 1.0f, exponents, out, 16);
    // The power is taken of |x| and the sign put back, so -8 to the power 1/3 is -2, where
    // std::pow would return NaN.
    EXPECT_NEAR(out[0], -2.0f, 2e-6f);
    for (int i = 0; i < 16; ++i)
    {
        const double m = std::fabs(double(inputs[i]));
        const double expected =
            m == 0.0 ? 0.0 : std::copysign(std::pow(m, double(powers[i])), double(inputs[i]));
        // The tolerance is relative because the results span many magnitudes; the added 1e-30
        // keeps it above zero for zero inputs.
        EXPECT_NEAR(out[i], expected, 3e-6 * std::fabs(expected) + 1e-30) << i;
    }
    // The scale applies before the power; exponent 0 gives 1 for every non-zero value.
    for (int i = 0; i < 16; ++i)
        exponents[i] = 0.0f;
    // A scale applied after the power would give 0.5 here instead of 1. Zero stays 0, unlike
    // std::pow(0, 0), which is 1.
    VectorPow(values, 0.5f, exponents, out, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], inputs[i] == 0.0f ? 0.0f : (inputs[i] < 0.0f ? -1.0f : 1.0f)) << i;
    for (int i = 0; i < 16; ++i)
        exponents[i] = 1.0f;
    VectorPow(values, 0.5f, exponents, out, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], inputs[i] * 0.5f, 1e-6f * std::fabs(inputs[i])) << i;
}

TEST(DynamicsGainBlockTest, VectorAndScalarFormsAgreeForEveryAttack)
{
    // Attack 0 has no envelope smoothing; at 44100 Hz, 4410 and 50000 samples both lie beyond 75
    // ms, where the envelope length is capped.
    for (int32_t attack : {0, 3, 441, 4410, 50000})
    {
        DynamicsState states[2];
        alignas(16) float gains[2][256], envelopes[2][256], input[256];
        for (int path = 0; path < 2; ++path)
        {
            states[path] = MadeDynamicsState();
            states[path].SetParams(0.2f, -0.6f, attack, 4000, 0, 44100.0f);
            // A non-zero start shows that the block continues from the stored envelope.
            states[path].envelope[1] = 0.1f;
        }
        int unit = 0;
        // The second block starts from the state the first one left, so a wrong carry-over shows
        // up here.
        for (int block = 0; block < 2; ++block)
        {
            // The first 64 samples of each block are scaled far lower than the rest, to bring
            // envelopes on both sides of the 0.2 threshold.
            for (int k = 0; k < 256; ++k)
                input[k] = TestSignal(k + 256 * block, 31) * (k < 64 ? 0.05f : 0.9f);
            for (int path = 0; path < 2; ++path)
            {
                ScopedCpuFeatures features(path == 0, path == 0);
                DynamicsGainBlock(states[path], input, gains[path], envelopes[path], 1);
            }
            for (int k = 0; k < 256; ++k)
            {
                EXPECT_NEAR(envelopes[0][k], envelopes[1][k], 2e-6f * envelopes[1][k] + 1e-12f)
                    << attack << " " << k;
                EXPECT_NEAR(gains[0][k], gains[1][k], 1e-5f * gains[1][k]) << attack << " " << k;
                // Both envelopes must be at or below the threshold, since rounding may put the two
                // paths on different sides of it. Above 0.21 the gain is (envelope / 0.2)^-0.6,
                // for example about 0.66 at 0.4.
                if (envelopes[1][k] <= 0.2f && envelopes[0][k] <= 0.2f)
                {
                    EXPECT_EQ(gains[0][k], 1.0f);
                    EXPECT_EQ(gains[1][k], 1.0f);
                    ++unit;
                }
                else if (envelopes[1][k] > 0.21f)
                {
                    EXPECT_NEAR(gains[1][k], std::pow(envelopes[1][k] / 0.2, -0.6), 1e-5) << k;
                }
            }
            EXPECT_EQ(states[0].envelope[1], envelopes[0][255]);
            EXPECT_EQ(states[1].envelope[1], envelopes[1][255]);
            EXPECT_EQ(states[0].envelope[0], 0.0f);
        }
        // Guards against a run in which no sample reached the unit-gain check.
        EXPECT_GT(unit, 0) << attack;
        if (attack == 0)
        {
            // Attack 0 gives coefficient 0, so the envelope is |input|; the arrays hold the second
            // block at this point.
            for (int k = 0; k < 256; ++k)
                EXPECT_NEAR(envelopes[1][k], std::fabs(input[k]), 1e-7f);
        }
    }
}
} // namespace
} // namespace ko::audio::core
