/*
 * Stands up a client stack around a scripted service so that tests can drive games and read what
 * came of it. The roster and game builders write replicated data; OnlineGameScene turns that data
 * into Game objects directly, while ApiScene sends it through the service as a set-up notification
 * and lets the API make the game. Callbacks and listener events are appended to vectors that a
 * test inspects afterwards. Order matters throughout: the hub is made first, then the service,
 * then the API wired to both, and the scene takes them down in reverse.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "online/client/core/fake_service.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/login_test_support.h"
#include "online/client/usermanager/user_manager.h"
#include "online/gamemanager/api/game.h"
#include "online/gamemanager/api/game_manager_api.h"
#include "online/gamemanager/api/recording_mesh_adapter.h"
#include "online/gamemanager/component/gamemanager_component.h"

#include <gtest/gtest.h>

// What the game and player tests share: a hub whose user manager knows the local racer, the
// scripted service with the GameManager proxy, a mesh adapter that records its calls, builders
// of replicated games and players, and a recorder of what the callbacks heard.
namespace Fenra::Testing
{
namespace Msg = GameManager;

constexpr int64_t kLocalRacer = 70001;
constexpr const char* kLocalName = "Kestrel";

struct HeardOutcome
{
    uint32_t error;
    // A game or a player by address, held as void so that one record serves the three callbacks.
    // Which of the two it is follows from the callback the test handed out.
    const void* subject;
    // Filled in by ban; the game and player handlers store 0.
    int64_t playerId;
};

class OutcomeRecorder
{
public:
    void game(uint32_t error, GMAPI::Game* game) { heard.push_back({error, game, 0}); }
    void player(uint32_t error, GMAPI::Player* player) { heard.push_back({error, player, 0}); }
    void ban(uint32_t error, GMAPI::Game* game, int64_t playerId) { heard.push_back({error, game, playerId}); }
    // The callback is bound to this recorder's address, so the recorder must stay in place until
    // the last pending call has come.
    GMAPI::GameCallback gameCallback() { return GMAPI::GameCallback::bind<&OutcomeRecorder::game>(this); }
    GMAPI::PlayerCallback playerCallback() { return GMAPI::PlayerCallback::bind<&OutcomeRecorder::player>(this); }
    GMAPI::BanCallback banCallback() { return GMAPI::BanCallback::bind<&OutcomeRecorder::ban>(this); }
    std::vector<HeardOutcome> heard;
};

// One roster row, written as a braced list. The field order is the order of those lists, so moving
// a field changes the meaning of the rows that use it.
struct RosterEntry
{
    int64_t id;
    const char* name;
    uint8_t slot;
    Msg::PlayerState state;
    // A plain number that FillPlayer casts to Msg::SlotType; the rows here use 1 for the member in
    // a private slot and 0 for the others.
    uint32_t slotType;
    uint16_t teamIndex;
    uint16_t teamId;
};

inline void FillPlayer(Msg::ReplicatedGamePlayer& player, const RosterEntry& entry)
{
    player.setPlayerId(entry.id);
    player.setPersonaName(entry.name);
    player.setSlotId(entry.slot);
    player.setPlayerState(entry.state);
    player.setSlotType(Msg::SlotType(entry.slotType));
    player.setTeamIndex(entry.teamIndex);
    player.setTeamId(entry.teamId);
    // Derived from the id, so a test can work it out again: 70001 gives 210003.
    player.setExternalId(uint64_t(entry.id) * 3);
    player.setUserValue(0x656E5553u);
    // The IP member is made active first, because the next line dereferences it.
    player.getPlayerNetworkAddress().switchActiveMember(kIpAddressMember);
    // The slot is added to the base, so slot 2 gives 0x0A000002. Players with the same slot number
    // share an address, as the host and the queued member of the usual game do with slot 0.
    player.getPlayerNetworkAddress().getIpAddress()->setIp(0x0A000000u + uint32_t(entry.slot));
}

inline void AddRosterPlayer(Msg::ReplicatedGamePlayerList& roster, const RosterEntry& entry)
{
    Msg::ReplicatedGamePlayer* player = roster.pullBack();
    // ASSERT_NE returns from this helper alone. The calling test carries on, already marked as
    // failed, with a shorter roster.
    ASSERT_NE(player, nullptr);
    FillPlayer(*player, entry);
}

inline void AddGameTeam(Msg::ReplicatedGameData& data, uint16_t id, uint16_t capacity)
{
    Msg::TeamCapacity* team = data.getTeamCapacities().pullBack();
    ASSERT_NE(team, nullptr);
    team->setTeamId(id);
    team->setTeamCapacity(capacity);
}

// A game with three teams, id 0x5150, peer-hosted, 6 public and 2 private slots and a queue of 2.
inline void FillGameData(Msg::ReplicatedGameData& data)
{
    data.setGameId(0x5150u);
    data.setGameName("Harbour run");
    data.setGameState(Msg::PRE_GAME);
    data.setGameSettings(0x111u);
    // The two elements must exist before they are assigned by index.
    data.getSlotCapacities().initVector(2);
    data.getSlotCapacities()[0] = 6;
    data.getSlotCapacities()[1] = 2;
    // The public and private slots together, 6 + 2; the two queue places are counted apart.
    data.setMaxPlayerCapacity(8);
    data.setQueueCapacity(2);
    // The two hosts differ on purpose of the data: player 70002 in slot 0 hosts the topology,
    // while the platform host is slot 2, which the usual roster gives to the local racer.
    data.getTopologyHostInfo().setPlayerId(70002);
    data.getTopologyHostInfo().setSlotId(0);
    data.getPlatformHostInfo().setSlotId(2);
    data.setNetworkTopology(CLIENT_SERVER_PEER_HOSTED);
    data.setVoipNetwork(VOIP_PEER_TO_PEER);
    data.setServerGameKey("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    data.setGameProtocolVersionString("dov-1");
    data.setGameReportingId(0x0102030405060708ull);
    data.setSecondaryName("Dock side");
    data.setOptionFlag(true);
    // The order of these calls fixes each team's index: 7 is at 0, 0xFFFE at 1 and 9 at 2. Roster
    // rows name a team by both index and id, so the two must keep agreeing.
    AddGameTeam(data, 7, 3);
    AddGameTeam(data, 0xFFFE, 2);
    AddGameTeam(data, 9, 4);
}

class OnlineGameScene
{
public:
    // With loggedIn the racer is logged in before the API exists. With false a test can call logIn
    // later, and the API then hears the login itself.
    explicit OnlineGameScene(uint32_t maxGames = 4, bool loggedIn = true)
    {
        EXPECT_TRUE(netConn.started());
        FenraHub::InitParameters parameters = TestHubParameters();
        // The games here are made with the network counted as measured.
        parameters.measureNetwork = 0;
        EXPECT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
        users = hub->getUserManager();
        if (loggedIn)
            logIn();
        service = std::make_unique<FakeService>();
        addGameManagerComponent(*service);
        // The cast relies on component 4 being the one added just above; notifications to the API
        // are sent under the same number.
        proxy = static_cast<GameManagerComponent*>(service->getComponent(4));
        GMAPI::GameManagerApiParams params;
        params.mNetworkAdapter = &adapter;
        params.mMaxGames = maxGames;
        params.mGameProtocolVersionString = "dov-1";
        // The wiring gives the API the fake service and its scheduler, so a test decides when
        // replies and scheduled callbacks arrive.
        api = std::make_unique<GMAPI::GameManagerApi>(hub, params, GMAPI::GameManagerApi::kMemoryGroup,
                                                      GMAPI::GameManagerApi::Wiring{service.get(), &service->getScheduler()});
    }
    // A game is erased from the API only if the API holds this very object under its id. Another
    // object under the same id is left to the API.
    ~OnlineGameScene()
    {
        // The scene's own games leave the API before they go.
        for (const auto& game : games)
            if (api != nullptr && api->getGame(game->getId()) == game.get())
                api->eraseGame(game->getId());
        games.clear();
        // The API goes before the service and scheduler it was wired to, and both go before the
        // hub.
        api.reset();
        service.reset();
        FenraHub::destroy(hub);
        // Memory taken from the hub's allocator must be back by now, so a leak in a test shows up
        // here.
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    OnlineGameScene(const OnlineGameScene&) = delete;
    OnlineGameScene& operator=(const OnlineGameScene&) = delete;

    // The local racer logs in: the API hears user 0 pass 7 and reach 11.
    void logIn()
    {
        LoginManager* login = hub->getLoginManager(0);
        EXPECT_TRUE(Testing::OpenScriptedSession(hub, 0, int64_t(kLocalRacer), kLocalName));
        login->changeState(11, 0, 0);
    }

    // Makes a game without a notification. The scene owns it, and the pointer holds until destroy
    // or the scene's end; later calls may grow the vector but do not move the games, since it
    // stores pointers.
    GMAPI::Game* make(const Msg::ReplicatedGameData& data, const Msg::ReplicatedGamePlayerList& roster,
                      uint32_t setupMember = Msg::kDatalessSetupContextMember)
    {
        Msg::GameSetupReason context(kTemporaryMemoryGroup);
        context.switchActiveMember(setupMember);
        games.push_back(std::make_unique<GMAPI::Game>(api.get(), data, roster, context, GMAPI::GameManagerApi::kMemoryGroup));
        return games.back().get();
    }
    // The usual game: the local racer in slot 2 on team 7, the topology host in slot 0 on team 9,
    // a private member in slot 5 and one in the queue.
    GMAPI::Game* makeUsual(GameNetworkTopology topology = CLIENT_SERVER_PEER_HOSTED,
                           Msg::GameState state = Msg::PRE_GAME)
    {
        Msg::ReplicatedGameData data(kTemporaryMemoryGroup);
        FillGameData(data);
        // Set after FillGameData, which would otherwise overwrite both with its own values.
        data.setNetworkTopology(topology);
        data.setGameState(state);
        Msg::ReplicatedGamePlayerList roster(kTemporaryMemoryGroup);
        AddRosterPlayer(roster, {kLocalRacer, kLocalName, 2, Msg::ACTIVE_CONNECTED, 0, 0, 7});
        AddRosterPlayer(roster, {70002, "Plover", 0, Msg::ACTIVE_CONNECTING, 0, 2, 9});
        AddRosterPlayer(roster, {70003, "Tern", 5, Msg::ACTIVE_MIGRATING, 1, 2, 9});
        // 0xFFFF as index and id matches none of the three teams, as fits a member still waiting
        // in the queue.
        AddRosterPlayer(roster, {70004, "Avocet", 0, Msg::QUEUED, 0, 0xFFFF, 0xFFFF});
        return make(data, roster);
    }
    // Ends one game early; a pointer the scene does not own is ignored.
    void destroy(GMAPI::Game* game)
    {
        for (auto it = games.begin(); it != games.end(); ++it)
            if (it->get() == game)
            {
                // The erase invalidates the iterator, so the loop has to stop here.
                games.erase(it);
                return;
            }
    }

    // Declared first and so destroyed last, after the members that may still hand memory back.
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    FenraHub* hub = nullptr;
    UserManager* users = nullptr;
    std::unique_ptr<FakeService> service;
    GameManagerComponent* proxy = nullptr;
    RecordingAdapter adapter;
    std::unique_ptr<GMAPI::GameManagerApi> api;
    // Holds what make built. Games the API sets up from notifications are not in here and are
    // found through the API.
    std::vector<std::unique_ptr<GMAPI::Game>> games;
    OutcomeRecorder outcomes;
};
// What the API told the title and its listeners.
struct Heard
{
    uint32_t error;
    uint32_t jobId;
    GMAPI::Game* game;
    std::string text;
};

class ApiCallbacks : public GMAPI::GameManagerApiListener
{
public:
    // The dash marks an entry of the create callback, which has no text, and tells it from a join
    // with an empty one.
    void created(uint32_t error, uint32_t jobId, GMAPI::Game* game) { heard.push_back({error, jobId, game, "-"}); }
    void joined(uint32_t error, uint32_t jobId, GMAPI::Game* game, const char* text)
    {
        heard.push_back({error, jobId, game, text});
    }
    GMAPI::CreateGameCallback create() { return GMAPI::CreateGameCallback::bind<&ApiCallbacks::created>(this); }
    GMAPI::JoinGameCallback join() { return GMAPI::JoinGameCallback::bind<&ApiCallbacks::joined>(this); }
    // Keeps the id and not the pointer, which would dangle once the game is gone.
    void onGameDestructing(GMAPI::GameManagerApi*, GMAPI::Game* game) override { destructing.push_back(game->getId()); }
    void onMatchmakingSessionFinished(uint32_t result, GMAPI::MatchmakingSession* session, GMAPI::Game*) override
    {
        finished.push_back({result, session->getSessionId()});
    }
    std::vector<Heard> heard;
    std::vector<uint32_t> destructing;
    std::vector<std::pair<uint32_t, uint32_t>> finished;
};

// A fixed group identity that a test can look for in a decoded request.
class TestGroup final : public GMAPI::ObjectIdSource
{
public:
    FenraObjectId getObjectId() const override
    {
        FenraObjectId id;
        id.id = 0x1234;
        id.type = {30, 2};
        return id;
    }
};

// The API after the local racer logged in, with the adapter's address set and a listener.
class ApiScene
{
public:
    explicit ApiScene(uint32_t maxGames = 2) : scene(maxGames, false)
    {
        scene.adapter.localAddress.switchActiveMember(kIpAddressMember);
        scene.adapter.localAddress.getIpAddress()->setIp(0x7F000001u);
        scene.adapter.localAddress.getIpAddress()->setPort(3659);
        scene.api->addListener(&callbacks);
        // The login comes last, so whatever the API does on hearing it finds the address and the
        // listener in place.
        scene.logIn();
    }
    GMAPI::GameManagerApi& api() { return *scene.api; }
    FakeService& service() { return *scene.service; }
    size_t sent() const { return scene.service->requests().size(); }
    const FakeService::Request& request(size_t index) const { return scene.service->requests()[index]; }

    // A set-up notification of the usual game under the id: the local racer in slot 2 (its
    // state given), the topology host (the local racer when asked) and a queued member.
    void setUp(uint32_t gameId, uint32_t contextMember, Msg::DatalessContext dataless, bool localHosts,
               Msg::PlayerState localState = Msg::ACTIVE_CONNECTING, GameNetworkTopology topology = CLIENT_SERVER_PEER_HOSTED,
               uint32_t contextValue = 0)
    {
        Msg::NotifyGameSetup setup(kTemporaryMemoryGroup);
        FillGameData(setup.getGameData());
        setup.getGameData().setGameId(gameId);
        setup.getGameData().setNetworkTopology(topology);
        // Id and slot change together to agree with the rows below: 70001 in slot 2 or 70002 in
        // slot 0.
        setup.getGameData().getTopologyHostInfo().setPlayerId(localHosts ? kLocalRacer : 70002);
        setup.getGameData().getTopologyHostInfo().setSlotId(localHosts ? 2 : 0);
        AddRosterPlayer(setup.getGameRoster(), {kLocalRacer, kLocalName, 2, localState, 0, 0, 7});
        AddRosterPlayer(setup.getGameRoster(), {70002, "Plover", 0, Msg::ACTIVE_CONNECTED, 0, 2, 9});
        AddRosterPlayer(setup.getGameRoster(), {70004, "Avocet", 0, Msg::QUEUED, 0, 0xFFFF, 0xFFFF});
        setup.getSetupReason().switchActiveMember(contextMember);
        // A getter may give null when its context is not the active one, so the chosen context is
        // filled and the rest are passed over.
        if (auto* context = setup.getSetupReason().getDatalessSetupContext(); context != nullptr)
            context->setSetupContext(dataless);
        // contextValue goes to the reset value or to the matchmaking session id, whichever context
        // is active.
        if (auto* reset = setup.getSetupReason().getResetDedicatedServerSetupContext(); reset != nullptr)
            reset->setValue(contextValue);
        if (auto* matchmaking = setup.getSetupReason().getMatchmakingSetupContext(); matchmaking != nullptr)
            matchmaking->setSessionId(contextValue);
        scene.service->notify(4, 20, setup);
    }
    // The reply to the last request, with the game id where the reply has one.
    template <class Response> void reply(uint32_t gameId, size_t index)
    {
        // The request is picked by index and its own job id pairs the reply with it.
        Response response(kTemporaryMemoryGroup);
        response.setGameId(gameId);
        ASSERT_TRUE(scene.service->reply(request(index).jobId, &response));
    }

    OnlineGameScene scene;
    ApiCallbacks callbacks;
};

// Passes a null game on as a null player, so a lookup can be chained and asserted once.
inline GMAPI::Player* LocalOf(GMAPI::Game* game)
{
    return game != nullptr ? game->getLocalPlayer() : nullptr;
}

} // namespace Fenra::Testing
