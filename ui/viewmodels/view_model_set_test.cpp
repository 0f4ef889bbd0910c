/*
 * Checks how a ViewModelSet builds its screen models, loads and updates them, routes commands to
 * them and shuts down. Two plain tests drive the routing alone, from C++ and then from Lua
 * scripts, with targets that record what they are asked. The others share a fixture that fills a
 * ViewModelSetLinks with fakes, calls Init and releases the set at the end. They call Load,
 * Update, Shutdown or DispatchRoutedCommand as a frame loop would, then look at the models' fields
 * or read them back through binding paths. The road data is a static, so it is cleared around each
 * test.
 */
#include "ui/viewmodels/view_model_set.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/text/crc.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_test_fixture.h"
#include "resource/binding/text_binding_readers.h"
#include "resource/road_data.h"
#include "ui/managers/feedback_message_queue.h"
#include "ui/managers/ui_feedback_groups.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/viewmodels/options_test_support.h"

namespace view_model_set_test
{
using namespace DovViewModels;

// One HandleCommand call as a target saw it. The strings are copies, so an entry stays good after
// the caller's pointers, which may come from a Lua stack, have gone.
struct Seen
{
    std::string target, id, command, argument;
};

// Takes commands for one routing id, or none at all.
class Target : public RoutedCommandTarget
{
public:
    // Only the pointers are kept, so the name, the id and the log must outlive the target. A null
    // id makes a target that declines every command.
    Target(const char* name, const char* id, std::vector<Seen>* log) : m_name(name), m_id(id), m_log(log) {}
    bool HandleCommand(const char* routingId, const char* command, const char* argument) override
    {
        // Logged before the decision, so a target that declines still shows that it was asked. The
        // order of the entries is therefore the order in which the set tried its targets.
        m_log->push_back({m_name, routingId, command, argument});
        // Ids are matched by CRC. The null test has to come first, to keep a missing id away from
        // the hash.
        return m_id != nullptr && StringCrc32(routingId) == StringCrc32(m_id);
    }

private:
    const char* m_name;
    const char* m_id;
    std::vector<Seen>* m_log;
};

TEST(ViewModelSetTest, DispatchTriesTargetsInOrderAndStopsAtTheFirstTaker)
{
    std::vector<Seen> log;
    Target settings("settings", nullptr, &log), map("map", "MAP", &log), players("players", "PLAYERS", &log),
        roads("roads", "ROADS", &log), twin("twin", "MAP", &log), extra("extra", "MAP", &log);
    ViewModelSet set;
    // AddCommandTarget returns the slot it used, 0 to 4 here, or -1 once five are taken. The
    // refused sixth target leaves the count at 5.
    EXPECT_EQ(set.AddCommandTarget(&settings), 0);
    EXPECT_EQ(set.AddCommandTarget(&map), 1);
    EXPECT_EQ(set.AddCommandTarget(&players), 2);
    EXPECT_EQ(set.AddCommandTarget(&roads), 3);
    EXPECT_EQ(set.AddCommandTarget(&twin), 4);
    EXPECT_EQ(set.AddCommandTarget(&extra), -1);
    EXPECT_EQ(set.CommandTargetCount(), 5u);

    // The settings target has no id and declines, then the map takes the command, so two entries
    // are logged although five targets are registered.
    set.DispatchRoutedCommand("MAP", "SETINDEX", "2");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].target, "settings");
    EXPECT_EQ(log[1].target, "map"); // the twin with the same id never sees it
    log.clear();
    // No target takes this id, so the walk goes to the end of the list and asks each of the five
    // once.
    set.DispatchRoutedCommand("NOBODY", "SETINDEX", "2");
    EXPECT_EQ(log.size(), 5u);
}

// Owns one Lua state for the length of a test. It must not be copied, as each copy would close the
// same state.
struct LuaState
{
    // Only the base library is opened; the last script in the test below needs its select
    // function.
    LuaState() : state(luaL_newstate()) { luaopen_base(state); }
    ~LuaState() { lua_close(state); }
    lua_State* state;
};

TEST(ViewModelSetTest, RouteCommandFromAScript)
{
    std::vector<Seen> log;
    Target roads("roads", "ROADS", &log);
    ViewModelSet set;
    set.AddCommandTarget(&roads);
    LuaState lua;
    // The script function works on the set through this pointer, so the set has to stay alive for
    // as long as scripts run.
    RegisterRouteCommand(lua.state, &set);
    // What reaches the target for each kind of Lua argument. Strings pass as they are and numbers
    // become their text, so 12 arrives as "12" and 7 as "7". A table, a boolean, nil and a missing
    // argument each arrive as "<invalid>", and the command is still sent.
    const struct
    {
        const char* script;
        Seen seen;
    } cases[] = {
        {"RouteCommand('ROADS', 'SETINDEX', '3')", {"roads", "ROADS", "SETINDEX", "3"}},
        {"RouteCommand('ROADS', 'SETINDEX', 12)", {"roads", "ROADS", "SETINDEX", "12"}},
        {"RouteCommand('ROADS', 'SETINDEX')", {"roads", "ROADS", "SETINDEX", "<invalid>"}},
        {"RouteCommand('ROADS', 'SETINDEX', {})", {"roads", "ROADS", "SETINDEX", "<invalid>"}},
        {"RouteCommand(7, true, nil)", {"roads", "7", "<invalid>", "<invalid>"}},
        {"RouteCommand()", {"roads", "<invalid>", "<invalid>", "<invalid>"}},
    };
    for (const auto& c : cases)
    {
        log.clear();
        // A failed script would leave its error message on the stack and a returned value would
        // stay there too, so the height must be the same before and after.
        const int top = lua_gettop(lua.state);
        ASSERT_EQ(luaL_dostring(lua.state, c.script), 0) << c.script;
        EXPECT_EQ(lua_gettop(lua.state), top) << "returns nothing: " << c.script;
        // The target declines the rows whose id is "7" or "<invalid>", but it logs them all the
        // same, so one entry is right for every row.
        ASSERT_EQ(log.size(), 1u) << c.script;
        EXPECT_EQ(log[0].id, c.seen.id) << c.script;
        EXPECT_EQ(log[0].command, c.seen.command) << c.script;
        EXPECT_EQ(log[0].argument, c.seen.argument) << c.script;
    }
    // A script that reads the result gets nothing back.
    ASSERT_EQ(luaL_dostring(lua.state, "result = select('#', RouteCommand('ROADS', 'X', '1'))"), 0);
    // A call written as a statement throws its results away, so the script counts them itself with
    // select and leaves the count in a global. lua_getglobal pushes that value, which puts it at
    // index -1.
    lua_getglobal(lua.state, "result");
    EXPECT_EQ(lua_tointeger(lua.state, -1), 0);
}

// The controls screen's peripherals: none at all.
class NoControllers final : public ControllerSettingsHost
{
public:
    // With both counts at zero there is no valid index for ConfigurationDevice or ConnectedDevice,
    // so those two refuse every index and leave their output as it was.
    uint32_t ConfigurationCount() override { return 0; }
    bool ConfigurationDevice(uint32_t, ControllerDevice*) override { return false; }
    const ControllerConfiguration* CurrentMappings() override { return nullptr; }
    bool IsConfigurableAction(uint32_t) override { return false; }
    bool StoredConfiguration(const ControllerDevice&, ControllerConfiguration*) override { return false; }
    uint32_t ConnectedDeviceCount() override { return 0; }
    bool ConnectedDevice(uint32_t, ControllerDevice*) override { return false; }
    bool AnyInputHeld() override { return false; }
    bool HasDevice(const DeviceGuid&, const DeviceGuid&) override { return false; }
    bool DetectInput(const DeviceGuid&, const DeviceGuid&, BindInput*) override { return false; }
    bool IsBindable(const DeviceGuid&, const DeviceGuid&, uint32_t) override { return false; }
    const char* ActionName(uint32_t) override { return nullptr; }
    uint32_t ElementTextId(uint32_t, uint32_t) override { return 0; }
    uint32_t ControlsDisplayString(const char*) override { return 0; }
    bool BackgroundSequenceRunning() override { return false; }
};

// A set built over a registry, a fake options host and a road world the test switches on.
struct SetFixture : ::testing::Test
{
    // Static because the roadData link passes no context: its lambda captures nothing and can
    // reach the data only this way. Null means that there is no road data yet.
    static const RoadNetworkData* s_roads;

    SetFixture()
    {
        // These links are not part of the fixture, so whatever an earlier test left in them is
        // cleared before this one sets its own.
        MapScreenWorld::ResetLinks();
        MapScreenWorld::GetLinks().roadData = [] { return s_roads; };
        s_roads = nullptr;
        links.bindings = &registry.manager;
        // The tests only compare this address. It belongs to an int, so nothing may read module
        // fields through it.
        links.gameLogic = reinterpret_cast<GameLogicModuleData*>(&moduleStandIn);
        links.options = &host;
        links.controllers = &controllers;
        links.signIn = &signIn;
        signIn.bindings = &registry.manager;
        // The callbacks below capture nothing. Each gets this pointer back as its argument and
        // casts it to the fixture, so the context must be a SetFixture.
        links.context = this;
        links.buildChallengeViewModel = [](void* c) { static_cast<SetFixture*>(c)->calls.push_back("build"); };
        links.updateChallengeViewModel = [](void* c) { static_cast<SetFixture*>(c)->calls.push_back("update"); };
        links.windowClosing = [](void* c) { return static_cast<SetFixture*>(c)->windowClosing; };
        // The penalty queue over a loaded group that holds the penalty message, untimed.
        uint8_t* penalty = messageData.Record(320);
        // The message id goes at byte 16 of its record, and the group's list at byte 32 holds that
        // one record. The offsets have to match the layout that the queue reads.
        UIRecordBuilder::U32(penalty, 16, PenaltiesViewModel::kPenaltyMessage);
        uint8_t* group = messageData.Record(64);
        messageData.HandleList(group, 32, &penalty, 1);
        groups.Initialise();
        groups.slots[0].number = 5;
        groups.slots[0].state = UIFeedbackGroups::Loaded;
        groups.slots[0].group = messageData.HandleOf(group);
        messageServices.groups = &groups;
        penaltyQueue.Initialise("Hud", 1, nullptr, &messageServices);
        links.penaltyQueue = &penaltyQueue;
        // The links are filled in before Init, because Init uses them at once: it files the models
        // with the binding manager and runs the build callback.
        set = std::make_unique<ViewModelSet>();
        set->Init(links);
    }
    ~SetFixture() override
    {
        // Released while the registry, the host and the other fakes are still alive, and before
        // the road data is cleared. A test that has released the set itself comes here a second
        // time, so Release must stand being repeated.
        set->Release();
        MapScreenWorld::ResetLinks();
        s_roads = nullptr;
    }

    // The text a path reads, or "<none>" when it has no value.
    std::string Read(const char* text)
    {
        DovBinding::BindingPath path;
        path.Parse(text, &registry.manager);
        DovBinding::BufferTextBindingReader reader(&path, &registry.manager);
        char buffer[64] = "untouched";
        reader.Read(buffer, sizeof buffer);
        return reader.HasFailed() ? std::string("<none>") : std::string(buffer);
    }

    // Members are destroyed in reverse order, so the set, declared last, goes first, while
    // everything it points to still exists. New fakes belong above it.
    BindingTest::Registry registry;
    options_test::FakeHost host;
    NoControllers controllers;
    SignInServices signIn;
    int moduleStandIn = 0;
    std::vector<std::string> calls;
    bool windowClosing = false;
    UIRecordBuilder messageData;
    UIFeedbackGroups groups;
    UIMessageServices messageServices;
    FixedMessageArray<7> penaltyQueue;
    ViewModelSetLinks links;
    std::unique_ptr<ViewModelSet> set;
};
const RoadNetworkData* SetFixture::s_roads = nullptr;

TEST_F(SetFixture, InitPublishesEveryMemberUnderItsRoot)
{
    // Each root is looked up by the CRC of its name and must lead to the member itself, not to a
    // copy. A root added to the set is covered only once it has a row here.
    const struct
    {
        const char* root;
        const void* object;
    } roots[] = {
        {"ProfileSync", &set->profileSync},
        {"SignInState", &set->signIn},
        {"SettingsMenu", &set->settings},
        {"ExtrasMenu", &set->extras},
        {"CarSelect", &set->carSelect},
        {"Map", &set->map},
        {"RoadsList", &set->roadList},
        {"LumivistasPostFxViewModel", &set->lumivistasPostFx},
        {"Penalties", &set->penalties},
        {"LobbyState", &set->lobby},
        {"FriendsOnline", &set->friendsCarousel},
        {"AddFriends", &set->addFriends},
        {"FriendRequests", &set->friendRequests},
    };
    for (const auto& r : roots)
    {
        const auto* object = registry.manager.FindObject(StringCrc32(r.root));
        // This has to be an ASSERT, which ends the test on failure, because the next line reads
        // through the pointer.
        ASSERT_NE(object, nullptr) << r.root;
        EXPECT_EQ(object->object, r.object) << r.root;
    }
    const auto* profileSync = registry.manager.FindObject(StringCrc32("ProfileSync"));
    EXPECT_STREQ(profileSync->description, "Profile Sync State");
    // The page runner's carousel types come first.
    EXPECT_NE(registry.manager.FindType(StringCrc32("Browser::CarouselItemViewModel")), nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"build"})) << "the challenge view model is built once";
    EXPECT_EQ(set->roadList.GetSelectedIndex(), -1);
    EXPECT_EQ(set->roadList.roadCount, 0);
    EXPECT_EQ(set->map.currentMode, MapViewModel::kNoMode);
    EXPECT_EQ(set->map.requestedMode, MapViewModel::kNoMode);
    EXPECT_EQ(set->map.gameLogic, links.gameLogic);
    EXPECT_EQ(set->lumivistasPostFx.module, static_cast<void*>(links.gameLogic));
    EXPECT_EQ(set->settings.owner, &host);
    EXPECT_EQ(set->extras.owner, &host);
    EXPECT_EQ(set->signIn.owner, &signIn);
    EXPECT_EQ(set->penalties.module, static_cast<void*>(links.gameLogic));
    EXPECT_EQ(set->penalties.queue, &penaltyQueue);
    EXPECT_EQ(set->penalties.messageHandle, PenaltiesViewModel::kNoHandle);
    EXPECT_EQ(ViewModelSet::GameLogic(), links.gameLogic) << "the module goes in the global word";
}

TEST_F(SetFixture, CommandTargetsInTheirFixedOrder)
{
    ASSERT_EQ(set->CommandTargetCount(), 5u);
    // The cast gives the address of the model's RoutedCommandTarget part, which can differ from
    // the address of the model when it has other bases.
    EXPECT_EQ(set->CommandTarget(0), static_cast<RoutedCommandTarget*>(&set->settings));
    EXPECT_EQ(set->CommandTarget(1), static_cast<RoutedCommandTarget*>(&set->map));
    EXPECT_EQ(set->CommandTarget(2), static_cast<RoutedCommandTarget*>(&set->playerList));
    EXPECT_EQ(set->CommandTarget(3), static_cast<RoutedCommandTarget*>(&set->roadList));
    EXPECT_EQ(set->CommandTarget(4), static_cast<RoutedCommandTarget*>(&set->lumivistasPostFx));
    EXPECT_EQ(set->CommandTarget(5), nullptr);

    // "MAP" passes the settings (no page of that name) and reaches the map.
    set->DispatchRoutedCommand("MAP", "SETMODE", "1");
    EXPECT_EQ(set->map.requestedMode, 1);
    // This command passes the settings, the map and the player list before the road list takes it.
    // The index 3 is stored although no road has been loaded.
    set->DispatchRoutedCommand("ROADS", "SETINDEX", "3");
    EXPECT_EQ(set->roadList.GetSelectedIndex(), 3);
    EXPECT_EQ(set->map.requestedMode, 1) << "the map declines the roads' command";

    // A second Init starts the list again rather than adding to it.
    set->Init(links);
    EXPECT_EQ(set->CommandTargetCount(), 5u);
}

TEST_F(SetFixture, ProfileSyncHasNoValueUntilTheLoadStepThenTheEmptyText)
{
    // The text is there from the start but valid is not yet set, so the path has no value. Load
    // sets valid and empties the text before it waits for the roads: it returns false here and has
    // still done both.
    set->profileSync.stageText.AssignNarrow("stale");
    EXPECT_EQ(Read("ProfileSync.StageDesc"), "<none>");
    EXPECT_FALSE(set->Load());
    EXPECT_EQ(set->profileSync.valid, 1);
    EXPECT_EQ(Read("ProfileSync.StageDesc"), "");
    set->profileSync.stageText.AssignNarrow("Syncing");
    EXPECT_EQ(Read("ProfileSync.StageDesc"), "Syncing");
    EXPECT_FALSE(set->Load());
    EXPECT_EQ(Read("ProfileSync.StageDesc"), "") << "every load step empties it again";
}

TEST_F(SetFixture, LoadWaitsForTheRoadsThenThePictureSettingsThenTheExtras)
{
    // Holds back the extras, the last step, so that each stage of the load can be seen to wait in
    // turn.
    host.uiDataLoaded = false;
    // No road data: the later loads are not reached.
    EXPECT_FALSE(set->Load());
    EXPECT_EQ(set->lumivistasPostFx.itemCount, 0);
    EXPECT_EQ(set->lumivistasPostFx.selectedIndex, LumivistasPostFxViewModel::kSelectedBeforeLoad);

    // Data with zero roads still counts as road data, so the road step is done. It is static
    // because the fixture's destructor runs after the test body and releases the set while s_roads
    // still points here.
    static RoadNetworkData noRoads{};
    s_roads = &noRoads;
    // The roads load, then the seven picture items; the extras wait for the UI configuration.
    EXPECT_FALSE(set->Load());
    EXPECT_EQ(set->lumivistasPostFx.itemCount, 7);
    EXPECT_EQ(set->lumivistasPostFx.selectedIndex, 1);
    for (const ExtrasPageViewModel& page : set->extras.pages)
        EXPECT_FALSE(page.listResolved);

    host.uiDataLoaded = true;
    // Puts one entry under the key that the first page asks for, so the page has a list to resolve
    // once the UI configuration is loaded.
    host.lists[set->extras.pages[0].listKey] = {{"A", 1}};
    EXPECT_TRUE(set->Load());
    EXPECT_TRUE(set->extras.pages[0].listResolved);
    EXPECT_TRUE(set->Load()) << "ready on every later step";
    EXPECT_EQ(set->lumivistasPostFx.itemCount, 7) << "the items are not added twice";
}

TEST_F(SetFixture, ARoadManagerDoneWithoutRoadDataLeavesTheListEmptyAndTheLoadGoesOn)
{
    // Static so that the lambda can read it without a capture. The initialiser runs only once per
    // process, so the assignment below it sets the value again when the test is repeated.
    static bool finished = false;
    finished = false;
    links.roadLoadFinished = [](void*) { return finished; };
    // The callback was added to the links after the fixture had initialised the set, so Init runs
    // again with it in place.
    set->Init(links);
    // An old count, to show that finishing without road data empties the list instead of leaving
    // it as it was.
    set->roadList.roadCount = 3;
    EXPECT_FALSE(set->Load()) << "the road manager still loads";
    EXPECT_EQ(set->lumivistasPostFx.itemCount, 0);
    finished = true;
    EXPECT_TRUE(set->Load());
    EXPECT_EQ(set->roadList.roadCount, 0);
    EXPECT_EQ(set->lumivistasPostFx.itemCount, 7);
}

// The extras wait three frames for the UI configuration: the road list and the picture items are
// loaded again on each, and end as one load leaves them.
TEST_F(SetFixture, LoadsRepeatedUntilTheRefreshEndAsOneLoad)
{
    UIRecordBuilder memory;
    auto* records = reinterpret_cast<RoadNetworkRoad*>(memory.Record(3 * sizeof(RoadNetworkRoad)));
    // Three roads, of which only the first and the third are timed. The list keeps the timed ones,
    // so it must hold 4101 and 4103 after every load. A load that added without clearing first
    // would give counts of 2, 4 and 6.
    const uint32_t ids[3] = {4101, 4102, 4103};
    const uint8_t flags[3] = {RoadNetworkRoad::kTimed, 0, RoadNetworkRoad::kTimed};
    for (uint32_t i = 0; i < 3; ++i)
    {
        records[i].id = ids[i];
        records[i].flags = flags[i];
    }
    auto* data = reinterpret_cast<RoadNetworkData*>(memory.Record(sizeof(RoadNetworkData)));
    data->roads.Set(records);
    data->roadCount = 3;
    s_roads = data;

    host.uiDataLoaded = false;
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_FALSE(set->Load()) << frame;
        ASSERT_EQ(set->roadList.roadCount, 2) << frame;
        EXPECT_EQ(set->roadList.GetId(0), 4101u);
        EXPECT_EQ(set->roadList.GetId(1), 4103u);
        EXPECT_EQ(set->lumivistasPostFx.itemCount, 7) << frame;
        // A change between frames is put back to its default by the next frame's load.
        set->lumivistasPostFx.items[0].current = 99;
    }
    host.uiDataLoaded = true;
    EXPECT_TRUE(set->Load());
    EXPECT_EQ(set->roadList.roadCount, 2);
    EXPECT_EQ(set->lumivistasPostFx.itemCount, 7);
    // A separate model that is loaded just once gives the values to compare with. This also covers
    // the 99 written after the third frame, which the last Load has to undo.
    LumivistasPostFxViewModel once;
    once.Initialise(nullptr);
    once.Load();
    for (int32_t i = 0; i < 7; ++i)
    {
        EXPECT_STREQ(set->lumivistasPostFx.items[i].key, once.items[i].key) << i;
        EXPECT_EQ(set->lumivistasPostFx.items[i].current, once.items[i].current) << i;
    }
    EXPECT_EQ(set->lumivistasPostFx.selectedIndex, once.selectedIndex);
    // The records live in this test's own memory, which is gone before the fixture's destructor
    // runs, so the pointer is cleared here.
    s_roads = nullptr;
}

TEST_F(SetFixture, LoadRebuildsTheGameplayPageList)
{
    host.allowFirstSwitch = false;
    // The result is not checked: without road data Load stops at the roads, and the gameplay page
    // has been rebuilt by then. The second count is compared with the first, so the test does not
    // depend on how many other items the page has.
    set->Load();
    const uint32_t without = set->settings.gameplay.NumItems();
    host.allowFirstSwitch = true;
    set->Load();
    EXPECT_EQ(set->settings.gameplay.NumItems(), without + 1) << "the first switch joins where it is offered";
}

TEST_F(SetFixture, UpdateRunsTheMapAndTheChallengeEveryFrame)
{
    set->DispatchRoutedCommand("MAP", "SETMODE", "1");
    EXPECT_EQ(set->map.currentMode, MapViewModel::kNoMode);
    set->Update();
    EXPECT_EQ(set->map.currentMode, 1) << "the requested mode takes effect in the update";
    set->Update();
    // The "build" comes from the fixture's Init. Each Update adds one "update" and does not build
    // again.
    EXPECT_EQ(calls, (std::vector<std::string>{"build", "update", "update"}));
}

TEST_F(SetFixture, UpdateTellsTheHudWhetherAPenaltyShows)
{
    // The flag is worked out in Update from what the queue holds, so a change to the queue shows
    // only after the next call. This is checked both when a penalty is added and when it is
    // removed.
    set->Update();
    EXPECT_EQ(Read("Penalties.IsPenaltyActive"), "false");
    set->penalties.ShowPenalty(0, 5.0f);
    ASSERT_EQ(penaltyQueue.Count(), 1u);
    EXPECT_EQ(Read("Penalties.IsPenaltyActive"), "false") << "not before the update";
    set->Update();
    EXPECT_EQ(Read("Penalties.IsPenaltyActive"), "true");
    penaltyQueue.RemoveHead();
    set->Update();
    EXPECT_EQ(Read("Penalties.IsPenaltyActive"), "false");
}

TEST_F(SetFixture, TheScreensSourcesAndModelsAreFiledUnderTheirNames)
{
    DovBinding::BindingManager& b = *links.bindings;
    const struct
    {
        const char* name;
        const void* source;
    } sources[] = {{"Ranks", &set->ranks},       {"DriverDetails", &set->driverDetails}, {"Playlist", &set->playlists},
                   {"Tier", &set->tiers},        {"Events", &set->events}};
    for (const auto& s : sources)
    {
        // Both sides are compared as raw addresses, so this holds only while the source that is
        // filed sits at the very start of its model.
        EXPECT_EQ(static_cast<const void*>(b.FindNamedSource(StringCrc32(s.name))), s.source) << s.name;
    }
    EXPECT_EQ(set->ranks.module, links.gameLogic);
    EXPECT_EQ(set->events.module, links.gameLogic);
    EXPECT_EQ(set->leaderboard.active, 0);
    EXPECT_EQ(set->playerList.GetSelectedIndex(), -1);
    EXPECT_EQ(set->postFx.module, links.gameLogic);
}

TEST_F(SetFixture, ShutdownIsDoneAndReleaseForgetsTheTargetsAndTheModule)
{
    // Done on the first call, since no unlock is on show, even though the window is not closing.
    EXPECT_TRUE(set->Shutdown());
    set->Release();
    EXPECT_EQ(set->CommandTargetCount(), 0u);
    EXPECT_EQ(ViewModelSet::GameLogic(), nullptr);
    // The target list is empty now, so the command is dropped and the index stays at -1 instead of
    // becoming 5.
    set->DispatchRoutedCommand("ROADS", "SETINDEX", "5");
    EXPECT_EQ(set->roadList.GetSelectedIndex(), -1) << "a released set routes nothing";
}

// Shut-down frees the friends list at every step and is done once no unlock shows, or at once
// when the window is closing.
TEST_F(SetFixture, ShutdownWaitsForAnUnlockOnShowUnlessTheWindowCloses)
{
    ASSERT_NE(set->friendsCarousel.storage, nullptr) << "taken when the set is built";
    set->friendsCarousel.OnlineFriendCount = 3;
    set->friendsCarousel.OfflineFriendCount = 2;
    // One past kWaiting counts as an unlock on show; kWaiting itself, set near the end of the
    // test, does not.
    set->unlocks.pictureState = UnlocksViewModel::kWaiting + 1;
    EXPECT_FALSE(set->Shutdown()) << "an unlock on show";
    EXPECT_EQ(set->friendsCarousel.storage, nullptr) << "freed all the same";
    EXPECT_EQ(set->friendsCarousel.OnlineFriendCount, 0);
    EXPECT_EQ(set->friendsCarousel.OfflineFriendCount, 0);
    EXPECT_FALSE(set->Shutdown()) << "asked again the next frame";
    windowClosing = true;
    EXPECT_TRUE(set->Shutdown()) << "the window closes";
    // The answer is worked out anew on each call and does not stick: with the window no longer
    // closing and the unlock still on show, Shutdown goes back to false.
    windowClosing = false;
    EXPECT_FALSE(set->Shutdown());
    set->unlocks.pictureState = UnlocksViewModel::kWaiting;
    EXPECT_TRUE(set->Shutdown()) << "the unlock has gone";
}
} // namespace view_model_set_test
