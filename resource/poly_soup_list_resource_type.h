#pragma once
#include <cstdint>

#include "resource/resource_type.h"

constexpr uint32_t PolySoupListTypeId = 0x60;

// The handler of PolySoupList resources. A list arrives with its references as offsets from its
// first byte; the sized fix-up checks the whole list before it writes anything and leaves a list
// that fails untouched, and the finishing step checks it again as addresses, so the load fails
// and no query ever walks a list that does not hold together.
class PolySoupListResourceType : public ResourceType
{
public:
    PolySoupListResourceType() { SetInfo(PolySoupListTypeId, 1, "PolySoupList", 0); }

    // Adds the main-memory delta to every reference (the soup table entries before they are read
    // through), and back to offsets from the list; nothing is written unless the list checks out
    // within `size` bytes. (The slots without a size walk nothing.)
    void ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    void UnresolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    // A move of the main block: the list, checked as addresses from its old place, follows it;
    // one that does not check out there is left as it is. Other kinds hold nothing of it.
    void RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                        const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, void* record,
                        uint32_t kind, const uint32_t sizes[ko::core::MemoryKindCount]) override;
    // The fixed-up list checked once more, with its references as addresses.
    bool FixUpWithin(void* record, uint32_t size) override;
};
static_assert(sizeof(PolySoupListResourceType) == sizeof(ResourceType));
