#pragma once
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"

namespace Ot::Jobs
{
class JobManager;
}

// Least version of the game audio module's lifecycle. Prepare is handed the second job manager,
// the one with a single worker, on which the mixer work runs.
class AudioModule : public ModuleStandIn
{
public:
    AudioModule() : ModuleStandIn("Audio", 9) { state = 1; }

    void Initialise()
    {
        Log("Initialise");
        state = 1;
    }
    bool Prepare(Ot::Jobs::JobManager* jobManager)
    {
        lastJobManager = jobManager;
        return StandInPrepare(reinterpret_cast<uintptr_t>(jobManager));
    }
    void Update() { Log("Update"); }
    // Completes in one call; the module then stands in state 10.
    bool Shutdown()
    {
        const bool done = StandInShutdown();
        if (done)
            state = 10;
        return done;
    }
    void Release() { Log("Release"); }

    Ot::Jobs::JobManager* lastJobManager = nullptr;
};

// One tag per command.
using AudioInbox = ModuleCommandBufferStorage<32, 1024, true>;
