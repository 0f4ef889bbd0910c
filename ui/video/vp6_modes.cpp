// Macroblock types, their adaptive models, candidate vectors and vector decoding.
#include "ui/video/vp6_decode_context.h"

#include <algorithm>
#include <cstring>

namespace Vp6
{
// Indexed by the context FindCandidates returns, then by type. In each pair, a weighs repeating
// this type after itself and b weighs switching to it from another; ComputeMbTypeProbabilities
// turns both into probabilities.
const MbTypeStat DefaultMbTypeStats[3][10] = {
    {{69, 42}, {1, 2}, {1, 7}, {44, 42}, {6, 22}, {1, 3}, {0, 2}, {1, 5}, {0, 1}, {0, 0}},
    {{229, 8}, {1, 1}, {0, 8}, {0, 0}, {0, 0}, {1, 2}, {0, 1}, {0, 0}, {1, 1}, {0, 0}},
    {{122, 35}, {1, 1}, {1, 6}, {46, 34}, {0, 0}, {1, 2}, {0, 1}, {0, 1}, {1, 1}, {0, 0}},
};

// Each row follows the entries ParseVectorModels may replace for one component: 0 is the long
// flag, 1 the sign, 2 to 8 the short tree and 9 to 16 the long bits.
const uint8_t VectorUpdateProbs[2][17] = {
    {237, 246, 253, 253, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 250, 250, 252},
    {231, 243, 245, 253, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 251, 251, 254},
};

// Indexed by set, context, then 2 * type for a and 2 * type + 1 for b. The set number is read as
// four bits, so all 16 sets must exist. In set 0, context 0, type 1 has a = 32 and b = 25.
const uint8_t PredefinedMbTypeStats[16][3][20] = {
    {
        {9, 15, 32, 25, 7, 19, 9, 21, 1, 12, 14, 12, 3, 18, 14, 23, 3, 10, 0, 4},
        {41, 22, 1, 0, 1, 31, 0, 0, 0, 0, 0, 1, 1, 7, 0, 1, 98, 25, 4, 10},
        {2, 3, 2, 3, 0, 2, 0, 2, 0, 0, 11, 4, 1, 4, 0, 2, 3, 2, 0, 4},
    },
    {
        {48, 39, 1, 2, 11, 27, 29, 44, 7, 27, 1, 4, 0, 3, 1, 6, 1, 2, 0, 0},
        {123, 37, 6, 4, 1, 27, 0, 0, 0, 0, 5, 8, 1, 7, 0, 1, 12, 10, 0, 2},
        {49, 46, 3, 4, 7, 31, 42, 41, 0, 0, 2, 6, 1, 7, 1, 4, 2, 4, 0, 1},
    },
    {
        {21, 32, 1, 2, 4, 10, 32, 43, 6, 23, 2, 3, 1, 19, 1, 6, 12, 21, 0, 7},
        {26, 14, 14, 12, 0, 24, 0, 0, 0, 0, 55, 17, 1, 9, 0, 36, 5, 7, 1, 3},
        {26, 25, 1, 1, 2, 10, 67, 39, 0, 0, 1, 1, 0, 14, 0, 2, 31, 26, 1, 6},
    },
    {
        {69, 83, 0, 0, 0, 2, 10, 29, 3, 12, 0, 1, 0, 3, 0, 3, 2, 2, 0, 0},
        {209, 5, 0, 0, 0, 27, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0},
        {103, 46, 1, 2, 2, 10, 33, 42, 0, 0, 1, 4, 0, 3, 0, 1, 1, 3, 0, 0},
    },
    {
        {11, 20, 1, 4, 18, 36, 43, 48, 13, 35, 0, 2, 0, 5, 3, 12, 1, 2, 0, 0},
        {2, 5, 4, 5, 0, 121, 0, 0, 0, 0, 0, 3, 2, 4, 1, 4, 2, 2, 0, 1},
        {14, 31, 9, 13, 14, 54, 22, 29, 0, 0, 2, 6, 4, 18, 6, 13, 1, 5, 0, 1},
    },
    {
        {70, 44, 0, 1, 2, 10, 37, 46, 8, 26, 0, 2, 0, 2, 0, 2, 0, 1, 0, 0},
        {175, 5, 0, 1, 0, 48, 0, 0, 0, 0, 0, 2, 0, 1, 0, 2, 0, 1, 0, 0},
        {85, 39, 0, 0, 1, 9, 69, 40, 0, 0, 0, 1, 0, 3, 0, 1, 2, 3, 0, 0},
    },
    {
        {8, 15, 0, 1, 8, 21, 74, 53, 22, 42, 0, 1, 0, 2, 0, 3, 1, 2, 0, 0},
        {83, 5, 2, 3, 0, 102, 0, 0, 0, 0, 1, 3, 0, 2, 0, 1, 0, 0, 0, 0},
        {31, 28, 0, 0, 3, 14, 130, 34, 0, 0, 0, 1, 0, 3, 0, 1, 3, 3, 0, 1},
    },
    {
        {141, 42, 0, 0, 1, 4, 11, 24, 1, 11, 0, 1, 0, 1, 0, 2, 0, 0, 0, 0},
        {233, 6, 0, 0, 0, 8, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0},
        {171, 25, 0, 0, 1, 5, 25, 21, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0},
    },
    {
        {8, 19, 4, 10, 24, 45, 21, 37, 9, 29, 0, 3, 1, 7, 11, 25, 0, 2, 0, 1},
        {34, 16, 112, 21, 1, 28, 0, 0, 0, 0, 6, 8, 1, 7, 0, 3, 2, 5, 0, 2},
        {17, 21, 68, 29, 6, 15, 13, 22, 0, 0, 6, 12, 3, 14, 4, 10, 1, 7, 0, 3},
    },
    {
        {46, 42, 0, 1, 2, 10, 54, 51, 10, 30, 0, 2, 0, 2, 0, 1, 0, 1, 0, 0},
        {159, 35, 2, 2, 0, 25, 0, 0, 0, 0, 3, 6, 0, 5, 0, 1, 4, 4, 0, 1},
        {51, 39, 0, 1, 2, 12, 91, 44, 0, 0, 0, 2, 0, 3, 0, 1, 2, 3, 0, 1},
    },
    {
        {28, 32, 0, 0, 3, 10, 75, 51, 14, 33, 0, 1, 0, 2, 0, 1, 1, 2, 0, 0},
        {75, 39, 5, 7, 2, 48, 0, 0, 0, 0, 3, 11, 2, 16, 1, 4, 7, 10, 0, 2},
        {81, 25, 0, 0, 2, 9, 106, 26, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0},
    },
    {
        {100, 46, 0, 1, 3, 9, 21, 37, 5, 20, 0, 1, 0, 2, 1, 2, 0, 1, 0, 0},
        {212, 21, 0, 1, 0, 9, 0, 0, 0, 0, 1, 2, 0, 2, 0, 0, 2, 2, 0, 0},
        {140, 37, 0, 1, 1, 8, 24, 33, 0, 0, 1, 2, 0, 2, 0, 1, 1, 2, 0, 0},
    },
    {
        {27, 29, 0, 1, 9, 25, 53, 51, 12, 34, 0, 1, 0, 3, 1, 5, 0, 2, 0, 0},
        {4, 2, 0, 0, 0, 172, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 2, 0, 0, 0},
        {14, 23, 1, 3, 11, 53, 90, 31, 0, 0, 0, 3, 1, 5, 2, 6, 1, 2, 0, 0},
    },
    {
        {80, 38, 0, 0, 1, 4, 69, 33, 5, 16, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0},
        {187, 22, 1, 1, 0, 17, 0, 0, 0, 0, 3, 6, 0, 4, 0, 1, 4, 4, 0, 1},
        {123, 29, 0, 0, 1, 7, 57, 30, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0},
    },
    {
        {16, 20, 0, 0, 2, 8, 104, 49, 15, 33, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0},
        {133, 6, 1, 2, 1, 70, 0, 0, 0, 0, 0, 2, 0, 4, 0, 3, 1, 1, 0, 0},
        {13, 14, 0, 0, 4, 20, 175, 20, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0},
    },
    {
        {194, 16, 0, 0, 1, 1, 1, 9, 1, 3, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0},
        {251, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {202, 23, 0, 0, 1, 3, 2, 9, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0},
    },
};
namespace
{
const uint8_t kDefaultVectorLongProb[2] = {162, 164};
const uint8_t kDefaultVectorSignProb[2] = {128, 128};
const uint8_t kDefaultVectorShortProbs[2][7] = {
    {225, 146, 172, 147, 214, 39, 156},
    {204, 170, 119, 235, 140, 230, 228},
};
// Entry k belongs to bit k of the magnitude, not to the k-th bit read.
const uint8_t kDefaultVectorLongProbs[2][8] = {
    {247, 210, 135, 68, 138, 220, 239, 246},
    {244, 184, 201, 44, 173, 221, 239, 253},
};

// (row offset, column offset) of the candidate positions, in search order.
const int8_t kCandidateOffsets[12][2] = {
    {-1, 0},  {0, -1},  {-1, -1}, {-1, 1}, {-2, 0},  {0, -2},
    {-1, -2}, {-2, -1}, {-2, 1},  {-1, 2}, {-2, -2}, {-2, 2},
};

// Reads a signed change to one weight, a multiple of 4, with the sign before the magnitude. The
// seven-bit form reaches 4 * 127 = 508, so the caller has to clamp the sum.
int32_t DecodeMbTypeDelta(BoolDecoder& d)
{
    if (!P(d, 205))
        return 0;
    const uint32_t negative = DecodeBoolEven(d);
    int32_t magnitude;
    if (!P(d, 171))
        magnitude = P(d, 83) ? 4 : 8;
    else if (P(d, 199))
        magnitude = 4 * int32_t(DecodeBits(d, 7));
    else if (P(d, 140))
        magnitude = 12;
    else if (P(d, 125))
        magnitude = 16;
    else if (P(d, 104))
        magnitude = 20;
    else
        magnitude = 24;
    return negative ? -magnitude : magnitude;
}

// Row-major index into mbTypes and vectors. Negative rows or columns must be ruled out beforehand,
// since the casts would turn them into huge values.
size_t Cell(const Vp6DecodeContext& context, int32_t row, int32_t column)
{
    return size_t(row) * size_t(context.gridColumns) + size_t(column);
}
} // namespace

// Four-vector macroblocks fall under the default, so their chroma blocks, which carry that type,
// predict from the previous frame.
uint32_t ReferenceOfType(uint32_t type)
{
    switch (type)
    {
    case kMbIntra:
        return kRefIntra;
    case kMbGoldenNoVector:
    case kMbGoldenDelta:
    case kMbGoldenNearest:
    case kMbGoldenNear:
        return kRefGolden;
    default:
        return kRefPrevious;
    }
}

// Loads the weights but not what is derived from them: SameTypeProb and TypeTreeProbs stay stale
// until ComputeMbTypeProbabilities runs, as it does at the end of ParseMbTypeModels.
void LoadDefaultModeModels(Vp6DecodeContext& context)
{
    std::memcpy(context.MbTypeStats, DefaultMbTypeStats, sizeof context.MbTypeStats);
    std::memcpy(context.VectorLongProb, kDefaultVectorLongProb, 2);
    std::memcpy(context.VectorSignProb, kDefaultVectorSignProb, 2);
    std::memcpy(context.VectorShortProbs, kDefaultVectorShortProbs, sizeof context.VectorShortProbs);
    std::memcpy(context.VectorLongProbs, kDefaultVectorLongProbs, sizeof context.VectorLongProbs);
}

// For each context a preset may replace the weights and deltas may then adjust them, in that
// order. The probabilities are recomputed even when nothing was sent, which also covers freshly
// loaded defaults.
void ParseMbTypeModels(Vp6DecodeContext& context)
{
    BoolDecoder& d = context.modeDecoder;
    for (int ctx = 0; ctx < 3; ++ctx)
    {
        if (P(d, 174))
        {
            const uint32_t set = DecodeBits(d, 4);
            for (int type = 0; type < 10; ++type)
            {
                context.MbTypeStats[ctx][type].a = PredefinedMbTypeStats[set][ctx][2 * type];
                context.MbTypeStats[ctx][type].b = PredefinedMbTypeStats[set][ctx][2 * type + 1];
            }
        }
        if (P(d, 254))
            for (int type = 0; type < 10; ++type)
            {
                MbTypeStat& s = context.MbTypeStats[ctx][type];
                s.a = uint8_t(std::clamp(int32_t(s.a) + DecodeMbTypeDelta(d), 0, 255));
                s.b = uint8_t(std::clamp(int32_t(s.b) + DecodeMbTypeDelta(d), 0, 255));
            }
    }
    ComputeMbTypeProbabilities(context);
}

void ComputeMbTypeProbabilities(Vp6DecodeContext& context)
{
    for (int ctx = 0; ctx < 3; ++ctx)
        for (int t = 0; t < 10; ++t)
        {
            const uint32_t at = context.MbTypeStats[ctx][t].a;
            const uint32_t bt = context.MbTypeStats[ctx][t].b;
            // A larger a lowers this value, and DecodeMbType repeats the type when the bit is 1.
            // For a = 69 and b = 42 it is 255 - 17595 / 112 = 98. The result stays within 1 to
            // 255.
            context.SameTypeProb[ctx][t] = uint8_t(255 - (255 * at) / (at + bt + 1));
            uint32_t w[10];
            // The previous type gets no weight, because the tree is read only after the repeat bit
            // has said no.
            for (int k = 0; k < 10; ++k)
                w[k] = k == t ? 0 : 100 * context.MbTypeStats[ctx][k].b;
            // These sums mirror the tree in DecodeMbType: num[node] is the weight of the branch
            // taken on a 0 bit, den[node] that of both branches. A change to the tree has to be
            // made in both places.
            const uint32_t w02 = w[0] + w[2], w34 = w[3] + w[4], w0234 = w02 + w34;
            const uint32_t w17 = w[1] + w[7], w56 = w[5] + w[6], w89 = w[8] + w[9];
            const uint32_t w5689 = w56 + w89, w156789 = w17 + w5689;
            const uint32_t num[9] = {w0234, w02, w17, w[0], w[3], w[1], w56, w[5], w[8]};
            const uint32_t den[9] = {w0234 + w156789, w0234, w156789, w02, w34, w17, w5689, w56, w89};
            // With the default weights, context 0 and previous type 0, node 0 has num 7100 and den
            // 8400, giving 1 + 1810500 / 8401 = 216. The added ones keep the result within 1 to
            // 255 and prevent a division by zero when a branch has no weight.
            for (int node = 0; node < 9; ++node)
                context.TypeTreeProbs[ctx][t][node] = uint8_t(1 + 255 * num[node] / (1 + den[node]));
        }
}

// The stream holds the long and sign entries of both components, then both short trees, then both
// sets of long bits, so the loops cannot be merged per component. An entry without an update keeps
// its earlier value.
void ParseVectorModels(Vp6DecodeContext& context)
{
    BoolDecoder& d = context.modeDecoder;
    for (int c = 0; c < 2; ++c)
    {
        if (P(d, VectorUpdateProbs[c][0]))
            context.VectorLongProb[c] = uint8_t(DecodeProbability7(d));
        if (P(d, VectorUpdateProbs[c][1]))
            context.VectorSignProb[c] = uint8_t(DecodeProbability7(d));
    }
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 7; ++k)
            if (P(d, VectorUpdateProbs[c][2 + k]))
                context.VectorShortProbs[c][k] = uint8_t(DecodeProbability7(d));
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 8; ++k)
            if (P(d, VectorUpdateProbs[c][9 + k]))
                context.VectorLongProbs[c][k] = uint8_t(DecodeProbability7(d));
}

// Collects up to two different nonzero vectors from neighbours that use the given reference and
// leaves them in context.candidates. Returns the type context: 0 with both, 2 with nearest only, 1
// with none. The offsets reach only rows above and columns to the left in this row, so macroblocks
// must be decoded in raster order.
uint32_t FindCandidates(Vp6DecodeContext& context, int32_t row, int32_t column, uint32_t reference)
{
    Candidates& out = context.candidates[reference];
    out = Candidates{};
    bool haveNearest = false, haveNear = false;
    for (uint32_t k = 0; k < 12 && !haveNear; ++k)
    {
        const int32_t r = row + kCandidateOffsets[k][0], c = column + kCandidateOffsets[k][1];
        // The grid's three-macroblock border keeps every offset inside it.
        if (r < 0 || c < 0 || c >= context.gridColumns)
            continue;
        const size_t cell = Cell(context, r, c);
        if (cell >= context.mbTypes.size() || ReferenceOfType(context.mbTypes[cell]) != reference)
            continue;
        const MotionVector v = context.vectors[cell];
        if (v == MotionVector{})
            continue;
        if (!haveNearest)
        {
            out.nearest = v;
            out.nearestPosition = k;
            haveNearest = true;
        }
        else if (!(v == out.nearest))
        {
            // Repeats of nearest are passed over: (4, 0), (4, 0), (0, 8) gives near = (0, 8),
            // which also ends the search.
            out.near = v;
            haveNear = true;
        }
    }
    if (haveNearest && haveNear)
        return 0;
    return haveNearest ? 2 : 1;
}

uint32_t DecodeMbType(Vp6DecodeContext& context, uint32_t previousType, uint32_t ctx)
{
    BoolDecoder& d = context.modeDecoder;
    previousType = std::min<uint32_t>(previousType, 9);
    ctx = std::min<uint32_t>(ctx, 2);
    if (P(d, context.SameTypeProb[ctx][previousType]))
        return previousType;
    // The node numbers match the num and den arrays of ComputeMbTypeProbabilities. Bits 1, 1, 0, 1
    // pass nodes 0, 2, 6 and 7 and give type 5 + 1 = 6.
    const uint8_t* p = context.TypeTreeProbs[ctx][previousType];
    if (!P(d, p[0]))
    {
        if (!P(d, p[1]))
            return 2 * P(d, p[3]);
        return 3 + P(d, p[4]);
    }
    if (P(d, p[2]))
    {
        if (!P(d, p[6]))
            return 5 + P(d, p[7]);
        return 8 + P(d, p[8]);
    }
    return P(d, p[5]) ? 7 : 1;
}

// Reads a vector as a difference from a base. FindCandidates must already have run for the same
// reference and macroblock, or the base would belong to another one.
MotionVector DecodeVector(Vp6DecodeContext& context, uint32_t reference)
{
    BoolDecoder& d = context.modeDecoder;
    const Candidates& cand = context.candidates[reference];
    // Positions 0 and 1 are the macroblocks directly above and to the left. A nearest vector found
    // further away is not used, and the difference then counts from zero.
    const MotionVector base = cand.nearestPosition <= 1 ? cand.nearest : MotionVector{};
    int32_t component[2];
    for (int c = 0; c < 2; ++c)
    {
        int32_t m = 0;
        if (P(d, context.VectorLongProb[c]))
        {
            const uint8_t* l = context.VectorLongProbs[c];
            // Bits 0 to 2 come first, then 7 down to 4. Bit 3 comes last, because the higher bits
            // decide whether it is coded at all.
            for (int k = 0; k < 3; ++k)
                m |= int32_t(P(d, l[k])) << k;
            for (int k = 7; k >= 4; --k)
                m |= int32_t(P(d, l[k])) << k;
            // The short form covers 0 to 7, so when bits 4 to 7 are clear, bit 3 is implied and
            // not read. Low bits of 5 then give 13.
            if (m & 0xF0)
                m += 8 * int32_t(P(d, l[3]));
            else
                m += 8;
        }
        else
        {
            const uint8_t* p = context.VectorShortProbs[c];
            if (P(d, p[0]))
                m = P(d, p[4]) ? 6 + int32_t(P(d, p[6])) : 4 + int32_t(P(d, p[5]));
            else if (P(d, p[1]))
                m = 2 + int32_t(P(d, p[3]));
            else
                m = int32_t(P(d, p[2]));
        }
        // Zero has no sign in the stream; reading one for it would put all later reads out of
        // step.
        if (m != 0 && P(d, context.VectorSignProb[c]))
            m = -m;
        component[c] = (c == 0 ? base.x : base.y) + m;
    }
    return MotionVector{int16_t(component[0]), int16_t(component[1])};
}

void DecodeMacroblockMode(Vp6DecodeContext& context, int32_t row, int32_t column)
{
    // This search runs for every macroblock, since its result picks the type context. Its
    // candidates also serve the blocks of a four-vector macroblock.
    const uint32_t ctx = FindCandidates(context, row, column, kRefPrevious);
    const uint32_t type = DecodeMbType(context, context.previousMbType, ctx);
    const size_t cell = Cell(context, row, column);
    context.mbTypes[cell] = uint8_t(type);
    context.previousMbType = uint8_t(type);
    MotionVector v{};
    switch (type)
    {
    case kMbInterDelta:
        v = DecodeVector(context, kRefPrevious);
        break;
    case kMbInterNearest:
        v = context.candidates[kRefPrevious].nearest;
        break;
    case kMbInterNear:
        v = context.candidates[kRefPrevious].near;
        break;
    case kMbGoldenDelta:
        // The golden search waits until a golden type is known. Its return value is dropped,
        // because the type has already been read.
        FindCandidates(context, row, column, kRefGolden);
        v = DecodeVector(context, kRefGolden);
        break;
    case kMbGoldenNearest:
        FindCandidates(context, row, column, kRefGolden);
        v = context.candidates[kRefGolden].nearest;
        break;
    case kMbGoldenNear:
        FindCandidates(context, row, column, kRefGolden);
        v = context.candidates[kRefGolden].near;
        break;
    default:
        break;
    }
    if (type != kMbInterFourVectors)
    {
        for (int b = 0; b < 6; ++b)
        {
            context.blockTypes[b] = uint8_t(type);
            context.blockVectors[b] = v;
        }
        // Later macroblocks find this vector through FindCandidates, which skips it when it is
        // zero.
        context.vectors[cell] = v;
        return;
    }
    static const uint8_t kLumaTypes[4] = {kMbInterNoVector, kMbInterDelta, kMbInterNearest, kMbInterNear};
    BoolDecoder& d = context.modeDecoder;
    int32_t sum[2] = {0, 0};
    for (int b = 0; b < 4; ++b)
    {
        // Reading the high bit in its own statement fixes the order, as C++ does not say which
        // operand of | is evaluated first. Bits 1 then 0 select kMbInterNearest.
        const uint32_t hi = DecodeBoolEven(d);
        const uint32_t code = (hi << 1) | DecodeBoolEven(d);
        const uint8_t blockType = kLumaTypes[code];
        MotionVector bv{};
        // A coded difference counts from the base of the whole macroblock, not from the vector of
        // the block before.
        if (blockType == kMbInterDelta)
            bv = DecodeVector(context, kRefPrevious);
        else if (blockType == kMbInterNearest)
            bv = context.candidates[kRefPrevious].nearest;
        else if (blockType == kMbInterNear)
            bv = context.candidates[kRefPrevious].near;
        context.blockTypes[b] = blockType;
        context.blockVectors[b] = bv;
        sum[0] += bv.x;
        sum[1] += bv.y;
    }
    int16_t chroma[2];
    // Averages the four luma vectors with halves rounded away from zero: sums of 6 and -6 give 2
    // and -2. The smaller offset for negative sums makes up for the shift rounding downward.
    for (int c = 0; c < 2; ++c)
        chroma[c] = int16_t(sum[c] >= 0 ? (sum[c] + 2) >> 2 : (sum[c] + 1) >> 2);
    for (int b = 4; b < 6; ++b)
    {
        context.blockTypes[b] = kMbInterFourVectors;
        context.blockVectors[b] = MotionVector{chroma[0], chroma[1]};
    }
    // Block 3 stands for the whole macroblock when later neighbours search for candidates.
    context.vectors[cell] = context.blockVectors[3];
}

// Reads nothing from the stream when the frame is not interlaced. Otherwise the probability leans
// toward the previous macroblock's flag: 128 becomes 64 after an interlaced one and 192 after one
// that was not. Column 3 is the first past the border and uses the frame's value unchanged.
bool DecodeInterlacedFlag(Vp6DecodeContext& context, int32_t column)
{
    if (!context.interlaced)
        return false;
    uint32_t p = context.interlaceProb;
    if (column > 3)
        p = context.previousMbInterlaced ? p - (p >> 1) : uint8_t(p + ((256 - p) >> 1));
    const bool flag = DecodeBool(context.modeDecoder, p) != 0;
    context.previousMbInterlaced = flag;
    return flag;
}
} // namespace Vp6
