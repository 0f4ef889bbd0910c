#include "core/jobs/job_manager.h"

#include "core/jobs/job_scheduler.h"
#include "core/memory/allocator.h"
#include "core/threads/atomics.h"
#include "core/threads/semaphore.h"
#include "core/threads/thread.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <immintrin.h>
#include <new>

using namespace Ot::Jobs;
using namespace Ot::Jobs::Detail;

namespace
{
IAllocator* g_jobAllocator = nullptr;
JobStallCallback g_stallCallback = nullptr;
void* g_stallContext = nullptr;
JobTimeSource g_timeSource = nullptr;
thread_local JobContext* t_context = nullptr;
thread_local GatheredPush* t_gathering = nullptr;

constexpr uint64_t TicksPerSecond = platform::CounterFrequency;
constexpr uint64_t WaitStallTicks = 8 * TicksPerSecond;
constexpr uint64_t QueueStallTicks = 12 * TicksPerSecond;
constexpr uint32_t ProfilingBatch = 32;
constexpr uint64_t WaiterSpinNs = 50000;
constexpr uint32_t PausesPerLook = 16;

// How many looks of PausesPerLook pauses fill the given time on this processor, measured once:
// the spins then count looks instead of reading the clock, which costs more than a look.
uint32_t LooksFor(uint64_t ns)
{
    static const uint64_t s_pausesPerMs = []
    {
        uint64_t best = 0;
        for (int round = 0; round < 3; ++round)
        {
            constexpr uint32_t Pauses = 2000;
            const uint64_t start = platform::CounterNs();
            for (uint32_t i = 0; i < Pauses; ++i)
                _mm_pause();
            const uint64_t elapsed = platform::CounterNs() - start;
            // A round the system interrupted looks slow; the fastest round is the processor's.
            const uint64_t rate = Pauses * 1000000ull / (elapsed ? elapsed : 1);
            best = rate > best ? rate : best;
        }
        return best;
    }();
    const uint64_t looks = s_pausesPerMs * ns / 1000000ull / PausesPerLook;
    return uint32_t(looks ? looks : 1);
}

// Pool element sizes: job and profiling records fill whole 128-byte lines.
constexpr uint32_t RoundUp(uint32_t v, uint32_t a)
{
    return (v + a - 1) / a * a;
}
constexpr uint32_t JobRecordSize = RoundUp(sizeof(JobRecord), 128);
constexpr uint32_t ProfilingRecordSize = RoundUp(sizeof(ProfilingRecord), 16);
constexpr uint32_t NodeSize = RoundUp(sizeof(ContinuationNode), 16);
constexpr uint32_t ContextSize = RoundUp(sizeof(JobContext), 64);

bool StallAllows()
{
    JobStallCallback callback = __atomic_load_n(&g_stallCallback, __ATOMIC_ACQUIRE);
    if (callback == nullptr)
        return true;
    return callback(__atomic_load_n(&g_stallContext, __ATOMIC_ACQUIRE));
}

uint8_t Low8(uint32_t v)
{
    return uint8_t(v & 0xFF);
}

uint32_t FlagsFor(const JobDeclaration& d)
{
    uint32_t flags = 0;
    if (Low8(d.priority) < JobDefaultPriority || Low8(d.affinityMask) != JobDefaultAffinity)
        flags |= JobFlagPriorityQueue;
    if (d.entryWithContext)
        flags |= JobFlagWithContext;
    if (d.unsupportedKind)
        flags |= JobFlagUnsupported;
    return flags;
}

// ---- contexts, nodes, profiling records ----------------------------------------------------------

JobContext* AcquireContext(JobSchedulerImpl* s, uint32_t mask)
{
    auto* c = static_cast<JobContext*>(s->contextPool.Acquire());
    if (c == nullptr)
        return nullptr;
    c->scheduler = s;
    c->affinityMask = mask;
    c->frame = nullptr;
    c->quit = 0;
    new (&c->event) AutoResetEvent();
    c->event.Create();
    return c;
}

void FlushProfilingRecords(JobSchedulerImpl* s);

void ReleaseContext(JobContext* c)
{
    JobSchedulerImpl* s = c->scheduler;
    c->event.Close();
    s->contextPool.Release(c);
    FlushProfilingRecords(s);
}

ContinuationNode* AcquireNode(JobSchedulerImpl* s, ContinuationFunction function, void* context,
                              uintptr_t argument)
{
    auto* n = static_cast<ContinuationNode*>(s->nodePool.AcquireCached());
    if (n == nullptr)
        return nullptr;
    PrepareContinuationNode(n, &s->nodePool, function, context, argument);
    return n;
}

ProfilingRecord* AcquireProfilingRecord(JobSchedulerImpl* s)
{
    void* p = s->profilingPool.TryAcquire();
    if (p == nullptr)
    {
        // Report what is pending first: that usually refills the pool without growing it.
        FlushProfilingRecords(s);
        p = s->profilingPool.Acquire();
    }
    return static_cast<ProfilingRecord*>(p);
}

void FillProfilingRecord(ProfilingRecord* p, const JobDeclaration& d, uint64_t key)
{
    p->creationTime = JobTimeNow();
    p->startTime = 0;
    p->endTime = 0;
    p->jobKey = key;
    p->releaserKey = 0;
    p->thread = 0;
    p->declaration = d;
    p->processor = 0xFFFFFFFFu;
}

void PushProfilingRecord(JobSchedulerImpl* s, ProfilingRecord* p)
{
    for (;;)
    {
        const uint64_t head = AtomicRead64(&s->pendingProfiling);
        AtomicWrite(&p->element.link, WordLow(head));
        if (AtomicCompareAndSwap64(&s->pendingProfiling, head, PackWord(p->element.self, WordHigh(head) + 1)))
            return;
    }
}

void FlushProfilingRecords(JobSchedulerImpl* s)
{
    if (!s->profiling || WordLow(AtomicRead64(&s->pendingProfiling)) == 0)
        return;
    uint64_t head = AtomicRead64(&s->pendingProfiling);
    while (!AtomicCompareAndSwap64(&s->pendingProfiling, head, PackWord(0, WordHigh(head) + 1)))
        head = AtomicRead64(&s->pendingProfiling);
    ProfilingRecord batch[ProfilingBatch];
    uint32_t count = 0;
    auto report = [&]()
    {
        for (ProfilingCallbackEntry* e = s->profilingCallbacks; e; e = e->next)
            e->function(batch, count, e->context);
        count = 0;
    };
    uint32_t index = WordLow(head);
    while (index != 0)
    {
        auto* p = static_cast<ProfilingRecord*>(FixedPool::FromIndex(index));
        index = p->element.link;
        batch[count++] = *p;
        s->profilingPool.Release(p);
        if (count == ProfilingBatch)
            report();
    }
    if (count)
        report();
}

// ---- queues ------------------------------------------------------------------------------------

bool PriorityInsert(PriorityJobQueue& q, JobRecord* job)
{
    const uint64_t word = PackSlot(job->element.self, job->affinity, job->priority, job->queueSequence);
    const uint32_t n = q.localSlots;
    const uint32_t rotor = AtomicRead(&q.rotor);
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t slot = (rotor + i) % n;
        if (AtomicRead64(&q.slots[slot]) != 0)
            continue;
        if (AtomicCompareAndSwap64(&q.slots[slot], uint64_t(0), word))
        {
            AtomicIncrement(&q.count);
            AtomicWrite(&q.rotor, (slot + 1) % n);
            AtomicWrite(&q.newestSequence, uint32_t(job->queueSequence));
            return true;
        }
    }
    return false;
}

bool Accepts(uint32_t threadMask, uint8_t jobMask)
{
    // A thread without a mask only takes jobs that may run anywhere.
    return threadMask == 0 ? jobMask == JobDefaultAffinity : (jobMask & threadMask) != 0;
}

JobRecord* PriorityPick(PriorityJobQueue& q, uint32_t mask)
{
    while (AtomicRead(&q.count) != 0)
    {
        const uint16_t base = uint16_t(AtomicRead(&q.newestSequence) - 32767u);
        int64_t best = -1;
        uint64_t bestWord = 0;
        uint32_t bestPriority = 0x100;
        uint16_t bestAge = 0xFFFF;
        auto consider = [&](uint32_t slot)
        {
            const uint64_t w = AtomicRead64(&q.slots[slot]);
            if (w == 0 || !Accepts(mask, SlotAffinity(w)))
                return;
            const uint32_t priority = SlotPriority(w);
            const uint16_t age = uint16_t(SlotSequence(w) - base);
            if (priority < bestPriority || (priority == bestPriority && age < bestAge))
            {
                best = slot;
                bestWord = w;
                bestPriority = priority;
                bestAge = age;
            }
        };
        for (uint32_t i = 0; i < q.localSlots; ++i)
            consider(i);
        for (uint32_t i = q.localSlots; i < q.totalSlots; i += 16)
            consider(i);
        if (best < 0)
            return nullptr;
        if (AtomicCompareAndSwap64(&q.slots[best], bestWord, uint64_t(0)))
        {
            AtomicDecrement(&q.count);
            return static_cast<JobRecord*>(FixedPool::FromIndex(SlotRecord(bestWord)));
        }
        platform::SleepMs(0); // somebody else took it: look again
    }
    return nullptr;
}

// Pushes the chain front ... back (linked through their link words) in one exchange.
void NormalPushChain(NormalJobQueue& q, JobRecord* front, JobRecord* back)
{
    Backoff backoff;
    for (;;)
    {
        const uint64_t head = AtomicRead64(&q.head);
        AtomicWrite(&back->element.link, WordLow(head));
        if (AtomicCompareAndSwap64(&q.head, head, PackWord(front->element.self, WordHigh(head) + 1)))
            return;
        backoff.Pause();
    }
}

void NormalPush(NormalJobQueue& q, JobRecord* job)
{
    NormalPushChain(q, job, job);
}

JobRecord* NormalPop(NormalJobQueue& q)
{
    Backoff backoff;
    for (;;)
    {
        const uint64_t head = AtomicRead64(&q.head);
        const uint32_t index = WordLow(head);
        if (index == 0)
            return nullptr;
        auto* job = static_cast<JobRecord*>(FixedPool::FromIndex(index));
        const uint32_t next = AtomicRead(&job->element.link);
        if (AtomicCompareAndSwap64(&q.head, head, PackWord(next, WordHigh(head) + 1)))
            return job;
        backoff.Pause();
    }
}

JobRecord* PickJob(JobSchedulerImpl* s, uint32_t mask)
{
    if (JobRecord* job = PriorityPick(s->priorityQueue, mask))
        return job;
    return NormalPop(s->normalQueue);
}

bool QueuesEmpty(JobSchedulerImpl* s)
{
    return AtomicRead(&s->priorityQueue.count) == 0 && WordLow(AtomicRead64(&s->normalQueue.head)) == 0;
}

void RunJob(JobSchedulerImpl* s, JobContext* context, JobRecord* job);
bool RunOne(JobSchedulerImpl* s, JobContext* context, uint32_t mask)
{
    JobRecord* job = PickJob(s, mask);
    if (job == nullptr)
        return false;
    RunJob(s, context, job);
    return true;
}

void WakeSleepers(JobSchedulerImpl* s, uint32_t count);
// After a push: the queue's wake list marks every sleeper signalled; one of them is woken unless
// two workers woken earlier are still on their way to the queues. Each of those hands the wake-up
// on when it finds work left after its pick, so a burst of pushes starts two chains of wake-ups
// and pays for two of them itself; one chain alone leaves a wide fan-out waiting on its hops.
constexpr uint32_t WakeChains = 2;
void WakeForQueue(JobSchedulerImpl* s, ContinuationList& wake)
{
    if (wake.HasNodes())
        wake.Fire();
    if (AtomicRead(&s->wakingWorkers) < WakeChains)
        WakeSleepers(s, 1);
}

void WakeForNormalQueue(JobSchedulerImpl* s)
{
    WakeForQueue(s, s->normalQueue.wake);
}

void QueueJob(JobRecord* job, JobContext* inlineContext = nullptr)
{
    JobSchedulerImpl* s = job->owner;
    if (s->runJobsInline)
    {
        JobContext* c = inlineContext ? inlineContext : AcquireContext(s, JobDefaultAffinity);
        if (c)
        {
            RunJob(s, c, job);
            if (c != inlineContext)
                ReleaseContext(c);
            return;
        }
    }
    if (job->flags & JobFlagPriorityQueue)
    {
        const uint64_t first = JobTimeNow();
        uint64_t since = first;
        JobContext* helper = nullptr;
        while (!PriorityInsert(s->priorityQueue, job))
        {
            if (s->helpWhileWaiting)
            {
                if (helper == nullptr)
                    helper = AcquireContext(s, JobDefaultAffinity);
                if (helper && RunOne(s, helper, JobDefaultAffinity))
                    continue;
            }
            if (JobTimeNow() - since > QueueStallTicks)
            {
                if (!StallAllows())
                {
                    if (helper)
                        ReleaseContext(helper);
                    return; // the job stays unqueued, as the stall callback asked
                }
                since = JobTimeNow();
            }
            platform::SleepMs(0);
        }
        if (helper)
            ReleaseContext(helper);
        WakeForQueue(s, s->priorityQueue.wake);
    }
    else if (t_gathering != nullptr && t_gathering->Gathers(s))
    {
        t_gathering->Add(job);
    }
    else
    {
        NormalPush(s->normalQueue, job);
        WakeForNormalQueue(s);
    }
}

void ReleaseHold(JobRecord* job, uint64_t key)
{
    // Only the release that drops the last hold names the releaser: holds dropped at the same
    // time on other threads would otherwise overwrite the key unordered.
    if (AtomicDecrement(&job->pending) == 1)
    {
        job->releaserKey = key;
        QueueJob(job);
    }
}

void DropHoldNode(void* context, ContinuationNode* node, uintptr_t)
{
    ReleaseHold(static_cast<JobRecord*>(context), node->jobKey);
}

void TokenNode(void*, ContinuationNode* node, uintptr_t)
{
    FireToken(node->token);
}

void PostSemaphoreNode(void* context, ContinuationNode*, uintptr_t)
{
    SemaphorePost(*static_cast<Semaphore*>(context), 1);
}

// A wake node's argument is its worker's slot. Firing a wake list signals every sleeping worker;
// the system calls that wake them are spread over the woken (WakeSleepers), so the thread that
// queued the job pays for one.
static_assert(JobManagerMaximumThreads <= 32, "one bit of sleepersToWake a worker slot");
void SignalEventNode(void* context, ContinuationNode*, uintptr_t slot)
{
    auto* c = static_cast<JobContext*>(context);
    if (c->event.SignalLater())
        __atomic_fetch_or(&c->scheduler->sleepersToWake, uint32_t(1) << slot, __ATOMIC_ACQ_REL);
}

// Counts a worker as woken for work until it has picked a job or found none. True when this call
// counted it.
bool CountWaking(JobSchedulerImpl* s, LocalJobThread& t)
{
    if (__atomic_exchange_n(&t.wakingCounted, 1u, __ATOMIC_ACQ_REL) != 0)
        return false;
    AtomicIncrement(&s->wakingWorkers);
    return true;
}

// The worker has picked a job or found none: true when it had been counted as woken for work.
bool StopWaking(JobSchedulerImpl* s, LocalJobThread& t)
{
    if (__atomic_exchange_n(&t.wakingCounted, 0u, __ATOMIC_ACQ_REL) == 0)
        return false;
    AtomicDecrement(&s->wakingWorkers);
    return true;
}

// Wakes up to count of the workers still asleep after their signal. A worker whose bit is set but
// who is already awake (its wait timed out) does not count, so every signalled sleeper is woken
// by somebody: the waker of a sleeper always hands on.
void WakeSleepers(JobSchedulerImpl* s, uint32_t count)
{
    // Also called on a push while no woken worker is on its way: sleepers signalled earlier may
    // still wait for their turn while the worker that woke first runs its job.
    while (count != 0)
    {
        uint32_t mask = __atomic_load_n(&s->sleepersToWake, __ATOMIC_ACQUIRE);
        uint32_t lowest = 0;
        do
        {
            if (mask == 0)
                return;
            lowest = mask & (~mask + 1);
        } while (!__atomic_compare_exchange_n(&s->sleepersToWake, &mask, mask & ~lowest, true,
                                              __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
        LocalJobThread& t = s->threads[__builtin_ctz(lowest)];
        JobContext* c = __atomic_load_n(&t.context, __ATOMIC_ACQUIRE);
        // Counted before the wake-up, so that the pushes meanwhile leave the waking to it.
        CountWaking(s, t);
        if (c != nullptr && c->event.WakeOwner())
            --count;
        else
            StopWaking(s, t); // awake already: it looks at the queues by itself
    }
}

void QuitNode(void* context, ContinuationNode*, uintptr_t)
{
    auto* c = static_cast<JobContext*>(context);
    // The worker may see the flag without waiting and close the event at once: the close waits
    // for this signal to leave the event first.
    c->event.SignalWithFlag(&c->quit);
}

// Blocks the calling thread until the object fires a node taken from the scheduler's pool.
bool BlockOn(JobSchedulerImpl* s, IWaitable& object)
{
    Semaphore semaphore;
    if (!SemaphoreInit(semaphore, 0))
        return false;
    ContinuationNode* node = AcquireNode(s, PostSemaphoreNode, &semaphore, 0);
    if (node == nullptr)
    {
        SemaphoreDestroy(semaphore);
        return false;
    }
    object.AddContinuationNode(node);
    SemaphoreWait(semaphore, WaitForever);
    SemaphoreDestroy(semaphore);
    return true;
}

// ---- running -----------------------------------------------------------------------------------

void FixProfilingTimes(ProfilingRecord* p)
{
    if (p->startTime <= p->creationTime)
        p->startTime = p->creationTime + 1;
    if (p->endTime <= p->startTime)
        p->endTime = p->startTime + 1;
}

void RunJob(JobSchedulerImpl* s, JobContext* context, JobRecord* job)
{
    RunFrame frame{job, job->profiling, context->frame, s, false};
    context->frame = &frame;
    AtomicWrite(&job->pending, 1); // the run hold
    if (ProfilingRecord* p = frame.profiling)
    {
        p->thread = GetThreadRealHandle();
        p->startTime = JobTimeNow();
        p->releaserKey = job->releaserKey;
        p->processor = GetCurrentProcessorIndex();
    }
    ++job->runCounter;
    if (job->start.Sequence() == job->completion.Sequence())
        job->start.Fire();

    JobContext* previous = t_context;
    t_context = context;
    if (job->flags & JobFlagUnsupported)
        raise(SIGTRAP); // a breakpoint: a debugger stops here, otherwise the process ends
    else if (job->flags & JobFlagWithContext)
    {
        if (job->contextEntry)
            job->contextEntry(context, job->arguments[0], job->arguments[1], job->arguments[2],
                              job->arguments[3]);
    }
    else if (job->entry)
        job->entry(job->arguments[0], job->arguments[1], job->arguments[2], job->arguments[3]);
    t_context = previous;

    if (ProfilingRecord* p = frame.profiling)
    {
        p->endTime = JobTimeNow();
        FixProfilingTimes(p);
        PushProfilingRecord(s, p);
    }
    context->frame = frame.previous;
    if (frame.yield)
    {
        job->runCounter = 0;
        ReleaseHold(job, job->jobKey);
    }
    else
    {
        job->profiling = nullptr;
        job->completion.Fire();
        s->jobPool.ReleaseCached(job);
    }
}

// Only the priority queue orders its jobs by their queue sequence; jobs for the normal stack keep
// 0 and leave the scheduler's shared counter alone.
uint16_t QueueSequenceFor(JobSchedulerImpl* s, uint32_t flags)
{
    return (flags & JobFlagPriorityQueue) ? uint16_t(AtomicIncrement(&s->jobCounter) + 1) : uint16_t(0);
}

JobRecord* MakeJob(JobSchedulerImpl* s, const JobDeclaration& d, const uintptr_t* a)
{
    auto* job = static_cast<JobRecord*>(s->jobPool.AcquireCached());
    if (job == nullptr)
        return nullptr;
    job->owner = s;
    AtomicWrite(&job->pending, 0);
    job->runCounter = 0;
    job->jobKey = PackWord(job->element.self, job->start.Sequence());
    job->releaserKey = 0;
    job->priority = Low8(d.priority);
    job->affinity = Low8(d.affinityMask);
    job->flags = FlagsFor(d);
    job->queueSequence = QueueSequenceFor(s, job->flags);
    job->entry = d.entry;
    job->contextEntry = d.contextEntry;
    for (int i = 0; i < 4; ++i)
        job->arguments[i] = a[i];
    job->profiling = nullptr;
    if (s->profiling)
        if (ProfilingRecord* p = AcquireProfilingRecord(s))
        {
            FillProfilingRecord(p, d, job->jobKey);
            job->profiling = p;
        }
    return job;
}

void WaitStepSleep(int32_t result, int32_t sleepMs)
{
    if (sleepMs >= 0)
        platform::SleepMs(uint32_t(sleepMs));
    if (result == 2)
        platform::SleepMs(0);
}

// One step of every wait; false ends the wait.
bool WaitStep(WaitCallback callback, void* argument, int32_t sleepMs, uint64_t& since)
{
    const int32_t result = callback ? callback(argument) : 2;
    if (result == 0)
        return false;
    WaitStepSleep(result, sleepMs);
    if (JobTimeNow() - since > WaitStallTicks)
    {
        if (!StallAllows())
            return false;
        since = JobTimeNow();
    }
    return true;
}

// The waiting thread's own event: a wait that outlasts its spin sleeps on it until the job's
// completion list fires the node that signals it.
struct WaiterEvent
{
    AutoResetEvent event;
    WaiterEvent() { event.Create(); }
};
thread_local WaiterEvent t_waiter;

void SignalWaiterNode(void* context, ContinuationNode*, uintptr_t)
{
    static_cast<AutoResetEvent*>(context)->Signal();
}

// A sleeping waiter looks at its clock this often, so that it asks the stall callback (which may
// be installed meanwhile) after WaitStallTicks as a waiter that steps does.
constexpr uint32_t WaiterSliceMs = 1000;

enum class Slept
{
    Done,     // the job has completed
    StallDue, // WaitStallTicks have passed: the caller asks the stall callback
    NoNode,   // no node to hang: the caller waits by steps
};

// Takes a hung node back: true when the cancel won. Otherwise the node fired meanwhile and its
// signal is on its way; this waits for it, so that the event carries nothing into a later wait.
bool CancelOrTakeSignal(ContinuationNode* node, uint32_t life, AutoResetEvent& event)
{
    if (CancelContinuationNode(node, life))
        return true;
    event.Wait(0xFFFFFFFFu);
    return false;
}

// Sleeps until the handle's job completes. Every node hung here signals the event exactly once
// unless it is cancelled, and the sleep consumes that signal before it returns, so the event
// carries nothing into the thread's next wait. Nothing else runs on this thread meanwhile (the
// stall callback is asked by the caller, with no node out), so no other wait can take the signal.
Slept SleepUntilDone(const JobHandle& handle, uint64_t since)
{
    JobRecord* job = handle.Record();
    AutoResetEvent& event = t_waiter.event;
    ContinuationNode* node = AcquireNode(job->owner, SignalWaiterNode, &event, 0);
    if (node == nullptr)
        return Slept::NoNode;
    const uint32_t life = ContinuationNodeSequence(node);
    // Fired at once when the job has completed already.
    job->completion.HangConditional(node, handle.Sequence());
    for (;;)
    {
        if (event.Wait(WaiterSliceMs))
            return Slept::Done;
        // Each slice looks at the job itself too, so that a signal that never came costs a
        // slice, never the whole wait.
        if (handle.IsDone())
        {
            CancelOrTakeSignal(node, life, event);
            return Slept::Done;
        }
        if (JobTimeNow() - since > WaitStallTicks)
            return CancelOrTakeSignal(node, life, event) ? Slept::StallDue : Slept::Done;
    }
}

// Waits until done(). Without a callback, a sleep or helping, the waiter looks on the processor
// for a short while and then sleeps on each job sleepOn() names (the next one not done, or null
// when there is none to sleep on); what is left is waited for a step at a time.
template <typename Done, typename SleepOn>
void WaitUntil(JobSchedulerImpl* s, Done done, SleepOn sleepOn, WaitCallback callback, void* argument,
               int32_t sleepMs)
{
    if (done())
        return;
    const bool plain = callback == nullptr && sleepMs < 0 && !(s && s->helpWhileWaiting);
    // With nothing to call back and no sleep asked for, every step would only yield the
    // processor, and a loaded system may not hand it back for a long time. Jobs mostly finish
    // within microseconds, so look again on the processor for a short while first.
    if (plain)
    {
        static const uint32_t s_looks = LooksFor(WaiterSpinNs);
        for (uint32_t look = 0; look < s_looks; ++look)
        {
            for (uint32_t i = 0; i < PausesPerLook; ++i)
                _mm_pause();
            if (done())
                return;
        }
    }
    uint64_t since = JobTimeNow();
    // A loop of yields keeps a processor busy for as long as the job runs: sleep instead. A stall
    // callback installed already is asked on the steps' schedule, so its waits keep the steps.
    if (plain && __atomic_load_n(&g_stallCallback, __ATOMIC_ACQUIRE) == nullptr)
    {
        while (const JobHandle* h = sleepOn())
        {
            const Slept slept = SleepUntilDone(*h, since);
            if (slept == Slept::NoNode)
                break;
            if (slept == Slept::StallDue)
            {
                if (!StallAllows())
                    return;
                since = JobTimeNow();
            }
        }
    }
    JobContext* helper = (s && s->helpWhileWaiting) ? AcquireContext(s, JobDefaultAffinity) : nullptr;
    while (!done())
    {
        if (helper)
            RunOne(s, helper, helper->affinityMask);
        if (!WaitStep(callback, argument, sleepMs, since))
            break;
    }
    if (helper)
        ReleaseContext(helper);
}

const JobHandle* NothingToSleepOn()
{
    return nullptr;
}

} // namespace

// Handles are built here from records; a small friend keeps the fields private elsewhere.
struct Ot::Jobs::HandleAccess
{
    static JobHandle Make(JobRecord* job)
    {
        JobHandle h;
        if (job)
        {
            h.m_job = job;
            h.m_sequence = job->completion.Sequence();
        }
        return h;
    }
};

// ---- process-wide values -----------------------------------------------------------------------

IAllocator* SetJobAllocator(IAllocator* allocator)
{
    return __atomic_exchange_n(&g_jobAllocator, allocator, __ATOMIC_SEQ_CST);
}

IAllocator* GetJobAllocator()
{
    return __atomic_load_n(&g_jobAllocator, __ATOMIC_ACQUIRE);
}

void SetStallCallback(JobStallCallback callback, void* context)
{
    __atomic_store_n(&g_stallContext, context, __ATOMIC_RELEASE);
    __atomic_store_n(&g_stallCallback, callback, __ATOMIC_RELEASE);
}

void JobSchedulerParametersInit(JobSchedulerParameters& parameters)
{
    parameters = JobSchedulerParameters{};
}

namespace Ot::Jobs
{
void SetJobTimeSource(JobTimeSource source)
{
    __atomic_store_n(&g_timeSource, source, __ATOMIC_RELEASE);
}

uint64_t JobTimeNow()
{
    JobTimeSource source = __atomic_load_n(&g_timeSource, __ATOMIC_ACQUIRE);
    return source ? source() : platform::CounterNs();
}

JobContext* CurrentJobContext()
{
    return t_context;
}

void JobThreadParametersInit(JobThreadParameters& parameters)
{
    parameters = JobThreadParameters{};
}

// ---- handles -----------------------------------------------------------------------------------

bool JobHandle::IsDone() const
{
    return m_job == nullptr || m_job->completion.Sequence() != m_sequence;
}

void JobHandle::Submit()
{
    // A handle whose job is done names a record that may already serve another job.
    if (!IsDone())
        QueueJob(m_job);
}

namespace
{
// A hold that cannot be recorded must not be dropped either (the job would run before its
// dependency), so when the node pool cannot grow this waits for a node to come back.
ContinuationNode* AcquireDependencyNode(JobRecord* job)
{
    for (bool told = false;; told = true)
    {
        if (ContinuationNode* node = AcquireNode(job->owner, DropHoldNode, job, 0))
            return node;
        if (!told)
            platform::DebugOutput("[WARNING]: JobManager out of continuation nodes: waiting for one\n");
        platform::SleepMs(1);
    }
}

// One hold of job, released when the handle's job starts or completes (at once when it already
// has, or when the handle is empty). The caller has added the hold.
void HangDependency(JobRecord* job, const JobHandle* h, uint32_t mode)
{
    ContinuationNode* node = AcquireDependencyNode(job);
    if (h == nullptr || h->Record() == nullptr)
    {
        FireContinuationNode(node);
        return;
    }
    node->jobKey = h->Record()->jobKey;
    ContinuationList& list = mode == JobWaitComplete ? h->Record()->completion : h->Record()->start;
    list.HangConditional(node, h->Sequence());
}
} // namespace

void JobHandle::AddDependencies(const JobHandle* const* handles, uint32_t count, uint32_t mode)
{
    if (IsDone() || count == 0 || handles == nullptr)
        return;
    // Every hold goes on before the first can be released, so the job cannot start half-wired.
    AtomicAdd(&m_job->pending, int32_t(count));
    JobRecord* job = m_job;
    for (uint32_t i = 0; i < count; ++i)
        HangDependency(job, handles[i], mode);
}

void JobHandle::AddDependencies(const JobHandle* handles, uint32_t count, uint32_t mode)
{
    if (IsDone() || count == 0 || handles == nullptr)
        return;
    AtomicAdd(&m_job->pending, int32_t(count));
    JobRecord* job = m_job;
    for (uint32_t i = 0; i < count; ++i)
        HangDependency(job, &handles[i], mode);
}

void JobHandle::AddDependency(const JobHandle& handle, uint32_t mode)
{
    const JobHandle* p = &handle;
    AddDependencies(&p, 1, mode);
}

void JobHandle::AddExternalDependency(IWaitable& object)
{
    if (IsDone())
        return;
    JobRecord* job = m_job;
    AtomicIncrement(&job->pending);
    object.AddContinuationNode(AcquireDependencyNode(job));
}

Token JobHandle::CreateFence()
{
    Token t;
    if (IsDone())
        return t;
    AtomicIncrement(&m_job->pending);
    t.kind = JobTokenReleaseHold;
    t.a = reinterpret_cast<uintptr_t>(m_job);
    t.key = m_job->jobKey;
    return t;
}

void JobHandle::AddContinuation(const Token& token, uint32_t mode)
{
    if (IsDone() || (mode != JobWaitComplete && m_job->start.Sequence() != m_sequence))
    {
        FireToken(token);
        return;
    }
    ContinuationNode* node;
    if (token.kind == JobTokenReleaseHold)
    {
        node = AcquireNode(m_job->owner, DropHoldNode, reinterpret_cast<JobRecord*>(token.a), 0);
        if (node)
            node->jobKey = token.key;
    }
    else
    {
        node = AcquireNode(m_job->owner, TokenNode, nullptr, 0);
        if (node)
            node->token = token;
    }
    if (node == nullptr)
    {
        FireToken(token); // out of node memory: act now rather than never
        return;
    }
    ContinuationList& list = mode == JobWaitComplete ? m_job->completion : m_job->start;
    list.HangConditional(node, m_sequence);
}

void JobHandle::AddContinuationNode(ContinuationNode* node)
{
    if (m_job == nullptr)
        FireContinuationNode(node);
    else
        m_job->completion.HangConditional(node, m_sequence);
}

void JobHandle::Wait(WaitCallback callback, void* argument, int32_t sleepMs) const
{
    if (IsDone())
        return;
    WaitUntil(
        m_job->owner, [this] { return IsDone(); }, [this] { return IsDone() ? nullptr : this; }, callback,
        argument, sleepMs);
}

void JobHandle::WaitBlocking() const
{
    if (IsDone())
        return;
    JobHandle copy = *this;
    if (!BlockOn(m_job->owner, copy))
        Wait();
}

// ---- contexts ----------------------------------------------------------------------------------

JobHandle& JobContext::AddJob(JobHandle& out, const JobDeclaration& declaration, const uintptr_t arguments[4])
{
    out = JobHandle();
    if (JobRecord* job = MakeJob(scheduler, declaration, arguments))
    {
        out = HandleAccess::Make(job);
        QueueJob(job, this);
    }
    return out;
}

JobHandle& JobContext::AddJob(JobHandle& out, const JobDeclaration& declaration, uintptr_t a0, uintptr_t a1,
                              uintptr_t a2, uintptr_t a3)
{
    const uintptr_t a[4] = {a0, a1, a2, a3};
    return AddJob(out, declaration, a);
}

JobHandle& JobContext::CreateJob(JobHandle& out, const JobDeclaration& declaration,
                                 const uintptr_t arguments[4])
{
    out = HandleAccess::Make(MakeJob(scheduler, declaration, arguments));
    return out;
}

JobHandle& JobContext::ContinueWith(JobHandle& out, const JobDeclaration& d, uintptr_t a0, uintptr_t a1,
                                    uintptr_t a2, uintptr_t a3)
{
    out = JobHandle();
    if (frame == nullptr)
        return out;
    JobRecord* job = frame->job;
    frame->yield = true;
    job->priority = Low8(d.priority);
    job->affinity = Low8(d.affinityMask);
    job->flags = FlagsFor(d);
    job->entry = d.entry;
    job->contextEntry = d.contextEntry;
    job->arguments[0] = a0;
    job->arguments[1] = a1;
    job->arguments[2] = a2;
    job->arguments[3] = a3;
    job->queueSequence = QueueSequenceFor(scheduler, job->flags);
    job->profiling = nullptr;
    if (scheduler->profiling)
        if (ProfilingRecord* p = AcquireProfilingRecord(scheduler))
        {
            FillProfilingRecord(p, d, job->jobKey);
            job->profiling = p;
        }
    out = HandleAccess::Make(job);
    return out;
}

bool JobContext::RunOneJob()
{
    return RunOne(scheduler, this, affinityMask);
}

// ---- waiting on several ------------------------------------------------------------------------

namespace
{
template <typename Get>
void WaitElements(uint32_t count, Get get, bool all, WaitCallback callback, void* argument, int32_t sleepMs)
{
    if (count == 0)
        return;
    JobSchedulerImpl* s = nullptr;
    if (const JobHandle* first = get(0); first && first->Record())
        s = first->Record()->owner;
    auto done = [&]()
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const JobHandle* h = get(i);
            const bool d = h == nullptr || h->IsDone();
            if (all && !d)
                return false;
            if (!all && d)
                return true;
        }
        return all;
    };
    // Every element must be done: sleep on each in turn (a done one stays done). Any one will
    // do: there is no single job to sleep on.
    uint32_t next = 0;
    auto sleepOn = [&]() -> const JobHandle*
    {
        if (!all)
            return nullptr;
        for (; next < count; ++next)
            if (const JobHandle* h = get(next); h != nullptr && !h->IsDone())
                return h;
        return nullptr;
    };
    WaitUntil(s, done, sleepOn, callback, argument, sleepMs);
}
} // namespace
} // namespace Ot::Jobs

#include "core/jobs/job_batch.h"

namespace Ot::Jobs
{
void WaitAny(const JobBatch* b, uint32_t n, WaitCallback c, void* a, int32_t s)
{
    WaitElements(
        n, [&](uint32_t i) { return &b[i].GetHandle(); }, false, c, a, s);
}
void WaitAny(const JobBatch* const* b, uint32_t n, WaitCallback c, void* a, int32_t s)
{
    WaitElements(
        n, [&](uint32_t i) { return b[i] ? &b[i]->GetHandle() : nullptr; }, false, c, a, s);
}
void WaitAny(const JobHandle* h, uint32_t n, WaitCallback c, void* a, int32_t s)
{
    WaitElements(
        n, [&](uint32_t i) { return &h[i]; }, false, c, a, s);
}
void WaitAny(const JobHandle* const* h, uint32_t n, WaitCallback c, void* a, int32_t s)
{
    WaitElements(
        n, [&](uint32_t i) { return h[i]; }, false, c, a, s);
}
void WaitAll(const JobBatch* b, uint32_t n, WaitCallback c, void* a, int32_t s)
{
    WaitElements(
        n, [&](uint32_t i) { return &b[i].GetHandle(); }, true, c, a, s);
}
void WaitAll(const JobBatch* const* b, uint32_t n, WaitCallback c, void* a, int32_t s)
{
    WaitElements(
        n, [&](uint32_t i) { return b[i] ? &b[i]->GetHandle() : nullptr; }, true, c, a, s);
}
void WaitAll(const JobHandle* h, uint32_t n, WaitCallback c, void* a, int32_t s)
{
    WaitElements(
        n, [&](uint32_t i) { return &h[i]; }, true, c, a, s);
}
void WaitAll(const JobHandle* const* h, uint32_t n, WaitCallback c, void* a, int32_t s)
{
    WaitElements(
        n, [&](uint32_t i) { return h[i]; }, true, c, a, s);
}

// ---- manager -----------------------------------------------------------------------------------

JobManager::JobManager() = default;

JobManager::~JobManager()
{
    if (m_scheduler)
        Shutdown();
}

JobSchedulerImpl* JobManager::CreateScheduler(const JobSchedulerParameters& p)
{
    if (m_scheduler)
        return nullptr;
    IAllocator* allocator = p.allocator ? p.allocator : GetJobAllocator();
    if (allocator == nullptr)
        return nullptr;
    void* memory = allocator->Allocate(sizeof(JobSchedulerImpl), "JobSchedulerImpl", 0, 128, 0);
    if (memory == nullptr)
        return nullptr;
    auto* s = new (memory) JobSchedulerImpl();
    s->allocator = allocator;
    s->manager = this;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&s->threadLock, &attributes);
    pthread_mutexattr_destroy(&attributes);

    auto fail = [&]()
    {
        s->contextPool.Destroy();
        s->nodePool.Destroy();
        s->profilingPool.Destroy();
        s->jobPool.Destroy();
        if (s->threads)
        {
            for (uint32_t i = 0; i < JobManagerMaximumThreads; ++i)
                s->threads[i].~LocalJobThread();
            allocator->Free(s->threads, sizeof(LocalJobThread) * JobManagerMaximumThreads);
        }
        if (s->priorityQueue.slots)
            allocator->Free(s->priorityQueue.slots, sizeof(uint64_t) * s->priorityQueue.totalSlots);
        pthread_mutex_destroy(&s->threadLock);
        s->~JobSchedulerImpl();
        allocator->Free(memory, sizeof(JobSchedulerImpl));
        return nullptr;
    };
    if (!s->jobPool.Init(allocator, JobRecordSize, 128, 4096, 16384) ||
        !s->profilingPool.Init(allocator, ProfilingRecordSize, 128, 2 * ProfilingRecordSize,
                               128 * ProfilingRecordSize) ||
        !s->nodePool.Init(allocator, NodeSize, 16, 4096, 4096) ||
        !s->contextPool.Init(allocator, ContextSize, 64, 2048, 2048))
        return fail();

    void* threads = allocator->Allocate(sizeof(LocalJobThread) * JobManagerMaximumThreads,
                                        "Ot::Jobs::Detail::LocalJobThread", 0, 16, 0);
    if (threads == nullptr)
        return fail();
    s->threads = static_cast<LocalJobThread*>(threads);
    for (uint32_t i = 0; i < JobManagerMaximumThreads; ++i)
        new (&s->threads[i]) LocalJobThread();

    const uint32_t local = p.priorityQueueLocalSlots ? p.priorityQueueLocalSlots : 1;
    const uint32_t total = local + 16 * p.priorityQueueNormalGroups;
    void* slots = allocator->Allocate(sizeof(uint64_t) * total, "Ot::Jobs::PriorityJobQueue::Entry", 0, 8, 0);
    if (slots == nullptr)
        return fail();
    s->priorityQueue.slots = static_cast<uint64_t*>(slots);
    std::memset(slots, 0, sizeof(uint64_t) * total);
    s->priorityQueue.localSlots = local;
    s->priorityQueue.totalSlots = total;

    s->helpWhileWaiting = p.helpWhileWaiting;
    s->runJobsInline = p.runJobsInline;
    s->affinityWarning = p.affinityWarning;
    s->profiling = p.profiling;
    s->reserved = p.reserved;
    s->idleWaitMs = p.workerIdleWaitMs;
    m_scheduler = s;
    if (p.profilingCallback)
        AddProfilingCallback(p.profilingCallback, p.profilingContext);
    return s;
}

JobThreadSlot JobManager::AddThread(const JobThreadParameters& parameters)
{
    JobThreadSlot refused;
    JobSchedulerImpl* s = m_scheduler;
    if (s == nullptr || parameters.kind != 0)
        return refused;
    pthread_mutex_lock(&s->threadLock);
    LocalJobThread* t = nullptr;
    uint32_t slot = 0;
    for (; slot < JobManagerMaximumThreads; ++slot)
        if (!s->threads[slot].running)
        {
            t = &s->threads[slot];
            break;
        }
    if (t == nullptr)
    {
        pthread_mutex_unlock(&s->threadLock);
        return refused;
    }
    t->parameters = parameters;
    std::snprintf(t->name, sizeof t->name, "%s", parameters.name ? parameters.name : "");
    t->parameters.name = t->name;
    t->scheduler = s;
    t->context = AcquireContext(s, parameters.jobAffinityMask);
    if (t->context == nullptr)
    {
        pthread_mutex_unlock(&s->threadLock);
        return refused;
    }
    t->running = 1;
    t->started.Reset();
    t->stop.Reset();
    t->wakeNodes[0] = t->wakeNodes[1] = nullptr;

    ThreadParameters tp;
    ThreadParametersInit(tp);
    tp.stackSize = parameters.stackSize;
    tp.priority = parameters.priority;
    tp.processor = parameters.processor;
    tp.affinityMask = parameters.jobAffinityMask;
    tp.name = t->name;
    if (ThreadStartRunnable(t->thread, t, nullptr, &tp, GetDefaultRunnableRunFunction()) == 0)
    {
        t->running = 0;
        ReleaseContext(t->context);
        t->context = nullptr;
        pthread_mutex_unlock(&s->threadLock);
        return refused;
    }
    JobThreadSlot result;
    result.scheduler = s;
    result.slot = int32_t(slot);
    result.parameters = t->parameters;
    s->threadTable[slot] = result;
    pthread_mutex_unlock(&s->threadLock);
    return result;
}

void JobManager::AddDefaultThreads()
{
    uint32_t n = GetProcessorCount();
    n = n < 2 ? 2 : n > JobManagerMaximumThreads ? JobManagerMaximumThreads : n;
    for (uint32_t i = 0; i < n; ++i)
    {
        JobThreadParameters p;
        p.processor = int32_t(i);
        AddThread(p);
    }
}

uint32_t JobManager::GetThreadCount(uint32_t kind) const
{
    if (m_scheduler == nullptr || kind != 0)
        return 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < JobManagerMaximumThreads; ++i)
        n += m_scheduler->threads[i].running ? 1 : 0;
    return n;
}

JobThreadSlot JobManager::GetThreadParameters(uint32_t kind, uint32_t slot) const
{
    if (m_scheduler == nullptr || kind != 0 || slot >= JobManagerMaximumThreads)
        return JobThreadSlot{};
    return m_scheduler->threadTable[slot];
}

namespace
{
LocalJobThread* RunningThread(JobSchedulerImpl* s, uint32_t kind, uint32_t slot)
{
    if (s == nullptr || kind != 0 || slot >= JobManagerMaximumThreads || !s->threads[slot].running)
        return nullptr;
    return &s->threads[slot];
}
} // namespace

bool JobManager::WaitThreadStarted(uint32_t kind, uint32_t slot)
{
    LocalJobThread* t = RunningThread(m_scheduler, kind, slot);
    return t && BlockOn(m_scheduler, t->started);
}

void JobManager::RequestThreadStop(uint32_t kind, uint32_t slot)
{
    if (LocalJobThread* t = RunningThread(m_scheduler, kind, slot))
        t->stop.Signal();
}

bool JobManager::WaitThreadEnd(uint32_t kind, uint32_t slot)
{
    LocalJobThread* t = RunningThread(m_scheduler, kind, slot);
    if (t == nullptr)
        return false;
    ThreadWaitForEnd(t->thread, WaitForever);
    pthread_mutex_lock(&m_scheduler->threadLock);
    ThreadRelease(t->thread);
    t->running = 0;
    m_scheduler->threadTable[slot] = JobThreadSlot{};
    pthread_mutex_unlock(&m_scheduler->threadLock);
    return true;
}

ThreadHandle JobManager::GetThreadHandle(uint32_t kind, uint32_t slot) const
{
    LocalJobThread* t = RunningThread(m_scheduler, kind, slot);
    return t ? ThreadGetHandle(t->thread) : 0;
}

JobHandle& JobManager::AddJob(JobHandle& out, const JobDeclaration& d, uintptr_t a0, uintptr_t a1,
                              uintptr_t a2, uintptr_t a3)
{
    out = JobHandle();
    if (m_scheduler == nullptr)
        return out;
    const uintptr_t a[4] = {a0, a1, a2, a3};
    if (JobRecord* job = MakeJob(m_scheduler, d, a))
    {
        out = HandleAccess::Make(job);
        QueueJob(job);
    }
    return out;
}

JobHandle& JobManager::CreateJob(JobHandle& out, const JobDeclaration& d, uintptr_t a0, uintptr_t a1,
                                 uintptr_t a2, uintptr_t a3)
{
    out = JobHandle();
    if (m_scheduler == nullptr)
        return out;
    const uintptr_t a[4] = {a0, a1, a2, a3};
    out = HandleAccess::Make(MakeJob(m_scheduler, d, a));
    return out;
}

void JobManager::WaitIdle(WaitCallback callback, void* argument, int32_t sleepMs)
{
    JobSchedulerImpl* s = m_scheduler;
    if (s == nullptr)
        return;
    WaitUntil(
        s, [s] { return QueuesEmpty(s); }, NothingToSleepOn, callback, argument, sleepMs);
    BlockOn(s, s->active);
}

bool JobManager::RunOneJob(uint32_t mask)
{
    JobSchedulerImpl* s = m_scheduler;
    if (s == nullptr)
        return false;
    JobContext* own = (t_context && t_context->scheduler == s) ? t_context : nullptr;
    const uint32_t ownMask = own ? own->affinityMask : JobDefaultAffinity;
    if ((mask & ~ownMask) != 0 && s->affinityWarning == 1)
    {
        const uint64_t now = JobTimeNow();
        if (!s->warnedOnce || now - s->lastAffinityWarning >= TicksPerSecond)
        {
            s->warnedOnce = true;
            s->lastAffinityWarning = now;
            platform::DebugOutput("[WARNING]: JobManager running jobs with affinity more relaxed than the "
                                  "thread's target affinity.\n");
        }
    }
    JobContext* c = own ? own : AcquireContext(s, mask);
    if (c == nullptr)
        return false;
    const uint32_t saved = c->affinityMask;
    c->affinityMask = mask;
    const bool ran = RunOne(s, c, mask);
    c->affinityMask = saved;
    if (c != own)
        ReleaseContext(c);
    return ran;
}

void JobManager::WakeAllThreads(uint32_t kind)
{
    if (m_scheduler == nullptr || kind != 0)
        return;
    for (uint32_t i = 0; i < JobManagerMaximumThreads; ++i)
    {
        LocalJobThread& t = m_scheduler->threads[i];
        if (t.running && t.context)
            t.context->event.Signal();
    }
}

void JobManager::SetHelpWhileWaiting(bool on)
{
    if (m_scheduler)
        m_scheduler->helpWhileWaiting = on;
}
bool JobManager::GetHelpWhileWaiting() const
{
    return m_scheduler && m_scheduler->helpWhileWaiting;
}
void JobManager::SetRunInline(bool on)
{
    if (m_scheduler)
        m_scheduler->runJobsInline = on;
}
bool JobManager::GetRunInline() const
{
    return m_scheduler && m_scheduler->runJobsInline;
}
void JobManager::SetIdleWait(uint32_t ms)
{
    if (m_scheduler)
        m_scheduler->idleWaitMs = ms;
}
uint32_t JobManager::GetIdleWait() const
{
    return m_scheduler ? m_scheduler->idleWaitMs : 0;
}
void JobManager::SetProfiling(bool on)
{
    if (m_scheduler)
        m_scheduler->profiling = on;
}
bool JobManager::GetProfiling() const
{
    return m_scheduler && m_scheduler->profiling;
}

void JobManager::AddProfilingCallback(ProfilingCallback function, void* context)
{
    JobSchedulerImpl* s = m_scheduler;
    if (s == nullptr || function == nullptr)
        return;
    auto* e = static_cast<ProfilingCallbackEntry*>(s->allocator->Allocate(
        sizeof(ProfilingCallbackEntry), "Ot::Jobs::Detail::ProfilingCallbackList::Entry", 0, 8, 0));
    if (e == nullptr)
        return;
    e->function = function;
    e->context = context;
    e->next = nullptr;
    pthread_mutex_lock(&s->threadLock);
    ProfilingCallbackEntry** tail = &s->profilingCallbacks;
    while (*tail)
        tail = &(*tail)->next;
    *tail = e;
    pthread_mutex_unlock(&s->threadLock);
}

void JobManager::FlushProfiling()
{
    if (m_scheduler)
        FlushProfilingRecords(m_scheduler);
}

void JobManager::Shutdown()
{
    JobSchedulerImpl* s = m_scheduler;
    if (s == nullptr)
        return;
    for (uint32_t i = 0; i < JobManagerMaximumThreads; ++i)
        if (s->threads[i].running)
            s->threads[i].stop.Signal();
    for (uint32_t i = 0; i < JobManagerMaximumThreads; ++i)
        if (s->threads[i].running)
            WaitThreadEnd(0, i);
    IAllocator* allocator = s->allocator;
    allocator->Free(s->priorityQueue.slots, sizeof(uint64_t) * s->priorityQueue.totalSlots);
    for (uint32_t i = 0; i < JobManagerMaximumThreads; ++i)
        s->threads[i].~LocalJobThread();
    allocator->Free(s->threads, sizeof(LocalJobThread) * JobManagerMaximumThreads);
    pthread_mutex_destroy(&s->threadLock);
    for (ProfilingCallbackEntry* e = s->profilingCallbacks; e;)
    {
        ProfilingCallbackEntry* next = e->next;
        allocator->Free(e, sizeof *e);
        e = next;
    }
    s->contextPool.Destroy();
    s->nodePool.Destroy();
    s->profilingPool.Destroy();
    s->jobPool.Destroy();
    s->~JobSchedulerImpl();
    allocator->Free(s, sizeof(JobSchedulerImpl));
    m_scheduler = nullptr;
}

void JobManager::DumpQueues()
{
    JobSchedulerImpl* s = m_scheduler;
    if (s == nullptr)
        return;
    char line[256];
    platform::DebugOutput("normal local\n");
    int position = 1;
    for (uint32_t index = WordLow(AtomicRead64(&s->normalQueue.head)); index != 0;)
    {
        auto* job = static_cast<JobRecord*>(FixedPool::FromIndex(index));
        std::snprintf(line, sizeof line,
                      "%3d 0x%016" PRIx64 " 0x%08" PRIxPTR " 0x%08" PRIxPTR " 0x%08" PRIxPTR " 0x%08" PRIxPTR
                      " 0x%08" PRIxPTR "\n",
                      position++, job->jobKey,
                      reinterpret_cast<uintptr_t>(job->entry ? reinterpret_cast<void*>(job->entry)
                                                             : reinterpret_cast<void*>(job->contextEntry)),
                      job->arguments[0], job->arguments[1], job->arguments[2], job->arguments[3]);
        platform::DebugOutput(line);
        index = AtomicRead(&job->element.link);
    }
    platform::DebugOutput("priority local\n");
    position = 1;
    for (uint32_t i = 0; i < s->priorityQueue.totalSlots; ++i)
    {
        const uint64_t w = AtomicRead64(&s->priorityQueue.slots[i]);
        if (w == 0)
            continue;
        auto* job = static_cast<JobRecord*>(FixedPool::FromIndex(SlotRecord(w)));
        std::snprintf(line, sizeof line,
                      "%3d 0x%016" PRIx64 " 0x%08" PRIxPTR " 0x%08" PRIxPTR " 0x%08" PRIxPTR " 0x%08" PRIxPTR
                      " 0x%08" PRIxPTR " [%d]\n",
                      position++, job->jobKey,
                      reinterpret_cast<uintptr_t>(job->entry ? reinterpret_cast<void*>(job->entry)
                                                             : reinterpret_cast<void*>(job->contextEntry)),
                      job->arguments[0], job->arguments[1], job->arguments[2], job->arguments[3],
                      int(SlotSequence(w)));
        platform::DebugOutput(line);
    }
}
} // namespace Ot::Jobs

// ---- tokens, counters, workers -----------------------------------------------------------------

void FireToken(const Ot::Jobs::Token& token)
{
    if (token.kind == JobTokenReleaseHold)
    {
        if (token.a)
            ReleaseHold(reinterpret_cast<JobRecord*>(token.a), token.key);
        return;
    }
    if (token.counter)
    {
        // Only the firing that brings the counter to 0 acts; a counter at 0 acts at once.
        uint32_t v = AtomicRead(token.counter);
        while (v != 0)
        {
            if (AtomicCompareAndSwap(token.counter, v, v - 1))
            {
                if (v != 1)
                    return;
                break;
            }
            v = AtomicRead(token.counter);
        }
    }
    switch (token.kind)
    {
    case JobTokenCall:
        if (token.a)
            reinterpret_cast<TokenFunction>(token.a)(token.b);
        break;
    case JobTokenStore32:
        if (token.b)
            AtomicWrite(reinterpret_cast<uint32_t*>(token.b), uint32_t(token.a));
        break;
    case JobTokenStoreWord:
        if (token.b)
            __atomic_store_n(reinterpret_cast<uintptr_t*>(token.b), token.a, __ATOMIC_SEQ_CST);
        break;
    default:
        break;
    }
}

namespace Ot::Jobs::Detail
{
void ActiveCounter::AddContinuationNode(ContinuationNode* node)
{
    const uint32_t sequence = m_idle.Sequence();
    if (AtomicRead(&m_count) == 0)
        FireContinuationNode(node);
    else
        m_idle.HangConditional(node, sequence);
}

void ActiveCounter::Increment()
{
    AtomicIncrement(&m_count);
}

void ActiveCounter::Decrement()
{
    if (AtomicDecrement(&m_count) == 1)
        m_idle.Fire();
}

int32_t ActiveCounter::Count() const
{
    return AtomicRead(&m_count);
}

uint32_t LocalJobThread::Run(void*)
{
    JobSchedulerImpl* s = scheduler;
    JobContext* c = context;
    started.Signal();
    c->affinityMask = parameters.jobAffinityMask;
    s->active.Increment();
    if (ContinuationNode* quitNode = AcquireNode(s, QuitNode, c, 0))
        stop.AddContinuationNode(quitNode);
    else
        AtomicWrite(&c->quit, 1u);

    ContinuationList* lists[2] = {&s->priorityQueue.wake, &s->normalQueue.wake};
    while (AtomicRead(&c->quit) == 0)
    {
        if (JobRecord* job = PickJob(s, c->affinityMask))
        {
            // Woken for work and work is left: hand the wake-up on to one more sleeper before
            // running this job; that one does the same, so a burst draws as many workers as it
            // keeps busy and no more.
            if (StopWaking(s, *this) && !QueuesEmpty(s))
                WakeSleepers(s, 1);
            RunJob(s, c, job);
            continue;
        }
        // Nothing queued: the sleepers signalled with this one stay asleep until a push finds
        // them (WakeSleepers) or their idle wait ends, rather than all waking to find nothing.
        // A worker does not look again before it sleeps: every idle look is processor time the
        // frame pays for many times over, and the wake lists bring it back when there is work.
        StopWaking(s, *this);
        for (int i = 0; i < 2; ++i)
        {
            // A node that has not fired yet stays; a fired one is replaced.
            if (wakeNodes[i] && ContinuationNodeSequence(wakeNodes[i]) == wakeSequences[i])
                continue;
            wakeNodes[i] = AcquireNode(s, SignalEventNode, c, uintptr_t(this - s->threads));
            if (wakeNodes[i])
            {
                wakeSequences[i] = ContinuationNodeSequence(wakeNodes[i]);
                lists[i]->Push(wakeNodes[i]);
            }
        }
        // A job queued before the wake nodes were hung would otherwise wait for the time-out.
        if (!QueuesEmpty(s))
            continue;
        FlushProfilingRecords(s);
        s->active.Decrement();
        c->event.Wait(s->idleWaitMs);
        // A mark left from a wake-up this worker no longer waits for would draw a waker to it.
        __atomic_fetch_and(&s->sleepersToWake, ~(uint32_t(1) << (this - s->threads)), __ATOMIC_ACQ_REL);
        s->active.Increment();
        c->event.Reset();
    }
    StopWaking(s, *this);
    s->active.Decrement();
    for (int i = 0; i < 2; ++i)
        if (wakeNodes[i])
            CancelContinuationNode(wakeNodes[i], wakeSequences[i]);
    wakeNodes[0] = wakeNodes[1] = nullptr;
    __atomic_store_n(&context, nullptr, __ATOMIC_RELEASE);
    ReleaseContext(c);
    // The manager destroys its pools once its workers have ended.
    FixedPool::FlushThreadCache();
    return 0;
}

GatheredPush::GatheredPush(JobSchedulerImpl* scheduler) : m_scheduler(scheduler)
{
    if (t_gathering == nullptr && scheduler != nullptr)
    {
        m_open = true;
        t_gathering = this;
    }
}

void GatheredPush::Add(JobRecord* job)
{
    if (m_front == nullptr)
        m_back = job; // its link gets the old head when the chain is pushed
    else
        AtomicWrite(&job->element.link, m_front->element.self);
    m_front = job;
}

GatheredPush::~GatheredPush()
{
    if (!m_open)
        return;
    t_gathering = nullptr;
    if (m_front == nullptr)
        return;
    NormalPushChain(m_scheduler->normalQueue, m_front, m_back);
    WakeForNormalQueue(m_scheduler);
}
} // namespace Ot::Jobs::Detail
