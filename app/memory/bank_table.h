#pragma once
#include <cstdint>

#include "core/memory/memory_region.h"
#include "core/memory/memory_requirements.h"

// The banks of memory a pass carves out of its arenas: a root over the blocks it was given,
// then banks carved out of earlier records, each all or nothing.
class BankTable
{
public:
    static constexpr uint32_t Capacity = 80;
    static constexpr uint32_t NameCapacity = 32;

    struct Record
    {
        uint32_t id;
        char name[NameCapacity];
        MultiRegion region;
        // What was carved for it, per kind (null for a kind of size 0).
        ko::core::MemoryBlocks blocks;
        uint32_t sizes[ko::core::MemoryKindCount];
    };

    // Record 0 over the given blocks and sizes; null when the table is not empty.
    MultiRegion* CreateRoot(uint32_t rootId, const char* name,
                            const ko::core::MemoryRequirements& requirement,
                            const ko::core::MemoryBlocks& blocks);
    // The requirement carved out of the parent's regions and recorded under id. Null, with
    // nothing carved or recorded, when the table is full, the parent is not in it, or the
    // parent cannot hold every kind.
    MultiRegion* CreateBank(uint32_t id, uint32_t parentId, const ko::core::MemoryRequirements& requirement,
                            const char* name);

    // The first record with that id, or null.
    Record* Find(uint32_t id);
    const Record* Find(uint32_t id) const;
    uint32_t GetCount() const { return m_count; }
    const Record& Get(uint32_t index) const { return m_records[index]; }
    void Clear() { m_count = 0; }

private:
    Record* Append(uint32_t id, const char* name, const ko::core::MemoryBlocks& blocks,
                   const uint32_t* sizes);

    Record m_records[Capacity] = {};
    uint32_t m_count = 0;
};
