// MPEG Layer III frames as the MP30 decoder reads them from a slot: one control byte (channel
// count, where a second slot continues and whether it continues the first), then the frames.
// Every read stays inside the frames (they end at a guard page) and every call gives one frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/codecs/decoder_rows.h"
#include "audio/codecs/layer3_frame_decoder.h"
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
    dovfuzz::Input in(input, size);
    const uint8_t control = in.U8();
    const std::string rest = in.Rest();
    // A byte count of 0 means "unknown": both slots hold at least one byte.
    if (rest.size() < 2 || rest.size() > data.Capacity() - 64)
        return;
    const uint32_t channels = 1 + (control & 1);
    PacketQueue* d = CreateDecoder(GetMp30DecoderRow(), uint8_t(channels), 4, TheSystem());
    DOV_FUZZ_CHECK(d != nullptr);
    uint8_t* bytes = data.Place(uint32_t(rest.size()));
    std::memcpy(bytes, rest.data(), rest.size());
    const uint32_t cut = std::clamp<uint32_t>(uint32_t(rest.size() * (control >> 4) / 16), 1, uint32_t(rest.size()) - 1);
    // The slots give their byte counts: the decoder's bound (without one it trusts the frames).
    d->Enqueue(bytes, cut, 0, 0, 4 * 1152, 0, 0, 0, 0);
    d->Enqueue(bytes, rest.size() - cut, cut, 0, 4 * 1152, (control >> 2) & 1, 0, 0, 0);
    std::vector<float> rows(size_t(channels) * 8192);
    SampleBuffer out{TheSystem(), rows.data(), 0, 8192, channels};
    uint32_t total = 0;
    for (uint32_t call = 0; call < 4; ++call)
    {
        const uint32_t n = d->Read(&out, 8192);
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < n; ++i)
                DOV_FUZZ_CHECK(std::isfinite(out.Channel(c)[i]));
        total += n;
    }
    DOV_FUZZ_CHECK(total == 8 * 1152);
    DestroyDecoder(d);
}

std::vector<std::string> Seeds()
{
    using namespace ko::audio::core::layer3_test;
    std::vector<std::string> seeds;
    struct File
    {
        const unsigned char* bytes;
        size_t size;
        uint8_t control;
    };
    for (const File& f : {File{kLayer3Fixture_mono44, 2000, 0x82}, File{kLayer3Fixture_stereo44, 1600, 0x87},
                          File{kLayer3Fixture_mono22, 900, 0x46}, File{kLayer3Fixture_mono44_crc, 1300, 0x00},
                          File{kLayer3Fixture_mono8, 700, 0x22}, File{kLayer3Fixture_bursts44, 2100, 0x86}})
    {
        std::string s(1, char(f.control));
        s.append(reinterpret_cast<const char*>(f.bytes), f.size);
        seeds.push_back(s);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(audio_layer3_frames, Run, Seeds)
