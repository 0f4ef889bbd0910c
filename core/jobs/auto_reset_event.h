#pragma once

#include <atomic>
#include <cstdint>

namespace Ot::Jobs
{
// A worker's wake-up event: one word the owner sleeps on in the kernel (a futex). A successful
// wait clears it again (auto-reset). Signalling an owner that is not asleep costs one atomic
// exchange; only an owner that is asleep costs a system call to wake.
class AutoResetEvent
{
public:
    AutoResetEvent() = default;
    ~AutoResetEvent() { Close(); }
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Create();
    // Waits until no signaller is inside Signal any more: the owner may free the event after.
    void Close();
    bool IsCreated() const { return m_created; }
    void Signal();
    // Sets *flag (atomically) and signals. An owner that sees the flag and closes the event then
    // waits for this call to leave it first.
    void SignalWithFlag(uint32_t* flag);
    // Marks the event signalled without waking its owner: true when the owner is asleep and
    // somebody has to call WakeOwner for it. Lets a thread that signals many events hand the
    // waking on to the owners it wakes first. A later Signal still wakes an owner left asleep.
    bool SignalLater();
    // Wakes an owner that sleeps on this event; true when one was asleep.
    bool WakeOwner();
    void Reset();
    // True when signalled within timeoutMs (0xFFFFFFFF: no limit). Only the owner waits.
    bool Wait(uint32_t timeoutMs);

private:
    enum : uint32_t
    {
        Clear = 0,
        Signalled = 1,
        Sleeping = 2,        // the owner is in the kernel, or about to be
        SignalledAsleep = 3, // signalled by SignalLater while the owner slept: not woken yet
    };
    std::atomic<uint32_t> m_state{Clear};
    std::atomic<uint32_t> m_signallers{0};
    bool m_created = false;
};
} // namespace Ot::Jobs
