/*
 * Tests plane clearing and chunk bookkeeping on memory filled with known byte patterns, which
 * shows what the code writes and what it leaves alone. In the chunk tests PutChunk plays the file
 * reader: it records the offset, writes header and payload, then advances fill and chunkIndex for
 * the accessors to read back. Bad size words and offsets are later written straight into the
 * buffer or the table.
 */
#include "ui/video/video_frame_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

namespace
{
// Init is pure virtual in the base, so a concrete class is needed to construct a set; this one
// stores the size and creates no planes.
class TestFrameSet : public VideoFrameSet
{
public:
    void Init(IAllocator*, uint32_t w, uint32_t h) override
    {
        width = w;
        height = h;
    }
};

TEST(VideoFrameSetTest, ConstructionClearsPlanesButNotThePitch)
{
    alignas(128) unsigned char block[sizeof(TestFrameSet)];
    std::memset(block, 0xCD, sizeof(block));
    // No parentheses after the type: with them the object would be zeroed before the constructor
    // ran, and the 0xCD pattern that the pitch and nextFrame checks look for would be lost.
    auto* set = new (block) TestFrameSet;
    for (const VideoFrame& frame : set->frames)
        for (const VideoPlane& plane : frame.planes)
        {
            EXPECT_EQ(plane.memoryBlock, nullptr);
            EXPECT_EQ(plane.raster, nullptr);
            EXPECT_EQ(plane.data, nullptr);
            EXPECT_EQ(plane.zero[0] | plane.zero[1] | plane.zero[2], 0u);
            EXPECT_EQ(plane.rowPitch, 0xCDCDCDCDu);
        }
    EXPECT_EQ(set->nextFrame, 0xCDCDCDCDu);

    uint8_t pixels[4];
    KoRaster raster{};
    VideoPlane& y = set->frames[2].planes[0];
    y.memoryBlock = pixels;
    y.data = pixels;
    y.raster = &raster;
    y.zero[1] = 5;
    y.rowPitch = 640;
    set->frames[2].Clear();
    EXPECT_EQ(y.memoryBlock, nullptr);
    EXPECT_EQ(y.data, nullptr);
    EXPECT_EQ(y.raster, nullptr);
    EXPECT_EQ(y.zero[1], 0u);
    EXPECT_EQ(y.rowPitch, 640u);
    set->~TestFrameSet();
}

// A failed ASSERT returns from this helper alone, so the calling test goes on with the buffer
// unchanged.
void PutChunk(std::vector<uint8_t>& memory, VideoStreamBuffer& b, uint32_t size)
{
    ASSERT_TRUE(b.CanTakeChunk(size));
    b.chunkOffsets[b.chunkIndex] = b.fill;
    const uint32_t words[2] = {0x12345678u, size};
    std::memcpy(memory.data() + b.fill, words, sizeof(words));
    for (uint32_t i = 8; i < size; ++i)
        memory[b.fill + i] = uint8_t(i);
    b.fill += size;
    b.chunkIndex += 1;
}

TEST(VideoStreamBufferTest, ChunksReadBackAndInitKeepsOffsets)
{
    std::vector<uint8_t> memory(256, 0xEE);
    VideoStreamBuffer b;
    std::memset(&b, 0xAB, sizeof(b));
    b.Init(memory.data(), 256);
    EXPECT_EQ(b.chunkIndex, 0u);
    EXPECT_EQ(b.currentBytes, 0u);
    EXPECT_EQ(b.fill, 0u);
    EXPECT_EQ(b.chunkOffsets[0], 0xABABABABu);

    PutChunk(memory, b, 20);
    PutChunk(memory, b, 8);
    EXPECT_EQ(b.GetChunk(0), memory.data());
    EXPECT_EQ(b.GetChunkSize(0), 20u);
    EXPECT_EQ(b.GetChunkPayload(0), memory.data() + 8);
    EXPECT_EQ(b.GetChunkPayload(0)[0], 8);
    EXPECT_EQ(b.GetChunk(1), memory.data() + 20);
    EXPECT_EQ(b.GetChunkSize(1), 8u);
    EXPECT_EQ(b.GetChunkPayload(1), memory.data() + 28); // empty payload right after the header
    EXPECT_EQ(b.GetChunk(2), nullptr);                   // not read yet

    b.Init(memory.data(), 256);
    EXPECT_EQ(b.chunkOffsets[1], 20u);
    EXPECT_EQ(b.GetChunk(0), nullptr);
    // Slot 0 is rewritten; slot 1 keeps its old 20 but stays out of reach while chunkIndex is 1.
    PutChunk(memory, b, 12);
    EXPECT_EQ(b.chunkOffsets[0], 0u);
    EXPECT_EQ(b.chunkOffsets[1], 20u);
}

TEST(VideoStreamBufferTest, SizesFromTheFileAreChecked)
{
    std::vector<uint8_t> memory(64, 0);
    VideoStreamBuffer b;
    b.Init(memory.data(), 64);
    EXPECT_FALSE(b.CanTakeChunk(7));
    EXPECT_FALSE(b.CanTakeChunk(65));
    EXPECT_TRUE(b.CanTakeChunk(64));
    PutChunk(memory, b, 40);
    EXPECT_FALSE(b.CanTakeChunk(25));
    EXPECT_TRUE(b.CanTakeChunk(24));

    // A size word that lies: too small, or past the buffer's end.
    for (uint32_t bad : {0u, 7u, 65u, 0xFFFFFFF8u})
    {
        std::memcpy(memory.data() + 4, &bad, 4);
        EXPECT_EQ(b.GetChunkSize(0), 0u) << bad;
        EXPECT_EQ(b.GetChunkPayload(0), nullptr) << bad;
    }
    // The limit is the space from the chunk's offset to the capacity, not the fill: 64 passes
    // although the chunk was put in with 40 bytes.
    const uint32_t whole = 64;
    std::memcpy(memory.data() + 4, &whole, 4);
    EXPECT_EQ(b.GetChunkSize(0), 64u);

    b.chunkOffsets[0] = 60; // a header that would run past the end
    EXPECT_EQ(b.GetChunk(0), nullptr);
}

TEST(VideoStreamBufferTest, AtMostThirtyTwoChunks)
{
    std::vector<uint8_t> memory(1024, 0);
    VideoStreamBuffer b;
    b.Init(memory.data(), 1024);
    for (int i = 0; i < 32; ++i)
        PutChunk(memory, b, 8);
    // The chunks take 256 of 1024 bytes, so it is the slot count that refuses this one.
    EXPECT_FALSE(b.CanTakeChunk(8));
    EXPECT_EQ(b.GetChunkSize(31), 8u);
    b.chunkIndex = 40; // a reader that went past the table
    // 32 is below the chunkIndex of 40; the check against kMaxChunks is what stops a read past
    // chunkOffsets.
    EXPECT_EQ(b.GetChunk(32), nullptr);
}
} // namespace
