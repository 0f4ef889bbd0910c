/*
 * Keeps a flat list of memory banks, each with a region that later banks can be carved from.
 * CreateRoot records blocks it is given, CreateBank allocates from a parent's region, and both
 * finish in Append.
 */
#include "app/memory/bank_table.h"

#include <cstring>

// Does no bounds check: CreateRoot needs an empty table and CreateBank tests the capacity first.
BankTable::Record* BankTable::Append(uint32_t id, const char* name, const ko::core::MemoryBlocks& blocks,
                                     const uint32_t* sizes)
{
    Record& record = m_records[m_count++];
    record.id = id;
    // Zeroing and copying at most 31 characters keeps the name terminated; longer names are cut.
    std::memset(record.name, 0, sizeof record.name);
    if (name != nullptr)
        std::strncpy(record.name, name, NameCapacity - 1);
    record.blocks = blocks;
    std::memcpy(record.sizes, sizes, sizeof record.sizes);
    record.region.Init(blocks.blocks, sizes);
    return &record;
}

MultiRegion* BankTable::CreateRoot(uint32_t rootId, const char* name,
                                   const ko::core::MemoryRequirements& requirement,
                                   const ko::core::MemoryBlocks& blocks)
{
    if (m_count != 0)
        return nullptr;
    uint32_t sizes[ko::core::MemoryKindCount];
    // A kind without a block is recorded as size 0, so the region never offers memory that isn't
    // there.
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
        sizes[k] = blocks.blocks[k] != nullptr ? requirement.kinds[k].size : 0;
    return &Append(rootId, name, blocks, sizes)->region;
}

MultiRegion* BankTable::CreateBank(uint32_t id, uint32_t parentId,
                                   const ko::core::MemoryRequirements& requirement, const char* name)
{
    if (m_count >= Capacity)
        return nullptr;
    Record* parent = Find(parentId);
    if (parent == nullptr)
        return nullptr;
    MultiRegionRequest request;
    uint32_t sizes[ko::core::MemoryKindCount];
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
    {
        request.sizes[k] = sizes[k] = requirement.kinds[k].size;
        request.alignments[k] = requirement.kinds[k].alignment;
    }
    ko::core::MemoryBlocks blocks = {{nullptr, nullptr, nullptr, nullptr}};
    // Recorded only after the carve succeeds, so a refusal leaves no record behind.
    if (!parent->region.Allocate(request, blocks.blocks))
        return nullptr;
    return &Append(id, name, blocks, sizes)->region;
}

BankTable::Record* BankTable::Find(uint32_t id)
{
    // With duplicate ids the earliest record wins.
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_records[i].id == id)
            return &m_records[i];
    return nullptr;
}

const BankTable::Record* BankTable::Find(uint32_t id) const
{
    return const_cast<BankTable*>(this)->Find(id);
}
