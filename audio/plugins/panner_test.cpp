/*
 * Checks the panner's descriptor, its per-speaker gains, its decodes and its parameter command
 * against a fake mix. A typical test creates an instance for a channel pair, sets parameters,
 * fills the input, copies it and runs one block. Process exchanges the buffers, so results are
 * read back through the mix's input side, and the source samples have to be copied beforehand. The
 * decode tests compute the expected samples in double and allow a small tolerance, while the plain
 * gain tests demand exact equality.
 */
#include "audio/plugins/panner.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
// Gains that differ per parameter, so a crossed mapping shows.
void SetDistinctGains(Panner* p)
{
    // All eight values are exact in binary, and the negative ones also show that a gain's sign
    // survives.
    const float gains[8] = {0.5f, -1.25f, 2.0f, 0.75f, -0.375f, 1.5f, 3.0f, 0.25f};
    for (uint32_t i = 0; i < 8; ++i)
        p->SetParameter(i, gains[i]);
}

TEST(PannerTest, DescriptorAndDefaults)
{
    const PlugInDescriptor& d = Panner::Descriptor();
    EXPECT_STREQ(d.name, "Panner");
    EXPECT_EQ(d.id, 0x504E4E52u); // 'PNNR'
    EXPECT_EQ(d.kind, 4);
    EXPECT_EQ(d.attributeCount, 11);
    // The closing -1, -1 is the end marker, and the comparison covers it too.
    const int8_t pairs[] = {6, 6, 8, 8, -1, -1};
    EXPECT_EQ(std::memcmp(d.channelConfigurations, pairs, sizeof(pairs)), 0);
    EXPECT_EQ(d.processTable->pull, nullptr);
    FakeMix mix;
    auto* p = mix.Create<Panner>(d, 6, 6);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->attributes, p->values);
    // The eight gains and the lateral scale start at 1, so a new panner with equal counts leaves
    // the signal as it is.
    const float defaults[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0.785f, 2.356f};
    for (uint32_t i = 0; i < 11; ++i)
    {
        EXPECT_EQ(p->values[i], ValueCell::FromFloat(defaults[i])) << i;
        // Rebuilds the packed word given to MakeValueDesc: 0x10100 splits into flags 0, type 1 and
        // unit 1, while 0x100 has unit 0.
        EXPECT_EQ(d.values[i].flags | d.values[i].type << 8 | d.values[i].unit << 16, i < 8 ? 0x10100u : 0x100u);
    }
    // The LFE gain cannot go below zero, unlike the other seven, which reach down to -8.
    EXPECT_EQ(d.values[7].minimum, 0.0);
    EXPECT_EQ(d.values[6].minimum, -8.0);
    EXPECT_EQ(d.values[8].maximum, 2.0);
    EXPECT_EQ(d.values[10].maximum, 4.0);
}

struct SpeakerCase
{
    uint32_t count;
    // output channel c comes from input channel c times parameter gainOf[c]
    uint32_t gainOf[8];
};

TEST(PannerTest, EqualCountsApplyOneGainPerSpeaker)
{
    // For six channels the last entry is 7, because channel 5 carries the LFE and takes gain slot
    // 7 and not slot 5.
    const SpeakerCase cases[] = {
        {2, {0, 1}},
        {6, {0, 2, 1, 3, 4, 7}},
        {8, {0, 2, 1, 3, 4, 5, 6, 7}},
    };
    for (const SpeakerCase& t : cases)
    {
        FakeMix mix;
        auto* p = mix.Create<Panner>(Panner::Descriptor(), uint8_t(t.count), uint8_t(t.count));
        SetDistinctGains(p);
        mix.FillInput(t.count);
        const std::vector<float> in = mix.CopyInput();
        // Remembered before the call, since a completed block must leave this very buffer as the
        // mixer's input.
        SampleBuffer* written = mix.mixer.output;
        EXPECT_EQ(Panner::Process(p, &mix.mixer, 0), 1u);
        ASSERT_EQ(mix.mixer.input, written) << "swapped";
        for (uint32_t c = 0; c < t.count; ++c)
            for (uint32_t i = 0; i < kMixBlockFrames; i += 17)
                EXPECT_EQ(mix.In(c)[i], in[c * kMixBlockFrames + i] * p->Parameter(t.gainOf[c])) << t.count << c;
    }
}

TEST(PannerTest, SixChannelsWithLfeGainZeroSilenceOnlyTheLfe)
{
    FakeMix mix;
    auto* p = mix.Create<Panner>(Panner::Descriptor(), 6, 6);
    // The other gains keep their default of 1, so the remaining five channels must come out bit
    // for bit as they went in.
    p->SetParameter(Panner::kGainLfe, 0.0f);
    mix.FillInput(3);
    const std::vector<float> in = mix.CopyInput();
    Panner::Process(p, &mix.mixer, 0);
    for (uint32_t c = 0; c < 6; ++c)
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            ASSERT_EQ(mix.In(c)[i], c == 5 ? 0.0f : in[c * kMixBlockFrames + i]);
}

TEST(PannerTest, AnotherEqualCountPassesTheBlockUnswapped)
{
    // Four in and four out is not taken for B-format: equal counts go to the speaker gains, which
    // know no layout for 1 or 4.
    for (uint8_t count : {uint8_t(1), uint8_t(4)})
    {
        FakeMix mix;
        auto* p = mix.Create<Panner>(Panner::Descriptor(), count, count);
        SetDistinctGains(p);
        mix.FillInput(5);
        SampleBuffer* input = mix.mixer.input;
        const std::vector<float> in = mix.CopyInput();
        EXPECT_EQ(Panner::Process(p, &mix.mixer, 0), 1u);
        EXPECT_EQ(mix.mixer.input, input);
        EXPECT_EQ(mix.CopyInput(), in);
        // The output staying zero shows that the block was passed on without writing to it.
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            ASSERT_EQ(mix.Out(0)[i], 0.0f);
    }
}

// One decoded speaker: gain * (W + x X + y Y) in double.
double Speaker(const std::vector<float>& in, uint32_t i, double gain, double x, double y)
{
    // The copied channels lie one after another, so W is at i, X one block later and Y two blocks
    // later.
    return gain * (in[i] + x * in[kMixBlockFrames + i] + y * in[2 * kMixBlockFrames + i]);
}

TEST(PannerTest, StereoDecodeUsesOnlyWAndX)
{
    FakeMix mix;
    auto* p = mix.Create<Panner>(Panner::Descriptor(), 4, 2);
    SetDistinctGains(p);
    p->SetParameter(Panner::kLateralScale, 1.7f); // not used for two speakers
    p->SetParameter(Panner::kFrontAngle, 0.3f);
    mix.FillInput(7);
    const std::vector<float> in = mix.CopyInput();
    SampleBuffer* written = mix.mixer.output;
    Panner::Process(p, &mix.mixer, 0);
    EXPECT_EQ(mix.mixer.input, written);
    for (uint32_t i = 0; i < kMixBlockFrames; ++i)
    {
        // Left and right differ in the sign of X as well as in gain. Rounding errors grow with the
        // gain, so the right side, at -1.25, has the wider tolerance.
        ASSERT_NEAR(mix.In(0)[i], Speaker(in, i, 0.5, -0.7071, 0.0), 2e-6);
        ASSERT_NEAR(mix.In(1)[i], Speaker(in, i, -1.25, 0.7071, 0.0), 4e-6);
    }
}

TEST(PannerTest, SurroundDecodesPlaceTheSpeakersAtTheirAngles)
{
    const double k = 0.707;
    for (uint8_t outputs : {uint8_t(6), uint8_t(8)})
    {
        FakeMix mix;
        auto* p = mix.Create<Panner>(Panner::Descriptor(), 4, outputs);
        SetDistinctGains(p);
        // None of the three equals its default, so a decode that ignored a parameter would miss
        // the expected samples. The rear angle lies beyond pi / 2, which makes its cosine and
        // therefore d negative, about -0.416.
        const double lateral = 0.8, front = 0.6, rear = 2.2;
        p->SetParameter(Panner::kLateralScale, float(lateral));
        p->SetParameter(Panner::kFrontAngle, float(front));
        p->SetParameter(Panner::kRearAngle, float(rear));
        mix.FillInput(outputs);
        const std::vector<float> in = mix.CopyInput();
        Panner::Process(p, &mix.mixer, 0);
        const double a = k * lateral * std::sin(front), b = k * std::cos(front);
        const double c = k * lateral * std::sin(rear), d = k * std::cos(rear);
        // The side speakers' sine is 1 and their cosine is taken as exactly zero; the tiny cosine
        // the decode really gets stays within the tolerance.
        const double e = k * lateral, f = 0.0;
        for (uint32_t i = 0; i < kMixBlockFrames; i += 5)
        {
            const double tolerance = 2e-5;
            ASSERT_NEAR(mix.In(0)[i], Speaker(in, i, 0.5, -a, b), tolerance);
            ASSERT_NEAR(mix.In(2)[i], Speaker(in, i, -1.25, a, b), tolerance);
            ASSERT_NEAR(mix.In(1)[i], Speaker(in, i, 2.0, 0.0, k), tolerance);
            // The LFE takes a single multiplication and no directional terms, so it is compared
            // exactly.
            const float lfeIn = in[3 * kMixBlockFrames + i];
            if (outputs == 6)
            {
                ASSERT_NEAR(mix.In(3)[i], Speaker(in, i, 0.75, -c, d), tolerance);
                ASSERT_NEAR(mix.In(4)[i], Speaker(in, i, -0.375, c, d), tolerance);
                ASSERT_EQ(mix.In(5)[i], lfeIn * 0.25f);
            }
            else
            {
                // Here channels 3 and 4 use the fixed side angle, and the rear angle's c and d
                // appear on channels 5 and 6.
                ASSERT_NEAR(mix.In(3)[i], Speaker(in, i, 0.75, -e, f), tolerance);
                ASSERT_NEAR(mix.In(4)[i], Speaker(in, i, -0.375, e, f), tolerance);
                ASSERT_NEAR(mix.In(5)[i], Speaker(in, i, 1.5, -c, d), tolerance);
                ASSERT_NEAR(mix.In(6)[i], Speaker(in, i, 3.0, c, d), tolerance);
                ASSERT_EQ(mix.In(7)[i], lfeIn * 0.25f);
            }
        }
    }
}

TEST(PannerTest, LateralScaleZeroIgnoresX)
{
    std::vector<float> first;
    // Both runs get the same input except for X, which is silent in the first and a test signal in
    // the second. With a lateral scale of 0 the outputs must be identical.
    for (uint32_t run = 0; run < 2; ++run)
    {
        FakeMix mix;
        auto* p = mix.Create<Panner>(Panner::Descriptor(), 4, 6);
        p->SetParameter(Panner::kLateralScale, 0.0f);
        mix.FillInput(9);
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            mix.In(1)[i] = run == 0 ? 0.0f : TestSignal(i, 99);
        Panner::Process(p, &mix.mixer, 0);
        std::vector<float> out = mix.CopyInput();
        // Keeps only the six decoded channels, so whatever lies behind them in the buffer is not
        // compared.
        out.resize(6 * kMixBlockFrames);
        if (run == 0)
            first = out;
        else
            EXPECT_EQ(out, first);
    }
}

TEST(PannerTest, AnUnknownSpeakerCountGetsWTimesTheCentreGain)
{
    FakeMix mix;
    // Three outputs match no layout, so the expected factor is the centre gain, 2.0, on each of
    // them.
    auto* p = mix.Create<Panner>(Panner::Descriptor(), 4, 3);
    SetDistinctGains(p);
    mix.FillInput(11);
    const std::vector<float> in = mix.CopyInput();
    Panner::Process(p, &mix.mixer, 0);
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            ASSERT_EQ(mix.In(c)[i], in[i] * 2.0f);
    for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        ASSERT_EQ(mix.In(3)[i], 0.0f); // nothing written past the three
}

TEST(PannerTest, ParameterCommandWritesAllElevenOnTheMixerSide)
{
    FakeMix mix;
    auto* p = mix.Create<Panner>(Panner::Descriptor(), 6, 6);
    float values[11];
    // Runs from -0.3 to 0.7 in steps of 0.1, and no value equals its slot's default, so a slot
    // left unwritten would show.
    for (uint32_t i = 0; i < 11; ++i)
        values[i] = 0.1f * float(i) - 0.3f;
    ASSERT_TRUE(Panner::PostSetParameters(p, &mix.system, values));
    // The two pointers take 16 bytes and the floats 44. The last 4 pad the record from 60 to 64, a
    // multiple of the pointers' alignment.
    EXPECT_EQ(mix.system.commandBuffer.WriteOffset(), 16u + 11 * 4 + 4); // body, instance, 11 floats
    // Posting only queues the record; the instance still holds its default until the commands run.
    EXPECT_EQ(p->values[0], ValueCell::FromFloat(1.0f));
    mix.RunCommands();
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(p->values[i], ValueCell::FromFloat(values[i]));
}
} // namespace
} // namespace ko::audio::core
