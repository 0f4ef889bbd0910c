#include "core/jobs/job_pool.h"

#include "core/memory/allocator.h"
#include "core/threads/atomics.h"
#include "platform/clock.h"

#include <cstring>

namespace Ot::Jobs::Detail
{
namespace
{
FixedPool* g_pools[PoolMaximumPools + 1] = {};

// Bits an element number of a block of count elements needs.
uint32_t ElementBits(uint32_t count)
{
    uint32_t bits = 0;
    while (bits < PoolIndexBits && (uint32_t(1) << bits) < count)
        ++bits;
    return bits;
}
} // namespace

bool FixedPool::Init(IAllocator* allocator, uint32_t elementSize, uint32_t blockAlignment,
                     uint32_t firstBlockBytes, uint32_t laterBlockBytes, uint32_t maximumBlocks)
{
    if (allocator == nullptr || elementSize < sizeof(PoolElement) || m_slot != 0)
        return false;
    const uint32_t firstCount = firstBlockBytes / elementSize;
    const uint32_t laterCount = laterBlockBytes / elementSize;
    const uint32_t elementBits = ElementBits(firstCount > laterCount ? firstCount : laterCount);
    if (firstCount == 0 || elementBits >= PoolIndexBits)
        return false;
    const uint32_t reach = uint32_t(1) << (PoolIndexBits - elementBits);
    if (maximumBlocks == 0 || maximumBlocks > reach)
        maximumBlocks = reach;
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
    m_slot = slot;
    m_elementSize = elementSize;
    m_alignment = blockAlignment;
    m_laterBlockBytes = laterBlockBytes;
    m_blockCount = 0;
    m_freeHead = 0;
    m_records = nullptr;
    if (!Grow(firstBlockBytes))
    {
        Destroy();
        return false;
    }
    return true;
}

void FixedPool::Destroy()
{
    BlockRecord* r = m_records;
    while (r)
    {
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

bool FixedPool::Grow(uint32_t bytes)
{
    const uint32_t count = bytes / m_elementSize;
    const uint32_t block = AtomicRead(&m_blockCount);
    if (count == 0 || count > (uint32_t(1) << m_elementBits) || block >= m_maximumBlocks)
        return false;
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
    __atomic_store_n(&page[block % PoolBlocksPerPage], memory, __ATOMIC_RELEASE);
    // Chain the new elements, then splice the whole chain onto the free list at once.
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* e = reinterpret_cast<PoolElement*>(memory + size_t(i) * m_elementSize);
        e->self = MakeIndex(block, i);
        e->link = i + 1 < count ? MakeIndex(block, i + 1) : 0;
    }
    AtomicWrite(&m_blockCount, block + 1);
    auto* last = reinterpret_cast<PoolElement*>(memory + size_t(count - 1) * m_elementSize);
    const uint32_t first = MakeIndex(block, 0);
    for (;;)
    {
        const uint64_t head = AtomicRead64(&m_freeHead);
        AtomicWrite(&last->link, WordLow(head));
        if (AtomicCompareAndSwap64(&m_freeHead, head, PackWord(first, WordHigh(head) + 1)))
            return true;
    }
}

void* FixedPool::TryAcquire()
{
    for (;;)
    {
        const uint64_t head = AtomicRead64(&m_freeHead);
        const uint32_t index = WordLow(head);
        if (index == 0)
            return nullptr;
        auto* e = static_cast<PoolElement*>(FromIndex(index));
        const uint32_t next = AtomicRead(&e->link);
        if (AtomicCompareAndSwap64(&m_freeHead, head, PackWord(next, WordHigh(head) + 1)))
            return e;
    }
}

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
            if (WordLow(AtomicRead64(&m_freeHead)) == 0)
                grown = Grow(m_laterBlockBytes);
            AtomicWrite(&m_growLock, 0u);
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
    auto* e = static_cast<PoolElement*>(element);
    for (;;)
    {
        const uint64_t head = AtomicRead64(&m_freeHead);
        AtomicWrite(&e->link, WordLow(head));
        if (AtomicCompareAndSwap64(&m_freeHead, head, PackWord(e->self, WordHigh(head) + 1)))
            return;
    }
}

void* FixedPool::FromIndex(uint32_t index)
{
    if (index == 0)
        return nullptr;
    FixedPool* pool = __atomic_load_n(&g_pools[index >> PoolIndexBits], __ATOMIC_ACQUIRE);
    const uint32_t rest = index & ((uint32_t(1) << PoolIndexBits) - 1);
    const uint32_t block = rest >> pool->m_elementBits;
    uint8_t** page = __atomic_load_n(&pool->m_pages[block / PoolBlocksPerPage], __ATOMIC_ACQUIRE);
    uint8_t* memory = __atomic_load_n(&page[block % PoolBlocksPerPage], __ATOMIC_ACQUIRE);
    return memory + size_t(rest & ((uint32_t(1) << pool->m_elementBits) - 1)) * pool->m_elementSize;
}
} // namespace Ot::Jobs::Detail
