/*
 * Runs the unlock manager against small unlock tables built in memory, with a fresh save profile
 * and one local competitor standing in for the player. A typical test loads entries, which sets
 * the table, builds the indexes and marks the answers stale, then changes bounties, medals,
 * milestones or seen marks and asks which assets are open to the cop and the racer side. Answers
 * are computed live while the manager is stale and read from a cache after an update, so a career
 * change shows only once something invalidates. Other tests cover the list of new unlocks, the
 * walk to the next unlock, and tables whose pointers or counts cannot be used.
 */
#include "gamelogic/managers/unlock_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "gamelogic/challenge_test_support.h"
#include "gamelogic/managers/managers_test_support.h"
#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/progression/progression_test_world.h"

namespace unlock_manager_test
{
using managers_test::TableData;
using Entry = TableData::UnlockEntry;

// Names for the bool side argument of the manager's queries, so that a call shows which career it
// asks about.
constexpr bool kCop = true;
constexpr bool kRacer = false;

// The manager under test lives inside the module of the base world, while the fixture owns the
// table bytes and the career. A medal won through career leaves cached answers as they were, so a
// test calls Invalidate, or a helper below that does, before it asks again.
class UnlockTest : public mode_test::GameLogicWorld
{
protected:
    // The base set-up comes first because the lines after it already use module. The manager sees
    // a player only with both an active local competitor and a profile, and this provides the two.
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        AddCompetitor(0, kCompetitorLocalPlayer, false, 0);
        module->saveGame.StartFreshProfile();
        career.Attach(module.get());
    }
    UnlockManager& unlocks() { return module->unlocks; }
    // May be called repeatedly in one test, each time replacing the table. Invalidate comes last
    // so that no answer cached for the former table is returned for the new one. A failed
    // assertion here leaves only this helper, and the calling test goes on.
    void Load(const std::vector<Entry>& entries)
    {
        unlocks().table = data.UnlockTable(entries);
        ASSERT_TRUE(unlocks().BuildIndexes());
        unlocks().Invalidate();
    }
    // The first argument of SetBounty picks the side, true for the cop, so Bounty(0, 1000) means a
    // cop with nothing and a racer with 1000.
    void Bounty(int32_t cop, int32_t racer)
    {
        career.SetBounty(true, cop);
        career.SetBounty(false, racer);
        unlocks().Invalidate();
    }
    // Both the live answer (stale) and the cached one after the update's recompute.
    void ExpectUnlocked(uint32_t asset, bool cop, bool racer, const char* what)
    {
        // Being stale forces the first two queries to compute their answers. Update then fills the
        // cache, and the last two queries read it, so both paths are held to the same expectation.
        unlocks().Invalidate();
        EXPECT_EQ(unlocks().IsUnlockedFor(asset, kCop), cop) << what << " (live)";
        EXPECT_EQ(unlocks().IsUnlockedFor(asset, kRacer), racer) << what << " (live)";
        unlocks().Update();
        // If the manager were still stale here, the queries below would compute live again and the
        // cache would go untested, hence the fatal check.
        ASSERT_FALSE(unlocks().IsStale());
        EXPECT_EQ(unlocks().IsUnlockedFor(asset, kCop), cop) << what << " (cached)";
        EXPECT_EQ(unlocks().IsUnlockedFor(asset, kRacer), racer) << what << " (cached)";
    }
    TableData data;
    progression_test::CareerFixture career;
};

// Load answers false while the gameplay bundles are in state 1, and asking twice leaves its own
// state at 1. With the bundles at 2 it ends in state 5 and from then on just answers true. Release
// returns the state to 0, from where loading can run again.
TEST_F(UnlockTest, LoadWaitsForTheGameDataThenIndexesTheTable)
{
    UnlockManager& u = unlocks();
    u.Initialise(module.get());
    module->gameplayBundles.state = 1;
    EXPECT_FALSE(u.Load());
    EXPECT_FALSE(u.Load());
    EXPECT_EQ(u.GetLoadState(), 1u);
    module->gameplayBundles.state = 2;
    // Without a loader the request answers at once: the table is missing and nothing is held.
    EXPECT_TRUE(u.Load());
    EXPECT_EQ(u.GetLoadState(), 5u);
    EXPECT_TRUE(u.IsStale());
    EXPECT_EQ(u.GetEntryCount(), 0);
    EXPECT_TRUE(u.Load());
    u.Release();
    EXPECT_EQ(u.GetLoadState(), 0u);
    EXPECT_EQ(u.GetEntryCount(), 0);
    EXPECT_TRUE(u.Load()) << "the module may load again";
    u.Initialise(module.get());
    EXPECT_EQ(u.GetLoadState(), 0u) << "initialising starts the load over";
}

TEST_F(UnlockTest, IndexesAreSortedBySignedKeyAndEachItemNamesItsEntry)
{
    // Asset 0x90000000 is negative as a signed key and sorts first.
    Load({{.unlockId = 1, .asset = 50, .threshold = 300},
          {.unlockId = 2, .asset = 0x90000000u, .threshold = -5},
          {.unlockId = 3, .asset = 20, .threshold = 100, .events = {777}},
          {.unlockId = 4, .asset = 50, .threshold = 200, .events = {778, 779}}});
    EXPECT_EQ(unlocks().GetEntryCount(), 4);
    // The asset index is ordered by the asset read as a signed 32-bit number. 0x90000000 reads as
    // -1879048192 and so comes before 20, and the two entries of asset 50 both keep a place.
    const std::vector<uint32_t> order = {0x90000000u, 20, 50, 50};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(unlocks().GetAssetAt(i), order[i]) << i;
    // Index 4 equals the entry count, the first one past the end, and reads as 0.
    EXPECT_EQ(unlocks().GetAssetAt(4), 0u);
    // Unlock 3 lists one event and is indexed. Unlock 4 lists two and is left out, and unlocks 1
    // and 2 list none, which makes the count 1.
    EXPECT_EQ(unlocks().GetEventIndexCount(), 1u) << "only entries with exactly one event requirement";
    // Kept so that the same table can be set again after Release has emptied the indexes.
    const DovResource::THandle table = unlocks().table;
    ASSERT_TRUE(unlocks().BuildIndexes());
    EXPECT_EQ(unlocks().GetEventIndexCount(), 1u) << "a second indexing starts over";
    EXPECT_EQ(unlocks().GetEntryCount(), 4);
    unlocks().Release();
    EXPECT_EQ(unlocks().GetEventIndexCount(), 0u);
    EXPECT_EQ(unlocks().GetAssetCount(), 0u);
    unlocks().table = table;
    ASSERT_TRUE(unlocks().BuildIndexes());
    EXPECT_EQ(unlocks().GetUnlockId(20), 3u);
    EXPECT_EQ(unlocks().GetUnlockId(0x90000000u), 2u);
    // Asset 50 has the thresholds 300 and 200, so 200 is reported. The only threshold of
    // 0x90000000 is -5, which does not count as a bounty to reach.
    EXPECT_EQ(unlocks().GetUnlockBounty(50), 200) << "the smallest positive threshold";
    EXPECT_EQ(unlocks().GetUnlockBounty(0x90000000u), 0) << "no positive threshold";
    EXPECT_EQ(unlocks().GetUnlockBounty(51), 0);
    EXPECT_TRUE(state.IsUnlockListed(50));
    EXPECT_FALSE(state.IsUnlockListed(51));
    // The count is one per entry rather than per asset, so asset 50 adds two to it.
    EXPECT_EQ(state.GetUnlockListCount(), 4u);
    EXPECT_EQ(state.GetUnlockListEntry(1), 20u);
}

// An asset may have one entry for each side. Each side is then judged by its own entry and its own
// bounty, and one side being open says nothing about the other.
TEST_F(UnlockTest, AnAssetWithARacerAndACopEntry)
{
    // A rank: unlocked by bounty alone, without a reveal.
    career.AddRank(700, 1, false);
    Load({{.unlockId = 1, .asset = 700, .threshold = 1000, .careerKind = UnlockManager::kRacerOnly},
          {.unlockId = 2, .asset = 700, .threshold = 5000, .careerKind = UnlockManager::kCopOnly}});
    EXPECT_EQ(unlocks().GetUnlockBounty(700), 1000);
    Bounty(0, 1000);
    EXPECT_TRUE(unlocks().IsUnlocked(700));
    ExpectUnlocked(700, false, true, "racer 1000, cop 0");
    // 999 is one short of the racer's 1000, while 5000 equals the cop's threshold exactly, so
    // reaching a threshold is enough and passing it is not needed.
    Bounty(5000, 999);
    ExpectUnlocked(700, true, false, "racer 999, cop 5000");
    Bounty(4999, 999);
    ExpectUnlocked(700, false, false, "neither");
    EXPECT_FALSE(unlocks().IsUnlocked(700));
}

// With kBothCareers both bounties must reach the threshold, and with kEitherCareer one is enough;
// either way the two sides get the same answer. The single-career kinds look at their own bounty
// and open only their own side.
TEST_F(UnlockTest, CareerKindsCompareBothBounties)
{
    struct Row
    {
        // A plain number, so that a row can also hold a kind that has no name.
        uint32_t kind;
        int32_t cop;
        int32_t racer;
        bool copUnlocked;
        bool racerUnlocked;
    };
    // Threshold 3000 throughout.
    const Row rows[] = {
        {UnlockManager::kBothCareers, 2999, 5000, false, false},
        {UnlockManager::kBothCareers, 3000, 3000, true, true},
        {UnlockManager::kEitherCareer, 2999, 5000, true, true},
        {UnlockManager::kEitherCareer, 2999, 2999, false, false},
        {UnlockManager::kCopOnly, 3000, 0, true, false},
        {UnlockManager::kCopOnly, 2999, 9000, false, false},
        {UnlockManager::kRacerOnly, 9000, 3000, false, true},
        {UnlockManager::kRacerOnly, 9000, 2999, false, false},
        // An unknown kind counts as racer only.
        {7, 9000, 3000, false, true},
    };
    // As a rank, asset 42 opens by bounty alone. A vehicle over a threshold would stay locked
    // until its unlock was marked as seen, which would hide the comparison tested here.
    career.AddRank(42, 1, false);
    for (const Row& r : rows)
    {
        // The career kind is part of the entry, so each row needs a table of its own.
        Load({{.unlockId = 9, .asset = 42, .threshold = 3000, .careerKind = r.kind}});
        Bounty(r.cop, r.racer);
        ExpectUnlocked(42, r.copUnlocked, r.racerUnlocked, ("kind " + std::to_string(r.kind)).c_str());
    }
}

// Neither entry sets a threshold, so the medal and the milestone decide alone. Only the first item
// of each requirement list is judged.
TEST_F(UnlockTest, RequirementsNeedAMedalInTheFirstEventAndTheFirstMilestoneLevel)
{
    // Crashes (745195) and near misses (745192); the requirement's level is the level's index.
    Load({{.unlockId = 1, .asset = 10, .careerKind = UnlockManager::kEitherCareer, .events = {500, 501}},
          {.unlockId = 2, .asset = 11, .careerKind = UnlockManager::kEitherCareer, .milestones = {{745195, 3}, {745192, 1}}}});
    // The requirement names level index 3, the fourth level, whose goal is 16. 15 crashes fall
    // short of it and 16 reach it.
    career.AddMilestone({.id = 745195, .levels = {{2, 10}, {4, 20}, {8, 30}, {16, 40}}});
    career.AddMilestone({.id = 745192, .levels = {{5, 10}, {10, 20}}});
    ExpectUnlocked(10, false, false, "no medal");
    career.Gold(501, false);
    ExpectUnlocked(10, false, false, "a medal in the second event only");
    // The medal counts for the side that won it even though the entry is kEitherCareer, so the cop
    // side stays locked.
    career.Gold(500, false);
    ExpectUnlocked(10, false, true, "a racer medal in the first event");

    // 50 near misses are well past the goal of 10 at level index 1, yet the asset stays locked,
    // because this is the second requirement and is not looked at.
    career.SetDriving("nNearmiss", 50);
    career.SetDriving("nCrashes", 15);
    ExpectUnlocked(11, false, false, "below the first milestone's level");
    // The running event's report is added to the saved total, so 15 + 1 reaches 16 before the
    // crash is stored in the profile.
    module->saveGameOnline.report.stats.crashCount = 1;
    ExpectUnlocked(11, true, true, "the running event's crash reaches it");
    // Cleared so that the next check rests on the saved total alone.
    module->saveGameOnline.report.stats.crashCount = 0;
    career.SetDriving("nCrashes", 16);
    ExpectUnlocked(11, true, true, "the first milestone's level reached");
    EXPECT_TRUE(unlocks().IsMilestoneUnlock(11, 745195, 3));
    EXPECT_FALSE(unlocks().IsMilestoneUnlock(11, 745192, 1)) << "only the first requirement";
    // The level must match as well as the milestone: the entry asks for level 3, not 2.
    EXPECT_FALSE(unlocks().IsMilestoneUnlock(11, 745195, 2));

    module->saveGame.profile.Detach();
    unlocks().Invalidate();
    EXPECT_TRUE(unlocks().IsEntryUnmet(0, kRacer)) << "without a profile an event requirement is unmet";
    EXPECT_TRUE(unlocks().IsEntryUnmet(1, kCop)) << "and so is a milestone requirement";
}

// An asset without entries is normally open to everyone. The missing player overrides that rule,
// whether it is the profile or the active local competitor that is absent.
TEST_F(UnlockTest, WithoutAPlayerEverythingIsLockedEvenAssetsWithoutEntries)
{
    Load({{.unlockId = 1, .asset = 10, .careerKind = UnlockManager::kEitherCareer}});
    EXPECT_TRUE(unlocks().IsUnlocked(10));
    EXPECT_TRUE(unlocks().IsUnlocked(99)) << "no entries: unlocked";
    module->saveGame.profile.Detach();
    EXPECT_FALSE(unlocks().IsUnlocked(10));
    EXPECT_FALSE(unlocks().IsUnlocked(99));
    // Without a profile the update leaves the manager stale instead of storing answers, so a later
    // update can still do the work.
    unlocks().Update();
    EXPECT_TRUE(unlocks().IsStale()) << "the recompute waits for a profile";
    module->saveGame.StartFreshProfile();
    module->competitors.records[0].active = 0;
    EXPECT_FALSE(unlocks().ComputeUnlocked(99, kRacer)) << "an inactive local competitor";
    module->competitors.records[0].active = 1;
    unlocks().Update();
    EXPECT_FALSE(unlocks().IsStale());
    EXPECT_TRUE(unlocks().IsUnlockedFor(99, kCop)) << "the cached answer: no entries, unlocked";
    module->saveGame.profile.Detach();
    EXPECT_FALSE(unlocks().IsUnlockedFor(10, kCop)) << "the cached answer needs a player too";
}

// An entry can be met and still be closed: events, and vehicles over a threshold, also need the
// seen mark in the profile. Until then the entry counts as new.
TEST_F(UnlockTest, AnEventStaysLockedUntilSeenAndCountsAsNewOnce)
{
    // 300 is an event of the police career's group (the asset's side does not matter).
    ASSERT_TRUE(managers_test::LoadEventGroups(*module, data.GroupTable({{.key = 9, .cop = true, .events = {300}}})));
    Load({{.unlockId = 31, .asset = 300, .threshold = 500, .careerKind = UnlockManager::kEitherCareer},
          {.unlockId = 32, .asset = 301, .threshold = 400, .careerKind = UnlockManager::kRacerOnly}});
    // 600 passes both thresholds, 500 and 400, so only the missing seen marks keep the two assets
    // closed.
    Bounty(0, 600);
    EXPECT_TRUE(unlocks().NeedsReveal(0)) << "an event always needs a reveal";
    ExpectUnlocked(300, false, false, "met but not seen");
    ExpectUnlocked(301, false, false, "a vehicle over a threshold needs a reveal too");
    EXPECT_EQ(unlocks().CountNewUnlocks(kRacer), 2);
    EXPECT_EQ(unlocks().CountNewUnlocks(kCop), 0) << "entry 32 is racer only and the cop bounty is 0";
    // Ascending thresholds: 301 (400) comes before 300 (500).
    EXPECT_EQ(unlocks().GetNewUnlock(kRacer, 0), 301u);
    EXPECT_EQ(unlocks().GetNewUnlock(kRacer, 1), 300u);
    EXPECT_EQ(unlocks().GetNewUnlock(kRacer, 2), 0u) << "index equal to the count";
    EXPECT_EQ(unlocks().GetNewUnlock(kRacer, -1), 0u);

    // The marks are stored by unlock id, 31 and 32, and not by asset. The call also recomputes, so
    // the queries below are right without an Invalidate.
    unlocks().MarkNewUnlocksSeen(kRacer);
    EXPECT_FALSE(unlocks().IsStale()) << "marking recomputes";
    EXPECT_TRUE(module->saveGame.profile.HasSeenUnlock(31));
    EXPECT_TRUE(module->saveGame.profile.HasSeenUnlock(32));
    EXPECT_TRUE(unlocks().IsUnlockedFor(300, kRacer));
    EXPECT_TRUE(unlocks().IsUnlockedFor(300, kCop)) << "either career, and the cop side reads the same mark";
    EXPECT_EQ(unlocks().CountNewUnlocks(kRacer), 0);
}

// The walk up to the racer bounty of 150 meets unlock 1 and then marks all entries of its asset.
// Unlock 2 is therefore marked too, although it belongs to the cop side and asks for 900.
TEST_F(UnlockTest, MarkingSeenMarksEveryEntryOfAReachedAsset)
{
    Load({{.unlockId = 1, .asset = 80, .threshold = 100, .careerKind = UnlockManager::kRacerOnly},
          {.unlockId = 2, .asset = 80, .threshold = 900, .careerKind = UnlockManager::kCopOnly},
          {.unlockId = 3, .asset = 81, .threshold = 5000, .careerKind = UnlockManager::kRacerOnly}});
    Bounty(0, 150);
    unlocks().MarkNewUnlocksSeen(kRacer);
    EXPECT_TRUE(module->saveGame.profile.HasSeenUnlock(1));
    EXPECT_TRUE(module->saveGame.profile.HasSeenUnlock(2)) << "same asset, not walked itself";
    EXPECT_FALSE(module->saveGame.profile.HasSeenUnlock(3)) << "beyond the bounty";
}

TEST_F(UnlockTest, ThresholdZeroVehiclesRanksAndChallengesAreNeverNew)
{
    // The rank and the challenge have to be known to the module, or their assets would be treated
    // like vehicles over a threshold and stay locked until seen.
    career.AddRank(900, 1, false);
    challenge_test::ChallengeData challenges;
    module->challenges.instanceIndex.Build(challenges.Table({{77}}));
    module->challenges.state = 3;
    Load({{.unlockId = 1, .asset = 600, .threshold = 0, .careerKind = UnlockManager::kEitherCareer},
          {.unlockId = 2, .asset = 900, .threshold = 100, .careerKind = UnlockManager::kEitherCareer},
          {.unlockId = 3, .asset = 77, .threshold = 100, .careerKind = UnlockManager::kEitherCareer}});
    Bounty(100, 100);
    ExpectUnlocked(600, true, true, "threshold 0: at once");
    ExpectUnlocked(900, true, true, "a rank needs no reveal");
    ExpectUnlocked(77, true, true, "nor does a challenge");
    // The argument is the entry's place in the table and not in the sorted asset index: 0 is asset
    // 600 and 2 is asset 77, although 77 sorts first.
    EXPECT_FALSE(unlocks().CountsAsNew(0));
    EXPECT_TRUE(unlocks().CountsAsNew(1)) << "a rank over a threshold is new";
    EXPECT_FALSE(unlocks().CountsAsNew(2)) << "a challenge never is";
    // Only the rank is counted: its threshold of 100 is met exactly by the bounty of 100. It opens
    // without a reveal but is still announced as new.
    EXPECT_EQ(unlocks().CountNewUnlocks(kRacer), 1);
    EXPECT_EQ(unlocks().GetNewUnlock(kRacer, 0), 900u);
}

TEST_F(UnlockTest, QueriesRightAfterInvalidateSeeTheChange)
{
    Load({{.unlockId = 1, .asset = 5, .threshold = 100, .careerKind = UnlockManager::kEitherCareer},
          {.unlockId = 2, .asset = 6, .threshold = 0, .careerKind = UnlockManager::kEitherCareer, .events = {44}}});
    unlocks().Update();
    EXPECT_FALSE(unlocks().IsUnlocked(6));
    // The medal is won on the cop side, which is why only that side opens once the cache is
    // dropped.
    career.Gold(44, true);
    EXPECT_FALSE(unlocks().IsUnlockedFor(6, kCop)) << "the cache holds until invalidated";
    unlocks().Invalidate();
    EXPECT_TRUE(unlocks().IsUnlockedFor(6, kCop));
    EXPECT_FALSE(unlocks().IsUnlockedFor(6, kRacer));
    // Asset 5 is over a threshold, so it needs this mark besides the bounty of 100. Setting only
    // one of the two would leave it locked.
    module->saveGame.profile.SetUnlockSeen(1, true);
    career.SetBounty(false, 100);
    unlocks().Invalidate();
    EXPECT_TRUE(unlocks().IsUnlockedFor(5, kRacer)) << "no update in between";
}

TEST_F(UnlockTest, ValuesMatchingAndTheFirstEntry)
{
    Load({{.unlockId = 7, .asset = 30, .careerKind = UnlockManager::kCopOnly, .values = {11, 22, 33}, .value = 0xABCD},
          {.unlockId = 8, .asset = 31, .careerKind = UnlockManager::kBothCareers}});
    EXPECT_EQ(unlocks().GetUnlockValue(30), 0xABCDu);
    EXPECT_EQ(unlocks().GetUnlockListCount(30), 3);
    EXPECT_EQ(unlocks().GetUnlockListValue(30, 0), 11u);
    EXPECT_EQ(unlocks().GetUnlockListValue(30, 2), 33u);
    EXPECT_EQ(unlocks().GetUnlockListValue(30, 3), 0u) << "past the count";
    EXPECT_EQ(unlocks().GetUnlockListValue(30, -1), 0u);
    // A count from data far past the array: an index whose byte offset wraps 32 bits reads nothing.
    auto* record = const_cast<uint8_t*>(unlocks().GetUnlockEntry(30));
    // Raises the stored count so that index 0x40000000 passes a plain comparison with it. At four
    // bytes per value that index gives the offset 0x100000000, which is 0 in 32 bits and would
    // return the first value, 11.
    TableData::Put(record + 68, int32_t(0x40000001));
    EXPECT_EQ(unlocks().GetUnlockListValue(30, 0x40000000), 0u);
    EXPECT_EQ(unlocks().GetUnlockListValue(30, 1), 22u);
    // Puts the real count back, so that the entry is whole again for the checks that follow.
    TableData::Put(record + 68, int32_t(3));
    EXPECT_EQ(unlocks().GetUnlockListCount(99), 0);
    EXPECT_EQ(unlocks().GetUnlockValue(99), 0u);
    EXPECT_EQ(unlocks().GetUnlockEntry(99), nullptr);
    ASSERT_NE(unlocks().GetUnlockEntry(30), nullptr);
    EXPECT_TRUE(unlocks().MatchesCareer(30, kCop));
    EXPECT_FALSE(unlocks().MatchesCareer(30, kRacer));
    EXPECT_TRUE(unlocks().MatchesCareer(31, kRacer));
    EXPECT_TRUE(unlocks().MatchesCareer(99, kRacer)) << "no entry";
}

TEST_F(UnlockTest, FindNextUnlockWalksUpFromTheBountyAfterTheGivenUnlock)
{
    Load({{.unlockId = 1, .asset = 1, .threshold = 100, .careerKind = UnlockManager::kRacerOnly},
          {.unlockId = 2, .asset = 2, .threshold = 200, .careerKind = UnlockManager::kCopOnly},
          {.unlockId = 3, .asset = 3, .threshold = 300, .careerKind = UnlockManager::kRacerOnly},
          {.unlockId = 4, .asset = 4, .threshold = 400, .careerKind = UnlockManager::kEitherCareer}});
    // Copies the unlock id from byte 16 of the raw entry, which needs no alignment. A null entry
    // gives 0, an id that no entry in this table uses.
    auto idOf = [&](const uint8_t* r) {
        uint32_t id = 0;
        if (r != nullptr)
            std::memcpy(&id, r + 16, 4);
        return id;
    };
    EXPECT_EQ(idOf(unlocks().FindNextUnlock(kRacer, 0, 0)), 1u);
    EXPECT_EQ(idOf(unlocks().FindNextUnlock(kRacer, 150, 0)), 3u) << "from the first threshold at least 150";
    // Naming an unlock makes the walk pass it first and return the next match: after 1 comes 2,
    // which is cop only, and then 3.
    EXPECT_EQ(idOf(unlocks().FindNextUnlock(kRacer, 0, 1)), 3u) << "after unlock 1, skipping the cop entry";
    // Unlock 3 is racer only, so the cop's walk goes on to 4, which is open to either career.
    EXPECT_EQ(idOf(unlocks().FindNextUnlock(kCop, 0, 2)), 4u);
    EXPECT_EQ(unlocks().FindNextUnlock(kRacer, 0, 4), nullptr) << "the walk ends";
    EXPECT_EQ(unlocks().FindNextUnlock(kRacer, 0, 99), nullptr) << "an unlock the walk never meets";
    // The result points at the entry inside the table, the same address that a lookup by asset
    // gives.
    EXPECT_EQ(unlocks().FindNextUnlock(kRacer, 0, 1) , unlocks().GetUnlockEntry(3));
}

TEST_F(UnlockTest, LockedChallengesOfAnEventAndClearingSeenMarks)
{
    // Only 70 and 71 are registered as challenge instances. 72 and 73 are locked as well but never
    // enter the count.
    career.AddInstance(70);
    career.AddInstance(71);
    Load({{.unlockId = 1, .asset = 70, .threshold = 100, .careerKind = UnlockManager::kEitherCareer, .events = {9}},
          {.unlockId = 2, .asset = 71, .careerKind = UnlockManager::kEitherCareer, .events = {9}},
          {.unlockId = 3, .asset = 72, .threshold = 100, .careerKind = UnlockManager::kEitherCareer, .events = {9}},
          {.unlockId = 4, .asset = 73, .threshold = 100, .careerKind = UnlockManager::kEitherCareer, .events = {8}}});
    // No medal in event 9: every entry is unmet. 72 is no challenge.
    EXPECT_EQ(unlocks().CountLockedChallengesForEvent(9), 2);
    EXPECT_EQ(unlocks().CountLockedChallengesForEvent(8), 0) << "73 is no challenge";
    career.Gold(9, false);
    // The medal now meets event 9 for the racer. 50 is below the 100 that asset 70 asks for, so 70
    // stays locked, while 71 has no threshold and opens.
    career.SetBounty(false, 50);
    unlocks().Invalidate();
    EXPECT_EQ(unlocks().CountLockedChallengesForEvent(9), 1) << "71 needs no bounty";

    // A profile with a lower bounty: marks of assets locked again are cleared.
    for (uint32_t id : {1u, 2u, 3u, 4u})
        module->saveGame.profile.SetUnlockSeen(id, true);
    // Unlocks 1 and 3 lose their marks because 50 is below 100, and unlock 4 also lacks a medal in
    // event 8. Unlock 2 is still met and keeps its mark.
    unlocks().ClearSeenOfLocked();
    EXPECT_FALSE(unlocks().IsStale());
    EXPECT_FALSE(module->saveGame.profile.HasSeenUnlock(1));
    EXPECT_TRUE(module->saveGame.profile.HasSeenUnlock(2)) << "still unlocked";
    EXPECT_FALSE(module->saveGame.profile.HasSeenUnlock(3));
    EXPECT_FALSE(module->saveGame.profile.HasSeenUnlock(4));
}

TEST_F(UnlockTest, EntriesAndRequirementsOutsideTheTableAreSkipped)
{
    // AddUnlock returns the entry's address as a 32-bit number, the form in which the table's
    // pointer array takes it.
    const uint32_t good = data.AddUnlock({.unlockId = 1, .asset = 10, .careerKind = UnlockManager::kEitherCareer});
    const uint32_t badEvent =
        data.AddUnlock({.unlockId = 2, .asset = 11, .careerKind = UnlockManager::kEitherCareer, .events = {5}});
    // Point the event requirement array outside the resource.
    TableData::Put(reinterpret_cast<uint8_t*>(uintptr_t(badEvent)) + 48, data.Outside());
    // Two of the four slots hold a readable entry, so the entry count becomes 2 instead of the 4
    // slots listed.
    unlocks().table = data.Table({good, 0, data.Outside(), badEvent});
    ASSERT_TRUE(unlocks().BuildIndexes());
    EXPECT_EQ(unlocks().GetEntryCount(), 2) << "the null and the outside entry are skipped";
    // Asset 11 has exactly one event requirement and would be indexed if its array could be read.
    EXPECT_EQ(unlocks().GetEventIndexCount(), 0u) << "an unreadable event requirement indexes nothing";
    unlocks().Invalidate();
    EXPECT_TRUE(unlocks().IsUnlockedFor(11, kRacer)) << "the unreadable requirement is skipped";
}

TEST_F(UnlockTest, ATableOfMoreThan65535EntriesIsRefused)
{
    const uint32_t entry = data.AddUnlock({.unlockId = 1, .asset = 10, .threshold = 5});
    // The second argument is the count the table claims, while its array holds a single pointer.
    unlocks().table = data.Table({entry}, 65536);
    EXPECT_FALSE(unlocks().BuildIndexes());
    EXPECT_TRUE(unlocks().WasRefused());
    EXPECT_EQ(unlocks().GetEntryCount(), 0);
    EXPECT_EQ(unlocks().GetUnlockBounty(10), 0);
    // 65535 is within the limit, so indexing succeeds, but that many pointers would run past the
    // end of the table and no entry is read.
    unlocks().table = data.Table({entry}, 65535);
    EXPECT_TRUE(unlocks().BuildIndexes());
    EXPECT_FALSE(unlocks().WasRefused());
    EXPECT_EQ(unlocks().GetEntryCount(), 0) << "a pointer array that does not fit in the table is not read";
    // The claimed count now matches the array, so the entry is read and its threshold of 5 comes
    // back.
    unlocks().table = data.Table({entry}, 1);
    EXPECT_TRUE(unlocks().BuildIndexes());
    EXPECT_FALSE(unlocks().WasRefused());
    EXPECT_EQ(unlocks().GetUnlockBounty(10), 5);
}
} // namespace unlock_manager_test
