#pragma once
// A fuzz input as the loader leaves a loaded resource: its bytes at the start of a low block and
// a zeroed resource entry in a second low block naming them as its main memory.
#include "fuzz/fuzz_harness.h"
#include "resource/loader/resource_handle.h"

#include <cstddef>
#include <cstdint>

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
} // namespace dovfuzz
