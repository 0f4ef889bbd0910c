/*
 * Clears, fills and searches caller-owned arrays of 64-bit words, a whole word at a time where it
 * can.
 */
#include "core/memory/bit_set.h"

#include <cstring>

namespace BitSet
{
void ClearAll(uint64_t* words, uint32_t bits)
{
    std::memset(words, 0, size_t(WordCount(bits)) * sizeof(uint64_t));
}

void SetFirst(uint64_t* words, uint32_t count)
{
    const uint32_t whole = count / 64;
    for (uint32_t w = 0; w < whole; ++w)
        words[w] = ~uint64_t(0);
    for (uint32_t bit = whole * 64; bit < count; ++bit)
        Set(words, bit);
}

uint32_t FindNext(const uint64_t* words, uint32_t bits, uint32_t from, bool findSet)
{
    for (uint32_t w = from / 64; w < WordCount(bits); ++w)
    {
        uint64_t word = findSet ? words[w] : ~words[w];
        // A search from 70 starts in word 1 with its low 6 bits masked off.
        if (w == from / 64)
            word &= ~uint64_t(0) << (from % 64);
        if (word == 0)
            continue;
        const uint32_t bit = w * 64 + uint32_t(__builtin_ctzll(word));
        // Padding bits past the end can match, above all when inverted, so such a hit counts as
        // none.
        return bit < bits ? bit : bits;
    }
    return bits;
}
} // namespace BitSet
