/*
 * Checks that banks are carved from a parent bank, that a request which does not fit leaves the
 * parent untouched, and that the table refuses records beyond its capacity. The fixture lays a
 * root bank over two buffers it owns, so both tests start with one record under id 0 and have 4096
 * bytes of main and 1024 of disposable memory to carve from.
 */
#include "app/memory/bank_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using ko::core::MemoryBlocks;
using ko::core::MemoryRequirements;

class BankTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_main.assign(4096 / 8, 0);
        m_disposable.assign(1024 / 8, 0);
        const MemoryRequirements root = {{{4096, 16}, {1024, 16}, {0, 1}, {0, 1}}};
        const MemoryBlocks blocks = {{m_main.data(), m_disposable.data(), nullptr, nullptr}};
        ASSERT_NE(m_table.CreateRoot(0, "Root", root, blocks), nullptr);
    }

    std::vector<uint64_t> m_main;
    std::vector<uint64_t> m_disposable;
    BankTable m_table;
};

TEST_F(BankTableTest, BanksAreCarvedFromTheirParentAllOrNothing)
{
    EXPECT_EQ(m_table.GetCount(), 1u);
    EXPECT_STREQ(m_table.Get(0).name, "Root");
    const MemoryRequirements want = {{{1000, 128}, {100, 128}, {0, 1}, {0, 1}}};
    MultiRegion* bank = m_table.CreateBank(5, 0, want, "Five");
    ASSERT_NE(bank, nullptr);
    const BankTable::Record* five = m_table.Find(5);
    ASSERT_NE(five, nullptr);
    EXPECT_STREQ(five->name, "Five");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(five->blocks.blocks[0]) % 128, 0u);
    EXPECT_EQ(five->sizes[0], 1000u);
    EXPECT_EQ(five->blocks.blocks[2], nullptr);

    // A child of the new bank, then one whose disposable part does not fit: nothing moves.
    EXPECT_NE(m_table.CreateBank(6, 5, {{{500, 16}, {0, 1}, {0, 1}, {0, 1}}}, "Six"), nullptr);
    // Bank 5 has 500 main bytes left, so the 100 of bank 7 would fit, but it holds 100 disposable
    // bytes and 101 are asked for. The saved cursor shows that the main part is not taken and then
    // lost.
    const char* cursor = m_table.Find(5)->region.regions[0].cursor;
    EXPECT_EQ(m_table.CreateBank(7, 5, {{{100, 16}, {101, 1}, {0, 1}, {0, 1}}}, "Seven"), nullptr);
    EXPECT_EQ(m_table.Find(5)->region.regions[0].cursor, cursor);
    EXPECT_EQ(m_table.Find(7), nullptr);
    EXPECT_EQ(m_table.GetCount(), 3u);

    // The parent must exist.
    EXPECT_EQ(m_table.CreateBank(8, 42, {{{16, 16}, {0, 1}, {0, 1}, {0, 1}}}, "Orphan"), nullptr);
    // A second root is refused while the table holds one.
    EXPECT_EQ(m_table.CreateRoot(0, "Again", want, MemoryBlocks{{m_main.data(), nullptr, nullptr, nullptr}}),
              nullptr);
}

TEST_F(BankTableTest, HoldsEightyRecordsAtMost)
{
    const MemoryRequirements tiny = {{{8, 1}, {0, 1}, {0, 1}, {0, 1}}};
    // The root is the first record, so ids 1 to 79 fill the table. They ask for 632 bytes in all,
    // so the count and not the memory is what refuses id 80.
    for (uint32_t id = 1; id < BankTable::Capacity; ++id)
        ASSERT_NE(m_table.CreateBank(id, 0, tiny, "b"), nullptr) << id;
    EXPECT_EQ(m_table.GetCount(), 80u);
    EXPECT_EQ(m_table.CreateBank(80, 0, tiny, "full"), nullptr);
    m_table.Clear();
    EXPECT_EQ(m_table.GetCount(), 0u);
    EXPECT_EQ(m_table.Find(0), nullptr);
}
} // namespace
