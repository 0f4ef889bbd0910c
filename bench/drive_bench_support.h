#pragma once
// The drive of the frame benchmarks: eight race cars in the loaded test district, added through
// game logic's competitors (each asks the race cars for its car and drives it with controls of its
// own); once the vehicle world holds all eight, the benchmark's loop runs inside the frame.
#include "app/application/game_application.h"
#include "app/platform/platform_window.h"
#include "flow/global_load_all_flag.h"
#include "physics/rigid_body.h"
#include "platform/window_system.h"
#include "tools/world_data/world_data.h"
#include "vehicle/physics_object_classes.h"

#include <benchmark/benchmark.h>

#include <string>

inline constexpr uint32_t kDriveCars = 8;
inline constexpr uint32_t kDriveFrameLimit = 600;

struct DriveBench
{
    benchmark::State* state = nullptr;
    uint32_t frames = 0;
    int phase = 0;
    bool measured = false;
    // Each iteration runs the whole frame (update, collation, render and present) instead of the
    // module update alone.
    bool wholeFrames = false;
};

// Eight remote players' competitors, each on full throttle with a steering of its own.
inline void AddDriveCars(GameApplication& app)
{
    for (uint32_t car = 0; car < kDriveCars; ++car)
    {
        const int32_t competitor =
            app.gameLogic.AddCompetitor(kCompetitorRemotePlayer, int32_t(car), int32_t(car), false);
        if (competitor < 0)
            continue;
        Competitor& c = app.gameLogic.competitors.records[competitor];
        c.remoteControls[0] = 1.0f;
        c.remoteControls[3] = float(car) / 8.0f - 0.5f;
        const KoMathVPU::Vector4 at = {10.0f + 4.0f * float(car), 0.5f, 20.0f, 1.0f};
        app.gameLogic.competitors.SpawnCar(competitor, WorldData::kRaceCarVehicleId, 0, at, {0.0f, 0.0f, 1.0f, 0.0f});
    }
}

inline void WatchDriveBench(GameApplication& app, void* context)
{
    DriveBench& run = *static_cast<DriveBench*>(context);
    WorldModule& world = app.world;
    if (++run.frames == 1)
        world.worldName = WorldData::kWorldName;
    if (run.phase > 0)
        world.SetStreamingFocus({10.0f, 0.5f, 20.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f});
    if (run.phase == 0 && world.visibility.Load())
        run.phase = 1;
    else if (run.phase == 1 && world.zoneStreamer.AreAllRequestsLoaded() &&
             world.zoneStreamer.FindSlotById(uint64_t(WorldData::kDistrictNumber)) >= 0)
    {
        GlobalLoadAllFlag = 1;
        AddDriveCars(app);
        run.phase = 2;
    }
    else if (run.phase == 2)
    {
        bool all = true;
        // Each car measured with its bodies, wheels and joints in the physics world.
        for (uint32_t car = 0; car < kDriveCars; ++car)
        {
            const VehiclePhysicsObject* vehicle = app.vehicleWorld.GetCarVehicle(int32_t(car));
            all = all && vehicle != nullptr && vehicle->chassisBody != nullptr;
        }
        if (all)
        {
            if (run.wholeFrames)
                for (auto _ : *run.state)
                    app.RunFrame();
            else
                for (auto _ : *run.state)
                    app.UpdateModules();
            run.measured = true;
            run.phase = 3;
        }
    }
    if (run.phase == 3 || run.frames >= kDriveFrameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

// The folder the drive needs: the district and the race cars.
inline bool WriteDriveBenchFolder(const std::string& game, std::string* error)
{
    return WorldData::WriteDataFolder(game, WorldData::Fault::None, "", error) &&
           WorldData::WriteRaceCarData(game, error);
}
