// Walking a general heap block by block, and the one-line description of a block.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/memory/general_allocator.h"
#include "core/memory/general_allocator_internal.h"

using namespace heap_detail;

namespace
{
// The tag has no terminating zero, so it is copied and compared as exactly four bytes, not as a
// string.
constexpr char WalkMagic[4] = {'P', 'A', 'N', 'S'};
constexpr uint32_t TraceLineLength = 4000;
constexpr uint32_t HexDumpLength = 256;

// Room each field of a block line needs before it is written. The address shows all 64 bits
// (up to 16 digits), so its room is 8 more than a 32-bit address needed.
constexpr uint32_t AddressRoom = 28;
// Ten decimal digits, eight hex digits, the fixed text and the separator make 28 characters, plus
// the terminator.
constexpr uint32_t SizeRoom = 31;
// Six characters of label, a 255-character dump, the separator and the terminator come to 263.
constexpr uint32_t DataRoom = 266;
constexpr uint32_t AttributeRoom = 25;
constexpr uint32_t FreeMarkRoom = 11;

bool ValidState(const GeneralAllocator::HeapWalkState* state)
{
    return state != nullptr && std::memcmp(state->magic, WalkMagic, 4) == 0;
}

// A chunk counts as allocated when its successor says so and it is not parked in a fast bin.
bool CountsAllocated(const Chunk* c)
{
    return InUse(c) && !(c->size & GeneralAllocator::InFastBin);
}

// Only the low four bits count, so a whole byte may be passed for its low digit: 0xB7 gives '7',
// and 0xB7 >> 4 gives 'b'.
char HexDigit(uint32_t v)
{
    return "0123456789abcdef"[v & 15];
}
} // namespace

// Writes the same fixed-width dump to text and wide, either of which may be null. length includes
// the terminator: above 4 the result is exactly length - 1 characters long, and 0 writes nothing.
void FormatHexDump(const void* data, uint32_t count, char* text, char16_t* wide, uint32_t length)
{
    if (length <= 4)
    {
        if (length > 0)
        {
            if (text != nullptr)
                text[0] = 0;
            if (wide != nullptr)
                wide[0] = 0;
        }
        return;
    }
    // Each byte costs three hex columns and one character column, so 256 characters allow (256 -
    // 2) / 4 = 63 bytes in 252 columns.
    uint32_t shown = (length - 2) / 4;
    if (shown > count)
        shown = count;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (text != nullptr)
    {
        // The spaces go in first because the loop below fills only two of every three hex columns
        // and leaves the tail alone.
        std::memset(text, ' ', length - 1);
        text[length - 1] = 0;
    }
    if (wide != nullptr)
    {
        for (uint32_t i = 0; i < length - 1; ++i)
            wide[i] = u' ';
        wide[length - 1] = 0;
    }
    for (uint32_t i = 0; i < shown; ++i)
    {
        unsigned char b = bytes[i];
        char hi = HexDigit(b >> 4);
        char lo = HexDigit(b);
        bool quote = b == '"' || b == '\'';
        // Quotes become dots in both outputs, but the ranges differ by one value: 0x7F is a dot
        // here and is kept in the wide text.
        char narrow = (b >= 0x20 && b <= 0x7E && !quote) ? char(b) : '.';
        char16_t w = (b >= 0x20 && b <= 0x7F && !quote) ? char16_t(b) : u'.';
        if (text != nullptr)
        {
            text[3 * i] = hi;
            text[3 * i + 1] = lo;
            text[3 * shown + i] = narrow;
        }
        if (wide != nullptr)
        {
            wide[3 * i] = char16_t(hi);
            wide[3 * i + 1] = char16_t(lo);
            wide[3 * shown + i] = w;
        }
    }
    // The tab between the hex and the character columns; with nothing shown there is no column.
    if (shown > 0)
    {
        // Replaces the space after the last hex pair; for three bytes that is index 8, and the
        // characters start at 9.
        if (text != nullptr)
            text[3 * shown - 1] = '\t';
        if (wide != nullptr)
            wide[3 * shown - 1] = u'\t';
    }
}

GeneralAllocator::HeapWalkState* GeneralAllocator::ReportBegin(uint32_t typeMask, bool full, void* buffer,
                                                               uint32_t bufferSize)
{
    Guard guard(this);
    return ReportBeginLocked(typeMask, full, buffer, bufferSize);
}

GeneralAllocator::HeapWalkState* GeneralAllocator::ReportBeginLocked(uint32_t typeMask, bool full,
                                                                     void* buffer, uint32_t bufferSize)
{
    // Only the incremental walk exists; nothing takes a full snapshot.
    if (full || !m_initialised)
        return nullptr;
    HeapWalkState* state = nullptr;
    bool caller = false;
    // A buffer that is too small or misaligned is not an error: the state then comes out of the
    // heap being walked.
    if (buffer != nullptr && bufferSize >= sizeof(HeapWalkState) &&
        Addr(buffer) % alignof(HeapWalkState) == 0)
    {
        state = static_cast<HeapWalkState*>(buffer);
        caller = true;
    }
    else
    {
        void* p = MallocLocked(sizeof(HeapWalkState), 0);
        if (p == nullptr)
            return nullptr;
        // The heap's own bookkeeping: walks skip it unless asked for internal blocks.
        FromMem(p)->size |= IsInternal;
        state = static_cast<HeapWalkState*>(p);
    }
    // This also leaves releaseAtEnd at 0, so a caller who wants a heap-allocated state given back
    // must set it before ReportEnd.
    std::memset(state, 0, sizeof *state);
    std::memcpy(state->magic, WalkMagic, 4);
    state->stateSize = sizeof(HeapWalkState);
    state->typeMask = typeMask;
    state->callerBuffer = caller ? 1 : 0;
    state->incremental = 1;
    // The list head is the sentinel of a ring: its prev is the oldest block, and following prev
    // leads to newer ones until the sentinel comes round again.
    state->currentCoreBlock = m_coreBlocks.prev;
    state->currentChunk = nullptr;
    state->currentMapping = m_mappings.bk;
    return state;
}

// Resumes from the position kept in the state and returns the next wanted record, or null at the
// end. The record lives inside the state and is overwritten by later calls, so a caller who keeps
// it must copy it.
const GeneralAllocator::BlockInfo* GeneralAllocator::ReportNext(HeapWalkState* state, uint32_t typeMask)
{
    if (!ValidState(state))
        return nullptr;
    // A type must be in both masks, so a call can narrow what ReportBegin chose but not widen it.
    const uint32_t mask = typeMask & state->typeMask;
    BlockInfo& info = state->current;

    // Core blocks, oldest first.
    while (state->currentCoreBlock != &m_coreBlocks)
    {
        CoreBlock* block = state->currentCoreBlock;
        if (block->committedSize != 0)
        {
            // The block's own record is given once; the flag sends the next call on to the chunks,
            // with currentChunk still null.
            if ((mask & BlockCore) && !state->coreBlockGiven)
            {
                state->coreBlockGiven = 1;
                info = BlockInfo{
                    block->firstChunk, block->firstChunk, block->committedSize, nullptr, 0, BlockCore, 0};
                return &info;
            }
            Chunk* c = state->currentChunk == nullptr ? block->firstChunk : NextChunk(state->currentChunk);
            while (SizeOf(c) >= MinChunkSize)
            {
                state->currentChunk = c;
                bool internal = (c->size & IsInternal) != 0;
                bool allocated = CountsAllocated(c);
                // An internal chunk in use needs both BlockInternal and BlockAllocated in the
                // mask, though its record then carries only BlockInternal.
                bool wanted = (!internal || (mask & BlockInternal)) &&
                              ((allocated && (mask & BlockAllocated)) || (!allocated && (mask & BlockFree)));
                if (wanted)
                {
                    // A free chunk's data starts after the header and the links stored in it; with
                    // 24 bytes for both, a 1008-byte chunk reports 984.
                    if (allocated)
                        info = BlockInfo{block->firstChunk,
                                         c,
                                         SizeOf(c),
                                         Mem(c),
                                         uint32_t(GetUsableSize(Mem(c))),
                                         uint8_t(internal ? BlockInternal : BlockAllocated),
                                         0};
                    else
                        info = BlockInfo{block->firstChunk,
                                         c,
                                         SizeOf(c),
                                         At(c, ChunkHeader + FreeLinkBytes),
                                         SizeOf(c) - ChunkHeader - FreeLinkBytes,
                                         BlockFree,
                                         0};
                    return &info;
                }
                c = NextChunk(c);
            }
        }
        // At the end markers: on to the next newer block.
        state->currentCoreBlock = block->prev;
        // Both fields belong to the block just finished; left as they are, the next block would
        // lose its own record and start from a foreign chunk.
        state->currentChunk = nullptr;
        state->coreBlockGiven = 0;
    }

    // Then the separate mappings, newest first.
    if (!(mask & BlockAllocated))
        return nullptr;
    while (state->currentMapping != &m_mappings)
    {
        Chunk* trailer = state->currentMapping;
        // Advance before the filter below, or the continue would meet the same mapping forever.
        state->currentMapping = trailer->bk;
        // The list links the trailers at the far end of the mappings. A trailer's prevSize leads
        // back to its chunk, and the chunk's own prevSize leads back to the start of the mapping.
        Chunk* c = Before(trailer, trailer->prevSize);
        bool internal = (c->size & IsInternal) != 0;
        if (internal && !(mask & BlockInternal))
            continue;
        info = BlockInfo{Before(c, c->prevSize),
                         c,
                         c->prevSize + SizeOf(c) + MappingTrailerSize,
                         Mem(c),
                         SizeOf(c) - 8,
                         uint8_t(internal ? BlockInternal : BlockAllocated),
                         1};
        return &info;
    }
    return nullptr;
}

void GeneralAllocator::ReportEnd(HeapWalkState* state)
{
    Guard guard(this);
    ReportEndLocked(state);
}

void GeneralAllocator::ReportEndLocked(HeapWalkState* state)
{
    if (!ValidState(state))
        return;
    // Without releaseAtEnd the state stays valid, and a state taken from the heap stays allocated.
    if (!state->releaseAtEnd)
    {
        state->nextRecord = 0;
        return;
    }
    // With the magic gone, a caller's buffer that is passed in again is ignored by ReportNext and
    // ReportEnd.
    std::memset(state->magic, 0, 4);
    if (!state->callerBuffer)
    {
        FromMem(state)->size &= ~IsInternal;
        FreeLocked(state);
    }
}

void GeneralAllocator::TraceAllocatedMemory(TextOutput output, void* context, void* buffer,
                                            uint32_t bufferSize, uint32_t typeMask)
{
    Guard guard(this);
    // The bins are emptied before the walk starts, so no chunk changes under it. This also happens
    // when there turns out to be no output function.
    if (m_fastBinLimit & 1)
        ClearFastBinsLocked();
    if (output == nullptr)
        output = m_textOutput;
    // The context falls back on its own: an explicit output with a null context receives the
    // heap's default context.
    if (context == nullptr)
        context = m_textOutputContext;
    if (output == nullptr)
        return;
    HeapWalkState* state = ReportBeginLocked(typeMask, false, buffer, bufferSize);
    if (state == nullptr)
        return;
    state->releaseAtEnd = 1;
    char line[TraceLineLength];
    while (const BlockInfo* info = ReportNext(state, 0x1F))
    {
        const Chunk* c = static_cast<const Chunk*>(info->chunk);
        if ((c->size & IsInternal) && !m_reportInternal)
            continue;
        DescribeBlock(c, line, TraceLineLength, true);
        output(line, context);
    }
    ReportEndLocked(state);
}

// Writes the fields that fit, in a fixed order, and returns the length without the terminator. A
// field lacking room is left out whole, and a shorter one after it may still be written.
uint32_t GeneralAllocator::DescribeBlock(const Chunk* c, char* buffer, uint32_t length, bool endRecord) const
{
    if (buffer == nullptr || length == 0)
        return 0;
    Guard guard(this);
    buffer[0] = 0;
    uint32_t used = 0;
    const char sep = m_fieldSeparator;
    const uint32_t size = SizeOf(c);
    const bool mapped = (c->size & IsMapped) != 0;
    const bool internal = (c->size & IsInternal) != 0;
    // Mapped chunks are taken as in use without asking CountsAllocated, which depends on the chunk
    // that follows.
    const bool isFree = !mapped && !CountsAllocated(c);

    auto append = [&](uint32_t room, auto... args)
    {
        if (length - used < room)
            return;
        // snprintf returns the length it wanted, so a cut-off field advances used only to the
        // terminator and length - used stays at least 1.
        int n = std::snprintf(buffer + used, length - used, args...);
        if (n > 0)
            used += uint32_t(n) < length - used ? uint32_t(n) : length - used - 1;
    };

    append(AddressRoom, "addr: 0x%08" PRIxPTR "%c", Addr(Mem(c)), sep);
    // The figure is the chunk size less 8, not the request: 100 requested bytes in a 104-byte
    // chunk show as 96.
    append(SizeRoom, "size: %10u (%8x)%c", size - 8, size - 8, sep);
    if (length - used >= DataRoom)
    {
        char dump[HexDumpLength];
        FormatHexDump(Mem(c), size - 8, dump, nullptr, HexDumpLength);
        append(DataRoom, "data: %s%c", dump, sep);
    }
    if (internal || mapped)
        append(AttributeRoom, "attr: %s %s%c", internal ? "internal" : "", mapped ? "mapped" : "", sep);
    if (isFree)
        append(FreeMarkRoom, "<space>%c", sep);
    // Two characters are needed, one for the separator and one for the terminator.
    if (endRecord && length - used >= 2)
    {
        buffer[used++] = m_recordSeparator;
        buffer[used] = 0;
    }
    return used;
}
