#include "collision/queries/scene_query_context.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace
{
SceneObjectTable* FakeTable(uintptr_t n)
{
    return reinterpret_cast<SceneObjectTable*>(n * 64);
}
SceneShapeStore* FakeStore(uintptr_t n)
{
    return reinterpret_cast<SceneShapeStore*>(n * 64);
}
} // namespace

TEST(SceneQueryContext, StartsReleasedWithBothLibraryStates)
{
    auto c = std::make_unique<SceneQueryContext>();
    EXPECT_EQ(c->prepareStep, 0u);
    EXPECT_EQ(c->releaseStep, 2u);
    EXPECT_EQ(c->objectTable, nullptr);
    EXPECT_EQ(c->shapeStore, nullptr);
    EXPECT_NE(c->overlapState, nullptr);
    EXPECT_NE(c->segmentState, nullptr);
    EXPECT_NE(static_cast<void*>(c->overlapState), static_cast<void*>(c->segmentState));
    EXPECT_TRUE(c->Shutdown());
}

TEST(SceneQueryContext, PrepareAndReleaseByStep)
{
    struct Case
    {
        uint32_t prepareStep;
        bool result;
        bool binds;
    };
    const Case cases[] = {
        {0, true, true}, {1, true, false}, {2, true, true}, {3, false, false}, {4, false, false}};
    for (const Case& k : cases)
    {
        SceneQueryContext c;
        c.objectTable = FakeTable(1);
        c.shapeStore = FakeStore(2);
        c.prepareStep = k.prepareStep;
        c.releaseStep = 7;
        EXPECT_EQ(c.Prepare(FakeTable(3), FakeStore(4)), k.result) << k.prepareStep;
        EXPECT_EQ(c.objectTable, k.binds ? FakeTable(3) : FakeTable(1)) << k.prepareStep;
        EXPECT_EQ(c.shapeStore, k.binds ? FakeStore(4) : FakeStore(2)) << k.prepareStep;
        EXPECT_EQ(c.prepareStep, k.result ? 2u : k.prepareStep);
        EXPECT_EQ(c.releaseStep, k.result ? 0u : 7u);
    }
    const Case releases[] = {{0, true, false}, {1, true, false}, {2, true, false}, {3, false, false}};
    for (const Case& k : releases)
    {
        SceneQueryContext c;
        c.prepareStep = 2;
        c.releaseStep = k.prepareStep;
        c.objectTable = FakeTable(5);
        EXPECT_EQ(c.Release(), k.result) << k.prepareStep;
        EXPECT_EQ(c.releaseStep, k.result ? 2u : k.prepareStep);
        EXPECT_EQ(c.prepareStep, k.result ? 0u : 2u);
        EXPECT_EQ(c.objectTable, FakeTable(5));
    }
}

TEST(SceneQueryContext, PreparedTwiceRebindsAndReleasedUnpreparedIsDone)
{
    SceneQueryContext c;
    EXPECT_TRUE(c.Release());
    EXPECT_EQ(c.releaseStep, 2u);
    EXPECT_TRUE(c.Prepare(FakeTable(1), FakeStore(2)));
    EXPECT_TRUE(c.Prepare(FakeTable(3), FakeStore(4)));
    EXPECT_EQ(c.prepareStep, 2u);
    EXPECT_EQ(c.objectTable, FakeTable(3));
    EXPECT_EQ(c.shapeStore, FakeStore(4));
    EXPECT_TRUE(c.Release());
    EXPECT_TRUE(c.Prepare(FakeTable(5), FakeStore(6)));
    EXPECT_EQ(c.objectTable, FakeTable(5));
}

TEST(FineTestBlock, LayoutConstructionAndEnd)
{
    EXPECT_EQ(sizeof(CandidateHit), 48u);
    EXPECT_EQ(offsetof(CandidateHitBuffer, count), 12288u);
    EXPECT_EQ(offsetof(CandidateIdList, count), 32768u);
    auto storage = std::make_unique<unsigned char[]>(sizeof(FineTestBlock) + 16);
    void* at = storage.get() + (16 - reinterpret_cast<uintptr_t>(storage.get()) % 16) % 16;
    std::memset(at, 0xAB, sizeof(FineTestBlock));
    auto* block = new (at) FineTestBlock;
    EXPECT_EQ(block->valid, 1u);
    EXPECT_EQ(block->hits.Count(), 0u);
    EXPECT_EQ(block->ids.Count(), 0u);
    block->valid = 0x1234501u;
    block->~FineTestBlock();
    uint32_t valid;
    std::memcpy(&valid, at, 4);
    EXPECT_EQ(valid, 0x1234500u) << "only the low byte is cleared";
}

TEST(FineTestBlock, BuffersAppendUntilFull)
{
    auto block = std::make_unique<FineTestBlock>();
    CandidateHit hit = {};
    for (uint32_t i = 0; i < CandidateHitBuffer::kCapacity; ++i)
    {
        hit.candidate = uint16_t(i);
        ASSERT_TRUE(block->hits.Append(hit));
    }
    EXPECT_FALSE(block->hits.Append(hit)) << "a full buffer takes no more";
    EXPECT_EQ(block->hits.Count(), 256u);
    EXPECT_EQ(block->hits.hits[255].candidate, 255u);
    block->hits.Reset();
    EXPECT_EQ(block->hits.Count(), 0u);

    for (uint32_t i = 0; i < CandidateIdList::kCapacity; ++i)
        ASSERT_EQ(block->ids.Append(uint16_t(i ^ 0x5555)), i);
    EXPECT_EQ(block->ids.Append(7), CandidateIdList::kCapacity);
    EXPECT_EQ(block->ids.Count(), 16384u);
    EXPECT_EQ(*block->ids.At(3), uint16_t(3 ^ 0x5555));
}
