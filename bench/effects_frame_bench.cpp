// The cost of one whole 60 Hz frame, simulation and render, of eight race cars on the loaded test
// district drawn on the recording device, with the visual effects on beside the same race with
// them off. The game runs in-process in a folder the world data tool wrote with the surfaces'
// particle effects and the global effects bundle; the local player's car and seven remote
// players' cars start on full throttle, so their wheels spin and slide and throw tyre smoke. Once
// the vehicle world holds all eight and the effects run, each iteration runs one frame's module
// update and render step. "Off" turns the renderer's effects option (the particles and glows),
// its post-processing and its groundcover off; the particles' jobs still simulate.
#include "bench/game_run_bench.h"

#include "app/application/game_application.h"
#include "app/platform/platform_window.h"
#include "flow/global_load_all_flag.h"
#include "platform/window_system.h"
#include "tools/world_data/game_logic_data.h"
#include "tools/world_data/race_scene_data.h"
#include "tools/world_data/world_data.h"
#include "tools/world_data/world_start_data.h"
#include "vehicle/physics_object_classes.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr uint32_t kEffectsBenchCars = 8;
constexpr uint32_t kEffectsBenchFrameLimit = 1500;
// Frames of full throttle before the measure, so that the smoke has built up.
constexpr uint32_t kEffectsBenchWarmFrames = 90;

struct EffectsBench
{
    benchmark::State* state = nullptr;
    bool effectsOn = true;
    uint32_t frames = 0;
    uint32_t warm = 0;
    int phase = 0;
    bool measured = false;
};

void AddEffectsBenchCars(GameApplication& app)
{
    for (uint32_t car = 0; car < kEffectsBenchCars; ++car)
    {
        const ECompetitorType type = car == 0 ? kCompetitorLocalPlayer : kCompetitorRemotePlayer;
        const int32_t competitor = app.gameLogic.AddCompetitor(type, int32_t(car), int32_t(car), false);
        if (competitor < 0)
            continue;
        Competitor& c = app.gameLogic.competitors.records[competitor];
        if (car == 0)
        {
            VX::Player::LocalPlayer& player = app.player.localPlayers[0];
            player.active = 1;
            player.controllerIndex = 0;
            player.competitorIndex = competitor;
            app.gameLogic.localPlayer.localPlayerIndex = 0;
        }
        c.remoteControls[0] = 1.0f;
        c.remoteControls[3] = float(car) / 16.0f - 0.25f;
        const KoMathVPU::Vector4 at = {WorldData::kGridX + WorldData::kGridSpacing * float(car), 0.5f,
                                       WorldData::kGridZ, 1.0f};
        app.gameLogic.competitors.SpawnCar(competitor, WorldData::kRaceCarVehicleId, 0, at, {0.0f, 0.0f, -1.0f, 0.0f});
    }
}

void SetEffects(GameApplication& app, bool on)
{
    RendererOptions& options = app.graphics.renderer.renderFrame.options;
    options.effects = on ? 1 : 0;
    options.postProcessMaster = on ? 1 : 0;
    options.groundcover = on ? 1 : 0;
}

void WatchEffectsBench(GameApplication& app, void* context)
{
    EffectsBench& run = *static_cast<EffectsBench*>(context);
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
        AddEffectsBenchCars(app);
        run.phase = 2;
    }
    else if (run.phase == 2)
    {
        bool all = true;
        for (uint32_t car = 0; car < kEffectsBenchCars; ++car)
        {
            const VehiclePhysicsObject* vehicle = app.vehicleWorld.GetCarVehicle(int32_t(car));
            all = all && vehicle != nullptr && vehicle->chassisBody != nullptr;
        }
        if (all && app.renderInterface.IsRunning() && ++run.warm >= kEffectsBenchWarmFrames)
        {
            SetEffects(app, run.effectsOn);
            for (auto _ : *run.state)
            {
                app.UpdateModules();
                app.RenderFrame();
            }
            run.measured = true;
            run.phase = 3;
        }
    }
    if (run.phase == 3 || run.frames >= kEffectsBenchFrameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

void BM_RaceFrameEffects(benchmark::State& state)
{
    std::string error;
    EffectsBench run;
    run.state = &state;
    run.effectsOn = state.range(0) != 0;
    const auto write = [](const std::string& game, std::string* e)
    {
        return WorldData::WriteDataFolder(game, WorldData::Fault::None, "", e) &&
               WorldData::WriteRaceCarData(game, e) && WorldData::WriteGameLogicData(game, e) &&
               WorldData::WriteWorldStartData(game, e) && WorldData::WriteRaceSceneData(game, e);
    };
    GameRunBench::RunGame("dovgame-effects-bench", write, WatchEffectsBench, &run, &error);
    if (!run.measured)
        state.SkipWithError(error.empty() ? "the eight cars and the effects did not reach the world" : error.c_str());
}
// One run of the game per case, effects on (1) and off (0): the benchmark's own loop runs inside
// it. The physics and the effects' jobs run on the job workers too, so the CPU time is the whole
// process's; the wall clock is reported beside it.
BENCHMARK(BM_RaceFrameEffects)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->MeasureProcessCPUTime();
} // namespace
