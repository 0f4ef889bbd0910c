/*
 * Checks the plain sample formats from single values up to whole packets. Conversion is compared
 * with exact floats, and the vector path with the scalar one. The decoder tests then queue packets
 * and read them into a small shared buffer, covering start frames, short data, channel limits and
 * data swapped between reads.
 */
#include "audio/codecs/pcm_decoder.h"

#include <gtest/gtest.h>

#include "audio/codecs/codec_test_support.h"

#include <vector>

namespace ko::audio::core
{
namespace
{
TEST(PcmDecoderTest, ConversionTable)
{
    struct Case
    {
        PcmFormat format;
        std::vector<uint8_t> bytes;
        float value;
    };
    // The comparisons are exact. The cases take in the ends of the integer ranges, and 1.00000012
    // is the float just above 1, so a lost lowest bit or a wrong byte order shows.
    const Case cases[] = {
        {PcmFormat::P6B0, {0x80, 0x00}, -1.0f},
        {PcmFormat::P6B0, {0x7F, 0xFF}, 32767.0f / 32768.0f},
        {PcmFormat::P6L0, {0x00, 0x80}, -1.000030517578125f},
        {PcmFormat::P6L0, {0x01, 0x00}, float(1.0 / 32768.0 + 1.0 / 1073741824.0)},
        {PcmFormat::P2B0, {0x7F, 0xFF, 0xFF}, 8388607.0f / 8388608.0f},
        {PcmFormat::P2L0, {0xFF, 0xFF, 0x7F}, 8388607.0f / 8388608.0f},
        {PcmFormat::P2B0, {0x80, 0x00, 0x00}, -1.0f},
        {PcmFormat::P8U0, {0x80}, 0.0f},
        {PcmFormat::P8U0, {0x00}, -1.0f},
        {PcmFormat::P8S0, {0x80}, -1.0f},
        {PcmFormat::P8S0, {0x7F}, 127.0f / 128.0f},
        {PcmFormat::F3B0, {0x3F, 0x80, 0x00, 0x00}, 1.0f},
        {PcmFormat::F3L0, {0x00, 0x00, 0x80, 0x3F}, 1.0f},
        {PcmFormat::PFN0, {0x00, 0x00, 0xC0, 0xBF}, -1.5f},
        {PcmFormat::PFN0, {0x01, 0x00, 0x80, 0x3F}, 1.00000012f},
        {PcmFormat::F3B0, {0x3F, 0x80, 0x00, 0x01}, 1.00000012f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertPcmSample(c.format, c.bytes.data()), c.value) << int(c.format) << " " << int(c.bytes[0]);
    const char* tags[] = {"F3B0", "F3L0", "P6B0", "P6L0", "P2B0", "P2L0", "P8S0", "P8U0", "PFN0"};
    const uint8_t widths[] = {4, 4, 2, 2, 3, 3, 1, 1, 4};
    // The lists above are in the enum's order, since the index is cast straight to the format.
    for (uint32_t i = 0; i < 9; ++i)
    {
        const char* t = tags[i];
        // The tag holds its first character in the highest byte: "F3B0" is 0x46334230.
        EXPECT_EQ(GetPcmFormatInfo(PcmFormat(i)).tag, uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
                                                          uint32_t(uint8_t(t[2])) << 8 | uint32_t(uint8_t(t[3])));
        EXPECT_EQ(GetPcmFormatInfo(PcmFormat(i)).width, widths[i]);
    }
    EXPECT_EQ(GetPcmFormatInfo(PcmFormat::F3B0).tag, 0x46334230u);
}

TEST(PcmDecoderTest, VectorP6B0MatchesScalar)
{
    // Room for 37 stereo frames of 16-bit samples.
    std::vector<uint8_t> bytes(2 * 2 * 37);
    uint32_t s = 12345;
    // A fixed seed gives the same bytes on each run.
    for (uint8_t& b : bytes)
        b = uint8_t((s = s * 1103515245u + 12345u) >> 23);
    alignas(16) float a[40], v[40];
    // Starting 2 bytes in with a stride of 4 reads the second channel. The 37 samples make four
    // vector steps of 8 and leave 5 for the scalar loop.
    ConvertP6B0(bytes.data() + 2, 4, 37, a, false);
    ConvertP6B0(bytes.data() + 2, 4, 37, v, true);
    for (uint32_t i = 0; i < 37; ++i)
        EXPECT_EQ(a[i], v[i]) << i;
    EXPECT_EQ(a[0], ConvertPcmSample(PcmFormat::P6B0, bytes.data() + 2));
    // Rows off a 16-byte boundary take the scalar path.
    ConvertP6B0(bytes.data() + 2, 4, 37, v + 1, true);
    // The row started one float past the boundary, and its results must not differ.
    for (uint32_t i = 0; i < 37; ++i)
        EXPECT_EQ(a[i], v[i + 1]) << i;
}

struct PcmReadTest : ::testing::Test
{
    float samples[2 * 64] = {};
    SampleBuffer out{nullptr, samples, 0, 64, 2};
};

TEST_F(PcmReadTest, StereoP6L0StartsAtItsFirstSample)
{
    // 200 stereo frames: frame i holds i on the left and −i on the right.
    static std::vector<uint8_t> data;
    // The decoder reads these bytes in place, so they must outlive the reads; clearing starts
    // afresh if the test runs again in the same process.
    data.clear();
    for (int16_t i = 0; i < 200; ++i)
        for (int16_t v : {i, int16_t(-i)})
        {
            // Low byte first, the order P6L0 expects.
            data.push_back(uint8_t(v));
            data.push_back(uint8_t(uint16_t(v) >> 8));
        }
    TestDecoder<PcmDecoder> d(PlugInId("P6L0"), 2);
    // The packet ends at frame 200 and starts at 100, so reading begins 400 bytes in and 100
    // frames remain.
    ASSERT_NE(d->Enqueue(data.data(), 0, 0, 0, 200, 0, 100, 0, 0), nullptr);
    EXPECT_EQ(d->Read(&out, 10), 10u);
    const float k = float(1.0 / 32768.0 + 1.0 / 1073741824.0);
    EXPECT_EQ(out.Channel(0)[0], 100.0f * k);
    // The tenth frame read is frame 109, whose right sample is -109.
    EXPECT_EQ(out.Channel(1)[9], -109.0f * k);
    // 10 then 20 frames equal 30 in one call.
    EXPECT_EQ(d->Read(&out, 20), 20u);
    // Kept aside because the second decoder writes into the same rows. It is frame 100 + 10 + 19 =
    // 129.
    const float second = out.Channel(0)[19];
    TestDecoder<PcmDecoder> once(PlugInId("P6L0"), 2);
    once->Enqueue(data.data(), 0, 0, 0, 200, 0, 100, 0, 0);
    EXPECT_EQ(once->Read(&out, 30), 30u);
    EXPECT_EQ(out.Channel(0)[29], second);
    EXPECT_EQ(second, 129.0f * k);
}

TEST_F(PcmReadTest, EightBitPacketsInTurnAndShortData)
{
    static const uint8_t a[4] = {0x80, 0x00, 0xFF, 0x40};
    static const uint8_t b[2] = {0x10, 0x20};
    TestDecoder<PcmDecoder> d(PlugInId("P8U0"), 1);
    // A byte count of 0 means unknown, so the end frame alone sets the length.
    d->Enqueue(a, 0, 0, 0, 4, 0, 0, 0, 0);
    d->Enqueue(b, 0, 0, 0, 2, 0, 0, 0, 0);
    // A single Decode call would fill frames 4 and 5 with silence, so finding the second packet's
    // samples there shows that the read went on to it.
    EXPECT_EQ(d->Read(&out, 6), 6u);
    EXPECT_EQ(out.Channel(0)[0], 0.0f);
    EXPECT_EQ(out.Channel(0)[1], -1.0f);
    EXPECT_EQ(out.Channel(0)[3], -0.5f);
    EXPECT_EQ(out.Channel(0)[4], float(0x10 - 128) / 128.0f);
    EXPECT_EQ(out.Channel(0)[5], float(0x20 - 128) / 128.0f);
    // A packet whose end lies past its bytes reads its bytes and then silence.
    TestDecoder<PcmDecoder> cut(PlugInId("P8S0"), 1);
    // Two bytes of data cut the end from 5 to 2 frames, and the other three are silence that still
    // counts as read.
    cut->Enqueue(b, 2, 0, 0, 5, 0, 0, 0, 0);
    EXPECT_EQ(cut->Read(&out, 5), 5u);
    EXPECT_EQ(out.Channel(0)[1], 0x20 / 128.0f);
    EXPECT_EQ(out.Channel(0)[2], 0.0f);
    EXPECT_EQ(out.Channel(0)[4], 0.0f);
    // A decoder of more channels than the rows given writes only the rows there are.
    TestDecoder<PcmDecoder> wide(PlugInId("P8U0"), 2);
    // The four bytes form two stereo frames, (80, 00) and (FF, 40), and only the first byte of
    // each reaches the single row.
    wide->Enqueue(a, 0, 0, 0, 2, 0, 0, 0, 0);
    std::vector<float> one(4);
    SampleBuffer mono{nullptr, one.data(), 0, 4, 1};
    EXPECT_EQ(wide->Read(&mono, 2), 2u);
    EXPECT_EQ(one[0], 0.0f);
    EXPECT_EQ(one[1], 127.0f / 128.0f) << "the left samples of both frames";
    EXPECT_EQ(TestDecoder<PcmDecoder>(PlugInId("P8U0"), 0)->GetChannelCount(), 1) << "at least one channel";
    EXPECT_EQ(TestDecoder<PcmDecoder>(PlugInId("P8U0"), 200)->GetChannelCount(), 64);
    // Nothing queued: nothing read.
    TestDecoder<PcmDecoder> empty(PlugInId("F3L0"), 1);
    // Decode is called directly, so the 0 comes from the decoder itself.
    EXPECT_EQ(PcmDecoder::Decode(empty.get(), &out, 4), 0u);
}

TEST_F(PcmReadTest, EachCallPinsItsReferenceAndASwapTakesEffectBetweenCalls)
{
    // Two versions of a sound: A counts up from 0x90, B down from 0x70.
    static uint8_t a[20];
    static uint8_t b[20];
    // The two ranges never meet and each value occurs once, so a sample tells both the version and
    // the position it came from.
    for (uint32_t i = 0; i < 20; ++i)
    {
        a[i] = uint8_t(0x90 + i);
        b[i] = uint8_t(0x70 - i);
    }
    SwapBuffer owner;
    owner.Init(nullptr);
    owner.SetFront(a);
    owner.SetState(0); // staging open, and open after pins
    DataRef ref{nullptr, &owner, 0, 0};
    TestDecoder<PcmDecoder> d(PlugInId("P8U0"), 1);
    // The packet has no address of its own; the data come from the reference.
    QueuedPacket* slot = d->Enqueue(nullptr, 20, 0, 0, 20, 0, 0, 0, 0);
    ASSERT_NE(slot, nullptr);
    // Set before the first read, because Decode takes the reference over when it opens the packet.
    slot->reference = &ref;
    auto value = [](uint8_t byte) { return float(int32_t(byte) - 128) / 128.0f; };

    EXPECT_EQ(d->Read(&out, 5), 5u);
    EXPECT_EQ(out.Channel(0)[0], value(a[0]));
    EXPECT_EQ(out.Channel(0)[4], value(a[4]));
    // The pin lasts only for the call, so none is left between reads.
    EXPECT_EQ(ref.pins, 0);
    EXPECT_EQ(owner.State() & SwapBuffer::kPinMask, 0u);
    // Staged while nobody reads: the swap waits for the next reader to let go.
    ASSERT_EQ(owner.Stage(b), 0);
    EXPECT_EQ(d->Read(&out, 5), 5u);
    EXPECT_EQ(out.Channel(0)[0], value(a[5])) << "pinned before the swap: still A";
    // The read that had pinned A finished with it, and letting go made B the front.
    EXPECT_EQ(owner.Front(), b);
    EXPECT_EQ(ref.pins, 0);
    EXPECT_EQ(d->Read(&out, 5), 5u);
    // The position carries over the swap: after ten frames of A, reading goes on at index 10 of B.
    EXPECT_EQ(out.Channel(0)[0], value(b[10]));
    EXPECT_EQ(ref.generation, 1);
    EXPECT_EQ(owner.State() & SwapBuffer::kPinMask, 0u);
}
} // namespace
} // namespace ko::audio::core
