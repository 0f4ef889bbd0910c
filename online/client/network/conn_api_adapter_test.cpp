/*
 * Drives the adapter with scripted meshes and reads the outcome back from the connection manager's
 * selectors, the voice module, the socket layer and a text log of listener events. A Machine joins
 * a hub, a logged-in user and an adapter; the fixture owns the machines and the loops that let
 * time pass. Most tests call the adapter and look at once, while those about real links or
 * timeouts pump the SDK and the hubs together. The relay tests mostly call its listener methods
 * directly, and the last test calls the callback the adapter gave its manager.
 */
#include "online/client/network/conn_api_adapter.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "netsdk/base/net_conn.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/game/comm_udp.h"
#include "netsdk/game/proto_tunnel.h"
#include "netsdk/proto/local_http_server.h"
#include "netsdk/voip/voip.h"
#include "netsdk/voip/voip_tunnel.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/login_test_support.h"
#include "online/client/network/fake_network_mesh.h"
#include "online/client/network/voip_tunnel_host.h"
#include "platform/clock.h"

namespace Fenra::Testing
{
using FenraNetworkAdapter::ConnApiAdapter;
using FenraNetworkAdapter::ConnApiAdapterConfig;

namespace
{
constexpr uint32_t kLoopback = 0x7F000001;

// Reads one number from the manager by its selector; the null buffer of size 0 asks for the return
// value alone. The text must have four letters, since five bytes are copied with the ending zero,
// and a shorter literal would be read past its end.
int32_t Status(ConnApiRefT* api, const char* selector)
{
    char text[5];
    std::memcpy(text, selector, 5);
    return ConnApiStatus(api, NetSelector(text), nullptr, 0);
}

// Every event as a line: "main created 7 0", "group destroyed 7 0", "connected Bravo 2 0".
class EventLog final : public NetworkMeshAdapterListener
{
public:
    explicit EventLog(const char* list) : m_list(list) {}
    void networkMeshCreated(NetworkMesh* mesh, NetworkAdapterError error) override { meshEvent("created", mesh, error); }
    void networkMeshDestroyed(NetworkMesh* mesh, NetworkAdapterError error) override
    {
        meshEvent("destroyed", mesh, error);
    }
    void connectedToEndpoint(MeshEndpoint* endpoint, uint32_t flags, NetworkAdapterError error) override
    {
        endpointEvent("connected", endpoint, flags, error);
    }
    void disconnectedFromEndpoint(MeshEndpoint* endpoint, uint32_t flags, NetworkAdapterError error) override
    {
        endpointEvent("disconnected", endpoint, flags, error);
    }
    void connectionToEndpointLost(MeshEndpoint* endpoint, uint32_t flags, NetworkAdapterError error) override
    {
        endpointEvent("lost", endpoint, flags, error);
    }
    void topologyHostMigrated(NetworkMesh* mesh, NetworkAdapterError error) override
    {
        meshEvent("topology", mesh, error);
    }
    void platformHostMigrated(NetworkMesh* mesh, NetworkAdapterError error) override
    {
        meshEvent("platform", mesh, error);
    }
    void replayPrepared(NetworkMesh* mesh, NetworkAdapterError error) override { meshEvent("replay", mesh, error); }
    // Keeps each message twice: as a line such as "Alpha reliable 240", and as raw bytes run
    // together in order of arrival, so a test can compare both the packet sizes and the whole
    // content. The error code is not kept.
    void messageReceived(MeshEndpoint* endpoint, const void* data, uint32_t length, bool reliable,
                         NetworkAdapterError) override
    {
        messages.push_back(std::string(endpoint->getName()) + (reliable ? " reliable " : " unreliable ") +
                           std::to_string(length));
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    }
    // Searches the vector that shared points at, which for a Machine's group log is the main
    // log's.
    bool saw(const std::string& line) const
    {
        for (const std::string& entry : (*shared))
            if (entry == line)
                return true;
        return false;
    }

    std::vector<std::string> own;
    // Redirecting this to another log's vector puts the lines of both in one true order. A copied
    // log would keep pointing into the log it was copied from.
    std::vector<std::string>* shared = &own;
    std::vector<std::string> messages;
    std::vector<uint8_t> bytes;

private:
    void meshEvent(const char* what, NetworkMesh* mesh, NetworkAdapterError error)
    {
        shared->push_back(std::string(m_list) + " " + what + " " + std::to_string(mesh->getId()) + " " +
                          std::to_string(int(error)));
    }
    // Endpoint lines do not name the list; the two numbers are the flags and then the error, so
    // "connected Bravo 2 0" is flags 2 without an error.
    void endpointEvent(const char* what, MeshEndpoint* endpoint, uint32_t flags, NetworkAdapterError error)
    {
        shared->push_back(std::string(what) + " " + endpoint->getName() + " " + std::to_string(flags) + " " +
                          std::to_string(int(error)));
    }
    // Only the pointer is kept, so the text must outlive the log; the string literals passed here
    // do.
    const char* m_list;
};

// One machine of a race: a hub with a logged-in user whose connection reports an address pair
// with the tunnel's port, and the adapter built over it.
struct Machine
{
    // The user and the local address have to be in place before initialize, which takes the
    // persona name for the config. With tunnelPort left at 0 the connection reports an address
    // without a port.
    Machine(CountingAllocator* allocator, const char* persona, uint64_t id, const ConnApiAdapterConfig& config,
            uint16_t tunnelPort = 0)
    {
        EXPECT_EQ(FenraHub::initialize(&hub, TestHubParameters(), allocator, nullptr, nullptr), 0u);
        LoginManager* login = hub->getLoginManager(0);
        EXPECT_TRUE(Testing::OpenScriptedSession(hub, 0, int64_t(id), persona));
        login->changeState(11, 0, 0);
        NetworkAddress& local = hub->getConnectionApi()->getLocalAddress();
        // The union must hold the address pair before its internal and external halves can be
        // filled in.
        local.switchActiveMember(kIpPairAddressMember);
        local.getIpPairAddress()->getInternalAddress().setIp(kLoopback);
        local.getIpPairAddress()->getInternalAddress().setPort(tunnelPort);
        // The external half gets no port here; the test that needs one sets it afterwards.
        local.getIpPairAddress()->getExternalAddress().setIp(kLoopback);
        adapter = std::make_unique<ConnApiAdapter>(config);
        // Both logs are attached before initialize so that they miss nothing, and the group log
        // writes into the main log's vector, which lets a test check which list heard of an event
        // first.
        adapter->addListener(&events);
        adapter->addGroupListener(&groupEvents);
        groupEvents.shared = &events.own;
        adapter->initialize(hub);
        // As the game manager's layer does.
        hub->addIdler(adapter.get());
    }
    // The test's meshes are gone by now: the logs stop listening before the adapter ends.
    ~Machine()
    {
        // The hub must not keep an idler that has ended, so the adapter leaves the idle list
        // before it is reset. A group can still be held for a mesh that is gone, and the logs read
        // the mesh's id; hence they are detached before the reset. The hub goes last, as the
        // adapter was initialized with it.
        hub->removeIdler(adapter.get());
        adapter->removeListener(&events);
        adapter->removeGroupListener(&groupEvents);
        adapter.reset();
        FenraHub::destroy(hub);
    }
    FenraHub* hub = nullptr;
    std::unique_ptr<ConnApiAdapter> adapter;
    EventLog events{"main"};
    EventLog groupEvents{"group"};
};

// Shared ground of the tests: machines are made on demand and share one allocator and one started
// SDK, and the teardown checks that nothing of them remains.
class MeshAdapterTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Clearing comes first, since the two checks below hold only once every adapter and hub
        // has ended.
        machines.clear();
        EXPECT_EQ(VoipGetRef(), nullptr) << "the last adapter stops the voice module it started";
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    // The reference stays good when more machines are added: the vector holds pointers, so growing
    // it moves those and not the machines.
    Machine& machine(const char* persona, uint64_t id, const ConnApiAdapterConfig& config = ConnApiAdapterConfig(),
                     uint16_t tunnelPort = 0)
    {
        machines.push_back(std::make_unique<Machine>(&allocator, persona, id, config, tunnelPort));
        return *machines.back();
    }
    // Runs the SDK's idle list and each hub's pass until done holds, at most about four seconds.
    template <class Done> bool pump(Done done)
    {
        // 800 passes with a sleep of 5 ms each; done is asked before each pass and once more after
        // the last one.
        for (int i = 0; i < 800; ++i)
        {
            if (done())
                return true;
            // Both halves are needed: this call runs the SDK's own idle list, and the hubs run the
            // adapters added to them as idlers.
            NetConnIdle();
            for (auto& m : machines)
                m->hub->idle();
            platform::SleepMs(5);
        }
        return done();
    }
    // A few passes more, for whatever should not arrive.
    void settle()
    {
        // 40 passes of 5 ms, so at least 200 ms go by.
        for (int i = 0; i < 40; ++i)
        {
            NetConnIdle();
            for (auto& m : machines)
                m->hub->idle();
            platform::SleepMs(5);
        }
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    // Declared last and so destroyed first: machines still left would end before the SDK scope and
    // the allocator they use.
    std::vector<std::unique_ptr<Machine>> machines;
};
} // namespace

TEST(ConnApiAdapterConfig, DefaultsAreTheBridgesStartingPoint)
{
    const ConnApiAdapterConfig config;
    EXPECT_EQ(config.serverMode, 0u);
    EXPECT_EQ(config.linkOption, 240u);
    EXPECT_EQ(config.maxClients, 16u);
    EXPECT_EQ(config.maxTunnels, 16u);
    EXPECT_EQ(config.gamePort, 1899);
    EXPECT_EQ(config.voicePort, 6000);
    EXPECT_EQ(config.serverNotPeer, 1);
    EXPECT_EQ(config.demangle, 1);
    EXPECT_EQ(config.queryPorts, 1);
    EXPECT_EQ(config.pollInIdle, 0);
    EXPECT_EQ(FenraNetworkAdapter::ParseAttributePort("3659"), 3659);
    // Each text breaks the rule in its own way: empty, zero, one above 65535, a sign, a leading
    // space, a trailing letter, and a number too large for 64 bits.
    for (const char* bad : {"", "0", "65536", "-5", "+5", " 5", "5x", "99999999999999999999"})
        EXPECT_EQ(FenraNetworkAdapter::ParseAttributePort(bad), 0) << bad;
    // A null text is allowed and counts as no port.
    EXPECT_EQ(FenraNetworkAdapter::ParseAttributePort(nullptr), 0);
    // No demangling service of its own: the environment's.
    EXPECT_STREQ(config.demanglerHost, "");
    EXPECT_EQ(config.demanglerPort, 0);
    EXPECT_STREQ(ConnApiAdapter::kDevelopmentDemangler, "demangler-dev.dovgame.invalid");
}

TEST_F(MeshAdapterTest, InitializeTakesTheUserTheAddressAndStartsVoiceOnceForTheProcess)
{
    ASSERT_TRUE(netConn.started());
    // This adapter is never initialized and shows the answers given without a hub: not
    // initialized, and null for the local address.
    ConnApiAdapter idle{ConnApiAdapterConfig()};
    EXPECT_FALSE(idle.isInitialized());
    EXPECT_EQ(idle.getLocalAddress(), nullptr);
    Machine& first = machine("Alpha", 1001);
    EXPECT_TRUE(first.adapter->isInitialized());
    EXPECT_STREQ(first.adapter->getConfig().personaName, "Alpha");
    char address[64];
    LocalAddrFormatHex(address);
    EXPECT_STREQ(first.adapter->getConfig().localAddress, address);
    // The pointers are compared: the adapter hands out the connection's own address object, so a
    // change to that object shows in both places.
    EXPECT_EQ(first.adapter->getLocalAddress(), &first.hub->getConnectionApi()->getLocalAddress());
    EXPECT_STREQ(first.adapter->getVersionInfo(), "3.5.1.0");
    ASSERT_NE(first.adapter->getSecondaryAddress(), nullptr);
    // The secondary address is an object that exists but has no member set, so a caller has to
    // look at the active member before using it.
    EXPECT_EQ(first.adapter->getSecondaryAddress()->getActiveMemberIndex(), TdfUnion::kUnset);
    VoipRefT* voice = VoipGetRef();
    ASSERT_NE(voice, nullptr);
    // A second adapter shares the module; it stops only with the last.
    Machine& second = machine("Bravo", 1002);
    EXPECT_EQ(VoipGetRef(), voice);
    // One of two uses of the voice module is given back, so the same module must still be there;
    // only the second destroy ends it. The Machine's destructor ends these adapters again later,
    // after their uses are gone.
    first.adapter->destroy(0);
    EXPECT_EQ(VoipGetRef(), voice);
    second.adapter->destroy(0);
    EXPECT_EQ(VoipGetRef(), nullptr);
}

// An adapter that found the voice module running elsewhere holds no use of it, so its stop
// cannot end the module a later adapter started.
TEST_F(MeshAdapterTest, AnAdapterThatFoundVoiceRunningNeverStopsItForAnother)
{
    // The module runs before the first adapter exists, so that adapter starts nothing and
    // m_voiceCounted stays false.
    VoipRefT* outside = VoipStartup(4, 0);
    ASSERT_NE(outside, nullptr);
    Machine& early = machine("Alpha", 1001);
    // Ending the outside module under the first adapter leaves none running, which makes the
    // second adapter the one that starts a new one.
    VoipShutdown(outside);
    ASSERT_EQ(VoipGetRef(), nullptr);
    Machine& late = machine("Bravo", 1002);
    VoipRefT* started = VoipGetRef();
    ASSERT_NE(started, nullptr);
    // The adapter without a use ends while the module belongs to the other. Were its stop to give
    // back a use it never took, the count would drop to zero and the second adapter would lose its
    // voice.
    early.adapter->destroy(0);
    EXPECT_EQ(VoipGetRef(), started);
    late.adapter->destroy(0);
    EXPECT_EQ(VoipGetRef(), nullptr);
}

// The client table: slots mapped to indexes, each entry filled from its endpoint's address.
TEST_F(MeshAdapterTest, TheClientTableMapsSlotsAndFillsEachEntryFromItsAddress)
{
    // The indexes are those expected in the manager's client table, which need not equal the slots
    // the players sit in.
    struct Case
    {
        const char* what;
        GameNetworkTopology topology;
        int32_t bravoIndex;
        int32_t charlieIndex;
        int32_t hostIndex;
    };
    // With the server outside the list an index is the slot less one, so Bravo in slot 1 gets 0
    // and Charlie in slot 2 gets 1. In a full mesh the slot is the index, giving 1 and 2.
    const Case cases[] = {{"dedicated server outside the list", CLIENT_SERVER_DEDICATED, 0, 1, 0},
                          {"full mesh", PEER_TO_PEER_FULL_MESH, 1, 2, 0}};
    Machine& m = machine("Bravo", 1001);
    uint32_t meshId = 40;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FakeMesh mesh(++meshId, c.topology, VOIP_DISABLED);
        mesh.hostId = 7777;
        FakeEndpoint* bravo = mesh.add(1, "Bravo", true);
        bravo->setPair(0x0A000002, 3001, 0x50010203, 0);
        FakeEndpoint* charlie = mesh.add(2, "Charlie");
        // A single address in place of a pair: it must fill both the internal and the external
        // half, with port 3002 in each.
        charlie->address.switchActiveMember(kIpAddressMember);
        charlie->address.getIpAddress()->setIp(0x50010204);
        charlie->address.getIpAddress()->setPort(3002);
        charlie->slotType = GameManager::SLOT_PRIVATE;
        m.adapter->initNetworkMesh(&mesh, 2, 1);
        ConnApiRefT* api = m.adapter->getConnApi(&mesh);
        ASSERT_NE(api, nullptr);
        const ConnApiClientList list = ConnApiGetClientList(api);
        // Count is the number of filled entries, not the highest index plus one: in the full mesh,
        // index 0 stays empty while 1 and 2 are used, and the count is still 2. The maximum is the
        // config's maxClients.
        EXPECT_EQ(list.count, 2);
        EXPECT_EQ(list.maximum, 16);
        EXPECT_EQ(Status(api, "self"), c.bravoIndex);
        EXPECT_EQ(Status(api, "host"), c.hostIndex);
        const ConnApiClientInfo& b = list.clients[c.bravoIndex].info;
        EXPECT_EQ(b.internalAddress, 0x0A000002u);
        EXPECT_EQ(b.externalAddress, 0x50010203u);
        EXPECT_EQ(b.internalTunnelPort, 3001);
        EXPECT_EQ(b.externalTunnelPort, 3001) << "the external port falls back to the internal one";
        // The client id is the hash of the name, which lets an endpoint be found again in the
        // manager without its index.
        EXPECT_EQ(b.clientId, NetStringHash("Bravo"));
        // Bravo's slot has its default type and gives 1; Charlie's private slot gives 2 below.
        EXPECT_EQ(b.clientFlags, 1);
        // The external address in hex with its bytes reversed: 0x50010203 is 50 01 02 03 and
        // becomes 03 02 01 50 after the dollar sign.
        EXPECT_STREQ(reinterpret_cast<const char*>(b.description), "$03020150");
        EXPECT_STREQ(b.name, "Bravo");
        // The unique name is the hash written in decimal as a signed 32-bit number, so a hash with
        // its top bit set gets a minus sign: 0xFFFFFFFF would read "-1".
        EXPECT_EQ(std::string(b.uniqueName), std::to_string(int32_t(NetStringHash("Bravo"))));
        EXPECT_EQ(b.gamePort, 0);
        EXPECT_EQ(b.voicePort, 0);
        EXPECT_EQ(b.localGamePort, 0);
        const ConnApiClientInfo& ch = list.clients[c.charlieIndex].info;
        EXPECT_EQ(ch.internalAddress, 0x50010204u);
        EXPECT_EQ(ch.externalAddress, 0x50010204u);
        EXPECT_EQ(ch.internalTunnelPort, 3002);
        EXPECT_EQ(ch.externalTunnelPort, 3002);
        EXPECT_EQ(ch.clientFlags, 2) << "a private slot";
        EXPECT_STREQ(reinterpret_cast<const char*>(ch.description), "$04020150");
        // The record of an endpoint, and the endpoint of a client index.
        EXPECT_EQ(m.adapter->getClient(charlie), &list.clients[c.charlieIndex]);
        EXPECT_EQ(m.adapter->getEndpointForClient(&mesh, c.charlieIndex), charlie);
        // An index with no player behind it gives null, not an error.
        EXPECT_EQ(m.adapter->getEndpointForClient(&mesh, 5), nullptr);
        // The mesh ends with this turn of the loop. Groups are keyed by the mesh's address, and
        // the next FakeMesh may well be built at the same one, so a group left behind would be
        // taken for the new mesh's.
        m.adapter->destroyNetworkMesh(0, &mesh);
    }
}

// The players' addresses come in three shapes besides a plain pair: one that carries an address
// but no port, one the table cannot read, and a slot the table has no room for.
TEST_F(MeshAdapterTest, AddressShapesWithoutPortsAndAnUnknownShapeLeaveZeros)
{
    Machine& m = machine("Alpha", 1001);
    FakeMesh mesh(9, PEER_TO_PEER_FULL_MESH, VOIP_DISABLED);
    mesh.add(0, "Alpha", true);
    FakeEndpoint* xbox = mesh.add(1, "Xray");
    xbox->address.switchActiveMember(kXboxClientAddressMember);
    // The first four bytes are expected as the address, top byte first: 80 is 0x50, so they give
    // 0x50010205. The two after them must not end up in the tunnel port, which stays 0.
    const uint8_t bytes[] = {80, 1, 2, 5, 99, 99};
    xbox->address.getXboxClientAddress()->getAddressData().setData(bytes, sizeof bytes);
    FakeEndpoint* named = mesh.add(2, "Named");
    named->address.switchActiveMember(kHostNameAddressMember);
    // This port is set on purpose and still expected as 0 in the table: nothing is taken from a
    // host-name address, yet the player keeps an entry with its name.
    named->address.getHostNameAddress()->setPort(4000);
    // Beyond the table's 32 entries: no entry at all.
    mesh.add(40, "Far");
    m.adapter->initNetworkMesh(&mesh, 2, 1);
    const ConnApiClientList list = ConnApiGetClientList(m.adapter->getConnApi(&mesh));
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.clients[1].info.externalAddress, 0x50010205u);
    EXPECT_EQ(list.clients[1].info.internalAddress, 0x50010205u);
    EXPECT_EQ(list.clients[1].info.externalTunnelPort, 0);
    EXPECT_EQ(list.clients[2].info.externalAddress, 0u);
    EXPECT_EQ(list.clients[2].info.internalTunnelPort, 0);
    EXPECT_STREQ(list.clients[2].info.name, "Named");
}

// Whether the socket layer holds the virtual port (taking it out again).
bool VirtualPortAdded(uint16_t port)
{
    // Asking takes the port out, so a second call answers false until some mesh adds the port
    // again. Each check therefore speaks for the meshes made since the last one.
    return SocketControl(nullptr, NetSelector("vdel"), port, nullptr, nullptr) == 0;
}

TEST_F(MeshAdapterTest, ADedicatedMeshWithoutPeerVoiceTurnsDemanglingOffForEveryLaterMesh)
{
    Machine& m = machine("Alpha", 1001);
    // The order in which these four are initialized is what counts: the first two before
    // demangling goes off, the third to turn it off, the fourth to show that it stays off.
    FakeMesh peer(1, PEER_TO_PEER_FULL_MESH, VOIP_DISABLED);
    peer.add(0, "Alpha", true);
    FakeMesh peerVoice(2, CLIENT_SERVER_DEDICATED, VOIP_PEER_TO_PEER);
    peerVoice.add(1, "Alpha", true);
    FakeMesh serverVoice(3, CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER);
    serverVoice.add(1, "Alpha", true);
    FakeMesh later(4, PEER_TO_PEER_FULL_MESH, VOIP_PEER_TO_PEER);
    later.add(0, "Alpha", true);
    m.adapter->initNetworkMesh(&peer, 2, 1);
    m.adapter->initNetworkMesh(&peerVoice, 2, 1);
    EXPECT_EQ(Status(m.adapter->getConnApi(&peer), "mngl"), 1);
    EXPECT_EQ(Status(m.adapter->getConnApi(&peerVoice), "mngl"), 1) << "voice still goes peer to peer";
    // Dedicated and with voice through the server: this is the combination that clears the flag.
    // The config is shared by every group and offers no way to set the flag again.
    m.adapter->initNetworkMesh(&serverVoice, 2, 1);
    m.adapter->initNetworkMesh(&later, 2, 1);
    EXPECT_EQ(Status(m.adapter->getConnApi(&serverVoice), "mngl"), 0);
    EXPECT_EQ(Status(m.adapter->getConnApi(&later), "mngl"), 0);
    EXPECT_FALSE(m.adapter->getDemangle());
    // A manager is given 'mngl' when its mesh is made, so clearing the shared flag later does not
    // reach this one.
    EXPECT_EQ(Status(m.adapter->getConnApi(&peer), "mngl"), 1) << "meshes made before keep theirs";
}

// The topology settings each mesh's manager gets, read back from the manager.
TEST_F(MeshAdapterTest, EachTopologyConfiguresItsManagerAsTabled)
{
    struct Case
    {
        const char* what;
        GameNetworkTopology topology;
        VoipTopology voice;
        int32_t peer;
        int32_t serverMode;   // 'gsmd'
        uint32_t serverAddress;
        const char* serverName;
        uint32_t serverId;
        // A sum: 1 for game links and 2 for voice links, so 3 is both.
        int32_t linkTypes;
    };
    const Case cases[] = {
        {"peer hosted", CLIENT_SERVER_PEER_HOSTED, VOIP_PEER_TO_PEER, 0, -1, 0, "GameServer", 0, 3},
        {"full mesh", PEER_TO_PEER_FULL_MESH, VOIP_DISABLED, 1, -1, 0, "GameServer", 0, 1},
        {"partial mesh", PEER_TO_PEER_PARTIAL_MESH, VOIP_PEER_TO_PEER, 1, -1, 0, "GameServer", 0, 3},
        {"dedicated", CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER, 0, 1, 0x0A0B0C0D, "Server 7", 0x89ABCDEF, 3},
        {"failover", PEER_TO_PEER_MAVRENCAST_FAILOVER, VOIP_PEER_TO_PEER, 1, 0, 0x0A0B0C0D, "Server 7", 0x89ABCDEF,
         3},
    };
    // One adapter serves every row, and the dedicated row clears its demangling flag for the
    // failover row after it. A check of 'mngl' added here would depend on the order of the rows.
    Machine& m = machine("Alpha", 1001);
    uint32_t id = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FakeMesh mesh(++id, c.topology, c.voice);
        mesh.name = "Server 7";
        // The server's client id is the low 32 bits of this: 0x0123456789ABCDEF gives 0x89ABCDEF.
        mesh.hostId = 0x0123456789ABCDEFull;
        // Every mesh gets a server address, but only the dedicated and failover rows expect it in
        // the manager; the others must leave the server record at address 0 and its default name.
        mesh.setServerAddress(0x0A0B0C0D, 2001);
        mesh.add(1, "Alpha", true);
        mesh.add(2, "Bravo");
        m.adapter->initNetworkMesh(&mesh, 2, 1);
        ConnApiRefT* api = m.adapter->getConnApi(&mesh);
        ASSERT_NE(api, nullptr);
        EXPECT_EQ(Status(api, "peer"), c.peer);
        EXPECT_EQ(Status(api, "gsmd"), c.serverMode);
        EXPECT_EQ(Status(api, "type"), c.linkTypes);
        EXPECT_EQ(Status(api, "mwid"), 240);
        // A 1 here means the mesh was connected within initNetworkMesh; a dedicated server, tried
        // further down, stays at 0 until its first player.
        EXPECT_EQ(Status(api, "ingm"), 1);
        ConnApiClient server{};
        // This selector copies a whole record into the buffer, so the size given must be that of
        // ConnApiClient; 0 is success.
        ASSERT_EQ(ConnApiStatus(api, NetSelector("gsrv"), &server, int32_t(sizeof server)), 0);
        EXPECT_EQ(server.info.externalAddress, c.serverAddress);
        EXPECT_STREQ(server.info.name, c.serverName);
        EXPECT_EQ(server.info.clientId, c.serverId);
        // Removed before the mesh leaves scope, so that no group is left under an address the next
        // row's mesh could reuse.
        m.adapter->destroyNetworkMesh(0, &mesh);
    }
}

// The link mode limits what the voice topology asks for. With peer voice, mode 0 gives 2, mode 1
// gives 1 and mode 2 gives 3; with voice off, mode 2 gives 1 as well.
TEST_F(MeshAdapterTest, LinkModesPickTheLinkTypes)
{
    struct Case
    {
        const char* what;
        uint32_t linkMode;
        VoipTopology voice;
        int32_t linkTypes;
    };
    const Case cases[] = {{"mode 0: voice links only", 0, VOIP_PEER_TO_PEER, 2},
                          {"mode 1 wants no voice", 1, VOIP_PEER_TO_PEER, 1},
                          {"voice off", 2, VOIP_DISABLED, 1},
                          {"voice wanted", 2, VOIP_PEER_TO_PEER, 3}};
    Machine& m = machine("Alpha", 1001);
    uint32_t id = 200;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FakeMesh mesh(++id, PEER_TO_PEER_FULL_MESH, c.voice);
        mesh.add(0, "Alpha", true);
        m.adapter->initNetworkMesh(&mesh, c.linkMode, 1);
        EXPECT_EQ(Status(m.adapter->getConnApi(&mesh), "type"), c.linkTypes);
        m.adapter->destroyNetworkMesh(0, &mesh);
    }
}

// A refresh repeats the link types only where this machine serves a dedicated game itself.
TEST_F(MeshAdapterTest, ARefreshRepeatsTheLinkTypesOnlyOnTheServerOfADedicatedGame)
{
    ConnApiAdapterConfig config;
    // Together with topologyHost on the mesh, this makes the machine the server of the dedicated
    // game. Such a server also opens the voice relay, which is why voicePort has to be a free one.
    config.serverNotPeer = 0;
    config.voicePort = FreeUdpPort();
    Machine& server = machine("Server", 1001, config);
    FakeMesh served(61, CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER);
    served.topologyHost = true;
    server.adapter->initNetworkMesh(&served, 2, 1);
    ConnApiRefT* api = server.adapter->getConnApi(&served);
    EXPECT_EQ(Status(api, "type"), 1) << "the server carries no voice links of its own";
    // A value the adapter would not choose here is put in by hand: a refresh that repeats the link
    // types brings back 1, one that leaves them alone keeps 3.
    ConnApiControl(api, NetSelector("type"), 3, 0, nullptr);
    server.adapter->refreshNetworkMesh(&served);
    EXPECT_EQ(Status(api, "type"), 1);

    FakeMesh peer(62, PEER_TO_PEER_FULL_MESH, VOIP_DISABLED);
    peer.add(0, "Server", true);
    server.adapter->initNetworkMesh(&peer, 2, 1);
    api = server.adapter->getConnApi(&peer);
    // The same trick on a full mesh, where 3 has to survive the refresh.
    ConnApiControl(api, NetSelector("type"), 3, 0, nullptr);
    server.adapter->refreshNetworkMesh(&peer);
    EXPECT_EQ(Status(api, "type"), 3);
    // The setter writes to the config every group points at, so it changes the behaviour of the
    // mesh already made.
    server.adapter->setServerNotPeer(true);
    EXPECT_TRUE(server.adapter->getServerNotPeer());
    ConnApiControl(server.adapter->getConnApi(&served), NetSelector("type"), 3, 0, nullptr);
    server.adapter->refreshNetworkMesh(&served);
    EXPECT_EQ(Status(server.adapter->getConnApi(&served), "type"), 3) << "with the server outside the list";
}

TEST_F(MeshAdapterTest, TheServersAttributesGiveThePortsAndWithoutTprtTheTunnelStaysOff)
{
    ConnApiAdapterConfig config;
    // Fixed game ports could collide with another process on the machine, so both the game port
    // and the tunnel port are ones found free.
    config.gamePort = FreeUdpPort();
    Machine& m = machine("Alpha", 1001, config, FreeUdpPort());
    FakeMesh dedicated(1, CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER);
    dedicated.setServerAddress(kLoopback, 2101);
    // This attribute decides whether the tunnel is used at all for a dedicated game; the mesh
    // after this one leaves it out.
    dedicated.setAttribute("TPRT", "3702");
    // The odd casing is deliberate: attribute names match whatever their case, as "vPrT" here and
    // "vprt" on the next mesh show.
    dedicated.setAttribute("vPrT", "6102");
    dedicated.add(1, "Alpha", true);
    m.adapter->initNetworkMesh(&dedicated, 2, 1);
    ConnApiRefT* api = m.adapter->getConnApi(&dedicated);
    ASSERT_NE(m.adapter->getConfig().tunnel, nullptr);
    EXPECT_EQ(Status(api, "tunl"), 1);
    // The game port comes from the server's address, 2101, and the voice port from the attribute,
    // 6102.
    EXPECT_EQ(Status(api, "gprt"), 2101);
    EXPECT_EQ(Status(api, "vprt"), 6102);
    // With the tunnel on, both ports are virtual ones in the socket layer. The check also removes
    // them, so the meshes that follow start without them.
    EXPECT_TRUE(VirtualPortAdded(2101));
    EXPECT_TRUE(VirtualPortAdded(6102));

    FakeMesh bare(2, CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER);
    bare.setServerAddress(kLoopback, 2102);
    bare.setAttribute("vprt", "6103");
    bare.add(1, "Alpha", true);
    m.adapter->initNetworkMesh(&bare, 2, 1);
    api = m.adapter->getConnApi(&bare);
    EXPECT_EQ(Status(api, "tunl"), 0);
    EXPECT_EQ(Status(api, "vprt"), 6103) << "sent whether or not there is a tunnel port";
    // Without a tunnel no virtual ports are added, although the manager was told the voice port.
    EXPECT_FALSE(VirtualPortAdded(2102));
    EXPECT_FALSE(VirtualPortAdded(6103));

    // Other topologies ask the manager: the shared tunnel's port and the manager's own.
    FakeMesh mesh(3, PEER_TO_PEER_FULL_MESH, VOIP_DISABLED);
    mesh.add(0, "Alpha", true);
    m.adapter->initNetworkMesh(&mesh, 2, 1);
    api = m.adapter->getConnApi(&mesh);
    EXPECT_EQ(Status(api, "tunl"), 1);
    // The shared tunnel sits on the port in the local address, so the manager must be told that
    // same port.
    EXPECT_EQ(Status(api, "tprt"), m.adapter->getLocalAddress()->getIpPairAddress()->getInternalAddress().getPort());
    // No server attributes exist to replace the config's own values here: its game port and the
    // default voice port 6000.
    EXPECT_TRUE(VirtualPortAdded(config.gamePort));
    EXPECT_TRUE(VirtualPortAdded(6000));

    // A game without its key text gets no tunnel, and no virtual ports for one.
    FakeMesh keyless(4, PEER_TO_PEER_FULL_MESH, VOIP_DISABLED);
    keyless.gameKey.clear();
    keyless.add(0, "Alpha", true);
    m.adapter->initNetworkMesh(&keyless, 2, 1);
    EXPECT_EQ(Status(m.adapter->getConnApi(&keyless), "tunl"), 0);
    // The check a few lines up took this port out again, so finding it now would mean the keyless
    // mesh had added it.
    EXPECT_FALSE(VirtualPortAdded(config.gamePort));
}

// The address the game manager's requests give the peers names the port this machine holds: with
// the port the connection reported taken by another program, the tunnel takes another one, and the
// address names that one, inside and out, as do the meshes' managers.
TEST_F(MeshAdapterTest, TheLocalAddressNamesThePortTheTunnelReallyHolds)
{
    // A plain system socket, made outside the SDK's layer, plays the other program. It is bound to
    // port 0 so that the system picks a free port, which is then read back with getsockname;
    // sin_port is in network order, hence ntohs.
    const int taken = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    ASSERT_EQ(bind(taken, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    socklen_t length = sizeof at;
    ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&at), &length), 0);
    const uint16_t held = ntohs(at.sin_port);
    Machine& m = machine("Alpha", 1001, ConnApiAdapterConfig(), held);
    // The Machine leaves the external port unset. Giving it the taken port after initialize means
    // getLocalAddress has to correct both halves.
    m.hub->getConnectionApi()->getLocalAddress().getIpPairAddress()->getExternalAddress().setPort(held);
    const NetworkAddress* local = m.adapter->getLocalAddress();
    ASSERT_NE(local, nullptr);
    ASSERT_NE(m.adapter->getConfig().tunnel, nullptr);
    // The tunnel is asked for the port it is really bound to; it must be a valid one and differ
    // from the taken one.
    const int32_t bound = ProtoTunnelStatus(m.adapter->getConfig().tunnel, NetSelector("lprt"), 0, nullptr, 0);
    EXPECT_GT(bound, 0);
    EXPECT_NE(bound, held);
    EXPECT_EQ(local->getIpPairAddress()->getInternalAddress().getPort(), bound);
    EXPECT_EQ(local->getIpPairAddress()->getExternalAddress().getPort(), bound);
    EXPECT_EQ(local->getIpPairAddress()->getInternalAddress().getIp(), kLoopback) << "the address itself stays";

    FakeMesh mesh(5, PEER_TO_PEER_FULL_MESH, VOIP_DISABLED);
    mesh.add(0, "Alpha", true);
    m.adapter->initNetworkMesh(&mesh, 2, 1);
    // A mesh made afterwards is told the bound port, and making it does not move the port in the
    // local address.
    EXPECT_EQ(Status(m.adapter->getConnApi(&mesh), "tprt"), bound);
    EXPECT_EQ(m.adapter->getLocalAddress()->getIpPairAddress()->getInternalAddress().getPort(), bound);
    // Held until here, since freeing it sooner would allow a later step to get the taken port
    // after all.
    close(taken);
}

TEST_F(MeshAdapterTest, MeshEventsFrameTheGroupListAndOperationsWithoutAGroupDoNothing)
{
    Machine& m = machine("Alpha", 1001);
    // In a peer-hosted game the manager itself follows a change of host, which the full mesh at
    // the end of this test does not show.
    FakeMesh mesh(5, CLIENT_SERVER_PEER_HOSTED, VOIP_DISABLED);
    mesh.add(0, "Alpha", true);
    FakeEndpoint* bravo = mesh.add(1, "Bravo");
    // This mesh is never initialized, so calls with it or its player find no group.
    FakeMesh stranger(6, CLIENT_SERVER_PEER_HOSTED, VOIP_DISABLED);
    FakeEndpoint* outsider = stranger.add(0, "Zed");

    EXPECT_FALSE(m.adapter->hasNetworkMesh(&stranger));
    EXPECT_EQ(m.adapter->checkNetworkMesh(&stranger), NETWORK_ADAPTER_ERR_INTERNAL);
    EXPECT_EQ(m.adapter->getConnApi(&stranger), nullptr);
    EXPECT_EQ(m.adapter->getClient(outsider), nullptr);
    EXPECT_EQ(m.adapter->getGameLink(outsider), nullptr);
    m.adapter->migrateTopologyHost(0, &stranger);
    m.adapter->migratePlatformHost(0, &stranger);
    m.adapter->prepareReplay(&stranger);
    m.adapter->connectToEndpoint(0, outsider);
    m.adapter->disconnectFromEndpoint(0, outsider);
    // The send methods take this flag by reference, so a variable is needed even where nothing can
    // be sent.
    bool reliable = true;
    m.adapter->sendToAll(&stranger, "x", 1, reliable);
    EXPECT_TRUE(m.events.own.empty());
    // Destroying is the one exception: the main list hears of it even without a group, so a caller
    // waiting for the end of a mesh always gets its answer.
    m.adapter->destroyNetworkMesh(0, &stranger);
    EXPECT_EQ(m.events.own, std::vector<std::string>{"main destroyed 6 0"});
    m.events.own.clear();

    m.adapter->initNetworkMesh(&mesh, 2, 1);
    ConnApiRefT* api = m.adapter->getConnApi(&mesh);
    // A second init of the same mesh is answered with error 3 on the main list only; the group
    // list hears nothing, because no group was made.
    m.adapter->initNetworkMesh(&mesh, 2, 1);
    EXPECT_EQ(m.adapter->getConnApi(&mesh), api) << "the group is untouched";
    EXPECT_TRUE(m.adapter->hasNetworkMesh(&mesh));
    EXPECT_EQ(m.adapter->checkNetworkMesh(&mesh), NETWORK_ADAPTER_ERR_OK);
    // The host moves to Bravo's slot; a full mesh only hears of it.
    mesh.hostSlot = 1;
    // The adapter reads the new host slot from the mesh, so the mesh must be changed before this
    // call.
    m.adapter->migrateTopologyHost(0, &mesh);
    EXPECT_EQ(Status(api, "host"), 1);
    m.adapter->migratePlatformHost(0, &mesh);
    m.adapter->prepareReplay(&mesh);
    // Disconnecting removes the manager's entry at once and logs the event with flags 0; the link
    // never came up, so nothing else is reported.
    m.adapter->disconnectFromEndpoint(0, bravo);
    EXPECT_EQ(m.adapter->getClient(bravo), nullptr);
    // A player who left can be added again; the entry is made anew and the count returns to 2. No
    // event is logged yet, as one comes only when the link is up.
    m.adapter->connectToEndpoint(0, bravo);
    ASSERT_NE(m.adapter->getClient(bravo), nullptr);
    EXPECT_EQ(ConnApiGetClientList(api).count, 2);
    m.adapter->connectToEndpoint(0, bravo);
    EXPECT_EQ(ConnApiGetClientList(api).count, 2) << "known already";
    m.adapter->destroyNetworkMesh(0, &mesh);
    EXPECT_FALSE(m.adapter->hasNetworkMesh(&mesh));
    // The group list is told before the main list both at creation and at the end. The second
    // "main created" line is the refused repeat, with error 3.
    const std::vector<std::string> expected = {
        "group created 5 0", "main created 5 0",      "main created 5 3",    "main topology 5 0",
        "main platform 5 0", "main replay 5 0",       "disconnected Bravo 0 0", "group destroyed 5 0",
        "main destroyed 5 0"};
    EXPECT_EQ(m.events.own, expected);

    FakeMesh full(7, PEER_TO_PEER_FULL_MESH, VOIP_DISABLED);
    full.add(0, "Alpha", true);
    full.add(1, "Bravo");
    m.adapter->initNetworkMesh(&full, 2, 1);
    full.hostSlot = 1;
    // The listeners hear of the migration although the full mesh's manager keeps its host at 0.
    m.adapter->migrateTopologyHost(0, &full);
    EXPECT_EQ(Status(m.adapter->getConnApi(&full), "host"), 0) << "the manager is not asked";
    EXPECT_TRUE(m.events.saw("main topology 7 0"));
}

TEST_F(MeshAdapterTest, AManagerThatCannotBeMadeIsReportedOnBothListsAndLeavesNoGroup)
{
    ConnApiAdapterConfig config;
    // A manager with no client entries cannot be made, which forces the failure after the group
    // already exists; that is why the group list is told as well.
    config.maxClients = 0;
    Machine& m = machine("Alpha", 1001, config);
    FakeMesh mesh(8, PEER_TO_PEER_FULL_MESH, VOIP_DISABLED);
    mesh.add(0, "Alpha", true);
    m.adapter->initNetworkMesh(&mesh, 2, 1);
    EXPECT_EQ(m.events.own, (std::vector<std::string>{"group created 8 3", "main created 8 3"}));
    EXPECT_FALSE(m.adapter->hasNetworkMesh(&mesh));
    // The failed group was taken out of the map, so this attempt runs in full and adds two more
    // lines, four in all.
    m.adapter->initNetworkMesh(&mesh, 2, 1);
    EXPECT_EQ(m.events.own.back(), "main created 8 3") << "tried afresh, not refused as a second one";
    EXPECT_EQ(m.events.own.size(), 4u);
}

TEST_F(MeshAdapterTest, NoRoomForAGroupIsReportedOnTheMainListOnly)
{
    Machine& m = machine("Alpha", 1001);
    FakeMesh mesh(9, PEER_TO_PEER_FULL_MESH, VOIP_DISABLED);
    mesh.add(0, "Alpha", true);
    // Allocation fails for this one call only, so the group itself cannot be made and there is
    // nothing to tell the group list about.
    allocator.refuse = true;
    m.adapter->initNetworkMesh(&mesh, 2, 1);
    allocator.refuse = false;
    EXPECT_EQ(m.events.own, std::vector<std::string>{"main created 9 3"});
    EXPECT_FALSE(m.adapter->hasNetworkMesh(&mesh));
    // The refusal leaves no trace behind: the same mesh can be initialized once memory is there
    // again.
    m.adapter->initNetworkMesh(&mesh, 2, 1);
    EXPECT_TRUE(m.adapter->hasNetworkMesh(&mesh));
}
} // namespace Fenra::Testing

namespace Fenra::Testing
{
namespace
{
// One race seen from both machines: each has its own copy of the game, the same players with
// the same addresses, its own player marked local. A failover game: its links carry both client
// ids, which is what tells two managers of one machine on one port apart.
struct Race
{
    // Both views get the same id, server address, host id and players in the same slots; only the
    // local mark differs. Each adapter thus builds the same table from its own side.
    Race(uint32_t id, uint16_t gamePort)
        : alphaView(id, PEER_TO_PEER_MAVRENCAST_FAILOVER, VOIP_DISABLED),
          bravoView(id, PEER_TO_PEER_MAVRENCAST_FAILOVER, VOIP_DISABLED)
    {
        for (FakeMesh* view : {&alphaView, &bravoView})
        {
            // Another address than the players': a link to it would count as through the server.
            view->setServerAddress(kLoopback + 1, gamePort);
            view->hostId = 4242;
            // The comparison with the view marks Alpha as local in Alpha's copy alone. The zero
            // ports leave no tunnel port in the pair.
            view->add(1, "Alpha", view == &alphaView)->setPair(kLoopback, 0, kLoopback, 0);
            // Bravo sits in slot 2 but is player(1): the tests number the players from 0 in the
            // order they were added.
            view->add(2, "Bravo", view == &bravoView)->setPair(kLoopback, 0, kLoopback, 0);
        }
    }
    FakeMesh alphaView;
    FakeMesh bravoView;
};
} // namespace

// A peer that never answers: once the direct attempt has timed out, the link asks the demangling
// service the config names, at its host and port, for the peer's translated address.
TEST_F(MeshAdapterTest, ALinkThatCannotBeMadeDirectlyAsksTheDemanglingServiceTheConfigNames)
{
    LocalHttpServer service;
    // A reply of failure is enough, as the test looks only at whether and how the service was
    // asked.
    ASSERT_TRUE(service.Start({{"/getPeerAddress", 200, "status=failure\n"}}));
    ConnApiAdapterConfig config;
    config.gamePort = FreeUdpPort();
    std::snprintf(config.demanglerHost, sizeof config.demanglerHost, "127.0.0.1");
    // The service has a port only once it has started, so Start comes before the config is filled.
    config.demanglerPort = uint16_t(service.Port());
    Machine& alpha = machine("Alpha", 1001, config);
    FakeMesh race(302, PEER_TO_PEER_FULL_MESH, VOIP_DISABLED);
    // A port that was free a moment ago, with no machine of the test behind it, so attempts to
    // reach Bravo get no answer.
    const uint16_t silent = FreeUdpPort();
    race.add(0, "Alpha", true)->setPair(kLoopback, config.gamePort, kLoopback, config.gamePort);
    race.add(1, "Bravo")->setPair(kLoopback, silent, kLoopback, silent);
    alpha.adapter->initNetworkMesh(&race, 2, 1);
    ConnApiRefT* api = alpha.adapter->getConnApi(&race);
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(Status(api, "mngl"), 1);
    // The record belongs to the manager and is not a copy, so the pump below can watch its status
    // change through this one pointer.
    const ConnApiClient* bravo = alpha.adapter->getClient(race.player(1));
    ASSERT_NE(bravo, nullptr);
    // The link must be connecting before the clock jumps; otherwise its timeout would start from
    // the later time and never run out within the pump.
    ASSERT_TRUE(pump([&] { return bravo->gameStatus == kConnApiStatusConnecting; }));
    // The direct attempt's ten seconds pass at once.
    static std::atomic<uint32_t> s_ahead{0};
    // The offset is static because the tick source is a lambda without captures. It is still 0 at
    // this point, so swapping the source does not itself move the clock.
    NetTickSetSource([] { return platform::TickMs() + s_ahead.load(); });
    // One millisecond more than the ten seconds of the direct attempt.
    s_ahead = 10001;
    const bool asked = pump([&] { return !service.Requests().empty(); });
    // Put back before the assertion, since a failed ASSERT leaves the test at once and the shifted
    // clock would stay for the tests after it.
    NetTickSetSource(nullptr);
    ASSERT_TRUE(asked) << testing::PrintToString(alpha.events.own) << int(bravo->gameStatus);
    const LocalHttpServer::Request request = service.Requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_TRUE(request.path.starts_with("/getPeerAddress?myIP=")) << request.path;
    EXPECT_NE(request.headers.find("Cookie: sessionID="), std::string::npos) << request.headers;
    alpha.adapter->destroyNetworkMesh(0, &race);
}

// Two machines in one process link over loopback; a message goes in packets of 240 bytes and
// arrives whole; a machine that goes silent is reported lost. (The tunnel takes the socket
// layer's one send hook, so two tunnels cannot run in one process: these links go direct.)
TEST_F(MeshAdapterTest, TwoMachinesLinkExchangeMessagesInPacketsAndASilentOneIsLost)
{
    {
        ConnApiAdapterConfig config;
        // Messages are read from the links in the idle pass only with this flag on, and the
        // default is off.
        config.pollInIdle = 1;
        Machine& alpha = machine("Alpha", 1001, config);
        Machine& bravo = machine("Bravo", 1002, config);
        Race race(301, FreeUdpPort());
        alpha.adapter->initNetworkMesh(&race.alphaView, 2, 1);
        bravo.adapter->initNetworkMesh(&race.bravoView, 2, 1);
        // Checks that these links really go direct before anything is expected of them.
        ASSERT_EQ(Status(alpha.adapter->getConnApi(&race.alphaView), "tunl"), 0);
        // Both ends have to report the link, since each adapter learns of it from its own manager
        // and one may be some passes ahead.
        ASSERT_TRUE(pump([&] {
            return alpha.events.saw("connected Bravo 0 0") && bravo.events.saw("connected Alpha 0 0");
        })) << testing::PrintToString(alpha.events.own) << testing::PrintToString(bravo.events.own);
        EXPECT_NE(alpha.adapter->getGameLink(race.alphaView.player(1)), nullptr);
        EXPECT_EQ(alpha.adapter->getGameLink(race.alphaView.player(0)), nullptr) << "no link to oneself";

        // 241 bytes is one more than kPacketPayload, the shortest message that needs two packets.
        std::vector<uint8_t> message(241);
        // Multiplying by 7 gives all 241 bytes different values modulo 256: byte 0 is 3, byte 36
        // is 255 and byte 37 wraps to 6. A lost, swapped or shifted packet thus shows in the
        // comparison.
        for (size_t i = 0; i < message.size(); ++i)
            message[i] = uint8_t(i * 7 + 3);
        bool reliable = true;
        // 240 bytes fill one packet and 241 split into 240 and 1, which makes three arrivals. A
        // length of 0 sends nothing, and neither does a message to oneself.
        alpha.adapter->sendToEndpoint(race.alphaView.player(1), message.data(), 240, reliable);
        alpha.adapter->sendToEndpoint(race.alphaView.player(1), message.data(), 241, reliable);
        alpha.adapter->sendToEndpoint(race.alphaView.player(1), message.data(), 0, reliable);
        alpha.adapter->sendToEndpoint(race.alphaView.player(0), message.data(), 17, reliable);
        reliable = false;
        // Nine bytes from offset 5 go out unreliably, so the fourth arrival differs from the
        // others in size, content and kind.
        alpha.adapter->sendToAll(&race.alphaView, message.data() + 5, 9, reliable);
        ASSERT_TRUE(pump([&] { return bravo.events.messages.size() >= 4; }));
        // Four arrivals are expected; the extra passes give a wrong fifth one time to appear.
        settle();
        const std::vector<std::string> arrived = {"Alpha reliable 240", "Alpha reliable 240", "Alpha reliable 1",
                                                  "Alpha unreliable 9"};
        EXPECT_EQ(bravo.events.messages, arrived);
        // The arrivals strung together: the first 240 bytes, then all 241, then bytes 5 to 13.
        std::vector<uint8_t> expected(message.begin(), message.begin() + 240);
        expected.insert(expected.end(), message.begin(), message.end());
        expected.insert(expected.end(), message.begin() + 5, message.begin() + 14);
        EXPECT_EQ(bravo.events.bytes, expected);
        EXPECT_TRUE(alpha.events.messages.empty()) << "nothing to oneself";

        // Only a game before or in its race is polled; what came meanwhile waits on the link.
        bravo.events.messages.clear();
        // One state after the race and one before its lobby: in both the idle pass must leave the
        // links alone.
        for (GameManager::GameState state : {GameManager::POST_GAME, GameManager::INITIALIZING})
        {
            race.bravoView.state = state;
            alpha.adapter->sendToAll(&race.alphaView, message.data(), 3, reliable);
            settle();
            EXPECT_TRUE(bravo.events.messages.empty()) << state;
        }
        race.bravoView.state = GameManager::PRE_GAME;
        // One message was sent in each of the two states; both are still queued on the link and
        // come out, in order, once the state allows polling.
        EXPECT_TRUE(pump([&] { return bravo.events.messages.size() >= 2; }));
        EXPECT_EQ(bravo.events.messages, (std::vector<std::string>{"Alpha unreliable 3", "Alpha unreliable 3"}));
        bravo.adapter->setPollInIdle(false);
        // The state would allow polling, so only the cleared flag can keep this message from
        // arriving.
        race.bravoView.state = GameManager::IN_GAME;
        alpha.adapter->sendToAll(&race.alphaView, message.data(), 3, reliable);
        settle();
        EXPECT_EQ(bravo.events.messages.size(), 2u) << "not polled at all";

        // Bravo leaves without a word; Alpha's link falls silent and is reported lost.
        ConnApiControl(alpha.adapter->getConnApi(&race.alphaView), NetSelector("time"), 300, 0, nullptr);
        // Ends Bravo's side only. Alpha's view still lists Bravo as a player, so Alpha learns of
        // it from the silence and reports a lost link, not a disconnect.
        bravo.adapter->destroyNetworkMesh(0, &race.bravoView);
        EXPECT_TRUE(pump([&] { return alpha.events.saw("lost Bravo 0 0"); }))
            << testing::PrintToString(alpha.events.own);
        alpha.adapter->destroyNetworkMesh(0, &race.alphaView);
        // Ends both adapters while the race's meshes still exist; TearDown would come only after
        // this block has destroyed them.
        machines.clear();
    }
}
} // namespace Fenra::Testing

namespace Fenra::Testing
{
using FenraNetworkAdapter::VoipTunnelHost;

namespace
{
// Compares addresses, so callers cast the relay to Idler first: it has more than one base class,
// and that part may lie at another address than the object itself.
bool IsIdler(FenraHub* hub, const void* object)
{
    return hub->getIdlers().contains(object);
}

// The relay knows its clients by the hash of the player's name; null when there is none.
const VoipTunnelClientT* TunnelClient(const VoipTunnelHost& relay, const char* name)
{
    return VoipTunnelClientListMatchId(relay.getVoiceTunnel(), NetStringHash(name));
}
} // namespace

// Game indexes of the relay's tunnel: two at once, a freed one taken again, none for a third;
// the last mesh gone ends the tunnel and the next one starts afresh.
TEST_F(MeshAdapterTest, TheRelayGivesMeshesTheTunnelsTwoGameIndexes)
{
    Machine& m = machine("Server", 1001);
    // Made directly, beside an adapter that serves no game, so the test controls each event. The
    // constructor registers the relay as a listener of the adapter.
    VoipTunnelHost relay(m.hub, m.adapter.get(), FreeUdpPort(), 8, 10);
    EXPECT_TRUE(m.adapter->getListeners().contains(static_cast<NetworkMeshAdapterListener*>(&relay)));
    EXPECT_EQ(relay.getMemoryGroup(), 10);
    EXPECT_EQ(relay.getAllocator(), getMemoryGroupAllocator(10));
    EXPECT_EQ(relay.getAllocationFlag(), 1u);
    // 0x81 is 0x80 plus 1: the allocator is that of group 1, and the allocation flag is 0 where
    // group 10 gave 1.
    VoipTunnelHost temporary(m.hub, m.adapter.get(), FreeUdpPort(), 8, 0x81);
    EXPECT_EQ(temporary.getAllocator(), getMemoryGroupAllocator(1));
    EXPECT_EQ(temporary.getAllocationFlag(), 0u);
    FakeMesh first(11, CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER);
    FakeMesh second(12, CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER);
    FakeMesh third(13, CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER);
    FakeMesh fourth(14, CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER);
    relay.networkMeshCreated(&first, NETWORK_ADAPTER_ERR_CANNOT_INIT_NETWORK);
    EXPECT_EQ(relay.getVoiceTunnel(), nullptr) << "a failed mesh is ignored";
    EXPECT_FALSE(IsIdler(m.hub, static_cast<Idler*>(&relay)));
    // The first mesh created without error opens the tunnel and puts the relay on the hub's idle
    // list.
    relay.networkMeshCreated(&first, NETWORK_ADAPTER_ERR_OK);
    VoipTunnelT* tunnel = relay.getVoiceTunnel();
    ASSERT_NE(tunnel, nullptr);
    EXPECT_TRUE(IsIdler(m.hub, static_cast<Idler*>(&relay)));
    EXPECT_EQ(tunnel->maxGames, 2);
    EXPECT_EQ(tunnel->maxClients, 8);
    EXPECT_EQ(tunnel->compactMode, 1);
    relay.networkMeshCreated(&second, NETWORK_ADAPTER_ERR_OK);
    EXPECT_EQ(relay.gameIndexOf(&first), 0);
    EXPECT_EQ(relay.gameIndexOf(&second), 1);
    EXPECT_EQ(tunnel->games[0].memberCount, 1) << "the game's own client";
    EXPECT_EQ(tunnel->games[1].memberCount, 1);
    ASSERT_EQ(tunnel->clientCount, 2);
    EXPECT_EQ(tunnel->clients[0].clientId, 0xFFFFFFFFu);
    EXPECT_EQ(tunnel->clients[1].clientId, 0xFFFFFFFFu);
    // One client at index 0 and one at 1 add up to 1, in whichever order they are stored; two at
    // the same index would give 0 or 2.
    EXPECT_EQ(tunnel->clients[0].gameIndex + tunnel->clients[1].gameIndex, 1);

    relay.networkMeshDestroyed(&first, NETWORK_ADAPTER_ERR_OK);
    // The keys are mesh ids placed by game index. A mesh that goes leaves a 0 in its place instead
    // of closing the gap, since mesh 12 has to keep index 1.
    EXPECT_EQ(relay.getMeshKeys(), (std::vector<uint32_t, GroupAllocator<uint32_t, 10>>{0, 12}));
    // A count of -1 marks the index as free, as distinct from a game with no members.
    EXPECT_EQ(tunnel->games[0].memberCount, -1);
    relay.networkMeshCreated(&third, NETWORK_ADAPTER_ERR_OK);
    EXPECT_EQ(relay.gameIndexOf(&third), 0);
    relay.networkMeshCreated(&fourth, NETWORK_ADAPTER_ERR_OK);
    EXPECT_EQ(relay.gameIndexOf(&fourth), -1) << "both indexes in use";
    EXPECT_EQ(relay.getMeshKeys(), (std::vector<uint32_t, GroupAllocator<uint32_t, 10>>{13, 12}));
    // This mesh holds no index, so its end must not touch the two games that run.
    relay.networkMeshDestroyed(&fourth, NETWORK_ADAPTER_ERR_OK);
    relay.networkMeshDestroyed(&second, NETWORK_ADAPTER_ERR_OK);
    EXPECT_EQ(relay.getVoiceTunnel(), tunnel);
    // The last mesh with a key ends the tunnel and empties the list of keys.
    relay.networkMeshDestroyed(&third, NETWORK_ADAPTER_ERR_OK);
    EXPECT_EQ(relay.getVoiceTunnel(), nullptr);
    EXPECT_TRUE(relay.getMeshKeys().empty());
    // The fourth mesh never got a key, so its count stays and so does the idler.
    EXPECT_EQ(relay.getMeshCount(), 1u);
    // Four meshes were counted when created and only the three with a key when destroyed, so 4 - 3
    // left 1. The next creation opens a new tunnel and hands out index 0 again.
    relay.networkMeshCreated(&fourth, NETWORK_ADAPTER_ERR_OK);
    ASSERT_NE(relay.getVoiceTunnel(), nullptr);
    EXPECT_EQ(relay.gameIndexOf(&fourth), 0);
}

TEST_F(MeshAdapterTest, TheRelayKeepsOneClientPerPlayerAndTheirTalkLists)
{
    Machine& m = machine("Server", 1001);
    VoipTunnelHost relay(m.hub, m.adapter.get(), FreeUdpPort(), 8, 10);
    // Takes index 0, so that the mesh under test gets 1 and a client given the wrong game would be
    // noticed.
    FakeMesh other(20, CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER);
    FakeMesh mesh(21, CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER);
    FakeEndpoint* ash = mesh.add(1, "Ash");
    FakeEndpoint* birch = mesh.add(2, "Birch");
    relay.networkMeshCreated(&other, NETWORK_ADAPTER_ERR_OK);
    relay.networkMeshCreated(&mesh, NETWORK_ADAPTER_ERR_OK);
    relay.connectedToEndpoint(ash, 0, NETWORK_ADAPTER_ERR_OK);
    const uint32_t ashId = NetStringHash("Ash");
    const uint32_t birchId = NetStringHash("Birch");
    ASSERT_NE(TunnelClient(relay, "Ash"), nullptr);
    EXPECT_EQ(TunnelClient(relay, "Ash")->gameIndex, 1);
    // Birch's arrival must also leave Ash with a full list, so both clients are checked below: a
    // leading 0, then the ids of the mesh's players in order.
    relay.connectedToEndpoint(birch, 0, NETWORK_ADAPTER_ERR_OK);
    for (const char* name : {"Ash", "Birch"})
    {
        SCOPED_TRACE(name);
        const VoipTunnelClientT* client = TunnelClient(relay, name);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->talkerCount, 3);
        EXPECT_EQ(client->talkers[0], 0u);
        EXPECT_EQ(client->talkers[1], ashId);
        EXPECT_EQ(client->talkers[2], birchId);
    }
    // Ash comes back: the same client, its lists made again.
    const int32_t clients = relay.getVoiceTunnel()->clientCount;
    // The list is emptied by hand to show that connecting again rebuilds it: the count has to
    // return from 0 to 3, while the number of clients stays the same.
    VoipTunnelClientT* ashClient = VoipTunnelClientListMatchId(relay.getVoiceTunnel(), ashId);
    ashClient->talkerCount = 0;
    relay.connectedToEndpoint(ash, 0, NETWORK_ADAPTER_ERR_OK);
    EXPECT_EQ(relay.getVoiceTunnel()->clientCount, clients);
    EXPECT_EQ(TunnelClient(relay, "Ash")->talkerCount, 3);
    relay.connectionToEndpointLost(ash, 0, NETWORK_ADAPTER_ERR_OK);
    EXPECT_NE(TunnelClient(relay, "Ash"), nullptr) << "a lost link is not a departure";
    // Only this event removes the client; the other player of the mesh is not affected.
    relay.disconnectedFromEndpoint(ash, 0, NETWORK_ADAPTER_ERR_OK);
    EXPECT_EQ(TunnelClient(relay, "Ash"), nullptr);
    EXPECT_NE(TunnelClient(relay, "Birch"), nullptr);
    // A player of a mesh the tunnel does not know is turned away by the tunnel.
    FakeMesh stranger(22, CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER);
    relay.connectedToEndpoint(stranger.add(1, "Cedar"), 0, NETWORK_ADAPTER_ERR_OK);
    EXPECT_EQ(TunnelClient(relay, "Cedar"), nullptr);
    // A mesh of 40 players gives each talk list its first 31.
    FakeMesh crowd(23, CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER);
    // The tunnel has two game indexes and both are in use, so one mesh has to go before the crowd
    // can get one.
    relay.networkMeshDestroyed(&other, NETWORK_ADAPTER_ERR_OK);
    relay.networkMeshCreated(&crowd, NETWORK_ADAPTER_ERR_OK);
    for (uint8_t slot = 0; slot < 40; ++slot)
        crowd.add(slot, "Crowd" + std::to_string(slot));
    relay.connectedToEndpoint(crowd.player(0), 0, NETWORK_ADAPTER_ERR_OK);
    const VoipTunnelClientT* first = TunnelClient(relay, "Crowd0");
    ASSERT_NE(first, nullptr);
    // 32 entries are the leading 0 and 31 players. Crowd0 stands at position 1, so position 31
    // holds Crowd30.
    EXPECT_EQ(first->talkerCount, 32);
    EXPECT_EQ(first->talkers[31], NetStringHash("Crowd30"));
}

TEST_F(MeshAdapterTest, ARelayWhosePortIsTakenTriesAgainWithTheNextMesh)
{
    Machine& m = machine("Server", 1001);
    const uint16_t port = FreeUdpPort();
    // The port is bound by another socket first, which makes the relay's own bind fail while the
    // mesh itself was created without error.
    SocketRecord* taken = SocketOpen(AF_INET, kSocketDatagram, 0);
    sockaddr bound{};
    SockaddrInit(&bound, AF_INET);
    SockaddrInSetPort(&bound, port);
    ASSERT_EQ(SocketBind(taken, &bound, sizeof bound), 0);
    VoipTunnelHost relay(m.hub, m.adapter.get(), port, 8, 10);
    FakeMesh first(31, CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER);
    FakeMesh second(32, CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER);
    relay.networkMeshCreated(&first, NETWORK_ADAPTER_ERR_OK);
    EXPECT_EQ(relay.getVoiceTunnel(), nullptr);
    // A failed opening leaves no key behind, so the next mesh begins at index 0.
    EXPECT_TRUE(relay.getMeshKeys().empty());
    SocketClose(taken);
    relay.networkMeshCreated(&second, NETWORK_ADAPTER_ERR_OK);
    ASSERT_NE(relay.getVoiceTunnel(), nullptr);
    EXPECT_EQ(relay.gameIndexOf(&second), 0);
    // The mesh that came while the port was taken is not picked up afterwards; it stays without an
    // index.
    EXPECT_EQ(relay.gameIndexOf(&first), -1);
}

// A machine serving a dedicated game's voice makes the relay before it reports the mesh, so the
// relay hears of it; the idle pass then runs the tunnel. A game client never has one.
TEST_F(MeshAdapterTest, TheServerOfADedicatedGamesVoiceRunsTheRelay)
{
    // The default config keeps the server outside the client list, as on a player's machine, and
    // no relay may be made for it.
    ConnApiAdapterConfig client;
    Machine& player = machine("Player", 1002, client);
    FakeMesh joined(41, CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER);
    joined.add(1, "Player", true);
    player.adapter->initNetworkMesh(&joined, 2, 1);
    EXPECT_EQ(player.adapter->getVoiceRelay(), nullptr);

    ConnApiAdapterConfig config;
    // Clearing this and setting topologyHost on the mesh makes the machine a server; the mesh's
    // voice topology then decides whether a relay is needed.
    config.serverNotPeer = 0;
    config.voicePort = FreeUdpPort();
    config.maxClients = 9;
    Machine& server = machine("Server", 1001, config);
    FakeMesh silent(42, CLIENT_SERVER_DEDICATED, VOIP_DISABLED);
    silent.topologyHost = true;
    server.adapter->initNetworkMesh(&silent, 2, 1);
    EXPECT_EQ(server.adapter->getVoiceRelay(), nullptr) << "no voice to relay";
    FakeMesh served(43, CLIENT_SERVER_DEDICATED, VOIP_DEDICATED_SERVER);
    served.topologyHost = true;
    FakeEndpoint* racer = served.add(1, "Racer");
    server.adapter->initNetworkMesh(&served, 2, 1);
    VoipTunnelHost* relay = server.adapter->getVoiceRelay();
    ASSERT_NE(relay, nullptr);
    // Index 0 shows that the relay heard of this very mesh, so it was listening before the
    // creation was reported.
    EXPECT_EQ(relay->gameIndexOf(&served), 0);
    EXPECT_EQ(relay->getVoiceTunnel()->port, config.voicePort);
    // The relay's client limit is the config's maxClients, set to 9 here to tell it from the
    // default 16.
    EXPECT_EQ(relay->getVoiceTunnel()->maxClients, 9);
    EXPECT_TRUE(IsIdler(server.hub, static_cast<Idler*>(relay)));
    // The server's own connect is deferred to its first player.
    ConnApiRefT* api = server.adapter->getConnApi(&served);
    // The mesh exists but its manager is not yet in a game: no player is known, and
    // connectDeferred holds the connect back.
    EXPECT_EQ(Status(api, "ingm"), 0);
    // The first player both gets an entry and sets off the deferred connect, so 'ingm' turns to 1.
    server.adapter->connectToEndpoint(0, racer);
    EXPECT_EQ(Status(api, "ingm"), 1);
    EXPECT_NE(server.adapter->getClient(racer), nullptr);
    // The relay goes with the adapter's destroy, and leaves the idlers.
    server.adapter->destroy(0);
    EXPECT_EQ(server.adapter->getVoiceRelay(), nullptr);
    EXPECT_FALSE(IsIdler(server.hub, static_cast<Idler*>(relay)));
    EXPECT_FALSE(server.adapter->hasNetworkMesh(&served));
}
} // namespace Fenra::Testing

namespace Fenra::Testing
{
// The manager's game-link events as the adapter's listeners hear them: the endpoint found by the
// record's name (in a dedicated game, the server's record), its flags mapped, other events
// dropped. Driven through the callback the adapter gave the manager.
TEST_F(MeshAdapterTest, GameLinkEventsBecomeEndpointEventsWithTheirFlags)
{
    // No packets are needed here: the test fetches the adapter's callback and its user data from
    // the manager and calls it with events of its own.
    Machine& m = machine("Alpha", 1001);
    FakeMesh mesh(51, PEER_TO_PEER_FULL_MESH, VOIP_DISABLED);
    mesh.add(0, "Alpha", true);
    mesh.add(1, "Bravo");
    m.adapter->initNetworkMesh(&mesh, 2, 1);
    ConnApiRefT* api = m.adapter->getConnApi(&mesh);
    ConnApiCallbackT callback = nullptr;
    void* group = nullptr;
    ASSERT_EQ(ConnApiStatus(api, NetSelector("cbfp"), &callback, int32_t(sizeof callback)), 0);
    ASSERT_EQ(ConnApiStatus(api, NetSelector("cbup"), &group, int32_t(sizeof group)), 0);
    ASSERT_NE(callback, nullptr);
    // The callback reads the flags from the manager's record when the event comes, so the cast
    // lets each row set them beforehand.
    ConnApiClient& bravo = const_cast<ConnApiClient&>(ConnApiGetClientList(api).clients[1]);
    struct Case
    {
        uint8_t gameFlags;
        ConnApiEvent event;
        const char* heard; // null: nothing
    };
    // Changing to status 3 reports a connection and going from 3 to 5 a loss; other steps, voice
    // events and closed links say nothing. In the reported flags, 1 stands for a link through the
    // server and 2 for a demangled one, so both give 3. The last two rows use client indexes
    // outside the table of 16, -1 and 16, which must be ignored.
    const Case cases[] = {
        {kConnApiFlagUp, {1, kConnApiEventGame, 1, 3}, "connected Bravo 0 0"},
        {kConnApiFlagUp | kConnApiFlagDemangled, {1, kConnApiEventGame, 2, 3}, "connected Bravo 2 0"},
        {kConnApiFlagServer, {1, kConnApiEventGame, 3, 5}, "lost Bravo 1 0"},
        {kConnApiFlagServer | kConnApiFlagDemangled, {1, kConnApiEventGame, 1, 3}, "connected Bravo 3 0"},
        {0, {1, kConnApiEventGame, 0, 1}, nullptr},
        {0, {1, kConnApiEventGame, 1, 2}, nullptr},
        {0, {1, kConnApiEventGameClosed, 3, 5}, nullptr},
        {0, {1, kConnApiEventVoice, 1, 3}, nullptr},
        {0, {-1, kConnApiEventGame, 1, 3}, nullptr},
        {0, {16, kConnApiEventGame, 1, 3}, nullptr},
    };
    for (const Case& c : cases)
    {
        m.events.own.clear();
        bravo.gameFlags = c.gameFlags;
        callback(api, &c.event, group);
        if (c.heard != nullptr)
            EXPECT_EQ(m.events.own, std::vector<std::string>{c.heard});
        else
            EXPECT_TRUE(m.events.own.empty()) << c.event.type << " " << c.event.newStatus;
    }

    // A dedicated game's links are to the server: its record, and, while no player has the
    // server's name, the game's first player.
    FakeMesh dedicated(52, CLIENT_SERVER_DEDICATED, VOIP_DISABLED);
    // No player bears this name, so looking up the server's record by name finds nobody and the
    // fallback comes into play.
    dedicated.name = "Server 9";
    dedicated.setServerAddress(0x0A000009, 2001);
    dedicated.add(1, "Alpha", true);
    dedicated.add(2, "Bravo");
    m.adapter->initNetworkMesh(&dedicated, 2, 1);
    api = m.adapter->getConnApi(&dedicated);
    // Fetched again, since each mesh's manager carries its own group as user data; the first
    // mesh's pointer would lead to the wrong players.
    ASSERT_EQ(ConnApiStatus(api, NetSelector("cbfp"), &callback, int32_t(sizeof callback)), 0);
    ASSERT_EQ(ConnApiStatus(api, NetSelector("cbup"), &group, int32_t(sizeof group)), 0);
    m.events.own.clear();
    // Index 1 would be Bravo, in slot 2 of a game with its server outside the list. Alpha is heard
    // instead, because the event is taken as the server's link and falls back to the first player.
    const ConnApiEvent up{1, kConnApiEventGame, 1, 3};
    callback(api, &up, group);
    EXPECT_EQ(m.events.own, std::vector<std::string>{"connected Alpha 0 0"});
    // On the serving machine itself the same event must stay silent, since the fallback is for
    // players only.
    dedicated.topologyHost = true;
    m.events.own.clear();
    callback(api, &up, group);
    EXPECT_TRUE(m.events.own.empty()) << "the server itself has no player to fall back on";
}
} // namespace Fenra::Testing
