#pragma once
// A relocating allocator over one block: blocks are handed out from a tail header, freed blocks
// wait for a compaction that moves the later blocks down and rewrites their owners' pointers.
// The UI element store, the UI managers and the page runner each keep one. Main thread only.
#include <cstdint>

struct UICompactingHeader
{
    static constexpr uint32_t kFreeTail = 0;
    static constexpr uint32_t kUsed = 1;
    static constexpr uint32_t kFreed = 2;
    static constexpr uint32_t kNoOwner = 0x7fffffff;

    UICompactingHeader* next;
    uint32_t state;
    uint32_t owner;
};
static_assert(sizeof(UICompactingHeader) == 16, "a block header is 16 bytes on every build");

class UICompactingArena
{
public:
    static constexpr uint32_t kHeaderBytes = 16;

    // 16-byte multiple of size.
    static uint32_t Round16(uint32_t size) { return (size + 15u) & ~15u; }
    // What a block of that size takes: its rounded payload and its header.
    static uint32_t AlignedSize(uint32_t size) { return Round16(size) + kHeaderBytes; }

    // One free tail at the start of the block. The block must be 16-byte aligned.
    void Initialise(void* block, uint32_t size);
    // Forgets the block (base, capacity and tail 0).
    void Clear();
    // A payload of round16(size) bytes owned by the slot, or null when the payload, its header and
    // the bytes in use pass the capacity.
    void* Allocate(uint32_t size, uint32_t ownerSlot);
    // The block goes back; it is squeezed out at the next compaction.
    void Free(void* pointer);
    // Moves every used block down over the freed ones before it and rewrites ownerTable[owner]
    // for each block moved; false when nothing was freed since the last compaction. An owner at or
    // beyond count is moved but not rewritten.
    bool Compact(void** ownerTable, uint32_t count);
    bool CanAllocate(uint32_t size);
    // As CanAllocate, as if the freed blocks were already squeezed out.
    bool CanAllocateAfterCompaction(uint32_t size);
    uint32_t GetFreedBytes() const;

    uint8_t* GetBase() const { return m_base; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetPeak() const { return m_peak; }
    UICompactingHeader* GetTail() const { return m_tail; }
    bool NeedsCompaction() const { return m_needsCompaction != 0; }

private:
    uint32_t UsedBytes();

    uint8_t* m_base = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_headerSize = kHeaderBytes;
    UICompactingHeader* m_tail = nullptr;
    uint32_t m_peak = 0;
    uint8_t m_needsCompaction = 0;
};

class MemoryHeap;

// Up to its caller's capacity of 32-byte blocks from a heap, with a live count in the heap's
// record. The string renderer and the text effects keep their blocks in these.
struct UIAllocationPoolRecord
{
    uint32_t liveBlocks;
    MemoryHeap* heap;
};

class UIBlockList
{
public:
    static constexpr uint32_t kBlockBytes = 32;

    void Init(void** storage, uint32_t capacity, UIAllocationPoolRecord* pool);
    // A 32-byte, 16-aligned block appended to the list; null when the list is at its capacity,
    // there is no heap or the heap is out of room.
    void* Add();
    // The block goes back to the heap; the last entry takes its place. Unknown pointers are ignored.
    void Remove(void* block);
    uint32_t GetCount() const { return m_count; }
    void* Get(uint32_t index) const { return index < m_count ? m_blocks[index] : nullptr; }

private:
    void** m_blocks = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    UIAllocationPoolRecord* m_pool = nullptr;
};
