#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"

struct MemoryPoolEntry;

// What the resource manager is told about one pool of the memory map.
struct ResourcePoolDescription
{
    static constexpr uint32_t ListCapacity = 16;

    uint32_t index = 0; // creation order
    const char* name = nullptr;
    uint32_t entryCount = 0;
    uint32_t sizes[ko::core::MemoryKindCount] = {};
    uint32_t alignments[ko::core::MemoryKindCount] = {};
    uint32_t counts[ko::core::MemoryKindCount] = {};
    // The entry's list of small numbers, handed on as it stands.
    uint32_t listLength = 0;
    uint32_t list[ListCapacity] = {};
    // Kept by the table as it stands.
    uint32_t word = 0;
    // 1: an allocation failure in the pool asks the defragmenter for room.
    uint8_t defragOnFailure = 0;

    static ResourcePoolDescription FromEntry(const MemoryPoolEntry& entry);
};
