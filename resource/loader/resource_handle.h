#pragma once
#include <cstdint>

#include "platform/ptr32.h"
#include "resource/loader/resource_entry.h"

namespace DovResource
{
// A loaded resource as game code holds it: its entry and an offset into its MAIN block. Only
// the entry knows the address, so a block the defragmenter moves is followed; re-derive the
// address after any frame in which memory may have moved. Bundles hold such handles in place,
// hence two 32-bit words.
struct THandle
{
    Ptr32<ResourceEntry> entry;
    uint32_t offset = 0;

    bool IsNull() const { return !entry; }
    // Null for the null handle or an entry without a MAIN block.
    uint8_t* GetData() const
    {
        if (!entry || entry->data[MAIN] == 0)
            return nullptr;
        return entry->Main() + offset;
    }
    // The bytes from the offset to the end of the MAIN block; 0 when there is no data or the
    // offset lies past the block.
    uint32_t GetBytes() const
    {
        if (GetData() == nullptr)
            return 0;
        const uint32_t size = entry->size[MAIN];
        return offset < size ? size - offset : 0;
    }
};
static_assert(sizeof(THandle) == 8, "a handle in loaded data is two 32-bit words");
} // namespace DovResource

// The resolving call as the game code names it: MAIN address + offset.
struct ResourceReference
{
    static uint8_t* GetData(const DovResource::THandle& handle) { return handle.GetData(); }
};
