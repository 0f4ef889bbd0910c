#pragma once
#include <cstdint>

#include "core/memory/allocator.h"

// Last-in, first-out arena: blocks come off the top and go back in reverse order, each with the
// size it was taken with. The frame arenas "UpdateInput" and "UpdateOutput" are of this kind.
class StackArena
{
public:
    // The name is not kept.
    explicit StackArena(const char* name = nullptr);
    StackArena(const StackArena&) = delete;
    StackArena& operator=(const StackArena&) = delete;

    // Takes a block of size bytes at alignment from the parent (kind 0) and starts empty.
    bool Init(CoreAllocator* parent, uint32_t size, uint32_t alignment);
    // The tag names the use and is not stored.
    void* Allocate(uint32_t size, const char* tag);
    // Only the top block, with the size it was allocated with; false and nothing changed else.
    bool Free(void* pointer, uint32_t size);
    uint32_t ClearHeader();
    uint32_t ResetTop();

    CoreAllocator* GetParent() const { return m_parent; }
    void* GetBase() const { return m_base; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetAlignment() const { return m_alignment; }
    uint32_t GetOffset() const { return m_offset; }
    uint32_t GetHighWater() const { return m_highWater; }
    int32_t GetLiveCount() const { return m_liveCount; }

private:
    CoreAllocator* m_parent = nullptr;
    char* m_base = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_alignment = 0;
    uint32_t m_offset = 0;
    uint32_t m_highWater = 0;
    int32_t m_liveCount = 0;
};
