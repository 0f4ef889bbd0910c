#pragma once
// Test support for the OpenGL tests' picture dumps: a read-back picture as a PNG file, so a failing
// check can be looked at (DOV_TEST_DUMP=FOLDER in the tests that offer it).
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gl_test
{
inline uint8_t DumpChannel(uint32_t c, int shift)
{
    return uint8_t((c >> shift) & 0xFF);
}

// A PNG of 0xAARRGGBB pixels, top row first: stored rows, zlib-compressed.
inline void WritePng(const std::string& path, const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < height; ++y)
    {
        raw.push_back(0);
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint32_t p = pixels[size_t(y) * width + x];
            raw.insert(raw.end(), {DumpChannel(p, 16), DumpChannel(p, 8), DumpChannel(p, 0), DumpChannel(p, 24)});
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
    packed.resize(packedSize);
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        const uint32_t n = uint32_t(data.size());
        file.insert(file.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        const size_t start = file.size();
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), data.begin(), data.end());
        const uint32_t crc = uint32_t(crc32(0, file.data() + start, uInt(file.size() - start)));
        file.insert(file.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    };
    chunk("IHDR", {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width),
                   uint8_t(height >> 24), uint8_t(height >> 16), uint8_t(height >> 8), uint8_t(height), 8, 6, 0, 0,
                   0});
    chunk("IDAT", packed);
    chunk("IEND", {});
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
}
} // namespace gl_test
