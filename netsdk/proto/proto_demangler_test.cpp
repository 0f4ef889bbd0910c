#include "netsdk/proto/proto_demangler.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "netsdk/base/net_conn.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/proto/local_http_server.h"

namespace
{
// A datagram socket on 127.0.0.1 standing in for the service's probe receiver.
class ProbeReceiver
{
public:
    ProbeReceiver()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~ProbeReceiver() { close(m_fd); }
    int Port() const { return m_port; }
    struct Datagram
    {
        std::string bytes;
        int sourcePort;
    };
    // Everything that arrives until nothing more comes for a fifth of a second.
    std::vector<Datagram> Drain()
    {
        std::vector<Datagram> out;
        pollfd wait{m_fd, POLLIN, 0};
        while (poll(&wait, 1, 200) > 0)
        {
            char buffer[512];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t got = recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (got < 0)
                break;
            out.push_back({std::string(buffer, size_t(got)), ntohs(from.sin_port)});
        }
        return out;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

std::string LocalAddressText()
{
    char text[20];
    AddrToText(SocketGetLocalAddr(), text, sizeof text);
    return text;
}

std::string ProbeText(int sourcePort, const std::string& tag, int number)
{
    std::string text = "sourceIP=" + LocalAddressText() + "\r\nsourcePort=" + std::to_string(sourcePort) +
                       "\r\ntag=" + tag + "\r\nsendCount=" + std::to_string(number) + "\r\n";
    text.push_back('\0');
    return text;
}

class ProtoDemanglerTest : public ::testing::Test
{
protected:
    SocketLayerScope sockets;
    void TearDown() override { ProtoDemanglerDestroy(demangler); }
    void Make(const std::string& host = "127.0.0.1")
    {
        demangler = ProtoDemanglerCreate(host.c_str(), server.Port(), "dovgame-race", "unused");
        ASSERT_NE(demangler, nullptr);
    }
    // Pumps until the attempt is over: Complete's result, the address and port.
    int32_t Finish(int32_t& address, int32_t& port)
    {
        for (int i = 0; i < 1000; ++i)
        {
            ProtoDemanglerUpdate(demangler);
            const int32_t result = ProtoDemanglerComplete(demangler, &address, &port);
            if (result != 0)
                return result;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }
    LocalHttpServer server;
    ProtoDemanglerRefT* demangler = nullptr;
};
} // namespace

TEST_F(ProtoDemanglerTest, SuccessGivesThePeerAndTheRequestCarriesTheKey)
{
    ASSERT_TRUE(server.Start({{"/getPeerAddress", 200, "status=success\npeerIP=10.20.30.40\npeerPort=45678\n"}}));
    Make();
    EXPECT_EQ(ProtoDemanglerStatus(demangler, NetSelector("idle"), nullptr, 0), 1);
    ProtoDemanglerConnect(demangler, 3658, "0000abcd-00001234-race");
    EXPECT_EQ(ProtoDemanglerStatus(demangler, NetSelector("idle"), nullptr, 0), 0);
    int32_t address = 0;
    int32_t port = 0;
    ASSERT_EQ(Finish(address, port), 1);
    EXPECT_EQ(uint32_t(address), 0x0A141E28u);
    EXPECT_EQ(port, 45678);
    EXPECT_EQ(ProtoDemanglerStatus(demangler, NetSelector("idle"), nullptr, 0), 1);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/getPeerAddress?myIP=" + LocalAddressText() + "&myPort=3658&version=1.0");
    EXPECT_NE(requests[0].headers.find("Cookie: sessionID=0000abcd-00001234-race"), std::string::npos);
}

TEST_F(ProtoDemanglerTest, AnswersThatAreNotAUsableSuccessFail)
{
    for (const char* body : {"status=failure\n", "status=success\npeerIP=10.0.0.1\n",
                             "status=success\npeerIP=0.0.0.0\npeerPort=5000\n", "status=maybe\n", ""})
    {
        ASSERT_TRUE(server.Start({{"/getPeerAddress", 200, body}}));
        Make();
        ProtoDemanglerConnect(demangler, 3658, "key");
        int32_t address = 7;
        int32_t port = 7;
        EXPECT_EQ(Finish(address, port), -1) << body;
        EXPECT_EQ(address, 7) << body;
        EXPECT_EQ(ProtoDemanglerStatus(demangler, NetSelector("idle"), nullptr, 0), 1) << body;
        ProtoDemanglerDestroy(demangler);
        demangler = nullptr;
        server.Stop();
    }
}

TEST_F(ProtoDemanglerTest, ProbesAreSentFromFreshPortsThenThePeerIsAskedForAgain)
{
    ProbeReceiver receiver;
    const std::string target = "127.0.0.1";
    const std::string probe = "status=probe\n"
                              "targetIP-0=" + target + "\ntargetPort-0=" + std::to_string(receiver.Port()) +
                              "\ntag-0=first\nsendCount-0=2\n\n"
                              "targetIP-1=" + target + "\ntargetPort-1=" + std::to_string(receiver.Port()) +
                              "\ntag-1=second\nsendCount-1=3\n";
    ASSERT_TRUE(server.Start({{"/getPeerAddress#1", 200, probe},
                              {"/getPeerAddress", 200, "status=success\npeerIP=127.0.0.1\npeerPort=3659\n"}}));
    Make();
    ProtoDemanglerConnect(demangler, 3658, "key");
    int32_t address = 0;
    int32_t port = 0;
    ASSERT_EQ(Finish(address, port), 1);
    EXPECT_EQ(port, 3659);
    EXPECT_EQ(server.Requests().size(), 2u);
    const auto got = receiver.Drain();
    ASSERT_EQ(got.size(), 5u);
    const int first = got[0].sourcePort;
    EXPECT_GE(first, 2001);
    EXPECT_LE(first, 10000);
    EXPECT_EQ(got[1].sourcePort, first);
    for (size_t i = 2; i < 5; ++i)
        EXPECT_EQ(got[i].sourcePort, first + 2);
    EXPECT_EQ(got[0].bytes, ProbeText(first, "first", 0));
    EXPECT_EQ(got[1].bytes, ProbeText(first, "first", 1));
    EXPECT_EQ(got[2].bytes, ProbeText(first + 2, "second", 0));
    EXPECT_EQ(got[4].bytes, ProbeText(first + 2, "second", 2));
}

TEST_F(ProtoDemanglerTest, ProbesFromTheLinkPortLeaveThroughTheAdoptedSocketWhichStaysOpen)
{
    ProbeReceiver receiver;
    const int own = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(own, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
    socklen_t length = sizeof bound;
    getsockname(own, reinterpret_cast<sockaddr*>(&bound), &length);
    const int ownPort = ntohs(bound.sin_port);
    const std::string probe = "status=probe\ntargetIP-4=127.0.0.1\ntargetPort-4=" + std::to_string(receiver.Port()) +
                              "\ntag-4=own\nsendCount-4=2\nsourcePort-4=" + std::to_string(ownPort) + "\n";
    ASSERT_TRUE(server.Start({{"/getPeerAddress#1", 200, probe}, {"/getPeerAddress", 200, "status=failure\n"}}));
    Make();
    ProtoDemanglerConnectSocket(demangler, own, "key");
    int32_t address = 0;
    int32_t port = 0;
    EXPECT_EQ(Finish(address, port), -1);
    EXPECT_NE(server.Requests()[0].path.find("&myPort=" + std::to_string(ownPort) + "&"), std::string::npos);
    const auto got = receiver.Drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].sourcePort, ownPort);
    EXPECT_EQ(got[1].bytes, ProbeText(ownPort, "own", 1));
    // Still the caller's: it sends.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(receiver.Port()));
    EXPECT_EQ(sendto(own, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 1);
    close(own);
}

TEST_F(ProtoDemanglerTest, ProbesAreNeverSentToAnAddressOtherThanTheService)
{
    ProbeReceiver receiver;
    const std::string probe = "status=probe\ntargetIP-0=127.0.0.2\ntargetPort-0=" + std::to_string(receiver.Port()) +
                              "\ntag-0=t\nsendCount-0=2\n";
    ASSERT_TRUE(server.Start({{"/getPeerAddress", 200, probe}}));
    Make();
    ProtoDemanglerConnect(demangler, 3658, "key");
    int32_t address = 0;
    int32_t port = 0;
    EXPECT_EQ(Finish(address, port), -1);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(receiver.Drain().empty());
}

TEST_F(ProtoDemanglerTest, ReportPostsTheStatusWithTheLatencyOnlyWhenGiven)
{
    ASSERT_TRUE(server.Start({{"/getPeerAddress", 200, "status=success\npeerIP=10.0.0.9\npeerPort=4000\n"},
                              {"/connectionStatus", 200, "ok"},
                              {"/connectionStatus#3", 500, "no"}}));
    Make();
    ProtoDemanglerConnect(demangler, 3658, "linkkey");
    int32_t address = 0;
    int32_t port = 0;
    ASSERT_EQ(Finish(address, port), 1);
    EXPECT_EQ(ProtoDemanglerReport(demangler, 2, 10), -1);
    ASSERT_EQ(ProtoDemanglerReport(demangler, 0, -1), 0);
    EXPECT_EQ(Finish(address, port), 1);
    ASSERT_EQ(ProtoDemanglerReport(demangler, 1, 25), 0);
    EXPECT_EQ(Finish(address, port), 1);
    ASSERT_EQ(ProtoDemanglerReport(demangler, 0, 0), 0);
    EXPECT_EQ(Finish(address, port), -1);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    const std::string head = "myIP=" + LocalAddressText() + "&myPort=4000&version=1.0&status=";
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/connectionStatus");
    EXPECT_EQ(requests[1].body, head + "connected&gameFeatureID=dovgame-race\n");
    EXPECT_EQ(requests[2].body, head + "failed&gameFeatureID=dovgame-race\n&latency=25");
    EXPECT_EQ(requests[3].body, head + "connected&gameFeatureID=dovgame-race\n&latency=0");
    EXPECT_NE(requests[1].headers.find("Cookie: sessionID=linkkey"), std::string::npos);
    EXPECT_NE(requests[1].headers.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
}

TEST_F(ProtoDemanglerTest, AKeyThatWouldBreakTheHeaderIsNotSentAndAbortGoesIdle)
{
    ASSERT_TRUE(server.Start({{"/getPeerAddress", 200, "status=failure\n"}}));
    Make();
    ProtoDemanglerConnect(demangler, 3658, "key\r\nX-Injected: 1");
    int32_t address = 0;
    int32_t port = 0;
    EXPECT_EQ(ProtoDemanglerComplete(demangler, &address, &port), -1);
    EXPECT_TRUE(server.Requests().empty());
    ProtoDemanglerConnect(demangler, 3658, "key");
    EXPECT_EQ(ProtoDemanglerControl(demangler, NetSelector("abrt"), 0, nullptr), 0);
    EXPECT_EQ(ProtoDemanglerStatus(demangler, NetSelector("idle"), nullptr, 0), 1);
    EXPECT_EQ(ProtoDemanglerControl(demangler, NetSelector("time"), 1000, nullptr), 0);
    EXPECT_EQ(ProtoDemanglerControl(demangler, NetSelector("what"), 0, nullptr), -1);
    EXPECT_EQ(ProtoDemanglerStatus(demangler, NetSelector("what"), nullptr, 0), -1);
}

TEST(ProtoDemanglerParse, ProbeBlocksCountOnlyWhenWholeAndConsistent)
{
    struct Case
    {
        const char* body;
        int32_t probes;
    };
    const Case cases[] = {
        {"status=probe\ntargetIP-0=1.2.3.4\ntargetPort-0=99\ntag-0=a\nsendCount-0=2\n", 1},
        {"status=probe\ntargetIP-0=1.2.3.4\ntargetPort-0=99\ntag-0=a\nsendCount-0=31\n", 1},
        {"status=probe\ntargetIP-0=1.2.3.4\ntargetPort-0=99\ntag-0=a\nsendCount-0=1\n", 0},
        {"status=probe\ntargetIP-0=1.2.3.4\ntargetPort-0=99\ntag-0=a\nsendCount-0=32\n", 0},
        {"status=probe\ntargetIP-0=1.2.3.4\ntargetPort-1=99\ntag-0=a\nsendCount-0=5\n", 0},
        {"status=probe\ntargetIP-0=1.2.3.4\ntargetPort-0=99\nsendCount-0=5\n", 0},
        // A field longer than 63 characters spoils its block, even one that may be left out.
        {"status=probe\ntargetIP-0=1.2.3.4\ntargetPort-0=99\ntag-0=a\nsendCount-0=5\nsourcePort-0="
         "0000000000000000000000000000000000000000000000000000000000007000\n",
         0},
        {"status=probe\ntargetIP-0=1.2.3.4\ntargetPort-0=99\ntag-0=a\nsendCount-0=5\n\n"
         "targetIP-1=1.2.3.5\ntargetPort-1=98\ntag-1=b\nsendCount-1=3\nsourcePort-1=7000\n",
         2},
        {"status=probe\ntargetIP-0=1.2.3.4\ntargetPort-0=99\ntag-0=a\nsendCount-0=1\n\n"
         "targetIP-1=1.2.3.5\ntargetPort-1=98\ntag-1=b\nsendCount-1=3\n",
         0},
    };
    for (const Case& c : cases)
    {
        ProtoDemanglerAnswerT answer;
        ProtoDemanglerParseAnswer(c.body, int32_t(std::strlen(c.body)), &answer);
        EXPECT_EQ(answer.kind, kDemanglerAnswerProbe) << c.body;
        EXPECT_EQ(answer.probeCount, c.probes) << c.body;
    }
    const char* two = cases[7].body;
    ProtoDemanglerAnswerT answer;
    ProtoDemanglerParseAnswer(two, int32_t(std::strlen(two)), &answer);
    EXPECT_EQ(answer.probes[0].targetAddress, 0x01020304u);
    EXPECT_EQ(answer.probes[0].targetPort, 99);
    EXPECT_EQ(answer.probes[0].sourcePort, -1);
    EXPECT_EQ(answer.probes[0].sendCount, 5);
    EXPECT_STREQ(answer.probes[0].tag, "a");
    EXPECT_EQ(answer.probes[1].targetAddress, 0x01020305u);
    EXPECT_EQ(answer.probes[1].targetPort, 98);
    EXPECT_EQ(answer.probes[1].sourcePort, 7000);
    EXPECT_EQ(answer.probes[1].sendCount, 3);
    EXPECT_STREQ(answer.probes[1].tag, "b");
}

TEST(ProtoDemanglerParse, SuccessNeedsBothFieldsWithinTheirLengths)
{
    struct Case
    {
        const char* body;
        int32_t kind;
        uint32_t address;
        int32_t port;
    };
    const Case cases[] = {
        {"status=success\r\npeerPort=1234\r\npeerIP=192.168.7.9\r\n", kDemanglerAnswerSuccess, 0xC0A80709u, 1234},
        {"status=success\npeerIP=192.168.7.9\n", kDemanglerAnswerFailure, 0, 0},
        {"status=success\npeerPort=1234\n", kDemanglerAnswerFailure, 0, 0},
        {"status=success\npeerIP=192.168.7.9\npeerPort=70000\n", kDemanglerAnswerFailure, 0, 0},
        {"status=success\npeerIP=192.168.7.9\npeerPort=00000000000000000000000000000001234\n",
         kDemanglerAnswerFailure, 0, 0},
        {"status=failure\n", kDemanglerAnswerFailure, 0, 0},
        {"peerIP=1.1.1.1\npeerPort=5\n", kDemanglerAnswerFailure, 0, 0},
    };
    for (const Case& c : cases)
    {
        ProtoDemanglerAnswerT answer;
        ProtoDemanglerParseAnswer(c.body, int32_t(std::strlen(c.body)), &answer);
        EXPECT_EQ(answer.kind, c.kind) << c.body;
        EXPECT_EQ(answer.peerAddress, c.address) << c.body;
        EXPECT_EQ(answer.peerPort, c.port) << c.body;
    }
}
