/*
 * Checks the Layer-III tables in three ways: by structural rules, by values written out here and
 * by formulas recomputed in double precision. The Huffman tests build on one another: the code
 * lists are first proved to be complete prefix codes, and each listed code is then spelled out as
 * bits and sent through the lookup arrays, which must give back the same pair and length. The
 * remaining tests compare band bounds, scalefactor tables, gains, powers, windows and stereo
 * factors entry by entry or at chosen points.
 */
#include "audio/codecs/layer3_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ko::audio::core
{
namespace
{
// A code list is a complete prefix code: no code is the prefix of another, and the lengths
// fill the code space exactly (the sum of 2^-length is 1).
void ExpectCompletePrefixCode(const Layer3HuffmanCodes& c, const std::string& name)
{
    // Entry i stands for the pair (i / dim, i % dim), so a list holds dim · dim codes.
    const uint32_t n = c.dim * c.dim;
    double kraft = 0.0;
    std::vector<std::string> bits(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        // The asserts leave only this helper when they fail, so the caller still goes on to the
        // next table. The length bounds also keep the shift by the length below defined.
        ASSERT_GE(c.lengths[i], 1) << name;
        ASSERT_LE(c.lengths[i], 19) << name;
        // A code with bits above its length would lose them silently when it is spelled out below,
        // so it has to fit first. Codes longer than 16 bits still fit the 16-bit type as long as
        // their leading bits are zero.
        ASSERT_LT(uint32_t(c.codes[i]), 1u << c.lengths[i]) << name << " entry " << i;
        // Each term is a power of two no smaller than 2^-19, so the sum is exact in a double.
        // Lengths 1, 2, 3, 3 give 1/2 + 1/4 + 1/8 + 1/8 = 1; a missing code leaves the sum below
        // 1.
        kraft += std::ldexp(1.0, -int(c.lengths[i]));
        for (int b = c.lengths[i] - 1; b >= 0; --b)
            bits[i].push_back(((c.codes[i] >> b) & 1) != 0 ? '1' : '0');
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0) << name;
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j)
            if (i != j)
            {
                // Only the first bits[i].size() characters of the other code are compared. A
                // shorter code yields a shorter string and cannot match, while two equal codes do
                // match, so duplicates are caught as well.
                ASSERT_NE(bits[j].compare(0, bits[i].size(), bits[i]), 0)
                    << name << ": code of entry " << i << " is a prefix of entry " << j;
            }
}

TEST(Layer3TablesTest, HuffmanTablesArePrefixCompleteAndHaveTheStandardShapes)
{
    // A dimension of 0 marks a table that codes nothing.
    const uint32_t dims[32] = {0, 2, 3, 3, 0, 4, 4, 6, 6, 6, 8, 8, 8, 16, 0, 16,
                               16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
    for (uint32_t t = 0; t < 32; ++t)
    {
        const Layer3HuffmanCodes& c = GetLayer3BigValueCodes(t);
        EXPECT_EQ(c.dim, dims[t]) << "table " << t;
        // An empty list would sum to 0 instead of 1, so tables without codes are left out of the
        // check.
        if (c.codes != nullptr)
            ExpectCompletePrefixCode(c, "table " + std::to_string(t));
    }
    ExpectCompletePrefixCode(GetLayer3Count1Codes(0), "count1 A");
    ExpectCompletePrefixCode(GetLayer3Count1Codes(1), "count1 B");
    // A few codes as the standard prints them.
    EXPECT_EQ(GetLayer3BigValueCodes(1).codes[2], 1u); // (1, 0): 01
    EXPECT_EQ(GetLayer3BigValueCodes(1).lengths[2], 2u);
    // Entry 255 is 15 · 16 + 15, the pair (15, 15).
    EXPECT_EQ(GetLayer3BigValueCodes(13).lengths[255], 16u);
    EXPECT_EQ(GetLayer3BigValueCodes(24).codes[255], 3u);
    EXPECT_EQ(GetLayer3BigValueCodes(24).lengths[255], 4u);
    EXPECT_EQ(GetLayer3BigValueCodes(16).lengths[15], 9u); // (0, 15): escape column
    // Tables 16 to 23 share one code list and 24 to 31 another; within each group the tables
    // differ by these escape widths.
    const uint8_t linbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
    for (uint32_t t = 0; t < 32; ++t)
        EXPECT_EQ(GetLayer3Tables().lookup[t].linbits, linbits[t]) << t;
}

// Decodes one code through the lookup the way the decoder does.
uint32_t LookupDecode(const Layer3HuffmanLookup& l, const std::string& bits, uint32_t& used)
{
    // Bits past the end of the string read as 0, so a short code can still fill the 8-bit index.
    auto bit = [&](uint32_t i) { return i < bits.size() && bits[i] == '1' ? 1u : 0u; };
    uint32_t index = 0;
    for (uint32_t i = 0; i < 8; ++i)
        index = index << 1 | bit(i);
    int32_t e = l.entries[index];
    // A non-negative entry is a finished code: 0x0312 means 3 bits used, x = 1 and y = 2. The bits
    // of the index after those 3 belong to the next code.
    if (e >= 0)
    {
        used = uint32_t(e) >> 8;
        return uint32_t(e) & 0xFF;
    }
    // The index has already taken 8 bits, so the walk through the tree starts with the ninth.
    used = 8;
    uint32_t at = uint32_t(-e);
    // One bit is used per node. With -3 at position 300, a 0 goes to 301, where the 0-branch
    // starts, and a 1 skips its three entries to 304. The walk ends at the first value that is not
    // negative, which includes the leaf 0 for the pair (0, 0).
    while ((e = l.entries[at]) < 0)
        at += 1 + (bit(used++) != 0 ? uint32_t(-e) : 0u);
    return uint32_t(e);
}

TEST(Layer3TablesTest, LookupsDecodeEveryCodeOfEveryTable)
{
    const Layer3Tables& t = GetLayer3Tables();
    // These are the tables with codes, with 16 and 24 standing for the two groups that share a
    // code list.
    for (uint32_t table : {1u, 2u, 3u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 15u, 16u, 24u})
    {
        const Layer3HuffmanCodes& c = GetLayer3BigValueCodes(table);
        for (uint32_t i = 0; i < c.dim * c.dim; ++i)
        {
            std::string bits;
            for (int b = c.lengths[i] - 1; b >= 0; --b)
                bits.push_back(((c.codes[i] >> b) & 1) != 0 ? '1' : '0');
            bits += "1011001110001111"; // whatever follows must not matter
            uint32_t used = 0;
            const uint32_t xy = LookupDecode(t.lookup[table], bits, used);
            // In a table of dimension 6, entry 13 is x = 2, y = 1 and must come back as 0x21.
            ASSERT_EQ(xy, (i / c.dim) << 4 | (i % c.dim)) << "table " << table << " entry " << i;
            // The length matters as much as the pair: one bit too many or too few would start the
            // next code in the wrong place.
            ASSERT_EQ(used, c.lengths[i]) << "table " << table << " entry " << i;
        }
    }
    // A null pointer is the only mark of a table without codes, so it must be tested before any
    // lookup.
    EXPECT_EQ(t.lookup[0].entries, nullptr);
    EXPECT_EQ(t.lookup[4].entries, nullptr);
    EXPECT_EQ(t.lookup[14].entries, nullptr);
    // The pointers themselves are compared: tables of one group point to the same array and differ
    // only in linbits.
    EXPECT_EQ(t.lookup[17].entries, t.lookup[23].entries);
    EXPECT_EQ(t.lookup[24].entries, t.lookup[31].entries);
    EXPECT_NE(t.lookup[16].entries, t.lookup[24].entries);
    // Count1: the code 0101 of table A is v w x y = 0 0 0 1 (four bits), B holds 15 - value.
    EXPECT_EQ(t.count1[0].bits, 6u);
    // Shifting a 32-bit window right by 26 leaves its top 6 bits as the index.
    EXPECT_EQ(t.count1[0].shift, 26u);
    // The index is longer than the code here: 0101 is followed by two bits of whatever comes next,
    // and the stored length 4 says that those two were not used.
    EXPECT_EQ(t.count1[0].entries[0b010100], 4u << 8 | 1u);
    EXPECT_EQ(t.count1[0].entries[0b100000], 1u << 8 | 0u);
    EXPECT_EQ(t.count1[1].shift, 28u);
    // Table B uses 4 bits for each value, so the index is the whole code and 0000 stands for 15 -
    // 0.
    EXPECT_EQ(t.count1[1].entries[0b0000], 4u << 8 | 15u);
}

TEST(Layer3TablesTest, BandTablesOfTheNineRates)
{
    const uint16_t long44[23] = {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576};
    const uint16_t short48[14] = {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192};
    const uint16_t long32[23] = {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576};
    const uint16_t long24[23] = {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576};
    const uint16_t short22[14] = {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192};
    const uint16_t short16[14] = {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192};
    const uint16_t long8[23] = {0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576};
    const uint16_t short8[14] = {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192};
    for (uint32_t i = 0; i < 23; ++i)
    {
        EXPECT_EQ(GetLayer3Bands(0).longBounds[i], long44[i]);
        EXPECT_EQ(GetLayer3Bands(2).longBounds[i], long32[i]);
        EXPECT_EQ(GetLayer3Bands(4).longBounds[i], long24[i]);
        EXPECT_EQ(GetLayer3Bands(8).longBounds[i], long8[i]);
        // Indexes 5, 6 and 7 (16000, 11025 and 12000 Hz) have the same long bands.
        EXPECT_EQ(GetLayer3Bands(6).longBounds[i], GetLayer3Bands(5).longBounds[i]);
        EXPECT_EQ(GetLayer3Bands(7).longBounds[i], GetLayer3Bands(5).longBounds[i]);
    }
    for (uint32_t i = 0; i < 14; ++i)
    {
        EXPECT_EQ(GetLayer3Bands(1).shortBounds[i], short48[i]);
        EXPECT_EQ(GetLayer3Bands(3).shortBounds[i], short22[i]);
        EXPECT_EQ(GetLayer3Bands(5).shortBounds[i], short16[i]);
        EXPECT_EQ(GetLayer3Bands(7).shortBounds[i], short16[i]);
        EXPECT_EQ(GetLayer3Bands(8).shortBounds[i], short8[i]);
    }
    // The order of this list is the rate index used for the band tables above: 48000 Hz is index 1
    // and 8000 Hz is index 8.
    const uint32_t rates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(kLayer3SampleRates[i], rates[i]);
}

TEST(Layer3TablesTest, ScalefactorTables)
{
    // One compress value picks a bit width from each row. Value 4 gives 3 bits for the lower bands
    // and 0 for the upper ones, which then take no bits in the stream.
    const uint8_t slen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
    const uint8_t slen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};
    for (uint32_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(kLayer3Slen[0][i], slen1[i]);
        EXPECT_EQ(kLayer3Slen[1][i], slen2[i]);
    }
    // The extra amounts start at band 11, so the preflag leaves the lower bands as they are.
    const uint8_t pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
    for (uint32_t i = 0; i < 22; ++i)
        EXPECT_EQ(kLayer3Pretab[i], pretab[i]);
    // The partitions of a row add up to the number of scalefactors of the block kind: 21 for long
    // blocks, 36 for short ones (12 bands in 3 windows) and 33 for mixed ones (6 long bands and 9
    // short bands in 3 windows). A 0 marks an unused partition.
    const uint8_t partitions[6][3][4] = {
        {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},     {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
        {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
        {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},   {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}}};
    for (uint32_t r = 0; r < 6; ++r)
        for (uint32_t k = 0; k < 3; ++k)
            for (uint32_t p = 0; p < 4; ++p)
                EXPECT_EQ(kLayer3Partitions[r][k][p], partitions[r][k][p]) << r << " " << k << " " << p;
}

TEST(Layer3TablesTest, RequantisationTables)
{
    const Layer3Tables& t = GetLayer3Tables();
    // Index 210 is the neutral gain, 2^0, and four steps double it: 214 gives 2. Two steps down,
    // 208 gives 2^(-1/2).
    EXPECT_EQ(t.gain[210], 1.0f);
    EXPECT_FLOAT_EQ(t.gain[214], 2.0f);
    EXPECT_FLOAT_EQ(t.gain[0], 1.5700925e-16f); // 2^-52.5
    EXPECT_FLOAT_EQ(t.gain[208], 0.70710677f);
    EXPECT_EQ(t.pow43[0], 0.0f);
    EXPECT_EQ(t.pow43[1], 1.0f);
    EXPECT_FLOAT_EQ(t.pow43[8], 16.0f);
    EXPECT_FLOAT_EQ(t.pow43[27], 81.0f);
    EXPECT_FLOAT_EQ(t.pow43[31], 97.382797f);
    // The cubic rows as listed, and their accuracy over their ranges.
    EXPECT_EQ(kLayer3CubicRows[0][0], -14914.716f);
    // Row 4 serves the values 512 to 1023, as 13 - 9 = 4.
    EXPECT_EQ(kLayer3CubicRows[4][1], 6.5336328f);
    EXPECT_EQ(kLayer3CubicRows[8][3], -8.1446684e-05f);
    EXPECT_EQ(kLayer3CubicRows[6][2], 0.011353272f);
    // The error is relative, so small and large values count alike. The loop visits each value of
    // the range, which takes in both sides of each change of row.
    double worst = 0.0;
    for (uint32_t v = 32; v <= 16383; ++v)
        worst = std::max(worst, std::fabs(Layer3CubicPow43(v) / std::pow(double(v), 4.0 / 3.0) - 1.0));
    EXPECT_LT(worst, 0.003);
    // The largest magnitude a 13-bit escape can code: 15 plus 2^13 - 1, or 8206. It falls in row 0
    // and is held to a bound ten times tighter than the whole range.
    const uint32_t escape = 8191 + 15;
    EXPECT_NEAR(Layer3CubicPow43(escape) / std::pow(double(escape), 4.0 / 3.0), 1.0, 0.0003);
}

TEST(Layer3TablesTest, WindowsAndStereoFactors)
{
    const Layer3Tables& t = GetLayer3Tables();
    const double pi = 3.14159265358979323846;
    // The synthesis window at the points the standard prints.
    EXPECT_EQ(t.window[0], 0.0f);
    // One unit of the stored window, -1 / 65536.
    EXPECT_NEAR(t.window[1], -0.000015259, 1e-9);
    EXPECT_NEAR(t.window[64], 0.003250122, 1e-9);
    EXPECT_NEAR(t.window[128], 0.031082153, 1e-9);
    EXPECT_NEAR(t.window[192], 0.100311279, 1e-9);
    EXPECT_NEAR(t.window[255], -1.144287109, 1e-9);
    EXPECT_NEAR(t.window[256], 1.144989014, 1e-9);
    // Past the middle, entry i mirrors entry 512 - i with the sign turned: 257 is the negative of
    // 255. Entries 320 and 448 below keep the sign of 192 and 64.
    EXPECT_NEAR(t.window[257], 1.144287109, 1e-9);
    EXPECT_NEAR(t.window[320], 0.100311279, 1e-9);
    EXPECT_NEAR(t.window[448], 0.003250122, 1e-9);
    EXPECT_NEAR(t.window[511], 0.000015259, 1e-9);
    EXPECT_NEAR(t.window[100], -0.010848999, 1e-9);
    EXPECT_NEAR(t.window[412], 0.010848999, 1e-9);
    // IMDCT windows by their formulas.
    for (uint32_t i = 0; i < 36; ++i)
    {
        const double s36 = std::sin(pi / 36 * (i + 0.5));
        EXPECT_NEAR(t.imdctWindow[0][i], s36, 1e-7);
        // The start window rises like the long sine, stays at 1 for 6 points, falls with the
        // second half of the 12-point sine and ends in 6 zeros. The stop window is the same shape
        // reversed in time, so stop[i] equals start[35 - i].
        const double start = i < 18 ? s36 : i < 24 ? 1.0 : i < 30 ? std::sin(pi / 12 * (i - 18 + 0.5)) : 0.0;
        const double stop = i < 6 ? 0.0 : i < 12 ? std::sin(pi / 12 * (i - 6 + 0.5)) : i < 18 ? 1.0 : s36;
        EXPECT_NEAR(t.imdctWindow[1][i], start, 1e-7) << i;
        EXPECT_NEAR(t.imdctWindow[3][i], stop, 1e-7) << i;
        // Block type 2 uses only the first 12 entries of its row, so nothing is expected of the
        // rest.
        if (i < 12)
        {
            EXPECT_NEAR(t.imdctWindow[2][i], std::sin(pi / 12 * (i + 0.5)), 1e-7);
        }
    }
    const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (uint32_t i = 0; i < 8; ++i)
    {
        // The squares of the two factors add up to 1, so each butterfly is a rotation and keeps
        // the energy. For c = -0.6 they are about 0.857 and -0.514.
        EXPECT_NEAR(t.aliasCs[i], 1.0 / std::sqrt(1 + c[i] * c[i]), 1e-7);
        EXPECT_NEAR(t.aliasCa[i], c[i] / std::sqrt(1 + c[i] * c[i]), 1e-7);
    }
    EXPECT_EQ(t.intensityRatio[0], 0.0f);
    EXPECT_FLOAT_EQ(t.intensityRatio[3], 1.0f);
    // tan(pi / 2) has no finite value. With 1e11 the quotient ratio / (1 + ratio) comes out as 1
    // in a float, where infinity would give NaN.
    EXPECT_EQ(t.intensityRatio[6], 1e11f);
    EXPECT_FLOAT_EQ(t.intensityRatio[2], 0.57735026f);
    EXPECT_EQ(t.intensityFactor[0][0], 1.0f);
    // Both rows reach one half, row 0 after four steps of 2^(-1/4) and row 1 after two steps of
    // 2^(-1/2).
    EXPECT_FLOAT_EQ(t.intensityFactor[0][4], 0.5f);
    EXPECT_FLOAT_EQ(t.intensityFactor[1][2], 0.5f);
    EXPECT_FLOAT_EQ(t.intensityFactor[1][31], float(std::pow(2.0, -15.5)));
}
} // namespace
} // namespace ko::audio::core
