/*
 * Checks the delay line against ring positions and signals worked out directly. A rig joins a line
 * to a feedback-delay node, scratch and planar buffers, and one call runs a whole mix block
 * through them. Some tests set the ring, its position and the written count by hand to reach a
 * wrap at once; others feed blocks and compare the output with their own record of the input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/core/audio_core_test_support.h"
#include "audio/dsp/delay_nodes.h"
#include "audio/dsp/dsp_test_support.h"

namespace ko::audio::core
{
namespace
{
// A feedback-delay line of its own scratch and planar buffers.
struct LineRig
{
    explicit LineRig(uint32_t channels = 1, int32_t length = 1000, int32_t extra = 1) : channels(channels)
    {
        // The allocating Init leaves node, scratch and delay untouched, so the plain Init comes
        // first.
        line.Init();
        EXPECT_TRUE(line.Init(allocator, channels, length, extra));
        DelayNode::Init(&node);
        node.process = FeedbackDelayProcess;
        node.reset = FeedbackDelayReset;
        // The line keeps the address of this rig's node, and the sample buffers point into its
        // vectors, so a rig must not be copied nor its vectors resized.
        line.SetNode(&node);
        // A float vector need not start on 16 bytes; the loop below skips at most 3 floats, which
        // the 8 extra ones cover.
        scratch.resize(1024 + 8);
        float* aligned = scratch.data();
        while ((reinterpret_cast<uintptr_t>(aligned) & 15u) != 0)
            ++aligned;
        line.SetScratch(aligned, 704);
        in.assign(channels * kMixBlockFrames, 0.0f);
        out.assign(channels * kMixBlockFrames, 0.0f);
        inBuffer = {nullptr, in.data(), 0, uint16_t(kMixBlockFrames), channels};
        outBuffer = {nullptr, out.data(), 0, uint16_t(kMixBlockFrames), channels};
    }
    ~LineRig() { line.Release(allocator); }
    void Run() { line.ProcessDelay(int32_t(kMixBlockFrames), inBuffer, outBuffer, 0); }

    RecordingAllocator allocator;
    DelayLine line{};
    DelayNode node{};
    uint32_t channels;
    std::vector<float> scratch, in, out;
    SampleBuffer inBuffer, outBuffer;
};

TEST(DelayLineRingTest, InitSizesTheRingFromTheLongestDelayAndTheExtraSpan)
{
    // A request of 100 with an extra of 1 is raised to the lower limit of 256, and the stride is
    // 288 + 0. A request of 0 with an extra of 40 is raised to 295, and the stride is 320 + 64 =
    // 384.
    struct Case
    {
        int32_t requested, extra, length, stride;
    };
    // stride = ((length + 32) rounded down to 32) + ((extra + 30) rounded down to 32)
    const Case cases[] = {{100, 1, 256, 288}, {1000, 2, 1000, 1056}, {0, 40, 295, 384}, {4801, 1, 4801, 4832}};
    for (const Case& c : cases)
    {
        RecordingAllocator allocator;
        DelayLine line;
        line.Init();
        ASSERT_TRUE(line.Init(allocator, 3, c.requested, c.extra));
        EXPECT_EQ(line.capacity, c.length) << c.requested;
        EXPECT_EQ(line.ringLength, c.stride) << c.requested;
        EXPECT_EQ(line.guardLength, 0);
        EXPECT_EQ(line.positionCounter, 0);
        EXPECT_EQ(line.readLimit, c.stride);
        EXPECT_EQ(line.channelCount, 3);
        ASSERT_EQ(allocator.Requests().size(), 1u);
        EXPECT_EQ(allocator.Requests()[0].size, uint32_t(3 * c.stride * 4));
        EXPECT_EQ(allocator.Requests()[0].tag, "ko::audio::core::DelayLine::DelayBuffer");
        EXPECT_EQ(allocator.Requests()[0].alignment, 128u);
        line.Release(allocator);
        EXPECT_EQ(line.buffer, nullptr);
        EXPECT_EQ(line.capacity, 0);
    }
    RecordingAllocator failing;
    failing.FailAt(0);
    DelayLine line;
    line.Init();
    EXPECT_FALSE(line.Init(failing, 1, 500, 1));
    // No channels: nothing to hold, and no buffer whatever the record held before.
    line.buffer = reinterpret_cast<float*>(uintptr_t(0x1000));
    // Init sets buffer to null without freeing it and returns before it allocates, so neither the
    // made-up address nor the failing allocator comes into play.
    EXPECT_TRUE(line.Init(failing, 0, 500, 1));
    EXPECT_EQ(line.buffer, nullptr);
}

TEST(DelayLineRingTest, ReadStopsAtTheDelayAndWrapsAtTheRingEnd)
{
    LineRig rig;
    float* ring = rig.line.buffer;
    for (int32_t i = 0; i < rig.line.ringLength; ++i)
        ring[i] = float(i);
    rig.line.positionCounter = 10;
    DelayRegion region;
    rig.line.ChannelRegion(region, 0, 0);
    // The -1 marks places that Read must leave alone: 100 samples are asked for, but a delay of 40
    // has only 40 before the position.
    std::vector<float> out(100, -1.0f);
    EXPECT_EQ(DelayLine::Read(region, out.data(), 40, 100), 40);
    // 40 before position 10: the last 30 ring samples, then 0 .. 9.
    for (int32_t k = 0; k < 30; ++k)
        EXPECT_EQ(out[k], float(rig.line.ringLength - 30 + k));
    for (int32_t k = 30; k < 40; ++k)
        EXPECT_EQ(out[k], float(k - 30));
    EXPECT_EQ(out[40], -1.0f);
    EXPECT_EQ(DelayLine::Read(region, out.data(), 40, 0), 0);

    // Write puts samples back samples before the position, wrapping; a count of a whole ring is
    // refused.
    const float values[5] = {-1, -2, -3, -4, -5};
    // 12 back from position 10 is -2, which wraps to 1022 in this ring of 1024, so the values land
    // on 1022, 1023, 0, 1 and 2.
    DelayLine::Write(region, values, 12, 5);
    EXPECT_EQ(ring[rig.line.ringLength - 2], -1.0f);
    EXPECT_EQ(ring[rig.line.ringLength - 1], -2.0f);
    EXPECT_EQ(ring[0], -3.0f);
    EXPECT_EQ(ring[2], -5.0f);
    std::vector<float> whole(size_t(rig.line.ringLength), 9.0f);
    DelayLine::Write(region, whole.data(), 0, rig.line.ringLength);
    EXPECT_EQ(ring[5], 5.0f);
}

TEST(DelayLineRingTest, TapsAcrossTheRingEndComeBackContiguous)
{
    LineRig rig;
    float* ring = rig.line.buffer;
    const int32_t stride = rig.line.ringLength;
    for (int32_t i = 0; i < stride; ++i)
        ring[i] = TestSignal(uint32_t(i));
    rig.line.SetDelay(300);
    rig.line.written = stride; // all history valid
    // 300 back from 100 is -200, or 824 in the ring of 1024, so the tap takes 200 samples up to
    // the end and 56 from the start.
    rig.line.positionCounter = 100;
    DelayTapBlock block = {};
    rig.line.ReadTaps(0, 256, 0, block);
    ASSERT_NE(block.tap, nullptr);
    EXPECT_EQ(block.previousTap, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.tap) & 15u, 0u);
    for (int32_t k = 0; k < 256; ++k)
        EXPECT_EQ(block.tap[k], ring[((100 - 300 + k) % stride + stride) % stride]) << k;

    // Two taps: the longer is gathered first and both read the ring positions of their delays.
    rig.line.ChangeDelay(250);
    rig.line.ReadTaps(0, 128, 0, block);
    ASSERT_NE(block.previousTap, nullptr);
    for (int32_t k = 0; k < 128; ++k)
    {
        EXPECT_EQ(block.tap[k], ring[((100 - 250 + k) % stride + stride) % stride]) << k;
        EXPECT_EQ(block.previousTap[k], ring[((100 - 300 + k) % stride + stride) % stride]) << k;
    }
    // Both taps share one copy of 178 samples. The staged input starts at 192, the next multiple
    // of 32, which is 142 past the start of the new tap and 192 past that of the old one.
    EXPECT_GE(block.write, block.tap + 128);
    EXPECT_GE(block.write, block.previousTap + 128);
}

TEST(DelayLineRingTest, StaleSamplesReadAsSilence)
{
    LineRig rig;
    // Whatever the buffer held before reads as silence until the delay's history is written.
    for (int32_t i = 0; i < rig.line.ringLength; ++i)
        rig.line.buffer[i] = 7.0f;
    // written is still 0, so the 7s do not count as history, although a delay of 300 reaches into
    // them.
    rig.line.SetDelay(300);
    for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        rig.in[i] = TestSignal(i);
    rig.Run();
    for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        ASSERT_EQ(rig.out[i], 0.0f) << i;
    rig.Run();
    // Frame 2: samples 0 .. 43 are still older than the first input; 44 on are frame 1's.
    for (uint32_t i = 0; i < 44; ++i)
        ASSERT_EQ(rig.out[i], 0.0f) << i;
    // Sample i of the second block reads 256 + i - 300 = i - 44. The first block's output was
    // silence, so feedback added nothing and the ring holds the plain input.
    for (uint32_t i = 44; i < kMixBlockFrames; ++i)
        ASSERT_EQ(rig.out[i], rig.in[i - 44 + 0]) << i;
}

// y[n] = w[n - d], w[n] = x[n] + g y[n], over several frames and channels, checked against a
// direct computation; delays shorter than a frame included.
TEST(DelayLineRingTest, FeedbackDelayMatchesADirectComputationOverFrames)
{
    // 300 and 256 take a block in one run, 37 in runs of 36 with a rest of 4, and 3 in runs too
    // short to be rounded to four.
    for (int32_t d : {300, 256, 37, 3})
    {
        LineRig rig(2, 1000, 1);
        rig.line.SetDelay(d);
        FeedbackDelaySetFeedback(&rig.node, 0.5f);
        const uint32_t frames = 5;
        std::vector<double> w[2];
        for (uint32_t f = 0; f < frames; ++f)
        {
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < kMixBlockFrames; ++i)
                    rig.in[c * kMixBlockFrames + i] = TestSignal(f * 512 + c * 256 + i, 3);
            rig.Run();
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < kMixBlockFrames; ++i)
                {
                    // The size before the push is the absolute sample number. w keeps every block,
                    // so y can look back across block borders.
                    const size_t n = w[c].size();
                    const double y = n >= size_t(d) ? w[c][n - size_t(d)] : 0.0;
                    w[c].push_back(double(rig.in[c * kMixBlockFrames + i]) + 0.5 * y);
                    ASSERT_NEAR(rig.out[c * kMixBlockFrames + i], y, 1e-5) << "d " << d << " frame " << f << " i " << i;
                }
        }
        // 1280 samples went in: written stops at the ring's 1024, and the position wraps to 256.
        EXPECT_EQ(rig.line.written, std::min<int32_t>(int32_t(frames * kMixBlockFrames), rig.line.ringLength));
        EXPECT_EQ(rig.line.positionCounter, int32_t(frames * kMixBlockFrames) % rig.line.ringLength);
    }
}

TEST(DelayLineRingTest, ASecondTapCrossFadesTheFirst128SamplesOnly)
{
    LineRig rig;
    const int32_t stride = rig.line.ringLength;
    for (int32_t i = 0; i < stride; ++i)
        rig.line.buffer[i] = TestSignal(uint32_t(i), 5);
    // Copied before the run, which writes the node's ring input over positions 500 to 755.
    std::vector<float> ring(rig.line.buffer, rig.line.buffer + stride);
    rig.line.SetDelay(400);
    rig.line.written = stride;
    rig.line.positionCounter = 500;
    rig.line.ChangeDelay(300);
    ASSERT_EQ(rig.line.delayChanged, 1);
    rig.Run();
    EXPECT_EQ(rig.line.delayChanged, 0);
    for (int32_t k = 0; k < 256; ++k)
    {
        const float now = ring[size_t((500 - 300 + k + stride) % stride)];
        const float old = ring[size_t((500 - 400 + k + stride) % stride)];
        // The weight of the old tap, which starts at ring position 100 while the new one starts at
        // 200. It reaches 0 at k = 127, and from there on the new tap stands alone.
        const float w = k < 128 ? float(127 - k) / 128.0f : 0.0f;
        EXPECT_NEAR(rig.out[size_t(k)], (1.0f - w) * now + w * old, 1e-6f) << k;
    }
    EXPECT_FLOAT_EQ(rig.out[0], 0.0078125f * ring[200] + 0.9921875f * ring[100]);
}

TEST(DelayLineRingTest, ResizeKeepsTheMostRecentHistory)
{
    // A length of 400 gives a ring of 416, while three blocks bring 768 samples, so only the
    // newest 416 can survive the growth.
    LineRig rig(2, 400, 1);
    rig.line.SetDelay(300);
    std::vector<float> history[2];
    for (uint32_t f = 0; f < 3; ++f)
    {
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            {
                rig.in[c * kMixBlockFrames + i] = TestSignal(f * 512 + c * 256 + i, 9);
                history[c].push_back(rig.in[c * kMixBlockFrames + i]);
            }
        rig.Run();
    }
    // A length that fits the stride only changes the length.
    float* before = rig.line.buffer;
    const int32_t stride = rig.line.ringLength;
    // 380 needs a stride of 384, which the present 416 cover.
    EXPECT_FALSE(rig.line.NeedsResize(380));
    ASSERT_TRUE(rig.line.Resize(rig.allocator, 380));
    EXPECT_EQ(rig.line.buffer, before);
    EXPECT_EQ(rig.line.ringLength, stride);
    EXPECT_EQ(rig.line.capacity, 380);

    EXPECT_TRUE(rig.line.NeedsResize(2000));
    ASSERT_TRUE(rig.line.Resize(rig.allocator, 2000));
    EXPECT_EQ(rig.line.ringLength, 2016);
    EXPECT_EQ(rig.line.capacity, 2000);
    for (uint32_t c = 0; c < 2; ++c)
    {
        DelayRegion region;
        rig.line.ChannelRegion(region, int32_t(c), 0);
        const int32_t kept = std::min<int32_t>(stride, 768);
        std::vector<float> out(static_cast<size_t>(kept));
        // Resize has put the position at 0, so this read wraps to 1600 and takes the kept samples
        // from the ring's end.
        ASSERT_EQ(DelayLine::Read(region, out.data(), kept, kept), kept);
        for (int32_t k = 0; k < kept; ++k)
            EXPECT_EQ(out[size_t(k)], history[c][history[c].size() - size_t(kept) + size_t(k)]) << c << " " << k;
    }
    // The line goes on from the kept history: 300 samples back is the right input.
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            rig.in[c * kMixBlockFrames + i] = 0.0f;
    rig.Run();
    // This block starts at sample 768 and reads samples 468 to 723, all inside the kept 352 to
    // 767.
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            ASSERT_EQ(rig.out[c * kMixBlockFrames + i], history[c][768 - 300 + i]) << c << " " << i;

    RecordingAllocator failing;
    failing.FailAt(0);
    float* kept = rig.line.buffer;
    EXPECT_FALSE(rig.line.Resize(failing, 9000));
    // The new ring is requested before the old one is given up, so the line still holds the buffer
    // from the rig's own allocator.
    EXPECT_EQ(rig.line.buffer, kept);
    EXPECT_EQ(rig.line.capacity, 2000);
}
} // namespace
} // namespace ko::audio::core
