/*
 * Sends each lock call either to the real mutex or to a flag bit, as m_threaded decides at the
 * time of the call. A lock and its unlock must therefore see the same mode, so Init must not come
 * between them.
 */
#include "core/text/optional_rw_lock.h"

OptionalRWLock::OptionalRWLock(bool threaded) : m_threaded(threaded ? 1 : 0)
{
    if (m_threaded)
        RWMutexInit(m_lock, nullptr);
}

void OptionalRWLock::LockWrite()
{
    if (m_threaded)
        RWMutexLock(m_lock, RWLockWrite, WaitForever);
    else
        m_flags |= WriteLocked;
}

void OptionalRWLock::LockRead()
{
    if (m_threaded)
        RWMutexLock(m_lock, RWLockRead, WaitForever);
    else
        m_flags |= ReadLocked;
}

void OptionalRWLock::UnlockWrite()
{
    if (m_threaded)
        RWMutexUnlock(m_lock);
    else
        m_flags &= uint8_t(~WriteLocked);
}

void OptionalRWLock::UnlockRead()
{
    if (m_threaded)
        RWMutexUnlock(m_lock);
    else
        m_flags &= uint8_t(~ReadLocked);
}

int32_t OptionalRWLock::Init()
{
    m_flags = 0;
    m_value = 0;
    m_threaded = 0;
    return 0;
}

bool OptionalRWLock::Reset()
{
    // Unlike Init, this leaves m_threaded alone, so a real lock stays in use.
    m_flags = 0;
    m_value = 0;
    return true;
}

bool OptionalRWLock::ResetValue()
{
    m_value = 0;
    return true;
}
