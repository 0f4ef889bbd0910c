#pragma once
#include "core/threads/thread.h"

#include <cstdint>

class IAllocator;

// The table of replacement files: up to 4096 path hashes, each with the number of the search
// slot that found it. Only the empty table is made in this program.
class PatchMan
{
public:
    static constexpr uint32_t TableSize = 4096;
    static constexpr uint32_t EmptyKey = 0xFFFFFFFFu;
    static constexpr uint32_t SearchSlots = 5;
    static constexpr uint32_t WorkingBufferSize = 13000;

    struct SearchSlot
    {
        char folder[64];
        char pattern[64];
        uint32_t value;
    };

    PatchMan() = default;
    ~PatchMan();
    PatchMan(const PatchMan&) = delete;
    PatchMan& operator=(const PatchMan&) = delete;

    // Takes and clears both tables (16-byte aligned) and publishes the table.
    bool Initialise(IAllocator* allocator);
    // False once five searches were started, while one runs, or when a text does not fit.
    bool StartSearch(const char* folder, const char* pattern, uint32_t value);
    // The value's place for a path; null when the table is full or not initialised.
    uint32_t* Find(const char* name);
    // Waits for a running search to end.
    void WaitForSearch();

    static PatchMan* GetPublished();
    uint32_t Count() const { return m_count; }
    uint32_t SearchCount() const { return __atomic_load_n(&m_searchCount, __ATOMIC_ACQUIRE); }
    uint32_t SearchesStarted() const { return m_searchesStarted; }
    bool IsBusy() const { return __atomic_load_n(&m_busy, __ATOMIC_ACQUIRE) != 0; }
    const uint32_t* Keys() const { return m_keys; }
    const Thread& SearchThreadRecord() const { return m_thread; }

private:
    static uint32_t SearchThread(void* context);

    IAllocator* m_allocator = nullptr;
    uint32_t* m_keys = nullptr;
    uint32_t* m_values = nullptr;
    uint32_t m_count = 0;
    uint32_t m_searchCount = 0;
    uint32_t m_searchesStarted = 0;
    uint32_t m_busy = 0;
    SearchSlot m_slots[SearchSlots] = {};
    Thread m_thread;
    bool m_threadStarted = false;
};
