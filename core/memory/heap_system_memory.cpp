// How a general heap takes memory from the system and gives it back: core blocks reserved in
// large spans and committed in steps, separate mappings for large requests, trimming of free
// memory at a block's end, and release at shutdown. Module heaps never get here except for the
// trim check and the release, which leave caller memory alone.
#include <algorithm>

#include "core/memory/general_allocator.h"
#include "core/memory/general_allocator_internal.h"
#include "platform/virtual_memory.h"

using namespace heap_detail;

namespace
{
constexpr uint64_t ReservationGranularity = 65536;
// Header, the first chunk's 8-byte alignment slack (none: the header is a multiple of 8) and
// the end markers.
constexpr uint64_t CoreBlockOverhead = sizeof(CoreBlock) + GeneralAllocator::EndMarkerBytes;
static_assert(sizeof(CoreBlock) % 8 == 0, "the first chunk follows the header directly");
// Chunk header, trailer and the rounding slack of an 8-byte granule.
constexpr uint64_t MappingOverhead = ChunkHeader + GeneralAllocator::MappingTrailerSize + 7;
} // namespace

GeneralAllocator::Chunk* GeneralAllocator::NewCoreBlock(uint32_t nb, bool commitWhole)
{
    const uint64_t page = m_pageSize;
    uint64_t need = RoundUp64(uint64_t(nb) + CoreBlockOverhead, page);
    uint64_t span = RoundUp64(std::max(need, RoundUp64(m_coreBlockSize, page)), ReservationGranularity);
    if (span > 0xFFFFFFFFull)
        return nullptr;

    char* base = static_cast<char*>(platform::ReserveLow(size_t(span)));
    uint64_t committed = 0;
    uint64_t reserved = span;
    bool singlePiece = false;
    if (base != nullptr)
    {
        committed = std::max(need, RoundUp64(m_commitIncrement, page));
        if (committed > span || commitWhole)
            committed = span;
        if (!platform::Commit(base, size_t(committed)))
        {
            // Give the reservation back before asking for one committed piece instead.
            platform::Release(base, size_t(span));
            base = nullptr;
        }
    }
    if (base == nullptr)
    {
        // The top-down preference of option 11 has no counterpart in the low mapping.
        uint64_t whole = RoundUp64(std::max<uint64_t>(need, m_coreBlockSize), page);
        if (whole > 0xFFFFFFFFull)
            return nullptr;
        base = static_cast<char*>(platform::AllocateLow(size_t(whole)));
        if (base == nullptr)
            return nullptr;
        committed = reserved = whole;
        singlePiece = true;
    }

    const bool first = m_coreBlocks.next == &m_coreBlocks;
    CoreBlock* block = reinterpret_cast<CoreBlock*>(base);
    Chunk* chunk = At(reinterpret_cast<Chunk*>(base), sizeof(CoreBlock));
    block->firstChunk = chunk;
    block->committedSize = uint32_t(committed);
    block->reservedSize = uint32_t(reserved);
    block->singlePiece = singlePiece;
    // The heap's first block stays for its whole life; later ones may shrink and go.
    block->trimmable = first ? 0 : 1;
    block->owned = 1;
    block->mayDecommit = first ? 0 : 1;
    block->releaseCallback = nullptr;
    block->releaseContext = nullptr;
    LinkCoreBlock(block);
    if (!first && !m_splitDisabled)
    {
        m_splitDisabled = 1;
        m_splitAddress = 0;
    }

    uint32_t size = uint32_t(committed - CoreBlockOverhead);
    chunk->prevSize = 0;
    chunk->size = size | PrevInUse;
    SetFoot(chunk, size);
    WriteEndMarkers(base + committed, false);
    return chunk;
}

GeneralAllocator::Chunk* GeneralAllocator::ExtendCore(uint32_t nb)
{
    Chunk* chunk = nullptr;
    bool wasTop = false;
    for (CoreBlock* b = m_coreBlocks.next; b != &m_coreBlocks; b = b->next)
    {
        uint32_t uncommitted = b->reservedSize - b->committedSize;
        if (uncommitted < nb)
            continue;
        uint64_t grow = std::max<uint64_t>(RoundUp64(nb, ReservationGranularity), m_commitIncrement);
        grow = std::min<uint64_t>(grow, uncommitted);
        char* oldEnd = reinterpret_cast<char*>(b) + b->committedSize;
        if (!platform::Commit(oldEnd, size_t(grow)))
        {
            // Never try this block again.
            b->reservedSize = b->committedSize;
            break;
        }
        Chunk* marker = reinterpret_cast<Chunk*>(oldEnd - EndMarkerBytes);
        uint32_t size;
        if (!(marker->size & PrevInUse))
        {
            chunk = Before(marker, marker->prevSize);
            wasTop = chunk == m_top;
            if (!wasTop)
                Unlink(chunk);
            size = SizeOf(chunk) + uint32_t(grow);
        }
        else
        {
            chunk = marker;
            size = uint32_t(grow);
        }
        chunk->size = size | PrevInUse;
        SetFoot(chunk, size);
        b->committedSize += uint32_t(grow);
        WriteEndMarkers(oldEnd + grow, false);
        if (wasTop)
            RecomputeSplit();
        break;
    }

    if (chunk == nullptr)
    {
        chunk = NewCoreBlock(nb, false);
        if (chunk == nullptr)
            return nullptr;
        SetTop(chunk);
        wasTop = true;
    }

    uint32_t size = SizeOf(chunk);
    uint32_t rest = size - nb;
    if (rest >= MinChunkSize)
    {
        chunk->size = nb | PrevInUse;
        Chunk* remainder = At(chunk, nb);
        if (wasTop)
        {
            MakeTop(remainder, rest);
        }
        else
        {
            remainder->size = rest | PrevInUse;
            SetFoot(remainder, rest);
            AppendUnsorted(remainder);
        }
    }
    else if (wasTop)
    {
        // Top goes out whole; until a chunk borders the end again the heap has no top.
        m_top = InitialTop();
    }
    return chunk;
}

void* GeneralAllocator::MapBlock(uint32_t request)
{
    uint64_t granularity = std::max<uint64_t>(m_mappingGranularity, 8);
    uint64_t size = RoundUp64(uint64_t(request) + MappingOverhead, granularity);
    if (size > 0xFFFFFFFFull || size - MappingTrailerSize > SizeMask)
        return nullptr;
    char* base = static_cast<char*>(platform::AllocateLow(size_t(size)));
    if (base == nullptr)
        return nullptr;
    m_mappedBytes += uint32_t(size);
    ++m_mappingCount;

    Chunk* chunk = reinterpret_cast<Chunk*>(base);
    uint32_t chunkSize = uint32_t(size) - MappingTrailerSize;
    chunk->prevSize = 0;
    chunk->size = chunkSize | IsMapped;
    Chunk* trailer = At(chunk, chunkSize);
    trailer->prevSize = chunkSize;
    trailer->size = MappingTrailerSize | IsMapped | PrevInUse;
    trailer->fd = &m_mappings;
    trailer->bk = m_mappings.bk;
    m_mappings.bk->fd = trailer;
    m_mappings.bk = trailer;
    return Mem(chunk);
}

void GeneralAllocator::FreeMapped(Chunk* chunk)
{
    uint32_t size = SizeOf(chunk);
    Chunk* trailer = At(chunk, size);
    Unlink(trailer);
    uint32_t whole = chunk->prevSize + size + MappingTrailerSize;
    m_mappedBytes -= whole;
    --m_mappingCount;
    platform::Release(Before(chunk, chunk->prevSize), whole);
}

uint32_t GeneralAllocator::TrimCore(uint32_t pad)
{
    Guard guard(this);
    if (!m_initialised)
        return 0;
    return TrimCoreLocked(pad);
}

uint32_t GeneralAllocator::TrimCoreLocked(uint32_t pad)
{
    uint32_t total = 0;
    const uint64_t step = RoundUp64(m_commitIncrement / 2, ReservationGranularity);
    for (CoreBlock* b = m_coreBlocks.next; b != &m_coreBlocks; b = b->next)
    {
        if (!b->trimmable || !b->mayDecommit)
            continue;
        char* end = reinterpret_cast<char*>(b) + b->committedSize;
        Chunk* marker = reinterpret_cast<Chunk*>(end - EndMarkerBytes);
        if (marker->size & PrevInUse)
            continue;
        Chunk* chunk = Before(marker, marker->prevSize);
        uint64_t size = SizeOf(chunk);
        uint64_t keep = uint64_t(pad) + 64;
        if (size <= keep)
            continue;
        uint64_t excess = size - keep;
        // Only whole steps, and never all of the excess.
        if (step == 0 || step >= excess)
            continue;
        uint64_t amount = (excess - 1) / step * step;
        if (!platform::Decommit(end - amount, size_t(amount)))
            continue;
        bool isTop = chunk == m_top;
        if (!isTop)
            Unlink(chunk);
        b->committedSize -= uint32_t(amount);
        uint32_t newSize = uint32_t(size - amount);
        chunk->size = newSize | (chunk->size & PrevInUse);
        SetFoot(chunk, newSize);
        WriteEndMarkers(end - amount, false);
        if (!isTop)
            AppendUnsorted(chunk);
        total += uint32_t(amount);
    }
    return total;
}

void GeneralAllocator::ReleaseCoreBlock(CoreBlock* block)
{
    // Memory that is neither trimmable nor owned belongs to whoever handed it in.
    if (!block->trimmable && !block->owned)
        return;
    if (block->releaseCallback != nullptr)
        block->releaseCallback(this, block, block->reservedSize, block->releaseContext);
    else
        platform::Release(block, block->reservedSize);
}
