// A streamed sound as it arrives from a bundle or a file: one control byte (reader chunk and
// which buffers the player gives back), then the stream's bytes. Reading from memory and from a
// reader must stay inside the data and the two buffers, and every packet must fit its buffer.
#include <cstring>
#include <vector>

#include "audio/voices/stream_buffers.h"
#include "audio/voices/stream_test_support.h"
#include "fuzz/fuzz_harness.h"

namespace
{
constexpr uint32_t kCapacity = 512;

// Runs after each read, before a packet is taken or a buffer given back, so a bad fill level is
// caught before Drive uses it as a loop bound.
void Check(const StreamBuffers& s)
{
    for (const StreamBufferSlot& slot : s.slots)
    {
        DOV_FUZZ_CHECK(slot.filled <= slot.size);
        DOV_FUZZ_CHECK(slot.size <= kCapacity);
    }
}

// Plays the consumer: read, check, take a full packet if there is one, perhaps release. The cap of
// 64 calls ends the run even when the control bits never give a buffer back and the stream cannot
// reach its end.
void Drive(StreamBuffers& s, bool fromMemory, StreamReader* reader, const uint8_t* data, uint32_t size, uint8_t control)
{
    for (uint32_t call = 0; call < 64 && !s.IsEnded(); ++call)
    {
        if (fromMemory)
            s.ReadFromMemory(data, size);
        else
            s.Read(false, reader, nullptr, 0);
        Check(s);
        if (EncodedPacket* p = s.TakeFull())
        {
            const uint32_t slot = p == &s.packets[0] ? 0 : 1;
            DOV_FUZZ_CHECK(p->data.Get() == s.slots[slot].buffer);
            // Touches every filled byte of the packet; volatile keeps the compiler from dropping
            // the reads.
            volatile uint8_t sink = 0;
            for (uint32_t i = 0; i < s.slots[slot].filled; ++i)
                sink = uint8_t(sink + s.slots[slot].buffer[i]);
        }
        // Bit (call % 8) decides whether this call releases, and the argument alternates 1, 2.
        // With the seeds' 0x55 only even calls release, so the argument is always 1.
        if ((control >> (call % 8)) & 1)
            s.Release(uint8_t(1 + call % 2));
    }
}

void Run(const uint8_t* input, size_t size)
{
    static dovfuzz::GuardedBlock data(1u << 16);
    static dovfuzz::GuardedBlock bufferA(kCapacity + 64);
    static dovfuzz::GuardedBlock bufferB(kCapacity + 64);
    dovfuzz::Input in(input, size);
    const uint8_t control = in.U8();
    const uint8_t chunk = in.U8();
    const std::string rest = in.Rest();
    if (rest.size() > data.Capacity() - 64)
        return;
    uint8_t* bytes = data.Place(uint32_t(rest.size()));
    std::memcpy(bytes, rest.data(), rest.size());
    // Both runs share these two buffers, which works because the memory run has finished before
    // the second StreamBuffers attaches them.
    uint8_t* const buffers[2] = {bufferA.Place(kCapacity), bufferB.Place(kCapacity)};

    StreamBuffers memory;
    memory.Attach(buffers, kCapacity);
    memory.Reset();
    Drive(memory, true, nullptr, bytes, uint32_t(rest.size()), control);

    std::vector<uint8_t> copy(rest.begin(), rest.end());
    // The chunk is 1 to 64 and never zero; the seeds' 5 gives 6.
    ShortReader reader(copy, chunk % 64 + 1);
    StreamBuffers file;
    file.Attach(buffers, kCapacity);
    file.Reset();
    Drive(file, false, &reader, nullptr, 0, control);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    StreamBytes plain;
    plain.Header(5, 2, 48000, false, 0).Packet(40, 100, 1).Packet(0, 3).Packet(100, 7, 9).End();
    StreamBytes looped;
    looped.Header(3, 1, 32000, true, 24, 24).Packet(16, 30).End();
    for (const StreamBytes* b : {&plain, &looped})
    {
        std::string seed;
        // Control first, then chunk, in the order Run takes them off the input.
        dovfuzz::PutU8(seed, 0x55);
        dovfuzz::PutU8(seed, 5);
        seed.append(reinterpret_cast<const char*>(b->Data()), b->Size());
        seeds.push_back(seed);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(audio_stream, Run, Seeds)
