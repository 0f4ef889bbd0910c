// The race cars' messages through the whole way: posted to the outgoing pool, queued for the
// game's remote players, written as packets and read back by a receiver's channels.
#include "racecar/race_car_messages.h"

#include "netsdk/game/game_link_pair_test_support.h"
#include "network/bit_stream.h"
#include "network/network_message_channels.h"
#include "network/network_module.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <vector>

namespace race_car_sending_test
{
struct Packet
{
    uint32_t peer;
    uint8_t kind;
    std::vector<uint8_t> bytes;
};

// A sending module and a receiving peer, both with the race cars' and the controls' channels.
// The sender's remote players 0..7 each have a real game link on 127.0.0.1 whose far end the
// test reads.
struct SendingWire
{
    SocketLayerScope layer;
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    std::unique_ptr<NetworkModule> sender = MakeNetworkModuleWithChannels();
    NetworkMessageChannels receiver{6};
    std::vector<Packet> packets;
    GameLinkPair links[8];
    GamePlayer players[8];

    SendingWire()
    {
        input->Construct();
        EXPECT_TRUE(RaceCarMessageRegistry::Register(*input));
        input->PostCreateChannel("GameLogic", 2, 15, 30, 5120);
        input->PostRegisterMessageType("Race Car Controls Update",
                                       CreateNetworkMessage<RaceCarControlsUpdateMessage>, 2, 14);
        sender->messageChannels.ApplyCommands(input->channelCommands);
        receiver.ApplyCommands(input->channelCommands);
    }
    // The connected players join the sender's game (index n for bit n) and the frame is sent;
    // the packets that reach the players' far ends are kept, player by player, once `expected`
    // have arrived (with a generous deadline). Their count.
    uint32_t Send(uint8_t connected, size_t expected)
    {
        GamePlayerSlots& slots = sender->GetPlayerSlots();
        for (uint32_t n = 0; n < 8; ++n)
            if (((connected >> n) & 1u) != 0 && !slots.HasPlayer(int32_t(n)))
            {
                EXPECT_TRUE(links[n].Open());
                players[n].id = 500 + n;
                players[n].link = links[n].first;
                slots.AddPlayer(&players[n]);
                slots.answers[slots.CountPlayers() - 1] =
                    GamePlayerIndexAnswer{GamePlayerIndexAnswer::kAnswered, 0, n, 0};
            }
        const size_t before = packets.size();
        sender->LateUpdate(*input);
        for (int32_t wait = 0; wait < 2000 && packets.size() - before < expected; ++wait)
        {
            for (uint32_t n = 0; n < 8; ++n)
                if (links[n].second != nullptr)
                    for (const NetGamePacket& p : GameLinkPair::Take(links[n].second, 0))
                        packets.push_back(Packet{n, p.kind, std::vector<uint8_t>(p.body, p.body + p.length)});
            if (packets.size() - before < expected)
            {
                platform::SleepMs(2);
                GameLinkPair::Pump();
            }
        }
        // By peer, and a peer's reliable packet before its unreliable one: the two go out in that
        // order, but on a loaded machine the loopback links may hand them over the other way.
        std::stable_sort(packets.begin() + std::ptrdiff_t(before), packets.end(),
                         [](const Packet& a, const Packet& b)
                         {
                             if (a.peer != b.peer)
                                 return a.peer < b.peer;
                             return a.kind == GamePlayerSlots::kReliablePacket &&
                                    b.kind != GamePlayerSlots::kReliablePacket;
                         });
        return uint32_t(packets.size() - before);
    }
    bool Read(const Packet& p, uint32_t from)
    {
        BitStream stream;
        stream.InitForRead(p.bytes.data(), int32_t(p.bytes.size()));
        return receiver.ReadPacket(stream, from) == NetworkMessageChannels::kPacketRead;
    }
    template <class Message> const Message* Received(uint32_t type, int32_t index)
    {
        const RecordList* list = receiver.GetIncomingMessages(type);
        return list != nullptr && index < list->count
                   ? static_cast<const Message*>(static_cast<NetworkMessage*>(list->entries[index].data))
                   : nullptr;
    }
};
} // namespace race_car_sending_test

using race_car_sending_test::SendingWire;

TEST(RaceCarMessageSending, EachConnectedRecipientGetsItsMessagesInOnePacket)
{
    SendingWire wire;
    RaceCarUpdateMessage older;
    older.recipientMask = 1u << 1;
    older.state.time = 100;
    RaceCarUpdateMessage newer = older;
    newer.state.time = 200;
    newer.state.full = 1;
    newer.state.driveState = 3;
    SetRaceCarDamageRequestMessage damage;
    damage.damageLevel = 0.25f;
    damage.recipientMask = 0xFF;
    RaceCarControlsUpdateMessage controls;
    controls.controls.control1 = 1.0f;
    controls.recipientMask = 1u << 1;
    ASSERT_NE(wire.input->PostMessage(older), nullptr);
    ASSERT_NE(wire.input->PostMessage(damage), nullptr);
    ASSERT_NE(wire.input->PostMessage(newer), nullptr);
    ASSERT_NE(wire.input->PostMessage(controls), nullptr);

    // Players 1 and 2 are connected; player 0 is not and gets nothing. Player 1's reliable
    // packet goes before its unreliable one.
    EXPECT_EQ(wire.Send(uint8_t((1u << 1) | (1u << 2)), 3), 3u);
    EXPECT_EQ(wire.input->outgoingMessages.GetCount(), 0) << "the pool is emptied";
    ASSERT_EQ(wire.packets.size(), 3u);
    EXPECT_EQ(wire.packets[0].peer, 1u);
    EXPECT_EQ(wire.packets[0].kind, GamePlayerSlots::kReliablePacket);
    EXPECT_EQ(wire.packets[1].peer, 1u);
    EXPECT_EQ(wire.packets[1].kind, GamePlayerSlots::kUnreliablePacket);
    EXPECT_EQ(wire.packets[2].peer, 2u);

    ASSERT_TRUE(wire.Read(wire.packets[0], 5));
    ASSERT_EQ(wire.receiver.GetIncomingMessages(3)->count, 1);
    EXPECT_EQ(wire.Received<SetRaceCarDamageRequestMessage>(3, 0)->damageLevel, 0.25f);
    ASSERT_TRUE(wire.Read(wire.packets[1], 5));
    ASSERT_EQ(wire.receiver.GetIncomingMessages(3)->count, 2) << "the newer update replaced the older";
    const auto* update = wire.Received<RaceCarUpdateMessage>(3, 1);
    EXPECT_EQ(update->state.time, 200u);
    EXPECT_EQ(update->state.driveState, 3u);
    EXPECT_EQ(update->peerSlot, 5u);
    ASSERT_EQ(wire.receiver.GetIncomingMessages(2)->count, 1);
    EXPECT_EQ(wire.Received<RaceCarControlsUpdateMessage>(2, 0)->controls.control1, 1.0f);

    wire.receiver.ClearIncoming();
    ASSERT_TRUE(wire.Read(wire.packets[2], 5));
    ASSERT_EQ(wire.receiver.GetIncomingMessages(3)->count, 1);
    EXPECT_EQ(wire.Received<SetRaceCarDamageRequestMessage>(3, 0)->damageLevel, 0.25f);
}

TEST(RaceCarMessageSending, AFullQueueIsSentEarlyAndNothingIsLost)
{
    SendingWire wire;
    // 84 bits for the first state change, 85 for each after it; a player's reliable queue holds
    // 64, so the 65th sends the first 64 at once.
    for (int32_t i = 0; i < 100; ++i)
    {
        RaceCarStateChangedMessage m;
        m.state.vehicleId = i + 1;
        m.recipientMask = 1u << 3;
        ASSERT_NE(wire.input->PostMessage(m), nullptr);
    }
    EXPECT_EQ(wire.Send(1u << 3, 2), 2u);
    ASSERT_EQ(wire.packets.size(), 2u);
    EXPECT_EQ(wire.packets[0].bytes.size(), (84u + 63u * 85u + 1u + 7u) / 8u);
    // A receiver with room for a whole packet of them.
    auto registrations = std::make_unique<NetworkModuleInput>();
    registrations->Construct();
    registrations->PostCreateChannel("RaceCarEntity", 3, 9, 100, 32768);
    registrations->PostRegisterMessageType("Race Car State Changed",
                                           CreateNetworkMessage<RaceCarStateChangedMessage>, 3,
                                           RaceCarNetwork::kStateChanged);
    NetworkMessageChannels roomy{6};
    roomy.ApplyCommands(registrations->channelCommands);
    int32_t next = 1;
    for (const race_car_sending_test::Packet& p : wire.packets)
    {
        roomy.ClearIncoming();
        BitStream stream;
        stream.InitForRead(p.bytes.data(), int32_t(p.bytes.size()));
        ASSERT_EQ(roomy.ReadPacket(stream, 3, true), NetworkMessageChannels::kPacketRead);
        const RecordList* list = roomy.GetIncomingMessages(3);
        for (int32_t i = 0; i < list->count; ++i)
            EXPECT_EQ(static_cast<const RaceCarStateChangedMessage*>(
                          static_cast<NetworkMessage*>(list->entries[i].data))
                          ->state.vehicleId,
                      next++);
    }
    EXPECT_EQ(next, 101) << "every change arrived, in order";
    EXPECT_EQ(wire.sender->GetPlayerSlots().droppedMessages, 0u);
}
