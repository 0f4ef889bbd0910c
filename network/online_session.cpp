/*
 * Runs the online services as one unit: it creates the hub when a request first needs it, routes
 * requests and cancels to the services, and collects their results and events. Prepare and
 * Shutdown go through numbered steps and are called again until they return true. EarlyUpdate
 * idles the hub and empties the pending tables, while LateUpdate dispatches the posted requests.
 * The hub and its connection adapter are shared with the services, so teardown tells the services
 * first, then destroys the hub and the adapter, and drops the heap last.
 */
#include "network/online_session.h"

#include <cstdio>
#include <new>

#include "app/modules/module_command_buffer.h"
#include "core/memory/memory_heap.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/memory_groups.h"
#include "online/client/core/rpc_job.h"
#include "online/client/network/conn_api_adapter.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer.h"
#include "network/peer_ports.h"

namespace
{
// The online client's trace goes nowhere in this game.
void QuietTrace(const char*, void*) {}

// The hook through which a build configuration may replace a setting text; this game has none,
// so the text stays as it is.
void OfferConfigurationOverride(const char* name, char* text, uint32_t capacity)
{
    (void)name, (void)text, (void)capacity;
}

// What the hub is told about this game.
constexpr const char* kHubClientName = "PRV Blitzhunt";
constexpr const char* kHubSkuId = "KlKEQIMw";
constexpr const char* kHubServiceName = "prv-2011-pc";
// The hub's environment by the session's environment index.
constexpr uint32_t kHubEnvironments[] = {3, 0, 0, 1, 2};
// The alignment used when a caller names none.
constexpr uint32_t kSessionAlignment = 16;

// Some session requests are the HTTP manager's: they need no hub.
bool NeedsHub(uint32_t kind)
{
    // Kinds 29 to 33 are the exceptions: 28 and 34 need the hub, 29 and 33 do not.
    return kind < 29 || kind > 33;
}
} // namespace

void* SessionAllocator::Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t alignment,
                                 uint32_t alignmentOffset)
{
    (void)tag, (void)flags, (void)alignmentOffset;
    const uint32_t align = alignment > kSessionAlignment ? alignment : kSessionAlignment;
    if (m_heap != nullptr)
        return m_heap->Allocate(size, align);
    return ::operator new(size != 0 ? size : 1, std::align_val_t(kSessionAlignment), std::nothrow);
}

void* SessionAllocator::Allocate(uint32_t size, const char* tag, uint32_t flags)
{
    return Allocate(size, tag, flags, kSessionAlignment, 0);
}

// The heap set at this moment decides how the block is released, so a block must be freed under
// the same heap it was taken from. This is why Shutdown clears the heap only after the hub and the
// adapter are gone.
void SessionAllocator::Free(void* pointer, uint32_t size)
{
    (void)size;
    if (pointer == nullptr)
        return;
    if (m_heap != nullptr)
        m_heap->Free(pointer);
    else
        ::operator delete(pointer, std::align_val_t(kSessionAlignment));
}

OnlineSession::OnlineSession(NetworkModule* owner) : module(owner)
{
    Fenra::setRpcTraceHook(QuietTrace, nullptr);
    login.SetTelemetry(&telemetry);
    // The friends list tells the game service whom to look up for the games its friends are in.
    associationList.SetFriendGameHook(&game);
}

// The services are members and still alive while this body runs, so the hub can be taken down
// through them before the router lets go.
OnlineSession::~OnlineSession()
{
    ShutdownOnlineHub();
    router.Release();
}

// The one order shared by router setup and hub creation; hub teardown walks it backwards.
void OnlineSession::GetRouterOrder(OnlineService* (&services)[kServiceCount])
{
    OnlineService* order[kServiceCount] = {&connection, &login, &game,          &util,  &messaging,
                                           &stats,      &associationList, &locker, &telemetry};
    for (uint32_t i = 0; i < kServiceCount; ++i)
        services[i] = order[i];
}

// Falls through all its steps in one call. A router that cannot start returns false with the step
// still 0, so the next call begins again; once done, further calls just return true.
bool OnlineSession::Prepare(MemoryHeap* heap, uint32_t environmentIndex)
{
    switch (prepareState)
    {
    case 0:
    {
        // Gives "Retail-0.2", the tag handed to the game service in step 4.
        std::snprintf(versionTag, sizeof versionTag, "%s-%s", "Retail", "0.2");
        OfferConfigurationOverride("clientversion", versionTag, sizeof versionTag);
        std::snprintf(clientVersion, sizeof clientVersion, "%s", "2.0");
        environment = environmentIndex;
        OnlineService* services[kServiceCount];
        GetRouterOrder(services);
        if (!router.Init(heap, services, kServiceCount, kKindCount))
            return false;
    }
        [[fallthrough]];
    case 1:
        prepareState = 1;
        allocator = heap;
        sessionAllocator.SetHeap(heap);
        // Steps 2 to 10: the services' own start, in router order. None of these has work to do
        // before its online component is in place.
        [[fallthrough]];
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
        // A step is the service's place in router order plus 2: the game service is at index 2 and
        // so has step 4, the friends list at index 6 has step 8. Coming from step 1, the loop
        // starts at 2.
        for (uint32_t step = prepareState < 2 ? 2 : prepareState; step <= 10; ++step)
        {
            prepareState = step;
            // The game service's games carry the version tag as their protocol version.
            if (step == 4)
                game.Prepare(versionTag);
            if (step == 5)
                util.Prepare();
            if (step == 6)
                messaging.Prepare();
            if (step == 8)
                associationList.pending.Reset();
        }
        [[fallthrough]];
    default:
        prepareState = kDoneStep;
        return true;
    }
}

// The updates that can finish requests run before the pending tables are emptied, so their answers
// go out in the same frame.
void OnlineSession::EarlyUpdate(ModuleCommandBuffer& eventList, ModuleCommandBuffer& resultList,
                                NetworkMessageChannels& channels)
{
    // Before the hub's callbacks can seat this machine's player.
    game.playerSlots.localPlayerIndex = links.localGamePlayerIndex;
    // The online client does its work and makes its callbacks inside this call, so it precedes
    // every move out of the pending tables.
    if (hub != nullptr)
        hub->idle();
    connection.EarlyUpdate();
    // MoveInto takes the result list first, the reverse of this method's own parameter order.
    connection.pending.MoveInto(resultList, eventList);
    login.pending.MoveInto(resultList, eventList);
    game.EarlyUpdate(channels);
    game.pending.MoveInto(resultList, eventList);
    // These services have no early update here; only their finished records are collected.
    OnlineService* rest[] = {&util, &messaging, &stats, &associationList, &locker, &telemetry};
    for (OnlineService* service : rest)
        service->pending.MoveInto(resultList, eventList);
}

// Works in a fixed order: new requests, cancels, the game's outgoing data, telemetry, then the
// check for lost peers.
void OnlineSession::LateUpdate(const ModuleCommandBuffer& requests, const uint32_t* cancelIds, uint32_t cancelCount,
                               const RecordList& outgoing, uint64_t muteMask, uint64_t unmuteMask,
                               const TelemetryEventQueue& telemetryEvents, const NetworkMessageChannels& channels)
{
    for (int32_t i = 0; i < requests.GetCount(); ++i)
    {
        const RecordEntry& entry = requests.GetEntry(i);
        // A record too short to hold a kind is looked up under this value instead of being read
        // past its end.
        uint32_t kind = 0xFFFFFFFFu;
        if (entry.data != nullptr && entry.size >= 4)
            kind = *static_cast<const uint32_t*>(entry.data);
        // Skipped before the hub check, so a kind no service carries out never causes a hub to be
        // made.
        if (router.GetService(kind) == nullptr)
            continue;
        if (hub == nullptr && NeedsHub(kind))
            InitOnlineHub();
        // Dispatched even when the hub could not be made, so a service must be ready to handle a
        // request while the hub is null.
        router.Dispatch(entry.data, entry.size);
    }
    // Comes after the dispatch, so a cancel posted in the same frame as its request finds that
    // request already with its service.
    for (uint32_t i = 0; cancelIds != nullptr && i < cancelCount; ++i)
        router.CancelAll(cancelIds[i]);
    game.LateUpdate(outgoing, channels, muteMask, unmuteMask);
    telemetry.SendEvents(telemetryEvents);
    ApplyLostPeersRule();
}

// Leaves a game of two or more players once every peer link has been down for
// kLostPeersMicroseconds without a break. A single live link, a missing game or fewer than two
// players sets the time back to zero.
void OnlineSession::ApplyLostPeersRule()
{
    if (!game.HasCurrentGame() || game.playerSlots.CountPlayers() < 2)
    {
        lostPeersTimer = 0;
        return;
    }
    for (uint32_t index = 0; index < GamePlayerSlots::kSlots; ++index)
    {
        // Without the callback each word reads 0, so no slot can stop the count.
        const uint32_t word = links.networkPlayerWord != nullptr ? links.networkPlayerWord(index) : 0;
        if (word != 0 && !game.playerSlots.HasLinkDropped(int32_t(index)))
        {
            lostPeersTimer = 0;
            return;
        }
    }
    const double seconds = links.frameSeconds != nullptr ? double(links.frameSeconds()) : 0.0;
    // Adds the frame in whole microseconds, so 0.5 seconds adds 500000. A zero or negative time
    // adds nothing; a negative one has no valid conversion to the unsigned count.
    if (seconds > 0.0)
        lostPeersTimer += uint64_t(seconds * 1000000.0);
    if (lostPeersTimer >= kLostPeersMicroseconds)
    {
        if (hub != nullptr && hub->getConnectionApi() != nullptr)
            hub->getConnectionApi()->disconnect(kLostPeersReason);
        // Dropped once; the count starts again should the game stay.
        lostPeersTimer = 0;
    }
}

// Kept for the next hub creation; a hub that already exists is not told. A null host becomes the
// empty text and a long one is cut to the buffer.
void OnlineSession::SetRedirector(const char* host, uint32_t port)
{
    std::snprintf(m_redirectorHost, sizeof m_redirectorHost, "%s", host != nullptr ? host : "");
    m_redirectorPort = port;
}

void OnlineSession::SetPeerAddress(uint32_t address)
{
    m_peerAddress = address;
}

// Read when the connection adapter is configured, so it has to be set before the hub is made.
void OnlineSession::SetDemangler(const char* host, uint32_t port)
{
    std::snprintf(m_demanglerHost, sizeof m_demanglerHost, "%s", host != nullptr ? host : "");
    m_demanglerPort = port;
}

// The address asked for wins; otherwise the local one is queried, and 0 stands for a failed query.
uint32_t OnlineSession::PeerBindAddress() const
{
    if (m_peerAddress != 0)
        return m_peerAddress;
    uint8_t local[8] = {};
    if (SocketInfo(nullptr, NetSelector("ladr"), 0, local, sizeof local) != 0)
        return 0;
    // The four address bytes follow the family and port and are put together highest first: 1, 2,
    // 3, 4 give 0x01020304.
    return uint32_t(local[4]) << 24 | uint32_t(local[5]) << 16 | uint32_t(local[6]) << 8 | uint32_t(local[7]);
}

// A plain callback for the hub, which gets the session back through the context. Once a notice has
// been printed the flag silences later ones.
void OnlineSession::PrintNotice(const char* text, void* context)
{
    auto* session = static_cast<OnlineSession*>(context);
    if (session == nullptr || session->m_noticeShown || text == nullptr)
        return;
    session->m_noticeShown = true;
    std::printf("%s\n", text);
}

// Makes the hub, picks the peer ports, builds the adapter from them and then informs the services.
// The member is set only on success, so after a failure the session still counts as having no hub.
void OnlineSession::InitOnlineHub()
{
    // Counts the calls, including those that fail or find a hub in place.
    ++m_hubRequests;
    if (hub != nullptr)
        return;
    Fenra::FenraHub::InitParameters parameters;
    std::snprintf(parameters.clientName, sizeof parameters.clientName, "%s", kHubClientName);
    std::snprintf(parameters.clientVersion, sizeof parameters.clientVersion, "%s", clientVersion);
    std::snprintf(parameters.clientSkuId, sizeof parameters.clientSkuId, "%s", kHubSkuId);
    std::snprintf(parameters.serviceName, sizeof parameters.serviceName, "%s", kHubServiceName);
    parameters.environment = kHubEnvironments[0];
    // A language without a region code keeps the hub's default.
    if (const uint32_t locale = links.localeWord != nullptr ? links.localeWord() : 0; locale != 0)
        parameters.locale = locale;
    parameters.extraFlag = 1;
    parameters.extraNumber = 100;
    std::snprintf(parameters.redirectorAddress, sizeof parameters.redirectorAddress, "%s", m_redirectorHost);
    parameters.redirectorPort = m_redirectorPort;
    Fenra::FenraHub* made = nullptr;
    if (Fenra::FenraHub::initialize(&made, parameters, &sessionAllocator, &OnlineSession::PrintNotice, this) != 0)
    {
        // Nothing of it stays; the next request tries again.
        Fenra::FenraHub::destroy(made);
        ForgetSessionAllocator();
        return;
    }
    hub = made;
    Fenra::FenraNetworkAdapter::ConnApiAdapterConfig config;
    config.linkOption = 1000;
    config.maxClients = 9;
    config.maxTunnels = 9;
    std::snprintf(config.demanglerHost, sizeof config.demanglerHost, "%s", m_demanglerHost);
    config.demanglerPort = uint16_t(m_demanglerPort);
    // The peer sockets go on the one address asked for; ports another game of this machine holds
    // give way to the next free ones, which the hub reports as this game's.
    if (m_peerAddress != 0)
        SocketControl(nullptr, NetSelector("ladr"), int32_t(m_peerAddress), nullptr, nullptr);
    // The ports must be settled before the adapter is built, since it receives its configuration
    // at construction. The pair is the game port first, then the hub's port, which comes back as
    // the tunnel port.
    const PeerPorts ports = PickPeerPorts({config.gamePort, hub->getGamePort()}, PeerBindAddress());
    hub->setGamePort(ports.tunnel);
    config.gamePort = ports.game;
    // The memory comes from the session allocator, so teardown has to call the destructor and free
    // the block itself. Without memory the services are handed a null adapter.
    void* place = sessionAllocator.Allocate(sizeof(Fenra::FenraNetworkAdapter::ConnApiAdapter), "ConnApiAdapter", 0);
    connectionAdapter = place != nullptr ? new (place) Fenra::FenraNetworkAdapter::ConnApiAdapter(config) : nullptr;
    OnlineService* services[kServiceCount];
    GetRouterOrder(services);
    // Last, when the hub, its ports and the adapter are in place.
    for (OnlineService* service : services)
        service->OnHubCreated(hub, &sessionAllocator, connectionAdapter);
}

// Clears just the slots that hold this session's allocator; slots set to another one stay as they
// are.
void OnlineSession::ForgetSessionAllocator()
{
    // The online client's allocator table must not keep a session that may go.
    for (uint32_t slot = 0; slot < Fenra::kMemoryGroupSlots; ++slot)
        if (Fenra::getMemoryGroupAllocator(Fenra::MemoryGroup(slot)) == &sessionAllocator)
            Fenra::FenraHub::setAllocator(Fenra::MemoryGroup(slot), nullptr);
}

// Undoes InitOnlineHub in reverse and does nothing without a hub, so the destructor, Shutdown and
// Release can each call it.
void OnlineSession::ShutdownOnlineHub()
{
    if (hub == nullptr)
        return;
    OnlineService* services[kServiceCount];
    GetRouterOrder(services);
    // The index is tested before it is lowered, so the unsigned count ends at service 0 without
    // wrapping.
    for (uint32_t i = kServiceCount; i-- > 0;)
        services[i]->OnHubDestroyed(hub, &sessionAllocator);
    Fenra::FenraHub::destroy(hub);
    hub = nullptr;
    // The trace hook the hub was given points at this session: back to the quiet one.
    Fenra::setRpcTraceHook(QuietTrace, nullptr);
    // After the hub and the services, which were given this adapter.
    if (connectionAdapter != nullptr)
    {
        connectionAdapter->~ConnApiAdapter();
        sessionAllocator.Free(connectionAdapter, sizeof(Fenra::FenraNetworkAdapter::ConnApiAdapter));
        connectionAdapter = nullptr;
    }
    ForgetSessionAllocator();
}

// Each step is recorded before its work. When a service is not finished the method returns false,
// and the next call resumes at that same service without repeating the earlier ones.
bool OnlineSession::Shutdown()
{
    switch (shutdownState)
    {
    case 0:
    case 1:
        shutdownState = 1;
        [[fallthrough]];
    case 2:
        shutdownState = 2;
        if (!locker.Shutdown())
            return false;
        [[fallthrough]];
    case 3:
        shutdownState = 3;
        if (!stats.Shutdown())
            return false;
        [[fallthrough]];
    case 4:
        shutdownState = 4;
        if (!util.Shutdown())
            return false;
        [[fallthrough]];
    case 5:
        shutdownState = 5;
        if (!game.Shutdown())
            return false;
        [[fallthrough]];
    case 6:
        shutdownState = 6;
        if (!login.Shutdown())
            return false;
        [[fallthrough]];
    case 7:
        shutdownState = 7;
        // Reached only when the services above have finished, as their last work may still need
        // the hub.
        ShutdownOnlineHub();
        [[fallthrough]];
    case 8:
        shutdownState = 8;
        // Nothing taken from the heap through the session may be left by now.
        allocator = nullptr;
        sessionAllocator.SetHeap(nullptr);
        [[fallthrough]];
    case 9:
        shutdownState = 9;
        environment = kNoEnvironment;
        [[fallthrough]];
    case 10:
        shutdownState = 10;
        router.Release();
        [[fallthrough]];
    default:
        shutdownState = kDoneStep;
        return true;
    }
}

// The direct way down: it does not wait for services to finish as Shutdown does. The hub goes
// first because its teardown still calls the services and frees the adapter through the heap.
void OnlineSession::Release()
{
    ShutdownOnlineHub();
    connection.Release();
    login.Release();
    game.Release();
    messaging.Release();
    stats.Release();
    associationList.Release();
    locker.Release();
    telemetry.Release();
    util.Release();
    allocator = nullptr;
    sessionAllocator.SetHeap(nullptr);
    // Both step counters return to the start, so the session can be prepared and shut down again.
    prepareState = 0;
    shutdownState = 0;
    hub = nullptr;
    lostPeersTimer = 0;
    environment = kNoEnvironment;
}
