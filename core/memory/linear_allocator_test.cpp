/*
 * Checks the size arithmetic of the linear allocator and its behaviour when filled, overfilled and
 * reset. The fixture follows the full life cycle: enlarge the wanted sizes by the header, get
 * blocks from a system allocator, create the allocator inside them and free the blocks at the end.
 * The tests then compare used sizes, padding and counts before and after requests, since a failed
 * request must change none of them.
 */
#include "core/memory/linear_allocator.h"

#include "core/memory/system_allocator.h"

#include <gtest/gtest.h>

namespace
{
using ko::core::LinearAllocator;
using ko::core::MemoryBlocks;
using ko::core::MemoryRequirements;

// Rounds by division instead of a bit mask, so the expected values do not repeat the method under
// test.
uint32_t Round(uint32_t value, uint32_t alignment)
{
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

TEST(LinearAllocatorRequirements, HeaderRoundsUpToTheKindZeroAlignment)
{
    // The header is the object itself; on the 32-bit build it was 120 bytes (128 at 16).
    const uint32_t header = sizeof(LinearAllocator);
    struct Case
    {
        uint32_t size, alignment;
    };
    // Covers no alignment (0 and 1), one below the object's own, a size that is not a multiple of
    // 16, and an alignment of 4096 that swells the header to a full multiple of it.
    for (const Case c :
         {Case{1000, 0}, Case{1000, 1}, Case{1000, 4}, Case{1000, 16}, Case{1001, 16}, Case{64, 4096}})
    {
        const MemoryRequirements wanted = {{{c.size, c.alignment}, {77, 8}, {0, 1}, {5, 0}}};
        MemoryRequirements total;
        LinearAllocator::GetMemoryRequirements(&total, &wanted);
        EXPECT_EQ(LinearAllocator::HeaderSize(c.alignment), Round(header, c.alignment));
        // The wanted size is rounded before the header is added: 1001 at 16 counts as 1008 plus
        // the header. Alignments below 8 are raised to 8.
        EXPECT_EQ(total.kinds[0].size,
                  Round(c.size, c.alignment < 8 ? 8 : c.alignment) + Round(header, c.alignment))
            << c.size << " at " << c.alignment;
        EXPECT_EQ(total.kinds[0].alignment, c.alignment < 8 ? 8u : c.alignment);
        // The header affects kind 0 only, so the other kinds pass through unchanged.
        EXPECT_EQ(total.kinds[1].size, 77u);
        EXPECT_EQ(total.kinds[1].alignment, 8u);
        EXPECT_EQ(total.kinds[3].size, 5u);
    }
    EXPECT_EQ(LinearAllocator::HeaderSize(16), Round(header, 16));
}

class LinearAllocatorTest : public ::testing::Test
{
protected:
    // The same wanted sizes must go to both calls, because Create works out the base from the
    // alignment that GetMemoryRequirements used for the header.
    void Make(const MemoryRequirements& wanted)
    {
        m_wanted = wanted;
        MemoryRequirements total;
        LinearAllocator::GetMemoryRequirements(&total, &m_wanted);
        m_parent.AllocateBlocks(&m_blocks, &total, "test");
        m_allocator = LinearAllocator::Create(&m_blocks, &m_wanted);
        ASSERT_NE(m_allocator, nullptr);
    }
    // The allocator lives inside these blocks, so freeing them ends it too and nothing else has to
    // be deleted.
    void TearDown() override { m_parent.FreeBlocks(m_blocks); }

    ko::core::SystemAllocator m_parent;
    MemoryBlocks m_blocks = {};
    MemoryRequirements m_wanted = {};
    LinearAllocator* m_allocator = nullptr;
};

TEST_F(LinearAllocatorTest, CreatedEmptyWithTheWantedSizesFree)
{
    Make({{{4096, 16}, {1024, 128}, {0, 1}, {256, 4}}});
    MemoryRequirements free, used;
    m_allocator->GetFreeSizes(&free);
    m_allocator->GetUsedSizes(&used);
    for (uint32_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(free.kinds[k].size, m_wanted.kinds[k].size);
        EXPECT_EQ(used.kinds[k].size, 0u);
    }
    EXPECT_EQ(m_allocator->GetBase(0),
              static_cast<char*>(m_blocks.blocks[0]) + LinearAllocator::HeaderSize(16));
    EXPECT_EQ(static_cast<void*>(m_allocator), m_blocks.blocks[0]);
    // Only the kind-0 block matters here, as it is the one that holds the object.
    const MemoryBlocks none = {{nullptr, m_blocks.blocks[1], nullptr, nullptr}};
    EXPECT_EQ(LinearAllocator::Create(&none, &m_wanted), nullptr);
}

TEST_F(LinearAllocatorTest, ExactFillSucceedsAndOneByteMoreChangesNothing)
{
    Make({{{4096, 16}, {1024, 16}, {0, 1}, {0, 1}}});
    MemoryBlocks out;
    const MemoryRequirements first = {{{96, 16}, {24, 16}, {0, 1}, {0, 1}}};
    m_allocator->AllocateBlocks(&out, &first, "first");
    ASSERT_NE(out.blocks[0], nullptr);
    ASSERT_NE(out.blocks[1], nullptr);

    MemoryRequirements usedBefore, paddingBefore;
    m_allocator->GetUsedSizes(&usedBefore);
    m_allocator->GetPadding(&paddingBefore);
    const uint32_t countBefore = m_allocator->GetCount();
    // Kind 0 fits exactly; kind 1 is one byte over: the whole request fails.
    const MemoryRequirements over = {{{4096 - 96, 16}, {1024 - 32 + 1, 16}, {0, 1}, {0, 1}}};
    // In kind 1 the 24 used bytes round up to 32, and 32 + 993 = 1025 exceeds 1024. Kind 0 would
    // fit, yet it must not move either.
    m_allocator->AllocateBlocks(&out, &over, "over");
    for (void* block : out.blocks)
        EXPECT_EQ(block, nullptr);
    MemoryRequirements usedAfter, paddingAfter;
    m_allocator->GetUsedSizes(&usedAfter);
    m_allocator->GetPadding(&paddingAfter);
    for (uint32_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(usedAfter.kinds[k].size, usedBefore.kinds[k].size);
        EXPECT_EQ(paddingAfter.kinds[k].size, paddingBefore.kinds[k].size);
    }
    EXPECT_EQ(m_allocator->GetCount(), countBefore);

    // One byte less in kind 1 gives 32 + 992 = 1024, so both kinds end up exactly full.
    const MemoryRequirements exact = {{{4096 - 96, 16}, {1024 - 32, 16}, {0, 1}, {0, 1}}};
    m_allocator->AllocateBlocks(&out, &exact, "exact");
    EXPECT_EQ(out.blocks[0], static_cast<char*>(m_allocator->GetBase(0)) + 96);
    EXPECT_NE(out.blocks[1], nullptr);
    MemoryRequirements free;
    m_allocator->GetFreeSizes(&free);
    EXPECT_EQ(free.kinds[0].size, 0u);
    EXPECT_EQ(free.kinds[1].size, 0u);
}

TEST_F(LinearAllocatorTest, PaddingZeroSizesAndReset)
{
    Make({{{4096, 16}, {1024, 1}, {0, 1}, {0, 1}}});
    MemoryBlocks out;
    // Three bytes leave kind 0 at an odd offset, so the next aligned request needs padding.
    const MemoryRequirements odd = {{{3, 1}, {5, 1}, {0, 1}, {0, 1}}};
    m_allocator->AllocateBlocks(&out, &odd, "odd");
    EXPECT_EQ(out.blocks[0], m_allocator->GetBase(0));

    // Size 0 at alignment 16: no block, but the used size still moves by the padding.
    const MemoryRequirements zero = {{{0, 16}, {0, 1}, {0, 1}, {0, 1}}};
    m_allocator->AllocateBlocks(&out, &zero, "zero");
    EXPECT_EQ(out.blocks[0], nullptr);
    MemoryRequirements used, padding;
    m_allocator->GetUsedSizes(&used);
    m_allocator->GetPadding(&padding);
    // Offset 3 moves up to 16, which adds 13 bytes of padding to the 3 in use.
    EXPECT_EQ(used.kinds[0].size, 16u);
    EXPECT_EQ(padding.kinds[0].size, 13u);
    EXPECT_EQ(used.kinds[0].alignment, 1u);

    const uint32_t count = m_allocator->GetCount();
    const MemoryRequirements nothing = {{{0, 1}, {0, 1}, {0, 1}, {0, 1}}};
    m_allocator->AllocateBlocks(&out, &nothing, "nothing");
    for (void* block : out.blocks)
        EXPECT_EQ(block, nullptr);
    // An all-zero request returns four nulls just as a failure does; the count shows that it
    // succeeded.
    EXPECT_EQ(m_allocator->GetCount(), count + 1);

    m_allocator->Reset();
    m_allocator->GetUsedSizes(&used);
    m_allocator->GetPadding(&padding);
    EXPECT_EQ(used.kinds[0].size, 0u);
    // Reset restores the alignment from the capacity, whereas an allocation leaves it at 1.
    EXPECT_EQ(used.kinds[0].alignment, 16u);
    EXPECT_EQ(padding.kinds[0].size, 0u);
    EXPECT_EQ(m_allocator->GetCount(), 0u);
    const MemoryRequirements again = {{{8, 16}, {0, 1}, {0, 1}, {0, 1}}};
    m_allocator->AllocateBlocks(&out, &again, "again");
    EXPECT_EQ(out.blocks[0], m_allocator->GetBase(0));

    // Sizes near 4 GiB must fail, not wrap the used sum back into range.
    const MemoryRequirements huge = {{{0xFFFFFFF0u, 16}, {0, 1}, {0, 1}, {0, 1}}};
    // With 8 bytes used and 8 of padding the sum is 16 + 0xFFFFFFF0 = 0x100000000, which would be
    // 0 in 32 bits and seem to fit.
    m_allocator->AllocateBlocks(&out, &huge, "huge");
    EXPECT_EQ(out.blocks[0], nullptr);
    m_allocator->GetUsedSizes(&used);
    EXPECT_EQ(used.kinds[0].size, 8u);
}

TEST_F(LinearAllocatorTest, FreeDisposableBlocksOnlyClearsTheCallersPointers)
{
    Make({{{1024, 16}, {1024, 16}, {1024, 16}, {1024, 16}}});
    MemoryBlocks out;
    const MemoryRequirements each = {{{16, 16}, {16, 16}, {16, 16}, {16, 16}}};
    m_allocator->AllocateBlocks(&out, &each, "each");
    // The call changes the pointers it is given, so a copy keeps the originals for comparison.
    MemoryBlocks copy = out;
    m_allocator->FreeDisposableBlocks(&copy);
    // Kinds 0 and 2 keep their pointers; 1 and 3 are cleared.
    EXPECT_EQ(copy.blocks[0], out.blocks[0]);
    EXPECT_EQ(copy.blocks[1], nullptr);
    EXPECT_EQ(copy.blocks[2], out.blocks[2]);
    EXPECT_EQ(copy.blocks[3], nullptr);
    MemoryRequirements used;
    m_allocator->GetUsedSizes(&used);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(used.kinds[k].size, 16u); // still in use
}
} // namespace
