/*
 * Checks the list reader against tables built in memory. ListData lays out records in one block,
 * SetLists hands them over without a load, and the expectations compare what comes back. The tests
 * of bad data overwrite pointers, counts or sizes in that block before the lists are read. The
 * last test instead drives Load through its steps by changing the bundle state of a test module.
 */
#include "gamelogic/progression/progression_lists.h"

#include <gtest/gtest.h>

#include "core/text/crc.h"
#include "resource/loader/resource_manager.h"
#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/progression/progression_lists_test_support.h"

namespace progression_lists_test
{
using progression_test::ListData;

TEST(ProgressionLists, TheListNumbersAndTheirRecordLayout)
{
    EXPECT_EQ(ProgressionLists::kRankList, 222199u);
    EXPECT_EQ(ProgressionLists::kMilestoneList, 256883u);
    EXPECT_EQ(ProgressionLists::kListType, 13u);
    EXPECT_EQ(ProgressionLists::kIdByte, 16u);
    EXPECT_EQ(ProgressionFields::kSide, 0x53696465u) << "'Side' as a big-endian word";
}

TEST(ProgressionLists, RankEntriesGiveTheirIdRankSideAndFields)
{
    ListData data;
    // Each row is id, rank, side and value. Both sides have a rank 1, so the field lookups below
    // must tell them apart by side.
    const DovResource::THandle ranks = data.RankTable({{0x5101, 1, 0, 700},
                                                       {0x5102, 2, 0, 701},
                                                       {0x5201, 1, 1, 800},
                                                       {0x5203, 3, 1, 803}});
    ProgressionLists lists;
    // A null owner is enough here, because SetLists never looks at the module.
    lists.Construct(nullptr);
    lists.SetLists(ranks, {});
    EXPECT_TRUE(lists.IsLoaded());
    ASSERT_EQ(lists.GetRankEntryCount(), 4u);
    RankEntryView e;
    ASSERT_TRUE(lists.ReadRankEntry(3, e));
    EXPECT_EQ(e.id, 0x5203u);
    EXPECT_EQ(e.rank, 3);
    EXPECT_EQ(e.side, 1);
    ASSERT_TRUE(lists.ReadRankEntry(1, e));
    EXPECT_EQ(e.id, 0x5102u);
    EXPECT_EQ(e.rank, 2);
    EXPECT_EQ(e.side, 0);
    // Index 4 is the first past the end. The record still held entry 1 from the read before, so
    // the zero id proves that a failed read clears it.
    EXPECT_FALSE(lists.ReadRankEntry(4, e));
    EXPECT_EQ(e.id, 0u) << "cleared";
    EXPECT_EQ(lists.GetRankField(1, true, StringCrc32("Value")), 800u);
    EXPECT_EQ(lists.GetRankField(1, false, StringCrc32("Value")), 700u);
    EXPECT_EQ(lists.GetRankField(2, true, StringCrc32("Value")), 0u) << "the cops have no rank 2";
    // Unlike the line before, this finds the entry; its definition has no "Bounty", so the field
    // lookup gives the 0.
    EXPECT_EQ(lists.GetRankField(3, true, StringCrc32("Bounty")), 0u) << "a field the entry lacks";
    lists.Shutdown();
    EXPECT_EQ(lists.GetRankEntryCount(), 0u);
    EXPECT_FALSE(lists.IsLoaded());
}

TEST(ProgressionLists, RecordsLeadingOutsideTheResourceReadAsAbsent)
{
    ListData data;
    const uint32_t good = data.AddRank({0x61, 4, 1, 9});
    const uint32_t spoiled = data.AddRank({0x62, 5, 1, 9});
    // Its data pointer leads outside the list's resource.
    auto* instance = reinterpret_cast<VastrelInstance*>(uintptr_t(spoiled));
    // The record itself stays inside the block, so it still counts as an entry; reading its rank
    // is what fails.
    instance->data = reinterpret_cast<uint8_t*>(uintptr_t(data.Outside()));
    const DovResource::THandle ranks = data.Table({0, good, data.Outside(), spoiled});
    ProgressionLists lists;
    lists.SetLists(ranks, {});
    ASSERT_EQ(lists.GetRankEntryCount(), 2u) << "the null and the outside pointers are no entries";
    RankEntryView e;
    EXPECT_TRUE(lists.ReadRankEntry(0, e));
    EXPECT_EQ(e.rank, 4);
    EXPECT_FALSE(lists.ReadRankEntry(1, e)) << "its fields lie outside";

    // A count past the pointer array reads nothing.
    ListData more;
    const uint32_t r = more.AddRank({0x63, 1, 0, 0});
    ProgressionLists overrun;
    overrun.SetLists(more.Table({r}, 100000), {});
    // Even the one good record is dropped: an overrunning count makes the whole table unreadable
    // instead of being cut to what fits.
    EXPECT_EQ(overrun.GetRankEntryCount(), 0u);
}

TEST(ProgressionLists, TheRankEntriesAreCappedAt64)
{
    ListData data;
    std::vector<ListData::Rank> ranks;
    for (int32_t i = 0; i < 70; ++i)
        ranks.push_back({uint32_t(1000 + i), i, uint8_t(i & 1), 0});
    ProgressionLists lists;
    lists.SetLists(data.RankTable(ranks), {});
    ASSERT_EQ(lists.GetRankEntryCount(), 64u);
    RankEntryView e;
    ASSERT_TRUE(lists.ReadRankEntry(63, e));
    // Ids start at 1000, so the last kept entry, 63, has id 1063 and the six from 1064 to 1069 are
    // left out.
    EXPECT_EQ(e.id, 1063u);
}

TEST(ProgressionLists, MilestonesGiveTheirTypeMessageDistanceAndLevels)
{
    ListData data;
    // Each row is id, type, message, distance flag and levels as value and bounty pairs. The three
    // rows cover several levels, one level and none.
    const DovResource::THandle milestones =
        data.MilestoneTable({{745193, 7, 0x3E01, 1, {{10, 500}, {25, 1500}, {50, 4000}}},
                             {256882, 2, 0x3E02, 0, {{5, 100}}},
                             {745210, 3, 0x3E03, 0, {}}});
    ProgressionLists lists;
    lists.SetLists({}, milestones);
    EXPECT_EQ(lists.GetMilestoneCount(), 3u);
    MilestoneDefinitionRecord m;
    ASSERT_TRUE(lists.GetMilestone(0, m));
    EXPECT_EQ(m.view.id, 745193u);
    EXPECT_EQ(m.view.type, 7);
    EXPECT_EQ(m.view.message, 0x3E01u);
    EXPECT_TRUE(m.view.distanceInMiles);
    ASSERT_EQ(m.view.levelCount, 3u);
    // The view has to point at the levels stored in m itself.
    EXPECT_EQ(m.view.levels, m.levels);
    EXPECT_EQ(m.levels[1].value, 25);
    EXPECT_EQ(m.levels[1].bounty, 1500);
    EXPECT_EQ(m.levels[2].value, 50);
    EXPECT_EQ(m.levels[2].bounty, 4000);
    // A mile is 1609.344 metres, so 10 miles are 16093.44, which rounds to 16093.
    EXPECT_EQ(GetMilestoneThreshold(m.view, 0), 16093) << "10 miles, to the nearest metre";

    // The same record is used again, so the three levels of the first milestone must not show
    // through in this one.
    ASSERT_TRUE(lists.FindMilestone(256882, m));
    EXPECT_EQ(m.view.type, 2);
    EXPECT_FALSE(m.view.distanceInMiles);
    ASSERT_EQ(m.view.levelCount, 1u);
    EXPECT_EQ(m.levels[0].bounty, 100);
    ASSERT_TRUE(lists.FindMilestone(745210, m));
    EXPECT_EQ(m.view.levelCount, 0u);
    EXPECT_FALSE(lists.FindMilestone(1, m));
    EXPECT_EQ(m.view.id, 0u);
    EXPECT_FALSE(lists.GetMilestone(3, m));
}

// HeldDefinition has no parameter for the block, so the test leaves its address here before
// installing the check. While it is null, no entry counts as held.
const ListData* g_data = nullptr;
bool HeldDefinition(const ResourceEntry* entry, uint32_t)
{
    return g_data != nullptr && g_data->IsDefinition(entry);
}

TEST(ProgressionLists, MilestoneLevelsAreCheckedAndCapped)
{
    ListData data;
    // Only the definitions are loaded resources: a level pointer into other bytes names nothing.
    g_data = &data;
    const ScopedHeldResourceEntryCheck held(HeldDefinition);
    std::vector<ListData::Level> many;
    for (int32_t i = 0; i < 20; ++i)
        many.push_back({i * 10 + 1, i});
    const uint32_t capped = data.AddMilestone({1, 0, 0, 0, many});
    const uint32_t cut = data.AddMilestone({2, 0, 0, 0, {{1, 1}, {2, 2}, {3, 3}}});
    // The second level's pointer leads outside: the levels end before it.
    const uint8_t* header = ListData::DataOf(cut) + 12;
    uint32_t pointers;
    std::memcpy(&pointers, header, 4);
    const uint32_t outside = data.Outside();
    // Four bytes in is the second pointer. The third stays good, yet it must not be read once the
    // second fails.
    std::memcpy(reinterpret_cast<uint8_t*>(uintptr_t(pointers)) + 4, &outside, 4);
    const uint32_t wide = data.AddMilestone({3, 0, 0, 0, {{1, 1}}});
    // Elements that are not pointers are no levels.
    const uint32_t eight = 8;
    std::memcpy(ListData::DataOf(wide) + 20, &eight, 4);
    const uint32_t far = data.AddMilestone({4, 0, 0, 0, {{1, 1}}});
    // A level count whose pointers would run past the resource.
    const uint32_t huge = 0x7FFFFFFF;
    std::memcpy(ListData::DataOf(far) + 16, &huge, 4);
    ProgressionLists lists;
    lists.SetLists({}, data.Table({capped, cut, wide, far}));
    MilestoneDefinitionRecord m;
    ASSERT_TRUE(lists.GetMilestone(0, m));
    ASSERT_EQ(m.view.levelCount, MilestoneDefinitionRecord::kMaxLevels);
    // Level i has the value i * 10 + 1, so index 15 holds 151, and the last four, 161 to 191, are
    // dropped.
    EXPECT_EQ(m.levels[15].value, 151);
    ASSERT_TRUE(lists.GetMilestone(1, m));
    EXPECT_EQ(m.view.levelCount, 1u);
    ASSERT_TRUE(lists.GetMilestone(2, m));
    EXPECT_EQ(m.view.levelCount, 0u);
    ASSERT_TRUE(lists.GetMilestone(3, m));
    // The count is clamped to 16 before the range check, so the list is not refused outright and
    // its one real level is still read.
    EXPECT_EQ(m.view.levelCount, 1u) << "a count past the pointers: the levels end at the first that is none";
}

class ProgressionListsLoad : public mode_test::GameLogicWorld
{
};

TEST_F(ProgressionListsLoad, WaitsForTheGameplayBundleThenAsksForBothLists)
{
    ProgressionLists lists;
    lists.Construct(module.get());
    module->gameplayBundles.state = 1;
    EXPECT_FALSE(lists.Load());
    EXPECT_EQ(lists.loadState, 1u);
    module->gameplayBundles.state = 2;
    // The result is ignored because the request may still be pending after this call; only having
    // passed the request step is certain.
    lists.Load();
    EXPECT_GE(lists.loadState, 3u) << "both lists asked for";
    // The number of polls is limited, so a request that stays pending cannot hang the test.
    for (int i = 0; i < 5 && !lists.Load(); ++i)
    {
    }
    if (lists.IsLoaded())
    {
        EXPECT_EQ(lists.GetRankEntryCount(), 0u) << "no list in this world: no entries";
    }
    lists.Shutdown();
    EXPECT_EQ(lists.loadState, 0u);
}
} // namespace progression_lists_test
