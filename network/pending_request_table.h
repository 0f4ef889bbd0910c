#pragma once
#include <cstdint>

#include "app/modules/module_command_buffer.h"

// The requests one online service is carrying out: ten slots of {kind, request id}, a stack of
// free slot indices and an in-use mask, and this frame's result and event records, which the
// network module moves into its own lists in its early update. Log texts given with a completion
// are for the log only; no record carries them.
class PendingRequestTable
{
public:
    static constexpr uint32_t kSlots = 10;
    static constexpr uint32_t kResultRecords = 10;
    static constexpr uint32_t kResultBytes = 256;
    static constexpr uint32_t kEventRecords = 5;
    static constexpr uint32_t kEventBytes = 128;
    // The most event room a service may ask for.
    static constexpr uint32_t kMostEventRecords = 8;
    static constexpr uint32_t kMostEventBytes = 512;
    // The largest result record: id, code, extra and three data words.
    static constexpr uint32_t kMaxResultBytes = 24;
    // Results that found the result buffer full wait here for the next move (at most one per slot
    // and one refusal per request of a frame).
    static constexpr uint32_t kWaitingResults = 32;
    // Events that found the event buffer full wait the same way, up to this many of at most
    // kMaxEventBytes each.
    static constexpr uint32_t kWaitingEvents = 32;
    static constexpr uint32_t kMaxEventBytes = 72;

    struct Slot
    {
        uint32_t kind;
        uint32_t requestId;
    };

    PendingRequestTable();
    // The event buffer holds that many records and (nominal) bytes from now on, within the most;
    // the usual room is kEventRecords and kEventBytes.
    void SetEventRoom(uint32_t eventRecords, uint32_t eventBytes);
    PendingRequestTable(const PendingRequestTable&) = delete;
    PendingRequestTable& operator=(const PendingRequestTable&) = delete;

    // Every slot free (slot 0 taken first), both buffers and the waiting results empty.
    void Reset();
    // Takes a free slot for the request; without one the result {id, 7, -1} is written and false
    // comes back (the service then does not start the operation).
    bool Acquire(uint32_t kind, uint32_t requestId);
    // Every slot in use of that kind, in slot order, completes with {its id, code, extra}.
    void Complete(uint32_t kind, uint32_t code, const char* text, int32_t extra);
    // The same for every slot in use, whatever its kind.
    void CompleteAll(uint32_t code, int32_t extra);
    // A copy of `size` bytes of the record, its first word set to the slot's id, for every slot
    // in use of that kind; the slots stay in use. A record the event buffer cannot take waits for
    // the next move.
    void PostEvent(uint32_t kind, void* record, uint32_t size);
    // One event record as it stands (its first word already the id it answers), in the same way.
    void AppendEvent(const void* record, uint32_t size);
    void PostEvent72(uint32_t kind, void* record) { PostEvent(kind, record, 72); }
    // Frees every slot in use whose id is the record's first word.
    void ReleaseByResult(const void* result, const char* text);
    // Writes the 12-, 16-, 20- or 24-byte result record the service built, then frees its slots.
    void CompleteWithResult12(const void* result, const char* text) { CompleteWithResult(result, 12, text); }
    void CompleteWithResult16(const void* result, const char* text) { CompleteWithResult(result, 16, text); }
    void CompleteWithResult20(const void* result, const char* text) { CompleteWithResult(result, 20, text); }
    void CompleteWithResult24(const void* result, const char* text) { CompleteWithResult(result, 24, text); }

    // The early update's move: results then events go to the module's lists for as long as they
    // fit; what does not fit stays for the next move, and results and events that waited for room
    // in their buffer take it now (a result not before the events of its request).
    void MoveInto(ModuleCommandBuffer& resultList, ModuleCommandBuffer& eventList);

    bool IsInUse(uint32_t slot) const { return slot < kSlots && (m_inUse & (uint64_t(1) << slot)) != 0; }
    const Slot& GetSlot(uint32_t slot) const { return m_slots[slot < kSlots ? slot : 0]; }
    uint64_t GetInUseMask() const { return m_inUse; }
    uint32_t GetFreeCount() const { return m_freeCount; }
    uint32_t GetWaitingCount() const { return m_waitingCount; }
    uint32_t GetWaitingEventCount() const { return m_waitingEventCount; }
    ModuleCommandBuffer& GetResults() { return m_results; }
    ModuleCommandBuffer& GetEvents() { return m_events; }

private:
    void CompleteWithResult(const void* result, uint32_t size, const char* text);
    // Into the result buffer, or to the waiting results when it is full.
    void WriteResult(const void* record, uint32_t size);
    void WriteResult(uint32_t requestId, uint32_t code, int32_t extra);
    // Whether an event of that request waits, or (evenUnmoved) is still in the event buffer.
    bool HasEventsFor(uint32_t requestId, bool evenUnmoved) const;
    // Into the event buffer, or to the waiting events when it is full.
    void WriteEvent(const void* record, uint32_t size);
    // The waiting events that now find room, in their order.
    void TakeWaitingEvents();
    void FreeSlot(uint32_t slot);

    struct WaitingResult
    {
        uint8_t bytes[kMaxResultBytes];
        uint32_t size;
    };
    struct WaitingEvent
    {
        uint8_t bytes[kMaxEventBytes];
        uint32_t size;
    };

    Slot m_slots[kSlots] = {};
    uint32_t m_free[kSlots] = {};
    uint32_t m_freeCount = 0;
    uint64_t m_inUse = 0;
    ModuleCommandBufferStorage<int32_t(kResultRecords), kResultBytes> m_results;
    ModuleCommandBufferStorage<int32_t(kMostEventRecords), kMostEventBytes> m_events;
    WaitingResult m_waiting[kWaitingResults] = {};
    uint32_t m_waitingCount = 0;
    WaitingEvent m_waitingEvents[kWaitingEvents] = {};
    uint32_t m_waitingEventCount = 0;
};
