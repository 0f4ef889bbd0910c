#pragma once
#include "core/memory/allocator.h"

namespace ko::core
{
// Bump allocation over four memory kinds at once, living as the header of the kind-0 block a
// parent handed out. Nothing is freed block by block; Reset starts over.
//
// Use: GetMemoryRequirements(wanted) gives the parent's request; the parent's blocks go to
// Create(blocks, wanted); at the end the parent frees those blocks.
class LinearAllocator : public CoreAllocator
{
public:
    using CoreAllocator::Allocate;

    // The header's size before a kind-0 base, rounded up to that kind's alignment.
    static uint32_t HeaderSize(uint32_t alignment);
    // wanted plus the header in kind 0. The kind-0 alignment is at least the header's own, so
    // the object always sits where its pointers may live.
    static MemoryRequirements* GetMemoryRequirements(MemoryRequirements* out,
                                                     const MemoryRequirements* wanted);
    // Null when the kind-0 block is null. wanted must be what GetMemoryRequirements was given.
    static LinearAllocator* Create(const MemoryBlocks* blocks, const MemoryRequirements* wanted);

    // All or nothing; kinds of size 0 answer null but still move by their padding.
    MemoryBlocks* AllocateBlocks(MemoryBlocks* out, const MemoryRequirements* requirements,
                                 const char* tag) override;
    void FreeBlocks(MemoryBlocks blocks) override;

    void Reset();
    void GetUsedSizes(MemoryRequirements* out) const;
    void GetFreeSizes(MemoryRequirements* out) const;
    void GetPadding(MemoryRequirements* out) const { *out = m_padding; }
    const MemoryRequirements& GetCapacity() const { return m_capacity; }
    uint32_t GetCount() const { return m_count; }
    void* GetBase(uint32_t kind) const { return m_base[kind]; }

private:
    LinearAllocator() = default;

    void* m_base[MemoryKindCount] = {};
    MemoryRequirements m_capacity = {};
    MemoryRequirements m_used = {};
    MemoryRequirements m_padding = {};
    uint32_t m_count = 0;
};
} // namespace ko::core
