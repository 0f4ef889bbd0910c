#include "audio/plugins/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
float Source(uint32_t c, uint32_t i)
{
    return TestSignal(c * 100003u + i, 9);
}

// A player of Source at a given rate above the resampler, run through the pull model.
struct ResampleRig
{
    ResampleRig() : r(mix.Create<Resample>(Resample::Descriptor(), 2, 2))
    {
        mix.mixer.scratchStart = mix.mixer.scratchCurrent = scratch.data();
        mix.mixer.scratchEnd = scratch.data() + scratch.size();
    }
    // One pass asking for n output frames; appends what came out to out.
    uint32_t Pass(uint32_t n, float playerRate = 48000.0f)
    {
        mix.mixer.rateRatio = 1.0f;
        const int32_t needed = Resample::Pull(r, &mix.mixer, 0, int32_t(n));
        const uint32_t given = std::min<uint32_t>(uint32_t(needed), kMixBlockFrames);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < given; ++i)
                mix.In(c)[i] = Source(c, played + i);
        played += given;
        mix.mixer.framesProduced = given;
        mix.mixer.producedRate = playerRate;
        mix.mixer.channelCount = 2;
        EXPECT_EQ(Resample::Process(r, &mix.mixer, 0), 1u);
        EXPECT_EQ(mix.mixer.producedRate, 48000.0f);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < mix.mixer.framesProduced; ++i)
                out[c].push_back(mix.In(c)[i]);
        return mix.mixer.framesProduced;
    }
    FakeMix mix;
    std::vector<uint8_t> scratch = std::vector<uint8_t>(kMixScratchBytes);
    Resample* r;
    uint32_t played = 0;
    std::vector<float> out[2];
};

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
    EXPECT_GT(total, 1000u);
    EXPECT_EQ(rig.r->historyHeld, 2) << "two samples wait for the next pass";
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < total; ++i)
            ASSERT_EQ(rig.out[c][i], Source(c, i)) << c << " " << i;
}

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
    EXPECT_EQ(rig.Pass(256, 24000.0f), 0u);
    EXPECT_EQ(rig.r->sourceRate, 24000.0f);
    EXPECT_EQ(rig.r->historyHeld, held) << "the history is kept";
    rig.mix.mixer.rateRatio = 1.0f;
    Resample::Pull(rig.r, &rig.mix.mixer, 0, 256);
    EXPECT_EQ(rig.r->step, 0x8000u);
    EXPECT_EQ(rig.mix.mixer.rateRatio, 0.5f);

    // Pitch 0 repeats the current sample for every frame requested.
    rig.r->SetParameter(Resample::kPitch, 0.0f);
    EXPECT_EQ(rig.Pass(100, 24000.0f), 100u);
    EXPECT_EQ(rig.r->step, 0u);
    EXPECT_EQ(rig.out[0].back(), rig.out[0][rig.out[0].size() - 100]);
}
} // namespace
} // namespace ko::audio::core
