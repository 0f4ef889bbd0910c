/*
 * Exercises the module heap and its two allocator faces on blocks that the tests supply, mostly of
 * 64 KiB. Each test builds its own block and heap, so no state passes from one to the next. The
 * block is declared before the heap, so the heap is destroyed first, while its memory still
 * exists. Where chunks were freed or walked, some tests finish with a consistency check of the
 * general heap.
 */
#include "core/memory/memory_heap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/heap_test_support.h"
#include "core/text/crc.h"

namespace
{
constexpr uint32_t Bytes = 64 * 1024;

TEST(MemoryHeap, ServesAlignedBlocksFromItsBlockOnly)
{
    CallerBlock block(Bytes);
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), Bytes));
    EXPECT_EQ(heap.GetSize(), Bytes);
    EXPECT_EQ(heap.GetGeneralAllocator().GetOption(3), 0u);
    void* p = heap.Allocate(100, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_GE(static_cast<char*>(p), block.data());
    EXPECT_LT(static_cast<char*>(p), block.data() + Bytes);
    // The heap may round a request up, so only the lower bound is checked.
    EXPECT_GE(heap.GetUsableSize(p), 100);
    // All 65536 bytes cannot fit beside the live allocation, and the heap may not grow beyond its
    // block, so null is the only right answer.
    EXPECT_EQ(heap.Allocate(Bytes, 4), nullptr);
    heap.Free(p);
    ExpectHeapConsistent(heap.GetGeneralAllocator());
}

TEST(MemoryHeap, InitReportsARefusedBlock)
{
    CallerBlock block(4096);
    MemoryHeap heap;
    // 63 bytes are too few for a heap, and after the refusal even a request for 8 bytes gets null.
    EXPECT_FALSE(heap.Init(block.data(), 63));
    EXPECT_EQ(heap.Allocate(8, 4), nullptr);
    EXPECT_FALSE(heap.Init(nullptr, 4096));
    // Neither refused Init may leave a core block behind.
    EXPECT_EQ(heap.GetGeneralAllocator().GetCoreBlockCount(), 0u);
}

TEST(MemoryHeap, ResetForgetsEveryAllocation)
{
    CallerBlock block(Bytes);
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), Bytes));
    uint32_t fresh = heap.GetLargestFreeBlock(0);
    // Twenty blocks of 1000 bytes use at least 20000 of the 65536 bytes, enough to shrink the
    // largest free block while all of them still fit.
    for (int i = 0; i < 20; ++i)
        ASSERT_NE(heap.Allocate(1000, 16), nullptr);
    EXPECT_LT(heap.GetLargestFreeBlock(0), fresh);
    EXPECT_TRUE(heap.Reset());
    EXPECT_EQ(heap.GetLargestFreeBlock(0), fresh);
    // Allocating exactly the reported size shows that the space is usable again and not just
    // reported as free.
    EXPECT_NE(heap.Allocate(fresh, 4), nullptr);
}

TEST(MemoryHeap, ReallocateKeepsTheContents)
{
    CallerBlock block(Bytes);
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), Bytes));
    char* p = static_cast<char*>(heap.Allocate(10, 4));
    std::memcpy(p, "0123456789", 10);
    // This block may take the space right behind p, in which case growing p to 5000 bytes has to
    // move its contents.
    heap.Allocate(16, 4);
    char* q = static_cast<char*>(heap.Reallocate(p, 5000));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(q, "0123456789", 10), 0);
    // A failed Reallocate returns null and leaves the old block valid, so q must still hold its
    // bytes and is not overwritten with the result.
    EXPECT_EQ(heap.Reallocate(q, Bytes), nullptr);
    EXPECT_EQ(std::memcmp(q, "0123456789", 10), 0);
}

TEST(MemoryHeap, AllocateZeroedAndStrDup)
{
    CallerBlock block(Bytes);
    std::memset(block.data(), 0xEE, Bytes); // stale bytes under the heap's chunks
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), Bytes));
    auto* z = static_cast<unsigned char*>(heap.AllocateZeroed(10, 30));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(z[i], 0);
    // 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32 bits; unchecked, it would pass as a tiny
    // request.
    EXPECT_EQ(heap.AllocateZeroed(0x10000, 0x10000), nullptr);
    char* s = heap.StrDup("module heap");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "module heap");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 4, 0u);
    EXPECT_EQ(heap.StrDup(nullptr), nullptr);
}

TEST(MemoryHeap, ChecksumCoversTheBlockAndTheObject)
{
    CallerBlock block(Bytes);
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), Bytes));
    char* p = static_cast<char*>(heap.Allocate(100, 4));
    std::memset(p, 1, 100);
    uint32_t sum = heap.Checksum();
    // Works out the sum independently, which also requires that Checksum itself changes neither
    // the block nor the object.
    EXPECT_EQ(sum, BufferCrc32(block.data(), Bytes) ^ BufferCrc32(&heap, sizeof heap));
    EXPECT_EQ(heap.Checksum(), sum);
    // One changed byte alters the block's CRC while the object's part stays the same, so the
    // combined sum must differ.
    p[50] = 2;
    EXPECT_NE(heap.Checksum(), sum);
}

TEST(MemoryHeap, WalkHeapRunsTheWholeReportAndChangesNoBlock)
{
    CallerBlock block(Bytes);
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), Bytes));
    void* a = heap.Allocate(100, 4);
    void* b = heap.Allocate(40, 4);
    // Leaves one live and one freed block for the walk to pass over.
    heap.Free(b);
    heap.WalkHeap();
    EXPECT_EQ(heap.GetUsableSize(a), 100);
    // Depth 0 means the walk gave back every lock it took.
    EXPECT_EQ(heap.GetGeneralAllocator().GetLockDepth(), 0u);
    ExpectHeapConsistent(heap.GetGeneralAllocator());
}

TEST(HeapOwningAllocator, AllocatesThroughTheInterfaceSlots)
{
    CallerBlock block(Bytes);
    HeapOwningAllocator allocator;
    ASSERT_TRUE(allocator.Init(block.data(), Bytes));
    // Calls go through the base reference so that the virtual overrides are what gets tested.
    IAllocator& face = allocator;
    void* a = face.Allocate(100, "test", 0, 128, 16);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 128, 0u); // the offset is ignored
    void* b = face.Allocate(10, "test", 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 4, 0u);
    void* c = face.AllocateDebug(10, "test", 1, 2, 0, 64, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 64, 0u);
    EXPECT_EQ(allocator.GetHeap().GetUsableSize(c), 20);
    face.Free(c, 0);
    EXPECT_EQ(allocator.GetHeap().GetUsableSize(c), 20); // parked in a fast bin

    // Every record of the walk counts: the core block, allocated, free and internal chunks.
    uint32_t expected = 0;
    GeneralAllocator& heap = allocator.GetHeap().GetGeneralAllocator();
    // The walk state is kept in a local buffer, outside the heap, so measuring does not change
    // what is measured.
    alignas(GeneralAllocator::HeapWalkState) char buffer[sizeof(GeneralAllocator::HeapWalkState)];
    GeneralAllocator::HeapWalkState* state = heap.ReportBegin(0x1F, false, buffer, sizeof buffer);
    while (const GeneralAllocator::BlockInfo* info = heap.ReportNext(state, 0x1F))
        expected += info->chunkSize;
    // This walk is closed before GetAllocatedTotal starts its own over the same heap.
    heap.ReportEnd(state);
    EXPECT_EQ(allocator.GetAllocatedTotal(), expected);
    EXPECT_GT(expected, Bytes);
}

TEST(HeapReferenceAllocator, ForwardsToTheReferencedHeap)
{
    HeapReferenceAllocator reference;
    // Without a heap, Allocate gives null and Free returns without touching anything.
    EXPECT_EQ(reference.Allocate(10, "test", 0), nullptr);
    reference.Free(nullptr, 0);
    CallerBlock block(Bytes);
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), Bytes));
    EXPECT_TRUE(reference.SetHeap(&heap));
    void* p = reference.Allocate(100, "test", 0, 256, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 256, 0u);
    void* q = reference.Allocate(10, "test", 0);
    EXPECT_GE(heap.GetUsableSize(q), 10);
    // Read while p and q are live and again with the same flag after both are freed, so the two
    // values can be compared.
    uint32_t largest = heap.GetLargestFreeBlock(1);
    reference.Free(q, 10);
    reference.Free(p, 100);
    EXPECT_GT(heap.GetLargestFreeBlock(1), largest);
    ExpectHeapConsistent(heap.GetGeneralAllocator());
    // Clearing only drops the pointer; the heap itself still belongs to the test.
    EXPECT_TRUE(reference.ClearHeap());
    EXPECT_EQ(reference.GetHeap(), nullptr);
}
} // namespace
