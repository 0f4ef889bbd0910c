/*
 * Hands out blocks of one region, first fit, and closes gaps by moving owned blocks down. Blocks
 * form a linked list in address order where a null owner marks free space; splitting takes a
 * descriptor from the spare list and merging gives one back. Compact rewrites the owner's address,
 * so holders must read it through their owner after each pass instead of keeping a copy.
 */
#include "effects/effect_block_allocator.h"

#include <cstring>

void EffectBlockAllocator::Init(void* region, uint32_t size)
{
    m_spare = nullptr;
    for (uint32_t i = kDescriptors; i-- > 1;)
    {
        m_blocks[i] = EffectBlock{};
        GiveSpare(&m_blocks[i]);
    }
    // Descriptor 0 stays the head, because a merge gives back only the later block of the two.
    m_first = &m_blocks[0];
    *m_first = EffectBlock{static_cast<uint8_t*>(region), size, nullptr, nullptr, nullptr};
    if (region == nullptr)
        m_first->size = 0;
}

EffectBlock* EffectBlockAllocator::TakeSpare()
{
    EffectBlock* b = m_spare;
    if (b != nullptr)
        m_spare = b->next;
    return b;
}

void EffectBlockAllocator::GiveSpare(EffectBlock* block)
{
    *block = EffectBlock{};
    block->next = m_spare;
    m_spare = block;
}

uint32_t EffectBlockAllocator::SpareCount() const
{
    uint32_t n = 0;
    for (const EffectBlock* b = m_spare; b != nullptr; b = b->next)
        ++n;
    return n;
}

uint8_t* EffectBlockAllocator::Allocate(uint32_t size, EffectBlockOwner* owner)
{
    // Above 0xFFFFFFF0 the + 15 would wrap and the size would round to 0.
    if (size > 0xFFFFFFF0u)
        return nullptr;
    const uint32_t rounded = (size + 15) & ~15u;
    for (EffectBlock* b = m_first; b != nullptr; b = b->next)
    {
        if (b->owner != nullptr || b->size < rounded)
            continue;
        if (b->size != rounded)
        {
            EffectBlock* rest = TakeSpare();
            // Nothing has been changed yet, so running out of descriptors leaves the list intact.
            if (rest == nullptr)
                return nullptr;
            rest->address = b->address + rounded;
            rest->size = b->size - rounded;
            rest->owner = nullptr;
            rest->previous = b;
            rest->next = b->next;
            if (b->next != nullptr)
                b->next->previous = rest;
            b->next = rest;
            b->size = rounded;
        }
        b->owner = owner;
        owner->address = b->address;
        owner->block = b;
        return b->address;
    }
    return nullptr;
}

void EffectBlockAllocator::MergeWithNext(EffectBlock* block)
{
    // The block passed in must itself be free; only its neighbour is tested.
    EffectBlock* next = block->next;
    if (next == nullptr || next->owner != nullptr)
        return;
    block->size += next->size;
    block->next = next->next;
    if (next->next != nullptr)
        next->next->previous = block;
    GiveSpare(next);
}

void EffectBlockAllocator::Free(EffectBlockOwner* owner)
{
    EffectBlock* b = owner != nullptr ? owner->block : nullptr;
    if (b == nullptr || b->owner != owner)
        return;
    b->owner = nullptr;
    owner->address = nullptr;
    owner->block = nullptr;
    // The next block goes first: merging into the previous one gives b itself back to the spares.
    MergeWithNext(b);
    if (b->previous != nullptr && b->previous->owner == nullptr)
        MergeWithNext(b->previous);
}

void EffectBlockAllocator::Compact()
{
    uint32_t moves = 0;
    for (EffectBlock* b = m_first; b != nullptr && moves < kMovesPerCompaction; b = b->next)
    {
        EffectBlock* used = b->next;
        if (b->owner != nullptr || used == nullptr || used->owner == nullptr)
            continue;
        // The free block takes the used one's contents and owner; the used descriptor becomes
        // the free space after it.
        const uint32_t freeSize = b->size;
        // The ranges overlap when the used block is larger than the gap: 48 bytes at offset 32
        // move to 0, leaving 32 free at 48.
        std::memmove(b->address, used->address, used->size);
        b->size = used->size;
        b->owner = used->owner;
        b->owner->address = b->address;
        b->owner->block = b;
        used->address = b->address + b->size;
        used->size = freeSize;
        used->owner = nullptr;
        // The gap now sits one place later, where the loop meets it next and can carry it further
        // up.
        MergeWithNext(used);
        ++moves;
    }
}
