// The two-way ranged transfers and the entity reference of the game messages.
#include "network/bit_stream.h"

#include "core/math/vector.h"

#include <gtest/gtest.h>

#include <iterator>

namespace bit_stream_serialise_test
{
// Each write moves the position by exactly the bit length of its span, and the same calls in the
// same order read the values back.
TEST(BitStreamSerialiseTest, RangedIntegersTakeTheBitLengthOfTheirSpan)
{
    uint64_t words[2] = {};
    BitStream out;
    out.InitForWrite(words, sizeof words);
    int32_t kind = -1;
    out.SerialiseRangedInt(kind, -1, 9); // span 10: 4 bits
    EXPECT_EQ(out.writePosition, 4);
    int32_t same = 5;
    // With equal bounds the reader can only get the minimum, so the value costs nothing.
    out.SerialiseRangedInt(same, 5, 5); // no span: no bits
    EXPECT_EQ(out.writePosition, 4);
    uint32_t state = 6;
    out.SerialiseRangedUInt(state, 0, 6); // 3 bits
    EXPECT_EQ(out.writePosition, 7);
    // The lowest int32_t over the full range gives an offset of 0 in 32 bits, taking the position
    // from 7 to 39. A span computed in 32 signed bits would overflow here.
    int32_t wide = -2147483647 - 1;
    out.SerialiseRangedInt(wide, -2147483647 - 1, 2147483647);
    EXPECT_EQ(out.writePosition, 39);
    int32_t outside = 12;
    out.SerialiseRangedInt(outside, -1, 9); // 13 wraps within 4 bits to 13
    EXPECT_EQ(words[0] & 0xF, 0u);
    // The 3-bit state follows directly after the 4-bit kind, because the empty range between them
    // took no room.
    EXPECT_EQ((words[0] >> 4) & 0x7, 6u);

    BitStream in;
    in.InitForRead(words, sizeof words);
    int32_t k = 0, s = 0, w = 0, o = 0;
    uint32_t st = 0;
    in.SerialiseRangedInt(k, -1, 9);
    in.SerialiseRangedInt(s, 5, 5);
    in.SerialiseRangedUInt(st, 0, 6);
    in.SerialiseRangedInt(w, -2147483647 - 1, 2147483647);
    in.SerialiseRangedInt(o, -1, 9);
    EXPECT_EQ(k, -1);
    EXPECT_EQ(s, 5);
    EXPECT_EQ(st, 6u);
    EXPECT_EQ(w, -2147483647 - 1);
    // The offset 13 still fits in 4 bits, which hold up to 15, so the reading is 13 - 1 = 12
    // although the maximum is 9. A ranged read does not enforce its upper bound.
    EXPECT_EQ(o, 12);
    EXPECT_EQ(in.error, 0);
}

// A reference needs 64 bits and the stream holds 8, so the read must fail as a whole.
TEST(BitStreamSerialiseTest, ShortDataLeavesTheValueAndSetsTheError)
{
    // All bits are set so that a partial read would visibly change the 77 below.
    const uint8_t one = 0xFF;
    BitStream in;
    in.InitForRead(&one, 1);
    uint32_t reference = 77;
    in.SerialiseEntityReference(reference);
    EXPECT_EQ(reference, 77u);
    EXPECT_NE(in.error, 0);
}

// Player n is known as n + 1000 and nobody (-1) as 0.
class OffsetMap : public NetworkIdentityMap
{
public:
    uint64_t ToNetwork(uint32_t local) const override
    {
        // The sign test comes first, since uint32_t(-1) would otherwise be taken for a very large
        // player index.
        return int32_t(local) < 0 ? 0 : uint64_t(local) + 1000;
    }
    bool ToLocal(uint64_t identity, uint32_t& local) const override
    {
        local = identity == 0 ? uint32_t(-1) : uint32_t(identity - 1000);
        return true;
    }
};

// Player 3 must travel as 1003 and nobody as 0, and both must come back through the same map.
TEST(BitStreamSerialiseTest, EntityReferencesGoThroughTheInstalledMap)
{
    OffsetMap map;
    // Declared after the map, so it is destroyed first and the program's slot stops pointing at
    // the map before the map goes away.
    const ScopedNetworkIdentityMap installed(&map);
    uint64_t words[2] = {};
    BitStream out;
    out.InitForWrite(words, sizeof words);
    uint32_t player = 3;
    uint32_t none = uint32_t(-1);
    out.SerialiseEntityReference(player);
    out.SerialiseEntityReference(none);
    EXPECT_EQ(out.writePosition, 128);
    EXPECT_EQ(words[0], 1003u);
    EXPECT_EQ(words[1], 0u);
    BitStream in;
    in.InitForRead(words, sizeof words);
    uint32_t a = 0, b = 0;
    in.SerialiseEntityReference(a);
    in.SerialiseEntityReference(b);
    EXPECT_EQ(a, 3u);
    EXPECT_EQ(int32_t(b), -1);
}

// The range 0 to 100 with precision 0.5 has steps of 1, so a value comes back as the nearest whole
// number and not as it was sent.
TEST(BitStreamSerialiseTest, RangedFloatsAreTheQuantisedForm)
{
    uint64_t word = 0;
    BitStream out;
    out.InitForWrite(&word, sizeof word);
    float amount = 36.6f; // floor(36.6 + 0.5)
    out.SerialiseRangedFloat(amount, 0.0f, 100.0f, 0.5f);
    // There are 101 steps, from 0 to 100, and 7 bits are the fewest that hold them.
    EXPECT_EQ(out.writePosition, 7);
    EXPECT_EQ(word, 37u);
    BitStream in;
    in.InitForRead(&word, sizeof word);
    float back = 0.0f;
    in.SerialiseRangedFloat(back, 0.0f, 100.0f, 0.5f);
    EXPECT_EQ(back, 37.0f);
}

// Checks the 8 and 16-bit forms at their extremes, where a span or offset computed with the wrong
// sign extension would change the width or the value.
TEST(BitStreamSerialiseTest, NarrowIntegersTakeTheirSpansWidthFromSignExtendedBounds)
{
    uint64_t word = 0;
    BitStream out;
    out.InitForWrite(&word, sizeof word);
    uint16_t fixed = 1000;
    uint8_t small = 200;
    int16_t signedShort = -5;
    int8_t lowest = -128;
    uint16_t widest = 65535;
    out.SerialiseRangedUInt16(fixed, 1000, 1000); // no bits at all
    out.SerialiseRangedUInt8(small, 10, 250);     // 190 in 8 bits
    out.SerialiseRangedInt16(signedShort, -100, 100); // 95 in 8 bits
    out.SerialiseRangedInt8(lowest, -128, 127);   // 0 in 8 bits
    out.SerialiseRangedUInt16(widest, 0, 65535);  // 16 bits
    ASSERT_EQ(out.error, 0);
    EXPECT_EQ(out.writePosition, 40);
    // From the low end: 190 is 0xBE, 95 is 0x5F, the lowest int8_t is offset 0, and 0xFFFF starts
    // at bit 24. The fixed value leaves no trace.
    EXPECT_EQ(word, 0xFFFF005FBEull);

    BitStream in;
    // Five bytes are exactly the 40 bits written, so a read that took one bit too many would set
    // the error flag.
    in.InitForRead(&word, 5);
    // The 7 must turn into 1000 without any bits being read, because an empty range yields its
    // minimum.
    uint16_t a = 7, e = 0;
    uint8_t b = 0;
    int16_t c = 0;
    int8_t d = 0;
    in.SerialiseRangedUInt16(a, 1000, 1000);
    in.SerialiseRangedUInt8(b, 10, 250);
    in.SerialiseRangedInt16(c, -100, 100);
    in.SerialiseRangedInt8(d, -128, 127);
    in.SerialiseRangedUInt16(e, 0, 65535);
    EXPECT_EQ(in.error, 0);
    EXPECT_EQ(a, 1000);
    EXPECT_EQ(b, 200);
    EXPECT_EQ(c, -5);
    EXPECT_EQ(d, -128);
    EXPECT_EQ(e, 65535);
}

// Every case sends the same vector, and each form takes more lanes than the one before, so the
// expected words grow by one field at a time.
TEST(BitStreamSerialiseTest, VectorFormsSendTheirLanesAndFillTheRestOnReading)
{
    using KoMathVPU::Vector4;
    struct Case
    {
        const char* name;
        int32_t bits;
        uint64_t word;
        Vector4 read; // what a reader that started from {7, 7, 7, 7} holds
    };
    // Each lane lies exactly on a quantisation step, which is why the readings can be compared for
    // equality without a tolerance.
    const Vector4 sent{0.25f, -0.5f, 3.0f, 0.5f};
    const Vector4 minimum{0.0f, -1.0f, 0.0f, 0.0f};
    const Vector4 maximum{1.0f, 1.0f, 4.0f, 1.0f};
    const Vector4 precision{0.125f, 0.25f, 0.5f, 0.25f};
    const Case cases[] = {
        // x: 5 steps of 0.25 in 3 bits, q 1.
        {"splat", 3, 1, {0.25f, 0.25f, 0.25f, 0.25f}},
        // x as above, y: 5 steps of 0.5 in 3 bits, q 1.
        {"vector2", 6, 1 | 1 << 3, {0.25f, -0.5f, 0.0f, 1.0f}},
        // z: 5 steps of 1 in 3 bits, q 3; w not sent.
        {"vector", 9, 1 | 1 << 3 | 3 << 6, {0.25f, -0.5f, 3.0f, 7.0f}},
        // w: 3 steps of 0.5 in 2 bits, q 1.
        {"vector and scalar", 11, 1 | 1 << 3 | 3 << 6 | 1 << 9, {0.25f, -0.5f, 3.0f, 0.5f}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        // One call serves both directions because the stream's mode decides whether the vector is
        // sent or filled.
        auto run = [&](BitStream& s, Vector4& v) {
            if (i == 0)
                s.SerialiseSplatFloat(v, minimum, maximum, precision);
            else if (i == 1)
                s.SerialiseRangedVector2(v, minimum, maximum, precision);
            else if (i == 2)
                s.SerialiseRangedVector(v, minimum, maximum, precision);
            else
                s.SerialiseTransformAndScalar(v, minimum, maximum, precision);
        };
        uint64_t word = 0;
        BitStream out;
        out.InitForWrite(&word, sizeof word);
        Vector4 value = sent;
        run(out, value);
        EXPECT_EQ(out.error, 0) << c.name;
        EXPECT_EQ(out.writePosition, c.bits) << c.name;
        EXPECT_EQ(word, c.word) << c.name;
        BitStream in;
        in.InitForRead(&word, sizeof word);
        // Starting from 7 in every lane separates the lanes a form fills from those it leaves: the
        // plain vector keeps w at 7, while the two-lane form overwrites z and w.
        Vector4 back{7.0f, 7.0f, 7.0f, 7.0f};
        run(in, back);
        EXPECT_EQ(in.error, 0) << c.name;
        EXPECT_EQ(in.readPosition, c.bits) << c.name;
        EXPECT_EQ(back.x, c.read.x) << c.name;
        EXPECT_EQ(back.y, c.read.y) << c.name;
        EXPECT_EQ(back.z, c.read.z) << c.name;
        EXPECT_EQ(back.w, c.read.w) << c.name;
    }
}

// Raw blocks must keep memory order, and a block that is cut short must leave its destination
// untouched.
TEST(BitStreamSerialiseTest, RawBlocksOfEightAndSixteenBytes)
{
    uint8_t bytes[24];
    for (uint8_t i = 0; i < 24; ++i)
        bytes[i] = uint8_t(0xA0 + i);
    uint64_t words[3] = {};
    BitStream out;
    out.InitForWrite(words, sizeof words);
    out.SerialiseBytes8(bytes);
    out.SerialiseBytes16(bytes + 8);
    EXPECT_EQ(out.writePosition, 192);
    // Byte 0 lands in the lowest eight bits, so 0xA0 appears at the right-hand end of the word.
    EXPECT_EQ(words[0], 0xA7A6A5A4A3A2A1A0ull);
    EXPECT_EQ(words[2], 0xB7B6B5B4B3B2B1B0ull);
    uint8_t back[24] = {};
    BitStream in;
    // 23 bytes are 184 bits. The first block takes 64 and leaves 120, fewer than the 128 the
    // second one needs.
    in.InitForRead(words, 23); // one byte short of the second block
    in.SerialiseBytes8(back);
    in.SerialiseBytes16(back + 8);
    EXPECT_EQ(in.error, 1);
    EXPECT_EQ(back[7], 0xA7);
    EXPECT_EQ(back[8], 0) << "a block that is not all there is not taken";
}
} // namespace bit_stream_serialise_test
