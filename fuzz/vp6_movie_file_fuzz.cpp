// Movie files: the input is a whole file. The header record is parsed, then records are walked
// as the player reads them; whatever the bytes say, every record accepted lies inside the file
// and within one read buffer, and a header accepted describes a size the decoder can take. Then
// the file is read again record by record into a read buffer the way the player streams it, the
// bytes arriving in pieces whose sizes the input's last byte picks: every record read whole is
// the file's own bytes, read once, inside the buffer.
#include "fuzz/fuzz_harness.h"
#include "ui/video/vp6_movie_file.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace Vp6;

struct Trickle
{
    const uint8_t* bytes;
    size_t size;
    size_t at;
    uint32_t step; // at most this many bytes per read
    uint32_t calls;
};

uint32_t TrickleRead(void* context, uint32_t count, void* destination)
{
    Trickle& t = *static_cast<Trickle*>(context);
    ++t.calls;
    const size_t left = t.size - t.at;
    uint32_t n = count < t.step ? count : t.step;
    if (n > left)
        n = uint32_t(left);
    // Every other call nothing has arrived yet.
    if (t.calls % 2 == 0)
        n = 0;
    std::memcpy(destination, t.bytes + t.at, n);
    t.at += n;
    return n;
}

void Stream(const uint8_t* bytes, size_t size)
{
    static std::vector<uint8_t> memory(MovieReadBufferBytes);
    VideoStreamBuffer buffer;
    std::memset(&buffer, 0, sizeof(buffer));
    buffer.Init(memory.data(), uint32_t(memory.size()));
    Trickle t{bytes, size, 0, size ? uint32_t(bytes[size - 1]) * 37u + 1u : 1u, 0};
    size_t recordStart = 0;
    for (uint32_t guard = 0; guard < 4096; ++guard)
    {
        const MovieRecordRead read = ReadMovieRecord(buffer, &TrickleRead, &t);
        DOV_FUZZ_CHECK(buffer.fill <= buffer.capacity && buffer.currentBytes <= buffer.capacity);
        if (read == MovieRecordRead::Corrupt)
            return;
        if (read == MovieRecordRead::Incomplete)
        {
            if (t.at == t.size && t.calls % 2 == 1)
                return; // the file ended inside a record
            continue;
        }
        const uint32_t index = buffer.chunkIndex - 1;
        const uint32_t length = buffer.GetChunkSize(index);
        DOV_FUZZ_CHECK(length >= MovieRecordHeadBytes && length <= MovieReadBufferBytes);
        DOV_FUZZ_CHECK(recordStart + length == t.at);
        DOV_FUZZ_CHECK(std::memcmp(buffer.GetChunk(index), bytes + recordStart, length) == 0);
        recordStart = t.at;
        // The player starts every record in a fresh buffer once the last one is used up.
        if (index % 3 == 2)
            buffer.Init(memory.data(), uint32_t(memory.size()));
    }
}

void Run(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(exact.get(), data, size);
    const uint8_t* bytes = exact.get();
    Stream(bytes, size);
    size_t at = 0;
    uint32_t record = 0;
    if (ReadMovieRecordHead(bytes, size, &record) != MovieRecordHead::Complete)
        return;
    DOV_FUZZ_CHECK(record >= 8 && record <= MovieReadBufferBytes);
    Vp6MovieHeader header{};
    if (record <= size && ParseMovieHeader(bytes, record, &header))
    {
        DOV_FUZZ_CHECK(header.width % 16 == 0 && header.height % 16 == 0 && header.width && header.height);
        DOV_FUZZ_CHECK(header.width <= 4096 && header.height <= 4096 && header.scale != 0);
    }
    at = record;
    for (uint32_t frame = 0; frame < header.frameCount && at < size; ++frame)
    {
        const MovieRecordHead head = ReadMovieRecordHead(bytes + at, size - at, &record);
        if (head != MovieRecordHead::Complete)
            break;
        DOV_FUZZ_CHECK(record >= 8 && record <= MovieReadBufferBytes);
        at += record;
    }
}

void PutRecord(std::string& out, const std::vector<uint8_t>& payload)
{
    dovfuzz::PutU32(out, 0);
    dovfuzz::PutU32(out, uint32_t(payload.size() + 8));
    out.append(payload.begin(), payload.end());
}

std::vector<std::string> Seeds()
{
    std::string file;
    std::vector<uint8_t> header(24, 0);
    header[4] = 32; // width at 12: 32
    header[6] = 16; // height at 14: 16
    header[8] = 2;  // two frames
    header[16] = 30;
    header[20] = 1;
    PutRecord(file, header);
    PutRecord(file, {0x00, 0x3C, 0x00, 0x06, 1, 2, 3});
    PutRecord(file, {0x80, 0x3E, 0x00, 0x04, 9});
    return {file};
}
} // namespace

DOV_FUZZ_HARNESS(vp6_movie_file, Run, Seeds)
