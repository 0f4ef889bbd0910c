// The simulation cost of one 60 Hz frame with eight race cars and the district's traffic at its
// full density: the game runs in-process in a folder the world data tool wrote with its traffic
// and AI road data; the local player's car and seven remote players' cars are added through game
// logic's competitors; once the vehicle world holds all eight and the traffic has filled the
// lanes round the player, each iteration runs one frame's module update (every module's
// sub-steps with the traffic job on the job manager's workers, no rendering). The second case
// asks the traffic for eight times the data's density.
#include "bench/game_run_bench.h"

#include "app/application/game_application.h"
#include "app/platform/platform_window.h"
#include "flow/global_load_all_flag.h"
#include "gamelogic/module_commands.h"
#include "platform/window_system.h"
#include "tools/world_data/game_logic_data.h"
#include "tools/world_data/traffic_data.h"
#include "tools/world_data/world_data.h"
#include "vehicle/physics_object_classes.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr uint32_t kTrafficBenchCars = 8;
constexpr uint32_t kTrafficBenchFrameLimit = 1500;

struct TrafficBench
{
    benchmark::State* state = nullptr;
    float density = 1.0f;
    uint32_t frames = 0;
    int phase = 0;
    bool measured = false;
    uint32_t vehicles = 0;
};

uint32_t LiveTraffic(const TrafficSystem& s)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < TrafficLimits::kDrivers; ++i)
        n += s.alive.Test(i) ? 1 : 0;
    return n;
}

// The local player's car on grid slot 0, standing; seven remote players' cars beside it on full
// throttle down the road towards the traffic, each with a steering of its own.
void AddTrafficBenchCars(GameApplication& app)
{
    for (uint32_t car = 0; car < kTrafficBenchCars; ++car)
    {
        const bool local = car == 0;
        const int32_t competitor = app.gameLogic.AddCompetitor(local ? kCompetitorLocalPlayer : kCompetitorRemotePlayer,
                                                               int32_t(car), int32_t(car), false);
        if (competitor < 0)
            continue;
        Competitor& c = app.gameLogic.competitors.records[competitor];
        if (local)
        {
            VX::Player::LocalPlayer& player = app.player.localPlayers[0];
            player.active = 1;
            player.controllerIndex = 0;
            player.competitorIndex = competitor;
            app.gameLogic.localPlayer.localPlayerIndex = 0;
        }
        else
        {
            c.remoteControls[0] = 1.0f;
            c.remoteControls[3] = float(car) / 16.0f - 0.25f;
        }
        const KoMathVPU::Vector4 at = {WorldData::kGridX + WorldData::kGridSpacing * float(car), 0.5f,
                                       WorldData::kGridZ, 1.0f};
        app.gameLogic.competitors.SpawnCar(competitor, WorldData::kRaceCarVehicleId, 0, at, {0.0f, 0.0f, -1.0f, 0.0f});
    }
}

void WatchTrafficBench(GameApplication& app, void* context)
{
    TrafficBench& run = *static_cast<TrafficBench*>(context);
    WorldModule& world = app.world;
    if (++run.frames == 1)
    {
        world.worldName = WorldData::kWorldName;
        app.m_minimumStepsSetting = 1;
        app.m_maximumStepsSetting = 1;
    }
    const KoMathVPU::Vector4 grid = {WorldData::kGridX, 0.5f, WorldData::kGridZ, 1.0f};
    if (run.phase > 0)
        world.SetStreamingFocus(grid, {0.0f, 0.0f, -1.0f, 0.0f});
    if (run.phase == 0 && world.visibility.Load())
        run.phase = 1;
    else if (run.phase == 1 && world.zoneStreamer.AreAllRequestsLoaded() &&
             world.zoneStreamer.FindSlotById(uint64_t(WorldData::kDistrictNumber)) >= 0)
    {
        GlobalLoadAllFlag = 1;
        TrafficCommands::SetTrafficDensity(run.density, 1);
        AddTrafficBenchCars(app);
        run.phase = 2;
    }
    else if (run.phase == 2)
    {
        bool all = true;
        for (uint32_t car = 0; car < kTrafficBenchCars; ++car)
        {
            const VehiclePhysicsObject* vehicle = app.vehicleWorld.GetCarVehicle(int32_t(car));
            all = all && vehicle != nullptr && vehicle->chassisBody != nullptr;
        }
        // The lanes filled: the zones round the player have arrived and their vehicles are built.
        if (all && app.traffic.system.loadedZones.count != 0 && LiveTraffic(app.traffic.system) != 0)
        {
            run.vehicles = LiveTraffic(app.traffic.system);
            for (auto _ : *run.state)
                app.UpdateModules();
            run.measured = true;
            run.phase = 3;
        }
    }
    if (run.phase == 3 || run.frames >= kTrafficBenchFrameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

void BM_TrafficFrameEightCars(benchmark::State& state)
{
    std::string error;
    TrafficBench run;
    run.state = &state;
    run.density = float(state.range(0));
    const auto write = [](const std::string& game, std::string* e)
    {
        return WorldData::WriteDataFolder(game, WorldData::Fault::None, "", e) &&
               WorldData::WriteRaceCarData(game, e) && WorldData::WriteGameLogicData(game, e) &&
               WorldData::WriteTrafficData(game, e);
    };
    GameRunBench::RunGame("dovgame-traffic-bench", write, WatchTrafficBench, &run, &error);
    if (!run.measured)
    {
        state.SkipWithError(error.empty() ? "the eight cars and the traffic did not reach the world" : error.c_str());
        return;
    }
    state.counters["traffic vehicles"] = double(run.vehicles);
}
// One run of the game per case: the benchmark's own loop runs inside it. The physics and the
// traffic job run on the job workers too, so the CPU time is the whole process's; the wall
// clock is reported beside it.
BENCHMARK(BM_TrafficFrameEightCars)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600)
    ->MeasureProcessCPUTime();
} // namespace
