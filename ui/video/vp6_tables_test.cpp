// The decoder's fixed tables, each compared whole, row by row, with the rows as the format
// gives them (copied as text, so no entry is taken from the code's own tables).
#include "ui/video/vp6_decode_context.h"
#include "ui/video/vp6_kernels.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace Vp6
{
namespace
{
// Extraction stops at the end of the text or at the first piece that is not an integer, so a slip
// in a written row yields a shorter list, which the length check in ExpectRow then reports.
std::vector<int> Numbers(const std::string& text)
{
    std::istringstream in(text);
    std::vector<int> out;
    for (int v; in >> v;)
        out.push_back(v);
    return out;
}

// One row of the code's table against its written row: same length, same values.
template <typename T>
void ExpectRow(const T* row, size_t count, const std::string& written, const std::string& name)
{
    const std::vector<int> expected = Numbers(written);
    // ASSERT_EQ leaves only this helper when the lengths differ: the loop below then never indexes
    // past expected, and the calling test goes on to its next row. The count comes from the
    // caller, not from the array's type, so it must be the table's real row size.
    ASSERT_EQ(expected.size(), count) << name;
    // Comparing as int makes uint8_t entries print as numbers instead of characters and keeps the
    // sign of the negative entries in DcLinearCombination. EXPECT_EQ carries on after a mismatch,
    // so one run lists every wrong entry of the row.
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(int(row[i]), expected[i]) << name << " entry " << i;
}

// Eleven entries, the length of one AcUpdateProbs row; with one more or one fewer, the length
// check would fail for each row that uses it.
const std::string kAll255 = "255 255 255 255 255 255 255 255 255 255 255";
}  // namespace

TEST(Vp6Tables, PredefinedMbTypeStatsEverySetAndContext)
{
    const char* const rows[16][3] = {
        {"9 15 32 25 7 19 9 21 1 12 14 12 3 18 14 23 3 10 0 4", "41 22 1 0 1 31 0 0 0 0 0 1 1 7 0 1 98 25 4 10",
         "2 3 2 3 0 2 0 2 0 0 11 4 1 4 0 2 3 2 0 4"},
        {"48 39 1 2 11 27 29 44 7 27 1 4 0 3 1 6 1 2 0 0", "123 37 6 4 1 27 0 0 0 0 5 8 1 7 0 1 12 10 0 2",
         "49 46 3 4 7 31 42 41 0 0 2 6 1 7 1 4 2 4 0 1"},
        {"21 32 1 2 4 10 32 43 6 23 2 3 1 19 1 6 12 21 0 7", "26 14 14 12 0 24 0 0 0 0 55 17 1 9 0 36 5 7 1 3",
         "26 25 1 1 2 10 67 39 0 0 1 1 0 14 0 2 31 26 1 6"},
        {"69 83 0 0 0 2 10 29 3 12 0 1 0 3 0 3 2 2 0 0", "209 5 0 0 0 27 0 0 0 0 0 1 0 1 0 1 0 0 0 0",
         "103 46 1 2 2 10 33 42 0 0 1 4 0 3 0 1 1 3 0 0"},
        {"11 20 1 4 18 36 43 48 13 35 0 2 0 5 3 12 1 2 0 0", "2 5 4 5 0 121 0 0 0 0 0 3 2 4 1 4 2 2 0 1",
         "14 31 9 13 14 54 22 29 0 0 2 6 4 18 6 13 1 5 0 1"},
        {"70 44 0 1 2 10 37 46 8 26 0 2 0 2 0 2 0 1 0 0", "175 5 0 1 0 48 0 0 0 0 0 2 0 1 0 2 0 1 0 0",
         "85 39 0 0 1 9 69 40 0 0 0 1 0 3 0 1 2 3 0 0"},
        {"8 15 0 1 8 21 74 53 22 42 0 1 0 2 0 3 1 2 0 0", "83 5 2 3 0 102 0 0 0 0 1 3 0 2 0 1 0 0 0 0",
         "31 28 0 0 3 14 130 34 0 0 0 1 0 3 0 1 3 3 0 1"},
        {"141 42 0 0 1 4 11 24 1 11 0 1 0 1 0 2 0 0 0 0", "233 6 0 0 0 8 0 0 0 0 0 1 0 1 0 0 0 1 0 0",
         "171 25 0 0 1 5 25 21 0 0 0 1 0 1 0 0 0 0 0 0"},
        {"8 19 4 10 24 45 21 37 9 29 0 3 1 7 11 25 0 2 0 1", "34 16 112 21 1 28 0 0 0 0 6 8 1 7 0 3 2 5 0 2",
         "17 21 68 29 6 15 13 22 0 0 6 12 3 14 4 10 1 7 0 3"},
        {"46 42 0 1 2 10 54 51 10 30 0 2 0 2 0 1 0 1 0 0", "159 35 2 2 0 25 0 0 0 0 3 6 0 5 0 1 4 4 0 1",
         "51 39 0 1 2 12 91 44 0 0 0 2 0 3 0 1 2 3 0 1"},
        {"28 32 0 0 3 10 75 51 14 33 0 1 0 2 0 1 1 2 0 0", "75 39 5 7 2 48 0 0 0 0 3 11 2 16 1 4 7 10 0 2",
         "81 25 0 0 2 9 106 26 0 0 0 1 0 1 0 1 1 1 0 0"},
        {"100 46 0 1 3 9 21 37 5 20 0 1 0 2 1 2 0 1 0 0", "212 21 0 1 0 9 0 0 0 0 1 2 0 2 0 0 2 2 0 0",
         "140 37 0 1 1 8 24 33 0 0 1 2 0 2 0 1 1 2 0 0"},
        {"27 29 0 1 9 25 53 51 12 34 0 1 0 3 1 5 0 2 0 0", "4 2 0 0 0 172 0 0 0 0 0 1 0 2 0 0 2 0 0 0",
         "14 23 1 3 11 53 90 31 0 0 0 3 1 5 2 6 1 2 0 0"},
        {"80 38 0 0 1 4 69 33 5 16 0 1 0 1 0 0 0 1 0 0", "187 22 1 1 0 17 0 0 0 0 3 6 0 4 0 1 4 4 0 1",
         "123 29 0 0 1 7 57 30 0 0 0 1 0 1 0 1 0 1 0 0"},
        {"16 20 0 0 2 8 104 49 15 33 0 1 0 1 0 1 1 1 0 0", "133 6 1 2 1 70 0 0 0 0 0 2 0 4 0 3 1 1 0 0",
         "13 14 0 0 4 20 175 20 0 0 0 1 0 1 0 1 1 1 0 0"},
        {"194 16 0 0 1 1 1 9 1 3 0 0 0 1 0 1 0 0 0 0", "251 1 0 0 0 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
         "202 23 0 0 1 3 2 9 0 0 0 1 0 1 0 1 0 0 0 0"},
    };
    // Both indices go into the name, so a failure can be traced straight to one string above, for
    // example set 3 ctx 1 entry 7.
    for (int set = 0; set < 16; ++set)
        for (int ctx = 0; ctx < 3; ++ctx)
            ExpectRow(PredefinedMbTypeStats[set][ctx], 20, rows[set][ctx],
                      "set " + std::to_string(set) + " ctx " + std::to_string(ctx));
}

TEST(Vp6Tables, DefaultMbTypeStatsAndVectorUpdates)
{
    const char* const stats[3] = {
        "69 42 1 2 1 7 44 42 6 22 1 3 0 2 1 5 0 1 0 0",
        "229 8 1 1 0 8 0 0 0 0 1 2 0 1 0 0 1 1 0 0",
        "122 35 1 1 1 6 46 34 0 0 1 2 0 1 0 1 1 1 0 0",
    };
    for (int ctx = 0; ctx < 3; ++ctx)
    {
        // This table stores pairs in a struct, while ExpectRow needs a pointer to plain numbers,
        // so each pair is unrolled as a, then b. The length passed on is that of the unrolled row,
        // so a context with more or fewer than ten pairs fails as well.
        std::vector<uint8_t> flat;
        for (const MbTypeStat& s : DefaultMbTypeStats[ctx])
        {
            flat.push_back(s.a);
            flat.push_back(s.b);
        }
        ExpectRow(flat.data(), flat.size(), stats[ctx], "ctx " + std::to_string(ctx));
    }
    ExpectRow(VectorUpdateProbs[0], 17, "237 246 253 253 254 254 254 254 254 254 254 254 254 254 250 250 252", "x");
    ExpectRow(VectorUpdateProbs[1], 17, "231 243 245 253 254 254 254 254 254 254 254 254 254 254 251 251 254", "y");
}

TEST(Vp6Tables, CoefficientUpdatesAndDefaults)
{
    ExpectRow(DcUpdateProbs[0], 11, "146 255 181 207 232 243 238 251 244 250 249", "dc pt 0");
    ExpectRow(DcUpdateProbs[1], 11, "179 255 214 240 250 255 244 255 255 255 255", "dc pt 1");
    ExpectRow(ReorderUpdateProbs, 64,
              "255 132 132 159 153 151 161 170 164 162 136 110 103 114 129 118 124 125 132 136 114 110 142 135 134 "
              "123 143 126 153 183 166 161 171 180 179 164 203 218 225 217 215 206 203 217 229 241 248 243 253 255 "
              "253 255 255 255 255 255 255 255 255 255 255 255 255 255",
              "reorder updates");
    // Rows of 14 have the shape that PutBlockTokens reads from RunProbs: entries 0 to 7 are tree
    // nodes and 8 to 13 serve the six bits of a long run. Row 0 is for runs starting below index
    // 6, row 1 for later ones.
    ExpectRow(RunUpdateProbs[0], 14, "219 246 238 249 232 239 249 255 248 253 239 244 241 248", "run updates 0");
    ExpectRow(RunUpdateProbs[1], 14, "198 232 251 253 219 241 253 255 248 249 244 238 251 255", "run updates 1");
    ExpectRow(RunDefaultProbs[0], 14, "198 197 196 146 198 204 169 142 130 136 149 149 191 249", "run defaults 0");
    ExpectRow(RunDefaultProbs[1], 14, "135 201 181 154 98 117 132 126 146 169 184 240 246 254", "run defaults 1");
    // One value from 0 to 15 per coefficient index. This order never decreases along the indices,
    // while the interlaced one below goes up and down, so swapping the two would show at once.
    ExpectRow(DefaultReorder, 64,
              "0 0 1 1 1 2 2 2 2 2 2 3 3 4 4 4 5 5 5 5 6 6 7 7 7 7 7 8 8 9 9 9 9 9 9 10 10 11 11 11 11 11 11 12 12 "
              "12 12 12 12 13 13 13 13 13 14 14 14 14 15 15 15 15 15 15",
              "reorder");
    ExpectRow(DefaultReorderInterlaced, 64,
              "0 1 0 1 1 2 5 3 2 2 2 2 4 7 8 10 9 7 5 4 2 3 5 6 8 9 11 12 13 12 11 10 9 7 5 4 6 7 9 11 12 12 13 13 "
              "14 12 11 9 7 9 11 12 14 14 14 15 13 11 13 15 15 15 15 15",
              "interlaced reorder");
    // The smallest magnitude of each token: token 5 covers 5 and 6, token 6 starts at 7. Entries 5
    // to 10 are repeated as the bias array in PutLargeMagnitude, so the two must stay equal or the
    // test frames would carry other values than intended.
    ExpectRow(TokenBias, 12, "0 1 2 3 4 5 7 11 19 35 67 0", "token bias");
}

TEST(Vp6Tables, AcUpdateProbsEveryRow)
{
    // The elements are std::string rather than const char* so that kAll255 can stand in for a
    // whole row. The nesting follows the table's own index order: ct, then pt, then group.
    const std::string rows[3][2][6] = {
        {{"227 246 230 247 244 255 255 255 255 255 255", "255 255 209 231 231 249 249 253 255 255 255",
          "255 255 225 242 241 251 253 255 255 255 255", "255 255 241 253 252 255 255 255 255 255 255",
          "255 255 248 255 255 255 255 255 255 255 255", kAll255},
         {"240 255 248 255 255 255 255 255 255 255 255", "255 255 240 253 255 255 255 255 255 255 255", kAll255,
          kAll255, kAll255, kAll255}},
        {{"206 203 227 239 247 255 253 255 255 255 255", "207 199 220 236 243 252 252 255 255 255 255",
          "212 219 230 243 244 253 252 255 255 255 255", "236 237 247 252 253 255 255 255 255 255 255",
          "240 240 248 255 255 255 255 255 255 255 255", kAll255},
         {"230 233 249 255 255 255 255 255 255 255 255", "238 238 250 255 255 255 255 255 255 255 255",
          "248 251 255 255 255 255 255 255 255 255 255", kAll255, kAll255, kAll255}},
        {{"225 239 227 231 244 253 243 255 255 253 255", "232 234 224 228 242 249 242 252 251 251 255",
          "235 249 238 240 251 255 249 255 253 253 255", "249 253 251 250 255 255 255 255 255 255 255",
          "251 250 249 255 255 255 255 255 255 255 255", kAll255},
         {"243 244 250 250 255 255 255 255 255 255 255", "249 248 250 253 255 255 255 255 255 255 255",
          "253 255 255 255 255 255 255 255 255 255 255", kAll255, kAll255, kAll255}},
    };
    for (int ct = 0; ct < 3; ++ct)
        for (int pt = 0; pt < 2; ++pt)
            for (int group = 0; group < 6; ++group)
                ExpectRow(AcUpdateProbs[ct][pt][group], 11, rows[ct][pt][group],
                          "ct " + std::to_string(ct) + " pt " + std::to_string(pt) + " group " + std::to_string(group));
}

TEST(Vp6Tables, DcLinearCombinationAndCategoryBits)
{
    const char* const combination[3] = {
        "122 133 0 1 78 171 139 117 168 79",
        "133 51 0 1 169 71 214 44 210 38",
        "142 -16 0 1 221 -30 246 -3 203 17",
    };
    // The two inner dimensions are read as one run of ten numbers, starting from the address of
    // the context's first element.
    for (int ctx = 0; ctx < 3; ++ctx)
        ExpectRow(&DcLinearCombination[ctx][0][0], 10, combination[ctx], "ctx " + std::to_string(ctx));
    // Tokens 5 to 10: the probabilities of their extra bits, the rest of each row unused (zero).
    const char* const category[6] = {
        "159 0 0 0 0 0 0 0 0 0 0",
        "145 165 0 0 0 0 0 0 0 0 0",
        "140 148 173 0 0 0 0 0 0 0 0",
        "135 140 155 176 0 0 0 0 0 0 0",
        "130 134 141 157 180 0 0 0 0 0 0",
        "129 130 133 140 153 177 196 230 243 254 254",
    };
    // Entry k of a row belongs to bit k of the extra value, counted from the lowest, as
    // PutLargeMagnitude uses it. The rows have 1, 2, 3, 4, 5 and 11 entries in use, so token 10
    // reaches from 67 up to 67 + 2047 = 2114.
    for (int t = 0; t < 6; ++t)
        ExpectRow(kCategoryProbs[t], 11, category[t], "token " + std::to_string(t + 5));
    // Groups by coefficient index: 1; 2 to 4; 5 to 10; 11 to 21; 22 to 36; 37 to 63 (entry 0 unused).
    for (int i = 1; i < 64; ++i)
        EXPECT_EQ(CoefficientGroup[i], i == 1 ? 0 : i <= 4 ? 1 : i <= 10 ? 2 : i <= 21 ? 3 : i <= 36 ? 4 : 5) << i;
}

// Both tables are indexed by q, and a higher q means a smaller factor and finer steps. The AC
// factors fall strictly from 94 to 1, so no two values of q share one and none is 0.
// UpdateQuantiser relies on this when it compares AcDequant[q] with the cached factor: any change
// of q shows up, and the initial 0 never matches.
TEST(Vp6Tables, DequantisationFactorsEveryIndex)
{
    ExpectRow(AcDequant, 64,
              "94 92 90 88 86 82 78 74 70 66 62 58 54 53 52 51 50 49 48 47 46 45 44 43 42 40 39 37 36 35 34 33 32 31 "
              "30 29 28 27 26 25 24 23 22 21 20 19 18 17 16 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1",
              "ac");
    // Unlike the AC factors, these repeat: q from 0 to 3 all give 47. A DC factor therefore could
    // not serve as the key for the cached tables.
    ExpectRow(DcDequant, 64,
              "47 47 47 47 45 43 43 43 43 43 42 41 41 40 40 40 40 35 35 35 35 33 33 33 33 32 32 32 27 27 26 26 25 25 "
              "24 24 23 23 19 19 19 19 18 18 17 16 16 16 16 16 15 11 11 11 10 10 9 8 7 5 3 3 2 2",
              "dc");
}

TEST(Vp6Tables, ZigzagIsTheStandardScanAndBilinearTapsSumTo128)
{
    // The standard zigzag: anti-diagonals in turn, odd ones downward, even ones upward.
    std::vector<int> zigzag;
    // The scan is computed here rather than written out. An 8 by 8 block has 15 anti-diagonals;
    // from the ninth on, some steps of k fall outside the block and are skipped by the bounds
    // test.
    for (int d = 0; d < 15; ++d)
        for (int k = 0; k <= d; ++k)
        {
            // For d = 1 the row follows k, giving positions 1 and 8; for d = 2 it runs backwards,
            // giving 16, 9 and 2. The scan thus begins 0, 1, 8, 16, 9, 2.
            const int row = d % 2 ? k : d - k;
            const int column = d - row;
            if (row < 8 && column < 8)
                zigzag.push_back(8 * row + column);
        }
    // Stops the test if the construction is off, as the loop below indexes zigzag up to 63.
    ASSERT_EQ(zigzag.size(), 64u);
    for (int z = 0; z < 64; ++z)
        EXPECT_EQ(kZigzag[z], zigzag[z]) << z;
    // Eight pairs read as one run: pair n is 128 - 16n and 16n, so pair 3 is 80 and 48. Each pair
    // sums to 128, which keeps a flat area at its brightness after the division by 128.
    ExpectRow(&BilinearTaps[0][0], 16, "128 0 112 16 96 32 80 48 64 64 48 80 32 96 16 112", "bilinear taps");
}
}  // namespace Vp6
