/*
 * Resets the planes of the picture ring and gives checked access to the chunks in a stream read
 * buffer. The accessors build on one another: GetChunk checks the slot and its offset,
 * GetChunkSize adds the check of the size word, and GetChunkPayload relies on both.
 */
#include "ui/video/video_frame_set.h"

#include <cstring>

void VideoPlane::Clear()
{
    memoryBlock = nullptr;
    zero[0] = zero[1] = zero[2] = 0;
    raster = nullptr;
    data = nullptr;
}

void VideoFrame::Clear()
{
    for (VideoPlane& plane : planes)
        plane.Clear();
}

VideoFrameSet::VideoFrameSet()
{
    for (VideoFrame& frame : frames)
        frame.Clear();
}

void VideoStreamBuffer::Init(uint8_t* memory, uint32_t bytes)
{
    buffer = memory;
    capacity = bytes;
    chunkIndex = 0;
    currentBytes = 0;
    fill = 0;
}

bool VideoStreamBuffer::CanTakeChunk(uint32_t size) const
{
    // fill <= capacity is tested before the subtraction, which is unsigned and would otherwise
    // wrap to a huge free space.
    return chunkIndex < kMaxChunks && fill <= capacity && size >= kChunkHeaderBytes &&
           size <= capacity - fill;
}

uint8_t* VideoStreamBuffer::GetChunk(uint32_t index) const
{
    if (index >= chunkIndex || index >= kMaxChunks || buffer == nullptr)
        return nullptr;
    const uint32_t offset = chunkOffsets[index];
    if (offset > capacity || capacity - offset < kChunkHeaderBytes)
        return nullptr;
    return buffer + offset;
}

uint32_t VideoStreamBuffer::GetChunkSize(uint32_t index) const
{
    const uint8_t* chunk = GetChunk(index);
    if (chunk == nullptr)
        return 0;
    uint32_t size;
    // Copied bytewise because a chunk may start unaligned: after a chunk of 13 bytes the next
    // header lies at offset 13.
    std::memcpy(&size, chunk + 4, sizeof(size));
    if (size < kChunkHeaderBytes || size > capacity - chunkOffsets[index])
        return 0;
    return size;
}

uint8_t* VideoStreamBuffer::GetChunkPayload(uint32_t index) const
{
    if (GetChunkSize(index) == 0)
        return nullptr;
    return buffer + chunkOffsets[index] + kChunkHeaderBytes;
}
