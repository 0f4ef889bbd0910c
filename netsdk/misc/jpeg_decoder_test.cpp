#include "netsdk/misc/jpeg_decoder.h"

#include "netsdk/base/counting_net_heap.h"
#include "netsdk/base/net_lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "render/image/cjpeg_test_support.h"

namespace
{
using namespace netsdk;

// What the real encoder is asked to write.
struct JpegShape
{
    uint32_t w, h;
    int components;          // 1 grey, 3 colour
    int lumaH, lumaV;        // sampling factors of the first component; the others 1 x 1
    unsigned restartMcus;    // 0: no restart markers
    int quality;
    bool rawYcc = false;     // samples are Y, Cb, Cr as they stand (no colour conversion)
    bool progressive = false;
};

// Smooth gradients with some detail, so the blocks carry AC terms of every kind.
std::vector<uint8_t> JpegSamples(uint32_t w, uint32_t h, int components)
{
    std::vector<uint8_t> out(size_t(w) * h * components);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c)
            {
                seed = seed * 1103515245u + 12345u;
                const int base = int(x * (5 + 3 * c) + y * (7 - 2 * c) + c * 60);
                const int detail = int((seed >> 16) % 23) + ((x / 3 + y / 2) % 2) * 30;
                out[(size_t(y) * w + x) * components + c] = uint8_t((base + detail) % 256);
            }
    return out;
}

std::vector<uint8_t> WriteJpeg(const JpegShape& shape, const std::vector<uint8_t>& samples)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* memory = nullptr;
    unsigned long bytes = 0;
    jpeg_mem_dest(&cinfo, &memory, &bytes);
    cinfo.image_width = shape.w;
    cinfo.image_height = shape.h;
    cinfo.input_components = shape.components;
    cinfo.in_color_space = shape.components == 1 ? JCS_GRAYSCALE : (shape.rawYcc ? JCS_YCbCr : JCS_RGB);
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, shape.quality, TRUE);
    cinfo.comp_info[0].h_samp_factor = shape.lumaH;
    cinfo.comp_info[0].v_samp_factor = shape.lumaV;
    for (int c = 1; c < shape.components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    cinfo.restart_interval = shape.restartMcus;
    if (shape.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(cinfo.next_scanline) * shape.w * shape.components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> file(memory, memory + bytes);
    std::free(memory);
    return file;
}

// The real decoder's answer, with the same integer transform and replicated chroma: R, G, B.
std::vector<uint8_t> ReferenceDecode(const std::vector<uint8_t>& file)
{
    jpeg_decompress_struct dinfo{};
    jpeg_error_mgr jerr{};
    dinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&dinfo);
    jpeg_mem_src(&dinfo, file.data(), file.size());
    jpeg_read_header(&dinfo, TRUE);
    dinfo.dct_method = JDCT_ISLOW;
    dinfo.do_fancy_upsampling = FALSE;
    dinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&dinfo);
    std::vector<uint8_t> out(size_t(dinfo.output_width) * dinfo.output_height * 3);
    while (dinfo.output_scanline < dinfo.output_height)
    {
        JSAMPROW row = out.data() + size_t(dinfo.output_scanline) * dinfo.output_width * 3;
        jpeg_read_scanlines(&dinfo, &row, 1);
    }
    jpeg_finish_decompress(&dinfo);
    jpeg_destroy_decompress(&dinfo);
    return out;
}

constexpr uint8_t kJpegGuard = 0xAB;
constexpr size_t kJpegGuardBytes = 64;

struct JpegDecoded
{
    int32_t header = 1, decode = 1;
    JpegImageInfo info{};
    std::vector<uint8_t> pixels; // width x height x 4, then the guard bytes
};

JpegDecoded DecodeJpeg(const std::vector<uint8_t>& file)
{
    JpegDecoded r;
    JpegDecoder* d = JpegDecoderCreate();
    EXPECT_NE(d, nullptr);
    r.header = JpegDecoderParseHeader(d, &r.info, file.data(), uint32_t(file.size()));
    if (r.header == 0)
    {
        r.pixels.assign(size_t(r.info.width) * r.info.height * 4 + kJpegGuardBytes, kJpegGuard);
        r.decode = JpegDecoderDecode(d, &r.info, r.pixels.data(), r.info.width, r.info.height);
    }
    JpegDecoderDestroy(d);
    return r;
}

class SdkJpegDecoder : public ::testing::Test
{
protected:
    void SetUp() override { m_blocks = CountingNetHeapBlocks(); }
    void TearDown() override { EXPECT_EQ(CountingNetHeapBlocks(), m_blocks) << "a decoder was not given back"; }
    int64_t m_blocks = 0;
};

TEST_F(SdkJpegDecoder, MatchesTheRealDecoderOnItsOwnFiles)
{
    struct Case
    {
        const char* what;
        JpegShape shape;
        int tolerance;
    };
    const Case cases[] = {
        {"4:4:4", {48, 32, 3, 1, 1, 0, 90}, 3},
        {"4:2:0", {64, 48, 3, 2, 2, 0, 85}, 3},
        {"4:2:2", {40, 24, 3, 2, 1, 0, 75}, 3},
        {"4:1:1 at the largest factor", {64, 16, 3, 4, 1, 0, 80}, 3},
        {"4:2:0, odd width and height", {37, 29, 3, 2, 2, 0, 90}, 3},
        {"4:4:4, one pixel", {1, 1, 3, 1, 1, 0, 90}, 3},
        {"4:4:4, odd width", {13, 8, 3, 1, 1, 0, 50}, 3},
        {"4:2:0, restart every MCU", {35, 21, 3, 2, 2, 1, 90}, 3},
        {"4:2:0, restart every third MCU", {70, 40, 3, 2, 2, 3, 70}, 3},
        {"4:4:4, restart every second MCU", {33, 17, 3, 1, 1, 2, 95}, 3},
        {"low quality, large coefficients", {24, 24, 3, 2, 2, 0, 5}, 3},
        // One component: the real decoder gives Y as R = G = B, which is what ours gives too,
        // to the level, as the transforms are the same.
        {"grey", {29, 19, 1, 1, 1, 0, 90}, 0},
        {"grey, restarts", {64, 9, 1, 1, 1, 2, 60}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = WriteJpeg(c.shape, JpegSamples(c.shape.w, c.shape.h, c.shape.components));
        if (c.shape.restartMcus != 0)
        {
            int markers = 0;
            for (size_t i = 0; i + 1 < file.size(); ++i)
                markers += file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7;
            ASSERT_GT(markers, 2) << "the file must carry restart markers";
        }
        const auto expected = ReferenceDecode(file);
        const JpegDecoded got = DecodeJpeg(file);
        ASSERT_EQ(got.header, 0);
        ASSERT_EQ(got.decode, 0);
        ASSERT_EQ(got.info.width, c.shape.w);
        ASSERT_EQ(got.info.height, c.shape.h);
        int worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < size_t(c.shape.w) * c.shape.h; ++i)
        {
            ASSERT_EQ(got.pixels[i * 4], 255) << "pixel " << i << " was not written";
            for (int k = 0; k < 3; ++k)
            {
                const int diff = std::abs(int(got.pixels[i * 4 + 1 + k]) - int(expected[i * 3 + k]));
                if (diff > worst)
                {
                    worst = diff;
                    worstAt = i;
                }
            }
        }
        EXPECT_LE(worst, c.tolerance) << "worst at pixel " << worstAt;
        // Exactly width pixels a row: nothing past the picture is touched.
        for (size_t i = size_t(c.shape.w) * c.shape.h * 4; i < got.pixels.size(); ++i)
            ASSERT_EQ(got.pixels[i], kJpegGuard) << "written past the picture at byte " << i;
    }
}

// cjpeg's sequential files of several scans (its scan scripts): a component alone is coded over
// its own extent without an MCU's padding blocks, some components may share a scan, tables come
// between the scans and restart markers after single blocks. A grey picture with sampling factors
// of 2 is one such lone component.
TEST_F(SdkJpegDecoder, MatchesTheRealDecoderOnCjpegFilesOfSeparateScans)
{
    const uint32_t w = 37, h = 23;
    const std::vector<uint8_t> picture = JpegSamples(w, h, 3);
    struct Case
    {
        const char* args;
        const char* scans;
        size_t scanCount;
    };
    const Case cases[] = {
        {"-sample 2x2", "0;1;2;", 3},        {"-sample 1x1", "0;1;2;", 3},
        {"-sample 2x1", "2;0;1;", 3},        {"-sample 2x2", "0;1 2;", 2},
        {"-sample 2x2", "0 1;2;", 2},        {"-sample 2x2 -restart 1B", "0;1;2;", 3},
        {"-sample 1x2 -restart 3B", "0;1;2;", 3}, {"-grayscale -sample 2x2", "", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.args) + " scans " + c.scans);
        const std::vector<uint8_t> file = CjpegEncode(picture, w, h, std::string("-quality 90 ") + c.args, c.scans);
        ASSERT_FALSE(file.empty()) << "cjpeg (libjpeg-turbo-progs, installed by scripts/deps) must run";
        ASSERT_EQ(CountScans(file), c.scanCount) << "the file has the scans asked for";
        const auto expected = ReferenceDecode(file);
        const JpegDecoded got = DecodeJpeg(file);
        ASSERT_EQ(got.header, 0);
        ASSERT_EQ(got.decode, 0);
        ASSERT_EQ(got.info.width, w);
        ASSERT_EQ(got.info.height, h);
        int worst = 0;
        for (size_t i = 0; i < size_t(w) * h; ++i)
        {
            ASSERT_EQ(got.pixels[i * 4], 255) << "pixel " << i;
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(int(got.pixels[i * 4 + 1 + k]) - int(expected[i * 3 + k])));
        }
        EXPECT_LE(worst, 3);
        for (size_t i = size_t(w) * h * 4; i < got.pixels.size(); ++i)
            ASSERT_EQ(got.pixels[i], kJpegGuard) << "written past the picture at byte " << i;
    }

    // A file that ends after the first of its three scans cannot be decoded.
    std::vector<uint8_t> file = CjpegEncode(picture, w, h, "-quality 90", "0;1;2;");
    ASSERT_EQ(CountScans(file), 3u);
    size_t cut = 2;
    while (cut + 1 < file.size() && !(file[cut] == 0xFF && file[cut + 1] == 0xDA))
        ++cut;
    for (cut += 2; cut + 1 < file.size() && !(file[cut] == 0xFF && (file[cut + 1] == 0xC4 || file[cut + 1] == 0xDA));)
        ++cut;
    file.resize(cut);
    file.push_back(0xFF);
    file.push_back(0xD9);
    ASSERT_EQ(CountScans(file), 1u);
    EXPECT_EQ(DecodeJpeg(file).decode, kJpegBadScan);
}

// Flat pictures at quality 100 come back as the exact Y, Cb, Cr they were written with, so the
// pixels show the conversion itself: R = Y + 1.402 d(Cr), G = Y + ((-0.71414 x 16 d(Cr)) +
// (-0.34414 x 16 d(Cb))) >> 4, B = Y + 1.772 d(Cb), each product truncated toward zero.
TEST_F(SdkJpegDecoder, ColourConversionTruncatesAsWritten)
{
    struct Case
    {
        uint8_t y, cb, cr;
        uint8_t r, g, b;
    };
    const Case cases[] = {
        {100, 90, 200, 200, 61, 33}, // G's sum -613 shifts to -39, not -38
        {128, 128, 128, 128, 128, 128},
        {60, 200, 70, 0, 76, 187},      // R clamps at 0
        {250, 250, 250, 255, 120, 255}, // R and B clamp at 255
        {30, 130, 127, 29, 30, 33},     // R: 1.402 x -1 truncates to -1; G: 11 - 11 = 0
        {200, 20, 240, 255, 157, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.y) * 1000000 + int(c.cb) * 1000 + c.cr);
        JpegShape shape{16, 16, 3, 1, 1, 0, 100, true};
        std::vector<uint8_t> samples(16 * 16 * 3);
        for (size_t i = 0; i < samples.size(); i += 3)
        {
            samples[i] = c.y;
            samples[i + 1] = c.cb;
            samples[i + 2] = c.cr;
        }
        const JpegDecoded got = DecodeJpeg(WriteJpeg(shape, samples));
        ASSERT_EQ(got.decode, 0);
        for (size_t i : {size_t(0), size_t(137), size_t(255)})
        {
            EXPECT_EQ(got.pixels[i * 4 + 0], 255);
            EXPECT_EQ(got.pixels[i * 4 + 1], c.r);
            EXPECT_EQ(got.pixels[i * 4 + 2], c.g);
            EXPECT_EQ(got.pixels[i * 4 + 3], c.b);
        }
    }
}

// 4:2:0 with a flat Y: every chroma sample covers one aligned 2 x 2 group of pixels.
TEST_F(SdkJpegDecoder, FourTwoZeroReplicatesChromaOverTwoByTwo)
{
    const uint32_t w = 32, h = 16;
    std::vector<uint8_t> samples(w * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            uint8_t* s = &samples[(y * w + x) * 3];
            s[0] = 128;
            s[1] = uint8_t(60 + (x / 2) * 9);
            s[2] = uint8_t(200 - (y / 2) * 11 - (x / 2) * 2);
        }
    const JpegDecoded got = DecodeJpeg(WriteJpeg({w, h, 3, 2, 2, 0, 100, true}, samples));
    ASSERT_EQ(got.decode, 0);
    int distinctGroups = 0;
    for (uint32_t y = 0; y < h; y += 2)
        for (uint32_t x = 0; x < w; x += 2)
        {
            const uint8_t* p = &got.pixels[(y * w + x) * 4];
            for (uint32_t dy = 0; dy < 2; ++dy)
                for (uint32_t dx = 0; dx < 2; ++dx)
                    ASSERT_EQ(std::memcmp(p, &got.pixels[((y + dy) * w + x + dx) * 4], 4), 0)
                        << x + dx << "," << y + dy;
            if (x > 0)
                distinctGroups += std::memcmp(p, p - 8, 4) != 0;
        }
    EXPECT_GT(distinctGroups, 40) << "neighbouring groups carry their own chroma";
}

// The transform against the cosine sum it stands for, on blocks of every kind of coefficient.
TEST(SdkJpegIdct, FollowsTheInverseCosineTransform)
{
    // A DC-only block: the column pass fills DC << 2, the row pass takes 18 bits off.
    int32_t block[64] = {};
    uint8_t out[64];
    block[0] = 80;
    JpegIdctBlock(block, out, 1, 8);
    for (uint8_t v : out)
        ASSERT_EQ(v, 138);
    block[0] = -2000;
    JpegIdctBlock(block, out, 1, 8);
    EXPECT_EQ(out[0], 0) << "clamped";

    uint32_t seed = 7;
    for (int trial = 0; trial < 300; ++trial)
    {
        for (int i = 0; i < 64; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // Mostly low frequencies, as in pictures, with a few large terms anywhere.
            const int range = (i < 10 ? 400 : 60) + (trial % 7 == 0 ? 600 : 0);
            block[i] = (seed >> 8) % 5 == 0 ? int32_t((seed >> 12) % (2 * range)) - range : 0;
        }
        uint8_t got[8 * 16];
        std::memset(got, 0, sizeof got);
        // Into a buffer of another stride, as the MCU buffer lanes are.
        JpegIdctBlock(block, got, 2, 16);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                double sum = 0;
                for (int v = 0; v < 8; ++v)
                    for (int u = 0; u < 8; ++u)
                    {
                        const double cu = u == 0 ? std::sqrt(0.5) : 1.0, cv = v == 0 ? std::sqrt(0.5) : 1.0;
                        sum += cu * cv * block[v * 8 + u] * std::cos((2 * x + 1) * u * M_PI / 16) *
                               std::cos((2 * y + 1) * v * M_PI / 16);
                    }
                const double exact = std::clamp(sum / 4 + 128, 0.0, 255.0);
                ASSERT_NEAR(got[y * 16 + x * 2], exact, 1.01) << "trial " << trial << " at " << x << "," << y;
            }
    }
}

// Segment positions in a file of the real encoder.
size_t JpegFindMarker(const std::vector<uint8_t>& file, uint8_t marker)
{
    for (size_t i = 2; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == marker)
            return i;
    ADD_FAILURE() << "no marker " << int(marker);
    return 0;
}

void JpegPutBe16(std::vector<uint8_t>& file, size_t at, uint16_t value)
{
    file[at] = uint8_t(value >> 8);
    file[at + 1] = uint8_t(value);
}

// A segment inserted before the one at `before`.
std::vector<uint8_t> JpegInsert(const std::vector<uint8_t>& file, size_t before, const std::vector<uint8_t>& segment)
{
    std::vector<uint8_t> out(file.begin(), file.begin() + long(before));
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), file.begin() + long(before), file.end());
    return out;
}

TEST_F(SdkJpegDecoder, HeaderWalkResults)
{
    const auto good = WriteJpeg({24, 16, 3, 2, 2, 0, 80}, JpegSamples(24, 16, 3));
    const size_t app0 = JpegFindMarker(good, 0xE0), dqt = JpegFindMarker(good, 0xDB), dht = JpegFindMarker(good, 0xC4),
                 sof = JpegFindMarker(good, 0xC0);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        int32_t identify, header;
    };
    std::vector<Case> cases;
    cases.push_back({"the real encoder's file", good, 1, 0});
    cases.push_back({"15 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 15), 0, kJpegTooShort});
    {
        auto f = good;
        f[1] = 0xD9;
        cases.push_back({"no FF D8", f, 0, kJpegNoStartOfImage});
    }
    for (uint16_t version : {0x0100, 0x0102, 0x0103, 0x00FF})
    {
        auto f = good;
        JpegPutBe16(f, app0 + 4 + 5, version);
        const bool ok = version >= 0x0100 && version <= 0x0102;
        cases.push_back({"JFIF version", f, ok ? 1 : 0, ok ? 0 : kJpegBadJfifVersion});
    }
    {
        // Cut inside the quantization tables: that segment passes the end. Identify stops at the
        // JFIF header before it, so it still says yes.
        cases.push_back({"cut in a segment", std::vector<uint8_t>(good.begin(), good.begin() + long(dqt) + 30), 1,
                         kJpegSegmentPastEnd});
        auto f = good;
        f[app0 + 2] = 0xFF;
        cases.push_back({"JFIF length past the end", f, 0, kJpegSegmentPastEnd});
    }
    // Every segment parses but no scan follows: not a picture, though identify found nothing wrong.
    cases.push_back({"no start of scan", std::vector<uint8_t>(good.begin(), good.begin() + long(JpegFindMarker(good, 0xDA))),
                     1, kJpegNoHeader});
    // Quantization tables: 16-bit entries and several tables in one segment parse; the segment
    // must be used up exactly.
    {
        std::vector<uint8_t> seg = {0xFF, 0xDB, 0x00, 2 + 129 + 65, 0x12};
        for (int i = 0; i < 64; ++i)
            seg.insert(seg.end(), {0x00, uint8_t(1 + i)});
        seg.push_back(0x03);
        for (int i = 0; i < 64; ++i)
            seg.push_back(uint8_t(2 + i));
        cases.push_back({"16-bit and 8-bit tables", JpegInsert(good, sof, seg), 1, 0});
        auto shortSeg = seg;
        shortSeg[3] = uint8_t(shortSeg[3] - 1);
        shortSeg.pop_back();
        cases.push_back({"table cut by the length", JpegInsert(good, sof, shortSeg), 1, kJpegBadQuantTables});
        auto longSeg = seg;
        longSeg[3] = uint8_t(longSeg[3] + 1);
        longSeg.push_back(0x00);
        cases.push_back({"a byte left over", JpegInsert(good, sof, longSeg), 1, kJpegBadQuantTables});
    }
    // Huffman tables.
    {
        auto badBits = good;
        badBits[dht + 4] |= 0x04;
        cases.push_back({"Huffman id bit 2", badBits, 1, kJpegBadHuffmanTables});
        auto badClass = good;
        badClass[dht + 4] |= 0x20;
        cases.push_back({"Huffman class bit 5", badClass, 1, kJpegBadHuffmanTables});
        // Three codes of length 1 cannot exist.
        std::vector<uint8_t> over = {0xFF, 0xC4, 0x00, 2 + 1 + 16 + 3, 0x01, 3};
        over.insert(over.end(), 15, 0);
        over.insert(over.end(), {1, 2, 3});
        cases.push_back({"over-subscribed lengths", JpegInsert(good, sof, over), 1, kJpegBadHuffmanTables});
        // Two codes of length 1 fill the space exactly and are fine.
        std::vector<uint8_t> full = {0xFF, 0xC4, 0x00, 2 + 1 + 16 + 2, 0x13, 2};
        full.insert(full.end(), 15, 0);
        full.insert(full.end(), {1, 2});
        cases.push_back({"complete code of two", JpegInsert(good, sof, full), 1, 0});
        auto leftover = full;
        leftover[3] = uint8_t(leftover[3] + 1);
        leftover.push_back(0x00);
        cases.push_back({"a byte left over", JpegInsert(good, sof, leftover), 1, kJpegBadHuffmanTables});
    }
    // Frame header (identify has stopped at the JFIF header before it).
    {
        auto precision = good;
        precision[sof + 4] = 12;
        cases.push_back({"12-bit samples", precision, 1, kJpegBadPrecision});
        auto length = good;
        JpegPutBe16(length, sof + 2, uint16_t(((good[sof + 2] << 8) | good[sof + 3]) - 1));
        cases.push_back({"frame length one short", length, 1, kJpegBadFrame});
        auto factor = good;
        factor[sof + 2 + 8 + 1] = 0x51; // first component 5 x 1
        cases.push_back({"sampling factor 5", factor, 1, kJpegBadFrame});
        auto zero = good;
        zero[sof + 2 + 8 + 1] = 0x10;
        cases.push_back({"sampling factor 0", zero, 1, kJpegBadFrame});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        JpegDecoder* d = JpegDecoderCreate();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(JpegDecoderIdentify(d, c.file.data(), uint32_t(c.file.size())), c.identify);
        JpegImageInfo info{};
        EXPECT_EQ(JpegDecoderParseHeader(d, &info, c.file.data(), uint32_t(c.file.size())), c.header);
        if (c.header == 0)
        {
            EXPECT_EQ(info.data, c.file.data());
            EXPECT_EQ(info.size, c.file.size());
            EXPECT_EQ(info.width, 24u);
            EXPECT_EQ(info.height, 16u);
            EXPECT_EQ(d->mcusPerRow, 2u);
            EXPECT_EQ(d->mcuRows, 1u);
            EXPECT_GE(d->jfifVersion, 0x0100);
            EXPECT_LE(d->jfifVersion, 0x0102);
        }
        else
        {
            // No decode follows a header that did not reach the start of scan.
            std::vector<uint8_t> out(24 * 16 * 4);
            EXPECT_EQ(JpegDecoderDecode(d, &info, out.data(), 24, 16), kJpegNoHeader);
        }
        JpegDecoderDestroy(d);
    }
}

TEST_F(SdkJpegDecoder, IdentifyWithoutJfifHeader)
{
    // Identify ends at the start of scan, or at the end of the data, as long as nothing failed.
    auto f = WriteJpeg({8, 8, 1, 1, 1, 0, 80}, JpegSamples(8, 8, 1));
    const size_t app0 = JpegFindMarker(f, 0xE0);
    f[app0 + 4] = 'X'; // no longer a JFIF header: skipped
    JpegDecoder* d = JpegDecoderCreate();
    EXPECT_EQ(JpegDecoderIdentify(d, f.data(), uint32_t(f.size())), 1);
    const size_t sos = JpegFindMarker(f, 0xDA);
    EXPECT_EQ(JpegDecoderIdentify(d, f.data(), uint32_t(sos)), 1) << "ends at the end of the data";
    std::vector<uint8_t> bad(f.begin(), f.begin() + long(sos));
    bad[JpegFindMarker(bad, 0xC0) + 4] = 12;
    EXPECT_EQ(JpegDecoderIdentify(d, bad.data(), uint32_t(bad.size())), 0);
    JpegDecoderDestroy(d);
}

TEST_F(SdkJpegDecoder, DecodeResults)
{
    const JpegShape shape{24, 16, 3, 2, 2, 0, 80};
    const auto good = WriteJpeg(shape, JpegSamples(24, 16, 3));
    JpegDecoder* d = JpegDecoderCreate();
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> out(24 * 16 * 4);
    JpegImageInfo info{good.data(), uint32_t(good.size()), 24, 16};
    EXPECT_EQ(JpegDecoderDecode(d, &info, out.data(), 24, 16), kJpegNoHeader) << "before any header";

    ASSERT_EQ(JpegDecoderParseHeader(d, &info, good.data(), uint32_t(good.size())), 0);
    EXPECT_EQ(JpegDecoderDecode(d, &info, out.data(), 23, 16), kJpegWrongOutputSize);
    EXPECT_EQ(JpegDecoderDecode(d, &info, out.data(), 24, 17), kJpegWrongOutputSize);
    EXPECT_EQ(JpegDecoderDecode(d, &info, out.data(), 24, 16), 0);
    EXPECT_EQ(JpegDecoderDecode(d, &info, out.data(), 24, 16), kJpegNoHeader) << "the last walk decoded";
    // The same decoder takes the next picture.
    const auto grey = WriteJpeg({9, 5, 1, 1, 1, 0, 80}, JpegSamples(9, 5, 1));
    ASSERT_EQ(JpegDecoderParseHeader(d, &info, grey.data(), uint32_t(grey.size())), 0);
    EXPECT_EQ(info.width, 9u);
    EXPECT_EQ(JpegDecoderDecode(d, &info, out.data(), 9, 5), 0);

    const size_t sos = JpegFindMarker(good, 0xDA);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    {
        // Cut in the middle of the entropy-coded data: the reader stops at the end.
        cases.push_back({"cut scan", std::vector<uint8_t>(good.begin(), good.begin() + long(sos + (good.size() - sos) / 2))});
        auto id4 = good;
        id4[sos + 5] = 4; // first scan component
        cases.push_back({"scan component id 4", id4});
        auto absent = good;
        absent[sos + 5] = 0; // a component the frame does not have
        cases.push_back({"scan component not in the frame", absent});
        auto table = good;
        table[sos + 6] = 0x40; // DC table 4
        cases.push_back({"scan table 4", table});
        auto undefined = good;
        undefined[sos + 6] = 0x23; // DC table 2 and AC table 3, never defined
        cases.push_back({"tables never defined", undefined});
        auto count = good;
        count[sos + 4] = 5;
        cases.push_back({"five scan components", count});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(JpegDecoderParseHeader(d, &info, c.file.data(), uint32_t(c.file.size())), 0);
        EXPECT_EQ(JpegDecoderDecode(d, &info, out.data(), 24, 16), kJpegBadScan);
    }
    JpegDecoderDestroy(d);
}

// A hand-made 8 x 8 grey picture whose one block is all zero bits: DC category 0, then the end
// of block, each a 1-bit code 0. The AC table is defined or not.
std::vector<uint8_t> ZeroBitsPicture(bool defineAcTable)
{
    std::vector<uint8_t> f = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 67, 0x00};
    f.insert(f.end(), 64, 1);
    f.insert(f.end(), {0xFF, 0xC0, 0x00, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0});
    for (uint8_t tableClass : {uint8_t(0x00), uint8_t(0x11)})
    {
        if (tableClass == 0x11 && !defineAcTable)
            continue;
        f.insert(f.end(), {0xFF, 0xC4, 0x00, 20, tableClass, 1});
        f.insert(f.end(), 15, 0);
        f.push_back(0x00); // the one symbol: DC category 0, or AC end of block
    }
    f.insert(f.end(), {0xFF, 0xDA, 0x00, 8, 1, 1, 0x01, 0, 63, 0, 0x00, 0x00, 0xFF, 0xD9});
    return f;
}

TEST_F(SdkJpegDecoder, ATableNoSegmentDefinedMatchesNoCode)
{
    const JpegDecoded defined = DecodeJpeg(ZeroBitsPicture(true));
    ASSERT_EQ(defined.header, 0);
    ASSERT_EQ(defined.decode, 0);
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ(std::memcmp(&defined.pixels[i * 4], "\xFF\x80\x80\x80", 4), 0) << i;
    const JpegDecoded undefined = DecodeJpeg(ZeroBitsPicture(false));
    ASSERT_EQ(undefined.header, 0);
    EXPECT_EQ(undefined.decode, kJpegBadScan);
}

TEST_F(SdkJpegDecoder, ProgressiveParsesAsAnEmptyPicture)
{
    JpegShape shape{32, 32, 3, 2, 2, 0, 80};
    shape.progressive = true;
    const auto file = WriteJpeg(shape, JpegSamples(32, 32, 3));
    JpegDecoder* d = JpegDecoderCreate();
    JpegImageInfo info{};
    EXPECT_EQ(JpegDecoderIdentify(d, file.data(), uint32_t(file.size())), 1);
    ASSERT_EQ(JpegDecoderParseHeader(d, &info, file.data(), uint32_t(file.size())), 0);
    EXPECT_EQ(info.width, 0u);
    EXPECT_EQ(info.height, 0u);
    EXPECT_EQ(JpegDecoderDecode(d, &info, nullptr, 0, 0), 0);
    JpegDecoderDestroy(d);
}

TEST_F(SdkJpegDecoder, RestartsClearThePredictions)
{
    // Remove every restart marker from a file written with them: the intervals then run into
    // each other without the predictions being cleared, so the picture changes (or fails).
    const JpegShape shape{64, 16, 3, 1, 1, 1, 90};
    const auto samples = JpegSamples(64, 16, 3);
    const auto file = WriteJpeg(shape, samples);
    std::vector<uint8_t> stripped;
    for (size_t i = 0; i < file.size(); ++i)
    {
        if (file[i] == 0xFF && i + 1 < file.size() && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7)
        {
            ++i;
            continue;
        }
        stripped.push_back(file[i]);
    }
    const JpegDecoded withMarkers = DecodeJpeg(file);
    const JpegDecoded without = DecodeJpeg(stripped);
    ASSERT_EQ(withMarkers.decode, 0);
    EXPECT_TRUE(without.decode != 0 || without.pixels != withMarkers.pixels);
    // Against the same picture written without restarts.
    const JpegDecoded plain = DecodeJpeg(WriteJpeg({64, 16, 3, 1, 1, 0, 90}, samples));
    ASSERT_EQ(plain.decode, 0);
    EXPECT_EQ(plain.pixels, withMarkers.pixels) << "the intervals decode to the same picture";
}

TEST_F(SdkJpegDecoder, StateComesFromTheCurrentMemoryGroup)
{
    NetMemGroupPush(NetSelector("pics"), 77);
    JpegDecoder* d = JpegDecoderCreate();
    NetMemGroupPop();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->memGroup, NetSelector("pics"));
    EXPECT_EQ(d->memGroupUserData, 77u);
    EXPECT_EQ(CountingNetHeapBlocks(), m_blocks + 1) << "one block, the whole state";
    JpegDecoderDestroy(d);
    CountingNetHeapRefuse(1);
    EXPECT_EQ(JpegDecoderCreate(), nullptr);
    CountingNetHeapRefuse(0);
}
} // namespace
