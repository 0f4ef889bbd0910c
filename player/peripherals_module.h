#pragma once
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"

// Least version of the peripherals module's lifecycle; running is its running flag.
class PeripheralsModule : public ModuleStandIn
{
public:
    PeripheralsModule() : ModuleStandIn("Peripherals", 1) {}

    void Construct() { Log("Construct"); }
    bool Prepare() { return StandInPrepare(); }
    void Update() { Log("Update"); }
    // Once after the sub-steps, running or not.
    void AfterLoop() { Log("AfterLoop"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }
};

using PeripheralsInbox = ModuleCommandBufferStorage<5, 256>;
