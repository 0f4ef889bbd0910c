#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"
#include "resource/resource_pool_description.h"

class ResourceManager;
class ResourceType;
struct MultiRegion;
struct ResourceTableDescriptor;

// The one place the resource module (and the runner's shader reload) talks to the resource
// manager: start-up with the type table, the pools as tables, the frame step, the shader swap
// and the end. When the manager's own interface changes, only this adapter follows it.
class ResourceManagerAdapter
{
public:
    // The word the manager's bundle set-up is handed; it reads nothing from it.
    static constexpr int32_t TableWord = -1;

    // ResourceManager::Init.
    static bool Start(ResourceManager& manager, ResourceType* const* types, uint32_t typeCount,
                      MultiRegion* memory);
    // The pool set needs no opening of its own; kept so the start-up reads in its order.
    static void BeginPools(ResourceManager& manager);
    // One table over the pool's carved blocks (ResourceManager::CreateTable).
    static bool AddPool(ResourceManager& manager, const ResourcePoolDescription& description,
                        const ko::core::MemoryBlocks& blocks);
    // The finishing set-up with the largest entry count.
    static bool EndPools(ResourceManager& manager, uint32_t largestEntryCount);
    // What a pool needs: its own sizes plus the table's arrays in main memory.
    static ko::core::MemoryRequirements GetPoolRequirements(const ResourcePoolDescription& description);
    static ResourceTableDescriptor MakeTableDescriptor(const ResourcePoolDescription& description);

    static void Step(ResourceManager& manager);
    static uint8_t IsBusy(const ResourceManager& manager);
    // The runner asks with the shader set that was current before the change.
    static bool StepShaderReload(ResourceManager& manager, uint32_t oldShaderSet);
    static bool Stop(ResourceManager& manager);
    static void Release(ResourceManager& manager);
};
