#include "core/memory/memory_hooks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace ko::core
{
namespace
{
void* SystemMalloc(uint32_t size)
{
    return std::malloc(size);
}
void* SystemRealloc(void* memory, uint32_t size)
{
    return std::realloc(memory, size);
}
void SystemFree(void* memory)
{
    std::free(memory);
}

void* FirstMalloc(uint32_t size);
void* FirstRealloc(void* memory, uint32_t size);
void FirstFree(void* memory);

// Slots that other code has already replaced keep their replacement.
void InstallDefaults()
{
    if (MallocHook == FirstMalloc)
        MallocHook = SystemMalloc;
    if (ReallocHook == FirstRealloc)
        ReallocHook = SystemRealloc;
    if (FreeHook == FirstFree)
        FreeHook = SystemFree;
}

void* FirstMalloc(uint32_t size)
{
    InstallDefaults();
    return SystemMalloc(size);
}
void* FirstRealloc(void* memory, uint32_t size)
{
    InstallDefaults();
    return SystemRealloc(memory, size);
}
void FirstFree(void* memory)
{
    InstallDefaults();
    SystemFree(memory);
}

// The C library wants an alignment that is a power of two and a multiple of a pointer's size;
// anything smaller (0, 1, 2, 4) is served at a pointer's alignment, which satisfies it too.
void* SystemAlignedMalloc(uint32_t size, uint32_t alignment)
{
    const size_t a = std::max<size_t>(alignment, sizeof(void*));
    void* memory = nullptr;
    if (posix_memalign(&memory, a, size) != 0)
        return nullptr;
    return memory;
}
// No aligned reallocation in the C library: a new block, the old usable bytes copied, the old
// block freed. On failure the old block stays as it was.
void* SystemAlignedRealloc(void* memory, uint32_t size, uint32_t alignment)
{
    if (memory == nullptr)
        return SystemAlignedMalloc(size, alignment);
    if (size == 0)
    {
        std::free(memory);
        return nullptr;
    }
    void* moved = SystemAlignedMalloc(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, memory, std::min<size_t>(malloc_usable_size(memory), size));
    std::free(memory);
    return moved;
}
void SystemAlignedFree(void* memory)
{
    std::free(memory);
}

void* FirstAlignedMalloc(uint32_t size, uint32_t alignment);
void* FirstAlignedRealloc(void* memory, uint32_t size, uint32_t alignment);
void FirstAlignedFree(void* memory);

void InstallAlignedDefaults()
{
    if (AlignedMallocHook == FirstAlignedMalloc)
        AlignedMallocHook = SystemAlignedMalloc;
    if (AlignedReallocHook == FirstAlignedRealloc)
        AlignedReallocHook = SystemAlignedRealloc;
    if (AlignedFreeHook == FirstAlignedFree)
        AlignedFreeHook = SystemAlignedFree;
}

void* FirstAlignedMalloc(uint32_t size, uint32_t alignment)
{
    InstallAlignedDefaults();
    return SystemAlignedMalloc(size, alignment);
}
void* FirstAlignedRealloc(void* memory, uint32_t size, uint32_t alignment)
{
    InstallAlignedDefaults();
    return SystemAlignedRealloc(memory, size, alignment);
}
void FirstAlignedFree(void* memory)
{
    InstallAlignedDefaults();
    SystemAlignedFree(memory);
}
} // namespace

MallocHookFunction MallocHook = FirstMalloc;
ReallocHookFunction ReallocHook = FirstRealloc;
FreeHookFunction FreeHook = FirstFree;
AlignedMallocHookFunction AlignedMallocHook = FirstAlignedMalloc;
AlignedReallocHookFunction AlignedReallocHook = FirstAlignedRealloc;
AlignedFreeHookFunction AlignedFreeHook = FirstAlignedFree;
} // namespace ko::core
