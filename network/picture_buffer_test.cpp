/*
 * Tests of a pixel block's size arithmetic, ownership and copy bound. Each test carves its
 * pictures out of a small private heap, so a request that is too large fails for lack of room. The
 * first test creates and releases one picture per format. The second drives one buffer through
 * refused sizes, a copy, Forget, Reset and Wrap, and the steps there depend on the state the
 * earlier ones left.
 */
#include "network/picture_buffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/memory/memory_heap.h"

namespace
{
struct PictureHeap
{
    // 256 KiB, declared before the heap that is laid over it: members are destroyed in reverse
    // order, so the storage outlives the heap.
    std::vector<uint8_t> block = std::vector<uint8_t>(256 * 1024);
    MemoryHeap heap;
    PictureHeap() { EXPECT_TRUE(heap.Init(block.data(), static_cast<uint32_t>(block.size()))); }
};

TEST(PictureBuffer, FormatsSizesAndPitches)
{
    EXPECT_EQ(PictureBuffer::BitsPerPixel(21), 32u);
    EXPECT_EQ(PictureBuffer::BitsPerPixel(23), 16u);
    EXPECT_EQ(PictureBuffer::BitsPerPixel(25), 16u);
    EXPECT_EQ(PictureBuffer::BitsPerPixel(0x31545844u), 4u);
    EXPECT_EQ(PictureBuffer::BitsPerPixel(22), 0u);

    // DXT1 rounds each side up to whole blocks: 9 x 2 is 3 x 1 blocks of 8 bytes, so 24 in all and
    // 24 a row. Format 22 has no known depth; Create still succeeds, with 0 bytes.
    PictureHeap h;
    struct Case
    {
        uint32_t width, height, format, bytes, pitch;
    } cases[] = {
        {4, 4, 21, 64, 16},        {8, 8, 0x31545844u, 32, 16},
        {3, 3, 0x31545844u, 8, 8}, {9, 2, 0x31545844u, 24, 24},
        {3, 1, 23, 6, 6},          {5, 5, 22, 0, 0},
    };
    for (const Case& c : cases)
    {
        PictureBuffer p;
        ASSERT_TRUE(p.Create(&h.heap, c.width, c.height, c.format)) << c.width << "x" << c.height;
        EXPECT_EQ(p.capacity, c.bytes) << c.width << "x" << c.height;
        EXPECT_EQ(p.RowPitch(), c.pitch) << c.width << "x" << c.height;
        EXPECT_EQ(p.owned, 1);
        EXPECT_TRUE(p.Release());
        EXPECT_EQ(p.format, 21u);
        EXPECT_EQ(p.pixels, nullptr);
        EXPECT_EQ(p.owned, 0);
    }
    PictureBuffer p;
    p.width = 4;
    EXPECT_EQ(p.BlocksAcross(), 1u);
    p.width = 5;
    EXPECT_EQ(p.BlocksAcross(), 2u);
    p.height = 13;
    EXPECT_EQ(p.BlocksDown(), 4u);
}

TEST(PictureBuffer, OutsideSizesAreRefusedAndCopiesStayInside)
{
    PictureHeap h;
    PictureBuffer p;
    // 65536 x 65536 x 32 bits overflows 32 bits; a side beyond the limit is refused outright.
    EXPECT_FALSE(p.Create(&h.heap, 65536, 65536, 21));
    EXPECT_FALSE(p.Create(&h.heap, PictureBuffer::kMaxSide + 1, 1, 21));
    EXPECT_EQ(p.pixels, nullptr);
    EXPECT_FALSE(p.Create(&h.heap, 1024, 1024, 21)); // 4 MiB: more than the heap has
    EXPECT_FALSE(p.Create(nullptr, 4, 4, 21));

    ASSERT_TRUE(p.Create(&h.heap, 4, 4, 21));
    std::vector<uint8_t> source(65, 0xAB);
    // A 4 x 4 picture of 32 bits holds 64 bytes, so 65 is one too many and 64 fills it exactly.
    EXPECT_FALSE(p.CopyPixels(source.data(), 65));
    EXPECT_TRUE(p.CopyPixels(source.data(), 64));
    EXPECT_EQ(p.pixels[63], 0xAB);
    p.Forget();
    EXPECT_EQ(p.owned, 1);
    EXPECT_EQ(p.pixels, nullptr);
    EXPECT_FALSE(p.CopyPixels(source.data(), 1));
    p.Reset();
    EXPECT_EQ(p.owned, 0);

    // 4 x 4 at 16 bits is 32 bytes. Release must leave this memory alone, which is why it can
    // still be read afterwards.
    std::vector<uint8_t> theirs(32);
    ASSERT_TRUE(p.Wrap(theirs.data(), 12345, 4, 4, 23));
    EXPECT_EQ(p.heap, nullptr);
    EXPECT_EQ(p.owned, 0);
    EXPECT_EQ(p.bitsPerPixel, 16u);
    EXPECT_TRUE(p.CopyPixels(source.data(), 32));
    EXPECT_FALSE(p.CopyPixels(source.data(), 33));
    EXPECT_TRUE(p.Release());
    EXPECT_EQ(theirs[0], 0xAB);
}
} // namespace
