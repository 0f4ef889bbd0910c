#pragma once
#include <cstdint>

// The pieces of the binary message format that its writer, its reader and the payload printer
// share: member tags made from names, the 4-byte member header and the variable-length integer.
namespace Fenra
{
// Wire types 0..10 are written; 11 is accepted in a header but can be neither read nor skipped.
constexpr uint8_t kHeat2WireTypeCount = 12;
constexpr uint32_t kHeat2HeaderBytes = 4;
// A 64-bit magnitude takes at most 10 var-int bytes.
constexpr uint32_t kHeat2MaxVarIntBytes = 10;
// Index byte of a union with no member set.
constexpr uint8_t kHeat2UnionUnset = 0x7F;

// The tag of a name of 1 to 4 characters (upper-cased, each in ' '..'_', the first a letter);
// 0 for any other name.
uint32_t heat2MakeTag(const char* name);
// The tag's characters, terminated, in a buffer of at least 5 bytes (smaller: 0 and nothing
// written); the count before the first empty field.
uint32_t heat2TagToText(uint32_t tag, char* buffer, uint32_t size, bool lowerCase = false);

// Writes the var-int of value (at most 10 bytes); returns the count written.
uint32_t heat2WriteVarInt(uint8_t* out, int64_t value);
// Reads one var-int from [position, end) and moves position past it. False (value 0, position
// at end) when the bytes end before the var-int does.
bool heat2ReadVarInt(const uint8_t*& position, const uint8_t* end, int64_t& value);

// The header of a member: three tag bytes and the wire type.
inline void heat2WriteHeader(uint8_t* out, uint32_t tag, uint8_t wireType)
{
    out[0] = uint8_t(tag >> 24);
    out[1] = uint8_t(tag >> 16);
    out[2] = uint8_t(tag >> 8);
    out[3] = uint8_t(wireType & 0x1F);
}
inline uint32_t heat2HeaderTag(const uint8_t* header)
{
    return uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8;
}
} // namespace Fenra
