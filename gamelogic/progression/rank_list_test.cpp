/*
 * Checks the rank lookups on a small hand-made list, with no game module behind it. The unlocked
 * flags are given directly in the entries, so they need not agree with any bounty.
 */
#include "gamelogic/progression/rank_list.h"

#include <gtest/gtest.h>

namespace
{

// Ranks out of order, both sides mixed, two cop ranks sharing an unlock bounty.
const RankEntryView kRanks[] = {
    {9001, 1, 0, 0, true},      {9101, 1, 1, 0, true},      {9003, 3, 0, 25000, false},
    {9102, 2, 1, 4000, true},   {9002, 2, 0, 10000, true},  {9103, 3, 1, 9000, false},
    {9104, 4, 1, 9000, false},  {9105, 5, 1, 120000, false},
};

// Each threshold is tried at its exact value and one below it. A negative bounty gives 0, since
// even the free ranks cost 0.
TEST(RankList, RankForBountyIsTheDearestAffordable)
{
    const RankList list{kRanks, 8};
    struct Case
    {
        int32_t bounty;
        bool cop;
        int32_t rank;
    };
    const Case cases[] = {
        {0, false, 1},      {9999, false, 1},   {10000, false, 2}, {24999, false, 2},
        {25000, false, 3},  {1000000, false, 3}, {0, true, 1},      {3999, true, 1},
        {4000, true, 2},    {8999, true, 2},
        // 9000 unlocks ranks 3 and 4 at once: the first of them in list order.
        {9000, true, 3},    {119999, true, 3},  {120000, true, 5}, {-1, true, 0},
        {-5, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.GetRankForBounty(c.bounty, c.cop), c.rank) << c.bounty << (c.cop ? " cop" : " racer");
    // A default list has null entries, which must give 0 rather than be read.
    EXPECT_EQ((RankList{}).GetRankForBounty(50000, false), 0);
}

TEST(RankList, HighestMaxAndNextRanks)
{
    const RankList list{kRanks, 8};
    // The highest unlocked, the highest numbered and the next rank differ on purpose: the cops
    // have 1 and 2 unlocked, 5 as their last and 3 as the next.
    EXPECT_EQ(list.GetHighestUnlockedRank(false), 2);
    EXPECT_EQ(list.GetHighestUnlockedRank(true), 2);
    EXPECT_EQ(list.GetMaxRank(false), 3);
    EXPECT_EQ(list.GetMaxRank(true), 5);
    EXPECT_EQ(list.GetMaxRankBounty(false), 25000);
    EXPECT_EQ(list.GetMaxRankBounty(true), 120000);
    EXPECT_EQ(list.GetNextRank(false), 3);
    EXPECT_EQ(list.GetNextRank(true), 3);

    // At the top rank there is no next one.
    RankEntryView top[] = {{1, 1, 0, 0, true}, {2, 2, 0, 50, true}};
    const RankList topList{top, 2};
    EXPECT_EQ(topList.GetNextRank(false), 2);
    // The cops have no entry here: the highest unlocked is 0, no rank 1 is found, and the result
    // stays 0.
    EXPECT_EQ(topList.GetNextRank(true), 0);
    EXPECT_EQ(topList.GetHighestUnlockedRank(true), 0);
}

TEST(RankList, Lookups)
{
    const RankList list{kRanks, 8};
    ASSERT_NE(list.FindRankEntry(3, true), nullptr);
    // Rank number 3 exists on both sides, so the side has to decide between ids 9103 and 9003.
    EXPECT_EQ(list.FindRankEntry(3, true)->id, 9103u);
    EXPECT_EQ(list.FindRankEntry(3, false)->id, 9003u);
    EXPECT_EQ(list.FindRankEntry(6, true), nullptr);
    EXPECT_EQ(list.FindRankEntry(5, false), nullptr);
    ASSERT_NE(list.FindRankEntryById(9104), nullptr);
    EXPECT_EQ(list.FindRankEntryById(9104)->rank, 4);
    EXPECT_EQ(list.FindRankEntryById(9999), nullptr);
    EXPECT_EQ(list.GetRankUnlockBounty(2, false), 10000);
    EXPECT_EQ(list.GetRankUnlockBounty(2, true), 4000);
    // An absent rank reads as 0, the same as a free one.
    EXPECT_EQ(list.GetRankUnlockBounty(7, true), 0);
}

} // namespace
