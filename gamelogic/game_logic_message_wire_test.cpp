// The game-logic messages as they go on the wire: every field in its order and width, read back
// bit by bit from what Serialise wrote and compared with the codes the formats give.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gamelogic/game_logic_messages.h"
#include "network/bit_stream.h"
#include "racecar/race_car_messages.h"

namespace
{
struct Field
{
    uint64_t code;
    int32_t bits;
};

// Writes the message (no identity map: a player travels as its own number) and reads the
// fields back in the given widths.
template <class Message> void ExpectWire(Message& message, const std::vector<Field>& fields)
{
    const ScopedNetworkIdentityMap noMap(nullptr);
    uint64_t words[128] = {};
    BitStream out;
    out.InitForWrite(words, sizeof words);
    message.Serialise(out);
    ASSERT_EQ(out.error, 0) << message.GetName();
    int32_t total = 0;
    for (const Field& f : fields)
        total += f.bits;
    EXPECT_EQ(out.writePosition, total) << message.GetName();
    BitStream in;
    in.InitForRead(words, (out.writePosition + 7) / 8);
    for (size_t i = 0; i < fields.size(); ++i)
    {
        uint64_t code = 0;
        ASSERT_TRUE(in.ReadBits(code, fields[i].bits)) << message.GetName() << " field " << i;
        EXPECT_EQ(code, fields[i].code) << message.GetName() << " field " << i;
    }
}

// A whole 32-bit value as the stream sends it: its distance from the smallest one.
constexpr uint64_t Int32Code(int32_t v)
{
    return uint64_t(uint32_t(v) ^ 0x80000000u);
}
} // namespace

TEST(GameLogicMessageWire, ChallengeProgress)
{
    ChallengeUpdateMessage update;
    update.value = 5;
    update.count = 3;
    update.times[0] = 123456789;
    update.times[1] = INT64_MIN;
    update.flags[0] = 1;
    update.flags[2] = 1;
    // Part -1..128 in 8 bits, count 0..32 in 6, two times in tenths, then the flags.
    ExpectWire(update, {{6, 8}, {3, 6}, {1234, 16}, {65535, 16}, {1, 1}, {0, 1}, {1, 1}});
    EXPECT_EQ(update.times[0], 123400000) << "the sender keeps the time it sent";

    SetChallengePartMessage part;
    const uint8_t slot[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(part.head, slot, 4);
    part.part = 40000;
    part.count = 2;
    part.flag = 1;
    part.entities[0] = 7;
    part.values[0] = 0x0123456789ABCDEFull;
    part.entities[1] = 9;
    part.values[1] = 5;
    // The slot's bytes in memory order, part 0..65535, count 0..8, the flag, then the pairs.
    ExpectWire(part, {{0x11, 8}, {0x22, 8}, {0x33, 8}, {0x44, 8}, {40000, 16}, {2, 4}, {1, 1},
                      {7, 64}, {0x0123456789ABCDEFull, 64}, {9, 64}, {5, 64}});

    StartChallengeMessage start;
    start.challenge = -5;
    start.values[0] = 1;
    start.values[1] = 3;
    start.count = 1;
    start.entities[0] = 42;
    ExpectWire(start, {{Int32Code(-5), 32}, {Int32Code(1), 32}, {Int32Code(3), 32}, {1, 4}, {42, 64}});
    EXPECT_EQ(Int32Code(-5), 0x7FFFFFFBu);

    StartMidChallengeMessage mid;
    mid.challenge = 77;
    mid.values[0] = 0;
    mid.values[1] = -1;
    mid.n = 2;
    mid.count = 1;
    mid.entities[0] = 3;
    std::vector<Field> fields = {{0x8000004D, 32}, {0x80000000, 32}, {0x7FFFFFFF, 32}, {2, 7}, {1, 4}, {3, 64}};
    for (uint32_t s = 0; s < 8; ++s)
    {
        mid.slotValues[s] = 100 + s;
        mid.slotFlags[s][0] = uint8_t(s & 1);
        mid.slotFlags[s][1] = 1;
        fields.push_back({100 + s, 16});
        fields.push_back({s & 1, 1});
        fields.push_back({1, 1});
    }
    mid.flagValues[0] = 11;
    mid.flagValues[1] = ~0ull;
    fields.push_back({11, 64});
    fields.push_back({~0ull, 64});
    ExpectWire(mid, fields);

    PersonalBestUpdateMessage best;
    best.unsent = 9;
    best.value = 0x1122334455667788ull;
    ExpectWire(best, {{0x1122334455667788ull, 64}});
}

TEST(GameLogicMessageWire, WorldEffects)
{
    // The 64-bit id (placement in the low word) and the value, as their 12 bytes lie.
    UpdateWorldEffectMessage update;
    update.words[0] = 0xA1B2C3D4;
    update.words[1] = 0x01020304;
    update.amount = 0.5f;
    ExpectWire(update, {{0xD4, 8}, {0xC3, 8}, {0xB2, 8}, {0xA1, 8}, {0x04, 8}, {0x03, 8}, {0x02, 8}, {0x01, 8},
                        {0x00, 8}, {0x00, 8}, {0x00, 8}, {0x3F, 8}});

    // Per effect: the value 0..8 at 0.1 in 6 bits, the id's upper word over the whole unsigned
    // range, its lower word as a whole signed value.
    WorldEffectsResyncMessage resync;
    resync.count = 2;
    resync.entries[0] = {1.0f, 0xDEADBEEF, 1234};
    resync.entries[1] = {0.0f, 5, -2};
    ExpectWire(resync, {{2, 6}, {5, 6}, {0xDEADBEEF, 32}, {0x800004D2, 32}, {0, 6}, {5, 32}, {0x7FFFFFFE, 32}});
}

TEST(GameLogicMessageWire, CarsAndControls)
{
    SpawnNetworkCarMessage spawn;
    const float position[4] = {1.5f, -2.0f, 3.25f, 1.0f};
    const float direction[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    std::memcpy(spawn.payload.position, position, sizeof position);
    std::memcpy(spawn.payload.direction, direction, sizeof direction);
    spawn.payload.vehicleId = 2101;
    spawn.payload.secondVehicleId = 3;
    // Its 52 bytes in order: 4 reserved, the position, the direction, the vehicle, the colour, 8
    // reserved; each word little-endian.
    ExpectWire(spawn, {{0, 32}, {0x3FC00000, 32}, {0xC0000000, 32}, {0x40500000, 32}, {0x3F800000, 32},
                       {0, 32}, {0, 32}, {0x3F800000, 32}, {0, 32}, {2101, 32}, {3, 32}, {0, 64}});

    RaceCarControlsUpdateMessage controls;
    controls.controls.control0 = 0.5f;  // c1
    controls.controls.control1 = 1.0f;  // c2
    controls.controls.control2 = 1.0f;  // c3: three levels, 1 is sent as 0.8
    controls.controls.control3 = 0.5f;  // c4
    controls.controls.control4 = 1.5f;  // c5
    controls.controls.controlFlag = 1;
    ExpectWire(controls, {{2, 2}, {1, 1}, {15, 4}, {15, 5}, {5, 4}, {10, 4}});
    uint64_t word = 0;
    BitStream out;
    out.InitForWrite(&word, sizeof word);
    controls.Serialise(out);
    BitStream in;
    in.InitForRead(&word, sizeof word);
    RaceCarControlsUpdateMessage got;
    got.Serialise(in);
    EXPECT_EQ(got.controls.control2, 0.8f) << "c3 has the three levels 0, 0.4 and 0.8";
    EXPECT_EQ(got.controls.control4, 1.5f);
}

TEST(GameLogicMessageWire, PursuitHelicopterAndRace)
{
    VictimRequestingBustMessage bust;
    bust.entity = 6;
    ExpectWire(bust, {{6, 64}});
    VictimBustedMessage busted;
    busted.entity = 0x12345;
    ExpectWire(busted, {{0x12345, 64}});
    CancelCooldownMessage cancel;
    cancel.entity = 3;
    ExpectWire(cancel, {{3, 64}});

    StartPursuitMessage start;
    start.entities[0] = 2;
    start.entities[1] = 5;
    start.value = 777.0f; // steps of 2: code 389
    ExpectWire(start, {{2, 64}, {5, 64}, {389, 10}});

    EndPursuitMessage end;
    end.entities[0] = 4;
    end.entities[1] = 1;
    const int32_t reason = 0x0A0B0C03;
    std::memcpy(end.tail, &reason, 4);
    ExpectWire(end, {{4, 64}, {1, 64}, {0x03, 8}, {0x0C, 8}, {0x0B, 8}, {0x0A, 8}});

    // The steer point's lanes in 24, 20 and 24 bits, the facing's in 14 each, three reals of
    // 20 bits and the state -128..127.
    HelicopterUpdateMessage helicopter;
    helicopter.position = KoMathVPU::Vector4{-15000.0f, -1000.0f, -15000.0f, 7.0f};
    helicopter.direction = KoMathVPU::Vector4{-1.0f, -1.0f, -1.0f, 3.0f};
    for (float& v : helicopter.values)
        v = -1000.0f;
    helicopter.level = 5;
    ExpectWire(helicopter, {{0, 24}, {0, 20}, {0, 24}, {0, 14}, {0, 14}, {0, 14}, {0, 20}, {0, 20}, {0, 20}, {133, 8}});

    UpdateTargetCheckpointMessage checkpoint;
    checkpoint.value = 31;
    checkpoint.entity = 7;
    ExpectWire(checkpoint, {{0x8000001F, 32}, {7, 64}});

    UpdatePercentCompleteMessage percent;
    percent.percent = 1.0f; // code 62 of 63 levels
    ExpectWire(percent, {{62, 6}});
}
