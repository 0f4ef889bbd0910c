#pragma once
// The networking SDK's decoder of downloaded baseline JPEG pictures (JFIF layout) into 32-bit
// pixels: alpha, red, green, blue bytes, alpha always 255, rows of width x 4 bytes. One state
// record allocated whole; a decode writes straight into the caller's buffer one MCU at a time.
// The renderer has decoders of its own with other rules; these are the SDK's, used by the image
// manager for profile pictures.
#include <cstdint>

namespace netsdk
{
// Results. -3 is what the header walk gives when it stops at the start of scan.
enum : int32_t
{
    kJpegOk = 0,
    kJpegNoStartOfImage = -1,
    kJpegTooShort = -2,
    kJpegAtStartOfScan = -3,
    kJpegNoHeader = -4, // no header walk reached the start of scan
    kJpegWrongOutputSize = -5, // the decode's width and height differ from the header's
    kJpegBadJfifVersion = -6,
    kJpegSegmentPastEnd = -7,
    kJpegBadQuantTables = -8,
    kJpegBadHuffmanTables = -9,
    kJpegBadFrame = -10,
    kJpegBadPrecision = -11,
    kJpegBadScan = -12,
};

constexpr int32_t kJpegComponents = 4;
constexpr int32_t kJpegMaxFactor = 4;
// Room for the largest MCU the factors allow, 32 x 32 pixels of 4 bytes.
constexpr int32_t kJpegMcuSide = 8 * kJpegMaxFactor;

struct JpegDecoder;
using JpegBlockTransformT = void (*)(const int32_t* coefficients, uint8_t* out, int32_t pixelStride,
                                     int32_t rowStride);
using JpegUpsampleT = void (*)(const uint8_t* block, uint8_t* out, int32_t ratioX, int32_t ratioY,
                               int32_t pixelStride, int32_t rowStride);

struct JpegHuffmanTable
{
    // Canonical decode by length: the largest code of each length (-1 when none), and the
    // offset that turns a code of that length into its index in the symbols.
    int32_t maxCode[17];
    int32_t valueOffset[17];
    uint8_t symbols[256];
    // Codes of up to kJpegLookupBits bits read in one step: (length << 8) | symbol, 0 when longer.
    uint16_t lookup[1 << 9];
};
constexpr int32_t kJpegLookupBits = 9;

struct JpegComponent
{
    uint8_t maxH, maxV;     // the frame's largest factors
    uint8_t h, v;           // this component's own factors (0: not in the frame)
    uint8_t ratioH, ratioV; // replication across and down
    int32_t pixelStride;    // bytes between pixels of the MCU buffer, always 4
    int32_t rowStride;      // bytes between rows of the MCU buffer
    int32_t blockStepX, blockStepY;
    uint8_t quantSelector;
    uint8_t dcTable, acTable;
    uint8_t lane; // place in the frame's component list: 0 Y, 1 Cb, 2 Cr
    int32_t dcValue;
    uint16_t quant[64]; // zig-zag order
    JpegBlockTransformT transform;
    JpegUpsampleT upsample;
};

struct JpegDecoder
{
    uint32_t memGroup;
    uintptr_t memGroupUserData;

    int32_t lastWalk;   // 0, an error, or kJpegAtStartOfScan
    uint32_t scanOffset; // the start-of-scan marker byte, where the decode walk resumes

    uint16_t jfifVersion;
    uint8_t densityUnit;
    uint16_t densityX, densityY;

    uint16_t width, height;
    uint8_t maxH, maxV;
    uint32_t mcusPerRow, mcuRows;
    uint8_t frameComponents; // those with ids 0 to 3
    // Scans of one component, or of some of the frame's: the frame places they covered. Their
    // samples wait in the output pixels until the walk ends.
    uint8_t scannedLanes;

    JpegComponent components[kJpegComponents];
    uint16_t quantTables[16][64];
    JpegHuffmanTable huffman[8]; // DC 0 to 3, then AC 0 to 3

    // Bit reader over the entropy-coded data.
    uint32_t bitBuffer; // valid bits at the top
    int32_t bitCount;
    uint32_t bitsConsumed;
    uint32_t readPos;
    bool restartSeen;
    bool markerReached; // a marker other than a restart stopped the refill

    uint8_t mcu[kJpegMcuSide * kJpegMcuSide * 4];

    uint8_t* pixels;
    uint32_t outWidth, outHeight;
};

struct JpegImageInfo
{
    const uint8_t* data;
    uint32_t size;
    uint32_t width;
    uint32_t height;
};

// A new decoder in the current memory group (memory id 'djpg'), or null.
JpegDecoder* JpegDecoderCreate();
void JpegDecoderDestroy(JpegDecoder* decoder);
// 1 for at least 16 bytes beginning FF D8 whose walk ends at a supported JFIF header, at the
// start of scan or at the end of the data without an error; else 0.
int32_t JpegDecoderIdentify(JpegDecoder* decoder, const uint8_t* data, uint32_t size);
// Clears the decoder and walks the header; 0 with the info filled at the start of scan,
// kJpegNoHeader when the data ends before it.
int32_t JpegDecoderParseHeader(JpegDecoder* decoder, JpegImageInfo* info, const uint8_t* data, uint32_t size);
// Decodes the picture the last header parse found into width x height pixels of 4 bytes; width
// and height must be the header's.
int32_t JpegDecoderDecode(JpegDecoder* decoder, JpegImageInfo* info, uint8_t* pixels, uint32_t width,
                          uint32_t height);

// The block transform: dequantized coefficients in natural order to 8 x 8 samples.
void JpegIdctBlock(const int32_t* coefficients, uint8_t* out, int32_t pixelStride, int32_t rowStride);
} // namespace netsdk
