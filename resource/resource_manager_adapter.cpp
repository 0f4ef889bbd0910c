/*
 * Translates pool descriptions and lifecycle calls into the manager's own interface, holding no
 * state itself. The caller first asks GetPoolRequirements how much to carve, then passes the
 * resulting blocks to AddPool with the same description. Both steps size the pool through the same
 * functions, which keeps the carve and the table in agreement.
 */
#include "resource/resource_manager_adapter.h"

#include "core/memory/memory_region.h"
#include "resource/loader/resource_manager.h"

bool ResourceManagerAdapter::Start(ResourceManager& manager, ResourceType* const* types, uint32_t typeCount,
                                   MultiRegion* memory)
{
    ResourceManagerConfig config;
    config.handlers = types;
    config.handlerCount = typeCount;
    config.tableWord = TableWord;
    config.region = memory;
    return manager.Init(config);
}

void ResourceManagerAdapter::BeginPools(ResourceManager& manager)
{
    (void)manager;
}

ResourceTableDescriptor ResourceManagerAdapter::MakeTableDescriptor(const ResourcePoolDescription& description)
{
    ResourceTableDescriptor d;
    d.key = description.index;
    d.name = description.name;
    for (uint32_t m = 0; m < MemoryTypeCount; ++m)
        d.heaps[m] = {description.counts[m], description.sizes[m], description.alignments[m]};
    d.maxEntries = description.entryCount;
    d.word = description.word;
    // The count is cut to the descriptor's own capacity, which bounds the loop below; surplus
    // dependencies are dropped.
    d.dependencyCount = description.listLength < ResourceTableDescriptor::DependencyCapacity
                            ? description.listLength
                            : ResourceTableDescriptor::DependencyCapacity;
    for (uint32_t i = 0; i < d.dependencyCount; ++i)
        d.dependencies[i] = description.list[i];
    d.defragOnFailure = description.defragOnFailure;
    return d;
}

bool ResourceManagerAdapter::AddPool(ResourceManager& manager, const ResourcePoolDescription& description,
                                     const ko::core::MemoryBlocks& blocks)
{
    // The sizes are worked out again rather than passed in, so the blocks must have been carved
    // for this same description; otherwise the region would claim more or less than was carved.
    const ko::core::MemoryRequirements wanted = GetPoolRequirements(description);
    uint32_t sizes[ko::core::MemoryKindCount];
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
    {
        // A kind the carve could not give stays empty.
        sizes[k] = blocks.blocks[k] != nullptr ? wanted.kinds[k].size : 0;
        // A null block matters only when bytes were wanted. A pool with no need of a kind passes
        // with null there, while one missing wanted memory is refused before any table is made.
        if (wanted.kinds[k].size != 0 && blocks.blocks[k] == nullptr)
            return false;
    }
    MultiRegion region;
    region.Init(blocks.blocks, sizes);
    return manager.CreateTable(MakeTableDescriptor(description), region) != nullptr;
}

bool ResourceManagerAdapter::EndPools(ResourceManager& manager, uint32_t largestEntryCount)
{
    return manager.FinishSetup(largestEntryCount);
}

ko::core::MemoryRequirements
ResourceManagerAdapter::GetPoolRequirements(const ResourcePoolDescription& description)
{
    ko::core::MemoryRequirements r;
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
        r.kinds[k] = {description.sizes[k], description.alignments[k]};
    // Only kind 0 grows by the table's arrays. The sum is taken in 64 bits because a 32-bit one
    // could wrap to a small request that a bank would grant: 0xFFFFFF00 plus 0x200 would become
    // 0x100.
    const uint64_t main = uint64_t(r.kinds[0].size) + ResourceTable::ArrayBytes(MakeTableDescriptor(description));
    // A pool that cannot be sized in 32 bits asks for what no bank can give.
    r.kinds[0].size = main > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(main);
    return r;
}

void ResourceManagerAdapter::Step(ResourceManager& manager)
{
    manager.Update();
}

uint8_t ResourceManagerAdapter::IsBusy(const ResourceManager& manager)
{
    return manager.busy;
}

bool ResourceManagerAdapter::StepShaderReload(ResourceManager& manager, uint32_t oldShaderSet)
{
    return manager.UpdateShaderBundle(oldShaderSet);
}

bool ResourceManagerAdapter::Stop(ResourceManager& manager)
{
    (void)manager;
    // Nothing is stopped here; the manager is shut down in Release.
    return true;
}

void ResourceManagerAdapter::Release(ResourceManager& manager)
{
    manager.Shutdown();
}
