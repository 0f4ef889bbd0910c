#include "netsdk/misc/jpeg_decoder.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace netsdk
{
namespace
{
constexpr uint32_t kJpegMemId = NetSelector("djpg");
constexpr uint32_t kJpegMinBytes = 16;

// Where the walk was asked to stop.
enum class JpegWalkMode
{
    Identify,
    Header,
    Decode,
};

// Natural (row-major) position of each zig-zag index.
constexpr uint8_t kJpegNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

uint16_t JpegBe16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

uint8_t JpegClamp(int64_t value)
{
    return uint8_t(std::clamp<int64_t>(value, 0, 255));
}

// --- Tables. ---

int32_t JpegReadQuantTables(JpegDecoder* d, const uint8_t* p, uint32_t length)
{
    uint32_t at = 0;
    while (at < length)
    {
        const uint8_t precisionAndId = p[at++];
        const bool wide = (precisionAndId >> 4) != 0;
        const uint32_t bytes = wide ? 128 : 64;
        if (length - at < bytes)
            return kJpegBadQuantTables;
        uint16_t* table = d->quantTables[precisionAndId & 15];
        for (int32_t i = 0; i < 64; ++i)
            table[i] = wide ? JpegBe16(p + at + 2 * i) : p[at + i];
        at += bytes;
    }
    return kJpegOk;
}

// Builds the canonical codes of T.81 Annex C from the counts per length; false when the counts
// ask for more codes of some length than are left.
bool JpegBuildHuffman(JpegHuffmanTable* t, const uint8_t* counts)
{
    std::memset(t->lookup, 0, sizeof t->lookup);
    int32_t code = 0;
    int32_t index = 0;
    for (int32_t length = 1; length <= 16; ++length)
    {
        const int32_t count = counts[length - 1];
        t->valueOffset[length] = index - code;
        for (int32_t i = 0; i < count; ++i, ++code, ++index)
        {
            if (code >= (1 << length))
                return false;
            if (length <= kJpegLookupBits)
            {
                // Every lookup index that begins with this code.
                const int32_t spread = kJpegLookupBits - length;
                for (int32_t fill = 0; fill < (1 << spread); ++fill)
                    t->lookup[(code << spread) | fill] = uint16_t((length << 8) | t->symbols[index]);
            }
        }
        t->maxCode[length] = count != 0 ? code - 1 : -1;
        code <<= 1;
    }
    return true;
}

int32_t JpegReadHuffmanTables(JpegDecoder* d, const uint8_t* p, uint32_t length)
{
    uint32_t at = 0;
    while (at < length)
    {
        const uint8_t classAndId = p[at++];
        if ((classAndId & ~0x13) != 0 || length - at < 16)
            return kJpegBadHuffmanTables;
        const uint8_t* counts = p + at;
        at += 16;
        uint32_t total = 0;
        for (int32_t i = 0; i < 16; ++i)
            total += counts[i];
        if (total > 256 || length - at < total)
            return kJpegBadHuffmanTables;
        JpegHuffmanTable* t = &d->huffman[((classAndId >> 4) & 1) * 4 + (classAndId & 3)];
        std::memcpy(t->symbols, p + at, total);
        at += total;
        if (!JpegBuildHuffman(t, counts))
            return kJpegBadHuffmanTables;
    }
    return kJpegOk;
}

int32_t JpegReadFrame(JpegDecoder* d, const uint8_t* p, uint32_t length)
{
    if (length < 6)
        return kJpegBadFrame;
    if (p[0] != 8)
        return kJpegBadPrecision;
    const uint32_t count = p[5];
    if (length != 6 + 3 * count)
        return kJpegBadFrame;
    JpegComponent parsed[kJpegComponents] = {};
    uint8_t maxH = 1, maxV = 1;
    uint8_t frameComponents = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* c = p + 6 + 3 * i;
        if (c[0] >= kJpegComponents)
            continue;
        const uint8_t h = c[1] >> 4, v = c[1] & 15;
        // The MCU buffer holds 32 x 32 pixels, and a factor of 0 has no blocks to replicate.
        if (h == 0 || v == 0 || h > kJpegMaxFactor || v > kJpegMaxFactor)
            return kJpegBadFrame;
        parsed[c[0]].h = h;
        parsed[c[0]].v = v;
        parsed[c[0]].quantSelector = c[2] & 3;
        parsed[c[0]].lane = frameComponents++;
        maxH = std::max(maxH, h);
        maxV = std::max(maxV, v);
    }
    d->height = JpegBe16(p + 1);
    d->width = JpegBe16(p + 3);
    d->maxH = maxH;
    d->maxV = maxV;
    d->frameComponents = frameComponents;
    d->mcusPerRow = (d->width + 8u * maxH - 1) / (8u * maxH);
    d->mcuRows = (d->height + 8u * maxV - 1) / (8u * maxV);
    // Every record carries the frame's MCU geometry, so the conversion can take that of id 1
    // even when a stream numbers its components otherwise.
    for (int32_t id = 0; id < kJpegComponents; ++id)
    {
        JpegComponent& c = d->components[id];
        c = parsed[id];
        c.maxH = maxH;
        c.maxV = maxV;
        if (c.h != 0)
        {
            c.ratioH = uint8_t(maxH / c.h);
            c.ratioV = uint8_t(maxV / c.v);
        }
        c.pixelStride = 4;
        c.rowStride = 8 * maxH * 4;
        c.blockStepX = 8 * c.ratioH * c.pixelStride;
        c.blockStepY = 8 * c.ratioV * c.rowStride;
    }
    return kJpegOk;
}

// --- Bit reader. ---

// Tops the bit buffer up to at least 25 bits, one byte at a time. A stuffed 00 after FF is
// dropped; a restart marker or any other marker stops the refill where it stands.
void JpegRefill(JpegDecoder* d, const uint8_t* data, uint32_t size)
{
    while (d->bitCount <= 24 && !d->restartSeen && !d->markerReached)
    {
        if (d->readPos >= size)
        {
            d->markerReached = true;
            return;
        }
        uint8_t byte = data[d->readPos];
        if (byte == 0xFF)
        {
            uint32_t next = d->readPos + 1;
            while (next < size && data[next] == 0xFF) // fill bytes before a marker
                ++next;
            if (next < size && data[next] == 0x00 && next == d->readPos + 1)
            {
                d->readPos += 2;
            }
            else
            {
                d->readPos = next - 1;
                if (next < size && data[next] >= 0xD0 && data[next] <= 0xD7)
                    d->restartSeen = true;
                else
                    d->markerReached = true;
                return;
            }
        }
        else
        {
            ++d->readPos;
        }
        d->bitBuffer |= uint32_t(byte) << (24 - d->bitCount);
        d->bitCount += 8;
    }
}

// The next n (1 to 16) bits; false when the data before the marker or the end has fewer.
bool JpegTakeBits(JpegDecoder* d, const uint8_t* data, uint32_t size, int32_t n, int32_t* value)
{
    if (d->bitCount < n)
        JpegRefill(d, data, size);
    if (d->bitCount < n)
        return false;
    *value = int32_t(d->bitBuffer >> (32 - n));
    d->bitBuffer <<= n;
    d->bitCount -= n;
    d->bitsConsumed += uint32_t(n);
    return true;
}

// One Huffman symbol; -1 when no code matches or the data runs out.
int32_t JpegDecodeSymbol(JpegDecoder* d, const uint8_t* data, uint32_t size, const JpegHuffmanTable* t)
{
    if (d->bitCount < 16)
        JpegRefill(d, data, size);
    const uint16_t quick = t->lookup[d->bitBuffer >> (32 - kJpegLookupBits)];
    if (quick != 0)
    {
        const int32_t length = quick >> 8;
        if (length > d->bitCount)
            return -1;
        d->bitBuffer <<= length;
        d->bitCount -= length;
        d->bitsConsumed += uint32_t(length);
        return quick & 0xFF;
    }
    int32_t code = 0;
    for (int32_t length = 1; length <= 16; ++length)
    {
        int32_t bit = 0;
        if (!JpegTakeBits(d, data, size, 1, &bit))
            return -1;
        code = (code << 1) | bit;
        if (code <= t->maxCode[length])
            return t->symbols[(code + t->valueOffset[length]) & 0xFF];
    }
    return -1;
}

// T.81's EXTEND: the s-bit value read as a signed difference.
int32_t JpegExtend(int32_t value, int32_t s)
{
    return value < (1 << (s - 1)) ? value - (1 << s) + 1 : value;
}

bool JpegDecodeBlock(JpegDecoder* d, const uint8_t* data, uint32_t size, JpegComponent* c, int32_t* block)
{
    std::memset(block, 0, 64 * sizeof(int32_t));
    const int32_t s = JpegDecodeSymbol(d, data, size, &d->huffman[c->dcTable]);
    if (s < 0 || s > 16)
        return false;
    int32_t diff = 0;
    if (s != 0)
    {
        if (!JpegTakeBits(d, data, size, s, &diff))
            return false;
        diff = JpegExtend(diff, s);
    }
    // Wrapping sums: a hostile stream may run the prediction anywhere, a real one never leaves 16 bits.
    c->dcValue = int32_t(uint32_t(c->dcValue) + uint32_t(diff) * c->quant[0]);
    block[0] = c->dcValue;
    const JpegHuffmanTable* ac = &d->huffman[4 + c->acTable];
    for (int32_t k = 1; k < 64;)
    {
        const int32_t rs = JpegDecodeSymbol(d, data, size, ac);
        if (rs < 0)
            return false;
        const int32_t run = rs >> 4, bits = rs & 15;
        if (bits == 0)
        {
            if (run != 15)
                break;
            k += 16;
            continue;
        }
        k += run;
        int32_t value = 0;
        if (!JpegTakeBits(d, data, size, bits, &value))
            return false;
        block[kJpegNatural[k & 63]] = JpegExtend(value, bits) * c->quant[k & 63];
        ++k;
    }
    return true;
}

// --- Pixels. ---

void JpegReplicate(const uint8_t* block, uint8_t* out, int32_t ratioX, int32_t ratioY, int32_t pixelStride,
                   int32_t rowStride)
{
    for (int32_t y = 0; y < 8 * ratioY; ++y)
        for (int32_t x = 0; x < 8 * ratioX; ++x)
            out[y * rowStride + x * pixelStride] = block[(y / ratioY) * 8 + x / ratioX];
}

// One output pixel from its Y, Cb and Cr samples (grey: Y alone).
void JpegStorePixel(uint8_t* out, int32_t luma, int32_t cbSample, int32_t crSample, bool grey)
{
    out[0] = 255;
    if (grey)
    {
        out[1] = out[2] = out[3] = uint8_t(luma);
        return;
    }
    const int32_t cb = cbSample - 128, cr = crSample - 128;
    // The products truncate toward zero, as integer division does.
    out[1] = JpegClamp(luma + 1402 * cr / 1000);
    out[2] = JpegClamp(luma + ((-1142624 * cr / 100000 + -550624 * cb / 100000) >> 4));
    out[3] = JpegClamp(luma + 1772 * cb / 1000);
}

// Conversion of the MCU buffer's Y, Cb, Cr lanes into output pixels.
void JpegConvertMcu(JpegDecoder* d, uint32_t mcuX, uint32_t mcuY)
{
    const JpegComponent& geometry = d->components[1];
    const uint32_t mcuW = 8u * geometry.maxH, mcuH = 8u * geometry.maxV;
    const uint32_t x0 = mcuX * mcuW, y0 = mcuY * mcuH;
    for (uint32_t y = 0; y < mcuH && y0 + y < d->outHeight; ++y)
    {
        const uint8_t* in = d->mcu + y * uint32_t(geometry.rowStride);
        uint8_t* out = d->pixels + (uint64_t(y0 + y) * d->outWidth + x0) * 4;
        for (uint32_t x = 0; x < mcuW && x0 + x < d->outWidth; ++x, in += geometry.pixelStride, out += 4)
            JpegStorePixel(out, in[0], in[1], in[2], false);
    }
}

// A block of a scan that covers only some of the frame's components: its samples, replicated by
// the component's ratios, into the component's byte of the output pixels it covers.
void JpegPlaceBlock(JpegDecoder* d, const JpegComponent& c, const uint8_t* samples, uint32_t blockX, uint32_t blockY)
{
    const uint32_t x0 = blockX * 8u * c.ratioH, y0 = blockY * 8u * c.ratioV;
    for (uint32_t y = 0; y < 8u * c.ratioV && y0 + y < d->outHeight; ++y)
    {
        uint8_t* row = d->pixels + (uint64_t(y0 + y) * d->outWidth + x0) * 4 + 1 + c.lane;
        for (uint32_t x = 0; x < 8u * c.ratioH && x0 + x < d->outWidth; ++x)
            row[x * 4] = samples[(y / c.ratioV) * 8 + x / c.ratioH];
    }
}

// The pixels' Y, Cb, Cr bytes gathered from the scans become alpha, red, green, blue.
void JpegConvertPixels(JpegDecoder* d)
{
    const bool grey = d->frameComponents == 1;
    for (uint64_t i = 0; i < uint64_t(d->outWidth) * d->outHeight; ++i)
    {
        uint8_t* out = d->pixels + i * 4;
        JpegStorePixel(out, out[1], out[2], out[3], grey);
    }
}

// Once an MCU has used the data up to a restart marker (what is left before it being the 1-bit
// padding of the last byte), the next interval starts afresh.
void JpegCheckRestart(JpegDecoder* d, const uint8_t* data, uint32_t size)
{
    JpegRefill(d, data, size);
    if (!d->restartSeen || d->bitCount >= 8)
        return;
    const uint32_t padding = d->bitCount == 0 ? 0 : (~0u << (32 - d->bitCount));
    if ((d->bitBuffer & padding) != padding)
        return;
    d->bitsConsumed += uint32_t(d->bitCount);
    d->bitBuffer = 0;
    d->bitCount = 0;
    for (JpegComponent& c : d->components)
        c.dcValue = 0;
    d->restartSeen = false;
    d->readPos += 2;
}

struct JpegScanLane
{
    JpegComponent* component;
    int32_t lane;
};

int32_t JpegDecodeScan(JpegDecoder* d, const uint8_t* data, uint32_t size, const uint8_t* p, uint32_t length,
                       uint32_t entropyStart)
{
    if (length < 1)
        return kJpegBadScan;
    const uint32_t count = p[0];
    if (count == 0 || count > kJpegComponents || length < 1 + 2 * count + 3)
        return kJpegBadScan;
    d->readPos = entropyStart;
    d->bitBuffer = 0;
    d->bitCount = 0;
    d->bitsConsumed = 0;
    d->restartSeen = false;
    d->markerReached = false;
    // A progressive or lossless stream has no baseline frame: nothing to draw.
    if (d->mcusPerRow == 0 || d->mcuRows == 0)
        return kJpegOk;
    JpegScanLane lanes[kJpegComponents];
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t id = p[1 + 2 * i], tables = p[2 + 2 * i];
        if (id >= kJpegComponents || d->components[id].h == 0 || (tables >> 4) > 3 || (tables & 15) > 3)
            return kJpegBadScan;
        JpegComponent* c = &d->components[id];
        c->dcTable = tables >> 4;
        c->acTable = tables & 15;
        c->dcValue = 0;
        std::memcpy(c->quant, d->quantTables[c->quantSelector], sizeof c->quant);
        c->transform = JpegIdctBlock;
        c->upsample = (c->ratioH == 1 && c->ratioV == 1) ? nullptr : JpegReplicate;
        lanes[i] = {c, int32_t(i)};
    }
    int32_t block[64];
    uint8_t samples[64];
    // A component alone (T.81's non-interleaved scan, a grey picture's among them) is coded block
    // by block over its own extent, without the padding blocks an MCU row would carry; a scan of
    // some of the components goes by MCUs. Either leaves its samples in the pixels.
    if (count == 1 || count < d->frameComponents || d->scannedLanes != 0)
    {
        const bool alone = count == 1;
        const JpegComponent& first = *lanes[0].component;
        const uint32_t columns =
            alone ? ((uint32_t(d->width) * first.h + d->maxH - 1) / d->maxH + 7) / 8 : d->mcusPerRow;
        const uint32_t rows =
            alone ? ((uint32_t(d->height) * first.v + d->maxV - 1) / d->maxV + 7) / 8 : d->mcuRows;
        for (uint32_t row = 0; row < rows; ++row)
            for (uint32_t column = 0; column < columns; ++column)
            {
                for (uint32_t i = 0; i < count; ++i)
                {
                    JpegComponent* c = lanes[i].component;
                    const int32_t down = alone ? 1 : c->v, across = alone ? 1 : c->h;
                    for (int32_t by = 0; by < down; ++by)
                        for (int32_t bx = 0; bx < across; ++bx)
                        {
                            if (!JpegDecodeBlock(d, data, size, c, block))
                                return kJpegBadScan;
                            c->transform(block, samples, 1, 8);
                            JpegPlaceBlock(d, *c, samples, column * uint32_t(across) + uint32_t(bx),
                                           row * uint32_t(down) + uint32_t(by));
                        }
                }
                JpegCheckRestart(d, data, size);
            }
        for (uint32_t i = 0; i < count; ++i)
            d->scannedLanes = uint8_t(d->scannedLanes | (1u << lanes[i].component->lane));
        return kJpegOk;
    }
    for (uint32_t row = 0; row < d->mcuRows; ++row)
    {
        for (uint32_t column = 0; column < d->mcusPerRow; ++column)
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                JpegComponent* c = lanes[i].component;
                for (int32_t by = 0; by < c->v; ++by)
                {
                    for (int32_t bx = 0; bx < c->h; ++bx)
                    {
                        if (!JpegDecodeBlock(d, data, size, c, block))
                            return kJpegBadScan;
                        uint8_t* at = d->mcu + by * c->blockStepY + bx * c->blockStepX + lanes[i].lane;
                        if (c->upsample == nullptr)
                        {
                            c->transform(block, at, c->pixelStride, c->rowStride);
                        }
                        else
                        {
                            c->transform(block, samples, 1, 8);
                            c->upsample(samples, at, c->ratioH, c->ratioV, c->pixelStride, c->rowStride);
                        }
                    }
                }
            }
            JpegConvertMcu(d, column, row);
            JpegCheckRestart(d, data, size);
        }
    }
    return kJpegOk;
}

// Past the entropy-coded data: the first marker that is neither a stuffed FF nor a restart.
uint32_t JpegSkipEntropyData(const uint8_t* data, uint32_t size, uint32_t at)
{
    while (at + 1 < size)
    {
        if (data[at] == 0xFF && data[at + 1] != 0x00 && data[at + 1] != 0xFF &&
            (data[at + 1] < 0xD0 || data[at + 1] > 0xD7))
            return at;
        ++at;
    }
    return size;
}

// The one marker walk of identify, header parse and decode, from `at` to the end of the data.
int32_t JpegWalk(JpegDecoder* d, const uint8_t* data, uint32_t size, uint32_t at, JpegWalkMode mode)
{
    int32_t result = kJpegOk;
    while (at < size)
    {
        uint8_t marker = data[at++];
        if (marker == 0xFF)
            continue;
        const uint32_t markerAt = at - 1;
        uint32_t length = 0;
        if (marker != 0xD9)
        {
            if (size - at < 2)
                return kJpegSegmentPastEnd;
            length = JpegBe16(data + at);
            // The length counts its own two bytes.
            if (length < 2 || length > size - at)
                return kJpegSegmentPastEnd;
        }
        // End of image has no length and no body.
        const uint8_t* body = length != 0 ? data + at + 2 : data + at;
        const uint32_t bodyLength = length != 0 ? length - 2 : 0;
        const uint32_t next = at + length;
        switch (marker)
        {
        case 0xE0:
            if (bodyLength >= 12 && std::memcmp(body, "JFIF", 4) == 0)
            {
                d->jfifVersion = JpegBe16(body + 5);
                if (d->jfifVersion < 0x0100 || d->jfifVersion > 0x0102)
                    return kJpegBadJfifVersion;
                d->densityUnit = body[7];
                d->densityX = JpegBe16(body + 8);
                d->densityY = JpegBe16(body + 10);
                if (mode == JpegWalkMode::Identify)
                    return kJpegOk;
            }
            break;
        case 0xDB:
            result = JpegReadQuantTables(d, body, bodyLength);
            break;
        case 0xC4:
            result = JpegReadHuffmanTables(d, body, bodyLength);
            break;
        case 0xC0:
            result = JpegReadFrame(d, body, bodyLength);
            break;
        case 0xDA:
            if (mode != JpegWalkMode::Decode)
            {
                d->scanOffset = markerAt;
                return kJpegAtStartOfScan;
            }
            if (JpegDecodeScan(d, data, size, body, bodyLength, next) != kJpegOk)
                return kJpegBadScan;
            at = JpegSkipEntropyData(data, size, std::max(d->readPos, next));
            continue;
        default:
            break;
        }
        if (result != kJpegOk)
            return result;
        at = next;
    }
    return result;
}

// Tables no segment defined match no code (zero-filled, code 0 of length 1 would match).
void JpegEmptyTables(JpegDecoder* d)
{
    for (JpegHuffmanTable& t : d->huffman)
        std::fill(std::begin(t.maxCode), std::end(t.maxCode), -1);
}

void JpegClear(JpegDecoder* d)
{
    const uint32_t group = d->memGroup;
    const uintptr_t userData = d->memGroupUserData;
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    d->memGroup = group;
    d->memGroupUserData = userData;
    JpegEmptyTables(d);
}
} // namespace

void JpegIdctBlock(const int32_t* in, uint8_t* out, int32_t pixelStride, int32_t rowStride)
{
    // The accurate integer form with 13-bit constants; the column pass keeps 2 extra bits. Sums
    // are 64-bit so a hostile coefficient cannot overflow them.
    constexpr int32_t kConstBits = 13, kPassBits = 2;
    int64_t work[64];
    auto transform = [](const int64_t* v, int64_t stride, int64_t* o) {
        int64_t z2 = v[2 * stride], z3 = v[6 * stride];
        int64_t z1 = (z2 + z3) * 4433;
        const int64_t even2 = z1 + z3 * -15137;
        const int64_t even3 = z1 + z2 * 6270;
        z2 = v[0];
        z3 = v[4 * stride];
        const int64_t even0 = (z2 + z3) * (int64_t(1) << kConstBits);
        const int64_t even1 = (z2 - z3) * (int64_t(1) << kConstBits);
        const int64_t t10 = even0 + even3, t13 = even0 - even3, t11 = even1 + even2, t12 = even1 - even2;

        int64_t o0 = v[7 * stride], o1 = v[5 * stride], o2 = v[3 * stride], o3 = v[1 * stride];
        z1 = o0 + o3;
        z2 = o1 + o2;
        z3 = o0 + o2;
        int64_t z4 = o1 + o3;
        const int64_t z5 = (z3 + z4) * 9633;
        o0 *= 2446;
        o1 *= 16819;
        o2 *= 25172;
        o3 *= 12299;
        z1 *= -7373;
        z2 *= -20995;
        z3 = z3 * -16069 + z5;
        z4 = z4 * -3196 + z5;
        o0 += z1 + z3;
        o1 += z2 + z4;
        o2 += z2 + z3;
        o3 += z1 + z4;
        o[0] = t10 + o3;
        o[7] = t10 - o3;
        o[1] = t11 + o2;
        o[6] = t11 - o2;
        o[2] = t12 + o1;
        o[5] = t12 - o1;
        o[3] = t13 + o0;
        o[4] = t13 - o0;
    };
    // Columns: results scaled down by 11 bits, rounded.
    for (int32_t x = 0; x < 8; ++x)
    {
        int64_t column[8];
        bool acZero = true;
        for (int32_t y = 0; y < 8; ++y)
        {
            column[y] = in[y * 8 + x];
            acZero = acZero && (y == 0 || column[y] == 0);
        }
        if (acZero)
        {
            for (int32_t y = 0; y < 8; ++y)
                work[y * 8 + x] = column[0] * (1 << kPassBits);
            continue;
        }
        int64_t result[8];
        transform(column, 1, result);
        constexpr int32_t shift = kConstBits - kPassBits;
        for (int32_t y = 0; y < 8; ++y)
            work[y * 8 + x] = (result[y] + (int64_t(1) << (shift - 1))) >> shift;
    }
    // Rows: the remaining 18 bits, then centred on 128 and clamped.
    for (int32_t y = 0; y < 8; ++y)
    {
        int64_t result[8];
        transform(work + y * 8, 1, result);
        constexpr int32_t shift = kConstBits + kPassBits + 3;
        for (int32_t x = 0; x < 8; ++x)
            out[y * rowStride + x * pixelStride] =
                JpegClamp(((result[x] + (int64_t(1) << (shift - 1))) >> shift) + 128);
    }
}

JpegDecoder* JpegDecoderCreate()
{
    uint32_t group = 0;
    uintptr_t userData = 0;
    NetMemGroupQuery(&group, &userData);
    void* memory = NetMemAlloc(sizeof(JpegDecoder), kJpegMemId, group, userData);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(JpegDecoder));
    auto* d = static_cast<JpegDecoder*>(memory);
    d->memGroup = group;
    d->memGroupUserData = userData;
    JpegEmptyTables(d);
    return d;
}

void JpegDecoderDestroy(JpegDecoder* decoder)
{
    if (decoder != nullptr)
        NetMemFree(decoder, kJpegMemId, decoder->memGroup, decoder->memGroupUserData);
}

int32_t JpegDecoderIdentify(JpegDecoder* decoder, const uint8_t* data, uint32_t size)
{
    if (decoder == nullptr || data == nullptr || size < kJpegMinBytes || data[0] != 0xFF || data[1] != 0xD8)
        return 0;
    const int32_t result = JpegWalk(decoder, data, size, 2, JpegWalkMode::Identify);
    decoder->lastWalk = result;
    return (result == kJpegOk || result == kJpegAtStartOfScan) ? 1 : 0;
}

int32_t JpegDecoderParseHeader(JpegDecoder* decoder, JpegImageInfo* info, const uint8_t* data, uint32_t size)
{
    if (decoder == nullptr || info == nullptr)
        return kJpegNoHeader;
    JpegClear(decoder);
    if (data == nullptr || size < kJpegMinBytes)
        return kJpegTooShort;
    if (data[0] != 0xFF || data[1] != 0xD8)
        return kJpegNoStartOfImage;
    decoder->lastWalk = JpegWalk(decoder, data, size, 2, JpegWalkMode::Header);
    // Tables without a scan are no picture: a walk that ran to the end reports that the header
    // never reached the start of scan, rather than a success with nothing in the info.
    if (decoder->lastWalk == kJpegOk)
        return kJpegNoHeader;
    if (decoder->lastWalk != kJpegAtStartOfScan)
        return decoder->lastWalk;
    info->data = data;
    info->size = size;
    info->width = decoder->width;
    info->height = decoder->height;
    return kJpegOk;
}

int32_t JpegDecoderDecode(JpegDecoder* decoder, JpegImageInfo* info, uint8_t* pixels, uint32_t width,
                          uint32_t height)
{
    if (decoder == nullptr || info == nullptr || decoder->lastWalk != kJpegAtStartOfScan ||
        info->data == nullptr || decoder->scanOffset >= info->size)
        return kJpegNoHeader;
    if (width != decoder->width || height != decoder->height || (pixels == nullptr && width != 0 && height != 0))
        return kJpegWrongOutputSize;
    decoder->pixels = pixels;
    decoder->outWidth = width;
    decoder->outHeight = height;
    decoder->scannedLanes = 0;
    decoder->lastWalk = JpegWalk(decoder, info->data, info->size, decoder->scanOffset, JpegWalkMode::Decode);
    // Scans of some components each: the picture is whole once every component had one.
    if (decoder->lastWalk == kJpegOk && decoder->scannedLanes != 0)
    {
        if (decoder->scannedLanes != (1u << decoder->frameComponents) - 1)
            decoder->lastWalk = kJpegBadScan;
        else
            JpegConvertPixels(decoder);
    }
    decoder->pixels = nullptr;
    return decoder->lastWalk;
}
} // namespace netsdk
