/*
 * Tests the collation tables and the launch of render groups without running the real conversions
 * or merges. The fixture replaces both job entries with a recorder that notes the address of each
 * parameter block. After a launch the tests first inspect the filled blocks and handles, then
 * drain the queue and read the order of the runs from the recorded addresses.
 */
#include "graphics/collation_jobs.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/frame_test_support.h"
#include "core/jobs/job_queue_test_support.h"

namespace collation_jobs_tests
{
TEST(CollationTables, RowsAsTheGameDefinesThem)
{
    // Object-to-mesh: list 12 in four parts, then 13-16, 0-11, 17-20 whole.
    const uint32_t lists[24] = {12, 12, 12, 12, 13, 14, 15, 16, 0,  1,  2,  3,
                                4,  5,  6,  7,  8,  9,  10, 11, 17, 18, 19, 20};
    for (uint32_t j = 0; j < 24; ++j)
    {
        EXPECT_EQ(ObjectToMeshJobTable[j].sourceList, lists[j]) << j;
        EXPECT_EQ(ObjectToMeshJobTable[j].parts, j < 4 ? 4u : 1u) << j;
        EXPECT_EQ(ObjectToMeshJobTable[j].part, j < 4 ? j : 0u) << j;
    }
    // Merges: destination and the staging lists in order.
    const struct
    {
        uint32_t job, destination, count, staging[4];
    } merges[] = {{0, 0, 1, {0}},
                  {17, 17, 1, {17}},
                  {18, 48, 4, {44, 45, 46, 47}},
                  {19, 28, 4, {24, 25, 26, 27}},
                  {22, 43, 4, {39, 40, 41, 42}},
                  {23, 55, 1, {55}},
                  {25, 52, 1, {52}},
                  {28, 49, 1, {49}},
                  {31, 57, 1, {57}},
                  {32, 59, 1, {59}},
                  {35, 62, 1, {62}},
                  {37, 65, 1, {65}}};
    // The count is asserted before the loop, which uses it to walk the row's sources.
    for (const auto& m : merges)
    {
        const CollateAndSortEntry& row = CollateAndSortJobTable[m.job];
        EXPECT_EQ(row.target, m.destination) << m.job;
        ASSERT_EQ(row.sourceCount, m.count) << m.job;
        for (uint32_t i = 0; i < m.count; ++i)
            EXPECT_EQ(row.sources[i], m.staging[i]) << m.job;
    }
    EXPECT_EQ(CollateAndSortJobTable[12].feeders[0], 14u);
    EXPECT_EQ(CollateAndSortJobTable[11].feeders[0], 19u);
    // Groups: priorities and the environment-map faces' pairs.
    const uint32_t priorities[23] = {128, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0,  128,
                                     128, 128, 128, 128, 128, 255, 255, 255, 255, 255, 255};
    for (uint32_t g = 0; g < 23; ++g)
        EXPECT_EQ(RenderGroupTable[g].priority, priorities[g]) << g;
    // Each face has one conversion that feeds two merges. For f = 5, group 16 launches conversion
    // 19 and merges 11 and 17.
    for (uint32_t f = 0; f < 6; ++f)
    {
        const RenderJobGroup& g = RenderGroupTable[11 + f];
        EXPECT_EQ(g.objectToMesh[0], 14 + f);
        EXPECT_EQ(g.collateAndSort[0], 6 + f);
        EXPECT_EQ(g.collateAndSort[1], 12 + f);
    }
    EXPECT_EQ(RenderGroupTable[17].objectToMesh[0], 20u);
    EXPECT_EQ(RenderGroupTable[17].collateAndSort[1], 33u);
}

std::vector<uintptr_t> g_ran;
// The record's address tells which job ran, as each job has its own block. A size of 0 would mean
// the launch passed no block.
void RecordRun(uintptr_t, uintptr_t record, uintptr_t size, uintptr_t)
{
    g_ran.push_back(record);
    EXPECT_GT(size, 0u);
}

class CollationLaunchTest : public RendererFrameTest
{
protected:
    void SetUp() override
    {
        RendererFrameTest::SetUp();
        // The list is global and outlives a test, so runs of an earlier test must be cleared.
        g_ran.clear();
        ASSERT_TRUE(jobs.Start());
        // The manager and the recorder have to be in place before any launch, since a launch reads
        // them when it declares the job.
        renderer->collation.jobs = &jobs.manager;
        renderer->collation.objectToMeshEntry = RecordRun;
        renderer->collation.collateAndSortEntry = RecordRun;
        renderer->BeginFrame(0);
    }
    // Stops the queue before the base fixture is taken down, in the reverse order of SetUp.
    void TearDown() override
    {
        jobs.Stop();
        RendererFrameTest::TearDown();
    }
    uint32_t Drain() { return jobs.Drain(); }
    TestJobQueue jobs;
};

TEST_F(CollationLaunchTest, TheWorldGroupConvertsInFourPartsThenMergesAfterThem)
{
    GraphicsRenderer& r = *renderer;
    // 1000 entries make 1255 / 256 = 4 chunks, so each of the four parts gets exactly one and the
    // last is cut from 1024 to 1000.
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(r.objectLists.buffers[12].Push(i, 0, 0x100, 1), 1u);
    r.LaunchRenderGroup(0);
    for (uint32_t p = 0; p < 4; ++p)
    {
        const ObjectToMeshParams& o = r.collation.objectToMesh[p];
        EXPECT_EQ(o.source, &r.objectLists.buffers[12]);
        EXPECT_EQ(o.first, 256 * p);
        // The last part stops at the list's end.
        EXPECT_EQ(o.end, p < 3 ? 256 * (p + 1) : 1000u);
        EXPECT_EQ(o.part, p);
        EXPECT_EQ(o.listCount, 66u);
        EXPECT_EQ(o.intermediate, r.frame.stagingLists);
        EXPECT_EQ(o.shadowEnable, 1u);
        EXPECT_EQ(o.shadowDistance, 200.0f);
        EXPECT_TRUE(r.collation.objectToMeshHandles[p].IsValid());
    }
    const CollateAndSortParams& m = r.collation.collateAndSort[18];
    EXPECT_EQ(m.sourceCount, 4u);
    EXPECT_EQ(m.sources[3], &r.frame.stagingLists[47]);
    EXPECT_EQ(m.target, &r.renderLists.buffers[48]);
    EXPECT_EQ(m.sort, 1u);
    EXPECT_EQ(r.renderLists.used[48], 1u);
    EXPECT_EQ(r.objectLists.used[12], 1u);

    // Four conversions and the group's five merges make nine runs.
    EXPECT_EQ(Drain(), 9u);
    ASSERT_EQ(g_ran.size(), 9u);
    // The four conversions (in any order) ran before any merge.
    const auto first = reinterpret_cast<uintptr_t>(&r.collation.objectToMesh[0]);
    const auto last = reinterpret_cast<uintptr_t>(&r.collation.objectToMesh[3]);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(g_ran[i] >= first && g_ran[i] <= last, i < 4) << i;
    r.WaitCollateAndSortJobs();
}

// These groups hold only kNoJob, so no handle may become valid and nothing may be queued.
TEST_F(CollationLaunchTest, TheLastTwoGroupsLaunchNothing)
{
    renderer->LaunchRenderGroup(21);
    renderer->LaunchRenderGroup(22);
    EXPECT_EQ(Drain(), 0u);
    for (const auto& h : renderer->collation.collateAndSortHandles)
        EXPECT_FALSE(h.IsValid());
}
} // namespace collation_jobs_tests

namespace collation_jobs_tests
{
// Calls the merge launch directly, because a group launch could not pass a job number outside the
// table.
TEST_F(CollationLaunchTest, AMergeWithoutRenderListsOrPastTheTableLaunchesNothing)
{
    GraphicsRenderer& r = *renderer;
    // A job number past the table, with the lists in place.
    r.LaunchCollateAndSort(kCollateAndSortJobs, CollateAndSortJobTable[0], nullptr, 0, 0);
    // A good job number while the frame holds no render lists.
    RenderPacketBuffer* lists = r.renderLists.buffers;
    r.renderLists.buffers = nullptr;
    r.LaunchCollateAndSort(3, CollateAndSortJobTable[3], nullptr, 0, 0);
    // Puts the lists back before the fixture is taken down.
    r.renderLists.buffers = lists;
    EXPECT_EQ(Drain(), 0u);
    for (const auto& h : r.collation.collateAndSortHandles)
        EXPECT_FALSE(h.IsValid());
    // The target is still null, which shows that the launch returned before it touched the
    // parameter block.
    EXPECT_EQ(r.collation.collateAndSort[3].target, nullptr);
}
} // namespace collation_jobs_tests
