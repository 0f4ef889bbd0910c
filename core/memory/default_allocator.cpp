#include "core/memory/default_allocator.h"

#include "core/memory/system_allocator.h"

namespace ko::core
{
namespace
{
CoreAllocator* g_defaultAllocator = nullptr;
} // namespace

void SetDefaultAllocator(CoreAllocator* allocator)
{
    g_defaultAllocator = allocator;
}

CoreAllocator* GetDefaultAllocator()
{
    // A function-local static: built on the first call, destroyed at exit.
    static SystemAllocator* const fallback = []
    {
        static SystemAllocator instance;
        if (g_defaultAllocator == nullptr)
            g_defaultAllocator = &instance;
        return &instance;
    }();
    (void)fallback;
    return g_defaultAllocator;
}
} // namespace ko::core
