#include "effects/quon_storage.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/memory/linear_arena.h"
#include "effects/quon_test_support.h"

namespace quon_storage_tests
{
using namespace QuonRuntime;

struct Storage : testing::Test
{
    void SetUp() override
    {
        arena.Init(memory.data(), uint32_t(memory.size()));
        arena.SetAlignment(16);
    }
    void TearDown() override { ResetQuonModuleTable(); }

    uint8_t* Build(const QuonDataBuilder& b)
    {
        data = b.BuildEffect();
        const QuonData effect{data.data(), uint32_t(data.size())};
        uint8_t* parameters = BuildEffectParameters(&arena, effect);
        return CreateInstance(&arena, effect, parameters, 0);
    }
    static QuonDataBuilder::Emitter Emitter(uint8_t flags)
    {
        QuonDataBuilder::Emitter e;
        e.flags = flags;
        e.unit = 8;
        e.update.groups = {{2, 1}};
        e.update.modules = {{27, {0, 0, 1}}, {37, {0, 0, 0}}};
        e.render.groups = {{1, 0}};
        e.render.modules = {{47, {0, 0, 0}}};
        return e;
    }
    static uint8_t* EmitterOf(uint8_t* instance, uint32_t i)
    {
        return instance + ReadU16(instance + 8 + 2 * i);
    }

    std::vector<uint8_t> memory = std::vector<uint8_t>(1u << 18);
    LinearArena arena;
    std::vector<uint8_t> data;
    QuonChunkPool pool;
};

TEST_F(Storage, APoolOfOneChunkHasHeadEqualToTailAndNoNext)
{
    InitContext(&pool, &arena, 1);
    EXPECT_EQ(pool.head, pool.tail);
    ASSERT_NE(pool.Chunk(pool.head), nullptr);
    EXPECT_EQ(pool.Chunk(pool.head)->next, 0u);
    QuonChunkPool big;
    LinearArena small;
    std::vector<uint8_t> few(4096);
    small.Init(few.data(), uint32_t(few.size()));
    InitContext(&big, &small, 4);
    EXPECT_EQ(big.head, 0u);
    EXPECT_EQ(big.tail, 0u);
}

TEST_F(Storage, ChunkListOperations)
{
    InitContext(&pool, &arena, 4);
    QuonChunkList poolList{pool.head, pool.tail};
    EXPECT_EQ(QuonChunks::Count(pool, poolList), 4u);
    QuonChunkList mine;
    QuonChunks::Append(pool, &mine, QuonChunks::TakeHead(pool, &poolList));
    QuonChunks::Append(pool, &mine, QuonChunks::TakeHead(pool, &poolList));
    EXPECT_EQ(QuonChunks::Count(pool, mine), 2u);
    EXPECT_EQ(QuonChunks::UnlinkAfter(pool, &mine, mine.head), 2u);
    EXPECT_EQ(mine.tail, mine.head);
    EXPECT_EQ(QuonChunks::UnlinkAfter(pool, &mine, mine.tail), 0u) << "nothing follows the tail";
    EXPECT_EQ(QuonChunks::Count(pool, mine), 1u);
    QuonChunks::AppendList(pool, &poolList, &mine);
    EXPECT_EQ(mine.head, 0u);
    EXPECT_EQ(QuonChunks::Count(pool, poolList), 3u);
}

TEST_F(Storage, RingRequestsNeverWrapWithinOneRequest)
{
    QuonDataBuilder b;
    b.emitters = {Emitter(0)};
    uint8_t* instance = Build(b);
    ASSERT_NE(instance, nullptr);
    uint8_t* emitter = EmitterOf(instance, 0);
    uint8_t* ring = emitter + ReadU16(emitter + 16);
    WriteU32(ring, 4);     // start
    WriteU32(ring + 4, 2); // count
    // Write position 6: two slots before the end of the eight.
    QuonEmitRange r = AllocateRing(emitter, 5);
    EXPECT_EQ(r.first, 6u);
    EXPECT_EQ(r.count, 2u);
    r = AllocateRing(emitter, 5);
    EXPECT_EQ(r.first, 0u);
    EXPECT_EQ(r.count, 4u); // capacity - count
    r = AllocateRing(emitter, 5);
    EXPECT_EQ(r.count, 0u);
}

TEST_F(Storage, EmittingIntoTheRingDuringItsOwnPassPushesTheOldestOut)
{
    QuonDataBuilder b;
    b.emitters = {Emitter(0)};
    uint8_t* instance = Build(b);
    ASSERT_NE(instance, nullptr);
    uint8_t* emitter = EmitterOf(instance, 0);
    uint8_t* ring = emitter + ReadU16(emitter + 16);
    WriteU32(ring, 2);      // start
    WriteU32(ring + 4, 6);  // count: full up to the end of the eight
    WriteU32(ring + 8, 40); // serial
    QuonRunContext pass;
    pass.inPass = 1;
    pass.emitter = emitter;
    const QuonEmitRange r = Emit(&pass, emitter, 3);
    EXPECT_EQ(r.first, 0u);
    EXPECT_EQ(r.count, 3u);
    EXPECT_EQ(ReadU32(ring), 3u) << "one old particle made room";
    EXPECT_EQ(ReadU32(ring + 4), 8u);
    EXPECT_EQ(ReadU32(ring + 8), 40u);
    // Round the end of the ring the serial moves on by the ring's size.
    WriteU32(ring, 7);
    WriteU32(ring + 4, 8);
    const QuonEmitRange again = Emit(&pass, emitter, 2);
    EXPECT_EQ(again.first, 7u);
    EXPECT_EQ(again.count, 1u);
    EXPECT_EQ(ReadU32(ring), 0u);
    EXPECT_EQ(ReadU32(ring + 4), 8u);
    EXPECT_EQ(ReadU32(ring + 8), 48u);
}

TEST_F(Storage, ReleasingRingOnlyInstancesLeavesThePoolUnchanged)
{
    InitContext(&pool, &arena, 3);
    QuonDataBuilder b;
    b.emitters = {Emitter(0), Emitter(0)};
    uint8_t* instance = Build(b);
    ASSERT_NE(instance, nullptr);
    const QuonChunkPool before = pool;
    ReleaseInstance(instance, &pool);
    EXPECT_EQ(pool.head, before.head);
    EXPECT_EQ(pool.tail, before.tail);
    EXPECT_EQ(QuonChunks::Count(pool, QuonChunkList{pool.head, pool.tail}), 3u);
}

uint32_t g_laterRuns = 0;
bool ReportEmpty(uint8_t*, QuonRunContext* context)
{
    ReportSurvivors(context, 1, 0);
    return false;
}
bool CountRun(uint8_t*, QuonRunContext*)
{
    ++g_laterRuns;
    return true;
}

TEST_F(Storage, AnEmptySurvivorRangeGivesTheChunkBackAndEndsTheGroupOnIt)
{
    InitContext(&pool, &arena, 4);
    QuonDataBuilder b;
    b.emitters = {Emitter(QuonImage::kFlagChunked | QuonImage::kFlagCountLeavesOutRemoved)};
    uint8_t* instance = Build(b);
    ASSERT_NE(instance, nullptr);
    uint8_t* emitter = EmitterOf(instance, 0);
    QuonRunContext emit;
    emit.pool = &pool;
    EXPECT_EQ(Emit(&emit, emitter, 3).count, 3u);
    EXPECT_EQ(GetEmitterUsage(emitter, pool).chunks, 1u);
    EXPECT_EQ(GetEmitterUsage(emitter, pool).particles, 3u);

    QuonModuleTable[27].execute = ReportEmpty;
    QuonModuleTable[37].execute = CountRun;
    g_laterRuns = 0;
    const uint8_t status = SimulateInstance(instance, nullptr, &pool);
    EXPECT_EQ(g_laterRuns, 0u);
    EXPECT_EQ(GetEmitterUsage(emitter, pool).chunks, 0u);
    EXPECT_EQ(QuonChunks::Count(pool, QuonChunkList{pool.head, pool.tail}), 4u);
    EXPECT_EQ(ReadU32(emitter + 12), 0u);
    EXPECT_EQ(status, 0);
}

TEST_F(Storage, ChunkedEmittingFillsTheTailThenTakesChunksWithAdvancingSerials)
{
    InitContext(&pool, &arena, 4);
    QuonDataBuilder b;
    b.emitters = {Emitter(QuonImage::kFlagChunked)};
    uint8_t* instance = Build(b);
    uint8_t* emitter = EmitterOf(instance, 0);
    QuonRunContext emit;
    emit.pool = &pool;
    EXPECT_EQ(Emit(&emit, emitter, 6).count, 6u);
    const QuonEmitRange r = Emit(&emit, emitter, 6); // two left in the first chunk
    EXPECT_EQ(r.first, 6u);
    EXPECT_EQ(r.count, 2u);
    EXPECT_EQ(Emit(&emit, emitter, 6).first, 0u);
    const uint32_t tail = ReadU32(emitter + QuonImage::kChunkTail);
    EXPECT_EQ(pool.Chunk(tail)->serial, 8u);
    uint32_t emitters = 0;
    const QuonUsage usage = GetInstanceUsage(instance, pool, &emitters);
    EXPECT_EQ(emitters, 1u);
    EXPECT_EQ(usage.chunks, 2u);
    EXPECT_EQ(usage.capacity, 16u);
    EXPECT_EQ(usage.particles, 14u);
    ReleaseInstance(instance, &pool);
    EXPECT_EQ(QuonChunks::Count(pool, QuonChunkList{pool.head, pool.tail}), 4u);
    EXPECT_EQ(GetEmitterUsage(emitter, pool).chunks, 0u) << "the emitter keeps no chunk it gave back";
    EXPECT_EQ(ReadU32(emitter + QuonImage::kChunkHead), 0u);
    EXPECT_EQ(ReadU32(emitter + QuonImage::kChunkTail), 0u);
}

TEST_F(Storage, APassPublishesTheParticlesThatSurvivedIt)
{
    InitContext(&pool, &arena, 4);
    QuonDataBuilder b;
    b.emitters = {Emitter(QuonImage::kFlagChunked)};
    uint8_t* instance = Build(b);
    ASSERT_NE(instance, nullptr);
    uint8_t* emitter = EmitterOf(instance, 0);
    QuonRunContext emit;
    emit.pool = &pool;
    EXPECT_EQ(Emit(&emit, emitter, 5).count, 5u);
    QuonModuleTable[27].execute = CountRun;
    QuonModuleTable[37].execute = CountRun;
    SimulateInstance(instance, nullptr, &pool);
    EXPECT_EQ(ReadU32(emitter + QuonImage::kParticleCount), 5u);
    EXPECT_EQ(GetEmitterUsage(emitter, pool).particles, 5u);
}
} // namespace quon_storage_tests
