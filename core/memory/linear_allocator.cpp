/*
 * Hands out memory from four regions at once by moving a used size forward in each. The allocator
 * object sits at the start of the kind-0 block, so the parent's request is enlarged by a header
 * and the usable base begins behind it. AllocateBlocks measures all kinds first and commits only
 * if each one fits. Reset returns the counters to empty without touching the memory, after which
 * earlier blocks may be handed out again.
 */
#include "core/memory/linear_allocator.h"

#include <new>

namespace ko::core
{
namespace
{
// The mask needs a power of two: 13 at 16 gives (13 + 15) & ~15 = 16. Alignments 0 and 1 leave the
// value as it is.
uint64_t RoundUp(uint64_t value, uint32_t alignment)
{
    if (alignment <= 1)
        return value;
    return (value + alignment - 1) & ~uint64_t(alignment - 1);
}

constexpr MemoryRequirements Empty = {{{0, 1}, {0, 1}, {0, 1}, {0, 1}}};
} // namespace

uint32_t LinearAllocator::HeaderSize(uint32_t alignment)
{
    return uint32_t(RoundUp(sizeof(LinearAllocator), alignment));
}

MemoryRequirements* LinearAllocator::GetMemoryRequirements(MemoryRequirements* out,
                                                           const MemoryRequirements* wanted)
{
    const uint32_t a0 = wanted->kinds[MemoryKindMain].alignment;
    uint32_t headerAlignment = a0 < alignof(LinearAllocator) ? uint32_t(alignof(LinearAllocator)) : a0;
    MemoryRequirements header = Empty;
    header.kinds[MemoryKindMain] = {HeaderSize(a0), headerAlignment};
    *out = *wanted;
    out->Add(header);
    return out;
}

LinearAllocator* LinearAllocator::Create(const MemoryBlocks* blocks, const MemoryRequirements* wanted)
{
    char* block = static_cast<char*>(blocks->blocks[MemoryKindMain]);
    if (block == nullptr)
        return nullptr;
    LinearAllocator* allocator = new (block) LinearAllocator();
    allocator->m_base[0] = block + HeaderSize(wanted->kinds[MemoryKindMain].alignment);
    for (uint32_t k = 1; k < MemoryKindCount; ++k)
        allocator->m_base[k] = blocks->blocks[k];
    // The capacity is what the caller wanted, without the header, so the sizes reported later
    // leave the header out.
    allocator->m_capacity = *wanted;
    allocator->m_used = Empty;
    allocator->m_padding = Empty;
    allocator->m_count = 0;
    return allocator;
}

MemoryBlocks* LinearAllocator::AllocateBlocks(MemoryBlocks* out, const MemoryRequirements* requirements,
                                              const char* tag)
{
    (void)tag;
    // Results are gathered in locals, so a request that fails in any kind leaves the counters
    // untouched.
    MemoryBlocks candidates;
    MemoryRequirements pad = Empty;
    bool fits = true;
    for (uint32_t k = 0; k < MemoryKindCount; ++k)
    {
        const uintptr_t cursor = reinterpret_cast<uintptr_t>(m_base[k]) + m_used.kinds[k].size;
        // Rounds the address itself, not the offset, so the padding also depends on where the
        // parent's block lies.
        const uint64_t candidate = RoundUp(cursor, requirements->kinds[k].alignment);
        candidates.blocks[k] = reinterpret_cast<void*>(uintptr_t(candidate));
        pad.kinds[k].size = uint32_t(candidate - cursor);
        // The fit test in 64 bits, so a request near 4 GiB fails instead of wrapping the sum.
        const uint64_t newUsed =
            RoundUp(uint64_t(m_used.kinds[k].size) + pad.kinds[k].size, requirements->kinds[k].alignment) +
            requirements->kinds[k].size;
        if (newUsed > m_capacity.kinds[k].size)
            fits = false;
    }
    if (!fits)
    {
        *out = MemoryBlocks{{nullptr, nullptr, nullptr, nullptr}};
        return out;
    }
    MemoryRequirements used = m_used;
    used.Add(pad);
    used.Add(*requirements);
    for (uint32_t k = 0; k < MemoryKindCount; ++k)
    {
        out->blocks[k] = requirements->kinds[k].size == 0 ? nullptr : candidates.blocks[k];
        used.kinds[k].alignment = 1;
    }
    m_used = used;
    m_padding.Add(pad);
    ++m_count;
    return out;
}

void LinearAllocator::FreeBlocks(MemoryBlocks blocks)
{
    (void)blocks;
}

void LinearAllocator::Reset()
{
    m_used = Empty;
    m_used.kinds[MemoryKindMain].alignment = m_capacity.kinds[MemoryKindMain].alignment;
    m_padding = Empty;
    m_count = 0;
}

void LinearAllocator::GetUsedSizes(MemoryRequirements* out) const
{
    *out = m_used;
}

void LinearAllocator::GetFreeSizes(MemoryRequirements* out) const
{
    *out = m_capacity;
    // AllocateBlocks commits only what stays within the capacity, so the subtraction does not
    // wrap.
    for (uint32_t k = 0; k < MemoryKindCount; ++k)
        out->kinds[k].size -= m_used.kinds[k].size;
}
} // namespace ko::core
