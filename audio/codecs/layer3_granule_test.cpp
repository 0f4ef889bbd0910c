/*
 * Checks the granule decoder stage by stage, from bit reader and side information through
 * scalefactors, region boundaries and Huffman data to the gains and the stream state. Most tests
 * write a known bit sequence with BitWriter, run a single stage on a fresh state and compare both
 * the stored values and the reader's final position, since one bit too many or too few would shift
 * everything after it. Expected numbers are written out or computed independently with std::pow,
 * and the cubic scaling is exercised on its scalar and its SSE path.
 */
#include "audio/codecs/layer3_granule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/codecs/layer3_test_support.h"
#include "audio/core/audio_core_test_support.h"
#include "audio/dsp/dsp_test_support.h"

namespace ko::audio::core
{
namespace
{
using namespace layer3_test;

// A built stream state with its allocator. system is declared before state so that it is destroyed
// after it: the state's destructor still frees its buffer through that allocator.
struct GranuleRig
{
    SystemRig system;
    Layer3SharedState state;
    explicit GranuleRig(uint32_t channels, uint8_t lsf = 0, uint8_t rate = 0)
    {
        // EXPECT rather than ASSERT, because ASSERT returns from the function and can't be used in
        // a constructor.
        EXPECT_EQ(state.Build(channels, system.system->allocator), 0);
        state.lsf = lsf;
        state.rateIndex = rate;
        state.mpeg1Scalefactors = lsf == 0 ? 1 : 0;
    }
};

double Pow43(uint32_t v) { return std::pow(double(v), 4.0 / 3.0); }

// The reads follow one another, so each expectation depends on the position the earlier ones left.
// Peek(3) sees 101, the top of A5, and consumes nothing, which is why Read(4) still gives the
// whole nibble A.
TEST(Layer3GranuleTest, BitReaderReadsMostSignificantFirstAndZerosPastItsEnd)
{
    const uint8_t bytes[] = {0xA5, 0x0F, 0xFF, 0x81};
    Layer3BitReader r;
    r.Start(bytes, 4);
    EXPECT_EQ(r.Peek(3), 5u);
    EXPECT_EQ(r.Read(4), 0xAu);
    EXPECT_EQ(r.Read(8), 0x50u);
    EXPECT_EQ(r.Read(0), 0u);
    EXPECT_EQ(r.Read(13), 0x1FFFu); // the low nibble of 0F, FF and the top bit of 81
    EXPECT_EQ(r.position, 25u);
    EXPECT_EQ(r.Read(10), 0x8u); // 0000001, then three zero bits past the data
    // Position is 35 by now, beyond the 32 bits given, so this takes the early return instead of
    // loading bytes.
    EXPECT_EQ(r.Read(25), 0u);
    // A limit inside a byte hides the rest of it.
    r.Start(bytes, 4);
    r.limit = 6;
    // A5 is 10100101; its first six bits, 101001, are followed by two zeros.
    EXPECT_EQ(r.Read(8), 0xA4u);
    EXPECT_EQ(r.Peek(8), 0u);
}

// Writes two records, one with and one without window switching, into granule slot 1, for both
// bitstream variants. The values are chosen near the top of their fields, so a field read too
// narrow or in the wrong order shows up.
TEST(Layer3GranuleTest, SideInformationRecordsAndTheirDerivedFields)
{
    for (uint8_t lsf : {0, 1})
    {
        GranuleRig g(2, lsf);
        Record a;
        // 433 needs the nine bits of the lsf layout; 13 fits the four of the other.
        a.part2_3_length = 3001, a.big_values = 287, a.global_gain = 177, a.scalefac_compress = lsf != 0 ? 433 : 13;
        a.table[0] = 24, a.table[1] = 7, a.table[2] = 31, a.region0 = 11, a.region1 = 5;
        a.preflag = 1, a.scale = 1, a.count1table = 1;
        Record b;
        b.window_switching = 1, b.block_type = 2, b.mixed = 0, b.table[0] = 13, b.table[1] = 2;
        b.subblock_gain[0] = 1, b.subblock_gain[1] = 6, b.subblock_gain[2] = 7, b.global_gain = 3;
        BitWriter w;
        a.Write(w, lsf != 0);
        b.Write(w, lsf != 0);
        // A marker behind the records: it reads back intact only if exactly the right number of
        // bits was taken.
        w.Put(0x2A5, 10);
        Layer3BitReader r;
        r.Start(w.bytes.data(), uint32_t(w.bytes.size()));
        ASSERT_TRUE(ReadLayer3GranuleRecords(g.state, r, 1));
        EXPECT_EQ(r.position, lsf != 0 ? 126u : 118u) << "59 or 63 bits a record";
        EXPECT_EQ(r.Read(10), 0x2A5u);
        const GranuleInfo& x = g.state.granules[0][1];
        EXPECT_EQ(x.part2_3_length, 3001);
        EXPECT_EQ(x.big_values, 287);
        EXPECT_EQ(x.global_gain, 177);
        EXPECT_EQ(x.scalefac_compress, lsf != 0 ? 433 : 13);
        EXPECT_EQ(x.window_switching_flag, 0);
        EXPECT_EQ(x.block_type, 0);
        EXPECT_EQ(x.table_select[0], 24);
        EXPECT_EQ(x.table_select[1], 7);
        EXPECT_EQ(x.table_select[2], 31);
        EXPECT_EQ(x.region0_count, 11);
        EXPECT_EQ(x.region1_count, 5);
        // The record asks for preflag 1, but with lsf set the bit is not in the stream, so the
        // cleared field stays 0 here.
        EXPECT_EQ(x.preflag, lsf != 0 ? 0 : 1);
        EXPECT_EQ(x.scalefac_scale, 1);
        EXPECT_EQ(x.count1table_select, 1);
        const GranuleInfo& y = g.state.granules[1][1];
        EXPECT_EQ(y.block_type, 2);
        EXPECT_EQ(y.table_select[0], 13);
        EXPECT_EQ(y.table_select[1], 2);
        EXPECT_EQ(y.table_select[2], 0);
        EXPECT_EQ(y.subblock_gain[1], 6);
        EXPECT_EQ(y.subblock_gain[2], 7);
        EXPECT_EQ(y.region0_count, 8) << "short, not mixed";
        EXPECT_EQ(g.state.granules[0][0].part2_3_length, 0) << "granule slot 0 untouched";
    }
    // Region defaults of window switching: 7 for start, stop and mixed blocks, 20 - r0 in
    // MPEG-1 and 13 in MPEG-2.
    struct Case
    {
        uint8_t lsf;
        uint32_t type, mixed, r0, r1;
    };
    // In each case r0 + r1 is 20, so that r0 + r1 + 2 lands on the last long boundary, 22. Short
    // blocks that are not mixed appear only with lsf 0, as region1_count is not written for them
    // otherwise.
    for (const Case& c : {Case{0, 2, 0, 8, 12}, Case{0, 1, 0, 7, 13}, Case{0, 2, 1, 7, 13}, Case{1, 3, 0, 7, 13},
                          Case{1, 2, 1, 7, 13}})
    {
        GranuleRig g(1, c.lsf);
        Record rec;
        rec.window_switching = 1, rec.block_type = c.type, rec.mixed = c.mixed;
        BitWriter w;
        rec.Write(w, c.lsf != 0);
        Layer3BitReader r;
        r.Start(w.bytes.data(), uint32_t(w.bytes.size()));
        ASSERT_TRUE(ReadLayer3GranuleRecords(g.state, r, 0));
        EXPECT_EQ(g.state.granules[0][0].region0_count, c.r0) << c.type << " " << c.mixed;
        EXPECT_EQ(g.state.granules[0][0].region1_count, c.r1) << c.type << " " << c.mixed;
    }
    // Window switching with block type 0 fails at once.
    GranuleRig g(2);
    Record bad;
    bad.window_switching = 1, bad.block_type = 0;
    BitWriter w;
    bad.Write(w, false);
    bad.Write(w, false);
    Layer3BitReader r;
    r.Start(w.bytes.data(), uint32_t(w.bytes.size()));
    EXPECT_FALSE(ReadLayer3GranuleRecords(g.state, r, 0));
    // The sum of the fields up to the mixed flag, 37 bits: the rest of the first record and the
    // whole second one stay unread.
    EXPECT_EQ(r.position, 12u + 9 + 8 + 4 + 1 + 2 + 1);
}

TEST(Layer3GranuleTest, RegionBoundaries)
{
    GranuleRig g(1, 0, 0);
    GranuleInfo info;
    info.region0_count = 7, info.region1_count = 7, info.big_values = 288;
    uint32_t r1 = 0, r2 = 0;
    GetLayer3Regions(g.state, info, r1, r2);
    EXPECT_EQ(r1, 36u);
    EXPECT_EQ(r2, 162u);
    info.big_values = 50;
    GetLayer3Regions(g.state, info, r1, r2);
    EXPECT_EQ(r1, 36u);
    EXPECT_EQ(r2, 100u);
    info.big_values = 400; // more than the granule holds: limited to 576 lines
    info.region0_count = 15;
    GetLayer3Regions(g.state, info, r1, r2);
    EXPECT_EQ(r1, 162u);
    EXPECT_EQ(r2, 576u) << "15 + 7 + 2 is past the table: its last boundary";
    info.region0_count = 3, info.region1_count = 2;
    GetLayer3Regions(g.state, info, r1, r2);
    // Boundaries 3 + 1 = 4 and 3 + 2 + 2 = 7 of the same band table.
    EXPECT_EQ(r1, 16u);
    EXPECT_EQ(r2, 30u);
    info.window_switching_flag = 1, info.block_type = 2, info.big_values = 200;
    GetLayer3Regions(g.state, info, r1, r2);
    EXPECT_EQ(r1, 36u);
    // Short blocks ignore the counts still set from before: 36 is fixed, and 576 is cut to the
    // 2·200 lines in use.
    EXPECT_EQ(r2, 400u);
    GranuleRig eight(1, 1, 8);
    info = GranuleInfo{};
    info.region0_count = 2, info.region1_count = 1, info.big_values = 288;
    GetLayer3Regions(eight.state, info, r1, r2);
    EXPECT_EQ(r1, 36u);
    EXPECT_EQ(r2, 60u);
}

// Reads two granules from one continuous stream. The second sends only two of its four groups, so
// a wrong decision about reuse changes both the values and the position.
TEST(Layer3GranuleTest, Mpeg1ScalefactorsWithReuse)
{
    GranuleRig g(1);
    GranuleInfo& g0 = g.state.granules[0][0];
    GranuleInfo& g1 = g.state.granules[0][1];
    g0.scalefac_compress = g1.scalefac_compress = 15; // slen 4 and 3
    BitWriter w;
    for (uint32_t b = 0; b < 21; ++b)
        w.Put(b < 11 ? (b + 3) & 15 : (b * 5) & 7, b < 11 ? 4 : 3);
    // Granule 1 sends only the groups 6..10 and 16..20.
    for (uint32_t b = 6; b < 11; ++b)
        w.Put(15 - b, 4);
    for (uint32_t b = 16; b < 21; ++b)
        w.Put((b & 7) ^ 1, 3);
    Layer3BitReader r;
    r.Start(w.bytes.data(), uint32_t(w.bytes.size()));
    ReadLayer3ScalefactorsMpeg1(g.state, r, 0, 0);
    EXPECT_EQ(r.position, 11u * 4 + 10 * 3);
    const uint8_t expect0[21] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 7, 4, 1, 6, 3, 0, 5, 2, 7, 4};
    for (uint32_t b = 0; b < 21; ++b)
        EXPECT_EQ(g.state.scalefactors[0][b], expect0[b]) << b;
    g.state.scfsi[0][0] = 1, g.state.scfsi[0][2] = 1;
    ReadLayer3ScalefactorsMpeg1(g.state, r, 0, 1);
    // Granule 1 adds 35 bits to the 74 of granule 0: five values of 4 bits and five of 3.
    EXPECT_EQ(r.position, 11u * 4 + 10 * 3 + 5 * 4 + 5 * 3);
    // Bands 0..5 and 11..15 repeat granule 0. Band 6 happens to be 9 in both, so bands 7..10 and
    // 16..20 show that new values arrived.
    const uint8_t expect1[21] = {3, 4, 5, 6, 7, 8, 9, 8, 7, 6, 5, 7, 4, 1, 6, 3, 1, 0, 3, 2, 5};
    for (uint32_t b = 0; b < 21; ++b)
        EXPECT_EQ(g.state.scalefactors[0][b], expect1[b]) << b;
    EXPECT_EQ(g.state.scalefactors[0][21], 0);
    // scfsi has no effect on granule 0.
    Layer3BitReader again;
    again.Start(w.bytes.data(), uint32_t(w.bytes.size()));
    ReadLayer3ScalefactorsMpeg1(g.state, again, 0, 0);
    // Again the full 74 bits, although two scfsi flags are still set.
    EXPECT_EQ(again.position, 11u * 4 + 10 * 3);

    // Short and mixed blocks: slen1 for bands 0..5 (mixed: long 0..7 and short 3..5), slen2 after.
    for (uint32_t mixed : {0u, 1u})
    {
        GranuleRig s(1);
        GranuleInfo& gi = s.state.granules[0][0];
        gi.window_switching_flag = 1, gi.block_type = 2, gi.mixed_block_flag = uint8_t(mixed);
        gi.scalefac_compress = 11; // slen 3 and 1
        BitWriter sw;
        if (mixed != 0)
            for (uint32_t b = 0; b < 8; ++b)
                sw.Put(7 - b, 3);
        for (uint32_t b = mixed != 0 ? 3 : 0; b < 12; ++b)
            for (uint32_t win = 0; win < 3; ++win)
                sw.Put(b < 6 ? (b + win) & 7 : (b + win) & 1, b < 6 ? 3 : 1);
        Layer3BitReader sr;
        sr.Start(sw.bytes.data(), uint32_t(sw.bytes.size()));
        ReadLayer3ScalefactorsMpeg1(s.state, sr, 0, 0);
        // 18 short values of each width make 54 + 18 = 72 bits. Mixed blocks replace short bands
        // 0..2 by eight long values: 24 + 27 + 18 = 69.
        EXPECT_EQ(sr.position, mixed != 0 ? 8u * 3 + 9 * 3 + 18 : 18u * 3 + 18);
        for (uint32_t b = mixed != 0 ? 3 : 0; b < 12; ++b)
            for (uint32_t win = 0; win < 3; ++win)
                EXPECT_EQ(s.state.scalefactors[0][Layer3ShortScalefactor(win, b)], b < 6 ? (b + win) & 7 : (b + win) & 1);
        for (uint32_t win = 0; win < 3; ++win)
            EXPECT_EQ(s.state.scalefactors[0][Layer3ShortScalefactor(win, 12)], 0);
        if (mixed != 0)
        {
            // The long values were written as 7 - b, so band 7 holds 0 and band 2 holds 5.
            EXPECT_EQ(s.state.scalefactors[0][7], 0);
            EXPECT_EQ(s.state.scalefactors[0][2], 5);
        }
    }
}

// Each case gives a scalefac_compress composed from the widths it should split into, with the
// partition sizes of its row. The stream is written from those widths and sizes, so the reader
// must arrive at the same split to find the values.
TEST(Layer3GranuleTest, Mpeg2ScalefactorsThroughThePartitionRows)
{
    struct Case
    {
        const char* name;
        uint32_t channel, modeExtension, sfc, blockType, mixed;
        uint32_t slen[4];
        uint32_t counts[4];
        uint8_t preflag;
    };
    // The sums show the arithmetic being undone: 400 + ((4·5 + 1) << 2) + 3 is 487, which gives
    // the widths 4, 1 and 3. For intensity the useful number is doubled; the odd 503 in row 5
    // checks that its lowest bit is dropped. In the last case modeExtension is 2, whose bit 0 is
    // clear, so channel 1 uses the ordinary split.
    const Case cases[] = {
        {"row 0 long", 0, 0, ((2 * 5 + 3) << 4) | (1 << 2) | 2, 0, 0, {2, 3, 1, 2}, {6, 5, 5, 5}, 0},
        {"row 1 short", 0, 0, 400 + ((4 * 5 + 1) << 2) + 3, 2, 0, {4, 1, 3, 0}, {9, 9, 12, 6}, 0},
        {"row 2 long, preflag", 0, 0, 500 + 7, 0, 0, {2, 1, 0, 0}, {11, 10, 0, 0}, 1},
        {"row 3 mixed (intensity)", 1, 1, 2 * (2 * 36 + 4 * 6 + 5), 2, 1, {2, 4, 5, 0}, {6, 15, 12, 0}, 0},
        {"row 4 long (intensity)", 1, 1, 2 * (180 + 2 * 16 + 3 * 4 + 1), 0, 0, {2, 3, 1, 0}, {6, 6, 6, 3}, 0},
        {"row 5 short (intensity)", 1, 1, 2 * (244 + 7) + 1, 2, 0, {2, 1, 0, 0}, {15, 12, 9, 0}, 0},
        {"intensity 255: no bits", 1, 1, 511, 0, 0, {0, 0, 0, 0}, {8, 8, 5, 0}, 0},
        {"second channel without intensity", 1, 2, 500 + 7, 0, 0, {2, 1, 0, 0}, {11, 10, 0, 0}, 1},
    };
    for (const Case& k : cases)
    {
        GranuleRig g(2, 1, 3);
        g.state.modeExtension = uint8_t(k.modeExtension);
        GranuleInfo& gi = g.state.granules[k.channel][0];
        gi.scalefac_compress = uint16_t(k.sfc);
        gi.window_switching_flag = k.blockType != 0 ? 1 : 0;
        gi.block_type = uint8_t(k.blockType);
        gi.mixed_block_flag = uint8_t(k.mixed);
        // Starts from the opposite value, so the check below proves that preflag was written in
        // either direction.
        gi.preflag = 1 - k.preflag;
        // 99 can't come from these streams, so entries that should be 0 pass only if the reader
        // clears them.
        std::fill(std::begin(g.state.scalefactors[k.channel]), std::end(g.state.scalefactors[k.channel]), 99);
        BitWriter w;
        std::vector<uint32_t> values;
        for (uint32_t p = 0; p < 4; ++p)
            for (uint32_t i = 0; i < k.counts[p]; ++i)
            {
                // A width of 0 puts nothing in the stream, and the reader must deliver 0 for it;
                // otherwise the value is masked to its width.
                const uint32_t v = k.slen[p] == 0 ? 0 : (values.size() * 7 + 1) & ((1u << k.slen[p]) - 1);
                values.push_back(v);
                w.Put(v, k.slen[p]);
            }
        w.Put(0x5A, 8);
        Layer3BitReader r;
        r.Start(w.bytes.data(), uint32_t(w.bytes.size()));
        ReadLayer3ScalefactorsMpeg2(g.state, r, k.channel, 0);
        EXPECT_EQ(r.Read(8), 0x5Au) << k.name << ": every partition read with its slen";
        EXPECT_EQ(gi.preflag, k.preflag) << k.name;
        const uint8_t* sf = g.state.scalefactors[k.channel];
        if (k.blockType == 0)
            for (uint32_t b = 0; b < 21; ++b)
                EXPECT_EQ(sf[b], values[b]) << k.name << " band " << b;
        else if (k.mixed == 0)
            for (uint32_t b = 0; b < 12; ++b)
                for (uint32_t w2 = 0; w2 < 3; ++w2)
                    EXPECT_EQ(sf[Layer3ShortScalefactor(w2, b)], values[3 * b + w2]) << k.name;
        else
        {
            ASSERT_EQ(values.size(), 33u) << "six long and 27 short";
            for (uint32_t b = 0; b < 6; ++b)
                EXPECT_EQ(sf[b], values[b]) << k.name;
            for (uint32_t b = 6; b < 21; ++b)
                EXPECT_EQ(sf[b], 0) << k.name;
            for (uint32_t b = 3; b < 12; ++b)
                for (uint32_t w2 = 0; w2 < 3; ++w2)
                    EXPECT_EQ(sf[Layer3ShortScalefactor(w2, b)], values[6 + 3 * (b - 3) + w2]) << k.name;
        }
        EXPECT_EQ(sf[21], 0);
        EXPECT_EQ(sf[Layer3ShortScalefactor(1, 12)], 0);
    }
}

// One channel's Huffman data through DecodeLayer3Huffman, at global gain 210 (gain 1).
struct HuffmanRun
{
    GranuleRig g{1};
    // Filled with 7 so that a line the decoder leaves unwritten is told apart from a decoded zero.
    std::vector<float> lines = std::vector<float>(576, 7.0f);
    Layer3BitReader reader;
    bool ok = false;
    // Installs the record as granule 0 of channel 0 and starts reading at part2Start, as if the
    // scalefactors before it had already been consumed.
    void Run(BitWriter& w, GranuleInfo info, uint32_t part2Start = 0, bool strict = false)
    {
        g.state.granules[0][0] = info;
        reader.Start(w.bytes.data(), uint32_t(w.bytes.size()));
        reader.position = part2Start;
        ok = DecodeLayer3Huffman(g.state, reader, 0, 0, part2Start, lines.data(), strict);
    }
};

// Decodes one channel that uses three different tables and then quadruples, with values on both
// sides of each limit: 15, where escape bits begin, and 32, where the cubic queue takes over.
TEST(Layer3GranuleTest, HuffmanRegionsEscapesAndCount1)
{
    for (uint8_t sse : {0, 1})
    {
        // Once without and once with SSE, so that the queued values go through both cubic
        // routines.
        ScopedCpuFeatures cpu(sse, sse);
        BitWriter w;
        GranuleInfo info;
        info.global_gain = 210;
        info.big_values = 20; // lines 0..39: region 0 to 16 (table 1), 1 to 30 (table 24), 2 (table 31)
        info.region0_count = 3, info.region1_count = 2;
        info.table_select[0] = 1, info.table_select[1] = 24, info.table_select[2] = 31;
        std::vector<int32_t> want(576, 0);
        int32_t v = 0;
        for (uint32_t i = 0; i < 16; i += 2, ++v)
        {
            // The bits of v run through the combinations: x takes 0, 1 and -1, y takes 1 and -1.
            want[i] = (v & 1) != 0 ? -1 : (v & 2) != 0 ? 1 : 0;
            want[i + 1] = (v & 4) != 0 ? 1 : -1;
            w.Pair(1, want[i], want[i + 1]);
        }
        for (uint32_t i = 16; i < 30; i += 2)
        {
            want[i] = int32_t(i) - 3;         // 13 .. 25: escapes past 15 with 4 linbits
            want[i + 1] = -int32_t(i / 4);
            w.Pair(24, want[i], want[i + 1]);
        }
        const int32_t large[10] = {8191 + 15, -40, 31, 32, 15, -1000, 0, 8000, 200, -33};
        // 8191 + 15 is the largest value 13 linbits can express; 15 is an escape with zero
        // linbits; 31 is the last value from the power table and 32 the first that is queued.
        // Seven of the ten values are queued, so the vector path handles one batch of four and
        // leaves three to the scalar routine.
        for (uint32_t i = 30; i < 40; i += 2)
        {
            want[i] = large[i - 30];
            want[i + 1] = large[i - 29];
            w.Pair(31, want[i], want[i + 1]);
        }
        const int32_t quads[3][4] = {{1, 0, -1, 0}, {0, 0, 0, 1}, {-1, -1, 1, 1}};
        for (uint32_t q = 0; q < 3; ++q)
        {
            w.Quad(0, quads[q]);
            for (uint32_t k = 0; k < 4; ++k)
                want[40 + 4 * q + k] = quads[q][k];
        }
        info.part2_3_length = uint16_t(w.bits);
        // Ones, so that reading past the channel's length would put nonzero lines behind the last
        // quadruple.
        w.Put(0xFFFF, 16); // the next channel's bits
        HuffmanRun h;
        h.Run(w, info);
        ASSERT_TRUE(h.ok);
        EXPECT_EQ(h.reader.position, info.part2_3_length);
        for (uint32_t i = 0; i < 576; ++i)
        {
            const uint32_t a = uint32_t(std::abs(want[i]));
            const double exact = (want[i] < 0 ? -1 : 1) * Pow43(a);
            // Below 32 the power comes from the table and must match exactly; above that the cubic
            // approximates it, and 0.3 percent is allowed.
            if (a < 32)
                ASSERT_EQ(h.lines[i], float(exact)) << i;
            else
                ASSERT_NEAR(h.lines[i], exact, std::fabs(exact) * 0.003) << i;
        }
        // Values from 8192 up use cubic row 0, which is held to a tighter bound here.
        EXPECT_NEAR(h.lines[30] / Pow43(8191 + 15), 1.0, 0.0003);
    }
}

TEST(Layer3GranuleTest, HuffmanEndsExactlyAtTheChannelEnd)
{
    GranuleInfo info;
    // Four steps above 210 at 2^(1/4) each double the lines, so the expected values below are
    // 2·v^(4/3).
    info.global_gain = 214; // gain 2
    info.big_values = 2;
    info.table_select[0] = info.table_select[1] = info.table_select[2] = 5;
    info.count1table_select = 1;
    // A count1 code that straddles the end is discarded.
    {
        BitWriter w;
        w.Pair(5, 3, -2);
        w.Pair(5, 0, 1);
        w.Quad(1, {1, 1, 0, -1});
        const uint32_t end = w.bits;
        w.Quad(1, {-1, 0, 0, 1});
        // The second quadruple is cut after three bits, so decoding it carries the position past
        // the end. Its four lines, 8..11, are then given up and zeroed with the rest.
        info.part2_3_length = uint16_t(end + 3); // three bits into the last quadruple
        w.Put(0xABC, 12);
        HuffmanRun h;
        h.Run(w, info);
        EXPECT_EQ(h.reader.position, end + 3);
        EXPECT_FLOAT_EQ(h.lines[0], 2 * 4.3267487f);
        EXPECT_FLOAT_EQ(h.lines[1], -2 * 2.5198421f);
        EXPECT_EQ(h.lines[3], 2.0f);
        EXPECT_EQ(h.lines[4], 2.0f);
        EXPECT_EQ(h.lines[5], 2.0f);
        EXPECT_EQ(h.lines[7], -2.0f);
        for (uint32_t i = 8; i < 576; ++i)
            ASSERT_EQ(h.lines[i], 0.0f) << i;
    }
    // 40 bits the Huffman data leaves unread are skipped.
    {
        BitWriter w;
        w.Put(0, 3); // scalefactor bits before
        w.Pair(5, 1, 1);
        w.Pair(5, 2, 0);
        // The length counts from part2Start, hence the - 3 for the leading bits. The + 3 puts the
        // end in the middle of the six bits 101101.
        info.part2_3_length = uint16_t(w.bits - 3 + 40 + 3);
        w.Put(0, 20);
        w.Put(0, 20);
        w.Put(0x2D, 6);
        HuffmanRun h;
        h.Run(w, info, 3);
        EXPECT_EQ(h.reader.position, 3u + info.part2_3_length);
        EXPECT_EQ(h.reader.Read(3), 0x5u) << "the last three bits of 101101 remain";
    }
    // big_values above 288: limited to the granule, or refused for MPEG frames; bits beyond the
    // data read as zero, or are refused.
    {
        BitWriter w;
        for (uint32_t i = 0; i < 300; ++i)
            w.Pair(1, 1, 0);
        GranuleInfo big = info;
        big.table_select[0] = big.table_select[1] = big.table_select[2] = 1;
        big.big_values = 300, big.global_gain = 210;
        big.part2_3_length = uint16_t(w.bits);
        HuffmanRun h;
        h.Run(w, big);
        EXPECT_TRUE(h.ok);
        EXPECT_EQ(h.lines[574], 1.0f);
        EXPECT_EQ(h.lines[575], 0.0f);
        HuffmanRun strict;
        strict.Run(w, big, 0, true);
        EXPECT_FALSE(strict.ok);
        // With 288 pairs the strict mode accepts the same data; the bits of the other 12 pairs lie
        // within the length and are skipped.
        big.big_values = 288;
        HuffmanRun fine;
        fine.Run(w, big, 0, true);
        EXPECT_TRUE(fine.ok);
        // One bit more than the bytes hold is enough for the strict mode to refuse.
        big.part2_3_length = uint16_t(w.bytes.size() * 8 + 1);
        HuffmanRun past;
        past.Run(w, big, 0, true);
        EXPECT_FALSE(past.ok);
    }
}

// All lines start at 1, so each one shows the gain applied to it: 2^(-k/4) for the k named in the
// messages.
TEST(Layer3GranuleTest, ScalefactorGains)
{
    GranuleRig g(1);
    GranuleInfo& gi = g.state.granules[0][0];
    uint8_t* sf = g.state.scalefactors[0];
    std::vector<float> lines(576, 1.0f);
    // Long: band 15 (lines 134..161 at 44.1 kHz) with scalefactor 3, preflag (pretab 2), scale 1.
    sf[15] = 3;
    sf[2] = 1;
    gi.preflag = 1, gi.scalefac_scale = 1;
    ApplyLayer3ScalefactorGains(g.state, 0, 0, lines.data());
    EXPECT_EQ(lines[133], 0.5f) << "band 14: pretab 1, k = 4";
    EXPECT_EQ(lines[134], 0.03125f) << "k = 2 · ((3 + 2) << 1) = 20";
    EXPECT_EQ(lines[161], 0.03125f);
    EXPECT_EQ(lines[8], 0.5f) << "band 2: k = 4";
    EXPECT_EQ(lines[0], 1.0f);
    EXPECT_EQ(lines[575], 1.0f) << "band 21 has no scalefactor and pretab 0";
    // Short: window 1 of band 4 (lines 3·16 + 6 .. + 11) with scalefactor 1, subblock gain 2.
    std::fill(lines.begin(), lines.end(), 1.0f);
    // Also clears preflag and scalefac_scale from the long-block part, so a scalefactor step is
    // now worth k = 2.
    gi = GranuleInfo{};
    gi.window_switching_flag = 1, gi.block_type = 2;
    gi.subblock_gain[1] = 2;
    std::fill(sf, sf + 62, 0);
    sf[Layer3ShortScalefactor(1, 4)] = 1;
    ApplyLayer3ScalefactorGains(g.state, 0, 0, lines.data());
    // k = 2·1 + 8·2 = 18 for the window with both a scalefactor and a subblock gain, and 16 with
    // the gain alone.
    const float k18 = float(std::pow(2.0, -4.5));
    const float k16 = 0.0625f;
    EXPECT_EQ(lines[48 + 5], 1.0f);
    EXPECT_FLOAT_EQ(lines[48 + 6], k18);
    // Band 4 starts at 16 and is 6 wide, so window 1 ends at 48 + 11; the lines just outside
    // belong to windows 0 and 2 and keep their 1.
    EXPECT_FLOAT_EQ(lines[48 + 11], k18);
    EXPECT_EQ(lines[48 + 12], 1.0f);
    EXPECT_FLOAT_EQ(lines[4], k16) << "window 1 of band 0 takes its subblock gain";
    EXPECT_FLOAT_EQ(lines[3 * 136 + 56 + 10], k16) << "window 1 of band 12 too";
    // Mixed: long bands 0..7 then short bands from 3.
    std::fill(lines.begin(), lines.end(), 1.0f);
    gi.mixed_block_flag = 1;
    // Scalefactor 2 at scale 0 gives k = 4, a factor of one half.
    sf[7] = 2;
    ApplyLayer3ScalefactorGains(g.state, 0, 0, lines.data());
    EXPECT_EQ(lines[30], 0.5f) << "long band 7";
    EXPECT_EQ(lines[4], 1.0f) << "no short band below 3";
    EXPECT_FLOAT_EQ(lines[36 + 4], k16) << "window 1 of short band 3";
}

// 31 entries make seven vector batches and a tail of three. Every third line is addressed, so the
// lines between must stay as they were.
TEST(Layer3GranuleTest, CubicBatchesGiveTheSameOnBothPaths)
{
    std::vector<uint16_t> where, values;
    for (uint32_t i = 0; i < 31; ++i)
    {
        where.push_back(uint16_t(i * 3));
        // From 32 to 15722: the first value takes cubic row 8, the second (555) row 4, and those
        // from 8400 on row 0, so a batch mixes rows.
        values.push_back(uint16_t(32 + i * 523));
    }
    std::vector<float> a(100, -1.5f), b(100, -1.5f);
    Layer3CubicScaleScalar(a.data(), where.data(), values.data(), 31);
    Layer3CubicScaleVector(b.data(), where.data(), values.data(), 31);
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_NEAR(a[i], b[i], std::fabs(a[i]) * 1e-6) << i;
    // Dividing by the starting -1.5 leaves the factor alone, which also shows that the line was
    // multiplied and not overwritten.
    EXPECT_NEAR(a[3] / -1.5, Pow43(32 + 523), Pow43(32 + 523) * 0.003);
    EXPECT_EQ(a[1], -1.5f);
}

// Covers the allocation's name and size, the fields Reset restores, and a Build whose allocation
// fails.
TEST(Layer3GranuleTest, StateBuildAndReset)
{
    SystemRig rig;
    {
        Layer3SharedState s;
        ASSERT_EQ(s.Build(2, rig.system->allocator), 0);
        EXPECT_TRUE(rig.allocator.Has("ko::audio::core::Layer3SharedState", 2 * 4608, 16));
        // Dirties fields of several kinds, among them entries of the second channel and second
        // granule, so a Reset covering only the first would be noticed.
        s.synthesisPhase[0] = 9, s.pendingClears = 0, s.scalefactors[1][5] = 3, s.granules[1][1].big_values = 9;
        s.unitSamples = 1152;
        s.Reset();
        EXPECT_EQ(s.synthesisPhase[0], 1);
        EXPECT_EQ(s.synthesisPhase[1], 1);
        // Equals the channel count: the history of both channels is due to be cleared.
        EXPECT_EQ(s.pendingClears, 2);
        EXPECT_EQ(s.scalefactors[1][5], 0);
        EXPECT_EQ(s.granules[1][1].big_values, 0);
        EXPECT_EQ(s.unitSamples, 576);
    }
    // Taken after the inner scope has closed, so the first state has already given its buffer
    // back.
    const int64_t before = rig.allocator.Outstanding();
    // Makes Build's own request the one that fails.
    rig.allocator.FailAt(int64_t(rig.allocator.RequestCount()));
    Layer3SharedState failed;
    EXPECT_EQ(failed.Build(1, rig.system->allocator), -1);
    EXPECT_EQ(rig.allocator.Outstanding(), before);
}
} // namespace
} // namespace ko::audio::core
