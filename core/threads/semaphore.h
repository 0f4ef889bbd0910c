#pragma once
#include "core/threads/deadline.h"

#include <cstdint>

struct KernelObject;

struct SemaphoreParameters
{
    int32_t initialCount = 0;
    bool intraProcess = true;
    char name[16] = {}; // at most 15 characters
};
void SemaphoreParametersInit(SemaphoreParameters& parameters, int32_t initialCount, bool intraProcess,
                             const char* name);

// Counting semaphore. The intra-process form keeps its count here and goes negative while
// threads wait; its kernel object only blocks and wakes them. The other form keeps the count in
// a kernel object shared by name and mirrors it here.
class Semaphore
{
public:
    Semaphore() = default;
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

private:
    friend bool SemaphoreInit(Semaphore&, const SemaphoreParameters*, bool);
    friend int32_t SemaphoreWait(Semaphore&, uint32_t);
    friend int32_t SemaphorePost(Semaphore&, int32_t);
    friend int32_t SemaphoreGetCount(const Semaphore&);
    friend void SemaphoreDestroy(Semaphore&);
    friend int32_t SemaphoreRawCount(const Semaphore&);

    KernelObject* m_handle = nullptr;
    int32_t m_count = 0;
    int32_t m_pendingGiveBacks = 0;
    bool m_intraProcess = true;
};

constexpr int32_t SemaphoreMaximumCount = 0x3FFFFFFF;

// Null parameters with useDefaults stand for count 0, intra-process, unnamed. Returns false for
// null parameters without defaults, for a semaphore that is already initialised, or when the
// system refuses the object.
bool SemaphoreInit(Semaphore& semaphore, const SemaphoreParameters* parameters, bool useDefaults);
bool SemaphoreInit(Semaphore& semaphore, int32_t initialCount);
// Count after the wait (never below 0), -2 on time-out, -1 on error.
int32_t SemaphoreWait(Semaphore& semaphore, uint32_t deadline = WaitForever);
// Count after the post (never below 0), -1 on error; n < 1 changes nothing.
int32_t SemaphorePost(Semaphore& semaphore, int32_t n = 1);
// Never below 0.
int32_t SemaphoreGetCount(const Semaphore& semaphore);
void SemaphoreDestroy(Semaphore& semaphore);
// The inner count, negative by the number of blocked waiters (diagnostics and tests).
int32_t SemaphoreRawCount(const Semaphore& semaphore);
