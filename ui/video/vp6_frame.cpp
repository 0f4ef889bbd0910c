// Frame header, quantiser, frame set-up and the row loop of one compressed movie frame.
#include "ui/video/vp6_decode_context.h"
#include "ui/video/vp6_kernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Vp6
{
// Indexed by the 6-bit quantiser index, from coarse at 0 to fine at 63. The values fall strictly,
// so a factor identifies its index; UpdateQuantiser relies on that.
const uint8_t AcDequant[64] = {
    94, 92, 90, 88, 86, 82, 78, 74, 70, 66, 62, 58, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
    44, 43, 42, 40, 39, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21,
    20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,
};

// Same index as the AC table, but with repeated values, so a DC factor alone does not tell which
// index is in use.
const uint8_t DcDequant[64] = {
    47, 47, 47, 47, 45, 43, 43, 43, 43, 43, 42, 41, 41, 40, 40, 40, 40, 35, 35, 35, 35, 33,
    33, 33, 33, 32, 32, 32, 27, 27, 26, 26, 25, 25, 24, 24, 23, 23, 19, 19, 19, 19, 18, 18,
    17, 16, 16, 16, 16, 16, 15, 11, 11, 11, 10, 10, 9,  8,  7,  5,  3,  3,  2,  2,
};

// Fills both dequantiser tables for the current index with four times the table factor. Index 30
// gives 4 * 34 = 136 for the 63 AC positions and 4 * 26 = 104 for DC.
void UpdateQuantiser(Vp6Quantiser& quantiser)
{
    quantiser.acFactor = AcDequant[quantiser.q & 63];
    // Comparing the AC factor is enough: equal AC factors mean the same index and therefore the
    // same DC factor.
    if (quantiser.acFactor == quantiser.cachedAcFactor)
        return;
    quantiser.cachedAcFactor = quantiser.acFactor;
    g_kernelTable.BuildCoefficientLayout(quantiser);
    const int16_t ac = int16_t(4 * quantiser.acFactor);
    const int16_t dc = int16_t(4 * DcDequant[quantiser.q & 63]);
    // Entries are written through rasterToStorage because the coefficient order in memory belongs
    // to the installed kernel set, not to the bitstream.
    for (int p = 1; p < 64; ++p)
    {
        quantiser.lumaDequant[quantiser.rasterToStorage[p]] = ac;
        quantiser.chromaDequant[quantiser.rasterToStorage[p]] = ac;
    }
    quantiser.lumaDequant[quantiser.rasterToStorage[0]] = dc;
    quantiser.chromaDequant[quantiser.rasterToStorage[0]] = dc;
}

// Lays out the luma, U and V planes in one block, each with a border on all sides: 48 pixels for
// luma, 24 for chroma. For 2 by 5 macroblocks the luma plane is 128 * 176 = 22528 bytes and each
// chroma plane 64 * 88 = 5632.
Vp6PlaneGeometry MakePlaneGeometry(int32_t macroblockColumns, int32_t macroblockRows, bool lumaOnly)
{
    Vp6PlaneGeometry g;
    g.macroblockColumns = macroblockColumns;
    g.macroblockRows = macroblockRows;
    const int32_t w = 16 * macroblockColumns, h = 16 * macroblockRows;
    g.blockColumns = w / 8;
    g.blockRows = h / 8;
    g.lumaStride = w + 96;
    g.chromaStride = g.lumaStride / 2;
    g.border = 48;
    g.lumaRows = h + 96;
    g.chromaRows = h / 2 + 48;
    const size_t s = size_t(g.lumaStride);
    const size_t lumaBytes = s * size_t(g.lumaRows);
    const size_t chromaBytes = size_t(g.chromaStride) * size_t(g.chromaRows);
    // 48 rows down and 48 pixels in: the first visible pixel.
    g.lumaOrigin = 48 * (s + 1);
    g.uPlane = lumaBytes;
    g.vPlane = lumaBytes + chromaBytes;
    g.uOrigin = g.uPlane + 24 * (size_t(g.chromaStride) + 1);
    g.vOrigin = g.vPlane + 24 * (size_t(g.chromaStride) + 1);
    // With luma only, the U and V offsets above are still set but lie at or past the end of the
    // buffer, so they must not be used. Otherwise the factor 3 / 2 is exact, as each chroma plane
    // is a quarter of luma.
    g.bufferBytes = lumaOnly ? lumaBytes : lumaBytes * 3 / 2;
    return g;
}

void Vp6FrameBuffer::AlignedFree::operator()(uint8_t* p) const
{
    // Memory handed in from outside stays with its owner, such as the pool's single block.
    if (owned)
        std::free(p);
}

// Wraps memory the caller owns: it is neither cleared nor freed here and must outlive this object.
Vp6FrameBuffer::Vp6FrameBuffer(uint8_t* external, size_t bytesCount)
    : bytes(external, AlignedFree{false}), size(bytesCount)
{
}

Vp6FrameBuffer::Vp6FrameBuffer(const Vp6PlaneGeometry& geometry) : size(geometry.bufferBytes)
{
    // aligned_alloc wants a multiple of the alignment, so 100 bytes become 128 and an empty buffer
    // still gets 32; size keeps the unrounded value.
    const size_t rounded = (size + 31) / 32 * 32;
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(32, rounded ? rounded : 32));
    if (!p)
        throw std::bad_alloc();
    std::memset(p, 0, rounded ? rounded : 32);
    bytes.reset(p);
}

Vp6DecodeContext::Vp6DecodeContext(int32_t macroblockColumns, int32_t macroblockRows, bool lumaOnlyMode)
    : lumaOnly(lumaOnlyMode)
{
    // The coded size is two 8-bit counts; anything else cannot be a movie of this format.
    macroblockColumns = std::clamp(macroblockColumns, 1, 255);
    macroblockRows = std::clamp(macroblockRows, 1, 255);
    geometry = MakePlaneGeometry(macroblockColumns, macroblockRows, lumaOnly);
    // Three extra cells on each side let neighbour lookups near the picture's edge stay inside the
    // grid; real macroblocks therefore start at row and column 3.
    gridColumns = macroblockColumns + 6;
    const size_t cells = size_t(gridColumns) * size_t(macroblockRows + 6);
    mbTypes.assign(cells, 1);
    vectors.assign(cells, MotionVector{});
    // Two luma blocks per macroblock but one per chroma plane; the three leading entries match the
    // grid's column numbering.
    aboveLuma.assign(size_t(2 * (macroblockColumns + 3)), BlockContext{});
    aboveU.assign(size_t(macroblockColumns + 3), BlockContext{});
    aboveV.assign(size_t(macroblockColumns + 3), BlockContext{});
    // No AC factor is 0, so the first frame always builds its tables.
    quantiser.cachedAcFactor = 0;
}

// Reads the fixed fields as raw bits and the rest from the bool-coded mode partition, in stream
// order. It changes the context before anything is validated; DecodeFrame does the checks.
void ParseFrameHeader(Vp6DecodeContext& context)
{
    HeaderBitReader& header = context.header;
    header.data = context.data;
    header.size = context.size;
    header.bitPosition = 0;
    const uint8_t* end = context.data + context.size;
    context.frameType = header.Read(1) ? FrameType::Inter : FrameType::Key;
    context.quantiser.q = header.Read(6);
    header.Read(1); // separated-coefficients flag
    context.sizeMismatch = false;
    if (context.frameType == FrameType::Key)
    {
        header.Read(5); // version
        header.Read(2); // profile
        context.interlaced = header.Read(1) != 0;
        // The raw fields take 16 bits plus the 16-bit partition offset, so the mode partition
        // starts at byte 4. The clamp keeps the start inside shorter data.
        BoolDecoderInit(context.modeDecoder, context.data + std::min<size_t>(4, context.size), end);
        context.partitionOffset = header.Read(16);
        const uint32_t rows = DecodeBits(context.modeDecoder, 8);
        const uint32_t columns = DecodeBits(context.modeDecoder, 8);
        // These values are not used, but they must be read to move the decoder on to the fields
        // behind them.
        DecodeBits(context.modeDecoder, 8); // displayed rows
        DecodeBits(context.modeDecoder, 8); // displayed columns
        DecodeBits(context.modeDecoder, 2); // scaling mode
        // The stream counts macroblocks and the geometry 8-pixel blocks, hence the factor of two:
        // 5 rows match 80 / 8 = 10 block rows.
        context.sizeMismatch = int32_t(2 * rows) != context.geometry.blockRows ||
                               int32_t(2 * columns) != context.geometry.blockColumns;
        context.goldenRefresh = true;
    }
    else
    {
        // Without the version, profile and interlace bits the raw fields are one byte shorter: 8
        // bits and the offset.
        BoolDecoderInit(context.modeDecoder, context.data + std::min<size_t>(3, context.size), end);
        context.partitionOffset = header.Read(16);
        context.goldenRefresh = DecodeBool(context.modeDecoder, 128) != 0;
    }
    context.huffman = DecodeBool(context.modeDecoder, 128) != 0;
    UpdateQuantiser(context.quantiser);
}

// The partition runs from its offset, counted from the start of the frame, to the end of the data.
// Only the reader chosen by the huffman flag is started, so the header must be parsed first.
void StartCoefficientPartition(Vp6DecodeContext& context)
{
    // An offset at or past the end is a partition of zero bytes.
    const size_t offset = std::min<size_t>(context.partitionOffset, context.size);
    const uint8_t* start = context.data + offset;
    const size_t bytes = context.size - offset;
    if (context.huffman)
        context.huffmanReader.Start(start, bytes);
    else
        BoolDecoderInit(context.coefficientDecoder, start, start + bytes);
}

namespace
{
// What an inter frame takes over from the frame before it.
void CopyStreamState(Vp6DecodeContext& to, const Vp6DecodeContext& from)
{
    std::memcpy(to.MbTypeStats, from.MbTypeStats, sizeof to.MbTypeStats);
    std::memcpy(to.VectorLongProb, from.VectorLongProb, sizeof to.VectorLongProb);
    std::memcpy(to.VectorSignProb, from.VectorSignProb, sizeof to.VectorSignProb);
    std::memcpy(to.VectorShortProbs, from.VectorShortProbs, sizeof to.VectorShortProbs);
    std::memcpy(to.VectorLongProbs, from.VectorLongProbs, sizeof to.VectorLongProbs);
    std::memcpy(to.Reorder, from.Reorder, sizeof to.Reorder);
    std::memcpy(to.AcProbs, from.AcProbs, sizeof to.AcProbs);
    std::memcpy(to.DcProbs, from.DcProbs, sizeof to.DcProbs);
    std::memcpy(to.RunProbs, from.RunProbs, sizeof to.RunProbs);
    std::memcpy(to.DcContextProbs, from.DcContextProbs, sizeof to.DcContextProbs);
    std::memcpy(to.dcHuffman, from.dcHuffman, sizeof to.dcHuffman);
    std::memcpy(to.acHuffman, from.acHuffman, sizeof to.acHuffman);
    std::memcpy(to.runHuffman, from.runHuffman, sizeof to.runHuffman);
    std::memcpy(to.CoeffIndexToZigzag, from.CoeffIndexToZigzag, sizeof to.CoeffIndexToZigzag);
    std::memcpy(to.CountTable, from.CountTable, sizeof to.CountTable);
    std::memcpy(to.StoragePosition, from.StoragePosition, sizeof to.StoragePosition);
    // Only key frames carry the interlace flag, so inter frames inherit it.
    to.interlaced = from.interlaced;
    to.keyFrameSeen = from.keyFrameSeen;
}

// Reads the model updates that precede the macroblock data. They share one bool decoder, so the
// order of the parse calls is the order of the stream and cannot change.
void SetUpFrame(Vp6DecodeContext& context)
{
    const bool key = context.frameType == FrameType::Key;
    if (!key)
    {
        // The copy comes before parsing because the updates modify the previous frame's models. A
        // context that is its own predecessor already holds them.
        if (context.previousContext && context.previousContext != &context)
            CopyStreamState(context, *context.previousContext);
        ParseMbTypeModels(context);
        ParseVectorModels(context);
        context.previousMbType = 0;
    }
    else
    {
        LoadDefaultModeModels(context);
        LoadDefaultReorder(context);
        BuildCoefficientOrder(context);
        // Inter frames keep the types of earlier frames as context, so a key frame resets them
        // all.
        std::fill(context.mbTypes.begin(), context.mbTypes.end(), uint8_t(1));
    }
    ParseCoefficientModels(context, key);
    // Derived again for each frame from this context's own quantiser layout, which replaces any
    // copied values.
    for (int k = 0; k < 64; ++k)
        context.StoragePosition[k] = context.quantiser.zigzagToStorage[context.CoeffIndexToZigzag[k] & 63];
    if (context.huffman)
        BuildHuffmanTables(context);
    if (context.interlaced)
        context.interlaceProb = uint8_t(DecodeBits(context.modeDecoder, 8));
    ResetFrameContexts(context);
    std::memset(context.coefficients, 0, sizeof context.coefficients);
    context.DcZeroRun[0] = context.DcZeroRun[1] = 0;
    context.AcEndRun[0] = context.AcEndRun[1] = 0;
}
} // namespace

// Continues where the last call stopped, so a frame can be decoded in pieces; set-up runs when no
// row is done yet. The count is cut at the frame's end: five rows in steps of two go 2, 2, 1.
void DecodeMacroblockRows(Vp6DecodeContext& context, int32_t rows)
{
    if (context.rowsDecoded == 0)
        SetUpFrame(context);
    const int32_t frameRows = context.geometry.macroblockRows;
    const int32_t last = std::min(frameRows, context.rowsDecoded + std::max(rows, 0));
    for (; context.rowsDecoded < last; ++context.rowsDecoded)
    {
        const int32_t r = 3 + context.rowsDecoded;
        ResetRowContexts(context);
        context.previousMbInterlaced = false;
        for (int32_t c = 3; c < 3 + context.geometry.macroblockColumns; ++c)
            DecodeMacroblock(context, r, c);
        // Done once the whole row is finished, so that motion vectors of later frames can point
        // outside the picture.
        ExtendRowBorders(context.geometry, context.current->data(), r, context.lumaOnly);
    }
}

// Decodes one whole frame on the calling thread. Every refusal returns before a pixel of current
// is written and before frameNumber advances.
FrameResult DecodeFrame(Vp6DecodeContext& context, const uint8_t* data, size_t size, Vp6FrameBuffer& current,
                        const Vp6FrameBuffer* previous, const Vp6FrameBuffer* golden)
{
    // Parsing a key frame overwrites the flag before its size is checked; a refused one must not
    // change how later inter frames are read.
    const bool interlacedBefore = context.interlaced;
    context.data = data;
    context.size = data ? size : 0;
    if (!context.data)
        context.data = reinterpret_cast<const uint8_t*>("");
    ParseFrameHeader(context);
    if (context.frameType == FrameType::Key && context.sizeMismatch)
    {
        context.interlaced = interlacedBefore;
        return FrameResult::RefusedSize;
    }
    if (context.frameType == FrameType::Inter)
    {
        // The key frame may have been decoded by another context, so the check asks the one whose
        // models will be copied.
        const Vp6DecodeContext& models = context.previousContext ? *context.previousContext : context;
        if (!previous || !golden || !models.keyFrameSeen)
            return FrameResult::SkippedNoReference;
    }
    // The buffers must have this movie's size, or the rows would be written past their end.
    const size_t need = context.geometry.bufferBytes;
    if (current.size < need || (previous && previous->size < need) || (golden && golden->size < need))
        return FrameResult::RefusedSize;
    context.current = &current;
    // A key frame may come without references; pointing them at the current buffer keeps them
    // non-null.
    context.previous = previous ? previous : &current;
    context.golden = golden ? golden : &current;
    StartCoefficientPartition(context);
    context.rowsDecoded = 0;
    // Only DecodeMacroblockRows advances rowsDecoded, so rowsPerBand must be at least 1 for this
    // loop to end.
    while (context.rowsDecoded < context.geometry.macroblockRows)
        DecodeMacroblockRows(context, context.rowsPerBand);
    g_kernelTable.ClearSimdState();
    // Set only after all rows are decoded, so a refused key frame does not let inter frames
    // through.
    if (context.frameType == FrameType::Key)
        context.keyFrameSeen = true;
    ++context.frameNumber;
    return FrameResult::Decoded;
}
} // namespace Vp6
