#pragma once
// Big-endian fields of the sound formats.
#include <cstdint>

namespace ko::audio::core
{
inline uint32_t LoadBigEndian32(const uint8_t* b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}
// Bytes 1..3 of a four-byte field headed by a tag or kind byte.
inline uint32_t LoadTaggedSize24(const uint8_t* b) { return uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]); }
} // namespace ko::audio::core
