// The bit stream of received game messages: the input's first bytes are the reads asked of it
// (bit counts), the rest the received data. Whatever is asked, a read stays inside the data and
// what was written reads back.
#include "fuzz/fuzz_harness.h"
#include "network/bit_stream.h"

#include <cstring>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    const uint32_t reads = input.U8() % 64;
    std::vector<int32_t> counts;
    for (uint32_t i = 0; i < reads; ++i)
        counts.push_back(int32_t(int8_t(input.U8())));
    const std::string received = input.Rest();
    // The data sits in a buffer of exactly its size: any byte touched past it is reported.
    std::vector<uint8_t> bytes(received.begin(), received.end());
    BitStream in;
    in.InitForRead(bytes.data(), int32_t(bytes.size()));
    int32_t consumed = 0;
    for (int32_t count : counts)
    {
        uint64_t value = 0;
        const int32_t before = in.readPosition;
        if (in.ReadBits(value, count))
        {
            DOV_FUZZ_CHECK(count >= 0 && count <= 64);
            DOV_FUZZ_CHECK(count == 64 || (value >> count) == 0);
            consumed += count;
        }
        else
            DOV_FUZZ_CHECK(in.readPosition == before && in.error != 0);
        DOV_FUZZ_CHECK(in.readPosition == consumed && in.readPosition <= in.writePosition);
    }

    // The same counts written into a stream of the same size read back bit for bit.
    std::vector<uint8_t> space(bytes.size());
    BitStream out;
    out.InitForWrite(space.data(), int32_t(received.size()));
    std::vector<std::pair<uint64_t, int32_t>> values;
    uint64_t pattern = 0x9E3779B97F4A7C15ull;
    for (int32_t count : counts)
    {
        pattern = pattern * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t value = count >= 64 ? pattern : (count > 0 ? pattern & ((1ull << count) - 1) : 0);
        if (out.WriteBits(value, count))
            values.emplace_back(value, count);
        DOV_FUZZ_CHECK(out.writePosition <= out.capacity);
    }
    BitStream back;
    back.InitForRead(space.data(), (out.writePosition + 7) / 8);
    for (const auto& [value, count] : values)
    {
        uint64_t got = 0;
        DOV_FUZZ_CHECK(back.ReadBits(got, count) && got == value);
    }
}

std::vector<std::string> Seeds()
{
    std::string seed;
    dovfuzz::PutU8(seed, 6);
    for (uint8_t c : {1, 7, 32, 64, 3, 0})
        dovfuzz::PutU8(seed, c);
    seed += "received message bytes....";
    std::string edge;
    dovfuzz::PutU8(edge, 3);
    for (uint8_t c : {65, 0xFF, 9})
        dovfuzz::PutU8(edge, c);
    edge += "x";
    return {seed, edge};
}
} // namespace

DOV_FUZZ_HARNESS(bit_stream, Run, Seeds)
