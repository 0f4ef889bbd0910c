#pragma once
#include "core/threads/condition.h"
#include "core/threads/mutex.h"
#include "core/threads/thread.h"

#include <cstdint>

// A small pool of worker threads (at most 16) that run queued jobs in order. The game carries
// it for the engine libraries; nothing starts it during a normal run.

constexpr uint32_t ThreadPoolMaximumThreads = 16;

struct ThreadPoolParameters
{
    uint32_t minimumCount = 0;
    uint32_t maximumCount = 4;
    uint32_t initialCount = 0;
    uint32_t idleTimeoutMs = 60000;
    uint32_t processorMask = 0xFFFFFFFFu;
    ThreadParameters threadParameters;
};
void ThreadPoolParametersInit(ThreadPoolParameters& parameters);

// WaitForJob and Shutdown modes when no job id is given.
constexpr uint32_t ThreadPoolWaitNone = 0;    // return at once
constexpr uint32_t ThreadPoolWaitIdle = 1;    // until no thread is busy
constexpr uint32_t ThreadPoolWaitDrained = 2; // until no thread is busy and no job waits

class ThreadPool
{
public:
    ThreadPool() = default;
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Succeeds once.
    bool Init(const ThreadPoolParameters& parameters);
    // Queues a job; returns its id, -1 when the pool is not running. The flag is carried for
    // callers and not used by the pool.
    int32_t Begin(ThreadEntry function, void* context, uint32_t* jobId = nullptr, bool flag = false);
    int32_t Begin(ThreadRunnable* runnable, void* context, uint32_t* jobId = nullptr, bool flag = false);
    // With a job id: 0 once the job is neither queued nor running. With -1: as the mode says.
    // -2 on the deadline, -1 when the pool is not running.
    int32_t WaitForJob(int32_t jobId, uint32_t mode, uint32_t deadline = WaitForever);
    void Pause(bool pause);
    Thread* GetThread(uint32_t index);
    uint32_t GetQueuedJobCount();
    uint32_t GetThreadCount();
    uint32_t GetBusyCount();
    // Runs once after Init: true when the wait did not time out.
    bool Shutdown(uint32_t mode, uint32_t deadline = WaitForever);

    static ThreadPool* Create();
    static void Destroy(ThreadPool* pool);

private:
    struct Job
    {
        uint32_t id;
        ThreadRunnable* runnable;
        ThreadEntry function;
        void* context;
        Job* next;
    };
    struct Entry
    {
        uint8_t busy = 0;
        uint8_t quit = 0;
        Thread thread;
        ThreadPool* owner = nullptr;
        uint32_t jobId = 0;
        bool used = false;
    };

    static uint32_t Worker(void* entry);
    int32_t Queue(ThreadRunnable* runnable, ThreadEntry function, void* context, uint32_t* jobId);
    void SetThreadCountLocked(uint32_t count);
    bool StartEntryLocked(Entry& entry);
    void RestartEndedLocked();
    bool JobPendingLocked(uint32_t id);
    void AppendLocked(Job* job);
    Job* PopLocked();
    void FreeQueuedLocked();

    bool m_initialised = false;
    bool m_shutDown = false;
    uint32_t m_threadCount = 0;
    uint32_t m_busyCount = 0;
    uint32_t m_quitsQueued = 0;
    Job* m_head = nullptr;
    Job* m_tail = nullptr;
    uint32_t m_queued = 0;
    Entry m_entries[ThreadPoolMaximumThreads];
    uint32_t m_jobIdCounter = 0;
    int32_t m_pauseCount = 0;
    uint32_t m_rotate = 0;
    ThreadPoolParameters m_parameters;
    Condition m_condition;
    Mutex m_mutex{Mutex::Uninitialised{}};
};
