/*
 * Copies one pool entry of the memory map into a self-contained record, bounding its list and
 * reducing its flag to 0 or 1.
 */
#include "resource/resource_pool_description.h"

#include "app/memory/memory_map.h"

ResourcePoolDescription ResourcePoolDescription::FromEntry(const MemoryPoolEntry& entry)
{
    ResourcePoolDescription d;
    d.index = entry.index;
    // Only a pointer is kept, so the characters must outlive the description.
    d.name = entry.name;
    d.entryCount = entry.entryCount;
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
    {
        d.sizes[k] = entry.sizes[k];
        d.alignments[k] = entry.alignments[k];
        d.counts[k] = entry.counts[k];
    }
    // A stated length of 20 becomes 16, which keeps the loop inside d.list.
    d.listLength = entry.listLength < ListCapacity ? entry.listLength : ListCapacity;
    for (uint32_t i = 0; i < d.listLength; ++i)
        d.list[i] = entry.list[i];
    d.word = entry.word;
    d.defragOnFailure = uint8_t(entry.flag != 0 ? 1 : 0);
    return d;
}
