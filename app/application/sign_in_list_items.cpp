/*
 * Copies the readable rows of a list table into fixed arrays, so later lookups need no table. Read
 * walks the rows in order, and ListItemValue checks each row's text before a byte of it is copied.
 * Values and ids share one index, m_count, which moves on only once both are stored.
 */
#include "app/application/sign_in_list_items.h"

#include <cstring>

#include "core/text/crc.h"
#include "gamelogic/managers/data_record_fields.h"
#include "gamelogic/managers/data_table.h"
#include "resource/vastrel_definition.h"

namespace FlowSignIn
{
namespace
{
// The item's "Value": a text field whose characters lie in the table and end within its
// capacity; null otherwise.
const char* ListItemValue(const DataTableView& view, const uint8_t* record)
{
    const VastrelFieldRecord* field = nullptr;
    const uint8_t* at = DataRecordField(view, record, StringCrc32("Value"), sizeof(VastrelString), &field);
    if (at == nullptr || (field->type & kVastrelTypeCodeMask) != kVastrelTypeString)
        return nullptr;
    VastrelString text;
    std::memcpy(&text, at, sizeof text);
    // The text offset counts from the field itself, not from the record. The sum is made in 64
    // bits so that a huge offset fails the range test instead of wrapping to a low address.
    const uint64_t start = uint64_t(uintptr_t(at)) + text.textOffset;
    if (text.capacity == 0 || start > UINT32_MAX)
        return nullptr;
    const uint8_t* chars = view.At(uint32_t(start), text.capacity);
    if (chars == nullptr || std::memchr(chars, 0, text.capacity) == nullptr)
        return nullptr;
    return reinterpret_cast<const char*>(chars);
}
} // namespace

void SignInListTable::Read(const DovResource::THandle& list)
{
    m_count = 0;
    const DataTableView view(list);
    const uint32_t records = uint32_t(view.GetReadableCount());
    for (uint32_t i = 0; i < records && m_count < kMaxItems; ++i)
    {
        const uint8_t* record = view.Record(int32_t(i), sizeof(VastrelInstance));
        const char* value = ListItemValue(view, record);
        const uint8_t* id = DataRecordField(view, record, StringCrc32("DisplayString"), 4);
        if (value == nullptr || id == nullptr)
            continue;
        // At most 31 bytes are taken, so the terminator lands at index 31 at the latest, the last
        // of the row's 32 bytes.
        const size_t n = strnlen(value, kValueBytes);
        std::memcpy(m_values[m_count], value, n);
        m_values[m_count][n] = '\0';
        m_ids[m_count] = DataTableView::Word<uint32_t>(id);
        ++m_count;
    }
}
} // namespace FlowSignIn
