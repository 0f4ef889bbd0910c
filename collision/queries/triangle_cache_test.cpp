/*
 * Drives the triangle cache through its public calls and checks slots, masks and counts directly.
 * An allocator that logs and can refuse requests covers Prepare, and a scripted runner stands in
 * for the gather jobs, so launch and collection can be checked without real geometry. The fixture
 * installs that runner through the cache's process-wide hook and must take it out again after each
 * test. Several tests write slot fields by hand to reach a state, such as a nearly full slot,
 * without gathering. One test uses the default runner with an almost full arena.
 */
#include "collision/queries/collision_batch_workspace.h"
#include "collision/queries/scene_poly_soup_list.h"
#include "collision/queries/triangle_cache.h"
#include "core/memory/system_allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The system allocator, recording each request and refusing the tag it is told to.
class CacheTestAllocator : public ko::core::SystemAllocator
{
public:
    ko::core::MemoryBlocks* AllocateBlocks(ko::core::MemoryBlocks* out,
                                           const ko::core::MemoryRequirements* requirements,
                                           const char* tag) override
    {
        // Logged before the refusal is decided, so a refused request is counted as well.
        tags.push_back(tag);
        sizes.push_back(requirements->kinds[0].size);
        alignments.push_back(requirements->kinds[0].alignment);
        if (refuse == tag)
        {
            *out = ko::core::MemoryBlocks{{nullptr, nullptr, nullptr, nullptr}};
            return out;
        }
        return SystemAllocator::AllocateBlocks(out, requirements, tag);
    }
    std::string refuse;
    std::vector<std::string> tags;
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> alignments;
};

// What the scripted gather runner saw and answers: batches written per item, in item order.
struct GatherScript
{
    // The item count is overwritten by each run, while the spheres and destinations pile up over
    // all runs of a test.
    uint32_t runs = 0;
    uint32_t items = 0;
    std::vector<Vector4> spheres;
    std::vector<TriangleBatch4*> destinations;
    std::vector<uint16_t> written;
    // Wider than 16 bits, so that the cut to the slot's uint16_t shows.
    uint32_t overflow = 0x12345;
};
// The runner is a plain function pointer with no context argument, so it finds its script through
// this global.
GatherScript* g_gatherScript = nullptr;

// Writes the results itself and leaves list->work null. With the default handle it returns,
// collection neither waits nor copies payloads over these answers.
Ot::Jobs::JobHandle ScriptedGather(CollisionBatchWorkspace*, SphereBatchQueryList* list, ScenePolySoupList*)
{
    ++g_gatherScript->runs;
    g_gatherScript->items = list->count;
    for (uint32_t i = 0; i < list->count; ++i)
    {
        g_gatherScript->spheres.push_back(list->items[i].sphere);
        g_gatherScript->destinations.push_back(list->items[i].destination);
        EXPECT_EQ(list->items[i].capacity, 44u);
        // Items beyond the end of the script report zero batches.
        list->results[i].batchesWritten = i < g_gatherScript->written.size() ? g_gatherScript->written[i] : 0;
        list->results[i].overflowCount = g_gatherScript->overflow;
    }
    return Ot::Jobs::JobHandle();
}

CacheUpdateRecord Update(uint32_t slot, float x, float y, float z, float r)
{
    CacheUpdateRecord u = {};
    u.slot = slot;
    u.sphere = Vector4{x, y, z, r};
    return u;
}

struct TriangleCacheFixture : testing::Test
{
    void SetUp() override
    {
        g_gatherScript = &script;
        CachedTriangleList::SetGatherRunner(ScriptedGather);
        cache = std::make_unique<CachedTriangleList>();
        ASSERT_TRUE(cache->Prepare(&allocator));
        workspaceMemory = std::aligned_alloc(16, kWorkspaceBytes);
        workspace = std::make_unique<CollisionBatchWorkspace>();
        workspace->InitScratch(workspaceMemory, kWorkspaceBytes);
        soups = std::make_unique<ScenePolySoupList>();
        // Launch only needs a non-null entries pointer; the scripted runner never looks at the
        // soups.
        soups->entries = &entry;
    }
    void TearDown() override
    {
        // The hook outlives the fixture, so it is reset before the script pointer is cleared;
        // otherwise a later launch could reach the scripted runner with no script.
        CachedTriangleList::SetGatherRunner(nullptr);
        g_gatherScript = nullptr;
        cache.reset();
        workspace.reset();
        // Freed last, after the workspace that was set up on this memory is gone.
        std::free(workspaceMemory);
    }
    void Add(uint32_t slot, float radius, uint8_t kind = 1)
    {
        const CacheAddRecord add{slot, radius, kind};
        cache->AddObjects(&add, 1);
    }
    void Move(uint32_t slot, float x, float y, float z, float r)
    {
        const CacheUpdateRecord u = Update(slot, x, y, z, r);
        cache->UpdateObjects(&u, 1);
    }

    // aligned_alloc wants a size that is a multiple of the alignment, and 65536 is a multiple of
    // 16.
    static constexpr uint32_t kWorkspaceBytes = 65536;
    CacheTestAllocator allocator;
    GatherScript script;
    std::unique_ptr<CachedTriangleList> cache;
    void* workspaceMemory = nullptr;
    std::unique_ptr<CollisionBatchWorkspace> workspace;
    std::unique_ptr<ScenePolySoupList> soups;
    ScenePolySoupEntry entry = {};
};
} // namespace

TEST_F(TriangleCacheFixture, PrepareAllocatesBothArraysAndLaysOutEverySlot)
{
    EXPECT_EQ(sizeof(CachedObjectSlot), 32u);
    EXPECT_EQ(sizeof(TriangleBatch4), 224u);
    ASSERT_EQ(allocator.tags, (std::vector<std::string>{"CachedTriangleList", "CachedObjectSlots"}));
    // 79 slots of 44 batches make 3476, so the request is 778624 bytes.
    EXPECT_EQ(allocator.sizes[0], 3476u * 224u);
    EXPECT_EQ(allocator.sizes[1], 79u * 32u);
    EXPECT_EQ(allocator.alignments[0], 16u);
    EXPECT_EQ(allocator.alignments[1], 16u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cache->batches) % 16, 0u);
    // The first slot, the first one not counted in lowSlotRadius, and the last.
    for (uint32_t k : {0u, 8u, 78u})
    {
        const CachedObjectSlot* s = cache->GetSlot(k);
        EXPECT_EQ(s->firstBatch, 44u * k);
        EXPECT_EQ(s->batchCount, 0u);
        EXPECT_EQ(s->kind, 255u);
        EXPECT_EQ(s->radius, 0.0f);
        EXPECT_FALSE(cache->IsActive(k));
    }
    EXPECT_EQ(cache->GetSlot(79), nullptr);
    EXPECT_EQ(cache->lowSlotRadius.x, 0.0f);

    // Prepared again: the same memory, nothing more asked.
    ASSERT_TRUE(cache->Prepare(&allocator));
    // Both arrays are already held, so the second call only lays the slots out again.
    EXPECT_EQ(allocator.tags.size(), 2u);
}

TEST(TriangleCache, AFailedAllocationMakesPrepareFalseUntilItSucceeds)
{
    // Declared before the caches, so it is destroyed after them and can still take back their
    // memory.
    CacheTestAllocator allocator;
    auto cache = std::make_unique<CachedTriangleList>();
    allocator.refuse = "CachedObjectSlots";
    EXPECT_FALSE(cache->Prepare(&allocator));
    // The batches are held by now, but GetSlot depends on the slot array alone.
    EXPECT_EQ(cache->GetSlot(0), nullptr);
    allocator.refuse.clear();
    EXPECT_TRUE(cache->Prepare(&allocator));
    // The refused slot request appears once and its retry once, while the batches are asked for a
    // single time.
    EXPECT_EQ(allocator.tags,
              (std::vector<std::string>{"CachedTriangleList", "CachedObjectSlots", "CachedObjectSlots"}))
        << "the batches taken the first time are kept";
    auto other = std::make_unique<CachedTriangleList>();
    // A cache with no memory cannot be prepared without an allocator.
    EXPECT_FALSE(other->Prepare(nullptr));
}

TEST_F(TriangleCacheFixture, RemoveThenAddLeavesTheSlotActiveEmptyAtTheOrigin)
{
    Add(5, 30.0f, 7);
    // The slot is empty, so this move stores the centre 1, 2, 3 and marks it stale, which gives
    // the removal something to clear.
    Move(5, 1, 2, 3, 20);
    // Nonzero values show which fields a removal clears and which it keeps.
    cache->slots[5].batchCount = 9;
    cache->slots[5].overflowCount = 4;
    cache->slots[5].staleCopy = 1;
    const uint32_t remove = 5;
    cache->RemoveObjects(&remove, 1);
    const CachedObjectSlot* s = cache->GetSlot(5);
    EXPECT_FALSE(cache->IsActive(5));
    EXPECT_EQ(s->centre[1], 0.0f);
    EXPECT_EQ(s->radius, 0.0f);
    EXPECT_EQ(s->overflowCount, 0u);
    EXPECT_EQ(s->stale, 0u);
    EXPECT_EQ(s->batchCount, 9u) << "kept by a removal";
    EXPECT_EQ(s->staleCopy, 1u) << "kept by a removal";
    Add(5, 12.0f, 3);
    EXPECT_TRUE(cache->IsActive(5));
    EXPECT_EQ(s->batchCount, 0u);
    EXPECT_EQ(s->radius, 12.0f);
    EXPECT_EQ(s->kind, 3u);
    // An add does not write the centre; the origin comes from the removal before it.
    EXPECT_EQ(s->centre[0], 0.0f);
    EXPECT_EQ(cache->activeMask[0], uint64_t(1) << 5);

    // Slot 70 lives in the second mask word; slot numbers past 78 are skipped.
    Add(70, 1.0f);
    Add(79, 1.0f);
    Add(200, 1.0f);
    // 70 - 64 is bit 6. An exact match also shows that slot 79, which would be bit 15 of this
    // word, was not added.
    EXPECT_EQ(cache->activeMask[1], uint64_t(1) << 6);
    const uint32_t bad[2] = {79, 1000};
    cache->RemoveObjects(bad, 2);
    cache->ForceRefresh(bad, 2);
    const CacheUpdateRecord far = Update(79, 0, 0, 0, 1);
    // None of these calls has an expectation after it; they have to return without touching memory
    // past the last slot.
    cache->UpdateObjects(&far, 1);
}

TEST_F(TriangleCacheFixture, AnUpdateGathersOnlyWhenTheQuerySphereLeavesTheCachedOne)
{
    struct Case
    {
        const char* name;
        // Distance moved along x from the cached centre at 100; the other two axes stay at 0.
        float move;
        uint32_t batches;
        bool stale;
    };
    const Case cases[] = {
        {"10 + 20 is not greater than 30", 10.0f, 3, false},
        {"10.01 + 20 is", 10.01f, 3, true},
        {"an empty slot always gathers", 0.0f, 0, true},
        {"a NaN distance keeps a full slot", std::nanf(""), 3, false},
        {"a NaN distance still gathers an empty slot", std::nanf(""), 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Adding again resets batchCount to zero, so the case's own values have to be written
        // after it.
        Add(2, 30.0f);
        cache->slots[2].centre[0] = 100.0f;
        cache->slots[2].batchCount = c.batches;
        // Set beforehand, so the cases that expect no gather prove that the update clears both
        // flags.
        cache->slots[2].stale = cache->slots[2].staleCopy = 1;
        Move(2, 100.0f + c.move, 0.0f, 0.0f, 20.0f);
        EXPECT_EQ(cache->slots[2].stale, c.stale ? 1u : 0u);
        EXPECT_EQ(cache->slots[2].staleCopy, c.stale ? 1u : 0u);
        // With a NaN move the stored centre is NaN, which compares equal to nothing, so it is left
        // out of this check.
        if (c.stale && !std::isnan(c.move))
        {
            EXPECT_EQ(cache->slots[2].centre[0], 100.0f + c.move);
        }
        if (!c.stale)
        {
            EXPECT_EQ(cache->slots[2].centre[0], 100.0f);
        }
        EXPECT_EQ(cache->slots[2].radius, 30.0f) << "the radius is the add's";
    }
}

TEST_F(TriangleCacheFixture, TheLowSlotRadiusGrowsOnlyForSlotsBelowEight)
{
    Add(3, 30.0f);
    Add(8, 30.0f);
    Move(3, 0, 0, 0, 5.0f);
    EXPECT_EQ(cache->lowSlotRadius.x, 5.0f);
    EXPECT_EQ(cache->lowSlotRadius.w, 5.0f);
    // Smaller than the 5 already recorded, so all four lanes keep 5.
    Move(3, 0, 0, 0, 4.0f);
    EXPECT_EQ(cache->lowSlotRadius.y, 5.0f) << "it only grows";
    // Slot 8 is the first outside the low range, so even a radius of 50 does not count.
    Move(8, 0, 0, 0, 50.0f);
    EXPECT_EQ(cache->lowSlotRadius.z, 5.0f);
}

TEST_F(TriangleCacheFixture, GathersGoToTheActiveStaleSlotsInAscendingOrder)
{
    // Added out of order and across both mask words, so the order seen by the runner can only come
    // from the mask walk.
    for (uint32_t k : {70u, 2u, 9u, 40u})
        Add(k, 10.0f);
    // Each slot is empty, so any move marks it stale. The differing x values tell later which slot
    // an item came from.
    Move(70, 1, 0, 0, 2);
    Move(2, 2, 0, 0, 2);
    Move(9, 3, 0, 0, 2);
    cache->slots[40].batchCount = 5; // current: not gathered
    // Stale but inactive: refreshed after its removal, not gathered.
    const uint32_t gone = 11;
    cache->ForceRefresh(&gone, 1);
    // Answers go by item, not by slot number: 4 for slot 2, 44 for slot 9 and 0 for slot 70.
    script.written = {4, 44, 0};

    cache->LaunchQueries(workspace.get(), soups.get());
    ASSERT_NE(cache->pendingQueries, nullptr);
    EXPECT_EQ(cache->pendingQueries->open, 1u);
    ASSERT_EQ(script.items, 3u);
    EXPECT_EQ(script.spheres[0].x, 2.0f);
    // The add gave 10 and the move 2; gathering the larger sphere is what allows later moves
    // without a new gather.
    EXPECT_EQ(script.spheres[0].w, 10.0f) << "the slot's radius, not the query's";
    EXPECT_EQ(script.spheres[1].x, 3.0f);
    EXPECT_EQ(script.spheres[2].x, 1.0f);
    EXPECT_EQ(script.destinations[0], cache->batches + 2 * 44);
    EXPECT_EQ(script.destinations[2], cache->batches + 70 * 44);

    cache->CollectQueries();
    EXPECT_EQ(cache->pendingQueries, nullptr);
    EXPECT_EQ(cache->GetSlot(2)->batchCount, 4u);
    EXPECT_EQ(cache->GetSlot(9)->batchCount, 44u);
    EXPECT_EQ(cache->GetSlot(70)->batchCount, 0u);
    EXPECT_EQ(cache->GetSlot(70)->overflowCount, 0x2345u) << "the low 16 bits";
    for (uint32_t k : {2u, 9u, 70u})
    {
        EXPECT_EQ(cache->GetSlot(k)->stale, 0u);
        EXPECT_EQ(cache->GetSlot(k)->staleCopy, 0u);
    }
    EXPECT_EQ(cache->GetSlot(40)->batchCount, 5u);
    EXPECT_EQ(cache->GetSlot(11)->stale, 1u);

    // Nothing stale: a list with no items and no run; collecting twice is harmless.
    cache->RunQueries(workspace.get(), soups.get());
    // The count stays at 1 because the launch skips the runner when no active slot is stale; slot
    // 11 is stale but inactive.
    EXPECT_EQ(script.runs, 1u);
    cache->CollectQueries();
}

TEST_F(TriangleCacheFixture, WithoutPolySoupEntriesNothingIsLaunchedAndSlotsStayStale)
{
    Add(1, 10.0f);
    Move(1, 0, 0, 0, 1);
    soups->entries = nullptr;
    cache->LaunchQueries(workspace.get(), soups.get());
    EXPECT_EQ(cache->pendingQueries, nullptr);
    // With nothing pending this returns at once and leaves the stale flag for the next launch.
    cache->CollectQueries();
    EXPECT_EQ(cache->GetSlot(1)->stale, 1u);
    EXPECT_EQ(script.runs, 0u);
    soups->entries = &entry;
    cache->RunQueries(workspace.get(), soups.get());
    EXPECT_EQ(script.runs, 1u);
    EXPECT_EQ(cache->GetSlot(1)->stale, 0u);
}

// The real runner with a workspace too full for the gather work list: the slots are not marked
// current with no batches; they stay stale, keep what they held, and are gathered next frame.
TEST_F(TriangleCacheFixture, AGatherListThatDoesNotFitLeavesTheSlotsStale)
{
    // Null brings back RunGatherWorkList, the runner that has to find room for a work list.
    CachedTriangleList::SetGatherRunner(nullptr);
    for (uint32_t k : {3u, 50u})
        Add(k, 10.0f);
    Move(3, 1, 0, 0, 2);
    Move(50, 2, 0, 0, 2);
    // Slot 3 is stale because it is empty, but slot 50 holds batches, which shows that a failed
    // launch does not wipe a count.
    cache->slots[50].batchCount = 7; // what an earlier gather left
    cache->slots[50].stale = cache->slots[50].staleCopy = 1;
    // Room for the query list itself and little more.
    LinearArena& arena = workspace->GetArena();
    ASSERT_GT(arena.GetFreeSize(), sizeof(SphereBatchQueryList) + 64);
    // The query list still fits, so the launch gets as far as the runner; the 64 bytes left over
    // are too few for the work list of two items.
    ASSERT_NE(arena.Allocate(arena.GetFreeSize() - uint32_t(sizeof(SphereBatchQueryList)) - 64), nullptr);

    cache->RunQueries(workspace.get(), soups.get());
    EXPECT_EQ(cache->pendingQueries, nullptr);
    for (uint32_t k : {3u, 50u})
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(cache->GetSlot(k)->stale, 1u);
        EXPECT_EQ(cache->GetSlot(k)->staleCopy, 1u);
    }
    EXPECT_EQ(cache->GetSlot(50)->batchCount, 7u);

    // The next frame has room: both go out again, through the scripted runner this time.
    CachedTriangleList::SetGatherRunner(ScriptedGather);
    // Takes back the filler and the old query list. That is allowed here because collection has
    // already cleared pendingQueries.
    arena.Reset();
    script.written = {2, 9};
    cache->RunQueries(workspace.get(), soups.get());
    EXPECT_EQ(script.items, 2u);
    EXPECT_EQ(cache->GetSlot(3)->batchCount, 2u);
    EXPECT_EQ(cache->GetSlot(50)->batchCount, 9u);
    EXPECT_EQ(cache->GetSlot(50)->stale, 0u);
}

TEST_F(TriangleCacheFixture, AppendedBatchesStopAtTheSlotsFortyFour)
{
    Add(4, 10.0f);
    // One place is left, so the first record fills it and the other two are dropped.
    cache->slots[4].batchCount = 43;
    std::vector<CacheBatchRecord> records(3);
    for (uint32_t i = 0; i < 3; ++i)
    {
        std::memset(&records[i], 0, sizeof(CacheBatchRecord));
        records[i].slot = 4;
        // Numbered 1, 2 and 3 so the stored batch shows which record it came from.
        records[i].triangle.vectors[0].x = float(i + 1);
    }
    CacheBatchRecord stray = {};
    stray.slot = 79;
    // Names a slot past the last one, so it must be skipped without ending up in any run.
    records.push_back(stray);
    cache->AppendBatches(records.data(), uint32_t(records.size()));
    EXPECT_EQ(cache->GetSlot(4)->batchCount, 44u);
    // Index 219 is the last batch of slot 4; 220 already belongs to slot 5. The record's bytes are
    // copied whole, so its vectors[0] is read back here as coordinates[0].
    EXPECT_EQ(cache->batches[4 * 44 + 43].coordinates[0].x, 1.0f) << "the first record stored";
}
