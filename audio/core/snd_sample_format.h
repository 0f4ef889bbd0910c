#pragma once
// The players' sample format: a bit-packed header (MSB first) with optional fields chosen by the
// loop flag and storage type, then blocks: version 0 {last flag and size, sample count, payload},
// version 1 {kind, 24-bit size, ...}. All numbers are big-endian.
#include <cstdint>

namespace ko::audio::core
{
struct SndSampleHeader
{
    uint8_t version = 1;
    uint8_t codec = 255;
    uint8_t channels = 0;
    float sampleRate = 1.0f;
    uint8_t storageType = 1;
    uint32_t sampleCount = 0x7FFFFFFF;
    int32_t loopStart = -1;
    uint32_t ramSampleCount = 0;
    uint32_t loopByteOffset = 0;
    const uint8_t* firstBlock = nullptr;
    // Bytes of the header's bit fields (8 plus 4 per optional field).
    uint32_t bytes = 0;
};

// Reads n bits (0 to 32) most significant first from a byte pointer and bit position.
class SndBitReader
{
public:
    SndBitReader(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}
    // False when the bits would pass the end.
    bool Read(uint32_t bits, uint32_t* out);
    uint32_t Position() const { return m_bit; }

private:
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_bit = 0;
};

// A header, wrapped in an 'H' block or not; false when it is cut short.
bool ParseSndSampleHeader(const uint8_t* data, uint32_t size, SndSampleHeader* out);
// The decoder tag of a codec index; 0 for none.
uint32_t SndCodecTag(uint32_t codec);

// What a block-boundary function tells the streaming layer.
enum SndBlockCode : uint32_t
{
    kSndWaitForMore = 0,
    kSndBlock = 1,
    kSndLast = 2,
};
SndBlockCode SndVersion0Boundary(const uint8_t* bytes, uint32_t count, uint32_t* size);
SndBlockCode SndVersion1Boundary(const uint8_t* bytes, uint32_t count, uint32_t* size);
SndBlockCode SndVersion1BoundaryTolerant(const uint8_t* bytes, uint32_t count, uint32_t* size);
} // namespace ko::audio::core
