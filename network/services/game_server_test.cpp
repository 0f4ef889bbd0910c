// The game service against the local online-services server over TLS: refusals of cut and
// game-less requests and a cancelled search that found nothing; then this machine joins a
// rival's game through matchmaking, cannot start it while the peer link is not up, leaves it,
// then creates a game of its own (no dedicated server is free) that the rival joins. The rival
// is a hub of its own with the game manager, as another machine's would be.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/base/socket_layer.h"
#include "netsdk/proto/proto_ssl.h"
#include "netsdk/voip/voip.h"
#include "netsdk/voip/voice_peer_process.h"
#include "platform/wave_audio.h"
#include "network/lobby_requests.h"
#include "network/network_module.h"
#include "network/note_messages_test_support.h"
#include "network/network_state_bindings_test_support.h"
#include "network/online_game_requests.h"
#include "network/loopback_address_test_support.h"
#include "network/online_peer_test_support.h"
#include "network/service_requests.h"
#include "online/client/components/authentication_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/online_test_server.h"
#include "online/client/messages/user_session_messages.h"
#include "online/client/network/conn_api_adapter.h"
#include "online/client/tdf/tdf_test_support.h"
#include "online/client/usermanager/user_manager.h"
#include "online/gamemanager/api/game.h"
#include "online/gamemanager/api/game_manager_api.h"
#include "online/gamemanager/api/game_parameters.h"

namespace game_server_test
{
using Fenra::Testing::OnlineTestServer;
namespace GMAPI = Fenra::GMAPI;

using online_test::Widen;

// Two racers on one machine reach each other on the loopback, without a tunnel.
void UseLoopback(Fenra::FenraHub* hub)
{
    Fenra::NetworkAddress& address = hub->getConnectionApi()->getLocalAddress();
    ASSERT_NE(address.getIpPairAddress(), nullptr);
    address.getIpPairAddress()->getInternalAddress().setIp(0x7F000001u);
    address.getIpPairAddress()->getInternalAddress().setPort(0);
    address.getIpPairAddress()->getExternalAddress().setIp(0x7F000001u);
}

// The other machine: its own hub, mesh adapter and game manager, logged in.
class Rival
{
public:
    void created(Fenra::Authentication::CreateAccountResponse*, Fenra::Authentication::FieldValidateErrorList*,
                 uint32_t error, uint32_t)
    {
        accounts.push_back(error);
    }
    void gameCreated(uint32_t error, uint32_t, GMAPI::Game* game)
    {
        errors.push_back(error);
        made = game;
    }
    void gameJoined(uint32_t error, uint32_t, GMAPI::Game* game, const char*)
    {
        errors.push_back(error);
        joined = game;
    }
    void gameLeft(uint32_t error, GMAPI::Game*) { errors.push_back(error); }

    Fenra::FenraHub* hub = nullptr;
    std::unique_ptr<Fenra::FenraNetworkAdapter::ConnApiAdapter> adapter;
    GMAPI::GameManagerApi* api = nullptr;
    std::vector<uint32_t> accounts;
    std::vector<uint32_t> errors;
    GMAPI::Game* made = nullptr;
    GMAPI::Game* joined = nullptr;
};

class GameServerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (rival.hub != nullptr)
            Fenra::FenraHub::destroy(rival.hub);
        rival.adapter.reset();
        while (!net.module.Shutdown())
        {
        }
        net.module.Release();
        ProtoSslClrCACerts();
    }
    void Frame()
    {
        net.module.LateUpdate(net.input);
        net.module.EarlyUpdate();
        if (rival.hub != nullptr && !rivalAsleep)
            rival.hub->idle();
    }
    // Frames until done() holds; false after 20 seconds.
    template <class Done> bool Until(Done done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            Frame();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    bool Run(NetworkRequest& request)
    {
        return Until(
            [&]
            {
                request.Update();
                return request.state == NetworkRequest::kDone;
            });
    }
    template <class T> bool Send(NetworkRequest& request, T& message, uint32_t kind)
    {
        request.Reset();
        request.NextId();
        message.header.kind = kind;
        message.header.requestId = request.requestId;
        return request.Start(&message, sizeof message, nullptr, nullptr) && Run(request);
    }
    // While the rival sleeps its hub is not idled, so its side of a peer link stands still however
    // slowly this machine's frames come.
    bool rivalAsleep = false;
    std::string Tag() const { return std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF); }

    // An account with one persona of that name, made with a plain request of the hub.
    void CreateAccount(Fenra::FenraHub* hub, const std::string& persona, const char* password,
                       const OnlineTestServer& server)
    {
        const std::string email = persona + "@dov.test";
        Fenra::Authentication::CreateAccountParameters account(Fenra::kTemporaryMemoryGroup);
        account.setEmail(email.c_str());
        account.setPassword(password);
        account.setPersonaName(persona.c_str());
        Rival made;
        hub->getLoginManager(0)->getContext()->authentication->createAccount(
            nullptr, &account, Fenra::Authentication::CreateAccountJob::Callback::bind<&Rival::created>(&made), 0,
            10000);
        ASSERT_TRUE(Until([&] { return !made.accounts.empty(); })) << server.log();
        ASSERT_EQ(made.accounts.back(), 0u);
    }

    // The module first (it starts the connection layer), then the rival's hub, whose start-up
    // gives the online client's memory groups the test's allocator.
    void StartRival(const OnlineTestServer& server)
    {
        while (!net.module.Prepare(NetworkModule::kChannelCount))
        {
        }
        Fenra::FenraHub::InitParameters parameters = Fenra::Testing::TestHubParameters();
        std::strcpy(parameters.redirectorAddress, "127.0.0.1");
        parameters.redirectorPort = server.port("redirector");
        ASSERT_EQ(Fenra::FenraHub::initialize(&rival.hub, parameters, &allocator, nullptr, nullptr), 0u);
        Fenra::FenraNetworkAdapter::ConnApiAdapterConfig config;
        config.demangle = 0;
        rival.adapter = std::make_unique<Fenra::FenraNetworkAdapter::ConnApiAdapter>(config);
        GMAPI::GameManagerApiParams params;
        params.mNetworkAdapter = rival.adapter.get();
        params.mGameProtocolVersionString = "Retail-0.2";
        rival.api = GMAPI::createGameManagerApi(rival.hub, params);
        ASSERT_NE(rival.api, nullptr);

        Fenra::ConnectionApi* connection = rival.hub->getConnectionApi();
        connection->connect(Fenra::ConnectionApi::ConnectCallback(), false);
        ASSERT_TRUE(Until([&] { return connection->getState() == Fenra::ConnectionApi::kConnected; })) << server.log();
        const std::string persona = "Plover" + Tag();
        const std::string email = persona + "@dov.test";
        CreateAccount(rival.hub, persona, "tide-run-4", server);
        ASSERT_FALSE(HasFatalFailure());
        Fenra::LoginManager* manager = rival.hub->getLoginManager(0);
        manager->startAccountLogin();
        manager->loginWithCredentials(email.c_str(), "tide-run-4", nullptr, 1);
        ASSERT_TRUE(Until([&] { return manager->getStateMachine()->getCurrentStateId() == Fenra::PERSONA_SELECT; }));
        manager->selectPersona(persona.c_str());
        ASSERT_TRUE(Until([&] { return manager->getState() == 11; })) << server.log();
        ASSERT_TRUE(Until([&] { return rival.hub->getConnectionApi()->isNetworkMeasured(); })) << server.log();
        UseLoopback(rival.hub);
        rivalId = rival.hub->getUserManager()->getLocalUser(0)->getId();
    }

    // This machine, through the network module's requests alone but for the new account.
    void StartSelf(const OnlineTestServer& server)
    {
        net.module.session.SetRedirector("127.0.0.1", server.port("redirector"));
        NetworkRequest request;
        ServiceWordRequest connect{};
        connect.value = 1;
        ASSERT_TRUE(Send(request, connect, kConnectRequest)) << server.log();
        ASSERT_EQ(request.error, 0u) << server.log();
        Fenra::FenraHub* hub = net.module.session.GetHub();
        ASSERT_NE(hub, nullptr);
        const std::string persona = personaPrefix + Tag();
        const std::string email = persona + "@dov.test";
        CreateAccount(hub, persona, "dawn-run-3", server);
        ASSERT_FALSE(HasFatalFailure());
        ServicePlayerFlagRequest login{};
        ASSERT_TRUE(Send(request, login, kLoginRequest));
        ServicePasswordLoginRequest credentials{};
        Widen(credentials.email, email.c_str());
        Widen(credentials.password, "dawn-run-3");
        ASSERT_TRUE(Send(request, credentials, kPasswordLoginRequest)) << server.log();
        ASSERT_EQ(request.error, 0u) << server.log();
        ASSERT_TRUE(Until([&] { return hub->getConnectionApi()->isNetworkMeasured(); })) << server.log();
        UseLoopback(hub);
        selfId = hub->getUserManager()->getLocalUser(0)->getId();
        selfName = persona;
    }

    // The server trusted, the rival then this machine logged in.
    void StartBoth(const OnlineTestServer& server)
    {
        ASSERT_TRUE(server.running()) << server.log();
        ASSERT_TRUE(server.trustAuthority());
        StartRival(server);
        ASSERT_FALSE(HasFatalFailure());
        StartSelf(server);
    }

    Fenra::Testing::CountingAllocator allocator;
    Fenra::Testing::EmptyMemoryGroups groups;
    online_test::PublishedNetwork net;
    Rival rival;
    uint64_t rivalId = 0;
    uint64_t selfId = 0;
    std::string selfName;
    // This machine's persona is this and the test's tag.
    std::string personaPrefix = "Kestrel";
};

// The 16-byte result's data word.
uint32_t DataWord(const NetworkRequest& request)
{
    uint32_t word = 0;
    std::memcpy(&word, request.result + 12, 4);
    return word;
}

TEST_F(GameServerTest, JoinThroughMatchmakingLeaveThenCreateAGameTheRivalJoins)
{
    OnlineTestServer server;
    StartBoth(server);
    ASSERT_FALSE(HasFatalFailure());
    GameService& service = net.module.session.game;

    // Without a free pending slot a request is refused with 7 and starts nothing.
    for (uint32_t i = 0; i < PendingRequestTable::kSlots; ++i)
        ASSERT_TRUE(service.pending.Acquire(99, 0x7000000u + i));
    NetworkRequest refused;
    CreateGameMessage tooMany{};
    tooMany.visibility = GameService::kPublic;
    tooMany.capacity = 4;
    ASSERT_TRUE(Send(refused, tooMany, kCreateGameRequest));
    EXPECT_EQ(refused.error, 7u);
    for (int i = 0; i < 50; ++i)
        Frame();
    EXPECT_EQ(server.log().find("GameManager.resetDedicatedServer"), std::string::npos) << server.log();
    service.pending.Reset();

    // A search that finds no game waits until it is cancelled: it ends with 4.
    {
        NetworkRequest search;
        QuickJoinMessage waiting{};
        waiting.capacity = 4;
        search.NextId();
        waiting.header.requestId = search.requestId;
        ASSERT_TRUE(search.Start(&waiting, sizeof waiting, nullptr, nullptr));
        ASSERT_TRUE(Until(
            [&]
            {
                search.Update();
                return service.GetGameManager()->getMatchmakingSessionCount() == 1;
            }))
            << server.log();
        EXPECT_EQ(search.state, NetworkRequest::kPending);
        Frame();
        EXPECT_TRUE(net.state.IsMatchmakingInProgress());
        search.Cancel();
        ASSERT_TRUE(Run(search)) << server.log();
        EXPECT_EQ(search.error, 4u) << server.log();
        EXPECT_FALSE(net.state.IsInOnlineGame());
        Frame();
        EXPECT_FALSE(net.state.IsMatchmakingInProgress());
        EXPECT_NE(server.log().find("GameManager.cancelMatchmaking id="), std::string::npos) << server.log();
    }

    // The rival's open game, of our protocol version.
    GMAPI::CreateGameParams params(Fenra::kTemporaryMemoryGroup);
    params.mGameName.set("Harbour run");
    params.mNetworkTopology = Fenra::PEER_TO_PEER_FULL_MESH;
    params.mMaxPlayerCapacity = 4;
    params.mSlotCapacities[0] = 3;
    params.mSlotCapacities[1] = 1;
    rival.api->createGame(params, GMAPI::CreateGameCallback::bind<&Rival::gameCreated>(&rival));
    ASSERT_TRUE(Until([&] { return !rival.errors.empty(); })) << server.log();
    ASSERT_EQ(rival.errors[0], 0u);
    ASSERT_NE(rival.made, nullptr);
    const uint32_t rivalGame = rival.made->getId();

    // A request cut short of its payload ends at once with 1, whichever kind it is.
    NetworkRequest request;
    for (const uint32_t kind : {21u, 22u, 23u, 24u, 42u, 44u, 45u, 47u, 48u})
    {
        PlainOnlineMessage cut{};
        ASSERT_TRUE(Send(request, cut, kind)) << kind;
        EXPECT_EQ(request.error, 1u) << kind;
        EXPECT_EQ(request.extra, -1) << kind;
    }
    // Outside a game the game's own requests end with 9.
    for (const uint32_t kind : {25u, 26u, 27u, 28u})
    {
        PlainOnlineMessage plain{};
        ASSERT_TRUE(Send(request, plain, kind)) << kind;
        EXPECT_EQ(request.error, 9u) << kind;
    }

    // The browser list finds it, and the games screen reads it.
    BrowseGamesMessage browse{};
    browse.gameAttributes.AddId("playlist", 3);
    browse.capacity = 10;
    ASSERT_TRUE(Send(request, browse, kBrowseGamesRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    EXPECT_EQ(request.extra, -1);
    EXPECT_EQ(DataWord(request), 1u) << "one open game";
    GameService::BrowserGame listed[3];
    std::memset(listed, 0xAB, sizeof listed);
    ASSERT_EQ(service.ListBrowserGames(listed, 3), 1u);
    EXPECT_EQ(listed[0].gameId, rivalGame);
    char expected[GameService::BrowserGame::kNameBytes] = "Harbour run";
    EXPECT_EQ(std::memcmp(listed[0].name, expected, sizeof expected), 0) << "the name, zero to the field's end";
    EXPECT_EQ(listed[1].gameId, 0xABABABABu) << "nothing written past the games";
    EXPECT_EQ(service.ListBrowserGames(listed, 0), 0u);
    EXPECT_NE(server.log().find("GameManager.getGameListSnapshot id="), std::string::npos) << server.log();

    // Matchmaking seats this machine in it.
    QuickJoinMessage quick{};
    quick.gameAttributes.AddId("playlist", 3);
    quick.playerAttributes.AddBool("ready", true);
    quick.capacity = 4;
    ASSERT_TRUE(Send(request, quick, kQuickJoinRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    rivalAsleep = true;
    ASSERT_TRUE(net.state.IsInOnlineGame());
    EXPECT_EQ(net.state.GetCurrentGameId(), rivalGame);
    EXPECT_EQ(service.GetGame()->getId(), rivalGame);
    EXPECT_EQ(net.state.GetPlayerCount(), 2u) << "both players in slots";
    EXPECT_FALSE(service.IsHost());
    EXPECT_FALSE(service.IsGameAdmin());
    EXPECT_EQ(service.GetHostSlot(), int32_t(rival.made->getTopologyHostPlayer()->getSlotId()));
    EXPECT_EQ(service.GetGameEndCause(), 0u);
    EXPECT_EQ(service.GetGameSize(), 4u);
    EXPECT_EQ(net.state.GetGameMaxPlayers(), 4u) << "three public and one private seat";
    EXPECT_EQ(net.state.GetCurrentGameId64(), uint64_t(rivalGame));
    // This machine's player carries the search's player attributes.
    int32_t self = -1;
    for (int32_t index = 0; index < int32_t(GamePlayerSlots::kSlots); ++index)
        if (net.module.GetPlayerSlots().GetPlayerId(index) == selfId)
            self = index;
    ASSERT_GE(self, 0);
    EXPECT_STREQ(net.state.GetPlayerAttribute(self, "ready"), "1");
    EXPECT_EQ(net.state.GetPlayerAttribute(self, "absent"), nullptr);
    const std::string log = server.log();
    EXPECT_NE(log.find("GameManager.startMatchmaking id="), std::string::npos) << log;

    // Its own attributes through kind 43: the server keeps them and tells the game.
    PlayerAttributesRequest mine{};
    mine.list.AddId("cop_bounty", 850);
    mine.player = uint32_t(self);
    ASSERT_TRUE(Send(request, mine, kSetPlayerAttributesRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    ASSERT_TRUE(Until([&] { return net.state.GetPlayerAttribute(self, "cop_bounty") != nullptr; })) << server.log();
    EXPECT_STREQ(net.state.GetPlayerAttribute(self, "cop_bounty"), "850");
    EXPECT_STREQ(net.state.GetPlayerAttribute(self, "ready"), "1") << "the others stay";
    EXPECT_NE(server.log().find("GameManager.setPlayerAttributes id="), std::string::npos) << server.log();

    // The rival's peer link is not up on this side: the start is refused at once.
    ASSERT_FALSE(net.module.GetPlayerSlots().AllConnected());
    PlainOnlineMessage start{};
    ASSERT_TRUE(Send(request, start, kStartGameRequest));
    EXPECT_EQ(request.error, 1u);
    EXPECT_EQ(request.extra, -1);
    EXPECT_EQ(DataWord(request), 2u) << "players are still connecting";
    rivalAsleep = false;

    // Leaving completes once the game has gone.
    PlainOnlineMessage leave{};
    ASSERT_TRUE(Send(request, leave, kLeaveGameRequest)) << server.log();
    EXPECT_EQ(request.error, 0u);
    EXPECT_FALSE(net.state.IsInOnlineGame());
    EXPECT_EQ(service.GetGame(), nullptr);
    EXPECT_EQ(net.state.GetPlayerCount(), 0u);
    EXPECT_EQ(service.GetHostSlot(), -1);
    ASSERT_TRUE(Until([&] { return rival.made->findPlayerById(int64_t(selfId)) == nullptr; })) << server.log();

    // No dedicated server is free: this machine's own peer-to-peer game, friends only.
    CreateGameMessage create{};
    create.gameAttributes.AddId("playlist", 5);
    create.visibility = GameService::kFriendsOnly;
    create.capacity = 6;
    ASSERT_TRUE(Send(request, create, kCreateGameRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    ASSERT_TRUE(net.state.IsInOnlineGame());
    GMAPI::Game* own = service.GetGame();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->getId(), rivalGame);
    EXPECT_EQ(own->getNetworkTopology(), Fenra::PEER_TO_PEER_FULL_MESH);
    EXPECT_EQ(own->getMaxPlayerCapacity(), 8u);
    EXPECT_STREQ(own->getGameName(), selfName.c_str());
    EXPECT_STREQ(own->getGameAttributeValue("playlist"), "5");
    EXPECT_STREQ(net.state.GetGameAttribute("PlayList"), "5") << "names without regard to case";
    EXPECT_EQ(own->getGameSettings() & 0x12Fu, 0x10Cu) << "friends only, with the two bits of every game";
    EXPECT_EQ(net.state.GetGameVisibility(), 3u);
    EXPECT_TRUE(service.IsHost());
    EXPECT_TRUE(service.IsGameAdmin());
    EXPECT_TRUE(net.state.IsHost());
    EXPECT_EQ(service.GetHostSlot(), int32_t(own->getLocalPlayer()->getSlotId()));
    // The admin moved the new game on to its lobby.
    ASSERT_TRUE(Until([&] { return own->getGameState() == Fenra::GameManager::PRE_GAME; })) << server.log();
    const std::string created = server.log();
    const size_t reset = created.find("GameManager.resetDedicatedServer id=");
    EXPECT_NE(reset, std::string::npos) << created;
    EXPECT_NE(created.find("GameManager.createGame id=", reset), std::string::npos) << created;

    // The rival joins by id: its player takes a slot here.
    rival.api->joinGameById(own->getId(), Fenra::GameManager::JOIN_BY_BROWSING,
                            GMAPI::JoinGameCallback::bind<&Rival::gameJoined>(&rival));
    ASSERT_TRUE(Until([&] { return net.state.GetPlayerCount() == 2u; })) << server.log();
    ASSERT_TRUE(Until([&] { return rival.joined != nullptr; })) << server.log();
    EXPECT_TRUE(service.IsHost()) << "still the host";

    // The admin's changes: attributes (one update at a time), who may join, how many.
    NetworkRequest first;
    NetworkRequest second;
    LobbySettingsRequest attributes{};
    std::memcpy(attributes.list.entries[0].value, "harbour", 8);
    attributes.list.entries[0].type = NamedValueList::kText;
    std::memcpy(attributes.list.entries[0].name, "track", 6);
    attributes.list.count = 1;
    LobbySettingsRequest again = attributes;
    first.NextId();
    attributes.header.requestId = first.requestId;
    second.NextId();
    again.header.requestId = second.requestId;
    ASSERT_TRUE(first.Start(&attributes, sizeof attributes, nullptr, nullptr));
    ASSERT_TRUE(second.Start(&again, sizeof again, nullptr, nullptr));
    // Both handles take their results every frame.
    ASSERT_TRUE(Until(
        [&]
        {
            first.Update();
            second.Update();
            return first.state == NetworkRequest::kDone && second.state == NetworkRequest::kDone;
        }))
        << server.log();
    EXPECT_EQ(second.error, 8u) << "an update is running";
    EXPECT_EQ(first.error, 0u) << server.log();
    ASSERT_TRUE(Until([&] { return net.state.GetGameAttribute("track") != nullptr; })) << server.log();
    EXPECT_STREQ(net.state.GetGameAttribute("track"), "harbour");
    EXPECT_STREQ(net.state.GetGameAttribute("playlist"), "5") << "the other attributes stay";

    LobbyVisibilityRequest invites{};
    invites.visibility = GameService::kInviteOnly;
    ASSERT_TRUE(Send(request, invites, kSetVisibilityRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    ASSERT_TRUE(Until([&] { return net.state.GetGameVisibility() == 2u; })) << server.log();
    EXPECT_EQ(own->getGameSettings() & 0x12Fu, 0x104u);

    LobbyCapacityRequest capacity{};
    capacity.count = 6;
    ASSERT_TRUE(Send(request, capacity, kSetPlayerCapacityRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    ASSERT_TRUE(Until([&] { return own->getSlotCapacity(0) == 6u; })) << server.log();
    EXPECT_EQ(own->getSlotCapacity(1), 0u) << "public 6, private 0";
    capacity.count = 0;
    ASSERT_TRUE(Send(request, capacity, kSetPlayerCapacityRequest)) << server.log();
    EXPECT_EQ(request.error, 1u) << "no capacity at all is refused";

    // The rival leaves: its slot empties.
    const size_t answered = rival.errors.size();
    rival.joined->leaveGame(GMAPI::GameCallback::bind<&Rival::gameLeft>(&rival));
    ASSERT_TRUE(Until([&] { return net.state.GetPlayerCount() == 1u; })) << server.log();
    // The host can hear of the leave before the rival's own answer comes back; a join sent
    // before that answer is refused on the rival's side, so it waits for it.
    ASSERT_TRUE(Until([&] { return rival.errors.size() > answered; })) << server.log();
    EXPECT_EQ(rival.errors.back(), 0u) << server.log();
    // And comes back: a slot again.
    rival.joined = nullptr;
    rival.api->joinGameById(own->getId(), Fenra::GameManager::JOIN_BY_BROWSING,
                            GMAPI::JoinGameCallback::bind<&Rival::gameJoined>(&rival));
    ASSERT_TRUE(Until([&] { return net.state.GetPlayerCount() == 2u; })) << server.log();
    ASSERT_TRUE(Until([&] { return rival.joined != nullptr; })) << server.log();
    ASSERT_TRUE(Send(request, leave, kLeaveGameRequest)) << server.log();
    EXPECT_EQ(request.error, 0u);
    EXPECT_FALSE(net.state.IsInOnlineGame());
    EXPECT_EQ(server.log().find("Traceback"), std::string::npos) << server.log();
}

// The network state names the current game's admin by game player index: the rival's in the
// rival's game, this machine's in its own whoever joins, the first of the admin list that holds
// a slot once the list changes, none when no admin holds one or outside a game. A game of local
// players alone has everyone connected; the rival's player joined here waits for its peer link.
// A dedicated server waits to be reset: the create takes it, named after this machine's player
// and carrying the game's attributes, and makes no game of its own.
TEST_F(GameServerTest, ACreateTakesADedicatedServerWaitingToBeReset)
{
    OnlineTestServer server;
    StartBoth(server);
    ASSERT_FALSE(HasFatalFailure());
    GameService& service = net.module.session.game;

    GMAPI::CreateGameParams params(Fenra::kTemporaryMemoryGroup);
    params.mGameName.set("Quay server");
    params.mNetworkTopology = Fenra::CLIENT_SERVER_DEDICATED;
    params.mMaxPlayerCapacity = 8;
    params.mSlotCapacities[0] = 8;
    rival.api->createGame(params, GMAPI::CreateGameCallback::bind<&Rival::gameCreated>(&rival));
    ASSERT_TRUE(Until([&] { return !rival.errors.empty(); })) << server.log();
    ASSERT_EQ(rival.errors[0], 0u);
    ASSERT_NE(rival.made, nullptr);
    const uint32_t dedicated = rival.made->getId();
    rival.made->advanceGameState(Fenra::GameManager::RESETABLE, GMAPI::GameCallback::bind<&Rival::gameLeft>(&rival));
    ASSERT_TRUE(Until([&] { return rival.errors.size() == 2; })) << server.log();
    ASSERT_EQ(rival.errors[1], 0u) << server.log();

    CreateGameMessage create{};
    create.gameAttributes.AddId("playlist", 9);
    create.visibility = GameService::kPublic;
    create.capacity = 4;
    NetworkRequest request;
    ASSERT_TRUE(Send(request, create, kCreateGameRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    ASSERT_TRUE(net.state.IsInOnlineGame());
    GMAPI::Game* game = service.GetGame();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->getId(), dedicated);
    EXPECT_STREQ(game->getGameName(), selfName.c_str());
    EXPECT_STREQ(game->getGameAttributeValue("playlist"), "9");
    EXPECT_EQ(net.state.GetGameVisibility(), 4u);
    const std::string log = server.log();
    EXPECT_NE(log.find("GameManager.resetDedicatedServer id="), std::string::npos) << log;
    EXPECT_EQ(log.find("GameManager.createGame id=", log.find("GameManager.resetDedicatedServer id=")),
              std::string::npos)
        << "no game of its own: " << log;
}

TEST_F(GameServerTest, TheStateNamesTheAdminBySlotAndWaitsForUnlinkedPlayers)
{
    OnlineTestServer server;
    EXPECT_FALSE(net.state.IsGameServiceReady()) << "no game manager before the sign-in";
    StartBoth(server);
    ASSERT_FALSE(HasFatalFailure());
    Frame();
    EXPECT_TRUE(net.state.IsGameServiceReady()) << "signed in, the network measured: a join is taken";
    online_test::BoundNetworkState bound(net.state);
    EXPECT_EQ(net.state.GetAdminPlayerId(), -1);
    EXPECT_FALSE(net.state.AreAllPlayersConnected());

    GMAPI::CreateGameParams params(Fenra::kTemporaryMemoryGroup);
    params.mGameName.set("Quay sprint");
    params.mNetworkTopology = Fenra::PEER_TO_PEER_FULL_MESH;
    params.mMaxPlayerCapacity = 4;
    params.mSlotCapacities[0] = 4;
    rival.api->createGame(params, GMAPI::CreateGameCallback::bind<&Rival::gameCreated>(&rival));
    ASSERT_TRUE(Until([&] { return !rival.errors.empty(); })) << server.log();
    ASSERT_EQ(rival.errors[0], 0u);

    NetworkRequest request;
    QuickJoinMessage quick{};
    quick.capacity = 4;
    ASSERT_TRUE(Send(request, quick, kQuickJoinRequest)) << server.log();
    ASSERT_EQ(request.error, 0u) << server.log();
    rivalAsleep = true;
    ASSERT_EQ(net.state.GetPlayerCount(), 2u);
    int32_t self = -1;
    for (int32_t index = 0; index < int32_t(GamePlayerSlots::kSlots); ++index)
        if (net.state.GetPlayerUserId(index) == selfId)
            self = index;
    ASSERT_GE(self, 0);
    // The rival made the game and is its admin, but has no game player index until the players
    // module answers one for its slot.
    EXPECT_EQ(net.state.GetAdminPlayerId(), -1);
    GamePlayerSlots& slots = net.module.GetPlayerSlots();
    uint32_t rivalSlot = GamePlayerSlots::kSlots;
    for (uint32_t i = 0; i < GamePlayerSlots::kSlots; ++i)
        if (slots.GetSlot(i).player != nullptr && slots.GetSlot(i).player->id == rivalId)
            rivalSlot = i;
    ASSERT_LT(rivalSlot, GamePlayerSlots::kSlots);
    slots.answers[rivalSlot] = {GamePlayerIndexAnswer::kAnswered, 0, 5, 0};
    Frame();
    EXPECT_EQ(net.state.GetPlayerUserId(5), rivalId);
    EXPECT_EQ(net.state.GetAdminPlayerId(), 5) << "the rival made the game";
    EXPECT_FALSE(net.state.IsGameAdmin());
    EXPECT_EQ(bound.Flag("IsGameAdmin"), 0);
    // Just joined: the rival's peer link is not up on this side, which also holds the start.
    EXPECT_FALSE(net.state.AreAllPlayersConnected());
    rivalAsleep = false;

    PlainOnlineMessage leave{};
    ASSERT_TRUE(Send(request, leave, kLeaveGameRequest)) << server.log();
    EXPECT_EQ(request.error, 0u);
    EXPECT_EQ(net.state.GetAdminPlayerId(), -1);
    EXPECT_FALSE(net.state.AreAllPlayersConnected());
    ASSERT_TRUE(Until([&] { return rival.made->findPlayerById(int64_t(selfId)) == nullptr; })) << server.log();

    CreateGameMessage create{};
    create.visibility = GameService::kPublic;
    create.capacity = 4;
    ASSERT_TRUE(Send(request, create, kCreateGameRequest)) << server.log();
    ASSERT_EQ(request.error, 0u) << server.log();
    GMAPI::Game* own = net.module.session.game.GetGame();
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(net.state.GetPlayerCount(), 1u);
    self = -1;
    for (int32_t index = 0; index < int32_t(GamePlayerSlots::kSlots); ++index)
        if (net.state.GetPlayerUserId(index) == selfId)
            self = index;
    ASSERT_GE(self, 0);
    EXPECT_EQ(net.state.GetAdminPlayerId(), self);
    EXPECT_EQ(bound.Flag("IsGameAdmin"), 1);
    EXPECT_TRUE(net.state.AreAllPlayersConnected()) << "only this machine's player";

    rival.joined = nullptr;
    rival.api->joinGameById(own->getId(), Fenra::GameManager::JOIN_BY_BROWSING,
                            GMAPI::JoinGameCallback::bind<&Rival::gameJoined>(&rival));
    ASSERT_TRUE(Until([&] { return net.state.GetPlayerCount() == 2u; })) << server.log();
    EXPECT_EQ(net.state.GetAdminPlayerId(), self) << "joining makes no admin";

    // The rival made an admin after this machine: the first admin of the list is still this one.
    // With this machine off the list the rival is the admin, in the second slot.
    rivalSlot = GamePlayerSlots::kSlots;
    for (uint32_t i = 0; i < GamePlayerSlots::kSlots; ++i)
        if (slots.GetSlot(i).player != nullptr && slots.GetSlot(i).player->id == rivalId)
            rivalSlot = i;
    ASSERT_EQ(rivalSlot, 1u);
    slots.answers[rivalSlot] = {GamePlayerIndexAnswer::kAnswered, 0, 6, 0};
    Frame();
    ASSERT_EQ(net.state.GetPlayerUserId(6), rivalId);
    struct Admins
    {
        std::vector<uint32_t> errors;
        void done(uint32_t error, GMAPI::Game*, GMAPI::Player*) { errors.push_back(error); }
    } admins;
    own->addAdminPlayer(own->findPlayerById(int64_t(rivalId)),
                        GMAPI::GamePlayerCallback::bind<&Admins::done>(&admins));
    ASSERT_TRUE(Until([&] { return own->getAdminList().size() == 2u; })) << server.log();
    EXPECT_EQ(own->getAdminList(), (std::vector<uint64_t>{selfId, rivalId}));
    EXPECT_EQ(net.state.GetAdminPlayerId(), self);
    own->removeAdminPlayer(own->findPlayerById(int64_t(selfId)),
                           GMAPI::GamePlayerCallback::bind<&Admins::done>(&admins));
    ASSERT_TRUE(Until([&] { return own->getAdminList().size() == 1u; })) << server.log();
    EXPECT_EQ(admins.errors, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(net.state.GetAdminPlayerId(), 6);
    EXPECT_FALSE(net.state.IsGameAdmin());
    EXPECT_EQ(bound.Flag("IsGameAdmin"), 0);
    // The rival leaves as the only admin: no admin holds a slot.
    ASSERT_TRUE(Until([&] { return rival.joined != nullptr; })) << server.log();
    rival.joined->leaveGame(GMAPI::GameCallback::bind<&Rival::gameLeft>(&rival));
    ASSERT_TRUE(Until([&] { return net.state.GetPlayerCount() == 1u; })) << server.log();
    EXPECT_EQ(own->getAdminList(), (std::vector<uint64_t>{rivalId}));
    EXPECT_EQ(net.state.GetAdminPlayerId(), -1);

    ASSERT_TRUE(Send(request, leave, kLeaveGameRequest)) << server.log();
    EXPECT_EQ(net.state.GetAdminPlayerId(), -1);
    const std::string log = server.log();
    EXPECT_NE(log.find("GameManager.addAdminPlayer"), std::string::npos) << log;
    EXPECT_NE(log.find("GameManager.removeAdminPlayer"), std::string::npos) << log;
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}

// The games friends are in: none recorded answers at once with no games; a looked-up rival's
// game is listed with its roster and attributes, cut to the games screen's fields.
TEST_F(GameServerTest, TheGamesOfLookedUpFriendsAreListedForTheGamesScreen)
{
    OnlineTestServer server;
    StartBoth(server);
    ASSERT_FALSE(HasFatalFailure());
    GameService& service = net.module.session.game;

    NetworkRequest request;
    PlainOnlineMessage friends{};
    ASSERT_TRUE(Send(request, friends, kFriendGamesRequest)) << server.log();
    EXPECT_EQ(request.error, 0u);
    EXPECT_EQ(DataWord(request), 0u);
    EXPECT_EQ(server.log().find("GameManager.getFullGameData"), std::string::npos) << "nothing to ask";

    GMAPI::CreateGameParams params(Fenra::kTemporaryMemoryGroup);
    params.mGameName.set("Harbour run");
    params.mNetworkTopology = Fenra::PEER_TO_PEER_FULL_MESH;
    params.mMaxPlayerCapacity = 4;
    params.mGameAttributes.insert("weatherConditions")->set("drizzle over the harbour mouth");
    params.mGameAttributes.insert("laps")->set("3");
    rival.api->createGame(params, GMAPI::CreateGameCallback::bind<&Rival::gameCreated>(&rival));
    ASSERT_TRUE(Until([&] { return !rival.errors.empty(); })) << server.log();
    ASSERT_EQ(rival.errors[0], 0u);
    ASSERT_NE(rival.made, nullptr);
    const uint32_t rivalGame = rival.made->getId();

    // The friends list's hook looks the rival up: its record names its game.
    service.LookUpFriendGames(&rivalId, 1);
    ASSERT_TRUE(Until([&] { return service.GetFriendGameId(rivalId) != 0; })) << server.log();
    EXPECT_EQ(service.GetFriendGameId(rivalId), rivalGame);
    EXPECT_EQ(service.GetFriendGameId(selfId), 0u);
    EXPECT_EQ(net.state.GetFriendGameId(rivalId), rivalGame) << "the network state reads the same list";
    EXPECT_EQ(service.GetFriendGameCount(), 1u);

    ASSERT_TRUE(Send(request, friends, kFriendGamesRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    EXPECT_EQ(DataWord(request), 1u);
    EXPECT_NE(server.log().find("GameManager.getFullGameData"), std::string::npos) << server.log();
    ASSERT_EQ(service.GetListedGameCount(), 1u);

    GameService::ListedGame listed;
    ASSERT_TRUE(service.GetListedGame(0, listed));
    EXPECT_EQ(listed.gameId, rivalGame);
    EXPECT_EQ(listed.playerCount, 1u);
    const std::string rivalName = "Plover" + Tag();
    EXPECT_STREQ(listed.players[0].personaName, rivalName.c_str());
    EXPECT_EQ(listed.players[0].attributeCount, 0u);
    // The names come in the map's order, without regard to case: "laps" first.
    ASSERT_EQ(listed.attributeCount, 2u);
    EXPECT_STREQ(listed.attributeNames[0], "laps");
    EXPECT_STREQ(listed.attributeValues[0], "3");
    EXPECT_STREQ(listed.attributeNames[1], "weatherCo");
    EXPECT_STREQ(listed.attributeValues[1], "drizzle over the ha");
    EXPECT_STREQ(listed.players[1].personaName, "");

    // Past the list: false and an empty record.
    std::memset(&listed, 0xAB, sizeof listed);
    EXPECT_FALSE(service.GetListedGame(1, listed));
    const GameService::ListedGame empty{};
    EXPECT_EQ(std::memcmp(&listed, &empty, sizeof listed), 0);

    // The rival is no friend any more: nothing to ask for, and the list of the last answer stays.
    service.ForgetFriendGames(rivalId);
    EXPECT_EQ(service.GetFriendGameId(rivalId), 0u);
    EXPECT_EQ(net.state.GetFriendGameId(rivalId), 0u);
    EXPECT_EQ(service.GetFriendGameCount(), 0u);
    const std::string before = server.log();
    ASSERT_TRUE(Send(request, friends, kFriendGamesRequest)) << server.log();
    EXPECT_EQ(request.error, 0u);
    EXPECT_EQ(DataWord(request), 0u);
    EXPECT_EQ(server.log().find("GameManager.getFullGameData", before.size()), std::string::npos) << server.log();

    // This machine joins the rival's game: a look-up names it again, but the current game is not
    // listed among the friends' games.
    NetworkRequest join;
    JoinGameByIdMessage byId{};
    byId.gameId = rivalGame;
    ASSERT_TRUE(Send(join, byId, kJoinGameByIdRequest)) << server.log();
    ASSERT_EQ(join.error, 0u) << server.log();
    ASSERT_NE(service.GetGame(), nullptr);
    Fenra::UserSessionExtendedData named(Fenra::kTemporaryMemoryGroup);
    Fenra::FenraObjectId* game = named.getObjectIdList().pullBack();
    ASSERT_NE(game, nullptr);
    game->type = Fenra::FenraObjectType{4, 1};
    game->id = rivalGame;
    service.RecordFriendGames(rivalId, &named);
    ASSERT_TRUE(Send(request, friends, kFriendGamesRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    EXPECT_EQ(DataWord(request), 0u) << "the current game is left out";
    EXPECT_NE(server.log().find("GameManager.getFullGameData", before.size()), std::string::npos) << server.log();
    EXPECT_EQ(service.GetListedGameCount(), 0u);
    EXPECT_FALSE(service.GetListedGame(0, listed));
    EXPECT_EQ(server.log().find("Traceback"), std::string::npos) << server.log();
}
} // namespace game_server_test

namespace game_server_test
{
// The laps each machine sends: a reliable one, and unreliable ones of which the newest goes.
using LapKept = note_messages::Kept;
using LapNewest = note_messages::Newest;

// The channel and the two types, as each machine's game registers them.
void RegisterLaps(NetworkModuleInput& input)
{
    input.PostCreateChannel("Laps", 1, 2, 8, 512);
    input.PostRegisterMessageType("LapKept", CreateNetworkMessage<LapKept>, 1, 0);
    input.PostRegisterMessageType("LapNewest", CreateNetworkMessage<LapNewest>, 1, 1);
}

// One line a message between the two processes of the test.
class LineChannel
{
public:
    bool Open()
    {
        return pipe2(m_down, O_NONBLOCK) == 0 && pipe2(m_up, O_NONBLOCK) == 0;
    }
    // The side that speaks downwards (the host) or upwards (the other machine).
    void Choose(bool host)
    {
        m_out = host ? m_down[1] : m_up[1];
        m_in = host ? m_up[0] : m_down[0];
        close(host ? m_down[0] : m_up[0]);
        close(host ? m_up[1] : m_down[1]);
    }
    void Say(const std::string& line)
    {
        const std::string text = line + "\n";
        EXPECT_EQ(write(m_out, text.data(), text.size()), ssize_t(text.size()));
    }
    // The next line heard, "" while none has come whole.
    std::string Heard()
    {
        char c = 0;
        while (read(m_in, &c, 1) == 1)
        {
            if (c == '\n')
            {
                std::string line;
                line.swap(m_partial);
                return line;
            }
            m_partial.push_back(c);
        }
        return "";
    }

private:
    int m_down[2] = {-1, -1};
    int m_up[2] = {-1, -1};
    int m_out = -1;
    int m_in = -1;
    std::string m_partial;
};

// What this machine received of the test's channel.
struct LapsHeard
{
    std::vector<uint32_t> kept;
    std::vector<uint32_t> newest;
    std::vector<uint32_t> senders;
};

class RaceTwoMachinesTest : public GameServerTest
{
protected:
    // This module prepared and logged in as a machine of that loopback address (its sockets bound
    // there and the address told to the game), the test's channel registered.
    void Enter(const OnlineTestServer& server, uint32_t address)
    {
        PlugTestHeadset();
        while (!net.module.Prepare(NetworkModule::kChannelCount))
        {
        }
        StartSelf(server);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(SocketControl(nullptr, NetSelector("ladr"), int32_t(address), nullptr, nullptr), 0);
        Fenra::IpPairAddress* pair = net.module.session.GetHub()->getConnectionApi()->getLocalAddress().getIpPairAddress();
        pair->getInternalAddress().setIp(address);
        pair->getExternalAddress().setIp(address);
        // The voice module the login started talks through the headset.
        VoipRefT* voice = VoipGetRef();
        ASSERT_NE(voice, nullptr);
        VoipControl(voice, NetSelector("idev"), 0, nullptr);
        VoipControl(voice, NetSelector("odev"), 0, nullptr);
        RegisterLaps(net.input);
        Frame();
        ASSERT_EQ(net.module.messageChannels.GetMessageTypeCount(1), 2u);
    }
    // The players module's part: this machine's player has index 0 and each remote player that
    // joins is given its slot number in the game plus one.
    void SeatPlayers()
    {
        GamePlayerSlots& slots = net.module.GetPlayerSlots();
        for (uint32_t i = 0; i < GamePlayerSlots::kSlots; ++i)
        {
            const GamePlayerSlot& slot = slots.GetSlot(i);
            if (slot.player != nullptr && !slot.player->local && slot.gamePlayerIndex < 0 &&
                slots.answers[i].state == 0)
                slots.answers[i] = GamePlayerIndexAnswer{GamePlayerIndexAnswer::kAnswered, 0,
                                                         slot.player->slotNumber + 1, 0};
        }
    }
    // Frames with the players seated and the channel read, until done() holds (20 seconds).
    template <class Done> bool Race(LapsHeard& heard, Done done)
    {
        return Until(
            [&]
            {
                // The headset's audio moves on with the frames.
                platform::WaveAdvance(2240);
                SeatPlayers();
                const RecordList* list = net.module.messageChannels.GetIncomingMessages(1);
                for (int32_t i = 0; list != nullptr && i < list->count; ++i)
                {
                    const auto* m = static_cast<const NetworkMessage*>(list->entries[i].data);
                    const uint32_t value = m->GetType() == 0 ? static_cast<const LapKept*>(m)->value
                                                             : static_cast<const LapNewest*>(m)->value;
                    (m->GetType() == 0 ? heard.kept : heard.newest).push_back(value);
                    heard.senders.push_back(m->peerSlot);
                }
                return done();
            });
    }
    // The game player index of the one remote player; -1 while there is none.
    int32_t RemoteIndex() const
    {
        const GamePlayerSlots& slots = net.module.GetPlayerSlots();
        for (uint32_t i = 0; i < GamePlayerSlots::kSlots; ++i)
            if (slots.GetSlot(i).player != nullptr && !slots.GetSlot(i).player->local)
                return slots.GetSlot(i).gamePlayerIndex;
        return -1;
    }
    // A reliable lap and two unreliable ones (only the newer goes) to the remote player.
    void SendLaps(uint32_t base)
    {
        const int32_t remote = RemoteIndex();
        ASSERT_GE(remote, 0);
        LapKept kept;
        kept.value = base + 1;
        kept.recipientMask = 1u << remote;
        LapNewest older;
        older.value = base + 2;
        older.recipientMask = 1u << remote;
        LapNewest newer;
        newer.value = base + 3;
        newer.recipientMask = 1u << remote;
        ASSERT_NE(net.input.PostMessage(kept), nullptr);
        ASSERT_NE(net.input.PostMessage(older), nullptr);
        ASSERT_NE(net.input.PostMessage(newer), nullptr);
    }
    // The remote player's voice came through since its last ping.
    bool HeardTalking() const
    {
        const int32_t remote = RemoteIndex();
        return remote >= 0 && net.module.GetPlayerSlots().PlayerTestA(remote);
    }
    bool LinkUp() const
    {
        const GamePlayerSlots& slots = net.module.GetPlayerSlots();
        return slots.CountPlayers() == 2 && slots.AllConnected() && RemoteIndex() >= 0;
    }

    // The other machine, in the child process: joins the game it is told, races, leaves.
    void Guest(const OnlineTestServer& server, LineChannel& channel, uint32_t address)
    {
        personaPrefix = "Plover";
        Enter(server, address);
        ASSERT_FALSE(HasFatalFailure());
        std::string line;
        ASSERT_TRUE(Until([&] { return !(line = channel.Heard()).empty(); }));
        ASSERT_EQ(line.rfind("game ", 0), 0u) << line;
        JoinGameByIdMessage join{};
        join.gameId = uint32_t(std::stoul(line.substr(5)));
        NetworkRequest request;
        ASSERT_TRUE(Send(request, join, kJoinGameByIdRequest)) << server.log();
        ASSERT_EQ(request.error, 0u);
        LapsHeard heard;
        ASSERT_TRUE(Race(heard, [&] { return LinkUp(); }));
        channel.Say("up");
        // Laps go once the race has started; the other machine's may come first.
        ASSERT_TRUE(Race(heard, [&] { return (line = channel.Heard()) == "go"; }));
        SendLaps(200);
        ASSERT_TRUE(Race(heard, [&] { return !heard.kept.empty() && !heard.newest.empty(); }));
        ASSERT_TRUE(Race(heard, [&] { return HeardTalking(); }));
        channel.Say("heard " + std::to_string(heard.kept[0]) + " " + std::to_string(heard.newest.back()) + " " +
                    std::to_string(heard.senders[0]));
        // The other machine may not have heard this one yet: this machine can hear it before its
        // own capture has started, so its headset keeps going with the frames until the leave.
        ASSERT_TRUE(Race(heard, [&] { return (line = channel.Heard()) == "leave"; }));
        PlainOnlineMessage leave{};
        ASSERT_TRUE(Send(request, leave, kLeaveGameRequest)) << server.log();
        EXPECT_EQ(request.error, 0u);
        channel.Say("left");
    }
};

// Two machines of one race, each its own network module, hub and user: this process creates
// the game, a second process the test starts joins it. The peer links the game manager's mesh
// makes come up over UDP on loopback addresses, the start is accepted, laps cross both ways (the
// reliable one and only the newer unreliable one), each hears the other's voice, and the other
// machine's leave takes its link down here.
TEST_F(RaceTwoMachinesTest, TheSecondMachineJoinsRacesAndLeavesOverThePeerLinks)
{
    OnlineTestServer server;
    ASSERT_TRUE(server.running()) << server.log();
    ASSERT_TRUE(server.trustAuthority());
    LineChannel channel;
    ASSERT_TRUE(channel.Open());
    // Each machine's sockets on a loopback address of its own with the peer ports free, so no
    // other test's game on this machine holds one of them.
    const uint32_t hostAddress = online_test::FreeLoopbackAddress();
    const uint32_t guestAddress = online_test::FreeLoopbackAddress({hostAddress});
    ASSERT_NE(hostAddress, 0u) << online_test::NoFreeLoopbackAddress();
    ASSERT_NE(guestAddress, 0u) << online_test::NoFreeLoopbackAddress();
    const pid_t guest = fork();
    ASSERT_GE(guest, 0);
    if (guest == 0)
    {
        channel.Choose(false);
        Guest(server, channel, guestAddress);
        // The child leaves without the parent's test run: no destructors, no report of its own.
        _exit(HasFailure() ? 1 : 0);
    }
    channel.Choose(true);
    int status = -1;
    const auto guestDone = [&] { return waitpid(guest, &status, WNOHANG) == guest; };
    Enter(server, hostAddress);
    ASSERT_FALSE(HasFatalFailure());
    CreateGameMessage create{};
    create.visibility = GameService::kPublic;
    create.capacity = 4;
    NetworkRequest request;
    ASSERT_TRUE(Send(request, create, kCreateGameRequest)) << server.log();
    ASSERT_EQ(request.error, 0u) << server.log();
    GameService& service = net.module.session.game;
    ASSERT_NE(service.GetGame(), nullptr);
    channel.Say("game " + std::to_string(service.GetGame()->getId()));

    LapsHeard heard;
    std::string line;
    ASSERT_TRUE(Race(heard, [&] { return LinkUp() || guestDone(); })) << server.log();
    ASSERT_TRUE(LinkUp()) << "the other machine ended: " << status;
    const int32_t remote = RemoteIndex();
    const GamePlayerSlot* slot = nullptr;
    for (uint32_t i = 0; i < GamePlayerSlots::kSlots; ++i)
        if (net.module.GetPlayerSlots().GetSlot(i).gamePlayerIndex == remote)
            slot = &net.module.GetPlayerSlots().GetSlot(i);
    ASSERT_NE(slot, nullptr);
    EXPECT_NE(slot->player->link, nullptr) << "the mesh's own game link";
    EXPECT_NE(slot->player->voice, nullptr) << "the mesh's voice group";

    PlainOnlineMessage start{};
    ASSERT_TRUE(Send(request, start, kStartGameRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    EXPECT_EQ(DataWord(request), 0u) << "every player is connected";

    // Both machines read their channel on every frame from here on, so no lap goes unseen.
    ASSERT_TRUE(Race(heard, [&] { return !(line = channel.Heard()).empty() || guestDone(); }));
    EXPECT_EQ(line, "up");
    channel.Say("go");
    SendLaps(100);
    ASSERT_TRUE(Race(heard, [&] { return (!heard.kept.empty() && !heard.newest.empty()) || guestDone(); }));
    ASSERT_EQ(heard.kept.size(), 1u);
    EXPECT_EQ(heard.kept[0], 201u);
    EXPECT_EQ(heard.newest, std::vector<uint32_t>{203u}) << "only the newer unreliable lap went";
    EXPECT_EQ(heard.senders[0], uint32_t(remote)) << "read as the other machine's player";
    // Its voice came through the mesh's voice group, from a machine with a headset.
    EXPECT_TRUE(Race(heard, [&] { return HeardTalking() || guestDone(); }))
        << VoipGroupConnStatus(slot->player->voice, int32_t(slot->player->slotNumber));
    EXPECT_TRUE(net.module.GetPlayerSlots().PlayerTestC(remote));
    EXPECT_FALSE(net.module.GetPlayerSlots().PlayerTestB(remote)) << "heard through the speakers";
    ASSERT_TRUE(Race(heard, [&] { return !(line = channel.Heard()).empty() || guestDone(); }));
    EXPECT_EQ(line, "heard 101 103 " + std::to_string(service.GetGame()->getLocalPlayer()->getSlotId() + 1))
        << "this machine's laps reached the other";

    channel.Say("leave");
    ASSERT_TRUE(Race(heard, [&] { return net.module.GetPlayerSlots().CountPlayers() == 1 || guestDone(); }))
        << server.log();
    EXPECT_EQ(net.module.GetPlayerSlots().CountPlayers(), 1u) << "its slot emptied";
    EXPECT_TRUE(net.module.GetPlayerSlots().AllConnected()) << "only this machine's player is left";
    ConnApiClient gone{};
    EXPECT_FALSE(ConnApiFindClient(net.module.session.connectionAdapter->getConnApi(service.GetGame()),
                                   ("Plover" + Tag()).c_str(), &gone))
        << "the other machine's peer connection was taken down";
    ASSERT_TRUE(Race(heard, [&] { return guestDone(); }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other machine's checks: " << status;

    PlainOnlineMessage leave{};
    ASSERT_TRUE(Send(request, leave, kLeaveGameRequest)) << server.log();
    EXPECT_EQ(request.error, 0u);
    EXPECT_EQ(server.log().find("Traceback"), std::string::npos) << server.log();
}
} // namespace game_server_test
