#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes the pictures the game takes of itself (screenshots of the back buffer) as PNG files:
// 8 bits a channel, RGB or RGBA, one IDAT chunk compressed by zlib. Each row takes the filter
// (none, sub, up, average or Paeth) whose bytes sum smallest as signed values, which keeps
// pictures of the rendered world small.
namespace png_encoder
{
// Pixels are 0xAARRGGBB words, top row first, `pitch` words a row (at least the width). Without
// alpha the picture is RGB and the A byte is dropped. False, and out left empty, for a zero
// size, a pitch below the width, a picture too large for one file (rows over 2^31 bytes in
// total) or a zlib failure.
bool EncodePng(const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t pitch, bool withAlpha,
               std::vector<uint8_t>& out);

// Encodes and writes the file at path (replacing it). False, with a line naming the file in
// *error, when it cannot be encoded or written.
bool WritePngFile(const char* path, const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t pitch,
                  bool withAlpha, std::string* error);
} // namespace png_encoder
