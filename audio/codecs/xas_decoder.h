#pragma once
// The game's 4-bit ADPCM sounds: 76-byte blocks of four 32-sample sub-blocks, each with its own
// two start samples, predictor and shift, decoding to 128 float samples per channel. A packet is
// a run of block groups (one block per channel); any group decodes on its own.
#include <cstdint>

#include "audio/dsp/decoder_registry.h"

namespace ko::audio::core
{
inline constexpr uint32_t kXasBlockBytes = 76;
inline constexpr uint32_t kXasBlockSamples = 128;

// One block into 128 floats; the vector path (when the process has SSE) gives the same values.
void XasDecodeBlock(const uint8_t* block, float* out);
void XasDecodeBlockScalar(const uint8_t* block, float* out);
void XasDecodeBlockVector(const uint8_t* block, float* out);

// A queue of packets: data = the encoded bytes, word1 = the byte offset of the packet's first
// group, word2 = the packet's bytes from there (0 = not known), start frame = the first sample, end frame = the end sample. Reads go through a block of
// 128 frames per channel kept between calls.
class XasDecoder : public PacketQueue
{
public:
    // Needs the factory's block storage of 128 frames per channel.
    explicit XasDecoder(const DecoderMemory& memory);

    static uint32_t Decode(PacketQueue* queue, SampleBuffer* output, uint32_t count);

private:
    const uint8_t* m_data = nullptr;
    DataRef* m_reference = nullptr; // pinned for each call when set
    uint32_t m_cursor = 0;
    uint64_t m_end = UINT64_MAX; // word1 + word2 when the packet's bytes are known
    int32_t m_remaining = 0;
};
} // namespace ko::audio::core
