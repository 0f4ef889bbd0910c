/*
 * Checks the two list views by hand first, then through the reporter that fills them. The early
 * tests need no game world: they write entries or slots directly and compare what the getters
 * answer. The later ones use a world fixture, put records straight into the reporter's array, run
 * its rebuild steps and compare the resulting orders. Records changed there reach the lists only
 * when a rebuild is called.
 */
#include "gamelogic/hud/competitor_list_vm.h"

#include <gtest/gtest.h>

#include <vector>

#include "gamelogic/hud/hud_test_world.h"
#include "gamelogic/hud/pursuit_reporter.h"

namespace competitor_list_vm_test
{
using hud_test::Hud;
CompetitorInfoVM Record(int32_t competitor, bool cop, int32_t position)
{
    CompetitorInfoVM r;
    r.competitorIndex = competitor;
    r.valid = 1;
    r.isCop = cop ? 1 : 0;
    r.position = position;
    return r;
}

// Reads only the first count positions, so the trailing -1 entries stay out of the comparisons.
std::vector<int32_t> Order(const CompetitorListVM& list)
{
    std::vector<int32_t> out;
    for (uint32_t p = 0; p < list.count; ++p)
        out.push_back(list.listIndex[p]);
    return out;
}

TEST(CompetitorList, AppendClearAndTheSideWalks)
{
    CompetitorListVM list;
    list.Init(nullptr);
    EXPECT_EQ(list.count, 0u);
    list.Append(4, Record(4, true, 1));
    list.Append(1, Record(1, false, 2));
    list.Append(6, Record(6, false, 3));
    // Competitor 9 is outside 0 to 7 and must leave the order at three entries.
    list.Append(9, Record(9, false, 3));
    EXPECT_EQ(Order(list), (std::vector<int32_t>{4, 1, 6}));
    EXPECT_EQ(list.listIndex[3], -1);
    ASSERT_NE(list.RacerListEntry(0), nullptr);
    EXPECT_EQ(list.RacerListEntry(0)->competitorIndex, 1) << "the first racer after the cop";
    EXPECT_EQ(list.RacerListEntry(1)->competitorIndex, 6);
    EXPECT_EQ(list.RacerListEntry(2), nullptr);
    EXPECT_EQ(list.CopListEntry(0)->competitorIndex, 4);
    EXPECT_EQ(list.CopListEntry(1), nullptr);
    EXPECT_EQ(list.CopListEntry(-1), nullptr);
    EXPECT_EQ(list.ListEntry(1)->competitorIndex, 1);
    // Position 3 is in range but holds -1, while position 8 fails the range test; both paths must
    // end in null.
    EXPECT_EQ(list.ListEntry(3), nullptr);
    EXPECT_EQ(list.ListEntry(8), nullptr);
    // A list index whose competitor is not enabled answers nothing.
    list.isEnabled[6] = 0;
    // Position 2 still names competitor 6, so it is the enabled flag alone that hides the record.
    EXPECT_EQ(list.ListEntry(2), nullptr);
    EXPECT_EQ(list.RacerListEntry(1), nullptr);
    list.Clear();
    EXPECT_EQ(list.count, 0u);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(list.isEnabled[i], 0);
        EXPECT_EQ(list.listIndex[i], -1);
        // Shows that Clear resets the record copies too, not just the order.
        EXPECT_EQ(list.competitorInfo[i].competitorIndex, -1);
    }
}

TEST(RacePlayerList, FirstPlaceAndThePack)
{
    CompetitorInfoVM records[8];
    RacePlayerListVM list;
    // A slot is filled before Reset so that the loop below tests the clearing and not just the
    // default values.
    list.slotCompetitor[2] = 4;
    list.slotFilled[2] = 1;
    list.Reset(records);
    EXPECT_EQ(list.source, records);
    for (uint32_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(list.slotCompetitor[k], -1) << k;
        EXPECT_EQ(list.slotFilled[k], 0) << k;
    }
    EXPECT_EQ(list.FirstPlace(), nullptr);
    list.slotFilled[0] = list.slotFilled[1] = list.slotFilled[2] = 1;
    // The competitor numbers differ from their slot numbers, so mixing up the two would fail the
    // pointer checks.
    list.slotCompetitor[0] = 5;
    list.slotCompetitor[1] = 2;
    list.slotCompetitor[2] = 7;
    EXPECT_EQ(list.FirstPlace(), &records[5]);
    EXPECT_EQ(list.Pack(0), &records[2]);
    EXPECT_EQ(list.Pack(1), &records[7]);
    EXPECT_EQ(list.Pack(2), nullptr) << "slot 3 is empty";
    list.slotFilled[3] = 1;
    // Competitor 0 is a real index; an empty slot is marked by its flag and -1, not by zero.
    list.slotCompetitor[3] = 0;
    EXPECT_EQ(list.Pack(2), &records[0]);
    EXPECT_EQ(list.Pack(3), nullptr);
    EXPECT_EQ(list.Pack(-1), nullptr) << "not first place";
}

class ReporterListsTest : public hud_test::HudWorldTest
{
protected:
    PursuitReporter& reporter() { return challengeMode().reporter; }
    // Replaces the whole record, so fields that Record does not set return to their defaults.
    void Set(int32_t c, bool cop, int32_t position) { reporter().competitorInfo[c] = Record(c, cop, position); }
};

TEST_F(ReporterListsTest, RacersByPositionThenUnplacedRacersThenCops)
{
    PursuitReporter& r = reporter();
    Set(0, true, 1);
    Set(1, false, 2);
    // Position -1 keeps a racer in the list, after the placed ones, whereas 0 and 10 below drop
    // theirs altogether.
    Set(2, false, -1);
    Set(3, false, 2);
    Set(4, false, 1);
    Set(5, true, -1);
    Set(6, false, 0);
    Set(7, false, 10);
    r.RebuildPlayerList();
    EXPECT_EQ(Order(r.playerList), (std::vector<int32_t>{4, 1, 3, 2, 0, 5}))
        << "equal positions in index order; 0 and 10 are not placed";
    EXPECT_EQ(r.firstRacer, 4);
    EXPECT_EQ(r.firstCop, 0);
    // The first racer and first cop point into the list's own copies, not into the reporter's
    // array.
    EXPECT_EQ(r.GetFirstRacer(), &r.playerList.competitorInfo[4]);
    EXPECT_EQ(r.GetFirstCop(), &r.playerList.competitorInfo[0]);
    EXPECT_EQ(r.racersPresent, 0) << "counted from the list before the rebuild";
    EXPECT_EQ(r.copsPresent, 0);
    // The counts walk the earlier order {4, 1, 3, 2, 0, 5} but use the current valid flags, which
    // gives racers 4, 3, 2 and cops 0, 5.
    r.competitorInfo[1].valid = 0;
    r.RebuildPlayerList();
    EXPECT_EQ(r.racersPresent, 3) << "4, 3 and 2: 6 and 7 were not in the list, 1 is no longer valid";
    EXPECT_EQ(r.copsPresent, 2);
    EXPECT_EQ(Order(r.playerList), (std::vector<int32_t>{4, 3, 2, 0, 5}));
}

TEST_F(ReporterListsTest, TheStandingsFollowTheLocalPlayer)
{
    PursuitReporter& r = reporter();
    for (int32_t c = 0; c < 6; ++c)
        Place(c, false, c == 2 ? kCompetitorLocalPlayer : kCompetitorAI);
    Place(6, true);
    RunChallenge(12, 0x7F);
    struct Case
    {
        int32_t localPosition;
        int32_t pack[3];
    };
    // The pack is three positions centred on the local player and kept within 2 to 6. Local
    // position 4 gives 3, 4, 5; position 6 would give 5, 6, 7 and is moved back to 4, 5, 6;
    // position 1 is moved up to 2, 3, 4.
    for (const Case k : {Case{6, {4, 5, 6}}, Case{1, {2, 3, 4}}, Case{2, {2, 3, 4}}, Case{4, {3, 4, 5}},
                         Case{3, {2, 3, 4}}})
    {
        // Positions: the local player (2) at the case's position, the others fill the rest.
        int32_t next = 1;
        // With the local player at 4, competitors 0, 1, 3, 4, 5 get positions 1, 2, 3, 5, 6.
        for (int32_t c = 0; c < 6; ++c)
        {
            if (c == 2)
                continue;
            if (next == k.localPosition)
                ++next;
            Set(c, false, next++);
        }
        Set(2, false, k.localPosition);
        Set(6, true, 1);
        r.RebuildPlayerList();
        r.FillRacePlayerList();
        // Asserts rather than expects, so a null stops the test before it is dereferenced.
        ASSERT_NE(r.racePlayerList.FirstPlace(), nullptr);
        EXPECT_EQ(r.racePlayerList.FirstPlace()->position, 1) << k.localPosition;
        EXPECT_EQ(r.racePlayerList.FirstPlace()->isCop, 0) << "a cop in position 1 is not first place";
        for (int32_t n = 0; n < 3; ++n)
        {
            ASSERT_NE(r.racePlayerList.Pack(n), nullptr) << k.localPosition << " " << n;
            EXPECT_EQ(r.racePlayerList.Pack(n)->position, k.pack[n]) << k.localPosition << " " << n;
        }
    }
}

// The local player is last of three, so the pack covers positions 2 and 3 and its last slot stays
// empty.
TEST_F(ReporterListsTest, WithThreeRacersThePackIsTwoAndThree)
{
    PursuitReporter& r = reporter();
    for (int32_t c = 0; c < 3; ++c)
        Place(c, false, c == 0 ? kCompetitorLocalPlayer : kCompetitorAI);
    RunChallenge(12, 0x7);
    Set(0, false, 3);
    Set(1, false, 1);
    Set(2, false, 2);
    r.RebuildPlayerList();
    r.FillRacePlayerList();
    // The standings point at the reporter's own records, unlike the first racer and cop, which
    // come from the list copies.
    EXPECT_EQ(r.racePlayerList.FirstPlace(), &r.competitorInfo[1]);
    EXPECT_EQ(r.racePlayerList.Pack(0), &r.competitorInfo[2]);
    EXPECT_EQ(r.racePlayerList.Pack(1), &r.competitorInfo[0]);
    EXPECT_EQ(r.racePlayerList.Pack(2), nullptr);
    EXPECT_EQ(r.racePlayerList.Pack(3), nullptr);
    EXPECT_EQ(r.racePlayerList.Pack(-1), nullptr);
}

TEST_F(ReporterListsTest, CutsceneListsFollowThePrioritiesStably)
{
    PursuitReporter& r = reporter();
    // Only three competitors are placed, yet the full cutscene list below holds all eight.
    Place(1, true);
    Place(4, true);
    Place(0, false, kCompetitorLocalPlayer);
    r.BuildCutsceneLists();
    EXPECT_EQ(Order(r.cutscenePlayerList), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7})) << "equal priorities";
    ChallengeResults& results = challengeMode().results;
    // The largest unsigned value must sort last; compared as signed it would be -1 and come first.
    // The ties 2 (competitors 1 and 4) and 5 (competitors 0 and 2) test that index order is kept.
    const uint32_t priority[8] = {5, 2, 5, 0, 2, 9, 0xFFFFFFFFu, 1};
    for (int32_t c = 0; c < 8; ++c)
        results.cutscenePriority[c] = priority[c];
    r.BuildCutsceneLists();
    EXPECT_EQ(Order(r.cutscenePlayerList), (std::vector<int32_t>{3, 7, 1, 4, 0, 2, 5, 6}))
        << "ascending and unsigned; equal ones keep index order";
    // Both side lists keep the relative order of the full list: taking 1 and 4 out of {3, 7, 1, 4,
    // 0, 2, 5, 6} leaves the racer list.
    EXPECT_EQ(Order(r.cutsceneCopList), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(Order(r.cutsceneRacerList), (std::vector<int32_t>{3, 7, 0, 2, 5, 6})) << "everyone else, taking part or not";
}
} // namespace competitor_list_vm_test
