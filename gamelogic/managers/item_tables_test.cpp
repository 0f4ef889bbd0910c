/*
 * Checks the item table lookups and the load steps against tables built by hand in a memory block.
 * The lookup tests put their handles straight into the public table slots, so they need no load;
 * the last test drives the load states instead. Damaged entries sit beside good ones to show that
 * a bad record is passed over without ending the walk.
 */
#include "gamelogic/managers/item_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "resource/vastrel_definition.h"
#include "ui/viewmodels/scoring_test_support.h"

namespace
{
// Item entries of 60 bytes: the id in the fourth word, the value in the fifteenth.
class ItemData : public scoring_test::TableBlock
{
public:
    // Returns the record's address as a 32-bit word, the form in which a table's pointer array
    // holds it.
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
    // An entry that is a data record: its definition and data at 0, the id at 12, the value at
    // 56, and the "Elements" list of ids in its data.
    uint32_t Owner(uint32_t id, const std::vector<uint32_t>& elements, uint32_t elementSize = 4)
    {
        uint8_t* r = Allocate(ItemTables::kEntryBytes);
        uint8_t* data = Allocate(16);
        // The spare word keeps the allocation from being empty when there are no elements.
        uint8_t* list = Allocate(uint32_t(4 * elements.size() + 4));
        for (size_t i = 0; i < elements.size(); ++i)
            Put(list + 4 * i, elements[i]);
        // The element size changes only what the header claims, as the ids are written 4 bytes
        // apart either way. Passing 8 therefore makes a list that the word reader must refuse.
        const VastrelListHeader header{list, uint32_t(elements.size()), elementSize};
        std::memcpy(data, &header, sizeof header);
        auto* instance = reinterpret_cast<VastrelInstance*>(r);
        // Definition and data fill bytes 0 to 11, so the id written at 12 follows them without
        // overlap.
        instance->definition = {OwnerDefinition(), 0};
        instance->data = data;
        Put(r + 12, id);
        return Address(r);
    }
    // An entry whose list points outside the resource.
    uint32_t OwnerOutside(uint32_t id)
    {
        // Starts from a valid list holding the entry's own id, then overwrites the header's first
        // word, the elements' address. Count 1 and size 4 stay valid, so only the bounds check can
        // reject it.
        const uint32_t r = Owner(id, {id});
        uint8_t* data = reinterpret_cast<VastrelInstance*>(uintptr_t(r))->data.Get();
        Put(data, Outside());
        return r;
    }
    using TableBlock::Allocate;
    using TableBlock::Table;

private:
    ResourceEntry* OwnerDefinition()
    {
        // The size of 12 covers the whole list header, which the list reader requires of the field
        // before it looks at the elements.
        return Definition(0x300, 0x600, {{StringCrc32("Elements"), kVastrelListFlag, 1, 0, 12}});
    }
};

class ItemTablesTest : public ::testing::Test
{
protected:
    void SetUp() override { items.Construct(logic.get()); }
    std::unique_ptr<GameLogicModuleData> logic = std::make_unique<GameLogicModuleData>();
    ItemTables items;
    ItemData data;
};

TEST_F(ItemTablesTest, AnOwnerIsTheFirstEntryOfItsSidesTableThatListsTheElement)
{
    // 7002 is in both 100 and 101, so the answer depends on table order; 102 adds an empty list.
    items.tables[0] = data.Table({data.Owner(100, {7001, 7002}), data.Owner(101, {7003, 7002}), data.Owner(102, {})});
    // The unreadable list comes first and was built with 7003, so finding 200 for that id shows
    // the walk went on past it. The id 0x9F000001 has its top bit set, which a signed comparison
    // or a narrowed id could get wrong.
    items.tables[1] = data.Table({data.OwnerOutside(7003), data.Owner(200, {7003, 0x9F000001u}), data.Owner(201, {7004}, 8)});
    // The wider signed result keeps -1 apart from every 32-bit id.
    auto ownerId = [&](uint32_t element, uint32_t side) -> int64_t
    {
        const DovResource::THandle h = items.FindOwner(element, side);
        if (h.IsNull())
            return -1;
        uint32_t id = 0;
        std::memcpy(&id, h.GetData() + 12, 4);
        return id;
    };
    EXPECT_EQ(ownerId(7001, 0), 100);
    EXPECT_EQ(ownerId(7002, 0), 100) << "the first entry that lists it";
    EXPECT_EQ(ownerId(7003, 0), 101);
    EXPECT_EQ(ownerId(7003, 1), 200) << "a list outside the resource is not read";
    EXPECT_EQ(ownerId(0x9F000001u, 1), 200);
    EXPECT_EQ(ownerId(7001, 1), -1) << "the other side's table";
    EXPECT_EQ(ownerId(7004, 1), -1) << "a list of other than words";
    EXPECT_EQ(ownerId(7001, 2), -1) << "no third side";
    EXPECT_EQ(ownerId(5555, 0), -1);
    items.tables[0] = data.Items({{5, 50}});
    EXPECT_EQ(ownerId(7001, 0), -1) << "entries that are no data records";
}

TEST_F(ItemTablesTest, TheFirstTableWinsThenTheSecond)
{
    // Id 7 is in both tables with different values, 70 and 700, so the value read shows which
    // table answered.
    items.tables[0] = data.Items({{5, 50}, {7, 70}});
    items.tables[1] = data.Items({{7, 700}, {9, 900}});
    EXPECT_EQ(items.GetEntryValue(7), 70u) << "the first table's entry";
    EXPECT_EQ(items.GetEntryValue(9), 900u);
    EXPECT_EQ(items.GetEntryValue(5), 50u);
    EXPECT_TRUE(items.Contains(9));
    EXPECT_FALSE(items.Contains(8));
    EXPECT_EQ(items.GetEntryValue(8), 0u);
    EXPECT_TRUE(items.FindEntry(8).IsNull());
    // The handle starts at the record and not at the table's root, so the id is read 12 bytes in.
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
    // The bad pointer is first in the table, so reaching id 4 proves that it is skipped and does
    // not end the walk.
    items.tables[0] = data.Table({data.Outside(), inside});
    EXPECT_EQ(items.GetEntryValue(4), 40u);
    // A count of 100000 would need 400000 bytes of pointers, more than the block has, so the
    // readable count becomes 0 and even the good record is out of reach.
    items.tables[0] = data.Table({inside}, 100000);
    EXPECT_FALSE(items.Contains(4)) << "a count past the readable records walks none";
}

TEST_F(ItemTablesTest, LoadWaitsForTheGameplayBundleThenAsksBothTables)
{
    EXPECT_EQ(ItemTables::kFirstTable, 559315u);
    EXPECT_EQ(ItemTables::kSecondTable, 559290u);
    EXPECT_EQ(ItemTables::kTableType, 13u);
    // The bundle's state is not yet 2, so this call only moves the load from 0 to 1.
    EXPECT_FALSE(items.IsReady());
    EXPECT_EQ(items.loadState, 1u);
    logic->gameplayBundles.state = 2;
    // Without a resource manager both tables answer "not found" at once: the list is done.
    EXPECT_TRUE(items.IsReady());
    EXPECT_EQ(items.loadState, ItemTables::kLoaded);
    EXPECT_TRUE(items.tables[0].IsNull());
    // Set by hand to stand for a request that has not been answered.
    items.acquireList.state = Contract::StateWaiting;
    EXPECT_FALSE(items.IsReady()) << "a list still out";
    // The failed load left the slot null, so a table is put in to give Shutdown something to
    // clear.
    items.tables[0] = data.Items({{1, 2}});
    EXPECT_TRUE(items.Shutdown()) << "a list still out does not hold the game's shutdown";
    EXPECT_TRUE(items.tables[0].IsNull());
    // Back at the first state, a later IsReady would wait for the bundle and request both tables
    // again.
    EXPECT_EQ(items.loadState, 0u);
}
} // namespace
