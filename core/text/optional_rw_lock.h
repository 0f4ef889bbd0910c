#pragma once
#include "core/threads/rw_mutex.h"

#include <cstdint>

// A read-write lock that only marks flag bits when the program runs without threads, with one
// value word its owner keeps beside it. LockableObject is the same record.
class OptionalRWLock
{
public:
    static constexpr uint8_t WriteLocked = 1;
    static constexpr uint8_t ReadLocked = 2;

    explicit OptionalRWLock(bool threaded = false);
    void LockWrite();
    void LockRead();
    void UnlockWrite();
    void UnlockRead();
    uint8_t Flags() const { return m_flags; }
    bool Threaded() const { return m_threaded != 0; }

    // Flags, value and the real-lock byte 0: from here on only the flag bits change. Returns 0.
    int32_t Init();
    // Flags and value 0.
    bool Reset();
    bool ResetValue();
    void ClearValue() { m_value = 0; }
    void SetValue(uint32_t value) { m_value = value; }
    uint32_t GetValue() const { return m_value; }

private:
    RWMutex m_lock;
    uint32_t m_value = 0;
    uint8_t m_flags = 0;
    uint8_t m_threaded = 0;
};

using LockableObject = OptionalRWLock;
