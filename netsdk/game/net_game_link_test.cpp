#include "netsdk/game/net_game_link.h"

#include "netsdk/base/net_string.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/game/comm_udp.h"
#include "netsdk/game/transport_peer.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::string Repeat(const std::string& hex, int32_t times)
{
    std::string out;
    for (int32_t k = 0; k < times; ++k)
        out += hex;
    return out;
}

std::string Be32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// A timing block as the far end writes it: echo, its tick, its late value, its count, 12.
std::string Block(uint32_t echo, uint32_t tick, uint16_t late, uint8_t count)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04x%02x0c", late, count);
    return Be32(echo) + Be32(tick) + text;
}

// Each wait for the far end polls every 5 ms for up to 30 s: a loaded machine under the sanitizers
// can take well over a second to carry a datagram across, and a passing wait ends at its event.
constexpr int32_t kWaitSteps = 6000;

// A link over an endpoint paired with the Python far end; the clock is the test's.
class NetGameLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Start());
        ident = NetStringHash("race");
        comm = CommUDPConstruct(253, 32, 32);
        const std::string text = "127.0.0.1:0:" + std::to_string(peer.Port()) + "#race";
        ASSERT_EQ(comm->Connect(comm, text.c_str()), 0);
        Timers();
        const std::vector<std::string> request = TransportPeer::Words(peer.Command("crecv 2000"));
        ASSERT_EQ(request.size(), 6u);
        port = request[3];
        peer.Command("csend " + port + " 2 0 " + std::to_string(ident) + " -");
        for (int32_t wait = 0; wait < kWaitSteps && comm->Status(comm) != kCommStatusOnline; ++wait)
            platform::SleepMs(5), Timers();
        ASSERT_EQ(comm->Status(comm), kCommStatusOnline);
        // One data packet a datagram, so each can be read on its own.
        comm->Control(comm, int32_t(NetSelector("rlmt")), 0, nullptr);
        link = NetGameLinkCreate(comm, 1, 0);
        ASSERT_NE(link, nullptr);
        // Creation starts the clocks of the figures at now.
        const NetGameLinkStat fresh = Stat();
        EXPECT_EQ(fresh.startTick, 50000u);
        EXPECT_EQ(fresh.lastSend, 50000u);
        EXPECT_EQ(fresh.lastReceive, 50000u);
        EXPECT_EQ(fresh.sendIndicatorOff, 50000u);
        EXPECT_EQ(fresh.receiveIndicatorOff, 50000u);
        EXPECT_EQ(fresh.rateWindowStart, 50000u);
        EXPECT_EQ(fresh.sendIndicatorOn, 0u);
        // The endpoint's event for the installed callback runs the update, which finds nothing
        // sent yet: a timing-only packet, kind 0 with its block (one datagram sent before it).
        Timers();
        EXPECT_EQ(peer.Command("crecv 2000"), "comm 256 255 " + port + " " + Block(50000, 50000, 0, 1) + "40 -");
        Ack(256);
    }

    // The far end acknowledges our packets up to the sequence with an empty keep-alive.
    void Ack(uint32_t sequence)
    {
        peer.Command("csend " + port + " " + std::to_string(peerSeq) + " 0 " + std::to_string(sequence) + " -");
        for (int32_t wait = 0; wait < kWaitSteps && comm->Send(comm, nullptr, 0, 0) != 1; ++wait)
            platform::SleepMs(5), Timers();
    }

    void TearDown() override
    {
        NetGameLinkDestroy(link);
    }

    static void Timers()
    {
        CommUDPUpdate();
    }

    // What a game's next send does: an arrival event that found the link busy (the test's own
    // receive held it) is made up for by the update that runs after the send.
    void Nudge() { NetGameLinkSend(link, nullptr, 0); }

    // The far end's next reliable packet: sequence, payload hex.
    void PeerSends(const std::string& hex)
    {
        peer.Command("csend " + port + " " + std::to_string(peerSeq++) + " 0 255 " + hex);
    }

    // The game packets of the link's queue once the far end's packet arrived.
    std::vector<NetGamePacket> Receive(int32_t mask, size_t wanted)
    {
        std::vector<NetGamePacket> got;
        for (int32_t wait = 0; wait < kWaitSteps && got.size() < wanted; ++wait)
        {
            NetGamePacket buffer[4];
            const int32_t copied = NetGameLinkRecv(link, buffer, int32_t(sizeof buffer), mask);
            const uint8_t* at = reinterpret_cast<const uint8_t*>(buffer);
            for (int32_t read = 0; read < copied;)
            {
                NetGamePacket packet{};
                std::memcpy(&packet, at + read, reinterpret_cast<const NetGamePacket*>(at + read)->size);
                got.push_back(packet);
                read += int32_t(packet.size);
            }
            if (got.size() < wanted)
            {
                platform::SleepMs(5);
                Timers();
                Nudge();
            }
        }
        return got;
    }

    NetGameLinkStat Stat()
    {
        NetGameLinkStat stat{};
        EXPECT_EQ(NetGameLinkStatus(link, NetSelector("stat"), 0, &stat, sizeof stat), 0);
        return stat;
    }

    SocketLayerScope layer;
    ManualNetTick tick{50000};
    TransportPeer peer;
    uint32_t ident = 0;
    std::string port;
    uint32_t peerSeq = 256;
    CommRef* comm = nullptr;
    NetGameLinkRef* link = nullptr;
};

TEST_F(NetGameLinkTest, TheFirstSendCarriesATimingBlockAndLaterOnesOnlyAfter251Ms)
{
    NetGamePacket packet{};
    packet.kind = 3;
    packet.length = 2;
    packet.body[0] = 'h', packet.body[1] = 'i';
    // The block of the start-up went out at this very tick: none now. No event was missed, so
    // the send runs no update (the change count stays).
    const uint32_t changes = Stat().changeCount;
    EXPECT_EQ(NetGameLinkSend(link, &packet, 1), NetGameSendStride(2));
    EXPECT_EQ(Stat().changeCount, changes);
    EXPECT_EQ(packet.kind, 3);
    EXPECT_EQ(packet.length, 2);
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 257 255 " + port + " 686903 -");
    Ack(257);
    tick.Advance(250);
    packet.body[0] = 'h', packet.body[1] = 'o';
    NetGameLinkSend(link, &packet, 1);
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 258 255 " + port + " 686f03 -");
    Ack(258);
    tick.Advance(1);
    NetGameLinkSend(link, &packet, 1);
    // Echo: nothing heard yet, so the tick itself; late 0; three datagrams since the last block
    // was written (the start-up packet and the two plain ones).
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 259 255 " + port + " 686f" + Block(50251, 50251, 0, 3) + "43 -");
    const NetGameLinkStat stat = Stat();
    EXPECT_EQ(stat.bytesSent, 6u);
    EXPECT_EQ(stat.lastSend, 50251u);
}

// Every packet of a send buffer has room behind its payload for the timing block and the kind
// byte the link writes there: header 8, payload, 13 spare, rounded up to a multiple of 4.
TEST(NetGameSendStride, LeavesRoomForTheTimingBlockAndTheKind)
{
    const int32_t strides[][2] = {{0, 24}, {1, 24}, {2, 24}, {3, 24}, {4, 28}, {5, 28},
                                  {7, 28}, {8, 32}, {17, 40}, {200, 224}, {240, 264}};
    for (const auto& [length, stride] : strides)
        EXPECT_EQ(NetGameSendStride(length), stride) << length;
    EXPECT_EQ(NetGameQueueStride(4), 12);
    EXPECT_EQ(NetGameQueueStride(5), 16);
}

// Packets whose payload is a multiple of 4 long, each with a timing block, in a buffer of exactly
// their strides: the link writes every block and kind inside its own packet.
TEST_F(NetGameLinkTest, TimingBlocksOfABufferStayInsideTheirPackets)
{
    const int32_t lengths[] = {4, 8};
    std::vector<uint8_t> buffer(size_t(NetGameSendStride(4) + NetGameSendStride(8)), 0);
    int32_t at = 0;
    for (int32_t k = 0; k < 2; ++k)
    {
        NetGamePacket* packet = reinterpret_cast<NetGamePacket*>(buffer.data() + at);
        packet->length = uint16_t(lengths[k]);
        packet->kind = kNetGameKindTiming | kNetGameKindUnreliable;
        std::memset(packet->body, 'a' + k, size_t(lengths[k]));
        at += NetGameSendStride(lengths[k]);
    }
    auto* first = reinterpret_cast<NetGamePacket*>(buffer.data());
    auto* second = reinterpret_cast<NetGamePacket*>(buffer.data() + NetGameSendStride(4));
    second->size = 0xA5A5A5A5u;
    EXPECT_EQ(NetGameLinkSend(link, first, int32_t(buffer.size())), int32_t(buffer.size()));
    EXPECT_EQ(second->size, 0xA5A5A5A5u) << "the first packet's kind byte stays in its own entry";
    EXPECT_EQ(second->length, 8);
    // Both went out with their blocks: payload, 12-byte block, the kind with the timing flag.
    for (int32_t k = 0; k < 2; ++k)
    {
        const std::string payload = TransportPeer::Words(peer.Command("crecv 2000"))[4];
        ASSERT_EQ(payload.size(), size_t(2 * (lengths[k] + 12 + 1))) << payload;
        EXPECT_EQ(payload.substr(0, size_t(2 * lengths[k])), Repeat(k == 0 ? "61" : "62", lengths[k]));
        EXPECT_EQ(payload.substr(payload.size() - 4), "0c47") << "block length 12, kind 7 with the flag";
    }
}

TEST_F(NetGameLinkTest, ABufferOfPacketsGoesInStridesAndLengthOneSendsOne)
{
    // Three packets of 1, 5 and 17 bytes: strides 24, 28 and 40.
    std::vector<uint8_t> buffer(24 + 28 + 40, 0);
    const int32_t lengths[] = {1, 5, 17};
    int32_t at = 0;
    for (int32_t k = 0; k < 3; ++k)
    {
        NetGamePacket* packet = reinterpret_cast<NetGamePacket*>(buffer.data() + at);
        packet->length = uint16_t(lengths[k]);
        packet->kind = 7; // unreliable: straight out
        std::memset(packet->body, 'a' + k, size_t(lengths[k]));
        at += NetGameSendStride(lengths[k]);
    }
    NetGameLinkControl(link, NetSelector("sync"), 0, nullptr);
    auto* first = reinterpret_cast<NetGamePacket*>(buffer.data());
    EXPECT_EQ(NetGameLinkSend(link, first, 1), 24);
    EXPECT_EQ(peer.Command("crecv 2000"), "comm 128 255 " + port + " 6107 -");
    EXPECT_EQ(peer.Command("crecv 100"), "none");
    EXPECT_EQ(NetGameLinkSend(link, first, int32_t(buffer.size())), 92);
    EXPECT_EQ(TransportPeer::Words(peer.Command("crecv 2000"))[4], "6107");
    EXPECT_EQ(TransportPeer::Words(peer.Command("crecv 2000"))[4], "626262626207");
    EXPECT_EQ(TransportPeer::Words(peer.Command("crecv 2000"))[4], Repeat("63", 17) + "07");
    // A buffer cut inside the last packet sends the ones before it.
    EXPECT_EQ(NetGameLinkSend(link, first, 24 + 28 + 39), 52);
    // Too wide for the endpoint: 241 + 13 > 253.
    NetGamePacket wide{};
    wide.length = 241;
    EXPECT_EQ(NetGameLinkSend(link, &wide, 1), 0);
    wide.length = 240;
    EXPECT_EQ(NetGameLinkSend(link, &wide, 1), NetGameSendStride(240));
    // With timing off, a packet that asks for a block goes without it and without the flag
    // (the far end would read the payload's end as a block).
    NetGamePacket asks{};
    asks.kind = kNetGameKindTiming | 3;
    asks.length = 1;
    asks.body[0] = 'q';
    EXPECT_EQ(NetGameLinkSend(link, &asks, 1), NetGameSendStride(1));
    std::vector<std::string> words;
    do
        words = TransportPeer::Words(peer.Command("crecv 2000"));
    while (words.size() == 6 && words[4].substr(0, 2) != "71");
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[4], "7103");
}

TEST_F(NetGameLinkTest, TimingBlocksSmoothTheRoundTripAndFillTheHistory)
{
    // Sent by the far end at its tick 7000, echoing our 49940: a round trip of 61.
    PeerSends("41" + Block(49940, 7000, 30, 5) + "41");
    std::vector<NetGamePacket> got = Receive(-1, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 1);
    EXPECT_EQ(got[0].length, 1);
    EXPECT_EQ(got[0].body[0], 'A');
    EXPECT_EQ(got[0].size, 12u);
    NetGameLinkStat stat = Stat();
    EXPECT_EQ(stat.late, 61);
    EXPECT_EQ(stat.rttAverage, 61);
    EXPECT_EQ(stat.rttDeviation, 0);
    EXPECT_EQ(stat.peerLate, 30u);
    EXPECT_EQ(stat.peerPacketsSent, 5u);
    EXPECT_EQ(stat.historyIndex, 1u);
    EXPECT_EQ(stat.history[1].min, 61);
    EXPECT_EQ(stat.history[1].count, 1);
    EXPECT_EQ(stat.history[0].min, 200);
    EXPECT_EQ(stat.history[0].max, 200);
    EXPECT_EQ(stat.history[0].avg, 200);
    EXPECT_EQ(stat.history[0].count, 1);
    EXPECT_EQ(stat.history[31].avg, 200);
    EXPECT_EQ(stat.bytesReceived, 1u + 12u + 1u);

    // 100 ms later a round trip of 161: deviation (0 x 924 + 100 x 100) / 1024 = 9,
    // average (61 x 924 + 161 x 100) / 1024 = 70.
    tick.Advance(100);
    PeerSends("42" + Block(50100 - 160, 7100, 31, 2) + "41");
    got = Receive(-1, 1);
    ASSERT_EQ(got.size(), 1u);
    stat = Stat();
    EXPECT_EQ(stat.rttDeviation, 9);
    EXPECT_EQ(stat.rttAverage, 70);
    EXPECT_EQ(stat.late, 79);
    EXPECT_EQ(stat.historyIndex, 1u);
    EXPECT_EQ(stat.history[1].min, 61);
    EXPECT_EQ(stat.history[1].max, 161);
    EXPECT_EQ(stat.history[1].avg, 111);
    EXPECT_EQ(stat.history[1].count, 2);
    EXPECT_EQ(stat.peerPacketsSent, 7u);

    // A round trip of 2501 changes nothing but the count of the peer's packets.
    tick.Advance(100);
    PeerSends("43" + Block(50200 - 2500, 7200, 32, 4) + "41");
    ASSERT_EQ(Receive(-1, 1).size(), 1u);
    stat = Stat();
    EXPECT_EQ(stat.rttAverage, 70);
    EXPECT_EQ(stat.rttDeviation, 9);
    EXPECT_EQ(stat.history[1].count, 2);
    EXPECT_EQ(stat.peerPacketsSent, 11u);
    EXPECT_EQ(stat.peerLate, 32u);

    // 1024 ms after the last block the smoothing starts again, in a new bucket.
    tick.Advance(1024);
    PeerSends("44" + Block(51224 - 40, 8224, 0, 0) + "41");
    ASSERT_EQ(Receive(-1, 1).size(), 1u);
    stat = Stat();
    EXPECT_EQ(stat.rttAverage, 41);
    EXPECT_EQ(stat.rttDeviation, 0);
    EXPECT_EQ(stat.historyIndex, 2u);

    // Our next block echoes the far end's tick plus the time since its block arrived.
    tick.Advance(30);
    NetGamePacket packet{};
    packet.kind = kNetGameKindTiming | 3;
    packet.length = 1;
    packet.body[0] = 'z';
    NetGameLinkSend(link, &packet, 1);
    std::string answer;
    do
        answer = peer.Command("crecv 2000");
    while (answer.find(" 7a") == std::string::npos && answer != "none");
    EXPECT_NE(answer.find(" 7a" + Be32(8254) + Be32(51254) + "0015"), std::string::npos) << answer;
}

TEST_F(NetGameLinkTest, KindsSortIntoTheQueueAndControlKindsStayOut)
{
    PeerSends("7331" "01");      // kind 1, an input kind
    PeerSends("7332" "06");      // kind 6
    PeerSends("00");             // kind 0: timing only
    PeerSends("7333" "0b");      // kind 11
    PeerSends("ff" "0c0c" "40"); // a block longer than the packet: dropped
    PeerSends("7334" "06");
    std::vector<NetGamePacket> others = Receive(kNetGameOtherMask, 2);
    ASSERT_EQ(others.size(), 2u);
    EXPECT_EQ(others[0].kind, 6);
    EXPECT_EQ(others[0].body[1], '2');
    EXPECT_EQ(others[1].body[1], '4');
    NetGamePacket inputs[4];
    const int32_t copied = NetGameLinkRecvFiltered(link, inputs, int32_t(sizeof inputs), 1);
    ASSERT_EQ(copied, 24);
    EXPECT_EQ(inputs[0].kind, 1);
    const NetGamePacket* second = reinterpret_cast<const NetGamePacket*>(reinterpret_cast<uint8_t*>(inputs) + 12);
    EXPECT_EQ(second->kind, 11);
    EXPECT_EQ(NetGameLinkQueue(link, nullptr), 0);

    // A size of 1 takes exactly one; a buffer too small takes none.
    PeerSends("61" "01");
    PeerSends("62" "01");
    // The endpoint's arrival events pull both into the queue.
    for (int32_t wait = 0; wait < kWaitSteps && NetGameLinkQueue(link, nullptr) < 24; ++wait)
        platform::SleepMs(5), Timers(), Nudge();
    EXPECT_EQ(NetGameLinkRecv(link, inputs, 11, -1), 0);
    EXPECT_EQ(NetGameLinkRecv(link, inputs, 1, -1), 12);
    EXPECT_EQ(inputs[0].body[0], 'a');
    NetGamePacket* queued = nullptr;
    EXPECT_EQ(NetGameLinkQueue(link, &queued), 12);
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->body[0], 'b');

    // Kind 2 from the far end disconnects this side (the arrival's event runs the update).
    PeerSends("02");
    for (int32_t wait = 0; wait < kWaitSteps && comm->Status(comm) == kCommStatusOnline; ++wait)
        platform::SleepMs(5), Timers();
    EXPECT_EQ(comm->Status(comm), kCommStatusIdle);
    EXPECT_EQ(NetGameLinkQueue(link, nullptr), 12);
}

TEST_F(NetGameLinkTest, PacketsHandedInAreTakenQueuedOrDropped)
{
    struct Case
    {
        std::string bytes;
        int32_t taken;
        int32_t queued; // bytes the queue grows by
    };
    const Case cases[] = {
        {std::string("\x00", 1), 1, 0},                    // timing only
        {"ab\x03", 1, 12},                                  // two bytes of kind 3
        {std::string("\x0c\x40", 2), 0, 0},               // a block longer than the packet
        {std::string(11, '\0') + "\x0b\x40", 0, 0},      // a block shorter than its fields
        {std::string(11, '\0') + "\x0c\x45", 1, 8},      // an empty kind-5 packet with its block
        {"z" + std::string(11, '\0') + "\x0c\x45", 1, 12}, // one byte of kind 5 with its block
    };
    int32_t used = NetGameLinkQueue(link, nullptr);
    for (const Case& c : cases)
    {
        EXPECT_EQ(NetGameLinkTakePacket(link, reinterpret_cast<const uint8_t*>(c.bytes.data()), int32_t(c.bytes.size()),
                                        tick.Now()),
                  c.taken)
            << TransportPeer::Hex(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(NetGameLinkQueue(link, nullptr) - used, c.queued);
        used = NetGameLinkQueue(link, nullptr);
    }
    // Kind 2 is taken and disconnects.
    EXPECT_EQ(NetGameLinkTakePacket(link, reinterpret_cast<const uint8_t*>("\x02"), 1, tick.Now()), 1);
    EXPECT_EQ(comm->Status(comm), kCommStatusIdle);
}

TEST_F(NetGameLinkTest, ControlsStatusAndTheTimingKeepAlive)
{
    EXPECT_EQ(NetGameLinkControl(link, NetSelector("mwid"), 0, nullptr), 253);
    EXPECT_EQ(NetGameLinkControl(link, NetSelector("slen"), 0, nullptr), 1);
    EXPECT_EQ(NetGameLinkControl(link, NetSelector("sque"), 0, nullptr), 1);
    EXPECT_EQ(NetGameLinkControl(link, NetSelector("what"), 0, nullptr), -1);
    NetGameLinkStat stat{};
    EXPECT_EQ(NetGameLinkStatus(link, NetSelector("stat"), 0, &stat, int32_t(sizeof stat) - 1), -1);
    EXPECT_EQ(NetGameLinkStatus(link, NetSelector("what"), 0, &stat, int32_t(sizeof stat)), -1);
    stat = Stat();
    EXPECT_EQ(stat.open, 1);
    EXPECT_EQ(stat.connecting, 0);
    EXPECT_EQ(stat.startTick, 50000u);

    // Sends switched off report success and send nothing.
    EXPECT_EQ(NetGameLinkControl(link, NetSelector("send"), 0, nullptr), 1);
    NetGamePacket packet{};
    packet.kind = 3;
    packet.length = 1;
    EXPECT_EQ(NetGameLinkSend(link, &packet, 1), NetGameSendStride(1));
    EXPECT_EQ(peer.Command("crecv 100"), "none");
    NetGameLinkControl(link, NetSelector("send"), 1, nullptr);

    // Nothing sent for over 500 ms: the update sends a timing-only packet, kind 0 with its block.
    tick.Advance(501);
    NetGameLinkUpdate(link);
    Timers();
    std::vector<std::string> words;
    do
        words = TransportPeer::Words(peer.Command("crecv 2000"));
    while (words.size() == 6 && words[4] == "-");
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[1], "257");
    EXPECT_EQ(words[4].size(), 26u);
    EXPECT_EQ(words[4].substr(0, 16), Be32(50501) + Be32(50501));
    EXPECT_EQ(words[4].substr(24), "40");
}

TEST_F(NetGameLinkTest, StreamChunksCarryIdentTagAndTotal)
{
    NetGameLinkStream* stream = NetGameLinkCreateStream(link, 2, 0x53545231, 1000, 600, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(NetGameLinkCreateStream(link, 1, 0x53545231, 10, 10, 0), nullptr);
    EXPECT_EQ(NetGameLinkStreamSend(stream, 0, 1, nullptr, 0), 980);
    EXPECT_EQ(NetGameLinkStreamSend(stream, 0, 1, std::string(1000, 'x').data(), 1000), -1);
    const std::string message(450, 'm');
    EXPECT_EQ(NetGameLinkStreamSend(stream, 2, 0x41424344, message.data(), 450), 450);
    // Chunks of 200, 200 and 50 bytes behind the 12-byte header, all sent at once.
    const std::string header = "53545231" "41424344" "020001c2";
    const std::string expected[] = {header + Repeat("6d", 200) + "0c", header + Repeat("6d", 200) + "0c",
                                    header + Repeat("6d", 50) + "0c"};
    for (const std::string& chunk : expected)
    {
        const std::vector<std::string> words = TransportPeer::Words(peer.Command("crecv 2000"));
        ASSERT_EQ(words.size(), 6u);
        EXPECT_EQ(words[4], chunk);
    }
    EXPECT_EQ(NetGameLinkStreamSend(stream, 0, 1, nullptr, 0), 980);

    // The far end's chunks: whole, in two pieces, and ones that are not read.
    static std::vector<std::string> messages;
    messages.clear();
    stream->Recv = [](NetGameLinkStream*, int32_t subchannel, int32_t tag, const char* data, int32_t length)
    { messages.push_back(std::to_string(subchannel) + "/" + std::to_string(tag) + "/" + std::string(data, size_t(length))); };
    PeerSends("53545231" "00000007" "01000005" "68656c6c6f" "0c");
    PeerSends("53545231" "00000008" "00000006" "616263" "0c");
    PeerSends("53545231" "00000008" "00000006" "646566" "0c");
    for (int32_t wait = 0; wait < kWaitSteps && messages.size() < 2; ++wait)
    {
        NetGameLinkUpdate(link);
        platform::SleepMs(5);
        Timers();
        Nudge();
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "1/7/hello");
    EXPECT_EQ(messages[1], "0/8/abcdef");
    struct Chunk
    {
        std::string hex;
        int32_t result;
    };
    const Chunk chunks[] = {
        {"5354523100000007010000", -1},       // shorter than its header
        {"5354523200000007010000056868", -1}, // no such stream
        {"5354523100000007030000016868", -1}, // subchannel 3 of 0..2
        {"53545231000000070000" "03e9" "68", -2}, // 1001 bytes of at most 1000
    };
    for (const Chunk& c : chunks)
    {
        const std::vector<uint8_t> bytes = TransportPeer::Bytes(c.hex);
        EXPECT_EQ(NetGameLinkStreamReceive(link, bytes.data(), int32_t(bytes.size())), c.result) << c.hex;
    }
    EXPECT_EQ(messages.size(), 2u);
    NetGameLinkDestroyStream(link, stream);
}
} // namespace
