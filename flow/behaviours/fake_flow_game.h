#pragma once
// Test stand-ins for what the flow behaviours reach: a network module with its request pool,
// results by id and cancel list; the system, peripherals, players and race-car modules with the
// inboxes the behaviours post to; and a game side behind the flow's links that keeps plain values
// and records every call. One instance at a time; it publishes itself on construction and puts
// the directory and the links back when it goes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "flow/behaviours/flow_game_links.h"
#include "network/network_module.h"

class SystemModule;
struct lua_State;
class PeripheralsModule;
class RaceCarModule;
namespace VX::Player
{
class PlayerModule;
}

namespace online_test
{
class ScriptedOnlineGame;
}

class FakeNetwork
{
public:
    struct Request
    {
        uint32_t kind;
        uint32_t id;
        std::vector<uint8_t> bytes;
    };

    FakeNetwork();
    ~FakeNetwork();
    FakeNetwork(const FakeNetwork&) = delete;
    FakeNetwork& operator=(const FakeNetwork&) = delete;

    // The requests the pool holds, in posting order.
    std::vector<Request> Requests() const;
    // The last request of that kind; null when none was sent.
    const Request* Last(uint32_t kind) const;
    // Answers the request of that id.
    void Complete(uint32_t id, uint32_t error);
    // Fills the pool up to its 16 requests, so the next start fails.
    void FillPool();
    // Online: the module's game service is seated in a game of the game manager, which a
    // scripted service sets up (the local host, or a remote one; the local player an admin or
    // not). Offline: the game and its hub go.
    void SetOnline(bool online, bool host = false, bool admin = false, uint32_t gameId = 0x5150);
    // The game manager's word that the current game's attribute changed (seated online first
    // when there is no game).
    void SetGameAttribute(const char* name, const char* value);

    NetworkModule module;
    NetworkModuleInput input;
    NetworkModuleState state{&module};

private:
    void* m_saved[2] = {};
    std::unique_ptr<online_test::ScriptedOnlineGame> m_online;
};

class FakeFlowGame
{
public:
    FakeFlowGame();
    ~FakeFlowGame();
    FakeFlowGame(const FakeFlowGame&) = delete;
    FakeFlowGame& operator=(const FakeFlowGame&) = delete;

    // Whether a call of that text (name and arguments, as recorded) was made; how often.
    bool Called(const std::string& call) const;
    uint32_t Count(const std::string& call) const;
    // The calls whose text starts with the prefix, in order.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
    void Record(std::string call) { calls.push_back(std::move(call)); }

    // The commands posted to an inbox: their ids in posting order, and one command's bytes.
    std::vector<uint32_t> PostedIds(InboxSlot slot) const;
    template <class Command> const Command* Posted(InboxSlot slot, uint32_t index) const
    {
        const ModuleCommandBuffer* inbox = Inbox(slot);
        return inbox != nullptr && int32_t(index) < inbox->GetCount()
                   ? static_cast<const Command*>(inbox->GetEntry(int32_t(index)).data)
                   : nullptr;
    }
    void ClearPosts();

    // The game side's values.
    bool challengeActive = false;
    uint32_t currentChallengeId = 0;
    uint32_t selectedChallengeId = 0;
    uint32_t loadingLayout = 0;
    bool participating = false;
    // When not empty: the competitors that take part (else the local one when participating).
    std::vector<int32_t> participants;
    int32_t endReason = -1;
    bool restartPending = false;
    float targetProximity = 0.0f;
    bool blitzhunt = false;
    uint32_t gameModeState = 0;
    // Playlist id -> challenge ids of its events.
    struct Playlist
    {
        uint32_t id;
        uint32_t maxPlayers;
        std::vector<uint32_t> events;
    };
    std::vector<Playlist> playlists;
    int32_t localCompetitor = 0;
    bool localCop = false;
    int64_t localRaceTimeUs = 0;
    bool anyCompetitorActive = false;
    uint32_t selectedStartPoint = 0;
    uint32_t selectedStartSide = 0;
    // Start point id -> {first, second} spawn values, in list order.
    struct StartPoint
    {
        uint32_t id;
        uint32_t first;
        uint32_t second;
    };
    std::vector<StartPoint> startPoints;
    int32_t roadRulesResult = -1;
    uint32_t selectedPlaylist = 0;
    uint32_t selectedCarTier = 0;
    uint64_t pendingJoinUserId = 0;
    bool acceptedInvite = false;
    uint64_t acceptedInviteGameId = 0;
    bool loadingScreenShowing = false;
    uint32_t loadingMask = 0;
    uint32_t loadingLayouts[32] = {};
    // The road-rules queue's capacity and the handles it and the other queues hold.
    uint32_t roadRulesCapacity = 4;
    std::vector<int32_t> queuedHandles;
    std::vector<int32_t> roadRulesQueue;
    std::vector<std::string> queueNames;
    std::vector<std::string> pausedQueues;
    int32_t nextHandle = 100;
    std::vector<std::string> openContexts;
    uint8_t settings[32] = {};
    const char* worldName = nullptr;
    float handbrakeFloor = -1.0f;
    bool requestUnbind = false;
    int32_t cameraView = 99;
    bool cameraActive = false;
    int32_t localPlayerIndex = 0;
    uint32_t lobbyVisibility = 0;
    bool lobbyLocked = false;
    uint32_t launchCounter = 0;
    uint32_t lobbyPhaseString = 0;
    uint32_t nextChallengeId = 0;
    uint32_t spawnPosition = 0;
    bool spawnSet = false;
    int32_t gridSlot = -7;
    bool messagesPaused = false;
    // The script host's slots as the fake hands them out (-1 once `freeSlots` is 0).
    struct ScriptSlot
    {
        uint32_t state = 1;
        lua_State* thread = nullptr;
        bool unloaded = false;
    };
    std::vector<ScriptSlot> scriptSlots;
    uint32_t freeSlots = 64;
    bool fullRate = false;

    std::vector<std::string> calls;

    FakeNetwork network;
    std::unique_ptr<SystemModule> system;
    std::unique_ptr<PeripheralsModule> peripherals;
    std::unique_ptr<VX::Player::PlayerModule> players;
    std::unique_ptr<RaceCarModule> raceCars;

private:
    const ModuleCommandBuffer* Inbox(InboxSlot slot) const;

    ModuleHandle m_systemHandle;
    ModuleHandle m_peripheralsHandle;
    ModuleHandle m_playersHandle;
    ModuleHandle m_raceCarHandle;
    std::unique_ptr<ModuleCommandBufferStorage<64, 8192>> m_inboxes[5];
    FlowGameLinks m_savedLinks;
    void* m_savedInboxes[5] = {};
    void* m_savedHandles[4] = {};
};
