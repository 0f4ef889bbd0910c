#include "netsdk/proto/proto_udp.h"

#include "netsdk/base/counting_net_heap.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/base/socket_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
class ProtoUdpWrapper : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_peer = new SocketPeer;
        ASSERT_TRUE(s_peer->Start()) << "python3 peer did not start";
    }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    void SetUp() override
    {
        m_blocksBefore = CountingNetHeapBlocks();
        ASSERT_EQ(SocketCreate(0), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(SocketDestroy(0), 0);
        EXPECT_EQ(CountingNetHeapBlocks(), m_blocksBefore);
    }

    // Runs the wrapper's update until count datagrams are held or a few seconds passed, and
    // takes them, oldest first.
    static std::vector<std::string> Take(ProtoUdp* udp, size_t count, std::vector<uint16_t>* ports = nullptr)
    {
        std::vector<std::string> got;
        for (int i = 0; i < 1500 && got.size() < count; ++i)
        {
            ProtoUdpUpdate(udp);
            char buffer[64];
            sockaddr from{};
            int32_t n;
            while (got.size() < count && (n = ProtoUdpRecvFrom(udp, buffer, sizeof buffer, &from)) > 0)
            {
                got.emplace_back(buffer, size_t(n));
                if (ports != nullptr)
                    ports->push_back(SockaddrInGetPort(&from));
            }
            if (got.size() < count)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return got;
    }

    static SocketPeer* s_peer;
    int64_t m_blocksBefore = 0;
};
SocketPeer* ProtoUdpWrapper::s_peer = nullptr;

TEST_F(ProtoUdpWrapper, TheRingHoldsOneDatagramFewerThanItsSlotsAndKeepsTheirOrder)
{
    ProtoUdp* udp = ProtoUdpCreate(100, 4);
    ASSERT_NE(udp, nullptr);
    ASSERT_EQ(ProtoUdpBind(udp, 0), 0);
    char buffer[64];
    EXPECT_EQ(ProtoUdpRecvFrom(udp, buffer, sizeof buffer, nullptr), 0) << "empty";
    const sockaddr peer = SocketPeer::Loopback(s_peer->UdpPort());
    EXPECT_EQ(ProtoUdpSendTo(udp, "burst:5", 7, &peer), 7);

    // Fill until full: the write offset starts a slot ahead, so 4 slots hold 3. Full shows as a
    // datagram the update leaves in the socket record, time after time.
    sockaddr local{};
    ASSERT_EQ(ProtoUdpGetLocalAddr(udp, &local), 0);
    SocketRecord* record = nullptr;
    ASSERT_EQ(SocketInfo(nullptr, NetSelector("bndu"), SockaddrInGetPort(&local), &record, sizeof record), 0);
    std::vector<std::string> got;
    for (int i = 0, refused = 0; i < 3000 && refused < 20; ++i)
    {
        ProtoUdpUpdate(udp);
        refused = SocketRecvfrom(record, buffer, 0, 0, nullptr, nullptr) != 0 ? refused + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int32_t n; (n = ProtoUdpRecvFrom(udp, buffer, sizeof buffer, nullptr)) > 0;)
        got.emplace_back(buffer, size_t(n));
    EXPECT_EQ(got, (std::vector<std::string>{"n0", "n1", "n2"}));
    // The rest waited in the socket and come next.
    EXPECT_EQ(Take(udp, 2), (std::vector<std::string>{"n3", "n4"}));
    ProtoUdpDestroy(udp);
}

TEST_F(ProtoUdpWrapper, ADatagramLargerThanTheCallersBufferStays)
{
    ProtoUdp* udp = ProtoUdpCreate(5, 3);
    ASSERT_EQ(ProtoUdpBind(udp, 0), 0);
    const sockaddr peer = SocketPeer::Loopback(s_peer->UdpPort());
    ProtoUdpSendTo(udp, "", 0, &peer); // answered "echo:", five bytes
    char buffer[8];
    int32_t n = 0;
    for (int i = 0; i < 1500 && n == 0; ++i)
    {
        ProtoUdpUpdate(udp);
        n = ProtoUdpRecvFrom(udp, buffer, 4, nullptr);
        if (n == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(n, -1);
    sockaddr from{};
    EXPECT_EQ(ProtoUdpRecvFrom(udp, buffer, 5, &from), 5);
    EXPECT_EQ(std::string(buffer, 5), "echo:");
    EXPECT_EQ(SockaddrInGetAddr(&from), 0x7F000001u);
    EXPECT_EQ(SockaddrInGetPort(&from), s_peer->UdpPort());
    EXPECT_EQ(ProtoUdpRecvFrom(udp, buffer, 5, &from), 0);
    ProtoUdpDestroy(udp);
}

TEST_F(ProtoUdpWrapper, APeerFiltersWhatIsKept)
{
    ProtoUdp* udp = ProtoUdpCreate(64, 8);
    const sockaddr peer = SocketPeer::Loopback(s_peer->UdpPort());
    ASSERT_EQ(ProtoUdpConnect(udp, &peer), 0);
    EXPECT_EQ(ProtoUdpSend(udp, "both:one", 8), 8);
    std::vector<uint16_t> ports;
    EXPECT_EQ(Take(udp, 1, &ports), (std::vector<std::string>{"echo:one"}));
    EXPECT_EQ(ports, (std::vector<uint16_t>{s_peer->UdpPort()}));
    // The datagram from the peer's second socket was dropped, not left behind.
    EXPECT_EQ(ProtoUdpSend(udp, "two", 3), 3);
    EXPECT_EQ(Take(udp, 1), (std::vector<std::string>{"echo:two"}));

    sockaddr local{};
    EXPECT_EQ(ProtoUdpGetLocalAddr(udp, &local), 0);
    EXPECT_EQ(SockaddrInGetAddr(&local), 0x7F000001u) << "the local address toward the peer";
    EXPECT_NE(SockaddrInGetPort(&local), 0);

    // Bound without a peer, both are kept.
    ASSERT_EQ(ProtoUdpBind(udp, 0), 0);
    EXPECT_EQ(ProtoUdpSendTo(udp, "both:three", 10, &peer), 10);
    ports.clear();
    std::vector<std::string> got = Take(udp, 2, &ports);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"echo:three", "three"}));
    std::sort(ports.begin(), ports.end());
    std::vector<uint16_t> expected{s_peer->UdpPort(), s_peer->OtherUdpPort()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ports, expected);
    ProtoUdpDestroy(udp);
}

TEST_F(ProtoUdpWrapper, WithoutASocketSendsAndReceivesFail)
{
    ProtoUdp* udp = ProtoUdpCreate(64, 2);
    char buffer[8];
    const sockaddr peer = SocketPeer::Loopback(s_peer->UdpPort());
    EXPECT_EQ(ProtoUdpSend(udp, "x", 1), -1);
    EXPECT_EQ(ProtoUdpSendTo(udp, "x", 1, &peer), -1);
    EXPECT_EQ(ProtoUdpRecvFrom(udp, buffer, sizeof buffer, nullptr), -1);
    ASSERT_EQ(ProtoUdpBind(udp, 0), 0);
    EXPECT_EQ(ProtoUdpRecvFrom(udp, buffer, sizeof buffer, nullptr), 0);
    EXPECT_EQ(ProtoUdpDisconnect(udp), 0);
    EXPECT_EQ(ProtoUdpRecvFrom(udp, buffer, sizeof buffer, nullptr), -1);
    sockaddr local{};
    EXPECT_EQ(ProtoUdpGetLocalAddr(udp, &local), -1);
    ProtoUdpUpdate(udp);
    ProtoUdpDestroy(udp);
    EXPECT_EQ(ProtoUdpCreate(0, 4), nullptr);
    EXPECT_EQ(ProtoUdpCreate(16, 0), nullptr);
    CountingNetHeapRefuse(1);
    EXPECT_EQ(ProtoUdpCreate(16, 4), nullptr);
    CountingNetHeapRefuse(0);
}
} // namespace
