/*
 * Encodes made-up pictures and reads them back through two separate decoders, the game's own and
 * libpng, so a mistake that the encoder shares with the game's decoder still shows. Picture makes
 * the input, Expected works out what must come back, and both decode helpers return the same
 * 0xAARRGGBB words, so whole pictures compare as vectors. Further tests pin the bytes at both ends
 * of the file, a size limit, the refused arguments and the error lines of WritePngFile. The last
 * of these relies on /dev/full and on the system's English error texts.
 */
#include "render/image/png_encoder.h"

#include "core/jobs/job_test_support.h"
#include "platform/scoped_temp_folder.h"
#include "render/image/png_decoder.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// A picture without regularity: channels that change along both axes at different rates, a
// noisy band and an alpha that is not all 255, so every filter gets rows it wins.
std::vector<uint32_t> Picture(uint32_t width, uint32_t height, uint32_t pitch)
{
    // Padding words keep this value, so an encoder that ignores the pitch brings it into the
    // picture and fails the comparison.
    std::vector<uint32_t> pixels(size_t(pitch) * height, 0xDEADBEEFu);
    uint32_t noise = 0x12345678u;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            // A generator that wraps at 32 bits and starts from a fixed seed, so each run gets the
            // same picture.
            noise = noise * 1664525u + 1013904223u;
            const uint32_t a = (x * 7 + y * 3) & 0xFF;
            // Runs from 0 at the left edge to 255 at the right: with width 37, x = 36 gives 36 *
            // 255 / 36 = 255. A width of 1 would divide by zero without the guard.
            const uint32_t r = (x * 255 / (width > 1 ? width - 1 : 1)) & 0xFF;
            // Rows 0, 3, 6 and so on take the top byte of the noise, the others a gentle slope.
            const uint32_t g = y % 3 == 0 ? (noise >> 24) : (y * 11 + x / 2) & 0xFF;
            const uint32_t b = (x ^ y) * 5 & 0xFF;
            pixels[size_t(y) * pitch + x] = a << 24 | r << 16 | g << 8 | b;
        }
    return pixels;
}

// The file through the game's own decoder, as 0xAARRGGBB words.
std::vector<uint32_t> DecodeWithGame(const std::vector<uint8_t>& file, uint32_t& width, uint32_t& height)
{
    jobs_test::RecordingAllocator heap;
    PngDecoder decoder(&heap);
    EXPECT_TRUE(PngDecoder::IsPng(file.data(), uint32_t(file.size())));
    if (!decoder.ReadHeader(file.data(), file.data() + file.size()))
    {
        ADD_FAILURE() << "header refused: " << decoder.GetHeaderResult();
        // The empty picture also fails the caller's comparison, and Decode is not called on a
        // refused header.
        return {};
    }
    width = decoder.GetWidth();
    height = decoder.GetHeight();
    std::vector<uint8_t> argb(decoder.GetOutputSize());
    EXPECT_EQ(decoder.Decode(argb.data(), width, height), 0);
    std::vector<uint32_t> out(size_t(width) * height);
    // Joined by shifts from the bytes A, R, G, B, so the result doesn't depend on the machine's
    // byte order.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint32_t(argb[i * 4]) << 24 | uint32_t(argb[i * 4 + 1]) << 16 |
                 uint32_t(argb[i * 4 + 2]) << 8 | argb[i * 4 + 3];
    return out;
}

// The file through libpng, as 0xAARRGGBB words (255 for alpha in an RGB file).
std::vector<uint32_t> DecodeWithLibpng(const std::vector<uint8_t>& file, uint32_t& width, uint32_t& height,
                                       int& colourType)
{
    png_image image{};
    // libpng's simplified interface requires a zeroed structure with the version set before the
    // first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
    {
        ADD_FAILURE() << "libpng: " << image.message;
        return {};
    }
    // Must be read before the next line: until then `format` describes the file, afterwards it is
    // the layout asked of libpng. 6 and 2 are PNG's colour types for RGBA and RGB.
    colourType = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0 ? 6 : 2;
    image.format = PNG_FORMAT_ARGB;
    width = image.width;
    height = image.height;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without gaps, which the index arithmetic below relies
    // on.
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
    {
        ADD_FAILURE() << "libpng: " << image.message;
        return {};
    }
    std::vector<uint32_t> out(size_t(width) * height);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint32_t(bytes[i * 4]) << 24 | uint32_t(bytes[i * 4 + 1]) << 16 |
                 uint32_t(bytes[i * 4 + 2]) << 8 | bytes[i * 4 + 3];
    return out;
}

// What a decoder gives back: the picture's rows without the pitch's padding, alpha kept or 255.
std::vector<uint32_t> Expected(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                               uint32_t pitch, bool withAlpha)
{
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint32_t p = pixels[size_t(y) * pitch + x];
            // Without alpha 0x12345678 must come back as 0xFF345678.
            out.push_back(withAlpha ? p : (p | 0xFF000000u));
        }
    return out;
}

TEST(PngEncoder, BothDecodersReadBackEveryPixel)
{
    struct Case
    {
        uint32_t width, height, pitch;
        bool alpha;
    };
    // A single pixel has no neighbours, one column has no left, and one row has nothing above it.
    // The pitches 3 and 40 leave padding after each row.
    const Case cases[] = {
        {1, 1, 1, false},    {1, 7, 3, true},    {5, 1, 5, false},
        {37, 23, 40, false}, {37, 23, 37, true}, {320, 180, 320, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " pitch " +
                     std::to_string(c.pitch) + (c.alpha ? " RGBA" : " RGB"));
        const std::vector<uint32_t> pixels = Picture(c.width, c.height, c.pitch);
        std::vector<uint8_t> file;
        ASSERT_TRUE(png_encoder::EncodePng(pixels.data(), c.width, c.height, c.pitch, c.alpha, file));
        const std::vector<uint32_t> expected = Expected(pixels, c.width, c.height, c.pitch, c.alpha);

        uint32_t width = 0, height = 0;
        // The call also fills in width and height, which the next lines check.
        EXPECT_EQ(DecodeWithGame(file, width, height), expected);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);

        int colourType = -1;
        // Reset so that sizes left by the first decoder can't pass for libpng's.
        width = height = 0;
        EXPECT_EQ(DecodeWithLibpng(file, width, height, colourType), expected);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(colourType, c.alpha ? 6 : 2);
    }
}

// The signature, then IHDR with 8 bits a channel, deflate, adaptive filters, no interlace.
TEST(PngEncoder, TheHeaderSaysWhatThePictureIs)
{
    // 300 is 0x012C, so the width fills two bytes, 1 and 44, and a wrong byte order would show.
    const std::vector<uint32_t> pixels = Picture(300, 2, 300);
    std::vector<uint8_t> file;
    ASSERT_TRUE(png_encoder::EncodePng(pixels.data(), 300, 2, 300, false, file));
    const std::vector<uint8_t> start(file.begin(), file.begin() + 33);
    const std::vector<uint8_t> expected = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0,
                                           0,    13,  'I', 'H', 'D',  'R',  0,    0,    1, 44,
                                           0,    0,   0,   2,   8,    2,    0,    0,    0};
    // 8 bytes of signature, 8 of length and type and 13 of data make 29; the four bytes of CRC
    // after them are left out.
    EXPECT_EQ(std::vector<uint8_t>(start.begin(), start.begin() + 29), expected);
    // The file ends with an empty IEND and its CRC.
    const std::vector<uint8_t> end(file.end() - 12, file.end());
    // IEND has no data, so its CRC covers the type alone and is the same in every PNG file.
    EXPECT_EQ(end, (std::vector<uint8_t>{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

// The filters earn their keep: a smooth picture packs far below its raw size, and a row that is
// one colour throughout costs next to nothing.
TEST(PngEncoder, SmoothPicturesPackSmall)
{
    constexpr uint32_t kWidth = 320, kHeight = 180;
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            pixels[size_t(y) * kWidth + x] = 0xFF000000u | (x * 255 / kWidth) << 16 |
                                             (y * 255 / kHeight) << 8 | ((x + y) * 255 / (kWidth + kHeight));
    std::vector<uint8_t> file;
    ASSERT_TRUE(png_encoder::EncodePng(pixels.data(), kWidth, kHeight, kWidth, false, file));
    // The raw picture has 320 * 180 * 3 = 172800 bytes, so the limit is below 5 percent of it.
    EXPECT_LT(file.size(), 8000u) << "of " << kWidth * kHeight * 3 << " raw bytes";
}

TEST(PngEncoder, UnusableArgumentsAreRefused)
{
    // Enough for the 4 x 4 cases but far too little for 65536 x 65536, which must therefore be
    // refused before a pixel is read.
    const std::vector<uint32_t> pixels(64, 0xFF102030u);
    struct Case
    {
        const char* what;
        const uint32_t* pixels;
        uint32_t width, height, pitch;
    };
    const Case cases[] = {
        {"no pixels", nullptr, 4, 4, 4},
        {"no width", pixels.data(), 0, 4, 4},
        {"no height", pixels.data(), 4, 0, 4},
        {"pitch below the width", pixels.data(), 4, 4, 3},
        {"rows past 2^31 bytes", pixels.data(), 65536, 65536, 65536},
    };
    for (const Case& c : cases)
    {
        // Filled beforehand, so the test sees that a refusal empties it.
        std::vector<uint8_t> out = {1, 2, 3};
        EXPECT_FALSE(png_encoder::EncodePng(c.pixels, c.width, c.height, c.pitch, true, out)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

TEST(PngEncoder, WritesTheFileAndNamesOneItCannotWrite)
{
    platform::ScopedTempFolder folder;
    const std::vector<uint32_t> pixels = Picture(9, 4, 9);
    const std::string path = folder.Path() + "/shot.png";
    std::string error;
    ASSERT_TRUE(png_encoder::WritePngFile(path.c_str(), pixels.data(), 9, 4, 9, false, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take the bytes as they are, without skipping whitespace.
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(png_encoder::EncodePng(pixels.data(), 9, 4, 9, false, encoded));
    // Encoding the same pixels twice gives the same bytes, so the file can be compared with a
    // fresh encoding.
    EXPECT_EQ(file, encoded);

    const std::string missing = folder.Path() + "/no/such/folder/shot.png";
    EXPECT_FALSE(png_encoder::WritePngFile(missing.c_str(), pixels.data(), 9, 4, 9, false, &error));
    // Opening fails because the folders aren't there; they are not created on the way.
    EXPECT_EQ(error, "cannot write " + missing + ": No such file or directory");
    // A full disk is seen when the file is closed at the latest.
    EXPECT_FALSE(png_encoder::WritePngFile("/dev/full", pixels.data(), 9, 4, 9, false, &error));
    // /dev/full can be opened and refuses the data itself, so this reaches the write and close
    // checks and not the one for opening.
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
    EXPECT_FALSE(png_encoder::WritePngFile(path.c_str(), pixels.data(), 0, 4, 9, false, &error));
    // The width of 0 is refused while encoding, so the message has the size and the path but no
    // system error.
    EXPECT_EQ(error, "cannot encode a 0x4 picture for " + path);
}
} // namespace
