#pragma once
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"

// Least version of the race-car module's lifecycle and its three sub-step points.
class RaceCarModule : public ModuleStandIn
{
public:
    RaceCarModule() : ModuleStandIn("RaceCar", 6) {}

    void Construct() { Log("Construct"); }
    bool Prepare() { return StandInPrepare(); }
    void PreSceneUpdate() { Log("PreSceneUpdate"); }
    void PostSceneUpdate() { Log("PostSceneUpdate"); }
    void PostVehicleUpdate() { Log("PostVehicleUpdate"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }
};

using RaceCarInbox = ModuleCommandBufferStorage<1024, 32768>;
