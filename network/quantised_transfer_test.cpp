/*
 * Round-trip tests for the quantised forms and for the stream's own Serialise calls. Most write
 * into a small shared buffer, check the exact number of bits used, then read the same words back
 * and compare within the precision. The bit counts matter as much as the values, since a changed
 * width would shift every field behind it. Others feed raw or short data to check clamping, the
 * error flag and that a failed read leaves the caller's value alone.
 */
#include "network/quantised_transfer.h"

#include "core/math/quaternion.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace KoMathVPU;

namespace
{
// A writer and a reader over the same 1024 bits. Everything must be written before Reader is
// called, because it copies the writer's end position at that moment. Calling it again starts the
// same reader object over from the first bit.
struct StreamPair
{
    uint64_t words[16] = {};
    BitStream writer;
    BitStream reader;
    StreamPair() { writer.InitForWrite(words, sizeof(words)); }
    BitStream& Reader()
    {
        reader.InitForRead(words, sizeof(words));
        reader.writePosition = writer.writePosition; // read exactly what was written
        return reader;
    }
};

// A rotation of `angle` radians about the given axis, built through the half-angle quaternion.
// Dividing the sine by the axis length normalises the axis, which therefore need not be of unit
// length but must not be zero. For 0.7 about y the quaternion is about (0, 0.343, 0, 0.939).
Matrix44 RotationAbout(float ax, float ay, float az, float angle, Vector4 translation)
{
    const float l = std::sqrt(ax * ax + ay * ay + az * az);
    const float s = std::sin(angle * 0.5f) / l;
    Matrix44 m;
    MatrixFromQuaternion(m, Transform{Vector4{ax * s, ay * s, az * s, std::cos(angle * 0.5f)}, translation});
    return m;
}
} // namespace

TEST(QuantisedFloat, RoundTripWithinThePrecision)
{
    const float values[] = {0.3f, -1.0f, 1.0f, 0.0f, -0.99995f, 0.123456f};
    StreamPair p;
    for (float v : values)
        QuantisedFloatWrite(p.writer, v, -1.0f, 1.0f, 0.0001f);
    // 84 bits, so the fifth value, bits 56 to 69, straddles the first two words.
    EXPECT_EQ(p.writer.writePosition, 14 * 6);
    BitStream& r = p.Reader();
    // The tolerance is half a step. -0.99995 lies a quarter of a step above the minimum, goes out
    // as step 0 and returns as -1, an error of 0.00005.
    for (float v : values)
        EXPECT_NEAR(QuantisedFloatRead(r, -1.0f, 1.0f, 0.0001f), v, 0.0001f);
    EXPECT_EQ(r.error, 0);
}

TEST(QuantisedFloat, ReadingClampsEvenARawValueBeyondTheRange)
{
    // 14 bits can carry up to 16383 while only 10,000 steps lie inside [-1, 1].
    StreamPair p;
    // Unclamped, 16383 would decode to -1 + 16383 x 0.0002, about 2.28.
    ASSERT_TRUE(p.writer.WriteBits(16383, 14));
    ASSERT_TRUE(p.writer.WriteBits(10000, 14));
    BitStream& r = p.Reader();
    EXPECT_EQ(QuantisedFloatRead(r, -1.0f, 1.0f, 0.0001f), 1.0f);
    // Step 10000 is the top itself; in single precision the sum might land a hair above 1, which
    // the clamp must remove.
    EXPECT_LE(QuantisedFloatRead(r, -1.0f, 1.0f, 0.0001f), 1.0f);

    // A range whose top is not a whole number of steps: the last step overshoots and is clamped.
    StreamPair q;
    // 0.95 / 0.2 = 4.75 rounds to step 5, which decodes to 1.0 and is brought back to 0.95.
    QuantisedFloatWrite(q.writer, 0.95f, 0.0f, 0.95f, 0.1f);
    EXPECT_EQ(QuantisedFloatRead(q.Reader(), 0.0f, 0.95f, 0.1f), 0.95f);
}

TEST(QuantisedFloat, FailedTransfersSetTheErrorFlag)
{
    uint64_t word = 0;
    BitStream w;
    w.InitForWrite(&word, 1); // 8 bits: no room for 14
    QuantisedFloatWrite(w, 0.5f, -1.0f, 1.0f, 0.0001f);
    EXPECT_EQ(w.error, 1);
    // A write that does not fit must not leave a part of itself behind.
    EXPECT_EQ(w.writePosition, 0);

    BitStream r;
    r.InitForRead(&word, 1);
    // The word is all zeros, and a raw 0 would decode to -1 as well, so the flag below is what
    // tells a failed read from a good one.
    EXPECT_EQ(QuantisedFloatRead(r, -1.0f, 1.0f, 0.0001f), -1.0f);
    EXPECT_EQ(r.error, 1);
}

TEST(QuantisedUnitQuaternion, FortyThreeBitsAndTheSignOfW)
{
    const float h = std::sqrt(0.5f);
    // Each has a w of at least 0.5 in size, with both signs present. Smaller ones would magnify
    // the rounding of x, y and z, because w is derived from them.
    const Vector4 cases[] = {
        {0, 0, 0, 1}, {0.5f, -0.5f, 0.5f, -0.5f}, {0, h, 0, h}, {0.1f, 0.2f, 0.3f, -0.927362f}};
    StreamPair p;
    for (const Vector4& q : cases)
        QuantisedUnitQuaternionWrite(p.writer, q);
    EXPECT_EQ(p.writer.writePosition, 43 * 4);
    BitStream& r = p.Reader();
    for (const Vector4& q : cases)
    {
        Vector4 back;
        QuantisedUnitQuaternionRead(r, back);
        EXPECT_NEAR(back.x, q.x, 0.0001f);
        EXPECT_NEAR(back.y, q.y, 0.0001f);
        EXPECT_NEAR(back.z, q.z, 0.0001f);
        // Looser than the other lanes, since w is computed from three rounded values and not sent.
        EXPECT_NEAR(back.w, q.w, 0.01f);
        EXPECT_EQ(std::signbit(back.w), std::signbit(q.w));
    }
    EXPECT_EQ(r.error, 0);
}

TEST(QuantisedUnitQuaternion, UnitVectorPartReadsBackWithWZero)
{
    StreamPair p;
    // With one lane at 1 or -1 nothing is left for w. Its sign bit is 0, so it may read back as
    // negative zero, which EXPECT_EQ accepts as 0.
    QuantisedUnitQuaternionWrite(p.writer, Vector4{1, 0, 0, 0});
    QuantisedUnitQuaternionWrite(p.writer, Vector4{0, 0, -1, 0});
    BitStream& r = p.Reader();
    Vector4 q;
    QuantisedUnitQuaternionRead(r, q);
    EXPECT_EQ(q.x, 1.0f);
    EXPECT_EQ(q.w, 0.0f);
    QuantisedUnitQuaternionRead(r, q);
    EXPECT_EQ(q.z, -1.0f);
    EXPECT_EQ(q.w, 0.0f);
}

TEST(QuantisedVector, ThreeLanesEachWithItsOwnRangeAndWNotSent)
{
    // The ranges hold 10,000, 50 and 1,000 steps, so the lanes take 14, 6 and 10 bits. Different
    // widths show up a lane that is read with another lane's range.
    const Vector4 minimum{-100, 0, -1, 0}, maximum{100, 50, 1, 0}, precision{0.01f, 0.5f, 0.001f, 0};
    const int32_t bits = BitStream::BitCountForRange(-100, 100, 0.01f) +
                         BitStream::BitCountForRange(0, 50, 0.5f) +
                         BitStream::BitCountForRange(-1, 1, 0.001f);
    StreamPair p;
    QuantisedVectorWrite(p.writer, Vector4{12.345f, 49.9f, -0.25f, 77.0f}, minimum, maximum, precision);
    EXPECT_EQ(p.writer.writePosition, bits);
    // The writer's w is 77 and this one is -3, so the last check proves both that w was not sent
    // and that the reader left it alone.
    Vector4 back{0, 0, 0, -3.0f};
    QuantisedVectorRead(p.Reader(), back, minimum, maximum, precision);
    EXPECT_NEAR(back.x, 12.345f, 0.01f);
    EXPECT_NEAR(back.y, 49.9f, 0.5f);
    EXPECT_NEAR(back.z, -0.25f, 0.001f);
    EXPECT_EQ(back.w, -3.0f);
}

TEST(QuantisedTransform, RebuildsAnOrthonormalRotationAndTheTranslation)
{
    // x and z have 409,600 steps (19 bits each) and y has 51,200 (16 bits); with the 43 of the
    // rotation a transform takes 97 bits.
    const Vector4 minimum{-4096, -512, -4096, 0}, maximum{4096, 512, 4096, 0},
        precision{0.01f, 0.01f, 0.01f, 0};
    // A plain turn, a skew axis, and nearly half a turn, where w is close to 0. The last one also
    // puts the translation on the ends of its ranges.
    const Matrix44 cases[] = {
        RotationAbout(0, 1, 0, 0.7f, Vector4{1000.5f, -20.25f, -3000.75f, 1}),
        RotationAbout(1, -2, 0.5f, 2.9f, Vector4{0, 0, 0, 1}),
        RotationAbout(0, 0, 1, 3.14159f, Vector4{-4096, 512, 4096, 1}),
    };
    for (const Matrix44& m : cases)
    {
        StreamPair p;
        QuantisedTransformWrite(p.writer, m, minimum, maximum, precision);
        EXPECT_EQ(p.writer.writePosition, 43 + 2 * BitStream::BitCountForRange(-4096, 4096, 0.01f) +
                                              BitStream::BitCountForRange(-512, 512, 0.01f));
        Matrix44 back{};
        // The translation's w is not sent, so the 1 expected at the end has to come from here.
        back.rows[3].w = 1.0f;
        QuantisedTransformRead(p.Reader(), back, minimum, maximum, precision);
        for (int r = 0; r < 3; ++r)
        {
            const Vector4& a = back.rows[r];
            EXPECT_NEAR(a.x * a.x + a.y * a.y + a.z * a.z, 1.0f, 1e-5f);
            // The modulo pairs rows 0-1, 1-2 and 2-0, so each pair is checked for a right angle.
            const Vector4& b = back.rows[(r + 1) % 3];
            EXPECT_NEAR(a.x * b.x + a.y * b.y + a.z * b.z, 0.0f, 1e-5f);
            EXPECT_NEAR(a.x, m.rows[r].x, 1e-3f);
            EXPECT_NEAR(a.y, m.rows[r].y, 1e-3f);
            EXPECT_NEAR(a.z, m.rows[r].z, 1e-3f);
        }
        // The precision, plus the rounding of single precision at a few thousand metres.
        EXPECT_NEAR(back.rows[3].x, m.rows[3].x, 0.0105f);
        EXPECT_NEAR(back.rows[3].y, m.rows[3].y, 0.0105f);
        EXPECT_NEAR(back.rows[3].z, m.rows[3].z, 0.0105f);
        EXPECT_EQ(back.rows[3].w, 1.0f);
    }
}

TEST(QuantisedFloat, ValuesOutsideTheRangeAreSentAsTheNearerEnd)
{
    // Position x: [-15000, 15000] at 0.001 in 24 bits.
    struct Case
    {
        float sent;
        // The end of the range expected back; the first and last cases lie just outside it, where
        // an unclamped step number could wrap to the opposite end.
        float near;
    } cases[] = {{-15000.01f, -15000.0f}, {-20000.0f, -15000.0f}, {15000.0f, 15000.0f}, {15001.0f, 15000.0f}};
    for (const Case& c : cases)
    {
        StreamPair pair;
        QuantisedFloatWrite(pair.writer, c.sent, -15000.0f, 15000.0f, 0.001f);
        // 30,000 / 0.002 is 15,000,000 steps, just under the 16,777,216 that 24 bits can number.
        EXPECT_EQ(pair.writer.writePosition, 24);
        const float got = QuantisedFloatRead(pair.Reader(), -15000.0f, 15000.0f, 0.001f);
        EXPECT_NEAR(got, c.near, 0.002f) << c.sent;
    }
}

// The bool form: one bit each, true and false read back as they were written, and writing
// leaves the caller's value as it was.
TEST(BitStreamSerialise, TheBoolFormCarriesBothValuesAndLeavesTheWrittenOnes)
{
    StreamPair pair;
    bool on = true, off = false;
    BitStream& w = pair.writer;
    w.SerialiseBool(on);
    w.SerialiseBool(off);
    EXPECT_EQ(w.writePosition, 2);
    EXPECT_TRUE(on);
    EXPECT_FALSE(off);
    // The first bool lands in bit 0 and the second in bit 1, so true then false is binary 01.
    EXPECT_EQ(pair.words[0] & 3u, 1u);
    // Each starts as the opposite of what is expected, so a read that did nothing would fail.
    bool onR = false, offR = true;
    BitStream& r = pair.Reader();
    r.SerialiseBool(onR);
    r.SerialiseBool(offR);
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(onR);
    EXPECT_FALSE(offR);
}

TEST(BitStreamSerialise, EachFormRoundTripsInItsWidth)
{
    StreamPair pair;
    // Two inputs do not fit their fields on purpose: the flag 7 goes as one bit and returns as 1,
    // and 0x1F in a 4-bit field returns as 0xF.
    uint8_t flag = 7;
    uint32_t drive = 6, part = 0x1F;
    int32_t signedValue = -3, whole = -123456789;
    uint64_t time = 0x0123456789ABCDEFull;
    uint8_t raw[4] = {0x11, 0x22, 0x33, 0x44};
    float angle = 3.14159265f;
    BitStream& w = pair.writer;
    w.SerialiseBool(flag);
    w.SerialiseRangedUInt(drive, 0, 6);
    w.SerialiseRangedUInt(part, 0, 15);
    w.SerialiseRangedInt(signedValue, -4, 3);
    w.SerialiseInt32(whole);
    w.SerialiseUInt64(time);
    w.SerialiseBytes(raw, 4);
    // Two pi over 0.0002 is about 31,416 steps, hence 15 bits.
    w.SerialiseRangedFloat(angle, -3.14159265f, 3.14159265f, 0.0001f);
    // 1 + 3 + 4 + 3 + 32 + 64 + 32 + 15
    EXPECT_EQ(w.writePosition, 154);
    EXPECT_EQ(w.error, 0);
    // Raw bytes and 64-bit values go low byte first, least significant bit first.
    EXPECT_EQ((pair.words[0] >> 11) & 0xFF, 0xEBu); // low byte of -123456789 (0xF8A432EB)
    // The fields before it take 1 + 3 + 4 + 3 + 32 = 43 bits, so the time starts at bit 43 and
    // runs on into the second word.
    EXPECT_EQ((pair.words[0] >> 43) & 0xFF, 0xEFu); // low byte of the 64-bit time

    uint8_t flagR = 0;
    uint32_t driveR = 0, partR = 0;
    int32_t signedR = 0, wholeR = 0;
    uint64_t timeR = 0;
    uint8_t rawR[4] = {};
    float angleR = 0;
    BitStream& r = pair.Reader();
    r.SerialiseBool(flagR);
    r.SerialiseRangedUInt(driveR, 0, 6);
    r.SerialiseRangedUInt(partR, 0, 15);
    r.SerialiseRangedInt(signedR, -4, 3);
    r.SerialiseInt32(wholeR);
    r.SerialiseUInt64(timeR);
    r.SerialiseBytes(rawR, 4);
    r.SerialiseRangedFloat(angleR, -3.14159265f, 3.14159265f, 0.0001f);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(flagR, 1);
    EXPECT_EQ(driveR, 6u);
    EXPECT_EQ(partR, 0xFu); // high bits of a ranged value are not carried
    EXPECT_EQ(signedR, -3);
    EXPECT_EQ(wholeR, -123456789);
    EXPECT_EQ(timeR, 0x0123456789ABCDEFull);
    EXPECT_EQ(std::memcmp(rawR, raw, 4), 0);
    EXPECT_NEAR(angleR, 3.14159265f, 0.0002f);
}

TEST(BitStreamSerialise, ShortDataIsAnErrorAndLeavesTheValue)
{
    uint64_t word = ~0ull;
    BitStream r;
    // Three bytes give 24 bits where 64 are needed. They are all ones, so a partial read would
    // change the value visibly.
    r.InitForRead(&word, 3);
    uint64_t time = 5;
    r.SerialiseUInt64(time);
    EXPECT_EQ(r.error, 1);
    EXPECT_EQ(time, 5u);
    EXPECT_EQ(r.readPosition, 0);
    uint32_t local = 9;
    r.SerialiseEntityReference(local);
    EXPECT_EQ(local, 9u);
}

namespace quantised_identity
{
// A toy identity map: the top 16 bits hold a fixed tag and the low byte the slot, so slot 5
// becomes 0xABCD000000000005. ToLocal refuses other tags without touching `local`, and keeps 8
// bits, so slots above 255 would not survive the trip.
class SlotIdentities : public NetworkIdentityMap
{
public:
    uint64_t ToNetwork(uint32_t local) const override { return 0xABCD000000000000ull | local; }
    bool ToLocal(uint64_t identity, uint32_t& local) const override
    {
        if ((identity >> 48) != 0xABCD)
            return false;
        local = uint32_t(identity & 0xFF);
        return true;
    }
};
} // namespace quantised_identity

TEST(BitStreamSerialise, EntityReferencesTravelAsTheirNetworkIdentity)
{
    quantised_identity::SlotIdentities map;
    // Declared after the map it points to, so it is destroyed first.
    const ScopedNetworkIdentityMap installed(&map);
    StreamPair pair;
    uint32_t slot = 5;
    pair.writer.SerialiseEntityReference(slot);
    EXPECT_EQ(pair.writer.writePosition, 64);
    EXPECT_EQ(pair.words[0], 0xABCD000000000005ull);
    BitStream& r = pair.Reader();
    uint32_t back = 0;
    r.SerialiseEntityReference(back);
    EXPECT_EQ(back, 5u);
    EXPECT_EQ(r.error, 0);

    // An identity nobody here holds is a read error.
    pair.words[0] = 0x1234;
    BitStream& again = pair.Reader();
    uint32_t unknown = 77;
    again.SerialiseEntityReference(unknown);
    EXPECT_EQ(again.error, 1);
    EXPECT_EQ(unknown, 77u);
}
