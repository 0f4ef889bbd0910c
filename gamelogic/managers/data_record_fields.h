#pragma once
// The fields of a game-data table's records, which are data-definition instances: found by the
// hash of their names through the record's definition, and read only when the definition is a
// loaded resource and the field's bytes lie inside the table's resource.
#include <cstdint>

#include "gamelogic/managers/data_table.h"
#include "resource/loader/resource_manager.h"
#include "resource/loader/resource_table.h"
#include "resource/vastrel_definition.h"

// The record's field, `bytes` of it, when the record is word aligned, its definition holds the
// field with elements of at least that size and the bytes lie in the table's resource; else null.
inline const uint8_t* DataRecordField(const DataTableView& view, const uint8_t* record, uint32_t nameHash,
                                      uint32_t bytes, const VastrelFieldRecord** fieldOut = nullptr)
{
    if (record == nullptr || (uintptr_t(record) & (alignof(VastrelInstance) - 1)) != 0)
        return nullptr;
    const auto* instance = reinterpret_cast<const VastrelInstance*>(record);
    // The definition must be a loaded resource: a handle the loader never filled is file bytes.
    if (!IsHeldResourceEntry(instance->definition.entry.Get(), ResourceTable::MaskLoaded | ResourceTable::MaskFixedUp))
        return nullptr;
    const VastrelFieldRecord* field = instance->FindField(nameHash);
    if (field == nullptr || instance->data.Raw() == 0 || field->elementSize < bytes)
        return nullptr;
    const uint64_t at = uint64_t(instance->data.Raw()) + field->offset;
    if (at > UINT32_MAX)
        return nullptr;
    const uint8_t* p = view.At(uint32_t(at), bytes);
    if (p != nullptr && fieldOut != nullptr)
        *fieldOut = field;
    return p;
}

// A list field's header (list flag set) when its elements are words that all lie in the
// resource: their address and count; null otherwise.
inline const uint8_t* DataRecordWordList(const DataTableView& view, const uint8_t* record, uint32_t nameHash,
                                         uint32_t& count)
{
    count = 0;
    const VastrelFieldRecord* field = nullptr;
    const uint8_t* header = DataRecordField(view, record, nameHash, sizeof(VastrelListHeader), &field);
    if (header == nullptr || (field->type & kVastrelListFlag) == 0)
        return nullptr;
    VastrelListHeader list;
    std::memcpy(&list, header, sizeof list);
    if (list.elementSize != 4 || list.count == 0)
        return nullptr;
    const uint8_t* elements = view.At(list.elements.Raw(), uint64_t(list.count) * 4u);
    count = elements != nullptr ? list.count : 0;
    return elements;
}
