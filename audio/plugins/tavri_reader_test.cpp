/*
 * Checks that TavriReader decodes 19-byte blocks into 32 samples, maps rpm and cycle numbers to
 * sample positions, and resamples stretches of a recording. BuildTavri turns a TavriLayout into
 * bytes, ReaderRig loads them, and the samples read back are compared with TavriTestSample. The
 * recording described by SmallLayout has 700 samples in 22 blocks, and many of the expected
 * figures follow from its two tables. The reader keeps its last output and its last decoded block
 * between reads, so the order of reads within a test matters.
 */
#include "audio/plugins/tavri_reader.h"

#include <cmath>

#include <gtest/gtest.h>

#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
// The low nibble of byte 0 picks the filter, that of byte 2 the shift. Signed nibbles follow from
// byte 4, high nibble first, for samples 2 to 31; each counts 2^(12 - shift) and is added to a
// prediction from the samples before it. In the first block byte 4 is 0x1F, so sample 2 gets +1
// and sample 3 gets -1.
TEST(TavriBlockTest, DecodesHeadSamplesAndTheFourFilters)
{
    // Filter 2, shift 12: samples 0 and 1 from bytes 1 and 3 plus the high nibbles of 0 and 2.
    uint8_t block[19] = {0x32, 0x01, 0x5C, 0x02, 0x1F};
    float s[32];
    DecodeTavriBlock(block, s);
    EXPECT_EQ(s[0], 256.0f + 0x30);
    EXPECT_EQ(s[1], 512.0f + 0x50);
    EXPECT_EQ(s[2], 592.0f * 1.796875f + 304.0f * -0.8125f + 1.0f);
    EXPECT_EQ(s[3], s[2] * 1.796875f + 592.0f * -0.8125f - 1.0f);
    // Filter 1, shift 0: nibbles count 4096 each.
    uint8_t b1[19] = {0x01, 0x00, 0x00, 0x00, 0x70};
    // Both head samples are 0, so sample 2 is the bare nibble, 7 x 4096 = 28672, and sample 3,
    // whose nibble is 0, shows the weight 0.9375 alone.
    DecodeTavriBlock(b1, s);
    EXPECT_EQ(s[2], 7.0f * 4096.0f);
    EXPECT_EQ(s[3], 7.0f * 4096.0f * 0.9375f);
    // Filter 3 and a negative head sample.
    uint8_t b3[19] = {0x03, 0xFF, 0x0C, 0x01, 0x90};
    // Byte 1 and the high nibble of byte 0 make 0xFF00, which is -256 as a signed 16-bit value.
    // Nibble 9 is signed as well and counts 9 - 16 = -7.
    DecodeTavriBlock(b3, s);
    EXPECT_EQ(s[0], -256.0f);
    EXPECT_EQ(s[1], 256.0f);
    EXPECT_EQ(s[2], 256.0f * 1.53125f + -256.0f * -0.859375f - 7.0f);
    // Shifts 13 to 15 add nothing.
    uint8_t b13[19] = {0x00, 0x00, 0x0D, 0x00, 0x77, 0x77};
    // Bytes 4 and 5 hold nonzero nibbles, so the zeros come from the shift and not from empty
    // data.
    DecodeTavriBlock(b13, s);
    for (uint32_t n = 2; n < 32; ++n)
        EXPECT_EQ(s[n], 0.0f);
}

TEST(TavriBlockTest, TheTestEncoderRoundTrips)
{
    int16_t samples[32];
    for (uint32_t n = 0; n < 32; ++n)
        samples[n] = TavriTestSample(64 + n);
    uint8_t block[19];
    // Exact equality needs a signal that the block can hold: at shift 4 the nibbles step by 256,
    // from -2048 to 1792, and the two head samples are multiples of 16.
    EncodeTavriBlockFilter0(samples, 4, block);
    float s[32];
    DecodeTavriBlock(block, s);
    for (uint32_t n = 0; n < 32; ++n)
        EXPECT_EQ(s[n], float(samples[n])) << n;
}

// A reader with its table space right behind it, as in the player.
struct ReaderRig
{
    bool Load(const uint8_t* data, uint32_t tableBytes = 4096) { return rig.reader.Load(data, rig.tables, tableBytes); }
    struct
    {
        TavriReader reader;
        uint32_t tables[1024];
    } rig;
    // Bound into this object, so a copied ReaderRig would still refer to the reader of the first
    // one.
    TavriReader& r = rig.reader;
};

// Five rpm entries make four intervals of 1000 rpm. Six cycle starts make five cycles of 100, 150,
// 80, 170 and 140 samples, and the recording runs on past the last one, from 640 to 700.
TavriLayout SmallLayout()
{
    TavriLayout t;
    t.minRpm = 1000.0f;
    t.maxRpm = 5000.0f;
    t.a = {10, 111, 300, 420, 600};
    t.b = {0, 100, 250, 330, 500, 640};
    t.totalSamples = 700;
    return t;
}

TEST(TavriReaderTest, LoadCopiesTheHeaderAndTables)
{
    const std::vector<uint8_t> data = BuildTavri(SmallLayout());
    ReaderRig rig;
    ASSERT_TRUE(rig.Load(data.data()));
    EXPECT_EQ(rig.r.rpmIntervals, 4);
    EXPECT_EQ(rig.r.cycleCount, 5);
    EXPECT_EQ(rig.r.totalSamples, 700);
    EXPECT_EQ(rig.r.sampleRate, 48000);
    EXPECT_EQ(rig.r.minRpm, 1000.0f);
    EXPECT_EQ(rig.r.maxRpm, 5000.0f);
    EXPECT_EQ(rig.r.TableA()[4], 600u);
    EXPECT_EQ(rig.r.TableB()[5], 640u);
    // The 11 table entries take 44 bytes and end at byte 76, where the blocks begin.
    EXPECT_EQ(rig.r.blocks, data.data() + 40 + 4 * 9);
    // The third cycle, 330 - 250.
    EXPECT_EQ(rig.r.shortestCycle, 80.0f);
    EXPECT_EQ(rig.r.decodedBlock, -1);
    EXPECT_EQ(TavriReader::DataSize(data.data()), 4u * 9 + 8);
}

// Each case spoils one thing in a layout that otherwise loads, so a refusal can be traced to it. A
// refused load must also leave cycleCount at 0 and make lookups answer 0.
TEST(TavriReaderTest, RefusesDataThatDoesNotHoldTogether)
{
    struct Case
    {
        const char* name;
        void (*change)(TavriLayout&);
        uint32_t tableBytes;
    };
    const Case cases[] = {
        {"wrong magic", [](TavriLayout& t) { t.magic = "Tvri1"; }, 4096},
        {"tables past the reserved space", [](TavriLayout&) {}, 4 * 11 - 4},
        {"one cycle", [](TavriLayout& t) { t.b = {0, 100}; }, 4096},
        {"cycles not rising", [](TavriLayout& t) { t.b[3] = t.b[2]; }, 4096},
        {"cycles past the recording", [](TavriLayout& t) { t.b[5] = 701; }, 4096},
        {"rpm table past the recording", [](TavriLayout& t) { t.a[2] = 701; }, 4096},
    };
    for (const Case& c : cases)
    {
        TavriLayout t = SmallLayout();
        c.change(t);
        const std::vector<uint8_t> data = BuildTavri(t);
        ReaderRig rig;
        EXPECT_FALSE(rig.Load(data.data(), c.tableBytes)) << c.name;
        EXPECT_EQ(rig.r.cycleCount, 0) << c.name;
        EXPECT_EQ(rig.r.SampleForCycle(2.0f), 0) << c.name;
    }
    ReaderRig rig;
    const std::vector<uint8_t> exact = BuildTavri(SmallLayout());
    EXPECT_TRUE(rig.Load(exact.data(), 4 * 11)) << "tables that just fit";
    EXPECT_FALSE(rig.Load(nullptr));
    EXPECT_EQ(TavriReader::DataSize(nullptr), 0u);
}

TEST(TavriReaderTest, SampleForRpmInterpolatesAndClamps)
{
    const std::vector<uint8_t> data = BuildTavri(SmallLayout());
    ReaderRig rig;
    ASSERT_TRUE(rig.Load(data.data()));
    EXPECT_EQ(rig.r.SampleForRpm(1000.0f), 10);
    EXPECT_EQ(rig.r.SampleForRpm(200.0f), 10);
    EXPECT_EQ(rig.r.SampleForRpm(5000.0f), 600);
    EXPECT_EQ(rig.r.SampleForRpm(9000.0f), 600);
    EXPECT_EQ(rig.r.SampleForRpm(std::nanf("")), 10);
    EXPECT_EQ(rig.r.SampleForRpm(2000.0f), 111);
    EXPECT_EQ(rig.r.SampleForRpm(1500.0f), 61);  // 10 + 101 / 2 = 60.5, half away from zero
    EXPECT_EQ(rig.r.SampleForRpm(2500.0f), 206); // 111 + 189 / 2 = 205.5
    // Interval 3.75: 420 + 180 * 0.75.
    EXPECT_EQ(rig.r.SampleForRpm(4750.0f), 555);
    // A span too wide for single precision still lands inside the table.
    rig.r.minRpm = -3e38f;
    // The span is 6e38, beyond the largest float of about 3.4e38, so a subtraction in single
    // precision would give infinity.
    rig.r.maxRpm = 3e38f;
    EXPECT_EQ(rig.r.SampleForRpm(2.9e38f), 588); // x = 3.9333: 420 + 180 * 0.9333
}

TEST(TavriReaderTest, SampleForCycleAndCycleLength)
{
    const std::vector<uint8_t> data = BuildTavri(SmallLayout());
    ReaderRig rig;
    ASSERT_TRUE(rig.Load(data.data()));
    const TavriReader& r = rig.r;
    EXPECT_EQ(r.SampleForCycle(-1.0f), 0);
    EXPECT_EQ(r.SampleForCycle(0.5f), 50);
    EXPECT_EQ(r.SampleForCycle(2.5f), 290);
    EXPECT_EQ(r.SampleForCycle(1.25f), 138); // 100 + 37.5
    EXPECT_EQ(r.SampleForCycle(5.0f), 640);
    EXPECT_EQ(r.SampleForCycle(7.0f), 640);
    // The edges: L0 = B1 - B0, L1 = (B2 - B0) / 2 below cycle 1.
    EXPECT_EQ(r.CycleLength(0.0f), 100.0f);
    EXPECT_EQ(r.CycleLength(-3.0f), 100.0f);
    EXPECT_EQ(r.CycleLength(0.5f), 100.0f + (125.0f - 100.0f) * 0.5f);
    // Inside: halves of the two-cycle spans.
    EXPECT_EQ(r.CycleLength(2.0f), 115.0f);               // (330 - 100) / 2
    // The next whole cycle gives (500 - 250) / 2 = 125, so halfway between the two is 120.
    EXPECT_EQ(r.CycleLength(2.5f), 115.0f + (125.0f - 115.0f) * 0.5f);
    // The last cycle and beyond: L0 = (B5 - B3) / 2, L1 = B5 - B4.
    EXPECT_EQ(r.CycleLength(4.0f), 155.0f);
    EXPECT_EQ(r.CycleLength(4.5f), 155.0f + (140.0f - 155.0f) * 0.5f);
    EXPECT_EQ(r.CycleLength(5.0f), 140.0f);
    EXPECT_EQ(r.CycleLength(9.0f), 140.0f);
}

TEST(TavriReaderTest, CycleForSampleFindsTheContainingCycle)
{
    TavriLayout t = SmallLayout();
    // Several cycles are one sample long, such as 40 to 41, and one is 348 long, so the search
    // meets both extremes.
    t.b = {3, 40, 41, 90, 91, 250, 251, 252, 600, 690};
    t.totalSamples = 700;
    const std::vector<uint8_t> data = BuildTavri(t);
    ReaderRig rig;
    ASSERT_TRUE(rig.Load(data.data()));
    EXPECT_EQ(rig.r.CycleForSample(0), 0.0f);
    EXPECT_EQ(rig.r.CycleForSample(3), 0.0f);
    EXPECT_EQ(rig.r.CycleForSample(690), 9.0f);
    EXPECT_EQ(rig.r.CycleForSample(699), 9.0f);
    for (int32_t p = 4; p < 690; ++p)
    {
        const float c = rig.r.CycleForSample(p);
        const uint32_t i = uint32_t(c);
        ASSERT_LE(t.b[i], uint32_t(p)) << p;
        // Fails if a fraction close to 1, such as 347 / 348, is rounded up into the next cycle.
        ASSERT_LT(uint32_t(p), t.b[i + 1]) << p;
        ASSERT_NEAR(c - float(i), float(p - int32_t(t.b[i])) / float(t.b[i + 1] - t.b[i]), 1e-5) << p;
    }
}

TEST(TavriReaderTest, EqualCountsCopyTheSamples)
{
    const std::vector<uint8_t> data = BuildTavri(SmallLayout());
    ReaderRig rig;
    ASSERT_TRUE(rig.Load(data.data()));
    float out[80], scratch[90];
    ASSERT_TRUE(rig.r.ReadResampled(20, 70, 70, out, scratch, false));
    for (uint32_t i = 0; i < 70; ++i)
        ASSERT_EQ(out[i], float(TavriTestSample(20 + i)) / 32768.0f) << i;
    EXPECT_EQ(rig.r.continuity, out[69]);
    // Samples 20 to 89 lie in blocks 0 to 2, and the last one touched stays decoded.
    EXPECT_EQ(rig.r.decodedBlock, 2);
}

TEST(TavriReaderTest, ResamplingRunsFromTheContinuitySampleToTheLastRead)
{
    const std::vector<uint8_t> data = BuildTavri(SmallLayout());
    ReaderRig rig;
    ASSERT_TRUE(rig.Load(data.data()));
    float out[64], scratch[64];
    // This read only sets the continuity sample, which the next read uses as its point 0.
    ASSERT_TRUE(rig.r.ReadResampled(100, 1, 1, out, scratch, false));
    const float c = out[0];
    ASSERT_TRUE(rig.r.ReadResampled(101, 4, 8, out, scratch, false));
    auto s = [](uint32_t i) { return float(TavriTestSample(i)) / 32768.0f; };
    const float points[5] = {c, s(101), s(102), s(103), s(104)};
    // step 0.5 samples: out[i] sits at (i + 1) / 2.
    for (uint32_t i = 0; i < 7; ++i)
    {
        const uint32_t k = (i + 1) / 2;
        const float expected = (i + 1) % 2 ? points[k] + 0.5f * (points[k + 1] - points[k]) : points[k];
        EXPECT_FLOAT_EQ(out[i], expected) << i;
    }
    EXPECT_EQ(out[7], s(104));
    EXPECT_EQ(rig.r.continuity, s(104));
    // Reading fewer outputs than samples.
    ASSERT_TRUE(rig.r.ReadResampled(105, 6, 3, out, scratch, false));
    EXPECT_EQ(out[0], s(106));
    EXPECT_EQ(out[1], s(108));
    EXPECT_EQ(out[2], s(110));
}

TEST(TavriReaderTest, ReadsOutsideTheRecordingWriteNothing)
{
    const std::vector<uint8_t> data = BuildTavri(SmallLayout());
    ReaderRig rig;
    ASSERT_TRUE(rig.Load(data.data()));
    float out[8] = {5, 5, 5, 5, 5, 5, 5, 5}, scratch[16];
    EXPECT_FALSE(rig.r.ReadResampled(-1, 2, 2, out, scratch, false));
    // 697 + 4 = 701 is one past the total. The last block has room for samples up to 703, but
    // totalSamples is the limit.
    EXPECT_FALSE(rig.r.ReadResampled(697, 4, 4, out, scratch, false));
    EXPECT_FALSE(rig.r.ReadResampled(10, -2, 4, out, scratch, false));
    EXPECT_TRUE(rig.r.ReadResampled(696, 4, 4, out, scratch, false));
    EXPECT_EQ(out[3], float(TavriTestSample(699)) / 32768.0f);
    float untouched[4] = {5, 5, 5, 5};
    EXPECT_FALSE(rig.r.ReadResampled(699, 2, 4, untouched, scratch, false));
    for (float v : untouched)
        EXPECT_EQ(v, 5.0f);
}

TEST(TavriReaderTest, TheCacheHoldsEightBlocksAndStopsAtTheEnd)
{
    const std::vector<uint8_t> data = BuildTavri(SmallLayout()); // 22 blocks, exactly sized
    ReaderRig rig;
    ASSERT_TRUE(rig.Load(data.data()));
    rig.r.CacheBlocks(17 * 32 + 5);
    EXPECT_EQ(rig.r.firstCachedBlock, 17);
    EXPECT_EQ(rig.r.cacheValid, 1);
    // Blocks 17 to 21 are the last five, so the other three cache slots must be zero instead of
    // bytes from past the data.
    EXPECT_EQ(std::memcmp(rig.r.cache, rig.r.blocks + 17 * 19, 5 * 19), 0);
    for (uint32_t i = 5 * 19; i < 8 * 19; ++i)
        ASSERT_EQ(rig.r.cache[i], 0);
    // Reading from the cache decodes the cached copy.
    std::memset(rig.r.cache + 2 * 19 + 4, 0, 15); // block 19's nibbles now all zero
    float out[4], scratch[8];
    ASSERT_TRUE(rig.r.ReadResampled(19 * 32 + 2, 4, 4, out, scratch, true));
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    // Block 19 is still decoded from the altered cache. Without this reset the next read could
    // reuse those samples and never look at the original bytes.
    rig.r.decodedBlock = -1;
    ASSERT_TRUE(rig.r.ReadResampled(19 * 32 + 2, 1, 1, out, scratch, false));
    EXPECT_EQ(out[0], float(TavriTestSample(19 * 32 + 2)) / 32768.0f);
}
} // namespace
} // namespace ko::audio::core

namespace ko::audio::core
{
namespace
{
TEST(TavriReaderTest, CheckWantsEveryBlockOfTheTotalInsideTheBytes)
{
    const std::vector<uint8_t> data = BuildTavri(SmallLayout());
    // The whole is 76 bytes of header and tables and 22 blocks of 19, 494 bytes, and a single
    // missing byte must be refused.
    EXPECT_TRUE(TavriReader::Check(data.data(), data.size()));
    EXPECT_FALSE(TavriReader::Check(data.data(), data.size() - 1));
    EXPECT_FALSE(TavriReader::Check(data.data(), 40 + 4 * 9));
    EXPECT_FALSE(TavriReader::Check(data.data(), 31));
    TavriLayout t = SmallLayout();
    t.b[2] = 50; // falls
    const std::vector<uint8_t> bad = BuildTavri(t);
    EXPECT_FALSE(TavriReader::Check(bad.data(), bad.size()));
    TavriLayout endless = SmallLayout();
    endless.maxRpm = INFINITY;
    const std::vector<uint8_t> infinite = BuildTavri(endless);
    EXPECT_FALSE(TavriReader::Check(infinite.data(), infinite.size()));
    TavriLayout many = SmallLayout();
    many.totalSamples = 701; // one block more than the bytes hold
    std::vector<uint8_t> cut = BuildTavri(many);
    EXPECT_TRUE(TavriReader::Check(cut.data(), cut.size()));
    // Without its last 19 bytes the data holds 21 blocks, 672 samples, fewer than the 701 it
    // declares.
    EXPECT_FALSE(TavriReader::Check(cut.data(), cut.size() - 19));
}
} // namespace
} // namespace ko::audio::core
