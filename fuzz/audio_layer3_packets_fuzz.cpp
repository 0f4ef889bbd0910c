// Layer-III packet streams as the packet decoder reads them from a slot: one control byte
// (variant and channel count), the first sample, a byte count cut, a seek table, then the
// packets; the slots give their byte counts (without one the decoder trusts the packets). Every read stays inside the packets and the table (both end at a
// guard page), every call delivers at most one granule, and the slot drains in bounded calls.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/codecs/decoder_rows.h"
#include "audio/codecs/layer3_packet_decoder.h"
#include "audio/codecs/layer3_test_support.h"
#include "audio/core/mixer.h"
#include "fuzz/fuzz_harness.h"

namespace
{
using namespace ko::audio::core;

System* TheSystem()
{
    static dovfuzz::MallocAllocator allocator;
    static System* system = System::Create(&allocator, 4096);
    return system;
}

void Run(const uint8_t* input, size_t size)
{
    static dovfuzz::GuardedBlock data(1u << 16);
    static dovfuzz::GuardedBlock table(1u << 12);
    dovfuzz::Input in(input, size);
    const uint8_t control = in.U8();
    const uint32_t first = in.U16();
    const uint32_t cutBy = in.U8();
    const uint32_t tableBytes = in.U8();
    size_t taken = 0;
    const uint8_t* tableSource = in.Take(tableBytes, &taken);
    const std::string rest = in.Rest();
    // A byte count of 0 means "unknown": both slots hold at least one byte.
    if (rest.size() < 2 || rest.size() > data.Capacity() - 64)
        return;
    DecoderDescriptor* types[3] = {GetTl31DecoderRow(), GetL32pDecoderRow(), GetL32sDecoderRow()};
    DecoderDescriptor* type = types[(control & 3) % 3];
    const uint32_t channels = 1 + (control >> 2) % 5;
    PacketQueue* d = CreateDecoder(type, uint8_t(channels), 4, TheSystem());
    DOV_FUZZ_CHECK(d != nullptr);
    uint8_t* bytes = data.Place(uint32_t(rest.size()));
    std::memcpy(bytes, rest.data(), rest.size());
    uint8_t* seek = table.Place(uint32_t(taken));
    if (taken > 0)
        std::memcpy(seek, tableSource, taken);
    const uint32_t end = first + 1 + (control >> 5) * 700;
    // The second slot continues the first from the middle of the data.
    const uint32_t half = uint32_t(rest.size() / 2);
    const uint32_t count = uint32_t(rest.size()) - std::min<uint32_t>(cutBy, uint32_t(rest.size()) - 1);
    d->Enqueue(bytes, count, 0, taken > 0 ? uintptr_t(seek) : 0, end, 0, first, 0, uint32_t(taken));
    d->Enqueue(bytes, rest.size() - half, half, 0, 1200, 1, 0, 0, 0);
    std::vector<float> rows(size_t(channels) * 4096);
    SampleBuffer out{TheSystem(), rows.data(), 0, 4096, channels};
    uint32_t total = 0;
    for (uint32_t call = 0; call < 8; ++call)
    {
        const uint32_t n = d->Read(&out, 4096);
        DOV_FUZZ_CHECK(n <= 4096);
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < n; ++i)
                DOV_FUZZ_CHECK(std::isfinite(out.Channel(c)[i]));
        total += n;
    }
    DOV_FUZZ_CHECK(total == end - first + 1200);
    DestroyDecoder(d);
}

std::vector<std::string> Seeds()
{
    using namespace ko::audio::core::layer3_test;
    std::vector<std::string> seeds;
    // TL31: the repacked stereo reference granules, with a seek table of their sizes.
    const auto granules = RepackGranules(kLayer3Fixture_stereo44_nores, sizeof kLayer3Fixture_stereo44_nores);
    std::string packets, table;
    for (uint32_t g = 0; g < 8 && g < granules.size(); ++g)
    {
        packets.push_back('\0');
        packets.append(reinterpret_cast<const char*>(granules[g].data()), granules[g].size());
        dovfuzz::PutU8(table, uint8_t((granules[g].size() + 1) >> 8));
        dovfuzz::PutU8(table, uint8_t(granules[g].size() + 1));
    }
    for (uint16_t first : {uint16_t(0), uint16_t(40), uint16_t(700)})
    {
        std::string s;
        dovfuzz::PutU8(s, uint8_t(1 << 2 | 0 | 2 << 5)); // TL31, two channels
        dovfuzz::PutU16(s, first);
        dovfuzz::PutU8(s, 0);
        dovfuzz::PutU8(s, uint8_t(table.size()));
        s += table + packets;
        seeds.push_back(s);
    }
    // L32S: plain and extended version 2 packets with sample frames, mono.
    const auto mono = RepackGranules(kLayer3Fixture_mono22_nores, sizeof kLayer3Fixture_mono22_nores);
    std::string v2;
    for (uint32_t g = 0; g < 6 && g < mono.size(); ++g)
    {
        const uint32_t n = uint32_t(mono[g].size());
        if (g % 2 == 0)
        {
            dovfuzz::PutU8(v2, uint8_t((2 + n) >> 8));
            dovfuzz::PutU8(v2, uint8_t(2 + n));
        }
        else
        {
            const uint32_t frames = 3, bytesTotal = 6 + n + 2 * frames;
            dovfuzz::PutU8(v2, uint8_t(0x80 | bytesTotal >> 8));
            dovfuzz::PutU8(v2, uint8_t(bytesTotal));
            const uint32_t word = 2u << 30 | 10u << 20 | frames << 10 | n;
            for (int shift = 24; shift >= 0; shift -= 8)
                dovfuzz::PutU8(v2, uint8_t(word >> shift));
        }
        v2.append(reinterpret_cast<const char*>(mono[g].data()), mono[g].size());
        if (g % 2 == 1)
            v2 += std::string("\x12\x34\x80\x00\x7f\xff", 6);
    }
    std::string s;
    dovfuzz::PutU8(s, uint8_t(2 | 0 << 2 | 3 << 5));
    dovfuzz::PutU16(s, 0);
    dovfuzz::PutU8(s, 3);
    dovfuzz::PutU8(s, 0);
    seeds.push_back(s + v2);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(audio_layer3_packets, Run, Seeds)
