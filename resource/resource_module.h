#pragma once
#include <cstdint>

#include "app/modules/module_stand_in.h"

class IAllocator;

// Least version of the resource manager's calls the runner makes: the busy byte and the shader
// reload after a display change.
class ResourceManager
{
public:
    // True while the reload goes on; reloadPendingCalls steers how long.
    bool StepShaderReload(uint32_t depthTechniqueIndex);
    void Update() { ModuleCallLog::Record("ResourceManager", "Update"); }

    uint8_t busy = 0;
    int32_t reloadPendingCalls = 0;
    uint32_t reloadCalls = 0;
    uint32_t lastDepthTechnique = 0;
};

// Least version of the resource module's lifecycle; running is initialisation state 5.
class ResourceModule : public ModuleStandIn
{
public:
    static constexpr uint32_t kReadyState = 5;

    ResourceModule() : ModuleStandIn("Resource", kReadyState) {}

    void Construct()
    {
        Log("Construct");
        state = 0;
        busy = 0;
    }
    // States 0 to 3 reach 5 at once; 5 stays true; anything else is false.
    bool StepInitialisation();
    // One step of the manager, then its busy byte copied.
    void Update();
    // Clears the program's resource allocator pointer.
    bool ShutdownStep();
    void Release() { Log("Release"); }

    ResourceManager manager;
    uint8_t busy = 0;
};

// The allocator the resource code allocates through while the module lives.
void SetResourceAllocator(IAllocator* allocator);
IAllocator* GetResourceAllocator();
