/*
 * Drives games and their players through an OnlineGameScene, whose fake service records each
 * request and answers when told to. A call returns a job id at once, and its callback is heard
 * after idle() runs, whether the game settled the call itself or the service replied. The tables
 * give for each call either the local outcome or the text SentText makes of the request. Further
 * tests cover what becomes of waiting jobs when the game, the player or the callback's object
 * goes. The last ones look at the calls reaching the mesh adapter instead of the service.
 */
#include "online/gamemanager/api/game_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The requests of a game and of its members: what each refuses or settles without the service,
// what it sends, what its callback hears, and the members handed to the mesh adapter.
namespace Fenra::Testing
{
namespace
{
using GMAPI::Game;
using GMAPI::Player;

constexpr uint32_t kStateTransition = 0x00050004u;
constexpr uint32_t kDedicatedOnly = 0x012E0004u;
constexpr uint32_t kTeamsDisabled = 0x01000004u;
constexpr uint32_t kTeamNotAllowed = 0x00FD0004u;
// What the fake service is made to answer. It differs from the local errors above, so a callback
// that hears it must have got it from the reply.
constexpr uint32_t kServiceRefusal = 0x00CA0004u;
// Marks a row whose request goes to the service. Zero could not serve, since 0 is a real local
// outcome: success without a request.
constexpr uint32_t kSent = 0xFFFFFFFFu;

// What the service got: the command and the request's members that matter, as text.
std::string SentText(FakeService& service)
{
    // Describes the newest request only, and at least one must have been sent: with none, the
    // size() - 1 below would wrap to the largest size_t.
    const FakeService::Request& sent = service.lastRequest();
    std::string text = std::to_string(sent.commandId) + ":";
    const size_t index = service.requests().size() - 1;
    // Each command is decoded into the message type it carries, and states, reasons and ids are
    // printed as decimal numbers. A command not listed gives just its number and a colon.
    switch (sent.commandId)
    {
    case 3:
    {
        Msg::AdvanceGameStateRequest request(kTemporaryMemoryGroup);
        service.decodeRequest(index, request);
        return text + " game " + std::to_string(request.getGameId()) + " state " +
               std::to_string(int32_t(request.getNewGameState()));
    }
    case 4:
    {
        Msg::SetGameSettingsRequest request(kTemporaryMemoryGroup);
        service.decodeRequest(index, request);
        return text + " game " + std::to_string(request.getGameId()) + " settings " +
               std::to_string(request.getGameSettings().getBits());
    }
    // The old id is printed although the game sends it as 0, so the rows also pin that the team is
    // named by its index.
    case 109:
    {
        Msg::ChangeTeamIdRequest request(kTemporaryMemoryGroup);
        service.decodeRequest(index, request);
        return text + " game " + std::to_string(request.getGameId()) + " index " +
               std::to_string(request.getTeamIndex()) + " new " + std::to_string(request.getNewTeamId()) + " old " +
               std::to_string(request.getOldTeamId());
    }
    case 19:
    case 20:
    {
        Msg::ReplayGameRequest request(kTemporaryMemoryGroup);
        service.decodeRequest(index, request);
        return text + " game " + std::to_string(request.getGameId());
    }
    // 11 is a player leaving alone, 22 one leaving for a group. Both carry the same message, whose
    // group id reads 0/0/0 when there is no group.
    case 11:
    case 22:
    {
        Msg::RemovePlayerRequest request(kTemporaryMemoryGroup);
        service.decodeRequest(index, request);
        return text + " game " + std::to_string(request.getGameId()) + " player " +
               std::to_string(request.getPlayerId()) + " reason " + std::to_string(int32_t(request.getReason())) +
               " group " + std::to_string(request.getUserGroupId().id) + "/" +
               std::to_string(request.getUserGroupId().type.componentId) + "/" +
               std::to_string(request.getUserGroupId().type.typeId) + " context " +
               std::to_string(request.getTitleContext());
    }
    case 27:
    {
        Msg::BanPlayerRequest request(kTemporaryMemoryGroup);
        service.decodeRequest(index, request);
        return text + " game " + std::to_string(request.getGameId()) + " player " +
               std::to_string(request.getPlayerId()) + " context " + std::to_string(request.getTitleContext());
    }
    case 108:
    {
        Msg::SetPlayerTeamRequest request(kTemporaryMemoryGroup);
        service.decodeRequest(index, request);
        return text + " game " + std::to_string(request.getGameId()) + " player " +
               std::to_string(request.getPlayerId()) + " index " + std::to_string(request.getTeamIndex()) +
               " id " + std::to_string(request.getTeamId());
    }
    case 18:
    {
        Msg::SetPlayerCustomDataRequest request(kTemporaryMemoryGroup);
        service.decodeRequest(index, request);
        // Each byte is written in decimal with a space before it, so a request without data ends
        // at the word "data".
        std::string bytes;
        for (uint32_t i = 0; i < request.getCustomData().getSize(); ++i)
            bytes += " " + std::to_string(request.getCustomData().getData()[i]);
        return text + " game " + std::to_string(request.getGameId()) + " player " +
               std::to_string(request.getPlayerId()) + " data" + bytes;
    }
    default:
        return text;
    }
}

struct GameRequestRow
{
    // More than a label: for a sent row, a text beginning with "reset" makes the loop expect the
    // game to be marked as resetting.
    const char* what;
    GameNetworkTopology topology;
    Msg::GameState state;
    // Makes the call and returns its job id. Holding a function lets one table cover methods that
    // take different arguments.
    std::function<uint32_t(Game&, const GMAPI::GameCallback&)> call;
    // kSent when the request goes; else the error the callback hears without it.
    uint32_t local;
    const char* sent;
};

// Topology and state are checked apart: a peer-hosted game cannot be reset even when RESETABLE,
// and a dedicated one cannot in POST_GAME. The failover topology counts as dedicated for both
// reset and return. Returning the server is refused IN_GAME but goes in INITIALIZING, PRE_GAME and
// POST_GAME. Renaming team 0 to the id 7 it already has succeeds without a request. Settings 0x413
// print as 1043.
const GameRequestRow kGameRequestRows[] = {
    {"advance to the current state", CLIENT_SERVER_PEER_HOSTED, Msg::PRE_GAME,
     [](Game& g, const auto& cb) { return g.advanceGameState(Msg::PRE_GAME, cb); }, kStateTransition, ""},
    {"advance", CLIENT_SERVER_PEER_HOSTED, Msg::PRE_GAME,
     [](Game& g, const auto& cb) { return g.advanceGameState(Msg::POST_GAME, cb); }, kSent, "3: game 20816 state 4"},
    {"init complete while initialising", CLIENT_SERVER_PEER_HOSTED, Msg::INITIALIZING,
     [](Game& g, const auto& cb) { return g.initGameComplete(cb); }, kSent, "3: game 20816 state 130"},
    {"init complete before the game", CLIENT_SERVER_PEER_HOSTED, Msg::PRE_GAME,
     [](Game& g, const auto& cb) { return g.initGameComplete(cb); }, kStateTransition, ""},
    {"start before the game", CLIENT_SERVER_PEER_HOSTED, Msg::PRE_GAME,
     [](Game& g, const auto& cb) { return g.startGame(cb); }, kSent, "3: game 20816 state 131"},
    {"start while initialising", CLIENT_SERVER_PEER_HOSTED, Msg::INITIALIZING,
     [](Game& g, const auto& cb) { return g.startGame(cb); }, kStateTransition, ""},
    {"end in the game", PEER_TO_PEER_FULL_MESH, Msg::IN_GAME, [](Game& g, const auto& cb) { return g.endGame(cb); },
     kSent, "3: game 20816 state 4"},
    {"end after the game", CLIENT_SERVER_PEER_HOSTED, Msg::POST_GAME,
     [](Game& g, const auto& cb) { return g.endGame(cb); }, kStateTransition, ""},
    {"reset a peer-hosted game", CLIENT_SERVER_PEER_HOSTED, Msg::RESETABLE,
     [](Game& g, const auto& cb) { return g.resetGame(cb); }, kDedicatedOnly, ""},
    {"reset a dedicated game not resetable", CLIENT_SERVER_DEDICATED, Msg::POST_GAME,
     [](Game& g, const auto& cb) { return g.resetGame(cb); }, kStateTransition, ""},
    {"reset a dedicated game", CLIENT_SERVER_DEDICATED, Msg::RESETABLE,
     [](Game& g, const auto& cb) { return g.resetGame(cb); }, kSent, "3: game 20816 state 1"},
    {"reset a failover game", PEER_TO_PEER_MAVRENCAST_FAILOVER, Msg::RESETABLE,
     [](Game& g, const auto& cb) { return g.resetGame(cb); }, kSent, "3: game 20816 state 1"},
    {"settings", CLIENT_SERVER_PEER_HOSTED, Msg::IN_GAME,
     [](Game& g, const auto& cb) { return g.setGameSettings(0x413u, cb); }, kSent, "4: game 20816 settings 1043"},
    {"rename team 2", CLIENT_SERVER_PEER_HOSTED, Msg::PRE_GAME,
     [](Game& g, const auto& cb) { return g.changeGameTeamIdByIndex(2, 12, cb); }, kSent,
     "109: game 20816 index 2 new 12 old 0"},
    {"rename a team to its own id", CLIENT_SERVER_PEER_HOSTED, Msg::PRE_GAME,
     [](Game& g, const auto& cb) { return g.changeGameTeamIdByIndex(0, 7, cb); }, 0, ""},
    {"rename no team", CLIENT_SERVER_PEER_HOSTED, Msg::PRE_GAME,
     [](Game& g, const auto& cb) { return g.changeGameTeamIdByIndex(0xFFFF, 12, cb); }, kTeamNotAllowed, ""},
    {"rename to no team", CLIENT_SERVER_PEER_HOSTED, Msg::PRE_GAME,
     [](Game& g, const auto& cb) { return g.changeGameTeamIdByIndex(1, 0xFFFF, cb); }, kTeamNotAllowed, ""},
    {"rename beyond the teams", CLIENT_SERVER_PEER_HOSTED, Msg::PRE_GAME,
     [](Game& g, const auto& cb) { return g.changeGameTeamIdByIndex(3, 12, cb); }, kTeamNotAllowed, ""},
    {"replay after the game", CLIENT_SERVER_PEER_HOSTED, Msg::POST_GAME,
     [](Game& g, const auto& cb) { return g.replayGame(cb); }, kSent, "19: game 20816"},
    {"replay in the game", CLIENT_SERVER_PEER_HOSTED, Msg::IN_GAME,
     [](Game& g, const auto& cb) { return g.replayGame(cb); }, kStateTransition, ""},
    {"return a peer-hosted game's server", CLIENT_SERVER_PEER_HOSTED, Msg::PRE_GAME,
     [](Game& g, const auto& cb) { return g.returnDedicatedServerToPool(cb); }, kDedicatedOnly, ""},
    {"return the server while initialising", CLIENT_SERVER_DEDICATED, Msg::INITIALIZING,
     [](Game& g, const auto& cb) { return g.returnDedicatedServerToPool(cb); }, kSent, "20: game 20816"},
    {"return the server before the game", PEER_TO_PEER_MAVRENCAST_FAILOVER, Msg::PRE_GAME,
     [](Game& g, const auto& cb) { return g.returnDedicatedServerToPool(cb); }, kSent, "20: game 20816"},
    {"return the server after the game", CLIENT_SERVER_DEDICATED, Msg::POST_GAME,
     [](Game& g, const auto& cb) { return g.returnDedicatedServerToPool(cb); }, kSent, "20: game 20816"},
    {"return the server in the game", CLIENT_SERVER_DEDICATED, Msg::IN_GAME,
     [](Game& g, const auto& cb) { return g.returnDedicatedServerToPool(cb); }, kStateTransition, ""},
};
} // namespace

// A local outcome is queued and heard once. A sent request is first refused by the service, then
// made again and answered with success.
TEST(GameRequestTest, EachRequestRefusesLocallyOrSendsAndTheCallbackHearsTheGame)
{
    for (const GameRequestRow& row : kGameRequestRows)
    {
        SCOPED_TRACE(row.what);
        OnlineGameScene scene;
        Game* game = scene.makeUsual(row.topology, row.state);
        const uint32_t jobId = row.call(*game, scene.outcomes.gameCallback());
        // Even a local refusal returns a job id, because a queued job delivers it and not the call
        // itself.
        ASSERT_NE(jobId, 0u);
        EXPECT_TRUE(scene.outcomes.heard.empty()) << "called back inside the call";
        if (row.local != kSent)
        {
            EXPECT_TRUE(scene.service->requests().empty());
            scene.service->idle();
            ASSERT_EQ(scene.outcomes.heard.size(), 1u);
            EXPECT_EQ(scene.outcomes.heard[0].error, row.local);
            EXPECT_EQ(scene.outcomes.heard[0].subject, game);
            // Matters for the refused resets: a mark left behind would report a reset the service
            // was never asked for.
            EXPECT_FALSE(game->isResetting());
            continue;
        }
        ASSERT_EQ(scene.service->requests().size(), 1u);
        EXPECT_EQ(SentText(*scene.service), row.sent);
        EXPECT_EQ(scene.service->lastRequest().timeoutMs, 10000u);
        EXPECT_EQ(scene.service->lastRequest().jobId, jobId);
        // The request changes nothing of the copy; a reset only marks itself.
        EXPECT_EQ(game->getGameState(), row.state);
        // find() gives 0 only when the text starts with "reset", so the row's wording decides what
        // is expected. "rename team 2" gives npos and expects false.
        EXPECT_EQ(game->isResetting(), std::string(row.what).find("reset") == 0);
        ASSERT_TRUE(scene.service->replyError(jobId, kServiceRefusal, nullptr));
        scene.service->idle();
        ASSERT_EQ(scene.outcomes.heard.size(), 1u);
        EXPECT_EQ(scene.outcomes.heard[0].error, kServiceRefusal);
        EXPECT_EQ(scene.outcomes.heard[0].subject, game);
        // A second one answered well.
        const uint32_t again = row.call(*game, scene.outcomes.gameCallback());
        ASSERT_TRUE(scene.service->reply(again, nullptr));
        scene.service->idle();
        ASSERT_EQ(scene.outcomes.heard.size(), 2u);
        EXPECT_EQ(scene.outcomes.heard[1].error, 0u);
    }
}

// The usual game with its team capacities removed and the local racer in no team. The check for
// teams has to come first: in the last call index 0xFFFF is both the racer's own and no team at
// all, yet it must hear kTeamsDisabled, not success or kTeamNotAllowed.
TEST(GameRequestTest, AGameWithoutTeamsRenamesNone)
{
    OnlineGameScene scene;
    Msg::ReplicatedGameData data(kTemporaryMemoryGroup);
    FillGameData(data);
    data.getTeamCapacities().clearVector();
    Msg::ReplicatedGamePlayerList roster(kTemporaryMemoryGroup);
    AddRosterPlayer(roster, {kLocalRacer, kLocalName, 1, Msg::ACTIVE_CONNECTED, 0, 0xFFFF, 0xFFFF});
    Game* game = scene.make(data, roster);
    game->changeGameTeamIdByIndex(0, 12, scene.outcomes.gameCallback());
    game->getLocalPlayer()->setTeam(7, scene.outcomes.playerCallback());
    game->getLocalPlayer()->setTeamIndex(0xFFFF, scene.outcomes.playerCallback());
    scene.service->idle();
    ASSERT_EQ(scene.outcomes.heard.size(), 3u);
    for (const HeardOutcome& heard : scene.outcomes.heard)
        EXPECT_EQ(heard.error, kTeamsDisabled);
    EXPECT_TRUE(scene.service->requests().empty());
}

// The ban callback receives the player id beside the game, since the banned player need not be a
// member and there may be no Player to point to.
TEST(GameRequestTest, ABanNamesThePlayerEvenWhenRefusedLocally)
{
    OnlineGameScene scene;
    Game* game = scene.makeUsual();
    game->banPlayer(kLocalRacer, scene.outcomes.banCallback(), 0x12345);
    EXPECT_TRUE(scene.service->requests().empty());
    scene.service->idle();
    ASSERT_EQ(scene.outcomes.heard.size(), 1u);
    EXPECT_EQ(scene.outcomes.heard[0].error, 0x006B0004u) << "GAMEMANAGER_ERR_INVALID_PLAYER_PASSEDIN";
    EXPECT_EQ(scene.outcomes.heard[0].subject, game);
    EXPECT_EQ(scene.outcomes.heard[0].playerId, kLocalRacer);

    // Anyone else, a member or not, is asked for; the title context keeps its low half.
    const uint32_t jobId = game->banPlayer(0x0123456789ABCDEFll, scene.outcomes.banCallback(), 0x12345);
    // The context 0x12345 is cut to its low 16 bits, 0x2345, which is 9029. The long number is
    // 0x0123456789ABCDEF in decimal and shows that all 64 bits of the id go through.
    EXPECT_EQ(SentText(*scene.service), "27: game 20816 player 81985529216486895 context 9029");
    ASSERT_TRUE(scene.service->reply(jobId, nullptr));
    scene.service->idle();
    ASSERT_EQ(scene.outcomes.heard.size(), 2u);
    EXPECT_EQ(scene.outcomes.heard[1].error, 0u);
    EXPECT_EQ(scene.outcomes.heard[1].playerId, 0x0123456789ABCDEFll);
}

// A leave marks the game, and the mark blocks another leave. It is taken off when the service
// refuses and stays on after a success.
TEST(GameRequestTest, LeavingIsRefusedWhileALeaveIsPendingAndMayBeTriedAgainAfterAFailure)
{
    OnlineGameScene scene;
    Game* game = scene.makeUsual();
    const uint32_t first = game->leaveGame(scene.outcomes.gameCallback());
    EXPECT_TRUE(game->isLeaving());
    EXPECT_EQ(SentText(*scene.service), "11: game 20816 player 70001 reason 6 group 0/0/0 context 0");
    // No second request goes while the first is unanswered. This call's error is heard first,
    // because the earlier call still waits for the service.
    game->leaveGame(scene.outcomes.gameCallback());
    EXPECT_EQ(scene.service->requests().size(), 1u);
    scene.service->idle();
    ASSERT_EQ(scene.outcomes.heard.size(), 1u);
    EXPECT_EQ(scene.outcomes.heard[0].error, 0x40010000u) << "ERR_SYSTEM";

    ASSERT_TRUE(scene.service->replyError(first, kServiceRefusal, nullptr));
    scene.service->idle();
    ASSERT_EQ(scene.outcomes.heard.size(), 2u);
    EXPECT_EQ(scene.outcomes.heard[1].error, kServiceRefusal);
    EXPECT_FALSE(game->isLeaving());

    // Again, for a group this time; its success keeps the game marked as being left.
    struct Group final : GMAPI::ObjectIdSource
    {
        FenraObjectId getObjectId() const override
        {
            FenraObjectId id;
            id.id = 0x44556677;
            id.type.componentId = 0x7802;
            id.type.typeId = 3;
            return id;
        }
    } group;
    const uint32_t second = game->leaveGame(scene.outcomes.gameCallback(), &group);
    // Passing a group changes the command from 11 to 22 and the reason from 6 to 7. The group id
    // appears in decimal: 0x44556677 is 1146447479 and 0x7802 is 30722.
    EXPECT_EQ(SentText(*scene.service), "22: game 20816 player 70001 reason 7 group 1146447479/30722/3 context 0");
    ASSERT_TRUE(scene.service->reply(second, nullptr));
    scene.service->idle();
    ASSERT_EQ(scene.outcomes.heard.size(), 3u);
    EXPECT_EQ(scene.outcomes.heard[2].error, 0u);
    EXPECT_TRUE(game->isLeaving());
}

// The request has to name the local player, so without one the leave is settled locally, and that
// refusal too is heard only after idle().
TEST(GameRequestTest, AGameWithoutTheLocalRacerCannotBeLeft)
{
    OnlineGameScene other(4, false);
    Game* watched = other.makeUsual();
    watched->leaveGame(other.outcomes.gameCallback());
    other.service->idle();
    ASSERT_EQ(other.outcomes.heard.size(), 1u);
    EXPECT_EQ(other.outcomes.heard[0].error, 0x00650004u) << "GAMEMANAGER_ERR_PLAYER_NOT_FOUND";
}

// Three jobs have to go with the game: its own sent request, one sent by a member, and a local
// outcome still in the queue. A callback heard later would be handed a game or player that no
// longer exists.
TEST(GameRequestTest, AGameGoneTakesItsRequestsUnansweredWithIt)
{
    OnlineGameScene scene;
    Game* game = scene.makeUsual();
    const uint32_t jobId = game->setGameSettings(0x3u, scene.outcomes.gameCallback());
    Player* tern = game->findPlayerById(70003);
    const uint32_t teamJob = tern->setTeamIndex(0, scene.outcomes.playerCallback());
    // Tern is already in team 9, so nothing is sent and a success is merely queued.
    const uint32_t sameTeam = tern->setTeam(9, scene.outcomes.playerCallback());
    // Proves that the report is waiting; without this the silence at the end would show nothing.
    EXPECT_NE(scene.service->getScheduler().getJob(sameTeam), nullptr);
    scene.destroy(game);
    // reply() gives false because no job with that id is left. Both game and tern dangle from here
    // on, so only the saved ids are used.
    EXPECT_FALSE(scene.service->reply(jobId, nullptr));
    EXPECT_FALSE(scene.service->reply(teamJob, nullptr));
    scene.service->idle();
    EXPECT_TRUE(scene.outcomes.heard.empty());
}

TEST(GameRequestTest, TheTitleMayCancelItsRequestsThroughItsCallbacksObject)
{
    OnlineGameScene scene;
    Game* game = scene.makeUsual();
    game->setGameSettings(0x3u, scene.outcomes.gameCallback());
    // Jobs are found by the object their callback belongs to, so the title can drop them without
    // having kept the job ids.
    EXPECT_TRUE(scene.service->getScheduler().removeJobsForProvider(&scene.outcomes));
    // 20000 is twice the timeout a request carries (10000), so a job still alive would have run
    // out and been heard.
    scene.service->idle(20000);
    EXPECT_TRUE(scene.outcomes.heard.empty());
}

namespace
{
struct TeamRequestRow
{
    const char* what;
    bool byIndex;
    uint16_t value;
    // kSent when the request goes.
    uint32_t local;
    // The request names the team by index, and its id goes as 0 even when setTeam was given one.
    // Team 7 is at position 0 and becomes index 0. Id 12 belongs to no team and takes the 0xFFFE
    // entry at index 1, while asking for 0xFFFE itself is refused.
    const char* sent;
};

// The racer Tern sits in team 9 at index 2; the teams are 7, 0xFFFE and 9.
const TeamRequestRow kTeamRequestRows[] = {
    {"its own team id", false, 9, 0, ""},
    {"no team", false, 0xFFFF, kTeamNotAllowed, ""},
    {"the unbound id itself", false, 0xFFFE, kTeamNotAllowed, ""},
    {"team 7", false, 7, kSent, "108: game 20816 player 70003 index 0 id 0"},
    {"an id no team has takes the unbound slot", false, 12, kSent, "108: game 20816 player 70003 index 1 id 0"},
    {"its own index", true, 2, 0, ""},
    {"index none", true, 0xFFFF, kTeamNotAllowed, ""},
    {"an index beyond the teams", true, 3, kTeamNotAllowed, ""},
    {"index 0", true, 0, kSent, "108: game 20816 player 70003 index 0 id 0"},
};
} // namespace

// Asking for the team or index the player already has succeeds with nothing sent; a team that
// cannot be joined is refused locally, and the rest goes to the service.
TEST(PlayerRequestTest, TeamRequestsCheckTheTeamsThenAskTheService)
{
    for (const TeamRequestRow& row : kTeamRequestRows)
    {
        SCOPED_TRACE(row.what);
        OnlineGameScene scene;
        Game* game = scene.makeUsual();
        Player* tern = game->findPlayerById(70003);
        const uint32_t jobId = row.byIndex ? tern->setTeamIndex(row.value, scene.outcomes.playerCallback())
                                           : tern->setTeam(row.value, scene.outcomes.playerCallback());
        ASSERT_NE(jobId, 0u);
        if (row.local != kSent)
        {
            EXPECT_TRUE(scene.service->requests().empty());
            scene.service->idle();
            ASSERT_EQ(scene.outcomes.heard.size(), 1u);
            EXPECT_EQ(scene.outcomes.heard[0].error, row.local);
            EXPECT_EQ(scene.outcomes.heard[0].subject, tern);
            continue;
        }
        EXPECT_EQ(SentText(*scene.service), row.sent);
        EXPECT_EQ(tern->getTeamIndex(), 2u) << "the service's notification moves it, not the request";
        ASSERT_TRUE(scene.service->replyError(jobId, kServiceRefusal, nullptr));
        scene.service->idle();
        ASSERT_EQ(scene.outcomes.heard.size(), 1u);
        EXPECT_EQ(scene.outcomes.heard[0].error, kServiceRefusal);
        EXPECT_EQ(scene.outcomes.heard[0].subject, tern);
    }
}

TEST(PlayerRequestTest, CustomDataGoesAsACopyAndTheRecordWaitsForTheService)
{
    OnlineGameScene scene;
    Game* game = scene.makeUsual();
    Player* local = game->getLocalPlayer();
    std::vector<uint8_t> bytes = {3, 1, 4, 1, 5};
    const uint32_t jobId = local->setCustomData(bytes.data(), uint32_t(bytes.size()), scene.outcomes.playerCallback());
    // Wipes the title's buffer after the call. The request must still read 3 1 4 1 5, so it cannot
    // depend on these bytes.
    bytes.assign(bytes.size(), 0);
    EXPECT_EQ(SentText(*scene.service), "18: game 20816 player 70001 data 3 1 4 1 5");
    EXPECT_EQ(local->getCustomData().getSize(), 0u);
    ASSERT_TRUE(scene.service->reply(jobId, nullptr));
    scene.service->idle();
    ASSERT_EQ(scene.outcomes.heard.size(), 1u);
    EXPECT_EQ(scene.outcomes.heard[0].error, 0u);
    EXPECT_EQ(scene.outcomes.heard[0].subject, local);

    // A null pointer means no data whatever the length says: 9 is given and no bytes go.
    local->setCustomData(nullptr, 9, scene.outcomes.playerCallback());
    EXPECT_EQ(SentText(*scene.service), "18: game 20816 player 70001 data");
    const uint8_t two[] = {8, 9};
    local->setCustomData(Player::CustomData{2, two}, scene.outcomes.playerCallback());
    EXPECT_EQ(SentText(*scene.service), "18: game 20816 player 70001 data 8 9");
}

// A queued report names the player as its subject, so it has to go when the player does.
TEST(PlayerRequestTest, APlayerGoneDropsItsQueuedReport)
{
    OnlineGameScene scene;
    Game* game = scene.makeUsual();
    Player* tern = game->findPlayerById(70003);
    const uint32_t jobId = tern->setTeam(9, scene.outcomes.playerCallback());
    ASSERT_NE(scene.service->getScheduler().getJob(jobId), nullptr);
    // The player is taken out of the game and then freed. tern must not be used after that, so the
    // checks go by the job id.
    game->detachPlayer(tern);
    game->freePlayer(tern);
    EXPECT_EQ(scene.service->getScheduler().getJob(jobId), nullptr);
    scene.service->idle();
    EXPECT_TRUE(scene.outcomes.heard.empty());
}

namespace
{
struct ConnectRow
{
    const char* what;
    GameNetworkTopology topology;
    // Makes the local racer the topology host; otherwise the host stays the one FillGameData put
    // in.
    bool localHosts;
    // Which member is handed in: 0 the local racer, else that id.
    int64_t member;
    std::vector<std::string> calls;
};
} // namespace

// In the peer topologies, handing in the local racer connects every other active member, and
// handing in another member connects that one. In the client-server ones, a local racer who does
// not host is itself handed to the adapter, a local host connects the other member given, and a
// host given itself connects nothing.
TEST(GameMeshTest, MembersAreHandedToTheAdapterByTopology)
{
    const ConnectRow rows[] = {
        {"peer to peer, the local racer: every other active member in slot order", PEER_TO_PEER_FULL_MESH, false, 0,
         {"connect 70002", "connect 70003"}},
        {"partial mesh, another member: that one", PEER_TO_PEER_PARTIAL_MESH, false, 70003, {"connect 70003"}},
        {"failover, the local host: the others", PEER_TO_PEER_MAVRENCAST_FAILOVER, true, 0,
         {"connect 70002", "connect 70003"}},
        {"client-server, the local racer not hosting: itself", CLIENT_SERVER_PEER_HOSTED, false, 0, {"connect 70001"}},
        {"client-server, the local host itself: nothing", CLIENT_SERVER_PEER_HOSTED, true, 0, {}},
        {"dedicated, the local host and another member: that one", CLIENT_SERVER_DEDICATED, true, 70003,
         {"connect 70003"}},
    };
    for (const ConnectRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        OnlineGameScene scene;
        Msg::ReplicatedGameData data(kTemporaryMemoryGroup);
        FillGameData(data);
        data.setNetworkTopology(row.topology);
        if (row.localHosts)
            data.getTopologyHostInfo().setPlayerId(kLocalRacer);
        Msg::ReplicatedGamePlayerList roster(kTemporaryMemoryGroup);
        // Added out of slot order on purpose: slots 2, 5 and 0. The expected calls put 70002 (slot
        // 0) before 70003 (slot 5), so the order comes from the slots and not from the roster.
        AddRosterPlayer(roster, {kLocalRacer, kLocalName, 2, Msg::ACTIVE_CONNECTED, 0, 0, 7});
        AddRosterPlayer(roster, {70003, "Tern", 5, Msg::ACTIVE_CONNECTING, 1, 2, 9});
        AddRosterPlayer(roster, {70002, "Plover", 0, Msg::ACTIVE_CONNECTING, 0, 2, 9});
        // Queued and not active, so 70004 is expected in no row.
        AddRosterPlayer(roster, {70004, "Avocet", 0, Msg::QUEUED, 0, 0xFFFF, 0xFFFF});
        Game* game = scene.make(data, roster);
        game->connectMember(row.member == 0 ? game->getLocalPlayer() : game->findPlayerById(row.member));
        EXPECT_EQ(scene.adapter.calls, row.calls);
    }
}

// The local player's connections are handed over in both states; for a game already running the
// adapter must first be told that it started.
TEST(GameMeshTest, ARunningGameStartsItsMeshBeforeTheLocalPlayerConnects)
{
    for (Msg::GameState state : {Msg::IN_GAME, Msg::PRE_GAME})
    {
        SCOPED_TRACE(state);
        OnlineGameScene scene;
        Game* game = scene.makeUsual(PEER_TO_PEER_FULL_MESH, state);
        game->startMeshConnections();
        std::vector<std::string> expected = {"connect 70002", "connect 70003"};
        // Goes to the front because the start has to come ahead of both connections; in PRE_GAME
        // no start is expected at all.
        if (state == Msg::IN_GAME)
            expected.insert(expected.begin(), "started 20816");
        EXPECT_EQ(scene.adapter.calls, expected);
        // Emptied so that the last check sees only what connectMember does with null, which is
        // nothing.
        scene.adapter.calls.clear();
        game->connectMember(nullptr);
        EXPECT_TRUE(scene.adapter.calls.empty());
    }
}
} // namespace Fenra::Testing
