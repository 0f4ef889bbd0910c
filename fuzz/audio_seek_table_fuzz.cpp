// A sample's seek table as it arrives with the sample: four bytes of position, then the table.
// The lookup reads only the table's bytes, and what it returns lies inside the table (the
// embedded header) or is the data start plus the walked block sizes.
#include <cstring>

#include "audio/core/seek_table.h"
#include "fuzz/fuzz_harness.h"

namespace
{
using namespace ko::audio::core;

void Put32(std::string& s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(char(uint8_t(v >> shift)));
}

void Run(const uint8_t* input, size_t size)
{
    static dovfuzz::GuardedBlock block(1u << 16);
    dovfuzz::Input in(input, size);
    const int32_t position = int32_t(in.U32());
    const std::string rest = in.Rest();
    if (rest.size() > block.Capacity() - 64)
        return;
    uint8_t* table = block.Place(uint32_t(rest.size()));
    std::memcpy(table, rest.data(), rest.size());
    SeekPosition r;
    FindSeekPosition(&r, table, uint32_t(rest.size()), position);
    if (r.header != nullptr)
        DOV_FUZZ_CHECK(r.header == table + 12 && rest.size() >= 12);
    DOV_FUZZ_CHECK(r.drop >= 0 || r.data == nullptr || position < 0);
    GetEmbeddedHeader(table, uint32_t(rest.size()));
}

std::vector<std::string> Seeds()
{
    std::string fixed;
    dovfuzz::PutU32(fixed, 150);
    fixed += std::string("\x00\x05\x00\x10", 4);
    Put32(fixed, 56);
    for (uint32_t e : {1u, 10u, 100u, 0u, 2u, 20u, 100u, 1u, 0u, 0u, 0xFFFFFFFFu, 0u})
        Put32(fixed, e);
    std::string streams;
    dovfuzz::PutU32(streams, 250);
    streams += std::string("\x01\x12\x00\x00", 4);
    Put32(streams, 20);
    Put32(streams, 100);
    streams += std::string(8, char(0xAB));
    const uint8_t entries[] = {0x04, 0x0E, 0x05, 0x14, 0x04, 0xC0, 0x08, 0x06, 0x00, 0x28,
                               0x3C, 0x00, 0x00, 0x00, 0x00, 0xC0, 0xD1};
    streams.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return {fixed, streams};
}
} // namespace

DOV_FUZZ_HARNESS(audio_seek_table, Run, Seeds)
