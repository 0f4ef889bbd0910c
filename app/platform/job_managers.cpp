/*
 * Starts and stops two job managers that share one allocator built over the caller's block. A
 * start pins the calling thread, installs the allocator, creates both schedulers and then adds the
 * threads that PlanJobThreads derives from the processor survey. A stop shuts the managers down
 * before the allocator and puts the previous allocator back.
 */
#include "app/platform/job_managers.h"

#include "app/platform/processor_info.h"
#include "core/memory/memory_heap.h"
#include "core/threads/thread.h"

#include <new>
#include <sched.h>

// Counts the main manager's threads only; the second manager's thread is not included.
uint32_t JobManagerThreadCount = 0;

namespace
{
JobThreadPinning g_pinning;
bool g_pinningSet = false;

// The job allocator lives as long as the managers of one lifetime; it is built in place so that
// it never needs the heap of its own.
alignas(HeapOwningAllocator) unsigned char g_allocatorStorage[sizeof(HeapOwningAllocator)];
// Null until the first start. After that the object stays built, and later starts and stops only
// call its Init and Shutdown.
HeapOwningAllocator* g_allocator = nullptr;
IAllocator* g_previousAllocator = nullptr;

void ApplyMask(pid_t thread, uint64_t mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (uint32_t i = 0; i < 64; ++i)
        if (mask & (uint64_t(1) << i))
            CPU_SET(i, &set);
    // Best effort: a mask naming processors the system lacks is refused and changes nothing.
    sched_setaffinity(thread, sizeof set, &set);
}

void SystemPinCurrent(int32_t idealProcessor, uint64_t mask)
{
    SetCurrentThreadProcessor(idealProcessor);
    // For sched_setaffinity, thread 0 means the calling thread.
    ApplyMask(0, mask);
}

void SystemSetThreadMask(ThreadHandle thread, uint64_t mask)
{
    const uint32_t id = GetThreadId(thread);
    if (id != 0)
        ApplyMask(pid_t(id), mask);
}

JobThreadPinning CurrentPinning()
{
    return g_pinningSet ? g_pinning : SystemJobThreadPinning();
}

uint64_t Bit(uint32_t index)
{
    // Indexes above 63 share the top bit, because shifting a 64-bit value by 64 or more is
    // undefined.
    return uint64_t(1) << (index < 63 ? index : 63);
}
} // namespace

JobThreadPinning SystemJobThreadPinning()
{
    JobThreadPinning p;
    p.pinCurrentThread = SystemPinCurrent;
    p.setThreadMask = SystemSetThreadMask;
    return p;
}

void SetJobThreadPinning(const JobThreadPinning* pinning)
{
    // The table is copied, so the caller's need not outlive the call; null returns to the system
    // functions.
    g_pinningSet = pinning != nullptr;
    if (pinning)
        g_pinning = *pinning;
}

JobThreadPlan PlanJobThreads(uint32_t logical, uint32_t processors)
{
    JobThreadPlan plan;
    const uint32_t p = processors ? processors : 1;
    // Signed, so that 0 logical processors gives -1 and not a huge count. Counts of 0 and 1 yield
    // one worker, 2 and 3 yield two, and 4 yields three.
    int64_t w = int64_t(logical) - 1;
    if (w < 1)
        w = 1;
    else if (w == 1)
        w = 2;
    else if (w > int64_t(JobManagerMaximumWorkers))
        w = JobManagerMaximumWorkers;
    plan.workerCount = uint32_t(w);
    for (uint32_t i = 0; i < plan.workerCount; ++i)
    {
        JobThreadPlacementEntry& e = plan.workers[i];
        e.idealProcessor = int32_t(i + 1);
        e.priority = (p < 3 && i > 0) ? 1 : 0;
        // With four processors and three workers the masks are bits 1, 2 and 3, so the last worker
        // shares bit 3 with the second manager's thread.
        e.affinityMask = Bit(i + 1 < p - 1 ? i + 1 : p - 1);
    }
    plan.second.idealProcessor = int32_t(plan.workerCount + 1);
    plan.second.priority = p < 3 ? 2 : 1;
    plan.second.affinityMask = Bit(p - 1);
    return plan;
}

bool StartJobManagers(Ot::Jobs::JobManager& main, Ot::Jobs::JobManager& second, void* block, uint32_t size)
{
    const JobThreadPinning pinning = CurrentPinning();
    if (pinning.pinCurrentThread)
        pinning.pinCurrentThread(0, 1);

    if (g_allocator == nullptr)
        g_allocator = new (g_allocatorStorage) HeapOwningAllocator();
    if (!g_allocator->Init(block, size))
        return false;
    g_previousAllocator = SetJobAllocator(g_allocator);

    JobSchedulerParameters parameters;
    JobSchedulerParametersInit(parameters);
    if (main.CreateScheduler(parameters) == nullptr || second.CreateScheduler(parameters) == nullptr)
    {
        // Either scheduler may be missing here; the ordinary stop handles both managers and
        // restores the allocator.
        StopJobManagers(main, second);
        return false;
    }

    const ProcessorSurvey survey = SurveyProcessors(CurrentProcessorTopology());
    const JobThreadPlan plan = PlanJobThreads(survey.logicalProcessors, survey.processorCount);
    for (uint32_t i = 0; i < plan.workerCount; ++i)
    {
        Ot::Jobs::JobThreadParameters tp;
        Ot::Jobs::JobThreadParametersInit(tp);
        tp.processor = plan.workers[i].idealProcessor;
        tp.priority = plan.workers[i].priority;
        const Ot::Jobs::JobThreadSlot slot = main.AddThread(tp);
        if (slot.slot >= 0 && pinning.setThreadMask)
            pinning.setThreadMask(main.GetThreadHandle(0, uint32_t(slot.slot)), plan.workers[i].affinityMask);
    }
    Ot::Jobs::JobThreadParameters tp;
    Ot::Jobs::JobThreadParametersInit(tp);
    tp.processor = plan.second.idealProcessor;
    tp.priority = plan.second.priority;
    const Ot::Jobs::JobThreadSlot slot = second.AddThread(tp);
    if (slot.slot >= 0 && pinning.setThreadMask)
        pinning.setThreadMask(second.GetThreadHandle(0, uint32_t(slot.slot)), plan.second.affinityMask);

    // Asked of the manager, not taken from the plan, since a worker that gets a negative slot is
    // skipped without failing the start.
    JobManagerThreadCount = main.GetThreadCount(0);
    return true;
}

void StopJobManagers(Ot::Jobs::JobManager& main, Ot::Jobs::JobManager& second)
{
    second.Shutdown();
    main.Shutdown();
    JobManagerThreadCount = 0;
    if (g_allocator)
    {
        // An allocator that someone else has installed since the start is left in place.
        if (GetJobAllocator() == g_allocator)
            SetJobAllocator(g_previousAllocator);
        g_previousAllocator = nullptr;
        g_allocator->Shutdown();
    }
}
