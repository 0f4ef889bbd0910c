/*
 * Serves every allocation and free from one process-wide table of allocator pointers, shared by
 * all hubs and indexed by the low seven bits of the group. The slot is looked up afresh at each
 * call, so it must hold the same allocator from a block's allocation to its free.
 */
#include "online/client/core/memory_groups.h"

#include "core/memory/allocator.h"
#include "online/client/core/fenra_hub.h"

namespace Fenra
{
namespace
{
// Constant-initialised, so a static initializer may set a slot before anything else runs.
IAllocator* g_memoryGroupTable[kMemoryGroupSlots] = {};

constexpr uint32_t kSlotMask = 0x7Fu;
constexpr uint32_t kTemporaryBit = 0x80u;

uint32_t AllocationFlagsOf(MemoryGroup group)
{
    // Group 0x81 has bit 7 set and gives 0; group 0x01 gives 1.
    return (group & kTemporaryBit) != 0 ? 0u : 1u;
}
} // namespace

void FenraHub::setAllocator(MemoryGroup group, IAllocator* allocator)
{
    // The mask keeps the index within 0-127: 0x85 and 5 both land in slot 5.
    g_memoryGroupTable[group & kSlotMask] = allocator;
}

IAllocator* getMemoryGroupAllocator(MemoryGroup group)
{
    return g_memoryGroupTable[group & kSlotMask];
}

void* allocateInMemoryGroup(MemoryGroup group, uint32_t size)
{
    IAllocator* allocator = getMemoryGroupAllocator(group);
    return allocator != nullptr ? allocator->Allocate(size, nullptr, AllocationFlagsOf(group)) : nullptr;
}

void freeInMemoryGroup(MemoryGroup group, void* pointer)
{
    IAllocator* allocator = getMemoryGroupAllocator(group);
    if (allocator != nullptr && pointer != nullptr)
        allocator->Free(pointer, 0);
}

MemoryGroup getMemoryGroupOfAllocator(const IAllocator* allocator)
{
    // The lowest matching slot wins. A result of 0 can mean a match in slot 0 as well as no match.
    for (uint32_t slot = 0; slot < kMemoryGroupInitialisedSlots; ++slot)
        if (allocator != nullptr && g_memoryGroupTable[slot] == allocator)
            return MemoryGroup(slot);
    return 0;
}

void fillEmptyMemoryGroupSlots(IAllocator* allocator)
{
    for (uint32_t slot = 0; slot < kMemoryGroupInitialisedSlots; ++slot)
        if (g_memoryGroupTable[slot] == nullptr)
            g_memoryGroupTable[slot] = allocator;
}
} // namespace Fenra
