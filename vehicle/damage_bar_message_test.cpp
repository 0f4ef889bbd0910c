// The damage-bar message on the wire: field order, ranges and what a receiver accepts.
#include "vehicle/damage_bar_message.h"

#include "network/bit_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace damage_bar_message_test
{
// A message that passes IsValid with several fields on a bound: extraB 1, kind -1 and extraWord 6
// are ends of their ranges.
OnPlayerSetDamageBarMessage Sample()
{
    OnPlayerSetDamageBarMessage m;
    m.damage = 0.42f;
    m.extraA = 0.1f;
    m.extraB = 1.0f;
    m.wreckState = 4;
    m.attacker = 3;
    m.amount = 37.0f;
    m.kind = -1;
    m.extraWord = 6;
    return m;
}

TEST(DamageBarMessageTest, RoundTripsInOneHundredAndTwoBits)
{
    uint64_t words[4] = {};
    BitStream out;
    out.InitForWrite(words, sizeof words);
    OnPlayerSetDamageBarMessage sent = Sample();
    sent.Serialise(out);
    ASSERT_EQ(out.error, 0);
    // Three floats of 7 bits, the 64-bit reference, 7 bits of amount, 4 of kind, 3 and 3.
    EXPECT_EQ(out.writePosition, 102);

    BitStream in;
    // The reader gets whole bytes: 102 bits round up to (102 + 7) / 8 = 13.
    in.InitForRead(words, (out.writePosition + 7) / 8);
    OnPlayerSetDamageBarMessage got;
    got.Serialise(in);
    ASSERT_EQ(in.error, 0);
    // An accuracy of 0.005 means steps of 0.01, so a value may move by up to half a step; 1.0 and
    // 37 fall on a step and come back exactly.
    EXPECT_NEAR(got.damage, 0.42f, 0.005f);
    EXPECT_NEAR(got.extraA, 0.1f, 0.005f);
    EXPECT_EQ(got.extraB, 1.0f);
    EXPECT_EQ(got.attacker, 3);
    EXPECT_EQ(got.amount, 37.0f);
    EXPECT_EQ(got.kind, -1);
    EXPECT_EQ(got.extraWord, 6u);
    EXPECT_EQ(got.wreckState, 4);
    EXPECT_TRUE(got.IsValid());
}

// Fields fill the words from the lowest bit up: three 7-bit codes at bits 0, 7 and 14, then the
// reference at bits 21 to 84, which crosses into the second word. A change of order or width in
// Serialise moves the later offsets.
TEST(DamageBarMessageTest, FieldsGoInTheirOrder)
{
    uint64_t words[4] = {};
    BitStream out;
    out.InitForWrite(words, sizeof words);
    OnPlayerSetDamageBarMessage m = Sample();
    m.damage = 1.0f;  // code 100
    m.extraA = 0.0f;  // code 0
    m.extraB = 0.01f; // code 1
    m.Serialise(out);
    EXPECT_EQ(words[0] & 0x7F, 100u);
    EXPECT_EQ((words[0] >> 7) & 0x7F, 0u);
    EXPECT_EQ((words[0] >> 14) & 0x7F, 1u);
    EXPECT_EQ((words[0] >> 21) & 0xFF, 3u) << "the attacker's id follows";
    // amount 37 / (2 x 0.5) = code 37 after the 64 reference bits (bit 85).
    EXPECT_EQ((words[1] >> 21) & 0x7F, 37u);
    EXPECT_EQ((words[1] >> 28) & 0xF, 0u) << "kind -1 is code 0";
    EXPECT_EQ((words[1] >> 32) & 0x7, 6u);
    EXPECT_EQ((words[1] >> 35) & 0x7, 4u);
}

TEST(DamageBarMessageTest, ReceiverRefusesValuesNoSenderMakes)
{
    // The wreck state's three bits can carry 7.
    uint64_t words[4] = {};
    BitStream out;
    out.InitForWrite(words, sizeof words);
    OnPlayerSetDamageBarMessage m = Sample();
    m.Serialise(out);
    // The wreck state starts at bit 99, which is bit 35 of the second word. The sample's 4 sets
    // one of its three bits; or-ing in 7 sets them all.
    words[1] |= uint64_t(7) << 35;
    BitStream in;
    in.InitForRead(words, (out.writePosition + 7) / 8);
    OnPlayerSetDamageBarMessage got;
    got.Serialise(in);
    // The read passes the 7 on unclamped, so the refusal rests on IsValid.
    EXPECT_EQ(got.wreckState, 7);
    EXPECT_FALSE(got.IsValid());

    struct Case
    {
        const char* what;
        void (*spoil)(OnPlayerSetDamageBarMessage&);
    };
    // Each entry spoils one field of an otherwise valid sample, so a refusal can come from that
    // field only.
    const Case cases[] = {
        {"kind 10", [](OnPlayerSetDamageBarMessage& x) { x.kind = 10; }},
        {"kind -2", [](OnPlayerSetDamageBarMessage& x) { x.kind = -2; }},
        {"extra word 7", [](OnPlayerSetDamageBarMessage& x) { x.extraWord = 7; }},
        {"NaN damage", [](OnPlayerSetDamageBarMessage& x) { x.damage = std::nanf(""); }},
        {"infinite amount",
         [](OnPlayerSetDamageBarMessage& x) { x.amount = std::numeric_limits<float>::infinity(); }},
        {"extra A above 1", [](OnPlayerSetDamageBarMessage& x) { x.extraA = 1.5f; }},
    };
    for (const Case& c : cases)
    {
        OnPlayerSetDamageBarMessage x = Sample();
        c.spoil(x);
        EXPECT_FALSE(x.IsValid()) << c.what;
    }
    // The sample already holds the low end of kind and the high end of extraWord; the opposite
    // ends and the top wreck state show that the bounds are inclusive.
    OnPlayerSetDamageBarMessage edge = Sample();
    edge.kind = 9;
    edge.wreckState = 6;
    edge.extraWord = 0;
    EXPECT_TRUE(edge.IsValid());
}

TEST(DamageBarMessageTest, FactoryBuildsOnlyInEnoughMemory)
{
    // The native class is larger than 44 bytes: a list with no more room gives no message.
    alignas(16) unsigned char small[44];
    RecordEntry smallEntry;
    RecordList tight;
    tight.Init(&smallEntry, nullptr, 1, small, sizeof small);
    EXPECT_EQ(CreateDamageBarMessage(tight), nullptr);

    // Room for one message and 16 bytes over, with a single entry, so a second message lacks both
    // an entry and the bytes.
    alignas(16) unsigned char memory[sizeof(OnPlayerSetDamageBarMessage) + 16];
    RecordEntry entry;
    RecordList list;
    list.Init(&entry, nullptr, 1, memory, sizeof memory);
    NetworkMessage* built = CreateDamageBarMessage(list);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->GetChannel(), OnPlayerSetDamageBarMessage::kEntityType);
    EXPECT_EQ(built->GetType(), uint32_t(OnPlayerSetDamageBarMessage::kMessageId));
    EXPECT_STREQ(built->GetName(), "OnPlayerSetDamageBarMessage");
    EXPECT_EQ(built->peerSlot, NetworkMessage::kLocalPeer);
    EXPECT_EQ(built->flags, 0);
    // This mask and the attacker of -1 below come from the class's constructor and initialisers,
    // so they show a constructed object rather than bare memory.
    EXPECT_EQ(built->recipientMask, 0xFF) << "every peer";
    EXPECT_EQ(static_cast<OnPlayerSetDamageBarMessage*>(built)->attacker, -1);
    EXPECT_EQ(CreateDamageBarMessage(list), nullptr) << "a full list gives no message";
}
} // namespace damage_bar_message_test
