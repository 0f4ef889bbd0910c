#include "gamelogic/screens/lobby_screen_links.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/modules/module_directory.h"
#include "core/text/crc.h"
#include "gamelogic/challenge_test_support.h"
#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/modes/mode_test_data.h"
#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/progression/progression_lists_test_support.h"
#include "gamelogic/roads/road_test_support.h"
#include "gamelogic/screens/lobby_screen_links_test_support.h"
#include "ui/viewmodels/managers/car_select_test_support.h"
#include "world/trigger_module.h"

namespace
{
using DovViewModels::LobbyScreenLinks;
using DovViewModels::LobbyViewModel;
using lobby_screen_test::OnlinePlayers;
using lobby_screen_test::ReadInt;
using lobby_screen_test::Text;
using lobby_screen_test::UnconnectedVoice;

// The game-logic module with the modules its lobby screen reads: the network module's state,
// the players, the race cars' vehicle list and the trigger module, whose data is in.
class LobbyScreenLinksTest : public mode_test::GameLogicWorld
{
protected:
    // The base set-up comes first because the rest of the fixture builds on its world. The trigger
    // module is marked running before its handle is published, so a reader that finds it through
    // the directory sees its data as loaded from the start.
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        m_savedTriggers = GetModuleDirectory().GetHandleSlot(HandleSlot::Trigger);
        triggers.prepareState = TriggerModule::kRunning;
        GetModuleDirectory().SetHandleSlot(HandleSlot::Trigger, &triggersHandle);
    }
    // The directory holds the address of a member of this fixture, so the earlier handle goes back
    // before the members are destroyed. The base is torn down last, in the reverse order of SetUp.
    void TearDown() override
    {
        GetModuleDirectory().SetHandleSlot(HandleSlot::Trigger, m_savedTriggers);
        GameLogicWorld::TearDown();
    }
    // Follows the module's view-model set without a null check, so it can be used only once SetUp
    // has run.
    LobbyViewModel& Screen() { return module->viewModelSet->lobby; }
    // The network state's own record of the current game, not a copy: setting hasCurrentGame here
    // is what takes the screen online or offline in these tests.
    GameService::CurrentGame& Game() { return OnlineStateSeam::Game(*network); }

    TriggerModule triggers;
    // Declared after the module because it is built from that module's address; members are
    // destroyed in reverse order, so the handle also goes first.
    ModuleHandle triggersHandle{&triggers};

private:
    // The trigger handle found in the directory at SetUp, kept only so that TearDown can put it
    // back.
    void* m_savedTriggers = nullptr;
};
} // namespace

// The online game, the players module and the competitors as the game makes them: the local
// cop at online slot 0, a remote racer at slot 5, a remote player at slot 2 without a
// competitor yet, and a remote racer of the players module at slot 3 who is not in the game.
TEST_F(LobbyScreenLinksTest, TheSlotsShowThePlayersOfTheOnlineGame)
{
    LobbyViewModel& screen = Screen();
    VX::Player::PlayerModule& players = *this->players;
    CompetitorsManager& competitors = module->competitors;
    ASSERT_EQ(players.AddLocalPlayer(0, 0), 0);
    const char* const names[] = {"Alder", "Rowan", "Hazel", "Elm", "Birch"};
    // Name i gets id 0x7001 + i and player index i + 1: Rowan is 0x7002 at index 2, Hazel 0x7003
    // at 3 and Birch 0x7005 at 5. The online players added further down reuse these ids and slot
    // numbers, which is how the two sides are matched up.
    for (uint32_t i = 0; i < 5; ++i)
        ASSERT_EQ(players.AddRemotePlayer(0x7000 + i + 1, i + 1, names[i]), int32_t(i + 1));
    const int32_t local = competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, true);
    // Birch is player 5 but competitor 1. With the two numbers apart, a link that takes a slot
    // where it needs a competitor index, or the other way round, gives a wrong answer below.
    const int32_t birch = competitors.AddCompetitor(kCompetitorRemotePlayer, 5, 1, false);
    const int32_t hazel = competitors.AddCompetitor(kCompetitorRemotePlayer, 3, 2, false);
    ASSERT_EQ(local, 0);
    ASSERT_EQ(birch, 1) << "the competitor index is not the slot";
    ASSERT_EQ(hazel, 2);

    // Offline every slot is empty and closed.
    for (const auto& p : screen.PlayerList)
    {
        EXPECT_FALSE(p.IsValid()) << p.slot;
        EXPECT_FALSE(p.IsOpen()) << p.slot;
    }
    EXPECT_EQ(screen.Visibility(), 1u);

    // The online game: seven places, players 0, 2 and 5 in it; slot 5's voice group has no
    // connection, so it is not heard.
    SeamOpenLink link;
    // Must be declared before the online players, since the player in slot 5 keeps a pointer to
    // it. Locals are destroyed in reverse order, so the players leave the network slots while the
    // voice group still exists.
    VoipGroupT voice = UnconnectedVoice();
    OnlinePlayers online(network->GetPlayerSlots());
    online.Add(0x7000, 0, true);
    online.Add(0x7002, 2, false);
    online.Add(0x7005, 5, false, &voice);
    GameService::CurrentGame& game = Game();
    game.hasCurrentGame = 1;
    // The two capacities add up to 4 + 3 = 7 places, so slots 0 to 6 belong to the game and slot 7
    // stays closed even though nobody is in it.
    game.playerCapacity[0] = 4;
    game.playerCapacity[1] = 3;
    game.currentGameVisibility = 3;
    EXPECT_FALSE(screen.AreAllPlayersReady()) << "the remote players are not connected";
    ASSERT_TRUE(OnlineStateSeam::LinkPlayers(*network, link));

    struct Slot
    {
        uint32_t slot;
        bool valid, cop, isLocal, open, muted;
        const char16_t* name;
    };
    // The columns are slot, valid, cop, local, open, muted and name. Slot 2 reads as invalid and
    // open although Rowan is in the online game, because no competitor stands for that player yet.
    // Slot 3 is the opposite case: Hazel has a competitor but is not in the game. A null name
    // means that the name is not checked for that row.
    const Slot expected[] = {
        {0, true, true, true, false, false, nullptr},     {1, false, false, false, true, false, u"<none>"},
        {2, false, false, false, true, false, u"<none>"}, {3, false, false, false, true, false, u"<none>"},
        {4, false, false, false, true, false, u"<none>"}, {5, true, false, false, false, true, u"Birch"},
        {6, false, false, false, true, false, u"<none>"}, {7, false, false, false, false, false, u"<none>"},
    };
    const LobbyScreenLinks& l = screen.links;
    for (const Slot& e : expected)
    {
        auto& p = screen.PlayerList[e.slot];
        EXPECT_EQ(p.IsValid(), e.valid) << e.slot;
        EXPECT_EQ(p.IsCop(), e.cop) << e.slot;
        // There is no third icon for an empty slot: a slot that is not a cop's reads as "racer"
        // whether or not a player is in it.
        EXPECT_STREQ(p.TeamIcon(), e.cop ? "cop" : "racer") << e.slot;
        EXPECT_EQ(p.IsLocalPlayer(), e.isLocal) << e.slot;
        EXPECT_EQ(p.IsOpen(), e.open) << e.slot;
        EXPECT_EQ(p.IsMuted(), e.muted) << e.slot;
        EXPECT_FALSE(p.HasHeadset()) << e.slot;
        EXPECT_FALSE(p.IsSpeaking()) << e.slot;
        EXPECT_STREQ(p.VoipIcon(), "") << "no headset: " << e.slot;
        EXPECT_FALSE(p.IsAdmin()) << "the game names no admin: " << e.slot;
        if (e.name != nullptr)
        {
            const int32_t k = p.Competitor();
            EXPECT_EQ(Text(k >= 0 ? l.name(l.context, k) : nullptr), e.name) << e.slot;
        }
    }
    EXPECT_EQ(screen.PlayerList[5].Competitor(), birch);
    // This is the fixed size of the competitor table, not the number in use: three competitors are
    // active here. Callers walk all eight indices and ask isActive for each.
    EXPECT_EQ(l.competitorCount(l.context), 8);
    EXPECT_EQ(l.slotOfCompetitor(l.context, birch), 5);
    EXPECT_EQ(l.slotOfCompetitor(l.context, 6), -1) << "an empty competitor slot";
    EXPECT_FALSE(l.isReady(l.context, 6));
    EXPECT_FALSE(l.isLocal(l.context, 6));
    EXPECT_EQ(l.name(l.context, 6), nullptr);
    EXPECT_EQ(screen.PlayerList[3].Competitor(), -1) << "Hazel's competitor is not in the online game";
    EXPECT_EQ(screen.LocalPlayer(), &screen.PlayerList[0]);
    EXPECT_EQ(screen.Visibility(), 3u);
    EXPECT_EQ(screen.AttributeNumber("round"), 0) << "the session holds no game attributes here";
    EXPECT_FALSE(screen.IsAdminReady());
    EXPECT_EQ(screen.links.profilePicture(screen.links.context, birch), nullptr) << "no picture fetched";

    // The counts through the bindings the screen reads.
    screen.Update();
    DovBinding::BindingManager& bindings = module->bindingManager;
    // Only slots 0 and 5 have both an online player and a competitor. Rowan lacks the competitor
    // and Hazel the online player, so neither is counted: one cop and one racer make two.
    EXPECT_EQ(ReadInt(bindings, "LobbyState.PlayerCount"), 2);
    EXPECT_EQ(ReadInt(bindings, "LobbyState.ValidCops"), 1);
    EXPECT_EQ(ReadInt(bindings, "LobbyState.ValidRacers"), 1);
    EXPECT_EQ(ReadInt(bindings, "LobbyState.Visibility"), 3);

    // Readiness: every active competitor must be in the game and ready.
    competitors.records[birch].ready = 1;
    competitors.records[local].ready = 1;
    EXPECT_FALSE(screen.AreAllPlayersReady()) << "Hazel is active but not in the online game";
    // With Hazel gone, the active competitors are the local player and Birch, both in the game and
    // both marked ready, so the answer turns true without any other change.
    competitors.RemoveCompetitor(hazel);
    EXPECT_TRUE(screen.AreAllPlayersReady());
    competitors.records[local].ready = 0;
    EXPECT_FALSE(screen.AreAllPlayersReady());

    // Without the network module's state the game reads as offline, closed and empty.
    ModuleDirectory& directory = GetModuleDirectory();
    // The links look up the network state at each call, so emptying this slot takes effect at once
    // without linking again. Slot 5 is used for the checks because it read as in the game and
    // muted a moment ago; false now can only come from the missing state.
    directory.SetInboxSlot(InboxSlot::NetworkHandle, nullptr);
    EXPECT_FALSE(l.isOnline(l.context));
    EXPECT_FALSE(l.isPlayerInGame(l.context, 5));
    EXPECT_EQ(l.adminSlot(l.context), -1);
    EXPECT_EQ(l.gameAttribute(l.context, "round"), nullptr);
    EXPECT_EQ(l.visibility(l.context), 1u);
    EXPECT_EQ(l.capacity(l.context), 0u);
    EXPECT_FALSE(l.allPlayersConnected(l.context));
    EXPECT_FALSE(l.isMuted(l.context, 5));
    EXPECT_FALSE(l.hasHeadset(l.context, 5));
    EXPECT_FALSE(l.isSpeaking(l.context, 5));
    directory.SetInboxSlot(InboxSlot::NetworkHandle, &networkState);
    EXPECT_TRUE(l.isOnline(l.context));
    EXPECT_EQ(l.capacity(l.context), 7u);
    EXPECT_TRUE(l.allPlayersConnected(l.context));

    game.hasCurrentGame = 0;
    EXPECT_FALSE(screen.PlayerList[5].IsValid()) << "out of the online game";
    competitors.RemoveCompetitor(birch);
    competitors.RemoveCompetitor(local);
}

// The chosen cars and the ranks of the competitors' sides.
TEST_F(LobbyScreenLinksTest, TheSlotsShowTheChosenCarsAndTheRanks)
{
    LobbyViewModel& screen = Screen();
    GameLogicModule& logic = *module;
    ASSERT_EQ(players->AddLocalPlayer(0, 0), 0);
    for (uint32_t i = 1; i <= 5; ++i)
        ASSERT_EQ(players->AddRemotePlayer(0x7100 + i, i, "Remote"), int32_t(i));
    // The remote racer is added first here, so the local player is competitor 1 while being player
    // 0. Code that takes the local player for competitor 0 would show the wrong car and rank.
    const int32_t birch = logic.competitors.AddCompetitor(kCompetitorRemotePlayer, 5, 1, false);
    const int32_t local = logic.competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, true);
    ASSERT_EQ(birch, 0);
    ASSERT_EQ(local, 1);
    SeamOpenLink link;
    OnlinePlayers online(network->GetPlayerSlots());
    online.Add(0x7100, 0, true);
    online.Add(0x7105, 5, false);
    ASSERT_TRUE(OnlineStateSeam::LinkPlayers(*network, link));
    Game().hasCurrentGame = 1;

    // The cars: the local one chosen on this machine, the remote one as its message gave it.
    CarSelectTesting::World cars;
    // The first value of each entry is the vehicle id that the selections below use, and the last
    // is the name text id that the screen returns: 0x51A7 gives 88017 and 0x51B3 gives 88023.
    cars.SetVehicles({{0x51A7, 2, 0x3, 0, 0, 0, 88017}, {0x51B3, 1, 0x2, 0, 0, 0, 88023}});
    DovResource::THandle list;
    list.entry.Set(reinterpret_cast<ResourceEntry*>(cars.block));
    // The list's handle points into the block held by the local cars object, so the list has to be
    // released at the end of the test, before that object is destroyed.
    ASSERT_TRUE(raceCars->vehicleList.AddList(list));
    EXPECT_EQ(screen.PlayerList[0].Vehicle(), 0u) << "no car chosen yet";
    logic.carSelect.SetSelectedVehicle(0x51A7);
    // The 5 is the sender's player number, not a competitor index, which is 0 for this player. The
    // vehicleName link starts from the competitor, so the car select manager has to bring the two
    // together.
    ASSERT_TRUE(logic.carSelect.OnSelectionMessage(5, 0x51B3, 0));
    EXPECT_EQ(screen.PlayerList[0].Vehicle(), 88017u);
    EXPECT_EQ(screen.PlayerList[5].Vehicle(), 88023u);
    EXPECT_EQ(screen.PlayerList[2].Vehicle(), 0u);
    // The message is accepted although no listed vehicle has this id. The choice is stored, the
    // lookup in the vehicle list then finds nothing, and the link answers 0, the same as for no
    // choice at all.
    ASSERT_TRUE(logic.carSelect.OnSelectionMessage(5, 0x5FFF, 0));
    EXPECT_EQ(screen.PlayerList[5].Vehicle(), 0u) << "a car the list does not know";

    // The ranks: every rank's unlock bounty is 0 here, so each side is at its first rank.
    progression_test::ListData ranks;
    // The third value of a row picks the side, 0 for racers and 1 for cops; the second is the rank
    // number handed back and the last its name text id. The two rows differ in number and name, so
    // a mix-up of sides shows in both.
    logic.progression.lists.SetLists(ranks.RankTable({{0x5111, 4, 0, 0, 333007}, {0x5211, 17, 1, 0, 333102}}),
                                     {});
    const LobbyScreenLinks& l = screen.links;
    int32_t number = -1;
    uint32_t nameText = 0;
    ASSERT_TRUE(l.rank(l.context, local, number, nameText));
    EXPECT_EQ(number, 17) << "the local player is a cop";
    EXPECT_EQ(nameText, 333102u);
    ASSERT_TRUE(l.rank(l.context, birch, number, nameText));
    EXPECT_EQ(number, 4);
    EXPECT_EQ(nameText, 333007u);
    EXPECT_FALSE(l.rank(l.context, 6, number, nameText)) << "an empty competitor slot";
    // Without the language's texts the formatter writes the text's id.
    EXPECT_EQ(Text(screen.PlayerList[5].RankString()), u"251813");
    EXPECT_EQ(Text(screen.PlayerList[3].RankString()), u"") << "an empty slot keeps its text";
    {
        // With them, the rank's name and its number in the language's integer format (code 13).
        FeedbackTestMessages texts(logic);
        // The text puts the name before the number while FormatRank passes the number first, so
        // this also shows that parameters are matched by their names and not by position. For slot
        // 0 the path is competitor 1, cop, rank 17, name 333102, "Sergeant".
        texts.language.strings[251813] = u"{RANK_NAME} ({RANK_NUMBER})";
        texts.language.strings[333102] = u"Sergeant";
        texts.language.strings[333007] = u"Rookie";
        EXPECT_EQ(Text(screen.PlayerList[0].RankString()), u"Sergeant (I13:17)");
        EXPECT_EQ(Text(screen.PlayerList[5].RankString()), u"Rookie (I13:4)");
    }

    // The rank lists, the vehicle list and the competitors live in modules that the test does not
    // own. They are emptied while the local data they refer to still exists.
    logic.progression.lists.SetLists({}, {});
    raceCars->vehicleList.Release();
    Game().hasCurrentGame = 0;
    logic.competitors.RemoveCompetitor(birch);
    logic.competitors.RemoveCompetitor(local);
}

// The selected event's definition, its game mode and its route's length.
TEST_F(LobbyScreenLinksTest, TheEventAndItsGameModeComeFromTheChallengesAndTheModes)
{
    LobbyViewModel& screen = Screen();
    GameLogicModule& logic = *module;

    mode_test::GameModeData modes;
    mode_test::GameModeData::Mode teams{31};
    // The four limits are, in order, minimum cops, maximum cops, minimum racers and maximum
    // racers, so this mode reads as 1 to 3 cops and 2 to 5 racers.
    teams.teamLimits[0] = 1;
    teams.teamLimits[1] = 3;
    teams.teamLimits[2] = 2;
    teams.teamLimits[3] = 5;
    teams.publicCarSeconds = 45;
    teams.privateCarSeconds = 25;
    // Index 2, the minimum of racers, is left unset and reads 0, and the matching case expects one
    // team instead of two. No car-choice seconds are given either, so both car times fall back to
    // the screen's default of 60.
    mode_test::GameModeData::Mode racersOnly{47};
    racersOnly.teamLimits[0] = 2;
    racersOnly.teamLimits[1] = 4;
    racersOnly.teamLimits[3] = 6;
    mode_test::GameModeData::Mode unlisted{58};
    const VastrelInstance* teamsMode = modes.AddMode(teams);
    const VastrelInstance* racersMode = modes.AddMode(racersOnly);
    const VastrelInstance* unlistedMode = modes.AddMode(unlisted);
    const DovResource::THandle savedLists[2] = {logic.modes.gameModeLists[0], logic.modes.gameModeLists[1]};
    // The third mode is left out on purpose: an event that links to it has a name and a road, but
    // its mode definition cannot be found. The mode that the first event needs stands second, so
    // taking the first entry of the list would fail.
    logic.modes.gameModeLists[0] = modes.AddList({racersMode, teamsMode});

    challenge_test::ChallengeData events;
    challenge_test::InstanceValues routed{6203};
    routed.name = 71234;
    // Checkpoints and roads go in pairs. The location is the name of the first checkpoint's road,
    // so this event reads 55117 for road 4402 and never 55118 for road 4410.
    routed.checkpointIds = {81, 82};
    routed.roads = {4402, 4410};
    routed.modeLink = teamsMode;
    challenge_test::InstanceValues roadless{6204};
    roadless.name = 71235;
    roadless.modeLink = racersMode;
    challenge_test::InstanceValues modeless{6205};
    modeless.name = 71236;
    modeless.checkpointIds = {83};
    modeless.roads = {4410};
    modeless.modeLink = unlistedMode;
    // Kept before the index is built and the state overwritten, so that the end of the test can
    // return the challenges to where they were.
    const uint32_t challengeState = logic.challenges.state;
    ASSERT_TRUE(logic.challenges.instanceIndex.Build(events.Table({routed, roadless, modeless})));
    logic.challenges.state = 3;

    // The roads' names; road id 0 has one too, which no event without roads may take.
    roads_test::LowArena memory;
    roads_test::RoadDataBuilder roads;
    roads.AddRoad({}, 0, 55100);
    roads.AddRoad({}, 4402, 55117);
    roads.AddRoad({}, 4410, 55118);
    // The override points into the local arena, so it must be cleared before the test returns.
    logic.roads.dataOverride = roads.Build(memory);
    logic.roads.dataOverrideBytes = roads.bytes;

    // What the screen should read for one selected event, online or not. The limits 0 to 9, two
    // teams and 60 seconds are the view model's own defaults, expected whenever ModeInfo is not
    // asked or returns false.
    struct Case
    {
        const char* what;
        bool online;
        uint32_t event;
        uint32_t name, location, modeId;
        int32_t minCops, maxCops, minRacers, maxRacers, teams, publicCar, privateCar;
    };
    const Case cases[] = {
        {"offline", false, 6203, 0, 0, 0, 9, 0, 9, 0, 2, 60, 60},
        {"no event", true, 0, 0, 0, 0, 9, 0, 9, 0, 2, 60, 60},
        {"an event the challenges do not know", true, 9999, 0, 0, 0, 9, 0, 9, 0, 2, 60, 60},
        {"both teams, both timings", true, 6203, 71234, 55117, 31, 1, 3, 2, 5, 2, 45, 25},
        {"no racers needed, no timings", true, 6204, 71235, 0, 47, 2, 4, 0, 6, 1, 60, 60},
        {"a mode without a definition", true, 6205, 71236, 55118, 0, 9, 0, 9, 0, 2, 60, 60},
    };
    for (const Case& c : cases)
    {
        Game().hasCurrentGame = c.online ? 1 : 0;
        logic.selectedEvent.Set(c.event, 0, 1);
        // The offline case leaves event 6203 selected in the module, yet the screen reports 0:
        // being in an online game is checked before the selection counts.
        EXPECT_EQ(screen.SelectedEvent(), c.online ? c.event : 0u) << c.what;
        EXPECT_EQ(screen.EventName(), c.name) << c.what;
        EXPECT_EQ(screen.EventLocation(), c.location) << c.what;
        EXPECT_EQ(screen.EventImage(), 0u) << c.what;
        EXPECT_EQ(screen.CopEventRestrictions(), 0u) << c.what;
        EXPECT_EQ(screen.RacerEventRestrictions(), 0u) << c.what;
        EXPECT_EQ(screen.GameModeId(), c.modeId) << c.what;
        EXPECT_EQ(screen.MinCops(), c.minCops) << c.what;
        EXPECT_EQ(screen.MaxCops(), c.maxCops) << c.what;
        EXPECT_EQ(screen.MinRacers(), c.minRacers) << c.what;
        EXPECT_EQ(screen.MaxRacers(), c.maxRacers) << c.what;
        EXPECT_EQ(screen.TeamCount(), c.teams) << c.what;
        EXPECT_EQ(screen.PublicCarSelectTime(), c.publicCar) << c.what;
        EXPECT_EQ(screen.PrivateCarSelectTime(), c.privateCar) << c.what;
        // The team-select times stay at 60 even for the event whose mode has its own car times,
        // because ModeInfo fills them with the default in every successful read.
        EXPECT_EQ(screen.PublicTeamSelectTime(), 60) << c.what;
        EXPECT_EQ(screen.PrivateTeamSelectTime(), 60) << c.what;
        EXPECT_EQ(screen.FailMessage(), 0u) << c.what;
        EXPECT_EQ(screen.GameMode(), 0u) << c.what;
        EXPECT_FALSE(screen.AllowMapSpawn()) << c.what;
    }
    // The last case of the loop is still selected, the event whose mode is not in the list, hence
    // the default. After the switch to 6203 the same path gives 25 with no Update between, so the
    // value is worked out when it is read.
    EXPECT_EQ(ReadInt(logic.bindingManager, "LobbyState.PrivateCarSelectTime"), 60);
    Game().hasCurrentGame = 1;
    logic.selectedEvent.Set(6203, 0, 1);
    EXPECT_EQ(ReadInt(logic.bindingManager, "LobbyState.PrivateCarSelectTime"), 25);
    EXPECT_EQ(ReadInt(logic.bindingManager, "LobbyState.TeamCount"), 2);

    // The route of two roads is measured once the trigger data is in.
    triggers.prepareState = 0;
    screen.Update();
    EXPECT_EQ(screen.lengthState, LobbyViewModel::kIdle) << "no trigger data yet";
    triggers.prepareState = TriggerModule::kRunning;
    screen.Update();
    // Only the start is checked: the state has left idle and the measured event is noted. The
    // length itself is not tested here.
    EXPECT_NE(screen.lengthState, LobbyViewModel::kIdle);
    EXPECT_EQ(screen.measuredEvent, 6203u);

    Game().hasCurrentGame = 0;
    logic.selectedEvent.Reset();
    // One more Update, offline and without an event, lets the screen react to the loss of its
    // event while the road data is still there; only then is the override taken away.
    screen.Update();
    logic.roads.dataOverride = nullptr;
    logic.challenges.instanceIndex.Clear();
    logic.challenges.state = challengeState;
    logic.modes.gameModeLists[0] = savedLists[0];
    logic.modes.gameModeLists[1] = savedLists[1];
}

// The lobby manager's countdown and public test, and the countdown's sounds while the cars are
// chosen.
TEST_F(LobbyScreenLinksTest, TheCountdownRunsFromTheLobbyAndSoundsWhileTheCarsAreChosen)
{
    LobbyViewModel& screen = Screen();
    GameLogicModule& logic = *module;
    // The lobby's sounds as the UI module receives them.
    const auto requested = [&]
    {
        std::vector<uint64_t> ids;
        for (const UISoundTestRequests::Play& p : uiSounds->Plays())
        {
            EXPECT_EQ(p.nameHash, StringCrc32("Lobby"));
            EXPECT_EQ(p.category, 0u);
            EXPECT_EQ(p.volume, 1.0f);
            EXPECT_EQ(p.word11, -1);
            EXPECT_EQ(p.flag, 1u);
            ids.push_back(p.soundId);
        }
        return ids;
    };

    logic.lobby.SetCountdown(13);
    // The total adds the time that follows the current phase: 13 + 2.5 = 15.5, which the screen
    // gives as 16 whole seconds.
    screen.followingTime = 2.5f;
    EXPECT_EQ(screen.PhaseCountdown(), 13);
    EXPECT_EQ(screen.TotalCountdown(), 16);
    EXPECT_EQ(ReadInt(logic.bindingManager, "LobbyState.PhaseCountdown"), 13);
    // This is the lobby manager's own visibility, separate from the one in the network's current
    // game that Visibility() reads. IsAuto changes with it at once, without an Update.
    logic.lobby.SetVisibility(4);
    EXPECT_TRUE(screen.IsAuto());
    logic.lobby.SetVisibility(3);
    EXPECT_FALSE(screen.IsAuto());

    // Hidden: the countdown is silent.
    EXPECT_EQ(screen.links.carSelectState(screen.links.context), 0u);
    logic.lobby.SetCountdown(9);
    screen.Update();
    logic.lobby.SetCountdown(8);
    screen.Update();
    EXPECT_TRUE(requested().empty());
    logic.carSelect.Hide(false);
    EXPECT_EQ(screen.links.carSelectState(screen.links.context), 1u);

    // Showing: each second down to ten sounds, the last five with the other sound.
    logic.carSelect.Show(false);
    EXPECT_EQ(screen.links.carSelectState(screen.links.context), LobbyViewModel::kCarSelectShowing);
    // The countdown falls from 8 to 7 here, but the screen has not followed it while showing, so 7
    // becomes the starting value. The steps after it sound: 6 gives 821160, and 5, the first of
    // the last five, gives 821161.
    logic.lobby.SetCountdown(7);
    screen.Update();
    EXPECT_TRUE(requested().empty()) << "the first update shown only notes the countdown";
    logic.lobby.SetCountdown(6);
    screen.Update();
    logic.lobby.SetCountdown(5);
    screen.Update();
    EXPECT_EQ(requested(), (std::vector<uint64_t>{UISoundRequestManager::kNumberedSound | 821160,
                                                  UISoundRequestManager::kNumberedSound | 821161}));

    logic.carSelect.Hide(false);
    // Drops the two recorded plays, so that the fixture's sound list is empty again when the test
    // ends.
    ResetSounds();
    logic.lobby.SetCountdown(0);
}
