/*
 * Checks the decoder against pictures whose pixels are known beforehand and against files that are
 * wrong in a chosen place. The input comes from two sources: libpng writes whole files from
 * generated samples, and small builders assemble files chunk by chunk around streams from zlib or
 * typed in as bytes. Most tests pass a file to one helper, which creates a decoder, parses the
 * header, decodes only if that returned 0, and destroys the decoder. The fixture compares the
 * heap's block count before and after a test, so a decoder or line buffer left allocated fails it.
 */
#include "netsdk/misc/png_decoder.h"

#include "netsdk/base/counting_net_heap.h"
#include "netsdk/base/net_lib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace
{
using namespace netsdk;
using Bytes = std::vector<uint8_t>;

// --- Files of the real libpng. ---

struct PngShape
{
    uint32_t w, h;
    int colourType, depth;
    bool interlaced;
    size_t idatBytes = 8192; // the encoder's buffer, so its IDAT chunks are at most this long
};

// Colour types 0, 4 and 2 are matched by name and whatever remains counts as 4 channels, which
// suits type 6. A palette picture must not come through here, so WritePng sets its single channel
// itself.
int Channels(int colourType)
{
    return colourType == 0 ? 1 : colourType == 4 ? 2 : colourType == 2 ? 3 : 4;
}

// One sample per channel per pixel, each below 2^depth.
Bytes PngSamples(const PngShape& shape)
{
    const int channels = Channels(shape.colourType);
    Bytes out(size_t(shape.w) * shape.h * channels);
    // The seed depends only on the shape, so a failing case gives the same samples on the next
    // run.
    uint32_t seed = shape.w * 31 + shape.h * 7 + uint32_t(shape.colourType);
    // Samples change in groups of seven: one group in three follows the slow ramp i / 5 and the
    // other two take the seed's upper 16 bits. Indices 0 to 6 are ramp, 7 to 20 noise, 21 to 27
    // ramp again.
    for (size_t i = 0; i < out.size(); ++i)
    {
        seed = seed * 1103515245u + 12345u;
        // Half smooth runs (which the filters and matches take), half noise.
        const uint32_t v = (i / 7) % 3 == 0 ? uint32_t(i / 5) : (seed >> 16);
        // The mask keeps a sample within its depth, for example v & 3 at depth 2. WritePng relies
        // on this when it ORs samples into shared bytes.
        out[i] = uint8_t(v & ((1u << shape.depth) - 1));
    }
    return out;
}

// libpng calls this with successive pieces of the file. The io pointer is the vector given to
// png_set_write_fn, so that vector must outlive the writing.
void PngAppend(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Takes one byte per sample in row order, or an empty vector for a picture of zeros. With palette
// set the samples are indices in a single channel, and depthOverride replaces the shape's depth
// only in the written file.
Bytes WritePng(const PngShape& shape, const Bytes& samples, bool palette = false, int depthOverride = 0)
{
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &file, PngAppend, nullptr);
    png_set_compression_buffer_size(png, shape.idatBytes);
    const int depth = depthOverride != 0 ? depthOverride : shape.depth;
    png_set_IHDR(png, info, shape.w, shape.h, depth, palette ? PNG_COLOR_TYPE_PALETTE : shape.colourType,
                 shape.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (palette)
    {
        // Two entries are enough for the one-bit indices 0 and 1.
        png_color colours[2] = {{0, 0, 0}, {255, 255, 255}};
        png_set_PLTE(png, info, colours, 2);
    }
    png_write_info(png, info);
    // Packed rows, most significant bits first for the small depths.
    const int channels = palette ? 1 : Channels(shape.colourType);
    // Rows end on a whole byte: 13 one-bit pixels are 13 bits, and (13 + 7) / 8 gives 2 bytes, the
    // last three bits staying zero.
    const size_t rowBytes = (size_t(shape.w) * channels * depth + 7) / 8;
    std::vector<Bytes> rows(shape.h, Bytes(rowBytes, 0));
    for (uint32_t y = 0; y < shape.h; ++y)
        for (uint32_t i = 0; i < shape.w * uint32_t(channels); ++i)
        {
            const uint32_t v = samples.empty() ? 0 : samples[size_t(y) * shape.w * channels + i];
            if (depth == 16)
            {
                // Both bytes get the sample, so 9 becomes 0x0909 and the byte order of 16-bit
                // samples makes no difference.
                rows[y][i * 2] = uint8_t(v);
                rows[y][i * 2 + 1] = uint8_t(v);
            }
            else
            {
                // For depth 2 and i = 5 the bit offset is 10, so the sample goes into byte 1,
                // shifted left by 8 - 2 - 2 = 4. At depth 8 the shift is 0. A sample wider than
                // the depth would spill into its neighbour's bits.
                const uint32_t bit = i * uint32_t(depth);
                rows[y][bit / 8] = uint8_t(rows[y][bit / 8] | (v << (8 - depth - bit % 8)));
            }
        }
    // These point into the row vectors, which must not be resized until the image is written.
    std::vector<png_bytep> pointers;
    for (Bytes& row : rows)
        pointers.push_back(row.data());
    // This call takes full rows even for an interlaced picture, as libpng picks out the pixels of
    // the seven passes itself.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

// What the picture must decode to: A, R, G, B, samples scaled by 255, 85 or 17.
Bytes ExpectedArgb(const PngShape& shape, const Bytes& samples)
{
    // The factor is 255 / (2^depth - 1), so the largest sample becomes 255: 1 x 255, 3 x 85 or 15
    // x 17. It is used for grey only, since the other colour types here have depth 8.
    const uint32_t scale = shape.depth == 1 ? 255 : shape.depth == 2 ? 85 : shape.depth == 4 ? 17 : 1;
    const int channels = Channels(shape.colourType);
    Bytes out;
    for (size_t p = 0; p < size_t(shape.w) * shape.h; ++p)
    {
        const uint8_t* s = &samples[p * channels];
        switch (shape.colourType)
        {
        case 0:
            out.insert(out.end(), {255, uint8_t(s[0] * scale), uint8_t(s[0] * scale), uint8_t(s[0] * scale)});
            break;
        case 4:
            out.insert(out.end(), {s[1], s[0], s[0], s[0]});
            break;
        case 2:
            out.insert(out.end(), {255, s[0], s[1], s[2]});
            break;
        // Type 6 stores alpha last in the file, so it moves from the fourth place to the first.
        default:
            out.insert(out.end(), {s[3], s[0], s[1], s[2]});
            break;
        }
    }
    return out;
}

// Meant for well-formed files: it trusts the length fields and does not look at the CRCs. The type
// must have at least four characters.
int CountChunks(const Bytes& file, const char* type)
{
    int count = 0;
    // The first chunk follows the 8-byte signature. Twelve bytes are the smallest chunk, length,
    // type and CRC with no data, so the loop still takes in IEND and stops at the end of the file.
    for (size_t at = 8; at + 12 <= file.size();)
    {
        const uint32_t length = (uint32_t(file[at]) << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
        count += std::memcmp(&file[at + 4], type, 4) == 0;
        // An IHDR at 8 with 13 data bytes leads to 8 + 12 + 13 = 33, where the next chunk starts.
        at += 12 + length;
    }
    return count;
}

struct PngResult
{
    // The decoder's results are 0 or negative, so a 1 left here means that the step was not run.
    int32_t header = 1, decode = 1;
    PngImageInfo info{};
    Bytes pixels;
};

// Parses and, when that succeeds, decodes into a buffer of exactly width x height x 4 bytes.
PngResult DecodePng(const Bytes& file)
{
    PngResult r;
    PngDecoder* d = PngDecoderCreate();
    EXPECT_NE(d, nullptr);
    r.header = PngDecoderParseHeader(d, &r.info, file.data(), file.data() + file.size());
    // The product is taken in 64 bits so that large dimensions cannot wrap below the limit. 2^22
    // pixels keep the output at 16 MB or less, and a larger picture is parsed but leaves decode at
    // 1.
    if (r.header == 0 && uint64_t(r.info.width) * r.info.height <= (1u << 22))
    {
        // The buffer starts as 0xCD rather than zero, so a pixel the decoder skips shows up as a
        // difference instead of passing for black.
        r.pixels.assign(size_t(r.info.width) * r.info.height * 4, 0xCD);
        r.decode = PngDecoderDecode(d, &r.info, r.pixels.data(), r.info.width, r.info.height);
    }
    PngDecoderDestroy(d);
    return r;
}

// A test must destroy its decoders before it returns, as TearDown compares the block count with
// the one SetUp took.
class SdkPngDecoder : public ::testing::Test
{
protected:
    void SetUp() override { m_blocks = CountingNetHeapBlocks(); }
    void TearDown() override { EXPECT_EQ(CountingNetHeapBlocks(), m_blocks) << "memory was not given back"; }
    int64_t m_blocks = 0;
};

TEST_F(SdkPngDecoder, DecodesEveryTypeTheRealEncoderWrites)
{
    // The tiny interlaced shapes give passes without pixels. At width 1, passes 2, 4 and 6 have no
    // columns, and at height 1, passes 3, 5 and 7 have no rows, so the decoder must step over
    // them. The 67-pixel one-bit row ends with three used bits in its ninth byte.
    const PngShape cases[] = {
        {13, 7, 0, 1, false},  {13, 7, 0, 1, true},   {11, 9, 0, 2, false},  {11, 9, 0, 2, true},
        {9, 10, 0, 4, false},  {9, 10, 0, 4, true},   {17, 5, 0, 8, false},  {17, 5, 0, 8, true},
        {10, 11, 4, 8, false}, {10, 11, 4, 8, true},  {23, 13, 2, 8, false}, {23, 13, 2, 8, true},
        {19, 21, 6, 8, false}, {19, 21, 6, 8, true},  {1, 1, 6, 8, true},    {1, 1, 0, 1, true},
        {2, 1, 2, 8, true},    {1, 9, 0, 4, true},    {9, 1, 4, 8, true},    {67, 3, 0, 1, false},
        // Small encoder buffers: the data spreads over many IDAT chunks.
        {40, 30, 2, 8, false, 50}, {40, 30, 6, 8, true, 37}, {31, 17, 0, 2, true, 16},
    };
    for (const PngShape& shape : cases)
    {
        SCOPED_TRACE(testing::Message() << shape.w << "x" << shape.h << " colour " << shape.colourType << " depth "
                                        << shape.depth << (shape.interlaced ? " Adam7" : ""));
        const Bytes samples = PngSamples(shape);
        const Bytes file = WritePng(shape, samples);
        // Without this check a change in how the encoder splits its output could turn these cases
        // into single-chunk ones without notice.
        if (shape.idatBytes < 100)
        {
            ASSERT_GT(CountChunks(file, "IDAT"), 3);
        }
        const PngResult r = DecodePng(file);
        ASSERT_EQ(r.header, 0);
        EXPECT_EQ(r.info.width, shape.w);
        EXPECT_EQ(r.info.height, shape.h);
        EXPECT_EQ(r.info.depth, shape.depth);
        EXPECT_EQ(r.info.colourType, shape.colourType);
        EXPECT_EQ(r.info.interlace, shape.interlaced ? 1 : 0);
        EXPECT_EQ(r.info.compression, 0);
        EXPECT_EQ(r.info.filter, 0);
        ASSERT_EQ(r.decode, 0);
        const Bytes expected = ExpectedArgb(shape, samples);
        // Comparing four bytes at a time and stopping at the first difference names the pixel and
        // shows both values.
        for (size_t i = 0; i < expected.size(); i += 4)
            ASSERT_EQ(Bytes(r.pixels.begin() + long(i), r.pixels.begin() + long(i) + 4),
                      Bytes(expected.begin() + long(i), expected.begin() + long(i) + 4))
                << "pixel " << i / 4;
    }
}

TEST_F(SdkPngDecoder, OneBitGreyAndTheFirstPixel)
{
    // 0 is (255, 0, 0, 0), 1 is (255, 255, 255, 255); the first pixel widens like the rest.
    const PngShape shape{3, 2, 0, 1, false};
    // The two rows pack to 0xA0 (101) and 0x60 (011), and the five low bits of each are padding
    // that must not become pixels.
    const Bytes file = WritePng(shape, {1, 0, 1, 0, 1, 1});
    const PngResult r = DecodePng(file);
    ASSERT_EQ(r.decode, 0);
    const Bytes expected = {255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255,
                            255, 0,   0,   0,   255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(r.pixels, expected);
    // Grey with alpha and truecolour with alpha put alpha first.
    const PngResult ga = DecodePng(WritePng({2, 1, 4, 8, false}, {10, 200, 30, 40}));
    // The samples are grey 10 with alpha 200, then grey 30 with alpha 40. Alpha moves to the front
    // and the grey is written three times.
    EXPECT_EQ(ga.pixels, (Bytes{200, 10, 10, 10, 40, 30, 30, 30}));
    const PngResult rgba = DecodePng(WritePng({1, 1, 6, 8, true}, {1, 2, 3, 4}));
    EXPECT_EQ(rgba.pixels, (Bytes{4, 1, 2, 3}));
}

// Reads the pass sizes straight from the decoder's state after the header parse, so no decode is
// needed. It stands outside the fixture, and the heap count is not compared here.
TEST(SdkPngDecoderPasses, Adam7PassSizes)
{
    // (w+7)>>3, (w+3)>>3, (w+3)>>2, (w+1)>>2, (w+1)>>1, w>>1, w across and (h+7)>>3, (h+7)>>3,
    // (h+3)>>3, (h+3)>>2, (h+1)>>2, (h+1)>>1, h>>1 down, for a 13 x 10 picture.
    const Bytes file = WritePng({13, 10, 0, 8, true}, Bytes(130, 1));
    PngDecoder* d = PngDecoderCreate();
    PngImageInfo info{};
    ASSERT_EQ(PngDecoderParseHeader(d, &info, file.data(), file.data() + file.size()), 0);
    // Multiplied with the heights and added up, 4 + 4 + 4 + 9 + 14 + 30 + 65 gives 130 = 13 x 10:
    // every pixel belongs to exactly one pass.
    const uint32_t widths[7] = {2, 2, 4, 3, 7, 6, 13};
    const uint32_t heights[7] = {2, 2, 1, 3, 2, 5, 5};
    for (int p = 0; p < 7; ++p)
    {
        EXPECT_EQ(d->passWidth[p], widths[p]) << p;
        EXPECT_EQ(d->passHeight[p], heights[p]) << p;
    }
    // The same decoder then parses a plain picture. Pass 0 must cover the whole image and the
    // other six must be cleared, or sizes from the interlaced picture would remain.
    const Bytes plain = WritePng({13, 10, 0, 8, false}, Bytes(130, 1));
    ASSERT_EQ(PngDecoderParseHeader(d, &info, plain.data(), plain.data() + plain.size()), 0);
    EXPECT_EQ(d->passWidth[0], 13u);
    EXPECT_EQ(d->passHeight[0], 10u);
    // The OR is zero only when both width and height are.
    for (int p = 1; p < 7; ++p)
        EXPECT_EQ(d->passWidth[p] | d->passHeight[p], 0u) << p;
    PngDecoderDestroy(d);
}

// --- Files put together by hand, chunk by chunk. ---

void PngPutBe32(Bytes& out, uint32_t v)
{
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// The length counts the data alone, while the CRC covers type and data but not the length. Because
// the sum is computed here, a chunk built from damaged data still has a matching CRC.
Bytes PngChunk(const char* type, const Bytes& data)
{
    Bytes out;
    PngPutBe32(out, uint32_t(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (!data.empty()) // a null pointer would restart the sum
        crc = crc32(crc, data.data(), uInt(data.size()));
    PngPutBe32(out, uint32_t(crc));
    return out;
}

// The optional arguments are not in file order: interlace comes first here but is written last.
// Ihdr(3, 1, 8, 0, 0, 1) therefore sets compression to 1, not interlace. The values are not
// checked, so impossible headers can be made.
Bytes Ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour, uint8_t interlace = 0, uint8_t compression = 0,
           uint8_t filter = 0)
{
    Bytes data;
    PngPutBe32(data, w);
    PngPutBe32(data, h);
    data.insert(data.end(), {depth, colour, compression, filter, interlace});
    return PngChunk("IHDR", data);
}

Bytes PngFile(const std::vector<Bytes>& chunks)
{
    // After these eight signature bytes an IHDR chunk takes 25, so the second chunk begins at
    // offset 33. Several tests below edit bytes by that offset.
    Bytes out = {137, 80, 78, 71, 13, 10, 26, 10};
    for (const Bytes& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

// A zlib stream of the real zlib at a level and strategy.
Bytes ZlibDeflate(const Bytes& raw, int level, int strategy, int windowBits = 15)
{
    // Zeroed allocator fields make zlib use its own.
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
    // The bound is large enough for a single deflate call with Z_FINISH to write the whole stream,
    // which is why Z_STREAM_END is the one accepted result.
    Bytes out(deflateBound(&z, uLong(raw.size())) + 64);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Raw filtered lines of a w x h 8-bit RGB picture (filter type per line cycling 0 to 4).
Bytes RgbLines(uint32_t w, uint32_t h, Bytes* pixels)
{
    // The lines come back as they go into the zlib stream, one filter byte and then w x 3 filtered
    // bytes, so a line of 16 pixels takes 49. The caller's vector is replaced with the ARGB pixels
    // they stand for.
    Bytes raw;
    pixels->clear();
    // The line above the first one counts as zeros, for the encoder and the decoder alike.
    Bytes previous(w * 3, 0);
    for (uint32_t y = 0; y < h; ++y)
    {
        Bytes line(w * 3);
        for (uint32_t i = 0; i < w * 3; ++i)
            line[i] = uint8_t((i * 13 + y * 29 + (i * y) % 7) & 0x3F); // few values: dynamic codes pay
        for (uint32_t x = 0; x < w; ++x)
            pixels->insert(pixels->end(), {255, line[x * 3], line[x * 3 + 1], line[x * 3 + 2]});
        // Filter with type y % 5, as an encoder would.
        const uint8_t type = uint8_t(y % 5);
        raw.push_back(type);
        for (uint32_t i = 0; i < w * 3; ++i)
        {
            // a is the same channel one pixel to the left, b the byte above and c the one above a.
            // Three bytes make a pixel, so a and c are zero for the first three.
            const int a = i >= 3 ? line[i - 3] : 0, b = previous[i], c = i >= 3 ? previous[i - 3] : 0;
            int predictor = 0;
            if (type == 1)
                predictor = a;
            else if (type == 2)
                predictor = b;
            else if (type == 3)
                predictor = (a + b) / 2;
            else if (type == 4)
            {
                // With a = 10, b = 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b is
                // taken. On a tie a goes before b and b before c; the decoder must use the same
                // order or the line and those built on it come out wrong.
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predictor = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
            }
            // The difference is kept modulo 256: 5 - 9 is stored as 252, and adding 9 back gives
            // 261, which is 5 again in a byte.
            raw.push_back(uint8_t(line[i] - predictor));
        }
        // The next line is predicted from the unfiltered bytes, not from those just pushed.
        previous = line;
    }
    return raw;
}

Bytes RgbFile(uint32_t w, uint32_t h, const Bytes& zlib)
{
    return PngFile({Ihdr(w, h, 8, 2), PngChunk("IDAT", zlib), PngChunk("IEND", {})});
}

TEST_F(SdkPngDecoder, InflatesStoredFixedAndDynamicBlocksOfTheRealZlib)
{
    Bytes pixels;
    // Twenty lines use each of the five filter types four times.
    const Bytes raw = RgbLines(45, 20, &pixels);
    struct Case
    {
        const char* what;
        int level, strategy, windowBits;
        int firstBlock; // the block type the stream must begin with
    };
    const Case cases[] = {
        {"stored", 0, Z_DEFAULT_STRATEGY, 15, 0},
        {"fixed", 9, Z_FIXED, 15, 1},
        {"dynamic", 9, Z_DEFAULT_STRATEGY, 15, 2},
        {"dynamic, 512-byte window", 9, Z_DEFAULT_STRATEGY, 9, 2},
        {"dynamic, runs only", 9, Z_RLE, 15, 2},
        {"Huffman codes only", 1, Z_HUFFMAN_ONLY, 15, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Bytes zlib = ZlibDeflate(raw, c.level, c.strategy, c.windowBits);
        // Only the Huffman-only case has level 1. Its block type is left to zlib, so it is not
        // checked.
        if (c.level != 1)
        {
            // Two bytes of zlib header come first. In the third, bit 0 marks the final block and
            // bits 1 and 2 hold the type.
            ASSERT_EQ((zlib[2] >> 1) & 3, c.firstBlock);
        }
        const PngResult r = DecodePng(RgbFile(45, 20, zlib));
        ASSERT_EQ(r.header, 0);
        ASSERT_EQ(r.decode, 0);
        EXPECT_EQ(r.pixels, pixels);
    }
    // Long stored data runs over several stored blocks of at most 65,535 bytes.
    Bytes bigPixels;
    // The raw data is 100 x (1 + 900) = 90,100 bytes, more than one stored block can hold and more
    // than twice the decoder's 32,768-byte window.
    const Bytes bigRaw = RgbLines(300, 100, &bigPixels);
    const PngResult big = DecodePng(RgbFile(300, 100, ZlibDeflate(bigRaw, 0, Z_DEFAULT_STRATEGY)));
    ASSERT_EQ(big.decode, 0);
    EXPECT_EQ(big.pixels, bigPixels);
}

// The zlib stream with its chunk's CRC made right again after a change.
Bytes WithIdat(uint32_t w, uint32_t h, const Bytes& zlib)
{
    return RgbFile(w, h, zlib);
}

// Each stream is put into a file with correct framing and CRCs, so the header parse must succeed
// and the stated result must come from the decode.
TEST_F(SdkPngDecoder, CorruptStreamsGiveTheirResults)
{
    Bytes pixels;
    const Bytes raw = RgbLines(16, 8, &pixels);
    const Bytes stored = ZlibDeflate(raw, 0, Z_DEFAULT_STRATEGY);
    const Bytes fixed = ZlibDeflate(raw, 9, Z_FIXED);
    const Bytes dynamic = ZlibDeflate(raw, 9, Z_DEFAULT_STRATEGY);
    struct Case
    {
        const char* what;
        Bytes zlib;
        int32_t result;
    };
    std::vector<Case> cases;
    // The stream is taken by value, so the shared originals stay intact and calls can be nested.
    auto edit = [](Bytes z, size_t at, uint8_t value) {
        z[at] = value;
        return z;
    };
    // The header: method, window, check, dictionary; each with the check made right unless tested.
    cases.push_back({"method 7", edit(stored, 0, 0x77), kPngZlibMethod});
    // In 0x88 the low digit is method 8 and the high digit means a window of 2^(8 + 8) = 65,536
    // bytes. 0x8800 leaves 3 when divided by 31, so the second byte becomes 28 and the header
    // check passes, leaving the window as the only thing to refuse.
    cases.push_back({"window of 64 KB", edit(edit(stored, 0, 0x88), 1, uint8_t(31 - (0x88 * 256) % 31)), kPngZlibWindow});
    // The two header bytes must be a multiple of 31 as a big-endian number. 0x7801 is 991 x 31,
    // and one more leaves a remainder of 1.
    cases.push_back({"header check", edit(stored, 1, uint8_t(stored[1] + 1)), kPngZlibCheck});
    {
        // FDICT set, FCHECK made right: 0x78 0x20 + check.
        const uint32_t flg = 0x20 | (31 - (0x78 * 256 + 0x20) % 31) % 31;
        // 0x7820 is 992 x 31 already, so the check bits are 0 and the byte stays 0x20, which is
        // just the dictionary flag.
        cases.push_back({"preset dictionary", edit(stored, 1, uint8_t(flg)), kPngZlibDictionary});
    }
    // The low three bits are all set: final block, type 3.
    cases.push_back({"block type 3", edit(stored, 2, 0x07), kPngReservedBlock});
    {
        Bytes z = stored;
        // Byte 2 is the block header, 3 and 4 are LEN, 5 and 6 NLEN. One flipped bit is enough, as
        // NLEN must be the exact complement of LEN.
        z[5] ^= 0x01; // NLEN's first byte
        cases.push_back({"NLEN not the complement", z, kPngStoredLength});
    }
    cases.push_back({"stored, cut", Bytes(stored.begin(), stored.begin() + long(stored.size() / 2)), kPngDataRanOut});
    cases.push_back({"fixed, cut", Bytes(fixed.begin(), fixed.begin() + long(fixed.size() / 2)), kPngDataRanOut});
    cases.push_back({"dynamic, cut", Bytes(dynamic.begin(), dynamic.begin() + long(dynamic.size() / 2)), kPngDataRanOut});
    // After the zlib header four bytes remain, 32 bits. The block's header fields use 17, leaving
    // 15, or five 3-bit code-length lengths.
    cases.push_back({"dynamic, cut in its code lengths", Bytes(dynamic.begin(), dynamic.begin() + 6), kPngDataRanOut});
    // Dynamic headers: HLIT 31 (288 codes); every code-length length 0.
    cases.push_back({"288 literal codes", {0x78, 0x01, 0xFD, 0xFF, 0xFF, 0xFF}, kPngTooManyCodes});
    // 0x05 is a final dynamic block with the smallest counts, and the zeros that follow make its
    // four code-length lengths 0. In the case before, 0xFD has the same type with the five count
    // bits set, 257 + 31 = 288.
    cases.push_back({"empty code-length code", {0x78, 0x01, 0x05, 0x00, 0x00, 0x00, 0x00}, kPngEmptyCodes});
    // Fixed codes: a match of length 3 at distance 1 before any byte was written.
    cases.push_back({"distance past the window", {0x78, 0x01, 0x03, 0x02, 0x00, 0x00}, kPngBadData});
    // Fixed literal/length symbol 286 (code 11000110), which has no meaning.
    cases.push_back({"length symbol 286", {0x78, 0x01, 0x1B, 0x03}, kPngBadData});
    // A dynamic block whose code-length code lengths over-subscribe: four codes of length 1.
    cases.push_back({"over-subscribed code lengths", {0x78, 0x01, 0x05, 0x00, 0x92, 0x04, 0x00}, kPngBadData});
    // A data byte after the last line.
    {
        Bytes more = raw;
        // 49 bytes are one whole line, a filter byte and 16 x 3 samples, so the surplus looks like
        // a valid ninth line and only the picture's height tells that it is too much.
        more.insert(more.end(), raw.begin(), raw.begin() + 49);
        cases.push_back({"a line too many", ZlibDeflate(more, 9, Z_DEFAULT_STRATEGY), kPngTooMuchData});
    }
    // A line filter of 5.
    {
        Bytes bad = raw;
        bad[49 * 3] = 5;
        cases.push_back({"filter type 5", ZlibDeflate(bad, 6, Z_DEFAULT_STRATEGY), kPngNotIhdr});
    }
    // A stream that ends well but short of the picture's last line.
    cases.push_back({"a line too few", ZlibDeflate(Bytes(raw.begin(), raw.end() - 49), 9, Z_DEFAULT_STRATEGY),
                     kPngDataRanOut});
    // The chunk is intact and the header parse accepts it, but the decode needs the two zlib
    // header bytes.
    cases.push_back({"IDAT of one byte", {0x78}, kPngTruncated});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const PngResult r = DecodePng(WithIdat(16, 8, c.zlib));
        ASSERT_EQ(r.header, 0);
        EXPECT_EQ(r.decode, c.result);
    }
    // The Adler-32 at the end is not checked.
    Bytes wrongSum = dynamic;
    // The last four bytes of a zlib stream are its checksum, so this changes no picture data.
    wrongSum.back() ^= 0xFF;
    EXPECT_EQ(DecodePng(WithIdat(16, 8, wrongSum)).decode, 0);
}

TEST_F(SdkPngDecoder, HeaderResults)
{
    // These four zero bytes serve for shapes they could not fill, such as 16,383 pixels of RGBA
    // with an expected 0. The header parse checks the framing of the image data but not its
    // amount.
    const Bytes idat = PngChunk("IDAT", ZlibDeflate(Bytes(4, 0), 9, Z_DEFAULT_STRATEGY));
    const Bytes iend = PngChunk("IEND", {});
    auto file = [&](const Bytes& ihdr) { return PngFile({ihdr, idat, iend}); };
    struct Case
    {
        const char* what;
        Bytes data;
        int32_t result;
    };
    std::vector<Case> cases;
    cases.push_back({"grey 1-bit", file(Ihdr(3, 1, 1, 0)), 0});
    Bytes shortIhdr = file(Ihdr(3, 1, 1, 0));
    // An IHDR chunk takes 4 + 4 + 13 + 4 = 25 bytes, so 24 is one short.
    shortIhdr.resize(8 + 24);
    cases.push_back({"24 bytes after the signature", shortIhdr, kPngTruncated});
    {
        Bytes f = file(Ihdr(3, 1, 1, 0));
        // Offsets 8 to 11 hold the IHDR length, and this turns 13 into 12. The CRC does not cover
        // that field.
        f[11] = 12;
        cases.push_back({"IHDR length 12", f, kPngTruncated});
        Bytes crc = file(Ihdr(3, 1, 1, 0));
        // The IHDR data ends at offset 28, so 30 is the second byte of its CRC.
        crc[30] ^= 1;
        cases.push_back({"IHDR CRC", crc, kPngBadCrc});
    }
    {
        Bytes data;
        PngPutBe32(data, 3);
        PngPutBe32(data, 1);
        data.insert(data.end(), {1, 0, 0, 0, 0});
        // Length, data and CRC suit an IHDR, so only the type can cause the result.
        cases.push_back({"first chunk not IHDR", file(PngChunk("IHDX", data)), kPngNotIhdr});
    }
    cases.push_back({"colour type 1", file(Ihdr(3, 1, 8, 1)), kPngBadColourType});
    cases.push_back({"colour type 7", file(Ihdr(3, 1, 8, 7)), kPngBadColourType});
    cases.push_back({"grey at depth 3", file(Ihdr(3, 1, 3, 0)), kPngBadDepth});
    cases.push_back({"grey at depth 16", file(Ihdr(3, 1, 16, 0)), kPngBadDepth});
    cases.push_back({"RGB at depth 4", file(Ihdr(3, 1, 4, 2)), kPngBadDepth});
    cases.push_back({"grey alpha at depth 1", file(Ihdr(3, 1, 1, 4)), kPngBadDepth});
    cases.push_back({"compression 1", file(Ihdr(3, 1, 8, 0, 0, 1)), kPngBadCompression});
    cases.push_back({"filter method 1", file(Ihdr(3, 1, 8, 0, 0, 0, 1)), kPngBadFilterMethod});
    cases.push_back({"interlace 2", file(Ihdr(3, 1, 8, 0, 2)), kPngBadInterlace});
    // The line length is a 16-bit count: 16,383 RGBA pixels fit, 16,384 do not.
    cases.push_back({"RGBA line of 65,532 bytes", file(Ihdr(16383, 1, 8, 6)), 0});
    cases.push_back({"RGBA line of 65,536 bytes", file(Ihdr(16384, 1, 8, 6)), kPngLineTooLong});
    // At one bit per pixel 524,288 pixels take 65,536 bytes, one more than a uint16_t can hold.
    cases.push_back({"grey 1-bit line of 65,536 bytes", file(Ihdr(524288, 1, 1, 0)), kPngLineTooLong});
    cases.push_back({"width 2^32 - 1", file(Ihdr(0xFFFFFFFF, 1, 8, 2)), kPngLineTooLong});
    // The real encoder's palette and 16-bit files.
    cases.push_back({"palette (libpng)", WritePng({4, 4, 0, 1, false}, Bytes(16, 1), true), kPngBadColourType});
    // The override makes the file 16 bits deep while the samples stay single bytes.
    cases.push_back({"16-bit RGB (libpng)", WritePng({4, 4, 2, 8, false}, Bytes(48, 9), false, 16), kPngBadDepth});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PngDecoder* d = PngDecoderCreate();
        PngImageInfo info{};
        EXPECT_EQ(PngDecoderParseHeader(d, &info, c.data.data(), c.data.data() + c.data.size()), c.result);
        PngDecoderDestroy(d);
    }
}

TEST_F(SdkPngDecoder, ChunkWalkOrderAndRepeats)
{
    Bytes pixels;
    const Bytes zlib = ZlibDeflate(RgbLines(4, 2, &pixels), 9, Z_DEFAULT_STRATEGY);
    const Bytes ihdr = Ihdr(4, 2, 8, 2);
    const Bytes idat = PngChunk("IDAT", zlib);
    const Bytes iend = PngChunk("IEND", {});
    // The three-byte body is not valid content for several of these types, tIME for one. The
    // accepted cases thus also show that the walk judges ancillary chunks by type and place, not
    // by content.
    auto c = [](const char* type) { return PngChunk(type, {1, 2, 3}); };
    struct Case
    {
        const char* what;
        std::vector<Bytes> chunks; // after IHDR
        int32_t result;
    };
    const Bytes plte = PngChunk("PLTE", {0, 0, 0});
    // Some rules reach across types or across the image data: iCCP and sRGB count as one chunk for
    // repeats, and tIME may stand on either side of the IDAT run but only once. A text or tIME
    // chunk after the first IDAT closes the run, and a later IDAT is then out of order.
    const std::vector<Case> cases = {
        {"plain", {idat, iend}, 0},
        {"ancillary chunks in their places",
         {c("cHRM"), c("gAMA"), c("sBIT"), c("sRGB"), plte, c("tRNS"), c("bKGD"), c("hIST"), c("pHYs"), c("sPLT"),
          c("tEXt"), idat, c("zTXt"), c("iTXt"), c("tIME"), iend},
         0},
        {"tIME before the image data", {c("tIME"), idat, iend}, 0},
        {"unknown ancillary chunk", {c("prVt"), idat, iend}, 0},
        {"unknown critical chunk", {c("PRVT"), idat, iend}, kPngUnknownCritical},
        // Only the first letter's case tells.
        {"ancillary, the rest upper case", {c("pRVT"), idat, iend}, 0},
        {"critical, the rest lower case", {c("Prvt"), idat, iend}, kPngUnknownCritical},
        {"second IHDR", {ihdr, idat, iend}, kPngUnknownCritical},
        {"IEND before IDAT", {iend}, kPngMissingChunk},
        {"hIST without PLTE", {c("hIST"), idat, iend}, kPngMissingChunk},
        {"IDAT after a text closed the run", {idat, c("tEXt"), idat, iend}, kPngOutOfOrder},
        {"IDAT after tIME closed the run", {idat, c("tIME"), idat, iend}, kPngOutOfOrder},
        {"PLTE after IDAT", {idat, plte, iend}, kPngOutOfOrder},
        {"PLTE after tRNS", {c("tRNS"), plte, idat, iend}, kPngOutOfOrder},
        {"PLTE after bKGD", {c("bKGD"), plte, idat, iend}, kPngOutOfOrder},
        {"gAMA after PLTE", {plte, c("gAMA"), idat, iend}, kPngOutOfOrder},
        {"cHRM after IDAT", {idat, c("cHRM"), iend}, kPngOutOfOrder},
        {"tRNS after IDAT", {idat, c("tRNS"), iend}, kPngOutOfOrder},
        {"bKGD after IDAT", {idat, c("bKGD"), iend}, kPngOutOfOrder},
        {"hIST after IDAT", {plte, idat, c("hIST"), iend}, kPngOutOfOrder},
        {"pHYs after IDAT", {idat, c("pHYs"), iend}, kPngOutOfOrder},
        {"sPLT after IDAT", {idat, c("sPLT"), iend}, kPngOutOfOrder},
        {"two PLTE", {plte, plte, idat, iend}, kPngRepeated},
        {"two tRNS", {c("tRNS"), c("tRNS"), idat, iend}, kPngRepeated},
        {"two gAMA", {c("gAMA"), c("gAMA"), idat, iend}, kPngRepeated},
        {"two cHRM", {c("cHRM"), c("cHRM"), idat, iend}, kPngRepeated},
        {"two sBIT", {c("sBIT"), c("sBIT"), idat, iend}, kPngRepeated},
        {"iCCP and sRGB", {c("iCCP"), c("sRGB"), idat, iend}, kPngRepeated},
        {"two bKGD", {c("bKGD"), c("bKGD"), idat, iend}, kPngRepeated},
        {"two pHYs", {c("pHYs"), c("pHYs"), idat, iend}, kPngRepeated},
        {"two tIME", {c("tIME"), c("tIME"), idat, iend}, kPngRepeated},
        {"tIME on both sides of the image data", {c("tIME"), idat, c("tIME"), iend}, kPngRepeated},
        {"no IEND", {idat}, kPngTruncated},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        std::vector<Bytes> chunks = {ihdr};
        chunks.insert(chunks.end(), k.chunks.begin(), k.chunks.end());
        const PngResult r = DecodePng(PngFile(chunks));
        EXPECT_EQ(r.header, k.result);
        // Accepted files must also give the same pixels, so the chunks around the image data may
        // not affect the decode.
        if (k.result == 0)
        {
            EXPECT_EQ(r.decode, 0);
            EXPECT_EQ(r.pixels, pixels);
        }
    }
}

TEST_F(SdkPngDecoder, ChunkFraming)
{
    Bytes pixels;
    const Bytes zlib = ZlibDeflate(RgbLines(4, 2, &pixels), 9, Z_DEFAULT_STRATEGY);
    const Bytes good = PngFile({Ihdr(4, 2, 8, 2), PngChunk("IDAT", zlib), PngChunk("IEND", {})});
    // The 8-byte signature and the 25 bytes of IHDR come before it.
    const size_t idatAt = 33;
    struct Case
    {
        const char* what;
        Bytes data;
        int32_t result;
    };
    std::vector<Case> cases;
    {
        Bytes crc = good;
        // This is the first data byte, after four bytes of length and four of type. The CRC is
        // left as it was, so the fault is found by the header parse before anything is inflated.
        crc[idatAt + 8] ^= 0x10;
        cases.push_back({"IDAT CRC", crc, kPngBadCrc});
        cases.push_back({"cut in the IDAT", Bytes(good.begin(), good.begin() + long(idatAt + 10)), kPngTruncated});
        cases.push_back({"cut in the framing", Bytes(good.begin(), good.begin() + long(idatAt + 6)), kPngTruncated});
        // A length whose sum with the framing wraps 32 bits.
        Bytes huge = good;
        // The length becomes 0xFFFFFFF8. With the 12 framing bytes added, a 32-bit sum wraps to 4
        // and would seem to fit, so the decoder has to compare against the bytes that remain.
        huge[idatAt] = huge[idatAt + 1] = huge[idatAt + 2] = 0xFF;
        huge[idatAt + 3] = 0xF8;
        cases.push_back({"length 2^32 - 8", huge, kPngTruncated});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodePng(c.data).header, c.result);
    }
}

TEST_F(SdkPngDecoder, IdatRunSplitAndInterrupted)
{
    // One zlib stream over many IDAT chunks of 1 to 5 bytes (the first holding the stream's two
    // header bytes), one empty, with an unknown ancillary chunk between two of them: the reader
    // steps over every framing.
    Bytes pixels;
    const Bytes zlib = ZlibDeflate(RgbLines(12, 9, &pixels), 9, Z_DEFAULT_STRATEGY);
    std::vector<Bytes> chunks = {Ihdr(12, 9, 8, 2)};
    // The pieces run 2, 3, 4, 5, 1, 2 and so on, so multi-byte fields and Huffman codes fall
    // across chunk borders. The step uses the old piece size before the next one is worked out.
    for (size_t at = 0, piece = 2; at < zlib.size(); at += piece, piece = piece % 5 + 1)
    {
        const size_t n = std::min(piece, zlib.size() - at);
        chunks.push_back(PngChunk("IDAT", Bytes(zlib.begin() + long(at), zlib.begin() + long(at + n))));
        if (at == 0)
            chunks.push_back(PngChunk("IDAT", {}));
        // IHDR and the empty chunk are counted too, so size 5 comes after the third piece and size
        // 9 after the sixth. Both types are unknown, and unlike tEXt or tIME they must leave the
        // IDAT run open.
        if (chunks.size() == 5 || chunks.size() == 9)
            chunks.push_back(PngChunk(chunks.size() == 5 ? "anCi" : "zzZz", {9, 9, 9}));
    }
    // More than 12 chunks means that the loop went past sizes 5 and 9, so both foreign chunks are
    // really in the file.
    ASSERT_GT(chunks.size(), 12u);
    chunks.push_back(PngChunk("IEND", {}));
    const PngResult r = DecodePng(PngFile(chunks));
    ASSERT_EQ(r.header, 0);
    ASSERT_EQ(r.decode, 0);
    EXPECT_EQ(r.pixels, pixels);
    // The first IDAT needs the two header bytes of the stream.
    std::vector<Bytes> split = {Ihdr(12, 9, 8, 2), PngChunk("IDAT", {zlib[0]}),
                                PngChunk("IDAT", Bytes(zlib.begin() + 1, zlib.end())), PngChunk("IEND", {})};
    // The stream is complete across the two chunks and the header parse has no quarrel with it,
    // yet the decode must refuse it.
    EXPECT_EQ(DecodePng(PngFile(split)).decode, kPngTruncated);
}

// The calls share one decoder and their order matters: first without a header, then refused for
// size or memory, then failing in the middle, and last a full decode that shows no earlier failure
// left its mark.
TEST_F(SdkPngDecoder, DecodeCallResults)
{
    const PngShape shape{6, 5, 2, 8, true};
    const Bytes samples = PngSamples(shape);
    const Bytes file = WritePng(shape, samples);
    PngDecoder* d = PngDecoderCreate();
    ASSERT_NE(d, nullptr);
    PngImageInfo info{};
    Bytes out(6 * 5 * 4);
    EXPECT_EQ(PngDecoderDecode(d, &info, out.data(), 6, 5), kPngTruncated) << "no header parsed";
    ASSERT_EQ(PngDecoderParseHeader(d, &info, file.data(), file.data() + file.size()), 0);
    EXPECT_EQ(PngDecoderDecode(d, &info, out.data(), 5, 5), kPngWrongOutputSize);
    EXPECT_EQ(PngDecoderDecode(d, &info, out.data(), 6, 6), kPngWrongOutputSize);
    // Without room for the line buffers; nothing is left behind.
    const int64_t before = CountingNetHeapBlocks();
    // While the refusal is set the line buffers cannot be allocated. It has to be lifted again
    // before the later decodes, which need them.
    CountingNetHeapRefuse(1);
    EXPECT_EQ(PngDecoderDecode(d, &info, out.data(), 6, 5), kPngNoLineMemory);
    CountingNetHeapRefuse(0);
    EXPECT_EQ(CountingNetHeapBlocks(), before);
    // A failed decode frees its buffers too, and the decoder goes on to the next picture.
    Bytes broken = file;
    // Signature, IHDR chunk, the IDAT length and type, and the two zlib header bytes lead to
    // offset 43. XOR with 0x06 flips both type bits, so type 1 becomes 2 and type 2 becomes 1.
    broken[8 + 25 + 8 + 2] ^= 0x06; // the first block's type
    PngImageInfo brokenInfo{};
    Bytes fixedCrc = broken;
    {
        // Make the IDAT CRC right again so only the stream is wrong.
        const uint32_t length = (uint32_t(broken[33]) << 24) | (broken[34] << 16) | (broken[35] << 8) | broken[36];
        // The sum starts at the chunk type, offset 37, and covers it and the data, hence length +
        // 4. The CRC itself begins at 41 + length and is stored highest byte first.
        uLong crc = crc32(0, &broken[37], uInt(length + 4));
        for (int i = 0; i < 4; ++i)
            fixedCrc[41 + length + i] = uint8_t(crc >> (24 - 8 * i));
    }
    ASSERT_EQ(PngDecoderParseHeader(d, &brokenInfo, fixedCrc.data(), fixedCrc.data() + fixedCrc.size()), 0);
    // Any negative result will do, because where the misread stream breaks depends on what its
    // bits happen to mean.
    EXPECT_LT(PngDecoderDecode(d, &brokenInfo, out.data(), 6, 5), 0);
    EXPECT_EQ(CountingNetHeapBlocks(), before);
    ASSERT_EQ(PngDecoderParseHeader(d, &info, file.data(), file.data() + file.size()), 0);
    ASSERT_EQ(PngDecoderDecode(d, &info, out.data(), 6, 5), 0);
    EXPECT_EQ(out, ExpectedArgb(shape, samples));
    EXPECT_EQ(CountingNetHeapBlocks(), before);
    PngDecoderDestroy(d);
}

TEST_F(SdkPngDecoder, IdentifyAndMemoryGroup)
{
    const Bytes signature = {137, 80, 78, 71, 13, 10, 26, 10};
    EXPECT_EQ(PngDecoderIdentify(signature.data(), 8), 1);
    EXPECT_EQ(PngDecoderIdentify(signature.data(), 7), 0);
    for (size_t i = 0; i < 8; ++i)
    {
        // One changed bit in any of the eight bytes must be enough to reject the data.
        Bytes changed = signature;
        changed[i] ^= 0x01;
        EXPECT_EQ(PngDecoderIdentify(changed.data(), 8), 0) << i;
    }
    // The group counts only while the decoder is created. It is popped before the checks, so the
    // values must have been stored in the decoder.
    NetMemGroupPush(NetSelector("pics"), 5);
    PngDecoder* d = PngDecoderCreate();
    NetMemGroupPop();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->memGroup, NetSelector("pics"));
    EXPECT_EQ(d->memGroupUserData, 5u);
    PngDecoderDestroy(d);
    CountingNetHeapRefuse(1);
    // A refused allocation must give null, and the fixture then confirms that no block was kept.
    EXPECT_EQ(PngDecoderCreate(), nullptr);
    CountingNetHeapRefuse(0);
}
} // namespace
