/*
 * Checks the motion record's wire format, blending and stepping against numbers worked out by
 * hand. The wire tests fill a record with Moving, write it into a Wire's buffer, then decode it
 * through Reader into a second record and compare. The blend and motion tests work on records
 * directly, without a stream. Exact bit positions are asserted, so a changed range, step or field
 * order shows up here first.
 */
#include "racecar/race_car_physics_state.h"

#include "network/bit_stream.h"
#include "player/system_module.h"

#include <cmath>
#include <gtest/gtest.h>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace physics_state_test
{
struct Wire
{
    // 1024 bits, room for the 551 of a full record. Starting at zero lets whole buffers be
    // compared, unwritten tail included.
    uint64_t words[16] = {};
    BitStream writer;
    BitStream reader;
    Wire() { writer.InitForWrite(words, sizeof(words)); }
    // Starts again at the first bit on each call, so one written buffer can be decoded more than
    // once. Call it after writing: it copies the write position reached so far as the end of the
    // data.
    BitStream& Reader()
    {
        reader.InitForRead(words, sizeof(words));
        reader.writePosition = writer.writePosition;
        return reader;
    }
};

// Builds a record whose values lie inside the wire ranges, some close to the ends (499 of 500,
// 1499 of 1500, drive state 6 of 6), so a round trip should not clamp them. The wheel fields are
// filled even when full is 0, which lets tests show that they are not sent or blended.
RaceCarPhysicsState Moving(uint8_t full)
{
    RaceCarPhysicsState s;
    s.Reset();
    s.full = full;
    // Needs more than 32 bits, so a stamp cut to its low word would not survive the round trip.
    s.time = 0x00000123456789ABull;
    // A quarter turn about up: right = (0, 0, -1), forward = (1, 0, 0).
    s.transform.rows[0] = Vector4{0.0f, 0.0f, -1.0f, 0.0f};
    s.transform.rows[2] = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    s.transform.rows[3] = Vector4{1234.5678f, -12.25f, -9876.543f, 1.0f};
    s.linearVelocity = Vector4{12.345f, -3.5f, 499.0f, 0.0f};
    s.angularVelocity = Vector4{-1.25f, 1499.0f, 0.5f, 0.0f};
    s.inactive = 1;
    // Every wheel gets different numbers, so values landing in the wrong wheel would be noticed.
    // Wheel 2, for example, has fraction 0.5, speed -2.5, spin 264.375 and steer 0.1.
    for (int i = 0; i < 4; ++i)
        s.wheels[i] = WheelNetState{0.25f * float(i), -4.5f + float(i), 88.125f * float(i + 1),
                                    -0.5f + 0.3f * float(i)};
    s.driveState = 6;
    const uint8_t flags[6] = {1, 0, 1, 1, 0, 1};
    for (int i = 0; i < 6; ++i)
        s.flags[i] = flags[i];
    s.countdownActive = 1;
    return s;
}
} // namespace physics_state_test

using physics_state_test::Moving;
using physics_state_test::Wire;

TEST(RaceCarPhysicsStateWire, BitCountsOfAnUpdate)
{
    for (uint8_t full : {uint8_t(0), uint8_t(1)})
    {
        Wire wire;
        RaceCarPhysicsState s = Moving(full);
        s.Serialise(wire.writer, nullptr);
        EXPECT_EQ(wire.writer.error, 0);
        // The difference, 254 bits, is what the four wheels, six flags, countdown and drive state
        // add.
        EXPECT_EQ(wire.writer.writePosition, full ? 551 : 297);
    }
}

TEST(RaceCarPhysicsStateWire, RoundTripWithinThePrecisions)
{
    Wire wire;
    RaceCarPhysicsState sent = Moving(1);
    sent.Serialise(wire.writer, nullptr);
    RaceCarPhysicsState got;
    got.Reset();
    got.Serialise(wire.Reader(), nullptr);
    EXPECT_EQ(wire.reader.error, 0);
    // The reader must consume exactly what was written; a mismatch would shift whatever follows in
    // the same stream.
    EXPECT_EQ(wire.reader.readPosition, 551);
    EXPECT_EQ(got.full, 1);
    // Without a system module no offset applies, and the stamp is sent whole, so it must match
    // exactly.
    EXPECT_EQ(got.time, sent.time);
    EXPECT_EQ(got.inactive, 1);
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_NEAR(got.transform.rows[r].x, sent.transform.rows[r].x, 0.0011f);
        EXPECT_NEAR(got.transform.rows[r].y, sent.transform.rows[r].y, 0.0011f);
        EXPECT_NEAR(got.transform.rows[r].z, sent.transform.rows[r].z, 0.0011f);
    }
    // Looser than the other checks because floats near 9876 are themselves about 0.001 apart,
    // which adds to the millimetre step.
    EXPECT_NEAR(got.transform.rows[3].x, 1234.5678f, 0.002f);
    EXPECT_NEAR(got.transform.rows[3].y, -12.25f, 0.002f);
    EXPECT_NEAR(got.transform.rows[3].z, -9876.543f, 0.002f);
    EXPECT_NEAR(got.linearVelocity.x, 12.345f, 0.0011f); // the precision and float rounding
    EXPECT_NEAR(got.linearVelocity.z, 499.0f, 0.0011f);
    EXPECT_NEAR(got.angularVelocity.y, 1499.0f, 0.0011f);
    EXPECT_NEAR(got.angularVelocity.x, -1.25f, 0.0011f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(got.wheels[i].suspensionSpeed, sent.wheels[i].suspensionSpeed, 0.0011f);
        EXPECT_NEAR(got.wheels[i].suspensionFraction, sent.wheels[i].suspensionFraction, 0.01f);
        EXPECT_NEAR(got.wheels[i].spinRate, sent.wheels[i].spinRate, 0.0011f);
        EXPECT_NEAR(got.wheels[i].steerAngle, sent.wheels[i].steerAngle, 0.0001f);
    }
    const uint8_t flags[6] = {1, 0, 1, 1, 0, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(got.flags[i], flags[i]) << i;
    EXPECT_EQ(got.countdownActive, 1);
    EXPECT_EQ(got.driveState, 6u);
}

TEST(RaceCarPhysicsStateWire, ANonFullStateCarriesNoWheelsAndLeavesTheReadersOwn)
{
    Wire wire;
    RaceCarPhysicsState sent = Moving(0);
    sent.Serialise(wire.writer, nullptr);
    RaceCarPhysicsState got = Moving(1);
    // Differs from the 264.375 that the sender's wheel 2 holds, as 3 differs from its drive state
    // 6, so a value taken from the sender could not pass for the reader's own.
    got.wheels[2].spinRate = 42.0f;
    got.driveState = 3;
    got.Serialise(wire.Reader(), nullptr);
    EXPECT_EQ(wire.reader.readPosition, 297);
    EXPECT_EQ(got.full, 0);
    EXPECT_EQ(got.wheels[2].spinRate, 42.0f);
    EXPECT_EQ(got.driveState, 3u);
}

TEST(RaceCarPhysicsStateWire, PositionsAtAndPastTheRangeEnds)
{
    struct Case
    {
        Vector4 sent;
        Vector4 arrives;
    } cases[] = {
        {{15000.0f, 1000.0f, 15000.0f, 1.0f}, {15000.0f, 1000.0f, 15000.0f, 1.0f}},
        {{-15000.0f, -1000.0f, -15000.0f, 1.0f}, {-15000.0f, -1000.0f, -15000.0f, 1.0f}},
        // Just below the minimum is sent as the minimum, never wrapped to the far end.
        {{-15000.01f, -1000.5f, -15000.01f, 1.0f}, {-15000.0f, -1000.0f, -15000.0f, 1.0f}},
        {{20000.0f, 5000.0f, -90000.0f, 1.0f}, {15000.0f, 1000.0f, -15000.0f, 1.0f}},
    };
    // Each axis is limited on its own: in the last case x and y stop at their maximum while z
    // stops at its minimum.
    for (const Case& c : cases)
    {
        Wire wire;
        RaceCarPhysicsState s = Moving(0);
        s.transform.rows[3] = c.sent;
        s.Serialise(wire.writer, nullptr);
        RaceCarPhysicsState got;
        got.Reset();
        got.Serialise(wire.Reader(), nullptr);
        EXPECT_NEAR(got.transform.rows[3].x, c.arrives.x, 0.002f) << c.sent.x;
        EXPECT_NEAR(got.transform.rows[3].y, c.arrives.y, 0.002f) << c.sent.y;
        EXPECT_NEAR(got.transform.rows[3].z, c.arrives.z, 0.002f) << c.sent.z;
        // The tolerance above would accept 15000.001; this makes sure a decoded position does not
        // pass the limit.
        EXPECT_LE(got.transform.rows[3].x, 15000.0f);
    }
}

TEST(RaceCarPhysicsStateWire, TimeTravelsWithoutTheSendersOffsetAndTheRecordKeepsItsOwn)
{
    SystemModule sender;
    // The sender's 1000 is taken off and the receiver's 250 put on: 5000000 becomes 4999000 on the
    // wire and 4999250 on arrival.
    sender.timeSync.offset = 1000;
    SystemModule receiver;
    receiver.timeSync.offset = 250;
    RaceCarPhysicsState s = Moving(0);
    s.time = 5000000;

    Wire first;
    s.Serialise(first.writer, &sender);
    EXPECT_EQ(s.time, 5000000u); // the written record is not converted in place
    // Bits 233..296 hold the raw time.
    BitStream& raw = first.Reader();
    // Skips 64 + 64 + 64 + 41 = 233 bits, everything written before the stamp.
    uint64_t skipped = 0;
    raw.ReadBits(skipped, 64);
    raw.ReadBits(skipped, 64);
    raw.ReadBits(skipped, 64);
    raw.ReadBits(skipped, 41);
    uint64_t onWire = 0;
    raw.ReadBits(onWire, 64);
    EXPECT_EQ(onWire, 4999000u);

    RaceCarPhysicsState got;
    got.Reset();
    got.Serialise(first.Reader(), &receiver);
    EXPECT_EQ(got.time, 4999250u);

    // A second write sends the same stamp.
    Wire second;
    s.Serialise(second.writer, &sender);
    // Had the first write converted s.time in place, this one would take the offset off again and
    // send 4998000.
    EXPECT_EQ(std::memcmp(first.words, second.words, sizeof(first.words)), 0);
}

TEST(RaceCarPhysicsStateWire, ShortDataIsAnError)
{
    Wire wire;
    RaceCarPhysicsState s = Moving(1);
    s.Serialise(wire.writer, nullptr);
    BitStream& r = wire.Reader();
    // One bit short of the 551 written. Every earlier field still fits, so it is the drive state,
    // read last, that runs out.
    r.writePosition = 550;
    RaceCarPhysicsState got;
    got.Reset();
    got.Serialise(r, nullptr);
    EXPECT_EQ(r.error, 1);
}

// Both records share one orientation, so only the position part of the transform moves. Expected
// values follow c + (t - c) * 0.15: z velocity -20 + 20 * 0.15 = -17, and x position 100 * 0.15 =
// 15.
TEST(RaceCarPhysicsStateBlend, MovesFifteenPercentAndCopiesTheRest)
{
    RaceCarPhysicsState current = Moving(1);
    current.linearVelocity = Vector4{0.0f, 10.0f, -20.0f, 0.0f};
    current.transform.rows[3] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    RaceCarPhysicsState target = Moving(1);
    target.linearVelocity = Vector4{10.0f, 10.0f, 0.0f, 0.0f};
    target.transform.rows[3] = Vector4{100.0f, 0.0f, -20.0f, 1.0f};
    target.wheels[1] = WheelNetState{1.0f, 7.0f, 9.0f, 0.5f};
    current.wheels[1] = WheelNetState{0.0f, 1.0f, 2.0f, 0.0f};
    target.driveState = 2;
    // Moving sets this flag to 0, so finding 1 afterwards proves the flags were copied.
    target.flags[1] = 1;
    target.inactive = 0;
    target.time = 777;

    Blend(current, target, RaceCarPhysicsState::kBlendFactor);
    EXPECT_FLOAT_EQ(current.linearVelocity.x, 1.5f);
    EXPECT_FLOAT_EQ(current.linearVelocity.y, 10.0f);
    EXPECT_FLOAT_EQ(current.linearVelocity.z, -17.0f);
    EXPECT_NEAR(current.transform.rows[3].x, 15.0f, 1e-3f);
    EXPECT_NEAR(current.transform.rows[3].z, -3.0f, 1e-3f);
    EXPECT_FLOAT_EQ(current.wheels[1].suspensionFraction, 0.15f);
    EXPECT_FLOAT_EQ(current.wheels[1].steerAngle, 0.075f);
    EXPECT_FLOAT_EQ(current.wheels[1].suspensionSpeed, 7.0f);
    EXPECT_FLOAT_EQ(current.wheels[1].spinRate, 9.0f);
    EXPECT_EQ(current.driveState, 2u);
    EXPECT_EQ(current.flags[1], 1);
    EXPECT_EQ(current.inactive, 0);
    EXPECT_EQ(current.time, 777u);
    EXPECT_EQ(current.full, 1);

    // A target without the full block clears it, and the wheels are left alone.
    RaceCarPhysicsState partial = Moving(0);
    // If the wheels were still blended, the fraction would go from 0.15 to 0.15 + 0.85 * 0.15 =
    // 0.2775.
    partial.wheels[1].suspensionFraction = 1.0f;
    Blend(current, partial, RaceCarPhysicsState::kBlendFactor);
    EXPECT_EQ(current.full, 0);
    EXPECT_FLOAT_EQ(current.wheels[1].suspensionFraction, 0.15f);
}

TEST(RaceCarPhysicsStateBlend, RotationTurnsPartWayAboutTheRelativeAxis)
{
    RaceCarPhysicsState current;
    current.Reset();
    RaceCarPhysicsState target;
    target.Reset();
    // 90 degrees about up.
    target.transform.rows[0] = Vector4{0.0f, 0.0f, -1.0f, 0.0f};
    target.transform.rows[2] = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    Blend(current, target, 0.5f);
    // Half of 90 degrees is 45, whose sine and cosine are both sqrt(0.5). The up row is the axis
    // of the turn and stays put.
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(current.transform.rows[0].x, h, 1e-4f);
    EXPECT_NEAR(current.transform.rows[0].z, -h, 1e-4f);
    EXPECT_NEAR(current.transform.rows[1].y, 1.0f, 1e-4f);
    // A factor of 1 reaches the target.
    Blend(current, target, 1.0f);
    // Starts from the 45 degrees left by the first blend; factor 1 returns the target's transform
    // without interpolating.
    EXPECT_NEAR(current.transform.rows[0].z, -1.0f, 1e-5f);
}

TEST(RaceCarPhysicsStateMotion, IntegrateAndAdvance)
{
    Matrix44 identity{};
    identity.rows[0].x = identity.rows[1].y = identity.rows[2].z = 1.0f;
    identity.rows[3] = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    // w = (0, 0.1, 0): right (1,0,0) becomes (1, 0, -0.1) before orthonormalising.
    const Matrix44 m = IntegrateTransform(identity, Vector4{10.0f, 0.0f, -5.0f, 0.0f},
                                          Vector4{0.0f, 1.0f, 0.0f, 0.0f}, 0.1f);
    // The stepped right row has length sqrt(1 + 0.1 * 0.1) = sqrt(1.01), which orthonormalising
    // divides out.
    const float n = 1.0f / std::sqrt(1.01f);
    EXPECT_NEAR(m.rows[0].x, n, 1e-4f);
    EXPECT_NEAR(m.rows[0].z, -0.1f * n, 1e-4f);
    // The position is not scaled by that: x is 1 + 10 * 0.1 = 2 and z is 3 - 5 * 0.1 = 2.5.
    EXPECT_NEAR(m.rows[3].x, 2.0f, 1e-6f);
    EXPECT_NEAR(m.rows[3].z, 2.5f, 1e-6f);

    RaceCarPhysicsState s;
    s.Reset();
    s.time = 1000;
    s.linearVelocity = Vector4{0.0f, 0.0f, 20.0f, 0.0f};
    // A quarter of a second at 20 per second moves z by 5, and the stamp goes from 1000 to 251000.
    s.AdvanceBy(250000);
    EXPECT_EQ(s.time, 251000u);
    EXPECT_NEAR(s.transform.rows[3].z, 5.0f, 1e-5f);
}
