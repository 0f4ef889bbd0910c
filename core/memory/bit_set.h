#pragma once
#include <cstdint>

// A bit set over caller-supplied 64-bit words; bit i lives in word i / 64 at position i % 64.
namespace BitSet
{
constexpr uint32_t WordCount(uint32_t bits)
{
    return uint32_t((uint64_t(bits) + 63) / 64);
}
void ClearAll(uint64_t* words, uint32_t bits);
// Sets bits 0 to count - 1: whole words at once, then the remainder one by one.
void SetFirst(uint64_t* words, uint32_t count);
inline void Set(uint64_t* words, uint32_t bit)
{
    words[bit / 64] |= uint64_t(1) << (bit % 64);
}
inline void Clear(uint64_t* words, uint32_t bit)
{
    words[bit / 64] &= ~(uint64_t(1) << (bit % 64));
}
inline bool Test(const uint64_t* words, uint32_t bit)
{
    return (words[bit / 64] >> (bit % 64)) & 1;
}
// The first bit at or after from that is set (or clear, when findSet is false), lowest bit of
// the lowest word first; bits when there is none.
uint32_t FindNext(const uint64_t* words, uint32_t bits, uint32_t from, bool findSet);
} // namespace BitSet
