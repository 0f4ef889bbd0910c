#pragma once
// The scheduler's inner records. Only the job manager's own sources and its tests include this.
#include "core/jobs/job_manager.h"
#include "core/jobs/job_pool.h"
#include "core/threads/thread.h"

#include <pthread.h>

namespace Ot::Jobs::Detail
{
// Job flags.
constexpr uint32_t JobFlagPriorityQueue = 2;
constexpr uint32_t JobFlagWithContext = 8;
constexpr uint32_t JobFlagUnsupported = 16;

struct JobRecord
{
    PoolElement element; // link: pool free list, or the normal stack while queued there
    ContinuationList completion;
    ContinuationList start;
    JobSchedulerImpl* owner;
    ProfilingRecord* profiling;
    JobEntry entry;
    JobContextEntry contextEntry;
    uint32_t flags;
    int32_t pending; // holds that keep the job from being queued, and the run hold
    uint32_t runCounter;
    uintptr_t arguments[4];
    uint64_t jobKey;      // {start sequence when handed out, record index}
    uint64_t releaserKey; // key of the node or token that released the last hold
    uint16_t queueSequence;
    uint8_t priority;
    uint8_t affinity;
};

struct RunFrame
{
    JobRecord* job;
    ProfilingRecord* profiling;
    RunFrame* previous;
    JobSchedulerImpl* scheduler;
    bool yield; // the entry called ContinueWith
};

// Priority-queue slot word: {record index, affinity, priority, queue sequence}.
constexpr uint64_t PackSlot(uint32_t record, uint8_t affinity, uint8_t priority, uint16_t sequence)
{
    return uint64_t(record) | (uint64_t(affinity) << 32) | (uint64_t(priority) << 40) |
           (uint64_t(sequence) << 48);
}
constexpr uint32_t SlotRecord(uint64_t w)
{
    return uint32_t(w);
}
constexpr uint8_t SlotAffinity(uint64_t w)
{
    return uint8_t(w >> 32);
}
constexpr uint8_t SlotPriority(uint64_t w)
{
    return uint8_t(w >> 40);
}
constexpr uint16_t SlotSequence(uint64_t w)
{
    return uint16_t(w >> 48);
}

struct PriorityJobQueue
{
    uint64_t* slots = nullptr;
    uint32_t localSlots = 0;
    uint32_t totalSlots = 0;
    // The words every thread hammers each sit on a cache line of their own.
    alignas(64) uint32_t count = 0;
    uint32_t rotor = 0;
    uint32_t newestSequence = 0;
    alignas(64) ContinuationList wake;
};

struct NormalJobQueue
{
    alignas(64) uint64_t head = 0; // {record index, change counter}
    alignas(64) ContinuationList wake;
};

// Counts the workers looking for or running work; its list fires when the count drops to 0.
class ActiveCounter : public IWaitable
{
public:
    void AddContinuationNode(ContinuationNode* node) override;
    void Increment();
    void Decrement();
    int32_t Count() const;

private:
    int32_t m_count = 0;
    ContinuationList m_idle;
};

struct ProfilingCallbackEntry
{
    ProfilingCallbackEntry* next;
    ProfilingCallback function;
    void* context;
};

class LocalJobThread : public ThreadRunnable
{
public:
    ~LocalJobThread() override = default;
    uint32_t Run(void* context) override;

    uint8_t running = 0;
    SignalWaitable started;
    SignalWaitable stop;
    Thread thread;
    JobSchedulerImpl* scheduler = nullptr;
    JobContext* context = nullptr;
    JobThreadParameters parameters;
    char name[64] = {};
    ContinuationNode* wakeNodes[2] = {};
    uint32_t wakeSequences[2] = {};
    uint32_t wakingCounted = 0; // 1 while counted in the scheduler's wakingWorkers
};
// While one is open on a thread, the jobs for the normal stack of its scheduler that the thread
// queues are gathered, and go on the stack in one exchange, in the order single pushes would
// have left them, when it closes: a batch add releases all its jobs under one. Jobs for the
// priority queue and other schedulers' jobs are queued at once as always. One inside another
// on the same thread leaves the gathering to the outer one.
class GatheredPush
{
public:
    explicit GatheredPush(JobSchedulerImpl* scheduler);
    ~GatheredPush();
    GatheredPush(const GatheredPush&) = delete;
    GatheredPush& operator=(const GatheredPush&) = delete;

    bool Gathers(const JobSchedulerImpl* scheduler) const { return scheduler == m_scheduler; }
    void Add(JobRecord* job);

private:
    JobSchedulerImpl* m_scheduler;
    bool m_open = false;
    JobRecord* m_front = nullptr; // the job queued last, the stack's new head
    JobRecord* m_back = nullptr;  // the job queued first, which will lead to the old head
};
} // namespace Ot::Jobs::Detail

class JobSchedulerImpl
{
public:
    IAllocator* allocator = nullptr;
    Ot::Jobs::JobManager* manager = nullptr;
    Ot::Jobs::Detail::PriorityJobQueue priorityQueue;
    Ot::Jobs::Detail::NormalJobQueue normalQueue;
    Ot::Jobs::Detail::FixedPool jobPool;
    Ot::Jobs::Detail::FixedPool profilingPool;
    Ot::Jobs::Detail::FixedPool nodePool;
    Ot::Jobs::Detail::FixedPool contextPool;
    alignas(64) uint32_t jobCounter = 0;
    alignas(64) Ot::Jobs::Detail::ActiveCounter active;
    // Workers whose wake-up was signalled while they slept and who still wait for the kernel to
    // wake them (bit = thread slot): the signaller wakes one, each woken worker that finds work
    // left after its pick one more.
    alignas(64) uint32_t sleepersToWake = 0;
    // Workers woken for work that have not yet picked a job or found none: while two are on
    // their way, a push wakes nobody, since they hand the wake-up on.
    alignas(64) uint32_t wakingWorkers = 0;
    alignas(64) Ot::Jobs::JobThreadSlot threadTable[Ot::Jobs::JobManagerMaximumThreads];
    bool helpWhileWaiting = false;
    bool runJobsInline = false;
    uint32_t affinityWarning = 0;
    bool profiling = false;
    Ot::Jobs::Detail::ProfilingCallbackEntry* profilingCallbacks = nullptr;
    pthread_mutex_t threadLock;
    uint32_t idleWaitMs = 33;
    uint32_t reserved = 20;
    Ot::Jobs::Detail::LocalJobThread* threads = nullptr;
    alignas(8) uint64_t pendingProfiling = 0; // {record index, change counter}
    uint64_t lastAffinityWarning = 0;
    bool warnedOnce = false;
};
