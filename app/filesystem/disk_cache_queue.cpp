/*
 * Keeps the count and both ring indices in the same 64-bit word as the lock bit, so taking the
 * lock also returns a consistent snapshot, and one store publishes the new state and releases the
 * lock together. Push and Pop copy their item between those two steps and sleep only after
 * unlocking, so a waiting thread never blocks the other side.
 */
#include "app/filesystem/disk_cache_queue.h"

#include "platform/clock.h"

namespace
{
constexpr uint64_t LockBit = 1;
uint32_t Field(uint64_t word, int index)
{
    return uint32_t(word >> (16 * index)) & 0xFFFF;
}
uint64_t Make(uint32_t lock, uint32_t count, uint32_t write, uint32_t read)
{
    // For example, Make(1, 3, 0, 2) gives 0x0002000000030001: read 2, write 0, count 3, locked.
    return uint64_t(lock) | (uint64_t(count) << 16) | (uint64_t(write) << 32) | (uint64_t(read) << 48);
}
} // namespace

bool LockFreeQueue::Init(uint32_t* items, uint32_t capacity)
{
    // The count has 16 bits, so a full ring of 65535 is the largest it can record.
    if (!items || capacity == 0 || capacity > 0xFFFF)
        return false;
    m_items = items;
    m_capacity = capacity;
    __atomic_store_n(&m_control, uint64_t(0), __ATOMIC_SEQ_CST);
    return true;
}

uint64_t LockFreeQueue::Lock()
{
    for (;;)
    {
        uint64_t word = __atomic_load_n(&m_control, __ATOMIC_ACQUIRE);
        if (word & LockBit)
            continue;
        if (__atomic_compare_exchange_n(&m_control, &word, word | LockBit, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE))
            return word | LockBit;
    }
}

void LockFreeQueue::Unlock(uint64_t word)
{
    // Clearing the bit here lets callers pass a word built with lock 1. Release order makes the
    // item written to the ring visible to the next thread that locks.
    __atomic_store_n(&m_control, word & ~LockBit, __ATOMIC_RELEASE);
}

bool LockFreeQueue::Push(uint32_t item, bool wait, uint32_t waitMs)
{
    if (!m_items)
        return false;
    for (;;)
    {
        const uint64_t word = Lock();
        const uint32_t count = Field(word, 1);
        const uint32_t write = Field(word, 2);
        const uint32_t read = Field(word, 3);
        if (count < m_capacity)
        {
            m_items[write] = item;
            Unlock(Make(1, count + 1, (write + 1) % m_capacity, read));
            return true;
        }
        Unlock(word);
        if (!wait)
            return false;
        platform::SleepMs(waitMs);
    }
}

bool LockFreeQueue::Pop(uint32_t* item, bool wait, uint32_t waitMs)
{
    if (!m_items)
        return false;
    for (;;)
    {
        const uint64_t word = Lock();
        const uint32_t count = Field(word, 1);
        const uint32_t write = Field(word, 2);
        const uint32_t read = Field(word, 3);
        if (count > 0)
        {
            // A null item still removes the entry, which discards it.
            if (item)
                *item = m_items[read];
            Unlock(Make(1, count - 1, write, (read + 1) % m_capacity));
            return true;
        }
        Unlock(word);
        if (!wait)
            return false;
        platform::SleepMs(waitMs);
    }
}

uint32_t LockFreeQueue::Count() const
{
    return Field(__atomic_load_n(&m_control, __ATOMIC_ACQUIRE), 1);
}
