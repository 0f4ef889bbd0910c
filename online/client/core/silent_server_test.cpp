#include "online/client/core/connection_api.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/packet_peer.h"
#include "online/client/core/server_locator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A redirector that takes the connection and then never says a word, not even its half of the TLS
// handshake: the lookup, and the sign-in that waits on it, still end, with the connection failure,
// and the log says where sign-in stopped.
namespace Fenra::Testing
{
namespace
{
// A socket of 127.0.0.1 whose connections the kernel completes and nobody serves.
class SilentListener
{
public:
    SilentListener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_fd, 8) != 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    uint16_t port() const { return m_port; }
    // Whether a connection waits in the backlog.
    bool called() const
    {
        pollfd check{m_fd, POLLIN, 0};
        return poll(&check, 1, 0) > 0;
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

struct Heard
{
    std::vector<uint32_t> lookups;
    std::vector<uint32_t> connects;
    void found(uint32_t error, const char*, Redirector::ServerInstanceInfo*, Redirector::ServerInstanceError*)
    {
        lookups.push_back(error);
    }
    void connected(uint32_t error, const TdfCollection<TdfString>*) { connects.push_back(error); }
};

// A generous wait for what the pumping brings about on a loaded machine.
constexpr uint32_t kWaitMs = 20000;
constexpr uint32_t kStart = 90000;

class SilentServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        ASSERT_NE(silent.port(), 0);
        parameters = TestHubParameters();
        std::strcpy(parameters.redirectorAddress, "127.0.0.1");
        parameters.redirectorPort = silent.port();
        parameters.environment = 2;
        ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
    }
    void TearDown() override
    {
        FenraHub::destroy(hub);
        hub = nullptr;
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    template <class Done> bool pumpUntil(Done done)
    {
        return PacketPeer::waitFor([this] { hub->idle(); }, done, kWaitMs);
    }
    // Pumps until the connection has reached the listener, and a while more with the clock
    // standing, then right up to the bound: nothing may end before it; then one millisecond past.
    template <class Ended> void passTheBound(Ended ended)
    {
        ASSERT_TRUE(pumpUntil([&] { return silent.called(); }));
        for (int i = 0; i < 200; ++i)
            hub->idle();
        ASSERT_FALSE(ended()) << "a connection that is only slow is waited for";
        tick.set(kStart + ConnectionManager::kConnectTimeoutMs);
        for (int i = 0; i < 50; ++i)
            hub->idle();
        ASSERT_FALSE(ended()) << "not before the bound";
        tick.set(kStart + ConnectionManager::kConnectTimeoutMs + 1);
    }

    ScopedNetConn netConn;
    ManualTick tick{kStart};
    SilentListener silent;
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    FenraHub::InitParameters parameters;
    FenraHub* hub = nullptr;
    Heard heard;
};
} // namespace

TEST_F(SilentServerTest, ALookupAtARedirectorThatNeverAnswersEndsWithTheConnectionFailure)
{
    hub->getLoginManager(0)->changeState(7, 0, 0);
    ::testing::internal::CaptureStderr();
    hub->getServerLocator()->lookupServer(nullptr, "dovgame",
                                          ServerLocator::Callback::bind<&Heard::found>(&heard));
    passTheBound([&] { return !heard.lookups.empty(); });
    const bool ended = pumpUntil([&] { return !heard.lookups.empty(); });
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << log;
    EXPECT_EQ(heard.lookups, std::vector<uint32_t>{SDK_ERR_CONN_FAILED});
    EXPECT_NE(log.find("Fenra: no connection to 127.0.0.1:" + std::to_string(silent.port()) + " within 15 s\n"),
              std::string::npos)
        << log;
}

TEST_F(SilentServerTest, TheSignInWaitingOnThatLookupEndsAndTheLogSaysWhere)
{
    ConnectionApi* connection = hub->getConnectionApi();
    ::testing::internal::CaptureStderr();
    connection->connect(ConnectionApi::ConnectCallback::bind<&Heard::connected>(&heard), false);
    passTheBound([&] { return connection->getState() == ConnectionApi::kInitialized; });
    const bool ended = pumpUntil([&] { return connection->getState() == ConnectionApi::kInitialized; });
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << connection->getState() << log;
    EXPECT_NE(log.find("Fenra: sign-in stops at the server lookup: the redirector refused the lookup or did not "
                       "answer (error 0x800D0000)\n"),
              std::string::npos)
        << log;
}
} // namespace Fenra::Testing
