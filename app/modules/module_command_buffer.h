#pragma once
#include <cstddef>
#include <cstdint>

#include "app/modules/module_handle.h"
#include "core/memory/memory_scale.h"

// One record of a RecordList: where it lies and how many bytes it was given.
struct RecordEntry
{
    void* data;
    uint32_t size;
};

// A bounded list of 16-byte aligned records over memory its owner provides: at most `capacity`
// records and `byteCapacity` bytes, whichever runs out first. Inboxes are built on it, and so are
// a few other registration lists; they all share this one routine.
class RecordList
{
public:
    static constexpr uint32_t kRecordAlignment = 16;

    // The data area starts at `data` rounded up to 16; the bytes skipped come off `dataBytes`.
    // `tags` may be null when the list keeps no tag per record.
    void Init(RecordEntry* entryTable, uint32_t* tagTable, int32_t maximumRecords, void* data,
              uint32_t dataBytes);

    // Null when the list holds `capacity` records already, or when the record does not fit in
    // the bytes left after aligning. The caller writes the record in place.
    void* Allocate(uint32_t size, uint32_t tag);
    // The names the rest of the game calls the same routine by.
    void* AllocateEntry(uint32_t size, uint32_t tag) { return Allocate(size, tag); }
    void* AllocateBytes(uint32_t size, uint32_t tag) { return Allocate(size, tag); }
    void* AllocateJobRecord(uint32_t size, uint32_t tag) { return Allocate(size, tag); }

    // Forgets every record; the memory is reused from the start.
    void Reset()
    {
        count = 0;
        used = 0;
    }
    bool IsFull() const { return count >= capacity; }
    // Copies this list's records, in order, to the end of `target` (with their tags when the
    // target keeps tags) for as long as they fit; the ones that did not fit stay here, moved to
    // the front in their order. The number moved.
    int32_t MoveInto(RecordList& target);

    int32_t count = 0;
    int32_t capacity = 0;
    RecordEntry* entries = nullptr;
    uint32_t* tags = nullptr;
    int32_t used = 0;
    int32_t byteCapacity = 0;
    uint8_t* base = nullptr;
};

// The room a record of that size takes in a list's data area.
constexpr size_t RecordSlotBytes(size_t size)
{
    return (size + RecordList::kRecordAlignment - 1) / RecordList::kRecordAlignment *
           RecordList::kRecordAlignment;
}

// The message lists of the modules are record lists under another name.
using ModuleMessageList = RecordList;

// The runner's own command, and every 8-byte command posted with PostCommand: an id and a word.
struct PostedCommand
{
    uint32_t id;
    uint32_t word;
};

// A module's inbox. Others post commands (records headed by a 32-bit id) into it during the frame;
// the owner drains it in its own update step, in posting order. Posting and draining both happen
// on the main thread; the flag bits only say who is in the middle of what.
class ModuleCommandBuffer
{
public:
    static constexpr uint8_t kValid = 0x01;
    static constexpr uint8_t kPosting = 0x08;  // a poster is appending
    static constexpr uint8_t kDraining = 0x10; // the owner is reading
    static constexpr uint32_t kNoTag = 0xFFFFFFFFu;

    ModuleCommandBuffer() = default;
    ModuleCommandBuffer(const ModuleCommandBuffer&) = delete;
    ModuleCommandBuffer& operator=(const ModuleCommandBuffer&) = delete;

    void* AllocateCommand(uint32_t size, uint32_t tag = kNoTag) { return list.Allocate(size, tag); }
    void* AllocateSceneCommand(uint32_t size, uint32_t tag = kNoTag) { return list.Allocate(size, tag); }
    void* AllocateWorldCommand(uint32_t size, uint32_t tag = kNoTag) { return list.Allocate(size, tag); }
    void* AllocateVehicleWorldCommand(uint32_t size, uint32_t tag = kNoTag)
    {
        return list.Allocate(size, tag);
    }

    // Copies the 8-byte command in under the posting bit; null (and the command dropped) when
    // the inbox is full.
    void* PostCommand(const PostedCommand& command);
    // Copies a built command of `size` bytes in, untagged; with `markPosting` the posting bit is
    // set for the write and cleared again whatever happens. Null and nothing written when the
    // inbox has no room.
    void* PostCopy(const void* payload, uint32_t size, bool markPosting = true);
    // Copy a 16-, 12- or 8-byte command in, untagged, under the posting bit; null and nothing
    // written when the inbox has no room.
    void* PostCopy16(const void* payload) { return PostCopy(payload, 16); }
    void* PostCopy8(const void* payload) { return PostCopy(payload, 8); }
    // The 12-byte form (the game-mode manager's command), the same way.
    void* PostCopy12(const void* payload) { return PostCopy(payload, 12); }

    // The owner's drain: marks the inbox and the owner's handle flags, hands every record to
    // dispatch(id, data, size) in posting order and empties the list. The dispatcher skips the
    // ids it does not know.
    template <class Dispatch> void Drain(uint8_t& ownerHandleFlags, Dispatch&& dispatch)
    {
        flags = uint8_t(flags | kDraining);
        ownerHandleFlags = uint8_t(ownerHandleFlags | ModuleHandle::kBusy);
        for (int32_t i = 0; i < list.count; ++i)
        {
            const RecordEntry& entry = list.entries[i];
            uint32_t id = 0;
            if (entry.size >= sizeof(id))
                id = *static_cast<const uint32_t*>(entry.data);
            dispatch(id, entry.data, entry.size);
        }
        list.Reset();
        flags = uint8_t(flags & ~kDraining);
        ownerHandleFlags = uint8_t(ownerHandleFlags & ~ModuleHandle::kBusy);
    }
    template <class Dispatch> void Drain(ModuleHandle& owner, Dispatch&& dispatch)
    {
        Drain(owner.flags, static_cast<Dispatch&&>(dispatch));
    }

    int32_t GetCount() const { return list.count; }
    const RecordEntry& GetEntry(int32_t index) const { return list.entries[index]; }
    uint32_t GetTag(int32_t index) const { return list.tags != nullptr ? list.tags[index] : kNoTag; }

    uint8_t flags = kValid;
    RecordList list;
};

// A drained command as its record, only when the poster gave it all the record's bytes.
template <class Command> const Command* CommandAs(const void* data, uint32_t size)
{
    return size >= sizeof(Command) ? static_cast<const Command*>(data) : nullptr;
}

// An inbox with its tables and data area inside it. Byte sizes are the 32-bit figures; records
// grow on 64-bit, so the data area is scaled by the one memory scale of the port.
template <int32_t Commands, uint32_t NominalBytes, bool WithTags = false>
class ModuleCommandBufferStorage : public ModuleCommandBuffer
{
public:
    static constexpr int32_t kCommands = Commands;
    static constexpr uint32_t kNominalBytes = NominalBytes;
    static constexpr uint32_t kDataBytes = NominalBytes * ko::core::MemoryScale64;

    ModuleCommandBufferStorage() { Construct(); }

    // Back to an empty inbox with its flags byte at 1.
    void Construct()
    {
        flags = kValid;
        list.Init(m_entries, WithTags ? m_tags : nullptr, Commands, m_data, kDataBytes);
    }

private:
    RecordEntry m_entries[Commands];
    uint32_t m_tags[WithTags ? Commands : 1];
    uint8_t m_data[kDataBytes];
};

// Bit 3 of a module's handle and bit 4 of its inbox for as long as the module works on them (a
// step, or the whole of a prepare call); either may be null.
class ModuleBusyMarks
{
public:
    ModuleBusyMarks(ModuleHandle* handle, ModuleCommandBuffer* inbox) : m_handle(handle), m_inbox(inbox)
    {
        if (m_handle != nullptr)
            m_handle->SetBusy();
        if (m_inbox != nullptr)
            m_inbox->flags = uint8_t(m_inbox->flags | ModuleCommandBuffer::kDraining);
    }
    ~ModuleBusyMarks()
    {
        if (m_handle != nullptr)
            m_handle->ClearBusy();
        if (m_inbox != nullptr)
            m_inbox->flags = uint8_t(m_inbox->flags & ~ModuleCommandBuffer::kDraining);
    }
    ModuleBusyMarks(const ModuleBusyMarks&) = delete;
    ModuleBusyMarks& operator=(const ModuleBusyMarks&) = delete;

private:
    ModuleHandle* m_handle;
    ModuleCommandBuffer* m_inbox;
};
