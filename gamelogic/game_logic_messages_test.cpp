/*
 * Pins down the wire form of the game logic messages: how many bits a message takes, what a round
 * trip gives back, which reads are refused and which contents count as valid. A typical case fills
 * a message, lets Trip write it to a word buffer and read it into a new object, then compares the
 * bit count and the fields. ReadFails feeds hand-written bits instead, to reach counts and codes
 * past a field's limit. Other cases check the registration records, the shift of times into the
 * session's clock, and posting into a module's inbox.
 */
#include "gamelogic/game_logic_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/module_directory.h"
#include "network/bit_stream.h"
#include "player/system_module.h"

namespace
{
// A message written into a stream and read back into a fresh one of the same class.
struct Trip
{
    // 64 words are 4096 bits, enough for the longest message sent through here, SetChallengePart
    // with its 1077 bits.
    uint64_t words[64] = {};
    BitStream stream;
    // Length in bits of the message written last. The next Run overwrites it, so a test compares
    // it before sending another message through the same Trip.
    int32_t bits = 0;

    // Takes the message by plain reference because the same Serialise serves both directions: the
    // stream's mode decides whether fields are stored or loaded.
    template <class Message> Message Run(Message& sent)
    {
        stream.InitForWrite(words, sizeof words);
        sent.Serialise(stream);
        EXPECT_EQ(stream.error, 0) << sent.GetName();
        bits = stream.writePosition;
        BitStream in;
        // The length is rounded up to whole bytes: 78 bits give (78 + 7) / 8 = 10 bytes, so the
        // reader may see a few bits past the message.
        in.InitForRead(words, (bits + 7) / 8);
        Message got;
        got.Serialise(in);
        EXPECT_EQ(in.error, 0) << sent.GetName();
        // The read must stop exactly where the write stopped. A field read with another width
        // would shift the fields after it, and the spare bits of the last byte could hide that
        // from the error check.
        EXPECT_EQ(in.readPosition, bits) << sent.GetName();
        return got;
    }
};

// Reads a message from hand-written bits; true when the read failed.
template <class Message> bool ReadFails(const std::vector<std::pair<uint64_t, int32_t>>& fields, Message& out)
{
    // Room for the 120 zero words added below and for the fields in front of them, which take at
    // most 132 bits in these tests.
    uint64_t words[256] = {};
    BitStream w;
    w.InitForWrite(words, sizeof words);
    // A pair is the raw code on the wire and its width in bits. A ranged field is given as its
    // distance from the smallest value, so a ChallengeUpdate value of 129, whose range begins at
    // -1, is written as 130.
    for (const auto& [value, count] : fields)
        w.WriteBits(value, count);
    // Enough zero bits after the fields that nothing fails for lack of data.
    for (int i = 0; i < 120; ++i)
        w.WriteBits(0, 64);
    BitStream in;
    in.InitForRead(words, (w.writePosition + 7) / 8);
    // The message belongs to the caller, so a test can also look at what a refused read left in
    // its fields.
    out.Serialise(in);
    return in.error != 0;
}

struct ExpectedMessage
{
    uint8_t id;
    const char* name;
    // Compared with IsReliable. The rows with false are the ids 1, 14, 17, 26 and 40.
    bool keepsEveryCopy;
};
} // namespace

TEST(GameLogicMessages, RegistrationGivesTheEntityTypeThenTheMessagesInItsOrder)
{
    auto input = std::make_unique<NetworkModuleInput>();
    input->Construct();
    ASSERT_TRUE(GameMessageRegistry::Register(*input));
    EXPECT_EQ(input->flags & NetworkModuleInput::kPosting, 0) << "the busy bit is cleared";
    // One record for the entity type and 42 for the message types.
    ASSERT_EQ(input->channelCommands.GetCount(), 43);
    EXPECT_EQ(input->channelCommands.GetTag(0), EntityTypeRegistration::kTag);
    const auto* type = static_cast<const EntityTypeRegistration*>(input->channelCommands.GetEntry(0).data);
    EXPECT_STREQ(type->name, "GameLogic");
    EXPECT_EQ(type->entityTypeId, 2);
    EXPECT_EQ(type->messageTypeCount, 42);
    EXPECT_EQ(type->maxIncomingMessages, 30);
    EXPECT_EQ(type->incomingBytes, 8192u);
    // The ids in registration order, and the names beside them.
    const uint8_t order[42] = {0,  14, 1,  2,  4,  8,  5,  6,  7,  13, 11, 12, 15, 16, 22, 23, 24, 25, 30, 18, 19,
                               20, 32, 33, 9,  3,  21, 17, 31, 26, 28, 27, 29, 10, 34, 35, 36, 37, 38, 39, 40, 41};
    RecordEntry entries[4];
    alignas(16) uint8_t pool[4096];
    for (int i = 0; i < 42; ++i)
    {
        // Entry 0 is the entity type, so message i of the order sits at i + 1.
        ASSERT_EQ(input->channelCommands.GetTag(i + 1), MessageTypeRegistration::kTag);
        const auto* m = static_cast<const MessageTypeRegistration*>(input->channelCommands.GetEntry(i + 1).data);
        EXPECT_EQ(m->entityTypeId, 2);
        EXPECT_EQ(m->messageId, order[i]) << i;
        RecordList list;
        // The list is set up afresh over the same pool on each pass, so a message made in one pass
        // must not be used in the next.
        list.Init(entries, nullptr, 4, pool, sizeof pool);
        // The object the factory builds has to report the id and name of the record it came from;
        // otherwise a received id would turn into a message of another class.
        NetworkMessage* made = m->factory(list);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetChannel(), 2u);
        EXPECT_EQ(made->GetType(), order[i]);
        EXPECT_STREQ(made->GetName(), m->name);
    }
}

TEST(GameLogicMessages, EveryIdHasItsNameAndOnlyFiveKeepTheNewestCopy)
{
    const ExpectedMessage expected[42] = {{0, "MidGameJoinInfo", true},
                                          {1, "ChallengeUpdate", false},
                                          {2, "SetChallengePart", true},
                                          {3, "TeamsSynced", true},
                                          {4, "RequestChallenge", true},
                                          {5, "StartChallenge", true},
                                          {6, "StartMidChallenge", true},
                                          {7, "StopChallenge", true},
                                          {8, "RequestStopChallenge", true},
                                          {9, "PersonalBestUpdate", true},
                                          {10, "TimeoutSyncTime", true},
                                          {11, "UpdateWorldEffect", true},
                                          {12, "WorldEffectsResync", true},
                                          {13, "SpawnNetworkCar", true},
                                          {14, "Race Car Controls Update", false},
                                          {15, "VictimRequestingBust", true},
                                          {16, "VictimBusted", true},
                                          {17, "FelonyBarUpdate", false},
                                          {18, "StartPursuit", true},
                                          {19, "EndPursuit", true},
                                          {20, "CancelCooldown", true},
                                          {21, "PlayerStatusDataMessage", true},
                                          {22, "PlayerHitWeapon", true},
                                          {23, "RequestWeapon", true},
                                          {24, "AddWeapon", true},
                                          {25, "RemoveWeaponMessage", true},
                                          {26, "HelicopterUpdate", false},
                                          {27, "HelicopterTeleported", true},
                                          {28, "HelicopterEMPed", true},
                                          {29, "EMPUpdate", true},
                                          {30, "ContractSpikeStrip", true},
                                          {31, "KillRoadBlock", true},
                                          {32, "Synchronised Event", true},
                                          {33, "Update Target Checkpoint", true},
                                          {34, "SetSelectedCarSelectVehicle", true},
                                          {35, "TrafficRestart", true},
                                          {36, "RoadChanged", true},
                                          {37, "LobbyStateChange", true},
                                          {38, "LobbyRequestTeamChangeMessage", true},
                                          {39, "LobbyAutobalanceCompleteMessage", true},
                                          {40, "UpdatePercentComplete", false},
                                          {41, "HasCrashed", true}};
    const GameMessageRegistry::Entry* entries = GameMessageRegistry::Entries();
    // A single slot, so that the second factory call for the same id finds the list full and has
    // to answer null.
    RecordEntry slots[1];
    alignas(16) uint8_t pool[4096];
    for (const ExpectedMessage& e : expected)
    {
        // The table is searched instead of indexed by id, because the registry's order need not be
        // the order of the ids.
        const GameMessageRegistry::Entry* found = nullptr;
        for (int i = 0; i < 42; ++i)
            if (entries[i].messageId == e.id)
                found = &entries[i];
        ASSERT_NE(found, nullptr) << int(e.id);
        EXPECT_STREQ(found->name, e.name);
        RecordList list;
        list.Init(slots, nullptr, 1, pool, sizeof pool);
        NetworkMessage* m = found->factory(list);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->GetName(), e.name);
        EXPECT_EQ(m->IsReliable(), e.keepsEveryCopy) << e.name;
        EXPECT_EQ(found->factory(list), nullptr) << "a full pool gives no message";
    }
}

TEST(GameLogicMessages, TheOneRecordRegistrationAppendsOnlyItsOwn)
{
    auto input = std::make_unique<NetworkModuleInput>();
    input->Construct();
    ASSERT_TRUE(GameMessageRegistry::RegisterOne(*input, 36));
    ASSERT_EQ(input->channelCommands.GetCount(), 1);
    // No entity type record is put in front here, so the message's own record is entry 0.
    EXPECT_EQ(static_cast<const MessageTypeRegistration*>(input->channelCommands.GetEntry(0).data)->messageId, 36);
    // 42 is one past the largest id, 41. The call answers false, and the count checked next shows
    // that nothing was appended.
    EXPECT_FALSE(GameMessageRegistry::RegisterOne(*input, 42));
    EXPECT_EQ(input->channelCommands.GetCount(), 1);
}

// A time is held in units of which 100000 make a tenth, and is sent as a 16-bit count of tenths:
// 150000 becomes 1 and returns as 100000. Real times stop at 65534, which leaves the code 65535 to
// stand for no time.
TEST(GameLogicMessages, ChallengeUpdateTimesInTenthsWithTheirEnds)
{
    struct Case
    {
        int64_t time;
        int64_t back;
    };
    const Case cases[] = {
        {0, 0},
        {150000, 100000},                         // truncated to whole tenths
        {6553400000, 6553400000},                 // 65534 tenths
        {6553500000, 6553400000},                 // 65535 or more is sent as 65534
        {900000000000, 6553400000},
        {GameLogicNetwork::kNoTime, GameLogicNetwork::kNoTime},
    };
    for (const Case& c : cases)
    {
        ChallengeUpdateMessage m;
        m.value = -1;
        m.count = 32;
        // Every third flag is set, so a shift by a single bit would change the pattern and be
        // noticed.
        for (uint32_t i = 0; i < 32; ++i)
            m.flags[i] = uint8_t(i % 3 == 0);
        m.times[0] = c.time;
        m.times[1] = 7 * 100000;
        Trip trip;
        const ChallengeUpdateMessage got = trip.Run(m);
        // The value takes 8 bits, the count 6, the two times 16 each and the counted flags one bit
        // each: 78 bits.
        EXPECT_EQ(trip.bits, 8 + 6 + 16 + 16 + 32);
        EXPECT_EQ(got.times[0], c.back) << c.time;
        EXPECT_EQ(got.times[1], 700000);
        EXPECT_EQ(got.value, -1);
        EXPECT_EQ(got.count, 32);
        EXPECT_EQ(std::memcmp(got.flags, m.flags, 32), 0);
    }
    ChallengeUpdateMessage top;
    // The upper end of the range, where the loop above used the lower end, -1. With a count of 0
    // no flag bits follow and 46 bits remain.
    top.value = 128;
    top.count = 0;
    Trip trip;
    EXPECT_EQ(trip.Run(top).value, 128);
    EXPECT_EQ(trip.bits, 8 + 6 + 32);
}

TEST(GameLogicMessages, ARangedValueOrCountPastWhatThePayloadHoldsIsARefusedRead)
{
    // ChallengeUpdate: value, count.
    {
        // Eight bits can hold 0 to 255, while the range -1 to 128 uses only the codes 0 to 129.
        // Code 130 is the first that must be refused.
        ChallengeUpdateMessage m;
        EXPECT_TRUE(ReadFails({{129 + 1, 8}}, m)) << "129 lies past the value range";
        // The largest count, 32, is taken. The next case sends 33, which fits the 6 bits but not
        // the 32 flags.
        ChallengeUpdateMessage n;
        EXPECT_FALSE(ReadFails({{1, 8}, {32, 6}}, n));
        EXPECT_EQ(n.count, 32);
        ChallengeUpdateMessage o;
        EXPECT_TRUE(ReadFails({{1, 8}, {33, 6}}, o));
        EXPECT_EQ(o.count, 0) << "the count is left as it was";
    }
    {
        // The count has 4 bits and could say 15, but there are 8 pairs: 8 is read and 9 is
        // refused.
        SetChallengePartMessage m;
        EXPECT_FALSE(ReadFails({{0, 32}, {7, 16}, {8, 4}}, m));
        EXPECT_EQ(m.count, 8);
        SetChallengePartMessage n;
        EXPECT_TRUE(ReadFails({{0, 32}, {7, 16}, {9, 4}}, n));
    }
    {
        // Three 32-bit numbers stand before the count, so the hand-written list has to fill them
        // first to reach it.
        StartChallengeMessage m;
        EXPECT_TRUE(ReadFails({{0, 32}, {0, 32}, {0, 32}, {15, 4}}, m));
        StartChallengeMessage n;
        EXPECT_FALSE(ReadFails({{0, 32}, {0, 32}, {0, 32}, {8, 4}}, n));
    }
    {
        // Two counts are limited here, n to 64 in 7 bits and count to 8 in 4 bits. The first two
        // cases push one of them past its end while the other is acceptable, and the last has both
        // at their top.
        StartMidChallengeMessage m;
        EXPECT_TRUE(ReadFails({{0, 32}, {0, 32}, {0, 32}, {65, 7}, {0, 4}}, m));
        StartMidChallengeMessage n;
        EXPECT_TRUE(ReadFails({{0, 32}, {0, 32}, {0, 32}, {64, 7}, {9, 4}}, n));
        StartMidChallengeMessage o;
        EXPECT_FALSE(ReadFails({{0, 32}, {0, 32}, {0, 32}, {64, 7}, {8, 4}}, o));
    }
    {
        // Reading and validity have different limits: the read takes up to 32 entries and fails at
        // 33, while IsValid already refuses 32.
        WorldEffectsResyncMessage m;
        EXPECT_TRUE(ReadFails({{33, 6}}, m));
        WorldEffectsResyncMessage n;
        EXPECT_FALSE(ReadFails({{32, 6}}, n));
        EXPECT_EQ(n.count, 32u);
        EXPECT_FALSE(n.IsValid()) << "32 entries read but are not valid";
    }
    {
        // The two 64-bit fields come first. Of the 16 codes that 4 bits can hold for kind, 11 is
        // the last accepted.
        PlayerHitWeaponMessage m;
        EXPECT_TRUE(ReadFails({{0, 64}, {0, 64}, {12, 4}}, m));
        PlayerHitWeaponMessage n;
        EXPECT_FALSE(ReadFails({{0, 64}, {0, 64}, {11, 4}}, n));
        EXPECT_EQ(n.kind, 11u);
    }
}

TEST(GameLogicMessages, SetChallengePartAndStartChallengeCarryTheirPairs)
{
    SetChallengePartMessage part;
    std::memcpy(part.head, "\x01\x02\x03\x04", 4);
    // The largest number its 16 bits can hold.
    part.part = 65535;
    part.count = 8;
    part.flag = 1;
    for (uint32_t i = 0; i < 8; ++i)
    {
        part.entities[i] = 100 + i;
        part.values[i] = 0x0123456789ABCDEFull + i;
    }
    Trip trip;
    const SetChallengePartMessage p = trip.Run(part);
    // Head 32, part 16, count 4 and flag 1, then eight pairs of two 64-bit words: 1077 bits.
    EXPECT_EQ(trip.bits, 32 + 16 + 4 + 1 + 8 * 128);
    EXPECT_EQ(std::memcmp(p.head, part.head, 4), 0);
    EXPECT_EQ(p.part, 65535u);
    EXPECT_EQ(p.flag, 1);
    // The last pair is the one compared, since a wrong width anywhere before it would have moved
    // it.
    EXPECT_EQ(p.entities[7], 107u);
    EXPECT_EQ(p.values[7], 0x0123456789ABCDEFull + 7);

    StartChallengeMessage start;
    start.challenge = -5;
    start.values[0] = INT32_MIN;
    start.values[1] = INT32_MAX;
    start.count = 3;
    start.entities[2] = 42;
    const StartChallengeMessage s = trip.Run(start);
    // Three whole 32-bit numbers, the 4-bit count and three 64-bit entities: 292 bits.
    EXPECT_EQ(trip.bits, 96 + 4 + 3 * 64);
    EXPECT_EQ(s.challenge, -5);
    EXPECT_EQ(s.values[0], INT32_MIN);
    EXPECT_EQ(s.values[1], INT32_MAX);
    EXPECT_EQ(s.entities[2], 42u);
}

TEST(GameLogicMessages, StartMidChallengeSendsEachSlotsFlags)
{
    StartMidChallengeMessage m;
    m.challenge = 9;
    m.n = 5;
    m.count = 1;
    m.entities[0] = 3;
    for (uint32_t s = 0; s < 8; ++s)
    {
        m.slotValues[s] = 1000 * s + 7;
        // Each slot gets one flag, in a column below n = 5 so that it is sent: slot 6 sets column
        // 6 % 5 = 1.
        m.slotFlags[s][s % 5] = 1;
    }
    m.flagValues[4] = 77;
    m.flagValues[5] = 88; // past n: not sent
    Trip trip;
    const StartMidChallengeMessage got = trip.Run(m);
    // The fixed numbers, both counts and one entity take 171 bits, the eight slots 21 bits each,
    // and the five flag values 64 bits each: 659. The slots are sent in full although count is 1.
    EXPECT_EQ(trip.bits, 96 + 7 + 4 + 64 + 8 * (16 + 5) + 5 * 64);
    EXPECT_EQ(got.n, 5u);
    for (uint32_t s = 0; s < 8; ++s)
    {
        EXPECT_EQ(got.slotValues[s], 1000 * s + 7);
        EXPECT_EQ(std::memcmp(got.slotFlags[s], m.slotFlags[s], 5), 0) << s;
    }
    EXPECT_EQ(got.flagValues[4], 77u);
    // The sixth value was never on the wire, so the new message still has the zero it started
    // with.
    EXPECT_EQ(got.flagValues[5], 0u);
}

TEST(GameLogicMessages, WorldEffectsResyncAndItsValidity)
{
    WorldEffectsResyncMessage m;
    m.count = 2;
    m.entries[0] = {0.3f, 0xFFFFFFFFu, -4};
    m.entries[1] = {8.0f, 5, 6};
    Trip trip;
    const WorldEffectsResyncMessage got = trip.Run(m);
    // The 6-bit count, then for each entry 6 bits of amount, 32 of id and 32 of value: 146 bits.
    EXPECT_EQ(trip.bits, 6 + 2 * (6 + 32 + 32));
    // Six bits leave the amount only coarse steps, hence the wide tolerance. The id and the value
    // are whole and must match exactly.
    EXPECT_NEAR(got.entries[0].amount, 0.3f, 0.1f);
    EXPECT_EQ(got.entries[0].id, 0xFFFFFFFFu);
    EXPECT_EQ(got.entries[0].value, -4);
    EXPECT_FLOAT_EQ(got.entries[1].amount, 8.0f);
    EXPECT_FALSE(got.IsValid()) << "an amount above 1";
    // From here the sent message is changed in place and tested without a trip, because validity
    // does not depend on the stream. An amount of exactly 1 is still allowed.
    m.entries[1].amount = 1.0f;
    EXPECT_TRUE(m.IsValid());
    m.count = 32;
    EXPECT_FALSE(m.IsValid());
    // 31 is the largest valid count. The entries past the second keep their starting values, and
    // those pass the check.
    m.count = 31;
    EXPECT_TRUE(m.IsValid());
}

TEST(GameLogicMessages, SpawnNetworkCarIsItsFiftyTwoBytesAndItsChecks)
{
    SpawnNetworkCarMessage m;
    const float position[4] = {12.5f, -3.0f, 4000.0f, 1.0f};
    const float direction[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    std::memcpy(m.payload.position, position, sizeof position);
    std::memcpy(m.payload.direction, direction, sizeof direction);
    m.payload.vehicleId = 0xCAFE;
    m.payload.secondVehicleId = 0xBEEF;
    // The reserved part travels too. It gets a value so that the byte comparison below would
    // notice if it were left out.
    m.payload.reserved[1] = 9;
    Trip trip;
    const SpawnNetworkCarMessage got = trip.Run(m);
    EXPECT_EQ(trip.bits, 52 * 8);
    EXPECT_EQ(std::memcmp(&got.payload, &m.payload, 52), 0);
    // The wire bytes are the payload's bytes in order: the position at byte 4.
    float wirePosition[4];
    std::memcpy(wirePosition, reinterpret_cast<const uint8_t*>(trip.words) + 4, sizeof wirePosition);
    EXPECT_EQ(wirePosition[2], 4000.0f);
    uint32_t wireVehicle = 0;
    // Four bytes, then two vectors of 16 bytes, put the vehicle id at byte 36.
    std::memcpy(&wireVehicle, reinterpret_cast<const uint8_t*>(trip.words) + 36, 4);
    EXPECT_EQ(wireVehicle, 0xCAFEu);
    EXPECT_TRUE(got.IsValid());

    // Each refusal below starts from a copy of the valid message with one thing spoiled, so the
    // answer has a single cause.
    SpawnNetworkCarMessage noVehicle = got;
    noVehicle.payload.vehicleId = 0;
    EXPECT_FALSE(noVehicle.IsValid());
    SpawnNetworkCarMessage atOrigin = got;
    // The fourth lane stays at 1, so a refusal here also shows that it does not count as being off
    // the origin.
    atOrigin.payload.position[0] = atOrigin.payload.position[1] = atOrigin.payload.position[2] = 0.0f;
    EXPECT_FALSE(atOrigin.IsValid());
    atOrigin.payload.position[1] = 0.5f;
    EXPECT_TRUE(atOrigin.IsValid()) << "one lane off the origin is enough";
    // Only the direction's x, y and z are looked at.
    for (int lane = 0; lane < 3; ++lane)
    {
        SpawnNetworkCarMessage nan = got;
        nan.payload.direction[lane] = std::nanf("");
        EXPECT_FALSE(nan.IsValid()) << lane;
    }
    SpawnNetworkCarMessage nanW = got;
    nanW.payload.direction[3] = std::nanf("");
    EXPECT_TRUE(nanW.IsValid()) << "the fourth lane is not tested";
}

TEST(GameLogicMessages, TheShortFormsTakeTheirBits)
{
    // One Trip serves all the blocks, so bits belongs to the Run just before it.
    Trip trip;
    {
        EMPUpdateMessage m;
        m.entity = 12345;
        EXPECT_EQ(trip.Run(m).entity, 12345u);
        EXPECT_EQ(trip.bits, 64);
    }
    {
        ContractSpikeStripMessage m;
        m.entity = 7;
        // The value has 31 bits on the wire, and this is the largest number that fits.
        m.value = 0x7FFFFFFF;
        const auto got = trip.Run(m);
        EXPECT_EQ(trip.bits, 64 + 31);
        EXPECT_EQ(got.value, 0x7FFFFFFFu);
        EXPECT_EQ(got.entity, 7u);
    }
    {
        StartPursuitMessage m;
        m.entities[0] = 1;
        m.entities[1] = 2;
        m.value = 2000.0f;
        const auto got = trip.Run(m);
        EXPECT_EQ(trip.bits, 128 + 10);
        EXPECT_FLOAT_EQ(got.value, 2000.0f);
        EXPECT_EQ(got.entities[1], 2u);
    }
    {
        EndPursuitMessage m;
        m.entities[1] = 9;
        // The tail is four raw bytes; the last is marked, to show that the whole of it arrives.
        m.tail[3] = 0xAB;
        const auto got = trip.Run(m);
        EXPECT_EQ(trip.bits, 128 + 32);
        EXPECT_EQ(got.tail[3], 0xAB);
    }
    {
        PlayerHitWeaponMessage m;
        m.kind = 11;
        m.flag = 1;
        m.value = INT32_MIN;
        const auto got = trip.Run(m);
        EXPECT_EQ(trip.bits, 128 + 4 + 1 + 32);
        EXPECT_EQ(got.kind, 11u);
        EXPECT_EQ(got.flag, 1);
        EXPECT_EQ(got.value, INT32_MIN);
    }
    {
        UpdatePercentCompleteMessage m;
        m.percent = 1.0f;
        // Six bits tell only 64 values apart, so the comparison allows for a small rounding
        // difference.
        EXPECT_NEAR(trip.Run(m).percent, 1.0f, 0.008f);
        EXPECT_EQ(trip.bits, 6);
    }
    {
        UpdateTargetCheckpointMessage m;
        m.value = -2;
        m.entity = 4;
        const auto got = trip.Run(m);
        EXPECT_EQ(trip.bits, 96);
        EXPECT_EQ(got.value, -2);
        EXPECT_EQ(got.entity, 4u);
    }
    {
        PersonalBestUpdateMessage m;
        m.unsent = 5;
        m.value = 0xFEDCBA9876543210ull;
        const auto got = trip.Run(m);
        EXPECT_EQ(trip.bits, 64);
        EXPECT_EQ(got.value, 0xFEDCBA9876543210ull);
        EXPECT_EQ(got.unsent, 0u) << "the first word is not sent";
    }
    {
        RoadChangedMessage m;
        m.road = -77;
        EXPECT_EQ(trip.Run(m).road, -77);
        EXPECT_EQ(trip.bits, 32);
    }
    {
        UpdateWorldEffectMessage m;
        m.words[0] = 3;
        m.amount = 0.5f;
        const auto got = trip.Run(m);
        EXPECT_EQ(trip.bits, 96);
        EXPECT_EQ(got.words[0], 3u);
        EXPECT_TRUE(got.IsValid());
        // The valid amounts run from 0 to 1, and a hundredth past either end is refused.
        m.amount = 1.01f;
        EXPECT_FALSE(m.IsValid());
        m.amount = -0.01f;
        EXPECT_FALSE(m.IsValid());
    }
    // The raw forms are their bytes.
    {
        HelicopterTeleportedMessage m;
        // The last of the 52 bytes; a payload cut short would lose it.
        m.payload[51] = 0x5A;
        EXPECT_EQ(trip.Run(m).payload[51], 0x5A);
        EXPECT_EQ(trip.bits, 52 * 8);
        RequestChallengeMessage r;
        // For this message and the next two only the length is checked.
        trip.Run(r);
        EXPECT_EQ(trip.bits, 96);
        LobbyStateChangeMessage l;
        trip.Run(l);
        EXPECT_EQ(trip.bits, 64);
        MidGameJoinInfoMessage j;
        trip.Run(j);
        EXPECT_EQ(trip.bits, 32);
    }
    // The four empty messages carry nothing.
    {
        HelicopterEMPedMessage a;
        trip.Run(a);
        EXPECT_EQ(trip.bits, 0);
        TrafficRestartMessage b;
        trip.Run(b);
        EXPECT_EQ(trip.bits, 0);
        LobbyAutobalanceCompleteMessage c;
        trip.Run(c);
        EXPECT_EQ(trip.bits, 0);
        HasCrashedMessage d;
        trip.Run(d);
        EXPECT_EQ(trip.bits, 0);
    }
}

TEST(GameLogicMessages, WeaponAndHelicopterFormats)
{
    Trip trip;
    RequestWeaponMessage request;
    request.position = KoMathVPU::Vector4{-14999.5f, 999.25f, 12.125f, 0.0f};
    request.direction = KoMathVPU::Vector4{0.6f, -0.8f, 0.0f, 0.0f};
    request.velocity = KoMathVPU::Vector4{-500.0f, 250.5f, 499.0f, 0.0f};
    request.words[1][2] = 0x33;
    request.value = 1000.0f;
    request.entities[0] = 11;
    request.extra = -9;
    request.model = 0x0123456789ABCDEFull;
    const RequestWeaponMessage r = trip.Run(request);
    // Position 68, direction 30, velocity 57, the two raw words 64, value 13, two entities 128,
    // extra 32 and model 64: 456 bits.
    EXPECT_EQ(trip.bits, 68 + 30 + 57 + 64 + 13 + 128 + 32 + 64);
    // The vectors are sent as steps within a range and not as raw floats, so they return close to
    // the sent value and are compared with a tolerance.
    EXPECT_NEAR(r.position.x, -14999.5f, 0.002f);
    EXPECT_NEAR(r.position.y, 999.25f, 0.002f);
    EXPECT_NEAR(r.direction.y, -0.8f, 0.002f);
    EXPECT_NEAR(r.velocity.z, 499.0f, 0.002f);
    EXPECT_EQ(r.words[1][2], 0x33);
    EXPECT_NEAR(r.value, 1000.0f, 0.1f);
    EXPECT_EQ(r.extra, -9);
    EXPECT_EQ(r.model, 0x0123456789ABCDEFull) << "the resource id, raw";

    AddWeaponMessage add;
    add.position[0] = 15000.0f;
    add.position[1] = -1000.0f;
    add.velocity[2] = -123.0f;
    add.direction[1] = 1.0f;
    add.weapon = 0x7FFFFFFF;
    add.model = 0xFFFFFFFF00000001ull;
    add.words[0] = 1;
    add.words[1] = 2;
    const AddWeaponMessage a = trip.Run(add);
    EXPECT_EQ(trip.bits, 68 + 57 + 30 + 13 + 31 + 128 + 32 + 64 + 64);
    EXPECT_NEAR(a.position[0], 15000.0f, 0.002f);
    EXPECT_NEAR(a.position[1], -1000.0f, 0.002f);
    EXPECT_NEAR(a.velocity[2], -123.0f, 0.002f);
    EXPECT_EQ(a.weapon, 0x7FFFFFFFu);
    EXPECT_EQ(a.model, 0xFFFFFFFF00000001ull);
    EXPECT_EQ(a.words[0], 1);
    EXPECT_EQ(a.words[1], 2);
    // The later word goes first on the wire: it sits 32 bits before the end.
    BitStream in;
    in.InitForRead(trip.words, (trip.bits + 7) / 8);
    // The two words are the last 64 bits of the 487, so reading from bit 423 meets the one written
    // first.
    in.readPosition = trip.bits - 64;
    uint64_t first = 0;
    in.ReadBits(first, 32);
    EXPECT_EQ(first, 0x80000002u) << "2 as a whole signed value: its distance from the smallest";
    EXPECT_TRUE(a.IsValid());
    // The limit on a direction lane lies just above 1: -1.0011 is refused and 1.001 still passes.
    add.direction[2] = -1.0011f;
    EXPECT_FALSE(add.IsValid());
    add.direction[2] = 1.001f;
    EXPECT_TRUE(add.IsValid());
    // The third lane was brought back into range just before, so the NaN alone causes this
    // refusal.
    add.direction[0] = std::nanf("");
    EXPECT_FALSE(add.IsValid());

    HelicopterUpdateMessage heli;
    heli.position = KoMathVPU::Vector4{1.0f, 2.0f, 3.0f, 0.0f};
    // The direction gets 42 bits here against 30 in the weapon messages, and the tolerance below
    // is ten times tighter to match.
    heli.direction = KoMathVPU::Vector4{0.1234f, -1.0f, 1.0f, 0.0f};
    heli.values[2] = -1000.0f;
    // The level is a signed byte on the wire. Both of its ends, -128 here and 127 below, have to
    // survive.
    heli.level = -128;
    const HelicopterUpdateMessage h = trip.Run(heli);
    EXPECT_EQ(trip.bits, 68 + 42 + 60 + 8);
    EXPECT_NEAR(h.direction.x, 0.1234f, 0.0002f);
    EXPECT_FLOAT_EQ(h.values[2], -1000.0f);
    EXPECT_EQ(h.level, -128);
    heli.level = 127;
    EXPECT_EQ(trip.Run(heli).level, 127);
}

TEST(GameLogicMessages, SynchronisedTimesTravelInTheSessionsTime)
{
    SystemModule system;
    system.timeSync.offset = 5000;
    ModuleHandle handle(&system);
    ModuleDirectory& d = GetModuleDirectory();
    // The directory is shared with the other tests and the handle points at locals of this one, so
    // the old slot value is kept and put back at the end.
    auto* saved = d.GetHandleSlot(HandleSlot::System);
    d.SetHandleSlot(HandleSlot::System, &handle);
    Trip trip;
    KillRoadBlockMessage m;
    m.time = 1000000;
    // Writing takes the offset away and reading adds it again, so the trip gives the local time
    // back while the wire holds 995000.
    EXPECT_EQ(trip.Run(m).time, 1000000);
    EXPECT_EQ(trip.words[0], uint64_t(1000000 - 5000)) << "sent as the shared time";
    m.time = GameLogicNetwork::kNoTime;
    EXPECT_EQ(trip.Run(m).time, GameLogicNetwork::kNoTime);
    // If the marker were shifted as well, a reader with another offset would take it for a real
    // time.
    EXPECT_EQ(trip.words[0], uint64_t(GameLogicNetwork::kNoTime)) << "no time stays no time";
    SynchronisedEventMessage e;
    e.event = 3;
    // Smaller than the offset, so the shared time is negative, 42 - 5000 = -4958, and must still
    // come back as 42.
    e.time = 42;
    const auto got = trip.Run(e);
    EXPECT_EQ(trip.bits, 96);
    EXPECT_EQ(got.event, 3);
    EXPECT_EQ(got.time, 42);
    TimeoutSyncTimeMessage t;
    t.value = 65535;
    t.time = 7;
    const auto tt = trip.Run(t);
    EXPECT_EQ(trip.bits, 80);
    EXPECT_EQ(tt.value, 65535u);
    EXPECT_EQ(tt.time, 7);
    // Must happen before the handle and the system module go out of scope, or the directory would
    // point at dead objects.
    d.SetHandleSlot(HandleSlot::System, saved);
}

TEST(GameLogicMessages, SendingCopiesIntoThePoolUnderTheBusyBit)
{
    auto input = std::make_unique<NetworkModuleInput>();
    input->Construct();
    RoadChangedMessage m;
    m.road = 4;
    // The mask is not among the 32 bits this message serialises. It belongs to the object, and the
    // copy in the inbox has to keep it.
    m.recipientMask = 0xFF;
    ASSERT_TRUE(SendGameLogicMessage(input.get(), m));
    EXPECT_EQ(input->flags & NetworkModuleInput::kPosting, 0);
    ASSERT_EQ(input->outgoingMessages.GetCount(), 1);
    const auto* sent = static_cast<const RoadChangedMessage*>(input->outgoingMessages.GetEntry(0).data);
    EXPECT_EQ(sent->road, 4);
    EXPECT_EQ(sent->recipientMask, 0xFF);
    EXPECT_FALSE(SendGameLogicMessage(static_cast<NetworkModuleInput*>(nullptr), m));
    // Posts until one is refused, without assuming how many fit. The loop ends only because a full
    // inbox answers false.
    while (SendGameLogicMessage(input.get(), m))
        ;
    EXPECT_EQ(input->flags & NetworkModuleInput::kPosting, 0) << "a refused post clears the bit too";
}
