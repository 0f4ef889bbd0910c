#pragma once
#include <cstdint>

// Byte ranges [a, a + aBytes) and [b, b + bBytes) share a byte; empty ranges share nothing.
inline bool ByteRangesOverlap(uint64_t a, uint64_t aBytes, uint64_t b, uint64_t bBytes)
{
    return aBytes != 0 && bBytes != 0 && a < b + bBytes && b < a + aBytes;
}
