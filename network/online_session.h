#pragma once
#include <cstdint>

#include "core/memory/allocator.h"
#include "network/request_router.h"
#include "network/services/association_list_service.h"
#include "network/services/game_service.h"
#include "network/services/simple_services.h"

class MemoryHeap;
class ModuleCommandBuffer;
class NetworkMessageChannels;
class NetworkModule;
class RecordList;
struct TelemetryEventQueue;
namespace Fenra
{
class FenraHub;
namespace FenraNetworkAdapter
{
class ConnApiAdapter;
}
} // namespace Fenra

// What the session reads of the modules above the network module, filled in by the application.
// A null link answers the neutral value beside it.
struct OnlineSessionLinks
{
    // The network-player word of the player module's record of that game player index: 1 for a
    // remote player the player slots announced, 0 for a local one; null, or no record: 0.
    uint32_t (*networkPlayerWord)(uint32_t playerIndex) = nullptr;
    // The system module's frame time in seconds times its time scale; null: 0.
    float (*frameSeconds)() = nullptr;
    // The language manager's four-character code of the current language, first character in the
    // high byte; null or 0: the hub's own default.
    uint32_t (*localeWord)() = nullptr;
    // The game player index of this machine's player: the players module's local player record
    // of game logic's local player index; null: 0.
    int32_t (*localGamePlayerIndex)() = nullptr;
};

// The session's allocator: the module's heap while the session is prepared, else the general
// store. Every block is aligned for any object the online client makes.
class SessionAllocator final : public IAllocator
{
public:
    void SetHeap(MemoryHeap* heap) { m_heap = heap; }
    MemoryHeap* GetHeap() const { return m_heap; }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t alignment,
                   uint32_t alignmentOffset) override;
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override;
    void Free(void* pointer, uint32_t size) override;

private:
    MemoryHeap* m_heap = nullptr;
};

// The session with the online services: the hub and the nine online services, each prepared and
// shut down stepwise.
class OnlineSession
{
public:
    static constexpr uint32_t kServiceCount = 9;
    static constexpr uint32_t kKindCount = 66;
    static constexpr uint32_t kDoneStep = 11;
    static constexpr uint32_t kNoEnvironment = 5;
    static constexpr uint32_t kVersionBytes = 64;
    // With every remote player's peer link lost for this long, the connection is dropped.
    static constexpr uint64_t kLostPeersMicroseconds = 50000000;
    static constexpr uint32_t kLostPeersReason = 0x40050000;

    explicit OnlineSession(NetworkModule* owner);
    virtual ~OnlineSession();
    OnlineSession(const OnlineSession&) = delete;
    OnlineSession& operator=(const OnlineSession&) = delete;

    // Steps 0 to 11, each storing its number before it runs so that a failed step is retried.
    bool Prepare(MemoryHeap* heap, uint32_t environment);
    // The hub's update, then the services' events and results into the module's lists.
    void EarlyUpdate(ModuleCommandBuffer& eventList, ModuleCommandBuffer& resultList, NetworkMessageChannels& channels);
    // The requests of the session's kinds to their services (the hub made first), the cancels to
    // every service, the game service's late update, the telemetry events and the lost-peers rule.
    void LateUpdate(const ModuleCommandBuffer& requests, const uint32_t* cancelIds, uint32_t cancelCount,
                    const RecordList& outgoing, uint64_t muteMask, uint64_t unmuteMask,
                    const TelemetryEventQueue& telemetry, const NetworkMessageChannels& channels);
    bool Shutdown();
    void Release();

    // The hub, made before the first request a session service handles (only when there is none;
    // a failure leaves everything as it was and the next request tries again), its connection
    // adapter, and every service told in router order.
    void InitOnlineHub();
    // Every service told last to first, the hub destroyed, the adapter freed.
    void ShutdownOnlineHub();
    // Where the hub looks for the redirector; an empty host: the environment's own.
    void SetRedirector(const char* host, uint32_t port);
    // The one address (host order) the peer sockets bind on; 0: every address.
    void SetPeerAddress(uint32_t address);
    // The demangling service the peer connections ask (a host and the port of its web service),
    // for hubs made from now on; an empty host: the environment's own.
    void SetDemangler(const char* host, uint32_t port);
    // The address the peer sockets bind on now: the one set, else the socket layer's own.
    uint32_t PeerBindAddress() const;

    // The nine services in the order the router takes them.
    void GetRouterOrder(OnlineService* (&services)[kServiceCount]);

    const char* GetClientVersion() const { return clientVersion; }
    const char* GetVersionTag() const { return versionTag; }
    uint64_t GetLostPeersTimer() const { return lostPeersTimer; }
    Fenra::FenraHub* GetHub() const { return hub; }
    uint32_t GetHubRequests() const { return m_hubRequests; }

    RequestRouter router;
    NetworkModule* module;
    // The hub's connection adapter, owned; made with the hub.
    Fenra::FenraNetworkAdapter::ConnApiAdapter* connectionAdapter = nullptr;
    ConnectionService connection;
    LoginService login;
    GameService game;
    MessagingService messaging;
    TelemetryService telemetry;
    UtilService util;
    AssociationListService associationList;
    StatsService stats;
    LockerService locker;
    // The session's allocator: the module's heap while the session is prepared.
    MemoryHeap* allocator = nullptr;
    SessionAllocator sessionAllocator;
    Fenra::FenraHub* hub = nullptr;
    uint32_t prepareState = 0;
    uint32_t shutdownState = 0;
    uint32_t environment = kNoEnvironment;
    char clientVersion[kVersionBytes] = {};
    char versionTag[kVersionBytes] = {};
    uint64_t lostPeersTimer = 0;
    OnlineSessionLinks links;

private:
    void ApplyLostPeersRule();
    uint32_t m_hubRequests = 0;
    char m_redirectorHost[256] = {};
    uint32_t m_redirectorPort = 0;
    uint32_t m_peerAddress = 0;
    char m_demanglerHost[32] = {};
    uint32_t m_demanglerPort = 0;
    bool m_noticeShown = false;
    static void PrintNotice(const char* text, void* context);
    void ForgetSessionAllocator();
};
