/*
 * Loads two tables one after the other and keeps, for the first, a sorted array of key and entry
 * pairs that Find searches by halving. Load is polled until it returns true and builds the array
 * between the two requests; ReleaseStep frees it and sets the load back to its start. Walks over
 * events do not use the pairs: they read the table's records in order through ReadGroup.
 */
#include "gamelogic/managers/event_group_index.h"

#include <algorithm>
#include <cstring>

#include "app/memory/allocator_table.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/managers/data_record_fields.h"
#include "resource/resource_module.h"

// Drops the array pointer without freeing it, so an index built earlier has to go through
// ReleaseStep first.
void EventGroupIndex::Initialise(GameLogicModuleData* module)
{
    m_owner = module;
    m_loadState = 0;
    m_releaseState = 2;
    m_pairs = nullptr;
    m_count = 0;
    m_capacity = 0;
}

// Zeroing the capacity with the pointer makes the next insertion allocate, and a second call finds
// nothing to free.
void EventGroupIndex::FreeIndex()
{
    if (m_heap != nullptr && m_pairs != nullptr)
        m_heap->Free(m_pairs);
    m_pairs = nullptr;
    m_count = 0;
    m_capacity = 0;
}

bool EventGroupIndex::Load()
{
    // Each state falls through to the next, so one call goes as far as the answers allow. A false
    // return keeps the state, and the next call resumes at the same wait.
    switch (m_loadState)
    {
    case 0:
        m_releaseState = 0;
        // Must come before the heap is chosen again, since the array has to go back to the heap it
        // came from.
        FreeIndex();
        m_heap = GetAllocatorTable().GetHeap(ResourceModule::kContainerHeapId);
        if (m_heap == nullptr && m_owner != nullptr)
            m_heap = m_owner->objectHeap;
        m_loadState = 1;
        [[fallthrough]];
    case 1:
        if (m_owner == nullptr || m_owner->gameplayBundles.state != 2)
            return false;
        acquireList.Reset();
        acquireList.AddResourceByNumber(kEventGroups, kTableType, &eventGroups, 0, 0);
        acquireList.Submit();
        m_loadState = 2;
        [[fallthrough]];
    case 2:
        if (Contract::IsPending(acquireList.state))
            return false;
        // The result does not stop the load: without a readable table the index stays empty and
        // the second request still goes out. The list is reused only now that its first request
        // has been answered.
        BuildIndex();
        acquireList.Reset();
        acquireList.AddResourceByNumber(kSecondData, kTableType, &secondData, 0, 0);
        acquireList.Submit();
        m_loadState = 3;
        [[fallthrough]];
    case 3:
        if (Contract::IsPending(acquireList.state))
            return false;
        m_loadState = kDone;
        return true;
    default:
        return true;
    }
}

bool EventGroupIndex::BuildIndex()
{
    FreeIndex();
    const DataTableView view(eventGroups);
    if (!view.IsOpen() || m_heap == nullptr)
        return false;
    const auto less = [](const Pair& p, int32_t key) { return p.key < key; };
    for (int32_t i = 0; i < view.GetReadableCount(); ++i)
    {
        const uint8_t* entry = view.Record(i, kKeyByte + 4);
        if (entry == nullptr)
            continue;
        const int32_t key = DataTableView::Word<int32_t>(entry + kKeyByte);
        Pair* at = std::lower_bound(m_pairs, m_pairs + m_count, key, less);
        // A repeated key keeps one pair and the later entry wins: keys 7, 3, 7 in entries 0, 1, 2
        // give (3, 1) and (7, 2).
        if (at != m_pairs + m_count && at->key == key)
        {
            at->entry = i;
            continue;
        }
        if (m_count == m_capacity)
        {
            // Grows by half of what is needed, so the capacity runs 1, 3, 6, 10.
            const uint32_t needed = m_count + 1;
            const uint32_t grown = needed + needed / 2;
            auto* larger = static_cast<Pair*>(m_heap->Allocate(grown * uint32_t(sizeof(Pair)), 4));
            // The old array is still in place here, so the pairs gathered so far stay sorted and
            // searchable.
            if (larger == nullptr)
                return false;
            if (m_count > 0)
                std::memcpy(larger, m_pairs, m_count * sizeof(Pair));
            if (m_pairs != nullptr)
                m_heap->Free(m_pairs);
            m_pairs = larger;
            m_capacity = grown;
        }
        m_pairs[m_count++] = {key, i};
        // The search for the next key needs sorted pairs, so the order is restored after each
        // insertion.
        std::sort(m_pairs, m_pairs + m_count, [](const Pair& a, const Pair& b) { return a.key < b.key; });
    }
    return true;
}

int32_t EventGroupIndex::Find(int32_t key) const
{
    // The search gives the first key not below the one asked for, which may be a larger one: with
    // keys 3 and 7, asking for 5 lands on 7 and returns -1. An empty index ends at once with -1.
    const Pair* at = std::lower_bound(m_pairs, m_pairs + m_count, key,
                                      [](const Pair& p, int32_t k) { return p.key < k; });
    return at != m_pairs + m_count && at->key == key ? at->entry : -1;
}

bool EventGroupIndex::ReleaseStep()
{
    // State 0 is set by Load when it starts, so an index that never began loading has nothing to
    // undo.
    if (m_releaseState == 0)
    {
        m_loadState = 0;
        FreeIndex();
        m_releaseState = 2;
        return true;
    }
    m_releaseState = 2;
    return true;
}

// A group record starts as every data record does (definition, data); its key follows it.
static_assert(sizeof(VastrelInstance) == 12 && EventGroupRecord::kKeyByte >= sizeof(VastrelInstance));
static_assert(EventGroupRecord::kHeadBytes == EventGroupRecord::kKeyByte + sizeof(int32_t));

bool EventGroupIndex::ReadGroup(const DataTableView& view, uint32_t index, Group& out)
{
    static const uint32_t kCop = StringCrc32(EventGroupRecord::kCopField);
    static const uint32_t kEvents = StringCrc32(EventGroupRecord::kEventsField);
    out = {};
    if (index > uint32_t(INT32_MAX))
        return false;
    const uint8_t* record = view.Record(int32_t(index), EventGroupRecord::kHeadBytes);
    // Also covers a null record, for which the field lookup returns null. A group without a
    // readable side is refused, while one without a readable event list is accepted with no
    // events.
    const uint8_t* side = DataRecordField(view, record, kCop, 1);
    if (side == nullptr)
        return false;
    uint32_t count = 0;
    const uint8_t* events = DataRecordWordList(view, record, kEvents, count);
    // The ids are handed out as words in place: a list off its word alignment is not read.
    if (events != nullptr && (uintptr_t(events) & (alignof(uint32_t) - 1)) != 0)
        return false;
    out.cop = *side != 0;
    out.events = reinterpret_cast<const uint32_t*>(events);
    out.count = events != nullptr ? count : 0;
    return true;
}

uint32_t EventGroupIndex::CountEvents(bool cop) const
{
    uint32_t count = 0;
    // The visitor never stops the walk, so an event listed in two groups counts twice.
    ForEachEvent(cop, [&count](uint32_t) {
        ++count;
        return true;
    });
    return count;
}
