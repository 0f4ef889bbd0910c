#pragma once
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"

// Least version of the world module's lifecycle and its three update steps.
class WorldModule : public ModuleStandIn
{
public:
    WorldModule() : ModuleStandIn("World", 9) {}

    void Construct() { Log("Construct"); }
    bool Prepare() { return StandInPrepare(); }
    void Update() { Log("Update"); }
    void UpdateBodies() { Log("UpdateBodies"); }
    void PostUpdate() { Log("PostUpdate"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }
};

using WorldInbox = ModuleCommandBufferStorage<1024, 32768>;
