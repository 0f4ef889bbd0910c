// The players of an online game: their indexes, queues, packets and the game links they go
// through, real ones on 127.0.0.1.
#include "network/game_player_slots.h"

#include "network/network_module.h"
#include "network/note_messages_test_support.h"

#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/game/comm_udp.h"
#include "netsdk/game/game_link_pair_test_support.h"
#include "netsdk/voip/voice_peer_process.h"
#include "platform/clock.h"
#include "platform/wave_audio.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include <unistd.h>

namespace game_player_slots_test
{
using note_messages::Kept;
using note_messages::Newest;
// Larger than any packet.
class Oversized final : public NetworkMessage
{
public:
    uint32_t GetChannel() const override { return 1; }
    uint32_t GetType() const override { return 2; }
    const char* GetName() const override { return "Oversized"; }
    void Serialise(BitStream& s) override { s.SerialiseBytes(bytes, sizeof bytes); }
    uint8_t bytes[1001] = {};
};

// 400 bytes of payload: two fit in a packet, three do not.
class Chunk final : public NetworkMessage
{
public:
    uint32_t GetChannel() const override { return 1; }
    uint32_t GetType() const override { return 2; }
    const char* GetName() const override { return "Chunk"; }
    void Serialise(BitStream& s) override { s.SerialiseBytes(bytes, sizeof bytes); }
    uint8_t bytes[400] = {};
};

// A real game link to a far end on 127.0.0.1 that the test reads: what the slots send through
// it is collected in `sent`; a packet handed to Arrive is taken in by the link as if it had come
// from the far end.
struct WireLink
{
    SocketLayerScope layer;
    GameLinkPair pair;
    std::vector<NetGamePacket> sent;

    WireLink() { EXPECT_TRUE(pair.Open()); }
    NetGameLinkRef* Near() const { return pair.first; }
    // Everything that reached the far end, once at least `count` packets have.
    const std::vector<NetGamePacket>& Sent(size_t count)
    {
        const size_t missing = sent.size() < count ? count - sent.size() : 0;
        for (const NetGamePacket& p : GameLinkPair::Take(pair.second, missing))
            sent.push_back(p);
        return sent;
    }
    // The same, the reliable packets (kind 6) first. They go out first, but on a loaded machine the
    // loopback link may hand a reliable and an unreliable packet over the other way round; the far
    // end reads them in the order they went.
    const std::vector<NetGamePacket>& SentReliableFirst(size_t count)
    {
        Sent(count);
        std::stable_sort(sent.begin(), sent.end(),
                         [](const NetGamePacket& x, const NetGamePacket& y) { return x.kind == 6 && y.kind != 6; });
        return sent;
    }
    void Arrive(const NetGamePacket& packet) { TakeIn(Near(), packet); }
    // The packet as the wire gives it to a link: its payload, then its kind byte.
    static void TakeIn(NetGameLinkRef* link, const NetGamePacket& packet)
    {
        uint8_t bytes[kNetGamePacketDataMax + 1];
        std::memcpy(bytes, packet.body, packet.length);
        bytes[packet.length] = packet.kind;
        EXPECT_EQ(NetGameLinkTakePacket(link, bytes, int32_t(packet.length) + 1, NetTick()), 1);
    }
};

// A game link whose endpoint never came online: it refuses every packet and receives only what
// is handed to it.
struct OfflineLink
{
    NetGameLinkRef* link = NetGameLinkCreate(CommUDPConstruct(1013, 8, 8), 1, 0);
    OfflineLink() = default;
    OfflineLink(const OfflineLink&) = delete;
    OfflineLink& operator=(const OfflineLink&) = delete;
    ~OfflineLink() { NetGameLinkDestroy(link); }
};

// One machine: its channels (test channel 1 with 3 types, 4 incoming messages), its slots and
// its players module inbox.
struct Machine
{
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    NetworkMessageChannels channels{6};
    std::unique_ptr<GamePlayerSlots> slots = std::make_unique<GamePlayerSlots>();
    ModuleCommandBufferStorage<16, 1024> players;

    Machine()
    {
        input->Construct();
        input->PostCreateChannel("Test", 1, 3, 4, 512);
        input->PostRegisterMessageType("Kept", CreateNetworkMessage<Kept>, 1, 0);
        input->PostRegisterMessageType("Newest", CreateNetworkMessage<Newest>, 1, 1);
        input->PostRegisterMessageType("Oversized", CreateNetworkMessage<Oversized>, 1, 2);
        channels.ApplyCommands(input->channelCommands);
        slots->playerInbox = &players;
    }
    // The player joins; a remote one is given its index as the players module would answer.
    void Join(GamePlayer& player, int32_t index)
    {
        slots->AddPlayer(&player);
        for (uint32_t i = 0; i < GamePlayerSlots::kSlots; ++i)
            if (slots->GetSlot(i).player == &player && !player.local)
                slots->answers[i] =
                    GamePlayerIndexAnswer{GamePlayerIndexAnswer::kAnswered, 0, uint32_t(index), 0};
    }
    template <class Message> void Post(Message m, uint8_t mask)
    {
        m.recipientMask = mask;
        ASSERT_NE(input->PostMessage(m), nullptr);
    }
    void Send()
    {
        slots->LateUpdate(input->outgoingMessages.list, channels);
        input->outgoingMessages.list.Reset();
    }
    const RecordList& Incoming() { return *channels.GetIncomingMessages(1); }
    template <class Message> const Message& Got(int32_t i)
    {
        return *static_cast<const Message*>(static_cast<NetworkMessage*>(Incoming().entries[i].data));
    }
};

GamePlayer MakePlayer(uint64_t id, uint32_t slotNumber, bool local, NetGameLinkRef* link,
                      const char* name = "Driver")
{
    GamePlayer p;
    p.id = id;
    p.slotNumber = slotNumber;
    p.local = local;
    p.link = link;
    std::strncpy(p.personaName, name, sizeof p.personaName - 1);
    return p;
}
} // namespace game_player_slots_test

using namespace game_player_slots_test;

TEST(GamePlayerSlotsTest, OutgoingMessagesReachTheRemotePlayersOfTheirMaskReliableFirst)
{
    Machine a;
    WireLink toB, toC;
    GamePlayer me = MakePlayer(100, 1, true, nullptr);
    GamePlayer b = MakePlayer(200, 2, false, toB.Near());
    GamePlayer c = MakePlayer(300, 3, false, toC.Near());
    a.Join(me, 0);
    a.Join(b, 1);
    a.Join(c, 2);
    Kept first;
    first.value = 1;
    first.player = 2; // names player c
    Newest older;
    older.value = 10;
    Newest newer;
    newer.value = 20;
    Kept second;
    second.value = 2;
    a.Post(first, 0xFF);
    a.Post(older, 1u << 1);
    a.Post(newer, 1u << 1);
    a.Post(second, 1u << 1);
    a.Post(Oversized{}, 1u << 1);
    a.Send();
    EXPECT_EQ(a.slots->droppedMessages, 1u) << "the oversized message can never go";
    EXPECT_TRUE(a.slots->AllConnected());
    ASSERT_EQ(toB.SentReliableFirst(2).size(), 2u);
    EXPECT_EQ(toB.sent[0].kind, 6);
    EXPECT_EQ(toB.sent[1].kind, 7);
    ASSERT_EQ(toC.Sent(1).size(), 1u) << "c is only in the broadcast";

    // b reads what a sent to it: a is b's player 0.
    Machine bSide;
    OfflineLink fromA;
    GamePlayer bLocal = MakePlayer(200, 2, true, nullptr);
    GamePlayer aRemote = MakePlayer(100, 1, false, fromA.link);
    GamePlayer cRemote = MakePlayer(300, 3, false, nullptr);
    bSide.slots->localPlayerIndex = [] { return 1; };
    bSide.Join(bLocal, 1);
    bSide.Join(aRemote, 0);
    bSide.Join(cRemote, 2);
    bSide.Send(); // the answers are adopted
    for (const NetGamePacket& packet : toB.sent)
        WireLink::TakeIn(fromA.link, packet);
    bSide.slots->EarlyUpdate(bSide.channels);
    ASSERT_EQ(bSide.Incoming().count, 3);
    EXPECT_EQ(bSide.Got<Kept>(0).value, 1u);
    EXPECT_EQ(bSide.Got<Kept>(0).player, 2u) << "the reference names the same player on both machines";
    EXPECT_EQ(bSide.Got<Kept>(0).peerSlot, 0u);
    EXPECT_EQ(bSide.Got<Kept>(1).value, 2u);
    EXPECT_EQ(bSide.Got<Newest>(2).value, 20u) << "only the newer unreliable copy was queued";
}

TEST(GamePlayerSlotsTest, PlayersAreAnnouncedIndexedAndReportedGone)
{
    Machine m;
    m.slots->topology = GamePlayerSlots::kFailoverTopology;
    m.slots->localPlayerIndex = [] { return 4; };
    GamePlayer players[9];
    for (uint32_t i = 0; i < 9; ++i)
        players[i] = MakePlayer(10 + i, i + 1, i == 0, nullptr, "Remote");
    for (GamePlayer& p : players)
        m.slots->AddPlayer(&p);
    GamePlayer twin = MakePlayer(12, 9, false, nullptr);
    m.slots->AddPlayer(&twin);
    EXPECT_EQ(m.slots->CountPlayers(), 8u) << "no ninth player and no second slot for an id";
    EXPECT_TRUE(m.slots->HasPlayer(4)) << "the local player is indexed at once";
    EXPECT_EQ(m.slots->GetPlayerId(4), 10u);
    EXPECT_FALSE(m.slots->HasPlayer(0));

    m.slots->EarlyUpdate(m.channels);
    ASSERT_EQ(m.players.GetCount(), 7) << "one announcement per remote player";
    ASSERT_EQ(m.players.GetEntry(1).size, 48u);
    const auto& joined = *static_cast<const PlayerAddRemoteCommand*>(m.players.GetEntry(1).data);
    EXPECT_EQ(joined.header.id, 1u);
    EXPECT_EQ(joined.userId[0], 12u);
    EXPECT_EQ(joined.userId[1], 0u);
    EXPECT_EQ(joined.gameSlot, 2u) << "slot number 3, one less in the failover topology";
    EXPECT_STREQ(joined.name, "Remote");
    m.slots->EarlyUpdate(m.channels);
    EXPECT_EQ(m.players.GetCount(), 7) << "announced once";

    // The players module's answer becomes the index in the next late update.
    auto* answer = reinterpret_cast<GamePlayerIndexAnswer*>(joined.header.status);
    ASSERT_EQ(answer, &m.slots->answers[2]) << "the answer record of its slot";
    answer->state = GamePlayerIndexAnswer::kAnswered;
    answer->newIndex = 6;
    EXPECT_FALSE(m.slots->HasPlayer(6));
    m.Send();
    EXPECT_EQ(m.slots->GetPlayerId(6), 12u);
    EXPECT_EQ(m.slots->GetPlayerSlotNumber(6), 2);
    EXPECT_STREQ(m.slots->GetPlayerName(6), "Remote");
    EXPECT_EQ(m.slots->IndexOfPlayerId(12), 6);
    EXPECT_EQ(m.slots->IndexOfPlayerId(0), -1);
    EXPECT_EQ(m.slots->PlayerIdOfIndex(-1), 0u);
    EXPECT_EQ(m.slots->GetPlayerSlotNumber(7), -1);
    uint32_t local = 0;
    EXPECT_FALSE(m.slots->ToLocal(99, local)) << "an id of no player";
    EXPECT_FALSE(m.slots->AllConnected()) << "no remote link came up";

    m.players.list.Reset();
    m.slots->RemovePlayer(&players[2]);
    ASSERT_EQ(m.players.GetCount(), 1);
    const auto& left = *static_cast<const PlayerIdCommand*>(m.players.GetEntry(0).data);
    EXPECT_EQ(left.header.id, 3u);
    EXPECT_EQ(left.id[0], 12u);
    EXPECT_EQ(left.id[1], 0u);
    EXPECT_FALSE(m.slots->HasPlayer(6));
    m.slots->Clear();
    EXPECT_EQ(static_cast<const PlayerPlainCommand*>(m.players.GetEntry(1).data)->header.id, 4u);
    EXPECT_EQ(m.slots->CountPlayers(), 0u);
}

TEST(GamePlayerSlotsTest, MessagesWaitForALinkAndAreDiscardedWhenItDrops)
{
    Machine m;
    WireLink link;
    GamePlayer peer = MakePlayer(7, 2, false, nullptr);
    m.Join(peer, 3);
    Kept k;
    k.value = 5;
    m.Post(k, 1u << 3);
    m.Send();
    EXPECT_EQ(m.slots->GetSlot(0).reliableCount, 1u) << "kept until the link is there";
    EXPECT_FALSE(m.slots->HasLinkDropped(3));
    peer.link = link.Near();
    m.Send();
    EXPECT_EQ(link.Sent(1).size(), 1u);
    EXPECT_EQ(m.slots->GetSlot(0).linkUp, 1);
    peer.link = nullptr;
    m.Post(k, 1u << 3);
    m.Send();
    EXPECT_TRUE(m.slots->HasLinkDropped(3));
    EXPECT_EQ(m.slots->GetSlot(0).reliableCount, 0u) << "a dropped link's queue is discarded";
}

TEST(GamePlayerSlotsTest, APacketIsReadAgainWhenTheListWasFullAndDroppedWhenBad)
{
    Machine sender;
    WireLink out;
    GamePlayer remote = MakePlayer(1, 1, false, out.Near());
    sender.Join(remote, 1);
    for (uint32_t v = 1; v <= 3; ++v)
    {
        Kept k;
        k.value = v;
        sender.Post(k, 1u << 1);
    }
    sender.Send();
    ASSERT_EQ(out.Sent(1).size(), 1u);
    Kept bad;
    bad.value = 999; // not valid
    sender.Post(bad, 1u << 1);
    sender.Send();
    ASSERT_EQ(out.Sent(2).size(), 2u);

    Machine receiver;
    OfflineLink in;
    GamePlayer from = MakePlayer(2, 1, false, in.link);
    receiver.Join(from, 5);
    receiver.Send();
    // Two messages already fill half of the four-message list.
    for (uint32_t v = 0; v < 2; ++v)
        ASSERT_NE(CreateNetworkMessage<Kept>(*receiver.channels.GetIncomingMessages(1)), nullptr);
    WireLink::TakeIn(in.link, out.sent[0]);
    receiver.slots->EarlyUpdate(receiver.channels);
    EXPECT_EQ(receiver.Incoming().count, 2) << "the third message found no room: none is kept";
    EXPECT_EQ(receiver.slots->GetSlot(0).packetPending, 1);
    receiver.channels.ClearIncoming();
    WireLink::TakeIn(in.link, out.sent[1]);
    receiver.slots->EarlyUpdate(receiver.channels);
    ASSERT_EQ(receiver.Incoming().count, 3) << "read again whole, then the invalid packet dropped";
    EXPECT_EQ(receiver.Got<Kept>(2).value, 3u);
    EXPECT_EQ(receiver.Got<Kept>(2).peerSlot, 5u);
    EXPECT_EQ(receiver.slots->GetSlot(0).packetPending, 0);
    NetGamePacket left{};
    EXPECT_EQ(NetGameLinkRecvFiltered(in.link, &left, 1, 0), 0) << "both packets were taken";
}

TEST(GamePlayerSlotsTest, AQueueLongerThanAPacketSpillsIntoTheNext)
{
    Machine m;
    WireLink link;
    GamePlayer peer = MakePlayer(7, 2, false, link.Near());
    m.Join(peer, 1);
    for (uint8_t i = 0; i < 3; ++i)
    {
        Chunk c;
        c.bytes[0] = i;
        m.Post(c, 1u << 1);
    }
    m.Send();
    ASSERT_EQ(link.Sent(2).size(), 2u);
    EXPECT_LE(link.sent[0].length, GamePlayerSlots::kPacketBytes);
    // Two messages of 3 + 2 id bits and 3,200 payload bits, the bit between them and the end bit.
    EXPECT_EQ(link.sent[0].length, (5u + 3200u + 1u + 5u + 3200u + 1u + 7u) / 8u);
    EXPECT_EQ(link.sent[1].body[0] >> 5, 2u) << "the third chunk leads the second packet";
    EXPECT_EQ(m.slots->droppedMessages, 0u);
}

TEST(GamePlayerSlotsTest, TheSlotsQueuesAndPacketsHaveTheirSizes)
{
    EXPECT_EQ(GamePlayerSlots::kSlots, 8u);
    EXPECT_EQ(GamePlayerSlot::kQueueBytes, 2560u * 2u) << "scaled by the 64-bit memory scale";
    EXPECT_EQ(GamePlayerSlot::kReliableQueue, 64u);
    EXPECT_EQ(GamePlayerSlot::kUnreliableQueue, 10u);
    EXPECT_EQ(GamePlayerSlots::kPacketBytes, 1000u);
    EXPECT_EQ(kNetGamePacketHeader + kNetGamePacketDataMax, 1224) << "the receive buffer's packet";
    EXPECT_EQ(GamePlayerSlots::kReliablePacket, 6);
    EXPECT_EQ(GamePlayerSlots::kUnreliablePacket, 7);
}

// The module's own steps over its published input: registrations applied and the frame's
// messages sent in the late update; last frame's received messages gone in the early one.
TEST(GamePlayerSlotsTest, TheNetworkModulesStepsTakeThePublishedInput)
{
    auto network = MakeNetworkModuleWithChannels();
    Machine m;
    WireLink link;
    GamePlayer peer = MakePlayer(7, 2, false, link.Near());
    network->GetPlayerSlots().AddPlayer(&peer);
    network->GetPlayerSlots().answers[0] = GamePlayerIndexAnswer{GamePlayerIndexAnswer::kAnswered, 0, 1, 0};
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, m.input.get());
    Kept k;
    k.value = 9;
    m.Post(k, 1u << 1);
    network->LateUpdate();
    EXPECT_EQ(network->messageChannels.GetMessageTypeCount(1), 3u);
    EXPECT_EQ(m.input->channelCommands.GetCount(), 0);
    EXPECT_EQ(m.input->outgoingMessages.GetCount(), 0);
    ASSERT_EQ(link.Sent(1).size(), 1u);

    link.Arrive(link.sent[0]);
    network->EarlyUpdate();
    ASSERT_EQ(network->messageChannels.GetIncomingMessages(1)->count, 1);
    network->EarlyUpdate();
    EXPECT_EQ(network->messageChannels.GetIncomingMessages(1)->count, 0);
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, nullptr);
}

// Until the voice module's worker has made the condition true (at most three seconds).
template <class Condition> bool AwaitVoice(Condition done)
{
    for (int32_t i = 0; i < 300 && !done(); ++i)
        platform::SleepMs(10);
    return done();
}

// The voice state comes from the running voice module: a peer that connects with a headset and
// talks, this machine's headset and its voice going out, and the masks a mute leaves.
TEST(GamePlayerSlotsTest, VoiceIsMutedHeardAndAskedAboutByGamePlayerIndex)
{
    constexpr uint32_t kPeerId = 0x2222;
    SocketLayerScope sockets;
    PlugTestHeadset();
    VoipRefT* voip = VoipStartup(8, 1);
    ASSERT_NE(voip, nullptr);
    VoipControl(voip, NetSelector("clid"), 0x1111, nullptr);
    VoipGroupT* group = VoipGroupCreate();
    ASSERT_NE(group, nullptr);
    VoicePeer peer(DOV_VOICE_PEER, kPeerId, "racer-two", "racer-one");
    ASSERT_NE(peer.Port(), 0);

    Machine m;
    m.slots->topology = GamePlayerSlots::kFailoverTopology;
    GamePlayer me = MakePlayer(1, 1, true, nullptr);
    GamePlayer a = MakePlayer(2, 3, false, nullptr);
    GamePlayer b = MakePlayer(3, 6, false, nullptr);
    GamePlayer silent = MakePlayer(4, 7, false, nullptr);
    me.voice = a.voice = b.voice = group;
    m.slots->localPlayerIndex = [] { return 2; };
    m.Join(me, 2);
    m.Join(a, 0);
    m.Join(b, 5);
    m.Join(silent, 6);
    m.Send();
    // Player 0 is group slot 2 (its slot number less one); player 5's slot 5 has no connection.
    ASSERT_EQ(VoipGroupConnect(group, 2, "racer-two", 0x7F000001, peer.Port(), 0, kPeerId, 0x5E55), 2);
    ASSERT_NE(peer.Await(nullptr, "COe"), "");
    peer.Send("connect 0x5E55 1");
    ASSERT_TRUE(
        AwaitVoice([&] { return (VoipGroupConnStatus(group, 2) & int32_t(kVoipConnConnected)) != 0; }));
    // The voice worker turns the new connection's speaker on a pass after it reports it connected.
    ASSERT_TRUE(AwaitVoice(
        [&] {
            return (VoipStatus(voip, NetSelector("spkr"), 0, nullptr, 0) &
                    (1 << group->slots[2].connection)) != 0;
        }));

    struct Case
    {
        int32_t index;
        bool a, b, c;
    };
    auto expect = [&](const char* when, std::initializer_list<Case> cases)
    {
        for (const Case& c : cases)
        {
            EXPECT_EQ(m.slots->PlayerTestA(c.index), c.a) << when << " " << c.index;
            EXPECT_EQ(m.slots->PlayerTestB(c.index), c.b) << when << " " << c.index;
            EXPECT_EQ(m.slots->PlayerTestC(c.index), c.c) << when << " " << c.index;
        }
    };
    // The peer said it has a headset; nothing was heard yet and this machine has no devices open.
    expect("connected", {{0, false, false, true},
                         {2, false, false, false},
                         {5, false, true, false},
                         {6, false, false, false},
                         {7, false, false, false}});

    VoipControl(voip, NetSelector("idev"), 0, nullptr);
    VoipControl(voip, NetSelector("odev"), 0, nullptr);
    VoipControl(voip, NetSelector("micr"), 1, nullptr);
    ASSERT_TRUE(AwaitVoice([] { return (VoipGroupLocalFlags() & int32_t(kVoipLocalHeadset)) != 0; }));
    peer.Send("voice 0 a1b2c3d4");
    ASSERT_TRUE(AwaitVoice([&] { return (VoipGroupConnStatus(group, 2) & int32_t(kVoipConnVoiceSincePing)) != 0; }));
    // The microphone records while the worker passes until a frame has gone out.
    std::string sent;
    for (int32_t i = 0; i < 150 && sent.empty(); ++i)
    {
        platform::WaveAdvance(2240);
        sent = peer.Next("MIC", 20);
    }
    ASSERT_NE(sent, "");
    // A ping clears "voice since ping" and this machine's "sending" mark; on a loaded machine one
    // can pass while the microphone loop runs or after it, so until both marks stand at once the
    // peer talks again and the microphone records on.
    const auto bothTalking = [&]
    {
        return (VoipGroupConnStatus(group, 2) & int32_t(kVoipConnVoiceSincePing)) != 0 &&
               (VoipGroupLocalFlags() & int32_t(kVoipLocalSending)) != 0;
    };
    for (int32_t i = 0; i < 150 && !bothTalking(); ++i)
    {
        peer.Send("voice 0 a1b2c3d4");
        platform::WaveAdvance(2240);
        peer.Next("MIC", 20);
    }
    ASSERT_TRUE(bothTalking());
    expect("talking", {{0, true, false, true}, {2, true, false, true}, {5, false, true, false}});

    // Bits 0, 5 and 6 muted, 5 heard again: only player 0 (slot 2) is muted, in both directions.
    const uint32_t bit = 1u << group->slots[2].connection;
    m.slots->ApplyVoiceMasks((1u << 0) | (1u << 5) | (1u << 6), 1u << 5);
    EXPECT_EQ(VoipStatus(voip, NetSelector("micr"), 0, nullptr, 0) & int32_t(bit), 0);
    EXPECT_EQ(VoipStatus(voip, NetSelector("spkr"), 0, nullptr, 0) & int32_t(bit), 0);
    EXPECT_EQ(VoipGroupIsMuted(group, 2), 1);
    EXPECT_TRUE(m.slots->PlayerTestB(0));
    m.slots->ApplyVoiceMasks(0, 1u << 0);
    EXPECT_EQ(VoipStatus(voip, NetSelector("micr"), 0, nullptr, 0), int32_t(bit));
    EXPECT_EQ(VoipStatus(voip, NetSelector("spkr"), 0, nullptr, 0), int32_t(bit));
    EXPECT_FALSE(m.slots->PlayerTestB(0));

    VoipGroupDestroy(group);
    VoipShutdown(voip);
    platform::WaveRemoveAllDevices();
}

namespace game_player_slots_test
{
// The value of every Kept message of a packet that the receiving machine reads.
std::vector<uint32_t> ReadValues(const NetGamePacket& packet)
{
    Machine receiver;
    OfflineLink in;
    GamePlayer from = MakePlayer(2, 1, false, in.link);
    receiver.Join(from, 5);
    receiver.Send();
    WireLink::TakeIn(in.link, packet);
    receiver.slots->EarlyUpdate(receiver.channels);
    std::vector<uint32_t> values;
    for (int32_t i = 0; i < receiver.Incoming().count; ++i)
        values.push_back(receiver.Got<Kept>(i).value);
    return values;
}
} // namespace game_player_slots_test

TEST(GamePlayerSlotsTest, ARefusedSendKeepsTheRestQueuedForTheNextFrame)
{
    Machine m;
    // This frame the peer's link refuses every packet; the next frame it is a working one.
    OfflineLink refusing;
    WireLink link;
    GamePlayer peer = MakePlayer(7, 2, false, refusing.link);
    m.Join(peer, 1);
    for (uint32_t v = 1; v <= 3; ++v)
    {
        Kept k;
        k.value = v;
        m.Post(k, 1u << 1);
    }
    Newest n;
    n.value = 40;
    m.Post(n, 1u << 1);
    m.Send();
    EXPECT_EQ(m.slots->GetSlot(0).reliableCount, 3u) << "nothing was lost to the refusal";
    EXPECT_EQ(m.slots->GetSlot(0).unreliableCount, 1u) << "the unreliable queue waits behind the reliable one";
    EXPECT_NE(m.slots->GetSlot(0).blockUsed, 0u) << "the block keeps the copies";

    Kept later;
    later.value = 4;
    m.Post(later, 1u << 1);
    peer.link = link.Near();
    m.Send();
    ASSERT_EQ(link.SentReliableFirst(2).size(), 2u);
    EXPECT_EQ(link.sent[0].kind, 6);
    EXPECT_EQ(ReadValues(link.sent[0]), (std::vector<uint32_t>{1, 2, 3, 4})) << "in order, the kept ones first";
    EXPECT_EQ(link.sent[1].kind, 7);
    EXPECT_EQ(m.slots->GetSlot(0).reliableCount, 0u);
    EXPECT_EQ(m.slots->GetSlot(0).unreliableCount, 0u);
    EXPECT_EQ(m.slots->GetSlot(0).blockUsed, 0u) << "both queues empty: the block is reset";
    EXPECT_EQ(m.slots->droppedMessages, 0u);
}

TEST(GamePlayerSlotsTest, AMessageWithoutQueueRoomIsDroppedAndNothingIsWrittenBeyondTheSlot)
{
    // The peer's link is not up yet, so nothing goes out and the queue fills.
    Machine m;
    GamePlayer peer = MakePlayer(7, 2, false, nullptr);
    m.Join(peer, 1);
    for (uint32_t v = 0; v < GamePlayerSlot::kReliableQueue + 3; ++v)
    {
        Kept k;
        k.value = v % 900;
        m.Post(k, 1u << 1);
    }
    m.Send();
    EXPECT_EQ(m.slots->GetSlot(0).reliableCount, 64u);
    EXPECT_EQ(m.slots->droppedMessages, 3u);
    EXPECT_LE(m.slots->GetSlot(0).blockUsed, GamePlayerSlot::kQueueBytes);

    // Larger copies fill the block before the queue: 400 bytes each, 5120 bytes of room.
    Machine big;
    GamePlayer other = MakePlayer(8, 2, false, nullptr);
    big.Join(other, 1);
    for (uint32_t i = 0; i < 14; ++i)
        big.Post(Chunk{}, 1u << 1);
    big.Send();
    EXPECT_EQ(big.slots->GetSlot(0).reliableCount, 12u) << "12 copies of 416 bytes fit in 5120";
    EXPECT_EQ(big.slots->droppedMessages, 2u);
    EXPECT_LE(big.slots->GetSlot(0).blockUsed, GamePlayerSlot::kQueueBytes);
}

TEST(GamePlayerSlotsTest, AReceivedPacketThatCanNeverBeReadWholeIsGivenUp)
{
    // Five messages in one packet, for an incoming list of four: it can never be read whole.
    Machine sender;
    WireLink out;
    GamePlayer remote = MakePlayer(1, 1, false, out.Near());
    sender.Join(remote, 1);
    for (uint32_t v = 1; v <= 5; ++v)
    {
        Kept k;
        k.value = v;
        sender.Post(k, 1u << 1);
    }
    sender.Send();
    ASSERT_EQ(out.Sent(1).size(), 1u);
    Kept k;
    k.value = 77;
    sender.Post(k, 1u << 1);
    sender.Send();
    ASSERT_EQ(out.Sent(2).size(), 2u);

    Machine receiver;
    OfflineLink in;
    GamePlayer from = MakePlayer(2, 1, false, in.link);
    receiver.Join(from, 5);
    receiver.Send();
    WireLink::TakeIn(in.link, out.sent[0]);
    WireLink::TakeIn(in.link, out.sent[1]);

    for (uint32_t frame = 1; frame < GamePlayerSlot::kPacketRetryFrames; ++frame)
    {
        receiver.channels.ClearIncoming();
        receiver.slots->EarlyUpdate(receiver.channels);
        EXPECT_EQ(receiver.slots->GetSlot(0).packetPending, 1) << frame;
        EXPECT_EQ(receiver.slots->droppedPackets, 0u) << frame;
    }
    EXPECT_EQ(GamePlayerSlot::kPacketRetryFrames, 8u);
    receiver.channels.ClearIncoming();
    receiver.slots->EarlyUpdate(receiver.channels);
    EXPECT_EQ(receiver.slots->droppedPackets, 1u) << "given up after its last frame";
    ASSERT_EQ(receiver.Incoming().count, 0) << "a given-up packet leaves nothing half read";
    receiver.channels.ClearIncoming();
    receiver.slots->EarlyUpdate(receiver.channels);
    ASSERT_EQ(receiver.Incoming().count, 1) << "the next packet is read";
    EXPECT_EQ(receiver.Got<Kept>(0).value, 77u);
}
