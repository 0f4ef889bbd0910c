#pragma once
#include <atomic>
#include <cstdint>

// The general heap's critical section: recursive for its owner, and a waiter looks again a few
// times on the processor before it sleeps.
//
// Most heaps are only ever used by the thread that made them, and for those an atomic
// read-modify-write on every call is the largest cost of a small allocation: it also waits for
// all the caller's outstanding stores. So the lock leans towards the first thread that takes it:
// that thread enters and leaves with plain stores and loads. The first time another thread wants
// the lock, it takes the shared word, announces a revocation, and makes every running thread of
// the process pass a full memory barrier (the system's process-wide barrier call); after that
// either the leaning owner sees the announcement, or the other thread sees the owner inside, and
// it waits for it to leave. From then on the lock is an ordinary one: taking it without
// contention is one compare-and-swap and leaving it a plain store. Where the process-wide barrier
// is not available the lock is ordinary from the start.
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
        if (m_leaning.load(std::memory_order_relaxed) == self)
        {
            m_leaningInside.store(1, std::memory_order_relaxed);
            // Orders the store above before the load below for the compiler only; the revoking
            // thread's process-wide barrier orders them for the processor.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (m_revoking.load(std::memory_order_acquire) == 0)
            {
                m_owner.store(self, std::memory_order_relaxed);
                m_recursion = 1;
                m_heldLeaning = 1;
                return;
            }
            m_leaningInside.store(0, std::memory_order_release);
            WaitForRevocation(self);
        }
        uint32_t expected = 0;
        if (!m_held.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            LockContended();
        if (m_leaning.load(std::memory_order_relaxed) != 0 || m_mayLean != 0)
            TakenShared(self);
        m_owner.store(self, std::memory_order_relaxed);
        m_recursion = 1;
    }

    void unlock()
    {
        if (--m_recursion != 0)
            return;
        m_owner.store(0, std::memory_order_relaxed);
        // How this holder came in. Not the inside word: while a revocation runs, the leaning
        // owner may set that for a moment before it sees the revocation and backs off.
        if (m_heldLeaning != 0)
        {
            m_heldLeaning = 0;
            m_leaningInside.store(0, std::memory_order_release);
            return;
        }
        m_held.store(0, std::memory_order_release);
        if (m_sleepers.load(std::memory_order_relaxed) != 0)
            WakeOne();
    }

    // The thread the lock leans towards, 0 once it is an ordinary lock (for tests).
    bool LeansToCaller() const { return m_leaning.load(std::memory_order_relaxed) == Self(); }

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
    // Called holding the shared word: the first holder makes the lock lean towards itself, a
    // later one other than the leaning owner revokes it.
    void TakenShared(uintptr_t self);
    void WaitForRevocation(uintptr_t self);

    std::atomic<uint32_t> m_held{0};
    std::atomic<uint32_t> m_sleepers{0};
    std::atomic<uintptr_t> m_owner{0};
    uint32_t m_recursion = 0; // the owner's depth; touched by the owner only
    uint32_t m_heldLeaning = 0; // the owner came in without the shared word; the owner's only
    uint32_t m_mayLean = 1;   // until the lock first leans; written holding the shared word
    std::atomic<uintptr_t> m_leaning{0};
    std::atomic<uint32_t> m_leaningInside{0};
    std::atomic<uint32_t> m_revoking{0};
};
