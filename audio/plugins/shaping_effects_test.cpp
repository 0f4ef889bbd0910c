// Distortion, Phaser and SubHarmoniser.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "audio/plugins/distortion.h"
#include "audio/plugins/phaser.h"
#include "audio/plugins/plugin_test_support.h"
#include "audio/plugins/sub_harmoniser.h"

namespace ko::audio::core
{
namespace
{
// The flags argument packs three fields into one word: flags in the low byte, type from bit 8 and
// unit from bit 16, so 0x70100 stands for flags 0, type 1, unit 7. The numbers are compared as
// doubles without tolerance, so 0.7 or 0.00001 must be held in double precision to match.
void ExpectRow(const ValueDesc& v, uint32_t flags, double def, double lo, double hi)
{
    EXPECT_EQ(uint32_t(v.flags | v.type << 8 | v.unit << 16), flags);
    EXPECT_EQ(v.defaultValue.AsDouble(), def);
    EXPECT_EQ(v.minimum, lo);
    EXPECT_EQ(v.maximum, hi);
}

TEST(ShapingEffectsTest, Descriptors)
{
    const PlugInDescriptor& d = Distortion::Descriptor();
    EXPECT_EQ(d.id, 0x44737430u); // 'Dst0'
    EXPECT_EQ(d.attributeCount, 2);
    ExpectRow(d.values[0], 0x100, 1.0, 0.00001, 1000.0);
    ExpectRow(d.values[1], 0x0, 0.0, 0.0, 3.0);
    const PlugInDescriptor& p = Phaser::Descriptor();
    EXPECT_EQ(p.id, 0x50485352u); // 'PHSR'
    const int8_t phaserPairs[] = {-3, -4, -1, -1};
    EXPECT_EQ(std::memcmp(p.channelConfigurations, phaserPairs, 4), 0);
    ExpectRow(p.values[0], 0x100, 1.0, 0.0, 100.0);
    ExpectRow(p.values[1], 0x70100, 1.0, 0.0, 100.0);
    ExpectRow(p.values[2], 0x100, 0.7, 0.0, 2.0);
    ExpectRow(p.values[3], 0x100, 1.0, 0.1, 10.0);
    ExpectRow(p.values[4], 0x70100, 3000.0, 1.0, 80000.0);
    const PlugInDescriptor& s = SubHarmoniser::Descriptor();
    EXPECT_EQ(s.id, 0x53554248u); // 'SUBH'
    const int8_t subPairs[] = {1, 1, -1, -1};
    EXPECT_EQ(std::memcmp(s.channelConfigurations, subPairs, 4), 0);
    ExpectRow(s.values[0], 0x100, 2.0, 0.0, 100.0);
    for (const PlugInDescriptor* e : {&d, &p, &s})
    {
        EXPECT_EQ(e->kind, 4);
        EXPECT_EQ(e->eventCount, 0);
        EXPECT_EQ(e->processTable->pull, nullptr);
    }
}

// The expected curve is atan(drive * x) / atan(drive). With the default drive of 1, atan(1) is pi
// / 4, so full scale stays at exactly 1 while 0.001 comes out near 0.001273.
TEST(DistortionTest, SoftClipOfDriveOneMapsUnitToUnit)
{
    FakeMix mix;
    auto* p = mix.Create<Distortion>(Distortion::Descriptor(), 2, 2);
    EXPECT_EQ(p->Parameter(Distortion::kCurve), 0.0f);
    mix.In(0)[0] = 1.0f;
    mix.In(0)[1] = -1.0f;
    mix.In(0)[2] = 0.001f;
    mix.In(1)[3] = 0.5f;
    // Held before the call because Process swaps the buffers: its result lands in the former
    // output, which then is the input, and this is where mix.In reads it from.
    SampleBuffer* written = mix.mixer.output;
    EXPECT_EQ(Distortion::Process(p, &mix.mixer, 0), 1u);
    EXPECT_EQ(mix.mixer.input, written);
    EXPECT_EQ(mix.In(0)[0], 1.0f);
    EXPECT_EQ(mix.In(0)[1], -1.0f);
    EXPECT_NEAR(mix.In(0)[2], 0.001 * 4.0 / M_PI, 1e-9); // small signals gain 4 / pi
    EXPECT_NEAR(mix.In(1)[3], std::atan(0.5) / std::atan(1.0), 1e-7);
}

// A sample is multiplied by about 1.99999 and then limited to -1..1, so the limit is met at about
// 0.5000025. 0.5 stays just below and gives 0.999995, while 0.51 would reach 1.02 and is cut to 1.
TEST(DistortionTest, HardClipClampsPastTheBiasedDrive)
{
    FakeMix mix;
    auto* p = mix.Create<Distortion>(Distortion::Descriptor(), 1, 1);
    p->SetParameter(Distortion::kCurve, 2.0f);
    p->SetParameter(Distortion::kDrive, 1.0f);
    const float in[] = {0.4f, 0.51f, -0.6f, 0.5f, 3.0f};
    for (uint32_t i = 0; i < 5; ++i)
        mix.In(0)[i] = in[i];
    Distortion::Process(p, &mix.mixer, 0);
    const float gain = 1.0f + 0.9999899864196777f;
    EXPECT_EQ(mix.In(0)[0], 0.4f * gain);
    EXPECT_EQ(mix.In(0)[1], 1.0f);
    EXPECT_EQ(mix.In(0)[2], -1.0f);
    EXPECT_EQ(mix.In(0)[3], 0.5f * gain); // 1 / 1.99999 is just above one half
    EXPECT_EQ(mix.In(0)[4], 1.0f);
}

// These two curves report success but leave the buffers unswapped, so the input pointer and its
// contents both stay the same. The drive of 50 makes sure that shaping by mistake would show.
TEST(DistortionTest, CurvesOneAndThreePassTheBlockUntouched)
{
    for (float curve : {1.0f, 3.0f})
    {
        FakeMix mix;
        auto* p = mix.Create<Distortion>(Distortion::Descriptor(), 2, 2);
        p->SetParameter(Distortion::kCurve, curve);
        p->SetParameter(Distortion::kDrive, 50.0f);
        mix.FillInput(4);
        SampleBuffer* input = mix.mixer.input;
        const std::vector<float> before = mix.CopyInput();
        EXPECT_EQ(Distortion::Process(p, &mix.mixer, 0), 1u);
        EXPECT_EQ(mix.mixer.input, input);
        EXPECT_EQ(mix.CopyInput(), before);
    }
}

// With no wet part the filter is skipped, so its state stays 0, yet the counter still moves on by
// one block and the sweep keeps its time.
TEST(PhaserTest, MixZeroPassesTheInput)
{
    FakeMix mix;
    auto* p = mix.Create<Phaser>(Phaser::Descriptor(), 2, 2);
    EXPECT_EQ(p->attributes, p->values);
    p->SetParameter(Phaser::kMix, 0.0f);
    mix.FillInput(6);
    const std::vector<float> before = mix.CopyInput();
    Phaser::Process(p, &mix.mixer, 1);
    for (uint32_t i = 0; i < 2 * kMixBlockFrames; ++i)
        ASSERT_EQ(mix.mixer.input->samples[i], before[i]);
    EXPECT_EQ(p->filters[0].y1, 0.0f) << "no filtering";
    EXPECT_EQ(p->counter, 1u);
}

// The level of a sine of frequency f after many blocks through a fully wet phaser.
double NotchedLevel(float centre, float frequency)
{
    FakeMix mix;
    auto* p = mix.Create<Phaser>(Phaser::Descriptor(), 1, 1);
    p->SetParameter(Phaser::kDepth, 0.0f);
    p->SetParameter(Phaser::kMix, 1.0f);
    p->SetParameter(Phaser::kCentre, centre);
    double peak = 0.0;
    for (uint32_t block = 0; block < 40; ++block)
    {
        // The sample index runs on across blocks as block * 256 + i, so the sine has no jump at
        // block edges; a jump would put energy beside the notch and raise the peak.
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            mix.In(0)[i] = float(std::sin(2.0 * M_PI * frequency * (block * 256 + i) / 48000.0));
        Phaser::Process(p, &mix.mixer, block == 0);
        // The first 30 blocks, 7680 samples or 160 ms at 48 kHz, let the filter settle; the peak
        // is taken from the last 10.
        if (block >= 30)
            for (uint32_t i = 0; i < kMixBlockFrames; ++i)
                peak = std::max(peak, double(std::fabs(mix.In(0)[i])));
    }
    return peak;
}

// Without depth the notch stands still at the centre, so a sine there nearly vanishes and one far
// away passes.
TEST(PhaserTest, DepthZeroGivesAFixedNotchClampedTo20kHz)
{
    EXPECT_LT(NotchedLevel(1000.0f, 1000.0f), 0.01);
    EXPECT_GT(NotchedLevel(1000.0f, 8000.0f), 0.9);
    // A centre of 80 kHz notches at 20 kHz.
    EXPECT_LT(NotchedLevel(80000.0f, 20000.0f), 0.01);
    EXPECT_GT(NotchedLevel(80000.0f, 1000.0f), 0.9);
    // A centre below 10 Hz notches at 10 Hz: 1 kHz passes.
    EXPECT_GT(NotchedLevel(1.0f, 1000.0f), 0.99);
}

TEST(PhaserTest, NotchDesign)
{
    // With w = 0.5, alpha is 0.2397 and a0 is 1.2397, which gives b0 near 0.8066, b1 near -1.4158
    // and a2 near 0.6133. The equal pairs are compared exactly, so each pair must come from the
    // same value.
    const double w = 0.5;
    const BiquadCoefficients c = Phaser::DesignNotch(float(w));
    const double alpha = std::sin(w) / 2, a0 = 1 + alpha;
    EXPECT_NEAR(c.b0, 1 / a0, 1e-7);
    EXPECT_EQ(c.b2, c.b0);
    EXPECT_NEAR(c.b1, -2 * std::cos(w) / a0, 1e-7);
    EXPECT_EQ(c.a1, c.b1);
    EXPECT_NEAR(c.a2, (1 - alpha) / a0, 1e-7);
}

TEST(PhaserTest, TheLfoSweepsAndTheFirstBlockResets)
{
    FakeMix mix;
    auto* p = mix.Create<Phaser>(Phaser::Descriptor(), 2, 2);
    p->SetParameter(Phaser::kRate, 5.0f);
    p->SetParameter(Phaser::kDepth, 2.0f);
    std::vector<std::vector<float>> blocks;
    // Two runs of the same three blocks, the second begun with the reset flag again: equal output
    // proves that no filter or sweep state is left over, and the counter ends at 3, not 6.
    for (uint32_t run = 0; run < 2; ++run)
        for (uint32_t block = 0; block < 3; ++block)
        {
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < kMixBlockFrames; ++i)
                    mix.In(c)[i] = TestSignal(i, block + 1); // both channels alike
            Phaser::Process(p, &mix.mixer, block == 0);
            blocks.push_back(mix.CopyInput());
        }
    EXPECT_EQ(p->counter, 3u);
    for (uint32_t b = 0; b < 3; ++b)
        EXPECT_EQ(blocks[b], blocks[b + 3]) << "the first block resets filters and LFO";
    // One filter state runs through the channels in order, so alike channels come out apart.
    EXPECT_NE(std::vector<float>(blocks[0].begin(), blocks[0].begin() + 256),
              std::vector<float>(blocks[0].begin() + 256, blocks[0].begin() + 512));
}

TEST(PhaserTest, ParameterCommand)
{
    FakeMix mix;
    auto* p = mix.Create<Phaser>(Phaser::Descriptor(), 1, 1);
    ASSERT_TRUE(Phaser::PostSetParameters(p, &mix.system, 0.5f, 2.0f, 0.25f, 3.0f, 900.0f));
    mix.RunCommands();
    const float expected[5] = {0.5f, 2.0f, 0.25f, 3.0f, 900.0f};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(p->values[i], ValueCell::FromFloat(expected[i]));
}

TEST(SubHarmoniserTest, KeepsPositiveSamplesCappedAt1e8)
{
    FakeMix mix;
    auto* p = mix.Create<SubHarmoniser>(SubHarmoniser::Descriptor(), 1, 1);
    EXPECT_EQ(p->words[0], 0u);
    EXPECT_EQ(p->words[1], 0u);
    // Negative samples become 0, and larger ones stop at 1e8. -0.0 has to come out as +0.0, which
    // a plain float comparison would not notice because it treats the two as equal, hence the bit
    // patterns below.
    const float in[] = {-0.0f, 5e8f, -0.25f, 0.25f, 1e8f, -1e9f};
    const float expected[] = {0.0f, 1e8f, 0.0f, 0.25f, 1e8f, 0.0f};
    for (uint32_t i = 0; i < 6; ++i)
        mix.In(0)[i] = in[i];
    mix.In(1)[0] = -3.0f;
    SampleBuffer* written = mix.mixer.output;
    SubHarmoniser::Process(p, &mix.mixer, 0);
    EXPECT_EQ(mix.mixer.input, written);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(mix.In(0)[i]), std::bit_cast<uint32_t>(expected[i])) << i;
    EXPECT_EQ(mix.In(1)[0], 0.0f) << "channel 0 only";
}
} // namespace
} // namespace ko::audio::core
