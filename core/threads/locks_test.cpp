/*
 * Checks the locks, the condition variable and the atomic helpers through their return values:
 * typically a lock count or the units left, -1 for an error and -2 for a time-out. Blocking is
 * tested with real threads: a test waits with Eventually until the other threads have reached a
 * known state, acts, then joins them and checks the outcome. Deadlines are ticks of ThreadTickMs,
 * real ones except in the one test that installs its own clock and must put the system clock back.
 */
#include "core/threads/atomics.h"
#include "core/threads/condition.h"
#include "core/threads/kernel_objects.h"
#include "core/threads/mutex.h"
#include "core/threads/rw_mutex.h"
#include "core/threads/semaphore.h"
#include "core/threads/thread_test_support.h"
#include "platform/clock.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
// Polls until pred holds or about five seconds pass; generous for a loaded sanitizer run.
// The waiter's thread reads the injected clock while the test moves it.
std::atomic<uint32_t> g_lockTestTick{0};
uint32_t LockTestTick()
{
    return g_lockTestTick.load();
}
} // namespace

// The results are the depth after each call: 1 and 2 going in, 1 and 0 coming out. The extra
// unlock finds no holder and gives -1.
TEST(Mutex, RecursiveCountsUpAndDown)
{
    Mutex m;
    EXPECT_EQ(MutexLock(m), 1);
    EXPECT_EQ(MutexLock(m), 2);
    EXPECT_TRUE(MutexHasLock(m));
    EXPECT_EQ(MutexUnlock(m), 1);
    EXPECT_EQ(MutexUnlock(m), 0);
    EXPECT_FALSE(MutexHasLock(m));
    EXPECT_EQ(MutexUnlock(m), -1) << "unlocking a free mutex must not release anything";
}

TEST(Mutex, PastDeadlineTimesOutOnlyWhenHeldElsewhere)
{
    for (bool intra : {true, false})
    {
        MutexParameters p;
        MutexParametersInit(p, intra, nullptr);
        Mutex m(&p, true);
        const uint32_t past = ThreadTickMs() - 10;
        // A deadline limits waiting only; a free mutex is taken even though it passed 10 ms ago.
        EXPECT_EQ(MutexLock(m, past), 1) << "free mutex, intra " << intra;
        EXPECT_EQ(MutexUnlock(m), 0);

        std::atomic<bool> held{false}, release{false};
        // The holder has to be another thread, as this one would simply enter its own recursive
        // mutex again.
        std::thread owner(
            [&]
            {
                MutexLock(m);
                held = true;
                while (!release)
                    platform::SleepMs(1);
                MutexUnlock(m);
            });
        ASSERT_TRUE(Eventually([&] { return held.load(); }));
        EXPECT_EQ(MutexLock(m, past), -2) << "intra " << intra;
        EXPECT_EQ(MutexLock(m, 0), -2) << "intra " << intra;
        EXPECT_EQ(MutexLock(m, DeadlineAfterMs(30)), -2) << "intra " << intra;
        release = true;
        owner.join();
        EXPECT_EQ(MutexLock(m, DeadlineAfterMs(5000)), 1);
        EXPECT_EQ(MutexUnlock(m), 0);
    }
}

TEST(Mutex, ASpinCountKeepsExclusionAndRecursion)
{
    MutexParameters p;
    MutexParametersInit(p, true, nullptr);
    // Set after MutexParametersInit, which puts the count back to 0, as the end of this test
    // shows.
    p.spinCount = 1000;
    Mutex m(&p, true);
    EXPECT_EQ(MutexLock(m), 1);
    EXPECT_EQ(MutexLock(m), 2) << "the owner enters again without spinning on itself";
    EXPECT_EQ(MutexUnlock(m), 1);
    EXPECT_EQ(MutexUnlock(m), 0);

    // Short holds are waited out spinning, a long one asleep; either way no update is lost.
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    AutoMutex hold(m);
                    // Read and write are separate steps, so two threads inside at once could
                    // overwrite each other's update and the total would fall short of 3 * 20000 =
                    // 60000.
                    const int64_t seen = counter;
                    if (t == 0 && i % 5000 == 0)
                        platform::SleepMs(2);
                    counter = seen + 1;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 60000);
    EXPECT_EQ(MutexGetLockCount(m), 0);

    MutexParametersInit(p, true, nullptr);
    EXPECT_EQ(p.spinCount, 0u) << "init starts from no spinning";
}

TEST(Mutex, InitWithoutParametersOrDefaultsCreatesNothing)
{
    Mutex m;
    // A refused init leaves the mutex unusable, so both calls below give -1, although a plainly
    // constructed mutex locks in the tests above. A later init with defaults allowed makes it
    // usable.
    EXPECT_FALSE(MutexInit(m, nullptr, false));
    EXPECT_EQ(MutexLock(m), -1);
    EXPECT_EQ(MutexUnlock(m), -1);
    EXPECT_TRUE(MutexInit(m, nullptr, true));
    EXPECT_EQ(MutexLock(m), 1);
    EXPECT_EQ(MutexUnlock(m), 0);

    Mutex* heap = MutexCreate();
    ASSERT_NE(heap, nullptr);
    {
        AutoMutex hold(*heap);
        EXPECT_EQ(MutexGetLockCount(*heap), 1);
    }
    EXPECT_EQ(MutexGetLockCount(*heap), 0);
    MutexDelete(heap);
}

TEST(Mutex, NamedKernelMutexIsSharedByName)
{
    MutexParameters p;
    MutexParametersInit(p, false, "DovTestMutexName-Too-Long");
    EXPECT_STREQ(p.name, "DovTestMutexNam"); // 15 characters kept
    Mutex a(&p, true), b(&p, true);
    EXPECT_EQ(MutexLock(a), 1);
    EXPECT_EQ(MutexLock(a), 2);
    // The try through b runs on another thread because a and b share one recursive mutex: this
    // thread, its owner, would get in.
    std::thread other([&] { EXPECT_EQ(MutexLock(b, 0), -2); });
    other.join();
    EXPECT_EQ(MutexUnlock(a), 1);
    EXPECT_EQ(MutexUnlock(a), 0);
    std::thread again(
        [&]
        {
            EXPECT_EQ(MutexLock(b, 0), 1);
            EXPECT_EQ(MutexUnlock(b), 0);
        });
    again.join();
}

TEST(Mutex, InjectedTickClockDrivesTheDeadline)
{
    Mutex m;
    std::atomic<bool> held{false}, release{false};
    std::thread owner(
        [&]
        {
            MutexLock(m);
            held = true;
            while (!release)
                platform::SleepMs(1);
            MutexUnlock(m);
        });
    ASSERT_TRUE(Eventually([&] { return held.load(); }));
    // Set before the clock is installed, so the waiter starts at tick 1000 with its deadline 500
    // ticks ahead.
    g_lockTestTick = 1000;
    SetThreadTickSource(LockTestTick);
    std::atomic<int32_t> result{99};
    std::thread waiter([&] { result = MutexLock(m, 1500); });
    platform::SleepMs(20);
    EXPECT_EQ(result.load(), 99) << "the deadline has not come on the injected clock";
    // Nobody releases the mutex or wakes the waiter here, so the wait must look at the clock again
    // by itself. At 1500 the difference to the deadline is 0, which counts as passed.
    g_lockTestTick = 1500;
    waiter.join();
    EXPECT_EQ(result.load(), -2);
    // The source is shared by the whole process; left in place, later tests would run on a clock
    // that stands still.
    SetThreadTickSource(nullptr);
    release = true;
    owner.join();
}

TEST(Semaphore, TimedOutWaitGivesItsUnitBack)
{
    Semaphore s;
    ASSERT_TRUE(SemaphoreInit(s, 0));
    const uint32_t t0 = ThreadTickMs();
    EXPECT_EQ(SemaphoreWait(s, DeadlineAfterMs(50)), -2);
    EXPECT_GE(int32_t(ThreadTickMs() - t0), 40);
    EXPECT_EQ(SemaphoreGetCount(s), 0);
    // A wait that timed out but stayed counted would leave the raw count at -1, and this post
    // would return 0 instead of 1.
    EXPECT_EQ(SemaphorePost(s, 1), 1) << "nobody waits any more";
    EXPECT_EQ(SemaphoreWait(s, 0), 0);
    EXPECT_EQ(SemaphoreWait(s, 0), -2);
}

TEST(Semaphore, PostWakesExactlyTheWaitersItCovers)
{
    Semaphore s;
    ASSERT_TRUE(SemaphoreInit(s, 0));
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back(
            [&]
            {
                if (SemaphoreWait(s) >= 0)
                    ++woken;
            });
    // Below zero the raw count tells the number of waiters, so -3 shows that all three are queued
    // before the post; SemaphoreGetCount reports the same state as 0.
    ASSERT_TRUE(Eventually([&] { return SemaphoreRawCount(s) == -3; }));
    EXPECT_EQ(SemaphoreGetCount(s), 0);
    EXPECT_EQ(SemaphorePost(s, 2), 0);
    ASSERT_TRUE(Eventually([&] { return woken == 2; }));
    // Gives a third waiter woken by mistake time to show itself. The raw count is then -3 + 2 =
    // -1.
    platform::SleepMs(50);
    EXPECT_EQ(woken.load(), 2);
    EXPECT_EQ(SemaphoreRawCount(s), -1);
    EXPECT_EQ(SemaphorePost(s, 1), 0);
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_EQ(SemaphoreGetCount(s), 0);
}

TEST(Semaphore, BadPostsAndSecondInitChangeNothing)
{
    Semaphore s;
    EXPECT_EQ(SemaphoreWait(s, 0), -1) << "not initialised";
    EXPECT_FALSE(SemaphoreInit(s, nullptr, false));
    ASSERT_TRUE(SemaphoreInit(s, 2));
    EXPECT_FALSE(SemaphoreInit(s, 5));
    // A return of 2 also proves that the second init did not replace the count with 5.
    EXPECT_EQ(SemaphorePost(s, 0), 2);
    EXPECT_EQ(SemaphorePost(s, -3), 2);
    EXPECT_EQ(SemaphorePost(s, SemaphoreMaximumCount), -1);
    EXPECT_EQ(SemaphoreGetCount(s), 2);

    Semaphore negative;
    ASSERT_TRUE(SemaphoreInit(negative, -4));
    EXPECT_EQ(SemaphoreGetCount(negative), 0);
}

TEST(Semaphore, NamedKernelFormSharesItsCount)
{
    SemaphoreParameters p;
    SemaphoreParametersInit(p, 1, false, "DovTestSem");
    Semaphore a, b;
    ASSERT_TRUE(SemaphoreInit(a, &p, true));
    ASSERT_TRUE(SemaphoreInit(b, &p, true));
    // a and b are one semaphore: b takes the single unit, so a finds none; then a posts 2 and b's
    // wait leaves 1.
    EXPECT_EQ(SemaphoreWait(b, 0), 0);
    EXPECT_EQ(SemaphoreWait(a, 0), -2);
    EXPECT_EQ(SemaphorePost(a, 2), 2);
    EXPECT_EQ(SemaphoreWait(b, 0), 1);
    EXPECT_EQ(SemaphorePost(a, SemaphoreMaximumCount), -1);

    // Mutexes and semaphores share one list of names, and CreateOrOpen gives null for a name of
    // the other kind.
    MutexParameters clash;
    MutexParametersInit(clash, false, "DovTestSem");
    Mutex m(Mutex::Uninitialised{});
    EXPECT_FALSE(MutexInit(m, &clash, true)) << "the name belongs to a semaphore";
}

TEST(Semaphore, UnitsAreNeverLostOrDuplicatedUnderTimeouts)
{
    Semaphore s;
    ASSERT_TRUE(SemaphoreInit(s, 0));
    constexpr int Posts = 400;
    std::atomic<int> taken{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back(
            [&]
            {
                // With 1 ms deadlines, time-outs keep racing the posts; a unit handed to a waiter
                // just as it gives up must be neither dropped nor counted twice.
                while (!stop)
                    if (SemaphoreWait(s, DeadlineAfterMs(1)) >= 0)
                        ++taken;
            });
    for (int i = 0; i < Posts; ++i)
    {
        SemaphorePost(s, 1);
        if (i % 16 == 0)
            platform::SleepMs(1);
    }
    ASSERT_TRUE(Eventually([&] { return taken.load() == Posts; }));
    stop = true;
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(taken.load(), Posts);
    EXPECT_EQ(SemaphoreGetCount(s), 0);
    EXPECT_EQ(SemaphoreWait(s, 0), -2);
}

TEST(Condition, SignalWithoutWaiterReleasesNoLaterWaiter)
{
    Condition c;
    Mutex m;
    ASSERT_TRUE(ConditionInit(c));
    // With nobody blocked, ConditionSignal returns before it posts, so no unit stays behind in the
    // block queue to end the wait below early.
    EXPECT_TRUE(ConditionSignal(c, false));
    EXPECT_TRUE(ConditionSignal(c, true));
    MutexLock(m);
    EXPECT_EQ(ConditionWait(c, m, DeadlineAfterMs(40)), -2);
    EXPECT_EQ(MutexGetLockCount(m), 1) << "the caller's mutex is held again";
    // The first time-out is still counted in both m_blocked and m_gone at this point; this wait
    // makes it 2 and 2.
    EXPECT_EQ(ConditionWait(c, m, 0), -2);
    MutexUnlock(m);
}

TEST(Condition, SignalWakesOneAndBroadcastWakesAll)
{
    Condition c;
    Mutex m;
    ASSERT_TRUE(ConditionInit(c));
    int tickets = 0;
    std::atomic<int> woken{0}, waiting{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(
            [&]
            {
                MutexLock(m);
                ++waiting;
                // A wake-up is only a hint to look again; the ticket, guarded by m, decides who
                // goes on.
                while (tickets == 0)
                    ASSERT_GE(ConditionWait(c, m), 0);
                EXPECT_EQ(MutexGetLockCount(m), 1);
                --tickets;
                ++woken;
                MutexUnlock(m);
            });
    ASSERT_TRUE(Eventually([&] { return waiting == 4; }));
    // waiting is raised with m held, and ConditionWait counts the waiter before it lets m go. Once
    // this lock succeeds with waiting at 4, all four are counted as blocked, so the signal cannot
    // come too early.
    MutexLock(m);
    tickets = 1;
    MutexUnlock(m);
    EXPECT_TRUE(ConditionSignal(c, false));
    ASSERT_TRUE(Eventually([&] { return woken == 1; }));
    MutexLock(m);
    tickets = 3;
    MutexUnlock(m);
    EXPECT_TRUE(ConditionSignal(c, true));
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(woken.load(), 4);
}

TEST(Condition, ProducerConsumerQueueWithTimeouts)
{
    Condition c;
    Mutex m;
    ASSERT_TRUE(ConditionInit(c));
    int queued = 0, consumed = 0;
    constexpr int Items = 300;
    std::vector<std::thread> consumers;
    for (int i = 0; i < 3; ++i)
        consumers.emplace_back(
            [&]
            {
                MutexLock(m);
                while (consumed < Items)
                {
                    if (queued > 0)
                    {
                        --queued;
                        ++consumed;
                        continue;
                    }
                    // Short deadlines mix time-outs with signals.
                    ConditionWait(c, m, DeadlineAfterMs(2));
                }
                MutexUnlock(m);
                // The others may be waiting with nothing left to come; waking them lets them see
                // consumed at 300 and leave.
                ConditionSignal(c, true);
            });
    for (int i = 0; i < Items; ++i)
    {
        MutexLock(m);
        ++queued;
        MutexUnlock(m);
        // 43 of the 300 signals, at i = 0, 7 and so on up to 294, are broadcasts, which can wake
        // consumers who then find nothing.
        ConditionSignal(c, i % 7 == 0);
    }
    for (auto& t : consumers)
        t.join();
    EXPECT_EQ(consumed, Items);
    EXPECT_EQ(queued, 0);
}

TEST(RWMutex, TheProcessSettingReachesItsInnerLocks)
{
    // Compared as a difference, because mutexes made elsewhere in the process count too.
    const int32_t before = KernelMutexesAlive();
    {
        RWMutex byDefault;
        ASSERT_TRUE(RWMutexInit(byDefault));
        RWMutexParameters intra;
        RWMutex explicitIntra;
        ASSERT_TRUE(RWMutexInit(explicitIntra, &intra));
        EXPECT_EQ(KernelMutexesAlive(), before) << "intra-process locks need no kernel mutex";
        RWMutexParameters shared;
        shared.intraProcess = false;
        RWMutex kernel;
        ASSERT_TRUE(RWMutexInit(kernel, &shared));
        // Two conditions with one unblock lock each, plus the lock of its own, make 3; the
        // conditions' queues and gates are semaphores, which g_liveMutexes leaves out.
        EXPECT_EQ(KernelMutexesAlive(), before + 3) << "its own lock and each condition's unblock lock";
        EXPECT_EQ(RWMutexLock(kernel, RWLockWrite), 1);
        EXPECT_EQ(RWMutexUnlock(kernel), 0);
    }
    EXPECT_EQ(KernelMutexesAlive(), before);
}

TEST(RWMutex, CountsReadersAndOneWriter)
{
    RWMutex rw;
    EXPECT_EQ(RWMutexLock(rw, RWLockRead), -1) << "not initialised";
    ASSERT_TRUE(RWMutexInit(rw));
    // This mode is refused with 0 and takes nothing: the read lock after it is still the first.
    EXPECT_EQ(RWMutexLock(rw, 3), 0);
    EXPECT_EQ(RWMutexLock(rw, RWLockRead), 1);
    EXPECT_EQ(RWMutexLock(rw, RWLockRead), 2);
    EXPECT_EQ(RWMutexGetLockCount(rw, RWLockRead), 2);
    EXPECT_EQ(RWMutexLock(rw, RWLockWrite, ThreadTickMs() - 5), -2) << "readers are in";
    EXPECT_EQ(RWMutexUnlock(rw), 1);
    EXPECT_EQ(RWMutexUnlock(rw), 0);
    EXPECT_EQ(RWMutexLock(rw, RWLockWrite), 1);
    EXPECT_EQ(RWMutexGetLockCount(rw, RWLockWrite), 1);
    std::thread reader([&] { EXPECT_EQ(RWMutexLock(rw, RWLockRead, DeadlineAfterMs(20)), -2); });
    reader.join();
    EXPECT_EQ(RWMutexUnlock(rw), 0);
    EXPECT_EQ(RWMutexGetLockCount(rw, RWLockWrite), 0);
}

TEST(RWMutex, ReaderGetsInBesideAWaitingWriterAndWritersArePreferredAtUnlock)
{
    RWMutex rw;
    ASSERT_TRUE(RWMutexInit(rw));
    ASSERT_EQ(RWMutexLock(rw, RWLockRead), 1);

    // Raised while the lock is held, so it records the order of entry: the first writer 1, the
    // second 2, the late reader 3.
    std::atomic<int> order{0};
    std::atomic<int> writerTurn{0}, readerTurn{0};
    std::atomic<bool> writerIn{false}, releaseWriter{false};
    std::thread writer(
        [&]
        {
            EXPECT_EQ(RWMutexLock(rw, RWLockWrite), 1);
            writerIn = true;
            ++order;
            while (!releaseWriter)
                platform::SleepMs(1);
            RWMutexUnlock(rw);
        });
    ASSERT_TRUE(Eventually([&] { return RWMutexWaitingWriters(rw) == 1; }));
    // No writer holds the lock, so a second reader still gets in.
    std::thread reader2(
        [&]
        {
            // The result is 2 because the main thread's read hold is still there; the deadline
            // turns a wrongly blocked reader into a failure rather than a hang.
            EXPECT_EQ(RWMutexLock(rw, RWLockRead, DeadlineAfterMs(5000)), 2);
            RWMutexUnlock(rw);
        });
    reader2.join();
    EXPECT_EQ(RWMutexUnlock(rw), 0);
    ASSERT_TRUE(Eventually([&] { return writerIn.load(); }));

    // While the writer holds it, a reader and a second writer queue up; the writer goes first.
    std::thread lateReader(
        [&]
        {
            EXPECT_EQ(RWMutexLock(rw, RWLockRead), 1);
            readerTurn = ++order;
            RWMutexUnlock(rw);
        });
    std::thread writer2(
        [&]
        {
            EXPECT_EQ(RWMutexLock(rw, RWLockWrite), 1);
            writerTurn = ++order;
            platform::SleepMs(5);
            RWMutexUnlock(rw);
        });
    // Both must be queued before the release; otherwise the order would depend on which thread
    // started first.
    ASSERT_TRUE(Eventually([&] { return RWMutexWaitingWriters(rw) == 1 && RWMutexWaitingReaders(rw) == 1; }));
    releaseWriter = true;
    writer.join();
    writer2.join();
    lateReader.join();
    EXPECT_EQ(writerTurn.load(), 2);
    EXPECT_EQ(readerTurn.load(), 3);
}

TEST(Atomics, ResultsFollowTheTable)
{
    // c goes 5, 8, 9, 5, 42; the swap that expects 41 leaves it alone, and the one that expects 42
    // stores 1.
    int32_t c = 5;
    EXPECT_EQ(AtomicAdd(&c, 3), 5);
    EXPECT_EQ(AtomicIncrement(&c), 8);
    EXPECT_EQ(AtomicSubtract(&c, 4), 9);
    EXPECT_EQ(AtomicExchange(&c, 42), 5);
    EXPECT_FALSE(AtomicCompareAndSwap(&c, 41, 1));
    EXPECT_TRUE(AtomicCompareAndSwap(&c, 42, 1));
    EXPECT_EQ(c, 1);

    // Starts at the top of the low 32 bits, so the add must carry into the high half and the
    // subtraction must borrow back.
    uint64_t w = 0xFFFFFFFFull;
    EXPECT_EQ(AtomicAdd64(&w, 1), 0xFFFFFFFFull);
    EXPECT_EQ(AtomicIncrement64(&w), 0x100000000ull);
    EXPECT_EQ(AtomicSubtract64(&w, 2), 0x100000001ull);
    EXPECT_TRUE(AtomicCompareAndSwap64(&w, 0xFFFFFFFFull, 7ull));
    EXPECT_EQ(AtomicRead64(&w), 7u);
    EXPECT_EQ(AtomicExchange64(&w, 9), 7u);

    AtomicInt32 a(10);
    EXPECT_EQ(a.SetValue(3), 10);
    EXPECT_TRUE(a.SetValueConditional(4, 3));
    EXPECT_FALSE(a.SetValueConditional(5, 3));
    EXPECT_EQ(a.Increment(), 5);
    EXPECT_EQ(a.Decrement(), 4);
    EXPECT_EQ(a.Add(6), 10);
    EXPECT_EQ(a.Subtract(11), -1);
    AtomicInt64 b(1ll << 40);
    EXPECT_EQ(b.Increment(), (1ll << 40) + 1);
    EXPECT_EQ(b.Subtract(2), (1ll << 40) - 1);
    EXPECT_EQ(b.Add(1), 1ll << 40);
    EXPECT_EQ(b.Decrement(), (1ll << 40) - 1);

    EXPECT_EQ(AlignUp(0, 16), 0u);
    EXPECT_EQ(AlignUp(1, 16), 16u);
    EXPECT_EQ(AlignUp(16, 16), 16u);
    EXPECT_EQ(AlignUp(17, 128), 128u);
}

TEST(Atomics, ConcurrentIncrementsAreNotLost)
{
    AtomicInt64 wide;
    int32_t narrow = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    wide.Add(3);
                    AtomicIncrement(&narrow);
                }
            });
    for (auto& t : threads)
        t.join();
    // The joins order the threads' writes before these reads, so narrow can be read plainly; the
    // totals are 240000 and 80000.
    EXPECT_EQ(wide.GetValue(), 4 * 20000 * 3);
    EXPECT_EQ(narrow, 4 * 20000);
}
