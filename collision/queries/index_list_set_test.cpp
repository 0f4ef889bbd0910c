/*
 * Checks the packed layout of 16-bit lists behind their headers, and the array that holds frustum
 * results. The limit cases set writePos by hand close to a bound, so a few calls reach it instead
 * of thousands. After Reset, lists are opened, filled and closed in that order, then raw entries
 * are compared along with the counters. The last test plants stale values first, so that a skipped
 * Reset would show.
 */
#include "collision/queries/index_list_set.h"
#include "core/memory/system_allocator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(IndexListSet, TwoListsSitBehindTheirHeaders)
{
    auto set = std::make_unique<IndexListSet>();
    set->Reset();
    set->OpenList();
    for (uint16_t i : {7, 8, 9})
        EXPECT_EQ(set->Append(i), 1u);
    set->CloseList();
    set->OpenList();
    const uint16_t two[2] = {20, 21};
    EXPECT_TRUE(set->AppendRun(two, 2));
    set->CloseList();
    const std::vector<uint16_t> expected = {0x8003, 7, 8, 9, 0x8002, 20, 21};
    EXPECT_EQ(std::vector<uint16_t>(set->values, set->values + 7), expected);
    EXPECT_EQ(set->writePos, 7u);
    EXPECT_EQ(set->totalStored, 5u);
    EXPECT_EQ(set->closedLists, 2u);
    EXPECT_EQ(set->listOpen, 0u);
    EXPECT_EQ(set->overflow, 0u);

    // A list that finds nothing.
    set->OpenList();
    set->CloseList();
    // An empty list still takes one entry, 0x8000 | 0, so writePos goes from 7 to 8.
    EXPECT_EQ(set->values[7], 0x8000u);
    EXPECT_EQ(set->writePos, 8u);
}

TEST(IndexListSet, AFullSetCountsWhatItCannotStoreAndItsHeadersSayWhatFollows)
{
    auto set = std::make_unique<IndexListSet>();
    set->Reset();
    set->OpenList();
    // The jump comes after OpenList has taken entry 0, so the header must say 16384 - 1 = 16383
    // although openCount reaches only 2.
    set->writePos = 16383;
    EXPECT_EQ(set->Append(1), 1u);
    EXPECT_EQ(set->Append(2), 0u);
    EXPECT_EQ(set->openCount, 2u);
    EXPECT_EQ(set->writePos, 16384u);
    set->CloseList();
    EXPECT_EQ(set->values[0], 0x8000u | 16383u) << "the stored count";
    EXPECT_EQ(set->overflow, 1u);

    // A run that does not fit stores nothing but is counted; its header says 0.
    set->Reset();
    set->writePos = 16379;
    set->OpenList();
    std::vector<uint16_t> ten(10, 5);
    // Entries 16380 to 16383 leave room for 4 of the 10, so writePos must stay put.
    EXPECT_FALSE(set->AppendRun(ten.data(), 10));
    EXPECT_EQ(set->openCount, 10u);
    EXPECT_EQ(set->writePos, 16380u);
    set->CloseList();
    EXPECT_EQ(set->values[16379], 0x8000u);
    EXPECT_EQ(set->overflow, 1u);

    // With every header entry used, a list opens without one and its close writes nothing.
    set->Reset();
    set->writePos = IndexListSet::kEntries;
    // A marker in the last entry, which a stray header write would replace.
    set->values[IndexListSet::kEntries - 1] = 0x1234;
    set->OpenList();
    EXPECT_EQ(set->writePos, IndexListSet::kEntries);
    EXPECT_EQ(set->Append(3), 0u);
    EXPECT_EQ(set->openCount, 1u);
    set->CloseList();
    EXPECT_EQ(set->values[IndexListSet::kEntries - 1], 0x1234u);
    EXPECT_EQ(set->closedLists, 0u);
    EXPECT_EQ(set->overflow, 1u);
}

TEST(IndexListSet, BlocksAndFrustumResults)
{
    // 32,896 bytes of entries, five counters and three flags pad to 32,920; the block's flags
    // byte, padded to 4, makes 32,924.
    EXPECT_EQ(sizeof(SpatialPartitionBlock), 32924u);
    auto block = std::make_unique<SpatialPartitionBlock>();
    block->set.writePos = 9;
    block->set.listOpen = 1;
    block->Open();
    EXPECT_EQ(block->flags, 1u);
    EXPECT_EQ(block->set.writePos, 0u);
    EXPECT_EQ(block->set.listOpen, 0u);
    block->set.closedLists = 3;
    block->Close();
    EXPECT_EQ(block->flags, 0u);
    EXPECT_EQ(block->set.closedLists, 0u);

    ko::core::SystemAllocator allocator;
    FrustumTestResults results;
    results.total = 4;
    results.count[15] = 2;
    ASSERT_TRUE(results.Init(&allocator));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(results.indexes) % 128, 0u);
    EXPECT_EQ(results.total, 0u);
    EXPECT_EQ(results.count[15], 0u);
    // The last of 8,192 two-byte entries, so the whole 16,384 bytes must be writable.
    results.indexes[8191] = 1;
    results.listsDone = 2;
    results.Reset();
    EXPECT_EQ(results.listsDone, 0u);
    allocator.Free(results.indexes, 16384);
    EXPECT_FALSE(results.Init(nullptr));
}
