// Video chunks come from movie files: take the input as a buffer of chunks laid end to end by
// their own size words, the way a reader would, and read each one back.
#include "fuzz/fuzz_harness.h"
#include "ui/video/video_frame_set.h"

#include <cstring>
#include <vector>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> memory(data, data + size);
    VideoStreamBuffer b;
    std::memset(&b, 0, sizeof(b));
    b.Init(memory.data(), uint32_t(memory.size()));
    while (b.fill + 8 <= b.capacity)
    {
        uint32_t chunkSize;
        std::memcpy(&chunkSize, memory.data() + b.fill + 4, sizeof(chunkSize));
        if (!b.CanTakeChunk(chunkSize))
            break;
        b.chunkOffsets[b.chunkIndex] = b.fill;
        b.fill += chunkSize;
        b.chunkIndex += 1;
    }
    unsigned sum = 0;
    for (uint32_t i = 0; i <= b.chunkIndex; ++i)
    {
        const uint8_t* payload = b.GetChunkPayload(i);
        const uint32_t n = b.GetChunkSize(i);
        for (uint32_t k = 8; payload != nullptr && k < n; ++k)
            sum += payload[k - 8];
    }
    volatile unsigned sink = sum;
    (void)sink;
}

// Two chunks laid end to end by their size words (8-byte head: a tag and the size), then a
// size that runs past the buffer.
std::vector<std::string> Seeds()
{
    std::string seed;
    for (uint32_t chunkSize : {16u, 24u})
    {
        dovfuzz::PutU32(seed, 0x56494430u);
        dovfuzz::PutU32(seed, chunkSize);
        seed.append(chunkSize - 8, char('a' + chunkSize % 26));
    }
    dovfuzz::PutU32(seed, 0x56494430u);
    dovfuzz::PutU32(seed, 4096);
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(video_stream_buffer, Run, Seeds)
