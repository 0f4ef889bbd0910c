/*
 * Turns a PNG held in memory into A, R, G, B pixels in two calls that must come in order.
 * ReadHeader walks the chunks up to IEND, checks CRCs, order and sizes, and remembers where the
 * IDAT run starts; Decode then inflates that run from the same memory, which must still be there.
 * Inflated bytes go one by one through PutByte, which keeps the history window and fills a row;
 * FinishRow unfilters the row and scatters it into the output. Samples stay packed at their own
 * channel count until Expand widens them in place at the end.
 */
#include "render/image/png_decoder.h"

#include <cstring>

#include "core/memory/allocator.h"

namespace
{
constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr char kPngRowTag[] = "PngDecoderRows";

// Deflate's length and distance bases and extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Indexed by symbol - 257. Symbol 266 is entry 9: base 13 and one extra bit, so a length of 13 or
// 14.
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                        33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block sends the lengths of its code length code. A block that sends
// only four gives those of 16, 17, 18 and 0; the rest stay zero.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

uint32_t ReadBe32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Packs a name as ReadBe32 reads it from the stream, so chunk types compare as plain integers.
uint32_t ChunkType(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint8_t(name[3]);
}

// Canonical code from code lengths. False for an over-subscribed set; an incomplete set is
// accepted and its unused codes fail at decode time.
bool BuildHuffman(PngDecoder::Huffman& h, const uint8_t* lengths, uint32_t n)
{
    std::memset(h.count, 0, sizeof h.count);
    for (uint32_t i = 0; i < n; ++i)
        ++h.count[lengths[i]];
    // left is the number of codes still free at this length. Three codes of length 1 give 2 - 3 =
    // -1: more than the tree can hold.
    int32_t left = 1;
    for (uint32_t len = 1; len < 16; ++len)
    {
        left = left * 2 - h.count[len];
        if (left < 0)
            return false;
    }
    // offsets[len] is where the symbols of that length begin in h.symbol, which ends up sorted by
    // length, then by value. Lengths {2, 1, 0, 2} give offsets 0 for length 1 and 1 for length 2,
    // and the symbols {1, 0, 3}.
    uint16_t offsets[16];
    offsets[1] = 0;
    for (uint32_t len = 1; len < 15; ++len)
        offsets[len + 1] = uint16_t(offsets[len] + h.count[len]);
    for (uint32_t i = 0; i < n; ++i)
        if (lengths[i] != 0)
            h.symbol[offsets[lengths[i]]++] = uint16_t(i);
    return true;
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. For 10, 20,
// 12 the estimate is 18, the distances are 8, 2, 6, and 20 wins. Ties must go to a, then b, as the
// PNG filter defines, or the rows decode wrongly.
int32_t Paeth(int32_t a, int32_t b, int32_t c)
{
    const int32_t p = a + b - c;
    const int32_t pa = p > a ? p - a : a - p;
    const int32_t pb = p > b ? p - b : b - p;
    const int32_t pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc)
        return a;
    if (pb <= pc)
        return b;
    return c;
}

// Adam7: first column and row, and their steps, per pass.
constexpr uint8_t kPassX[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr uint8_t kPassY[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr uint8_t kPassDx[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr uint8_t kPassDy[7] = {8, 8, 8, 4, 4, 2, 2};
} // namespace

PngDecoder::~PngDecoder()
{
    FreeRows();
}

// ReadHeader steps over these eight bytes without comparing them, so the signature is tested only
// here.
bool PngDecoder::IsPng(const uint8_t* data, uint32_t size)
{
    return data != nullptr && size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

bool PngDecoder::ReadHeader(const uint8_t* data, const uint8_t* end)
{
    m_headerResult = ReadHeaderResult(data, end);
    // Decode goes by this flag, because a failed read can leave a width and height behind.
    m_headerOk = m_headerResult == 0;
    return m_headerOk;
}

int32_t PngDecoder::ReadHeaderResult(const uint8_t* data, const uint8_t* end)
{
    // The CRC-32 table is built on the first read and kept while the decoder is reused.
    if (!m_crcReady)
    {
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            m_crcTable[n] = c;
        }
        m_crcReady = true;
    }
    m_width = m_height = 0;
    m_bitDepth = m_colourType = m_compression = m_filter = m_interlace = m_channels = 0;
    m_firstIdat = m_idatEnd = nullptr;
    m_idatCount = 0;
    m_end = end;
    // The CRC covers a chunk's type and data but not its length field.
    auto crcOf = [this](const uint8_t* p, uint32_t n)
    {
        uint32_t c = 0xFFFFFFFFu;
        for (uint32_t i = 0; i < n; ++i)
            c = m_crcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
        return c ^ 0xFFFFFFFFu;
    };

    // The signature's 8 bytes and a whole IHDR chunk of 25: length 4, type 4, data 13, CRC 4. With
    // this passed, the fixed offsets below stay inside the data.
    if (data == nullptr || end == nullptr || end < data || uint64_t(end - data) < 8 + 25)
        return Truncated;
    const uint8_t* ihdr = data + 8;
    if (ReadBe32(ihdr) != 13)
        return Truncated;
    // Checked before the type, so a damaged IHDR name reports CrcMismatch.
    if (crcOf(ihdr + 4, 17) != ReadBe32(ihdr + 21))
        return CrcMismatch;
    if (ReadBe32(ihdr + 4) != ChunkType("IHDR"))
        return NotIhdrOrBadFilter;
    m_width = ReadBe32(ihdr + 8);
    m_height = ReadBe32(ihdr + 12);
    m_bitDepth = ihdr[16];
    m_colourType = ihdr[17];
    m_compression = ihdr[18];
    m_filter = ihdr[19];
    m_interlace = ihdr[20];
    switch (m_colourType)
    {
    case 0:
        m_channels = 1;
        if (m_bitDepth != 1 && m_bitDepth != 2 && m_bitDepth != 4 && m_bitDepth != 8)
            return BadBitDepth;
        break;
    case 2:
    case 4:
    case 6:
        m_channels = m_colourType == 2 ? 3 : m_colourType == 4 ? 2 : 4;
        if (m_bitDepth != 8)
            return BadBitDepth;
        break;
    default:
        // Palette images, type 3, end here too.
        return BadColourType;
    }
    if (m_compression != 0)
        return BadCompression;
    if (m_filter != 0)
        return BadFilterMethod;
    const uint32_t w = m_width, h = m_height;
    if (m_interlace == 0)
    {
        // A plain image is treated as pass 0 alone; StartPass skips the empty others.
        for (uint32_t p = 0; p < 7; ++p)
            m_passWidth[p] = m_passHeight[p] = 0;
        m_passWidth[0] = w;
        m_passHeight[0] = h;
    }
    else if (m_interlace == 1)
    {
        // Columns in each pass, rounded so that a partly covered step still counts. A width of 5
        // gives 1, 1, 2, 1, 3, 2, 5, and a height of 5 gives 1, 1, 1, 2, 1, 3, 2 rows: 25 pixels
        // together. Sums that wrap for huge sizes do no harm, as the limit below refuses those
        // images.
        const uint32_t widths[7] = {
            (w + 7) / 8, (w + 3) / 8, (w + 3) / 4, (w + 1) / 4, (w + 1) / 2, w / 2, w};
        const uint32_t heights[7] = {(h + 7) / 8, (h + 7) / 8, (h + 3) / 8, (h + 3) / 4,
                                     (h + 1) / 4, (h + 1) / 2, h / 2};
        for (uint32_t p = 0; p < 7; ++p)
        {
            m_passWidth[p] = widths[p];
            m_passHeight[p] = heights[p];
        }
    }
    else
    {
        return BadInterlace;
    }
    // Row bytes are kept in 16 bits, and the caller sizes the pixels from these numbers.
    const uint64_t rowBytes = (uint64_t(m_channels) * w * m_bitDepth + 7) / 8;
    // The row test must come before the product: it holds w to 524,280 at most (one-bit grey),
    // which keeps w * h * 4 within 64 bits. An RGBA row of 20,000 pixels is 80,000 bytes and
    // refused, while RGB at that width is 60,000 and passes.
    if (w == 0 || h == 0 || rowBytes > MaxRowBytes || uint64_t(w) * h * 4 > 0xFFFFFFFFu)
        return TooLarge;

    // The chunks other than IDAT are checked for CRC, place and repeats; their contents are not
    // used.
    bool idatOpen = false, idatSeen = false, plte = false, trns = false, chrm = false, gama = false;
    bool iccpOrSrgb = false, sbit = false, bkgd = false, phys = false, time = false;
    const uint8_t* p = data + 33;
    for (;;)
    {
        // The smallest chunk is 12 bytes: length, type and CRC around no data.
        if (uint64_t(end - p) < 12)
            return Truncated;
        const uint32_t length = ReadBe32(p);
        // Added in 64 bits, so a length near the 32-bit limit cannot wrap and slip through. It
        // also keeps next within the data.
        if (uint64_t(length) + 12 > uint64_t(end - p))
            return Truncated;
        if (crcOf(p + 4, length + 4) != ReadBe32(p + 8 + length))
            return CrcMismatch;
        const uint32_t type = ReadBe32(p + 4);
        const uint8_t* next = p + 12 + length;
        if (type == ChunkType("IDAT"))
        {
            if (!idatSeen)
            {
                idatSeen = idatOpen = true;
                // Points at the length field, not the data; Decode reads the length from here and
                // finds the data 8 bytes on.
                m_firstIdat = p;
            }
            else if (!idatOpen)
            {
                return OutOfOrder;
            }
            ++m_idatCount;
            m_idatEnd = next;
            p = next;
            continue;
        }
        // Any other chunk ends the IDAT run: the inflater reads the run as one stream.
        idatOpen = false;
        // The walk stops here, so bytes after IEND are never looked at.
        if (type == ChunkType("IEND"))
            return idatSeen ? 0 : MissingChunk;
        // Marks the chunk as seen and tells whether it already was.
        auto once = [](bool& seen)
        {
            const bool twice = seen;
            seen = true;
            return twice;
        };
        if (type == ChunkType("PLTE"))
        {
            if (idatSeen || trns || bkgd)
                return OutOfOrder;
            if (once(plte))
                return Duplicate;
        }
        else if (type == ChunkType("tRNS"))
        {
            if (idatSeen)
                return OutOfOrder;
            if (once(trns))
                return Duplicate;
        }
        else if (type == ChunkType("cHRM") || type == ChunkType("gAMA") || type == ChunkType("sBIT") ||
                 type == ChunkType("iCCP") || type == ChunkType("sRGB"))
        {
            if (idatSeen || plte)
                return OutOfOrder;
            // iCCP and sRGB share a flag, since a picture may carry only one of the two: the
            // second reports Duplicate.
            bool& flag = type == ChunkType("cHRM")   ? chrm
                         : type == ChunkType("gAMA") ? gama
                         : type == ChunkType("sBIT") ? sbit
                                                     : iccpOrSrgb;
            if (once(flag))
                return Duplicate;
        }
        else if (type == ChunkType("bKGD") || type == ChunkType("pHYs"))
        {
            if (idatSeen)
                return OutOfOrder;
            if (once(type == ChunkType("bKGD") ? bkgd : phys))
                return Duplicate;
        }
        else if (type == ChunkType("hIST"))
        {
            if (!plte)
                return MissingChunk;
            if (idatSeen)
                return OutOfOrder;
        }
        else if (type == ChunkType("sPLT"))
        {
            if (idatSeen)
                return OutOfOrder;
        }
        else if (type == ChunkType("tEXt") || type == ChunkType("zTXt") || type == ChunkType("iTXt"))
        {
        }
        else if (type == ChunkType("tIME"))
        {
            // A picture has one time of its last change.
            if (once(time))
                return Duplicate;
        }
        else if ((p[4] & 0x20) == 0)
        {
            return UnknownCritical;
        }
        p = next;
    }
}

int32_t PngDecoder::NextByte(uint8_t* out)
{
    // A loop rather than a test, because an IDAT chunk may be empty.
    while (m_chunkLeft == 0)
    {
        if (m_chunksLeft == 0)
            return DataExhausted;
        // Past this chunk's CRC to the next IDAT's data; the header read checked they follow.
        m_in += 4;
        m_chunkLeft = ReadBe32(m_in);
        // Past the length just read and the type, to the chunk's data.
        m_in += 8;
        --m_chunksLeft;
    }
    *out = *m_in++;
    --m_chunkLeft;
    return 0;
}

// Takes bits from the low end of each byte. With nothing held and 0xB5 (10110101) next, three bits
// give 101, or 5, and 10110 stays for the next call. A count of 0 yields 0 and reads nothing.
// Bytes are loaded only when needed, so fewer than 8 bits are left over, which Stored relies on.
int32_t PngDecoder::NeedBits(uint32_t count, uint32_t* value)
{
    while (m_bitCount < count)
    {
        uint8_t byte;
        if (const int32_t r = NextByte(&byte))
            return r;
        m_bitBuffer |= uint32_t(byte) << m_bitCount;
        m_bitCount += 8;
    }
    *value = m_bitBuffer & ((1u << count) - 1u);
    m_bitBuffer = count < 32 ? m_bitBuffer >> count : 0;
    m_bitCount -= count;
    return 0;
}

// Huffman codes arrive top bit first, so they are read one bit at a time. first is the lowest code
// of the current length and index is where its symbols start. For the symbols {1, 0, 3} with one
// code of length 1 and two of length 2, the bits 1, 1 miss at length 1, then give code 3, first 2,
// index 1: symbol[2], which is 3.
int32_t PngDecoder::DecodeSymbol(const Huffman& h, int32_t* symbol)
{
    int32_t code = 0, first = 0, index = 0;
    for (uint32_t len = 1; len < 16; ++len)
    {
        uint32_t bit;
        if (const int32_t r = NeedBits(1, &bit))
            return r;
        code |= int32_t(bit);
        const int32_t count = h.count[len];
        if (code - count < first)
        {
            *symbol = h.symbol[index + (code - first)];
            return 0;
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    // Fifteen bits matched nothing: a gap in an incomplete code.
    return InvalidCode;
}

bool PngDecoder::StartPass(uint32_t pass)
{
    for (; pass < 7; ++pass)
    {
        // Small interlaced images have passes without pixels, and the stream holds no bytes for
        // them, not even filter bytes. At a width of 4 or less, pass 1 is one.
        if (m_passWidth[pass] == 0 || m_passHeight[pass] == 0)
            continue;
        m_pass = pass;
        m_row = 0;
        m_rowPos = 0;
        // Fits 16 bits because the header check limits the full row, and no pass is wider than
        // that.
        m_rowBytes = uint16_t((uint32_t(m_channels) * m_passWidth[pass] * m_bitDepth + 7) / 8);
        // The first row of a pass is filtered against a row of zeros, not against the pass before.
        std::memset(m_previous, 0, m_rowBufferBytes);
        return true;
    }
    m_imageDone = true;
    return false;
}

void PngDecoder::FinishRow()
{
    uint8_t* cur = m_current;
    const uint8_t* prev = m_previous;
    // Bytes per complete pixel, at least one for the sub-byte grey depths.
    const uint32_t bpp = m_channels;
    const uint32_t n = m_rowBytes;
    // The filters are undone in place from left to right: cur[i - bpp] must already be a finished
    // byte when it is used. Filter 0 leaves the row as it is, and PutByte has refused values above
    // 4.
    switch (m_rowFilter)
    {
    case 1:
        for (uint32_t i = bpp; i < n; ++i)
            cur[i] = uint8_t(cur[i] + cur[i - bpp]);
        break;
    case 2:
        for (uint32_t i = 0; i < n; ++i)
            cur[i] = uint8_t(cur[i] + prev[i]);
        break;
    case 3:
        // The sum is taken as int before halving, so 200 and 201 average to 200 instead of
        // wrapping at 256.
        for (uint32_t i = 0; i < n; ++i)
            cur[i] = uint8_t(cur[i] + ((i >= bpp ? cur[i - bpp] : 0) + prev[i]) / 2);
        break;
    case 4:
        for (uint32_t i = 0; i < n; ++i)
            cur[i] =
                uint8_t(cur[i] + Paeth(i >= bpp ? cur[i - bpp] : 0, prev[i], i >= bpp ? prev[i - bpp] : 0));
        break;
    default:
        break;
    }

    // Place the row's samples, one byte each, channels bytes per pixel.
    const uint32_t width = m_passWidth[m_pass];
    // In interlaced pass 3, row 2 lands on image row 0 + 2 * 4 = 8 and its pixel 1 on column 2 + 1
    // * 4 = 6.
    const uint32_t y = m_interlace ? kPassY[m_pass] + m_row * kPassDy[m_pass] : m_row;
    const uint32_t x0 = m_interlace ? kPassX[m_pass] : 0;
    const uint32_t dx = m_interlace ? kPassDx[m_pass] : 1;
    const uint32_t channels = m_channels;
    if (m_bitDepth == 8)
    {
        for (uint32_t i = 0; i < width; ++i)
        {
            uint8_t* out = m_output + (uint64_t(y) * m_width + x0 + i * dx) * channels;
            std::memcpy(out, cur + i * channels, channels);
        }
    }
    else
    {
        const uint32_t depth = m_bitDepth;
        // Stretches the largest sample to 255: 1 * 255, 3 * 85, 15 * 17.
        const uint32_t scale = depth == 1 ? 255 : depth == 2 ? 85 : 17;
        const uint32_t mask = (1u << depth) - 1u;
        for (uint32_t i = 0; i < width; ++i)
        {
            const uint32_t bit = i * depth;
            // The leftmost pixel sits in the high bits. At depth 2, pixel 5 starts at bit 10: byte
            // 1, shifted right by 8 - 2 - 2 = 4.
            const uint32_t sample = (cur[bit / 8] >> (8 - depth - bit % 8)) & mask;
            m_output[uint64_t(y) * m_width + x0 + i * dx] = uint8_t(sample * scale);
        }
    }

    // The finished row becomes the one above the next. This has to precede StartPass, which clears
    // m_previous for a new pass.
    uint8_t* swap = m_current;
    m_current = m_previous;
    m_previous = swap;
    m_rowPos = 0;
    if (++m_row >= m_passHeight[m_pass])
        StartPass(m_pass + 1);
}

// Receives all inflated bytes, literal, copied or stored, so the window and the rows stay in step.
int32_t PngDecoder::PutByte(uint8_t byte)
{
    m_window[m_windowPos] = byte;
    m_windowPos = (m_windowPos + 1) & 32767u;
    // Counts the bytes a copy may reach back to, up to the window size the zlib header declared.
    if (m_windowFill < m_windowSize)
        ++m_windowFill;
    if (m_imageDone)
        return DataBeyondImage;
    // Position 0 is the row's filter byte; positions 1 to m_rowBytes are its data.
    if (m_rowPos == 0)
    {
        if (byte > 4)
            return NotIhdrOrBadFilter;
        m_rowFilter = byte;
        m_rowPos = 1;
        return 0;
    }
    m_current[m_rowPos - 1] = byte;
    // The increment comes before the call, and FinishRow then sets the position back to 0. With 3
    // row bytes, the one stored at position 3 completes the row.
    if (m_rowPos++ == m_rowBytes)
        FinishRow();
    return 0;
}

int32_t PngDecoder::Stored()
{
    // To a byte boundary: the reader never holds a whole unread byte.
    m_bitBuffer = 0;
    m_bitCount = 0;
    uint8_t b[4];
    for (uint8_t& byte : b)
        if (const int32_t r = NextByte(&byte))
            return r;
    const uint32_t len = b[0] | uint32_t(b[1]) << 8;
    const uint32_t nlen = b[2] | uint32_t(b[3]) << 8;
    // The length is sent twice, the second time inverted: 5 comes as 05 00 FA FF.
    if (len != (~nlen & 0xFFFFu))
        return StoredLength;
    for (uint32_t i = 0; i < len; ++i)
    {
        uint8_t byte;
        if (int32_t r = NextByte(&byte))
            return r;
        if (int32_t r = PutByte(byte))
            return r;
    }
    return 0;
}

// Decodes one block's symbols until its end marker: below 256 a literal byte, 256 the end, above
// it a length that is followed by a distance.
int32_t PngDecoder::Codes(const Huffman& lengths, const Huffman& distances)
{
    for (;;)
    {
        int32_t symbol;
        if (const int32_t r = DecodeSymbol(lengths, &symbol))
            return r;
        if (symbol < 256)
        {
            if (const int32_t r = PutByte(uint8_t(symbol)))
                return r;
            continue;
        }
        if (symbol == 256)
            return 0;
        symbol -= 257;
        // The fixed code can produce 286 and 287, which have no entry in the length tables.
        if (symbol >= 29)
            return InvalidCode;
        uint32_t extra;
        if (const int32_t r = NeedBits(kLengthExtra[symbol], &extra))
            return r;
        const uint32_t length = kLengthBase[symbol] + extra;
        if (const int32_t r = DecodeSymbol(distances, &symbol))
            return r;
        // A dynamic block may define up to 32 distance codes, but only 30 have a meaning.
        if (symbol >= 30)
            return InvalidCode;
        if (const int32_t r = NeedBits(kDistanceExtra[symbol], &extra))
            return r;
        const uint32_t distance = kDistanceBase[symbol] + extra;
        // A copy may not start before the first byte produced, nor beyond the declared window.
        if (distance == 0 || distance > m_windowFill)
            return InvalidCode;
        // Copied byte by byte because source and target may overlap: distance 1 with length 5
        // repeats the last byte five times. PutByte advances m_windowPos, so the source moves
        // along with it. The mask wraps the index: position 2 with distance 5 reads 32765.
        for (uint32_t i = 0; i < length; ++i)
            if (const int32_t r = PutByte(m_window[(m_windowPos - distance) & 32767u]))
                return r;
    }
}

int32_t PngDecoder::Dynamic()
{
    uint32_t hlit, hdist, hclen;
    if (int32_t r = NeedBits(5, &hlit))
        return r;
    if (int32_t r = NeedBits(5, &hdist))
        return r;
    if (int32_t r = NeedBits(4, &hclen))
        return r;
    // The counts are sent less their minimum, giving at least 257, 1 and 4. With hlit held to 286
    // and hdist at most 32, the 320 entries of lengths are enough.
    hlit += 257;
    hdist += 1;
    hclen += 4;
    if (hlit > 286)
        return TooManyCodes;
    uint8_t lengths[288 + 32] = {};
    bool anyCodeLength = false;
    for (uint32_t i = 0; i < hclen; ++i)
    {
        uint32_t v;
        if (int32_t r = NeedBits(3, &v))
            return r;
        lengths[kCodeLengthOrder[i]] = uint8_t(v);
        anyCodeLength |= v != 0;
    }
    if (!anyCodeLength)
        return EmptyCode;
    Huffman lencode;
    if (!BuildHuffman(lencode, lengths, 19))
        return InvalidCode;
    // The array held the code length code until now; lencode keeps its own copy of what it needs.
    std::memset(lengths, 0, sizeof lengths);
    uint32_t index = 0;
    // Both tables come as one list, so a repeat may run from the literal lengths into the distance
    // lengths.
    while (index < hlit + hdist)
    {
        int32_t symbol;
        if (int32_t r = DecodeSymbol(lencode, &symbol))
            return r;
        if (symbol < 16)
        {
            lengths[index++] = uint8_t(symbol);
            continue;
        }
        uint8_t value = 0;
        uint32_t repeat;
        uint32_t extra;
        if (symbol == 16)
        {
            // Symbol 16 repeats the previous length 3 to 6 times and needs one to exist. 17 and 18
            // write 3 to 10 and 11 to 138 zeros.
            if (index == 0)
                return InvalidCode;
            value = lengths[index - 1];
            if (int32_t r = NeedBits(2, &extra))
                return r;
            repeat = 3 + extra;
        }
        else if (symbol == 17)
        {
            if (int32_t r = NeedBits(3, &extra))
                return r;
            repeat = 3 + extra;
        }
        else
        {
            if (int32_t r = NeedBits(7, &extra))
                return r;
            repeat = 11 + extra;
        }
        // Tested before writing, so a repeat cannot run past the two tables.
        if (index + repeat > hlit + hdist)
            return InvalidCode;
        while (repeat--)
            lengths[index++] = value;
    }
    bool anyDistance = false;
    for (uint32_t i = 0; i < hdist; ++i)
        anyDistance |= lengths[hlit + i] != 0;
    if (!anyDistance)
        return EmptyCode;
    Huffman literal, distance;
    if (!BuildHuffman(literal, lengths, hlit) || !BuildHuffman(distance, lengths + hlit, hdist))
        return InvalidCode;
    return Codes(literal, distance);
}

int32_t PngDecoder::Inflate()
{
    for (;;)
    {
        uint32_t last, type;
        if (int32_t r = NeedBits(1, &last))
            return r;
        if (int32_t r = NeedBits(2, &type))
            return r;
        int32_t r = 0;
        if (type == 0)
        {
            r = Stored();
        }
        else if (type == 1)
        {
            static Huffman fixedLengths, fixedDistances;
            // Built once, at the first fixed block, and then shared by all decoders, which only
            // read the tables.
            static const bool built = []
            {
                uint8_t lengths[288];
                uint32_t i = 0;
                for (; i < 144; ++i)
                    lengths[i] = 8;
                for (; i < 256; ++i)
                    lengths[i] = 9;
                for (; i < 280; ++i)
                    lengths[i] = 7;
                for (; i < 288; ++i)
                    lengths[i] = 8;
                BuildHuffman(fixedLengths, lengths, 288);
                // Only 30 of the 32 five-bit patterns get a symbol, so 11110 and 11111 fail in
                // DecodeSymbol.
                for (i = 0; i < 30; ++i)
                    lengths[i] = 5;
                BuildHuffman(fixedDistances, lengths, 30);
                return true;
            }();
            (void)built;
            r = Codes(fixedLengths, fixedDistances);
        }
        else if (type == 2)
        {
            r = Dynamic();
        }
        else
        {
            return BlockType;
        }
        if (r != 0)
            return r;
        if (last)
            return 0;
    }
}

// Either pointer may be null when only one allocation worked. The size passed must be the one they
// were allocated with, so Decode calls this before it changes m_rowBufferBytes.
void PngDecoder::FreeRows()
{
    if (m_current != nullptr)
        m_heap->Free(m_current, m_rowBufferBytes);
    if (m_previous != nullptr)
        m_heap->Free(m_previous, m_rowBufferBytes);
    m_current = m_previous = nullptr;
}

void PngDecoder::Expand()
{
    const uint64_t pixels = uint64_t(m_width) * m_height;
    // Runs from the last pixel down because the wider pixels share the buffer with the packed
    // ones. Going up, RGB pixel 0 would write bytes 0 to 3 and destroy byte 3, the red of pixel 1.
    for (uint64_t i = pixels; i-- > 0;)
    {
        const uint8_t* in = m_output + i * m_channels;
        // Read into locals first: a four-channel pixel is written over the same bytes it came
        // from.
        uint8_t a, r, g, b;
        switch (m_channels)
        {
        case 1:
            a = 0xFF, r = g = b = in[0];
            break;
        case 2:
            a = in[1], r = g = b = in[0];
            break;
        case 3:
            a = 0xFF, r = in[0], g = in[1], b = in[2];
            break;
        default:
            a = in[3], r = in[0], g = in[1], b = in[2];
            break;
        }
        uint8_t* out = m_output + i * 4;
        out[0] = a;
        out[1] = r;
        out[2] = g;
        out[3] = b;
    }
}

int32_t PngDecoder::Decode(uint8_t* output, uint32_t width, uint32_t height)
{
    // output must have room for GetOutputSize() bytes, even though the rows fill less of it before
    // Expand.
    if (!m_headerOk || output == nullptr || width != m_width || height != m_height)
        return WrongOutput;
    const uint32_t idatLength = ReadBe32(m_firstIdat);
    // The two zlib header bytes are read straight from the first IDAT, so both must lie in it.
    if (idatLength < 2)
        return Truncated;
    const uint8_t* zlib = m_firstIdat + 8;
    const uint8_t cmf = zlib[0], flg = zlib[1];
    if ((cmf & 0x0F) != 8)
        return ZlibMethod;
    if ((cmf >> 4) > 7)
        return ZlibWindow;
    // The two bytes as one big-endian number must divide by 31: 0x78 0x9C is 30876, or 31 * 996.
    if ((uint32_t(cmf) * 256 + flg) % 31 != 0)
        return ZlibCheck;
    if (flg & 0x20)
        return ZlibDictionary;
    // For 0x78 this is 1 << 15, the full 32768 bytes. The check above allows no more, so the
    // declared window fits m_window.
    m_windowSize = 1u << ((cmf >> 4) + 8);
    m_windowPos = m_windowFill = 0;
    m_bitBuffer = m_bitCount = 0;
    m_in = zlib + 2;
    // The two header bytes are used up, and the first chunk is already open, hence one fewer chunk
    // to come.
    m_chunkLeft = idatLength - 2;
    m_chunksLeft = m_idatCount - 1;

    FreeRows();
    // Sized for the full image width, which is enough for the rows of any pass.
    m_rowBufferBytes = uint32_t((uint64_t(m_channels) * m_width * m_bitDepth + 7) / 8);
    m_current = static_cast<uint8_t*>(m_heap->Allocate(m_rowBufferBytes, kPngRowTag, 0));
    m_previous = static_cast<uint8_t*>(m_heap->Allocate(m_rowBufferBytes, kPngRowTag, 0));
    if (m_current == nullptr || m_previous == nullptr)
    {
        FreeRows();
        return NoRowBuffers;
    }
    std::memset(m_current, 0, m_rowBufferBytes);
    m_output = output;
    m_imageDone = false;
    // Must run before Inflate, as PutByte needs a pass and its row size; it also clears
    // m_previous.
    StartPass(0);
    int32_t result = Inflate();
    // A stream that ends before the last row has not delivered the image.
    if (result == 0 && !m_imageDone)
        result = DataExhausted;
    FreeRows();
    // On an error the output is left with whatever packed samples had arrived, not expanded.
    if (result != 0)
        return result;
    Expand();
    return 0;
}
