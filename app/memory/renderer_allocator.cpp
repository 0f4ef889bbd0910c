/*
 * Keeps two independent allocator pointers, null until set; the setters take no ownership, and the
 * getters return null as it stands, leaving any fallback to the caller.
 */
#include "app/memory/renderer_allocator.h"

namespace
{
CoreAllocator* g_rendererAllocator = nullptr;
CoreAllocator* g_graphicsScratchAllocator = nullptr;
} // namespace

void SetRendererAllocator(CoreAllocator* allocator)
{
    g_rendererAllocator = allocator;
}

CoreAllocator* GetRendererAllocator()
{
    return g_rendererAllocator;
}

void SetGraphicsScratchAllocator(CoreAllocator* allocator)
{
    g_graphicsScratchAllocator = allocator;
}

CoreAllocator* GetGraphicsScratchAllocator()
{
    return g_graphicsScratchAllocator;
}
