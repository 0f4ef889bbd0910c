#pragma once
#include "core/threads/deadline.h"
#include "core/threads/mutex.h"
#include "core/threads/semaphore.h"

#include <cstdint>

struct ConditionParameters
{
    bool intraProcess = true;
    char name[16] = {};
};

// Condition variable built from two semaphores and a lock: waiters queue on the block queue;
// the block lock holds new signals back while released waiters leave; waiters that time out
// are counted as gone and subtracted lazily.
class Condition
{
public:
    Condition() = default;
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

private:
    friend bool ConditionInit(Condition&, const ConditionParameters*);
    friend int32_t ConditionWait(Condition&, Mutex&, uint32_t);
    friend bool ConditionSignal(Condition&, bool);
    friend struct ConditionInspector;

    int32_t m_blocked = 0; // atomic: waiters add themselves without the unblock lock
    int32_t m_toUnblock = 0;
    int32_t m_gone = 0;
    Semaphore m_blockQueue;
    Semaphore m_blockLock;
    Mutex m_unblockLock{Mutex::Uninitialised{}};
};

// The "waiters gone" count at which the timed-out waiters are folded back into the blocked count.
constexpr int32_t ConditionGoneLimit = 0x3FFFFFFF;

// Null parameters stand for intra-process and unnamed.
bool ConditionInit(Condition& condition, const ConditionParameters* parameters = nullptr);
// mutex must be held by the caller; it is released while waiting and held again on return.
// 0 after a signal, -2 on time-out, -1 on error.
int32_t ConditionWait(Condition& condition, Mutex& mutex, uint32_t deadline = WaitForever);
// Wakes one waiter, or every waiter with broadcast. True also when nobody waits.
bool ConditionSignal(Condition& condition, bool broadcast);
