#include "resource/resource_manager_adapter.h"

#include "resource/resource_manager.h"

namespace
{
// The smallest power of two not below value (1 for 0).
uint64_t PowerOfTwoAtLeast(uint64_t value)
{
    uint64_t p = 1;
    while (p < value)
        p <<= 1;
    return p;
}
} // namespace

void ResourceManagerAdapter::Start(ResourceManager& manager, ResourceType* const* types, uint32_t typeCount,
                                   MultiRegion* memory)
{
    manager.Initialise(types, typeCount, TableWord, memory);
}

void ResourceManagerAdapter::BeginPools(ResourceManager& manager)
{
    manager.BeginPools();
}

bool ResourceManagerAdapter::AddPool(ResourceManager& manager, const ResourcePoolDescription& description,
                                     const ko::core::MemoryBlocks& blocks)
{
    return manager.AddPool(description, blocks);
}

void ResourceManagerAdapter::EndPools(ResourceManager& manager, uint32_t largestEntryCount)
{
    manager.EndPools(largestEntryCount);
}

ko::core::MemoryRequirements
ResourceManagerAdapter::GetPoolRequirements(const ResourcePoolDescription& description)
{
    ko::core::MemoryRequirements r;
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
        r.kinds[k] = {description.sizes[k], description.alignments[k]};
    const uint64_t entries = description.entryCount;
    uint64_t items = 0;
    for (uint32_t count : description.counts)
        items += count;
    const uint64_t main = uint64_t(r.kinds[0].size) + entries * ResourceManager::EntryRecordBytes +
                          PowerOfTwoAtLeast(3 * entries) * ResourceManager::HashSlotBytes +
                          items * ResourceManager::HeapNodeBytes;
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

bool ResourceManagerAdapter::StepShaderReload(ResourceManager& manager, uint32_t depthTechniqueIndex)
{
    return manager.StepShaderReload(depthTechniqueIndex);
}

bool ResourceManagerAdapter::Stop(ResourceManager& manager)
{
    return manager.Stop();
}

void ResourceManagerAdapter::Release(ResourceManager& manager)
{
    manager.Release();
}
