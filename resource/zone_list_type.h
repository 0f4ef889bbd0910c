#pragma once
#include <cstdint>

#include "resource/resource_type.h"

struct ZoneList;

// The zone list's handler (type 144, of the older family): moves the header pointers, every
// cell's points and neighbour lists and every neighbour's cell pointer by the main-memory base.
// Loaded data is checked first: a list whose references leave the resource, are misaligned, or
// would be moved twice is refused and its load fails.
class ZoneListResourceType : public WrappedResourceType
{
public:
    uint32_t GetTypeId() const override;
    // {resource size, 16}, then {0, 1} three times; the size is read from the stored list.
    void GetMemoryRequirements(ko::core::MemoryRequirements* out, const void* record) const override;
    // Only the forms that know the list's size walk it; the slots without one leave it alone.
    void UnresolveWithin(void* record, const ResourceDeltas& deltas, uint32_t size) override;
    void ResolveWithin(void* record, const ResourceDeltas& deltas, uint32_t size) override;
    bool FixUpWithin(void* record, uint32_t size) override;
    // A move of the main block: the list, checked as addresses from its old place, follows it.
    // A list that is not sound there is left as it is.
    void RelocateWithin(void* record, const uint32_t oldBases[ko::core::MemoryKindCount],
                        const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, uint32_t kind,
                        const uint32_t sizes[ko::core::MemoryKindCount]) override;
    // Un-fixes the source in place, copies its bytes, fixes up the copy for its new address and
    // the source again. Null, with nothing done, when the list is not sound or the copy could
    // not hold addresses.
    void* Copy(void* record, void* destination) override;
    uint32_t GetMemoryCategory() const override { return 0; }

    // True when every reference of the list of `size` bytes at `record` lies inside it, aligned
    // for what it points to, and no pointer would be moved twice. `base` is what a reference
    // counts from: 0 for stored offsets, the list's address once fixed up.
    static bool IsSound(const void* record, uint32_t size, uint64_t base);
    // The list's size as its header gives it (the end of the per-cell words), 0 when it cannot
    // say; `base` as for IsSound.
    static uint64_t StatedSize(const ZoneList& list, uint64_t base);
};
