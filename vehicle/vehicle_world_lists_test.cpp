/*
 * Checks the lists and bit sets at their edges: empty, full, one past the end and across word
 * borders. Each test builds its own object and reads the public fields directly, so it pins the
 * stored layout as well as the returned values.
 */
#include "vehicle/vehicle_world_lists.h"

#include <gtest/gtest.h>

namespace
{
TEST(IndexFreeListTest, PopHandsOutItemsAndMovesTheLastFreeIndexForward)
{
    alignas(4) uint8_t items[5 * 20] = {};
    // The nines prove that Init writes the indexes itself and does not rely on zeroed bytes.
    uint8_t indexes[5] = {9, 9, 9, 9, 9};
    IndexFreeList list;
    list.Init(items, indexes, 5);
    for (uint8_t i = 0; i < 5; ++i)
        EXPECT_EQ(indexes[i], i);
    EXPECT_EQ(list.freeCount, 5);
    EXPECT_EQ(list.capacity, 5);
    EXPECT_EQ(list.handedOut, 0);

    // Index 0 first; index 4 then takes its place, then 3, ...
    const int expected[5] = {0, 4, 3, 2, 1};
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(list.Pop(), items + expected[n] * 20) << n;
    EXPECT_EQ(list.handedOut, 5);
    EXPECT_EQ(list.Pop(), nullptr) << "none free";

    list.Init(items, indexes, 3);
    indexes[0] = 255;
    EXPECT_EQ(list.Pop(), nullptr) << "the no-index mark";
    // A refused pop must not use up an item.
    EXPECT_EQ(list.freeCount, 3);
}

TEST(IndexFreeListTest, TheEightItemFormUsesItsOwnStorage)
{
    IndexFreeList8 list;
    list.Init();
    EXPECT_EQ(list.capacity, 8);
    EXPECT_EQ(list.Pop(), list.storage);
    // After the first pop the last index, 7, sits in front, so the second item lies 140 bytes in.
    EXPECT_EQ(list.Pop(), list.storage + 7 * 20);
}

TEST(FixedListTest, PushResetAndRemoveBySwap)
{
    EXPECT_EQ(WordList<3>::Capacity(), 3);
    EXPECT_EQ(WordList<4>::Capacity(), 4);
    EXPECT_EQ(WordList<5>::Capacity(), 5);
    WordList<3> list;
    EXPECT_EQ(list.PushBack(10), 0);
    EXPECT_EQ(list.PushBack(11), 1);
    EXPECT_EQ(list.PushBack(12), 2);
    EXPECT_EQ(list.PushBack(13), -1) << "a full list stores nothing";
    EXPECT_EQ(list.count, 3);
    list.RemoveBySwap(0);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.items[0], 12u);
    EXPECT_EQ(list.items[1], 11u);
    // The array has three slots but count is 2, so index 2 is the first one outside the list.
    list.RemoveBySwap(2);
    EXPECT_EQ(list.count, 2) << "an index past the end changes nothing";
    list.Reset();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.PushBack(14), 0);

    Item20List records;
    EXPECT_EQ(records.PushBack(Item20{{1, 2, 3, 4, 5}}), 0);
    EXPECT_EQ(records.items[0].words[4], 5u);
}

TEST(BitSetTest, BitsAcrossWords)
{
    uint64_t words[2] = {};
    SetBit(words, 0);
    SetBit(words, 63);
    SetBit(words, 64);
    // Bits 0 and 63 are the two ends of the first word; bit 64 starts the second.
    EXPECT_EQ(words[0], 0x8000000000000001ull);
    EXPECT_EQ(words[1], 1ull);
    EXPECT_TRUE(TestBit(words, 63));
    EXPECT_FALSE(TestBit(words, 65));
    ClearBit(words, 63);
    EXPECT_EQ(words[0], 1ull);
    EXPECT_TRUE(TestBit(words, 64));
}

TEST(FreeMaskTest, InitSetsEveryBitAndClearTakesGroupsOfFour)
{
    FreeMask m;
    m.Init(0x11, 0x22);
    EXPECT_EQ(m.words[0], 0x11u);
    EXPECT_EQ(m.words[1], 0x22u);
    for (uint8_t b : m.bits)
        EXPECT_EQ(b, 0xFF);
    EXPECT_EQ(m.mask, 0x0000FFFFFFFFFFFFull);
    m.Clear(2, 1); // bit 9
    // Bit 9 is bit 1 of byte 1: 0xFF without 0x02 is 0xFD.
    EXPECT_EQ(m.bits[1], 0xFD);
    EXPECT_FALSE(m.Test(2, 1));
    EXPECT_TRUE(m.Test(2, 0));
    m.Clear(31, 3); // bit 127
    EXPECT_EQ(m.bits[15], 0x7F);
    // Group 32 would begin at bit 128, so nothing may change; the loop covers bytes 2 to 14, which
    // neither earlier clear touched.
    m.Clear(32, 0); // past the block
    for (int i = 2; i < 15; ++i)
        EXPECT_EQ(m.bits[i], 0xFF) << i;
}
} // namespace
