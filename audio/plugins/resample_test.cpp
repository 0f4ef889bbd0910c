/*
 * Checks both rate changers by streaming a repeatable signal through them in passes, as a player
 * above them would. RateRig asks Pull how many source frames a pass needs, writes them into the
 * mix's input buffer up to one block, calls Process and gathers what comes out. Tests can then
 * compare a stream across pass borders with values worked out from the source, or read the
 * instance's fields to check steps, limits and history.
 */
#include "audio/plugins/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
// The offset of 100003 keeps the two channels on separate stretches of the test signal, so a
// mix-up between them shows up as wrong samples.
float Source(uint32_t c, uint32_t i)
{
    return TestSignal(c * 100003u + i, 9);
}

// A player of Source at a given rate above the resampler, run through the pull model.
template <typename T> struct RateRig
{
    // The initializer can use mix because mix is declared before r and so is built first.
    explicit RateRig(const ValueCell* cells = nullptr) : r(mix.Create<T>(T::Descriptor(), 2, 2, cells))
    {
        mix.mixer.scratchStart = mix.mixer.scratchCurrent = scratch.data();
        mix.mixer.scratchEnd = scratch.data() + scratch.size();
    }
    // One pass asking for n output frames; appends what came out to out.
    uint32_t Pass(uint32_t n, float playerRate = 48000.0f)
    {
        // Pull multiplies into rateRatio, so without this reset the ratio would build up from pass
        // to pass.
        mix.mixer.rateRatio = 1.0f;
        const int32_t needed = T::Pull(r, &mix.mixer, 0, int32_t(n));
        // A first request for 256 frames at unity is 256 + 2 = 258, which can exceed one block;
        // the rest is not supplied, and the pass then comes out shorter.
        const uint32_t given = std::min<uint32_t>(uint32_t(needed), kMixBlockFrames);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < given; ++i)
                mix.In(c)[i] = Source(c, played + i);
        played += given;
        mix.mixer.framesProduced = given;
        mix.mixer.producedRate = playerRate;
        mix.mixer.channelCount = 2;
        EXPECT_EQ(T::Process(r, &mix.mixer, 0), 1u);
        EXPECT_EQ(mix.mixer.producedRate, 48000.0f);
        // Read through In because Process has exchanged the buffers, which puts its output on the
        // input side. After a new rate framesProduced is 0 and nothing is added.
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < mix.mixer.framesProduced; ++i)
                out[c].push_back(mix.In(c)[i]);
        return mix.mixer.framesProduced;
    }
    FakeMix mix;
    std::vector<uint8_t> scratch = std::vector<uint8_t>(kMixScratchBytes);
    T* r;
    uint32_t played = 0;
    std::vector<float> out[2];
};
using ResampleRig = RateRig<Resample>;
using HqRig = RateRig<ResampleHQ>;

TEST(ResampleTest, DescriptorAndConstruction)
{
    const PlugInDescriptor& d = Resample::Descriptor();
    EXPECT_STREQ(d.name, "Resample");
    EXPECT_EQ(d.id, 0x52737030u); // 'Rsp0'
    EXPECT_EQ(d.kind, 2);
    EXPECT_EQ(d.Attributes()[0].unit, 2);
    EXPECT_EQ(d.Attributes()[0].maximum, 32.0);
    ResampleRig rig;
    EXPECT_EQ(rig.r->Parameter(Resample::kPitch), 1.0f);
    EXPECT_EQ(rig.r->latency, 6.0f);
    EXPECT_EQ(rig.r->tail, 6.0f);
    EXPECT_EQ(rig.r->sourceRate, 48000.0f);
    EXPECT_EQ(rig.r->cachedRate, -1.0f);
    EXPECT_EQ(rig.r->tapsNeeded, 2);
    EXPECT_EQ(rig.r->historyHeld, 0);
}

TEST(ResampleTest, MaximumOutput)
{
    // The last row sits on an edge: (257 * 65536 - 65535 - 1) / 0x40000 is exactly 64. A single
    // sample yields nothing, as linear interpolation needs two.
    struct Case
    {
        uint32_t s, t, phase, step, frames;
    } cases[] = {
        {10, 2, 0, 0x10000, 8},     {10, 2, 0x8000, 0x8000, 16}, {1, 2, 0, 0x10000, 0},
        {0, 2, 0, 0x10000, 0},      {5, 2, 0, 0, 8192},          {258, 2, 0, 0x10000, 256},
        {258, 2, 0xFFFF, 0x40000, 64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Resample::MaximumOutput(c.s, c.t, c.phase, c.step), c.frames) << c.s << " " << c.phase;
}

TEST(ResampleTest, UnityPitchCopiesTheStreamExactly)
{
    ResampleRig rig;
    uint32_t total = 0;
    for (int pass = 0; pass < 6; ++pass)
        total += rig.Pass(256);
    EXPECT_EQ(rig.r->step, 0x10000u);
    // A lower bound rather than 6 * 256, because the first pass may come out short while the
    // two-sample history fills.
    EXPECT_GT(total, 1000u);
    EXPECT_EQ(rig.r->historyHeld, 2) << "two samples wait for the next pass";
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < total; ++i)
            ASSERT_EQ(rig.out[c][i], Source(c, i)) << c << " " << i;
}

// The first request is 128 + 2 = 130 frames. Two of them stay held, so later requests are 128, and
// outputs near a pass border can still interpolate between samples from different passes.
TEST(ResampleTest, HalfPitchInterpolatesAcrossPasses)
{
    ResampleRig rig;
    rig.r->SetParameter(Resample::kPitch, 0.5f);
    for (int pass = 0; pass < 4; ++pass)
        EXPECT_EQ(rig.Pass(256), 256u);
    EXPECT_EQ(rig.r->step, 0x8000u);
    for (uint32_t i = 0; i < 1024; ++i)
    {
        const float a = Source(1, i / 2);
        const float b = Source(1, i / 2 + 1);
        const float want = i % 2 == 0 ? a : a + 0.5f * (b - a);
        ASSERT_NEAR(rig.out[1][i], want, 1e-4f) << i;
    }
}

TEST(ResampleTest, HighPitchIsLimitedToRatioFour)
{
    ResampleRig rig;
    rig.r->SetParameter(Resample::kPitch, 32.0f);
    rig.mix.mixer.rateRatio = 1.0f;
    // 64 frames at the capped ratio need 64 * 4 + 2 = 258 source frames, not the 2050 that ratio
    // 32 would ask for.
    EXPECT_EQ(Resample::Pull(rig.r, &rig.mix.mixer, 0, 64), 258);
    EXPECT_EQ(rig.r->step, 0x40000u);
    EXPECT_EQ(rig.r->effectiveRatio, 4.0f);
    EXPECT_EQ(rig.r->cachedRate, 32.0f);
    EXPECT_EQ(rig.mix.mixer.rateRatio, 4.0f);
}

TEST(ResampleTest, ANewSourceRateIsAnnouncedWithNoFrames)
{
    ResampleRig rig;
    rig.Pass(256);
    const uint8_t held = rig.r->historyHeld;
    // This pass still pulls with the old 48000 Hz, and only its Process learns of the new rate.
    // The Pull called by hand below is the first to use it, giving 24000 / 48000 = 0.5.
    EXPECT_EQ(rig.Pass(256, 24000.0f), 0u);
    EXPECT_EQ(rig.r->sourceRate, 24000.0f);
    EXPECT_EQ(rig.r->historyHeld, held) << "the history is kept";
    rig.mix.mixer.rateRatio = 1.0f;
    Resample::Pull(rig.r, &rig.mix.mixer, 0, 256);
    EXPECT_EQ(rig.r->step, 0x8000u);
    EXPECT_EQ(rig.mix.mixer.rateRatio, 0.5f);

    // Pitch 0 repeats the current sample for every frame requested.
    rig.r->SetParameter(Resample::kPitch, 0.0f);
    // With step 0 the two held samples already cover the request, so Pull asks for none. The
    // comparison below takes the last and the first of this pass's 100 outputs.
    EXPECT_EQ(rig.Pass(100, 24000.0f), 100u);
    EXPECT_EQ(rig.r->step, 0u);
    EXPECT_EQ(rig.out[0].back(), rig.out[0][rig.out[0].size() - 100]);
}
TEST(ResampleHqTest, MethodsFromParametersOrClassDefaults)
{
    {
        HqRig rig;
        EXPECT_STREQ(ResampleHQ::Descriptor().name, "ResampleHQ");
        EXPECT_EQ(ResampleHQ::Descriptor().id, 0x52736830u); // 'Rsh0'
        EXPECT_EQ(ResampleHQ::Descriptor().kind, 2);
        EXPECT_EQ(ResampleHQ::Descriptor().Attributes()[1].maximum, 96000.0);
        EXPECT_EQ(rig.r->Parameter(ResampleHQ::kCutoff), 96000.0f);
        EXPECT_EQ(rig.r->tapsNeeded, 2);
        EXPECT_EQ(rig.r->historyLength, 6);
        EXPECT_EQ(rig.r->historyHeld, 0);
        EXPECT_EQ(rig.r->startOffset, 0u);
        EXPECT_EQ(rig.r->latency, 6.0f);
        EXPECT_EQ(rig.r->tail, 6.0f);
        EXPECT_EQ(rig.r->filter, 0.0f);
    }
    ResampleHQ::SetDefaultResampleMethod(1);
    ResampleHQ::SetDefaultResampleLPF(1);
    {
        HqRig rig;
        EXPECT_EQ(rig.r->tapsNeeded, 4);
        EXPECT_EQ(rig.r->historyLength, 8);
        EXPECT_EQ(rig.r->historyHeld, 1);
        EXPECT_EQ(rig.r->startOffset, 1u);
        EXPECT_EQ(rig.r->latency, 8.0f);
        EXPECT_EQ(rig.r->filter, 1.0f);
    }
    // Back to the initial values, because the defaults outlive this test. The cells below then
    // select cubic against a linear default.
    ResampleHQ::SetDefaultResampleMethod(0);
    ResampleHQ::SetDefaultResampleLPF(0);
    const ValueCell cells[2] = {ValueCell::FromFloat(1.0f), ValueCell::FromFloat(0.0f)};
    HqRig rig(cells);
    EXPECT_EQ(rig.r->tapsNeeded, 4);
    EXPECT_EQ(rig.r->filter, 0.0f);
}

TEST(ResampleHqTest, CubicCopiesAtUnityAndInterpolatesAtHalfPitch)
{
    const ValueCell cubic[2] = {ValueCell::FromFloat(1.0f), ValueCell::FromFloat(0.0f)};
    {
        HqRig rig(cubic);
        uint32_t total = 0;
        for (int pass = 0; pass < 5; ++pass)
            total += rig.Pass(256);
        EXPECT_GT(total, 1000u);
        // Output starts at Source(0, 0) although a zero leads the history, since the cubic's first
        // position is sample 1.
        for (uint32_t i = 0; i < total; ++i)
            ASSERT_FLOAT_EQ(rig.out[0][i], Source(0, i)) << i;
    }
    HqRig rig(cubic);
    rig.r->SetParameter(ResampleHQ::kPitch, 0.5f);
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(rig.Pass(256), 256u);
    auto x = [](int32_t i) { return i < 0 ? 0.0f : Source(1, uint32_t(i)); };
    // Odd outputs fall halfway between samples. Output 1 has the leading zero as its p, 255 and
    // 257 lie on either side of the first pass border, and 511 ends the second pass.
    for (uint32_t k : {1u, 3u, 255u, 257u, 511u, 701u})
    {
        const int32_t i = int32_t(k / 2);
        const float p = x(i - 1), a = x(i), b = x(i + 1), c = x(i + 2);
        const float t = 0.5f;
        const float c1 = (b - p) / 2, c2 = (2 * p - 5 * a + 4 * b - c) / 2, c3 = (3 * (a - b) - p + c) / 2;
        EXPECT_NEAR(rig.out[1][k], ((c3 * t + c2) * t + c1) * t + a, 1e-5f) << k;
        EXPECT_FLOAT_EQ(rig.out[1][k - 1], a) << "whole positions copy";
    }
}

TEST(ResampleHqTest, LowPassCutoffFollowsTheDirection)
{
    const ValueCell linearFiltered[2] = {ValueCell::FromFloat(0.0f), ValueCell::FromFloat(1.0f)};
    {
        // Downsampling by 2 at 48000: 48000 / 4 / 1.5 = 8000 Hz at the source rate.
        HqRig rig(linearFiltered);
        rig.r->SetParameter(ResampleHQ::kPitch, 2.0f);
        rig.Pass(128);
        EXPECT_NEAR(rig.r->cachedW, 8000.0f * 6.2831853f / 48000.0f, 1e-6f);
        BiquadCoefficients want;
        BiquadDesignLowPass(want, rig.r->cachedW);
        EXPECT_EQ(rig.r->coefficients.b0, want.b0);
        EXPECT_EQ(rig.r->coefficients.a1, want.a1);
        // The input was filtered before the interpolation: the first output is b0 x the first sample.
        EXPECT_NEAR(rig.out[0][0], want.b0 * Source(0, 0), 1e-6f);
    }
    {
        // Upsampling by 2: 24000 / 2 / 1.5 = 8000 Hz, but at the output rate; the cutoff value wins.
        HqRig rig(linearFiltered);
        rig.r->SetParameter(ResampleHQ::kPitch, 0.5f);
        rig.r->SetParameter(ResampleHQ::kCutoff, 4000.0f);
        rig.Pass(256);
        EXPECT_NEAR(rig.r->cachedW, 4000.0f * 6.2831853f / 48000.0f, 1e-6f);
        EXPECT_NEAR(rig.out[0][0], rig.r->coefficients.b0 * Source(0, 0), 1e-6f) << "the output is filtered";
    }
    {
        HqRig rig(linearFiltered);
        // At unity a cutoff of 0 wins over the 16000 Hz derived from the rates, and the floor
        // kLowestW then replaces it.
        rig.r->SetParameter(ResampleHQ::kCutoff, 0.0f);
        rig.Pass(256);
        EXPECT_EQ(rig.r->cachedW, 0.0031415929f);
    }
}
} // namespace
} // namespace ko::audio::core
