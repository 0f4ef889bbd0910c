#pragma once
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"

// Least version of the UI module's lifecycle. It runs in state 3 and in state 5.
class UIModule : public ModuleStandIn
{
public:
    UIModule() : ModuleStandIn("UI", 3) { state = 1; }

    void Initialise()
    {
        Log("Initialise");
        state = 1;
        hasPagePostFx = 0;
    }
    bool IsRunning() const { return state == 3 || state == 5; }
    bool Prepare()
    {
        StandInPrepare();
        return IsRunning();
    }
    void PreUpdate() { Log("PreUpdate"); }
    void Update() { Log("Update"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }

    // The current page supplies its own post-processing.
    bool HasPagePostFx() const { return hasPagePostFx != 0; }

    uint32_t hasPagePostFx = 0;
};

using UIInbox = ModuleCommandBufferStorage<128, 4096>;
