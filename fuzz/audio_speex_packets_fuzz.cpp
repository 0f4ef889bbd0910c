// Speex packets as they arrive from sound data: a channel count, up to three packets (end sample,
// continuation flag, byte count) and then their bytes one after another. Decoding reads only each
// packet's bytes, gives no more than its end sample and yields finite samples; unreadable frames
// become silence without the counts going out of step.
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/codecs/decoder_rows.h"
#include "audio/codecs/speex_decoder.h"
#include "audio/codecs/speex_encoder.h"
#include "audio/core/mixer.h"
#include "fuzz/fuzz_harness.h"

namespace
{
using namespace ko::audio::core;

System* AudioSystem()
{
    static dovfuzz::MallocAllocator allocator;
    static System* system = System::Create(&allocator, 4096);
    return system;
}

struct PacketSpec
{
    uint32_t endSample;
    uint8_t continuation;
    uint32_t bytes;
};

void Run(const uint8_t* input, size_t size)
{
    static dovfuzz::GuardedBlock block(1u << 16);
    dovfuzz::Input in(input, size);
    const uint32_t channels = 1 + in.U8() % 2;
    const uint32_t count = 1 + in.U8() % 3;
    PacketSpec specs[3];
    for (uint32_t p = 0; p < count; ++p)
        specs[p] = {1u + in.U16() % 4000u, in.U8(), in.U16()};
    const std::string rest = in.Rest();
    if (rest.size() > block.Capacity() - 64)
        return;
    uint8_t* bytes = block.Place(uint32_t(rest.size()));
    std::memcpy(bytes, rest.data(), rest.size());

    PacketQueue* decoder = CreateDecoder(GetSpeexDecoderRow(), uint8_t(channels), 4, AudioSystem());
    DOV_FUZZ_CHECK(decoder != nullptr);
    uint32_t at = 0, owed = 0;
    for (uint32_t p = 0; p < count; ++p)
    {
        const uint32_t length = std::min<uint32_t>(specs[p].bytes, uint32_t(rest.size()) - at);
        // A packet of unknown size could not be held to its bytes; sound data always gives it.
        if (length == 0)
            break;
        decoder->Enqueue(bytes + at, length, 0, 0, specs[p].endSample, specs[p].continuation, 0, 0, 0);
        owed += specs[p].endSample;
        at += length;
    }
    std::vector<float> out(2 * 1024);
    SampleBuffer buffer{nullptr, out.data(), 0, 1024, channels};
    uint32_t delivered = 0;
    for (uint32_t call = 0; call < 64; ++call)
    {
        const uint32_t n = decoder->Read(&buffer, 1024);
        DOV_FUZZ_CHECK(n <= 1024);
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < n; ++i)
                DOV_FUZZ_CHECK(std::isfinite(buffer.Channel(c)[i]));
        delivered += n;
        if (n == 0)
            break;
    }
    DOV_FUZZ_CHECK(delivered == owed);
    DestroyDecoder(decoder);
}

// Real frames: a tone through the Speex encoder, as one and as two channels.
std::string Encoded(uint32_t channels, uint32_t frames, std::vector<uint8_t>& out)
{
    std::vector<float> in(size_t(frames) * channels);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.5f * std::sin(0.03f * float(i));
    SampleEncoder* e = SpeexEncoder::Create(channels, 32000, AudioSystem());
    out.assign(size_t(channels) * 2001 * (frames / 640 + 3), 0);
    uint32_t written = 0, flushed = 0;
    e->Encode(in.data(), out.data(), frames, &written, 0, nullptr, 0);
    e->Flush(out.data() + written, &flushed, 0, nullptr, 0);
    e->Release();
    return std::string(reinterpret_cast<const char*>(out.data()), written + flushed);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    std::vector<uint8_t> scratch;
    for (uint32_t channels = 1; channels <= 2; ++channels)
    {
        const std::string data = Encoded(channels, 2000, scratch);
        std::string s;
        dovfuzz::PutU8(s, uint8_t(channels - 1));
        dovfuzz::PutU8(s, 1);
        // Two packets: the stream's first part, then its continuation.
        const uint32_t half = uint32_t(data.size() / 2);
        dovfuzz::PutU16(s, 1000);
        dovfuzz::PutU8(s, 0);
        dovfuzz::PutU16(s, uint16_t(half));
        dovfuzz::PutU16(s, 1000);
        dovfuzz::PutU8(s, 1);
        dovfuzz::PutU16(s, uint16_t(data.size() - half));
        seeds.push_back(s + data);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(audio_speex_packets, Run, Seeds)
