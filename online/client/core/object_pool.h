#pragma once
#include <cstdint>

#include "online/client/core/memory_groups.h"

class IAllocator;

// A block of equal slots handed out through a free list threaded through the slots' first
// words; when the block is used up the group's allocator serves, and takes those back.
namespace Fenra
{
class ObjectPool
{
public:
    explicit ObjectPool(MemoryGroup group);
    ~ObjectPool() { release(); }
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    // Allocates count slots of slotSize bytes once (slotSize rounded up to hold a pointer);
    // nothing when a block exists or the product is 0.
    void init(uint32_t count, uint32_t slotSize);
    // A free slot, else size bytes from the allocator; the name is for the caller's records.
    void* alloc(uint32_t size, const char* name);
    // A slot of the block goes back to the free list, anything else to the allocator.
    void free(void* pointer);
    // Frees the block.
    void release();

    bool owns(const void* pointer) const;

private:
    void* m_freeList = nullptr;
    uint8_t* m_block = nullptr;
    uint8_t* m_lastSlot = nullptr;
    IAllocator* m_allocator;
};
} // namespace Fenra
