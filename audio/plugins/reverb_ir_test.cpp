#include "audio/plugins/reverb_ir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/core/convolution_test_support.h"
#include "audio/plugins/plugin_test_support.h"
#include "core/jobs/job_test_support.h"

namespace ko::audio::core
{
namespace
{
std::vector<std::vector<float>> Response(uint32_t channels, uint32_t length, uint32_t seed)
{
    std::vector<std::vector<float>> h(channels, std::vector<float>(length));
    for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t n = 0; n < length; ++n)
            h[c][n] = TestSignal(n, seed + c) * std::exp(-float(n) / 300.0f);
    return h;
}

struct ReverbRig
{
    ReverbRig(uint8_t in, uint8_t out, bool enveloping = false)
    {
        mix.system.allocator = &allocator;
        const ValueCell cells[2] = {ValueCell::FromFloat(0.0f), ValueCell::FromFloat(enveloping ? 1.0f : 0.0f)};
        reverb = mix.Create<ReverbIR1>(ReverbIR1::Descriptor(), in, out, cells);
    }
    ~ReverbRig()
    {
        reverb->OnRelease();
        EXPECT_EQ(allocator.Outstanding(), 0);
    }
    // A file in low memory, as the game's loaded data lies.
    uint8_t* File(const std::vector<uint8_t>& bytes)
    {
        files.push_back(std::make_unique<LowCopy>(bytes));
        return const_cast<uint8_t*>(files.back()->data());
    }
    void Frame() { reverb->descriptor->processTable->process(reverb, &mix.mixer, 0); }

    jobs_test::RecordingAllocator allocator;
    FakeMix mix;
    ReverbIR1* reverb = nullptr;
    std::vector<std::unique_ptr<LowCopy>> files;
};

TEST(ReverbIrTest, DescriptorFollowsTheTable)
{
    const PlugInDescriptor& d = ReverbIR1::Descriptor();
    EXPECT_STREQ(d.name, "ReverbIR1");
    EXPECT_EQ(d.id, 0x52495231u);
    EXPECT_EQ(d.kind, 4);
    EXPECT_EQ(d.constructorCount, 2);
    EXPECT_EQ(d.attributeCount, 8);
    EXPECT_EQ(d.eventCount, 3);
    const char* names[] = {"CONSTRUCTORPARAM_MAXREVERBLENGTH",
                           "CONSTRUCTORPARAM_ENVELOPINGMODE",
                           "ATTRIBUTE_REVERB0GAIN",
                           "ATTRIBUTE_REVERB1GAIN",
                           "ATTRIBUTE_REVERB0ENVELOPETYPE",
                           "ATTRIBUTE_REVERB0ENVELOPESTARTLEVEL",
                           "ATTRIBUTE_REVERB0ENVELOPELENGTH",
                           "ATTRIBUTE_REVERB1ENVELOPETYPE",
                           "ATTRIBUTE_REVERB1ENVELOPESTARTLEVEL",
                           "ATTRIBUTE_REVERB1ENVELOPELENGTH",
                           "APPLYREVERBPARAM_REVERBFILE",
                           "APPLYREVERBPARAM_REVERBNUMBER",
                           "APPLYREVERBPARAM_REVERBFILESIZE",
                           "STOPREVERB1PARAM_REVERBNUMBER"};
    for (uint32_t i = 0; i < 14; ++i)
        EXPECT_STREQ(d.values[i].info->symbolicName, names[i]) << i;
    EXPECT_STREQ(d.events[0].info->symbolicName, "EVENT_APPLYREVERB");
    EXPECT_STREQ(d.events[2].info->symbolicName, "EVENT_STOPREVERB1");
    EXPECT_EQ(d.events[0].parameterCount, 3);
    EXPECT_EQ(d.events[1].parameterCount, 0);
    EXPECT_EQ(d.values[8].maximum, 100.0); // reverb 1's start level
    EXPECT_EQ(d.values[1].maximum, 1.0);
    EXPECT_EQ(SuggestedMaximum(d.values[1]), 1.0);
    EXPECT_EQ(SuggestedMaximum(d.values[0]), 100.0);
    EXPECT_STREQ(d.values[1].info->enumeration->values[1].symbolicName, "ENVELOPINGMODEPARAM_ENABLE");
    EXPECT_EQ(d.values[5].maximum, 10.0);  // reverb 0's
    ReverbRig rig(1, 2);
    const float defaults[8] = {1, 0, 0, 1, 1, 0, 1, 1};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(rig.reverb->Parameter(i), defaults[i]) << i;
    EXPECT_EQ(rig.reverb->running, 0u);
    EXPECT_EQ(rig.reverb->firstLoad, 1);
}

TEST(ReverbIrTest, FilesAreCheckedAgainstTheirSize)
{
    const TestSpectra s = BuildSpectra(Response(2, 600, 1), 256);
    const std::vector<uint8_t> good = BuildReverbFile(s, 256);
    ASSERT_EQ(good.size(), 48u + 3u * 2u * s.channelBytes);
    struct Case
    {
        const char* what;
        uint32_t offset; // of a big-endian word to replace; ~0 for none
        uint32_t value;
        int32_t sizeChange;
        bool ok;
    };
    const Case cases[] = {
        {"good", ~0u, 0, 0, true},
        {"one byte short", ~0u, 0, -1, false},
        {"header only", ~0u, 0, -int32_t(good.size()) + 48, false},
        {"no channels", 0, 0, 0, false},
        {"nine channels", 0, 9, 0, false},
        {"one channel of two", 0, 1, 0, true},
        {"no length", 12, 0, 0, false},
        {"longer than the data", 12, 769, 0, false},
        {"block not a power of two", 20, 300, 0, false},
        {"block below 256", 20, 128, 0, false},
        {"block above 65536", 20, 131072, 0, false},
        {"spectrum bytes too few", 28, ConvolutionChannelBytes(256) - 2, 0, false},
        {"spectrum bytes odd", 28, ConvolutionChannelBytes(256) + 1, 0, false},
        {"huge spectra", 28, 0x80000000u, 0, false},
        {"scale not a number", 4, 0x7FC00000u, 0, false},
        {"progress all", 32, 0, 0, true},
        {"progress two", 32, uint32_t(-2), 0, true},
        {"progress past the end", 32, uint32_t(-3), 0, false},
        {"progress garbage", 32, 5, 0, false},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> file = good;
        if (c.offset != ~0u)
            PutBigEndian32(file.data() + c.offset, c.value);
        ReverbFileHeader header = {};
        const uint32_t size = uint32_t(int64_t(file.size()) + c.sizeChange);
        EXPECT_EQ(ReadReverbFile(file.data(), size, header), c.ok) << c.what;
        if (c.ok)
        {
            EXPECT_EQ(header.w[5], 256u) << c.what;
            EXPECT_EQ(header.w[3], 600u) << c.what;
            EXPECT_EQ(header.w[7], s.channelBytes) << c.what;
            EXPECT_EQ(header.w[4], 48000u) << c.what;
            EXPECT_EQ(header.conversionWord, file.data() + 32);
            EXPECT_EQ(header.segments, file.data() + 48);
        }
    }
    ReverbFileHeader header = {};
    EXPECT_FALSE(ReadReverbFile(nullptr, 4096, header));
}

TEST(ReverbIrTest, AnAppliedResponsePlaysFromTheNextFrame)
{
    ReverbRig rig(1, 2);
    const auto h = Response(1, 700, 3);
    const TestSpectra s = BuildSpectra(h, 256);
    std::vector<uint8_t> bytes = BuildReverbFile(s, 256);
    uint8_t* file = rig.File(bytes);
    ValueCell args[3] = {ValueCell::FromPointer(file), ValueCell::FromFloat(0.0f),
                         ValueCell::FromUnsigned(uint32_t(bytes.size()))};
    rig.reverb->OnEvent(ReverbIR1::kEventApplyReverb, args);
    EXPECT_EQ(rig.reverb->slotState[0], ReverbIR1::kIdle);
    rig.mix.RunCommands();
    EXPECT_EQ(rig.reverb->slotState[0], ReverbIR1::kApplied);
    EXPECT_EQ(rig.reverb->latency, 0.0f);
    EXPECT_EQ(rig.reverb->tail, 700.0f);
    std::vector<float> x, y[2];
    for (uint32_t f = 0; f < 8; ++f)
    {
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        {
            rig.mix.In(0)[i] = f < 4 ? TestSignal(f * 256 + i, 9) : 0.0f;
            x.push_back(rig.mix.In(0)[i]);
        }
        rig.Frame();
        EXPECT_EQ(rig.reverb->slotState[0], ReverbIR1::kPlaying);
        EXPECT_EQ(rig.reverb->running, 1u);
        for (uint32_t c = 0; c < 2; ++c)
            y[c].insert(y[c].end(), rig.mix.In(c), rig.mix.In(c) + kMixBlockFrames);
    }
    const std::vector<double> expected = Convolve(x, h[0], 256);
    for (uint32_t c = 0; c < 2; ++c)
        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR(y[c][n], expected[n], 5e-3) << c << " " << n;
    // The shared data has been brought to host order, one segment a frame.
    EXPECT_EQ(file[32] | file[33] | file[34] | file[35], 0);
    EXPECT_EQ(std::memcmp(file + 48, s.bytes.data(), s.bytes.size()), 0);
}

TEST(ReverbIrTest, ASecondSlotMixesInAndStopsLeaveTheOtherPlaying)
{
    ReverbRig rig(1, 1);
    const auto h0 = Response(1, 500, 4), h1 = Response(1, 300, 5);
    const TestSpectra s0 = BuildSpectra(h0, 256), s1 = BuildSpectra(h1, 256);
    const std::vector<uint8_t> b0 = BuildReverbFile(s0, 256), b1 = BuildReverbFile(s1, 256);
    uint8_t* f0 = rig.File(b0);
    uint8_t* f1 = rig.File(b1);
    rig.reverb->SetParameter(ReverbIR1::kReverb1Gain, 0.5f);
    rig.reverb->Apply(f0, 0.0f, uint32_t(b0.size()));
    std::vector<float> x, y;
    auto frame = [&](uint32_t f) {
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        {
            rig.mix.In(0)[i] = TestSignal(f * 256 + i, 10);
            x.push_back(rig.mix.In(0)[i]);
        }
        rig.Frame();
        y.insert(y.end(), rig.mix.In(0), rig.mix.In(0) + kMixBlockFrames);
    };
    frame(0);
    frame(1);
    const uint32_t convertedBefore = rig.reverb->engine.slots[0].converted;
    // Slot 1 into the running engine: slot 0's tail is kept.
    rig.reverb->Apply(f1, 1.9f, uint32_t(b1.size()));
    EXPECT_EQ(rig.reverb->slotState[1], ReverbIR1::kApplied);
    EXPECT_EQ(rig.reverb->slotState[0], ReverbIR1::kPlaying);
    EXPECT_EQ(rig.reverb->tail, 500.0f);
    for (uint32_t f = 2; f < 8; ++f)
        frame(f);
    EXPECT_EQ(rig.reverb->engine.slots[0].converted, convertedBefore);
    EXPECT_EQ(convertedBefore, 2u);
    // Loaded on frame 2, slot 1 adds its response at half gain to the input from the block then
    // transformed (frame 1's) on: one more of its segments takes part each block.
    const std::vector<double> a = Convolve(x, h0[0], 256);
    std::vector<float> late(x.size(), 0.0f);
    for (size_t n = 256; n < x.size(); ++n)
        late[n] = x[n];
    const std::vector<double> b = Convolve(late, h1[0], 256);
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_NEAR(y[n], a[n] + 0.5 * b[n], 5e-3) << n;

    // Stopping slot 0 while slot 1 plays: requested now, idle one frame later.
    rig.reverb->Stop(0.0f);
    EXPECT_EQ(rig.reverb->slotState[0], ReverbIR1::kStopRequested);
    frame(8);
    EXPECT_EQ(rig.reverb->slotState[0], ReverbIR1::kIdle);
    EXPECT_EQ(rig.reverb->slotState[1], ReverbIR1::kPlaying);
    EXPECT_EQ(rig.reverb->engine.slots[0].segments, nullptr);
    // All stops at once.
    ASSERT_TRUE(ReverbIR1::PostStop(rig.reverb, -1.0f));
    rig.mix.RunCommands();
    EXPECT_EQ(rig.reverb->slotState[1], ReverbIR1::kIdle);
    EXPECT_EQ(rig.reverb->running, 0u);
    frame(9);
    for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        ASSERT_EQ(y[9 * 256 + i], 0.0f);
    // The next apply starts from clean buffers.
    rig.reverb->Apply(f0, 0.0f, uint32_t(b0.size()));
    EXPECT_EQ(rig.reverb->engine.primed, 0);
    EXPECT_EQ(rig.reverb->engine.ringPosition, 0u);
    EXPECT_EQ(rig.reverb->firstLoad, 1);
}

TEST(ReverbIrTest, LatencyAndTailFromTheHeader)
{
    ReverbRig rig(2, 2);
    const TestSpectra s = BuildSpectra(Response(2, 3000, 6), 1024);
    const std::vector<uint8_t> bytes = BuildReverbFile(s, 1024);
    uint8_t* file = rig.File(bytes);
    rig.reverb->Apply(file, 0.0f, uint32_t(bytes.size()));
    EXPECT_EQ(rig.reverb->latency, 768.0f);
    EXPECT_EQ(rig.reverb->tail, 768.0f + 3000.0f);
    EXPECT_EQ(rig.reverb->engine.block, 1024u);
    // A response with another block cannot join the running engine: that slot stays idle.
    const TestSpectra other = BuildSpectra(Response(1, 600, 7), 256);
    const std::vector<uint8_t> otherBytes = BuildReverbFile(other, 256);
    rig.reverb->Apply(rig.File(otherBytes), 1.0f, uint32_t(otherBytes.size()));
    EXPECT_EQ(rig.reverb->slotState[1], ReverbIR1::kIdle);
    EXPECT_EQ(rig.reverb->slotState[0], ReverbIR1::kApplied);
}

TEST(ReverbIrTest, ABadFileLeavesTheSlotIdleAndStopsWhatItPlayed)
{
    ReverbRig rig(1, 1);
    const TestSpectra s = BuildSpectra(Response(1, 600, 8), 256);
    const std::vector<uint8_t> bytes = BuildReverbFile(s, 256);
    uint8_t* file = rig.File(bytes);
    rig.reverb->Apply(file, 0.0f, uint32_t(bytes.size()) - 1);
    EXPECT_EQ(rig.reverb->slotState[0], ReverbIR1::kIdle);
    rig.mix.FillInput(1);
    rig.Frame();
    EXPECT_EQ(rig.reverb->running, 0u);
    EXPECT_EQ(rig.mix.In(0)[10], 0.0f);

    rig.reverb->Apply(file, 0.0f, uint32_t(bytes.size()));
    rig.Frame();
    ASSERT_EQ(rig.reverb->slotState[0], ReverbIR1::kPlaying);
    // A bad replacement: the old response may be freed once the command ran, so nothing plays.
    rig.reverb->Apply(file, 0.0f, 10);
    EXPECT_EQ(rig.reverb->slotState[0], ReverbIR1::kIdle);
    EXPECT_EQ(rig.reverb->running, 0u);
    EXPECT_EQ(rig.reverb->engine.slots[0].segments, nullptr);

    // Slot numbers outside 0 and 1 are ignored.
    rig.reverb->Apply(file, 2.0f, uint32_t(bytes.size()));
    rig.reverb->Apply(file, -1.0f, uint32_t(bytes.size()));
    EXPECT_EQ(rig.reverb->slotState[0], ReverbIR1::kIdle);
    EXPECT_EQ(rig.reverb->slotState[1], ReverbIR1::kIdle);
}

TEST(ReverbIrTest, EnvelopesFollowTheAttributes)
{
    ReverbRig rig(1, 1, true);
    EXPECT_EQ(rig.reverb->enveloping, 1);
    const TestSpectra s = BuildSpectra(Response(1, 4 * 256, 9), 256);
    const std::vector<uint8_t> bytes = BuildReverbFile(s, 256);
    rig.reverb->Apply(rig.File(bytes), 0.0f, uint32_t(bytes.size()));
    rig.reverb->SetParameter(ReverbIR1::kReverb0EnvelopeType, 1.0f);
    rig.reverb->SetParameter(ReverbIR1::kReverb0EnvelopeStartLevel, 2.0f);
    rig.reverb->SetParameter(ReverbIR1::kReverb0EnvelopeLength, 4.0f * 256.0f / 48000.0f);
    rig.mix.FillInput(2);
    rig.Frame();
    const float* e = rig.reverb->engine.helpers.envelopes[0];
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e[0], 2.0f);
    EXPECT_FLOAT_EQ(e[1], 1.5f);
    EXPECT_FLOAT_EQ(e[3], 0.5f);
    EXPECT_EQ(rig.reverb->cachedType[0], 1.0f);
    rig.reverb->SetParameter(ReverbIR1::kReverb0EnvelopeType, 2.0f);
    rig.Frame();
    EXPECT_FLOAT_EQ(e[1], 2.0f * 0.75f * 0.75f);
}
} // namespace
} // namespace ko::audio::core
