// The stream connection against a real openssl s_server on 127.0.0.1, with certificates made by
// the openssl command: good chains, each way a certificate can be refused, old protocols, the
// address forms, the plain upgrade and listening.
#include "netsdk/proto/proto_ssl.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "netsdk/base/counting_net_heap.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/base/unanswered_port_test_support.h"
#include "netsdk/proto/local_http_server.h"
#include "netsdk/proto/tls_test_server.h"

namespace
{
int32_t StatOf(ProtoSslRefT* ref, const char (&selector)[5])
{
    return ProtoSslStat(ref, NetSelector(selector), nullptr, 0);
}

// Updates until 'stat' leaves 0 or 'fail' is set (or ten seconds passed).
int32_t Settle(ProtoSslRefT* ref)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int32_t stat = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        ProtoSslUpdate(ref);
        stat = StatOf(ref, "stat");
        if (stat != 0 || StatOf(ref, "fail") != 0)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return stat;
}

// Receives until text ends in a line break (or five seconds passed).
std::string ReadLine(ProtoSslRefT* ref)
{
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end && (text.empty() || text.back() != '\n'))
    {
        char buffer[64];
        std::memset(buffer, 0xEE, sizeof buffer);
        const int32_t n = ProtoSslRecv(ref, buffer, int32_t(sizeof buffer));
        if (n < 0)
            break;
        if (n > 0)
        {
            EXPECT_EQ(buffer[n], 0) << "a short delivery is terminated";
            text.append(buffer, size_t(n));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return text;
}

const char kRoot[] = "root";

class ProtoSslTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        tools = new TestCertificates;
        made = tools->MakeAuthority(kRoot, "/C=GB/O=Dov Test/CN=Dov Test Root") &&
               tools->MakeAuthority("stranger", "/O=Someone Else/CN=Other Root") &&
               tools->MakeSigned("good", "/O=Dov Test/CN=127.0.0.1", kRoot) &&
               tools->MakeSigned("named", "/O=Dov Test/CN=GameServer", kRoot) &&
               tools->MakeSigned("local", "/O=Dov Test/CN=localhost", kRoot) &&
               tools->MakeSigned("elsewhere", "/O=Dov Test/CN=other.example", kRoot) &&
               tools->MakeSigned("untrusted", "/O=Dov Test/CN=127.0.0.1", "stranger") &&
               tools->MakeExpired("expired", "/O=Dov Test/CN=127.0.0.1", kRoot) &&
               tools->MakeSigned("weak", "/O=Dov Test/CN=127.0.0.1", kRoot, "md5") &&
               tools->MakeSigned("modern", "/O=Dov Test/CN=127.0.0.1", kRoot, "sha256");
    }
    static void TearDownTestSuite()
    {
        delete tools;
        tools = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(made);
        const std::string root = tools->Pem(kRoot);
        ASSERT_EQ(ProtoSslSetCACert(reinterpret_cast<const uint8_t*>(root.data()), int32_t(root.size())), 1);
        ref = ProtoSslCreate();
        ASSERT_NE(ref, nullptr);
    }
    void TearDown() override
    {
        ProtoSslDestroy(ref);
        ProtoSslClrCACerts();
    }
    bool Serve(const std::string& name, const std::string& options = "")
    {
        return server.Start(tools->CertPath(name), tools->KeyPath(name), options);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(server.Port()); }

    static TestCertificates* tools;
    static bool made;
    SocketLayerScope sockets;
    TlsTestServer server;
    ProtoSslRefT* ref = nullptr;
};
TestCertificates* ProtoSslTest::tools = nullptr;
bool ProtoSslTest::made = false;
} // namespace

TEST_F(ProtoSslTest, AGoodChainCarriesDataBothWaysOverTls12And13)
{
    for (const char* protocol : {"-tls1_2", "-tls1_3"})
    {
        ASSERT_TRUE(Serve("good", protocol)) << protocol;
        ASSERT_EQ(ProtoSslConnect(ref, 1, Address().c_str(), 0, 0), 0);
        EXPECT_EQ(ProtoSslSend(ref, "early", 5), -1) << "nothing is sent before the handshake";
        ASSERT_EQ(Settle(ref), 1) << protocol << " fail " << StatOf(ref, "fail");
        EXPECT_EQ(StatOf(ref, "fail"), 0);
        EXPECT_EQ(ProtoSslSend(ref, "open road\n", -1), 10);
        EXPECT_EQ(ReadLine(ref), "daor nepo\n") << protocol;
        // One record at most per send.
        const std::string big(40000, 'x');
        EXPECT_EQ(ProtoSslSend(ref, big.data(), int32_t(big.size())), kProtoSslMaxSend);
        EXPECT_EQ(ProtoSslDisconnect(ref), 0);
        EXPECT_EQ(StatOf(ref, "stat"), -1);
        EXPECT_EQ(ProtoSslRecv(ref, nullptr, 0), PROTOSSL_CLOSED);
        server.Stop();
    }
}

// A server that takes the connection and never answers holds the handshake where it is: the
// socket below is connected, 'stat' stays 0 and nothing has failed. (A real server on this
// machine answers too fast for a test to see that state reliably.)
TEST_F(ProtoSslTest, StatIsZeroWhileTheHandshakeWaitsForTheServer)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string target = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    ASSERT_EQ(ProtoSslConnect(ref, 1, target.c_str(), 0, 0), 0);
    bool connected = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!connected && std::chrono::steady_clock::now() < end)
    {
        ProtoSslUpdate(ref);
        SocketRecord* below = nullptr;
        ProtoSslStat(ref, NetSelector("sock"), &below, int32_t(sizeof below));
        connected = below != nullptr && SocketInfo(below, NetSelector("stat"), 0, nullptr, 0) > 0;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_TRUE(connected);
    const int accepted = accept(listener, nullptr, nullptr);
    for (int i = 0; i < 50; ++i)
    {
        ProtoSslUpdate(ref);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(StatOf(ref, "stat"), 0) << "the handshake is still under way";
    EXPECT_EQ(StatOf(ref, "fail"), 0);
    EXPECT_EQ(ProtoSslSend(ref, "early", 5), -1) << "nothing is sent before the handshake";
    EXPECT_EQ(ProtoSslDisconnect(ref), 0);
    close(accepted);
    close(listener);
}

TEST_F(ProtoSslTest, RefusedCertificatesAndOldProtocolsFailWithTheirCodes)
{
    const char* const kNotSigned = "no trusted authority signed it, or it is not valid now";
    const struct
    {
        const char* what;
        const char* certificate;
        const char* options;
        int32_t noCertCheck;
        int32_t fail;
        const char* why; // what the log says of a refused certificate; null: nothing
    } cases[] = {
        {"signed by a stranger", "untrusted", "", 0, kProtoSslErrCertSigner, kNotSigned},
        {"expired", "expired", "", 0, kProtoSslErrCertSigner, kNotSigned},
        {"for another host", "elsewhere", "", 0, kProtoSslErrCertHost, "it is made out to another host"},
        {"signed with MD5", "weak", "", 0, kProtoSslErrCertSigner, kNotSigned},
        {"signed with SHA-256, outside the table", "modern", "", 0, kProtoSslErrCertParse,
         "it cannot be read"},
        {"outside the table, unchecked", "modern", "", 1, kProtoSslErrCertParse, "it cannot be read"},
        {"a stranger's, unchecked", "untrusted", "", 1, 0, nullptr},
        {"another host's, unchecked", "elsewhere", "", 1, 0, nullptr},
        {"TLS 1.0 only", "good", "-tls1", 0, kProtoSslErrProtocol, nullptr},
        {"TLS 1.1 only", "good", "-tls1_1", 0, kProtoSslErrProtocol, nullptr},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(Serve(c.certificate, c.options)) << c.what;
        ASSERT_EQ(ProtoSslControl(ref, NetSelector("ncrt"), c.noCertCheck, 0, nullptr), 0);
        testing::internal::CaptureStderr();
        ASSERT_EQ(ProtoSslConnect(ref, 1, Address().c_str(), 0, 0), 0);
        const int32_t stat = Settle(ref);
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string address = Address();
        const std::string refusal = "ProtoSsl: the certificate of " + address.substr(0, address.find(':')) +
                                    " is refused: " + (c.why != nullptr ? c.why : "") + "\n";
        if (c.why != nullptr)
            EXPECT_NE(said.find(refusal), std::string::npos) << c.what << ": " << said;
        else
            EXPECT_EQ(said.find("is refused"), std::string::npos) << c.what << ": " << said;
        EXPECT_EQ(StatOf(ref, "fail"), c.fail) << c.what;
        EXPECT_EQ(stat, c.fail == 0 ? 1 : -1) << c.what;
        if (c.fail != 0)
        {
            EXPECT_EQ(ProtoSslSend(ref, "x", 1), -1) << c.what;
            char byte = 0;
            EXPECT_EQ(ProtoSslRecv(ref, &byte, 1), PROTOSSL_CLOSED) << c.what;
        }
        ProtoSslDisconnect(ref);
        EXPECT_EQ(StatOf(ref, "fail"), 0) << "a disconnect ends the failure";
        server.Stop();
    }
}

TEST_F(ProtoSslTest, AddressesByTextPortNameAndFallbackAddress)
{
    // A host that is not dotted text goes to the address given beside it, and is the name checked.
    ASSERT_TRUE(Serve("named"));
    ASSERT_EQ(ProtoSslConnect(ref, 1, "gameserver", 0x7f000001, server.Port()), 0);
    ASSERT_EQ(Settle(ref), 1) << StatOf(ref, "fail");
    EXPECT_EQ(ProtoSslSend(ref, "ab\n", 3), 3);
    EXPECT_EQ(ReadLine(ref), "ba\n");
    server.Stop();

    // A name is looked up; the port after the colon wins over the one given.
    ASSERT_TRUE(Serve("local"));
    ASSERT_EQ(ProtoSslConnect(ref, 1, ("localhost:" + std::to_string(server.Port())).c_str(), 0, 1), 0);
    ASSERT_EQ(Settle(ref), 1) << StatOf(ref, "fail");
    // The same server under its address: the certificate names another host.
    ASSERT_EQ(ProtoSslConnect(ref, 1, "127.0.0.1", 0, server.Port()), 0);
    EXPECT_EQ(Settle(ref), -1);
    EXPECT_EQ(StatOf(ref, "fail"), kProtoSslErrCertHost);
    server.Stop();

    ASSERT_EQ(ProtoSslConnect(ref, 1, "127.0.0.1", 0, net_test::UnansweredPort()), 0);
    EXPECT_EQ(Settle(ref), -1);
    EXPECT_EQ(StatOf(ref, "fail"), kProtoSslErrConnect);
    ASSERT_EQ(ProtoSslConnect(ref, 0, "no-such-host.invalid:80", 0, 0), 0);
    EXPECT_EQ(Settle(ref), -1);
    EXPECT_EQ(StatOf(ref, "fail"), kProtoSslErrLookup);
}

TEST_F(ProtoSslTest, APlainConnectionTurnsSecureOnlyWhenOpen)
{
    EXPECT_EQ(ProtoSslControl(ref, NetSelector("secu"), 0, 0, nullptr), -1) << "not connected";
    EXPECT_EQ(ProtoSslControl(ref, NetSelector("what"), 0, 0, nullptr), -1);
    ASSERT_TRUE(Serve("good"));
    ASSERT_EQ(ProtoSslConnect(ref, 0, Address().c_str(), 0, 0), 0);
    ASSERT_EQ(Settle(ref), 1);
    ASSERT_EQ(ProtoSslControl(ref, NetSelector("secu"), 0, 0, nullptr), 0);
    EXPECT_EQ(ProtoSslControl(ref, NetSelector("secu"), 0, 0, nullptr), -1) << "already handshaking";
    EXPECT_EQ(StatOf(ref, "stat"), 0);
    ASSERT_EQ(Settle(ref), 1) << StatOf(ref, "fail");
    EXPECT_EQ(ProtoSslSend(ref, "lane\n", 5), 5);
    EXPECT_EQ(ReadLine(ref), "enal\n");
}

TEST_F(ProtoSslTest, TheServersCloseNotifyOnlyMarksTheConnectionClosed)
{
    ASSERT_TRUE(Serve("good", "-tls1_2"));
    ASSERT_EQ(ProtoSslConnect(ref, 1, Address().c_str(), 0, 0), 0);
    ASSERT_EQ(Settle(ref), 1);
    // The server ends the connection in order when told "CLOSE".
    EXPECT_EQ(ProtoSslSend(ref, "CLOSE\n", 6), 6);
    int32_t n = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buffer[16];
    while ((n = ProtoSslRecv(ref, buffer, sizeof buffer)) >= 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    EXPECT_EQ(n, PROTOSSL_CLOSED);
    EXPECT_EQ(StatOf(ref, "fail"), 0) << "an orderly close is no failure";
}

// The server goes away without a word while the game goes on sending: the writes into the dead
// connection fail, and the process lives on (a write into a socket the peer has reset raises
// SIGPIPE, whose default ends the process).
TEST_F(ProtoSslTest, SendingIntoAConnectionTheServerDroppedFailsAndDoesNotEndTheProcess)
{
    ASSERT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL) << "the test needs the default disposition";
    ASSERT_TRUE(Serve("good", "-tls1_2"));
    ASSERT_EQ(ProtoSslConnect(ref, 1, Address().c_str(), 0, 0), 0);
    ASSERT_EQ(Settle(ref), 1);
    server.Stop();
    int32_t sent = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((sent = ProtoSslSend(ref, "still here\n", 11)) >= 0 && std::chrono::steady_clock::now() < end)
    {
        char buffer[16];
        ProtoSslRecv(ref, buffer, sizeof buffer);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_LT(sent, 0) << "a send into the dropped connection fails";
    sigset_t pending;
    sigemptyset(&pending);
    ASSERT_EQ(sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "no signal is left waiting";
}

namespace
{
// The SDK heap's block count once it reads expected, or after two seconds: a closed socket's
// record goes back from the receive thread.
int64_t BlocksSettledAt(int64_t expected)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (CountingNetHeapBlocks() != expected && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return CountingNetHeapBlocks();
}
} // namespace

TEST_F(ProtoSslTest, ResetAndDestroyGiveBackWhatAConnectionTook)
{
    ASSERT_TRUE(Serve("good"));
    const int64_t before = CountingNetHeapBlocks();
    ASSERT_EQ(ProtoSslConnect(ref, 1, Address().c_str(), 0, 0), 0);
    ASSERT_EQ(Settle(ref), 1);
    EXPECT_GT(CountingNetHeapBlocks(), before);
    // A disconnect keeps the protected state for the next connection; a reset frees it.
    ProtoSslDisconnect(ref);
    EXPECT_EQ(BlocksSettledAt(before + 1), before + 1);
    ProtoSslReset(ref);
    EXPECT_EQ(BlocksSettledAt(before), before);
    EXPECT_EQ(StatOf(ref, "stat"), -1);
    // Still usable: a plain connection after the reset.
    ASSERT_EQ(ProtoSslConnect(ref, 0, Address().c_str(), 0, 0), 0);
    ASSERT_EQ(Settle(ref), 1);
    EXPECT_EQ(BlocksSettledAt(before + 1), before + 1) << "the socket only";
}

TEST_F(ProtoSslTest, SockGivesTheSocketOnlyIntoAPointersRoom)
{
    void* socket = reinterpret_cast<void*>(uintptr_t(1));
    EXPECT_EQ(ProtoSslStat(ref, NetSelector("sock"), &socket, int32_t(sizeof socket)), 0);
    EXPECT_EQ(socket, nullptr);
    uint32_t small = 7;
    EXPECT_EQ(ProtoSslStat(ref, NetSelector("sock"), &small, 4), -1);
    EXPECT_EQ(small, 7u);
    EXPECT_EQ(StatOf(ref, "stat"), -1) << "no socket";
    ASSERT_TRUE(Serve("good"));
    ASSERT_EQ(ProtoSslConnect(ref, 1, Address().c_str(), 0, 0), 0);
    EXPECT_EQ(ProtoSslStat(ref, NetSelector("sock"), &socket, int32_t(sizeof socket)), 0);
    EXPECT_NE(socket, nullptr);
}

TEST_F(ProtoSslTest, AListeningRecordAcceptsPlainConnections)
{
    ProtoSslRefT* listener = ProtoSslCreate();
    sockaddr address;
    SockaddrInit(&address, AF_INET);
    SockaddrInSetAddr(&address, 0x7f000001);
    // A port the system picks: none chosen beforehand that another program could take first.
    ASSERT_EQ(ProtoSslBind(listener, &address, int32_t(sizeof address)), 0);
    ASSERT_EQ(ProtoSslListen(listener, 2), 0);
    sockaddr bound;
    ASSERT_GE(ProtoSslStat(listener, NetSelector("bind"), &bound, int32_t(sizeof bound)), 0);
    const int port = SockaddrInGetPort(&bound);
    ASSERT_GT(port, 0);
    ASSERT_EQ(ProtoSslConnect(ref, 0, "127.0.0.1", 0, port), 0);
    ProtoSslRefT* accepted = nullptr;
    sockaddr peer;
    int32_t length = int32_t(sizeof peer);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (accepted == nullptr && std::chrono::steady_clock::now() < end)
    {
        ProtoSslUpdate(ref);
        EXPECT_EQ(ProtoSslAccept(listener, 1, &peer, &length), nullptr) << "only plain accepts";
        length = int32_t(sizeof peer);
        accepted = ProtoSslAccept(listener, 0, &peer, &length);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(SockaddrInGetAddr(&peer), 0x7f000001u);
    ASSERT_EQ(Settle(ref), 1);
    EXPECT_EQ(ProtoSslSend(ref, "to the side\n", -1), 12);
    EXPECT_EQ(ReadLine(accepted), "to the side\n");
    EXPECT_EQ(ProtoSslSend(accepted, "back\n", 5), 5);
    EXPECT_EQ(ReadLine(ref), "back\n");
    ProtoSslDestroy(accepted);
    ProtoSslDestroy(listener);
}

TEST(SslHostMatch, StarsMatchWithinOneLabel)
{
    const struct
    {
        const char* host;
        const char* pattern;
        int32_t match;
    } cases[] = {
        {"games.dov.test", "games.dov.test", 1},
        {"Games.DOV.test", "games.dov.TEST", 1},
        {"games.dov.test", "*.dov.test", 1},
        {"GAMES.dov.test", "*.DOV.test", 1},
        {"dov.test", "*.dov.test", 0},
        {"a.games.dov.test", "*.dov.test", 0},
        {".dov.test", "*.dov.test", 0},
        {"localhost", "*", 0}, // a star alone, or with one label behind it, is refused
        {"dov.test", "*", 0},
        {"", "*", 0},
        {"game7.dov.test", "game*.dov.test", 0}, // a star only as a whole label
        {"game.dov.test", "game*.dov.test", 0},
        {"abcabc", "*c*c", 0},
        {"games.dov.test", "games.dov.test.", 0},
        {"games.dov.tes", "games.dov.test", 0},
        {"", "", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SslHostMatch(c.host, c.pattern), c.match) << c.host << " / " << c.pattern;
    // Many stars cost no more than a pass.
    const std::string host(250, 'a');
    EXPECT_EQ(SslHostMatch(host.c_str(), "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"), 0);
}
