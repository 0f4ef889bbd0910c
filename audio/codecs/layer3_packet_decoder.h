#pragma once
// The decoder of the engine's Layer-III packet streams ("TL31" version 1 packets, "L32P" and
// "L32S" version 2 packets): one granule per stream and packet, 576 samples per channel a call.
//
// A slot (QueuedPacket) is read as: data = the packets' base address, word1 = the byte offset
// of the first packet group, word2 = the bytes of data from there (0 = unknown), word3 = the
// address of the seek table (0 = none), word6 = its size in bytes, startFrame = the first
// sample to deliver, endFrame = the end sample, flagA = 1 to continue the previous sound.
#include <cstdint>

#include "audio/codecs/layer3_granule.h"
#include "audio/dsp/decoder_registry.h"

namespace ko::audio::core
{
class System;

inline constexpr int32_t kLayer3StartDelay = 1105; // 576 + 529 samples at the start of a TL31 sound
inline constexpr const char* kLayer3CoresAllocationName = "ko::audio::core::OtLayer3Cores";

// The decoding state of one stream, with the audio system that owns it.
class Layer3Core : public Layer3SharedState
{
public:
    System* owner = nullptr;
};

enum class Layer3PacketVariant : uint8_t
{
    Tl31 = 0,
    L32p = 1,
    L32s = 2,
};

class Layer3PacketDecoder : public PacketQueue
{
public:
    // Needs the factory's block storage of 576 frames per channel.
    Layer3PacketDecoder(const DecoderMemory& memory, Layer3PacketVariant variant);
    ~Layer3PacketDecoder() override;

    // Allocates the cores and their channel buffers; false when any fails.
    bool Init();
    // Bytes and alignment of a decoder object (the same for every channel count).
    static uint32_t SizeQuery(uint32_t channels, uint32_t* alignment);
    static uint32_t Decode(PacketQueue* queue, SampleBuffer* output, uint32_t count);

    uint8_t Streams() const { return m_streams; }
    const Layer3Core* Core(uint32_t stream) const { return stream < m_streams && m_cores != nullptr ? &m_cores[stream] : nullptr; }
    int32_t StartDrop() const { return m_startDrop; }
    int32_t Trim() const { return m_trim; }
    int32_t BytesLeft() const { return m_bytesLeft; }
    uint32_t DataOffset() const { return m_dataOffset; }

private:
    struct PacketResult
    {
        uint32_t consumed = 0;
        int32_t delivered = 0;
        int32_t dropped = 0;
        int32_t trimmed = 0;
    };
    PacketResult DecodePacket(const uint8_t* packet, uint32_t span, float* const* rows, Layer3Core& core);
    void DecodeGranule(Layer3Core& core, Layer3BitReader& reader, float* const* rows);
    void SkipToSample(const QueuedPacket& slot);
    // Bytes readable from the next packet: what the slot has left, or a packet's most when unknown.
    uint32_t Span() const;

    System* m_system;
    const uint8_t* m_data = nullptr;
    uint32_t m_dataOffset = 0;
    Layer3Core* m_cores = nullptr;
    int32_t m_samplesLeft = 0;
    int32_t m_startDrop = kLayer3StartDelay;
    int32_t m_trim = 0;
    int32_t m_bytesLeft = 0;
    uint8_t m_resetCount = 0;
    uint8_t m_firstCall = 0;
    uint8_t m_variant;
    uint8_t m_channels;
    uint8_t m_streams;
    uint8_t m_readIndex = 0;
    uint8_t m_coresBuilt = 0;
    Layer3Work m_work;
};
} // namespace ko::audio::core
