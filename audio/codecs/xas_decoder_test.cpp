/*
 * Checks the block decoder against hand-worked values and its scalar routine against its vector
 * one, then checks how the packet queue walks through block groups. Blocks are built from header
 * words and nibbles, mostly with nibbles of 0 in the queue tests, so that a group is recognised by
 * its first sample. The queue tests cover a start inside a group, a following packet, a huge end
 * sample, data held by reference and a byte count shorter than the end sample.
 */
#include "audio/codecs/xas_decoder.h"

#include <gtest/gtest.h>

#include "audio/codecs/codec_test_support.h"

#include <cstring>
#include <vector>

namespace ko::audio::core
{
namespace
{
// A block: four sub-block headers and the 15 rows of nibbles.
struct XasBlockBytes
{
    // Bytes start at zero, which means predictor 0, shift 0 and silence for sub-blocks a test
    // leaves alone.
    uint8_t b[kXasBlockBytes] = {};
    void Header(uint32_t k, uint16_t w0, uint16_t w1)
    {
        b[4 * k] = uint8_t(w0);
        b[4 * k + 1] = uint8_t(w0 >> 8);
        b[4 * k + 2] = uint8_t(w1);
        b[4 * k + 3] = uint8_t(w1 >> 8);
    }
    void Nibbles(uint32_t k, uint8_t value)
    {
        // Both halves of the byte get the value, so 15 rows set samples 2 to 31 of sub-block k.
        for (uint32_t r = 0; r < 15; ++r)
            b[16 + 4 * r + k] = uint8_t(value << 4 | value);
    }
};

void BothPaths(const uint8_t* block, float* scalar, float* vector)
{
    XasDecodeBlockScalar(block, scalar);
    XasDecodeBlockVector(block, vector);
}

TEST(XasDecoderTest, ZerosAndHeaderSamples)
{
    XasBlockBytes zero;
    float s[128], v[128];
    BothPaths(zero.b, s, v);
    for (uint32_t i = 0; i < 128; ++i)
    {
        EXPECT_EQ(s[i], 0.0f);
        EXPECT_EQ(v[i], 0.0f);
    }
    XasBlockBytes h;
    // 0x7FF0 is 32752, and 32752 / 32768 = 0.99951171875; 0x8000 is -32768, exactly -1.
    h.Header(0, 0x7FF0, 0x8000);
    h.Header(1, 0x7FFF, 0x800C); // the low 4 bits are the predictor and the shift, not sample bits
    BothPaths(h.b, s, v);
    EXPECT_EQ(s[0], 0.99951171875f);
    EXPECT_EQ(s[1], -1.0f);
    EXPECT_EQ(s[32], 0.99951171875f);
    EXPECT_EQ(s[33], -1.0f);
    // Comparing bytes is stricter than comparing floats, as it also tells -0 from +0.
    EXPECT_EQ(std::memcmp(s, v, sizeof s), 0);
}

TEST(XasDecoderTest, PredictionShiftAndNibbleSigns)
{
    XasBlockBytes blk;
    blk.Header(0, 0x0001, 0x000C); // predictor 1, shift 12, first samples 0
    blk.Nibbles(0, 7);
    blk.Header(1, 0x0000, 0x0000); // predictor 0, shift 0: samples are the nibbles × 2^12 × 2^−15
    // Even samples take the high nibble and odd ones the low, so -8 and +7 show which half is read
    // first.
    for (uint32_t r = 0; r < 15; ++r)
        blk.b[16 + 4 * r + 1] = 0x87; // high −8, low +7
    blk.Header(2, 0x1002, 0xF003); // predictor 2, shift 3
    blk.Nibbles(2, 0x9);
    blk.Header(3, 0x2003, 0x100B); // predictor 3, shift 11
    blk.Nibbles(3, 0x3);
    float s[128], v[128];
    BothPaths(blk.b, s, v);
    // Shift 12 scales a nibble by 2^-15, so 7 adds 7 / 32768 at each sample.
    const float step = 7.0f / 32768.0f;
    EXPECT_EQ(s[2], step);
    float expect = step;
    for (uint32_t j = 3; j < 32; ++j)
    {
        // The terms are added in the decoder's order because EXPECT_EQ wants the exact float.
        expect = step + 0.9375f * expect + 0.0f * s[j - 2];
        EXPECT_EQ(s[j], expect) << j;
    }
    // Sub-block 1 starts at output 32, so its first nibble is sample 34: -8 * 0.125 = -1.
    EXPECT_EQ(s[34], -8.0f * 0.125f);
    EXPECT_EQ(s[35], 7.0f * 0.125f);
    EXPECT_EQ(s[63], 7.0f * 0.125f);
    // Predictor 2 and 3 sub-blocks by the formula, in single precision.
    float p2 = float(int16_t(0x1000)) / 32768.0f, p1 = float(int16_t(0xF000)) / 32768.0f;
    // The header samples are 0.125 and -0.125 and nibble 9 is -7, so the first result is -0.109375
    // - 0.224609375 - 0.1015625 = -0.435546875.
    for (uint32_t j = 2; j < 32; ++j)
    {
        const float o = -7.0f * (1.0f / 64.0f) + 1.796875f * p1 + -0.8125f * p2; // shift 3: 2^9 · 2^−15
        EXPECT_EQ(s[64 + j], o) << j;
        p2 = p1;
        p1 = o;
    }
    EXPECT_EQ(std::memcmp(s, v, sizeof s), 0) << "both paths write the same values";
}

TEST(XasDecoderTest, VectorPathMatchesOnIrregularBlocks)
{
    // A fixed start value gives the same 50 blocks on every run, so the block number printed on
    // failure is enough to find the case again.
    uint32_t state = 0x9E3779B9u;
    for (int n = 0; n < 50; ++n)
    {
        uint8_t b[kXasBlockBytes];
        for (uint8_t& x : b)
        {
            // The byte is taken from the top of the state, since the low bits of such a generator
            // repeat after short periods.
            state = state * 1664525u + 1013904223u;
            x = uint8_t(state >> 24);
        }
        float s[128], v[128];
        BothPaths(b, s, v);
        ASSERT_EQ(std::memcmp(s, v, sizeof s), 0) << n;
    }
}

TEST(XasDecoderTest, PredictorAndShiftOutsideTheTablesStayInRange)
{
    XasBlockBytes blk;
    // 7 & 3 is 3, and 15 is capped at 12. None of these bits reach the samples, so both blocks
    // have to decode alike.
    blk.Header(0, 0x0007, 0x000F); // predictor 7 → 3, shift 15 → 12
    blk.Nibbles(0, 1);
    XasBlockBytes ref;
    ref.Header(0, 0x0003, 0x000C);
    ref.Nibbles(0, 1);
    float a[128], b[128];
    XasDecodeBlockScalar(blk.b, a);
    XasDecodeBlockScalar(ref.b, b);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
}

TEST(XasDecoderTest, APacketStartingInsideAGroupSkipsAndReadsOn)
{
    // Stereo, five groups; group g, channel c has every first sample (g·2 + c + 1) × 16 / 32768.
    static std::vector<uint8_t> data(5 * 2 * kXasBlockBytes);
    for (uint32_t g = 0; g < 5; ++g)
        for (uint32_t c = 0; c < 2; ++c)
        {
            XasBlockBytes blk;
            // Moving the values up by 4 leaves predictor and shift at 0. The second sample differs
            // by sub-block, the first by group and channel.
            for (uint32_t k = 0; k < 4; ++k)
                blk.Header(k, uint16_t((g * 2 + c + 1) << 4), uint16_t((k + 1) << 4));
            std::memcpy(data.data() + (g * 2 + c) * kXasBlockBytes, blk.b, kXasBlockBytes);
        }
    TestDecoder<XasDecoder> decoder(PlugInId("Xas1"), 2);
    // The packet runs from sample 300 to 640 and gives no byte count, so m_end stays at its
    // maximum.
    ASSERT_NE(decoder->Enqueue(data.data(), 0, 0, 0, 640, 0, 300, 0, 0), nullptr);
    float outSamples[2 * 256] = {};
    SampleBuffer out{nullptr, outSamples, 0, 256, 2};
    // 300 = 2 groups + 44: the first read gives 84 frames starting at sample 300.
    EXPECT_EQ(decoder->Read(&out, 84), 84u);
    float expected[128];
    // Blocks lie group by group, then channel by channel: group 2, channel 1 is block 5.
    XasDecodeBlockScalar(data.data() + (2 * 2 + 1) * kXasBlockBytes, expected);
    EXPECT_EQ(out.Channel(1)[0], expected[44]);
    EXPECT_EQ(out.Channel(1)[83], expected[127]);
    // The next read is a whole group.
    EXPECT_EQ(decoder->Read(&out, 128), 128u);
    XasDecodeBlockScalar(data.data() + 3 * 2 * kXasBlockBytes, expected);
    EXPECT_EQ(out.Channel(0)[0], expected[0]);
    EXPECT_EQ(out.Channel(0)[127], expected[127]);
    // The rest up to the end sample 640: 128 frames, then the packet is done.
    EXPECT_EQ(decoder->Read(&out, 256), 128u);
    EXPECT_EQ(decoder->Read(&out, 256), 0u);
    // An end frame of 0 shows that the finished slot was given back.
    EXPECT_EQ(decoder->Slot(0)->endFrame, 0u);
}
TEST(XasDecoderTest, TheNextPacketFollowsOnceThisOneIsRead)
{
    // Mono: groups 0..2 of the first packet, then a second packet at byte 3 × 76 of its own data.
    static std::vector<uint8_t> data(6 * kXasBlockBytes);
    for (uint32_t g = 0; g < 6; ++g)
    {
        XasBlockBytes blk;
        for (uint32_t k = 0; k < 4; ++k)
            blk.Header(k, uint16_t((g + 1) << 8), 0);
        std::memcpy(data.data() + g * kXasBlockBytes, blk.b, kXasBlockBytes);
    }
    TestDecoder<XasDecoder> decoder(PlugInId("Xas1"), 1);
    decoder->Enqueue(data.data(), 0, 0, 0, 256, 0, 100, 0, 0);
    // Byte offset 228 is group 3 of the same array, whose first sample is 4 * 256.
    decoder->Enqueue(data.data(), 0, 3 * kXasBlockBytes, 0, 128, 0, 0, 0, 0);
    float samples[256] = {};
    SampleBuffer out{nullptr, samples, 0, 256, 1};
    // Starting at sample 100 leaves 28 of the first group, so this one read has to join two Decode
    // calls.
    EXPECT_EQ(decoder->Read(&out, 156), 156u) << "28 of group 0, then group 1";
    EXPECT_EQ(decoder->Read(&out, 128), 128u);
    float expected[128];
    XasDecodeBlockScalar(data.data() + 3 * kXasBlockBytes, expected);
    EXPECT_EQ(out.Channel(0)[0], expected[0]);
    EXPECT_EQ(out.Channel(0)[0], float(4 << 8) / 32768.0f);
}

// A packet whose sample count is beyond what an int holds is read on, group after group, not
// started again at every call.
TEST(XasDecoderTest, AHugeSampleCountReadsOnThroughThePacket)
{
    static std::vector<uint8_t> data(2 * kXasBlockBytes);
    for (uint32_t g = 0; g < 2; ++g)
    {
        XasBlockBytes blk;
        for (uint32_t k = 0; k < 4; ++k)
            blk.Header(k, uint16_t((g + 5) << 8), 0);
        std::memcpy(data.data() + g * kXasBlockBytes, blk.b, kXasBlockBytes);
    }
    TestDecoder<XasDecoder> decoder(PlugInId("Xas1"), 1);
    // As a signed 32-bit number this end sample would be negative, and Decode takes a remainder of
    // zero or less as a call to open the packet. The cut to INT32_MAX keeps it positive.
    ASSERT_NE(decoder->Enqueue(data.data(), 2 * kXasBlockBytes, 0, 0, 0x80000010u, 0, 0, 0, 0), nullptr);
    float samples[128] = {};
    SampleBuffer out{nullptr, samples, 0, 128, 1};
    // Decode is called directly, so each call shows exactly one step of the cursor.
    EXPECT_EQ(XasDecoder::Decode(decoder.get(), &out, 128), 128u);
    EXPECT_EQ(samples[0], float(5 << 8) / 32768.0f);
    EXPECT_EQ(XasDecoder::Decode(decoder.get(), &out, 128), 128u);
    EXPECT_EQ(samples[0], float(6 << 8) / 32768.0f) << "the second group, not the first again";
    // The cursor is at 152 and one more block would end at 228, past the packet's 152 bytes. The
    // call still returns a full 128 samples.
    EXPECT_EQ(XasDecoder::Decode(decoder.get(), &out, 128), 128u);
    EXPECT_EQ(samples[0], 0.0f) << "past its bytes: silence";
}

TEST(XasDecoderTest, APinnedReferenceIsReadAtItsBaseAndLetGoAfterEachCall)
{
    // Mono, two groups; the packet is queued by reference, with no address of its own.
    static std::vector<uint8_t> data(2 * kXasBlockBytes);
    for (uint32_t g = 0; g < 2; ++g)
    {
        XasBlockBytes blk;
        for (uint32_t k = 0; k < 4; ++k)
            blk.Header(k, uint16_t((g + 3) << 8), uint16_t((k + 1) << 6));
        std::memcpy(data.data() + g * kXasBlockBytes, blk.b, kXasBlockBytes);
    }
    SwapBuffer owner;
    owner.Init(nullptr);
    owner.SetFront(data.data());
    DataRef ref{nullptr, &owner, 0, 0};
    TestDecoder<XasDecoder> decoder(PlugInId("Xas1"), 1);
    // With a null address, the samples can come only from the reference set on the slot below.
    QueuedPacket* slot = decoder->Enqueue(nullptr, 0, 0, 0, 256, 0, 0, 0, 0);
    ASSERT_NE(slot, nullptr);
    slot->reference = &ref;
    float samples[256] = {};
    SampleBuffer out{nullptr, samples, 0, 256, 1};
    float expected[128];
    for (uint32_t g = 0; g < 2; ++g)
    {
        EXPECT_EQ(decoder->Read(&out, 128), 128u);
        XasDecodeBlockScalar(data.data() + g * kXasBlockBytes, expected);
        EXPECT_EQ(out.Channel(0)[0], expected[0]) << g;
        EXPECT_EQ(out.Channel(0)[127], expected[127]) << g;
        // Decode's pin ends with the call, so no pin may be left between reads.
        EXPECT_EQ(ref.pins, 0) << g;
        // The first pin closed staging (close on pin); the count is back to 0.
        EXPECT_EQ(owner.State(), SwapBuffer::kStagingClosed | SwapBuffer::kCloseOnPin) << g;
    }
    EXPECT_EQ(ref.base, data.data());
}

TEST(XasDecoderTest, APacketReadsNoFurtherThanItsByteCount)
{
    // Stereo, one whole group of bytes, but an end sample of three groups.
    static std::vector<uint8_t> data(2 * kXasBlockBytes);
    for (uint32_t c = 0; c < 2; ++c)
    {
        XasBlockBytes blk;
        for (uint32_t k = 0; k < 4; ++k)
            blk.Header(k, uint16_t((c + 5) << 8), 0);
        std::memcpy(data.data() + c * kXasBlockBytes, blk.b, kXasBlockBytes);
    }
    TestDecoder<XasDecoder> decoder(PlugInId("Xas1"), 2);
    // One stereo group is 2 * 76 = 152 bytes, while 384 samples ask for three groups.
    ASSERT_NE(decoder->Enqueue(data.data(), 2 * kXasBlockBytes, 0, 0, 384, 0, 0, 0, 0), nullptr);
    float outSamples[2 * 128] = {};
    SampleBuffer out{nullptr, outSamples, 0, 128, 2};
    EXPECT_EQ(decoder->Read(&out, 128), 128u);
    EXPECT_EQ(out.Channel(1)[0], float(6 << 8) / 32768.0f);
    // The end sample still sets the length, so the two groups without bytes are delivered as zeros
    // in both channels.
    for (uint32_t g = 1; g < 3; ++g)
    {
        EXPECT_EQ(decoder->Read(&out, 128), 128u);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < 128; ++i)
                ASSERT_EQ(out.Channel(c)[i], 0.0f) << g << " " << c << " " << i;
    }
    // All 384 samples have been read, so nothing is left.
    EXPECT_EQ(decoder->Read(&out, 128), 0u);
}
} // namespace
} // namespace ko::audio::core
