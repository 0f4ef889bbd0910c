#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"
#include "resource/resource_type.h"

struct Font;

constexpr uint32_t FontTypeId = 0x30;

// The fonts' handler, registered as "FontResourceType". A font record points into itself (glyph,
// code and import tables), so fix-up adds the record's base and a move re-bases the copy.
class FontResourceType : public WrappedResourceType
{
public:
    uint32_t GetTypeId() const override { return FontTypeId; }
    // One main block of the record's stored size, 16-byte aligned.
    void GetMemoryRequirements(ko::core::MemoryRequirements* out, const void* record) const override;
    // Subtracts bases[0] from the three table fields and every non-null import slot.
    void Unresolve(void* record, const ResourceDeltas& bases) override;
    // Adds bases[0] to the three table fields; the sampler from before no longer belongs to it.
    void Resolve(void* record, const ResourceDeltas& bases) override;
    // A record whose tables do not lie inside its stored size, or whose buckets do not ascend,
    // is refused: glyph lookup trusts every bound.
    bool FixUp(void* record) override;
    uint32_t GetCount(const void* record) const override;
    // The same three for a record the loader holds in `size` bytes: one smaller than the font
    // header is left alone and refused, and so is one whose stored size claims more.
    void ResolveWithin(void* record, const ResourceDeltas& bases, uint32_t size) override;
    void UnresolveWithin(void* record, const ResourceDeltas& bases, uint32_t size) override;
    bool FixUpWithin(void* record, uint32_t size) override;

    // The index-th import slot's value and its offset from the record's start; both 0 for an
    // index at or past the import count.
    static void GetImportEntry(const void* record, uint32_t index, uint32_t* slotOffset, uint32_t* value);
    // Moves the record to newAddress (which has room for its stored size) and leaves both the old
    // record and the copy resolved against their own addresses.
    void Move(void* oldRecord, void* newAddress);

    // The checks of FixUp on a record already resolved against its own address.
    static bool IsSound(const Font& font);
};
