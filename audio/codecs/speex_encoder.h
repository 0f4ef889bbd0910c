#pragma once
// The Speex encoder ("Tsp0"): frame groups of one length-prefixed ultra-wideband frame per
// channel, 640 samples each, as the Speex decoder reads them. The counts it reports are net of
// the codec's 509-sample delay, so they match what the decoder gives after its start trim.
#include <speex/speex_bits.h>

#include "audio/codecs/sample_encoder.h"

namespace ko::audio::core
{
class SpeexEncoder : public SampleEncoder
{
public:
    // Null when any of its memory or Speex states cannot be had.
    static SampleEncoder* Create(uint32_t channels, uint32_t sampleRate, System* system);

    // The samples per channel now represented in the output, net of the delay.
    uint32_t Encode(const float* input, uint8_t* output, uint32_t frames, uint32_t* bytesWritten, uint32_t capacity,
                    uint32_t* second, uint32_t last) override;
    // Completes the stream with silence; the real samples that added. Leaves fresh states.
    uint32_t Flush(uint8_t* output, uint32_t* bytesWritten, uint32_t capacity, uint32_t* second,
                   uint32_t last) override;
    void Release() override;

    uint32_t Fill() const { return m_fill; }
    uint32_t Delay() const { return m_delay; }

private:
    // Scales count interleaved frames into the frame buffers from position fill on.
    void Take(const float* input, uint32_t count);
    // Every channel's 640 buffered samples as one frame group.
    void EncodeGroup(uint8_t*& output, uint32_t& written);
    void* NewState() const;
    void Restart();
    void FreeAll();

    uint32_t m_delay = 509;
    uint32_t m_fill = 0;
    uint32_t m_qualityApplied = 0;
    uint32_t m_groups = 0;
    float** m_frames = nullptr;
    SpeexBits* m_bits = nullptr;
    void** m_states = nullptr;
    uint8_t m_count = 0; // channels whose memory was made
};

EncoderDescriptor* GetSpeexEncoderRecord();
} // namespace ko::audio::core
