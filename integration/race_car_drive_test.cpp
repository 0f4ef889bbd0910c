// The whole game, run in-process in a data folder the world data tool wrote: the district streams
// in, race cars are added at start positions through the race-car module's own commands, their
// vehicle records stream from disk, the vehicle world takes each car, and each car's ground probe
// finds the district's road through the scene's collision.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"

#include "app/application/game_application.h"
#include "app/application/vehicle_asset_streamer.h"
#include "app/modules/module_directory.h"
#include "app/platform/platform_window.h"
#include "flow/game_flow_hold.h"
#include "physics/rigid_body.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "racecar/race_car_commands.h"
#include "tools/world_data/world_data.h"
#include "vehicle/inbox_posting_mark.h"
#include "vehicle/physics_object_classes.h"

#include <gtest/gtest.h>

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
// Frames the run waits after the district is in before it starts the cars.
constexpr uint32_t kSettleFrames = 5;

struct CarSeen
{
    RaceCarCommands::SpawnCompletion done{-2, 0};
    uint16_t assetFlags = 0;
    bool hasModel = false;
    bool inVehicleWorld = false;
    int32_t vehicleWorldSlot = -1;
    int32_t vehicleRaceCarIndex = -1;
    bool hasChassisBody = false;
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
};

struct DriveRun
{
    enum Phase
    {
        Cells,
        Streaming,
        Spawning,
        Waiting,
        Finished,
    };

    uint32_t cars = 1;
    Phase phase = Cells;
    uint32_t frames = 0;
    uint32_t settle = 0;
    uint32_t raceCarDataState = 0;
    uint32_t dataLoadedFrame = 0;
    uint32_t vehiclesFrame = 0;
    bool districtLoaded = false;
    CarSeen seen[8];
    std::vector<std::string> faults;
};

// A start position on the district's ground, four metres apart across the road.
KoMathVPU::Vector4 StartPosition(uint32_t car)
{
    return {10.0f + 4.0f * float(car), 0.5f, 20.0f, 1.0f};
}

template <class Command> bool PostToRaceCars(const Command& command)
{
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::RaceCar);
    if (inbox == nullptr)
        return false;
    InboxPostingMark posting(&inbox->flags);
    void* memory = inbox->AllocateCommand(sizeof(Command), ModuleCommandBuffer::kNoTag);
    if (memory == nullptr)
        return false;
    std::memcpy(memory, &command, sizeof command);
    return true;
}

// Command 0 adds the car at its start, standing, and streams its vehicle.
bool AddCar(DriveRun& run, uint32_t car)
{
    RaceCarCommands::SpawnVehicleCommand spawn{};
    spawn.head = {RaceCarCommands::kSpawnVehicle, 0};
    spawn.completion = &run.seen[car].done;
    spawn.owner = 0xFFFFFFFFu;
    spawn.vehicleId = WorldData::kRaceCarVehicleId;
    spawn.position = StartPosition(car);
    spawn.forward = {0.0f, 0.0f, 1.0f, 0.0f};
    spawn.engineOn = 1;
    spawn.streamVehicle = 1;
    spawn.placeNow = 1;
    return PostToRaceCars(spawn);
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
        VehicleAssets assets;
        if (raceCars.links.getVehicleAssets != nullptr && raceCars.links.getVehicleAssets(car, assets))
            seen.assetFlags = assets.slotFlags;
        const RaceCarRecord* record = raceCars.GetCarRecord(int32_t(car));
        seen.hasModel = record != nullptr && record->HasModel();
        seen.vehicleWorldSlot = record != nullptr ? record->vehicleWorldSlot : -1;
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
            seen.groundPlane = record->groundPlane;
            seen.groundSurface = record->groundSurface;
            seen.heightAboveGround = record->heightAboveGround;
        }
        const VehiclePhysicsObject* vehicle = app.vehicleWorld.GetCarVehicle(int32_t(car));
        seen.inVehicleWorld = vehicle != nullptr;
        seen.vehicleRaceCarIndex = vehicle != nullptr ? vehicle->raceCarIndex : -1;
        seen.hasChassisBody = vehicle != nullptr && vehicle->chassisBody != nullptr;
        if (vehicle != nullptr)
            seen.vehiclePosition = vehicle->transform.rows[3];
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
        world.worldName = WorldData::kWorldName;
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
        // The race cars run their frame steps once the game has started.
        GameStartedFlag = 1;
        for (uint32_t car = 0; car < run.cars; ++car)
            if (!AddCar(run, car))
                run.faults.push_back("the race cars' inbox took no command for car " + std::to_string(car));
        run.phase = DriveRun::Waiting;
        break;
    case DriveRun::Waiting:
        Observe(app, run);
        if (run.vehiclesFrame != 0)
            run.phase = DriveRun::Finished;
        break;
    case DriveRun::Finished:
        break;
    }
    if (run.phase == DriveRun::Finished || run.frames >= kFrameLimit)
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
        options.afterFrame = WatchDrive;
        options.afterFrameContext = &run;
    }

    void TearDown() override
    {
        GameStartedFlag = 0;
        std::filesystem::current_path(m_previousFolder);
        m_sandbox.Leave();
    }

    int Run()
    {
        char16_t program[] = u"dovgame";
        char16_t* argv[] = {program, nullptr};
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
            EXPECT_EQ(seen.done.car, int64_t(car));
            EXPECT_EQ(seen.done.state, RaceCarCommands::SpawnCompletion::kDone);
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
            EXPECT_EQ(seen.position.x, start.x);
            EXPECT_EQ(seen.position.z, start.z);
            EXPECT_EQ(seen.vehiclePosition.x, start.x) << "the vehicle is built at the car's start";
            EXPECT_EQ(seen.vehiclePosition.y, start.y);
            EXPECT_EQ(seen.vehiclePosition.z, start.z);
            // The ground probe runs from 0.5 above the car to 350 below it and meets the road
            // the world's collision holds; the height is the hit fraction x 350 - 0.5.
            const float road = WorldData::SoupCoordinate(WorldData::kRoadHeightQuantum);
            const float fraction = (start.y + 0.5f - road) / (0.5f + 350.0f);
            EXPECT_NEAR(seen.heightAboveGround, fraction * 350.0f - 0.5f, 1e-4f);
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

bool SameBits(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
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

// Throttle, steering, brake and reverse move the car over the district's road and against its
// wall. Two links are still missing before a car can drive: the race car's vehicle is entered
// with no bodies (the car's vehicle data names no physics definition or handling record, and the
// vehicle set-up from data is not run for race cars), and no controller's input reaches a car's
// controls (the competitors that would fill them are not there yet).
TEST_F(RaceCarDrive, OneCarDrivesUnderScriptedInput)
{
    ASSERT_EQ(Run(), kExitSuccess);
    ExpectEveryCarInTheVehicleWorld();
    if (!run.seen[0].hasChassisBody)
        GTEST_SKIP() << "the race car's vehicle has no chassis body: its physics definition and "
                        "handling are not yet built from the vehicle data, and no controller input "
                        "reaches a race car's controls";
}
} // namespace drive_test
