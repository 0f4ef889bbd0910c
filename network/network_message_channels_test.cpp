// The channel table of the game messages: registration, building received messages in place and
// reading whole packets into the incoming lists.
#include "network/network_message_channels.h"

#include "network/bit_stream.h"
#include "network/network_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace network_message_channels_test
{
// A value in [0, 1000]; 999 is never valid.
template <uint32_t Channel, uint32_t Type, bool Reliable> class Value final : public NetworkMessage
{
public:
    uint32_t GetChannel() const override { return Channel; }
    uint32_t GetType() const override { return Type; }
    const char* GetName() const override { return "Value"; }
    // A write packs the value into the fewest bits that cover 0..1000, which is 10, and the packet
    // tests count on that width.
    void Serialise(BitStream& s) override { s.SerialiseRangedUInt(value, 0, 1000); }
    // 999 lies inside the wire range, so it is written and read without a stream error and is
    // refused only by this check. That is how a test reaches the invalid message outcome.
    bool IsValid() const override { return value != 999; }
    bool IsReliable() const override { return Reliable; }
    uint32_t value = 0;
};
using Reliable1 = Value<1, 0, true>;
using Update1 = Value<1, 1, false>;
using Reliable2 = Value<2, 0, true>;

// Channel 1: three types (the third never registered), room for 3 messages. Channel 2: two
// types, room for 4.
struct Table
{
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    NetworkMessageChannels channels{6};
    Table()
    {
        input->Construct();
        // The numbers are the channel id, its count of message types, its room in messages and its
        // bytes. Type ids here run 0..2, and type 2 is left without a factory for the tests that
        // need such a gap.
        input->PostCreateChannel("One", 1, 3, 3, 256);
        input->PostRegisterMessageType("Reliable", CreateNetworkMessage<Reliable1>, 1, 0);
        input->PostRegisterMessageType("Update", CreateNetworkMessage<Update1>, 1, 1);
        input->PostCreateChannel("Two", 2, 2, 4, 256);
        input->PostRegisterMessageType("Reliable", CreateNetworkMessage<Reliable2>, 2, 0);
        // Posting only records commands; the channels change here. A channel's creation has to
        // come before its types in the list, because a type for an inactive channel is not stored.
        channels.ApplyCommands(input->channelCommands);
    }
    int32_t Count(uint32_t channel) const { return channels.GetIncomingMessages(channel)->count; }
    uint32_t ValueAt(uint32_t channel, int32_t i) const
    {
        return static_cast<const Reliable1*>(channels.GetIncomingMessages(channel)->entries[i].data)->value;
    }
};

// A packet as a sender writes it.
struct Packet
{
    uint64_t words[16] = {};
    BitStream out;
    bool first = true;
    explicit Packet() { out.InitForWrite(words, sizeof words); }
    // Clears first after the message, so the second and later ones get the leading 1 bit.
    // Returning the packet lets calls be chained in wire order.
    template <class M> Packet& Add(const NetworkMessageChannels& channels, uint32_t value)
    {
        M m;
        m.value = value;
        EXPECT_TRUE(channels.WriteMessage(out, m, first));
        first = false;
        return *this;
    }
    // Writes the end bit into the packet itself, so the write position moves and it is called once
    // per packet. Pass false to leave the list open.
    BitStream Reader(bool end = true)
    {
        if (end)
            NetworkMessageChannels::EndPacket(out);
        BitStream in;
        // Rounds up to whole bytes: 27 bits give 4 bytes, so the reader may also see up to 7
        // padding bits after the last one written.
        in.InitForRead(words, (out.writePosition + 7) / 8);
        return in;
    }
};

TEST(NetworkMessageChannels, RegistrationKeepsTheFirstChannelAndOnlyWholeTypes)
{
    Table t;
    NetworkModuleInput& in = *t.input;
    // Without the reset the table's own five commands would be applied a second time along with
    // the new ones.
    in.channelCommands.list.Reset();
    // A second creation of channel 1 with other counts changes nothing.
    in.PostCreateChannel("Again", 1, 9, 30, 8192);
    // Types that would leave a hole a packet could reach are not stored.
    in.PostRegisterMessageType("Inactive", CreateNetworkMessage<Reliable1>, 3, 0);
    in.PostRegisterMessageType("Past the table", CreateNetworkMessage<Reliable1>, 6, 0);
    // With a count of 3 the valid type ids are 0..2, so 3 is the first one outside.
    in.PostRegisterMessageType("Type = count", CreateNetworkMessage<Reliable1>, 1, 3);
    in.PostRegisterMessageType("No factory", nullptr, 2, 1);
    // Channel 6 lies past the table of six.
    in.PostCreateChannel("Six", 6, 1, 4, 256);
    t.channels.ApplyCommands(in.channelCommands);

    const NetworkMessageChannel* one = t.channels.FindChannel(1);
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one->name, "One");
    EXPECT_EQ(one->index, 1);
    // Still 3 types and room for 3 messages, not the 9 and 30 of the second creation.
    EXPECT_EQ(t.channels.GetMessageTypeCount(1), 3u);
    EXPECT_EQ(t.channels.GetIncomingMessages(1)->capacity, 3);
    EXPECT_STREQ(t.channels.FindChannel(2)->name, "Two");
    EXPECT_FALSE(t.channels.IsChannelActive(0));
    EXPECT_TRUE(t.channels.IsChannelActive(1));
    EXPECT_TRUE(t.channels.IsChannelActive(2));
    EXPECT_FALSE(t.channels.IsChannelActive(3));
    EXPECT_FALSE(t.channels.IsChannelActive(6));
    EXPECT_EQ(t.channels.CreateMessage(3, 0, 0, false), nullptr);
    EXPECT_EQ(t.channels.CreateMessage(1, 2, 0, false), nullptr) << "never registered";
    EXPECT_EQ(t.channels.CreateMessage(1, 3, 0, false), nullptr);
    EXPECT_EQ(t.channels.CreateMessage(2, 1, 0, false), nullptr) << "null factory";
    // None of the refused creations above may have taken an entry on its way to returning null.
    EXPECT_EQ(t.Count(1) + t.Count(2), 0);
    NetworkMessage* m = t.channels.CreateMessage(1, 0, 0, false);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetType(), 0u) << "the first registration's factory";
}

TEST(NetworkMessageChannels, CommandsBeforeInitAreIgnoredAndInitHappensOnce)
{
    auto input = std::make_unique<NetworkModuleInput>();
    input->Construct();
    input->PostCreateChannel("One", 1, 3, 3, 256);
    NetworkMessageChannels channels;
    channels.ApplyCommands(input->channelCommands);
    EXPECT_FALSE(channels.IsInitialised());
    EXPECT_FALSE(channels.IsChannelActive(1));
    channels.Init(nullptr, 6);
    channels.Init(nullptr, 2); // the second call changes nothing
    EXPECT_EQ(channels.GetChannelCount(), 6u);
    // The input is not posted again: the commands ignored before Init are still in the list, and
    // applying the same list now takes effect.
    channels.ApplyCommands(input->channelCommands);
    EXPECT_TRUE(channels.IsChannelActive(1));
    channels.Release();
    EXPECT_FALSE(channels.IsChannelActive(1));
    EXPECT_EQ(channels.GetChannelCount(), 0u);
}

TEST(NetworkMessageChannels, ReuseHandsBackTheSendersListedMessageOfThatType)
{
    Table t;
    NetworkMessage* first = t.channels.CreateMessage(1, 1, 4, true);
    ASSERT_NE(first, nullptr);
    // A new message starts as a reused one starts again: local, no target, no recipients, not
    // acted on.
    EXPECT_EQ(first->peerSlot, NetworkMessage::kLocalPeer);
    EXPECT_EQ(first->flags, 0);
    EXPECT_EQ(first->recipientMask, 0);
    EXPECT_EQ(first->handled, 0);
    // CreateMessage takes the sender slot but leaves peerSlot local, so the caller sets the
    // target. This puts sender 4 on the message before that sender's message is asked for again.
    // The two fields after it are dirtied to show that reuse resets them.
    first->SetTarget(4);
    first->recipientMask = 0xFF;
    first->handled = 1;
    EXPECT_EQ(t.channels.CreateMessage(1, 1, 4, true), first);
    EXPECT_EQ(first->peerSlot, NetworkMessage::kLocalPeer) << "initialised again";
    EXPECT_EQ(first->flags, 0);
    EXPECT_EQ(first->recipientMask, 0);
    EXPECT_EQ(first->handled, 0);
    EXPECT_EQ(t.Count(1), 1);
    // The reuse above made the message local again, so sender 4 has to be set once more for the
    // last reuse to find it.
    first->SetTarget(4);
    EXPECT_NE(t.channels.CreateMessage(1, 1, 5, true), first) << "another sender";
    EXPECT_NE(t.channels.CreateMessage(1, 1, 4, false), first) << "without reuse";
    // The list went from 1 message to 2 with sender 5 and to 3 without reuse, which is the
    // capacity of channel 1. The next new message therefore gets null, while a reused one takes
    // the place it already has.
    EXPECT_EQ(t.Count(1), 3);
    EXPECT_EQ(t.channels.CreateMessage(1, 0, 4, false), nullptr) << "the list is full";
    EXPECT_EQ(t.channels.CreateMessage(1, 1, 4, true), first) << "reuse needs no room";
}

TEST(NetworkMessageChannels, SaveAndRestoreCoverEveryActiveList)
{
    Table t;
    ASSERT_NE(t.channels.CreateMessage(1, 0, 0, false), nullptr);
    // One call marks the state of both channels: one message in channel 1 and none in channel 2.
    // The restore must go back to exactly that, also for a list that was empty.
    t.channels.SaveIncoming();
    const int32_t used1 = t.channels.GetIncomingMessages(1)->used;
    ASSERT_NE(t.channels.CreateMessage(1, 0, 0, false), nullptr);
    ASSERT_NE(t.channels.CreateMessage(2, 0, 0, false), nullptr);
    t.channels.RestoreIncoming();
    EXPECT_EQ(t.Count(1), 1);
    // The count alone would not show record bytes that were never given back, so the used bytes
    // are compared too.
    EXPECT_EQ(t.channels.GetIncomingMessages(1)->used, used1);
    EXPECT_EQ(t.Count(2), 0);
    EXPECT_EQ(t.channels.GetIncomingMessages(2)->used, 0);
    t.channels.ClearIncoming();
    EXPECT_EQ(t.Count(1), 0);
    EXPECT_EQ(t.channels.GetIncomingMessages(1)->used, 0);
}

TEST(NetworkMessageChannels, PacketWireFormat)
{
    Table t;
    Packet p;
    // Channel 1 in [0, 6]: 3 bits; type 1 in [0, 3]: 2 bits; the value in 10 bits.
    p.Add<Update1>(t.channels, 5).Add<Reliable2>(t.channels, 700);
    BitStream in = p.Reader();
    // Fields fill the word from the lowest bit up: channel 1 in bits 0..2, type 1 in bits 3..4 and
    // the value 5 in bits 5..14, which makes 15 bits.
    const uint64_t first = 1 | 1 << 3 | 5 << 5;
    // The leading 1 is the continuation bit and moves each field up by one: channel 2 from bit 1,
    // type 0 from bit 4 and the value 700 from bit 6, 16 bits in all.
    const uint64_t second = 1 | uint64_t(2) << 1 | uint64_t(0) << 4 | uint64_t(700) << 6;
    EXPECT_EQ(p.out.writePosition, 32) << "15 bits, then 16 with the continuation bit, then the end bit";
    // The second message starts at bit 15, right after the first. The end bit at position 31 is 0
    // and so adds nothing to the expected word.
    EXPECT_EQ(p.words[0], first | second << 15);
    ASSERT_EQ(t.channels.ReadPacket(in, 3, true), NetworkMessageChannels::kPacketRead);
    ASSERT_EQ(t.Count(1), 1);
    ASSERT_EQ(t.Count(2), 1);
    const auto* got = static_cast<const NetworkMessage*>(t.channels.GetIncomingMessages(2)->entries[0].data);
    // The sender is not in the packet: it is the slot 3 given to ReadPacket, which becomes the
    // message's target.
    EXPECT_EQ(got->GetPeerIndex(), 3);
    EXPECT_EQ(got->flags & NetworkMessage::kTargetSet, NetworkMessage::kTargetSet);
    EXPECT_EQ(t.ValueAt(1, 0), 5u);
    EXPECT_EQ(t.ValueAt(2, 0), 700u);
}

TEST(NetworkMessageChannels, UnreliableUpdatesReplaceOlderOnesReliableOnesStay)
{
    struct Case
    {
        const char* name;
        bool reliable;
        int32_t count;
        uint32_t last;
    };
    const Case cases[] = {
        {"unreliable", false, 1, 20},
        {"reliable", true, 2, 20},
    };
    for (const Case& c : cases)
    {
        Table t;
        Packet p;
        // Two updates of one type in a single packet. As unreliable the 20 takes the place of the
        // 10 and one message is left; as reliable both stay, with the 20 as the last entry.
        p.Add<Update1>(t.channels, 10).Add<Update1>(t.channels, 20);
        BitStream in = p.Reader();
        // The flag describes the packet, not the message class: Update1 reports itself as
        // unreliable in both cases, yet its copies are kept when the packet is reliable.
        EXPECT_EQ(t.channels.ReadPacket(in, 2, c.reliable), NetworkMessageChannels::kPacketRead) << c.name;
        ASSERT_EQ(t.Count(1), c.count) << c.name;
        EXPECT_EQ(t.ValueAt(1, c.count - 1), c.last) << c.name;
        // A second packet of the same sender in the same frame: the same again.
        Packet q;
        q.Add<Update1>(t.channels, 30);
        BitStream again = q.Reader();
        EXPECT_EQ(t.channels.ReadPacket(again, 2, c.reliable), NetworkMessageChannels::kPacketRead) << c.name;
        // The reliable case now lists 10, 20 and 30, which fills the three places of channel 1
        // exactly. One more would turn the outcome into a retry.
        EXPECT_EQ(t.Count(1), c.reliable ? 3 : 1) << c.name;
    }
}

TEST(NetworkMessageChannels, AFailedPacketLeavesNoMessageInAnyList)
{
    struct Case
    {
        const char* name;
        NetworkMessageChannels::PacketOutcome outcome;
    };
    // Every packet starts with a good message of channel 2 and then goes wrong.
    const Case cases[] = {
        {"second message invalid", NetworkMessageChannels::kPacketDropped},
        {"second message cut short", NetworkMessageChannels::kPacketDropped},
        {"unknown channel", NetworkMessageChannels::kPacketDropped},
        {"type equal to the count", NetworkMessageChannels::kPacketDropped},
        {"type without a factory", NetworkMessageChannels::kPacketDropped},
        {"no continuation bit", NetworkMessageChannels::kPacketDropped},
        {"incoming list full", NetworkMessageChannels::kPacketRetry},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        Table t;
        // One message already listed in each channel from an earlier packet.
        ASSERT_NE(t.channels.CreateMessage(1, 0, 0, false), nullptr);
        ASSERT_NE(t.channels.CreateMessage(2, 0, 0, false), nullptr);
        // The lists start with one message each, so a failed packet must return them to this
        // state; simply clearing them would fail the checks below.
        const int32_t used1 = t.channels.GetIncomingMessages(1)->used;
        const int32_t used2 = t.channels.GetIncomingMessages(2)->used;
        Packet p;
        p.Add<Reliable2>(t.channels, 1);
        bool end = true;
        // The numbers are positions in the cases table, so its rows and these labels must keep the
        // same order.
        switch (i)
        {
        case 0:
            p.Add<Reliable1>(t.channels, 999);
            break;
        case 1:
            p.Add<Reliable1>(t.channels, 5);
            // The second message takes 16 bits: 6 for the continuation bit, channel and type, and
            // 10 for the value. Twelve remain, so the value has only 6 of its 10 bits.
            p.out.writePosition -= 4; // the value's last bits never arrived
            end = false;
            break;
        case 2:
            p.out.WriteBits(1, 1);
            // 6 is inside the wire range 0..6, so the read succeeds and the channel lookup has to
            // refuse it.
            p.out.WriteBits(6, 3);
            break;
        case 3:
            p.out.WriteBits(1, 1);
            p.out.WriteBits(1, 3);
            // The wire range of the type is 0..3 and includes the count itself, so 3 can arrive
            // although no type has that id.
            p.out.WriteBits(3, 2);
            break;
        case 4:
            p.out.WriteBits(1, 1);
            p.out.WriteBits(1, 3);
            // Type 2 is below the count of 3, so a range check lets it pass; only the empty
            // factory entry stops it.
            p.out.WriteBits(2, 2);
            break;
        case 5:
            end = false; // the packet stops where the next bit belongs
            break;
        case 6:
            // One message is already listed and channel 1 holds 3, so the first two fit and the
            // third does not. The two that fitted must go as well, since the whole packet is
            // offered again.
            p.Add<Reliable1>(t.channels, 1).Add<Reliable1>(t.channels, 2).Add<Reliable1>(t.channels, 3);
            break;
        }
        BitStream in = p.Reader(end);
        // In case 5 the first message ends at bit 15 and the reader would be given 16. The zero
        // padding bit would pass for the end bit and the packet would be accepted, so the limit is
        // set to the exact bit.
        if (i == 1 || i == 5)
            in.writePosition = p.out.writePosition; // no padding bits to read instead
        EXPECT_EQ(t.channels.ReadPacket(in, 1, true), c.outcome) << c.name;
        EXPECT_EQ(t.Count(1), 1) << c.name;
        EXPECT_EQ(t.Count(2), 1) << c.name;
        EXPECT_EQ(t.channels.GetIncomingMessages(1)->used, used1) << c.name;
        EXPECT_EQ(t.channels.GetIncomingMessages(2)->used, used2) << c.name;
    }
}

TEST(NetworkMessageChannels, IncomingListsHoldTheirRegisteredBytesScaled)
{
    // 256 bytes of the registration hold twice as many bytes here, where the header is larger.
    Table t;
    const RecordList* list = t.channels.GetIncomingMessages(1);
    // The registered 256 bytes become at least 512, and the upper bound allows one record
    // alignment of extra room on top.
    EXPECT_GE(list->byteCapacity, 512);
    EXPECT_LE(list->byteCapacity, 512 + int32_t(RecordList::kRecordAlignment));
}
} // namespace network_message_channels_test

namespace network_message_channels_test
{
// Posting copies the sender's own message into the outgoing list; the hundred-and-first of a
// frame is lost.
TEST(NetworkMessagePosting, CopiesTheWholeMessageUntilTheListIsFull)
{
    auto input = std::make_unique<NetworkModuleInput>();
    input->Construct();
    for (uint32_t i = 0; i < 100; ++i)
    {
        Update1 m;
        // Each message differs and dies at the end of its pass, so the values read back later can
        // only come from the list's own copies.
        m.value = i;
        m.recipientMask = uint8_t(1u << (i % 8));
        m.SetTarget(int32_t(i % 8));
        Update1* copy = input->PostMessage(m);
        ASSERT_NE(copy, nullptr) << i;
        EXPECT_NE(copy, &m);
    }
    Update1 late;
    EXPECT_EQ(input->PostMessage(late), nullptr);
    ASSERT_EQ(input->outgoingMessages.GetCount(), 100);
    const auto* last = static_cast<const Update1*>(input->outgoingMessages.list.entries[99].data);
    EXPECT_EQ(last->value, 99u);
    // 99 % 8 is 3, so the last message carries mask bit 3 and target 3.
    EXPECT_EQ(last->recipientMask, 1u << 3);
    EXPECT_EQ(last->GetPeerIndex(), 3);
    EXPECT_EQ(last->flags, NetworkMessage::kTargetSet);
    EXPECT_FALSE(last->IsReliable()) << "its own class, not a copy of the base";
}
} // namespace network_message_channels_test
