#pragma once
#include "core/threads/atomics.h"

#include <cstdint>

// The 64-bit head word of the lock-free containers, changed only by 64-bit compare-exchange.
//   bits  0-23  index A: the next index to hand out, or the element count
//   bits 24-27  tag of a reader array (open-reader counter, modulo 16)
//   bits 24-47  index B of an append array: byte offset of its byte area
//   bits 48-51  counter of an append array (modulo 16)
//   the bits above each layout's fields are always written as 0
namespace LockFreeHead
{
constexpr uint64_t IndexMask = 0xFFFFFFull;
constexpr uint64_t TagMask = 0xFull;
constexpr uint64_t OffsetMask = 0xFFFFFFull;
constexpr uint64_t CounterMask = 0xFull;
constexpr unsigned TagShift = 24;
constexpr unsigned OffsetShift = 24;
constexpr unsigned CounterShift = 48;

constexpr uint32_t Index(uint64_t head)
{
    return uint32_t(head & IndexMask);
}
constexpr uint32_t Tag(uint64_t head)
{
    return uint32_t((head >> TagShift) & TagMask);
}
constexpr uint32_t Offset(uint64_t head)
{
    return uint32_t((head >> OffsetShift) & OffsetMask);
}
constexpr uint32_t Counter(uint64_t head)
{
    return uint32_t((head >> CounterShift) & CounterMask);
}
// Reader layout: index and a 4-bit tag.
constexpr uint64_t PackTagged(uint32_t tag, uint32_t index)
{
    return (uint64_t(tag & TagMask) << TagShift) | (uint64_t(index) & IndexMask);
}
// Append layout: count, byte offset and a 4-bit counter; bits 52-63 zero.
constexpr uint64_t PackAppend(uint32_t count, uint32_t offset, uint32_t counter)
{
    return (uint64_t(count) & IndexMask) | ((uint64_t(offset) & OffsetMask) << OffsetShift) |
           ((uint64_t(counter) & CounterMask) << CounterShift);
}

inline uint64_t Load(const uint64_t* head)
{
    return AtomicRead64(head);
}
inline bool CompareExchange(uint64_t* head, uint64_t expected, uint64_t desired)
{
    return AtomicCompareAndSwap64(head, expected, desired);
}
// Replaces the word by compute(old) in a compare-exchange loop; returns the old value.
template <typename F> uint64_t Update(uint64_t* head, F compute)
{
    for (;;)
    {
        const uint64_t old = Load(head);
        if (CompareExchange(head, old, compute(old)))
            return old;
    }
}
} // namespace LockFreeHead

// The head word under the names its users know: tag in bits 48-51, index B in 24-47, index A in
// 0-23 (the append layout; a tag above 15 or an index above 24 bits loses its high bits).
constexpr uint64_t PackHeadWord(uint8_t tag, uint32_t indexA, uint32_t indexB)
{
    return LockFreeHead::PackAppend(indexA, indexB, tag);
}
// Plain reads: give it a copy taken with a LoadHead.
inline void UnpackHeadWord(const uint64_t* word, uint8_t* tag, uint32_t* indexA, uint32_t* indexB)
{
    *tag = uint8_t(LockFreeHead::Counter(*word));
    *indexA = LockFreeHead::Index(*word);
    *indexB = LockFreeHead::Offset(*word);
}
// Replaces the word atomically; returns the value stored.
inline uint64_t StoreHead(uint64_t* head, uint64_t value)
{
    AtomicExchange64(head, value);
    return value;
}
