#include "app/application/race_car_links.h"

#include "app/modules/module_directory.h"
#include "flow/game_flow_hold.h"
#include "gamelogic/game_logic_module.h"
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_status_queries.h"
#include "vehicle/vehicle_world_module.h"

namespace
{
VehicleWorldModule* FindVehicleWorld()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::VehicleWorld);
    return handle != nullptr ? handle->Module<VehicleWorldModule>() : nullptr;
}

VehiclePhysicsObject* RaceCarVehicle(int32_t slot)
{
    VehicleWorldModule* world = FindVehicleWorld();
    return world != nullptr && slot >= 0 && slot < VehicleWorldInbox::kRaceCars ? world->GetCarVehicle(slot)
                                                                                : nullptr;
}
} // namespace

void InstallRaceCarLinks(RaceCarLinks& links, const VX::Scene::SceneOutput* sceneOutput)
{
    links.gameStarted = &GameStartedFlag;
    links.sceneOutput = sceneOutput;
    links.getLocalPlayerRaceCar = []
    {
        const auto* state = static_cast<const GameLogicModuleState*>(
            GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
        return state != nullptr ? state->GetLocalPlayerRaceCarIndex() : -1;
    };
    links.isSlotMapped = [](int32_t slot) { return RaceCarVehicle(slot) != nullptr; };
    links.getVehicleVelocity = [](int32_t slot, KoMathVPU::Vector4& out)
    {
        VehiclePhysicsObject* vehicle = RaceCarVehicle(slot);
        if (vehicle == nullptr || vehicle->chassisBody == nullptr)
            return false;
        out = vehicle->chassisBody->linearVelocity;
        out.w = 0.0f;
        return true;
    };
    links.isWrecked = [](int32_t slot)
    {
        const VehicleWorldModule* world = FindVehicleWorld();
        return world != nullptr && Vehicle::IsWrecked(*world, slot);
    };
    links.hasStatusFlag = [](int32_t slot)
    {
        const VehicleWorldModule* world = FindVehicleWorld();
        return world != nullptr && Vehicle::HasStatusFlag(*world, slot);
    };
}
