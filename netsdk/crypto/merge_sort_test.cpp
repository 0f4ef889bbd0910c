/*
 * Checks that MergeSortRecords orders records, keeps equal ones in sequence, moves them whole and
 * takes heap blocks only above its stack limits. Records builds the input with each record's
 * starting place inside it, ByKey compares the keys, and Word reads the result back. ByKey also
 * notes the live heap blocks in the SortProbe, because the sort has freed its blocks by the time
 * it returns.
 */
#include "netsdk/crypto/merge_sort.h"

#include "netsdk/base/counting_net_heap.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// A record of any size whose first word is its key and second word its place before the sort.
struct SortProbe
{
    int32_t recordSize;
    int32_t compares = 0;
    int64_t blocksAtStart = 0;
    // Blocks above blocksAtStart at the latest compare, so blocksAtStart must be taken just before
    // the sort.
    int64_t extraBlocks = 0;
};

int32_t ByKey(void* context, const void* a, const void* b)
{
    auto* probe = static_cast<SortProbe*>(context);
    probe->compares += 1;
    probe->extraBlocks = CountingNetHeapBlocks() - probe->blocksAtStart;
    int32_t ka = 0, kb = 0;
    std::memcpy(&ka, a, 4);
    std::memcpy(&kb, b, 4);
    return ka > kb ? 1 : (ka < kb ? -1 : 0);
}

// size must be at least 8, for the key and the place.
std::vector<uint8_t> Records(const std::vector<int32_t>& keys, int32_t size)
{
    std::vector<uint8_t> bytes(keys.size() * size_t(size), 0xEE);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const int32_t place = int32_t(i);
        std::memcpy(&bytes[i * size_t(size)], &keys[i], 4);
        std::memcpy(&bytes[i * size_t(size) + 4], &place, 4);
        // The mark in the last byte shows that a record moved to its very end. In an 8-byte record
        // it would overwrite part of the place.
        if (size > 8)
            bytes[i * size_t(size) + size_t(size) - 1] = uint8_t(i);
    }
    return bytes;
}

int32_t Word(const std::vector<uint8_t>& bytes, size_t record, int32_t size, int32_t word)
{
    int32_t value = 0;
    std::memcpy(&value, &bytes[record * size_t(size) + size_t(word) * 4], 4);
    return value;
}

TEST(MergeSortRecords, SortsStablyAndMovesWholeRecords)
{
    // Keys with repeats across several runs; the second word says where each record came from.
    const std::vector<int32_t> keys = {5, 3, 3, 9, 1, 5, 7, 3, 0, 9, 2, 5};
    // Starting places in sorted order: the 3s stood at 1, 2 and 7 and the 5s at 0, 5 and 11, and
    // they keep that sequence.
    const int32_t expectedPlaces[12] = {8, 4, 10, 1, 2, 7, 0, 5, 11, 6, 3, 9};
    for (int32_t size : {8, 12, 2048})
    {
        std::vector<uint8_t> bytes = Records(keys, size);
        SortProbe probe{size};
        probe.blocksAtStart = CountingNetHeapBlocks();
        MergeSortRecords(&probe, bytes.data(), int32_t(keys.size()), size, ByKey);
        for (size_t i = 0; i < keys.size(); ++i)
        {
            const int32_t place = expectedPlaces[i];
            EXPECT_EQ(Word(bytes, i, size, 0), keys[size_t(place)]) << size << " at " << i;
            EXPECT_EQ(Word(bytes, i, size, 1), place) << size << " at " << i;
            if (size > 8)
            {
                EXPECT_EQ(bytes[i * size_t(size) + size_t(size) - 1], uint8_t(place)) << size << " at " << i;
            }
        }
        // Only the 2048-byte records need a block, for the temporary copy; twelve records leave
        // the arrays on the stack.
        EXPECT_EQ(probe.extraBlocks, size > 1024 ? 1 : 0) << size;
        EXPECT_EQ(CountingNetHeapBlocks(), probe.blocksAtStart);
    }
}

TEST(MergeSortRecords, SortedInputIsOneRunAndShortInputIsLeft)
{
    std::vector<uint8_t> bytes = Records({1, 2, 2, 3, 8}, 8);
    const std::vector<uint8_t> before = bytes;
    SortProbe probe{8};
    MergeSortRecords(&probe, bytes.data(), 5, 8, ByKey);
    EXPECT_EQ(bytes, before);
    // Five records have four neighbouring pairs, and a single run needs no merging.
    EXPECT_EQ(probe.compares, 4);
    std::vector<uint8_t> one = Records({4}, 8);
    MergeSortRecords(&probe, one.data(), 1, 8, ByKey);
    MergeSortRecords(&probe, one.data(), 0, 8, ByKey);
    // Counts of 1 and 0 return before the first compare, so the total stands.
    EXPECT_EQ(probe.compares, 4);
}

TEST(MergeSortRecords, LargeCountsTakeWorkingArraysFromTheHeap)
{
    // 511 is the last count served from the stack and 512 the first that is not.
    for (int32_t count : {511, 512, 600})
    {
        std::vector<int32_t> keys(static_cast<size_t>(count));
        // There are only 97 possible keys, so many records are equal and stability is tried too.
        for (int32_t i = 0; i < count; ++i)
            keys[size_t(i)] = (i * 7919) % 97;
        std::vector<uint8_t> bytes = Records(keys, 8);
        SortProbe probe{8};
        probe.blocksAtStart = CountingNetHeapBlocks();
        MergeSortRecords(&probe, bytes.data(), count, 8, ByKey);
        // The three blocks are the run lengths and the two pointer arrays.
        EXPECT_EQ(probe.extraBlocks, count >= 512 ? 3 : 0) << count;
        EXPECT_EQ(CountingNetHeapBlocks(), probe.blocksAtStart);
        for (int32_t i = 1; i < count; ++i)
        {
            const int32_t a = Word(bytes, size_t(i - 1), 8, 0), b = Word(bytes, size_t(i), 8, 0);
            ASSERT_TRUE(a < b || (a == b && Word(bytes, size_t(i - 1), 8, 1) < Word(bytes, size_t(i), 8, 1)))
                << count << " at " << i;
        }
    }
}
} // namespace
