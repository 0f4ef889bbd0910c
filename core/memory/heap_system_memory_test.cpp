/*
 * Tests how the general heap gets memory beyond what it was given and how it returns it: core
 * blocks reserved whole and committed in part, separate mappings for large requests, trimming, and
 * release at the end of the heap's life. Some heaps start empty with option 3 set, which lets them
 * ask the system; others run on memory the test hands in.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/general_allocator.h"
#include "core/memory/heap_test_support.h"
#include "platform/virtual_memory.h"

namespace
{
using CoreBlock = GeneralAllocator::CoreBlock;

constexpr uint32_t MB = 1u << 20;

// A heap that may take memory from the system.
struct SystemHeap
{
    SystemHeap() { heap.SetOption(3, 1); }
    GeneralAllocator heap;
};

TEST(HeapSystemMemory, FirstRequestReservesACoreBlockAndCommitsPartOfIt)
{
    SystemHeap s;
    void* p = s.heap.Malloc(1000);
    ASSERT_NE(p, nullptr);
    EXPECT_LT(AddrOf(p), platform::LowMemoryLimit);
    ASSERT_EQ(s.heap.GetCoreBlockCount(), 1u);
    const CoreBlock* block = s.heap.GetNewestCoreBlock();
    // A small request still reserves the full core block size, and only the commit increment of 4
    // MB is backed at first; ExtendCore commits more when needed.
    EXPECT_EQ(block->reservedSize, 16 * MB);
    EXPECT_EQ(block->committedSize, 4 * MB);
    EXPECT_EQ(block->owned, 1);
    EXPECT_EQ(block->trimmable, 0);
    EXPECT_EQ(block->singlePiece, 0);
    EXPECT_EQ(s.heap.GetSplitAddress(), AddrOf(s.heap.GetTop()) + ChunkSizeOf(s.heap.GetTop()) / 2);
    std::memset(p, 1, 1000);
    ExpectHeapConsistent(s.heap);
}

TEST(HeapSystemMemory, CoreBlockGrowsIntoItsReservation)
{
    SystemHeap s;
    s.heap.SetOption(9, 0x7FFFFFFF); // keep big requests out of separate mappings
    void* a = s.heap.Malloc(1000);
    // The 4 MB committed cannot hold this, but 12 MB of the reservation are left, so ExtendCore
    // commits more in place. It rounds the chunk size up to a multiple of 65536: 5242888 becomes
    // 5308416, which exceeds the 4 MB increment and is the growth.
    void* b = s.heap.Malloc(5 * MB);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(s.heap.GetCoreBlockCount(), 1u);
    const CoreBlock* block = s.heap.GetNewestCoreBlock();
    EXPECT_GT(block->committedSize, 4 * MB);
    EXPECT_EQ(block->committedSize % 65536, 0u);
    std::memset(b, 2, 5 * MB);
    EXPECT_LT(AddrOf(a), AddrOf(b));
    ExpectHeapConsistent(s.heap);
}

TEST(HeapSystemMemory, SecondCoreBlockDisablesTheSplitForGood)
{
    SystemHeap s;
    s.heap.SetOption(9, 0x7FFFFFFF);
    s.heap.SetOption(4, 1 * MB);
    s.heap.SetOption(5, 256 * 1024);
    ASSERT_NE(s.heap.Malloc(1000), nullptr);
    EXPECT_EQ(s.heap.GetNewestCoreBlock()->reservedSize, 1 * MB);
    EXPECT_NE(s.heap.GetSplitAddress(), 0u);
    // The first block has 256 KB of its 1 MB committed, and the 768 KB left are fewer than the 900
    // KB wanted, so ExtendCore passes it over and adds a block.
    void* big = s.heap.Malloc(900 * 1024);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(s.heap.GetCoreBlockCount(), 2u);
    EXPECT_TRUE(s.heap.IsSplitDisabled());
    EXPECT_EQ(s.heap.GetSplitAddress(), 0u);
    // The newer block may be trimmed and given back; the first may not.
    const CoreBlock* newest = s.heap.GetNewestCoreBlock();
    EXPECT_EQ(newest->trimmable, 1);
    EXPECT_EQ(newest->next->trimmable, 0);
    // High requests are still carved from the end of top. The first block's old top waits in the
    // unsorted bin; take it out of the way first.
    const GeneralAllocator::Chunk* unsorted[2];
    ASSERT_EQ(s.heap.ListBin(1, unsorted, 2), 1u);
    // A request of the chunk size less 4 bytes needs exactly that chunk, so the bin is empty
    // afterwards and the high request below has to come from top.
    ASSERT_NE(s.heap.Malloc(ChunkSizeOf(unsorted[0]) - 4), nullptr);
    const GeneralAllocator::Chunk* top = s.heap.GetTop();
    uintptr_t topEnd = AddrOf(top) + ChunkSizeOf(top);
    void* high = s.heap.Malloc(100, GeneralAllocator::FlagHigh);
    EXPECT_EQ(AddrOf(GeneralAllocator::ChunkOf(high)) + 104, topEnd);
    EXPECT_EQ(s.heap.GetSplitAddress(), 0u);
    ExpectHeapConsistent(s.heap);
}

TEST(HeapSystemMemory, LargeRequestGetsItsOwnMapping)
{
    SystemHeap s;
    const uint32_t request = 200000;
    void* p = s.heap.Malloc(request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s.heap.GetCoreBlockCount(), 0u);
    EXPECT_EQ(s.heap.GetMappingCount(), 1u);
    // Chunk header, 24-byte trailer and 8-byte rounding slack, in whole pages.
    const uint32_t mapped = (request + 39 + 4095) / 4096 * 4096;
    // 200000 + 39 = 200039, which takes 49 pages or 200704 bytes. Less the trailer and the 8-byte
    // header, 200672 stay usable.
    EXPECT_EQ(s.heap.GetMappedBytes(), mapped);
    EXPECT_EQ(s.heap.GetUsableSize(p), int32_t(mapped - 24 - 8));
    EXPECT_GE(s.heap.GetUsableSize(p), int32_t(request));
    std::memset(p, 3, request);
    // Mappings never shrink; growing moves the block and keeps the data.
    EXPECT_EQ(s.heap.Realloc(p, 1000), p);
    void* q = s.heap.Realloc(p, 2 * request);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(q)[request - 1], 3);
    EXPECT_EQ(s.heap.GetMappingCount(), 1u);
    s.heap.Free(q);
    EXPECT_EQ(s.heap.GetMappingCount(), 0u);
    EXPECT_EQ(s.heap.GetMappedBytes(), 0u);
}

TEST(HeapSystemMemory, RequestTooBigForTopIsMappedWhenAllowed)
{
    CallerBlock caller(64 * 1024);
    GeneralAllocator heap(caller.data(), caller.size(), false, false, nullptr, nullptr);
    heap.SetOption(3, 1);
    void* p = heap.Malloc(300000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.GetMappingCount(), 1u);
    EXPECT_EQ(heap.GetCoreBlockCount(), 1u);
    // An aligned request from a mapping keeps its lead inside the mapping.
    void* aligned = heap.MallocAligned(200000, 65536, 0);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(AddrOf(aligned) % 65536, 0u);
    EXPECT_EQ(heap.GetMappingCount(), 2u);
    std::memset(aligned, 4, 200000);
    // Mappings are walked after the core blocks, newest first.
    alignas(GeneralAllocator::HeapWalkState) char buffer[sizeof(GeneralAllocator::HeapWalkState)];
    GeneralAllocator::HeapWalkState* state =
        heap.ReportBegin(GeneralAllocator::BlockAllocated, false, buffer, sizeof buffer);
    const GeneralAllocator::BlockInfo* info = heap.ReportNext(state, 0x1F);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->data, aligned);
    EXPECT_EQ(info->mapped, 1);
    info = heap.ReportNext(state, 0x1F);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->data, p);
    EXPECT_EQ(info->chunkSize, (300000u + 39 + 4095) / 4096 * 4096);
    EXPECT_EQ(heap.ReportNext(state, 0x1F), nullptr);
    heap.ReportEnd(state);
    heap.Free(aligned);
    heap.Free(p);
    EXPECT_EQ(heap.GetMappingCount(), 0u);
    // The aligned block's lead is kept in its header's prevSize, and FreeMapped adds it back to
    // the size, or this total would not return to zero.
    EXPECT_EQ(heap.GetMappedBytes(), 0u);
}

TEST(HeapSystemMemory, AtTheMappingLimitLargeRequestsComeFromCoreBlocks)
{
    SystemHeap s;
    // With option 10 at 0 no mapping is allowed, so a size that would otherwise be mapped has to
    // come from a new core block.
    s.heap.SetOption(10, 0);
    void* p = s.heap.Malloc(300000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s.heap.GetMappingCount(), 0u);
    EXPECT_EQ(s.heap.GetCoreBlockCount(), 1u);
}

TEST(HeapSystemMemory, ModuleHeapNeverAsksTheSystem)
{
    CallerBlock caller(64 * 1024);
    GeneralAllocator heap(caller.data(), caller.size(), false, false, nullptr, nullptr);
    // Both sizes exceed the 65536-byte block. Option 3 is not set here, so the heap returns null
    // instead of mapping memory or adding a block.
    EXPECT_EQ(heap.Malloc(300000), nullptr);
    EXPECT_EQ(heap.Malloc(70000), nullptr);
    EXPECT_EQ(heap.GetMappingCount(), 0u);
    EXPECT_EQ(heap.GetCoreBlockCount(), 1u);
}

struct ReleaseLog
{
    int calls = 0;
    uint32_t reserved = 0;
    void* block = nullptr;
};

void RecordRelease(GeneralAllocator* heap, void* block, uint32_t reserved, void* context)
{
    (void)heap;
    ReleaseLog& log = *static_cast<ReleaseLog*>(context);
    ++log.calls;
    log.block = block;
    log.reserved = reserved;
    // A release callback replaces the heap's own platform::Release, so it must give the memory
    // back itself.
    platform::Release(block, reserved);
}

TEST(HeapSystemMemory, TrimCoreGivesBackWholeStepsBeyondThePad)
{
    const uint32_t size = 8 * MB;
    void* memory = platform::AllocateLow(size);
    ASSERT_NE(memory, nullptr);
    ReleaseLog log;
    {
        GeneralAllocator heap;
        ASSERT_TRUE(heap.AddCoreBlock(memory, size, true, true, RecordRelease, &log));
        const uint32_t top = ChunkSizeOf(heap.GetTop());
        // The trim step is half the 4 MB commit increment. TrimCore keeps the pad plus 64 bytes
        // and gives back (excess - 1) / step whole steps: an excess of 2 MB gives 0, one of 5 MB
        // gives 2, or 4 MB.
        const uint32_t step = 2 * MB;
        // An excess of exactly one step is left alone.
        EXPECT_EQ(heap.TrimCore(top - 64 - step), 0u);
        EXPECT_EQ(heap.GetNewestCoreBlock()->committedSize, size);
        // 2.5 steps: two go.
        EXPECT_EQ(heap.TrimCore(top - 64 - step * 5 / 2), 2 * step);
        EXPECT_EQ(heap.GetNewestCoreBlock()->committedSize, size - 2 * step);
        EXPECT_EQ(ChunkSizeOf(heap.GetTop()), top - 2 * step);
        EXPECT_EQ(heap.GetSplitAddress(), AddrOf(heap.GetNewestCoreBlock()->firstChunk) + top / 2);
        ExpectHeapConsistent(heap);
        void* p = heap.Malloc(3 * MB);
        ASSERT_NE(p, nullptr);
        std::memset(p, 5, 3 * MB);
        // About 1 MB is free after the 3 MB request. The 4 MB that were trimmed stay out of reach,
        // since this heap was not given leave to take system memory.
        EXPECT_EQ(heap.Malloc(2 * MB), nullptr);
    }
    // An owned block goes to its release callback at shutdown.
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.block, memory);
    // Trimming lowers committedSize only, so the callback still gets the full reserved 8 MB.
    EXPECT_EQ(log.reserved, size);
}

TEST(HeapSystemMemory, FreeTrimsLaterSystemBlocksButNeverTheFirst)
{
    SystemHeap s;
    s.heap.SetOption(9, 0x7FFFFFFF);
    void* first = s.heap.Malloc(1000);
    ASSERT_NE(first, nullptr);
    // Taken while there is a single block; after the next request GetNewestCoreBlock returns the
    // second.
    const CoreBlock* firstBlock = s.heap.GetNewestCoreBlock();
    // Too big for the first block's reservation: a second block comes.
    void* big = s.heap.Malloc(15 * MB);
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(s.heap.GetCoreBlockCount(), 2u);
    const CoreBlock* second = s.heap.GetNewestCoreBlock();
    uint32_t committed = second->committedSize;
    s.heap.Free(big);
    EXPECT_LT(second->committedSize, committed);
    EXPECT_EQ((committed - second->committedSize) % (2 * MB), 0u);
    // The first block stays as it was, however much of it is free.
    uint32_t firstCommitted = firstBlock->committedSize;
    void* inFirst = s.heap.Malloc(3 * MB);
    ASSERT_NE(inFirst, nullptr);
    s.heap.Free(inFirst);
    s.heap.Free(first);
    // NewCoreBlock clears trimmable and mayDecommit on the first block, so TrimCoreLocked skips it
    // even when its end is free.
    EXPECT_EQ(firstBlock->committedSize, firstCommitted);
    ExpectHeapConsistent(s.heap);
}

TEST(HeapSystemMemory, CallerMemoryThatIsNeitherOwnedNorTrimmableSurvivesShutdown)
{
    CallerBlock caller(16 * 1024);
    ReleaseLog log;
    {
        GeneralAllocator heap(caller.data(), caller.size(), false, false, RecordRelease, &log);
        void* p = heap.Malloc(1000);
        std::memset(p, 6, 1000);
    }
    // With neither flag set, ReleaseCoreBlock returns before it looks at the callback, so even a
    // registered one is not called.
    EXPECT_EQ(log.calls, 0);
    caller.data()[100] = 1; // still ours
}

TEST(HeapSystemMemory, AddCoreBlockWithoutAnAddressTakesAWholeSystemBlock)
{
    GeneralAllocator heap;
    ASSERT_TRUE(heap.AddCoreBlock(nullptr, 100000, true, false, nullptr, nullptr));
    const CoreBlock* block = heap.GetNewestCoreBlock();
    ASSERT_NE(block, nullptr);
    // The block is committed whole, and the 100000 bytes asked for grow to the 16 MB core block
    // size.
    EXPECT_EQ(block->committedSize, block->reservedSize);
    EXPECT_EQ(block->reservedSize, 16 * MB);
    EXPECT_NE(heap.Malloc(200000), nullptr);
}
} // namespace
