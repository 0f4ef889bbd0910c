// The camera module's links to the modules it reads, through the module directory.
#include <cmath>
#include <cstring>

#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "app/platform/config_file.h"
#include "camera/camera_entity_module.h"
#include "collision/queries/scene_module.h"
#include "flow/game_world_entered.h"
#include "gamelogic/game_logic_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "vehicle/vehicle_world_module.h"
#include "world/trigger_module.h"

namespace
{
template <class T> T* ModuleAt(HandleSlot slot)
{
    ModuleHandle* h = GetModuleDirectory().GetHandle(slot);
    return h != nullptr ? h->Module<T>() : nullptr;
}

const GameLogicModuleState* GameLogic()
{
    return static_cast<const GameLogicModuleState*>(
        GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
}

bool SceneRunning()
{
    const VX::Scene::SceneModule* scene = ModuleAt<VX::Scene::SceneModule>(HandleSlot::Scene);
    return scene != nullptr && scene->IsRunning();
}

void* SceneInbox()
{
    return GetModuleDirectory().GetInboxSlot(InboxSlot::SceneCommands);
}

void CameraCollision(CameraCollisionView* out)
{
    const VX::Scene::SceneModule* scene = ModuleAt<VX::Scene::SceneModule>(HandleSlot::Scene);
    *out = CameraCollisionView{};
    if (scene != nullptr)
    {
        out->firstBatch = scene->cameraCollisionSet.First();
        out->batchCount = scene->cameraCollisionSet.batchCount;
    }
}

int32_t LocalPlayer()
{
    const GameLogicModuleState* g = GameLogic();
    return g != nullptr ? g->GetLocalPlayerIndex() : -1;
}

int32_t CameraTargetCompetitor()
{
    const GameLogicModuleState* g = GameLogic();
    return g != nullptr ? g->GetCameraTargetCompetitorIndex() : -1;
}

int32_t CompetitorRaceCar(int32_t competitor)
{
    const GameLogicModuleState* g = GameLogic();
    const Competitor* c = g != nullptr ? g->GetCompetitor(competitor) : nullptr;
    return c != nullptr ? c->car : -1;
}

int32_t LocalRaceCar()
{
    const GameLogicModuleState* g = GameLogic();
    return g != nullptr ? g->GetLocalPlayerRaceCarIndex() : -1;
}

bool CarInVehicleWorld(int32_t car)
{
    const RaceCarModule* cars = ModuleAt<RaceCarModule>(HandleSlot::RaceCar);
    return cars != nullptr && cars->IsCarActive(car) && cars->IsCarInVehicleWorld(car);
}

void CarVelocity(int32_t car, KoMathVPU::Vector4* out)
{
    const VehicleWorldModule* world = ModuleAt<VehicleWorldModule>(HandleSlot::VehicleWorld);
    *out = {};
    if (world != nullptr)
        world->GetCarVehicleVelocity(*out, car);
}

bool CarActive(int32_t car)
{
    const RaceCarModule* cars = ModuleAt<RaceCarModule>(HandleSlot::RaceCar);
    const Entity* entity = cars != nullptr ? cars->GetCarEntity(car) : nullptr;
    return entity != nullptr && entity->IsActive();
}

// The car shows: it is active with its model attached.
bool CarVisible(int32_t car)
{
    const RaceCarModule* cars = ModuleAt<RaceCarModule>(HandleSlot::RaceCar);
    return cars != nullptr && cars->IsCarActive(car) && cars->HasCarModel(car);
}

// The car's box as its collision record gives it (the box its scene volume is made from).
bool CarHalfExtents(int32_t car, KoMathVPU::Vector4* out)
{
    RaceCarModule* cars = ModuleAt<RaceCarModule>(HandleSlot::RaceCar);
    const RaceCarRecord* r = cars != nullptr ? cars->GetCarRecord(car) : nullptr;
    if (r == nullptr || r->collisionData.GetBytes() < sizeof(VehicleCollisionData))
        return false;
    VehicleCollisionData box;
    std::memcpy(&box, r->collisionData.GetData(), sizeof box);
    *out = box.halfExtents;
    return true;
}

const KoMathVPU::Matrix44* CarMatrix(int32_t car)
{
    RaceCarModule* cars = ModuleAt<RaceCarModule>(HandleSlot::RaceCar);
    RaceCarRecord* r = cars != nullptr ? cars->GetCarRecord(car) : nullptr;
    return r != nullptr ? r->GetWorldMatrix() : nullptr;
}

bool SimulationStep(float* dt)
{
    SystemModule* system = ModuleAt<SystemModule>(HandleSlot::System);
    const GameClock* clock = system != nullptr ? system->GetSimClock() : nullptr;
    if (clock == nullptr || clock->running == 0)
        return false;
    *dt = clock->step * clock->scale;
    return true;
}

float FrameStep()
{
    float dt = 0.0f;
    return SimulationStep(&dt) ? dt : 0.0f;
}

bool FitToVertical()
{
    const SystemModule* system = ModuleAt<SystemModule>(HandleSlot::System);
    const ConfigFile* config = system != nullptr ? system->GetGameConfig() : nullptr;
    return config == nullptr || config->fitToVertical;
}

bool TriggerPlacement(uint32_t trigger, KoMathVPU::Vector4* position, KoMathVPU::Vector4* axis)
{
    const TriggerModule* triggers = ModuleAt<TriggerModule>(HandleSlot::Trigger);
    const TriggerShape* t = triggers != nullptr && trigger <= uint32_t(INT32_MAX)
                                ? triggers->GetTrigger(int32_t(trigger))
                                : nullptr;
    if (t == nullptr)
        return false;
    *position = t->GetPosition();
    *axis = t->GetAxis();
    return true;
}

const uint8_t* CameraData(const DovResource::THandle& handle, uint32_t* bytes)
{
    const uint8_t* data = handle.GetData();
    if (data == nullptr)
        return nullptr;
    *bytes = handle.GetBytes();
    return data;
}

bool RequestCameraList(BundleResourceRequest* request, uint32_t* status, DovResource::THandle* out)
{
    const bool ok = request->ResetAndAddByName(
        CameraEntityModule::kCameraBundle, CameraEntityModule::kCameraBundleTable,
        CameraEntityModule::kCameraListName, CameraEntityModule::kCameraListType, status, out, 0);
    request->Submit();
    return ok;
}

bool RequestPending(const BundleResourceRequest* request)
{
    return Contract::IsPending(request->state);
}
} // namespace

void CameraEntityModule::InstallDefaultLinks()
{
    ModuleCallLog::Record(kModuleName, "InstallDefaultLinks");
    links.sceneRunning = SceneRunning;
    links.sceneInbox = SceneInbox;
    links.cameraCollision = CameraCollision;
    links.gameWorldEntered = &GameWorldEntered;
    links.localPlayer = LocalPlayer;
    links.cameraTargetCompetitor = CameraTargetCompetitor;
    links.competitorRaceCar = CompetitorRaceCar;
    links.carInVehicleWorld = CarInVehicleWorld;
    links.carVelocity = CarVelocity;
    links.fitToVertical = FitToVertical;
    links.requestCameraList = RequestCameraList;
    links.requestPending = RequestPending;
    context.vehicles.carWorldMatrix = CarMatrix;
    context.vehicles.carVelocity = CarVelocity;
    context.vehicles.frameStep = FrameStep;
    context.vehicles.carVisible = CarVisible;
    context.vehicles.carInVehicleWorld = CarInVehicleWorld;
    context.vehicles.carHalfExtents = CarHalfExtents;
    // The traffic system has no active set yet: the cameras see no traffic until it does.
    context.vehicles.activeTraffic = nullptr;
    context.vehicles.trafficVehicle = nullptr;
    playerCamera.links.localRaceCar = LocalRaceCar;
    playerCamera.links.carMatrix = CarMatrix;
    playerCamera.links.simulationStep = SimulationStep;
    playerCamera.links.triggerPlacement = TriggerPlacement;
    playerCamera.links.cameraData = CameraData;
    playerCamera.links.carActive = CarActive;
    // No race-car record holds the car's data record with its camera set yet: the driving views
    // keep their built-in settings until one does.
    playerCamera.links.carDataRecord = nullptr;
    playerCamera.links.bindingManager = []() -> const DovBinding::BindingManager*
    {
        const GameLogicModuleState* g = GameLogic();
        return g != nullptr ? g->GetBindingManager() : nullptr;
    };
}
