/*
 * Finds successive set or clear bits of a bit set, and packs zone numbers into resource ids. Begin
 * and Next share FindFrom, which scans a word at a time and leaves the position and its one-bit
 * mask in the iterator. FromNumber adds each decimal digit, by weight, to the packed prefix.
 */
#include "world/world_containers.h"

#include <bit>

namespace
{
uint64_t Visited(const uint64_t* words, uint32_t word, bool inverted)
{
    return inverted ? ~words[word] : words[word];
}

// Lowest visited bit at or above `from`, or the end.
uint32_t FindFrom(const uint64_t* words, uint32_t from, bool inverted, uint64_t* maskOut)
{
    for (uint32_t w = from / 64; w < WorldBitSet::kWords; ++w)
    {
        uint64_t bits = Visited(words, w, inverted);
        if (w == from / 64)
            bits &= ~uint64_t(0) << (from % 64);
        // Only a non-zero word passes, so the trailing zero count below stays under 64 and the
        // shift is defined.
        if (bits == 0)
            continue;
        const uint32_t bit = uint32_t(std::countr_zero(bits));
        *maskOut = uint64_t(1) << bit;
        return w * 64 + bit;
    }
    *maskOut = 0;
    return WorldBitSet::kBits;
}
} // namespace

WorldBitSet::Iterator WorldBitSet::Begin(const uint64_t* words, bool inverted)
{
    Iterator it{kBits, words, 0, uint8_t(inverted ? 1 : 0)};
    it.index = FindFrom(words, 0, inverted, &it.mask);
    return it;
}

void WorldBitSet::Next(Iterator& it)
{
    // Also holds a finished iterator at kBits, so a further Next changes nothing.
    if (it.index >= kBits - 1)
    {
        it.index = kBits;
        it.mask = 0;
        return;
    }
    it.index = FindFrom(it.words, it.index + 1, it.inverted != 0, &it.mask);
}

uint64_t ZoneResourceId::PrefixId()
{
    return DovCore::UniqueId::FromString(kPrefix).Value();
}

uint64_t ZoneResourceId::FromNumber(uint32_t number)
{
    // Digits go into the character places after the eight-character prefix (40^3 down to 40^0).
    constexpr uint64_t kPlace[4] = {64000, 1600, 40, 1};
    uint32_t digits[4];
    uint32_t count;
    if (number < 10)
        count = 1;
    else if (number < 100)
        count = 2;
    else if (number < 1000)
        count = 3;
    else
        count = 4;
    uint32_t n = number;
    for (uint32_t i = count; i-- > 0;)
    {
        // Taking the remainder four times at most keeps the low four digits: 51234 gives 1, 2, 3,
        // 4.
        digits[i] = n % 10;
        n /= 10;
    }
    uint64_t id = PrefixId();
    for (uint32_t i = 0; i < count; ++i)
        id += uint64_t(digits[i] + 3) * kPlace[i];
    return id;
}
