/*
 * Turns interleaved floats into 16-bit big-endian words and publishes a static record through
 * which the encoder is created. Encode converts and writes a whole call at once and keeps no
 * samples, so Flush has nothing left to write and reports zero.
 */
#include "audio/codecs/pcm_encoder.h"

#include <cmath>
#include <new>

#include "audio/core/plugin.h"

namespace ko::audio::core
{
namespace
{
EncoderDescriptor g_pcmEncoderRecord = {PlugInId("P6B0"), PcmEncoder::Create, nullptr, {0, 0, 0}, 1, 0};

// x × 32767 truncated toward zero, its low 16 bits; values past the 32-bit range keep theirs.
uint16_t PcmWord(float x)
{
    const double v = std::trunc(double(x) * 32767.0);
    // The negated test also catches NaN, which fails the comparison; the limit lies just under
    // 2^63, past which the cast to int64_t would be undefined.
    if (!(std::fabs(v) < 9.0e18))
        return 0;
    return uint16_t(int64_t(v));
}
} // namespace

EncoderDescriptor* GetPcmEncoderRecord() { return &g_pcmEncoderRecord; }

SampleEncoder* PcmEncoder::Create(uint32_t channels, uint32_t sampleRate, System* system)
{
    return Construct<PcmEncoder>(system, channels, sampleRate, float(channels) * float(sampleRate) * 2.0f);
}

uint32_t PcmEncoder::Encode(const float* input, uint8_t* output, uint32_t frames, uint32_t* bytesWritten, uint32_t,
                            uint32_t* second, uint32_t)
{
    // Two channels of 4 frames are 8 values, 16 bytes of output.
    const uint32_t values = frames * channels;
    for (uint32_t i = 0; i < values; ++i)
    {
        const uint16_t v = PcmWord(input[i]);
        output[2 * i] = uint8_t(v >> 8);
        output[2 * i + 1] = uint8_t(v);
    }
    if (bytesWritten != nullptr)
        *bytesWritten = values * 2;
    if (second != nullptr)
        *second = 0;
    return frames;
}

uint32_t PcmEncoder::Flush(uint8_t*, uint32_t* bytesWritten, uint32_t, uint32_t* second, uint32_t)
{
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    if (second != nullptr)
        *second = 0;
    return 0;
}
} // namespace ko::audio::core
