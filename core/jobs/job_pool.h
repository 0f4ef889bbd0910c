#pragma once
#include <cstdint>

class IAllocator;

namespace Ot::Jobs::Detail
{
constexpr uint32_t PoolMagic = 0xAAC0FFEEu;
constexpr uint32_t PoolIndexBits = 24;      // block and element of an index
constexpr uint32_t PoolMaximumPools = 255;  // 8 bits, 0 unused
constexpr uint32_t PoolBlocksPerPage = 1024; // block table pages, taken as the pool grows

// Every pooled element starts with this header. The lock-free words of the job manager hold
// 32-bit element indices instead of 64-bit addresses, so a {link, counter} pair still fits one
// 64-bit compare-and-swap. An index names the pool (registry slot), the block and the element;
// 0 is never a valid index. Layout: pool slot (8 bits), then 24 bits split per pool between the
// block and the element, the element taking as few bits as the pool's largest block needs, so
// a pool of small blocks can still grow to millions of elements.
struct PoolElement
{
    uint32_t self; // this element's index, fixed for the element's whole life
    uint32_t link; // free-list link while pooled; queue link while a job waits on the stack
};

// A lock-free free list of fixed-size elements, grown in blocks taken from an allocator.
// Blocks go back only when the pool is destroyed, so a stale index always names readable memory.
class FixedPool
{
public:
    FixedPool() = default;
    FixedPool(const FixedPool&) = delete;
    FixedPool& operator=(const FixedPool&) = delete;

    // Takes a registry slot and the first block; false when either cannot be had. The pool then
    // grows up to maximumBlocks blocks, or (0) as far as its indices reach.
    bool Init(IAllocator* allocator, uint32_t elementSize, uint32_t blockAlignment, uint32_t firstBlockBytes,
              uint32_t laterBlockBytes, uint32_t maximumBlocks = 0);
    // Frees every block and gives the registry slot back.
    void Destroy();

    // An element from the free list, or null when the list is empty.
    void* TryAcquire();
    // As TryAcquire, growing the pool by one block when empty; null when growing fails.
    void* Acquire();
    void Release(void* element);
    // As Acquire and Release, through a small cache of this thread's own: most calls touch no
    // shared word, and the cache trades elements with the free list in runs of CacheRun, each
    // run one compare-and-swap. An element may be released on another thread than took it.
    void* AcquireCached();
    void ReleaseCached(void* element);
    // Gives the calling thread's cached elements back to their pools. A thread does this when
    // it ends; a worker before its manager may destroy the pools.
    static void FlushThreadCache();

    static constexpr uint32_t CacheRun = 16;
    static constexpr uint32_t CacheCapacity = 2 * CacheRun;

    uint32_t ElementSize() const { return m_elementSize; }
    uint32_t BlockCount() const;
    uint32_t MaximumBlocks() const { return m_maximumBlocks; }
    uint32_t Magic() const { return m_magic; }
    bool IsReady() const { return m_slot != 0; }

    static void* FromIndex(uint32_t index);
    static uint32_t IndexOf(const void* element) { return static_cast<const PoolElement*>(element)->self; }

private:
    struct BlockRecord
    {
        void* block;
        uint32_t bytes;
        BlockRecord* next;
    };
    struct ThreadCache;
    static ThreadCache& Cache();
    bool Grow(uint32_t bytes);
    // Up to max elements off the free list in one exchange; returns how many.
    uint32_t TakeRun(void** out, uint32_t max);
    // Puts count elements on the free list in one exchange.
    void PutRun(void* const* elements, uint32_t count);
    uint32_t MakeIndex(uint32_t block, uint32_t element) const
    {
        return (m_slot << PoolIndexBits) | (block << m_elementBits) | element;
    }

    uint32_t m_magic = 0;
    uint32_t m_slot = 0;
    uint32_t m_elementSize = 0;
    uint32_t m_alignment = 0;
    uint32_t m_laterBlockBytes = 0;
    uint32_t m_blockCount = 0;
    uint32_t m_maximumBlocks = 0;
    uint32_t m_elementBits = 0;
    uint32_t m_pageCount = 0;
    uint32_t m_growLock = 0;
    uint64_t m_incarnation = 0; // unique to each Init, so a thread cache knows a pool it outlived
    IAllocator* m_allocator = nullptr;
    alignas(64) uint64_t m_freeHead = 0; // {index low, change counter high}; a cache line of its own
    [[maybe_unused]] char m_pad[56] = {};
    BlockRecord* m_records = nullptr;
    uint8_t*** m_pages = nullptr; // m_pageCount pages of PoolBlocksPerPage block addresses
};

// A thread whose exchange on a shared word failed waits a little longer each time before it
// tries again, so that the winner's line is not pulled away at once.
class Backoff
{
public:
    void Pause();

private:
    uint32_t m_pauses = 1;
};

// 64-bit {low, high} words of the lock-free lists.
constexpr uint64_t PackWord(uint32_t low, uint32_t high)
{
    return uint64_t(low) | (uint64_t(high) << 32);
}
constexpr uint32_t WordLow(uint64_t word)
{
    return uint32_t(word);
}
constexpr uint32_t WordHigh(uint64_t word)
{
    return uint32_t(word >> 32);
}
} // namespace Ot::Jobs::Detail
