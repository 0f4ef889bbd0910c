// The camera module's links to the modules it reads, through the module directory.
#include <cmath>
#include <cstring>

#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "app/platform/config_file.h"
#include "audio/audio_module.h"
#include "camera/camera_entity_module.h"
#include "collision/queries/scene_module.h"
#include "flow/game_world_entered.h"
#include "gamelogic/game_logic_module.h"
#include "platform/virtual_memory.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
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

void CameraCollisionSet(CameraCollisionView* out)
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

void CarBodyVector(int32_t car, KoMathVPU::Vector4* out)
{
    const VehicleWorldModule* world = ModuleAt<VehicleWorldModule>(HandleSlot::VehicleWorld);
    *out = {};
    if (world != nullptr)
        world->GetCarBodyVector(*out, car);
}

const VehiclePhysicsObject* CarVehicle(int32_t car)
{
    const VehicleWorldModule* world = ModuleAt<VehicleWorldModule>(HandleSlot::VehicleWorld);
    return world != nullptr && car >= 0 && car < 8 ? world->GetCarVehicle(car) : nullptr;
}

// The vehicle's signed speed: its first lane is negative while it backs.
void CarMotionVector(int32_t car, KoMathVPU::Vector4* out)
{
    const VehiclePhysicsObject* v = CarVehicle(car);
    *out = v != nullptr ? v->signedSpeedMph : KoMathVPU::Vector4{};
}

int32_t CarTravelDirection(int32_t car)
{
    const VehicleWorldModule* world = ModuleAt<VehicleWorldModule>(HandleSlot::VehicleWorld);
    return world != nullptr ? world->GetCarTravelDirection(car) : 0;
}

// The chassis box's sides.
bool CarExtents(int32_t car, KoMathVPU::Vector4* first, KoMathVPU::Vector4* second)
{
    const VehiclePhysicsObject* v = CarVehicle(car);
    if (v == nullptr)
        return false;
    *second = v->chassisHalfExtents;
    const KoMathVPU::Vector4& h = v->chassisHalfExtents;
    *first = KoMathVPU::Vector4{-h.x, -h.y, -h.z, -h.w};
    return true;
}

bool WheelGroundContact(int32_t car, int32_t wheel)
{
    const VehiclePhysicsObject* v = CarVehicle(car);
    return v == nullptr || wheel < 0 || wheel >= 4 || v->wheels[wheel].touching != 0;
}

// Seconds with no wheel on the ground.
float AirborneTest(int32_t car)
{
    const VehiclePhysicsObject* v = CarVehicle(car);
    return v != nullptr ? v->airborneTime : 0.0f;
}

// The ground probe's summary: its valid byte and the height above what it found.
bool MotionSummary(int32_t car, uint8_t* flag, float* scalar)
{
    const VehicleWorldModule* world = ModuleAt<VehicleWorldModule>(HandleSlot::VehicleWorld);
    if (world == nullptr)
        return false;
    CarMotionInfo info;
    world->GetCarMotionInfo(&info, car);
    *flag = info.valid;
    *scalar = info.height;
    return true;
}

bool CarActive(int32_t car)
{
    const RaceCarModule* cars = ModuleAt<RaceCarModule>(HandleSlot::RaceCar);
    const Entity* entity = cars != nullptr ? cars->GetCarEntity(car) : nullptr;
    return entity != nullptr && entity->IsActive();
}

// The car entity's data record (its vehicle's own record, which names the car's camera set);
// null without a car or before its vehicle is in.
const DovResource::THandle* CarDataRecord(int32_t car)
{
    const RaceCarModule* cars = ModuleAt<RaceCarModule>(HandleSlot::RaceCar);
    const Entity* entity = cars != nullptr ? cars->GetCarEntity(car) : nullptr;
    return entity != nullptr && !entity->graphicsData.IsNull() ? &entity->graphicsData : nullptr;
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

// The car's boost control value, as game logic gathered it into the car's controls: positive
// while its boost burns; 0 for no such car.
float BoostControl(int32_t car)
{
    const RaceCarModule* cars = ModuleAt<RaceCarModule>(HandleSlot::RaceCar);
    const RaceCarRecord* r = cars != nullptr ? cars->GetCarRecord(car) : nullptr;
    return r != nullptr ? r->controls.extraValue : 0.0f;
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

bool SimulationTime(uint64_t* us)
{
    SystemModule* system = ModuleAt<SystemModule>(HandleSlot::System);
    const GameClock* clock = system != nullptr ? system->GetSimClock() : nullptr;
    if (clock == nullptr)
        return false;
    *us = clock->timeUs;
    return true;
}

bool CutscenePlaying(bool* playing)
{
    const GameLogicModuleState* g = GameLogic();
    if (g == nullptr || g->GetCutsceneManager() == nullptr)
        return false;
    *playing = g->IsCutsceneRunning();
    return true;
}

float FrameStep()
{
    float dt = 0.0f;
    return SimulationStep(&dt) ? dt : 0.0f;
}

int32_t CarEntityId(int32_t car)
{
    const RaceCarModule* cars = ModuleAt<RaceCarModule>(HandleSlot::RaceCar);
    const Entity* entity = cars != nullptr ? cars->GetCarEntity(car) : nullptr;
    return entity != nullptr ? int32_t(entity->id) : -1;
}

// The car's speed in miles per hour in every lane, from its vehicle's velocity.
void CarSpeedVector(int32_t car, KoMathVPU::Vector4* out)
{
    constexpr float kMilesPerHourPerMetrePerSecond = 2.2369363f;
    KoMathVPU::Vector4 v{};
    CarVelocity(car, &v);
    const float mph = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * kMilesPerHourPerMetrePerSecond;
    *out = {mph, mph, mph, mph};
}

// The impact strengths of the car's contacts of this step: its race-car contacts, its other
// contacts with the other entity's type, and its touch of the static world.
void CarImpacts(int32_t car, CameraCarImpacts* out)
{
    *out = CameraCarImpacts{};
    const VehicleWorldModule* world = ModuleAt<VehicleWorldModule>(HandleSlot::VehicleWorld);
    if (world == nullptr)
        return;
    const VehicleContactLists& lists = world->contactLists;
    if (lists.raceCarTable.IsAllocated())
    {
        const RaceCarContactRecord* extended = lists.GetCarExtendedContacts(car);
        const uint32_t n = extended != nullptr ? lists.GetCarExtendedContactCount(car) : 0;
        for (uint32_t i = 0; i < n && out->extendedCount < CameraCarImpacts::kMost; ++i)
            out->extended[out->extendedCount++] = extended[i].contact.normals.w;
    }
    if (lists.vehicleTable.IsAllocated())
    {
        const VehicleContactRecord* contacts = lists.GetCarContacts(car);
        const uint32_t n = contacts != nullptr ? lists.GetCarContactCount(car) : 0;
        for (uint32_t i = 0; i < n && out->contactCount < CameraCarImpacts::kMost; ++i)
        {
            out->contacts[out->contactCount] = contacts[i].normals.w;
            out->contactEntityType[out->contactCount++] = GetEntityType(contacts[i].otherEntityId);
        }
    }
    const CollisionAnalyzer& analyzer = world->collisionAnalyzer;
    if (world->IsVehicleInSet(car) && analyzer.carWorldContacts != nullptr)
    {
        out->worldCollision = 1;
        out->worldImpulse = analyzer.carWorldContacts[car].normal.w;
    }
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

// The authored camera's clock: the simulation step alone, while the clock runs.
bool ClockStep(float* step)
{
    SystemModule* system = ModuleAt<SystemModule>(HandleSlot::System);
    const GameClock* clock = system != nullptr ? system->GetSimClock() : nullptr;
    if (clock == nullptr || clock->running == 0)
        return false;
    *step = clock->step;
    return true;
}

// The cinematic library's heap: one low block, taken on first use and kept for the process (the
// takes' 32-bit links need it below 2 GiB).
bool TakLibraryMemory(void** base, uint32_t* bytes)
{
    constexpr uint32_t kTakLibraryBytes = 8u << 20;
    static void* block = platform::AllocateLow(kTakLibraryBytes);
    *base = block;
    *bytes = kTakLibraryBytes;
    return block != nullptr;
}

const DovViewModels::CutsceneManager* Cutscenes()
{
    const GameLogicModuleState* g = GameLogic();
    return g != nullptr ? g->GetCutsceneManager() : nullptr;
}

const ControllerState* Controller(uint32_t slot)
{
    const PeripheralsModule* peripherals = ModuleAt<PeripheralsModule>(HandleSlot::Peripherals);
    return peripherals != nullptr ? peripherals->GetControllerState(slot) : nullptr;
}

// The controller slot the players module keeps for game logic's local player.
const ControllerState* LocalController()
{
    const int32_t local = LocalPlayer();
    const VX::Player::PlayerModule* players =
        local != -1 ? ModuleAt<VX::Player::PlayerModule>(HandleSlot::Player) : nullptr;
    const VX::Player::LocalPlayer* record = players != nullptr ? players->GetLocalPlayer(local) : nullptr;
    return record != nullptr && record->controllerIndex >= 0 ? Controller(uint32_t(record->controllerIndex)) : nullptr;
}

// The local player's look stick, its camera rotation actions: right, left, up and down.
bool LookAxes(KoMathVPU::Vector4* out)
{
    const ControllerState* c = LocalController();
    if (c == nullptr)
        return false;
    *out = {c->actions[kActionRotateCameraRight].value, c->actions[kActionRotateCameraLeft].value,
            c->actions[kActionRotateCameraUp].value, c->actions[kActionRotateCameraDown].value};
    return true;
}

// The game modes' paint map with its import table; none until it is loaded.
bool PaintMap(const WorldPaintMap** map, uint32_t* mapBytes, const ResourceImportTable** imports, uint32_t* importCount)
{
    const GameLogicModuleState* g = GameLogic();
    thread_local LoadedPaintMap loaded;
    if (g == nullptr || !g->ReadPaintMap(loaded))
        return false;
    *map = loaded.map;
    *mapBytes = loaded.mapBytes;
    *imports = &loaded.table;
    *importCount = loaded.tableCount;
    return true;
}

uint32_t CarSelectMode()
{
    const GameLogicModuleState* g = GameLogic();
    return g != nullptr ? g->GetCarSelectMode() : 0;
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
    links.cameraCollision = CameraCollisionSet;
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
    context.vehicles.carVector = CarSpeedVector;
    context.vehicles.simulationStep = SimulationStep;
    context.vehicles.carActive = CarActive;
    context.vehicles.carEntityId = CarEntityId;
    context.vehicles.localPlayerCar = LocalRaceCar;
    context.vehicles.carImpacts = CarImpacts;
    context.vehicles.cutscenePlaying = CutscenePlaying;
    context.vehicles.simulationTime = SimulationTime;
    // The vehicles publish no scalar for the hand-held wobble yet: the chase view divides by 1.
    context.vehicles.carVehicleScalar = nullptr;
    // The chase view's turn rate: the body and motion vectors are published; the model vector is
    // not yet, and reads as zero.
    context.vehicles.carBodyVector = CarBodyVector;
    context.vehicles.carMotionVector = CarMotionVector;
    context.vehicles.carModelVector = nullptr;
    context.vehicles.travelDirection = CarTravelDirection;
    context.vehicles.carExtents = CarExtents;
    context.vehicles.wheelGroundContact = WheelGroundContact;
    context.vehicles.airborneTest = AirborneTest;
    context.vehicles.motionSummary = MotionSummary;
    // The vehicles publish no second rumble value per wheel and no further vector yet: the chase
    // view feels no road rumble and takes the look-ahead's base rates until they do.
    context.vehicles.wheelRumble = nullptr;
    context.vehicles.carFurtherVector = nullptr;
    // The vehicles publish no body tilt, wheel suspension or scrape event: the in-car views read
    // no tilt, no bounce and no scrape until they do.
    context.vehicles.boostControl = BoostControl;
    context.vehicles.bodyTilt = nullptr;
    context.vehicles.wheelSuspension = nullptr;
    context.vehicles.scrapeEvent = nullptr;
    context.vehicles.lookAxes = LookAxes;
    // The traffic sits above the cameras: the application links its vehicles in.
    context.vehicles.activeTraffic = nullptr;
    context.vehicles.trafficVehicle = nullptr;
    playerCamera.links.localRaceCar = LocalRaceCar;
    playerCamera.links.carMatrix = CarMatrix;
    playerCamera.links.simulationStep = SimulationStep;
    playerCamera.links.triggerPlacement = TriggerPlacement;
    playerCamera.links.cameraData = CameraData;
    playerCamera.links.carActive = CarActive;
    playerCamera.links.carDataRecord = CarDataRecord;
    playerCamera.links.clockStep = ClockStep;
    playerCamera.links.gameClockTime = [](uint64_t* us)
    {
        SystemModule* system = ModuleAt<SystemModule>(HandleSlot::System);
        const GameClock* clock = system != nullptr ? system->GetGameClock() : nullptr;
        if (clock == nullptr)
            return false;
        *us = clock->timeUs;
        return true;
    };
    playerCamera.links.gameClockStep = [](float* dt)
    {
        SystemModule* system = ModuleAt<SystemModule>(HandleSlot::System);
        const GameClock* clock = system != nullptr ? system->GetGameClock() : nullptr;
        if (clock == nullptr)
            return false;
        *dt = clock->step * clock->scale;
        return true;
    };
    playerCamera.links.controller = Controller;
    playerCamera.links.localController = LocalController;
    playerCamera.links.carSelectMode = CarSelectMode;
    // The vehicles publish no reference vector and no sub-model values yet: the photo probes and
    // the car-select orbit centre on the car's origin and the second view rises by nothing until
    // they do.
    context.vehicles.carReferenceVector = nullptr;
    context.vehicles.carSubModelValue = nullptr;
    playerCamera.links.libraryMemory = TakLibraryMemory;
    playerCamera.links.cutscenes = Cutscenes;
    playerCamera.links.paintMap = PaintMap;
    playerCamera.links.queryBuffer = []() -> VX::Scene::SceneQueryBuffer*
    {
        return SceneRunning() ? static_cast<VX::Scene::SceneQueryBuffer*>(
                                    GetModuleDirectory().GetInboxSlot(InboxSlot::SceneLists))
                              : nullptr;
    };
    playerCamera.links.sceneOutput = []() -> const VX::Scene::SceneOutput*
    {
        const VX::Scene::SceneModule* scene = ModuleAt<VX::Scene::SceneModule>(HandleSlot::Scene);
        return scene != nullptr && scene->IsRunning() ? &scene->output : nullptr;
    };
    playerCamera.links.bindingManager = []() -> const DovBinding::BindingManager*
    {
        const GameLogicModuleState* g = GameLogic();
        return g != nullptr ? g->GetBindingManager() : nullptr;
    };
    // The player camera was initialised with the module, before these links existed.
    playerCamera.ShareLinks();
    // The authored camera hands them on to its take player, which starts the take library with
    // the library's memory.
    playerCamera.tak.Initialise(&context);
}

CameraAudioSets& GetCameraAudioSets()
{
    static CameraAudioSets s_unpublished;
    AudioModule* audio = FindModule<AudioModule>(HandleSlot::Audio);
    return audio != nullptr ? audio->cameraAudioSets : s_unpublished;
}
