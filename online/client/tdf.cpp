#include "online/client/tdf.h"

#include "core/memory/allocator.h"

namespace Fenra
{
namespace
{
// Empty at start; the hub fills it when it initialises.
IAllocator* g_groups[kMemoryGroupSlots] = {};

uint32_t FlagsOf(MemoryGroup group)
{
    return (group & 0x80u) != 0 ? 0u : 1u;
}
} // namespace

void SetMemoryGroupAllocator(MemoryGroup group, IAllocator* allocator)
{
    g_groups[group & 0x7Fu] = allocator;
}

IAllocator* GetMemoryGroupAllocator(MemoryGroup group)
{
    return g_groups[group & 0x7Fu];
}

void* AllocateInMemoryGroup(MemoryGroup group, uint32_t size)
{
    IAllocator* allocator = GetMemoryGroupAllocator(group);
    return allocator != nullptr ? allocator->Allocate(size, nullptr, FlagsOf(group)) : nullptr;
}

void FreeInMemoryGroup(MemoryGroup group, void* pointer)
{
    IAllocator* allocator = GetMemoryGroupAllocator(group);
    if (allocator != nullptr && pointer != nullptr)
        allocator->Free(pointer, 0);
}

void DestroyTdf(Tdf* object)
{
    if (object == nullptr)
        return;
    const MemoryGroup group = object->getMemoryGroup();
    object->~Tdf();
    FreeInMemoryGroup(group, object);
}
} // namespace Fenra
