#pragma once
// The event groups of the careers, loaded with the module, and an index of the groups by key
// (each entry's fifth word): the career details count wins and completed events by walking them.
// Main thread only.
#include <cstdint>

#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

class MemoryHeap;
struct GameLogicModuleData;

class EventGroupIndex
{
public:
    static constexpr uint32_t kEventGroups = 729112;
    static constexpr uint32_t kSecondData = 251740;
    static constexpr uint32_t kTableType = 13;
    static constexpr uint32_t kDone = 4;
    // The key of an entry: its fifth 32-bit word.
    static constexpr uint32_t kKeyByte = 16;

    struct Pair
    {
        int32_t key;
        int32_t entry;
    };

    EventGroupIndex() = default;
    EventGroupIndex(const EventGroupIndex&) = delete;
    EventGroupIndex& operator=(const EventGroupIndex&) = delete;

    void Initialise(GameLogicModuleData* module);
    // One step; true when loaded.
    bool Load();
    // One step of the module's shutdown; true when done.
    bool ReleaseStep();
    void Release() { m_owner = nullptr; }

    // The entry index of the key's group, -1 when none.
    int32_t Find(int32_t key) const;
    uint32_t GetCount() const { return m_count; }
    const Pair* GetPairs() const { return m_pairs; }
    uint32_t GetLoadState() const { return m_loadState; }
    uint32_t GetReleaseState() const { return m_releaseState; }
    // Rebuilds the index from the event groups (done by the load step).
    bool BuildIndex();

    ResourceAcquireList acquireList;
    DovResource::THandle eventGroups = {};
    DovResource::THandle secondData = {};

private:
    void FreeIndex();

    uint32_t m_loadState = 0;
    uint32_t m_releaseState = 2;
    GameLogicModuleData* m_owner = nullptr;
    Pair* m_pairs = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    MemoryHeap* m_heap = nullptr;
};
