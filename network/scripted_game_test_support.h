#pragma once
// For tests: a network module's game service on a hub of its own whose game manager is answered
// by a scripted service instead of a server. Local user 0 is logged in; the game manager API is
// registered with the hub before the service hears of the hub, so every call of the service goes
// to the script. Seat() joins a game by id through the service, as kind 24 does, and the script
// sets the game up: the service then holds a real game of the game manager, with its players in
// the slots. The game changes through the game manager's own notifications. It needs no test
// framework, so fuzz harnesses use it too; Ready() tells whether the hub came up.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "network/network_module.h"
#include "network/online_game_requests.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/fake_service.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_test_support.h"
#include "online/gamemanager/api/game.h"
#include "online/gamemanager/api/game_manager_api.h"
#include "online/gamemanager/api/recording_mesh_adapter.h"
#include "online/gamemanager/api/player.h"
#include "online/gamemanager/component/gamemanager_component.h"

namespace online_test
{
namespace GM = Fenra::GameManager;

struct OnlineGameMember
{
    int64_t id;
    const char* name;
    uint8_t slot;
};
// The game the script sets up: the local player first (slot `localSlot`), then the others.
struct OnlineGameSetup
{
    uint32_t gameId = 0x5150;
    Fenra::GameNetworkTopology topology = Fenra::PEER_TO_PEER_FULL_MESH;
    GM::GameState state = GM::PRE_GAME;
    // Public: the join bits and the two bits of every game.
    uint32_t settings = 0x11F;
    uint8_t localSlot = 0;
    // The topology host; 0 names the local player.
    int64_t hostId = 0;
    bool localAdmin = false;
    uint16_t capacities[2] = {6, 2};
    std::vector<OnlineGameMember> others;
    std::vector<std::pair<std::string, std::string>> attributes;
};

class ScriptedOnlineGame
{
public:
    using Member = OnlineGameMember;
    using Setup = OnlineGameSetup;

    static constexpr int64_t kLocalId = 0x5000000000000003ll;
    static constexpr const char* kLocalName = "Ann";

    explicit ScriptedOnlineGame(NetworkModule& module, const char* protocolVersion = "Retail-0.2")
        : m_module(module)
    {
        // The module runs first: its start-up prepares the game service, which forgets any game.
        while (!module.IsRunning())
            module.Prepare(NetworkModule::kChannelCount);
        Fenra::FenraHub::InitParameters parameters = Fenra::Testing::TestHubParameters();
        parameters.measureNetwork = 0;
        // The networking SDK may have been started before (then it stays as it was).
        if (Fenra::FenraHub::initialize(&m_hub, parameters, &m_allocator, nullptr, nullptr) != 0)
        {
            Fenra::FenraHub::destroy(m_hub);
            m_hub = nullptr;
            return;
        }
        // The script's jobs wait in a scheduler of their own that outlives the hub (the API still
        // calls the script while the hub destroys it); the hub's idle pass runs it.
        m_service = std::make_unique<Fenra::Testing::FakeService>(m_jobs, 0);
        m_hub->addIdler(&m_jobs);
        Fenra::addGameManagerComponent(*m_service);
        Fenra::GMAPI::GameManagerApiParams params;
        params.mNetworkAdapter = &m_adapter;
        params.mGameProtocolVersionString = protocolVersion;
        // Made and registered the way the hub frees its APIs.
        void* memory = Fenra::allocateInMemoryGroup(Fenra::GMAPI::GameManagerApi::kMemoryGroup,
                                                    uint32_t(sizeof(Fenra::GMAPI::GameManagerApi)));
        m_api = new (memory)
            Fenra::GMAPI::GameManagerApi(m_hub, params, Fenra::GMAPI::GameManagerApi::kMemoryGroup,
                                         Fenra::GMAPI::GameManagerApi::Wiring{m_service.get(), &m_jobs});
        m_hub->registerApi(Fenra::GMAPI::kGameManagerApiId, m_api);
        // Logged in after: the API hears user 0 come up and installs its handlers.
        m_ready = Fenra::Testing::OpenScriptedSession(m_hub, 0, kLocalId, kLocalName);
        m_hub->getLoginManager(0)->changeState(11, 0, 0);
        // The connection holds the service's ping sites, as a search needs.
        Fenra::QosConfigInfo qos(Fenra::kTemporaryMemoryGroup);
        m_hub->getConnectionApi()->getNetworkInfoReporter().start(qos,
                                                                  Fenra::NetworkInfoReporter::Completion());
        // The session's hub from now on: it idles it, and no request makes another.
        module.session.hub = m_hub;
        module.session.game.OnHubCreated(m_hub, &module.session.sessionAllocator, nullptr);
    }
    ~ScriptedOnlineGame()
    {
        if (m_hub != nullptr && m_module.session.hub == m_hub)
        {
            m_module.session.game.OnHubDestroyed(m_hub, &m_module.session.sessionAllocator);
            m_module.session.hub = nullptr;
            Fenra::FenraHub::destroy(m_hub);
        }
        m_service.reset();
    }
    ScriptedOnlineGame(const ScriptedOnlineGame&) = delete;
    ScriptedOnlineGame& operator=(const ScriptedOnlineGame&) = delete;

    // Joins the game by id through the game service and sets it up; false when the service
    // holds no game after it.
    bool Seat(const Setup& setup = Setup{})
    {
        if (!m_ready)
            return false;
        m_gameId = setup.gameId;
        JoinGameByIdMessage join{};
        join.header.requestId = 0x7E000000u + m_seats++;
        join.gameId = setup.gameId;
        GameService& game = m_module.session.game;
        game.HandleRequest(&join, sizeof join);
        const uint32_t jobId = m_service->lastJobOf(4, 9);
        GM::JoinGameResponse response(Fenra::kTemporaryMemoryGroup);
        response.setGameId(setup.gameId);
        if (jobId == 0 || !m_service->reply(jobId, &response))
            return false;
        Idle();
        SetUp(setup, GM::kDatalessSetupContextMember);
        return game.GetGame() != nullptr;
    }

    // The game manager's set-up of the game: for a join (the dataless context) or for the
    // matchmaking session of that id, which ends with `result`.
    void SetUp(const Setup& setup, uint32_t contextMember, uint32_t sessionId = 0, uint32_t result = 0)
    {
        m_gameId = setup.gameId;
        GM::NotifyGameSetup notification(Fenra::kTemporaryMemoryGroup);
        GM::ReplicatedGameData& data = notification.getGameData();
        data.setGameId(setup.gameId);
        data.setGameName("Harbour run");
        data.setGameState(setup.state);
        data.setGameSettings(setup.settings);
        data.getSlotCapacities().initVector(2);
        data.getSlotCapacities()[0] = setup.capacities[0];
        data.getSlotCapacities()[1] = setup.capacities[1];
        data.setMaxPlayerCapacity(8);
        data.setNetworkTopology(setup.topology);
        data.setVoipNetwork(Fenra::VOIP_PEER_TO_PEER);
        data.setGameProtocolVersionString("Retail-0.2");
        const int64_t host = setup.hostId != 0 ? setup.hostId : kLocalId;
        data.getTopologyHostInfo().setPlayerId(host);
        uint8_t hostSlot = setup.localSlot;
        for (const Member& m : setup.others)
            if (m.id == host)
                hostSlot = m.slot;
        data.getTopologyHostInfo().setSlotId(hostSlot);
        if (setup.localAdmin)
            *data.getAdminPlayerList().pullBack() = kLocalId;
        for (const auto& attribute : setup.attributes)
            data.getGameAttribs().insert(attribute.first.c_str())->set(attribute.second.c_str());
        AddMember(notification.getGameRoster(), {kLocalId, kLocalName, setup.localSlot});
        for (const Member& m : setup.others)
            AddMember(notification.getGameRoster(), m);
        notification.getSetupReason().switchActiveMember(contextMember);
        if (auto* join = notification.getSetupReason().getDatalessSetupContext(); join != nullptr)
            join->setSetupContext(GM::JOIN_GAME_SETUP_CONTEXT);
        if (auto* search = notification.getSetupReason().getMatchmakingSetupContext(); search != nullptr)
        {
            search->setSessionId(sessionId);
            search->setMatchmakingResult(GM::MatchmakingResult(result));
        }
        m_service->notify(4, 20, notification);
        // The mesh comes up at once: the set-up completes.
        if (Fenra::GMAPI::Game* made = m_api->getGame(setup.gameId); made != nullptr)
            m_adapter.tell([&](Fenra::NetworkMeshAdapterListener* listener)
                           { listener->networkMeshCreated(made, Fenra::NetworkAdapterError(0)); });
        // The host finalizes the game's creation first.
        if (const uint32_t finalize = m_service->lastJobOf(4, 15); finalize != 0 && finalize != m_finalized)
        {
            m_finalized = finalize;
            m_service->reply(finalize, nullptr);
        }
        Idle();
    }

    // The game manager's word that the game's attribute changed.
    void SetGameAttribute(const char* name, const char* value)
    {
        GM::NotifyGameAttribChange change(Fenra::kTemporaryMemoryGroup);
        change.setGameId(m_gameId);
        change.getGameAttribs().insert(name)->set(value);
        m_service->notify(4, 80, change);
    }
    // The same for a player of the game, by user id.
    void SetPlayerAttribute(int64_t playerId, const char* name, const char* value)
    {
        GM::NotifyPlayerAttribChange change(Fenra::kTemporaryMemoryGroup);
        change.setGameId(m_gameId);
        change.setPlayerId(playerId);
        change.getPlayerAttribs().insert(name)->set(value);
        m_service->notify(4, 90, change);
    }
    void SetState(GM::GameState state)
    {
        GM::NotifyGameStateChange change(Fenra::kTemporaryMemoryGroup);
        change.setGameId(m_gameId);
        change.setNewGameState(state);
        m_service->notify(4, 100, change);
    }
    // The game manager's word that the local player was taken out of the game, which then goes.
    void Remove()
    {
        GM::NotifyPlayerRemoved removed(Fenra::kTemporaryMemoryGroup);
        removed.setGameId(m_gameId);
        removed.setPlayerId(kLocalId);
        removed.setReason(GM::PLAYER_LEFT);
        m_service->notify(4, 40, removed);
        Idle();
    }
    // The hub came up and local user 0 is logged in.
    bool Ready() const { return m_ready; }
    // Runs the hub's scheduled callbacks, as the module's early update does.
    void Idle() { m_hub->idle(); }

    // The game player index of the member of that user id in the slots; -1 when none.
    int32_t IndexOf(int64_t userId) const
    {
        return m_module.GetPlayerSlots().IndexOfPlayerId(uint64_t(userId));
    }

    Fenra::Testing::FakeService& Service() { return *m_service; }
    Fenra::GMAPI::GameManagerApi& Api() { return *m_api; }
    Fenra::FenraHub* Hub() { return m_hub; }
    Fenra::GMAPI::Game* Game() { return m_module.session.game.GetGame(); }

private:
    // The online client's allocator table as it was, emptied for the hub to fill with the test's
    // allocator, and put back when the game's hub has gone.
    class SavedMemoryGroups
    {
    public:
        SavedMemoryGroups()
        {
            for (uint32_t slot = 0; slot < Fenra::kMemoryGroupSlots; ++slot)
            {
                m_saved[slot] = Fenra::getMemoryGroupAllocator(Fenra::MemoryGroup(slot));
                Fenra::FenraHub::setAllocator(Fenra::MemoryGroup(slot), nullptr);
            }
        }
        ~SavedMemoryGroups()
        {
            for (uint32_t slot = 0; slot < Fenra::kMemoryGroupSlots; ++slot)
                Fenra::FenraHub::setAllocator(Fenra::MemoryGroup(slot), m_saved[slot]);
        }
        SavedMemoryGroups(const SavedMemoryGroups&) = delete;
        SavedMemoryGroups& operator=(const SavedMemoryGroups&) = delete;

    private:
        IAllocator* m_saved[Fenra::kMemoryGroupSlots] = {};
    };

    // A connected member of the roster on the loopback.
    static void AddMember(GM::ReplicatedGamePlayerList& roster, const Member& m)
    {
        GM::ReplicatedGamePlayer* player = roster.pullBack();
        if (player == nullptr)
            return;
        player->setPlayerId(m.id);
        player->setPersonaName(m.name);
        player->setSlotId(m.slot);
        player->setPlayerState(GM::ACTIVE_CONNECTED);
        player->setSlotType(GM::SLOT_PUBLIC);
        player->getPlayerNetworkAddress().switchActiveMember(Fenra::kIpAddressMember);
        player->getPlayerNetworkAddress().getIpAddress()->setIp(0x7F000001u);
    }

    NetworkModule& m_module;
    SavedMemoryGroups m_groups;
    Fenra::Testing::ScopedNetConn m_netConn;
    Fenra::Testing::CountingAllocator m_allocator;
    Fenra::Testing::RecordingAdapter m_adapter;
    Fenra::FenraHub* m_hub = nullptr;
    Fenra::FenraJobScheduler m_jobs;
    std::unique_ptr<Fenra::Testing::FakeService> m_service;
    Fenra::GMAPI::GameManagerApi* m_api = nullptr;
    uint32_t m_gameId = 0;
    uint32_t m_seats = 0;
    uint32_t m_finalized = 0;
    bool m_ready = false;
};
} // namespace online_test
