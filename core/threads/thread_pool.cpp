/*
 * Runs queued jobs in first-in, first-out order on worker threads that start as demand grows and
 * leave after sitting idle. Queue appends a job, starts another worker if the present ones look
 * occupied, and signals the condition on which idle workers wait. Worker takes jobs off the head
 * and runs them with m_mutex released, so jobs can overlap and finish out of order. The list, the
 * thread entries and the counters are shared under m_mutex, and the methods ending in Locked
 * expect the caller to hold it. Init must succeed before jobs are accepted, and Shutdown ends that
 * for good.
 */
#include "core/threads/thread_pool.h"

#include "core/threads/atomics.h"
#include "core/threads/thread_memory.h"

#include <algorithm>

void ThreadPoolParametersInit(ThreadPoolParameters& p)
{
    p = ThreadPoolParameters{};
    ThreadParametersInit(p.threadParameters);
}

ThreadPool::~ThreadPool()
{
    if (m_initialised && !m_shutDown)
        Shutdown(ThreadPoolWaitDrained, WaitForever);
}

ThreadPool* ThreadPool::Create()
{
    return ThreadLibraryNew<ThreadPool>();
}

void ThreadPool::Destroy(ThreadPool* pool)
{
    ThreadLibraryDelete(pool);
}

bool ThreadPool::Init(const ThreadPoolParameters& parameters)
{
    if (m_initialised)
        return false;
    m_parameters = parameters;
    ThreadPoolParameters& p = m_parameters;
    // The clamping order matters, as each limit relies on the one before. With maximum 4, minimum
    // 6 and initial 0, the minimum becomes 4 and then the initial count becomes 4.
    p.maximumCount = std::min(p.maximumCount, ThreadPoolMaximumThreads);
    p.minimumCount = std::min(p.minimumCount, p.maximumCount);
    p.initialCount = std::min(std::max(p.initialCount, p.minimumCount), p.maximumCount);
    const uint32_t processors = std::min(GetProcessorCount(), 32u);
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. Eight processors give
    // 0xFF, so a mask of 0x100 matches none and is replaced by all ones, which StartEntryLocked
    // takes as no restriction.
    const uint32_t existing = processors >= 32 ? 0xFFFFFFFFu : (1u << processors) - 1;
    if ((p.processorMask & existing) == 0)
        p.processorMask = 0xFFFFFFFFu;
    if (!ConditionInit(m_condition, nullptr) || !MutexInit(m_mutex, nullptr, true))
        return false;
    m_initialised = true;
    MutexLock(m_mutex);
    SetThreadCountLocked(p.initialCount);
    MutexUnlock(m_mutex);
    return true;
}

// Spreads workers over the allowed processors, resuming the search after the last bit used. With
// mask 0x5 and m_rotate 0, successive starts pick 0, 2, then 0 again. An explicit processor in the
// thread parameters is left alone.
bool ThreadPool::StartEntryLocked(Entry& e)
{
    ThreadParameters tp = m_parameters.threadParameters;
    if ((tp.processor == -1 || tp.processor == -2) && m_parameters.processorMask != 0xFFFFFFFFu)
    {
        for (uint32_t i = 0; i < 32; ++i)
        {
            const uint32_t bit = (m_rotate + i) % 32;
            if (m_parameters.processorMask & (1u << bit))
            {
                m_rotate = bit + 1;
                tp.processor = int32_t(bit % GetProcessorCount());
                break;
            }
        }
    }
    // The entry is filled in before the start because the new thread reads it. Worker first waits
    // for the mutex the caller holds, so it sees the counts only once they are updated.
    e.busy = 0;
    e.quit = 0;
    e.jobId = 0;
    e.owner = this;
    return ThreadStart(e.thread, Worker, &e, &tp, GetDefaultThreadRunFunction()) != 0;
}

void ThreadPool::SetThreadCountLocked(uint32_t count)
{
    count = std::min(count, m_parameters.maximumCount);
    // Workers due to leave through a queued quit job don't count as live. With 4 threads, 1 quit
    // queued and a count of 4, live is 3 and one more thread starts.
    const uint32_t live = m_threadCount - std::min(m_quitsQueued, m_threadCount);
    for (uint32_t have = live; have < count; ++have)
    {
        Entry* free = nullptr;
        for (Entry& e : m_entries)
        {
            if (!e.used)
            {
                free = &e;
                break;
            }
        }
        if (!free)
            break;
        free->used = true;
        if (!StartEntryLocked(*free))
        {
            free->used = false;
            break;
        }
        ++m_threadCount;
    }
    for (uint32_t have = live; have > count; --have)
    {
        // A job with neither function nor runnable tells one worker to leave.
        Job* quit = ThreadLibraryNew<Job>(Job{0, nullptr, nullptr, nullptr, nullptr});
        if (!quit)
            break;
        AppendLocked(quit);
        ++m_quitsQueued;
    }
    RestartEndedLocked();
}

void ThreadPool::RestartEndedLocked()
{
    // Worker clears used before it returns, so an entry still in use with an ended thread did not
    // leave that way. It gets a new thread, or is given up if the start fails.
    for (Entry& e : m_entries)
    {
        if (e.used && ThreadGetStatus(e.thread) == ThreadStatusEnded && !StartEntryLocked(e))
        {
            ThreadRelease(e.thread);
            e.used = false;
            --m_threadCount;
        }
    }
}

void ThreadPool::AppendLocked(Job* job)
{
    job->next = nullptr;
    if (m_tail)
        m_tail->next = job;
    else
        m_head = job;
    m_tail = job;
    ++m_queued;
}

ThreadPool::Job* ThreadPool::PopLocked()
{
    Job* job = m_head;
    if (job)
    {
        m_head = job->next;
        // A stale tail would make the next append link onto a job already freed.
        if (!m_head)
            m_tail = nullptr;
        --m_queued;
    }
    return job;
}

void ThreadPool::FreeQueuedLocked()
{
    while (Job* job = PopLocked())
        ThreadLibraryDelete(job);
    m_quitsQueued = 0;
}

uint32_t ThreadPool::Worker(void* argument)
{
    Entry* e = static_cast<Entry*>(argument);
    ThreadPool* pool = e->owner;
    MutexLock(pool->m_mutex);
    while (!e->quit)
    {
        if (pool->m_pauseCount == 0 && pool->m_head)
        {
            Job* job = pool->PopLocked();
            // Marked busy under the same lock as the pop, so JobPendingLocked finds the job either
            // in the list or here, with no gap between.
            e->busy = 1;
            e->jobId = job->id;
            ++pool->m_busyCount;
            MutexUnlock(pool->m_mutex);

            const bool quitJob = !job->runnable && !job->function;
            if (job->runnable)
                job->runnable->Run(job->context);
            else if (job->function)
                job->function(job->context);

            MutexLock(pool->m_mutex);
            if (quitJob)
            {
                e->quit = 1;
                // FreeQueuedLocked may have zeroed the count while this quit job was out of the
                // list.
                if (pool->m_quitsQueued > 0)
                    --pool->m_quitsQueued;
            }
            ThreadLibraryDelete(job);
            e->busy = 0;
            e->jobId = 0;
            --pool->m_busyCount;
            // Looks at the queue again before waiting, since a signal sent while this worker was
            // busy would not have woken it.
            continue;
        }
        const int32_t r = ConditionWait(pool->m_condition, pool->m_mutex,
                                        DeadlineAfterMs(pool->m_parameters.idleTimeoutMs));
        // Idle for the whole time-out: leave, unless work arrived as the wait ran out.
        if (r == -2 && (pool->m_pauseCount > 0 || !pool->m_head))
            e->quit = 1;
    }
    // The worker gives up its own entry. After the unlock it touches neither the entry nor the
    // pool, because Shutdown may already have seen a zero count.
    ThreadRelease(e->thread);
    e->used = false;
    --pool->m_threadCount;
    MutexUnlock(pool->m_mutex);
    return 0;
}

int32_t ThreadPool::Queue(ThreadRunnable* runnable, ThreadEntry function, void* context, uint32_t* jobId)
{
    if (!m_initialised || m_shutDown || (!runnable && !function))
        return -1;
    Job* job = ThreadLibraryNew<Job>(Job{0, runnable, function, context, nullptr});
    if (!job)
        return -1;
    const uint32_t id = AtomicAdd(&m_jobIdCounter, 1u) + 1;
    job->id = id;
    MutexLock(m_mutex);
    const uint32_t live = m_threadCount - std::min(m_quitsQueued, m_threadCount);
    // Tested before the append, so m_queued covers earlier jobs only. The first job finds 0 busy
    // and 0 live and starts a thread; with 2 live, 1 busy and nothing queued, the idle worker is
    // left to take it.
    if ((m_busyCount >= live || m_queued > 0) && live < m_parameters.maximumCount)
        SetThreadCountLocked(live + 1);
    AppendLocked(job);
    RestartEndedLocked();
    if (m_pauseCount == 0)
        ConditionSignal(m_condition, false);
    MutexUnlock(m_mutex);
    // The job may already have run and been freed.
    if (jobId)
        *jobId = id;
    return int32_t(id);
}

int32_t ThreadPool::Begin(ThreadEntry function, void* context, uint32_t* jobId, bool)
{
    return Queue(nullptr, function, context, jobId);
}

int32_t ThreadPool::Begin(ThreadRunnable* runnable, void* context, uint32_t* jobId, bool)
{
    return Queue(runnable, nullptr, context, jobId);
}

bool ThreadPool::JobPendingLocked(uint32_t id)
{
    for (Job* j = m_head; j; j = j->next)
        if (j->id == id && (j->runnable || j->function))
            return true;
    for (Entry& e : m_entries)
        if (e.used && e.busy && e.jobId == id)
            return true;
    return false;
}

// Polls every 10 ms with the mutex free in between. The state is checked before the deadline, so
// an expired deadline still returns 0 if the work is done. An id that was never issued also counts
// as done.
int32_t ThreadPool::WaitForJob(int32_t jobId, uint32_t mode, uint32_t deadline)
{
    if (!m_initialised)
        return -1;
    if (jobId == -1 && mode == ThreadPoolWaitNone)
        return 0;
    for (;;)
    {
        MutexLock(m_mutex);
        bool waiting;
        if (jobId != -1)
            waiting = JobPendingLocked(uint32_t(jobId));
        else
            waiting = m_busyCount > 0 || (mode == ThreadPoolWaitDrained && m_queued > m_quitsQueued);
        MutexUnlock(m_mutex);
        if (!waiting)
            return 0;
        if (DeadlinePassed(deadline))
            return -2;
        ThreadSleep(10);
    }
}

// Pauses nest: two calls with true need two with false before jobs are taken again. Jobs already
// running carry on.
void ThreadPool::Pause(bool pause)
{
    if (!m_initialised)
        return;
    MutexLock(m_mutex);
    if (pause)
    {
        ++m_pauseCount;
    }
    else if (m_pauseCount > 0 && --m_pauseCount == 0 && m_head)
    {
        ConditionSignal(m_condition, true);
    }
    MutexUnlock(m_mutex);
}

// The index names a slot, not the nth running thread, so null can appear between used slots.
Thread* ThreadPool::GetThread(uint32_t index)
{
    if (index >= ThreadPoolMaximumThreads)
        return nullptr;
    Entry& e = m_entries[index];
    return e.used ? &e.thread : nullptr;
}

uint32_t ThreadPool::GetQueuedJobCount()
{
    if (!m_initialised)
        return 0;
    AutoMutex hold(m_mutex);
    // A quit job leaves m_queued when popped but m_quitsQueued only later, so the second can
    // briefly be larger; the min keeps the result from wrapping below 0.
    return m_queued - std::min(m_quitsQueued, m_queued);
}

uint32_t ThreadPool::GetThreadCount()
{
    if (!m_initialised)
        return 0;
    AutoMutex hold(m_mutex);
    return m_threadCount;
}

uint32_t ThreadPool::GetBusyCount()
{
    if (!m_initialised)
        return 0;
    AutoMutex hold(m_mutex);
    return m_busyCount;
}

bool ThreadPool::Shutdown(uint32_t mode, uint32_t deadline)
{
    if (!m_initialised || m_shutDown)
        return false;
    // Set before the wait so that Queue refuses new jobs and the wait isn't prolonged by them.
    m_shutDown = true;
    const int32_t r = WaitForJob(-1, mode, deadline);
    MutexLock(m_mutex);
    if (mode == ThreadPoolWaitNone)
        FreeQueuedLocked();
    for (Entry& e : m_entries)
        if (e.used)
            e.quit = 1;
    MutexUnlock(m_mutex);
    // The deadline doesn't cover this loop: even after a time-out it stays until the last worker
    // has left, so a running job must return first. A job must not call Shutdown on its own pool,
    // as its worker would keep the count above 0.
    for (;;)
    {
        MutexLock(m_mutex);
        const bool empty = m_threadCount == 0;
        if (!empty)
            ConditionSignal(m_condition, true);
        MutexUnlock(m_mutex);
        if (empty)
            break;
        ThreadSleep(1);
    }
    MutexLock(m_mutex);
    // With no thread left nothing would ever run what is still queued.
    FreeQueuedLocked();
    m_pauseCount = 0;
    MutexUnlock(m_mutex);
    return r != -2;
}
