/*
 * Connects the roadblock code to the running game through a table of function pointers. The
 * default functions look their module up on each call and keep nothing, so a module that is absent
 * simply reads as not ready or not found. One table is shared by all callers of GetLinks, and a
 * changed entry stays in force until ResetLinks.
 */
#include "gamelogic/modes/roadblock_world.h"

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/hud/hud_world.h"
#include "vehicle/vehicle_world_module.h"
#include "world/world_module.h"

namespace
{
using KoMathVPU::Vector4;

// With no module the two output vectors are left untouched.
bool ProjectAlongRoad(GameLogicModuleData* module, const Vector4& start, const Vector4& direction, float distance,
                      Vector4& outPosition, Vector4& outDirection)
{
    if (module == nullptr)
        return false;
    module->roadResets.ProjectAlongRoad(-1, 0, start, direction, distance, outPosition, outDirection);
    return true;
}

bool WorldReady()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::World);
    const WorldModule* world = handle != nullptr ? handle->Module<WorldModule>() : nullptr;
    return world != nullptr && world->GetGlobalResourcesReady();
}

bool VehicleWorldHas(uint16_t vehicleId)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::VehicleWorld);
    const VehicleWorldModule* world = handle != nullptr ? handle->Module<VehicleWorldModule>() : nullptr;
    return world != nullptr && world->simWorld.HasEntryId(vehicleId);
}

// The challenge manager's current event: its record is in while an event runs.
bool EventLoaded(const GameLogicModuleData* module)
{
    return module != nullptr && module->challenges.IsChallengeRunning();
}
} // namespace

namespace RoadblockWorld
{
Links DefaultLinks()
{
    Links l;
    l.roadPoint = ProjectAlongRoad;
    l.isWorldReady = WorldReady;
    l.vehicleWorldHas = VehicleWorldHas;
    l.isEventLoaded = EventLoaded;
    // Lambdas without captures convert to the plain function pointers the table holds.
    l.sceneQueries = [] { return HudWorld::SceneQueries(); };
    l.sceneResults = [] { return HudWorld::SceneResults(); };
    return l;
}

Links& GetLinks()
{
    // Built on the first call; later calls return the same object.
    static Links links = DefaultLinks();
    return links;
}

void ResetLinks()
{
    // Assigns into the existing table, so references already taken from GetLinks stay valid.
    GetLinks() = DefaultLinks();
}
} // namespace RoadblockWorld
