#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "collision/volumes/collision_volume.h"
#include "racecar/car_lamps.h"
#include "racecar/car_part_pose.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_module_posts.h"
#include "racecar/race_car_physics_data.h"
#include "racecar/race_car_support.h"
#include "resource/loader/controller_instance_ref.h"
#include "resource/loader/resource_entry.h"
#include "platform/debug_output.h"

namespace
{
using namespace RaceCarSupport;

// Wheel entity order: front left, front right, rear left, rear right.
constexpr const char* kWheelLocatorNames[RaceCarModule::kWheelsPerCar] = {"FrontLeft", "FrontRight",
                                                                          "RearLeft", "RearRight"};
constexpr float kDegreesToRadians = 0.017453292f;

// The locator's name, read no further than its field.
bool LocatorNameIs(const WheelLocator& locator, const char* name)
{
    return std::strncmp(locator.name, name, WheelLocator::kNameBytes) == 0;
}

// Row r turned about the vertical axis by the angle.
KoMathVPU::Vector4 RotateAboutVertical(const KoMathVPU::Vector4& r, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {r.x * c + r.z * s, r.y, r.z * c - r.x * s, r.w};
}
} // namespace

void RaceCarRecord::OnEnterVehicleWorld(int32_t slot, uint16_t firstSceneId, uint16_t secondSceneId,
                                        const DovResource::THandle& sound, uint8_t localCar,
                                        VoicePool* sirenPool)
{
    vehicleWorldSlot = slot;
    sceneId = firstSceneId;
    sceneId2 = secondSceneId;
    soundData = sound;
    isLocalCar = localCar;
    insideSpecialZone = 0;
    headlights = 1;
    siren = 0;
    hardStopAllowed = 1;
    damageLevel = {};
    damageScalars[0] = damageScalars[1] = 0.0f;
    ownerValue = {};
    for (uint32_t i = 0; i < kDamageZones; ++i)
        deformation[i] = damageZones[i] = {};
    invulnerableTimer = 0.0f;
    invulnerable = 0;
    damageAllowed = 1;
    vulnerableToWrecking = 0;
    invulnerableSent = 0;
    toughness = 1.0f;
    driveState = 0;
    spoiler = airBrake = vents = 0.0f;
    groundPlane = {};
    groundSurface = 0;
    heightAboveGround = 0.0f;
    sirenVoiceWord = sirenPool;
    if (sirenPool != nullptr)
        sirenSound.Start(this, sirenPool, this);
    sirenPattern = 0;
    hornTimer = 0.0f;
    sirenBlip = sirenSilenced = 0;
    engineLoad = 1.0f;
    distanceDriven = 0.0f;
}

void RaceCarModule::ActivateLoadedCars(ModuleCommandBuffer* sceneInbox, float dt)
{
    for (int32_t car = 0; car < kCars; ++car)
    {
        const PendingVehicleChange change = pendingChanges[car];
        if (change.car < 0)
            continue;
        // SetVehicle keeps the change waiting again while the car's load still runs.
        SetVehicle(car, change.vehicleId, 1);
    }
    if (links.updateVehicleAssets != nullptr)
        links.updateVehicleAssets();
    for (int32_t car = 0; car < kCars; ++car)
    {
        RaceCarRecord& r = cars[car];
        if (!r.IsActive() || r.HasModel() || !GetVehicleAssets(car).IsComplete())
            continue;
        if (!ActivateCar(car))
            continue;
        r.vehicleLoadState = RaceCarRecord::kVehicleLoaded;
        RegisterCarInScene(car, sceneInbox, dt);
        RequestInitialState(car);
    }
}

void RaceCarModule::AttachModelControllers(RaceCarRecord& r, const DovResource::THandle& model)
{
    ModelAttachmentList list;
    if (!ModelRecordView::Of(model).Read(kModelAttachmentsAt, list))
        return;
    const ControllerInstanceRef* entries = list.entries.Get();
    // The car holds at most its controller list's worth; data asking for more gets no more.
    const uint32_t count = entries != nullptr ? std::min(list.count, CarControllerSet::kMaxControllers) : 0u;
    for (uint32_t i = 0; i < count; ++i)
    {
        // An entry whose type no registered kind makes adds nothing.
        if (EntityController* c = controllerRegistry.CreateForVehicle(entries[i], &r))
            r.AddController(c);
    }
}

bool RaceCarModule::ActivateCar(int32_t car)
{
    RaceCarRecord* r = GetCarRecord(car);
    const VehicleAssets assets = GetVehicleAssets(car);
    const ModelRecordView model = ModelRecordView::Of(assets.vehicleData);
    if (r == nullptr || model.IsEmpty())
        return false;
    // A model whose pointer words the loader did not fill, or whose counts run past their targets,
    // is never followed: the car stays inactive, and the fault is told once per model.
    if (const char* fault = FindModelRecordFault(assets.vehicleData))
    {
        if (refusedModels[car] != assets.vehicleData.entry.Get())
        {
            refusedModels[car] = assets.vehicleData.entry.Get();
            char line[160];
            std::snprintf(line, sizeof line, "[race cars] car %d: model refused: %s\n", int(car), fault);
            platform::DebugOutput(line);
        }
        return false;
    }
    refusedModels[car] = nullptr;

    // A later locator of the same name wins; a wheel without one stays at the car's origin (as
    // does every wheel of a record too short to hold the locator list).
    int32_t found[kWheelsPerCar] = {-1, -1, -1, -1};
    ModelWheelLocators wheels{};
    model.Read(kModelWheelsAt, wheels);
    const WheelLocator* locators = wheels.locators.Get();
    const uint32_t locatorCount = locators != nullptr ? wheels.count : 0;
    for (uint32_t i = 0; i < locatorCount; ++i)
        for (uint32_t w = 0; w < kWheelsPerCar; ++w)
            if (LocatorNameIs(locators[i], kWheelLocatorNames[w]))
                found[w] = int32_t(i);
    uint32_t partIds[kWheelsPerCar] = {};
    for (uint32_t w = 0; w < kWheelsPerCar; ++w)
    {
        WheelEntity& wheel = *GetWheel(car, w);
        partIds[w] = wheel.GetId();
        wheel.spinRate = 0.0f;
        wheel.mirrored = 0;
        wheel.localMatrix = IdentityMatrix();
        if (found[w] < 0)
            continue;
        const WheelLocator& locator = locators[found[w]];
        wheel.SetMeshes(locator.meshList.Get(), locator.meshCount, locator.mirrorBits);
        KoMathVPU::Matrix44& m = wheel.localMatrix;
        m.rows[0] = {locator.scale.x, 0.0f, 0.0f, 0.0f};
        m.rows[1] = {0.0f, locator.scale.y, 0.0f, 0.0f};
        m.rows[2] = {0.0f, 0.0f, locator.scale.z, 0.0f};
        m.rows[3] = {locator.position.x, locator.position.y, locator.position.z, 1.0f};
        // Wheels on the left are the right-hand wheel turned round.
        if (locator.position.x < 0.0f)
        {
            for (int row = 0; row < 3; ++row)
                m.rows[row] = RotateAboutVertical(m.rows[row], 180.0f * kDegreesToRadians);
            wheel.mirrored = 1;
        }
    }
    r->AttachModel(assets.vehicleData, partIds, kWheelsPerCar);
    // A car placed in the world with its model is drawn, and its driver may take the seat.
    r->Show();
    r->graphicsData = assets.vehicleDataB;
    r->collisionData = assets.vehicleDataC;
    // The physics the vehicle world builds the car from rides in the model resource; the car
    // resolves a copy of its own. A model without it (or with records cut off) leaves the car's
    // creation values.
    ReadVehiclePhysicsData(model.data, model.bytes, GetRaceCarPhysicsBlock(car), &r->vehicleData);

    // The car's scene volume: a box of the collision record's half extents.
    const uint16_t firstSceneId = uint16_t(sceneIdRanges[0] + car);
    const uint16_t secondSceneId = uint16_t(sceneIdRanges[1] + car);
    VX::Scene::CreateVolumeCommand volume;
    const auto* collision = reinterpret_cast<const VehicleCollisionData*>(r->collisionData.GetData());
    VolumeHandle handle{&volume.image.volume};
    handle.SetBox(collision != nullptr ? collision->halfExtents : KoMathVPU::Vector4{});
    volume.handle = firstSceneId;
    volume.kind = 0;
    PostRaceCarCommand(FindSceneCommands(), volume);

    const DovResource::THandle siren = ChooseSirenSound(car, assets.engineBank);
    r->OnEnterVehicleWorld(car, firstSceneId, secondSceneId, assets.engineBank,
                           LocalPlayerRaceCar() == car ? 1 : 0, &poolA);
    r->sirenRecord = r->sirenChoice.Bind(siren);
    // The local car's siren is heard through the first camera's listener, the others' through the
    // audio side's default one.
    const AudioModule* audio = FindAudio();
    static const uint32_t kNoListener[2] = {0, 0};
    const uint32_t* listener = LocalPlayerRaceCar() == car ? CameraListenerWords()
                               : audio != nullptr          ? audio->defaultListener
                                                           : kNoListener;
    r->sirenListener[0] = listener[0];
    r->sirenListener[1] = listener[1];
    // Listener words that name no mixer channel leave the siren on the siren channel of the car's
    // channel set: the player's for the local car, the competitors' for the others.
    if (listener[0] == 0 && listener[1] == 0 && audio != nullptr)
    {
        const MixChannelAccessor siren = SirenChannel(*audio, LocalPlayerRaceCar() == car);
        r->sirenListener[0] = siren.offset;
        r->sirenListener[1] = siren.valid;
    }

    RaceCarRenderState& state = renderStates[car];
    state.variation = RaceCarRenderer::LampVariation(uint32_t(car));
    state.pulseCount = 0;
    state.localRefreshPosition = {};

    AttachModelControllers(*r, assets.vehicleData);
    // The pose moves the model's parts from now on (a model without moving parts unbinds it).
    r->pose.Bind(GetModelPartTable(r->model));
    if (!r->HasColour(r->GetColourId()))
        r->SetColourId(r->FirstColourId());
    if (r->owner != RaceCarRecord::kNoOwner)
    {
        RaceCarPosts::SeatDriverCommand seat;
        seat.kind = r->HasSiren() ? RaceCarPosts::SeatDriverCommand::kSirenEquippedDriver
                                  : RaceCarPosts::SeatDriverCommand::kDriver;
        seat.car = car;
        PostMarked(InboxSlot::Character, seat);
    }
    // The owner is a competitor number; a car of no owner names competitor -1.
    ChangeCompetitorCarCommand ready{};
    ready.head.id = kChangeCompetitorCarCommand;
    ready.competitor = r->owner == RaceCarRecord::kNoOwner ? -1 : int32_t(r->owner);
    ready.car = uint32_t(car);
    PostMarked(InboxSlot::GameLogic, ready);
    return true;
}

void RaceCarModule::RegisterCarInScene(int32_t car, ModuleCommandBuffer* sceneInbox, float dt)
{
    RaceCarRecord* r = GetCarRecord(car);
    if (r == nullptr)
        return;
    r->EnableSceneSync();
    recovery[car].referenceMatrix = r->worldMatrix;

    VX::Scene::AddEntityCommand entity;
    const KoMathVPU::Vector4& p = r->GetPosition();
    entity.bounds = {p.x, p.y, p.z, r->boundingRadius.x};
    entity.entity = uint16_t(r->GetId());
    entity.value = kSceneEntityWord;
    PostRaceCarCommand(sceneInbox, entity);

    VX::Scene::CreateObjectCommand object;
    // The request record the word could name travels in the command itself.
    object.reply = nullptr;
    // The model's root offset is not part of the data read here: the entity's matrix stands.
    object.transform = r->worldMatrix;
    object.object = r->sceneId2;
    object.handle = r->sceneId;
    object.entity = uint16_t(r->GetId());
    PostRaceCarCommand(sceneInbox, object);

    VX::Scene::AddToBroadPhaseCommand broad;
    broad.motion = {r->velocity.x * dt, r->velocity.y * dt, r->velocity.z * dt, r->velocity.w * dt};
    broad.object = r->sceneId2;
    broad.group = 0;
    broad.flags = 4;
    broad.extra = 2;
    PostRaceCarCommand(sceneInbox, broad);

    // A remote player's car asks its owner for its set-up; that message comes with the network
    // exchange of the race cars.
}
