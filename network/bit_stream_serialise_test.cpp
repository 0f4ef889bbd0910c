// The two-way ranged transfers and the entity reference of the game messages.
#include "network/bit_stream.h"

#include <gtest/gtest.h>

namespace bit_stream_serialise_test
{
TEST(BitStreamSerialiseTest, RangedIntegersTakeTheBitLengthOfTheirSpan)
{
    uint64_t words[2] = {};
    BitStream out;
    out.InitForWrite(words, sizeof words);
    int32_t kind = -1;
    out.SerialiseRangedInt(kind, -1, 9); // span 10: 4 bits
    EXPECT_EQ(out.writePosition, 4);
    int32_t same = 5;
    out.SerialiseRangedInt(same, 5, 5); // no span: no bits
    EXPECT_EQ(out.writePosition, 4);
    uint32_t state = 6;
    out.SerialiseRangedUInt(state, 0, 6); // 3 bits
    EXPECT_EQ(out.writePosition, 7);
    int32_t wide = -2147483647 - 1;
    out.SerialiseRangedInt(wide, -2147483647 - 1, 2147483647);
    EXPECT_EQ(out.writePosition, 39);
    int32_t outside = 12;
    out.SerialiseRangedInt(outside, -1, 9); // 13 wraps within 4 bits to 13
    EXPECT_EQ(words[0] & 0xF, 0u);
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
    EXPECT_EQ(o, 12);
    EXPECT_EQ(in.error, 0);
}

TEST(BitStreamSerialiseTest, ShortDataLeavesTheValueAndSetsTheError)
{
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
        return int32_t(local) < 0 ? 0 : uint64_t(local) + 1000;
    }
    bool ToLocal(uint64_t identity, uint32_t& local) const override
    {
        local = identity == 0 ? uint32_t(-1) : uint32_t(identity - 1000);
        return true;
    }
};

TEST(BitStreamSerialiseTest, EntityReferencesGoThroughTheStreamsMap)
{
    OffsetMap map;
    uint64_t words[2] = {};
    BitStream out;
    out.InitForWrite(words, sizeof words);
    out.identityMap = &map;
    uint32_t player = 3;
    uint32_t none = uint32_t(-1);
    out.SerialiseEntityReference(player);
    out.SerialiseEntityReference(none);
    EXPECT_EQ(out.writePosition, 128);
    EXPECT_EQ(words[0], 1003u);
    EXPECT_EQ(words[1], 0u);
    BitStream in;
    in.InitForRead(words, sizeof words);
    in.identityMap = &map;
    uint32_t a = 0, b = 0;
    in.SerialiseEntityReference(a);
    in.SerialiseEntityReference(b);
    EXPECT_EQ(a, 3u);
    EXPECT_EQ(int32_t(b), -1);
}

TEST(BitStreamSerialiseTest, RangedFloatsAreTheQuantisedForm)
{
    uint64_t word = 0;
    BitStream out;
    out.InitForWrite(&word, sizeof word);
    float amount = 36.6f; // floor(36.6 + 0.5)
    out.SerialiseFloat(amount, 0.0f, 100.0f, 0.5f);
    EXPECT_EQ(out.writePosition, 7);
    EXPECT_EQ(word, 37u);
    BitStream in;
    in.InitForRead(&word, sizeof word);
    float back = 0.0f;
    in.SerialiseFloat(back, 0.0f, 100.0f, 0.5f);
    EXPECT_EQ(back, 37.0f);
}
} // namespace bit_stream_serialise_test
