// The typed field accessors of data-definition instances and the lookup of a list entry by id.
#include <cstring>

#include "core/text/crc.h"
#include "resource/vastrel_definition.h"

// The address is worked out afresh on each call from the container's current data pointer, so a
// result must not be kept across a move of that data. A null container or null data gives null,
// whatever the offset.
const uint8_t* VastrelReference::Resolve() const
{
    const VastrelInstance* instance = container.Get();
    return instance != nullptr && instance->data ? instance->data.Get() + offset : nullptr;
}

// Shared by the word and byte getters. A list takes its count and stride from its header in the
// data, not from the field record: with a header stride of 8, index 2 lies 16 bytes in even if the
// record says 4.
const uint8_t* VastrelInstance::ElementAddress(const VastrelFieldRecord* field, uint32_t index,
                                               uint32_t bytes) const
{
    if (field == nullptr || data.Get() == nullptr)
        return nullptr;
    const uint8_t* value = data.Get() + field->offset;
    if ((field->type & kVastrelListFlag) != 0)
    {
        VastrelListHeader header;
        // The header is copied out, so the field's offset need not be aligned for it.
        std::memcpy(&header, value, sizeof header);
        if (!header.elements || index >= header.count)
            return nullptr;
        // The product is taken in 64 bits, so a large stride times a large index cannot wrap back
        // to a low address.
        return header.elements.Get() + uint64_t(header.elementSize) * index;
    }
    // A plain field is its own element 0.
    const uint32_t count = field->count > 0 ? field->count : 1;
    (void)bytes;
    if (index >= count)
        return nullptr;
    return value + uint64_t(field->elementSize) * index;
}

// Zero means either a stored zero or a missing element; callers cannot tell them apart here.
uint32_t VastrelInstance::GetWordElement(uint32_t nameHash, uint32_t index) const
{
    const uint8_t* element = ElementAddress(FindField(nameHash), index, 4);
    uint32_t value = 0;
    if (element != nullptr)
        std::memcpy(&value, element, sizeof value);
    return value;
}

uint32_t VastrelInstance::GetWordElement(const char* name, uint32_t index) const
{
    return name != nullptr ? GetWordElement(StringCrc32(name), index) : 0;
}

uint8_t VastrelInstance::GetByteElement(const char* name, uint32_t index) const
{
    const uint8_t* element = ElementAddress(FindField(name), index, 1);
    return element != nullptr ? *element : 0;
}

uint32_t VastrelInstance::GetElementCount(uint32_t nameHash) const
{
    const VastrelFieldRecord* field = FindField(nameHash);
    if (field == nullptr || data.Get() == nullptr)
        return 0;
    if ((field->type & kVastrelListFlag) == 0)
        return 1;
    // A list's count lives in its header, which is why null data answers 0 even when the field
    // exists.
    VastrelListHeader header;
    std::memcpy(&header, data.Get() + field->offset, sizeof header);
    return header.count;
}

VastrelReference VastrelInstance::GetLinkField() const
{
    const VastrelFieldRecord* field = FindField(VastrelFieldHash::Link);
    // Starting from the invalid reference covers a missing field and null data. Otherwise both
    // words are copied as stored, without following the container.
    VastrelReference reference = VastrelInvalidReference;
    if (field != nullptr && data.Get() != nullptr)
        std::memcpy(&reference, data.Get() + field->offset, sizeof reference);
    return reference;
}

// Gives the field's own address rather than a copy, because the text is found relative to that
// address: a field at 24 holding 100 has its text at 124.
const VastrelString* VastrelInstance::GetText(uint32_t nameHash) const
{
    const VastrelFieldRecord* field = FindField(nameHash);
    if (field == nullptr || data.Get() == nullptr)
        return nullptr;
    return reinterpret_cast<const VastrelString*>(data.Get() + field->offset);
}

const uint8_t* VastrelInstance::GetArrayElement(uint32_t index) const
{
    // The definition is not consulted: the data is taken as one run of 48-byte elements, so index
    // 2 is 96 bytes in.
    constexpr uint32_t kElementBytes = 48;
    return data.Get() != nullptr ? data.Get() + uint64_t(kElementBytes) * index : nullptr;
}

namespace
{
// Words 8 and 9 of a held list instance: its table of entry addresses and their count; an entry's
// id is its word 4.
constexpr uint32_t kTableWord = 8 * 4;
constexpr uint32_t kCountWord = 9 * 4;
constexpr uint32_t kIdWord = 4 * 4;

// The list's table and count; false unless the list is loaded and has data.
bool EntryTable(const VastrelListHolder& holder, Ptr32<const uint32_t>& table, uint32_t& count)
{
    const uint8_t* list = holder.state == VastrelListHolder::kLoaded ? holder.list.Resolve() : nullptr;
    if (list == nullptr)
        return false;
    std::memcpy(&table, list + kTableWord, sizeof table);
    std::memcpy(&count, list + kCountWord, sizeof count);
    // A null table forces the count to 0, so no caller gets as far as reading a slot. The list
    // itself is still there, hence the true result.
    if (!table)
        count = 0;
    return true;
}

// Call only after EntryTable has succeeded, which proves the container and its data are not null.
VastrelReference EntryReference(const VastrelListHolder& holder, const uint8_t* entry)
{
    const uint8_t* base = holder.list.container->data.Get();
    return {holder.list.container, uint32_t(entry - base) - holder.list.offset};
}
} // namespace

VastrelReference VastrelInstance::FindEntryById(const VastrelListHolder& holder, uint32_t id)
{
    Ptr32<const uint32_t> table;
    uint32_t count = 0;
    if (!EntryTable(holder, table, count))
        return VastrelInvalidReference;
    // The scan goes in table order, so the first of several entries sharing an id wins; zero slots
    // are passed over.
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* entry = reinterpret_cast<const uint8_t*>(uintptr_t(table.Get()[i]));
        uint32_t entryId = 0;
        if (entry == nullptr)
            continue;
        std::memcpy(&entryId, entry + kIdWord, sizeof entryId);
        if (entryId == id)
            return EntryReference(holder, entry);
    }
    return VastrelInvalidReference;
}

// Counts table slots, zero ones included, so GetEntryAt can still refuse an index below this
// count.
uint32_t VastrelInstance::GetEntryCount(const VastrelListHolder& holder)
{
    Ptr32<const uint32_t> table;
    uint32_t count = 0;
    return EntryTable(holder, table, count) ? count : 0;
}

VastrelReference VastrelInstance::GetEntryAt(const VastrelListHolder& holder, uint32_t index)
{
    Ptr32<const uint32_t> table;
    uint32_t count = 0;
    // The order matters: EntryTable fills the table and count, and the slot is read only once the
    // index is known to be below the count.
    if (!EntryTable(holder, table, count) || index >= count || table.Get()[index] == 0)
        return VastrelInvalidReference;
    return EntryReference(holder, reinterpret_cast<const uint8_t*>(uintptr_t(table.Get()[index])));
}
