/*
 * Converts a record in place between offsets from its own start and 32-bit addresses. Nothing in
 * the record tells which form it has, so the two calls must alternate; a second ToPointers would
 * add the base twice.
 */
#include "core/text/relocatable_table.h"

namespace
{
// The record must sit where its address fits the 32-bit fields.
bool Usable(const RelocatableTable* record)
{
    return record && platform::FitsPtr32(record) && record->count >= 0;
}
} // namespace

bool RelocatableTable::ToPointers(RelocatableTable* record)
{
    if (!Usable(record))
        return false;
    const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(record));
    // Must precede the loop, which reaches the entries through this address. With the record at
    // 0x10000, offset 0x20 becomes 0x10020.
    record->entries += base;
    auto* e = reinterpret_cast<RelocatableTableEntry*>(uintptr_t(record->entries));
    for (int32_t i = 0; i < record->count; ++i)
        e[i].pointer += base;
    return true;
}

bool RelocatableTable::ToOffsets(RelocatableTable* record)
{
    if (!Usable(record))
        return false;
    const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(record));
    auto* e = reinterpret_cast<RelocatableTableEntry*>(uintptr_t(record->entries));
    for (int32_t i = 0; i < record->count; ++i)
        e[i].pointer -= base;
    // Comes last, because the loop still needs the address.
    record->entries -= base;
    return true;
}
