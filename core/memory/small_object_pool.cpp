/*
 * Holds two independent allocators. The pool set serves small requests from fixed-size arrays with
 * one bit per element and passes the rest to a heap; it tells the two apart by address when a
 * block comes back, so both paths share one Free. The block list manages a range of addresses
 * without touching the memory there, keeping its bookkeeping in nodes supplied by the caller. Both
 * need a successful Init before they hand anything out, and neither takes a lock.
 */
#include "core/memory/small_object_pool.h"

#include <algorithm>
#include <cstring>

#include "core/memory/bit_set.h"

// --- SmallObjectPoolSet ------------------------------------------------------------------------

bool SmallObjectPoolSet::Init(MemoryHeap* heap, const SmallObjectPoolDescriptor* descriptors, uint32_t count)
{
    // No descriptors with a count of 0 is accepted: such a set passes all requests to the heap.
    if (heap == nullptr || count > Capacity || (count > 0 && descriptors == nullptr))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const SmallObjectPoolDescriptor& d = descriptors[i];
        // The product is formed in 64 bits because 65535 * 100000 would wrap in 32, and
        // storageBytes below relies on it fitting. Checking all descriptors first means a refusal
        // here has nothing to give back.
        if (d.elementSize == 0 || d.count == 0 || uint64_t(d.count) * d.elementSize > UINT32_MAX)
            return false;
    }
    m_heap = heap;
    m_rangeCount = 0;
    m_sizeCount = 0;
    m_poolCount = 0;
    m_lowest = UINTPTR_MAX;
    m_highest = 0;
    m_largestElement = 0;
    m_pools = static_cast<SmallObjectPool*>(heap->Allocate(
        uint32_t(std::max<uint32_t>(count, 1) * sizeof(SmallObjectPool)), alignof(SmallObjectPool)));
    if (m_pools == nullptr)
    {
        m_heap = nullptr;
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const SmallObjectPoolDescriptor& d = descriptors[i];
        SmallObjectPool& pool = m_pools[i];
        // All elements start free. The null storage pointer matters: it is what the check below
        // sees when the bit array could not be allocated.
        pool = SmallObjectPool{d.elementSize, d.alignment, d.count, d.count, d.count, nullptr, nullptr};
        // The words are read 64 bits at a time, so they sit on an 8-byte boundary.
        const uint32_t bitBytes = BitSet::WordCount(d.count) * 8;
        pool.bits = static_cast<uint64_t*>(heap->Allocate(bitBytes, alignof(uint64_t)));
        const uint32_t storageBytes = d.count * d.elementSize;
        if (pool.bits != nullptr)
            pool.storage = static_cast<uint8_t*>(heap->Allocate(storageBytes, d.alignment));
        if (pool.storage == nullptr)
        {
            heap->Free(pool.bits);
            // Release frees only the pools before this one, so this pool's bits are given back by
            // hand just above.
            m_poolCount = i;
            Release();
            return false;
        }
        BitSet::ClearAll(pool.bits, d.count);
        BitSet::SetFirst(pool.bits, d.count);
        const uintptr_t begin = reinterpret_cast<uintptr_t>(pool.storage);
        // The end is exclusive. The pool number fits 8 bits because count is at most 16.
        m_ranges[m_rangeCount++] = Range{begin, begin + storageBytes, uint8_t(i)};
        m_sizes[m_sizeCount++] = SizeEntry{d.elementSize, uint16_t(i)};
        m_largestElement = std::max<uint32_t>(m_largestElement, d.elementSize);
        m_lowest = std::min(m_lowest, begin);
        m_highest = std::max(m_highest, begin + storageBytes);
        m_poolCount = i + 1;
    }
    // Only these two lookup tables are sorted; m_pools keeps the caller's order, so GetPool
    // indices match the descriptors. FindPool's early exit depends on the order by address, and
    // Allocate's choice of the smallest fit on the order by size.
    std::sort(m_ranges, m_ranges + m_rangeCount,
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
    std::sort(m_sizes, m_sizes + m_sizeCount,
              [](const SizeEntry& a, const SizeEntry& b) { return a.elementSize < b.elementSize; });
    return true;
}

void* SmallObjectPoolSet::Allocate(uint32_t size, uint32_t alignment)
{
    if (m_heap == nullptr)
        return nullptr;
    // With element sizes 64, 16 and 32 the scan runs 16, 32, 64, so a request for 17 bytes skips
    // the first and takes the second. Size 0 gets an element too, if a pool keeps the alignment.
    if (size <= m_largestElement)
    {
        for (uint32_t i = 0; i < m_sizeCount; ++i)
        {
            SmallObjectPool& pool = m_pools[m_sizes[i].pool];
            if (m_sizes[i].elementSize < size || pool.alignment < alignment)
                continue;
            const uint32_t index = BitSet::FindNext(pool.bits, pool.bitCount, 0, true);
            if (index >= pool.bitCount)
                continue; // full: try the next larger pool
            BitSet::Clear(pool.bits, index);
            --pool.freeCount;
            return pool.storage + size_t(index) * pool.elementSize;
        }
    }
    return m_heap->Allocate(size, alignment);
}

int32_t SmallObjectPoolSet::FindPool(const void* pointer) const
{
    const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    // Rejects most heap blocks cheaply. An empty set has lowest at the maximum and highest at 0,
    // so nothing passes, and null is rejected here as well.
    if (p < m_lowest || p >= m_highest)
        return -1;
    for (uint32_t i = 0; i < m_rangeCount; ++i)
    {
        // The ranges are in address order, so a pointer below this one lies in a gap between pools
        // and belongs to the heap.
        if (m_ranges[i].begin > p)
            return -1;
        if (m_ranges[i].end > p)
            return m_ranges[i].pool;
    }
    return -1;
}

void SmallObjectPoolSet::Free(void* pointer)
{
    if (m_heap == nullptr)
        return;
    const int32_t found = FindPool(pointer);
    if (found < 0)
    {
        m_heap->Free(pointer);
        return;
    }
    SmallObjectPool& pool = m_pools[found];
    // The division turns the byte offset into the element's bit number: offset 96 in a pool of
    // 32-byte elements is element 3.
    const uint32_t index = uint32_t((static_cast<uint8_t*>(pointer) - pool.storage) / pool.elementSize);
    // A second free of one element must not count it twice.
    if (BitSet::Test(pool.bits, index))
        return;
    BitSet::Set(pool.bits, index);
    ++pool.freeCount;
}

uint32_t SmallObjectPoolSet::GetSize(const void* pointer) const
{
    const int32_t found = FindPool(pointer);
    if (found >= 0)
        return m_pools[found].elementSize;
    if (m_heap == nullptr || pointer == nullptr)
        return 0;
    // A negative answer from the heap is reported as size 0.
    const int32_t usable = m_heap->GetUsableSize(pointer);
    return usable < 0 ? 0 : uint32_t(usable);
}

void* SmallObjectPoolSet::Reallocate(void* pointer, uint32_t newSize)
{
    // New blocks are requested at alignment 4 here and below, whatever alignment the old block was
    // given.
    if (pointer == nullptr)
        return Allocate(newSize, 4);
    if (newSize < 1)
    {
        Free(pointer);
        return nullptr;
    }
    const uint32_t oldSize = GetSize(pointer);
    void* moved = Allocate(newSize, 4);
    if (moved == nullptr)
        return nullptr;
    // Both blocks are live at this point, so they cannot overlap. The old size is the element
    // size, not the size first asked for: a 10-byte request held in a 16-byte element copies 16
    // bytes when it grows to 40.
    std::memcpy(moved, pointer, std::min(oldSize, newSize));
    Free(pointer);
    return moved;
}

void SmallObjectPoolSet::Release()
{
    // Pool blocks still in use become invalid here, while blocks that came from the heap are not
    // tracked and stay with their holders. The null heap left behind makes a second Release
    // harmless and Allocate return null.
    if (m_heap != nullptr && m_pools != nullptr)
    {
        for (uint32_t i = 0; i < m_poolCount; ++i)
        {
            m_heap->Free(m_pools[i].storage);
            m_heap->Free(m_pools[i].bits);
        }
        m_heap->Free(m_pools);
    }
    m_pools = nullptr;
    m_heap = nullptr;
    m_poolCount = m_rangeCount = m_sizeCount = 0;
    m_lowest = UINTPTR_MAX;
    m_highest = 0;
    m_largestElement = 0;
}

// --- BlockListAllocator ------------------------------------------------------------------------

bool BlockListAllocator::Init(BlockListNode* nodes, uint32_t nodeCount, uintptr_t regionBase,
                              uint32_t regionSize, uint32_t alignment)
{
    // 65535 nodes use indices 0 to 65534, so the value None never names a real node.
    if (nodes == nullptr || nodeCount == 0 || nodeCount > None)
        return false;
    if (alignment == 0)
        alignment = 1;
    // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16.
    if ((alignment & (alignment - 1)) != 0)
        return false;
    m_nodes = nodes;
    m_regionBase = regionBase;
    m_regionSize = regionSize;
    m_alignment = alignment;
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        nodes[i] = BlockListNode{0, 0, 0, uint16_t(i + 1 < nodeCount ? i + 1 : None),
                                 uint16_t(i == 0 ? None : i - 1)};
    }
    m_spareFirst = 0;
    m_spareLast = uint16_t(nodeCount - 1);
    m_spareCount = nodeCount;
    m_first = m_last = None;
    m_blockCount = 0;

    // The whole region starts as one free block, which leaves nodeCount - 1 spares.
    const uint16_t whole = TakeSpare();
    m_nodes[whole] = BlockListNode{0, regionSize, 0, None, None};
    m_first = m_last = whole;
    m_blockCount = 1;
    return true;
}

uint16_t BlockListAllocator::TakeSpare()
{
    const uint16_t index = m_spareFirst;
    if (index == None)
        return None;
    m_spareFirst = m_nodes[index].next;
    if (m_spareFirst == None)
        m_spareLast = None;
    else
        m_nodes[m_spareFirst].previous = None;
    --m_spareCount;
    return index;
}

void BlockListAllocator::ReturnSpare(uint16_t index)
{
    // Spares are taken from the front and returned at the back. This overwrites the node's links,
    // so a block must be unlinked before it is returned.
    m_nodes[index] = BlockListNode{0, 0, 0, None, m_spareLast};
    if (m_spareLast == None)
        m_spareFirst = index;
    else
        m_nodes[m_spareLast].next = index;
    m_spareLast = index;
    ++m_spareCount;
}

void BlockListAllocator::UnlinkBlock(uint16_t index)
{
    const BlockListNode& node = m_nodes[index];
    if (node.previous == None)
        m_first = node.next;
    else
        m_nodes[node.previous].next = node.next;
    if (node.next == None)
        m_last = node.previous;
    else
        m_nodes[node.next].previous = node.previous;
    --m_blockCount;
}

uintptr_t BlockListAllocator::Allocate(uint32_t size)
{
    if (m_nodes == nullptr)
        return 0;
    // With alignment 0x100, a size of 0x180 becomes 0x200. The 64-bit sum keeps sizes near the
    // 32-bit limit from wrapping to a small block. Only sizes are rounded, so addresses are
    // aligned only if the region base is.
    const uint64_t n = (uint64_t(size) + m_alignment - 1) & ~uint64_t(m_alignment - 1);
    uint16_t index = m_first;
    while (index != None && ((m_nodes[index].flags & InUse) != 0 || m_nodes[index].size < n))
        index = m_nodes[index].next;
    if (index == None)
        return 0;
    BlockListNode& block = m_nodes[index];
    if (block.size > n)
    {
        // Nothing has been changed yet, so giving up for want of a node leaves the list intact.
        const uint16_t rest = TakeSpare();
        if (rest == None)
            return 0;
        // The block keeps the lower part and its node, and the rest is linked after it. This must
        // come before the block's size and next link are overwritten.
        m_nodes[rest] =
            BlockListNode{block.offset + uint32_t(n), block.size - uint32_t(n), 0, block.next, index};
        if (block.next == None)
            m_last = rest;
        else
            m_nodes[block.next].previous = rest;
        block.next = rest;
        block.size = uint32_t(n);
        ++m_blockCount;
    }
    block.flags |= InUse;
    return m_regionBase + block.offset;
}

void BlockListAllocator::Free(uintptr_t address)
{
    if (m_nodes == nullptr || address < m_regionBase)
        return;
    const uintptr_t offset = address - m_regionBase;
    uint16_t index = m_first;
    while (index != None && m_nodes[index].offset != offset)
        index = m_nodes[index].next;
    if (index == None || (m_nodes[index].flags & InUse) == 0)
        return;
    BlockListNode& block = m_nodes[index];
    const uint16_t previous = block.previous;
    // Two free blocks never lie side by side, because merging happens on each free, so one step in
    // each direction is enough. The freed block's node survives and absorbs its neighbours.
    if (previous != None && (m_nodes[previous].flags & InUse) == 0)
    {
        // Freeing 0x200 bytes at offset 0x100 above a free 0x100 gives offset 0 and size 0x300.
        block.offset -= m_nodes[previous].size;
        block.size += m_nodes[previous].size;
        UnlinkBlock(previous);
        ReturnSpare(previous);
    }
    const uint16_t next = block.next;
    if (next != None && (m_nodes[next].flags & InUse) == 0)
    {
        block.size += m_nodes[next].size;
        UnlinkBlock(next);
        ReturnSpare(next);
    }
    block.flags &= ~InUse;
}

uint32_t BlockListAllocator::GetUsedTotal() const
{
    uint32_t total = 0;
    for (uint16_t index = m_first; index != None; index = m_nodes[index].next)
        if ((m_nodes[index].flags & InUse) != 0)
            total += m_nodes[index].size;
    return total;
}
