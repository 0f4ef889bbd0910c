/*
 * Checks how running effects store, spawn and give back particles, using small images built in
 * memory. The fixture supplies one arena for both the chunk pool and the effect instances, and
 * every emitter it describes holds eight particles per ring or chunk, which the expected numbers
 * rest on. Ring tests write the ring's head words directly and read them back after a request.
 * Chunk tests first fill the pool, then emit through a context holding the pool, and some replace
 * entries of the global module table before running a simulation pass. Those replacement functions
 * report live ranges or record what they were given.
 */
#include "effects/quon_storage.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/memory/linear_arena.h"
#include "effects/quon_test_support.h"

namespace quon_storage_tests
{
using namespace QuonRuntime;

// The arena hands out pieces of `memory`, so that vector must not be resized once `SetUp` has run.
struct Storage : testing::Test
{
    void SetUp() override
    {
        arena.Init(memory.data(), uint32_t(memory.size()));
        arena.SetAlignment(16);
    }
    // Tests overwrite entries 27 and 37 of the global module table. Without the reset, their
    // functions would still be installed when the next test runs a pass.
    void TearDown() override { ResetQuonModuleTable(); }

    uint8_t* Build(const QuonDataBuilder& b)
    {
        // The bytes are kept in a member so that the pointer in `effect` does not dangle after the
        // return. A second call in the same test replaces them.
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
        // The first number of a group equals the number of modules listed for it, 2 here and 1 for
        // rendering. Besides their module numbers, the two update entries differ only in the last
        // value, and the stretch test expects `entryFlag` 1 for module 27 and 0 for module 37.
        e.update.groups = {{2, 1}};
        e.update.modules = {{27, {0, 0, 1}}, {37, {0, 0, 0}}};
        e.render.groups = {{1, 0}};
        e.render.modules = {{47, {0, 0, 0}}};
        return e;
    }
    static uint8_t* EmitterOf(uint8_t* instance, uint32_t i)
    {
        // The instance holds a table of 16-bit offsets from byte 8 on, counted from the instance's
        // own start: emitter 1 has its offset at byte 10.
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
    // Four chunks need 8192 bytes and this arena has 4096. Even though part of them might fit, no
    // shortened list may result: head and tail both stay 0.
    std::vector<uint8_t> few(4096);
    small.Init(few.data(), uint32_t(few.size()));
    InitContext(&big, &small, 4);
    EXPECT_EQ(big.head, 0u);
    EXPECT_EQ(big.tail, 0u);
}

TEST_F(Storage, ChunkListOperations)
{
    InitContext(&pool, &arena, 4);
    // This is a copy of the pool's ends. The list calls below update the copy and the links inside
    // the chunks, but not `pool.head` and `pool.tail`, so only `poolList` describes the free
    // chunks from here on.
    QuonChunkList poolList{pool.head, pool.tail};
    EXPECT_EQ(QuonChunks::Count(pool, poolList), 4u);
    QuonChunkList mine;
    QuonChunks::Append(pool, &mine, QuonChunks::TakeHead(pool, &poolList));
    QuonChunks::Append(pool, &mine, QuonChunks::TakeHead(pool, &poolList));
    EXPECT_EQ(QuonChunks::Count(pool, mine), 2u);
    // The chunks are linked in address order, so `mine` is 1, 2 and the pool list 3, 4. Taking out
    // chunk 2 removes the tail, which must move back to chunk 1, or a later append would link
    // behind a chunk no longer in the list.
    EXPECT_EQ(QuonChunks::UnlinkAfter(pool, &mine, mine.head), 2u);
    EXPECT_EQ(mine.tail, mine.head);
    EXPECT_EQ(QuonChunks::UnlinkAfter(pool, &mine, mine.tail), 0u) << "nothing follows the tail";
    EXPECT_EQ(QuonChunks::Count(pool, mine), 1u);
    QuonChunks::AppendList(pool, &poolList, &mine);
    EXPECT_EQ(mine.head, 0u);
    // The list is now 3, 4, 1. Chunk 2 was unlinked and put in neither list, hence three and not
    // four.
    EXPECT_EQ(QuonChunks::Count(pool, poolList), 3u);
}

TEST_F(Storage, RingRequestsNeverWrapWithinOneRequest)
{
    QuonDataBuilder b;
    b.emitters = {Emitter(0)};
    uint8_t* instance = Build(b);
    ASSERT_NE(instance, nullptr);
    uint8_t* emitter = EmitterOf(instance, 0);
    // The 16-bit word at byte 16 is the ring's offset from the emitter. The ring begins with the
    // words start, count and serial.
    uint8_t* ring = emitter + ReadU16(emitter + 16);
    WriteU32(ring, 4);     // start
    WriteU32(ring + 4, 2); // count
    // Write position 6: two slots before the end of the eight.
    QuonEmitRange r = AllocateRing(emitter, 5);
    EXPECT_EQ(r.first, 6u);
    EXPECT_EQ(r.count, 2u);
    // The first grant raised the count from 2 to 4, so the write position is (4 + 4) mod 8 = 0.
    // The request gets min(5, 4, 8) = 4, which fills the ring and leaves nothing for the third.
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
    QuonModuleContext pass;
    // Marking the context as inside a pass of this same emitter is what sets this case apart from
    // `AllocateRing`, which grants free slots only.
    pass.iterator.inPass = 1;
    pass.emitter = emitter;
    // Writing starts at (2 + 6) mod 8 = 0. Two slots are free and three are asked for, so the
    // particle at slot 2 is given up and the start becomes 3.
    const QuonEmitRange r = Emit(&pass, emitter, 3);
    EXPECT_EQ(r.first, 0u);
    EXPECT_EQ(r.count, 3u);
    EXPECT_EQ(ReadU32(ring), 3u) << "one old particle made room";
    EXPECT_EQ(ReadU32(ring + 4), 8u);
    EXPECT_EQ(ReadU32(ring + 8), 40u);
    // Round the end of the ring the serial moves on by the ring's size.
    WriteU32(ring, 7);
    WriteU32(ring + 4, 8);
    // The write position is (7 + 8) mod 8 = 7, with a single slot before the end, so two asked
    // give one. The oldest particle sat in that slot; the start wraps to 0 and the serial rises
    // from 40 to 48. Start plus serial thus goes from 47 to 48, one step for one dropped particle.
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
    // Neither emitter has the chunked flag, so their particles lie in their own images and no
    // chunk may be returned. The copy keeps the old ends for comparison, and the count below also
    // walks the links between them.
    const QuonChunkPool before = pool;
    ReleaseInstance(instance, &pool);
    EXPECT_EQ(pool.head, before.head);
    EXPECT_EQ(pool.tail, before.tail);
    EXPECT_EQ(QuonChunks::Count(pool, QuonChunkList{pool.head, pool.tail}), 3u);
}

// A global, because the module table takes plain functions that cannot capture a test's variables.
// Each test that reads it sets it to 0 first.
uint32_t g_laterRuns = 0;
bool ReportEmpty(uint8_t*, QuonModuleContext* context)
{
    // A last index below the first removes the stretch. The untouched defaults, 0x7FFFFFFF and 0,
    // are also in that order but mean "no change", so the two cases must be told apart by the
    // first index.
    ReportSurvivors(context, 1, 0);
    return false;
}
bool CountRun(uint8_t*, QuonModuleContext*)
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
    QuonModuleContext emit;
    emit.pool = &pool;
    EXPECT_EQ(Emit(&emit, emitter, 3).count, 3u);
    EXPECT_EQ(GetEmitterUsage(emitter, pool).chunks, 1u);
    EXPECT_EQ(GetEmitterUsage(emitter, pool).particles, 3u);

    // Module 27 comes first in the update list, so the counter on module 37 shows whether the
    // group still went on after the stretch was removed.
    QuonModuleTable[27].execute = ReportEmpty;
    QuonModuleTable[37].execute = CountRun;
    g_laterRuns = 0;
    const uint8_t status = SimulateInstance(instance, nullptr, &pool);
    EXPECT_EQ(g_laterRuns, 0u);
    EXPECT_EQ(GetEmitterUsage(emitter, pool).chunks, 0u);
    EXPECT_EQ(QuonChunks::Count(pool, QuonChunkList{pool.head, pool.tail}), 4u);
    EXPECT_EQ(ReadU32(emitter + 12), 0u);
    // Both result bits are clear: no particles remain, and the published count is zero.
    EXPECT_EQ(status, 0);
}

TEST_F(Storage, ChunkedEmittingFillsTheTailThenTakesChunksWithAdvancingSerials)
{
    InitContext(&pool, &arena, 4);
    QuonDataBuilder b;
    b.emitters = {Emitter(QuonImage::kFlagChunked)};
    uint8_t* instance = Build(b);
    uint8_t* emitter = EmitterOf(instance, 0);
    QuonModuleContext emit;
    emit.pool = &pool;
    EXPECT_EQ(Emit(&emit, emitter, 6).count, 6u);
    const QuonEmitRange r = Emit(&emit, emitter, 6); // two left in the first chunk
    EXPECT_EQ(r.first, 6u);
    EXPECT_EQ(r.count, 2u);
    // The first chunk is full after 6 + 2, so this request opens a second one at slot 0. Its
    // serial is 8, following the eight slots before it.
    EXPECT_EQ(Emit(&emit, emitter, 6).first, 0u);
    const uint32_t tail = ReadU32(emitter + QuonImage::kChunkTail);
    EXPECT_EQ(pool.Chunk(tail)->serial, 8u);
    uint32_t emitters = 0;
    const QuonUsage usage = GetInstanceUsage(instance, pool, &emitters);
    EXPECT_EQ(emitters, 1u);
    EXPECT_EQ(usage.chunks, 2u);
    EXPECT_EQ(usage.capacity, 16u);
    // The three grants were 6, 2 and 6, while the capacity counts two whole chunks of eight.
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
    QuonModuleContext emit;
    emit.pool = &pool;
    EXPECT_EQ(Emit(&emit, emitter, 5).count, 5u);
    // `CountRun` reports no live range, so both modules leave the stretch as it is and all five
    // particles must be published.
    QuonModuleTable[27].execute = CountRun;
    QuonModuleTable[37].execute = CountRun;
    SimulateInstance(instance, nullptr, &pool);
    EXPECT_EQ(ReadU32(emitter + QuonImage::kParticleCount), 5u);
    EXPECT_EQ(GetEmitterUsage(emitter, pool).particles, 5u);
}

// What each execute saw of its context, in call order.
struct Seen
{
    // The values are copied because the context changes between calls. `Record` fills the fields
    // by position, so a change of order here must be made there too; swapped fields of one type
    // would still compile.
    uint32_t first, count, serial, firstLive, lastLive;
    uint8_t firstCall, lastStretch, inStretch, blockStorage, entryFlag;
    uint8_t* block;
    uint8_t* scratchBlock;
    uint8_t* valueArea;
};
std::vector<Seen> g_seen;
bool Record(uint8_t*, QuonModuleContext* c)
{
    g_seen.push_back({c->first, c->count, c->serial, c->firstLive, c->lastLive, c->firstCall, c->lastStretch,
                      c->inStretch, c->blockStorage, c->entryFlag, c->block, c->scratchBlock, c->valueArea});
    return true;
}
// Reports a live range and records, so the next module shows the reset.
bool RecordAndKeepTheMiddle(uint8_t* instance, QuonModuleContext* c)
{
    // Recording comes before reporting, otherwise the entry would show this function's own range
    // in place of the one the runner handed over.
    Record(instance, c);
    // This drops the first and last particle: a count of 8 keeps 1 to 6. The count must be at
    // least 2, since the subtraction is unsigned and would wrap; exactly 2 gives 1 to 0, an empty
    // range.
    ReportSurvivors(c, 1, c->count - 2);
    return true;
}

TEST_F(Storage, EachExecuteSeesItsStretchAndAFreshLiveRange)
{
    InitContext(&pool, &arena, 4);
    QuonDataBuilder b;
    b.emitters = {Emitter(QuonImage::kFlagChunked)};
    uint8_t* instance = Build(b);
    ASSERT_NE(instance, nullptr);
    uint8_t* emitter = EmitterOf(instance, 0);
    QuonModuleContext emit;
    emit.pool = &pool;
    ASSERT_EQ(Emit(&emit, emitter, 8).count, 8u);
    ASSERT_EQ(Emit(&emit, emitter, 5).count, 5u);
    // After a spawn the context describes the latest grant only: five particles from slot 0 of the
    // second chunk, the first being full.
    EXPECT_EQ(emit.newFirst, 0u);
    EXPECT_EQ(emit.newCount, 5u);
    const uint32_t head = ReadU32(emitter + QuonImage::kChunkHead), tail = ReadU32(emitter + QuonImage::kChunkTail);
    EXPECT_EQ(emit.spawnBlock, reinterpret_cast<uint8_t*>(pool.Chunk(tail)));

    QuonModuleTable[27].execute = RecordAndKeepTheMiddle;
    QuonModuleTable[37].execute = Record;
    g_seen.clear();
    SimulateInstance(instance, nullptr, &pool);
    ASSERT_EQ(g_seen.size(), 4u);
    // Two chunks and two modules make four calls, and the order is chunk by chunk: both modules
    // finish one stretch before the next begins. Trimming moves the serial along with the first
    // slot, from 0 to 1 and from 8 to 9.
    const struct
    {
        uint32_t first, count, serial, firstLive;
        uint8_t firstCall, lastStretch;
    } expected[4] = {
        {0, 8, 0, 0x7FFFFFFF, 1, 0}, // the first chunk, as it stands
        {1, 6, 1, 0x7FFFFFFF, 1, 0}, // trimmed to slots 1 to 6 before the second module
        {0, 5, 8, 0x7FFFFFFF, 0, 1}, // the second chunk: serials go on from 8
        {1, 3, 9, 0x7FFFFFFF, 0, 1},
    };
    for (uint32_t i = 0; i < 4; ++i)
    {
        const Seen& s = g_seen[i];
        EXPECT_EQ(s.first, expected[i].first) << i;
        EXPECT_EQ(s.count, expected[i].count) << i;
        EXPECT_EQ(s.serial, expected[i].serial) << i;
        EXPECT_EQ(s.firstLive, expected[i].firstLive) << i;
        EXPECT_EQ(s.lastLive, 0u) << i;
        EXPECT_EQ(s.firstCall, expected[i].firstCall) << i;
        EXPECT_EQ(s.lastStretch, expected[i].lastStretch) << i;
        EXPECT_EQ(s.inStretch, 1) << i;
        EXPECT_EQ(s.blockStorage, 1) << i;
        EXPECT_EQ(s.entryFlag, i % 2 == 0 ? 1 : 0) << i;
        EXPECT_EQ(s.block, reinterpret_cast<uint8_t*>(pool.Chunk(i < 2 ? head : tail))) << i;
        EXPECT_NE(s.scratchBlock, nullptr) << i;
        EXPECT_EQ(s.valueArea, nullptr) << "the builder's effect has no values";
    }
    // Six particles survive in the first chunk and three in the second.
    EXPECT_EQ(GetEmitterUsage(emitter, pool).particles, 9u);
}

bool ReportPastTheStretch(uint8_t*, QuonModuleContext* c)
{
    // Live from a slot the stretch does not have: nothing of it lives.
    ReportSurvivors(c, c->count + 3, c->count + 5);
    return true;
}

TEST_F(Storage, ALiveRangeStartingPastTheStretchRemovesIt)
{
    InitContext(&pool, &arena, 4);
    QuonDataBuilder b;
    b.emitters = {Emitter(QuonImage::kFlagChunked | QuonImage::kFlagCountLeavesOutRemoved)};
    uint8_t* instance = Build(b);
    ASSERT_NE(instance, nullptr);
    uint8_t* emitter = EmitterOf(instance, 0);
    QuonModuleContext emit;
    emit.pool = &pool;
    // With four particles the module reports 7 to 9. The last is not below the first, so only a
    // comparison with the stretch's count reveals that nothing lives.
    ASSERT_EQ(Emit(&emit, emitter, 4).count, 4u);
    QuonModuleTable[27].execute = ReportPastTheStretch;
    QuonModuleTable[37].execute = CountRun;
    g_laterRuns = 0;
    SimulateInstance(instance, nullptr, &pool);
    EXPECT_EQ(g_laterRuns, 0u);
    EXPECT_EQ(GetEmitterUsage(emitter, pool).particles, 0u);
    EXPECT_EQ(QuonChunks::Count(pool, QuonChunkList{pool.head, pool.tail}), 4u);
}

TEST_F(Storage, BlockStorageKeepsItsCountLimitAndRunningSerial)
{
    InitContext(&pool, &arena, 4);
    QuonDataBuilder b;
    b.emitters = {Emitter(QuonImage::kFlagChunked), Emitter(QuonImage::kFlagChunked | QuonImage::kFlagDropOldest)};
    b.emitters[0].word = b.emitters[1].word = 10;
    uint8_t* instance = Build(b);
    ASSERT_NE(instance, nullptr);
    uint8_t* stops = EmitterOf(instance, 0);
    uint8_t* drops = EmitterOf(instance, 1);
    EXPECT_EQ(ReadU32(stops + QuonImage::kChunkLimit), 10u);
    QuonModuleContext emit;
    emit.pool = &pool;
    EXPECT_EQ(Emit(&emit, stops, 8).count, 8u);
    EXPECT_EQ(Emit(&emit, stops, 8).count, 2u) << "up to the limit";
    EXPECT_EQ(Emit(&emit, stops, 1).count, 0u) << "spawning stops at the limit";
    EXPECT_EQ(ReadU32(stops + QuonImage::kChunkCount), 10u);
    // The counter advances by a whole chunk of eight slots when a chunk is taken, not by particles
    // granted: two chunks make 16, though only ten particles were spawned.
    EXPECT_EQ(ReadU32(stops + QuonImage::kChunkSerial), 16u);

    // One request is served from a single chunk, so ten asked give eight, and a second request is
    // needed to reach the limit.
    EXPECT_EQ(Emit(&emit, drops, 10).count, 8u);
    EXPECT_EQ(Emit(&emit, drops, 2).count, 2u);
    const uint32_t head = ReadU32(drops + QuonImage::kChunkHead);
    // Three more than the limit of 10 means three leave the head chunk, whose range shrinks from
    // slots 0 to 7 to slots 3 to 7. The second chunk then grows from two to five, keeping the
    // total at 10.
    const QuonEmitRange r = Emit(&emit, drops, 3);
    EXPECT_EQ(r.count, 3u) << "the three oldest made room";
    EXPECT_EQ(pool.Chunk(head)->firstSlot, 3u);
    EXPECT_EQ(pool.Chunk(head)->count, 5u);
    EXPECT_EQ(ReadU32(drops + QuonImage::kChunkCount), 10u);
    EXPECT_EQ(GetEmitterUsage(drops, pool).particles, 10u);

    // Given back and started again, the next block's serial goes on from where the counter was.
    ReleaseInstance(instance, &pool);
    // Releasing clears the particle count but not the serial counter, so a later particle does not
    // repeat a serial used before the release.
    EXPECT_EQ(ReadU32(stops + QuonImage::kChunkCount), 0u);
    EXPECT_EQ(Emit(&emit, stops, 1).count, 1u);
    EXPECT_EQ(pool.Chunk(ReadU32(stops + QuonImage::kChunkHead))->serial, 16u);
}

// A full emitter that drops its oldest particles gives a block it emptied back to the end of the
// pool's free list, which goes on handing out the other free blocks first.
TEST_F(Storage, ABlockEmptiedByDroppingGoesToTheEndOfThePool)
{
    InitContext(&pool, &arena, 4);
    QuonDataBuilder b;
    b.emitters = {Emitter(QuonImage::kFlagChunked | QuonImage::kFlagDropOldest)};
    b.emitters[0].word = 10;
    uint8_t* instance = Build(b);
    ASSERT_NE(instance, nullptr);
    uint8_t* drops = EmitterOf(instance, 0);
    QuonModuleContext emit;
    emit.pool = &pool;
    ASSERT_EQ(Emit(&emit, drops, 8).count, 8u);
    ASSERT_EQ(Emit(&emit, drops, 2).count, 2u);
    const uint32_t oldest = ReadU32(drops + QuonImage::kChunkHead), newest = ReadU32(drops + QuonImage::kChunkTail);
    ASSERT_NE(oldest, newest);
    // Eight more: the whole oldest block goes, the newest takes the six it has room for.
    const QuonEmitRange r = Emit(&emit, drops, 8);
    // Room is made for the eight asked for, not the six granted, so the emitter ends with 2 + 6 =
    // 8 particles, below its limit of 10.
    EXPECT_EQ(r.count, 6u);
    EXPECT_EQ(r.block, reinterpret_cast<uint8_t*>(pool.Chunk(newest)));
    EXPECT_EQ(ReadU32(drops + QuonImage::kChunkHead), newest);
    EXPECT_EQ(pool.tail, oldest);
    EXPECT_EQ(pool.Chunk(oldest)->next, 0u);
    EXPECT_EQ(QuonChunks::Count(pool, QuonChunkList{pool.head, pool.tail}), 3u);
    // Taking chunks through this copy clears their links while `pool.head` stays as it was, so the
    // pool's own list is broken afterwards. These calls must therefore come last in the test.
    QuonChunkList free{pool.head, pool.tail};
    QuonChunks::TakeHead(pool, &free);
    QuonChunks::TakeHead(pool, &free);
    EXPECT_EQ(QuonChunks::TakeHead(pool, &free), oldest);
    EXPECT_EQ(free.head, 0u);
}
} // namespace quon_storage_tests
