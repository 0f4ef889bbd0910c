/*
 * Builds PNG files in memory, runs them through PngDecoder and compares pixels for sound files and
 * exact result codes for broken ones. Chunk, Ihdr and Png put together the container, Deflate and
 * StoredZlib make the compressed rows that go inside, and Idats splits those over several chunks.
 * DecodeAll then takes a file through ReadHeader and Decode in that order, since Decode needs the
 * size that the header gave, and returns what both reported. It works on a recording heap and
 * checks that nothing stays allocated, so the cases that go through it are also leak checks,
 * failing files included.
 */
#include "render/image/png_decoder.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "core/jobs/job_test_support.h"

namespace
{
#include "render/image/testdata/png_fixtures.inc"

using CountingHeap = jobs_test::RecordingAllocator;

// A, R, G, B of one pixel.
struct Argb
{
    // The order matches the decoder's output bytes, because DecodeAll copies them straight over an
    // array of these. Four single bytes leave no padding, so one Argb is one output pixel.
    uint8_t a, r, g, b;
    bool operator==(const Argb&) const = default;
};

std::string Be32(uint32_t v)
{
    // Most significant byte first, as PNG stores its numbers: 13 becomes 00 00 00 0D. The braces
    // make a string of exactly four chars, so zero bytes are kept.
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string Chunk(const char* type, const std::string& data)
{
    // The length of 4 is given so that the terminator of the literal stays out. The CRC below runs
    // over type and data together but not over the length field.
    std::string body = std::string(type, 4) + data;
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    return Be32(uint32_t(data.size())) + body + Be32(crc);
}

std::string Ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour, uint8_t interlace = 0)
{
    // The data is 13 bytes: two sizes of 4 and five single bytes. Compression and filter method
    // are fixed at 0 here, so the cases that need another value there build the chunk by hand.
    return Chunk("IHDR", Be32(w) + Be32(h) + std::string{char(depth), char(colour), 0, 0, char(interlace)});
}

const std::string kSignature = "\x89PNG\r\n\x1a\n";

std::string Png(const std::string& ihdr, const std::vector<std::string>& chunks)
{
    // The chunks must already carry their length and CRC. IEND is appended in each case, so a file
    // meant to lack it has to be joined without this function.
    std::string out = kSignature + ihdr;
    for (const std::string& c : chunks)
        out += c;
    return out + Chunk("IEND", "");
}

// zlib's own deflate of the filtered rows.
std::string Deflate(const std::string& raw, int level, int strategy = Z_DEFAULT_STRATEGY)
{
    // Zeroed allocator fields make zlib use its own default allocation.
    z_stream z{};
    // Window bits of 15 ask for the 32 KB window and for the zlib header and checksum around the
    // data, which is the form PNG needs. Raw deflate would take a negative value.
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
    // deflateBound gives the worst case for these settings, so one deflate call with Z_FINISH
    // reaches the end of the stream and no output loop is needed.
    std::string out(deflateBound(&z, uLong(raw.size())), '\0');
    // next_in is not const in zlib's default interface, though deflate only reads from it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A zlib stream of stored blocks of at most `block` bytes each, written by hand.
std::string StoredZlib(const std::string& raw, size_t block)
{
    // 0x78 means deflate with a 32 KB window, and 0x7801 = 30721 = 31 * 991 meets the rule that
    // the two header bytes divide by 31.
    std::string out = "\x78\x01";
    size_t at = 0;
    do
    {
        // The loop body runs at least once, so empty input still gets its one final block. A
        // block's length field has 16 bits, so `block` may be 65535 at most.
        const size_t n = std::min(block, raw.size() - at);
        const bool last = at + n == raw.size();
        // Bit 0 marks the last block and the next two bits are 0 for a stored one. The rest of the
        // byte is padding, as a stored block's length starts on a byte boundary.
        out += char(last ? 1 : 0);
        // Length and its complement follow, low byte first: 17 gives 11 00 EE FF.
        out += char(n & 0xFF);
        out += char(n >> 8);
        out += char(~n & 0xFF);
        out += char((~n >> 8) & 0xFF);
        out += raw.substr(at, n);
        at += n;
    } while (at < raw.size());
    // The trailer is the Adler-32 of the uncompressed bytes, started from 1 and, unlike the block
    // lengths, stored high byte first.
    return out + Be32(uint32_t(adler32(1, reinterpret_cast<const Bytef*>(raw.data()), uInt(raw.size()))));
}

std::vector<std::string> Idats(const std::string& zlib, size_t pieces)
{
    std::vector<std::string> out;
    // Rounded up, so `pieces` is a ceiling and not an exact count: 10 bytes in 3 pieces give 4, 4
    // and 2, while 5 bytes in 4 pieces give just three chunks of 2, 2 and 1. `pieces` must not be
    // 0.
    const size_t step = (zlib.size() + pieces - 1) / pieces;
    for (size_t at = 0; at < zlib.size(); at += step)
        out.push_back(Chunk("IDAT", zlib.substr(at, step)));
    return out;
}

struct Decoded
{
    bool header = false;
    int32_t headerResult = 0;
    // Starts at 1 because 0 means success; a file refused at its header then can't pass for a
    // decoded one.
    int32_t result = 1;
    uint32_t width = 0, height = 0;
    std::vector<Argb> pixels;
};

Decoded DecodeAll(const std::string& file)
{
    CountingHeap heap;
    Decoded d;
    {
        // The inner scope destroys the decoder before the heap is checked, so memory that it holds
        // until its end is not counted as a leak.
        PngDecoder decoder(&heap);
        const uint8_t* data = reinterpret_cast<const uint8_t*>(file.data());
        d.header = decoder.ReadHeader(data, data + file.size());
        d.headerResult = decoder.GetHeaderResult();
        if (d.header)
        {
            d.width = decoder.GetWidth();
            d.height = decoder.GetHeight();
            // The buffer has exactly the size the decoder asks for, at four bytes a pixel. A
            // refused header leaves width, height and pixels at their empty defaults.
            std::vector<uint8_t> out(decoder.GetOutputSize());
            d.result = decoder.Decode(out.data(), d.width, d.height);
            d.pixels.resize(out.size() / 4);
            std::memcpy(d.pixels.data(), out.data(), out.size());
        }
    }
    EXPECT_EQ(heap.Outstanding(), 0);
    return d;
}

std::string AsString(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The formulas of make_png_fixtures.sh.
uint8_t FixR(uint32_t x, uint32_t y)
{
    // The cast keeps the low eight bits, so values wrap: x = 30, y = 0 gives 270, stored as 14.
    return uint8_t(x * 9 + y * 4);
}
uint8_t FixG(uint32_t x, uint32_t y)
{
    return uint8_t(x * x + y * 13);
}
uint8_t FixB(uint32_t x, uint32_t y)
{
    return uint8_t((x ^ y) * 5);
}
uint8_t FixA(uint32_t x, uint32_t y)
{
    // Unsigned arithmetic wraps below zero, and the cast still gives the value modulo 256: x = 90,
    // y = 0 gives -15, stored as 241.
    return uint8_t(255 - x * 3 - y * 2);
}
uint8_t FixGrey(uint32_t x, uint32_t y)
{
    return uint8_t(x * 11 + y * 5);
}
} // namespace

TEST(PngDecoder, Signature)
{
    const uint8_t* sig = reinterpret_cast<const uint8_t*>(kSignature.data());
    EXPECT_TRUE(PngDecoder::IsPng(sig, 8));
    // Seven matching bytes are not enough; the whole signature has to be there.
    EXPECT_FALSE(PngDecoder::IsPng(sig, 7));
    // The signature in decimal with its last byte, 10, changed to 11, so a comparison that stops
    // early would fail here.
    const uint8_t wrong[8] = {137, 80, 78, 71, 13, 10, 26, 11};
    EXPECT_FALSE(PngDecoder::IsPng(wrong, 8));
}

TEST(PngDecoder, DecodesFilesOfARealEncoder)
{
    struct Fixture
    {
        const char* name;
        const uint8_t* data;
        size_t size;
        // What the header getters must report for the file, while `pixel` gives the colour
        // expected at x, y.
        uint8_t colour, depth, interlace;
        std::function<Argb(uint32_t, uint32_t)> pixel;
    };
    auto rgb = [](uint32_t x, uint32_t y) { return Argb{0xFF, FixR(x, y), FixG(x, y), FixB(x, y)}; };
    auto rgba = [](uint32_t x, uint32_t y) { return Argb{FixA(x, y), FixR(x, y), FixG(x, y), FixB(x, y)}; };
    auto grey = [](uint32_t x, uint32_t y) {
        return Argb{0xFF, FixGrey(x, y), FixGrey(x, y), FixGrey(x, y)};
    };
    auto greyAlpha = [](uint32_t x, uint32_t y) {
        return Argb{FixA(x, y), FixGrey(x, y), FixGrey(x, y), FixGrey(x, y)};
    };
    // Sub-byte samples come out scaled by 255, 85 and 17.
    auto grey1 = [](uint32_t x, uint32_t y)
    {
        // At x = 1, y = 0 the sample is 1 and comes out as 255.
        const uint8_t v = uint8_t((x * y + x) % 2 * 255);
        return Argb{0xFF, v, v, v};
    };
    auto grey2 = [](uint32_t x, uint32_t y)
    {
        // At x = 1, y = 1 the sample is 3 and comes out as 3 * 85 = 255.
        const uint8_t v = uint8_t((x + 2 * y) % 4 * 85);
        return Argb{0xFF, v, v, v};
    };
    auto grey4 = [](uint32_t x, uint32_t y)
    {
        // At x = 2, y = 1 the sample is 7 and comes out as 7 * 17 = 119.
        const uint8_t v = uint8_t((x * 3 + y) % 16 * 17);
        return Argb{0xFF, v, v, v};
    };
    // Each interlaced file is held to the same formula as its plain twin, so the seven passes must
    // end up at the same pixels.
    const Fixture fixtures[] = {
        {"rgb", kRgbPng, sizeof kRgbPng, 2, 8, 0, rgb},
        {"rgb adam7", kRgbAdam7Png, sizeof kRgbAdam7Png, 2, 8, 1, rgb},
        {"rgba", kRgbaPng, sizeof kRgbaPng, 6, 8, 0, rgba},
        {"rgba adam7", kRgbaAdam7Png, sizeof kRgbaAdam7Png, 6, 8, 1, rgba},
        {"grey8", kGrey8Png, sizeof kGrey8Png, 0, 8, 0, grey},
        {"grey8 adam7", kGrey8Adam7Png, sizeof kGrey8Adam7Png, 0, 8, 1, grey},
        {"grey alpha", kGreyAlphaPng, sizeof kGreyAlphaPng, 4, 8, 0, greyAlpha},
        {"grey alpha adam7", kGreyAlphaAdam7Png, sizeof kGreyAlphaAdam7Png, 4, 8, 1, greyAlpha},
        {"grey1", kGrey1Png, sizeof kGrey1Png, 0, 1, 0, grey1},
        {"grey1 adam7", kGrey1Adam7Png, sizeof kGrey1Adam7Png, 0, 1, 1, grey1},
        {"grey2", kGrey2Png, sizeof kGrey2Png, 0, 2, 0, grey2},
        {"grey2 adam7", kGrey2Adam7Png, sizeof kGrey2Adam7Png, 0, 2, 1, grey2},
        {"grey4", kGrey4Png, sizeof kGrey4Png, 0, 4, 0, grey4},
        {"grey4 adam7", kGrey4Adam7Png, sizeof kGrey4Adam7Png, 0, 4, 1, grey4},
        {"one pixel", kOnePng, sizeof kOnePng, 2, 8, 0, rgb},
    };
    for (const Fixture& f : fixtures)
    {
        SCOPED_TRACE(f.name);
        const std::string file = AsString(f.data, f.size);
        CountingHeap heap;
        // Decoded has no colour type, depth or interlace, so a decoder of its own reads the header
        // for these; DecodeAll then starts afresh for the pixels.
        PngDecoder decoder(&heap);
        ASSERT_TRUE(decoder.ReadHeader(f.data, f.data + f.size));
        EXPECT_EQ(decoder.GetColourType(), f.colour);
        EXPECT_EQ(decoder.GetBitDepth(), f.depth);
        EXPECT_EQ(decoder.GetInterlace(), f.interlace);
        const Decoded d = DecodeAll(file);
        ASSERT_EQ(d.result, 0);
        for (uint32_t y = 0; y < d.height; ++y)
            for (uint32_t x = 0; x < d.width; ++x)
                ASSERT_EQ(d.pixels[y * d.width + x], f.pixel(x, y)) << x << "," << y;
    }
}

TEST(PngDecoder, ZlibStreamsAndStoredBlocksAcrossChunks)
{
    // 13 x 7 RGB rows, unfiltered, so zlib's deflate at every level and hand-made stored blocks
    // all carry the same image; the data is split over several IDAT chunks.
    const uint32_t w = 13, h = 7;
    std::string raw;
    for (uint32_t y = 0; y < h; ++y)
    {
        // Each row starts with filter type 0, so raw holds 7 * (1 + 13 * 3) = 280 bytes.
        raw += '\0';
        for (uint32_t x = 0; x < w; ++x)
            raw += std::string{char(FixR(x, y)), char(FixG(x, y)), char(FixB(x, y))};
    }
    // Level 0 makes zlib emit stored blocks, Z_FIXED rules out dynamic Huffman codes and Z_RLE
    // limits matches to distance 1. By hand, 17 bytes a block makes 17 blocks, the last of 8
    // bytes, and 65535 makes a single one.
    const std::string streams[] = {
        Deflate(raw, 0),        Deflate(raw, 1),     Deflate(raw, 9),        Deflate(raw, 9, Z_FIXED),
        Deflate(raw, 9, Z_RLE), StoredZlib(raw, 17), StoredZlib(raw, 65535),
    };
    for (const std::string& zlib : streams)
    {
        // Many small pieces put chunk borders in the middle of block headers. The 17-byte stored
        // stream has 2 + 17 * 5 + 280 + 4 = 371 bytes, so 40 pieces means steps of 10; the fourth
        // block's header takes bytes 68 to 72, and the border at 70 parts the two bytes of its
        // length.
        for (size_t pieces : {1, 3, 40})
        {
            const Decoded d = DecodeAll(Png(Ihdr(w, h, 8, 2), Idats(zlib, pieces)));
            ASSERT_TRUE(d.header);
            ASSERT_EQ(d.result, 0) << pieces;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    ASSERT_EQ(d.pixels[y * w + x], (Argb{0xFF, FixR(x, y), FixG(x, y), FixB(x, y)}));
        }
    }
}

TEST(PngDecoder, FiltersAndPaethTies)
{
    // Grey 8-bit, 2 x 2 rows given already filtered. Row 0 Sub: 5, +10 -> 5, 15. Row 1 Paeth:
    // left 0 (251 + up 5), then left 0, up 15, upper-left 5: p = 10 ties up and upper-left, and
    // up wins, so 1 + 15 = 16 (upper-left would give 6).
    const std::string raw = std::string("\x01\x05\x0a", 3) + std::string("\x04\xfb\x01", 3);
    Decoded d = DecodeAll(Png(Ihdr(2, 2, 8, 0), {Chunk("IDAT", Deflate(raw, 9))}));
    ASSERT_EQ(d.result, 0);
    // A grey sample is copied to all three colours, so looking at r is enough.
    EXPECT_EQ(d.pixels[0].r, 5);
    EXPECT_EQ(d.pixels[1].r, 15);
    EXPECT_EQ(d.pixels[2].r, 0);
    EXPECT_EQ(d.pixels[3].r, 16);

    // Up on the first row sees zeros; Average rounds down: row 1 = (left + up) / 2 + byte.
    const std::string raw2 = std::string("\x02\x07\x09", 3) + std::string("\x03\x01\x02", 3);
    d = DecodeAll(Png(Ihdr(2, 2, 8, 0), {Chunk("IDAT", Deflate(raw2, 9))}));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.pixels[0].r, 7);
    EXPECT_EQ(d.pixels[1].r, 9);
    // 3 + 1 = 4, which is then the left neighbour of the next pixel: that one averages
    // reconstructed bytes, not filtered ones, and gives 6 + 2 = 8.
    EXPECT_EQ(d.pixels[2].r, 7 / 2 + 1);       // left 0, up 7
    EXPECT_EQ(d.pixels[3].r, (4 + 9) / 2 + 2); // left 4, up 9

    // A 2-bit grey pixel value 2 is 170.
    d = DecodeAll(Png(Ihdr(1, 1, 2, 0), {Chunk("IDAT", Deflate(std::string("\x00\x80", 2), 9))}));
    // The row is filter byte 0 and then 0x80. Samples fill a byte from its high bits, so the top
    // two, binary 10, are the pixel, and 2 * 85 = 170.
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.pixels[0], (Argb{0xFF, 170, 170, 170}));
}

TEST(PngDecoder, CorruptFilesGiveTheirCodes)
{
    const std::string rgbRow = std::string("\x00\x10\x20\x30", 4);
    const std::string good = Deflate(rgbRow, 9);
    const std::string ihdr = Ihdr(1, 1, 8, 2);
    const std::string kTime("\x07\xea\x0c\x1f\x0e\x00\x00", 7); // 2026-12-31 14:00:00
    std::string badCrc = Png(ihdr, {Chunk("IDAT", good)});
    // Past 8 bytes of signature and 8 of length and type, data byte 5 belongs to the height. The
    // stored CRC stays as it was and no longer fits.
    badCrc[8 + 8 + 5] ^= 1; // inside the IHDR data
    std::string badIdatCrc = Png(ihdr, {Chunk("IDAT", good)});
    // IHDR ends at 8 + 25 = 33, and 8 more bytes skip the length and type of IDAT, so this flips a
    // bit in the first compressed byte.
    badIdatCrc[33 + 8] ^= 1;
    // Wraps a damaged stream in a sound container with fitting CRCs, so ReadHeader accepts the
    // file and the fault is left for Decode.
    auto zlibWith = [&](std::string z) { return Png(ihdr, {Chunk("IDAT", z)}); };
    std::string fdict = good;
    // 30752 = 31 * 992, so the header check passes and the dictionary bit alone is at fault.
    fdict[1] = char(0x20); // (0x78 * 256 + 0x20) % 31 == 0, with the dictionary bit
    // The low three bits of 0x07 are all set: last block, type 3, which deflate reserves.
    std::string type3 = good.substr(0, 2) + "\x07";
    // The complement of length 4 is 0xFFFB; the bytes give 0xFFFA.
    std::string storedLength = std::string("\x78\x01", 2) + std::string("\x01\x04\x00\xfa\xff", 5) + rgbRow;
    // From the low end, 0xF5 holds the last-block bit, type 2 for dynamic codes and then 30 in
    // five bits. 257 + 30 = 287 exceeds the 286 literal and length codes that deflate allows.
    std::string tooManyCodes = std::string("\x78\x01", 2) + std::string("\xf5\x00\x00", 3); // HLIT 30 -> 287
    // Dynamic, HLIT 0 HDIST 0 HCLEN 0: four code-length lengths all 0.
    std::string noCodeLengths = std::string("\x78\x01", 2) + std::string("\x05\x00\x00\x00", 4);
    // One RGB pixel needs four bytes, filter type included; this stream unpacks to five.
    std::string tooLong = Deflate(std::string("\x00\x10\x20\x30\x00", 5), 9);
    // Row filters run from 0 to 4.
    std::string badFilter = Deflate(std::string("\x05\x10\x20\x30", 4), 9);
    // Drops the four checksum bytes and the last two bytes of the block, so the input ends before
    // the end-of-block code.
    std::string cut = good.substr(0, good.size() - 6);
    // A fixed block that copies from distance 1 before anything was produced.
    std::string farDistance = std::string("\x78\x01", 2) + std::string("\x03\x02\x00", 3);

    struct Case
    {
        const char* name;
        std::string file;
        int32_t code;
        // True when ReadHeader itself must refuse the file. False when it must accept the file and
        // Decode must return the code, as with faults inside the zlib stream or in a row's filter
        // byte.
        bool atHeader;
    };
    // A few cases sit right at a limit. 16384 RGBA pixels make a row of 65536 bytes, one over
    // 65535. 65536 x 65536 is 2^32 pixels, one too many for 32 bits, though a row at depth 1 is
    // only 8192 bytes. The zlib headers 0x7901 and 0x8801 also fail the division by 31, so their
    // codes require that method and window are judged before the check; 0x7802 leaves remainder 1
    // and has no other fault.
    const Case cases[] = {
        {"short", kSignature + ihdr.substr(0, 20), PngDecoder::Truncated, true},
        {"IHDR length", kSignature + Chunk("IHDR", std::string(12, '\0')) + std::string(10, '\0'),
         PngDecoder::Truncated, true},
        {"IHDR CRC", badCrc, PngDecoder::CrcMismatch, true},
        {"tEXt first", kSignature + Chunk("tEXt", std::string(13, 'a')) + Chunk("IEND", ""),
         PngDecoder::NotIhdrOrBadFilter, true},
        {"palette", Png(Ihdr(1, 1, 8, 3), {Chunk("IDAT", good)}), PngDecoder::BadColourType, true},
        {"16-bit RGBA", Png(Ihdr(1, 1, 16, 6), {Chunk("IDAT", good)}), PngDecoder::BadBitDepth, true},
        {"grey depth 3", Png(Ihdr(1, 1, 3, 0), {Chunk("IDAT", good)}), PngDecoder::BadBitDepth, true},
        {"compression",
         kSignature + Chunk("IHDR", Be32(1) + Be32(1) + std::string("\x08\x02\x01\x00\x00", 5)),
         PngDecoder::BadCompression, true},
        {"filter method",
         kSignature + Chunk("IHDR", Be32(1) + Be32(1) + std::string("\x08\x02\x00\x01\x00", 5)),
         PngDecoder::BadFilterMethod, true},
        {"interlace", Png(Ihdr(1, 1, 8, 2, 2), {Chunk("IDAT", good)}), PngDecoder::BadInterlace, true},
        {"IEND first", Png(ihdr, {}), PngDecoder::MissingChunk, true},
        {"hIST without PLTE", Png(ihdr, {Chunk("hIST", "ab"), Chunk("IDAT", good)}), PngDecoder::MissingChunk,
         true},
        {"IDAT tEXt IDAT",
         Png(ihdr, {Chunk("IDAT", good.substr(0, 3)), Chunk("tEXt", "a"), Chunk("IDAT", good.substr(3))}),
         PngDecoder::OutOfOrder, true},
        {"IDAT ancillary IDAT",
         Png(ihdr, {Chunk("IDAT", good.substr(0, 3)), Chunk("prVt", "a"), Chunk("IDAT", good.substr(3))}),
         PngDecoder::OutOfOrder, true},
        {"PLTE after tRNS", Png(ihdr, {Chunk("tRNS", "a"), Chunk("PLTE", "abc"), Chunk("IDAT", good)}),
         PngDecoder::OutOfOrder, true},
        {"gAMA after PLTE", Png(ihdr, {Chunk("PLTE", "abc"), Chunk("gAMA", "abcd"), Chunk("IDAT", good)}),
         PngDecoder::OutOfOrder, true},
        {"pHYs after IDAT", Png(ihdr, {Chunk("IDAT", good), Chunk("pHYs", "a")}), PngDecoder::OutOfOrder,
         true},
        {"two PLTE", Png(ihdr, {Chunk("PLTE", "abc"), Chunk("PLTE", "abc"), Chunk("IDAT", good)}),
         PngDecoder::Duplicate, true},
        {"sRGB and iCCP", Png(ihdr, {Chunk("sRGB", "a"), Chunk("iCCP", "a"), Chunk("IDAT", good)}),
         PngDecoder::Duplicate, true},
        {"two tIME", Png(ihdr, {Chunk("tIME", kTime), Chunk("tIME", kTime), Chunk("IDAT", good)}),
         PngDecoder::Duplicate, true},
        {"tIME on both sides of IDAT", Png(ihdr, {Chunk("tIME", kTime), Chunk("IDAT", good), Chunk("tIME", kTime)}),
         PngDecoder::Duplicate, true},
        {"critical unknown", Png(ihdr, {Chunk("QUUX", "a"), Chunk("IDAT", good)}),
         PngDecoder::UnknownCritical, true},
        {"IDAT CRC", badIdatCrc, PngDecoder::CrcMismatch, true},
        {"no IEND", kSignature + ihdr + Chunk("IDAT", good), PngDecoder::Truncated, true},
        {"chunk past the end", kSignature + ihdr + Be32(100) + "IDAT" + good, PngDecoder::Truncated, true},
        {"zero width", Png(Ihdr(0, 1, 8, 2), {Chunk("IDAT", good)}), PngDecoder::TooLarge, true},
        {"row over 65535 bytes", Png(Ihdr(16384, 1, 8, 6), {Chunk("IDAT", good)}), PngDecoder::TooLarge,
         true},
        {"pixels beyond 32 bits", Png(Ihdr(65536, 65536, 1, 0), {Chunk("IDAT", good)}), PngDecoder::TooLarge,
         true},
        {"one-byte IDAT", zlibWith(good.substr(0, 1)), PngDecoder::Truncated, false},
        {"zlib method", zlibWith("\x79\x01" + good.substr(2)), PngDecoder::ZlibMethod, false},
        {"zlib window", zlibWith("\x88\x01" + good.substr(2)), PngDecoder::ZlibWindow, false},
        {"zlib check", zlibWith("\x78\x02" + good.substr(2)), PngDecoder::ZlibCheck, false},
        {"zlib dictionary", zlibWith(fdict), PngDecoder::ZlibDictionary, false},
        {"block type 3", zlibWith(type3), PngDecoder::BlockType, false},
        {"data ends", zlibWith(cut), PngDecoder::DataExhausted, false},
        {"stored length", zlibWith(storedLength), PngDecoder::StoredLength, false},
        {"too many codes", zlibWith(tooManyCodes), PngDecoder::TooManyCodes, false},
        {"empty code-length code", zlibWith(noCodeLengths), PngDecoder::EmptyCode, false},
        {"distance before the start", zlibWith(farDistance), PngDecoder::InvalidCode, false},
        {"byte beyond the image", zlibWith(tooLong), PngDecoder::DataBeyondImage, false},
        {"row filter 5", zlibWith(badFilter), PngDecoder::NotIhdrOrBadFilter, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Decoded d = DecodeAll(c.file);
        if (c.atHeader)
        {
            // Decode never ran here, so `result` still has its default and only the header's code
            // counts.
            EXPECT_FALSE(d.header);
            EXPECT_EQ(d.headerResult, c.code);
        }
        else
        {
            ASSERT_TRUE(d.header) << d.headerResult;
            EXPECT_EQ(d.result, c.code);
        }
    }
}

TEST(PngDecoder, AncillaryChunksAreSkippedAndOrderRulesHold)
{
    const std::string good = Deflate(std::string("\x00\x10\x20\x30", 4), 9);
    const std::string ihdr = Ihdr(1, 1, 8, 2);
    // A lower-case first letter marks a chunk as ancillary, so the unknown prVt is passed over
    // where QUUX above is refused. The one-byte tIME also passes, so its contents don't decide.
    // Text chunks may follow IDAT, unlike pHYs.
    const Decoded d = DecodeAll(
        Png(ihdr, {Chunk("gAMA", "abcd"), Chunk("PLTE", "abc"), Chunk("hIST", "ab"), Chunk("prVt", "x"),
                   Chunk("tIME", "t"), Chunk("IDAT", good), Chunk("tEXt", "k"), Chunk("zTXt", "z")}));
    ASSERT_TRUE(d.header) << d.headerResult;
    ASSERT_EQ(d.result, 0);
    // In an RGB file PLTE is only a suggestion, so the pixel keeps its own colour.
    EXPECT_EQ(d.pixels[0], (Argb{0xFF, 0x10, 0x20, 0x30}));
}

TEST(PngDecoder, DecodeRefusesAnOutputOtherThanTheHeadersAndMissingRowBuffers)
{
    // One row of two RGB pixels: 1 + 2 * 3 = 7 zero bytes.
    const std::string file = Png(Ihdr(2, 1, 8, 2), {Chunk("IDAT", Deflate(std::string(7, '\0'), 9))});
    const uint8_t* data = reinterpret_cast<const uint8_t*>(file.data());
    CountingHeap heap;
    PngDecoder decoder(&heap);
    // Room for two pixels of four bytes. The 2 x 2 call below would need 16, so it must be refused
    // before anything is written.
    uint8_t out[8];
    EXPECT_EQ(decoder.Decode(out, 2, 1), PngDecoder::WrongOutput); // no header yet
    ASSERT_TRUE(decoder.ReadHeader(data, data + file.size()));
    EXPECT_EQ(decoder.Decode(out, 1, 1), PngDecoder::WrongOutput);
    EXPECT_EQ(decoder.Decode(out, 2, 2), PngDecoder::WrongOutput);
    heap.FailAt(int64_t(heap.RequestCount()) + 1); // the second row buffer
    // The first row buffer has been granted by then and has to be given back; the Outstanding
    // check below covers this path too.
    EXPECT_EQ(decoder.Decode(out, 2, 1), PngDecoder::NoRowBuffers);
    heap.FailAt(-1);
    // The failed call leaves the header usable, so the same picture decodes without another
    // ReadHeader.
    EXPECT_EQ(decoder.Decode(out, 2, 1), 0);
    // Checked while the decoder is still alive: Decode must release its row buffers itself and not
    // leave them to the destructor.
    EXPECT_EQ(heap.Outstanding(), 0);
    // The decoder is reused for the next picture.
    const std::string other = Png(Ihdr(1, 1, 8, 0), {Chunk("IDAT", Deflate(std::string("\x00\x42", 2), 9))});
    // A second ReadHeader replaces all that the first one set, so Decode now wants 1 x 1 and reads
    // grey instead of RGB.
    ASSERT_TRUE(decoder.ReadHeader(reinterpret_cast<const uint8_t*>(other.data()),
                                   reinterpret_cast<const uint8_t*>(other.data()) + other.size()));
    EXPECT_EQ(decoder.Decode(out, 1, 1), 0);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0x42);
}
