/*
 * Checks the range pool and its store through made-up addresses, which works because a pool does
 * not access the range it manages. The fixture builds a fresh global store for each of its tests,
 * and pools made on the stack bind to it and are destroyed before TearDown runs. Expected values
 * are mostly exact addresses, sizes and node counts, so a change in placement or merging shows up
 * directly.
 */
#include "core/memory/region_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using ko::core::RegionPool;
using ko::core::RegionPoolNode;
using ko::core::RegionPoolStore;

// The output callback is a plain function pointer and cannot carry state, so the text gathers
// here; a test clears it before each dump.
std::string g_dump;
void Collect(const char* text, uint32_t length)
{
    // Holds only if the length leaves out the terminator and the text has no null character
    // inside.
    EXPECT_EQ(length, std::strlen(text));
    g_dump.append(text, length);
}

class RegionPoolTest : public ::testing::Test
{
protected:
    void MakeStore(uint32_t bytes, uint32_t pools)
    {
        // 64-bit elements put the block on an 8-byte boundary, and the extra one covers a byte
        // count that 8 does not divide.
        m_memory.assign(bytes / 8 + 1, 0);
        m_store = RegionPoolStore::Create(m_memory.data(), bytes, pools);
        ASSERT_NE(m_store, nullptr);
        ASSERT_EQ(RegionPoolStore::GetGlobal(), m_store);
    }
    void SetUp() override { MakeStore(8192, 4); }
    void TearDown() override
    {
        // A test that has already cleared the global store must not have its pools destroyed a
        // second time.
        if (RegionPoolStore::GetGlobal() == m_store)
            m_store->DestroyAllPools();
    }

    // Owns the bytes the store lives in, so replacing it ends the previous store; no pool may
    // still be bound to that one.
    std::vector<uint64_t> m_memory;
    RegionPoolStore* m_store = nullptr;
};

TEST_F(RegionPoolTest, LowEndTakesTheLowestAlignedAddressAndLeavesThePadFree)
{
    RegionPool pool(0x1008, 0x1000, 16, "low");
    EXPECT_EQ(pool.GetFreeTotal(), 0x1000u);
    // Size 1 and alignment 0 both become 16. The range starts at 0x1008, so 8 bytes are skipped.
    const uintptr_t a = pool.AllocateRange(1, RegionPool::FlagLowEnd, 0);
    EXPECT_EQ(a, 0x1010u);
    EXPECT_EQ(pool.GetAllocationSize(a), 16u);
    EXPECT_EQ(pool.GetFreeTotal(), 0x1000u - 16);
    EXPECT_EQ(pool.GetFreeNodeCount(), 2u); // the 8-byte pad below and the rest above
    EXPECT_EQ(pool.GetFirstFree()->address, 0x1008u);
    EXPECT_EQ(pool.GetFirstFree()->size, 8u);

    // A larger alignment than the granularity is honoured; smaller ones become the granularity.
    const uintptr_t b = pool.AllocateRange(20, RegionPool::FlagLowEnd, 256);
    EXPECT_EQ(b % 256, 0u);
    EXPECT_EQ(pool.GetAllocationSize(b), 32u);
    // Freeing b joins the pad below it with the rest above; freeing a then joins the first 8 bytes
    // as well, back to one node.
    pool.FreeRange(b);
    pool.FreeRange(a);
    EXPECT_EQ(pool.GetFreeNodeCount(), 1u);
    EXPECT_EQ(pool.GetFreeTotal(), 0x1000u);
    EXPECT_EQ(pool.GetAllocatedNodeCount(), 0u);
}

TEST_F(RegionPoolTest, HighEndLeavesAFragmentAboveThatMergesBack)
{
    RegionPool pool(0x10000, 0x1008, 16, "high"); // the top, 0x11008, is not 16-aligned
    const uintptr_t a = pool.AllocateRange(0x100, 0, 16);
    EXPECT_EQ(a, 0x11008u - 8 - 0x100);
    EXPECT_EQ(pool.GetFreeNodeCount(), 2u);
    EXPECT_EQ(pool.GetFreeTotal(), 0x1008u - 0x100);
    // The 8 bytes above the block count in the total but belong to a separate node.
    EXPECT_EQ(pool.GetLargestFree(), 0x1008u - 0x100 - 8);
    // The block touches free space on both sides, so one free has to join three ranges.
    pool.FreeRange(a);
    EXPECT_EQ(pool.GetFreeNodeCount(), 1u);
    EXPECT_EQ(pool.GetFirstFree()->address, 0x10000u);
    EXPECT_EQ(pool.GetFirstFree()->size, 0x1008u);
    EXPECT_EQ(pool.AllocateRange(0x2000, 0, 16), 0u); // nothing fits
}

TEST_F(RegionPoolTest, FreesCoalesceInEveryOrder)
{
    RegionPool pool(0x100000, 0x400, 0x40, "merge");
    std::vector<uintptr_t> blocks;
    // 0x400 bytes in blocks of 0x40 make exactly 16, leaving no free node.
    for (int i = 0; i < 16; ++i)
        blocks.push_back(pool.AllocateRange(0x40, RegionPool::FlagLowEnd, 0));
    EXPECT_EQ(pool.GetFreeTotal(), 0u);
    EXPECT_EQ(pool.AllocateRange(1, RegionPool::FlagLowEnd, 0), 0u);
    // Middle blocks first (new nodes), then their neighbours (merges up, down and both ways).
    for (int i : {5, 9, 7, 6, 8, 0, 15, 1, 14, 2, 3, 4, 10, 12, 11, 13})
        pool.FreeRange(blocks[i]);
    EXPECT_EQ(pool.GetFreeNodeCount(), 1u);
    EXPECT_EQ(pool.GetFreeTotal(), 0x400u);
    pool.FreeRange(0x12345); // not ours: nothing happens
    EXPECT_EQ(pool.GetFreeTotal(), 0x400u);
}

TEST_F(RegionPoolTest, DumpWritesBothListsSortedByAddress)
{
    RegionPool pool(0x2000, 0x100, 16, "Dumped");
    // The high block is allocated first, so the list is out of address order until Dump sorts it.
    // It starts at 0x2100 - 0x20 = 0x20e0.
    const uintptr_t high = pool.AllocateRange(0x20, 0, 16);
    const uintptr_t low = pool.AllocateRange(0x10, RegionPool::FlagLowEnd, 16);
    ASSERT_LT(low, high);
    g_dump.clear();
    pool.Dump(Collect);
    EXPECT_EQ(g_dump, "**** Pool Dumped's Allocated Nodes ****\n"
                      "Alloc Adr  |  Size    |  Debug:                       \n"
                      "------------------------------------------------------\n"
                      "0x00002000 | 0x000010 |          No Debug Information\n"
                      "0x000020e0 | 0x000020 |          No Debug Information\n"
                      "\n**** Pool Dumped's Free Nodes  ****\n"
                      "Free Adr   |  Size    |  Debug:\n"
                      "-------------------------------------------------------------------\n"
                      "0x00002010 | 0x0000d0 |                          Free\n"
                      "\n");

    RegionPool full(0x3000, 0x20, 16, "a name longer than sixteen");
    // Fifteen characters remain, as the sixteenth byte holds the terminator.
    EXPECT_STREQ(full.GetName(), "a name longer t");
    full.AllocateRange(0x20, RegionPool::FlagLowEnd, 16);
    g_dump.clear();
    full.Dump(Collect);
    EXPECT_NE(g_dump.find("Free list empty (pool is 100% allocated)\n"), std::string::npos);
    RegionPool empty(0x3000, 0x20, 16, "e");
    g_dump.clear();
    empty.Dump(Collect);
    EXPECT_NE(g_dump.find("Empty (This Pool is Empty)\n"), std::string::npos);
}

TEST_F(RegionPoolTest, ADryStoreFailsAllocationsWithNothingChanged)
{
    // Room for the header and exactly four nodes: one for the pool's range, three for blocks.
    MakeStore(uint32_t(sizeof(RegionPoolStore) + 4 * sizeof(RegionPoolNode)), 0);
    ASSERT_EQ(m_store->GetFreeNodeRecords(), 4u);
    RegionPool pool(0x1000, 0x1000, 16, "dry");
    std::vector<uintptr_t> blocks;
    // Each unpadded block takes one record, so the loop ends when the store is empty, long before
    // the range is.
    for (uintptr_t a; (a = pool.AllocateRange(0x10, RegionPool::FlagLowEnd, 16)) != 0;)
        blocks.push_back(a);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(m_store->GetFreeNodeRecords(), 0u);
    const uint32_t freeTotal = pool.GetFreeTotal();
    EXPECT_EQ(freeTotal, 0x1000u - 0x30);
    // A pad fragment and a record would be needed: refused, nothing moved.
    EXPECT_EQ(pool.AllocateRange(0x10, RegionPool::FlagLowEnd, 256), 0u);
    // No pad is needed at the high end, but the allocated record still is, so this is refused too.
    EXPECT_EQ(pool.AllocateRange(0x10, 0, 16), 0u);
    EXPECT_EQ(pool.GetFreeTotal(), freeTotal);
    EXPECT_EQ(pool.GetFreeNodeCount(), 1u);
    EXPECT_EQ(pool.GetAllocatedNodeCount(), 3u);

    // The middle block touches no free range and needs a node of its own: the block's own
    // record serves, so the range is never lost.
    pool.FreeRange(blocks[1]);
    EXPECT_EQ(pool.GetFreeTotal(), freeTotal + 0x10);
    EXPECT_EQ(pool.GetFreeNodeCount(), 2u);
    EXPECT_EQ(pool.GetAllocationSize(blocks[1]), 0u);
    // Block 0 extends the middle range downward and returns one record. Block 2 then fills the gap
    // and returns two, its own and that of the upper free node.
    pool.FreeRange(blocks[0]);
    pool.FreeRange(blocks[2]);
    EXPECT_EQ(pool.GetFreeTotal(), 0x1000u);
    EXPECT_EQ(pool.GetFreeNodeCount(), 1u);
    // The fourth record is the free node that covers the whole range.
    EXPECT_EQ(m_store->GetFreeNodeRecords(), 3u);
}

TEST_F(RegionPoolTest, StorePoolsAreCountedAndDestroyedTogether)
{
    RegionPool* first = m_store->CreatePool();
    RegionPool* second = m_store->CreatePool();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Created pools are bound to the store but have no range until Init.
    EXPECT_EQ(first->AllocateRange(16, 0, 16), 0u); // built empty
    ASSERT_TRUE(first->Init(0x4000, 0x100, 16, "first"));
    ASSERT_TRUE(second->Init(0x8000, 0x200, 16, "second"));
    const uintptr_t a = second->AllocateRange(0x30, RegionPool::FlagLowEnd, 16);
    EXPECT_EQ(m_store->FindAllocationSize(a), 0x30u);
    EXPECT_EQ(m_store->GetFreeTotal(), 0x100u + 0x200 - 0x30);
    EXPECT_EQ(m_store->GetLargestFree(), 0x200u - 0x30);
    m_store->FreeAnywhere(a);
    EXPECT_EQ(m_store->FindAllocationSize(a), 0u);
    g_dump.clear();
    m_store->DumpAll(Collect);
    // Pools are dumped in the order they were created.
    EXPECT_LT(g_dump.find("Pool first's"), g_dump.find("Pool second's"));

    EXPECT_NE(m_store->CreatePool(), nullptr);
    EXPECT_NE(m_store->CreatePool(), nullptr);
    EXPECT_EQ(m_store->CreatePool(), nullptr); // four records only
    const uint32_t nodesBefore = m_store->GetFreeNodeRecords();
    m_store->DestroyPool(first);
    EXPECT_EQ(m_store->GetFreePoolRecords(), 1u);
    // The first pool has no allocations, so it holds one node, the one for its free range.
    EXPECT_EQ(m_store->GetFreeNodeRecords(), nodesBefore + 1);
    m_store->DestroyAllPools();
    EXPECT_EQ(m_store->GetFreePoolRecords(), 4u);
    // With the global store cleared, TearDown skips its own call.
    EXPECT_EQ(RegionPoolStore::GetGlobal(), nullptr);
}

// Uses no fixture, since it needs the global store to end up null. Sixteen bytes cannot hold the
// header and four pool records.
TEST(RegionPoolStoreCreate, NullMemoryClearsTheGlobalAndASmallBlockIsRefused)
{
    uint64_t tiny[2];
    EXPECT_EQ(RegionPoolStore::Create(tiny, sizeof tiny, 4), nullptr);
    EXPECT_EQ(RegionPoolStore::Create(nullptr, 0, 0), nullptr);
    EXPECT_EQ(RegionPoolStore::GetGlobal(), nullptr);
    RegionPool orphan(0x1000, 0x100, 16, "orphan"); // no store: an empty pool, no crash
    // The empty free list ends the search before the null store would be used.
    EXPECT_EQ(orphan.AllocateRange(16, RegionPool::FlagLowEnd, 16), 0u);
}
} // namespace
