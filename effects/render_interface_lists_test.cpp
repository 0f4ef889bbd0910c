/*
 * Fills each list one record past its capacity and checks that the surplus is dropped and the
 * counters stop. The lists are created on the heap because of their size, and Reset, Construct or
 * a direct write to the count has to come before the first append.
 */
#include "effects/render_interface_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace render_list_tests
{
// Third row and translation have recognisable numbers, so a point that took the wrong row would
// fail.
const KoMathVPU::Matrix44 kMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0.5f, 1, 0}, {7, 8, 9, 1}}};

TEST(RenderList, FullPartsDropAndCountersStayAtTheirCapacity)
{
    auto list = std::make_unique<RenderList>();
    list->Reset();
    const uint32_t ids[4] = {1, 2, 3, 4};
    const KoMathVPU::Vector4 rows[4] = {};
    for (int i = 0; i < 97; ++i)
        list->AddObject(kMatrix, ids, 3, 0.0f, 0.0f, 0, 2);
    for (int i = 0; i < 257; ++i)
        list->AddInstance(rows, ids, 4, 1);
    for (int i = 0; i < 193; ++i)
        list->AddPoint(kMatrix, DovResource::THandle{}, 1.0f);
    EXPECT_EQ(list->objectCount, 96u);
    EXPECT_EQ(list->instanceCount, 256u);
    EXPECT_EQ(list->pointCount, 192u);
    // 96 objects of weight 2; the dropped 97th adds nothing.
    EXPECT_EQ(list->totalWeight, 192u);
}

TEST(RenderList, ObjectWithoutIdsIsIgnoredAndPointsTakeTranslationAndThirdRow)
{
    auto list = std::make_unique<RenderList>();
    list->Reset();
    const uint32_t ids[1] = {5};
    list->AddObject(kMatrix, ids, 0, 0.0f, 0.0f, 0, 50);
    EXPECT_EQ(list->objectCount, 0u);
    EXPECT_EQ(list->totalWeight, 0u);
    list->AddPoint(kMatrix, DovResource::THandle{}, 0.5f);
    EXPECT_EQ(list->points[0].position.x, 7.0f);
    EXPECT_EQ(list->points[0].direction.y, 0.5f);
}

TEST(TrailCommandList, BufferIsBasedOnSixteenBytesAndAllocationStopsAtEitherLimit)
{
    auto list = std::make_unique<TrailCommandList>();
    list->Construct();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list->base) % 16, 0u);
    EXPECT_EQ(list->capacity, 576u);
    EXPECT_EQ(list->byteCapacity, 36864u - uint32_t(list->base - list->buffer));
    // 576 blocks of 16 bytes use only 9216 bytes, so the command count is the limit reached here.
    for (int i = 0; i < 576; ++i)
        ASSERT_NE(list->Allocate(16), nullptr);
    EXPECT_EQ(list->Allocate(16), nullptr);
    list->Clear();
    // One block takes the whole byte capacity, so the next call fails on bytes with just one
    // command in use.
    EXPECT_NE(list->Allocate(list->byteCapacity), nullptr);
    EXPECT_EQ(list->Allocate(1), nullptr);
}

TEST(WheelContactList, HoldsTwoHundredAndFiftySixWithTheFloatsInTheFourthComponents)
{
    auto list = std::make_unique<WheelContactList>();
    list->count = 0;
    // The 9s must be overwritten by the separate floats; vectors 1 and 4 keep their own fourth
    // component.
    const KoMathVPU::Vector4 v[5] = {{1, 1, 1, 9}, {2, 2, 2, 2}, {3, 3, 3, 9}, {4, 4, 4, 9}, {5, 5, 5, 5}};
    DovResource::THandle effect;
    effect.offset = 12;
    for (int i = 0; i < 257; ++i)
        list->Add(v[0], v[1], v[2], v[3], 10.0f, 20.0f, 30.0f, v[4], effect);
    EXPECT_EQ(list->count, 256u);
    const WheelContactEntry& c = list->entries[255];
    EXPECT_EQ(c.vectors[0].w, 30.0f);
    EXPECT_EQ(c.vectors[1].w, 2.0f);
    EXPECT_EQ(c.vectors[2].w, 10.0f);
    EXPECT_EQ(c.vectors[3].w, 20.0f);
    EXPECT_EQ(c.vectors[4].x, 5.0f);
    EXPECT_EQ(c.effect.offset, 12u);
}
} // namespace render_list_tests
