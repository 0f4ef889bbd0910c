#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"
#include "resource/resource_type.h"

constexpr uint32_t ConvexHullTypeId = 0x303;

// Collision hull records. Their tables are reached through self-relative offsets, so there is
// nothing to resolve or move; what a bundle delivers is checked once, since the hull queries
// trust every index and loop of a record.
class ConvexHullResourceType : public ResourceType
{
public:
    ConvexHullResourceType() { SetInfo(ConvexHullTypeId, 1, "ConvexHull", 7); }

    // Checks the record within the bytes its memory requirement reserved for it.
    bool FixUp(void* record) override;
    // The same for a loader that knows how many bytes the bundle holds for the resource: false as
    // well when the record claims more than that. The header is read only once it fits.
    bool FixUpWithin(void* record, uint32_t heldBytes) override;

    // The memory a record takes: ConvexHull::RequiredBytes, alignment 16, main memory only (the
    // other kinds {0, 1}). False, with nothing reserved, when the header is misaligned or the size
    // does not fit 32 bits.
    static bool GetMemoryRequirements(ko::core::MemoryRequirements* out, const void* record);
};
static_assert(sizeof(ConvexHullResourceType) == sizeof(ResourceType));
