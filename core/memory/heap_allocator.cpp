/*
 * Builds an allocator inside memory the caller supplies: the object sits at the front of the main
 * block and a GeneralAllocator manages the bytes behind it. The caller first asks for the memory
 * requirements, then passes the block and the same wanted sizes to Create. After that, requests
 * are served kind by kind from that heap.
 */
#include "core/memory/heap_allocator.h"

#include <new>

namespace ko::core
{
namespace
{
// The mask works only for powers of two: 100 with alignment 16 gives 112.
uint32_t RoundUp(uint32_t value, uint32_t alignment)
{
    if (alignment <= 1)
        return value;
    return (value + alignment - 1) & ~(alignment - 1);
}

// The size of 0 makes AllocateBlocks skip the other three kinds.
MemoryRequirements KindZero(uint32_t size, uint32_t alignment)
{
    return MemoryRequirements{{{size, alignment}, {0, 1}, {0, 1}, {0, 1}}};
}
} // namespace

uint32_t HeapAllocator::HeaderSize(uint32_t alignment)
{
    return RoundUp(sizeof(HeapAllocator), alignment);
}

MemoryRequirements* HeapAllocator::GetMemoryRequirements(MemoryRequirements* out,
                                                         const MemoryRequirements* wanted)
{
    const uint32_t a0 = wanted->kinds[MemoryKindMain].alignment;
    // At least the object's own alignment, so the header may hold its pointers and lock.
    const uint32_t headerAlignment = a0 < alignof(HeapAllocator) ? uint32_t(alignof(HeapAllocator)) : a0;
    *out = *wanted;
    // The size uses a0, not the raised alignment, because Create finds the heap's start from the
    // same value.
    out->Add(KindZero(HeaderSize(a0), headerAlignment));
    return out;
}

MemoryRequirements* HeapAllocator::GetMemoryRequirements(MemoryRequirements* out, uint32_t size,
                                                         uint32_t alignment)
{
    const MemoryRequirements wanted = KindZero(size, alignment);
    return GetMemoryRequirements(out, &wanted);
}

HeapAllocator* HeapAllocator::Create(const MemoryBlocks* blocks, const MemoryRequirements* wanted)
{
    char* block = static_cast<char*>(blocks->blocks[MemoryKindMain]);
    if (block == nullptr)
        return nullptr;
    HeapAllocator* allocator = new (block) HeapAllocator();
    // Never beyond the block we were given.
    allocator->m_heap.SetOption(3, 0);
    const MemoryRequirements::Pair& main = wanted->kinds[MemoryKindMain];
    if (!allocator->m_heap.Init(block + HeaderSize(main.alignment), main.size, false, false, nullptr,
                                nullptr))
    {
        // The object was built by placement new, so only its destructor runs; the block stays with
        // the caller.
        allocator->~HeapAllocator();
        return nullptr;
    }
    return allocator;
}

HeapAllocator* HeapAllocator::Create(const MemoryBlocks* blocks, uint32_t size, uint32_t alignment)
{
    const MemoryRequirements wanted = KindZero(size, alignment);
    return Create(blocks, &wanted);
}

HeapAllocator::~HeapAllocator()
{
    m_heap.Shutdown();
}

// Gives either a block for each kind of non-zero size or nulls throughout.
MemoryBlocks* HeapAllocator::AllocateBlocks(MemoryBlocks* out, const MemoryRequirements* requirements,
                                            const char* tag)
{
    (void)tag;
    MemoryBlocks taken = {{nullptr, nullptr, nullptr, nullptr}};
    for (uint32_t k = 0; k < MemoryKindCount; ++k)
    {
        const MemoryRequirements::Pair& pair = requirements->kinds[k];
        if (pair.size == 0)
            continue;
        // Disposable kinds come from the high end, away from longer-lived blocks.
        const bool disposable = k == MemoryKindDisposable || k == MemoryKindDisposableUninitialized;
        taken.blocks[k] =
            m_heap.MallocAligned(pair.size, pair.alignment, 0, disposable ? GeneralAllocator::FlagHigh : 0);
        if (taken.blocks[k] == nullptr)
        {
            // Kinds not reached yet are still null, and FreeBlocks passes over them.
            FreeBlocks(taken);
            *out = MemoryBlocks{{nullptr, nullptr, nullptr, nullptr}};
            return out;
        }
    }
    *out = taken;
    return out;
}

void HeapAllocator::FreeBlocks(MemoryBlocks blocks)
{
    // Runs from the last kind to the first; testing before the decrement keeps the unsigned index
    // from wrapping in the body.
    for (uint32_t k = MemoryKindCount; k-- > 0;)
        if (blocks.blocks[k] != nullptr)
            m_heap.Free(blocks.blocks[k]);
}
} // namespace ko::core
