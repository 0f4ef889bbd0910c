/*
 * Hands out address ranges from one fixed span and takes them back, without touching the memory
 * itself. Nodes sit either in the address-ordered block list or in a queue of unused nodes, and
 * both are threaded through the same links. Allocate rounds the size, lets Search pick a free
 * block and splits off the leftovers; Free merges neighbours, so free blocks do not stay adjacent.
 * Init must succeed first: until then Reset, Allocate and Free do nothing. The largest free size
 * is cached and recounted on demand.
 */
#include "resource/loader/resource_heap.h"

void ResourceHeap::Init(uint32_t base, uint32_t size, uint32_t alignment, Node* nodes, uint32_t nodeCount)
{
    *this = ResourceHeap();
    m_alignment = alignment > 1 ? alignment : 1;
    // Base 0 is refused because 0 is what Allocate returns on failure. A size of MaximumSize would
    // reach bit 28, which belongs to the used mark.
    if (nodes == nullptr || nodeCount == 0 || size == 0 || size >= MaximumSize || base == 0)
        return;
    m_nodes = nodes;
    // The cap keeps the highest index at 0xFFFD, so no real node can equal NoNode.
    m_nodeCapacity = nodeCount < MaximumNodes ? nodeCount : MaximumNodes;
    m_base = base;
    m_size = size;
    m_initialised = 1;
    Reset();
}

void ResourceHeap::Reset()
{
    if (m_initialised == 0)
        return;
    m_freeHead = NoNode;
    m_freeTail = NoNode;
    m_freeNodeCount = 0;
    // Queued in index order, so the TakeNode below yields node 0 for the whole-heap block. Node
    // indices handed out before a reset lose their meaning here.
    for (uint32_t i = 0; i < m_nodeCapacity; ++i)
    {
        m_nodes[i] = Node{0, 0, 0, NoNode, NoNode};
        GiveNode(uint16_t(i));
    }
    m_first = m_last = NoNode;
    m_blockCount = 0;
    const uint16_t whole = TakeNode();
    m_nodes[whole] = Node{m_base, m_size, 0, NoNode, NoNode};
    m_first = m_last = whole;
    m_blockCount = 1;
    m_allocationCount = 0;
    m_freeBytes = m_size;
    m_largestFree = m_size;
    m_largestStale = 0;
}

uint16_t ResourceHeap::TakeNode()
{
    const uint16_t index = m_freeHead;
    if (index == NoNode)
        return NoNode;
    m_freeHead = m_nodes[index].next;
    if (m_freeHead == NoNode)
        m_freeTail = NoNode;
    --m_freeNodeCount;
    m_nodes[index].next = m_nodes[index].previous = NoNode;
    return index;
}

// Returned nodes join the tail while TakeNode draws from the head, so a freed index is reused only
// after those already waiting.
void ResourceHeap::GiveNode(uint16_t index)
{
    // A node outside the block list has a size word of 0; no block is ever empty.
    m_nodes[index] = Node{0, 0, 0, NoNode, NoNode};
    if (m_freeTail == NoNode)
        m_freeHead = index;
    else
        m_nodes[m_freeTail].next = index;
    m_freeTail = index;
    ++m_freeNodeCount;
}

void ResourceHeap::Unlink(uint16_t index)
{
    Node& n = m_nodes[index];
    if (n.previous != NoNode)
        m_nodes[n.previous].next = n.next;
    else
        m_first = n.next;
    if (n.next != NoNode)
        m_nodes[n.next].previous = n.previous;
    else
        m_last = n.previous;
    --m_blockCount;
}

void ResourceHeap::InsertAfter(uint16_t after, uint16_t index)
{
    Node& n = m_nodes[index];
    n.previous = after;
    n.next = m_nodes[after].next;
    if (n.next != NoNode)
        m_nodes[n.next].previous = index;
    else
        m_last = index;
    m_nodes[after].next = index;
    ++m_blockCount;
}

void ResourceHeap::InsertBefore(uint16_t before, uint16_t index)
{
    Node& n = m_nodes[index];
    n.next = before;
    n.previous = m_nodes[before].previous;
    if (n.previous != NoNode)
        m_nodes[n.previous].next = index;
    else
        m_first = index;
    m_nodes[before].previous = index;
    ++m_blockCount;
}

uint16_t ResourceHeap::Search(uint32_t size, uint16_t hint, bool bestFit, bool forward,
                              uint32_t fixedAddress) const
{
    // A hint whose block was merged away has size word 0 and is ignored: being outside the list,
    // it would never be met again, and the loops below end only on returning to their start.
    const bool hintUsable = ValidNode(hint) && m_nodes[hint].sizeWord != 0;
    if (forward || fixedAddress != 0 || bestFit)
    {
        const uint16_t start = hintUsable ? hint : m_first;
        uint16_t best = NoNode;
        uint32_t bestExcess = 0;
        uint16_t i = start;
        do
        {
            const Node& n = m_nodes[i];
            if (!n.IsUsed() && n.Size() >= size)
            {
                if (forward)
                    return i;
                if (fixedAddress != 0)
                {
                    // Compared as differences so that nothing overflows. For 0x80 bytes in a free
                    // block of 0x200 at 0x600, address 0x640 passes (0x40 <= 0x180) and 0x790
                    // fails (0x190 > 0x180).
                    if (n.address <= fixedAddress && fixedAddress - n.address <= n.Size() - size)
                        return i;
                }
                else if (best == NoNode || n.Size() - size < bestExcess)
                {
                    best = i;
                    bestExcess = n.Size() - size;
                }
            }
            i = n.next != NoNode ? n.next : m_first;
        } while (i != start);
        return best;
    }
    const uint16_t start = hintUsable ? hint : m_last;
    uint16_t i = start;
    do
    {
        const Node& n = m_nodes[i];
        if (!n.IsUsed() && n.Size() >= size)
            return i;
        i = n.previous != NoNode ? n.previous : m_last;
    } while (i != start);
    return NoNode;
}

uint32_t ResourceHeap::Allocate(uint32_t size, uint32_t owner, uint16_t hint, uint16_t* outNode, bool bestFit,
                                bool forward, uint32_t fixedAddress)
{
    if (outNode != nullptr)
        *outNode = NoNode;
    if (m_initialised == 0 || size == 0)
        return 0;
    // In 64 bits a size near 4 GiB cannot wrap to a small one, and the check against the free
    // bytes makes the later narrowing lossless. 100 bytes at alignment 128 give 227 / 128 * 128 =
    // 128.
    const uint64_t rounded = (uint64_t(size) + m_alignment - 1) / m_alignment * m_alignment;
    if (rounded > m_freeBytes)
        return 0;
    const uint32_t wanted = uint32_t(rounded);
    const uint16_t chosen = Search(wanted, hint, bestFit, forward, fixedAddress);
    if (chosen == NoNode)
        return 0;

    Node& block = m_nodes[chosen];
    const uint32_t start = block.address;
    const uint32_t blockSize = block.Size();
    uint32_t placed;
    if (fixedAddress != 0)
        placed = fixedAddress;
    else if (forward)
        placed = start;
    else
        placed = start + blockSize - wanted;
    // Taking 0x100 at offset 0x800 of a free 0x1000 leaves 0x800 before and 0x700 after, so two
    // nodes are needed. This is settled before anything is changed, so a refusal leaves the heap
    // intact.
    const uint32_t before = placed - start;
    const uint32_t after = start + blockSize - (placed + wanted);
    const uint32_t needed = (before != 0 ? 1u : 0u) + (after != 0 ? 1u : 0u);
    // Without nodes for the rest of the free block the heap could not describe it.
    if (m_freeNodeCount < needed)
        return 0;

    // Another block of the same size may remain, so the cached maximum is marked for a recount,
    // not lowered.
    if (blockSize == m_largestFree)
        m_largestStale = 1;
    // The chosen node stays with the used part, so its index names the allocation and only the
    // leftovers take new nodes.
    block.address = placed;
    block.sizeWord = wanted | UsedMark;
    block.owner = owner;
    if (before != 0)
    {
        const uint16_t low = TakeNode();
        m_nodes[low].address = start;
        m_nodes[low].sizeWord = before;
        InsertBefore(chosen, low);
    }
    if (after != 0)
    {
        const uint16_t high = TakeNode();
        m_nodes[high].address = placed + wanted;
        m_nodes[high].sizeWord = after;
        InsertAfter(chosen, high);
    }
    m_freeBytes -= wanted;
    ++m_allocationCount;
    if (outNode != nullptr)
        *outNode = chosen;
    return placed;
}

bool ResourceHeap::Free(uint16_t node)
{
    if (m_initialised == 0 || !ValidNode(node) || !m_nodes[node].IsUsed())
        return false;
    uint16_t index = node;
    const uint32_t freed = m_nodes[index].Size();
    // Storing the bare size clears the used mark, which lets the merges below simply add size
    // words.
    m_nodes[index].sizeWord = freed;
    m_nodes[index].owner = 0;

    const uint16_t previous = m_nodes[index].previous;
    // The lower node survives a merge because its address is already the start of the joined
    // block.
    if (previous != NoNode && !m_nodes[previous].IsUsed())
    {
        m_nodes[previous].sizeWord += m_nodes[index].sizeWord;
        Unlink(index);
        GiveNode(index);
        index = previous;
    }
    const uint16_t next = m_nodes[index].next;
    if (next != NoNode && !m_nodes[next].IsUsed())
    {
        m_nodes[index].sizeWord += m_nodes[next].sizeWord;
        Unlink(next);
        GiveNode(next);
    }
    // Only the freed block is added; merged neighbours were counted as free already.
    m_freeBytes += freed;
    --m_allocationCount;
    if (m_largestStale == 0 && m_nodes[index].Size() > m_largestFree)
        m_largestFree = m_nodes[index].Size();
    return true;
}

uint32_t ResourceHeap::GetLargestFree()
{
    if (m_largestStale != 0)
    {
        m_largestFree = 0;
        for (uint16_t i = m_first; i != NoNode; i = m_nodes[i].next)
            if (!m_nodes[i].IsUsed() && m_nodes[i].Size() > m_largestFree)
                m_largestFree = m_nodes[i].Size();
        m_largestStale = 0;
    }
    return m_largestFree;
}

ResourceHeap::Statistics ResourceHeap::GetStatistics()
{
    Statistics s{};
    s.blockCount = m_blockCount;
    for (uint16_t i = m_first; m_initialised != 0 && i != NoNode; i = m_nodes[i].next)
    {
        if (m_nodes[i].IsUsed())
        {
            ++s.usedCount;
            s.usedBytes += m_nodes[i].Size();
        }
        else
        {
            ++s.freeCount;
        }
    }
    s.freeBytes = m_freeBytes;
    s.largestFree = GetLargestFree();
    s.fragmentation = s.freeCount < 2 || s.usedCount == 0 ? 0.0f : float(s.freeCount) / float(s.usedCount);
    return s;
}
