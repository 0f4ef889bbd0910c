/*
 * Hands out 16-byte-aligned payloads from one block by moving a tail header forward, and turns
 * freed space back into room only when Compact runs. The headers form a chain in address order
 * from the base to the tail, so the distance between neighbours gives a block's size and none is
 * stored. Compact moves payloads, so callers must read their pointers from the owner table again
 * afterwards. The block list at the end differs: its blocks come from a heap and stay put, while
 * their order in the list can change.
 */
#include "ui/pages/ui_compacting_arena.h"

#include <cstring>

#include "core/memory/memory_heap.h"

namespace
{
UICompactingHeader* HeaderAfter(UICompactingHeader* header, uint32_t bytes)
{
    return reinterpret_cast<UICompactingHeader*>(reinterpret_cast<uint8_t*>(header) + bytes);
}

void MakeFreeTail(UICompactingHeader* header)
{
    header->next = nullptr;
    header->state = UICompactingHeader::kFreeTail;
    header->owner = UICompactingHeader::kNoOwner;
}
} // namespace

void UICompactingArena::Initialise(void* block, uint32_t size)
{
    m_base = static_cast<uint8_t*>(block);
    m_capacity = size;
    m_headerSize = kHeaderBytes;
    m_peak = 0;
    m_needsCompaction = 0;
    // A null or too small block leaves no tail; allocation then fails and UsedBytes reports the
    // full capacity.
    m_tail = m_base != nullptr && size >= kHeaderBytes ? reinterpret_cast<UICompactingHeader*>(m_base) : nullptr;
    if (m_tail != nullptr)
        MakeFreeTail(m_tail);
}

void UICompactingArena::Clear()
{
    m_base = nullptr;
    m_capacity = 0;
    m_tail = nullptr;
    m_needsCompaction = 0;
}

uint32_t UICompactingArena::UsedBytes()
{
    if (m_tail == nullptr)
        return m_capacity;
    // The tail's own header counts as used, so an arena without blocks reports 16 bytes.
    const uint32_t used = uint32_t(reinterpret_cast<uint8_t*>(m_tail) + kHeaderBytes - m_base);
    if (used > m_peak)
        m_peak = used;
    return used;
}

void* UICompactingArena::Allocate(uint32_t size, uint32_t ownerSlot)
{
    if (m_tail == nullptr)
        return nullptr;
    const uint32_t used = UsedBytes();
    // The sum is 64-bit so that it can't wrap. Round16 itself wraps above 0xFFFFFFF0 (0xFFFFFFF1
    // becomes 0), hence the separate size test below.
    const uint64_t needed = uint64_t(Round16(size)) + kHeaderBytes + used;
    if (size > 0xFFFFFFF0u || needed > m_capacity)
        return nullptr;
    // The old tail header becomes this block's header, so the growth is the rounded payload plus
    // 16 bytes for the new tail.
    UICompactingHeader* block = m_tail;
    UICompactingHeader* newTail = HeaderAfter(block, kHeaderBytes + Round16(size));
    MakeFreeTail(newTail);
    block->next = newTail;
    block->state = UICompactingHeader::kUsed;
    block->owner = ownerSlot;
    m_tail = newTail;
    return reinterpret_cast<uint8_t*>(block) + kHeaderBytes;
}

void UICompactingArena::Free(void* pointer)
{
    if (pointer == nullptr)
        return;
    auto* header = reinterpret_cast<UICompactingHeader*>(static_cast<uint8_t*>(pointer) - kHeaderBytes);
    // The next pointer stays, because walking the chain and measuring this block both need it; the
    // space counts as used until Compact.
    header->state = UICompactingHeader::kFreed;
    header->owner = UICompactingHeader::kNoOwner;
    m_needsCompaction = 1;
}

bool UICompactingArena::Compact(void** ownerTable, uint32_t count)
{
    if (m_needsCompaction == 0)
        return false;
    UICompactingHeader* header = m_base != nullptr ? reinterpret_cast<UICompactingHeader*>(m_base) : nullptr;
    while (header != nullptr && header->state != UICompactingHeader::kFreeTail)
    {
        if (header->state != UICompactingHeader::kFreed)
        {
            header = header->next;
            continue;
        }
        UICompactingHeader* used = header->next;
        while (used != nullptr && used->state == UICompactingHeader::kFreed)
            used = used->next;
        if (used == nullptr || used->state != UICompactingHeader::kUsed)
        {
            // Only freed blocks up to the tail: they all become the tail.
            MakeFreeTail(header);
            m_tail = header;
            break;
        }
        // The used block moves down onto the freed header; the gap it leaves (with every freed
        // block that lay between) becomes one freed block after it.
        UICompactingHeader* after = used->next;
        // The size and the following header are taken before the memmove, which can overwrite the
        // old header. For example, with 112 freed bytes at offset 32 and a 32-byte block at 144,
        // the block lands at 32 and the gap runs from 64 to 176.
        const uint32_t bytes = uint32_t(reinterpret_cast<uint8_t*>(after) - reinterpret_cast<uint8_t*>(used));
        std::memmove(header, used, bytes);
        UICompactingHeader* gap = HeaderAfter(header, bytes);
        gap->next = after;
        gap->state = UICompactingHeader::kFreed;
        gap->owner = UICompactingHeader::kNoOwner;
        header->next = gap;
        if (ownerTable != nullptr && header->owner < count)
            ownerTable[header->owner] = reinterpret_cast<uint8_t*>(header) + kHeaderBytes;
        // Going on from the gap lets it merge with freed blocks that follow, or become the tail.
        header = gap;
    }
    m_needsCompaction = 0;
    return true;
}

bool UICompactingArena::CanAllocate(uint32_t size)
{
    if (m_tail == nullptr)
        return false;
    return uint64_t(Round16(size)) + kHeaderBytes + UsedBytes() <= m_capacity;
}

bool UICompactingArena::CanAllocateAfterCompaction(uint32_t size)
{
    if (m_tail == nullptr)
        return false;
    const uint32_t used = UsedBytes() - GetFreedBytes();
    return uint64_t(Round16(size)) + kHeaderBytes + used <= m_capacity;
}

uint32_t UICompactingArena::GetFreedBytes() const
{
    uint32_t bytes = 0;
    for (UICompactingHeader* h = m_base != nullptr && m_tail != nullptr ? reinterpret_cast<UICompactingHeader*>(m_base)
                                                                         : nullptr;
         h != nullptr && h->state != UICompactingHeader::kFreeTail; h = h->next)
        if (h->state == UICompactingHeader::kFreed)
            bytes += uint32_t(reinterpret_cast<uint8_t*>(h->next) - reinterpret_cast<uint8_t*>(h));
    return bytes;
}

void UIBlockList::Init(void** storage, uint32_t capacity, UIAllocationPoolRecord* pool)
{
    m_blocks = storage;
    // Null storage gives capacity 0, so Add refuses before it would write to the array.
    m_capacity = storage != nullptr ? capacity : 0;
    m_count = 0;
    m_pool = pool;
}

void* UIBlockList::Add()
{
    if (m_count >= m_capacity || m_pool == nullptr || m_pool->heap == nullptr)
        return nullptr;
    void* block = m_pool->heap->Allocate(kBlockBytes, 16);
    if (block == nullptr)
        return nullptr;
    ++m_pool->liveBlocks;
    m_blocks[m_count++] = block;
    return block;
}

void UIBlockList::Remove(void* block)
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_blocks[i] == block)
        {
            m_pool->heap->Free(block);
            --m_pool->liveBlocks;
            // When the removed block is the last entry, it is copied onto itself and only the
            // count drops.
            m_blocks[i] = m_blocks[--m_count];
            return;
        }
}
