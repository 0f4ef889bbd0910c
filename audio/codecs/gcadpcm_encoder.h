#pragma once
// The DSP-ADPCM encoder ("Gca0"): 8-byte frames of 14 samples, each choosing one of eight
// second-order predictors. The predictors are designed from the whole sound, so Encode only
// collects samples and Flush writes everything: a big-endian container with a header and a
// codebook per channel, or the headerless form with the built-in codebook.
#include <cstdint>

#include "audio/codecs/sample_encoder.h"

namespace ko::audio::core
{
inline constexpr uint32_t kGcadpcmFrameBytes = 8;
inline constexpr uint32_t kGcadpcmFrameSamples = 14;
inline constexpr uint32_t kGcadpcmChunkSamples = 3570; // 255 frames of the headerless form

// Eight pairs (c1, c2) in 1/2048 units: c1 of pair 0, c2 of pair 0, c1 of pair 1, ...
using GcadpcmCodebook = int16_t[16];
const int16_t* GcadpcmBuiltInCodebook();

// One frame to 14 samples; history1 is the sample before the frame, history2 the one before it.
// Both are updated to the frame's last two samples.
void GcadpcmDecodeFrame(const uint8_t* frame, const int16_t* codebook, int16_t& history1, int16_t& history2,
                        int16_t* out);
// The 14 samples at x (x[-2], x[-1] the history) into a frame; x[0..13] become the decoded ones.
void GcadpcmEncodeFrame(int16_t* x, const int16_t* codebook, uint8_t* frame);
// The codebook for count samples; false (codebook untouched) when no frame of them is usable, or
// when the work memory cannot be had.
bool GcadpcmDesignCodebook(System* system, const int16_t* samples, uint32_t count, int16_t* codebook);
// The nibble address of sample n: each frame spans 16 nibbles, 2 for its header byte.
uint32_t GcadpcmNibbleAddress(uint32_t sample);
// The container's header size for this many channels at this output position.
uint32_t GcadpcmHeaderSize(uint32_t channels, uint32_t outputPosition);

class GcadpcmEnc : public SampleEncoder
{
public:
    static SampleEncoder* Create(uint32_t channels, uint32_t sampleRate, System* system);

    // Collects the frames; always 0 (Flush writes everything).
    uint32_t Encode(const float* input, uint8_t* output, uint32_t frames, uint32_t* bytesWritten, uint32_t capacity,
                    uint32_t* second, uint32_t last) override;
    // The samples per channel it encoded.
    uint32_t Flush(uint8_t* output, uint32_t* bytesWritten, uint32_t capacity, uint32_t* second,
                   uint32_t last) override;
    uint32_t QueryOverhead() const override { return headerless != 0 ? 0u : 48u + 80u * channels; }
    void Release() override;

    uint32_t Capacity() const { return m_capacity; }
    uint32_t Filled() const { return m_fill; }
    const int16_t* Samples(uint32_t channel) const { return m_buffers[channel]; }

    // Set by whoever creates the encoder, before the first Encode.
    uint8_t headerless = 0;
    uint32_t outputPosition = 0; // of the output in its destination; only the header size uses it
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0; // above 0: the sound loops

private:
    bool Grow(uint32_t frames);
    uint32_t FlushContainer(uint8_t* output);
    uint32_t FlushHeaderless(uint8_t* output);
    // The last two samples become the history of what comes next.
    void KeepHistory();

    int16_t** m_buffers = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_fill = 0;
};

EncoderDescriptor* GetGcadpcmEncoderRecord();
} // namespace ko::audio::core
