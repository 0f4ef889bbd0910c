#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"
#include "resource/resource_pool_description.h"

class ResourceManager;
class ResourceType;
struct MultiRegion;

// The one place the resource module talks to the resource manager: start-up with the type
// table, the pool set, the frame step and the end. When the manager's own interface changes,
// only this adapter follows it.
class ResourceManagerAdapter
{
public:
    // The word the manager's bundle set-up is handed; it reads nothing from it.
    static constexpr int32_t TableWord = -1;

    static void Start(ResourceManager& manager, ResourceType* const* types, uint32_t typeCount,
                      MultiRegion* memory);
    static void BeginPools(ResourceManager& manager);
    static bool AddPool(ResourceManager& manager, const ResourcePoolDescription& description,
                        const ko::core::MemoryBlocks& blocks);
    static void EndPools(ResourceManager& manager, uint32_t largestEntryCount);
    // What a pool needs: its own sizes plus the manager's records in main memory.
    static ko::core::MemoryRequirements GetPoolRequirements(const ResourcePoolDescription& description);

    static void Step(ResourceManager& manager);
    static uint8_t IsBusy(const ResourceManager& manager);
    static bool StepShaderReload(ResourceManager& manager, uint32_t depthTechniqueIndex);
    static bool Stop(ResourceManager& manager);
    static void Release(ResourceManager& manager);
};
