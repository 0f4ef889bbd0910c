/*
 * Tests the capture plug-in's descriptor, its sample conversion, channel folding, resampling, and
 * how it starts, stops and survives a failed allocation. The fixture builds an instance in plain
 * memory on a test system, sends events and executes the command buffer at once, then drives
 * Process and Deliver by hand in place of the mixer and the timer. Record, the client callback,
 * copies what arrives into g_received, and the tests compare that with values worked out from the
 * mix input.
 */
#include "audio/plugins/sample_capture.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/core/audio_core_test_support.h"
#include "audio/core/channel_folds.h"
#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
struct Received
{
    std::vector<std::vector<uint8_t>> calls;
    void* lastBuffer = nullptr;
};
// In static data, where the event's 32-bit cells reach it.
Received g_received;

// Copies the bytes, because the capture writes its next frame into the same buffer.
void Record(void* buffer, uint32_t bytes, void* user)
{
    auto* r = static_cast<Received*>(user);
    const auto* p = static_cast<const uint8_t*>(buffer);
    r->calls.emplace_back(p, p + bytes);
    r->lastBuffer = buffer;
}

// Puts a sample back together from its low and high byte; index counts samples across channels, so
// frame f of channel c in stereo is 2 * f + c.
int16_t Sample(const std::vector<uint8_t>& bytes, uint32_t index)
{
    return int16_t(uint16_t(bytes[2 * index] | bytes[2 * index + 1] << 8));
}

class SampleCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_received = Received{};
        rig = std::make_unique<SystemRig>();
        rig->system->SetSampleRate(48000.0f);
        mix.mixer.system = rig->system;
    }
    void TearDown() override
    {
        // The release needs the system to remove the timer client and free the buffer, so it runs
        // while rig is still alive.
        if (capture != nullptr)
            SampleCapture::OnRelease(capture);
    }
    SampleCapture* Make(uint8_t channels)
    {
        const PlugInSpec plugIn = {nullptr, &SampleCapture::Descriptor(), channels};
        // The division by 8 rounds down, and the two extra words more than make up for it. Zeroing
        // the memory also wipes an instance made earlier, which therefore has to be released
        // first.
        memory.assign(SampleCapture::GetInstanceSize(&plugIn) / 8 + 2, 0);
        capture = static_cast<SampleCapture*>(InitInstance(memory.data(), nullptr, rig->system, plugIn, channels));
        return capture;
    }
    void Start(float rate, float channels)
    {
        ValueCell args[SampleCapture::kStartParamCount] = {
            ValueCell::FromFloat(rate), ValueCell::FromFloat(channels), ValueCell::FromFloat(0.0f),
            ValueCell::FromPointer(reinterpret_cast<const void*>(&Record)), ValueCell::FromPointer(&g_received)};
        PlugInEvent(capture, SampleCapture::kEventStart, args);
        // The event only queues a record; recording begins when the buffer executes.
        rig->system->commandBuffer.Execute();
    }
    // One mix frame followed by one delivery, the order that gives one callback per frame while
    // recording.
    void Frame()
    {
        EXPECT_EQ(SampleCapture::Process(capture, &mix.mixer, 0), 1u);
        SampleCapture::Deliver(capture, 0.0f);
    }

    std::unique_ptr<SystemRig> rig;
    FakeMix mix;
    std::vector<uint64_t> memory;
    SampleCapture* capture = nullptr;
};

TEST(SampleCaptureDescriptor, Vocabulary)
{
    const PlugInDescriptor& d = SampleCapture::Descriptor();
    EXPECT_STREQ(d.name, "SampleCapture");
    EXPECT_EQ(d.id, PlugInId("Scp0"));
    EXPECT_EQ(d.kind, kKindEffect);
    ASSERT_EQ(d.attributeCount, 1);
    ASSERT_EQ(d.eventCount, 2);
    EXPECT_STREQ(d.values[0].info->symbolicName, "ATTRIBUTE_ISRECORDING");
    EXPECT_STREQ(ValueDisplayName(d.values[0]), "Is recording");
    EXPECT_EQ(d.values[0].flags & kValueOutput, kValueOutput);
    struct Row
    {
        const char* name;
        const char* label;
        double def, min, max;
    };
    const Row rows[] = {{"STARTPARAM_SAMPLERATE", "Sample rate", 48000, 4000, 192000},
                        {"STARTPARAM_NUMCHANNELS", "Number of channels", 1, 0, 8},
                        {"STARTPARAM_FORMAT", "Sample format", 0, 0, 0},
                        {"STARTPARAM_RECORDINGCALLBACK", "Recording Callback", 0, 0, 0},
                        {"STARTPARAM_USERDATA", "User data", 0, 0, 0}};
    // The five start parameters, read back through the event's own lookup, which checks that they
    // follow the attribute in the value table.
    for (uint32_t k = 0; k < 5; ++k)
    {
        const ValueDesc& v = *GetEventParamRecord(d, 0, k);
        EXPECT_STREQ(v.info->symbolicName, rows[k].name);
        EXPECT_STREQ(ValueDisplayName(v), rows[k].label);
        EXPECT_EQ(v.minimum, rows[k].min);
        EXPECT_EQ(v.maximum, rows[k].max);
        if (v.type == kValueFloat)
        {
            EXPECT_EQ(PreparedDefault(d, v).AsFloat(), float(rows[k].def));
        }
    }
    ASSERT_EQ(GetEventParamRecord(d, 0, 2)->info->enumeration->count, 1u);
    EXPECT_STREQ(GetEventParamRecord(d, 0, 2)->info->enumeration->values[0].displayName,
                 "16 bit little endian interleaved");
    EXPECT_STREQ(d.events[0].info->symbolicName, "EVENT_START");
    EXPECT_STREQ(d.events[1].info->symbolicName, "EVENT_STOP");
}

TEST_F(SampleCaptureTest, AtTheMixRateTheSamplesAreCopiedAndClamped)
{
    ASSERT_NE(Make(2), nullptr);
    Start(48000.0f, 2.0f);
    EXPECT_EQ(capture->attributeValues[0].AsFloat(), 1.0f);
    EXPECT_EQ(capture->framesPerMix, 256u);
    EXPECT_EQ(capture->timerClient, &capture->timer);
    EXPECT_STREQ(capture->timer.name, "SampleCapture");
    mix.FillInput(5);
    // Both values lie outside -1..1 and should come out at the ends of the range, as 32767 and
    // -32767.
    mix.In(0)[0] = 1.5f;
    mix.In(1)[0] = -1.5f;
    mix.In(0)[1] = 0.5f;
    mix.In(1)[1] = -0.25f;
    const std::vector<float> before = mix.CopyInput();
    Frame();
    EXPECT_EQ(mix.CopyInput(), before); // the signal passes unchanged
    ASSERT_EQ(g_received.calls.size(), 1u);
    const std::vector<uint8_t>& b = g_received.calls[0];
    // 256 frames of two channels at two bytes a sample.
    ASSERT_EQ(b.size(), 256u * 2u * 2u);
    EXPECT_EQ(Sample(b, 0), 32767);
    EXPECT_EQ(Sample(b, 1), -32767);
    EXPECT_EQ(Sample(b, 2), 16383); // truncated
    EXPECT_EQ(Sample(b, 3), -8191);
    // A step of 31 samples the frame sparsely, starting after the two frames set by hand.
    for (uint32_t f = 2; f < 256; f += 31)
        for (uint32_t c = 0; c < 2; ++c)
            EXPECT_EQ(Sample(b, 2 * f + c), int16_t(mix.In(c)[f] * 32767.0f)) << f;
    // Nothing since: the zeroed buffer, whole.
    SampleCapture::Deliver(capture, 0.0f);
    ASSERT_EQ(g_received.calls.size(), 2u);
    EXPECT_EQ(g_received.calls[1], std::vector<uint8_t>(capture->bufferSize, 0));
}

TEST_F(SampleCaptureTest, FoldsToTheCaptureChannels)
{
    ASSERT_NE(Make(2), nullptr);
    Start(48000.0f, 1.0f);
    mix.FillInput(8);
    Frame();
    ASSERT_EQ(g_received.calls.size(), 1u);
    // One channel of 256 frames at two bytes each, although the voice has two channels.
    ASSERT_EQ(g_received.calls[0].size(), 512u);
    std::vector<float> mono(256);
    float* outs[1] = {mono.data()};
    const float* ins[2] = {mix.In(0), mix.In(1)};
    // The expected values come from the same fold that Process uses, so this checks the path and
    // the conversion, not the fold's gains.
    FoldChannels(outs, ins, 1.0f, 1, 2, 256);
    for (uint32_t f = 0; f < 256; f += 17)
        EXPECT_EQ(Sample(g_received.calls[0], f), int16_t(std::clamp(mono[f], -1.0f, 1.0f) * 32767.0f)) << f;
}

TEST_F(SampleCaptureTest, ResamplesWithAStepAndAHistory)
{
    ASSERT_NE(Make(1), nullptr);
    Start(24000.0f, 1.0f);
    EXPECT_EQ(capture->framesPerMix, 128u);
    // Starts as zeros, like a new capture's history, so the first frame's first output is expected
    // to be 0.
    std::vector<float> previous(256);
    for (int frame = 0; frame < 2; ++frame)
    {
        mix.FillInput(20 + frame);
        const std::vector<float> now(mix.In(0), mix.In(0) + 256);
        g_received.calls.clear();
        Frame();
        // 48000 over 24000 is 2, which is 0x20000 in 16.16.
        EXPECT_EQ(capture->step, 0x20000u);
        ASSERT_EQ(g_received.calls.size(), 1u);
        // 128 mono frames at two bytes each.
        ASSERT_EQ(g_received.calls[0].size(), 256u);
        // Output k sits on input 2k - 1; the first on the previous frame's last sample.
        EXPECT_EQ(Sample(g_received.calls[0], 0), int16_t(previous[255] * 32767.0f)) << frame;
        for (uint32_t k = 1; k < 128; k += 9)
            EXPECT_EQ(Sample(g_received.calls[0], k), int16_t(now[2 * k - 1] * 32767.0f)) << k;
        previous = now;
    }
    // At 4000 Hz the step is held at four samples.
    SampleCapture::OnRelease(capture);
    // Dropped so that TearDown cannot release the old instance a second time if the next Make
    // fails.
    capture = nullptr;
    ASSERT_NE(Make(1), nullptr);
    Start(4000.0f, 1.0f);
    mix.FillInput(30);
    Frame();
    EXPECT_EQ(capture->step, 0x40000u);
    // 4000 * 256 / 48000 is 21.33, rounded up.
    EXPECT_EQ(capture->framesPerMix, 22u);
    EXPECT_LE(g_received.calls.back().size(), capture->bufferSize);
}

TEST_F(SampleCaptureTest, StopEndsTheCallbacksAndAStartWhileRecordingIsIgnored)
{
    ASSERT_NE(Make(2), nullptr);
    Start(48000.0f, 2.0f);
    // Rate and channels differ from the first start, so a second start that took effect would show
    // in the checks below.
    Start(24000.0f, 1.0f);
    EXPECT_EQ(capture->captureRate, 48000.0f);
    EXPECT_EQ(capture->captureChannels, 2u);
    PlugInEvent(capture, SampleCapture::kEventStop, nullptr);
    rig->system->commandBuffer.Execute();
    EXPECT_EQ(capture->attributeValues[0].AsFloat(), 0.0f);
    EXPECT_EQ(capture->timer.node, nullptr);
    mix.FillInput(1);
    // Process still has to return 1 with recording off; only the callback stays silent.
    Frame();
    EXPECT_TRUE(g_received.calls.empty());
}

TEST_F(SampleCaptureTest, AFailedBufferLeavesRecordingOff)
{
    ASSERT_NE(Make(2), nullptr);
    // The index of the next request, so the capture buffer's allocation is the one that fails.
    rig->allocator.FailAt(int64_t(rig->allocator.RequestCount()));
    Start(48000.0f, 2.0f);
    EXPECT_EQ(capture->attributeValues[0].AsFloat(), 0.0f);
    EXPECT_EQ(capture->callback, nullptr);
    rig->allocator.FailAt(-1);
    // The same instance can start once memory is available, which shows that the failed attempt
    // left no state in the way.
    Start(48000.0f, 2.0f);
    EXPECT_EQ(capture->attributeValues[0].AsFloat(), 1.0f);
}
} // namespace
} // namespace ko::audio::core
