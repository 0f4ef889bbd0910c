#pragma once
// The event groups of the careers, loaded with the module, and an index of the groups by key
// (each entry's fifth word). Every count over a career's events (its wins, its completed events,
// its statistics summed, the whole-career award) walks the groups of that side here.
// Main thread only.
#include <cstdint>

#include "gamelogic/managers/data_table.h"
#include "gamelogic/managers/event_group_record.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

class MemoryHeap;
struct GameLogicModuleData;

class EventGroupIndex
{
public:
    static constexpr uint32_t kEventGroups = EventGroupRecord::kGroupsNumber;
    static constexpr uint32_t kSecondData = EventGroupRecord::kSecondDataNumber;
    static constexpr uint32_t kTableType = EventGroupRecord::kTableType;
    static constexpr uint32_t kDone = 4;
    // The key of an entry: its fifth 32-bit word.
    static constexpr uint32_t kKeyByte = EventGroupRecord::kKeyByte;

    struct Pair
    {
        int32_t key;
        int32_t entry;
    };

    // One group as its record holds it: its side (true for the police career) and its event
    // ids, which stay in the loaded table.
    struct Group
    {
        bool cop = false;
        const uint32_t* events = nullptr;
        uint32_t count = 0;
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

    // The entries of the event-group table, in table order (0 before it is loaded).
    uint32_t GetGroupCount() const { return uint32_t(DataTableView(eventGroups).GetReadableCount()); }
    // Entry `index` when it is a group whose side and events lie in the table; false otherwise.
    bool GetGroup(uint32_t index, Group& out) const { return ReadGroup(DataTableView(eventGroups), index, out); }
    // Calls visit(event id) for each event of the side's groups, in table order, until it returns
    // false; the result is false then and true when every event was visited.
    template <class Visit> bool ForEachEvent(bool cop, Visit&& visit) const
    {
        const DataTableView view(eventGroups);
        for (int32_t i = 0; i < view.GetReadableCount(); ++i)
        {
            Group group;
            if (!ReadGroup(view, uint32_t(i), group) || group.cop != cop)
                continue;
            for (uint32_t e = 0; e < group.count; ++e)
                if (!visit(group.events[e]))
                    return false;
        }
        return true;
    }
    // The number of events of the side's groups.
    uint32_t CountEvents(bool cop) const;
    // The event is in one of the side's groups.
    bool HasEvent(uint32_t event, bool cop) const
    {
        return !ForEachEvent(cop, [event](uint32_t e) { return e != event; });
    }

    ResourceAcquireList acquireList;
    DovResource::THandle eventGroups = {};
    DovResource::THandle secondData = {};

private:
    static bool ReadGroup(const DataTableView& view, uint32_t index, Group& out);
    void FreeIndex();

    uint32_t m_loadState = 0;
    uint32_t m_releaseState = 2;
    GameLogicModuleData* m_owner = nullptr;
    Pair* m_pairs = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    MemoryHeap* m_heap = nullptr;
};
