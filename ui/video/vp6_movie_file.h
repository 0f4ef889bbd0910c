#pragma once
// The movie file's container: a run of records {u32 not read, u32 size with this 8-byte head,
// payload}, all little-endian. The first record is the movie header; every later one holds one
// compressed frame, in display order.
#include <cstddef>
#include <cstdint>

#include "ui/video/video_frame_set.h"

namespace Vp6
{
constexpr uint32_t MovieRecordHeadBytes = 8;
constexpr uint32_t MovieHeaderBytes = 32;         // the part of the first record the player keeps
constexpr uint32_t MovieReadBufferBytes = 460800; // one read buffer: no record may be larger

struct Vp6MovieHeader
{
    uint16_t width;  // coded, a multiple of 16
    uint16_t height; // coded, a multiple of 16
    uint32_t frameCount;
    uint32_t rate;
    uint32_t scale; // frames per second = rate / scale
};

enum class MovieRecordHead : uint8_t
{
    Complete, // *size is the record's size, head included
    NeedMore, // fewer than 8 bytes so far
    Corrupt,  // smaller than its head or larger than a read buffer: the movie ends
};

// The size of the record whose head starts at bytes, of which `available` have been read.
MovieRecordHead ReadMovieRecordHead(const uint8_t* bytes, size_t available, uint32_t* size);

// The header from the first record (its head included) of `size` bytes. False when the record
// is shorter than 32 bytes, or its width or height is 0, not a multiple of 16 or above 4096, or
// its scale is 0 (the frame rate would be infinite).
bool ParseMovieHeader(const uint8_t* record, size_t size, Vp6MovieHeader* out);

enum class MovieRecordRead : uint8_t
{
    Complete,
    Incomplete, // not all of it has arrived: the next call goes on where this one stopped
    Corrupt,    // its size word is below its head or past the read buffer's room
};

// Copies up to count bytes that have arrived into destination; the number copied.
using MovieByteSource = uint32_t (*)(void* context, uint32_t count, void* destination);

// Reads the buffer's current record from the source, resuming a partial read: its head first,
// then the rest. Never asks for more than the record, never writes past the buffer; a complete
// record is counted and the next one starts after it.
MovieRecordRead ReadMovieRecord(VideoStreamBuffer& buffer, MovieByteSource source, void* context);

// rate / scale x 0.001 in single precision, as the player's timing uses it.
float FramesPerMillisecond(uint32_t rate, uint32_t scale);
} // namespace Vp6
