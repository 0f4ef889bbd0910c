#pragma once
// The command buffer through which the game thread hands work to the mixer side: records packed
// one after another, each starting with its handler. The mixer side walks the records in order;
// each handler returns its record's size, by which the walk advances.
#include <atomic>
#include <cstdint>
#include <new>

namespace ko::audio::core
{
// Which thread holds a (recursive) lock, kept by the code that takes and leaves it: Enter just
// after the lock is taken, Leave just before it is left. Only the holder changes the depth.
class LockOwner
{
public:
    void Enter();
    void Leave();
    bool HeldByCallingThread() const;

private:
    std::atomic<uintptr_t> m_thread{0};
    uint32_t m_depth = 0;
};
// Returns the size in bytes of the record it executed.
using CommandHandler = uint32_t (*)(void* record);

// Every record starts with its handler; the payload follows.
struct CommandRecord
{
    CommandHandler handler;
};

// The two-word record {handler, word}.
struct WordCommand
{
    CommandHandler handler;
    void* word;
};

class CommandBuffer
{
public:
    // Records are 8-byte aligned, so base must be too.
    void Attach(uint8_t* base, uint32_t size)
    {
        m_base = base;
        m_size = size;
        m_writeOffset = 0;
    }
    // While a guard is set, appends must come from the thread that holds the lock the owner
    // record follows: in debug builds an append from any other thread stops the program with a
    // message, since the mixer thread may be walking the records at that moment. Null: unchecked.
    void GuardWith(const LockOwner* owner) { m_guard.store(owner, std::memory_order_relaxed); }
    const LockOwner* Guard() const { return m_guard.load(std::memory_order_relaxed); }

    // Room for a record of bytes at the write offset, or null when it would pass the end of the
    // buffer (the record is refused and nothing is written).
    void* Append(uint32_t bytes);
    template <typename Record> Record* Append()
    {
        static_assert(sizeof(Record) % 8 == 0, "command records keep the buffer 8-byte aligned");
        void* room = Append(sizeof(Record));
        return room ? new (room) Record : nullptr;
    }
    // {handler, word}; null when refused.
    WordCommand* AppendWord(CommandHandler handler, void* word);

    // Runs every record from the start to the write offset, then empties the buffer. A handler
    // that returns 0 or a size past the written records ends the walk there.
    void Execute();

    uint8_t* Base() const { return m_base; }
    uint32_t Size() const { return m_size; }
    uint32_t WriteOffset() const { return m_writeOffset; }
    // The largest write offset a pass has executed.
    uint32_t LargestOffset() const { return m_largestOffset; }

private:
    uint8_t* m_base = nullptr;
    uint32_t m_size = 0;
    uint32_t m_writeOffset = 0;
    uint32_t m_largestOffset = 0;
    std::atomic<const LockOwner*> m_guard{nullptr};
};
} // namespace ko::audio::core
