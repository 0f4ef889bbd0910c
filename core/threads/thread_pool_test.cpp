/*
 * Runs the thread pool with jobs that count themselves in g_runs and with one that holds its
 * thread while g_block is set. Both globals are shared by the tests, so a test that counts resets
 * g_runs before it queues its first job. Waits have a deadline of 20000 ms, so a pool that hangs
 * gives a failed check instead of a stuck run.
 */
#include "core/threads/thread_pool.h"
#include "core/threads/thread_test_support.h"
#include "platform/clock.h"

#include <atomic>
#include <gtest/gtest.h>

namespace
{
std::atomic<int> g_runs{0};
std::atomic<bool> g_block{false};
uint32_t CountRun(void*)
{
    ++g_runs;
    return 0;
}
// Counts itself only after release, so g_runs stays unchanged while the job holds its thread.
uint32_t BlockWhileAsked(void*)
{
    while (g_block)
        platform::SleepMs(1);
    ++g_runs;
    return 0;
}

// The defaults go in first, since filling them afterwards would overwrite the two chosen values.
// The idle time of 60000 ms outlasts the 20000 ms waits, so threads do not leave during a test
// unless it asks for a shorter one.
ThreadPoolParameters SmallPool(uint32_t maximum, uint32_t idleMs = 60000)
{
    ThreadPoolParameters p;
    ThreadPoolParametersInit(p);
    p.maximumCount = maximum;
    p.idleTimeoutMs = idleMs;
    return p;
}
} // namespace

TEST(ThreadPool, RefusesJobsUntilInitialisedAndInitialisesOnce)
{
    ThreadPool pool;
    EXPECT_EQ(pool.Begin(CountRun, nullptr), -1);
    EXPECT_EQ(pool.WaitForJob(-1, ThreadPoolWaitIdle), -1);
    EXPECT_FALSE(pool.Shutdown(ThreadPoolWaitDrained));
    EXPECT_TRUE(pool.Init(SmallPool(2)));
    EXPECT_FALSE(pool.Init(SmallPool(2)));
    // The cast picks the function overload; a bare nullptr would fit the ThreadRunnable one as
    // well.
    EXPECT_EQ(pool.Begin(static_cast<ThreadEntry>(nullptr), nullptr), -1) << "a job needs something to run";
}

TEST(ThreadPool, RunsEveryJobOnceWithinTheThreadLimit)
{
    g_runs = 0;
    ThreadPool pool;
    ThreadPoolParameters p = SmallPool(40);
    ASSERT_TRUE(pool.Init(p));
    uint32_t last = 0;
    for (int i = 0; i < 200; ++i)
    {
        uint32_t id = 0;
        const int32_t r = pool.Begin(CountRun, nullptr, &id);
        ASSERT_GT(r, 0);
        EXPECT_EQ(uint32_t(r), id);
        EXPECT_GT(id, last);
        last = id;
        EXPECT_LE(pool.GetThreadCount(), ThreadPoolMaximumThreads);
    }
    // The last job may end before earlier ones on other threads, so only the drained wait that
    // follows makes the count of 200 exact.
    EXPECT_EQ(pool.WaitForJob(int32_t(last), 0, DeadlineAfterMs(20000)), 0);
    EXPECT_EQ(pool.WaitForJob(-1, ThreadPoolWaitDrained, DeadlineAfterMs(20000)), 0);
    EXPECT_EQ(g_runs.load(), 200);
    EXPECT_EQ(pool.GetQueuedJobCount(), 0u);
    EXPECT_TRUE(pool.Shutdown(ThreadPoolWaitDrained));
    EXPECT_EQ(pool.GetThreadCount(), 0u);
    EXPECT_FALSE(pool.Shutdown(ThreadPoolWaitDrained)) << "only once";
}

TEST(ThreadPool, RunnableJobsAndTheirWait)
{
    struct Job : ThreadRunnable
    {
        std::atomic<int> runs{0};
        uint32_t Run(void*) override
        {
            ++runs;
            return 0;
        }
    } job;
    ThreadPool pool;
    ASSERT_TRUE(pool.Init(SmallPool(2)));
    const int32_t id = pool.Begin(&job, nullptr);
    ASSERT_GT(id, 0);
    EXPECT_EQ(pool.WaitForJob(id, 0, DeadlineAfterMs(20000)), 0);
    EXPECT_EQ(job.runs.load(), 1);
}

TEST(ThreadPool, WaitTimesOutOnARunningJobAndPauseHoldsTheQueue)
{
    g_runs = 0;
    // Must be set before the job is queued, or the job could end at once.
    g_block = true;
    ThreadPool pool;
    ASSERT_TRUE(pool.Init(SmallPool(1)));
    const int32_t blocker = pool.Begin(BlockWhileAsked, nullptr);
    // Makes sure the job is running, so the time-out below is not that of a job still in the
    // queue.
    ASSERT_TRUE(Eventually([&] { return pool.GetBusyCount() == 1; }));
    EXPECT_EQ(pool.WaitForJob(blocker, 0, DeadlineAfterMs(30)), -2);
    // A deadline already past turns the wait into a poll: idle is not reached and gives -2, while
    // waiting for nothing gives 0.
    EXPECT_EQ(pool.WaitForJob(-1, ThreadPoolWaitIdle, ThreadTickMs() - 1), -2);
    EXPECT_EQ(pool.WaitForJob(-1, ThreadPoolWaitNone, ThreadTickMs() - 1), 0);

    // The pause comes before the blocker is released; otherwise the only thread could take the
    // queued job straight away.
    pool.Pause(true);
    pool.Begin(CountRun, nullptr);
    g_block = false;
    EXPECT_EQ(pool.WaitForJob(blocker, 0, DeadlineAfterMs(20000)), 0);
    platform::SleepMs(30);
    EXPECT_EQ(g_runs.load(), 1) << "paused: the queued job waits";
    EXPECT_EQ(pool.GetQueuedJobCount(), 1u);
    pool.Pause(false);
    EXPECT_EQ(pool.WaitForJob(-1, ThreadPoolWaitDrained, DeadlineAfterMs(20000)), 0);
    EXPECT_EQ(g_runs.load(), 2);
}

TEST(ThreadPool, IdleThreadsLeaveAfterTheTimeOut)
{
    ThreadPool pool;
    ASSERT_TRUE(pool.Init(SmallPool(3, 30)));
    g_runs = 0;
    pool.Begin(CountRun, nullptr);
    ASSERT_TRUE(Eventually([&] { return g_runs == 1; }));
    ASSERT_TRUE(Eventually([&] { return pool.GetThreadCount() == 0; }));
    // A job after that starts a new thread.
    pool.Begin(CountRun, nullptr);
    ASSERT_TRUE(Eventually([&] { return g_runs == 2; }));
}

TEST(ThreadPool, ShutdownWithoutWaitingDropsQueuedJobs)
{
    g_runs = 0;
    g_block = true;
    ThreadPool pool;
    ASSERT_TRUE(pool.Init(SmallPool(1)));
    pool.Begin(BlockWhileAsked, nullptr);
    ASSERT_TRUE(Eventually([&] { return pool.GetBusyCount() == 1; }));
    // With a maximum of one thread, and that one blocked, none of these five can start.
    for (int i = 0; i < 5; ++i)
        pool.Begin(CountRun, nullptr);
    std::atomic<bool> shut{false};
    Thread stopper;
    // Shutdown gets its own thread because this one has to clear g_block meanwhile. Its result
    // becomes the exit code, 1 for success, read into ok.
    auto stop = [](void* p) -> uint32_t
    { return static_cast<ThreadPool*>(p)->Shutdown(ThreadPoolWaitNone) ? 1 : 0; };
    ASSERT_NE(ThreadStart(stopper, stop, &pool, nullptr, nullptr), 0u);
    // Let the running job go only once the shutdown has dropped the queue, however slow the
    // stopper thread is to start.
    EXPECT_TRUE(Eventually([&] { return pool.GetQueuedJobCount() == 0; }));
    g_block = false;
    uint32_t ok = 0;
    EXPECT_EQ(ThreadWaitForEnd(stopper, DeadlineAfterMs(20000), &ok), ThreadWaitEnded);
    EXPECT_EQ(ok, 1u);
    (void)shut;
    EXPECT_EQ(g_runs.load(), 1) << "only the running job finished";
    EXPECT_EQ(pool.GetThreadCount(), 0u);
}

TEST(ThreadPool, DestructorDrainsTheQueue)
{
    g_runs = 0;
    {
        ThreadPool* pool = ThreadPool::Create();
        ASSERT_NE(pool, nullptr);
        ASSERT_TRUE(pool->Init(SmallPool(2)));
        for (int i = 0; i < 20; ++i)
            pool->Begin(CountRun, nullptr);
        // Nothing waits before this call, so the count of 20 shows that destruction itself
        // finishes the queue.
        ThreadPool::Destroy(pool);
    }
    EXPECT_EQ(g_runs.load(), 20);
}
