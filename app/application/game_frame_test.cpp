/*
 * Checks the frame by comparing the module call log with expected sequences, and by reading the
 * state the frame leaves behind. The string lists hold the stages of a frame in order, and Join
 * strings them together into a whole one. Tests call RunFrame for a full frame, or UpdateModules,
 * UpdateFrameTiming or RenderFrame alone to keep the other stages from changing the values under
 * test. The log accumulates over calls, so tests clear it just before the part they measure.
 * Device results, clocks and voice sets are set by hand, which makes each outcome repeatable.
 */
#include "app/application/game_application_test_support.h"
#include "audio/module/voice_set_test_support.h"
#include "render/device/capabilities.h"
#include "render/device/device_constants.h"

#include "collision/queries/collision_batch_workspace.h"
#include "core/jobs/job_manager.h"
#include "gamelogic/photo/photo_world.h"
#include "gamelogic/roads/road_world.h"
#include "gamelogic/roads/vehicle_reset_planner.h"
#include "resource/loader/loader_test_support.h"
#include "ui/viewmodels/managers/cutscene_test_stage.h"
#include "network/online_state_seam.h"

using Strings = std::vector<std::string>;

namespace
{
// The prepare pass, in order, with the clock snapshot around game logic and the UI.
const Strings kPreparePass = {"Graphics.SetClockSnapshot",
                              "GameLogic.Prepare",
                              "Graphics.SetClockSnapshot",
                              "Peripherals.Prepare",
                              "Placeholder.Prepare",
                              "Network.Prepare",
                              "Graphics.Prepare",
                              "RenderInterface.Prepare",
                              "Audio.Prepare",
                              "VehicleWorld.Prepare",
                              "CameraEntity.Prepare",
                              "Scene.Prepare",
                              "Graphics.SetClockSnapshot",
                              "UI.Prepare",
                              "Graphics.SetClockSnapshot",
                              "Traffic.Prepare",
                              "World.Prepare",
                              "RaceCar.Prepare",
                              "Character.Prepare",
                              "Player.Prepare"}; // the trigger and AI modules start running (see the fixture)

// One sub-step with every module running (the last sub-step: it takes the clock snapshot).
const Strings kSubStep = {"Graphics.SetClockSnapshot",
                          "Runner.SubStep",
                          "Peripherals.Update",
                          "System.UpdateInbox",
                          "Placeholder.Update",
                          "Player.UpdateEvents",
                          "Network.EarlyUpdate",
                          "Player.UpdateCommands",
                          "System.UpdateTime",
                          "GameLogic.Update",
                          "Scene.Synchronise",
                          "GameLogic.UpdateAfterSceneSync",
                          "Player.UpdatePlayers",
                          "AI.Update",
                          "UI.PreUpdate",
                          "UI.Update",
                          "World.Update",
                          "RaceCar.PreSceneUpdate",
                          "Character.UpdateCommands",
                          "Trigger.Update",
                          "Traffic.UpdateEarly",
                          "CollisionBatchWorkspace.Construct",
                          "CollisionBatchWorkspace.Init",
                          "Scene.BeginCollisionStep",
                          "Scene.ProcessCommands",
                          "Scene.GenerateOverlaps",
                          "Scene.EndCollisionStep",
                          "Scene.Synchronise",
                          "RaceCar.PostSceneUpdate",
                          "Character.UpdateMiddle",
                          "Trigger.CollectResults",
                          "World.UpdateBodies",
                          "Traffic.UpdateCamera",
                          "Traffic.UpdatePhysics",
                          "VehicleWorld.VehicleWorldUpdate",
                          "World.PostUpdate",
                          "RaceCar.PostVehicleUpdate",
                          "Character.UpdateAnimation",
                          "Traffic.UpdateLate",
                          "CameraEntity.Update",
                          "Scene.Synchronise",
                          "CameraEntity.PostUpdate",
                          "Scene.ProcessCommands",
                          "Graphics.Update",
                          "Audio.Update",
                          "Network.LateUpdate",
                          "GameLogic.UpdateEndOfStep"};

// Logged once per frame between the prepare pass and the first sub-step, however many sub-steps
// follow.
const Strings kFrameInput = {"RenderInterface.BeginFrameInput", "RenderInterfaceState.OpenForSimulation"};
// Logged once after the last sub-step; a post step that game logic asks for comes behind these
// two.
const Strings kAfterLoop = {"Peripherals.AfterLoop", "RenderInterfaceState.Close"};

// Rendering is split into three lists because a frame rendered while loading logs only the begin
// and end parts.
const Strings kRenderBegin = {"Graphics.BeginGraphicsFrame"};
// The full drawing part, with the scene and the render interface running. The three
// Scene.Synchronise entries are separate points in the order, so none may be merged when the list
// is edited.
const Strings kRenderMiddle = {"RenderInterfaceState.OpenForRender",
                               "RenderInterfaceState.SetFrameTiming",
                               "Graphics.FrameUpdate",
                               "Graphics.PostRaceCarProbes",
                               "Scene.Synchronise",
                               "Graphics.PostViewFrustumTests",
                               "Scene.SubmitVisibilityQueries",
                               "Graphics.EnvironmentFrameStep",
                               "RenderInterface.RenderFrame",
                               "Scene.CollectVisibilityResults",
                               "Graphics.GatherFrustumResults",
                               "Graphics.PostTrafficProbes",
                               "Scene.Synchronise",
                               "Graphics.CollateRenderLists",
                               "Traffic.MarkVisibleModels",
                               "Scene.Synchronise",
                               "Graphics.FinishCollation",
                               "RenderInterfaceState.CloseRender",
                               "Placeholder.Render"};
const Strings kRenderEnd = {"RenderInterfaceState.DetachFrame", "RenderInterface.EndFrame", "Graphics.Render",
                            "RenderInterface.TakeState", "Graphics.EndGraphicsRender"};
// The resource module's update comes after rendering, which makes it the last entry of a frame.
const Strings kFrameEnd = {"Resource.Update"};

// Joins the lists in the order given and keeps repeated names, since the same call may properly
// occur several times in a frame. The pointers spare copying each list into the initializer list.
Strings Join(std::initializer_list<const Strings*> parts)
{
    Strings all;
    for (const Strings* part : parts)
        all.insert(all.end(), part->begin(), part->end());
    return all;
}

// Cuts out the stretch from the first occurrence of first to the next occurrence of last, both
// included. If first is absent the result is empty; if last is absent it runs to the end of the
// log, so a comparison with the expected list then fails visibly.
Strings Between(const Strings& calls, const std::string& first, const std::string& last)
{
    Strings out;
    bool inside = false;
    for (const std::string& c : calls)
    {
        if (c == first)
            inside = true;
        if (inside)
            out.push_back(c);
        if (inside && c == last)
            break;
    }
    return out;
}

// The game logic's reset planner loads once the scene runs, and the scene prepares after the game
// logic in the pass: for the runner's order the planner is told the scene runs, as the camera is.
struct SceneRunningForThePlanner
{
    // The links are shared by the whole process, so the override lives only as long as this
    // object.
    SceneRunningForThePlanner() { RoadWorld::GetLinks().sceneState = [] { return VehicleResetPlanner::kSceneRunning; }; }
    // Puts back the whole set of links, not just sceneState; a test that changes other links must
    // not rely on them after this object is gone.
    ~SceneRunningForThePlanner() { RoadWorld::ResetLinks(); }
};

// A global because the tick source is a plain function and cannot carry state. The value outlives
// a test, so a test that installs TestTick sets it first.
uint32_t g_nowMs = 0;
uint32_t TestTick()
{
    return g_nowMs;
}
} // namespace

// Runs three frames, as start-up takes that long to settle: one that prepares everything, one
// where three modules still wait, and one with no Prepare call left.
TEST_F(GameApplicationTest, AFrameRunsEveryStepInTheRunnersOrder)
{
    Initialise();
    // The graphics module's first Prepare only submits its shared resources; they are in on the next.
    app->graphics.Prepare();
    // The camera waits for the scene, which prepares after it in the pass; the wait is the
    // camera's own test, the runner's order this one.
    app->camera.links.sceneRunning = [] { return true; };
    const SceneRunningForThePlanner planner;
    ModuleCallLog::Clear();
    app->RunFrame();
    const Strings first = Calls();
    ASSERT_GE(first.size(), kPreparePass.size());
    // Only the beginning is compared. The sub-step of this frame lacks the modules that are still
    // waiting, so the rest of the log does not match the full lists yet.
    EXPECT_EQ(Strings(first.begin(), first.begin() + std::ptrdiff_t(kPreparePass.size())), kPreparePass);
    // One kSubStep is enough because the fixture limits the timer to one sub-step per frame.
    const Strings frame = Join({&kFrameInput, &kSubStep, &kAfterLoop, &kRenderBegin, &kRenderMiddle, &kRenderEnd,
                                &kFrameEnd});

    // The world, race cars and traffic wait for their voice sets, which the audio module takes in
    // its first update: they prepare once more, and then everything runs.
    ModuleCallLog::Clear();
    app->RunFrame();
    Strings waiting = {"Traffic.Prepare", "World.Prepare", "RaceCar.Prepare"};
    waiting.insert(waiting.end(), frame.begin(), frame.end());
    // The whole log is compared, so an extra call fails as surely as a missing one. The three
    // Prepare calls come ahead of the frame input, and the modules already update in this same
    // frame.
    EXPECT_EQ(Calls(), waiting);

    // Everything runs now: the next frame prepares nothing.
    ModuleCallLog::Clear();
    app->RunFrame();
    // The same list without the three leading entries: a module that runs is not prepared again.
    EXPECT_EQ(Calls(), frame);
}

// Checks the values handed to modules rather than the order of the calls, reading them from the
// argument stored in each log entry.
TEST_F(GameApplicationTest, PrepareArgumentsAndTheSecondJobManager)
{
    Ot::Jobs::JobManager mainManager;
    Ot::Jobs::JobManager secondManager;
    // Has to come before the first frame, since the prepare pass hands the second manager to the
    // audio module there.
    app->SetJobManagers(&mainManager, &secondManager);
    Initialise();
    app->RunFrame();
    // The audio module stores the argument of its Prepare in platformWindow; only the address is
    // compared.
    EXPECT_EQ(app->audio.platformWindow, &secondManager);
    for (uint32_t i = 0; i < ModuleCallLog::GetCount(); ++i)
    {
        const ModuleCallLog::Entry& e = ModuleCallLog::GetEntry(i);
        if (std::string(e.module) == "Network" && std::string(e.operation) == "Prepare")
        {
            // The argument is NetworkModule::kChannelCount, which must be 6.
            EXPECT_EQ(e.argument, 6u);
        }
    }
    // The snapshot wraps are on, then off.
    ASSERT_GE(ModuleCallLog::GetCount(), 3u);
    // The pass starts with game logic, so entry 0 turns the snapshot on, entry 1 is
    // GameLogic.Prepare and entry 2 turns it off. This relies on Initialise having cleared the
    // log.
    EXPECT_EQ(ModuleCallLog::GetEntry(0).argument, 1u);
    EXPECT_EQ(ModuleCallLog::GetEntry(2).argument, 0u);
    // The scene's two command steps: without, then with clearing.
    uint64_t firstProcess = 2, secondProcess = 2;
    // The start value 2 means not seen yet, as the logged arguments are 0 or 1. The first match
    // replaces it in firstProcess, and later matches then go to secondProcess.
    for (uint32_t i = 0; i < ModuleCallLog::GetCount(); ++i)
    {
        const ModuleCallLog::Entry& e = ModuleCallLog::GetEntry(i);
        if (std::string(e.operation) == "ProcessCommands")
            (firstProcess == 2 ? firstProcess : secondProcess) = e.argument;
    }
    EXPECT_EQ(firstProcess, 0u);
    EXPECT_EQ(secondProcess, 1u);
}

// Holds one module back for good and shows that the others are not held up with it.
TEST_F(GameApplicationTest, AModuleThatNeverRunsKeepsPreparingAndNeverUpdates)
{
    Initialise();
    // The world waits for its sound bank for ever: the audio module never holds its voice set.
    for (int frame = 0; frame < 3; ++frame)
    {
        // Repeated before every frame, because the audio update at the end of a frame can take the
        // set in and the world would then prepare successfully.
        DropTestVoiceSet(app->audio, 23);
        app->RunFrame();
    }
    EXPECT_EQ(CountOf("World.Prepare"), 3u);
    // The counts are unsigned, so a sum of 0 means that none of the three updates ran.
    EXPECT_EQ(CountOf("World.Update") + CountOf("World.UpdateBodies") + CountOf("World.PostUpdate"), 0u);
    EXPECT_EQ(CountOf("RaceCar.PreSceneUpdate"), 2u)
        << "the rest of the frame runs (the race cars from the second, once their voice sets are in)";
    // Rendering went through to its end in each of the three frames although the world never ran.
    EXPECT_EQ(CountOf("Graphics.EndGraphicsRender"), 3u);
}

// The fixture starts the trigger module as running, so the race cars are the only thing its two
// steps wait for here.
TEST_F(GameApplicationTest, TriggerStepsWaitForTheRaceCars)
{
    Initialise();
    DropTestVoiceSet(app->audio, 21); // the race cars wait for their wind bank
    app->RunFrame();
    // The audio update in the frame above can have taken the set in; dropping it again leaves the
    // hold below as the one that lets the race cars go on.
    DropTestVoiceSet(app->audio, 21);
    EXPECT_FALSE(app->raceCar.IsRunning());
    EXPECT_TRUE(app->trigger.IsRunning());
    EXPECT_EQ(CountOf("Trigger.Update") + CountOf("Trigger.CollectResults"), 0u);
    ModuleCallLog::Clear();
    // Held before the second frame, so the race cars finish preparing in its prepare pass and the
    // trigger steps follow in the same frame.
    HoldTestVoiceSet(app->audio, 21, 8);
    app->RunFrame();
    EXPECT_TRUE(app->raceCar.IsRunning());
    EXPECT_EQ(CountOf("Trigger.Update"), 1u);
    EXPECT_EQ(CountOf("Trigger.CollectResults"), 1u);
}

// Reads positions in the log rather than counts alone, to tie the snapshot to one particular
// sub-step.
TEST_F(GameApplicationTest, SubStepsTakeTheSnapshotOnlyInTheLast)
{
    // Lets game logic finish preparing in the first frame. Otherwise the prepare pass would turn
    // the snapshot on again below and there would be more than one such entry.
    const SceneRunningForThePlanner planner;
    Initialise();
    app->RunFrame();
    ModuleCallLog::Clear();
    // Set after RunFrame, which ends by writing the timer's own count into this member.
    // UpdateModules alone leaves it as it is.
    app->m_subStepCount = 3;
    app->UpdateModules();

    std::vector<uint64_t> previousSteps;
    std::vector<size_t> subStepAt;
    std::vector<size_t> snapshotOnAt;
    for (uint32_t i = 0; i < ModuleCallLog::GetCount(); ++i)
    {
        const ModuleCallLog::Entry& e = ModuleCallLog::GetEntry(i);
        if (std::string(e.module) == "Runner")
        {
            previousSteps.push_back(e.argument);
            subStepAt.push_back(i);
        }
        if (std::string(e.operation) == "SetClockSnapshot" && e.argument == 1)
            snapshotOnAt.push_back(i);
    }
    // Each sub-step stores its index in the timer before it is logged, so the arguments count from
    // 1, not 0.
    EXPECT_EQ(previousSteps, (std::vector<uint64_t>{1, 2, 3}));
    ASSERT_EQ(snapshotOnAt.size(), 1u);
    // The entry directly before the third Runner.SubStep. The first two sub-steps clear the frozen
    // flag directly, which leaves no log entry.
    EXPECT_EQ(snapshotOnAt[0] + 1, subStepAt[2]);
    EXPECT_EQ(app->graphics.clockSnapshot.frozen, 0) << "cleared after the loop";
    // The network's late update belongs to the sub-step, so it runs three times here and not once
    // per frame.
    EXPECT_EQ(CountOf("Network.LateUpdate"), 3u);
}

// A count of 5 is stored on purpose: catch-up must ignore it and use its own fixed number of
// sub-steps.
TEST_F(GameApplicationTest, CatchUpRunsTwoSubStepsInTimerModeOne)
{
    Initialise();
    app->m_catchUp = 1;
    app->m_subStepCount = 5;
    app->UpdateModules();
    EXPECT_EQ(CountOf("Runner.SubStep"), 2u);
    // Holds only outside an online game, where the mode would be CatchUpAndKeep instead.
    EXPECT_EQ(app->frameTimer.mode, uint32_t(FrameTimer::CatchUpAndDrop));
}

// Two sub-steps must give two Inits over one scratch block, and a scene that is not running must
// give none.
TEST_F(GameApplicationTest, CollisionWorkspaceIsRebuiltOverItsScratchEverySubStep)
{
    Initialise();
    app->RunFrame();
    ModuleCallLog::Clear();
    app->m_subStepCount = 2;
    app->UpdateModules();
    EXPECT_EQ(CountOf("CollisionBatchWorkspace.Init"), 2u);
    // After the second Init the arena still begins at the start of the scratch memory, so the
    // sub-steps reuse it instead of taking further pieces of it.
    EXPECT_EQ(app->collisionWorkspace.GetArena().GetBegin(), app->collisionScratch);
    EXPECT_EQ(app->collisionWorkspace.GetArena().GetCapacity(), GameApplication::kCollisionScratchBytes);
    EXPECT_EQ(app->collisionWorkspace.GetArena().GetAlignment(), 16u);
    EXPECT_TRUE(CollisionBatchWorkspace::AreJobsDeclared());
    EXPECT_STREQ(CollisionBatchWorkspace::GetCollisionBatchJob().name, "CollisionBatch");
    EXPECT_STREQ(CollisionBatchWorkspace::GetPolySoupJob().name, "PolySoup");
    // 63 has the six lowest bits set.
    EXPECT_EQ(CollisionBatchWorkspace::GetPolySoupJob().affinityMask, 63u);

    // Without a running scene there is no collision work at all.
    app->scene.prepareStage = 0;
    // Needed as well as the stage above, because UpdateModules prepares the scene before the
    // sub-step and could otherwise bring it back at once.
    app->scene.overlapGenerator.prepareStep = 7; // a stage that keeps refusing
    app->m_subStepCount = 1;
    ModuleCallLog::Clear();
    app->UpdateModules();
    EXPECT_EQ(CountOf("CollisionBatchWorkspace.Init") + CountOf("Scene.BeginCollisionStep"), 0u);
    // Game logic's point and the one after the collision step go through SceneSynchronisationPoint
    // or the running check and fall away. Only the unconditional call after the camera's update is
    // left.
    EXPECT_EQ(CountOf("Scene.Synchronise"), 1u) << "the camera's point is made all the same";
}

// Sets up a photo request far enough that game logic wants its post step, then looks at the tail
// of the log.
TEST_F(GameApplicationTest, PostStepRunsAfterTheLoopWhenGameLogicAsks)
{
    Initialise();
    app->RunFrame();
    // A photo whose capture is out wants the pass.
    static uint8_t lent[64];
    // Shared by the process like the road links, so they are reset at the end of the test.
    PhotoWorld::Links& links = PhotoWorld::GetLinks();
    links.isLoggedIn = [] { return true; };
    // A lambda used as a plain function cannot capture, which is why the buffer it lends is
    // static.
    links.lentImageMemory = [](const GameLogicModuleData*, uint8_t*& base, uint32_t& size)
    {
        base = lent;
        size = sizeof lent;
        return true;
    };
    PhotoRequestManager& photos = app->gameLogic.photoRequests;
    photos.Start();
    ASSERT_TRUE(photos.RequestPhoto());
    photos.SetImageMemory(true);
    // Two updates bring the request to the stage where it wants the pass; the assertion below
    // stops the test if that no longer holds.
    photos.Update();
    photos.Update();
    ASSERT_TRUE(photos.WantsAfterLoopPass());
    ModuleCallLog::Clear();
    app->UpdateModules();
    const Strings calls = Calls();
    ASSERT_GE(calls.size(), 5u);
    // Compares the last five entries only. The post step must follow Close, and a scene
    // synchronisation must lie between PostStep and FinishPostStep.
    EXPECT_EQ(Strings(calls.end() - 5, calls.end()),
              (Strings{"Peripherals.AfterLoop", "RenderInterfaceState.Close", "GameLogic.PostStep",
                       "Scene.Synchronise", "GameLogic.FinishPostStep"}));
    PhotoWorld::ResetLinks();
}

// Covers the two failing device results and the reset asked for by the application itself.
TEST_F(GameApplicationTest, DeviceCheckResetsBeforeAnyModuleRuns)
{
    Initialise();
    // Only a device that reports it can be reset is reset; a lost one is left alone until its
    // answer changes.
    const struct
    {
        int32_t result;
        bool resets;
    } cases[] = {{kDeviceNotReset, true}, {kDeviceLost, false}};
    for (const auto& c : cases)
    {
        ModuleCallLog::Clear();
        GetGraphicsDevice()->script.cooperativeLevel = c.result;
        app->RunFrame();
        EXPECT_EQ(app->frameView.deviceUsable, 0);
        // Index 0 puts the reset ahead of every other logged call of the frame, the Prepare calls
        // included; -1 means it did not happen.
        EXPECT_EQ(IndexOf("Graphics.ResetGraphics"), c.resets ? 0 : -1) << std::hex << c.result;
        GetGraphicsDevice()->script.cooperativeLevel = kDeviceOk;
        // A good frame between the cases shows that the unusable mark does not stick once the
        // device answers OK.
        app->RunFrame();
        EXPECT_EQ(app->frameView.deviceUsable, 1);
    }

    // A reset the display change asked for: the next frame resets and is unusable.
    app->m_deviceResetPending = 1;
    ModuleCallLog::Clear();
    app->RunFrame();
    EXPECT_EQ(IndexOf("Graphics.ResetGraphics"), 0);
    // The device reports OK here, so only the pending flag can have made the frame unusable.
    EXPECT_EQ(app->frameView.deviceUsable, 0);
    // The flag lasts for one check; a following frame with a good device would be usable again.
    EXPECT_EQ(app->m_deviceResetPending, 0);
}

// Follows one shader reload over seven frames while a second display change waits, and sees that
// change begin in the eighth.
TEST_F(GameApplicationTest, DisplayChangeReloadsFrameAfterFrameAndBlocksASecondChange)
{
    Initialise();
    // Game logic has loaded: requests of its staged load would hold the test's loader busy and
    // outlive the memory it runs over.
    app->gameLogic.lifecycleState = GameLogicModule::kRunning;
    app->gameLogic.scriptHost.loadState = ScriptHost::kLoaded;
    // Its challenge instances too: the mode manager would load them again in its update.
    app->gameLogic.challenges.state = 3;
    // And the cutscene bundle and models, which the cutscene manager asks for in its update.
    DovViewModels::CutsceneTestStage::SkipLoads(app->gameLogic.cutscenes);
    // And the graphics module's environment and post-processing bundles.
    app->graphics.environment.loadState = Environment::kLoadDone;
    app->graphics.postFxState.loadState = 3;
    // A running resource manager over low memory: the shader swap takes its frames.
    loader_test::LowBlock memory(128u << 20);
    MultiRegion region = loader_test::RegionOver(memory.Base(), 32u << 20);
    ResourceManagerConfig config;
    config.region = &region;
    // The manager that Initialise set up is stopped first, so it can be started again over the
    // test's own low memory.
    app->resource.manager.Shutdown();
    ASSERT_TRUE(app->resource.manager.Init(config));
    // Shadow level unset (base 1) with a readable INTZ depth texture: technique 4.
    gGpuCapabilities.depthTextureFormat = kFormatIntz;
    settings.pendingWidth = 1280;
    settings.pendingHeight = 720;
    settings.resourcesNeedReloading = true;
    settings.displayChangePending = true;

    // This frame applies the settings and also takes the first reload step, as both happen in
    // ApplyDisplayChange.
    app->RunFrame();
    EXPECT_EQ(settings.width, 1280);
    EXPECT_EQ(app->graphics.displayWidth, 1280);
    // The technique is worked out when the change is applied and then kept for all steps of the
    // reload.
    EXPECT_EQ(app->m_depthTechnique, 4u);
    EXPECT_EQ(app->m_displayChangePending, 1);
    EXPECT_TRUE(app->IsLoading()) << "the swap holds the frame";

    // A second change asked for meanwhile waits: start, unload, three frames, load, relink.
    settings.pendingWidth = 1920;
    settings.displayChangePending = true;
    // Frames 2 to 6 are the unload, the three waiting frames and the load; with the start in frame
    // 1 that makes six steps after which the reload is still pending.
    for (int frame = 2; frame <= 6; ++frame)
    {
        app->RunFrame();
        EXPECT_EQ(app->m_displayChangePending, 1) << frame;
    }
    // The waiting change has been requested all along, yet the first width stays as long as the
    // reload is pending.
    EXPECT_EQ(settings.width, 1280);
    // The seventh step, the relink, reports that the reload has finished.
    app->RunFrame();
    EXPECT_EQ(app->m_displayChangePending, 0);
    // Still the first width: a new change is looked for before the reload step that clears the
    // flag, so the waiting change misses this frame and starts in the next.
    EXPECT_EQ(settings.width, 1280);

    app->RunFrame();
    EXPECT_EQ(settings.width, 1920) << "the waiting change starts once the reload is over";
    // Must come before the test ends, as the memory block the manager works in is a local and goes
    // away with it.
    app->resource.manager.Shutdown();
    // The capabilities are global, so the depth format is put back for the tests that follow.
    gGpuCapabilities.depthTextureFormat = 0;
}

// A change may need a device reset without a reload; the two requests are separate flags.
TEST_F(GameApplicationTest, DisplayChangeAskingForAResetResetsNextFrame)
{
    Initialise();
    settings.deviceResetNeeded = true;
    settings.displayChangePending = true;
    app->RunFrame();
    // The flag is still up at the end of the frame because the device check had already run when
    // the change was applied.
    EXPECT_EQ(app->m_deviceResetPending, 1);
    // State 0 and a manager that is not busy show that no shader reload was started.
    EXPECT_EQ(app->resource.manager.GetShaderState(), 0u);
    EXPECT_EQ(app->resource.manager.busy, 0);
    ModuleCallLog::Clear();
    app->RunFrame();
    EXPECT_EQ(IndexOf("Graphics.ResetGraphics"), 0);
}

// Each row sets the inputs, runs the update once and compares mode, limits, pause state and what
// is left of the requests.
TEST_F(GameApplicationTest, TimerConfigurationFollowsHoldOnlineAndCatchUp)
{
    Initialise();
    // Set to 8 so that the limit of 1 forced by a held clock can be told from the setting.
    app->m_maximumStepsSetting = 8;
    // In each row the first five values and updateMode are inputs and the rest are expected
    // results. In the released row the mode is 0 and both limits are 1 although the hold ends: the
    // frame that releases is still configured as held.
    const struct
    {
        uint8_t hold, step, release, catchUp, online;
        uint32_t updateMode;
        uint32_t mode;
        uint8_t holdAfter;
        uint8_t simRunning;
        int8_t minimum, maximum;
    } cases[] = {
        {0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 8},                                    // the update mode setting
        {0, 0, 0, 0, 0, 2, 2, 0, 1, 1, 8}, {0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 8}, // catch-up
        {0, 0, 0, 1, 1, 0, 2, 0, 1, 1, 8},                                    // online wins
        {1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1},                                    // held: paused, mode 0
        {1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 1},                                    // one step
        {1, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1},                                    // released
        {1, 0, 0, 0, 1, 1, 2, 1, 1, 1, 1}, // held online: mode 2, and an online game is never paused
    };
    for (const auto& c : cases)
    {
        // The pause of a held row would otherwise carry over into the next row.
        app->system.RemovePauseReason(0);
        app->m_clockHold = c.hold;
        app->m_clockStepRequest = c.step;
        app->m_clockReleaseRequest = c.release;
        app->m_catchUp = c.catchUp;
        OnlineStateSeam::Game(app->network).hasCurrentGame = c.online;
        app->m_updateMode = c.updateMode;
        // UpdateModules leaves out the timing stage, so the limits and mode are seen as
        // ConfigureTimer wrote them.
        app->UpdateModules();
        // c refers to the array element itself, so subtracting the array's start gives the row
        // number for the failure message.
        const int index = int(&c - cases);
        EXPECT_EQ(app->frameTimer.mode, c.mode) << index;
        EXPECT_EQ(app->frameTimer.freeRunning, 0) << index;
        EXPECT_EQ(app->m_clockHold, c.holdAfter) << index;
        // Both requests are used up by one frame. In the rows without a hold they are 0 from the
        // start.
        EXPECT_EQ(app->m_clockStepRequest, 0) << index;
        EXPECT_EQ(app->m_clockReleaseRequest, 0) << index;
        EXPECT_EQ(app->system.simClock.running, c.simRunning) << index;
        EXPECT_EQ(app->m_timerMinimumSteps, c.minimum) << index;
        EXPECT_EQ(app->m_timerMaximumSteps, c.maximum) << index;
    }
}

// Works out the expected step counts on a copy of the timer, so the test does not repeat the
// timer's own arithmetic.
TEST_F(GameApplicationTest, FrameTimingSetsTheNextSubStepsAndTheTargetTime)
{
    Initialise();
    // The limits are normally written by ConfigureTimer, which does not run here.
    app->m_timerMinimumSteps = 1;
    app->m_timerMaximumSteps = 8;
    app->system.simClock.timeUs = 5000000;

    // Feed the timer a frame that is three steps late and work the expected figures out on a
    // copy of it.
    static uint64_t now = 0;
    // The static variable lets a lambda without captures follow the time set by the test.
    app->frameTimer.clock = [](void*) { return now; };
    now = 1000000;
    app->UpdateFrameTiming(); // primes the timer
    // Stands in for the sub-step that would normally store its index in the timer between two
    // timing calls.
    app->frameTimer.previousSteps = 1;
    now += 3 * app->frameTimer.stepLength + 10;
    // Copied after the time was moved on and before the real timer advances, so both start from
    // the same state and read the same clock value.
    FrameTimer copy = app->frameTimer;
    int32_t computed = 0;
    const int32_t steps = copy.Advance(1, 8, &computed);
    // With a count above 1 the target check below also shows that the step is multiplied and not
    // just added once.
    ASSERT_GT(computed, 1);

    app->UpdateFrameTiming();
    EXPECT_EQ(app->m_subStepCount, uint32_t(steps));
    // 16666 is 1/60 s in microseconds with the fraction cut off. If computed is 3, the target is
    // 5000000 + 49998 = 5049998.
    EXPECT_EQ(app->m_simulationTargetTime, 5000000u + 16666u * uint64_t(computed));

    // A stopped simulation clock leaves the target where it was.
    const uint64_t before = app->m_simulationTargetTime;
    app->system.simClock.running = 0;
    // Moved far from its old value, so a target that was recomputed in spite of the stopped clock
    // would be noticed.
    app->system.simClock.timeUs = 9000000;
    app->UpdateFrameTiming();
    EXPECT_EQ(app->m_simulationTargetTime, before);
}

// UpdateModules is called by itself because a full frame would replace the target time in its
// timing stage.
TEST_F(GameApplicationTest, ClockStepGetsTheTargetTime)
{
    Initialise();
    app->m_simulationTargetTime = 123456;
    app->UpdateModules();
    for (uint32_t i = 0; i < ModuleCallLog::GetCount(); ++i)
    {
        if (std::string(ModuleCallLog::GetEntry(i).operation) == "UpdateTime")
        {
            // The log entry's argument is the target time that was passed to the system module.
            EXPECT_EQ(ModuleCallLog::GetEntry(i).argument, 123456u);
        }
    }
    EXPECT_EQ(CountOf("System.UpdateTime"), 1u);
}

// Drives the watch on late frames with a fake millisecond tick that moves one second per frame.
TEST_F(GameApplicationTest, SlowFramesInAnOnlineGameReportOnceEveryFifteenSeconds)
{
    TimeSources sources;
    sources.tickMs = TestTick;
    SetTimeSources(&sources);
    g_nowMs = 100000;
    Initialise();
    // Both values are needed: the watch asks for an online game and also for that game to be in
    // progress.
    OnlineStateSeam::Game(app->network).hasCurrentGame = 1;
    OnlineStateSeam::Game(app->network).currentGameState = NetworkModule::kInGameState;

    // The tick moves on after the update, so the first late frame sees 100000 and the sixteenth
    // sees 115000.
    auto lateFrame = [&]
    {
        app->frameTimer.onTime = 0;
        // Calling UpdateModules alone keeps the timer from advancing and the device check from
        // running, so onTime and deviceUsable stay as the test sets them.
        app->UpdateModules();
        g_nowMs += 1000;
    };
    // The timer's steps trail its clock by 30 steps (half a second): the report's line says so.
    app->frameTimer.accountedSteps = 10;
    // 40 steps of banked time less 10 accounted steps leave the lag of 30, printed as 0.5 s.
    app->frameTimer.bankedTime = 40 * app->frameTimer.stepLength;
    testing::internal::CaptureStderr();
    // Sixteen frames span fifteen seconds. The fifteenth stands at 14000 ms and stays silent; the
    // sixteenth reaches 15000 ms and reports.
    for (int i = 0; i <= 15; ++i) // 0 s to 15 s behind time
        lateFrame();
    const std::string log = testing::internal::GetCapturedStderr();
    const size_t line = log.find("online: ");
    ASSERT_NE(line, std::string::npos) << log;
    // The comparison runs to the end of the captured text, so a second line behind the report
    // would fail it.
    EXPECT_EQ(log.substr(line), "online: 16 frames behind their time for 15.0 s, 0.5 s behind the clock\n");
    EXPECT_EQ(app->m_slowFrameReportCount, 1u);
    // One report posts one command.
    ASSERT_EQ(app->gameLogicInbox.GetCount(), 1);
    const auto* posted = static_cast<const PostedCommand*>(app->gameLogicInbox.GetEntry(0).data);
    EXPECT_EQ(posted->id, 5u);
    EXPECT_EQ(posted->word, 0u);

    // Fourteen more late seconds, one frame on time, fourteen more: no second report.
    for (int i = 0; i < 14; ++i)
        lateFrame();
    // One frame on time ends the run. The fourteen frames on either side span 13 s each; without
    // the break the 28 frames would span 27 s and report again.
    app->frameTimer.onTime = 1;
    app->UpdateModules();
    EXPECT_EQ(app->m_slowFrameCount, 0u);
    for (int i = 0; i < 14; ++i)
        lateFrame();
    EXPECT_EQ(app->m_slowFrameReportCount, 1u);

    // An unusable device does not count, and leaving the game clears both counts.
    app->frameView.deviceUsable = 0;
    lateFrame();
    // The count had reached fourteen by now, so 0 shows that the unusable device ended the run.
    EXPECT_EQ(app->m_slowFrameCount, 0u);
    app->frameView.deviceUsable = 1;
    lateFrame();
    // Leaves the in-progress state. This is the only condition that also clears the report count,
    // which has stayed at 1 until here.
    OnlineStateSeam::Game(app->network).currentGameState = 0;
    lateFrame();
    EXPECT_EQ(app->m_slowFrameCount, 0u);
    EXPECT_EQ(app->m_slowFrameReportCount, 0u);
}

// Shows the short form of rendering, with nothing between the begin and end calls.
TEST_F(GameApplicationTest, RenderWhileLoadingBeginsAndEndsOnly)
{
    Initialise();
    app->RunFrame();
    app->m_forcedLoading = 1;
    // This frame still renders in full, as the flag it sets at its end is read by the next render
    // step.
    app->RunFrame(); // the loading flag is recomputed at the end of the frame
    ASSERT_TRUE(app->IsLoading());
    ModuleCallLog::Clear();
    app->RenderFrame();
    EXPECT_EQ(Calls(), Join({&kRenderBegin, &kRenderEnd}));
    EXPECT_EQ(app->frameView.loading, 1);
}

// Goes through the three ways of closing one at a time. Each must stop the drawing calls while the
// view block is still filled.
TEST_F(GameApplicationTest, RenderFillsTheViewBlockButDrawsNothingWhenClosing)
{
    Initialise();
    app->RunFrame();
    app->camera.context.renderValue = 2.5f;
    app->gameLogic.postFxFlag = 1;
    app->m_catchUp = 1;

    const struct
    {
        // Exactly one source is set in each row, so each is shown to be enough by itself.
        uint8_t quit, stop, close;
    } cases[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& c : cases)
    {
        app->m_quit = c.quit;
        app->m_stopRequestedByApplication = c.stop;
        // Takes back a close request from an earlier round, so that the current row's source acts
        // alone.
        PlatformWindow::ResetForTests();
        if (c.close)
            RequestClose();
        // Zeroed in every round; otherwise the 2.5 written in the round before would pass the
        // check.
        app->frameView.cameraViewValue = 0.0f;
        ModuleCallLog::Clear();
        app->RenderFrame();
        // Even the begin and end calls are left out, unlike in a frame rendered while loading.
        EXPECT_TRUE(Calls().empty());
        EXPECT_FLOAT_EQ(app->frameView.cameraViewValue, 2.5f);
        EXPECT_EQ(app->frameView.renderSteps, 4u);
        EXPECT_EQ(app->frameView.gamePostFx, 1);
    }
    // The three sources are cleared so that the following render step runs as usual.
    app->m_quit = 0;
    app->m_stopRequestedByApplication = 0;
    PlatformWindow::ResetForTests();

    // A page with its own post-processing switches the game's off; no catch-up: fixed steps.
    app->ui.hasPagePostFx = 1;
    app->m_catchUp = 0;
    app->m_fixedSteps = 3;
    app->RenderFrame();
    EXPECT_EQ(app->frameView.gamePostFx, 0);
    // With catch-up off the value is m_fixedSteps; the rounds above expect 4 with catch-up on.
    EXPECT_EQ(app->frameView.renderSteps, 3u);
}

// Follows one value from the environment through the frame's view block into the effects.
TEST_F(GameApplicationTest, TheEffectsFrameBeginTakesTheEnvironmentsLightSwitchFactor)
{
    Initialise();
    // 0.625 is exact in binary floating point, so the comparisons can ask for equality.
    app->graphics.environment.state.lightSwitchFactor = 0.625f;
    app->RunFrame();
    EXPECT_EQ(app->frameView.renderInterface.environment.lightSwitchFactor, 0.625f);
    // The slot address can be used only once the render interface runs and has been given a slot,
    // so the inner check depends on both.
    if (app->renderInterface.IsRunning() && app->renderInterface.quon.simInterfaceSlot != kQuonNoSlot)
    {
        const auto* sim = reinterpret_cast<const SimInterface*>(
            app->renderInterface.quon.SlotAddress(app->renderInterface.quon.simInterfaceSlot));
        EXPECT_EQ(sim->lightSwitch, 0.625f) << "into the effects' SimInterface";
    }
    // A second value shows that the factor is read anew each frame and not kept from the first.
    app->graphics.environment.state.lightSwitchFactor = 0.0f;
    app->RunFrame();
    EXPECT_EQ(app->frameView.renderInterface.environment.lightSwitchFactor, 0.0f);
}

// Checks both the handle flags during the render step and the data that the step leaves in the
// frame.
TEST_F(GameApplicationTest, RenderInterfaceStateIsBusyAroundTimingAndHandOver)
{
    Initialise();
    app->system.simClock.timeUs = 777;
    app->gameLogic.renderValue = 42;
    app->RunFrame();
    for (uint32_t i = 0; i < ModuleCallLog::GetCount(); ++i)
    {
        const ModuleCallLog::Entry& e = ModuleCallLog::GetEntry(i);
        const std::string op = e.operation;
        if (op == "SetFrameTiming" || op == "TakeState")
        {
            // The argument of these two entries carries the flags at the time of the call, and the
            // busy bit must be among them.
            EXPECT_TRUE(e.argument & ModuleHandle::kBusy) << op;
        }
    }
    // Equality, not a bit test: once the frame is over, no flag but kValid may be left.
    EXPECT_EQ(app->renderInterfaceState.flags, ModuleHandle::kValid);
    // The render step reads the clock the sub-steps advanced.
    const uint64_t clockUs = app->system.GetSimClock()->timeUs;
    EXPECT_GT(clockUs, 777u);
    EXPECT_EQ(app->renderInterfaceState.lastClockUs, clockUs);
    const RenderInterfaceFrame& frame = app->frameView.renderInterface;
    // competitors is filled from game logic's renderValue, set to 42 above.
    EXPECT_EQ(frame.competitors, 42u);
    // The clock is in microseconds and the frame's time in seconds.
    EXPECT_FLOAT_EQ(frame.time, float(double(clockUs) / 1e6));
    EXPECT_EQ(frame.delta, 0.0f);
    EXPECT_FLOAT_EQ(frame.timeOfDay, app->graphics.GetGameTimeOfDay());
    // A comparison byte by byte, as the view must be a plain copy of the graphics module's camera.
    EXPECT_EQ(std::memcmp(&frame.camera.view, &app->graphics.GetViewCamera()->view, sizeof frame.camera.view),
              0);
    // The frame is handed back at the end of the render step.
    EXPECT_EQ(app->renderInterfaceState.frame, nullptr);
}

// Keeps three parts from running and lists what the render step still calls without them.
TEST_F(GameApplicationTest, RenderSkipsWhatIsNotRunning)
{
    Initialise();
    app->graphics.environment.loadState = 7; // a state past the last: never loaded
    app->scene.overlapGenerator.prepareStep = 7; // a stage that keeps refusing
    app->renderInterface.state = 0; // the game flow has not let it load
    app->RunFrame();
    // Cuts out the render step, so the Prepare and sub-step calls of this first frame do not
    // matter.
    const Strings render = Between(Calls(), "Graphics.BeginGraphicsFrame", "Graphics.EndGraphicsRender");
    // The begin and end calls, the opening and closing of the render interface state and the
    // hand-over stay, so that each opening still has its close.
    const Strings expected = {"Graphics.BeginGraphicsFrame",
                              "RenderInterfaceState.OpenForRender",
                              "RenderInterfaceState.SetFrameTiming",
                              "Graphics.EnvironmentFrameStep",
                              "RenderInterfaceState.CloseRender",
                              "Placeholder.Render",
                              "RenderInterfaceState.DetachFrame",
                              "RenderInterface.EndFrame",
                              "Graphics.Render",
                              "RenderInterface.TakeState",
                              "Graphics.EndGraphicsRender"};
    EXPECT_EQ(render, expected);
}

// One frame is enough in each direction, because the flag is recomputed at the end of every frame
// from the resource module's state.
TEST_F(GameApplicationTest, LoadingFlagFollowsTheResourceModule)
{
    Initialise();
    app->resource.manager.busy = 1;
    app->RunFrame();
    EXPECT_TRUE(app->IsLoading());
    app->resource.manager.busy = 0;
    app->RunFrame();
    EXPECT_FALSE(app->IsLoading());
}

// Changes game logic's participants and cutscene between two frames and looks for both changes in
// the render interface's values.
TEST_F(GameApplicationTest, TheEffectsReadGameLogicsParticipantsAndCutscene)
{
    Initialise();
    app->gameLogic.competitors.AddCompetitor(kCompetitorAI, -1, 0, false);
    app->gameLogic.competitors.AddCompetitor(kCompetitorRemotePlayer, 1, 1, false);
    DovViewModels::CutsceneScene scene;
    // Play gets the address of a local scene, so Stop is called before the scene goes out of
    // scope.
    DovViewModels::CutsceneTestStage::Play(app->gameLogic.cutscenes, &scene);
    app->RunFrame();
    EXPECT_EQ(app->renderInterface.gameValues.participants, 2u);
    EXPECT_TRUE(app->renderInterface.gameValues.cutscenePlaying);
    DovViewModels::CutsceneTestStage::Stop(app->gameLogic.cutscenes);
    app->gameLogic.competitors.RemoveCompetitor(0);
    // The values are taken over during a frame, so the removal and the stop show only after
    // another one has run.
    app->RunFrame();
    EXPECT_EQ(app->renderInterface.gameValues.participants, 1u);
    EXPECT_FALSE(app->renderInterface.gameValues.cutscenePlaying) << "the scene ended";
}
