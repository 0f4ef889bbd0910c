#pragma once
// Little-endian stores into a growing byte buffer, for the test data writers.
#include <cstdint>
#include <cstring>
#include <vector>

namespace WorldData
{
// The next multiple of 16 at or above a size: resources and bundle blocks start on 16 bytes.
inline uint32_t Align16(uint32_t value)
{
    return (value + 15u) & ~15u;
}

inline void Put32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value)
{
    if (bytes.size() < at + 4)
        bytes.resize(at + 4, 0);
    for (uint32_t i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

inline void PutF32(std::vector<uint8_t>& bytes, uint32_t at, float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    Put32(bytes, at, word);
}

inline void Put16(std::vector<uint8_t>& bytes, uint32_t at, uint16_t value)
{
    if (bytes.size() < at + 2)
        bytes.resize(at + 2, 0);
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}
} // namespace WorldData
