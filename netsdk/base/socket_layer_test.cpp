#include "netsdk/base/socket_layer.h"

#include "netsdk/base/counting_net_heap.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_peer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace
{
// Waits (briefly, polling) until the condition holds; false when it never did.
bool WaitFor(const std::function<bool()>& condition, int32_t ms = 3000)
{
    for (int32_t waited = 0; waited < ms; waited += 2)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

sockaddr Address(uint32_t address, uint16_t port)
{
    sockaddr out;
    SockaddrInit(&out, AF_INET);
    SockaddrInSetAddr(&out, address);
    SockaddrInSetPort(&out, port);
    return out;
}

// The next datagram of a record, or "" when none came in time; from gets its source.
std::string ReceiveDatagram(SocketRecord* socket, sockaddr* from = nullptr, int32_t* result = nullptr)
{
    char buffer[kSocketPacketBytes];
    int32_t got = SOCKERR_CLOSED;
    WaitFor(
        [&]
        {
            got = SocketRecvfrom(socket, buffer, sizeof buffer, 0, from, nullptr);
            return got != SOCKERR_CLOSED;
        });
    if (result != nullptr)
        *result = got;
    return got > 0 ? std::string(buffer, size_t(got)) : std::string();
}

SocketRecord* OpenBoundDatagram()
{
    SocketRecord* socket = SocketOpen(AF_INET, kSocketDatagram, 0);
    const sockaddr any = Address(0, 0);
    EXPECT_EQ(SocketBind(socket, &any, sizeof any), 0);
    return socket;
}

class SocketLayer : public ::testing::Test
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
        EXPECT_EQ(CountingNetHeapBlocks(), m_blocksBefore) << "the layer left blocks behind";
    }
    sockaddr PeerUdp() const { return SocketPeer::Loopback(s_peer->UdpPort()); }
    sockaddr PeerTcp() const { return SocketPeer::Loopback(s_peer->TcpPort()); }

    static SocketPeer* s_peer;
    int64_t m_blocksBefore = 0;
};
SocketPeer* SocketLayer::s_peer = nullptr;

TEST(SocketLayerLife, OneLayerAtATimeAndNoMemoryIsReported)
{
    const int64_t before = CountingNetHeapBlocks();
    EXPECT_EQ(SocketDestroy(0), -1);
    CountingNetHeapRefuse(1);
    EXPECT_EQ(SocketCreate(0), -2);
    CountingNetHeapRefuse(0);
    ASSERT_EQ(SocketCreate(0), 0);
    EXPECT_EQ(SocketCreate(0), -1);
    SocketRecord* open = SocketOpen(AF_INET, kSocketDatagram, 0);
    ASSERT_NE(open, nullptr);
    EXPECT_GT(CountingNetHeapBlocks(), before);
    // Destroy closes and frees what is still open.
    EXPECT_EQ(SocketDestroy(0), 0);
    EXPECT_EQ(CountingNetHeapBlocks(), before);
    EXPECT_EQ(SocketDestroy(0), -1);
    EXPECT_EQ(SocketOpen(AF_INET, kSocketDatagram, 0), nullptr) << "no layer, no records";
}

TEST_F(SocketLayer, DatagramRoundTripStampsTheArrivalTick)
{
    SocketRecord* socket = OpenBoundDatagram();
    char buffer[64];
    EXPECT_EQ(SocketRecvfrom(socket, buffer, sizeof buffer, 0, nullptr, nullptr), SOCKERR_CLOSED)
        << "nothing buffered";
    const sockaddr peer = PeerUdp();
    // Read before the send: the echo may come back and be stamped before the send returns.
    const uint32_t sentAt = NetTick();
    EXPECT_EQ(SocketSendto(socket, "hello", 5, 0, &peer, sizeof peer), 5);
    sockaddr from{};
    EXPECT_EQ(ReceiveDatagram(socket, &from), "echo:hello");
    EXPECT_EQ(SockaddrInGetAddr(&from), 0x7F000001u);
    EXPECT_EQ(SockaddrInGetPort(&from), s_peer->UdpPort());
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&from);
    const uint32_t stamp = (uint32_t(b[8]) << 24) | (uint32_t(b[9]) << 16) | (uint32_t(b[10]) << 8) | b[11];
    EXPECT_LT(stamp - sentAt, 3000u) << "the receive tick, most significant byte first";
    EXPECT_EQ(SocketRecvfrom(socket, buffer, sizeof buffer, 0, nullptr, nullptr), SOCKERR_CLOSED);

    // The next one arrives only after the first was taken; a small buffer takes part of it.
    EXPECT_EQ(SocketSendto(socket, "again", 5, 0, &peer, sizeof peer), 5);
    int32_t got = 0;
    WaitFor([&] { return (got = SocketRecvfrom(socket, buffer, 0, 0, nullptr, nullptr)) != 0; });
    EXPECT_EQ(got, 10) << "a size of 0 reports the buffered length and keeps it";
    EXPECT_EQ(SocketRecvfrom(socket, buffer, 4, 0, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(buffer, 4), "echo");

    // Connecting a bound datagram socket: its bind to 0.0.0.0:0 fails as invalid, which is fine.
    EXPECT_EQ(SocketConnect(socket, &peer, sizeof peer), 0);
    EXPECT_EQ(SocketSendto(socket, "conn", 4, 0, nullptr, 0), 4);
    EXPECT_EQ(ReceiveDatagram(socket), "echo:conn");
    EXPECT_EQ(SocketClose(socket), 0);
    EXPECT_EQ(SocketClose(socket), -1) << "no longer in the socket list";
}

TEST_F(SocketLayer, ADatagramLargerThanTheBufferFailsOnceAndTheNextArrives)
{
    SocketRecord* socket = OpenBoundDatagram();
    const sockaddr peer = PeerUdp();
    SocketSendto(socket, "big:", 4, 0, &peer, sizeof peer);
    int32_t result = 0;
    EXPECT_EQ(ReceiveDatagram(socket, nullptr, &result), "");
    EXPECT_EQ(result, SOCKERR_OTHER);
    SocketSendto(socket, "after", 5, 0, &peer, sizeof peer);
    EXPECT_EQ(ReceiveDatagram(socket), "echo:after");
}

struct CallbackLog
{
    std::atomic<int32_t> calls{0};
    std::atomic<uintptr_t> userRef{0};
    std::atomic<SocketRecord*> socket{nullptr};
    std::atomic<int32_t> lastTickWhileCalled{0};
    SocketRecord* forwardTo = nullptr;
};

int32_t LogCallback(SocketRecord* socket, int32_t flags, uintptr_t userRef)
{
    // The user reference carries a whole pointer.
    auto* log = reinterpret_cast<CallbackLog*>(userRef);
    log->userRef = userRef;
    log->socket = socket;
    log->calls.fetch_add(1);
    if (log->forwardTo != nullptr)
    {
        // The tunnel's way: what arrives on one record is handed to another.
        char buffer[64];
        sockaddr from{};
        const int32_t got = SocketRecvfrom(socket, buffer, sizeof buffer, 0, &from, nullptr);
        if (got > 0)
            SocketControl(log->forwardTo, NetSelector("push"), got, buffer, &from);
    }
    return flags;
}

TEST_F(SocketLayer, ArrivalCallbackCanPushIntoAVirtualRecord)
{
    ASSERT_EQ(SocketControl(nullptr, NetSelector("vadd"), 40001, nullptr, nullptr), 0);
    SocketRecord* tunnelSide = SocketOpen(AF_INET, kSocketDatagram, 0);
    const sockaddr virtualPort = Address(0, 40001);
    ASSERT_EQ(SocketBind(tunnelSide, &virtualPort, sizeof virtualPort), 0);
    CallbackLog virtualLog;
    SocketCallback(tunnelSide, kSocketCallbackOnArrival, 0, reinterpret_cast<uintptr_t>(&virtualLog),
                   LogCallback);

    SocketRecord* outside = OpenBoundDatagram();
    CallbackLog outsideLog;
    outsideLog.forwardTo = tunnelSide;
    SocketCallback(outside, kSocketCallbackOnArrival, 0, reinterpret_cast<uintptr_t>(&outsideLog),
                   LogCallback);
    const sockaddr peer = PeerUdp();
    SocketSendto(outside, "relay", 5, 0, &peer, sizeof peer);
    ASSERT_TRUE(WaitFor([&] { return virtualLog.calls.load() > 0; }));
    EXPECT_EQ(outsideLog.calls.load(), 1);
    EXPECT_EQ(outsideLog.socket.load(), outside);
    EXPECT_EQ(outsideLog.userRef.load(), reinterpret_cast<uintptr_t>(&outsideLog));
    EXPECT_EQ(virtualLog.socket.load(), tunnelSide);
    sockaddr from{};
    EXPECT_EQ(ReceiveDatagram(tunnelSide, &from), "echo:relay");
    EXPECT_EQ(SockaddrInGetPort(&from), s_peer->UdpPort());
}

TEST_F(SocketLayer, PeriodicCallbackRunsFromTheIdlePass)
{
    SocketRecord* socket = OpenBoundDatagram();
    CallbackLog log;
    SocketCallback(socket, 0, 20, reinterpret_cast<uintptr_t>(&log), LogCallback);
    EXPECT_TRUE(WaitFor([&] { return log.calls.load() >= 2; }));
    // Without flag 2 an arrival does not call it.
    SocketCallback(socket, 0, 0, reinterpret_cast<uintptr_t>(&log), LogCallback);
    const int32_t before = log.calls.load();
    const sockaddr peer = PeerUdp();
    SocketSendto(socket, "quiet", 5, 0, &peer, sizeof peer);
    EXPECT_EQ(ReceiveDatagram(socket), "echo:quiet");
    EXPECT_EQ(log.calls.load(), before);
}

TEST_F(SocketLayer, StreamConnectSendReceiveAndClose)
{
    SocketRecord* stream = SocketOpen(AF_INET, kSocketStream, 0);
    ASSERT_NE(stream, nullptr);
    const sockaddr peer = PeerTcp();
    EXPECT_EQ(SocketConnect(stream, &peer, sizeof peer), 0) << "pending or done";
    ASSERT_TRUE(WaitFor([&] { return SocketInfo(stream, NetSelector("stat"), 0, nullptr, 0) == 1; }));
    EXPECT_EQ(SocketControl(stream, NetSelector("ndly"), 1, nullptr, nullptr), 0);
    char buffer[64];
    EXPECT_EQ(SocketRecvfrom(stream, buffer, sizeof buffer, 0, nullptr, nullptr), 0) << "would block";
    EXPECT_EQ(SocketSendto(stream, "ping", 4, 0, nullptr, 0), 4);

    SocketRecord* list[] = {stream, stream, nullptr};
    EXPECT_EQ(SocketControl(nullptr, NetSelector("poll"), 2000, list, nullptr), 1) << "listed once";
    sockaddr from{};
    int32_t got = 0;
    WaitFor([&] { return (got = SocketRecvfrom(stream, buffer, sizeof buffer, 0, &from, nullptr)) != 0; });
    EXPECT_EQ(std::string(buffer, size_t(got > 0 ? got : 0)), "ping");

    sockaddr name{};
    EXPECT_EQ(SocketInfo(stream, NetSelector("peer"), 0, &name, sizeof name), 0);
    EXPECT_EQ(SockaddrInGetPort(&name), s_peer->TcpPort());
    EXPECT_EQ(SocketInfo(stream, NetSelector("bind"), 0, &name, sizeof name), 0);
    EXPECT_NE(SockaddrInGetPort(&name), 0);

    EXPECT_EQ(SocketSendto(stream, "bye", 3, 0, nullptr, 0), 3);
    WaitFor([&] { return (got = SocketRecvfrom(stream, buffer, sizeof buffer, 0, nullptr, nullptr)) != 0; });
    EXPECT_EQ(got, SOCKERR_CLOSED) << "a closed stream";
    EXPECT_EQ(SocketShutdown(stream, 3), 0);
}

TEST_F(SocketLayer, StreamErrorsMapToTheLayersCodes)
{
    SocketRecord* refused = SocketOpen(AF_INET, kSocketStream, 0);
    // A port the peer's own listener was just given back cannot be relied on; take a fresh one.
    SocketRecord* probe = SocketOpen(AF_INET, kSocketStream, 0);
    const sockaddr loopback = Address(0x7F000001u, 0);
    ASSERT_EQ(SocketBind(probe, &loopback, sizeof loopback), 0);
    sockaddr bound{};
    SocketInfo(probe, NetSelector("bind"), 0, &bound, sizeof bound);
    const sockaddr closedPort = Address(0x7F000001u, SockaddrInGetPort(&bound));
    const int32_t connected = SocketConnect(refused, &closedPort, sizeof closedPort);
    EXPECT_TRUE(connected == 0 || connected == SOCKERR_REFUSED) << connected;
    EXPECT_TRUE(WaitFor([&] { return SocketInfo(refused, NetSelector("stat"), 0, nullptr, 0) == -1; }));

    char buffer[8];
    SocketRecord* unconnected = SocketOpen(AF_INET, kSocketStream, 0);
    EXPECT_EQ(SocketRecvfrom(unconnected, buffer, sizeof buffer, 0, nullptr, nullptr), SOCKERR_NOTCONN);
    EXPECT_EQ(SocketListen(probe, 4), 0);
    EXPECT_EQ(SocketBind(probe, &loopback, sizeof loopback), SOCKERR_INVALID) << "already bound";
}

TEST_F(SocketLayer, AcceptWrapsTheIncomingConnection)
{
    SocketRecord* listener = SocketOpen(AF_INET, kSocketStream, 0);
    const sockaddr loopback = Address(0x7F000001u, 0);
    ASSERT_EQ(SocketBind(listener, &loopback, sizeof loopback), 0);
    ASSERT_EQ(SocketListen(listener, 4), 0);
    sockaddr bound{};
    SocketInfo(listener, NetSelector("bind"), 0, &bound, sizeof bound);

    const int client = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr target = Address(0x7F000001u, SockaddrInGetPort(&bound));
    sockaddr_in plain{};
    std::memcpy(&plain, &target, sizeof plain);
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&plain), sizeof plain), 0);
    sockaddr from{};
    int32_t shortLength = 8;
    EXPECT_EQ(SocketAccept(listener, &from, &shortLength), nullptr) << "an address needs 16 bytes";
    int32_t length = sizeof from;
    SocketRecord* accepted = nullptr;
    WaitFor([&] { return (accepted = SocketAccept(listener, &from, &length)) != nullptr; });
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(SockaddrInGetAddr(&from), 0x7F000001u);
    EXPECT_EQ(send(client, "hi", 2, 0), 2);
    char buffer[8];
    int32_t got = 0;
    WaitFor([&]
            { return (got = SocketRecvfrom(accepted, buffer, sizeof buffer, 0, nullptr, nullptr)) != 0; });
    EXPECT_EQ(got, 2);
    close(client);
}

TEST_F(SocketLayer, VirtualPortIsFedOnlyByPush)
{
    const uint16_t port = 40002;
    ASSERT_EQ(SocketControl(nullptr, NetSelector("vadd"), port, nullptr, nullptr), 0);
    SocketRecord* socket = SocketOpen(AF_INET, kSocketDatagram, 0);
    SocketRecord* stream = SocketOpen(AF_INET, kSocketStream, 0);
    const sockaddr at = Address(0, port);
    ASSERT_EQ(SocketBind(socket, &at, sizeof at), 0);
    EXPECT_EQ(SocketInfo(socket, NetSelector("virt"), 0, nullptr, 0), 1);
    EXPECT_EQ(SocketOsHandle(socket), -1);
    sockaddr name;
    std::memset(&name, 0xAB, sizeof name);
    EXPECT_EQ(SocketInfo(socket, NetSelector("bind"), 0, &name, sizeof name), 0);
    const sockaddr expected = Address(0, port);
    EXPECT_EQ(std::memcmp(&name, &expected, sizeof name), 0) << "family 2, the virtual port, address 0";

    SocketRecord* found = nullptr;
    EXPECT_EQ(SocketInfo(nullptr, NetSelector("bind"), port, &found, sizeof found), 0);
    EXPECT_EQ(found, socket);
    found = nullptr;
    EXPECT_EQ(SocketInfo(nullptr, NetSelector("bndu"), port, &found, sizeof found), 0);
    EXPECT_EQ(found, socket);
    EXPECT_EQ(SocketInfo(nullptr, NetSelector("bind"), 40009, &found, sizeof found), -1);
    EXPECT_EQ(found, nullptr) << "the buffer is zeroed first";

    char big[kSocketPacketBytes + 1] = {};
    const sockaddr source = Address(0x0A000007u, 3658);
    EXPECT_EQ(SocketControl(socket, NetSelector("push"), sizeof big, big, nullptr), -1);
    EXPECT_EQ(
        SocketControl(socket, NetSelector("push"), kSocketPacketBytes, big, const_cast<sockaddr*>(&source)),
        0);
    EXPECT_EQ(SocketControl(socket, NetSelector("push"), 6, const_cast<char*>("tunnel"),
                            const_cast<sockaddr*>(&source)),
              0);
    char buffer[16];
    sockaddr from{};
    EXPECT_EQ(SocketRecvfrom(socket, buffer, sizeof buffer, 0, &from, nullptr), 6)
        << "the last push replaced the first";
    EXPECT_EQ(std::string(buffer, 6), "tunnel");
    EXPECT_EQ(SockaddrInGetAddr(&from), 0x0A000007u);
    EXPECT_EQ(SockaddrInGetPort(&from), 3658);
    EXPECT_EQ(SocketRecvfrom(socket, buffer, sizeof buffer, 0, &from, nullptr), SOCKERR_CLOSED);

    // Without an OS socket: sends are invalid, status queries fail, shutdown does nothing.
    const sockaddr peer = PeerUdp();
    EXPECT_EQ(SocketSendto(socket, "x", 1, 0, &peer, sizeof peer), SOCKERR_INVALID);
    EXPECT_EQ(SocketInfo(socket, NetSelector("stat"), 0, nullptr, 0), SOCKERR_OTHER);
    EXPECT_EQ(SocketInfo(socket, NetSelector("peer"), 0, nullptr, 0), SOCKERR_OTHER);
    EXPECT_EQ(SocketShutdown(socket, 3), 0);
    EXPECT_EQ(SocketInfo(stream, NetSelector("virt"), 0, nullptr, 0), 0);

    EXPECT_EQ(SocketControl(nullptr, NetSelector("vdel"), 40003, nullptr, nullptr), -1);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("vdel"), port, nullptr, nullptr), 0);
    for (int32_t i = 0; i < kSocketVirtualPorts; ++i)
        EXPECT_EQ(SocketControl(nullptr, NetSelector("vadd"), 41000 + i, nullptr, nullptr), 0);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("vadd"), 42000, nullptr, nullptr), -1) << "32 slots";
}

SocketNameMapT NameEntry(const char* pattern, uint32_t resolved, const char* host = "")
{
    SocketNameMapT entry{};
    std::strncpy(entry.pattern, pattern, sizeof entry.pattern - 1);
    std::strncpy(entry.hostName, host, sizeof entry.hostName - 1);
    entry.resolved = resolved;
    return entry;
}

sockaddr Mapped(uint32_t address, uint16_t port)
{
    const sockaddr in = Address(address, port);
    sockaddr out;
    std::memset(&out, 0xCD, sizeof out);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("madr"), 0, const_cast<sockaddr*>(&in), &out), 0);
    return out;
}

uint32_t MappedAddr(uint32_t address, uint16_t port)
{
    const sockaddr out = Mapped(address, port);
    return SockaddrInGetAddr(&out);
}

TEST_F(SocketLayer, NameMapFirstMatchDecidesEvenUnresolved)
{
    struct Case
    {
        const char* pattern;
        uint32_t address;
        bool matches;
    };
    const Case cases[] = {
        {"*.5", 0x0A000005u, true},                                 // 10.0.0.5 ends with ".5"
        {"*.5", 0x0A000015u, false},                                // 10.0.0.21
        {"*.5", 0x0A000105u, true},                                 // 10.0.1.5
        {"10.0.*", 0x0A0000FEu, true},                              // prefix
        {"10.0.*", 0x0A0100FEu, false},                             // 10.1.0.254
        {"10.0.0.5", 0x0A000005u, true},                            // whole text
        {"10.0.0.5", 0x0A000055u, false}, {"", 0x0A000005u, false}, // empty: nothing
        {"*", 0x01020304u, true},
    };
    for (const Case& c : cases)
    {
        const SocketNameMapT entry = NameEntry(c.pattern, 0x01010101u);
        ASSERT_EQ(
            SocketControl(nullptr, NetSelector("xnam"), 1, const_cast<SocketNameMapT*>(&entry), nullptr), 0);
        const sockaddr out = Mapped(c.address, 80);
        EXPECT_EQ(SockaddrInGetAddr(&out), c.matches ? 0x01010101u : c.address) << c.pattern;
        EXPECT_EQ(SockaddrInGetPort(&out), 80);
    }

    const SocketNameMapT table[] = {NameEntry("10.0.0.*", 0, "gateway"), NameEntry("*.5", 0x09090909u),
                                    NameEntry("*.6", 0x08080808u, "gateway")};
    ASSERT_EQ(SocketControl(nullptr, NetSelector("xnam"), 3, const_cast<SocketNameMapT*>(table), nullptr), 0);
    EXPECT_EQ(MappedAddr(0x0A000005u, 1), 0x0A000005u) << "entry 0 matches, unresolved";
    EXPECT_EQ(MappedAddr(0x0B000005u, 1), 0x09090909u);
    // '*xnm' resolves every entry of a host name; entry 0 then decides.
    EXPECT_EQ(SocketControl(nullptr, NetSelector("*xnm"), 0x07070707, const_cast<char*>("gateway"), nullptr),
              0);
    EXPECT_EQ(MappedAddr(0x0A000005u, 1), 0x07070707u);
    EXPECT_EQ(MappedAddr(0x0B000006u, 1), 0x07070707u);

    SocketNameMapT copy[kSocketMapEntries + 1];
    std::memset(copy, 0xEE, sizeof copy);
    EXPECT_EQ(SocketInfo(nullptr, NetSelector("xnam"), 0, copy, sizeof copy), 0);
    EXPECT_STREQ(copy[1].pattern, "*.5");
    EXPECT_EQ(copy[2].resolved, 0x07070707u);
    EXPECT_EQ(copy[3].pattern[0], 0);
    EXPECT_EQ(uint8_t(copy[kSocketMapEntries].pattern[0]), 0) << "zeroed, and nothing copied past 3456 bytes";
    EXPECT_EQ(SocketInfo(nullptr, NetSelector("xnam"), 0, copy, 0), -1);

    const SocketNameMapT extra = NameEntry("*.9", 0x05050505u);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("+xnm"), 0, const_cast<SocketNameMapT*>(&extra), nullptr),
              3);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("-xnm"), 0, const_cast<SocketNameMapT*>(&table[0]), nullptr),
              -1)
        << "its resolved address changed, so the bytes differ";
    EXPECT_EQ(SocketControl(nullptr, NetSelector("-xnm"), 0, const_cast<SocketNameMapT*>(&table[1]), nullptr),
              1);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("-xnm"), 0, const_cast<SocketNameMapT*>(&extra), nullptr),
              3);
    EXPECT_EQ(MappedAddr(0x0B000005u, 1), 0x0B000005u);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("-xnm"), 0, nullptr, nullptr), 0);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("-xnm"), -1, nullptr, nullptr), -1);
    EXPECT_EQ(MappedAddr(0x0A000005u, 1), 0x0A000005u);
    EXPECT_EQ(MappedAddr(0x0A000006u, 1), 0x07070707u) << "entry 2 is left";
    EXPECT_EQ(SocketControl(nullptr, NetSelector("conn"), 0, nullptr, nullptr), 0);
    EXPECT_EQ(MappedAddr(0x0A000005u, 1), 0x0A000005u) << "'conn' clears the maps";
}

TEST_F(SocketLayer, AddressMapRewritesByMaskAndPort)
{
    const SocketAddrMapT table[] = {
        {0x0A000000u, 0xFF000000u, 0xC0A80001u, 0x11223344u, 0, 0}, // 10/8 to 192.168.0.1
        {0x0B000000u, 0xFF000000u, 0xC0A80002u, 0, 80, 8080},       // 11/8 port 80 to :8080
        {0x0B000000u, 0xFF000000u, 0xC0A80003u, 0, 0, 0},           // the rest of 11/8
    };
    ASSERT_EQ(SocketControl(nullptr, NetSelector("xmap"), 3, const_cast<SocketAddrMapT*>(table), nullptr), 0);
    struct Case
    {
        uint32_t address;
        uint16_t port;
        uint32_t mappedAddress;
        uint16_t mappedPort;
    };
    const Case cases[] = {
        {0x0A010203u, 3658, 0xC0A80001u, 3658}, {0x0B000001u, 80, 0xC0A80002u, 8080},
        {0x0B000001u, 0, 0xC0A80002u, 8080}, // destination port 0 matches any entry port
        {0x0B000001u, 81, 0xC0A80003u, 81},     {0x0C000001u, 80, 0x0C000001u, 80},
    };
    for (const Case& c : cases)
    {
        const sockaddr out = Mapped(c.address, c.port);
        EXPECT_EQ(SockaddrInGetAddr(&out), c.mappedAddress)
            << std::hex << c.address << " " << std::dec << c.port;
        EXPECT_EQ(SockaddrInGetPort(&out), c.mappedPort)
            << std::hex << c.address << " " << std::dec << c.port;
        EXPECT_EQ(out.sa_family, AF_INET);
    }
    const sockaddr first = Mapped(0x0A000001u, 1);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&first);
    EXPECT_EQ(b[8], 0x11);
    EXPECT_EQ(b[9], 0x22);
    EXPECT_EQ(b[10], 0x33);
    EXPECT_EQ(b[11], 0x44);

    // Sending goes through the map: 10.x reaches the peer on 127.0.0.1.
    const SocketAddrMapT toPeer{0x0A000000u, 0xFF000000u, 0x7F000001u, 0xFFFFFFFFu, 0, s_peer->UdpPort()};
    EXPECT_EQ(SocketControl(nullptr, NetSelector("-xam"), 0, const_cast<SocketAddrMapT*>(&table[0]), nullptr),
              0);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("+xam"), 0, const_cast<SocketAddrMapT*>(&toPeer), nullptr),
              0);
    SocketRecord* socket = OpenBoundDatagram();
    const sockaddr far = Address(0x0A636363u, 9);
    EXPECT_EQ(SocketSendto(socket, "mapped", 6, 0, &far, sizeof far), 6);
    EXPECT_EQ(ReceiveDatagram(socket), "echo:mapped");

    SocketAddrMapT copy[kSocketMapEntries + 1];
    std::memset(copy, 0xEE, sizeof copy);
    EXPECT_EQ(SocketInfo(nullptr, NetSelector("xmap"), 0, copy, sizeof copy), 0);
    EXPECT_EQ(copy[0].replaceAddr, 0x7F000001u);
    EXPECT_EQ(copy[1].replacePort, 8080);
    EXPECT_EQ(copy[kSocketMapEntries].replaceAddr, 0u) << "zeroed, and nothing copied past 640 bytes";
    for (int32_t i = 3; i < kSocketMapEntries; ++i)
        EXPECT_EQ(
            SocketControl(nullptr, NetSelector("+xam"), 0, const_cast<SocketAddrMapT*>(&toPeer), nullptr), i);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("+xam"), 0, const_cast<SocketAddrMapT*>(&toPeer), nullptr),
              -1);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("-xam"), 31, nullptr, nullptr), 31);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("-xam"), 32, nullptr, nullptr), -1);
}

struct HookLog
{
    int32_t calls = 0;
    int32_t type = 0;
    std::string data;
    uint16_t port = 0;
    int32_t answer = 0;
};

int32_t LogSendHook(SocketRecord*, int32_t type, const uint8_t* data, int32_t length, const sockaddr* to,
                    void* user)
{
    auto* log = static_cast<HookLog*>(user);
    ++log->calls;
    log->type = type;
    log->data.assign(reinterpret_cast<const char*>(data), size_t(length));
    log->port = to != nullptr ? SockaddrInGetPort(to) : 0;
    return log->answer;
}

TEST_F(SocketLayer, SendHookTakesDatagramsFirst)
{
    HookLog log;
    log.answer = 3;
    ASSERT_EQ(SocketControl(nullptr, NetSelector("sdcb"), 0, reinterpret_cast<void*>(LogSendHook), &log), 0);
    void* stored[2] = {};
    EXPECT_EQ(SocketInfo(nullptr, NetSelector("sdcf"), 0, &stored[0], sizeof(void*)), 0);
    EXPECT_EQ(stored[0], reinterpret_cast<void*>(LogSendHook));
    EXPECT_EQ(SocketInfo(nullptr, NetSelector("sdcu"), 0, &stored[1], sizeof(void*)), 0);
    EXPECT_EQ(stored[1], &log);
    EXPECT_EQ(SocketInfo(nullptr, NetSelector("sdcu"), 0, &stored[1], 4), -1)
        << "a pointer does not fit 4 bytes";

    SocketRecord* socket = OpenBoundDatagram();
    const sockaddr peer = PeerUdp();
    EXPECT_EQ(SocketSendto(socket, "hooked", 6, 0, &peer, sizeof peer), 3);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.type, kSocketDatagram);
    EXPECT_EQ(log.data, "hooked");
    EXPECT_EQ(log.port, s_peer->UdpPort());

    // A hook that declines lets the datagram go out.
    log.answer = 0;
    EXPECT_EQ(SocketSendto(socket, "plain", 5, 0, &peer, sizeof peer), 5);
    EXPECT_EQ(ReceiveDatagram(socket), "echo:plain") << "and the hooked one never went";
    SocketControl(nullptr, NetSelector("sdcb"), 0, nullptr, nullptr);
}

TEST_F(SocketLayer, OnlySixtyThreeDatagramSocketsAreWaitedOn)
{
    SocketRecord* oldest = OpenBoundDatagram();
    SocketRecord* sockets[kSocketWaitCap];
    for (SocketRecord*& s : sockets)
        s = OpenBoundDatagram();
    const sockaddr peer = PeerUdp();
    SocketSendto(oldest, "late", 4, 0, &peer, sizeof peer);
    SocketSendto(sockets[kSocketWaitCap - 1], "newest", 6, 0, &peer, sizeof peer);
    EXPECT_EQ(ReceiveDatagram(sockets[kSocketWaitCap - 1]), "echo:newest");
    char buffer[16];
    EXPECT_EQ(SocketRecvfrom(oldest, buffer, sizeof buffer, 0, nullptr, nullptr), SOCKERR_CLOSED);
    // With one closed, the 64th takes its place.
    SocketClose(sockets[0]);
    EXPECT_EQ(ReceiveDatagram(oldest), "echo:late");
}

TEST_F(SocketLayer, ClosedRecordsAreFreedByTheNextIdlePass)
{
    const int64_t before = CountingNetHeapBlocks();
    SocketRecord* socket = OpenBoundDatagram();
    EXPECT_EQ(CountingNetHeapBlocks(), before + 1);
    EXPECT_EQ(SocketClose(socket), 0);
    EXPECT_TRUE(WaitFor([&] { return CountingNetHeapBlocks() == before; }));
    int64_t notARecord = 0;
    SocketRecord* stranger = reinterpret_cast<SocketRecord*>(&notARecord);
    EXPECT_EQ(SocketClose(stranger), -1);
}

TEST_F(SocketLayer, ImportWrapsAnOsSocketOnceAndReleaseLeavesItOpen)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    SocketRecord* imported = SocketImport(fd);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(SocketImport(fd), imported);
    EXPECT_EQ(SocketOsHandle(imported), fd);
    EXPECT_EQ(SocketInfo(imported, NetSelector("prot"), 0, nullptr, 0), 0);
    EXPECT_EQ(SocketImport(-1), nullptr);
    SocketRelease(imported);
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "still open";
    close(fd);

    SocketRecord* own = SocketOpen(AF_INET, kSocketDatagram, 0);
    SocketRelease(own); // not imported: no effect
    EXPECT_EQ(SocketClose(own), 0);
    int notSocket[2];
    ASSERT_EQ(pipe(notSocket), 0);
    EXPECT_EQ(SocketImport(notSocket[0]), nullptr) << "the type query fails";
    close(notSocket[0]);
    close(notSocket[1]);
}

TEST_F(SocketLayer, LookupOfDottedTextFinishesAtOnceAndNamesResolveOnAThread)
{
    EXPECT_EQ(SocketLookup("localhost", -1), nullptr);
    struct Case
    {
        const char* name;
        int32_t done;
        uint32_t address;
    };
    const Case cases[] = {
        {"127.0.0.1", 1, 0x7F000001u},
        {"192.168.001.010", 1, 0xC0A8010Au},
        {"1.2.3.256", -2, 0},
        {"1.2.3", -2, 0},
        {"1..2.3", -2, 0},
        {"1.2.3.4.5", -2, 0},
    };
    for (const Case& c : cases)
    {
        HostLookup* lookup = SocketLookup(c.name, 1000);
        ASSERT_NE(lookup, nullptr);
        EXPECT_EQ(lookup->Done(lookup), c.done) << c.name;
        EXPECT_EQ(lookup->addr, c.address) << c.name;
        lookup->Free(lookup);
    }

    HostLookup* lookup = SocketLookup("localhost", 5000);
    ASSERT_NE(lookup, nullptr);
    EXPECT_TRUE(WaitFor([&] { return lookup->Done(lookup) != 0; }, 10000));
    EXPECT_EQ(lookup->Done(lookup), 1);
    EXPECT_EQ(lookup->addr, 0x7F000001u);
    lookup->Free(lookup);

    // Released before it finished: the look-up thread frees it.
    const int64_t before = CountingNetHeapBlocks();
    HostLookup* early = SocketLookup("localhost", 5000);
    EXPECT_EQ(CountingNetHeapBlocks(), before + 1);
    early->Free(early);
    EXPECT_TRUE(WaitFor([&] { return CountingNetHeapBlocks() == before; }, 10000));
}

// Without a route to ask, the host's own address: the name's first that is not a loopback
// address, else an interface's, else the name's loopback one as the last resort.
TEST(SocketOwnAddress, ALoopbackNameGivesWayToAnInterfaceAddress)
{
    const uint32_t lan = 0x0AE70002u;   // 10.231.0.2
    const uint32_t other = 0xC0000202u; // 192.0.2.2
    const struct
    {
        std::vector<uint32_t> named;
        std::vector<uint32_t> interfaces;
        uint32_t expected;
    } cases[] = {
        {{0x7F000001u}, {lan}, lan},
        {{0x7F000101u, other}, {lan}, other},
        {{other, lan}, {lan}, other},
        {{}, {0x7F000001u, 0, lan, other}, lan},
        {{0x7F000001u}, {}, 0x7F000001u},
        {{0, 0x7F000001u}, {0x7F000002u}, 0u},
        {{}, {}, 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SocketOwnAddressOf(c.named, c.interfaces), c.expected)
            << c.named.size() << " named, " << c.interfaces.size() << " interfaces";
}

TEST_F(SocketLayer, HostGivesTheLocalAddressTowardADestination)
{
    const sockaddr destination = Address(0x7F000001u, 4242);
    sockaddr host{};
    EXPECT_EQ(SocketHost(&host, 8, &destination, 16), -1);
    sockaddr other = destination;
    other.sa_family = AF_UNIX;
    std::memset(&host, 0x55, sizeof host);
    EXPECT_EQ(SocketHost(&host, 16, &other, 16), -3);
    const sockaddr zero{};
    EXPECT_EQ(std::memcmp(&host, &zero, sizeof host), 0);

    EXPECT_EQ(SocketHost(&host, 16, &destination, 16), 0);
    EXPECT_EQ(SockaddrInGetAddr(&host), 0x7F000001u);
    EXPECT_EQ(SockaddrInGetPort(&host), 4242);
    const sockaddr elsewhere = Address(0x7F000005u, 1);
    EXPECT_EQ(SocketHost(&host, 16, &elsewhere, 16), 0);
    EXPECT_EQ(SockaddrInGetAddr(&host), 0x7F000005u)
        << "a loopback route answers with the destination itself";

    // The local address override wins, and 'ladr' reports it most significant byte first.
    EXPECT_EQ(SocketControl(nullptr, NetSelector("ladr"), int32_t(0x7F0A0B0C), nullptr, nullptr), 0);
    EXPECT_EQ(SocketHost(&host, 16, &destination, 16), 0);
    EXPECT_EQ(SockaddrInGetAddr(&host), 0x7F0A0B0Cu);
    uint8_t ladr[8] = {9, 9, 9, 9, 0, 0, 0, 0};
    EXPECT_EQ(SocketInfo(nullptr, NetSelector("ladr"), 0, ladr, sizeof ladr), 0);
    const uint8_t expected[8] = {9, 9, 9, 9, 0x7F, 0x0A, 0x0B, 0x0C}; // not zeroed first
    EXPECT_EQ(std::memcmp(ladr, expected, sizeof ladr), 0);
    // And binding to 0.0.0.0 binds to it.
    SocketRecord* socket = SocketOpen(AF_INET, kSocketDatagram, 0);
    const sockaddr any = Address(0, 0);
    EXPECT_EQ(SocketBind(socket, &any, sizeof any), 0);
    sockaddr bound{};
    SocketInfo(socket, NetSelector("bind"), 0, &bound, sizeof bound);
    EXPECT_EQ(SockaddrInGetAddr(&bound), 0x7F0A0B0Cu);
    SocketControl(nullptr, NetSelector("ladr"), 0, nullptr, nullptr);
}

TEST_F(SocketLayer, InfoAndControlTables)
{
    EXPECT_EQ(SocketInfo(nullptr, NetSelector("maxp"), 0, nullptr, 0), 1264);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("maxp"), 900, nullptr, nullptr), 0);
    EXPECT_EQ(SocketInfo(nullptr, NetSelector("maxp"), 0, nullptr, 0), 900);
    EXPECT_EQ(SocketInfo(nullptr, NetSelector("what"), 0, nullptr, 0), -1);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("what"), 0, nullptr, nullptr), -1);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("disc"), 0, nullptr, nullptr), 0);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("xdns"), 0x08080808, nullptr, nullptr), 0);
    SocketRecord* datagram = SocketOpen(AF_INET, kSocketDatagram, 0);
    EXPECT_EQ(SocketControl(datagram, NetSelector("xins"), 1, nullptr, nullptr), -1);
    EXPECT_EQ(SocketControl(datagram, NetSelector("ndly"), 1, nullptr, nullptr), -1) << "streams only";
    EXPECT_EQ(SocketControl(datagram, NetSelector("radr"), 1, nullptr, nullptr), 0);
    int reuse = 0;
    socklen_t length = sizeof reuse;
    getsockopt(int(SocketOsHandle(datagram)), SOL_SOCKET, SO_REUSEADDR, &reuse, &length);
    EXPECT_EQ(reuse, 1);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("radr"), 1, nullptr, nullptr), -1);
    EXPECT_EQ(SocketInfo(datagram, NetSelector("what"), 0, nullptr, 0), -1);
    int broadcast = 0;
    getsockopt(int(SocketOsHandle(datagram)), SOL_SOCKET, SO_BROADCAST, &broadcast, &length);
    EXPECT_EQ(broadcast, 1) << "datagram sockets may broadcast";
    EXPECT_NE(fcntl(int(SocketOsHandle(datagram)), F_GETFL) & O_NONBLOCK, 0);

    const SocketPollWait wait = SocketPollTimeout(1500);
    EXPECT_EQ(wait.seconds, 1);
    EXPECT_EQ(wait.microseconds, 500000);
    const SocketPollWait small = SocketPollTimeout(999);
    EXPECT_EQ(small.seconds, 0);
    EXPECT_EQ(small.microseconds, 999000);
    EXPECT_EQ(SocketControl(nullptr, NetSelector("poll"), 0, nullptr, nullptr), 0) << "nothing to read";
}

TEST_F(SocketLayer, RawSocketsNeedTheRightToOpenThem)
{
    SocketRecord* raw = SocketOpen(AF_INET, kSocketRaw, IPPROTO_ICMP);
    if (geteuid() != 0)
    {
        EXPECT_EQ(raw, nullptr);
    }
    else if (raw != nullptr)
    {
        EXPECT_EQ(SocketClose(raw), 0);
    }
}

TEST(SocketAddress, TextHelpers)
{
    struct Case
    {
        const char* text;
        int32_t result;
        uint32_t address;
    };
    const Case cases[] = {
        {"192.168.1.1", 0, 0xC0A80101u},
        {"0.0.0.0", 0, 0},
        {"255.255.255.255", 0, 0xFFFFFFFFu},
        {"1.2.3", -1, 0},
        {"1.2.3.", -1, 0},
        {"1.2.3.256", -1, 0},
        {"a.b.c.d", -1, 0},
        {"", -1, 0},
    };
    for (const Case& c : cases)
    {
        sockaddr address;
        std::memset(&address, 0x77, sizeof address);
        EXPECT_EQ(SockaddrInSetAddrText(&address, c.text), c.result) << c.text;
        EXPECT_EQ(SockaddrInGetAddr(&address), c.address) << c.text;
        EXPECT_EQ(AddrFromText(c.text), c.address) << c.text;
    }
    char text[16];
    EXPECT_STREQ(AddrToText(0x0A00FF01u, text, sizeof text), "10.0.255.1");
    EXPECT_STREQ(AddrToText(0xFFFFFFFFu, text, 16), "255.255.255.255");
    text[0] = 'x';
    EXPECT_EQ(AddrToText(0x01020304u, text, 15), nullptr);
    EXPECT_EQ(text[0], '\0');
    const sockaddr address = Address(0xC0000201u, 1);
    EXPECT_STREQ(SockaddrInGetAddrText(&address, text, sizeof text), "192.0.2.1");
}

TEST(SocketAddress, AddrPortParseMasks)
{
    struct Case
    {
        const char* text;
        bool withSecond;
        int32_t mask;
        uint32_t address;
        uint16_t port;
        uint32_t second;
    };
    const Case cases[] = {
        {"10.0.0.1", true, 1, 0x0A000001u, 0, 0},
        {"  10.0.0.1:3658", true, 3, 0x0A000001u, 3658, 0},
        {":1899", true, 2, 0, 1899, 0},
        {"0.0.0.0:80", false, 2, 0, 80, 0},
        {"1.2.3.4:5:6", true, 7, 0x01020304u, 5, 6},
        {"1.2.3.4:5:6", false, 3, 0x01020304u, 5, 0},
        {"", true, 0, 0, 0, 0},
        {"1.2.3.300", true, 1, 0x0102032Cu, 0, 0}, // a part keeps its low 8 bits
    };
    for (const Case& c : cases)
    {
        uint32_t address = 99;
        uint16_t port = 99;
        uint32_t second = 99;
        EXPECT_EQ(AddrPortParse(&address, &port, c.withSecond ? &second : nullptr, c.text), c.mask) << c.text;
        EXPECT_EQ(address, c.address) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
        if (c.withSecond)
        {
            EXPECT_EQ(second, c.second) << c.text;
        }
    }
    sockaddr parsed;
    std::memset(&parsed, 0x66, sizeof parsed);
    EXPECT_EQ(SockaddrInParse(&parsed, "192.0.2.7:3658"), 3);
    const sockaddr expected = Address(0xC0000207u, 3658);
    EXPECT_EQ(std::memcmp(&parsed, &expected, sizeof parsed), 0);
}

TEST(SocketAddress, CompareAndByteOrder)
{
    const sockaddr a = Address(0x0A000001u, 80);
    sockaddr b = a;
    EXPECT_EQ(SockaddrCompare(&a, &b), 0);
    reinterpret_cast<uint8_t*>(&b)[8] = 1; // beyond the 6 compared bytes of family 2
    EXPECT_EQ(SockaddrCompare(&a, &b), 0);
    const sockaddr c = Address(0x0A000002u, 80);
    EXPECT_EQ(SockaddrCompare(&a, &c), -1);
    EXPECT_EQ(SockaddrCompare(&c, &a), 1);
    const sockaddr d = Address(0x0A000001u, 0x8000);
    EXPECT_EQ(SockaddrCompare(&d, &a), 1) << "bytes compare unsigned";
    sockaddr e = a;
    e.sa_family = 1;
    EXPECT_EQ(SockaddrCompare(&e, &a), -1);
    sockaddr f = e;
    reinterpret_cast<uint8_t*>(&f)[15] = 1;
    EXPECT_EQ(SockaddrCompare(&e, &f), -1) << "14 bytes for other families";
    EXPECT_EQ(SocketHtons(0x1234), htons(0x1234));
    EXPECT_EQ(SocketNtohl(SocketHtonl(0x12345678u)), 0x12345678u);
    EXPECT_EQ(SocketNtohs(SocketHtons(0xBEEF)), 0xBEEF);
    const uint32_t network = SocketHtonl(0x01020304u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&network)[0], 1);
}
} // namespace
