// A sample as a player is handed it: the header (wrapped or not) and the blocks that follow, and
// the same bytes as a stream arrives in pieces. Parsing and the block walks stay inside the bytes
// and always move on.
#include <cstring>

#include "audio/core/snd_sample_format.h"
#include "fuzz/fuzz_harness.h"

namespace
{
using namespace ko::audio::core;

void Walk(SndBlockCode (*boundary)(const uint8_t*, uint32_t, uint32_t*), const uint8_t* data, uint32_t size)
{
    uint32_t at = 0;
    for (uint32_t blocks = 0; blocks < 100000 && at < size; ++blocks)
    {
        uint32_t blockSize = 0;
        const SndBlockCode code = boundary(data + at, size - at, &blockSize);
        if (code == kSndWaitForMore)
            return;
        DOV_FUZZ_CHECK(blockSize <= size - at);
        if (code == kSndLast)
            return;
        DOV_FUZZ_CHECK(blockSize > 0);
        at += blockSize;
    }
}

void Run(const uint8_t* input, size_t size)
{
    static dovfuzz::GuardedBlock block(1u << 16);
    if (size > block.Capacity() - 64)
        return;
    uint8_t* data = block.Place(uint32_t(size));
    std::memcpy(data, input, size);
    SndSampleHeader h;
    if (ParseSndSampleHeader(data, uint32_t(size), &h))
    {
        DOV_FUZZ_CHECK(h.firstBlock <= data + size);
        DOV_FUZZ_CHECK(h.channels >= 1 && h.channels <= 64);
        const uint32_t rest = uint32_t(data + size - h.firstBlock);
        Walk(h.version == 0 ? SndVersion0Boundary : SndVersion1Boundary, h.firstBlock, rest);
    }
    Walk(SndVersion0Boundary, data, uint32_t(size));
    Walk(SndVersion1Boundary, data, uint32_t(size));
    Walk(SndVersion1BoundaryTolerant, data, uint32_t(size));
}

std::vector<std::string> Seeds()
{
    // Version 1: 'H' block with a stereo looping stream header, a data block, the end.
    const uint8_t v1[] = {'H', 0, 0, 20, 0x14, 0x04, 0xAC, 0x44, 0x60, 0x00, 0x01, 0x00, 0, 0, 0, 10, 0, 0, 0, 64,
                          'D', 0, 0, 12, 0, 0, 0, 5, 1, 2, 3, 4, 'E', 0, 0, 4};
    // Version 0: a RAM header and two blocks, the second the last.
    const uint8_t v0[] = {0x04, 0x04, 0xAC, 0x44, 0x00, 0x00, 0x01, 0x00, 0, 0, 0, 12, 0, 0, 0, 128,
                          9,    9,    9,    9,    0x80, 0, 0, 8, 0, 0, 0, 0};
    return {std::string(reinterpret_cast<const char*>(v1), sizeof v1),
            std::string(reinterpret_cast<const char*>(v0), sizeof v0)};
}
} // namespace

DOV_FUZZ_HARNESS(audio_sample_format, Run, Seeds)
