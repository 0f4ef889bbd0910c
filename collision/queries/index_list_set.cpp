/*
 * Packs several lists of 16-bit indexes into one array, each behind a header entry with its
 * length. OpenList reserves the header, the appends write after it and CloseList fills it in, so
 * one list is open at a time. What finds no room is still counted in openCount and raises
 * overflow.
 */
#include "collision/queries/index_list_set.h"

#include "core/memory/allocator.h"

#include <cstring>

void IndexListSet::Reset()
{
    totalStored = 0;
    writePos = 0;
    listStart = 0;
    openCount = 0;
    closedLists = 0;
    listOpen = 0;
    overflow = 0;
    headerless = 0;
}

void IndexListSet::OpenList()
{
    openCount = 0;
    listOpen = 1;
    // No entry left for a header: the list only counts.
    headerless = writePos >= kEntries ? 1 : 0;
    if (headerless)
    {
        overflow = 1;
        return;
    }
    ++writePos;
    listStart = writePos;
}

uint32_t IndexListSet::Append(uint16_t index)
{
    ++openCount;
    if (headerless || writePos >= kIndexSpace)
    {
        overflow = 1;
        return 0;
    }
    values[writePos++] = index;
    ++totalStored;
    return 1;
}

bool IndexListSet::AppendRun(const uint16_t* indexes, uint32_t n)
{
    // A run is stored whole or not at all: with 5 entries left, a run of 8 stores none yet adds 8
    // to openCount.
    openCount += n;
    if (headerless || writePos + n > kIndexSpace)
    {
        overflow = 1;
        return false;
    }
    if (n != 0)
        std::memcpy(&values[writePos], indexes, n * sizeof(uint16_t));
    writePos += n;
    totalStored += n;
    return true;
}

void IndexListSet::CloseList()
{
    listOpen = 0;
    if (headerless)
    {
        headerless = 0;
        return;
    }
    ++closedLists;
    // With the header at entry 4, listStart is 5; a writePos of 8 gives 3 stored, and that goes
    // into values[4].
    const uint32_t stored = writePos - listStart;
    if (openCount > stored)
        overflow = 1;
    values[listStart - 1] = uint16_t(kHeader | (stored & 0x7FFFu));
}

bool FrustumTestResults::Init(CoreAllocator* allocator)
{
    indexes = nullptr;
    if (allocator != nullptr)
    {
        ko::core::MemoryRequirements r;
        r.Set(kCapacity * uint32_t(sizeof(uint16_t)), 128);
        ko::core::MemoryBlocks blocks = {{nullptr, nullptr, nullptr, nullptr}};
        allocator->AllocateBlocks(&blocks, &r, "FrustumTestResults");
        indexes = static_cast<uint16_t*>(blocks.blocks[ko::core::MemoryKindMain]);
    }
    Reset();
    return indexes != nullptr;
}

void FrustumTestResults::Reset()
{
    listsDone = 0;
    total = 0;
    std::memset(start, 0, sizeof(start));
    std::memset(count, 0, sizeof(count));
    overflow = 0;
}
