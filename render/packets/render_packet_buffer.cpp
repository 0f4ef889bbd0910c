/*
 * Fills command blocks and linked blocks of list entries from a shared frame memory, whose units
 * are 16 bytes and whose addresses fit in 32 bits, with 0 meaning none. A list set ties one
 * command buffer to a packet buffer per slot. With staging on, blocks are written in staging
 * memory and copied to their frame block when full or finished, and a pointer delta turns staging
 * addresses into final ones. Flush must run before the lists are read, because it writes the last
 * counts and copies. When memory runs out, records and entries are dropped and counted, and what
 * was already stored is kept.
 */
#include "render/packets/render_packet_buffer.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "app/platform/processor_info.h"
#include "core/threads/atomics.h"
#include "platform/debug_output.h"

namespace
{
constexpr char kListTag[] = "RenderListSet";

std::atomic<uint32_t> g_dropReports{0};

// Callers report just the first drop of a buffer, so the counter gives the number of reports and
// not of lost entries. Relaxed order is enough, as no other data depends on it.
void ReportDrop(const char* what)
{
    g_dropReports.fetch_add(1, std::memory_order_relaxed);
    char text[160];
    std::snprintf(text, sizeof text,
                  "Render: frame memory exhausted or list full, %s dropped for this frame\n", what);
    platform::DebugOutput(text);
}

inline uint8_t* PacketAt(uint32_t address)
{
    return reinterpret_cast<uint8_t*>(uintptr_t(address));
}
} // namespace

uint32_t DroppedPacketReports()
{
    return g_dropReports.load(std::memory_order_relaxed);
}

void ResetDroppedPacketReports()
{
    g_dropReports.store(0, std::memory_order_relaxed);
}

// Rounds up to whole cache lines and adds one more. With 64-byte lines, 100 bytes become 128 + 64
// = 192, or 12 units, and 0 bytes still take 4. The 64-bit sum keeps a large size from wrapping.
uint32_t FrameTakeUnits(uint32_t bytes)
{
    const uint32_t line = CacheLineSize < 16 ? 16 : CacheLineSize;
    const uint64_t rounded = (uint64_t(bytes) + line - 1) / line * line;
    return uint32_t((rounded + line) / 16);
}

uint32_t FrameMemory::Take(uint32_t units) const
{
    uint32_t* shared = counter.Get();
    if (shared == nullptr)
        return 0;
    // The add claims the range in one step, so threads sharing the counter get separate ranges. It
    // is not undone when the request turns out not to fit.
    const uint32_t before = AtomicAdd(shared, units);
    if (uint64_t(before) + units > limit)
        return 0;
    const uint64_t address = uint64_t(base) + 16ull * before;
    // The result must fit in 32 bits, so an address at or beyond the low-memory limit counts as a
    // failure.
    return address >= platform::LowMemoryLimit ? 0 : uint32_t(address);
}

// --- Command buffer -----------------------------------------------------------------------------

uint8_t* RenderCommandBuffer::ReserveSlow(uint32_t units)
{
    // Grow changes nothing when it fails, so the current block can still be tried below. A request
    // larger than a block does not reach it.
    if (units <= kCommandBlockUnits && Grow())
    {
        const uint32_t at = cursor;
        cursor += 16 * units;
        return PacketAt(at);
    }
    // No new block: the old one serves while it really has the room, otherwise nothing is written.
    if (blockUnits != 0 && UsedUnitsInBlock() + units <= blockUnits)
    {
        const uint32_t at = cursor;
        cursor += 16 * units;
        return PacketAt(at);
    }
    // Only the first refusal since Clear is reported; later ones are just counted.
    if (refused++ == 0)
        ReportDrop("a command record");
    return nullptr;
}

bool RenderCommandBuffer::Grow()
{
    const uint32_t line = CacheLineSize < 16 ? 16 : CacheLineSize;
    const uint32_t block = memory.Take(line / 16 + kCommandBlockUnits);
    if (block == 0)
        return false;
    // The old block is counted and copied out first, since the lines below overwrite frameBlock
    // and cursor and the staging memory is used again for the new block.
    if (frameBlock != 0)
    {
        const uint32_t used = UsedUnitsInBlock();
        totalUnits += blockUnits;
        usedUnits += used;
        if (staging != 0 && used != 0)
            std::memcpy(PacketAt(frameBlock), PacketAt(staging), size_t(used) * 16);
    }
    if (staging != 0)
    {
        // Unsigned wrap-around makes this work when the block lies below staging: 0x2000 - 0x5000
        // is 0xFFFFD000, and adding that to 0x5010 gives 0x2010. Packets must be pushed to their
        // lists before the next Grow replaces the delta.
        stagingDelta = block - staging;
        if (owner != nullptr)
            owner->SetPointerDelta(stagingDelta);
        blockStart = staging;
    }
    else
    {
        blockStart = block;
    }
    frameBlock = block;
    cursor = blockStart;
    recordStart = recordLimit = packetStart = spare = 0;
    blockUnits = kCommandBlockUnits;
    return true;
}

void RenderCommandBuffer::FinishBlock()
{
    if (frameBlock != 0)
    {
        const uint32_t used = UsedUnitsInBlock();
        totalUnits += blockUnits;
        usedUnits += used;
        if (staging != 0 && used != 0)
            std::memcpy(PacketAt(frameBlock), PacketAt(staging), size_t(used) * 16);
    }
    // With the block gone, a second call adds nothing to the totals, and the next record has to
    // take a new block.
    frameBlock = 0;
    blockStart = cursor = 0;
    blockUnits = 0;
}

bool RenderCommandBuffer::OpenRecord(uint32_t units)
{
    if (units > kCommandBlockUnits)
        return false;
    // A record that would fill the block exactly moves to a new one if it can. If Grow fails, the
    // check below still accepts the exact fit: 90 used plus 10 in a block of 100 stays.
    if (UsedUnitsInBlock() + units >= blockUnits && !Grow())
    {
        if (blockUnits == 0 || UsedUnitsInBlock() + units > blockUnits)
        {
            if (refused++ == 0)
                ReportDrop("a packet");
            return false;
        }
    }
    recordStart = cursor;
    // This only marks the room; cursor does not move here.
    recordLimit = cursor + 16 * units;
    return true;
}

void RenderCommandBuffer::CloseRecord()
{
    recordStart = recordLimit = packetStart = 0;
}

void RenderCommandBuffer::Clear()
{
    // memory and owner are kept, but staging is cleared and has to be set again.
    blockStart = cursor = recordStart = recordLimit = blockUnits = packetStart = spare = 0;
    totalUnits = usedUnits = frameBlock = staging = stagingDelta = 0;
    refused = 0;
}

// --- Packet buffer ------------------------------------------------------------------------------

void RenderPacketBuffer::Initialize(const FrameMemory& descriptor)
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    memory = descriptor;
    blockCapacity = kPacketBlockEntries;
}

void RenderPacketBuffer::Clear()
{
    // Initialize wipes the whole object before it reads its argument, so passing memory itself
    // would hand it a cleared descriptor.
    const FrameMemory keep = memory;
    Initialize(keep);
}

void RenderPacketBuffer::AllocateBlock()
{
    // exhausted stays set until Clear, so a list that failed once does not ask the frame memory
    // again.
    const uint32_t block = exhausted ? 0 : memory.Take(FrameTakeUnits(kPacketBlockBytes));
    if (block == 0)
    {
        // The tail (and its staging copy) keeps what it holds; nothing more is written.
        exhausted = 1;
        writeBlock = 0;
        return;
    }
    if (tail != 0)
    {
        const uint32_t finished = stagingBlock != 0 ? stagingBlock : tail;
        // The link and the count go in before the copy, so the frame block receives them too. The
        // link is the next block's frame address, even with staging.
        PacketBlockWord(finished, kPacketBlockNextOffset) = block;
        PacketBlockWord(finished, kPacketBlockCountOffset) = countInBlock;
        if (stagingBlock != 0)
            std::memcpy(PacketAt(tail), PacketAt(stagingBlock), kPacketBlockBytes);
    }
    else
    {
        head = block;
    }
    tail = block;
    const uint32_t receiving = stagingBlock != 0 ? stagingBlock : block;
    // With staging this is the same memory as the block just copied out, so its header can be
    // reset only now.
    PacketBlockWord(receiving, kPacketBlockCountOffset) = 0;
    PacketBlockWord(receiving, kPacketBlockNextOffset) = 0;
    writeBlock = receiving;
    ++blockCount;
    blockCapacity = kPacketBlockEntries;
    countInBlock = 0;
}

uint32_t RenderPacketBuffer::Push(uint32_t keyLow, uint32_t keyHigh, uint32_t packet, uint32_t size)
{
    if (entryCount >= kMaxListEntries)
    {
        if (dropped++ == 0)
            ReportDrop("a list entry");
        return 0;
    }
    if (writeBlock == 0 || countInBlock >= blockCapacity)
    {
        if (array == 0)
            AllocateBlock();
        else
            writeBlock = 0; // a reserved array never grows
    }
    // Reached when frame memory ran out or a reserved array is full; the entry is dropped and the
    // caller gets 0.
    if (writeBlock == 0)
    {
        if (dropped++ == 0)
            ReportDrop("a list entry");
        return 0;
    }
    RenderPacketEntry* entry = PacketBlockEntries(writeBlock) + countInBlock;
    *entry = RenderPacketEntry{keyLow, keyHigh, packet + pointerDelta, size};
    ++countInBlock;
    ++entryCount;
    return 1;
}

void RenderPacketBuffer::ReserveArray(uint32_t count)
{
    if (count > kMaxListEntries)
        count = kMaxListEntries;
    const uint32_t address = memory.Take(FrameTakeUnits(16 * count));
    // If Take gave 0, array stays 0 and the next Push falls back to linked blocks, where
    // AllocateBlock sets the capacity again.
    array = writeBlock = address;
    blockCapacity = uint16_t(count);
    countInBlock = 0;
}

// Joins the lists by one link without copying entries. Both must be finished first: tail becomes
// the other list's last block, and a later FinishBlock here would write this list's count into it.
void RenderPacketBuffer::AppendList(RenderPacketBuffer& other)
{
    if (other.head == 0)
        return;
    if (tail != 0)
        PacketBlockWord(tail, kPacketBlockNextOffset) = other.head;
    else
        head = other.head;
    tail = other.tail;
    // Added in 32 bits and capped, as entryCount has only 16.
    const uint32_t total = uint32_t(entryCount) + other.entryCount;
    entryCount = uint16_t(total > kMaxListEntries ? kMaxListEntries : total);
    other.entryCount = 0;
    other.head = other.tail = 0;
}

void RenderPacketBuffer::AdoptBlock(uint32_t block)
{
    head = tail = block;
    // The stored count is capped at what a block can hold, and a block of 0 leaves an empty list.
    const uint32_t stored = block != 0 ? PacketBlockWord(block, kPacketBlockCountOffset) : 0;
    entryCount = uint16_t(stored > kPacketBlockEntries ? kPacketBlockEntries : stored);
}

void RenderPacketBuffer::FinishBlock()
{
    if (tail == 0)
        return;
    const uint32_t finished = stagingBlock != 0 ? stagingBlock : tail;
    // Push keeps the count in the object only, so the last block's header is not up to date until
    // this runs.
    PacketBlockWord(finished, kPacketBlockCountOffset) = countInBlock;
    if (stagingBlock != 0)
        std::memcpy(PacketAt(tail), PacketAt(stagingBlock), kPacketBlockBytes);
}

// --- List set -----------------------------------------------------------------------------------

bool RenderListSet::Create(uint32_t slots, IAllocator* owner, const FrameMemory& descriptor)
{
    allocator = owner;
    if (owner == nullptr || slots == 0)
        return false;
    auto* packetBuffers = static_cast<RenderPacketBuffer*>(
        owner->Allocate(uint32_t(slots * sizeof(RenderPacketBuffer)), kListTag, 0, 128, 0));
    auto* flags = static_cast<uint8_t*>(owner->Allocate(slots, kListTag, 0, 1, 0));
    if (packetBuffers == nullptr || flags == nullptr)
    {
        // Either allocation may have failed alone, so the one that succeeded is given back.
        if (packetBuffers != nullptr)
            owner->Free(packetBuffers, uint32_t(slots * sizeof(RenderPacketBuffer)));
        if (flags != nullptr)
            owner->Free(flags, slots);
        return false;
    }
    Initialize(slots, packetBuffers, flags, descriptor);
    allocator = owner;
    return true;
}

void RenderListSet::Initialize(uint32_t slots, RenderPacketBuffer* packetBuffers, uint8_t* flags,
                               const FrameMemory& descriptor)
{
    slotCount = slots;
    buffers = packetBuffers;
    used = flags;
    std::memset(static_cast<void*>(&commands), 0, sizeof commands);
    commands.memory = descriptor;
    // The command buffer passes its delta on through this pointer, so the set must stay at its
    // address after Initialize. It is set after the memset, which would clear it.
    commands.owner = this;
    self = this;
    for (uint32_t i = 0; i < slots; ++i)
        buffers[i].Initialize(descriptor);
    if (used != nullptr)
        std::memset(used, 0, slots);
}

void RenderListSet::Reset()
{
    commands.Clear();
    for (uint32_t i = 0; i < slotCount; ++i)
        buffers[i].Clear();
    if (used != nullptr)
        std::memset(used, 0, slotCount);
}

void RenderListSet::SetStaging(uint32_t staging, uint32_t blockStaging)
{
    commands.staging = staging;
    // Each slot has its own block in one contiguous area: slot 2 starts at blockStaging + 2 *
    // kPacketBlockBytes. Set this before blocks are opened, as finishing one copies from the
    // staging address held at that time.
    for (uint32_t i = 0; i < slotCount; ++i)
        buffers[i].stagingBlock = blockStaging != 0 ? blockStaging + kPacketBlockBytes * i : 0;
}

void RenderListSet::SetPointerDelta(uint32_t delta)
{
    // The slots share one command buffer, so a packet listed in any of them needs the same delta.
    // Entries already pushed keep the address they were given.
    for (uint32_t i = 0; i < slotCount; ++i)
        buffers[i].pointerDelta = delta;
}

void RenderListSet::Flush()
{
    commands.FinishBlock();
    for (uint32_t i = 0; i < slotCount; ++i)
    {
        // A slot whose flag is 0 is skipped, so its flag must be set when entries go in. Without a
        // flag array each slot is finished.
        if (used != nullptr && used[i] == 0)
            continue;
        buffers[i].FinishBlock();
        if (used != nullptr)
            used[i] = 0;
    }
}

void RenderListSet::Release()
{
    if (allocator != nullptr)
    {
        if (buffers != nullptr)
            allocator->Free(buffers, uint32_t(slotCount * sizeof(RenderPacketBuffer)));
        if (used != nullptr)
            allocator->Free(used, slotCount);
    }
    // Clears the pointers after the frees that need them, so a second Release does nothing.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}
