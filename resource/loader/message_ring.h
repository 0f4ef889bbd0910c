#pragma once
#include <cstdint>

struct MemoryRegion;

// A unit's ring of variable-size messages: a slot per message (taken at the tail, given back at
// the head) over one byte buffer. A message always lies in one piece, so the free room split
// between the buffer's end and its start takes a message only when one part alone holds it.
class MessageRing
{
public:
    struct Slot
    {
        uint8_t* address;
        uint32_t size;
    };

    // Slots and buffer from the region; false when they do not fit.
    bool Init(MemoryRegion& region, uint32_t slotCapacity, uint32_t byteCapacity);
    // Room for size bytes at the tail, or null when no slot is free or no one piece is big enough.
    void* Reserve(uint32_t size);
    // The oldest message, or null when the ring is empty. It stays in place until popped.
    const void* Head(uint32_t* size = nullptr) const;
    void Pop();
    void Clear();

    uint32_t GetCount() const { return m_count; }
    uint32_t GetSlotCapacity() const { return m_slotCapacity; }
    uint32_t GetByteCapacity() const { return m_byteCapacity; }
    bool IsEmpty() const { return m_count == 0; }

private:
    Slot* m_slots = nullptr;
    uint32_t m_slotCapacity = 0;
    uint32_t m_count = 0;
    uint32_t m_head = 0;
    uint32_t m_tail = 0;
    uint8_t* m_base = nullptr;
    uint32_t m_byteCapacity = 0;
    uint8_t* m_cursor = nullptr;
};
