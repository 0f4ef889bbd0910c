#pragma once
#include <cstdint>

#include "core/memory/allocator.h"

namespace ko::core
{
class RegionPoolStore;

// A range descriptor. Addresses are plain numbers: a pool never touches the range it manages.
struct RegionPoolNode
{
    RegionPoolNode* next;
    RegionPoolNode* prev;
    uintptr_t address;
    uint32_t size;
    uint32_t debugWords[2]; // carried from an allocation to the free node made from it
};

// First-fit allocation over an address range it does not touch (another device's memory, say),
// from the low end (flags 1) or the high end (any other flags), sizes rounded up to the pool's
// granularity. Frees coalesce with both neighbours. Nodes come from a RegionPoolStore; when the
// store runs dry an allocation fails with 0 and a free keeps the block allocated, both with
// nothing changed. One thread at a time.
class RegionPool : public IAllocator
{
public:
    using OutputFunction = void (*)(const char* text, uint32_t length);
    static constexpr uint32_t NameCapacity = 16;
    static constexpr uint32_t FlagLowEnd = 1;

    // Bound to the process-wide store; one free node over the whole range when the store has one.
    RegionPool(uintptr_t address, uint32_t size, uint32_t alignment, const char* name);
    ~RegionPool() override;
    RegionPool(const RegionPool&) = delete;
    // Gives a pool (one from RegionPoolStore::CreatePool, say) its granularity, name and range.
    // False, the pool left without a range, when the store has no node for it.
    bool Init(uintptr_t address, uint32_t size, uint32_t alignment, const char* name);
    RegionPool& operator=(const RegionPool&) = delete;

    // The tag and the alignment offset mean nothing here. 0 when nothing fits.
    void* Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t alignment,
                   uint32_t alignmentOffset) override;
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override;
    // The size argument is not used: the recorded one is.
    void Free(void* pointer, uint32_t size) override;

    uintptr_t AllocateRange(uint32_t size, uint32_t flags, uint32_t alignment);
    void FreeRange(uintptr_t address);

    bool FindAllocation(uintptr_t address, RegionPoolNode* out) const;
    uint32_t GetAllocationSize(uintptr_t address) const;
    uint32_t GetFreeTotal() const;
    uint32_t GetLargestFree() const;
    uint32_t GetFreeNodeCount() const;
    uint32_t GetAllocatedNodeCount() const;
    const RegionPoolNode* GetFirstFree() const
    {
        return m_free.next == ListEnd(m_free) ? nullptr : m_free.next;
    }
    const char* GetName() const { return m_name; }
    // Sorts the allocated list by address on the way.
    void Dump(OutputFunction output);

private:
    friend class RegionPoolStore;
    struct ListHead
    {
        RegionPoolNode* next;
        RegionPoolNode* prev;
    };
    // An empty pool in a store's record.
    RegionPool(RegionPoolStore* store);

    static RegionPoolNode* ListEnd(const ListHead& head)
    {
        return reinterpret_cast<RegionPoolNode*>(const_cast<ListHead*>(&head));
    }
    static void InsertBefore(RegionPoolNode* position, RegionPoolNode* node);
    static void Unlink(RegionPoolNode* node);
    void ReleaseAllNodes();
    void SortAllocated();

    ListHead m_free;
    RegionPoolStore* m_freeStore;
    ListHead m_allocated;
    RegionPoolStore* m_allocatedStore;
    uint32_t m_alignment;
    char m_name[NameCapacity];
};

// Fixed-size records for pools and their nodes, carved from one block. One store is the
// process-wide store that new pools bind to.
class RegionPoolStore
{
public:
    // Null (and the global store cleared) for null memory; null, with nothing changed, when the
    // block cannot even hold the header and the pool records.
    static RegionPoolStore* Create(void* memory, uint32_t size, uint32_t poolCount);
    static RegionPoolStore* GetGlobal();

    // Null when no pool record is left.
    RegionPool* CreatePool();
    void DestroyPool(RegionPool* pool);
    // Every pool of this store ended and its record returned; the global store cleared.
    void DestroyAllPools();
    void FreeAnywhere(uintptr_t address);
    uint32_t FindAllocationSize(uintptr_t address) const;
    uint32_t GetFreeTotal() const;
    uint32_t GetLargestFree() const;
    void DumpAll(RegionPool::OutputFunction output);
    uint32_t GetFreeNodeRecords() const;
    uint32_t GetFreePoolRecords() const;

    RegionPoolNode* TakeNode();
    void ReturnNode(RegionPoolNode* node);

private:
    struct PoolRecord;
    struct FreeRecord
    {
        FreeRecord* next;
    };
    struct PoolLink
    {
        PoolRecord* next;
        PoolRecord* prev;
    };

    PoolRecord* PoolEnd() const { return reinterpret_cast<PoolRecord*>(const_cast<PoolLink*>(&m_pools)); }

    FreeRecord* m_nodeFree;
    PoolLink m_pools;
    FreeRecord** m_poolFreePointer;
    FreeRecord* m_poolFree;
};
} // namespace ko::core
