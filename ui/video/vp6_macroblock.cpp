// Macroblock reconstruction: block contexts, DC prediction, transform, prediction position and
// the border extension of finished rows.
#include "ui/video/vp6_decode_context.h"
#include "ui/video/vp6_kernels.h"

#include <algorithm>
#include <cstring>

namespace Vp6
{
namespace
{
// The storage positions that zigzag indexes 0 to 9 can occupy in any set's layout.
const uint8_t kSparseClear[25] = {0,  1,  2,  3,  4,  5,  6,  7,  8, 9, 10, 11, 16,
                                  17, 18, 19, 24, 25, 26, 27, 32, 0, 0, 0,  0};

// Leaves the block all zero again, at a cost that follows n: n = 5 clears the 21 listed positions,
// n = 11 all 64. n = 0 must still clear entry 0, because DecodeBlock stores the predicted DC there
// even when no token was read.
void ClearWritten(int16_t* block, uint32_t n)
{
    if (n <= 1)
        block[0] = 0;
    else if (n <= 10)
        for (int k = 0; k < 21; ++k)
            block[kSparseClear[k]] = 0;
    else
        std::memset(block, 0, 64 * sizeof(int16_t));
}

struct BlockPlace
{
    uint8_t* plane;    // the current frame's plane
    size_t planeStart; // the plane's start in the buffer
    intptr_t offset;   // the block's top-left sample inside the plane
    int32_t blockStride;
    int32_t planeStride;
    int32_t planeRows;
    int32_t blockRow; // plane row and column of the block's top-left sample
    int32_t blockColumn;
};

BlockPlace PlaceBlock(Vp6DecodeContext& context, int32_t row, int32_t column, int32_t block)
{
    const Vp6PlaneGeometry& g = context.geometry;
    BlockPlace p{};
    if (block < 4)
    {
        const bool interlaced = context.mbInterlaced;
        p.planeStart = 0;
        p.planeStride = g.lumaStride;
        p.planeRows = g.lumaRows;
        p.blockStride = interlaced ? 2 * g.lumaStride : g.lumaStride;
        // For row 3, block 2 starts at plane row 56 normally but at 49 when interlaced, where
        // blocks 0 and 1 take the even rows and blocks 2 and 3 the odd ones.
        p.blockRow = 16 * row + (block >= 2 ? (interlaced ? 1 : 8) : 0);
        p.blockColumn = 16 * column + ((block & 1) ? 8 : 0);
    }
    else
    {
        p.planeStart = block == 4 ? g.uPlane : g.vPlane;
        p.planeStride = g.chromaStride;
        p.planeRows = g.chromaRows;
        p.blockStride = g.chromaStride;
        p.blockRow = 8 * row;
        p.blockColumn = 8 * column;
    }
    p.offset = intptr_t(p.blockRow) * p.planeStride + p.blockColumn;
    p.plane = context.current->data() + p.planeStart;
    return p;
}
} // namespace

void ResetFrameContexts(Vp6DecodeContext& context)
{
    // DecodeBlock uses a neighbour's DC only when its reference matches, so kRefNone keeps entries
    // left by the last frame out of the prediction.
    const BlockContext none{0, kRefNone, 0};
    std::fill(context.aboveLuma.begin(), context.aboveLuma.end(), none);
    std::fill(context.aboveU.begin(), context.aboveU.end(), none);
    std::fill(context.aboveV.begin(), context.aboveV.end(), none);
    for (int r = 0; r < 3; ++r)
        context.PrevDc[0][r] = 0;
    for (int plane = 1; plane < 3; ++plane)
    {
        context.PrevDc[plane][kRefIntra] = 128;
        context.PrevDc[plane][kRefPrevious] = 0;
        context.PrevDc[plane][kRefGolden] = 0;
    }
}

// Only the left contexts are cleared. The above contexts must survive, since they carry the
// finished row down into the next one.
void ResetRowContexts(Vp6DecodeContext& context)
{
    for (BlockContext& l : context.left)
        l = BlockContext{0, kRefNone, 0};
}

// Turns a block position and vector into a reference plane offset plus eighth-sample fractions for
// the filter. Luma vectors count quarter samples and chroma vectors eighths, so one value means
// the same displacement in a half-size chroma plane. PredictBlock takes second == whole as the
// sign that no filtering is needed.
PredictionSource LocatePrediction(int32_t blockRow, int32_t blockColumn, MotionVector vector, bool chroma,
                                  int32_t planeStride, int32_t planeRows)
{
    const int32_t shift = chroma ? 3 : 2;
    const int32_t mask = chroma ? 7 : 3;
    const int32_t x = vector.x, y = vector.y;
    // Rounds toward zero, unlike a bare shift. Luma x = -5 gives ix = -1 while fx is 3, the
    // fraction counted from column -2; sx = -1 then puts second on that column.
    const int32_t ix = (x + (x < 0 ? mask : 0)) >> shift;
    const int32_t iy = (y + (y < 0 ? mask : 0)) >> shift;
    PredictionSource out;
    out.fx = x & mask;
    out.fy = y & mask;
    // Vectors are not limited by the stream: keep the 9 x 9 area, the row above and the column
    // left of it, and the 16 bytes the widest kernel loads per row, inside the bordered plane.
    const int32_t column = std::clamp(blockColumn + ix, 1, planeStride - 17);
    // std::clamp needs ordered bounds, so a plane must have at least 18 columns and 11 rows. At
    // the limit, planeRows - 10, the ninth row read is planeRows - 2.
    const int32_t row = std::clamp(blockRow + iy, 1, planeRows - 10);
    out.whole = intptr_t(row) * planeStride + column;
    out.second = out.whole;
    if (out.fx == 0 && out.fy == 0)
        return out;
    if (!chroma)
    {
        out.fx *= 2;
        out.fy *= 2;
    }
    // The second position lies one step further from zero on each axis that has a fraction, so it
    // is diagonal when both do.
    const int32_t sx = out.fx == 0 ? 0 : (x > 0 ? 1 : -1);
    const int32_t sy = out.fy == 0 ? 0 : (y > 0 ? 1 : -1);
    out.second = out.whole + sx + intptr_t(sy) * planeStride;
    return out;
}

void PredictBlock(Vp6DecodeContext& context, int32_t row, int32_t column, int32_t block)
{
    const BlockPlace place = PlaceBlock(context, row, column, block);
    const uint32_t type = context.blockTypes[block];
    const Vp6FrameBuffer* reference = ReferenceOfType(type) == kRefGolden ? context.golden : context.previous;
    const uint8_t* plane = reference->data() + place.planeStart;
    const PredictionSource source =
        LocatePrediction(place.blockRow, place.blockColumn, context.blockVectors[block], block >= 4,
                         place.planeStride, place.planeRows);
    if (source.second == source.whole)
        g_kernelTable.CopyBlockWide(plane + source.whole, context.prediction, place.planeStride);
    else
        g_kernelTable.PredictBlockFiltered(plane + source.whole, plane + source.second, context.prediction,
                                           place.planeStride, source.fx, source.fy);
}

// Takes one block from tokens to finished samples. DC prediction must come before the transform,
// which reads entry 0, and clearing must come after it. Blocks must be decoded in stream order,
// because the contexts and PrevDc hold what earlier blocks left there.
void DecodeBlock(Vp6DecodeContext& context, int32_t row, int32_t column, int32_t block)
{
    const uint32_t pt = block < 4 ? 0 : 1;
    BlockContext* above;
    BlockContext* left;
    const size_t c = size_t(column);
    // Neighbours inside the macroblock use the same entries: block 1 finds block 0 in left[0], and
    // block 2 finds block 0 in aboveLuma[2 * c].
    switch (block)
    {
    case 0:
        above = &context.aboveLuma[2 * c];
        left = &context.left[0];
        break;
    case 1:
        above = &context.aboveLuma[2 * c + 1];
        left = &context.left[0];
        break;
    case 2:
        above = &context.aboveLuma[2 * c];
        left = &context.left[1];
        break;
    case 3:
        above = &context.aboveLuma[2 * c + 1];
        left = &context.left[1];
        break;
    case 4:
        above = &context.aboveU[c];
        left = &context.left[2];
        break;
    default:
        above = &context.aboveV[c];
        left = &context.left[3];
        break;
    }
    int16_t* coefficients = context.coefficients[block];
    const uint32_t n = context.huffman ? DecodeBlockTokensHuffman(context, coefficients, pt)
                                       : DecodeBlockTokens(context, coefficients, pt, *left, *above);
    if (context.lumaOnly && block >= 4)
    {
        // The chroma tokens had to be read even though they are dropped, or the next block would
        // start at the wrong place in the stream.
        ClearWritten(coefficients, n);
        return;
    }
    const uint32_t type = context.blockTypes[block];
    const uint32_t ref = ReferenceOfType(type);
    const uint32_t plane = block < 4 ? 0 : uint32_t(block - 3);
    int32_t sum = 0, count = 0;
    if (left->referenceFrame == ref)
    {
        sum = left->dc;
        count = 1;
    }
    if (above->referenceFrame == ref)
    {
        sum += above->dc;
        ++count;
    }
    // With no matching neighbour, the last DC of this plane and reference is used. With two, the
    // sum is cut to 16 bits and then halved toward zero: -3 and -4 give -3, while 20000 twice
    // wraps from 40000 to -25536 and gives -12768.
    int16_t predictor;
    if (count == 0)
        predictor = context.PrevDc[plane][ref];
    else if (count == 1)
        predictor = int16_t(sum);
    else
        predictor = int16_t(int16_t(sum) / 2);
    const int16_t dc = int16_t(coefficients[0] + predictor);
    coefficients[0] = dc;
    context.PrevDc[plane][ref] = dc;
    left->referenceFrame = above->referenceFrame = uint16_t(ref);
    left->dc = above->dc = dc;

    const int16_t* factors = block < 4 ? context.quantiser.lumaDequant : context.quantiser.chromaDequant;
    // Runs even for n = 0, since the predictor may have made the DC nonzero. The limit keeps the
    // table index within 0 to 64.
    g_kernelTable.inverseTransform[std::min<uint32_t>(n, 64)](coefficients, factors, context.residual);
    ClearWritten(coefficients, n);

    const BlockPlace place = PlaceBlock(context, row, column, block);
    uint8_t* destination = place.plane + place.offset;
    // Types without a vector read the reference at the block's own position. The default takes the
    // vector types and also the chroma blocks of a four-vector macroblock, which are marked
    // kMbInterFourVectors.
    switch (type)
    {
    case kMbInterNoVector:
    case kMbGoldenNoVector:
    {
        const Vp6FrameBuffer* reference = type == kMbGoldenNoVector ? context.golden : context.previous;
        g_kernelTable.ReconstructCopy(context.scratch, destination,
                                      reference->data() + place.planeStart + place.offset, context.residual,
                                      place.blockStride);
        break;
    }
    case kMbIntra:
        g_kernelTable.ReconstructIntra(context.scratch, destination, context.residual, place.blockStride);
        break;
    default:
        PredictBlock(context, row, column, block);
        g_kernelTable.ReconstructPredicted(context.prediction, context.residual, destination,
                                           place.blockStride);
        break;
    }
}

void DecodeMacroblock(Vp6DecodeContext& context, int32_t row, int32_t column)
{
    // The flag and the mode come from the same decoder, so this order is fixed by the stream.
    // PlaceBlock later needs the flag to lay out the luma blocks.
    context.mbInterlaced = DecodeInterlacedFlag(context, column);
    if (context.frameType == FrameType::Inter)
        DecodeMacroblockMode(context, row, column);
    else
        for (int b = 0; b < 6; ++b)
        {
            context.blockTypes[b] = kMbIntra;
            context.blockVectors[b] = MotionVector{};
        }
    for (int b = 0; b < 6; ++b)
        DecodeBlock(context, row, column, b);
}

// Repeats the picture's edge samples into the border, where LocatePrediction lets vectors point.
// The row must be fully reconstructed first, because its final samples are copied. Rows are
// counted with the three-macroblock border, so the first picture row is 3.
void ExtendRowBorders(const Vp6PlaneGeometry& g, uint8_t* buffer, int32_t row, bool lumaOnly)
{
    struct Plane
    {
        size_t start;
        int32_t stride, rows, border, lines, width;
    };
    const int32_t w = 16 * g.macroblockColumns;
    const Plane planes[3] = {
        {0, g.lumaStride, g.lumaRows, 48, 16, w},
        {g.uPlane, g.chromaStride, g.chromaRows, 24, 8, w / 2},
        {g.vPlane, g.chromaStride, g.chromaRows, 24, 8, w / 2},
    };
    const int32_t first = 3, last = g.macroblockRows + 2;
    for (int k = 0; k < (lumaOnly ? 1 : 3); ++k)
    {
        const Plane& p = planes[k];
        uint8_t* plane = buffer + p.start;
        const int32_t top = p.lines * row; // first plane row of this macroblock row
        // The sides are filled first: the top and bottom copies below take whole strides, so the
        // corners come from these side samples.
        for (int32_t line = top; line < top + p.lines; ++line)
        {
            uint8_t* at = plane + size_t(line) * p.stride;
            std::memset(at, at[p.border], size_t(p.border));
            std::memset(at + p.border + p.width, at[p.border + p.width - 1], size_t(p.border));
        }
        if (row == first)
            for (int32_t line = 0; line < p.border; ++line)
                std::memcpy(plane + size_t(line) * p.stride, plane + size_t(p.border) * p.stride,
                            size_t(p.stride));
        if (row == last)
        {
            const int32_t lastLine = p.rows - p.border - 1;
            for (int32_t line = lastLine + 1; line < p.rows; ++line)
                std::memcpy(plane + size_t(line) * p.stride, plane + size_t(lastLine) * p.stride,
                            size_t(p.stride));
        }
    }
}
} // namespace Vp6
