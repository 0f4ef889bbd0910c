/*
 * Checks the compacting arena on a 512-byte block and the block list on a small heap. The arena
 * tests compare exact addresses: a block takes its payload rounded to 16 plus a 16-byte header,
 * and the first payload lies 16 bytes into the block. They fill payloads with a pattern derived
 * from the owner, free some, compact, and then look at the rewritten owner table, the bytes and
 * the header chain. The list test follows the entry order and the pool's live count.
 */
#include "ui/pages/ui_compacting_arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/memory_heap.h"

namespace
{
struct ArenaFixture : ::testing::Test
{
    static constexpr uint32_t kBytes = 512;
    // The arena expects a 16-byte aligned block, and the tests cast addresses in it straight to
    // headers.
    alignas(16) uint8_t block[kBytes];
    UICompactingArena arena;
    void* owners[8] = {};

    void SetUp() override
    {
        // A nonzero fill means that a header field reads correctly only if the arena wrote it.
        std::memset(block, 0xBE, sizeof block);
        arena.Initialise(block, kBytes);
    }
    UICompactingHeader* HeaderOf(void* payload) const
    {
        return reinterpret_cast<UICompactingHeader*>(static_cast<uint8_t*>(payload) - 16);
    }
    // Fills a payload with a byte pattern of its owner so a move can be checked.
    void* Take(uint32_t size, uint32_t owner)
    {
        // Owners passed here must be below 8, since a successful allocation is stored in the owner
        // table at that index.
        void* p = arena.Allocate(size, owner);
        if (p != nullptr)
        {
            // Fills the rounded size, not just the requested one, so a write past the payload's
            // end would damage the next header and show up in the chain.
            std::memset(p, int(0x40 + owner), UICompactingArena::Round16(size));
            owners[owner] = p;
        }
        return p;
    }
    bool Holds(uint32_t owner, uint32_t size) const
    {
        const auto* p = static_cast<const uint8_t*>(owners[owner]);
        for (uint32_t i = 0; i < size; ++i)
            if (p[i] != uint8_t(0x40 + owner))
                return false;
        return true;
    }
};

TEST_F(ArenaFixture, AllocationChainsHeadersAndRoundsPayloads)
{
    void* a = Take(20, 3);
    void* b = Take(1, 5);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(a), block + 16);
    EXPECT_EQ(static_cast<uint8_t*>(b), block + 16 + 32 + 16) << "20 bytes round to 32";
    EXPECT_EQ(HeaderOf(a)->state, UICompactingHeader::kUsed);
    EXPECT_EQ(HeaderOf(a)->owner, 3u);
    EXPECT_EQ(HeaderOf(a)->next, HeaderOf(b));
    EXPECT_EQ(HeaderOf(b)->owner, 5u);
    // The 1-byte payload rounds to 16, so the tail sits at offset 80: 48 bytes for the first block
    // and 32 for the second.
    EXPECT_EQ(arena.GetTail(), reinterpret_cast<UICompactingHeader*>(block + 16 + 32 + 16 + 16));
    EXPECT_EQ(arena.GetTail()->state, UICompactingHeader::kFreeTail);
    EXPECT_EQ(arena.GetTail()->owner, UICompactingHeader::kNoOwner);
    EXPECT_EQ(arena.GetTail()->next, nullptr);
    EXPECT_EQ(UICompactingArena::AlignedSize(20), 48u);
}

TEST_F(ArenaFixture, AllocateFailsWhenThePayloadItsHeaderAndTheUsedBytesPassTheCapacity)
{
    // Used is the tail header's 16 bytes: 480 + 16 + 16 fits 512 exactly, 481 does not.
    EXPECT_TRUE(arena.CanAllocate(480));
    EXPECT_FALSE(arena.CanAllocate(481));
    EXPECT_EQ(arena.Allocate(481, 0), nullptr);
    EXPECT_EQ(arena.GetTail(), reinterpret_cast<UICompactingHeader*>(block)) << "a failure changes nothing";
    EXPECT_NE(arena.Allocate(480, 0), nullptr);
    EXPECT_EQ(arena.Allocate(0, 1), nullptr) << "a full arena has no room even for a header";
    // The peak is updated when the used bytes are measured, at the start of an allocation. The
    // successful call measured 16 before it grew the arena; the failed zero-byte call after it is
    // what records 512.
    EXPECT_EQ(arena.GetPeak(), 512u);
}

TEST_F(ArenaFixture, TwoFreedBlocksBeforeAUsedOneMoveItDownByBothAndRewriteItsOwner)
{
    Take(16, 0);
    Take(32, 1);
    Take(48, 2);
    void* last = Take(16, 3);
    arena.Free(owners[1]);
    arena.Free(owners[2]);
    EXPECT_EQ(HeaderOf(owners[1])->owner, UICompactingHeader::kNoOwner);
    // The 32- and 48-byte payloads count with their headers, giving 112.
    EXPECT_EQ(arena.GetFreedBytes(), 48u + 64u);
    // In use are 32 + 48 + 64 + 32 for the blocks and 16 for the tail, 192 in all, so 400 + 16 +
    // 192 = 608 is too much. Without the 112 freed bytes 80 remain, and 496 fits.
    EXPECT_FALSE(arena.CanAllocate(400));
    EXPECT_TRUE(arena.CanAllocateAfterCompaction(400));

    ASSERT_TRUE(arena.Compact(owners, 8));
    EXPECT_EQ(static_cast<uint8_t*>(owners[3]), static_cast<uint8_t*>(last) - 112) << "down by both freed blocks";
    EXPECT_TRUE(Holds(3, 16)) << "the payload moved with its header";
    EXPECT_TRUE(Holds(0, 16)) << "a block before the freed ones stays";
    EXPECT_EQ(HeaderOf(owners[3])->owner, 3u);
    EXPECT_EQ(HeaderOf(owners[3])->state, UICompactingHeader::kUsed);
    EXPECT_EQ(HeaderOf(owners[3])->next, arena.GetTail()) << "the freed gap became the tail";
    EXPECT_EQ(arena.GetTail(), reinterpret_cast<UICompactingHeader*>(static_cast<uint8_t*>(owners[3]) + 16));
    EXPECT_EQ(arena.GetFreedBytes(), 0u);
    EXPECT_FALSE(arena.Compact(owners, 8)) << "nothing freed since";
    EXPECT_TRUE(arena.CanAllocate(400));
}

TEST_F(ArenaFixture, FreedBlocksBetweenUsedOnesAreSqueezedOutInOrder)
{
    // The blocks take 32, 48, 64, 80, 96 and 112 bytes, which with the tail makes 448, so all six
    // fit.
    for (uint32_t i = 0; i < 6; ++i)
        Take(16 * (i + 1), i);
    for (uint32_t i : {0u, 2u, 4u})
        arena.Free(owners[i]);
    ASSERT_TRUE(arena.Compact(owners, 8));
    // The used blocks end up at offsets 0, 48 and 128. The gap behind them grows from 32 to 96 to
    // 192 bytes as it takes in the next freed block, and finally becomes the tail at 240.
    EXPECT_EQ(static_cast<uint8_t*>(owners[1]), block + 16);
    EXPECT_EQ(static_cast<uint8_t*>(owners[3]), block + 16 + 32 + 16);
    EXPECT_EQ(static_cast<uint8_t*>(owners[5]), block + 16 + 32 + 16 + 64 + 16);
    for (uint32_t i : {1u, 3u, 5u})
        EXPECT_TRUE(Holds(i, 16 * (i + 1))) << i;
    // Walking the chain from the base meets the three used blocks, then the tail.
    std::vector<uint32_t> states;
    for (auto* h = reinterpret_cast<UICompactingHeader*>(block); h != nullptr; h = h->next)
        states.push_back(h->state);
    EXPECT_EQ(states, (std::vector<uint32_t>{1, 1, 1, 0}));
}

TEST_F(ArenaFixture, FreeingTheLastOrEveryBlockLeavesTheTailWhereTheFreedOnesBegan)
{
    Take(32, 0);
    void* second = Take(32, 1);
    arena.Free(second);
    ASSERT_TRUE(arena.Compact(owners, 8));
    EXPECT_EQ(arena.GetTail(), HeaderOf(second)) << "the freed last block's header is the tail";
    EXPECT_EQ(arena.GetTail()->state, UICompactingHeader::kFreeTail);
    EXPECT_EQ(HeaderOf(owners[0])->next, arena.GetTail());

    arena.Free(owners[0]);
    // The new block goes after the freed one, as freed space isn't reused before a compaction.
    // Freeing it too leaves two freed blocks in a row with no used block behind them.
    Take(64, 2);
    arena.Free(owners[2]);
    ASSERT_TRUE(arena.Compact(owners, 8));
    EXPECT_EQ(arena.GetTail(), reinterpret_cast<UICompactingHeader*>(block)) << "one free tail at the base";
    EXPECT_EQ(arena.GetTail()->next, nullptr);
    EXPECT_NE(arena.Allocate(480, 7), nullptr) << "the whole block is back";
}

TEST_F(ArenaFixture, AnOwnerOutsideTheTableMovesWithoutARewrite)
{
    Take(16, 0);
    // Allocated directly, because Take would write owner 20 past the end of the eight-entry table.
    void* stray = arena.Allocate(16, 20);
    ASSERT_NE(stray, nullptr);
    arena.Free(owners[0]);
    void* before = owners[0];
    ASSERT_TRUE(arena.Compact(owners, 8));
    EXPECT_EQ(owners[0], before) << "the freed slot keeps its stale pointer; nothing writes past the table";
    // The stray's header was at offset 32 and moves to the base, so its payload is 32 bytes lower.
    // Its owner number travels with the header although no table entry was written.
    EXPECT_EQ(HeaderOf(static_cast<uint8_t*>(stray) - 32)->owner, 20u);
}

TEST(UIBlockListTest, AddStopsAtTheCapacityAndRemoveMovesTheLastIntoPlace)
{
    alignas(16) static uint8_t heapMemory[8192];
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(heapMemory, sizeof heapMemory));
    UIAllocationPoolRecord pool = {0, &heap};
    void* storage[3];
    UIBlockList list;
    list.Init(storage, 3, &pool);
    void* a = list.Add();
    void* b = list.Add();
    void* c = list.Add();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    // The list's own capacity is what stops this call, and the live count stays at 3.
    EXPECT_EQ(list.Add(), nullptr) << "a fourth block at a capacity of three";
    EXPECT_EQ(pool.liveBlocks, 3u);
    list.Remove(a);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.Get(0), c) << "the last entry moved into the removed one's place";
    EXPECT_EQ(list.Get(1), b);
    EXPECT_EQ(pool.liveBlocks, 2u);
    int unknown;
    // Only the address is compared with the entries, so an unknown pointer reaches neither the
    // heap nor the live count.
    list.Remove(&unknown);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_NE(list.Add(), nullptr) << "room again";
    heap.Shutdown();
}
} // namespace
