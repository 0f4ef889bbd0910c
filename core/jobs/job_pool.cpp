/*
 * Hands out fixed-size elements from blocks that are added on demand and kept until the pool is
 * destroyed. Free elements form a lock-free list threaded through their own memory by 32-bit
 * index, and its head word pairs the first index with a change counter. Init claims a slot in a
 * global table and grows the first block; that slot is part of an index, so FromIndex can find the
 * pool, block and element from the number alone. Acquire and Release work on the shared list
 * directly, while the cached variants go through per-thread stores that exchange runs of elements
 * with it.
 */
#include "core/jobs/job_pool.h"

#include "core/memory/allocator.h"
#include "core/threads/atomics.h"
#include "platform/clock.h"

#include <cstring>
#include <immintrin.h>

namespace Ot::Jobs::Detail
{
namespace
{
// Entry 0 is never claimed, so an index built from a real slot cannot be 0, which leaves 0 free to
// mean "no element".
FixedPool* g_pools[PoolMaximumPools + 1] = {};
uint64_t g_incarnations = 0;
constexpr uint32_t MostBackoffPauses = 64;

// Bits an element number of a block of count elements needs.
uint32_t ElementBits(uint32_t count)
{
    // Rounds up to the next power of two: 100 elements need 7 bits (128 numbers), 64 need 6, and a
    // single element needs 0. The result stops at PoolIndexBits, which Init refuses.
    uint32_t bits = 0;
    while (bits < PoolIndexBits && (uint32_t(1) << bits) < count)
        ++bits;
    return bits;
}
} // namespace

bool FixedPool::Init(IAllocator* allocator, uint32_t elementSize, uint32_t blockAlignment,
                     uint32_t firstBlockBytes, uint32_t laterBlockBytes, uint32_t maximumBlocks)
{
    // An element must have room for its own list words. A pool that already holds a slot is
    // refused until Destroy clears it.
    if (allocator == nullptr || elementSize < sizeof(PoolElement) || m_slot != 0)
        return false;
    const uint32_t firstCount = firstBlockBytes / elementSize;
    const uint32_t laterCount = laterBlockBytes / elementSize;
    // Both block sizes share one split of the index, so the larger count decides the width. A
    // laterCount of 0 is accepted; Grow then fails for later blocks and the pool stays at its
    // first one.
    const uint32_t elementBits = ElementBits(firstCount > laterCount ? firstCount : laterCount);
    if (firstCount == 0 || elementBits >= PoolIndexBits)
        return false;
    // The bits left over number the blocks, so a larger maximum, or 0 for no preference, is cut to
    // what an index can express.
    const uint32_t reach = uint32_t(1) << (PoolIndexBits - elementBits);
    if (maximumBlocks == 0 || maximumBlocks > reach)
        maximumBlocks = reach;
    // The directory is sized for the maximum at once, so it never has to move while FromIndex
    // reads it without a lock. The pages it points to are allocated as blocks arrive.
    const uint32_t pageCount = (maximumBlocks + PoolBlocksPerPage - 1) / PoolBlocksPerPage;
    m_pages = static_cast<uint8_t***>(allocator->Allocate(sizeof(uint8_t**) * pageCount, "JMAAB", 0, 8, 0));
    if (m_pages == nullptr)
        return false;
    for (uint32_t i = 0; i < pageCount; ++i)
        m_pages[i] = nullptr;
    m_pageCount = pageCount;
    m_maximumBlocks = maximumBlocks;
    m_elementBits = elementBits;
    m_allocator = allocator;
    uint32_t slot = 0;
    for (uint32_t i = 1; i <= PoolMaximumPools; ++i)
    {
        FixedPool* expected = nullptr;
        // The exchange lets pools that start up at the same time claim different slots without a
        // lock.
        if (__atomic_compare_exchange_n(&g_pools[i], &expected, this, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST))
        {
            slot = i;
            break;
        }
    }
    if (slot == 0)
    {
        allocator->Free(m_pages, sizeof(uint8_t**) * pageCount);
        m_pages = nullptr;
        m_pageCount = 0;
        return false;
    }
    m_magic = PoolMagic;
    // Relaxed order is enough because only uniqueness matters. The number tells this pool from an
    // earlier one at the same address and slot.
    m_incarnation = __atomic_add_fetch(&g_incarnations, 1, __ATOMIC_RELAXED);
    m_slot = slot;
    m_elementSize = elementSize;
    m_alignment = blockAlignment;
    m_laterBlockBytes = laterBlockBytes;
    m_blockCount = 0;
    m_freeHead = 0;
    m_records = nullptr;
    // The slot and directory are already held here, so a failed first block is undone through
    // Destroy.
    if (!Grow(firstBlockBytes))
    {
        Destroy();
        return false;
    }
    return true;
}

// No thread may still be using the pool or its elements. Repeating the call does nothing, since
// the pointers and the slot are cleared, and Init may then be used again.
void FixedPool::Destroy()
{
    BlockRecord* r = m_records;
    while (r)
    {
        // The link is saved first because it lives in the record about to be freed.
        BlockRecord* next = r->next;
        m_allocator->Free(r->block, r->bytes);
        m_allocator->Free(r, sizeof(BlockRecord));
        r = next;
    }
    m_records = nullptr;
    if (m_pages)
    {
        for (uint32_t i = 0; i < m_pageCount; ++i)
            if (m_pages[i])
                m_allocator->Free(m_pages[i], sizeof(uint8_t*) * PoolBlocksPerPage);
        m_allocator->Free(m_pages, sizeof(uint8_t**) * m_pageCount);
    }
    m_pages = nullptr;
    m_pageCount = 0;
    m_maximumBlocks = 0;
    m_blockCount = 0;
    m_freeHead = 0;
    if (m_slot != 0)
        __atomic_store_n(&g_pools[m_slot], nullptr, __ATOMIC_SEQ_CST);
    m_slot = 0;
}

uint32_t FixedPool::BlockCount() const
{
    return AtomicRead(&m_blockCount);
}

// Callers must not overlap: Init runs it during setup and Acquire under m_growLock. The block
// number is read at the start and stored back plus one, so two growers would claim the same
// number.
bool FixedPool::Grow(uint32_t bytes)
{
    const uint32_t count = bytes / m_elementSize;
    const uint32_t block = AtomicRead(&m_blockCount);
    // More elements than m_elementBits can number would spill into the block part of the index and
    // name another block.
    if (count == 0 || count > (uint32_t(1) << m_elementBits) || block >= m_maximumBlocks)
        return false;
    // A page made here stays in the directory even if a later allocation fails, and the next
    // attempt reuses it.
    uint8_t**& page = m_pages[block / PoolBlocksPerPage];
    if (page == nullptr)
    {
        auto* fresh = static_cast<uint8_t**>(
            m_allocator->Allocate(sizeof(uint8_t*) * PoolBlocksPerPage, "JMAAB", 0, 8, 0));
        if (fresh == nullptr)
            return false;
        for (uint32_t i = 0; i < PoolBlocksPerPage; ++i)
            fresh[i] = nullptr;
        __atomic_store_n(&page, fresh, __ATOMIC_RELEASE);
    }
    auto* record = static_cast<BlockRecord*>(m_allocator->Allocate(sizeof(BlockRecord), "JMAAB", 0, 8, 0));
    if (record == nullptr)
        return false;
    auto* memory = static_cast<uint8_t*>(m_allocator->Allocate(bytes, "JMAAT", 0, m_alignment, 0));
    if (memory == nullptr)
    {
        m_allocator->Free(record, sizeof(BlockRecord));
        return false;
    }
    std::memset(memory, 0, bytes); // list words and sequences start at 0
    record->block = memory;
    record->bytes = bytes;
    record->next = m_records;
    m_records = record;
    // The block address must be visible before its elements reach the free list, because a thread
    // that takes one resolves its index through this entry.
    __atomic_store_n(&page[block % PoolBlocksPerPage], memory, __ATOMIC_RELEASE);
    // Chain the new elements, then splice the whole chain onto the free list at once.
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* e = reinterpret_cast<PoolElement*>(memory + size_t(i) * m_elementSize);
        e->self = MakeIndex(block, i);
        // With three elements the links run 0 to 1, 1 to 2, and the last holds 0 until the splice
        // below points it at the old head.
        e->link = i + 1 < count ? MakeIndex(block, i + 1) : 0;
    }
    AtomicWrite(&m_blockCount, block + 1);
    auto* last = reinterpret_cast<PoolElement*>(memory + size_t(count - 1) * m_elementSize);
    const uint32_t first = MakeIndex(block, 0);
    Backoff backoff;
    for (;;)
    {
        const uint64_t head = AtomicRead64(&m_freeHead);
        AtomicWrite(&last->link, WordLow(head));
        // Raising the high word defeats a head that changes and changes back. If a thread reads
        // index 5 with counter 7, and others take 5, take 6 and return 5, the head is 5 with
        // counter 10 and the exchange fails.
        if (AtomicCompareAndSwap64(&m_freeHead, head, PackWord(first, WordHigh(head) + 1)))
            return true;
        backoff.Pause();
    }
}

void* FixedPool::TryAcquire()
{
    void* e = nullptr;
    return TakeRun(&e, 1) != 0 ? e : nullptr;
}

// Takes up to max elements from the front with one exchange and returns how many it got, which is
// fewer when the list is short and 0 when it is empty. Until the exchange succeeds, the entries in
// out are only candidates, and a retry overwrites them.
uint32_t FixedPool::TakeRun(void** out, uint32_t max)
{
    Backoff backoff;
    for (;;)
    {
        const uint64_t head = AtomicRead64(&m_freeHead);
        uint32_t index = WordLow(head);
        uint32_t count = 0;
        // The links read here may be stale when another thread takes the same elements meanwhile;
        // the exchange then fails, as the change counter has moved. Every link ever written names
        // an element of this pool or none, and blocks stay until Destroy, so each read is safe.
        while (index != 0 && count < max)
        {
            auto* e = static_cast<PoolElement*>(FromIndex(index));
            out[count++] = e;
            index = AtomicRead(&e->link);
        }
        if (count == 0)
            return 0;
        if (AtomicCompareAndSwap64(&m_freeHead, head, PackWord(index, WordHigh(head) + 1)))
            return count;
        backoff.Pause();
    }
}

// Needs at least one element. The run is linked privately and then spliced in with one exchange,
// so elements[0] becomes the new head. Holders must leave the list words intact: self is read here
// to rebuild the links, and a slower TakeRun may still read the link of an element already taken.
void FixedPool::PutRun(void* const* elements, uint32_t count)
{
    for (uint32_t i = 0; i + 1 < count; ++i)
        AtomicWrite(&static_cast<PoolElement*>(elements[i])->link, static_cast<PoolElement*>(elements[i + 1])->self);
    auto* first = static_cast<PoolElement*>(elements[0]);
    auto* last = static_cast<PoolElement*>(elements[count - 1]);
    Backoff backoff;
    for (;;)
    {
        const uint64_t head = AtomicRead64(&m_freeHead);
        AtomicWrite(&last->link, WordLow(head));
        if (AtomicCompareAndSwap64(&m_freeHead, head, PackWord(first->self, WordHigh(head) + 1)))
            return;
        backoff.Pause();
    }
}

// Returns null only when growth failed and the list is still empty afterwards.
void* FixedPool::Acquire()
{
    for (;;)
    {
        if (void* e = TryAcquire())
            return e;
        // One grower at a time; the others find the new elements when it is done.
        if (AtomicCompareAndSwap(&m_growLock, 0u, 1u))
        {
            bool grown = true;
            // Another thread may have grown the pool, or released elements, between the failed
            // take and winning the lock, so the list is checked again before a block is spent.
            if (WordLow(AtomicRead64(&m_freeHead)) == 0)
                grown = Grow(m_laterBlockBytes);
            AtomicWrite(&m_growLock, 0u);
            // Elements may have been released while growth was failing, so one last take is tried
            // before giving up.
            if (!grown)
                return TryAcquire();
        }
        else
        {
            platform::SleepMs(0);
        }
    }
}

void FixedPool::Release(void* element)
{
    PutRun(&element, 1);
}

// ---- the thread caches ---------------------------------------------------------------------------

// A thread keeps elements of a few pools at once (a scheduler's job records and nodes, and those
// of the second manager). Each way remembers its pool's slot and incarnation: a pool destroyed
// since is recognised without touching it, and its cached elements, whose memory has gone with
// it, are forgotten.
struct FixedPool::ThreadCache
{
    static constexpr uint32_t Ways = 4;
    struct Way
    {
        FixedPool* pool = nullptr;
        uint64_t incarnation = 0;
        uint32_t slot = 0;
        uint32_t count = 0;
        void* elements[CacheCapacity] = {};

        bool Live() const
        {
            // The table is compared first, so the pool is dereferenced only while it is still
            // registered. The incarnation then rules out a new pool that reuses both address and
            // slot.
            return pool != nullptr && __atomic_load_n(&g_pools[slot], __ATOMIC_ACQUIRE) == pool &&
                   pool->m_incarnation == incarnation;
        }
        void Flush()
        {
            // Elements of a pool that is gone are dropped by resetting the count.
            if (count != 0 && Live())
                pool->PutRun(elements, count);
            count = 0;
            pool = nullptr;
        }
    };
    Way ways[Ways];
    uint32_t nextVictim = 0;

    // At thread exit, cached elements go back to those pools that still exist.
    ~ThreadCache()
    {
        for (Way& w : ways)
            w.Flush();
    }

    Way& For(FixedPool* pool)
    {
        for (Way& w : ways)
            if (w.pool == pool && w.incarnation == pool->m_incarnation)
                return w;
        Way* chosen = nullptr;
        // An empty way or one whose pool is gone is used before a live one is evicted, since
        // eviction sends its elements back to the shared list. Evictions rotate through ways 0, 1,
        // 2, 3 and back to 0.
        for (Way& w : ways)
            if (w.pool == nullptr || !w.Live())
            {
                chosen = &w;
                break;
            }
        if (chosen == nullptr)
        {
            chosen = &ways[nextVictim];
            nextVictim = (nextVictim + 1) % Ways;
        }
        chosen->Flush();
        chosen->pool = pool;
        chosen->incarnation = pool->m_incarnation;
        chosen->slot = pool->m_slot;
        return *chosen;
    }
};

FixedPool::ThreadCache& FixedPool::Cache()
{
    static thread_local ThreadCache s_cache;
    return s_cache;
}

// Elements held in one thread's cache are not on the shared list, so another thread may find it
// empty and grow the pool while they sit here.
void* FixedPool::AcquireCached()
{
    ThreadCache::Way& way = Cache().For(this);
    if (way.count == 0)
    {
        way.count = TakeRun(way.elements, CacheRun);
        // The shared list was empty, so the slow path is used, which can add a block.
        if (way.count == 0)
            return Acquire();
        // The list's front (the element freed last, likely still in a cache) goes out first.
        for (uint32_t i = 0, j = way.count - 1; i < j; ++i, --j)
        {
            void* e = way.elements[i];
            way.elements[i] = way.elements[j];
            way.elements[j] = e;
        }
    }
    return way.elements[--way.count];
}

void FixedPool::ReleaseCached(void* element)
{
    ThreadCache::Way& way = Cache().For(this);
    if (way.count == CacheCapacity)
    {
        // The older half goes back to the list; the newer stays for this thread's next takes.
        PutRun(way.elements, CacheRun);
        // memmove is used because source and destination lie in the same array and may overlap.
        std::memmove(way.elements, way.elements + CacheRun, sizeof(void*) * (CacheCapacity - CacheRun));
        way.count = CacheCapacity - CacheRun;
    }
    way.elements[way.count++] = element;
}

// Empties the calling thread's cache for every pool it holds; other threads' caches are untouched.
void FixedPool::FlushThreadCache()
{
    for (ThreadCache::Way& w : Cache().ways)
        w.Flush();
}

void Backoff::Pause()
{
    // Doubling the wait after each lost exchange spreads competing threads apart, and the cap
    // keeps a long losing streak from stalling one of them.
    for (uint32_t i = 0; i < m_pauses; ++i)
        _mm_pause();
    if (m_pauses < MostBackoffPauses)
        m_pauses *= 2;
}


// From the top, an index holds slot, block and element. With 7 element bits, a remainder of 389 is
// block 3, element 5 (3 * 128 + 5). A nonzero index must come from a pool that is still
// registered, as its entry is used without a test.
void* FixedPool::FromIndex(uint32_t index)
{
    if (index == 0)
        return nullptr;
    FixedPool* pool = __atomic_load_n(&g_pools[index >> PoolIndexBits], __ATOMIC_ACQUIRE);
    const uint32_t rest = index & ((uint32_t(1) << PoolIndexBits) - 1);
    const uint32_t block = rest >> pool->m_elementBits;
    // These acquire loads pair with the release stores in Grow, so a page's cleared entries and a
    // block's contents are visible once their pointers are.
    uint8_t** page = __atomic_load_n(&pool->m_pages[block / PoolBlocksPerPage], __ATOMIC_ACQUIRE);
    uint8_t* memory = __atomic_load_n(&page[block % PoolBlocksPerPage], __ATOMIC_ACQUIRE);
    return memory + size_t(rest & ((uint32_t(1) << pool->m_elementBits) - 1)) * pool->m_elementSize;
}
} // namespace Ot::Jobs::Detail
