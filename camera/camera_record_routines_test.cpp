/*
 * Checks the bit, packed id, self-relative pointer and highest-bit routines at word borders, with
 * offsets of both signs and with zero.
 */
#include "camera/camera_record_routines.h"

#include <gtest/gtest.h>

namespace camera_record_routines_test
{
using namespace CameraRecords;

TEST(CameraRecords, BitsInWordArraysAndAtByte216)
{
    uint64_t words[3] = {~0ull, 0, 0x8000000000000000ull};
    // 65 is bit 1 of word 1, giving 2; 191 is bit 63 of word 2, the one bit set there.
    SetBit(words, 65, 1);
    SetBit(words, 3, 0);
    ClearBit(words, 191);
    EXPECT_EQ(words[1], 2ull);
    EXPECT_EQ(words[0], ~8ull);
    EXPECT_EQ(words[2], 0ull);
    EXPECT_TRUE(TestBit(words, 65));
    EXPECT_FALSE(TestBit(words, 64));
    SetBit(words, 64, 7);
    EXPECT_TRUE(TestBit(words, 64)) << "any non-zero flag sets";
    alignas(8) uint8_t record[216 + 16] = {};
    SetBitAt216(record, 70, 1);
    // 70 is bit 6 of the second word, whose lowest byte comes first on a little-endian machine.
    EXPECT_EQ(record[216 + 8], 0x40);
    SetBitAt216(record, 70, 0);
    EXPECT_EQ(record[216 + 8], 0);
}

TEST(CameraRecords, PackedIdsSelfRelativeAndHighestBit)
{
    EXPECT_EQ(PackId(0x0B, 0x0001), 0xB0001u);
    EXPECT_EQ(PackedIdHigh(0xB0001u), 0x0B);
    EXPECT_EQ(PackedIdLow(0xBFFFFu), 0xFFFF);
    uint8_t block[32] = {};
    // The offset counts from the word that holds it: 16 + 12 = 28 and 16 - 8 = 8.
    const int32_t forward = 12, back = -8;
    std::memcpy(block + 16, &forward, 4);
    EXPECT_EQ(SelfRelative(block + 16), block + 28);
    std::memcpy(block + 16, &back, 4);
    EXPECT_EQ(SelfRelative(block + 16), block + 8);
    const struct
    {
        uint32_t v;
        int32_t bit;
    } cases[] = {{0, -1}, {1, 0}, {2, 1}, {3, 1}, {0x80000000u, 31}, {0x7FFFFFFFu, 30}, {1000, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(HighestSetBit(c.v), c.bit) << c.v;
}
} // namespace camera_record_routines_test
