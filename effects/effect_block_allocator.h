#pragma once
#include <cstdint>

// The instance memory of the live effects: one region cut into blocks by a fixed set of
// descriptors in address order. Blocks never go back to a heap; a few are slid down each frame
// so the free space gathers at the end. Main thread only, and never while the effects jobs run.

struct EffectBlock;

// What a block belongs to; compaction rewrites its address when the block moves.
struct EffectBlockOwner
{
    uint8_t* address = nullptr;
    EffectBlock* block = nullptr;
};

struct EffectBlock
{
    uint8_t* address;
    uint32_t size;
    EffectBlockOwner* owner; // null: free
    EffectBlock* previous;
    EffectBlock* next;
};

class EffectBlockAllocator
{
public:
    static constexpr uint32_t kDescriptors = 144;
    static constexpr uint32_t kMovesPerCompaction = 8;

    // One free block over the whole region, every other descriptor spare.
    void Init(void* region, uint32_t size);
    // First fit in address order of the size rounded up to 16; null when nothing fits or a split
    // needs a descriptor and none is spare. The owner's address and block are filled.
    uint8_t* Allocate(uint32_t size, EffectBlockOwner* owner);
    // Frees the owner's block and merges it with free neighbours; the owner is cleared.
    void Free(EffectBlockOwner* owner);
    // Slides at most eight blocks down into the free space before them.
    void Compact();

    EffectBlock* First() const { return m_first; }
    uint32_t SpareCount() const;

private:
    EffectBlock* TakeSpare();
    void GiveSpare(EffectBlock* block);
    // Merges `block` (free) with the free block after it, if any.
    void MergeWithNext(EffectBlock* block);

    EffectBlock m_blocks[kDescriptors] = {};
    EffectBlock* m_first = nullptr;
    EffectBlock* m_spare = nullptr;
};
