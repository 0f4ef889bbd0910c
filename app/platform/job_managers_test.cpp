/*
 * Plans, starts and stops the two job managers on a processor layout the tests make up, and checks
 * the processor survey behind the plan. Topology fills the globals that FakeCount and FakeQuery
 * answer from, and the fixture installs those fakes together with pinning functions that write
 * down masks instead of applying them. StartJobManagers then runs with real threads, so jobs do
 * execute while the test process keeps its own processors. The fakes' globals outlive a test, so a
 * JobManagersTest case calls Topology before it starts the managers.
 */
#include "app/platform/job_managers.h"

#include "app/platform/processor_info.h"
#include "core/jobs/job_scheduler.h"
#include "core/threads/thread.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <vector>

using namespace Ot::Jobs;

namespace
{
// ---- a processor topology the test decides ------------------------------------------------------

uint32_t g_processors = 1;
std::vector<LogicalProcessorEntry> g_entries;
ProcessorQueryResult g_queryResult = ProcessorQueryResult::Ok;
int g_queries = 0;

uint32_t FakeCount()
{
    return g_processors;
}

// Plays the two-call protocol: *count is the buffer's capacity on entry and the number of entries
// on return. A buffer that is too small gets the needed size and no entries, so a caller has to
// ask again.
ProcessorQueryResult FakeQuery(LogicalProcessorEntry* entries, uint32_t* count)
{
    ++g_queries;
    // Checked before *count is touched, so a failed query leaves the caller's count and buffer as
    // they were.
    if (g_queryResult == ProcessorQueryResult::Failed)
        return ProcessorQueryResult::Failed;
    if (*count < g_entries.size())
    {
        *count = uint32_t(g_entries.size());
        return ProcessorQueryResult::InsufficientBuffer;
    }
    for (size_t i = 0; i < g_entries.size(); ++i)
        entries[i] = g_entries[i];
    *count = uint32_t(g_entries.size());
    return ProcessorQueryResult::Ok;
}

// One bit of mask is one logical processor, so Core(0x3) stands for a core with two of them.
LogicalProcessorEntry Core(uintptr_t mask)
{
    LogicalProcessorEntry e;
    e.relationship = ProcessorRelationCore;
    e.processorMask = mask;
    return e;
}

LogicalProcessorEntry Cache(uint32_t line)
{
    LogicalProcessorEntry e;
    e.relationship = ProcessorRelationCache;
    e.cacheLineSize = line;
    return e;
}

// One core entry of one bit per processor.
void Topology(uint32_t processors)
{
    g_processors = processors;
    g_entries.clear();
    for (uint32_t i = 0; i < processors; ++i)
        g_entries.push_back(Core(uintptr_t(1) << i));
    // A cache entry comes after the cores, so Topology(4) hands out five entries and the survey
    // must not take the last for a processor.
    g_entries.push_back(Cache(64));
    // The survey test leaves the result at Failed; without this reset the next start would be
    // planned from the fallback count instead of the entries.
    g_queryResult = ProcessorQueryResult::Ok;
}

// ---- pinning the test records instead of doing ---------------------------------------------------

std::mutex g_pinLock;
// -1 means no pin was recorded, since processor 0 is the value a start is expected to write.
int32_t g_mainIdeal = -1;
uint64_t g_mainMask = 0;
// Looking up a thread that was never pinned gives 0, which equals no expected mask, so a missing
// call fails the check.
std::map<ThreadHandle, uint64_t> g_masks;

void RecordPinCurrent(int32_t ideal, uint64_t mask)
{
    std::lock_guard<std::mutex> hold(g_pinLock);
    g_mainIdeal = ideal;
    g_mainMask = mask;
}

void RecordMask(ThreadHandle thread, uint64_t mask)
{
    std::lock_guard<std::mutex> hold(g_pinLock);
    g_masks[thread] = mask;
}

class JobManagersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ProcessorTopologySource source;
        source.processorCount = FakeCount;
        source.query = FakeQuery;
        SetProcessorTopologySource(&source);
        JobThreadPinning pinning;
        pinning.pinCurrentThread = RecordPinCurrent;
        pinning.setThreadMask = RecordMask;
        SetJobThreadPinning(&pinning);
        // Keep the test's threads where the system put them.
        SetThreadPrioritySetter([](ThreadHandle, int32_t) { return true; });
        SetThreadIdealProcessorSetter([](ThreadHandle, uint32_t) {});
        g_masks.clear();
        g_mainIdeal = -1;
        g_mainMask = 0;
        // The job allocator works inside this block, so it has to stay allocated until the
        // managers are stopped.
        block = std::malloc(BlockSize);
    }
    void TearDown() override
    {
        // Comes first, while the block still exists and the fakes are still installed. It also
        // runs after tests that have stopped the managers themselves or whose start failed, so a
        // stop with nothing running must be harmless.
        StopJobManagers(main, second);
        SetProcessorTopologySource(nullptr);
        SetJobThreadPinning(nullptr);
        SetThreadPrioritySetter(nullptr);
        SetThreadIdealProcessorSetter(nullptr);
        std::free(block);
    }

    static constexpr uint32_t BlockSize = 409600; // what the memory map gives the job allocator
    void* block = nullptr;
    JobManager main;
    JobManager second;
};

TEST(JobThreadPlanTest, WorkerCountsPrioritiesAndMasks)
{
    // Worker i is pinned to processor i + 1, held down to the last one: with 2 processors both
    // workers get mask 2. The second manager's thread goes on the last processor, bit 15 of 16,
    // and has priority 2 instead of 1 when there are fewer than three processors.
    struct Case
    {
        uint32_t processors;
        uint32_t workers;
        std::vector<uint64_t> masks;
        std::vector<int32_t> priorities;
        uint64_t secondMask;
        int32_t secondPriority;
    } cases[] = {
        {1, 1, {1}, {0}, 1, 2},
        {2, 2, {2, 2}, {0, 1}, 2, 2},
        {3, 2, {2, 4}, {0, 0}, 4, 1},
        {4, 3, {2, 4, 8}, {0, 0, 0}, 8, 1},
        {8, 7, {2, 4, 8, 16, 32, 64, 128}, {0, 0, 0, 0, 0, 0, 0}, 128, 1},
        {16, 7, {2, 4, 8, 16, 32, 64, 128}, {0, 0, 0, 0, 0, 0, 0}, 1u << 15, 1},
    };
    for (const Case& c : cases)
    {
        const JobThreadPlan plan = PlanJobThreads(c.processors, c.processors);
        ASSERT_EQ(plan.workerCount, c.workers) << c.processors << " processors";
        for (uint32_t i = 0; i < plan.workerCount; ++i)
        {
            // The ideal number is not held down as the mask is: with 2 processors the later worker
            // has ideal 2 but mask 2, which is processor 1.
            EXPECT_EQ(plan.workers[i].idealProcessor, int32_t(i + 1)) << c.processors << "/" << i;
            EXPECT_EQ(plan.workers[i].affinityMask, c.masks[i]) << c.processors << "/" << i;
            EXPECT_EQ(plan.workers[i].priority, c.priorities[i]) << c.processors << "/" << i;
        }
        // Follows the worker count and not the mask: with 16 processors it is 8, while the mask
        // names processor 15.
        EXPECT_EQ(plan.second.idealProcessor, int32_t(c.workers + 1)) << c.processors;
        EXPECT_EQ(plan.second.affinityMask, c.secondMask) << c.processors;
        EXPECT_EQ(plan.second.priority, c.secondPriority) << c.processors;
    }
    // The limits at both ends: no logical processors still gives one worker, and 200 stop at the
    // seven slots of the plan's array.
    EXPECT_EQ(PlanJobThreads(0, 1).workerCount, 1u);
    EXPECT_EQ(PlanJobThreads(200, 64).workerCount, 7u);
}

TEST(ProcessorSurveyTest, CountsCoreBitsAndRaisesTheCacheLine)
{
    EXPECT_EQ(CountSetBits(0), 0u);
    EXPECT_EQ(CountSetBits(0xF0F0u), 8u);
    EXPECT_EQ(CountSetBits(0xFFFFFFFFu), 32u);

    ProcessorTopologySource source;
    source.processorCount = FakeCount;
    source.query = FakeQuery;
    g_processors = 4;
    g_entries = {Core(0x3), Core(0xC), Core(0x30), Core(0xC0), Cache(64), Cache(128)};
    g_queryResult = ProcessorQueryResult::Ok;
    g_queries = 0;
    // CacheLineSize is a global that an earlier survey may have raised already, so the expected
    // value below is the larger of the old one and 128.
    const uint32_t before = CacheLineSize;
    const ProcessorSurvey s = SurveyProcessors(source);
    EXPECT_EQ(s.processorCount, 4u);
    EXPECT_EQ(s.logicalProcessors, 8u); // 4 core entries of 2 bits
    EXPECT_EQ(g_queries, 2);            // the first asked for a bigger buffer
    EXPECT_EQ(CacheLineSize, before > 128 ? before : 128u);

    // With a failed query, or none at all, the survey falls back to processorCount. The entries
    // still hold eight core bits, so 4 shows that they were not used.
    g_queryResult = ProcessorQueryResult::Failed;
    EXPECT_EQ(SurveyProcessors(source).logicalProcessors, 4u);
    source.query = nullptr;
    EXPECT_EQ(SurveyProcessors(source).logicalProcessors, 4u);
}

// The machine running the test is unknown, so lower bounds are as much as can be checked.
TEST(ProcessorSurveyTest, SystemSourceAnswers)
{
    const ProcessorSurvey s = SurveyProcessors(SystemProcessorTopology());
    EXPECT_GE(s.processorCount, 1u);
    EXPECT_GE(s.logicalProcessors, 1u);
    EXPECT_GE(CacheLineSize, 64u);
}

TEST_F(JobManagersTest, FourProcessorsPlaceThreeWorkersAndTheSecondThread)
{
    Topology(4);
    ASSERT_TRUE(StartJobManagers(main, second, block, BlockSize));
    EXPECT_EQ(g_mainIdeal, 0);
    EXPECT_EQ(g_mainMask, 1u);
    EXPECT_EQ(JobManagerThreadCount, 3u);
    EXPECT_EQ(main.GetThreadCount(0), 3u);
    EXPECT_EQ(second.GetThreadCount(0), 1u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        const JobThreadSlot slot = main.GetThreadParameters(0, i);
        EXPECT_EQ(slot.parameters.processor, int32_t(i + 1));
        EXPECT_EQ(slot.parameters.priority, 0);
        // Gives 2, 4 and 8, processors 1 to 3; processor 0 is left to the main thread, whose mask
        // is 1.
        EXPECT_EQ(g_masks[main.GetThreadHandle(0, i)], uint64_t(2) << i);
    }
    EXPECT_EQ(second.GetThreadParameters(0, 0).parameters.processor, 4);
    EXPECT_EQ(second.GetThreadParameters(0, 0).parameters.priority, 1);
    EXPECT_EQ(g_masks[second.GetThreadHandle(0, 0)], 8u);

    // Both managers run jobs out of the one block.
    static std::atomic<int> ran;
    // A lambda without captures can still reach a static, but a static keeps its value when the
    // test is repeated, hence the reset.
    ran = 0;
    std::vector<JobHandle> handles(300);
    // Indices divisible by three go to the second manager: 100 jobs there and 200 on the main one.
    for (size_t i = 0; i < handles.size(); ++i)
        (i % 3 ? main : second)
            .AddJob(handles[i], JobDeclaration([](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { ++ran; }));
    for (JobHandle& h : handles)
        h.Wait();
    EXPECT_EQ(ran.load(), 300);

    // TearDown stops the managers once more, so this also covers stopping twice.
    StopJobManagers(main, second);
    EXPECT_EQ(main.GetScheduler(), nullptr);
    EXPECT_EQ(second.GetScheduler(), nullptr);
    EXPECT_EQ(JobManagerThreadCount, 0u);
}

// Processor 0 stays with the main thread, so three threads share processor 1 and their priorities
// step up 0, 1, 2.
TEST_F(JobManagersTest, TwoProcessorsRaiseTheLaterWorkersAndTheSecondThread)
{
    Topology(2);
    ASSERT_TRUE(StartJobManagers(main, second, block, BlockSize));
    ASSERT_EQ(main.GetThreadCount(0), 2u);
    EXPECT_EQ(main.GetThreadParameters(0, 0).parameters.priority, 0);
    EXPECT_EQ(main.GetThreadParameters(0, 1).parameters.priority, 1);
    EXPECT_EQ(main.GetThreadParameters(0, 1).parameters.processor, 2);
    EXPECT_EQ(g_masks[main.GetThreadHandle(0, 0)], 2u);
    EXPECT_EQ(g_masks[main.GetThreadHandle(0, 1)], 2u);
    EXPECT_EQ(second.GetThreadParameters(0, 0).parameters.priority, 2);
    EXPECT_EQ(g_masks[second.GetThreadHandle(0, 0)], 2u);
    EXPECT_EQ(g_mainMask, 1u);
}

// With a single processor every mask is 1, the main thread's included. The second thread's ideal
// number is still one past the worker count, 1 + 1 = 2.
TEST_F(JobManagersTest, OneProcessorSharesProcessorZero)
{
    Topology(1);
    ASSERT_TRUE(StartJobManagers(main, second, block, BlockSize));
    ASSERT_EQ(main.GetThreadCount(0), 1u);
    EXPECT_EQ(g_masks[main.GetThreadHandle(0, 0)], 1u);
    EXPECT_EQ(g_masks[second.GetThreadHandle(0, 0)], 1u);
    EXPECT_EQ(second.GetThreadParameters(0, 0).parameters.processor, 2);
    EXPECT_EQ(g_mainMask, 1u);
}

TEST_F(JobManagersTest, SixteenProcessorsStopAtSevenWorkers)
{
    Topology(16);
    ASSERT_TRUE(StartJobManagers(main, second, block, BlockSize));
    ASSERT_EQ(main.GetThreadCount(0), 7u);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(main.GetThreadParameters(0, i).parameters.processor, int32_t(i + 1));
    // The second thread sits on processor 15, away from the workers on 1 to 7; processors 8 to 14
    // get no thread.
    EXPECT_EQ(g_masks[second.GetThreadHandle(0, 0)], 1u << 15);
    EXPECT_EQ(JobManagerThreadCount, 7u);
}

TEST_F(JobManagersTest, TooSmallABlockIsRefused)
{
    Topology(4);
    EXPECT_FALSE(StartJobManagers(main, second, block, 64));
    EXPECT_EQ(main.GetScheduler(), nullptr);
    EXPECT_EQ(second.GetScheduler(), nullptr);
    // A block that holds one scheduler but not two stops again cleanly.
    EXPECT_FALSE(StartJobManagers(main, second, block, 40000));
    EXPECT_EQ(main.GetScheduler(), nullptr);
    // The allocator lives in the refused block, so it must not stay installed after the failure.
    EXPECT_EQ(GetJobAllocator(), nullptr);
}

// The same managers and block serve three rounds, so a stop has to leave both ready for another
// start.
TEST_F(JobManagersTest, StartsAgainForTheNextLifetime)
{
    Topology(4);
    for (int lifetime = 0; lifetime < 3; ++lifetime)
    {
        ASSERT_TRUE(StartJobManagers(main, second, block, BlockSize)) << lifetime;
        JobHandle h;
        main.AddJob(h, JobDeclaration());
        h.WaitBlocking();
        StopJobManagers(main, second);
    }
}
} // namespace
