#pragma once
#include "core/memory/allocator.h"

// Allocators the memory arenas hand to the graphics side. The renderer uses its own allocator
// when it has been given one and the default core allocator otherwise.
void SetRendererAllocator(CoreAllocator* allocator);
CoreAllocator* GetRendererAllocator();

// The heap that graphics work takes scratch memory from (null outside a pass).
void SetGraphicsScratchAllocator(CoreAllocator* allocator);
CoreAllocator* GetGraphicsScratchAllocator();
