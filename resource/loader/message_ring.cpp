/*
 * Hands out pieces of one fixed byte buffer, first in, first out. Init takes slots and bytes from
 * a region, Reserve places a message behind the newest one or back at the buffer's start, and Head
 * and Pop work on the oldest. The slots record where a message lies, and m_cursor marks the byte
 * after the newest. Nothing here locks, so callers on several threads must take turns.
 */
#include "resource/loader/message_ring.h"

#include "core/memory/memory_region.h"

bool MessageRing::Init(MemoryRegion& region, uint32_t slotCapacity, uint32_t byteCapacity)
{
    *this = MessageRing();
    if (slotCapacity == 0 || byteCapacity == 0)
        return false;
    auto* slots = static_cast<Slot*>(region.Allocate(uint32_t(slotCapacity * sizeof(Slot)), alignof(Slot)));
    if (slots == nullptr)
        return false;
    auto* bytes = static_cast<uint8_t*>(region.Allocate(byteCapacity, 16));
    if (bytes == nullptr)
        return false;
    // The members are set once both allocations have succeeded, so a failed Init leaves an empty
    // ring whose Reserve returns null.
    m_slots = slots;
    m_slotCapacity = slotCapacity;
    m_base = bytes;
    m_byteCapacity = byteCapacity;
    Clear();
    return true;
}

void* MessageRing::Reserve(uint32_t size)
{
    if (m_slots == nullptr || m_count == m_slotCapacity || size == 0 || size > m_byteCapacity)
        return nullptr;
    uint8_t* const end = m_base + m_byteCapacity;
    uint8_t* at = nullptr;
    if (m_count == 0)
    {
        // Nothing lives in the buffer: any one piece will do.
        at = uint32_t(end - m_cursor) >= size ? m_cursor : m_base;
    }
    else
    {
        uint8_t* const oldest = m_slots[m_head].address;
        // m_tail is the next slot to fill, so the newest is one before it. Adding the capacity
        // first avoids underflow: with 4 slots and tail 0, (0 + 4 - 1) % 4 = 3.
        const uint32_t newestIndex = (m_tail + m_slotCapacity - 1) % m_slotCapacity;
        // Wrapped when the newest message lies below the oldest one: the room is between them.
        const bool wrapped = m_slots[newestIndex].address < oldest;
        if (wrapped)
        {
            if (uint32_t(oldest - m_cursor) >= size)
                at = m_cursor;
        }
        else if (uint32_t(end - m_cursor) >= size)
        {
            at = m_cursor;
        }
        else if (uint32_t(oldest - m_base) >= size)
        {
            at = m_base;
        }
    }
    if (at == nullptr)
        return nullptr;
    m_slots[m_tail] = Slot{at, size};
    m_tail = (m_tail + 1) % m_slotCapacity;
    ++m_count;
    m_cursor = at + size;
    return at;
}

const void* MessageRing::Head(uint32_t* size) const
{
    if (m_count == 0)
    {
        if (size != nullptr)
            *size = 0;
        return nullptr;
    }
    if (size != nullptr)
        *size = m_slots[m_head].size;
    return m_slots[m_head].address;
}

void MessageRing::Pop()
{
    if (m_count == 0)
        return;
    m_slots[m_head] = Slot{nullptr, 0};
    m_head = (m_head + 1) % m_slotCapacity;
    --m_count;
}

void MessageRing::Clear()
{
    for (uint32_t i = 0; i < m_slotCapacity; ++i)
        m_slots[i] = Slot{nullptr, 0};
    m_count = 0;
    m_head = 0;
    m_tail = 0;
    m_cursor = m_base;
}
