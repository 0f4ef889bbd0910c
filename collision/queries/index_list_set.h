#pragma once
#include <cstdint>

class CoreAllocator;

// Several lists of 16-bit object numbers one after another, each behind a header entry of
// 0x8000 | its length. Every partition query appends to the open list; the frustum gather copies
// finished views into one. Indexes are stored only below entry 16,384; headers may take the 64
// entries above. Each list still counts what it could not store: the queries answer from that
// count, while the header tells how many indexes follow it, so readers never leave the set.
struct IndexListSet
{
    static constexpr uint32_t kEntries = 16448;
    static constexpr uint32_t kIndexSpace = 16384;
    static constexpr uint16_t kHeader = 0x8000;

    uint16_t values[kEntries];
    uint32_t totalStored;
    uint32_t writePos;
    uint32_t listStart;
    uint32_t openCount;
    uint32_t closedLists;
    uint8_t listOpen;
    // Set when a list counted more indexes than it stored, or a list found no header entry left.
    uint8_t overflow;
    // The open list has no header: CloseList writes nothing for it.
    uint8_t headerless;

    // Every counter and flag zero; the entries are left as they are.
    void Reset();
    void OpenList();
    // 1 when stored, 0 when not; counted either way.
    uint32_t Append(uint16_t index);
    // All n or none; counted either way.
    bool AppendRun(const uint16_t* indexes, uint32_t n);
    void CloseList();
    // The indexes stored in the open list so far.
    uint32_t StoredInOpenList() const { return listOpen && !headerless ? writePos - listStart : 0; }
};

// The scene's frame block for the frustum results: a flags byte (1 while open), then the set.
struct SpatialPartitionBlock
{
    static constexpr uint8_t kBusy = 0x08;
    uint8_t flags;
    IndexListSet set;

    void Open()
    {
        flags = 1;
        set.Reset();
    }
    void Close()
    {
        flags = 0;
        set.Reset();
    }
};
static_assert(sizeof(SpatialPartitionBlock) == 32924, "no pointers: the block keeps its size");

// One frustum-job slot's results: per view its first index and count in one index array.
struct FrustumTestResults
{
    static constexpr uint32_t kViews = 16;
    static constexpr uint32_t kCapacity = 8192;

    uint32_t listsDone;
    uint32_t total;
    uint32_t start[kViews];
    uint32_t count[kViews];
    uint16_t* indexes;
    // Set when a view found more objects than the array had room for; they were counted only.
    uint8_t overflow;

    // The 16,384-byte index array (128-aligned) from the allocator, then Reset. False when the
    // allocator gave nothing.
    bool Init(CoreAllocator* allocator);
    void Reset();
};
