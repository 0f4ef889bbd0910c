/*
 * Relocates and checks font records whose tables lie inside the record itself. Resolve turns the
 * stored table offsets into addresses by adding a base, and Unresolve takes the base off again.
 * FixUp tests the resolved addresses, so it must run after Resolve. The Within forms first compare
 * sizes with the loader's block and then pass on to the plain ones.
 */
#include "resource/font_resource_type.h"

#include <cstring>

#include "render/text/font.h"

namespace
{
// Byte offset of a resolved table field from the record, or -1 when it lies before it.
int64_t OffsetOf(const Font& font, uint32_t address)
{
    // Taken in 64 bits, so a field below the record gives a negative offset that the callers'
    // lower bounds reject.
    const int64_t offset = int64_t(address) - int64_t(reinterpret_cast<uintptr_t>(&font));
    return offset;
}

// Import slots walked only where the table lies inside the record.
bool ImportsInside(const Font& font, uint32_t base)
{
    // The 64-bit product matters: a count of 0x40000000 times 4 would be 0 in 32 bits and pass.
    const int64_t at = int64_t(font.imports.Raw()) - base;
    return font.imports.Raw() != 0 && at >= int64_t(sizeof(Font)) && at % 4 == 0 &&
           at + int64_t(font.importCount) * 4 <= int64_t(font.size);
}
} // namespace

void FontResourceType::GetMemoryRequirements(ko::core::MemoryRequirements* out, const void* record) const
{
    // Kinds a font does not use ask for 0 bytes at alignment 1.
    for (ko::core::MemoryRequirements::Pair& kind : out->kinds)
        kind = {0, 1};
    const Font* font = static_cast<const Font*>(record);
    out->kinds[ko::core::MemoryKindMain] = {font != nullptr ? font->size : 0, 16};
}

void FontResourceType::Unresolve(void* record, const ResourceDeltas& bases)
{
    Font& font = *static_cast<Font*>(record);
    const uint32_t base = uint32_t(bases[0]);
    // The slots come first, because they are reached through the imports field while it still
    // holds an address. Zero slots stay zero.
    if (ImportsInside(font, uint32_t(reinterpret_cast<uintptr_t>(&font))))
    {
        uint32_t* slots = font.imports.Get();
        for (uint32_t i = 0; i < font.importCount; ++i)
            if (slots[i] != 0)
                slots[i] -= base;
    }
    font.glyphs.SetRaw(font.glyphs.Raw() - base);
    font.codes.SetRaw(font.codes.Raw() - base);
    font.imports.SetRaw(font.imports.Raw() - base);
}

void FontResourceType::Resolve(void* record, const ResourceDeltas& bases)
{
    Font& font = *static_cast<Font*>(record);
    const uint32_t base = uint32_t(bases[0]);
    font.glyphs.SetRaw(font.glyphs.Raw() + base);
    font.codes.SetRaw(font.codes.Raw() + base);
    font.imports.SetRaw(font.imports.Raw() + base);
    font.sampler.SetRaw(0);
}

bool FontResourceType::IsSound(const Font& font)
{
    // The stored size bounds the table checks below, so it must at least cover the header.
    if (font.size < sizeof(Font))
        return false;
    for (uint32_t b = 0; b < Font::BucketCount; ++b)
        if (font.bounds[b] > font.bounds[b + 1])
            return false;
    const uint32_t glyphCount = font.GetGlyphCount();
    if (glyphCount == 0)
        return false;
    const int64_t glyphs = OffsetOf(font, font.glyphs.Raw());
    const int64_t codes = OffsetOf(font, font.codes.Raw());
    // A glyph takes 32 bytes and a code 2, and neither table may overlap the header.
    if (glyphs < int64_t(sizeof(Font)) || glyphs % 4 != 0 || glyphs + int64_t(glyphCount) * 32 > font.size)
        return false;
    if (codes < int64_t(sizeof(Font)) || codes % 2 != 0 || codes + int64_t(glyphCount) * 2 > font.size)
        return false;
    // Without imports no slot is read. A stored 0 becomes the record's own address after Resolve,
    // which is offset 0 and accepted.
    if (font.importCount == 0)
        return font.imports.Raw() == 0 || OffsetOf(font, font.imports.Raw()) >= 0;
    return ImportsInside(font, uint32_t(reinterpret_cast<uintptr_t>(&font)));
}

bool FontResourceType::FixUp(void* record)
{
    return record != nullptr && IsSound(*static_cast<const Font*>(record));
}

void FontResourceType::ResolveWithin(void* record, const ResourceDeltas& bases, uint32_t size)
{
    // Resolve writes header fields only, so a block that holds the header is enough.
    if (record != nullptr && size >= sizeof(Font))
        Resolve(record, bases);
}

void FontResourceType::UnresolveWithin(void* record, const ResourceDeltas& bases, uint32_t size)
{
    // Unresolve also walks the import slots, bounded by the stored size, so that size must fit the
    // block too.
    if (record != nullptr && size >= sizeof(Font) && static_cast<const Font*>(record)->size <= size)
        Unresolve(record, bases);
}

bool FontResourceType::FixUpWithin(void* record, uint32_t size)
{
    return record != nullptr && size >= sizeof(Font) && static_cast<const Font*>(record)->size <= size &&
           FixUp(record);
}

uint32_t FontResourceType::GetCount(const void* record) const
{
    return static_cast<const Font*>(record)->importCount;
}

void FontResourceType::GetImportEntry(const void* record, uint32_t index, uint32_t* slotOffset,
                                      uint32_t* value)
{
    const Font& font = *static_cast<const Font*>(record);
    *slotOffset = 0;
    *value = 0;
    if (index >= font.importCount)
        return;
    // The imports field must already be resolved.
    const uint32_t* slot = font.imports.Get() + index;
    *value = *slot;
    *slotOffset = uint32_t(reinterpret_cast<uintptr_t>(slot) - reinterpret_cast<uintptr_t>(record));
}

void FontResourceType::Move(void* oldRecord, void* newAddress)
{
    Font& old = *static_cast<Font*>(oldRecord);
    const ResourceDeltas oldBases = {int32_t(reinterpret_cast<uintptr_t>(oldRecord)), 0, 0, 0};
    const ResourceDeltas newBases = {int32_t(reinterpret_cast<uintptr_t>(newAddress)), 0, 0, 0};
    // The copy is made while the tables are offsets, which hold at either address; each record
    // then gets its own base.
    Unresolve(oldRecord, oldBases);
    std::memmove(newAddress, oldRecord, old.size);
    Resolve(newAddress, newBases);
    Resolve(oldRecord, oldBases);
}
