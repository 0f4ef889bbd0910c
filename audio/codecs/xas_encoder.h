#pragma once
// The XAS encoder ("Xas1"): groups of 128 frames become one 76-byte block per channel, as the XAS
// decoder reads them. Frames short of a group wait in the encoder until more come or Flush pads
// them with the last frame.
#include "audio/codecs/sample_encoder.h"
#include "audio/codecs/xas_decoder.h"

namespace ko::audio::core
{
// One channel's 128 samples (stride floats apart) into a 76-byte block.
void XasEncodeBlock(const float* input, uint32_t stride, uint8_t* block);

class XasEncoder : public SampleEncoder
{
public:
    static SampleEncoder* Create(uint32_t channels, uint32_t sampleRate, System* system);

    uint32_t Encode(const float* input, uint8_t* output, uint32_t frames, uint32_t* bytesWritten, uint32_t capacity,
                    uint32_t* second, uint32_t last) override;
    uint32_t Flush(uint8_t* output, uint32_t* bytesWritten, uint32_t capacity, uint32_t* second,
                   uint32_t last) override;
    uint32_t Buffered() const { return m_buffered; }

private:
    // 128 interleaved frames into channels × 76 bytes.
    void EncodeGroup(const float* frames, uint8_t* output) const;

    uint32_t m_buffered = 0;
    float m_buffer[kXasBlockSamples * kEncoderMaxChannels];
};

EncoderDescriptor* GetXasEncoderRecord();
} // namespace ko::audio::core
