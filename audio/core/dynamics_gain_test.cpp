/*
 * Checks ComputeDynamics against a double-precision model of its formulas, at a settled level,
 * with grouped channels and with a key. Each test fills a rig's input channels, runs the gain
 * computer and reads the result through the mixer's input again, because the call exchanges the
 * two buffers. The rig's state carries level and gain from frame to frame, while the signal has to
 * be written anew before each call.
 */
#include "audio/core/dynamics_gain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/dsp/dsp_test_support.h"

namespace ko::audio::core
{
namespace
{
// The mixer points into this object's own buffers and samples, so a rig must stay where it was
// built; a copy would still point at the first one.
struct DynamicsRig
{
    DynamicsRig() : samples(3 * 8 * kMixBlockFrames + 8, 0.0f)
    {
        // Moves up to a 16-byte boundary. The floats start on a 4-byte one, so at most three steps
        // are taken, well within the 8 spare floats.
        float* base = samples.data();
        while ((reinterpret_cast<uintptr_t>(base) & 15u) != 0)
            ++base;
        for (uint32_t b = 0; b < 3; ++b)
            buffers[b] = {nullptr, base + b * 8 * kMixBlockFrames, 0, uint16_t(kMixBlockFrames), 8};
        mixer.input = &buffers[0];
        mixer.output = &buffers[1];
        mixer.spare = &buffers[2];
        std::memset(&state, 0, sizeof(state));
        state.Init();
    }
    float* In(uint32_t c) { return mixer.input->Channel(c); }
    float* Out(uint32_t c) { return mixer.input->Channel(c); } // after the exchange
    std::vector<float> samples;
    SampleBuffer buffers[3];
    mixer::Mixer mixer;
    DynamicsState state;
};

// The gain computer in double precision, one channel, as the formulas read.
struct ReferenceChannel
{
    double level = 0.0, gain = 1.0;
    // One sample: x feeds the level, the level sets the target, and the gain moves part of the way
    // there before it is applied.
    double Step(double x, double c, double threshold, double slope, double a, double r)
    {
        // The tiny constant keeps the level above zero through silence.
        level = c * level + (1.0 - c) * std::fabs(x) + 1e-18;
        const double target = level > threshold ? std::pow(level / threshold, slope) : 1.0;
        // A falling gain moves by the attack share a, a rising one by the release share r.
        gain = gain > target ? gain + a * (target - gain) : gain + r * (target - gain);
        return x * gain;
    }
};

TEST(ComputeDynamicsTest, IndependentChannelsMatchTheFormulas)
{
    // Runs the vector path, then the scalar one; the vector path gets the wider tolerance below.
    for (uint8_t sse : {uint8_t(1), uint8_t(0)})
    {
        ScopedCpuFeatures features(sse, sse);
        DynamicsRig rig;
        rig.state.SetParams(0.3f, -0.5f, 100, 2000, 0, 48000.0f);
        // 100 samples is under 75 ms: tau = 20 samples.
        EXPECT_FLOAT_EQ(rig.state.coefficient, std::exp(-2.2f / 20.0f));
        const double c = rig.state.coefficient;
        const double a = 1.0 - std::exp(-2.2 / 100.0), r = 1.0 - std::exp(-2.2 / 2000.0);
        // Declared outside the frame loop so that level and gain carry over between frames, as
        // they do in the rig's state.
        ReferenceChannel reference[3];
        for (uint32_t f = 0; f < 4; ++f)
        {
            // Even frames are 15 times louder than odd ones, so the gain has to follow both rises
            // and falls in level.
            for (uint32_t ch = 0; ch < 3; ++ch)
                for (uint32_t i = 0; i < kMixBlockFrames; ++i)
                    rig.In(ch)[i] = TestSignal(f * 768 + ch * 256 + i, 2) * (f % 2 == 0 ? 1.5f : 0.1f);
            // Copied before the call, since In() names the other buffer afterwards. One range
            // covers all three channels because they lie 256 floats apart.
            std::vector<float> x(rig.In(0), rig.In(0) + 3 * kMixBlockFrames);
            ComputeDynamics(rig.state, rig.mixer, 3, nullptr, kDynamicsCompress);
            for (uint32_t ch = 0; ch < 3; ++ch)
                for (uint32_t i = 0; i < kMixBlockFrames; ++i)
                {
                    const double expected =
                        reference[ch].Step(x[ch * kMixBlockFrames + i], c, 0.3, -0.5, a, r);
                    ASSERT_NEAR(rig.Out(ch)[i], expected, sse ? 2e-4 : 1e-5) << f << " " << ch << " " << i;
                }
        }
    }
}

TEST(ComputeDynamicsTest, ASteadyLevelSettlesAtThePowerLawGain)
{
    DynamicsRig rig;
    rig.state.SetParams(0.5f, -0.5f, 48, 480, 0, 48000.0f);
    // 25600 samples are over fifty times the 480-sample release, so level and gain have settled by
    // the end.
    for (uint32_t f = 0; f < 100; ++f)
    {
        std::fill(rig.In(0), rig.In(0) + kMixBlockFrames, 2.0f);
        ComputeDynamics(rig.state, rig.mixer, 1, nullptr, kDynamicsCompress);
    }
    // (2.0 / 0.5)^-0.5 = 0.5
    EXPECT_NEAR(rig.Out(0)[255], 1.0f, 1e-4f);
    EXPECT_NEAR(rig.state.smoothedGain[0], 0.5f, 5e-5f);
    EXPECT_NEAR(rig.state.envelope[0], 2.0f, 1e-4f);

    // At or below the threshold the signal passes unchanged.
    DynamicsRig quiet;
    quiet.state.SetParams(0.5f, -0.5f, 48, 480, 0, 48000.0f);
    for (uint32_t f = 0; f < 3; ++f)
    {
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            quiet.In(0)[i] = TestSignal(f * 256 + i, 7) * 0.4f;
        const std::vector<float> x(quiet.In(0), quiet.In(0) + kMixBlockFrames);
        ComputeDynamics(quiet.state, quiet.mixer, 1, nullptr, kDynamicsCompress);
        // Equality is exact: a gain of 1 with a target of 1 moves by r * 0, and x * 1 is x.
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            ASSERT_EQ(quiet.Out(0)[i], x[i]) << f << " " << i;
    }
}

TEST(ComputeDynamicsTest, GroupedChannelsShareTheStrongestOrWeakestGain)
{
    for (uint32_t mode : {kDynamicsCompress, kDynamicsExpand})
    {
        DynamicsRig rig;
        // The fifth argument, 1 here and 0 in the other tests, groups the channels. The loud
        // channel asks for 4^-0.5 = 0.5 when compressing and 4^1 = 4 when expanding.
        rig.state.SetParams(0.5f, mode == kDynamicsCompress ? -0.5f : 1.0f, 48, 480, 1, 48000.0f);
        for (uint32_t f = 0; f < 20; ++f)
        {
            for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            {
                rig.In(0)[i] = 2.0f;
                rig.In(1)[i] = 0.01f * TestSignal(i, 3);
            }
            ComputeDynamics(rig.state, rig.mixer, 2, nullptr, mode);
        }
        const float left = rig.Out(0)[200] / 2.0f;
        // The quiet signal restarts in each frame, so sample 200 of the last output is divided by
        // the same input value to recover its gain.
        const float right = rig.Out(1)[200] / (0.01f * TestSignal(200, 3));
        EXPECT_NEAR(left, right, 1e-5f) << mode;
        if (mode == kDynamicsCompress)
            EXPECT_NEAR(left, 0.5f, 1e-3f);
        else
            EXPECT_NEAR(left, 4.0f, 1e-2f); // (2 / 0.5)^1: the loud channel's gain wins
    }
}

TEST(ComputeDynamicsTest, AKeyDrivesTheDetectorAndIsClearedAfterUse)
{
    DynamicsRig rig;
    rig.state.SetParams(0.5f, -0.5f, 48, 480, 0, 48000.0f);
    alignas(16) float key[2 * kMixBlockFrames];
    for (uint32_t f = 0; f < 20; ++f)
    {
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        {
            rig.In(0)[i] = 3.0f; // loud, but the key is silent on channel 0
            rig.In(1)[i] = 0.1f;
            // Both key channels are refilled in each frame because the call leaves them at zero.
            key[i] = 0.0f;
            key[kMixBlockFrames + i] = 2.0f;
        }
        ComputeDynamics(rig.state, rig.mixer, 2, key, kDynamicsCompress);
        for (float k : key)
            ASSERT_EQ(k, 0.0f);
    }
    // Channel 0's detector sees only the silent key, so its gain stays 1. Channel 1's key of 2.0
    // gives (2.0 / 0.5)^-0.5 = 0.5, hence 0.1 * 0.5 = 0.05.
    EXPECT_EQ(rig.Out(0)[255], 3.0f);
    EXPECT_NEAR(rig.Out(1)[255], 0.05f, 1e-4f);
}
} // namespace
} // namespace ko::audio::core
