#include "online/gamemanager/component/gamemanager_component.h"

#include "netsdk/proto/proto_ssl.h"
#include "online/client/components/authentication_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/online_server_suite_test_support.h"
#include "online/client/core/online_test_server.h"
#include "online/client/core/packet_peer.h"
#include "online/client/core/request_recorder_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Two racers' GameManager proxies over TLS connections to the local online-services server: a
// game made, refused and accepted joins, a state change, a player leaving and the game's end,
// each reply reaching its callback and each notification the proxy's handler.
namespace Fenra::Testing
{
namespace
{
namespace Auth = Authentication;
namespace GMS = GameManager;

std::string g_gameTrace;
void KeepGameTrace(const char* text, void*)
{
    g_gameTrace += text;
}

// What one racer's proxy heard of the service's notifications, in order.
struct HeardGame
{
    std::string what;
    uint32_t gameId = 0;
    std::vector<int64_t> players;
    int64_t detail = 0;
    // The replies its racer had heard when the notification came.
    size_t repliesBefore = 0;
};

class Racer
{
public:
    void connected(uint32_t error) { connects.push_back(error); }
    void lost(uint32_t) {}
    void created(Auth::CreateAccountResponse*, Auth::FieldValidateErrorList*, uint32_t error, uint32_t)
    {
        logins.push_back(error);
    }
    void loggedIn(Auth::LoginResponse*, Auth::CreateAccountResponse*, uint32_t error, uint32_t)
    {
        logins.push_back(error);
    }
    void opened(Auth::SessionInfo* session, uint32_t error, uint32_t)
    {
        logins.push_back(error);
        if (session != nullptr)
            personaId = session->getUserId();
    }

    void setup(GMS::NotifyGameSetup* setup)
    {
        HeardGame heard = note("setup", setup->getGameData().getGameId());
        for (uint32_t i = 0; i < setup->getGameRoster().vectorSize(); ++i)
            heard.players.push_back(setup->getGameRoster().at(i)->getPlayerId());
        const GMS::DatalessSetupContext* context = setup->getSetupReason().getDatalessSetupContext();
        heard.detail = context != nullptr ? int64_t(context->getSetupContext()) : -1;
        games.push_back(heard);
    }
    void joining(GMS::NotifyPlayerJoining* joining)
    {
        HeardGame heard = note("joining", joining->getGameId());
        heard.players.push_back(joining->getJoiningPlayer().getPlayerId());
        games.push_back(heard);
    }
    void stateChanged(GMS::NotifyGameStateChange* change)
    {
        HeardGame heard = note("state", change->getGameId());
        heard.detail = int64_t(change->getNewGameState());
        games.push_back(heard);
    }
    void removed(GMS::NotifyPlayerRemoved* removed)
    {
        HeardGame heard = note("removed", removed->getGameId());
        heard.players.push_back(removed->getPlayerId());
        heard.detail = int64_t(removed->getReason());
        games.push_back(heard);
    }
    void ended(GMS::NotifyGameRemoved* ended)
    {
        HeardGame heard = note("ended", ended->getGameId());
        heard.detail = int64_t(ended->getReason());
        games.push_back(heard);
    }

    ConnectionManager* connection = nullptr;
    AuthenticationComponent* auth = nullptr;
    GameManagerComponent* proxy = nullptr;
    std::vector<uint32_t> connects;
    std::vector<uint32_t> logins;
    int64_t personaId = 0;
    RequestRecorder replies;
    BoundContinuation marker;
    std::vector<HeardGame> games;

private:
    HeardGame note(const char* what, uint32_t gameId)
    {
        HeardGame heard;
        heard.what = what;
        heard.gameId = gameId;
        heard.repliesBefore = replies.outcomes.size();
        return heard;
    }
};

// The game id of the response a reply decoded into, as it was heard.
template <class Message> uint32_t HeardGameId(const RequestOutcome& outcome)
{
    Message message(kDefaultMemoryGroup);
    return DecodeHeat2(outcome.responseBytes, message) == 0 ? message.getGameId() : 0;
}

constexpr uint32_t kBound = 0x5EA50001u;

class GameManagerServerTest : public OnlineHubSuite
{
protected:
    void SetUp() override
    {
        g_gameTrace.clear();
        ASSERT_TRUE(startHub(&KeepGameTrace));
        addGameManagerComponents(hub);
        host.connection = hub->getConnectionApi()->getConnectionManager();
        ASSERT_NE(addSecondConnection(), nullptr);
        AuthenticationComponent::addComponent(*second->getComponentManager(0));
        addGameManagerComponent(*second->getComponentManager(0));
        guest.connection = second;
        for (Racer* racer : {&host, &guest})
        {
            ComponentManager* components = racer->connection->getComponentManager(0);
            racer->auth = static_cast<AuthenticationComponent*>(components->getComponent(1));
            racer->proxy = static_cast<GameManagerComponent*>(components->getComponent(4));
            ASSERT_NE(racer->auth, nullptr);
            ASSERT_NE(racer->proxy, nullptr);
            racer->proxy->setNotifyGameSetupHandler(Functor<GMS::NotifyGameSetup*>::bind<&Racer::setup>(racer));
            racer->proxy->setNotifyPlayerJoiningHandler(
                Functor<GMS::NotifyPlayerJoining*>::bind<&Racer::joining>(racer));
            racer->proxy->setNotifyGameStateChangeHandler(
                Functor<GMS::NotifyGameStateChange*>::bind<&Racer::stateChanged>(racer));
            racer->proxy->setNotifyPlayerRemovedHandler(
                Functor<GMS::NotifyPlayerRemoved*>::bind<&Racer::removed>(racer));
            racer->proxy->setNotifyGameRemovedHandler(Functor<GMS::NotifyGameRemoved*>::bind<&Racer::ended>(racer));
        }
    }
    bool repliesReach(Racer& racer, size_t count)
    {
        return pumpUntil([&] { return racer.replies.outcomes.size() >= count; }) &&
               racer.replies.outcomes.size() == count;
    }
    bool gamesReach(Racer& racer, size_t count)
    {
        return pumpUntil([&] { return racer.games.size() >= count; }) && racer.games.size() == count;
    }

    // Connects the racer and opens a persona of a new account.
    void signIn(Racer& racer, const char* name)
    {
        racer.connection->connect("127.0.0.1", s_server->port("main"), true,
                                  Functor<uint32_t>::bind<&Racer::connected>(&racer),
                                  Functor<uint32_t>::bind<&Racer::lost>(&racer));
        ASSERT_TRUE(pumpUntil([&] { return !racer.connects.empty(); }));
        ASSERT_EQ(racer.connects[0], 0u);
        const std::string persona = name + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF);
        const std::string email = persona + "@dov.test";
        Auth::CreateAccountParameters account(kDefaultMemoryGroup);
        account.setEmail(email.c_str());
        account.setPassword("pw-harbour-9");
        account.setPersonaName(persona.c_str());
        racer.auth->createAccount(nullptr, &account, Auth::CreateAccountJob::Callback::bind<&Racer::created>(&racer), 0,
                                  10000);
        Auth::LoginRequest login(kDefaultMemoryGroup);
        login.setEmail(email.c_str());
        login.setPassword("pw-harbour-9");
        racer.auth->login(nullptr, &login, Auth::LoginJob::Callback::bind<&Racer::loggedIn>(&racer), 0, 10000);
        Auth::LoginPersonaRequest open(kDefaultMemoryGroup);
        open.setPersonaName(persona.c_str());
        racer.auth->loginPersona(nullptr, &open, Auth::LoginPersonaJob::Callback::bind<&Racer::opened>(&racer), 0,
                                 10000);
        ASSERT_TRUE(pumpUntil([&] { return racer.logins.size() >= 3; }));
        ASSERT_EQ(racer.logins, (std::vector<uint32_t>{0, 0, 0}));
        ASSERT_GT(racer.personaId, 0);
    }

    uint32_t createGame(Racer& racer, const char* entryRule)
    {
        GMS::CreateGameRequest request(kDefaultMemoryGroup);
        request.setGameName("Harbour run");
        request.setMaxPlayerCapacity(4);
        request.setGameProtocolVersionString("dov-1");
        request.getGameAttribs().insert("track")->set("harbour");
        if (entryRule != nullptr)
            request.getEntryCriteria().insert("rank")->set(entryRule);
        uint32_t jobId = 0;
        racer.proxy->createGame(&jobId, &request,
                                GMS::CreateGameJob::Callback::bind<
                                    &RequestRecorder::response<GMS::CreateGameResponse, uint32_t>>(&racer.replies),
                                kBound, 0, 10000);
        return jobId;
    }
    uint32_t joinGame(Racer& racer, uint32_t gameId, const char* version)
    {
        GMS::JoinGameRequest request(kDefaultMemoryGroup);
        request.setGameId(gameId);
        request.setGameProtocolVersionString(version);
        uint32_t jobId = 0;
        racer.proxy->joinGame(&jobId, &request,
                              GMS::JoinGameJob::Callback::bind<
                                  &RequestRecorder::full<GMS::JoinGameResponse, EntryCriteriaError, uint32_t>>(
                                  &racer.replies),
                              kBound, 0, 10000);
        return jobId;
    }

    Racer host;
    Racer guest;
};
} // namespace

TEST_F(GameManagerServerTest, AGameFromItsCreationThroughAJoinToItsEnd)
{
    signIn(host, "Kestrel");
    signIn(guest, "Plover");

    // The reply first, then the setup that places the host in the game.
    const uint32_t createJob = createGame(host, nullptr);
    ASSERT_NE(createJob, 0u);
    ASSERT_TRUE(repliesReach(host, 1));
    ASSERT_TRUE(gamesReach(host, 1)) << g_gameTrace;
    const RequestOutcome created = host.replies.outcomes[0];
    EXPECT_EQ(created.error, 0u);
    EXPECT_EQ(created.jobId, createJob);
    EXPECT_EQ(created.responseClass, "Fenra::GameManager::CreateGameResponse");
    EXPECT_EQ(created.bound, " u32 5ea50001");
    const uint32_t gameId = HeardGameId<GMS::CreateGameResponse>(created);
    ASSERT_NE(gameId, 0u);
    EXPECT_EQ(host.games[0].what, "setup");
    EXPECT_EQ(host.games[0].gameId, gameId);
    EXPECT_EQ(host.games[0].players, std::vector<int64_t>{host.personaId});
    EXPECT_EQ(host.games[0].detail, int64_t(GMS::CREATE_GAME_SETUP_CONTEXT));
    EXPECT_EQ(host.games[0].repliesBefore, 1u);
    EXPECT_NE(g_gameTrace.find("notification async GameManager(4).NotifyGameSetup(20) id=0"), std::string::npos)
        << g_gameTrace;

    // A join of another protocol version fails with the code alone.
    joinGame(guest, gameId, "dov-2");
    ASSERT_TRUE(repliesReach(guest, 1));
    EXPECT_EQ(guest.replies.outcomes[0].error, 0x000A0004u) << "GAMEMANAGER_ERR_GAME_PROTOCOL_VERSION_MISMATCH";
    EXPECT_EQ(guest.replies.outcomes[0].responseClass, "");
    EXPECT_EQ(guest.replies.outcomes[0].bound, " u32 5ea50001");

    // The join: its reply, the guest's setup with both players, the host told who came.
    const uint32_t joinJob = joinGame(guest, gameId, "dov-1");
    ASSERT_TRUE(repliesReach(guest, 2));
    ASSERT_TRUE(gamesReach(guest, 1));
    ASSERT_TRUE(gamesReach(host, 2));
    const RequestOutcome joined = guest.replies.outcomes[1];
    EXPECT_EQ(joined.error, 0u);
    EXPECT_EQ(joined.jobId, joinJob);
    EXPECT_EQ(joined.errorClass, "");
    EXPECT_EQ(HeardGameId<GMS::JoinGameResponse>(joined), gameId);
    EXPECT_EQ(guest.games[0].what, "setup");
    EXPECT_EQ(guest.games[0].players, (std::vector<int64_t>{host.personaId, guest.personaId}));
    EXPECT_EQ(guest.games[0].detail, int64_t(GMS::JOIN_GAME_SETUP_CONTEXT));
    EXPECT_EQ(guest.games[0].repliesBefore, 2u);
    EXPECT_EQ(host.games[1].what, "joining");
    EXPECT_EQ(host.games[1].players, std::vector<int64_t>{guest.personaId});

    // The host moves the game on; both hear it, the host after its reply.
    GMS::AdvanceGameStateRequest advance(kDefaultMemoryGroup);
    advance.setGameId(gameId);
    advance.setNewGameState(GMS::IN_GAME);
    host.proxy->advanceGameState(
        nullptr, &advance,
        GMS::ContinuedJob::Callback::bind<&RequestRecorder::errorOnly<FunctorBase>>(&host.replies),
        Functor<int>::bind<&BoundContinuation::run>(&host.marker), 0, 10000);
    ASSERT_TRUE(repliesReach(host, 2));
    ASSERT_TRUE(gamesReach(host, 3));
    ASSERT_TRUE(gamesReach(guest, 2));
    EXPECT_EQ(host.replies.outcomes[1].error, 0u);
    EXPECT_EQ(host.replies.outcomes[1].bound, " functor runs");
    for (const HeardGame& heard : {host.games[2], guest.games[1]})
    {
        EXPECT_EQ(heard.what, "state");
        EXPECT_EQ(heard.gameId, gameId);
        EXPECT_EQ(heard.detail, int64_t(GMS::IN_GAME));
    }
    EXPECT_EQ(host.games[2].repliesBefore, 2u);

    // The guest leaves; the host hears why, and so does the guest.
    GMS::RemovePlayerRequest leave(kDefaultMemoryGroup);
    leave.setGameId(gameId);
    leave.setPlayerId(guest.personaId);
    leave.setReason(GMS::PLAYER_LEFT);
    guest.proxy->removePlayer(nullptr, &leave, GMS::PlainJob::Callback::bind<&RequestRecorder::errorOnly<>>(&guest.replies),
                              0, 10000);
    ASSERT_TRUE(repliesReach(guest, 3));
    ASSERT_TRUE(gamesReach(host, 4));
    EXPECT_EQ(guest.replies.outcomes[2].error, 0u);
    EXPECT_EQ(host.games[3].what, "removed");
    EXPECT_EQ(host.games[3].players, std::vector<int64_t>{guest.personaId});
    EXPECT_EQ(host.games[3].detail, int64_t(GMS::PLAYER_LEFT));
    ASSERT_TRUE(gamesReach(guest, 3));
    EXPECT_EQ(guest.games[2].what, "removed");
    EXPECT_EQ(guest.games[2].players, std::vector<int64_t>{guest.personaId});
    EXPECT_EQ(guest.games[2].detail, int64_t(GMS::PLAYER_LEFT));

    // The game's end, then nothing left to end.
    GMS::DestroyGameRequest destroy(kDefaultMemoryGroup);
    destroy.setGameId(gameId);
    destroy.setReason(GMS::HOST_LEAVING);
    const auto destroyed =
        GMS::DestroyGameJob::Callback::bind<&RequestRecorder::response<GMS::DestroyGameResponse>>(&host.replies);
    host.proxy->destroyGame(nullptr, &destroy, destroyed, 0, 10000);
    ASSERT_TRUE(repliesReach(host, 3));
    ASSERT_TRUE(gamesReach(host, 5));
    EXPECT_EQ(host.replies.outcomes[2].error, 0u);
    EXPECT_EQ(HeardGameId<GMS::DestroyGameResponse>(host.replies.outcomes[2]), gameId);
    EXPECT_EQ(host.games[4].what, "ended");
    EXPECT_EQ(host.games[4].detail, int64_t(GMS::HOST_LEAVING));
    host.proxy->destroyGame(nullptr, &destroy, destroyed, 0, 10000);
    ASSERT_TRUE(repliesReach(host, 4));
    EXPECT_EQ(host.replies.outcomes[3].error, 0x00020004u) << "GAMEMANAGER_ERR_INVALID_GAME_ID";
    EXPECT_EQ(host.replies.outcomes[3].responseClass, "");
    EXPECT_EQ(guest.games.size(), 3u) << "the guest had left: nothing of the game's end";
}

TEST_F(GameManagerServerTest, ARefusedJoinBringsTheEntryRuleAndAnUnservedCommandItsError)
{
    signIn(host, "Dunlin");
    signIn(guest, "Avocet");
    createGame(host, "rank < 3");
    ASSERT_TRUE(repliesReach(host, 1));
    const uint32_t gameId = HeardGameId<GMS::CreateGameResponse>(host.replies.outcomes[0]);
    ASSERT_NE(gameId, 0u);

    joinGame(guest, gameId, "dov-1");
    ASSERT_TRUE(repliesReach(guest, 1));
    const RequestOutcome refused = guest.replies.outcomes[0];
    EXPECT_EQ(refused.error, 0x006F0004u) << "GAMEMANAGER_ERR_GAME_ENTRY_CRITERIA_FAILED";
    EXPECT_EQ(refused.responseClass, "");
    EXPECT_EQ(refused.errorClass, "Fenra::EntryCriteriaError");
    EXPECT_EQ(refused.errorGroup, 0x81u);
    EntryCriteriaError rule(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(refused.errorBytes, rule), 0u);
    EXPECT_STREQ(rule.getFailedCriteria().c_str(), "rank");
    EXPECT_TRUE(guest.games.empty());

    // The one command without a request: the server's matchmaking configuration, its bound
    // continuation kept.
    guest.proxy->getMatchmakingConfig(
        nullptr,
        GMS::MatchmakingConfigJob::Callback::bind<
            &RequestRecorder::response<GMS::GetMatchmakingConfigResponse, FunctorBase>>(&guest.replies),
        Functor<int>::bind<&BoundContinuation::run>(&guest.marker), 0, 10000);
    ASSERT_TRUE(repliesReach(guest, 2));
    EXPECT_EQ(guest.replies.outcomes[1].error, 0u);
    EXPECT_EQ(guest.replies.outcomes[1].responseClass, "Fenra::GameManager::GetMatchmakingConfigResponse");
    EXPECT_EQ(guest.replies.outcomes[1].bound, " functor runs");

    // A command the server does not serve: the framework's error, no response.
    GMS::SetPlayerCustomDataRequest custom(kDefaultMemoryGroup);
    custom.setGameId(gameId);
    guest.proxy->setPlayerCustomData(
        nullptr, &custom, GMS::ContinuedJob::Callback::bind<&RequestRecorder::errorOnly<FunctorBase>>(&guest.replies),
        Functor<int>::bind<&BoundContinuation::run>(&guest.marker), 0, 10000);
    ASSERT_TRUE(repliesReach(guest, 3));
    EXPECT_EQ(guest.replies.outcomes[2].error, 0x40030000u) << "ERR_COMMAND_NOT_FOUND";
    EXPECT_EQ(guest.replies.outcomes[2].responseClass, "");
}
} // namespace Fenra::Testing
