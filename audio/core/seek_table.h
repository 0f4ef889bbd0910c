#pragma once
// A sample's seek table: its blocks in order with their sizes and sample counts, as fixed
// big-endian entries (version 0) or four run-coded integer streams (version 1, with a copy of the
// sample header). A lookup gives the block to start decoding from and the samples to drop.
#include <cstdint>

namespace ko::audio::core
{
struct SeekPosition
{
    const uint8_t* header;
    const uint8_t* data;
    int32_t firstSample;
    int32_t drop;
    int32_t preRoll;
    int32_t aSum;
    int32_t lowBits;
    int32_t headerPreRoll;
    uint8_t last;
};

// Reads the variable-length integers of the streams; false when they would pass the end.
class SeekVarintReader
{
public:
    SeekVarintReader(const uint8_t* begin, const uint8_t* end) : m_at(begin), m_end(end) {}
    bool Read(int32_t* out);

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
};

// The table is size bytes; a walk that reaches its end (or the end of the entries) clears the
// result's header, data, first sample, drop, A sum and low bits.
void FindSeekPosition(SeekPosition* result, const uint8_t* table, uint32_t size, int32_t position);
const uint8_t* GetEmbeddedHeader(const uint8_t* table, uint32_t size);
} // namespace ko::audio::core
