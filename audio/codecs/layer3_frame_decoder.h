#pragma once
// The decoder of plain MPEG audio Layer III frames ("MP30"): one frame per call, back to back
// from a slot's byte offset, with the bit reservoir.
//
// A slot (QueuedPacket) is read as: data = the frames' base address, word1 = the byte offset
// of the first frame, word2 = the bytes of data from there (0 = unknown), endFrame - startFrame
// = the samples the slot stands for, flagA = 1 to continue the previous slot's frame sequence.
#include <cstdint>

#include "audio/codecs/layer3_granule.h"
#include "audio/dsp/decoder_registry.h"

namespace ko::audio::core
{
class System;

inline constexpr uint32_t kLayer3ReservoirBytes = 2048;
inline constexpr uint32_t kLayer3FrameSamples = 1152;

// The main data of past frames, as far as later frames may still point into it.
struct Layer3Reservoir
{
    uint8_t ring[kLayer3ReservoirBytes];
    uint64_t written = 0;  // bytes appended since the sound started
    uint64_t consumed = 0; // stream position of the first byte not yet read
    // One frame's main data laid out in a row for the bit reader.
    uint8_t linear[kLayer3ReservoirBytes];
};
static_assert(sizeof(Layer3Reservoir::ring) == 2048, "the reservoir ring holds 2048 bytes");

// The fields of a frame header.
struct Layer3FrameHeader
{
    uint8_t protection = 1; // 1 = no CRC follows the header
    uint8_t channelMode = 0;
    uint8_t mpeg1Scalefactors = 1;
    uint8_t modeExtension = 0;
    uint8_t lsf = 0;
    uint8_t rateIndex = 0;
    uint16_t payloadLength = 0; // bytes after the 4-byte header
};
// Samples per frame (1152, or 576 for MPEG-2 and MPEG 2.5), or -1 for a header that is not a
// Layer III header of a supported kind (free format, bad rates, reserved version).
int32_t ParseLayer3FrameHeader(uint32_t header, Layer3FrameHeader& out);

class Layer3FrameDecoder : public PacketQueue
{
public:
    // Needs the factory's block storage of 1152 frames per channel.
    Layer3FrameDecoder(const DecoderMemory& memory);
    ~Layer3FrameDecoder() override = default;

    // Allocates the state's channel buffer; false when that fails.
    bool Init();
    static uint32_t SizeQuery(uint32_t channels, uint32_t* alignment);
    static uint32_t Decode(PacketQueue* queue, SampleBuffer* output, uint32_t count);

    // Decodes the frame at frame (span bytes readable) into rows of 1152 floats; 0, or -1 when
    // the frame cannot be decoded.
    int32_t DecodeFrame(const uint8_t* frame, uint32_t span, float* const* rows);
    // The first frame of a sound: fixes the samples per frame, empties the reservoir.
    void StartStream(const uint8_t* frame, uint32_t span);

    const Layer3SharedState& State() const { return m_state; }
    uint32_t SamplesPerFrame() const { return m_state.unitSamples; }
    uint32_t DataOffset() const { return m_dataOffset; }

private:
    uint32_t Span() const;

    System* m_system;
    Layer3SharedState m_state;
    Layer3FrameHeader m_header;
    const uint8_t* m_data = nullptr;
    uint32_t m_dataOffset = 0;
    int32_t m_samplesLeft = 0;
    int32_t m_bytesLeft = 0;
    uint8_t m_readIndex = 0;
    uint8_t m_newSound = 0;
    Layer3Reservoir m_reservoir;
    Layer3Work m_work;
};
} // namespace ko::audio::core
