/*
 * Checks three parts of the screens' data against a made-up world: the menu of players, the
 * playlist source and the heat and escape state. Fixture publishes them through a binding manager
 * and Install points the world links at the World in g, so a test changes plain fields and then
 * reads binding paths. Paths count list entries from 1, while direct calls on the list and the
 * SETINDEX command count from 0. The heat and escape tests also call Update by hand and move the
 * world's clock themselves, because heat and floor change only in that step.
 */
#include "ui/viewmodels/player_list_view_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/text/crc.h"
#include "core/text/fixed_wide_string.h"
#include "resource/binding/binding_test_fixture.h"
#include "ui/viewmodels/read_path_test_support.h"

namespace player_list_view_model_test
{
using namespace DovViewModels;
using PlayerScreensWorld::Playlist;
using read_path_test::Answer;
using read_path_test::Slot;
using E = DovBinding::EBindingValueType;

// The state behind the links. Slots 0, 2 and 5 are active, so the player list has three entries
// whose positions differ from their slot numbers after the first. Slot 3 has the same type as slot
// 2 but is inactive, so a type alone must not put it in the list.
struct World
{
    uint32_t competitorCount = 3;
    bool active[8] = {true, false, true, false, false, true, false, false};
    int32_t types[8] = {1, 0, 2, 2, 0, 1, 0, 0};
    FixedWideStringN<16> names[8];
    uint32_t events[2] = {9001, 9002};
    std::vector<Playlist> playlists;
    bool online = false;
    int32_t players = 0;
    std::map<std::string, std::string> attributes;
    bool cop = false;
    bool busted = false, pursuit = false, escaped = false;
    bool clockRunning = true;
    int64_t now = 0;

    World()
    {
        for (int i = 0; i < 8; ++i)
            names[i].AssignNarrow(("Player" + std::to_string(i)).c_str());
        // A row holds id, headline, description, events with their count, the player limit and the
        // wall names for cop and racer. The second row covers null pointers and zero events. The
        // events pointers lead into this World's own array, so a copy of a World would still point
        // at the array of the first one.
        playlists = {{501, 601, 701, events, 2, 8, "copWall", "racerWall"},
                     {502, 602, 702, nullptr, 0, 4, nullptr, nullptr},
                     {503, 603, 703, events, 1, 12, "c", "r"},
                     {504, 604, 704, events, 2, 2, "c", "r"}};
    }
};
// The lambdas in Install capture nothing and reach the world through this pointer, so two Fixtures
// must not be alive at once.
World* g = nullptr;

void Install()
{
    // Starting from a cleared table keeps links of an earlier test from lingering. The lambdas
    // look at g when they are called, so a change to the world shows at the next read without
    // installing again.
    PlayerScreensWorld::ResetLinks();
    auto& l = PlayerScreensWorld::GetLinks();
    l.competitorCount = [] { return g->competitorCount; };
    l.isActive = [](uint32_t s) { return g->active[s]; };
    l.name = [](uint32_t s) -> const FixedWideString* { return &g->names[s]; };
    l.competitorType = [](uint32_t s) { return g->types[s]; };
    l.playlistCount = [] { return uint32_t(g->playlists.size()); };
    // An index past the end gives null instead of touching memory outside the vector.
    l.playlistAt = [](uint32_t i) -> const Playlist* { return i < g->playlists.size() ? &g->playlists[i] : nullptr; };
    l.inOnlineGame = [] { return g->online; };
    l.onlinePlayerCount = [] { return g->players; };
    l.gameAttribute = [](const char* name) -> const char* {
        // A missing attribute gives null, which differs from an empty text. The returned
        // characters belong to the map entry and last until that attribute is changed.
        auto it = g->attributes.find(name);
        return it != g->attributes.end() ? it->second.c_str() : nullptr;
    };
    l.localIsCop = [] { return g->cop; };
    l.localBustedOrWrecked = [] { return g->busted; };
    l.inPursuit = [] { return g->pursuit; };
    l.escaped = [] { return g->escaped; };
    // The time is written even when the clock is stopped; the return value alone says whether it
    // counts. EscapeClockAndFloor uses this to offer a time that has to be ignored.
    l.clock = [](int64_t* us) {
        *us = g->now;
        return g->clockRunning;
    };
}

// The manager comes from the base class, so it is built before the view models and destroyed after
// them.
struct Fixture : BindingTest::Registry
{
    World world;
    PlayerMenuList list;
    PlaylistDataSource playlists;
    PostFxViewModel postFx;
    int module = 0;

    Fixture()
    {
        // Set before Init and Attach, so a link called during registration would already find a
        // world.
        g = &world;
        Install();
        // The address of the int serves as the owner pointer. Registration compares it with what
        // Init stored.
        auto* owner = reinterpret_cast<GameLogicModuleData*>(&module);
        EXPECT_TRUE(list.Init(owner, manager));
        playlists.Attach(owner, manager);
        EXPECT_TRUE(postFx.Init(owner, manager));
    }
    ~Fixture()
    {
        // The links are cleared while g still points at the world, so no installed lambda is left
        // to follow a null g.
        PlayerScreensWorld::ResetLinks();
        g = nullptr;
    }
    Answer Read(const std::string& path) const { return read_path_test::ReadPath(manager, path.c_str()); }
};

TEST(PlayerMenuListTest, Registration)
{
    Fixture f;
    // The two numbers are the count of entries and the arity: 8 and 2 for the properties that take
    // a list index, 1 and 1 for the plain ones here.
    const read_path_test::PropertyRow rows[] = {
        {"RoutingId", E::TextPointer, 1, 1, "ID used to send commands from LUA to VMs"},
        {"NumItems", E::Int32, 1, 1, "How many items are in the list"},
        {"SelectedIndex", E::Int32, 1, 1, "Which index in the list is selected"},
        {"GetName", E::WideTextPointer, 8, 2, "The name of the player at the given index"},
        {"GetId", E::Int32, 8, 2, "The competitor id of the player at the given index"},
        {"GetIsSelected", E::Bool, 8, 2, "Whether the player at the given index is selected"},
    };
    read_path_test::ExpectProperties(f.manager, "PlayerMenuList", rows, 6);
    EXPECT_STREQ(f.manager.FindType(StringCrc32("PlayerMenuList"))->description, "PlayerListVM");
    const auto* root = f.manager.FindObject(StringCrc32("PlayerList"));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->description, "A menu of the players in the current game");
    EXPECT_EQ(f.Read("PlayerList.RoutingId").text, "PLAYERS");
    // Until a SETINDEX command arrives the index is -1, which selects nobody.
    EXPECT_EQ(f.Read("PlayerList.SelectedIndex").number, -1);
    const read_path_test::PropertyRow postRows[] = {
        {"IsBustedOrWrecked", E::Bool, 1, 1, "Is the car dead? :)"},
        {"HasSomeoneJustEscaped", E::Bool, 1, 1,
         "Has a racer just got away from the local player? (true for one frame)"},
        {"HeatValue", E::Float, 1, 0, "A heavily modified version of the actual heat value"},
    };
    read_path_test::ExpectProperties(f.manager, "PostFxViewModel", postRows, 3);
    EXPECT_STREQ(f.manager.FindType(StringCrc32("PostFxViewModel"))->description, "PostFxViewModel");
    EXPECT_NE(f.manager.FindObject(StringCrc32("PostFxViewModel")), nullptr);
    EXPECT_EQ(f.postFx.module, reinterpret_cast<GameLogicModuleData*>(&f.module));
    EXPECT_EQ(f.list.competitors, reinterpret_cast<GameLogicModuleData*>(&f.module));
    EXPECT_EQ(f.manager.FindNamedSource(StringCrc32("Playlist")), &f.playlists);
}

TEST(PlayerMenuListTest, ActiveCompetitorsInSlotOrder)
{
    Fixture f;
    // The three active slots close up to the front of the list, and the five entries left over
    // read -1. GetId[2] is therefore slot 2, but GetId[3] is slot 5.
    const int64_t ids[] = {0, 2, 5, -1, -1, -1, -1, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f.Read("PlayerList.GetId[" + std::to_string(i + 1) + "]").number, ids[i]) << i;
    EXPECT_EQ(f.Read("PlayerList.GetName[2]").text, "Player2");
    EXPECT_EQ(f.Read("PlayerList.GetName[3]").text, "Player5");
    EXPECT_EQ(f.Read("PlayerList.GetName[4]").slot, Slot::Null);
    EXPECT_EQ(f.Read("PlayerList.NumItems").number, 3);
    // Slot 2 is driven by the AI; slot 3 would be, but is not active.
    EXPECT_FALSE(f.list.GetItemFlag(0));
    // Item 1 counts from 0 and is slot 2, the one active slot of type 2. Items 0 and 2 are slots 0
    // and 5 of type 1, and item 3 lies past the end, where the flag is false.
    EXPECT_TRUE(f.list.GetItemFlag(1));
    EXPECT_FALSE(f.list.GetItemFlag(2));
    EXPECT_FALSE(f.list.GetItemFlag(3));
    EXPECT_EQ(f.list.GetItemSecondValue(1), 0u);
}

TEST(PlayerMenuListTest, SetIndexCommand)
{
    Fixture f;
    // The command's 2 counts from 0, so the selected entry is GetIsSelected[3] in a path.
    EXPECT_TRUE(f.list.HandleCommand("PLAYERS", "SETINDEX", "2"));
    EXPECT_EQ(f.Read("PlayerList.SelectedIndex").number, 2);
    EXPECT_EQ(f.Read("PlayerList.GetIsSelected[3]").number, 1);
    EXPECT_EQ(f.Read("PlayerList.GetIsSelected[2]").number, 0);
    // The result says whether the command was addressed to this list, not whether it was
    // understood: OTHER returns true and leaves the index at 2, while a command for ROADS returns
    // false.
    EXPECT_TRUE(f.list.HandleCommand("PLAYERS", "OTHER", "5"));
    EXPECT_EQ(f.list.GetSelectedIndex(), 2);
    EXPECT_FALSE(f.list.HandleCommand("ROADS", "SETINDEX", "5"));
    EXPECT_EQ(f.list.GetSelectedIndex(), 2);
    // A value that is not a number selects entry 0; it neither keeps the old index 2 nor goes back
    // to -1.
    EXPECT_TRUE(f.list.HandleCommand("PLAYERS", "SETINDEX", "<invalid>"));
    EXPECT_EQ(f.list.GetSelectedIndex(), 0);
}

TEST(PlaylistDataSourceTest, PlaylistsAndFields)
{
    Fixture f;
    EXPECT_EQ(f.Read("Playlist.NumPlaylists").number, 4);
    // Slot, number and text are checked for each row, so a null row also demands 0 and an empty
    // text. Indexes count from 1: Events[2] is 9002, while Events[0] and Events[3] fall outside
    // the two events. PlaylistById takes the id itself, so 503 finds the third playlist. The
    // single matchmaking id is the playlist's own id.
    const struct
    {
        const char* path;
        Slot slot;
        int64_t number;
        const char* text;
    } cases[] = {
        {"Playlist.Playlists[1].Id", Slot::StringId, 501, ""},
        {"Playlist.Playlists[1].Headline", Slot::StringId, 601, ""},
        {"Playlist.Playlists[1].Description", Slot::StringId, 701, ""},
        {"Playlist.Playlists[1].NumEvents", Slot::Int32, 2, ""},
        {"Playlist.Playlists[1].Events[2]", Slot::StringId, 9002, ""},
        {"Playlist.Playlists[1].Events[3]", Slot::Null, 0, ""},
        {"Playlist.Playlists[1].Events[0]", Slot::Null, 0, ""},
        {"Playlist.Playlists[1].NumMatchmakingIds", Slot::Int32, 1, ""},
        {"Playlist.Playlists[1].MatchmakingIds", Slot::StringId, 501, ""},
        {"Playlist.Playlists[1].Locked", Slot::Bool, 0, ""},
        {"Playlist.Playlists[1].TierImage", Slot::Text, 0, "tier_1"},
        {"Playlist.Playlists[1].Speedwall", Slot::Text, 0, "racerWall"},
        {"Playlist.Playlists[1].SubHeadline", Slot::Null, 0, ""},
        {"Playlist.Playlists[2].NumEvents", Slot::Int32, 0, ""},
        {"Playlist.Playlists[2].Speedwall", Slot::Null, 0, ""},
        {"Playlist.Playlists[5].Id", Slot::Null, 0, ""},
        {"Playlist.Playlists[0].Id", Slot::Null, 0, ""},
        {"Playlist.PlaylistById[503].Headline", Slot::StringId, 603, ""},
        {"Playlist.PlaylistById[999].Headline", Slot::Null, 0, ""},
        {"Playlist.PlaylistById[0].Headline", Slot::Null, 0, ""},
        {"Playlist.SelectedPlaylist.Id", Slot::Null, 0, ""},
        {"Playlist.Icon[1]", Slot::Text, 0, "blitzhunt"},
        {"Playlist.Icon[2]", Slot::Text, 0, "interceptor"},
        {"Playlist.Icon[3]", Slot::Text, 0, "race"},
        {"Playlist.Icon[4]", Slot::Null, 0, ""},
        {"Playlist.Icon[0]", Slot::Null, 0, ""},
        {"Playlist.Other", Slot::Null, 0, ""},
    };
    for (const auto& c : cases)
    {
        const Answer a = f.Read(c.path);
        EXPECT_EQ(a.slot, c.slot) << c.path;
        EXPECT_EQ(a.number, c.number) << c.path;
        EXPECT_EQ(a.text, c.text) << c.path;
    }
    // The side is looked up at the time of the read, so the same path changes from racerWall to
    // copWall without a new Attach.
    f.world.cop = true;
    EXPECT_EQ(f.Read("Playlist.Playlists[1].Speedwall").text, "copWall");
}

TEST(PlaylistDataSourceTest, OnlineGameLimitsAndTheSelectedPlaylist)
{
    Fixture f;
    f.world.online = true;
    f.world.players = 9;
    EXPECT_EQ(f.Read("Playlist.Icon[1]").text, "locked"); // 9 players over a limit of 8
    EXPECT_EQ(f.Read("Playlist.Icon[3]").text, "race");    // limit 12
    EXPECT_EQ(f.Read("Playlist.Playlists[1].Locked").number, 1);
    EXPECT_EQ(f.Read("Playlist.Playlists[1].TierImage").text, "locked");
    // The limit is inclusive: 8 players fit a limit of 8, and the ninth locks the playlist.
    f.world.players = 8;
    EXPECT_EQ(f.Read("Playlist.Icon[1]").text, "blitzhunt"); // at the limit
    EXPECT_EQ(f.Read("Playlist.Playlists[1].Locked").number, 0);
    EXPECT_EQ(f.Read("Playlist.SelectedPlaylist.Id").slot, Slot::Null); // no attribute
    f.world.attributes["playlist"] = "502";
    EXPECT_EQ(f.Read("Playlist.SelectedPlaylist.Headline").number, 602);
    // One stray character makes the attribute invalid as a whole; the leading digits are not taken
    // as 502.
    f.world.attributes["playlist"] = "0502x";
    EXPECT_EQ(f.Read("Playlist.SelectedPlaylist.Headline").slot, Slot::Null);
    f.world.attributes["playlist"] = "504";
    // 504 is a valid playlist, so the null comes from being offline and not from the attribute.
    f.world.online = false;
    EXPECT_EQ(f.Read("Playlist.SelectedPlaylist.Headline").slot, Slot::Null);
}

TEST(PlaylistDataSourceTest, AttributeParsing)
{
    // Digits alone are accepted, leading zeros included, up to 4294967295, the largest value of 32
    // bits. One more, a sign, a space or a letter fails the parse.
    const struct
    {
        const char* text;
        bool ok;
        uint32_t id;
    } cases[] = {
        {"502", true, 502},        {"0", true, 0},          {"007", true, 7},        {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},  {"99999999999999999999", false, 0},             {"", false, 0},
        {nullptr, false, 0},       {"-1", false, 0},        {"+5", false, 0},        {" 5", false, 0},
        {"5 ", false, 0},          {"12a", false, 0},       {"0x10", false, 0},
    };
    for (const auto& c : cases)
    {
        // A starting value found in no row shows that a failed parse leaves the output as it was.
        uint32_t id = 12345;
        EXPECT_EQ(PlaylistDataSource::ParsePlaylistAttribute(c.text, &id), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(id, c.ok ? c.id : 12345u) << (c.text ? c.text : "null");
    }
}

TEST(PostFxViewModelTest, EscapeFlags)
{
    Fixture f;
    EXPECT_EQ(f.Read("PostFxViewModel.IsBustedOrWrecked").number, 0);
    f.world.busted = true;
    EXPECT_EQ(f.Read("PostFxViewModel.IsBustedOrWrecked").number, 1);
    f.world.pursuit = true;
    f.world.escaped = true;
    f.postFx.Update();
    EXPECT_EQ(f.Read("PostFxViewModel.HasSomeoneJustEscaped").number, 0); // before: clear
    f.postFx.Update();
    EXPECT_EQ(f.Read("PostFxViewModel.HasSomeoneJustEscaped").number, 0); // still in pursuit
    // There is no Update between this change and the read, so the pursuit check has to happen at
    // read time.
    f.world.pursuit = false;
    EXPECT_EQ(f.Read("PostFxViewModel.HasSomeoneJustEscaped").number, 1);
    f.postFx.Update();
    f.postFx.Update();
    // The world still reports an escape here, so the flag marks the moment it began and not the
    // lasting state.
    EXPECT_EQ(f.Read("PostFxViewModel.HasSomeoneJustEscaped").number, 0); // one frame only
}

TEST(PostFxViewModelTest, HeatHeadsForItsTarget)
{
    // The targets follow 0.25 + (raw - 1) / 16 from a raw value of 1 upwards, so 5 gives 0.5 and
    // 17 gives 1.25. Below 1 the target drops straight to 0.
    const struct
    {
        float raw;
        float target;
    } cases[] = {{5.0f, 0.5f}, {1.0f, 0.25f}, {0.99f, 0.0f}, {0.5f, 0.0f}, {17.0f, 1.25f}, {3.0f, 0.375f}};
    for (const auto& c : cases)
    {
        // A new Fixture for each case gives a fresh last update time and floor.
        Fixture f;
        f.world.now = 0;
        f.postFx.Update(); // the clock starts here
        // At 0 the floor cannot lift the result; one Update then takes it to -0.07.
        f.postFx.floor = 0.0f;
        f.postFx.heatValue = c.raw;
        f.world.now = 2000000; // two seconds
        f.postFx.Update();
        // The distance to the target shrinks by e^-0.3 a second, hence e^-0.6 here. Raw 1 gives
        // 0.75 x 0.549 + 0.25, about 0.66, while raw 5 gives about 2.97 and is clamped to 1.
        const float expected = std::fmin(1.0f, std::fmax(0.0f, (c.raw - c.target) * std::exp(-0.6f) + c.target));
        EXPECT_NEAR(f.postFx.heatValue, expected, 1e-5f) << c.raw;
        EXPECT_FLOAT_EQ(f.postFx.heatInput, c.raw) << c.raw;
        EXPECT_FLOAT_EQ(f.postFx.floor, -0.07f) << c.raw;
        // Over a long step the raw value's weight vanishes: the heat is the target (clamped to 1).
        f.postFx.heatValue = c.raw;
        // After 100 seconds the weight is e^-30, far below the tolerance.
        f.world.now += 100000000;
        f.postFx.Update();
        EXPECT_NEAR(f.postFx.heatValue, std::fmin(1.0f, c.target), 1e-4f) << c.raw;
        EXPECT_NEAR(f.Read("PostFxViewModel.HeatValue").value, std::fmin(1.0f, c.target), 1e-4f);
    }
}

TEST(PostFxViewModelTest, EscapeClockAndFloor)
{
    Fixture f;
    f.world.now = 1000000;
    f.postFx.Update();
    // An escape drops the target: the heat decays from the raw value towards 0.
    f.world.escaped = true;
    f.postFx.heatValue = 5.0f;
    f.world.now = 2000000;
    f.postFx.Update();
    // During an escape the input counts as 0 although 5 was set, while the decay still starts from
    // 5.
    EXPECT_FLOAT_EQ(f.postFx.heatInput, 0.0f);
    EXPECT_FLOAT_EQ(f.postFx.heatValue, 1.0f); // 5 x e^-0.3 clamped
    // A stopped clock: no time passes and the last update time is kept.
    f.world.escaped = false;
    f.world.clockRunning = false;
    f.postFx.heatValue = 0.5f;
    f.world.now = 9000000;
    f.postFx.Update();
    // With no time passed the raw value keeps its full weight, so 0.5 stays even though its target
    // is 0.
    EXPECT_FLOAT_EQ(f.postFx.heatValue, 0.5f);
    EXPECT_EQ(f.postFx.lastUpdate, 2000000);
    // The floor holds the heat up, then sinks by 0.07 each update.
    f.world.clockRunning = true;
    f.postFx.floor = 0.8f;
    f.postFx.heatValue = 0.0f;
    f.postFx.Update();
    // The floor used is the one from before this update's step, so the heat is 0.8 and not 0.73.
    EXPECT_FLOAT_EQ(f.postFx.heatValue, 0.8f);
    EXPECT_FLOAT_EQ(f.postFx.floor, 0.73f);
    f.postFx.heatValue = 0.0f;
    f.postFx.Update();
    EXPECT_FLOAT_EQ(f.postFx.heatValue, 0.73f);
    // A raw value that is not a number gives no heat.
    f.postFx.floor = -1.0f;
    f.postFx.heatValue = std::nanf("");
    f.postFx.Update();
    // The floor was put at -1, so the 0 comes from the handling of the bad value and not from the
    // floor.
    EXPECT_FLOAT_EQ(f.postFx.heatValue, 0.0f);
}
} // namespace player_list_view_model_test
