/*
 * Hands out memory by moving one offset up and down a single block taken from the parent in Init.
 * Allocate and Free round the size with the same alignment, so a block's end can be checked
 * against the current top. Init has to succeed before blocks can be taken, and ResetTop drops them
 * together while keeping the block.
 */
#include "core/memory/stack_arena.h"

#include "core/memory/align.h"

StackArena::StackArena(const char* name)
{
    (void)name;
}

bool StackArena::Init(CoreAllocator* parent, uint32_t size, uint32_t alignment)
{
    m_parent = parent;
    m_alignment = alignment;
    m_offset = 0;
    m_highWater = 0;
    m_liveCount = 0;
    m_base = nullptr;
    m_capacity = 0;
    if (parent == nullptr)
        return false;
    ko::core::MemoryRequirements requirements = {{{size, alignment}, {0, 1}, {0, 1}, {0, 1}}};
    ko::core::MemoryBlocks blocks = {{nullptr, nullptr, nullptr, nullptr}};
    parent->AllocateBlocks(&blocks, &requirements, "StackArena");
    m_base = static_cast<char*>(blocks.blocks[ko::core::MemoryKindMain]);
    if (m_base == nullptr)
        return false;
    m_capacity = size;
    return true;
}

void* StackArena::Allocate(uint32_t size, const char* tag)
{
    (void)tag;
    uint64_t rounded = 0;
    // The offset is compared with the capacity first because the unsigned subtraction after it
    // would otherwise wrap.
    if (!AlignUpChecked(size, m_alignment, UINT32_MAX, &rounded) || m_offset > m_capacity ||
        rounded > m_capacity - m_offset)
        return nullptr;
    char* result = m_base + m_offset;
    ++m_liveCount;
    m_offset += uint32_t(rounded);
    if (m_offset > m_highWater)
        m_highWater = m_offset;
    return result;
}

bool StackArena::Free(void* pointer, uint32_t size)
{
    uint64_t rounded = 0;
    if (!AlignUpChecked(size, m_alignment, UINT32_MAX, &rounded))
        return false;
    const char* p = static_cast<const char*>(pointer);
    // With alignment 16, a 20-byte block at the base ends at 32, so it is accepted only while the
    // offset is 32.
    if (p < m_base || uint64_t(p - m_base) + rounded != m_offset)
        return false;
    --m_liveCount;
    m_offset -= uint32_t(rounded);
    return true;
}

uint32_t StackArena::ClearHeader()
{
    m_base = nullptr;
    m_capacity = 0;
    m_alignment = 0;
    m_offset = 0;
    return 0;
}

uint32_t StackArena::ResetTop()
{
    m_offset = 0;
    m_highWater = 0;
    m_liveCount = 0;
    return 0;
}
