/*
 * Drives a connection over real sockets from a stopped network towards state 9 and checks the
 * states it passes, the pings and the errors it ends with. The fixture owns the hub, its counting
 * allocator and a tick that stands still until a test advances it, so real time passes in the pump
 * while the hub's timers wait. A test starts the hub, connects and then pumps until the wanted
 * state shows. The authority has to be trusted before a TLS connection can succeed.
 */
#include "netsdk/crypto/x509.h"
#include "netsdk/proto/proto_ssl.h"
#include "netsdk/proto/tls_test_server.h"
#include "online/client/components/redirector_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/online_test_server.h"
#include "online/client/core/packet_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

// The connection the game's way: the networking SDK, the redirector lookup, the server
// connection over TLS, "preAuth" and the keep-alive pings, against the local online-services
// server and against openssl's own TLS server. The hub's tick is the test's; the sockets are real.
namespace Fenra::Testing
{
namespace
{
// Keeps the changes of user 0, since a change is reported once for each local user and would
// otherwise repeat. Both vectors grow together, so errors.back() is the error that came with
// states.back().
class ServerStates final : public StateListener
{
public:
    void onStateChanged(StateNotifier*, uint32_t userIndex, int32_t, int32_t newState, uint32_t error) override
    {
        if (userIndex == 0)
        {
            states.push_back(newState);
            errors.push_back(error);
        }
    }
    std::vector<int32_t> states;
    std::vector<uint32_t> errors;
};

void IgnoreConnectMessages(uint32_t, const TdfCollection<TdfString>*) {}

// The lookup answered with a server of the test's choosing; everything after it is the game's.
class DirectedConnection final : public ConnectionApi
{
public:
    DirectedConnection(FenraHub* hub, uint16_t port) : ConnectionApi(hub), m_port(port) {}

protected:
    // Answers inside the call itself: onServerInstance() runs while info is still on the stack.
    // The host is given by name because the test's certificate is made out to CN=localhost.
    void lookupServer(const char* serviceName) override
    {
        Redirector::ServerInstanceInfo info(kDefaultMemoryGroup);
        info.getAddress().switchActiveMember(0);
        info.getAddress().getIpAddress()->setHostname("localhost");
        info.getAddress().getIpAddress()->setPort(m_port);
        info.setSecure(true);
        onServerInstance(0, serviceName, &info, nullptr);
    }

private:
    uint16_t m_port;
};
} // namespace

class ConnectionApiServerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(netConn.started()); }
    // The order matters: the log is detached while the connection still exists, a connection made
    // by the test goes before the hub it was built on, and the allocator is counted when both are
    // gone.
    void TearDown() override
    {
        if (api != nullptr)
            api->removeListener(&states);
        if (own != nullptr)
            deleteInDefaultGroup(own);
        FenraHub::destroy(hub);
        ProtoSslClrCACerts();
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    // Without a server the redirector port is 1, where the lookup is expected to fail; a test that
    // answers the lookup itself can pass null too.
    void startHub(const OnlineTestServer* server)
    {
        FenraHub::InitParameters parameters = TestHubParameters();
        std::strcpy(parameters.redirectorAddress, "127.0.0.1");
        parameters.redirectorPort = server != nullptr ? server->port("redirector") : 1;
        parameters.environment = 2;
        ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
    }
    // Idles the hub until done() holds or the limit of 20000 runs out. The manual tick does not
    // move here, so the hub's timers come due through tick.advance().
    template <class Done> bool pumpUntil(Done done)
    {
        return PacketPeer::waitFor([this] { hub->idle(); }, done, 20000);
    }
    bool reached(int32_t state) const
    {
        return !states.states.empty() && states.states.back() == state;
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    // Starts above zero so that a send time of 0 can mean that nothing was sent yet.
    ManualTick tick{50000};
    FenraHub* hub = nullptr;
    ConnectionApi* api = nullptr;
    // Set when a test makes its own connection; api then points to the same object, and deletion
    // goes through this pointer. The hub's own connection is left to the hub.
    DirectedConnection* own = nullptr;
    ServerStates states;
};

TEST_F(ConnectionApiServerTest, LooksUpConnectsIdentifiesAndPingsAfterThePeriod)
{
    OnlineTestServer server;
    ASSERT_TRUE(server.running()) << server.log();
    ASSERT_TRUE(server.trustAuthority());
    startHub(&server);
    api = hub->getConnectionApi();
    api->addListener(&states);
    EXPECT_EQ(api->connect(ConnectionApi::ConnectCallback(&IgnoreConnectMessages), false), 6);
    // State 3 ends the wait as well, so a failed connect shows up in the next check with the
    // server's log instead of running into the limit.
    ASSERT_TRUE(pumpUntil([&] { return reached(9) || reached(3); })) << server.log();
    ASSERT_EQ(states.states, std::vector<int32_t>({6, 7, 8, 9})) << server.log();
    // The users' connection states follow.
    EXPECT_EQ(hub->getUserConnectionState(0)->getState(), 9);
    EXPECT_EQ(api->getPingPeriod(), 15000u);
    const char* period = nullptr;
    // 15000 is also the default, so the text is read back to show that the server's configuration
    // did arrive.
    ASSERT_TRUE(api->getConfigString("pingPeriod", &period));
    EXPECT_STREQ(period, "15s");
    EXPECT_STREQ(api->getServerVersion(), "dovgame local online server 1");
    EXPECT_TRUE(api->getConnectionManager()->isSecure());
    EXPECT_NE(std::string(api->getServerAddressText()), "");
    EXPECT_NE(server.log().find("ping 1 from"), std::string::npos) << server.log();
    EXPECT_EQ(server.log().find("refused"), std::string::npos) << server.log();
    // Just under a period of quiet: no ping; past it: the next.
    tick.advance(14000);
    // Half a second of real time gives a ping sent too early the chance to reach the server's log
    // while the hub's tick stands still.
    const auto quietUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    pumpUntil([&] { return std::chrono::steady_clock::now() > quietUntil; });
    EXPECT_EQ(server.log().find("ping 2 from"), std::string::npos) << server.log();
    // 14000 + 1500 = 15500 ms without traffic, past the period of 15000.
    tick.advance(1500);
    ASSERT_TRUE(pumpUntil([&] { return server.log().find("ping 2 from") != std::string::npos; })) << server.log();
    EXPECT_EQ(api->getState(), 9);
}

TEST_F(ConnectionApiServerTest, AServerThatGoesAwayLeavesInitializedWithTheConnectionsError)
{
    OnlineTestServer server;
    ASSERT_TRUE(server.running()) << server.log();
    ASSERT_TRUE(server.trustAuthority());
    startHub(&server);
    api = hub->getConnectionApi();
    api->addListener(&states);
    api->connect(ConnectionApi::ConnectCallback(&IgnoreConnectMessages), false);
    ASSERT_TRUE(pumpUntil([&] { return reached(9) || reached(3); })) << server.log();
    ASSERT_EQ(api->getState(), 9);
    server.stop();
    ASSERT_TRUE(pumpUntil([&] { return reached(3); }));
    EXPECT_NE(states.errors.back(), 0u);
}

TEST_F(ConnectionApiServerTest, TheHubEndsCleanlyWhileTheLookupIsUnderWay)
{
    OnlineTestServer server;
    ASSERT_TRUE(server.running()) << server.log();
    ASSERT_TRUE(server.trustAuthority());
    startHub(&server);
    api = hub->getConnectionApi();
    api->connect(ConnectionApi::ConnectCallback(&IgnoreConnectMessages), false);
    ASSERT_TRUE(pumpUntil([&] { return api->getState() == 8; }));
    hub->idle();
    // Cleared first because TearDown() would otherwise call removeListener() on a connection that
    // went with the hub.
    api = nullptr;
    FenraHub::destroy(hub);
    hub = nullptr;
}

TEST_F(ConnectionApiServerTest, ALookupWithoutRedirectorFailsWithItsError)
{
    startHub(nullptr);
    api = hub->getConnectionApi();
    api->addListener(&states);
    api->connect(ConnectionApi::ConnectCallback(&IgnoreConnectMessages), false);
    ASSERT_TRUE(pumpUntil([&] { return reached(3); }));
    EXPECT_EQ(states.states, std::vector<int32_t>({6, 7, 8, 3}));
    EXPECT_NE(states.errors.back(), 0u);
}

// The peer completes TLS but does not answer "preAuth", so the connection stays at state 8 until
// the server stops.
TEST_F(ConnectionApiServerTest, OpensslTlsServerSeesPreAuthAndItsLossEndsTheConnection)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.MakeAuthority("ca", "/C=GB/O=Dov Test/CN=Dov Test Authority"));
    ASSERT_TRUE(certificates.MakeSigned("server", "/C=GB/O=Dov Test/CN=localhost", "ca"));
    ASSERT_EQ(ProtoSslSetCACert(reinterpret_cast<const uint8_t*>(certificates.Pem("ca").data()),
                                int32_t(certificates.Pem("ca").size())),
              1);
    TlsTestServer tls;
    ASSERT_TRUE(tls.Start(certificates.CertPath("server"), certificates.KeyPath("server")));
    startHub(nullptr);
    own = newInDefaultGroup<DirectedConnection>(hub, uint16_t(tls.Port()));
    ASSERT_NE(own, nullptr);
    api = own;
    api->addListener(&states);
    api->connect(ConnectionApi::ConnectCallback(&IgnoreConnectMessages), false);
    // Connected: the transport's last send is the "preAuth" that went out.
    ASSERT_TRUE(pumpUntil([&] { return api->getLastActivity() != 0 || reached(3); }));
    ASSERT_EQ(states.states, std::vector<int32_t>({6, 7, 8}));
    EXPECT_TRUE(api->getConnectionManager()->isSecure());
    tls.Stop();
    ASSERT_TRUE(pumpUntil([&] { return reached(3); }));
    EXPECT_NE(states.errors.back(), 0u);
}
} // namespace Fenra::Testing
