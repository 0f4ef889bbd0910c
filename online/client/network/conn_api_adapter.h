#pragma once
// The network mesh adapter over the peer connection manager: one ConnApi per game or group,
// fed with the mesh's players, its topology, ports, tunnel and voice settings, one UDP tunnel
// shared by every mesh, the voice module for the local user, the server told whether a headset
// is plugged in, and, when this machine serves a game as its dedicated server, the voice relay.
#include <cstdint>
#include <unordered_map>

#include "netsdk/game/conn_api.h"
#include "online/client/network/network_mesh_adapter.h"

struct NetGameLinkRef;
struct ProtoTunnel;

namespace Fenra
{
class FenraHub;
} // namespace Fenra

namespace Fenra::FenraNetworkAdapter
{
class VoipTunnelHost;

// What the online bridge builds the adapter with.
struct ConnApiAdapterConfig
{
    // 2: the manager of a mesh this machine serves as dedicated server sets the tunnel mode.
    uint32_t serverMode = 0;
    // Each manager's 'mwid'.
    uint32_t linkOption = 240;
    // Client entries of each manager, and the voice module's peer count.
    uint32_t maxClients = 16;
    // Peers of the shared UDP tunnel.
    uint32_t maxTunnels = 16;
    uint16_t gamePort = 1899;
    // Port of the dedicated-server voice relay.
    uint16_t voicePort = 6000;
    // In a dedicated or failover game the topology host is a server outside the client list.
    uint8_t serverNotPeer = 1;
    // 'mngl' of every manager; cleared for good by the first dedicated or failover mesh whose
    // voice does not go peer to peer.
    uint8_t demangle = 1;
    // Ports the server's attributes do not give are read from the manager.
    uint8_t queryPorts = 1;
    // Every idle pass polls the game links for messages.
    uint8_t pollInIdle = 0;
    // The demangling service the player named (its host and the port of its web service); an
    // empty host leaves the environment's own: kDevelopmentDemangler in the development
    // environment, the manager's own service elsewhere.
    char demanglerHost[32] = "";
    uint16_t demanglerPort = 0;
};

// The config with what the adapter adds to it; every group points here, so all share the tunnel
// and see later changes of the flags.
struct ConnApiAdapterSharedConfig : ConnApiAdapterConfig
{
    FenraHub* hub = nullptr;
    ProtoTunnel* tunnel = nullptr;
    ListenerDispatcher* listeners = nullptr;
    ListenerDispatcher* groupListeners = nullptr;
    char localAddress[64] = "";
    char personaName[32] = "";
};

// The peer connections of one mesh.
class MeshConnectionGroup
{
public:
    static constexpr uint32_t kClientEntries = 32;

    virtual ~MeshConnectionGroup() = default;

    ConnApiClientInfo clients[kClientEntries] = {};
    ConnApiRefT* connApi = nullptr;
    NetworkMesh* mesh = nullptr;
    ConnApiAdapterSharedConfig* config = nullptr;
    uint32_t clientCount = 0;
    uint32_t linkMode = 2;
    uint8_t connectDeferred = 0;
};

class ConnApiAdapter final : public NetworkMeshAdapter
{
public:
    // Size of a message's packets on a game link.
    static constexpr uint32_t kPacketPayload = 240;
    static constexpr uint8_t kReliablePacket = 6;
    static constexpr uint8_t kUnreliablePacket = 7;
    // Where the adapter's groups, relay and send buffers come from.
    static constexpr MemoryGroup kAdapterMemoryGroup = 10;
    // The SDK group every networking object the adapter makes is made under.
    static constexpr uint32_t kSdkMemoryGroup = 0x6FFFFFFFu;
    static constexpr uint32_t kHeadsetRateMs = 1000;
    static constexpr uint32_t kHeadsetPresentBit = 4;
    // The demangling service of the development environment, unless the config names one.
    static constexpr const char* kDevelopmentDemangler = "demangler-dev.dovgame.invalid";

    explicit ConnApiAdapter(const ConnApiAdapterConfig& config);
    ~ConnApiAdapter() override;
    ConnApiAdapter(const ConnApiAdapter&) = delete;
    ConnApiAdapter& operator=(const ConnApiAdapter&) = delete;

    void idle(uint32_t now, uint32_t elapsed) override;
    void destroy(uint32_t reason) override;
    void initialize(FenraHub* hub) override;
    bool hasNetworkMesh(const NetworkMesh* mesh) const override;
    bool isInitialized() const override { return m_initialized != 0; }
    const NetworkAddress* getLocalAddress() override;
    const NetworkAddress* getSecondaryAddress() const override;
    const char* getVersionInfo() const override;
    void initNetworkMesh(NetworkMesh* mesh, uint32_t linkMode, uint32_t spare) override;
    void connectToEndpoint(uint32_t unused, MeshEndpoint* endpoint) override;
    void disconnectFromEndpoint(uint32_t unused, MeshEndpoint* endpoint) override;
    void destroyNetworkMesh(uint32_t unused, NetworkMesh* mesh) override;
    void startGame(uint32_t, NetworkMesh*) override {}
    void endGame(uint32_t, NetworkMesh*) override {}
    void prepareReplay(NetworkMesh* mesh) override;
    void refreshNetworkMesh(NetworkMesh* mesh) override;
    void setNetworkMeshOption(NetworkMesh*, uint32_t) override {}
    void sendToEndpoint(MeshEndpoint* endpoint, const void* data, uint32_t length, bool& reliable) override;
    void sendToAll(NetworkMesh* mesh, const void* data, uint32_t length, bool& reliable) override;
    void migrateTopologyHost(uint32_t unused, NetworkMesh* mesh) override;
    void migratePlatformHost(uint32_t unused, NetworkMesh* mesh) override;
    NetworkAdapterError checkNetworkMesh(NetworkMesh* mesh) override;
    void reserved(uint32_t, uint32_t, uint32_t) override {}

    // For the network module.
    ConnApiRefT* getConnApi(const NetworkMesh* mesh) const;
    // The endpoint's record in its mesh's manager, found by client id; null when absent.
    const ConnApiClient* getClient(const MeshEndpoint* endpoint) const;
    MeshEndpoint* getEndpointForClient(const NetworkMesh* mesh, int32_t clientIndex) const;
    // The game link messages to the endpoint go over; null when there is none.
    NetGameLinkRef* getGameLink(const MeshEndpoint* endpoint) const;

    bool getServerNotPeer() const { return m_config.serverNotPeer != 0; }
    void setServerNotPeer(bool value) { m_config.serverNotPeer = value ? 1 : 0; }
    bool getPollInIdle() const { return m_config.pollInIdle != 0; }
    void setPollInIdle(bool value) { m_config.pollInIdle = value ? 1 : 0; }
    bool getDemangle() const { return m_config.demangle != 0; }
    const ConnApiAdapterSharedConfig& getConfig() const { return m_config; }
    // The relay made when this machine serves a game's voice; null on a game client.
    VoipTunnelHost* getVoiceRelay() const { return m_voiceRelay; }
    uint32_t getLastHeadsetState() const { return m_lastHeadsetState; }

private:
    struct MeshHash
    {
        size_t operator()(const NetworkMesh* mesh) const { return size_t(reinterpret_cast<uintptr_t>(mesh)); }
    };
    using GroupMap = std::unordered_map<const NetworkMesh*, MeshConnectionGroup*, MeshHash>;

    MeshConnectionGroup* findGroup(const NetworkMesh* mesh) const;
    // The tunnel every group shares, opened when there is none yet: its socket on the port asked
    // for, or on one the system gives when that one is held. False without a tunnel.
    bool openTunnel(uint16_t port);
    // The manager's client index of a member slot.
    uint8_t clientIndexOf(const NetworkMesh* mesh, uint8_t slot) const;
    bool serverOutsideList(const NetworkMesh* mesh) const;
    void fillClientInfo(ConnApiClientInfo& info, const char* name, const NetworkAddress* address,
                        uint8_t clientFlags) const;
    void buildClientTable(MeshConnectionGroup* group) const;
    void applyDemangling(MeshConnectionGroup* group);
    void applyTopology(MeshConnectionGroup* group) const;
    void applyLinkTypes(MeshConnectionGroup* group) const;
    void connectMesh(MeshConnectionGroup* group);
    void applyPortsAndTunnel(MeshConnectionGroup* group);
    void tearDown(MeshConnectionGroup* group);
    void freeGroup(MeshConnectionGroup* group);
    void startVoice();
    void stopVoice();
    void headsetJob();
    void scheduleHeadsetJob(uint32_t delay);
    // False when a listener ended the mesh meanwhile.
    bool receiveFrom(const NetworkMesh* mesh, MeshEndpoint* endpoint);
    bool gameLinkRecord(const MeshConnectionGroup* group, const MeshEndpoint* endpoint, ConnApiClient& out) const;
    static void onConnApiEvent(ConnApiRefT* ref, const ConnApiEvent* event, void* userData);
    void pushSdkGroup() const;

    ConnApiAdapterSharedConfig m_config;
    GroupMap m_groups;
    uint32_t m_lastHeadsetState = 0;
    VoipTunnelHost* m_voiceRelay = nullptr;
    uint8_t m_voiceStarted = 0;
    uint8_t m_initialized = 0;
    // Whether this adapter holds one of the voice module's uses.
    bool m_voiceCounted = false;
};

// The decimal port number of a server attribute; 0 when the text is not one (1 to 65535).
uint16_t ParseAttributePort(const char* text);
} // namespace Fenra::FenraNetworkAdapter
