/*
 * Cuts a movie's byte stream into size-prefixed records and decodes the header fields of the first
 * one. ReadMovieRecord pulls bytes through the caller's source callback and keeps its progress in
 * the VideoStreamBuffer, so it can be called again until the record is whole; ReadMovieRecordHead
 * judges the size word before any payload is asked for. ParseMovieHeader works on a finished
 * record, and FramesPerMillisecond turns its rate and scale into a playback speed.
 */
#include "ui/video/vp6_movie_file.h"

#include <cstring>

namespace Vp6
{
namespace
{
uint32_t Le32(const uint8_t* p)
{
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would not
    // fit after << 24.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

bool SideIsSound(uint32_t side)
{
    return side != 0 && side % 16 == 0 && side <= 4096;
}
} // namespace

MovieRecordHead ReadMovieRecordHead(const uint8_t* bytes, size_t available, uint32_t* size)
{
    if (bytes == nullptr || available < MovieRecordHeadBytes)
        return MovieRecordHead::NeedMore;
    const uint32_t stated = Le32(bytes + 4);
    if (stated < MovieRecordHeadBytes || stated > MovieReadBufferBytes)
        return MovieRecordHead::Corrupt;
    *size = stated;
    return MovieRecordHead::Complete;
}

bool ParseMovieHeader(const uint8_t* record, size_t size, Vp6MovieHeader* out)
{
    if (record == nullptr || size < MovieHeaderBytes)
        return false;
    // Filled locally first, so a refused header leaves *out untouched.
    Vp6MovieHeader h;
    h.width = Le16(record + 12);
    h.height = Le16(record + 14);
    h.frameCount = Le32(record + 16);
    h.rate = Le32(record + 24);
    h.scale = Le32(record + 28);
    if (!SideIsSound(h.width) || !SideIsSound(h.height) || h.scale == 0)
        return false;
    *out = h;
    return true;
}

MovieRecordRead ReadMovieRecord(VideoStreamBuffer& buffer, MovieByteSource source, void* context)
{
    if (buffer.buffer == nullptr)
        return MovieRecordRead::Corrupt;
    if (buffer.currentBytes == 0)
    {
        // Room is computed unsigned, so fill > capacity is tested first; otherwise the subtraction
        // would wrap to a huge value.
        if (buffer.chunkIndex >= VideoStreamBuffer::kMaxChunks || buffer.fill > buffer.capacity ||
            buffer.capacity - buffer.fill < MovieRecordHeadBytes)
            return MovieRecordRead::Corrupt;
        buffer.chunkOffsets[buffer.chunkIndex] = buffer.fill;
    }
    uint8_t* record = buffer.buffer + buffer.chunkOffsets[buffer.chunkIndex];
    if (buffer.currentBytes < MovieRecordHeadBytes)
    {
        buffer.currentBytes += source(context, MovieRecordHeadBytes - buffer.currentBytes, record + buffer.currentBytes);
        if (buffer.currentBytes < MovieRecordHeadBytes)
            return MovieRecordRead::Incomplete;
    }
    // The size is not kept between calls: a resumed read takes it from the stored head again.
    uint32_t size = 0;
    if (ReadMovieRecordHead(record, buffer.currentBytes, &size) != MovieRecordHead::Complete ||
        !buffer.CanTakeChunk(size))
        return MovieRecordRead::Corrupt;
    if (buffer.currentBytes < size)
    {
        buffer.currentBytes += source(context, size - buffer.currentBytes, record + buffer.currentBytes);
        if (buffer.currentBytes < size)
            return MovieRecordRead::Incomplete;
    }
    ++buffer.chunkIndex;
    buffer.fill += size;
    // Zero tells the next call to begin a new record at fill.
    buffer.currentBytes = 0;
    return MovieRecordRead::Complete;
}

float FramesPerMillisecond(uint32_t rate, uint32_t scale)
{
    return scale == 0 ? 0.0f : float(rate) / float(scale) * 0.001f;
}
} // namespace Vp6
