#include "resource/resource_module.h"

namespace
{
IAllocator* g_resourceAllocator = nullptr;
}

void SetResourceAllocator(IAllocator* allocator)
{
    g_resourceAllocator = allocator;
}

IAllocator* GetResourceAllocator()
{
    return g_resourceAllocator;
}

bool ResourceManager::StepShaderReload(uint32_t depthTechniqueIndex)
{
    ModuleCallLog::Record("ResourceManager", "StepShaderReload", depthTechniqueIndex);
    ++reloadCalls;
    lastDepthTechnique = depthTechniqueIndex;
    if (reloadPendingCalls > 0)
    {
        --reloadPendingCalls;
        return true;
    }
    return false;
}

bool ResourceModule::StepInitialisation()
{
    Log("StepInitialisation");
    if (state <= 3)
        state = kReadyState;
    return state == kReadyState;
}

void ResourceModule::Update()
{
    Log("Update");
    manager.Update();
    busy = manager.busy;
}

bool ResourceModule::ShutdownStep()
{
    SetResourceAllocator(nullptr);
    return StandInShutdown("ShutdownStep");
}
