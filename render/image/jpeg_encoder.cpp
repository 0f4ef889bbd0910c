/*
 * Compresses a raw 24- or 32-bit picture to JPEG in memory by driving libjpeg with its own error
 * and destination callbacks. Encode checks the arguments, takes one row buffer from the heap and
 * calls Compress, which feeds the library a row at a time. Compressed bytes collect in a block
 * inside Job and are appended to the caller's buffer whenever that block fills. A library error
 * and a full output buffer both end in a jump back into Compress, so Encode sees a plain false and
 * still frees the row.
 */
#include "render/image/jpeg_encoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "core/memory/allocator.h"

namespace
{
constexpr char kJpegRowTag[] = "JpegEncoderRow";
constexpr uint32_t kBlockBytes = 4096;

// The library's error exit must not end the process: it jumps back to the encode call.
struct ErrorManager
{
    // Must stay the first member: ErrorExit casts the library's pointer to it back to
    // ErrorManager.
    jpeg_error_mgr base;
    jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Replaces the library's default, which prints its messages to stderr.
void SilentMessage(j_common_ptr) {}

// Hands each filled block to the output buffer; past the capacity the encode is abandoned.
struct Destination
{
    // First member for the same reason: the callbacks cast cinfo->dest back to Destination.
    jpeg_destination_mgr base;
    uint8_t* output;
    uint32_t capacity;
    uint32_t written;
    bool overflow;
    JOCTET block[kBlockBytes];
};

bool Append(Destination* d, uint32_t count)
{
    // written never passes capacity, so the subtraction cannot wrap. With capacity 10000, two full
    // blocks leave 1808: a third full block fails, a last piece of 1808 bytes just fits.
    if (count > d->capacity - d->written)
    {
        d->overflow = true;
        return false;
    }
    std::memcpy(d->output + d->written, d->block, count);
    d->written += count;
    return true;
}

void InitDestination(j_compress_ptr cinfo)
{
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->base.next_output_byte = d->block;
    d->base.free_in_buffer = kBlockBytes;
}

// libjpeg calls this with the block full and expects the whole of it to be taken, whatever
// free_in_buffer says at that moment.
boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    if (!Append(d, kBlockBytes))
        ErrorExit(reinterpret_cast<j_common_ptr>(cinfo));
    d->base.next_output_byte = d->block;
    d->base.free_in_buffer = kBlockBytes;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    // The last block is usually part full: with 4000 bytes still free, 96 are appended.
    if (!Append(d, uint32_t(kBlockBytes - d->base.free_in_buffer)))
        ErrorExit(reinterpret_cast<j_common_ptr>(cinfo));
}

// Everything the compressor touches lives here, so the jump back skips no destructor.
struct Job
{
    jpeg_compress_struct cinfo;
    ErrorManager error;
    Destination destination;
};

bool Compress(Job& job, uint32_t width, uint32_t height, uint32_t pitch, uint32_t bitsPerPixel,
              const uint8_t* pixels, int32_t quality, uint8_t* row)
{
    jpeg_compress_struct& cinfo = job.cinfo;
    cinfo.err = jpeg_std_error(&job.error.base);
    job.error.base.error_exit = ErrorExit;
    job.error.base.output_message = SilentMessage;
    // Set before jpeg_create_compress, since creation itself can already fail through ErrorExit.
    if (setjmp(job.error.jump) != 0)
    {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    job.destination.base.init_destination = InitDestination;
    job.destination.base.empty_output_buffer = EmptyOutputBuffer;
    job.destination.base.term_destination = TermDestination;
    cinfo.dest = &job.destination.base;
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // The library clamps quality to 1..100; TRUE keeps the quantiser steps within the 8 bits
    // baseline allows.
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Unit 0 makes the two densities a bare pixel aspect ratio, here 1:1.
    cinfo.density_unit = 0;
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
    jpeg_start_compress(&cinfo, TRUE);
    const uint8_t* source = pixels;
    for (uint32_t y = 0; y < height; ++y, source += pitch)
    {
        if (bitsPerPixel == 32)
        {
            // A, R, G, B in memory: the alpha byte is dropped.
            for (uint32_t x = 0; x < width; ++x)
            {
                row[x * 3 + 0] = source[x * 4 + 1];
                row[x * 3 + 1] = source[x * 4 + 2];
                row[x * 3 + 2] = source[x * 4 + 3];
            }
        }
        else
        {
            std::memcpy(row, source, size_t(width) * 3);
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}
} // namespace

bool JpegEncoder::Encode(IAllocator* poolHeap, uint32_t width, uint32_t height, uint32_t pitch,
                         uint32_t bitsPerPixel, const uint8_t* pixels, int32_t quality, uint8_t* output,
                         uint32_t capacity, uint32_t* byteCount)
{
    (void)poolHeap;
    if (byteCount != nullptr)
        *byteCount = 0;
    if (m_heap == nullptr || pixels == nullptr || output == nullptr || byteCount == nullptr || width == 0 ||
        height == 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION ||
        (bitsPerPixel != 24 && bitsPerPixel != 32) || uint64_t(pitch) < uint64_t(width) * (bitsPerPixel / 8))
        return false;
    // pitch is at least width * 3 for both depths, so the packed RGB row fits.
    uint8_t* row = static_cast<uint8_t*>(m_heap->Allocate(pitch, kJpegRowTag, 0));
    if (row == nullptr)
        return false;
    // Zeroed, so written starts at 0.
    Job job{};
    job.destination.output = output;
    job.destination.capacity = capacity;
    const bool ok = Compress(job, width, height, pitch, bitsPerPixel, pixels, quality, row);
    // After a failure the output may hold some blocks already, but *byteCount stays 0.
    if (ok)
        *byteCount = job.destination.written;
    m_heap->Free(row, pitch);
    return ok;
}
