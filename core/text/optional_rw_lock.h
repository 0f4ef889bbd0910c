#pragma once
#include "core/threads/rw_mutex.h"

#include <cstdint>

// A read-write lock that only marks flag bits when the program runs without threads.
class OptionalRWLock
{
public:
    static constexpr uint8_t WriteLocked = 1;
    static constexpr uint8_t ReadLocked = 2;

    explicit OptionalRWLock(bool threaded);
    void LockWrite();
    void LockRead();
    void UnlockWrite();
    void UnlockRead();
    uint8_t Flags() const { return m_flags; }
    bool Threaded() const { return m_threaded != 0; }

private:
    RWMutex m_lock;
    uint8_t m_flags = 0;
    uint8_t m_threaded = 0;
};
