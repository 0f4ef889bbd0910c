/*
 * Keeps one process-wide set of aligned buffers and lends them to threads under a single mutex. A
 * borrower marks a slot busy with its own thread's tag, and a release clears the slot and signals
 * the condition variable on which the waiting form sleeps. Setup and teardown go through the same
 * freeing step and signal too, so a sleeper looks at the set again after every change that could
 * end its wait.
 */
#include "core/jobs/job_scratch_buffers.h"

#include <cstdint>
#include <cstdlib>
#include <pthread.h>

namespace
{
struct ScratchBuffers
{
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t freed = PTHREAD_COND_INITIALIZER;
    uint32_t size = 0;
    void* raw[JobScratchBufferCount] = {};
    uint8_t* buffers[JobScratchBufferCount] = {};
    uint8_t busy[JobScratchBufferCount] = {};
    const void* owner[JobScratchBufferCount] = {}; // the borrowing thread, for the waiting form
};

ScratchBuffers g_scratch;
// Only the address counts: each live thread has its own copy, so the pointer tells borrowers
// apart. The value is never read.
thread_local char t_threadTag;

// The caller holds the lock. Borrowed buffers are freed as well, so nobody may still be using one.
// Null entries are fine for free, which lets this clear a half-built set.
void FreeLocked()
{
    for (uint32_t i = 0; i < JobScratchBufferCount; ++i)
    {
        std::free(g_scratch.raw[i]);
        g_scratch.raw[i] = nullptr;
        g_scratch.buffers[i] = nullptr;
        g_scratch.busy[i] = 0;
        g_scratch.owner[i] = nullptr;
    }
    g_scratch.size = 0;
}

// Under the lock: the lowest free buffer, or null.
void* TakeLocked(uint32_t* index)
{
    // Slots without a buffer are skipped, so a set that was never built gives null. The index is
    // written only on success.
    for (uint32_t i = 0; i < JobScratchBufferCount; ++i)
        if (g_scratch.buffers[i] && !g_scratch.busy[i])
        {
            g_scratch.busy[i] = 1;
            g_scratch.owner[i] = &t_threadTag;
            if (index)
                *index = i;
            return g_scratch.buffers[i];
        }
    return nullptr;
}
} // namespace

bool InitJobScratchBuffers(uint32_t size)
{
    pthread_mutex_lock(&g_scratch.lock);
    FreeLocked();
    bool ok = true;
    for (uint32_t i = 0; i < JobScratchBufferCount && ok; ++i)
    {
        g_scratch.raw[i] = std::malloc(size_t(size) + JobScratchBufferAlignment);
        if (g_scratch.raw[i] == nullptr)
        {
            ok = false;
            break;
        }
        // The raw address is kept because free needs it. Example: raw 0x1010 + 127 = 0x108F,
        // masked to 0x1080; that skips 112 of the 128 spare bytes, so the full size still fits.
        const uintptr_t address = reinterpret_cast<uintptr_t>(g_scratch.raw[i]);
        g_scratch.buffers[i] = reinterpret_cast<uint8_t*>((address + JobScratchBufferAlignment - 1) &
                                                          ~uintptr_t(JobScratchBufferAlignment - 1));
    }
    if (ok)
        g_scratch.size = size;
    else
        FreeLocked();
    pthread_cond_broadcast(&g_scratch.freed);
    pthread_mutex_unlock(&g_scratch.lock);
    return ok;
}

void* AcquireJobScratchBuffer(uint32_t* index)
{
    pthread_mutex_lock(&g_scratch.lock);
    void* buffer = TakeLocked(index);
    pthread_mutex_unlock(&g_scratch.lock);
    return buffer;
}

void* AcquireJobScratchBufferWaiting(uint32_t* index)
{
    pthread_mutex_lock(&g_scratch.lock);
    void* buffer = TakeLocked(index);
    // Setup keeps all buffers or none, so the first entry stands for the whole set. It is tested
    // again after each sleep, since the set may have been freed meanwhile.
    while (buffer == nullptr && g_scratch.buffers[0] != nullptr)
    {
        bool holdsOne = false;
        for (uint32_t i = 0; i < JobScratchBufferCount; ++i)
            holdsOne = holdsOne || (g_scratch.busy[i] && g_scratch.owner[i] == &t_threadTag);
        if (holdsOne)
            break;
        // Sleeping gives up the lock and waking retakes it. Another thread may have taken the
        // buffer first, hence the loop.
        pthread_cond_wait(&g_scratch.freed, &g_scratch.lock);
        buffer = TakeLocked(index);
    }
    pthread_mutex_unlock(&g_scratch.lock);
    return buffer;
}

void ReleaseJobScratchBuffer(void* buffer)
{
    if (buffer == nullptr)
        return;
    pthread_mutex_lock(&g_scratch.lock);
    // Matches the aligned address that was handed out, not the raw one.
    for (uint32_t i = 0; i < JobScratchBufferCount; ++i)
        if (g_scratch.buffers[i] == buffer)
        {
            g_scratch.busy[i] = 0;
            g_scratch.owner[i] = nullptr;
            pthread_cond_broadcast(&g_scratch.freed);
            break;
        }
    pthread_mutex_unlock(&g_scratch.lock);
}

void FreeJobScratchBuffers()
{
    pthread_mutex_lock(&g_scratch.lock);
    FreeLocked();
    pthread_cond_broadcast(&g_scratch.freed);
    pthread_mutex_unlock(&g_scratch.lock);
}

uint32_t GetJobScratchBufferSize()
{
    pthread_mutex_lock(&g_scratch.lock);
    const uint32_t size = g_scratch.size;
    pthread_mutex_unlock(&g_scratch.lock);
    return size;
}
