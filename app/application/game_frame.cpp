/*
 * Runs one frame of the application, from the device check to the loading flag. RunFrame settles
 * the device and any display change first, then lets UpdateModules prepare modules that are not
 * yet running and run the simulation in sub-steps, and then renders. The sub-step count, clock
 * target and loading flag computed at the end of one frame are what the next frame works with. In
 * the module passes a module's IsRunning decides between Prepare and its updates, with a few calls
 * made regardless. The order of calls is part of the behaviour, since later steps read what
 * earlier ones left.
 */
#include "app/application/game_application.h"
#include "app/application/world_car_links.h"

#include "app/modules/module_directory.h"
#include "app/platform/config_file.h"
#include "app/platform/platform_window.h"
#include "core/time/clocks.h"
#include "platform/debug_output.h"
#include "render/device/capabilities.h"
#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "resource/resource_manager_adapter.h"

#include <cmath>
#include <cstdio>

void GameApplication::RunFrame()
{
    CheckDevice();
    ApplyDisplayChange();
    lastFrameTimes = FrameWallTimes{};
    // Taken before the update, because UpdateFrameTiming overwrites m_subStepCount with the next
    // frame's count later in this function.
    lastFrameTimes.subSteps = m_catchUp != 0 ? kCatchUpSteps : m_subStepCount;
    const int64_t updateStart = ReadPerformanceCounter();
    UpdateModules();
    lastFrameTimes.update = ReadPerformanceCounter() - updateStart;
    RenderFrame();
    UpdateFrameTiming();
    resource.Update();
    // Set last, so the render step above still saw the previous frame's value; a load that begins
    // in this frame shows in the next frame's rendering.
    m_loading = (resource.busy != 0 || m_forcedLoading != 0) ? 1 : 0;
}

void GameApplication::CheckDevice()
{
    const int32_t result = TestDeviceCooperativeLevel();
    // A pending reset counts as unusable even if the device answers OK, so the frame that resets
    // does not draw.
    if (result == kDeviceOk && m_deviceResetPending == 0)
    {
        frameView.deviceUsable = 1;
    }
    else
    {
        frameView.deviceUsable = 0;
        // Any other failure, such as a lost device, only marks the frame unusable; the test is
        // repeated each frame until the device reports it can be reset.
        if (result == kDeviceNotReset || m_deviceResetPending != 0)
            graphics.ResetGraphics();
    }
    // Cleared before ApplyDisplayChange runs, so a reset requested there survives until the next
    // frame's check.
    m_deviceResetPending = 0;
}

void GameApplication::ApplyDisplayChange()
{
    ConfigFile* settings = system.GetGameConfig();
    if (settings != nullptr && m_deviceResetPending == 0 && m_displayChangePending == 0 &&
        settings->displayChangePending)
    {
        // Kept in a member because the reload takes several frames and each step is given the same
        // technique.
        m_depthTechnique = GetDepthTechniqueIndex();
        bool resetNeeded = false;
        bool reloadNeeded = false;
        settings->ApplyPendingDisplaySettings(resetNeeded, reloadNeeded);
        m_deviceResetPending = resetNeeded ? 1 : 0;
        m_displayChangePending = reloadNeeded ? 1 : 0;
        graphics.ApplyDisplaySettings(*settings);
    }
    // One reload step per frame; no second change starts until it reports finished.
    if (m_displayChangePending != 0)
        m_displayChangePending =
            ResourceManagerAdapter::StepShaderReload(resource.manager, m_depthTechnique) ? 1 : 0;
}

void GameApplication::UpdateModules()
{
    if (m_stopRequestedByApplication != 0 || PlatformWindow::IsCloseRequested())
    {
        // Replaces preparing and simulating altogether; RunFrame still goes on to render, timing
        // and the resource update.
        RunShutdownChain();
        return;
    }

    // Comes before the sub-steps, so a module whose Prepare finishes here already updates in this
    // frame.
    PreparePass();
    m_minimumStepsSetting = uint8_t(m_fixedSteps);
    ConfigureTimer();
    renderInterface.BeginFrameInput(&renderInterfaceState, &frameView.renderInterface);
    renderInterfaceState.OpenForSimulation();

    const uint32_t count = m_catchUp != 0 ? kCatchUpSteps : m_subStepCount;
    for (uint32_t i = 1; i <= count; ++i)
        RunSubStep(i, count);

    AfterSubSteps();
}

// Gives each module that is not running one Prepare call per frame. A module waiting for one
// further down the pass sees it ready a frame later at the earliest, so moving a call changes how
// many frames start-up takes.
void GameApplication::PreparePass()
{
    if (!gameLogic.IsRunning())
    {
        graphics.SetClockSnapshot(true);
        gameLogic.Prepare();
        graphics.SetClockSnapshot(false);
    }
    if (!peripherals.IsRunning())
        peripherals.Prepare();
    if (!placeholder.IsRunning())
        placeholder.Prepare();
    if (!network.IsRunning())
        network.Prepare(NetworkModule::kChannelCount);
    if (!graphics.IsRunning())
        graphics.Prepare();
    if (!renderInterface.IsRunning())
        renderInterface.Prepare();
    if (!audio.IsRunning())
        audio.Prepare(m_secondJobManager);
    if (!vehicleWorld.IsRunning())
        vehicleWorld.Prepare();
    if (!camera.IsRunning())
        camera.Prepare();
    if (!scene.IsRunning())
        scene.Prepare();
    if (!ui.IsRunning())
    {
        graphics.SetClockSnapshot(true);
        ui.Prepare();
        graphics.SetClockSnapshot(false);
    }
    TrafficModule& trafficSlots = traffic;
    if (!traffic.IsRunning())
        trafficSlots.Prepare();
    if (!world.IsRunning())
        world.Prepare();
    if (!raceCar.IsRunning())
        raceCar.Prepare();
    if (!character.IsRunning())
        character.Prepare();
    if (!player.IsRunning())
        player.Prepare();
    if (!ai.IsRunning())
        ai.Prepare();
    if (!trigger.IsRunning())
        trigger.Prepare();
}

// Sets the step limits and mode that UpdateFrameTiming uses at the end of the frame, so a change
// here affects the following frame's sub-step count.
void GameApplication::ConfigureTimer()
{
    m_timerMinimumSteps = int8_t(m_minimumStepsSetting);
    m_timerMaximumSteps = int8_t(m_maximumStepsSetting);

    // Read once up front: on the frame of a release m_clockHold is already 0 further down, yet the
    // limits stay at 1 and the mode at 0 for that frame.
    const bool held = m_clockHold != 0;
    if (held)
    {
        if (m_clockReleaseRequest != 0)
        {
            m_clockHold = 0;
            system.RemovePauseReason(0);
        }
        else if (m_clockStepRequest != 0)
        {
            // Lifts the pause for this frame only; the hold remains, so the next frame without a
            // request adds the reason again.
            system.RemovePauseReason(0);
        }
        else
        {
            system.AddPauseReason(0);
        }
        m_clockStepRequest = 0;
        m_clockReleaseRequest = 0;
        m_timerMinimumSteps = 1;
        m_timerMaximumSteps = 1;
    }

    uint32_t mode = held ? 0 : m_updateMode;
    // Being online outranks both the hold and catch-up: with m_catchUp set in an online game the
    // mode is CatchUpAndKeep.
    if (IsInOnlineGame())
        mode = FrameTimer::CatchUpAndKeep;
    else if (m_catchUp != 0)
        mode = FrameTimer::CatchUpAndDrop;
    frameTimer.SetMode(mode, 0);
}

void GameApplication::SceneSynchronisationPoint()
{
    if (scene.IsRunning())
        scene.Synchronise();
}

// Advances the modules by one step; index runs from 1 to count. Input and commands come first,
// then game logic, AI and UI, then collision, then the steps that use its results, and last
// camera, graphics and audio.
void GameApplication::RunSubStep(uint32_t index, uint32_t count)
{
    // Every reader of the last sub-step sees one clock value; earlier ones read it live.
    if (index == count)
        graphics.SetClockSnapshot(true);
    else
        graphics.clockSnapshot.frozen = 0;
    frameTimer.previousSteps = int32_t(index);
    ModuleCallLog::Record("Runner", "SubStep", uint64_t(frameTimer.previousSteps));

    if (peripherals.IsRunning())
        peripherals.Update();
    system.UpdateInbox();
    if (placeholder.IsRunning())
        placeholder.Update();
    if (player.IsRunning())
        player.UpdateEvents();
    if (network.IsRunning())
        network.EarlyUpdate();
    if (player.IsRunning())
        player.UpdateCommands();
    system.UpdateTime(m_simulationTargetTime);
    if (gameLogic.IsRunning())
    {
        gameLogic.Update();
        SceneSynchronisationPoint();
        gameLogic.UpdateAfterSceneSync();
    }
    if (player.IsRunning())
        player.UpdatePlayers();
    if (ai.IsRunning())
        ai.Update();
    if (ui.IsRunning())
    {
        ui.PreUpdate();
        ui.Update();
    }
    // The chevrons build their panels for the cars near them in the world's update.
    FillChevronCars(world.chevrons.cars, &raceCar, &vehicleWorld, &scene.triangleCache);
    // Game logic has read the placements streamed in since the world's last step.
    world.BeginStep();
    if (world.IsRunning())
        world.Update();
    if (raceCar.IsRunning())
        raceCar.PreSceneUpdate();
    if (character.IsRunning())
        character.UpdateCommands();
    // Needs both modules, as the trigger's car list is filled from the race cars; CollectResults
    // below has the same condition.
    if (trigger.IsRunning() && raceCar.IsRunning())
    {
        FillTriggerCars(trigger.links, &gameLogicHandle, &raceCar, &vehicleWorld);
        trigger.Update();
    }
    if (traffic.IsRunning())
        traffic.UpdateEarly();

    if (scene.IsRunning())
    {
        // Rebuilt over the same scratch memory in every sub-step, so nothing placed there may be
        // kept for the next one.
        collisionWorkspace.Construct();
        collisionWorkspace.Init(collisionScratch, kCollisionScratchBytes);
        scene.BeginCollisionStep(&collisionWorkspace);
        scene.ProcessCommands(false);
        scene.GenerateOverlaps();
        scene.EndCollisionStep();
        SceneSynchronisationPoint();
    }

    if (raceCar.IsRunning())
        raceCar.PostSceneUpdate();
    if (character.IsRunning())
        character.UpdateMiddle();
    if (trigger.IsRunning() && raceCar.IsRunning())
        trigger.CollectResults();
    if (world.IsRunning())
        world.UpdateBodies();
    if (traffic.IsRunning())
    {
        traffic.UpdateCamera();
        traffic.UpdatePhysics();
    }
    if (vehicleWorld.IsRunning())
        VehicleWorldUpdate();
    if (world.IsRunning())
        world.PostUpdate();
    if (raceCar.IsRunning())
        raceCar.PostVehicleUpdate();
    if (character.IsRunning())
        character.UpdateAnimation();
    if (traffic.IsRunning())
        traffic.UpdateLate();
    if (camera.IsRunning())
        camera.Update();
    // The camera's results reach the scene whether or not either runs.
    scene.Synchronise();
    if (camera.IsRunning())
        camera.PostUpdate();
    if (scene.IsRunning())
        scene.ProcessCommands(true);
    // The camera's override position, as this frame's camera left it.
    graphics.sources.overrideCameraPosition = camera.GetOverrideCameraPosition();
    if (graphics.IsRunning())
        graphics.Update();
    if (audio.IsRunning())
        audio.Update();
    WatchSlowFrames();
    // Called without a running check, unlike EarlyUpdate above.
    network.LateUpdate();
    if (gameLogic.IsRunning())
        gameLogic.UpdateEndOfStep();
}

void GameApplication::AfterSubSteps()
{
    // The last sub-step left the snapshot on; clearing it gives later readers the live clock
    // again.
    graphics.clockSnapshot.frozen = 0;
    peripherals.AfterLoop();
    renderInterfaceState.Close();
    if (gameLogic.IsRunning() && gameLogic.WantsPostStep())
    {
        gameLogic.PostStep();
        SceneSynchronisationPoint();
        gameLogic.FinishPostStep();
    }
}

// Counts late sub-steps in a row during an online game and posts a command to game logic once the
// run reaches kSlowFrameLimitMs. On-time steps and an unusable device end the run but keep the
// report count; leaving the game clears both.
void GameApplication::WatchSlowFrames()
{
    if (!IsInOnlineGame() || !networkHandle.IsGameInProgress())
    {
        m_slowFrameCount = 0;
        m_slowFrameReportCount = 0;
        return;
    }
    if (frameTimer.onTime != 0 || frameView.deviceUsable == 0)
    {
        m_slowFrameCount = 0;
        return;
    }
    const uint32_t now = uint32_t(GetMilliseconds64());
    if (m_slowFrameCount == 0)
        m_slowFrameStartTime = now;
    ++m_slowFrameCount;
    // Unsigned subtraction survives the 32-bit tick wrapping: a start of 0xFFFFFF00 and a now of
    // 0x100 give 512 ms.
    if (int32_t(now - m_slowFrameStartTime) >= int32_t(kSlowFrameLimitMs))
    {
        // Game logic decides what a long run of late frames means for the online game. The line
        // says why a race is given up: how far the game's steps are behind its clock.
        const double behind = double(frameTimer.Lag()) / 1.0e7;
        char line[160];
        std::snprintf(line, sizeof line, "online: %u frames behind their time for %.1f s, %.1f s behind the clock\n",
                      m_slowFrameCount, double(now - m_slowFrameStartTime) / 1000.0, behind);
        platform::DebugOutput(line);
        gameLogicInbox.PostCommand({kFrameCountReportCommand, 0});
        ++m_slowFrameReportCount;
        // The next late step starts a new run with its own start time, so reports cannot follow
        // each other step by step.
        m_slowFrameCount = 0;
    }
}

void GameApplication::UpdateFrameTiming()
{
    int32_t computed = 0;
    const int32_t steps = frameTimer.Advance(m_timerMinimumSteps, m_timerMaximumSteps, &computed);
    // A negative result becomes 0, which makes the next frame run no sub-step.
    m_subStepCount = steps > 0 ? uint32_t(steps) : 0;

    const GameClock* clock = system.GetSimClock();
    if (clock->running != 0)
    {
        const double stepUs = double(clock->step * clock->scale) * 1000000.0;
        // Converting a non-finite or out-of-range double to an integer is undefined, so such a
        // step counts as 0. The fraction is cut off: 1/60 s gives 16666 us.
        const int64_t step = std::isfinite(stepUs) && std::fabs(stepUs) < 9.0e18 ? int64_t(stepUs) : 0;
        // Uses the count Advance wrote to computed, not the returned one. With timeUs 5000000, a
        // 16666 us step and computed 3, the target is 5049998. A stopped clock skips this and the
        // old target stays.
        m_simulationTargetTime = clock->timeUs + uint64_t(step) * uint64_t(computed > 0 ? computed : 0);
    }
}
