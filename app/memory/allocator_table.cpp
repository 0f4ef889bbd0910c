/*
 * Turns a memory map into working allocators. Build takes the root blocks from the source, carves
 * the banks in map order, then gives each allocator a bank record of its own and builds it in that
 * memory. The getters find it again by id and kind through m_entries. Release ends what was built
 * and empties the bank table, and Build calls it first, so the table can be rebuilt. Pointers
 * handed out earlier must not be used after either call.
 */
#include "app/memory/allocator_table.h"

#include "core/memory/memory_scale.h"

namespace
{
AllocatorTable g_allocatorTable;

constexpr ko::core::MemoryRequirements Empty = {{{0, 1}, {0, 1}, {0, 1}, {0, 1}}};

uint32_t Scaled(uint32_t size)
{
    return size * ko::core::MemoryScale64;
}
} // namespace

AllocatorTable& GetAllocatorTable()
{
    return g_allocatorTable;
}

// A false return leaves what was built up to that point in place; the next Build or Release clears
// it.
bool AllocatorTable::Build(const MemoryMap& map, CoreAllocator* source)
{
    // Needed before anything else, because CreateRoot refuses a table that already has records. On
    // a new table the built counts are 0 and this ends nothing.
    Release();
    const MemoryBankEntry* root = map.GetBank(0);
    if (source == nullptr || root == nullptr)
        return false;

    ko::core::MemoryRequirements rootRequirement;
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
        rootRequirement.kinds[k] = {Scaled(root->sizes[k]), 16};
    // Taken off after scaling, so the reserve stays 1024 bytes whatever the scale: a scaled size
    // of 8192 asks for 7168.
    rootRequirement.kinds[ko::core::MemoryKindMain].size -= RootMainReserve;
    ko::core::MemoryBlocks rootBlocks;
    source->AllocateBlocks(&rootBlocks, &rootRequirement, "Root");
    // A null block is a failure only for a kind that asked for memory.
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
        if (rootRequirement.kinds[k].size != 0 && rootBlocks.blocks[k] == nullptr)
            return false;
    if (m_banks.CreateRoot(root->id, "Root", rootRequirement, rootBlocks) == nullptr)
        return false;

    // Bank 0 is the root made above. A parent is looked up among the records made so far, so the
    // map must list it before its children.
    for (uint32_t b = 1; b < map.GetBankCount(); ++b)
    {
        const MemoryBankEntry* bank = map.GetBank(b);
        ko::core::MemoryRequirements requirement;
        for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
            requirement.kinds[k] = {Scaled(bank->sizes[k]), BankAlignment};
        if (bank->parentId < 0 ||
            m_banks.CreateBank(bank->id, uint32_t(bank->parentId), requirement, bank->name) == nullptr)
            return false;
    }

    // Runs after all banks exist, since each allocator is carved out of one of them.
    for (uint32_t kind = 0; kind < AllocatorKindCount; ++kind)
        for (uint32_t i = 0; i < map.GetAllocatorCount(kind); ++i)
            if (!BuildAllocator(kind, i, map.GetAllocator(kind, i)))
                return false;
    return true;
}

bool AllocatorTable::BuildAllocator(uint32_t kind, uint32_t index, const MemoryMapAllocator& entry)
{
    // Checked before carving, so a bad id or a full kind takes no memory from the bank.
    if (entry.id >= IdCount || index >= Capacities[kind])
        return false;
    ko::core::MemoryRequirements wanted = entry.requirement;
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
        wanted.kinds[k].size = Scaled(wanted.kinds[k].size);
    if (kind == AllocatorKindLinearArena || kind == AllocatorKindModuleHeap)
    {
        // These two kinds use only the first memory kind; whatever the map lists for the others is
        // dropped.
        wanted = Empty;
        wanted.kinds[0] = {Scaled(entry.requirement.kinds[0].size), 16};
    }
    // What is carved can differ from what is wanted: the core allocators work out the memory
    // needed to provide the wanted sizes, while the other kinds carve the wanted sizes as they
    // are.
    ko::core::MemoryRequirements carve = wanted;
    if (kind == AllocatorKindCoreLinear)
        ko::core::LinearAllocator::GetMemoryRequirements(&carve, &wanted);
    else if (kind == AllocatorKindCoreHeap)
        ko::core::HeapAllocator::GetMemoryRequirements(&carve, &wanted);

    if (m_banks.CreateBank(entry.id, entry.bank, carve, entry.name) == nullptr)
        return false;
    // CreateBank appends, so the newest record is the last one. Find(entry.id) could return an
    // earlier bank with the same id instead.
    const BankTable::Record* own = &m_banks.Get(m_banks.GetCount() - 1);
    ko::core::MemoryBlocks blocks = own->blocks;
    const uint32_t mainSize = wanted.kinds[0].size;
    switch (kind)
    {
    case AllocatorKindBlocks:
        m_blocks[index] = blocks;
        break;
    case AllocatorKindLinearArena:
        m_arenas[index].Init(blocks.blocks[0], mainSize);
        m_arenas[index].SetAlignment(16);
        break;
    case AllocatorKindModuleHeap:
        if (!m_heaps[index].Init(blocks.blocks[0], mainSize))
            return false;
        break;
    case AllocatorKindCoreLinear:
        m_linear[index] = ko::core::LinearAllocator::Create(&blocks, &wanted);
        if (m_linear[index] == nullptr)
            return false;
        break;
    case AllocatorKindCoreHeap:
        m_heapAllocators[index] = ko::core::HeapAllocator::Create(&blocks, &wanted);
        if (m_heapAllocators[index] == nullptr)
            return false;
        break;
    case AllocatorKindMultiRegion:
        m_regions[index].Init(blocks.blocks, own->sizes);
        break;
    default:
        return false;
    }
    // Indices arrive in rising order, so this is the number of slots Release has to visit for the
    // kind.
    m_built[kind] = index + 1;
    // The records sit in a fixed array and don't move, so both pointers hold until the table is
    // released.
    m_entries[entry.id] = Entry{int32_t(index), int32_t(kind), m_banks.Find(entry.bank), own};
    return true;
}

void AllocatorTable::Release()
{
    for (uint32_t i = 0; i < m_built[AllocatorKindCoreHeap]; ++i)
        if (m_heapAllocators[i] != nullptr)
        {
            // It lives in its own block: end it in place, never delete it.
            m_heapAllocators[i]->~HeapAllocator();
            m_heapAllocators[i] = nullptr;
        }
    for (uint32_t i = 0; i < m_built[AllocatorKindModuleHeap]; ++i)
        m_heaps[i].Shutdown();
    for (uint32_t i = 0; i < m_built[AllocatorKindLinearArena]; ++i)
        m_arenas[i].Release();
    for (uint32_t i = 0; i < m_built[AllocatorKindCoreLinear]; ++i)
        m_linear[i] = nullptr;
    for (uint32_t kind = 0; kind < AllocatorKindCount; ++kind)
        m_built[kind] = 0;
    // With index -1 each lookup by id fails, so no getter reaches a released allocator.
    for (Entry& entry : m_entries)
        entry = Entry{-1, -1, nullptr, nullptr};
    m_banks.Clear();
}

const ko::core::MemoryBlocks* AllocatorTable::GetBlocks(uint32_t id) const
{
    const int32_t i = IndexOf(id, AllocatorKindBlocks);
    return i < 0 ? nullptr : &m_blocks[i];
}

LinearArena* AllocatorTable::GetLinearArena(uint32_t id)
{
    const int32_t i = IndexOf(id, AllocatorKindLinearArena);
    return i < 0 ? nullptr : &m_arenas[i];
}

MemoryHeap* AllocatorTable::GetHeap(uint32_t id)
{
    const int32_t i = IndexOf(id, AllocatorKindModuleHeap);
    return i < 0 ? nullptr : &m_heaps[i];
}

ko::core::LinearAllocator* AllocatorTable::GetLinearAllocator(uint32_t id)
{
    const int32_t i = IndexOf(id, AllocatorKindCoreLinear);
    return i < 0 ? nullptr : m_linear[i];
}

ko::core::HeapAllocator* AllocatorTable::GetHeapAllocator(uint32_t id)
{
    const int32_t i = IndexOf(id, AllocatorKindCoreHeap);
    return i < 0 ? nullptr : m_heapAllocators[i];
}

CoreAllocator* AllocatorTable::GetCoreAllocator(uint32_t id)
{
    // An id has one kind, so at most one of the two lookups succeeds; an id of another kind gives
    // null.
    if (ko::core::LinearAllocator* linear = GetLinearAllocator(id))
        return linear;
    return GetHeapAllocator(id);
}

MultiRegion* AllocatorTable::GetMultiRegion(uint32_t id)
{
    const int32_t i = IndexOf(id, AllocatorKindMultiRegion);
    return i < 0 ? nullptr : &m_regions[i];
}
