#include "gamelogic/managers/item_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gamelogic/game_logic_module.h"
#include "ui/viewmodels/scoring_test_support.h"

namespace
{
// Item entries of 60 bytes: the id in the fourth word, the value in the fifteenth.
class ItemData : public scoring_test::TableBlock
{
public:
    uint32_t Entry(uint32_t id, uint32_t value)
    {
        uint8_t* r = Allocate(ItemTables::kEntryBytes);
        Put(r + 12, id);
        Put(r + 56, value);
        return Address(r);
    }
    DovResource::THandle Items(const std::vector<std::pair<uint32_t, uint32_t>>& entries)
    {
        std::vector<uint32_t> records;
        for (const auto& e : entries)
            records.push_back(Entry(e.first, e.second));
        return Table(records);
    }
    using TableBlock::Allocate;
    using TableBlock::Table;
};

class ItemTablesTest : public ::testing::Test
{
protected:
    void SetUp() override { items.Construct(logic.get()); }
    std::unique_ptr<GameLogicModuleData> logic = std::make_unique<GameLogicModuleData>();
    ItemTables items;
    ItemData data;
};

TEST_F(ItemTablesTest, TheFirstTableWinsThenTheSecond)
{
    items.tables[0] = data.Items({{5, 50}, {7, 70}});
    items.tables[1] = data.Items({{7, 700}, {9, 900}});
    EXPECT_EQ(items.GetEntryValue(7), 70u) << "the first table's entry";
    EXPECT_EQ(items.GetEntryValue(9), 900u);
    EXPECT_EQ(items.GetEntryValue(5), 50u);
    EXPECT_TRUE(items.Contains(9));
    EXPECT_FALSE(items.Contains(8));
    EXPECT_EQ(items.GetEntryValue(8), 0u);
    EXPECT_TRUE(items.FindEntry(8).IsNull());
    const DovResource::THandle e = items.FindEntry(9);
    ASSERT_FALSE(e.IsNull());
    uint32_t id = 0;
    std::memcpy(&id, e.GetData() + 12, 4);
    EXPECT_EQ(id, 9u);
}

TEST_F(ItemTablesTest, AnEntryCutByTheResourceIsNotRead)
{
    // The second record's pointer leads outside the block; the count claims two.
    const uint32_t inside = data.Entry(4, 40);
    items.tables[0] = data.Table({data.Outside(), inside});
    EXPECT_EQ(items.GetEntryValue(4), 40u);
    items.tables[0] = data.Table({inside}, 100000);
    EXPECT_FALSE(items.Contains(4)) << "a count past the readable records walks none";
}

TEST_F(ItemTablesTest, LoadWaitsForTheGameplayBundleThenAsksBothTables)
{
    EXPECT_EQ(ItemTables::kFirstTable, 559315u);
    EXPECT_EQ(ItemTables::kSecondTable, 559290u);
    EXPECT_EQ(ItemTables::kTableType, 13u);
    EXPECT_FALSE(items.IsReady());
    EXPECT_EQ(items.loadState, 1u);
    logic->gameplayBundles.state = 2;
    // Without a resource manager both tables answer "not found" at once: the list is done.
    EXPECT_TRUE(items.IsReady());
    EXPECT_EQ(items.loadState, ItemTables::kLoaded);
    EXPECT_TRUE(items.tables[0].IsNull());
    items.acquireList.state = Contract::StateWaiting;
    EXPECT_FALSE(items.IsReady()) << "a list still out";
    items.tables[0] = data.Items({{1, 2}});
    EXPECT_TRUE(items.Shutdown()) << "a list still out does not hold the game's shutdown";
    EXPECT_TRUE(items.tables[0].IsNull());
    EXPECT_EQ(items.loadState, 0u);
}
} // namespace
