/*
 * Describes one picture and holds its pixels in a block that is either taken from a heap or
 * borrowed from the caller. Create and Wrap both derive the capacity from sides and format, and
 * CopyPixels is bounded by it. The owned mark decides whether Release frees the block; neither
 * Create nor Wrap frees one already held, so Release comes before reuse.
 */
#include "network/picture_buffer.h"

#include <cstring>

#include "core/memory/memory_heap.h"

uint32_t PictureBuffer::BitsPerPixel(uint32_t f)
{
    switch (f)
    {
    case kFormatA8R8G8B8:
        return 32;
    case kFormatR5G6B5:
    case kFormatA1R5G5B5:
        return 16;
    case kFormatDxt1:
        return 4;
    default:
        return 0;
    }
}

uint32_t PictureBuffer::RowPitch() const
{
    switch (format)
    {
    case kFormatA8R8G8B8:
    case kFormatR5G6B5:
    case kFormatA1R5G5B5:
        return static_cast<uint32_t>((uint64_t(width) * bitsPerPixel + 7) / 8);
    case kFormatDxt1:
        return width < 5 ? 8 : BlocksAcross() * 8;
    default:
        return 0;
    }
}

int64_t PictureBuffer::PixelBytes(uint32_t w, uint32_t h, uint32_t f)
{
    // -1 means refused, while 0 is a valid size, as for a format without a bit count.
    if (w > kMaxSide || h > kMaxSide)
        return -1;
    if (f == kFormatDxt1)
    {
        // Whole 4 x 4 blocks of 8 bytes, as the rows are laid out.
        const uint64_t across = w < 5 ? 1 : (w + 3) / 4;
        const uint64_t down = h < 5 ? 1 : (h + 3) / 4;
        // A 10 x 6 picture takes 3 blocks across and 2 down: 48 bytes.
        return static_cast<int64_t>(across * down * 8);
    }
    return static_cast<int64_t>((uint64_t(BitsPerPixel(f)) * w * h + 7) / 8);
}

void PictureBuffer::Describe(uint32_t w, uint32_t h, uint32_t f)
{
    width = w;
    height = h;
    format = f;
    bitsPerPixel = BitsPerPixel(f);
    flag = 0;
}

bool PictureBuffer::Create(MemoryHeap* memory, uint32_t w, uint32_t h, uint32_t f)
{
    // Nothing is stored until the size and the allocation have passed, so a failed call leaves the
    // object as it was.
    const int64_t bytes = PixelBytes(w, h, f);
    if (memory == nullptr || bytes < 0)
        return false;
    auto* block = static_cast<uint8_t*>(memory->Allocate(static_cast<uint32_t>(bytes), 4));
    if (block == nullptr && bytes > 0)
        return false;
    Describe(w, h, f);
    heap = memory;
    pixels = block;
    capacity = static_cast<uint32_t>(bytes);
    owned = 1;
    return true;
}

bool PictureBuffer::Wrap(uint8_t* source, uint32_t, uint32_t w, uint32_t h, uint32_t f)
{
    const int64_t bytes = PixelBytes(w, h, f);
    if (bytes < 0)
        return false;
    Describe(w, h, f);
    heap = nullptr;
    pixels = source;
    // Without a source the capacity is 0, so CopyPixels refuses anything but an empty copy.
    capacity = source != nullptr ? static_cast<uint32_t>(bytes) : 0;
    owned = 0;
    return true;
}

bool PictureBuffer::Release()
{
    if (owned && heap != nullptr && pixels != nullptr)
        heap->Free(pixels);
    // Reset drops the pointer without freeing it, so the block has to be freed before this.
    Reset();
    return true;
}

void PictureBuffer::Reset()
{
    Forget();
    owned = 0;
}

// Leaves owned as it is; Reset clears that as well.
void PictureBuffer::Forget()
{
    heap = nullptr;
    pixels = nullptr;
    capacity = 0;
    bitsPerPixel = 0;
    width = 0;
    height = 0;
    format = kFormatA8R8G8B8;
    flag = 0;
}

bool PictureBuffer::CopyPixels(const void* source, uint32_t n)
{
    // Cleared even when the copy is then refused.
    flag = 0;
    if (n > capacity || (n > 0 && (pixels == nullptr || source == nullptr)))
        return false;
    if (n > 0)
        std::memcpy(pixels, source, n);
    return true;
}
