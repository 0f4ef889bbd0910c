// The stream that cuts what it reads into chunks for its consumers: the chunk lengths come from
// the data itself (a 16-bit length at each chunk's start, as the game's streamed formats have),
// so they may lie. Whatever they say, the consumer gets every byte once, in order, up to a chunk
// that can never fit the ring, which ends the entry.
#include "core/filesystem/stream.h"
#include "fuzz/fuzz_harness.h"
#include "platform/clock.h"

#include <cstring>

namespace
{
using namespace ko::core::filesystem;

uint32_t LengthPrefixed(const uint8_t* data, uint32_t length, uint32_t, void*, uintptr_t word1, uintptr_t,
                        uint32_t* out)
{
    if (length < 2)
        return 0;
    *out = uint32_t(data[0] | data[1] << 8) + uint32_t(word1);
    return 1;
}

void Run(const uint8_t* data, size_t size)
{
    dovfuzz::StartFileSystem();
    dovfuzz::Input input(data, size);
    const uint8_t choice = input.U8();
    const uint32_t ringSize = 4096u << (input.U8() % 4);
    const uint64_t start = input.U16() % 64;
    const std::string content = input.Rest();

    static std::vector<uint8_t> ring(32768 + 16);
    StreamConsumer* consumer = Stream::Create(4, ring.data(), ringSize, 0, nullptr, nullptr, 0);
    if (consumer == nullptr)
        dovfuzz::Fail("the stream", __FILE__, __LINE__);
    Stream::AddParser(consumer, 1, choice & 3, 0);
    std::string expected;
    uint32_t handle = 0;
    if (choice & 4)
    {
        const std::string path = dovfuzz::ScratchFolder::Get().DrivePath() + "/stream.bin";
        if (FILE* f = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        handle = Stream::Read(consumer, "C:/stream.bin", start, &LengthPrefixed);
        expected = start < content.size() ? content.substr(size_t(start)) : "";
    }
    else if (!content.empty())
    {
        handle = Stream::ReadMemory(consumer, content.data(), uint32_t(content.size()), &LengthPrefixed);
        expected = content;
    }
    std::string delivered;
    // Generous: on a loaded machine the stream's worker may wait seconds for a processor, and
    // only a stream that never drains is a fault.
    const uint32_t deadline = platform::TickMs() + 15000;
    for (;;)
    {
        bool any = false;
        while (StreamChunk* c = Stream::TakeCompletedData(consumer))
        {
            DOV_FUZZ_CHECK(c->length >= 1 && c->entryHandle == handle);
            delivered.append(reinterpret_cast<const char*>(c->data), c->length);
            Stream::ReleaseRequest(consumer, c);
            any = true;
        }
        if (!any && Stream::GetState(consumer) == StreamIdle && consumer->pending == 0)
            break;
        if (int32_t(platform::TickMs() - deadline) > 0)
            dovfuzz::Fail("the stream drains", __FILE__, __LINE__);
        if (!any)
            platform::SleepMs(0);
    }
    if (delivered != expected)
    {
        // Only a chunk that can never fit the ring may cut the entry short: what came is a
        // prefix, the chunk claimed there is too long for the ring (or of no length, so the
        // data piles up), and the entry says it was cut.
        DOV_FUZZ_CHECK(delivered.size() < expected.size() &&
                       expected.compare(0, delivered.size(), delivered) == 0);
        const size_t at = delivered.size();
        const uint32_t claimed =
            at + 2 <= expected.size()
                ? uint32_t(uint8_t(expected[at]) | uint8_t(expected[at + 1]) << 8) + uint32_t(choice & 3)
                : 0;
        DOV_FUZZ_CHECK(claimed == 0 || claimed + Stream::GetReadSize(consumer) + 64 > ringSize);
        const StreamEntry* entry = Stream::GetEntry(consumer, handle);
        DOV_FUZZ_CHECK(entry != nullptr && entry->state == StreamEntryCancelled);
    }
    Stream::Destroy(consumer);
}

std::vector<std::string> Seeds()
{
    std::string chunks;
    for (uint16_t length : {10, 300, 2, 5000})
    {
        dovfuzz::PutU16(chunks, length);
        chunks.append(length > 2 ? length - 2 : 0, char('a' + length % 26));
    }
    std::string memory;
    dovfuzz::PutU8(memory, 0);
    dovfuzz::PutU8(memory, 1);
    dovfuzz::PutU16(memory, 0);
    std::string file;
    dovfuzz::PutU8(file, 4);
    dovfuzz::PutU8(file, 2);
    dovfuzz::PutU16(file, 0);
    return {memory + chunks, file + chunks};
}
} // namespace

DOV_FUZZ_HARNESS(stream_chunks, Run, Seeds)
