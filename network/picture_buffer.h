#pragma once
// A block of pixels in one of four device formats, owned (allocated from a module heap) or
// wrapped. Downloaded pictures are resampled through it, so sizes come from outside: they are
// computed in 64 bits and refused beyond kMaxSide, and copies never run past the pixels.
#include <cstdint>

class MemoryHeap;

struct PictureBuffer
{
    static constexpr uint32_t kFormatA8R8G8B8 = 21;
    static constexpr uint32_t kFormatR5G6B5 = 23;
    static constexpr uint32_t kFormatA1R5G5B5 = 25;
    static constexpr uint32_t kFormatDxt1 = 0x31545844u; // the characters "DXT1"
    // The largest width or height accepted.
    static constexpr uint32_t kMaxSide = 8192;

    MemoryHeap* heap = nullptr; // null when the pixels are not owned
    uint32_t bitsPerPixel = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    uint8_t* pixels = nullptr;
    uint8_t owned = 0;
    uint8_t flag = 0;      // cleared by every operation
    uint32_t capacity = 0; // bytes the pixels hold

    // Allocates the pixels: bits per pixel for the plain formats, 8 bytes per 4 x 4 block for
    // DXT1. False for a side above kMaxSide, a missing heap or a failed allocation.
    bool Create(MemoryHeap* memory, uint32_t w, uint32_t h, uint32_t f);
    // Someone else's pixels; the second argument is not read. False for a side above kMaxSide.
    bool Wrap(uint8_t* source, uint32_t, uint32_t w, uint32_t h, uint32_t f);
    // Frees owned pixels; then no pixels, no size, format A8R8G8B8.
    bool Release();
    // The same without freeing; Forget also keeps `owned`.
    void Reset();
    void Forget();
    // False, copying nothing, when n exceeds the pixels.
    bool CopyPixels(const void* source, uint32_t n);

    static uint32_t BitsPerPixel(uint32_t f);
    uint32_t BlocksAcross() const { return width < 5 ? 1 : (width + 3) / 4; }
    uint32_t BlocksDown() const { return height < 5 ? 1 : (height + 3) / 4; }
    uint32_t RowPitch() const;

private:
    // The bytes a picture of these sides needs, or -1 for sides above the limit.
    static int64_t PixelBytes(uint32_t w, uint32_t h, uint32_t f);
    void Describe(uint32_t w, uint32_t h, uint32_t f);
};
