#include "gamelogic/screens/screen_links.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "gamelogic/managers/managers_test_support.h"
#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/progression/progression_test_world.h"
#include "gamelogic/pursuit/weapons/weapons_test_support.h"
#include "core/text/string_crc_constant.h"
#include "gamelogic/vantix_game_report.h"
#include "player/save/event_stats.h"
#include "player/save/profile_database.h"
#include "racecar/race_car_module.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/vehicle_list.h"
#include "ui/pages/carousel_view_models.h"
#include "ui/viewmodels/events_data_source.h"
#include "ui/viewmodels/player_list_view_model.h"
#include "ui/viewmodels/progression_view_model.h"
#include "ui/viewmodels/unlocks_view_model.h"

namespace screen_links_unlocks_test
{
using managers_test::TableData;

// The screens' links over a loaded unlock table: racer unlocks 1 (asset 101, bounty 100) and 2
// (102, 200), cop unlock 3 (103, 300), the first two ranks; the racer profile holds 150.
class ScreenLinksUnlocks : public mode_test::GameLogicWorld
{
protected:
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        AddCompetitor(0, kCompetitorLocalPlayer, false, 0);
        module->saveGame.StartFreshProfile();
        career.Attach(module.get());
        // Ranks unlock by bounty alone, without being revealed first.
        career.AddRank(101, 1, false);
        career.AddRank(102, 2, false);
        module->unlocks.table = data.UnlockTable(
            {{.unlockId = 1, .asset = 101, .threshold = 100, .careerKind = UnlockManager::kRacerOnly},
             {.unlockId = 2, .asset = 102, .threshold = 200, .careerKind = UnlockManager::kRacerOnly},
             {.unlockId = 3, .asset = 103, .threshold = 300, .careerKind = UnlockManager::kCopOnly}});
        ASSERT_TRUE(module->unlocks.BuildIndexes());
        career.SetBounty(false, 150);
        module->unlocks.Invalidate();
        module->unlocks.Update();
        InstallScreenLinks(module.get());
    }
    void TearDown() override
    {
        InstallScreenLinks(nullptr);
        GameLogicWorld::TearDown();
    }
    TableData data;
    progression_test::CareerFixture career;
};

TEST_F(ScreenLinksUnlocks, UnlockStateBountiesAndTheNextUnlock)
{
    const auto& u = UnlocksWorld::GetLinks();
    const auto& e = EventsWorld::GetLinks();
    const auto& p = ProgressionWorld::GetLinks();
    for (auto isUnlocked : {u.isUnlocked, e.isUnlocked, p.isUnlocked})
    {
        ASSERT_NE(isUnlocked, nullptr);
        EXPECT_EQ(isUnlocked(101), module->unlocks.IsUnlocked(101));
        EXPECT_TRUE(isUnlocked(101));
        EXPECT_FALSE(isUnlocked(102));
    }
    EXPECT_TRUE(u.hasUnlockEntries(103));
    EXPECT_FALSE(u.hasUnlockEntries(999));
    EXPECT_EQ(u.unlockBounty(102), 200);
    EXPECT_EQ(p.unlockBounty(103), 300);
    EXPECT_EQ(e.lockedChallengesForEvent(101), module->unlocks.CountLockedChallengesForEvent(101));
    EXPECT_EQ(u.newUnlockCount(false), module->unlocks.CountNewUnlocks(false));
    for (int32_t i = 0; i < u.newUnlockCount(false); ++i)
        EXPECT_EQ(u.newUnlock(false, i), module->unlocks.GetNewUnlock(false, i));
    uint32_t id = 0, asset = 0;
    ASSERT_TRUE(u.nextUnlock(false, 0, 0, &id, &asset));
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(asset, 101u);
    ASSERT_TRUE(u.nextUnlock(false, 0, 1, &id, &asset));
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(asset, 102u);
    EXPECT_FALSE(u.nextUnlock(false, 0, 2, &id, &asset));
    ASSERT_TRUE(u.nextUnlock(true, 0, 0, &id, &asset));
    EXPECT_EQ(asset, 103u);

    // Through the unlocks view model: the next rank-less unlock walk stops at the end.
    DovViewModels::UnlocksViewModel* model = new DovViewModels::UnlocksViewModel;
    model->module = module.get();
    UnlocksWorld::GetLinks().isRank = [](uint32_t asset) { return asset == 102; };
    EXPECT_EQ(model->GetNextRankUnlock(0, 0), 102u);
    EXPECT_EQ(model->GetNextRankUnlock(0, 2), 0u);
    delete model;
}
TEST_F(ScreenLinksUnlocks, TheGameProgressionFeedsRanksBountiesMedalsAndCareers)
{
    // Racer ranks 1 (101, unlocked at 150) and 2 (102, locked until 200) and 3 (202, no entries:
    // unlocked); cop ranks up to 4 (no entries).
    career.AddRank(202, 3, false);
    for (int32_t r = 1; r <= 4; ++r)
        career.AddRank(uint32_t(300 + r), r, true);
    career.SetBounty(true, 700);
    module->unlocks.Invalidate();
    VantixGameReport& report = module->saveGameOnline.report;
    report.stats.bounty = 55;
    // The careers' groups: police {21}, racer {11, 12}, police {31}, then an entry that is no
    // data record.
    ASSERT_TRUE(managers_test::LoadEventGroups(
        *module, data.Table({data.AddGroup({.key = 4, .cop = true, .events = {21}}),
                             data.AddGroup({.key = 5, .cop = false, .events = {11, 12}}),
                             data.AddGroup({.key = 6, .cop = true, .events = {31}}), data.AddKeyed(7)})));
    career.Gold(21, true);
    career.Gold(12, false);
    const auto& p = ProgressionWorld::GetLinks();
    EXPECT_EQ(p.currentRank(false), 3) << "the largest unlocked rank, past the locked 2";
    EXPECT_EQ(p.currentRank(true), 4);
    EXPECT_EQ(p.profileBounty(false), 150);
    EXPECT_EQ(p.profileBounty(true), 700);
    EXPECT_EQ(p.eventBounty(), 55);
    EXPECT_EQ(p.eventSide(), -1);
    report.active = 1;
    EXPECT_EQ(p.eventSide(), 0);
    report.stats.side = 1;
    EXPECT_EQ(p.eventSide(), 1);
    EXPECT_EQ(UnlocksWorld::GetLinks().eventSide(), 1);
    ASSERT_EQ(p.eventGroupCount(), 4u);
    const struct
    {
        bool cop;
        std::vector<uint32_t> events;
    } groups[3] = {{true, {21}}, {false, {11, 12}}, {true, {31}}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        bool cop = !groups[i].cop;
        const uint32_t* events = nullptr;
        uint32_t count = 0;
        ASSERT_TRUE(p.eventGroup(i, &cop, &events, &count));
        EXPECT_EQ(cop, groups[i].cop);
        ASSERT_EQ(count, groups[i].events.size());
        EXPECT_EQ(std::vector<uint32_t>(events, events + count), groups[i].events);
    }
    bool cop = true;
    const uint32_t* events = nullptr;
    uint32_t count = 0;
    EXPECT_FALSE(p.eventGroup(3, &cop, &events, &count)) << "no data record";
    EXPECT_FALSE(p.eventGroup(4, &cop, &events, &count)) << "past the table";
    EXPECT_EQ(p.award(21, true), 1u);
    EXPECT_EQ(p.award(21, false), 0u);
    EXPECT_EQ(p.award(12, false), 1u);
    EXPECT_EQ(EventsWorld::GetLinks().medal(21, EventsWorld::kCopSide), 1u);
    EXPECT_EQ(EventsWorld::GetLinks().medal(21, EventsWorld::kRacerSide), 0u);
    EXPECT_TRUE(UnlocksWorld::GetLinks().isRank(101));
    EXPECT_FALSE(UnlocksWorld::GetLinks().isRank(103));
    EXPECT_TRUE(UnlocksWorld::GetLinks().isEvent(31));
    EXPECT_FALSE(UnlocksWorld::GetLinks().isEvent(101));
}
TEST_F(ScreenLinksUnlocks, TheCarouselItemsReadTheUnlocksAndTheMedals)
{
    career.Gold(21, true);
    Browser::CarouselItemViewModel item;
    item.Reset();
    item.headline = 4711;
    item.eventId = 101;
    EXPECT_EQ(Browser::GetHeadline(item), 4711u) << "an unlocked event shows its headline";
    EXPECT_FALSE(Browser::IsLocked(item));
    item.eventId = 102;
    EXPECT_EQ(Browser::GetHeadline(item), 251241u) << "a locked event shows the locked headline";
    EXPECT_TRUE(Browser::IsLocked(item));
    // New: no medal of the event in the item's own career.
    item.eventId = 21;
    item.careerSide = 1;
    EXPECT_FALSE(Browser::IsNew(item)) << "gold in the cop career";
    item.careerSide = 0;
    EXPECT_TRUE(Browser::IsNew(item)) << "no medal in the racer career";
    item.eventId = 12;
    EXPECT_TRUE(Browser::IsNew(item));
    career.Gold(12, false);
    EXPECT_FALSE(Browser::IsNew(item)) << "the medal once it is won";
    EXPECT_EQ(Browser::GetDestination(item), nullptr) << "an item without a definition";

    // The links go with the module: every item is locked and new again.
    InstallScreenLinks(nullptr);
    item.eventId = 101;
    EXPECT_TRUE(Browser::IsLocked(item));
    item.eventId = 12;
    EXPECT_TRUE(Browser::IsNew(item));
}
TEST_F(ScreenLinksUnlocks, ACarTierIsUnlockedByAnUnlockedSelectableCarOfItsSide)
{
    // Car 101 (racer, tier 1, selectable, unlocked), 103 (cop, tier 1, selectable, locked),
    // 999 (cop, tier 2, selectable, no entries).
    loader_test::LowBlock block(4096);
    uint8_t* low = block.Base();
    std::memset(low, 0, 4096);
    auto* entry = new (low) ResourceEntry();
    auto* list = reinterpret_cast<VehicleList*>(low + 128);
    auto* vehicles = reinterpret_cast<VehicleListEntry*>(low + 256);
    const uint32_t ids[3] = {101, 103, 999};
    const uint8_t flags[3] = {0x2, 0x3, 0x3};
    const int16_t tiers[3] = {1, 1, 2};
    for (uint32_t i = 0; i < 3; ++i)
    {
        vehicles[i].id = ids[i];
        vehicles[i].flags[0] = flags[i];
        vehicles[i].tier = tiers[i];
    }
    list->vehicleCount = 3;
    list->vehicles.Set(vehicles);
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(list));
    DovResource::THandle handle;
    handle.entry.Set(entry);
    ASSERT_TRUE(raceCars->vehicleList.AddList(handle));
    const auto& e = EventsWorld::GetLinks();
    EXPECT_TRUE(e.hasUnlockedCarOfTier(1, EventsWorld::kRacerSide));
    EXPECT_FALSE(e.hasUnlockedCarOfTier(1, EventsWorld::kCopSide));
    EXPECT_FALSE(e.hasUnlockedCarOfTier(2, EventsWorld::kCopSide)) << "no unlock entries";
    EXPECT_FALSE(e.hasUnlockedCarOfTier(2, EventsWorld::kRacerSide));
    // Not selectable: no longer counts.
    vehicles[0].flags[0] = 0x0;
    EXPECT_FALSE(e.hasUnlockedCarOfTier(1, EventsWorld::kRacerSide));
    // The cop car unlocked once the cop bounty reaches it (a rank, so no reveal).
    career.AddRank(103, 1, true);
    career.SetBounty(true, 300);
    module->unlocks.Invalidate();
    EXPECT_TRUE(e.hasUnlockedCarOfTier(1, EventsWorld::kCopSide));
    raceCars->vehicleList.Release();
}
} // namespace screen_links_unlocks_test

namespace screen_links_unlocks_test
{
// The career screens' ranks, profile facts and milestone levels, read from the progression, the
// profile and the milestones.
TEST_F(ScreenLinksUnlocks, TheCareerScreensReadRanksProfileFactsAndMilestoneLevels)
{
    // Racer ranks 1 (asset 101, 100) and 2 (102, 200) from the fixture; cop ranks 1 (103, 300)
    // and 4 (no unlock entries), each with a name text.
    career.AddRank(103, 1, true, 61001);
    career.AddRank(404, 4, true, 61004);
    module->unlocks.Invalidate();
    const auto& p = ProgressionWorld::GetLinks();
    const struct
    {
        int32_t rank;
        bool cop;
        bool exists;
        int32_t bounty;
        uint32_t name;
    } ranks[] = {{1, false, true, 100, 0},    {2, false, true, 200, 0}, {3, false, false, 0, 0},
                 {1, true, true, 300, 61001}, {2, true, false, 0, 0},   {4, true, true, 0, 61004}};
    for (const auto& r : ranks)
    {
        SCOPED_TRACE(testing::Message() << "rank " << r.rank << (r.cop ? " cop" : " racer"));
        EXPECT_EQ(p.hasRank(r.rank, r.cop), r.exists);
        EXPECT_EQ(p.rankBounty(r.rank, r.cop), r.bounty);
        EXPECT_EQ(p.rankName(r.rank, r.cop), r.name);
    }
    EXPECT_EQ(p.highestRank(false), 2);
    EXPECT_EQ(p.highestRank(true), 4);
    EXPECT_EQ(p.topBounty(false), 200);
    EXPECT_EQ(p.topBounty(true), 300);
    EXPECT_EQ(p.rankForBounty(100, false), 1);
    EXPECT_EQ(p.rankForBounty(199, false), 1);
    EXPECT_EQ(p.rankForBounty(200, false), 2);
    EXPECT_EQ(p.rankForBounty(5000, false), 2);
    const auto& u = UnlocksWorld::GetLinks();
    EXPECT_EQ(u.rankNameForBounty(300, true), 61001u);
    EXPECT_EQ(u.rankNameForBounty(299999, true), 61001u) << "rank 4 has no unlock bounty of its own";

    module->progression.recommendationIsNew = 1;
    EXPECT_TRUE(p.recommendationIsNew());
    module->progression.recommendationIsNew = 0;
    EXPECT_FALSE(p.recommendationIsNew());

    // The profile's time played per side ("MTPC" cop, "MTCR" racer, in seconds) and its date.
    SaveGameInterface& profile = module->saveGame.profile;
    profile.SetStat(0x4350544Du, 90);
    profile.SetStat(0x5243544Du, 7);
    EXPECT_EQ(p.timePlayed(true), 90000000);
    EXPECT_EQ(p.timePlayed(false), 7000000);
    DateTime start;
    start.SetUnixTime(1700000000u);
    profile.SetDate(start);
    DateTime read;
    ASSERT_TRUE(p.creationDate(&read));
    EXPECT_EQ(read.GetUnixTime(), 1700000000u);

    // Milestones of type 3: two definitions with 3 and 2 levels, none reached yet.
    career.AddMilestone({.id = 9001, .type = 3, .levels = {{10, 1}, {20, 2}, {30, 3}}});
    career.AddMilestone({.id = 9002, .type = 3, .levels = {{5, 1}, {6, 2}}});
    career.AddMilestone({.id = 9003, .type = 4, .levels = {{5, 1}}});
    EXPECT_EQ(p.levelsTotal(3), 5u);
    EXPECT_EQ(p.levelsTotal(4), 1u);
    EXPECT_EQ(p.levelsReached(3), 0u);

    // No road data: no shortcuts.
    EXPECT_EQ(p.shortcutsFound(), 0);
    EXPECT_EQ(p.shortcutsTotal(), 0);
}
} // namespace screen_links_unlocks_test

namespace screen_links_unlocks_test
{
// The event browser reads the profile's events (played, best time) and the roads' names.
TEST_F(ScreenLinksUnlocks, TheEventBrowserReadsThePlayedEventsTheirBestTimesAndTheOnlineGame)
{
    ProfileQuery query("events");
    query.AddKey("event_id", kProfileInt32, 12);
    query.AddUpdate("success", kProfileBool, 1, kProfileOr);
    query.AddUpdate("time", kProfileInt64, 83250000, kProfileSet);
    ASSERT_TRUE(module->saveGame.profile.RunUpdate(query));
    // Played but not finished: a row without success has no best time.
    ProfileQuery failed("events");
    failed.AddKey("event_id", kProfileInt32, 13);
    failed.AddUpdate("time", kProfileInt64, 1000, kProfileSet);
    ASSERT_TRUE(module->saveGame.profile.RunUpdate(failed));

    const auto& e = EventsWorld::GetLinks();
    EXPECT_TRUE(e.isPlayed(12));
    EXPECT_TRUE(e.isPlayed(13));
    EXPECT_FALSE(e.isPlayed(14));
    int64_t best = -5;
    ASSERT_TRUE(e.bestTime(12, &best));
    EXPECT_EQ(best, 83250000);
    best = -5;
    EXPECT_FALSE(e.bestTime(13, &best));
    EXPECT_FALSE(e.bestTime(14, &best));
    EXPECT_EQ(best, -5) << "left alone without a time";
    EXPECT_EQ(e.roadName(1), 0u) << "no road data";

    // No network module: no online game, no players, no attributes.
    const auto& p = PlayerScreensWorld::GetLinks();
    EXPECT_FALSE(e.inOnlineGame());
    EXPECT_FALSE(p.inOnlineGame());
    EXPECT_EQ(p.onlinePlayerCount(), 0);
    EXPECT_EQ(p.gameAttribute("GAMEMODE"), nullptr);
}
} // namespace screen_links_unlocks_test

namespace screen_links_unlocks_test
{
// The career screens count the cars the profile has driven and the cop career's busts: the
// profile's as the end of an event writes them, and those of the event in progress, which the
// unlocks screen adds while that event is played as cop.
TEST_F(ScreenLinksUnlocks, DrivenCarsAndBustsAreTheProfilesAndTheRunningEvents)
{
    const auto& p = ProgressionWorld::GetLinks();
    const auto& u = UnlocksWorld::GetLinks();
    ASSERT_NE(p.wasDriven, nullptr);
    ASSERT_NE(u.profileBusts, nullptr);
    ASSERT_NE(u.eventBusts, nullptr);
    EXPECT_FALSE(p.wasDriven(61));
    EXPECT_EQ(u.profileBusts(), 0);
    EXPECT_EQ(u.eventBusts(), 0);

    // Two events over: as cop in car 61 with 2 busts, as racer in car 62 with 5.
    SaveGameInterface& profile = module->saveGame.profile;
    VantixStats cop;
    cop.side = 1;
    cop.busts = 2;
    cop.vehicleId = 61;
    cop.time = 30000000;
    WriteStatsToProfile(profile, cop, {}, 100000);
    VantixStats racer = cop;
    racer.side = 0;
    racer.busts = 5;
    racer.vehicleId = 62;
    WriteStatsToProfile(profile, racer, {}, 100000);
    const struct
    {
        uint32_t vehicle;
        bool driven;
    } cars[] = {{61, true}, {62, true}, {63, false}, {0, false}};
    for (const auto& c : cars)
        EXPECT_EQ(p.wasDriven(c.vehicle), c.driven) << "car " << c.vehicle;
    EXPECT_EQ(u.profileBusts(), 2) << "the cop career's, not the racer's";

    DovViewModels::UnlocksViewModel* screen = new DovViewModels::UnlocksViewModel;
    screen->module = module.get();
    EXPECT_EQ(screen->BustCount(), 2) << "no event in progress";
    // A cop event in progress with three busts of the local player's and one that is not.
    VantixGameReport& report = module->saveGameOnline.report;
    report.Start(4001, 0, 0, 1, false);
    for (const bool local : {true, false, true, true})
        report.stats.Bust(false, true, false, 0, local);
    EXPECT_EQ(u.eventBusts(), 3);
    EXPECT_EQ(screen->BustCount(), 5);
    report.Stop(false);
    EXPECT_EQ(u.eventBusts(), 0) << "the event is over";
    EXPECT_EQ(screen->BustCount(), 2);
    // As racer the event's busts are not the cop career's.
    report.Start(4002, 0, 0, 0, false);
    report.stats.Bust(true, false, false, 0, true);
    EXPECT_EQ(u.eventBusts(), 1);
    EXPECT_EQ(screen->BustCount(), 2);
    report.Stop(false);
    delete screen;
}
} // namespace screen_links_unlocks_test

namespace screen_links_unlocks_test
{
// A weapon unlock is a weapon level's: the asset names one of the levels of a definition of the
// weapons list, and the screen shows that definition's name. The racer spike strip's first level
// here is the racer unlock 2 (asset 102).
TEST_F(ScreenLinksUnlocks, AWeaponLevelsUnlockShowsItsWeaponsName)
{
    WeaponsManager* weapons = module->modes.weaponsManager;
    ASSERT_NE(weapons, nullptr);
    const auto& u = UnlocksWorld::GetLinks();
    ASSERT_NE(u.isWeapon, nullptr);
    ASSERT_NE(u.weaponName, nullptr);
    EXPECT_FALSE(u.isWeapon(7101)) << "no definitions yet";
    weapons_test::WeaponData weaponData;
    weapons_test::DefinitionSpec emp;
    emp.levels[0] = 7101;
    emp.levels[1] = 7102;
    emp.nameText = 61201;
    weapons_test::DefinitionSpec strip;
    strip.levels[0] = 102;
    strip.levels[2] = 7203;
    strip.nameText = 61202;
    weapons->definitions[WeaponType::CopEMP] = weaponData.Definition(emp);
    weapons->definitions[WeaponType::RacerSpikeStrip] = weaponData.Definition(strip);
    const struct
    {
        uint32_t asset;
        bool weapon;
        uint32_t name;
    } assets[] = {{7101, true, 61201}, {7102, true, 61201}, {102, true, 61202}, {7203, true, 61202},
                  {7202, false, 0},    {101, false, 0},     {0, false, 0}};
    for (const auto& a : assets)
    {
        EXPECT_EQ(u.isWeapon(a.asset), a.weapon) << a.asset;
        EXPECT_EQ(u.weaponName(a.asset), a.name) << a.asset;
    }

    DovViewModels::UnlocksViewModel* screen = new DovViewModels::UnlocksViewModel;
    screen->module = module.get();
    screen->SetCurrentWeaponUnlock(102);
    EXPECT_EQ(screen->weaponName, 61202u);
    EXPECT_EQ(screen->weaponBounty, 200) << "the racer unlock's bounty";
    EXPECT_EQ(screen->GetNextWeaponUnlock(0, 0), 102u) << "the first racer entry that is a weapon's";
    screen->SetCurrentWeaponUnlock(0);
    EXPECT_EQ(screen->weaponName, 0u);
    delete screen;
    weapons->definitions[WeaponType::CopEMP] = DovResource::THandle{};
    weapons->definitions[WeaponType::RacerSpikeStrip] = DovResource::THandle{};
}
} // namespace screen_links_unlocks_test

namespace screen_links_unlocks_test
{
// The career screens name their milestones: "Busts" of the cop milestones (type 2) is the cop
// busts milestone, its value the profile's cop busts over every mode, its thresholds its levels.
TEST_F(ScreenLinksUnlocks, TheCareerScreensMilestonesAreTheDefinitionsTheirNamesStandFor)
{
    const auto& p = ProgressionWorld::GetLinks();
    ASSERT_NE(p.milestone, nullptr);
    const uint32_t busts = DovCore::StringCrc32Constant("Busts");
    ProgressionWorld::Milestone m;
    EXPECT_FALSE(p.milestone(busts, 2, false, &m)) << "no definition yet";
    career.AddMilestone({.id = 745176, .type = 2, .levels = {{5, 100}, {10, 200}, {20, 300}}});
    career.AddMilestone({.id = 745181, .type = 3, .levels = {{1, 100}}});
    career.AddMilestone({.id = 745194, .type = 0, .levels = {{1, 100}}});
    VantixStats cop;
    cop.side = 1;
    cop.modeId = 256262;
    cop.busts = 7;
    WriteStatsToProfile(module->saveGame.profile, cop, {}, 100000);

    ASSERT_TRUE(p.milestone(busts, 2, false, &m));
    EXPECT_EQ(m.value, 7);
    ASSERT_EQ(m.levelCount, 3u);
    EXPECT_EQ(m.thresholds[0], 5);
    EXPECT_EQ(m.thresholds[1], 10);
    EXPECT_EQ(m.thresholds[2], 20);
    ProgressionWorld::Milestone wrecks;
    ASSERT_TRUE(p.milestone(DovCore::StringCrc32Constant("CopWrecks"), 3, false, &wrecks));
    EXPECT_EQ(wrecks.value, 0) << "the racer career's busts";
    EXPECT_EQ(wrecks.levelCount, 1u);
    const struct
    {
        const char* name;
        int32_t type;
        bool second;
        const char* why;
    } none[] = {
        {"Busts", 3, false, "the racers' milestones have no Busts"},
        {"SpikeStrips", 2, false, "named, but its definition is not in the list"},
        {"Bust", 2, false, "no such name"},
        {"DistanceDriven", 0, true, "a driving milestone's second definition"},
    };
    for (const auto& n : none)
    {
        ProgressionWorld::Milestone out;
        EXPECT_FALSE(p.milestone(DovCore::StringCrc32Constant(n.name), n.type, n.second, &out)) << n.why;
    }
    ASSERT_TRUE(p.milestone(DovCore::StringCrc32Constant("DistanceDriven"), 0, false, &m)) << "its first";
}
} // namespace screen_links_unlocks_test

namespace screen_links_unlocks_test
{
// The event browser's events are the challenge instances by number: each read gives that
// event's own record, kept at one address from its first read on; a number with no instance has
// none.
TEST_F(ScreenLinksUnlocks, EachEventIsItsOwnInstanceKeptFromItsFirstRead)
{
    career.AddInstance(4101);
    career.AddInstance(4102);
    const auto& e = EventsWorld::GetLinks();
    ASSERT_NE(e.findEvent, nullptr);
    const EventsWorld::Event* first = e.findEvent(4101);
    const EventsWorld::Event* second = e.findEvent(4102);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->id, 4101u);
    EXPECT_EQ(second->id, 4102u) << "not the record read before it";
    EXPECT_NE(first, second);
    EXPECT_EQ(e.findEvent(4101), first) << "kept from its first read";
    EXPECT_EQ(e.findEvent(4102), second);
    EXPECT_EQ(e.findEvent(4103), nullptr) << "no such instance";
}
} // namespace screen_links_unlocks_test
