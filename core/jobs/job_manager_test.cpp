#include "core/jobs/job_manager.h"

#include "core/jobs/job_scheduler.h"
#include "core/jobs/job_test_support.h"
#include "core/threads/atomics.h"
#include "core/threads/thread.h"
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>
#include <mutex>
#include <thread>
#include <algorithm>
#include <vector>

using namespace Ot::Jobs;
using jobs_test::RecordingAllocator;
using jobs_test::ScopedJobAllocator;

namespace
{
std::mutex g_orderLock;
std::vector<uintptr_t> g_order;

void RecordOrder(uintptr_t, uintptr_t value, uintptr_t, uintptr_t)
{
    std::lock_guard<std::mutex> hold(g_orderLock);
    g_order.push_back(value);
}

std::vector<uintptr_t> Order()
{
    std::lock_guard<std::mutex> hold(g_orderLock);
    return g_order;
}

void Count(uintptr_t, uintptr_t counter, uintptr_t, uintptr_t)
{
    reinterpret_cast<std::atomic<uint32_t>*>(counter)->fetch_add(1);
}

// A settable clock for the stall and profiling paths.
std::atomic<uint64_t> g_fakeNow{0};
std::atomic<uint64_t> g_fakeStep{0};
uint64_t FakeNow()
{
    return g_fakeNow.fetch_add(g_fakeStep.load()) + g_fakeStep.load();
}

class JobManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::lock_guard<std::mutex> hold(g_orderLock);
        g_order.clear();
    }
    void TearDown() override
    {
        manager.Shutdown();
        SetJobTimeSource(nullptr);
        SetStallCallback(nullptr, nullptr);
        EXPECT_EQ(allocator.Outstanding(), 0);
    }

    JobSchedulerImpl* Create(JobSchedulerParameters p = JobSchedulerParameters{})
    {
        p.allocator = &allocator;
        return manager.CreateScheduler(p);
    }

    JobDeclaration Declare(uint32_t priority, uint32_t affinity, JobEntry entry = RecordOrder)
    {
        JobDeclaration d(entry);
        d.priority = priority;
        d.affinityMask = affinity;
        return d;
    }

    // Runs every queued job on this thread; returns how many ran.
    int Drain(uint32_t mask = 63)
    {
        int n = 0;
        while (manager.RunOneJob(mask))
            ++n;
        return n;
    }

    RecordingAllocator allocator;
    JobManager manager;
};

TEST_F(JobManagerTest, CreateSchedulerTakesTaggedPoolsAndQueueSlots)
{
    JobSchedulerImpl* s = Create();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(allocator.Has("JobSchedulerImpl", sizeof(JobSchedulerImpl), 128));
    EXPECT_TRUE(allocator.Has("Ot::Jobs::PriorityJobQueue::Entry", 128 * 8, 8));
    EXPECT_TRUE(allocator.Has("Ot::Jobs::Detail::LocalJobThread", 0, 16));
    EXPECT_TRUE(allocator.Has("JMAAT", 4096, 128)); // job records
    EXPECT_TRUE(allocator.Has("JMAAT", 4096, 16));  // continuation nodes
    EXPECT_TRUE(allocator.Has("JMAAT", 2048, 64));  // thread contexts
    EXPECT_TRUE(allocator.Has("JMAAT", 2 * s->profilingPool.ElementSize(), 128));
    EXPECT_TRUE(allocator.Has("JMAAB", 0, 8));
    for (Detail::FixedPool* pool : {&s->jobPool, &s->profilingPool, &s->nodePool, &s->contextPool})
        EXPECT_EQ(pool->Magic(), 0xAAC0FFEEu);
    EXPECT_EQ(s->reserved, 20u);
    EXPECT_EQ(s->idleWaitMs, 33u);
    EXPECT_EQ(manager.GetThreadCount(0), 0u);
}

TEST_F(JobManagerTest, CreateSchedulerReturnsNullWhenAnyAllocationFails)
{
    ASSERT_NE(Create(), nullptr);
    const size_t needed = allocator.RequestCount();
    manager.Shutdown();
    for (size_t fail = 0; fail < needed; ++fail)
    {
        RecordingAllocator failing;
        failing.FailAt(int64_t(fail));
        JobManager m;
        JobSchedulerParameters p;
        p.allocator = &failing;
        EXPECT_EQ(m.CreateScheduler(p), nullptr) << "allocation " << fail;
        EXPECT_EQ(failing.Outstanding(), 0) << "allocation " << fail;
    }
}

TEST_F(JobManagerTest, CreateSchedulerWithoutAnyAllocatorFails)
{
    ScopedJobAllocator none(nullptr);
    JobSchedulerParameters p;
    EXPECT_EQ(manager.CreateScheduler(p), nullptr);
}

TEST_F(JobManagerTest, SchedulerComesFromTheJobAllocatorByDefault)
{
    ScopedJobAllocator installed(&allocator);
    JobSchedulerParameters p;
    ASSERT_NE(manager.CreateScheduler(p), nullptr);
    EXPECT_TRUE(allocator.Has("JobSchedulerImpl", sizeof(JobSchedulerImpl), 128));
}

TEST_F(JobManagerTest, WithoutSchedulerJobsAreNotMade)
{
    // The handle held an earlier job of another manager: it must not keep naming it.
    Create();
    JobHandle h;
    manager.CreateJob(h, JobDeclaration(RecordOrder), 0, 1);
    ASSERT_TRUE(h.IsValid());
    JobManager without;
    without.AddJob(h, JobDeclaration(RecordOrder), 0, 1);
    EXPECT_FALSE(h.IsValid());
    EXPECT_TRUE(h.IsDone());
}

TEST_F(JobManagerTest, QueueChoiceFollowsPriorityAndAffinityBytes)
{
    JobSchedulerImpl* s = Create();
    struct Case
    {
        uint32_t priority, affinity;
        bool priorityQueue;
    } cases[] = {{128, 63, false},   {200, 63, false}, {127, 63, true},
                 {128, 62, true},    {0, 63, true},    {128 + 256, 63 + 256, false},
                 {5 + 256, 63, true}};
    for (const Case& c : cases)
    {
        JobHandle h;
        manager.AddJob(h, Declare(c.priority, c.affinity), 0, 1);
        EXPECT_EQ(AtomicRead(&s->priorityQueue.count), c.priorityQueue ? 1u : 0u)
            << c.priority << "/" << c.affinity;
        EXPECT_EQ(h.Record()->flags & Detail::JobFlagPriorityQueue, c.priorityQueue ? 2u : 0u);
        Drain(0xFF);
        EXPECT_TRUE(h.IsDone());
    }
}

TEST_F(JobManagerTest, NormalStackIsLastInFirstOut)
{
    Create();
    JobHandle h[3];
    for (uintptr_t i = 0; i < 3; ++i)
        manager.AddJob(h[i], JobDeclaration(RecordOrder), 0, i);
    EXPECT_EQ(Drain(), 3);
    EXPECT_EQ(Order(), (std::vector<uintptr_t>{2, 1, 0}));
}

TEST_F(JobManagerTest, PriorityQueuePicksSmallestPriorityThenOldest)
{
    Create();
    JobHandle h;
    manager.AddJob(h, Declare(10, 63), 0, 10);
    manager.AddJob(h, Declare(5, 63), 0, 51);
    manager.AddJob(h, Declare(5, 63), 0, 52);
    manager.AddJob(h, JobDeclaration(RecordOrder), 0, 128); // the normal stack comes after
    EXPECT_EQ(Drain(), 4);
    EXPECT_EQ(Order(), (std::vector<uintptr_t>{51, 52, 10, 128}));
}

TEST_F(JobManagerTest, OldestSurvivesTheSixteenBitSequenceWrap)
{
    JobSchedulerImpl* s = Create();
    AtomicWrite(&s->jobCounter, 65533u); // the next jobs get 65534, 65535, 0, 1
    JobHandle h;
    for (uintptr_t i = 0; i < 4; ++i)
        manager.AddJob(h, Declare(7, 63), 0, i);
    Drain();
    EXPECT_EQ(Order(), (std::vector<uintptr_t>{0, 1, 2, 3}));
}

TEST_F(JobManagerTest, AffinityDecidesWhoMayTakeAJob)
{
    Create();
    JobHandle only4, any;
    manager.AddJob(only4, Declare(128, 4), 0, 4);
    EXPECT_FALSE(manager.RunOneJob(2));
    // A thread without a mask takes only jobs that may run anywhere.
    manager.AddJob(any, Declare(100, 63), 0, 63);
    EXPECT_TRUE(manager.RunOneJob(0));
    EXPECT_FALSE(manager.RunOneJob(0));
    EXPECT_TRUE(manager.RunOneJob(4 | 1));
    EXPECT_EQ(Order(), (std::vector<uintptr_t>{63, 4}));
}

TEST_F(JobManagerTest, HandleOfAReusedRecordStaysDone)
{
    Create();
    JobHandle first, second;
    manager.AddJob(first, JobDeclaration(RecordOrder), 0, 1);
    EXPECT_FALSE(first.IsDone());
    Drain();
    EXPECT_TRUE(first.IsDone());
    manager.AddJob(second, JobDeclaration(RecordOrder), 0, 2);
    ASSERT_EQ(second.Record(), first.Record()); // the record was recycled
    EXPECT_TRUE(first.IsDone());
    EXPECT_FALSE(second.IsDone());
    // Acting on the stale handle must not touch the record's new job.
    first.Submit();
    first.AddDependency(second);
    EXPECT_EQ(first.CreateFence().kind, JobTokenNothing);
    EXPECT_EQ(Drain(), 1);
    EXPECT_TRUE(second.IsDone());
    EXPECT_TRUE(JobHandle().IsDone());
    EXPECT_FALSE(JobHandle().IsValid());
}

TEST_F(JobManagerTest, CreatedJobRunsOnlyWhenSubmitted)
{
    Create();
    JobHandle h;
    manager.CreateJob(h, JobDeclaration(RecordOrder), 0, 7);
    EXPECT_TRUE(h.IsValid());
    EXPECT_EQ(Drain(), 0);
    EXPECT_FALSE(h.IsDone());
    h.Submit();
    EXPECT_EQ(Drain(), 1);
    EXPECT_TRUE(h.IsDone());
}

TEST_F(JobManagerTest, DependenciesOnCompletedJobsReleaseAtOnce)
{
    Create();
    JobHandle a, b, join;
    manager.AddJob(a, JobDeclaration(RecordOrder), 0, 1);
    manager.AddJob(b, JobDeclaration(RecordOrder), 0, 2);
    Drain();
    manager.CreateJob(join, JobDeclaration(RecordOrder), 0, 3);
    const JobHandle* both[] = {&a, &b};
    join.AddDependencies(both, 2, JobWaitComplete);
    EXPECT_EQ(Drain(), 1);
    EXPECT_TRUE(join.IsDone());
    // Empty handles count as done too.
    JobHandle empty[2], late;
    manager.CreateJob(late, JobDeclaration(RecordOrder), 0, 4);
    late.AddDependencies(empty, 2, JobWaitComplete);
    EXPECT_EQ(Drain(), 1);
}

TEST_F(JobManagerTest, StartAfterHoldsACreatedJobUntilTheOtherFinishes)
{
    Create();
    JobHandle first, second;
    manager.CreateJob(first, JobDeclaration(RecordOrder), 0, 1);
    manager.CreateJob(second, JobDeclaration(RecordOrder), 0, 2);
    second.StartAfter(first);
    EXPECT_EQ(Drain(), 0);
    first.Submit();
    EXPECT_EQ(Drain(), 2);
    EXPECT_EQ(Order(), (std::vector<uintptr_t>{1, 2}));
    // After a job that is already done the created job is queued at once.
    JobHandle late;
    manager.CreateJob(late, JobDeclaration(RecordOrder), 0, 3);
    late.StartAfter(first);
    EXPECT_EQ(Drain(), 1);
}

TEST_F(JobManagerTest, LongHandleArrayHoldsTheJobUntilItsLastEntry)
{
    Create();
    std::vector<JobHandle> earlier(40);
    for (size_t i = 0; i + 1 < earlier.size(); ++i)
        manager.AddJob(earlier[i], JobDeclaration(RecordOrder), 0, i);
    manager.CreateJob(earlier.back(), JobDeclaration(RecordOrder), 0, 1000);
    Drain(); // all but the last are done
    JobHandle join;
    manager.CreateJob(join, JobDeclaration(RecordOrder), 0, 2000);
    join.AddDependencies(earlier.data(), uint32_t(earlier.size()), JobWaitComplete);
    EXPECT_EQ(Drain(), 0);
    earlier.back().Submit();
    EXPECT_EQ(Drain(), 2);
    EXPECT_TRUE(join.IsDone());
}

TEST_F(JobManagerTest, TwentyThousandPendingDependenciesAllHoldTheJoin)
{
    // More holds than the node pool's first few hundred blocks hold: every one must be kept.
    JobSchedulerImpl* s = Create();
    constexpr uint32_t kCount = 20000;
    std::vector<JobHandle> work(kCount);
    for (uint32_t i = 0; i < kCount; ++i)
        manager.CreateJob(work[i], JobDeclaration(RecordOrder), 0, i);
    JobHandle join;
    manager.CreateJob(join, JobDeclaration(RecordOrder), 0, kCount);
    join.AddDependencies(work.data(), kCount, JobWaitComplete);
    EXPECT_GT(s->nodePool.BlockCount(), 256u);
    for (uint32_t i = 0; i + 1 < kCount; ++i)
        work[i].Submit();
    EXPECT_EQ(Drain(), int(kCount - 1));
    EXPECT_FALSE(join.IsDone()); // the last dependency has not run
    work.back().Submit();
    EXPECT_EQ(Drain(), 2);
    EXPECT_TRUE(join.IsDone());
    EXPECT_EQ(Order().back(), uintptr_t(kCount));
}

TEST_F(JobManagerTest, JoinWithNullEntryIsQueuedAfterItsLastDependency)
{
    Create();
    JobHandle join, work[3];
    manager.CreateJob(join, JobDeclaration());
    for (uintptr_t i = 0; i < 3; ++i)
        manager.AddJob(work[i], JobDeclaration(RecordOrder), 0, i);
    join.AddDependencies(work, 3, JobWaitComplete);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(join.IsDone());
        // The join joins the stack only after the last worker job, so one run at a time.
        ASSERT_TRUE(manager.RunOneJob(63));
    }
    EXPECT_FALSE(join.IsDone());
    EXPECT_TRUE(manager.RunOneJob(63)); // the join itself: calls nothing
    EXPECT_TRUE(join.IsDone());
    EXPECT_EQ(Order().size(), 3u);
}

TEST_F(JobManagerTest, StartModeWaitsForTheStartOnly)
{
    Create();
    struct Probe
    {
        JobHandle* follower;
        bool followerQueuedAtStart;
        JobSchedulerImpl* s;
    };
    static Probe probe;
    probe = {};
    JobHandle leader, follower;
    probe.s = manager.GetScheduler();
    probe.follower = &follower;
    manager.CreateJob(leader, JobDeclaration(
                                  [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
                                      probe.followerQueuedAtStart =
                                          uint32_t(AtomicRead64(&probe.s->normalQueue.head)) != 0;
                                  }));
    manager.CreateJob(follower, JobDeclaration(RecordOrder), 0, 9);
    follower.AddDependency(leader, JobWaitStart);
    leader.Submit();
    EXPECT_TRUE(manager.RunOneJob(63)); // the leader; its start queues the follower
    EXPECT_TRUE(probe.followerQueuedAtStart);
    EXPECT_TRUE(manager.RunOneJob(63));
    EXPECT_TRUE(follower.IsDone());
}

TEST_F(JobManagerTest, ExternalDependencyHoldsUntilTheObjectFires)
{
    Create();
    SignalWaitable gate;
    JobHandle h;
    manager.CreateJob(h, JobDeclaration(RecordOrder), 0, 5);
    h.AddExternalDependency(gate);
    EXPECT_EQ(Drain(), 0);
    gate.Signal();
    EXPECT_EQ(Drain(), 1);
    // Once signalled, a new dependency on it releases at once.
    manager.CreateJob(h, JobDeclaration(RecordOrder), 0, 6);
    h.AddExternalDependency(gate);
    EXPECT_EQ(Drain(), 1);
}

TEST_F(JobManagerTest, EachFenceReleasesOneHold)
{
    Create();
    JobHandle h;
    manager.CreateJob(h, JobDeclaration(RecordOrder), 0, 1);
    const Token first = h.CreateFence();
    const Token second = h.CreateFence();
    EXPECT_EQ(first.kind, JobTokenReleaseHold);
    FireToken(first);
    EXPECT_EQ(Drain(), 0);
    FireToken(second);
    EXPECT_EQ(Drain(), 1);
    EXPECT_EQ(h.Record()->releaserKey, second.key);
}

TEST_F(JobManagerTest, ContinuationsFireAtStartOrCompletionOrAtOnce)
{
    Create();
    static uint32_t atStart, atEnd, seenStartInEntry, seenEndInEntry;
    atStart = atEnd = seenStartInEntry = seenEndInEntry = 0;
    JobHandle h;
    manager.CreateJob(h, JobDeclaration(
                             [](uintptr_t, uintptr_t, uintptr_t, uintptr_t)
                             {
                                 seenStartInEntry = AtomicRead(&atStart);
                                 seenEndInEntry = AtomicRead(&atEnd);
                             }));
    h.AddContinuation(MakeStore32Token(&atStart, 11), JobWaitStart);
    h.AddContinuation(MakeStore32Token(&atEnd, 22), JobWaitComplete);
    // A fence token hung as a continuation releases the other job directly.
    JobHandle after;
    manager.CreateJob(after, JobDeclaration(RecordOrder), 0, 3);
    h.AddContinuation(after.CreateFence(), JobWaitComplete);
    h.Submit();
    EXPECT_TRUE(manager.RunOneJob(63));
    EXPECT_EQ(seenStartInEntry, 11u);
    EXPECT_EQ(seenEndInEntry, 0u);
    EXPECT_EQ(atEnd, 22u);
    EXPECT_TRUE(manager.RunOneJob(63));
    EXPECT_TRUE(after.IsDone());
    uint32_t late = 0;
    h.AddContinuation(MakeStore32Token(&late, 33), JobWaitComplete);
    EXPECT_EQ(late, 33u);
}

TEST_F(JobManagerTest, ContinueWithRerunsTheRecordBeforeHandlesAreDone)
{
    Create();
    static JobHandle before;
    static JobHandle during;
    static bool doneInSecond;
    static uintptr_t secondArguments[4];
    doneInSecond = true;
    JobDeclaration first(
        [](JobContext* c, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
        {
            RecordOrder(0, 1, 0, 0);
            JobDeclaration next(
                [](uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3)
                {
                    RecordOrder(0, 2, 0, 0);
                    doneInSecond = before.IsDone();
                    secondArguments[0] = a0;
                    secondArguments[1] = a1;
                    secondArguments[2] = a2;
                    secondArguments[3] = a3;
                });
            next.priority = 50; // the second run may go to another queue
            c->ContinueWith(during, next, 0x11, 0x22, 0x33, 0x44);
        });
    manager.AddJob(before, first);
    EXPECT_TRUE(manager.RunOneJob(63));
    EXPECT_FALSE(before.IsDone());
    EXPECT_EQ(during.Record(), before.Record());
    EXPECT_EQ(during.Sequence(), before.Sequence());
    // The second run carries its own priority: it goes before a job of priority 60.
    JobHandle later;
    manager.AddJob(later, Declare(60, 63), 0, 3);
    EXPECT_TRUE(manager.RunOneJob(63));
    EXPECT_FALSE(doneInSecond);
    EXPECT_EQ(secondArguments[0], 0x11u);
    EXPECT_EQ(secondArguments[1], 0x22u);
    EXPECT_EQ(secondArguments[2], 0x33u);
    EXPECT_EQ(secondArguments[3], 0x44u);
    EXPECT_TRUE(before.IsDone());
    EXPECT_TRUE(manager.RunOneJob(63));
    EXPECT_EQ(Order(), (std::vector<uintptr_t>{1, 2, 3}));
    // Outside a running job there is nothing to continue: the handle is emptied.
    JobContext outside{};
    JobHandle stale = later;
    outside.ContinueWith(stale, JobDeclaration(RecordOrder));
    EXPECT_FALSE(stale.IsValid());
}

TEST_F(JobManagerTest, ContinueWithIsHeldByHoldsAddedDuringTheEntry)
{
    Create();
    static SignalWaitable gate;
    gate = SignalWaitable();
    JobHandle h;
    manager.AddJob(h, JobDeclaration(
                          [](JobContext* c, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
                          {
                              JobHandle self;
                              c->ContinueWith(self, JobDeclaration(RecordOrder), 0, 42);
                              self.AddExternalDependency(gate);
                          }));
    EXPECT_EQ(Drain(), 1);
    EXPECT_FALSE(h.IsDone());
    gate.Signal();
    EXPECT_EQ(Drain(), 1);
    EXPECT_TRUE(h.IsDone());
    EXPECT_EQ(Order(), (std::vector<uintptr_t>{42}));
}

TEST_F(JobManagerTest, EntryWithContextGetsTheRunningContext)
{
    Create();
    static JobContext* seen;
    seen = nullptr;
    JobHandle h;
    manager.AddJob(h, JobDeclaration(
                          [](JobContext* c, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
                          {
                              seen = c;
                              EXPECT_EQ(CurrentJobContext(), c);
                          }));
    EXPECT_TRUE(manager.RunOneJob(63));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(CurrentJobContext(), nullptr);
}

TEST_F(JobManagerTest, ContextAddsAndRunsJobsOnItsScheduler)
{
    Create();
    static JobHandle child, created;
    JobHandle parent;
    manager.AddJob(parent, JobDeclaration(
                               [](JobContext* c, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
                               {
                                   c->AddJob(child, JobDeclaration(RecordOrder), 0, 1, 0, 0);
                                   const uintptr_t a[4] = {0, 2, 0, 0};
                                   c->CreateJob(created, JobDeclaration(RecordOrder), a);
                                   created.Submit();
                                   // Nested: the context runs what it just queued (LIFO: the created one).
                                   EXPECT_TRUE(c->RunOneJob());
                               }));
    EXPECT_TRUE(manager.RunOneJob(63));
    EXPECT_EQ(Drain(), 1);
    EXPECT_TRUE(child.IsDone());
    EXPECT_TRUE(created.IsDone());
    EXPECT_EQ(Order(), (std::vector<uintptr_t>{2, 1}));
}

TEST_F(JobManagerTest, UnsupportedKindTrapsWhenRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            JobSchedulerImpl* s = Create();
            (void)s;
            JobDeclaration d(RecordOrder);
            d.unsupportedKind = 1;
            JobHandle h;
            manager.AddJob(h, d);
            manager.RunOneJob(63);
        },
        ::testing::KilledBySignal(SIGTRAP), "");
}

TEST_F(JobManagerTest, FullPriorityQueueMakesTheInsertWaitForASlot)
{
    JobSchedulerImpl* s = Create();
    JobHandle h;
    for (uintptr_t i = 0; i < 128; ++i)
        manager.AddJob(h, Declare(100, 63), 0, i);
    EXPECT_EQ(AtomicRead(&s->priorityQueue.count), 128u);
    std::atomic<bool> inserted{false};
    std::thread late(
        [&]
        {
            JobHandle mine;
            manager.AddJob(mine, Declare(100, 63), 0, 1000);
            inserted = true;
        });
    // The 129th insert cannot finish while every slot is taken.
    platform::SleepMs(20);
    EXPECT_FALSE(inserted.load());
    EXPECT_TRUE(manager.RunOneJob(63));
    late.join();
    EXPECT_TRUE(inserted.load());
    EXPECT_EQ(Drain(), 128);
}

TEST_F(JobManagerTest, StallCallbackEndsAFullQueueRetryAfterTwelveSeconds)
{
    JobSchedulerImpl* s = Create();
    JobHandle h;
    for (uintptr_t i = 0; i < 128; ++i)
        manager.AddJob(h, Declare(100, 63), 0, i);
    static std::atomic<uint64_t> askedAt;
    askedAt = 0;
    g_fakeNow = 0;
    g_fakeStep = 1000000000ull / 4; // a quarter second per reading
    SetJobTimeSource(FakeNow);
    SetStallCallback(
        [](void*)
        {
            askedAt = g_fakeNow.load();
            return false;
        },
        nullptr);
    JobHandle stuck;
    manager.AddJob(stuck, Declare(100, 63), 0, 999); // returns: the callback gave up
    EXPECT_GT(askedAt.load(), 12000000000ull);
    EXPECT_LT(askedAt.load(), 13000000000ull);
    EXPECT_EQ(AtomicRead(&s->priorityQueue.count), 128u);
    EXPECT_FALSE(stuck.IsDone()); // made but never queued
    SetJobTimeSource(nullptr);
    EXPECT_EQ(Drain(), 128);
}

TEST_F(JobManagerTest, StallCallbackEndsAWaitAfterEightSeconds)
{
    Create();
    JobHandle never;
    manager.CreateJob(never, JobDeclaration(RecordOrder));
    static std::atomic<uint64_t> askedAt;
    askedAt = 0;
    g_fakeNow = 0;
    g_fakeStep = 1000000000ull / 8;
    SetJobTimeSource(FakeNow);
    SetStallCallback(
        [](void*)
        {
            askedAt = g_fakeNow.load();
            return false;
        },
        nullptr);
    never.Wait();
    EXPECT_GT(askedAt.load(), 8000000000ull);
    EXPECT_LT(askedAt.load(), 9000000000ull);
    EXPECT_FALSE(never.IsDone());
    never.Submit();
    Drain();
}

TEST_F(JobManagerTest, WithoutAStallCallbackAWaitGoesOnPastEightSeconds)
{
    Create();
    static JobHandle pending;
    static JobManager* owner;
    owner = &manager;
    manager.CreateJob(pending, JobDeclaration(RecordOrder), 0, 7);
    g_fakeNow = 0;
    g_fakeStep = 3 * 1000000000ull; // three seconds per reading
    SetJobTimeSource(FakeNow);
    // Each step is seconds apart; after the fifth the job is queued and the next step runs it.
    static int steps;
    steps = 0;
    pending.Wait(
        [](void*) -> int32_t
        {
            if (++steps == 5)
                pending.Submit();
            if (steps == 6)
                owner->RunOneJob(63);
            return steps < 20 ? 2 : 0;
        },
        nullptr, -1);
    SetJobTimeSource(nullptr);
    EXPECT_TRUE(pending.IsDone()) << "the wait gave up after " << steps << " steps";
    EXPECT_EQ(steps, 6);
    EXPECT_EQ(Order(), (std::vector<uintptr_t>{7}));
}

TEST_F(JobManagerTest, ThreadParametersAndFlagsReadBackAsSet)
{
    EXPECT_FALSE(manager.GetProfiling());
    manager.SetProfiling(true); // no scheduler yet: nothing to set, nothing breaks
    manager.SetIdleWait(5);
    EXPECT_FALSE(manager.GetProfiling());
    EXPECT_EQ(manager.GetIdleWait(), 0u);
    Create();
    manager.SetProfiling(true);
    EXPECT_TRUE(manager.GetProfiling());
    manager.SetProfiling(false);
    EXPECT_FALSE(manager.GetProfiling());
    JobThreadParameters tp;
    tp.name = "Second Worker";
    tp.jobAffinityMask = 6;
    ASSERT_EQ(manager.AddThread(JobThreadParameters{}).slot, 0);
    const JobThreadSlot added = manager.AddThread(tp);
    ASSERT_EQ(added.slot, 1);
    const JobThreadSlot read = manager.GetThreadParameters(0, 1);
    EXPECT_EQ(read.scheduler, manager.GetScheduler());
    EXPECT_EQ(read.slot, 1);
    EXPECT_STREQ(read.parameters.name, "Second Worker");
    EXPECT_EQ(read.parameters.jobAffinityMask, 6u);
    EXPECT_EQ(manager.GetThreadParameters(0, 2).slot, -1);
    EXPECT_EQ(manager.GetThreadParameters(1, 1).slot, -1);
}

TEST_F(JobManagerTest, WaitCallbackResultZeroEndsTheWait)
{
    Create();
    JobHandle never;
    manager.CreateJob(never, JobDeclaration(RecordOrder));
    static int calls;
    calls = 0;
    never.Wait([](void*) -> int32_t { return ++calls < 3 ? 1 : 0; }, nullptr, 0);
    EXPECT_EQ(calls, 3);
    never.Submit();
    Drain();
}

TEST_F(JobManagerTest, HelpWhileWaitingRunsJobsOnTheWaitingThread)
{
    JobSchedulerParameters p;
    p.helpWhileWaiting = true;
    Create(p);
    EXPECT_TRUE(manager.GetHelpWhileWaiting());
    JobHandle h;
    manager.AddJob(h, JobDeclaration(RecordOrder), 0, 1);
    h.Wait(); // no workers: only the waiting thread can run it
    EXPECT_TRUE(h.IsDone());
}

TEST_F(JobManagerTest, RunInlineRunsTheJobWhenAdded)
{
    JobSchedulerParameters p;
    p.runJobsInline = true;
    Create(p);
    JobHandle h;
    manager.AddJob(h, JobDeclaration(RecordOrder), 0, 1);
    EXPECT_TRUE(h.IsDone());
    EXPECT_EQ(Order(), (std::vector<uintptr_t>{1}));
}

TEST_F(JobManagerTest, ProfilingRecordsAreStrictlyOrderedAndReportedInThirtyTwos)
{
    JobSchedulerParameters p;
    p.profiling = true;
    static std::vector<uint32_t> batches;
    static std::vector<ProfilingRecord> records;
    batches.clear();
    records.clear();
    p.profilingCallback = [](const ProfilingRecord* r, uint32_t n, void*)
    {
        batches.push_back(n);
        records.insert(records.end(), r, r + n);
    };
    Create(p);
    g_fakeNow = 500;
    g_fakeStep = 0; // every reading the same: the order must be forced
    SetJobTimeSource(FakeNow);
    JobDeclaration d(RecordOrder);
    d.SetName("Profiled");
    JobHandle h;
    for (uintptr_t i = 0; i < 70; ++i)
        manager.AddJob(h, d, 0, i);
    Drain();
    manager.FlushProfiling();
    uint32_t total = 0;
    for (uint32_t n : batches)
    {
        EXPECT_LE(n, 32u);
        total += n;
    }
    EXPECT_EQ(total, 70u);
    for (const ProfilingRecord& r : records)
    {
        EXPECT_LT(r.creationTime, r.startTime);
        EXPECT_LT(r.startTime, r.endTime);
        EXPECT_STREQ(r.declaration.name, "Profiled");
        EXPECT_EQ(r.thread, GetThreadRealHandle()); // Drain ran them here
    }
}

// A worker reports its records when it runs out of work, so a worker that finds 70 jobs waiting
// runs them all and reports them in one go: two full batches and the rest, each record once.
TEST_F(JobManagerTest, AWorkersRecordsOfSeventyJobsInARowAreReportedOnceEachInBatchesOfThirtyTwo)
{
    JobSchedulerParameters p;
    p.profiling = true;
    static std::mutex lock;
    static std::vector<uint32_t> batches;
    static std::vector<uint64_t> keys;
    batches.clear();
    keys.clear();
    p.profilingCallback = [](const ProfilingRecord* r, uint32_t n, void*)
    {
        std::lock_guard<std::mutex> hold(lock);
        batches.push_back(n);
        for (uint32_t i = 0; i < n; ++i)
            keys.push_back(r[i].jobKey);
    };
    Create(p);
    std::atomic<uint32_t> ran{0};
    JobDeclaration d(Count);
    JobHandle h;
    for (int i = 0; i < 70; ++i)
        manager.AddJob(h, d, 0, reinterpret_cast<uintptr_t>(&ran));
    manager.AddThread(JobThreadParameters{});
    manager.WaitIdle();
    manager.FlushProfiling();
    EXPECT_EQ(ran.load(), 70u);
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(batches, (std::vector<uint32_t>{32, 32, 6}));
    std::vector<uint64_t> distinct = keys;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(keys.size(), 70u);
    EXPECT_EQ(distinct.size(), keys.size());
}

// Among priority-queue jobs of one priority the oldest runs first. Jobs of the normal stack take
// no queue sequence, so however many of them come and go between two priority jobs, the first
// stays the older one; numbered with them, 40,000 in between would wrap its age past the second's.
TEST_F(JobManagerTest, NormalJobsBetweenTwoPriorityJobsDoNotAgeTheFirstPastTheSecond)
{
    Create();
    JobHandle h;
    manager.AddJob(h, Declare(100, 2), 0, 1);
    for (int round = 0; round < 40; ++round)
    {
        for (int i = 0; i < 1000; ++i)
            manager.AddJob(h, JobDeclaration(RecordOrder), 0, 0);
        ASSERT_EQ(Drain(1), 1000); // the normal jobs only: this thread does not take affinity 2
    }
    manager.AddJob(h, Declare(100, 2), 0, 2);
    {
        std::lock_guard<std::mutex> hold(g_orderLock);
        g_order.clear();
    }
    EXPECT_EQ(Drain(2), 2);
    EXPECT_EQ(Order(), (std::vector<uintptr_t>{1, 2}));
}

// Waking every thread reaches the running workers only: the other slots have no thread to wake.
TEST_F(JobManagerTest, WakingAllThreadsOfAManagerWithOneWorkerLeavesItRunningJobs)
{
    Create();
    manager.AddThread(JobThreadParameters{});
    manager.WakeAllThreads(1); // no threads of that kind
    manager.WakeAllThreads(0);
    std::atomic<uint32_t> ran{0};
    JobHandle h;
    manager.AddJob(h, JobDeclaration(Count), 0, reinterpret_cast<uintptr_t>(&ran));
    h.Wait();
    EXPECT_EQ(ran.load(), 1u);
}

TEST_F(JobManagerTest, AffinityWarningPrintsAtMostOncePerSecond)
{
    JobSchedulerParameters p;
    p.affinityWarning = 1;
    Create(p);
    g_fakeNow = 0;
    g_fakeStep = 0;
    SetJobTimeSource(FakeNow);
    auto countWarnings = [](const std::string& text)
    {
        size_t n = 0;
        for (size_t at = text.find("[WARNING]: JobManager"); at != std::string::npos;
             at = text.find("[WARNING]: JobManager", at + 1))
            ++n;
        return n;
    };
    // Outside any job the thread's own mask is 63, so 0xFF asks for more.
    ::testing::internal::CaptureStderr();
    manager.RunOneJob(0xFF);
    manager.RunOneJob(0xFF);
    manager.RunOneJob(63);
    g_fakeNow = 1000000000ull;
    manager.RunOneJob(0xFF);
    const std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(countWarnings(text), 2u);
    EXPECT_NE(
        text.find("[WARNING]: JobManager running jobs with affinity more relaxed than the thread's target "
                  "affinity.\n"),
        std::string::npos);
}

TEST_F(JobManagerTest, DumpQueuesListsBothQueues)
{
    Create();
    JobHandle h;
    manager.AddJob(h, JobDeclaration(RecordOrder), 0x10, 0x11, 0x12, 0x13);
    manager.AddJob(h, Declare(3, 63), 0x20, 0x21, 0x22, 0x23);
    ::testing::internal::CaptureStderr();
    manager.DumpQueues();
    const std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(text.find("normal local\n"), 0u);
    EXPECT_NE(text.find("  1 0x"), std::string::npos);
    EXPECT_NE(text.find(" 0x00000010 0x00000011 0x00000012 0x00000013\n"), std::string::npos);
    EXPECT_NE(text.find("priority local\n"), std::string::npos);
    EXPECT_NE(text.find(" 0x00000020 0x00000021 0x00000022 0x00000023 ["), std::string::npos);
    Drain();
}

// ---- with worker threads ---------------------------------------------------------------------

TEST_F(JobManagerTest, WorkersRunAddedJobsAndWaitsSeeThemDone)
{
    Create();
    JobThreadParameters tp;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(manager.AddThread(tp).slot, i);
    EXPECT_EQ(manager.GetThreadCount(0), 2u);
    EXPECT_EQ(manager.GetThreadCount(1), 0u);
    EXPECT_TRUE(manager.WaitThreadStarted(0, 0));
    EXPECT_STREQ(manager.GetThreadParameters(0, 1).parameters.name, "Job Manager - Job Thread");
    EXPECT_STREQ(ThreadGetName(manager.GetScheduler()->threads[0].thread), "Job Manager - Job Thread");

    std::atomic<uint32_t> ran{0};
    std::vector<JobHandle> handles(500);
    for (JobHandle& h : handles)
        manager.AddJob(h, JobDeclaration(Count), 0, reinterpret_cast<uintptr_t>(&ran));
    for (JobHandle& h : handles)
        h.Wait();
    EXPECT_EQ(ran.load(), 500u);

    JobHandle blocking;
    manager.AddJob(blocking, Declare(20, 63, Count), 0, reinterpret_cast<uintptr_t>(&ran));
    blocking.WaitBlocking();
    EXPECT_TRUE(blocking.IsDone());
    EXPECT_EQ(ran.load(), 501u);
}

TEST_F(JobManagerTest, WaitIdleReturnsOnceQueuesAreEmptyAndWorkersRest)
{
    Create();
    JobThreadParameters tp;
    manager.AddThread(tp);
    manager.AddThread(tp);
    std::atomic<uint32_t> ran{0};
    JobHandle h;
    for (int i = 0; i < 200; ++i)
        manager.AddJob(h, JobDeclaration(Count), 0, reinterpret_cast<uintptr_t>(&ran));
    manager.WaitIdle();
    EXPECT_EQ(ran.load(), 200u);
}

TEST_F(JobManagerTest, DependencyChainsAcrossWorkers)
{
    Create();
    JobThreadParameters tp;
    manager.AddThread(tp);
    manager.AddThread(tp);
    // A join over a fan of jobs, many times, with the join waited on blocking.
    for (int round = 0; round < 50; ++round)
    {
        std::atomic<uint32_t> ran{0};
        JobHandle join, fan[16];
        manager.CreateJob(join, JobDeclaration());
        for (JobHandle& f : fan)
            manager.AddJob(f, JobDeclaration(Count), 0, reinterpret_cast<uintptr_t>(&ran));
        join.AddDependencies(fan, 16, JobWaitComplete);
        join.WaitBlocking();
        ASSERT_EQ(ran.load(), 16u);
    }
}

TEST_F(JobManagerTest, AddThreadRefusesOtherKindsAndAThirtyThirdThread)
{
    Create();
    JobThreadParameters other;
    other.kind = 1;
    const JobThreadSlot refused = manager.AddThread(other);
    EXPECT_EQ(refused.slot, -1);
    EXPECT_EQ(refused.scheduler, nullptr);
    JobThreadParameters tp;
    for (uint32_t i = 0; i < JobManagerMaximumThreads; ++i)
        ASSERT_EQ(manager.AddThread(tp).slot, int32_t(i));
    EXPECT_EQ(manager.AddThread(tp).slot, -1);
    EXPECT_EQ(manager.GetThreadCount(0), 32u);
    // A stopped thread's slot can be used again.
    manager.RequestThreadStop(0, 5);
    EXPECT_TRUE(manager.WaitThreadEnd(0, 5));
    EXPECT_EQ(manager.AddThread(tp).slot, 5);
}

TEST_F(JobManagerTest, IdleWorkerWakesWithinItsIdleWait)
{
    Create();
    JobThreadParameters tp;
    manager.AddThread(tp);
    manager.WaitThreadStarted(0, 0);
    manager.WaitIdle();
    // Push behind the scheduler's back, without firing the wake list: only the time-out finds it.
    JobSchedulerImpl* s = manager.GetScheduler();
    std::atomic<uint32_t> ran{0};
    JobHandle h;
    manager.CreateJob(h, JobDeclaration(Count), 0, reinterpret_cast<uintptr_t>(&ran));
    for (;;)
    {
        const uint64_t head = AtomicRead64(&s->normalQueue.head);
        AtomicWrite(&h.Record()->element.link, uint32_t(head));
        if (AtomicCompareAndSwap64(&s->normalQueue.head, head,
                                   Detail::PackWord(h.Record()->element.self, uint32_t(head >> 32) + 1)))
            break;
    }
    h.Wait();
    EXPECT_EQ(ran.load(), 1u);
}

// Every arrival waits until all of a round's jobs run at the same time, each on its own worker.
struct Gathering
{
    std::atomic<uint32_t> arrived{0};
    std::atomic<uint32_t> complete{0};
    uint32_t size = 0;
};

void Gather(uintptr_t, uintptr_t gathering, uintptr_t, uintptr_t)
{
    auto* g = reinterpret_cast<Gathering*>(gathering);
    g->arrived.fetch_add(1);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g->arrived.load() < g->size && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    if (g->arrived.load() >= g->size)
        g->complete.fetch_add(1);
}

// Adds count jobs that each wait for all of them to be running at once, and waits for them:
// how many met the others.
uint32_t GatherAll(JobManager& manager, const JobDeclaration& declaration, uint32_t count)
{
    Gathering g;
    g.size = count;
    std::vector<JobHandle> handles(count);
    for (JobHandle& h : handles)
        manager.AddJob(h, declaration, 0, reinterpret_cast<uintptr_t>(&g));
    for (JobHandle& h : handles)
        h.WaitBlocking();
    return g.complete.load();
}

// Adds count workers in slots 0 to count - 1 and waits until each has started.
void StartWorkers(JobManager& manager, uint32_t count)
{
    JobThreadParameters tp;
    for (uint32_t i = 0; i < count; ++i)
    {
        ASSERT_EQ(manager.AddThread(tp).slot, int32_t(i));
        ASSERT_TRUE(manager.WaitThreadStarted(0, i));
    }
}

TEST_F(JobManagerTest, OnePushWakesEverySleepingWorker)
{
    // Workers that slept through the wake-up would sleep a minute: the gathering could not meet.
    JobSchedulerParameters p;
    p.workerIdleWaitMs = 60000;
    Create(p);
    constexpr uint32_t Workers = 6;
    StartWorkers(manager, Workers);
    for (int round = 0; round < 3; ++round)
    {
        manager.WaitIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // all asleep in the kernel
        EXPECT_EQ(GatherAll(manager, JobDeclaration(Gather), Workers), Workers) << "round " << round;
    }
}

TEST_F(JobManagerTest, AJobAddedWhileTheFirstWokenRunsWakesAnother)
{
    // The first worker a push wakes runs its job before it wakes the others when nothing else is
    // queued; a job added meanwhile must still get a worker of its own.
    JobSchedulerParameters p;
    p.workerIdleWaitMs = 60000;
    Create(p);
    StartWorkers(manager, 3);
    for (int round = 0; round < 3; ++round)
    {
        manager.WaitIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Gathering g;
        g.size = 2;
        JobHandle first, second;
        manager.AddJob(first, JobDeclaration(Gather), 0, reinterpret_cast<uintptr_t>(&g));
        while (g.arrived.load() == 0)
            std::this_thread::yield();
        manager.AddJob(second, JobDeclaration(Gather), 0, reinterpret_cast<uintptr_t>(&g));
        first.WaitBlocking();
        second.WaitBlocking();
        EXPECT_EQ(g.complete.load(), 2u) << "round " << round;
    }
}

TEST_F(JobManagerTest, ABurstDrawsEverySleeperItNeedsAndLeavesNobodyCountedAsWaking)
{
    // Pushes made while woken workers are on their way wake nobody: those hand the wake-up on.
    // A burst that needs every worker at once must still get them all, from either queue, and
    // once the workers sleep again none may still count as woken, or later pushes would leave
    // the sleepers to their (here one-minute) idle wait.
    JobSchedulerParameters p;
    p.workerIdleWaitMs = 60000;
    JobSchedulerImpl* s = Create(p);
    constexpr uint32_t Workers = 6;
    StartWorkers(manager, Workers);
    for (const uint32_t priority : {128u, 20u})
        for (int round = 0; round < 4; ++round)
        {
            manager.WaitIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // all asleep in the kernel
            EXPECT_EQ(__atomic_load_n(&s->wakingWorkers, __ATOMIC_ACQUIRE), 0u) << priority << " " << round;
            for (uint32_t i = 0; i < Workers; ++i)
                EXPECT_EQ(__atomic_load_n(&s->threads[i].wakingCounted, __ATOMIC_ACQUIRE), 0u) << "slot " << i;
            EXPECT_EQ(GatherAll(manager, Declare(priority, JobDefaultAffinity, Gather), Workers), Workers)
                << "priority " << priority << " round " << round;
        }
    manager.WaitIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(s->active.Count(), 0) << "a worker kept looking instead of sleeping";
    EXPECT_EQ(__atomic_load_n(&s->wakingWorkers, __ATOMIC_ACQUIRE), 0u);
}

TEST_F(JobManagerTest, ALoneJobLeavesTheOtherSleepersAsleep)
{
    // One job for six sleeping workers: the worker that takes it finds nothing left and wakes
    // nobody, so the others stay marked as signalled but asleep until there is work for them.
    JobSchedulerParameters p;
    p.workerIdleWaitMs = 60000;
    JobSchedulerImpl* s = Create(p);
    constexpr uint32_t Workers = 6;
    StartWorkers(manager, Workers);
    std::atomic<uint32_t> ran{0};
    bool leftAsleep = false;
    for (int round = 0; round < 20 && !leftAsleep; ++round)
    {
        manager.WaitIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // all asleep in the kernel
        JobHandle h;
        manager.AddJob(h, JobDeclaration(Count), 0, reinterpret_cast<uintptr_t>(&ran));
        h.WaitBlocking();
        manager.WaitIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // time for any hand-on
        leftAsleep = __builtin_popcount(__atomic_load_n(&s->sleepersToWake, __ATOMIC_ACQUIRE)) > 0;
        // ... and they still take the next jobs at once: a push wakes them by their marks.
        EXPECT_EQ(GatherAll(manager, JobDeclaration(Gather), Workers), Workers) << "round " << round;
    }
    EXPECT_TRUE(leftAsleep);
    EXPECT_GE(ran.load(), 1u);
}

// A thread watched from a job: the job ends once it has seen the thread asleep in the kernel
// (state S in its stat line), or after ten seconds without.
struct SleepWatch
{
    pid_t thread = 0;
    std::atomic<bool> seenAsleep{false};
    std::atomic<bool> finished{false};
};

char ThreadState(pid_t thread)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(thread));
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr)
        return '?';
    char line[512] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    // "tid (name) S ...": the name may hold spaces, so the state follows the last ')'.
    const char* close = std::strrchr(line, ')');
    return close != nullptr && size_t(close - line) + 2 < n ? close[2] : '?';
}

void EndOnceSeenAsleep(uintptr_t, uintptr_t watch, uintptr_t, uintptr_t)
{
    auto* w = reinterpret_cast<SleepWatch*>(watch);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until)
    {
        if (ThreadState(w->thread) == 'S')
        {
            w->seenAsleep = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    w->finished = true;
}

TEST_F(JobManagerTest, AWaitThatOutlastsItsSpinSleepsUntilTheJobCompletes)
{
    Create();
    JobThreadParameters tp;
    manager.AddThread(tp);
    // Three rounds on one thread: what one wait's sleep leaves behind must not end the next early.
    for (int round = 0; round < 3; ++round)
    {
        SleepWatch watch;
        watch.thread = pid_t(syscall(SYS_gettid));
        JobHandle h;
        manager.AddJob(h, JobDeclaration(EndOnceSeenAsleep), 0, reinterpret_cast<uintptr_t>(&watch));
        h.Wait();
        EXPECT_TRUE(h.IsDone()) << "round " << round;
        EXPECT_TRUE(watch.finished.load()) << "round " << round;
        EXPECT_TRUE(watch.seenAsleep.load()) << "the waiter never slept, round " << round;
    }
}

TEST_F(JobManagerTest, WaitAllSleepsOnEachJobInTurn)
{
    Create();
    JobThreadParameters tp;
    manager.AddThread(tp); // one worker: the three run one after the other
    SleepWatch watches[3];
    JobHandle h[3];
    for (int i = 0; i < 3; ++i)
    {
        watches[i].thread = pid_t(syscall(SYS_gettid));
        manager.AddJob(h[i], JobDeclaration(EndOnceSeenAsleep), 0, reinterpret_cast<uintptr_t>(&watches[i]));
    }
    WaitAll(h, 3, nullptr, nullptr, -1);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(h[i].IsDone()) << i;
        EXPECT_TRUE(watches[i].finished.load()) << i;
        EXPECT_TRUE(watches[i].seenAsleep.load()) << "the waiter was awake while job " << i << " ran";
    }
}

TEST_F(JobManagerTest, AStallCallbackInstalledDuringASleepingWaitEndsIt)
{
    Create();
    JobHandle never;
    manager.CreateJob(never, JobDeclaration(RecordOrder), 0, 5);
    g_fakeNow = 0;
    g_fakeStep = 9 * 1000000000ull; // every reading past the stall time
    SetJobTimeSource(FakeNow);
    // No callback when the wait starts, so it sleeps; the one installed meanwhile says stop.
    std::thread installer(
        []
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            SetStallCallback([](void*) { return false; }, nullptr);
        });
    never.Wait();
    installer.join();
    EXPECT_FALSE(never.IsDone());
    SetStallCallback(nullptr, nullptr);
    SetJobTimeSource(nullptr);
    // The node of the ended wait must not end this thread's next wait before its job is done.
    JobThreadParameters tp;
    manager.AddThread(tp);
    SleepWatch watch;
    watch.thread = pid_t(syscall(SYS_gettid));
    JobHandle next;
    manager.AddJob(next, JobDeclaration(EndOnceSeenAsleep), 0, reinterpret_cast<uintptr_t>(&watch));
    never.Submit();
    next.Wait();
    EXPECT_TRUE(watch.finished.load());
    never.Wait();
    EXPECT_EQ(Order(), std::vector<uintptr_t>{5});
}

// A job on a worker that adds a second job and waits for it: the worker sleeps on its wait.
struct NestedWait
{
    JobManager* manager = nullptr;
    SleepWatch watch;
    std::atomic<bool> innerDoneAfterWait{false};
};

void AddAndWaitForWatcher(uintptr_t, uintptr_t nested, uintptr_t, uintptr_t)
{
    auto* n = reinterpret_cast<NestedWait*>(nested);
    n->watch.thread = pid_t(syscall(SYS_gettid));
    JobHandle inner;
    n->manager->AddJob(inner, JobDeclaration(EndOnceSeenAsleep), 0, reinterpret_cast<uintptr_t>(&n->watch));
    inner.Wait();
    n->innerDoneAfterWait = inner.IsDone() && n->watch.finished.load();
}

TEST_F(JobManagerTest, AJobWaitingForAnotherSleepsOnItsWorker)
{
    Create();
    JobThreadParameters tp;
    manager.AddThread(tp);
    manager.AddThread(tp);
    NestedWait nested;
    nested.manager = &manager;
    JobHandle outer;
    manager.AddJob(outer, JobDeclaration(AddAndWaitForWatcher), 0, reinterpret_cast<uintptr_t>(&nested));
    outer.Wait();
    EXPECT_TRUE(outer.IsDone());
    EXPECT_TRUE(nested.innerDoneAfterWait.load());
    EXPECT_TRUE(nested.watch.seenAsleep.load()) << "the waiting worker never slept";
}

TEST_F(JobManagerTest, WaitAnyAndWaitAll)
{
    Create();
    JobHandle h[3];
    manager.CreateJob(h[0], JobDeclaration(RecordOrder), 0, 0);
    manager.AddJob(h[1], JobDeclaration(RecordOrder), 0, 1);
    manager.CreateJob(h[2], JobDeclaration(RecordOrder), 0, 2);
    Drain();
    WaitAny(h, 3, nullptr, nullptr, -1); // h[1] is done
    const JobHandle* pointers[] = {&h[1], nullptr};
    WaitAll(pointers, 2, nullptr, nullptr, -1);
    // WaitAll on undone handles gives up when the callback says so.
    static int steps;
    steps = 0;
    WaitAll(
        h, 3, [](void*) -> int32_t { return ++steps < 2 ? 2 : 0; }, nullptr, -1);
    EXPECT_EQ(steps, 2);
    h[0].Submit();
    h[2].Submit();
    Drain();
}

TEST_F(JobManagerTest, JobDeclarationDefaultsAndName)
{
    JobDeclaration d;
    EXPECT_STREQ(d.name, "");
    EXPECT_EQ(d.priority, 128u);
    EXPECT_EQ(d.affinityMask, 63u);
    EXPECT_EQ(d.unsupportedKind, 0);
    EXPECT_EQ(d.entryWithContext, 0);
    d.SetName("TwentyCharactersLong");
    EXPECT_STREQ(d.name, "TwentyCharacter");
    d.SetName(nullptr);
    EXPECT_STREQ(d.name, "");
    EXPECT_EQ(JobDeclaration(0, RecordOrder, 5).entry, RecordOrder);
    EXPECT_EQ(JobDeclaration(1, RecordOrder, 5).entry, nullptr);
    JobDeclaration withContext([](JobContext*, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {});
    EXPECT_EQ(withContext.entryWithContext, 1);
    withContext.Init(RecordOrder);
    EXPECT_EQ(withContext.entryWithContext, 0);
    EXPECT_EQ(withContext.entry, RecordOrder);
}
} // namespace
