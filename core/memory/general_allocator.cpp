/*
 * Implements a heap that carves requests out of large core blocks and can give big ones a mapping
 * of their own. MallocLocked tries the fast bins, then MallocChunk goes through the ordinary bins,
 * top, a mapping, the other half of the heap and new core memory. FreeLocked parks a small chunk
 * in a fast bin or has MergeFreed join it with free neighbours. Neighbours are found through sizes
 * stored in the chunks, so a free chunk's size, its foot and the next chunk's PrevInUse flag must
 * agree. The Locked functions expect the caller to hold the lock, usually through a Guard.
 */
#include "core/memory/general_allocator.h"

#include <cstring>
#include <new>

#include "core/memory/general_allocator_internal.h"
#include "platform/debug_output.h"
#include "platform/virtual_memory.h"

using namespace heap_detail;

namespace
{
// A chunk size, not a request size: 72 covers requests of up to 68 bytes, since 68 + 11 rounds
// down to 72 while 69 + 11 gives 80.
constexpr uint32_t DefaultFastBinLimit = 72;
constexpr uint32_t DefaultCoreBlockSize = 0x1000000;
constexpr uint32_t DefaultCommitIncrement = 0x400000;
constexpr uint32_t DefaultTrimThreshold = 262144;
constexpr uint32_t DefaultTopPad = 65536;
constexpr uint32_t DefaultMappingThreshold = 131072;
constexpr uint32_t DefaultMappingCountLimit = 65536;
constexpr uint32_t TrimCheckMinimum = 65536;

void DefaultTextOutput(const char* text, void* context)
{
    (void)context;
    if (text != nullptr)
        platform::DebugOutput(text);
}

uint32_t FastIndex(uint32_t chunkSize)
{
    // Takes a multiple of 8 from 16 up: 16 goes to index 0, 72 to 7 and 88 to 9.
    return chunkSize / 8 - 2;
}

// Option 4 and 5 sizes: at least a page, a whole number of pages, still a u32.
uint32_t PageMultiple(int value, uint32_t page)
{
    // Worked out in 64 bits, because rounding up can pass the 32-bit range. With 4096-byte pages
    // 5000 becomes 8192, and a negative value, read as unsigned, ends no higher than 0xFFFFF000.
    uint64_t v = uint32_t(value);
    if (v < page)
        v = page;
    v = RoundUp64(v, page);
    if (v > 0xFFFFFFFFull)
        v = 0xFFFFFFFFull / page * page;
    return uint32_t(v);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Lock

void GeneralAllocator::Lock() const
{
    if (m_mutex != nullptr)
    {
        m_mutex->lock();
        ++m_lockDepth;
    }
}

void GeneralAllocator::Unlock() const
{
    if (m_mutex != nullptr)
    {
        --m_lockDepth;
        m_mutex->unlock();
    }
}

void GeneralAllocator::CreateMutex()
{
    if (m_mutex == nullptr)
    {
        m_mutex = new (m_mutexStorage) HeapLock;
        m_lockDepth = 0;
    }
}

void GeneralAllocator::DestroyMutex()
{
    HeapLock* mutex = m_mutex;
    if (mutex == nullptr)
        return;
    // Waits for a current holder. The pointer is cleared under the lock, and the unlock comes
    // before the destructor because a held lock must not be destroyed.
    mutex->lock();
    m_mutex = nullptr;
    m_lockDepth = 0;
    mutex->unlock();
    mutex->~HeapLock();
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

GeneralAllocator::GeneralAllocator(void* coreBlock, uint32_t size, bool owned, bool mayDecommit,
                                   ReleaseCallback releaseCallback, void* releaseContext)
{
    m_textOutput = DefaultTextOutput;
    m_textOutputContext = this;
    m_top = InitialTop();
    Init(coreBlock, size, owned, mayDecommit, releaseCallback, releaseContext);
}

GeneralAllocator::~GeneralAllocator()
{
    Shutdown();
}

// Empties the bins and lists and resets part of the options. Options 3 to 5 and 12 to 15 and the
// out-of-memory handler are not touched, so they keep their values when a heap is shut down and
// started again.
void GeneralAllocator::SetDefaults()
{
    m_fastBinLimit = DefaultFastBinLimit;
    for (Chunk*& head : m_fastBins)
        head = nullptr;
    std::memset(m_bins, 0, sizeof m_bins);
    for (uint32_t i = 1; i < BinCount; ++i)
    {
        // Bins, core blocks and mappings are circular lists around a sentinel, so an empty list is
        // a sentinel that points to itself. The fast bins end in null instead.
        Chunk* bin = BinAt(i);
        bin->fd = bin;
        bin->bk = bin;
    }
    std::memset(m_binmap, 0, sizeof m_binmap);
    m_top = InitialTop();
    m_lastRemainder = nullptr;
    m_coreBlocks.next = &m_coreBlocks;
    m_coreBlocks.prev = &m_coreBlocks;
    m_mappings.fd = &m_mappings;
    m_mappings.bk = &m_mappings;
    m_splitAddress = 0;
    m_splitDisabled = 0;
    m_mappingCountLimit = DefaultMappingCountLimit;
    m_mappingThreshold = DefaultMappingThreshold;
    m_topDown = 0;
    m_topPad = DefaultTopPad;
    m_trimThreshold = DefaultTrimThreshold;
    m_pageSize = uint32_t(platform::PageSize());
}

bool GeneralAllocator::Init(void* coreBlock, uint32_t size, bool owned, bool mayDecommit,
                            ReleaseCallback releaseCallback, void* releaseContext)
{
    Guard guard(this);
    bool added = true;
    InitLocked(coreBlock, size, owned, mayDecommit, releaseCallback, releaseContext, &added);
    return added;
}

void GeneralAllocator::InitLocked(void* coreBlock, uint32_t size, bool owned, bool mayDecommit,
                                  ReleaseCallback cb, void* ctx, bool* added)
{
    if (!m_initialised)
    {
        // A fresh heap is thread-safe from the start. The lock taken here is released by the
        // caller's guard, which found no lock to take when it began.
        if (m_mutex == nullptr)
        {
            CreateMutex();
            Lock();
        }
        m_initialised = 1;
        SetDefaults();
    }
    // A null address with size 0 asks for start-up alone and leaves added as it was. A null
    // address with a size makes the heap get the memory itself.
    if (coreBlock != nullptr || size != 0)
        *added = AddCoreBlockLocked(coreBlock, size, owned, mayDecommit, cb, ctx);
}

bool GeneralAllocator::AddCoreBlock(void* coreBlock, uint32_t size, bool owned, bool mayDecommit,
                                    ReleaseCallback releaseCallback, void* releaseContext)
{
    Guard guard(this);
    if (!m_initialised)
        return false;
    return AddCoreBlockLocked(coreBlock, size, owned, mayDecommit, releaseCallback, releaseContext);
}

// Closes a core block with two tiny chunks. The second carries the flag that makes the first count
// as in use, so merging stops at the end of the block. The first one's size of 8 is also how
// MergeFreed recognises that end. lastInUse describes the chunk in front of the markers.
void GeneralAllocator::WriteEndMarkers(char* end, bool lastInUse)
{
    Chunk* first = reinterpret_cast<Chunk*>(end - EndMarkerBytes);
    Chunk* second = reinterpret_cast<Chunk*>(end - EndMarkerBytes / 2);
    first->size = 8 | (lastInUse ? PrevInUse : 0);
    second->prevSize = 8;
    second->size = 8 | PrevInUse;
}

void GeneralAllocator::LinkCoreBlock(CoreBlock* block)
{
    block->prev = &m_coreBlocks;
    block->next = m_coreBlocks.next;
    m_coreBlocks.next->prev = block;
    m_coreBlocks.next = block;
}

void GeneralAllocator::UnlinkCoreBlock(CoreBlock* block)
{
    block->prev->next = block->next;
    block->next->prev = block->prev;
}

bool GeneralAllocator::AddCoreBlockLocked(void* coreBlock, uint32_t size, bool owned, bool mayDecommit,
                                          ReleaseCallback cb, void* ctx)
{
    Chunk* first = nullptr;
    if (coreBlock == nullptr)
    {
        if (size == 0)
            return false;
        first = NewCoreBlock(size, true);
        if (first == nullptr)
            return false;
    }
    else
    {
        if (size < 64)
            return false;
        // The header holds pointers; a block handed in at an odd address starts at the next
        // 8-byte boundary.
        uintptr_t start = Addr(coreBlock);
        uintptr_t aligned = (start + 7) & ~uintptr_t(7);
        uint32_t usable = size - uint32_t(aligned - start);
        // Whole pages are kept: with 4096-byte pages 10000 bytes give 8192, and a block below one
        // page gives 0 and is refused.
        usable = usable / m_pageSize * m_pageSize;
        usable &= ~15u;
        // Too small after rounding to hold the header, one chunk and the end markers: refuse it
        // rather than lay out a chunk of negative size.
        if (usable < sizeof(CoreBlock) + 8 + MinChunkSize + EndMarkerBytes)
            return false;

        CoreBlock* block = reinterpret_cast<CoreBlock*>(aligned);
        first = reinterpret_cast<Chunk*>((aligned + sizeof(CoreBlock) + 7) & ~uintptr_t(7));
        char* end = reinterpret_cast<char*>(aligned) + usable;
        uint32_t firstSize = uint32_t((Addr(end) - Addr(first)) & ~uintptr_t(7)) - EndMarkerBytes;

        block->firstChunk = first;
        block->committedSize = usable;
        block->reservedSize = usable;
        block->singlePiece = 0;
        block->trimmable = owned ? 1 : 0;
        block->owned = owned ? 1 : 0;
        block->mayDecommit = mayDecommit ? 1 : 0;
        block->releaseCallback = cb;
        block->releaseContext = ctx;
        LinkCoreBlock(block);

        // The first chunk claims a used neighbour in front, so merging does not look before it.
        first->prevSize = 0;
        first->size = firstSize | PrevInUse;
        // The foot lands in the first marker's prevSize, which WriteEndMarkers leaves alone.
        SetFoot(first, firstSize);
        WriteEndMarkers(end, false);
    }
    SetTop(first);
    return true;
}

bool GeneralAllocator::Shutdown()
{
    // Locked by hand and not through a Guard, because the lock itself goes away below.
    Lock();
    if (m_initialised)
    {
        m_initialised = 0;
        // Bit 0 of the limit says that chunks are parked. The test also keeps a limit of 0 from
        // ClearFastBinsLocked, which would start the heap again now that m_initialised is 0.
        if (m_fastBinLimit & 1)
            ClearFastBinsLocked();
        while (m_mappings.bk != &m_mappings)
        {
            // The list links the trailers behind the mapped chunks, and a trailer's prevSize leads
            // back to its chunk. FreeMapped has to take the trailer off the list, or the loop
            // would not end.
            Chunk* trailer = m_mappings.bk;
            FreeMapped(Before(trailer, trailer->prevSize));
        }
        while (m_coreBlocks.prev != &m_coreBlocks)
        {
            CoreBlock* oldest = m_coreBlocks.prev;
            // Unlinked first, because the header with the links can lie in the memory about to be
            // released.
            UnlinkCoreBlock(oldest);
            ReleaseCoreBlock(oldest);
        }
        m_top = InitialTop();
        m_splitAddress = 0;
        m_splitDisabled = 0;
    }
    if (m_mutex != nullptr)
    {
        HeapLock* mutex = m_mutex;
        m_mutex = nullptr;
        m_lockDepth = 0;
        mutex->unlock();
        mutex->~HeapLock();
    }
    return true;
}

void GeneralAllocator::SetOption(int option, int value)
{
    switch (option)
    {
    case 1:
        if (value != 0)
            CreateMutex();
        else
            DestroyMutex();
        break;
    case 3:
        m_systemMemory = value != 0;
        break;
    case 4:
        m_coreBlockSize = value == 0 ? DefaultCoreBlockSize : PageMultiple(value, m_pageSize);
        break;
    case 5:
        m_commitIncrement = value == 0 ? DefaultCommitIncrement : PageMultiple(value, m_pageSize);
        if (m_commitIncrement > m_coreBlockSize)
            m_commitIncrement = m_coreBlockSize;
        break;
    case 6:
    {
        Guard guard(this);
        // Merged under the old limit: ClearFastBinsLocked walks the bins up to the limit, so
        // lowering it first would strand chunks in the bins above.
        ClearFastBinsLocked();
        uint32_t present = m_fastBinLimit & 1;
        if (value == 0)
        {
            m_fastBinLimit = present;
        }
        else
        {
            uint32_t v = uint32_t(value);
            // A request of 80 gives 80 + 11, rounded down to a chunk of 88, which is fast bin 9.
            if (v > 80)
                v = 80;
            bool ok = true;
            m_fastBinLimit = RequestToChunkSize(v, &ok) | present;
        }
        break;
    }
    case 7:
        m_trimThreshold = uint32_t(value);
        break;
    case 8:
        m_topPad = uint32_t(value);
        break;
    case 9:
        m_mappingThreshold = uint32_t(value);
        break;
    case 10:
        m_mappingCountLimit = uint32_t(value);
        break;
    case 11:
        m_topDown = value != 0;
        break;
    case 12:
        m_mappingGranularity = uint32_t(value);
        break;
    case 13:
        m_reportInternal = value != 0;
        break;
    case 14:
        m_handlerCallLimit = uint32_t(value);
        break;
    case 15:
        m_freeToUnsorted = value != 0;
        break;
    default:
        break;
    }
}

void GeneralAllocator::SetOutOfMemoryHandler(OutOfMemoryHandler handler, void* context)
{
    Guard guard(this);
    m_oomHandler = handler;
    m_oomContext = context;
}

// ---------------------------------------------------------------------------------------------
// Sizes and bins

uint32_t GeneralAllocator::RequestToChunkSize(uint32_t request, bool* ok)
{
    // 4 bytes go to the overhead and 7 to rounding up to a multiple of 8, in 64 bits so that the
    // sum cannot wrap. A request of 20 gives 24 and one of 21 gives 32. The overhead is 4 and not
    // 8 because a block may also use the prevSize field of the chunk behind it.
    uint64_t padded = uint64_t(request) + 11;
    uint64_t nb = padded & ~uint64_t(7);
    if (nb < MinChunkSize)
        nb = MinChunkSize;
    // Bit 31 of the size word marks a fast-bin chunk, so no chunk may reach it.
    *ok = nb <= SizeMask;
    return *ok ? uint32_t(nb) : 0;
}

uint32_t GeneralAllocator::BinIndex(uint32_t s)
{
    // Bin ranges widen with size, in steps of 8 bytes, then 64, 512, 4096, 32768 and 262144. 2000
    // goes to 56 + 31 = 87, 100000 to 119 + 3 = 122, and sizes from 786432 up to 126. MallocChunk
    // relies on the index rising with the size: a chunk from a higher bin needs no size test.
    if (s < SmallLimit)
        return s >> 3;
    if ((s >> 6) <= 32)
        return 56 + (s >> 6);
    if ((s >> 9) <= 20)
        return 91 + (s >> 9);
    if ((s >> 12) <= 10)
        return 110 + (s >> 12);
    if ((s >> 15) <= 4)
        return 119 + (s >> 15);
    if ((s >> 18) <= 2)
        return 124 + (s >> 18);
    return 126;
}

void GeneralAllocator::AppendUnsorted(Chunk* c)
{
    Chunk* bin = Unsorted();
    c->fd = bin;
    c->bk = bin->bk;
    bin->bk->fd = c;
    bin->bk = c;
}

void GeneralAllocator::InsertIntoBin(Chunk* c, uint32_t size)
{
    uint32_t index = BinIndex(size);
    Chunk* bin = BinAt(index);
    if (size < SmallLimit)
    {
        // Small bins are queues: in at the back.
        c->fd = bin;
        c->bk = bin->bk;
    }
    else if (bin->fd == bin || size <= SizeOf(bin->fd))
    {
        // Large bins run smallest first.
        c->bk = bin;
        c->fd = bin->fd;
    }
    else
    {
        // Behind the last chunk not larger than this one, so equal sizes keep arrival order.
        Chunk* p = bin->bk;
        // Stops at the front chunk at the latest, since that one is smaller than size.
        while (SizeOf(p) > size)
            p = p->bk;
        c->bk = p;
        c->fd = p->fd;
    }
    c->fd->bk = c;
    c->bk->fd = c;
    MarkBin(index);
}

bool GeneralAllocator::Fits(const Chunk* c, uint32_t size, uint32_t flags) const
{
    // Without a split there are no halves to respect. Otherwise a high block must end at or beyond
    // the split and an ordinary one must start below it, so a chunk across the split suits both:
    // with the split at 0x5000, a chunk of 0x200 bytes at 0x4F00 passes either test.
    if (m_splitAddress == 0)
        return true;
    if (flags & FlagHigh)
        return Addr(c) + size >= m_splitAddress;
    return Addr(c) < m_splitAddress;
}

void GeneralAllocator::RecomputeSplit()
{
    // The split is the middle of top: a top of 0x8000 bytes at 0x10000 puts it at 0x14000. It
    // moves as top changes, so the same chunk can change halves during its life.
    if (!m_splitDisabled)
        m_splitAddress = Addr(m_top) + SizeOf(m_top) / 2;
}

void GeneralAllocator::MakeTop(Chunk* c, uint32_t size)
{
    c->size = size | PrevInUse;
    SetFoot(c, size);
    c->fd = c;
    c->bk = c;
    m_top = c;
    RecomputeSplit();
}

void GeneralAllocator::SetTop(Chunk* c)
{
    if (HasTop())
        AppendUnsorted(m_top);
    MakeTop(c, SizeOf(c));
}

// Hands out a free, unlinked chunk for a request of nb bytes, splitting off what is left when
// that can stand as a chunk of its own.
void* GeneralAllocator::UseChunk(Chunk* c, uint32_t nb, bool small)
{
    uint32_t size = SizeOf(c);
    // size must be at least nb, or this wraps. A rest too short for a chunk goes out with the
    // block, which then has some spare bytes.
    uint32_t rest = size - nb;
    if (rest < MinChunkSize)
    {
        SetInUseAt(c, size);
        return Mem(c);
    }
    c->size = nb | (c->size & PrevInUse);
    Chunk* remainder = At(c, nb);
    // The chunk behind already has PrevInUse clear, because c was free, so the new foot is all it
    // needs.
    remainder->size = rest | PrevInUse;
    SetFoot(remainder, rest);
    AppendUnsorted(remainder);
    if (small)
        m_lastRemainder = remainder;
    return Mem(c);
}

// ---------------------------------------------------------------------------------------------
// Malloc

void* GeneralAllocator::Malloc(uint32_t size, uint32_t flags)
{
    Guard guard(this);
    return MallocLocked(size, flags);
}

// Malloc's fast-bin step: the bin's front chunk, or null. The chunk behind it, the bin's next
// front, usually lies far from this one in memory; reading its link is what the next request of
// this size waits for, so it is fetched now.
inline GeneralAllocator::Chunk* GeneralAllocator::PopFastBin(uint32_t nb)
{
    Chunk*& head = m_fastBins[FastIndex(nb)];
    Chunk* c = head;
    if (c == nullptr)
        return nullptr;
    head = c->bk;
    if (head != nullptr)
        __builtin_prefetch(&head->bk, 1);
    // The next chunk's PrevInUse stayed set while this one was parked, so clearing the marks is
    // enough to make it an allocated chunk again.
    c->size &= ~(IsInternal | InFastBin);
    return c;
}

void* GeneralAllocator::MallocLocked(uint32_t request, uint32_t flags)
{
    if (!m_initialised)
        return nullptr;
    bool ok = true;
    uint32_t nb = RequestToChunkSize(request, &ok);
    if (!ok)
        return nullptr;
    // The fast-bin step of MallocChunk, here so that the commonest request makes no further call.
    if (nb <= (m_fastBinLimit & ~7u) && !(flags & FlagHigh))
    {
        if (Chunk* c = PopFastBin(nb))
            return Mem(c);
    }
    uint32_t handlerCalls = 0;
    for (;;)
    {
        void* p = MallocChunk(request, nb, flags);
        if (p != nullptr || m_oomHandler == nullptr)
            return p;
        // Counted before the call: with a limit of 3 the allocation is tried three times and the
        // handler runs at most twice. A limit of 0 or 1 means it is not called.
        if (++handlerCalls >= m_handlerCallLimit)
            return nullptr;
        // The handler may free memory from other threads: let go of the lock completely.
        uint32_t depth = m_mutex != nullptr ? m_lockDepth : 0;
        // depth was read beforehand because Unlock lowers m_lockDepth. The lock is later taken as
        // many times again, and the next pass searches afresh since the heap may have changed.
        for (uint32_t i = 0; i < depth; ++i)
            Unlock();
        uint64_t withOverhead = uint64_t(request) + 64;
        bool retry = m_oomHandler(
            this, request, withOverhead > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(withOverhead), m_oomContext);
        for (uint32_t i = 0; i < depth; ++i)
            Lock();
        if (!retry)
            return nullptr;
    }
}

void* GeneralAllocator::MallocChunk(uint32_t request, uint32_t nb, uint32_t flags)
{
    const bool small = nb < SmallLimit;
retry_placement:
    // Fast bins: no placement test.
    if (nb <= (m_fastBinLimit & ~7u) && !(flags & FlagHigh))
    {
        if (Chunk* c = PopFastBin(nb))
            return Mem(c);
    }

    uint32_t index;
    if (small)
    {
        index = nb >> 3;
        Chunk* bin = BinAt(index);
        Chunk* c = bin->fd;
        if (c != bin && Fits(c, SizeOf(c), flags))
        {
            Unlink(c);
            SetInUseAt(c, nb);
            return Mem(c);
        }
    }
    else
    {
        index = BinIndex(nb);
        if (m_fastBinLimit & 1)
            ClearFastBinsLocked();
    }

    for (;;)
    {
        // Unsorted chunks: serve an exact fit, sort the rest into their bins.
        Chunk* unsorted = Unsorted();
        while (unsorted->fd != unsorted)
        {
            Chunk* c = unsorted->fd;
            uint32_t size = SizeOf(c);
            // A run of small requests keeps cutting from the remainder of the last split, which
            // places them side by side. The remainder has to be alone in the list, and the strict
            // test leaves more than MinChunkSize behind.
            if (small && c == m_lastRemainder && unsorted->bk == c &&
                uint64_t(size) > uint64_t(nb) + MinChunkSize && Fits(c, size, flags))
            {
                Chunk* remainder = At(c, nb);
                uint32_t rest = size - nb;
                c->size = nb | (c->size & PrevInUse);
                remainder->size = rest | PrevInUse;
                SetFoot(remainder, rest);
                remainder->fd = unsorted;
                remainder->bk = unsorted;
                unsorted->fd = remainder;
                unsorted->bk = remainder;
                m_lastRemainder = remainder;
                return Mem(c);
            }
            unsorted->fd = c->fd;
            c->fd->bk = unsorted;
            if (size == nb && Fits(c, size, flags))
            {
                SetInUseAt(c, size);
                return Mem(c);
            }
            InsertIntoBin(c, size);
        }

        // A large request looks through its own bin, smallest first.
        if (!small)
        {
            Chunk* bin = BinAt(index);
            for (Chunk* c = bin->fd; c != bin; c = c->fd)
            {
                uint32_t size = SizeOf(c);
                if (size >= nb && Fits(c, size, flags))
                {
                    Unlink(c);
                    return UseChunk(c, nb, false);
                }
            }
        }

        // Larger bins by the binmap; a bin found empty loses its bit only now.
        for (uint32_t i = index + 1; i < BinCount;)
        {
            uint32_t word = i >> 5;
            // Masks out the bins below i: i = 70 is bit 6 of word 2, so bins 64 to 69 drop out. If
            // bit 9 is then the lowest one set, i becomes 73; a word with no bits left moves i to
            // 96.
            uint32_t bits = m_binmap[word] & (~0u << (i & 31));
            if (bits == 0)
            {
                i = (word + 1) << 5;
                continue;
            }
            i = (word << 5) + uint32_t(__builtin_ctz(bits));
            Chunk* bin = BinAt(i);
            if (bin->fd == bin)
            {
                m_binmap[word] &= ~(1u << (i & 31));
                ++i;
                continue;
            }
            for (Chunk* c = bin->fd; c != bin; c = c->fd)
            {
                if (Fits(c, SizeOf(c), flags))
                {
                    Unlink(c);
                    return UseChunk(c, nb, small);
                }
            }
            ++i;
        }

        // Top: ordinary blocks from its start, high ones from its end.
        Chunk* top = m_top;
        uint32_t topSize = SizeOf(top);
        // Top has to keep a chunk of its own, so that m_top stays valid after the cut.
        if (uint64_t(topSize) >= uint64_t(nb) + MinChunkSize)
        {
            uint32_t rest = topSize - nb;
            Chunk* c;
            if (!(flags & FlagHigh))
            {
                c = top;
                c->size = nb | PrevInUse;
                MakeTop(At(c, nb), rest);
            }
            else
            {
                c = At(top, rest);
                top->size = rest | PrevInUse;
                c->prevSize = rest;
                // PrevInUse stays clear because top, right in front, is free; prevSize is its
                // foot.
                c->size = nb;
                SetInUseAt(c, nb);
                RecomputeSplit();
            }
            return Mem(c);
        }

        if (m_fastBinLimit & 1)
        {
            // A small request can get here with chunks still parked. Merging files them as
            // ordinary free chunks and the search runs again. Bit 0 is clear afterwards, so this
            // happens once.
            ClearFastBinsLocked();
            continue;
        }
        break;
    }

    if (m_systemMemory && nb >= m_mappingThreshold && m_mappingCount < m_mappingCountLimit)
    {
        if (void* p = MapBlock(request))
            return p;
    }
    if (!(flags & FlagRetry) && SplitActive())
    {
        // Once more from the other half of the heap.
        flags = (flags & FlagHigh) ? (flags & ~3u) : (flags | FlagHigh);
        // The mark keeps the second try from switching halves again, which could go round for
        // ever.
        flags |= FlagRetry;
        goto retry_placement;
    }
    if (m_systemMemory)
    {
        if (Chunk* c = ExtendCore(nb))
        {
            SetInUseAt(c, SizeOf(c));
            return Mem(c);
        }
    }
    return nullptr;
}

void* GeneralAllocator::MallocZeroed(uint32_t count, uint32_t size, uint32_t flags)
{
    // 65536 * 65536 would wrap to 0 in 32 bits; the 64-bit product lets it be refused.
    uint64_t total = uint64_t(count) * size;
    if (total > 0xFFFFFFFFull)
        return nullptr;
    Guard guard(this);
    void* p = MallocLocked(uint32_t(total), flags);
    if (p != nullptr)
        std::memset(p, 0, size_t(total));
    return p;
}

// ---------------------------------------------------------------------------------------------
// Free

// Free's step 2 on its own, so that Free can take it without a further call.
inline bool GeneralAllocator::ParkInFastBin(Chunk* c, uint32_t size)
{
    // Chunks at or beyond the split are not parked, because the fast bins serve ordinary requests
    // without asking where a chunk lies.
    if (size <= (m_fastBinLimit & ~7u) && (m_splitAddress == 0 || Addr(c) < m_splitAddress))
    {
        // Parked: its neighbours still see it allocated until the fast bins are merged.
        m_fastBinLimit |= 1;
        c->size |= IsInternal | InFastBin;
        Chunk*& head = m_fastBins[FastIndex(size)];
        c->bk = head;
        head = c;
        return true;
    }
    return false;
}

void GeneralAllocator::Free(void* block)
{
    Guard guard(this);
    if (block != nullptr && m_initialised)
    {
        Chunk* c = FromMem(block);
        if (!(c->size & IsMapped) && ParkInFastBin(c, SizeOf(c)))
            return;
    }
    FreeLocked(block);
}

void GeneralAllocator::FreeLocked(void* block)
{
    if (block == nullptr || !m_initialised)
        return;
    Chunk* c = FromMem(block);
    uint32_t size = SizeOf(c);
    if (c->size & IsMapped)
    {
        FreeMapped(c);
        return;
    }
    if (ParkInFastBin(c, size))
        return;
    MergeFreed(c, size, false);
}

// Joins a freed chunk with its free neighbours and files it: as top when it touches top, else
// in its bin (the unsorted bin for fast-bin chunks, or with option 15).
void GeneralAllocator::MergeFreed(Chunk* c, uint32_t size, bool fromFastBin)
{
    bool becomesTop = false;
    // prevSize is a size while PrevInUse is clear; otherwise those bytes belong to the block in
    // front. For example, 64 bytes freed at 0x1000 behind 32 free bytes become a chunk of 96 at
    // 0xFE0, and 48 free bytes at 0x1040 make it 144.
    if (!(c->size & PrevInUse))
    {
        Chunk* prev = Before(c, c->prevSize);
        // Top is in no bin, so it is absorbed without Unlink. This happens to blocks cut from the
        // end of top.
        if (prev == m_top)
            becomesTop = true;
        else
            Unlink(prev);
        size += SizeOf(prev);
        c = prev;
    }
    Chunk* next = At(c, size);
    if (next == m_top)
    {
        size += SizeOf(next);
        becomesTop = true;
    }
    else if (!InUse(next))
    {
        Unlink(next);
        size += SizeOf(next);
    }
    else
    {
        // next stays allocated and has to learn that the chunk in front of it is now free. When
        // next itself was free, the chunk behind it already had the flag clear.
        next->size &= ~PrevInUse;
    }

    if (becomesTop)
    {
        MakeTop(c, size);
    }
    else
    {
        c->size = size | PrevInUse;
        SetFoot(c, size);
        if (fromFastBin || m_freeToUnsorted)
            AppendUnsorted(c);
        else
            InsertIntoBin(c, size);
    }

    // A following size of 8 is the end marker, so the free space reaches the end of its core
    // block. With the default threshold trimming takes 262144 bytes or more. Merges of parked
    // chunks skip this step.
    if (!fromFastBin && size >= TrimCheckMinimum && SizeOf(At(c, size)) == 8 && size >= m_trimThreshold)
        TrimCoreLocked(m_topPad);
}

void GeneralAllocator::ClearFastBins()
{
    Guard guard(this);
    ClearFastBinsLocked();
}

void GeneralAllocator::ClearFastBinsLocked()
{
    // A limit of 0 can mean a heap that has not started, or one where option 6 switched the fast
    // bins off. InitLocked sets up the first and does nothing to the second.
    if (m_fastBinLimit == 0)
    {
        bool added = true;
        InitLocked(nullptr, 0, true, false, nullptr, nullptr, &added);
        return;
    }
    uint32_t limit = m_fastBinLimit & ~7u;
    for (uint32_t s = 16; s <= limit; s += 8)
    {
        Chunk* c = m_fastBins[FastIndex(s)];
        m_fastBins[FastIndex(s)] = nullptr;
        while (c != nullptr)
        {
            // Read before MergeFreed, which can overwrite the chunk's links with those of a bin.
            Chunk* next = c->bk;
            c->size &= ~(IsInternal | InFastBin);
            MergeFreed(c, SizeOf(c), true);
            c = next;
        }
    }
    m_fastBinLimit &= ~1u;
}

// ---------------------------------------------------------------------------------------------
// Realloc and aligned requests

void* GeneralAllocator::Realloc(void* block, uint32_t size, uint32_t flags)
{
    // On failure the result is null and the old block stays as it was. Size 0 does not free: the
    // block is kept and shrinks to the smallest chunk unless it is mapped.
    Guard guard(this);
    if (block == nullptr)
        return MallocLocked(size, flags);
    if (!m_initialised)
        return nullptr;
    bool ok = true;
    uint32_t nb = RequestToChunkSize(size, &ok);
    if (!ok)
        return nullptr;
    Chunk* c = FromMem(block);
    uint32_t os = SizeOf(c);

    // A mapped chunk of os bytes holds os - 8, an ordinary one of nb bytes holds nb - 4, hence the
    // comparison of nb + 4 with os.
    if (c->size & IsMapped)
    {
        // Mappings never shrink.
        if (uint64_t(nb) + 4 <= os)
            return block;
        void* p = MallocLocked(size, flags);
        if (p == nullptr)
            return nullptr;
        std::memcpy(p, block, os - 8);
        FreeLocked(block);
        return p;
    }

    uint32_t available = os;
    if (nb > os)
    {
        Chunk* next = At(c, os);
        if (next == m_top && uint64_t(os) + SizeOf(next) >= uint64_t(nb) + MinChunkSize)
        {
            uint32_t rest = os + SizeOf(next) - nb;
            c->size = nb | (c->size & (PrevInUse | IsInternal));
            MakeTop(At(c, nb), rest);
            return block;
        }
        if (next != m_top && !InUse(next) && uint64_t(os) + SizeOf(next) >= nb)
        {
            Unlink(next);
            available = os + SizeOf(next);
        }
        else
        {
            void* p = MallocLocked(size, flags);
            if (p == nullptr)
                return nullptr;
            Chunk* fresh = FromMem(p);
            // The new block may lie directly behind the old one. Then the two are joined in place
            // and nothing is copied.
            if (fresh == next)
            {
                available = os + SizeOf(fresh);
            }
            else
            {
                std::memcpy(p, block, os - 4);
                FreeLocked(block);
                return p;
            }
        }
    }

    uint32_t keepFlags = c->size & (PrevInUse | IsInternal);
    if (available - nb < MinChunkSize)
    {
        c->size = available | keepFlags;
        // A free neighbour taken in had left PrevInUse clear in the chunk behind it.
        SetInUseAt(c, available);
        return block;
    }
    c->size = nb | keepFlags;
    Chunk* rest = At(c, nb);
    uint32_t restSize = available - nb;
    rest->size = restSize | PrevInUse;
    // The cut-off tail is made to look allocated, so that FreeLocked can park or merge it like
    // another block. Shrinking a chunk of 96 to 32 frees 64 this way.
    SetInUseAt(rest, restSize);
    FreeLocked(Mem(rest));
    return block;
}

void* GeneralAllocator::MallocAligned(uint32_t size, uint32_t alignment, uint32_t alignmentOffset,
                                      uint32_t flags)
{
    Guard guard(this);
    if (alignment <= 8 && alignmentOffset == 0)
    {
        // As MallocAlignedLocked and MallocLocked would, without their calls for a request the
        // fast bins can serve.
        bool ok = true;
        const uint32_t nb = RequestToChunkSize(size, &ok);
        if (ok && m_initialised && nb <= (m_fastBinLimit & ~7u) && !(flags & FlagHigh))
        {
            if (Chunk* c = PopFastBin(nb))
                return Mem(c);
        }
        return MallocLocked(size, flags);
    }
    return MallocAlignedLocked(size, alignment, alignmentOffset, flags);
}

void* GeneralAllocator::MallocAlignedLocked(uint32_t request, uint32_t alignment, uint32_t offset,
                                            uint32_t flags)
{
    if (alignment <= 8 && offset == 0)
        return MallocLocked(request, flags);
    // Raised to at least 16 and then to a power of two, which the mask below needs: 24 becomes 32.
    uint64_t a = alignment < 16 ? 16 : alignment;
    if (a & (a - 1))
    {
        uint64_t p = 16;
        while (p < a)
            p <<= 1;
        a = p;
    }
    uint64_t o = RoundUp64(offset, 8);
    bool ok = true;
    uint32_t nb = RequestToChunkSize(request, &ok);
    // Leaves room for the shift, the offset and a leading chunk, so that nb bytes remain behind
    // the aligned address.
    uint64_t padded = uint64_t(nb) + a + o + MinChunkSize;
    if (!ok || padded > 0xFFFFFFFFull)
        return nullptr;

    void* q = MallocLocked(uint32_t(padded), flags);
    if (q == nullptr)
        return nullptr;
    Chunk* c = FromMem(q);

    if ((Addr(q) + o) % a != 0)
    {
        // Finds the chunk whose block address plus o is a multiple of a. With a = 64 and o = 0, a
        // block at 0x1008 moves to 0x1040, a lead of 56.
        uintptr_t aligned = ((Addr(q) + o + a - 1) & ~uintptr_t(a - 1)) - o - ChunkHeader;
        // A lead too short to be a chunk moves on by one more alignment: from 0x1038 it would be
        // 8, so the block goes to 0x1080.
        if (aligned - Addr(c) < MinChunkSize)
            aligned += a;
        uint32_t lead = uint32_t(aligned - Addr(c));
        Chunk* ac = reinterpret_cast<Chunk*>(aligned);
        uint32_t newSize = SizeOf(c) - lead;
        if (c->size & IsMapped)
        {
            ac->prevSize = c->prevSize + lead;
            ac->size = newSize | IsMapped;
            // The trailer keeps the chunk's size, so walks and shutdown find the chunk.
            At(ac, newSize)->prevSize = newSize;
            return Mem(ac);
        }
        ac->prevSize = lead;
        // The lead still counts as in use here; FreeLocked clears the flag if it merges the lead.
        // Both headers must be complete by then, because merging reads the chunk behind.
        ac->size = newSize | PrevInUse;
        c->size = lead | (c->size & (PrevInUse | IsInternal));
        FreeLocked(Mem(c));
        c = ac;
    }

    if (!(c->size & IsMapped) && uint64_t(SizeOf(c)) > uint64_t(nb) + MinChunkSize)
    {
        // Gives back the padding behind the block. A tail next to top or a free chunk joins it
        // directly and is not parked; one in front of an allocated chunk is freed the normal way.
        uint32_t tailSize = SizeOf(c) - nb;
        c->size = nb | (c->size & (PrevInUse | IsInternal));
        Chunk* tail = At(c, nb);
        tail->size = tailSize | PrevInUse;
        Chunk* after = At(tail, tailSize);
        if (after == m_top)
        {
            MakeTop(tail, tailSize + SizeOf(after));
        }
        else if (!InUse(after))
        {
            Unlink(after);
            uint32_t joined = tailSize + SizeOf(after);
            tail->size = joined | PrevInUse;
            SetFoot(tail, joined);
            AppendUnsorted(tail);
        }
        else
        {
            FreeLocked(Mem(tail));
        }
    }
    return Mem(c);
}

// ---------------------------------------------------------------------------------------------
// Queries

int32_t GeneralAllocator::GetUsableSize(const void* block) const
{
    if (block == nullptr)
        return -1;
    Guard guard(this);
    const Chunk* c = FromMem(block);
    // A mapped chunk has no chunk behind it whose prevSize it could use, so it loses 8 bytes where
    // an ordinary one loses 4: an ordinary chunk of 32 holds 28.
    if (c->size & IsMapped)
        return int32_t(SizeOf(c) - 8);
    if (!InUse(c))
        return -1;
    return int32_t(SizeOf(c) - 4);
}

uint32_t GeneralAllocator::GetLargestFreeBlock(uint32_t flag)
{
    Guard guard(this);
    if (!m_initialised)
        return 0;
    // Parked chunks then count joined with their free neighbours and not one by one.
    if ((flag & 1) && (m_fastBinLimit & 1))
        ClearFastBinsLocked();
    uint32_t largest = 0; // chunk size of the largest binned or parked chunk
    for (uint32_t i = 1; i < BinCount; ++i)
    {
        Chunk* bin = BinAt(i);
        // Large bins run smallest first, so their back holds the largest; the unsorted bin is
        // in no order and is read whole.
        if (i == 1)
        {
            for (Chunk* c = bin->fd; c != bin; c = c->fd)
                largest = SizeOf(c) > largest ? SizeOf(c) : largest;
        }
        else if (bin->bk != bin && SizeOf(bin->bk) > largest)
        {
            largest = SizeOf(bin->bk);
        }
    }
    for (uint32_t f = 0; f < FastBinCount; ++f)
        for (Chunk* c = m_fastBins[f]; c != nullptr; c = c->bk)
            largest = SizeOf(c) > largest ? SizeOf(c) : largest;
    // Usable bytes, not a chunk size. The split is not consulted, so a request bound to one half
    // may find less.
    uint32_t best = largest >= MinChunkSize ? largest - 4 : 0;
    // Top must keep a chunk of its own behind any block carved from it.
    uint32_t topSize = SizeOf(m_top);
    if (topSize >= 2 * MinChunkSize)
    {
        uint32_t fromTop = topSize - MinChunkSize - 4;
        best = fromTop > best ? fromTop : best;
    }
    return best;
}

uint32_t GeneralAllocator::GetOption(int option) const
{
    switch (option)
    {
    case 3:
        return m_systemMemory;
    case 4:
        return m_coreBlockSize;
    case 5:
        return m_commitIncrement;
    case 6:
        // Gives a chunk size, not the request size that was set: setting 64 reads back as 72. The
        // bit for parked chunks is masked out.
        return m_fastBinLimit & ~7u;
    case 7:
        return m_trimThreshold;
    case 8:
        return m_topPad;
    case 9:
        return m_mappingThreshold;
    case 10:
        return m_mappingCountLimit;
    case 11:
        return m_topDown;
    case 12:
        return m_mappingGranularity;
    case 13:
        return m_reportInternal;
    case 14:
        return m_handlerCallLimit;
    case 15:
        return m_freeToUnsorted;
    default:
        return 0;
    }
}

const GeneralAllocator::CoreBlock* GeneralAllocator::GetNewestCoreBlock() const
{
    // This and the list walks below take no lock, so the heap must not change meanwhile.
    return m_coreBlocks.next == &m_coreBlocks ? nullptr : m_coreBlocks.next;
}

uint32_t GeneralAllocator::GetCoreBlockCount() const
{
    uint32_t n = 0;
    for (const CoreBlock* b = m_coreBlocks.next; b != &m_coreBlocks; b = b->next)
        ++n;
    return n;
}

uint32_t GeneralAllocator::ListBin(uint32_t bin, const Chunk** out, uint32_t max) const
{
    if (bin == 0 || bin >= BinCount)
        return 0;
    uint32_t n = 0;
    const Chunk* head = BinAt(bin);
    for (const Chunk* c = head->fd; c != head && n < max; c = c->fd)
        out[n++] = c;
    return n;
}

uint32_t GeneralAllocator::ListFastBin(uint32_t chunkSize, const Chunk** out, uint32_t max) const
{
    // Sizes without a fast bin are turned away before they become an index. Parked chunks are
    // listed newest first.
    if (chunkSize < 16 || chunkSize > 88 || (chunkSize & 7))
        return 0;
    uint32_t n = 0;
    for (const Chunk* c = m_fastBins[FastIndex(chunkSize)]; c != nullptr && n < max; c = c->bk)
        out[n++] = c;
    return n;
}
