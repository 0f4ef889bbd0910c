#pragma once
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"

// Least version of the vehicle world module's lifecycle.
class VehicleWorldModule : public ModuleStandIn
{
public:
    VehicleWorldModule() : ModuleStandIn("VehicleWorld", 11) {}

    void Construct() { Log("Construct"); }
    bool Prepare() { return StandInPrepare(); }
    // Sets the state word back to 0 and is done at once.
    bool Shutdown()
    {
        const bool done = StandInShutdown();
        if (done)
            state = 0;
        return done;
    }
    void Release() { Log("Release"); }
};

// The step of every sub-step; it finds the module through its published handle.
void VehicleWorldUpdate();

// The command list, followed by the second, smaller list.
struct VehicleWorldInbox
{
    void Construct()
    {
        commands.Construct();
        requests.Construct();
    }

    ModuleCommandBufferStorage<1024, 32768> commands;
    ModuleCommandBufferStorage<16, 4096> requests;
};
