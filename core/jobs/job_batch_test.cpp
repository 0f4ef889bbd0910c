/*
 * Tests what a batch stores, and how arrays and graphs of batches become jobs that run in the
 * right order. The fixture creates a scheduler on a recording allocator, and the tests run the
 * jobs themselves through RunOneJob or Drain, so they can check between steps what is held, queued
 * or done. Most jobs append a number to one shared log, whose order shows which holds were kept
 * and how the queues were filled.
 */
#include "core/jobs/job_batch.h"

#include "core/jobs/job_scheduler.h"
#include "core/jobs/job_test_support.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace Ot::Jobs;

namespace
{
// Values in the order the jobs ran. It has no lock, which works because the tests run the jobs on
// their own thread.
std::vector<uintptr_t> g_runs;
void Record(uintptr_t, uintptr_t value, uintptr_t, uintptr_t)
{
    g_runs.push_back(value);
}

class JobBatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_runs.clear();
        JobSchedulerParameters p;
        p.allocator = &allocator;
        ASSERT_NE(manager.CreateScheduler(p), nullptr);
    }
    void TearDown() override { manager.Shutdown(); }
    void Declare(JobBatch& b, uintptr_t value)
    {
        // Record logs its second argument, so the value goes into argument word 1.
        b.declaration.SetEntry(Record);
        b.SetArguments(0, value, 0, 0);
    }
    int Drain()
    {
        int n = 0;
        // A job queued by another's completion is run and counted as well; the loop ends when
        // nothing is ready, even if held jobs remain.
        while (manager.RunOneJob(63))
            ++n;
        return n;
    }

    // Declared first and so destroyed last: the two members below use it.
    jobs_test::RecordingAllocator allocator;
    jobs_test::ScopedJobAllocator installed{&allocator};
    JobManager manager;
};

TEST_F(JobBatchTest, DefaultsAndUserData)
{
    JobBatch b("Traffic");
    EXPECT_STREQ(b.declaration.name, "Traffic");
    EXPECT_EQ(b.declaration.priority, 128u);
    EXPECT_EQ(b.declaration.affinityMask, 63u);
    EXPECT_TRUE(b.IsDone()); // never added
    int data[4];
    // Only the address and the size are stored, so a size larger than the array does no harm here.
    b.SetUserData(data, 256);
    EXPECT_EQ(b.GetUserData(), data);
    EXPECT_EQ(b.GetUserDataSize(), 256u);
    b.Reset();
    EXPECT_STREQ(b.declaration.name, "");
    EXPECT_EQ(b.GetUserData(), nullptr);
    // With an empty handle both waits must return at once; otherwise the test would hang.
    b.Wait();
    b.WaitBlocking();
}

TEST_F(JobBatchTest, BatchesOfOneArrayMayDependOnLaterOnes)
{
    JobBatch batches[2];
    JobBatch& b = batches[0];
    JobBatch& a = batches[1];
    Declare(a, 'A');
    Declare(b, 'B');
    // The first batch waits for the second, so wiring it needs a handle that comes later in the
    // array. It works only because all jobs are created before any is wired.
    b.AddBatchDependency(a, JobWaitComplete);
    EXPECT_EQ(a.SuccessorCount(), 1u);
    manager.AddJobBatches(batches, 2);
    EXPECT_FALSE(a.IsDone());
    EXPECT_FALSE(b.IsDone());
    ASSERT_TRUE(manager.RunOneJob(63));
    EXPECT_EQ(g_runs, (std::vector<uintptr_t>{'A'})); // only A was queued
    ASSERT_TRUE(manager.RunOneJob(63));
    EXPECT_EQ(g_runs, (std::vector<uintptr_t>{'A', 'B'}));
    EXPECT_TRUE(b.IsDone());
}

TEST_F(JobBatchTest, CompletedPredecessorHandleLetsTheJobStartOnItsFence)
{
    JobHandle earlier;
    manager.AddJob(earlier, JobDeclaration(Record), 0, 1);
    // The earlier job completes before the dependency is even recorded, so it must not leave a
    // hold; the fence is then the only thing keeping the new job back.
    Drain();
    JobBatch b;
    Declare(b, 2);
    b.AddDependency(earlier, JobWaitComplete);
    JobHandle h;
    manager.AddJobBatch(h, b);
    // The handle given out and the one in the batch name the same job.
    EXPECT_EQ(h.Record(), b.GetHandle().Record());
    EXPECT_EQ(Drain(), 1);
    EXPECT_TRUE(b.IsDone());
}

TEST_F(JobBatchTest, ExternalDependencyAndTokenLists)
{
    // Static, so that the job's lambda can read them without a capture and still convert to a
    // plain function pointer.
    static uint32_t started, completed, startedSeen, completedSeen;
    started = completed = startedSeen = completedSeen = 0;
    SignalWaitable gate;
    JobBatch b;
    b.declaration.SetEntry(
        [](uintptr_t, uintptr_t, uintptr_t, uintptr_t)
        {
            // The job copies both words while it runs, which shows that the start token fired
            // before the body and the completion token had not.
            startedSeen = started;
            completedSeen = completed;
        });
    b.AddExternalDependency(gate);
    b.AddToken(MakeStore32Token(&started, 1), JobWaitStart);
    b.AddToken(MakeStore32Token(&completed, 1), JobWaitComplete);
    EXPECT_EQ(b.TokenCount(0), 1u);
    EXPECT_EQ(b.TokenCount(1), 1u);
    JobHandle h;
    manager.AddJobBatch(h, b);
    // The fence is gone by now, but the unsignalled gate still holds the job.
    EXPECT_EQ(Drain(), 0);
    gate.Signal();
    EXPECT_EQ(Drain(), 1);
    EXPECT_EQ(startedSeen, 1u);
    EXPECT_EQ(completedSeen, 0u);
    EXPECT_EQ(completed, 1u);
}

TEST_F(JobBatchTest, EleventhPredecessorGoesToAnOverflowNodeThatResetFrees)
{
    JobBatch b;
    // An empty handle is enough, as entries are stored without looking at the handle.
    JobHandle none;
    const int64_t before = allocator.Outstanding();
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(b.AddDependency(none));
    EXPECT_EQ(b.OverflowNodeCount(), 0u);
    ASSERT_TRUE(b.AddDependency(none));
    EXPECT_EQ(b.PredecessorCount(), 11u);
    EXPECT_EQ(b.OverflowNodeCount(), 1u);
    EXPECT_TRUE(allocator.Has("Ot::Jobs::Detail::BucketListNode", 0, 16));
    EXPECT_EQ(allocator.Outstanding(), before + 1);
    b.Reset();
    EXPECT_EQ(b.PredecessorCount(), 0u);
    EXPECT_EQ(allocator.Outstanding(), before);
}

TEST_F(JobBatchTest, ManyPredecessorsAllHoldTheJob)
{
    std::vector<JobHandle> earlier(25);
    JobBatch b;
    Declare(b, 99);
    for (JobHandle& h : earlier)
    {
        // Created but not submitted, so each of these jobs stays unfinished until its Submit
        // below.
        manager.CreateJob(h, JobDeclaration(Record), 0, 1);
        b.AddDependency(h);
    }
    // Ten of the 25 entries fit in the batch itself; the other 15 take two nodes.
    EXPECT_EQ(b.OverflowNodeCount(), 2u);
    JobHandle h;
    manager.AddJobBatch(h, b);
    // Submits 24 of the 25; the one left out must be enough to keep the batch's job from running.
    for (size_t i = 0; i + 1 < earlier.size(); ++i)
        earlier[i].Submit();
    Drain();
    EXPECT_FALSE(b.IsDone());
    earlier.back().Submit();
    Drain();
    EXPECT_TRUE(b.IsDone());
    EXPECT_EQ(g_runs.back(), 99u);
}

TEST_F(JobBatchTest, GraphAddsEveryReachableBatch)
{
    JobBatch a, b, c, d;
    Declare(a, 'a');
    Declare(b, 'b');
    Declare(c, 'c');
    Declare(d, 'd');
    b.AddBatchDependency(a); // a -> b -> c, and d after a
    c.AddBatchDependency(b);
    d.AddBatchDependency(a);
    // From c, the predecessor links lead to b and a, and only a's successor link leads to d.
    EXPECT_TRUE(manager.AddJobBatchGraph(c)); // reached through predecessors and successors
    Drain();
    EXPECT_EQ(g_runs.size(), 4u);
    // Only the first place is fixed: once a completes, b and d may run in either order.
    EXPECT_EQ(g_runs.front(), uintptr_t('a'));
    for (JobBatch* x : {&a, &b, &c, &d})
    {
        EXPECT_TRUE(x->IsDone());
        EXPECT_EQ(x->visited, 0);
    }
}

TEST_F(JobBatchTest, GraphOfMoreThan1024BatchesIsRefused)
{
    // Built at full size at once, because batches cannot be copied and the links need their
    // addresses to stay the same.
    std::vector<JobBatch> chain(JobBatchGraphMaximum + 1);
    for (size_t i = 1; i < chain.size(); ++i)
        chain[i].AddBatchDependency(chain[i - 1]);
    // From the first batch only successor links lead onward, and the 1025th batch no longer fits.
    EXPECT_FALSE(manager.AddJobBatchGraph(chain[0]));
    for (JobBatch& b : chain)
    {
        // A refused graph must leave no marks, or the second attempt below would skip these
        // batches.
        EXPECT_EQ(b.visited, 0);
        EXPECT_FALSE(b.GetHandle().IsValid());
    }
    chain.back().Reset();
    // This batch loses its own predecessor entry too, but the one before it still lists it as a
    // successor, so the walk finds exactly 1024.
    chain[chain.size() - 2].Reset(); // drop the link to the last one
    EXPECT_TRUE(manager.AddJobBatchGraph(chain[0]));
    EXPECT_EQ(Drain(), int(JobBatchGraphMaximum));
}

TEST_F(JobBatchTest, ABatchAddStacksItsJobsAsSingleAddsWouldInOneExchange)
{
    JobSchedulerImpl* s = manager.GetScheduler();
    JobHandle earlier;
    manager.AddJob(earlier, JobDeclaration(Record), 0, 100);
    JobBatch batches[5];
    for (uintptr_t i = 0; i < 5; ++i)
        Declare(batches[i], i);
    batches[2].declaration.priority = 5; // the priority queue's: queued at once, picked first
    batches[4].AddBatchDependency(batches[0], JobWaitComplete); // held until 0 completes
    // The high half of the head word counts changes to the stack, so its difference tells how many
    // exchanges were made.
    const uint32_t changes = Detail::WordHigh(s->normalQueue.head);
    manager.AddJobBatches(batches, 5);
    EXPECT_EQ(Detail::WordHigh(s->normalQueue.head), changes + 1); // 0, 1 and 3 in one push
    // The five batches and the job added before them.
    EXPECT_EQ(Drain(), 6);
    // Last in, first out, over the job added before; 4 is pushed alone when 0 completes.
    EXPECT_EQ(g_runs, (std::vector<uintptr_t>{2, 3, 1, 0, 4, 100}));

    // The graph form gathers too, and a later plain add is pushed on its own again.
    g_runs.clear();
    JobBatch root, first, second;
    Declare(first, 7);
    Declare(second, 8);
    Declare(root, 9);
    // Waiting for the start rather than the completion, the root is queued once the second of the
    // two has begun.
    root.AddBatchDependency(first, JobWaitStart); // held until both have started
    root.AddBatchDependency(second, JobWaitStart);
    const uint32_t beforeGraph = Detail::WordHigh(s->normalQueue.head);
    ASSERT_TRUE(manager.AddJobBatchGraph(root));
    const uint32_t afterGraph = Detail::WordHigh(s->normalQueue.head);
    EXPECT_EQ(afterGraph, beforeGraph + 1); // first and second together
    manager.AddJob(earlier, JobDeclaration(Record), 0, 10);
    EXPECT_EQ(Detail::WordHigh(s->normalQueue.head), afterGraph + 1);
    EXPECT_EQ(Drain(), 4);
    // The single job 10 lies on top, then 8 over 7; when 7 starts, the last hold on 9 goes.
    EXPECT_EQ(g_runs, (std::vector<uintptr_t>{10, 8, 7, 9}));
}
} // namespace
