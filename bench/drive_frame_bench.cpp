// The simulation cost of one 60 Hz frame with eight race cars in the loaded test district: the
// game runs in-process in a folder the world data tool wrote, the cars are added through the
// race-car module's commands, and once the vehicle world holds all eight each iteration runs one
// frame's module update (every module's sub-steps, no rendering).
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"

#include "app/application/game_application.h"
#include "app/modules/module_directory.h"
#include "app/platform/platform_window.h"
#include "flow/game_flow_hold.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "racecar/race_car_commands.h"
#include "tools/world_data/world_data.h"
#include "vehicle/inbox_posting_mark.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace
{
constexpr uint32_t kDriveCars = 8;
constexpr uint32_t kDriveFrameLimit = 600;

int32_t DriveBenchBox(void*, const char*, const char*, uint32_t style)
{
    return platform::DefaultMessageBoxAnswer(style);
}

struct DriveBench
{
    benchmark::State* state = nullptr;
    uint32_t frames = 0;
    int phase = 0;
    bool measured = false;
    RaceCarCommands::SpawnCompletion done[kDriveCars] = {};
};

template <class Command> void PostRaceCarCommand(const Command& command)
{
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::RaceCar);
    if (inbox == nullptr)
        return;
    InboxPostingMark posting(&inbox->flags);
    if (void* memory = inbox->AllocateCommand(sizeof(Command), ModuleCommandBuffer::kNoTag))
        std::memcpy(memory, &command, sizeof command);
}

void AddDriveCars(DriveBench& run)
{
    for (uint32_t car = 0; car < kDriveCars; ++car)
    {
        const KoMathVPU::Vector4 at = {10.0f + 4.0f * float(car), 0.5f, 20.0f, 1.0f};
        RaceCarCommands::SpawnVehicleCommand spawn{};
        spawn.head = {RaceCarCommands::kSpawnVehicle, 0};
        spawn.completion = &run.done[car];
        spawn.owner = 0xFFFFFFFFu;
        spawn.vehicleId = WorldData::kRaceCarVehicleId;
        spawn.position = at;
        spawn.forward = {0.0f, 0.0f, 1.0f, 0.0f};
        spawn.engineOn = 1;
        spawn.streamVehicle = 1;
        spawn.placeNow = 1;
        PostRaceCarCommand(spawn);
    }
}

void WatchDriveBench(GameApplication& app, void* context)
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
        GameStartedFlag = 1;
        AddDriveCars(run);
        run.phase = 2;
    }
    else if (run.phase == 2)
    {
        bool all = true;
        for (uint32_t car = 0; car < kDriveCars; ++car)
            all = all && app.vehicleWorld.GetCarVehicle(int32_t(car)) != nullptr;
        if (all)
        {
            for (auto _ : *run.state)
                app.UpdateModules();
            run.measured = true;
            run.phase = 3;
        }
    }
    if (run.phase == 3 || run.frames >= kDriveFrameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

void BM_DriveFrameEightCars(benchmark::State& state)
{
    GameRunSandbox sandbox;
    if (!sandbox.Enter("dovgame-drive-bench", DriveBenchBox))
    {
        state.SkipWithError("cannot make the run's folders");
        return;
    }
    const std::filesystem::path game = sandbox.Root() / "game";
    std::filesystem::create_directories(game);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(game);
    std::string error;
    DriveBench run;
    run.state = &state;
    if (WorldData::WriteDataFolder(game.string(), WorldData::Fault::None, "", &error) &&
        WorldData::WriteRaceCarData(game.string(), &error))
    {
        GameEntryOptions options;
        options.afterFrame = WatchDriveBench;
        options.afterFrameContext = &run;
        char16_t program[] = u"dovgame";
        char16_t* argv[] = {program, nullptr};
        GameMain(1, argv, int(platform::SW_SHOWNORMAL), options);
    }
    GameStartedFlag = 0;
    std::filesystem::current_path(previous);
    sandbox.Leave();
    if (!run.measured)
        state.SkipWithError(error.empty() ? "the eight cars did not reach the vehicle world" : error.c_str());
}
// One run of the game: the benchmark's own loop runs inside it.
BENCHMARK(BM_DriveFrameEightCars)->Unit(benchmark::kMillisecond)->Iterations(600);
} // namespace
