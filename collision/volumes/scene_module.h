#pragma once
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"

class CollisionBatchWorkspace;

namespace VX::Scene
{
// Least version of the scene module: its lifecycle, the collision steps of a sub-step, the
// synchronisation point and the render step's two calls.
class SceneModule : public ModuleStandIn
{
public:
    SceneModule() : ModuleStandIn("Scene", 9) {}

    void Initialise() { Log("Initialise"); }
    bool Prepare() { return StandInPrepare(); }
    void BeginCollisionStep(CollisionBatchWorkspace* workspace)
    {
        Log("BeginCollisionStep", workspace != nullptr);
    }
    void ProcessCommands(bool clearRequests) { Log("ProcessCommands", clearRequests); }
    bool GenerateOverlaps()
    {
        Log("GenerateOverlaps");
        return true;
    }
    void EndCollisionStep() { Log("EndCollisionStep"); }
    // Applies what the other modules posted to the scene's inboxes since the last point.
    void Synchronise()
    {
        Log("Synchronise");
        ++synchronisations;
    }
    void SubmitVisibilityQueries() { Log("SubmitVisibilityQueries"); }
    void CollectVisibilityResults() { Log("CollectVisibilityResults"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }

    uint32_t synchronisations = 0;
};

// The command inbox, with the scene's own work lists beside it.
using SceneCommandInbox = ModuleCommandBufferStorage<8192, 262144>;

// The second inbox: lists of typed records that other modules fill for the scene.
struct SceneListInbox
{
    void Construct()
    {
        flags = ModuleHandle::kValid;
        records.Construct();
    }

    uint8_t flags = ModuleHandle::kValid;
    ModuleCommandBufferStorage<256, 16384> records;
    // Set by the resource loader when it compacted table 0: the scene's resource data moved.
    uint8_t TableDataMoved = 0;
};
} // namespace VX::Scene
