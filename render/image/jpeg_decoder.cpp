/*
 * Decodes baseline JPEG pictures of one or three components into four-byte pixels. ReadHeader
 * walks the segments up to the first scan and remembers where it starts; Decode resumes there, so
 * it needs a successful ReadHeader first and the same input bytes still in memory. A scan holding
 * all components is turned into finished pixels MCU by MCU. Otherwise each scan leaves its raw
 * samples in the output's colour bytes, and these are converted once every component has arrived.
 * The bit reader's position, buffer and counts are members shared by all the entropy decoding
 * methods.
 */
#include "render/image/jpeg_decoder.h"

#include <cstring>

namespace
{
// Natural (row-major) position of the k-th coefficient in zig-zag order.
constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Reads two bytes unchecked; callers make sure they are there.
uint32_t ReadBe16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

uint8_t Clamp(int64_t v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The integer Loeffler-Ligtenberg-Moschytz inverse DCT with 13-bit constants and two extra bits
// of precision kept between the column and row passes; adds the +128 level shift.
constexpr int32_t kConstBits = 13;
// The column pass shifts by 13 - 2 = 11 and so keeps two extra bits. The row pass shifts by 13 + 2
// + 3 = 18, where the 3 is the transform's division by 8.
constexpr int32_t kPass1Bits = 2;
// Each constant is the number in its name times 8192, rounded: 0.298631336 * 8192 gives 2446.
constexpr int64_t kFix0_298631336 = 2446;
constexpr int64_t kFix0_390180644 = 3196;
constexpr int64_t kFix0_541196100 = 4433;
constexpr int64_t kFix0_765366865 = 6270;
constexpr int64_t kFix0_899976223 = 7373;
constexpr int64_t kFix1_175875602 = 9633;
constexpr int64_t kFix1_501321110 = 12299;
constexpr int64_t kFix1_847759065 = 15137;
constexpr int64_t kFix1_961570560 = 16069;
constexpr int64_t kFix2_053119869 = 16819;
constexpr int64_t kFix2_562915447 = 20995;
constexpr int64_t kFix3_072711026 = 25172;

// Adds half before shifting, so halves round up: 12 by 3 bits (1.5) gives 2, and -12 gives -1. n
// must be at least 1.
int64_t Descale(int64_t x, int32_t n)
{
    return (x + (int64_t(1) << (n - 1))) >> n;
}

// One 8-point pass over in[0], in[stride], ... into out[0], out[outStride], ... descaled by shift.
void Idct8(const int64_t* in, int32_t stride, int64_t* out, int32_t outStride, int32_t shift)
{
    // The even half of the transform, from inputs 0, 2, 4 and 6.
    int64_t z2 = in[2 * stride], z3 = in[6 * stride];
    int64_t z1 = (z2 + z3) * kFix0_541196100;
    const int64_t tmp2e = z1 + z3 * -kFix1_847759065;
    const int64_t tmp3e = z1 + z2 * kFix0_765366865;
    z2 = in[0];
    z3 = in[4 * stride];
    // A multiplication instead of a left shift, because the value may be negative.
    const int64_t tmp0e = (z2 + z3) * (int64_t(1) << kConstBits);
    const int64_t tmp1e = (z2 - z3) * (int64_t(1) << kConstBits);
    const int64_t tmp10 = tmp0e + tmp3e;
    const int64_t tmp13 = tmp0e - tmp3e;
    const int64_t tmp11 = tmp1e + tmp2e;
    const int64_t tmp12 = tmp1e - tmp2e;

    // The odd half, from inputs 1, 3, 5 and 7; the products through z1 to z5 are shared to save
    // multiplications.
    int64_t tmp0 = in[7 * stride], tmp1 = in[5 * stride], tmp2 = in[3 * stride], tmp3 = in[1 * stride];
    z1 = tmp0 + tmp3;
    z2 = tmp1 + tmp2;
    z3 = tmp0 + tmp2;
    int64_t z4 = tmp1 + tmp3;
    const int64_t z5 = (z3 + z4) * kFix1_175875602;
    tmp0 *= kFix0_298631336;
    tmp1 *= kFix2_053119869;
    tmp2 *= kFix3_072711026;
    tmp3 *= kFix1_501321110;
    z1 *= -kFix0_899976223;
    z2 *= -kFix2_562915447;
    z3 *= -kFix1_961570560;
    z4 *= -kFix0_390180644;
    z3 += z5;
    z4 += z5;
    tmp0 += z1 + z3;
    tmp1 += z2 + z4;
    tmp2 += z2 + z3;
    tmp3 += z1 + z4;

    // Outputs k and 7 - k are the sum and the difference of the same even and odd terms.
    out[0] = Descale(tmp10 + tmp3, shift);
    out[7 * outStride] = Descale(tmp10 - tmp3, shift);
    out[1 * outStride] = Descale(tmp11 + tmp2, shift);
    out[6 * outStride] = Descale(tmp11 - tmp2, shift);
    out[2 * outStride] = Descale(tmp12 + tmp1, shift);
    out[5 * outStride] = Descale(tmp12 - tmp1, shift);
    out[3 * outStride] = Descale(tmp13 + tmp0, shift);
    out[4 * outStride] = Descale(tmp13 - tmp0, shift);
}

void InverseDct(const int32_t coefficients[64], uint8_t* out, uint32_t outStride)
{
    int64_t in[64], work[64], rows[64];
    for (int i = 0; i < 64; ++i)
        in[i] = coefficients[i];
    for (int column = 0; column < 8; ++column)
    {
        const int64_t* c = in + column;
        // A column with nothing below its first value is flat, and Idct8 would give exactly that
        // value times 4. With a lone first coefficient of 80 the row pass turns 320 into 10, and
        // every sample becomes 138.
        if (c[8] == 0 && c[16] == 0 && c[24] == 0 && c[32] == 0 && c[40] == 0 && c[48] == 0 && c[56] == 0)
        {
            const int64_t dc = c[0] * (int64_t(1) << kPass1Bits);
            for (int r = 0; r < 8; ++r)
                work[r * 8 + column] = dc;
            continue;
        }
        Idct8(c, 8, work + column, 8, kConstBits - kPass1Bits);
    }
    for (int row = 0; row < 8; ++row)
        Idct8(work + row * 8, 1, rows + row * 8, 1, kConstBits + kPass1Bits + 3);
    // Quantised coefficients can overshoot the sample range, hence the clamp after the level
    // shift.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            out[y * outStride + x] = Clamp(rows[y * 8 + x] + 128);
}

// Colour offsets indexed by the raw chroma sample, whose neutral value is 128. The two green parts
// keep four extra bits so that they are rounded once, after being added.
struct ColourTables
{
    int32_t crR[256];
    int32_t cbB[256];
    int32_t cbG[256]; // sixteenths
    int32_t crG[256];
    ColourTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            const double d = i - 128;
            crR[i] = int32_t(1.402 * d);
            cbB[i] = int32_t(1.772 * d);
            cbG[i] = int32_t(-0.34414 * d * 16.0);
            crG[i] = int32_t(-0.71414 * d * 16.0);
        }
    }
};

const ColourTables& Colours()
{
    // Built on the first call; the language makes this initialisation happen once even with
    // several threads.
    static const ColourTables tables;
    return tables;
}

// One output pixel FF, R, G, B from its Y, Cb and Cr samples.
void StorePixel(uint8_t* out, int32_t lum, int32_t b, int32_t r)
{
    // For Y 200, Cb 128, Cr 255, red is 200 + 178, clamped to 255. Green adds -1451 >> 4 = -91 and
    // gives 109, and blue stays 200.
    const ColourTables& t = Colours();
    out[0] = 0xFF;
    out[1] = Clamp(lum + t.crR[r]);
    out[2] = Clamp(lum + ((t.cbG[b] + t.crG[r]) >> 4));
    out[3] = Clamp(lum + t.cbB[b]);
}

// The first marker after a scan's entropy-coded data: neither a stuffed FF 00 nor a restart.
uint32_t PastEntropyData(const uint8_t* data, uint32_t size, uint32_t at)
{
    // Of several FF bytes in a row, the last one before the marker code is returned. Without a
    // marker the result is size, which Parse takes as the end of the data.
    for (; at + 1 < size; ++at)
        if (data[at] == 0xFF && data[at + 1] != 0x00 && data[at + 1] != 0xFF &&
            (data[at + 1] < 0xD0 || data[at + 1] > 0xD7))
            return at;
    return size;
}
} // namespace

bool JpegDecoder::IsJpeg(const uint8_t* data, uint32_t size)
{
    // JFIF sits at offset 6, after the start marker, the segment marker and its length. ReadHeader
    // is less strict and does not ask for this segment.
    return data != nullptr && size >= 16 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF &&
           data[3] == 0xE0 && std::memcmp(data + 6, "JFIF", 4) == 0;
}

int32_t JpegDecoder::ReadHeader(const uint8_t* data, uint32_t size)
{
    // Everything an earlier picture set here is cleared first, so a failed read does not show old
    // values. Huffman tables are marked undefined, which makes DecodeHuffman refuse them until the
    // new file supplies its own.
    m_headerRead = false;
    m_frameSeen = false;
    m_width = m_height = 0;
    m_jfifVersion = 0;
    m_densityUnit = 0;
    m_densityX = m_densityY = 0;
    std::memset(m_components, 0, sizeof m_components);
    for (HuffmanCode& t : m_dc)
        t.defined = false;
    for (HuffmanCode& t : m_ac)
        t.defined = false;
    // Just the pointer is kept; the bytes must stay valid until Decode has returned.
    m_data = data;
    m_size = size;
    if (data == nullptr || size < 16)
        return m_result = TooShort;
    if (data[0] != 0xFF || data[1] != 0xD8)
        return m_result = NoStartOfImage;
    // Starts at 2, just past the start-of-image marker.
    m_result = Parse(2, false);
    m_headerRead = m_result == 0;
    return m_result;
}

int32_t JpegDecoder::Decode(uint8_t* output, uint32_t width, uint32_t height)
{
    // The output must hold width * height * 4 bytes. Writing is clipped to these two numbers, not
    // to the frame's own size.
    if (!m_headerRead || output == nullptr)
        return NoHeader;
    m_output = output;
    m_outputWidth = width;
    m_outputHeight = height;
    // With no lanes marked, Decode can be run again from the same scan position.
    m_scannedLanes = 0;
    m_result = Parse(m_scanPosition, true);
    return m_result;
}

int32_t JpegDecoder::Parse(uint32_t from, bool decode)
{
    uint32_t p = from;
    for (;;)
    {
        // Skips the marker's FF and any fill bytes before it. Starting directly on a marker code
        // works too, which m_scanPosition depends on.
        while (p < m_size && m_data[p] == 0xFF)
            ++p;
        // Scans of some components each: the picture is whole once every component had one.
        const bool scansDone = decode && m_scannedLanes != 0;
        if (p >= m_size || (scansDone && m_data[p] == 0xD9))
        {
            // Running out of bytes counts as the end of the image once a scan has been decoded, so
            // a missing end marker is tolerated then.
            if (!scansDone)
                return SegmentPastEnd;
            // Three components need mask 7; with just the first two scanned it is 3, and the
            // picture is refused.
            if (m_scannedLanes != (1u << m_frameComponentCount) - 1)
                return UnsupportedFrame;
            ConvertPixels();
            return 0;
        }
        const uint8_t marker = m_data[p++];
        if (marker == 0xD9)
            return UnsupportedFrame; // the image ended before a scan
        // These markers stand alone, with no length after them.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        if (m_size - p < 2)
            return SegmentPastEnd;
        const uint32_t length = ReadBe16(m_data + p);
        // The length counts its own two bytes, so less than 2 is invalid. Comparing with the bytes
        // left avoids a sum that could wrap.
        if (length < 2 || length > m_size - p)
            return SegmentPastEnd;
        const uint8_t* body = m_data + p + 2;
        const uint32_t bodyLength = length - 2;
        int32_t result = 0;
        switch (marker)
        {
        case 0xC0:
            result = ParseFrame(body, bodyLength);
            break;
        case 0xC4:
            result = ParseHuffman(body, bodyLength);
            break;
        case 0xDB:
            result = ParseQuantisation(body, bodyLength);
            break;
        case 0xE0:
            // An application segment with another name is skipped.
            if (bodyLength >= 5 && std::memcmp(body, "JFIF", 4) == 0)
            {
                if (bodyLength < 12)
                    return SegmentPastEnd;
                m_jfifVersion = uint16_t(ReadBe16(body + 5));
                if (m_jfifVersion < 0x0100 || m_jfifVersion > 0x0102)
                    return JfifVersion;
                m_densityUnit = body[7];
                m_densityX = uint16_t(ReadBe16(body + 8));
                m_densityY = uint16_t(ReadBe16(body + 10));
            }
            break;
        case 0xDA:
            if (!decode)
            {
                // The scan header is checked now, so Decode meets no surprises in it.
                result = ParseScan(body, bodyLength, p + length);
                if (result != 0)
                    return result;
                // Points at the marker code itself, so that Decode reads this scan header again
                // and sets up the scan afresh.
                m_scanPosition = p - 1;
                return 0;
            }
            result = ParseScan(body, bodyLength, p + length);
            if (result != 0)
                return result;
            // Every component is in this one scan, so finished pixels can be written at once, and
            // whatever follows the scan is not read.
            if (m_scanCount == m_frameComponentCount && m_scannedLanes == 0)
                return DecodeScan(p + length);
            result = DecodeScanIntoPixels(p + length);
            if (result != 0)
                return result;
            // The bit reader keeps its own position, so the next marker is searched for from the
            // start of the scan data. The continue skips the advance below, since p already stands
            // on that marker.
            p = PastEntropyData(m_data, m_size, p + length);
            continue;
        // Other segments are stepped over by length. That includes frame headers other than C0, so
        // a progressive file reaches its scan with no frame seen and is refused there.
        default:
            break;
        }
        if (result != 0)
            return result;
        p += length;
    }
}

int32_t JpegDecoder::ParseFrame(const uint8_t* p, uint32_t length)
{
    if (length < 6)
        return FrameHeader;
    if (p[0] != 8)
        return Precision;
    const uint32_t count = p[5];
    // Six fixed bytes and three per component: 15 for a colour frame.
    if (length != 6 + count * 3)
        return FrameHeader;
    m_height = uint16_t(ReadBe16(p + 1));
    m_width = uint16_t(ReadBe16(p + 3));
    std::memset(m_components, 0, sizeof m_components);
    // Stays false on every early return below, which keeps ParseScan from working on a half-read
    // frame.
    m_frameSeen = false;
    if (count != 1 && count != 3)
        return UnsupportedFrame;
    uint8_t hMax = 1, vMax = 1;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* c = p + 6 + i * 3;
        const uint8_t h = c[1] >> 4, v = c[1] & 15, tq = c[2];
        if (h < 1 || h > 4 || v < 1 || v > 4 || tq >= 16)
            return FrameHeader;
        // Component ids index the array directly, so just 0 to 3 are accepted, each once.
        if (c[0] >= 4 || m_components[c[0]].present)
            return UnsupportedFrame;
        Component& component = m_components[c[0]];
        component.present = true;
        // A lone component is coded block by block whatever its factors say.
        component.h = count == 1 ? 1 : h;
        component.v = count == 1 ? 1 : v;
        component.quant = tq;
        component.lane = uint8_t(i);
        m_frameOrder[i] = c[0];
        hMax = component.h > hMax ? component.h : hMax;
        vMax = component.v > vMax ? component.v : vMax;
    }
    // Needs a second loop because the maxima are known after all components were read. With luma
    // 2x2 and chroma 1x1, each chroma sample covers uh = 2 by uv = 2 pixels. Factors 3 and 2 do
    // not divide and are refused.
    for (uint32_t i = 0; i < count; ++i)
    {
        Component& component = m_components[m_frameOrder[i]];
        if (hMax % component.h != 0 || vMax % component.v != 0)
            return UnsupportedFrame;
        component.uh = uint8_t(hMax / component.h);
        component.uv = uint8_t(vMax / component.v);
    }
    if (m_width == 0 || m_height == 0)
        return UnsupportedFrame;
    m_hMax = hMax;
    m_vMax = vMax;
    // Rounded up, so that a partly covered MCU counts: width 100 with 16-pixel MCUs gives 115 / 16
    // = 7.
    m_mcuColumns = (m_width + 8u * hMax - 1) / (8u * hMax);
    m_mcuRows = (m_height + 8u * vMax - 1) / (8u * vMax);
    m_frameComponentCount = uint8_t(count);
    m_frameSeen = true;
    return 0;
}

int32_t JpegDecoder::ParseHuffman(const uint8_t* p, uint32_t length)
{
    uint32_t at = 0;
    while (at < length)
    {
        // One segment may carry several tables, each with a class and id byte, 16 counts and then
        // the symbols.
        if (length - at < 17)
            return HuffmanTable;
        const uint8_t cls = p[at] >> 4, id = p[at] & 15;
        if (cls > 1 || id > 3)
            return HuffmanTable;
        const uint8_t* counts = p + at + 1;
        uint32_t total = 0;
        for (int i = 0; i < 16; ++i)
            total += counts[i];
        // At most 256 symbols fit the table, and all of them must lie inside the segment.
        if (total > 256 || length - at - 17 < total)
            return HuffmanTable;
        HuffmanCode& t = cls == 0 ? m_dc[id] : m_ac[id];
        std::memcpy(t.symbols, p + at + 17, total);
        // Canonical codes: consecutive within a length, doubled to the next length.
        int32_t code = 0;
        int32_t index = 0;
        for (int len = 1; len <= 16; ++len)
        {
            const int32_t n = counts[len - 1];
            // Added to a code of this length, this gives its symbol index. With two codes of
            // length 2 and one of length 3, the first two are 00 and 01; the third is 100, its
            // offset is 2 - 4 = -2, and 4 - 2 gives index 2.
            t.valueOffset[len] = index - code;
            code += n;
            index += n;
            // More codes than this many bits can express.
            if (code > (1 << len))
                return HuffmanTable;
            // A length without codes gets -1, which no code read can be below or equal to.
            t.maxCode[len] = n != 0 ? code - 1 : -1;
            code <<= 1;
        }
        t.maxCode[17] = 0x7FFFFFFF;
        t.defined = true;
        at += 17 + total;
    }
    return 0;
}

int32_t JpegDecoder::ParseQuantisation(const uint8_t* p, uint32_t length)
{
    uint32_t at = 0;
    while (at < length)
    {
        const bool wide = (p[at] >> 4) != 0;
        const uint8_t id = p[at] & 15;
        // 65 bytes for a table of single bytes, 129 for one of 16-bit values.
        const uint32_t need = 1 + 64 * (wide ? 2 : 1);
        if (length - at < need)
            return QuantisationTable;
        // Kept in zig-zag order as in the file; DecodeBlock multiplies before it moves the
        // coefficient to its natural place.
        for (int k = 0; k < 64; ++k)
            m_quant[id][k] = wide ? uint16_t(ReadBe16(p + at + 1 + 2 * k)) : p[at + 1 + k];
        at += need;
    }
    return 0;
}

int32_t JpegDecoder::ParseScan(const uint8_t* p, uint32_t length, uint32_t dataStart)
{
    (void)dataStart;
    if (!m_frameSeen)
        return UnsupportedFrame;
    // A count byte, two bytes per component and three closing bytes, which are not examined: 10
    // for three components.
    if (length < 1 || length != 1 + 2u * p[0] + 3)
        return ScanFailed;
    const uint32_t count = p[0];
    if (count == 0 || count > m_frameComponentCount)
        return UnsupportedFrame;
    m_scanCount = uint8_t(count);
    bool seen[4] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t id = p[1 + 2 * i];
        const uint8_t td = p[2 + 2 * i] >> 4, ta = p[2 + 2 * i] & 15;
        // A component may appear once in a scan and must come from the frame; table ids go up to
        // 3.
        if (id >= 4 || !m_components[id].present || seen[id] || td > 3 || ta > 3)
            return UnsupportedFrame;
        seen[id] = true;
        m_scanOrder[i] = id;
        m_components[id].dcTable = td;
        m_components[id].acTable = ta;
        // DC prediction starts from zero in each scan.
        m_components[id].predictor = 0;
    }
    return 0;
}

void JpegDecoder::FillBits()
{
    // Valid bits sit at the top of the 32-bit buffer. The loop stops with at least 25 of them,
    // enough for the 16 that a single GetBits call needs at most.
    while (m_bitCount <= 24)
    {
        uint32_t byte = 0;
        bool fill = true;
        if (!m_markerHit && m_position < m_size)
        {
            fill = false;
            byte = m_data[m_position];
            if (byte == 0xFF)
            {
                // An FF as the very last byte is treated as if an end marker followed.
                const uint32_t next = m_position + 1 < m_size ? m_data[m_position + 1] : 0xD9;
                if (next == 0x00)
                {
                    // FF 00 stands for a data byte FF, so both bytes are taken and byte stays FF.
                    m_position += 2;
                }
                else
                {
                    // A marker: stop taking bytes, the rest reads as zeros.
                    m_markerHit = true;
                    byte = 0;
                    fill = true;
                }
            }
            else
            {
                ++m_position;
            }
        }
        // Places the byte right below the valid bits: with 5 of them it is shifted by 19.
        m_bitBuffer |= byte << (24 - m_bitCount);
        m_bitCount += 8;
        // Counts the made-up zero bits at the bottom of the buffer, so that AtRestartMarker can
        // tell them from real data.
        if (fill)
            m_fillBits += 8;
    }
}

// The scan's data stops at a restart marker once the buffer holds nothing but the padding of the
// last byte: the reader fills up to four bytes ahead, so meeting the marker alone does not mean
// the interval's last MCU has been decoded.
bool JpegDecoder::AtRestartMarker() const
{
    // FillBits stops on the marker's first FF without stepping over it, so m_position still points
    // there. The interval length is not taken from the file; the marker itself ends the interval.
    uint32_t p = m_position;
    while (p + 1 < m_size && m_data[p] == 0xFF && m_data[p + 1] == 0xFF)
        ++p; // fill bytes before the marker
    if (p + 1 >= m_size || m_data[p] != 0xFF || m_data[p + 1] < 0xD0 || m_data[p + 1] > 0xD7)
        return false;
    // With 29 bits in the buffer and 24 of them fill, 5 real bits remain, which can be padding.
    // With 8 or more, another MCU is still waiting.
    const uint32_t dataBits = m_bitCount > m_fillBits ? m_bitCount - m_fillBits : 0;
    return dataBits < 8;
}

// Past the marker (and any fill before it) with an empty bit buffer and fresh DC predictors.
void JpegDecoder::TakeRestartMarker()
{
    // Call this after AtRestartMarker returned true; the bytes are not checked again here.
    while (m_data[m_position + 1] == 0xFF)
        ++m_position;
    m_position += 2;
    // Lets FillBits take bytes again.
    m_markerHit = false;
    m_bitBuffer = 0;
    m_bitCount = 0;
    m_fillBits = 0;
    for (Component& c : m_components)
        c.predictor = 0;
}

uint32_t JpegDecoder::GetBits(uint32_t count)
{
    // Without this the shift below would be by 32, which is undefined.
    if (count == 0)
        return 0;
    FillBits();
    const uint32_t value = m_bitBuffer >> (32 - count);
    m_bitBuffer <<= count;
    m_bitCount -= count;
    // Fill lies below the real bits. Taking 8 of 29 bits with 24 fill leaves 21, all of them fill,
    // so the count drops to 21.
    if (m_fillBits > m_bitCount)
        m_fillBits = m_bitCount;
    return value;
}

bool JpegDecoder::DecodeHuffman(const HuffmanCode& table, int32_t* symbol)
{
    if (!table.defined)
        return false;
    int32_t code = 0;
    // Adds one bit at a time until the code is within the largest of its length. In the table
    // traced in ParseHuffman, 1 and 10 are too large and 100 matches, giving index 2.
    for (int len = 1; len <= 16; ++len)
    {
        code = (code << 1) | int32_t(GetBits(1));
        if (code <= table.maxCode[len])
        {
            const int32_t index = table.valueOffset[len] + code;
            if (index < 0 || index > 255)
                return false;
            *symbol = table.symbols[index];
            return true;
        }
    }
    // Sixteen bits without a match mean damaged data, and the scan fails.
    return false;
}

namespace
{
int32_t Extend(uint32_t bits, uint32_t size)
{
    // Smaller values in the lower half are negative: with size 3, bits 010 give 2 - 7 = -5, while
    // 101 stays 5.
    if (size == 0)
        return 0;
    return bits < (1u << (size - 1)) ? int32_t(bits) - int32_t((1u << size) - 1) : int32_t(bits);
}

int32_t ClampCoefficient(int64_t v)
{
    // Holds values to 16 bits, so damaged data cannot make the predictor or the transform's sums
    // grow without limit.
    return int32_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}
} // namespace

bool JpegDecoder::DecodeBlock(Component& c, int32_t coefficients[64])
{
    std::memset(coefficients, 0, 64 * sizeof(int32_t));
    const uint16_t* q = m_quant[c.quant];
    int32_t s;
    // The symbol is the bit length of the DC difference; over 16 would be more than GetBits and
    // Extend are used for.
    if (!DecodeHuffman(m_dc[c.dcTable], &s) || s > 16)
        return false;
    const int64_t predictor = int64_t(c.predictor) + Extend(GetBits(uint32_t(s)), uint32_t(s));
    c.predictor = ClampCoefficient(predictor);
    coefficients[0] = ClampCoefficient(int64_t(c.predictor) * q[0]);
    for (int k = 1; k < 64;)
    {
        int32_t rs;
        if (!DecodeHuffman(m_ac[c.acTable], &rs))
            return false;
        // Symbol 0x23 skips two zero coefficients and then reads a 3-bit value.
        const int32_t run = rs >> 4, size = rs & 15;
        if (size == 0)
        {
            // Size 0 with run 15 means sixteen zeros; with any other run the rest of the block is
            // zero.
            if (run != 15)
                break;
            k += 16;
            continue;
        }
        k += run;
        // A run past the end is pulled back to the last coefficient, which keeps the index inside
        // both tables.
        if (k > 63)
            k = 63;
        coefficients[kZigZag[k]] =
            ClampCoefficient(int64_t(Extend(GetBits(uint32_t(size)), uint32_t(size))) * q[k]);
        ++k;
    }
    return true;
}

void JpegDecoder::WriteMcu(uint32_t mcuX, uint32_t mcuY)
{
    // The roles follow the order in the frame header, not the ids: first Y, then Cb, then Cr.
    const Component& y = m_components[m_frameOrder[0]];
    const bool grey = m_frameComponentCount == 1;
    // A grey picture has no chroma, so these refer to the luma component and the neutral 128 is
    // used below.
    const Component& cb = m_components[m_frameOrder[grey ? 0 : 1]];
    const Component& cr = m_components[m_frameOrder[grey ? 0 : 2]];
    const uint32_t mcuWidth = 8u * m_hMax, mcuHeight = 8u * m_vMax;
    for (uint32_t py = 0; py < mcuHeight; ++py)
    {
        const uint32_t oy = mcuY * mcuHeight + py;
        // MCUs at the right and bottom edges reach past the picture; the surplus is dropped.
        if (oy >= m_outputHeight)
            break;
        for (uint32_t px = 0; px < mcuWidth; ++px)
        {
            const uint32_t ox = mcuX * mcuWidth + px;
            if (ox >= m_outputWidth)
                break;
            // Chroma samples are repeated over the pixels they cover. With 2x2 subsampling, pixel
            // (13, 5) reads column 6 of row 2, index 22 in a plane 8 wide.
            const int32_t lum = y.plane[(py / y.uv) * 8u * y.h + px / y.uh];
            const int32_t b = grey ? 128 : cb.plane[(py / cb.uv) * 8u * cb.h + px / cb.uh];
            const int32_t r = grey ? 128 : cr.plane[(py / cr.uv) * 8u * cr.h + px / cr.uh];
            StorePixel(m_output + (uint64_t(oy) * m_outputWidth + ox) * 4, lum, b, r);
        }
    }
}

void JpegDecoder::PlaceBlock(const Component& c, const uint8_t samples[64], uint32_t blockX, uint32_t blockY)
{
    // Block positions count in the component's own blocks: with uh = 2, block 3 starts at pixel
    // 48.
    const uint32_t x0 = blockX * 8u * c.uh, y0 = blockY * 8u * c.uv;
    for (uint32_t y = 0; y < 8u * c.uv && y0 + y < m_outputHeight; ++y)
    {
        // Byte 0 is left for ConvertPixels; bytes 1 to 3 hold Y, Cb and Cr until then.
        uint8_t* row = m_output + (uint64_t(y0 + y) * m_outputWidth + x0) * 4 + 1 + c.lane;
        for (uint32_t x = 0; x < 8u * c.uh && x0 + x < m_outputWidth; ++x)
            row[x * 4] = samples[(y / c.uv) * 8 + x / c.uh];
    }
}

void JpegDecoder::ConvertPixels()
{
    // Must run once per picture, after all lanes are filled, because a second run would take
    // finished colours for samples.
    for (uint64_t i = 0; i < uint64_t(m_outputWidth) * m_outputHeight; ++i)
    {
        uint8_t* out = m_output + i * 4;
        // The samples are passed by value, so overwriting the same pixel does no harm.
        StorePixel(out, out[1], out[2], out[3]);
    }
}

void JpegDecoder::StartEntropyData(uint32_t dataStart)
{
    // The DC predictors are not reset here; ParseScan has just done that.
    m_position = dataStart;
    m_bitBuffer = 0;
    m_bitCount = 0;
    m_fillBits = 0;
    m_markerHit = false;
}

int32_t JpegDecoder::DecodeScanIntoPixels(uint32_t dataStart)
{
    StartEntropyData(dataStart);
    int32_t coefficients[64];
    uint8_t samples[64];
    // A component alone is coded block by block over its own extent, without the padding blocks
    // an interleaved MCU row would carry; several go by the frame's MCUs.
    const bool alone = m_scanCount == 1;
    const Component& first = m_components[m_scanOrder[0]];
    // For width 100 and luma 2x2, luma alone has (100 + 7) / 8 = 13 blocks in a row, where 7
    // interleaved MCUs would carry 14.
    const uint32_t columns = alone ? ((m_width * first.h + m_hMax - 1) / m_hMax + 7) / 8 : m_mcuColumns;
    const uint32_t rows = alone ? ((m_height * first.v + m_vMax - 1) / m_vMax + 7) / 8 : m_mcuRows;
    for (uint32_t my = 0; my < rows; ++my)
        for (uint32_t mx = 0; mx < columns; ++mx)
        {
            for (uint32_t i = 0; i < m_scanCount; ++i)
            {
                Component& c = m_components[m_scanOrder[i]];
                const uint32_t down = alone ? 1 : c.v, across = alone ? 1 : c.h;
                for (uint32_t by = 0; by < down; ++by)
                    for (uint32_t bx = 0; bx < across; ++bx)
                    {
                        if (!DecodeBlock(c, coefficients))
                            return ScanFailed;
                        InverseDct(coefficients, samples, 8);
                        // Each block goes straight to the output, since the other components may
                        // come in a later scan.
                        PlaceBlock(c, samples, mx * across + bx, my * down + by);
                    }
            }
            if (AtRestartMarker())
                TakeRestartMarker();
        }
    // Marked after the whole scan has decoded, for the completeness test in Parse.
    for (uint32_t i = 0; i < m_scanCount; ++i)
        m_scannedLanes = uint8_t(m_scannedLanes | (1u << m_components[m_scanOrder[i]].lane));
    return 0;
}

int32_t JpegDecoder::DecodeScan(uint32_t dataStart)
{
    StartEntropyData(dataStart);
    int32_t coefficients[64];
    for (uint32_t my = 0; my < m_mcuRows; ++my)
    {
        for (uint32_t mx = 0; mx < m_mcuColumns; ++mx)
        {
            for (uint32_t i = 0; i < m_frameComponentCount; ++i)
            {
                Component& c = m_components[m_frameOrder[i]];
                for (uint32_t by = 0; by < c.v; ++by)
                {
                    for (uint32_t bx = 0; bx < c.h; ++bx)
                    {
                        if (!DecodeBlock(c, coefficients))
                            return ScanFailed;
                        // The plane is 8 * h samples wide and holds one MCU. With h = 2, the
                        // second block of the second row starts at 8 * 16 + 8 = 136.
                        InverseDct(coefficients, c.plane + by * 8u * (8u * c.h) + bx * 8u, 8u * c.h);
                    }
                }
            }
            // Must come before the next MCU, which overwrites the planes.
            WriteMcu(mx, my);
            if (AtRestartMarker())
                TakeRestartMarker();
        }
    }
    return 0;
}
