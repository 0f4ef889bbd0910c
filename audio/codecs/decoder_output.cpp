/*
 * Turns a pull decoder into whole-buffer reads: packets are queued on the decoder, and each read
 * decodes chunks of at most 1024 frames into one planar scratch buffer, then converts them to the
 * caller's layout. The four read methods differ only in the visitor they hand to Chunks. They
 * share the decoder's position, so a read continues where the last one ended, whatever its format.
 */
#include "audio/codecs/decoder_output.h"

#include <algorithm>
#include <new>

#include "audio/dsp/sample_conversion.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
DecoderOutput* DecoderOutput::Create(const DecoderDescriptor* row, uint8_t channels, uint8_t slots, System* system)
{
    if (row == nullptr || system == nullptr || system->allocator == nullptr)
        return nullptr;
    IAllocator* allocator = system->allocator;
    // A full chunk of floats per channel plus 128 bytes: two channels take 2 * 1024 * 4 + 128 =
    // 8320. Zero channels still ask for 12 bytes.
    const uint32_t bytes = channels == 0 ? 12u : uint32_t(channels) * kChunkFrames * 4u + 128u;
    void* memory = allocator->Allocate(bytes, nullptr, 0, 128, 0);
    if (memory == nullptr)
        return nullptr;
    PacketQueue* decoder = CreateDecoder(row, channels, slots, system);
    auto* output = decoder != nullptr ? new (std::nothrow) DecoderOutput : nullptr;
    if (output == nullptr)
    {
        // Either the decoder or the holder failed, so the decoder may exist here and must go
        // before the sample memory is given back.
        if (decoder != nullptr)
            DestroyDecoder(decoder);
        allocator->Free(memory, 0);
        return nullptr;
    }
    output->m_system = system;
    output->m_decoder = decoder;
    output->m_memory = memory;
    output->m_buffer = SampleBuffer{system, static_cast<float*>(memory), 0, uint16_t(kChunkFrames), channels};
    return output;
}

void DecoderOutput::Destroy(DecoderOutput* output)
{
    if (output == nullptr)
        return;
    DestroyDecoder(output->m_decoder);
    // The allocator is reached through the holder's own system pointer, so the holder is deleted
    // last.
    output->m_system->allocator->Free(output->m_memory, 0);
    delete output;
}

bool DecoderOutput::QueuePacket(const void* packet, uint32_t endSample, uint8_t continuation, uint32_t byteCount)
{
    return m_decoder->Enqueue(packet, byteCount, 0, 0, endSample, continuation, 0, 0, 0) != nullptr;
}

// The scratch buffer is overwritten by each Read, so visit must copy its n frames out before
// returning; written is the frame offset in the caller's output.
template <class Visit> int32_t DecoderOutput::Chunks(int32_t frames, Visit visit)
{
    if (frames < 1)
        return 0;
    int32_t written = 0;
    while (written < frames)
    {
        const uint32_t chunk = std::min<uint32_t>(uint32_t(frames - written), kChunkFrames);
        const uint32_t n = m_decoder->Read(&m_buffer, chunk);
        visit(written, n);
        written += int32_t(n);
        // Ends the read when the queued data runs out; without it a decoder yielding 0 frames
        // would loop forever.
        if (n < chunk)
            break;
    }
    return written;
}

int32_t DecoderOutput::ReadFloat(float* out, int32_t frames)
{
    const uint32_t channels = m_buffer.channelCount;
    return Chunks(frames, [&](int32_t written, uint32_t n) {
        // Interleaves: frame 6 of the second chunk, channel 1 of 2, lands at (1024 + 6) * 2 + 1 =
        // 2061.
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t k = 0; k < n; ++k)
                out[(size_t(written) + k) * channels + c] = m_buffer.Channel(c)[k];
    });
}

int32_t DecoderOutput::ReadFloatPlanar(float* const* out, int32_t frames)
{
    const uint32_t channels = m_buffer.channelCount;
    return Chunks(frames, [&](int32_t written, uint32_t n) {
        for (uint32_t c = 0; c < channels; ++c)
            std::copy(m_buffer.Channel(c), m_buffer.Channel(c) + n, out[c] + written);
    });
}

int32_t DecoderOutput::ReadS16(int16_t* out, int32_t frames)
{
    const uint32_t channels = m_buffer.channelCount;
    return Chunks(frames, [&](int32_t written, uint32_t n) {
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t k = 0; k < n; ++k)
            {
                int16_t v;
                // One sample at a time, because neighbouring samples of a channel are not adjacent
                // in the interleaved output.
                FloatToInt16Clipped(m_buffer.Channel(c) + k, &v, 1);
                out[(size_t(written) + k) * channels + c] = v;
            }
    });
}

int32_t DecoderOutput::ReadS16Planar(int16_t* const* out, int32_t frames)
{
    const uint32_t channels = m_buffer.channelCount;
    return Chunks(frames, [&](int32_t written, uint32_t n) {
        for (uint32_t c = 0; c < channels; ++c)
            FloatToInt16Clipped(m_buffer.Channel(c), out[c] + written, int32_t(n));
    });
}
} // namespace ko::audio::core
