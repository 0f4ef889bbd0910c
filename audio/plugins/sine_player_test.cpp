/*
 * Drives a SinePlayer through its event, Pull and Process entry points at 48 kHz and compares the
 * samples with a phase summed up the same way. The fixture makes a fresh player for each test;
 * Play queues the event and runs the command, and Run does the Pull that must come before Process.
 */
#include "audio/plugins/sine_player.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
struct SinePlayerTest : ::testing::Test
{
    FakeMix mix{48000.0f};
    SinePlayer* p = nullptr;
    void SetUp() override { p = mix.Create<SinePlayer>(SinePlayer::Descriptor(), 0, 2); }
    void Play(double start)
    {
        ValueCell arg = ValueCell::FromDouble(start);
        static_cast<PlugIn*>(p)->OnEvent(SinePlayer::kEventPlay, &arg);
        mix.RunCommands();
    }
    uint32_t Run(int32_t frames = 256)
    {
        SinePlayer::Pull(p, &mix.mixer, 0, frames);
        return SinePlayer::Process(p, &mix.mixer, 0);
    }
};

TEST_F(SinePlayerTest, DescriptorAndDefaults)
{
    const PlugInDescriptor& d = SinePlayer::Descriptor();
    EXPECT_STREQ(d.name, "SinePlayer");
    EXPECT_EQ(d.id, 0x53696E30u); // 'Sin0'
    EXPECT_EQ(d.kind, 0);
    EXPECT_EQ(d.attributeCount, 1);
    EXPECT_EQ(d.eventCount, 2);
    EXPECT_STREQ(d.values[0].info->symbolicName, "ATTRIBUTE_SETFREQUENCY");
    EXPECT_EQ(d.values[0].maximum, 96000.0);
    EXPECT_STREQ(d.values[1].info->symbolicName, "PLAYPARAM_STARTTIME");
    EXPECT_EQ(d.values[1].maximum, 1000000000.0);
    EXPECT_EQ(p->Parameter(0), 440.0f);
    EXPECT_EQ(Run(), 0u) << "not playing: no output";
    EXPECT_EQ(mix.mixer.framesProduced, 0u);
}

TEST_F(SinePlayerTest, ZerosBeforeTheStartThenAFullScaleSine)
{
    // A quarter of the rate: each frame a quarter turn, so the peaks are exactly reached.
    p->SetParameter(0, 12000.0f);
    mix.mixer.time = 1.0;
    // The start lies 100 frames into the block that begins at time 1, so frames 0 to 99 are zeros.
    Play(1.0 + 100.0 / 48000.0);
    ASSERT_EQ(Run(), 1u);
    EXPECT_EQ(mix.mixer.framesProduced, 256u);
    EXPECT_EQ(mix.mixer.producedRate, 48000.0f);
    EXPECT_EQ(mix.mixer.channelCount, 2);
    // Same factors in the same order as in Produce: float products depend on the order, and the
    // samples are compared exactly.
    const float d = (SinePlayer::kTwoPi / 48000.0f) * 12000.0f;
    float phase = 0.0f;
    for (uint32_t i = 0; i < 256; ++i)
    {
        const float expected = i < 100 ? 0.0f : std::sin(phase);
        ASSERT_EQ(mix.In(0)[i], expected) << i;
        ASSERT_EQ(mix.In(1)[i], expected) << i;
        phase += d;
        if (phase >= SinePlayer::kTwoPi)
            phase -= SinePlayer::kTwoPi;
    }
    // The phase ran on before the start: frame 101 is a quarter turn past a whole turn count.
    EXPECT_NEAR(mix.In(0)[101], 1.0f, 1e-5f);
    // 103 is three quarter turns past 25 whole turns, the negative peak.
    EXPECT_NEAR(mix.In(0)[103], -1.0f, 1e-5f);
    EXPECT_GE(p->phase, 0.0f);
    EXPECT_LT(p->phase, SinePlayer::kTwoPi);
}

TEST_F(SinePlayerTest, TheRateRatioScalesTheStepAndStopEnds)
{
    p->SetParameter(0, 1000.0f);
    mix.mixer.rateRatio = 0.5f;
    Play(0.0);
    ASSERT_EQ(Run(3), 1u);
    const float d = (SinePlayer::kTwoPi / 48000.0f) * 1000.0f * 0.5f;
    EXPECT_EQ(mix.In(0)[1], std::sin(d));
    // The phase starts at 0 and is summed, so frame 2 has d + d.
    EXPECT_EQ(mix.In(0)[2], std::sin(d + d));
    EXPECT_EQ(mix.mixer.framesProduced, 3u);
    // Stop reads no arguments, so null is allowed here.
    static_cast<PlugIn*>(p)->OnEvent(SinePlayer::kEventStop, nullptr);
    mix.RunCommands();
    EXPECT_EQ(Run(), 0u);
}
} // namespace
} // namespace ko::audio::core
