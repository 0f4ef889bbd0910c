/*
 * Hands out memory by moving a cursor forward through ranges the caller owns, either one range or
 * one per memory kind. Init sets the bounds, and each allocation aligns from the cursor, checks
 * the end and leaves the cursor behind the new block. Blocks are not freed singly; resetting the
 * group rewinds every cursor, after which earlier blocks get overwritten by new ones.
 */
#include "core/memory/memory_region.h"

#include <cstring>

#include "core/memory/align.h"

void* MemoryRegion::Allocate(uint32_t size, uint32_t alignment)
{
    if (cursor == nullptr || cursor > end)
        return nullptr;
    char* start = FitAligned(cursor, end, size, alignment);
    if (start == nullptr)
        return nullptr;
    // Alignment padding is used up too: from offset 5 of an aligned region, 8 bytes aligned to 8
    // start at 8 and leave the cursor at 16.
    cursor = start + size;
    return start;
}

void MemoryRegion::Init(Record* record, void* base, uint32_t size)
{
    std::memset(record->ownerWords, 0, sizeof record->ownerWords);
    record->region.begin = static_cast<char*>(base);
    record->region.end = static_cast<char*>(base) + size;
    record->region.cursor = static_cast<char*>(base);
}

void MemoryRegion::Clear(Record* record)
{
    // Leaves a null cursor, so Allocate returns null until Init runs again.
    std::memset(record, 0, sizeof *record);
}

void MultiRegion::Init(void* const bases[ko::core::MemoryKindCount],
                       const uint32_t sizes[ko::core::MemoryKindCount])
{
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
    {
        char* base = static_cast<char*>(bases[k]);
        regions[k] = MemoryRegion{base, base + sizes[k], base};
    }
}

void MultiRegion::Reset()
{
    for (MemoryRegion& region : regions)
        region.cursor = region.begin;
}

bool MultiRegion::Allocate(const MultiRegionRequest& request, void* out[ko::core::MemoryKindCount])
{
    char* starts[ko::core::MemoryKindCount] = {};
    // This pass only computes the starts; cursors and out change in the second, once every kind is
    // known to fit.
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
    {
        // Skipped before the region is looked at, so a kind without memory cannot fail a request
        // that does not need it.
        if (request.sizes[k] == 0)
            continue;
        const MemoryRegion& region = regions[k];
        if (region.cursor == nullptr || region.cursor > region.end)
            return false;
        starts[k] = FitAligned(region.cursor, region.end, request.sizes[k], request.alignments[k]);
        if (starts[k] == nullptr)
            return false;
    }
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
    {
        if (request.sizes[k] == 0)
        {
            out[k] = nullptr;
            continue;
        }
        out[k] = starts[k];
        regions[k].cursor = starts[k] + request.sizes[k];
    }
    return true;
}
