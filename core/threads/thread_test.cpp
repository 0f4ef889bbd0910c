/*
 * Exercises the thread library from start to exit code, along with the stores behind it: thread
 * records, handle table, allocator, processor placement and priorities. Entry functions report
 * through exit codes or a context struct, and a Gate holds a thread in place while its state is
 * examined. Allocator, hook, placement and setter functions are process-wide, so a test that
 * replaces one puts it back before it ends. Counts of records and handles are compared with a
 * value taken at the start, because other threads may already hold some.
 */
#include "core/memory/allocator.h"
#include "core/threads/thread.h"
#include "core/threads/thread_memory.h"
#include "core/threads/thread_record.h"
#include "core/threads/thread_test_support.h"
#include "platform/clock.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace
{
// Counts what the thread library takes from its installable allocator.
class CountingAllocator : public IAllocator
{
public:
    void* Allocate(uint32_t size, const char*, uint32_t, uint32_t, uint32_t) override
    {
        // Forwards to the shorter overload, so a request counts once whichever of the two the
        // library calls.
        return Allocate(size, "", 0);
    }
    void* Allocate(uint32_t size, const char*, uint32_t) override
    {
        ++allocations;
        return std::malloc(size);
    }
    void Free(void* p, uint32_t) override
    {
        ++frees;
        std::free(p);
    }
    // Atomic because a thread that is ending can free memory while the test reads the counts.
    std::atomic<int> allocations{0};
    std::atomic<int> frees{0};
};

// Declared here because the record test uses it ahead of its body, which stands in a later block
// of the same unnamed namespace.
uint32_t EndEarly(void*);

// The context is a number dressed as a pointer and is never dereferenced: 77 goes in and exit code
// 77 comes out.
uint32_t ReturnContext(void* context)
{
    return uint32_t(reinterpret_cast<uintptr_t>(context));
}

// The thread sets entered and the test sets open. A Gate must outlive the thread that polls it, so
// tests wait for the thread's end before the Gate goes out of scope.
struct Gate
{
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};
};
uint32_t WaitAtGate(void* context)
{
    Gate* g = static_cast<Gate*>(context);
    g->entered = true;
    while (!g->open)
        platform::SleepMs(1);
    return 5;
}

// Holds the priorities in the order they were tried, repeats included, since the stepping test
// compares the whole sequence.
std::vector<int32_t> g_tried;
std::mutex g_triedLock;
// Accepts anything up to 15, negative values too, so only requests above the top of the range are
// turned down.
bool RefuseAbove15(ThreadHandle, int32_t p)
{
    std::lock_guard<std::mutex> hold(g_triedLock);
    g_tried.push_back(p);
    return p <= 15;
}
// Refusing everything makes the library go through its whole list of attempts.
bool RefuseAll(ThreadHandle, int32_t p)
{
    std::lock_guard<std::mutex> hold(g_triedLock);
    g_tried.push_back(p);
    return false;
}

std::vector<uint32_t> g_ideal;
void RecordIdeal(ThreadHandle, uint32_t index)
{
    std::lock_guard<std::mutex> hold(g_triedLock);
    g_ideal.push_back(index);
}
} // namespace

TEST(Thread, ParametersStartAtTheirDefaults)
{
    ThreadParameters p;
    // These four fields get other values first, so the checks prove that the init function writes
    // them and do not just see values a new object starts with.
    p.stackSize = 9;
    p.priority = 3;
    p.processor = 2;
    p.name = "x";
    ThreadParametersInit(p);
    EXPECT_EQ(p.reserved, 0u);
    EXPECT_EQ(p.stackSize, 0u);
    EXPECT_EQ(p.priority, 0);
    EXPECT_EQ(p.processor, -1);
    EXPECT_STREQ(p.name, "");
}

TEST(Thread, StartsRunsAndReportsItsExitCode)
{
    Thread t;
    const ThreadHandle h =
        ThreadStart(t, ReturnContext, reinterpret_cast<void*>(uintptr_t(77)), nullptr, nullptr);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ThreadGetHandle(t), h);
    uint32_t code = 0;
    EXPECT_EQ(ThreadWaitForEnd(t, WaitForever, &code), ThreadWaitEnded);
    EXPECT_EQ(code, 77u);
    EXPECT_EQ(ThreadGetHandle(t), 0u) << "the handle is closed once the end is seen";
    // Cleared so that the second 77 has to come from the record, which keeps the exit code after
    // the handle is closed.
    code = 0;
    EXPECT_EQ(ThreadGetStatus(t, &code), ThreadStatusEnded);
    EXPECT_EQ(code, 77u);
    EXPECT_EQ(ThreadWaitForEnd(t, 0, &code), ThreadWaitEnded);
}

TEST(Thread, EmptyThreadQueriesAnswerNothing)
{
    Thread t;
    EXPECT_EQ(ThreadGetStatus(t), ThreadStatusNone);
    EXPECT_EQ(ThreadWaitForEnd(t, ThreadTickMs() - 1), ThreadWaitNoThread);
    EXPECT_EQ(ThreadGetHandle(t), 0u);
    // Zero and negative numbers are real priorities, so the answer for no thread has to lie
    // outside their range.
    EXPECT_EQ(ThreadGetPriority(t), INT_MIN);
    EXPECT_STREQ(ThreadGetName(t), "");
    EXPECT_FALSE(ThreadSetPriority(t, 1));
    // These two calls have no result to check; the test is that they return when there is no
    // record behind the object.
    ThreadWake(t);
    ThreadSetProcessor(t, 1);
    // A null entry is refused before a record is attached, which the next check confirms.
    EXPECT_EQ(ThreadStart(t, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(t.Record(), nullptr);
}

TEST(Thread, PastDeadlineTimesOutForARunningThreadOnly)
{
    Gate gate;
    Thread t;
    ASSERT_NE(ThreadStart(t, WaitAtGate, &gate, nullptr, nullptr), 0u);
    // Without this wait the status could still be that of a thread not yet started.
    ASSERT_TRUE(Eventually([&] { return gate.entered.load(); }));
    EXPECT_EQ(ThreadGetStatus(t), ThreadStatusRunning);
    // A deadline of one tick ago makes the wait a poll. It times out while the thread runs, yet
    // the same call after the end below reports the end, so the thread's state is looked at before
    // the deadline decides.
    EXPECT_EQ(ThreadWaitForEnd(t, ThreadTickMs() - 1), ThreadWaitTimedOut);
    EXPECT_EQ(ThreadWaitForEnd(t, DeadlineAfterMs(20)), ThreadWaitTimedOut);
    gate.open = true;
    EXPECT_EQ(ThreadWaitForEnd(t, DeadlineAfterMs(10000)), ThreadWaitEnded);
    EXPECT_EQ(ThreadWaitForEnd(t, ThreadTickMs() - 1), ThreadWaitEnded);
}

namespace
{
// Written by the new thread and read only after its end has been waited for, so plain fields are
// enough. The 64 bytes of recordName match the name in a ThreadRecord, terminator included, which
// is why the strcpy fits.
struct Observed
{
    char systemName[32] = {};
    char recordName[64] = {};
    int32_t priority = 0;
    uint32_t tid = 0;
    ThreadHandle real = 0;
    size_t stackSize = 0;
};
// The context is taken up by the Observed, so the Thread object travels through this global. It
// must be set before the start, because the entry may run before ThreadStart returns.
Thread* g_observedThread = nullptr;
uint32_t Observe(void* context)
{
    Observed* o = static_cast<Observed*>(context);
    pthread_getname_np(pthread_self(), o->systemName, sizeof o->systemName);
    std::strcpy(o->recordName, ThreadGetName(*g_observedThread));
    o->priority = GetCurrentThreadPriority();
    o->tid = uint32_t(syscall(SYS_gettid));
    o->real = GetThreadRealHandle();
    pthread_attr_t attr;
    // The attribute object is filled only on success, so only then is it read and destroyed. On
    // failure stackSize stays 0 and the size check in the test fails.
    if (pthread_getattr_np(pthread_self(), &attr) == 0)
    {
        pthread_attr_getstacksize(&attr, &o->stackSize);
        pthread_attr_destroy(&attr);
    }
    return 0;
}
} // namespace

TEST(Thread, NamePriorityAndStackAreAppliedBeforeTheEntryRuns)
{
    // Seventy characters exceed both limits: the record keeps 63, and Linux keeps 15 for the
    // system's thread name.
    const std::string name(70, 'n');
    ThreadParameters p;
    ThreadParametersInit(p);
    p.name = name.c_str();
    p.priority = -2;
    p.stackSize = 512 * 1024;
    Observed o;
    Thread t;
    g_observedThread = &t;
    const ThreadHandle h = ThreadStart(t, Observe, &o, &p, nullptr);
    ASSERT_NE(h, 0u);
    // Asked before the wait, because the handle is closed once the end is seen.
    const uint32_t id = GetThreadId(h);
    ASSERT_EQ(ThreadWaitForEnd(t), ThreadWaitEnded);
    EXPECT_EQ(std::string(o.recordName), name.substr(0, 63));
    EXPECT_EQ(std::string(ThreadGetName(t)), name.substr(0, 63));
    EXPECT_EQ(std::string(o.systemName), name.substr(0, 15));
    EXPECT_EQ(o.priority, -2);
    EXPECT_EQ(o.tid, id) << "GetThreadId answers the kernel thread id";
    EXPECT_EQ(o.real, h) << "the thread's own handle is the one the starter got";
    // The system may give more stack than was asked for, so only the lower bound is checked.
    EXPECT_GE(o.stackSize, size_t(512 * 1024));
    EXPECT_EQ(GetThreadId(0), 0u);
}

TEST(Thread, RunFunctionAndRunnableEntries)
{
    struct Runner : ThreadRunnable
    {
        uint32_t Run(void* context) override { return 100 + ReturnContext(context); }
    } runnable;
    // Each route leaves its own mark on the exit code. The run function doubles what the entry
    // returns, 21 to 42. The bare runnable gives 100 + 3 = 103, and through its run function one
    // more, 104.
    auto viaRun = [](ThreadEntry entry, void* context) -> uint32_t { return entry(context) * 2; };
    auto viaRunnable = [](ThreadRunnable* r, void* context) -> uint32_t { return r->Run(context) + 1; };

    Thread a, b, c;
    ASSERT_NE(ThreadStart(a, ReturnContext, reinterpret_cast<void*>(uintptr_t(21)), nullptr, viaRun), 0u);
    ASSERT_NE(ThreadStartRunnable(b, &runnable, reinterpret_cast<void*>(uintptr_t(3)), nullptr, nullptr), 0u);
    ASSERT_NE(ThreadStartRunnable(c, &runnable, reinterpret_cast<void*>(uintptr_t(3)), nullptr, viaRunnable),
              0u);
    uint32_t ca = 0, cb = 0, cc = 0;
    EXPECT_EQ(ThreadWaitForEnd(a, WaitForever, &ca), ThreadWaitEnded);
    EXPECT_EQ(ThreadWaitForEnd(b, WaitForever, &cb), ThreadWaitEnded);
    EXPECT_EQ(ThreadWaitForEnd(c, WaitForever, &cc), ThreadWaitEnded);
    EXPECT_EQ(ca, 42u);
    EXPECT_EQ(cb, 103u);
    EXPECT_EQ(cc, 104u);
}

// Needs a process in which no default has been set yet. Since the first setting stays for good,
// the functions kept here just pass the call on, so threads started by later tests behave as
// before.
TEST(Thread, DefaultRunFunctionsAreSetOnce)
{
    EXPECT_EQ(GetDefaultThreadRunFunction(), nullptr);
    auto first = [](ThreadEntry e, void* c) -> uint32_t { return e(c); };
    auto second = [](ThreadEntry, void*) -> uint32_t { return 0; };
    SetDefaultThreadRunFunction(first);
    SetDefaultThreadRunFunction(second);
    EXPECT_EQ(GetDefaultThreadRunFunction(), static_cast<ThreadRunFunction>(first));
    auto r1 = [](ThreadRunnable* r, void* c) -> uint32_t { return r->Run(c); };
    SetDefaultRunnableRunFunction(r1);
    // Null does not clear a default that is already set.
    SetDefaultRunnableRunFunction(nullptr);
    EXPECT_EQ(GetDefaultRunnableRunFunction(), static_cast<RunnableRunFunction>(r1));
}

TEST(ThreadMemory, ABlockGoesBackToTheHeapItCameFrom)
{
    // A thread's record made before an allocator is installed is freed after, when its handle
    // is swept; it must go back to the C heap, and a block of the allocator to the allocator.
    void* early = ThreadLibraryAllocate(24);
    ASSERT_NE(early, nullptr);
    CountingAllocator allocator;
    SetThreadLibraryAllocator(&allocator);
    void* late = ThreadLibraryAllocate(40);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(allocator.allocations.load(), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(late) % alignof(std::max_align_t), 0u);
    // Fills all 40 bytes asked for, so whatever tells the free call where the block came from
    // cannot lie within them.
    std::memset(late, 0x5A, 40);
    ThreadLibraryFree(early, 24);
    EXPECT_EQ(allocator.frees.load(), 0) << "made on the C heap, freed there";
    // Removed before the block is freed: the count of 1 then shows that the block's origin
    // decides, not the allocator installed at the time.
    SetThreadLibraryAllocator(nullptr);
    ThreadLibraryFree(late, 40);
    EXPECT_EQ(allocator.frees.load(), 1) << "made by the allocator, given back to it";
}

TEST(ThreadRecords, TheStoreOverflowsToTheHeapAndFreesOnlyHeapRecords)
{
    CountingAllocator allocator;
    SetThreadLibraryAllocator(&allocator);
    const uint32_t busyBefore = ThreadRecordBusyStaticCount();
    std::vector<ThreadRecord*> records;
    // Claims only what is left of the static store. With 3 records busy beforehand, for example,
    // the loop takes 125 to reach 128.
    for (uint32_t i = busyBefore; i < ThreadRecordStaticCount; ++i)
    {
        ThreadRecord* r = ThreadRecordAcquire();
        ASSERT_TRUE(ThreadRecordIsStatic(r));
        // An acquired record comes with its fields cleared, so the caller has to put in the first
        // reference; the release at the end of the test drops it.
        r->refCount = 1;
        records.push_back(r);
    }
    EXPECT_EQ(ThreadRecordBusyStaticCount(), ThreadRecordStaticCount);
    EXPECT_EQ(allocator.allocations.load(), 0);

    ThreadRecord* extra = ThreadRecordAcquire();
    ASSERT_NE(extra, nullptr);
    EXPECT_FALSE(ThreadRecordIsStatic(extra));
    EXPECT_EQ(allocator.allocations.load(), 1);
    // With two references the first release leaves one and frees nothing, and the second gives the
    // block back.
    extra->refCount = 2;
    ThreadRecordRelease(extra);
    EXPECT_EQ(allocator.frees.load(), 0) << "one reference is left";
    ThreadRecordRelease(extra);
    EXPECT_EQ(allocator.frees.load(), 1);

    ThreadRecordRelease(records.back());
    records.pop_back();
    EXPECT_EQ(allocator.frees.load(), 1) << "a static record only clears its busy flag";
    EXPECT_EQ(ThreadRecordBusyStaticCount(), ThreadRecordStaticCount - 1);
    // The slot just cleared is used again in preference to the heap. This also fills the store
    // once more, which the threads started below depend on.
    ThreadRecord* again = ThreadRecordAcquire();
    EXPECT_TRUE(ThreadRecordIsStatic(again));
    again->refCount = 1;
    records.push_back(again);

    // Threads started while the store is full run on heap records, also one that leaves
    // through ThreadEnd.
    for (ThreadEntry entry : {ReturnContext, EndEarly})
    {
        Thread t;
        ASSERT_NE(ThreadStart(t, entry, nullptr, nullptr, nullptr), 0u);
        EXPECT_FALSE(ThreadRecordIsStatic(t.Record()));
        EXPECT_EQ(ThreadWaitForEnd(t), ThreadWaitEnded);
        EXPECT_EQ(t.Record()->refCount, 1u) << "the thread dropped its own reference";
        ThreadRelease(t);
    }

    // The heap records are gone by now, so releasing these brings the busy count back to where it
    // began.
    for (ThreadRecord* r : records)
        ThreadRecordRelease(r);
    EXPECT_EQ(ThreadRecordBusyStaticCount(), busyBefore);
    // The ending thread drops its own system record a moment after it reports its end.
    EXPECT_TRUE(Eventually([&] { return allocator.allocations == allocator.frees; }));
    // The allocator is a local object, so its blocks must all be back before this point; a later
    // free would call into a destroyed object.
    SetThreadLibraryAllocator(nullptr);
}

TEST(Thread, CopiesShareTheRecordUntilTheLastGoes)
{
    const uint32_t busyBefore = ThreadRecordBusyStaticCount();
    // Declared outside the inner scope so that it outlives the thread polling it.
    Gate gate;
    {
        Thread a;
        ASSERT_NE(ThreadStart(a, WaitAtGate, &gate, nullptr, nullptr), 0u);
        Thread b(a);
        EXPECT_EQ(b.Record(), a.Record());
        // The references are a, b and the running thread itself.
        EXPECT_EQ(a.Record()->refCount, 3u);
        Thread c;
        c = b;
        ThreadRelease(a);
        // Assigning to c added one and releasing a took one away, which leaves b, c and the
        // thread.
        EXPECT_EQ(c.Record()->refCount, 3u);
        gate.open = true;
        EXPECT_EQ(ThreadWaitForEnd(c), ThreadWaitEnded);
        ASSERT_TRUE(Eventually([&] { return c.Record()->refCount == 2; })) << "the thread dropped its own";
    }
    EXPECT_EQ(ThreadRecordBusyStaticCount(), busyBefore);
}

TEST(ThreadPlacement, RoundRobinSkipsZeroAndWrapsAt32)
{
    // The counter holds the last number given out and moves on before each choice. From 0 it gives
    // 1, 2, 3 and 4, which two processors reduce to 1, 0, 1 and 0.
    ThreadPlacement::SetProcessorCountOverride(2);
    ThreadPlacement::SetRoundRobinCounter(0);
    std::vector<uint32_t> picked;
    for (int i = 0; i < 4; ++i)
        picked.push_back(ThreadPlacement::SystemIdealProcessorIndex(
            ThreadPlacement::ChooseIdealProcessor(nullptr, false)));
    EXPECT_EQ(picked, (std::vector<uint32_t>{1, 0, 1, 0}));

    ThreadPlacement::SetRoundRobinCounter(30);
    EXPECT_EQ(ThreadPlacement::ChooseIdealProcessor(nullptr, false), 31);
    EXPECT_EQ(ThreadPlacement::ChooseIdealProcessor(nullptr, false), 1)
        << "32 wraps through 0, which is refused";
    EXPECT_EQ(ThreadPlacement::GetRoundRobinCounter(), 1);

    // An explicit processor equal to the counter moves the counter past it.
    ThreadParameters p;
    ThreadParametersInit(p);
    p.processor = 1;
    EXPECT_EQ(ThreadPlacement::ChooseIdealProcessor(&p, false), 1);
    EXPECT_EQ(ThreadPlacement::GetRoundRobinCounter(), 2);
    // Differs from the counter, now 2, so the counter stays where it is.
    p.processor = 7;
    EXPECT_EQ(ThreadPlacement::ChooseIdealProcessor(&p, false), 7);
    EXPECT_EQ(ThreadPlacement::GetRoundRobinCounter(), 2);

    // Runnable threads only count up.
    ThreadPlacement::SetRoundRobinCounter(31);
    // The same counter value would make a plain thread wrap to 1; a runnable one gets 32.
    EXPECT_EQ(ThreadPlacement::ChooseIdealProcessor(nullptr, true), 32);
    ThreadPlacement::SetDefaultProcessor(3);
    EXPECT_EQ(ThreadPlacement::ChooseIdealProcessor(nullptr, false), 3);
    // Puts the setting back, so that threads without a processor of their own go by the counter
    // again.
    ThreadPlacement::SetDefaultProcessor(-2);

    EXPECT_EQ(ThreadPlacement::SystemIdealProcessorIndex(-1), 32u);
    // 5 is reduced to 5 mod 2 = 1, whereas -1 above is not reduced and comes out as 32.
    EXPECT_EQ(ThreadPlacement::SystemIdealProcessorIndex(5), 1u);
    ThreadPlacement::SetProcessorCountOverride(0);
}

TEST(ThreadPlacement, StartedThreadsGetTheRoundRobinProcessor)
{
    ThreadPlacement::SetProcessorCountOverride(2);
    ThreadPlacement::SetRoundRobinCounter(0);
    // Replaces the real setter, so the indices are recorded in g_ideal. Each thread is waited for
    // before the next starts, which keeps the record in starting order: choices 1, 2 and 3 become
    // 1, 0 and 1.
    SetThreadIdealProcessorSetter(RecordIdeal);
    for (int i = 0; i < 3; ++i)
    {
        Thread t;
        ASSERT_NE(ThreadStart(t, ReturnContext, nullptr, nullptr, nullptr), 0u);
        ThreadWaitForEnd(t);
    }
    SetThreadIdealProcessorSetter(nullptr);
    ThreadPlacement::SetProcessorCountOverride(0);
    EXPECT_EQ(g_ideal, (std::vector<uint32_t>{1, 0, 1}));
}

// A refused request is followed by a second round. From inside the range it begins again at the
// value asked for and climbs to 15, so 13 is tried twice and then 14 and 15. At or beyond an end
// only that end is tried: -100 is followed by -15 and nothing more.
TEST(ThreadPriority, SteppingGoesUpAndStopsAtTheEnds)
{
    // The recorded value is what the thread reports afterwards: the priority that was accepted,
    // not the one asked for, so 350 ends as 15. After a failure it is still the 0 set before the
    // case.
    struct Case
    {
        ThreadPrioritySetter setter;
        int32_t asked;
        bool result;
        int32_t recorded;
        std::vector<int32_t> tried;
    };
    const Case cases[] = {
        {RefuseAbove15, 20, true, 15, {20, 15}},  {RefuseAbove15, 350, true, 15, {350, 15}},
        {RefuseAbove15, 2, true, 2, {2}},         {RefuseAll, 13, false, 0, {13, 13, 14, 15}},
        {RefuseAll, -100, false, 0, {-100, -15}},
        // Either side of both ends.
        {RefuseAbove15, 15, true, 15, {15}},      {RefuseAbove15, 16, true, 15, {16, 15}},
        {RefuseAll, 14, false, 0, {14, 14, 15}},  {RefuseAll, 15, false, 0, {15, 15}},
        {RefuseAll, -15, false, 0, {-15, -15}},
        {RefuseAll, -14, false, 0, {-14, -14, -13, -12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2,
                                    3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    const ThreadHandle self = GetThreadRealHandle();
    for (const Case& c : cases)
    {
        g_tried.clear();
        // The order matters. The priority goes back to 0 through the built-in setter, which adds
        // nothing to g_tried, and only then is the case's setter installed.
        SetThreadPrioritySetter(nullptr);
        SetCurrentThreadPriority(0);
        SetThreadPrioritySetter(c.setter);
        EXPECT_EQ(SetCurrentThreadPriority(c.asked), c.result) << c.asked;
        EXPECT_EQ(g_tried, c.tried) << c.asked;
        EXPECT_EQ(GetCurrentThreadPriority(), c.recorded) << c.asked;
    }
    SetThreadPrioritySetter(nullptr);
    EXPECT_EQ(GetThreadRealHandle(), self);
}

TEST(ThreadHandles, RealHandleIsMadeOnceAndTheTableSweepsEndedThreads)
{
    std::atomic<ThreadHandle> first{0}, second{0};
    std::atomic<bool> done{false}, finish{false};
    const uint32_t before = ThreadHandleTableCount();
    std::thread other(
        [&]
        {
            first = GetThreadRealHandle();
            second = GetThreadRealHandle();
            done = true;
            // Keeps the thread alive while its entry is counted, since the handle of an ended
            // thread is swept from the table.
            while (!finish)
                platform::SleepMs(1);
        });
    ASSERT_TRUE(Eventually([&] { return done.load(); }));
    EXPECT_NE(first.load(), 0u);
    EXPECT_EQ(first.load(), second.load());
    EXPECT_EQ(ThreadHandleTableCount(), before + 1);
    finish = true;
    other.join();
    EXPECT_EQ(ThreadHandleTableCount(), before) << "the ended thread's handle is swept";
}

namespace
{
uint32_t SleepLong(void* context)
{
    static_cast<Gate*>(context)->entered = true;
    // Unsigned subtraction gives the right length even if the tick count wraps during the sleep.
    // The result travels back as the exit code.
    const uint32_t t0 = ThreadTickMs();
    ThreadSleep(20000);
    return ThreadTickMs() - t0;
}
} // namespace

namespace
{
// ThreadEnd leaves from inside the entry, so the 7 becomes the exit code without a return.
uint32_t EndEarly(void*)
{
    ThreadEnd(7);
}
} // namespace

TEST(Thread, WakeEndsAnAlertableSleep)
{
    Gate gate;
    Thread t;
    ASSERT_NE(ThreadStart(t, SleepLong, &gate, nullptr, nullptr), 0u);
    ASSERT_TRUE(Eventually([&] { return gate.entered.load(); }));
    // The flag is set before the sleep begins, so the wake may arrive first. The test relies on
    // such a wake being kept for the sleep that follows.
    ThreadWake(t);
    uint32_t slept = 0;
    EXPECT_EQ(ThreadWaitForEnd(t, DeadlineAfterMs(10000), &slept), ThreadWaitEnded);
    // Half of the 20000 ms asked for, which leaves a slow machine plenty of room and still proves
    // that the sleep was cut short.
    EXPECT_LT(slept, 10000u);
    ThreadSleep(0); // only yields
}

TEST(Thread, ThreadEndLeavesWithItsExitCodeAndReleasesTheRecord)
{
    const uint32_t busyBefore = ThreadRecordBusyStaticCount();
    {
        Thread t;
        ASSERT_NE(ThreadStart(t, EndEarly, nullptr, nullptr, nullptr), 0u);
        uint32_t code = 0;
        EXPECT_EQ(ThreadWaitForEnd(t, DeadlineAfterMs(10000), &code), ThreadWaitEnded);
        EXPECT_EQ(code, 7u);
        // The one reference left is that of t; a thread that leaves through ThreadEnd must give up
        // its own as well.
        EXPECT_EQ(t.Record()->refCount, 1u);
    }
    EXPECT_EQ(ThreadRecordBusyStaticCount(), busyBefore);
}

TEST(ThreadLocalSlot, EachThreadSeesItsOwnValue)
{
    ThreadLocalSlot slot;
    EXPECT_FALSE(slot.Set(&slot)) << "not created yet";
    ASSERT_TRUE(slot.Create());
    int mine = 1, theirs = 2;
    EXPECT_TRUE(slot.Set(&mine));
    std::thread other(
        [&]
        {
            // A new thread starts with null although the slot already holds a value here, and what
            // it stores does not show in this thread afterwards.
            EXPECT_EQ(slot.Get(), nullptr);
            slot.Set(&theirs);
            EXPECT_EQ(slot.Get(), &theirs);
        });
    other.join();
    EXPECT_EQ(slot.Get(), &mine);
    slot.Destroy();
    EXPECT_FALSE(slot.IsCreated());
    ThreadLocalSlot* heap = ThreadLocalSlotCreate();
    ASSERT_NE(heap, nullptr);
    ThreadLocalSlotDelete(heap);
}

TEST(Thread, CallOnStackRunsOnTheGivenMemory)
{
    // The bounds of the memory handed over as a stack. The function compares the address of one of
    // its own locals with them and answers 11 only if it lies inside; volatile keeps the local
    // from being optimised away.
    struct Probe
    {
        uint8_t* low;
        uint8_t* high;
    };
    std::vector<uint8_t> stack(64 * 1024);
    Probe probe{stack.data(), stack.data() + stack.size()};
    auto onStack = [](void* argument) -> uint32_t
    {
        Probe* p = static_cast<Probe*>(argument);
        volatile uint8_t local = 0;
        const uint8_t* where = const_cast<const uint8_t*>(&local);
        return (where >= p->low && where < p->high) ? 11u : 0u;
    };
    EXPECT_EQ(CallOnStack(onStack, &probe, stack.data(), uint32_t(stack.size())), 11u);
    // Without a function nothing runs and the answer is 0.
    EXPECT_EQ(CallOnStack(nullptr, &probe, stack.data(), uint32_t(stack.size())), 0u);
}

TEST(Thread, HookVersionAndProcessorQueries)
{
    // With no hook set the call answers 0; with the one below it gives 5 + 3 = 8.
    EXPECT_EQ(CallThreadLibraryHook(5), 0u);
    int context = 3;
    SetThreadLibraryHook(
        [](uintptr_t v, void* c) -> uintptr_t { return v + uintptr_t(*static_cast<int*>(c)); }, &context);
    EXPECT_EQ(CallThreadLibraryHook(5), 8u);
    // The context is a local variable, so the hook has to go before the test returns.
    SetThreadLibraryHook(nullptr, nullptr);

    const ThreadLibraryVersion* v = GetThreadLibraryVersion();
    EXPECT_EQ(v->major, 1);
    EXPECT_EQ(v->minor, 15);
    EXPECT_EQ(v->patch, 2);
    EXPECT_TRUE(CheckThreadLibraryVersion(1, 15, 2));
    // A patch number above the library's own is refused, while the exact version passes.
    EXPECT_FALSE(CheckThreadLibraryVersion(1, 15, 3));

    EXPECT_GE(GetProcessorCount(), 1u);
    EXPECT_LT(GetCurrentProcessorIndex(), 4096u);
}

TEST(ThreadHandles, AHandleTheFullTableCannotHoldStaysUsable)
{
    const uint32_t before = ThreadHandleTableCount();
    std::atomic<uint32_t> holding{0};
    std::atomic<bool> finish{false};
    std::vector<std::thread> holders;
    // One thread for each free place: with 2 handles already in the table, 126 threads fill it to
    // 128.
    for (uint32_t i = before; i < 128; ++i)
        holders.emplace_back(
            [&]
            {
                GetThreadRealHandle();
                // Counted after the handle is made, so reaching the full number means that the
                // table is full too.
                ++holding;
                while (!finish)
                    platform::SleepMs(2);
            });
    ASSERT_TRUE(Eventually([&] { return holding == 128 - before; }));
    EXPECT_EQ(ThreadHandleTableCount(), 128u);
    std::thread extra(
        []
        {
            // The table has no room for this handle, yet the thread must get the same one again,
            // and it must still lead to the kernel's thread id.
            const ThreadHandle h = GetThreadRealHandle();
            ASSERT_NE(h, 0u);
            EXPECT_EQ(GetThreadRealHandle(), h);
            EXPECT_EQ(GetThreadId(h), uint32_t(syscall(SYS_gettid))) << "the handle must still be open";
        });
    extra.join();
    // Set only after the extra thread has been joined, so the table stays full for as long as that
    // thread needs it.
    finish = true;
    for (auto& t : holders)
        t.join();
    EXPECT_EQ(ThreadHandleTableCount(), before);
}
