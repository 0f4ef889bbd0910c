/*
 * Exercises the time stretch plug-in from its helper functions up to whole mix frames, using noise
 * with a known period as the signal. The free functions that size the window and find a repeat are
 * checked directly, and so is the descriptor's table of values. The fixture then builds a real
 * instance in raw memory and drives it as a mixer would: Pull says how many input frames are
 * wanted, the test supplies them, and Process turns them into output. Since the signal repeats
 * exactly, output of any length can be compared sample by sample with a formula.
 */
#include "audio/plugins/time_stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/core/audio_core_test_support.h"
#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
// Noise that repeats every period frames; smoothed over width frames when width > 1.
float Periodic(uint32_t i, uint32_t period, uint32_t width = 1, uint32_t channel = 0)
{
    float sum = 0.0f;
    for (uint32_t k = 0; k < width; ++k)
    {
        // The hash depends only on the phase within the period, and k wraps with it, so smoothed
        // noise keeps the same period. With width 1, neighbouring frames are unrelated and a lag
        // even one frame off finds no match. The channel term gives each channel its own noise.
        uint32_t h = ((i + k) % period + channel * 7919u) * 2654435761u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        sum += float(h % 2001u) / 1000.0f - 1.0f;
    }
    return 0.8f * sum / float(width);
}

TEST(TimeStretchWindow, FramesRoundToMultiplesOfEight)
{
    struct Case
    {
        float rate, ms;
        uint32_t frames;
    };
    // The expected values fit whole frames being taken first, then the nearest multiple of 8 with
    // a tie going down. 44100 at 9 ms is 396.9, so 396, midway between 392 and 400, gives 392. 125
    // gives 128, while 48000 at 2.6 ms is 124.8, so 124, and gives 120.
    const Case cases[] = {{48000, 9, 432},  {44100, 9, 392},  {44100, 10, 440}, {48000, 1, 48},
                          {22050, 15, 328}, {32000, 7, 224},  {125000, 1, 128}, {124000, 1, 120},
                          {123000, 1, 120}, {48000, 2.6f, 120}};
    for (const Case& c : cases)
        EXPECT_EQ(TimeStretchWindowFrames(c.rate, c.ms), c.frames) << c.rate << " " << c.ms;
}

TEST(TimeStretchDescriptor, Vocabulary)
{
    const PlugInDescriptor& d = TimeStretch::Descriptor();
    EXPECT_STREQ(d.name, "TimeStretch");
    EXPECT_EQ(d.id, PlugInId("TSt0"));
    EXPECT_EQ(d.kind, kKindTimeControl);
    // These counts must hold before the loop below indexes values 0 to 3: the constructor values
    // come first and the attribute follows them.
    ASSERT_EQ(d.constructorCount, 3);
    ASSERT_EQ(d.attributeCount, 1);
    EXPECT_EQ(d.eventCount, 0);
    struct Row
    {
        const char* name;
        const char* label;
        double def, min, max;
    };
    const Row rows[] = {{"CONSTRUCTORPARAM_WINDOWSIZE", "Window Size", 9, 1, 15},
                        {"CONSTRUCTORPARAM_MULTICHANNELMODE", "MultiChannel Mode", 0, 0, 1},
                        {"CONSTRUCTORPARAM_EFFICIENCY", "Efficiency", 16, 1, 32},
                        {"ATTRIBUTE_STRETCHRATIO", "Stretch Ratio", 1, 0.5, 2}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(d.values[i].info->symbolicName, rows[i].name);
        EXPECT_STREQ(ValueDisplayName(d.values[i]), rows[i].label);
        EXPECT_FLOAT_EQ(PreparedDefault(d, d.values[i]).AsFloat(), float(rows[i].def));
        EXPECT_EQ(d.values[i].minimum, rows[i].min);
        EXPECT_EQ(d.values[i].maximum, rows[i].max);
    }
    EXPECT_STREQ(UnitDisplayName(d.values[0]), "milliseconds");
    EXPECT_STREQ(UnitDisplayName(d.values[3]), "time ratio");
    const EnumDesc* efficiency = d.values[2].info->enumeration;
    ASSERT_EQ(efficiency->count, 10u);
    const uint32_t steps[] = {1, 2, 4, 8, 12, 16, 20, 24, 28, 32};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(efficiency->values[i].value, steps[i]);
    EXPECT_STREQ(efficiency->values[9].displayName, "Efficiency 10");
    EXPECT_STREQ(d.values[1].info->enumeration->values[1].displayName, "Combine Channels");
}

TEST(TimeStretchLag, FindsThePeriod)
{
    const uint32_t n = 432;
    // Two windows long, so a window of n frames can be compared with a copy shifted by up to n.
    std::vector<float> x(2 * n);
    struct Case
    {
        uint32_t period, width, step;
    };
    // Exhaustive; a coarse candidate on the period; refined upward from 296; downward from 296.
    const Case cases[] = {{300, 1, 1}, {250, 1, 1}, {300, 1, 4}, {300, 32, 16}, {290, 32, 16}, {420, 32, 32}};
    for (const Case& c : cases)
    {
        // Starting 17 frames into the noise keeps the result from depending on the data beginning
        // at phase 0.
        for (uint32_t i = 0; i < 2 * n; ++i)
            x[i] = Periodic(i + 17, c.period, c.width);
        EXPECT_EQ(TimeStretchFindLag(x.data(), n, c.step), int32_t(c.period)) << c.period << " step " << c.step;
    }
    std::fill(x.begin(), x.end(), 0.0f);
    EXPECT_EQ(TimeStretchFindLag(x.data(), n, 16), 216); // silence: the first candidate
}

class TimeStretchTest : public ::testing::Test
{
protected:
    TimeStretch* Make(uint8_t channels, float efficiency = 16.0f, float mode = 0.0f)
    {
        // Replacing rig destroys the previous system, and the assignment to memory overwrites the
        // previous instance, so a test that calls this twice must release t first. A failed
        // construction leaves t null, which TearDown then skips.
        rig = std::make_unique<SystemRig>();
        rig->system->SetSampleRate(48000.0f);
        mix.mixer.system = rig->system;
        // The cells follow the descriptor's order: window size, multichannel mode, efficiency.
        const ValueCell cells[3] = {ValueCell::FromFloat(9.0f), ValueCell::FromFloat(mode),
                                    ValueCell::FromFloat(efficiency)};
        const PlugInSpec plugIn = {cells, &TimeStretch::Descriptor(), channels};
        // The division rounds down, so the extra words cover the remainder: 100 bytes give 12 + 2
        // words, or 112 bytes.
        memory.assign(TimeStretch::GetInstanceSize(&plugIn) / 8 + 2, 0);
        t = static_cast<TimeStretch*>(InitInstance(memory.data(), nullptr, rig->system, plugIn, channels));
        return t;
    }
    void TearDown() override
    {
        if (t != nullptr)
            TimeStretch::OnRelease(t);
    }
    // One mix frame: the input the plug-in asks for, from the signal, then its output.
    uint32_t Frame(uint32_t period, std::vector<std::vector<float>>& out)
    {
        // Rebound on every frame because the output is read back through mixer.input after
        // Process, which may by then be a different buffer.
        mix.mixer.input = &mix.buffers[0];
        mix.mixer.output = &mix.buffers[1];
        const int32_t asked = TimeStretch::Pull(t, &mix.mixer, 0, 256);
        EXPECT_GE(asked, 0);
        EXPECT_LE(asked, 256);
        for (uint32_t c = 0; c < t->channels; ++c)
            for (int32_t i = 0; i < asked; ++i)
                mix.In(c)[i] = Periodic(fed + uint32_t(i), period, 1, c);
        // The source position advances only by what was asked for, so the signal runs on without a
        // gap however the request varies between frames.
        fed += uint32_t(asked);
        mix.mixer.framesProduced = uint32_t(asked);
        EXPECT_EQ(TimeStretch::Process(t, &mix.mixer, 0), 1u);
        const uint32_t n = mix.mixer.framesProduced;
        out.resize(t->channels);
        for (uint32_t c = 0; c < t->channels; ++c)
            out[c].insert(out[c].end(), mix.mixer.input->Channel(c), mix.mixer.input->Channel(c) + n);
        return n;
    }

    std::unique_ptr<SystemRig> rig;
    FakeMix mix;
    std::vector<uint64_t> memory;
    TimeStretch* t = nullptr;
    uint32_t fed = 0;
};

TEST_F(TimeStretchTest, RatioOnePassesThroughWithoutLatency)
{
    ASSERT_NE(Make(2), nullptr);
    EXPECT_EQ(t->windowFrames, 432u);
    EXPECT_TRUE(rig->allocator.Has("ko::audio::core::TimeStretch - Samples Buffers", 0, 16));
    mix.FillInput(4);
    const std::vector<float> in = mix.CopyInput();
    EXPECT_EQ(TimeStretch::Pull(t, &mix.mixer, 0, 200), 200);
    mix.mixer.framesProduced = 200;
    // The pointer is kept to show that ratio one leaves the input buffer in place, not merely
    // equal samples in another one.
    SampleBuffer* before = mix.mixer.input;
    EXPECT_EQ(TimeStretch::Process(t, &mix.mixer, 0), 1u);
    EXPECT_EQ(mix.mixer.input, before);
    EXPECT_EQ(mix.mixer.framesProduced, 200u);
    EXPECT_EQ(mix.CopyInput(), in);
    EXPECT_EQ(t->latency, 0.0f);
}

TEST_F(TimeStretchTest, RatiosAreClampedOnlyForIndependentMultichannel)
{
    struct Case
    {
        uint8_t channels;
        float mode, asked, effective;
    };
    // Two separate channels are held to 0.75 to 1.5. Mono and combined channels reach 0.5 and 2,
    // and 1.2 lies within the narrower range, so six channels keep it.
    const Case cases[] = {{2, 0, 2.0f, 1.5f}, {2, 0, 0.5f, 0.75f}, {1, 0, 0.5f, 0.5f},
                          {1, 0, 2.0f, 2.0f}, {2, 1, 2.0f, 2.0f},  {6, 0, 1.2f, 1.2f}};
    for (const Case& c : cases)
    {
        if (t != nullptr)
            TimeStretch::OnRelease(t);
        ASSERT_NE(Make(c.channels, 16.0f, c.mode), nullptr);
        // Index 0 counts attributes alone, although the ratio is entry 3 of the descriptor's
        // values. The effective ratio is read after Pull.
        t->SetParameter(0, c.asked);
        TimeStretch::Pull(t, &mix.mixer, 0, 256);
        EXPECT_EQ(t->ratio, c.effective) << int(c.channels) << " " << c.asked;
        EXPECT_EQ(t->state, uint32_t(TimeStretch::kStretching));
    }
}

TEST_F(TimeStretchTest, StretchingAndShrinkingKeepThePitch)
{
    for (float ratio : {1.5f, 0.75f, 1.25f})
    {
        if (t != nullptr)
            TimeStretch::OnRelease(t);
        fed = 0;
        ASSERT_NE(Make(1, 1.0f), nullptr);
        t->SetParameter(0, ratio);
        std::vector<std::vector<float>> out;
        uint32_t produced = Frame(300, out);
        EXPECT_EQ(t->latency, 2.0f * 256.0f); // one frame buffered
        for (int f = 1; f < 400; ++f)
            produced += Frame(300, out);
        // The length follows the ratio (less what is still buffered or pending)...
        const double got = double(produced) / double(fed);
        EXPECT_NEAR(got, ratio, 0.03) << ratio;
        // ... and the signal is the same signal: whole periods repeated or cut.
        ASSERT_EQ(out[0].size(), produced);
        // Cutting or repeating whole periods leaves the phase unchanged, so output frame k must
        // still equal source frame k. If 300 frames are cut before output frame 1000, it holds
        // source frame 1300, and both have phase 100. The tolerance leaves room for float
        // rounding.
        uint32_t wrong = 0;
        for (uint32_t k = 0; k < produced; ++k)
            wrong += std::fabs(out[0][k] - Periodic(k, 300)) > 1e-4f;
        EXPECT_EQ(wrong, 0u) << ratio;
    }
}

TEST_F(TimeStretchTest, ReturningToOneDrainsAndThenPassesThrough)
{
    ASSERT_NE(Make(2, 1.0f), nullptr);
    t->SetParameter(0, 1.5f);
    std::vector<std::vector<float>> out;
    for (int f = 0; f < 20; ++f)
        Frame(300, out);
    // Something must still be held back here, or there would be nothing to drain.
    ASSERT_GT(t->smallestPending + int32_t(t->buffered), 0);
    t->SetParameter(0, 1.0f);
    Frame(300, out);
    EXPECT_EQ(t->state, uint32_t(TimeStretch::kDraining));
    EXPECT_EQ(t->channel[0].pending, t->channel[1].pending);
    // The limit of 10 frames makes a drain that never ends fail the test instead of hanging it.
    for (int f = 0; f < 10 && t->state != TimeStretch::kPassThrough; ++f)
        Frame(300, out);
    EXPECT_EQ(t->state, uint32_t(TimeStretch::kPassThrough));
    EXPECT_EQ(t->latency, 0.0f);
    // Both channels came out alike in length, and the signal went on without a break.
    EXPECT_EQ(out[0].size(), out[1].size());
    uint32_t wrong = 0;
    for (uint32_t k = 0; k < out[0].size(); ++k)
        wrong += std::fabs(out[0][k] - Periodic(k, 300)) > 1e-4f;
    EXPECT_EQ(wrong, 0u);
    const size_t before = out[0].size();
    Frame(300, out);
    EXPECT_EQ(out[0].size(), before + 256);
}

TEST_F(TimeStretchTest, AFailedBlockFailsTheConstruction)
{
    rig = std::make_unique<SystemRig>();
    // The count so far is the index of the next request, so the rig's own allocations succeed and
    // the first one made during construction fails. The result is not stored in t, so TearDown has
    // nothing to release.
    rig->allocator.FailAt(int64_t(rig->allocator.RequestCount()));
    const PlugInSpec plugIn = {nullptr, &TimeStretch::Descriptor(), 2};
    memory.assign(TimeStretch::GetInstanceSize(&plugIn) / 8 + 2, 0);
    EXPECT_EQ(InitInstance(memory.data(), nullptr, rig->system, plugIn, 2), nullptr);
}
} // namespace
} // namespace ko::audio::core
