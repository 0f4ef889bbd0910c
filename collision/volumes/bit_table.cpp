/*
 * Sizes, sets up and bulk-fills a bit table kept in one block, with the header first and the words
 * directly behind it.
 */
#include "collision/volumes/bit_table.h"

#include <cstring>

namespace ko
{
core::MemoryRequirements BitTable::GetMemoryRequirements(uint32_t rows, uint32_t columns)
{
    return core::MemoryRequirements{{{BlockSize(rows, columns), 4}, {0, 1}, {0, 1}, {0, 1}}};
}

BitTable* BitTable::Construct(void* block, uint32_t rows, uint32_t columns)
{
    auto* table = static_cast<BitTable*>(block);
    // The header has to be written first, because Clear takes its length from wordCount.
    table->SetHeader(rows, columns);
    table->Clear();
    return table;
}

void BitTable::SetHeader(uint32_t r, uint32_t c)
{
    rows = r;
    columns = c;
    wordCount = WordCount(r, c);
}

uint32_t BitTable::Clear()
{
    std::memset(Words(), 0, 4ull * wordCount);
    return wordCount;
}

void BitTable::SetAll(bool on)
{
    std::memset(Words(), on ? 0xFF : 0, 4ull * wordCount);
}
} // namespace ko
