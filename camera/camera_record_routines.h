#pragma once
// Small record routines kept with the camera's accessors: bits in arrays of 64-bit words, packed
// ids, self-relative pointers and the highest set bit.
#include <cstdint>
#include <cstring>

namespace CameraRecords
{
// Byte offset of the second bit array some records carry.
constexpr uint32_t kSecondBitArray = 216;

// Bit n of the word array: word n / 64, bit n mod 64; set when on is non-zero, else cleared.
inline void SetBit(uint64_t* words, uint32_t n, uint32_t on)
{
    const uint64_t bit = 1ull << (n % 64);
    if (on != 0)
        words[n / 64] |= bit;
    else
        words[n / 64] &= ~bit;
}
inline void ClearBit(uint64_t* words, uint32_t n)
{
    words[n / 64] &= ~(1ull << (n % 64));
}
// The same on the array at byte 216 of a record.
inline void SetBitAt216(void* record, uint32_t n, uint32_t on)
{
    SetBit(reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(record) + kSecondBitArray), n, on);
}
inline bool TestBit(const uint64_t* words, uint32_t n)
{
    return ((words[n / 64] >> (n % 64)) & 1u) != 0;
}

// (byte << 16) | value, and its two parts.
inline uint32_t PackId(uint8_t high, uint16_t low)
{
    return (uint32_t(high) << 16) | low;
}
inline uint8_t PackedIdHigh(uint32_t id)
{
    return uint8_t(id >> 16);
}
inline uint16_t PackedIdLow(uint32_t id)
{
    return uint16_t(id);
}

// The record's address plus the signed offset in its first word.
inline const uint8_t* SelfRelative(const void* record)
{
    int32_t offset;
    std::memcpy(&offset, record, sizeof offset);
    return static_cast<const uint8_t*>(record) + offset;
}

// floor(log2 v) for v > 0, -1 for 0: the right shifts that bring v to 0, less one.
inline int32_t HighestSetBit(uint32_t v)
{
    int32_t shifts = 0;
    for (; v != 0; v >>= 1)
        ++shifts;
    return shifts - 1;
}
} // namespace CameraRecords
