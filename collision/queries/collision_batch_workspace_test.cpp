/*
 * Exercises the collision batch workspace from end to end: result sets and work lists laid out in
 * its arena, segment and sphere queries answered at once, and fan-outs spread over job slots. The
 * helpers quantise wall triangles into soups, turn the soups into a resource image and index it as
 * the scene that the queries read. Tests with work lists follow one order: create, append, ready,
 * run, wait, idle, then read the payloads. Init on the same memory gives a test a fresh workspace,
 * so it comes only once the earlier jobs are done.
 */
#include "collision/queries/collision_batch_workspace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "collision/queries/batch_job_test_support.h"
#include "collision/queries/poly_soup_job.h"
#include "collision/queries/scene_poly_soup_list.h"
#include "collision/queries/triangle_cache.h"
#include "core/memory/system_allocator.h"
#include "resource/poly_soup_list_resource_type.h"
#include "resource/poly_soup_test_support.h"

namespace batch_workspace_test
{
using PolySoupTest::Soup;

// A triangle round the x axis in the plane x = at, facing -x (or +x).
void AddWall(Soup& soup, float at, uint32_t tag, bool facingMinusX = true)
{
    // Vertices are 16-bit steps over the 1000-unit cell, each about 0.0153 units. For p = 7 this
    // is 507 * 65.536 = 33226.75, stored as 33227, which stands for about 7.004; the hit checks
    // need tolerances for that reason. p = 500 would give 65536, which the cast wraps to 0.
    const auto q = [](float p) { return uint16_t(std::lround((double(p) + 500.0) * 65536.0 / 1000.0)); };
    // Polygons refer to vertices by 8-bit index, so one soup has room for 85 of these walls: 85 *
    // 3 = 255 vertices, and one more wall would need indexes 255 to 257.
    const uint8_t first = uint8_t(soup.vertices.size());
    soup.vertices.push_back({q(at), q(-50), q(-50)});
    // The winding sets the facing. With corners A, B, C in this order, (B - A) x (C - A) is (0, 0,
    // 200) x (0, 200, 0) = (-40000, 0, 0), which points to -x; swapping B and C turns it round.
    // The x axis passes inside because the slanted edge runs along y + z = 100.
    if (facingMinusX)
    {
        soup.vertices.push_back({q(at), q(-50), q(150)});
        soup.vertices.push_back({q(at), q(150), q(-50)});
    }
    else
    {
        soup.vertices.push_back({q(at), q(150), q(-50)});
        soup.vertices.push_back({q(at), q(-50), q(150)});
    }
    soup.polygons.push_back(PolySoupTest::Polygon(tag, first, uint8_t(first + 1), uint8_t(first + 2)));
}

// A soup in the cell from -500 to 500 with the given box.
Soup CellSoup(const Vector4& boxMin, const Vector4& boxMax)
{
    Soup soup;
    soup.offset[0] = soup.offset[1] = soup.offset[2] = -1;
    // The box is stored as given and not fitted to the vertices, so a test can make it larger or
    // smaller than the walls it adds later.
    soup.boxMin = boxMin;
    soup.boxMax = boxMax;
    return soup;
}

// Lists in low memory, fixed up, and the scene's index over them.
class WorldFixture
{
public:
    WorldFixture() : m_memory(std::aligned_alloc(16, 1u << 20)) { m_arena.Init(m_memory, 1u << 20); }
    ~WorldFixture() { std::free(m_memory); }

    void Build(const std::vector<Soup>& soups)
    {
        const std::vector<uint8_t> image = PolySoupTest::BuildList(soups);
        uint8_t* at = m_images.Place(image);
        // The delta is an int32_t, so the image has to sit at an address that fits one; m_images
        // places it there. Pointers are resolved before the fix-up, and both steps get the image
        // size.
        PolySoupListResourceType type;
        type.ResolvePointersWithin(ResourceDeltas{int32_t(PolySoupTest::Address(at)), 0, 0, 0}, at,
                                   uint32_t(image.size()));
        ASSERT_TRUE(type.FixUpWithin(at, uint32_t(image.size())));
        // Handles pile up over calls, so a second Build indexes the earlier soups too. The vector
        // may move as it grows, which is why SetHandles is given its address again before the
        // index is rebuilt in the emptied arena.
        m_handles.push_back(m_images.Handle(m_images.Count() - 1));
        list.SetHandles(m_handles.data(), int32_t(m_handles.size()));
        m_arena.Reset();
        ASSERT_TRUE(list.Build(m_arena, 6, 2048));
    }

    ScenePolySoupList list;

private:
    void* m_memory;
    LinearArena m_arena;
    PolySoupTest::LowImages m_images;
    std::vector<DovResource::THandle> m_handles;
};

class CollisionBatchWorkspaceTest : public testing::Test
{
protected:
    static constexpr uint32_t kScratch = 262144;
    void SetUp() override
    {
        m_scratch = std::aligned_alloc(16, kScratch);
        ws = std::make_unique<CollisionBatchWorkspace>();
        ASSERT_TRUE(ws->Init(m_scratch, kScratch));
    }
    // Jobs work in the arena, so the order is fixed: wait for them, stop the workers, destroy the
    // workspace, then free the memory beneath it. googletest also runs this after a fatal failure
    // in the test body, so an abandoned test still has its jobs waited for.
    void TearDown() override
    {
        if (ws != nullptr)
            ws->WaitAll();
        jobs.Stop();
        ws.reset();
        std::free(m_scratch);
    }
    uintptr_t Used() const { return uintptr_t(ws->GetArena().GetUsedSize()); }

    BatchJobEnvironment jobs;
    std::unique_ptr<CollisionBatchWorkspace> ws;
    WorldFixture world;

private:
    void* m_scratch = nullptr;
};

// Pins the numbers that the layout tests below calculate with. The kind is the last of the 256
// parameter bytes, and 400 is the square of 20, the length at which a segment stops counting as
// short.
TEST(CollisionBatchRecords, SizesAndLayoutsAreFixed)
{
    EXPECT_EQ(sizeof(CollisionBatchParams), 256u);
    EXPECT_EQ(offsetof(CollisionBatchParams, kind), 255u);
    EXPECT_EQ(sizeof(BatchContact), 80u);
    EXPECT_EQ(sizeof(BatchHit), 112u);
    EXPECT_EQ(sizeof(WorkList), 384u);
    EXPECT_EQ(CollisionBatchWorkspace::kJobSlots, 32u);
    EXPECT_EQ(CollisionBatchWorkspace::kResultSets, 200u);
    EXPECT_EQ(CollisionBatchWorkspace::kBufferedItemBytes, 32u);
    EXPECT_EQ(CollisionBatchWorkspace::kBufferedResultBytes, 16u);
    EXPECT_EQ(CollisionBatchWorkspace::kProbeItemBytes, 176u);
    EXPECT_EQ(CollisionBatchWorkspace::kProbeResultBytes, 192u);
    EXPECT_EQ(CollisionBatchWorkspace::kHitItemBytes, 32u);
    EXPECT_EQ(CollisionBatchWorkspace::kShortSegmentSquared, 400.0f);
    EXPECT_EQ(kContactGeneratorBytes, kContactWorkspaceHeadBytes + 2097152u);
}

// SetUp has already run Init, so the declarations must exist here. The mask 63 sets the six lowest
// bits. The join has an empty name and no entry: it runs no code and serves as the thing to wait
// on for the jobs of a fan-out.
TEST_F(CollisionBatchWorkspaceTest, InitDeclaresTheJobsOnce)
{
    EXPECT_TRUE(CollisionBatchWorkspace::AreJobsDeclared());
    const Ot::Jobs::JobDeclaration& batch = CollisionBatchWorkspace::GetCollisionBatchJob();
    const Ot::Jobs::JobDeclaration& soup = CollisionBatchWorkspace::GetPolySoupJob();
    const Ot::Jobs::JobDeclaration& join = CollisionBatchWorkspace::GetJoinJob();
    EXPECT_STREQ(batch.name, "CollisionBatch");
    EXPECT_STREQ(soup.name, "PolySoup");
    EXPECT_STREQ(join.name, "");
    for (const Ot::Jobs::JobDeclaration* d : {&batch, &soup, &join})
    {
        EXPECT_EQ(d->priority, 128u);
        EXPECT_EQ(d->affinityMask, 63u);
    }
    EXPECT_NE(batch.entry, nullptr);
    EXPECT_NE(soup.entry, nullptr);
    EXPECT_EQ(join.entry, nullptr);
}

TEST_F(CollisionBatchWorkspaceTest, DeclarationsTakeSixteenAlignedBlocksAndFailPastTheTableOrTheArena)
{
    EXPECT_EQ(ws->DeclareHitResults(32, 7, 9), 0u);
    const BatchResultSet* set = ws->GetResultSet(0);
    ASSERT_NE(set, nullptr);
    // The descriptor rounded to 16, then 32 records of 112 bytes.
    EXPECT_EQ(Used(), 32u + 3584u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(set) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(set->records) % 16, 0u);
    EXPECT_EQ(set->capacity, 32u);
    EXPECT_EQ(set->count, 0u);
    EXPECT_EQ(set->kind, kBatchHits);
    EXPECT_EQ(set->userWord, 7u);
    EXPECT_EQ(set->userTag, 9u);

    // An external set has no records, only its 24-byte descriptor, which starts at 3616 and ends
    // at 3640. The contact set's descriptor then starts at 3648 and its records at 3680, and three
    // records of 80 bytes end at 3920.
    EXPECT_EQ(ws->DeclareExternalResults(1, 2), 1u);
    EXPECT_EQ(Used(), 32u + 3584u + 24u);
    EXPECT_EQ(ws->GetResultSet(1)->records, nullptr);
    EXPECT_EQ(ws->GetResultSet(1)->capacity, 0u);
    EXPECT_EQ(ws->GetResultSet(1)->kind, kBatchExternal);
    EXPECT_EQ(ws->DeclareContactResults(3, 0, 0), 2u);
    EXPECT_EQ(Used(), 32u + 3584u + 32u + 32u + 240u) << "each block starts on a 16-byte boundary";
    EXPECT_EQ(ws->GetResultSet(2)->kind, kBatchContacts);

    // Records that do not fit: no set, and reading it gives nothing.
    EXPECT_EQ(ws->DeclareHitResults(60000, 0, 0), CollisionBatchWorkspace::kNoResult);
    EXPECT_EQ(ws->GetResultSet(CollisionBatchWorkspace::kNoResult), nullptr);
    EXPECT_EQ(ws->GetResultCount(CollisionBatchWorkspace::kNoResult), 0u);
    // External sets take no record memory: 200 descriptors rounded to 32 bytes are 6400 bytes of
    // an arena of 262144. The table therefore fills up long before the arena, and the next failure
    // is the table limit.
    while (ws->resultCount < CollisionBatchWorkspace::kResultSets)
        ASSERT_NE(ws->DeclareExternalResults(0, 0), CollisionBatchWorkspace::kNoResult);
    EXPECT_EQ(ws->DeclareExternalResults(0, 0), CollisionBatchWorkspace::kNoResult) << "the 201st set";
    EXPECT_EQ(ws->resultCount, 200u);

    // Init forgets them all.
    ws->Init(ws->GetArena().GetBegin(), kScratch);
    EXPECT_EQ(ws->DeclareContactResults(1, 0, 0), 0u);
}

TEST_F(CollisionBatchWorkspaceTest, AFailedDeclarationStartsNoJob)
{
    jobs.Start(2, 2);
    while (ws->resultCount < CollisionBatchWorkspace::kResultSets)
        ws->DeclareExternalResults(0, 0);
    // The table is full now, so both calls must fail before they take a job slot or append an
    // item; work started here would have no set for its contacts. The list can still be created
    // because it takes arena space and no result set.
    const BatchArray none{nullptr, 0};
    EXPECT_EQ(ws->QueueSphereSphereContacts(none, none, 4, 0.0f, 0, 0), CollisionBatchWorkspace::kNoResult);
    EXPECT_EQ(ws->slotCursor, 0u);
    WorkList* list = ws->CreateWorkList(4);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ws->PushSphereSphereContacts(*list, none, none, 4, 0.0f, 0, 0),
              CollisionBatchWorkspace::kNoResult);
    EXPECT_EQ(CollisionBatchWorkspace::GetItemCount(*list), 0u);
}

TEST_F(CollisionBatchWorkspaceTest, WorkListsAreLaidOutAtAlignment128)
{
    const uintptr_t before = Used();
    WorkList* plain = ws->CreateWorkList(79);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(plain) % 128, 0u);
    EXPECT_EQ(ws->GetArena().GetAlignment(), 16u) << "restored";
    EXPECT_EQ(plain->header.elementSize, CollisionBatchWorkspace::kListItemBytes);
    EXPECT_EQ(plain->templateWords.payloadStorage, nullptr);
    // Only a lower bound, since the padding in front of a 128-aligned block depends on where the
    // arena stood.
    EXPECT_GE(Used() - before, 384u + 79u * CollisionBatchWorkspace::kListItemBytes);

    // Item storage is rounded up to a multiple of 128 bytes, and the capacity agrees with the
    // rounded size: 79 * 32 = 2528 becomes 2560, or 80 items, and the payloads start right after.
    // For the probe list below, 79 * 176 = 13904 becomes 13952, still short of an 80th item at
    // 14080.
    WorkList* buffered = ws->CreateBufferedWorkList(79);
    ASSERT_NE(buffered, nullptr);
    EXPECT_EQ(buffered->header.elementSize, 32u);
    EXPECT_EQ(buffered->capacity, 80u) << "79 items of 32 bytes round up to 80";
    EXPECT_EQ(buffered->templateWords.payloadStride, 128u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffered->header.storage) % 128, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffered->templateWords.payloadStorage) % 128, 0u);
    EXPECT_EQ(buffered->templateWords.payloadStorage - buffered->header.storage, 2560);

    WorkList* probes = ws->CreateProbeWorkList(79);
    ASSERT_NE(probes, nullptr);
    EXPECT_EQ(probes->capacity, 79u);
    // Strides are multiples of 128 too: a payload of 16 bytes takes 128, one of 192 takes 256, and
    // the hit payload of 240 below takes 256. Code that steps through payloads has to use the
    // stride and not the size.
    EXPECT_EQ(probes->templateWords.payloadSize, 192u);
    EXPECT_EQ(probes->templateWords.payloadStride, 256u);

    WorkList* hits = ws->CreateHitWorkList(5, 2);
    ASSERT_NE(hits, nullptr);
    EXPECT_EQ(hits->templateWords.payloadSize, 2u * 112u + 16u);
    EXPECT_EQ(hits->templateWords.payloadStride, 256u);
}

TEST_F(CollisionBatchWorkspaceTest, SegmentQueriesFindTheWorldsWalls)
{
    // Soup 0 (gathered first, lower x) holds a wall at x 3, soup 1 one at x 7, both facing +x,
    // for a segment running from x 10 back to 0: the hits at 0.7 and then 0.3.
    Soup near = CellSoup(Vector4{2, -51, -51, 0}, Vector4{4, 151, 151, 0});
    AddWall(near, 3, 0x30, false);
    Soup far = CellSoup(Vector4{6, -51, -51, 0}, Vector4{8, 151, 151, 0});
    AddWall(far, 7, 0x70, false);
    world.Build({near, far});
    const Vector4 p0{10, 0, 0, 0}, p1{0, 0, 0, 0};

    // The nearer wall is in the soup gathered second, so a closest query that stopped at its first
    // hit would report tag 0x30. The wall at 7 is met at (10 - 7) / 10 = 0.3.
    const uint16_t closest = ws->QuerySegmentClosest(p0, p1, world.list, 0, 0);
    ASSERT_EQ(ws->GetResultCount(closest), 1u);
    const auto* hit = static_cast<const BatchHit*>(ws->GetResultSet(closest)->records);
    EXPECT_EQ(hit->tag[0], 0x70u);
    EXPECT_NEAR(hit->time.x, 0.3, 0.002);
    EXPECT_NEAR(hit->point.x, 7.0, 0.01);

    // Hits come in soup order and not by time, here 0.7 before 0.3, so a caller that needs them
    // sorted has to sort them.
    const uint16_t all = ws->QuerySegmentAll(p0, p1, world.list, 32, 0, 0);
    ASSERT_EQ(ws->GetResultCount(all), 2u);
    const auto* hits = static_cast<const BatchHit*>(ws->GetResultSet(all)->records);
    EXPECT_EQ(hits[0].tag[0], 0x30u) << "candidate order";
    EXPECT_EQ(hits[1].tag[0], 0x70u);

    EXPECT_EQ(ws->GetResultCount(ws->QuerySegmentAny(p0, p1, world.list, 0, 0)), 1u);
    EXPECT_EQ(ws->GetResultCount(ws->QuerySegmentAny(p1, p0, world.list, 0, 0)), 1u) << "either side";
    // The any-hit query ignores facing, while the closest one wants front faces. A miss still
    // leaves a readable record: the count is 0 and the time is 2, outside the 0 to 1 range of a
    // real hit.
    const uint16_t back = ws->QuerySegmentClosest(p1, p0, world.list, 0, 0);
    EXPECT_EQ(ws->GetResultCount(back), 0u) << "from behind the front faces";
    EXPECT_EQ(static_cast<const BatchHit*>(ws->GetResultSet(back)->records)->time.x, 2.0f);

    // The w component is the radius. The wall at 3 is 0.5 from the first centre, within 0.6. The
    // second sphere spans x 4.4 to 5.6 and lies in the gap between the boxes, which end at 4 and
    // start at 6.
    EXPECT_EQ(ws->GetResultCount(ws->QuerySphereAny(Vector4{3.5f, 0, 0, 0.6f}, world.list, 0, 0)), 1u);
    EXPECT_EQ(ws->GetResultCount(ws->QuerySphereAny(Vector4{5, 0, 0, 0.6f}, world.list, 0, 0)), 0u);
}

TEST_F(CollisionBatchWorkspaceTest, AllHitsStopAtTheCapacity)
{
    Soup a = CellSoup(Vector4{0, -51, -51, 0}, Vector4{21, 151, 151, 0});
    Soup b = CellSoup(Vector4{22, -51, -51, 0}, Vector4{42, 151, 151, 0});
    // Forty walls lie across the segment, with tags 0 to 19 in one soup and 20 to 39 in the other.
    // The 32 that are kept are all 20 of the first soup and 12 of the second, so the capacity cuts
    // in the middle of a soup.
    for (int i = 0; i < 20; ++i)
    {
        AddWall(a, 1.0f + i, uint32_t(i));
        AddWall(b, 22.0f + i, uint32_t(20 + i));
    }
    world.Build({a, b});
    const uint16_t all = ws->QuerySegmentAll(Vector4{0, 0, 0, 0}, Vector4{45, 0, 0, 0}, world.list, 32, 0, 0);
    ASSERT_EQ(ws->GetResultCount(all), 32u);
    const auto* hits = static_cast<const BatchHit*>(ws->GetResultSet(all)->records);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(hits[i].tag[0], i);
}

TEST_F(CollisionBatchWorkspaceTest, ShortSegmentsGatherByTheirBoxAndLongOnesTestTheBoxFaces)
{
    // The soup's stored box (x 9-11, y 0-2) is smaller than its wall at x 10: a segment from the
    // origin towards (12, 16) meets the wall at y 13.3 but passes over the box. Only the short
    // form, which tests the segment's box, hands the soup to the kernel.
    Soup soup = CellSoup(Vector4{9, 0, -1, 0}, Vector4{11, 2, 1, 0});
    AddWall(soup, 10, 1);
    world.Build({soup});
    const Vector4 origin{0, 0, 0, 0};
    // 144 + 256 = 400 is the limit itself and already counts as long. Scaled by 0.9995 the length
    // is 19.99, its square about 399.6, and the segment counts as short; its box, about x 0 to 12
    // and y 0 to 16, overlaps the soup's.
    const Vector4 length20{12, 16, 0, 0};
    const Vector4 length1999{12 * 0.9995f, 16 * 0.9995f, 0, 0};
    EXPECT_EQ(ws->GetResultCount(ws->QuerySegmentAny(origin, length20, world.list, 0, 0)), 0u);
    EXPECT_EQ(ws->GetResultCount(ws->QuerySegmentAny(origin, length1999, world.list, 0, 0)), 1u);
    EXPECT_EQ(ws->GetResultCount(ws->QuerySegmentClosest(origin, length20, world.list, 0, 0)), 0u);
    EXPECT_EQ(ws->GetResultCount(ws->QuerySegmentClosest(origin, length1999, world.list, 0, 0)), 1u);
}

TEST_F(CollisionBatchWorkspaceTest, ALongSegmentStartingInsideABoxReachesTheKernel)
{
    // A segment of squared length 900 takes the long form, where testing the box faces alone would
    // find nothing, so a start inside the box has to be accepted as well. The wall at 10 is then
    // met a third of the way along.
    Soup soup = CellSoup(Vector4{-100, -100, -100, 0}, Vector4{100, 100, 100, 0});
    AddWall(soup, 10, 1);
    world.Build({soup});
    // 30 long, both ends inside the box: it crosses no face.
    EXPECT_EQ(
        ws->GetResultCount(ws->QuerySegmentAny(Vector4{0, 0, 0, 0}, Vector4{30, 0, 0, 0}, world.list, 0, 0)),
        1u);
}

TEST_F(CollisionBatchWorkspaceTest, AnUnbuiltOrEmptyListAnswersNothing)
{
    // Two kinds of empty scene are covered: a list that had Init but no Build, and further down
    // one built from no soups. The segment is 30 long and so takes the long form.
    ScenePolySoupList unbuilt;
    unbuilt.Init();
    const Vector4 p0{0, 0, 0, 0}, p1{30, 0, 0, 0};
    EXPECT_EQ(ws->GetResultCount(ws->QuerySphereAny(Vector4{0, 0, 0, 5}, unbuilt, 0, 0)), 0u);
    EXPECT_EQ(ws->GetResultCount(ws->QuerySegmentAll(p0, p1, unbuilt, 32, 0, 0)), 0u);
    EXPECT_EQ(ws->GetResultCount(ws->QuerySegmentClosest(p0, p1, unbuilt, 0, 0)), 0u);
    EXPECT_EQ(ws->GetResultCount(ws->QuerySegmentAny(p0, p1, unbuilt, 0, 0)), 0u);
    world.Build({});
    EXPECT_EQ(ws->GetResultCount(ws->QuerySegmentAny(p0, p1, world.list, 0, 0)), 0u);
}

// ---- jobs ----

std::atomic<int> g_slowJobDone{0};
// Sleeps before it sets the flag, so an acquisition that did not wait would still read 0. The flag
// is atomic because a worker writes it and the test thread reads it.
void SlowJob(uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    g_slowJobDone = 1;
}

TEST_F(CollisionBatchWorkspaceTest, TheThirtyThirdSlotWaitsForTheFirstSlotsJob)
{
    jobs.Start(2, 2);
    ws->WaitAll(); // a fresh workspace: nothing to wait for
    Ot::Jobs::JobDeclaration slow(SlowJob);
    g_slowJobDone = 0;
    const uint16_t first = ws->AcquireJobSlot();
    EXPECT_EQ(first, 0u);
    jobs.manager.AddJob(ws->slots[first].handle, slow);
    for (uint16_t i = 1; i < 32; ++i)
        EXPECT_EQ(ws->AcquireJobSlot(), i);
    // AcquireJobSlot marks a slot busy before any job exists. These 31 slots get none, so their
    // marks are cleared by hand to keep later waits away from them. Slot 0 keeps its mark, and
    // that makes the next acquisition wait.
    for (uint16_t i = 1; i < 32; ++i)
        ws->slotBusy[i] = 0; // no jobs behind them
    EXPECT_EQ(ws->AcquireJobSlot(), 0u) << "the 33rd acquisition is slot 0 again";
    EXPECT_EQ(g_slowJobDone.load(), 1) << "after its job was waited for";
    EXPECT_EQ(ws->slotBusy[0], 1u);
    // The cursor counts acquisitions and does not wrap; the slot is its remainder by 32, so the
    // 33rd call, made with the cursor at 32, gets slot 0.
    EXPECT_EQ(ws->slotCursor, 33u);
}

TEST_F(CollisionBatchWorkspaceTest, FanOutsStartOneJobPerWorkerAtMost)
{
    jobs.Start(3, 8);
    Soup soup = CellSoup(Vector4{0, -51, -51, 0}, Vector4{10, 151, 151, 0});
    AddWall(soup, 5, 1);
    world.Build({soup});
    // The counts cover an empty list, fewer items than the limit of 8 jobs, and more: they take 0,
    // 3 and 8 slots. With no items no job starts and the join stays invalid, yet it must report
    // that it is done.
    for (uint32_t items : {0u, 3u, 100u})
    {
        SCOPED_TRACE(items);
        ws->Init(ws->GetArena().GetBegin(), kScratch);
        WorkList* list = ws->CreateHitWorkList(items, 1);
        ASSERT_NE(list, nullptr);
        for (uint32_t i = 0; i < items; ++i)
        {
            // The end point varies with i, so a result can be matched to its item whichever job
            // took it: ends at 6, 7, 8 and 9 put the wall at 5 at times 0.833, 0.714, 0.625 and
            // 0.556.
            const BatchSegmentItem item{Vector4{0, 0, 0, 0}, Vector4{float(6 + i % 4), 0, 0, 0}};
            list->header.Append(&item);
        }
        // Ready follows the last append and precedes the jobs. RunPolySoupWorkList waits for its
        // jobs before it returns, so the join can be checked and the list idled without a Wait
        // here.
        CollisionBatchWorkspace::ReadyWorkList(*list);
        Ot::Jobs::JobHandle join;
        ws->RunPolySoupWorkList(join, *list, world.list, 0, 1, 0);
        CollisionBatchWorkspace::IdleWorkList(*list);
        EXPECT_EQ(ws->slotCursor, items == 0 ? 0u : items < 8 ? items : 8u);
        EXPECT_EQ(join.IsValid(), items != 0);
        EXPECT_TRUE(join.IsDone());
        for (uint32_t i = 0; i < items; ++i)
        {
            const auto* element = reinterpret_cast<const BatchSegmentResult*>(
                list->templateWords.payloadStorage + i * list->templateWords.payloadStride);
            ASSERT_EQ(element->hit, 1u) << i;
            EXPECT_NEAR(element->closest.time.x, 5.0 / (6 + i % 4), 0.002) << i;
        }
        for (uint8_t busy : ws->slotBusy)
            EXPECT_EQ(busy, 0u) << "the waiting fan-out frees its slots";
    }
}

TEST_F(CollisionBatchWorkspaceTest, SegmentListsWithoutEnableTakeEveryItemAndWriteNothing)
{
    jobs.Start(2, 2);
    Soup soup = CellSoup(Vector4{0, -51, -51, 0}, Vector4{10, 151, 151, 0});
    AddWall(soup, 5, 1);
    world.Build({soup});
    // Enable 1 with suppress 0 is the pair that writes results, as the fan-out test shows. Neither
    // pair here may write, but the items must be consumed all the same.
    for (const auto& [enable, suppress] : {std::pair<uint8_t, uint8_t>{0, 0}, {1, 1}})
    {
        WorkList* list = ws->CreateHitWorkList(6, 1);
        ASSERT_NE(list, nullptr);
        // The fill makes a stray write visible, also in the padding between one payload and the
        // next.
        std::memset(list->templateWords.payloadStorage, 0xAB, 6 * list->templateWords.payloadStride);
        for (uint32_t i = 0; i < 6; ++i)
        {
            const BatchSegmentItem item{Vector4{0, 0, 0, 0}, Vector4{9, 0, 0, 0}};
            list->header.Append(&item);
        }
        CollisionBatchWorkspace::ReadyWorkList(*list);
        Ot::Jobs::JobHandle join;
        ws->RunPolySoupWorkList(join, *list, world.list, 0, enable, suppress);
        CollisionBatchWorkspace::IdleWorkList(*list);
        // The low 24 bits of the head count the items taken, so the rest is masked off.
        EXPECT_EQ(list->header.LoadHead() & 0xFFFFFF, 6u) << "every item taken";
        for (uint32_t i = 0; i < 6 * list->templateWords.payloadStride; ++i)
            ASSERT_EQ(list->templateWords.payloadStorage[i], 0xAB);
    }
}

TEST_F(CollisionBatchWorkspaceTest, JoinsCompleteHoweverEarlyTheirJobsFinish)
{
    // Empty-handed jobs over one-item lists finish at once, often before the join has its
    // dependencies: every join must still complete.
    jobs.Start(3, 3);
    world.Build({});
    // A lost completion would show only now and then, hence the many rounds. Init can reuse the
    // arena each time because the run has waited on its join and no job of the last round still
    // uses the list.
    for (int round = 0; round < 200; ++round)
    {
        ws->Init(ws->GetArena().GetBegin(), kScratch);
        WorkList* list = ws->CreateHitWorkList(1, 1);
        const BatchSegmentItem item{Vector4{0, 0, 0, 0}, Vector4{1, 0, 0, 0}};
        list->header.Append(&item);
        CollisionBatchWorkspace::ReadyWorkList(*list);
        Ot::Jobs::JobHandle join;
        ws->RunPolySoupWorkList(join, *list, world.list, 0, 1, 0);
        ASSERT_TRUE(join.IsDone());
        CollisionBatchWorkspace::IdleWorkList(*list);
    }
}

TEST_F(CollisionBatchWorkspaceTest, SphereGathersRunAsJobsOrInline)
{
    jobs.Start(2, 2);
    // Five small triangles under a sphere, and a second soup of four more.
    Soup a = CellSoup(Vector4{0, 0, 0, 0}, Vector4{60, 1, 10, 0});
    Soup b = CellSoup(Vector4{70, 0, 0, 0}, Vector4{120, 1, 10, 0});
    const auto q = [](float p) { return uint16_t(std::lround((double(p) + 500.0) * 65536.0 / 1000.0)); };
    for (int i = 0; i < 9; ++i)
    {
        Soup& s = i < 5 ? a : b;
        // The triangles lie flat at y = 0, from x 0 to 40 in the first soup and 70 to 100 in the
        // second, wound to face +y, the side of the sphere's centre. A radius of 100 round x 60
        // reaches all nine.
        const float x = i < 5 ? 10.0f * i : 70.0f + 10.0f * (i - 5);
        const uint8_t first = uint8_t(s.vertices.size());
        s.vertices.push_back({q(x), q(0), q(0)});
        s.vertices.push_back({q(x), q(0), q(5)});
        s.vertices.push_back({q(x + 5), q(0), q(0)});
        s.polygons.push_back(
            PolySoupTest::Polygon(uint32_t(i), first, uint8_t(first + 1), uint8_t(first + 2)));
    }
    world.Build({a, b});
    const Vector4 sphere{60, 1, 2, 100};
    std::vector<TriangleBatch4> out(4);

    for (bool asJob : {true, false})
    {
        SCOPED_TRACE(asJob);
        // The switch is static and outlives the test, so it is set back to true after the loop for
        // the other tests that gather spheres. WaitAll is called for both settings, and the
        // results are read the same way.
        CollisionBatchWorkspace::UsePolySoupJobForSphereGather = asJob;
        const uint16_t index = ws->GatherSphereTriangles(world.list, sphere, out.data(), 4, 3, 4);
        ws->WaitAll();
        const BatchResultSet* set = ws->GetResultSet(index);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->kind, kBatchExternal);
        EXPECT_EQ(set->count, 3u) << "soup a: a full record and one of one; soup b: one of four";
        EXPECT_EQ(set->userWord, 3u);
        // Each triangle carries its running number as tag, so the last lane of the third record
        // holds 8, the ninth triangle.
        EXPECT_EQ(out[2].words[3], 8u);
    }
    CollisionBatchWorkspace::UsePolySoupJobForSphereGather = true;

    // A list of gathers over two jobs; the second item's room runs out in the first soup.
    WorkList* list = ws->CreateBufferedWorkList(2);
    ASSERT_NE(list, nullptr);
    std::vector<TriangleBatch4> small(1);
    // The items hold plain pointers into both vectors, which therefore have to stay alive and
    // unresized until the join has been waited on.
    const BatchSphereGatherItem items[2] = {{sphere, out.data(), 4}, {sphere, small.data(), 1}};
    for (const BatchSphereGatherItem& item : items)
        list->header.Append(&item);
    CollisionBatchWorkspace::ReadyWorkList(*list);
    Ot::Jobs::JobHandle join;
    ws->RunTriangleGatherList(join, *list, world.list);
    join.Wait();
    CollisionBatchWorkspace::IdleWorkList(*list);
    const auto* results =
        reinterpret_cast<const BatchSphereGatherResult*>(list->templateWords.payloadStorage);
    const auto* second = reinterpret_cast<const BatchSphereGatherResult*>(list->templateWords.payloadStorage +
                                                                          list->templateWords.payloadStride);
    EXPECT_EQ(results->records, 3u);
    EXPECT_EQ(results->overflow, 0u);
    EXPECT_EQ(second->records, 1u);
    // Soup a's second batch replaced the one record; soup b's batch found no room at all.
    EXPECT_EQ(second->overflow, 2u);
    EXPECT_EQ(small[0].words[0], 4u) << "the fifth triangle replaced the first batch";
}
TEST_F(CollisionBatchWorkspaceTest, TheTriangleCacheGathersThroughAWorkListByDefault)
{
    jobs.Start(2, 2);
    Soup a = CellSoup(Vector4{0, -51, -51, 0}, Vector4{21, 151, 151, 0});
    for (int i = 0; i < 6; ++i)
        AddWall(a, 1.0f + 3.0f * i, uint32_t(i));
    world.Build({a});
    ASSERT_EQ(CachedTriangleList::GetGatherRunner(), &CachedTriangleList::RunGatherWorkList);

    // Declared before the cache so that it is destroyed after it; the cache is prepared with this
    // allocator.
    ko::core::SystemAllocator allocator;
    auto cache = std::make_unique<CachedTriangleList>();
    ASSERT_TRUE(cache->Prepare(&allocator));
    const CacheAddRecord adds[2] = {{3, 10.0f, 1}, {9, 10.0f, 1}};
    cache->AddObjects(adds, 2);
    CacheUpdateRecord moves[2] = {};
    moves[0].slot = 3;
    moves[0].sphere = Vector4{6, 0, 0, 1}; // the walls at 1, 4, 7 and 10 are within 10 of it
    moves[1].slot = 9;
    moves[1].sphere = Vector4{90, 0, 0, 1}; // none
    cache->UpdateObjects(moves, 2);
    const CachedObjectSlot* near = cache->GetSlot(3);
    const CachedObjectSlot* far = cache->GetSlot(9);
    ASSERT_EQ(near->stale, 1u);

    // Launch and collect form a pair. Between them the pending record names its work list, which
    // shows that the gather went through a list, and the slots are checked only after the collect.
    cache->LaunchQueries(ws.get(), &world.list);
    ASSERT_NE(cache->pendingQueries, nullptr);
    EXPECT_NE(cache->pendingQueries->work, nullptr);
    cache->CollectQueries();

    // The same gather made directly.
    std::vector<TriangleBatch4> direct(CachedTriangleList::kBatchesPerSlot);
    // The sphere comes from the slot and not from the update record, so both gathers use the
    // centre and radius that the cache itself worked out.
    const Vector4 sphere{near->centre[0], near->centre[1], near->centre[2], near->radius};
    const uint16_t index = ws->GatherSphereTriangles(world.list, sphere, direct.data(),
                                                     uint16_t(CachedTriangleList::kBatchesPerSlot), 0, 0);
    ws->WaitAll();
    const uint32_t expected = ws->GetResultSet(index)->count;
    // Without this, a count of 0 would let the memcmp below compare no bytes and pass.
    ASSERT_GT(expected, 0u);
    EXPECT_EQ(near->batchCount, expected);
    EXPECT_EQ(near->stale, 0u);
    EXPECT_EQ(std::memcmp(cache->GetSlotBatches(3), direct.data(), expected * sizeof(TriangleBatch4)), 0);
    // An object with nothing near it ends with no batches and is not stale either. The stale mark,
    // and not an empty slot, tells whether a gather is still due.
    EXPECT_EQ(far->batchCount, 0u);
    EXPECT_EQ(far->stale, 0u);
}
} // namespace batch_workspace_test
