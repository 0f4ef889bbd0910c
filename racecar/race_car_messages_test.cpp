/*
 * Tests the race cars' network messages from registration to receipt: the command list the
 * registry posts, the bits each payload takes on the wire, what comes out of a packet, and how a
 * message is copied into the outgoing pool. Link registers the message types and lends one word
 * buffer to both ends, so what is written through writer is what Deliver reads back through
 * reader. Commands must be applied to the channels before a message is written or delivered.
 * Several checks pin exact bit positions, so a change to a field's width or order shows up here.
 */
#include "racecar/race_car_messages.h"

#include "network/bit_stream.h"
#include "network/network_message_channels.h"
#include "network/network_module.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace race_car_messages_test
{
// A registered receiver: the race cars' channel plus the game-logic channel holding the
// controls update, as the game logic registers it.
struct Link
{
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    NetworkMessageChannels channels{6};
    uint64_t words[64] = {};
    BitStream writer;
    BitStream reader;

    // Registration only queues commands in input->channelCommands, and ApplyCommands then hands
    // them to channels. A registration added to this constructor must therefore come before that
    // call, or the channels will not know the type.
    Link()
    {
        input->Construct();
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(RaceCarMessageRegistry::Register(*input));
        input->PostCreateChannel("GameLogic", 2, 15, 30, 5120);
        // The 2 and the 14 must agree with what RaceCarControlsUpdateMessage reports as its own
        // channel and type, which the registration test checks.
        input->PostRegisterMessageType("Race Car Controls Update",
                                       CreateNetworkMessage<RaceCarControlsUpdateMessage>, 2, 14);
        channels.ApplyCommands(input->channelCommands);
        writer.InitForWrite(words, sizeof(words));
    }
    // The payload bits of one message, as Serialise writes them.
    template <class Message> int32_t PayloadBits(Message message)
    {
        // Serialise serves both directions and the stream's mode picks one, so a stream opened for
        // writing makes it a pure measurement. The scratch buffer holds 16 * 64 = 1024 bits, and
        // the longest payload measured here is 551.
        BitStream s;
        uint64_t scratch[16] = {};
        s.InitForWrite(scratch, sizeof(scratch));
        message.Serialise(s);
        return s.writePosition;
    }
    // Each call reads the same words again from the start, so one packet can be delivered twice
    // under different senders. Reading ends at the writer's bit position and not at the buffer's
    // size, which lets a test cut a packet short by moving writePosition back.
    bool Deliver(uint32_t sender = 4)
    {
        reader.InitForRead(words, sizeof(words));
        reader.writePosition = writer.writePosition;
        return channels.ReadPacket(reader, sender) == NetworkMessageChannels::kPacketRead;
    }
    // Gives null when the type has no list or the index is past its count. The cast does not check
    // the message's real class, so the caller must name the class it sent at that place. It goes
    // through NetworkMessage first because the entry holds an untyped pointer to the base.
    template <class Message> const Message* Received(uint32_t type, int32_t index)
    {
        const RecordList* list = channels.GetIncomingMessages(type);
        if (list == nullptr || index >= list->count)
            return nullptr;
        return static_cast<const Message*>(static_cast<NetworkMessage*>(list->entries[index].data));
    }
};
} // namespace race_car_messages_test

using race_car_messages_test::Link;

// Expects nine commands: one with tag 0 for the entity type, then eight with tag 1. The message
// ids are 0 and 2 to 8, so id 1 is a gap, and the type's count of 9 is the highest id plus one.
TEST(RaceCarMessageRegistry, EntityTypeThenEightMessageTypesInOrder)
{
    auto input = std::make_unique<NetworkModuleInput>();
    input->Construct();
    ASSERT_TRUE(RaceCarMessageRegistry::Register(*input));
    EXPECT_EQ(input->flags & NetworkModuleInput::kPosting, 0);
    const ModuleCommandBuffer& list = input->channelCommands;
    ASSERT_EQ(list.GetCount(), 9);
    EXPECT_EQ(list.GetTag(0), 0u);
    const auto* type = static_cast<const EntityTypeRegistration*>(list.GetEntry(0).data);
    EXPECT_STREQ(type->name, "RaceCarEntity");
    EXPECT_EQ(type->entityTypeId, 3);
    EXPECT_EQ(type->messageTypeCount, 9);
    EXPECT_EQ(type->maxIncomingMessages, 30);
    EXPECT_EQ(type->incomingBytes, 5120u);

    struct Expected
    {
        uint8_t id;
        const char* name;
        // Compared with IsReliable. Only the update with id 0 is false, and it is the message
        // whose older copy gives way to a newer one from the same sender.
        bool keepsEveryCopy;
    } expected[] = {
        {0, "Race Car Update", false},
        {2, "RaceCarStateChanged", true},
        {3, "Intial Race Car State Request", true},
        {4, "Reset Racecar Damage Request", true},
        {5, "Set Racecar Damage Request", true},
        {6, "CameraTargetChanged", true},
        {7, "CameraTargetChangedAcknowledgement", true},
        {8, "SetRaceCarWrecked", true},
    };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(list.GetTag(i + 1), 1u);
        const auto* m = static_cast<const MessageTypeRegistration*>(list.GetEntry(i + 1).data);
        EXPECT_EQ(m->entityTypeId, 3);
        EXPECT_EQ(m->messageId, expected[i].id);
        EXPECT_STREQ(m->name, expected[i].name);
        // The factory builds the class it is registered for.
        alignas(16) uint8_t memory[1024];
        // Room for exactly one message, so the first factory call below succeeds and the second
        // finds the list full.
        RecordEntry entry;
        RecordList pool;
        pool.Init(&entry, nullptr, 1, memory, sizeof(memory));
        NetworkMessage* built = m->factory(pool);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->GetChannel(), 3u);
        EXPECT_EQ(built->GetType(), expected[i].id);
        EXPECT_STREQ(built->GetName(), expected[i].name);
        EXPECT_EQ(built->IsReliable(), expected[i].keepsEveryCopy);
        // A new message has no peer. Delivery fills this in, as the round trip below shows with
        // sender 5.
        EXPECT_EQ(built->peerSlot, 0xFFFFFFFFu);
        // The three values are joined with OR, so the result is 0 only if each of them is 0.
        EXPECT_EQ(built->flags | built->recipientMask | built->handled, 0);
        // A full list gives no message.
        EXPECT_EQ(m->factory(pool), nullptr);
    }
    RaceCarControlsUpdateMessage controls;
    EXPECT_EQ(controls.GetChannel(), 2u);
    EXPECT_EQ(controls.GetType(), 14u);
    EXPECT_STREQ(controls.GetName(), "Race Car Controls Update");
    EXPECT_FALSE(controls.IsReliable());
}

TEST(RaceCarMessagesWire, PayloadBitCounts)
{
    Link link;
    RaceCarUpdateMessage update;
    EXPECT_EQ(update.state.time, 0u);
    EXPECT_EQ(link.PayloadBits(update), 297);
    // A full update adds 551 - 297 = 254 bits to the short form.
    update.state.full = 1;
    EXPECT_EQ(link.PayloadBits(update), 551);
    // The listed widths: 32 + 32 + 2 + 1 + 3 + 4 + 1 + 1 + 1.
    EXPECT_EQ(link.PayloadBits(RaceCarStateChangedMessage()), 77);
    // A request without fields has an empty payload: its ids in the packet say everything.
    EXPECT_EQ(link.PayloadBits(InitialRaceCarStateRequestMessage()), 0);
    EXPECT_EQ(link.PayloadBits(ResetRaceCarDamageRequestMessage()), 0);
    EXPECT_EQ(link.PayloadBits(SetRaceCarDamageRequestMessage()), 32);
    EXPECT_EQ(link.PayloadBits(SetRaceCarWreckedMessage()), 32);
    EXPECT_EQ(link.PayloadBits(CameraTargetChangedMessage()), 64);
    EXPECT_EQ(link.PayloadBits(CameraTargetChangedAcknowledgementMessage()), 64);
    // 2 + 1 + 4 + 5 + 4 + 4 = 20, the widths that the controls test below reads one by one.
    EXPECT_EQ(link.PayloadBits(RaceCarControlsUpdateMessage()), 20);
}

TEST(RaceCarMessagesWire, StateChangedRoundTripAndPartBits)
{
    Link link;
    RaceCarStateChangedMessage sent;
    // partBits is given five set bits, 0x1F, but travels in four, so the receiver must see 0xF.
    sent.state = RaceCarNetState{-7, 123456, 2, 1, 4, 0x1F, 1, 1, 1};
    // With true the message opens the packet and its ids start at bit 0. Later messages pass false
    // and have a 1 bit in front, which tells the reader that another message follows.
    ASSERT_TRUE(link.channels.WriteMessage(link.writer, sent, true));
    ASSERT_TRUE(NetworkMessageChannels::EndPacket(link.writer));
    // Entity type in 3 bits (0..6), message id in 4 bits (0..9), then the payload.
    EXPECT_EQ(link.words[0] & 0x7, 3u);
    EXPECT_EQ((link.words[0] >> 3) & 0xF, 2u);
    // A whole signed value goes as its distance from the smallest: -7 is 0x7FFFFFF9.
    EXPECT_EQ(uint32_t(link.words[0] >> 7), 0x7FFFFFF9u);
    ASSERT_TRUE(link.Deliver(5));
    const auto* got = link.Received<RaceCarStateChangedMessage>(3, 0);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->state.vehicleId, -7);
    EXPECT_EQ(got->state.colourId, 123456);
    EXPECT_EQ(got->state.engineState, 2u);
    EXPECT_EQ(got->state.headlights, 1u);
    EXPECT_EQ(got->state.sirenPattern, 4u);
    EXPECT_EQ(got->state.partBits, 0xF);
    EXPECT_EQ(got->state.isPresent, 1);
    EXPECT_EQ(got->state.siren, 1);
    EXPECT_EQ(got->state.hornActive, 1);
    EXPECT_EQ(got->peerSlot, 5u);
    EXPECT_EQ(got->flags & NetworkMessage::kTargetSet, 1);
}

TEST(RaceCarMessagesWire, ControlsFieldOrderAndPrecisions)
{
    RaceCarControlsUpdateMessage sent;
    sent.controls = RaceCarControlsState{0.5f, 1.0f, 0.4f, -1.0f, 1.5f, 1};
    uint64_t word = 0;
    BitStream s;
    s.InitForWrite(&word, sizeof(word));
    sent.Serialise(s);
    // control2 (2 bits) = 0.4 / 0.4 -> 1; flag 1; control4 (4) = 15; control3 (5) = 0;
    // control0 (4) = 0.5 / 0.1 -> 5; control1 (4) = 10.
    EXPECT_EQ(word & 0x3, 1u);
    EXPECT_EQ((word >> 2) & 0x1, 1u);
    EXPECT_EQ((word >> 3) & 0xF, 15u);
    EXPECT_EQ((word >> 7) & 0x1F, 0u);
    EXPECT_EQ((word >> 12) & 0xF, 5u);
    EXPECT_EQ((word >> 16) & 0xF, 10u);

    BitStream r;
    r.InitForRead(&word, sizeof(word));
    RaceCarControlsUpdateMessage got;
    got.Serialise(r);
    EXPECT_NEAR(got.controls.control0, 0.5f, 0.05f);
    EXPECT_NEAR(got.controls.control1, 1.0f, 0.05f);
    // control2 moves in steps of 0.4, so rounding may shift it by up to 0.2. control0, control1
    // and control4 have steps of 0.1 and are held to 0.05.
    EXPECT_NEAR(got.controls.control2, 0.4f, 0.2f);
    EXPECT_NEAR(got.controls.control3, -1.0f, 0.05f);
    EXPECT_NEAR(got.controls.control4, 1.5f, 0.05f);
    EXPECT_EQ(got.controls.controlFlag, 1);
    EXPECT_TRUE(got.IsValid());
    got.controls.control3 = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(got.IsValid());
    got.controls.control3 = 0.0f;
    got.controls.control4 = std::numeric_limits<float>::quiet_NaN(); // the fifth float is not checked
    EXPECT_TRUE(got.IsValid());
}

TEST(RaceCarMessagesWire, RawWordsEntityReferencesAndUpdatesInOnePacket)
{
    Link link;
    SetRaceCarDamageRequestMessage damage;
    damage.damageLevel = 0.75f; // 0x3F400000
    SetRaceCarWreckedMessage wreck;
    wreck.wreckState = 5;
    CameraTargetChangedMessage camera;
    camera.targetPlayerSlot = 6;
    RaceCarUpdateMessage update;
    update.state.full = 1;
    update.state.time = 99;
    update.state.driveState = 4;
    ASSERT_TRUE(link.channels.WriteMessage(link.writer, damage, true));
    // Damage: 7 bits of ids, then the float's bytes low first.
    EXPECT_EQ(uint32_t(link.words[0] >> 7), 0x3F400000u);
    ASSERT_TRUE(link.channels.WriteMessage(link.writer, wreck, false));
    ASSERT_TRUE(link.channels.WriteMessage(link.writer, camera, false));
    ASSERT_TRUE(link.channels.WriteMessage(link.writer, update, false));
    ASSERT_TRUE(NetworkMessageChannels::EndPacket(link.writer));
    // 7 + 32, then three times 1 + 7 + payload, then the end bit.
    EXPECT_EQ(link.writer.writePosition, 39 + 40 + 72 + 559 + 1);
    ASSERT_TRUE(link.Deliver());
    // The four messages keep their packet order in the list, which is why the indices 0 to 3 below
    // match the order of the WriteMessage calls.
    ASSERT_EQ(link.channels.GetIncomingMessages(3)->count, 4);
    EXPECT_EQ(link.Received<SetRaceCarDamageRequestMessage>(3, 0)->damageLevel, 0.75f);
    EXPECT_EQ(link.Received<SetRaceCarWreckedMessage>(3, 1)->wreckState, 5u);
    EXPECT_EQ(link.Received<CameraTargetChangedMessage>(3, 2)->targetPlayerSlot, 6u);
    const auto* u = link.Received<RaceCarUpdateMessage>(3, 3);
    EXPECT_EQ(u->state.time, 99u);
    EXPECT_EQ(u->state.driveState, 4u);
}

// One bad message spoils the packet it came in. Each case puts a good request first, so a count of
// 0 proves that messages already read are taken back and not merely that reading stopped.
TEST(RaceCarMessagesWire, BadPacketsAreDiscardedWhole)
{
    struct Case
    {
        const char* what;
        uint32_t messageId; // sent after one good message
        bool rawId;
    } cases[] = {
        {"id 1 has no factory", 1, true},
        {"id 9 is past the type's messages", 9, true},
        {"id 15 is past the type's messages", 15, true},
    };
    for (const Case& c : cases)
    {
        Link link;
        InitialRaceCarStateRequestMessage request;
        ASSERT_TRUE(link.channels.WriteMessage(link.writer, request, true));
        // The bad header is written by hand: a 1 bit for a further message, entity type 3 in three
        // bits, the message id in four, and a 0 bit to end the packet.
        link.writer.WriteBits(1, 1);
        link.writer.WriteBits(3, 3);
        link.writer.WriteBits(c.messageId, 4);
        link.writer.WriteBits(0, 1);
        EXPECT_FALSE(link.Deliver()) << c.what;
        EXPECT_EQ(link.channels.GetIncomingMessages(3)->count, 0) << c.what;
    }

    // Messages that are not valid: a vehicle id of 0, a damage level that is not a number.
    Link zero;
    InitialRaceCarStateRequestMessage request;
    RaceCarStateChangedMessage noVehicle;
    ASSERT_TRUE(zero.channels.WriteMessage(zero.writer, request, true));
    ASSERT_TRUE(zero.channels.WriteMessage(zero.writer, noVehicle, false));
    NetworkMessageChannels::EndPacket(zero.writer);
    EXPECT_FALSE(zero.Deliver());
    EXPECT_EQ(zero.channels.GetIncomingMessages(3)->count, 0);

    // Infinity is refused as well as NaN, so a damage level has to be finite to be accepted.
    for (float level : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        Link nan;
        SetRaceCarDamageRequestMessage damage;
        damage.damageLevel = level;
        ASSERT_TRUE(nan.channels.WriteMessage(nan.writer, damage, true));
        NetworkMessageChannels::EndPacket(nan.writer);
        EXPECT_FALSE(nan.Deliver());
        EXPECT_EQ(nan.channels.GetIncomingMessages(3)->count, 0);
    }

    // A packet cut short.
    Link cut;
    RaceCarUpdateMessage update;
    ASSERT_TRUE(cut.channels.WriteMessage(cut.writer, update, true));
    // The packet holds 7 + 297 = 304 bits, so taking off 10 leaves 294 and the payload runs out
    // before its last fields.
    cut.writer.writePosition -= 10;
    EXPECT_FALSE(cut.Deliver());
    EXPECT_EQ(cut.channels.GetIncomingMessages(3)->count, 0);
}

TEST(RaceCarMessagesWire, OnlyTheNewestUpdateFromOneSenderIsKept)
{
    Link link;
    RaceCarUpdateMessage first;
    first.state.time = 10;
    RaceCarUpdateMessage second;
    second.state.time = 20;
    ASSERT_TRUE(link.channels.WriteMessage(link.writer, first, true));
    ASSERT_TRUE(link.channels.WriteMessage(link.writer, second, false));
    NetworkMessageChannels::EndPacket(link.writer);
    ASSERT_TRUE(link.Deliver(2));
    ASSERT_EQ(link.channels.GetIncomingMessages(3)->count, 1);
    EXPECT_EQ(link.Received<RaceCarUpdateMessage>(3, 0)->state.time, 20u);
    // Another sender's update is a message of its own.
    ASSERT_TRUE(link.Deliver(3));
    // The second delivery brings both updates again, but under sender 3. They shrink to one
    // message for that sender, so the count goes from 1 to 2 and not to 3.
    EXPECT_EQ(link.channels.GetIncomingMessages(3)->count, 2);
}

TEST(RaceCarMessageSend, AFullPoolDropsTheMessage)
{
    auto input = std::make_unique<NetworkModuleInput>();
    input->Construct();
    SetRaceCarWreckedMessage wreck;
    wreck.wreckState = 3;
    wreck.recipientMask = 0xFF;
    ASSERT_TRUE(SendRaceCarMessage(*input, wreck));
    const ModuleCommandBuffer& pool = input->outgoingMessages;
    ASSERT_EQ(pool.GetCount(), 1);
    // The pool holds a copy with its own class intact, so the derived field and the virtual name
    // can be read from it.
    const auto* copy = static_cast<const SetRaceCarWreckedMessage*>(
        static_cast<const NetworkMessage*>(pool.GetEntry(0).data));
    EXPECT_EQ(copy->wreckState, 3u);
    EXPECT_EQ(copy->recipientMask, 0xFF);
    EXPECT_STREQ(copy->GetName(), "SetRaceCarWrecked");
    EXPECT_EQ(input->flags & NetworkModuleInput::kPosting, 0);
    // Fills the pool until a send is refused: one message is already in it, and 99 more bring it
    // to the limit of 100. The send after the loop shows that a refusal leaves the count alone.
    while (SendRaceCarMessage(*input, wreck))
    {
    }
    EXPECT_EQ(pool.GetCount(), 100);
    EXPECT_FALSE(SendRaceCarMessage(*input, wreck));
    EXPECT_EQ(pool.GetCount(), 100);
}
