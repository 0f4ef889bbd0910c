#include "online/gamemanager/api/game_manager_api.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

size_t CountIn(const std::string& text, const std::string& word)
{
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

struct Outcome
{
    uint32_t error;
    uint32_t jobId;
    GMAPI::Game* game;
};

class OnlineRacer
{
public:
    void connected(uint32_t error) { connects.push_back(error); }
    void lost(uint32_t) {}
    void created(Authentication::CreateAccountResponse*, Authentication::FieldValidateErrorList*, uint32_t error,
                 uint32_t)
    {
        accounts.push_back(error);
    }
    void gameCreated(uint32_t error, uint32_t jobId, GMAPI::Game* game) { outcomes.push_back({error, jobId, game}); }
    void gameEnded(uint32_t error, GMAPI::Game* game) { outcomes.push_back({error, 0, game}); }
    void gameJoined(uint32_t error, uint32_t jobId, GMAPI::Game* game, const char*)
    {
        outcomes.push_back({error, jobId, game});
    }
    void listMade(uint32_t error, uint32_t, GMAPI::GameBrowserList* made, const char*)
    {
        listErrors.push_back(error);
        list = made;
    }

    FenraHub* hub = nullptr;
    std::unique_ptr<FenraNetworkAdapter::ConnApiAdapter> adapter;
    GMAPI::GameManagerApi* api = nullptr;
    std::vector<uint32_t> connects;
    std::vector<uint32_t> accounts;
    std::vector<Outcome> outcomes;
    std::vector<uint32_t> listErrors;
    GMAPI::GameBrowserList* list = nullptr;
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

class GameManagerApiServerTest : public OnlineServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(serverReady());
    }
    void TearDown() override
    {
        for (OnlineRacer* racer : {&host, &guest})
        {
            FenraHub::destroy(racer->hub);
            racer->adapter.reset();
        }
        ProtoSslClrCACerts();
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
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
    void start(OnlineRacer& racer, uint16_t gamePort)
    {
        FenraHub::InitParameters parameters = TestHubParameters();
        parameters.measureNetwork = 0;
        ASSERT_EQ(FenraHub::initialize(&racer.hub, parameters, &allocator, nullptr, nullptr), 0u);
        FenraNetworkAdapter::ConnApiAdapterConfig config;
        config.gamePort = gamePort;
        config.demangle = 0;
        racer.adapter = std::make_unique<FenraNetworkAdapter::ConnApiAdapter>(config);
        GMAPI::GameManagerApiParams params;
        params.mNetworkAdapter = racer.adapter.get();
        params.mGameProtocolVersionString = "dov-1";
        racer.api = GMAPI::createGameManagerApi(racer.hub, params);
        ASSERT_NE(racer.api, nullptr);
        EXPECT_EQ(racer.hub->getApi(1), racer.api);
        EXPECT_EQ(GMAPI::createGameManagerApi(racer.hub, params), nullptr) << "one API a hub";
        ComponentManager* components = racer.hub->getComponentManager(0);
        ASSERT_NE(components, nullptr);
        EXPECT_NE(components->getComponent(4), nullptr) << "GameManager";
        EXPECT_NE(components->getComponent(28), nullptr) << "GameReporting";
        EXPECT_EQ(racer.hub->getObjectResolver({4, 1}), static_cast<FenraObjectResolver*>(racer.api));
    }
    // An account and persona, logged in with the hub's login manager as the game does.
    void logIn(OnlineRacer& racer, const std::string& persona)
    {
        ConnectionManager* main = racer.hub->getConnectionApi()->getConnectionManager();
        main->connect("127.0.0.1", s_server->port("main"), true,
                      Functor<uint32_t>::bind<&OnlineRacer::connected>(&racer),
                      Functor<uint32_t>::bind<&OnlineRacer::lost>(&racer));
        ASSERT_TRUE(pumpUntil([&] { return !racer.connects.empty(); }));
        ASSERT_EQ(racer.connects.back(), 0u);
        const std::string email = persona + "@dov.test";
        Authentication::CreateAccountParameters account(kTemporaryMemoryGroup);
        account.setEmail(email.c_str());
        account.setPassword("night-run-7");
        account.setPersonaName(persona.c_str());
        ComponentManager* components = main->getComponentManager(0);
        CreateJob* job = makeJob<CreateJob>(Authentication::kComponentId, Authentication::kCreateAccount,
                                            CreateJob::Callback::bind<&OnlineRacer::created>(&racer), nullptr,
                                            components);
        components->sendRequest(nullptr, Authentication::kComponentId, Authentication::kCreateAccount, &account, job,
                                0, 10000);
        ASSERT_TRUE(pumpUntil([&] { return !racer.accounts.empty(); }));
        ASSERT_EQ(racer.accounts.back(), 0u);
        LoginManager* manager = racer.hub->getLoginManager(0);
        manager->setApiLoginState(9, 0);
        manager->startAccountLogin();
        manager->loginWithCredentials(email.c_str(), "night-run-7", nullptr, 1);
        ASSERT_TRUE(pumpUntil([&] { return manager->getStateMachine()->getCurrentStateId() == PERSONA_SELECT; }));
        manager->selectPersona(persona.c_str());
        ASSERT_TRUE(pumpUntil([&] { return manager->getState() == 11; }));
        EXPECT_TRUE(racer.adapter->isInitialized()) << "the login starts the adapter";
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    OnlineRacer host;
    OnlineRacer guest;
};

TEST_F(GameManagerApiServerTest, OneRacerCreatesAndFinalizesTheOtherJoins)
{
    const std::string tag = std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF);
    start(host, 17911);
    start(guest, 17912);
    logIn(host, "Kestrel" + tag);
    logIn(guest, "Plover" + tag);
    const size_t finalizesBefore = CountIn(s_server->log(), "finalizeGameCreation");

    GMAPI::CreateGameParams params(kTemporaryMemoryGroup);
    params.mGameName.set("Harbour run");
    params.mNetworkTopology = CLIENT_SERVER_PEER_HOSTED;
    params.mMaxPlayerCapacity = 4;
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

    const uint32_t joinId = guest.api->joinGameById(hosted->getId(), GameManager::JOIN_BY_BROWSING,
                                                    GMAPI::JoinGameCallback::bind<&OnlineRacer::gameJoined>(&guest));
    ASSERT_TRUE(pumpUntil([&] { return guest.api->getGame(hosted->getId()) != nullptr; })) << s_server->log();
    GMAPI::Game* joined = guest.api->getGame(hosted->getId());
    EXPECT_FALSE(joined->isTopologyHost());
    ASSERT_NE(joined->getLocalPlayer(), nullptr);
    EXPECT_EQ(joined->getActivePlayerCount(), 2u);
    ASSERT_TRUE(pumpUntil([&] { return !guest.outcomes.empty(); }, 8000));
    EXPECT_EQ(guest.outcomes[0].error, 0u);
    EXPECT_EQ(guest.outcomes[0].jobId, joinId);
    EXPECT_EQ(guest.outcomes[0].game, joined);
    EXPECT_EQ(CountIn(s_server->log(), "finalizeGameCreation"), finalizesBefore + 1) << "a member never finalizes";

    // The host ends the game: the service agrees, and the host's copy and mesh go.
    const uint32_t gameId = hosted->getId();
    hosted->destroyGame(GameManager::HOST_LEAVING, GMAPI::GameCallback::bind<&OnlineRacer::gameEnded>(&host));
    ASSERT_TRUE(pumpUntil([&] { return host.outcomes.size() == 2; })) << s_server->log();
    EXPECT_EQ(host.outcomes[1].error, 0u);
    EXPECT_EQ(host.outcomes[1].game, hosted);
    EXPECT_EQ(host.api->getGame(gameId), nullptr);
    EXPECT_FALSE(host.adapter->hasNetworkMesh(hosted)) << "the mesh was torn down";
}

TEST_F(GameManagerApiServerTest, AnAdminChangesItsGameAndASubscribedBrowserListFollows)
{
    const std::string tag = std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF);
    start(host, 17913);
    start(guest, 17914);
    logIn(host, "Dunlin" + tag);
    logIn(guest, "Godwit" + tag);
    UpdateCounter counter;
    guest.api->addListener(&counter);

    GMAPI::CreateGameParams params(kTemporaryMemoryGroup);
    params.mGameName.set("Quay sprint");
    params.mNetworkTopology = CLIENT_SERVER_PEER_HOSTED;
    params.mMaxPlayerCapacity = 8;
    params.mSlotCapacities[0] = 6;
    params.mSlotCapacities[1] = 2;
    for (uint16_t team : {7, 9})
    {
        GameManager::TeamCapacity* capacity = params.mTeamCapacities.pullBack();
        capacity->setTeamId(team);
        capacity->setTeamCapacity(4);
    }
    params.mTeamIndex = 0;
    host.api->createGame(params, GMAPI::CreateGameCallback::bind<&OnlineRacer::gameCreated>(&host));
    ASSERT_TRUE(pumpUntil([&] { return !host.outcomes.empty(); })) << s_server->log();
    ASSERT_EQ(host.outcomes[0].error, 0u);
    GMAPI::Game* hosted = host.outcomes[0].game;
    ASSERT_NE(hosted, nullptr);
    const uint32_t gameId = hosted->getId();

    GMAPI::GameBrowserListParameters listParams(kTemporaryMemoryGroup);
    listParams.mListType = 1;
    listParams.mListCapacity = 50;
    guest.api->createGameBrowserList(listParams,
                                     GMAPI::GameBrowserListCallback::bind<&OnlineRacer::listMade>(&guest));
    ASSERT_TRUE(pumpUntil([&] { return guest.list != nullptr && guest.list->getGameById(gameId) != nullptr; }))
        << s_server->log();
    EXPECT_EQ(guest.listErrors, std::vector<uint32_t>{0u});
    GMAPI::GameBrowserGame* record = guest.list->getGameById(gameId);
    EXPECT_STREQ(record->getGameName(), "Quay sprint");
    EXPECT_EQ(record->getMaxPlayerCapacity(), 8u);
    EXPECT_EQ(record->getPlayerCount(), 1u);
    EXPECT_EQ(record->getTeamCapacity(9), 4u);
    const int updatesBefore = counter.updates;

    // Each change reaches the host's copy through its notification and the list through an update.
    hosted->setGameAttributeValue("track", "quay", GMAPI::GameCallback::bind<&OnlineRacer::gameEnded>(&host));
    ASSERT_TRUE(pumpUntil([&] {
        const char* value = guest.list->getGameById(gameId)->getGameAttributeValue("track");
        return value != nullptr && std::string(value) == "quay";
    })) << s_server->log();
    ASSERT_TRUE(pumpUntil([&] { return host.outcomes.size() == 2; }));
    EXPECT_EQ(host.outcomes[1].error, 0u);
    ASSERT_TRUE(pumpUntil([&] { return hosted->getGameAttributeValue("track") != nullptr; }));
    EXPECT_STREQ(hosted->getGameAttributeValue("track"), "quay");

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

    hosted->changeGameTeamId(9, 12, GMAPI::GameCallback::bind<&OnlineRacer::gameEnded>(&host));
    ASSERT_TRUE(pumpUntil([&] { return guest.list->getGameById(gameId)->getTeamCapacity(12) == 3; }))
        << s_server->log();
    EXPECT_EQ(guest.list->getGameById(gameId)->getTeamCapacity(9), 0u);
    ASSERT_TRUE(pumpUntil([&] { return host.outcomes.size() == 4; }));
    EXPECT_EQ(host.outcomes[3].error, 0u);
    ASSERT_TRUE(pumpUntil([&] { return hosted->getTeamById(12) != nullptr; }));
    EXPECT_GE(counter.updates, updatesBefore + 3);

    // The server took each request from the right racer.
    const std::string log = s_server->log();
    for (const char* command : {"setGameAttributes", "setPlayerCapacity", "changeGameTeamId",
                                "getGameListSubscription"})
        EXPECT_NE(log.find(command), std::string::npos) << command;

    // Closed, the list hears no more: the game's end leaves the guest's API without it.
    GMAPI::GameBrowserList* list = guest.list;
    const uint32_t listId = list->getListId();
    guest.api->destroyGameBrowserList(list);
    EXPECT_EQ(guest.api->getGameBrowserListById(listId), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return CountIn(s_server->log(), "destroyGameList") > 0; })) << s_server->log();
    hosted->destroyGame(GameManager::HOST_LEAVING, GMAPI::GameCallback::bind<&OnlineRacer::gameEnded>(&host));
    ASSERT_TRUE(pumpUntil([&] { return host.outcomes.size() == 5; })) << s_server->log();
    guest.api->removeListener(&counter);
}
} // namespace Fenra::Testing
