#pragma once
#include <cstdint>

#include "resource/loader/resource_entry.h"
#include "resource/loader/resource_heap.h"

struct MultiRegion;

// What a table is built from; the resource module's configuration supplies one per table.
struct ResourceTableDescriptor
{
    static constexpr uint32_t DependencyCapacity = 16;

    struct Heap
    {
        uint32_t maxBlocks;
        uint32_t bytes;
        uint32_t alignment;
    };

    uint32_t key = 0;
    const char* name = nullptr;
    Heap heaps[MemoryTypeCount] = {};
    // The low 16 bits are the entry capacity.
    uint32_t maxEntries = 0;
    uint32_t word = 0;
    uint32_t dependencyCount = 0;
    uint32_t dependencies[DependencyCapacity] = {};
    // 1: an allocation failure in this table asks the defragmenter for room.
    uint8_t defragOnFailure = 0;
};

// What AddEntry fills an entry from.
struct ResourceEntryRequest
{
    ResourceId id;
    uint32_t size[MemoryTypeCount];
    uint32_t align[MemoryTypeCount];
    ResourceType* handler;
    uint32_t importOffset;
    int32_t importCount;
};

enum AddEntryResult : int32_t
{
    AddEntryDone = 0,
    // No handler for the type, or an id the table cannot hold (the map's empty key, a duplicate).
    AddEntryRefused = 1,
    AddEntryNoRoom = 2,
};

// The addresses the update scan works on for one table.
struct ResourceTableScanView
{
    uint8_t* states;
    int16_t* refCounts;
    uint32_t* pendingRelease;
    uint16_t* releaseList;
    uint32_t capacity;
};

// One table of resources: four memory-type heaps over its own region, a fixed entry array with
// its side arrays and an id map. The arrays come from low memory (handles point at entries).
// Main thread only, except the update scan, which the main thread waits for.
class ResourceTable
{
public:
    static constexpr uint16_t EndOfList = 0xFFFF;
    static constexpr uint32_t NotFound = 0xFFFFFFFFu;
    static constexpr uint32_t MaskLoaded = ResourceStateLoaded;
    static constexpr uint32_t MaskFixedUp = ResourceStateFixedUp;
    static constexpr uint32_t MaskReserved = ResourceStateReserved;
    static constexpr uint32_t MaskAny = 7;
    static constexpr uint32_t ArrayAlignment = 16;

    // One memory type's line of a memory report.
    struct HeapReport
    {
        uint32_t total;
        uint32_t used;
        uint32_t free;
        uint32_t halfNodeCapacity;
    };

    struct MapSlot
    {
        uint32_t low;
        uint32_t high;
        uint32_t index;
        uint32_t spare;
    };
    static_assert(sizeof(MapSlot) == 16);

    // Bytes per entry for the entry and its side arrays (84 on the 32-bit layout).
    static constexpr uint32_t EntryRecordBytes = uint32_t(sizeof(ResourceEntry) + sizeof(uint8_t) +
                                                          sizeof(int16_t) + sizeof(uint16_t) + sizeof(int32_t));
    static constexpr uint32_t MapSlotBytes = uint32_t(sizeof(MapSlot));
    static constexpr uint32_t HeapNodeBytes = uint32_t(sizeof(ResourceHeap::Node));

    static uint32_t EntryCapacity(const ResourceTableDescriptor& descriptor)
    {
        return descriptor.maxEntries & 0xFFFF;
    }
    static uint32_t MapCapacity(uint32_t entryCapacity);
    // Region-0 bytes Init takes for the table's arrays beyond its MAIN heap, padding included.
    static uint64_t ArrayBytes(const ResourceTableDescriptor& descriptor);

    // Heaps from regions 0 to 3, then the arrays from region 0. False, with the table left free,
    // when the region cannot hold them.
    bool Init(const ResourceTableDescriptor& descriptor, MultiRegion& region);
    // Clears entries, states, the map and the heaps (one free block each).
    void Reset();

    // A free slot marked reserved, or NotFound.
    uint32_t ReserveEntry();
    // count slots into out, only when that many are free.
    bool ReserveEntries(uint32_t count, uint32_t* out);
    // A reserved slot that was never filled goes back to the free ones.
    void ReleaseReservedEntry(uint32_t slot);
    AddEntryResult AddEntry(const ResourceEntryRequest& request, ResourceEntry** outEntry, uint32_t slot,
                            bool allocate);
    // Index of the id's slot, or NotFound: it must be mapped, counted at least 1 unless ignored,
    // and its state must share a bit with the mask.
    uint32_t Find(const ResourceId& id, bool ignoreRefCount, uint32_t stateMask) const;
    // This table, then its dependencies in order; the table found in goes to outTable.
    uint32_t FindWithDependencies(const ResourceId& id, bool ignoreRefCount, uint32_t stateMask,
                                  ResourceTable** outTable);
    // Count + 1 (or 1 when below 1); the entry when it is loaded or fixed up, else null.
    ResourceEntry* AddRef(uint32_t slot);
    // Unmaps the id, releases a fixed-up resource, frees its blocks; the slot becomes free.
    void FreeEntry(uint32_t slot);
    // Writes each import's MAIN address (32-bit site) or handle (8-byte site); missing imports
    // write 0 or the null handle. False when an import is missing or its record is bad: a site
    // outside the block, misaligned, or overlapping another site is refused (cleared when it lies
    // in the block). With a search start, only the dependency tables from that index on are
    // searched.
    bool ResolveImports(uint32_t slot, int32_t searchStart = -1);
    // ResolveImports for every fixed-up entry; false when any of them failed.
    bool RelinkAll();

    // Releases every fixed-up resource and resets the heaps.
    void Shutdown();

    void SetDependency(uint32_t index, ResourceTable* table) { m_dependencies[index] = table; }
    void SetDependencyCount(uint32_t count) { m_dependencyCount = count; }
    bool DependsOn(uint32_t key) const;
    ResourceTableScanView GetScanView();

    bool IsFree() const { return m_key == -1; }
    int32_t GetKey() const { return m_key; }
    const char* GetName() const { return m_name; }
    uint8_t GetDefragOnFailure() const { return m_defragOnFailure; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetFreeCount() const { return m_freeCount; }
    uint32_t GetPendingRelease() const { return m_pendingRelease; }
    uint32_t GetMapCapacity() const { return m_mapCapacity; }
    uint32_t GetDependencyCount() const { return m_dependencyCount; }
    ResourceTable* GetDependency(uint32_t index) const { return m_dependencies[index]; }
    const ResourceTableDescriptor& GetDescriptor() const { return m_descriptor; }
    ResourceHeap& GetHeap(uint32_t type) { return m_heaps[type]; }
    HeapReport GetHeapReport(uint32_t type) const
    {
        const ResourceHeap& heap = m_heaps[type];
        const uint32_t free = heap.IsInitialised() ? heap.GetFreeBytes() : 0;
        return HeapReport{heap.GetSize(), heap.GetSize() - free, free, heap.GetNodeCapacity() / 2};
    }
    // "<table> (<TYPE>_MEMORY)".
    const char* GetHeapName(uint32_t type) const { return m_heapNames[type]; }
    ResourceEntry& GetEntry(uint32_t slot) { return m_entries[slot]; }
    const ResourceEntry& GetEntry(uint32_t slot) const { return m_entries[slot]; }
    uint32_t SlotOf(const ResourceEntry* entry) const;
    uint8_t GetState(uint32_t slot) const { return m_states[slot]; }
    void SetState(uint32_t slot, uint8_t state) { m_states[slot] = state; }
    int16_t GetRefCount(uint32_t slot) const { return m_refCounts[slot]; }
    void SetRefCount(uint32_t slot, int16_t count) { m_refCounts[slot] = count; }
    int32_t GetImportCount(uint32_t slot) const { return m_importCounts[slot]; }
    // The import records of the entry in the slot as the file gave them: where they start in its
    // MAIN block, with their number in `*count`, when the whole array lies inside the block; null
    // (and 0) when the entry has none, no data, a negative count or an array running past it.
    const uint8_t* GetImportRecords(uint32_t slot, int32_t* count) const;
    uint16_t GetReleaseListItem(uint32_t index) const { return m_releaseList[index]; }

private:
    bool MapInsert(const ResourceId& id, uint32_t index);
    void MapErase(const ResourceId& id);
    uint32_t MapFind(const ResourceId& id) const;
    uint32_t Home(uint64_t key) const { return uint32_t(key & (m_mapCapacity - 1)); }
    void FreeBlocks(ResourceEntry& entry);
    bool ResolveImport(const ResourceEntry& entry, const uint8_t* record, int32_t searchStart);

    ResourceHeap m_heaps[MemoryTypeCount];
    char m_heapNames[MemoryTypeCount][64] = {};
    int32_t m_key = -1;
    uint32_t m_word = 0;
    uint8_t m_inUse = 0;
    uint8_t m_defragOnFailure = 0;
    const char* m_name = nullptr;
    ResourceEntry* m_entries = nullptr;
    uint8_t* m_states = nullptr;
    int16_t* m_refCounts = nullptr;
    uint16_t* m_releaseList = nullptr;
    int32_t* m_importCounts = nullptr;
    uint16_t m_capacity = 0;
    uint16_t m_freeCount = 0;
    uint32_t m_pendingRelease = 0;
    uint32_t m_dependencyCount = 0;
    ResourceTable* m_dependencies[ResourceTableDescriptor::DependencyCapacity] = {};
    MapSlot* m_map = nullptr;
    uint32_t m_mapCapacity = 0;
    ResourceTableDescriptor m_descriptor;
};
