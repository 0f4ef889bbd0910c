/*
 * Walks the memory kinds, turning each nonzero request into one aligned hook call and releasing
 * the slots through the matching free hook.
 */
#include "core/memory/system_allocator.h"

#include "core/memory/memory_hooks.h"

namespace ko::core
{
MemoryBlocks* SystemAllocator::AllocateBlocks(MemoryBlocks* out, const MemoryRequirements* requirements,
                                              const char* tag)
{
    (void)tag;
    for (uint32_t k = 0; k < MemoryKindCount; ++k)
    {
        // Unrequested kinds stay null, so FreeBlocks can take the whole set back.
        out->blocks[k] = nullptr;
        if (requirements->kinds[k].size != 0)
            out->blocks[k] = AlignedMallocHook(requirements->kinds[k].size, requirements->kinds[k].alignment);
    }
    return out;
}

void SystemAllocator::FreeBlocks(MemoryBlocks blocks)
{
    // Nulls included: the hook ignores them.
    for (uint32_t k = 0; k < MemoryKindCount; ++k)
        AlignedFreeHook(blocks.blocks[k]);
}
} // namespace ko::core
