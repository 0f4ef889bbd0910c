#pragma once
#include <cstdint>

#include "render/device/raster.h"

class IAllocator;
namespace Vp6
{
class Vp6MoviePlayer;
}

// One colour plane of a decoded video frame: an 8-bit single-channel texture, locked once at
// creation so the picture copy can write straight into it row by row.
struct VideoPlane
{
    void* memoryBlock; // where the raster record was created
    uint32_t zero[3];
    KoRaster* raster; // 8-bit single-channel, one level, managed pool
    uint8_t* data;
    uint32_t rowPitch; // bytes per row as the lock reported it

    // Everything but the row pitch becomes zero.
    void Clear();
};

// Y, U and V; U and V are half the width and height of Y.
struct VideoFrame
{
    VideoPlane planes[3];

    void Clear();
};

// The ring of four frames the player copies decoded pictures into and the UI draws from. The
// player places it in a block of sizeof(VideoFrameSet) at alignment 128.
class VideoFrameSet
{
public:
    static constexpr uint32_t kFrames = 4;

    // Clears the planes only; the player zeroes the size and the index and sets the owner
    // right after.
    VideoFrameSet();
    virtual ~VideoFrameSet() = default;

    // The player's: stores the size and creates the twelve planes.
    virtual void Init(IAllocator* allocator, uint32_t width, uint32_t height) = 0;

    Vp6::Vp6MoviePlayer* owner;
    uint32_t width;
    uint32_t height;
    VideoFrame frames[kFrames];
    uint32_t nextFrame; // 0 to 3
};

// One read buffer of a video stream and the chunks read into it. A chunk is a word these
// operations do not read, its total size in bytes (header included), then the payload.
struct VideoStreamBuffer
{
    static constexpr uint32_t kMaxChunks = 32;
    static constexpr uint32_t kChunkHeaderBytes = 8;

    uint32_t capacity;
    uint8_t* buffer;
    uint32_t chunkOffsets[kMaxChunks];
    uint32_t chunkIndex;   // complete chunks, and the index of the one being read
    uint32_t currentBytes; // of the chunk being read
    uint32_t fill;         // bytes in the buffer; the next chunk starts here

    // The chunk offsets are left as they are.
    void Init(uint8_t* memory, uint32_t bytes);

    // A chunk of this total size (read from the file) fits the next slot: 8 <= size <=
    // capacity - fill, and fewer than 32 chunks are in the buffer.
    bool CanTakeChunk(uint32_t size) const;

    // The accessors take a chunk already read (below the chunk index) whose size word lies in
    // 8 .. capacity - its offset; anything else gives null or 0.
    uint8_t* GetChunk(uint32_t index) const;
    uint32_t GetChunkSize(uint32_t index) const;
    // Right after the header; a size of 8 is an empty payload.
    uint8_t* GetChunkPayload(uint32_t index) const;
};
