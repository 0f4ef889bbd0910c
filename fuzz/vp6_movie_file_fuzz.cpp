// Movie files: the input is a whole file. The header record is parsed, then records are walked
// as the player reads them; whatever the bytes say, every record accepted lies inside the file
// and within one read buffer, and a header accepted describes a size the decoder can take.
#include "fuzz/fuzz_harness.h"
#include "ui/video/vp6_movie_file.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace Vp6;

void Run(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(exact.get(), data, size);
    const uint8_t* bytes = exact.get();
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
