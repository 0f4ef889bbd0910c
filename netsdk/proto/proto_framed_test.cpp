// The framed packet connection between two of its own ends on 127.0.0.1, and against a plain
// socket that writes what a hostile peer would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/crypto/link_cipher.h"
#include "netsdk/proto/proto_framed.h"

namespace
{
constexpr uint32_t kLocalhost = 0x7F000001u;

std::atomic<uint32_t> g_fakeTick{0};
uint32_t FakeTick()
{
    return g_fakeTick.load();
}

// Steps the SDK's clock by hand for as long as it lives.
struct FakeClock
{
    FakeClock()
    {
        g_fakeTick = 1000000;
        NetTickSetSource(FakeTick);
    }
    ~FakeClock() { NetTickSetSource(nullptr); }
    void Advance(uint32_t ms) { g_fakeTick += ms; }
};

struct Packet
{
    int32_t length = -1;
    uint32_t kind = 0;
    uint32_t code = 0;
    std::string payload;
};

// How long a packet on its way is waited for: generous, since on a loaded machine the other end
// may not run for seconds; the wait ends as soon as the packet is in.
constexpr auto kPatience = std::chrono::seconds(20);
// How long nothing must arrive for a test to take it that nothing is on its way.
constexpr auto kQuietSpell = std::chrono::milliseconds(800);

// Pumps the ends until the reader has a packet (or the wait passes): the packet, consumed.
Packet Receive(ProtoFramedRef* reader, std::initializer_list<ProtoFramedRef*> others = {},
               std::chrono::milliseconds wait = kPatience)
{
    Packet packet;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end)
    {
        for (ProtoFramedRef* other : others)
            ProtoFramedUpdate(other);
        const char* payload = nullptr;
        packet.length = ProtoFramedPeek(reader, &packet.kind, &packet.code, &payload);
        if (packet.length >= 0)
        {
            packet.payload.assign(payload, size_t(packet.length));
            EXPECT_EQ(payload[packet.length], 0);
            ProtoFramedRecv(reader, nullptr, nullptr, nullptr, 0);
            return packet;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return packet;
}

int32_t ListenPort(ProtoFramedRef* ref)
{
    return ProtoFramedStatus(ref, NetSelector("lprt"), 0, nullptr, 0);
}

// A port of 127.0.0.1 that nobody answers until the test listens on it: held bound, never
// listened on, until the moment the test's own listener takes it, so no other program can take
// it and answer meanwhile.
struct HeldPort
{
    HeldPort()
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(kLocalhost);
        socklen_t length = sizeof address;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~HeldPort() { Release(); }
    // Lets the port go, for the listener that takes it next.
    void Release()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    int fd = -1;
    int32_t port = 0;
};

class ProtoFramedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        listener = ProtoFramedCreate(64);
        client = ProtoFramedCreate(256);
        ASSERT_NE(listener, nullptr);
        ASSERT_NE(client, nullptr);
        ASSERT_EQ(ProtoFramedListen(listener, kLocalhost, 0), 0);
        ASSERT_EQ(ProtoFramedStatus(listener, NetSelector("stat"), 0, nullptr, 0), kProtoFramedListening);
        ASSERT_GT(ListenPort(listener), 0);
    }
    void TearDown() override
    {
        ProtoFramedDestroy(listener);
        ProtoFramedDestroy(client);
    }
    void Connect()
    {
        ASSERT_EQ(ProtoFramedConnect(client, nullptr, kLocalhost, ListenPort(listener)), 0);
        const Packet made = Receive(client, {listener});
        EXPECT_EQ(made.kind, kProtoFramedEventKind);
        EXPECT_EQ(made.code, kProtoFramedConnected);
        EXPECT_EQ(made.length, 0);
        const Packet accepted = Receive(listener, {client});
        EXPECT_EQ(accepted.kind, kProtoFramedEventKind);
        EXPECT_EQ(accepted.code, kProtoFramedConnected);
    }

    SocketLayerScope sockets;
    ProtoFramedRef* listener = nullptr;
    ProtoFramedRef* client = nullptr;
};

TEST_F(ProtoFramedTest, PacketsBothWaysWithTheirZero)
{
    Connect();
    EXPECT_EQ(ProtoFramedStatus(client, NetSelector("stat"), 0, nullptr, 0), kProtoFramedOpen);
    EXPECT_EQ(uint32_t(ProtoFramedStatus(client, NetSelector("addr"), 0, nullptr, 0)), kLocalhost);
    EXPECT_EQ(ProtoFramedStatus(client, NetSelector("port"), 0, nullptr, 0), ListenPort(listener));
    EXPECT_EQ(uint32_t(ProtoFramedStatus(client, NetSelector("ladr"), 0, nullptr, 0)), kLocalhost);
    EXPECT_GT(ProtoFramedStatus(client, NetSelector("lprt"), 0, nullptr, 0), 0);

    ASSERT_EQ(ProtoFramedSend(client, NetSelector("&lgr"), 77, "N=1\n", -1), 0);
    // A payload of input size - 12 fills the listener's buffer and still ends in a zero.
    const std::string full(64 - kProtoFramedHeaderBytes, 'x');
    ASSERT_EQ(ProtoFramedSend(client, 0x01020304u, 0xA0B0C0D0u, full.data(), int32_t(full.size())), 0);
    Packet first = Receive(listener, {client});
    EXPECT_EQ(first.kind, NetSelector("&lgr"));
    EXPECT_EQ(first.code, 77u);
    EXPECT_EQ(first.length, 5);
    EXPECT_EQ(first.payload, std::string("N=1\n\0", 5));
    Packet second = Receive(listener, {client});
    EXPECT_EQ(second.kind, 0x01020304u);
    EXPECT_EQ(second.code, 0xA0B0C0D0u);
    EXPECT_EQ(second.payload, full);

    ASSERT_EQ(ProtoFramedSend(listener, NetSelector("&beg"), 5, "IDENT=9", 7), 0);
    Packet answer = Receive(client, {listener});
    EXPECT_EQ(answer.kind, NetSelector("&beg"));
    EXPECT_EQ(answer.payload, "IDENT=9");
    EXPECT_EQ(ProtoFramedPeek(client, nullptr, nullptr, nullptr), -1);

    // One more than the listener takes: refused by the sender's own buffer rule only when it
    // does not fit the output, so a 65-byte packet to a 64-byte reader drops the connection.
    const std::string big(64 - kProtoFramedHeaderBytes + 1, 'y');
    ASSERT_EQ(ProtoFramedSend(client, 1, 2, big.data(), int32_t(big.size())), 0);
    Packet lost = Receive(listener, {client});
    EXPECT_EQ(lost.kind, kProtoFramedEventKind);
    EXPECT_EQ(lost.code, kProtoFramedLost);
    EXPECT_EQ(ProtoFramedStatus(listener, NetSelector("stat"), 0, nullptr, 0), kProtoFramedClosed);
    // Reported once.
    EXPECT_EQ(Receive(listener, {client}, kQuietSpell).length, -1);
}

TEST_F(ProtoFramedTest, OutputThatDoesNotFitIsRefused)
{
    ProtoFramedRef* small = ProtoFramedCreate(64);
    const std::string payload(64 - kProtoFramedHeaderBytes, 'z');
    EXPECT_EQ(ProtoFramedSend(small, 1, 1, payload.data(), int32_t(payload.size()) + 1), -1);
    EXPECT_EQ(ProtoFramedSend(small, 1, 1, payload.data(), int32_t(payload.size())), 0);
    EXPECT_EQ(ProtoFramedStatus(small, NetSelector("obuf"), 0, nullptr, 0), 64);
    EXPECT_EQ(ProtoFramedSend(small, 1, 1, "a", 1), -1);
    EXPECT_EQ(ProtoFramedConnect(small, nullptr, kLocalhost, ListenPort(listener)), 0);
    EXPECT_EQ(Receive(small, {listener}).code, kProtoFramedConnected);
    Receive(listener, {small});
    EXPECT_EQ(Receive(listener, {small}).payload, payload);
    EXPECT_EQ(ProtoFramedStatus(small, NetSelector("obuf"), 0, nullptr, 0), 0);
    EXPECT_EQ(ProtoFramedSend(small, 1, 1, payload.data(), int32_t(payload.size())), 0);
    ProtoFramedDestroy(small);
}

// Raw headers from a plain socket: a size below 12 or above the input size drops the stream.
TEST_F(ProtoFramedTest, BadSizesDropTheConnection)
{
    struct Case
    {
        uint32_t size;
        bool dropped;
    };
    const Case cases[] = {{11, true}, {0, true}, {65, true}, {0xFFFFFFFFu, true}, {12, false}, {64, false}};
    for (const Case& c : cases)
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(kLocalhost);
        address.sin_port = htons(uint16_t(ListenPort(listener)));
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(Receive(listener).code, kProtoFramedConnected) << c.size;
        uint8_t packet[64] = {'T', 'E', 'S', 'T', 0, 0, 0, 9};
        packet[8] = uint8_t(c.size >> 24);
        packet[9] = uint8_t(c.size >> 16);
        packet[10] = uint8_t(c.size >> 8);
        packet[11] = uint8_t(c.size);
        const size_t length = c.size >= 12 && c.size <= 64 ? c.size : 12;
        ASSERT_EQ(send(fd, packet, length, 0), ssize_t(length));
        const Packet got = Receive(listener);
        if (c.dropped)
        {
            EXPECT_EQ(got.kind, kProtoFramedEventKind) << c.size;
            EXPECT_EQ(got.code, kProtoFramedLost) << c.size;
        }
        else
        {
            EXPECT_EQ(got.kind, NetSelector("TEST")) << c.size;
            EXPECT_EQ(got.code, 9u) << c.size;
            EXPECT_EQ(got.length, int32_t(c.size) - 12) << c.size;
            ProtoFramedUnconnect(listener);
        }
        close(fd);
        ASSERT_EQ(ProtoFramedListen(listener, kLocalhost, 0), 0);
    }
}

TEST_F(ProtoFramedTest, ReconnectsAtOnceButNotWithin30sOfAFailure)
{
    FakeClock clock;
    // A failed attempt: nothing listens there yet.
    HeldPort held;
    const int32_t port = held.port;
    ASSERT_GT(port, 0);
    ASSERT_EQ(ProtoFramedConnect(client, nullptr, kLocalhost, port), 0);
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (ProtoFramedStatus(client, NetSelector("stat"), 0, nullptr, 0) != kProtoFramedClosed &&
           std::chrono::steady_clock::now() < end)
    {
        ProtoFramedUpdate(client);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(ProtoFramedStatus(client, NetSelector("stat"), 0, nullptr, 0), kProtoFramedClosed);
    EXPECT_EQ(ProtoFramedPeek(client, nullptr, nullptr, nullptr), -1);

    ProtoFramedRef* late = ProtoFramedCreate(64);
    held.Release();
    ASSERT_EQ(ProtoFramedListen(late, kLocalhost, port), 0);
    ASSERT_EQ(ProtoFramedSend(client, 3, 4, "wait", 4), 0);
    EXPECT_EQ(ProtoFramedStatus(client, NetSelector("stat"), 0, nullptr, 0), kProtoFramedConnecting);
    clock.Advance(29000);
    EXPECT_EQ(Receive(late, {client}, kQuietSpell).length, -1);
    clock.Advance(1001);
    EXPECT_EQ(Receive(late, {client}).code, kProtoFramedConnected);
    Packet sent = Receive(late, {client});
    EXPECT_EQ(sent.payload, "wait");

    ProtoFramedDestroy(late);

    // Lost more than 30 s after the last attempt: a send reconnects at once. The far end is a
    // plain listening socket that stays open while its connections close.
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLocalhost);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 4), 0);
    socklen_t length = sizeof address;
    getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
    ProtoFramedRef* sender = ProtoFramedCreate(64);
    ASSERT_EQ(ProtoFramedConnect(sender, nullptr, kLocalhost, ntohs(address.sin_port)), 0);
    EXPECT_EQ(Receive(sender).code, kProtoFramedConnected);
    const int first = accept(server, nullptr, nullptr);
    ASSERT_GE(first, 0);
    clock.Advance(31000);
    close(first);
    EXPECT_EQ(Receive(sender).code, kProtoFramedLost);
    EXPECT_EQ(ProtoFramedStatus(sender, NetSelector("stat"), 0, nullptr, 0), kProtoFramedClosed);
    ASSERT_EQ(ProtoFramedSend(sender, 5, 6, "again", 5), 0);
    EXPECT_EQ(Receive(sender).code, kProtoFramedConnected);
    const int second = accept(server, nullptr, nullptr);
    ASSERT_GE(second, 0);
    for (int i = 0; i < 100 && ProtoFramedStatus(sender, NetSelector("obuf"), 0, nullptr, 0) != 0; ++i)
        ProtoFramedUpdate(sender);
    // Waited for generously, but not for ever.
    const timeval patience{std::chrono::seconds(kPatience).count(), 0};
    setsockopt(second, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    uint8_t bytes[17] = {};
    ASSERT_EQ(recv(second, bytes, sizeof bytes, MSG_WAITALL), ssize_t(sizeof bytes));
    const uint8_t expected[17] = {0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 17, 'a', 'g', 'a', 'i', 'n'};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
    close(second);
    close(server);
    ProtoFramedDestroy(sender);
}

// With a ticket every connection opens with '?tic' and the wire ticket, in the clear.
TEST_F(ProtoFramedTest, TicketGoesFirstOnEveryConnect)
{
    uint8_t secret[32] = {9, 8, 7};
    uint8_t ticket[kLinkCipherTicketBytes];
    LinkCipherCreateTicket(ticket, secret, 100, "link");
    ProtoFramedSetTicket(client, ticket, 83);
    Connect();
    EXPECT_EQ(ProtoFramedStatus(client, NetSelector("cryp"), 0, nullptr, 0), 0);
    EXPECT_EQ(Receive(listener, {client}, kQuietSpell).length, -1);
    ProtoFramedUnconnect(client);
    Receive(listener, {client});

    ProtoFramedSetTicket(client, ticket, kLinkCipherTicketBytes);
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_EQ(ProtoFramedListen(listener, kLocalhost, 0), 0);
        Connect();
        EXPECT_EQ(ProtoFramedStatus(client, NetSelector("cryp"), 0, nullptr, 0), 1) << round;
        const Packet first = Receive(listener, {client});
        EXPECT_EQ(first.kind, NetSelector("?tic")) << round;
        EXPECT_EQ(first.length, kLinkCipherWireTicketBytes) << round;
        EXPECT_EQ(std::memcmp(first.payload.data(), ticket + 32, kLinkCipherWireTicketBytes), 0) << round;
        ProtoFramedUnconnect(client);
        ProtoFramedUnconnect(listener);
    }
    // '@tic' gives the ticket up: the next connection has none.
    ASSERT_EQ(ProtoFramedSend(client, NetSelector("@tic"), 0, nullptr, 0), 0);
    ProtoFramedUnconnect(client);
    ASSERT_EQ(ProtoFramedListen(listener, kLocalhost, 0), 0);
    Connect();
    EXPECT_EQ(ProtoFramedStatus(client, NetSelector("cryp"), 0, nullptr, 0), 0);
    EXPECT_EQ(Receive(listener, {client}, kQuietSpell).length, -1);
}

TEST(ProtoFramed, CreateAndStatusWithoutAStream)
{
    EXPECT_EQ(ProtoFramedCreate(11), nullptr);
    ProtoFramedRef* ref = ProtoFramedCreate(12);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ProtoFramedStatus(ref, NetSelector("stat"), 0, nullptr, 0), kProtoFramedNew);
    EXPECT_EQ(ProtoFramedStatus(ref, NetSelector("fail"), 0, nullptr, 0), -1);
    ProtoFramedSetSecure(ref, 2);
    EXPECT_EQ(ProtoFramedStatus(ref, NetSelector("secu"), 0, nullptr, 0), 0);
    ProtoFramedSetSecure(ref, 1);
    EXPECT_EQ(ProtoFramedStatus(ref, NetSelector("secu"), 0, nullptr, 0), 1);
    EXPECT_EQ(ProtoFramedRecv(ref, nullptr, nullptr, nullptr, 0), -1);
    ProtoFramedDestroy(ref);
}
} // namespace
