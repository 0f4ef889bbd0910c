/*
 * Hands out glyph mesh records from a fixed table, with each record's arrays carved from one
 * private heap. A non-null owner marks a slot as taken, so the search, the allocation and the
 * release all rest on the owners table. Reset has to run first, and it invalidates every record
 * given out before.
 */
#include "ui/runtime/elements/glyph_mesh_pool.h"

#include <cstring>

void GlyphMeshPool::Reset()
{
    // The heap may be shut down only after an earlier Init, which the flag records.
    if (initialised != 0)
        heap.Shutdown();
    heap.Init(memory, kHeapBytes);
    std::memset(records, 0, sizeof records);
    std::memset(owners, 0, sizeof owners);
    std::memset(glyphCounts, 0, sizeof glyphCounts);
    lastSlot = 0;
    totalGlyphs = 0;
    initialised = 1;
}

uint32_t GlyphMeshPool::FindFreeSlot() const
{
    // With lastSlot 255 the search starts at 0. Otherwise the second loop ends at lastSlot itself,
    // so the newest slot is tried last.
    const uint32_t start = lastSlot + 1 > kRecords - 1 ? 0 : lastSlot + 1;
    for (uint32_t slot = start; slot < kRecords; ++slot)
        if (owners[slot] == nullptr)
            return slot;
    for (uint32_t slot = 0; slot < start; ++slot)
        if (owners[slot] == nullptr)
            return slot;
    return kRecords;
}

GlyphMeshRecord* GlyphMeshPool::Allocate(const void* owner, uint32_t glyphs)
{
    if (initialised == 0 || owner == nullptr)
        return nullptr;
    const uint32_t slot = FindFreeSlot();
    if (slot >= kRecords)
        return nullptr;
    void* arrays[GlyphMeshRecord::kArrays] = {};
    for (uint32_t a = 0; a < GlyphMeshRecord::kArrays; ++a)
    {
        // The product is taken in 64 bits and checked against the heap size before it is narrowed,
        // so a huge glyph count cannot wrap to a small request.
        const uint64_t bytes = uint64_t(glyphs) * kArrayBytes[a];
        arrays[a] = bytes <= kHeapBytes ? heap.Allocate(uint32_t(bytes), kArrayAlignment[a]) : nullptr;
        if (arrays[a] == nullptr)
        {
            // arrays[a] is the one that failed, so the index steps down before each free.
            while (a > 0)
                heap.Free(arrays[--a]);
            return nullptr;
        }
    }
    GlyphMeshRecord& r = records[slot];
    r = GlyphMeshRecord{};
    std::memcpy(r.arrays, arrays, sizeof arrays);
    r.capacity = glyphs;
    lastSlot = slot;
    owners[slot] = owner;
    glyphCounts[slot] = glyphs;
    totalGlyphs += glyphs;
    return &r;
}

void GlyphMeshPool::Free(const void* owner, GlyphMeshRecord* record)
{
    (void)owner;
    if (record < records || record >= records + kRecords)
        return;
    const uint32_t slot = uint32_t(record - records);
    // A free slot has no owner, which makes a second free harmless to the total.
    if (owners[slot] == nullptr)
        return;
    for (uint32_t a = GlyphMeshRecord::kArrays; a > 0; --a)
        heap.Free(record->arrays[a - 1]);
    std::memset(record->arrays, 0, sizeof record->arrays);
    owners[slot] = nullptr;
    totalGlyphs -= glyphCounts[slot];
    glyphCounts[slot] = 0;
}

GlyphMeshPool& GetGlyphMeshPool()
{
    static GlyphMeshPool pool;
    return pool;
}
