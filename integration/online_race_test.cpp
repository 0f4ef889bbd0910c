// Two players race each other online: the local online-services server (tools/online_server) on
// free ports of 127.0.0.1 and two whole games, each through the game's entry in a process of its
// own with its own user folders and its own loopback address. Both sign in as new players; the
// first makes an online race, the second finds it (by matchmaking, or in the game browser list)
// and joins; the host starts it, the peer links come up, both drive and each game's copy of the
// other's car follows the other's driving. Then the faults: a game killed mid-race, and a hostile
// peer's packets. Where one game must wait for the other it waits on what the other has done,
// never on the clock.
#include "integration/online_game_support.h"
#include "integration/flow_screen_support.h"

#include "gamelogic/game_logic_commands.h"
#include "gamelogic/modes/game_logic_ids.h"
#include "gamelogic/modes/game_modes.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/game/comm_udp.h"
#include "netsdk/game/net_game_link.h"
#include "network/game_report_commands.h"
#include "network/online_game_requests.h"
#include "network/services/game_service.h"
#include "tools/world_data/ui_data.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_message.h"
#include "ui/viewmodels/view_model_set.h"
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <ostream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <string>
#include <thread>
#include <vector>

namespace online_race
{
using namespace online_game;

using OnlineRace = OnlineGames;

constexpr uint32_t kKeyEnter = 0x0D;
constexpr uint32_t kKeyAccelerate = 0x41;

// The race's attributes as both players ask for them, and each player's own car.
constexpr int32_t kPlaylist = 7;
constexpr int32_t kHostCar = 3;
constexpr int32_t kGuestCar = 5;

// One player as a lobby shows it.
struct LobbyPlayer
{
    int32_t index = -1;
    std::string name;
    std::string car;
    uint64_t userId = 0;
    bool operator<(const LobbyPlayer& other) const { return name < other.name; }
};

// One player as the lobby screen's view model shows it.
struct ScreenPlayer
{
    std::string name;
    bool admin = false;
    bool local = false;
    std::string team;
    bool operator<(const ScreenPlayer& other) const { return name < other.name; }
    bool operator==(const ScreenPlayer& other) const
    {
        return name == other.name && admin == other.admin && local == other.local && team == other.team;
    }
};

void PrintTo(const ScreenPlayer& p, std::ostream* out)
{
    *out << "{" << p.name << (p.admin ? " admin" : "") << (p.local ? " local" : "") << " " << p.team << "}";
}

// The lobby screen's players: its valid slots, in name order.
std::vector<ScreenPlayer> ReadLobbyScreen(GameApplication& app)
{
    std::vector<ScreenPlayer> players;
    DovViewModels::ViewModelSet* set = app.gameLogic.viewModelSet;
    if (set == nullptr)
        return players;
    const DovViewModels::LobbyViewModel& lobby = set->lobby;
    for (const DovViewModels::LobbyPlayerViewModel& slot : lobby.PlayerList)
    {
        if (!slot.IsValid())
            continue;
        ScreenPlayer p;
        const FixedWideString* name =
            lobby.links.name != nullptr ? lobby.links.name(lobby.links.context, slot.Competitor()) : nullptr;
        p.name = flow_screens::Narrow(name != nullptr ? name->GetText() : nullptr);
        p.admin = slot.IsAdmin();
        p.local = slot.IsLocalPlayer();
        p.team = slot.TeamIcon();
        players.push_back(p);
    }
    std::sort(players.begin(), players.end());
    return players;
}

// What one game saw of the race from its lobby to the start.
struct RaceSaw
{
    std::vector<Sent> signIn;
    bool made = false;
    Sent browsed;
    std::vector<GameService::BrowserGame> listed;
    Sent joined;
    bool matched = false;
    bool intoLobby = false; // joined from the list, the menu's F1 took the player into the lobby
    std::vector<LobbyPlayer> lobby;
    std::string playlist;
    std::string carTier;
    uint32_t capacity = 0;
    bool host = false;
    bool allConnected = false;
    bool launched = false;
    bool inProgress = false;
    uint64_t gameId = 0;
    std::vector<int32_t> remoteCompetitors;
    std::vector<std::string> remoteNames;
    std::vector<ScreenPlayer> screen;
};

// The players of the current game, each with its name and car, in name order.
std::vector<LobbyPlayer> ReadLobby(const NetworkModuleState& network)
{
    std::vector<LobbyPlayer> players;
    for (int32_t i = 0; i < int32_t(GamePlayerSlots::kSlots); ++i)
    {
        if (!network.IsPlayerInGame(i))
            continue;
        LobbyPlayer p;
        p.index = i;
        p.userId = network.GetPlayerUserId(i);
        const char* name = network.GetPlayerName(i);
        const char* car = network.GetPlayerAttribute(i, "car");
        p.name = name != nullptr ? std::string(name, strnlen(name, 20)) : "";
        p.car = car != nullptr ? car : "";
        players.push_back(p);
    }
    std::sort(players.begin(), players.end());
    return players;
}

// Until the lobby holds both players, each with its car; what it shows kept.
Step UntilLobbyOfTwo(RaceSaw& saw)
{
    return [&saw](GameApplication& app)
    {
        const NetworkModuleState& network = app.networkHandle;
        if (!network.IsInOnlineGame())
            return false;
        std::vector<LobbyPlayer> players = ReadLobby(network);
        if (players.size() != 2 || players[0].car.empty() || players[1].car.empty())
            return false;
        saw.lobby = players;
        const char* playlist = network.GetGameAttribute("playlist");
        saw.playlist = playlist != nullptr ? playlist : "";
        const char* carTier = network.GetGameAttribute("cartier");
        saw.carTier = carTier != nullptr ? carTier : "";
        saw.capacity = network.GetGameMaxPlayers();
        saw.host = network.IsHost();
        saw.gameId = network.GetCurrentGameId64();
        return true;
    };
}

// The players (game player indexes) of game logic's competitors for remote players.
std::vector<int32_t> RemoteCompetitors(GameApplication& app)
{
    std::vector<int32_t> players;
    for (int32_t i = 0; i < CompetitorsManager::kCompetitors; ++i)
        if (const Competitor* c = app.gameLogic.competitors.GetActive(i); c != nullptr && c->type == kCompetitorRemotePlayer)
            players.push_back(c->player);
    return players;
}

// The names of the remote competitors, as game logic holds them (the personas are plain ASCII).
std::vector<std::string> RemoteCompetitorNames(GameApplication& app)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < CompetitorsManager::kCompetitors; ++i)
        if (const Competitor* c = app.gameLogic.competitors.GetActive(i); c != nullptr && c->type == kCompetitorRemotePlayer)
            names.push_back(flow_screens::Narrow(c->name));
    return names;
}

// Until every player's peer link is up.
Step UntilLinked(RaceSaw& saw)
{
    return [&saw](GameApplication& app)
    {
        saw.allConnected = app.networkHandle.AreAllPlayersConnected();
        return saw.allConnected;
    };
}

Step UntilInProgress(RaceSaw& saw)
{
    return [&saw](GameApplication& app)
    {
        saw.inProgress = app.networkHandle.IsGameInProgress();
        saw.remoteCompetitors = RemoteCompetitors(app);
        saw.remoteNames = RemoteCompetitorNames(app);
        saw.screen = ReadLobbyScreen(app);
        return saw.inProgress && saw.screen.size() == 2;
    };
}

// The local player's car set as its attribute in the current game, as the lobby sets it for a
// player who made or browsed to the game (matchmaking carries it in the search).
Step SetOwnCar(int32_t carId)
{
    return [carId, sent = Sent{}, step = Step{}](GameApplication& app) mutable
    {
        if (!step)
        {
            PlayerAttributesRequest car{};
            car.list.AddId("car", carId);
            const char* own = app.networkHandle.GetLocalPersonaName(0);
            bool found = false;
            for (const LobbyPlayer& p : ReadLobby(app.networkHandle))
                if (own != nullptr && p.name == own)
                {
                    car.player = uint32_t(p.index);
                    found = true;
                }
            if (!found)
                return false;
            step = Send(sent, car, kSetPlayerAttributesRequest);
        }
        if (!step(app))
            return false;
        // The game sends its own attributes of the player too (ready, bounties, team); while one
        // of those is on its way the service refuses another, and the car is asked for again.
        if (sent.error == GameService::kUpdateRunning)
        {
            sent.started = false;
            return false;
        }
        EXPECT_EQ(sent.error, 0u) << "the car set";
        return true;
    };
}

// How the second player finds the race.
enum class Finding
{
    kMatchmaking,
    kBrowserList,
};

// The host's way to the start: signed in, the race made with its attributes, both players in the
// lobby, the links up, the start sent.
void PlanHost(ChildGame& game, const Meeting& meet, const Account& self, RaceSaw& saw)
{
    SignInRun& run = game.run;
    run.steps.push_back(Until([&run](GameApplication&) { return OnTheMainMenu(run); }));
    AppendNewAccount(run, saw.signIn, self);
    // The main menu's key makes the race, open to everyone, of the menu's playlist.
    run.steps.push_back(PressOnTheMainMenu(game, kKeyCreateRace, "NETCREATE", saw.made, InOnlineGame));
    run.steps.push_back(SetOwnCar(kHostCar));
    run.steps.push_back(MarkStep(meet, "race-made"));
    run.steps.push_back(UntilLobbyOfTwo(saw));
    run.steps.push_back(UntilLinked(saw));
    run.steps.push_back(UntilMarked(meet, "guest-linked"));
    // In the lobby the host is ready; the flow starts the race once both players are and every
    // link is up.
    run.steps.push_back(PressReadyInTheLobby(game, saw.launched, RaceRunning));
    run.steps.push_back(UntilInProgress(saw));
    run.steps.push_back(MarkStep(meet, "host-racing"));
    run.steps.push_back(UntilMarked(meet, "guest-racing"));
}

// The guest's way to the start: signed in, the race found and joined, both players in the lobby,
// the links up, the start heard.
void PlanGuest(ChildGame& game, const Meeting& meet, const Account& self, Finding finding, RaceSaw& saw)
{
    SignInRun& run = game.run;
    run.steps.push_back(Until([&run](GameApplication&) { return OnTheMainMenu(run); }));
    AppendNewAccount(run, saw.signIn, self);
    run.steps.push_back(UntilMarked(meet, "race-made"));
    if (finding == Finding::kMatchmaking)
    {
        // The main menu's key finds the race by matchmaking, for the menu's playlist.
        run.steps.push_back(PressOnTheMainMenu(game, kKeyQuickJoin, "NETQJOIN", saw.matched, InOnlineGame));
        run.steps.push_back(SetOwnCar(kGuestCar));
    }
    else
    {
        BrowseGamesMessage browse{};
        browse.gameAttributes.AddId("playlist", kPlaylist);
        browse.capacity = 10;
        run.steps.push_back(Send(saw.browsed, browse, kBrowseGamesRequest));
        run.steps.push_back(
            [&saw](GameApplication& app)
            {
                GameService::BrowserGame games[10] = {};
                const uint32_t n = app.network.session.game.ListBrowserGames(games, 10);
                saw.listed.assign(games, games + n);
                return n != 0;
            });
        run.steps.push_back(
            [&saw, sent = Sent{}, step = Step{}](GameApplication& app) mutable
            {
                if (!step)
                {
                    JoinGameByIdMessage join{};
                    join.gameId = saw.listed[0].gameId;
                    step = Send(sent, join, kJoinGameByIdRequest);
                }
                if (!step(app))
                    return false;
                saw.joined = sent;
                return true;
            });
        // Joined by the network's request, not the menu's: the menu's F1 takes the player into
        // the lobby of the race it is in.
        run.steps.push_back(PressOnTheMainMenu(game, kKeyToLobby, "LOBBY", saw.intoLobby, InOnlineGame));
        run.steps.push_back(SetOwnCar(kGuestCar));
    }
    run.steps.push_back(UntilLobbyOfTwo(saw));
    run.steps.push_back(UntilLinked(saw));
    run.steps.push_back(MarkStep(meet, "guest-linked"));
    // In the lobby the guest is ready, and its lobby waits for the host's start.
    run.steps.push_back(PressReadyInTheLobby(game, saw.launched, RaceRunning));
    run.steps.push_back(UntilInProgress(saw));
    run.steps.push_back(MarkStep(meet, "guest-racing"));
    run.steps.push_back(UntilMarked(meet, "host-racing"));
}

// Both games show the same lobby: both players by persona, each with its own car, the race's
// playlist; one host; every link up and the race running.
void ExpectLobby(const RaceSaw& saw, const Account& host, const Account& guest, bool isHost, const char* who)
{
    EXPECT_EQ(Codes(saw.signIn), kNewAccountCodes) << who;
    ASSERT_EQ(saw.lobby.size(), 2u) << who;
    std::vector<LobbyPlayer> expected = {{-1, host.persona, std::to_string(kHostCar)},
                                         {-1, guest.persona, std::to_string(kGuestCar)}};
    std::sort(expected.begin(), expected.end());
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(saw.lobby[i].name, expected[i].name) << who;
        EXPECT_EQ(saw.lobby[i].car, expected[i].car) << who << ": " << saw.lobby[i].name << "'s car";
    }
    EXPECT_NE(saw.lobby[0].index, saw.lobby[1].index) << who;
    // The race the main menu made: its playlist and car tier, for as many players as the
    // playlist takes.
    EXPECT_EQ(saw.playlist, std::to_string(kPlaylist)) << who;
    EXPECT_EQ(saw.carTier, "1") << who;
    EXPECT_EQ(saw.capacity, 8u) << who;
    EXPECT_EQ(saw.host, isHost) << who;
    EXPECT_NE(saw.gameId, 0u) << who;
    EXPECT_TRUE(saw.allConnected) << who;
    EXPECT_TRUE(saw.inProgress) << who;
    const std::string& other = isHost ? guest.persona : host.persona;
    const int32_t otherIndex = saw.lobby[0].name == other ? saw.lobby[0].index : saw.lobby[1].index;
    EXPECT_EQ(saw.remoteCompetitors, std::vector<int32_t>{otherIndex})
        << who << ": the other player races as a remote competitor";
    EXPECT_EQ(saw.remoteNames, std::vector<std::string>{other}) << who << ": under the other's name";
    // The lobby screen shows both players by name, the host as the game's admin, this game's own
    // player as the local one, both on the racers' side.
    std::vector<ScreenPlayer> shown = {{host.persona, true, isHost, "racer"}, {guest.persona, false, !isHost, "racer"}};
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(saw.screen, shown) << who << ": the lobby screen";
}

class OnlineRaceFinding : public OnlineRace, public testing::WithParamInterface<Finding>
{
};

// The host makes the race, the guest finds it (by matchmaking, or in the browser list) and joins;
// both lobbies show both players with their cars, the links come up over the peer connections
// on loopback, and the host's start puts both games in the race.
TEST_P(OnlineRaceFinding, TheGuestFindsTheRaceBothLobbiesShowBothPlayersAndTheHostStartsIt)
{
    const Finding finding = GetParam();
    const Account host, guest;
    RaceSaw hostSaw, guestSaw;
    const Meeting& meet = Meet();
    Start(
        "host", [&](ChildGame& game) { PlanHost(game, meet, host, hostSaw); },
        [&](ChildGame&)
        {
            EXPECT_TRUE(hostSaw.made) << "the flow's create made the race";
            EXPECT_TRUE(hostSaw.launched) << "the flow's start started the race";
            ExpectLobby(hostSaw, host, guest, true, "host");
        });
    Start(
        "guest", [&](ChildGame& game) { PlanGuest(game, meet, guest, finding, guestSaw); },
        [&](ChildGame&)
        {
            if (finding == Finding::kMatchmaking)
                EXPECT_TRUE(guestSaw.matched) << "the flow's quick join found the race";
            else
                EXPECT_EQ(guestSaw.joined.error, 0u);
            if (finding == Finding::kBrowserList)
            {
                EXPECT_EQ(guestSaw.browsed.error, 0u);
                ASSERT_EQ(guestSaw.listed.size(), 1u);
                EXPECT_EQ(guestSaw.listed[0].gameId, uint32_t(guestSaw.gameId)) << "the listed race is the one joined";
                EXPECT_STRNE(guestSaw.listed[0].name, "") << "the list names the race";
            }
            EXPECT_TRUE(guestSaw.launched) << "the guest's flow waited for the host's start";
            ExpectLobby(guestSaw, host, guest, false, "guest");
        });
    ExpectBothFinish();
    const std::string log = Server().log();
    EXPECT_NE(log.find("GameManager.createGame id="), std::string::npos) << log;
    EXPECT_NE(log.find(finding == Finding::kMatchmaking ? "GameManager.startMatchmaking id="
                                                        : "GameManager.getGameList"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Ways, OnlineRaceFinding, testing::Values(Finding::kMatchmaking, Finding::kBrowserList),
                         [](const testing::TestParamInfo<Finding>& info)
                         { return info.param == Finding::kMatchmaking ? "Matchmaking" : "BrowserList"; });

// What the host saw once the other game was gone.
struct LeaveSaw
{
    uint32_t playersAfter = 0;
    bool otherStillIn = true;
    bool inGameAfter = false;
    bool inProgressAfter = false;
    uint32_t endCause = 0;
    std::vector<int32_t> remoteCompetitorsAfter;
    bool remoteInPlayers = true;
    bool inGameAfterLeaving = true;
    std::string notice;
    bool resultsShown = false;
    uint32_t menuFrames = 0;
};

// The text of the player-left notice in the game's "Notifications" queue, empty while there is
// none.
std::string PlayerLeftNotice(GameApplication& app)
{
    UIManagers* managers = app.gameLogic.uiManagers;
    const UIMessageQueue* queue = managers != nullptr ? managers->messages.FindQueue("Notifications") : nullptr;
    for (uint32_t i = 0; queue != nullptr && i < queue->Count(); ++i)
        if (const UIMessage* m = queue->At(i); m != nullptr && m->definitionId == GameLogicMessageIds::kPlayerLeft.id)
            return flow_screens::Narrow(m->Text.GetText());
    return "";
}

// The guest's game is killed mid-race (SIGKILL: no goodbye to the server or the peer). The
// server takes it out of the race for its lost connection; the host's game sees the player
// leave (its slot, its player record and its competitor go) and races on alone, still in the
// game, until its race ends; its results end by their own time, and it goes back into its lobby.
TEST_F(OnlineRace, AGameKilledMidRaceLeavesTheOtherRacingAlone)
{
    const Account host, guest;
    RaceSaw hostSaw, guestSaw;
    LeaveSaw after;
    const Meeting& meet = Meet();
    uint64_t guestId = 0;
    Start(
        "host",
        [&](ChildGame& game)
        {
            PlanHost(game, meet, host, hostSaw);
            SignInRun& run = game.run;
            run.steps.push_back(
                [&](GameApplication&)
                {
                    for (const LobbyPlayer& p : hostSaw.lobby)
                        if (p.name == guest.persona)
                            guestId = p.userId;
                    return true;
                });
            // The host's player starts the event from the main menu, which starts it on the
            // other machine too; once it runs, with the online race's notices loaded, the guest
            // is killed.
            run.steps.push_back(
                [&game, &meet, frames = 0u](GameApplication& app) mutable
                {
                    ++frames;
                    {
                        auto hold = game.keyboard.Lock();
                        game.keyboard.SetKey(kKeyEnter, PressAgainUntilRun(game.run, "NETEVENT", frames));
                    }
                    UIManagers* managers = app.gameLogic.uiManagers;
                    if (!app.gameLogic.challenges.IsChallengeRunning() || managers == nullptr ||
                        !managers->feedbackGroups.IsGroupLoaded(590115))
                        return false;
                    meet.Mark("host-in-event");
                    return true;
                });
            run.steps.push_back(
                [&](GameApplication& app)
                {
                    // The killed game is seen to go only once it has ended: its sockets close,
                    // for the server and this game's link to see it gone, only then, and on a
                    // loaded machine a killed sanitised game took up to 23 s to end. This game's
                    // fixed steps meanwhile run its race on as fast as the machine lets it, and
                    // a race that reached its time limit first, with the other still listed,
                    // ended in the lost game's error. So until the killed game has ended this
                    // game's frames wait 50 ms each (the steps are fixed: the race is the same,
                    // only slower; its network is served every frame), and the step's time-out
                    // runs from its last frame.
                    if (!meet.Marked("guest-ended"))
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                        run.stepStarted = std::chrono::steady_clock::now();
                        run.stepFrames = 0;
                    }
                    const NetworkModuleState& network = app.networkHandle;
                    if (network.GetPlayerCount() != 1)
                        return false;
                    after.playersAfter = network.GetPlayerCount();
                    after.otherStillIn = network.IsUserInGame(guestId);
                    after.inGameAfter = network.IsInOnlineGame();
                    after.inProgressAfter = network.IsGameInProgress();
                    after.endCause = app.network.session.game.GetGameEndCause();
                    after.remoteCompetitorsAfter = RemoteCompetitors(app);
                    after.remoteInPlayers = false;
                    for (uint32_t slot = 0; slot < VX::Player::PlayerModule::kPlayerSlots; ++slot)
                        if (const VX::Player::Player* p = app.player.GetPlayer(slot);
                            p != nullptr && p->kind == VX::Player::Player::kRemote)
                            after.remoteInPlayers = true;
                    return true;
                });
            // The notice that the player left, with the player's name, while the race goes on.
            run.steps.push_back(
                [&](GameApplication& app)
                {
                    after.notice = PlayerLeftNotice(app);
                    return !after.notice.empty();
                });
            // The race's results come up, and with no key pressed they end by their own time:
            // the host, still in its online game, goes back into its lobby, where it waits alone
            // for another player.
            run.steps.push_back(
                [&](GameApplication& app)
                {
                    ++after.menuFrames;
                    // The race alone runs on to its time limit (150 s of game time, longer than a
                    // step's time-out): while it goes on the step's time-out runs from its last
                    // frame, so only the results and the way back to the menu are timed.
                    if (app.gameLogic.challenges.IsChallengeRunning())
                    {
                        run.stepStarted = std::chrono::steady_clock::now();
                        run.stepFrames = 0;
                    }
                    after.resultsShown = run.ran.count("NETRESULTS") != 0 && run.ran.count("EVRESULTS") != 0;
                    return after.resultsShown && InTheLobby(run);
                });
            run.steps.push_back(
                [&](GameApplication& app)
                {
                    after.inGameAfterLeaving = app.networkHandle.IsInOnlineGame();
                    return true;
                });
        },
        [&](ChildGame&)
        {
            ExpectLobby(hostSaw, host, guest, true, "host");
            EXPECT_NE(guestId, 0u);
            EXPECT_EQ(after.playersAfter, 1u);
            EXPECT_FALSE(after.otherStillIn) << "the killed game's player left the race";
            EXPECT_TRUE(after.inGameAfter) << "the host races on";
            EXPECT_TRUE(after.inProgressAfter);
            EXPECT_NE(after.endCause, uint32_t(GameService::kConnectionLost)) << "the host's own connection held";
            EXPECT_NE(after.endCause, uint32_t(GameService::kRemovedForLostConnection));
            EXPECT_TRUE(after.remoteCompetitorsAfter.empty()) << "its competitor went with it";
            EXPECT_FALSE(after.remoteInPlayers) << "its player record went with it";
            EXPECT_EQ(after.notice, guest.persona + " LEFT THE RACE");
            EXPECT_TRUE(after.resultsShown);
            // 45 s of game time at 60 steps a second, from a notice that comes before the results.
            EXPECT_GE(after.menuFrames, 45u * 60u) << "the results stayed up for their time";
            EXPECT_TRUE(after.inGameAfterLeaving) << "back in its lobby, in its online game";
        });
    Start(
        "guest",
        [&](ChildGame& game)
        {
            PlanGuest(game, meet, guest, Finding::kMatchmaking, guestSaw);
            // Racing until it is killed.
            game.run.steps.push_back(UntilMarked(meet, "never"));
        },
        [&](ChildGame&) {});
    bool killed = false;
    ExpectBothFinish(
        [&]
        {
            if (killed || !meet.Marked("guest-racing") || !meet.Marked("host-in-event"))
                return;
            KillGame("guest");
            killed = true;
        });
    EXPECT_TRUE(killed) << "both games reached the race";
    const std::string log = Server().log();
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}

// What the game that fell behind saw of its race's end.
struct GiveUpSaw
{
    uint32_t raised = 0;
    uint32_t onItsScreen = 0;
    uint32_t onTheMenu = 1;
    bool inGameOnTheMenu = true;
    bool resultsShown = true;
};

// The host's game falls behind mid-race: its runner reports the 15 s of late frames to game logic,
// as the runner does (here in the runner's place: a game of fixed steps never falls behind), and
// game logic gives the online race up with its game error. The race has no results; the event,
// ended as stopped, leaves the online game; the error's screen shows the error and clears it, and
// the player is back on the main menu, offline, with no error left set for the next race.
TEST_F(OnlineRace, AGameThatFallsBehindGivesTheRaceUpShowsItsErrorAndClearsIt)
{
    const Account host, guest;
    RaceSaw hostSaw, guestSaw;
    GiveUpSaw gaveUp;
    bool reported = false;
    const Meeting& meet = Meet();
    Start(
        "host",
        [&](ChildGame& game)
        {
            PlanHost(game, meet, host, hostSaw);
            SignInRun& run = game.run;
            run.steps.push_back(
                [&game, frames = 0u](GameApplication& app) mutable
                {
                    ++frames;
                    {
                        auto hold = game.keyboard.Lock();
                        game.keyboard.SetKey(kKeyEnter, PressAgainUntilRun(game.run, "NETEVENT", frames));
                    }
                    return app.gameLogic.challenges.IsChallengeRunning();
                });
            run.steps.push_back(
                [&](GameApplication& app)
                {
                    if (!reported)
                        app.gameLogicInbox.PostCommand({kFrameCountReportCommand, 0});
                    reported = true;
                    gaveUp.raised = app.system.GetGameError();
                    return gaveUp.raised != 0;
                });
            run.steps.push_back(
                [&](GameApplication& app)
                {
                    gaveUp.onItsScreen = app.system.GetGameError();
                    return run.tree.find("GAMEERRUI:U") != std::string::npos;
                });
            run.steps.push_back(
                [&](GameApplication& app)
                {
                    if (!OnTheMainMenu(run))
                        return false;
                    gaveUp.onTheMenu = app.system.GetGameError();
                    gaveUp.inGameOnTheMenu = app.networkHandle.IsInOnlineGame();
                    gaveUp.resultsShown = run.ran.count("EVRESULTS") != 0;
                    return true;
                });
            run.steps.push_back(MarkStep(meet, "host-back"));
        },
        [&](ChildGame&)
        {
            ExpectLobby(hostSaw, host, guest, true, "host");
            EXPECT_EQ(gaveUp.raised, ChallengeGameMode::kAbortError);
            EXPECT_EQ(gaveUp.onItsScreen, ChallengeGameMode::kAbortError) << "the screen shows the error";
            EXPECT_EQ(gaveUp.onTheMenu, 0u) << "the error was cleared";
            EXPECT_FALSE(gaveUp.inGameOnTheMenu) << "the stopped event left the online game";
            EXPECT_FALSE(gaveUp.resultsShown) << "a race given up has no results";
        });
    Start(
        "guest",
        [&](ChildGame& game)
        {
            PlanGuest(game, meet, guest, Finding::kMatchmaking, guestSaw);
            game.run.steps.push_back(UntilMarked(meet, "host-back"));
        },
        [&](ChildGame&) {});
    ExpectBothFinish();
    const std::string log = Server().log();
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}

// The datagrams a game sends to one address, as its socket layer hands them to the system: a
// send hook in front of the one the game had (the tunnel's), which it then calls.
struct SentDatagrams
{
    static constexpr size_t kKept = 24;
    std::mutex lock;
    uint32_t to = 0;
    SocketSendHookT before = nullptr;
    void* beforeUser = nullptr;
    std::vector<std::pair<uint16_t, std::string>> kept;
    std::vector<SocketRecord*> sockets;
    std::vector<sockaddr> targets;

    static SentDatagrams& Get()
    {
        static SentDatagrams one;
        return one;
    }
    static int32_t Hook(SocketRecord* socket, int32_t type, const uint8_t* data, int32_t length, const sockaddr* to,
                        void* user)
    {
        SentDatagrams& self = *static_cast<SentDatagrams*>(user);
        if (to != nullptr && to->sa_family == AF_INET && data != nullptr && length > 0)
        {
            const auto* in = reinterpret_cast<const sockaddr_in*>(to);
            std::lock_guard<std::mutex> hold(self.lock);
            if (ntohl(in->sin_addr.s_addr) == self.to && self.kept.size() < kKept)
            {
                self.kept.emplace_back(ntohs(in->sin_port), std::string(reinterpret_cast<const char*>(data), size_t(length)));
                self.sockets.push_back(socket);
                self.targets.push_back(*to);
            }
        }
        return self.before != nullptr ? self.before(socket, type, data, length, to, self.beforeUser) : 0;
    }
};

// What the guest whose peer link never came up saw on its way back.
struct SentBackSaw
{
    uint32_t onItsScreen = 0;
    uint32_t onTheMenu = 1;
    bool inGameOnTheMenu = true;
    bool carChoice = true;
};

// No datagram of the guest's game reaches the host's (its socket layer sends what is meant for the
// host's game to a port of the host's address where nothing listens, as a network that cannot
// pass between two machines loses it), so their peer link never comes up. The
// guest's game tells the server, which takes the guest out of the race for its lost connection;
// its lobby ends, the game error's screen says the connection was lost, and the guest is back on
// the main menu, offline, with the error cleared. The host stays in its lobby.
TEST_F(OnlineRace, AGuestWhosePeerLinkNeverComesUpIsToldOnTheErrorScreenAndSentBack)
{
    const Account host, guest;
    RaceSaw hostSaw, guestSaw;
    SentBackSaw back;
    bool hostInLobby = false;
    bool hostChoseCar = true;
    const Meeting& meet = Meet();
    Start(
        "host",
        [&](ChildGame& game)
        {
            SignInRun& run = game.run;
            run.steps.push_back(Until([&run](GameApplication&) { return OnTheMainMenu(run); }));
            AppendNewAccount(run, hostSaw.signIn, host);
            run.steps.push_back(PressOnTheMainMenu(game, kKeyCreateRace, "NETCREATE", hostSaw.made, InOnlineGame));
            run.steps.push_back(MarkStep(meet, "race-made"));
            run.steps.push_back(UntilMarked(meet, "guest-back"));
            run.steps.push_back(
                [&](GameApplication&)
                {
                    hostInLobby = InTheLobby(run);
                    hostChoseCar = run.ran.count("CARSELUI") != 0;
                    return true;
                });
        },
        [&](ChildGame&)
        {
            EXPECT_TRUE(hostInLobby) << "the host waits in its lobby";
            EXPECT_FALSE(hostChoseCar) << "the race never started";
        });
    Start(
        "guest",
        [&](ChildGame& game)
        {
            SignInRun& run = game.run;
            run.steps.push_back(Until([&run](GameApplication&) { return OnTheMainMenu(run); }));
            AppendNewAccount(run, guestSaw.signIn, guest);
            run.steps.push_back(UntilMarked(meet, "race-made"));
            run.steps.push_back(
                [this](GameApplication&)
                {
                    SocketAddrMapT nowhere{};
                    nowhere.matchAddr = Address("host");
                    nowhere.mask = 0xFFFFFFFFu;
                    nowhere.replaceAddr = nowhere.matchAddr;
                    nowhere.replacePort = 9;
                    return nowhere.matchAddr != 0 && nowhere.replaceAddr != 0 &&
                           SocketControl(nullptr, NetSelector("+xam"), 0, &nowhere, nullptr) >= 0;
                });
            run.steps.push_back(PressOnTheMainMenu(game, kKeyQuickJoin, "NETQJOIN", guestSaw.matched, InOnlineGame));
            run.steps.push_back(
                [&](GameApplication& app)
                {
                    if (run.tree.find("GAMEERRUI:U") == std::string::npos)
                        return false;
                    back.onItsScreen = app.system.GetGameError();
                    return true;
                });
            run.steps.push_back(
                [&](GameApplication& app)
                {
                    if (!OnTheMainMenu(run))
                        return false;
                    back.onTheMenu = app.system.GetGameError();
                    back.inGameOnTheMenu = app.networkHandle.IsInOnlineGame();
                    back.carChoice = run.ran.count("CARSELUI") != 0;
                    return true;
                });
            run.steps.push_back(MarkStep(meet, "guest-back"));
        },
        [&](ChildGame&)
        {
            EXPECT_TRUE(guestSaw.matched);
            EXPECT_EQ(back.onItsScreen, ChallengeGameMode::kLostOnlineEventError) << "the connection was lost";
            EXPECT_EQ(back.onTheMenu, 0u) << "the error was cleared";
            EXPECT_FALSE(back.inGameOnTheMenu);
            EXPECT_FALSE(back.carChoice);
        });
    ExpectBothFinish();
    const std::string log = Server().log();
    EXPECT_NE(log.find("never came up"), std::string::npos) << log;
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}

// The game link of the one remote player's peer connection; null while there is none.
NetGameLinkRef* RemoteLink(GameApplication& app)
{
    const GamePlayerSlots& slots = app.network.GetPlayerSlots();
    for (uint32_t i = 0; i < GamePlayerSlots::kSlots; ++i)
        if (const GamePlayer* p = slots.GetSlot(i).player; p != nullptr && !p->local)
            return p->link;
    return nullptr;
}

// The packets the remote player's link has received so far.
uint32_t LinkPacketsReceived(GameApplication& app)
{
    NetGameLinkRef* link = RemoteLink(app);
    NetGameLinkStat stat{};
    if (link == nullptr || NetGameLinkStatus(link, NetSelector("stat"), 0, &stat, int32_t(sizeof stat)) < 0)
        return 0;
    return stat.commPacketsReceived;
}

// Until the link has taken in more packets of the other game after the hostile ones, with every
// player still connected and the race still on.
Step UntilStillRacing(uint32_t& before, bool& racing)
{
    return [&before, &racing, started = false](GameApplication& app) mutable
    {
        if (!started)
        {
            before = LinkPacketsReceived(app);
            started = true;
        }
        racing = app.networkHandle.AreAllPlayersConnected() && app.networkHandle.IsGameInProgress();
        return racing && LinkPacketsReceived(app) >= before + 20;
    };
}

// The hostile peer's datagrams for one real one: cut short at several lengths, grown past the
// largest datagram the link takes, and the real one again, as it was.
std::vector<std::string> HostileCopies(const std::string& real, uint32_t& seed)
{
    std::vector<std::string> out;
    for (const size_t cut : {size_t(1), size_t(2), size_t(3), size_t(7), real.size() / 2, real.size() - 1})
        if (cut > 0 && cut < real.size())
            out.push_back(real.substr(0, cut));
    for (const size_t size : {size_t(kCommUdpDatagramMax + 1), size_t(4000), size_t(65000)})
    {
        std::string big = real;
        while (big.size() < size)
        {
            seed = seed * 1103515245u + 12345u;
            big.push_back(char(seed >> 16));
        }
        out.push_back(big);
    }
    for (int copy = 0; copy < 5; ++copy)
        out.push_back(real);
    return out;
}

// A peer that is no player of the race sends the host's game cut, oversized and replayed copies of
// the datagrams the guest's game really sent it, to the very ports they went to, and garbage to
// each of its peer ports; then the guest's game sends them again, and forgeries of them, from its
// own sockets. The host's game drops them: its link to the guest stays up, takes in the guest's
// packets after them, and the race goes on in both games.
TEST_F(OnlineRace, AHostilePeersCutOversizedAndReplayedPacketsAreDroppedAndTheRaceGoesOn)
{
    const Account host, guest;
    RaceSaw hostSaw, guestSaw;
    const Meeting& meet = Meet();
    const uint32_t hostileAddress = FreeLoopbackAddress();
    ASSERT_NE(hostileAddress, 0u) << online_test::NoFreeLoopbackAddress();
    uint32_t hostBefore = 0, guestBefore = 0;
    bool hostRacing = false, guestRacing = false;
    Start(
        "host",
        [&](ChildGame& game)
        {
            PlanHost(game, meet, host, hostSaw);
            game.run.steps.push_back(UntilMarked(meet, "hostile-done"));
            game.run.steps.push_back(UntilStillRacing(hostBefore, hostRacing));
            game.run.steps.push_back(MarkStep(meet, "host-after"));
            game.run.steps.push_back(UntilMarked(meet, "guest-after"));
        },
        [&](ChildGame&)
        {
            ExpectLobby(hostSaw, host, guest, true, "host");
            EXPECT_TRUE(hostRacing);
        });
    Start(
        "guest",
        [&](ChildGame& game)
        {
            PlanGuest(game, meet, guest, Finding::kMatchmaking, guestSaw);
            SignInRun& run = game.run;
            // What it sends the host is kept, and written out for the hostile peer.
            run.steps.push_back(
                [this](GameApplication&)
                {
                    SentDatagrams& sent = SentDatagrams::Get();
                    sent.to = Address("host");
                    SocketInfo(nullptr, NetSelector("sdcf"), 0, &sent.before, int32_t(sizeof(void*)));
                    SocketInfo(nullptr, NetSelector("sdcu"), 0, &sent.beforeUser, int32_t(sizeof(void*)));
                    return SocketControl(nullptr, NetSelector("sdcb"), 0, reinterpret_cast<void*>(&SentDatagrams::Hook),
                                         &sent) == 0;
                });
            run.steps.push_back(
                [meet](GameApplication&)
                {
                    SentDatagrams& sent = SentDatagrams::Get();
                    std::lock_guard<std::mutex> hold(sent.lock);
                    if (sent.kept.size() < SentDatagrams::kKept)
                        return false;
                    // All to the host's tunnel: its usual port, or the next free one when another
                    // program of this machine holds that one on every address.
                    for (size_t i = 0; i < sent.kept.size(); ++i)
                    {
                        EXPECT_EQ(sent.kept[i].first, sent.kept[0].first) << "the peers' traffic goes through the tunnel";
                        EXPECT_GE(sent.kept[i].first, kPeerPorts[1]);
                        EXPECT_LT(sent.kept[i].first, kPeerPorts[1] + kPeerPortSearch);
                    }
                    for (size_t i = 0; i < sent.kept.size(); ++i)
                        std::ofstream(meet.folder / ("sent-" + std::to_string(i) + "-" + std::to_string(sent.kept[i].first)),
                                      std::ios::binary)
                            << sent.kept[i].second;
                    return true;
                });
            run.steps.push_back(
                [](GameApplication&)
                {
                    SentDatagrams& sent = SentDatagrams::Get();
                    SocketControl(nullptr, NetSelector("sdcb"), 0, reinterpret_cast<void*>(sent.before), sent.beforeUser);
                    return true;
                });
            run.steps.push_back(MarkStep(meet, "recorded"));
            run.steps.push_back(UntilMarked(meet, "hostile-done"));
            // Then the same datagrams again, three times each, from the very sockets that sent
            // them: a replay the host cannot tell by its source; and five forgeries of each, three
            // of its bytes changed, from there too.
            run.steps.push_back(
                [](GameApplication&)
                {
                    SentDatagrams& sent = SentDatagrams::Get();
                    const auto resend = [&sent](size_t i, const std::string& bytes)
                    {
                        EXPECT_EQ(SocketSendto(sent.sockets[i], bytes.data(), int32_t(bytes.size()), 0,
                                               &sent.targets[i], int32_t(sizeof(sockaddr))),
                                  int32_t(bytes.size()));
                    };
                    for (int copy = 0; copy < 3; ++copy)
                        for (size_t i = 0; i < sent.kept.size(); ++i)
                            resend(i, sent.kept[i].second);
                    for (size_t i = 0; i < sent.kept.size(); ++i)
                        for (const size_t at : {size_t(0), size_t(4), size_t(8), size_t(12), size_t(20)})
                        {
                            std::string forged = sent.kept[i].second;
                            for (size_t k = at; k < at + 3 && k < forged.size(); ++k)
                                forged[k] = char(forged[k] ^ 0x5A);
                            resend(i, forged);
                        }
                    return true;
                });
            run.steps.push_back(UntilStillRacing(guestBefore, guestRacing));
            run.steps.push_back(MarkStep(meet, "guest-after"));
            run.steps.push_back(UntilMarked(meet, "host-after"));
        },
        [&](ChildGame&)
        {
            ExpectLobby(guestSaw, host, guest, false, "guest");
            EXPECT_TRUE(guestRacing);
        });
    bool sent = false;
    size_t datagrams = 0, copies = 0;
    ExpectBothFinish(
        [&]
        {
            if (sent || !meet.Marked("recorded"))
                return;
            sent = true;
            const int hostile = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ASSERT_GE(hostile, 0);
            sockaddr_in self{};
            self.sin_family = AF_INET;
            self.sin_addr.s_addr = htonl(hostileAddress);
            ASSERT_EQ(bind(hostile, reinterpret_cast<const sockaddr*>(&self), sizeof self), 0);
            const auto sendTo = [&](uint16_t port, const std::string& bytes)
            {
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(port);
                to.sin_addr.s_addr = htonl(Address("host"));
                // A datagram too large for the system goes no further; the rest arrive.
                (void)sendto(hostile, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                ++copies;
            };
            uint32_t seed = 0x5EEDu;
            uint16_t tunnel = 0; // the host's tunnel port, where the guest's datagrams went
            for (const auto& entry : fs::directory_iterator(meet.folder))
            {
                const std::string name = entry.path().filename().string();
                if (name.rfind("sent-", 0) != 0)
                    continue;
                const uint16_t port = uint16_t(std::stoul(name.substr(name.rfind('-') + 1)));
                tunnel = port;
                const std::string real = ReadWhole(entry.path());
                ++datagrams;
                for (const std::string& bytes : HostileCopies(real, seed))
                    sendTo(port, bytes);
            }
            std::vector<uint16_t> ports(std::begin(kPeerPorts), std::end(kPeerPorts));
            if (tunnel != 0 && std::find(ports.begin(), ports.end(), tunnel) == ports.end())
                ports.push_back(tunnel);
            for (const uint16_t port : ports)
                for (const size_t size : {size_t(0), size_t(1), size_t(12), size_t(300), size_t(1400)})
                {
                    std::string garbage(size, '\0');
                    for (char& c : garbage)
                        c = char((seed = seed * 1103515245u + 12345u) >> 16);
                    sendTo(port, garbage);
                }
            close(hostile);
            meet.Mark("hostile-done");
        });
    EXPECT_TRUE(sent) << "the guest's datagrams were kept";
    EXPECT_EQ(datagrams, SentDatagrams::kKept);
    EXPECT_GT(copies, datagrams * 10);
    const std::string log = Server().log();
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}

// A car's position in one game's world; `seen` false while the game has no vehicle for it.
struct CarAt
{
    bool seen = false;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

CarAt CarPosition(GameApplication& app, const Competitor* c)
{
    CarAt at;
    const VehiclePhysicsObject* v = c != nullptr && c->car != -1 ? app.vehicleWorld.GetCarVehicle(c->car) : nullptr;
    if (v == nullptr || v->chassisBody == nullptr)
        return at;
    at.seen = true;
    at.x = v->chassisBody->position.x;
    at.y = v->chassisBody->position.y;
    at.z = v->chassisBody->position.z;
    return at;
}

const Competitor* RemoteCompetitor(GameApplication& app)
{
    for (int32_t i = 0; i < CompetitorsManager::kCompetitors; ++i)
        if (const Competitor* c = app.gameLogic.competitors.GetActive(i); c != nullptr && c->type == kCompetitorRemotePlayer)
            return c;
    return nullptr;
}

// The race's frames at 60 a second: how long each game drives, and how often it notes where its
// own car and its copy of the other's are.
constexpr uint32_t kDrivingFrames = 900;
constexpr uint32_t kPathEvery = 5;
constexpr uint32_t kCheckEvery = 30;
// How long a game drives on past both games' ends: its copy may run ahead of the other's clock.
constexpr uint32_t kAfterFrames = 120;
// How far a copy of the other's car may be behind or ahead of it, in frames of the race.
constexpr int64_t kCopyLagFrames = 120;

// The host's player starts the event from the main menu (accept), which starts it on the other
// machine too; each player then drives it at full throttle to its finish. The game notes its own
// car's path, and every half second while both games race its copy of the other's car, in the meeting
// folder ("<who>-own", "<who>-copy": one "x y z" a line, "-" for none). Once its race has ended it
// drives and notes its path on until two seconds after the other's has, so every copy has a path
// to be checked on.
// The race's end as one game saw it: the places its results gave this game's player and the
// other while the race ran, and the frame of the race it ended in.
struct FinishSaw
{
    int32_t own = -1;
    int32_t other = -1;
    uint64_t ownTime = 0;
    uint64_t otherTime = 0;
    bool ended = false;
    uint32_t endedAt = 0;
};

// Each game runs its frames as fast as its machine lets it, and on a loaded machine one may run
// well ahead of the other: its race would end while the other's had barely begun, and the other's
// copy would be checked for a second or two only. Its simulation clock moves on a step a frame,
// so it would also run apart from the other's after the two set their network clocks together,
// as two machines' clocks do not. So from the moment both games have begun the event each leaves
// how many frames it has run since ("<who>-at") and, while the other drives, waits for it when
// more than a quarter of a second ahead. The steps are fixed, so the wait changes nothing in the
// race but its pace. Only when the other has not gone on at all for 20 s does the pacing end
// (false): the other has stopped.
bool KeepPace(const Meeting& meet, const std::string& who, const std::string& other, uint32_t driving)
{
    constexpr uint32_t kAhead = 15;
    const fs::path at = meet.folder / (who + "-at");
    std::ofstream(fs::path(at).concat(".new")) << driving;
    std::error_code ignored;
    fs::rename(fs::path(at).concat(".new"), at, ignored);
    uint32_t last = 0;
    auto moved = std::chrono::steady_clock::now();
    while (!meet.Marked(other + "-driven"))
    {
        uint32_t theirs = 0;
        std::ifstream in(meet.folder / (other + "-at"));
        if (!(in >> theirs) || driving <= theirs + kAhead)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (theirs != last)
        {
            last = theirs;
            moved = now;
        }
        else if (now - moved > std::chrono::seconds(20))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Step DriveAndNote(ChildGame& game, const Meeting& meet, const std::string& who, const std::string& other,
                  FinishSaw& finish)
{
    return [&game, &finish, meet, who, other, frames = 0u, driving = 0u, racing = 0u, after = 0u, pressAt = 0u,
            pacing = true](GameApplication& app) mutable
    {
        ++frames;
        // Both games count their frames from the one in which each sees that both have begun.
        if (frames == 1)
            meet.Mark(who + "-begun");
        if (driving > 0 || meet.Marked(other + "-begun"))
            ++driving;
        if (pacing && driving > 0 && driving % kPathEvery == 0)
            pacing = KeepPace(meet, who, other, driving);
        // Each player starts the event from its main menu once the online game has started: the
        // guest first, whose flow then waits at the challenge's start for the host's challenge, as
        // a client's does; the host once the guest waits there.
        if (pressAt == 0 && (who != "host" || meet.Marked("guest-waiting")))
            pressAt = frames + 4;
        if (who != "host" && !meet.Marked("guest-waiting") && game.run.tree.find("STARTCHAL:") != std::string::npos)
            meet.Mark("guest-waiting");
        {
            auto hold = game.keyboard.Lock();
            game.keyboard.SetKey(kKeyEnter, pressAt != 0 && frames >= pressAt &&
                                                PressAgainUntilRun(game.run, "NETEVENT", frames - pressAt));
            // Full throttle throughout: neither copy is checked as its car slows.
            game.keyboard.SetKey(kKeyAccelerate, racing > 0);
        }
        const Competitor* local = app.gameLogic.competitors.GetLocalCompetitor();
        const CarAt own = CarPosition(app, local);
        // Until the race has ended here (or run its frames) the car is in the world.
        const bool over = finish.ended || racing >= kDrivingFrames;
        if (!own.seen && !over)
            return false;
        ++racing;
        // A race that goes on is no step that hangs: its time-out runs from the last frame of it.
        game.run.stepStarted = std::chrono::steady_clock::now();
        game.run.stepFrames = 0;
        const auto note = [&](const char* what, const CarAt& at)
        {
            std::ofstream out(meet.folder / (who + "-" + what), std::ios::app);
            if (at.seen)
                out << at.x << ' ' << at.y << ' ' << at.z << '\n';
            else
                out << "-\n";
        };
        if (own.seen && racing % kPathEvery == 0)
            note("own", own);
        if (!over)
        {
            // The finishing order as the challenge's results last held it while the race ran:
            // this game's player's place and the other's.
            if (app.gameLogic.challenges.IsChallengeRunning() && app.gameLogic.modes.challengeMode != nullptr)
            {
                ChallengeResults& results = app.gameLogic.modes.challengeMode->results;
                const Competitor* remote = RemoteCompetitor(app);
                finish.own = results.GetFinishPosition(local->index);
                finish.other = remote != nullptr ? results.GetFinishPosition(remote->index) : -1;
                results.GetRaceTime(finish.ownTime, local->index);
                finish.otherTime = 0;
                if (remote != nullptr)
                    results.GetRaceTime(finish.otherTime, remote->index);
            }
            else if (racing > 1)
            {
                finish.ended = true;
                finish.endedAt = racing;
            }
        }
        // The copy is checked while both games race: the other's car is sent no further after.
        if (!over && !meet.Marked(other + "-driven") && racing % kCheckEvery == 0)
            note("copy", CarPosition(app, RemoteCompetitor(app)));
        if ((finish.ended || racing >= kDrivingFrames) && !meet.Marked(who + "-driven"))
            meet.Mark(who + "-driven");
        // Two seconds on past the other's last look: its copy may run ahead of this game's clock.
        if (meet.Marked(who + "-driven") && meet.Marked(other + "-driven"))
            ++after;
        return after >= kAfterFrames;
    };
}

// Waits until the game's report of the race has gone to the server and been accepted there: the
// report was started, stopped with the race's results and sent, and the answer marked its event
// synchronised. On the results screen, which waits for a key before the report goes, it presses
// accept now and then.
Step UntilReported(ChildGame& game)
{
    return [&game, frames = 0u](GameApplication& app) mutable
    {
        ++frames;
        {
            auto hold = game.keyboard.Lock();
            game.keyboard.SetKey(kKeyEnter, game.run.tree.find("WAITPRESS") != std::string::npos && frames % 20 < 3);
        }
        const VantixGameReport& report = app.gameLogic.saveGameOnline.report;
        return report.stats.reportRequested != 0 && !report.IsRunning() &&
               report.reportRequest.state != NetworkRequest::kPending && report.stats.reportSent == 0;
    };
}

// The rivalry service's best score of the player on an event (kind 65, the racer's side). Asked
// before the race, of the event the main menu starts, it has no row; after the game's report, of
// the event it raced, it holds the time the report carried, in milliseconds (the player's own
// challenge time, not the results' final split).
struct BestScoreSaw
{
    uint32_t eventId = 0;
    uint64_t resultTime = 0;
    ProfileBestValues area{};
    Sent sent;
};

Step AskBestScore(BestScoreSaw& saw, uint32_t eventBefore = 0)
{
    return [&saw, eventBefore](GameApplication& app)
    {
        if (!saw.sent.started)
        {
            const VantixGameReport& report = app.gameLogic.saveGameOnline.report;
            saw.eventId = eventBefore != 0 ? eventBefore : report.stats.eventId;
            saw.resultTime = eventBefore != 0 ? 0 : uint64_t(report.stats.resultTime);
            std::memset(&saw.area, 0xBE, sizeof saw.area);
            ProfileBestValuesRequest m{};
            m.header = OnlineRequestHeader{kBestScoresLookup};
            ProfileBestValuesRequest::Entry& e = m.entries[0];
            e.eventId = saw.eventId;
            e.keyHeader[0] = 8;
            e.keyHeader[1] = ProfileBestValuesRequest::kNameCapacity;
            std::strncpy(e.key, "racerTime", sizeof e.key);
            m.count = 1;
            m.reply = &saw.area;
            saw.sent.request.Reset();
            saw.sent.request.NextId();
            m.header.requestId = saw.sent.request.requestId;
            saw.sent.started = true;
            saw.sent.request.Start(&m, sizeof m, nullptr, nullptr);
        }
        saw.sent.request.Update();
        if (saw.sent.request.state != NetworkRequest::kDone)
            return false;
        saw.sent.error = saw.sent.request.error;
        return true;
    };
}

void ExpectNoBestScore(const BestScoreSaw& saw, const char* who)
{
    EXPECT_EQ(saw.sent.error, 0u) << who;
    EXPECT_EQ(saw.area.count, 0u) << who << ": no score before the race";
}

void ExpectBestScore(const BestScoreSaw& saw)
{
    EXPECT_NE(saw.eventId, 0u);
    EXPECT_GT(saw.resultTime, 0u);
    EXPECT_EQ(saw.sent.error, 0u);
    ASSERT_EQ(saw.area.count, 1u) << "the raced event's row";
    EXPECT_EQ(saw.area.entries[0].eventId, saw.eventId);
    EXPECT_EQ(saw.area.entries[0].score, int32_t(saw.resultTime / 1000));
    EXPECT_EQ(saw.area.entries[0].requestIndex, 0u);
}

// Each game's report of the race reached the server as the multiplayer race's, with the id of the
// game both played, under its own player, and was accepted.
void ExpectBothReported(const std::string& log)
{
    std::vector<std::pair<unsigned long long, unsigned long long>> reports;
    for (size_t at = log.find("game report race_multiplayer "); at != std::string::npos;
         at = log.find("game report race_multiplayer ", at + 1))
    {
        unsigned long long game = 0, persona = 0;
        if (std::sscanf(log.c_str() + at, "game report race_multiplayer game=%llu persona=%llu", &game, &persona) == 2)
            reports.emplace_back(game, persona);
    }
    ASSERT_EQ(reports.size(), 2u) << log;
    EXPECT_NE(reports[0].first, 0u) << "the game's id";
    EXPECT_EQ(reports[0].first, reports[1].first) << "one game";
    EXPECT_NE(reports[0].second, reports[1].second) << "one report of each player";
    size_t accepted = 0;
    for (size_t at = log.find("GameReportingComponent.submitGameReport id="); at != std::string::npos;
         at = log.find("GameReportingComponent.submitGameReport id=", at + 1))
        accepted += log.compare(log.find(':', at), 7, ": reply") == 0 ? 1 : 0;
    EXPECT_EQ(accepted, 2u) << log;
    EXPECT_EQ(log.find("submitOfflineGameReport id=", log.find("game report race_multiplayer")), std::string::npos)
        << "no race report went as an offline one";
}

std::vector<CarAt> ReadCars(const fs::path& path)
{
    std::vector<CarAt> cars;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        CarAt at;
        at.seen = line != "-" && std::sscanf(line.c_str(), "%f %f %f", &at.x, &at.y, &at.z) == 3;
        cars.push_back(at);
    }
    return cars;
}

// The distance from a point to a path of points, and how far along the path (metres from its
// start) the nearest point of it lies.
void NearestOnPath(const std::vector<CarAt>& path, const CarAt& p, float& distance, float& along)
{
    distance = INFINITY;
    along = 0.0f;
    float walked = 0.0f;
    for (size_t i = 0; i + 1 < path.size(); ++i)
    {
        const CarAt& a = path[i];
        const CarAt& b = path[i + 1];
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const float length2 = ux * ux + uy * uy + uz * uz;
        float t = length2 > 0.0f ? ((p.x - a.x) * ux + (p.y - a.y) * uy + (p.z - a.z) * uz) / length2 : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        const float dx = a.x + t * ux - p.x, dy = a.y + t * uy - p.y, dz = a.z + t * uz - p.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float length = std::sqrt(length2);
        if (d < distance)
        {
            distance = d;
            along = walked + t * length;
        }
        walked += length;
    }
}

// How far along the path (metres from its start) its first `points` points reach.
float PathLength(const std::vector<CarAt>& path, size_t points = SIZE_MAX)
{
    float walked = 0.0f;
    for (size_t i = 0; i + 1 < std::min(path.size(), points); ++i)
        walked += std::sqrt((path[i + 1].x - path[i].x) * (path[i + 1].x - path[i].x) +
                            (path[i + 1].y - path[i].y) * (path[i + 1].y - path[i].y) +
                            (path[i + 1].z - path[i].z) * (path[i + 1].z - path[i].z));
    return walked;
}

// How far along its path the driver's car was at a frame of its race (its path has a point
// every kPathEvery frames from the kPathEvery'th).
float AlongAtFrame(const std::vector<CarAt>& path, int64_t frame)
{
    return PathLength(path, size_t(std::max<int64_t>(frame / kPathEvery, 1)));
}

// One game's copy of the other's car, checked every half second against the path the other's own car
// drove: never further from it than the distance at which the network correction snaps a remote
// car onto its predicted state (3 m), and, where the other drove on, along it with it: never
// where the other's car was more than two seconds before or after. Each game counts its race's
// frames from the one its own car came into the world in, and the two cars come a little apart;
// a copy held back or run on by the two games' clocks is seconds off.
void ExpectCopyFollows(const fs::path& folder, const std::string& watcher, const std::string& driver)
{
    const std::vector<CarAt> path = ReadCars(folder / (driver + "-own"));
    const std::vector<CarAt> copies = ReadCars(folder / (watcher + "-copy"));
    ASSERT_GE(path.size(), size_t(kDrivingFrames / kPathEvery / 2)) << driver << " drove";
    ASSERT_GE(copies.size(), size_t(4)) << watcher << " watched the race";
    constexpr float kSnapDistance = 3.0f;
    float furthest = 0.0f;
    uint32_t seen = 0;
    for (size_t second = 0; second < copies.size(); ++second)
    {
        if (!copies[second].seen)
            continue;
        ++seen;
        float distance = 0.0f, along = 0.0f;
        NearestOnPath(path, copies[second], distance, along);
        EXPECT_LE(distance, kSnapDistance) << watcher << "'s copy of " << driver << "'s car, look " << second + 1;
        furthest = std::max(furthest, along);
        const int64_t frame = int64_t(second + 1) * kCheckEvery;
        const float earliest = AlongAtFrame(path, frame - kCopyLagFrames);
        const float latest = AlongAtFrame(path, frame + kCopyLagFrames);
        EXPECT_TRUE(along >= earliest - 1.0f && along <= latest + 1.0f)
            << watcher << "'s copy of " << driver << "'s car, look " << second + 1 << " (frame " << frame << "), is "
            << along << " m along " << driver << "'s path; two seconds either side " << driver << " was "
            << earliest << " to " << latest << " m along it";
    }
    EXPECT_GE(seen + 2, uint32_t(copies.size())) << watcher << " had a copy of " << driver << "'s car throughout";
    const float length = PathLength(path);
    // The race at full throttle takes a car well past this; a car held on the grid moves a metre
    // or so.
    EXPECT_GT(length, 50.0f) << driver << "'s car was let go at the start and drove";
    // Its race ends with the host's judgement, the other's a little later: the copy went along
    // with the car, well past the grid, before either did.
    EXPECT_GE(furthest, 15.0f) << watcher << "'s copy went along with " << driver << "'s car (" << length
                               << " m driven)";
}

// The race ended in the game within the frames it was driven (the players' team finished it,
// which ends it), and its results placed both players, one first and one second, both with a race
// time. What the game saw is left in the meeting folder ("<who>-finish") for the test to compare
// with the other game's.
void ExpectFinished(const Meeting& meet, const FinishSaw& finish, const std::string& who)
{
    EXPECT_TRUE(finish.ended) << who << ": the race ended";
    EXPECT_LE(finish.endedAt, kDrivingFrames) << who;
    EXPECT_EQ(std::min(finish.own, finish.other), 1) << who;
    EXPECT_EQ(std::max(finish.own, finish.other), 2) << who;
    EXPECT_GT(finish.ownTime, 0u) << who;
    EXPECT_GT(finish.otherTime, 0u) << who;
    std::ofstream(meet.folder / (who + "-finish"))
        << finish.own << ' ' << finish.other << ' ' << finish.ownTime << ' ' << finish.otherTime << '\n';
}

FinishSaw ReadFinish(const Meeting& meet, const std::string& who)
{
    FinishSaw finish;
    std::ifstream in(meet.folder / (who + "-finish"));
    in >> finish.own >> finish.other >> finish.ownTime >> finish.otherTime;
    EXPECT_TRUE(bool(in)) << who << " left what it saw of the finish";
    return finish;
}

// The players started their games at different times: the guest's simulation clock is a minute
// ahead of the host's when the two meet, as a game's that was started a minute earlier.
constexpr uint64_t kGuestStartedEarlier = 60'000'000;

Step StartedEarlier(uint64_t microseconds)
{
    return [microseconds](GameApplication& app)
    {
        app.system.GetSimClock()->timeUs += microseconds;
        return true;
    };
}

// With the race started each player starts the event from its main menu and drives it; every half
// second of it, each game's copy of the other's car is where the other's own car drove, though
// the two games' clocks began a minute apart. The race finishes in both games, with the same
// order; each game reports it, and the rivalry service, which had no score of either player on
// the event before, answers each one's time after.
TEST_F(OnlineRace, EachGamesCopyOfTheOtherCarFollowsTheOthersDriving)
{
    const Account host, guest;
    RaceSaw hostSaw, guestSaw;
    FinishSaw hostFinish, guestFinish;
    BestScoreSaw hostBefore, hostBest, guestBefore, guestBest;
    const uint32_t raced = WorldData::kMenuEvents[0];
    const Meeting& meet = Meet();
    Start(
        "host",
        [&](ChildGame& game)
        {
            PlanHost(game, meet, host, hostSaw);
            game.run.steps.push_back(AskBestScore(hostBefore, raced));
            game.run.steps.push_back(DriveAndNote(game, meet, "host", "guest", hostFinish));
            game.run.steps.push_back(UntilReported(game));
            game.run.steps.push_back(AskBestScore(hostBest));
            // Racing until the other has its last word of this one's car.
            game.run.steps.push_back(MarkStep(meet, "host-done"));
            game.run.steps.push_back(UntilMarked(meet, "guest-done"));
        },
        [&](ChildGame&)
        {
            ExpectLobby(hostSaw, host, guest, true, "host");
            ExpectFinished(meet, hostFinish, "host");
            ExpectNoBestScore(hostBefore, "host");
            ExpectBestScore(hostBest);
            EXPECT_EQ(hostBest.eventId, raced);
        });
    Start(
        "guest",
        [&](ChildGame& game)
        {
            game.run.steps.push_back(StartedEarlier(kGuestStartedEarlier));
            PlanGuest(game, meet, guest, Finding::kMatchmaking, guestSaw);
            game.run.steps.push_back(AskBestScore(guestBefore, raced));
            game.run.steps.push_back(DriveAndNote(game, meet, "guest", "host", guestFinish));
            game.run.steps.push_back(UntilReported(game));
            game.run.steps.push_back(AskBestScore(guestBest));
            game.run.steps.push_back(MarkStep(meet, "guest-done"));
            game.run.steps.push_back(UntilMarked(meet, "host-done"));
        },
        [&](ChildGame&)
        {
            ExpectLobby(guestSaw, host, guest, false, "guest");
            ExpectFinished(meet, guestFinish, "guest");
            ExpectNoBestScore(guestBefore, "guest");
            ExpectBestScore(guestBest);
            EXPECT_EQ(guestBest.eventId, raced);
        });
    ExpectBothFinish();
    // Both games give the same finishing order.
    const FinishSaw hostSawIt = ReadFinish(meet, "host"), guestSawIt = ReadFinish(meet, "guest");
    EXPECT_EQ(hostSawIt.own, guestSawIt.other) << "the host's place";
    EXPECT_EQ(hostSawIt.other, guestSawIt.own) << "the guest's place";
    EXPECT_EQ(hostSawIt.ownTime, guestSawIt.otherTime) << "the host's race time";
    EXPECT_EQ(hostSawIt.otherTime, guestSawIt.ownTime) << "the guest's race time";
    ExpectBothReported(Server().log());
    ExpectCopyFollows(meet.folder, "host", "guest");
    ExpectCopyFollows(meet.folder, "guest", "host");
}
} // namespace online_race
