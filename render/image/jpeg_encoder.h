#pragma once
#include <cstdint>

class IAllocator;

// Compresses pictures the game takes (webcam frames, player pictures) into a caller's buffer
// through the system libjpeg: baseline, RGB, the library's default tables at the given quality.
class JpegEncoder
{
public:
    explicit JpegEncoder(IAllocator* heap) : m_heap(heap) {}

    // A 24-bit (R, G, B) or 32-bit (A, R, G, B) image of `pitch` bytes a row. True with the
    // compressed size in *byteCount; false, and 0, when the arguments are unusable, the row
    // buffer cannot be had, the library fails or the output would pass capacity. libjpeg takes
    // its working memory from its own manager; poolHeap is not drawn on.
    bool Encode(IAllocator* poolHeap, uint32_t width, uint32_t height, uint32_t pitch, uint32_t bitsPerPixel,
                const uint8_t* pixels, int32_t quality, uint8_t* output, uint32_t capacity,
                uint32_t* byteCount);

private:
    IAllocator* m_heap;
};
