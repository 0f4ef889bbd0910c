// The race cars' messages through the whole way: posted to the outgoing pool, queued for the
// connected peers, written as packets and read back by a receiver's channels.
#include "racecar/race_car_messages.h"

#include "network/bit_stream.h"
#include "network/network_message_channels.h"
#include "network/network_module.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace race_car_sending_test
{
struct Packet
{
    uint32_t peer;
    std::vector<uint8_t> bytes;
};

// A sending module and a receiving peer, both with the race cars' and the controls' channels.
struct SendingWire
{
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    std::unique_ptr<NetworkModule> sender = std::make_unique<NetworkModule>();
    NetworkMessageChannels receiver{6};
    std::vector<Packet> packets;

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
    uint32_t Send(uint8_t connected)
    {
        return sender->SendOutgoing(
            input->outgoingMessages, connected,
            [](void* c, uint32_t peer, const uint8_t* bytes, uint32_t size) {
                static_cast<SendingWire*>(c)->packets.push_back(
                    Packet{peer, std::vector<uint8_t>(bytes, bytes + size)});
            },
            this);
    }
    bool Read(const Packet& p, uint32_t from)
    {
        BitStream stream;
        stream.InitForRead(p.bytes.data(), int32_t(p.bytes.size()));
        return receiver.ReadPacket(stream, from);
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

    // Slots 1 and 2 are connected; slot 0 is not and gets nothing.
    EXPECT_EQ(wire.Send(uint8_t((1u << 1) | (1u << 2))), 2u);
    EXPECT_EQ(wire.input->outgoingMessages.GetCount(), 0) << "the pool is emptied";
    ASSERT_EQ(wire.packets.size(), 2u);
    EXPECT_EQ(wire.packets[0].peer, 1u);
    EXPECT_EQ(wire.packets[1].peer, 2u);

    ASSERT_TRUE(wire.Read(wire.packets[0], 5));
    ASSERT_EQ(wire.receiver.GetIncomingMessages(3)->count, 2) << "the newer update replaced the older";
    const auto* update = wire.Received<RaceCarUpdateMessage>(3, 0);
    EXPECT_EQ(update->state.time, 200u);
    EXPECT_EQ(update->state.driveState, 3u);
    EXPECT_EQ(update->peerSlot, 5u);
    EXPECT_EQ(wire.Received<SetRaceCarDamageRequestMessage>(3, 1)->damageLevel, 0.25f);
    ASSERT_EQ(wire.receiver.GetIncomingMessages(2)->count, 1);
    EXPECT_EQ(wire.Received<RaceCarControlsUpdateMessage>(2, 0)->controls.control1, 1.0f);

    wire.receiver.ClearIncoming();
    ASSERT_TRUE(wire.Read(wire.packets[1], 5));
    ASSERT_EQ(wire.receiver.GetIncomingMessages(3)->count, 1);
    EXPECT_EQ(wire.Received<SetRaceCarDamageRequestMessage>(3, 0)->damageLevel, 0.25f);
}

TEST(RaceCarMessageSending, AQueueLongerThanAPacketSpillsIntoTheNext)
{
    SendingWire wire;
    // 84 bits for the first state change, 85 for each after it: 94 fit in 1,000 bytes.
    for (int32_t i = 0; i < 100; ++i)
    {
        RaceCarStateChangedMessage m;
        m.state.vehicleId = i + 1;
        m.recipientMask = 1u << 3;
        ASSERT_NE(wire.input->PostMessage(m), nullptr);
    }
    EXPECT_EQ(wire.Send(1u << 3), 2u);
    ASSERT_EQ(wire.packets.size(), 2u);
    EXPECT_LE(wire.packets[0].bytes.size(), 1000u);
    EXPECT_EQ(wire.packets[0].bytes.size(), (84u + 93u * 85u + 1u + 7u) / 8u);
    ASSERT_TRUE(wire.Read(wire.packets[1], 3));
    const RecordList* list = wire.receiver.GetIncomingMessages(3);
    ASSERT_EQ(list->count, 6);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(wire.Received<RaceCarStateChangedMessage>(3, i)->state.vehicleId, 95 + i);
    EXPECT_EQ(wire.sender->messageSender.droppedMessages, 0u);
}
