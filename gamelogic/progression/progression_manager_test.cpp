/*
 * These tests put careers' data into a game-logic module through its own sources (profile, rank
 * list, unlock table, event report, event groups) and check what the progression manager makes of
 * it. The fixture starts a fresh profile before a test writes to it, and the tests share its
 * module through the progression and report accessors. The rank and total checks build on each
 * other within a test, so the order of the writes is part of the cases.
 */
#include "gamelogic/progression/progression_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "gamelogic/managers/managers_test_support.h"
#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/progression/progression_test_world.h"
#include "player/save/event_stats.h"

namespace progression_manager_test
{
class ProgressionTest : public mode_test::GameLogicWorld
{
protected:
    void SetUp() override
    {
        // The base class comes first, since the lines after it use the module. The profile is
        // started before the career fixture is attached because SetBounty and Gold write to that
        // profile.
        GameLogicWorld::SetUp();
        AddCompetitor(0, kCompetitorLocalPlayer, false, 0);
        module->saveGame.StartFreshProfile();
        career.Attach(module.get());
    }
    GameProgressionManager& progression() { return module->progression; }
    VantixGameReport& report() { return module->saveGameOnline.report; }
    // The u64 total sits at offset 4, which is not a multiple of 8, so the bytes are copied out
    // rather than read through a cast pointer.
    template <class T> static T At(const ProgressRecord& r, uint32_t offset)
    {
        T v;
        std::memcpy(&v, r + offset, sizeof v);
        return v;
    }
    progression_test::CareerFixture career;
    managers_test::TableData unlockData;
};

TEST_F(ProgressionTest, BountiesComeFromTheProfileAndTheRunningEvent)
{
    EXPECT_EQ(progression().GetBounty(false), 0);
    career.SetBounty(false, 990);
    career.SetBounty(true, 31);
    EXPECT_EQ(progression().GetBounty(false), 990);
    EXPECT_EQ(progression().GetTotalBounty(true), 31u);
    // The event's figures go in before active is set, so the next check shows that figures waiting
    // in the report do not count until an event runs. Once it does, the sum is 990 + 40 + 7 =
    // 1,037.
    report().stats.bounty = 40;
    report().extraBounty = 7;
    EXPECT_EQ(progression().GetTotalBountyNow(false), 990) << "no event runs";
    report().active = 1;
    report().stats.side = 0;
    EXPECT_EQ(progression().GetTotalBountyNow(false), 1037) << "the event's bounty and its bonus";
    EXPECT_EQ(progression().GetTotalBountyNow(true), 31) << "another career's event";
    // The event's own bounty leaves the bonus out: 40, not 47.
    EXPECT_EQ(progression().GetEventBounty(), 40);
    // Detached last, because the checks above need the stored bounties.
    module->saveGame.profile.Detach();
    EXPECT_EQ(progression().GetBounty(false), 0) << "without a profile";
}

TEST_F(ProgressionTest, RanksTakeTheirUnlockBountiesFromTheUnlocks)
{
    // Racer ranks 1 (free), 2 (at 1,000), 3 (at 5,000), 4 (also at 5,000); cop ranks 1 (free), 2 (at 800).
    module->unlocks.table = unlockData.UnlockTable(
        {{.unlockId = 1, .asset = 502, .threshold = 1000, .careerKind = UnlockManager::kRacerOnly},
         {.unlockId = 2, .asset = 503, .threshold = 5000, .careerKind = UnlockManager::kRacerOnly},
         {.unlockId = 3, .asset = 504, .threshold = 5000, .careerKind = UnlockManager::kRacerOnly},
         {.unlockId = 4, .asset = 602, .threshold = 800, .careerKind = UnlockManager::kCopOnly}});
    ASSERT_TRUE(module->unlocks.BuildIndexes());
    // Assets 501 and 601 have no row in the unlock table, which makes them the free ranks with an
    // unlock bounty of 0.
    career.AddRank(501, 1, false);
    career.AddRank(502, 2, false);
    career.AddRank(503, 3, false);
    career.AddRank(504, 4, false);
    career.AddRank(601, 1, true);
    career.AddRank(602, 2, true);
    career.SetBounty(false, 1500);
    // The bounty is set first and the unlocks invalidated after it, so the unlock states read
    // below are those for 1,500. The later change to 5,000 repeats the same order.
    module->unlocks.Invalidate();
    GameProgressionManager& p = progression();
    struct Case
    {
        int32_t bounty;
        int32_t rank;
    };
    // The cases sit on both sides of each threshold: 999 still gives rank 1 and 1,000 gives rank
    // 2. Ranks 3 and 4 share 5,000, and the one listed first is kept even at 90,000.
    for (const Case c : {Case{0, 1}, Case{999, 1}, Case{1000, 2}, Case{4999, 2}, Case{5000, 3}, Case{90000, 3}})
        EXPECT_EQ(p.GetRankForBounty(c.bounty, false), c.rank) << c.bounty << ": the first of equal bounties";
    EXPECT_EQ(p.GetRankForBounty(800, true), 2);
    // A player's level is the rank its bounty of the side asked for reaches.
    Competitor& local = module->competitors.records[0];
    EXPECT_EQ(local.GetPlayerLevel(0), 2) << "the profile's 1,500 as a racer";
    EXPECT_EQ(local.GetPlayerLevel(1), 1) << "no police bounty yet";
    // A remote player's level comes from the bounties held in its own record, not from this
    // profile: 850 passes the cop threshold of 800, and 6,000 passes the racers' 5,000.
    Competitor& remote = AddCompetitor(3, kCompetitorRemotePlayer, true, 5);
    remote.remoteCopBounty = 850;
    remote.remoteRacerBounty = 6000;
    EXPECT_EQ(remote.GetPlayerLevel(1), 2);
    EXPECT_EQ(remote.GetPlayerLevel(0), 3);
    // Read as a signed 32-bit number this would be -16, which is below even the free rank and
    // would give 0.
    remote.remoteRacerBounty = 0xFFFFFFF0u;
    EXPECT_EQ(remote.GetPlayerLevel(0), 3) << "a huge sent bounty is the top rank, not a negative one";
    Competitor& ai = AddCompetitor(4, kCompetitorAI, false, -1);
    EXPECT_EQ(ai.GetPlayerLevel(0), 1);
    EXPECT_EQ(p.GetHighestUnlockedRank(false), 2) << "1,500 reaches rank 2";
    EXPECT_EQ(p.GetHighestUnlockedRank(true), 1);
    // Rank 2 is the highest unlocked and the racers have an entry for rank 3, so the next rank is
    // 3.
    EXPECT_EQ(p.GetNextRank(false), 3);
    EXPECT_EQ(p.GetMaxRank(false), 4);
    EXPECT_EQ(p.GetMaxRankBounty(false), 5000);
    EXPECT_EQ(p.GetMaxRankBounty(true), 800);
    EXPECT_EQ(p.GetRankUnlockBounty(2, false), 1000);
    EXPECT_TRUE(p.IsRankAsset(601));
    EXPECT_FALSE(p.IsRankAsset(602 + 1));
    career.SetBounty(false, 5000);
    module->unlocks.Invalidate();
    // Both ranks at 5,000 are unlocked, so the highest is 4, while GetRankForBounty gives 3 for
    // the same bounty.
    EXPECT_EQ(p.GetHighestUnlockedRank(false), 4);
}

TEST_F(ProgressionTest, WithoutRanksTheBountiesHaveNoCap)
{
    EXPECT_EQ(progression().GetMaxRankBounty(false), INT32_MAX);
    // This rank has no unlock row, so its bounty is 0. A side with such a rank is capped at 0,
    // which is not the same as a side without ranks, where the cap is INT32_MAX.
    career.AddRank(601, 1, true);
    EXPECT_EQ(progression().GetMaxRankBounty(false), INT32_MAX) << "the racers still have none";
    EXPECT_EQ(progression().GetMaxRankBounty(true), 0) << "a free rank alone caps at 0";
}

TEST_F(ProgressionTest, MedalsTakeTheBetterOfTheProfileAndTheRunningEvent)
{
    career.Gold(77, true);
    EXPECT_EQ(progression().GetEventMedal(77, true), 1u);
    EXPECT_TRUE(progression().HasEventMedal(77, true));
    EXPECT_EQ(progression().GetEventMedal(77, false), 0u) << "the racers can meet none of its medals";
    EXPECT_EQ(progression().GetEventMedal(78, true), 0u) << "no challenge";

    // The profile's third place, and the running event's second.
    career.Gold(79, false);
    SaveGameInterface& profile = module->saveGame.profile;
    ProfileQuery third("events");
    // Gold has already stored first place for event 79. This update addresses the same row by its
    // event id, and kProfileSet replaces the 1 with a 3 although it is the worse place.
    third.AddKey("event_id", kProfileInt32, 79);
    third.AddUpdate("position", kProfileInt8, 3, kProfileSet);
    profile.RunUpdate(third);
    EXPECT_EQ(progression().GetEventMedal(79, false), 3u);
    VantixStats& s = report().stats;
    // The running result is matched by event and side, so both are filled in along with the
    // success flag and the position.
    s.eventId = 79;
    s.side = 0;
    s.success = 1;
    s.position = 2;
    EXPECT_EQ(progression().GetEventMedal(79, false), 2u) << "the running result is better";
    s.position = 3;
    s.success = 0;
    EXPECT_EQ(progression().GetEventMedal(79, false), 3u) << "a failed run counts nothing";

    // Two different answers for a missing time: event 79 has a row, in which only success and
    // position were written, so its time is still the column's default, the largest int64. Event
    // 80 has no row and gives kNoTime, the smallest.
    EXPECT_EQ(progression().GetEventBest(79), 0x7FFFFFFFFFFFFFFFll) << "the row's default time";
    EXPECT_EQ(progression().GetEventBest(80), GameProgressionManager::kNoTime);
}

TEST_F(ProgressionTest, TheProgressRecordAndTheCareerTotals)
{
    career.SetBounty(true, 4321);
    SaveGameInterface& profile = module->saveGame.profile;
    profile.SetStat(0x43425354, 12); // TSBC
    profile.SetStat(0x43455343, 5);  // CSEC
    report().active = 1;
    report().stats.side = 1;
    report().stats.busts = 3;
    report().stats.escapes = 2;
    report().stats.bounty = 100;
    ProgressRecord r;
    // The filler makes a field that FillProgressInfo leaves unwritten show up, such as the 0
    // expected at offset 20.
    std::memset(r, 0xEE, sizeof r);
    progression().FillProgressInfo(r, true);
    EXPECT_EQ(At<uint32_t>(r, 0), 1u);
    // Profile and running event are added: 4,321 + 100 = 4,421, then 12 + 3 = 15 busts and 5 + 2 =
    // 7 escapes.
    EXPECT_EQ(At<uint64_t>(r, 4), 4421u);
    EXPECT_EQ(At<uint32_t>(r, 12), 15u);
    EXPECT_EQ(At<uint32_t>(r, 16), 7u);
    EXPECT_EQ(At<uint32_t>(r, 20), 0u);
    // The same record is filled again over the cop's values, so the zeros below have to be
    // written, not just left alone.
    progression().FillProgressInfo(r, false);
    EXPECT_EQ(At<uint32_t>(r, 0), 0u);
    EXPECT_EQ(At<uint64_t>(r, 4), 0u);
    EXPECT_EQ(At<uint32_t>(r, 12), 0u) << "the running event is the cops'";

    // Mode statistics 8 and 9, kept by game mode (as the end of an event writes them) and side;
    // the events of the side's groups have ids of their own.
    ASSERT_TRUE(managers_test::LoadEventGroups(
        *module, unlockData.GroupTable({{.key = 5, .cop = true, .events = {41}},
                                        {.key = 6, .cop = false, .events = {43}},
                                        {.key = 7, .cop = true, .events = {42}}})));
    EXPECT_DOUBLE_EQ(progression().GetCareerStatTotal(true), 0.0) << "nothing played yet";
    // Mode 0x5A11 has a row for both sides, so the totals come out right only if the side is part
    // of the selection: 1,000 + 250 for the cops, 30 + 4 for the racers. The seconds give 67 and
    // 3, times 1,000,000.
    for (const auto& [mode, cop, distance, seconds] :
         {std::tuple{0x5A11u, 1u, 1000u, 60u}, std::tuple{0x5A12u, 1u, 250u, 7u},
          std::tuple{0x5A11u, 0u, 30u, 2u}, std::tuple{0x5A13u, 0u, 4u, 1u}})
    {
        ProfileQuery q("modeStats");
        q.AddKey("modeId", kProfileInt32, mode);
        q.AddKey("isCop", kProfileBool, cop);
        q.AddUpdate("distance", kProfileUInt32, distance, kProfileSet);
        q.AddUpdate("onlineTime", kProfileUInt32, seconds, kProfileSet);
        profile.RunUpdate(q);
    }
    EXPECT_DOUBLE_EQ(progression().GetCareerStatTotal(true), 1250.0);
    EXPECT_EQ(progression().GetCareerStatTotalMicros(true), 67000000u);
    EXPECT_DOUBLE_EQ(progression().GetCareerStatTotal(false), 34.0) << "the racer rows of both modes";
    EXPECT_EQ(progression().GetCareerStatTotalMicros(false), 3000000u);
    EXPECT_FLOAT_EQ(progression().GetCareerStatTotalBothSides(), 1284.0f);
    // The published state gives the same statistic as a real.
    const GameLogicModuleState state(module.get());
    EXPECT_FLOAT_EQ(state.GetProgressionStatValue(true), 1250.0f);
    EXPECT_FLOAT_EQ(state.GetProgressionStatValue(false), 34.0f);
    EXPECT_FLOAT_EQ(GameLogicModuleState().GetProgressionStatValue(true), 0.0f);

    // An online cop event of group 7 ends: its statistics go under its game mode, and count.
    VantixStats ended;
    // Cleared before the fields are set, so that nothing but the values below reaches the profile.
    ended.Clear();
    ended.side = 1;
    ended.online = 1;
    ended.eventId = 42;
    ended.modeId = 0x5A14u;
    // 500 more distance takes the cops from 1,250 to 1,750. The 10,000,000 of time count as 10
    // seconds, taking 67 to 77, and the racers' 34 must not move.
    ended.AddDistance(500.0f);
    ended.AddTime(10000000u);
    WriteStatsToProfile(profile, ended, VantixPersistentStats{}, 1 << 30);
    EXPECT_DOUBLE_EQ(progression().GetCareerStatTotal(true), 1750.0);
    EXPECT_EQ(progression().GetCareerStatTotalMicros(true), 77000000u);
    EXPECT_DOUBLE_EQ(progression().GetCareerStatTotal(false), 34.0);
}

TEST_F(ProgressionTest, LoadAndShutdownFollowTheLists)
{
    GameProgressionManager& p = progression();
    p.Construct(module.get());
    module->gameplayBundles.state = 1;
    EXPECT_FALSE(p.IsReady());
    // The fixture hands the lists over through SetLists, with an empty handle for the milestones,
    // and that is enough for IsReady.
    career.AddRank(9, 1, false);
    EXPECT_TRUE(p.IsReady()) << "lists given directly are loaded";
    EXPECT_TRUE(p.Shutdown());
    EXPECT_FALSE(p.IsRankAsset(9)) << "forgotten";
    EXPECT_FALSE(p.lists.IsLoaded());
}
} // namespace progression_manager_test
