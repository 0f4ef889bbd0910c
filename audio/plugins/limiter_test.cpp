/*
 * Runs the limiter on known signals and compares samples, gain and stored state with values worked
 * out by hand. LimiterRig owns the mixer and the instance; Set writes parameters directly, and Run
 * fills the input, processes one block and leaves the result in that same buffer. Repeated runs on
 * one rig continue from the earlier envelope, gain and delayed samples, which several tests rely
 * on.
 */
#include "audio/plugins/limiter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
struct LimiterRig
{
    explicit LimiterRig(uint8_t channels = 2) : p(mix.Create<Limiter>(Limiter::Descriptor(), channels, channels)) {}
    void Set(float threshold, float slope, float attackMs, float releaseMs, float mode)
    {
        p->SetParameter(Limiter::kThreshold, threshold);
        p->SetParameter(Limiter::kSlope, slope);
        p->SetParameter(Limiter::kAttackMs, attackMs);
        p->SetParameter(Limiter::kReleaseMs, releaseMs);
        p->SetParameter(Limiter::kMode, mode);
    }
    // Fills every channel with f(c, i) and runs one block; the result stays in the input buffer.
    template <typename F> void Run(F f)
    {
        for (uint32_t c = 0; c < FakeMix::kChannels; ++c)
            for (uint32_t i = 0; i < kMixBlockFrames; ++i)
                mix.In(c)[i] = f(c, i);
        SampleBuffer* input = mix.mixer.input;
        EXPECT_EQ(Limiter::Process(p, &mix.mixer, 0), 1u);
        EXPECT_EQ(mix.mixer.input, input) << "the limiter works in place";
    }
    // Must be declared before p, because members are initialised in declaration order and p is
    // created from mix.
    FakeMix mix;
    Limiter* p;
};

TEST(LimiterTest, DescriptorAndConstruction)
{
    const PlugInDescriptor& d = Limiter::Descriptor();
    EXPECT_EQ(d.id, 0x504D4C30u); // 'PML0'
    EXPECT_EQ(d.kind, 4);
    const int8_t pairs[] = {-2, -4, -1, -1};
    EXPECT_EQ(std::memcmp(d.channelConfigurations, pairs, sizeof(pairs)), 0);
    const double table[8][4] = {{0x10100, 1, 0, 1000},     {0x100, 1, 0, 1},         {0x60100, 0.04, 0.02, 10},
                                {0x60100, 100, 1, 5000},   {0x0, 0, 0, 3},           {0x10101, 0, 0, 100000},
                                {0x10101, 0, 0, 100000},   {0x10101, 0, 0, 100000}};
    ASSERT_EQ(d.attributeCount, 8);
    LimiterRig rig;
    for (uint32_t i = 0; i < 8; ++i)
    {
        const ValueDesc& v = d.values[i];
        // Rebuilds the packed number: flags in the low byte, type in the next, unit above. 0x60100
        // is unit 6, type 1 and no flags.
        EXPECT_EQ(double(v.flags | v.type << 8 | v.unit << 16), table[i][0]) << i;
        EXPECT_EQ(rig.p->values[i], ValueCell::FromFloat(float(table[i][1]))) << i;
        EXPECT_EQ(v.minimum, table[i][2]);
        EXPECT_EQ(v.maximum, table[i][3]);
    }
    EXPECT_EQ(rig.p->attackCoefficient, -1.0f);
    EXPECT_EQ(rig.p->releaseTime, -1.0f);
    EXPECT_EQ(rig.p->envelope, 0.0f);
    for (float d8 : rig.p->delayed)
        EXPECT_EQ(d8, 0.0f);
}

TEST(LimiterTest, AConstantPeakSettlesAtTheThresholdOneSampleLate)
{
    LimiterRig rig;
    // Mode 3 sets the envelope to the peak of 2 at once, so the target gain is 0.5. The gain
    // climbs there from 0 at the 1 ms release rate, 48 samples, and never overshoots, which is why
    // no output passes 1.
    rig.Set(1.0f, 1.0f, 0.02f, 1.0f, 3.0f);
    // +-2 alternating, so the delay shows in the sign.
    rig.Run([](uint32_t, uint32_t i) { return (i % 2) ? -2.0f : 2.0f; });
    EXPECT_EQ(rig.mix.In(0)[0], 0.0f); // the delayed samples start at 0
    for (uint32_t i = 1; i < kMixBlockFrames; ++i)
    {
        const float y = rig.mix.In(0)[i];
        ASSERT_LE(std::fabs(y), 1.0f + 1e-6f);
        ASSERT_TRUE((i % 2) ? y >= 0.0f : y <= 0.0f) << i; // the sign of the sample before
    }
    EXPECT_NEAR(std::fabs(rig.mix.In(0)[255]), 1.0f, 1e-4);
    // After 256 samples the distance left is 0.5 * exp(-2.2 * 256 / 48), about 4e-6.
    EXPECT_NEAR(rig.p->Parameter(Limiter::kLastGain), 0.5f, 1e-5);
    // The next block carries the last sample over.
    rig.Run([](uint32_t, uint32_t i) { return (i % 2) ? -2.0f : 2.0f; });
    // Index 255 is odd, so the sample carried over is -2, and half of it is -1.
    EXPECT_NEAR(rig.mix.In(0)[0], -1.0f, 1e-4);
    EXPECT_NEAR(rig.mix.In(1)[0], -1.0f, 1e-4);
}

TEST(LimiterTest, ASignalBelowTheThresholdPassesAtUnityGain)
{
    LimiterRig rig;
    rig.Set(0.8f, 0.5f, 0.02f, 1.0f, 3.0f);
    // A ramp of uneven values that never reaches the threshold.
    auto ramp = [](uint32_t c, uint32_t i) { return (0.05f + 0.002f * float(i % 300)) * (c % 2 ? -1.0f : 1.0f); };
    rig.Run(ramp);
    // The first block is spent raising the gain from 0 to 1; unity gain is checked on the second.
    rig.Run(ramp);
    EXPECT_NEAR(rig.p->Parameter(Limiter::kLastGain), 1.0f, 1e-5f);
    for (uint32_t i = 1; i < kMixBlockFrames; ++i)
    {
        ASSERT_NEAR(rig.mix.In(0)[i], ramp(0, i - 1), 1e-6f) << i;
        ASSERT_NEAR(rig.mix.In(1)[i], ramp(1, i - 1), 1e-6f) << i;
    }
}

TEST(LimiterTest, ASlopeOfOneHalfHalvesTheLevelAboveTheThreshold)
{
    LimiterRig rig;
    // The long release keeps the envelope from sagging between samples, so it settles almost
    // exactly on the peak of 4.
    rig.Set(1.0f, 0.5f, 0.02f, 5000.0f, 4.0f);
    for (int block = 0; block < 4; ++block)
        rig.Run([](uint32_t, uint32_t) { return 4.0f; });
    EXPECT_NEAR(rig.p->envelope, 4.0f, 1e-3);
    // exp(-(ln 4 - ln 1) * 0.5) = 0.5
    EXPECT_NEAR(rig.p->Parameter(Limiter::kLastGain), 0.5f, 1e-4);
    EXPECT_NEAR(rig.mix.In(0)[100], 2.0f, 1e-3);
}

TEST(LimiterTest, ModesOtherThanZeroToThreeActUnsmoothed)
{
    std::vector<float> reference;
    // Mode 4 comes first and becomes the reference. Modes 0, 1.5 and 7 must match it bit for bit,
    // and mode 1 must not.
    for (float mode : {4.0f, 0.0f, 1.5f, 7.0f, 1.0f})
    {
        LimiterRig rig;
        rig.Set(0.3f, 1.0f, 0.5f, 20.0f, mode);
        rig.Run([](uint32_t c, uint32_t i) { return TestSignal(c * 256 + i, 3); });
        const std::vector<float> out = rig.mix.CopyInput();
        if (reference.empty())
            reference = out;
        else if (mode == 1.0f)
            EXPECT_NE(out, reference) << "mode 1 smooths";
        else
            EXPECT_EQ(out, reference) << mode;
    }
}

// The two slopes take different paths to a gain of 0: slope 1 divides a zero threshold by the
// envelope, while slope 0.5 uses the logarithm of 0, minus infinity, which the exponential turns
// into 0.
TEST(LimiterTest, ThresholdZeroSilencesAnySignal)
{
    for (float slope : {1.0f, 0.5f})
    {
        LimiterRig rig;
        rig.Set(0.0f, slope, 0.02f, 100.0f, 4.0f);
        rig.Run([](uint32_t c, uint32_t i) { return 0.5f + TestSignal(c * 256 + i, 8) * 0.25f; });
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            ASSERT_EQ(rig.mix.In(1)[i], 0.0f) << slope;
    }
}

TEST(LimiterTest, CoefficientsFollowOnlyTheTimeThatChanged)
{
    LimiterRig rig;
    rig.Set(1.0f, 1.0f, 0.04f, 100.0f, 1.0f);
    rig.Run([](uint32_t, uint32_t) { return 0.0f; });
    auto coefficient = [](double ms) { return float(1.0 - std::exp(-2.2 / (48000.0 * ms * 0.001))); };
    EXPECT_NEAR(rig.p->attackCoefficient, coefficient(0.04), 1e-5);
    EXPECT_NEAR(rig.p->releaseCoefficient, coefficient(100.0), 1e-7);
    // The attack time alone changes next, so this planted value survives unless the release
    // coefficient is recomputed needlessly.
    rig.p->releaseCoefficient = 0.25f; // marks the cached value
    rig.p->SetParameter(Limiter::kAttackMs, 2.0f);
    rig.Run([](uint32_t, uint32_t) { return 0.0f; });
    EXPECT_NEAR(rig.p->attackCoefficient, coefficient(2.0), 1e-6);
    EXPECT_EQ(rig.p->releaseCoefficient, 0.25f);
}

TEST(LimiterTest, OutputsAreWrittenBack)
{
    LimiterRig rig;
    rig.p->attributes[Limiter::kOutputA] = ValueCell::FromFloat(12.5f);
    // -3 lies below the table's minimum of 0, so finding it again also shows that the write-back
    // does not clamp.
    rig.p->attributes[Limiter::kOutputB] = ValueCell::FromFloat(-3.0f);
    rig.Set(0.5f, 1.0f, 0.02f, 1.0f, 3.0f);
    rig.Run([](uint32_t, uint32_t) { return 1.0f; });
    EXPECT_EQ(rig.p->values[Limiter::kOutputA], ValueCell::FromFloat(12.5f));
    EXPECT_EQ(rig.p->values[Limiter::kOutputB], ValueCell::FromFloat(-3.0f));
    EXPECT_NEAR(rig.p->Parameter(Limiter::kLastGain), 0.5f, 1e-4);
}

TEST(LimiterTest, ThePeakOfAnyChannelLimitsEveryChannel)
{
    LimiterRig rig;
    rig.Set(1.0f, 1.0f, 0.02f, 1.0f, 3.0f);
    // Channel 1 peaks at 4, which gives a gain of 0.25 for both channels: 0.5 becomes 0.125 and -4
    // becomes -1.
    rig.Run([](uint32_t c, uint32_t) { return c == 1 ? -4.0f : 0.5f; });
    EXPECT_NEAR(rig.mix.In(0)[255], 0.5f * 0.25f, 1e-4);
    EXPECT_NEAR(rig.mix.In(1)[255], -1.0f, 1e-4);
}

TEST(LimiterTest, ChannelsPastTheEighthPassUnchanged)
{
    FakeMix mix;
    // A nine-channel voice: give the rig's buffers room by using channel 8 of a wider view.
    std::vector<float> wide(3 * 9 * kMixBlockFrames, 0.0f);
    // Input and output are separate stretches of one array, nine channels of 256 samples each, so
    // scratch writes cannot reach the input.
    SampleBuffer in = {&mix.system, wide.data(), 0, 256, 9};
    SampleBuffer out = {&mix.system, wide.data() + 9 * 256, 0, 256, 9};
    mix.mixer.input = &in;
    mix.mixer.output = &out;
    auto* p = mix.Create<Limiter>(Limiter::Descriptor(), 9, 9);
    p->SetParameter(Limiter::kThreshold, 0.1f);
    p->SetParameter(Limiter::kMode, 3.0f);
    for (uint32_t c = 0; c < 9; ++c)
        for (uint32_t i = 0; i < 256; ++i)
            in.Channel(c)[i] = 0.75f;
    Limiter::Process(p, &mix.mixer, 0);
    // Index 8 is the ninth channel. It must be neither scaled nor delayed, so even its first
    // sample keeps its value, while channel 7 is limited.
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(in.Channel(8)[i], 0.75f);
    EXPECT_LT(in.Channel(7)[255], 0.75f);
}

TEST(LimiterTest, ParameterCommandPostsTheModeAsAFloat)
{
    LimiterRig rig;
    ASSERT_TRUE(Limiter::PostSetParameters(rig.p, &rig.mix.system, 0.9f, 0.25f, 1.0f, 50.0f, 2));
    EXPECT_EQ(rig.mix.system.commandBuffer.WriteOffset(), 40u);
    rig.mix.RunCommands();
    const float expected[5] = {0.9f, 0.25f, 1.0f, 50.0f, 2.0f};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(rig.p->values[i], ValueCell::FromFloat(expected[i]));
    // The command carries five values, so the sixth cell must still hold its default.
    EXPECT_EQ(rig.p->values[5], ValueCell::FromFloat(0.0f));
}
} // namespace
} // namespace ko::audio::core
