/*
 * Turns 32-bit pixels into a complete PNG file in memory and, if asked, writes it to disk.
 * EncodePng unpacks each row to bytes, tries all five filters on it and keeps the one with the
 * smallest sum, then compresses the filtered rows as a single zlib stream and wraps it with
 * PutChunk. Rows must go from top to bottom, because a filter predicts from the unfiltered bytes
 * of the row above. WritePngFile encodes before it opens the file, so a picture that can't be
 * encoded leaves an existing file as it was.
 */
#include "render/image/png_encoder.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace png_encoder
{
namespace
{
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColourRgb = 2;
constexpr uint8_t kColourRgba = 6;
// Bounds the filtered rows, type bytes included, so that their count fits the 32-bit sizes used
// with zlib and in the chunk length.
constexpr uint64_t kMaxRawBytes = uint64_t(1) << 31;

void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    // High byte first, as PNG requires: 300 gives 00 00 01 2C.
    out.push_back(uint8_t(value >> 24));
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// Length, type, data and the CRC over type and data.
void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t size)
{
    PutWord(out, uint32_t(size));
    // Taken after the length, which the CRC leaves out. It is an index because the inserts may
    // move the buffer; for the same reason `data` must not point into `out`.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size != 0)
        out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + start, uInt(out.size() - start));
    PutWord(out, uint32_t(crc));
}

uint8_t Paeth(uint8_t left, uint8_t up, uint8_t upLeft)
{
    // In int, since the estimate can run from -255 to 510. For left 0, up 15 and upper left 5 it
    // is 10, with distances 10, 5 and 5, so up is returned. Ties go to left, then up, then upper
    // left; a decoder uses the same order, and another one here would garble the picture.
    const int p = int(left) + int(up) - int(upLeft);
    const int pa = std::abs(p - int(left));
    const int pb = std::abs(p - int(up));
    const int pc = std::abs(p - int(upLeft));
    if (pa <= pb && pa <= pc)
        return left;
    return pb <= pc ? up : upLeft;
}

// The row filtered with filter `type` into out (the row's bytes, after its type byte); bpp is
// the bytes of one pixel, prior the row above (all zero for the first).
void FilterRow(uint8_t type, const uint8_t* row, const uint8_t* prior, size_t size, uint32_t bpp,
               uint8_t* out)
{
    for (size_t i = 0; i < size; ++i)
    {
        // The same channel of the pixel before; the first pixel of a row has none and uses 0.
        const uint8_t left = i >= bpp ? row[i - bpp] : 0;
        const uint8_t up = prior[i];
        const uint8_t upLeft = i >= bpp ? prior[i - bpp] : 0;
        uint8_t predicted = 0;
        switch (type)
        {
        case 1:
            predicted = left;
            break;
        case 2:
            predicted = up;
            break;
        case 3:
            // Added before halving in a wider type: 255 and 255 give 255, where a byte sum would
            // wrap.
            predicted = uint8_t((unsigned(left) + unsigned(up)) / 2);
            break;
        case 4:
            predicted = Paeth(left, up, upLeft);
            break;
        default:
            break;
        }
        // Wraps modulo 256, and the decoder's addition wraps back: 5 - 10 is stored as 251.
        // Predictions read `row` unfiltered, so `out` must be another buffer.
        out[i] = uint8_t(row[i] - predicted);
    }
}

// The bytes as signed values, summed by size: the usual guess at what compresses best.
uint64_t SignedSum(const uint8_t* bytes, size_t size)
{
    // 255 counts as 1 and 128 as 128, so small steps down cost as little as small steps up.
    uint64_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += bytes[i] < 128 ? bytes[i] : 256u - bytes[i];
    return sum;
}
} // namespace

bool EncodePng(const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t pitch, bool withAlpha,
               std::vector<uint8_t>& out)
{
    // Emptied first and filled only after compression has succeeded, so each failure returns it
    // empty.
    out.clear();
    const uint32_t bpp = withAlpha ? 4u : 3u;
    const uint64_t rowBytes = uint64_t(width) * bpp;
    // The 1 added to a row is its filter type byte.
    if (pixels == nullptr || width == 0 || height == 0 || pitch < width ||
        (rowBytes + 1) * uint64_t(height) > kMaxRawBytes)
        return false;

    // Each row: its filter type, then the filtered bytes.
    const size_t filteredBytes = size_t(rowBytes);
    std::vector<uint8_t> raw((filteredBytes + 1) * height);
    // The zeros in `prior` stand for the row above the first, as PNG defines it.
    std::vector<uint8_t> row(filteredBytes), prior(filteredBytes, 0), trial(filteredBytes);
    for (uint32_t y = 0; y < height; ++y)
    {
        // Widened before multiplying, so the offset of a late row doesn't wrap at 32 bits. The
        // pitch steps over padding words.
        const uint32_t* source = pixels + size_t(y) * pitch;
        for (uint32_t x = 0; x < width; ++x)
        {
            uint8_t* p = &row[size_t(x) * bpp];
            p[0] = uint8_t(source[x] >> 16);
            p[1] = uint8_t(source[x] >> 8);
            p[2] = uint8_t(source[x]);
            if (withAlpha)
                p[3] = uint8_t(source[x] >> 24);
        }
        uint8_t* target = &raw[size_t(y) * (filteredBytes + 1)];
        // The highest start value lets filter 0 be taken first, so the target row is always
        // filled. On equal sums the lower type stays.
        uint64_t best = UINT64_MAX;
        for (uint8_t type = 0; type < 5; ++type)
        {
            FilterRow(type, row.data(), prior.data(), row.size(), bpp, trial.data());
            const uint64_t sum = SignedSum(trial.data(), trial.size());
            if (sum < best)
            {
                best = sum;
                target[0] = type;
                std::memcpy(target + 1, trial.data(), trial.size());
            }
        }
        // This row becomes the one above for the next turn; the other buffer is then overwritten
        // in full.
        row.swap(prior);
    }

    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    // packedSize goes in as the room available and comes back as the bytes used, which is why IDAT
    // takes it and not packed.size().
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;

    out.assign(kSignature, kSignature + sizeof kSignature);
    uint8_t header[13];
    header[0] = uint8_t(width >> 24);
    header[1] = uint8_t(width >> 16);
    header[2] = uint8_t(width >> 8);
    header[3] = uint8_t(width);
    header[4] = uint8_t(height >> 24);
    header[5] = uint8_t(height >> 16);
    header[6] = uint8_t(height >> 8);
    header[7] = uint8_t(height);
    header[8] = 8; // bits a channel
    header[9] = withAlpha ? kColourRgba : kColourRgb;
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filters
    header[12] = 0; // not interlaced
    PutChunk(out, "IHDR", header, sizeof header);
    PutChunk(out, "IDAT", packed.data(), packedSize);
    PutChunk(out, "IEND", nullptr, 0);
    return true;
}

bool WritePngFile(const char* path, const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t pitch,
                  bool withAlpha, std::string* error)
{
    std::vector<uint8_t> bytes;
    if (!EncodePng(pixels, width, height, pitch, withAlpha, bytes))
    {
        if (error != nullptr)
            *error = std::string("cannot encode a ") + std::to_string(width) + "x" + std::to_string(height) +
                     " picture for " + path;
        return false;
    }
    // The first failure's reason: opening, writing, or the flush at the close (a full disk).
    int failure = 0;
    std::FILE* file = std::fopen(path, "wb");
    // errno may still be 0 after a failure, and a 0 here would count as success, so EIO takes its
    // place.
    if (file == nullptr)
        failure = errno != 0 ? errno : EIO;
    else if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        failure = errno != 0 ? errno : EIO;
    // The file is closed after a failed write as well, but then the earlier reason is kept.
    if (file != nullptr && std::fclose(file) != 0 && failure == 0)
        failure = errno != 0 ? errno : EIO;
    const bool written = failure == 0;
    if (!written && error != nullptr)
        *error = std::string("cannot write ") + path + ": " + std::strerror(failure);
    return written;
}
} // namespace png_encoder
