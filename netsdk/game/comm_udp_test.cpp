#include "netsdk/game/comm_udp.h"

#include "netsdk/base/net_conn.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/game/proto_tunnel.h"
#include "netsdk/game/transport_peer.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
TEST(CommUdpSequence, AddAndDiffWrapAt16777215)
{
    struct AddCase
    {
        uint32_t sequence;
        int32_t count;
        uint32_t expected;
    };
    const AddCase adds[] = {
        {256, 1, 257}, {16777215, 1, 256}, {16777214, 3, 257}, {256, -1, 16777215}, {300, -44, 256}, {1000, 0, 1000},
    };
    for (const AddCase& c : adds)
        EXPECT_EQ(SeqAdd(c.sequence, c.count), c.expected) << c.sequence << " + " << c.count;
    struct DiffCase
    {
        uint32_t a, b;
        int32_t expected;
    };
    const DiffCase diffs[] = {
        {256, 16777215, 1}, {16777215, 256, -1}, {300, 256, 44}, {256, 300, -44}, {5000, 5000, 0},
        {256 + 8388479, 256, 8388479}, {256 + 8388480, 256, -8388480},
    };
    for (const DiffCase& c : diffs)
        EXPECT_EQ(SeqDiff(c.a, c.b), c.expected) << c.a << " - " << c.b;
    EXPECT_EQ(CommUDPEntrySize(1), 32);
    EXPECT_EQ(CommUDPEntrySize(200), 228);
    EXPECT_EQ(CommUDPEntrySize(1216), 1244);
}

// The endpoint operations' negative results, as callers test them.
TEST(CommResults, TheNegativeCodesAreTheirNumbers)
{
    const int32_t codes[][2] = {{kCommBadState, -2}, {kCommBadAddress, -3}, {kCommNoSocket, -4},
                                {kCommBindFailed, -5}, {kCommTooLarge, -6}, {kCommNothing, -7},
                                {kCommBindInvalid, -9}};
    for (const auto& [code, number] : codes)
        EXPECT_EQ(code, number);
}

TEST(CommUdpAddressText, HexFormsOfAddresses)
{
    char buffer[64];
    alignas(4) const uint8_t network[8] = {0x7F, 0x00, 0x00, 0x01, 0xC0, 0xA8, 0x01, 0x02};
    ASSERT_EQ(SockaddrFormatHex(buffer, network), 1);
    EXPECT_STREQ(buffer, "$7f000001");
    ASSERT_EQ(SockaddrFormatHex(buffer, network + 4), 1);
    EXPECT_STREQ(buffer, "$c0a80102");
    std::strcpy(buffer, "kept");
    EXPECT_EQ(SockaddrFormatHex(buffer, nullptr), 0);
    EXPECT_EQ(SockaddrFormatHex(buffer, network + 1), 0);
    EXPECT_STREQ(buffer, "kept");

    ASSERT_EQ(NetConnStartup("-noupnp"), 0);
    const uint32_t local = uint32_t(NetConnStatus(NetSelector("addr"), 0, nullptr, 0));
    ASSERT_EQ(LocalAddrFormatHex(buffer), 1);
    char expected[64];
    std::snprintf(expected, sizeof expected, "$%02x%02x%02x%02x", local & 0xFF, (local >> 8) & 0xFF,
                  (local >> 16) & 0xFF, local >> 24);
    EXPECT_STREQ(buffer, expected);
    NetConnShutdown(0);
}

std::string Hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// An endpoint of this process paired with the Python far end, the clock in the test's hand.
class CommUdpPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Start());
        ident = NetStringHash("race");
    }

    void TearDown() override
    {
        for (CommRef* ref : endpoints)
            ref->Destroy(ref);
    }

    CommRef* Make(int32_t width = 200, int32_t depth = 16)
    {
        CommRef* ref = CommUDPConstruct(width, depth, depth);
        endpoints.push_back(ref);
        return ref;
    }

    // Reads what waits on the endpoints' sockets and runs their timers, as the socket layer's idle
    // pass does (the clock stands still, so the idle pass never comes).
    static void Timers()
    {
        CommUDPUpdate();
    }

    std::string Connect(CommRef* ref)
    {
        ref->Control(ref, int32_t(NetSelector("clid")), 0x0C0C0C0C, nullptr);
        const std::string text = "127.0.0.1:0:" + std::to_string(peer.Port()) + "#race";
        EXPECT_EQ(ref->Connect(ref, text.c_str()), 0);
        EXPECT_EQ(ref->Status(ref), kCommStatusConnecting);
        Timers();
        const std::vector<std::string> request = TransportPeer::Words(peer.Command("crecv 2000"));
        EXPECT_EQ(request.size(), 6u);
        if (request.size() != 6)
            return "";
        EXPECT_EQ(request[1], "1");
        EXPECT_EQ(request[2], std::to_string(ident));
        EXPECT_EQ(request[4], "0c0c0c0c");
        return request[3];
    }

    // Connects and answers with an accept: the endpoint goes online.
    std::string Pair(CommRef* ref)
    {
        const std::string port = Connect(ref);
        peer.Command("csend " + port + " 2 0 " + std::to_string(ident) + " -");
        EXPECT_TRUE(WaitFor([&] { return ref->Status(ref) == kCommStatusOnline; }));
        return port;
    }

    template <typename Condition>
    static bool WaitFor(Condition condition)
    {
        for (int32_t wait = 0; wait < 400; ++wait)
        {
            if (condition())
                return true;
            platform::SleepMs(5);
            Timers();
        }
        return condition();
    }

    static std::string Received(CommRef* ref, uint32_t* tick = nullptr)
    {
        char buffer[1300];
        int32_t got = -7;
        WaitFor([&] { return (got = ref->Recv(ref, buffer, sizeof buffer, tick)) >= 0; });
        return got >= 0 ? std::string(buffer, size_t(got)) : "<none>";
    }

    SocketLayerScope layer;
    ManualNetTick tick{100000};
    TransportPeer peer;
    uint32_t ident = 0;
    std::vector<CommRef*> endpoints;
};

TEST_F(CommUdpPeerTest, ConnectRequestsRepeatEverySecondUntilAccepted)
{
    CommRef* ref = Make();
    const std::string port = Connect(ref);
    Timers();
    EXPECT_EQ(peer.Command("crecv 100"), "none");
    tick.Advance(1000);
    Timers();
    EXPECT_EQ(peer.Command("crecv 100"), "none");
    tick.Advance(1);
    Timers();
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 1 " + std::to_string(ident) + " " + port + " 0c0c0c0c -");
    // An accept for another game is not this endpoint's.
    peer.Command("csend " + port + " 2 0 " + std::to_string(ident + 1) + " -");
    peer.Command("csend " + port + " 2 0 " + std::to_string(ident) + " -");
    ASSERT_TRUE(WaitFor([&] { return ref->Status(ref) == kCommStatusOnline; }));
    EXPECT_EQ(ref->peerAddr, 0x7F000001u);
    EXPECT_EQ(ref->peerPort, peer.Port());
    EXPECT_EQ(ref->packetsReceived, 2u);
}

TEST_F(CommUdpPeerTest, SendResultsAndReliableDatagramsWithRedundantSubPackets)
{
    CommRef* ref = Make(200, 8);
    EXPECT_EQ(ref->Send(ref, "x", 1, 0), kCommBadState);
    const std::string port = Pair(ref);
    EXPECT_EQ(ref->Send(ref, nullptr, 0, 0), 1);
    // Entries of 228 bytes hold 208 bytes of payload.
    const std::string big(209, 'b');
    EXPECT_EQ(ref->Send(ref, big.data(), int32_t(big.size()), 0), kCommTooLarge);
    EXPECT_EQ(ref->Send(ref, "one", 3, 0), 1);
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 256 255 " + port + " 6f6e65 -");
    EXPECT_EQ(ref->Send(ref, "two", 3, 0), 2);
    // The newest is the main packet; the unacknowledged one rides along behind it.
    EXPECT_EQ(peer.Command("crecv 2000"), "comm " + std::to_string((1u << 28) | 257) + " 255 " + port + " 74776f 6f6e65");
    EXPECT_EQ(ref->Send(ref, nullptr, 0, 0), 3);
    EXPECT_EQ(ref->sendObserver, nullptr);
    // The peer acknowledges both with its keep-alive (its own sequence 256, nothing in it).
    peer.Command("csend " + port + " 256 0 257 -");
    ASSERT_TRUE(WaitFor([&] { return ref->Send(ref, nullptr, 0, 0) == 1; }));
    EXPECT_EQ(ref->packetsLost, 0u);
    // The connect request and the two data datagrams, 28 bytes of overhead each.
    EXPECT_EQ(ref->packetsSent, 3u);
    EXPECT_EQ(ref->bytesSent, 12u + 11u + 15u);
    EXPECT_EQ(ref->overheadSent, 84u);
}

TEST_F(CommUdpPeerTest, AFullQueueTakesNothingAndDeepQueuesWaitForTheTimers)
{
    CommRef* ref = Make(200, 4);
    const std::string port = Pair(ref);
    // Depth 4 holds three; from two queued on the flush waits for the timers.
    EXPECT_EQ(ref->Send(ref, "a", 1, 0), 1);
    EXPECT_EQ(peer.Command("crecv 2000").substr(0, 9), "comm 256 ");
    EXPECT_EQ(ref->Send(ref, "b", 1, 0), 2);
    EXPECT_EQ(ref->Send(ref, "c", 1, 0), 3);
    EXPECT_EQ(ref->Send(ref, "d", 1, 0), 0);
    EXPECT_EQ(peer.Command("crecv 100"), "none");
    Timers();
    EXPECT_EQ(peer.Command("crecv 2000"),
              "comm " + std::to_string((2u << 28) | 258) + " 255 " + port + " 63 61,62");
}

TEST_F(CommUdpPeerTest, ANegativeAcknowledgementRewindsToTheOldestUnacknowledged)
{
    CommRef* ref = Make();
    ref->Control(ref, int32_t(NetSelector("rlmt")), 0, nullptr);
    const std::string port = Pair(ref);
    for (const char* data : {"p0", "p1", "p2"})
        ref->Send(ref, data, 2, 0);
    for (const char* hex : {"7030", "7031", "7032"})
        EXPECT_EQ(TransportPeer::Words(peer.Command("crecv 2000"))[4], hex);
    // 256 arrived, 257 was lost: the peer names 257 as the one it expects.
    peer.Command("csend " + port + " 4 0 257 -");
    EXPECT_EQ(peer.Command("crecv 2000"),
              "comm " + std::to_string((1u << 28) | 258) + " 255 " + port + " 7032 7031");
    EXPECT_TRUE(WaitFor([&] { return ref->Send(ref, nullptr, 0, 0) == 3; }));
}

TEST_F(CommUdpPeerTest, APacketAheadIsAnsweredWithANegativeAcknowledgement)
{
    CommRef* ref = Make();
    const std::string port = Pair(ref);
    peer.Command("csend " + port + " 256 0 255 61");
    EXPECT_EQ(Received(ref), "a");
    peer.Command("csend " + port + " 258 0 255 63");
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 4 257 " + port + " - -");
    EXPECT_EQ(ref->packetsLost, 1u);
    EXPECT_EQ(ref->Recv(ref, nullptr, 0, nullptr), kCommNothing);
    // The peer resends from 257 with 258 behind it in one datagram: both arrive, in order.
    peer.Command("csend " + port + " " + std::to_string((1u << 28) | 258) + " 0 255 63 62");
    uint32_t arrival = 0;
    EXPECT_EQ(Received(ref, &arrival), "b");
    EXPECT_EQ(arrival, tick.Now());
    EXPECT_EQ(Received(ref), "c");
    // A repeat of 258 is behind the stream now and is ignored.
    peer.Command("csend " + port + " 258 0 255 63");
    peer.Command("csend " + port + " 259 0 255 64");
    EXPECT_EQ(Received(ref), "d");
}

TEST_F(CommUdpPeerTest, TheEmptyKeepAliveCarriesTheNextSequence)
{
    CommRef* ref = Make();
    const std::string port = Pair(ref);
    tick.Advance(101);
    Timers();
    // Owed: nothing acknowledged yet. The keep-alive names 256 as next, acknowledging 255.
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 256 255 " + port + " - -");
    tick.Advance(2500);
    Timers();
    EXPECT_EQ(peer.Command("crecv 100"), "none");
    tick.Advance(1);
    Timers();
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 256 255 " + port + " - -");
    // The peer's packet 256 was lost; its keep-alive names 257: this side asks for 256.
    peer.Command("csend " + port + " 257 0 255 -");
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 4 256 " + port + " - -");
}

TEST_F(CommUdpPeerTest, UnacknowledgedPacketsAreResentByTheKeepAlive)
{
    CommRef* ref = Make();
    ref->Control(ref, int32_t(NetSelector("rlmt")), 0, nullptr);
    const std::string port = Pair(ref);
    ref->Send(ref, "r1", 2, 0);
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 256 255 " + port + " 7231 -");
    tick.Advance(100);
    Timers();
    EXPECT_EQ(peer.Command("crecv 100"), "none");
    tick.Advance(1);
    Timers();
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 256 255 " + port + " 7231 -");
}

TEST_F(CommUdpPeerTest, SilenceOfTwoMinutesDisconnects)
{
    CommRef* ref = Make();
    const std::string port = Pair(ref);
    // The accept counts as heard a second before it arrived.
    for (int32_t second = 1; second <= 119; ++second)
    {
        tick.Advance(1000);
        Timers();
    }
    EXPECT_EQ(ref->Status(ref), kCommStatusOnline);
    // At 120000 ms of silence it holds on; the next pass after it, with a send less than 2000 ms
    // old, gives up.
    bool closed = false;
    for (int32_t step = 0; step < 4 && !closed; ++step)
    {
        tick.Advance(1000);
        Timers();
        closed = ref->Status(ref) == kCommStatusIdle;
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(CommUDPState(ref), kCommUdpClosed);
    std::string last;
    for (std::string answer; (answer = peer.Command("crecv 100")) != "none";)
        last = answer;
    EXPECT_EQ(last, "comm 3 " + std::to_string(ident) + " " + port + " - -");
}

TEST_F(CommUdpPeerTest, ARepeatedConnectRequestIsAnsweredByTheEndpointItWasForOnly)
{
    CommRef* first = Make();
    CommRef* second = Make();
    ASSERT_EQ(first->Listen(first, ":0#race"), 0);
    const std::string port = std::to_string(first->hostPort);
    ASSERT_EQ(second->Listen(second, (":" + port + "#race").c_str()), 0);
    ASSERT_EQ(second->socket, first->socket);
    const std::string request = "csend " + port + " 1 0 " + std::to_string(ident) + " 0000000d";
    peer.Command(request);
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 2 " + std::to_string(ident) + " " + port + " - -");
    // The newest listener took it; the repeat is its own, and the other one keeps listening.
    EXPECT_EQ(CommUDPState(second), kCommUdpConnecting);
    peer.Command(request);
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 2 " + std::to_string(ident) + " " + port + " - -");
    Timers();
    EXPECT_EQ(CommUDPState(first), kCommUdpListening);
    EXPECT_EQ(peer.Command("crecv 100"), "none");
    EXPECT_EQ(second->peerPort, peer.Port());
}

TEST_F(CommUdpPeerTest, AReconnectedEndpointOwesItsFirstKeepAliveAgain)
{
    CommRef* ref = Make();
    std::string port = Pair(ref);
    tick.Advance(101);
    Timers();
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 256 255 " + port + " - -");
    EXPECT_EQ(ref->Unconnect(ref), 0);
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 3 " + std::to_string(ident) + " " + port + " - -");
    tick.Advance(2000);
    port = Pair(ref);
    tick.Advance(101);
    Timers();
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 256 255 " + port + " - -");
}

TEST_F(CommUdpPeerTest, WhatThePeerSendsStartsTheSilenceAgain)
{
    CommRef* ref = Make();
    const std::string port = Pair(ref);
    for (int32_t second = 1; second <= 100; ++second)
    {
        tick.Advance(1000);
        Timers();
    }
    // The peer's keep-alive arrives a hundred seconds in: two minutes from there it is still on.
    const uint32_t received = ref->packetsReceived;
    peer.Command("csend " + port + " 256 0 255 -");
    ASSERT_TRUE(WaitFor([&] { return ref->packetsReceived > received; }));
    for (int32_t second = 1; second <= 119; ++second)
    {
        tick.Advance(1000);
        Timers();
    }
    EXPECT_EQ(ref->Status(ref), kCommStatusOnline);
}

TEST_F(CommUdpPeerTest, UnreliablePacketsGoAtOnceAndCountTheirGaps)
{
    CommRef* ref = Make();
    const std::string port = Pair(ref);
    EXPECT_EQ(ref->Send(ref, "u", 1, kCommUnreliable), 1);
    EXPECT_EQ(ref->Send(ref, "v", 1, kCommUnreliable), 1);
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 128 255 " + port + " 75 -");
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 129 255 " + port + " 76 -");
    EXPECT_EQ(ref->Send(ref, nullptr, 0, 0), 1);
    peer.Command("csend " + port + " 128 0 255 41");
    peer.Command("csend " + port + " 131 0 255 42");
    EXPECT_EQ(Received(ref), "A");
    EXPECT_EQ(Received(ref), "B");
    EXPECT_EQ(ref->packetsLost, 2u);
    // 255 wraps to 128.
    peer.Command("csend " + port + " 255 0 255 43");
    peer.Command("csend " + port + " 128 0 255 44");
    EXPECT_EQ(Received(ref), "C");
    EXPECT_EQ(Received(ref), "D");
    EXPECT_EQ(ref->packetsLost, 2u + 123u);
}

TEST_F(CommUdpPeerTest, BrokenDatagramsAreDroppedWhole)
{
    CommRef* ref = Make(40, 16); // entries of 68 bytes: 48 bytes of payload
    const std::string port = Pair(ref);
    // One sub-packet whose length byte claims more than the datagram holds.
    peer.Command("send " + port + " " + Hex32((1u << 28) | 257) + "000000ff" + "6162c8");
    // A packet longer than an entry holds.
    peer.Command("csend " + port + " 256 0 255 " + std::string(2 * 49, 'e'));
    // Shorter than a header.
    peer.Command("send " + port + " 000001");
    peer.Command("csend " + port + " 256 0 255 " + std::string(2 * 48, 'f'));
    EXPECT_EQ(Received(ref), std::string(48, char(0xFF)));
    EXPECT_EQ(ref->Recv(ref, nullptr, 0, nullptr), kCommNothing);
}

TEST_F(CommUdpPeerTest, ClientIdsTravelInEveryDatagramWithMetaTypeOne)
{
    CommRef* ref = Make();
    ref->Control(ref, int32_t(NetSelector("meta")), 1, nullptr);
    ref->Control(ref, int32_t(NetSelector("rcid")), 0x0A0B0C0D, nullptr);
    ref->Control(ref, int32_t(NetSelector("clid")), 0x0C0C0C0C, nullptr);
    EXPECT_EQ(ref->Control(ref, int32_t(NetSelector("what")), 1, nullptr), -1);
    const std::string text = "127.0.0.1:0:" + std::to_string(peer.Port()) + "#race";
    ASSERT_EQ(ref->Connect(ref, text.c_str()), 0);
    Timers();
    const std::vector<std::string> request = TransportPeer::Words(peer.Command("crecv 2000"));
    ASSERT_EQ(request.size(), 6u);
    EXPECT_EQ(request[1], std::to_string((1u << 24) | 1));
    EXPECT_EQ(request[4], "0c0c0c0c0c0c0c0c0a0b0c0d");
    const std::string port = request[3];
    // Ids the wrong way round are someone else's.
    peer.Command("csend " + port + " 2 1 " + std::to_string(ident) + " 0c0c0c0c0a0b0c0d");
    peer.Command("csend " + port + " 2 1 " + std::to_string(ident) + " 0a0b0c0d0c0c0c0c");
    ASSERT_TRUE(WaitFor([&] { return ref->Status(ref) == kCommStatusOnline; }));
    EXPECT_EQ(ref->packetsReceived, 1u);
    // The length check counts the ids: 208 - 8 bytes.
    const std::string fits(201, 'm');
    EXPECT_EQ(ref->Send(ref, fits.data(), 201, 0), kCommTooLarge);
    EXPECT_EQ(ref->Send(ref, "hi", 2, 0), 1);
    EXPECT_EQ(peer.Command("crecv 2000"),
              "comm " + std::to_string((1u << 24) | 256) + " 255 " + port + " 0c0c0c0c0a0b0c0d6869 -");
    peer.Command("csend " + port + " 256 1 256 0a0b0c0d0c0c0c0c6f6b");
    EXPECT_EQ(Received(ref), "ok");
}

TEST_F(CommUdpPeerTest, TheEventCallbackHearsInstallDataAndTheIdleBeat)
{
    static std::vector<int32_t> events;
    events.clear();
    CommRef* ref = Make();
    const std::string port = Pair(ref);
    ref->Callback(ref, [](CommRef*, int32_t event) { events.push_back(event); });
    Timers();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], 2);
    peer.Command("csend " + port + " 256 0 255 61");
    ASSERT_TRUE(WaitFor([&] { return events.size() >= 2; }));
    EXPECT_EQ(events[1], 1);
    Timers();
    EXPECT_EQ(events.size(), 2u);
    tick.Advance(251);
    Timers();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2], 4);
}

// Two endpoints of this process on loopback: one listens, the other connects.
class CommUdpPairTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (CommRef* ref : endpoints)
            ref->Destroy(ref);
    }

    CommRef* Make()
    {
        CommRef* ref = CommUDPConstruct(300, 16, 16);
        endpoints.push_back(ref);
        return ref;
    }

    static bool Online(CommRef* ref)
    {
        for (int32_t wait = 0; wait < 600 && ref->Status(ref) != kCommStatusOnline; ++wait)
            platform::SleepMs(5);
        return ref->Status(ref) == kCommStatusOnline;
    }

    static std::string Received(CommRef* ref)
    {
        char buffer[400];
        for (int32_t wait = 0; wait < 400; ++wait)
        {
            const int32_t got = ref->Recv(ref, buffer, sizeof buffer, nullptr);
            if (got >= 0)
                return std::string(buffer, size_t(got));
            platform::SleepMs(5);
        }
        return "<none>";
    }

    SocketLayerScope layer;
    std::vector<CommRef*> endpoints;
};

TEST_F(CommUdpPairTest, ListenersOnOnePortShareItsSocketAndEachFindsItsGame)
{
    const uint16_t port = FreeUdpPort();
    CommRef* first = Make();
    CommRef* second = Make();
    const std::string at = ":" + std::to_string(port);
    ASSERT_EQ(first->Listen(first, (at + "#first").c_str()), 0);
    ASSERT_EQ(second->Listen(second, (at + "#second").c_str()), 0);
    EXPECT_EQ(first->socket, second->socket);
    EXPECT_EQ(first->hostPort, port);
    EXPECT_EQ(first->Listen(first, (at + "#again").c_str()), kCommBadState);
    EXPECT_EQ(first->Listen(first, "nothing"), kCommBadAddress);

    CommRef* toSecond = Make();
    ASSERT_EQ(toSecond->Connect(toSecond, ("127.0.0.1:0:" + std::to_string(port) + "#second").c_str()), 0);
    ASSERT_TRUE(Online(toSecond));
    ASSERT_TRUE(Online(second));
    EXPECT_EQ(first->Status(first), kCommStatusConnecting);
    EXPECT_EQ(CommUDPState(first), kCommUdpListening);

    // The first listener goes; the socket stays for the second.
    EXPECT_EQ(first->Unlisten(first), 0);
    EXPECT_EQ(first->Status(first), kCommStatusIdle);
    EXPECT_EQ(toSecond->Send(toSecond, "ping", 4, 0), 1);
    EXPECT_EQ(Received(second), "ping");
    EXPECT_EQ(second->Send(second, "pong", 4, 0), 1);
    EXPECT_EQ(Received(toSecond), "pong");
    // A long packet goes alone as the main packet; the short ones around it still arrive in order.
    const std::string longer(251, 'L');
    toSecond->Send(toSecond, "s1", 2, 0);
    toSecond->Send(toSecond, longer.data(), int32_t(longer.size()), 0);
    toSecond->Send(toSecond, "s2", 2, 0);
    EXPECT_EQ(Received(second), "s1");
    EXPECT_EQ(Received(second), longer);
    EXPECT_EQ(Received(second), "s2");

    // Disconnecting tells the other side.
    EXPECT_EQ(toSecond->Unconnect(toSecond), 0);
    for (int32_t wait = 0; wait < 400 && second->Status(second) == kCommStatusOnline; ++wait)
        platform::SleepMs(5);
    EXPECT_EQ(CommUDPState(second), kCommUdpClosed);
}

// A peer's address that leads back to this endpoint's own port (a loopback address handed to a
// game elsewhere): its own connect requests come back to it, and they are not the peer's accept.
TEST_F(CommUdpPairTest, AnEndpointThatReachesItsOwnPortNeverComesOnline)
{
    const std::string port = std::to_string(FreeUdpPort());
    CommRef* self = Make();
    self->Control(self, int32_t(NetSelector("clid")), 0x0A0A0A0A, nullptr);
    self->Control(self, int32_t(NetSelector("rcid")), 0x0B0B0B0B, nullptr);
    ASSERT_EQ(self->Connect(self, ("127.0.0.1:" + port + ":" + port + "#race").c_str()), 0);
    // Its requests repeat every second; a loaded machine may take longer.
    for (int32_t wait = 0; wait < 4000 && self->packetsSent < 3; ++wait)
        platform::SleepMs(5);
    EXPECT_GE(self->packetsSent, 3u);
    EXPECT_EQ(self->Status(self), kCommStatusConnecting);
    EXPECT_EQ(CommUDPState(self), kCommUdpConnecting);
    EXPECT_EQ(self->packetsReceived, 0u);

    // A listener of the same game on that port with the peer's ids takes the same requests: they
    // are a peer's to it, and both come up.
    self->Unconnect(self);
    CommRef* listener = Make();
    listener->Control(listener, int32_t(NetSelector("clid")), 0x0B0B0B0B, nullptr);
    listener->Control(listener, int32_t(NetSelector("rcid")), 0x0A0A0A0A, nullptr);
    ASSERT_EQ(listener->Listen(listener, (":" + port + "#race").c_str()), 0);
    CommRef* connector = Make();
    connector->Control(connector, int32_t(NetSelector("clid")), 0x0A0A0A0A, nullptr);
    connector->Control(connector, int32_t(NetSelector("rcid")), 0x0B0B0B0B, nullptr);
    ASSERT_EQ(connector->Connect(connector, ("127.0.0.1:0:" + port + "#race").c_str()), 0);
    EXPECT_TRUE(Online(connector));
    EXPECT_TRUE(Online(listener));
}

TEST_F(CommUdpPairTest, ManyPacketsArriveOnceAndInOrder)
{
    const uint16_t port = FreeUdpPort();
    CommRef* listener = Make();
    CommRef* connector = Make();
    ASSERT_EQ(listener->Listen(listener, (":" + std::to_string(port) + "#bulk").c_str()), 0);
    ASSERT_EQ(connector->Connect(connector, ("127.0.0.1:" + std::to_string(port) + "#bulk").c_str()), 0);
    EXPECT_EQ(connector->hostPort, port + 1);
    ASSERT_TRUE(Online(connector));
    ASSERT_TRUE(Online(listener));
    // The receiver reads as it goes: what its queue cannot take is resent until it can.
    std::vector<std::string> sent;
    std::vector<std::string> got;
    for (int32_t round = 0; round < 4000 && got.size() < 200; ++round)
    {
        if (sent.size() < 200)
        {
            const int32_t k = int32_t(sent.size());
            const std::string data = "packet-" + std::to_string(k) + std::string(size_t(k % 37), '.');
            if (connector->Send(connector, data.data(), int32_t(data.size()), 0) > 0)
                sent.push_back(data);
        }
        char buffer[400];
        const int32_t length = listener->Recv(listener, buffer, sizeof buffer, nullptr);
        if (length >= 0)
            got.emplace_back(buffer, size_t(length));
        else
            platform::SleepMs(1);
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(listener->Recv(listener, nullptr, 0, nullptr), kCommNothing);
}
} // namespace

namespace
{
constexpr uint16_t kTunnelledGamePort = 7411;

// An endpoint of this process whose game port is carried by this process's tunnel; the far end
// speaks the tunnel, with comm datagrams in its pieces.
class CommUdpTunnelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Start());
        SocketControl(nullptr, NetSelector("vadd"), kTunnelledGamePort, nullptr, nullptr);
        tunnels = ProtoTunnelCreate(2, 0);
        ASSERT_NE(tunnels, nullptr);
        ProtoTunnelControl(tunnels, NetSelector("clid"), 0x11111111, 0, nullptr);
        ProtoTunnelInfo info{};
        info.remoteClientId = 0x22222222;
        info.remoteAddr = 0x7F000001;
        info.remotePort = peer.Port();
        info.localPorts[0] = kTunnelledGamePort;
        info.portFlags[0] = kProtoTunnelPortCiphered;
        tunnelId = uint32_t(ProtoTunnelAlloc(tunnels, &info, "00000011-00000022-game-key-text"));
        peer.Command("tkey 00000011-00000022-game-key-text");
        peer.Command("tauth 22222222 11111111");
        lprt = std::to_string(ProtoTunnelStatus(tunnels, NetSelector("lprt"), 0, nullptr, 0));
        ident = NetStringHash("race");
    }

    void TearDown() override
    {
        if (endpoint != nullptr)
            endpoint->Destroy(endpoint);
        ProtoTunnelDestroy(tunnels);
        SocketControl(nullptr, NetSelector("vdel"), kTunnelledGamePort, nullptr, nullptr);
    }

    // The comm datagram in the next tunnel packet the peer reads, in hex ("" when none came).
    std::string PeerReadsComm()
    {
        for (int32_t pass = 0; pass < 400; ++pass)
        {
            ProtoTunnelUpdate(tunnels);
            const std::vector<std::string> words = TransportPeer::Words(peer.Command("trecv 10 1"));
            for (const std::string& word : words)
            {
                if (word.rfind("0:", 0) == 0)
                    return word.substr(2);
            }
        }
        return "";
    }

    // A tunnel packet from the peer carrying one comm datagram; the index the peer keeps it at.
    std::string PeerBuilds(uint32_t sequence, const std::string& text, bool identify = false)
    {
        const std::string datagram =
            Hex32(sequence) + Hex32(0xFF) + TransportPeer::Hex(text.data(), text.size());
        return peer.Command(std::string("tbuild 1 0 ") + (identify ? "7:002222222201 " : "") + "0:" + datagram);
    }

    void PeerSendsHeld(const std::string& index)
    {
        peer.Command("sendheld " + lprt + " " + index);
    }

    static std::string Received(CommRef* ref)
    {
        char buffer[400];
        for (int32_t wait = 0; wait < 400; ++wait)
        {
            const int32_t got = ref->Recv(ref, buffer, sizeof buffer, nullptr);
            if (got >= 0)
                return std::string(buffer, size_t(got));
            platform::SleepMs(5);
        }
        return "<none>";
    }

    SocketLayerScope layer;
    TransportPeer peer;
    ProtoTunnel* tunnels = nullptr;
    uint32_t tunnelId = 0;
    std::string lprt;
    uint32_t ident = 0;
    CommRef* endpoint = nullptr;
};

std::string Dotted(uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

} // namespace

TEST_F(CommUdpTunnelTest, ForgedReplayedAndStrayDatagramsLeaveTheLinkRunning)
{
    endpoint = CommUDPConstruct(200, 16, 16);
    ASSERT_NE(endpoint, nullptr);
    const std::string text = Dotted(tunnelId) + ":" + std::to_string(kTunnelledGamePort) + ":" +
                             std::to_string(kTunnelledGamePort) + "#race";
    ASSERT_EQ(endpoint->Connect(endpoint, text.c_str()), 0);
    const std::string request = PeerReadsComm();
    ASSERT_EQ(request.substr(0, 16), Hex32(1) + Hex32(ident));
    peer.Command("tbuild 1 0 7:002222222201 0:" + Hex32(2) + Hex32(ident));
    PeerSendsHeld("0");
    for (int32_t wait = 0; wait < 400 && endpoint->Status(endpoint) != kCommStatusOnline; ++wait)
        platform::SleepMs(5);
    ASSERT_EQ(endpoint->Status(endpoint), kCommStatusOnline);

    const std::string one = PeerBuilds(256, "one");
    PeerSendsHeld(one);
    EXPECT_EQ(Received(endpoint), "one");

    // Five copies of the next reliable packet, three bytes changed in each (in its sequence word,
    // its acknowledgement, its data, the counter and the tag): none gets in, the real one does.
    const std::string two = PeerBuilds(257, "two");
    const std::string twoBytes = peer.Command("held " + two);
    for (const size_t at : {size_t(4), size_t(9), size_t(12), size_t(17), size_t(32)})
        peer.Command("send " + lprt + " " + TransportPeer::TurnedOver(twoBytes, at));
    PeerSendsHeld(two);
    EXPECT_EQ(Received(endpoint), "two");

    // Sent again, and from another address: neither is the peer's next packet.
    PeerSendsHeld(one + " " + two);
    const std::string three = PeerBuilds(258, "three");
    const std::vector<uint8_t> threeBytes = TransportPeer::Bytes(peer.Command("held " + three));
    sockaddr elsewhere{};
    SockaddrInit(&elsewhere, AF_INET);
    SockaddrInSetAddr(&elsewhere, 0x7F000001);
    SockaddrInSetPort(&elsewhere, uint16_t(peer.Port() ^ 1));
    EXPECT_EQ(ProtoTunnelReceive(tunnels, threeBytes.data(), int32_t(threeBytes.size()), &elsewhere), -2);
    PeerSendsHeld(three);
    EXPECT_EQ(Received(endpoint), "three");
    const std::string four = PeerBuilds(259, "four");
    PeerSendsHeld(four);
    EXPECT_EQ(Received(endpoint), "four");
    EXPECT_EQ(Received(endpoint), "<none>");

    // The link goes on both ways: this side's packet acknowledges all four.
    ASSERT_GT(endpoint->Send(endpoint, "back", 4, 0), 0);
    std::string sent;
    for (int32_t tries = 0; tries < 8 && sent.find(TransportPeer::Hex("back", 4)) == std::string::npos; ++tries)
        sent = PeerReadsComm();
    ASSERT_NE(sent.find(TransportPeer::Hex("back", 4)), std::string::npos);
    EXPECT_EQ(sent.substr(8, 8), Hex32(259)) << sent;
    EXPECT_EQ(endpoint->Status(endpoint), kCommStatusOnline);
}
