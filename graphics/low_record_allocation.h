#pragma once
#include <cstdint>

#include "core/memory/allocator.h"
#include "platform/virtual_memory.h"

// Device records whose addresses go into 32-bit slots (sampler states, rasters) must lie low. A
// record the allocator hands above the low limit (no low renderer arena yet) goes straight back,
// and the caller's own static record, which lies low in a non-PIE build, serves instead.
template <class Record>
Record* AllocateLowRecord(CoreAllocator* allocator, void (*describe)(ko::core::MemoryRequirements*),
                          ko::core::MemoryBlocks& blocks, const char* tag, Record& lowRecord)
{
    blocks = {{nullptr, nullptr, nullptr, nullptr}};
    if (allocator == nullptr)
        return nullptr;
    ko::core::MemoryRequirements requirements;
    describe(&requirements);
    allocator->AllocateBlocks(&blocks, &requirements, tag);
    auto* record = static_cast<Record*>(blocks.blocks[ko::core::MemoryKindMain]);
    if (record != nullptr && uintptr_t(record) + sizeof(Record) > platform::LowMemoryLimit)
    {
        allocator->FreeBlocks(blocks);
        blocks = {{nullptr, nullptr, nullptr, nullptr}};
        record = &lowRecord;
    }
    return record;
}

// Only what the allocator handed out goes back to it; a low static record has no blocks.
template <class Record>
void FreeLowRecord(CoreAllocator* allocator, Record*& record, ko::core::MemoryBlocks& blocks)
{
    if (record != nullptr && allocator != nullptr && blocks.blocks[ko::core::MemoryKindMain] == record)
        allocator->FreeBlocks(blocks);
    record = nullptr;
    blocks = {{nullptr, nullptr, nullptr, nullptr}};
}
