/*
 * Checks the encoder at two levels. The first two tests drive an encoder object through Encode and
 * Flush and compare its output, byte for byte, with blocks that Block makes straight from the same
 * frames, so they test grouping, holding and padding rather than sound quality. The other tests
 * call the block function alone, then read the header bits or decode the block with the scalar
 * decoder and measure the error.
 */
#include "audio/codecs/xas_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/core/audio_core_test_support.h"

namespace ko::audio::core
{
namespace
{
struct XasRig
{
    explicit XasRig(uint32_t channels) : holder(CreateEncoder(GetXasEncoderRecord(), channels, 32000, rig.system))
    {
        encoder = static_cast<XasEncoder*>(holder->encoder);
    }
    ~XasRig() { DestroyEncoder(holder); }
    SystemRig rig;
    EncoderHolder* holder;
    XasEncoder* encoder;
};

// Interleaved frames of a different tone per channel.
std::vector<float> Tones(uint32_t frames, uint32_t channels, float amplitude = 0.6f)
{
    std::vector<float> v(size_t(frames) * channels);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            v[size_t(f) * channels + c] = amplitude * std::sin(0.05f * float(f) * float(c + 1) + float(c));
    return v;
}

// The block one channel's group encodes to, made from 128 given frames.
std::vector<uint8_t> Block(const float* frames, uint32_t stride)
{
    std::vector<uint8_t> b(kXasBlockBytes);
    XasEncodeBlock(frames, stride, b.data());
    return b;
}

TEST(XasEncoderTest, ShortInputWaitsForFlushWhichRepeatsTheLastFrame)
{
    XasRig t(2);
    // 76 bytes for 128 samples is 0.59375 bytes per sample, so two channels at 32000 Hz give 38000
    // bytes per second. The value is exact in a float, which is why plain equality works.
    EXPECT_EQ(t.encoder->byteRate, 2.0f * 32000.0f * 0.59375f);
    EXPECT_EQ(t.encoder->value4000, 4000u);
    const auto in = Tones(100, 2);
    // The 0xEE fill and the nonzero counters make the difference visible between a call that
    // writes zero and one that leaves its outputs alone.
    std::vector<uint8_t> out(2 * 76, 0xEE);
    uint32_t bytes = 99, second = 9;
    EXPECT_EQ(t.encoder->Encode(in.data(), out.data(), 100, &bytes, 0, &second, 0), 0u);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(out[0], 0xEE) << "nothing written";
    // Flush answers the 100 real frames, not the 128 it encodes after padding.
    EXPECT_EQ(t.encoder->Flush(out.data(), &bytes, 0, &second, 0), 100u);
    EXPECT_EQ(bytes, 2u * 76u);
    std::vector<float> padded(in);
    // Frame 99 lies at in[198] and in[199]. 28 copies of it bring the 100 frames to a full group.
    for (uint32_t f = 100; f < 128; ++f)
        padded.insert(padded.end(), {in[2 * 99], in[2 * 99 + 1]});
    for (uint32_t c = 0; c < 2; ++c)
        EXPECT_EQ(std::memcmp(out.data() + 76 * c, Block(padded.data() + c, 2).data(), 76), 0) << c;
    EXPECT_EQ(t.encoder->Flush(out.data(), &bytes, 0, nullptr, 0), 0u) << "nothing left";
    EXPECT_EQ(bytes, 0u);
}

TEST(XasEncoderTest, GroupsCrossCallsAndFramesHeldAreNeverLost)
{
    const auto in = Tones(600, 2);
    std::vector<uint8_t> whole(4 * 2 * 76);
    for (uint32_t g = 0; g < 4; ++g)
        for (uint32_t c = 0; c < 2; ++c)
        {
            // Blocks are laid out by group, then by channel: group 1, channel 1 starts at (1 * 2 +
            // 1) * 76 = byte 228.
            const auto b = Block(in.data() + size_t(g) * 128 * 2 + c, 2);
            std::memcpy(whole.data() + (g * 2 + c) * 76, b.data(), 76);
        }
    XasRig t(2);
    std::vector<uint8_t> out(8 * 76);
    uint32_t bytes = 0, at = 0;
    // 300 frames are two groups and 44 over. The result counts frames encoded, not frames
    // accepted.
    EXPECT_EQ(t.encoder->Encode(in.data(), out.data(), 300, &bytes, 0, nullptr, 0), 256u);
    EXPECT_EQ(bytes, 2u * 2u * 76u);
    EXPECT_EQ(t.encoder->Buffered(), 44u);
    at += bytes;
    // Frames that do not complete the held group join it.
    EXPECT_EQ(t.encoder->Encode(in.data() + 300 * 2, out.data() + at, 20, &bytes, 0, nullptr, 0), 0u);
    EXPECT_EQ(t.encoder->Buffered(), 64u);
    // The 64 held frames and 192 new ones make 256, so a call can answer more frames than it was
    // given. The first of its two groups is half held and half new input.
    EXPECT_EQ(t.encoder->Encode(in.data() + 320 * 2, out.data() + at, 192, &bytes, 0, nullptr, 0), 256u);
    EXPECT_EQ(bytes, 2u * 2u * 76u);
    EXPECT_EQ(t.encoder->Buffered(), 0u);
    at += bytes;
    EXPECT_EQ(std::memcmp(out.data(), whole.data(), at), 0) << "the same blocks as one call per group";
}

TEST(XasEncoderTest, SilenceAndFullScaleHeaders)
{
    const std::vector<float> silence(128, 0.0f);
    const auto b = Block(silence.data(), 1);
    for (uint32_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(b[4 * k], 0x00);
        EXPECT_EQ(b[4 * k + 1], 0x00);
        EXPECT_EQ(b[4 * k + 2], 0x0C) << "shift 12";
        EXPECT_EQ(b[4 * k + 3], 0x00);
    }
    // The four 4-byte headers end at byte 16 and the remaining 60 bytes hold the residuals, all
    // zero for silence.
    for (uint32_t i = 16; i < 76; ++i)
        ASSERT_EQ(b[i], 0);
    float decoded[128];
    XasDecodeBlockScalar(b.data(), decoded);
    for (float v : decoded)
        ASSERT_EQ(v, 0.0f);
    // Input past full scale is clamped to ±30718: header samples stay at ±30720.
    std::vector<float> loud(128);
    // The sign flips every 32 samples, the length one header covers, so each header starts on a
    // steady level.
    for (uint32_t i = 0; i < 128; ++i)
        loud[i] = (i / 32) % 2 == 0 ? 1.5f : -1.5f;
    const auto l = Block(loud.data(), 1);
    const auto word = [&](uint32_t at) { return int16_t(uint16_t(l[at] | l[at + 1] << 8)); };
    // The low four bits carry the predictor in a header's first word and the shift in its second,
    // so they are masked off. What is left is a multiple of 16, and 30718 rounds to 30720.
    EXPECT_EQ(word(0) & ~0xF, 30720);
    EXPECT_EQ(word(2) & ~0xF, 30720);
    EXPECT_EQ(word(4) & ~0xF, -30720);
    EXPECT_EQ(word(6) & ~0xF, -30720);
    XasDecodeBlockScalar(l.data(), decoded);
    for (uint32_t i = 0; i < 128; ++i)
        ASSERT_NEAR(decoded[i], (i / 32) % 2 == 0 ? 30718.0f / 32768.0f : -30718.0f / 32768.0f, 0.002f) << i;
}

TEST(XasEncoderTest, ThePredictorAndShiftFollowTheInput)
{
    // A steady 0.1 (3276.7): predictor 2 leaves the smallest residual (peak 55.1), and a peak of
    // 55 takes shift 9.
    std::vector<float> steady(128, 0.1f);
    const auto b = Block(steady.data(), 1);
    EXPECT_EQ(b[0] & 0xF, 2);
    EXPECT_EQ(uint16_t(b[0] | b[1] << 8) & ~0xF, 3280);
    EXPECT_EQ(b[2] & 0xF, 9);
    // A signal within ±7 of its start takes predictor 0 at once.
    std::vector<float> quiet(128);
    // The values scale to between -2 and 2, at most 4 away from the first sample.
    for (uint32_t i = 0; i < 128; ++i)
        quiet[i] = float(int(i % 5) - 2) / 32767.0f;
    const auto q = Block(quiet.data(), 1);
    EXPECT_EQ(q[0] & 0xF, 0);
}

TEST(XasEncoderTest, EveryGroupRoundTripsThroughTheDecoder)
{
    struct Case
    {
        const char* what;
        float amplitude;
        float frequency;
        double minimumSnr; // dB
    };
    for (const Case c : {Case{"low tone", 0.8f, 0.02f, 35.0}, Case{"high tone", 0.5f, 1.3f, 20.0},
                         Case{"quiet", 0.002f, 0.11f, 20.0}})
    {
        std::vector<float> in(128);
        // A fixed seed gives the same noise on every run. The noise adds at most 2.5 percent of
        // the amplitude.
        uint32_t noise = 12345;
        for (uint32_t i = 0; i < 128; ++i)
        {
            noise = noise * 1103515245u + 12345u;
            in[i] = c.amplitude * (std::sin(c.frequency * float(i)) + 0.05f * (float(noise >> 16) / 65536.0f - 0.5f));
        }
        const auto b = Block(in.data(), 1);
        float decoded[128];
        XasDecodeBlockScalar(b.data(), decoded);
        double signal = 0, error = 0;
        for (uint32_t i = 0; i < 128; ++i)
        {
            // The reference goes through the encoder's scale of 32767 and its clamp, then the
            // decoder's 32768. Comparing with the raw input would count that change of scale as
            // coding error.
            const double x = std::clamp(double(in[i]) * 32767.0, -30718.0, 30718.0) / 32768.0;
            signal += x * x;
            error += (decoded[i] - x) * (decoded[i] - x);
        }
        // The floor on error avoids a division by zero if a block decodes exactly. 20 dB means the
        // error has a hundredth of the signal's energy.
        EXPECT_GT(10.0 * std::log10(signal / std::max(error, 1e-30)), c.minimumSnr) << c.what;
    }
}
} // namespace
} // namespace ko::audio::core
