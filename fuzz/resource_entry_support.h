#pragma once
// A fuzz input as the loader leaves a loaded resource: its bytes at the start of a low block and
// a zeroed resource entry in a second low block naming them as its main memory.
#include "fuzz/fuzz_harness.h"
#include "resource/loader/resource_handle.h"
#include "resource/vastrel_definition.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dovfuzz
{
struct PlacedResource
{
    // The placed bytes; null (and a null handle) for an empty input.
    uint8_t* bytes = nullptr;
    DovResource::THandle handle;
};

// The block's pointer fields may be resolved afterwards; the entry only names the block.
inline PlacedResource PlaceResource(LowBlock& block, LowBlock& entryBlock, const uint8_t* data, size_t size)
{
    PlacedResource placed;
    placed.bytes = block.Place(data, size);
    if (placed.bytes == nullptr)
        return placed;
    auto* entry = reinterpret_cast<ResourceEntry*>(entryBlock.Zeros(sizeof(ResourceEntry)));
    entry->size[MAIN] = uint32_t(block.Used());
    entry->data[MAIN] = block.Address();
    placed.handle.entry = entry;
    return placed;
}

// The word at `at` of the block's bytes; 0 past them.
inline uint32_t PlacedWord(const LowBlock& block, size_t at)
{
    uint32_t v = 0;
    if (at + 4 <= block.Used())
        std::memcpy(&v, block.Base() + at, 4);
    return v;
}

// Where the (resolved) word at `at` points, as an offset into the block; SIZE_MAX outside it.
inline size_t PlacedTarget(const LowBlock& block, size_t at)
{
    const uint32_t v = PlacedWord(block, at);
    return v >= block.Address() && v - block.Address() < block.Used() ? size_t(v - block.Address()) : SIZE_MAX;
}

// A loaded definition resource of the fields, made in the block: its entry.
inline ResourceEntry* DefinitionEntry(LowBlock& block, const VastrelFieldRecord* fields, uint32_t count)
{
    uint8_t* base = block.Zeros(256 + sizeof(VastrelDefinition) + count * sizeof(VastrelFieldRecord));
    auto* entry = reinterpret_cast<ResourceEntry*>(base);
    auto* definition = reinterpret_cast<VastrelDefinition*>(base + 256);
    auto* records = reinterpret_cast<VastrelFieldRecord*>(base + 256 + sizeof(VastrelDefinition));
    std::memcpy(records, fields, count * sizeof(VastrelFieldRecord));
    definition->fields = records;
    definition->fieldCount = int32_t(count);
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(definition));
    entry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + count * sizeof(VastrelFieldRecord));
    return entry;
}

// A game-data table of the block as the loader's fix-up leaves it: the pointer to the root's
// record pointers (at byte 32; their count at 36), those pointers and each record's data pointer
// (at its byte 8) resolved from offsets, and each record's definition handle the definition
// given; at most `limit` records.
inline void ResolveTableRecords(LowBlock& block, ResourceEntry* definition, uint32_t limit)
{
    block.ResolveOffset(32);
    const size_t array = PlacedTarget(block, 32);
    const uint32_t count = PlacedWord(block, 36);
    for (uint32_t i = 0; array != SIZE_MAX && i < count && i < limit && array + 4 * i + 4 <= block.Used(); ++i)
    {
        block.ResolveOffset(array + 4 * i);
        const size_t record = PlacedTarget(block, array + 4 * i);
        if (record == SIZE_MAX || record + 12 > block.Used())
            continue;
        const DovResource::THandle handle{definition, 0};
        std::memcpy(block.Base() + record, &handle, sizeof handle);
        block.ResolveOffset(record + 8);
    }
}
} // namespace dovfuzz
