/*
 * Runs the race cars from spawning to removal and ties them to the scene, the vehicle world,
 * audio, rumble and the network. Prepare and LoadData are step machines that are called again
 * until they return true. In a frame, PreSceneUpdate takes in messages and commands and posts the
 * cars to the scene, PostSceneUpdate reads the scene's results, and PostVehicleUpdate takes the
 * vehicles' state and drives rumble, sound, poses and sending. These steps share the cars array,
 * whose index is the car number used in commands and links. Other systems are reached by posted
 * commands or by function pointers in links, many of which may be null.
 */
#include "racecar/race_car_module.h"
#include "racecar/race_car_messages.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "collision/volumes/scene_commands.h"
#include "collision/volumes/scene_queries.h"
#include "graphics/render_interface_module.h"
#include "network/network_module.h"
#include "platform/debug_output.h"
#include "player/system_module.h"
#include "racecar/race_car_module_posts.h"
#include "racecar/race_car_support.h"
#include "racecar/vehicle_controller_types.h"
#include "racecar/vehicle_world_commands.h"
#include "resource/loader/loader_messages.h"
#include "resource/vastrel_definition.h"

namespace
{
constexpr const char* kModuleName = "RaceCar";
using namespace RaceCarSupport;
} // namespace

// Puts the record into the state of an empty car. CreateCar runs this again on a slot that was
// used before, so a field added to the record must be reset here, in Entity::Construct or in
// Reset, or the next car inherits the old value.
void RaceCarRecord::Construct(uint32_t entityId)
{
    Entity::Construct(kEntityType, entityId);
    paint[0] = {0.0f, 0.0f, 0.0f, 1.0f};
    paint[2] = {0.0f, 0.0f, 0.0f, 1.0f};
    damageLevel = {};
    damageScalars[0] = damageScalars[1] = 0.0f;
    for (KoMathVPU::Vector4& zone : damageZones)
        zone = {};
    // Without an owner the car takes its controls from the car-select screen, and steps that ask
    // about a competitor skip it. The -1 in the two fields below means none, since 0 is a real
    // index.
    owner = kNoOwner;
    vehicleWorldSlot = -1;
    driverCharacter = -1;
    shown = 0;
    driverOffset = {};
    driverTravelDirection = -1;
    engineState = kEngineOff;
    vehicleLoadState = kNoVehicle;
    controlFlag = 0;
    headlights = 1;
    siren = 0;
    sirenPattern = 0;
    sirenSound.Construct();
    sirenSound.Init();
    sirenVoiceWord = nullptr;
    vulnerableToWrecking = 0;
    damageAllowed = 1;
    invulnerable = 0;
    invulnerableSent = 0;
    invulnerableTimer = 0.0f;
    driveState = 0;
    toughness = 1.0f;
    spoiler = airBrake = vents = 0.0f;
    hardStopAllowed = 1;
    modelNumber = 0;
    startMode = 0;
    controls.Reset();
    vehicleData = RaceCarVehicleData();
}

void RaceCarModule::Construct()
{
    ModuleCallLog::Record(kModuleName, "Construct");
    lifecycleState = dataLoadState = shutdownState = 0;
    irReverb.Construct();
    audioEnvironment = AudioEnvironment{};
    vehicleListData = DovResource::THandle();

    EntityTable& table = GetEntityTable();
    entityBlock = table.TakeIdBlock(kEntityIds);
    // One id block serves wheels first and cars after: wheel i gets first + i and car c gets first
    // + kWheels + c. Without a block, first becomes EntityTable::kIds and nothing is registered
    // below, so a lookup by these ids is not set up.
    const uint32_t first = entityBlock != nullptr ? entityBlock->firstId : EntityTable::kIds;
    VehicleControllerTypes::Build(controllerRegistry, VehicleControllerTypes::FindControllerHeap());
    for (uint32_t i = 0; i < kWheels; ++i)
        wheels[i].Construct(first + i);
    for (int32_t car = 0; car < kCars; ++car)
    {
        cars[car].Construct(first + kWheels + uint32_t(car));
        cars[car].module = this;
        cars[car].voicePool = &poolA;
        cars[car].SetControllerRegistry(&controllerRegistry);
        cars[car].insideSpecialZone = 0;
        recovery[car] = CarRecovery();
        renderStates[car] = RaceCarRenderState();
        transformRecords[car] = CarTransformRecord();
    }

    // A constant seed, so the ring starts from the same state each time the module is constructed.
    randomRing.Reset(kRandomSeed);

    if (entityBlock != nullptr)
    {
        // Wheels and then cars are registered between the Begin and End calls, in the same order
        // as their ids.
        table.BeginRegistration(entityBlock);
        for (WheelEntity& wheel : wheels)
            table.Register(static_cast<EntityHead*>(&wheel));
        for (RaceCarRecord& record : cars)
            table.Register(static_cast<EntityHead*>(&record));
        table.EndRegistration();
    }
    // The id of car 0, not of the block's first wheel. GetCarEntity adds the car number to it.
    baseEntityId = first + kWheels;

    poolA.InitForBank(kBankA);
    poolB.InitForBank(kBankB);
    poolC.InitForBank(kBankC);
    for (ForceFeedbackPlayer& player : forceFeedback)
        player.Init(0);
    rumbleList = DovResource::THandle();
    rumble = RumbleState();
    inCarLamps[0] = {{0.0f, 0.2f, 0.0f, 0.0f}, {1.11f, 0.45f, 1.11f, 1.11f}, 54.0f, 0.4f};
    inCarLamps[1] = {{0.0f, 0.2f, 0.0f, 0.0f}, {1.11f, 0.45f, 1.11f, 1.11f}, 52.7f, 0.4f};
    localRumbleEnabled = 0;
    metalSoundCounter = 0;
    positionalVoice = 0;
    for (PendingVehicleChange& change : pendingChanges)
        change = PendingVehicleChange();
    // -1 stands for no car in both tables, because 0 would name the first one.
    std::fill(std::begin(watchedCarBySlot), std::end(watchedCarBySlot), -1);
    std::fill(std::begin(acknowledgedTargetBySlot), std::end(acknowledgedTargetBySlot), -1);
    lightDirection = {0.282f, -1.0f, 0.189f, 0.0f};
    lightingEnabled = 1;
    ambientColour = {0.07f, 0.07f, 0.07f, 0.0f};
}

// Runs as many steps as it can in one call, and lifecycleState remembers where to go on. Step 2 is
// the one that waits: while a sound bank is still loading the call returns false, and the next
// call enters at step 2 without registering messages or voices again.
bool RaceCarModule::Prepare()
{
    ModuleCallLog::Record(kModuleName, "Prepare", lifecycleState);
    switch (lifecycleState)
    {
    case 0:
        RaceCarMessageRegistry::Register();
        lifecycleState = 1;
        [[fallthrough]];
    case 1:
    {
        // One pointer table serves three pools: the A voices first, then B, then C. Each SetVoices
        // call below takes the slice that begins where the previous pool's voices end, so the
        // offsets and the fill order must stay in step.
        for (uint32_t i = 0; i < kVoicesA; ++i)
            voicePointers[i] = &voicesA[i];
        for (uint32_t i = 0; i < kVoicesB; ++i)
            voicePointers[kVoicesA + i] = &voicesB[i];
        for (uint32_t i = 0; i < kVoicesC; ++i)
            voicePointers[kVoicesA + kVoicesB + i] = &voicesC[i];
        poolA.SetVoices(&voicePointers[0], kVoicesA, true);
        poolB.SetVoices(&voicePointers[kVoicesA], kVoicesB, false);
        poolC.SetVoices(&voicePointers[kVoicesA + kVoicesB], kVoicesC, false);
        ModuleCommandBuffer* audio = FindInbox(InboxSlot::Audio);
        if (audio != nullptr)
        {
            RaceCarPosting posting(audio);
            AudioModule::PostRegisterVoiceSet(*audio, 1, 0, kBankC, kVoicesC, "Race Car Collision");
            AudioModule::PostRegisterVoiceSet(*audio, 0, 0, kBankA, kVoicesA, "RaceCarEntity");
            AudioModule::PostRegisterVoiceSet(*audio, 1, 0, kBankB, kVoicesB, "Race Car Wind");
        }
        lifecycleState = 2;
        [[fallthrough]];
    }
    case 2:
    {
        // No voice is reserved until all three banks are loaded. Returning here leaves
        // lifecycleState at 2, so the check can repeat each call without reserving a voice twice.
        const AudioModule* audio = FindAudio();
        if (audio == nullptr || !poolC.IsBankLoaded(audio->Graph()) || !poolA.IsBankLoaded(audio->Graph()) ||
            !poolB.IsBankLoaded(audio->Graph()))
            return false;
        positionalVoice = 0;
        // The first wind holder plays on the race-car pool, the second on the wind bank, which
        // has room for its four voices; pool A's other two stay free for the one-shot sounds.
        for (uint32_t i = 0; i < kFirstWindVoices; ++i)
            windVoices[i] = poolA.ReserveVoice();
        for (uint32_t i = kFirstWindVoices; i < kWindVoices; ++i)
            windVoices[i] = poolB.ReserveVoice();
        BindWindVoices();
        irReverb.Prepare(FindInbox(InboxSlot::Audio));
        lifecycleState = 3;
        [[fallthrough]];
    }
    case 3:
        for (ForceFeedbackPlayer& player : forceFeedback)
        {
            // Each player needs its effect reader before ResetAll brings it to a known state.
            player.effectData = links.readForceFeedbackEffect;
            player.ResetAll();
        }
        lifecycleState = 4;
        [[fallthrough]];
    case 4:
        if (VX::Scene::SceneCommandBuffer* scene = FindSceneCommands())
        {
            // Claims eight volume handles and eight object numbers by moving the scene's counters
            // on. If nextVolumeHandle is 40, the cars own 40 to 47 and the next user starts at 48.
            // The ranges keep only the first number, in 16 bits.
            RaceCarPosting posting(scene);
            sceneIdRanges[0] = uint16_t(scene->nextVolumeHandle);
            scene->nextVolumeHandle += 8;
            sceneIdRanges[1] = uint16_t(scene->nextObjectNumber);
            scene->nextObjectNumber += 8;
        }
        lifecycleState = 5;
        [[fallthrough]];
    case 5:
        // Clears the shutdown step as well, so that a later Shutdown does its work again after the
        // module has been prepared.
        shutdownState = 0;
        lifecycleState = kRunning;
        [[fallthrough]];
    case kRunning:
        return true;
    default:
        return false;
    }
}

// Loads the shared data in sequence: from step 1 on, odd steps submit and even steps wait. The
// request objects are used again by later steps, so a step may not submit before the wait in front
// of it has ended. PreSceneUpdate calls this each frame and does nothing further until it returns
// true.
bool RaceCarModule::LoadData()
{
    // A request that finished without its data is reported once and waited on for good: the
    // cars never run on a missing list.
    auto waitFor = [this](const Contract& request, bool failed)
    {
        // The pending test must come first. While a load is running its handle is still null, and
        // that would look like a failure.
        if (Contract::IsPending(request.state))
            return false;
        if (failed)
        {
            // Remembers the step whose failure was printed. The wait is repeated every frame, so
            // without this the same line would fill the output.
            if (reportedLoadFailure != dataLoadState)
                platform::DebugOutput("RaceCarModule: a shared race-car data request failed; waiting\n");
            reportedLoadFailure = dataLoadState;
            return false;
        }
        return true;
    };
    switch (dataLoadState)
    {
    case 0:
    case 1:
        // The handle is emptied before the request goes out. After the request ends, a handle that
        // is still null is what tells the wait step that the load failed.
        vehicleListData = DovResource::THandle();
        dataRequest.ResetAndAddByName("Vehicles/VehicleList.bundle", 13, "VornexVehicleList", 13, &dataStatus,
                                      &vehicleListData, 0);
        dataRequest.Submit();
        dataLoadState = 2;
        [[fallthrough]];
    case 2:
        if (!waitFor(dataRequest, vehicleListData.IsNull()))
            return false;
        vehicleList.AddList(vehicleListData);
        // Its manufacturer table is the set's: the car-select screen finds the pictures there.
        vehicleList.SetManufacturers(vehicleListData);
        dataLoadState = 3;
        [[fallthrough]];
    case 3:
        metalCarSounds = DovResource::THandle();
        dataRequest.ResetAndAddByNumber("Sound/MetalCar.bndl", 6, 248001, 0, 0, 6, &dataStatus,
                                        &metalCarSounds, 0);
        dataRequest.Submit();
        // The textures are judged by this status and not by their handle, so it is cleared before
        // the request. A finished status from an earlier load would otherwise pass as the result
        // of this one.
        textureStatus = 0;
        textureRequest.ResetAndAdd("Vehicles/VEHICLETEX.BIN", 5, 0, 0, 5, &textureStatus, &vehicleTextures,
                                   0);
        textureRequest.Submit();
        dataLoadState = 4;
        [[fallthrough]];
    case 4:
        // Both loads of step 3 must be in before the next step, since dataRequest is submitted
        // again in step 9.
        if (!waitFor(dataRequest, metalCarSounds.IsNull()) ||
            !waitFor(textureRequest, textureStatus != LoadStatusDone))
            return false;
        dataLoadState = 5;
        [[fallthrough]];
    case 5:
        audioData[0] = DovResource::THandle();
        acquireRequest.ResetAndAddByNumber(265268, 6, &audioData[0], 0, 0);
        acquireRequest.Submit();
        dataLoadState = 6;
        [[fallthrough]];
    case 6:
        if (!waitFor(acquireRequest, audioData[0].IsNull()))
            return false;
        dataLoadState = 7;
        [[fallthrough]];
    case 7:
        audioData[1] = DovResource::THandle();
        acquireRequest.ResetAndAddByNumber(265266, 6, &audioData[1], 0, 0);
        acquireRequest.Submit();
        dataLoadState = 8;
        [[fallthrough]];
    case 8:
        if (!waitFor(acquireRequest, audioData[1].IsNull()))
            return false;
        dataLoadState = 9;
        [[fallthrough]];
    case 9:
        speedSounds = DovResource::THandle();
        dataRequest.ResetAndAddByNumber("SOUND/SPEEDSOUNDS.BNDL", 6, speedSoundsNumber, 0, 0, 6, &dataStatus,
                                        &speedSounds, 0);
        dataRequest.Submit();
        dataLoadState = 10;
        [[fallthrough]];
    case 10:
        if (!waitFor(dataRequest, speedSounds.IsNull()))
            return false;
        dataLoadState = 11;
        [[fallthrough]];
    case 11:
        waveData = DovResource::THandle();
        dataRequest.ResetAndAddByNumber("VEHICLES\\WAVES.BNDL", 6, 265668, 0, 0, 6, &dataStatus, &waveData,
                                        0);
        dataRequest.Submit();
        dataLoadState = 12;
        [[fallthrough]];
    case 12:
        if (!waitFor(dataRequest, waveData.IsNull()))
            return false;
        dataLoadState = 13;
        [[fallthrough]];
    case 13:
        rumbleList = DovResource::THandle();
        dataRequest.ResetAndAddByNumber("VEHICLES/RUMBLELIST.BIN", 5, 261148, 0, 0, 5, &dataStatus,
                                        &rumbleList, 0);
        dataRequest.Submit();
        dataLoadState = 14;
        [[fallthrough]];
    case 14:
        if (!waitFor(dataRequest, rumbleList.IsNull()))
            return false;
        dataLoadState = kDataLoaded;
        [[fallthrough]];
    case kDataLoaded:
        return true;
    default:
        return false;
    }
}

// Finishes in one call. The step counter makes further calls return true without restarting the
// force feedback players, until Prepare sets the counter back to 0.
bool RaceCarModule::Shutdown()
{
    ModuleCallLog::Record(kModuleName, "Shutdown");
    switch (shutdownState)
    {
    case 0:
    case 1:
        for (ForceFeedbackPlayer& player : forceFeedback)
            player.RestartAll();
        shutdownState = 2;
        [[fallthrough]];
    case 2:
        return true;
    default:
        return false;
    }
}

void RaceCarModule::Release()
{
    ModuleCallLog::Record(kModuleName, "Release");
    for (RaceCarRecord& record : cars)
        record.Release();
    for (WheelEntity& wheel : wheels)
        wheel.Release();
    vehicleList.Release();
    if (links.resetVehicleAssets != nullptr)
        links.resetVehicleAssets();
    for (ForceFeedbackPlayer& player : forceFeedback)
        player.ClearAll();
}

// Gives an empty result for a bad car number, a missing link or a refusal. On a refusal it returns
// a fresh object, because the link may have filled part of the one it was handed.
VehicleAssets RaceCarModule::GetVehicleAssets(int32_t car) const
{
    VehicleAssets assets;
    if (!IsCarIndex(car) || links.getVehicleAssets == nullptr ||
        !links.getVehicleAssets(uint32_t(car), assets))
        return VehicleAssets();
    return assets;
}

// Looks the car up by id in the entity table instead of pointing into the cars array. The type is
// compared before the cast down to Entity, so an id held by another kind of entity gives null.
Entity* RaceCarModule::GetCarEntity(int32_t car) const
{
    if (!IsCarIndex(car))
        return nullptr;
    auto* head = static_cast<EntityHead*>(GetEntityById(baseEntityId + uint32_t(car)));
    return head != nullptr && head->GetType() == RaceCarRecord::kEntityType ? static_cast<Entity*>(head)
                                                                            : nullptr;
}

// Three state flags must be set: flag 0, which UpdateAiCarRange writes for AI cars, and flags 1
// and 2, which PostSceneUpdate writes. With 0b111 the count is 3 and the car is ready; with 0b110,
// an AI car out of range, it is 2.
bool RaceCarModule::IsCarFullyReady(int32_t car) const
{
    if (!IsCarIndex(car))
        return false;
    const RaceCarRecord& r = cars[car];
    return std::popcount(r.stateFlags) == 3 && r.HasModel() && r.IsActive();
}

// Checks the index but not whether the car is active, so an empty slot answers with the last
// position stored there. When the index is bad, out is left as it was.
bool RaceCarModule::GetCarPosition(KoMathVPU::Vector4& out, int32_t car) const
{
    if (!IsCarIndex(car))
        return false;
    out = cars[car].worldMatrix.rows[3];
    return true;
}

bool RaceCarModule::GetCarForwardAxis(KoMathVPU::Vector4& out, int32_t car) const
{
    if (!IsCarIndex(car))
        return false;
    // Row 2 of the world matrix is the car's forward direction, as LookAtBasis builds it, and row
    // 3 is its position.
    out = cars[car].worldMatrix.rows[2];
    return true;
}

namespace
{
using namespace RaceCarCommands;

// The payload as its command type when the record is long enough to hold it.
template <class Command> bool ReadRaceCarCommand(const void* data, uint32_t size, Command& out)
{
    // A record longer than the command is accepted and the rest ignored; a shorter one leaves out
    // untouched. The bytes are copied and not cast, so the payload needs no particular alignment.
    if (size < sizeof(Command))
        return false;
    std::memcpy(&out, data, sizeof(Command));
    return true;
}
} // namespace

void RaceCarModule::ProcessCommands(ModuleCommandBuffer& inbox)
{
    // The module's published handle reads busy while the commands run.
    uint8_t spareFlags = 0;
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    // The directory's flags are used only when its entry is this very module. Otherwise a local
    // byte takes the marks and no one else sees them.
    uint8_t& ownerFlags = handle != nullptr && handle->module == this ? handle->flags : spareFlags;
    inbox.Drain(
        ownerFlags,
        [this](uint32_t id, const void* data, uint32_t size)
        {
            // Car numbers come from whoever posted the command. Each case therefore tests the
            // index or the returned record before it touches a car, or passes the number to a
            // method that does so.
            auto record = [this](int32_t car) { return GetCarRecord(car); };
            switch (id)
            {
            case kSpawnVehicle:
            {
                SpawnVehicleCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    CreateCar(c);
                break;
            }
            case kRemoveCar:
            {
                CarCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    RemoveCar(c.car);
                break;
            }
            case kPlaceCarMoving:
            {
                PlaceCarMovingCommand c;
                if (!ReadRaceCarCommand(data, size, c) || !IsCarIndex(c.car))
                    break;
                const KoMathVPU::Matrix44 pose = LookAtBasis(c.position, c.forward);
                const float speed = c.speedInMph != 0 ? c.speed * kMphToMetresPerSecond : c.speed;
                // Row 2 of the pose is the unit forward vector, so the car moves the way it faces
                // at the given speed.
                const KoMathVPU::Vector4& at = pose.rows[2];
                PlaceCar(c.car, pose, {at.x * speed, at.y * speed, at.z * speed, 0.0f}, c.placementFlag);
                break;
            }
            case kPlaceCarWithVelocity:
            {
                PlaceCarWithVelocityCommand c;
                if (!ReadRaceCarCommand(data, size, c) || !IsCarIndex(c.car))
                    break;
                const float speed = c.speedInMph != 0 ? c.speed * kMphToMetresPerSecond : c.speed;
                // The direction of travel comes apart from the placement here, so a car can be set
                // down sliding sideways or backwards.
                const KoMathVPU::Vector4 d = c.Direction();
                PlaceCar(c.car, c.placement, {d.x * speed, d.y * speed, d.z * speed, d.w * speed},
                         c.placementFlag);
                break;
            }
            case kSetCarPoseFromSamples:
            {
                RaceCarCommands::SetCarPoseFromSamplesCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    SetCarPoseFromSamples(c);
                break;
            }
            case kReplaceCar:
            {
                ReplaceCarCommand c;
                if (!ReadRaceCarCommand(data, size, c) || !IsCarIndex(c.car))
                    break;
                // The engine is switched off before PlaceCar, which reads the engine state. With
                // no velocity either, the car counts as standing still.
                cars[c.car].engineState = RaceCarRecord::kEngineOff;
                const KoMathVPU::Matrix44 pose = LookAtBasis(c.position, c.forward);
                // Changing the vehicle comes before placing the car. When SetVehicle removes the
                // old model, Reset sets the slot to -1, so PlaceCar then stores the pose in the
                // record and leaves the old vehicle alone.
                SetVehicle(c.car, c.vehicleId, c.stream);
                PlaceCar(c.car, pose, {}, 0);
                break;
            }
            case kSetSirenState:
            {
                SetSirenStateCommand c;
                if (!ReadRaceCarCommand(data, size, c))
                    break;
                RaceCarRecord* r = record(c.car);
                // HasSiren reads a byte of the graphics data, so a car without a model is turned
                // away first. The pattern becomes 1 for the second siren and 0 for the first.
                if (r == nullptr || !r->HasModel() || !r->HasSiren())
                    break;
                r->siren = c.sirenOn;
                r->sirenPattern = c.secondSiren != 0 ? 1 : 0;
                break;
            }
            case kResetCarDamageLevel:
            {
                CarCommand c;
                if (!ReadRaceCarCommand(data, size, c))
                    break;
                ResetCarDamage(c.car);
                // The damage is reset here first and the others are told afterwards. The mask 0xFF
                // addresses all eight slots, one bit each.
                if (IsLocalCarOnline(c.car))
                    SendNetworkMessage(ResetRaceCarDamageRequestMessage(), 0xFF);
                break;
            }
            case kSetHardStopAllowed:
            {
                CarByteCommand c;
                if (!ReadRaceCarCommand(data, size, c))
                    break;
                RaceCarRecord* r = record(c.car);
                if (r == nullptr)
                    break;
                // The record keeps its own copy of the value, and the vehicle world gets the same
                // value by command.
                r->hardStopAllowed = c.value;
                VehicleWorldCommands::SetHardStopAllowedCommand post;
                post.value = c.value;
                post.car = c.car;
                PostMarked(InboxSlot::VehicleWorld, post);
                break;
            }
            case kStopPositionalSound:
                StopPositionalSound();
                break;
            case kPlayCarImpact:
            {
                PlayCarImpactCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    PlayCarImpact(c);
                break;
            }
            case kStopCarSounds:
            {
                CarCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    StopCarSounds(c.car);
                break;
            }
            case kPlayCarImpactSound:
            {
                PlayCarImpactSoundCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    PlayCarImpactSound(c);
                break;
            }
            case kStartPositionalSound:
            {
                StartPositionalSoundCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    StartPositionalSound(c);
                break;
            }
            case kPlayNextMetalSound:
                PlayNextMetalSound();
                break;
            case kChangeRaceCar:
            {
                ChangeRaceCarCommand c;
                // Asking for the vehicle the car already has does nothing. Loading the same
                // vehicle afresh is the task of kReloadCarVehicle.
                if (ReadRaceCarCommand(data, size, c))
                    if (RaceCarRecord* r = record(c.car); r != nullptr && r->GetModelId() != c.vehicleId)
                        SetVehicle(c.car, c.vehicleId, c.stream);
                break;
            }
            case kSetDriverCharacter:
            {
                CarWordCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    if (RaceCarRecord* r = record(c.car))
                        r->driverCharacter = int32_t(c.value);
                break;
            }
            case kEnableLocalRaceCarRumble:
            {
                EnableLocalRaceCarRumbleCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    localRumbleEnabled = c.flag != 0 ? 1 : 0;
                break;
            }
            case kSetCarColour:
            {
                CarWordCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    if (RaceCarRecord* r = record(c.car))
                        r->SetColourId(c.value);
                break;
            }
            case kNextCarColour:
            {
                CarCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    if (RaceCarRecord* r = record(c.car))
                        r->NextColour();
                break;
            }
            case kSetEngineState:
            {
                CarByteCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    if (RaceCarRecord* r = record(c.car))
                        r->engineState =
                            c.value != 0 ? RaceCarRecord::kEngineRunning : RaceCarRecord::kEngineOff;
                break;
            }
            case kSetCarControlFlag:
            {
                CarByteCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    if (RaceCarRecord* r = record(c.car))
                        r->controlFlag = c.value;
                break;
            }
            case kSetHeadlightsState:
            {
                SetHeadlightsStateCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    if (RaceCarRecord* r = record(c.car))
                        r->headlights = c.state;
                break;
            }
            case kReloadCarVehicle:
            {
                // The current model id is passed by value, so it survives when SetVehicle detaches
                // the model. The 1 asks for the assets to be streamed again.
                CarCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    if (RaceCarRecord* r = record(c.car))
                        SetVehicle(c.car, r->GetModelId(), 1);
                break;
            }
            case kSetCarDamageLevel:
            {
                SetCarDamageLevelCommand c;
                if (!ReadRaceCarCommand(data, size, c))
                    break;
                SetCarDamage(c.car, c.level, c.spread);
                // Receivers apply the level without spreading it.
                if (IsLocalCarOnline(c.car))
                {
                    SetRaceCarDamageRequestMessage message;
                    message.damageLevel = c.level;
                    SendNetworkMessage(message, 0xFF);
                }
                break;
            }
            case kSetBurstTyres:
            {
                // The count comes from the poster: no further than the bytes the record holds.
                constexpr uint32_t kHead = offsetof(SetBurstTyresCommand, burst);
                // Starts as zeros, so that burst flags the record was too short to carry read as
                // not burst.
                SetBurstTyresCommand c = {};
                // Must come before the count below is worked out: size - kHead is unsigned and
                // would wrap to a huge number for a shorter record.
                if (size < kHead)
                    break;
                std::memcpy(&c, data, std::min<size_t>(size, sizeof(c)));
                RaceCarRecord* r = record(c.car);
                if (r == nullptr)
                    break;
                // The smallest of three limits: the poster's count, the flag bytes present and the
                // size of the array. A count of 4 in a record with two flag bytes gives 2. A flag
                // of 0 does not mend a tyre; kResetBurstTyres clears the bits.
                const uint32_t count = std::min({c.count, size - kHead, SetBurstTyresCommand::kMaxTyres});
                for (uint32_t i = 0; i < count; ++i)
                    if (c.burst[i] != 0)
                        r->SetPartBit(i);
                break;
            }
            case kResetBurstTyres:
            {
                CarCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    if (RaceCarRecord* r = record(c.car))
                        r->SetPartBits(0);
                break;
            }
            case kSetVulnerableToWrecking:
            {
                CarByteCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    if (RaceCarRecord* r = record(c.car))
                        r->vulnerableToWrecking = c.value;
                break;
            }
            case kSetDriveState:
            {
                CarWordCommand c;
                if (!ReadRaceCarCommand(data, size, c))
                    break;
                RaceCarRecord* r = record(c.car);
                if (r == nullptr)
                    break;
                r->driveState = c.value;
                const int32_t local = links.getLocalCompetitor != nullptr ? links.getLocalCompetitor() : -1;
                // The test for a negative number comes first, because -1 cast to unsigned would
                // become 0xFFFFFFFF and be compared as if it were an owner.
                if (local >= 0 && r->owner == uint32_t(local))
                {
                    SetRaceCarWreckedMessage message;
                    message.wreckState = c.value;
                    SendNetworkMessage(message, 0xFF);
                }
                break;
            }
            case kCameraTargetChanged:
            {
                RaceCarCommands::CameraTargetChangedCommand c;
                if (!ReadRaceCarCommand(data, size, c) || links.getPlayerState == nullptr ||
                    links.getPlayerCompetitor == nullptr)
                    break;
                CameraTargetChangedMessage message;
                message.targetPlayerSlot = c.target;
                // Sends a message of its own to each player slot that has a competitor and is in
                // state 1. The mask has a single bit set, so slot 3 is addressed as 0x08; eight
                // slots are the most that fit.
                for (uint32_t slot = 0; slot < kPlayerSlots; ++slot)
                    if (links.getPlayerCompetitor(slot) >= 0 && links.getPlayerState(slot) == 1)
                        SendNetworkMessage(message, uint8_t(1u << slot));
                break;
            }
            case kSetRaceCarDamageAllowed:
            {
                CarByteCommand c;
                if (ReadRaceCarCommand(data, size, c))
                    if (RaceCarRecord* r = record(c.car))
                        r->damageAllowed = c.value;
                break;
            }
            case kSetRaceCarInvulnerable:
            {
                SetRaceCarInvulnerableCommand c;
                // This only notes the wish. PostUpdate joins it with the timer and tells the
                // vehicle world when the result changes.
                if (ReadRaceCarCommand(data, size, c))
                    if (RaceCarRecord* r = record(c.car))
                        r->invulnerable = c.value;
                break;
            }
            case kExtendInvulnerability:
            {
                ExtendInvulnerabilityCommand c;
                // Takes the longer of the two times and does not add them: with 3 seconds left, a
                // request for 2 keeps 3 and a request for 5 gives 5.
                if (ReadRaceCarCommand(data, size, c))
                    if (RaceCarRecord* r = record(c.car))
                        r->invulnerableTimer = std::max(r->invulnerableTimer, c.seconds);
                break;
            }
            case kSetToughness:
            case kSetSpoiler:
            case kSetAirBrake:
            case kSetVents:
            {
                CarFloatCommand c;
                if (!ReadRaceCarCommand(data, size, c))
                    break;
                RaceCarRecord* r = record(c.car);
                if (r == nullptr)
                    break;
                // The four commands have the same layout, so they are read once and the id decides
                // which field takes the value.
                float& target = id == kSetToughness  ? r->toughness
                                : id == kSetSpoiler  ? r->spoiler
                                : id == kSetAirBrake ? r->airBrake
                                                     : r->vents;
                target = c.value;
                break;
            }
            default:
                // 13 and ids past 37 are not commands.
                break;
            }
        });
}

// Takes the first inactive slot, or answers -1 when all are in use. The owner is set before
// SetVehicle runs, because SetVehicle looks at the owner to choose the loading priority.
int32_t RaceCarModule::CreateCar(const RaceCarCommands::SpawnVehicleCommand& command)
{
    int32_t car = -1;
    for (int32_t i = 0; i < kCars && car < 0; ++i)
        if (!cars[i].IsActive())
            car = i;
    if (car >= 0)
    {
        RaceCarRecord& r = cars[car];
        // The slot keeps its entity id for good; everything else from the previous car is set
        // back.
        r.Construct(r.GetId());
        r.owner = command.owner;
        r.SetActive();
        if (command.engineOn != 0)
            r.engineState = RaceCarRecord::kEngineRunning;
        // The start position comes with the spawn: the vehicle world builds the car there.
        if (command.placeNow != 0)
            PlaceCar(car, LookAtBasis(command.position, command.forward), {}, 0);
        // Comes after Construct, so that the colour asked for is not reset again.
        r.SetColourId(command.colourIndex);
    }
    // The poster learns of a full house through this record alone.
    AnswerModuleRequest(command.head.status, int64_t(car));
    // Runs after the poster has its answer, so the answer says that a slot was found and not that
    // the vehicle is loaded.
    if (car >= 0)
        SetVehicle(car, command.vehicleId, command.streamVehicle);
    return car;
}

// Gives a car another vehicle: the old one leaves the scene, then its model goes, then the new id
// and lookup keys are stored, and last the assets are requested. With stream at 0 the ids change
// but nothing is requested and the load state is not touched here.
void RaceCarModule::SetVehicle(int32_t car, uint32_t vehicleId, uint8_t stream)
{
    RaceCarRecord* r = GetCarRecord(car);
    if (r == nullptr)
        return;
    // Any earlier waiting change is dropped first, so the newest request wins. If a load is still
    // under way, a streamed change is only noted here and the car keeps its present id and model
    // for now.
    pendingChanges[car] = PendingVehicleChange();
    if (stream != 0 && r->vehicleLoadState == RaceCarRecord::kVehicleLoading)
    {
        pendingChanges[car] = {car, vehicleId};
        return;
    }
    // The car leaves the scene while its model is still attached, since RemoveCarModel releases
    // the volume that the scene object stands for.
    if (r->IsSceneSynced())
    {
        ModuleCommandBuffer* scene = FindSceneCommands();
        RaceCarPosting posting(scene);
        RemoveFromScene(car, scene);
    }
    if (r->HasModel())
        RemoveCarModel(car);
    r->SetModelId(vehicleId);
    const int32_t index = vehicleList.FindVehicleIndex(vehicleId);
    // A vehicle missing from the list is stored as kNoKey. The lookup's negative index must not be
    // cast to a key as it is.
    r->SetFirstKey(index >= 0 ? uint32_t(index) : Entity::kNoKey);
    const int32_t texture = VehicleTextureTable::FindIndex(vehicleTextures, vehicleId);
    r->SetSecondKey(texture >= 0 ? uint32_t(texture) : Entity::kNoKey);
    if (stream != 0)
    {
        // A car whose owner is a competitor of type 0 is loaded with kLocalAssetPriority, and any
        // other with 1. An unowned car is not local, and the owner is tested first so that
        // kNoOwner is not passed to the link.
        const bool local = r->owner != RaceCarRecord::kNoOwner && links.getCompetitorType != nullptr &&
                           links.getCompetitorType(r->owner) == 0;
        if (links.requestVehicleAssets != nullptr)
            links.requestVehicleAssets(uint32_t(car), vehicleId, local ? kLocalAssetPriority : 1);
        r->vehicleLoadState = RaceCarRecord::kVehicleLoading;
    }
}

// Stores the level, tells the vehicle world if the car has a vehicle there, and on request spreads
// the level over the damage zones. The level is made valid first, so all three receive the same
// number: 1.7 counts as 1, and NaN as 0.
void RaceCarModule::SetCarDamage(int32_t car, float level, uint8_t spread)
{
    RaceCarRecord* r = GetCarRecord(car);
    if (r == nullptr)
        return;
    // Past 1 the step would reach 0 and never end the walk over the zones.
    level = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f);
    r->damageLevel = {level, level, level, level};
    if (CarHasVehicle(car))
    {
        VehicleWorldCommands::SetDamageLevelCommand c;
        c.car = car;
        c.level = level;
        c.spread = spread;
        PostMarked(InboxSlot::VehicleWorld, c);
    }
    // Without spreading, or at level 0, the zones and scalars keep their old values. Clearing them
    // is done by ResetCarDamage.
    if (spread == 0 || level <= 0.0f)
        return;
    // The heavier the damage, the closer together the marked zones. Level 1 gives 64 / 33 = 1, so
    // every zone is set; 0.5 gives 64 / 17 = 3, every third; 0.01 gives 64 / 1 = 64. Zones that
    // are stepped over keep what they had.
    const uint32_t step = std::max(64u / (1u + uint32_t(std::floor(32.0f * level))), 1u);
    for (uint32_t i = 0; i < RaceCarRecord::kDamageZones; i += step)
        r->damageZones[i] = {level, level, level, 0.0f};
    r->damageScalars[0] = r->damageScalars[1] = level;
}

// --- Frame steps ----------------------------------------------------------------------------------

float RaceCarModule::SimulationDt()
{
    SystemModule* system = FindSystem();
    const GameClock* clock = system != nullptr ? system->GetSimClock() : nullptr;
    // A missing or stopped clock gives 0, so timers and distances that use this step simply stand
    // still.
    return clock != nullptr && clock->running != 0 ? clock->step * clock->scale : 0.0f;
}

bool RaceCarModule::IsSimulationClockRunning()
{
    SystemModule* system = FindSystem();
    const GameClock* clock = system != nullptr ? system->GetSimClock() : nullptr;
    return clock != nullptr && clock->running != 0;
}

int32_t RaceCarModule::LocalPlayerRaceCar() const
{
    // -1 when there is no link, a value that no car index can match.
    return links.getLocalPlayerRaceCar != nullptr ? links.getLocalPlayerRaceCar() : -1;
}

KoMathVPU::Matrix44 RaceCarModule::LookAtBasis(const KoMathVPU::Vector4& position,
                                               const KoMathVPU::Vector4& forward)
{
    const KoMathVPU::Vector4 up = {0.0f, 1.0f, 0.0f, 0.0f};
    KoMathVPU::Matrix44 m = {};
    // Builds right as up x forward and the car's own up as forward x right. For forward (0, 0, 1)
    // this gives (1, 0, 0) and (0, 1, 0). Row 1 needs no scaling because the other two are unit
    // length and at right angles. A zero or vertical forward has no usable cross product with up,
    // so callers must pass a direction with some horizontal part.
    m.rows[2] = Unit(forward);
    m.rows[0] = Unit(Cross(up, m.rows[2]));
    m.rows[1] = Cross(m.rows[2], m.rows[0]);
    m.rows[3] = {position.x, position.y, position.z, 1.0f};
    return m;
}

void RaceCarModule::PreSceneUpdate()
{
    ModuleCallLog::Record(kModuleName, "PreSceneUpdate");
    // The tests run from left to right, so loading does not begin before the game has started.
    // LoadData moves on one or more steps here each frame, and the rest of the method waits for
    // it.
    if (links.gameStarted == nullptr || *links.gameStarted == 0 || !LoadData())
        return;
    SystemModule* system = FindSystem();
    const GameClock* clock = system != nullptr ? system->GetGameClock() : nullptr;
    const float dt = clock != nullptr ? clock->step * clock->scale : 0.0f;
    // Network messages are handled before this frame's commands, so where both set the same field
    // of a car, the command has the last word.
    ReceiveNetworkMessages();
    if (ModuleCommandBuffer* inbox = FindInbox(InboxSlot::RaceCar))
        ProcessCommands(*inbox);
    const AudioModule* audio = FindAudio();
    irReverb.UpdateLoad(audio != nullptr ? audio->globalRecord : nullptr);
    ModuleCommandBuffer* scene = FindSceneCommands();
    {
        RaceCarPosting posting(scene);
        // Activation comes before the sync, so both work on the same scene buffer under one
        // posting object and a car made ready here can be synced in the same frame.
        ActivateLoadedCars(scene, dt);
        SyncCarsToScene(scene, dt);
    }
    // Comes last because the probes start from the car positions, which the sync above may just
    // have moved.
    PostGroundProbes();
}

// Goes through the active cars and fetches their controls, takes over a pose where one is
// supplied, posts the synced ones to the scene and ends with the record's own update. PostUpdate
// comes last because it looks up the zone at the car's position, which may have changed just
// before.
void RaceCarModule::SyncCarsToScene(ModuleCommandBuffer* sceneInbox, float dt)
{
    for (int32_t car = 0; car < kCars; ++car)
    {
        RaceCarRecord& r = cars[car];
        if (!r.IsActive())
            continue;
        if (r.owner == RaceCarRecord::kNoOwner)
        {
            // The controls are refilled only while the car-select screen is showing. At other
            // times an unowned car keeps the last ones it had.
            if (links.isCarSelectShowing != nullptr && links.isCarSelectShowing())
            {
                r.controls.Reset();
                if (links.fillCarSelectControls != nullptr)
                    links.fillCarSelectControls(r.controls);
            }
        }
        else
        {
            // Filled on the side, so that a refusal by the link leaves the car's last controls in
            // place.
            CarControls filled;
            if (links.fillCompetitorControls != nullptr && links.fillCompetitorControls(r.owner, filled))
            {
                r.controls = filled;
                KoMathVPU::Vector4 direction = {}, position = {};
                float speed = 0.0f;
                if (links.getDriverPose != nullptr &&
                    links.getDriverPose(r.owner, direction, speed, position))
                {
                    // A supplied driver pose overrides both velocity and matrix. If the car's slot
                    // is mapped, the same pose goes to the vehicle world too; otherwise the record
                    // and the vehicle would disagree.
                    r.velocity = {direction.x * speed, direction.y * speed, direction.z * speed, 0.0f};
                    r.worldMatrix = LookAtBasis(position, direction);
                    if (links.isSlotMapped != nullptr && links.isSlotMapped(r.vehicleWorldSlot) &&
                        links.fillPlacementSlot != nullptr)
                        links.fillPlacementSlot(car, r.worldMatrix, r.velocity, 1, 0);
                }
            }
        }
        if (r.IsSceneSynced())
        {
            // Three commands describe the car: where its entity is, where its collision object is
            // with the volume's centre offset added, and how far it moves in this step. At 30
            // metres per second and a step of 1/60 the motion is 0.5 metres.
            VX::Scene::MoveEntityCommand move;
            move.entity = uint16_t(r.GetId());
            move.value = r.GetPosition();
            PostRaceCarCommand(sceneInbox, move);
            VX::Scene::SetObjectTransformCommand transform;
            transform.object = r.sceneId;
            r.GetCollisionMatrix(transform.transform);
            PostRaceCarCommand(sceneInbox, transform);
            VX::Scene::SetObjectMotionCommand motion;
            motion.object = r.sceneId;
            motion.motion = {r.velocity.x * dt, r.velocity.y * dt, r.velocity.z * dt, r.velocity.w * dt};
            PostRaceCarCommand(sceneInbox, motion);
        }
        r.PostUpdate();
    }
}

void RaceCarModule::PostGroundProbes()
{
    VX::Scene::SceneQueryBuffer* queries = FindSceneQueries();
    if (queries == nullptr)
        return;
    // The mark stays set until the end of the method. The loop below is left with break and not
    // with return, so that ClearBusy is reached.
    VX::Scene::SetBusy(&queries->state);
    for (int32_t car = 0; car < kCars; ++car)
    {
        const RaceCarRecord& r = cars[car];
        if (!r.IsActive() || !r.HasModel())
            continue;
        const KoMathVPU::Vector4& p = r.GetPosition();
        // The tag carries the car number in its low 16 bits and the probe's kind in the high 16,
        // and ReadGroundProbes takes it apart the same way. The segment starts above the car, so
        // that a car sunk slightly into the ground still meets the surface. A null answer means no
        // segment was added, and the remaining cars are then left out.
        if (VX::Scene::SceneQueryList::AddSegment(queries->segmentNearest, uint32_t(car) | kGroundProbeTag,
                                                  VX::Scene::kFilterWorld, 255,
                                                  {p.x, p.y + kGroundProbeLift, p.z, p.w},
                                                  {p.x, p.y - kGroundProbeDepth, p.z, p.w},
                                                  VX::Scene::kNoObject, 0) == nullptr)
            break;
    }
    // The listener's three probes from the local player's car, looking ahead while the clock runs.
    const int32_t local = LocalPlayerRaceCar();
    if (IsCarActive(local) && cars[local].HasModel())
    {
        SystemModule* system = FindSystem();
        const GameClock* clock = system != nullptr ? system->GetSimClock() : nullptr;
        // With the clock stopped the step is 0, so the probes do not look ahead of the car.
        const float step = clock != nullptr && clock->running != 0 ? clock->step : 0.0f;
        const RaceCarRecord& me = cars[local];
        audioEnvironment.PostProbes(me.worldMatrix, me.velocity, KoMathVPU::Vector4{step, step, step, step},
                                    queries->segmentNearest);
    }
    VX::Scene::ClearBusy(&queries->state);
}

// Works on the scene's answers: car flags first, then AI range, zones, ground planes, the
// listener's surroundings and the wind. Flags 0 to 2 written here and in UpdateAiCarRange decide
// what IsCarFullyReady reports to PostVehicleUpdate.
void RaceCarModule::PostSceneUpdate()
{
    ModuleCallLog::Record(kModuleName, "PostSceneUpdate");
    for (int32_t car = 0; car < kCars; ++car)
    {
        RaceCarRecord& r = cars[car];
        if (!r.HasModel() || !r.IsActive())
            continue;
        // The paint and the material keep what the last known vehicle gave them until the
        // streamer has the car's vehicle again.
        const VehicleAssets assets = GetVehicleAssets(car);
        // Vehicle ids have 32 bits while the streamer's id has 64. An id with anything in its
        // upper half is no vehicle id, and cutting it down could match the wrong vehicle by
        // chance.
        const uint64_t id = assets.IsRequested() ? assets.requestedId : 0;
        if (id != 0 && uint32_t(id >> 32) == 0 && vehicleList.FindVehicle(uint32_t(id)) != nullptr)
            r.UpdatePaintFromGraphicsRecord();
        r.SetStateFlag(1, r.worldZoneFlag != 0);
        bool first = false, second = false;
        const bool known =
            links.getCarPresenceFlags != nullptr && links.getCarPresenceFlags(car, first, second);
        // The flag is cleared in one case: the car's presence is known, first is set and second is
        // not. Without the link the flag is set, so a missing answer does not hold the car back.
        r.SetStateFlag(2, !(known && first && !second));
    }
    UpdateAiCarRange();
    // The zones are asked for once the shared data is in. Without the zone link a car counts as
    // outside.
    if (dataLoadState == kDataLoaded)
        for (RaceCarRecord& r : cars)
            if (r.IsActive() && r.HasModel())
                r.insideSpecialZone =
                    links.isInZoneOfKind != nullptr && links.isInZoneOfKind(r.GetPosition(), kSpecialZoneKind)
                        ? 1
                        : 0;
    ReadGroundProbes();
    UpdateListenerEnvironment();
    UpdateLocalWind();
}

void RaceCarModule::UpdateListenerEnvironment()
{
    const AudioModule* audio = FindAudio();
    ReverbFrame frame;
    frame.audio = audio;
    frame.paused = !IsSimulationClockRunning();
    frame.interior = IsCameraInterior();
    const int32_t local = LocalPlayerRaceCar();
    if (IsCarActive(local))
    {
        frame.hasLocalCar = true;
        frame.localCarVelocity = cars[local].velocity;
    }
    // The full speed effect from the race cars' first audio data; none leaves the wet level alone.
    const uint8_t* data = audioData[0].GetData();
    // The offset is compared with the size before it is subtracted; the other way round an
    // unsigned difference could wrap and pass the length test. After that, enough bytes for the
    // instance header must remain.
    if (data != nullptr && audioData[0].offset <= audioData[0].entry->size[MAIN] &&
        audioData[0].entry->size[MAIN] - audioData[0].offset >= sizeof(VastrelInstance))
    {
        // The two fields belong together. If either copy is refused, the level goes to 1 even when
        // it could have been read itself.
        const auto* instance = reinterpret_cast<const VastrelInstance*>(data);
        // Each copy is refused unless the field's elements are exactly one float.
        if (!instance->CopyFieldElement("FullEffectSpeed", 0, &frame.fullEffectSpeed,
                                        uint32_t(sizeof frame.fullEffectSpeed)) ||
            !instance->CopyFieldElement("FullSpeedLevel", 0, &frame.fullSpeedLevel,
                                        uint32_t(sizeof frame.fullSpeedLevel)))
            frame.fullSpeedLevel = 1.0f;
    }
    // The reverb reads the environment of the last update, then the environment moves on.
    irReverb.Update(audioEnvironment, frame);
    // The zone map is looked up afresh each update: its memory may have moved since the last.
    if (links.getListenerZones == nullptr || !links.getListenerZones(listenerZones))
        listenerZones = {};
    audioEnvironment.Update(links.sceneOutput, listenerZones,
                            audio != nullptr ? audio->globalRecord : nullptr);
}

// Sets state flag 0 for cars whose owner is a competitor of type 2, according to where they are
// relative to the local player's car. Other cars' flags are left alone, and without an active
// local car nothing changes.
void RaceCarModule::UpdateAiCarRange()
{
    const int32_t local = LocalPlayerRaceCar();
    if (!IsCarActive(local))
        return;
    const RaceCarRecord& me = cars[local];
    const bool cutscene = links.isCutsceneRunning != nullptr && links.isCutsceneRunning();
    for (RaceCarRecord& r : cars)
    {
        if (!r.IsActive() || r.owner == RaceCarRecord::kNoOwner || links.getCompetitorType == nullptr ||
            links.getCompetitorType(r.owner) != 2)
            continue;
        // In a cutscene each of these cars counts as in range, however far it is from the local
        // car.
        if (cutscene)
        {
            r.SetStateFlag(0, true);
            continue;
        }
        const KoMathVPU::Vector4& p = r.GetPosition();
        const KoMathVPU::Vector4& q = me.GetPosition();
        const KoMathVPU::Vector4 d = {p.x - q.x, p.y - q.y, p.z - q.z, 0.0f};
        const KoMathVPU::Vector4& at = me.worldMatrix.rows[2];
        // The distance along the local car's forward direction: positive in front, negative
        // behind.
        const float along = d.x * at.x + d.y * at.y + d.z * at.z;
        // Wider limits while in range, so a car at the edge does not flicker in and out.
        const bool inRange = r.TestStateFlag(0);
        // A car 350 ahead stays in if it was in, as 350 < 400, but does not come in from outside,
        // as 350 > 300. Behind the car the limits are 200 and 150 in the same way. The last test
        // below also limits the straight distance, so a car far off to the side drops out.
        const float ahead = inRange ? 400.0f : 300.0f;
        const float behind = inRange ? 200.0f : 150.0f;
        r.SetStateFlag(0, along < ahead && along > -behind && Length3(d) < ahead);
    }
}

void RaceCarModule::ReadGroundProbes()
{
    const VX::Scene::SceneOutput* output = links.sceneOutput;
    if (output == nullptr)
        return;
    const auto& stream = output->results;
    // The stream holds other kinds of result too, so each record is checked for its kind and
    // length before its payload is copied out. A negative index ends the walk.
    for (int32_t at = stream.First(); at >= 0; at = stream.Next(at))
    {
        if (stream.Kind(at) != VX::Scene::kResultHit || stream.Size(at) < sizeof(VX::Scene::ResultHit))
            continue;
        VX::Scene::ResultHit hit;
        std::memcpy(&hit, stream.Payload(at), sizeof hit);
        // The high half of the tag picks out the ground probes. A probe that met nothing is
        // skipped, so the car keeps the plane and surface of its last hit.
        if ((hit.tag >> 16) != (kGroundProbeTag >> 16) || hit.hit == 0)
            continue;
        // Only the cars' own probes, and only cars that exist.
        const uint32_t car = hit.tag & 0xFFFFu;
        if (car >= uint32_t(kCars))
            continue;
        RaceCarRecord& r = cars[car];
        // The plane's distance term, chosen so that normal . point + d is 0 on the plane. A flat
        // surface at height 3 with normal (0, 1, 0) gives d = -3, and a point at height 5 then
        // measures 2.
        const float d =
            -(hit.normal.x * hit.point.x + hit.normal.y * hit.point.y + hit.normal.z * hit.point.z);
        r.groundPlane = {hit.normal.x, hit.normal.y, hit.normal.z, d};
        r.groundSurface = hit.word;
        r.heightAboveGround = hit.fraction * kGroundProbeDepth - kGroundProbeLift;
    }
}

// With the clock running: takes over the vehicles' state, then recovery, rumble, render states and
// sounds, and last the network updates. With it stopped these are skipped and rumble is silenced,
// but poses, the positional sound and the voice pools are still updated.
void RaceCarModule::PostVehicleUpdate()
{
    ModuleCallLog::Record(kModuleName, "PostVehicleUpdate");
    // The hit sounds' tuning is read afresh each sub-step; the list counters carry on.
    if (const AudioModule* audioValues = FindAudio())
        BuildCarSoundParameters(audioValues->vehicleAudio, carSoundParams);
    const bool running = IsSimulationClockRunning();
    if (!running)
        ResetRumble();
    else
    {
        const float dt = SimulationDt();
        // Comes first because recovery, rumble, sounds and the network messages below all work on
        // the state that the vehicles have just reached.
        SyncCarsFromVehicles();
        RecoverCars();
        for (ForceFeedbackPlayer& player : forceFeedback)
            player.Update(dt);
        const int32_t local = LocalPlayerRaceCar();
        const bool cutscene = links.isCutsceneRunning != nullptr && links.isCutsceneRunning();
        // Without a local car, with rumble off or in a cutscene the players fall silent.
        if (!IsCarActive(local) || localRumbleEnabled == 0 || cutscene)
            ResetRumble();
        else
        {
            UpdateLocalRumble();
            UpdateLocalContactRumble();
            UpdateRumbleValues();
        }
        auto* renderInterface = static_cast<RenderInterfaceState*>(
            GetModuleDirectory().GetInboxSlot(InboxSlot::RenderInterfaceState));
        // The mark is set for the whole loop, because cars write their emitters and render state
        // into this block. It must be taken off again after the loop, and only that bit is
        // changed.
        if (renderInterface != nullptr)
            renderInterface->flags = uint8_t(renderInterface->flags | ModuleCommandBuffer::kPosting);
        for (int32_t car = 0; car < kCars; ++car)
        {
            RaceCarRecord& r = cars[car];
            if (!r.HasModel() || !r.IsActive())
                continue;
            // The render state is kept up for any active car with a model, in the vehicle world or
            // not. The driving sounds below need transform records, so they are left to cars that
            // are in it.
            UpdateCarRenderState(renderStates[car], car,
                                 renderInterface != nullptr ? &renderInterface->emitters : nullptr,
                                 IsCarInVehicleWorld(car), renderInterface);
            r.UpdateSirenAndHorn(dt);
            if (IsCarInVehicleWorld(car))
                UpdateCarSounds(car, transformRecords[car], carSoundParams, metalCarSounds, dt);
        }
        if (renderInterface != nullptr)
            renderInterface->flags = uint8_t(renderInterface->flags & ~ModuleCommandBuffer::kPosting);
        // Sent after the loop, and in online games only, so the messages carry this update's
        // state.
        if (IsInOnlineGame())
        {
            SendLocalCarUpdate();
            SendLocalCarStateIfChanged();
        }
    }
    UpdatePositionalSound();
    {
        // A stopped clock gives a step of 0: the poses are still worked out, but nothing moves on.
        const float poseDt = running ? SimulationDt() : 0.0f;
        UpdateCarPoses(KoMathVPU::Vector4{poseDt, poseDt, poseDt, poseDt}, nullptr);
    }
    const AudioModule* audio = FindAudio();
    if (audio != nullptr)
    {
        // The pools are updated even when the clock is stopped; the last argument tells them so.
        poolA.Update(audio->Graph(), audio->GetVoiceMuteList(), !running);
        poolB.Update(audio->Graph(), audio->GetVoiceMuteList(), !running);
        poolC.Update(audio->Graph(), audio->GetVoiceMuteList(), !running);
    }
}

// Silences the players and forgets which effects were running. The slots go to -1 because their
// old numbers would otherwise be taken for effects that still play after StopAll.
void RaceCarModule::ResetRumble()
{
    for (ForceFeedbackPlayer& player : forceFeedback)
        player.StopAll();
    rumble.speedRumble = 0.0f;
    rumble.engineRumble = 0.5f;
    rumble.driveSlot = rumble.contactRumbleHandle = rumble.crashSlot = -1;
    for (int32_t& slot : rumble.wheelSlots)
        slot = -1;
    for (uint8_t& surface : rumble.wheelSurfaces)
        surface = 255;
}

// --- The record's frame work ----------------------------------------------------------------------

void RaceCarRecord::GetCollisionMatrix(KoMathVPU::Matrix44& out) const
{
    // Begins as the car's matrix and stays so if there is no collision data. Otherwise the origin
    // moves by the centre offset turned into world space: with row 0 at (0, 0, -1), an offset of
    // (1, 0, 0) moves it by (0, 0, -1). The rotation rows and the origin's fourth lane are left as
    // they are.
    out = worldMatrix;
    // The collision data starts with the centre offset of the car's volume.
    const auto* centre = reinterpret_cast<const KoMathVPU::Vector4*>(collisionData.GetData());
    if (centre == nullptr)
        return;
    const KoMathVPU::Vector4 c = *centre;
    for (int lane = 0; lane < 3; ++lane)
    {
        const float* row0 = &worldMatrix.rows[0].x;
        const float* row1 = &worldMatrix.rows[1].x;
        const float* row2 = &worldMatrix.rows[2].x;
        (&out.rows[3].x)[lane] += c.x * row0[lane] + c.y * row1[lane] + c.z * row2[lane];
    }
}

void RaceCarRecord::PostUpdate()
{
    if (module == nullptr)
        return;
    // The zone flag, owner value and headlights are kept up even when the clock is stopped.
    // Distance and protection further down need a running clock and a slot in the vehicle world.
    const RaceCarLinks& links = module->links;
    if (links.getWorldZoneFlag != nullptr)
        worldZoneFlag = links.getWorldZoneFlag(GetPosition(), worldZoneHint);
    ownerValue = owner != kNoOwner && links.getOwnerValue != nullptr ? links.getOwnerValue(owner)
                                                                     : KoMathVPU::Vector4{};
    // Swaps only between 0 and 1: a remote car's lights go from 0 to 1 and a local car's from 1 to
    // 0. Any other value stays as it was set.
    if (controls.controlSource == CarControls::kSourceRemote && headlights == 0)
        headlights = 1;
    else if (controls.controlSource == CarControls::kSourceLocal && headlights == 1)
        headlights = 0;
    if (!RaceCarModule::IsSimulationClockRunning() || vehicleWorldSlot < 0)
        return;
    const float dt = RaceCarModule::SimulationDt();
    KoMathVPU::Vector4 v = {};
    // Adds the length of the path in this step, speed times dt: 20 metres per second over 0.05
    // seconds adds 1 metre. An unmapped slot adds nothing.
    if (links.isSlotMapped != nullptr && links.isSlotMapped(vehicleWorldSlot) &&
        links.getVehicleVelocity != nullptr && links.getVehicleVelocity(vehicleWorldSlot, v))
        distanceDriven += std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * dt;
    // Protection comes from the flag or from the timer, and the update in which the timer runs out
    // still counts. With 0.01 seconds left and a step of 0.016 the timer goes to 0 but the car
    // stays protected; the next update lifts it.
    bool protectedNow = invulnerable != 0;
    if (invulnerableTimer > 0.0f)
    {
        invulnerableTimer = std::max(0.0f, invulnerableTimer - dt);
        protectedNow = true;
    }
    // Only a change is posted. invulnerableSent holds what the vehicle world was last told, not
    // what is wished for.
    if (uint8_t(protectedNow) != invulnerableSent)
    {
        VehicleWorldCommands::SetProtectionCommand c;
        c.protection = protectedNow ? 1 : 0;
        c.slot = vehicleWorldSlot;
        // A full inbox drops the command; the next update tries again.
        if (PostMarked(InboxSlot::VehicleWorld, c))
            invulnerableSent = c.protection;
    }
}

bool RaceCarRecord::IsNotDrivable() const
{
    // A car without a slot in the vehicle world counts as drivable, since there is no vehicle that
    // could be wrecked.
    if (module == nullptr || vehicleWorldSlot < 0)
        return false;
    const RaceCarLinks& links = module->links;
    return (links.isWrecked != nullptr && links.isWrecked(vehicleWorldSlot)) ||
           (links.hasStatusFlag != nullptr && links.hasStatusFlag(vehicleWorldSlot));
}

void RaceCarRecord::UpdateSirenAndHorn(float dt)
{
    const uint32_t control = controls.sirenControl;
    // Controls 1 to 5 choose patterns 0 to 4, so 1 turns the pattern off, and 6 starts the horn
    // for 0.8 seconds. Any other value leaves both as they are.
    if (control >= 1 && control <= 5)
        sirenPattern = int32_t(control - 1);
    else if (control == 6)
        hornTimer = 0.8f;
    const bool notDrivable = IsNotDrivable();
    // Worked out before the timer runs down, so a horn press counts at least in the update that
    // receives it, even with a step longer than 0.8 seconds. A remainder below FLT_EPSILON is
    // taken as zero.
    siren = sirenPattern != 0 || std::fabs(hornTimer) > FLT_EPSILON ? 1 : 0;
    hornTimer = std::max(0.0f, hornTimer - dt);
    if (!notDrivable)
        sirenSilenced = 0;
    // The owner is tested before the link is called, so an unowned car is not looked up as a
    // competitor.
    const bool emp = module != nullptr && owner != kNoOwner &&
                     module->links.isCompetitorHitByEmp != nullptr &&
                     module->links.isCompetitorHitByEmp(owner);
    sirenBlip = notDrivable || emp ? 1 : 0;
    impactAudioTimer += dt;
    const AudioModule* audio = FindAudio();
    // Without audio the siren is updated with default tuning, so its timing goes on.
    sirenSound.Update(dt, notDrivable, dt, audio != nullptr ? audio->GetSirenTuning() : SirenTuning{});
}

// --- Module operations behind the commands --------------------------------------------------------

bool RaceCarModule::CarHasVehicle(int32_t car) const
{
    // A slot number alone is not enough: the link must also confirm that the slot is mapped.
    // Without that link no car counts as having a vehicle.
    return IsCarIndex(car) && cars[car].vehicleWorldSlot >= 0 && links.isSlotMapped != nullptr &&
           links.isSlotMapped(cars[car].vehicleWorldSlot);
}

bool RaceCarModule::IsCarInVehicleWorld(int32_t car) const
{
    // Stricter than CarHasVehicle: the three state flags, a model and an active record are needed
    // too, so an AI car that is out of range fails here although its slot may still be mapped.
    return IsCarFullyReady(car) && CarHasVehicle(car);
}

// The order matters: first out of the scene, then the model, and last the slot is marked inactive.
// From then on CreateCar may give the slot to another car.
void RaceCarModule::RemoveCar(int32_t car)
{
    RaceCarRecord* r = GetCarRecord(car);
    if (r == nullptr)
        return;
    if (r->IsSceneSynced())
    {
        ModuleCommandBuffer* scene = FindSceneCommands();
        RaceCarPosting posting(scene);
        RemoveFromScene(car, scene);
    }
    RemoveCarModel(car);
    r->SetInactive();
}

void RaceCarModule::RemoveFromScene(int32_t car, ModuleCommandBuffer* sceneInbox)
{
    RaceCarRecord* r = GetCarRecord(car);
    if (r == nullptr)
        return;
    // The object leaves the broad phase first, then it is removed itself, and then its entity with
    // whatever objects it still has. The caller holds the posting object for the buffer.
    VX::Scene::RemoveFromBroadPhaseCommand leave;
    leave.object = r->sceneId2;
    PostRaceCarCommand(sceneInbox, leave);
    VX::Scene::RemoveObjectCommand remove;
    remove.object = r->sceneId2;
    PostRaceCarCommand(sceneInbox, remove);
    VX::Scene::RemoveEntityCommand entity;
    entity.entity = uint16_t(r->GetId());
    entity.removeObjects = 1;
    PostRaceCarCommand(sceneInbox, entity);
    // Stops SyncCarsToScene from posting moves for an object that is gone, and keeps RemoveCar
    // from removing it a second time.
    r->DisableSceneSync();
    // The local car's contacts end when it leaves the scene, so its rumble effects are stopped
    // with them.
    if (car == LocalPlayerRaceCar())
        ResetRumble();
}

// Takes the vehicle off a car but keeps the record active, so that SetVehicle can put another one
// on. It also runs for a car that has no model, and then the asset release, the resets and the
// driver command still take place.
void RaceCarModule::RemoveCarModel(int32_t car)
{
    RaceCarRecord* r = GetCarRecord(car);
    if (r == nullptr)
        return;
    // The module has one positional sound, so it stops whichever car loses its model.
    StopPositionalSound();
    if (r->HasModel())
    {
        // Must come before DetachModel, while the model is attached and its scene id can still be
        // handed back.
        VX::Scene::ReleaseVolumeCommand release;
        release.handle = r->sceneId;
        PostMarked(InboxSlot::SceneCommands, release);
    }
    if (links.releaseVehicleAssets != nullptr)
        links.releaseVehicleAssets(uint32_t(car));
    r->DetachModel();
    // Without its model the car is no longer drawn, nor its driver seated.
    r->Hide();
    // The controllers are stopped and removed before Reset clears the rest of the car's running
    // state, the vehicle world slot included.
    r->StopAllControllers();
    r->RemoveAllControllers();
    r->Reset();
    ReleaseCarRenderState(car);
    r->vehicleLoadState = RaceCarRecord::kNoVehicle;
    for (uint32_t w = 0; w < kWheelsPerCar; ++w)
        GetWheel(car, w)->Hide();
    // Only an owned car has a driver to release. The owner itself stays in the record, so a
    // vehicle put on later belongs to the same competitor.
    if (r->owner != RaceCarRecord::kNoOwner)
    {
        RaceCarPosts::ReleaseDriverCommand remove;
        remove.car = car;
        PostMarked(InboxSlot::Character, remove);
    }
}

void RaceCarModule::PlaceCar(int32_t car, const KoMathVPU::Matrix44& placement,
                             const KoMathVPU::Vector4& velocity, uint8_t flag)
{
    RaceCarRecord* r = GetCarRecord(car);
    if (r == nullptr)
        return;
    // The record takes the pose in any case. For a car still waiting for its vehicle, that is all
    // that happens here, and the stored pose is there when the vehicle comes.
    r->worldMatrix = placement;
    r->velocity = velocity;
    if (!CarHasVehicle(car) || links.fillPlacementSlot == nullptr)
        return;
    // A car with its engine off and no velocity is handed over as standing still. A running engine
    // is enough to count as moving, even at speed 0.
    const bool moving = r->engineState == RaceCarRecord::kEngineRunning || Length3(velocity) > 0.0f;
    links.fillPlacementSlot(car, r->worldMatrix, r->velocity, moving ? 1 : 0, flag);
}

void RaceCarModule::SetCarPoseFromSamples(const RaceCarCommands::SetCarPoseFromSamplesCommand& command)
{
    RaceCarRecord* r = GetCarRecord(command.car);
    if (r == nullptr)
        return;
    // A stopped clock has no step to divide by: the samples then give no motion.
    const float dt = SimulationDt();
    float inverse = 0.0f;
    if (dt > 0.0f)
    {
        // A fast estimate of 1 / dt, made exact enough by two Newton steps, each of which roughly
        // squares the relative error. For dt = 0.5 an estimate of 1.99 becomes 1.99995 and then
        // 2.0 to float precision.
        inverse = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(dt)));
        inverse = inverse * (2.0f - inverse * dt);
        inverse = inverse * (2.0f - inverse * dt);
    }
    const KoMathVPU::Matrix44& a = command.earlier;
    const KoMathVPU::Matrix44& b = command.later;
    VehicleWorldCommands::SetCarPoseFromSamplesCommand post;
    post.car = command.car;
    post.earlier = a;
    post.later = b;
    const KoMathVPU::Vector4& p0 = a.rows[3];
    const KoMathVPU::Vector4& p1 = b.rows[3];
    // Velocity is the difference of the two positions over the step: 0.5 metres in 1/60 of a
    // second gives 30 metres per second. With inverse at 0 it is zero.
    post.linearVelocity = {(p1.x - p0.x) * inverse, (p1.y - p0.y) * inverse, (p1.z - p0.z) * inverse,
                           (p1.w - p0.w) * inverse};
    // Only turning about the vertical axis is kept. For level unit forwards the y of their cross
    // product is the sine of the turn, close to the angle itself when small: 0.1 radians in 0.02
    // seconds gives 0.0998 * 50, about 5 radians per second.
    post.angularVelocity = {0.0f, Cross(a.rows[2], b.rows[2]).y * inverse, 0.0f, 0.0f};
    post.passed = command.passed;
    // A car that is not in the vehicle world takes the later sample straight into its record. For
    // one that is, the record is not touched here. The command is posted in both cases.
    if (!IsCarFullyReady(command.car) || !CarHasVehicle(command.car))
    {
        r->worldMatrix = b;
        r->velocity = post.linearVelocity;
    }
    PostMarked(InboxSlot::VehicleWorld, post);
}

// Undoes damage of every kind the record keeps: zones, deformation, level, scalars, burst tyre
// bits and the drive state. The vehicle world is told only if the car has a vehicle there. Nothing
// is sent over the network here; the command that calls this does that for a local car.
void RaceCarModule::ResetCarDamage(int32_t car)
{
    RaceCarRecord* r = GetCarRecord(car);
    if (r == nullptr)
        return;
    for (KoMathVPU::Vector4& zone : r->damageZones)
        zone = {};
    for (KoMathVPU::Vector4& d : r->deformation)
        d = {};
    r->damageLevel = {};
    r->damageScalars[0] = r->damageScalars[1] = 0.0f;
    r->SetPartBits(0);
    r->driveState = 0;
    if (CarHasVehicle(car))
    {
        VehicleWorldCommands::RepairCarCommand c;
        c.car = car;
        PostMarked(InboxSlot::VehicleWorld, c);
    }
}

bool RaceCarRecord::HasSiren() const
{
    // Without graphics data there is no byte to read and the car counts as having no siren, so a
    // siren command leaves it alone.
    const uint8_t* data = graphicsData.GetData();
    return data != nullptr && data[kSirenByte] != 0;
}

// Clears what belonged to the car's last vehicle: sounds, horn, slot and siren choice. Owner,
// damage and colour are not touched here, so they outlast a change of vehicle. The result is true
// in all cases.
bool RaceCarRecord::Reset()
{
    // The voice word shows whether a siren voice is held, so it is tested before the next line
    // clears it. Clearing it first would leave the sound playing.
    if (sirenVoiceWord != nullptr)
        sirenSound.Stop();
    sirenVoiceWord = nullptr;
    // From here on CarHasVehicle is false for this car, so later placements and damage are no
    // longer passed to the old slot.
    vehicleWorldSlot = -1;
    sirenPattern = 0;
    hornTimer = 0.0f;
    sirenBlip = sirenSilenced = 0;
    impactAudioTimer = 0.0f;
    impactAudioValue = 0.0f;
    roadSoundContact = 0;
    engineLoad = 1.0f;
    sirenRecord = nullptr;
    sirenChoice.Clear();
    sirenListener[0] = sirenListener[1] = 0;
    return true;
}
