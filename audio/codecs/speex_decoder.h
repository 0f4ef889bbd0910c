#pragma once
// Speech-quality sounds coded by the Speex library in its ultra-wideband mode: 32 kHz, frames of
// 640 samples. A packet is a run of frame groups, one frame per channel, channel 0 first; each
// frame is a signed length byte L and L bytes of Speex bit-stream. The codec delays its output by
// 509 samples, which a new stream drops from its first frame.
#include <cstdint>

#include <speex/speex_bits.h>

#include "audio/dsp/decoder_registry.h"

namespace ko::audio::core
{
class System;

inline constexpr uint32_t kSpeexFrameSamples = 640;
inline constexpr uint32_t kSpeexStartTrim = 509;
inline constexpr uint32_t kSpeexSampleRate = 32000;
inline constexpr uint32_t kSpeexMaxChannels = 64;
inline constexpr float kSpeexOutputScale = 3.0517578125e-5f; // 2^-15

// Packets: data = the frames, word1 = the byte offset of the first length byte, word2 = the bytes
// of the packet (0 when unknown), end frame = the samples per channel the packet gives, flag A =
// the continuation flag (0 starts a new stream). The first-sample field is not used.
class OtSpeexDec : public PacketQueue
{
public:
    // The object and its three state pointers per channel.
    static uint32_t SizeQuery(uint32_t channels, uint32_t* alignment);
    // Builds the decoder in the factory's memory (block storage of 640 frames per channel); ok
    // is false when the channel count is 0 or above 64 or a Speex state cannot be had.
    static PacketQueue* Init(void* memory, const DecoderMemory& layout, bool* ok);

    // One frame group into the block: the samples valid at the start of each row.
    static uint32_t Decode(PacketQueue* queue, SampleBuffer* output, uint32_t count);

    // A packet that starts a new stream gets fresh Speex states made here, on the queueing side:
    // the library's reset control leaves the ultra-wideband states as they were.
    void PacketQueued(uint32_t index) override;

    void* State(uint32_t channel) const { return m_states[channel]; }
    void* SpareState(uint32_t channel) const { return m_spare[channel]; }

private:
    OtSpeexDec(const DecoderMemory& layout, void** states);
    ~OtSpeexDec() override;
    // Puts fresh states in place for a new stream: the spares when there are, else made now.
    void RestartStates();
    void DestroyRetired();
    // Drops every sample of the packet from the bad frame on: the counts stay as the slot gives them.
    void DecodeChannel(uint32_t channel, float* row);

    SpeexBits m_bits;
    void** m_states;  // one per channel, then the spares, then the states retired by a restart
    void** m_spare;
    void** m_retired;
    const uint8_t* m_data = nullptr;
    uint32_t m_cursor = 0;
    int32_t m_remaining = 0;
    int32_t m_bytesRemaining = 0; // checked only when the slot gives the packet's size
    uint32_t m_skip = kSpeexStartTrim;
    uint32_t m_restart = 1;
    uint8_t m_ownReadIndex = 0;
    uint8_t m_sized = 0;
    uint8_t m_silent = 0; // a frame could not be read: the rest of the packet is silence
    uint8_t m_fresh = 1;  // the states have decoded nothing yet
};
} // namespace ko::audio::core
