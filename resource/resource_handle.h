#pragma once
#include <cstdint>

#include "platform/ptr32.h"

namespace DovResource
{
// Least version of the resource side the light instances read through: a loaded block whose
// base may move when the block is relocated, and the handle {block, offset} that loaded data
// keeps in place of a raw address. The resource database's own types replace these.
struct ResourceBlock
{
    uint8_t* base = nullptr;
};

// Stored inside bundles, so it keeps the 8 bytes of the files: a 32-bit block field (block
// records live in the budget below 2 GiB) and the offset.
struct THandle
{
    Ptr32<ResourceBlock> block;
    uint32_t offset = 0;

    bool IsNull() const { return !block || block->base == nullptr; }
    // Re-derived on every use, so a relocated block is followed. Null for an empty handle.
    uint8_t* GetData() const { return IsNull() ? nullptr : block->base + offset; }
};

static_assert(sizeof(THandle) == 8, "a handle in loaded data is two 32-bit words");
} // namespace DovResource

// The resolving call as the game code names it: block base + offset.
struct ResourceReference
{
    static uint8_t* GetData(const DovResource::THandle& handle) { return handle.GetData(); }
};
