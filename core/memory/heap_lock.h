#pragma once
#include <atomic>
#include <cstdint>

// The general heap's critical section: recursive for its owner, and a waiter looks again a few
// times on the processor before it sleeps. Taking it without contention is one atomic
// compare-and-swap and leaving it a plain store, both inline: every heap call pays for them, and
// an atomic operation also waits for the caller's outstanding stores to reach memory.
//
// Because leaving does not wait for its own store, it may read the sleeper count before a new
// sleeper's count is visible and so wake nobody; sleepers therefore sleep at most a millisecond
// at a time before they look again, so such a missed wake-up costs at most that.
class HeapLock
{
public:
    void lock()
    {
        const uintptr_t self = Self();
        if (m_owner.load(std::memory_order_relaxed) == self)
        {
            ++m_recursion;
            return;
        }
        uint32_t expected = 0;
        if (!m_held.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            LockContended();
        m_owner.store(self, std::memory_order_relaxed);
        m_recursion = 1;
    }

    void unlock()
    {
        if (--m_recursion != 0)
            return;
        m_owner.store(0, std::memory_order_relaxed);
        m_held.store(0, std::memory_order_release);
        if (m_sleepers.load(std::memory_order_relaxed) != 0)
            WakeOne();
    }

private:
    static constexpr int SpinCount = 10;

    // A word that differs for every live thread: the address of a thread-local.
    static uintptr_t Self()
    {
        static thread_local char tag;
        return reinterpret_cast<uintptr_t>(&tag);
    }
    void LockContended();
    void WakeOne();

    std::atomic<uint32_t> m_held{0};
    std::atomic<uint32_t> m_sleepers{0};
    std::atomic<uintptr_t> m_owner{0};
    uint32_t m_recursion = 0; // the owner's depth; touched by the owner only
};
