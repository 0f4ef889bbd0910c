#pragma once
#include "core/jobs/auto_reset_event.h"
#include "core/jobs/continuation.h"
#include "core/jobs/job_declaration.h"
#include "core/threads/os_thread.h"

#include <cstdint>

class IAllocator;
class JobSchedulerImpl;
struct JobSchedulerParameters;

namespace Ot::Jobs
{
class JobBatch;
class JobManager;
struct ProfilingRecord;
struct HandleAccess;

namespace Detail
{
struct JobRecord;
struct RunFrame;
class LocalJobThread;
} // namespace Detail

// Dependency and continuation modes.
constexpr uint32_t JobWaitStart = 0;
constexpr uint32_t JobWaitComplete = 1;

// Wait steps: the callback's result 0 ends the wait, 2 (also the result of no callback) yields.
using WaitCallback = int32_t (*)(void* argument);
using ProfilingCallback = void (*)(const ProfilingRecord* records, uint32_t count, void* context);

// A plain value naming one run of a job. Done when empty, or once the job's completion sequence
// has moved past the one the handle was made with, even after the record serves another job.
class JobHandle : public IWaitable
{
public:
    JobHandle() = default;
    JobHandle(const JobHandle&) = default;
    JobHandle& operator=(const JobHandle&) = default;
    ~JobHandle() = default;

    bool IsValid() const { return m_job != nullptr; }
    bool IsDone() const;

    // Queues a job made by CreateJob at once.
    void Submit();
    // Mode JobWaitComplete waits for the given jobs' completion, any other mode for their start.
    // Handles whose jobs are already past that point (or empty) release their hold at once.
    void AddDependencies(const JobHandle* const* handles, uint32_t count, uint32_t mode);
    void AddDependencies(const JobHandle* handles, uint32_t count, uint32_t mode);
    void AddDependency(const JobHandle& handle, uint32_t mode = JobWaitComplete);
    // A job made by CreateJob starts once the other job has finished (at once when it has).
    void StartAfter(const JobHandle& other) { AddDependency(other, JobWaitComplete); }
    // The job also waits until the object fires the node it is handed.
    void AddExternalDependency(IWaitable& object);
    // One more hold on the job; firing the token releases it. A kind-0 token for a done handle.
    Token CreateFence();
    // Fires the token when the job completes (JobWaitComplete) or starts, or at once when it
    // already has.
    void AddContinuation(const Token& token, uint32_t mode);

    // Yields (sleepMs -1, no callback) or sleeps until done.
    void Wait(WaitCallback callback = nullptr, void* argument = nullptr, int32_t sleepMs = -1) const;
    // Blocks on a semaphore until the job completes.
    void WaitBlocking() const;

    void AddContinuationNode(ContinuationNode* node) override;

    Detail::JobRecord* Record() const { return m_job; }
    uint32_t Sequence() const { return m_sequence; }

private:
    friend class JobManager;
    friend class JobContext;
    friend struct HandleAccess;
    Detail::JobRecord* m_job = nullptr;
    uint32_t m_sequence = 0;
    uint32_t m_reserved = 0;
};

// What a worker (or a thread borrowing one) runs jobs with; entries with context receive it.
class JobContext
{
public:
    JobHandle& AddJob(JobHandle& out, const JobDeclaration& declaration, const uintptr_t arguments[4]);
    JobHandle& AddJob(JobHandle& out, const JobDeclaration& declaration, uintptr_t a0, uintptr_t a1,
                      uintptr_t a2, uintptr_t a3);
    JobHandle& CreateJob(JobHandle& out, const JobDeclaration& declaration, const uintptr_t arguments[4]);
    // Re-declares the job running on this context: once the entry returns, the same record runs
    // again with the new declaration; handles to it become done only after that run.
    JobHandle& ContinueWith(JobHandle& out, const JobDeclaration& declaration, uintptr_t a0 = 0,
                            uintptr_t a1 = 0, uintptr_t a2 = 0, uintptr_t a3 = 0);
    bool RunOneJob();

    uint32_t GetAffinityMask() const { return affinityMask; }
    JobSchedulerImpl* GetScheduler() const { return scheduler; }

    // Pooled state; the scheduler fills it when it hands the context out.
    Detail::PoolElement element;
    JobSchedulerImpl* scheduler;
    uint32_t affinityMask;
    Detail::RunFrame* frame;
    uint32_t quit;
    AutoResetEvent event;
};

// One worker's set-up.
struct JobThreadParameters
{
    uint32_t kind = 0; // only kind 0 is accepted
    uint32_t stackSize = 0;
    int32_t priority = 0;
    int32_t processor = -1;
    uint32_t jobAffinityMask = JobDefaultAffinity;
    const char* name = "Job Manager - Job Thread";
    JobDeclaration reserved[2];
};
void JobThreadParametersInit(JobThreadParameters& parameters);

struct JobThreadSlot
{
    JobSchedulerImpl* scheduler = nullptr;
    int32_t slot = -1;
    JobThreadParameters parameters;
};

// What one run of a job cost, in counter ticks (nanoseconds).
struct ProfilingRecord
{
    Detail::PoolElement element;
    uint64_t creationTime;
    uint64_t startTime;
    uint64_t endTime;
    uint64_t jobKey;
    uint64_t releaserKey;
    ThreadHandle thread;
    JobDeclaration declaration;
    uint32_t processor;
};

constexpr uint32_t JobManagerMaximumThreads = 32;

// The program keeps two of these; each owns one scheduler once CreateScheduler succeeds.
class JobManager
{
public:
    JobManager();
    ~JobManager();
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    // Null when the scheduler's memory cannot be had (or one exists already).
    JobSchedulerImpl* CreateScheduler(const ::JobSchedulerParameters& parameters);
    JobSchedulerImpl* GetScheduler() const { return m_scheduler; }

    // Slot -1 and default parameters when the kind is not 0 or all 32 threads run.
    JobThreadSlot AddThread(const JobThreadParameters& parameters);
    // One thread per processor, at least 2, each on the processor of its index.
    void AddDefaultThreads();
    uint32_t GetThreadCount(uint32_t kind) const;
    JobThreadSlot GetThreadParameters(uint32_t kind, uint32_t slot) const;
    bool WaitThreadStarted(uint32_t kind, uint32_t slot);
    void RequestThreadStop(uint32_t kind, uint32_t slot);
    bool WaitThreadEnd(uint32_t kind, uint32_t slot);
    ThreadHandle GetThreadHandle(uint32_t kind, uint32_t slot) const;

    // The handle is empty when the manager has no scheduler (the job is not made).
    JobHandle& AddJob(JobHandle& out, const JobDeclaration& declaration, uintptr_t a0 = 0, uintptr_t a1 = 0,
                      uintptr_t a2 = 0, uintptr_t a3 = 0);
    JobHandle& CreateJob(JobHandle& out, const JobDeclaration& declaration, uintptr_t a0 = 0,
                         uintptr_t a1 = 0, uintptr_t a2 = 0, uintptr_t a3 = 0);

    JobHandle& AddJobBatch(JobHandle& out, JobBatch& batch);
    // The batches lie next to each other; any of them may depend on any other.
    void AddJobBatches(JobBatch* batches, uint32_t count);
    // The root and every batch reachable through predecessor and successor links, at most 1,024;
    // false (and nothing added) when the graph is larger.
    bool AddJobBatchGraph(JobBatch& root);

    // Waits until both queues are empty, then until no worker is active.
    void WaitIdle(WaitCallback callback = nullptr, void* argument = nullptr, int32_t sleepMs = -1);
    bool RunOneJob(uint32_t mask);
    void WakeAllThreads(uint32_t kind);

    void SetHelpWhileWaiting(bool on);
    bool GetHelpWhileWaiting() const;
    void SetRunInline(bool on);
    bool GetRunInline() const;
    void SetIdleWait(uint32_t ms);
    uint32_t GetIdleWait() const;
    void SetProfiling(bool on);
    bool GetProfiling() const;
    void AddProfilingCallback(ProfilingCallback function, void* context);
    void FlushProfiling();

    // Stops every worker, frees the scheduler and everything it holds.
    void Shutdown();
    void DumpQueues();

private:
    JobSchedulerImpl* m_scheduler = nullptr;
    bool m_profiling = true;
    uint32_t m_reserved = 100;
    uint32_t m_idleWait = 1;
    ProfilingCallback m_profilingCallback = nullptr;
    void* m_profilingContext = nullptr;
};

// Wait until at least one / every element is done, one wait step at a time.
void WaitAny(const JobBatch* batches, uint32_t count, WaitCallback callback, void* argument, int32_t sleepMs);
void WaitAny(const JobBatch* const* batches, uint32_t count, WaitCallback callback, void* argument,
             int32_t sleepMs);
void WaitAny(const JobHandle* handles, uint32_t count, WaitCallback callback, void* argument,
             int32_t sleepMs);
void WaitAny(const JobHandle* const* handles, uint32_t count, WaitCallback callback, void* argument,
             int32_t sleepMs);
void WaitAll(const JobBatch* batches, uint32_t count, WaitCallback callback, void* argument, int32_t sleepMs);
void WaitAll(const JobBatch* const* batches, uint32_t count, WaitCallback callback, void* argument,
             int32_t sleepMs);
void WaitAll(const JobHandle* handles, uint32_t count, WaitCallback callback, void* argument,
             int32_t sleepMs);
void WaitAll(const JobHandle* const* handles, uint32_t count, WaitCallback callback, void* argument,
             int32_t sleepMs);

// The context of the job running on the calling thread, null outside jobs.
JobContext* CurrentJobContext();

// Time in counter ticks as the job manager reads it; tests install their own (null restores).
using JobTimeSource = uint64_t (*)();
void SetJobTimeSource(JobTimeSource source);
uint64_t JobTimeNow();
} // namespace Ot::Jobs

struct JobSchedulerParameters
{
    IAllocator* allocator = nullptr; // null: the job allocator
    bool helpWhileWaiting = false;
    bool runJobsInline = false;
    uint32_t affinityWarning = 0;
    bool profiling = false;
    Ot::Jobs::ProfilingCallback profilingCallback = nullptr;
    void* profilingContext = nullptr;
    uint32_t priorityQueueLocalSlots = 128;
    uint32_t priorityQueueNormalGroups = 0; // groups of 16 slots
    uint32_t reserved = 20;                 // stored and reported only
    uint32_t workerIdleWaitMs = 33;
};
void JobSchedulerParametersInit(JobSchedulerParameters& parameters);

// The process-wide allocator of schedulers, pools and list nodes. Setting returns the previous one.
IAllocator* SetJobAllocator(IAllocator* allocator);
IAllocator* GetJobAllocator();

// Asked after 8 s of waiting and 12 s of a full priority queue; false gives up.
using JobStallCallback = bool (*)(void* context);
void SetStallCallback(JobStallCallback callback, void* context);
