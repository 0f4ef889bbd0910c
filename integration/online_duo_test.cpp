// Two players online at once: the local online-services server (tools/online_server) on free
// ports of 127.0.0.1 and two whole games, each through the game's entry in a process of its own
// with its own user folders, both in the world folder the data tool writes, both started with
// the settings a player gives ("--fixed-step --redirector 127.0.0.1:PORT --trusted-ca FILE").
// Each game signs in as a new player and then does what its player does on the screens (the
// page actions' links and the network module's requests); where one must wait for the other it
// waits on what the other has done, never on the clock.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"
#include "integration/flow_game_fixture.h"
#include "integration/online_game_support.h"

#include "gamelogic/save_game_online.h"
#include "gamelogic/telemetry_query.h"
#include "network/friends_list.h"
#include "network/online_game_requests.h"
#include "network/services/game_service.h"
#include "online/client/core/online_test_server.h"
#include "player/peripherals/peripherals_module.h"
#include "ui/managers/ui_managers.h"
#include "ui/pages/page_game_links.h"
#include "ui/pages/page_runner_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace online_duo
{
namespace fs = std::filesystem;
using Fenra::Testing::OnlineTestServer;
using namespace online_game;

using OnlineDuo = OnlineGames;

// The index of the named player in the game's online friends list, or -1.
int32_t FriendIndex(const NetworkModuleState& network, const std::string& name)
{
    for (uint32_t i = 0; i < network.GetFriendCount(); ++i)
        if (name == network.GetFriendNameAt(i))
            return int32_t(i);
    return -1;
}

// Until the named player is on the game's friends list and online there; the id kept.
Step UntilFriendOnline(const std::string& name, uint64_t& userId)
{
    return [name, &userId](GameApplication& app)
    {
        const int32_t at = FriendIndex(app.networkHandle, name);
        if (at < 0 || !app.networkHandle.IsFriendOnlineAt(uint32_t(at)))
            return false;
        userId = app.networkHandle.GetFriendUserIdAt(uint32_t(at));
        return true;
    };
}

// What the first player's game saw of the friend request it sent and the invite after it.
struct InviterSaw
{
    std::vector<Sent> signIn;
    bool requestFinished = false;
    bool requestSucceeded = false;
    std::string requestError;
    uint64_t friendId = 0;
    uint32_t onlineFriends = 0;
    bool inviteFinished = false;
    std::string inviteError;
    // The new friend's notice came up once the other accepted the request.
    bool friendAddedNoticed = false;
    // The online race made after the invite.
    bool made = false;
};

// What the second player's game saw: the request, its answer, the new friend and the invite.
struct InviteeSaw
{
    std::vector<Sent> signIn;
    FriendRequestRecord request;
    uint32_t requests = 0;
    bool decisionSucceeded = false;
    std::string decisionError;
    uint64_t friendId = 0;
    uint32_t onlineFriends = 0;
    GameInviteRecord invite;
    uint32_t invites = 0;
    // The request's and the invite's notices came up as each arrived.
    bool requestNoticed = false;
    bool inviteNoticed = false;
    // The new friend's notice came up once the request was accepted.
    bool friendAddedNoticed = false;
    // The online game the friend is in, as the friends screen reads it: when the invite came
    // (before the friend made its race), and once the friend has made it.
    uint32_t friendGameAtInvite = 0;
    uint32_t friendGame = 0;
    Identity self;
};

// The game's "Notifications" queue holds a message of that definition: a friend request's
// (299125), a game invite's (299291) or a new friend's (299292) notice.
bool Noticed(const GameApplication& app, uint32_t definition)
{
    const UIManagers* ui = app.gameLogic.uiManagers;
    for (uint32_t i = 0; ui != nullptr && i < ui->messages.notifications.Count(); ++i)
        if (const UIMessage* m = ui->messages.notifications.At(i); m != nullptr && m->definitionId == definition)
            return true;
    return false;
}

// The first player's steps: signed in, a friend request to the other by persona name, and once
// the other is a friend and online, a game invite to it.
void PlanInviter(ChildGame& game, const Meeting& meet, const Account& self, const Account& other, InviterSaw& saw)
{
    SignInRun& run = game.run;
    run.steps.push_back(Until([&run](GameApplication&) { return OnTheMainMenu(run); }));
    AppendNewAccount(run, saw.signIn, self);
    run.steps.push_back(MarkStep(meet, "first-signed-in"));
    run.steps.push_back(UntilMarked(meet, "second-signed-in"));
    run.steps.push_back(
        [&other, &saw, asked = false](GameApplication& app) mutable
        {
            FriendsListPC& friends = app.player.friendsList;
            if (!asked)
            {
                PageGameLinks* links = Links(app);
                if (links == nullptr)
                    return false;
                links->SendFriendRequest(other.persona.c_str());
                asked = true;
                return false;
            }
            if (!friends.HasActionFinished(kSendFriendRequest))
                return false;
            saw.requestFinished = true;
            saw.requestSucceeded = friends.WasActionSuccessful(kSendFriendRequest);
            saw.requestError = friends.GetActionError(kSendFriendRequest);
            return true;
        });
    run.steps.push_back(UntilFriendOnline(other.persona, saw.friendId));
    run.steps.push_back(Until([&saw](GameApplication& app) { return saw.friendAddedNoticed = Noticed(app, 299292); }));
    run.steps.push_back(
        [&saw, invited = false](GameApplication& app) mutable
        {
            GameInviteManager& invites = app.player.invites;
            if (!invited)
            {
                PageGameLinks* links = Links(app);
                if (links == nullptr)
                    return false;
                links->SendGameInvite(saw.friendId);
                invited = true;
                return false;
            }
            if (!invites.HasActionFinished())
                return false;
            saw.inviteFinished = true;
            saw.inviteError = invites.GetActionError();
            saw.onlineFriends = app.networkHandle.GetNumOnlineFriends();
            return true;
        });
    // Once the friend has the invite, the main menu's key makes an online race.
    run.steps.push_back(UntilMarked(meet, "invite-seen"));
    run.steps.push_back(PressOnTheMainMenu(game, kKeyCreateRace, "NETCREATE", saw.made, InOnlineGame));
    // Online until the other has seen all it waits for.
    run.steps.push_back(UntilMarked(meet, "second-done"));
}

// The second player's steps: signed in, the request heard as it comes, accepted on the friends
// screen, the new friend online, and the invite.
void PlanInvitee(ChildGame& game, const Meeting& meet, const Account& self, const Account& other, InviteeSaw& saw)
{
    SignInRun& run = game.run;
    run.steps.push_back(Until([&run](GameApplication&) { return OnTheMainMenu(run); }));
    AppendNewAccount(run, saw.signIn, self);
    run.steps.push_back(Keep(saw.self));
    run.steps.push_back(MarkStep(meet, "second-signed-in"));
    run.steps.push_back(
        [&saw](GameApplication& app)
        {
            const FriendsListPC& friends = app.player.friendsList;
            if (friends.friendRequestCount == 0)
                return false;
            if (saw.requests == 0)
            {
                saw.requests = friends.friendRequestCount;
                saw.request = friends.friendRequests[0];
            }
            saw.requestNoticed = Noticed(app, 299125);
            return saw.requestNoticed;
        });
    run.steps.push_back(
        [&saw, answered = false](GameApplication& app) mutable
        {
            FriendsListPC& friends = app.player.friendsList;
            if (!answered)
            {
                PageGameLinks* links = Links(app);
                if (links == nullptr)
                    return false;
                links->AnswerFriendRequest(saw.request.senderUserId, true);
                answered = true;
                return false;
            }
            if (!friends.HasActionFinished(kFriendRequestDecision))
                return false;
            saw.decisionSucceeded = friends.WasActionSuccessful(kFriendRequestDecision);
            saw.decisionError = friends.GetActionError(kFriendRequestDecision);
            return true;
        });
    run.steps.push_back(Until([&saw](GameApplication& app) { return saw.friendAddedNoticed = Noticed(app, 299292); }));
    run.steps.push_back(UntilFriendOnline(other.persona, saw.friendId));
    run.steps.push_back(
        [&saw](GameApplication& app)
        {
            const GameInviteManager& invites = app.player.invites;
            if (invites.inviteCount == 0)
                return false;
            if (saw.invites == 0)
            {
                saw.invites = invites.inviteCount;
                saw.invite = invites.invites[0];
                saw.onlineFriends = app.networkHandle.GetNumOnlineFriends();
                saw.friendGameAtInvite = app.networkHandle.GetFriendGameId(saw.friendId);
            }
            saw.inviteNoticed = Noticed(app, 299291);
            return saw.inviteNoticed;
        });
    run.steps.push_back(MarkStep(meet, "invite-seen"));
    // The friend makes its race: the friends screen's presence of it is then in that race.
    run.steps.push_back(Until(
        [&saw](GameApplication& app) { return (saw.friendGame = app.networkHandle.GetFriendGameId(saw.friendId)) != 0; }));
    run.steps.push_back(MarkStep(meet, "second-done"));
}

// One player asks the other to be friends by persona name; the other's game hears the request
// as it comes, and the player accepts it. Both friends lists then hold the other, online, and a
// game invite the first sends to the new friend arrives at the other.
TEST_F(OnlineDuo, APlayerInvitesAFriendTheOtherAcceptsBothSeeEachOtherOnlineAndAnInviteArrives)
{
    const Account first, second;
    InviterSaw inviter;
    InviteeSaw invitee;
    Start(
        "first", [&](ChildGame& game) { PlanInviter(game, Meet(), first, second, inviter); },
        [&](ChildGame&)
        {
            EXPECT_EQ(Codes(inviter.signIn), kNewAccountCodes);
            EXPECT_TRUE(inviter.requestFinished);
            EXPECT_TRUE(inviter.requestSucceeded) << inviter.requestError;
            EXPECT_EQ(inviter.requestError, "none");
            EXPECT_NE(inviter.friendId, 0u);
            EXPECT_TRUE(inviter.inviteFinished);
            EXPECT_EQ(inviter.inviteError, "none");
            EXPECT_EQ(inviter.onlineFriends, 1u);
            EXPECT_TRUE(inviter.friendAddedNoticed) << "the other accepted: a new friend";
            EXPECT_TRUE(inviter.made);
        });
    Start(
        "second", [&](ChildGame& game) { PlanInvitee(game, Meet(), second, first, invitee); },
        [&](ChildGame&)
        {
            EXPECT_EQ(Codes(invitee.signIn), kNewAccountCodes);
            EXPECT_EQ(invitee.requests, 1u);
            EXPECT_EQ(std::string(invitee.request.senderName), first.persona);
            EXPECT_EQ(invitee.request.tag, UserMessageRequest::kFriendRequest);
            EXPECT_TRUE(invitee.requestNoticed) << "heard as it came, not fetched: its notice came up";
            EXPECT_NE(invitee.request.senderUserId, 0u);
            EXPECT_TRUE(invitee.decisionSucceeded) << invitee.decisionError;
            EXPECT_EQ(invitee.friendId, invitee.request.senderUserId) << "the friend is the one who asked";
            EXPECT_EQ(invitee.invites, 1u);
            EXPECT_EQ(invitee.invite.senderUserId, invitee.request.senderUserId);
            EXPECT_EQ(std::string(invitee.invite.senderName), first.persona);
            EXPECT_TRUE(invitee.inviteNoticed) << "its notice came up";
            EXPECT_EQ(invitee.onlineFriends, 1u);
            EXPECT_TRUE(invitee.friendAddedNoticed) << "the request accepted: a new friend";
            EXPECT_EQ(invitee.friendGameAtInvite, 0u) << "the friend was in no race yet";
            EXPECT_NE(invitee.friendGame, 0u) << "the friend's race, told as the friend made it";
        });
    ExpectBothFinish();
    const std::string log = Server().log();
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}
// What a signed-in game sends by itself and when game code asks: its rank report once the
// profile is loaded, the friends web service's full list once the friends list is there, and a
// telemetry line game code posts, uploaded to the event web service at once when it asks for a
// flush. Each reaches the server and is accepted there.
TEST_F(OnlineDuo, ASignedInGameReportsItsRankItsFriendsListAndItsTelemetryToTheServer)
{
    const Account player;
    std::vector<Sent> signIn;
    Start(
        "solo",
        [&](ChildGame& game)
        {
            SignInRun& run = game.run;
            run.steps.push_back(Until([&run](GameApplication&) { return OnTheMainMenu(run); }));
            AppendNewAccount(run, signIn, player);
            // The friends list's synchronisation has reached its steady state.
            run.steps.push_back([](GameApplication& app) { return app.player.friendsList.cache.syncState == 7; });
            run.steps.push_back(
                [posted = false](GameApplication& app) mutable
                {
                    SaveGameOnline& online = app.gameLogic.saveGameOnline;
                    if (!posted)
                    {
                        TelemetryQuery query;
                        query.Init("DUOT");
                        query.AddIntParameter("laps", 3);
                        query.AddParameter("car", "Vex GT");
                        query.flushNow = 1;
                        posted = app.gameLogicInbox.telemetry.Post(query);
                        return false;
                    }
                    return online.telemetryLength == 0 && online.telemetryRequest.state == NetworkRequest::kIdle;
                });
        },
        [&](ChildGame&) { EXPECT_EQ(Codes(signIn), kNewAccountCodes); });
    ExpectBothFinish();
    const std::string log = Server().log();
    for (const char* line : {"GameReportingComponent.submitOfflineGameReport id=", "web friends full_list persona=",
                             "http POST /web/friends", "web event persona=", "http POST /web/event"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    EXPECT_EQ(log.find(": error"), std::string::npos) << log;
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}
// What a game in the lobby holds when the server has gone: the lobby's players before, and the
// connection, sign-in and game after.
struct LobbySaw
{
    std::vector<Sent> signIn;
    // The flow's create or quick join ran.
    bool lobby = false;
    uint32_t playersInLobby = 0;
    Identity gone;
    bool inGameAfter = true;
    // How the game ended for this machine: 1 when the connection to the server was lost as it
    // ended.
    uint32_t endCause = 0xFFFFFFFFu;
};

Step UntilLobbyOfTwo(LobbySaw& saw)
{
    return [&saw](GameApplication& app)
    {
        if (!app.networkHandle.IsInOnlineGame() || app.networkHandle.GetPlayerCount() != 2)
            return false;
        saw.playersInLobby = app.networkHandle.GetPlayerCount();
        return true;
    };
}

// Until the server's loss has reached the game: no connection, nobody signed in, no game.
Step UntilServerGone(LobbySaw& saw)
{
    return [&saw](GameApplication& app)
    {
        saw.gone = ReadIdentity(app);
        saw.inGameAfter = app.networkHandle.IsInOnlineGame();
        if (saw.gone.connected || saw.gone.loggedIn || saw.inGameAfter)
            return false;
        saw.endCause = app.network.session.game.GetGameEndCause();
        return true;
    };
}

void ExpectBackAtSignIn(const LobbySaw& saw, const char* who)
{
    EXPECT_EQ(Codes(saw.signIn), kNewAccountCodes) << who;
    EXPECT_TRUE(saw.lobby) << who << ": the flow made or found the game";
    EXPECT_EQ(saw.playersInLobby, 2u) << who << ": both players in the lobby";
    EXPECT_EQ(saw.gone.connectionState, 3) << who << ": the hub's connection fell back to no connection";
    EXPECT_FALSE(saw.gone.loggedIn) << who;
    EXPECT_LT(saw.gone.loginState, 11) << who << ": signed out";
    EXPECT_EQ(saw.gone.sessionKey, "") << who;
    EXPECT_FALSE(saw.inGameAfter) << who;
    EXPECT_EQ(saw.endCause, 1u) << who << ": the game ended with the connection to the server";
}

// The first player makes an online game, the second finds it through matchmaking; with both in
// the lobby the server stops. Each game loses its connection, its sign-in and the game, which
// ended with the connection.
TEST_F(OnlineDuo, TheServerStoppingInTheLobbyTakesBothGamesOutOfTheGameAndSignsThemOut)
{
    const Account first, second;
    LobbySaw host, guest;
    const Meeting& meet = Meet();
    Start(
        "host",
        [&](ChildGame& game)
        {
            SignInRun& run = game.run;
            run.steps.push_back(Until([&run](GameApplication&) { return OnTheMainMenu(run); }));
            AppendNewAccount(run, host.signIn, first);
            // The main menu's key makes the game through the flow's create.
            run.steps.push_back(PressOnTheMainMenu(game, kKeyCreateRace, "NETCREATE", host.lobby, InOnlineGame));
            run.steps.push_back(MarkStep(meet, "game-made"));
            run.steps.push_back(UntilLobbyOfTwo(host));
            run.steps.push_back(MarkStep(meet, "host-sees-two"));
            run.steps.push_back(UntilServerGone(host));
        },
        [&](ChildGame&) { ExpectBackAtSignIn(host, "host"); });
    Start(
        "guest",
        [&](ChildGame& game)
        {
            SignInRun& run = game.run;
            run.steps.push_back(Until([&run](GameApplication&) { return OnTheMainMenu(run); }));
            AppendNewAccount(run, guest.signIn, second);
            run.steps.push_back(UntilMarked(meet, "game-made"));
            // The main menu's key finds it through the flow's quick join.
            run.steps.push_back(PressOnTheMainMenu(game, kKeyQuickJoin, "NETQJOIN", guest.lobby, InOnlineGame));
            run.steps.push_back(UntilLobbyOfTwo(guest));
            run.steps.push_back(MarkStep(meet, "guest-sees-two"));
            run.steps.push_back(UntilServerGone(guest));
        },
        [&](ChildGame&) { ExpectBackAtSignIn(guest, "guest"); });
    bool stopped = false;
    std::string before;
    ExpectBothFinish(
        [&]
        {
            if (stopped || !meet.Marked("host-sees-two") || !meet.Marked("guest-sees-two"))
                return;
            before = Server().log();
            Server().stop();
            stopped = true;
        });
    EXPECT_TRUE(stopped) << "both games reached the lobby";
    EXPECT_NE(before.find("GameManager.createGame id="), std::string::npos) << before;
    EXPECT_NE(before.find("GameManager.startMatchmaking id="), std::string::npos) << before;
}
} // namespace online_duo
