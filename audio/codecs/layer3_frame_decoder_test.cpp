/*
 * Checks the Layer III decoder from single headers up to whole files. Encoded fixtures are decoded
 * and compared with the signals they were made from, allowing for the encoder's delay and level,
 * on both the vector and the scalar paths. Other tests drive Decode one frame at a time through
 * FrameRun to watch the reservoir, damaged or cut frames, and the byte offset after each call.
 * Frame positions come from FrameOffsets, which works out lengths without the decoder's parser, so
 * an error in one does not hide in the other.
 */
#include "audio/codecs/layer3_frame_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/codecs/decoder_rows.h"
#include "audio/codecs/layer3_tables.h"
#include "audio/codecs/layer3_test_support.h"
#include "audio/core/audio_core_test_support.h"
#include "audio/dsp/dsp_test_support.h"

namespace ko::audio::core
{
namespace
{
using namespace layer3_test;

// Frames of a file by their headers, with the test's own frame-size rule.
std::vector<uint32_t> FrameOffsets(const unsigned char* bytes, size_t size)
{
    // MPEG-1 rates; the lower versions shift them right, so 44100 becomes 22050 for MPEG-2 and
    // 11025 for MPEG 2.5.
    static const uint32_t rates[4] = {44100, 48000, 32000, 0};
    static const uint32_t mpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const uint32_t mpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    std::vector<uint32_t> offsets;
    size_t at = 0;
    // Ends at the first position that does not start with a sync byte or has fewer than four bytes
    // left.
    while (at + 4 <= size && bytes[at] == 0xFF)
    {
        const uint32_t id = (bytes[at + 1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG 2.5
        const uint32_t rate = rates[(bytes[at + 2] >> 2) & 3] >> (id == 3 ? 0 : (id == 2 ? 1 : 2));
        const uint32_t kbps = (id == 3 ? mpeg1 : mpeg2)[bytes[at + 2] >> 4];
        // Halves the constant where the decoder halves the result. Both agree: 64 × 72000 / 22050
        // gives 208, as does 417 shifted right by one.
        const uint32_t length = (id == 3 ? 144000 : 72000) * kbps / rate + ((bytes[at + 2] >> 1) & 1);
        offsets.push_back(uint32_t(at));
        at += length;
    }
    return offsets;
}

struct Decoded
{
    // One vector per channel, each holding all frames of the file in a row.
    std::vector<std::vector<float>> channels;
    uint32_t frames = 0;
};

// Decodes a whole file through the MP30 row, as one slot.
Decoded DecodeFile(SystemRig& rig, const unsigned char* bytes, size_t size, uint32_t channels)
{
    Decoded out;
    const std::vector<uint32_t> frames = FrameOffsets(bytes, size);
    out.frames = uint32_t(frames.size());
    PacketQueue* d = CreateDecoder(GetMp30DecoderRow(), uint8_t(channels), 4, rig.system);
    EXPECT_NE(d, nullptr);
    if (d == nullptr)
        return out;
    // This is the low version bit, set for MPEG-1 and clear for MPEG-2 and MPEG 2.5.
    const uint32_t spf = (bytes[1] & 0x08) != 0 ? 1152 : 576;
    const uint32_t total = spf * out.frames;
    EXPECT_NE(d->Enqueue(bytes, size, 0, 0, total, 0, 0, 0, 0), nullptr);
    // Filled with 99 so that samples the decoder leaves unwritten stand out in the comparison.
    std::vector<float> rows(size_t(total) * channels + 64, 99.0f);
    SampleBuffer buffer{rig.system, rows.data(), 0, uint16_t(total), channels};
    // The buffer takes its length as 16 bits, so a longer fixture would be cut short without this
    // check.
    EXPECT_LT(total, 65536u);
    EXPECT_EQ(d->Read(&buffer, total), total);
    out.channels.resize(channels);
    // The buffer is planar: channel c starts c × total floats in.
    for (uint32_t c = 0; c < channels; ++c)
        out.channels[c].assign(rows.begin() + size_t(c) * total, rows.begin() + size_t(c + 1) * total);
    DestroyDecoder(d);
    return out;
}

// How channel c matches the input over input positions [from, to): the gain that fits best
// (the encoder may lower the level at lower rates), the error-to-signal ratio in dB after that
// gain, and the worst error without it.
struct Match
{
    double gain = 0.0;
    double snr = 0.0;
    double worst = 0.0;
};
// Input sample i is expected at decoded[i + delay]. The first pass finds the least-squares gain
// and the worst raw error, the second measures what is left after that gain. A copy at exactly
// half level would give a gain of 0.5 and almost no error, yet a worst value of half the peak.
Match Compare(const std::vector<float>& decoded, const FixtureSignal& s, uint32_t c, uint32_t delay, uint32_t from,
              uint32_t to)
{
    double cross = 0.0, sig = 0.0;
    Match m;
    // Keeps i + delay inside the decoded samples.
    to = std::min<uint32_t>(to, uint32_t(decoded.size()) - delay);
    for (uint32_t i = from; i < to; ++i)
    {
        const double want = s.At(i, c), got = decoded[i + delay];
        cross += got * want;
        sig += want * want;
        m.worst = std::max(m.worst, std::fabs(got - want));
    }
    // The floor avoids a division by zero for a silent input; the one in the ratio below does so
    // for a perfect match.
    m.gain = cross / std::max(sig, 1e-30);
    double err = 0.0;
    for (uint32_t i = from; i < to; ++i)
    {
        const double d = decoded[i + delay] - m.gain * s.At(i, c);
        err += d * d;
    }
    m.snr = 10.0 * std::log10(m.gain * m.gain * sig / std::max(err, 1e-30));
    return m;
}

TEST(Layer3FrameDecoderTest, HeaderRulesAndPayloadLengths)
{
    Layer3FrameHeader h;
    // 128 kbit/s, 44.1 kHz, MPEG-1, no CRC, joint stereo with mid/side.
    EXPECT_EQ(ParseLayer3FrameHeader(0xFFFB9064u, h), 1152);
    // 128 × 144000 / 44100 is 417 with the fraction dropped, less the 4 header bytes.
    EXPECT_EQ(h.payloadLength, 413);
    EXPECT_EQ(h.protection, 1);
    EXPECT_EQ(h.channelMode, 1);
    EXPECT_EQ(h.modeExtension, 2);
    EXPECT_EQ(h.lsf, 0);
    EXPECT_EQ(h.rateIndex, 0);
    EXPECT_EQ(h.mpeg1Scalefactors, 1);
    // The same header with the padding bit set: one byte more.
    EXPECT_EQ(ParseLayer3FrameHeader(0xFFFB9264u, h), 1152);
    EXPECT_EQ(h.payloadLength, 414);
    // 64 kbit/s, 22.05 kHz, MPEG-2, with CRC, single channel.
    EXPECT_EQ(ParseLayer3FrameHeader(0xFFF280C0u, h), 576);
    // 64 × 144000 / 22050 gives 417, halved to 208, less 4.
    EXPECT_EQ(h.payloadLength, 204);
    EXPECT_EQ(h.protection, 0);
    EXPECT_EQ(h.lsf, 1);
    EXPECT_EQ(h.rateIndex, 3);
    EXPECT_EQ(h.channelMode, 3);
    EXPECT_EQ(h.mpeg1Scalefactors, 0);
    // MPEG 2.5, 8 kHz, 16 kbit/s: 16 × 144000 / 8000 = 288, halved, less the header.
    EXPECT_EQ(ParseLayer3FrameHeader(0xFFE328C0u, h), 576);
    EXPECT_EQ(h.rateIndex, 8);
    EXPECT_EQ(h.payloadLength, 140);
    // 320 kbit/s at 48 kHz: 960 bytes.
    EXPECT_EQ(ParseLayer3FrameHeader(0xFFFBE400u, h), 1152);
    EXPECT_EQ(h.payloadLength, 956);
    // A marker for the failing calls below. The parser fills a local header and copies it out only
    // once every check has passed.
    h.payloadLength = 1234;
    for (uint32_t bad : {0xFFFB0064u,  // free format
                         0xFFFBF064u,  // bit-rate index 15
                         0xFFFB9C64u,  // sample-rate index 3
                         0xFFFD9064u,  // Layer II
                         0xFFFF9064u,  // Layer I
                         0xFFEB9064u,  // reserved version
                         0xFF7B9064u,  // a sync bit missing
                         0x00000000u})
        EXPECT_EQ(ParseLayer3FrameHeader(bad, h), -1) << std::hex << bad;
    EXPECT_EQ(h.payloadLength, 1234) << "a bad header leaves the fields alone";
}

TEST(Layer3FrameDecoderTest, ObjectSizeAndRow)
{
    uint32_t alignment = 0;
    EXPECT_EQ(Layer3FrameDecoder::SizeQuery(2, &alignment), uint32_t(sizeof(Layer3FrameDecoder)));
    EXPECT_EQ(alignment, 16u);
    SystemRig rig;
    const int64_t before = rig.allocator.Outstanding();
    // The constructor would clamp 3 and 0 to a valid count; creation through the row is expected
    // to refuse them instead.
    EXPECT_EQ(CreateDecoder(GetMp30DecoderRow(), uint8_t(3), 4, rig.system), nullptr);
    EXPECT_EQ(CreateDecoder(GetMp30DecoderRow(), uint8_t(0), 4, rig.system), nullptr);
    PacketQueue* d = CreateDecoder(GetMp30DecoderRow(), uint8_t(2), 4, rig.system);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(rig.allocator.Has(kLayer3StateAllocationName, 2 * 4608, 16));
    // The placed object has to honour the alignment SizeQuery reported.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % 16, 0u);
    EXPECT_EQ(d->GetChannelCount(), 2);
    DestroyDecoder(d);
    EXPECT_EQ(rig.allocator.Outstanding(), before);
    // An allocation that fails during creation must give a null decoder and hand back whatever was
    // already taken.
    rig.allocator.FailAt(int64_t(rig.allocator.RequestCount()) + 1);
    EXPECT_EQ(CreateDecoder(GetMp30DecoderRow(), uint8_t(1), 4, rig.system), nullptr);
    EXPECT_EQ(rig.allocator.Outstanding(), before);
}

TEST(Layer3FrameDecoderTest, ReferenceFilesDecodeToTheirInput)
{
    struct Case
    {
        const char* name;
        const unsigned char* bytes;
        size_t size;
        uint32_t channels;
        const FixtureSignal* signal;
        // The lower bounds for the fitted gain and for the signal-to-error ratio in dB. They
        // loosen for the harder cases, such as 8 kHz or bursts.
        double minGain;
        double minSnr;
    };
    const Case cases[] = {
        {"mono 44.1 kHz 320 kbit/s", kLayer3Fixture_short44_320, sizeof kLayer3Fixture_short44_320, 1, &kMono44, 0.995, 50},
        {"mono 44.1 kHz", kLayer3Fixture_mono44, sizeof kLayer3Fixture_mono44, 1, &kMono44, 0.94, 40},
        {"mono 44.1 kHz with CRC", kLayer3Fixture_mono44_crc, sizeof kLayer3Fixture_mono44_crc, 1, &kMono44, 0.94, 40},
        {"joint stereo 44.1 kHz", kLayer3Fixture_stereo44, sizeof kLayer3Fixture_stereo44, 2, &kStereo44, 0.94, 35},
        {"joint stereo 44.1 kHz without reservoir", kLayer3Fixture_stereo44_nores, sizeof kLayer3Fixture_stereo44_nores,
         2, &kStereo44, 0.94, 35},
        {"MPEG-2 22.05 kHz", kLayer3Fixture_mono22, sizeof kLayer3Fixture_mono22, 1, &kMono22, 0.94, 35},
        {"MPEG-2 joint stereo 22.05 kHz", kLayer3Fixture_stereo22, sizeof kLayer3Fixture_stereo22, 2, &kStereo22, 0.94, 30},
        {"MPEG 2.5 8 kHz", kLayer3Fixture_mono8, sizeof kLayer3Fixture_mono8, 1, &kMono8, 0.9, 20},
        {"bursts 44.1 kHz", kLayer3Fixture_bursts44, sizeof kLayer3Fixture_bursts44, 1, &kBursts44, 0.9, 20},
    };
    for (uint8_t sse : {0, 1})
    for (const Case& k : cases)
    {
        // Has to stay alive for the whole pass, as the decoder is created and run under it.
        ScopedCpuFeatures cpu(sse, sse); // the vector and the scalar paths
        SystemRig rig;
        const Decoded d = DecodeFile(rig, k.bytes, k.size, k.channels);
        // Leaves a span to compare once the first frame, the delay and the last two frames' worth
        // are taken off.
        ASSERT_GT(d.frames, 4u) << k.name;
        const uint32_t spf = k.signal->rate < 32000 ? 576 : 1152;
        // From the second frame's worth of input up to the encoder's tail.
        const uint32_t from = spf, to = uint32_t(d.channels[0].size()) - kReferenceDelay - 2 * spf;
        for (uint32_t c = 0; c < k.channels; ++c)
        {
            const Match m = Compare(d.channels[c], *k.signal, c, kReferenceDelay, from, to);
            EXPECT_GT(m.gain, k.minGain) << k.name << " channel " << c;
            EXPECT_LT(m.gain, 1.005) << k.name << " channel " << c;
            EXPECT_GT(m.snr, k.minSnr) << k.name << " channel " << c;
            // One sample off, and the match is gone: the delay is the encoder's.
            EXPECT_LT(Compare(d.channels[c], *k.signal, c, kReferenceDelay + 1, from, to).snr, m.snr - 10) << k.name;
            // Only the 320 kbit/s case keeps its level closely enough to be held to an absolute
            // error per sample.
            if (k.minGain > 0.99)
            {
                EXPECT_LT(m.worst, 0.002) << k.name;
            }
        }
        // The decoder starts from silence: nothing before the encoder delay is loud.
        for (uint32_t c = 0; c < k.channels; ++c)
            for (uint32_t i = 0; i < 500; ++i)
                ASSERT_LT(std::fabs(d.channels[c][i]), 0.01) << k.name << " at " << i;
    }
}

// Decodes frames [first, first + count) of a file as one new sound, from an exact-size copy.
struct FrameRun
{
    SystemRig rig;
    PacketQueue* d = nullptr;
    // The slots point into this copy, so it has to live as long as the decoder. Tests may also
    // damage it without touching the fixture.
    std::vector<uint8_t> bytes;
    std::vector<float> rows;
    SampleBuffer buffer;
    // Runs before the members go, so the decoder is destroyed while its system still exists.
    ~FrameRun()
    {
        if (d != nullptr)
            DestroyDecoder(d);
    }
    Layer3FrameDecoder& D() { return *static_cast<Layer3FrameDecoder*>(d); }
    void Start(const uint8_t* data, size_t size, uint32_t channels)
    {
        bytes.assign(data, data + size);
        d = CreateDecoder(GetMp30DecoderRow(), uint8_t(channels), 4, rig.system);
        // Room for two channels of the longest frame. The 99 keeps an unwritten sample from
        // passing as silence.
        rows.assign(2 * 1152, 99.0f);
        buffer = SampleBuffer{rig.system, rows.data(), 0, 1152, channels};
    }
    // Queues byteCount bytes from offset as one slot worth the given samples. A continuation of 0
    // starts a new sound with an empty reservoir, 1 carries on from the slot before.
    bool Queue(uint32_t offset, uint32_t byteCount, uint32_t samples, uint8_t continuation)
    {
        return d->Enqueue(bytes.data(), byteCount, offset, 0, samples, continuation, 0, 0, 0) != nullptr;
    }
    // Goes straight to Decode rather than through Read, so each call handles one frame.
    uint32_t Call() { return Layer3FrameDecoder::Decode(d, &buffer, 1152); }
    // Looks for exact zeros in the first n floats, which belong to channel 0.
    bool Silent(uint32_t n) const
    {
        for (uint32_t i = 0; i < n; ++i)
            if (rows[i] != 0.0f)
                return false;
        return true;
    }
};

// The 9 bits right after a 4-byte header, so it fits MPEG-1 frames without a CRC. Bytes 0x01 0x80
// give 2 + 1 = 3.
uint32_t MainDataBegin(const uint8_t* frame) { return uint32_t(frame[4]) << 1 | frame[5] >> 7; }

// Sets n bits at bit position `at` of bytes.
void SetBits(uint8_t* bytes, uint32_t at, uint32_t n, uint32_t value)
{
    // Writes the highest bit first, the order the bit reader uses. Nine bits at position 30 start
    // with mask 0x02 in byte 3 and run on into byte 4.
    for (uint32_t i = 0; i < n; ++i, ++at)
    {
        const uint8_t mask = uint8_t(0x80 >> (at % 8));
        bytes[at / 8] = uint8_t(((value >> (n - 1 - i)) & 1) != 0 ? bytes[at / 8] | mask : bytes[at / 8] & ~mask);
    }
}

TEST(Layer3FrameDecoderTest, ReservoirStartsEmptyAndRecovers)
{
    const std::vector<uint32_t> frames = FrameOffsets(kLayer3Fixture_mono44, sizeof kLayer3Fixture_mono44);
    uint32_t start = 0;
    // Looks for a frame that needs bytes from before itself and has enough frames after it to show
    // the recovery.
    for (uint32_t f = 1; f + 4 < frames.size() && start == 0; ++f)
        if (MainDataBegin(kLayer3Fixture_mono44 + frames[f]) != 0)
            start = f;
    ASSERT_NE(start, 0u) << "the reference file uses its reservoir";
    FrameRun run;
    run.Start(kLayer3Fixture_mono44, sizeof kLayer3Fixture_mono44, 1);
    ASSERT_TRUE(run.Queue(frames[start], uint32_t(sizeof kLayer3Fixture_mono44 - frames[start]), 4 * 1152, 0));
    EXPECT_EQ(run.Call(), 1152u);
    EXPECT_TRUE(run.Silent(1152)) << "its main data began before the reservoir's start";
    // The silent frame still moved the offset by its full length, so the next call starts on a
    // frame header.
    EXPECT_EQ(run.D().DataOffset(), frames[start + 1]);
    EXPECT_EQ(run.Call(), 1152u);
    EXPECT_EQ(run.Call(), 1152u);
    EXPECT_FALSE(run.Silent(1152)) << "later frames find their data";

    // Two slots, the second continuing the first, give what one slot gives: the reservoir
    // carries over.
    const uint32_t n = uint32_t(frames.size()) - 1, cut = frames[5];
    FrameRun one, two;
    one.Start(kLayer3Fixture_mono44, sizeof kLayer3Fixture_mono44, 1);
    two.Start(kLayer3Fixture_mono44, sizeof kLayer3Fixture_mono44, 1);
    // frames[n] is the offset of the last frame and so also the byte length of the n frames before
    // it.
    ASSERT_TRUE(one.Queue(0, frames[n], n * 1152, 0));
    ASSERT_TRUE(two.Queue(0, cut, 5 * 1152, 0));
    ASSERT_TRUE(two.Queue(cut, frames[n] - cut, (n - 5) * 1152, 1));
    for (uint32_t f = 0; f < n; ++f)
    {
        ASSERT_EQ(one.Call(), 1152u);
        ASSERT_EQ(two.Call(), 1152u);
        // Compared bit for bit: a reservoir or filter state lost at the slot boundary would show
        // in the frames after the fifth.
        ASSERT_EQ(std::memcmp(one.rows.data(), two.rows.data(), 1152 * sizeof(float)), 0) << f;
    }
    // A new sound empties the reservoir again.
    ASSERT_TRUE(one.Queue(frames[start], frames[n] - frames[start], 1152, 0));
    // The reservoir was full from the run above, so silence here proves that the new sound emptied
    // it.
    EXPECT_EQ(one.Call(), 1152u);
    EXPECT_TRUE(one.Silent(1152));
}

TEST(Layer3FrameDecoderTest, DamagedFramesAreSilentAndKeepTheirLength)
{
    // Frames without a reservoir: every frame's main data is its own. Frame 3 is loud.
    const unsigned char* file = kLayer3Fixture_bursts44_nores;
    const size_t size = sizeof kLayer3Fixture_bursts44_nores;
    const std::vector<uint32_t> frames = FrameOffsets(file, size);
    ASSERT_GT(frames.size(), 8u);
    // Decodes frames 0 to 3 of a fresh copy, with frame 3 damaged as asked, and returns frame 3's
    // samples and the offset after it. A bigValues of 0 leaves that field alone.
    auto decodeFrame3 = [&](uint32_t bigValues, bool breakHeader, uint32_t* offsetAfter) {
        FrameRun run;
        run.Start(file, size, 1);
        uint8_t* f3 = run.bytes.data() + frames[3];
        // Skips the 9-bit main data offset, 5 private bits, 4 scfsi bits and the 12-bit part
        // length of a single-channel MPEG-1 frame, which makes bit 30.
        if (bigValues != 0)
            SetBits(f3 + 4, 9 + 5 + 4 + 12, 9, bigValues); // granule 0's big_values
        // Clears the rest of the sync pattern, so the header no longer parses.
        if (breakHeader)
            f3[1] = 0x00;
        EXPECT_TRUE(run.Queue(0, uint32_t(size), 8 * 1152, 0));
        for (uint32_t f = 0; f < 3; ++f)
            EXPECT_EQ(run.Call(), 1152u);
        EXPECT_EQ(run.Call(), 1152u) << "a failed frame still counts its samples";
        *offsetAfter = run.D().DataOffset();
        return std::vector<float>(run.rows.begin(), run.rows.begin() + 1152);
    };
    uint32_t offset = 0;
    // The undamaged frame has to be loud, or the silence of the damaged ones would prove nothing.
    const std::vector<float> clean = decodeFrame3(0, false, &offset);
    EXPECT_EQ(offset, frames[4]);
    float loudest = 0;
    for (float v : clean)
        loudest = std::max(loudest, std::fabs(v));
    EXPECT_GT(loudest, 0.3f);
    // big_values counts pairs, so 288 covers all 576 lines of a granule and 289 would run past
    // them.
    const std::vector<float> at288 = decodeFrame3(288, false, &offset);
    EXPECT_NE(at288, std::vector<float>(1152, 0.0f)) << "big_values 288 decodes";
    EXPECT_EQ(decodeFrame3(289, false, &offset), std::vector<float>(1152, 0.0f));
    EXPECT_EQ(decodeFrame3(0, true, &offset), std::vector<float>(1152, 0.0f));
    EXPECT_EQ(offset, frames[3] + (frames[3] - frames[2])) << "the last good header's length";

    // The slot's data ends inside frame 3: frames 3 and 4 are silent and nothing past the end is
    // read (the copy is exactly that long).
    FrameRun cut;
    // The three whole frames leave 100 bytes, fewer than frame 3 needs.
    cut.Start(file, frames[3] + 100, 1);
    ASSERT_TRUE(cut.Queue(0, frames[3] + 100, 5 * 1152, 0));
    for (uint32_t f = 0; f < 3; ++f)
        EXPECT_EQ(cut.Call(), 1152u);
    // Frame 3 fails the size check, and the step is capped at the 100 bytes left, which brings the
    // count to 0.
    EXPECT_EQ(cut.Call(), 1152u);
    EXPECT_TRUE(cut.Silent(1152));
    // With no bytes left there is not even a header to read, but the slot still owes 1152 samples.
    EXPECT_EQ(cut.Call(), 1152u);
    EXPECT_TRUE(cut.Silent(1152));
    // Five calls of 1152 have used the slot's samples and no other slot is queued.
    EXPECT_EQ(cut.Call(), 0u) << "the slot is used up";
}

TEST(Layer3FrameDecoderTest, Mpeg2FramesAreHalfAsLong)
{
    FrameRun run;
    run.Start(kLayer3Fixture_mono22, sizeof kLayer3Fixture_mono22, 1);
    ASSERT_TRUE(run.Queue(0, uint32_t(sizeof kLayer3Fixture_mono22), 3 * 576, 0));
    // The decoder is created with 1152 samples per frame; the first header of the sound changes
    // that to 576.
    EXPECT_EQ(run.Call(), 576u);
    EXPECT_EQ(run.D().SamplesPerFrame(), 576u);
    EXPECT_EQ(run.D().State().lsf, 1);
    EXPECT_EQ(run.D().State().rateIndex, 3);
    // 204 payload bytes and the 4-byte header, with no padding.
    EXPECT_EQ(run.D().DataOffset(), 208u);
}

TEST(Layer3FrameDecoderTest, DecodeFrameResults)
{
    SystemRig rig;
    PacketQueue* made = CreateDecoder(GetMp30DecoderRow(), 1, 4, rig.system);
    ASSERT_NE(made, nullptr);
    Layer3FrameDecoder& d = *static_cast<Layer3FrameDecoder*>(made);
    std::vector<float> rows(1152, 5.0f);
    // Both rows may name one buffer, since a single channel is decoded.
    float* r[2] = {rows.data(), rows.data()};
    const unsigned char* file = kLayer3Fixture_bursts44_nores;
    // Four bytes are enough, as only the header is read here.
    d.StartStream(file, 4);
    EXPECT_EQ(d.DecodeFrame(file, 3, r), -1) << "no room for the header";
    const uint32_t length = FrameOffsets(file, sizeof kLayer3Fixture_bursts44_nores)[1];
    // The size check comes before any output or reservoir write. That is why the marker value
    // survives and the same frame can be decoded in full right after.
    EXPECT_EQ(d.DecodeFrame(file, length - 1, r), -1) << "the frame runs past the data";
    EXPECT_EQ(rows[0], 5.0f);
    EXPECT_EQ(d.DecodeFrame(file, length, r), 2) << "two granules";
    EXPECT_EQ(rows[0], 0.0f);
    // The second byte differs from a Layer III header in the layer bits alone, so the parser
    // refuses it.
    const uint8_t layer2[4] = {0xFF, 0xFD, 0x90, 0xC4};
    EXPECT_EQ(d.DecodeFrame(layer2, 4, r), -1);
    FrameRun mpeg2;
    mpeg2.Start(kLayer3Fixture_mono22_nores, sizeof kLayer3Fixture_mono22_nores, 1);
    // Works without StartStream because the reservoir of a new decoder is empty and this frame
    // needs nothing from before itself.
    EXPECT_EQ(mpeg2.D().DecodeFrame(mpeg2.bytes.data(), 208, r), 1) << "one granule";
    // Only this decoder is released by hand; the one inside mpeg2 goes with its FrameRun.
    DestroyDecoder(made);
}
} // namespace
} // namespace ko::audio::core
