#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"

namespace ko
{
// A rows x columns table of bits in one self-contained block (no pointers), so it can move and
// be stored as it is. Bit (r, c) is bit (r * columns + c) & 31 of word (r * columns + c) >> 5.
struct BitTable
{
    uint32_t rows;
    uint32_t columns;
    uint32_t wordCount;  // (rows * columns + 31) >> 5
    uint32_t m_array[1]; // wordCount words; the block is 12 + 4 * wordCount bytes

    static constexpr uint32_t WordCount(uint32_t rows, uint32_t columns)
    {
        return (rows * columns + 31) >> 5;
    }
    static constexpr uint32_t BlockSize(uint32_t rows, uint32_t columns)
    {
        return 12 + 4 * WordCount(rows, columns);
    }

    static core::MemoryRequirements GetMemoryRequirements(uint32_t rows, uint32_t columns);
    // Writes the header into the block and clears every word. The block must be provided.
    static BitTable* Construct(void* block, uint32_t rows, uint32_t columns);
    static const char* GetTypeName() { return "ko::BitTable"; }

    void SetHeader(uint32_t r, uint32_t c);
    uint32_t Clear();
    void SetAll(bool on);

    bool Get(uint32_t r, uint32_t c) const
    {
        const uint32_t i = r * columns + c;
        return ((Words()[i >> 5] >> (i & 31)) & 1u) != 0;
    }
    void Set(uint32_t r, uint32_t c, bool on)
    {
        const uint32_t i = r * columns + c;
        if (on)
            Words()[i >> 5] |= 1u << (i & 31);
        else
            Words()[i >> 5] &= ~(1u << (i & 31));
    }
    // Both (a, b) and (b, a).
    void SetPair(uint32_t a, uint32_t b, bool on)
    {
        Set(a, b, on);
        Set(b, a, on);
    }
    bool Contains(uint32_t r, uint32_t c) const { return r < rows && c < columns; }

    // The words live in the block behind the header, however many there are.
    uint32_t* Words() { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(this) + 12); }
    const uint32_t* Words() const
    {
        return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(this) + 12);
    }
};
static_assert(sizeof(uint32_t) * 3 == 12);
} // namespace ko
