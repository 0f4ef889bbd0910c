/*
 * Carries game and voice traffic for game meshes over the connection manager of the network SDK.
 * Each mesh accepted by initNetworkMesh gets a MeshConnectionGroup, found by mesh pointer in
 * m_groups, which holds its manager and client table. Setup fills that table, sends the manager
 * its settings as four-letter controls and then connects. Link changes come back through the
 * static onConnApiEvent, while messages are pulled by idle, and both end in listener calls. The
 * groups share one tunnel, one voice relay and one configuration, and the voice module is shared
 * by the whole process. Call initialize before creating meshes; destroy undoes both.
 */
#include "online/client/network/conn_api_adapter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "netsdk/base/net_conn.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_string.h"
#include "netsdk/game/comm_udp.h"
#include "netsdk/game/net_game_link.h"
#include "netsdk/game/proto_tunnel.h"
#include "netsdk/voip/voip.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/locale_texts.h"
#include "online/client/messages/user_session_messages.h"
#include "online/client/network/voip_tunnel_host.h"
#include "online/client/usermanager/user_manager.h"

namespace Fenra::FenraNetworkAdapter
{
namespace
{
// The voice module is the process's: how many adapters use the one an adapter started.
uint32_t g_voiceUsers = 0;
// True from a successful VoipStartup by an adapter until the last counted adapter stops voice.
// While it is false, g_voiceUsers stays 0.
bool g_voiceStartedByAdapter = false;

constexpr uint32_t kEnvironmentDevelopment = 0;

// Names the topologies in which a server can stand apart from the players. Whether it really does
// also depends on serverNotPeer, which serverOutsideList adds.
bool DedicatedOrFailover(GameNetworkTopology topology)
{
    return topology == CLIENT_SERVER_DEDICATED || topology == PEER_TO_PEER_MAVRENCAST_FAILOVER;
}

// Translates the manager's game flags into the flags listeners receive. The two bits are mapped
// one by one, so other manager bits are dropped.
uint32_t ConnectionFlagsOf(uint8_t gameFlags)
{
    return ((gameFlags & kConnApiFlagDemangled) != 0 ? NetworkMeshAdapterListener::kFlagDemangled : 0u) |
           ((gameFlags & kConnApiFlagServer) != 0 ? NetworkMeshAdapterListener::kFlagThroughServer : 0u);
}

// The IPv4 address of a server address union that holds a plain address, else 0.
uint32_t ServerAddressOf(const NetworkAddress* address)
{
    const IpAddress* ip = address != nullptr ? address->getIpAddress() : nullptr;
    return ip != nullptr ? ip->getIp() : 0;
}

// A missing attribute and a malformed one both give 0, which applyPortsAndTunnel takes as no port.
uint16_t AttributePort(const NetworkMesh* mesh, const char* key)
{
    const TdfString* value = mesh->getMeshAttributes().find(key);
    return value != nullptr ? ParseAttributePort(value->c_str()) : 0;
}

void* SdkAllocatorData()
{
    return getMemoryGroupAllocator(ConnApiAdapter::kAdapterMemoryGroup);
}
} // namespace

// Accepts a whole decimal number from 1 to 65535 and gives 0 for everything else. "3659" gives
// 3659, while "0", "65536", "80x" and " 80" all give 0.
uint16_t ParseAttributePort(const char* text)
{
    // strtoul would skip leading blanks and accept a sign, so the first character has to be a
    // digit.
    if (text == nullptr || text[0] < '0' || text[0] > '9')
        return 0;
    // strtoul sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good port.
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // end stops at the first character that is not a digit. Anything but the terminator there
    // means trailing text, as in "80x".
    if (errno != 0 || *end != '\0' || value == 0 || value > 65535)
        return 0;
    return uint16_t(value);
}

ConnApiAdapter::ConnApiAdapter(const ConnApiAdapterConfig& config)
{
    // Copies the caller's settings. The hub, listener lists, local address and persona name are
    // filled in later by initialize.
    static_cast<ConnApiAdapterConfig&>(m_config) = config;
}

ConnApiAdapter::~ConnApiAdapter()
{
    destroy(0);
    if (m_config.hub != nullptr)
        m_config.hub->getScheduler().removeJobsForProvider(this);
}

// Directs the SDK's allocations to kSdkMemoryGroup until the matching NetMemGroupPop. The pop is
// left to the caller, so a return between the two would leave the group pushed.
void ConnApiAdapter::pushSdkGroup() const
{
    NetMemGroupPush(kSdkMemoryGroup, reinterpret_cast<uintptr_t>(SdkAllocatorData()));
}

// The order matters: startVoice passes on the formatted local address, and scheduleHeadsetJob does
// nothing until the hub is stored.
void ConnApiAdapter::initialize(FenraHub* hub)
{
    m_config.hub = hub;
    m_config.listeners = &m_listeners;
    m_config.groupListeners = &m_groupListeners;
    LocalAddrFormatHex(m_config.localAddress);
    // Without a logged-in user the name stays empty: the manager then knows no own entry.
    const User* local = hub != nullptr && hub->getUserManager() != nullptr ? hub->getUserManager()->getLocalUser(0)
                                                                           : nullptr;
    NetStrNzCpy(m_config.personaName, local != nullptr ? local->getName() : "", sizeof m_config.personaName);
    startVoice();
    scheduleHeadsetJob(0);
    // headsetJob works with 1 for present and 2 for absent. 0 equals neither, so its first
    // complete run reports the headset whatever its state.
    m_lastHeadsetState = 0;
    m_initialized = 1;
}

// Passing this as the provider lets destroy remove a pending call with removeJobsForProvider, so
// that the job does not run on an adapter that was shut down.
void ConnApiAdapter::scheduleHeadsetJob(uint32_t delay)
{
    if (m_config.hub == nullptr)
        return;
    m_config.hub->getScheduler().scheduleDeferredCall(nullptr, Functor<>::bind<&ConnApiAdapter::headsetJob>(this),
                                                       this, delay);
}

// Starts the voice module if nobody has, or joins one that another adapter started. With two
// adapters the count goes to 1 and then 2, and the module ends when the second of them stops. A
// module started elsewhere is used but not counted.
void ConnApiAdapter::startVoice()
{
    if (m_voiceStarted)
        return;
    pushSdkGroup();
    if (g_voiceUsers == 0 && VoipGetRef() == nullptr)
        if (VoipRefT* voice = VoipStartup(int32_t(m_config.maxClients), 1))
        {
            VoipSetLocalUser(voice, m_config.localAddress);
            g_voiceStartedByAdapter = true;
        }
    NetMemGroupPop();
    if (g_voiceStartedByAdapter)
    {
        ++g_voiceUsers;
        m_voiceCounted = true;
    }
    // Set even when no module came up: it records that this adapter went through the start, and
    // makes a second call do nothing.
    m_voiceStarted = 1;
}

// Gives back this adapter's use of the module. The decrement stands last in the condition, so it
// happens just for an adapter that was counted, and the count cannot fall below zero.
void ConnApiAdapter::stopVoice()
{
    if (!m_voiceStarted)
        return;
    // Only an adapter that counted itself gives a use back, so one that found the module running
    // elsewhere never stops it under the others.
    if (g_voiceStartedByAdapter && m_voiceCounted && --g_voiceUsers == 0)
    {
        VoipShutdown(VoipGetRef());
        g_voiceStartedByAdapter = false;
    }
    m_voiceCounted = false;
    m_voiceStarted = 0;
}

// Compares the headset state with the last one seen, updates the user's hardware flags on a change
// and queues itself again. Polling therefore costs a flag update only when the headset comes or
// goes.
void ConnApiAdapter::headsetJob()
{
    FenraHub* hub = m_config.hub;
    UserManager* users = hub != nullptr ? hub->getUserManager() : nullptr;
    VoipRefT* voice = VoipGetRef();
    // Leaving here also skips the rescheduling at the end, so polling stops until initialize
    // queues the job again.
    if (voice == nullptr || !m_voiceStarted || users == nullptr || users->getLocalUser(0) == nullptr)
        return;
    const bool present = (uint32_t(VoipLocalFlags(voice)) & kHeadsetPresentBit) != 0;
    const uint32_t state = present ? 1 : 2;
    if (state != m_lastHeadsetState)
    {
        if (UpdateHardwareFlagsRequest* request = users->getHardwareFlags(0))
        {
            TdfBitfield& flags = request->getHardwareFlags();
            // Bit 0 carries the headset and the other bits are kept. Flags of 6 become 7 when a
            // headset appears and go back to 6 when it is removed.
            flags.setBits(present ? flags.getBits() | 1u : flags.getBits() & ~1u);
            users->updateHardwareFlags(0);
        }
        m_lastHeadsetState = state;
    }
    // The default delay is set first, so the job has a rate even when the hub has no connection
    // API to ask.
    int32_t rate = int32_t(kHeadsetRateMs);
    if (hub->getConnectionApi() != nullptr)
        hub->getConnectionApi()->getConfigInt("voipHeadsetUpdateRate", &rate);
    scheduleHeadsetJob(uint32_t(rate));
}

bool ConnApiAdapter::hasNetworkMesh(const NetworkMesh* mesh) const
{
    return findGroup(mesh) != nullptr;
}

// More than a getter: for an address pair it opens the tunnel on the internal port and may rewrite
// the ports. The result points at the connection API's own address object, so a correction made
// here is seen by everyone who reads it there.
const NetworkAddress* ConnApiAdapter::getLocalAddress()
{
    ConnectionApi* api = m_config.hub != nullptr ? m_config.hub->getConnectionApi() : nullptr;
    if (api == nullptr)
        return nullptr;
    NetworkAddress& local = api->getLocalAddress();
    IpPairAddress* pair = local.getIpPairAddress();
    if (pair != nullptr && openTunnel(pair->getInternalAddress().getPort()))
    {
        // The tunnel takes another port when the one asked for is held: the address names the
        // one it holds, so peers reach this machine where it listens.
        const int32_t bound = ProtoTunnelStatus(m_config.tunnel, NetSelector("lprt"), 0, nullptr, 0);
        // Read before the internal port is overwritten, because the external port is compared with
        // the old value.
        const uint16_t asked = pair->getInternalAddress().getPort();
        if (bound > 0 && bound != asked)
        {
            // If 3659 was asked for and 3660 is held, the internal port becomes 3660. An external
            // 3659 follows it, but an external 40000 differs from the internal port and is left
            // alone.
            pair->getInternalAddress().setPort(uint16_t(bound));
            if (pair->getExternalAddress().getPort() == asked)
                pair->getExternalAddress().setPort(uint16_t(bound));
        }
    }
    return &local;
}

// Creates the adapter's single tunnel on first use and reports whether one exists. The port counts
// only for the call that creates it; later calls keep the existing tunnel whatever they ask for.
bool ConnApiAdapter::openTunnel(uint16_t port)
{
    if (m_config.tunnel == nullptr)
    {
        pushSdkGroup();
        m_config.tunnel = ProtoTunnelCreate(int32_t(m_config.maxTunnels), port);
        NetMemGroupPop();
    }
    return m_config.tunnel != nullptr;
}

const NetworkAddress* ConnApiAdapter::getSecondaryAddress() const
{
    // One object for the whole process, built on the first call, so the returned pointer is never
    // null and stays valid until the process ends.
    static const NetworkAddress secondary(kTemporaryMemoryGroup);
    return &secondary;
}

const char* ConnApiAdapter::getVersionInfo() const
{
    return sdkVersionText();
}

// Compares the mesh pointer without reading through it. That lets receiveFrom and idle ask whether
// a mesh is still known after a listener may have ended it. A null mesh is not found, since
// initNetworkMesh refuses to store one.
MeshConnectionGroup* ConnApiAdapter::findGroup(const NetworkMesh* mesh) const
{
    const auto found = m_groups.find(mesh);
    return found != m_groups.end() ? found->second : nullptr;
}

// True when the server has no entry in the client list, which shifts client indices and changes
// where ports and server records come from. The mesh must not be null.
bool ConnApiAdapter::serverOutsideList(const NetworkMesh* mesh) const
{
    return m_config.serverNotPeer && DedicatedOrFailover(mesh->getNetworkTopology());
}

// Closes the gap that a server outside the list leaves in the slot numbers. With the host in slot
// 0, slots 1, 2 and 3 become 0, 1 and 2; with the host in slot 5, slot 4 stays 4 and slot 6
// becomes 5. The host's own slot is not shifted.
uint8_t ConnApiAdapter::clientIndexOf(const NetworkMesh* mesh, uint8_t slot) const
{
    if (serverOutsideList(mesh) && slot > mesh->getTopologyHostSlotId())
        return uint8_t(slot - 1);
    return slot;
}

// Turns a name and address into the record the manager takes. The name's hash becomes clientId,
// which getClient and getEndpointForClient later match on, so all three must hash names the same
// way. An address of an unhandled kind leaves addresses and ports at zero.
void ConnApiAdapter::fillClientInfo(ConnApiClientInfo& info, const char* name, const NetworkAddress* address,
                                    uint8_t clientFlags) const
{
    // connectToEndpoint passes an uninitialized local record, so whatever is not set below must be
    // cleared here.
    std::memset(&info, 0, sizeof info);
    const uint32_t kind = address != nullptr ? address->getActiveMemberIndex() : TdfUnion::kUnset;
    if (kind == kIpPairAddressMember)
    {
        const IpPairAddress* pair = address->getIpPairAddress();
        info.internalAddress = pair->getInternalAddress().getIp();
        info.internalTunnelPort = pair->getInternalAddress().getPort();
        info.externalAddress = pair->getExternalAddress().getIp();
        info.externalTunnelPort = pair->getExternalAddress().getPort();
        // A pair without an external port uses the internal one: internal 3659 with external 0
        // gives 3659 for both.
        if (info.externalTunnelPort == 0)
            info.externalTunnelPort = info.internalTunnelPort;
    }
    else if (kind == kIpAddressMember)
    {
        const IpAddress* ip = address->getIpAddress();
        // A plain address has no separate inner and outer side, so both sides get the same values.
        info.internalAddress = info.externalAddress = ip->getIp();
        info.internalTunnelPort = info.externalTunnelPort = ip->getPort();
    }
    else if (kind == kXboxClientAddressMember)
    {
        const TdfBlob& data = address->getXboxClientAddress()->getAddressData();
        if (data.getSize() >= 4)
        {
            // The first four bytes are the address, highest byte first: 10, 0, 0, 5 gives
            // 0x0A000005. The ports stay 0, and a shorter blob leaves the address 0 as well.
            const uint8_t* bytes = data.getData();
            info.internalAddress = info.externalAddress = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                                                          (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
        }
    }
    const char* persona = name != nullptr ? name : "";
    info.clientId = NetStringHash(persona);
    info.clientFlags = clientFlags;
    // Has to come after the address branches, because the description is the text form of
    // externalAddress.
    SockaddrFormatHex(reinterpret_cast<char*>(info.description), &info.externalAddress);
    NetStrNzCpy(info.name, persona, sizeof info.name);
    // The id is printed as a signed number, so 0xFFFFFFFF becomes "-1".
    NetSnzPrintf(info.uniqueName, sizeof info.uniqueName, "%d", int32_t(info.clientId));
}

// Rebuilds the table from the active players, each placed at its client index rather than packed.
// Entries in between may be empty, and they stay zeroed.
void ConnApiAdapter::buildClientTable(MeshConnectionGroup* group) const
{
    const NetworkMesh* mesh = group->mesh;
    group->clientCount = 0;
    std::memset(group->clients, 0, sizeof group->clients);
    const uint16_t count = mesh->getActivePlayerCount();
    for (uint16_t i = 0; i < count; ++i)
    {
        const MeshEndpoint* endpoint = mesh->getActivePlayerByIndex(i);
        if (endpoint == nullptr)
            continue;
        // The table has 32 entries; an endpoint beyond them gets none.
        const uint8_t index = clientIndexOf(mesh, endpoint->getSlotId());
        if (index >= MeshConnectionGroup::kClientEntries)
            continue;
        fillClientInfo(group->clients[index], endpoint->getName(), endpoint->getNetworkAddress(),
                       endpoint->getSlotType() != 0 ? 2 : 1);
        // clientCount is the highest used index plus one, not the number of players: entries at 0
        // and 3 give 4.
        if (index + 1u > group->clientCount)
            group->clientCount = index + 1u;
    }
    // A dedicated server treated as a peer gets an entry of its own here, taken from the mesh's
    // host data. If the user manager does not know the host id, the name is empty.
    if (mesh->getNetworkTopology() == CLIENT_SERVER_DEDICATED && !m_config.serverNotPeer)
    {
        const uint8_t index = clientIndexOf(mesh, mesh->getTopologyHostSlotId());
        if (index >= MeshConnectionGroup::kClientEntries)
            return;
        UserManager* users = m_config.hub != nullptr ? m_config.hub->getUserManager() : nullptr;
        const User* server = users != nullptr ? users->lookupUserById(mesh->getTopologyHostId()) : nullptr;
        fillClientInfo(group->clients[index], server != nullptr ? server->getName() : "",
                       mesh->getHostNetworkAddress(), 1);
        if (index + 1u > group->clientCount)
            group->clientCount = index + 1u;
    }
}

void ConnApiAdapter::applyDemangling(MeshConnectionGroup* group)
{
    const NetworkMesh* mesh = group->mesh;
    // This changes the adapter's shared configuration, not a copy for the mesh, which is why the
    // method is not const.
    if (serverOutsideList(mesh) && mesh->getVoipTopology() != VOIP_PEER_TO_PEER)
        m_config.demangle = 0;
    ConnApiControl(group->connApi, NetSelector("mngl"), m_config.demangle, 0, nullptr);
    if (!m_config.demangle)
        return;
    // A configured demangler wins, then the development one in the development environment. In
    // other cases no "dsrv" is sent and the manager keeps the server it has.
    if (m_config.demanglerHost[0] != '\0')
        ConnApiControl(group->connApi, NetSelector("dsrv"), m_config.demanglerPort, 0, m_config.demanglerHost);
    else if (m_config.hub != nullptr && m_config.hub->getParameters().environment == kEnvironmentDevelopment)
        ConnApiControl(group->connApi, NetSelector("dsrv"), 0, 0, const_cast<char*>(kDevelopmentDemangler));
}

// Tells the manager whether to link to a server, to the peers or to both. It must run before
// connectMesh, because it may set connectDeferred and because the settings have to be in place
// when the connection starts.
void ConnApiAdapter::applyTopology(MeshConnectionGroup* group) const
{
    const NetworkMesh* mesh = group->mesh;
    ConnApiRefT* api = group->connApi;
    const uint32_t serverAddress = ServerAddressOf(mesh->getHostNetworkAddress());
    const int32_t serverVoice = mesh->getVoipTopology() == VOIP_DEDICATED_SERVER ? 3 : 1;
    char* serverName = const_cast<char*>(mesh->getName());
    // The control takes a 32-bit value, so only the low half of the host id is passed: 0x100000005
    // becomes 5.
    const int32_t hostId = int32_t(uint32_t(mesh->getTopologyHostId() & 0xFFFFFFFFu));
    switch (mesh->getNetworkTopology())
    {
    case CLIENT_SERVER_PEER_HOSTED:
    case PEER_TO_PEER_FULL_MESH:
    case PEER_TO_PEER_PARTIAL_MESH:
        // These topologies have no separate server, so both server controls are cleared. What
        // remains different is "peer": 0 when one player hosts, 1 for the two mesh forms.
        ConnApiControl(api, NetSelector("gsrv"), 0, 0, nullptr);
        ConnApiControl(api, NetSelector("gsv2"), 0, 0, nullptr);
        ConnApiControl(api, NetSelector("peer"), mesh->getNetworkTopology() == CLIENT_SERVER_PEER_HOSTED ? 0 : 1, 0,
                       nullptr);
        break;
    case CLIENT_SERVER_DEDICATED:
        if (m_config.serverNotPeer)
        {
            ConnApiControl(api, NetSelector("gsid"), hostId, 0, nullptr);
            ConnApiControl(api, NetSelector("gsrv"), int32_t(serverAddress), 1, serverName);
            ConnApiControl(api, NetSelector("gsv2"), serverVoice, 0, nullptr);
        }
        else
        {
            // The hosting side does not connect yet. connectMesh returns early while this is set,
            // and the first connectToEndpoint clears it and connects.
            if (mesh->isTopologyHost())
                group->connectDeferred = 1;
            if (m_config.serverMode == 2)
                ConnApiControl(api, NetSelector("phxc"), 1, 0, nullptr);
            ConnApiControl(api, NetSelector("gsrv"), 0, 0, nullptr);
            ConnApiControl(api, NetSelector("gsv2"), 0, 0, nullptr);
        }
        ConnApiControl(api, NetSelector("peer"), 0, 0, nullptr);
        break;
    case PEER_TO_PEER_MAVRENCAST_FAILOVER:
        // Failover sets up the server and also turns "peer" on, so unlike the dedicated case both
        // kinds of link are configured.
        ConnApiControl(api, NetSelector("gsid"), hostId, 0, nullptr);
        ConnApiControl(api, NetSelector("gsrv"), int32_t(serverAddress), 0, serverName);
        ConnApiControl(api, NetSelector("gsv2"), serverVoice, 1, nullptr);
        ConnApiControl(api, NetSelector("peer"), 1, 0, nullptr);
        break;
    default:
        break;
    }
}

// Link mode 0 selects voice links without looking at the voice topology. Mode 1 switches voice
// off, and other modes do so when voice is disabled or this side hosts a dedicated server. In the
// remaining cases the manager's settings are not touched.
void ConnApiAdapter::applyLinkTypes(MeshConnectionGroup* group) const
{
    const NetworkMesh* mesh = group->mesh;
    const bool voiceWanted = mesh->getVoipTopology() != VOIP_DISABLED && group->linkMode != 1;
    const bool serverHost = mesh->getNetworkTopology() == CLIENT_SERVER_DEDICATED && mesh->isTopologyHost();
    if (group->linkMode == 0)
        ConnApiControl(group->connApi, NetSelector("type"), kConnApiLinkVoice, 0, nullptr);
    else if (serverHost || !voiceWanted)
        ConnApiControl(group->connApi, NetSelector("vset"), 0, 0, nullptr);
}

// Chooses the tunnel, game and voice ports, then switches the manager's tunnel on or off. Runs
// from connectMesh, before the manager goes online.
void ConnApiAdapter::applyPortsAndTunnel(MeshConnectionGroup* group)
{
    const NetworkMesh* mesh = group->mesh;
    ConnApiRefT* api = group->connApi;
    // The local address gives the tunnel's port only as an address pair (and opens the tunnel
    // on it); anything else leaves it to the tunnel to take a free one.
    getLocalAddress();
    // Asks for a free port only if getLocalAddress opened no tunnel; otherwise this just confirms
    // the existing one.
    if (!openTunnel(0))
    {
        ConnApiControl(api, NetSelector("tunl"), 0, 0, nullptr);
        return;
    }
    // Each manager gets the same tunnel reference while the adapter keeps ownership, so destroy
    // ends the groups before the tunnel.
    ConnApiControl(api, NetSelector("stun"), 0, 0, m_config.tunnel);
    // If neither branch below applies, the ports stay 0 and the mesh runs without a tunnel.
    int32_t tunnel = 0, game = 0, voice = 0;
    if (serverOutsideList(mesh))
    {
        // With the server outside the list, the tunnel and voice ports come from mesh attributes
        // and the game port from the host's plain address.
        tunnel = AttributePort(mesh, "tprt");
        const NetworkAddress* server = mesh->getHostNetworkAddress();
        const IpAddress* ip = server != nullptr ? server->getIpAddress() : nullptr;
        game = ip != nullptr ? ip->getPort() : 0;
        ConnApiControl(api, NetSelector("gprt"), game, 0, nullptr);
        voice = AttributePort(mesh, "vprt");
        ConnApiControl(api, NetSelector("vprt"), voice, 0, nullptr);
    }
    else if (m_config.queryPorts)
    {
        tunnel = ConnApiStatus(api, NetSelector("tprt"), nullptr, 0);
        game = ConnApiStatus(api, NetSelector("gprt"), nullptr, 0);
        voice = ConnApiStatus(api, NetSelector("vprt"), nullptr, 0);
    }
    // The manager keys a tunnel only from the game's key text and runs without one otherwise, so
    // a game without that text gets no tunnel port and no virtual ports for one.
    const char* key = mesh->getServerGameKey();
    // A negative value is a failed status query and counts as no port, like a missing key.
    if (tunnel < 0 || key == nullptr || key[0] == '\0')
        tunnel = 0;
    ConnApiControl(api, NetSelector("tunl"), tunnel != 0 ? 1 : 0, tunnel, const_cast<char*>(key != nullptr ? key : ""));
    if (tunnel != 0)
    {
        NetConnControl(NetSelector("vadd"), game, 0, nullptr, nullptr);
        if (voice != 0)
            NetConnControl(NetSelector("vadd"), voice, 0, nullptr, nullptr);
    }
}

// Brings the manager online and hands it the client table. Called by initNetworkMesh, and again by
// connectToEndpoint if the first call was deferred.
void ConnApiAdapter::connectMesh(MeshConnectionGroup* group)
{
    if (group->connectDeferred)
        return;
    const NetworkMesh* mesh = group->mesh;
    applyPortsAndTunnel(group);
    const MeshKind kind = mesh->getMeshKind();
    const char* feature = kind == kMeshKindGame        ? "OTN/Fenra/GameManager"
                          : kind == kMeshKindPlayGroup ? "OTN/Fenra/PlayGroup"
                                                       : "OTN/Fenra/Unset";
    pushSdkGroup();
    ConnApiOnline(group->connApi, feature, m_config.personaName, reinterpret_cast<const uint8_t*>(m_config.localAddress));
    ConnApiControl(group->connApi, NetSelector("voip"), int32_t(NetSelector("micr")), 1, nullptr);
    // A server outside the list has no client index of its own, so 0 is passed in its place.
    const int32_t hostIndex = serverOutsideList(mesh) ? 0 : clientIndexOf(mesh, mesh->getTopologyHostSlotId());
    ConnApiConnect(group->connApi, group->clients, int32_t(group->clientCount), hostIndex,
                   clientIndexOf(mesh, mesh->getPlatformHostSlotId()), mesh->getId());
    NetMemGroupPop();
}

// Creates the group and its manager, configures it and connects. Each way out reports once to the
// main listeners through tellMain, whether it succeeded or failed. A mesh that is already known is
// refused and its existing group is left as it was.
void ConnApiAdapter::initNetworkMesh(NetworkMesh* mesh, uint32_t linkMode, uint32_t /*spare*/)
{
    auto tellMain = [this, mesh](NetworkAdapterError error) {
        m_listeners.dispatch<NetworkMeshAdapterListener>(
            [&](NetworkMeshAdapterListener* listener) { listener->networkMeshCreated(mesh, error); });
    };
    if (mesh == nullptr || findGroup(mesh) != nullptr)
    {
        tellMain(NETWORK_ADAPTER_ERR_CANNOT_INIT_NETWORK);
        return;
    }
    void* memory = allocateInMemoryGroup(kAdapterMemoryGroup, uint32_t(sizeof(MeshConnectionGroup)));
    if (memory == nullptr)
    {
        tellMain(NETWORK_ADAPTER_ERR_CANNOT_INIT_NETWORK);
        return;
    }
    MeshConnectionGroup* group = new (memory) MeshConnectionGroup();
    m_groups[mesh] = group;
    group->mesh = mesh;
    // onConnApiEvent is static and gets just the group, so this pointer is its way to the
    // listeners. It points into the adapter, which must outlive the group at the same address.
    group->config = &m_config;
    group->linkMode = linkMode;

    pushSdkGroup();
    group->connApi = ConnApiCreate(m_config.gamePort, int32_t(m_config.maxClients), &ConnApiAdapter::onConnApiEvent,
                                   group, CommUDPConstruct);
    NetMemGroupPop();
    if (group->connApi == nullptr)
    {
        // A group without its manager would only wait to be misused: it goes at once.
        m_groups.erase(mesh);
        m_groupListeners.dispatch<NetworkMeshAdapterListener>([&](NetworkMeshAdapterListener* listener) {
            listener->networkMeshCreated(mesh, NETWORK_ADAPTER_ERR_CANNOT_INIT_NETWORK);
        });
        freeGroup(group);
        tellMain(NETWORK_ADAPTER_ERR_CANNOT_INIT_NETWORK);
        return;
    }
    // Group listeners hear of the mesh once its manager exists but before it is configured and
    // connected, so they can reach it through getConnApi first.
    m_groupListeners.dispatch<NetworkMeshAdapterListener>(
        [&](NetworkMeshAdapterListener* listener) { listener->networkMeshCreated(mesh, NETWORK_ADAPTER_ERR_OK); });
    ConnApiControl(group->connApi, NetSelector("mwid"), int32_t(m_config.linkOption), 0, nullptr);
    ConnApiControl(group->connApi, NetSelector("upnp"), 0, 0, nullptr);
    // The client table has to be complete before connectMesh, which passes it on together with
    // clientCount.
    buildClientTable(group);
    applyDemangling(group);
    applyTopology(group);
    applyLinkTypes(group);
    connectMesh(group);

    const bool servesVoice = mesh->getVoipTopology() != VOIP_DISABLED &&
                             mesh->getNetworkTopology() == CLIENT_SERVER_DEDICATED && mesh->isTopologyHost() &&
                             !m_config.serverNotPeer;
    // One relay serves the whole adapter: a second hosted mesh reuses it, and it lives until
    // destroy. If its memory cannot be had, the mesh is still reported as created.
    if (m_voiceRelay == nullptr && servesVoice)
        if (void* relay = allocateInMemoryGroup(kAdapterMemoryGroup, uint32_t(sizeof(VoipTunnelHost))))
            m_voiceRelay = new (relay)
                VoipTunnelHost(m_config.hub, this, m_config.voicePort, m_config.maxClients, kAdapterMemoryGroup);
    tellMain(NETWORK_ADAPTER_ERR_OK);
}

// Adds one endpoint to a running mesh. Repeated calls for an endpoint the manager already lists
// change nothing.
void ConnApiAdapter::connectToEndpoint(uint32_t, MeshEndpoint* endpoint)
{
    MeshConnectionGroup* group = endpoint != nullptr ? findGroup(endpoint->getMesh()) : nullptr;
    if (group == nullptr)
        return;
    // The deferred connect comes before the lookup below: it hands over the table built at
    // creation, and an endpoint already in it must not be added twice.
    if (group->connectDeferred)
    {
        group->connectDeferred = 0;
        connectMesh(group);
    }
    if (getClient(endpoint) != nullptr)
        return;
    const uint8_t index = clientIndexOf(group->mesh, endpoint->getSlotId());
    // An index beyond the table is ignored here, just as buildClientTable skips it.
    if (index >= MeshConnectionGroup::kClientEntries)
        return;
    ConnApiClientInfo info;
    fillClientInfo(info, endpoint->getName(), endpoint->getNetworkAddress(), endpoint->getSlotType() != 0 ? 2 : 1);
    ConnApiAddClient(group->connApi, &info, index);
}

void ConnApiAdapter::disconnectFromEndpoint(uint32_t, MeshEndpoint* endpoint)
{
    MeshConnectionGroup* group = endpoint != nullptr ? findGroup(endpoint->getMesh()) : nullptr;
    if (group == nullptr)
        return;
    // The flags are read before the removal, since they come from the client record being removed.
    // Without a record, listeners are still told, with flags 0.
    const ConnApiClient* record = getClient(endpoint);
    const uint32_t flags = record != nullptr ? ConnectionFlagsOf(record->gameFlags) : 0;
    ConnApiRemoveClient(group->connApi, endpoint->getName(), clientIndexOf(group->mesh, endpoint->getSlotId()));
    m_listeners.dispatch<NetworkMeshAdapterListener>([&](NetworkMeshAdapterListener* listener) {
        listener->disconnectedFromEndpoint(endpoint, flags, NETWORK_ADAPTER_ERR_OK);
    });
}

// Ends a group that the caller has already taken out of m_groups, so listeners called from here no
// longer find the mesh. The group listeners are told after the disconnect but while the manager
// still exists. The group pointer is invalid afterwards.
void ConnApiAdapter::tearDown(MeshConnectionGroup* group)
{
    NetworkMesh* mesh = group->mesh;
    ConnApiDisconnect(group->connApi);
    ConnApiControl(group->connApi, NetSelector("cbfp"), 0, 0, nullptr);
    m_groupListeners.dispatch<NetworkMeshAdapterListener>(
        [&](NetworkMeshAdapterListener* listener) { listener->networkMeshDestroyed(mesh, NETWORK_ADAPTER_ERR_OK); });
    ConnApiDestroy(group->connApi);
    group->connApi = nullptr;
    freeGroup(group);
}

// The group was built by placement new in this memory group, so its destructor is called by hand
// and the memory goes back to the same group.
void ConnApiAdapter::freeGroup(MeshConnectionGroup* group)
{
    group->~MeshConnectionGroup();
    freeInMemoryGroup(kAdapterMemoryGroup, group);
}

void ConnApiAdapter::destroyNetworkMesh(uint32_t, NetworkMesh* mesh)
{
    if (MeshConnectionGroup* group = findGroup(mesh))
    {
        m_groups.erase(mesh);
        tearDown(group);
    }
    // Sent for an unknown mesh too, so a caller waiting for the end of a mesh gets its answer
    // either way.
    m_listeners.dispatch<NetworkMeshAdapterListener>(
        [&](NetworkMeshAdapterListener* listener) { listener->networkMeshDestroyed(mesh, NETWORK_ADAPTER_ERR_OK); });
}

// Takes everything down in order of use: the groups, the relay, the tunnel their managers were
// given, then voice. Main listeners hear nothing of the meshes ended here; the group listeners do.
// A second call finds nothing left to release.
void ConnApiAdapter::destroy(uint32_t)
{
    // Starts again from begin() each time instead of keeping an iterator, because listeners called
    // by tearDown may change the map.
    while (!m_groups.empty())
    {
        MeshConnectionGroup* group = m_groups.begin()->second;
        m_groups.erase(m_groups.begin());
        tearDown(group);
    }
    if (m_voiceRelay != nullptr)
    {
        m_voiceRelay->~VoipTunnelHost();
        freeInMemoryGroup(kAdapterMemoryGroup, m_voiceRelay);
        m_voiceRelay = nullptr;
    }
    if (m_config.tunnel != nullptr)
    {
        ProtoTunnelDestroy(m_config.tunnel);
        m_config.tunnel = nullptr;
    }
    stopVoice();
    // Shut down until the next initialize: the headset job ends and the hub, which may go
    // before the adapter does, is no longer reached.
    if (m_config.hub != nullptr)
        m_config.hub->getScheduler().removeJobsForProvider(this);
    m_config.hub = nullptr;
    m_initialized = 0;
}

// Nothing has to be prepared, so success is reported at once. An unknown mesh gets no answer.
void ConnApiAdapter::prepareReplay(NetworkMesh* mesh)
{
    if (findGroup(mesh) == nullptr)
        return;
    m_listeners.dispatch<NetworkMeshAdapterListener>(
        [&](NetworkMeshAdapterListener* listener) { listener->replayPrepared(mesh, NETWORK_ADAPTER_ERR_OK); });
}

// Sends the link and voice settings again, for the host of a dedicated mesh whose server counts as
// a peer. The group test comes first, so a null mesh is not read.
void ConnApiAdapter::refreshNetworkMesh(NetworkMesh* mesh)
{
    MeshConnectionGroup* group = findGroup(mesh);
    if (group != nullptr && mesh->isTopologyHost() && mesh->getNetworkTopology() == CLIENT_SERVER_DEDICATED &&
        !m_config.serverNotPeer)
        applyLinkTypes(group);
}

// Copies out the record that holds the game link for an endpoint. In a dedicated topology that is
// the server's record from "gsrv", whichever endpoint was asked for; elsewhere it is the
// endpoint's own list entry.
bool ConnApiAdapter::gameLinkRecord(const MeshConnectionGroup* group, const MeshEndpoint* endpoint,
                                    ConnApiClient& out) const
{
    if (group->mesh->getNetworkTopology() == CLIENT_SERVER_DEDICATED)
        return ConnApiStatus(group->connApi, NetSelector("gsrv"), &out, int32_t(sizeof out)) == 0;
    const ConnApiClient* record = getClient(endpoint);
    if (record == nullptr)
        return false;
    out = *record;
    return true;
}

// Gives null for an unknown endpoint or mesh. Since a record may itself hold no link, callers test
// the result.
NetGameLinkRef* ConnApiAdapter::getGameLink(const MeshEndpoint* endpoint) const
{
    const MeshConnectionGroup* group = endpoint != nullptr ? findGroup(endpoint->getMesh()) : nullptr;
    ConnApiClient record;
    if (group == nullptr || !gameLinkRecord(group, endpoint, record))
        return nullptr;
    return record.gameLink;
}

// Splits the data into packets of at most kPacketPayload bytes and sends them in order. The other
// side does not join them again: receiveFrom passes each packet on as a message of its own.
void ConnApiAdapter::sendToEndpoint(MeshEndpoint* endpoint, const void* data, uint32_t length, bool& reliable)
{
    if (endpoint == nullptr || endpoint->isLocal() || length == 0 || data == nullptr)
        return;
    NetGameLinkRef* link = getGameLink(endpoint);
    if (link == nullptr)
        return;
    // Rounds up: exactly kPacketPayload bytes make one packet, and one byte more makes two, the
    // second carrying a single byte.
    const uint32_t packets = (length + kPacketPayload - 1) / kPacketPayload;
    // Each packet gets room for the timing block and kind byte the link writes behind its payload.
    const uint32_t stride = uint32_t(NetGameSendStride(int32_t(kPacketPayload)));
    uint8_t* buffer = static_cast<uint8_t*>(allocateInMemoryGroup(kAdapterMemoryGroup, packets * stride));
    if (buffer == nullptr)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < packets; ++i)
    {
        NetGamePacket* packet = reinterpret_cast<NetGamePacket*>(buffer + i * stride);
        const uint32_t offset = i * kPacketPayload;
        // Each packet is full except perhaps the last, which takes what is left.
        const uint32_t part = length - offset < kPacketPayload ? length - offset : kPacketPayload;
        packet->length = uint16_t(part);
        packet->kind = reliable ? kReliablePacket : kUnreliablePacket;
        std::memcpy(packet->body, bytes + offset, part);
    }
    for (uint32_t i = 0; i < packets; ++i)
        NetGameLinkSend(link, reinterpret_cast<NetGamePacket*>(buffer + i * stride), 1);
    freeInMemoryGroup(kAdapterMemoryGroup, buffer);
}

void ConnApiAdapter::sendToAll(NetworkMesh* mesh, const void* data, uint32_t length, bool& reliable)
{
    if (findGroup(mesh) == nullptr)
        return;
    const uint16_t count = mesh->getActivePlayerCount();
    // The local player and empty positions are skipped. Each remaining endpoint gets its own split
    // and its own buffer in sendToEndpoint.
    for (uint16_t i = 0; i < count; ++i)
        if (MeshEndpoint* endpoint = mesh->getActivePlayerByIndex(i); endpoint != nullptr && !endpoint->isLocal())
            sendToEndpoint(endpoint, data, length, reliable);
}

void ConnApiAdapter::migrateTopologyHost(uint32_t, NetworkMesh* mesh)
{
    MeshConnectionGroup* group = findGroup(mesh);
    if (group == nullptr)
        return;
    // In a full mesh the manager is not told of the new host. The listeners below are told in any
    // topology.
    if (mesh->getNetworkTopology() != PEER_TO_PEER_FULL_MESH)
        ConnApiMigrateHost(group->connApi, clientIndexOf(mesh, mesh->getTopologyHostSlotId()));
    m_listeners.dispatch<NetworkMeshAdapterListener>(
        [&](NetworkMeshAdapterListener* listener) { listener->topologyHostMigrated(mesh, NETWORK_ADAPTER_ERR_OK); });
}

// The manager is not involved in this change; the listeners are simply told it is done.
void ConnApiAdapter::migratePlatformHost(uint32_t, NetworkMesh* mesh)
{
    if (findGroup(mesh) == nullptr)
        return;
    m_listeners.dispatch<NetworkMeshAdapterListener>(
        [&](NetworkMeshAdapterListener* listener) { listener->platformHostMigrated(mesh, NETWORK_ADAPTER_ERR_OK); });
}

NetworkAdapterError ConnApiAdapter::checkNetworkMesh(NetworkMesh* mesh)
{
    return findGroup(mesh) != nullptr ? NETWORK_ADAPTER_ERR_OK : NETWORK_ADAPTER_ERR_INTERNAL;
}

// The manager belongs to the group, so the pointer must not be kept beyond destroyNetworkMesh or
// destroy.
ConnApiRefT* ConnApiAdapter::getConnApi(const NetworkMesh* mesh) const
{
    const MeshConnectionGroup* group = findGroup(mesh);
    return group != nullptr ? group->connApi : nullptr;
}

// Finds an endpoint's record by the hash of its name, not by its slot. The result points into the
// manager's list, so it is read at once or copied, not stored.
const ConnApiClient* ConnApiAdapter::getClient(const MeshEndpoint* endpoint) const
{
    const MeshConnectionGroup* group = endpoint != nullptr ? findGroup(endpoint->getMesh()) : nullptr;
    if (group == nullptr)
        return nullptr;
    const uint32_t id = NetStringHash(endpoint->getName() != nullptr ? endpoint->getName() : "");
    const ConnApiClientList list = ConnApiGetClientList(group->connApi);
    // maximum covers free entries too, so inUse is tested before the id.
    for (int32_t i = 0; i < list.maximum; ++i)
        if (list.clients[i].inUse && list.clients[i].info.clientId == id)
            return &list.clients[i];
    return nullptr;
}

// The reverse of getClient: takes the id stored at a client index and looks for the active player
// whose name has the same hash. An index out of range or a free entry gives null.
MeshEndpoint* ConnApiAdapter::getEndpointForClient(const NetworkMesh* mesh, int32_t clientIndex) const
{
    const MeshConnectionGroup* group = findGroup(mesh);
    if (group == nullptr)
        return nullptr;
    const ConnApiClientList list = ConnApiGetClientList(group->connApi);
    if (clientIndex < 0 || clientIndex >= list.maximum || !list.clients[clientIndex].inUse)
        return nullptr;
    const uint32_t id = list.clients[clientIndex].info.clientId;
    const uint16_t count = mesh->getActivePlayerCount();
    for (uint16_t i = 0; i < count; ++i)
        if (MeshEndpoint* endpoint = mesh->getActivePlayerByIndex(i);
            endpoint != nullptr && NetStringHash(endpoint->getName() != nullptr ? endpoint->getName() : "") == id)
            return endpoint;
    return nullptr;
}

// The manager's callback; userData is the group passed to ConnApiCreate. It turns a game link that
// became active or was disconnected into a listener call and ignores other events, including those
// for voice.
void ConnApiAdapter::onConnApiEvent(ConnApiRefT*, const ConnApiEvent* event, void* userData)
{
    MeshConnectionGroup* group = static_cast<MeshConnectionGroup*>(userData);
    if (group == nullptr || group->config == nullptr || group->config->listeners == nullptr)
        return;
    if (event->type != kConnApiEventGame ||
        (event->newStatus != kConnApiStatusActive && event->newStatus != kConnApiStatusDisconnected))
        return;
    NetworkMesh* mesh = group->mesh;
    ConnApiClient record;
    // A dedicated server outside the list has no client entry, so the event's index is not used
    // and its record is asked for instead.
    if (group->config->serverNotPeer && mesh->getNetworkTopology() == CLIENT_SERVER_DEDICATED)
    {
        if (ConnApiStatus(group->connApi, NetSelector("gsrv"), &record, int32_t(sizeof record)) != 0)
            return;
    }
    else
    {
        const ConnApiClientList list = ConnApiGetClientList(group->connApi);
        if (event->clientIndex < 0 || event->clientIndex >= list.maximum)
            return;
        record = list.clients[event->clientIndex];
    }
    MeshEndpoint* endpoint = mesh->getPlayerByName(record.info.name);
    // On the client side of a dedicated mesh, the server's name may match no player. The first
    // active player then stands for the connection.
    if (endpoint == nullptr && mesh->getNetworkTopology() == CLIENT_SERVER_DEDICATED && !mesh->isTopologyHost())
        endpoint = mesh->getActivePlayerByIndex(0);
    // Listeners read the endpoint's mesh: an event for nobody they know is not theirs.
    if (endpoint == nullptr)
        return;
    const uint32_t flags = ConnectionFlagsOf(record.gameFlags);
    if (event->newStatus == kConnApiStatusActive)
        group->config->listeners->dispatch<NetworkMeshAdapterListener>([&](NetworkMeshAdapterListener* listener) {
            listener->connectedToEndpoint(endpoint, flags, NETWORK_ADAPTER_ERR_OK);
        });
    else
        group->config->listeners->dispatch<NetworkMeshAdapterListener>([&](NetworkMeshAdapterListener* listener) {
            listener->connectionToEndpointLost(endpoint, flags, NETWORK_ADAPTER_ERR_OK);
        });
}

// Reads one endpoint's link until it is empty and passes each packet to the listeners. False means
// that a listener ended the mesh, and the caller must then touch neither mesh nor endpoint. Having
// no link counts as true.
bool ConnApiAdapter::receiveFrom(const NetworkMesh* mesh, MeshEndpoint* endpoint)
{
    NetGameLinkRef* link = getGameLink(endpoint);
    if (link == nullptr)
        return true;
    NetGamePacket packet;
    while (NetGameLinkRecvFiltered(link, &packet, 1, 0) > 0)
    {
        const bool reliable = packet.kind == kReliablePacket;
        // The body lies in a local packet that the next receive overwrites, so a listener that
        // needs the data later has to copy it.
        m_listeners.dispatch<NetworkMeshAdapterListener>([&](NetworkMeshAdapterListener* listener) {
            listener->messageReceived(endpoint, packet.body, packet.length, reliable, NETWORK_ADAPTER_ERR_OK);
        });
        // A listener may have ended the mesh.
        if (findGroup(mesh) == nullptr)
            return false;
    }
    return true;
}

// Polls the game meshes for messages when pollInIdle is set. Only games in PRE_GAME or IN_GAME are
// read.
void ConnApiAdapter::idle(uint32_t, uint32_t)
{
    if (!m_config.pollInIdle)
        return;
    // Listeners may add or end meshes while they hear of messages: walk a copy.
    std::vector<NetworkMesh*> meshes;
    meshes.reserve(m_groups.size());
    for (const auto& entry : m_groups)
        meshes.push_back(entry.second->mesh);
    for (NetworkMesh* mesh : meshes)
    {
        // The lookup comes first because a listener may have ended this mesh during an earlier
        // round. Its pointer in the copy is then stale and must not be read.
        if (findGroup(mesh) == nullptr || mesh->getMeshKind() != kMeshKindGame)
            continue;
        const Game* game = dynamic_cast<const Game*>(mesh);
        if (game == nullptr)
            continue;
        const GameManager::GameState state = game->getGameState();
        if (state != GameManager::PRE_GAME && state != GameManager::IN_GAME)
            continue;
        // The list has no count here; the first null player ends it.
        for (uint16_t i = 0;; ++i)
        {
            MeshEndpoint* player = game->getPlayerAt(i);
            if (player == nullptr)
                break;
            // Leaves the loop when the mesh is gone, and the lookup after the loop then keeps the
            // host step from using it.
            if (!player->isLocal() && !receiveFrom(mesh, player))
                break;
        }
        // A host that is not among the players was not reached by the loop above. It is looked up
        // by its id and read separately, so its messages arrive too.
        if (findGroup(mesh) != nullptr && mesh->getTopologyHostPlayer() == nullptr)
            if (MeshEndpoint* host = mesh->getActivePlayerById(mesh->getTopologyHostId()))
                receiveFrom(mesh, host);
    }
}
} // namespace Fenra::FenraNetworkAdapter
