#pragma once
#include <cstdint>

#include "app/memory/bank_table.h"
#include "app/memory/memory_map.h"
#include "core/memory/heap_allocator.h"
#include "core/memory/linear_allocator.h"
#include "core/memory/linear_arena.h"
#include "core/memory/memory_heap.h"

// Every allocator of the memory map, built once per pass and found by its fixed id.
class AllocatorTable
{
public:
    static constexpr uint32_t IdCount = 81; // ids 0 to 80
    static constexpr uint32_t RootMainReserve = 1024;
    static constexpr uint32_t BankAlignment = 128;

    struct Entry
    {
        int32_t index = -1; // within its kind, -1 when the id has no allocator
        int32_t kind = -1;
        const BankTable::Record* bank = nullptr; // the bank it was carved from
        const BankTable::Record* own = nullptr;  // its own record, holding exactly its requirement
    };

    // Takes the root's blocks from source, carves the banks and builds every allocator of the
    // map, sizes times the 64-bit scale. False at the first block, carve or build that fails.
    bool Build(const MemoryMap& map, CoreAllocator* source);
    // Ends the heaps built here and forgets everything; the memory itself is the arenas'.
    void Release();

    int32_t GetIndex(uint32_t id) const { return id < IdCount ? m_entries[id].index : -1; }
    int32_t GetKind(uint32_t id) const { return GetIndex(id) < 0 ? -1 : m_entries[id].kind; }
    const Entry* GetEntry(uint32_t id) const { return GetIndex(id) < 0 ? nullptr : &m_entries[id]; }
    // Null unless the id names an allocator of that kind.
    const ko::core::MemoryBlocks* GetBlocks(uint32_t id) const;
    LinearArena* GetLinearArena(uint32_t id);
    MemoryHeap* GetHeap(uint32_t id);
    ko::core::LinearAllocator* GetLinearAllocator(uint32_t id);
    ko::core::HeapAllocator* GetHeapAllocator(uint32_t id);
    // Kinds 3 and 4.
    CoreAllocator* GetCoreAllocator(uint32_t id);
    MultiRegion* GetMultiRegion(uint32_t id);

    BankTable& GetBankTable() { return m_banks; }
    const BankTable& GetBankTable() const { return m_banks; }

private:
    static constexpr uint32_t Capacities[AllocatorKindCount] = {2, 8, 18, 8, 4, 2};

    bool BuildAllocator(uint32_t kind, uint32_t index, const MemoryMapAllocator& entry);
    int32_t IndexOf(uint32_t id, uint32_t kind) const
    {
        return id < IdCount && m_entries[id].index >= 0 && uint32_t(m_entries[id].kind) == kind
                   ? m_entries[id].index
                   : -1;
    }

    Entry m_entries[IdCount];
    BankTable m_banks;
    ko::core::MemoryBlocks m_blocks[Capacities[0]] = {};
    LinearArena m_arenas[Capacities[1]];
    MemoryHeap m_heaps[Capacities[2]];
    ko::core::LinearAllocator* m_linear[Capacities[3]] = {};
    ko::core::HeapAllocator* m_heapAllocators[Capacities[4]] = {};
    MultiRegion m_regions[Capacities[5]] = {};
    uint32_t m_built[AllocatorKindCount] = {};
};

// The process's table, rebuilt every pass.
AllocatorTable& GetAllocatorTable();
