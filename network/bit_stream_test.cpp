#include "network/bit_stream.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

TEST(BitStream, ValuesCrossWordBoundariesLeastSignificantFirst)
{
    uint64_t words[4] = {~0ull, ~0ull, ~0ull, ~0ull};
    BitStream s;
    s.InitForWrite(words, sizeof(words));
    EXPECT_EQ(s.capacity, 256);
    EXPECT_TRUE(s.IsWriting());

    ASSERT_TRUE(s.WriteBits(0x5, 3));
    ASSERT_TRUE(s.WriteBits(0xABCDEF, 57)); // ends at bit 60
    ASSERT_TRUE(s.WriteBits(0x0123456789ABCDEFull, 64)); // spills 60 bits into word 1
    ASSERT_TRUE(s.WriteBits(0x3FF, 10));
    EXPECT_EQ(s.writePosition, 134);

    EXPECT_EQ(words[0] & 7, 5u);
    EXPECT_EQ(words[0] >> 60, 0xFu); // low nibble of the 64-bit value
    EXPECT_EQ(words[1] & ((1ull << 60) - 1), 0x0123456789ABCDEull);
    EXPECT_EQ(words[2] & ~((1ull << 6) - 1), 0u) << "the spilled-into word is cleared above the data";

    BitStream r;
    r.InitForRead(words, 17); // 136 bits of data
    EXPECT_FALSE(r.IsWriting());
    uint64_t v = 0;
    ASSERT_TRUE(r.ReadBits(v, 3));
    EXPECT_EQ(v, 5u);
    ASSERT_TRUE(r.ReadBits(v, 57));
    EXPECT_EQ(v, 0xABCDEFu);
    ASSERT_TRUE(r.ReadBits(v, 64));
    EXPECT_EQ(v, 0x0123456789ABCDEFull);
    ASSERT_TRUE(r.ReadBits(v, 10));
    EXPECT_EQ(v, 0x3FFu);
    EXPECT_EQ(r.error, 0);
}

TEST(BitStream, HighBitsAreMaskedOffAndZeroBitsIsANoOp)
{
    uint64_t words[2] = {};
    BitStream s;
    s.InitForWrite(words, sizeof(words));
    ASSERT_TRUE(s.WriteBits(0xFFFF, 4));
    ASSERT_TRUE(s.WriteBits(0xFFFF, 0));
    ASSERT_TRUE(s.WriteBits(0, 4));
    EXPECT_EQ(words[0], 0xFu);
    EXPECT_EQ(s.writePosition, 8);

    BitStream r;
    r.InitForRead(words, 1);
    uint64_t v = 123;
    ASSERT_TRUE(r.ReadBits(v, 0));
    EXPECT_EQ(v, 0u);
}

TEST(BitStream, WritePastCapacityFailsWritingNothing)
{
    uint64_t words[1] = {};
    BitStream s;
    s.InitForWrite(words, 8);
    ASSERT_TRUE(s.WriteBits(0x1234, 60));
    EXPECT_FALSE(s.WriteBits(0xF, 5));
    EXPECT_EQ(s.error, 1);
    EXPECT_EQ(s.writePosition, 60);
    EXPECT_EQ(words[0], 0x1234u);
    // What still fits goes in, but the flag stays set.
    EXPECT_TRUE(s.WriteBits(0xF, 4));
    EXPECT_EQ(s.error, 1);
    EXPECT_EQ(words[0], 0xF000000000001234ull);
}

TEST(BitStream, ReadStopsAtTheWritePosition)
{
    uint64_t words[2] = {0xFFull, 0};
    BitStream s;
    s.InitForWrite(words, sizeof(words));
    ASSERT_TRUE(s.WriteBits(0x2A, 6));
    uint64_t v = 0;
    ASSERT_TRUE(s.ReadBits(v, 6));
    EXPECT_EQ(v, 0x2Au);
    EXPECT_FALSE(s.ReadBits(v, 1));
    EXPECT_EQ(s.error, 1);
    EXPECT_EQ(s.readPosition, 6);
}

TEST(BitStream, BadCountsAndMissingBuffersFailCleanly)
{
    uint64_t words[1] = {};
    BitStream s;
    s.InitForWrite(words, 8);
    EXPECT_FALSE(s.WriteBits(1, 65));
    EXPECT_FALSE(s.WriteBits(1, -1));
    EXPECT_EQ(s.writePosition, 0);

    BitStream none;
    none.InitForWrite(nullptr, 100);
    EXPECT_EQ(none.capacity, 0);
    EXPECT_FALSE(none.WriteBits(1, 1));

    BitStream negative;
    negative.InitForRead(words, -8);
    uint64_t v;
    EXPECT_FALSE(negative.ReadBits(v, 1));
    EXPECT_EQ(negative.error, 1);
}

// A buffer that is not a whole number of words: the last partial word is used up to its
// last byte and never beyond (the sanitizer watches the heap block's end).
TEST(BitStream, PartialLastWordStaysInsideTheBuffer)
{
    unsigned char* bytes = new unsigned char[12];
    std::memset(bytes, 0, 12);
    BitStream s;
    s.InitForWrite(bytes, 12);
    ASSERT_EQ(s.capacity, 96);
    ASSERT_TRUE(s.WriteBits(0x1, 40));
    ASSERT_TRUE(s.WriteBits(0xABCDEF01ull, 56)); // up to bit 96 exactly
    EXPECT_FALSE(s.WriteBits(1, 1));

    BitStream r;
    r.InitForRead(bytes, 12);
    uint64_t v = 0;
    ASSERT_TRUE(r.ReadBits(v, 40));
    EXPECT_EQ(v, 1u);
    ASSERT_TRUE(r.ReadBits(v, 56));
    EXPECT_EQ(v, 0xABCDEF01ull);
    EXPECT_FALSE(r.ReadBits(v, 1));
    delete[] bytes;
}

TEST(BitStream, BitCountForRange)
{
    struct Case
    {
        float minimum, maximum, precision;
        int32_t bits;
    };
    const Case cases[] = {
        {-1.0f, 1.0f, 0.0001f, 14}, // 10,001 steps
        {0.0f, 1.0f, 0.5f, 1},      // steps 2
        {0.0f, 0.0f, 0.1f, 1},      // a single step still takes one bit
        {0.0f, 3.0f, 0.5f, 2},      // steps 4 exactly fits 2 bits
        {0.0f, 3.6f, 0.5f, 3},      // steps 5
        {0.0f, 1.0f, -0.5f, 0},     // steps 0: nothing is sent
        {0.0f, 1e30f, 1e-30f, 64},  // absurdly fine: the widest transfer, no overflow
        {0.0f, 1.0f, 0.0f, 64},     // zero precision divides to infinity
        {0.0f, 1.0f, std::nanf(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BitStream::BitCountForRange(c.minimum, c.maximum, c.precision), c.bits)
            << c.minimum << " " << c.maximum << " " << c.precision;
}
