/*
 * Packs commands into a caller-supplied byte buffer and later runs them in order through the
 * handler at the head of each. A lock-owner record lets debug builds check which thread appends.
 */
#include "audio/core/command_buffer.h"

#include <cstdio>
#include <cstdlib>

namespace ko::audio::core
{
namespace
{
// A word that differs between any two threads alive at once.
uintptr_t CallingThread()
{
    // Each live thread has its own marker, and its address is never 0, which leaves 0 free to mean
    // no holder.
    static thread_local char marker;
    return reinterpret_cast<uintptr_t>(&marker);
}
} // namespace

void LockOwner::Enter()
{
    // Only the outermost Enter stores the thread, so nested locking costs just a count.
    if (m_depth++ == 0)
        m_thread.store(CallingThread(), std::memory_order_relaxed);
}

void LockOwner::Leave()
{
    if (m_depth > 0 && --m_depth == 0)
        m_thread.store(0, std::memory_order_relaxed);
}

bool LockOwner::HeldByCallingThread() const
{
    return m_thread.load(std::memory_order_relaxed) == CallingThread();
}

void* CommandBuffer::Append(uint32_t bytes)
{
#ifndef NDEBUG
    const LockOwner* guard = m_guard.load(std::memory_order_relaxed);
    if (guard != nullptr && !guard->HeldByCallingThread())
    {
        std::fputs("audio: a command was appended without the audio system's lock held\n", stderr);
        std::abort();
    }
#endif
    // Subtracting from the size avoids the overflow that adding bytes to the offset could cause.
    if (m_base == nullptr || bytes > m_size - m_writeOffset)
        return nullptr;
    void* record = m_base + m_writeOffset;
    m_writeOffset += bytes;
    return record;
}

WordCommand* CommandBuffer::AppendWord(CommandHandler handler, void* word)
{
    WordCommand* record = Append<WordCommand>();
    if (record != nullptr)
    {
        record->handler = handler;
        record->word = word;
    }
    return record;
}

void CommandBuffer::Execute()
{
    uint32_t offset = 0;
    // The write offset is read again each time, so records a handler appends run in the same pass.
    while (offset < m_writeOffset)
    {
        auto* record = reinterpret_cast<CommandRecord*>(m_base + offset);
        uint32_t size = record->handler(record);
        if (size == 0 || size > m_writeOffset - offset)
            break;
        offset += size;
    }
    if (m_writeOffset > m_largestOffset)
        m_largestOffset = m_writeOffset;
    // Also reached after an early stop, which discards the records not yet run.
    m_writeOffset = 0;
}
} // namespace ko::audio::core
