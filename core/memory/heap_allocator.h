#pragma once
#include "core/memory/allocator.h"
#include "core/memory/general_allocator.h"

namespace ko::core
{
// A general heap inside one block from a parent allocator, this object being the block's
// header. All four kinds come from the one heap; the disposable kinds (1 and 3) are placed
// high so they stay apart from long-lived blocks. Thread-safe through the heap's own lock.
//
// The object lives in its block: end it with an explicit destructor call (never delete), then
// give the block back to the parent.
class HeapAllocator : public CoreAllocator
{
public:
    using CoreAllocator::Allocate;

    // The header's size before the heap's memory, rounded up to the kind-0 alignment.
    static uint32_t HeaderSize(uint32_t alignment);
    static MemoryRequirements* GetMemoryRequirements(MemoryRequirements* out,
                                                     const MemoryRequirements* wanted);
    static MemoryRequirements* GetMemoryRequirements(MemoryRequirements* out, uint32_t size,
                                                     uint32_t alignment);
    // Null when the kind-0 block is null or the heap refuses its memory.
    static HeapAllocator* Create(const MemoryBlocks* blocks, const MemoryRequirements* wanted);
    static HeapAllocator* Create(const MemoryBlocks* blocks, uint32_t size, uint32_t alignment);

    ~HeapAllocator() override;

    // All or nothing: a kind that fails gives back the kinds already taken.
    MemoryBlocks* AllocateBlocks(MemoryBlocks* out, const MemoryRequirements* requirements,
                                 const char* tag) override;
    // Kinds 3, 2, 1, 0, nulls skipped.
    void FreeBlocks(MemoryBlocks blocks) override;

    GeneralAllocator& GetHeap() { return m_heap; }

private:
    HeapAllocator() = default;

    GeneralAllocator m_heap{nullptr, 0, true, false, nullptr, nullptr};
};
} // namespace ko::core
