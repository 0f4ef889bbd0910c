/*
 * Exercises the pool's slot order, array sizes, failure rollback and reset. Each test starts from
 * a pool that SetUp has just reset, so the last slot is 0 and the first record lands in slot 1.
 * The heap's largest free block serves as the measure of whether memory was really given back.
 */
#include "ui/runtime/elements/glyph_mesh_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace
{
struct GlyphPoolFixture : ::testing::Test
{
    // The pool carries its 393,216-byte heap block inside itself, so it is created on the free
    // store and not as a direct member of the fixture.
    std::unique_ptr<GlyphMeshPool> pool = std::make_unique<GlyphMeshPool>();
    // Only the addresses matter, as distinct owner keys. There are more of them than the 256 slots
    // so that the full-pool case has owners to spare.
    int owners[300] = {};

    void SetUp() override { pool->Reset(); }
    // The mask works for powers of two only, which 16 and 4 are.
    static bool Aligned(const void* p, uintptr_t a) { return (uintptr_t(p) & (a - 1)) == 0; }
};

TEST_F(GlyphPoolFixture, ARecordHoldsSevenArraysOfItsCapacityAtTheirAlignments)
{
    GlyphMeshRecord* r = pool->Allocate(&owners[0], 10);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->capacity, 10u);
    EXPECT_EQ(r->count, 0u);
    EXPECT_EQ(r->flags[0] | r->flags[1] | r->flags[2] | r->flags[3], 0);
    // For 10 glyphs the first three arrays need 10 * 64 = 640 bytes and the other four 10 * 16 =
    // 160.
    const uintptr_t bytes[7] = {640, 640, 640, 160, 160, 160, 160};
    for (uint32_t a = 0; a < 7; ++a)
    {
        ASSERT_NE(r->arrays[a], nullptr) << a;
        EXPECT_TRUE(Aligned(r->arrays[a], a < 4 ? 16 : 4)) << a;
        EXPECT_GE(pool->Heap().GetUsableSize(r->arrays[a]), int32_t(bytes[a])) << a;
    }
    // The arrays are distinct blocks: the last glyph of each can be written without touching
    // another.
    for (uint32_t a = 0; a < 7; ++a)
        static_cast<uint8_t*>(r->arrays[a])[bytes[a] - 1] = uint8_t(a + 1);
    // Read back only after all the writes, so an overlap would show as an overwritten mark.
    for (uint32_t a = 0; a < 7; ++a)
        EXPECT_EQ(static_cast<uint8_t*>(r->arrays[a])[bytes[a] - 1], a + 1);
    EXPECT_EQ(pool->TotalGlyphs(), 10u);
}

TEST_F(GlyphPoolFixture, SlotsAreTakenAfterTheLastOneAndWrapRoundToIt)
{
    EXPECT_EQ(pool->FindFreeSlot(), 1u) << "the search starts after slot 0";
    GlyphMeshRecord* first = pool->Allocate(&owners[0], 1);
    EXPECT_EQ(first, pool->Record(1));
    EXPECT_EQ(pool->Owner(1), &owners[0]);
    EXPECT_EQ(pool->LastSlot(), 1u);
    EXPECT_EQ(pool->Allocate(&owners[1], 2), pool->Record(2));
    // Slot 1 is free again, but the last allocation took slot 2, so the search goes on from 3.
    pool->Free(&owners[0], first);
    EXPECT_EQ(pool->FindFreeSlot(), 3u) << "a freed slot before the last one waits for the wrap";
    // Fills slots 3 to 255, which is 253 records of one glyph.
    for (uint32_t i = 3; i < 256; ++i)
        ASSERT_NE(pool->Allocate(&owners[i], 1), nullptr) << i;
    EXPECT_EQ(pool->LastSlot(), 255u);
    EXPECT_EQ(pool->FindFreeSlot(), 0u) << "past 255 the search starts at 0";
    EXPECT_EQ(pool->Allocate(&owners[256], 1), pool->Record(0));
    EXPECT_EQ(pool->FindFreeSlot(), 1u);
    EXPECT_EQ(pool->Allocate(&owners[257], 1), pool->Record(1));
    EXPECT_EQ(pool->FindFreeSlot(), 256u) << "all taken";
    EXPECT_EQ(pool->Allocate(&owners[258], 1), nullptr) << "the 257th record";
    // Slot 2 holds 2 glyphs, slots 3 to 255 hold 253, and slots 0 and 1 hold one each: 257. The
    // glyph freed from slot 1 earlier must not be counted.
    EXPECT_EQ(pool->TotalGlyphs(), 2u + 253u + 1u + 1u);
}

TEST_F(GlyphPoolFixture, FreeGivesTheArraysBackAndCountsTheGlyphsOut)
{
    GlyphMeshRecord* a = pool->Allocate(&owners[0], 30);
    GlyphMeshRecord* b = pool->Allocate(&owners[1], 12);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Measured while both records are held, so that the block left after both are freed can be
    // compared with it.
    const uint32_t largest = pool->Heap().GetLargestFreeBlock(0);
    pool->Free(&owners[0], a);
    EXPECT_EQ(pool->Owner(1), nullptr);
    EXPECT_EQ(pool->GlyphCount(1), 0u);
    EXPECT_EQ(pool->GlyphCount(2), 12u);
    EXPECT_EQ(pool->TotalGlyphs(), 12u);
    pool->Free(&owners[0], a);
    EXPECT_EQ(pool->TotalGlyphs(), 12u) << "a second free of the same record changes nothing";
    // A record outside the pool's table is turned away by its address, before any slot is worked
    // out from it.
    GlyphMeshRecord outside = {};
    pool->Free(&owners[0], &outside);
    EXPECT_EQ(pool->TotalGlyphs(), 12u);
    pool->Free(&owners[1], b);
    EXPECT_EQ(pool->TotalGlyphs(), 0u);
    EXPECT_GT(pool->Heap().GetLargestFreeBlock(0), largest) << "the heap has its memory back";
}

TEST_F(GlyphPoolFixture, AnAllocationTheHeapCannotHoldGivesBackWhatItTook)
{
    // 256 bytes a glyph: 1,600 glyphs fill 384,000 of the 393,216 bytes with six arrays, and the
    // seventh fails.
    const uint32_t before = pool->Heap().GetLargestFreeBlock(0);
    // The seventh array needs 1,600 * 16 = 25,600 bytes, and at most 9,216 are left after the
    // first six.
    EXPECT_EQ(pool->Allocate(&owners[0], 1600), nullptr);
    EXPECT_EQ(pool->Heap().GetLargestFreeBlock(0), before) << "every array taken was given back";
    EXPECT_EQ(pool->Owner(1), nullptr);
    EXPECT_EQ(pool->TotalGlyphs(), 0u);
    EXPECT_EQ(pool->LastSlot(), 0u) << "a failed allocation takes no slot";
    // The first array alone would need nearly 2^37 bytes, which is refused before the heap is
    // asked.
    EXPECT_EQ(pool->Allocate(&owners[0], 0x7fffffff), nullptr) << "no size overflow";
    EXPECT_NE(pool->Allocate(&owners[0], 500), nullptr) << "what fits still fits";
}

TEST_F(GlyphPoolFixture, ResetDropsEveryRecordAndTheHeapStartsOver)
{
    // Five records of 100 glyphs take 5 * 25,600 = 128,000 bytes, leaving at most 265,216. The
    // 1,400-glyph record at the end needs 358,400, so it fits only if Reset dropped these.
    for (uint32_t i = 0; i < 5; ++i)
        ASSERT_NE(pool->Allocate(&owners[i], 100), nullptr);
    pool->Reset();
    EXPECT_TRUE(pool->IsInitialised());
    EXPECT_EQ(pool->TotalGlyphs(), 0u);
    EXPECT_EQ(pool->LastSlot(), 0u);
    // The five records took slots 1 to 5, and slot 0 is checked along with them.
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(pool->Owner(i), nullptr) << i;
        EXPECT_EQ(pool->Record(i)->capacity, 0u) << i;
        EXPECT_EQ(pool->GlyphCount(i), 0u) << i;
    }
    // The whole heap is free again: a record that needs most of it fits.
    EXPECT_NE(pool->Allocate(&owners[0], 1400), nullptr);
}

TEST_F(GlyphPoolFixture, NothingIsHandedOutBeforeTheFirstReset)
{
    // A separate pool is needed, because SetUp has already reset the fixture's own.
    auto fresh = std::make_unique<GlyphMeshPool>();
    EXPECT_FALSE(fresh->IsInitialised());
    EXPECT_EQ(fresh->Allocate(&owners[0], 1), nullptr);
}
} // namespace
