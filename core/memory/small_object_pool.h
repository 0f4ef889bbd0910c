#pragma once
#include <cstdint>

#include "core/memory/memory_heap.h"

// What a caller asks of one pool.
struct SmallObjectPoolDescriptor
{
    uint16_t elementSize;
    uint8_t alignment; // of the storage, and the largest alignment the pool serves
    uint8_t reserved;
    uint32_t count;
};
static_assert(sizeof(SmallObjectPoolDescriptor) == 8);

struct SmallObjectPool
{
    uint16_t elementSize;
    uint8_t alignment;
    uint32_t count;
    uint32_t freeCount;
    uint32_t bitCount;
    uint64_t* bits; // 1 = free
    uint8_t* storage;
};

// Fixed-size element pools in front of a module heap: a request that fits an element size (and
// whose alignment the pool keeps) is a bit scan, anything else goes to the heap. Blocks are
// recognised by address, so nothing carries a header. One thread at a time.
class SmallObjectPoolSet
{
public:
    static constexpr uint32_t Capacity = 16;

    // False, with everything taken given back, when count is above the capacity, an element
    // size or count is 0, or the heap cannot supply a pool.
    bool Init(MemoryHeap* heap, const SmallObjectPoolDescriptor* descriptors, uint32_t count);
    void* Allocate(uint32_t size, uint32_t alignment);
    void Free(void* pointer);
    // A pool block's element size, else the heap's usable size (0 for null).
    uint32_t GetSize(const void* pointer) const;
    // Always moves the block; null (old block kept) when no new block can be had. A new size
    // of 0 frees the block and gives null.
    void* Reallocate(void* pointer, uint32_t newSize);
    void Release();

    uint32_t GetPoolCount() const { return m_poolCount; }
    const SmallObjectPool& GetPool(uint32_t index) const { return m_pools[index]; }
    // The pool a block belongs to, -1 for a heap block.
    int32_t FindPool(const void* pointer) const;

private:
    struct Range
    {
        uintptr_t begin;
        uintptr_t end;
        uint8_t pool;
    };
    struct SizeEntry
    {
        uint16_t elementSize;
        uint16_t pool;
    };

    MemoryHeap* m_heap = nullptr;
    Range m_ranges[Capacity] = {};
    uint32_t m_rangeCount = 0;
    uintptr_t m_lowest = UINTPTR_MAX;
    uintptr_t m_highest = 0;
    SizeEntry m_sizes[Capacity] = {};
    uint32_t m_sizeCount = 0;
    uint32_t m_poolCount = 0;
    SmallObjectPool* m_pools = nullptr;
    uint32_t m_largestElement = 0;
};

struct BlockListNode
{
    uint32_t offset; // from the region base
    uint32_t size;
    uint32_t flags; // bit 0: in use
    uint16_t next;
    uint16_t previous;
};
static_assert(sizeof(BlockListNode) == 16);

// First fit over an outside range, its blocks kept in the caller's array of 16-byte nodes
// linked by index (0xFFFF for none). Neighbouring free blocks merge when one is freed.
class BlockListAllocator
{
public:
    static constexpr uint16_t None = 0xFFFF;
    static constexpr uint32_t InUse = 1;

    // False when there is no node, more nodes than 16-bit links can name, or an alignment that
    // is not a power of two.
    bool Init(BlockListNode* nodes, uint32_t nodeCount, uintptr_t regionBase, uint32_t regionSize,
              uint32_t alignment);
    // 0 when no free block is large enough or a split finds no spare node.
    uintptr_t Allocate(uint32_t size);
    // An address that is not a block in use changes nothing.
    void Free(uintptr_t address);
    uint32_t GetUsedTotal() const;
    uint32_t GetBlockCount() const { return m_blockCount; }
    uint32_t GetSpareCount() const { return m_spareCount; }
    uint16_t GetFirst() const { return m_first; }
    const BlockListNode& GetNode(uint16_t index) const { return m_nodes[index]; }

private:
    uint16_t TakeSpare();
    void ReturnSpare(uint16_t index);
    void UnlinkBlock(uint16_t index);

    uint32_t m_blockCount = 0;
    BlockListNode* m_nodes = nullptr;
    uint16_t m_first = None;
    uint16_t m_last = None;
    uint32_t m_spareCount = 0;
    uint16_t m_spareFirst = None;
    uint16_t m_spareLast = None;
    uintptr_t m_regionBase = 0;
    uint32_t m_regionSize = 0;
    uint32_t m_alignment = 1;
};
