/*
 * Each test fills a GameLogicModuleData by hand, installs it with InstallScreenLinks and checks
 * what the screens' link tables answer, by direct calls and in two tests through view models too.
 * The links keep a bare pointer to the module and read it at each call, so the tests change fields
 * after installing and expect the new answer without installing again. Each test ends by
 * installing null while its module is still alive, because the tables outlive the test's local
 * data.
 */
#include "gamelogic/screens/screen_links.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "app/modules/module_directory.h"
#include "app/modules/module_directory_test_support.h"
#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "resource/binding/binding_manager.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/vehicle_list.h"
#include "ui/viewmodels/events_data_source.h"
#include "ui/viewmodels/leaderboard_view_model.h"
#include "ui/viewmodels/player_list_view_model.h"
#include "ui/viewmodels/progression_view_model.h"
#include "ui/viewmodels/read_path_test_support.h"
#include "ui/viewmodels/unlocks_view_model.h"

namespace screen_links_test
{
using read_path_test::Slot;

TEST(ScreenLinks, PlayerListAndSidesReadTheCompetitors)
{
    auto data = std::make_unique<GameLogicModuleData>();
    // The active slots have gaps on purpose, so that a place in the player list cannot be mistaken
    // for a competitor slot: places 1, 2 and 3 are slots 1, 3 and 6.
    for (int32_t c : {1, 3, 6})
    {
        Competitor& r = data->competitors.records[c];
        r.active = 1;
        r.type = c == 3 ? kCompetitorAI : kCompetitorLocalPlayer;
        r.isCop = c == 6 ? 1 : 0;
        const char16_t name[] = {u'R', char16_t(u'0' + c), 0};
        std::memcpy(r.name, name, sizeof name);
    }
    // A name that fills its buffer to the last unit is cut to 31 units.
    for (uint32_t i = 0; i < Competitor::kNameCapacity; ++i)
        data->competitors.records[6].name[i] = u'x';
    // The count is a field of its own that the competitorCount link returns as it stands, so it
    // has to match the three records marked active above.
    data->competitors.activeCount = 3;
    InstallScreenLinks(data.get());

    // Member order matters here: the block is built before the heap that is laid over it, and
    // destruction runs backwards, so the manager goes first, then the heap, then the memory.
    struct Registry
    {
        Registry() : manager("Game Logic Module", &heap) { EXPECT_TRUE(heap.Init(block.data(), 64 * 1024)); }
        CallerBlock block{64 * 1024};
        MemoryHeap heap;
        DovBinding::BindingManager manager;
    } r;
    DovViewModels::PlayerMenuList list;
    ASSERT_TRUE(list.Init(data.get(), r.manager));
    EXPECT_EQ(read_path_test::ReadPath(r.manager, "PlayerList.NumItems").number, 3);
    // The path's index counts from 1 and the answer is the slot: the second player sits in slot 3.
    // Index 4 is past the three players and gives -1.
    EXPECT_EQ(read_path_test::ReadPath(r.manager, "PlayerList.GetId[2]").number, 3);
    EXPECT_EQ(read_path_test::ReadPath(r.manager, "PlayerList.GetId[4]").number, -1);
    EXPECT_EQ(read_path_test::ReadPath(r.manager, "PlayerList.GetName[1]").text, "R1");
    EXPECT_EQ(read_path_test::ReadPath(r.manager, "PlayerList.GetName[3]").text, std::string(31, 'x'));
    EXPECT_TRUE(list.GetItemFlag(1));
    EXPECT_FALSE(list.GetItemFlag(0));

    // The local competitor's side: none, racer, cop.
    auto& unlocks = UnlocksWorld::GetLinks();
    ASSERT_NE(unlocks.localIsCop, nullptr);
    // False stands both for a racer and for no local competitor at all. Only the localSide links
    // tell the two apart.
    EXPECT_FALSE(unlocks.localIsCop());
    data->competitors.localIndex = 6;
    EXPECT_TRUE(unlocks.localIsCop());
    EXPECT_EQ(EventsWorld::GetLinks().localSide(), EventsWorld::kCopSide);
    data->competitors.localIndex = 1;
    EXPECT_EQ(EventsWorld::GetLinks().localSide(), EventsWorld::kRacerSide);
    // This table passes on the plain -1, 0 or 1, while the events table translates the same value
    // into its own side constants.
    EXPECT_EQ(ProgressionWorld::GetLinks().localSide(), 0);
    data->competitors.localIndex = 2; // not active
    EXPECT_EQ(EventsWorld::GetLinks().localSide(), EventsWorld::kNoSide);
    EXPECT_EQ(ProgressionWorld::GetLinks().localSide(), -1);

    // No unlock table loaded: nothing new, no next unlock.
    EXPECT_EQ(unlocks.newUnlockCount(false), 0);
    // NextUnlock writes its outputs only when it finds an entry, so after a false return they hold
    // whatever the caller put there.
    uint32_t id = 7, asset = 7;
    EXPECT_FALSE(unlocks.nextUnlock(false, 0, 0, &id, &asset));

    // No race cars running: no vehicle list, so no cars, tiers or names.
    EXPECT_EQ(unlocks.vehicleCount(), 0u);
    EXPECT_FALSE(unlocks.isVehicle(7));
    EXPECT_FALSE(EventsWorld::GetLinks().isCopVehicle(7));
    EXPECT_EQ(EventsWorld::GetLinks().vehicleName(7), 0u);
    EXPECT_FALSE(EventsWorld::GetLinks().hasUnlockedCarOfTier(1, EventsWorld::kRacerSide));
    EXPECT_EQ(ProgressionWorld::GetLinks().vehicleCount(), 0u);

    // Weapon levels: none unlocked without a weapons manager or definitions, and the screens show
    // the level plus one.
    EXPECT_EQ(ProgressionWorld::GetLinks().weaponLevel(0), -1);
    // Until now the -1 came from the missing weapons manager. With one built, the same answer has
    // to come from its lookup of the unlocked level.
    data->ConstructModeManager();
    ASSERT_NE(data->modes.weaponsManager, nullptr);
    for (uint32_t w = 0; w < 8; ++w)
        EXPECT_EQ(ProgressionWorld::GetLinks().weaponLevel(w), -1) << w;
    // The link's weapon order has eight places, 0 to 7, so 8 must be turned away before it indexes
    // the array.
    EXPECT_EQ(ProgressionWorld::GetLinks().weaponLevel(8), -1);
    DovViewModels::DriverDetailsDataSource details;
    details.Attach(data.get(), r.manager);
    EXPECT_EQ(read_path_test::ReadPath(r.manager, "DriverDetails.WeaponLevels.WeaponLevelJammer").number, 0);

    InstallScreenLinks(nullptr);
    // Emptied links are null pointers, not functions that answer "none", so a caller has to test a
    // link before calling it.
    EXPECT_EQ(UnlocksWorld::GetLinks().localIsCop, nullptr);
    EXPECT_EQ(PlayerScreensWorld::GetLinks().name, nullptr);
}
TEST(ScreenLinks, VehicleListCarsTiersAndSides)
{
    // Declared first so that it is destroyed last, after the handle and module whose address the
    // directory is given below.
    ModuleDirectorySnapshot saved;
    auto raceCars = std::make_unique<RaceCarModule>();
    ModuleHandle raceCarsHandle{raceCars.get()};
    GetModuleDirectory().SetHandleSlot(HandleSlot::RaceCar, &raceCarsHandle);
    // Four cars behind an entry of their own, by id: 10 racer tier 2 selectable; 11 cop tier 2
    // selectable; 12 racer tier 3 hidden, not selectable; 13 cop tier 65535 (stored -1).
    loader_test::LowBlock block(4096);
    // One zeroed block holds the resource entry at 0, the list at 128 and the vehicles at 256. The
    // list and vehicles are used without a constructor, so the zeroing gives their unset fields a
    // value.
    uint8_t* low = block.Base();
    std::memset(low, 0, 4096);
    auto* entry = new (low) ResourceEntry();
    auto* list = reinterpret_cast<VehicleList*>(low + 128);
    auto* vehicles = reinterpret_cast<VehicleListEntry*>(low + 256);
    const struct
    {
        uint8_t flags;
        int16_t tier;
    } cars[4] = {{0x2, 2}, {0x3, 2}, {0x8, 3}, {0x1, -1}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        vehicles[i].id = 10 + i;
        vehicles[i].name = 900 + i;
        vehicles[i].flags[0] = cars[i].flags;
        // The second flag byte is filled to show that the links pass on the first alone: reading
        // both as one little-endian word would turn the first car's 0x2 into 0xFF02.
        vehicles[i].flags[1] = 0xFF;
        vehicles[i].tier = cars[i].tier;
    }
    list->vehicleCount = 4;
    list->vehicles.Set(vehicles);
    // The entry stores the list's address in 32 bits, which is why the block must lie low in
    // memory; a higher address would lose its upper half here.
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(list));
    DovResource::THandle handle;
    handle.entry.Set(entry);
    ASSERT_TRUE(raceCars->vehicleList.AddList(handle));

    auto data = std::make_unique<GameLogicModuleData>();
    InstallScreenLinks(data.get());
    const auto& unlocks = UnlocksWorld::GetLinks();
    ASSERT_EQ(unlocks.vehicleCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
    {
        uint32_t id = 0, flags = 0, tier = 0, name = 0;
        ASSERT_TRUE(unlocks.vehicle(i, &id, &flags, &tier, &name));
        EXPECT_EQ(id, 10 + i);
        EXPECT_EQ(flags, cars[i].flags) << i;
        // The stored -1 is widened through 16 bits and gives 65535. Widening it directly to 32
        // bits would give 4294967295.
        EXPECT_EQ(tier, i == 3 ? 65535u : uint32_t(cars[i].tier)) << i;
        EXPECT_EQ(name, 900 + i);
        uint32_t pid = 0, pflags = 0;
        ASSERT_TRUE(ProgressionWorld::GetLinks().vehicle(i, &pid, &pflags));
        EXPECT_EQ(pid, 10 + i);
        EXPECT_EQ(pflags, cars[i].flags) << i;
    }
    uint32_t id = 0, flags = 0, tier = 0, name = 0;
    EXPECT_FALSE(unlocks.vehicle(4, &id, &flags, &tier, &name));
    uint32_t pid = 0, pflags = 0;
    EXPECT_FALSE(ProgressionWorld::GetLinks().vehicle(4, &pid, &pflags));
    // Car 12 is not selectable but is still found, since the lookup goes by id and ignores the
    // flags.
    EXPECT_TRUE(unlocks.isVehicle(12));
    EXPECT_FALSE(unlocks.isVehicle(14));
    const auto& events = EventsWorld::GetLinks();
    EXPECT_TRUE(events.isCopVehicle(11));
    EXPECT_FALSE(events.isCopVehicle(10));
    EXPECT_EQ(events.vehicleName(13), 903u);
    // No unlock entries for any car (no table): no tier has an unlocked car.
    EXPECT_FALSE(events.hasUnlockedCarOfTier(2, EventsWorld::kRacerSide));
    InstallScreenLinks(nullptr);
}
} // namespace screen_links_test

namespace screen_links_test
{
// The leaderboard reads the game modes' result list: its entries, the recommendation and the
// recommender, and the tips' seed is the simulation clock's first word.
TEST(ScreenLinks, TheLeaderboardReadsTheModesResultsAndTheSimulationClock)
{
    ModuleDirectorySnapshot saved;
    auto data = std::make_unique<GameLogicModuleData>();
    ModeResultList& results = data->modes.results;
    const struct
    {
        const char* name;
        int32_t position;
        int64_t time;
        uint8_t recommended;
    } rows[3] = {{"Ada", 1, 61250000, 0}, {"Bex", 2, 64000001, 1}, {"Cyd", 4, 70500000, 0}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        results.entries[i].name = rows[i].name;
        results.entries[i].position = rows[i].position;
        results.entries[i].time = rows[i].time;
        results.entries[i].recommended = rows[i].recommended;
    }
    // This entry has a name but lies beyond the count of 3, so the empty name expected for it
    // below proves the bounds check and not merely a null name.
    results.entries[3].name = "past the count";
    results.count = 3;
    results.recommendedTime = 64000001;
    InstallScreenLinks(data.get());

    const EventScreensWorld::Links& l = EventScreensWorld::GetLinks();
    ASSERT_EQ(l.entryCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_STREQ(l.name(i), rows[i].name);
        EXPECT_EQ(l.position(i), rows[i].position);
        EXPECT_EQ(l.time(i), rows[i].time);
    }
    EXPECT_STREQ(l.name(3), "");
    EXPECT_EQ(l.time(3), INT64_MIN);
    EXPECT_EQ(l.recommendationTime(), 64000001);
    EXPECT_EQ(l.recommenderEntry(), 2u) << "the second entry, counted from 1";

    // Through the leaderboard: only the recommender's row is recommended, and none once the
    // event carries no recommendation.
    DovViewModels::LeaderboardViewModel board;
    board.Initialise(data.get());
    EXPECT_FALSE(board.IsRecommended(0));
    EXPECT_TRUE(board.IsRecommended(1));
    EXPECT_FALSE(board.IsRecommended(2));
    // The row's own flag is still set here, so the view model needs the recommended time as well
    // as the flag. The recommenderEntry link looks at the flags alone and gives 0 only once the
    // flag is cleared too.
    results.recommendedTime = INT64_MIN;
    EXPECT_FALSE(board.IsRecommended(1));
    results.entries[1].recommended = 0;
    EXPECT_EQ(l.recommenderEntry(), 0u);

    EXPECT_EQ(l.simulationClockWord(), 0u) << "no system module";
    auto system = std::make_unique<SystemModule>();
    ModuleHandle systemHandle{system.get()};
    // The clock link looks the system module up in the directory at each call, so a module
    // registered after the links were installed is found.
    GetModuleDirectory().SetHandleSlot(HandleSlot::System, &systemHandle);
    // The top bit is set, so the value would turn negative if it passed through a signed 32-bit
    // integer.
    system->GetSimClock()->frameCount = 0x9abc1234u;
    EXPECT_EQ(l.simulationClockWord(), 0x9abc1234u);
    InstallScreenLinks(nullptr);
}
} // namespace screen_links_test
