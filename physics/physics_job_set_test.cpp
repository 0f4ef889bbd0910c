/*
 * Exercises PhysicsJobSet end to end on real worker threads. The fixture installs the same three
 * recording functions for each job index, and these write what they are given into one shared
 * recorder. A test adds workers, sets the work items, launches a job index and waits on the
 * returned slot before it reads the recorder. The wait matters: the recorder's vectors are read
 * without the lock, which is sound only once no job is still running. Worker count decides how
 * many jobs a launch gets, so expected finish counts follow from it.
 */
#include "physics/physics_job_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/jobs/job_scheduler.h"
#include "core/jobs/job_scratch_buffers.h"
#include "core/jobs/job_test_support.h"

namespace
{
// What the installed bodies saw, shared by every job of a launch.
struct JobSetRecorder
{
    std::mutex lock;
    std::vector<uint32_t> itemNumbers;
    std::vector<uint64_t> itemValues;
    std::vector<uint32_t> freeSizes;
    std::vector<int32_t> jobIndices;
    std::vector<const void*> blocks;
    std::atomic<uint32_t> finishes{0};
};
// The job bodies are plain functions with no captures, so they reach the running test's recorder
// through this pointer. They don't check it for null, so it must be set before the first launch
// and stay set until the workers have stopped.
JobSetRecorder* g_jobSetRecorder = nullptr;

// Pushes one entry into each of three vectors under a single lock, so entries at the same position
// come from the same job. A job that sees no parameter block records null, which keeps the vectors
// the same length.
void RecordSetUp(void*, const PhysicsJobUserRecord& user, void*, uint32_t freeSize)
{
    std::lock_guard<std::mutex> hold(g_jobSetRecorder->lock);
    g_jobSetRecorder->freeSizes.push_back(freeSize);
    g_jobSetRecorder->jobIndices.push_back(user.jobIndex);
    g_jobSetRecorder->blocks.push_back(user.blockCount > 0 ? user.blocks[0] : nullptr);
}
// Reads eight bytes from the item whatever its declared size, so tests that launch with items use
// 8-byte ones. Number and value are pushed under the same lock, which lets a test pair them by
// position.
void RecordItem(void*, const void* item, uint32_t itemNumber)
{
    uint64_t value = 0;
    std::memcpy(&value, item, sizeof value);
    std::lock_guard<std::mutex> hold(g_jobSetRecorder->lock);
    g_jobSetRecorder->itemNumbers.push_back(itemNumber);
    g_jobSetRecorder->itemValues.push_back(value);
}
// The counter is atomic, so jobs that finish together need no lock here.
void RecordFinish(void*)
{
    ++g_jobSetRecorder->finishes;
}

class PhysicsJobSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitJobScratchBuffers(262144));
        JobSchedulerParameters parameters;
        parameters.allocator = &m_allocator;
        ASSERT_NE(manager.CreateScheduler(parameters), nullptr);
        g_jobSetRecorder = &recorder;
        // With one body for all indices, a test may launch whichever index it likes and find the
        // result in the same recorder.
        for (int32_t i = 0; i < int32_t(kPhysicsJobIndexCount); ++i)
            InstallPhysicsJobBody(i, PhysicsJobBody{0, RecordSetUp, RecordItem, RecordFinish});
        jobs.Setup(&manager);
        jobs.BeginFrame(m_frame, sizeof m_frame);
    }
    // The manager shuts down before the recorder pointer is cleared, because a body that still ran
    // would dereference null. Bodies and the job count override are reset as well, since they live
    // outside the fixture and would carry over into the next test.
    void TearDown() override
    {
        jobs.EndFrame();
        manager.Shutdown();
        ResetPhysicsJobBodies();
        SetPhysicsJobCountOverride(-1);
        g_jobSetRecorder = nullptr;
        FreeJobScratchBuffers();
    }
    void AddWorkers(uint32_t n)
    {
        Ot::Jobs::JobThreadParameters worker;
        Ot::Jobs::JobThreadParametersInit(worker);
        // A negative slot means the thread was not added. The assertion leaves only this helper,
        // so the calling test goes on after a failure.
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_GE(manager.AddThread(worker).slot, 0);
    }
    // Items holding their own index.
    static std::vector<uint64_t> Items(uint32_t count)
    {
        std::vector<uint64_t> items(count);
        // Item 3 holds 1003, so a value names its item and a zeroed read can't pass for item 0.
        for (uint32_t i = 0; i < count; ++i)
            items[i] = 1000 + i;
        return items;
    }

    // Members are destroyed in reverse order, so the scoped installation, which is given this
    // allocator's address, ends before the allocator does.
    jobs_test::RecordingAllocator m_allocator;
    jobs_test::ScopedJobAllocator m_installed{&m_allocator};
    Ot::Jobs::JobManager manager;
    PhysicsJobSet jobs;
    JobSetRecorder recorder;
    alignas(128) uint8_t m_frame[kPhysicsFrameScratchBytes];
};

TEST_F(PhysicsJobSetTest, SetupDeclaresNineJobsAndTheJoin)
{
    const char* names[] = {"CollideVolumes", "CollideVolumes", "CollideVolumes", "CollideVolumes", "Solver",
                           "ContactProcess", "ContactProcess", "ContactProcess", "ContactProcess"};
    for (int32_t i = 0; i < 9; ++i)
    {
        const Ot::Jobs::JobDeclaration& d = jobs.GetDeclaration(i);
        EXPECT_STREQ(d.name, names[i]) << i;
        EXPECT_EQ(d.priority, 128u);
        EXPECT_EQ(d.affinityMask, 63u);
        EXPECT_NE(d.entry, nullptr);
    }
    // Entry B serves 0 and 2, entry A 1 and 3; the contact-process jobs share one entry.
    EXPECT_EQ(jobs.GetDeclaration(0).entry, jobs.GetDeclaration(2).entry);
    EXPECT_EQ(jobs.GetDeclaration(1).entry, jobs.GetDeclaration(3).entry);
    EXPECT_NE(jobs.GetDeclaration(0).entry, jobs.GetDeclaration(1).entry);
    EXPECT_EQ(jobs.GetDeclaration(5).entry, jobs.GetDeclaration(8).entry);
    EXPECT_STREQ(jobs.GetJoinDeclaration().name, "");
    EXPECT_EQ(jobs.GetJoinDeclaration().entry, nullptr);
    EXPECT_EQ(jobs.GetJoinDeclaration().priority, 128u);
    EXPECT_EQ(jobs.GetJoinDeclaration().affinityMask, 63u);
    for (int32_t s = 0; s < 4; ++s)
        EXPECT_EQ(jobs.GetSlot(s).busy, 0);
    EXPECT_EQ(jobs.GetBlockCount(), 0);
}

TEST_F(PhysicsJobSetTest, ItemsAreGroupedIntoWholeCacheLines)
{
    struct Case
    {
        int32_t itemSize, itemsPerGroup, groupBytes;
    };
    // A size of 32 gives 128 / 32 = 4 items in a 128-byte group. An item of 256 bytes is larger
    // than that, so it forms a group alone and the group grows to 256.
    const Case cases[] = {{8, 16, 128}, {16, 8, 128}, {64, 2, 128}, {128, 1, 128}, {256, 1, 256},
                          {4, 32, 128}, {12, 8, 128}, {48, 1, 48},  {32, 4, 128}};
    uint8_t items[256];
    for (const Case& c : cases)
    {
        jobs.SetWorkItems(items, 1, c.itemSize);
        EXPECT_EQ(jobs.GetItemsPerGroup(), c.itemsPerGroup) << c.itemSize;
        EXPECT_EQ(jobs.GetGroupBytes(), c.groupBytes) << c.itemSize;
    }
}

TEST_F(PhysicsJobSetTest, BodiesGetTheirBudgetsAndContexts)
{
    // Context sizes and budgets as the job kinds have them.
    const uint32_t contexts[] = {2560, 2560, 18176, 18176, 768, 34048, 34048, 130816, 34176};
    const uint32_t budgets[] = {49152, 49152, 49152, 49152, 1440, 131072, 131072, 131072, 131072};
    for (int32_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(GetPhysicsJobContextBytes(i), contexts[i]);
        EXPECT_EQ(GetPhysicsJobBudget(i), budgets[i]);
    }
    // Index 9 is one past the last job: its budget reads as 0 and installing a body for it is
    // refused.
    EXPECT_EQ(GetPhysicsJobBudget(9), 0u);
    EXPECT_FALSE(InstallPhysicsJobBody(9, PhysicsJobBody{}));

    // One job per launch: the rest of the arena after the context and one 128-byte group.
    AddWorkers(1);
    std::vector<uint64_t> items = Items(16);
    // Sixteen 8-byte items fill exactly one 128-byte group. Job 4 is left with 1440 - 768 - 128 =
    // 544 bytes and job 7, the tightest, with 131072 - 130816 - 128 = 128.
    for (int32_t index : {0, 4, 7})
    {
        recorder.freeSizes.clear();
        jobs.SetWorkItems(items.data(), 16, 8);
        const int32_t slot = jobs.Launch(index);
        ASSERT_GE(slot, 0);
        jobs.Wait(slot);
        ASSERT_EQ(recorder.freeSizes.size(), 1u);
        EXPECT_EQ(recorder.freeSizes[0], budgets[index] - contexts[index] - 128) << index;
    }
}

TEST_F(PhysicsJobSetTest, EveryWholeGroupIsHandledOnceWithGlobalItemNumbers)
{
    AddWorkers(4);
    ASSERT_EQ(jobs.GetJobCount(), 4u);
    // 640 items make 40 groups of 16 with nothing left over.
    std::vector<uint64_t> items = Items(16 * 40);
    jobs.SetWorkItems(items.data(), int32_t(items.size()), 8);
    const int32_t slot = jobs.Launch(5);
    ASSERT_EQ(slot, 0);
    // The slot counts as busy until Wait, even if the workers have already run everything;
    // otherwise this check would depend on timing.
    EXPECT_EQ(jobs.GetSlot(0).busy, 1);
    EXPECT_EQ(jobs.GetSlot(0).jobCount, 4u);
    jobs.Wait(slot);
    EXPECT_EQ(jobs.GetSlot(0).busy, 0);
    std::vector<uint32_t> numbers = recorder.itemNumbers;
    // Jobs record in no fixed order. Once sorted, 640 numbers that match 0 to 639 show that no
    // item was missed or handled twice.
    std::sort(numbers.begin(), numbers.end());
    ASSERT_EQ(numbers.size(), items.size());
    for (uint32_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], i);
    // Uses the unsorted vectors, because only there does position i pair a number with its value.
    for (uint32_t i = 0; i < recorder.itemNumbers.size(); ++i)
        EXPECT_EQ(recorder.itemValues[i], 1000 + recorder.itemNumbers[i]);
    EXPECT_EQ(recorder.finishes.load(), 4u);
}

TEST_F(PhysicsJobSetTest, APartialGroupIsNotHandedOut)
{
    AddWorkers(2);
    // Twenty items hold one whole group of 16, so items 16 to 19 never reach a body.
    std::vector<uint64_t> items = Items(20);
    jobs.SetWorkItems(items.data(), 20, 8);
    jobs.Wait(jobs.Launch(0));
    std::vector<uint32_t> numbers = recorder.itemNumbers;
    std::sort(numbers.begin(), numbers.end());
    ASSERT_EQ(numbers.size(), 16u);
    EXPECT_EQ(numbers.front(), 0u);
    EXPECT_EQ(numbers.back(), 15u);
}

TEST_F(PhysicsJobSetTest, AZeroItemLaunchRunsOnlyTheFinishSteps)
{
    AddWorkers(3);
    // A null item pointer is accepted when the count is zero. Each of the three jobs still
    // finishes once.
    jobs.SetWorkItems(nullptr, 0, 64);
    const int32_t slot = jobs.Launch(8);
    ASSERT_GE(slot, 0);
    jobs.Wait(slot);
    EXPECT_TRUE(recorder.itemNumbers.empty());
    EXPECT_EQ(recorder.finishes.load(), 3u);
}

TEST_F(PhysicsJobSetTest, LaunchesTakeFreeSlotsAndAWaitFreesOne)
{
    AddWorkers(2);
    std::vector<uint64_t> items = Items(16);
    jobs.SetWorkItems(items.data(), 16, 8);
    int32_t slots[4];
    for (int32_t i = 0; i < 4; ++i)
        slots[i] = jobs.Launch(i);
    EXPECT_EQ(slots[0], 0);
    EXPECT_EQ(slots[1], 1);
    EXPECT_EQ(slots[2], 2);
    EXPECT_EQ(slots[3], 3);
    EXPECT_NE(&jobs.GetSlot(0).groups, &jobs.GetSlot(1).groups);
    // A refused launch returns -1 and runs nothing, which the item total below confirms: five
    // launches of 16 items, not six.
    EXPECT_EQ(jobs.Launch(4), -1) << "all four slots are busy";
    jobs.Wait(slots[2]);
    EXPECT_EQ(jobs.Launch(4), 2) << "the freed slot serves the next launch";
    for (int32_t s : {0, 1, 2, 3})
        jobs.Wait(s);
    EXPECT_EQ(recorder.itemNumbers.size(), 5u * 16u);
    // Waiting on -1, the result of a refused launch, or on a slot past the last must simply
    // return.
    jobs.Wait(-1);
    jobs.Wait(4);
}

TEST_F(PhysicsJobSetTest, FourLaunchesOnThirtyTwoWorkersShareSevenScratchBuffers)
{
    AddWorkers(32);
    EXPECT_EQ(jobs.GetWorkerCount(), 32u);
    EXPECT_EQ(jobs.GetJobCount(), 8u) << "a slot holds eight handles";
    std::vector<uint64_t> items = Items(16 * 64);
    jobs.SetWorkItems(items.data(), int32_t(items.size()), 8);
    int32_t slots[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        slots[i] = jobs.Launch(5 + i);
        ASSERT_EQ(slots[i], i);
    }
    for (int32_t s : slots)
        jobs.Wait(s);
    EXPECT_EQ(recorder.itemNumbers.size(), 4u * items.size());
    // Four launches of eight jobs each give 32 finishes.
    EXPECT_EQ(recorder.finishes.load(), 32u);
    // Every buffer went back.
    std::vector<void*> held;
    // All buffers are held at once before the first is released; releasing inside this loop could
    // hand out the same buffer each time and hide one that a job kept.
    for (uint32_t i = 0; i < JobScratchBufferCount; ++i)
        held.push_back(AcquireJobScratchBuffer());
    for (void* buffer : held)
    {
        EXPECT_NE(buffer, nullptr);
        ReleaseJobScratchBuffer(buffer);
    }
}

TEST_F(PhysicsJobSetTest, TheOverrideLowersTheJobCountOnly)
{
    AddWorkers(3);
    EXPECT_EQ(GetPhysicsJobCountOverride(), -1);
    SetPhysicsJobCountOverride(2);
    EXPECT_EQ(jobs.GetJobCount(), 2u);
    // The override acts as an upper limit: 5 with three workers still gives 3 jobs.
    SetPhysicsJobCountOverride(5);
    EXPECT_EQ(jobs.GetJobCount(), 3u);
}

TEST_F(PhysicsJobSetTest, ParameterBlocksAreCopiedIntoTheFrameArena)
{
    AddWorkers(1);
    const uint32_t block[44] = {7, 8, 9};
    ASSERT_TRUE(jobs.PushParameterBlock(block, sizeof block, true));
    ASSERT_EQ(jobs.GetBlockCount(), 1);
    const void* copy = jobs.GetBlock(0).data;
    EXPECT_NE(copy, block);
    EXPECT_TRUE(jobs.GetFrameArena().Contains(copy));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 128, 0u);
    EXPECT_EQ(std::memcmp(copy, block, sizeof block), 0);
    EXPECT_EQ(jobs.GetBlock(0).size, sizeof block);

    std::vector<uint64_t> items = Items(16);
    jobs.SetWorkItems(items.data(), 16, 8);
    const int32_t slot = jobs.Launch(4);
    // The launch has already taken its block pointers, so the caller may pop while the job is
    // still running. The job sees the copy's address all the same.
    jobs.PopParameterBlock();
    EXPECT_EQ(jobs.GetBlockCount(), 0);
    jobs.Wait(slot);
    ASSERT_EQ(recorder.blocks.size(), 1u);
    EXPECT_EQ(recorder.blocks[0], copy);
    EXPECT_EQ(recorder.jobIndices[0], 4);

    // An uncopied block keeps the caller's address; four is the most.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(jobs.PushParameterBlock(block, sizeof block, false));
    // The fifth push is refused and leaves the four blocks in place. As these hold the caller's
    // own address, the caller's data must outlive the jobs that read it.
    EXPECT_FALSE(jobs.PushParameterBlock(block, sizeof block, false));
    EXPECT_EQ(jobs.GetBlock(3).data, block);
}

TEST_F(PhysicsJobSetTest, AFullFrameArenaRefusesACopy)
{
    // One byte more than the whole arena, so the copy can't fit even when the arena is empty.
    std::vector<uint8_t> big(kPhysicsFrameScratchBytes + 1);
    EXPECT_FALSE(jobs.PushParameterBlock(big.data(), uint32_t(big.size()), true));
    EXPECT_EQ(jobs.GetBlockCount(), 0);
    // The end of the frame empties it for the next update.
    ASSERT_TRUE(jobs.PushParameterBlock(big.data(), 1024, true));
    jobs.PopParameterBlock();
    jobs.EndFrame();
    jobs.BeginFrame(m_frame, sizeof m_frame);
    EXPECT_EQ(jobs.GetFrameArena().GetFreeSize(), kPhysicsFrameScratchBytes);
    EXPECT_EQ(kPhysicsFrameScratchBytes, 6144u);
}
} // namespace
