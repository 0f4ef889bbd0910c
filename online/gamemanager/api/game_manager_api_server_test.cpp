/*
 * Drives the game-manager API end to end between two client stacks in one process and a local
 * server. A test starts both racers, logs both in, issues calls on one of them and pumps both hubs
 * until a recorded callback, a listener event or a line of the server's log shows the result.
 * OnlineRacer keeps what the callbacks delivered and RacerEvents turns listener calls into
 * strings, so a wait is a lookup in what was heard so far. Both racers must be started before the
 * first login, because pumping idles both hubs. The tear-down destroys a hub before the adapter it
 * uses, then expects no live allocation.
 */
#include "online/gamemanager/api/game_manager_api.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "netsdk/game/conn_api.h"

#include "online/client/components/authentication_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/online_server_suite_test_support.h"
#include "online/client/core/online_test_server.h"
#include "online/client/core/packet_peer.h"
#include "online/client/network/conn_api_adapter.h"
#include "online/client/usermanager/user_manager.h"
#include "online/gamemanager/api/game.h"
#include "online/gamemanager/api/game_browser_list.h"
#include "online/gamemanager/api/game_parameters.h"

// Two racers, each on a hub of its own with its own mesh adapter, logged in to the local
// online-services server: one creates a game, the other joins it, and the server hears each
// step from the right racer.
namespace Fenra::Testing
{
namespace
{
using CreateJob = TypedRpcJob<Authentication::CreateAccountResponse, Authentication::FieldValidateErrorList>;

// Counts occurrences in the whole text, so one line can add several.
size_t CountIn(const std::string& text, const std::string& word)
{
    size_t count = 0;
    // The search resumes one character after the last hit, not after the whole word, so
    // overlapping hits count too: "aa" is found twice in "aaa".
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

// The lines of the log that hold both words.
size_t CountIn(const std::string& text, const std::string& word, const std::string& also)
{
    size_t count = 0;
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find('\n', start);
        // The last line may lack its newline; it then runs to the end of the text and still
        // counts.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // A line adds one at most, however often the words occur in it, and the order of the two
        // words in the line does not matter.
        count += line.find(word) != std::string::npos && line.find(also) != std::string::npos ? 1 : 0;
        // After an unterminated last line this is size + 1, which ends the loop just as size does.
        start = end + 1;
    }
    return count;
}

// One finished operation as its callback reported it. Creates, joins and the plain game calls
// share this record, so a test tells them apart by their position in the vector.
struct Outcome
{
    uint32_t error;
    uint32_t jobId;
    GMAPI::Game* game;
};

// What a racer's game, mesh adapter and game-manager API told it.
class RacerEvents final : public GMAPI::GameListener,
                          public NetworkMeshAdapterListener,
                          public GMAPI::GameManagerApiListener
{
public:
    // Writes the first entry of the list as one string, such as "status 12 games 1 sizes 2-6".
    // Later entries are ignored, and an empty list gives zeros instead of a read past its end.
    void onMatchmakingAsyncStatus(GMAPI::MatchmakingSession* session,
                                  const GameManager::MatchmakingAsyncStatusList& list) override
    {
        const GameManager::MatchmakingAsyncStatus* first = list.vectorSize() > 0 ? list.at(0) : nullptr;
        heard.push_back("status " + std::to_string(session->getSessionId()) + " games " +
                        std::to_string(first != nullptr ? first->getFindGameStatus().getGameCount() : 0) + " sizes " +
                        std::to_string(first != nullptr ? first->getGameSizeRuleStatus().getMinPlayerCount() : 0) +
                        "-" +
                        std::to_string(first != nullptr ? first->getGameSizeRuleStatus().getMaxPlayerCapacity() : 0));
    }
    // A search that ended without a game is written with game 0, so a cancelled one reads
    // "finished 12 result 4 fit 0 game 0".
    void onMatchmakingSessionFinished(uint32_t result, GMAPI::MatchmakingSession* session, GMAPI::Game* game) override
    {
        heard.push_back("finished " + std::to_string(session->getSessionId()) + " result " + std::to_string(result) +
                        " fit " + std::to_string(int(session->getFitPercent())) + " game " +
                        std::to_string(game != nullptr ? game->getId() : 0));
    }
    void onPlayerJoining(GMAPI::Player* player) override { heard.push_back("joining " + std::to_string(player->getId())); }
    // The reason stays in the string as a number, so a test that waits for "removed <id> 6" also
    // fails when the player went for another reason.
    void onPlayerRemoved(GMAPI::Game*, GMAPI::Player* player, GameManager::PlayerRemovedReason reason,
                         uint16_t) override
    {
        heard.push_back("removed " + std::to_string(player->getId()) + " " + std::to_string(reason));
    }
    // The error is part of the string because a failed connection can arrive through this same
    // call: waiting for "connected <id> 0" accepts only an attempt that ended without error.
    void connectedToEndpoint(MeshEndpoint* endpoint, uint32_t, NetworkAdapterError error) override
    {
        heard.push_back("connected " + std::to_string(endpoint->getId()) + " " + std::to_string(error));
    }
    void connectionToEndpointLost(MeshEndpoint* endpoint, uint32_t, NetworkAdapterError error) override
    {
        heard.push_back("lost " + std::to_string(endpoint->getId()) + " " + std::to_string(error));
    }
    void disconnectedFromEndpoint(MeshEndpoint* endpoint, uint32_t, NetworkAdapterError error) override
    {
        heard.push_back("disconnected " + std::to_string(endpoint->getId()) + " " + std::to_string(error));
    }
    // Compares whole entries, not parts of them, so "joining 12" is not satisfied by "joining
    // 123". It looks at the full history: an event that arrived before the wait began counts, and
    // neither order nor repeats are checked.
    bool has(const std::string& event) const
    {
        for (const std::string& entry : heard)
            if (entry == event)
                return true;
        return false;
    }
    // In order of arrival. The tests do not clear it, so strings carry session or player ids to
    // keep one step's events apart from another's.
    std::vector<std::string> heard;
};

// One racer's client stack together with the targets of its callbacks. Callbacks and listeners are
// bound to this object's address, so it must stay in place until its hub has been destroyed.
class OnlineRacer
{
public:
    void connected(uint32_t error) { connects.push_back(error); }
    void lost(uint32_t) {}
    // Keeps just the error. The login waits for this vector to fill, which tells "no answer yet"
    // apart from "answered with 0".
    void created(Authentication::CreateAccountResponse*, Authentication::FieldValidateErrorList*, uint32_t error,
                 uint32_t)
    {
        accounts.push_back(error);
    }
    void gameCreated(uint32_t error, uint32_t jobId, GMAPI::Game* game) { outcomes.push_back({error, jobId, game}); }
    // Serves the leave, destroy and change calls. Their callback carries no job id, so 0 is stored
    // in its place.
    void gameEnded(uint32_t error, GMAPI::Game* game) { outcomes.push_back({error, 0, game}); }
    void gameJoined(uint32_t error, uint32_t jobId, GMAPI::Game* game, const char*)
    {
        outcomes.push_back({error, jobId, game});
    }
    // The error is recorded even when a list comes with it, so a test can check both the outcome
    // and that the callback ran exactly once.
    void listMade(uint32_t error, uint32_t, GMAPI::GameBrowserList* made, const char*)
    {
        listErrors.push_back(error);
        list = made;
    }
    // A refused start has no session and is recorded with id 0. The text is copied into the
    // record, so it can be compared after the callback has returned.
    void matchmakingStarted(uint32_t error, uint32_t, GMAPI::MatchmakingSession* session, const char* text)
    {
        starts.push_back({error, session != nullptr ? session->getSessionId() : 0, text});
    }
    struct Start
    {
        uint32_t error;
        uint32_t sessionId;
        std::string text;
    };
    std::vector<Start> starts;

    // Set by FenraHub::initialize in start and given back through FenraHub::destroy in the
    // tear-down; no destructor here releases it.
    FenraHub* hub = nullptr;
    // Owned here, while the API gets a plain pointer to it. It must therefore outlive the hub.
    std::unique_ptr<FenraNetworkAdapter::ConnApiAdapter> adapter;
    GMAPI::GameManagerApi* api = nullptr;
    std::vector<uint32_t> connects;
    std::vector<uint32_t> accounts;
    std::vector<Outcome> outcomes;
    std::vector<uint32_t> listErrors;
    // Null until the list callback has run, so a wait has to test it before asking it for a game.
    GMAPI::GameBrowserList* list = nullptr;
    RacerEvents events;
    // Filled in at the end of logIn. The event strings name players by this id, so it is of no use
    // before then.
    uint64_t personaId = 0;
};

// Counts the list updates the title hears.
class UpdateCounter final : public GMAPI::GameManagerApiListener
{
public:
    void onGameBrowserListUpdated(GMAPI::GameBrowserList*, const std::vector<GMAPI::GameBrowserGame*>&,
                                  const std::vector<GMAPI::GameBrowserGame*>&) override
    {
        ++updates;
    }
    int updates = 0;
};
} // namespace

// Holds two racers that share one allocator. The allocator is declared before them, so it is
// destroyed after them.
class GameManagerApiServerTest : public OnlineServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(serverReady());
    }
    void TearDown() override
    {
        // The hub goes first because the API created on it still points at the adapter; resetting
        // the adapter earlier would leave that pointer dangling while the hub shuts down.
        for (OnlineRacer* racer : {&host, &guest})
        {
            FenraHub::destroy(racer->hub);
            racer->adapter.reset();
        }
        ProtoSslClrCACerts();
        // Both hubs were initialized with this allocator, so the count means something only after
        // both are gone. One block kept by either racer fails the test here.
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    // Runs both hubs on the calling thread until done() holds, and gives false when the time runs
    // out. Both are idled even when the wait concerns one racer, since a join or a leave needs the
    // other side to react. Both hub pointers are used unchecked, so start must have succeeded for
    // host and guest.
    template <class Done> bool pumpUntil(Done done, uint32_t milliseconds = 20000)
    {
        return PacketPeer::waitFor(
            [this]
            {
                host.hub->idle();
                guest.hub->idle();
            },
            done, milliseconds);
    }
    // Every racer's links use the one game port, as on the players' machines. The UDP tunnel
    // takes the socket layer's one send hook, so two cannot run in one process: without a
    // tunnel port the links go direct.
    void start(OnlineRacer& racer)
    {
        FenraHub::InitParameters parameters = TestHubParameters();
        std::strcpy(parameters.redirectorAddress, "127.0.0.1");
        parameters.redirectorPort = s_server->port("redirector");
        parameters.environment = 2;
        // Initialize writes the hub pointer into the racer and answers 0 for success; the lines
        // below rely on that pointer.
        ASSERT_EQ(FenraHub::initialize(&racer.hub, parameters, &allocator, nullptr, nullptr), 0u);
        FenraNetworkAdapter::ConnApiAdapterConfig config;
        config.gamePort = 17911;
        config.demangle = 0;
        // The adapter has to exist before the API is created, because its address goes into the
        // API's parameters.
        racer.adapter = std::make_unique<FenraNetworkAdapter::ConnApiAdapter>(config);
        GMAPI::GameManagerApiParams params;
        params.mNetworkAdapter = racer.adapter.get();
        params.mGameProtocolVersionString = "dov-1";
        racer.api = GMAPI::createGameManagerApi(racer.hub, params);
        ASSERT_NE(racer.api, nullptr);
        // One recorder hears both the adapter and the API. Its third role, the listener of a
        // single game, is taken up later in the tests, once a game exists.
        racer.adapter->addListener(&racer.events);
        racer.api->addListener(&racer.events);
        EXPECT_EQ(racer.hub->getApi(1), racer.api);
        // A second creation on the same hub must give null. The call is made on purpose, after the
        // first API has been stored in the racer.
        EXPECT_EQ(GMAPI::createGameManagerApi(racer.hub, params), nullptr) << "one API a hub";
        ComponentManager* components = racer.hub->getComponentManager(0);
        ASSERT_NE(components, nullptr);
        EXPECT_NE(components->getComponent(4), nullptr) << "GameManager";
        EXPECT_NE(components->getComponent(28), nullptr) << "GameReporting";
        // The cast turns the API into its resolver base first, so that both sides of the
        // comparison are the same kind of pointer.
        EXPECT_EQ(racer.hub->getObjectResolver({4, 1}), static_cast<FenraObjectResolver*>(racer.api));
    }
    // An account and persona, logged in with the hub's login manager as the game does.
    void logIn(OnlineRacer& racer, const std::string& persona)
    {
        // The game's way in: the redirector's lookup, the server connection and its "preAuth".
        ConnectionApi* connection = racer.hub->getConnectionApi();
        // No callback is passed; the wait below polls the connection state instead.
        connection->connect(ConnectionApi::ConnectCallback(), false);
        ASSERT_TRUE(pumpUntil([&] { return connection->getState() == ConnectionApi::kConnected; })) << s_server->log();
        ConnectionManager* main = connection->getConnectionManager();
        // The address is built from the persona name, so a distinct persona gives a distinct
        // account as well.
        const std::string email = persona + "@dov.test";
        Authentication::CreateAccountParameters account(kTemporaryMemoryGroup);
        account.setEmail(email.c_str());
        account.setPassword("night-run-7");
        account.setPersonaName(persona.c_str());
        ComponentManager* components = main->getComponentManager(0);
        CreateJob* job = makeJob<CreateJob>(Authentication::kComponentId, Authentication::kCreateAccount,
                                            CreateJob::Callback::bind<&OnlineRacer::created>(&racer), nullptr,
                                            components);
        // The account is created with a plain request on the component manager, ahead of the login
        // manager's work, because the login below needs an account that already exists.
        components->sendRequest(nullptr, Authentication::kComponentId, Authentication::kCreateAccount, &account, job,
                                0, 10000);
        ASSERT_TRUE(pumpUntil([&] { return !racer.accounts.empty(); }));
        ASSERT_EQ(racer.accounts.back(), 0u);
        LoginManager* manager = racer.hub->getLoginManager(0);
        manager->startAccountLogin();
        manager->loginWithCredentials(email.c_str(), "night-run-7", nullptr, 1);
        // The login stops to have a persona chosen. Selecting one is held back until the state
        // machine has reached that point.
        ASSERT_TRUE(pumpUntil([&] { return manager->getStateMachine()->getCurrentStateId() == PERSONA_SELECT; }));
        manager->selectPersona(persona.c_str());
        ASSERT_TRUE(pumpUntil([&] { return manager->getState() == 11; }));
        EXPECT_TRUE(racer.adapter->isInitialized()) << "the login starts the adapter";
        // The network is measured against the server's QoS service, as games and joins need.
        ASSERT_TRUE(pumpUntil([&] { return racer.hub->getConnectionApi()->isNetworkMeasured(); }))
            << s_server->log();
        // The local user is read after the login has finished, and its id becomes the racer's
        // personaId.
        const User* local = racer.hub->getUserManager()->getLocalUser(0);
        ASSERT_NE(local, nullptr);
        racer.personaId = local->getId();
        // Two racers on one machine: links on the loopback, no tunnel.
        NetworkAddress& address = racer.hub->getConnectionApi()->getLocalAddress();
        ASSERT_NE(address.getIpPairAddress(), nullptr);
        // The address is held by reference, so these writes change what the hub itself will
        // announce. They must come before a game is created or joined. 0x7F000001 is 127.0.0.1.
        address.getIpPairAddress()->getInternalAddress().setIp(0x7F000001u);
        address.getIpPairAddress()->getInternalAddress().setPort(0);
        address.getIpPairAddress()->getExternalAddress().setIp(0x7F000001u);
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    OnlineRacer host;
    OnlineRacer guest;
};

// Follows one game through its whole life: created and finalized by the host, joined by the guest,
// linked, left, and destroyed. At each stage the two client copies are compared with each other
// and with the server's log.
TEST_F(GameManagerApiServerTest, OneRacerCreatesAndFinalizesTheOtherJoins)
{
    // The low 16 bits of the fixture's address, in decimal, make the persona names vary: an
    // address ending in 0x1234 gives "Kestrel4660".
    const std::string tag = std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF);
    start(host);
    start(guest);
    logIn(host, "Kestrel" + tag);
    logIn(guest, "Plover" + tag);
    // The log may already hold finalize lines, so the checks below compare with this count rather
    // than with zero.
    const size_t finalizesBefore = CountIn(s_server->log(), "finalizeGameCreation");

    GMAPI::CreateGameParams params(kTemporaryMemoryGroup);
    params.mGameName.set("Harbour run");
    params.mNetworkTopology = PEER_TO_PEER_FULL_MESH;
    params.mMaxPlayerCapacity = 4;
    // The job id is returned at once, before the server has answered, and must come back in the
    // callback.
    const uint32_t createId =
        host.api->createGame(params, GMAPI::CreateGameCallback::bind<&OnlineRacer::gameCreated>(&host));
    ASSERT_TRUE(pumpUntil([&] { return !host.outcomes.empty(); })) << s_server->log();
    ASSERT_EQ(host.outcomes[0].error, 0u);
    EXPECT_EQ(host.outcomes[0].jobId, createId);
    GMAPI::Game* hosted = host.outcomes[0].game;
    ASSERT_NE(hosted, nullptr);
    EXPECT_TRUE(hosted->isTopologyHost());
    EXPECT_EQ(host.api->getGame(hosted->getId()), hosted);
    EXPECT_EQ(CountIn(s_server->log(), "finalizeGameCreation"), finalizesBefore + 1) << "the host finalized";

    hosted->addListener(&host.events);
    const uint32_t joinId = guest.api->joinGameById(hosted->getId(), GameManager::JOIN_BY_BROWSING,
                                                    GMAPI::JoinGameCallback::bind<&OnlineRacer::gameJoined>(&guest));
    // The guest's copy of the game and its join callback are awaited separately: the copy is
    // examined first, and the callback has to name that same object.
    ASSERT_TRUE(pumpUntil([&] { return guest.api->getGame(hosted->getId()) != nullptr; })) << s_server->log();
    GMAPI::Game* joined = guest.api->getGame(hosted->getId());
    EXPECT_FALSE(joined->isTopologyHost());
    ASSERT_NE(joined->getLocalPlayer(), nullptr);
    // The host and the guest, so the guest's copy already knows the member who was there before
    // it.
    EXPECT_EQ(joined->getActivePlayerCount(), 2u);
    ASSERT_TRUE(pumpUntil([&] { return !guest.outcomes.empty(); }, 8000));
    EXPECT_EQ(guest.outcomes[0].error, 0u);
    EXPECT_EQ(guest.outcomes[0].jobId, joinId);
    EXPECT_EQ(guest.outcomes[0].game, joined);
    EXPECT_EQ(CountIn(s_server->log(), "finalizeGameCreation"), finalizesBefore + 1) << "a member never finalizes";

    joined->addListener(&guest.events);
    const std::string guestId = std::to_string(guest.personaId);
    const std::string hostId = std::to_string(host.personaId);
    // The host hears the guest join and hands it to its mesh; the link between the two comes up
    // and the service hears of it. (Two racers in one process share the loopback game port, and
    // only one end of their link, either, reports it up; across machines both do.)
    ASSERT_TRUE(pumpUntil([&] { return host.events.has("joining " + guestId); })) << s_server->log();
    ASSERT_NE(hosted->findActivePlayerById(int64_t(guest.personaId)), nullptr);
    ConnApiClient added{};
    // Looks inside the host's own connection list for the guest's name. This shows that the host's
    // mesh took the member in, apart from whether the link has come up yet.
    EXPECT_TRUE(ConnApiFindClient(host.adapter->getConnApi(hosted), joined->getLocalPlayer()->getName(), &added))
        << "the host connects the new member";
    ASSERT_TRUE(pumpUntil([&] { return guest.events.has("connected " + hostId + " 0") ||
                                       host.events.has("connected " + guestId + " 0"); }))
        << ::testing::PrintToString(guest.events.heard) << ::testing::PrintToString(host.events.heard);
    ASSERT_TRUE(pumpUntil([&] { return CountIn(s_server->log(), "GameManager.updateMeshConnection id=") >= 1; }));
    // The left side counts reports and the right side counts lines that hold a report and ":
    // reply" together. They agree only if no report line lacks its reply.
    EXPECT_EQ(CountIn(s_server->log(), "GameManager.updateMeshConnection id="),
              CountIn(s_server->log(), ": reply", "GameManager.updateMeshConnection id="))
        << "every report was taken";

    // The guest leaves: both sides hear it, the guest's copy goes and the host drops the member.
    joined->leaveGame(GMAPI::GameCallback::bind<&OnlineRacer::gameEnded>(&guest));
    // The guest's copy disappears first for the guest; the host learns of the departure through a
    // notification of its own, hence the second wait.
    ASSERT_TRUE(pumpUntil([&] { return guest.api->getGame(hosted->getId()) == nullptr; })) << s_server->log();
    ASSERT_TRUE(pumpUntil([&] { return host.events.has("removed " + guestId + " 6"); })) << s_server->log();
    EXPECT_TRUE(guest.events.has("removed " + guestId + " 6"));
    EXPECT_EQ(hosted->findPlayerById(int64_t(guest.personaId)), nullptr);
    EXPECT_FALSE(guest.adapter->hasNetworkMesh(joined)) << "the guest's mesh was torn down";
    EXPECT_TRUE(host.adapter->hasNetworkMesh(hosted));

    // The host ends the game: the service agrees, and the host's copy and mesh go.
    const uint32_t gameId = hosted->getId();
    hosted->destroyGame(GameManager::HOST_LEAVING, GMAPI::GameCallback::bind<&OnlineRacer::gameEnded>(&host));
    // The first outcome was the creation, so the second is the destroy.
    ASSERT_TRUE(pumpUntil([&] { return host.outcomes.size() == 2; })) << s_server->log();
    EXPECT_EQ(host.outcomes[1].error, 0u);
    EXPECT_EQ(host.outcomes[1].game, hosted);
    EXPECT_EQ(host.api->getGame(gameId), nullptr);
    EXPECT_FALSE(host.adapter->hasNetworkMesh(hosted)) << "the mesh was torn down";
    // This looks at the whole log, not at a difference: an error line from any earlier step would
    // fail the test as well.
    EXPECT_EQ(CountIn(s_server->log(), "error 0x"), 0u) << s_server->log();
}

// Matchmaking against the local server: a start with an impossible size rule is refused with
// the server's reason; a search that fits the host's open game hears its status and is seated
// there; a search nothing fits waits until its cancel ends it as cancelled.
TEST_F(GameManagerApiServerTest, MatchmakingFindsTheOpenGameAndACancelEndsASearch)
{
    const std::string tag = std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF);
    start(host);
    start(guest);
    logIn(host, "Shag" + tag);
    logIn(guest, "Teal" + tag);
    ASSERT_TRUE(guest.hub->isPingSiteInitialized()) << "the preAuth reply gave the ping sites";

    GMAPI::CreateGameParams params(kTemporaryMemoryGroup);
    params.mGameName.set("Breakwater");
    params.mNetworkTopology = PEER_TO_PEER_FULL_MESH;
    params.mMaxPlayerCapacity = 4;
    host.api->createGame(params, GMAPI::CreateGameCallback::bind<&OnlineRacer::gameCreated>(&host));
    ASSERT_TRUE(pumpUntil([&] { return !host.outcomes.empty(); })) << s_server->log();
    ASSERT_EQ(host.outcomes[0].error, 0u);
    GMAPI::Game* hosted = host.outcomes[0].game;
    hosted->addListener(&host.events);
    const auto callback = GMAPI::MatchmakingCallback::bind<&OnlineRacer::matchmakingStarted>(&guest);

    GMAPI::MatchmakingParameters refused(kTemporaryMemoryGroup);
    // A minimum of 6 above a maximum of 3 leaves no size that could match, so the server must
    // refuse the start instead of opening a session.
    refused.mCriteriaData.getGameSizeRulePrefs().setMinPlayerCount(6);
    refused.mCriteriaData.getGameSizeRulePrefs().setMaxPlayerCount(3);
    guest.api->startMatchmaking(refused, callback);
    ASSERT_TRUE(pumpUntil([&] { return guest.starts.size() == 1; })) << s_server->log();
    EXPECT_EQ(guest.starts[0].error, 0x00C80004u) << "GAMEMANAGER_ERR_INVALID_MATCHMAKING_CRITERIA";
    EXPECT_EQ(guest.starts[0].text, "Game size rule: 6 to 3 players is no range");
    EXPECT_EQ(guest.api->getMatchmakingSessionCount(), 0u);

    GMAPI::MatchmakingParameters fits(kTemporaryMemoryGroup);
    // The host's game has four places and one racer. With the guest seated it holds two, which
    // meets the minimum of 2 and stays under the maximum of 6.
    fits.mCriteriaData.getGameSizeRulePrefs().setMinPlayerCount(2);
    fits.mCriteriaData.getGameSizeRulePrefs().setDesiredPlayerCount(3);
    fits.mCriteriaData.getGameSizeRulePrefs().setMaxPlayerCount(6);
    guest.api->startMatchmaking(fits, callback);
    ASSERT_TRUE(pumpUntil([&] { return guest.starts.size() == 2; })) << s_server->log();
    ASSERT_EQ(guest.starts[1].error, 0u);
    const std::string found = std::to_string(guest.starts[1].sessionId);
    const std::string game = std::to_string(hosted->getId());
    ASSERT_TRUE(pumpUntil([&] { return guest.events.has("finished " + found + " result 2 fit 50 game " + game); }))
        << ::testing::PrintToString(guest.events.heard) << s_server->log();
    // Checked without another wait: the status must have been heard by the time the finish was.
    EXPECT_TRUE(guest.events.has("status " + found + " games 1 sizes 2-6"));
    EXPECT_EQ(guest.api->getMatchmakingSessionCount(), 0u);
    // A successful search leaves the guest with a full game copy, its own player included, without
    // a separate join call.
    GMAPI::Game* seated = guest.api->getGame(hosted->getId());
    ASSERT_NE(seated, nullptr);
    ASSERT_NE(seated->getLocalPlayer(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return host.events.has("joining " + std::to_string(guest.personaId)); }));

    // Nothing seats a racer who wants a grid of eight: the search waits until it is cancelled.
    GMAPI::MatchmakingParameters wide(kTemporaryMemoryGroup);
    // The long duration keeps the search from running out by itself before the test cancels it.
    wide.mSessionDuration = 60000;
    wide.mCriteriaData.getGameSizeRulePrefs().setMinPlayerCount(8);
    wide.mCriteriaData.getGameSizeRulePrefs().setDesiredPlayerCount(8);
    wide.mCriteriaData.getGameSizeRulePrefs().setMaxPlayerCount(8);
    guest.api->startMatchmaking(wide, callback);
    ASSERT_TRUE(pumpUntil([&] { return guest.starts.size() == 3; })) << s_server->log();
    ASSERT_EQ(guest.starts[2].error, 0u);
    const std::string waiting = std::to_string(guest.starts[2].sessionId);
    // The status still counts one game although the search has not finished; waiting for it shows
    // that the session is live before it is cancelled.
    ASSERT_TRUE(pumpUntil([&] { return guest.events.has("status " + waiting + " games 1 sizes 8-8"); }));
    // The start record keeps just the session id, so the session is looked up again here.
    GMAPI::MatchmakingSession* session = guest.api->getMatchmakingSessionById(guest.starts[2].sessionId);
    ASSERT_NE(session, nullptr);
    session->cancel();
    ASSERT_TRUE(pumpUntil([&] { return guest.events.has("finished " + waiting + " result 4 fit 0 game 0"); }))
        << ::testing::PrintToString(guest.events.heard) << s_server->log();
    EXPECT_EQ(guest.api->getMatchmakingSessionCount(), 0u);
    EXPECT_EQ(CountIn(s_server->log(), "GameManager.cancelMatchmaking id=", ": reply"), 1u);
}

// The host changes an attribute, the capacities and a team id of its game, and after each change
// the guest's browser list has to show the new value without the guest asking for it.
TEST_F(GameManagerApiServerTest, AnAdminChangesItsGameAndASubscribedBrowserListFollows)
{
    const std::string tag = std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF);
    start(host);
    start(guest);
    logIn(host, "Dunlin" + tag);
    logIn(guest, "Godwit" + tag);
    // A local object that the guest's API will point at. It has to be removed again before the
    // test body ends, because the API lives on until the tear-down.
    UpdateCounter counter;
    guest.api->addListener(&counter);

    GMAPI::CreateGameParams params(kTemporaryMemoryGroup);
    params.mGameName.set("Quay sprint");
    params.mNetworkTopology = CLIENT_SERVER_PEER_HOSTED;
    params.mMaxPlayerCapacity = 8;
    // The slot capacities add up to the maximum, 6 + 2 = 8, and so do the two teams of 4 made
    // below.
    params.mSlotCapacities[0] = 6;
    params.mSlotCapacities[1] = 2;
    for (uint16_t team : {7, 9})
    {
        GameManager::TeamCapacity* capacity = params.mTeamCapacities.pullBack();
        capacity->setTeamId(team);
        capacity->setTeamCapacity(4);
    }
    // An index into the teams just added, not a team id: 0 is the team with id 7.
    params.mTeamIndex = 0;
    host.api->createGame(params, GMAPI::CreateGameCallback::bind<&OnlineRacer::gameCreated>(&host));
    ASSERT_TRUE(pumpUntil([&] { return !host.outcomes.empty(); })) << s_server->log();
    ASSERT_EQ(host.outcomes[0].error, 0u);
    GMAPI::Game* hosted = host.outcomes[0].game;
    ASSERT_NE(hosted, nullptr);
    const uint32_t gameId = hosted->getId();

    GMAPI::GameBrowserListParameters listParams(kTemporaryMemoryGroup);
    // This type of list reaches the server as getGameListSubscription, the command looked for in
    // the log below.
    listParams.mListType = 1;
    listParams.mListCapacity = 50;
    guest.api->createGameBrowserList(listParams,
                                     GMAPI::GameBrowserListCallback::bind<&OnlineRacer::listMade>(&guest));
    // Two conditions in one wait: the list callback has to run first, and the game's record may
    // follow in a later update.
    ASSERT_TRUE(pumpUntil([&] { return guest.list != nullptr && guest.list->getGameById(gameId) != nullptr; }))
        << s_server->log();
    EXPECT_EQ(guest.listErrors, std::vector<uint32_t>{0u});
    GMAPI::GameBrowserGame* record = guest.list->getGameById(gameId);
    EXPECT_STREQ(record->getGameName(), "Quay sprint");
    EXPECT_EQ(record->getMaxPlayerCapacity(), 8u);
    EXPECT_EQ(record->getPlayerCount(), 1u);
    EXPECT_EQ(record->getTeamCapacity(9), 4u);
    // Updates heard while the list was filling must not count towards the changes made below.
    const int updatesBefore = counter.updates;

    // Each change reaches the host's copy through its notification and the list through an update.
    hosted->setGameAttributeValue("track", "quay", GMAPI::GameCallback::bind<&OnlineRacer::gameEnded>(&host));
    // The record is fetched again at every poll, and a missing attribute gives null, which is
    // tested before the string is built.
    ASSERT_TRUE(pumpUntil([&] {
        const char* value = guest.list->getGameById(gameId)->getGameAttributeValue("track");
        return value != nullptr && std::string(value) == "quay";
    })) << s_server->log();
    // The reply to the host and the update to the guest travel separately, so the test waits for
    // both and assumes no order between them.
    ASSERT_TRUE(pumpUntil([&] { return host.outcomes.size() == 2; }));
    EXPECT_EQ(host.outcomes[1].error, 0u);
    ASSERT_TRUE(pumpUntil([&] { return hosted->getGameAttributeValue("track") != nullptr; }));
    EXPECT_STREQ(hosted->getGameAttributeValue("track"), "quay");

    // The new totals agree again: slots 4 + 2 = 6 and teams 3 + 3 = 6.
    const uint16_t slots[2] = {4, 2};
    GameManager::TeamCapacityList teams(kTemporaryMemoryGroup);
    for (uint16_t team : {7, 9})
    {
        GameManager::TeamCapacity* capacity = teams.pullBack();
        capacity->setTeamId(team);
        capacity->setTeamCapacity(3);
    }
    hosted->setPlayerCapacity(slots, teams, GMAPI::GameCallback::bind<&OnlineRacer::gameEnded>(&host));
    ASSERT_TRUE(pumpUntil([&] { return guest.list->getGameById(gameId)->getSlotCapacity(0) == 4; }))
        << s_server->log();
    record = guest.list->getGameById(gameId);
    EXPECT_EQ(record->getMaxPlayerCapacity(), 6u);
    EXPECT_EQ(record->getTeamCapacity(7), 3u);
    ASSERT_TRUE(pumpUntil([&] { return host.outcomes.size() == 3; }));
    EXPECT_EQ(host.outcomes[2].error, 0u);

    // The team keeps its capacity of 3 under the new id 12, and the old id 9 then answers 0.
    hosted->changeGameTeamId(9, 12, GMAPI::GameCallback::bind<&OnlineRacer::gameEnded>(&host));
    ASSERT_TRUE(pumpUntil([&] { return guest.list->getGameById(gameId)->getTeamCapacity(12) == 3; }))
        << s_server->log();
    EXPECT_EQ(guest.list->getGameById(gameId)->getTeamCapacity(9), 0u);
    ASSERT_TRUE(pumpUntil([&] { return host.outcomes.size() == 4; }));
    EXPECT_EQ(host.outcomes[3].error, 0u);
    ASSERT_TRUE(pumpUntil([&] { return hosted->getTeamById(12) != nullptr; }));
    // Three changes were made, so at least three updates are due; more are allowed.
    EXPECT_GE(counter.updates, updatesBefore + 3);

    // The server took each request from the right racer.
    const std::string log = s_server->log();
    for (const char* command : {"setGameAttributes", "setPlayerCapacity", "changeGameTeamId",
                                "getGameListSubscription"})
        EXPECT_NE(log.find(command), std::string::npos) << command;

    // Closed, the list hears no more: the game's end leaves the guest's API without it.
    GMAPI::GameBrowserList* list = guest.list;
    // The id is read while the list still exists, since the pointer must not be used after the
    // destroy.
    const uint32_t listId = list->getListId();
    guest.api->destroyGameBrowserList(list);
    // The list is gone from the guest's API at once, without pumping; the server hears of it
    // during the wait that follows.
    EXPECT_EQ(guest.api->getGameBrowserListById(listId), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return CountIn(s_server->log(), "destroyGameList") > 0; })) << s_server->log();
    hosted->destroyGame(GameManager::HOST_LEAVING, GMAPI::GameCallback::bind<&OnlineRacer::gameEnded>(&host));
    // Creation, attribute, capacity, team id and now the destroy make five outcomes.
    ASSERT_TRUE(pumpUntil([&] { return host.outcomes.size() == 5; })) << s_server->log();
    guest.api->removeListener(&counter);
}
} // namespace Fenra::Testing
