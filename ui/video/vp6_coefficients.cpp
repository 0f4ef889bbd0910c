// Coefficient models, scan order, Huffman tables and the two token decoders.
#include "ui/video/vp6_decode_context.h"
#include "ui/video/vp6_kernels.h"

#include <algorithm>
#include <cstring>

namespace Vp6
{
// Indexed by plane type and node. An entry is the chance, out of 256, that the node's update flag
// reads 0, so a high value makes an update rare. The other update tables work the same way.
const uint8_t DcUpdateProbs[2][11] = {
    {146, 255, 181, 207, 232, 243, 238, 251, 244, 250, 249},
    {179, 255, 214, 240, 250, 255, 244, 255, 255, 255, 255},
};

// Indexed by coefficient position. The parser starts at position 1, so entry 0 is not read.
const uint8_t ReorderUpdateProbs[64] = {
    255, 132, 132, 159, 153, 151, 161, 170, 164, 162, 136, 110, 103, 114, 129, 118,
    124, 125, 132, 136, 114, 110, 142, 135, 134, 123, 143, 126, 153, 183, 166, 161,
    171, 180, 179, 164, 203, 218, 225, 217, 215, 206, 203, 217, 229, 241, 248, 243,
    253, 255, 253, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
};

// Set 0 serves runs that start before coefficient 6, set 1 the later ones. Nodes 0 to 7 form the
// tree of run lengths, 8 to 13 are the six extra bits of a long run.
const uint8_t RunUpdateProbs[2][14] = {
    {219, 246, 238, 249, 232, 239, 249, 255, 248, 253, 239, 244, 241, 248},
    {198, 232, 251, 253, 219, 241, 253, 255, 248, 249, 244, 238, 251, 255},
};

const uint8_t RunDefaultProbs[2][14] = {
    {198, 197, 196, 146, 198, 204, 169, 142, 130, 136, 149, 149, 191, 249},
    {135, 201, 181, 154, 98, 117, 132, 126, 146, 169, 184, 240, 246, 254},
};

// Indexed [ct][pt], while context.AcProbs is [pt][ct]. The parser's loops follow this table, since
// that is the order of the flags in the stream.
const uint8_t AcUpdateProbs[3][2][6][11] = {
    {
        {
            {227, 246, 230, 247, 244, 255, 255, 255, 255, 255, 255},
            {255, 255, 209, 231, 231, 249, 249, 253, 255, 255, 255},
            {255, 255, 225, 242, 241, 251, 253, 255, 255, 255, 255},
            {255, 255, 241, 253, 252, 255, 255, 255, 255, 255, 255},
            {255, 255, 248, 255, 255, 255, 255, 255, 255, 255, 255},
            {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
        },
        {
            {240, 255, 248, 255, 255, 255, 255, 255, 255, 255, 255},
            {255, 255, 240, 253, 255, 255, 255, 255, 255, 255, 255},
            {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
            {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
            {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
            {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
        },
    },
    {
        {
            {206, 203, 227, 239, 247, 255, 253, 255, 255, 255, 255},
            {207, 199, 220, 236, 243, 252, 252, 255, 255, 255, 255},
            {212, 219, 230, 243, 244, 253, 252, 255, 255, 255, 255},
            {236, 237, 247, 252, 253, 255, 255, 255, 255, 255, 255},
            {240, 240, 248, 255, 255, 255, 255, 255, 255, 255, 255},
            {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
        },
        {
            {230, 233, 249, 255, 255, 255, 255, 255, 255, 255, 255},
            {238, 238, 250, 255, 255, 255, 255, 255, 255, 255, 255},
            {248, 251, 255, 255, 255, 255, 255, 255, 255, 255, 255},
            {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
            {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
            {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
        },
    },
    {
        {
            {225, 239, 227, 231, 244, 253, 243, 255, 255, 253, 255},
            {232, 234, 224, 228, 242, 249, 242, 252, 251, 251, 255},
            {235, 249, 238, 240, 251, 255, 249, 255, 253, 253, 255},
            {249, 253, 251, 250, 255, 255, 255, 255, 255, 255, 255},
            {251, 250, 249, 255, 255, 255, 255, 255, 255, 255, 255},
            {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
        },
        {
            {243, 244, 250, 250, 255, 255, 255, 255, 255, 255, 255},
            {249, 248, 250, 253, 255, 255, 255, 255, 255, 255, 255},
            {253, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
            {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
            {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
            {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
        },
    },
};
// A rank from 0 to 15 for each coefficient position; BuildCoefficientOrder sorts the positions by
// it.
const uint8_t DefaultReorder[64] = {
    0,  0,  1,  1,  1,  2,  2,  2,  2,  2,  2,  3,  3,  4,  4,  4,  5,  5,  5,  5,  6,  6,
    7,  7,  7,  7,  7,  8,  8,  9,  9,  9,  9,  9,  9,  10, 10, 11, 11, 11, 11, 11, 11, 12,
    12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15,
};

const uint8_t DefaultReorderInterlaced[64] = {
    0,  1,  0,  1, 1,  2,  5,  3,  2,  2,  2,  2,  4,  7,  8,  10, 9,  7,  5,  4,  2,  3,
    5,  6,  8,  9, 11, 12, 13, 12, 11, 10, 9,  7,  5,  4,  6,  7,  9,  11, 12, 12, 13, 13,
    14, 12, 11, 9, 7,  9,  11, 12, 14, 14, 14, 15, 13, 11, 13, 15, 15, 15, 15, 15,
};

// A multiplier and an offset per node, chosen by how many of the two neighbouring blocks have a
// nonzero DC. The {0, 1} pair makes node 1 a constant 1; DecodeBlockTokens does not read that node
// from the derived table.
const int16_t DcLinearCombination[3][5][2] = {
    {{122, 133}, {0, 1}, {78, 171}, {139, 117}, {168, 79}},
    {{133, 51}, {0, 1}, {169, 71}, {214, 44}, {210, 38}},
    {{142, -16}, {0, 1}, {221, -30}, {246, -3}, {203, 17}},
};

// The smallest magnitude of each token. Token 5 covers 5 and 6 with one extra bit, token 6 covers
// 7 to 10 with two. The last entry belongs to the end-of-block token, which has no magnitude.
const uint8_t TokenBias[12] = {0, 1, 2, 3, 4, 5, 7, 11, 19, 35, 67, 0};

// Probabilities of the extra bits of tokens 5 to 10, bit 0 (least significant) upward.
const uint8_t kCategoryProbs[6][11] = {
    {159},
    {145, 165},
    {140, 148, 173},
    {135, 140, 155, 176},
    {130, 134, 141, 157, 180},
    {129, 130, 133, 140, 153, 177, 196, 230, 243, 254, 254},
};

// Maps a coefficient's index in coding order to its AC model group. The Huffman path has four
// groups and caps the value at 3.
const uint8_t CoefficientGroup[64] = {
    0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
};

namespace
{
// Extra bit counts of tokens 5 to 10. The last jumps to 11, so token 10 covers 67 to 2114.
const uint8_t kExtraBits[6] = {1, 2, 3, 4, 5, 11};

// x . y of the Huffman weights: an integer product shifted right by 8.
uint32_t Mul8(uint32_t x, uint32_t y)
{
    return (x * y) >> 8;
}

uint32_t Q(uint32_t x)
{
    return 255 - x;
}
} // namespace

// Changes the ranks alone; the order and count tables derived from them stay as they were until
// BuildCoefficientOrder runs.
void LoadDefaultReorder(Vp6DecodeContext& context)
{
    std::memcpy(context.Reorder, context.interlaced ? DefaultReorderInterlaced : DefaultReorder, 64);
}

// Makes one pass per rank, so positions of equal rank keep their rising order; position 0 is fixed
// in front whatever its rank. The interlaced defaults give rank 0 to position 2 and rank 1 to
// positions 1, 3 and 4, so the order begins 0, 2, 1, 3, 4.
void BuildCoefficientOrder(Vp6DecodeContext& context)
{
    context.CoeffIndexToZigzag[0] = 0;
    uint32_t next = 1;
    for (uint32_t rank = 0; rank < 16; ++rank)
        for (uint32_t position = 1; position < 64; ++position)
            if (context.Reorder[position] == rank && next < 64)
                context.CoeffIndexToZigzag[next++] = uint8_t(position);
    // An entry is one more than the highest position among the coefficients up to that index, so
    // it bounds where a block coded that far can be nonzero. The interlaced order above gives 1,
    // 3, 3, 4, 5.
    uint8_t largest = 0;
    for (uint32_t i = 0; i < 64; ++i)
    {
        largest = std::max(largest, context.CoeffIndexToZigzag[i]);
        context.CountTable[i] = uint8_t(largest + 1);
    }
}

// Reads the model updates of a frame from the mode decoder. The sequence DC, reorder, runs, AC is
// the order of the stream, and a read moved or left out would put the later ones out of step. On a
// frame that is not a key frame, a model without an update keeps its value.
void ParseCoefficientModels(Vp6DecodeContext& context, bool keyFrame)
{
    BoolDecoder& d = context.modeDecoder;
    uint8_t remembered[11];
    // Holds the last value sent for each node, carried from one plane type to the next and on into
    // the AC models. A key frame uses it where no update comes: if node 3 is sent as 90 for plane
    // type 0 and not sent for type 1, both get 90.
    std::fill(remembered, remembered + 11, uint8_t(128));
    for (int pt = 0; pt < 2; ++pt)
        for (int node = 0; node < 11; ++node)
        {
            if (P(d, DcUpdateProbs[pt][node]))
            {
                const uint8_t v = uint8_t(DecodeProbability7(d));
                context.DcProbs[pt][node] = v;
                remembered[node] = v;
            }
            else if (keyFrame)
                context.DcProbs[pt][node] = remembered[node];
        }
    if (keyFrame)
        std::memcpy(context.RunProbs, RunDefaultProbs, sizeof context.RunProbs);
    // One even flag guards the whole rank table. Positions whose own flag is 0 keep their rank,
    // and the derived order is rebuilt just when this flag is set.
    if (P(d, 128))
    {
        for (int position = 1; position < 64; ++position)
            if (P(d, ReorderUpdateProbs[position]))
                context.Reorder[position] = uint8_t(DecodeBits(d, 4));
        BuildCoefficientOrder(context);
    }
    for (int set = 0; set < 2; ++set)
        for (int node = 0; node < 14; ++node)
            if (P(d, RunUpdateProbs[set][node]))
                context.RunProbs[set][node] = uint8_t(DecodeProbability7(d));
    for (int ct = 0; ct < 3; ++ct)
        for (int pt = 0; pt < 2; ++pt)
            for (int group = 0; group < 6; ++group)
                for (int node = 0; node < 11; ++node)
                {
                    if (P(d, AcUpdateProbs[ct][pt][group][node]))
                    {
                        const uint8_t v = uint8_t(DecodeProbability7(d));
                        context.AcProbs[pt][ct][group][node] = v;
                        remembered[node] = v;
                    }
                    else if (keyFrame)
                        context.AcProbs[pt][ct][group][node] = remembered[node];
                }
    g_kernelTable.ClearSimdState();
    // Must follow the DC updates, as it derives from the finished DcProbs. A probability of 128
    // with context 0, node 0 gives (128 * 122 + 128) >> 8 = 61, plus 133 = 194. Low inputs with a
    // negative offset can fall below 1, hence the clamp.
    for (int pt = 0; pt < 2; ++pt)
        for (int ctx = 0; ctx < 3; ++ctx)
            for (int node = 0; node < 5; ++node)
            {
                const int32_t v =
                    ((context.DcProbs[pt][node] * DcLinearCombination[ctx][node][0] + 128) >> 8) +
                    DcLinearCombination[ctx][node][1];
                context.DcContextProbs[pt][ctx][node] = uint8_t(std::clamp(v, 1, 255));
            }
}

// --- Huffman tables ---------------------------------------------------------------------------

namespace
{
// Multiplies the branch shares along the token tree into a weight per token, with Mul8 cutting off
// the fraction at each step. If all probabilities are 128, token 11 gets 64 and tokens 0 and 1 get
// 63. Regrouping the products can change a weight and with it the code lengths.
void TokenWeights(const uint8_t* p, uint32_t (&w)[12])
{
    w[11] = Mul8(p[0], p[1]);
    w[0] = Mul8(Q(p[1]), p[0]);
    const uint32_t n = Q(p[0]);
    w[1] = Mul8(p[2], n);
    const uint32_t l = Mul8(Q(p[2]), n);
    const uint32_t s = Mul8(p[3], l);
    const uint32_t c = Mul8(Q(p[3]), l);
    w[2] = Mul8(p[4], s);
    const uint32_t r = (Q(p[4]) * s) >> 8;
    w[3] = Mul8(p[5], r);
    w[4] = Mul8(Q(p[5]), r);
    const uint32_t a = Mul8(p[6], c);
    w[5] = Mul8(p[7], a);
    w[6] = Mul8(Q(p[7]), a);
    const uint32_t b = Mul8(Q(p[6]), c);
    const uint32_t dd = Mul8(p[8], b);
    w[7] = Mul8(p[9], dd);
    w[8] = Mul8(Q(p[9]), dd);
    const uint32_t f = (Q(p[8]) * b) >> 8;
    w[9] = Mul8(p[10], f);
    w[10] = Mul8(Q(p[10]), f);
}

// Fills nine weights: 0 to 7 for short runs, 8 for the long run that takes extra bits. The last
// three keep old values, and the count of 9 passed to BuildHuffmanTree leaves them out.
void RunWeights(const uint8_t* r, uint32_t (&w)[12])
{
    const uint32_t u = Mul8(r[0], r[1]);
    w[0] = Mul8(r[2], u);
    w[1] = Mul8(Q(r[2]), u);
    const uint32_t v = Mul8(Q(r[1]), r[0]);
    w[2] = Mul8(r[3], v);
    w[3] = Mul8(Q(r[3]), v);
    const uint32_t ww = Mul8(Q(r[0]), r[4]);
    const uint32_t x = Mul8(ww, r[5]);
    w[4] = Mul8(r[6], x);
    w[5] = Mul8(Q(r[6]), x);
    const uint32_t y = Mul8(ww, Q(r[5]));
    w[6] = Mul8(r[7], y);
    w[7] = Mul8(Q(r[7]), y);
    w[8] = Mul8(Q(r[0]), Q(r[4]));
}

// Marks a child as a leaf whose low seven bits are the symbol; without it the child is a node
// index.
constexpr uint8_t kSymbolFlag = 0x80;

// Walks the tree for each six-bit pattern, so that short codes decode in one step. Inputs that
// begin with the same short code get the same entry.
void BuildHuffmanLookup(HuffmanTable& table)
{
    for (uint32_t v = 0; v < 64; ++v)
    {
        uint8_t at = 0; // node index
        uint32_t bits = 0;
        uint8_t reached = 0;
        bool symbol = false;
        while (bits < 6)
        {
            const uint32_t bit = (v >> (5 - bits)) & 1;
            const uint8_t child = table.nodes[at].child[bit];
            ++bits;
            if (child & kSymbolFlag)
            {
                reached = child & 0x7F;
                symbol = true;
                break;
            }
            at = child;
            reached = at;
        }
        // Bits used from bit 12 up, the symbol or node reached in bits 1 to 7, and bit 0 set for a
        // symbol. A two-bit code for symbol 5 gives 0x200B.
        table.lookup[v] = uint16_t((bits << 12) | (uint32_t(reached) << 1) | (symbol ? 1 : 0));
    }
}
} // namespace

// Joins the two lightest entries until one is left. Nodes are numbered downward from count - 2, so
// the last join, the root, lands at index 0 where the decoders start: twelve symbols use nodes 10
// to 0. Zero entries in weights are changed in the caller's array.
void BuildHuffmanTree(HuffmanTable& table, uint32_t (&weights)[12], uint32_t count)
{
    struct Entry
    {
        uint32_t weight;
        uint8_t id; // symbol | kSymbolFlag, or node
    };
    Entry list[24];
    uint32_t length = 0;
    auto insert = [&](Entry e)
    {
        uint32_t at = 0;
        // The strict comparison puts a new entry in front of those of equal weight. Ties shape the
        // tree, so another rule could assign other codes.
        while (at < length && list[at].weight < e.weight)
            ++at;
        std::memmove(list + at + 1, list + at, (length - at) * sizeof(Entry));
        list[at] = e;
        ++length;
    };
    for (uint32_t s = 0; s < count; ++s)
    {
        // Gives unlikely symbols a code too, and keeps the sum that divides below above zero.
        if (weights[s] == 0)
            weights[s] = 1;
        insert({weights[s], uint8_t(s | kSymbolFlag)});
    }
    int32_t node = int32_t(count) - 2;
    while (length >= 2)
    {
        const Entry x = list[0], y = list[1];
        std::memmove(list, list + 2, (length - 2) * sizeof(Entry));
        length -= 2;
        HuffmanNode& n = table.nodes[node];
        n.child[0] = x.id;
        n.child[1] = y.id;
        // The list is sorted, so x is not heavier than y and the quotient is at most 128, which
        // fits the byte.
        n.probability = uint8_t((x.weight * 256) / (x.weight + y.weight));
        insert({x.weight + y.weight, uint8_t(node)});
        --node;
    }
    BuildHuffmanLookup(table);
}

// Run this after ParseCoefficientModels has updated the probabilities. DC tables come from the
// plain DcProbs, not the neighbour-adjusted ones, and acHuffman swaps the first two indices of
// AcProbs.
void BuildHuffmanTables(Vp6DecodeContext& context)
{
    uint32_t w[12];
    for (int pt = 0; pt < 2; ++pt)
    {
        TokenWeights(context.DcProbs[pt], w);
        BuildHuffmanTree(context.dcHuffman[pt], w, 12);
        for (int ct = 0; ct < 3; ++ct)
            for (int group = 0; group < 4; ++group)
            {
                TokenWeights(context.AcProbs[pt][ct][group], w);
                BuildHuffmanTree(context.acHuffman[ct][pt][group], w, 12);
            }
    }
    for (int set = 0; set < 2; ++set)
    {
        RunWeights(context.RunProbs[set], w);
        BuildHuffmanTree(context.runHuffman[set], w, 9);
    }
}

uint32_t HuffmanDecodeSymbol(HuffmanBitReader& reader, const HuffmanTable& table)
{
    const uint16_t entry = table.lookup[reader.Peek(6)];
    // Skips just the bits the code used; the rest of the six peeked belong to whatever is read
    // next.
    reader.Skip(entry >> 12);
    uint8_t at = uint8_t((entry >> 1) & 0x7F);
    if (entry & 1)
        return at;
    // Codes longer than six bits walk on from the node reached; the tree has at most 11 levels.
    for (int guard = 0; guard < 16 && at < 12; ++guard)
    {
        const uint8_t child = table.nodes[at].child[reader.ReadBit()];
        if (child & kSymbolFlag)
            return child & 0x7F;
        at = child;
    }
    // Reached when the walk meets no symbol within its limits; in the token tables 11 ends the
    // block.
    return 11;
}

// --- Token decoding ---------------------------------------------------------------------------

namespace
{
// The magnitude of a token of size 2 or more: d for the first decisions, t for the rest.
uint32_t ReadLargeMagnitude(BoolDecoder& b, const uint8_t* d, const uint8_t* t)
{
    if (P(b, d[3]))
    {
        uint32_t token;
        if (!P(b, t[6]))
            token = 5 + P(b, t[7]);
        else if (P(b, t[8]))
            token = 9 + P(b, t[10]);
        else
            token = 7 + P(b, t[9]);
        const uint32_t category = token - 5;
        uint32_t extra = 0;
        // Extra bits arrive highest first, each with its own probability. For token 6 the bits 1
        // and 0 make 2, added to the base of 7 for a magnitude of 9.
        for (int bit = kExtraBits[category] - 1; bit >= 0; --bit)
            extra |= P(b, kCategoryProbs[category][bit]) << bit;
        return TokenBias[token] + extra;
    }
    return P(b, d[4]) ? 3 + P(b, t[5]) : 2;
}

int16_t Signed(uint32_t magnitude, uint32_t negative)
{
    return int16_t(negative ? -int32_t(magnitude) : int32_t(magnitude));
}
} // namespace

// Decodes one block with the boolean decoder and returns the CountTable bound for it. Zero
// coefficients are skipped rather than written, so the block has to come in cleared. The DC flags
// of left and above are both read and updated, which ties the result to the order in which blocks
// are decoded.
uint32_t DecodeBlockTokens(Vp6DecodeContext& context, int16_t* block, uint32_t pt, BlockContext& left,
                           BlockContext& above)
{
    BoolDecoder& b = context.coefficientDecoder;
    pt &= 1;
    const uint32_t ctx = (left.nonZeroDc ? 1 : 0) + (above.nonZeroDc ? 1 : 0);
    const uint8_t* d = context.DcContextProbs[pt][ctx];
    const uint8_t* t = context.DcProbs[pt];
    uint32_t ct = 0;
    if (!P(b, d[0]))
    {
        left.nonZeroDc = above.nonZeroDc = 0;
    }
    else
    {
        left.nonZeroDc = above.nonZeroDc = 1;
        uint32_t magnitude = 1;
        ct = 1;
        if (P(b, d[2]))
        {
            ct = 2;
            // The first decisions use the neighbour-adjusted probabilities d, the deeper ones the
            // plain DcProbs in t.
            magnitude = ReadLargeMagnitude(b, d, t);
        }
        block[context.StoragePosition[0]] = Signed(magnitude, DecodeBoolEven(b));
    }
    uint32_t i = 1;
    while (true)
    {
        const uint8_t* a = context.AcProbs[pt][ct][CoefficientGroup[i]];
        // After a zero run ct is 0 and the next coefficient must be nonzero, so the zero flag is
        // not in the stream. At index 1 a ct of 0 comes from the DC instead, and the flag is read.
        if ((i < 2 || ct != 0) && !P(b, a[0]))
        {
            if (!P(b, a[1]))
                break;
            const uint8_t* r = context.RunProbs[i < 6 ? 0 : 1];
            uint32_t length;
            if (!P(b, r[0]))
                length = P(b, r[1]) ? 3 + P(b, r[3]) : 1 + P(b, r[2]);
            else if (P(b, r[4]))
            {
                length = 9;
                for (int k = 0; k < 6; ++k)
                    length += P(b, r[8 + k]) << k;
            }
            else
                length = P(b, r[5]) ? 7 + P(b, r[7]) : 5 + P(b, r[6]);
            ct = 0;
            i += length;
            // A run can carry i past 63; leaving here keeps it from indexing CoefficientGroup.
            if (i > 63)
                break;
            continue;
        }
        uint32_t magnitude = 1;
        ct = 1;
        if (P(b, a[2]))
        {
            ct = 2;
            magnitude = ReadLargeMagnitude(b, a, a);
        }
        block[context.StoragePosition[i]] = Signed(magnitude, DecodeBoolEven(b));
        ++i;
        if (i > 63)
            break;
    }
    // i is the index where the end was read, or above 63 when the block ran to its end, hence the
    // cap.
    return context.CountTable[std::min<uint32_t>(i, 63)];
}

namespace
{
// Prefix code for run counts: 0 and 1 directly, 2 to 5 after the bits 10, 6 to 9 after 110, 10 to
// 73 after 111. The bits 11, 0, 01 give 7.
uint32_t ReadRunLength(HuffmanBitReader& reader)
{
    const uint32_t v = reader.Read(2);
    if (v == 2)
        return 2 + reader.Read(2);
    if (v == 3)
        return reader.ReadBit() == 0 ? 6 + reader.Read(2) : 10 + reader.Read(6);
    return v;
}

// A coefficient symbol 1 to 10: its magnitude with the extra bits, then the sign bit.
int16_t ReadHuffmanCoefficient(HuffmanBitReader& reader, uint32_t s, uint32_t& ct)
{
    uint32_t magnitude = TokenBias[s];
    // Tokens 5 to 9 take 1 to 5 plain bits and token 10 takes 11. Token 7 starts at 11 and has
    // three bits, so it covers 11 to 18.
    if (s > 4)
        magnitude += reader.Read(s <= 9 ? s - 4 : 11);
    const uint32_t sign = reader.ReadBit();
    // The next AC table depends on this size class: 1 for a magnitude of 1, 2 for larger ones.
    ct = magnitude < 2 ? 1 : 2;
    return Signed(magnitude, sign);
}
} // namespace

// The Huffman counterpart of DecodeBlockTokens: it also leaves zeros unwritten, but has no
// neighbour context. Instead it keeps two counters per plane type across blocks, DcZeroRun for
// coming blocks with a zero DC and AcEndRun for those without AC coefficients.
uint32_t DecodeBlockTokensHuffman(Vp6DecodeContext& context, int16_t* block, uint32_t pt)
{
    HuffmanBitReader& reader = context.huffmanReader;
    pt &= 1;
    uint32_t ct = 0;
    if (context.DcZeroRun[pt] >= 1)
        --context.DcZeroRun[pt];
    else
    {
        const uint32_t s = HuffmanDecodeSymbol(reader, context.dcHuffman[pt]);
        // An end symbol in place of the DC returns before AcEndRun is looked at, so this block
        // does not use up one of that run.
        if (s == 11)
            return context.CountTable[0];
        // The count excludes this block: a run of 3 means the next three of this plane type have a
        // zero DC as well and read no DC symbol.
        if (s == 0)
            context.DcZeroRun[pt] = int32_t(ReadRunLength(reader));
        else
            block[context.StoragePosition[0]] = ReadHuffmanCoefficient(reader, s, ct);
    }
    if (context.AcEndRun[pt] >= 1)
    {
        --context.AcEndRun[pt];
        return context.CountTable[0];
    }
    uint32_t i = 1;
    while (true)
    {
        const uint32_t group = std::min<uint32_t>(CoefficientGroup[i], 3);
        const uint32_t s = HuffmanDecodeSymbol(reader, context.acHuffman[ct][pt][group]);
        if (s == 11)
        {
            // An end before the first AC coefficient carries a count of further blocks without AC;
            // a later end stands alone.
            if (i == 1)
            {
                context.AcEndRun[pt] = int32_t(ReadRunLength(reader));
                return context.CountTable[0];
            }
            return context.CountTable[i - 1];
        }
        if (s == 0)
        {
            const uint32_t u = HuffmanDecodeSymbol(reader, context.runHuffman[i < 6 ? 0 : 1]);
            // The symbol gives the zeros after this one, and the ++i below steps over this one: at
            // i = 3 with u = 2, indices 3 to 5 are zero and decoding resumes at 6.
            i += u >= 8 ? 8 + reader.Read(6) : u;
            ct = 0;
        }
        else
            block[context.StoragePosition[i]] = ReadHuffmanCoefficient(reader, s, ct);
        ++i;
        // A long run can overshoot 63, so this test has to come before i indexes a table again.
        if (i >= 64)
            return context.CountTable[63];
    }
}
} // namespace Vp6
