#pragma once
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"

// Least version of the trigger module's lifecycle. Release does nothing.
class TriggerModule : public ModuleStandIn
{
public:
    TriggerModule() : ModuleStandIn("Trigger", 3) {}

    void Initialise() { Log("Initialise"); }
    bool Prepare() { return StandInPrepare(); }
    void Update() { Log("Update"); }
    // After the scene's collision steps of the same sub-step.
    void CollectResults() { Log("CollectResults"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }
};

using TriggerInbox = ModuleCommandBufferStorage<64, 8192>;
