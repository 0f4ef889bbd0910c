#pragma once
// A decoder with its own 1024-frame output buffer, for hosts that pull whole buffers of
// interleaved or planar floats or 16-bit samples.
#include <cstdint>

#include "audio/core/mixer.h"
#include "audio/dsp/decoder_registry.h"

namespace ko::audio::core
{
class DecoderOutput
{
public:
    static constexpr uint32_t kChunkFrames = 1024;

    // Null when the buffer or the decoder cannot be had; nothing is left allocated then.
    static DecoderOutput* Create(const DecoderDescriptor* row, uint8_t channels, uint8_t slots, System* system);
    static void Destroy(DecoderOutput* output);

    // A packet at an address, decoded up to its end sample.
    bool QueuePacket(const void* packet, uint32_t endSample, uint8_t continuation, uint32_t byteCount);
    int32_t ReadFloat(float* out, int32_t frames);
    int32_t ReadFloatPlanar(float* const* out, int32_t frames);
    int32_t ReadS16(int16_t* out, int32_t frames);
    int32_t ReadS16Planar(int16_t* const* out, int32_t frames);

    PacketQueue* Decoder() const { return m_decoder; }
    const SampleBuffer& Buffer() const { return m_buffer; }

private:
    // Calls visit(written, n) for each chunk the decoder fills; stops at a short chunk.
    template <class Visit> int32_t Chunks(int32_t frames, Visit visit);

    System* m_system = nullptr;
    PacketQueue* m_decoder = nullptr;
    void* m_memory = nullptr;
    SampleBuffer m_buffer;
};
} // namespace ko::audio::core
