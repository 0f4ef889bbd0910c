/*
 * Checks that a built application connects the lobby screen to its own modules through the
 * function pointers and context in `links`. One test walks a table of link names and expects each
 * listed pointer to be set. The other writes state into the network, player, competitor and lobby
 * objects, then reads it back through the screen's player list and the binding manager. Both call
 * Initialise first, because the screen is reached through the game logic's view model set.
 */
#include "gamelogic/screens/lobby_screen_links.h"

#include <gtest/gtest.h>

#include "app/application/game_application_test_support.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/screens/lobby_screen_links_test_support.h"
#include "network/online_state_seam.h"

namespace
{
using DovViewModels::LobbyScreenLinks;
using DovViewModels::LobbyViewModel;
using lobby_screen_test::OnlinePlayers;
using lobby_screen_test::ReadInt;

// The lobby screen's entries, by name.
struct ScreenEntry
{
    const char* name;
    bool (*installed)(const LobbyScreenLinks&);
};
// The links have different pointer types, so each gets its own captureless lambda, which converts
// to the one plain function pointer type the table holds. `#e` keeps the member's name for the
// failure message. A link added to LobbyScreenLinks is checked only once it is also listed here.
#define DOV_SCREEN_ENTRY(e) {#e, [](const LobbyScreenLinks& l) { return l.e != nullptr; }}
const ScreenEntry kScreenEntries[] = {
    DOV_SCREEN_ENTRY(context),          DOV_SCREEN_ENTRY(isOnline),        DOV_SCREEN_ENTRY(selectedEvent),
    DOV_SCREEN_ENTRY(isPlayerInGame),   DOV_SCREEN_ENTRY(adminSlot),       DOV_SCREEN_ENTRY(gameAttribute),
    DOV_SCREEN_ENTRY(visibility),       DOV_SCREEN_ENTRY(capacity),        DOV_SCREEN_ENTRY(allPlayersConnected),
    DOV_SCREEN_ENTRY(hasHeadset),       DOV_SCREEN_ENTRY(isSpeaking),      DOV_SCREEN_ENTRY(isMuted),
    DOV_SCREEN_ENTRY(eventInfo),        DOV_SCREEN_ENTRY(modeInfo),        DOV_SCREEN_ENTRY(triggersLoaded),
    DOV_SCREEN_ENTRY(competitorOfSlot), DOV_SCREEN_ENTRY(competitorCount), DOV_SCREEN_ENTRY(isActive),
    DOV_SCREEN_ENTRY(slotOfCompetitor), DOV_SCREEN_ENTRY(isCop),           DOV_SCREEN_ENTRY(isLocal),
    DOV_SCREEN_ENTRY(isReady),          DOV_SCREEN_ENTRY(name),            DOV_SCREEN_ENTRY(profilePicture),
    DOV_SCREEN_ENTRY(vehicleName),      DOV_SCREEN_ENTRY(rank),            DOV_SCREEN_ENTRY(formatRank),
    DOV_SCREEN_ENTRY(carSelectState),   DOV_SCREEN_ENTRY(playSound),       DOV_SCREEN_ENTRY(isPublicGame),
    DOV_SCREEN_ENTRY(phaseCountdown),
};
#undef DOV_SCREEN_ENTRY

// The lobby screen of the application's game logic.
class LobbyScreenLinksTest : public GameApplicationTest
{
protected:
    // Dereferences viewModelSet without a check, so call it only after Initialise.
    LobbyViewModel& Screen() { return app->gameLogic.viewModelSet->lobby; }
    GameService::CurrentGame& Game() { return OnlineStateSeam::Game(app->network); }
};
} // namespace

TEST_F(LobbyScreenLinksTest, EveryEntryIsFilledOnceTheGameIsBuilt)
{
    Initialise();
    // Stops the test here on null, before Screen() dereferences the pointer.
    ASSERT_NE(app->gameLogic.viewModelSet, nullptr);
    const LobbyScreenLinks& links = Screen().links;
    for (const ScreenEntry& e : kScreenEntries)
        EXPECT_TRUE(e.installed(links)) << e.name;
    EXPECT_EQ(links.context, static_cast<void*>(&app->gameLogic));
}

// In the running game the screen reads the application's own network module, players module,
// competitors and lobby: an online game of five places with the local cop at slot 0.
TEST_F(LobbyScreenLinksTest, TheRunningGamesScreenReadsTheApplicationsModules)
{
    Initialise();
    LobbyViewModel& screen = Screen();
    ASSERT_EQ(app->player.AddLocalPlayer(0, 0), 0);
    const int32_t local = app->gameLogic.competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, true);
    ASSERT_GE(local, 0);
    OnlinePlayers online(app->network.GetPlayerSlots());
    online.Add(0x5150, 0, true);
    GameService::CurrentGame& game = Game();
    game.hasCurrentGame = 1;
    game.currentGameVisibility = 2;
    // The two capacities add up to 3 + 2 = 5 places. The player at slot 0 takes one, so entries 1
    // to 4 are open and entry 5 is not.
    game.playerCapacity[0] = 3;
    game.playerCapacity[1] = 2;
    app->gameLogic.lobby.SetCountdown(21);

    // The list entries are checked before Update runs, so they must answer without it.
    EXPECT_TRUE(screen.PlayerList[0].IsValid());
    EXPECT_TRUE(screen.PlayerList[0].IsCop());
    EXPECT_EQ(screen.LocalPlayer(), &screen.PlayerList[0]);
    EXPECT_TRUE(screen.PlayerList[1].IsOpen());
    EXPECT_TRUE(screen.PlayerList[4].IsOpen());
    EXPECT_FALSE(screen.PlayerList[5].IsOpen()) << "four free places";
    screen.Update();
    DovBinding::BindingManager& bindings = app->gameLogic.bindingManager;
    EXPECT_EQ(ReadInt(bindings, "LobbyState.PlayerCount"), 1);
    EXPECT_EQ(ReadInt(bindings, "LobbyState.ValidCops"), 1);
    EXPECT_EQ(ReadInt(bindings, "LobbyState.ValidRacers"), 0);
    EXPECT_EQ(ReadInt(bindings, "LobbyState.Visibility"), 2);
    EXPECT_EQ(ReadInt(bindings, "LobbyState.PhaseCountdown"), 21);

    // The stored visibility is still 2, yet with no current game the binding must read 1, and
    // without another Update.
    game.hasCurrentGame = 0;
    EXPECT_EQ(ReadInt(bindings, "LobbyState.Visibility"), 1);
    app->gameLogic.lobby.SetCountdown(0);
    app->gameLogic.competitors.RemoveCompetitor(local);
}
