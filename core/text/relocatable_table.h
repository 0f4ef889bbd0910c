#pragma once
#include "platform/ptr32.h"

#include <cstddef>
#include <cstdint>

// A record of loaded data whose pointers switch between addresses and offsets from the record's
// own address. It and its entries live in low memory, so every pointer is a 32-bit field.
struct RelocatableTableEntry
{
    uint32_t word0;
    uint32_t word1;
    uint32_t pointer; // address or offset
    uint32_t word3;
};
static_assert(sizeof(RelocatableTableEntry) == 16);

struct RelocatableTable
{
    int32_t count;
    uint32_t reserved;
    uint32_t entries; // address or offset of the first entry

    // Adds the record's address to the entries field, then to every entry's pointer.
    static bool ToPointers(RelocatableTable* record);
    // Subtracts it from every entry's pointer, then from the entries field.
    static bool ToOffsets(RelocatableTable* record);
};
static_assert(sizeof(RelocatableTable) == 12);
static_assert(offsetof(RelocatableTable, entries) == 8);
