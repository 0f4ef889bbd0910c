#pragma once
#include "core/memory/allocator.h"

namespace ko::core
{
// The allocator of last resort: one aligned block per requested kind, straight from the
// aligned memory hooks. A kind the hook refuses comes back null while the others are kept, so
// callers check every kind they asked for.
class SystemAllocator : public CoreAllocator
{
public:
    using CoreAllocator::Allocate;
    MemoryBlocks* AllocateBlocks(MemoryBlocks* out, const MemoryRequirements* requirements,
                                 const char* tag) override;
    void FreeBlocks(MemoryBlocks blocks) override;
};
} // namespace ko::core
