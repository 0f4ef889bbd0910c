#pragma once
#include <cstdint>
#include <pthread.h>

namespace Ot::Jobs
{
// A worker's wake-up event: a flag under a lock with a condition variable. A successful wait
// clears the flag again (auto-reset).
class AutoResetEvent
{
public:
    AutoResetEvent() = default;
    ~AutoResetEvent() { Close(); }
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Create();
    void Close();
    bool IsCreated() const { return m_created; }
    void Signal();
    // Sets *flag (atomically) and signals, both under the lock. An owner that sees the flag and
    // closes the event then waits for this call to leave it first: Close takes the lock.
    void SignalWithFlag(uint32_t* flag);
    void Reset();
    // True when signalled within timeoutMs (0xFFFFFFFF: no limit).
    bool Wait(uint32_t timeoutMs);

private:
    pthread_mutex_t m_lock;
    pthread_cond_t m_changed;
    bool m_signalled = false;
    bool m_created = false;
};
} // namespace Ot::Jobs
