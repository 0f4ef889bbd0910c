#include "core/memory/memory_hooks.h"

#include <cstdlib>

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
} // namespace

MallocHookFunction MallocHook = FirstMalloc;
ReallocHookFunction ReallocHook = FirstRealloc;
FreeHookFunction FreeHook = FirstFree;
} // namespace ko::core
