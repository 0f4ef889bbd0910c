#include "effects/effect_block_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace block_allocator_tests
{
struct Fixture : testing::Test
{
    void SetUp() override { allocator.Init(memory.data(), 1024); }
    alignas(16) std::vector<uint8_t> memory = std::vector<uint8_t>(1024);
    EffectBlockAllocator allocator;
};

TEST_F(Fixture, SizesRoundToSixteenAndFirstFitGoesInAddressOrder)
{
    EffectBlockOwner a, b, c;
    EXPECT_EQ(allocator.Allocate(1, &a), memory.data());
    EXPECT_EQ(allocator.Allocate(17, &b), memory.data() + 16);
    EXPECT_EQ(a.block->size, 16u);
    EXPECT_EQ(b.block->size, 32u);
    allocator.Free(&a);
    // The freed 16 bytes at the start are the first fit for a small block.
    EXPECT_EQ(allocator.Allocate(16, &c), memory.data());
    EXPECT_EQ(allocator.Allocate(2000, &a), nullptr);
}

TEST_F(Fixture, AnExactFitNeedsNoSpareDescriptor)
{
    // 143 blocks of 16 use every spare; the last descriptor holds the rest of the region.
    std::vector<EffectBlockOwner> owners(143);
    EffectBlockAllocator small;
    std::vector<uint8_t> region(143 * 16 + 32);
    small.Init(region.data(), uint32_t(region.size()));
    for (int i = 0; i < 143; ++i)
        ASSERT_NE(small.Allocate(16, &owners[i]), nullptr) << i;
    EXPECT_EQ(small.SpareCount(), 0u);
    EffectBlockOwner split, exact;
    // A split now fails, the exact fit of the last 32 bytes does not.
    EXPECT_EQ(small.Allocate(16, &split), nullptr);
    EXPECT_NE(small.Allocate(32, &exact), nullptr);
}

// Without a region there is nothing to hand out, whatever size was named.
TEST_F(Fixture, NoRegionHandsOutNothing)
{
    EffectBlockAllocator none;
    none.Init(nullptr, 1024);
    EffectBlockOwner first, second;
    EXPECT_EQ(none.Allocate(16, &first), nullptr);
    EXPECT_EQ(none.Allocate(16, &second), nullptr);
}

TEST_F(Fixture, FreeMergesBothNeighbours)
{
    EffectBlockOwner a, b, c;
    allocator.Allocate(16, &a);
    allocator.Allocate(16, &b);
    allocator.Allocate(16, &c);
    const uint32_t spare = allocator.SpareCount();
    allocator.Free(&a);
    allocator.Free(&c);
    allocator.Free(&b);
    EXPECT_EQ(allocator.First()->size, 1024u);
    EXPECT_EQ(allocator.First()->next, nullptr);
    EXPECT_EQ(allocator.SpareCount(), spare + 3);
}

TEST_F(Fixture, CompactionSlidesBlocksDownAndTellsTheirOwners)
{
    std::vector<EffectBlockOwner> owners(12);
    for (int i = 0; i < 12; ++i)
    {
        allocator.Allocate(16, &owners[i]);
        std::memset(owners[i].address, i + 1, 16);
    }
    // Every other block freed: six holes.
    for (int i = 0; i < 12; i += 2)
        allocator.Free(&owners[i]);
    allocator.Compact();
    for (int k = 0; k < 6; ++k)
    {
        const EffectBlockOwner& o = owners[2 * k + 1];
        EXPECT_EQ(o.address, memory.data() + 16 * k) << k;
        EXPECT_EQ(o.address[0], uint8_t(2 * k + 2));
    }
    // After the six live blocks one free block covers the rest.
    EffectBlock* b = allocator.First();
    for (int k = 0; k < 6; ++k)
        b = b->next;
    EXPECT_EQ(b->owner, nullptr);
    EXPECT_EQ(b->size, 1024u - 96u);
    EXPECT_EQ(b->next, nullptr);
}

TEST_F(Fixture, CompactionMakesAtMostEightMoves)
{
    std::vector<EffectBlockOwner> owners(20);
    for (int i = 0; i < 20; ++i)
        allocator.Allocate(16, &owners[i]);
    allocator.Free(&owners[0]);
    allocator.Compact();
    // One hole at the front: the first eight blocks move, the ninth does not.
    EXPECT_EQ(owners[8].address, memory.data() + 16 * 7);
    EXPECT_EQ(owners[9].address, memory.data() + 16 * 9);
}
} // namespace block_allocator_tests
