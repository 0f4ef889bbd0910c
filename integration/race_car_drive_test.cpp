// The whole game, run in-process in a data folder the world data tool wrote: the district streams
// in, race cars are added at start positions through the race-car module's own commands, their
// vehicle records stream from disk, the vehicle world takes each car, and each car's ground probe
// finds the district's road through the scene's collision.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"
#include "integration/race_car_inbox_support.h"

#include "app/application/game_application.h"
#include "app/application/vehicle_asset_streamer.h"
#include "app/input/controller_input.h"
#include "app/input/fake_input_backend.h"
#include "app/input/keyboard_device.h"
#include "app/modules/module_directory.h"
#include "app/platform/platform_window.h"
#include "flow/global_load_all_flag.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "racecar/race_car_commands.h"
#include "tools/world_data/world_data.h"
#include "app/modules/inbox_posting_mark.h"
#include "vehicle/physics_object_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace drive_test
{
int32_t QuietDriveBox(void*, const char*, const char*, uint32_t style)
{
    return platform::DefaultMessageBoxAnswer(style);
}

// The race-car module's data state once every shared table is in.
constexpr uint32_t kRaceCarDataLoaded = 15;
// Both groups of the streamer's bits: the three vehicle records and the engine bank.
constexpr uint16_t kAssetsComplete = 0x01 | 0x34 | 0x40;
constexpr uint32_t kFrameLimit = 400;
// The age in frames of the first car's vehicle at which a script starts.
constexpr uint32_t kScriptStartAge = 10;
// Frames the run waits after the district is in before it starts the cars.
constexpr uint32_t kSettleFrames = 5;

struct CarSeen
{
    RequestStatus done{0, -2};
    uint16_t assetFlags = 0;
    bool hasModel = false;
    bool inVehicleWorld = false;
    int32_t vehicleWorldSlot = -1;
    int32_t vehicleRaceCarIndex = -1;
    bool hasChassisBody = false;
    // What the vehicle world built the car's vehicle of.
    int32_t bodyCount = 0;
    int32_t shapeCount = 0;
    int32_t jointCount = 0;
    int32_t springCount = 0;
    bool wheelsWired = false;
    float chassisMass = 0.0f;
    KoMathVPU::Vector4 position = {};
    // What the car's ground probe found under it.
    KoMathVPU::Vector4 groundPlane = {};
    uint32_t groundSurface = 0;
    float heightAboveGround = 0.0f;
    // The car's entry of the vehicle list and the half extents of its collision record, as the
    // race cars read them from the streamed data.
    float listedTopSpeed = 0.0f;
    int16_t listedTier = 0;
    KoMathVPU::Vector4 collisionHalfExtents = {};
    // Where the vehicle world built the car's vehicle.
    KoMathVPU::Vector4 vehiclePosition = {};
    // Over a scripted drive: the lowest its origin and wheel centres came, and whether the
    // published position was its chassis body's in every frame.
    float lowestOrigin = 1e9f;
    float lowestWheel = 1e9f;
    bool publishedFollowsBody = true;
};

// The keys the scripted player presses.
constexpr uint32_t kKeyAccelerate = 0x26; // up
constexpr uint32_t kKeyBrake = 0x28;      // down
constexpr uint32_t kKeyLeft = 0x25;
constexpr uint32_t kKeyRight = 0x27;
constexpr uint32_t kKeyHandbrake = 0x20; // space

// One stretch of the script: the keys held for a number of frames.
struct ScriptStep
{
    uint32_t frames;
    bool accelerate, brake, left, right, handbrake;
};
// Accelerate, steer left while accelerating, brake, steer right with the handbrake, let go.
constexpr ScriptStep kScript[] = {
    {6, true, false, false, false, false},  {6, true, false, true, false, false},
    {6, false, true, false, false, false},  {6, false, false, false, true, true},
    {6, false, false, false, false, false},
};
constexpr uint32_t kScriptSteps = sizeof kScript / sizeof kScript[0];
// The longest script a run takes.
constexpr uint32_t kMaxScriptSteps = 8;

// What the car's vehicle was handed in the last frame of a script step.
struct DriverInputsSeen
{
    float throttle = -1.0f;
    float brake = -1.0f;
    float steering = -2.0f;
    float handbrakeMask = -1.0f;
    uint32_t controlSource = 0;
};

// One frame of a driven car: where its vehicle stands and heads, how fast it goes, and what the
// race cars publish of it.
struct DriveFrame
{
    uint32_t step = 0;
    KoMathVPU::Vector4 velocity = {};
    KoMathVPU::Vector4 chassisPosition = {};
    KoMathVPU::Vector4 chassisForward = {};
    KoMathVPU::Vector4 publishedBodyVelocity = {};
    KoMathVPU::Vector4 publishedPosition = {};
    KoMathVPU::Vector4 publishedForward = {};
    KoMathVPU::Vector4 publishedVelocity = {};
    float lowestWheel = 0.0f;
    uint32_t chassisContacts = 0;
    float throttle = 0.0f;
    float brake = 0.0f;
    int32_t gear = 0;
    int32_t powertrainState = 0;
    // Triangle batches in the car's cache of the world's collision, and the contacts the last
    // physics step found between the cars' hulls and that collision.
    int32_t meshBatches = -1;
    uint32_t worldContacts = 0;
    float rpm = 0.0f;
    // Each wheel's spin about its axle (rad/s).
    float spins[4] = {};
    // Every wheel's tyre has its curves and radius, so the wheel-force solve drives it; and the
    // tyre forces along the ground the last solve left, summed over the wheels.
    bool tyreModel = false;
    float tyreDrive = 0.0f;
    float tyreSide = 0.0f;
    float steering = 0.0f;
    // The vehicle world's crash bits of the frame, and car 0's as game logic's pursuit code reads it.
    uint8_t crashBits = 0;
    bool crashSeenByGameLogic = false;
};

struct DriveRun
{
    enum Phase
    {
        Cells,
        Streaming,
        Spawning,
        Waiting,
        Driving,
        Finished,
    };

    uint32_t cars = 1;
    // Every car belongs to a competitor and follows the script: car 0 the local player's, on
    // the keyboard; the others remote players', whose received controls are the script's scaled
    // by the car's own factor.
    bool scripted = false;
    input::FakeInputBackend* keyboard = nullptr;
    int32_t competitors[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t scriptFrame = 0;
    DriverInputsSeen inputs[8][kMaxScriptSteps];
    const ScriptStep* script = kScript;
    uint32_t scriptSteps = kScriptSteps;
    uint32_t frameLimit = kFrameLimit;
    // At the first frame of this script step the race cars place car 0 here, moving forward.
    int32_t placeStep = -1;
    KoMathVPU::Vector4 placeAt = {};
    float placeSpeed = 0.0f;
    bool placed = false;
    Phase phase = Cells;
    uint32_t frames = 0;
    uint32_t settle = 0;
    uint32_t raceCarDataState = 0;
    uint32_t dataLoadedFrame = 0;
    uint32_t vehiclesFrame = 0;
    uint32_t vehicleAge = 0;
    bool districtLoaded = false;
    CarSeen seen[8];
    std::vector<DriveFrame> frames0;
    std::vector<std::string> faults;
};

// A start position on the district's ground, four metres apart across the road.
KoMathVPU::Vector4 StartPosition(uint32_t car)
{
    return {10.0f + 4.0f * float(car), 0.5f, 20.0f, 1.0f};
}

using race_car_inbox::PostToRaceCars;

// Command 0 adds the car at its start, standing, and streams its vehicle.
bool AddCar(DriveRun& run, uint32_t car)
{
    RaceCarCommands::SpawnVehicleCommand spawn{};
    spawn.head = {RaceCarCommands::kSpawnVehicle, 0};
    spawn.head.status = &run.seen[car].done;
    spawn.owner = 0xFFFFFFFFu;
    spawn.vehicleId = WorldData::kRaceCarVehicleId;
    spawn.position = StartPosition(car);
    spawn.forward = {0.0f, 0.0f, 1.0f, 0.0f};
    spawn.engineOn = 1;
    spawn.streamVehicle = 1;
    spawn.placeNow = 1;
    return PostToRaceCars(spawn);
}

// How far a scripted car presses each of its controls: the keyboard's keys go all the way.
float ScriptFactor(uint32_t car)
{
    return car == 0 ? 1.0f : float(car) / 8.0f;
}

// What the script gives a car in a step.
DriverInputsSeen ScriptedInputs(uint32_t car, uint32_t step, const ScriptStep* script = kScript)
{
    const ScriptStep& s = script[step];
    const float f = ScriptFactor(car);
    DriverInputsSeen in;
    in.throttle = s.accelerate ? f : 0.0f;
    in.brake = s.brake ? f : 0.0f;
    // The car's controls steer as the AI's do: left less right.
    in.steering = (s.left ? f : 0.0f) - (s.right ? f : 0.0f);
    in.handbrakeMask = s.handbrake ? 1.0f : 0.0f;
    // The headlight request: the local player's lights start on; a remote car's controls carry
    // none.
    in.controlSource = car == 0 ? 2 : 0;
    return in;
}

// The local player's competitor, its keyboard bindings and its car, and a remote player's
// competitor for each other car; every car asked of the race cars through game logic.
bool AddCompetitorCars(GameApplication& app, DriveRun& run)
{
    ControllerConfiguration& keys = *app.peripherals.GetConfiguration(0);
    keys.Clear();
    const DeviceGuid keyboard = KeyboardDevice::kSystemKeyboardGuid;
    const std::pair<uint32_t, uint32_t> bindings[] = {{kActionAccelerate, kKeyAccelerate},
                                                      {kActionBrake, kKeyBrake},
                                                      {kActionSteerLeft, kKeyLeft},
                                                      {kActionSteerRight, kKeyRight},
                                                      {kActionHandbrake, kKeyHandbrake}};
    for (const auto& [action, key] : bindings)
        if (keys.AddBinding(action, keyboard, {}, InputDeviceKeyboard, key, 0.0f, 1.0f) == nullptr)
            return false;
    app.peripherals.controllerState.playerIndex = 0;
    for (uint32_t car = 0; car < run.cars; ++car)
    {
        const int32_t player = int32_t(car);
        run.competitors[car] = app.gameLogic.AddCompetitor(
            car == 0 ? kCompetitorLocalPlayer : kCompetitorRemotePlayer, player, int32_t(car), false);
        if (run.competitors[car] < 0 ||
            !app.gameLogic.competitors.SpawnCar(run.competitors[car], WorldData::kRaceCarVehicleId, 0, StartPosition(car),
                                    {0.0f, 0.0f, 1.0f, 0.0f}))
            return false;
    }
    VX::Player::LocalPlayer& local = app.player.localPlayers[0];
    local.active = 1;
    local.controllerIndex = 0;
    local.competitorIndex = run.competitors[0];
    return true;
}

// Sets the keys of the script's frame; false once the script is over.
bool PressScriptKeys(GameApplication& app, DriveRun& run, uint32_t& step)
{
    uint32_t frame = run.scriptFrame;
    for (step = 0; step < run.scriptSteps && frame >= run.script[step].frames; ++step)
        frame -= run.script[step].frames;
    if (step >= run.scriptSteps)
        return false;
    const ScriptStep& s = run.script[step];
    auto hold = run.keyboard->Lock();
    run.keyboard->SetKey(kKeyAccelerate, s.accelerate);
    run.keyboard->SetKey(kKeyBrake, s.brake);
    run.keyboard->SetKey(kKeyLeft, s.left);
    run.keyboard->SetKey(kKeyRight, s.right);
    run.keyboard->SetKey(kKeyHandbrake, s.handbrake);
    for (uint32_t car = 1; car < run.cars; ++car)
    {
        const DriverInputsSeen in = ScriptedInputs(car, step, run.script);
        Competitor& remote = app.gameLogic.competitors.records[run.competitors[car]];
        remote.remoteControls[0] = in.throttle;
        remote.remoteControls[1] = in.brake;
        remote.remoteControls[2] = in.handbrakeMask;
        remote.remoteControls[3] = in.steering;
    }
    return true;
}

bool SameBits(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ObserveDriverInputs(GameApplication& app, DriveRun& run, uint32_t step)
{
    for (uint32_t car = 0; car < run.cars; ++car)
    {
        const VehiclePhysicsObject* vehicle = app.vehicleWorld.GetCarVehicle(int32_t(car));
        const RaceCarRecord* record = app.raceCar.GetCarRecord(int32_t(car));
        if (vehicle == nullptr || record == nullptr)
            continue;
        DriverInputsSeen& seen = run.inputs[car][step];
        seen.throttle = vehicle->driverInputs.axes.y;
        seen.steering = vehicle->driverInputs.axes.x;
        seen.brake = vehicle->driverInputs.brake.x;
        // The vehicle's own handbrake mask is also set by its powertrain (held while the engine
        // starts and at a standstill): the handbrake is read where the vehicle world takes it.
        seen.handbrakeMask = record->controls.Float(3);
        seen.controlSource = record->controls.controlSource;
        // How low the car's wheels and floor came over the drive, and whether what the race cars
        // published ever left its physics body.
        CarSeen& car0 = run.seen[car];
        if (const RigidBody* chassis = vehicle->chassisBody)
        {
            car0.lowestOrigin = std::min(car0.lowestOrigin, chassis->position.y);
            car0.publishedFollowsBody =
                car0.publishedFollowsBody && SameBits(record->worldMatrix.rows[3], chassis->position);
        }
        for (int32_t w = 1; w <= 4; ++w)
            if (const RigidBody* body = vehicle->GetWheelBody(w))
                car0.lowestWheel = std::min(car0.lowestWheel, body->position.y);
    }
}

void TraceCar(GameApplication& app, DriveRun& run, uint32_t step)
{
    const VehiclePhysicsObject* vehicle = app.vehicleWorld.GetCarVehicle(0);
    const RaceCarRecord* record = app.raceCar.GetCarRecord(0);
    if (vehicle == nullptr || record == nullptr || vehicle->chassisBody == nullptr)
        return;
    DriveFrame f;
    f.step = step;
    f.velocity = vehicle->chassisBody->linearVelocity;
    f.chassisPosition = vehicle->chassisBody->position;
    f.chassisForward = vehicle->chassisBody->axisZ;
    // What the race cars take as the car's velocity: the body's, none while it sleeps.
    f.publishedBodyVelocity = vehicle->chassisBody->IsInactive() ? KoMathVPU::Vector4{} : f.velocity;
    f.publishedBodyVelocity.w = 0.0f;
    f.publishedPosition = record->worldMatrix.rows[3];
    f.publishedForward = record->worldMatrix.rows[2];
    f.publishedVelocity = record->velocity;
    f.lowestWheel = 1e9f;
    for (int32_t w = 1; w <= 4; ++w)
        if (const RigidBody* body = vehicle->GetWheelBody(w))
            f.lowestWheel = std::min(f.lowestWheel, body->position.y);
    f.chassisContacts = vehicle->chassisContacts;
    f.throttle = vehicle->driverInputs.axes.y;
    f.brake = vehicle->driverInputs.brake.x;
    f.gear = vehicle->gearbox.gear;
    f.powertrainState = int32_t(vehicle->powertrain.state);
    if (vehicle->meshShape != nullptr)
        f.meshBatches = vehicle->meshShape->area.mesh.batchCount;
    f.worldContacts = app.vehicleWorld.collisionWorld.countQ;
    f.rpm = vehicle->engineSpeed.rpm.x;
    for (int32_t w = 0; w < 4; ++w)
        if (const RigidBody* wheel = vehicle->GetWheelBody(w + 1))
            f.spins[w] = wheel->angularVelocity.x * wheel->axisX.x +
                         wheel->angularVelocity.y * wheel->axisX.y +
                         wheel->angularVelocity.z * wheel->axisX.z;
    f.steering = vehicle->steering.wheelAngle;
    f.crashBits = app.vehicleWorld.crashBits;
    f.crashSeenByGameLogic = PursuitWorld::GetLinks().isCrashBitSet(0);
    if (vehicle->IsA(&RaceCarPhysicsObject::kTypeToken))
    {
        const auto* car = static_cast<const RaceCarPhysicsObject*>(vehicle);
        f.tyreModel = true;
        for (uint32_t w = 1; w < RaceCarPhysicsObject::kTyreRecords; ++w)
        {
            f.tyreModel = f.tyreModel && car->tyres[w].GetRadius() > 0.0f;
            f.tyreDrive += car->tyreContacts[w].longitudinalForce.w;
            f.tyreSide += car->tyreContacts[w].lateralForce.w;
        }
    }
    run.frames0.push_back(f);
}

void Observe(GameApplication& app, DriveRun& run)
{
    const RaceCarModule& raceCars = app.raceCar;
    run.raceCarDataState = raceCars.dataLoadState;
    if (run.dataLoadedFrame == 0 && raceCars.dataLoadState == kRaceCarDataLoaded)
        run.dataLoadedFrame = run.frames;
    bool all = true;
    for (uint32_t car = 0; car < run.cars; ++car)
    {
        CarSeen& seen = run.seen[car];
        // A competitor's car answers game logic, which binds it to the competitor.
        if (run.scripted && run.competitors[car] >= 0)
        {
            const int32_t bound = app.gameLogic.competitors.records[run.competitors[car]].car;
            seen.done = {bound >= 0 ? RequestStatus::kDone : 0u, bound};
        }
        VehicleAssets assets;
        if (raceCars.links.getVehicleAssets != nullptr && raceCars.links.getVehicleAssets(car, assets))
            seen.assetFlags = assets.slotFlags;
        const RaceCarRecord* record = raceCars.GetCarRecord(int32_t(car));
        seen.hasModel = record != nullptr && record->HasModel();
        seen.vehicleWorldSlot = record != nullptr ? record->vehicleWorldSlot : -1;
        // Where the car stood and what its probe found the first time the probe met the ground:
        // the car settles on its springs from then on.
        const bool probed = seen.groundPlane.y != 0.0f;
        if (!probed)
            seen.position = record != nullptr ? record->worldMatrix.rows[3] : KoMathVPU::Vector4{};
        if (record != nullptr)
        {
            if (const VehicleListEntry* entry = raceCars.GetVehicleList().FindVehicle(record->GetModelId()))
            {
                seen.listedTopSpeed = entry->topSpeed;
                seen.listedTier = entry->tier;
            }
            if (const auto* collision =
                    reinterpret_cast<const VehicleCollisionData*>(record->collisionData.GetData()))
                seen.collisionHalfExtents = collision->halfExtents;
            if (!probed)
            {
                seen.groundPlane = record->groundPlane;
                seen.groundSurface = record->groundSurface;
                seen.heightAboveGround = record->heightAboveGround;
            }
        }
        const VehiclePhysicsObject* vehicle = app.vehicleWorld.GetCarVehicle(int32_t(car));
        seen.inVehicleWorld = vehicle != nullptr;
        seen.vehicleRaceCarIndex = vehicle != nullptr ? vehicle->raceCarIndex : -1;
        seen.hasChassisBody = vehicle != nullptr && vehicle->chassisBody != nullptr;
        if (vehicle != nullptr)
        {
            seen.vehiclePosition = vehicle->transform.rows[3];
            seen.bodyCount = vehicle->bodyCount;
            seen.shapeCount = vehicle->shapeCount;
            seen.jointCount = vehicle->jointCount;
            seen.springCount = vehicle->extraJointCount;
            seen.wheelsWired = true;
            for (int32_t w = 0; w < 4; ++w)
                seen.wheelsWired = seen.wheelsWired && vehicle->GetWheelSuspensionJoint(w) != nullptr &&
                                   vehicle->GetWheelStrutJoint(w) != nullptr &&
                                   vehicle->GetWheelBody(w + 1) != nullptr;
            if (vehicle->chassisBody != nullptr)
                seen.chassisMass = vehicle->chassisBody->force.w;
        }
        // A probe that hit leaves a plane with a normal.
        all = all && seen.inVehicleWorld && seen.groundPlane.y != 0.0f;
    }
    if (all && run.vehiclesFrame == 0)
        run.vehiclesFrame = run.frames;
}

void WatchDrive(GameApplication& app, void* context)
{
    DriveRun& run = *static_cast<DriveRun*>(context);
    WorldModule& world = app.world;
    if (++run.frames == 1)
    {
        world.worldName = WorldData::kWorldName;
        // One simulation step a frame, however fast the machine runs the frames: a run's steps
        // are then the same every time.
        app.m_minimumStepsSetting = 1;
        app.m_maximumStepsSetting = 1;
    }
    // The keyboard is read while the game's window is in front.
    platform::SetForegroundWindow(PlatformWindow::GetWindowHandle());
    if (run.phase != DriveRun::Cells)
        world.SetStreamingFocus(StartPosition(0), {0.0f, 0.0f, 1.0f, 0.0f});
    switch (run.phase)
    {
    case DriveRun::Cells:
        if (world.visibility.Load())
            run.phase = DriveRun::Streaming;
        break;
    case DriveRun::Streaming:
    {
        const int32_t slot = world.zoneStreamer.FindSlotById(uint64_t(WorldData::kDistrictNumber));
        run.districtLoaded = slot >= 0 && world.zoneStreamer.slots[slot].slotState == 3 &&
                             world.zoneStreamer.AreAllRequestsLoaded();
        if (run.districtLoaded && ++run.settle >= kSettleFrames)
            run.phase = DriveRun::Spawning;
        break;
    }
    case DriveRun::Spawning:
    {
        // The race cars run their frame steps once the game has started.
        GlobalLoadAllFlag = 1;
        // No key is held from an earlier run.
        auto hold = run.keyboard->Lock();
        for (uint32_t key : {kKeyAccelerate, kKeyBrake, kKeyLeft, kKeyRight, kKeyHandbrake})
            run.keyboard->SetKey(key, false);
    }
        if (run.scripted && !AddCompetitorCars(app, run))
            run.faults.push_back("game logic could not ask for the competitors' cars");
        for (uint32_t car = 0; !run.scripted && car < run.cars; ++car)
            if (!AddCar(run, car))
                run.faults.push_back("the race cars' inbox took no command for car " + std::to_string(car));
        run.phase = DriveRun::Waiting;
        break;
    case DriveRun::Waiting:
        Observe(app, run);
        // The script starts at a fixed age of the first car's vehicle, so that two runs whose
        // streaming finishes in different frames drive the same simulation.
        if (app.vehicleWorld.GetCarVehicle(0) != nullptr)
            ++run.vehicleAge;
        if (run.vehiclesFrame != 0 && (!run.scripted || run.vehicleAge >= kScriptStartAge))
            run.phase = run.scripted ? DriveRun::Driving : DriveRun::Finished;
        if (run.phase == DriveRun::Driving)
        {
            uint32_t step = 0;
            PressScriptKeys(app, run, step);
        }
        break;
    case DriveRun::Driving:
    {
        // The keys pressed after a frame are read in the next one.
        uint32_t step = 0;
        PressScriptKeys(app, run, step);
        ObserveDriverInputs(app, run, step);
        TraceCar(app, run, step);
        if (!run.placed && int32_t(step) == run.placeStep)
        {
            RaceCarCommands::PlaceCarWithVelocityCommand place{};
            place.head = {RaceCarCommands::kPlaceCarWithVelocity, 0};
            place.placement = {
                {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, run.placeAt}};
            place.car = 0;
            place.speed = run.placeSpeed;
            run.placed = PostToRaceCars(place);
        }
        ++run.scriptFrame;
        if (!PressScriptKeys(app, run, step))
            run.phase = DriveRun::Finished;
        break;
    }
    case DriveRun::Finished:
        break;
    }
    if (run.phase == DriveRun::Finished || run.frames >= run.frameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

class RaceCarDrive : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sandbox.Enter("dovgame-drive", QuietDriveBox));
        const std::filesystem::path game = m_sandbox.Root() / "game";
        std::filesystem::create_directories(game);
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(game);
        std::string error;
        ASSERT_TRUE(WorldData::WriteDataFolder(game.string(), WorldData::Fault::None, "", &error)) << error;
        ASSERT_TRUE(WorldData::WriteRaceCarData(game.string(), &error)) << error;
        PeripheralsModule::SetInputBackend(&keyboard);
        run.keyboard = &keyboard;
        options.afterFrame = WatchDrive;
        options.afterFrameContext = &run;
    }

    void TearDown() override
    {
        PeripheralsModule::SetInputBackend(nullptr);
        GlobalLoadAllFlag = 0;
        std::filesystem::current_path(m_previousFolder);
        m_sandbox.Leave();
    }

    int Run()
    {
        char16_t program[] = u"dovgame";
        char16_t* argv[] = {program, nullptr};
        // The test plays the game flow's part itself: no flow data.
        options.withoutFlow = true;
        return GameMain(1, argv, int(platform::SW_SHOWNORMAL), options);
    }

    void ExpectEveryCarInTheVehicleWorld()
    {
        for (const std::string& fault : run.faults)
            ADD_FAILURE() << fault;
        ASSERT_TRUE(run.districtLoaded);
        EXPECT_EQ(run.raceCarDataState, kRaceCarDataLoaded) << "the race cars' shared data did not load";
        for (uint32_t car = 0; car < run.cars; ++car)
        {
            const CarSeen& seen = run.seen[car];
            SCOPED_TRACE("car " + std::to_string(car));
            EXPECT_EQ(seen.done.result, int64_t(car));
            EXPECT_EQ(seen.done.state, RequestStatus::kDone);
            EXPECT_EQ(seen.assetFlags, kAssetsComplete) << "the vehicle's bundles did not stream in";
            EXPECT_TRUE(seen.hasModel);
            EXPECT_EQ(seen.listedTopSpeed, 150.0f);
            EXPECT_EQ(seen.listedTier, 1);
            EXPECT_EQ(seen.collisionHalfExtents.x, 0.95f);
            EXPECT_EQ(seen.collisionHalfExtents.y, 0.7f);
            EXPECT_EQ(seen.collisionHalfExtents.z, 2.25f);
            EXPECT_EQ(seen.vehicleWorldSlot, int32_t(car));
            EXPECT_TRUE(seen.inVehicleWorld);
            EXPECT_EQ(seen.vehicleRaceCarIndex, int32_t(car));
            const KoMathVPU::Vector4 start = StartPosition(car);
            EXPECT_NEAR(seen.position.x, start.x, 1e-3f);
            EXPECT_NEAR(seen.position.z, start.z, 1e-3f);
            EXPECT_EQ(seen.vehiclePosition.x, start.x) << "the vehicle is built at the car's start";
            EXPECT_EQ(seen.vehiclePosition.y, start.y);
            EXPECT_EQ(seen.vehiclePosition.z, start.z);
            // The ground probe runs from 0.5 above the car to 350 below it and meets the road
            // the world's collision holds; the height is the hit fraction x 350 - 0.5.
            const float road = WorldData::SoupCoordinate(WorldData::kRoadHeightQuantum);
            const float fraction = (start.y + 0.5f - road) / (0.5f + 350.0f);
            // The probe may run a frame after the car began to drop onto its wheels.
            EXPECT_NEAR(seen.heightAboveGround, fraction * 350.0f - 0.5f, 1e-2f);
            EXPECT_EQ(seen.groundPlane.x, 0.0f);
            EXPECT_NEAR(seen.groundPlane.y, 1.0f, 1e-6f);
            EXPECT_EQ(seen.groundPlane.z, 0.0f);
            EXPECT_NEAR(seen.groundPlane.w, -road, 1e-4f);
            EXPECT_EQ(seen.groundSurface, WorldData::kRoadSurface);
        }
        ASSERT_NE(run.vehiclesFrame, 0u)
            << "not every car reached the vehicle world in " << run.frames << " frames";
    }

    GameEntryOptions options;
    DriveRun run;
    input::FakeInputBackend keyboard;

private:
    GameRunSandbox m_sandbox;
    std::filesystem::path m_previousFolder;
};

TEST_F(RaceCarDrive, OneCarStreamsItsVehicleEntersTheVehicleWorldAndFindsTheRoad)
{
    ASSERT_EQ(Run(), kExitSuccess);
    ExpectEveryCarInTheVehicleWorld();
}

TEST_F(RaceCarDrive, EightCarsEnterTheVehicleWorldTogether)
{
    run.cars = 8;
    ASSERT_EQ(Run(), kExitSuccess);
    ExpectEveryCarInTheVehicleWorld();
}

// The same start in a fresh game gives the same cars, bit for bit: where the records and the
// vehicles stand and what the probes found.
TEST_F(RaceCarDrive, TwoRunsOfTheSameStartSeeTheSameCarsBitForBit)
{
    run.cars = 8;
    ASSERT_EQ(Run(), kExitSuccess);
    ExpectEveryCarInTheVehicleWorld();
    const DriveRun first = run;
    TearDown();
    run = DriveRun();
    run.cars = 8;
    SetUp();
    ASSERT_EQ(Run(), kExitSuccess);
    ExpectEveryCarInTheVehicleWorld();
    for (uint32_t car = 0; car < run.cars; ++car)
    {
        SCOPED_TRACE("car " + std::to_string(car));
        const CarSeen& a = first.seen[car];
        const CarSeen& b = run.seen[car];
        EXPECT_TRUE(SameBits(a.position, b.position));
        EXPECT_TRUE(SameBits(a.vehiclePosition, b.vehiclePosition));
        EXPECT_TRUE(SameBits(a.groundPlane, b.groundPlane));
        EXPECT_EQ(std::memcmp(&a.heightAboveGround, &b.heightAboveGround, sizeof(float)), 0);
        EXPECT_EQ(a.groundSurface, b.groundSurface);
    }
}

// The local player's keys reach the car's vehicle: the peripherals read them into actions, the
// player's competitor turns the actions into the car's controls and the vehicle world hands those
// to the car's vehicle as its driver inputs.
TEST_F(RaceCarDrive, TheScriptedPlayersKeysReachTheCarsVehicle)
{
    run.scripted = true;
    ASSERT_EQ(Run(), kExitSuccess);
    ExpectEveryCarInTheVehicleWorld();
    ASSERT_EQ(run.phase, DriveRun::Finished) << "the script did not run to its end";
    EXPECT_EQ(run.competitors[0], 0);
    // Throttle, brake, steering (left minus right, the AI's sign) and the handbrake mask of each
    // step's last frame.
    const DriverInputsSeen expected[kScriptSteps] = {
        {1.0f, 0.0f, 0.0f, 0.0f, 2}, {1.0f, 0.0f, 1.0f, 0.0f, 2}, {0.0f, 1.0f, 0.0f, 0.0f, 2},
        {0.0f, 0.0f, -1.0f, 1.0f, 2}, {0.0f, 0.0f, 0.0f, 0.0f, 2},
    };
    for (uint32_t step = 0; step < kScriptSteps; ++step)
    {
        SCOPED_TRACE("script step " + std::to_string(step));
        const DriverInputsSeen& seen = run.inputs[0][step];
        EXPECT_EQ(seen.throttle, expected[step].throttle);
        EXPECT_EQ(seen.brake, expected[step].brake);
        EXPECT_EQ(seen.steering, expected[step].steering);
        EXPECT_EQ(seen.handbrakeMask != 0.0f, expected[step].handbrakeMask != 0.0f);
        EXPECT_EQ(seen.controlSource, expected[step].controlSource) << "the player's headlights are on";
    }
}

// Eight cars at once, each driven by its own competitor with its own scripted controls: the
// player's on the keyboard and seven remote players' through the controls they last sent.
TEST_F(RaceCarDrive, EightCarsEachTakeTheirOwnScriptedControls)
{
    run.scripted = true;
    run.cars = 8;
    ASSERT_EQ(Run(), kExitSuccess);
    ExpectEveryCarInTheVehicleWorld();
    ASSERT_EQ(run.phase, DriveRun::Finished) << "the script did not run to its end";
    for (uint32_t car = 0; car < run.cars; ++car)
        for (uint32_t step = 0; step < kScriptSteps; ++step)
        {
            SCOPED_TRACE("car " + std::to_string(car) + ", script step " + std::to_string(step));
            const DriverInputsSeen& seen = run.inputs[car][step];
            const DriverInputsSeen want = ScriptedInputs(car, step);
            EXPECT_EQ(seen.throttle, want.throttle);
            EXPECT_EQ(seen.brake, want.brake);
            EXPECT_EQ(seen.steering, want.steering);
            EXPECT_EQ(seen.handbrakeMask != 0.0f, want.handbrakeMask != 0.0f);
            EXPECT_EQ(seen.controlSource, want.controlSource);
        }
    // All eight drive at once in one physics world: each rests on the road (no wheel more than
    // 3 cm into it, the chassis hull's floor 0.35 above the origin clear of it) and publishes its
    // own body's place.
    const float road = WorldData::SoupCoordinate(WorldData::kRoadHeightQuantum);
    for (uint32_t car = 0; car < run.cars; ++car)
    {
        SCOPED_TRACE("car " + std::to_string(car));
        const CarSeen& seen = run.seen[car];
        EXPECT_TRUE(seen.hasChassisBody);
        EXPECT_GE(seen.lowestWheel, road + 0.33f - 0.03f);
        EXPECT_GT(seen.lowestOrigin + 0.35f, road);
        EXPECT_TRUE(seen.publishedFollowsBody);
    }
}

// The vehicle world builds the streamed car whole from the physics its model resource holds: a
// chassis and four wheels, a hull and four wheel spheres, a strut and a steered axle per wheel,
// an anti-roll joint per axle and a spring per wheel.
TEST_F(RaceCarDrive, TheStreamedCarIsBuiltWithBodiesWheelsAndJoints)
{
    ASSERT_EQ(Run(), kExitSuccess);
    ExpectEveryCarInTheVehicleWorld();
    const CarSeen& seen = run.seen[0];
    ASSERT_TRUE(seen.hasChassisBody);
    EXPECT_EQ(seen.bodyCount, 5);
    EXPECT_EQ(seen.shapeCount, 5);
    EXPECT_EQ(seen.jointCount, 10);
    EXPECT_EQ(seen.springCount, 4);
    EXPECT_TRUE(seen.wheelsWired);
    EXPECT_EQ(seen.chassisMass, 1200.0f);
}

// Throttle, steering, brake and reverse move the car over the district's road and against its
// wall.
// Let the car settle and its engine wait, full throttle, then the brake held through the stop.
constexpr ScriptStep kDriveScript[] = {
    {45, false, false, false, false, false},
    {90, true, false, false, false, false},
    {90, false, true, false, false, false},
};
constexpr uint32_t kSettleStep = 0;
constexpr uint32_t kThrottleStep = 1;
constexpr uint32_t kBrakeStep = 2;

float Dot3(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Car 0 follows the script's steps, within the frame limit.
template <size_t N> void Follow(DriveRun& run, const ScriptStep (&script)[N], uint32_t frameLimit)
{
    run.scripted = true;
    run.script = script;
    run.scriptSteps = uint32_t(N);
    run.frameLimit = frameLimit;
}

float Speed(const KoMathVPU::Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The drive script on one car, run twice in fresh games: what each frame of the first run shows,
// and the second run's frames bit for bit the same.
TEST_F(RaceCarDrive, OneCarDrivesUnderScriptedInput)
{
    const auto drive = [this]
    {
        Follow(run, kDriveScript, 600);
        ASSERT_EQ(Run(), kExitSuccess);
        ExpectEveryCarInTheVehicleWorld();
        ASSERT_TRUE(run.seen[0].hasChassisBody);
        ASSERT_EQ(run.phase, DriveRun::Finished) << "the script did not run to its end";
    };
    drive();
    const std::vector<DriveFrame> first = run.frames0;
    ASSERT_FALSE(first.empty());
    const float road = WorldData::SoupCoordinate(WorldData::kRoadHeightQuantum);

    // The state the race cars publish is the chassis body's, every frame.
    for (size_t i = 0; i < first.size(); ++i)
    {
        SCOPED_TRACE("frame " + std::to_string(i));
        const DriveFrame& f = first[i];
        EXPECT_TRUE(SameBits(f.publishedPosition, f.chassisPosition));
        EXPECT_TRUE(SameBits(f.publishedForward, f.chassisForward));
        EXPECT_TRUE(SameBits(f.publishedVelocity, f.publishedBodyVelocity));
        // It rests on the road and never falls through it: no wheel sinks more than 3 cm into the
        // road, and the bottom of the chassis box (0.2 above the car's origin) stays above it.
        EXPECT_GE(f.lowestWheel, road + 0.33f - 0.03f);
        EXPECT_GT(f.publishedPosition.y + 0.2f, road);
    }

    uint32_t stepStart[kMaxScriptSteps] = {};
    uint32_t stepEnd[kMaxScriptSteps] = {};
    for (uint32_t i = 0; i < first.size(); ++i)
    {
        if (i == 0 || first[i].step != first[i - 1].step)
            stepStart[first[i].step] = i;
        stepEnd[first[i].step] = i;
    }
    // Down on its wheels by the end of the first step (it still rocks on its springs).
    const DriveFrame& settled = first[stepEnd[kSettleStep]];
    EXPECT_NEAR(settled.publishedPosition.y, road, 0.2f);

    // Under throttle the engine starts and drives the rear wheels, never faster than the
    // engine's top revs turn them in first gear: 7000 rpm / (3.2 x 3.5), 2 % over for the
    // limiter's cut, in rad/s.
    const float topSpin = 7000.0f * 1.02f / (3.2f * 3.5f) / 9.549296f;
    float rearSpin = 0.0f;
    bool running = false;
    for (uint32_t i = stepStart[kThrottleStep]; i <= stepEnd[kThrottleStep]; ++i)
    {
        const DriveFrame& f = first[i];
        running = running || f.powertrainState >= 3;
        rearSpin = std::max(rearSpin, std::min(f.spins[2], f.spins[3]));
        EXPECT_LE(std::max(f.spins[2], f.spins[3]), topSpin) << "frame " << i;
        EXPECT_LE(f.rpm, 7000.0f * 1.02f) << "frame " << i;
    }
    EXPECT_TRUE(running) << "the engine never started";
    EXPECT_GT(Speed(first[stepEnd[kThrottleStep]].velocity), 1.0f) << "the car did not move";
    // The road's grip holds the driven wheels near the road speed: they turn at least as fast as
    // the car goes (0.33 m of radius), and slip no more than half as fast again.
    const DriveFrame& thrown = first[stepEnd[kThrottleStep]];
    const float rolling = Speed(thrown.velocity) / 0.33f;
    EXPECT_GT(rearSpin, 0.9f * rolling) << "the throttle did not reach the driven wheels";
    EXPECT_LT(std::max(thrown.spins[2], thrown.spins[3]), 1.5f * rolling + 3.0f) << "the driven wheels spin free";
    // Its tyres' curves drive it: it goes the way it faces, forward, and further up the road.
    for (const DriveFrame& f : first)
        EXPECT_TRUE(f.tyreModel);
    const DriveFrame& pulling = first[stepEnd[kThrottleStep]];
    EXPECT_GT(Dot3(pulling.velocity, pulling.chassisForward), 0.9f * Speed(pulling.velocity))
        << "the car did not drive forward";
    EXPECT_GT(pulling.chassisPosition.z - first[stepStart[kThrottleStep]].chassisPosition.z, 0.5f);
    EXPECT_GT(pulling.tyreDrive, 0.0f) << "no tyre force along the road";

    // The brake stops it, no sooner than the tyres' peak grip allows (1.2 g) and within the
    // step; held on past the stop it either keeps the car stopped with its wheels held or has
    // put it in reverse and backs it away.
    const float v0 = Speed(first[stepStart[kBrakeStep]].velocity);
    uint32_t stopped = 0;
    for (uint32_t i = stepStart[kBrakeStep]; i <= stepEnd[kBrakeStep] && stopped == 0; ++i)
        if (Speed(first[i].velocity) < 0.1f)
            stopped = i;
    ASSERT_NE(stopped, 0u) << "the brake did not stop the car from " << v0 << " m/s";
    const float stopTime = float(stopped - stepStart[kBrakeStep]) / 60.0f;
    EXPECT_GE(stopTime + 1.0f / 60.0f, v0 / (1.2f * 9.81f));
    const DriveFrame& held = first[stepEnd[kBrakeStep]];
    if (Speed(held.velocity) < 0.1f)
    {
        for (float spin : held.spins)
            EXPECT_LT(std::fabs(spin), 1.0f);
    }
    else
    {
        EXPECT_EQ(held.gear, 0) << "moving again under the brake, but not in reverse";
        EXPECT_LT(Dot3(held.velocity, held.chassisForward), -0.9f * Speed(held.velocity)) << "not backing away";
    }

    // The same input in a fresh game drives the car the same way, bit for bit.
    TearDown();
    run = DriveRun();
    SetUp();
    drive();
    ASSERT_EQ(run.frames0.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_TRUE(SameBits(run.frames0[i].chassisPosition, first[i].chassisPosition));
        EXPECT_TRUE(SameBits(run.frames0[i].chassisForward, first[i].chassisForward));
        EXPECT_TRUE(SameBits(run.frames0[i].velocity, first[i].velocity));
    }
}
// Rolling forward, the car turns the way it is steered, as the main camera shows it: to its right
// for the right key, away from the chassis' x axis (up x forward, which the camera's mirrored view
// puts on the driver's left), to its left for the left key; and with the brake held on from a stop
// it backs up.
constexpr ScriptStep kSteerScript[] = {
    {45, false, false, false, false, false}, {120, true, false, false, false, false},
    {60, true, false, false, true, false},   {60, true, false, true, false, false},
    {180, false, true, false, false, false},
};

TEST_F(RaceCarDrive, TheCarTurnsTheWayItIsSteered)
{
    Follow(run, kSteerScript, 900);
    ASSERT_EQ(Run(), kExitSuccess);
    ExpectEveryCarInTheVehicleWorld();
    ASSERT_TRUE(run.seen[0].hasChassisBody);
    ASSERT_EQ(run.phase, DriveRun::Finished) << "the script did not run to its end";
    const DriveFrame* ends[5] = {};
    for (const DriveFrame& f : run.frames0)
        ends[f.step] = &f;
    for (const DriveFrame* f : ends)
        ASSERT_NE(f, nullptr);
    // Headings as the angle toward the chassis' x axis at the end of each step.
    float heading[5];
    for (uint32_t i = 0; i < 5; ++i)
        heading[i] = std::atan2(ends[i]->chassisForward.x, ends[i]->chassisForward.z);
    EXPECT_GT(Speed(ends[1]->velocity), 1.0f) << "the car was not rolling when it was steered";
    EXPECT_LT(heading[2] - heading[1], -0.02f) << "the right key did not turn the car right";
    EXPECT_GT(heading[3] - heading[2], 0.02f) << "the left key did not turn the car left";
    EXPECT_LT(Dot3(ends[4]->velocity, ends[4]->chassisForward), -0.5f)
        << "the brake held from a stop did not back the car up";
}

// Placed 6 m short of the district's wall at 12 m/s, the car runs into it: the wall stops it with
// a chassis contact, and no frame finds its front past the wall.
constexpr ScriptStep kWallScript[] = {
    {20, false, false, false, false, false},
    {60, false, false, false, false, false},
};

TEST_F(RaceCarDrive, TheWallStopsTheCarWithAContactAndNoTunnelling)
{
    Follow(run, kWallScript, 400);
    run.placeStep = 1;
    const float wall = WorldData::SoupCoordinate(WorldData::kWallQuantum);
    // The chassis hull reaches 2.2 m ahead of the car's origin.
    const float halfLength = 2.2f;
    run.placeAt = {10.0f, 0.05f, wall - halfLength - 6.0f, 1.0f};
    run.placeSpeed = 12.0f;
    ASSERT_EQ(Run(), kExitSuccess);
    ExpectEveryCarInTheVehicleWorld();
    ASSERT_TRUE(run.placed);
    ASSERT_EQ(run.phase, DriveRun::Finished);
    // Standing on the road the car's hull has its contacts with the road; at the wall it has more.
    uint32_t onTheRoad = 0;
    for (const DriveFrame& f : run.frames0)
        if (f.step == 0)
            onTheRoad = std::max(onTheRoad, f.worldContacts);
    bool moving = false;
    bool touched = false;
    float furthest = -1e9f;
    for (size_t i = 0; i < run.frames0.size(); ++i)
    {
        const DriveFrame& f = run.frames0[i];
        if (f.step != 1)
            continue;
        moving = moving || f.velocity.z > 10.0f;
        touched = touched || f.worldContacts > onTheRoad;
        furthest = std::max(furthest, f.chassisPosition.z);
        EXPECT_LE(f.chassisPosition.z + halfLength, wall + 0.1f) << "frame " << i << ": through the wall";
    }
    EXPECT_TRUE(moving) << "the car was not placed moving";
    EXPECT_TRUE(touched) << "no contact with the wall";
    EXPECT_GT(furthest + halfLength, wall - 0.5f) << "the car never reached the wall";
    const DriveFrame& last = run.frames0.back();
    EXPECT_LT(last.velocity.z, 1.0f) << "the wall did not stop the car";
    // The crash into the wall sets car 0's crash bit for the frames of the impact only; on the
    // road, and once the car stands at the wall, it is clear. Game logic reads the same bit.
    uint32_t crashFrames = 0;
    for (const DriveFrame& f : run.frames0)
    {
        EXPECT_EQ(f.crashBits & ~1u, 0u) << "only car 0 drives";
        EXPECT_EQ(f.crashSeenByGameLogic, (f.crashBits & 1u) != 0);
        if (f.step == 0)
        {
            EXPECT_EQ(f.crashBits, 0u) << "standing on the road is no crash";
        }
        crashFrames += f.crashBits & 1u;
    }
    EXPECT_GT(crashFrames, 0u) << "the wall was hit without a crash";
    EXPECT_LT(crashFrames, 20u) << "a crash lasts the frames of the impact";
    EXPECT_EQ(last.crashBits, 0u) << "standing at the wall";
}
} // namespace drive_test
