/*
 * Turns the first four words of a sound entry from offsets into addresses and back. FixUpWithin
 * makes the addresses, ResolvePointersWithin and UnresolvePointersWithin shift them by the main
 * block's delta when the entry moves, and Release restores the offsets. A word of 0 means none and
 * is left alone throughout.
 */
#include "resource/sound_resource_types.h"

#include <cstring>

namespace
{
uint32_t Word(const void* record, uint32_t i)
{
    uint32_t w;
    std::memcpy(&w, static_cast<const uint8_t*>(record) + 4 * i, 4);
    return w;
}
void SetWord(void* record, uint32_t i, uint32_t w) { std::memcpy(static_cast<uint8_t*>(record) + 4 * i, &w, 4); }
// Keeps the low 32 bits, so a stored address leads back to the record only if that lies below 4
// GB.
uint32_t AddressOf(const void* record) { return uint32_t(reinterpret_cast<uintptr_t>(record)); }
} // namespace

void WaveResourceType::ResolvePointersInBlocks(const ResourceDeltas&, void*, const uint32_t*) {}

void WaveResourceType::ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    if (record == nullptr || size < 4 * kPointerWords)
        return;
    for (uint32_t i = 0; i < kPointerWords; ++i)
        if (const uint32_t w = Word(record, i); w != 0)
            SetWord(record, i, w + uint32_t(deltas[ko::core::MemoryKindMain]));
}

void WaveResourceType::UnresolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    if (record == nullptr || size < 4 * kPointerWords)
        return;
    for (uint32_t i = 0; i < kPointerWords; ++i)
        if (const uint32_t w = Word(record, i); w != 0)
            SetWord(record, i, w - uint32_t(deltas[ko::core::MemoryKindMain]));
}

bool WaveResourceType::FixUpWithin(void* record, uint32_t size)
{
    if (record == nullptr || size < 4 * kPointerWords)
        return false;
    bool whole = true;
    for (uint32_t i = 0; i < kPointerWords; ++i)
    {
        const uint32_t offset = Word(record, i);
        if (offset == 0)
            continue;
        if (offset >= size)
        {
            // A refused word becomes none, but the loop goes on so that the good words are still
            // converted.
            SetWord(record, i, 0);
            whole = false;
            continue;
        }
        SetWord(record, i, AddressOf(record) + offset);
    }
    return whole;
}

// The record must lie at the address its words were made for, since that address is what gets
// subtracted.
void WaveResourceType::Release(void* record)
{
    if (record == nullptr)
        return;
    for (uint32_t i = 0; i < kPointerWords; ++i)
        if (const uint32_t w = Word(record, i); w != 0)
            SetWord(record, i, w - AddressOf(record));
}
