#pragma once
// A picture the game wrote (a screenshot), read back through the game's own PNG decoder for the
// tests that look at what a player sees.
#include "core/jobs/job_test_support.h"
#include "render/image/png_decoder.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace picture_support
{
struct Picture
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t colourType = 0;
    // Four bytes a pixel, A, R, G, B, rows top first; empty when the file could not be read.
    std::vector<uint8_t> argb;
    // What went wrong, for a failure message; empty when the picture was read.
    std::string error;

    bool Read() const { return error.empty(); }
    const uint8_t* Pixel(uint32_t x, uint32_t y) const { return &argb[(size_t(y) * width + x) * 4]; }
    // The rectangle [x0, x1) x [y0, y1)'s pixels for which pick(ARGB bytes) holds.
    template <typename Pick>
    size_t Count(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Pick pick) const
    {
        size_t picked = 0;
        for (uint32_t y = y0; y < y1 && y < height; ++y)
            for (uint32_t x = x0; x < x1 && x < width; ++x)
                picked += pick(Pixel(x, y)) ? 1 : 0;
        return picked;
    }
};

inline Picture ReadPicture(const std::filesystem::path& file)
{
    Picture picture;
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    jobs_test::RecordingAllocator heap;
    PngDecoder decoder(&heap);
    if (!decoder.ReadHeader(bytes.data(), bytes.data() + bytes.size()))
    {
        picture.error = file.string() + ": no PNG header (" + std::to_string(decoder.GetHeaderResult()) + ", " +
                        std::to_string(bytes.size()) + " bytes)";
        return picture;
    }
    std::vector<uint8_t> argb(decoder.GetOutputSize());
    const int32_t decoded = decoder.Decode(argb.data(), decoder.GetWidth(), decoder.GetHeight());
    if (decoded != 0)
    {
        picture.error = file.string() + ": the PNG does not decode (" + std::to_string(decoded) + ")";
        return picture;
    }
    picture.width = decoder.GetWidth();
    picture.height = decoder.GetHeight();
    picture.colourType = decoder.GetColourType();
    picture.argb = std::move(argb);
    return picture;
}
} // namespace picture_support
