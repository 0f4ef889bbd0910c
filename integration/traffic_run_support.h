#pragma once
// Runs the whole game in-process in a data folder the world data tool wrote, with its traffic and
// AI road data: the world streams in round the grid, an event (the race or the pursuit) starts
// through the challenge mode with the local player, and each frame a test's observer looks at
// the running game.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"

#include "app/application/game_application.h"
#include "app/input/controller_input.h"
#include "app/input/fake_input_backend.h"
#include "app/input/keyboard_device.h"
#include "app/platform/platform_window.h"
#include "app/filesystem/dov_file_system.h"
#include "core/jobs/job_manager.h"
#include "flow/global_load_all_flag.h"
#include "gamelogic/challenge_instances.h"
#include "integration/event_drivers_support.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/modes/mode_manager.h"
#include "integration/uneven_frames.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "tools/world_data/game_logic_data.h"
#include "tools/world_data/traffic_data.h"
#include "tools/world_data/world_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace traffic_run
{
inline int32_t QuietBox(void*, const char*, const char*, uint32_t style)
{
    return platform::DefaultMessageBoxAnswer(style);
}

// The keys the scripted player holds.
constexpr uint32_t kKeyAccelerate = 0x26; // up
constexpr uint32_t kKeyBrake = 0x28;      // down
constexpr uint32_t kKeyLeft = 0x25;
constexpr uint32_t kKeyRight = 0x27;

struct EventRun
{
    enum Phase
    {
        Loading,
        Starting,
        Running,
        Finished,
    };
    Phase phase = Loading;
    // The event to start, and how long to run it (frames from its request).
    int32_t challenge = WorldData::kRaceChallenge;
    uint32_t eventFrames = 600;
    uint32_t frameLimit = 3000;
    uint32_t frames = 0;
    uint32_t runFrames = 0;
    bool cellsLoaded = false;
    bool districtLoaded = false;
    bool requested = false;
    int32_t player = -1;
    input::FakeInputBackend* keyboard = nullptr;
    // Called every frame of the event from its request on.
    std::function<void(GameApplication&, EventRun&)> observe;
    // Called once, just before the event is requested.
    std::function<void(GameApplication&)> beforeRequest;
    std::vector<std::string> faults;
    // The disk is served inline (the file system's inline mode) and the loader's jobs run on the
    // main thread: each file request is done before the call that made it returns, so every load
    // lands in the same frame in every run, however loaded the machine.
    bool steadyDisk = true;
    // Not 0: the frames are uneven (UnevenPause), from this seed.
    uint32_t unevenSeed = 0;

    void Hold(uint32_t key, bool down)
    {
        auto hold = keyboard->Lock();
        keyboard->SetKey(key, down);
    }
};

inline bool AddPlayer(GameApplication& app, EventRun& run)
{
    ControllerConfiguration& keys = *app.peripherals.GetConfiguration(0);
    keys.Clear();
    const DeviceGuid keyboard = KeyboardDevice::kSystemKeyboardGuid;
    if (keys.AddBinding(kActionAccelerate, keyboard, {}, InputDeviceKeyboard, kKeyAccelerate, 0.0f, 1.0f) == nullptr ||
        keys.AddBinding(kActionBrake, keyboard, {}, InputDeviceKeyboard, kKeyBrake, 0.0f, 1.0f) == nullptr)
        return false;
    app.peripherals.controllerState.playerIndex = 0;
    run.player = app.gameLogic.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    VX::Player::LocalPlayer& local = app.player.localPlayers[0];
    local.active = 1;
    local.controllerIndex = 0;
    local.competitorIndex = run.player;
    app.gameLogic.localPlayer.localPlayerIndex = 0;
    return run.player >= 0;
}

inline void WatchRun(GameApplication& app, void* context)
{
    EventRun& run = *static_cast<EventRun*>(context);
    WorldModule& world = app.world;
    if (++run.frames == 1)
    {
        if (DovFileSystem* files = DovFileSystem::Instance())
            files->SetRunInline(run.steadyDisk);
        // The loader's own jobs (inflating and moving what it loaded) run inline as well, so
        // nothing it waits for runs beside the frame.
        static Ot::Jobs::JobManager noWorkers;
        app.resource.manager.SetJobManager(run.steadyDisk ? &noWorkers : nullptr);
        world.worldName = WorldData::kWorldName;
        app.m_minimumStepsSetting = 1;
        app.m_maximumStepsSetting = 1;
        // One step a frame, and no frame held back to the wall clock: the run goes as fast as
        // the machine lets it, and the simulation is the same.
        app.frameTimer.noWait = 1;
    }
    platform::SetForegroundWindow(PlatformWindow::GetWindowHandle());
    const KoMathVPU::Vector4 grid{WorldData::kGridX, 0.5f, WorldData::kGridZ, 1.0f};
    if (!run.cellsLoaded)
        run.cellsLoaded = world.visibility.Load();
    else
        world.SetStreamingFocus(grid, {0.0f, 0.0f, -1.0f, 0.0f});
    if (run.cellsLoaded && !run.districtLoaded)
    {
        const int32_t slot = world.zoneStreamer.FindSlotById(uint64_t(WorldData::kDistrictNumber));
        run.districtLoaded = slot >= 0 && world.zoneStreamer.slots[slot].slotState == 3 &&
                             world.zoneStreamer.AreAllRequestsLoaded();
    }
    switch (run.phase)
    {
    case EventRun::Loading:
        // The event starts once the loader is idle as well: how long the game's own start took
        // (its threads, its device) then leaves no load half done to finish at another frame.
        if (app.gameLogic.IsRunning() && app.gameLogic.challenges.state == 3 &&
            !app.gameLogic.modes.gameModeLists[0].IsNull() && run.districtLoaded &&
            (!run.steadyDisk || app.resource.busy == 0))
            run.phase = EventRun::Starting;
        break;
    case EventRun::Starting:
        GlobalLoadAllFlag = 1;
        run.Hold(kKeyAccelerate, false);
        run.Hold(kKeyBrake, false);
        if (!AddPlayer(app, run))
            run.faults.push_back("game logic took no competitors");
        TriggerCommands::Command0(1);
        app.gameLogic.modes.RequestChallengeMode();
        run.phase = EventRun::Running;
        break;
    case EventRun::Running:
        if (!run.requested && app.gameLogic.modes.challengeMode != nullptr &&
            app.gameLogic.modes.currentMode == app.gameLogic.modes.challengeMode)
        {
            if (run.beforeRequest)
                run.beforeRequest(app);
            app.gameLogic.modes.challengeMode->RequestChallenge(uint32_t(run.challenge), 0, 1);
            app.gameLogic.cameraCommands.SetViewMode(0);
            run.requested = true;
        }
        if (!run.requested)
            break;
        ++run.runFrames;
        if (run.observe)
            run.observe(app, run);
        if (run.runFrames >= run.eventFrames)
            run.phase = EventRun::Finished;
        break;
    case EventRun::Finished:
        break;
    }
    if (run.unevenSeed != 0)
        UnevenPause(run.unevenSeed);
    if (run.phase == EventRun::Finished || run.frames >= run.frameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

using event_drivers::SetEventDrivers;

// The fixture: a fresh sandbox and data folder per run.
class GameRun : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Enter()); }
    void TearDown() override { Leave(); }

    void Enter()
    {
        ASSERT_TRUE(m_sandbox.Enter("dovgame-traffic", QuietBox));
        const std::filesystem::path game = m_sandbox.Root() / "game";
        std::filesystem::create_directories(game);
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(game);
        std::string error;
        ASSERT_TRUE(WorldData::WriteDataFolder(game.string(), WorldData::Fault::None, "", &error)) << error;
        ASSERT_TRUE(WorldData::WriteRaceCarData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteGameLogicData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteTrafficData(game.string(), &error)) << error;
        PeripheralsModule::SetInputBackend(&m_keyboard);
        run = EventRun();
        run.keyboard = &m_keyboard;
        options.afterFrame = WatchRun;
        options.afterFrameContext = &run;
    }

    void Leave()
    {
        PeripheralsModule::SetInputBackend(nullptr);
        GlobalLoadAllFlag = 0;
        if (DovFileSystem* files = DovFileSystem::Instance())
            files->SetRunInline(false);
        std::filesystem::current_path(m_previousFolder);
        m_sandbox.Leave();
    }

    int Start()
    {
        char16_t program[] = u"dovgame";
        char16_t* argv[] = {program, nullptr};
        // The test plays the game flow's part itself: no flow data.
        options.withoutFlow = true;
        return GameMain(1, argv, int(platform::SW_SHOWNORMAL), options);
    }

    GameEntryOptions options;
    EventRun run;

private:
    input::FakeInputBackend m_keyboard;
    GameRunSandbox m_sandbox;
    std::filesystem::path m_previousFolder;
};
} // namespace traffic_run
