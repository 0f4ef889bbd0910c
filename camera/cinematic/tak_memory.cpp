/*
 * Passes allocation and freeing to one shared pair of hooks, so a block goes to whichever free
 * hook is installed at its release.
 */
#include "camera/cinematic/tak_memory.h"

namespace TAK
{
namespace
{
AllocateHook g_allocate = nullptr;
FreeHook g_free = nullptr;
} // namespace

void SetMemoryHooks(AllocateHook allocate, FreeHook free)
{
    g_allocate = allocate;
    g_free = free;
}

void* Allocate(uint32_t size, const char* tag)
{
    return g_allocate != nullptr ? g_allocate(size, tag, 16) : nullptr;
}

void Free(void* pointer, uint32_t size, const char* tag)
{
    // A null pointer never reaches the hook; without a hook the call does nothing.
    if (pointer != nullptr && g_free != nullptr)
        g_free(pointer, size, tag);
}
} // namespace TAK
