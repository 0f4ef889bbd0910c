#pragma once
#include <cstdint>

// A bounded ring of u32 items shared between threads. One 64-bit control word holds, from the
// low end, a lock field, the count, the next write index and the next read index (16 bits each);
// it changes only by compare-exchange.
class LockFreeQueue
{
public:
    LockFreeQueue() = default;
    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;

    // items must hold capacity entries (1 to 65535).
    bool Init(uint32_t* items, uint32_t capacity);
    // False when full (or, with a wait, never: it sleeps waitMs between tries).
    bool Push(uint32_t item, bool wait = false, uint32_t waitMs = 1);
    // False when empty (or, with a wait, never).
    bool Pop(uint32_t* item, bool wait = false, uint32_t waitMs = 1);
    uint32_t Count() const;
    uint32_t Capacity() const { return m_capacity; }

private:
    uint64_t Lock();
    void Unlock(uint64_t word);

    uint32_t* m_items = nullptr;
    uint32_t m_capacity = 0;
    uint64_t m_control = 0;
};
