/*
 * Checks the report sources against a running module, both directly and through what is built on
 * them: the play time totals and the driver details record. The first fixture uses the pursuit
 * world to cover the local competitor, online friends and stale unlocks. The second adds career,
 * road and weapon data, fills each manager with small known values and compares the finished
 * record with totals worked out by hand. Values are chosen so that reading the wrong side, index
 * or manager changes a result.
 */
#include "gamelogic/game_report_sources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "gamelogic/managers/managers_test_support.h"
#include "gamelogic/progression/progression_test_world.h"
#include "gamelogic/pursuit/pursuit_test_world.h"
#include "gamelogic/pursuit/weapons/weapons_test_support.h"
#include "gamelogic/roads/road_test_support.h"
#include "network/online_state_seam.h"
#include "platform/virtual_memory.h"
#include "resource/vehicle_list.h"

namespace game_report_sources_test
{
using mode_test::Session;

class ModuleReportSourcesTest : public pursuit_test::PursuitWorldTest
{
protected:
    // A reference into the module's own report, so each check sees the latest update without
    // fetching the totals again.
    VantixPersistentStats& Played() { return module->saveGameOnline.report.persistentStats; }
};

TEST_F(ModuleReportSourcesTest, PlayTimeCountsOnTheLocalCompetitorsSideWhileItTakesPart)
{
    module->saveGameOnline.Update(0.5f);
    EXPECT_EQ(Played().racerPlayTime, 0u) << "no local competitor";
    EXPECT_EQ(Played().copPlayTime, 0u);

    // The last argument is the game player's number; the competitor's own slot is 2, which the
    // checks below use to reach its record.
    Racer(2, kCompetitorLocalPlayer, 0);
    module->saveGameOnline.Update(0.5f);
    EXPECT_EQ(Played().racerPlayTime, 0u) << "active, but not taking part in an event";
    // Joining the challenge is the one thing that changes here, so the time counted from now on is
    // due to it alone.
    ASSERT_TRUE(module->competitors.records[2].participant.SetUp(module->challenges.challenge));
    module->saveGameOnline.Update(0.25f);
    // This step is 16666.6 microseconds, which adds 16666; rounding would add 16667 and fail the
    // check below.
    module->saveGameOnline.Update(0.0166666f);
    EXPECT_EQ(Played().racerPlayTime, 250000u + 16666u) << "truncated microseconds";
    EXPECT_EQ(Played().copPlayTime, 0u);

    // Changing side in the middle of the event sends later time to the other total and leaves the
    // 266666 already earned where it is.
    module->competitors.records[2].isCop = 1;
    module->saveGameOnline.Update(1.5f);
    EXPECT_EQ(Played().copPlayTime, 1500000u);
    EXPECT_EQ(Played().racerPlayTime, 266666u);

    // The two ways to stop playing are tried one at a time: first an active competitor outside the
    // event, then one set up in it again but inactive. Both must leave the cop total at 1500000.
    module->competitors.records[2].participant.Reset();
    module->saveGameOnline.Update(1.0f);
    EXPECT_EQ(Played().copPlayTime, 1500000u) << "out of the event";
    ASSERT_TRUE(module->competitors.records[2].participant.SetUp(module->challenges.challenge));
    module->competitors.records[2].active = 0;
    module->saveGameOnline.Update(1.0f);
    EXPECT_EQ(Played().copPlayTime, 1500000u) << "an inactive competitor does not play";
}

// Each step removes one reason for the answer 0, so the id appears only once the session, the
// friend list and the matching name are all there.
TEST_F(ModuleReportSourcesTest, AFriendIsFoundByTheCompetitorsGamePlayerOnlyOnline)
{
    // Competitor 1 has game player 4: the numbers differ so that using one in place of the other
    // would miss the player.
    Racer(1, kCompetitorRemotePlayer, 4);
    Racer(2, kCompetitorAI);
    GamePlayer player{0x00000FEDCBA98765ull, "Kerbside", 3, true};
    // The hook makes AddPlayer place this player in slot 4. It is cleared straight after, and the
    // player added later lands in slot 0.
    network->GetPlayerSlots().localPlayerIndex = [] { return 4; };
    network->GetPlayerSlots().AddPlayer(&player);
    network->GetPlayerSlots().localPlayerIndex = nullptr;
    EXPECT_EQ(FindFriendUserId(*module, 1), 0u) << "offline";
    SetSession(Session::kHost);
    EXPECT_EQ(FindFriendUserId(*module, 1), 0u) << "no friend list";
    SeamFriendList seam(*network);
    seam.Present();
    // A friend list that holds only somebody else must not be enough.
    seam.Add(7, "Someone");
    EXPECT_EQ(FindFriendUserId(*module, 1), 0u) << "not a friend";
    seam.Add(0x00000FEDCBA98765ull, "Kerbside");
    EXPECT_EQ(FindFriendUserId(*module, 1), 0x00000FEDCBA98765ull);
    EXPECT_EQ(FindFriendUserId(*module, 2), 0u) << "an AI driver has no player";
    // Guards the lower bound of the player check, since treating 0 as no player would lose this
    // friend.
    Racer(3, kCompetitorRemotePlayer, 0);
    GamePlayer first{0x0000000012345678ull, "Roundabout", 0, true};
    network->GetPlayerSlots().AddPlayer(&first);
    seam.Add(0x0000000012345678ull, "Roundabout");
    EXPECT_EQ(FindFriendUserId(*module, 3), 0x0000000012345678ull) << "game player 0 is a player too";
    Racer(4, kCompetitorRemotePlayer, 6);
    EXPECT_EQ(FindFriendUserId(*module, 4), 0u) << "no game player in that slot";
    EXPECT_EQ(FindFriendUserId(*module, 9), 0u) << "no competitor";
    EXPECT_EQ(FindFriendUserId(*module, -1), 0u);
    // Both players are locals handed over by address, so the slots are emptied while they still
    // exist.
    network->GetPlayerSlots().Clear();
}

TEST_F(ModuleReportSourcesTest, TheModeIdAndTheUnlocksRecomputed)
{
    EXPECT_EQ(module->reportSources.GetCurrentModeId(), 0u) << "no current mode";
    Racer(0, kCompetitorLocalPlayer, 0);
    // Brings the unlocks up to date first, so that the staleness seen below can only come from
    // RecomputeUnlocks.
    module->unlocks.Update();
    ASSERT_FALSE(module->unlocks.IsStale());
    module->reportSources.RecomputeUnlocks();
    EXPECT_TRUE(module->unlocks.IsStale()) << "recomputed at the next look";
}

// The career summary filled from the managers' own state: the milestones' definitions and the
// profile's driving totals, the careers' event lists and medals, the road data's shortcuts with
// the profile's found flags, and the weapon definitions with their unlocked levels.
class CareerSummaryTest : public weapons_test::WeaponsTest
{
protected:
    void SetUp() override
    {
        WeaponsTest::SetUp();
        RoadWorld::ResetLinks();
        // The base set-up may already have built the mode manager; it is built here only when
        // there is no weapons manager yet.
        if (module->modes.weaponsManager == nullptr)
            module->ConstructModeManager();
        career.Attach(module.get());
        module->milestones.Construct(module.get());
    }
    void TearDown() override
    {
        // The override points at road data built in this fixture's arena, so it is dropped before
        // the arena goes.
        module->roads.dataOverride = nullptr;
        RoadWorld::ResetLinks();
        WeaponsTest::TearDown();
    }
    // Installs a weapon whose three levels are opened by the given unlock ids; 0 stands for a
    // level the weapon does not have.
    void Weapon(uint32_t type, uint32_t first, uint32_t second, uint32_t third)
    {
        weapons_test::DefinitionSpec d;
        d.levels[0] = first;
        d.levels[1] = second;
        d.levels[2] = third;
        Install(type, d);
    }

    progression_test::CareerFixture career;
    // Holds the built road data for the whole test, longer than the builder that fills it.
    roads_test::LowArena memory;
};

TEST_F(CareerSummaryTest, TheSummaryReadsEveryManager)
{
    // Milestones (threshold, bounty) over the profile's driving totals.
    career.AddMilestone({.id = 745195, .type = 0, .levels = {{3, 40}, {5, 60}, {6, 70}}});
    // The drift total of 250 lies between 200 and 300, so two levels are passed and 300 comes
    // next.
    career.AddMilestone({.id = 745188, .type = 0, .levels = {{100, 1}, {200, 1}, {300, 1}}});
    // Four near misses meet the threshold of 4 exactly, which counts as reached and leaves 40 as
    // the next.
    career.AddMilestone({.id = 745192, .type = 1, .levels = {{4, 10}, {40, 20}}});
    career.AddMilestone({.id = 745186, .type = 1, .levels = {{10, 5}, {15, 5}, {20, 5}}});
    // No total is set for this one, so its value stays 0, no level is passed and the next
    // threshold is the first, 10.
    career.AddMilestone({.id = 745176, .type = 2, .levels = {{10, 1}, {20, 1}}});
    // The slipstream total of 7 passes 5 but not 9, which makes one level now; the second fill
    // raises it to 9.
    career.AddMilestone({.id = 745189, .type = 3, .levels = {{5, 10}, {9, 20}}});
    const std::pair<const char*, uint64_t> driving[] = {
        {"topspeed", 12}, {"oncoming", 31}, {"drift", 250},    {"slipstream", 7}, {"timenos", 3},
        {"nFullnos", 5},  {"nNearmiss", 4}, {"shortcut", 17}, {"distance", 16000}, {"nCrashes", 6}};
    for (const auto& [column, value] : driving)
        career.SetDriving(column, value);

    // Racer events 201..203 (201 and 203 won) in two groups around the cop group of 301 (not won).
    managers_test::TableData groups;
    // The cop group sits between the racer groups, so a racer index has to skip it and still carry
    // on counting to reach 203.
    ASSERT_TRUE(managers_test::LoadEventGroups(
        *module, groups.GroupTable({{.key = 20, .cop = false, .events = {201, 202}},
                                    {.key = 30, .cop = true, .events = {301}},
                                    {.key = 21, .cop = false, .events = {203}}})));
    career.Gold(201, false);
    career.Gold(203, false);

    // Shortcuts 7 and 8, the timed road 9; the profile has been on 7 and 9.
    roads_test::RoadDataBuilder b;
    b.AddRoad({0.0f, 0.0f, 1.0f, 1.0f}, 7, 0, RoadRecord::kShortcut);
    b.AddRoad({0.0f, 0.0f, 1.0f, 1.0f}, 8, 0, RoadRecord::kShortcut);
    b.AddRoad({0.0f, 0.0f, 1.0f, 1.0f}, 9, 0, RoadRecord::kTimed);
    module->roads.dataOverride = b.Build(memory);
    module->roads.dataOverrideBytes = b.bytes;
    module->saveGame.profile.SetShortcutVisited(7, true);
    // Road 9 is marked as found but is no shortcut. Counting the profile's flags alone would give
    // 2 where the record must hold 1.
    module->saveGame.profile.SetShortcutVisited(9, true);
    EXPECT_TRUE(RoadWorld::GetLinks().hasShortcutBeenFound(7)) << "the game's own link reads the profile";
    EXPECT_FALSE(RoadWorld::GetLinks().hasShortcutBeenFound(8));

    // Weapon levels: consecutive unlocked level ids.
    Weapon(WeaponType::RoadBlock, 91, 92, 93);
    Weapon(WeaponType::CopSpikeStrip, 41, 42, 43);
    Weapon(WeaponType::CopEMP, 21, 22, 23);
    Weapon(WeaponType::Helicopter, 11, 0, 0);
    Weapon(WeaponType::Jammer, 81, 82, 83);
    Weapon(WeaponType::RacerSpikeStrip, 31, 32, 33);
    // Only 62 is unlocked below. The run of levels has to start at the first one, so this weapon
    // counts as having none.
    Weapon(WeaponType::RacerEMP, 61, 62, 63);
    Weapon(WeaponType::Overdrive, 51, 52, 53);
    weapons_test::FakeWeapons().unlocked = {91, 92, 21, 22, 23, 11, 81, 31, 32, 33, 62, 51, 52};

    ASSERT_EQ(module->saveGameOnline.report.sources, &module->reportSources) << "the report reads these sources";
    DriverDetails d;
    BuildDriverDetails(d, module->reportSources, module->saveGame.profile);

    EXPECT_EQ(d.shortcutsFound, 1) << "7 only: 8 not found, 9 no shortcut";
    EXPECT_EQ(d.milestoneProgressRace, 5) << "crashes 3 levels, drift 2";
    EXPECT_EQ(d.milestoneProgressPursuit, 2) << "near misses 1 (4 reaches 4), top speed 1";
    EXPECT_EQ(d.milestoneProgressCop, 0);
    EXPECT_EQ(d.milestoneProgressRacer, 1);
    EXPECT_EQ(d.racerGoldEvents, 2);
    EXPECT_EQ(d.copGoldEvents, 0);
    // The share is scaled to 100000 over both careers' events: 2 of 4 is 50000, and the third win
    // below makes it 75000.
    EXPECT_EQ(d.completion, 50000u) << "2 of 4 events";
    // The side's events across its groups, in table order.
    const GameReportSources& sources = module->reportSources;
    EXPECT_EQ(sources.GetChallengeEventCount(false), 3u);
    EXPECT_EQ(sources.GetChallengeEventCount(true), 1u);
    // The fourth entry is one past the list and expects 0.
    const uint32_t racerEvents[4] = {201, 202, 203, 0};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(sources.GetChallengeEvent(false, i), racerEvents[i]) << i;
    EXPECT_EQ(sources.GetChallengeEvent(true, 0), 301u);
    EXPECT_EQ(sources.GetChallengeEvent(true, 1), 0u);
    // The record holds how many levels are open, one more than the source's answer. The road block
    // has 91 and 92 and gets 2, the cop spike strip none, the cop EMP all three and the helicopter
    // its only one.
    const uint8_t copLevels[4] = {2, 0, 3, 1};
    const uint8_t racerLevels[4] = {1, 3, 0, 2};
    for (int w = 0; w < 4; ++w)
    {
        EXPECT_EQ(d.copWeaponLevels[w], copLevels[w]) << w;
        EXPECT_EQ(d.racerWeaponLevels[w], racerLevels[w]) << w;
    }

    // Every pair in the record's order: {value, next}; past the last threshold, or without a
    // milestone, the next one is the largest word.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Top speed and the two time totals are recorded in thousandths together with their
    // thresholds, so 12 with 15 next becomes 12000 and 15000. Drift, distance and the plain counts
    // are kept as they are.
    const MilestoneProgress expected[25] = {
        {0, kNone},    {0, kNone},     {0, kNone}, {0, kNone},  {0, 10},                         // cop
        {0, kNone},    {0, kNone},     {0, kNone}, {0, kNone},  {0, kNone}, {12000, 15000}, {31, kNone}, // driving
        {250, 300},                                                                                // drift
        {7000, 9000},  {3000, kNone},  {5, kNone}, {4, 40},     {17, kNone}, {16000, kNone}, {6, kNone}, // time
        {0, kNone},    {0, kNone},     {0, kNone}, {0, kNone},  {0, kNone}};                      // social
    // The arrays are joined in the order of the table above. The size check comes before the loop
    // because a missing pair would shift all that follow it.
    std::vector<MilestoneProgress> got(std::begin(d.copMilestones), std::end(d.copMilestones));
    got.insert(got.end(), std::begin(d.drivingMilestones), std::end(d.drivingMilestones));
    got.push_back(d.distanceMilestone);
    got.insert(got.end(), std::begin(d.timeMilestones), std::end(d.timeMilestones));
    got.insert(got.end(), std::begin(d.socialMilestones), std::end(d.socialMilestones));
    ASSERT_EQ(got.size(), 25u);
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ(got[i].value, expected[i].value) << "pair " << i;
        EXPECT_EQ(got[i].nextThreshold, expected[i].nextThreshold) << "pair " << i;
    }

    // A second fill after the careers move on: a new threshold passed, a shortcut found.
    career.SetDriving("slipstream", 9);
    module->saveGame.profile.SetShortcutVisited(8, true);
    career.Gold(301, true);
    // Fills the same record again, so values left over from the first fill would show up in the
    // checks below.
    BuildDriverDetails(d, module->reportSources, module->saveGame.profile);
    EXPECT_EQ(d.timeMilestones[0].value, 9000u);
    EXPECT_EQ(d.timeMilestones[0].nextThreshold, kNone) << "9 equals the last threshold";
    EXPECT_EQ(d.milestoneProgressRacer, 2);
    EXPECT_EQ(d.shortcutsFound, 2);
    EXPECT_EQ(d.copGoldEvents, 1);
    EXPECT_EQ(d.completion, 75000u);
}

TEST_F(CareerSummaryTest, WithoutAWeaponsManagerNoLevelIsUnlocked)
{
    GameReportSources& sources = module->reportSources;
    weapons_test::FakeWeapons().unlocked = {91};
    Weapon(WeaponType::RoadBlock, 91, 92, 93);
    // Only the first of the three levels is open, and the source counts levels from 0, so 0 here
    // means the first level and not none.
    EXPECT_EQ(sources.GetWeaponUnlockedLevel(0), 0);
    EXPECT_EQ(sources.GetWeaponUnlockedLevel(8), -1) << "past the eight";
    EXPECT_EQ(sources.GetChallengeEvent(false, 0), 0u) << "an empty list";
    WeaponsManager* kept = module->modes.weaponsManager;
    // The manager is taken away for one call and put back after it, so the tear-down finds the
    // module as it was set up.
    module->modes.weaponsManager = nullptr;
    EXPECT_EQ(sources.GetWeaponUnlockedLevel(0), -1);
    module->modes.weaponsManager = kept;
}

TEST_F(CareerSummaryTest, CarsAreCountedOverTheRaceCarModulesVehicleList)
{
    // Racer 2101 (driven), cop 2102 (driven), racer 2103, and 2104, a police car outside the careers.
    constexpr size_t kBytes = 4096;
    // The resource entry keeps the list's address in 32 bits, so the block must lie low enough for
    // the address to survive the cast.
    uint8_t* low = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    ASSERT_NE(low, nullptr);
    std::memset(low, 0, kBytes);
    auto* entry = new (low) ResourceEntry();
    // One block holds all three parts: the entry at its start, the list at byte 128 and the cars
    // from byte 256. The offsets have to leave room for what comes before them.
    auto* list = reinterpret_cast<VehicleList*>(low + 128);
    auto* vehicles = reinterpret_cast<VehicleListEntry*>(low + 256);
    const uint8_t flags[4] = {0x02, 0x03, 0x02, 0x01};
    for (uint32_t i = 0; i < 4; ++i)
    {
        vehicles[i].id = 2101 + i;
        vehicles[i].flags[0] = flags[i];
    }
    list->vehicleCount = 4;
    list->vehicles.Set(vehicles);
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(list));
    DovResource::THandle handle;
    handle.entry.Set(entry);
    ASSERT_TRUE(raceCars->vehicleList.AddList(handle));
    // Car 2103 is left out, so one of the two racer cars stays undriven. Car 2104 is driven but
    // must not be counted on either side.
    for (uint32_t id : {2101u, 2102u, 2104u})
    {
        ProfileQuery q("carStats");
        q.AddKey("vehicleId", kProfileInt32, id);
        q.AddUpdate("nSelected", kProfileUInt32, 1, kProfileAdd);
        ASSERT_TRUE(module->saveGame.profile.RunUpdate(q));
    }
    const GameReportSources& sources = module->reportSources;
    EXPECT_FALSE(sources.IsVehicleUnlocked(2101)) << "nothing is unlocked without a local player";
    // With the local player every car without unlock entries is unlocked.
    Racer(0, kCompetitorLocalPlayer, 0);
    // The cars sit at indexes 0 to 3, so index 1 is 2102 and index 4 is the first one past the
    // end.
    EXPECT_EQ(sources.GetVehicleCount(), 4u);
    EXPECT_EQ(sources.GetVehicleId(1), 2102u);
    EXPECT_EQ(sources.GetVehicleFlags(1), 0x03);
    EXPECT_EQ(sources.GetVehicleId(4), 0u) << "past the list";
    DriverDetails d;
    BuildDriverDetails(d, sources, module->saveGame.profile);
    // Racer cars 2101 and 2103 are unlocked and only 2101 was driven; 2102 is the one cop car,
    // both unlocked and driven.
    EXPECT_EQ(d.racerCarsUnlocked, 2);
    EXPECT_EQ(d.racerCarsDriven, 1);
    EXPECT_EQ(d.copCarsUnlocked, 1);
    EXPECT_EQ(d.copCarsDriven, 1);
    // The list is released before its memory, since its handle leads into that block. The count
    // below then has to drop to 0 without touching the freed cars.
    raceCars->vehicleList.Release();
    platform::Release(low, kBytes);
    EXPECT_EQ(sources.GetVehicleCount(), 0u);
}
} // namespace game_report_sources_test
