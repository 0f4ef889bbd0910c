/*
 * Tracks a service's requests in fixed slots and turns their endings into result records. A stack
 * hands out slot indices while a bit mask says which slots are live; the two change together. A
 * record goes straight into its buffer when nothing must go before it, otherwise into a fixed
 * waiting array. MoveInto drains both buffers into the caller's lists, then refills them from the
 * waiting arrays, events first, and is the one way waiting records move on, so it has to be called
 * again and again.
 */
#include "network/pending_request_table.h"

#include <cstring>

#include "core/memory/memory_scale.h"

namespace
{
uint32_t FirstWord(const void* record)
{
    uint32_t word = 0;
    std::memcpy(&word, record, 4);
    return word;
}
} // namespace

PendingRequestTable::PendingRequestTable()
{
    Reset();
    SetEventRoom(kEventRecords, kEventBytes);
}

void PendingRequestTable::SetEventRoom(uint32_t eventRecords, uint32_t eventBytes)
{
    // The storage holds the most any service asks for; the list is narrowed to this table's room.
    RecordList& list = m_events.list;
    const uint32_t records = eventRecords < kMostEventRecords ? eventRecords : kMostEventRecords;
    // Multiplied in 64 bits, so the scaled size cannot overflow before it is compared. The result
    // may only lower the byte capacity, which also keeps the narrowing cast below in range.
    const uint64_t bytes = uint64_t(eventBytes < kMostEventBytes ? eventBytes : kMostEventBytes) *
                           ko::core::MemoryScale64;
    m_events.Construct();
    list.capacity = int32_t(records);
    if (bytes < uint64_t(list.byteCapacity))
        list.byteCapacity = int32_t(bytes);
}

void PendingRequestTable::Reset()
{
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        m_slots[i] = Slot{};
        // Popped from the top: slot 0 first.
        m_free[i] = kSlots - 1 - i;
    }
    m_freeCount = kSlots;
    m_inUse = 0;
    m_results.list.Reset();
    m_events.list.Reset();
    m_waitingCount = 0;
    m_waitingEventCount = 0;
}

bool PendingRequestTable::Acquire(uint32_t kind, uint32_t requestId)
{
    if (m_freeCount == 0)
    {
        // A refused request has no slot, so no later completion could find it; its answer has to
        // be written here.
        WriteResult(requestId, 7, -1);
        return false;
    }
    // Last freed, first taken: if slot 1 is freed while 0 and 2 are in use, the next request gets
    // slot 1 rather than 3.
    const uint32_t slot = m_free[--m_freeCount];
    m_inUse |= uint64_t(1) << slot;
    m_slots[slot] = Slot{kind, requestId};
    return true;
}

void PendingRequestTable::FreeSlot(uint32_t slot)
{
    // Freeing a slot twice would push its index twice, hand it to two requests and in time overrun
    // m_free.
    if (!IsInUse(slot))
        return;
    m_inUse &= ~(uint64_t(1) << slot);
    m_free[m_freeCount++] = slot;
}

void PendingRequestTable::Complete(uint32_t kind, uint32_t code, const char*, int32_t extra)
{
    // A freed slot keeps its old kind and id, so the in-use bit has to be tested along with the
    // kind.
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        if (IsInUse(slot) && m_slots[slot].kind == kind)
        {
            WriteResult(m_slots[slot].requestId, code, extra);
            FreeSlot(slot);
        }
}

void PendingRequestTable::CompleteAll(uint32_t code, int32_t extra)
{
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        if (IsInUse(slot))
        {
            WriteResult(m_slots[slot].requestId, code, extra);
            FreeSlot(slot);
        }
}

void PendingRequestTable::PostEvent(uint32_t kind, void* record, uint32_t size)
{
    if (record == nullptr || size < 4)
        return;
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        if (IsInUse(slot) && m_slots[slot].kind == kind)
        {
            // The id is patched into the caller's own record, which WriteEvent copies before the
            // next slot's id overwrites it. Afterwards the record holds the id of the last
            // matching slot.
            std::memcpy(record, &m_slots[slot].requestId, 4);
            WriteEvent(record, size);
        }
}

void PendingRequestTable::AppendEvent(const void* record, uint32_t size)
{
    if (record != nullptr && size >= 4)
        WriteEvent(record, size);
}

void PendingRequestTable::WriteEvent(const void* record, uint32_t size)
{
    // Events keep their order too.
    if (m_waitingEventCount == 0)
        if (void* place = m_events.AllocateCommand(size))
        {
            std::memcpy(place, record, size);
            return;
        }
    // Past this point an event is dropped silently when the waiting array is full or the event is
    // larger than one of its entries.
    if (m_waitingEventCount >= kWaitingEvents || size > kMaxEventBytes)
        return;
    WaitingEvent& w = m_waitingEvents[m_waitingEventCount++];
    std::memcpy(w.bytes, record, size);
    w.size = size;
}

void PendingRequestTable::TakeWaitingEvents()
{
    uint32_t taken = 0;
    // Stops at the first event that does not fit, so a smaller one behind it cannot overtake it.
    while (taken < m_waitingEventCount)
    {
        void* place = m_events.AllocateCommand(m_waitingEvents[taken].size);
        if (place == nullptr)
            break;
        std::memcpy(place, m_waitingEvents[taken].bytes, m_waitingEvents[taken].size);
        ++taken;
    }
    if (taken == 0)
        return;
    // The ranges can overlap, hence memmove: with five waiting and two taken, the last three shift
    // to the front.
    std::memmove(m_waitingEvents, m_waitingEvents + taken, (m_waitingEventCount - taken) * sizeof(WaitingEvent));
    m_waitingEventCount -= taken;
}

void PendingRequestTable::ReleaseByResult(const void* result, const char*)
{
    if (result == nullptr)
        return;
    uint32_t requestId = 0;
    std::memcpy(&requestId, result, 4);
    // Acquire does not check for repeated ids, so the search goes on after a match and frees each
    // slot with this id.
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        if (IsInUse(slot) && m_slots[slot].requestId == requestId)
            FreeSlot(slot);
}

void PendingRequestTable::CompleteWithResult(const void* result, uint32_t size, const char* text)
{
    if (result == nullptr)
        return;
    // The id comes from the record, not from a slot, so the result is written even when no slot
    // holds that request.
    WriteResult(result, size);
    ReleaseByResult(result, text);
}

void PendingRequestTable::WriteResult(uint32_t requestId, uint32_t code, int32_t extra)
{
    // A negative extra keeps its bit pattern: -1 is stored as 0xFFFFFFFF.
    uint32_t record[3] = {requestId, code, uint32_t(extra)};
    WriteResult(record, sizeof record);
}

bool PendingRequestTable::HasEventsFor(uint32_t requestId, bool evenUnmoved) const
{
    for (uint32_t i = 0; i < m_waitingEventCount; ++i)
        if (FirstWord(m_waitingEvents[i].bytes) == requestId)
            return true;
    const RecordList& list = m_events.list;
    if (evenUnmoved)
        for (int32_t i = 0; i < list.count; ++i)
            if (FirstWord(list.entries[i].data) == requestId)
                return true;
    return false;
}

void PendingRequestTable::WriteResult(const void* record, uint32_t size)
{
    // Cut to the size of a waiting entry, so the copy below stays inside it.
    if (size > kMaxResultBytes)
        size = kMaxResultBytes;
    // Results keep their order: once one waits, later ones wait behind it. A result also waits
    // behind the events of its request that wait: a request that has its result hears no event.
    if (m_waitingCount == 0 && !HasEventsFor(FirstWord(record), false))
        if (void* place = m_results.AllocateCommand(size))
        {
            std::memcpy(place, record, size);
            return;
        }
    if (m_waitingCount >= kWaitingResults)
        return;
    WaitingResult& w = m_waiting[m_waitingCount++];
    std::memcpy(w.bytes, record, size);
    w.size = size;
}

void PendingRequestTable::MoveInto(ModuleCommandBuffer& resultList, ModuleCommandBuffer& eventList)
{
    // Moving first makes the room that the waiting records are then given.
    m_results.list.MoveInto(resultList.list);
    m_events.list.MoveInto(eventList.list);
    // Waiting events fill the room the move left; they go on with the next move.
    TakeWaitingEvents();
    uint32_t taken = 0;
    // Say request 5 posted eleven events into room for eight, then ended. The first move sends
    // eight, pulls the other three into the buffer and stops here at the result of 5, holding back
    // any result behind it. The second move sends those three, finds no event of 5 left, and lets
    // the result out in the same call.
    while (taken < m_waitingCount)
    {
        // The events just taken go with the next move; the result goes with them, not before.
        if (HasEventsFor(FirstWord(m_waiting[taken].bytes), true))
            break;
        void* place = m_results.AllocateCommand(m_waiting[taken].size);
        if (place == nullptr)
            break;
        std::memcpy(place, m_waiting[taken].bytes, m_waiting[taken].size);
        ++taken;
    }
    if (taken == 0)
        return;
    std::memmove(m_waiting, m_waiting + taken, (m_waitingCount - taken) * sizeof(WaitingResult));
    m_waitingCount -= taken;
    // The ones that just found room go on this frame when the module's list still has some.
    m_results.list.MoveInto(resultList.list);
}
