#pragma once
// Helpers for the heap tests: a page-aligned caller block and a consistency check that walks
// every chunk of a heap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/memory/general_allocator.h"

inline uintptr_t AddrOf(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

class CallerBlock
{
public:
    explicit CallerBlock(uint32_t size)
        : m_size(size), m_data(static_cast<char*>(std::aligned_alloc(4096, size)))
    {
    }
    ~CallerBlock() { std::free(m_data); }
    CallerBlock(const CallerBlock&) = delete;
    CallerBlock& operator=(const CallerBlock&) = delete;
    char* data() const { return m_data; }
    uint32_t size() const { return m_size; }

private:
    uint32_t m_size;
    char* m_data;
};

// A heap over a caller block the heap neither owns nor may decommit, as module heaps do.
struct CallerHeap
{
    explicit CallerHeap(uint32_t size) : block(size)
    {
        EXPECT_TRUE(heap.Init(block.data(), size, false, false, nullptr, nullptr));
    }
    CallerBlock block;
    GeneralAllocator heap;
};

inline uint32_t ChunkSizeOf(const GeneralAllocator::Chunk* c)
{
    return c->size & GeneralAllocator::SizeMask;
}

inline const GeneralAllocator::Chunk* NextOf(const GeneralAllocator::Chunk* c)
{
    return reinterpret_cast<const GeneralAllocator::Chunk*>(reinterpret_cast<const char*>(c) +
                                                            ChunkSizeOf(c));
}

// Walks every core block chunk by chunk: chunks tile the block up to its end markers, a free
// chunk carries its size in the next chunk's footer, and no two free chunks touch unless one of
// them is parked in a fast bin.
inline void ExpectHeapConsistent(const GeneralAllocator& heap)
{
    std::vector<const GeneralAllocator::CoreBlock*> blocks;
    for (const GeneralAllocator::CoreBlock* b = heap.GetNewestCoreBlock(); b != nullptr;)
    {
        blocks.push_back(b);
        b = b->next;
        if (b->firstChunk == nullptr || b->committedSize == 0) // back at the list's sentinel
            break;
    }
    for (const GeneralAllocator::CoreBlock* b : blocks)
    {
        const char* end = reinterpret_cast<const char*>(b) + b->committedSize;
        const GeneralAllocator::Chunk* c = b->firstChunk;
        bool prevFree = false;
        ASSERT_TRUE(c->size & GeneralAllocator::PrevInUse) << "first chunk has no free predecessor";
        while (ChunkSizeOf(c) >= GeneralAllocator::MinChunkSize)
        {
            const GeneralAllocator::Chunk* next = NextOf(c);
            ASSERT_LE(reinterpret_cast<const char*>(next), end - GeneralAllocator::EndMarkerBytes);
            bool fast = (c->size & GeneralAllocator::InFastBin) != 0;
            bool isFree = !(next->size & GeneralAllocator::PrevInUse);
            if (isFree)
            {
                EXPECT_EQ(next->prevSize, ChunkSizeOf(c)) << "footer of a free chunk";
                EXPECT_FALSE(fast);
                EXPECT_FALSE(prevFree) << "two free neighbours were not merged";
            }
            EXPECT_EQ((c->size & GeneralAllocator::PrevInUse) == 0, prevFree);
            prevFree = isFree;
            c = next;
        }
        EXPECT_EQ(reinterpret_cast<const char*>(c), end - GeneralAllocator::EndMarkerBytes);
        EXPECT_EQ(ChunkSizeOf(c), 8u);
    }
}
