#pragma once
// The 16-bit big-endian PCM encoder ("P6B0"): x × 32767 truncated, two bytes per sample, most
// significant first. Inputs beyond ±1.0 wrap in 16 bits; callers clamp first.
#include "audio/codecs/sample_encoder.h"

namespace ko::audio::core
{
class PcmEncoder : public SampleEncoder
{
public:
    static SampleEncoder* Create(uint32_t channels, uint32_t sampleRate, System* system);

    uint32_t Encode(const float* input, uint8_t* output, uint32_t frames, uint32_t* bytesWritten, uint32_t capacity,
                    uint32_t* second, uint32_t last) override;
    uint32_t Flush(uint8_t* output, uint32_t* bytesWritten, uint32_t capacity, uint32_t* second,
                   uint32_t last) override;
};

EncoderDescriptor* GetPcmEncoderRecord();
} // namespace ko::audio::core
