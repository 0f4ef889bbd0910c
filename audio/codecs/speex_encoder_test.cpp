/*
 * Checks the encoder's sample counts, its bytes and its clean-up after failures. The rig appends
 * what Encode and Flush write to one output, which Frames splits again at the length bytes. The
 * tests compare these frames with those of the library's own encoder, or hand the output to the
 * Speex decoder and compare the samples. The counts follow one rule: over a stream that is
 * flushed, Encode and Flush together report the number of samples that were put in.
 */
#include "audio/codecs/speex_encoder.h"

#include <gtest/gtest.h>

#include "audio/codecs/decoder_rows.h"

#include <cmath>
#include <string>
#include <vector>

#include "audio/codecs/speex_decoder.h"
#include "audio/codecs/speex_test_support.h"
#include "audio/core/audio_core_test_support.h"

namespace ko::audio::core
{
namespace
{
namespace st = speex_test;

// An encoder in a system of its own, plus all the bytes it has written so far. encoder stays null
// when creation failed, so a test can check for that.
struct SpeexEncoderRig
{
    explicit SpeexEncoderRig(uint32_t channels, uint32_t rate = 32000)
        : holder(CreateEncoder(GetSpeexEncoderRecord(), channels, rate, rig.system))
    {
        encoder = holder != nullptr ? static_cast<SpeexEncoder*>(holder->encoder) : nullptr;
    }
    ~SpeexEncoderRig() { DestroyEncoder(holder); }
    uint32_t Encode(const std::vector<float>& in, uint32_t from, uint32_t frames)
    {
        const uint32_t channels = encoder->channels;
        // A frame takes at most 2001 bytes, its length byte and 2000 of bit-stream. The 2 extra
        // groups cover the division's remainder and a group already waiting in the encoder.
        std::vector<uint8_t> out(size_t(channels) * 2001 * (frames / 640 + 2));
        uint32_t bytes = 0;
        const uint32_t r = encoder->Encode(in.data() + size_t(from) * channels, out.data(), frames, &bytes, 0, nullptr, 0);
        output.insert(output.end(), out.begin(), out.begin() + bytes);
        return r;
    }
    uint32_t Flush()
    {
        // Room for two groups, the most a flush writes.
        std::vector<uint8_t> out(size_t(encoder->channels) * 2001 * 2);
        // Starts as 5 so that the check below shows that Flush itself stored the 0.
        uint32_t bytes = 0, second = 5;
        const uint32_t r = encoder->Flush(out.data(), &bytes, 0, &second, 0);
        EXPECT_EQ(second, 0u);
        output.insert(output.end(), out.begin(), out.begin() + bytes);
        return r;
    }
    // The frames of the output, channel after channel within each group.
    std::vector<std::string> Frames() const
    {
        std::vector<std::string> frames;
        // Steps over the length byte and the frame: a length of 20 moves on by 21.
        for (size_t at = 0; at < output.size(); at += output[at] + 1u)
        {
            EXPECT_LT(output[at], 128) << "the decoder reads the length as a signed byte";
            frames.emplace_back(reinterpret_cast<const char*>(output.data() + at + 1), output[at]);
        }
        return frames;
    }
    SystemRig rig;
    EncoderHolder* holder;
    SpeexEncoder* encoder;
    std::vector<uint8_t> output;
};

// Full-scale floats whose 16-bit values are the test signal's.
std::vector<float> Input(uint32_t frames, uint32_t channels)
{
    std::vector<float> in(size_t(frames) * channels);
    for (uint32_t c = 0; c < channels; ++c)
    {
        // The number differs per channel, so that channels mixed up by the encoder would show.
        const auto s = st::Signal(frames, 20 + c);
        for (uint32_t f = 0; f < frames; ++f)
            in[size_t(f) * channels + c] = s[f] / 32767.0f;
    }
    return in;
}

// What the library is given for one channel: (x × 32767 + 0.5) truncated.
std::vector<float> Scaled(const std::vector<float>& in, uint32_t channels, uint32_t c, size_t frames)
{
    std::vector<float> v(frames, 0.0f);
    for (size_t f = 0; f < frames && f * channels + c < in.size(); ++f)
        v[f] = float(std::trunc(double(in[f * channels + c]) * 32767.0 + 0.5));
    return v;
}

TEST(SpeexEncoderTest, CountsAreNetOfTheCodecDelay)
{
    const auto in = Input(3000, 1);
    {
        SpeexEncoderRig t(1);
        ASSERT_NE(t.encoder, nullptr);
        EXPECT_EQ(t.encoder->byteRate, 5772.0f);
        EXPECT_EQ(t.encoder->secondValue, 1.0f);
        EXPECT_EQ(t.encoder->value4000, 0u);
        EXPECT_EQ(t.encoder->QueryOverhead(), 10240u);
        EXPECT_EQ(t.Encode(in, 0, 1000), 131u) << "one group, less the 509 of delay";
        EXPECT_EQ(t.encoder->Fill(), 360u);
        EXPECT_EQ(t.Frames().size(), 1u);
        // 360 + 509 = 869 samples are still to come, more than one group holds.
        EXPECT_EQ(t.Flush(), 360u + 509u) << "two groups bring the delayed samples out";
        EXPECT_EQ(t.Frames().size(), 3u);
        EXPECT_EQ(t.encoder->Delay(), 509u) << "a fresh stream follows";
    }
    {
        SpeexEncoderRig t(1);
        EXPECT_EQ(t.Encode(in, 0, 1280), 131u);
        EXPECT_EQ(t.encoder->Fill(), 640u) << "exactly 640 left stay buffered";
        // No new samples, but the full buffer is coded now. The delay was taken off by the first
        // call, so the group counts in full.
        EXPECT_EQ(t.Encode(in, 1280, 0), 640u);
        EXPECT_EQ(t.encoder->Fill(), 0u);
        EXPECT_EQ(t.Frames().size(), 2u);
    }
    {
        SpeexEncoderRig t(1);
        EXPECT_EQ(t.Encode(in, 0, 100), 0u);
        // No group was coded before, so the delay is still due and cancels the 509 samples that
        // the flush brings out.
        EXPECT_EQ(t.Flush(), 100u) << "100 + 509 fit one group";
        EXPECT_EQ(t.Frames().size(), 1u);
    }
    {
        SpeexEncoderRig t(1);
        EXPECT_EQ(t.Encode(in, 0, 940), 131u);
        EXPECT_EQ(t.encoder->Fill(), 300u);
        // 940 - 640 = 300 samples were waiting, and 300 + 509 = 809 again takes two groups.
        EXPECT_EQ(t.Flush(), 809u);
        EXPECT_EQ(t.Frames().size(), 3u);
    }
}

TEST(SpeexEncoderTest, FramesAreTheLibrarysOwnAndDecodeThroughItsDecoder)
{
    const uint32_t frames = 640 * 5;
    const auto in = Input(frames, 2);
    SpeexEncoderRig t(2, 32000);
    ASSERT_NE(t.encoder, nullptr);
    // The three calls cut across the groups on purpose: 700 leaves 60 waiting, 60 + 1500 gives two
    // groups and leaves 280, and 280 + 1000 gives one group and leaves exactly 640 buffered.
    EXPECT_EQ(t.Encode(in, 0, 700), 131u);
    EXPECT_EQ(t.Encode(in, 700, 1500), 1280u);
    EXPECT_EQ(t.Encode(in, 2200, frames - 2200), 640u);
    const auto ours = t.Frames();
    ASSERT_EQ(ours.size(), 2u * 4u);
    for (uint32_t c = 0; c < 2; ++c)
    {
        // The library's encoder at complexity 10 and VBR quality 10 gives the same bytes.
        const auto ref = st::EncodeFrames(Scaled(in, 2, c, 640 * 4), 10.0f, 10, 32000);
        std::vector<std::string> mine;
        // Each group holds the frame of channel 0 and then that of channel 1, so channel c of
        // group g is at 2 * g + c.
        for (uint32_t g = 0; g < 4; ++g)
            mine.push_back(ours[2 * g + c]);
        EXPECT_EQ(mine, ref) << "channel " << c;
        // Its decoder gives the signal back, 509 samples late.
        const auto decoded = st::DecodeFrames(mine);
        double dot = 0, a = 0, b = 0;
        for (uint32_t i = 0; i + 509 < 640 * 4; ++i)
        {
            const double x = in[size_t(i) * 2 + c], y = decoded[i + 509];
            dot += x * y;
            a += x * x;
            b += y * y;
        }
        // The correlation does not depend on the level of either signal. A wrong delay or swapped
        // channels would pull it down.
        EXPECT_GT(dot / std::sqrt(a * b), 0.9) << "channel " << c;
    }
}

TEST(SpeexEncoderTest, OurDecoderReadsTheStreamWithMatchingCounts)
{
    const uint32_t frames = 2000;
    const auto in = Input(frames, 1);
    SpeexEncoderRig t(1);
    uint32_t reported = t.Encode(in, 0, frames);
    // Three groups less the delay: 1920 - 509 = 1411. The flush adds the 80 samples left over and
    // the 509 delayed ones.
    EXPECT_EQ(reported, 1411u);
    reported += t.Flush();
    EXPECT_EQ(reported, frames) << "every real sample is accounted for";
    const auto frameBytes = t.Frames();
    const auto ref = st::DecodeFrames(frameBytes);

    OtSpeexDec* decoder = static_cast<OtSpeexDec*>(CreateDecoder(GetSpeexDecoderRow(), uint8_t(1), 4, t.rig.system));
    ASSERT_NE(decoder, nullptr);
    // The reported count serves as the packet's end sample. The four groups would give 131 + 3 *
    // 640 = 2051 samples, so it cuts off the 51 of padding.
    decoder->Enqueue(t.output.data(), t.output.size(), 0, 0, reported, 0, 0, 0, 0);
    std::vector<float> out(frames + 100, 9.0f);
    SampleBuffer buffer{nullptr, out.data(), 0, uint16_t(out.size()), 1};
    EXPECT_EQ(decoder->Read(&buffer, frames + 100), frames);
    for (uint32_t i = 0; i < frames; ++i)
        ASSERT_NEAR(out[i], ref[509 + i], 1e-6f) << i;
    // Has to come before the end of the test, as the decoder lives in the system that t owns.
    DestroyDecoder(decoder);
}

TEST(SpeexEncoderTest, FlushLeavesAFreshEncoder)
{
    const auto in = Input(1000, 1);
    SpeexEncoderRig fresh(1), reused(1);
    // Leaves 220 samples buffered and the delay already taken off, so the flush has real state to
    // clear.
    reused.Encode(Input(1500, 1), 0, 1500);
    reused.Flush();
    reused.output.clear();
    EXPECT_EQ(reused.Encode(in, 0, 1000), 131u);
    EXPECT_EQ(fresh.Encode(in, 0, 1000), 131u);
    EXPECT_EQ(reused.output, fresh.output) << "new states: the same bytes as a new encoder";
}

TEST(SpeexEncoderTest, CreationFailsCleanly)
{
    SystemRig rig;
    const int64_t before = rig.allocator.Outstanding();
    EXPECT_EQ(SpeexEncoder::Create(0, 32000, rig.system), nullptr);
    EXPECT_EQ(SpeexEncoder::Create(65, 32000, rig.system), nullptr);
    // One pass for each request that creation makes: the encoder, the buffer array, the state
    // array, the bit buffer and two frame buffers. Whatever was made before the failing one has to
    // be given back.
    for (int64_t fail = 0; fail < 6; ++fail)
    {
        rig.allocator.FailAt(int64_t(rig.allocator.Requests().size()) + fail);
        EXPECT_EQ(SpeexEncoder::Create(2, 32000, rig.system), nullptr) << fail;
        EXPECT_EQ(rig.allocator.Outstanding(), before) << fail;
    }
    rig.allocator.FailAt(-1);
    SampleEncoder* e = SpeexEncoder::Create(2, 32000, rig.system);
    ASSERT_NE(e, nullptr);
    const auto requests = rig.allocator.Requests();
    uint32_t buffers = 0, bits = 0;
    // The last six requests belong to the successful call. The one that carries neither tag is the
    // encoder object.
    for (size_t i = requests.size() - 6; i < requests.size(); ++i)
    {
        buffers += requests[i].tag == "Speex buffer";
        bits += requests[i].tag == "Speex Bits";
    }
    EXPECT_EQ(buffers, 3u) << "the array and two frame buffers";
    EXPECT_EQ(bits, 2u) << "the state array and the bit buffer";
    e->Release();
    EXPECT_EQ(rig.allocator.Outstanding(), before);
}
} // namespace
} // namespace ko::audio::core
