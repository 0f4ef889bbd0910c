#pragma once
// The built glyph meshes of up to 256 text elements, kept between frames so unchanged text is not
// laid out again. Every array comes from one fixed heap, which is dropped and re-created whole
// when the element store is created and after every compaction of the element arena: records
// name their owners by address, and the owners have just moved.
#include <cstdint>

#include "core/memory/memory_heap.h"

// One pooled mesh: the text builder's four output words, the seven glyph arrays, the glyph
// capacity, the glyphs built and the builder's flag bytes.
struct GlyphMeshRecord
{
    static constexpr uint32_t kArrays = 7;

    uint32_t output[4];
    void* arrays[kArrays];
    uint32_t capacity;
    uint32_t count;
    uint8_t flags[4];
    uint32_t reserved;
};

class GlyphMeshPool
{
public:
    static constexpr uint32_t kRecords = 256;
    static constexpr uint32_t kHeapBytes = 393216;
    // Bytes per glyph of each array, and the alignment each is taken at.
    static constexpr uint32_t kArrayBytes[GlyphMeshRecord::kArrays] = {64, 64, 64, 16, 16, 16, 16};
    static constexpr uint32_t kArrayAlignment[GlyphMeshRecord::kArrays] = {16, 16, 16, 16, 4, 4, 4};

    GlyphMeshPool() = default;
    GlyphMeshPool(const GlyphMeshPool&) = delete;
    GlyphMeshPool& operator=(const GlyphMeshPool&) = delete;

    // The heap shut down (when it holds memory) and re-created over its block; every record,
    // owner and count cleared.
    void Reset();
    // The first free slot after the last allocation's, wrapping round to it; kRecords when all
    // are taken.
    uint32_t FindFreeSlot() const;
    // A record of `glyphs` capacity for the owner, or null: no free slot, or the heap refused
    // an array (those already taken are given back).
    GlyphMeshRecord* Allocate(const void* owner, uint32_t glyphs);
    // The record's arrays back to the heap and its slot free. A record not of this pool is
    // ignored.
    void Free(const void* owner, GlyphMeshRecord* record);

    const void* Owner(uint32_t slot) const { return slot < kRecords ? owners[slot] : nullptr; }
    uint32_t GlyphCount(uint32_t slot) const { return slot < kRecords ? glyphCounts[slot] : 0; }
    uint32_t LastSlot() const { return lastSlot; }
    uint32_t TotalGlyphs() const { return totalGlyphs; }
    bool IsInitialised() const { return initialised != 0; }
    const GlyphMeshRecord* Record(uint32_t slot) const { return slot < kRecords ? &records[slot] : nullptr; }
    MemoryHeap& Heap() { return heap; }

private:
    alignas(16) uint8_t memory[kHeapBytes];
    MemoryHeap heap;
    GlyphMeshRecord records[kRecords] = {};
    const void* owners[kRecords] = {};
    uint32_t glyphCounts[kRecords] = {};
    uint32_t lastSlot = 0;
    uint32_t totalGlyphs = 0;
    uint32_t initialised = 0;
};

// The program's one pool.
GlyphMeshPool& GetGlyphMeshPool();
