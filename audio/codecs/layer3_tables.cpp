/*
 * Supplies the constant data for decoding MPEG Layer III audio, partly as literal arrays and
 * partly computed at run time. The first GetLayer3Tables call runs BuildTables, which fills one
 * static Layer3Tables with Huffman lookups, gains, windows and transform cosines. BuildLookup
 * places codes of up to 8 bits in a directly indexed block and hands longer ones to CodeTree,
 * whose serialized trees follow that block. The finished lookups point into a static LookupStore,
 * so its vectors must not be resized afterwards. Layer3CubicPow43 needs only the literal
 * coefficients and works without the build.
 */
#include "audio/codecs/layer3_tables.h"

#include <cmath>
#include <vector>

namespace ko::audio::core
{
// Entries run in threes for MPEG-1, MPEG-2 and MPEG 2.5, so index 4 is 24000 Hz. kBands follows
// the same order and must stay in step.
const uint32_t kLayer3SampleRates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

namespace
{
// Neighbouring edges bound a band, the upper one excluded. Long edges end at 576 lines, short
// edges at 192 because they describe one of three windows.
const Layer3BandTable kBands[9] = {
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},
};
} // namespace

// An index above 8 gets the 44100 Hz row instead of reading outside the array.
const Layer3BandTable& GetLayer3Bands(uint32_t rateIndex) { return kBands[rateIndex < 9 ? rateIndex : 0]; }

const uint8_t kLayer3Slen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                                    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};
const uint8_t kLayer3Pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
// The middle index picks long, short or mixed blocks. The four counts add up to 21, 36 or 33
// scalefactors respectively, for example 6 + 5 + 7 + 3 = 21, and an edit has to keep those sums.
const uint8_t kLayer3Partitions[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},     {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},   {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};
// Tables 16 to 23 share one code list, as do 24 to 31, and differ only in these extra bits. With
// 13 of them a value reaches 15 + 8191 = 8206.
const uint8_t kLayer3Linbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};

// Cubic coefficients, constant term first, one row per power-of-two range: row 0 starts at 8192
// and row 8 serves everything below 64.
const float kLayer3CubicRows[9][4] = {
    {-14914.716f, 16.463722f, 0.00074612594f, -8.8901135e-09f},
    {-5918.9087f, 13.0672655f, 0.0011844011f, -2.822435e-08f},
    {-2348.9207f, 10.371495f, 0.0018801194f, -8.960673e-08f},
    {-932.16974f, 8.231861f, 0.0029845037f, -2.8448363e-07f},
    {-369.9318f, 6.5336328f, 0.0047376044f, -9.031792e-07f},
    {-146.80754f, 5.1857476f, 0.0075204778f, -2.8674153e-06f},
    {-63.75303f, 4.215323f, 0.011353272f, -7.982622e-06f},
    {-25.231173f, 3.3432617f, 0.018050043f, -2.5446145e-05f},
    {-9.957941f, 2.649656f, 0.02874168f, -8.1446684e-05f},
};

// First half of the 512-tap synthesis window in units of 1/65536, centre tap included; BuildTables
// derives the other half by mirroring.
const int32_t kLayer3WindowHalf[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,     -3,
    -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,    -13,    -14,
    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,    -41,    -45,    -49,
    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,    -104,   -111,   -117,   -125,
    -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,   -190,   -196,   -202,   -208,   213,
    218,    222,    225,    227,    228,    228,    227,    224,    221,    215,    208,    200,    189,
    177,    163,    146,    127,    106,    83,     57,     29,     -2,     -36,    -72,    -111,   -153,
    -197,   -244,   -294,   -347,   -401,   -459,   -519,   -581,   -645,   -711,   -779,   -848,   -919,
    -991,   -1064,  -1137,  -1210,  -1283,  -1356,  -1428,  -1498,  -1567,  -1634,  -1698,  -1759,  -1817,
    -1870,  -1919,  -1962,  -2001,  -2032,  -2057,  -2075,  -2085,  -2087,  -2080,  -2063,  2037,   2000,
    1952,   1893,   1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,
    185,    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,  -7910,
    -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,  -9966,  -9935,
    -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,  6574,   5959,   5288,
    4561,   3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,  -4533,  -5818,  -7154,  -8540,
    -9975,  -11455, -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112,
    -31947, -33791, -35640, -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534,
    -55178, -56778, -58333, -59838, -61289, -62684, -64019, -65290, -66494, -67629, -68692, -69679, -70590,
    -71420, -72169, -72835, -73415, -73908, -74313, -74630, -74856, -74992, 75038};

// Approximates v^(4/3). For v = 1000 the highest set bit is 9, so row 4 applies and the result is
// about 9998.1 against an exact 10000. The fit fails for tiny values (0 gives about -9.96); the
// pow43 table covers 0 to 31 exactly.
float Layer3CubicPow43(uint32_t v)
{
    int32_t log2v = 0;
    for (uint32_t t = v; t > 1; t >>= 1)
        ++log2v;
    int32_t row = 13 - log2v;
    row = row < 0 ? 0 : (row > 8 ? 8 : row);
    const float* c = kLayer3CubicRows[row];
    const float x = float(v);
    return c[0] + x * (c[1] + x * (c[2] + x * c[3]));
}

namespace
{
// A binary code tree built from a code list; leaves hold x · 16 + y.
struct CodeTree
{
    struct Node
    {
        int32_t child[2] = {-1, -1};
        int32_t value = -1;
    };
    std::vector<Node> nodes{Node{}};

    // Skips the first from bits of the code, which the caller has already used to choose the tree,
    // then walks the rest from the high bit down, creating nodes as needed.
    void Add(uint32_t code, uint32_t length, int32_t value, uint32_t from)
    {
        int32_t at = 0;
        for (int32_t bit = int32_t(length) - 1 - int32_t(from); bit >= 0; --bit)
        {
            const uint32_t b = (code >> bit) & 1;
            if (nodes[size_t(at)].child[b] < 0)
            {
                // The new index is stored before push_back, and nodes are addressed by index
                // throughout, because growing the vector may move them.
                nodes[size_t(at)].child[b] = int32_t(nodes.size());
                nodes.push_back(Node{});
            }
            at = nodes[size_t(at)].child[b];
        }
        nodes[size_t(at)].value = value;
    }
    // Writes the subtree at node in the lookup's serial form; a missing branch becomes a leaf (0, 0).
    void Serialize(int32_t node, std::vector<int16_t>& out) const
    {
        if (node < 0)
        {
            out.push_back(0);
            return;
        }
        const Node& n = nodes[size_t(node)];
        if (n.child[0] < 0 && n.child[1] < 0)
        {
            out.push_back(int16_t(n.value < 0 ? 0 : n.value));
            return;
        }
        const size_t at = out.size();
        out.push_back(0);
        Serialize(n.child[0], out);
        // A negative entry is a branch: bit 0 continues at the next entry, bit 1 skips the 0
        // subtree as well. Two leaves a and b serialize as -1, a, b. Leaves are never negative,
        // which is how a reader tells them apart.
        out[at] = int16_t(-int32_t(out.size() - at - 1));
        Serialize(n.child[1], out);
    }
};

struct LookupStore
{
    std::vector<int16_t> bigValues[32];
    uint16_t count1[2][64];
};

// The first 256 entries are indexed by the next 8 bits of the stream. A positive entry holds
// length << 8 | x << 4 | y, a negative one is the negated position of a tree for the remaining
// bits, and 0 means no code starts that way.
void BuildLookup(const Layer3HuffmanCodes& codes, std::vector<int16_t>& out)
{
    out.assign(256, 0);
    std::vector<CodeTree> trees(256);
    std::vector<bool> used(256, false);
    for (uint32_t i = 0; i < codes.dim * codes.dim; ++i)
    {
        const uint32_t len = codes.lengths[i], code = codes.codes[i];
        const int32_t value = int32_t((i / codes.dim) << 4 | (i % codes.dim));
        if (len <= 8)
        {
            const uint32_t first = code << (8 - len);
            // Every possible tail after a short code must find it: the 3-bit code 101 fills
            // entries 160 to 191.
            for (uint32_t j = 0; j < (1u << (8 - len)); ++j)
                out[first + j] = int16_t(len << 8 | uint32_t(value));
        }
        else
        {
            const uint32_t prefix = code >> (len - 8);
            trees[prefix].Add(code, len, value, 8);
            used[prefix] = true;
        }
    }
    // Trees are written only after all codes are added, since serializing fixes their layout.
    // Roots land at 256 or later, so a negated root can't be mistaken for an empty entry.
    for (uint32_t p = 0; p < 256; ++p)
    {
        if (!used[p])
            continue;
        const size_t root = out.size();
        trees[p].Serialize(0, out);
        out[p] = int16_t(-int32_t(root));
    }
}

Layer3Tables* BuildTables()
{
    static Layer3Tables t;
    static LookupStore store;
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < 32; ++i)
    {
        const Layer3HuffmanCodes& c = GetLayer3BigValueCodes(i);
        t.lookup[i].linbits = kLayer3Linbits[i];
        if (c.codes == nullptr)
            continue;
        // Tables 16 .. 23 and 24 .. 31 share one lookup each.
        const uint32_t owner = i >= 24 ? 24 : (i >= 16 ? 16 : i);
        if (owner == i)
            BuildLookup(c, store.bigValues[i]);
        // The owner's vector is already filled here because i ascends: tables 17 to 23 reuse what
        // table 16 built. The size below is in bytes, not entries.
        t.lookup[i].entries = store.bigValues[owner].data();
        t.lookup[i].size = uint32_t(store.bigValues[owner].size() * sizeof(int16_t));
    }
    for (uint32_t k = 0; k < 2; ++k)
    {
        const Layer3HuffmanCodes& c = GetLayer3Count1Codes(k);
        const uint32_t bits = k == 0 ? 6 : 4;
        for (uint32_t v = 0; v < 16; ++v)
        {
            const uint32_t len = c.lengths[v];
            const uint32_t first = uint32_t(c.codes[v]) << (bits - len);
            // Same tail filling as in BuildLookup; a 1-bit code takes 32 of the 64 entries in the
            // 6-bit table.
            for (uint32_t j = 0; j < (1u << (bits - len)); ++j)
                store.count1[k][first + j] = uint16_t(len << 8 | v);
        }
        t.count1[k] = {store.count1[k], bits, 32 - bits};
    }
    // Index 210 is unity and four steps double the gain, so 214 gives 2.0.
    for (uint32_t g = 0; g < 256; ++g)
        t.gain[g] = float(std::pow(2.0, (double(g) - 210.0) / 4.0));
    for (uint32_t n = 0; n < 32; ++n)
        t.pow43[n] = float(std::pow(double(n), 4.0 / 3.0));
    for (uint32_t i = 0; i <= 256; ++i)
        t.window[i] = float(kLayer3WindowHalf[i]) / 65536.0f;
    // Mirrors around tap 256 with the sign flipped, except at multiples of 64: tap 257 is minus
    // tap 255, while tap 320 equals tap 192.
    for (uint32_t i = 257; i < 512; ++i)
        t.window[i] = (i % 64) == 0 ? t.window[512 - i] : -t.window[512 - i];
    // Index 0 is the normal window, 1 the start, 2 the short and 3 the stop window, which is the
    // start window reversed. The range tests come before the unsigned subtractions, so those can't
    // wrap.
    for (uint32_t i = 0; i < 36; ++i)
    {
        const double longWindow = std::sin(pi / 36 * (i + 0.5));
        t.imdctWindow[0][i] = float(longWindow);
        t.imdctWindow[1][i] = float(i < 18 ? longWindow
                                    : i < 24 ? 1.0
                                    : i < 30 ? std::sin(pi / 12 * (i - 18 + 0.5))
                                             : 0.0);
        t.imdctWindow[3][i] = float(i < 6 ? 0.0 : i < 12 ? std::sin(pi / 12 * (i - 6 + 0.5)) : i < 18 ? 1.0 : longWindow);
        t.imdctWindow[2][i] = i < 12 ? float(std::sin(pi / 12 * (i + 0.5))) : 0.0f;
    }
    const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (uint32_t i = 0; i < 8; ++i)
    {
        // Normalizing makes cs² + ca² = 1, so each alias butterfly is a pure rotation and keeps
        // the energy.
        const double s = std::sqrt(1.0 + c[i] * c[i]);
        t.aliasCs[i] = float(1.0 / s);
        t.aliasCa[i] = float(c[i] / s);
    }
    // The tangent has no finite value at p = 6; 1e11 is large enough that r / (1 + r) rounds to 1
    // in float without producing infinity over infinity.
    for (uint32_t p = 0; p < 16; ++p)
        t.intensityRatio[p] = p == 6 ? 1e11f : float(std::tan(double(p) * pi / 12));
    for (uint32_t k = 0; k < 32; ++k)
    {
        t.intensityFactor[0][k] = float(std::pow(2.0, -0.25 * k));
        t.intensityFactor[1][k] = float(std::pow(2.0, -0.5 * k));
    }
    for (uint32_t k = 0; k < 18; ++k)
        for (uint32_t i = 0; i < 36; ++i)
            t.imdct36[k][i] = float(std::cos(pi / 72 * double(2 * i + 1 + 18) * double(2 * k + 1)));
    for (uint32_t k = 0; k < 6; ++k)
        for (uint32_t i = 0; i < 12; ++i)
            t.imdct12[k][i] = float(std::cos(pi / 24 * double(2 * i + 1 + 6) * double(2 * k + 1)));
    for (uint32_t m = 0; m < 32; ++m)
        for (uint32_t k = 0; k < 32; ++k)
        {
            t.dct32[m][k] = float(std::cos(double((2 * k + 1) * m) * pi / 64));
            // Transposed copy, so the cosines of one input k lie next to each other as well as
            // those of one output m.
            t.dct32ByInput[k][m] = t.dct32[m][k];
        }
    return &t;
}
} // namespace

const Layer3Tables& GetLayer3Tables()
{
    // Initialization of a local static runs once even when several threads arrive together, and
    // the returned reference stays valid until the program ends.
    static const Layer3Tables* tables = BuildTables();
    return *tables;
}
} // namespace ko::audio::core
