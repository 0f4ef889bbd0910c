/*
 * Switches a list's references between offsets and 32-bit addresses, writing only after
 * CheckPolySoupList accepts the list. That check is given the base the references are currently
 * measured from: 0 while they are offsets, the block's address once they are resolved.
 */
#include "resource/poly_soup_list_resource_type.h"

#include "collision/primitives/poly_soup_list.h"

namespace
{
uint32_t AddressOf(const void* record)
{
    return uint32_t(reinterpret_cast<uintptr_t>(record));
}
} // namespace

void PolySoupListResourceType::ResolvePointersWithin(const ResourceDeltas& deltas, void* record,
                                                     uint32_t size)
{
    auto* list = static_cast<PolySoupList*>(record);
    if (CheckPolySoupList(list, size, 0))
        list->Relocate(deltas[0]);
}

void PolySoupListResourceType::UnresolvePointersWithin(const ResourceDeltas& deltas, void* record,
                                                       uint32_t size)
{
    (void)deltas;
    auto* list = static_cast<PolySoupList*>(record);
    if (CheckPolySoupList(list, size, AddressOf(record)))
        list->Unfix();
}

void PolySoupListResourceType::RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                                              const uint32_t newBases[ko::core::MemoryKindCount],
                                              uint32_t unused, void* record, uint32_t kind,
                                              const uint32_t sizes[ko::core::MemoryKindCount])
{
    (void)unused;
    // Comes first so that the arrays are indexed only for the main kind.
    if (kind != ko::core::MemoryKindMain || record == nullptr)
        return;
    auto* list = static_cast<PolySoupList*>(record);
    const uint32_t oldBase = oldBases[kind];
    // The references still hold old addresses, hence the old base. The unsigned difference wraps:
    // moving from 0x3000 to 0x1000 gives a delta of -0x2000.
    if (CheckPolySoupList(list, sizes[kind], oldBase))
        list->Relocate(int32_t(newBases[kind] - oldBase));
}

bool PolySoupListResourceType::FixUpWithin(void* record, uint32_t size)
{
    return CheckPolySoupList(static_cast<PolySoupList*>(record), size, AddressOf(record));
}
