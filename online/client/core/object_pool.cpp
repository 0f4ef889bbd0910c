/*
 * Carves one allocated block into equal slots and hands them out last-freed first, turning to the
 * allocator when none is free. init links the slots in address order, alloc takes the head of the
 * list, and free goes by the address to tell a slot from an allocator block. Slots must be back
 * before release, since afterwards their addresses are no longer recognised.
 */
#include "online/client/core/object_pool.h"

#include "core/memory/allocator.h"

namespace Fenra
{
namespace
{
constexpr uint32_t kPoolAllocationFlags = 1;
} // namespace

ObjectPool::ObjectPool(MemoryGroup group) : m_allocator(getMemoryGroupAllocator(group)) {}

void ObjectPool::init(uint32_t count, uint32_t slotSize)
{
    // The free list lives in the slots' first words.
    static_assert(sizeof(void*) <= 8);
    if (slotSize != 0 && slotSize < sizeof(void*))
        slotSize = sizeof(void*);
    // Rounds up to pointer alignment: with 8-byte pointers 12 becomes 16, so three slots take 48
    // bytes and the last starts at 32.
    slotSize = (slotSize + alignof(void*) - 1) & ~uint32_t(alignof(void*) - 1);
    const uint64_t bytes = uint64_t(count) * slotSize;
    if (m_block != nullptr || bytes == 0 || bytes > 0xFFFFFFFFu || m_allocator == nullptr)
        return;
    m_block = static_cast<uint8_t*>(m_allocator->Allocate(uint32_t(bytes), nullptr, kPoolAllocationFlags));
    if (m_block == nullptr)
        return;
    // The start of the last slot, not the block's end, hence the inclusive comparison in owns.
    m_lastSlot = m_block + uint64_t(count - 1) * slotSize;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t* slot = m_block + uint64_t(i) * slotSize;
        *reinterpret_cast<void**>(slot) = i + 1 < count ? slot + slotSize : nullptr;
    }
    m_freeList = m_block;
}

bool ObjectPool::owns(const void* pointer) const
{
    const uint8_t* at = static_cast<const uint8_t*>(pointer);
    return m_block != nullptr && at >= m_block && at <= m_lastSlot;
}

void* ObjectPool::alloc(uint32_t size, const char* name)
{
    (void)name;
    // size is not compared with the slot's, so it must not exceed the slotSize given to init.
    if (m_freeList != nullptr)
    {
        void* slot = m_freeList;
        m_freeList = *static_cast<void**>(slot);
        return slot;
    }
    return m_allocator != nullptr ? m_allocator->Allocate(size, nullptr, kPoolAllocationFlags) : nullptr;
}

void ObjectPool::free(void* pointer)
{
    if (pointer == nullptr)
        return;
    if (owns(pointer))
    {
        *static_cast<void**>(pointer) = m_freeList;
        m_freeList = pointer;
        return;
    }
    if (m_allocator != nullptr)
        m_allocator->Free(pointer, 0);
}

void ObjectPool::release()
{
    if (m_block != nullptr && m_allocator != nullptr)
        m_allocator->Free(m_block, 0);
    m_block = m_lastSlot = nullptr;
    m_freeList = nullptr;
}
} // namespace Fenra
