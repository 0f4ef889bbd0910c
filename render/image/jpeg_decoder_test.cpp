/*
 * Tests JpegDecoder by encoding small pictures with libjpeg or the cjpeg tool, decoding each file
 * with both the decoder and libjpeg, and comparing the pixels. LibjpegEncode or CjpegEncode makes
 * the file, DecodeOurs and LibjpegDecode read it, and MaxDifference gives the largest channel
 * error, which may be at most 2. Other tests check exact colours, header values, cropped output
 * and the error code that a damaged file must give. The last two tests turn to JpegEncoder, whose
 * output is read back through libjpeg and must respect the capacity it was given.
 */
#include "render/image/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "core/jobs/job_test_support.h"
#include "render/image/cjpeg_test_support.h"
#include "render/image/jpeg_encoder.h"

namespace
{
using TestHeap = jobs_test::RecordingAllocator;

// What the real libjpeg is asked to write.
struct Options
{
    int quality = 90;
    int components = 3;      // 1 grey
    // Used only with three components; grey input ignores it. It skips the RGB conversion, so a
    // test knows exactly which Y, Cb, Cr values went into the file.
    bool ycbcrInput = false; // samples given as Y, Cb, Cr, passed through unchanged
    // Sampling factors of the first component only. Chroma stays at 1 x 1, so 2, 2 gives 4:2:0, 2,
    // 1 gives 4:2:2 and 1, 1 gives 4:4:4.
    int lumaH = 2, lumaV = 2;
    int restartInterval = 0; // in MCUs
    bool progressive = false;
};

// libjpeg's encoder into memory (the system library, not ours).
std::vector<uint8_t> LibjpegEncode(const std::vector<uint8_t>& samples, uint32_t w, uint32_t h,
                                   const Options& o)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The standard error manager exits the process on an error, so a refused option ends the test
    // run instead of returning an empty file.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the output itself and grows it as
    // needed; the caller has to free it.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = o.components;
    cinfo.in_color_space = o.components == 1 ? JCS_GRAYSCALE : o.ycbcrInput ? JCS_YCbCr : JCS_RGB;
    // Derives the file's colour space and component table from the input fields set above, so
    // those come first. The settings below override its defaults and must follow it.
    jpeg_set_defaults(&cinfo);
    // TRUE caps the quantisation steps at 255, which keeps the tables 8-bit and the frame
    // baseline. At quality 15 the largest standard step, 99, would scale to 330 without the cap.
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    if (o.components == 3)
    {
        cinfo.comp_info[0].h_samp_factor = o.lumaH;
        cinfo.comp_info[0].v_samp_factor = o.lumaV;
    }
    cinfo.restart_interval = o.restartInterval;
    if (o.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    for (uint32_t y = 0; y < h; ++y)
    {
        // libjpeg takes non-const rows but only reads them here. Rows are packed, w * components
        // bytes each.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(y) * w * o.components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Flushes the last bytes and sets the final size, so the copy into the vector has to come
    // after it. Destroying the compressor leaves the buffer alone.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A picture as libjpeg decodes it: packed R, G, B rows without padding, and the density fields
// from the JFIF header. The densities start at -1, a value a decoded file does not give.
struct LibjpegImage
{
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgb;
    bool jfif = false;
    int densityUnit = -1, densityX = -1, densityY = -1;
};

// libjpeg's error manager extended with a jump target. The base has to stay the first member: the
// error handler gets a pointer to it and casts that back to the whole struct.
struct JumpError
{
    jpeg_error_mgr base;
    jmp_buf jump;
};

// libjpeg's decoder, with replication up-sampling and its integer IDCT, as the reference.
bool LibjpegDecode(const std::vector<uint8_t>& file, LibjpegImage* out)
{
    jpeg_decompress_struct cinfo;
    JumpError jerr;
    cinfo.err = jpeg_std_error(&jerr.base);
    // error_exit must not return to libjpeg, and the default one would exit the process. Jumping
    // back to setjmp turns a bad file into a false result. The locals of this function are plain C
    // data, so the jump skips no destructor.
    jerr.base.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<JumpError*>(c->err)->jump, 1); };
    if (setjmp(jerr.jump))
    {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    // Output settings go between reading the header, which fills in the defaults, and starting the
    // decompressor, which fixes them and computes the output size.
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = JDCT_ISLOW;
    // Without this libjpeg smooths the up-sampled chroma, and subsampled pictures would differ
    // from plain replication by far more than the tolerance at colour edges.
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    out->w = cinfo.output_width;
    out->h = cinfo.output_height;
    out->jfif = cinfo.saw_JFIF_marker;
    out->densityUnit = cinfo.density_unit;
    out->densityX = cinfo.X_density;
    out->densityY = cinfo.Y_density;
    out->rgb.resize(size_t(out->w) * out->h * 3);
    while (cinfo.output_scanline < cinfo.output_height)
    {
        JSAMPROW row = out->rgb.data() + size_t(cinfo.output_scanline) * out->w * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Both codes start at 1, which is neither success (0) nor one of the negative errors, so a step
// that did not run can be told from one that passed.
struct Ours
{
    int32_t header = 1;
    int32_t result = 1;
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> argb;
};

// Runs the two calls in their required order with a fresh decoder. If the header fails, result
// keeps its 1 and argb stays empty. Decode takes no file pointer, so the bytes handed to
// ReadHeader have to stay alive until it returns.
Ours DecodeOurs(const std::vector<uint8_t>& file)
{
    TestHeap heap;
    JpegDecoder decoder(&heap);
    Ours o;
    o.header = decoder.ReadHeader(file.data(), uint32_t(file.size()));
    if (o.header != 0)
        return o;
    o.w = decoder.GetWidth();
    o.h = decoder.GetHeight();
    // Zero filled, so a pixel that the decoder never writes keeps a first byte of 0 and fails the
    // 0xFF check in MaxDifference.
    o.argb.assign(size_t(o.w) * o.h * 4, 0);
    o.result = decoder.Decode(o.argb.data(), o.w, o.h);
    return o;
}

// A test card with edges and gradients, as R, G, B or grey.
std::vector<uint8_t> Card(uint32_t w, uint32_t h, int components)
{
    std::vector<uint8_t> s;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            // The ramps run from 0 to 255 across the picture: at w = 45, x = 22 gives 127 and x =
            // 44 gives 255. A width or height of 1 divides by 1 rather than by 0.
            const uint8_t r = uint8_t(x * 255 / (w > 1 ? w - 1 : 1)),
                          g = uint8_t(y * 255 / (h > 1 ? h - 1 : 1));
            // A checkerboard of 5 x 7 pixel cells. These do not line up with 8 x 8 blocks, so hard
            // edges fall inside the blocks.
            const uint8_t b = ((x / 5 + y / 7) & 1) ? 230 : 20;
            if (components == 1)
                s.push_back(uint8_t((r + g + b) / 3));
            else
                s.insert(s.end(), {r, g, b});
        }
    return s;
}

// Walks both pictures by pixel index, with 4 bytes per pixel in ours and 3 in the reference. The
// loop is bounded by the reference's size alone, so callers first assert that both dimensions
// agree.
int MaxDifference(const Ours& ours, const LibjpegImage& ref)
{
    int worst = 0;
    for (size_t i = 0; i < size_t(ref.w) * ref.h; ++i)
    {
        EXPECT_EQ(ours.argb[i * 4], 0xFF);
        for (int c = 0; c < 3; ++c)
        {
            const int d = std::abs(int(ours.argb[i * 4 + 1 + c]) - int(ref.rgb[i * 3 + c]));
            worst = d > worst ? d : worst;
        }
    }
    return worst;
}

// A plain byte search for the first FF, marker pair, starting behind the two start-of-image bytes.
// Returns npos when there is none; check that before using the result as an offset.
size_t FindMarker(const std::vector<uint8_t>& file, uint8_t marker)
{
    for (size_t i = 2; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == marker)
            return i;
    return std::string::npos;
}
size_t CountRestartMarkers(const std::vector<uint8_t>& file)
{
    size_t n = 0;
    // Entropy-coded data stores a literal FF as FF 00, so a pair FF D0 to FF D7 inside a scan is a
    // real restart marker.
    for (size_t i = 2; i + 1 < file.size(); ++i)
        n += file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7;
    return n;
}
} // namespace

TEST(JpegDecoder, MatchesTheSystemDecoderOnItsFiles)
{
    struct Case
    {
        const char* name;
        uint32_t w, h;
        Options options;
    };
    Options o420, o444, o422, grey, restart, lowQuality;
    o444.lumaH = o444.lumaV = 1;
    o422.lumaV = 1;
    grey.components = 1;
    restart.restartInterval = 1;
    lowQuality.quality = 15;
    // Most sizes are no multiple of the MCU, so the last column and row are only partly visible:
    // 45 x 29 at 4:2:0 takes 3 x 2 MCUs of 16 x 16 pixels, covering 48 x 32. The 64 x 48 picture
    // fits exactly, and the single pixel still needs a whole MCU.
    const Case cases[] = {
        {"4:2:0", 45, 29, o420},
        {"4:4:4", 45, 29, o444},
        {"4:2:2", 45, 29, o422},
        {"grey", 37, 21, grey},
        {"restart every MCU", 45, 29, restart},
        {"quality 15", 64, 48, lowQuality},
        {"one pixel", 1, 1, o420},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file =
            LibjpegEncode(Card(c.w, c.h, c.options.components), c.w, c.h, c.options);
        EXPECT_TRUE(JpegDecoder::IsJpeg(file.data(), uint32_t(file.size())));
        LibjpegImage ref;
        ASSERT_TRUE(LibjpegDecode(file, &ref));
        const Ours ours = DecodeOurs(file);
        ASSERT_EQ(ours.header, 0);
        ASSERT_EQ(ours.result, 0);
        ASSERT_EQ(ours.w, c.w);
        ASSERT_EQ(ours.h, c.h);
        // Same transform and up-sampling; only the colour tables round differently.
        EXPECT_LE(MaxDifference(ours, ref), 2);
    }
}

// Files as photo tools write them: a restart marker at the end of every MCU row or after every
// MCU, at each subsampling. Flat areas make MCUs of a few bits, so the reader has often fetched
// up to the marker an MCU or more before the interval ends.
TEST(JpegDecoder, MatchesTheSystemDecoderOnCjpegFilesWithRestartMarkers)
{
    const uint32_t w = 77, h = 53;
    std::vector<uint8_t> picture = Card(w, h, 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (y < 20 || x > 50)
            {
                // Flattens the top 20 rows and the columns right of 50. The card's detail remains
                // at the lower left, so one file holds both very short and long MCUs.
                uint8_t* p = &picture[(size_t(y) * w + x) * 3];
                p[0] = 90, p[1] = 140, p[2] = uint8_t(y < 20 ? 200 : 30);
            }
    struct Case
    {
        const char* sampling;
        const char* restart;
        size_t markers; // the intervals but the last
    };
    // A plain number counts MCU rows, a B suffix counts MCUs. At 77 x 53, 1x1 sampling gives 10 x
    // 7 MCUs: 7 rows need 6 markers and 70 MCUs need 69. 2x1 gives 5 x 7 MCUs, hence 34, and 2x2
    // gives 5 x 4, hence 19; two rows per interval leave 2 intervals and 1 marker.
    const Case cases[] = {
        {"1x1", "1", 6},  {"1x1", "1B", 69}, {"2x1", "1", 6}, {"2x1", "1B", 34},
        {"2x2", "1", 3},  {"2x2", "1B", 19}, {"2x2", "2", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.sampling) + " restart " + c.restart);
        const std::vector<uint8_t> file =
            CjpegEncode(picture, w, h, std::string("-quality 85 -sample ") + c.sampling + " -restart " + c.restart);
        ASSERT_FALSE(file.empty()) << "cjpeg (libjpeg-turbo-progs, installed by scripts/deps) must run";
        // Markers run D0..D7 and wrap; their count checks the intervals are what was asked.
        EXPECT_EQ(CountRestartMarkers(file), c.markers);
        LibjpegImage ref;
        ASSERT_TRUE(LibjpegDecode(file, &ref));
        const Ours ours = DecodeOurs(file);
        ASSERT_EQ(ours.result, 0);
        ASSERT_EQ(ours.w, w);
        ASSERT_EQ(ours.h, h);
        EXPECT_LE(MaxDifference(ours, ref), 2);
    }
}

// cjpeg's sequential files of several scans (its scan scripts): each component alone, coded over
// its own extent without an MCU's padding blocks, or some components interleaved; tables between
// the scans, and restart markers after single blocks.
TEST(JpegDecoder, MatchesTheSystemDecoderOnCjpegFilesOfSeparateScans)
{
    const uint32_t w = 37, h = 23;
    const std::vector<uint8_t> picture = Card(w, h, 3);
    struct Case
    {
        const char* sampling;
        // Component indices for each scan, with scans ended by semicolons: "0;1 2;" codes Y alone,
        // then Cb and Cr interleaved.
        const char* scans;
        const char* extra;
        size_t scanCount;
    };
    // At 37 x 23 with 2x2 sampling, Y alone has 5 x 3 = 15 blocks, whereas interleaved MCUs would
    // carry 3 x 2 x 4 = 24. Reading the padded count would lose step with the data. With 1x2 and
    // 3B, an interval of 3 blocks ends in the middle of a 5-block row.
    const Case cases[] = {
        {"2x2", "0;1;2;", "", 3}, {"1x1", "0;1;2;", "", 3},  {"2x1", "0;1;2;", "", 3},
        {"2x2", "0;1 2;", "", 2}, {"2x2", "0 1;2;", "", 2}, {"2x2", "0;1;2;", "-restart 1B", 3},
        {"1x2", "0;1;2;", "-restart 3B", 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.sampling) + " scans " + c.scans + " " + c.extra);
        const std::vector<uint8_t> file =
            CjpegEncode(picture, w, h, std::string("-quality 90 -sample ") + c.sampling + " " + c.extra, c.scans);
        ASSERT_FALSE(file.empty()) << "cjpeg (libjpeg-turbo-progs, installed by scripts/deps) must run";
        ASSERT_EQ(CountScans(file), c.scanCount) << "the file has the scans asked for";
        // C0 marks a baseline frame. A progressive one would also have several scans, but this
        // decoder rejects it.
        ASSERT_NE(FindMarker(file, 0xC0), std::string::npos) << "a baseline frame";
        LibjpegImage ref;
        ASSERT_TRUE(LibjpegDecode(file, &ref));
        const Ours ours = DecodeOurs(file);
        ASSERT_EQ(ours.header, 0);
        ASSERT_EQ(ours.result, 0);
        ASSERT_EQ(ours.w, w);
        ASSERT_EQ(ours.h, h);
        EXPECT_LE(MaxDifference(ours, ref), 2);
    }

    // A file that ends after the first of its three scans has no colour to show.
    std::vector<uint8_t> file = CjpegEncode(picture, w, h, "-quality 90", "0;1;2;");
    ASSERT_EQ(CountScans(file), 3u);
    const size_t firstScan = FindMarker(file, 0xDA);
    // Looks for the next Huffman table or start of scan, whichever ends the first scan's data.
    // Neither pair can occur inside entropy-coded data, where FF is followed by 00 or a restart
    // marker. The cut file then gets its own end-of-image marker.
    size_t cut = firstScan + 2;
    while (cut + 1 < file.size() && !(file[cut] == 0xFF && (file[cut + 1] == 0xC4 || file[cut + 1] == 0xDA)))
        ++cut;
    file.resize(cut);
    file.push_back(0xFF);
    file.push_back(0xD9);
    ASSERT_EQ(CountScans(file), 1u);
    // The header itself must parse, since DecodeOurs leaves result at 1 otherwise; the error comes
    // from Decode, once the image ends with two components still unscanned.
    EXPECT_EQ(DecodeOurs(file).result, JpegDecoder::UnsupportedFrame);
}

TEST(JpegDecoder, ColourConversionAndRestartMarkers)
{
    // Flat 8 x 8 blocks at quality 100 survive the transform exactly, so the Y, Cb, Cr given
    // to the library are the ones our tables convert.
    Options exact;
    // Quality 100 makes every quantisation step 1. A flat block has only a DC coefficient, 8 *
    // (value - 128), which is a whole number: Y 200 gives 576 and loses nothing.
    exact.quality = 100;
    exact.ycbcrInput = true;
    // With 2 x 2 luma sampling, two neighbouring blocks would share one chroma block, which would
    // no longer be flat.
    exact.lumaH = exact.lumaV = 1;
    exact.restartInterval = 1;
    // Blocks: (Y 128, Cb 128, Cr 128), (Y 0, Cb 128, Cr 255), (Y 200, 128, 128), then (Y 128):
    // after the restart the last block's DC difference is 0 and its DC must be 0 again.
    const uint8_t blocks[4][3] = {{128, 128, 128}, {0, 128, 255}, {200, 128, 128}, {128, 128, 128}};
    const uint32_t w = 32, h = 8;
    std::vector<uint8_t> samples;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            samples.insert(samples.end(), blocks[x / 8], blocks[x / 8] + 3);
    std::vector<uint8_t> file = LibjpegEncode(samples, w, h, exact);
    ASSERT_NE(FindMarker(file, 0xD0), std::string::npos);
    const Ours ours = DecodeOurs(file);
    ASSERT_EQ(ours.result, 0);
    // The pixel at column x of the first row. Columns 3, 10, 20 and 28 fall into blocks 0, 1, 2
    // and 3.
    auto pixel = [&](uint32_t x) { return std::vector<uint8_t>(&ours.argb[x * 4], &ours.argb[x * 4] + 4); };
    EXPECT_EQ(pixel(3), (std::vector<uint8_t>{0xFF, 0x80, 0x80, 0x80}));
    EXPECT_EQ(pixel(10)[1], 178); // R = 0 + trunc(1.402 * 127)
    EXPECT_EQ(pixel(10)[3], 0);
    EXPECT_EQ(pixel(20), (std::vector<uint8_t>{0xFF, 200, 200, 200}));
    // A DC predictor carried over the restart marker would show here as 200, the grey of the block
    // before.
    EXPECT_EQ(pixel(28), (std::vector<uint8_t>{0xFF, 0x80, 0x80, 0x80}));

    // Without the markers the same blocks chain their DC values and still decode.
    exact.restartInterval = 0;
    file = LibjpegEncode(samples, w, h, exact);
    ASSERT_EQ(FindMarker(file, 0xD0), std::string::npos);
    // The Y values of the blocks are now coded as differences from one DC to the next: 0, -1024,
    // 576, 0 become 0, -1024, 1600, -576. The pixels have to come out the same.
    const Ours plain = DecodeOurs(file);
    ASSERT_EQ(plain.result, 0);
    EXPECT_EQ(plain.argb, ours.argb);
}

TEST(JpegDecoder, HeaderFields)
{
    const std::vector<uint8_t> file = LibjpegEncode(Card(20, 10, 3), 20, 10, Options{});
    TestHeap heap;
    JpegDecoder decoder(&heap);
    uint8_t out[4];
    // Decode before ReadHeader is refused, and the same decoder must still read a file afterwards.
    EXPECT_EQ(decoder.Decode(out, 1, 1), JpegDecoder::NoHeader);
    ASSERT_EQ(decoder.ReadHeader(file.data(), uint32_t(file.size())), 0);
    EXPECT_EQ(decoder.GetWidth(), 20u);
    EXPECT_EQ(decoder.GetHeight(), 10u);
    // The major version is in the high byte, so 0x0101 stands for 1.01.
    EXPECT_GE(decoder.GetJfifVersion(), 0x0101);
    // A smaller output keeps the top-left corner only.
    std::vector<uint8_t> small(5 * 3 * 4);
    EXPECT_EQ(decoder.Decode(small.data(), 5, 3), 0);
    const Ours full = DecodeOurs(file);
    // Rows are 5 pixels apart in the small output and 20 in the full one. Equal rows show that the
    // picture is cropped, not scaled, and that the output's own width sets the stride.
    for (uint32_t y = 0; y < 3; ++y)
        EXPECT_EQ(0, std::memcmp(&small[y * 5 * 4], &full.argb[y * 20 * 4], 5 * 4));
}

TEST(JpegDecoder, CorruptFilesGiveTheirCodes)
{
    const std::vector<uint8_t> good = LibjpegEncode(Card(24, 16, 3), 24, 16, Options{});
    const size_t app0 = FindMarker(good, 0xE0), dqt = FindMarker(good, 0xDB), sof = FindMarker(good, 0xC0);
    const size_t dht = FindMarker(good, 0xC4), sos = FindMarker(good, 0xDA);
    ASSERT_TRUE(app0 != std::string::npos && dqt != std::string::npos && sof != std::string::npos &&
                dht != std::string::npos && sos != std::string::npos);
    // Copies the good file and overwrites bytes from the given offset. The length stays the same,
    // so each case differs from a valid file only in those bytes.
    auto with = [&](size_t at, std::initializer_list<uint8_t> bytes)
    {
        std::vector<uint8_t> f = good;
        size_t i = at;
        for (uint8_t b : bytes)
            f[i++] = b;
        return f;
    };
    std::vector<uint8_t> noSoi = good;
    noSoi[1] = 0xD9;
    std::vector<uint8_t> scanGarbage = good;
    // The two length bytes count themselves but not the marker, so the entropy-coded data starts
    // at sos + 2 + length.
    const size_t scanData = sos + 2 + (good[sos + 2] << 8 | good[sos + 3]);
    // Each FF is followed by the 00 that marks it as data and not as a marker. The last two bytes,
    // the end-of-image marker, are left as they were.
    for (size_t i = scanData; i + 1 < good.size() - 2; i += 2)
    {
        scanGarbage[i] = 0xFF; // all one bits: no Huffman code is all ones
        scanGarbage[i + 1] = 0x00;
    }
    Options progressive;
    progressive.progressive = true;

    // The decode code matters only where the header is expected to succeed; in the other cases its
    // 0 is not compared.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        int32_t header;
        int32_t decode;
    };
    // Offsets count from the FF of a marker, with the segment length at +2 and +3. In APP0 the
    // version is at +9; in the frame header precision is at +4, and the first component's id,
    // sampling factors and table at +10, +11 and +12. Sampling 0x01 thus means a horizontal factor
    // of 0, and 0x20 at dht + 4 is table class 2.
    const Case cases[] = {
        {"no start of image", noSoi, JpegDecoder::NoStartOfImage, 0},
        {"fifteen bytes", std::vector<uint8_t>(good.begin(), good.begin() + 15), JpegDecoder::TooShort, 0},
        {"JFIF 1.03", with(app0 + 9, {1, 3}), JpegDecoder::JfifVersion, 0},
        {"segment past the end", std::vector<uint8_t>(good.begin(), good.begin() + long(dqt) + 20),
         JpegDecoder::SegmentPastEnd, 0},
        {"quantisation length", with(dqt + 3, {uint8_t(good[dqt + 3] - 1)}), JpegDecoder::QuantisationTable,
         0},
        {"Huffman class 2", with(dht + 4, {0x20}), JpegDecoder::HuffmanTable, 0},
        {"frame length", with(sof + 3, {uint8_t(good[sof + 3] + 3)}), JpegDecoder::FrameHeader, 0},
        {"precision 12", with(sof + 4, {12}), JpegDecoder::Precision, 0},
        {"sampling factor 0", with(sof + 11, {0x01}), JpegDecoder::FrameHeader, 0},
        {"quantisation table 16", with(sof + 12, {16}), JpegDecoder::FrameHeader, 0},
        {"component id 9", with(sof + 10, {9}), JpegDecoder::UnsupportedFrame, 0},
        {"scan of a missing component", with(sos + 5, {7}), JpegDecoder::UnsupportedFrame, 0},
        {"progressive", LibjpegEncode(Card(24, 16, 3), 24, 16, progressive), JpegDecoder::UnsupportedFrame,
         0},
        {"undecodable scan", scanGarbage, 0, JpegDecoder::ScanFailed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Ours o = DecodeOurs(c.file);
        EXPECT_EQ(o.header, c.header);
        if (c.header == 0)
        {
            EXPECT_EQ(o.result, c.decode);
        }
    }
}

TEST(JpegEncoder, EncodesThroughTheSystemLibrary)
{
    TestHeap heap;
    JpegEncoder encoder(&heap);
    // 2 x 2 pixels stored A, R, G, B; the alpha byte must not reach the compressor.
    const uint8_t argb[16] = {0x11, 250, 10, 10, 0x22, 10, 250, 10, 0x33, 10, 10, 250, 0x44, 240, 240, 240};
    std::vector<uint8_t> out(4096);
    uint32_t bytes = 99;
    // After the size come the pitch in bytes and the bits per pixel: 8 bytes hold two 32-bit
    // pixels. The capacity and the written size follow the output buffer.
    ASSERT_TRUE(encoder.Encode(&heap, 2, 2, 8, 32, argb, 100, out.data(), uint32_t(out.size()), &bytes));
    ASSERT_GT(bytes, 0u);
    // Trimmed to the written size, because LibjpegDecode takes the vector's size as the file's.
    out.resize(bytes);
    LibjpegImage image;
    ASSERT_TRUE(LibjpegDecode(out, &image));
    EXPECT_EQ(image.w, 2u);
    EXPECT_EQ(image.h, 2u);
    EXPECT_TRUE(image.jfif);
    // Unit 0 means the densities are only a pixel aspect ratio, here 1 : 1.
    EXPECT_EQ(image.densityUnit, 0);
    EXPECT_EQ(image.densityX, 1);
    EXPECT_EQ(image.densityY, 1);
    // 4:2:0 averages the chroma of the four pixels, so only brightness order is kept tightly;
    // the grey pixel stays near grey.
    EXPECT_NEAR(image.rgb[9], 240, 40);
    EXPECT_NEAR(image.rgb[10], 240, 40);
    EXPECT_NEAR(image.rgb[11], 240, 40);
    // Our own decoder reads what the library wrote.
    const Ours ours = DecodeOurs(out);
    EXPECT_EQ(ours.result, 0);

    // 24-bit rows with a pitch wider than the pixels are taken as they are.
    // A smooth picture, so the chroma sub-sampling costs little.
    std::vector<uint8_t> card;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            card.insert(card.end(), {uint8_t(x * 16), uint8_t(y * 16), 128});
    // Each row has 48 bytes of pixels and 4 of padding. An encoder that ignored the pitch would
    // shift every row by 4 more bytes and fail the comparison below.
    std::vector<uint8_t> padded(16 * 52);
    for (uint32_t y = 0; y < 16; ++y)
        std::memcpy(&padded[y * 52], &card[y * 48], 48);
    // The buffer was trimmed to the first file's size, so it is grown again before serving as
    // output.
    out.assign(8192, 0);
    ASSERT_TRUE(
        encoder.Encode(&heap, 16, 16, 52, 24, padded.data(), 95, out.data(), uint32_t(out.size()), &bytes));
    out.resize(bytes);
    ASSERT_TRUE(LibjpegDecode(out, &image));
    int worst = 0;
    for (size_t i = 0; i < card.size(); ++i)
        worst = std::max(worst, std::abs(int(image.rgb[i]) - int(card[i])));
    EXPECT_LE(worst, 16);
    EXPECT_EQ(heap.Outstanding(), 0);
}

TEST(JpegEncoder, FailsAtTheOutputCapacityAndOnBadArguments)
{
    TestHeap heap;
    JpegEncoder encoder(&heap);
    const std::vector<uint8_t> card = Card(64, 64, 3);
    std::vector<uint8_t> out(6000);
    uint32_t bytes = 0;
    ASSERT_TRUE(
        encoder.Encode(&heap, 64, 64, 192, 24, card.data(), 90, out.data(), uint32_t(out.size()), &bytes));
    // The exact file size for these arguments. The calls below rely on the same input giving the
    // same size again.
    const uint32_t needed = bytes;
    // One byte short of the whole file, and far short of one block.
    for (uint32_t capacity : {needed - 1, 100u})
    {
        // Preset to a nonzero value, so the 0 expected after a failure shows that the call itself
        // cleared it.
        bytes = 7;
        EXPECT_FALSE(encoder.Encode(&heap, 64, 64, 192, 24, card.data(), 90, out.data(), capacity, &bytes));
        EXPECT_EQ(bytes, 0u);
    }
    EXPECT_TRUE(encoder.Encode(&heap, 64, 64, 192, 24, card.data(), 90, out.data(), needed, &bytes));
    EXPECT_EQ(bytes, needed);
    // Each of these three calls changes one argument of the successful call above: 8 bits per
    // pixel, a pitch of 100 where a row needs 64 * 3 = 192 bytes, and a width of 0.
    EXPECT_FALSE(encoder.Encode(&heap, 64, 64, 192, 8, card.data(), 90, out.data(), needed, &bytes));
    EXPECT_FALSE(encoder.Encode(&heap, 64, 64, 100, 24, card.data(), 90, out.data(), needed, &bytes));
    EXPECT_FALSE(encoder.Encode(&heap, 0, 64, 192, 24, card.data(), 90, out.data(), needed, &bytes));
    EXPECT_EQ(heap.Outstanding(), 0);
}
