/*
 * Tests a heap that lives at the front of its own parent block: the space it asks for, where it
 * places the kinds, and what it gives back. The fixture sizes a block with GetMemoryRequirements,
 * takes it from a SystemAllocator and builds the heap in it with Create, so both calls must be
 * given the same size and alignment. GetLargestFreeBlock then shows whether a request was fully
 * undone.
 */
#include "core/memory/heap_allocator.h"

#include "core/memory/system_allocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using ko::core::HeapAllocator;
using ko::core::MemoryBlocks;
using ko::core::MemoryRequirements;

TEST(HeapAllocatorRequirements, HeaderRoundsUpToTheKindZeroAlignment)
{
    // 1,320 bytes on the 32-bit build, 1,328 at alignment 16; ours is the object's own size.
    const uint32_t header16 = (uint32_t(sizeof(HeapAllocator)) + 15) & ~15u;
    MemoryRequirements total;
    HeapAllocator::GetMemoryRequirements(&total, 0x100000, 16);
    EXPECT_EQ(total.kinds[0].size, 0x100000u + header16);
    EXPECT_EQ(total.kinds[0].alignment, 16u);
    for (uint32_t k = 1; k < 4; ++k)
        EXPECT_EQ(total.kinds[k].size, 0u);
    EXPECT_EQ(HeapAllocator::HeaderSize(16), header16);
    EXPECT_EQ(HeapAllocator::HeaderSize(1), uint32_t(sizeof(HeapAllocator)));
}

class HeapAllocatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MemoryRequirements total;
        HeapAllocator::GetMemoryRequirements(&total, HeapSize, 16);
        m_parent.AllocateBlocks(&m_blocks, &total, "test");
        m_heap = HeapAllocator::Create(&m_blocks, HeapSize, 16);
        ASSERT_NE(m_heap, nullptr);
    }
    void TearDown() override
    {
        // The heap object sits inside kind 0 of m_blocks, so it has to be destroyed while that
        // memory is still held; the parent takes the block back only afterwards.
        m_heap->~HeapAllocator();
        m_parent.FreeBlocks(m_blocks);
    }

    static constexpr uint32_t HeapSize = 0x40000;
    ko::core::SystemAllocator m_parent;
    MemoryBlocks m_blocks = {};
    HeapAllocator* m_heap = nullptr;
};

TEST_F(HeapAllocatorTest, DisposableKindsArePlacedHighAndFreedAgain)
{
    EXPECT_EQ(static_cast<void*>(m_heap), m_blocks.blocks[0]);
    std::vector<MemoryBlocks> taken;
    for (int i = 0; i < 4; ++i)
    {
        const MemoryRequirements request = {{{512, 16}, {512, 64}, {128, 8}, {64, 16}}};
        MemoryBlocks out;
        m_heap->AllocateBlocks(&out, &request, "test");
        for (void* block : out.blocks)
            ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(out.blocks[1]) % 64, 0u);
        taken.push_back(out);
    }
    // The pairs cross all four rounds, so the first round's kind 1 must also lie above the last
    // round's kind 0; comparing within one round would miss kinds that interleave.
    for (const MemoryBlocks& a : taken)
        for (const MemoryBlocks& b : taken)
        {
            EXPECT_GT(a.blocks[1], b.blocks[0]);
            EXPECT_GT(a.blocks[3], b.blocks[2]);
        }
    for (const MemoryBlocks& blocks : taken)
        m_heap->FreeBlocks(blocks);
    // Everything back: one block of nearly the whole heap is there again.
    EXPECT_GT(m_heap->GetHeap().GetLargestFreeBlock(1), HeapSize - 4096);
}

TEST_F(HeapAllocatorTest, AKindThatFailsGivesBackTheOthers)
{
    const uint32_t largest = m_heap->GetHeap().GetLargestFreeBlock(1);
    // Kind 1 asks for 524288 bytes from a heap of 262144, so it must fail, while the 1024 bytes of
    // kind 0 would fit by themselves.
    const MemoryRequirements request = {{{1024, 16}, {HeapSize * 2, 16}, {0, 1}, {0, 1}}};
    // A non-null start value makes the check below prove that the failed call cleared the entry.
    MemoryBlocks out = {{reinterpret_cast<void*>(1), nullptr, nullptr, nullptr}};
    m_heap->AllocateBlocks(&out, &request, "too big");
    for (void* block : out.blocks)
        EXPECT_EQ(block, nullptr);
    EXPECT_EQ(m_heap->GetHeap().GetLargestFreeBlock(1), largest);

    // The single-block forms serve kind 0.
    void* single = m_heap->Allocate(100, "single", 0);
    ASSERT_NE(single, nullptr);
    m_heap->Free(single, 100);
    EXPECT_EQ(m_heap->GetHeap().GetLargestFreeBlock(1), largest);
}

TEST(HeapAllocatorCreate, NullWithoutAKindZeroBlock)
{
    const MemoryBlocks none = {{nullptr, nullptr, nullptr, nullptr}};
    EXPECT_EQ(HeapAllocator::Create(&none, 4096, 16), nullptr);
}
} // namespace
