/*
 * Builds the manager's pools from the memory map, taking each pool's memory from a new bank
 * record. For each creation index it finds the entry, sizes it, carves it and offers it to the
 * adapter. Failures are gathered into one answer instead of ending the run, so a false result can
 * still leave a manager with most of its tables.
 */
#include "resource/resource_manager_setup.h"

#include "app/memory/bank_table.h"
#include "app/memory/memory_map.h"
#include "core/memory/memory_region.h"
#include "resource/loader/resource_manager.h"
#include "resource/resource_manager_adapter.h"
#include "resource/resource_type_registry.h"

namespace
{
const MemoryPoolEntry* FindPool(const MemoryMap& map, uint32_t creationIndex)
{
    // Pools are matched by their index field, not by position in the map, so the map may list them
    // in any order. The first match wins.
    for (uint32_t i = 0; i < map.GetPoolCount(); ++i)
    {
        const MemoryPoolEntry* pool = map.GetPool(i);
        if (pool != nullptr && pool->index == creationIndex)
            return pool;
    }
    return nullptr;
}

// The pool's own bank record, and its whole requirement taken from it.
bool CarvePool(BankTable& banks, const MemoryPoolEntry& pool, const ko::core::MemoryRequirements& requirement,
               ko::core::MemoryBlocks& blocks)
{
    // Cleared first, so that a bank that cannot be created leaves null blocks for AddPool to
    // judge.
    blocks = {{nullptr, nullptr, nullptr, nullptr}};
    MultiRegion* region = banks.CreateBank(pool.id, pool.bank, requirement, pool.name);
    if (region == nullptr)
        return false;
    MultiRegionRequest request;
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
    {
        request.sizes[k] = requirement.kinds[k].size;
        request.alignments[k] = requirement.kinds[k].alignment;
    }
    return region->Allocate(request, blocks.blocks);
}
} // namespace

bool CreateResourcePools(ResourceManager& manager, const MemoryMap& map, BankTable& banks)
{
    bool complete = true;
    uint32_t largest = 0;
    for (uint32_t creationIndex = 0; creationIndex < ResourcePoolCount; ++creationIndex)
    {
        const MemoryPoolEntry* pool = FindPool(map, creationIndex);
        if (pool == nullptr)
        {
            complete = false;
            continue;
        }
        const ResourcePoolDescription description = ResourcePoolDescription::FromEntry(*pool);
        // Counted before the carve, so a pool that then fails still raises the largest entry
        // count.
        if (description.entryCount > largest)
            largest = description.entryCount;
        const ko::core::MemoryRequirements requirement =
            ResourceManagerAdapter::GetPoolRequirements(description);
        ko::core::MemoryBlocks blocks;
        if (!CarvePool(banks, *pool, requirement, blocks))
            complete = false;
        if (!ResourceManagerAdapter::AddPool(manager, description, blocks))
            complete = false;
    }
    // Runs even after failures, closing the set for the pools that did succeed.
    if (!ResourceManagerAdapter::EndPools(manager, largest))
        complete = false;
    return complete;
}

bool InitialiseResourceManager(ResourceManager& manager, ResourceTypeRegistry& registry,
                               IAllocator* handlerAllocator, MultiRegion* resourceMemory,
                               const MemoryMap& map, BankTable& banks)
{
    // Registration comes first because the start reads the registry's table and count. Each result
    // is kept in a local, so a failure does not short-circuit the later steps.
    const bool registered = registry.RegisterResourceTypes(handlerAllocator);
    const bool started =
        ResourceManagerAdapter::Start(manager, registry.GetTable(), registry.GetCount(), resourceMemory);
    ResourceManagerAdapter::BeginPools(manager);
    const bool pooled = CreateResourcePools(manager, map, banks);
    return registered && started && pooled;
}
