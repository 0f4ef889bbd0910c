/*
 * Checks the two encoder descriptors and the encoding arithmetic by running the plug-in entry
 * points directly on a FakeMix. The processing tests fill the input, copy it before the call and
 * compare the result with gains worked out by hand; since Encode exchanges the buffers, encoded
 * samples are read back from the mixer's input side. Channels lie 256 samples apart in the copied
 * input. Setting framesProduced to a nonzero value keeps the input count given at creation, while
 * zero makes the plug-in take the mixer's count.
 */
#include "audio/plugins/ambisonics_encoder.h"

#include <gtest/gtest.h>

#include "audio/plugins/game_plugins.h"
#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
// Literal ids, kinds, pairs and ranges are compared on purpose, so a change to a descriptor table
// has to be repeated here.
TEST(AmbisonicsEncoderTest, Descriptors)
{
    const PlugInDescriptor& e = AmbisonicsEncoder::Descriptor();
    const PlugInDescriptor& r = AmbisonicsEncoder::RechannelDescriptor();
    EXPECT_EQ(e.id, 0x414D4245u); // 'AMBE'
    EXPECT_EQ(r.id, 0x41454E52u); // 'AENR'
    EXPECT_EQ(e.kind, 4);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(e.flagA, 0);
    EXPECT_EQ(r.flagA, 1);
    EXPECT_EQ(e.processTable->pull, nullptr);
    EXPECT_NE(r.processTable->pull, nullptr);
    // The closing -1 pair is compared as well, so a table that loses its terminator or gains a
    // pair before it fails.
    const int8_t ePairs[] = {1, 4, 2, 4, 3, 4, 4, 4, -1, -1};
    const int8_t rPairs[] = {1, 4, 2, 4, 3, 4, 4, 4, 6, 6, 8, 8, -1, -1};
    EXPECT_EQ(std::memcmp(e.channelConfigurations, ePairs, sizeof(ePairs)), 0);
    EXPECT_EQ(std::memcmp(r.channelConfigurations, rPairs, sizeof(rPairs)), 0);
    const double defaults[7] = {1, 1, 0, 1, 1, 0, 0};
    const double eRange[7] = {100, 100, 100, 1, 1, 100, 1000};
    const double rRange[7] = {100, 100, 100, 10, 1, 100, 100};
    for (uint32_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(e.values[i].defaultValue.AsDouble(), defaults[i]);
        EXPECT_EQ(r.values[i].defaultValue.AsDouble(), defaults[i]);
        EXPECT_EQ(e.values[i].maximum, eRange[i]);
        EXPECT_EQ(e.values[i].minimum, -eRange[i]);
        EXPECT_EQ(r.values[i].maximum, rRange[i]);
        EXPECT_EQ(r.values[i].minimum, -rRange[i]);
        // Puts the three fields back into the packed word given to MakeValueDesc: flags in the low
        // bits, type from bit 8, unit from bit 16.
        EXPECT_EQ(e.values[i].flags | e.values[i].type << 8 | e.values[i].unit << 16, 0x10100);
    }
    // Compares addresses, so the test fails as soon as either descriptor is added to the
    // registered list.
    for (const PlugInDescriptor* registered : RegisteredGamePlugIns())
    {
        EXPECT_NE(registered, &e);
        EXPECT_NE(registered, &r);
    }
}

// The default gains are exactly 1 or 0, which is why the samples can be compared for equality: W
// and X carry the plain sum of the inputs, Y and Z are zero.
TEST(AmbisonicsEncoderTest, DefaultsEncodeMonoAndStereo)
{
    for (uint8_t inputs : {uint8_t(1), uint8_t(2)})
    {
        FakeMix mix;
        auto* p = mix.Create<AmbisonicsEncoder>(AmbisonicsEncoder::Descriptor(), inputs, 4);
        mix.FillInput(inputs);
        const std::vector<float> in = mix.CopyInput();
        mix.mixer.framesProduced = 256;
        // Remembered before the call to show that the buffer written to is the mixer's input
        // afterwards.
        SampleBuffer* written = mix.mixer.output;
        EXPECT_EQ(AmbisonicsEncoder::Process(p, &mix.mixer, 0), 1u);
        EXPECT_EQ(mix.mixer.input, written);
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        {
            const float sum = inputs == 1 ? in[i] : in[i] + in[256 + i];
            ASSERT_EQ(mix.In(0)[i], sum);
            ASSERT_EQ(mix.In(1)[i], sum);
            ASSERT_EQ(mix.In(2)[i], 0.0f);
            ASSERT_EQ(mix.In(3)[i], 0.0f);
        }
    }
}

// With these values h * c is 0.72 and h * s is 0.54. The stereo-only gains 0.3 and 0.7 are set
// too, but must not show in the results.
TEST(AmbisonicsEncoderTest, ThreeAndFourInputsWithEveryTerm)
{
    const float P[7] = {0.5f, 0.8f, 0.6f, 0.9f, 0.3f, 0.7f, 2.0f};
    for (uint8_t inputs : {uint8_t(3), uint8_t(4)})
    {
        FakeMix mix;
        auto* p = mix.Create<AmbisonicsEncoder>(AmbisonicsEncoder::Descriptor(), inputs, 4);
        float values[7];
        std::copy(P, P + 7, values);
        AmbisonicsEncoder::PostSetParameters(&mix.system, p, values);
        mix.RunCommands();
        mix.FillInput(inputs);
        const std::vector<float> in = mix.CopyInput();
        // One frame is enough to keep the configured input count, and the loop below still expects
        // a whole encoded block.
        mix.mixer.framesProduced = 1;
        AmbisonicsEncoder::Process(p, &mix.mixer, 0);
        // The products are formed in float before widening, as Encode forms them, so the expected
        // gains carry the same rounding.
        const double hc = double(P[3] * P[1]), hs = double(P[3] * P[2]);
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        {
            auto x = [&](uint32_t c) { return double(in[c * 256 + i]); };
            ASSERT_NEAR(mix.In(0)[i], 0.5 * x(0), 1e-7);
            ASSERT_NEAR(mix.In(1)[i], hc * x(1) + hs * x(2), 1e-6);
            ASSERT_NEAR(mix.In(2)[i], hc * x(2) + hs * x(1), 1e-6);
            // Input 3 feeds Z when it exists, input 0 when there are only three. The gain 2.0 is a
            // power of two and adds no rounding, hence the tighter tolerance.
            ASSERT_NEAR(mix.In(3)[i], 2.0 * x(inputs == 4 ? 3 : 0), 1e-7);
        }
    }
}

// Gives each of the seven gains a value that shows in the result: X takes 0.72 - 0.18 = 0.54 of
// the first channel and 0.90 of the second, and Y takes 0.7 * 0.9 = 0.63 of both.
TEST(AmbisonicsEncoderTest, StereoCrossTerms)
{
    FakeMix mix;
    auto* p = mix.Create<AmbisonicsEncoder>(AmbisonicsEncoder::Descriptor(), 2, 4);
    const float values[7] = {0.5f, 0.8f, 0.6f, 0.9f, 0.3f, 0.7f, 2.0f};
    for (uint32_t i = 0; i < 7; ++i)
        p->SetParameter(i, values[i]);
    mix.FillInput(12);
    const std::vector<float> in = mix.CopyInput();
    mix.mixer.framesProduced = 1;
    AmbisonicsEncoder::Process(p, &mix.mixer, 0);
    const double hc = 0.9 * 0.8, ks = 0.3 * 0.6, mh = 0.7 * 0.9;
    for (uint32_t i = 0; i < kMixBlockFrames; ++i)
    {
        const double a = in[i], b = in[256 + i];
        ASSERT_NEAR(mix.In(0)[i], 0.5 * (a + b), 1e-6);
        ASSERT_NEAR(mix.In(1)[i], (hc - ks) * a + (ks + hc) * b, 1e-6);
        ASSERT_NEAR(mix.In(2)[i], mh * (a + b), 1e-6);
        ASSERT_NEAR(mix.In(3)[i], 2.0 * (a + b), 1e-6);
    }
}

// The instance is created for four inputs while the mixer reports one, so the outcome shows which
// count was used.
TEST(AmbisonicsEncoderTest, TheFirstPassTakesTheMixersChannelCount)
{
    FakeMix mix;
    auto* p = mix.Create<AmbisonicsEncoder>(AmbisonicsEncoder::Descriptor(), 4, 4);
    mix.mixer.framesProduced = 0;
    mix.mixer.channelCount = 1;
    mix.FillInput(2);
    const std::vector<float> in = mix.CopyInput();
    AmbisonicsEncoder::Process(p, &mix.mixer, 0);
    EXPECT_EQ(p->inputChannels, 1);
    // X tells the branches apart: with default gains mono encoding fills it from input 0, the
    // four-input branch from input 1.
    for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        ASSERT_EQ(mix.In(1)[i], in[i]) << "encoded as mono";
    EXPECT_EQ(mix.mixer.channelCount, 1) << "only the rechannelling type sets it";
}

TEST(AmbisonicsEncoderTest, RechannelLayoutsPassThroughAndReportTheirCount)
{
    for (uint8_t count : {uint8_t(6), uint8_t(8)})
    {
        FakeMix mix;
        auto* p = mix.Create<AmbisonicsEncoder>(AmbisonicsEncoder::RechannelDescriptor(), count, count);
        EXPECT_EQ(AmbisonicsEncoder::PrepareRechannel(p, &mix.mixer, 0, 173), 173);
        mix.FillInput(count);
        mix.mixer.framesProduced = 256;
        // Deliberately different from count, so the final check proves that ProcessRechannel wrote
        // the value.
        mix.mixer.channelCount = 2;
        SampleBuffer* input = mix.mixer.input;
        const std::vector<float> before = mix.CopyInput();
        EXPECT_EQ(AmbisonicsEncoder::ProcessRechannel(p, &mix.mixer, 0), 1u);
        // An unchanged pointer shows that no exchange took place, and the sample comparison that
        // nothing was altered in place.
        EXPECT_EQ(mix.mixer.input, input);
        EXPECT_EQ(mix.CopyInput(), before);
        EXPECT_EQ(mix.mixer.channelCount, count);
    }
    // A layout that is encoded must also report its output count, here 4.
    FakeMix mix;
    auto* p = mix.Create<AmbisonicsEncoder>(AmbisonicsEncoder::RechannelDescriptor(), 1, 4);
    mix.mixer.framesProduced = 256;
    AmbisonicsEncoder::ProcessRechannel(p, &mix.mixer, 0);
    EXPECT_EQ(mix.mixer.channelCount, 4);
}

TEST(AmbisonicsEncoderTest, ParameterCommandAndSecondConstruction)
{
    FakeMix mix;
    auto* p = mix.Create<AmbisonicsEncoder>(AmbisonicsEncoder::Descriptor(), 1, 4);
    // All seven values lie within the effect's ranges; the fourth and fifth are limited to 1
    // either way.
    const float values[7] = {1, 2, 3, 0.5f, -0.5f, 6, 7};
    ASSERT_TRUE(AmbisonicsEncoder::PostSetParameters(&mix.system, p, values));
    EXPECT_EQ(mix.system.commandBuffer.WriteOffset(), 48u);
    mix.RunCommands();
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(p->values[i], ValueCell::FromFloat(values[i]));
    // The second entry lays the defaults at a given offset.
    alignas(16) uint8_t memory[256];
    // The fill pattern makes untouched memory differ from the defaults; on zeroed memory the 0.0
    // expected at index 2 could pass without having been written.
    std::memset(memory, 0xBE, sizeof(memory));
    auto* q = reinterpret_cast<PlugIn*>(memory);
    // ConstructAt reads the defaults through this pointer, so it has to be set first.
    q->descriptor = &AmbisonicsEncoder::Descriptor();
    ASSERT_TRUE(AmbisonicsEncoder::ConstructAt(q, 128));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(q->attributes), memory + 128);
    EXPECT_EQ(q->attributes[0], ValueCell::FromFloat(1.0f));
    EXPECT_EQ(q->attributes[2], ValueCell::FromFloat(0.0f));
}
} // namespace
} // namespace ko::audio::core
