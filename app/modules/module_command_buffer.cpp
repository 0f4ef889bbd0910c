/*
 * Packs variable-sized records into a data area supplied by the caller, with a table entry for
 * each record's address and size and an optional table of tags. Allocate is the one way in:
 * posting copies a payload into the place it returns, and MoveInto uses it both to fill the target
 * and to repack what stays behind.
 */
#include "app/modules/module_command_buffer.h"

#include <cstring>

void RecordList::Init(RecordEntry* entryTable, uint32_t* tagTable, int32_t maximumRecords, void* data,
                      uint32_t dataBytes)
{
    count = 0;
    used = 0;
    entries = entryTable;
    tags = tagTable;
    capacity = maximumRecords < 0 ? 0 : maximumRecords;
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    // Rounds up to the next multiple of the alignment, which must be a power of two; the bytes
    // skipped come off the capacity.
    const uintptr_t aligned = (start + (kRecordAlignment - 1)) & ~uintptr_t(kRecordAlignment - 1);
    const uint64_t skipped = aligned - start;
    base = reinterpret_cast<uint8_t*>(aligned);
    // A record size is an i32 field; an area larger than that could never be filled anyway.
    const uint64_t usable = dataBytes > skipped ? dataBytes - skipped : 0;
    byteCapacity = int32_t(usable > uint64_t(INT32_MAX) ? uint64_t(INT32_MAX) : usable);
    if (data == nullptr)
    {
        base = nullptr;
        byteCapacity = 0;
    }
}

void* RecordList::Allocate(uint32_t size, uint32_t tag)
{
    if (count >= capacity || base == nullptr)
        return nullptr;
    const uint64_t offset =
        (uint64_t(used < 0 ? 0 : used) + (kRecordAlignment - 1)) & ~uint64_t(kRecordAlignment - 1);
    // The sum is 64-bit, so a huge size cannot wrap past this test, and an offset that passes fits
    // the int32_t used field. A refusal changes nothing.
    if (offset + size > uint64_t(byteCapacity < 0 ? 0 : byteCapacity))
        return nullptr;
    const int32_t index = count;
    count += 1;
    used = int32_t(offset + size);
    uint8_t* record = base + offset;
    entries[index] = {record, size};
    if (tags != nullptr)
        tags[index] = tag;
    return record;
}

int32_t RecordList::MoveInto(RecordList& target)
{
    int32_t moved = 0;
    while (moved < count)
    {
        const RecordEntry& from = entries[moved];
        void* place = target.Allocate(from.size, tags != nullptr ? tags[moved] : 0xFFFFFFFFu);
        // Stopping at the first record that does not fit keeps the order: those moved are always
        // the oldest.
        if (place == nullptr)
            break;
        std::memcpy(place, from.data, from.size);
        ++moved;
    }
    // What stays is packed down from the start of the data area; each record moves to a lower
    // address, so copying them in order never overwrites one not yet moved.
    const int32_t left = count - moved;
    const int32_t first = moved;
    count = 0;
    used = 0;
    for (int32_t i = 0; i < left; ++i)
    {
        // Taken by value because Allocate rewrites the entry table, and with nothing moved it
        // rewrites this very slot.
        const RecordEntry keep = entries[first + i];
        const uint32_t tag = tags != nullptr ? tags[first + i] : 0xFFFFFFFFu;
        void* place = Allocate(keep.size, tag);
        // The old and new places can overlap when a record shifts by less than its own size, hence
        // memmove.
        std::memmove(place, keep.data, keep.size);
    }
    return moved;
}

// Null when the list has no room. The posting bit is up before the list is touched and comes down
// whether or not the record fitted.
void* ModuleCommandBuffer::PostCopy(const void* payload, uint32_t size, bool markPosting)
{
    if (markPosting)
        flags = uint8_t(flags | kPosting);
    void* record = list.Allocate(size, kNoTag);
    if (record != nullptr)
        std::memcpy(record, payload, size);
    if (markPosting)
        flags = uint8_t(flags & ~kPosting);
    return record;
}

void* ModuleCommandBuffer::PostCommand(const PostedCommand& command)
{
    return PostCopy(&command, sizeof(PostedCommand));
}
