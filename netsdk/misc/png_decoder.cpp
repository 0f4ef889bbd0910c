/*
 * Reads a PNG held in memory and unpacks it to four bytes a pixel in the order alpha, red, green,
 * blue. PngDecoderParseHeader resets the decoder, walks the chunks once to test CRCs and chunk
 * order, and records where the IDAT run lies; PngDecoderDecode then needs that result and the same
 * input bytes still in place, since the image info holds pointers into them. Decoding is a push
 * pipeline: the inflater pulls bits from the IDAT run, sends each output byte through PngEmit to
 * the window and the line assembler, and finished lines are unfiltered and stored. Progress lives
 * in PngDecoder, so a step can return an error at once without unwinding anything. Only after the
 * whole stream has succeeded are the packed pixels widened in place.
 */
#include "netsdk/misc/png_decoder.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace netsdk
{
namespace
{
// Passed to both NetMemAlloc and NetMemFree, for the decoder itself and for its line buffers.
constexpr uint32_t kPngMemId = NetSelector("dpng");
constexpr uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// The signature's 8 bytes, then the IHDR chunk: 4 of length, 4 of type, 13 of data and 4 of CRC.
// The next chunk starts at offset 33.
constexpr uint32_t kPngIhdrEnd = 8 + 25;
// Line lengths are stored through uint16_t casts, so PngCheckIhdr turns away a longer line before
// any buffer is sized from it.
constexpr uint32_t kPngMaxLine = 0xFFFF;

// Adam7: where each pass starts and how far apart its pixels lie.
constexpr uint8_t kPngPassX0[kPngPasses] = {0, 4, 0, 2, 0, 1, 0};
constexpr uint8_t kPngPassY0[kPngPasses] = {0, 0, 4, 0, 2, 0, 1};
constexpr uint8_t kPngPassDx[kPngPasses] = {8, 8, 4, 4, 2, 2, 1};
constexpr uint8_t kPngPassDy[kPngPasses] = {8, 8, 8, 4, 4, 2, 2};

// DEFLATE's length and distance codes: bases and extra bits.
constexpr uint16_t kPngLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kPngLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kPngDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                           33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kPngDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the code-length code's lengths.
constexpr uint8_t kPngCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

uint32_t PngBe32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool PngIsType(const uint8_t* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// Needs d->crcTable to be built, which PngReset sees to before the first chunk is tested.
uint32_t PngCrc(const PngDecoder* d, const uint8_t* p, uint64_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (uint64_t i = 0; i < length; ++i)
        crc = d->crcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void PngBuildCrcTable(PngDecoder* d)
{
    // Entry n is the effect of shifting the byte n through the CRC bit by bit, so PngCrc can take
    // a whole byte with one lookup.
    for (uint32_t n = 0; n < 256; ++n)
    {
        uint32_t c = n;
        for (int32_t k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        d->crcTable[n] = c;
    }
    d->crcBuilt = true;
}

// Bytes of one line of `width` pixels, in 64 bits so no width can wrap it.
uint64_t PngLineBytes(uint64_t width, uint32_t channels, uint32_t depth)
{
    if (width == 0)
        return 0;
    // Rounds the bits up to whole bytes. Ten one-channel pixels of depth 1 give (9 * 1 + 8) >> 3 =
    // 2 bytes. The subtraction of 1 is why a width of 0 has to return earlier.
    return ((width * channels - 1) * depth + 8) >> 3;
}

// Clears all state left by an earlier picture, including headerOk, so one decoder can be used
// again. The memory group must survive because later frees need it, and the CRC table is carried
// over to save building it again.
void PngReset(PngDecoder* d)
{
    const uint32_t group = d->memGroup;
    const uintptr_t userData = d->memGroupUserData;
    const bool built = d->crcBuilt;
    uint32_t table[256];
    std::memcpy(table, d->crcTable, sizeof table);
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    d->memGroup = group;
    d->memGroupUserData = userData;
    if (built)
    {
        std::memcpy(d->crcTable, table, sizeof table);
        d->crcBuilt = true;
    }
    else
    {
        PngBuildCrcTable(d);
    }
}

// Takes start as the address of the signature and checks the IHDR behind it. Sizes, channels and
// depth are written to the decoder as they are read, so they mean something only when kPngOk comes
// back; the pass sizes are filled in last.
int32_t PngCheckIhdr(PngDecoder* d, const uint8_t* start, const uint8_t* end)
{
    if (end - start < kPngIhdrEnd || PngBe32(start + 8) != 13)
        return kPngTruncated;
    // The CRC covers the type and the data, 4 + 13 bytes from offset 12, but not the length field;
    // the stored value follows at offset 29.
    if (PngCrc(d, start + 12, 17) != PngBe32(start + 29))
        return kPngBadCrc;
    if (!PngIsType(start + 12, "IHDR"))
        return kPngNotIhdr;
    const uint8_t* h = start + 16;
    d->width = PngBe32(h);
    d->height = PngBe32(h + 4);
    d->depth = h[8];
    const uint8_t colour = h[9];
    switch (colour)
    {
    case 0:
        d->channels = 1;
        if (d->depth != 1 && d->depth != 2 && d->depth != 4 && d->depth != 8)
            return kPngBadDepth;
        break;
    case 2:
    case 4:
    case 6:
        // Type 2 is RGB, 4 is grey with alpha and 6 is RGB with alpha. Palette pictures, type 3,
        // fall through to the default case and are refused, as is a depth of 16 for the types
        // handled here.
        d->channels = colour == 2 ? 3 : colour == 4 ? 2 : 4;
        if (d->depth != 8)
            return kPngBadDepth;
        break;
    default:
        return kPngBadColourType;
    }
    if (h[10] != 0)
        return kPngBadCompression;
    if (h[11] != 0)
        return kPngBadFilterMethod;
    if (h[12] > 1)
        return kPngBadInterlace;
    // Bounds the width as well: even at one bit a pixel it cannot pass 524280, so the 32-bit sums
    // for the pass widths below cannot wrap.
    if (PngLineBytes(d->width, d->channels, d->depth) > kPngMaxLine)
        return kPngLineTooLong;
    d->interlaced = h[12] == 1;
    const uint32_t w = d->width, ht = d->height;
    if (d->interlaced)
    {
        // Each size counts the pixels from the pass's start in steps of its spacing, rounded up.
        // With w = 10, the second pass starts at column 4 with step 8 and has (10 + 3) >> 3 = 1
        // pixel a line; the fourth starts at 2 with step 4 and has (10 + 1) >> 2 = 2, columns 2
        // and 6.
        const uint32_t widths[kPngPasses] = {(w + 7) >> 3, (w + 3) >> 3, (w + 3) >> 2, (w + 1) >> 2,
                                             (w + 1) >> 1, w >> 1,       w};
        // The height may be anything up to 2^32 - 1, so the sums are taken in 64 bits.
        const uint64_t h64 = ht;
        const uint32_t heights[kPngPasses] = {uint32_t((h64 + 7) >> 3), uint32_t((h64 + 7) >> 3),
                                              uint32_t((h64 + 3) >> 3), uint32_t((h64 + 3) >> 2),
                                              uint32_t((h64 + 1) >> 2), uint32_t((h64 + 1) >> 1),
                                              ht >> 1};
        std::memcpy(d->passWidth, widths, sizeof widths);
        std::memcpy(d->passHeight, heights, sizeof heights);
    }
    else
    {
        // A plain picture is treated as a single pass. The other passes keep the zero sizes from
        // PngReset, so PngStartPass skips them.
        d->passWidth[0] = w;
        d->passHeight[0] = ht;
    }
    return kPngOk;
}

// Marks the end of the IDAT data at the chunk that follows it. Only the first call after an IDAT
// has an effect, so a text chunk's position is not overwritten when IEND comes later.
void PngCloseRun(PngDecoder* d, const uint8_t* at)
{
    if (d->idatOpen)
    {
        d->idatOpen = false;
        d->runEnd = at;
    }
}

// The ordering rule of one chunk; 1 when the walk ends well (IEND).
int32_t PngCheckChunk(PngDecoder* d, PngImageInfo* info, const uint8_t* chunk)
{
    const uint8_t* type = chunk + 4;
    // Once-only chunks: fails when the flag is already set, else sets it.
    auto once = [](bool& seen) {
        if (seen)
            return kPngRepeated;
        seen = true;
        return kPngOk;
    };
    if (PngIsType(type, "IDAT"))
    {
        if (!d->idatSeen)
        {
            d->idatSeen = d->idatOpen = true;
            d->idatCount = 1;
            info->firstIdat = chunk;
        }
        else if (d->idatOpen)
            ++d->idatCount;
        else
            return kPngOutOfOrder;
        return kPngOk;
    }
    if (PngIsType(type, "IEND"))
    {
        // Ensures that a header that parses well has a non-null firstIdat and, after the close
        // below, a set runEnd.
        if (!d->idatSeen)
            return kPngMissingChunk;
        PngCloseRun(d, chunk);
        return 1;
    }
    if (PngIsType(type, "PLTE"))
        return (d->idatSeen || d->seenTrns || d->seenBkgd) ? kPngOutOfOrder : once(d->seenPlte);
    if (PngIsType(type, "tRNS"))
        return d->idatSeen ? kPngOutOfOrder : once(d->seenTrns);
    const char* beforePalette[] = {"cHRM", "gAMA", "iCCP", "sBIT", "sRGB"};
    // iCCP and sRGB share one flag, so a picture with both is refused as a repeat.
    bool* flags[] = {&d->seenChrm, &d->seenGama, &d->seenIccpSrgb, &d->seenSbit, &d->seenIccpSrgb};
    for (int32_t i = 0; i < 5; ++i)
        if (PngIsType(type, beforePalette[i]))
            return (d->idatSeen || d->seenPlte) ? kPngOutOfOrder : once(*flags[i]);
    if (PngIsType(type, "tEXt") || PngIsType(type, "zTXt") || PngIsType(type, "iTXt"))
    {
        // Closing the run here means that an IDAT after this chunk is reported as out of order.
        PngCloseRun(d, chunk);
        return kPngOk;
    }
    if (PngIsType(type, "bKGD"))
        return d->idatSeen ? kPngOutOfOrder : once(d->seenBkgd);
    if (PngIsType(type, "hIST"))
        return !d->seenPlte ? kPngMissingChunk : d->idatSeen ? kPngOutOfOrder : kPngOk;
    if (PngIsType(type, "pHYs"))
        return d->idatSeen ? kPngOutOfOrder : once(d->seenPhys);
    if (PngIsType(type, "sPLT"))
        return d->idatSeen ? kPngOutOfOrder : kPngOk;
    if (PngIsType(type, "tIME"))
    {
        // A picture has one time of its last change.
        PngCloseRun(d, chunk);
        return once(d->seenTime);
    }
    // Unknown: an ancillary chunk (lower-case first letter) is skipped, a critical one refused.
    return (type[0] & 0x20) != 0 ? kPngOk : kPngUnknownCritical;
}

// --- Inflater. ---

// The next byte of the IDAT run, stepping over the framing of each chunk (and any chunk that is
// not IDAT inside the run); false once the run is used up.
bool PngNextByte(PngDecoder* d, uint8_t* byte)
{
    // A loop and not a single test, because an IDAT chunk may have a length of 0 and the search
    // must then go on to the next one.
    while (d->chunkLeft == 0)
    {
        const uint8_t* p = d->readPos + 4; // the CRC of the chunk just used up
        for (;;)
        {
            if (p >= d->runEnd || d->runEnd - p < 12)
                return false;
            const uint32_t length = PngBe32(p);
            // Length, type and CRC add 12 bytes to the data. The chunk must end inside the run,
            // and the sum is taken in 64 bits so that a huge length cannot wrap round to a small
            // one.
            if (uint64_t(length) + 12 > uint64_t(d->runEnd - p))
                return false;
            if (PngIsType(p + 4, "IDAT"))
            {
                d->readPos = p + 8;
                d->chunkLeft = length;
                break;
            }
            p += uint64_t(length) + 12;
        }
    }
    *byte = *d->readPos++;
    --d->chunkLeft;
    return true;
}

// n (0 to 16) bits, least significant first.
int32_t PngBits(PngDecoder* d, int32_t n, uint32_t* value)
{
    // Bytes are fetched only when needed, so fewer than 8 bits remain after a successful call and
    // a request for 16 never holds more than 23. Asking for 0 bits reads nothing and gives 0.
    while (d->bitCount < n)
    {
        uint8_t byte = 0;
        if (!PngNextByte(d, &byte))
            return kPngDataRanOut;
        d->bitBuffer |= uint32_t(byte) << d->bitCount;
        d->bitCount += 8;
    }
    *value = d->bitBuffer & ((1u << n) - 1);
    d->bitBuffer = n < 32 ? d->bitBuffer >> n : 0;
    d->bitCount -= n;
    return kPngOk;
}

// Builds a code from the lengths of n symbols: kPngOk, kPngEmptyCodes when no symbol has a
// code, kPngBadData when the lengths over-subscribe the code space.
int32_t PngBuildHuffman(PngHuffman* h, const uint8_t* lengths, int32_t n)
{
    std::memset(h, 0, sizeof *h);
    for (int32_t i = 0; i < n; ++i)
        ++h->count[lengths[i]];
    if (h->count[0] == n)
        return kPngEmptyCodes;
    // Counts the codes still free at each length: it doubles with each extra bit and drops by the
    // codes used. Lengths 1, 2, 2 take it from 1 to 1 and then 0. A remainder above 0 is accepted;
    // bits that fall in the gap fail later in PngDecodeSymbol.
    int32_t left = 1;
    for (int32_t length = 1; length < 16; ++length)
    {
        left = (left << 1) - h->count[length];
        if (left < 0)
            return kPngBadData;
    }
    // Places the symbols by code length, and by symbol number within a length, which is the order
    // of canonical codes. Lengths {2, 1, 2} for symbols 0 to 2 give the table 1, 0, 2, that is the
    // codes 0 for symbol 1, 10 for symbol 0 and 11 for symbol 2.
    uint16_t offsets[16] = {};
    for (int32_t length = 1; length < 15; ++length)
        offsets[length + 1] = uint16_t(offsets[length] + h->count[length]);
    for (int32_t i = 0; i < n; ++i)
        if (lengths[i] != 0)
            h->symbols[offsets[lengths[i]]++] = uint16_t(i);
    return kPngOk;
}

// One symbol, read a bit at a time; kPngBadData when no code matches.
int32_t PngDecodeSymbol(PngDecoder* d, const PngHuffman* h, int32_t* symbol)
{
    // first is the lowest code of the current length and index is where that length's symbols
    // begin. With lengths {2, 1, 2} and the bits 1, 0: code 1 is not below count 1, so index
    // becomes 1 and first 2; then code 2 gives symbols[1 + 2 - 2], symbol 0.
    int32_t code = 0, first = 0, index = 0;
    for (int32_t length = 1; length < 16; ++length)
    {
        uint32_t bit = 0;
        if (const int32_t r = PngBits(d, 1, &bit); r != kPngOk)
            return r;
        code |= int32_t(bit);
        const int32_t count = h->count[length];
        if (code - first < count)
        {
            *symbol = h->symbols[index + code - first];
            return kPngOk;
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return kPngBadData;
}

// --- Scanline assembler. ---

void PngStartPass(PngDecoder* d)
{
    // An empty pass has no filter bytes in the stream, so it must be skipped and not waited for.
    // An interlaced picture of 1 by 1 has pixels in the first pass only. When nothing is left,
    // pass equals kPngPasses, which the rest of the code takes as a finished picture.
    while (d->pass < kPngPasses && (d->passWidth[d->pass] == 0 || d->passHeight[d->pass] == 0))
        ++d->pass;
    if (d->pass == kPngPasses)
        return;
    d->rowsLeft[d->pass] = d->passHeight[d->pass];
    d->row = 0;
    d->lineLength = uint16_t(PngLineBytes(d->passWidth[d->pass], d->channels, d->depth));
    // The first line of a pass has no line above it, and the filters then count that line as
    // zeros. Without this, the last line of the pass before would leak in.
    std::memset(d->previous, 0, d->lineCapacity);
}

// Picks the neighbour (left, above or upper left) closest to a + b - c; ties go to a, then b. For
// a = 10, b = 20, c = 12 the estimate is 18 and the distances are 8, 2 and 6, so the result is 20.
uint8_t PngPaeth(int32_t a, int32_t b, int32_t c)
{
    const int32_t p = a + b - c;
    const int32_t pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

void PngUnfilter(PngDecoder* d)
{
    // The filters work on bytes, not on samples: the left neighbour is one whole pixel back, or
    // one byte back when several pixels share a byte.
    const uint32_t bpp = d->depth == 8 ? d->channels : 1;
    uint8_t* x = d->line;
    const uint8_t* up = d->previous;
    for (uint32_t i = 0; i < d->lineLength; ++i)
    {
        // Bytes to the left in x are already restored, because the line is rebuilt in place from
        // left to right, and the filters need the restored values. The sums are 32-bit and only
        // the results are cut to 8 bits, so the average of 200 and 100 is 150.
        const int32_t a = i >= bpp ? x[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
        switch (d->filterType)
        {
        case 1:
            x[i] = uint8_t(x[i] + a);
            break;
        case 2:
            x[i] = uint8_t(x[i] + b);
            break;
        case 3:
            x[i] = uint8_t(x[i] + ((a + b) >> 1));
            break;
        case 4:
            x[i] = uint8_t(x[i] + PngPaeth(a, b, c));
            break;
        default:
            break;
        }
    }
}

// The line's samples, scaled to 8 bits, at their pixels' channel bytes.
void PngStoreLine(PngDecoder* d)
{
    const int32_t p = d->pass;
    const uint32_t channels = d->channels, depth = d->depth;
    const uint64_t y = d->interlaced ? uint64_t(kPngPassY0[p]) + uint64_t(d->row) * kPngPassDy[p] : d->row;
    const uint32_t x0 = d->interlaced ? kPngPassX0[p] : 0, dx = d->interlaced ? kPngPassDx[p] : 1;
    // The scale takes the largest sample to 255: the factor is 255 for depth 1, 85 for depth 2, 17
    // for depth 4 and 1 for depth 8.
    const uint32_t mask = (1u << depth) - 1, scale = 255 / mask;
    for (uint32_t x = 0; x < d->passWidth[p]; ++x)
    {
        uint8_t* out = d->pixels + ((y * d->width) + x0 + uint64_t(x) * dx) * channels;
        if (depth == 8)
        {
            std::memcpy(out, d->line + uint64_t(x) * channels, channels);
        }
        else
        {
            // Samples are packed from the high bits down. At depth 2, pixel 5 starts at bit 10, so
            // it is in byte 1, shifted right by 8 - 2 - 2 = 4. Depths under 8 come with one
            // channel only, so one output byte is enough.
            const uint32_t bit = x * depth;
            const uint32_t value = (d->line[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
            out[0] = uint8_t(value * scale);
        }
        d->samplesWritten += channels;
    }
}

// Takes the inflated stream byte by byte: each line is one filter byte followed by lineLength data
// bytes. When the last of them arrives, the line is restored, stored and made the reference for
// the next.
int32_t PngTakeByte(PngDecoder* d, uint8_t byte)
{
    if (d->pass >= kPngPasses)
        return kPngTooMuchData;
    if (!d->haveFilter)
    {
        if (byte > 4)
            return kPngNotIhdr;
        d->filterType = byte;
        d->haveFilter = true;
        d->lineFilled = 0;
        return kPngOk;
    }
    d->line[d->lineFilled++] = byte;
    if (d->lineFilled < d->lineLength)
        return kPngOk;
    // Order matters: storing needs the restored bytes and the row number before it is raised, and
    // the swap must come last so that the restored line becomes the one above the next.
    PngUnfilter(d);
    PngStoreLine(d);
    std::swap(d->line, d->previous);
    d->haveFilter = false;
    ++d->row;
    if (--d->rowsLeft[d->pass] == 0)
    {
        ++d->pass;
        PngStartPass(d);
    }
    return kPngOk;
}

int32_t PngEmit(PngDecoder* d, uint8_t byte)
{
    d->window[d->windowPos] = byte;
    // The window is a ring whose size is a power of two, so the mask does the wrap.
    d->windowPos = (d->windowPos + 1) & (d->windowSize - 1);
    if (d->windowFilled < d->windowSize)
        ++d->windowFilled;
    return PngTakeByte(d, byte);
}

// --- Blocks. ---

int32_t PngStoredBlock(PngDecoder* d)
{
    // A stored block starts on a byte boundary. PngBits leaves fewer than 8 bits behind, so this
    // drops the rest of the current byte and no whole byte is lost.
    const int32_t skip = d->bitCount & 7;
    d->bitBuffer >>= skip;
    d->bitCount -= skip;
    uint32_t length = 0, complement = 0;
    if (const int32_t r = PngBits(d, 16, &length); r != kPngOk)
        return r;
    if (const int32_t r = PngBits(d, 16, &complement); r != kPngOk)
        return r;
    // The second field is the first with its bits inverted: a length of 5 must be followed by
    // 0xFFFA. A length of 0 is valid and copies nothing.
    if (length != (~complement & 0xFFFF))
        return kPngStoredLength;
    for (uint32_t i = 0; i < length; ++i)
    {
        uint32_t byte = 0;
        if (const int32_t r = PngBits(d, 8, &byte); r != kPngOk)
            return r;
        if (const int32_t r = PngEmit(d, uint8_t(byte)); r != kPngOk)
            return r;
    }
    return kPngOk;
}

// Decodes literals and copies until the end-of-block symbol 256, using the two tables its caller
// has just built.
int32_t PngCodes(PngDecoder* d)
{
    for (;;)
    {
        int32_t symbol = 0;
        if (const int32_t r = PngDecodeSymbol(d, &d->lengths, &symbol); r != kPngOk)
            return r;
        if (symbol < 256)
        {
            if (const int32_t r = PngEmit(d, uint8_t(symbol)); r != kPngOk)
                return r;
            continue;
        }
        if (symbol == 256)
            return kPngOk;
        symbol -= 257;
        // The fixed code also has codes for symbols 286 and 287, which have no entry in the length
        // tables.
        if (symbol >= 29)
            return kPngBadData;
        uint32_t extra = 0;
        if (const int32_t r = PngBits(d, kPngLengthExtra[symbol], &extra); r != kPngOk)
            return r;
        // Symbol 266 has index 9, with base 13 and one extra bit, so it stands for a length of 13
        // or 14.
        const uint32_t length = kPngLengthBase[symbol] + extra;
        int32_t distanceSymbol = 0;
        if (const int32_t r = PngDecodeSymbol(d, &d->distances, &distanceSymbol); r != kPngOk)
            return r;
        if (distanceSymbol >= 30)
            return kPngBadData;
        if (const int32_t r = PngBits(d, kPngDistanceExtra[distanceSymbol], &extra); r != kPngOk)
            return r;
        const uint32_t distance = kPngDistanceBase[distanceSymbol] + extra;
        // A copy may not reach back before the first byte produced, nor beyond the window;
        // windowFilled stops at windowSize, so one test covers both.
        if (distance > d->windowFilled)
            return kPngBadData;
        for (uint32_t i = 0; i < length; ++i)
        {
            // PngEmit moves windowPos on, so the same distance gives the next source byte each
            // time round. The copy may overlap its own output: distance 1 with length 5 repeats
            // the last byte five times, which a block copy would not do.
            const uint8_t byte = d->window[(d->windowPos - distance) & (d->windowSize - 1)];
            if (const int32_t r = PngEmit(d, byte); r != kPngOk)
                return r;
        }
    }
}

int32_t PngFixedBlock(PngDecoder* d)
{
    uint8_t lengths[288 + 30];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    std::memset(lengths + 288, 5, 30);
    (void)PngBuildHuffman(&d->lengths, lengths, 288);
    (void)PngBuildHuffman(&d->distances, lengths + 288, 30);
    return PngCodes(d);
}

int32_t PngDynamicBlock(PngDecoder* d)
{
    uint32_t literals = 0, distances = 0, codeLengths = 0;
    if (const int32_t r = PngBits(d, 5, &literals); r != kPngOk)
        return r;
    if (const int32_t r = PngBits(d, 5, &distances); r != kPngOk)
        return r;
    if (const int32_t r = PngBits(d, 4, &codeLengths); r != kPngOk)
        return r;
    literals += 257;
    distances += 1;
    codeLengths += 4;
    if (literals > 286)
        return kPngTooManyCodes;
    // Room for the largest counts: 286 literal and length codes, and the 32 distance codes that 5
    // bits plus 1 can ask for. Distance symbols 30 and 31 may be given a length but are refused in
    // PngCodes when used.
    uint8_t lengths[286 + 32] = {};
    for (uint32_t i = 0; i < codeLengths; ++i)
    {
        uint32_t value = 0;
        if (const int32_t r = PngBits(d, 3, &value); r != kPngOk)
            return r;
        lengths[kPngCodeLengthOrder[i]] = uint8_t(value);
    }
    // The code-length code borrows the distance table until the real one is read.
    if (const int32_t r = PngBuildHuffman(&d->distances, lengths, 19); r != kPngOk)
        return r;
    const uint32_t total = literals + distances;
    uint32_t filled = 0;
    // Both sets of lengths are read as one sequence, so a repeat may run from the literal codes
    // into the distance codes; they are split only when the tables are built.
    uint8_t codes[286 + 32] = {};
    while (filled < total)
    {
        int32_t symbol = 0;
        if (const int32_t r = PngDecodeSymbol(d, &d->distances, &symbol); r != kPngOk)
            return r;
        if (symbol < 16)
        {
            codes[filled++] = uint8_t(symbol);
            continue;
        }
        uint8_t repeated = 0;
        uint32_t count = 0;
        int32_t r = kPngOk;
        // Symbol 16 repeats the previous length 3 to 6 times, 17 gives 3 to 10 zeros and the
        // remaining one, 18, gives 11 to 138 zeros. An 18 whose 7 bits read 5 thus fills 16
        // entries.
        if (symbol == 16)
        {
            if (filled == 0)
                return kPngBadData;
            repeated = codes[filled - 1];
            r = PngBits(d, 2, &count);
            count += 3;
        }
        else if (symbol == 17)
        {
            r = PngBits(d, 3, &count);
            count += 3;
        }
        else
        {
            r = PngBits(d, 7, &count);
            count += 11;
        }
        if (r != kPngOk)
            return r;
        // Keeps the fill below inside the announced number of lengths, and so inside the array.
        if (filled + count > total)
            return kPngBadData;
        std::memset(codes + filled, repeated, count);
        filled += count;
    }
    if (const int32_t r = PngBuildHuffman(&d->lengths, codes, int32_t(literals)); r != kPngOk)
        return r;
    // A block of literals alone may have no distance codes at all.
    const int32_t r = PngBuildHuffman(&d->distances, codes + literals, int32_t(distances));
    // An empty table is harmless until it is used: any distance code read against it fails as bad
    // data.
    if (r != kPngOk && r != kPngEmptyCodes)
        return r;
    return PngCodes(d);
}

int32_t PngInflate(PngDecoder* d)
{
    uint32_t cmf = 0, flg = 0;
    if (const int32_t r = PngBits(d, 8, &cmf); r != kPngOk)
        return r;
    if (const int32_t r = PngBits(d, 8, &flg); r != kPngOk)
        return r;
    if ((cmf & 15) != 8)
        return kPngZlibMethod;
    if ((cmf >> 4) > 7)
        return kPngZlibWindow;
    // The two header bytes, taken as a big-endian number, must divide by 31. 0x78 0x9C is 30876 =
    // 31 * 996 and passes; its high nibble 7 then gives a window of 1 << 15 = 32768 bytes.
    if (((cmf << 8) | flg) % 31 != 0)
        return kPngZlibCheck;
    if ((flg & 0x20) != 0)
        return kPngZlibDictionary;
    d->windowSize = 1u << ((cmf >> 4) + 8);
    while (!d->finalBlock)
    {
        uint32_t header = 0;
        if (const int32_t r = PngBits(d, 3, &header); r != kPngOk)
            return r;
        // The lowest bit marks the last block and the two above it give the kind: a header of 5 is
        // a final block with dynamic codes.
        d->finalBlock = (header & 1) != 0;
        d->blockKind = uint8_t(header >> 1);
        int32_t r = kPngOk;
        switch (d->blockKind)
        {
        case 0:
            r = PngStoredBlock(d);
            break;
        case 1:
            r = PngFixedBlock(d);
            break;
        case 2:
            r = PngDynamicBlock(d);
            break;
        default:
            return kPngReservedBlock;
        }
        if (r != kPngOk)
            return r;
    }
    // A stream that ends before the last line leaves part of the picture undrawn.
    return d->pass < kPngPasses ? kPngDataRanOut : kPngOk;
}

// From the last pixel to the first, so the channel bytes can be widened where they lie.
void PngWiden(PngDecoder* d)
{
    const uint64_t count = uint64_t(d->width) * d->height;
    // Pixel i is written at 4 * i, never before its source at channels * i, so going backwards
    // overwrites only pixels already read. The output buffer must therefore hold width * height *
    // 4 bytes from the start.
    for (uint64_t i = count; i-- > 0;)
    {
        const uint8_t* in = d->pixels + i * d->channels;
        uint8_t* out = d->pixels + i * 4;
        // A pixel's source and target may overlap, so it is put together here before being written
        // back.
        uint8_t argb[4];
        switch (d->channels)
        {
        case 1:
            argb[0] = 255;
            argb[1] = argb[2] = argb[3] = in[0];
            break;
        case 2:
            argb[0] = in[1];
            argb[1] = argb[2] = argb[3] = in[0];
            break;
        case 3:
            argb[0] = 255;
            argb[1] = in[0];
            argb[2] = in[1];
            argb[3] = in[2];
            break;
        default:
            argb[0] = in[3];
            argb[1] = in[0];
            argb[2] = in[1];
            argb[3] = in[2];
            break;
        }
        std::memcpy(out, argb, 4);
    }
}

// Sets every reading position afresh from the image info, then inflates and widens. The line
// buffers it allocates are left for PngDecoderDecode to free, whatever the result.
int32_t PngDecodeImage(PngDecoder* d, const PngImageInfo* info)
{
    if (PngBe32(info->firstIdat) < 2)
        return kPngTruncated;
    d->readPos = info->firstIdat + 8;
    d->chunkLeft = PngBe32(info->firstIdat);
    d->runEnd = info->idatEnd;
    d->bitBuffer = 0;
    d->bitCount = 0;
    d->windowPos = d->windowFilled = 0;
    d->finalBlock = false;
    d->samplesWritten = 0;
    // At least 1, so that a picture of width 0 does not ask for an empty block. Pass lines are no
    // wider than the full line, so this size serves every pass.
    const uint64_t capacity = std::max<uint64_t>(1, PngLineBytes(d->width, d->channels, d->depth));
    d->lineCapacity = uint16_t(capacity);
    d->line = static_cast<uint8_t*>(NetMemAlloc(capacity, kPngMemId, d->memGroup, d->memGroupUserData));
    d->previous = static_cast<uint8_t*>(NetMemAlloc(capacity, kPngMemId, d->memGroup, d->memGroupUserData));
    if (d->line == nullptr || d->previous == nullptr)
        return kPngNoLineMemory;
    std::memset(d->line, 0, capacity);
    std::memset(d->previous, 0, capacity);
    d->pass = 0;
    d->haveFilter = false;
    // Must follow the allocation, since it clears the previous line, and come before inflating,
    // since PngTakeByte relies on the pass and line length it sets.
    PngStartPass(d);
    if (const int32_t r = PngInflate(d); r != kPngOk)
        return r;
    PngWiden(d);
    return kPngOk;
}
} // namespace

PngDecoder* PngDecoderCreate()
{
    uint32_t group = 0;
    uintptr_t userData = 0;
    NetMemGroupQuery(&group, &userData);
    void* memory = NetMemAlloc(sizeof(PngDecoder), kPngMemId, group, userData);
    if (memory == nullptr)
        return nullptr;
    // Zeroed memory leaves headerOk and crcBuilt false, so decoding is refused until a header has
    // been parsed, and the first parse builds the CRC table.
    std::memset(memory, 0, sizeof(PngDecoder));
    auto* d = static_cast<PngDecoder*>(memory);
    d->memGroup = group;
    d->memGroupUserData = userData;
    return d;
}

// Only the decoder's own block is freed here; the line buffers never outlive a call to
// PngDecoderDecode.
void PngDecoderDestroy(PngDecoder* decoder)
{
    if (decoder != nullptr)
        NetMemFree(decoder, kPngMemId, decoder->memGroup, decoder->memGroupUserData);
}

// Returns 1 when the data starts with the PNG signature and 0 otherwise, including for null or
// fewer than 8 bytes.
int32_t PngDecoderIdentify(const uint8_t* data, uint32_t size)
{
    return (data != nullptr && size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) ? 1 : 0;
}

// start points at the signature and end just past the data. Clears both the decoder and info
// first, so after a failure headerOk is false and PngDecoderDecode refuses the decoder. Bytes
// after IEND are not looked at.
int32_t PngDecoderParseHeader(PngDecoder* decoder, PngImageInfo* info, const uint8_t* start, const uint8_t* end)
{
    if (decoder == nullptr || info == nullptr)
        return kPngTruncated;
    PngReset(decoder);
    *info = PngImageInfo{};
    if (start == nullptr || end == nullptr || end < start)
        return kPngTruncated;
    if (const int32_t r = PngCheckIhdr(decoder, start, end); r != kPngOk)
        return r;
    const uint8_t* chunk = start + kPngIhdrEnd;
    for (;;)
    {
        // 64-bit sums: a length near 2^32 must not wrap past the end.
        if (end - chunk < 12)
            return kPngTruncated;
        const uint32_t length = PngBe32(chunk);
        if (uint64_t(length) + 12 > uint64_t(end - chunk))
            return kPngTruncated;
        // Covers type and data, hence length + 4 bytes from the type on. PngNextByte can skip the
        // CRCs later because they have been tested here.
        if (PngCrc(decoder, chunk + 4, uint64_t(length) + 4) != PngBe32(chunk + 8 + length))
            return kPngBadCrc;
        const int32_t r = PngCheckChunk(decoder, info, chunk);
        // Errors are negative, 0 goes on to the next chunk and 1 is IEND.
        if (r < 0)
            return r;
        if (r == 1)
            break;
        chunk += uint64_t(length) + 12;
    }
    info->idatEnd = decoder->runEnd;
    info->width = decoder->width;
    info->height = decoder->height;
    info->depth = decoder->depth;
    // Offsets from the signature: the IHDR data starts at 16, with width and height in its first 8
    // bytes and the depth at 24, so the colour type is at 25.
    info->colourType = start[25];
    info->compression = start[26];
    info->filter = start[27];
    info->interlace = start[28];
    decoder->headerOk = true;
    return kPngOk;
}

// The caller owns pixels, which must hold four bytes for each pixel, and passes the size again as
// a check against the parsed header. On failure the buffer may hold part of the picture, still
// packed and not yet widened.
int32_t PngDecoderDecode(PngDecoder* decoder, PngImageInfo* info, uint8_t* pixels, uint32_t width,
                         uint32_t height)
{
    if (decoder == nullptr || info == nullptr || !decoder->headerOk || info->firstIdat == nullptr)
        return kPngTruncated;
    if (width != decoder->width || height != decoder->height || pixels == nullptr)
        return kPngWrongOutputSize;
    decoder->pixels = pixels;
    decoder->outWidth = width;
    decoder->outHeight = height;
    const int32_t result = PngDecodeImage(decoder, info);
    // The line buffers go on every way out.
    NetMemFree(decoder->line, kPngMemId, decoder->memGroup, decoder->memGroupUserData);
    NetMemFree(decoder->previous, kPngMemId, decoder->memGroup, decoder->memGroupUserData);
    decoder->line = decoder->previous = nullptr;
    decoder->pixels = nullptr;
    return result;
}
} // namespace netsdk
