/*
 * Turns the offsets of a stored text table into addresses and back, and checks a resolved table.
 * ResolvePointersWithin runs first and FixUpWithin judges the result, so resolving must cope with
 * damaged tables; UnresolvePointersWithin undoes it, given the same deltas and size. Entries are
 * written to only when EntriesInside accepts their table.
 */
#include "resource/localised_text_type.h"

#include <cstddef>

namespace
{
// Addresses wrap modulo 2^32 like the 32-bit fields they live in.
template <class T> void Move(Ptr32<T>& field, int32_t delta)
{
    field.SetRaw(field.Raw() + uint32_t(delta));
}

// True when [address, address + bytes) lies inside the resource and is aligned.
bool Inside(uint64_t begin, uint32_t size, uint64_t address, uint64_t bytes, uint32_t alignment)
{
    // The offset is compared with size before being subtracted from it; otherwise the unsigned
    // difference could wrap and pass.
    return address >= begin && address % alignment == 0 && address - begin <= size &&
           bytes <= size - (address - begin);
}

uint64_t Begin(const void* record)
{
    return reinterpret_cast<uintptr_t>(record);
}

void MoveEntries(LocalisedText& texts, int32_t delta, bool back)
{
    LocalisedTextEntry* entries = const_cast<LocalisedTextEntry*>(texts.entries.Get());
    const uint32_t count = texts.count;
    for (uint32_t i = 0; i < count; ++i)
        Move(entries[i].text, back ? -delta : delta);
}

// The entries lie after the header: walking them must never move the header's own fields.
bool EntriesInside(const LocalisedText& texts, uint32_t size)
{
    const uint64_t begin = Begin(&texts);
    // The product is taken in 64 bits: a count of 0x20000000 times 8 would be 0 in 32 bits and
    // seem to fit.
    return texts.entries.Raw() >= begin + sizeof(LocalisedText) &&
           Inside(begin, size, texts.entries.Raw(), uint64_t(texts.count) * sizeof(LocalisedTextEntry),
                  alignof(LocalisedTextEntry));
}
} // namespace

void LocalisedTextResourceType::ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    if (record == nullptr || size < sizeof(LocalisedText))
        return;
    LocalisedText& texts = *static_cast<LocalisedText*>(record);
    // The header moves first, as the entries are reached through its address. It moves even when
    // the entries are refused, so unresolving can subtract the same delta.
    Move(texts.ids, deltas[0]);
    Move(texts.entries, deltas[0]);
    if (EntriesInside(texts, size))
        MoveEntries(texts, deltas[0], false);
}

void LocalisedTextResourceType::UnresolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    if (record == nullptr || size < sizeof(LocalisedText))
        return;
    LocalisedText& texts = *static_cast<LocalisedText*>(record);
    // Entries go back while the header still holds addresses; the same test on the same values
    // then decides as it did in resolving.
    if (EntriesInside(texts, size))
        MoveEntries(texts, deltas[0], true);
    Move(texts.ids, -deltas[0]);
    Move(texts.entries, -deltas[0]);
}

bool LocalisedTextResourceType::FixUp(void* record)
{
    (void)record;
    return false;
}

bool LocalisedTextResourceType::FixUpWithin(void* record, uint32_t size)
{
    return record != nullptr && size >= sizeof(LocalisedText) &&
           IsSound(*static_cast<const LocalisedText*>(record), size);
}

bool LocalisedTextResourceType::IsSound(const LocalisedText& texts, uint32_t size)
{
    if (size < sizeof(LocalisedText))
        return false;
    // With no texts the two array pointers go unchecked and must not be read.
    if (texts.count == 0)
        return true;
    const uint64_t begin = Begin(&texts);
    if (texts.ids.Raw() < begin + sizeof(LocalisedText) ||
        !Inside(begin, size, texts.ids.Raw(), uint64_t(texts.count) * 4, 4) || !EntriesInside(texts, size))
        return false;
    const uint32_t* ids = texts.ids.Get();
    const LocalisedTextEntry* entries = texts.entries.Get();
    for (uint32_t i = 0; i < texts.count; ++i)
    {
        if (i > 0 && ids[i] < ids[i - 1])
            return false;
        const uint64_t text = entries[i].text.Raw();
        if (!Inside(begin, size, text, 2, 2))
            return false;
        // The terminator must come before the resource ends.
        const char16_t* unit = entries[i].text.Get();
        // In a 66 byte resource a text at 62 has 2 units, one letter and the zero. Cut to 64 bytes
        // it has 1, k reaches 1 and the table is refused.
        const uint64_t units = (size - (text - begin)) / 2;
        uint64_t k = 0;
        while (k < units && unit[k] != 0)
            ++k;
        if (k == units)
            return false;
    }
    return true;
}
