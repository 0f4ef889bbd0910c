/*
 * Exercises the voice tunnel with a fixture that creates one tunnel per test and logs the events
 * it raises. Most checks hand packets straight to VoipTunnelReceivePacket with made-up source
 * addresses and set stored times back, so that limits and time-outs need no waiting; the last test
 * runs two peer processes over loopback instead. The order of adds matters throughout: a client's
 * place in its game is the bit that stands for it in sendMask, deliveryMask and the routing word.
 * The AddrFromHex test stands apart and needs no tunnel.
 */
#include "netsdk/voip/voip_tunnel.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/voip/voice_peer_process.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t kTunnelLoopback = 0x7F000001;

// Log of the tunnel's events in the order they arrive, so a test can count one kind or look at the
// latest entry.
struct TunnelEvents
{
    std::vector<std::pair<int32_t, uint32_t>> seen; // kind, client id
    int32_t Count(int32_t kind) const
    {
        int32_t n = 0;
        for (const auto& e : seen)
            n += e.first == kind ? 1 : 0;
        return n;
    }
};

// The data pointer is the TunnelEvents given to VoipTunnelCallback in SetUp. Kind and id are
// copied out, so an entry stays valid after the client's record has moved or gone.
void RecordTunnelEvent(VoipTunnelT*, VoipTunnelEventT* event, void* data)
{
    static_cast<TunnelEvents*>(data)->seen.emplace_back(event->kind, event->client->clientId);
}

// Builds the record a caller would pass to VoipTunnelClientListAdd. The two counters the tunnel
// itself keeps are filled with non-zero values on purpose, so that the zeros checked after an add
// must come from the tunnel.
VoipTunnelClientT Client(uint32_t id, int16_t game, uint32_t address = 0)
{
    VoipTunnelClientT client{};
    client.clientId = id;
    client.gameIndex = game;
    client.address = address;
    client.deliveryMask = 0xFFFFFFFF; // the tunnel clears what the caller leaves here
    client.talkersReceived = 9;
    return client;
}

// A voice packet of a client, naming the listeners' slots in bytes 10-13.
std::vector<uint8_t> Voice(uint32_t sender, uint32_t routing)
{
    std::vector<uint8_t> packet(30, 0);
    std::memcpy(packet.data(), "MIC", 3);
    for (int32_t i = 0; i < 4; ++i)
    {
        // Both numbers go in with the highest byte first: for Voice(10, 0x4) byte 7 is 10 and byte
        // 13 is 4, the other bytes of each field being 0.
        packet[size_t(4 + i)] = uint8_t(sender >> (24 - 8 * i));
        packet[size_t(10 + i)] = uint8_t(routing >> (24 - 8 * i));
    }
    return packet;
}

sockaddr From(uint32_t address, uint16_t port)
{
    sockaddr from{};
    SockaddrInit(&from, AF_INET);
    SockaddrInSetAddr(&from, address);
    SockaddrInSetPort(&from, port);
    return from;
}

// The socket scope is declared first, so it is entered before SetUp creates the tunnel and left
// after TearDown has destroyed it. The event log also outlives the tunnel, which keeps a pointer
// to it.
class VoipTunnelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // With 3 as the last argument the game indexes 0 to 2 can be added, and 3 is refused.
        m_tunnel = VoipTunnelCreate(0, 40, 3);
        ASSERT_NE(m_tunnel, nullptr);
        VoipTunnelCallback(m_tunnel, RecordTunnelEvent, &m_events);
    }
    void TearDown() override { VoipTunnelDestroy(m_tunnel); }

    SocketLayerScope m_sockets;
    VoipTunnelT* m_tunnel = nullptr;
    TunnelEvents m_events;
};

TEST_F(VoipTunnelTest, ListsRefuseWhatDoesNotFit)
{
    EXPECT_EQ(m_tunnel->talkerLimit, 4);
    EXPECT_EQ(m_tunnel->releaseMs, 1000);
    EXPECT_EQ(VoipTunnelGameListAdd(m_tunnel, 3), -1);
    EXPECT_EQ(VoipTunnelGameListAdd(m_tunnel, -1), -1);
    ASSERT_EQ(VoipTunnelGameListAdd(m_tunnel, 1), 0);
    EXPECT_EQ(VoipTunnelGameListAdd(m_tunnel, 1), -2);
    // Stays null until an add succeeds; the loop below passes its address in each call.
    VoipTunnelClientT* record = nullptr;
    const VoipTunnelClientT first = Client(0x90000001, 1);
    struct Case
    {
        VoipTunnelClientT client;
        int32_t expected;
    };
    // The order matters: game 3 is out of range, game 0 is in range but was not added, then the
    // same id is accepted once and refused the second time.
    const Case cases[] = {
        {Client(5, 3), -2},
        {Client(5, 0), -3},
        {first, 0},
        {Client(0x90000001, 1), -5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VoipTunnelClientListAdd(m_tunnel, &c.client, &record), c.expected) << c.client.clientId;
    // The last add in the loop was refused, yet the record is still that of the accepted client.
    EXPECT_EQ(record->clientId, 0x90000001u);
    EXPECT_EQ(record->deliveryMask, 0u);
    EXPECT_EQ(record->talkersReceived, 0);
    // Ids above 2^31 sort as unsigned: the index finds both ends.
    for (uint32_t id = 1; id < 32; ++id)
    {
        const VoipTunnelClientT client = Client(id * 3, 1);
        ASSERT_EQ(VoipTunnelClientListAdd(m_tunnel, &client, nullptr), 0) << id;
    }
    const VoipTunnelClientT full = Client(777, 1);
    EXPECT_EQ(VoipTunnelClientListAdd(m_tunnel, &full, nullptr), -4);
    // Index -1 counts over the whole tunnel and index 1 over that game; they agree because the
    // other games hold no clients.
    EXPECT_EQ(VoipTunnelStatus(m_tunnel, NetSelector("nusr"), -1, nullptr, 0), 32);
    EXPECT_EQ(VoipTunnelStatus(m_tunnel, NetSelector("nusr"), 1, nullptr, 0), 32);
    // Records stand in the order of adding, not of id: the highest id came first and is at 0,
    // while 93 came last and is at 31. An id between two known ones, such as 4, must give null and
    // not a neighbour.
    EXPECT_EQ(VoipTunnelClientListMatchId(m_tunnel, 0x90000001), &m_tunnel->clients[0]);
    EXPECT_EQ(VoipTunnelClientListMatchId(m_tunnel, 93), &m_tunnel->clients[31]);
    EXPECT_EQ(VoipTunnelClientListMatchId(m_tunnel, 3), &m_tunnel->clients[1]);
    EXPECT_EQ(VoipTunnelClientListMatchId(m_tunnel, 4), nullptr);
    EXPECT_EQ(VoipTunnelClientListMatchId(m_tunnel, 0), nullptr);
    EXPECT_EQ(m_events.Count(kVoipTunnelClientAdded), 32);

    // Removing keeps the records packed and the member list compact.
    VoipTunnelClientListDel(m_tunnel, nullptr, 1);
    EXPECT_EQ(m_events.seen.back(), std::make_pair(int32_t(kVoipTunnelClientRemoved), 3u));
    EXPECT_EQ(m_tunnel->clients[1].clientId, 6u);
    EXPECT_EQ(VoipTunnelClientListMatchId(m_tunnel, 6), &m_tunnel->clients[1]);
    EXPECT_EQ(VoipTunnelClientListMatchId(m_tunnel, 3), nullptr);
    VoipTunnelGameT game{};
    // A buffer size below that of the whole game record is refused rather than filled in part.
    EXPECT_EQ(VoipTunnelStatus(m_tunnel, NetSelector("game"), 1, &game, 143), -1);
    ASSERT_EQ(VoipTunnelStatus(m_tunnel, NetSelector("game"), 1, &game, sizeof game), 0);
    EXPECT_EQ(game.memberCount, 31);
    EXPECT_EQ(game.members[0], 0x90000001u);
    EXPECT_EQ(game.members[1], 6u);
    EXPECT_EQ(game.members[30], 93u);
    EXPECT_EQ(game.members[31], 0u);
    // Deleting a game also removes its clients and returns how many there were, here the 31 left
    // after the removal above. The count for the whole tunnel is then 0.
    EXPECT_EQ(VoipTunnelGameListDel(m_tunnel, 1), 31);
    // The removed game's record is cleared whole: unused, every word and member 0.
    std::memset(&game, 0x5A, sizeof game);
    ASSERT_EQ(VoipTunnelStatus(m_tunnel, NetSelector("game"), 1, &game, sizeof game), 0);
    EXPECT_EQ(game.memberCount, -1);
    EXPECT_EQ(game.word, 0);
    EXPECT_EQ(game.dropped, 0);
    EXPECT_EQ(game.word2, 0);
    for (uint32_t member : game.members)
        EXPECT_EQ(member, 0u);
    EXPECT_EQ(VoipTunnelStatus(m_tunnel, NetSelector("nusr"), -1, nullptr, 0), 0);
    // The same client was accepted before; it is refused now because its game is gone.
    EXPECT_EQ(VoipTunnelClientListAdd(m_tunnel, &first, nullptr), -3);
    EXPECT_EQ(VoipTunnelControl(m_tunnel, NetSelector("nope"), 1), -1);
    void* socket = nullptr;
    // Four bytes are too few for a pointer on a 64-bit platform, so the size is refused.
    EXPECT_EQ(VoipTunnelStatus(m_tunnel, NetSelector("sock"), 0, &socket, 4), -1);
    EXPECT_EQ(VoipTunnelStatus(m_tunnel, NetSelector("sock"), 0, &socket, sizeof socket), 0);
    EXPECT_EQ(socket, static_cast<void*>(m_tunnel->socket));
}

// Five talkers to one listener with the limit of four: the fifth is held back, the listener is
// flagged once and every held-back delivery is counted; a released talker frees its place.
TEST_F(VoipTunnelTest, TalkerLimitHoldsBackTheFifthTalker)
{
    ASSERT_EQ(VoipTunnelGameListAdd(m_tunnel, 0), 0);
    // The listener is added first and so has place 0, which is why the talkers name it with
    // routing 0x1 and expect a sendMask of 1.
    VoipTunnelClientT listener = Client(100, 0, kTunnelLoopback);
    ASSERT_EQ(VoipTunnelClientListAdd(m_tunnel, &listener, nullptr), 0);
    for (uint32_t t = 1; t <= 5; ++t)
    {
        VoipTunnelClientT talker = Client(t, 0, kTunnelLoopback + t);
        talker.voiceVersion = 'e';
        talker.talkerCount = 1;
        talker.talkers[0] = 100;
        VoipTunnelClientT* record = nullptr;
        ASSERT_EQ(VoipTunnelClientListAdd(m_tunnel, &talker, &record), 0);
        // Turns the ids in talkers into bits of sendMask: id 100 has place 0 in the game, which
        // gives 1. The listener must already be in the game for its place to be found.
        VoipTunnelClientRefreshSendMask(m_tunnel, record);
        EXPECT_EQ(record->sendMask, 1u);
    }
    // One tick serves all the packets, so no talker is released between the first and the last of
    // them.
    const uint32_t now = NetTick();
    for (uint32_t t = 1; t <= 5; ++t)
    {
        const std::vector<uint8_t> voice = Voice(t, 0x1);
        const sockaddr from = From(kTunnelLoopback + t, 7000);
        VoipTunnelReceivePacket(m_tunnel, &from, voice.data(), int32_t(voice.size()), now);
    }
    VoipTunnelClientT* held = VoipTunnelClientListMatchId(m_tunnel, 5);
    VoipTunnelClientT* heard = VoipTunnelClientListMatchId(m_tunnel, 100);
    EXPECT_EQ(heard->talkersReceived, 4);
    EXPECT_EQ(heard->flags, kVoipTunnelOverLimit);
    // The fifth talker is marked as talking although nothing of its voice is delivered; the flag
    // for the limit goes on the listener instead.
    EXPECT_EQ(held->deliveryMask, 0u);
    EXPECT_EQ(held->flags, kVoipTunnelTalking);
    EXPECT_EQ(VoipTunnelClientListMatchId(m_tunnel, 4)->deliveryMask, 1u);
    EXPECT_EQ(m_events.Count(kVoipTunnelPacketForwarded), 4);
    EXPECT_EQ(m_events.Count(kVoipTunnelLimitReached), 1);
    // A second packet from the held-back talker raises the count of dropped deliveries from 1 to
    // 2, but not the number of limit events, because the listener is already flagged.
    const std::vector<uint8_t> again = Voice(5, 0x1);
    const sockaddr from = From(kTunnelLoopback + 5, 7000);
    VoipTunnelReceivePacket(m_tunnel, &from, again.data(), int32_t(again.size()), now);
    EXPECT_EQ(VoipTunnelStatus(m_tunnel, NetSelector("vddm"), 0, nullptr, 0), 2);
    EXPECT_EQ(VoipTunnelStatus(m_tunnel, NetSelector("vmtm"), 0, nullptr, 0), 1);
    EXPECT_EQ(m_events.Count(kVoipTunnelLimitReached), 1);
    EXPECT_EQ(m_tunnel->games[0].dropped, 2);

    // The first talker falls silent past the release time: the listener is below the limit.
    VoipTunnelClientListMatchId(m_tunnel, 1)->lastVoice = NetTick() - 1001;
    VoipTunnelUpdate(m_tunnel);
    EXPECT_EQ(heard->talkersReceived, 3);
    EXPECT_EQ(heard->flags, 0);
    EXPECT_EQ(m_events.Count(kVoipTunnelBelowLimit), 1);
    // Update only freed a place; the fifth talker takes it with its next packet, which brings the
    // count back to 4.
    VoipTunnelReceivePacket(m_tunnel, &from, again.data(), int32_t(again.size()), NetTick());
    EXPECT_EQ(held->deliveryMask, 1u);
    EXPECT_EQ(heard->talkersReceived, 4);
}

TEST_F(VoipTunnelTest, OldVoiceVersionsReachEveryMemberAndForeignAddressesAreDropped)
{
    ASSERT_EQ(VoipTunnelGameListAdd(m_tunnel, 2), 0);
    // Clients 10, 11 and 12 get the places 0, 1 and 2, that is the bits 0x1, 0x2 and 0x4. All
    // three are allowed in sendMask, so the version and the routing word alone decide the result.
    for (uint32_t id : {10u, 11u, 12u})
    {
        VoipTunnelClientT client = Client(id, 2, kTunnelLoopback);
        client.sendMask = 0x7;
        ASSERT_EQ(VoipTunnelClientListAdd(m_tunnel, &client, nullptr), 0);
    }
    struct Case
    {
        uint8_t version;
        uint32_t routing;
        uint32_t delivered;
    };
    // Version 'b' ignores the routing word and reaches the whole game but the sender: 0x7 without
    // bit 0x1 is 0x6. Version 'e' goes by the routing word, so 0 reaches nobody and 0x4 reaches
    // client 12 alone.
    const Case cases[] = {{'b', 0, 0x6}, {'e', 0, 0}, {'e', 0x4, 0x4}};
    for (const Case& c : cases)
    {
        VoipTunnelClientT* sender = VoipTunnelClientListMatchId(m_tunnel, 10);
        sender->voiceVersion = c.version;
        // Clearing the mask by hand makes the sender look new to its listeners. Their counts are
        // set to 0 at the end of the pass to match, or the same talker would be counted again.
        sender->deliveryMask = 0;
        const std::vector<uint8_t> voice = Voice(10, c.routing);
        const sockaddr from = From(kTunnelLoopback, 7000);
        VoipTunnelReceivePacket(m_tunnel, &from, voice.data(), int32_t(voice.size()), NetTick());
        EXPECT_EQ(sender->deliveryMask, c.delivered) << c.version << " " << c.routing;
        VoipTunnelClientListMatchId(m_tunnel, 11)->talkersReceived = 0;
        VoipTunnelClientListMatchId(m_tunnel, 12)->talkersReceived = 0;
    }
    // A packet with the id of a client bound to another address is not taken.
    const size_t before = m_events.seen.size();
    const std::vector<uint8_t> voice = Voice(10, 0x4);
    const sockaddr elsewhere = From(kTunnelLoopback + 1, 7000);
    VoipTunnelReceivePacket(m_tunnel, &elsewhere, voice.data(), int32_t(voice.size()), NetTick());
    EXPECT_EQ(m_events.seen.size(), before);
    // Too short for either form.
    const sockaddr home = From(kTunnelLoopback, 7000);
    // The buffer holds 30 bytes; the length of 13 alone makes the packet too short. With the two
    // bytes in front the same packet comes to 15.
    VoipTunnelReceivePacket(m_tunnel, &home, voice.data(), 13, NetTick());
    std::vector<uint8_t> prefixed = {0xAB, 0xCD};
    prefixed.insert(prefixed.end(), voice.begin(), voice.begin() + 13);
    VoipTunnelReceivePacket(m_tunnel, &home, prefixed.data(), 15, NetTick());
    EXPECT_EQ(m_events.seen.size(), before);
    // The shortest forms of each are taken: 14 bytes plain, 16 with the prefix.
    const int32_t forwarded = m_events.Count(kVoipTunnelPacketForwarded);
    // Bytes 4-7 hold the sender's id 10, and bytes 10-13 hold 11, the id of another client added
    // above. At 14 bytes the packet ends right after that field.
    const std::vector<uint8_t> ping = {'P', 'N', 'G', 0, 0, 0, 0, 10, 0, 1, 0, 0, 0, 11};
    VoipTunnelReceivePacket(m_tunnel, &home, ping.data(), 14, NetTick());
    EXPECT_EQ(m_events.Count(kVoipTunnelPacketForwarded), forwarded + 1);
    std::vector<uint8_t> prefixedPing = {0xAB, 0xCD};
    prefixedPing.insert(prefixedPing.end(), ping.begin(), ping.end());
    VoipTunnelReceivePacket(m_tunnel, &home, prefixedPing.data(), 16, NetTick());
    EXPECT_EQ(m_events.Count(kVoipTunnelPacketForwarded), forwarded + 2);
}

TEST(AddrFromHex, ReadsDollarAndEightDigits)
{
    struct Case
    {
        const char* text;
        int32_t length;
        int32_t result;
        uint8_t bytes[4];
    };
    // The length is the room in the output, not that of the text: 4 and 8 are enough for an
    // address and 3 is not. Success returns 9, the dollar sign and eight digits, and letters of
    // either case are read.
    const Case cases[] = {
        {"$7f000001", 4, 9, {0x7F, 0x00, 0x00, 0x01}},
        {"$C0a80A0b", 8, 9, {0xC0, 0xA8, 0x0A, 0x0B}},
        {"$7f000001", 3, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
        {"7f000001", 4, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
        {"$7f00g001", 4, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
        {"$7f00", 4, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases)
    {
        // The filler shows that a refused text leaves the output untouched, even "$7f00g001",
        // whose first digits are valid.
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(AddrFromHex(out, c.length, c.text), c.result) << c.text;
        EXPECT_EQ(std::memcmp(out, c.bytes, 4), 0) << c.text;
    }
}

// Two clients of the Python voice player talk through the tunnel on loopback in NAT mode.
TEST_F(VoipTunnelTest, ForwardsBetweenTwoPeers)
{
    ASSERT_EQ(VoipTunnelControl(m_tunnel, NetSelector("xnat"), 1), 0);
    ASSERT_EQ(VoipTunnelGameListAdd(m_tunnel, 0), 0);
    // The clients are added with address 0, so where they are has to come from their own packets.
    // A has place 0 and B place 1, which makes B the bit 0x2 in the routing words below.
    for (uint32_t id : {0xAu, 0xBu})
    {
        VoipTunnelClientT client = Client(id, 0);
        client.sendMask = 0x3;
        ASSERT_EQ(VoipTunnelClientListAdd(m_tunnel, &client, nullptr), 0);
    }
    VoicePeer a(DOV_VOICE_PEER, 0xA, "alpha", "bravo");
    VoicePeer b(DOV_VOICE_PEER, 0xB, "bravo", "alpha");
    const std::string port = std::to_string(m_tunnel->port);
    a.Send("target " + port);
    b.Send("target " + port);
    // B's port is not known yet: A's connect is not delivered.
    a.Send("connect 1 0 0xB");
    EXPECT_EQ(b.Next("COe", 300), "");
    // B's ping makes its own port known and reaches A, whose port the undelivered connect had
    // already shown to the tunnel.
    b.Send("ping 0x33 0xA");
    EXPECT_EQ(a.Next("PNG", 3000), "recv PNG len=18 from=0xb to=0xa word=0x33 headset=1");
    // The record was added with version 0; the tunnel took 'e' from what A sent.
    EXPECT_EQ(VoipTunnelClientListMatchId(m_tunnel, 0xA)->voiceVersion, 'e');
    a.Send("voice 0x44 c0ffee 0x2");
    EXPECT_EQ(b.Next("MIC", 3000),
              "recv MIC len=27 from=0xa routing=0x2 channel=0x44 flags=1 seq=7 frames=1 data=c0ffee pad=0000");
    // The same client id from another address is dropped.
    a.Send("other voice 0x44 bad0 0x2");
    EXPECT_EQ(b.Next("MIC", 300), "");
    // After 15 s of silence B's port is forgotten and B hears nothing until it sends again.
    VoipTunnelClientListMatchId(m_tunnel, 0xB)->lastReceive = NetTick() - 15001;
    VoipTunnelUpdate(m_tunnel);
    EXPECT_EQ(VoipTunnelClientListMatchId(m_tunnel, 0xB)->port, 0);
    EXPECT_EQ(m_events.Count(kVoipTunnelClientTimedOut), 1);
    a.Send("voice 0x44 0102 0x2");
    EXPECT_EQ(b.Next("MIC", 300), "");
    // This ping makes B's port known again, after which the same kind of voice packet from A
    // arrives.
    b.Send("ping 0x33 0xA");
    EXPECT_FALSE(a.Next("PNG", 3000).empty());
    a.Send("voice 0x44 0304 0x2");
    EXPECT_FALSE(b.Next("MIC", 3000).empty());
    EXPECT_EQ(m_events.Count(kVoipTunnelAddressChanged), 2);
}
} // namespace
