#pragma once
// The state of decoding one movie frame, carried forward to the next: the readers, the
// quantiser, the coefficient, macroblock-type and vector models, the block contexts, the work
// blocks and the frame buffers it writes and reads.
#include "ui/video/vp6_bit_readers.h"
#include "ui/video/vp6_quantiser.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vp6
{
enum class FrameType : uint8_t
{
    Key = 0,
    Inter = 1,
};

// Reference frames of the block contexts; 4 marks a context no block has written yet.
enum : uint16_t
{
    kRefIntra = 0,
    kRefPrevious = 1,
    kRefGolden = 2,
    kRefNone = 4,
};

// Macroblock types: the reference frame and how the vector is found.
enum MbType : uint8_t
{
    kMbInterNoVector = 0,
    kMbIntra = 1,
    kMbInterDelta = 2,
    kMbInterNearest = 3,
    kMbInterNear = 4,
    kMbGoldenNoVector = 5,
    kMbGoldenDelta = 6,
    kMbInterFourVectors = 7,
    kMbGoldenNearest = 8,
    kMbGoldenNear = 9,
};

struct MotionVector
{
    int16_t x = 0;
    int16_t y = 0;
    bool operator==(const MotionVector&) const = default;
};

// The geometry of one frame size: W = 16 x columns, H = 16 x rows, luma stride S = W + 96.
struct Vp6PlaneGeometry
{
    int32_t macroblockColumns = 0;
    int32_t macroblockRows = 0;
    int32_t blockColumns = 0;
    int32_t blockRows = 0;
    int32_t lumaStride = 0;
    int32_t chromaStride = 0;
    int32_t border = 48;
    int32_t lumaRows = 0;   // H + 96
    int32_t chromaRows = 0; // H / 2 + 48
    size_t lumaOrigin = 0;
    size_t uOrigin = 0;
    size_t vOrigin = 0;
    size_t uPlane = 0; // start of each chroma plane in the buffer
    size_t vPlane = 0;
    size_t bufferBytes = 0;
};

Vp6PlaneGeometry MakePlaneGeometry(int32_t macroblockColumns, int32_t macroblockRows, bool lumaOnly);

// One frame with its borders: luma, then U, then V, one 32-byte-aligned block.
struct Vp6FrameBuffer
{
    explicit Vp6FrameBuffer(const Vp6PlaneGeometry& geometry);
    // Over memory the caller owns (a decoder's buffer pool); nothing is freed with it.
    Vp6FrameBuffer(uint8_t* external, size_t bytes);
    uint8_t* data() { return bytes.get(); }
    const uint8_t* data() const { return bytes.get(); }

    struct AlignedFree
    {
        AlignedFree() : owned(true) {}
        explicit AlignedFree(bool isOwned) : owned(isOwned) {}
        bool owned;
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, AlignedFree> bytes;
    size_t size = 0;
};

struct BlockContext
{
    uint8_t nonZeroDc = 0;
    uint16_t referenceFrame = kRefNone;
    int16_t dc = 0;
};

struct MbTypeStat
{
    uint8_t a = 0;
    uint8_t b = 0;
};

struct HuffmanNode
{
    // Each child: symbol index with bit 0x80 set, or a node index.
    uint8_t child[2] = {};
    uint8_t probability = 0;
};

struct HuffmanTable
{
    HuffmanNode nodes[12];
    // bits 12-15 bit count, bits 1-7 symbol or node, bit 0 set for a symbol.
    uint16_t lookup[64] = {};
};

struct Candidates
{
    MotionVector nearest;
    MotionVector near;
    uint32_t nearestPosition = 12;
};

struct Vp6DecodeContext
{
    // Sized for a movie of macroblockColumns x macroblockRows; the buffers keep that size.
    Vp6DecodeContext(int32_t macroblockColumns, int32_t macroblockRows, bool lumaOnly = false);

    // --- Stream and frame --------------------------------------------------------------------
    uint32_t frameNumber = 0;
    FrameType frameType = FrameType::Key;
    bool interlaced = false;
    bool huffman = false;
    bool goldenRefresh = false;
    uint32_t partitionOffset = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    BoolDecoder modeDecoder;
    BoolDecoder coefficientDecoder;
    HeaderBitReader header;
    Vp6Quantiser quantiser;
    int32_t rowsDecoded = 0;
    int32_t rowsPerBand = 2;
    // The coded size of the last key frame differed from the creation size: the frame is refused.
    bool sizeMismatch = false;
    // A key frame has been decoded in this stream: inter frames have models to start from.
    bool keyFrameSeen = false;
    // The context whose models an inter frame starts from (none: this context's own).
    const Vp6DecodeContext* previousContext = nullptr;

    // --- Coefficient models ------------------------------------------------------------------
    uint8_t DcProbs[2][11] = {};
    uint8_t DcContextProbs[2][3][5] = {};
    uint8_t AcProbs[2][3][6][11] = {};
    uint8_t RunProbs[2][14] = {};
    uint8_t Reorder[64] = {};
    uint8_t CoeffIndexToZigzag[64] = {};
    uint8_t CountTable[64] = {};
    uint32_t StoragePosition[64] = {};
    HuffmanTable dcHuffman[2];
    HuffmanTable acHuffman[3][2][4];
    HuffmanTable runHuffman[2];
    HuffmanBitReader huffmanReader;
    int32_t DcZeroRun[2] = {};
    int32_t AcEndRun[2] = {};

    // --- Macroblock modes and vectors --------------------------------------------------------
    MbTypeStat MbTypeStats[3][10] = {};
    uint8_t SameTypeProb[3][10] = {};
    uint8_t TypeTreeProbs[3][10][9] = {};
    uint8_t VectorLongProb[2] = {};
    uint8_t VectorSignProb[2] = {};
    uint8_t VectorShortProbs[2][7] = {};
    uint8_t VectorLongProbs[2][8] = {};
    uint8_t interlaceProb = 0;
    bool previousMbInterlaced = false;
    uint8_t previousMbType = 0;
    int32_t gridColumns = 0; // frame columns + 6
    std::vector<uint8_t> mbTypes;
    std::vector<MotionVector> vectors;
    Candidates candidates[3]; // by reference frame (previous, golden)
    // The current macroblock: its interlaced flag and each block's type and vector.
    bool mbInterlaced = false;
    uint8_t blockTypes[6] = {};
    MotionVector blockVectors[6];

    // --- Reconstruction ----------------------------------------------------------------------
    Vp6PlaneGeometry geometry;
    bool lumaOnly = false;
    std::vector<BlockContext> aboveLuma; // two per grid column
    std::vector<BlockContext> aboveU;
    std::vector<BlockContext> aboveV;
    BlockContext left[4]; // luma top, luma bottom, U, V
    int16_t PrevDc[3][3] = {};
    alignas(32) int16_t coefficients[6][64] = {};
    alignas(32) int16_t residual[64] = {};
    alignas(32) int16_t prediction[64] = {};
    alignas(32) int16_t scratch[64] = {};
    Vp6FrameBuffer* current = nullptr;
    const Vp6FrameBuffer* previous = nullptr;
    const Vp6FrameBuffer* golden = nullptr;
};

// --- Frame decoding ---------------------------------------------------------------------------
// Reads the frame header from the context's data and size; the size check of key frames sets
// sizeMismatch.
void ParseFrameHeader(Vp6DecodeContext& context);
// Starts the coefficient partition's reader at the partition offset.
void StartCoefficientPartition(Vp6DecodeContext& context);
void DecodeMacroblockRows(Vp6DecodeContext& context, int32_t rows);

enum class FrameResult : uint8_t
{
    Decoded,
    // A key frame whose coded size is not the movie's: nothing is written.
    RefusedSize,
    // An inter frame before any key frame: there is nothing to predict from.
    SkippedNoReference,
};

// The band jobs' work on one thread: header, coefficient partition, every row. previous and
// golden are the reference frames (null before the first key frame).
FrameResult DecodeFrame(Vp6DecodeContext& context, const uint8_t* data, size_t size, Vp6FrameBuffer& current,
                        const Vp6FrameBuffer* previous, const Vp6FrameBuffer* golden);

// --- Coefficient models and tokens --------------------------------------------------------------
void LoadDefaultReorder(Vp6DecodeContext& context);
void ParseCoefficientModels(Vp6DecodeContext& context, bool keyFrame);
void BuildCoefficientOrder(Vp6DecodeContext& context);
void BuildHuffmanTables(Vp6DecodeContext& context);
void BuildHuffmanTree(HuffmanTable& table, uint32_t (&weights)[12], uint32_t count);
uint32_t HuffmanDecodeSymbol(HuffmanBitReader& reader, const HuffmanTable& table);
uint32_t DecodeBlockTokens(Vp6DecodeContext& context, int16_t* block, uint32_t pt, BlockContext& left,
                           BlockContext& above);
uint32_t DecodeBlockTokensHuffman(Vp6DecodeContext& context, int16_t* block, uint32_t pt);

extern const uint8_t DcUpdateProbs[2][11];
extern const uint8_t ReorderUpdateProbs[64];
extern const uint8_t RunUpdateProbs[2][14];
extern const uint8_t RunDefaultProbs[2][14];
extern const uint8_t AcUpdateProbs[3][2][6][11];
extern const uint8_t DefaultReorder[64];
extern const uint8_t DefaultReorderInterlaced[64];
extern const int16_t DcLinearCombination[3][5][2];
extern const uint8_t TokenBias[12];
extern const uint8_t CoefficientGroup[64];
extern const uint8_t kCategoryProbs[6][11];

// --- Macroblock modes and vectors ---------------------------------------------------------------
void LoadDefaultModeModels(Vp6DecodeContext& context);
void ParseMbTypeModels(Vp6DecodeContext& context);
void ComputeMbTypeProbabilities(Vp6DecodeContext& context);
void ParseVectorModels(Vp6DecodeContext& context);
// Returns the type context (for the previous frame).
uint32_t FindCandidates(Vp6DecodeContext& context, int32_t row, int32_t column, uint32_t reference);
uint32_t DecodeMbType(Vp6DecodeContext& context, uint32_t previousType, uint32_t ctx);
MotionVector DecodeVector(Vp6DecodeContext& context, uint32_t reference);
void DecodeMacroblockMode(Vp6DecodeContext& context, int32_t row, int32_t column);
bool DecodeInterlacedFlag(Vp6DecodeContext& context, int32_t column);
// Reference frame of a macroblock or block type.
uint32_t ReferenceOfType(uint32_t type);

extern const MbTypeStat DefaultMbTypeStats[3][10];
extern const uint8_t PredefinedMbTypeStats[16][3][20];
extern const uint8_t VectorUpdateProbs[2][17];

// --- Reconstruction ---------------------------------------------------------------------------
void ResetFrameContexts(Vp6DecodeContext& context);
void ResetRowContexts(Vp6DecodeContext& context);
void DecodeMacroblock(Vp6DecodeContext& context, int32_t row, int32_t column);
void DecodeBlock(Vp6DecodeContext& context, int32_t row, int32_t column, int32_t block);
void PredictBlock(Vp6DecodeContext& context, int32_t row, int32_t column, int32_t block);
void ExtendRowBorders(const Vp6PlaneGeometry& geometry, uint8_t* buffer, int32_t row, bool lumaOnly);
// Where a block's prediction is read: the whole-sample source offset in its plane (clamped into
// the bordered plane) and the second position of the filter.
struct PredictionSource
{
    intptr_t whole = 0;  // offset in the plane of the whole-sample position
    intptr_t second = 0; // offset of the second position (equal to whole for a copy)
    int32_t fx = 0;
    int32_t fy = 0;
};
PredictionSource LocatePrediction(int32_t blockRow, int32_t blockColumn, MotionVector vector, bool chroma,
                                  int32_t planeStride, int32_t planeRows);
} // namespace Vp6
