/*
 * Checks the DSP-ADPCM code from the decoding of one frame up to complete flushed streams. The
 * first test pins GcadpcmDecodeFrame to worked numbers, and later tests use that decoder to judge
 * what the encoder wrote, so a change to the decode rule can fail many of them at once. Stream
 * tests go through GcaRig: options are set first, Encode collects interleaved floats, Flush fills
 * the rig's output, and the bytes are read back as big-endian fields. Decoded sound is held
 * against the rounded input by signal-to-noise ratio, while headers, addresses and kept history
 * must match exactly.
 */
#include "audio/codecs/gcadpcm_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/core/audio_core_test_support.h"

namespace ko::audio::core
{
namespace
{
// Ties one encoder to the test system it allocates from. Members are built in declaration order,
// so rig has to stay ahead of holder, whose creation uses rig.system. The destructor body runs
// before the members go, so the encoder is destroyed while its system still exists.
struct GcaRig
{
    explicit GcaRig(uint32_t channels, uint32_t rate = 32000)
        : holder(CreateEncoder(GetGcadpcmEncoderRecord(), channels, rate, rig.system))
    {
        encoder = static_cast<GcadpcmEnc*>(holder->encoder);
    }
    ~GcaRig() { DestroyEncoder(holder); }
    uint32_t Encode(const std::vector<float>& in)
    {
        // Both start at 7 so that the checks below prove Encode wrote the zeros itself.
        uint32_t bytes = 7, second = 7;
        const uint32_t r = encoder->Encode(in.data(), nullptr, uint32_t(in.size() / encoder->channels), &bytes, 0,
                                           &second, 0);
        EXPECT_EQ(bytes, 0u);
        EXPECT_EQ(second, 0u);
        return r;
    }
    uint32_t Flush()
    {
        // Filled with 0xEE rather than zero, so padding that the encoder forgets to write shows up
        // in the tests that expect zero bytes. The capacity passed is 0, so the length of the
        // result is known only from the byte count, to which output is then cut.
        output.assign(1 << 20, 0xEE);
        uint32_t bytes = 0;
        const uint32_t r = encoder->Flush(output.data(), &bytes, 0, nullptr, 0);
        output.resize(bytes);
        return r;
    }
    SystemRig rig;
    EncoderHolder* holder;
    GcadpcmEnc* encoder;
    std::vector<uint8_t> output;
};

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
// The bytes are joined unsigned and only then turned signed, so negative coefficients survive:
// 0xFC and 0x51 give 64593, which is -943.
int16_t Get16(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }

// A tone with a little noise, interleaved, per channel a different one.
std::vector<float> Tone(uint32_t frames, uint32_t channels, float amplitude = 0.4f)
{
    std::vector<float> v(size_t(frames) * channels);
    // The fixed seed gives the same samples on each run. The noise stays within 0.005 of zero, and
    // channel c has c + 1 times the base frequency, so swapped channels would show as a poor
    // ratio.
    uint32_t noise = 99;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
        {
            noise = noise * 1664525u + 1013904223u;
            v[size_t(f) * channels + c] = amplitude * std::sin(0.07f * float(f) * float(c + 1)) +
                                          0.01f * (float(noise >> 16) / 65536.0f - 0.5f);
        }
    return v;
}

double SnrDb(const std::vector<int16_t>& want, const std::vector<int16_t>& got)
{
    double s = 0, e = 0;
    for (size_t i = 0; i < want.size(); ++i)
    {
        s += double(want[i]) * want[i];
        e += (double(want[i]) - got[i]) * (double(want[i]) - got[i]);
    }
    // The error is held at 1e-9 or more, so an exact match gives a large finite ratio instead of a
    // division by zero.
    return 10.0 * std::log10(s / std::max(e, 1e-9));
}

TEST(GcadpcmEncoderTest, TheBuiltInCodebookAndTheDecodeRule)
{
    const int16_t expected[16] = {1213, -943, 3195, -1613, 2107, -632, 3177, -1208,
                                  2363, -1438, 3579, -1712, 2304, -412, 3743, -1722};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(GcadpcmBuiltInCodebook()[i], expected[i]) << i;
    // Pair 2, exponent 3; nibbles 7, -8, 0, 1 then zeros.
    const uint8_t frame[8] = {0x23, 0x78, 0x01, 0, 0, 0, 0, 0};
    // The header byte 0x23 has the pair in its high nibble and the exponent in its low one, so
    // each nibble is scaled by 1 << 3 = 8. h1 is the newer history sample and goes with c1 = 2107,
    // h2 goes with c2 = -632. The 1024 is half of 2048 and rounds the shift by 11.
    int16_t h1 = 100, h2 = 50, out[14];
    GcadpcmDecodeFrame(frame, GcadpcmBuiltInCodebook(), h1, h2, out);
    // (7 × 8 × 2048 + 100 × 2107 + 50 × -632 + 1024) >> 11 = 143
    EXPECT_EQ(out[0], 143);
    // (-8 × 8 × 2048 + 143 × 2107 + 100 × -632 + 1024) >> 11 = 50 (an arithmetic shift of a sum)
    EXPECT_EQ(out[1], (-8 * 8 * 2048 + 143 * 2107 + 100 * -632 + 1024) >> 11);
    // A zero nibble leaves the prediction alone: 52 × 2107 + 143 × -632 + 1024 = 20212, and 20212
    // >> 11 = 9.
    EXPECT_EQ(out[2], (0 + out[1] * 2107 + 143 * -632 + 1024) >> 11);
    EXPECT_EQ(h1, out[13]);
    EXPECT_EQ(h2, out[12]);
    // Results saturate to 16 bits.
    const uint8_t loud[8] = {0x5B, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
    // Pair 5 is (3579, -1712) and the exponent is 11: 7 × 2048 × 2048 + 32000 × 3579 - 32000 ×
    // 1712 + 1024, shifted by 11, gives 43508, well above the 16-bit range.
    h1 = 32000;
    h2 = 32000;
    GcadpcmDecodeFrame(loud, GcadpcmBuiltInCodebook(), h1, h2, out);
    EXPECT_EQ(out[0], 32767);
    const uint8_t low[8] = {0x0B, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88};
    // Pair 0 is (1213, -943): -8 × 2048 × 2048 - 30000 × 1213 + 1024, shifted by 11, gives -34153,
    // below the range.
    h1 = -30000;
    h2 = 0;
    GcadpcmDecodeFrame(low, GcadpcmBuiltInCodebook(), h1, h2, out);
    EXPECT_EQ(out[0], -32768);
}

TEST(GcadpcmEncoderTest, FramesEncodeToWhatTheDecoderGives)
{
    // A silent frame: pair 0 wins the tie, exponent 0, zero nibbles.
    int16_t zeros[16] = {};
    uint8_t frame[8];
    // The pointer is moved on by two because the encoder reads its history from the two samples
    // before it.
    GcadpcmEncodeFrame(zeros + 2, GcadpcmBuiltInCodebook(), frame);
    for (uint8_t b : frame)
        EXPECT_EQ(b, 0);

    // Over a whole signal the samples become the decoded ones, frame after frame.
    std::vector<int16_t> x(2 + 14 * 40);
    for (size_t i = 2; i < x.size(); ++i)
        x[i] = int16_t(12000.0 * std::sin(0.09 * double(i)) + 3000.0 * std::sin(1.7 * double(i)));
    // The copy has to be taken here, since encoding overwrites x with the decoded samples.
    const std::vector<int16_t> original(x.begin() + 2, x.end());
    std::vector<uint8_t> frames(8 * 40);
    // Each frame takes its history from the two samples before it in x, which the previous call
    // has already replaced by decoded ones. Encoding in order therefore makes the encoder predict
    // from the same values the decoder will have.
    for (uint32_t f = 0; f < 40; ++f)
        GcadpcmEncodeFrame(x.data() + 2 + 14 * f, GcadpcmBuiltInCodebook(), frames.data() + 8 * f);
    int16_t h1 = 0, h2 = 0;
    std::vector<int16_t> decoded(14 * 40);
    for (uint32_t f = 0; f < 40; ++f)
    {
        GcadpcmDecodeFrame(frames.data() + 8 * f, GcadpcmBuiltInCodebook(), h1, h2, decoded.data() + 14 * f);
        EXPECT_LE(frames[8 * f] & 0xF, 12);
    }
    EXPECT_EQ(decoded, std::vector<int16_t>(x.begin() + 2, x.end()));
    EXPECT_GT(SnrDb(original, decoded), 20.0);
}

TEST(GcadpcmEncoderTest, TheBestPairWinsAndTheFirstOnTies)
{
    // x[k] = 2 cos(w) x[k-1] - x[k-2]: only a pair near (2 cos w × 2048, -2048) predicts it well.
    std::vector<int16_t> x(16);
    for (int i = 0; i < 16; ++i)
        x[size_t(i)] = int16_t(std::lround(9000.0 * std::sin(0.3 * i)));
    // 2 × cos(0.3) × 2048 rounds to 3913. The other seven pairs stay zero and so predict silence,
    // which leaves the whole signal to the nibbles.
    const int16_t predictor[2] = {int16_t(std::lround(2.0 * std::cos(0.3) * 2048.0)), -2048};
    for (uint32_t slot = 0; slot < 8; ++slot)
    {
        int16_t codebook[16] = {};
        codebook[2 * slot] = predictor[0];
        codebook[2 * slot + 1] = predictor[1];
        // A fresh copy for each slot, as the call replaces the samples it is given.
        std::vector<int16_t> copy(x);
        uint8_t frame[8];
        GcadpcmEncodeFrame(copy.data() + 2, codebook, frame);
        EXPECT_EQ(frame[0] >> 4, int(slot)) << "the predicting pair";
    }
    int16_t same[16];
    for (int i = 0; i < 16; i += 2)
    {
        same[i] = predictor[0];
        same[i + 1] = predictor[1];
    }
    std::vector<int16_t> copy(x);
    uint8_t frame[8];
    GcadpcmEncodeFrame(copy.data() + 2, same, frame);
    EXPECT_EQ(frame[0] >> 4, 0) << "equal errors keep the first pair";
}

TEST(GcadpcmEncoderTest, EncodeCollectsRoundedSamplesIntoGrowingBuffers)
{
    GcaRig t(2, 22050);
    // A frame spends 8 bytes on 14 samples, so a sample costs 4/7 of a byte, written here as the
    // nearest float. Two channels at 22050 give about 25200 bytes per second.
    EXPECT_EQ(t.encoder->byteRate, 2.0f * 22050.0f * 0.5714285969734192f);
    EXPECT_EQ(t.encoder->value4000, 4000u);
    EXPECT_EQ(t.encoder->QueryOverhead(), 48u + 80u * 2u);
    // Five interleaved frames, left then right. Most values are multiples of 1/32768 with a half
    // added, to show the rounding: 2.5 becomes 2 and 3.5 becomes 4.
    const std::vector<float> in = {0.5f / 32768, 1.5f / 32768, 2.5f / 32768, -0.5f / 32768, 1.0f, -1.0f,
                                   0.25f,        -2.5f / 32768, 3.5f / 32768, 0.0f};
    EXPECT_EQ(t.Encode(in), 0u);
    EXPECT_EQ(t.encoder->Capacity(), 2048u);
    // The fill count includes the two history samples at the front, so collected samples start at
    // index 2.
    EXPECT_EQ(t.encoder->Filled(), 2u + 5u);
    // Ties go to even; 1.0 wraps to -32768.
    const int16_t left[5] = {0, 2, -32768, 8192, 4}, right[5] = {2, 0, -32768, -2, 0};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(t.encoder->Samples(0)[2 + i], left[i]) << i;
        EXPECT_EQ(t.encoder->Samples(1)[2 + i], right[i]) << i;
    }
    EXPECT_EQ(t.encoder->Samples(0)[0], 0) << "the history starts silent";
    // 2048 - 7 - 14 = 2027 frames fit; one more grows to 2 × 2048 + 4096.
    EXPECT_EQ(t.Encode(std::vector<float>(2 * 2027, 0.0f)), 0u);
    EXPECT_EQ(t.encoder->Capacity(), 2048u);
    // 2034 samples are held by now, and 2034 + 2049 + 14 = 4097 no longer fits in 2048.
    EXPECT_EQ(t.Encode(std::vector<float>(2 * 2049, 0.001f)), 0u);
    EXPECT_EQ(t.encoder->Capacity(), 2u * 2048u + 4096u);
    EXPECT_EQ(t.encoder->Filled(), 2u + 5u + 2027u + 2049u);
    EXPECT_EQ(t.encoder->Samples(1)[2 + 2], -32768) << "the samples collected so far move over";
    // The first sample after the growth: 0.001 × 32768 = 32.768, rounded to 33.
    EXPECT_EQ(t.encoder->Samples(1)[2 + 5 + 2027], 33);
}

TEST(GcadpcmEncoderTest, LargeBuffersGrowByAQuarterAndTheFirstAlwaysHasRoom)
{
    GcaRig t(1);
    // 2048 frames at once: the rule's 2048 would leave no room for the history and a last frame.
    EXPECT_EQ(t.Encode(std::vector<float>(2048, 0.1f)), 0u);
    EXPECT_EQ(t.encoder->Capacity(), 4096u);
    EXPECT_EQ(t.encoder->Samples(0)[2 + 2047], 3277);
    GcaRig big(1);
    // This leaves 1,048,578 samples held with the history. Another 2032 would just fit beside the
    // 14 kept free, so the 2033 added below are one too many; a quarter of the capacity is
    // 262,656.
    big.Encode(std::vector<float>(1048576, 0.0f));
    // 1,048,576 and the room for history and a last frame: one more step of 2048.
    EXPECT_EQ(big.encoder->Capacity(), 1050624u);
    // 2033 more do not fit the 14 kept free: 1050624 + 1050624 / 4 + 2048.
    big.Encode(std::vector<float>(2033, 0.0f));
    EXPECT_EQ(big.encoder->Capacity(), 1315328u);
}

TEST(GcadpcmEncoderTest, AFailedGrowthAppendsNothing)
{
    GcaRig t(2);
    t.Encode(Tone(100, 2));
    // The next request succeeds and the one after it fails, so the growth breaks off with only one
    // channel served.
    t.rig.allocator.FailAt(int64_t(t.rig.allocator.Requests().size()) + 1); // the second channel's buffer
    // Encode returns 0 on success as well, so only the fill count and the capacity can show that
    // the call was dropped.
    EXPECT_EQ(t.Encode(Tone(5000, 2)), 0u);
    EXPECT_EQ(t.encoder->Filled(), 102u);
    EXPECT_EQ(t.encoder->Capacity(), 2048u);
    t.rig.allocator.FailAt(-1);
    t.Encode(Tone(5000, 2));
    // 2 + 100 + 5000: nothing of the failed call was kept.
    EXPECT_EQ(t.encoder->Filled(), 5102u);
}
// A channel's frames decoded with the codebook in its header record.
std::vector<int16_t> DecodeContainerChannel(const std::vector<uint8_t>& file, uint32_t c, uint32_t samples)
{
    // The first word is the header's size, which is also where channel 0's frames start. The word
    // at 12 is the data size of one channel, so channel c begins c × dataSize further on. Each
    // 40-byte record opens with the 16 coefficients.
    const uint32_t header = Get32(file.data()), dataSize = Get32(file.data() + 12);
    int16_t codebook[16];
    for (int i = 0; i < 16; ++i)
        codebook[i] = Get16(file.data() + 16 + 40 * c + 2 * i);
    // Frames decode whole, so the length is rounded up to a multiple of 14 and cut back at the
    // end.
    std::vector<int16_t> out((samples + 13) / 14 * 14);
    int16_t h1 = 0, h2 = 0;
    for (uint32_t f = 0; f < out.size() / 14; ++f)
        GcadpcmDecodeFrame(file.data() + header + c * dataSize + 8 * f, codebook, h1, h2, out.data() + 14 * f);
    out.resize(samples);
    return out;
}

std::vector<int16_t> Collected(const std::vector<float>& in, uint32_t channels, uint32_t c)
{
    std::vector<int16_t> v;
    // nearbyint sends ties to even in the default rounding mode, matching the encoder. Inputs must
    // stay below 1.0 for the cast to fit.
    for (size_t i = c; i < in.size(); i += channels)
        v.push_back(int16_t(std::nearbyint(double(in[i]) * 32768.0)));
    return v;
}

TEST(GcadpcmEncoderTest, TheContainerHeaderAndItsAddresses)
{
    struct Case
    {
        uint32_t channels, samples, position, loopStart, loopEnd;
        uint32_t header, loopAddress, endAddress, dataSize;
    };
    // In these cases header plus position is 96, 128, 96 and 224, so the frames start on a
    // multiple of 32 in the destination. Channel data is filled up to 32 as well: 15 samples make
    // 2 frames, 16 bytes, stored as 32. A loop end of 90 gives 90 + 2 + 6 × 2 = 104.
    for (const Case c : {Case{1, 28, 0, 0, 0, 96, 0, 34, 32}, Case{2, 28, 0, 0, 0, 128, 0, 34, 32},
                         Case{1, 100, 5, 14, 90, 91, 18, 104, 64}, Case{3, 15, 40, 0, 0, 184, 0, 19, 32}})
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.samples << " samples");
        GcaRig t(c.channels);
        t.encoder->outputPosition = c.position;
        t.encoder->loopStart = c.loopStart;
        t.encoder->loopEnd = c.loopEnd;
        const auto in = Tone(c.samples, c.channels);
        t.Encode(in);
        EXPECT_EQ(t.Flush(), c.samples);
        ASSERT_EQ(t.output.size(), c.header + c.channels * c.dataSize);
        EXPECT_EQ(Get32(&t.output[0]), c.header);
        EXPECT_EQ(Get32(&t.output[4]), c.loopAddress);
        EXPECT_EQ(Get32(&t.output[8]), c.endAddress);
        EXPECT_EQ(Get32(&t.output[12]), c.dataSize);
        for (uint32_t i = 16 + 40 * c.channels; i < c.header; ++i)
            ASSERT_EQ(t.output[i], 0) << "padding " << i;
        const uint32_t frames = (c.samples + 13) / 14;
        for (uint32_t ch = 0; ch < c.channels; ++ch)
        {
            const uint8_t* data = &t.output[c.header + ch * c.dataSize];
            EXPECT_EQ(Get16(&t.output[16 + 40 * ch + 32]), data[0]) << "the first frame's header byte";
            for (uint32_t i = frames * 8; i < c.dataSize; ++i)
                ASSERT_EQ(data[i], 0) << "zero fill " << i;
            if (c.loopEnd == 0)
            {
                for (uint32_t i = 34; i < 40; ++i)
                    EXPECT_EQ(t.output[16 + 40 * ch + i], 0);
            }
        }
    }
    EXPECT_EQ(GcadpcmNibbleAddress(0), 2u);
    EXPECT_EQ(GcadpcmNibbleAddress(13), 15u);
    EXPECT_EQ(GcadpcmNibbleAddress(14), 18u);
}

TEST(GcadpcmEncoderTest, TheContainerDecodesWithItsOwnCodebookAndLoopContext)
{
    // The starts cover a frame boundary, a place inside a frame, and one with a single sample
    // before it, where the second history sample counts as 0. Sample 20 has the address 20 + 2 + 2
    // = 24.
    for (const uint32_t loopStart : {14u, 20u, 1u})
    {
        SCOPED_TRACE(loopStart);
        GcaRig t(2);
        t.encoder->loopStart = loopStart;
        t.encoder->loopEnd = 1390;
        const auto in = Tone(1400, 2);
        t.Encode(in);
        EXPECT_EQ(t.Flush(), 1400u);
        EXPECT_EQ(Get32(&t.output[4]), loopStart + 2 + loopStart / 14 * 2);
        EXPECT_EQ(Get32(&t.output[8]), 1390u + 2 + 1390 / 14 * 2);
        for (uint32_t c = 0; c < 2; ++c)
        {
            const auto decoded = DecodeContainerChannel(t.output, c, 1400);
            EXPECT_GT(SnrDb(Collected(in, 2, c), decoded), 25.0) << c;
            // The decoder's state at the loop start: the frame's header byte and the two samples before.
            const uint8_t* record = &t.output[16 + 40 * c];
            const uint32_t header = Get32(t.output.data()), dataSize = Get32(t.output.data() + 12);
            EXPECT_EQ(Get16(record + 34), t.output[header + c * dataSize + 8 * (loopStart / 14)]);
            EXPECT_EQ(Get16(record + 36), decoded[loopStart - 1]);
            EXPECT_EQ(Get16(record + 38), loopStart >= 2 ? decoded[loopStart - 2] : 0);
            // The last two decoded samples are the history of what comes next.
            EXPECT_EQ(t.encoder->Samples(c)[0], decoded[1398]);
            EXPECT_EQ(t.encoder->Samples(c)[1], decoded[1399]);
        }
        EXPECT_EQ(t.encoder->Filled(), 2u);
    }
}

TEST(GcadpcmEncoderTest, TheCodebookIsDesignedFromTheSound)
{
    SystemRig rig;
    // A pure tone: its ideal predictor is (2 cos w, -1), and a stable design stays just inside.
    std::vector<int16_t> tone(14 * 200);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(std::lround(10000.0 * std::sin(0.1 * double(i))));
    int16_t codebook[16];
    ASSERT_TRUE(GcadpcmDesignCodebook(rig.system, tone.data(), uint32_t(tone.size()), codebook));
    // This is 4076. The search below accepts the tone's pair at any index, because the order of
    // the designed pairs is not fixed.
    const int16_t c1 = int16_t(std::lround(2.0 * std::cos(0.1) * 2048.0));
    bool found = false;
    for (int p = 0; p < 8; ++p)
        found = found || (std::abs(codebook[2 * p] - c1) <= 2 && std::abs(codebook[2 * p + 1] + 2048) <= 2);
    EXPECT_TRUE(found) << codebook[0] << ", " << codebook[1];
    // Entries no frame chose keep their split: each split moves c1 by 0.01 × 2048.
    for (int p = 0; p < 8; ++p)
        EXPECT_LE(std::abs(codebook[2 * p] - c1), 3 * 21) << p;
    // Silence, or a single frame at the energy floor, gives no record.
    struct Case
    {
        const char* what;
        std::vector<int16_t> samples;
    };
    for (const Case& c : {Case{"silence", std::vector<int16_t>(300, 0)},
                          Case{"energy of exactly 10", std::vector<int16_t>{2, -1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}})
    {
        // The sevens show that a refused design leaves the caller's codebook alone. The second
        // case has the energy 4 + 1 + 4 + 1 = 10, so reaching the floor is not enough.
        int16_t untouched[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
        EXPECT_FALSE(GcadpcmDesignCodebook(rig.system, c.samples.data(), uint32_t(c.samples.size()), untouched))
            << c.what;
        EXPECT_EQ(untouched[0], 7) << c.what;
    }
}

TEST(GcadpcmEncoderTest, ASilentChannelTakesTheBuiltInCodebook)
{
    GcaRig t(2);
    std::vector<float> in = Tone(700, 2);
    // Odd indices are channel 1 in the interleaved input; its record starts at byte 16 + 40.
    for (size_t i = 1; i < in.size(); i += 2)
        in[i] = 0.0f;
    t.Encode(in);
    t.Flush();
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(Get16(&t.output[16 + 40 + 2 * i]), GcadpcmBuiltInCodebook()[i]) << i;
        ASSERT_FALSE(std::isnan(double(Get16(&t.output[16 + 2 * i]))));
    }
    EXPECT_NE(Get16(&t.output[16]), GcadpcmBuiltInCodebook()[0]) << "the sounding channel has its own";
    EXPECT_GT(SnrDb(Collected(in, 2, 0), DecodeContainerChannel(t.output, 0, 700)), 25.0);
    for (int16_t v : DecodeContainerChannel(t.output, 1, 700))
        ASSERT_EQ(v, 0);
    // Nothing collected at all: a header and no frames.
    GcaRig empty(1);
    EXPECT_EQ(empty.Flush(), 0u);
    ASSERT_EQ(empty.output.size(), 96u);
    // With no samples the end address is that of sample 0, just past a frame's two header nibbles.
    EXPECT_EQ(Get32(&empty.output[8]), 2u);
    EXPECT_EQ(Get16(&empty.output[16]), GcadpcmBuiltInCodebook()[0]);
}

TEST(GcadpcmEncoderTest, TheHeaderlessFormWritesChunksOf255Frames)
{
    GcaRig t(2);
    t.encoder->headerless = 1;
    EXPECT_EQ(t.encoder->QueryOverhead(), 0u);
    // 7140 samples fill two chunks of 3570, and the other 30 need three frames, the last of them
    // padded.
    const auto in = Tone(7140 + 30, 2);
    t.Encode(in);
    EXPECT_EQ(t.Flush(), 7170u);
    // Two chunks of 255 frames and one of 3, each channel's frames in turn.
    ASSERT_EQ(t.output.size(), (2u * 255u * 2u + 3u * 2u) * 8u);
    for (uint32_t c = 0; c < 2; ++c)
    {
        std::vector<int16_t> decoded;
        // Declared outside the chunk loop because the prediction history runs on from one chunk to
        // the next.
        int16_t h1 = 0, h2 = 0, out[14];
        const uint32_t chunkFrames[3] = {255, 255, 3};
        uint32_t base = 0;
        for (uint32_t k = 0; k < 3; ++k)
        {
            for (uint32_t f = 0; f < chunkFrames[k]; ++f)
            {
                GcadpcmDecodeFrame(&t.output[(base + c * chunkFrames[k] + f) * 8], GcadpcmBuiltInCodebook(), h1, h2, out);
                decoded.insert(decoded.end(), out, out + 14);
            }
            base += 2 * chunkFrames[k];
        }
        decoded.resize(7170);
        EXPECT_GT(SnrDb(Collected(in, 2, c), decoded), 20.0) << c;
        // The kept history ends at the last real sample, not at the 12 padding samples that
        // complete the final frame.
        EXPECT_EQ(t.encoder->Samples(c)[1], decoded[7169]);
    }
    // The next flush carries on from the kept history.
    t.Encode(Tone(28, 2));
    // The two history samples are not counted again: 28 samples, two frames per channel.
    EXPECT_EQ(t.Flush(), 28u);
    EXPECT_EQ(t.output.size(), 2u * 2u * 8u);
}
} // namespace
} // namespace ko::audio::core
