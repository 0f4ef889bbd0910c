#pragma once
#include <cstdint>

namespace ko::core
{
constexpr uint32_t Fnv1OffsetBasis = 0x811C9DC5u;
constexpr uint32_t Fnv1Prime = 0x01000193u;

// FNV-1: multiply, then XOR in the byte. The value's four bytes go least significant first, so
// even 0 moves the hash away from start.
constexpr uint32_t HashFnv1(uint32_t value, uint32_t start)
{
    uint32_t hash = start;
    for (uint32_t i = 0; i < 4; ++i)
    {
        hash *= Fnv1Prime;
        hash ^= (value >> (8 * i)) & 0xFF;
    }
    return hash;
}

// The bytes up to the terminator, as unsigned values; "" (or null) gives start back.
constexpr uint32_t HashFnv1String(const char* text, uint32_t start)
{
    uint32_t hash = start;
    if (text == nullptr)
        return hash;
    for (; *text != 0; ++text)
    {
        hash *= Fnv1Prime;
        hash ^= static_cast<unsigned char>(*text);
    }
    return hash;
}
} // namespace ko::core
