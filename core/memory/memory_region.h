#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"

// The smallest bump allocator: one region, never freed block by block.
struct MemoryRegion
{
    char* begin;
    char* end;
    char* cursor;

    // Null when the aligned block does not fit before end.
    void* Allocate(uint32_t size, uint32_t alignment);

    struct Record;
    // On an owner's record: region over [base, base + size), the owner's words zeroed.
    static void Init(Record* record, void* base, uint32_t size);
    static void Clear(Record* record);
};

// Owners that keep statistics put the region at the start of a record and keep nine words of
// their own behind it (48 bytes on the 32-bit build, the region's width plus 36 here).
struct MemoryRegion::Record
{
    static constexpr uint32_t OwnerWordCount = 9;
    MemoryRegion region;
    uint32_t ownerWords[OwnerWordCount];
};
static_assert(sizeof(MemoryRegion::Record) >= sizeof(MemoryRegion) + 9 * sizeof(uint32_t));

struct MultiRegionRequest
{
    uint32_t sizes[ko::core::MemoryKindCount];
    uint32_t alignments[ko::core::MemoryKindCount];
};

// One region per memory kind, allocated all or nothing.
struct MultiRegion
{
    MemoryRegion regions[ko::core::MemoryKindCount];

    void Init(void* const bases[ko::core::MemoryKindCount], const uint32_t sizes[ko::core::MemoryKindCount]);
    void Reset();
    // Fills out with one block per kind of non-zero size (null for size 0). False, with no
    // cursor moved and out untouched, when any kind does not fit.
    bool Allocate(const MultiRegionRequest& request, void* out[ko::core::MemoryKindCount]);
};
