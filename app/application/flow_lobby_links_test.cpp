/*
 * Exercises the lobby entries of FlowOnlineLinks, a table of plain function pointers, against a
 * live GameApplication. A typical test initialises the application, fetches the table with
 * GetFlowOnlineLinks, then either calls an entry and looks at the manager, screen or module behind
 * it, or changes that object and reads it back through the entry. The entries carry no state of
 * their own and find their objects when called, so both sides see a change at once. Online
 * conditions are made by writing the network module's current-game record directly, and tests
 * clear it again because later steps read the same record. The last test calls the lobby manager
 * without the table.
 */
#include "app/application/flow_lobby_links.h"

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

#include "app/application/game_application_test_support.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/modes/mode_test_data.h"
#include "network/online_state_seam.h"
#include "player/system_module.h"
#include "ui/pages/page_runner_host.h"

namespace
{
// The lobby entries the application fills, by name.
struct LobbyEntry
{
    // The member's name as text, printed when an expectation fails so that one missing entry can
    // be told from the others in the loop.
    const char* name;
    // Takes the table as an argument instead of capturing it, so the same row can be asked before
    // and after the application is destroyed.
    bool (*installed)(const FlowOnlineLinks&);
};

// One token yields both the text and the test: DOV_LOBBY_ENTRY(enterLobby) becomes the name
// "enterLobby" and a lambda returning l.enterLobby != nullptr. Renaming or removing the member
// therefore breaks the build here instead of leaving a stale name.
#define DOV_LOBBY_ENTRY(e) {#e, [](const FlowOnlineLinks& l) { return l.e != nullptr; }}
// Nothing derives this list from the struct, so a new lobby link is covered by the install test
// only once it is added here by hand.
const LobbyEntry kLobbyEntries[] = {
    DOV_LOBBY_ENTRY(isPublicGame),          DOV_LOBBY_ENTRY(getLobbyCountdown),
    DOV_LOBBY_ENTRY(setLobbyCountdown),     DOV_LOBBY_ENTRY(getEventModeLimits),
    DOV_LOBBY_ENTRY(getSelectedEventId),    DOV_LOBBY_ENTRY(resetSelectedEvent),
    DOV_LOBBY_ENTRY(setSelectedCarTier),    DOV_LOBBY_ENTRY(setLobbyState),
    DOV_LOBBY_ENTRY(getHostLobbyState),     DOV_LOBBY_ENTRY(isChooseCarFlagSet),
    DOV_LOBBY_ENTRY(areTeamCountsValid),    DOV_LOBBY_ENTRY(areTeamsApplied),
    DOV_LOBBY_ENTRY(setPlayerTeam),         DOV_LOBBY_ENTRY(getPendingPlaylistId),
    DOV_LOBBY_ENTRY(setLobbyLockFlag),      DOV_LOBBY_ENTRY(isLobbyLocked),
    DOV_LOBBY_ENTRY(enterLobby),            DOV_LOBBY_ENTRY(leaveLobby),
    DOV_LOBBY_ENTRY(publishLobby),          DOV_LOBBY_ENTRY(getLobbyPercentComplete),
    DOV_LOBBY_ENTRY(setLobbyCanChangeTeams), DOV_LOBBY_ENTRY(setAutobalanceComplete),
    DOV_LOBBY_ENTRY(hasPeerConnectionFailed), DOV_LOBBY_ENTRY(getGameVisibility),
    DOV_LOBBY_ENTRY(getGameMaxPlayers),     DOV_LOBBY_ENTRY(isGamePostGame),
    DOV_LOBBY_ENTRY(getLocalPlayerAttribute), DOV_LOBBY_ENTRY(isCompetitorActive), DOV_LOBBY_ENTRY(isCompetitorReady), DOV_LOBBY_ENTRY(setLocalReady),
    DOV_LOBBY_ENTRY(getCompetitorPlayerIndex), DOV_LOBBY_ENTRY(getCompetitorPlayerId),
    DOV_LOBBY_ENTRY(hasSelectedVehicle),    DOV_LOBBY_ENTRY(getPlayerSide),
    DOV_LOBBY_ENTRY(getPlayerLevel),        DOV_LOBBY_ENTRY(takeSessionFlag),
    DOV_LOBBY_ENTRY(getGameClockWord),      DOV_LOBBY_ENTRY(enterLobbyMode),
    DOV_LOBBY_ENTRY(setReturnToLobby),      DOV_LOBBY_ENTRY(hasGameChanged),
};
#undef DOV_LOBBY_ENTRY

// Returns a reference into the application's network state, so assigning a field is enough to
// change what the links answer; there is nothing to write back.
GameService::CurrentGame& OnlineGame(GameApplication& app)
{
    return OnlineStateSeam::Game(app.network);
}
} // namespace

// The same rows are asked twice: each must be set while the application lives and null once its
// destructor has run, since an entry left behind would reach into a destroyed module.
TEST_F(GameApplicationTest, FlowLobbyLinksAreInstalledWithTheGameAndGoWithIt)
{
    {
        Initialise();
        // The table itself outlives the application, which is why it can be fetched again after
        // the destructor below.
        const FlowOnlineLinks& links = GetFlowOnlineLinks();
        for (const LobbyEntry& e : kLobbyEntries)
            EXPECT_TRUE(e.installed(links)) << e.name;
        // Game logic keeps no route sections.
        EXPECT_EQ(links.passCurrentRouteSection, nullptr);
        EXPECT_EQ(links.getRouteSectionProgress, nullptr);
    }
    // The destructor is called by hand because the storage is kept for the rebuild below. Until
    // then the loop may touch only the link table, never app.
    app->~GameApplication();
    for (const LobbyEntry& e : kLobbyEntries)
        EXPECT_FALSE(e.installed(GetFlowOnlineLinks())) << e.name << " outlives the application";
    // Placement new builds a fresh application in the same storage, so whatever later uses or
    // destroys app finds a live object and the destructor does not run twice on one.
    new (app) GameApplication();
}

TEST_F(GameApplicationTest, FlowLobbyLinksReachTheLobbyManager)
{
    Initialise();
    LobbyManager& lobby = app->gameLogic.lobby;
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    // An ASSERT and not an EXPECT, because the calls below go through the table and calling a null
    // pointer would crash the whole run instead of failing this test.
    ASSERT_NE(links.setLobbyCountdown, nullptr);

    // The countdown, both ways, and its second write.
    links.setLobbyCountdown(60.0f);
    EXPECT_EQ(lobby.GetCountdown(), 60.0f);
    links.setLobbyCountdown(20.0f);
    EXPECT_EQ(lobby.GetCountdown(), 20.0f);
    // Written as a whole number on the manager's side and read as a float through the link. Whole
    // values this small are exact in a float, so plain equality is enough.
    lobby.SetCountdown(13);
    EXPECT_EQ(links.getLobbyCountdown(), 13.0f);

    // The state announced, and read back as the host's.
    links.setLobbyState(3);
    EXPECT_EQ(lobby.GetLobbyState(), 3u);
    EXPECT_EQ(links.getHostLobbyState(), 3u);
    lobby.SetLobbyState(4);
    EXPECT_EQ(links.getHostLobbyState(), 4u);

    // The team moves land in their own slots.
    links.setPlayerTeam(5, true);
    links.setPlayerTeam(2, false);
    EXPECT_EQ(lobby.GetTeamChoice(5), 1);
    EXPECT_EQ(lobby.GetTeamChoice(2), 0);
    // Slot 3 was never written, so it still holds -1. That keeps "no choice made" apart from 0,
    // which is what a false move stores.
    EXPECT_EQ(lobby.GetTeamChoice(3), -1);
    // A later move overwrites the earlier one: slot 5 goes from 1 to 0 and not back to -1.
    links.setPlayerTeam(5, false);
    EXPECT_EQ(lobby.GetTeamChoice(5), 0);

    // The lock is the launched byte; outside an online game the lobby counts as locked.
    links.setLobbyLockFlag(true);
    EXPECT_TRUE(lobby.IsLaunched());
    EXPECT_TRUE(links.isLobbyLocked());
    links.setLobbyLockFlag(false);
    EXPECT_FALSE(lobby.IsLaunched());
    EXPECT_TRUE(links.isLobbyLocked()) << "no online game: visibility 1";
    // With a current game the visibility comes from the record, here 3, which does not lock by
    // itself. Only the launched byte is left to decide, so the next checks see the lock follow it
    // both ways.
    OnlineGame(*app).hasCurrentGame = 1;
    OnlineGame(*app).currentGameVisibility = 3;
    EXPECT_FALSE(links.isLobbyLocked());
    links.setLobbyLockFlag(true);
    EXPECT_TRUE(links.isLobbyLocked());
    links.setLobbyLockFlag(false);
    // Has to be cleared before the public-game check further down, which expects the lobby
    // settings' visibility to be used and not the 3 left in the record.
    OnlineGame(*app).hasCurrentGame = 0;

    // Entering and leaving.
    links.enterLobby();
    EXPECT_TRUE(lobby.IsInLobby());
    links.leaveLobby();
    EXPECT_FALSE(lobby.IsInLobby());

    // A public game by the settings' visibility outside an online game.
    lobby.SetVisibility(4);
    EXPECT_TRUE(links.isPublicGame());
    lobby.SetVisibility(3);
    EXPECT_FALSE(links.isPublicGame());

    // Either choose-car flag.
    EXPECT_FALSE(links.isChooseCarFlagSet());
    // This link is not among the lobby entries listed above. It is used here because
    // isChooseCarFlagSet has to see a flag that is written through another entry.
    links.setChoosingCar(true);
    EXPECT_TRUE(links.isChooseCarFlagSet()) << "the flag the car choice sets";
    links.setChoosingCar(false);
    EXPECT_FALSE(links.isChooseCarFlagSet());
    // The second flag is tried with the first one clear, so each is shown to be sufficient alone,
    // and clearing it shows that neither stays latched.
    lobby.SetCarSelect(true);
    EXPECT_TRUE(links.isChooseCarFlagSet());
    lobby.SetCarSelect(false);
    EXPECT_FALSE(links.isChooseCarFlagSet());

    // Without a selected mode the minimums are the screen's 9 of each: the counts never hold.
    EXPECT_FALSE(links.areTeamCountsValid());
    // Compared with the manager's own answer instead of a fixed value, so this checks that the
    // link forwards the question, not how the lobby settles teams. The playlist check below works
    // the same way.
    EXPECT_EQ(links.areTeamsApplied(), lobby.AreTeamsSettled());
    EXPECT_EQ(links.getPendingPlaylistId(), lobby.GetSettings().playlist);
}

TEST_F(GameApplicationTest, FlowLobbyLinksWriteTheLobbyScreenAndTheSelectedEvent)
{
    Initialise();
    // The set is held by pointer, so it must be known to exist before the reference to its lobby
    // screen is taken.
    ASSERT_NE(app->gameLogic.viewModelSet, nullptr);
    DovViewModels::LobbyViewModel& screen = app->gameLogic.viewModelSet->lobby;
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    ASSERT_NE(links.publishLobby, nullptr);

    // Two offers of opposite bits: each flag lands in its own field.
    for (const bool first : {true, false})
    {
        FlowLobbyOffer offer;
        offer.importantState = first;
        offer.canChangeTeams = !first;
        offer.canLeave = first;
        offer.canInvite = first;
        offer.canChangeVisibility = !first;
        offer.canChangePlaylist = first;
        offer.canSelectEvent = !first;
        offer.canStart = !first;
        // All eight flags are inverted in the second pass, so a screen field that publishLobby did
        // not write would still hold the first pass's value and fail.
        links.publishLobby(offer);
        EXPECT_EQ(screen.ImportantState, first);
        EXPECT_EQ(screen.CanChangeTeams, !first);
        EXPECT_EQ(screen.CanLeave, first);
        EXPECT_EQ(screen.CanInvite, first);
        EXPECT_EQ(screen.CanChangeVisibility, !first);
        EXPECT_EQ(screen.CanChangePlaylist, first);
        EXPECT_EQ(screen.CanSelectEvent, !first);
        EXPECT_EQ(screen.CanStart, !first);
    }
    // This entry writes the same CanChangeTeams field that publishLobby fills, so the last writer
    // wins. The loop leaves the field true, hence it is the write of false below that shows the
    // link acting.
    links.setLobbyCanChangeTeams(true);
    EXPECT_TRUE(screen.CanChangeTeams);
    links.setLobbyCanChangeTeams(false);
    EXPECT_FALSE(screen.CanChangeTeams);
    // The entry takes no value and can only set the mark, so the field is cleared first to make
    // the change visible.
    screen.AutobalanceComplete = false;
    links.setAutobalanceComplete();
    EXPECT_TRUE(screen.AutobalanceComplete);
    screen.PercentComplete = 42.5f;
    EXPECT_EQ(links.getLobbyPercentComplete(), 42.5f);

    // The selected event, its reset and the online car tier.
    SelectedEventState& selected = app->gameLogic.selectedEvent;
    // Non-zero arguments, so the zeros expected after resetSelectedEvent must come from the reset
    // and not from a selection that was empty all along.
    selected.Set(4471, 1, 1);
    EXPECT_EQ(links.getSelectedEventId(), 4471u);
    links.resetSelectedEvent();
    EXPECT_EQ(selected.eventId, 0u);
    EXPECT_EQ(selected.asCop, 0);
    EXPECT_EQ(links.getSelectedEventId(), 0u);
    // The tier lives in onlineSelection, apart from the selected event. Two different values are
    // written so that a default which happened to match one of them could not pass.
    links.setSelectedCarTier(3);
    EXPECT_EQ(app->gameLogic.onlineSelection.carTier, 3u);
    links.setSelectedCarTier(2);
    EXPECT_EQ(app->gameLogic.onlineSelection.carTier, 2u);

    // An event the challenges do not know has no mode, and the limits stay as they were.
    FlowLobbyMode mode;
    // A marker value: the lookup must report failure without touching the caller's mode, so the 6
    // has to survive the call.
    mode.maxRacers = 6;
    EXPECT_FALSE(links.getEventModeLimits(987654, mode));
    EXPECT_EQ(mode.maxRacers, 6);

    // An event whose challenge names a game mode with team limits.
    mode_test::GameModeData data;
    mode_test::GameModeData::Mode limited{31};
    // The order is minimum cops, maximum cops, minimum racers, maximum racers. The four values all
    // differ, so a swapped pair in getEventModeLimits would show.
    const int32_t limits[4] = {1, 3, 2, 5};
    std::copy(std::begin(limits), std::end(limits), limited.teamLimits);
    ModeManager& modes = app->gameLogic.modes;
    ChallengeManager& challenges = app->gameLogic.challenges;
    // The handles in place now are kept because the list built below comes from data, a local of
    // this test. They are put back at the end so the manager is not left holding test data.
    const DovResource::THandle lists[2] = {modes.gameModeLists[0], modes.gameModeLists[1]};
    const uint32_t challengeState = challenges.state;
    mode_test::GameModeData::Mode unlimited{32};
    modes.gameModeLists[0] = data.AddList({data.AddMode(limited), data.AddMode(unlimited)});
    // The lookup goes from event 5120 through the instance table to a challenge naming mode 31,
    // then through the mode list to that mode's team limits, so 5120 ends as 1, 3, 2 and 5.
    ASSERT_TRUE(challenges.instanceIndex.Build(data.AddInstanceTable(5120, data.AddChallenge(31))));
    challenges.state = 3;
    // Set to true beforehand so that the false expected below proves the call writes this field
    // too.
    mode.lobbyFlag = true;
    ASSERT_TRUE(links.getEventModeLimits(5120, mode));
    EXPECT_EQ(mode.minCops, 1);
    EXPECT_EQ(mode.maxCops, 3);
    EXPECT_EQ(mode.minRacers, 2);
    EXPECT_EQ(mode.maxRacers, 5);
    EXPECT_FALSE(mode.lobbyFlag) << "the data gives no lobby flag";
    // The lobby manager reads the selected event's limits the same way: without an event 9 of
    // each are needed, with one that needs none the empty lobby's counts hold.
    EXPECT_FALSE(links.areTeamCountsValid());
    // The index is rebuilt around event 5121, whose challenge names mode 32. No limits were
    // written into that mode, so zero cops and zero racers are enough once the event is selected.
    ASSERT_TRUE(challenges.instanceIndex.Build(data.AddInstanceTable(5121, data.AddChallenge(32))));
    selected.Set(5121, 0, 1);
    EXPECT_TRUE(links.areTeamCountsValid());
    selected.Reset();
    EXPECT_FALSE(links.areTeamCountsValid());
    // The index was built from data as well, so it is emptied and the saved values are restored
    // while data is still in scope.
    challenges.instanceIndex.Clear();
    challenges.state = challengeState;
    modes.gameModeLists[0] = lists[0];
    modes.gameModeLists[1] = lists[1];
}

TEST_F(GameApplicationTest, FlowLobbyLinksReadTheOnlineGame)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    ASSERT_NE(links.getGameVisibility, nullptr);
    GameService::CurrentGame& game = OnlineGame(*app);

    // Outside an online game: closed, no places, not post-game.
    EXPECT_EQ(links.getGameVisibility(), 1u);
    EXPECT_EQ(links.getGameMaxPlayers(), 0u);
    EXPECT_FALSE(links.isGamePostGame());
    EXPECT_EQ(links.getLocalPlayerAttribute("cop"), nullptr);

    struct Case
    {
        uint32_t visibility;
        // Two counts that the link adds up: {5, 2} gives 7 places, {1, 3} gives 4 and {6, 0} gives
        // 6.
        uint16_t capacity[2];
        uint32_t state;
        bool postGame;
    };
    const Case cases[] = {
        {3, {5, 2}, NetworkModule::kPostGameState, true},
        {2, {1, 3}, NetworkModule::kInGameState, false},
        {4, {6, 0}, 0, false},
    };
    // Must be set before the loop. Without a current game the links give their fixed answers, 1
    // for visibility and 0 for places, whatever the other fields hold.
    game.hasCurrentGame = 1;
    for (const Case& c : cases)
    {
        game.currentGameVisibility = c.visibility;
        game.playerCapacity[0] = c.capacity[0];
        game.playerCapacity[1] = c.capacity[1];
        game.currentGameState = c.state;
        EXPECT_EQ(links.getGameVisibility(), c.visibility);
        // Adding two uint16_t values yields a signed int, so the sum is cast to match the link's
        // unsigned result.
        EXPECT_EQ(links.getGameMaxPlayers(), uint32_t(c.capacity[0] + c.capacity[1]));
        EXPECT_EQ(links.isGamePostGame(), c.postGame) << c.state;
    }
    game.hasCurrentGame = 0;
    game.currentGameState = 0;

    // Without the network module's state the game reads closed to joins, of no players, not
    // over and not lost.
    ModuleDirectory& directory = GetModuleDirectory();
    // The slot is kept so the network module can be made unreachable for a moment while it stays
    // alive. Only EXPECT checks run until it is put back, since a failed ASSERT would leave the
    // test with the slot still empty.
    void* const published = directory.GetInboxSlot(InboxSlot::NetworkHandle);
    directory.SetInboxSlot(InboxSlot::NetworkHandle, nullptr);
    EXPECT_EQ(links.getGameVisibility(), 1u);
    EXPECT_EQ(links.getGameMaxPlayers(), 0u);
    EXPECT_FALSE(links.isGamePostGame());
    EXPECT_FALSE(links.hasPeerConnectionFailed());
    directory.SetInboxSlot(InboxSlot::NetworkHandle, published);

    // A game left because the local player's connection was lost is the failed peer link.
    EXPECT_FALSE(links.hasPeerConnectionFailed());
    // Set while no game is current: the failure is judged by the recorded end cause, which is
    // still there after the game itself has gone. Resetting the cause below clears the answer
    // again.
    OnlineStateSeam::SetGameEndCause(app->network, GameService::kRemovedForLostConnection);
    EXPECT_TRUE(links.hasPeerConnectionFailed());
    OnlineStateSeam::SetGameEndCause(app->network, GameService::kNoEndCause);
    EXPECT_FALSE(links.hasPeerConnectionFailed());
}

TEST_F(GameApplicationTest, FlowLobbyLinksReadTheCompetitorsAndTheirPlayers)
{
    Initialise();
    CompetitorsManager& competitors = app->gameLogic.competitors;
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    ASSERT_NE(links.getPlayerSide, nullptr);

    // The local player, a remote player without a competitor yet and a second remote player;
    // a local cop and a remote racer, added the game's way.
    VX::Player::PlayerModule& players = app->player;
    // Players and competitors are numbered separately. The isCompetitor and getCompetitor links
    // take the index AddCompetitor returns, while getPlayerSide and getPlayerLevel take the player
    // index returned here.
    const int32_t me = players.AddLocalPlayer(0, 0);
    const int32_t waiting = players.AddRemotePlayer(0x1111, 1, "Waiting");
    const int32_t racer = players.AddRemotePlayer(0x2222, 2, "Racer");
    ASSERT_EQ(me, 0) << "the network module gives the local player index 0";
    ASSERT_GE(waiting, 0);
    ASSERT_GE(racer, 0);
    // The last argument is the side, true for a cop. It is what getPlayerSide reports further
    // down: true for the local player, false for the racer.
    const int32_t local = competitors.AddCompetitor(kCompetitorLocalPlayer, me, 0, true);
    const int32_t remote = competitors.AddCompetitor(kCompetitorRemotePlayer, racer, 1, false);
    ASSERT_GE(local, 0);
    ASSERT_GE(remote, 0);
    competitors.records[remote].ready = 1;
    competitors.records[remote].remoteCopBounty = 90000;
    competitors.records[remote].remoteRacerBounty = 700;

    // The lobby counts the slots of both competitors, ready or not, and no other.
    EXPECT_TRUE(links.isCompetitorActive(uint32_t(local)));
    EXPECT_TRUE(links.isCompetitorActive(uint32_t(remote)));
    EXPECT_FALSE(links.isCompetitorActive(7)) << "an empty slot";
    EXPECT_FALSE(links.isCompetitorActive(31)) << "past the slots";
    EXPECT_TRUE(links.isCompetitorReady(uint32_t(remote)));
    EXPECT_FALSE(links.isCompetitorReady(uint32_t(local)));
    EXPECT_FALSE(links.isCompetitorReady(7)) << "an empty slot";
    EXPECT_FALSE(links.isCompetitorReady(31)) << "past the slots";
    // The lobby's ready key marks this machine's competitor, and no other.
    competitors.records[remote].ready = 0;
    // The link takes no index and must find the local competitor itself. The remote record was
    // cleared first so that a mark set on the wrong one would be noticed.
    links.setLocalReady();
    EXPECT_TRUE(links.isCompetitorReady(uint32_t(local)));
    EXPECT_FALSE(links.isCompetitorReady(uint32_t(remote)));
    competitors.records[remote].ready = 1;
    EXPECT_EQ(links.getCompetitorPlayerIndex(uint32_t(local)), 0);
    EXPECT_EQ(links.getCompetitorPlayerIndex(uint32_t(remote)), racer);
    EXPECT_EQ(links.getCompetitorPlayerIndex(7), -1);

    // By online player slot: the side and the level of each side.
    bool cop = false;
    // cop is an output that counts only when the call returns true. It goes from false to true
    // here and back to false for the racer, so both calls are seen to write it.
    ASSERT_TRUE(links.getPlayerSide(uint32_t(me), cop));
    EXPECT_TRUE(cop);
    ASSERT_TRUE(links.getPlayerSide(uint32_t(racer), cop));
    EXPECT_FALSE(cop);
    cop = true;
    EXPECT_FALSE(links.getPlayerSide(uint32_t(waiting), cop)) << "a player without a competitor";
    EXPECT_FALSE(links.getPlayerSide(6, cop)) << "an empty slot";
    EXPECT_FALSE(links.getPlayerSide(12, cop));
    const Competitor& r = competitors.records[remote];
    // The link turns its bool into the side number: true asks for GetPlayerLevel(1) and false for
    // GetPlayerLevel(0). A player without a competitor gets 0.
    EXPECT_EQ(links.getPlayerLevel(uint32_t(racer), true), r.GetPlayerLevel(1));
    EXPECT_EQ(links.getPlayerLevel(uint32_t(racer), false), r.GetPlayerLevel(0));
    EXPECT_EQ(links.getPlayerLevel(uint32_t(waiting), true), 0);

    // The local player in the online game: its id reaches the start request, 32 bits of it.
    EXPECT_EQ(links.getCompetitorPlayerId(uint32_t(local)), 0u) << "not in an online game";
    GamePlayer online;
    // The upper half is non-zero on purpose, so the narrowing shows: 0x0000ABCD9876F00D comes back
    // as 0x9876F00D.
    online.id = 0x0000ABCD9876F00Dull;
    online.local = true;
    GamePlayerSlots& slots = app->network.GetPlayerSlots();
    // A local object is handed over by address, so it has to be removed again below before it goes
    // out of scope.
    slots.AddPlayer(&online);
    OnlineGame(*app).hasCurrentGame = 1;
    EXPECT_EQ(links.getCompetitorPlayerId(uint32_t(local)), 0x9876F00Du);
    EXPECT_EQ(links.getCompetitorPlayerId(uint32_t(remote)), 0u) << "the racer is not in the online game";
    EXPECT_EQ(links.getLocalPlayerAttribute("cop"), nullptr) << "the session has no game manager's player";
    OnlineGame(*app).hasCurrentGame = 0;
    slots.RemovePlayer(&online);

    // The local player's chosen vehicle.
    CarSelectManager& carSelect = app->gameLogic.carSelect;
    // A vehicle of 0 means none is chosen. The last of the three steps shows that going back to 0
    // withdraws an earlier choice.
    carSelect.SetSelectedVehicle(0);
    EXPECT_FALSE(links.hasSelectedVehicle());
    carSelect.SetSelectedVehicle(0x51A2);
    EXPECT_TRUE(links.hasSelectedVehicle());
    carSelect.SetSelectedVehicle(0);
    EXPECT_FALSE(links.hasSelectedVehicle());

    competitors.RemoveCompetitor(remote);
    EXPECT_EQ(links.getCompetitorPlayerIndex(uint32_t(remote)), -1) << "a removed competitor";
    EXPECT_FALSE(links.isCompetitorActive(uint32_t(remote))) << "a removed competitor";
    // Removing one competitor does not shift the others: the local one is still found under the
    // index it was given.
    EXPECT_TRUE(links.isCompetitorActive(uint32_t(local)));
    // The racer is still in the players module, but its side came from the competitor that was
    // just removed, so there is none to report.
    EXPECT_FALSE(links.getPlayerSide(uint32_t(racer), cop));
    competitors.RemoveCompetitor(local);
}

TEST_F(GameApplicationTest, FlowLobbyLinksTakeTheLobbyCommandsOnce)
{
    Initialise();
    ASSERT_NE(app->gameLogic.pageRunner, nullptr);
    PageRunner& pages = app->gameLogic.pageRunner->runner;
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    ASSERT_NE(links.takeSessionFlag, nullptr);

    struct Case
    {
        const char* name;
        int kind; // 0 bool, 1 integer, 2 text
        // Used for the bool and integer kinds only; the text kind writes "yes" whatever stands
        // here.
        int64_t written;
        bool value;
    };
    // The rows show how a value becomes a bool: integer 2 counts as true and 0 as false, while the
    // text "yes" reads as false and yet is still taken.
    const Case cases[] = {
        {"Action_HostStart", 0, 1, true},     {"Action_LeaveGame", 0, 0, false},
        {"Action_ChangePlaylist", 1, 2, true}, {"Action_HostStart", 1, 0, false},
        {"Action_LeaveGame", 2, 0, false},
    };
    for (const Case& c : cases)
    {
        if (c.kind == 0)
            ASSERT_TRUE(pages.WriteSessionBool(c.name, c.written != 0, ""));
        else if (c.kind == 1)
            ASSERT_TRUE(pages.WriteSessionInt(c.name, c.written, ""));
        else
            ASSERT_TRUE(pages.WriteSessionString(c.name, "yes", ""));
        // Starts as the opposite of the expected value, so a call that returned true without
        // writing its output would fail the next check.
        bool value = !c.value;
        EXPECT_TRUE(links.takeSessionFlag(c.name, value)) << c.name;
        EXPECT_EQ(value, c.value) << c.name << " kind " << c.kind;
        value = true;
        EXPECT_FALSE(links.takeSessionFlag(c.name, value)) << c.name << " is taken once";
    }
    bool value = false;
    EXPECT_FALSE(links.takeSessionFlag("Action_Unknown", value));
    EXPECT_FALSE(links.takeSessionFlag(nullptr, value)) << "no name, no command";
}

TEST_F(GameApplicationTest, FlowLobbyLinksReachTheClockAndTheGameModes)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    ASSERT_NE(links.getGameClockWord, nullptr);

    SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
    ASSERT_NE(system, nullptr);
    // The top bit is set, so the comparison also shows that the word comes through whole as an
    // unsigned 32-bit number.
    system->GetGameClock()->frameCount = 0x8765A321u;
    EXPECT_EQ(links.getGameClockWord(), 0x8765A321u);
    // Init also puts the count back to zero: two ticks then give 2, where counting on would have
    // given 0x8765A323.
    system->GetGameClock()->Init(1.0f / 60.0f);
    system->GetGameClock()->running = 1;
    system->GetGameClock()->Tick();
    system->GetGameClock()->Tick();
    EXPECT_EQ(links.getGameClockWord(), 2u) << "the frame count as the clock ticks";

    ModeManager& modes = app->gameLogic.modes;
    links.enterLobbyMode();
    EXPECT_EQ(modes.GetModeKind(), ModeManager::kLobbyMode);
    ASSERT_NE(modes.challengeMode, nullptr);
    // Cleared first, so the 1 expected below can only come from setReturnToLobby and not from
    // entering the lobby mode.
    modes.challengeMode->SetLobbyReturn(0);
    links.setReturnToLobby();
    EXPECT_EQ(modes.challengeMode->IsLobbyReturn(), 1);
}

TEST_F(GameApplicationTest, FlowLobbyLinksSeeTheLobbyRunInTheOnlineGame)
{
    Initialise();
    LobbyManager& lobby = app->gameLogic.lobby;
    ASSERT_NE(app->gameLogic.viewModelSet, nullptr);
    DovViewModels::LobbyViewModel& screen = app->gameLogic.viewModelSet->lobby;
    ASSERT_NE(app->gameLogic.pageRunner, nullptr);
    PageRunner& pages = app->gameLogic.pageRunner->runner;
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    ASSERT_NE(links.getPendingPlaylistId, nullptr);

    // This machine administers an online game; its local competitor is player 0.
    const int32_t me = app->player.AddLocalPlayer(0, 0);
    ASSERT_GE(me, 0);
    ASSERT_GE(app->gameLogic.competitors.AddCompetitor(kCompetitorLocalPlayer, me, 0, false), 0);
    GameService::CurrentGame& game = OnlineGame(*app);
    game.hasCurrentGame = 1;
    game.administersCurrentGame = 1;
    game.currentGameVisibility = 1;

    // The countdown runs by the game clock's step.
    SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
    ASSERT_NE(system, nullptr);
    // With a step of 0.25 and a scale of 1 each Update takes 0.25 off the countdown: 5.0, then
    // 4.75, then 4.5.
    system->GetGameClock()->step = 0.25f;
    system->GetGameClock()->scale = 1.0f;
    links.setLobbyCountdown(5.0f);
    lobby.Update();
    EXPECT_FLOAT_EQ(links.getLobbyCountdown(), 4.75f);
    lobby.Update();
    EXPECT_FLOAT_EQ(links.getLobbyCountdown(), 4.5f);

    // The host's playlist choice from the menus becomes the pending playlist, taken once.
    ASSERT_TRUE(pages.WriteSessionInt("Action_ChangePlaylist", 3107, ""));
    lobby.Update();
    EXPECT_EQ(links.getPendingPlaylistId(), 3107u);
    uint32_t left = 0;
    EXPECT_FALSE(pages.session.ReadInt("Action_ChangePlaylist", &left, "")) << "the choice is taken";
    // A second choice replaces the first one. It has to be written anew, because the Update before
    // it removed the session value.
    ASSERT_TRUE(pages.WriteSessionInt("Action_ChangePlaylist", 2209, ""));
    lobby.Update();
    EXPECT_EQ(links.getPendingPlaylistId(), 2209u);

    // The bytes the lobby shares with the screen: progress from the local player's own messages,
    // the team-change byte the flow writes, the auto-balance mark entering clears.
    EXPECT_TRUE(lobby.OnPercentMessage(me, 0.375f));
    // The message carries a fraction and the screen a percentage: 0.375 becomes 37.5. The later
    // 0.25 would be 25, which is lower and so is ignored.
    EXPECT_FLOAT_EQ(screen.PercentComplete, 37.5f);
    EXPECT_FLOAT_EQ(links.getLobbyPercentComplete(), 37.5f);
    EXPECT_TRUE(lobby.OnPercentMessage(me, 0.25f));
    EXPECT_FLOAT_EQ(links.getLobbyPercentComplete(), 37.5f) << "the larger stays";
    links.setAutobalanceComplete();
    // Has to follow the mark and the progress above, as it is entering that wipes both; the
    // percentage starts again from 0.
    links.enterLobby();
    EXPECT_FALSE(screen.AutobalanceComplete) << "entering the lobby clears the mark";
    EXPECT_FLOAT_EQ(links.getLobbyPercentComplete(), 0.0f);
    GamePlayer online;
    online.id = 0x5150;
    online.local = true;
    app->network.GetPlayerSlots().AddPlayer(&online);
    links.setLobbyCanChangeTeams(false);
    links.setPlayerTeam(uint32_t(me), false);
    // The refusal depends on the screen's team-change byte. The identical message is accepted two
    // lines on, with only that byte changed in between.
    EXPECT_FALSE(lobby.OnTeamChangeMessage(me, 1)) << "teams may not change";
    links.setLobbyCanChangeTeams(true);
    EXPECT_TRUE(lobby.OnTeamChangeMessage(me, 1));
    EXPECT_EQ(lobby.GetTeamChoice(uint32_t(me)), 1);
    links.leaveLobby();
    // The slots were given the address of a local, so it is taken out before the test returns.
    app->network.GetPlayerSlots().RemovePlayer(&online);

    game.administersCurrentGame = 0;
    game.hasCurrentGame = 0;
}

// The script's team change: outside an online game the local competitor changes sides, each time;
// in one the lobby is asked and the side stays until the host answers.
TEST_F(GameApplicationTest, OutsideAnOnlineGameTheTeamChangeSwitchesTheLocalCompetitorsSide)
{
    Initialise();
    LobbyManager& lobby = app->gameLogic.lobby;
    CompetitorsManager& competitors = app->gameLogic.competitors;
    // Must be exactly 0, since the competitor below is tied to player 0 by a literal.
    ASSERT_EQ(app->player.AddLocalPlayer(0, 0), 0);
    const int32_t local = competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    const int32_t ai = competitors.AddCompetitor(kCompetitorAI, -1, 1, false);
    ASSERT_GE(local, 0);
    ASSERT_GE(ai, 0);
    // ChangeTeam takes no argument, so the local competitor has to be known to the manager as
    // localIndex before it is called.
    ASSERT_EQ(competitors.localIndex, local);
    // Starting from a racer, each call flips the side: cop, racer, cop. Three passes end on cop,
    // so the online call below would show as false if it switched the side.
    for (const bool cop : {true, false, true})
    {
        lobby.ChangeTeam();
        EXPECT_EQ(competitors.IsCop(local), cop);
        EXPECT_FALSE(competitors.IsCop(ai)) << "only the local competitor changes";
    }
    OnlineGame(*app).hasCurrentGame = 1;
    lobby.ChangeTeam();
    EXPECT_TRUE(competitors.IsCop(local)) << "online, the host decides";
    OnlineGame(*app).hasCurrentGame = 0;
}
