/*
 * Checks the two sound resource types: their registered names, ids and categories, and for the
 * sound entry the whole round from offsets to addresses, through a move and back. The steps of the
 * round run on one entry in turn, each starting from the words the step before left.
 */
#include "resource/sound_resource_types.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct Entry
{
    // 40 bytes, so 39 is the last offset inside an entry and 40 the first outside.
    uint32_t words[10];
};

TEST(SoundResourceTypesTest, NamesIdsAndCategories)
{
    TavriResourceType tavri;
    WaveResourceType wave;
    EXPECT_STREQ(tavri.GetName(), "Tavri");
    EXPECT_EQ(tavri.GetTypeId(), 128u);
    EXPECT_EQ(tavri.GetFlags(), 0);
    EXPECT_EQ(tavri.GetMemoryCategory(), 5u);
    EXPECT_STREQ(wave.GetName(), "Wave");
    EXPECT_EQ(wave.GetTypeId(), 129u);
    EXPECT_EQ(wave.GetFlags(), 0);
    EXPECT_EQ(wave.GetMemoryCategory(), 5u);
    // The engine recording has nothing to fix up.
    Entry e = {{1, 2, 3, 4, 5}};
    EXPECT_TRUE(tavri.FixUpWithin(&e, sizeof e));
    EXPECT_EQ(e.words[0], 1u);
}

TEST(SoundResourceTypesTest, WaveFixUpAndUnFixUp)
{
    WaveResourceType wave;
    static Entry e;
    e = {{36, 0, 12, 39, 0x3F000000u, 0, 100, 0, 2, 0}};
    // Cut to 32 bits just as the stored words are, so the comparisons hold wherever the static
    // entry lies.
    const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(&e));
    // The load's resolve adds nothing: the fix-up does.
    const ResourceDeltas bases = {int32_t(base), 0, 0, 0};
    const uint32_t sizes[ko::core::MemoryKindCount] = {sizeof e, 0, 0, 0};
    wave.ResolvePointersInBlocks(bases, &e, sizes);
    EXPECT_EQ(e.words[0], 36u);
    EXPECT_TRUE(wave.FixUpWithin(&e, sizeof e));
    EXPECT_EQ(e.words[0], base + 36);
    EXPECT_EQ(e.words[1], 0u) << "0 means none";
    EXPECT_EQ(e.words[2], base + 12);
    EXPECT_EQ(e.words[3], base + 39);
    EXPECT_EQ(e.words[4], 0x3F000000u) << "only the first four words";
    EXPECT_EQ(e.words[6], 100u);
    // A move by 64 bytes: the words follow the main block.
    const ResourceDeltas moved = {64, 0, 0, 0};
    wave.ResolvePointersWithin(moved, &e, sizeof e);
    EXPECT_EQ(e.words[2], base + 12 + 64);
    EXPECT_EQ(e.words[1], 0u);
    wave.UnresolvePointersWithin(moved, &e, sizeof e);
    EXPECT_EQ(e.words[2], base + 12);
    // The move has to be undone first: with its 64 still added, word 0 would come back as 100
    // instead of 36.
    wave.Release(&e);
    EXPECT_EQ(e.words[0], 36u);
    EXPECT_EQ(e.words[1], 0u);
    EXPECT_EQ(e.words[3], 39u);
}

TEST(SoundResourceTypesTest, OffsetsOutsideTheResourceAreRefused)
{
    WaveResourceType wave;
    static Entry e;
    // 40 equals the size and is already outside; 0xFFFFFFF0 is compared unsigned, so it counts as
    // huge and not as -16.
    e = {{8, 40, 0xFFFFFFF0u, 0}};
    EXPECT_FALSE(wave.FixUpWithin(&e, sizeof e));
    EXPECT_EQ(e.words[1], 0u);
    EXPECT_EQ(e.words[2], 0u);
    EXPECT_EQ(e.words[0], uint32_t(reinterpret_cast<uintptr_t>(&e)) + 8);
    EXPECT_FALSE(wave.FixUpWithin(&e, 12)) << "smaller than the four words";
    EXPECT_FALSE(wave.FixUp(&e));
}
} // namespace
