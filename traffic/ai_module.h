#pragma once
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"

// Least version of the AI module's lifecycle. Its shutdown step is always done at once.
class AIModule : public ModuleStandIn
{
public:
    AIModule() : ModuleStandIn("AI", 3) {}

    void Initialise()
    {
        Log("Initialise");
        state = 0;
    }
    bool Prepare() { return StandInPrepare(); }
    void Update() { Log("Update"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }
};

// The AI module's own input record, which stands in its inbox slot.
struct AIModuleInput
{
    void Construct()
    {
        flags = ModuleHandle::kValid;
        commands.Construct();
    }

    uint8_t flags = ModuleHandle::kValid;
    ModuleCommandBufferStorage<64, 4096> commands;
};
