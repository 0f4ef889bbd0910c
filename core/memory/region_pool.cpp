/*
 * Keeps two circular lists of range nodes per pool, one free and one allocated, and moves ranges
 * between them without reading the memory they describe. The free list stays in address order,
 * which lets a free find its neighbours in one walk, while the allocated list is in allocation
 * order until a dump sorts it. Nodes come from a store that chains unused records through their
 * own bytes, so the store's block has to outlive the pools bound to it. A store has to be created
 * first, then a pool, then its range set with Init, before an allocation can succeed.
 */
#include "core/memory/region_pool.h"

#include <cinttypes>
#include <cstring>
#include <initializer_list>
#include <new>

#include "core/text/bounded_print.h"

namespace ko::core
{
namespace
{
// Set by a successful Create, and cleared by Create with null memory or by DestroyAllPools on this
// same store. Pools copy the pointer when built, so a later change does not rebind them.
RegionPoolStore* g_globalStore = nullptr;

// The attribute makes the compiler check the arguments against the format string, as it does for
// printf.
void Emit(RegionPool::OutputFunction output, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Emit(RegionPool::OutputFunction output, const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    // A negative length is passed on as 0 below, because the cast to unsigned would otherwise turn
    // it into a huge count.
    const int length = FormatToBufferV(line, sizeof line, format, args);
    va_end(args);
    output(line, uint32_t(length < 0 ? 0 : length));
}

// Divides instead of masking, so the granularity need not be a power of two, but it must not be 0.
// With 16, 1 becomes 16 and 32 stays 32. The 64-bit type keeps a size near the 32-bit limit from
// wrapping to a small one.
uint64_t RoundUp(uint64_t value, uint64_t granularity)
{
    return (value + granularity - 1) / granularity * granularity;
}
} // namespace

// The link must stay the first member: PoolEnd treats the store's bare PoolLink as a PoolRecord,
// and only its link may be touched. The pool is raw bytes because a record exists before and after
// the pool built in it.
struct RegionPoolStore::PoolRecord
{
    PoolLink link;
    alignas(RegionPool) unsigned char pool[sizeof(RegionPool)];
    RegionPool* Pool() { return reinterpret_cast<RegionPool*>(pool); }
};

// --- RegionPool --------------------------------------------------------------------------------

RegionPool::RegionPool(RegionPoolStore* store)
{
    // An empty list points at its own head. The head stands in for a node through its next and
    // prev, so inserting and unlinking need no special case at either end.
    m_free.next = m_free.prev = ListEnd(m_free);
    m_allocated.next = m_allocated.prev = ListEnd(m_allocated);
    m_freeStore = store;
    m_allocatedStore = store;
    m_alignment = 1;
    std::memset(m_name, 0, sizeof m_name);
}

RegionPool::RegionPool(uintptr_t address, uint32_t size, uint32_t alignment, const char* name)
    : RegionPool(RegionPoolStore::GetGlobal())
{
    Init(address, size, alignment, name);
}

bool RegionPool::Init(uintptr_t address, uint32_t size, uint32_t alignment, const char* name)
{
    // RoundUp divides by this value, so 0 has to become 1.
    m_alignment = alignment == 0 ? 1 : alignment;
    std::memset(m_name, 0, sizeof m_name);
    // Copies at most 15 characters; the cleared last byte remains as the terminator of a longer
    // name.
    if (name != nullptr)
        std::strncpy(m_name, name, NameCapacity - 1);
    // A null store is allowed here and leaves the pool empty. The other methods reach a store only
    // after finding a node in a list, so they never use the null pointer.
    RegionPoolNode* node = m_freeStore != nullptr ? m_freeStore->TakeNode() : nullptr;
    if (node == nullptr)
        return false; // an empty pool: every allocation fails
    node->address = address;
    node->size = size;
    InsertBefore(ListEnd(m_free), node);
    return true;
}

RegionPool::~RegionPool()
{
    ReleaseAllNodes();
}

// Passing the list end as the position appends. The node's own links are set first, since
// position->prev is overwritten last.
void RegionPool::InsertBefore(RegionPoolNode* position, RegionPoolNode* node)
{
    node->next = position;
    node->prev = position->prev;
    position->prev->next = node;
    position->prev = node;
}

// The node keeps its old links, so the caller must return it or reuse it.
void RegionPool::Unlink(RegionPoolNode* node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
}

void RegionPool::ReleaseAllNodes()
{
    for (ListHead* head : {&m_free, &m_allocated})
    {
        RegionPoolStore* store = head == &m_free ? m_freeStore : m_allocatedStore;
        RegionPoolNode* end = ListEnd(*head);
        for (RegionPoolNode* node = head->next; node != end;)
        {
            // Read before the node goes back, because ReturnNode writes the store's chain link
            // over it.
            RegionPoolNode* next = node->next;
            store->ReturnNode(node);
            node = next;
        }
        head->next = head->prev = end;
    }
}

void* RegionPool::Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t alignment,
                           uint32_t alignmentOffset)
{
    (void)tag;
    (void)alignmentOffset;
    return reinterpret_cast<void*>(AllocateRange(size, flags, alignment));
}

void* RegionPool::Allocate(uint32_t size, const char* tag, uint32_t flags)
{
    // The pool's own granularity serves as the alignment.
    return Allocate(size, tag, flags, m_alignment, 0);
}

void RegionPool::Free(void* pointer, uint32_t size)
{
    (void)size;
    FreeRange(reinterpret_cast<uintptr_t>(pointer));
}

// Works in three steps: find a free node that fits, take the nodes needed, then cut the range.
// Both scans only read, so a failure up to the second step leaves the lists as they were.
uintptr_t RegionPool::AllocateRange(uint32_t size, uint32_t flags, uint32_t alignment)
{
    const uint64_t g = m_alignment;
    const uint64_t n = RoundUp(size, g);
    // An alignment of 0 rounds to 0 and is raised to the granularity. The mask built from the
    // result needs it to be a power of two: 256 gives 0xff.
    uint64_t effective = RoundUp(alignment, g);
    if (effective < g)
        effective = g;
    const uint64_t m = effective - 1;
    // Node sizes are 32 bits wide. With granularity 16, a request for 0xFFFFFFF8 rounds to
    // 0x100000000 and is refused here.
    if (n > UINT32_MAX)
        return 0;

    const RegionPoolNode* end = ListEnd(m_free);
    RegionPoolNode* found = nullptr;
    uint64_t pad = 0;
    if (flags == FlagLowEnd)
    {
        for (RegionPoolNode* node = m_free.next; node != end; node = node->next)
        {
            // Bytes to skip up to the next aligned address. A node at 0x1008 with mask 0xf has
            // remainder 8, so the pad is 0x10 - 8 = 8 and the block starts at 0x1010.
            pad = (node->address & m) == 0 ? 0 : (m + 1) - (node->address & m);
            if (node->size >= pad + n)
            {
                found = node;
                break;
            }
        }
    }
    else
    {
        for (RegionPoolNode* node = m_free.prev; node != end; node = node->prev)
        {
            // Checked first, as the subtraction below would wrap for a node smaller than the
            // block.
            if (node->size < n)
                continue;
            // The highest start that fits, then lowered to alignment. A node ending at 0x11008
            // with n = 0x100 gives 0x10f08, so the pad is 8, the block starts at 0x10f00 and 8
            // bytes stay free above it.
            const uint64_t top = node->address + node->size - n;
            pad = top & m;
            if (node->size >= pad + n)
            {
                found = node;
                break;
            }
        }
    }
    if (found == nullptr)
        return 0;

    // Every node this takes comes out of the stores first, so a dry store changes nothing.
    RegionPoolNode* fragment = nullptr;
    if (pad > 0)
    {
        fragment = m_freeStore->TakeNode();
        if (fragment == nullptr)
            return 0;
    }
    RegionPoolNode* record = m_allocatedStore->TakeNode();
    if (record == nullptr)
    {
        // The fragment goes back too, so the store's count is the same after a refusal.
        if (fragment != nullptr)
            m_freeStore->ReturnNode(fragment);
        return 0;
    }

    uintptr_t result;
    if (flags == FlagLowEnd)
    {
        if (fragment != nullptr)
        {
            *fragment = RegionPoolNode{nullptr, nullptr, found->address, uint32_t(pad), {0, 0}};
            // The pad lies below the rest of the node, so it goes in front of it to keep address
            // order.
            InsertBefore(found, fragment);
            found->address += pad;
            found->size -= uint32_t(pad);
        }
        result = found->address;
        // A block that uses the whole remainder removes the node, so no free node of size 0 is
        // left behind by the cut.
        if (found->size > n)
        {
            found->address += n;
            found->size -= uint32_t(n);
        }
        else
        {
            Unlink(found);
            m_freeStore->ReturnNode(found);
        }
    }
    else
    {
        if (fragment != nullptr)
        {
            *fragment =
                RegionPoolNode{nullptr, nullptr, found->address + found->size - pad, uint32_t(pad), {0, 0}};
            // At the high end the pad lies above the node, so it goes after it.
            InsertBefore(found->next, fragment);
            found->size -= uint32_t(pad);
        }
        if (found->size > n)
        {
            found->size -= uint32_t(n);
            // The size is already reduced, so the new end of the free node is the start of the
            // block.
            result = found->address + found->size;
        }
        else
        {
            result = found->address;
            Unlink(found);
            m_freeStore->ReturnNode(found);
        }
    }

    if (result == 0)
    {
        m_allocatedStore->ReturnNode(record);
        return 0;
    }
    *record = RegionPoolNode{nullptr, nullptr, result, uint32_t(n), {0, 0}};
    InsertBefore(ListEnd(m_allocated), record);
    return result;
}

// Matches only the exact start address of a block. The range is merged downward if a free node
// ends where it begins, else upward if one begins where it ends, else it gets a node of its own.
void RegionPool::FreeRange(uintptr_t address)
{
    RegionPoolNode* const allocatedEnd = ListEnd(m_allocated);
    RegionPoolNode* first = nullptr;
    for (RegionPoolNode* node = m_allocated.next; node != allocatedEnd; node = node->next)
        if (node->address == address)
        {
            first = node;
            break;
        }
    if (first == nullptr)
        return; // not ours: nothing to give back
    // Copied out because the record is returned or overwritten before the values are used.
    const uintptr_t a = first->address;
    const uint64_t s = first->size;
    // These survive only when the range gets its own node; a merge keeps the words of the node
    // that absorbs it.
    const uint32_t debug0 = first->debugWords[0];
    const uint32_t debug1 = first->debugWords[1];

    // Where the range goes: merged into a neighbour, or a node of its own before `stop`.
    RegionPoolNode* const freeEnd = ListEnd(m_free);
    RegionPoolNode* below = nullptr;
    RegionPoolNode* stop = freeEnd;
    for (RegionPoolNode* node = m_free.next; node != freeEnd; node = node->next)
    {
        if (node->address + node->size == a)
        {
            below = node;
            break;
        }
        // In address order, the first node starting at or after the end of the range is both the
        // upper neighbour to test and the place to insert before.
        if (node->address >= a + s)
        {
            stop = node;
            break;
        }
    }
    // A lower neighbour takes precedence; its own branch then looks for an upper one, so a range
    // touching both is still joined into one node.
    const bool above = below == nullptr && stop != freeEnd && stop->address == a + s;
    const bool needNode = below == nullptr && !above;

    // A free that cannot get a node keeps the block allocated rather than lose the range.
    RegionPoolNode* fresh = nullptr;
    // Only separate stores call for a node here. With one store the block's own record is reused,
    // so even a dry store does not stop the free.
    if (needNode && m_freeStore != m_allocatedStore)
    {
        fresh = m_freeStore->TakeNode();
        if (fresh == nullptr)
            return;
    }
    for (RegionPoolNode* node = m_allocated.next; node != allocatedEnd;)
    {
        RegionPoolNode* next = node->next;
        if (node->address == a)
        {
            Unlink(node);
            if (needNode && fresh == nullptr)
                fresh = node; // the same store: reuse the record
            else
                m_allocatedStore->ReturnNode(node);
        }
        node = next;
    }

    if (below != nullptr)
    {
        below->size += uint32_t(s);
        RegionPoolNode* next = below->next;
        // Filling the gap may make two free nodes touch. With free nodes at 0x1008 (8 bytes) and
        // 0x1020, freeing 16 bytes at 0x1010 extends the first to 0x1020, and the second is
        // absorbed.
        if (next != freeEnd && next->address == below->address + below->size)
        {
            below->size += next->size;
            Unlink(next);
            m_freeStore->ReturnNode(next);
        }
        return;
    }
    if (above)
    {
        // The node grows downward into space that no other free node covers, so its place in the
        // order does not change.
        stop->address = a;
        stop->size += uint32_t(s);
        RegionPoolNode* previous = stop->prev;
        if (previous != freeEnd && previous->address + previous->size == a)
        {
            previous->size += stop->size;
            Unlink(stop);
            m_freeStore->ReturnNode(stop);
        }
        return;
    }
    *fresh = RegionPoolNode{nullptr, nullptr, a, uint32_t(s), {debug0, debug1}};
    InsertBefore(stop, fresh);
}

// An address inside a block is not found, only its start. The copy in out carries list links as
// well, which are stale once the list changes.
bool RegionPool::FindAllocation(uintptr_t address, RegionPoolNode* out) const
{
    const RegionPoolNode* end = ListEnd(m_allocated);
    for (const RegionPoolNode* node = m_allocated.next; node != end; node = node->next)
        if (node->address == address)
        {
            if (out != nullptr)
                *out = *node;
            return true;
        }
    return false;
}

// 0 means the address is not the start of an allocated block.
uint32_t RegionPool::GetAllocationSize(uintptr_t address) const
{
    RegionPoolNode node;
    return FindAllocation(address, &node) ? node.size : 0;
}

uint32_t RegionPool::GetFreeTotal() const
{
    uint32_t total = 0;
    const RegionPoolNode* end = ListEnd(m_free);
    for (const RegionPoolNode* node = m_free.next; node != end; node = node->next)
        total += node->size;
    return total;
}

// Alignment is not considered, so a request of this size can still fail: a single node at 0x1008
// of 0x1000 bytes cannot hold 0x1000 bytes aligned to 16.
uint32_t RegionPool::GetLargestFree() const
{
    uint32_t largest = 0;
    const RegionPoolNode* end = ListEnd(m_free);
    for (const RegionPoolNode* node = m_free.next; node != end; node = node->next)
        if (node->size > largest)
            largest = node->size;
    return largest;
}

uint32_t RegionPool::GetFreeNodeCount() const
{
    uint32_t count = 0;
    const RegionPoolNode* end = ListEnd(m_free);
    for (const RegionPoolNode* node = m_free.next; node != end; node = node->next)
        ++count;
    return count;
}

uint32_t RegionPool::GetAllocatedNodeCount() const
{
    uint32_t count = 0;
    const RegionPoolNode* end = ListEnd(m_allocated);
    for (const RegionPoolNode* node = m_allocated.next; node != end; node = node->next)
        ++count;
    return count;
}

// A stable merge sort of the allocated list by address, relinked in place.
void RegionPool::SortAllocated()
{
    RegionPoolNode* const end = ListEnd(m_allocated);
    // Without this return, the next write would go into the list head itself.
    if (m_allocated.next == end)
        return;
    // Opens the circle into a chain ended by null. From here on only next is kept up; the prev
    // links are wrong until the last loop rebuilds them.
    m_allocated.prev->next = nullptr;
    RegionPoolNode* list = m_allocated.next;
    // Each pass merges neighbouring runs of width nodes, and a pass with a single merge has sorted
    // the whole list. Five nodes take 3, 2 and 1 merges at widths 1, 2 and 4.
    for (uint32_t width = 1;; width *= 2)
    {
        RegionPoolNode* head = nullptr;
        // Points at the link to fill next, so the first node needs no separate case.
        RegionPoolNode** tail = &head;
        uint32_t merges = 0;
        RegionPoolNode* p = list;
        while (p != nullptr)
        {
            ++merges;
            RegionPoolNode* q = p;
            uint32_t pSize = 0;
            while (q != nullptr && pSize < width)
            {
                q = q->next;
                ++pSize;
            }
            // An upper limit only: the second run may be shorter or missing, which the null test
            // on q catches.
            uint32_t qSize = width;
            while (pSize > 0 || (qSize > 0 && q != nullptr))
            {
                RegionPoolNode* take;
                // The strict comparison takes from the first run on equal addresses, which keeps
                // the sort stable.
                if (pSize == 0 || (qSize > 0 && q != nullptr && q->address < p->address))
                {
                    take = q;
                    q = q->next;
                    --qSize;
                }
                else
                {
                    take = p;
                    p = p->next;
                    --pSize;
                }
                *tail = take;
                tail = &take->next;
            }
            // Both runs are used up, so q stands at the start of the next pair.
            p = q;
        }
        *tail = nullptr;
        list = head;
        if (merges <= 1)
            break;
    }
    // Restores the prev links and closes the circle through the head again.
    RegionPoolNode* previous = end;
    m_allocated.next = list;
    for (RegionPoolNode* node = list; node != nullptr; node = node->next)
    {
        node->prev = previous;
        previous = node;
    }
    previous->next = end;
    m_allocated.prev = previous;
}

// Sorting relinks the allocated list, so the method cannot be const. The free list needs no sort.
void RegionPool::Dump(OutputFunction output)
{
    Emit(output, "**** Pool %s's Allocated Nodes ****\n", m_name);
    Emit(output, "Alloc Adr  |  Size    |  Debug:                       \n");
    Emit(output, "------------------------------------------------------\n");
    SortAllocated();
    const RegionPoolNode* allocatedEnd = ListEnd(m_allocated);
    if (m_allocated.next == allocatedEnd)
        Emit(output, "Empty (This Pool is Empty)\n");
    for (const RegionPoolNode* node = m_allocated.next; node != allocatedEnd; node = node->next)
        Emit(output, "0x%08" PRIxPTR " | 0x%06x | %29s\n", node->address, node->size, "No Debug Information");
    Emit(output, "\n**** Pool %s's Free Nodes  ****\n", m_name);
    Emit(output, "Free Adr   |  Size    |  Debug:\n");
    Emit(output, "-------------------------------------------------------------------\n");
    const RegionPoolNode* freeEnd = ListEnd(m_free);
    if (m_free.next == freeEnd)
        Emit(output, "Free list empty (pool is 100%% allocated)\n");
    for (const RegionPoolNode* node = m_free.next; node != freeEnd; node = node->next)
        Emit(output, "0x%08" PRIxPTR " | 0x%06x | %29s\n", node->address, node->size, "Free");
    Emit(output, "\n");
}

// --- RegionPoolStore ---------------------------------------------------------------------------

RegionPoolStore* RegionPoolStore::Create(void* memory, uint32_t size, uint32_t poolCount)
{
    if (memory == nullptr)
    {
        g_globalStore = nullptr;
        return nullptr;
    }
    // Records hold pointers: start them on a pointer boundary.
    uintptr_t begin = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t end = begin + size;
    begin = (begin + alignof(RegionPoolStore) - 1) & ~uintptr_t(alignof(RegionPoolStore) - 1);
    // Calculated in 64 bits, so a large pool count cannot wrap and pass the size test.
    const uint64_t fixed = sizeof(RegionPoolStore) + uint64_t(poolCount) * sizeof(PoolRecord);
    // Rounding may move begin past the end of a tiny block; testing that first keeps the
    // subtraction from wrapping.
    if (begin > end || end - begin < fixed)
        return nullptr;

    RegionPoolStore* store = new (reinterpret_cast<void*>(begin)) RegionPoolStore();
    store->m_pools.next = store->m_pools.prev = store->PoolEnd();
    store->m_poolFreePointer = &store->m_poolFree;
    store->m_poolFree = nullptr;
    store->m_nodeFree = nullptr;

    char* cursor = reinterpret_cast<char*>(begin + sizeof(RegionPoolStore));
    // Appending through the link chains the records in memory order, so the lowest is handed out
    // first.
    FreeRecord** link = &store->m_poolFree;
    for (uint32_t i = 0; i < poolCount; ++i, cursor += sizeof(PoolRecord))
    {
        FreeRecord* record = new (cursor) FreeRecord{nullptr};
        *link = record;
        link = &record->next;
    }
    link = &store->m_nodeFree;
    // The rest of the block becomes nodes, and a tail too short for one is left unused. There may
    // be none at all, in which case Init fails.
    while (reinterpret_cast<uintptr_t>(cursor) + sizeof(RegionPoolNode) <= end)
    {
        FreeRecord* record = new (cursor) FreeRecord{nullptr};
        *link = record;
        link = &record->next;
        cursor += sizeof(RegionPoolNode);
    }
    g_globalStore = store;
    return store;
}

RegionPoolStore* RegionPoolStore::GetGlobal()
{
    return g_globalStore;
}

RegionPoolNode* RegionPoolStore::TakeNode()
{
    FreeRecord* record = m_nodeFree;
    if (record == nullptr)
        return nullptr;
    // The next link must be read before the node is built over the same bytes.
    m_nodeFree = record->next;
    return new (record) RegionPoolNode{nullptr, nullptr, 0, 0, {0, 0}};
}

// The node must be unlinked already and come from this store. It goes to the front of the chain,
// so it is the next one taken.
void RegionPoolStore::ReturnNode(RegionPoolNode* node)
{
    m_nodeFree = new (node) FreeRecord{m_nodeFree};
}

// The pool comes back without a range, so Init has to follow before it can allocate.
RegionPool* RegionPoolStore::CreatePool()
{
    FreeRecord* free = *m_poolFreePointer;
    if (free == nullptr)
        return nullptr;
    *m_poolFreePointer = free->next;
    // The free link and the record's list link share the same bytes, so the chain was advanced
    // before this reuse.
    PoolRecord* record = reinterpret_cast<PoolRecord*>(free);
    record->link.next = PoolEnd();
    record->link.prev = m_pools.prev;
    m_pools.prev->link.next = record;
    m_pools.prev = record;
    return new (record->pool) RegionPool(this);
}

// A pointer that is not in this store's list is ignored. The record is unlinked and the destructor
// returns the pool's nodes before the free link overwrites the record.
void RegionPoolStore::DestroyPool(RegionPool* pool)
{
    for (PoolRecord* record = m_pools.next; record != PoolEnd(); record = record->link.next)
    {
        if (record->Pool() != pool)
            continue;
        record->link.prev->link.next = record->link.next;
        record->link.next->link.prev = record->link.prev;
        pool->~RegionPool();
        *m_poolFreePointer = new (record) FreeRecord{*m_poolFreePointer};
        return;
    }
}

// Each call unlinks the first record, which ends the loop. Pools built with the public constructor
// are not in this list and are not destroyed here.
void RegionPoolStore::DestroyAllPools()
{
    while (m_pools.next != PoolEnd())
        DestroyPool(m_pools.next->Pool());
    if (g_globalStore == this)
        g_globalStore = nullptr;
}

// Asks the pools in creation order and frees in the first that has a block starting at the
// address; an unknown address does nothing.
void RegionPoolStore::FreeAnywhere(uintptr_t address)
{
    for (PoolRecord* record = m_pools.next; record != PoolEnd(); record = record->link.next)
        if (record->Pool()->FindAllocation(address, nullptr))
        {
            record->Pool()->FreeRange(address);
            return;
        }
}

uint32_t RegionPoolStore::FindAllocationSize(uintptr_t address) const
{
    for (PoolRecord* record = m_pools.next; record != PoolEnd(); record = record->link.next)
    {
        RegionPoolNode node;
        if (record->Pool()->FindAllocation(address, &node))
            return node.size;
    }
    return 0;
}

uint32_t RegionPoolStore::GetFreeTotal() const
{
    uint32_t total = 0;
    for (PoolRecord* record = m_pools.next; record != PoolEnd(); record = record->link.next)
        total += record->Pool()->GetFreeTotal();
    return total;
}

// The largest range within a single pool; ranges of different pools are not joined even when they
// touch.
uint32_t RegionPoolStore::GetLargestFree() const
{
    uint32_t largest = 0;
    for (PoolRecord* record = m_pools.next; record != PoolEnd(); record = record->link.next)
        if (record->Pool()->GetLargestFree() > largest)
            largest = record->Pool()->GetLargestFree();
    return largest;
}

void RegionPoolStore::DumpAll(RegionPool::OutputFunction output)
{
    for (PoolRecord* record = m_pools.next; record != PoolEnd(); record = record->link.next)
        record->Pool()->Dump(output);
}

uint32_t RegionPoolStore::GetFreeNodeRecords() const
{
    uint32_t count = 0;
    for (const FreeRecord* record = m_nodeFree; record != nullptr; record = record->next)
        ++count;
    return count;
}

uint32_t RegionPoolStore::GetFreePoolRecords() const
{
    uint32_t count = 0;
    for (const FreeRecord* record = *m_poolFreePointer; record != nullptr; record = record->next)
        ++count;
    return count;
}
} // namespace ko::core
