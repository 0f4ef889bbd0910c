#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/allocator.h"
#include "platform/ptr32.h"

// The frame memory all draw work of a frame is written into, and the writers on top of it. The
// memory lies below 2 GiB: packet entries, change lists and upload caches hold 32-bit addresses.
// Many threads write at once, each into its own buffers; the only shared state is the counter.

// Copied by value into every writer. Addresses handed out are base + 16 x (counter before the add).
struct FrameMemory
{
    uint32_t base;
    Ptr32<uint32_t> counter; // used 16-byte units, shared by every writer
    uint32_t limit;          // in units
    uint32_t spare;

    // Takes `units` by one atomic add; 0 when the take would pass the limit (the counter stays
    // advanced, the frame reset reclaims it).
    uint32_t Take(uint32_t units) const;
};
static_assert(sizeof(FrameMemory) == 16);

constexpr uint32_t kCommandBlockUnits = 512;
constexpr uint32_t kPacketBlockBytes = 1024;
constexpr uint32_t kPacketBlockEntries = 63;
constexpr uint32_t kPacketBlockCountOffset = 1008;
constexpr uint32_t kPacketBlockNextOffset = 1012;
constexpr uint32_t kMaxListEntries = 65535;

// Units a take of `bytes` costs: rounded up to the cache line, plus one cache line of padding so
// writers on different threads never share a line.
uint32_t FrameTakeUnits(uint32_t bytes);

struct RenderListSet;

struct RenderCommandBuffer
{
    FrameMemory memory;
    uint32_t blockStart;
    uint32_t cursor;
    uint32_t recordStart;
    uint32_t recordLimit;
    uint32_t blockUnits;
    uint32_t packetStart;
    uint32_t spare;
    uint32_t totalUnits;
    uint32_t usedUnits;
    uint32_t frameBlock;
    uint32_t staging;
    uint32_t stagingDelta;
    RenderListSet* owner;
    // Takes refused this frame because the frame memory ran out; reported once.
    uint32_t refused;

    // Room for `units` 16-byte units at the cursor, growing into a new block when the current one
    // cannot take them. Null when the frame memory is exhausted and the old block has no room: the
    // caller drops what it was writing.
    uint8_t* Reserve(uint32_t units)
    {
        if ((cursor - blockStart) / 16 + units >= blockUnits)
            return ReserveSlow(units);
        const uint32_t at = cursor;
        cursor += 16 * units;
        return reinterpret_cast<uint8_t*>(uintptr_t(at));
    }
    uint8_t* ReserveSlow(uint32_t units);
    // False when the frame memory is exhausted; the buffer then keeps its old block.
    bool Grow();
    // Ends the open block: statistics, copy out of staging, no frame block afterwards (so the
    // next reservation grows).
    void FinishBlock();
    // Open-record window of one packet: false (nothing opened) when `units` cannot be had.
    bool OpenRecord(uint32_t units);
    void CloseRecord();
    // Back to a fresh buffer over the same memory: no block, no statistics, no staging.
    void Clear();
    uint32_t UsedUnitsInBlock() const { return (cursor - blockStart) / 16; }
};

// An entry of a list: the sort key's low word first.
struct RenderPacketEntry
{
    uint32_t keyLow;
    uint32_t keyHigh;
    uint32_t packet;
    uint32_t size;

    uint64_t Key() const { return uint64_t(keyHigh) << 32 | keyLow; }
};
static_assert(sizeof(RenderPacketEntry) == 16);

struct RenderPacketBuffer
{
    FrameMemory memory;
    uint32_t array;
    uint32_t head;
    uint32_t tail;
    uint16_t blockCount;
    uint16_t entryCount;
    uint32_t writeBlock;
    uint16_t countInBlock;
    uint16_t blockCapacity;
    uint32_t stagingBlock;
    uint32_t pointerDelta;
    // Pushes dropped this frame (frame memory exhausted or the list full); reported once.
    uint32_t dropped;
    uint8_t exhausted;
    uint8_t pad[75];

    void Initialize(const FrameMemory& descriptor);
    void Clear();
    // 1 when stored; 0 when the packet had to be dropped.
    uint32_t Push(uint32_t keyLow, uint32_t keyHigh, uint32_t packet, uint32_t size);
    void AllocateBlock();
    void ReserveArray(uint32_t count);
    void AppendList(RenderPacketBuffer& other);
    void AdoptBlock(uint32_t block);
    // Writes the open block's count (and copies it out of staging); used by Flush.
    void FinishBlock();
};
static_assert(sizeof(RenderPacketBuffer) == 128);
static_assert(offsetof(RenderPacketBuffer, pointerDelta) == 44);

// The u32 at `offset` of a block in frame memory.
inline uint32_t& PacketBlockWord(uint32_t block, uint32_t offset)
{
    return *reinterpret_cast<uint32_t*>(uintptr_t(block + offset));
}
inline RenderPacketEntry* PacketBlockEntries(uint32_t block)
{
    return reinterpret_cast<RenderPacketEntry*>(uintptr_t(block));
}

struct RenderListSet
{
    IAllocator* allocator;
    RenderPacketBuffer* buffers;
    uint8_t* used; // may be null: every slot counts as used
    RenderCommandBuffer commands;
    RenderListSet* self;
    uint32_t slotCount;

    bool Create(uint32_t slots, IAllocator* owner, const FrameMemory& descriptor);
    void Initialize(uint32_t slots, RenderPacketBuffer* packetBuffers, uint8_t* flags,
                    const FrameMemory& descriptor);
    void Reset();
    // Staging: the command buffer writes at `staging`, packet buffer i at blockStaging + 1,024 x i.
    void SetStaging(uint32_t staging, uint32_t blockStaging);
    void SetPointerDelta(uint32_t delta);
    void Flush();
    void Release();
    void MarkUsed(uint32_t slot)
    {
        if (used != nullptr && slot < slotCount)
            used[slot] = 1;
    }
};

// Sums of what was dropped since the last reset of the report (tests and the debug display).
uint32_t DroppedPacketReports();
void ResetDroppedPacketReports();
