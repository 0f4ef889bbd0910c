#pragma once
// The networking SDK's decoder of downloaded PNG pictures (grey, grey with alpha, truecolour and
// truecolour with alpha, depth 8, grey also at 1, 2 and 4 bits; Adam7 or not) into 32-bit pixels:
// alpha, red, green, blue bytes, rows of width x 4 bytes. It inflates the zlib stream itself,
// unfilters each line as it completes and widens the pixels in place, so besides its state it
// only allocates two line buffers per picture. The renderer has a decoder of its own with other
// rules; this is the SDK's, used by the image manager for profile pictures.
#include <cstdint>

namespace netsdk
{
enum : int32_t
{
    kPngOk = 0,
    kPngTruncated = -1,
    kPngBadCrc = -2,
    kPngNotIhdr = -3, // also a line filter type above 4
    kPngBadColourType = -4,
    kPngBadDepth = -5,
    kPngBadCompression = -6,
    kPngBadFilterMethod = -7,
    kPngBadInterlace = -8,
    kPngNoLineMemory = -9,
    kPngMissingChunk = -10, // IEND before IDAT, hIST without PLTE
    kPngOutOfOrder = -11,
    kPngRepeated = -12,
    kPngUnknownCritical = -13,
    kPngZlibMethod = -14,
    kPngZlibWindow = -15,
    kPngZlibCheck = -16,
    kPngZlibDictionary = -17,
    kPngReservedBlock = -18,
    kPngDataRanOut = -19, // also a stream that ends before the image is complete
    kPngStoredLength = -20,
    kPngTooManyCodes = -21,
    kPngEmptyCodes = -22,
    kPngBadData = -23,
    kPngTooMuchData = -24,
    kPngWrongOutputSize = -25, // the decode's width and height differ from the header's
    kPngLineTooLong = -26,     // a line needs more bytes than the 16-bit line length holds
};

constexpr int32_t kPngPasses = 7;
constexpr uint32_t kPngWindowBytes = 32768;

// A canonical Huffman code, decoded by length: codes per length and the symbols in code order.
struct PngHuffman
{
    uint16_t count[16];
    uint16_t symbols[320];
};

struct PngImageInfo
{
    const uint8_t* firstIdat; // the chunk's length field
    const uint8_t* idatEnd;   // the chunk that closed the IDAT run
    uint32_t width, height;
    uint8_t depth, colourType, compression, filter, interlace;
};

struct PngDecoder
{
    uint32_t memGroup;
    uintptr_t memGroupUserData;

    uint32_t crcTable[256];
    bool crcBuilt;

    bool idatSeen, idatOpen;
    uint32_t idatCount;
    bool seenTime, seenPhys, seenIccpSrgb, seenSbit, seenGama, seenChrm, seenPlte, seenTrns, seenBkgd;

    // The header's picture, kept for the decode.
    bool headerOk;
    uint32_t width, height;
    uint8_t depth;
    bool interlaced;
    uint8_t channels;
    uint32_t passWidth[kPngPasses], passHeight[kPngPasses];
    uint32_t rowsLeft[kPngPasses];
    int32_t pass; // kPngPasses when every pass is done
    uint32_t row;

    // Inflater.
    uint32_t bitBuffer; // valid bits at the bottom
    int32_t bitCount;
    const uint8_t* readPos;
    uint32_t chunkLeft;
    const uint8_t* runEnd;
    uint32_t windowSize;
    uint32_t windowPos;
    uint32_t windowFilled;
    uint8_t window[kPngWindowBytes];
    uint8_t blockKind;
    bool finalBlock;
    PngHuffman lengths, distances;

    // Scanline assembler.
    uint8_t* line;
    uint8_t* previous;
    uint16_t lineLength; // of the current pass
    uint16_t lineCapacity;
    uint8_t filterType;
    bool haveFilter;
    uint32_t lineFilled;

    uint8_t* pixels;
    uint32_t outWidth, outHeight;
    uint64_t samplesWritten;
};

// A new decoder in the current memory group (memory id 'dpng'), or null.
PngDecoder* PngDecoderCreate();
void PngDecoderDestroy(PngDecoder* decoder);
// 1 for at least 8 bytes beginning with the PNG signature; else 0.
int32_t PngDecoderIdentify(const uint8_t* data, uint32_t size);
// Resets the decoder, checks IHDR and walks the chunks to IEND; 0 with the info filled.
int32_t PngDecoderParseHeader(PngDecoder* decoder, PngImageInfo* info, const uint8_t* start, const uint8_t* end);
// Decodes into width x height pixels of 4 bytes; width and height must be the image's.
int32_t PngDecoderDecode(PngDecoder* decoder, PngImageInfo* info, uint8_t* pixels, uint32_t width,
                         uint32_t height);
} // namespace netsdk
