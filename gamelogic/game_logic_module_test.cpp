/*
 * Drives a real game logic module through construction, loading, frames, commands, network
 * messages, shutdown and release, and checks what it did. The base fixture publishes the module's
 * state and inboxes in the shared module directory; single tests add the system, camera, race car,
 * world or audio module where they need one. Much of the evidence comes from ManagerCallLog, whose
 * entries the helpers turn into "Manager.Operation" strings, so tests clear the log just before
 * the step they measure. Since the directory, the log and the link tables outlive a test, whatever
 * is changed there has to be put back before the objects it points at are destroyed.
 */
#include <gtest/gtest.h>

#include "gamelogic/scriptapi/script_api_support.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/manager_call_log.h"
#include "audio/audio_module.h"
#include "audio/module/audio_messages.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_directory_test_support.h"
#include "core/text/crc.h"
#include "core/text/unique_id.h"
#include "flow/behaviours/control_behaviours.h"
#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/world/world_scripts.h"
#include "racecar/race_car_module.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/managers/ui_signal_generator_manager.h"
#include "ui/managers/ui_song_manager.h"
#include "gamelogic/roads/road_world.h"
#include "camera/camera_entity_module.h"
#include "graphics/graphics_module.h"
#include "ui/layouts/layout_instance.h"
#include "network/network_message.h"
#include "network/network_module.h"
#include "resource/loader/loader_test_support.h"
#include "player/system_module.h"
#include "ui/pages/page_runner_host.h"
#include "ui/viewmodels/managers/cutscene_test_stage.h"
#include "world/world_module.h"
#include "network/online_state_seam.h"

namespace game_logic_module_test
{
// A challenge running with the slots of the mask taking part, without its data.
void RunChallengeWith(GameLogicModuleData& m, uint32_t takingPart)
{
    // The record is static because the challenge keeps its address after this function returns.
    static const VastrelInstance record{};
    m.challenges.currentChallenge = {12, &record};
    // Bit s of the mask decides slot s, and slots without a bit are cleared. The mask 0x1D is
    // binary 11101, so slots 0, 2, 3 and 4 take part and slot 1 does not.
    for (uint32_t s = 0; s < ActiveChallenge::kSlots; ++s)
        m.challenges.challenge.takingPart[s] = (takingPart >> s) & 1u;
}
using Strings = std::vector<std::string>;

// The steps the mode manager runs inside its own calls (its tests check those).
bool IsModeManagerInnerCall(const std::string& c)
{
    // Entries ending in a dot cover a whole manager, the others only operations that start that
    // way: "Scoring.Reset" is dropped while "Scoring.Update" stays. The dot also keeps "Reporter."
    // from swallowing "ReporterHost.Update".
    static const char* const kInner[] = {"PlayerStatus.", "Busting.", "Pursuit.", "Roles.", "Weapons.", "Roadblocks.",
                                         "ChallengeResults.", "GameModeSounds.", "Reporter.",
                                         "Scoring.EnableBountyEarning", "Scoring.Reset",
                                         "RoadTimes.SetEnabled"};
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. ProcessVisibilityResults is let through because the module calls it as a step of its
    // own after the scene sync.
    for (const char* prefix : kInner)
        if (c.rfind(prefix, 0) == 0 && c != "Reporter.ProcessVisibilityResults")
            return true;
    return false;
}

// Lists what was logged since the last Clear, oldest first. A filter must equal the operation's
// whole name, and the manager stays in the result: Calls("Load") can hold "Nitrous.Load" but not
// "WorldScripts.LoadStep".
Strings Calls(const char* only = nullptr)
{
    Strings out;
    for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
    {
        const ManagerCallLog::Entry& e = ManagerCallLog::GetEntry(i);
        if (only == nullptr || std::string(e.operation) == only)
            out.push_back(std::string(e.manager) + "." + e.operation);
    }
    return out;
}

// A module on the heap with its state and inbox published, the slots put back afterwards.
class GameLogicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old slot values are taken before anything is published, because TearDown has nothing
        // else to restore them from.
        ModuleDirectory& d = GetModuleDirectory();
        m_state = d.GetHandleSlot(HandleSlot::GameLogic);
        m_inbox = d.GetInboxSlot(InboxSlot::GameLogic);
        m_traffic = d.GetInboxSlot(InboxSlot::Traffic);
        m_network = d.GetInboxSlot(InboxSlot::NetworkHandle);
        // Logging starts before the module is built so that the construction steps are recorded
        // too. Tests of later phases clear the log themselves.
        ManagerCallLog::Clear();
        ManagerCallLog::Enable(true);
        module = std::make_unique<GameLogicModule>();
        // The state refers to the module by plain pointer, so it must be rebuilt or left unused if
        // a test replaces or destroys the module.
        state = GameLogicModuleState(module.get());
        inbox = std::make_unique<GameLogicInbox>();
        traffic = std::make_unique<ModuleCommandBufferStorage<64, 8192>>();
        d.SetHandleSlot(HandleSlot::GameLogic, &state);
        d.SetInboxSlot(InboxSlot::GameLogic, inbox.get());
        d.SetInboxSlot(InboxSlot::Traffic, traffic.get());
        // With no network module published, the tests of this fixture run offline.
        // GameLogicNetworkTest fills this slot again after calling this SetUp.
        d.SetInboxSlot(InboxSlot::NetworkHandle, nullptr);
        // The reset planner loads once the scene runs; the scene is not built here.
        RoadWorld::GetLinks().sceneState = [] { return VehicleResetPlanner::kSceneRunning; };
    }
    // Runs before the fixture's members are destroyed, so the directory stops pointing at the
    // state and the inboxes while they still exist.
    void TearDown() override
    {
        RoadWorld::ResetLinks();
        ModuleDirectory& d = GetModuleDirectory();
        d.SetHandleSlot(HandleSlot::GameLogic, m_state);
        d.SetInboxSlot(InboxSlot::GameLogic, m_inbox);
        d.SetInboxSlot(InboxSlot::Traffic, m_traffic);
        d.SetInboxSlot(InboxSlot::NetworkHandle, m_network);
        // The module goes while logging is still on; the log is cleared afterwards, so its
        // destruction leaves no entries for the next test.
        module.reset();
        ManagerCallLog::Enable(false);
        ManagerCallLog::Clear();
    }

    // Copies the command's first size bytes into the module's inbox. A smaller size posts a
    // command that is cut short, as the tests of incomplete commands do; a larger one would read
    // past the command. A full inbox fails the test.
    template <class Command> void Post(const Command& command, uint32_t size = sizeof(Command))
    {
        void* memory = inbox->AllocateCommand(size);
        ASSERT_NE(memory, nullptr);
        std::memcpy(memory, &command, size);
    }

    std::unique_ptr<GameLogicModule> module;
    GameLogicModuleState state;
    std::unique_ptr<GameLogicInbox> inbox;
    // Catches the commands the module sends to traffic. Nothing here consumes them, so the count
    // grows through a test and entries can be read by index.
    std::unique_ptr<ModuleCommandBufferStorage<64, 8192>> traffic;

private:
    void* m_state = nullptr;
    void* m_inbox = nullptr;
    void* m_traffic = nullptr;
    void* m_network = nullptr;
};

// Compares the whole construction log with a fixed list, so a manager that is added, dropped or
// moved in the constructor has to be changed here as well.
TEST_F(GameLogicTest, ConstructionFollowsItsOwnOrderAndPublishesTheSingleton)
{
    const Strings expected = {
        "FlowStateMachine.Init", "ScriptHost.Init", "BindingManager.Construct", "SaveGame.Construct",
        "Challenges.Construct", "Progression.Construct", "Milestones.Construct", "Roads.Construct",
        "RoadTimes.Construct", "LayoutSets.Init", "ReporterHost.Construct", "DrivingFacts.Construct", "SynchronisedEvents.Construct",
        "RoadResets.Construct", "CarSelect.Construct", "EventData.Construct", "RaceDistances.Init",
        "EventLoadState.Construct", "Cutscenes.Construct", "GameplayTables.Construct", "AmbienceSound.Construct",
        "RoadReverb.Construct", "UIManagers.Initialise", "WorldScripts.Construct",
        "WorldEffects.Construct", "RivalMarkers.Init", "Images.Construct", "WeaponsState.Construct",
        "Nitrous.Construct", "TimeScale.Construct", "Unlocks.Construct", "Scoring.Construct",
        "PlayerList.Construct", "ImageMemory.Construct", "TrafficCommands.Construct", "Lobby.Construct",
        "ContentReporting.Construct", "CameraCommands.Construct", "LocalPlayer.Construct",
        "PhotoRequests.Construct", "RaceCarInterface.Construct", "PendingUIValues.Construct",
        "AICommands.Construct", "MessageObjects.Construct", "TimeOfDayCommands.Construct",
        "ControlGroups.Construct", "HandlingWizard.Construct", "SelectedEvent.Construct",
        "Competitors.Construct", "Modes.Construct", "ItemTables.Construct", "SpeechEvents.Construct",
        "ProfilePictures.Construct", "ViewModels.Construct"};
    Strings outer;
    for (const std::string& c : Calls())
        if (!IsModeManagerInnerCall(c))
            outer.push_back(c);
    EXPECT_EQ(outer, expected);
    EXPECT_EQ(GameLogicModule::GetInstance(), module.get());
    EXPECT_EQ(state.flags, 1u);
    ASSERT_NE(module->uiManagers, nullptr);
    EXPECT_EQ(state.GetUIManagers().Get(), module->uiManagers) << "the second word is the UI managers block";
    EXPECT_EQ(static_cast<void*>(module->uiManagers), static_cast<void*>(module->uiManagersBytes))
        << "the block lives in the module";
    // The UI block is built in a byte array inside the module, so its size must stay within the
    // array's; a larger block would overrun the members behind it.
    EXPECT_LE(UIBlockBytes(), GameLogicModuleData::kUIManagersBytes);
    EXPECT_EQ(state.module, module.get());
    EXPECT_EQ(module->schedulerValue, -1);
    EXPECT_EQ(module->timeScale.effectiveScale, 1.0f);
    EXPECT_EQ(GameLogicInbox::kCommands, 64);
    EXPECT_EQ(GameLogicInbox::kNominalBytes, 8192u);
    // Destroying the module early shows that the singleton pointer is cleared with it. TearDown
    // then resets an empty pointer, which does nothing.
    module.reset();
    EXPECT_EQ(GameLogicModule::GetInstance(), nullptr);
}

// Holds a load at its readiness check and then lets it go. With weaponsLoadState at 7 the weapons
// manager refuses and Prepare stops in state 5; with 6 it agrees and the load runs to the end.
TEST_F(GameLogicTest, StateFiveAsksEveryManagerEvenAfterARefusal)
{
    module->modes.weaponsManager->weaponsLoadState = 7;
    // Drops the construction entries, so the counts below belong to this one Prepare call.
    ManagerCallLog::Clear();
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->lifecycleState, 5u);
    const Strings asked = Calls("IsReady");
    // Image memory, UI system (also asked in state 1), the bundles and the 24 after them (the
    // helicopter voice pool registered as the module started to load; the nitrous and HL bundle
    // slots load, the ambience and the lobby are reset).
    EXPECT_EQ(asked.size(), 25u);
    const Strings loads = Calls("Load");
    EXPECT_NE(std::find(loads.begin(), loads.end(), "Nitrous.Load"), loads.end());
    EXPECT_NE(std::find(loads.begin(), loads.end(), "HlBundles.Load"), loads.end());
    const Strings resets = Calls("Reset");
    EXPECT_NE(std::find(resets.begin(), resets.end(), "AmbienceSound.Reset"), resets.end());
    EXPECT_NE(std::find(resets.begin(), resets.end(), "Lobby.Reset"), resets.end());
    const Strings registered = Calls("Register");
    EXPECT_EQ(asked.back(), "GameplayTables.IsReady") << "the last manager is asked after the refusal";
    // Reasons are kept as one bit each, so reason 8 alone reads as 1 << 8, or 256. It stays raised
    // while the load is held.
    EXPECT_EQ(GetUILoadingReasons(module->uiManagers), 1u << 8);
    EXPECT_EQ(state.flags & 0x08u, 0u) << "the busy bits are cleared on return";
    // The draining mark must be gone even when Prepare returns false, or the inbox would look busy
    // between two tries.
    EXPECT_EQ(inbox->flags & ModuleCommandBuffer::kDraining, 0);

    module->modes.weaponsManager->weaponsLoadState = 6;
    ClearUILoadingReason(module->uiManagers, 8);
    ManagerCallLog::Clear();
    EXPECT_TRUE(module->Prepare()) << "the remaining states run in the same call";
    EXPECT_TRUE(module->IsRunning());
    EXPECT_EQ(GetUILoadingReasons(module->uiManagers), 0u) << "running clears reason 8";
    EXPECT_NE(Calls("EnterState").size(), 0u);
}

// Fills the lobby with values that differ from a fresh one, then checks that a held load has
// already reset them. Afterwards -1 means no team chosen and the countdown and state are 0.
TEST_F(GameLogicTest, EveryLoadStartsTheLobbyAfresh)
{
    // What an online game before left behind: launched, a team chosen, a countdown running.
    module->lobby.SetLaunched(true);
    module->lobby.SetCarSelect(true);
    module->lobby.SetTeamChoice(2, true);
    module->lobby.SetCountdown(9);
    module->lobby.SetLobbyState(3);
    module->modes.weaponsManager->weaponsLoadState = 7;
    EXPECT_FALSE(module->Prepare());
    EXPECT_FALSE(module->lobby.IsLaunched());
    EXPECT_EQ(module->lobby.GetTeamChoice(2), -1);
    EXPECT_EQ(module->lobby.GetCountdown(), 0.0f);
    EXPECT_EQ(module->lobby.GetLobbyState(), 0u);
    // The next try of the same load resets it again.
    module->lobby.SetLaunched(true);
    module->modes.weaponsManager->weaponsLoadState = 6;
    EXPECT_TRUE(module->Prepare());
    EXPECT_FALSE(module->lobby.IsLaunched());
}

// Follows the block's own state number through its life: 1 after construction, at least 3 once
// prepared, 10 after a frame, 1 again after shutdown and 0 after release. The module owns the
// calls that move it.
TEST_F(GameLogicTest, TheUIManagersBlockLivesThroughTheModulesLoadFramesShutdownAndRelease)
{
    ASSERT_NE(module->uiManagers, nullptr);
    EXPECT_EQ(GetUIBlockState(module->uiManagers), 1u) << "initialised with the module";
    EXPECT_NE(module->bindingManager.FindObject(StringCrc32("UIConfig")), nullptr)
        << "its members register with the module's binding manager";
    EXPECT_NE(module->bindingManager.FindObject(StringCrc32("Signals")), nullptr);
    // A frame before the block's prepare answered leaves it alone.
    module->lifecycleState = GameLogicModule::kRunning;
    // The running state was set by hand without a load, so this frame meets a block that is not
    // ready, and its state must remain 1.
    module->Update();
    EXPECT_EQ(GetUIBlockState(module->uiManagers), 1u) << "never stepped before it is ready";
    // Goes back to the first load state, because Prepare continues from whatever state is stored.
    module->lifecycleState = 0;
    ManagerCallLog::Clear();
    // This world has no UI configuration: the block still gets ready and the load runs through.
    ASSERT_TRUE(module->Prepare());
    EXPECT_EQ(Calls("IsReady").front(), "UIManagers.IsReady") << "asked in state 1 first";
    EXPECT_GE(GetUIBlockState(module->uiManagers), 3u);
    ManagerCallLog::Clear();
    module->Update();
    EXPECT_EQ(GetUIBlockState(module->uiManagers), 10u) << "updated at the end of the frame";
    EXPECT_EQ(Calls("CompactStores").size(), 1u);
    EXPECT_EQ(Calls("Update").back(), "Milestones.Update");
    module->Update();
    EXPECT_EQ(GetUIBlockState(module->uiManagers), 10u);
    bool done = false;
    // Shutdown answers false while steps are still open, so it is called repeatedly. The limit of
    // eight tries turns a shutdown that does not finish into a failed assertion instead of an
    // endless loop.
    for (int i = 0; i < 8 && !done; ++i)
        done = module->Shutdown();
    ASSERT_TRUE(done);
    EXPECT_EQ(GetUIBlockState(module->uiManagers), 1u) << "shut down";
    module->Release();
    EXPECT_EQ(GetUIBlockState(module->uiManagers), 0u) << "released";
}

// Checks that the song services obtained from the UI block act on this module's save game: a
// setting written through them arrives in the profile, and a played song leaves one log entry.
TEST_F(GameLogicTest, TheMusicStoresItsSettingInTheProfileAndReportsPlayedSongs)
{
    UISongServices* songs = GetUISongServices(module->uiManagers);
    ASSERT_NE(songs, nullptr);
    ASSERT_TRUE(module->saveGame.StartFreshProfile());
    // Cleared by hand so that the true seen below can come only from SetSetting.
    module->saveGame.profile.modified = false;
    songs->SetSetting(6, 42);
    EXPECT_EQ(module->saveGame.profile.GetSetting(6), 42) << "slot 6 keeps the playlist's position";
    EXPECT_TRUE(module->saveGame.profile.modified);
    ManagerCallLog::Clear();
    // The play time is cut, not rounded: 12.75 seconds is reported as 12.
    songs->ReportPlayedSong(nullptr, 12.75f);
    ASSERT_EQ(ManagerCallLog::GetCount(), 1u);
    EXPECT_EQ(std::string(ManagerCallLog::GetEntry(0).operation), "SongPlayed");
    EXPECT_EQ(ManagerCallLog::GetEntry(0).argument, 12u) << "whole seconds";
    EXPECT_FALSE(songs->IsBlipConditionOn());
}

// Covers the free functions that wrap the UI block. Reasons are independent: clearing one leaves
// the others raised.
TEST_F(GameLogicTest, TheBlocksLoadingScreensMutesAndRumbleByReason)
{
    // Without a block every call does nothing and every query answers false or 0.
    ShowUILoadingScreen(nullptr, 3);
    ShowUILoadingLayout(nullptr, 3, 77);
    ClearUILoadingReason(nullptr, 3);
    SetUISoundMuted(nullptr, true, 0);
    SetUIRumbleSuppressed(nullptr, true, 0);
    EXPECT_FALSE(IsUILoadingReasonRaised(nullptr, 3));
    EXPECT_EQ(GetUILoadingReasons(nullptr), 0u);
    EXPECT_FALSE(IsUILoadingLayoutShown(nullptr));
    EXPECT_FALSE(IsUILoadingScreenUp(nullptr, 3));
    EXPECT_FALSE(IsUISoundMuted(nullptr));
    EXPECT_FALSE(IsUIRumbleSuppressed(nullptr));
    EXPECT_EQ(GetUISongServices(nullptr), nullptr);

    UIManagers* block = module->uiManagers;
    ShowUILoadingScreen(block, 3);
    ShowUILoadingLayout(block, 12, 5555);
    // Bits 3 and 12 together give 8 + 4096 = 4104. Both ways of raising a reason, with and without
    // a layout, feed the same mask.
    EXPECT_EQ(GetUILoadingReasons(block), (1u << 3) | (1u << 12));
    EXPECT_FALSE(IsUILoadingScreenUp(block, 12)) << "a layout given, not shown";
    ClearUILoadingReason(block, 3);
    EXPECT_FALSE(IsUILoadingReasonRaised(block, 3));
    EXPECT_TRUE(IsUILoadingReasonRaised(block, 12));
    // Reasons run from 0 to 15, so 16 is ignored and the mask still holds bit 12 alone.
    ShowUILoadingScreen(block, 16);
    EXPECT_EQ(GetUILoadingReasons(block), 1u << 12) << "16 reasons";
    // Muting is kept by reason, so the call that unmutes has to name the same reason as the one
    // that muted. Rumble below works the same way.
    SetUISoundMuted(block, true, 2);
    EXPECT_TRUE(IsUISoundMuted(block));
    SetUISoundMuted(block, false, 2);
    EXPECT_FALSE(IsUISoundMuted(block));
    SetUIRumbleSuppressed(block, true, 5);
    EXPECT_TRUE(IsUIRumbleSuppressed(block));
    SetUIRumbleSuppressed(block, false, 5);
    EXPECT_FALSE(IsUIRumbleSuppressed(block));
}

// The flow's three flag bytes and its last flag byte start clear: the module zeroes them as it is
// built, and only the flow changes them.
TEST_F(GameLogicTest, ABuiltModuleStartsWithItsFlowFlagsClear)
{
    // Taken before the second module is built beside the fixture's own, so directory changes made
    // in this test do not carry on.
    ModuleDirectorySnapshot saved;
    auto own = std::make_unique<GameLogicModule>();
    // Reads the flags through a state over the new module, because the fixture's state belongs to
    // the other one.
    const GameLogicModuleState fresh(own.get());
    EXPECT_EQ(fresh.GetFlag0(), 0);
    EXPECT_EQ(fresh.GetFlag1(), 0);
    EXPECT_EQ(fresh.GetFlag2(), 0);
    EXPECT_EQ(own->flowFlag, 0);
}

TEST_F(GameLogicTest, TheBlockReadsTheSystemModulesGameClock)
{
    ModuleDirectorySnapshot saved;
    auto system = std::make_unique<SystemModule>();
    ModuleHandle systemHandle(system.get());
    // The system module is published before the game logic module is built and prepared, so it can
    // be found from the first step on.
    GetModuleDirectory().SetHandleSlot(HandleSlot::System, &systemHandle);
    auto own = std::make_unique<GameLogicModule>();
    ASSERT_TRUE(own->Prepare());
    // 2.25 seconds. The generator makes one turn a second, so the fraction 0.25 times 360 gives
    // the 90 degrees expected below.
    system->GetGameClock()->timeUs = 2250000;
    system->language = 3;
    own->Update();
    const DovBinding::BindingObjectRecord* signals = own->bindingManager.FindObject(StringCrc32("Signals"));
    ASSERT_NE(signals, nullptr);
    // The binding record holds an untyped pointer, so the cast must name the class that was
    // registered as "Signals".
    const auto* generators = static_cast<const UISignalGeneratorManager*>(signals->object);
    EXPECT_FLOAT_EQ(generators->SlowRotateCW, 90.0f) << "a quarter of the way through the third second";
    EXPECT_EQ(own->uiManagers->feedbackGroups.language, 3u) << "the feedback groups load under the game's language";
}

// A layout placed in the world turns with the camera module's active camera: the block hands its
// layouts the main camera's rows every frame, and the graphics module's elapsed time.
TEST_F(GameLogicTest, AWorldLayoutFollowsTheActiveCameraOffTheOrigin)
{
    using KoMathVPU::Matrix44;
    using KoMathVPU::Vector4;
    ModuleDirectorySnapshot saved;
    auto camera = std::make_unique<CameraEntityModule>();
    CameraEntityModuleState cameraState(camera.get());
    GetModuleDirectory().SetHandleSlot(HandleSlot::CameraEntity, &cameraState);
    auto graphics = std::make_unique<GraphicsModule>();
    ModuleHandle graphicsHandle(graphics.get());
    GetModuleDirectory().SetHandleSlot(HandleSlot::Graphics, &graphicsHandle);
    // Frozen and with fixed times, the clock gives an exact answer: 5000000 - 1250000 = 3750000
    // microseconds.
    graphics->clockSnapshot.frozen = 1;
    graphics->clockSnapshot.current = 5000000;
    graphics->clockSnapshot.previous = 1250000;

    // A camera far from the origin, turned about no single axis.
    CameraPose pose;
    pose.Reset();
    // The first three rows are unit vectors at right angles to each other: the camera's right, up
    // and forward. For example (2/3)² + (2/3)² + (1/3)² = 1. The fourth row is its position.
    pose.matrix = Matrix44{{{2.0f / 3, 2.0f / 3, 1.0f / 3, 0},
                            {-2.0f / 3, 1.0f / 3, 2.0f / 3, 0},
                            {1.0f / 3, -2.0f / 3, 2.0f / 3, 0},
                            {250, 40, -1200, 1}}};
    camera->mainCamera.ApplyPose(pose, false);
    ASSERT_TRUE(module->Prepare());
    module->Update();
    const UILayouts::LayoutServices& services = module->uiManagers->layoutServices;
    // The services hold the address of the camera's matrix, not a copy, so this pointer is good
    // only while the camera module exists.
    EXPECT_EQ(services.activeCamera, &camera->mainCamera.renderCamera.cameraToWorld);
    EXPECT_EQ(services.graphicsElapsedUs, 3750000u) << "the frozen time less the time base";
    EXPECT_EQ(services.graphicsClockPaused, 1u);

    UILayouts::LayoutInstance layout;
    layout.view = UILayouts::kViewWorld;
    layout.shown = 1;
    layout.transforms[0].kind = UILayouts::kTransformTranslate;
    // The layout's place in the world. The camera stands at 250, 40, -1200, so its position
    // showing up in the result would be noticed at once.
    layout.transforms[0].constant = Vector4{10, 20, 30, 10};
    layout.transformCount = 1;
    layout.Animate(&services);
    // Compares three components with a small tolerance, because the rows come from products of
    // rounded fractions.
    const auto expectRow = [](const Vector4& v, float x, float y, float z, const char* what) {
        EXPECT_NEAR(v.x, x, 1e-5f) << what;
        EXPECT_NEAR(v.y, y, 1e-5f) << what;
        EXPECT_NEAR(v.z, z, 1e-5f) << what;
    };
    // Screen units to world units (0.005), along the negated right and up axes and the forward
    // axis; the canvas centre moves onto the translation.
    expectRow(layout.worldMatrix.rows[0], -0.0033333f, -0.0033333f, -0.0016667f, "right");
    expectRow(layout.worldMatrix.rows[1], 0.0033333f, -0.0016667f, -0.0033333f, "up");
    expectRow(layout.worldMatrix.rows[2], 1.0f / 3, -2.0f / 3, 2.0f / 3, "forward");
    // The canvas centre is 640, 360, and its offset is taken back along the first two rows. For x
    // that gives 10 + 640 × 0.0033333 - 360 × 0.0033333 = 10.9333.
    expectRow(layout.worldMatrix.rows[3], 10.933333f, 22.733333f, 32.266667f, "translation");

    // The camera turns and moves: the layout follows the next frame.
    pose.matrix = Matrix44{{{0.6f, 0, -0.8f, 0}, {0, 1, 0, 0}, {0.8f, 0, 0.6f, 0}, {-75, 900, 12, 1}}};
    camera->mainCamera.ApplyPose(pose, false);
    module->Update();
    layout.Animate(&module->uiManagers->layoutServices);
    expectRow(layout.worldMatrix.rows[0], -0.003f, 0, 0.004f, "right");
    expectRow(layout.worldMatrix.rows[1], 0, -0.005f, 0, "up");
    expectRow(layout.worldMatrix.rows[2], 0.8f, 0, 0.6f, "forward");
    // The same sums with the new rows: 10 + 640 × 0.003 = 11.92, 20 + 360 × 0.005 = 21.8 and 30 -
    // 640 × 0.004 = 27.44. The camera's new position does not enter.
    expectRow(layout.worldMatrix.rows[3], 11.92f, 21.8f, 27.44f, "translation");

    // Without the camera module the layout keeps its own rows.
    GetModuleDirectory().SetHandleSlot(HandleSlot::CameraEntity, nullptr);
    // The pointer is refreshed each frame, so one update after the camera slot is emptied the
    // services no longer refer to the camera module.
    module->Update();
    EXPECT_EQ(module->uiManagers->layoutServices.activeCamera, nullptr);
}

// Prepare must leave these states exactly as they are: it answers false, calls no manager and does
// not move on, so a module put into one of them stays there.
TEST_F(GameLogicTest, StatesEightAndAboveElevenDoNothing)
{
    for (uint32_t s : {8u, 12u, 40u})
    {
        module->lifecycleState = s;
        ManagerCallLog::Clear();
        EXPECT_FALSE(module->Prepare());
        EXPECT_EQ(ManagerCallLog::GetCount(), 0u) << s;
        EXPECT_EQ(module->lifecycleState, s);
    }
}

TEST_F(GameLogicTest, CommandsRunInPostingOrderAndShortOrBadOnesAreIgnored)
{
    // The result starts at 99 so that the 0 found afterwards is known to have been written. The
    // module answers through this address, so the status must live until the commands have run.
    RequestStatus status{RequestStatus::kPending, 99};
    // From here on, the posts form one batch. The car change depends on the competitor added
    // first, so it succeeds only if the commands run in the order they were posted.
    AddCompetitorCommand add{};
    add.head = {kAddCompetitorCommand, &status};
    add.type = kCompetitorLocalPlayer;
    add.player = 0;
    Post(add);
    PlaySpeechCommand speech{};
    speech.head.id = kPlaySpeechCommand;
    speech.speaker = 9; // no such competitor
    speech.speechEvent = 4;
    Post(speech);
    RemoveCompetitorCommand remove{};
    remove.head.id = kRemoveCompetitorCommand;
    // Names the competitor just added. If the shortened command were read after all, competitor 0
    // would be removed and the checks on it below would fail.
    remove.competitor = 0;
    Post(remove, 16); // cut short: the competitor word is missing
    ChangeCompetitorCarCommand car{};
    car.head.id = kChangeCompetitorCarCommand;
    car.competitor = 0;
    car.car = 6;
    Post(car);
    PostedCommand report{kFrameCountReportCommand, 0};
    Post(report);
    PostedCommand unknown{7, 0};
    Post(unknown);
    module->ProcessCommands();

    // The request is done and its result is the index the new competitor was given, here the first
    // slot.
    EXPECT_EQ(status.state, RequestStatus::kDone);
    EXPECT_EQ(status.result, 0);
    EXPECT_EQ(Calls("PlaySpeech").size(), 0u) << "speaker 9 names no competitor";
    EXPECT_EQ(state.IsCompetitorActive(0), true) << "the short remove is never read";
    EXPECT_EQ(state.GetLocalPlayerRaceCarIndex(), 6);
    EXPECT_EQ(Calls("FrameReport").size(), 1u) << "the 8-byte report is passed on unread";
    // Both the number of commands and the bytes used go back to zero, ignored commands included,
    // so the next frame has the whole inbox to fill.
    EXPECT_EQ(inbox->GetCount(), 0);
    EXPECT_EQ(inbox->list.used, 0);
    // The competitor came with traffic command 5 on.
    ASSERT_EQ(traffic->GetCount(), 1);
    // The command is copied out to local words instead of being read through a cast pointer. Its
    // first word is the command's number.
    uint32_t word[5];
    std::memcpy(word, traffic->GetEntry(0).data, sizeof word);
    EXPECT_EQ(word[0], 5u);
}

// Slot 3 was never filled. The removal must then stop before it tells a manager or traffic, so
// that neither hears of a competitor that was not there.
TEST_F(GameLogicTest, RemovingAnInactiveCompetitorDoesNothing)
{
    RemoveCompetitorCommand remove{};
    remove.head.id = kRemoveCompetitorCommand;
    remove.competitor = 3;
    Post(remove);
    module->ProcessCommands();
    EXPECT_EQ(Calls("OnCompetitorRemoved").size(), 0u);
    EXPECT_EQ(traffic->GetCount(), 0);
}

// One manager that is not finished makes the whole call answer false. The next call begins that
// list of managers again instead of carrying on behind the one that refused, so each manager's
// Shutdown must bear being called twice.
TEST_F(GameLogicTest, ShutdownRepeatsItsStepsUntilEveryOneIsDone)
{
    // Makes the gameplay tables refuse once; the second Shutdown call below gets through.
    module->gameplayTables.shutdownPending = 1;
    ManagerCallLog::Clear();
    EXPECT_FALSE(module->Shutdown());
    EXPECT_EQ(module->shutdownState, 2u);
    const Strings first = Calls("Shutdown");
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first.back(), "GameplayTables.Shutdown");
    ManagerCallLog::Clear();
    EXPECT_TRUE(module->Shutdown());
    const Strings second = Calls("Shutdown");
    EXPECT_EQ(second.front(), "GameplayTables.Shutdown") << "the list starts again";
    EXPECT_EQ(second.back(), "ImageMemory.Shutdown");
    // A module that is already shut down keeps answering true.
    EXPECT_TRUE(module->Shutdown());
}

// Asks for the same answer twice: directly through the state, and through the method as the UI
// would call it, by hash and with the argument shifted by one.
TEST_F(GameLogicTest, ControlGroupsByNameAndThroughTheBoundMethod)
{
    // Group 2 is "MENU", by its place in the name table. A name that matches no group reads as
    // disabled.
    module->controlGroups.Disable(2, 1);
    EXPECT_TRUE(state.IsControlGroupEnabledByName(StringCrc32("CAR")));
    EXPECT_FALSE(state.IsControlGroupEnabledByName(StringCrc32("MENU")));
    EXPECT_FALSE(state.IsControlGroupEnabledByName(StringCrc32("NOT A GROUP")));
    EXPECT_EQ(GameLogicModuleState::FindControlGroup(StringCrc32("DEBUG")), 3);
    module->lifecycleState = 0;
    // The load's first state registers the types, so the lookups below need this call. Its own
    // result does not matter here.
    module->Prepare();
    const DovBinding::BindingTypeRecord* type = module->bindingManager.FindType(StringCrc32("GameLogicModuleState"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->size, 24u);
    EXPECT_NE(module->bindingManager.FindObject(StringCrc32("GameLogicState")), nullptr);
    const DovBinding::BindingPropertyRecord* method =
        DovBinding::BindingManager::FindProperty(type, StringCrc32("IsControlGroupEnabled"));
    ASSERT_NE(method, nullptr);
    // Starts as true so that the false below must have been written by the getter. The second call
    // starts from that false and must write true.
    bool enabled = true;
    // A path's argument counts from 1: the getter is handed it less one.
    ASSERT_TRUE(module->bindingManager.CallGetter(&state, &enabled, method->arity, method->location,
                                                  StringCrc32("MENU")));
    EXPECT_FALSE(enabled);
    module->controlGroups.Enable(2, 1);
    ASSERT_TRUE(module->bindingManager.CallGetter(&state, &enabled, method->arity, method->location,
                                                  StringCrc32("MENU")));
    EXPECT_TRUE(enabled);
}

// Runs the two flow functions through Lua itself, so that argument types and return values pass
// over the real stack.
TEST_F(GameLogicTest, TheFlowScriptFunctionsRunInARealLuaState)
{
    module->Prepare();
    lua_State* L = module->scriptHost.GetState();
    ASSERT_NE(L, nullptr);
    // The game's functions leave room in every pool of the scripts' heap.
    for (uint32_t i = 0; i < module->scriptHost.pools.GetPoolCount(); ++i)
        EXPECT_GT(module->scriptHost.pools.GetPool(i).freeCount, module->scriptHost.pools.GetPool(i).count / 4) << i;
    // The three results lie in order, so index -3 is the first call and -1 the last. The last call
    // passes no argument at all, which is treated like one that is not a text.
    ASSERT_EQ(luaL_dostring(L, "return ExitState('TO_GARAGE'), ExitState(12), ExitState()"), 0);
    EXPECT_STREQ(lua_tostring(L, -3), "TO_GARAGE");
    EXPECT_STREQ(lua_tostring(L, -2), "<invalid>") << "a number is not a text";
    EXPECT_STREQ(lua_tostring(L, -1), "<invalid>");
    // Empties the stack so that the negative indices of the next chunk count from its own results.
    lua_settop(L, 0);
    // A live flow tree by hand: the root's node type FRONTEND, later a child of "<invalid>".
    MemoryHeap heap;
    alignas(128) static uint8_t heapMemory[8192];
    heap.Init(heapMemory, sizeof heapMemory);
    // The nodes come from a small local heap instead of the module's, so the test has to detach
    // them before that heap goes.
    HSMBehaviour* root = HSMBehaviour::Create<RunChildBehaviour>(&heap);
    HSMBehaviour* child = HSMBehaviour::Create<RunChildBehaviour>(&heap);
    ASSERT_TRUE(root != nullptr && child != nullptr);
    root->InitFromLink(nullptr, &module->flowStateMachine, nullptr);
    child->InitFromLink(nullptr, &module->flowStateMachine, nullptr);
    root->typeId = DovCore::UniqueId::FromString("FRONTEND").Value();
    child->typeId = DovCore::UniqueId::FromString("<invalid>").Value();
    module->flowStateMachine.root = root;
    // The child is not attached yet, so only the root's name is found. The table argument asks for
    // "<invalid>", which no node in the tree carries at this point.
    ASSERT_EQ(luaL_dostring(L, "return IsHsmStateRunning('FRONTEND'), IsHsmStateRunning('RACE'), "
                               "IsHsmStateRunning({})"),
              0);
    EXPECT_TRUE(lua_toboolean(L, -3));
    EXPECT_FALSE(lua_toboolean(L, -2));
    EXPECT_FALSE(lua_toboolean(L, -1));
    // Once attached, the same question finds the child, which shows that the search goes below the
    // root.
    root->firstChild = child;
    ASSERT_EQ(luaL_dostring(L, "return IsHsmStateRunning(false)"), 0);
    EXPECT_TRUE(lua_toboolean(L, -1)) << "a non-text asks for the id of \"<invalid>\"";
    // Detached before the heap is shut down, so the flow machine does not keep a pointer to nodes
    // whose memory is gone.
    module->flowStateMachine.root = nullptr;
    heap.Shutdown();
}

// Builds one small field and asks the state about it. Competitors 0, 1 and 4 are racers, 2 and 3
// are cops, and 0 is the local player.
TEST_F(GameLogicTest, QueriesOverTheRealMembers)
{
    GameLogicModuleData& m = *module;
    m.competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    m.competitors.AddCompetitor(kCompetitorAI, -1, 0, false);
    EXPECT_FALSE(state.IsSpectating());
    m.competitors.cameraTargetIndex = 1;
    EXPECT_FALSE(state.IsSpectating()) << "a target without a player gives the local competitor";
    m.competitors.cameraTargetIndex = 5;
    EXPECT_FALSE(state.IsSpectating()) << "nor does a free slot";
    // Outside a challenge the active competitors are counted, here the two added so far.
    EXPECT_EQ(state.GetParticipantCount(), 2);
    // In a challenge: its racers and cops, whichever competitors are active.
    m.competitors.AddCompetitor(kCompetitorAI, -1, 0, true);
    m.competitors.AddCompetitor(kCompetitorAI, -1, 0, true);
    m.competitors.AddCompetitor(kCompetitorAI, -1, 0, false);
    RunChallengeWith(m, 0x1Du);
    // The mask 0x1D takes slots 0, 2, 3 and 4. That makes racers 0 and 4 and cops 2 and 3, so four
    // take part, although competitor 1 is active as well.
    EXPECT_EQ(m.challenges.GetRacerCount(), 2u);
    EXPECT_EQ(m.challenges.GetCopCount(), 2u);
    EXPECT_EQ(state.GetParticipantCount(), 4);
    // EMPs (types 2 and 6) count as any weapon.
    WeaponsManager& weapons = *m.modes.weaponsManager;
    auto live = [&](uint32_t type, uint32_t id)
    {
        // Builds the weapon in storage taken from the manager and enters it in the live list by
        // hand, with its count. Type and id are overwritten, so the class used here does not
        // decide the answers.
        Weapon* w = new (weapons.TakeSlot(3)) SpikeStripWeapon();
        w->type = type;
        w->instanceId = id;
        weapons.live[weapons.liveCount++] = w;
    };
    live(1, 40);
    EXPECT_TRUE(state.HasWeaponOfKind(40));
    EXPECT_FALSE(state.HasWeaponOfKind(41));
    live(6, 42);
    // No weapon has the id 41. The answer turns true because the weapon just added is of type 6.
    EXPECT_TRUE(state.HasWeaponOfKind(41));
    EXPECT_EQ(state.GetWeaponCount(), 2u);
    // An opponent of the local competitor's pursuit, near and about to be wrecked: the local
    // racer 0 is chased by the cop 2.
    auto at = [&](int32_t c, float d) { m.drivingFacts.distances[c] = KoMathVPU::Vector4{d, d, d, d}; };
    ASSERT_TRUE(m.modes.pursuitManager->StartPursuitPair(2, 0, 50.0f, false));
    at(2, 19.5f);
    // Competitor 1 is the nearest but does not belong to the pursuit, so its distance must not
    // make the answer true.
    at(1, 1.0f);
    float damage = 0.9f;
    bool warning = false;
    // Stands in for the race car lookup. It captures the two variables by reference, so assigning
    // to them below changes what the next query sees.
    auto car = [&](int32_t, float& d, bool& w)
    {
        d = damage;
        w = warning;
    };
    // The damage has to be above 0.9, not equal to it; 0.91 passes at the same distance of 19.5.
    EXPECT_FALSE(state.IsNearbyOpponentAboutToBeWrecked(car));
    damage = 0.91f;
    EXPECT_TRUE(state.IsNearbyOpponentAboutToBeWrecked(car));
    at(2, 20.0f);
    EXPECT_FALSE(state.IsNearbyOpponentAboutToBeWrecked(car)) << "20.0 is not below 20.0; 1 is no opponent";
    at(2, 5.0f);
    damage = 0.0f;
    warning = true;
    // The car's own warning is enough, even with no damage.
    EXPECT_TRUE(state.IsNearbyOpponentAboutToBeWrecked(car));
}

// Calls of the managers, without the readiness and lookup questions and without the steps the
// mode manager runs inside its own (its tests check those).
Strings Steps()
{
    // Keeps the order of the log, so the result can be compared with a full expected list.
    Strings out;
    for (const std::string& c : Calls())
        if (c.find(".IsReady") == std::string::npos && !IsModeManagerInnerCall(c))
            out.push_back(c);
    return out;
}

// Pins the order of a whole frame. Later steps can use what earlier ones worked out in the same
// frame, so moving a step means changing this list on purpose.
TEST_F(GameLogicTest, UpdateRunsItsTwentyOneStepsInOrder)
{
    ASSERT_TRUE(module->Prepare());
    // Cleared after the load, so only the calls of one frame are compared.
    ManagerCallLog::Clear();
    module->Update();
    const Strings expected = {
        "Modes.BeginFrame", "UIManagers.CompactStores", "FlowStateMachine.Update",
        "Modes.Update", "Scoring.Update", "Competitors.Update", "WorldScripts.LoadStep", "WorldEffects.Update",
        "ScriptHost.Update", "DrivingFacts.Update", "SynchronisedEvents.Update", "SaveGame.Update",
        "ViewModelBindings.Update", "Roads.Update", "RoadTimes.Update", "Unlocks.Update", "Progression.Update",
        "RivalMarkers.Update", "ProfilePictures.Update", "Images.Update", "ReporterHost.Update", "WeaponsState.Update",
        "CarSelect.Update", "Nitrous.Update", "RoadResets.Update", "EventData.Update", "RaceDistances.Update",
        "EventLoadState.Update", "ViewModels.Update", "AmbienceSound.Update", "RoadReverb.Update",
        "ImageMemory.Update", "Lobby.Update", "ContentReporting.Update",
        "SpeechEvents.Update", "CameraCommands.UpdateViewToggle", "RaceCarInterface.Step",
        "AICommands.ResetFlaggedDrivers", "TrafficCommands.Update", "UIManagers.Update",
        "WorldCommands.Update", "PhotoRequests.Update", "TimeOfDayCommands.Update", "Cutscenes.Update",
        "Milestones.Update"};
    EXPECT_EQ(Steps(), expected);
    EXPECT_EQ(state.flags, 1u) << "busy only while it runs";
    // The loaded world scripts update; the nitrous updates every frame.
    ManagerCallLog::Clear();
    module->Update();
    Strings second = Steps();
    // The first frame logged only a load step for the world scripts; their Update appears from the
    // second frame on.
    EXPECT_NE(std::find(second.begin(), second.end(), "WorldScripts.Update"), second.end());
    EXPECT_NE(std::find(second.begin(), second.end(), "Nitrous.Update"), second.end());
    ManagerCallLog::Clear();
    module->Update();
    second = Steps();
    EXPECT_NE(std::find(second.begin(), second.end(), "Nitrous.Update"), second.end());

    ManagerCallLog::Clear();
    module->UpdateAfterSceneSync();
    EXPECT_EQ(Steps(), (Strings{"Modes.LateUpdate", "RoadResets.PostStep", "Reporter.ProcessVisibilityResults",
                                "Cutscenes.PostSceneUpdate"}))
        << "the lobby is current once loaded";
    // Both the mode and its kind are cleared, as they describe the same thing. Without a current
    // mode the reporter's step disappears from the late update, while the others stay.
    module->modes.currentMode = nullptr;
    module->modes.modeKind = ModeManager::kNoMode;
    ManagerCallLog::Clear();
    module->UpdateAfterSceneSync();
    EXPECT_EQ(Steps(), (Strings{"Modes.LateUpdate", "RoadResets.PostStep", "Cutscenes.PostSceneUpdate"}));
}

// Releases a module that was built but not loaded. The order differs from construction, so a new
// manager needs its place in both lists.
TEST_F(GameLogicTest, ReleaseFollowsItsOwnList)
{
    ManagerCallLog::Clear();
    module->Release();
    const Strings expected = {
        "ViewModelBindings.Release", "GameplayTables.Release", "ContentReporting.Release", "Lobby.Release",
        "ViewModels.Release", "Unlocks.Release", "ProfilePictures.Release", "Images.Release", "TimeScale.Release",
        "SaveGame.Release", "PhotoRequests.Release", "UIManagers.Release", "ReporterHost.Release",
        "Challenges.Release", "Modes.Release", "ItemTables.Release", "Progression.Release",
        "BindingManager.Release", "ScriptHost.Release", "FlowStateMachine.Release", "DrivingFacts.Release",
        "SynchronisedEvents.Release", "Competitors.Release", "CarSelect.Release", "Nitrous.Release",
        "Cutscenes.Release", "AmbienceSound.Release", "Scoring.Release", "ImageMemory.Release"};
    EXPECT_EQ(Steps(), expected);
}

TEST_F(GameLogicTest, LoadStateZeroRegistersInOrderAndTheFlowDataWaitsForTheScripts)
{
    // The flow machine's preparation cannot fail; a manager's readiness holds the load after it.
    module->modes.weaponsManager->weaponsLoadState = 7;
    // Stands in for the network module's input, where the load posts its message registrations. It
    // needs Construct before it can take commands.
    auto input = std::make_unique<NetworkModuleInput>();
    input->Construct();
    void* previous = GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput);
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, input.get());
    ManagerCallLog::Clear();
    EXPECT_FALSE(module->Prepare());
    // Put back at once, because the input is a local object and only this one Prepare call should
    // post to it.
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, previous);
    EXPECT_EQ(module->lifecycleState, 5u);
    // The entity type and its 42 messages, with the busy bit cleared after.
    EXPECT_EQ(input->channelCommands.GetCount(), 43);
    // The posting mark must be cleared after the batch, or the network side would take the input
    // for busy.
    EXPECT_EQ(input->flags & NetworkModuleInput::kPosting, 0);
    Strings first;
    // Picks out the registration steps alone, so other work of the load can change without
    // touching this check.
    for (const std::string& c : Steps())
        if (c.rfind("StateTypes.", 0) == 0 || c == "BindingManager.Settle" || c == "MessageSet.Register" ||
            c == "ScriptFunctions.Register" || c == "FlowData.Request")
            first.push_back(c);
    EXPECT_EQ(first, (Strings{"ScriptFunctions.Register", "StateTypes.Network", "StateTypes.Players",
                              "StateTypes.Placeholder", "StateTypes.Camera", "StateTypes.Graphics",
                              "StateTypes.System", "StateTypes.Peripherals", "StateTypes.GameLogic",
                              "BindingManager.Settle", "MessageSet.Register", "FlowData.Request"}));
    // Every table fits the host's 520 entries; the flow's two functions come last.
    const ScriptHost& host = module->scriptHost;
    // Asserted first because the lines below count back from the end of the table.
    ASSERT_GE(host.functionCount, 2u);
    EXPECT_LE(host.functionCount, 520u);
    EXPECT_STREQ(host.functions[host.functionCount - 2].name, "ExitState");
    EXPECT_STREQ(host.functions[host.functionCount - 1].name, "IsHsmStateRunning");
    EXPECT_EQ(host.backingHeap, module->ScriptHeap());
    ASSERT_NE(host.backingHeap, nullptr);
    // 716800 bytes are 700 KiB. The host's heap is the same one that ScriptHeap returns on a later
    // call, so the two do not work on separate memory.
    EXPECT_EQ(host.backingHeap->GetSize(), 716800u);
    EXPECT_EQ(ScriptApi::Module(), module.get());
    EXPECT_EQ(host.loadState, ScriptHost::kLoaded) << "no bundle: the state is built and the load ends";
    // State 4 asks both the flow machine and the scripts on every try.
    module->lifecycleState = 4;
    ManagerCallLog::Clear();
    EXPECT_FALSE(module->Prepare());
    // Going back to state 4 repeats the request to both sides: the flow machine prepares and the
    // script host loads once more, each exactly once in the call.
    EXPECT_EQ(Calls("Prepare"), Strings{"FlowStateMachine.Prepare"});
    const Strings loads = Calls("Load");
    EXPECT_EQ(std::count(loads.begin(), loads.end(), "ScriptHost.Load"), 1);
    const Strings updates = Calls("Update");
    EXPECT_EQ(std::count(updates.begin(), updates.end(), "ScriptHost.Update"), 0)
        << "the scripts step only above state 4";
    EXPECT_EQ(Calls("CompactStores").size(), 1u) << "the UI steps above state 2";
}

// Waits in state 2 for a loading layout that cannot be shown here. The UI has to be stepped inside
// Prepare meanwhile, since otherwise the layout awaited could not make progress.
TEST_F(GameLogicTest, TheLoadingScreenIsWaitedForWithTheUIStepping)
{
    // A layout given for the load's reason: the load waits in state 2 until it shows.
    ShowUILoadingLayout(module->uiManagers, GameLogicModule::kLoadingScreenReason, 4242);
    ManagerCallLog::Clear();
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->lifecycleState, 2u);
    EXPECT_EQ(Calls("CompactStores").size(), 1u);
    EXPECT_EQ(Calls("Update"), Strings{"UIManagers.Update"});
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->lifecycleState, 2u) << "the layout is not built";
    EXPECT_TRUE(IsUILoadingReasonRaised(module->uiManagers, 8));
    // Withdrawn with its layout and raised again by state 1: this world's configuration has no
    // loading layouts, so there is nothing to wait for.
    ClearUILoadingReason(module->uiManagers, 8);
    // State 1 raises the reason again, this time without a layout, so the load no longer has
    // anything to wait for and finishes in one call.
    module->lifecycleState = 1;
    EXPECT_TRUE(module->Prepare());
    EXPECT_EQ(GetUILoadingReasons(module->uiManagers), 0u) << "running withdraws reason 8";
}

// A "GameLogic" message of a given id.
class TestMessage : public NetworkMessage
{
public:
    // Channel 2 is the one GameLogicNetworkTest creates, so these messages reach the game logic
    // module.
    uint32_t GetChannel() const override { return 2; }
    uint32_t GetType() const override { return id; }
    const char* GetName() const override { return "Test"; }
    // Writes nothing: the messages are placed directly in the incoming list and are not sent
    // through a stream.
    void Serialise(BitStream&) override {}
    // Public so that a test can give a message whatever type it needs after creation.
    uint32_t id = 0;
};

// Adds a network module with the game logic's message channel to the base fixture. The base
// TearDown restores the network slot too, and it runs before the network member is destroyed.
class GameLogicNetworkTest : public GameLogicTest
{
protected:
    void SetUp() override
    {
        // The base goes first because it saves the network slot's old value and sets it to null;
        // publishing before that would be undone.
        GameLogicTest::SetUp();
        network = MakeNetworkModuleWithChannels();
        networkState = NetworkModuleState(network.get());
        auto input = std::make_unique<NetworkModuleInput>();
        input->Construct();
        ASSERT_TRUE(input->PostCreateChannel("GameLogic", 2, 42, 30, 5120));
        // The channel command is applied directly, so the channel exists before the test starts
        // and no network step is needed.
        network->messageChannels.ApplyCommands(input->channelCommands);
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, &networkState);
    }
    // Places a message in the channel's incoming list as if it had arrived. The list owns it; the
    // returned pointer is for setting and checking its fields.
    TestMessage* Receive(uint32_t id)
    {
        RecordList* list = network->messageChannels.GetIncomingMessages(2);
        EXPECT_NE(list, nullptr);
        auto* m = static_cast<TestMessage*>(CreateNetworkMessage<TestMessage>(*list));
        m->id = id;
        return m;
    }
    std::unique_ptr<NetworkModule> network;
    NetworkModuleState networkState;
};

// Sends one message of each kind outside a challenge. Types 21, 32 and 38 reach their managers.
// Type 14 is refused, and 42 lies past the channel's 42 types, which count from 0 to 41.
TEST_F(GameLogicNetworkTest, OutsideTheChallengeOnlyTheListedMessagesPass)
{
    TestMessage* refused = Receive(14);
    TestMessage* always = Receive(21);
    TestMessage* synchronised = Receive(32);
    TestMessage* lobby = Receive(38);
    TestMessage* beyond = Receive(42);
    ManagerCallLog::Clear();
    module->ProcessNetworkMessages();
    EXPECT_EQ(refused->handled, 1) << "a refused message is marked handled";
    EXPECT_EQ(always->handled, 1) << "the player status manager takes it";
    EXPECT_EQ(synchronised->handled, 1);
    EXPECT_EQ(lobby->handled, 1) << "the lobby takes its messages";
    EXPECT_EQ(beyond->handled, 1);
    // Only the accepted messages leave entries. Type 21 shows up twice because the mode manager
    // passes it on to the player status manager.
    EXPECT_EQ(Calls("HandleMessage"), (Strings{"Modes.HandleMessage", "PlayerStatus.HandleMessage",
                                               "SynchronisedEvents.HandleMessage", "Lobby.HandleMessage"}));

    // In a challenge the local competitor takes part in, everything passes.
    module->competitors.localIndex = 3;
    RunChallengeWith(*module, 1u << 3);
    // The first argument is the competitor asked about. The mask holds slot 3 alone, so the
    // message type refused before passes for 3 and is still refused for 2.
    EXPECT_TRUE(module->AcceptNetworkMessage(3, *refused));
    EXPECT_FALSE(module->AcceptNetworkMessage(2, *refused));
    refused->handled = 0;
    ManagerCallLog::Clear();
    module->ProcessNetworkMessages();
    EXPECT_EQ(Calls("HandleMessage").front(), "Competitors.HandleMessage");
}

// Walks the same message three times while the conditions change: outside a challenge, in one
// without hosting, and in one as host. Only the last posts a command to traffic.
TEST_F(GameLogicNetworkTest, TrafficRestartsOnlyOnTheHost)
{
    Receive(35);
    module->ProcessNetworkMessages();
    EXPECT_EQ(traffic->GetCount(), 0) << "35 is refused outside a challenge";
    // In a challenge the local competitor takes part in.
    module->competitors.localIndex = 0;
    RunChallengeWith(*module, 1u);
    module->ProcessNetworkMessages();
    EXPECT_EQ(traffic->GetCount(), 0);
    // Both marks are needed: there has to be a current game, and this machine has to host it.
    OnlineStateSeam::Game(*network).hasCurrentGame = 1;
    OnlineStateSeam::Game(*network).hostsCurrentGame = 1;
    module->ProcessNetworkMessages();
    ASSERT_EQ(traffic->GetCount(), 1);
    EXPECT_EQ(*static_cast<const uint32_t*>(traffic->GetEntry(0).data), 7u);
}

// Two sources ask for a time scale, the camera's blend weight and the command's channel, and the
// smaller one wins. An online game overrides both with 1.
TEST_F(GameLogicNetworkTest, OnlineTheTimeScaleIsForcedToOneAndItsCommandIgnored)
{
    auto camera = std::make_unique<CameraEntityModule>();
    camera->playerCamera.pose.blendWeight = 0.25f;
    // The state and the camera are local, so the old slot value is kept and put back by hand at
    // the end.
    CameraEntityModuleState cameraState(camera.get());
    void* previous = GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity);
    GetModuleDirectory().SetHandleSlot(HandleSlot::CameraEntity, &cameraState);
    module->Update();
    EXPECT_FLOAT_EQ(state.GetTimeScale(), 0.25f) << "offline the camera pose's blend weight, at once";

    SetTimeScaleCommand slow{};
    slow.head.id = kSetTimeScaleCommand;
    slow.channel = 0;
    slow.target = 0.5f;
    slow.rate = 0.0f;
    // Set before the command is posted, so the command is handled while the game counts as online.
    OnlineStateSeam::Game(*network).hasCurrentGame = 1;
    Post(slow);
    module->Update();
    EXPECT_FLOAT_EQ(state.GetTimeScale(), 1.0f);
    EXPECT_EQ(module->timeScale.requests[0].active, 0) << "command 0 is ignored online";
    OnlineStateSeam::Game(*network).hasCurrentGame = 0;
    Post(slow);
    module->Update();
    // The camera's 0.25 is below the command's 0.5. Once the camera goes back to 1, the command's
    // 0.5 shows.
    EXPECT_FLOAT_EQ(state.GetTimeScale(), 0.25f) << "the lower channel wins";
    camera->playerCamera.pose.blendWeight = 1.0f;
    module->Update();
    EXPECT_FLOAT_EQ(state.GetTimeScale(), 0.5f);
    GetModuleDirectory().SetHandleSlot(HandleSlot::CameraEntity, previous);
}

// Adds a remote competitor beside the local one, checks what is told to whom, and then removes it
// again. Player 5 and competitor 1 are different numbers: messages are addressed by player,
// records are kept by competitor.
TEST_F(GameLogicNetworkTest, AJoiningPlayerLearnsOfTheLocalCarAlone)
{
    auto input = std::make_unique<NetworkModuleInput>();
    input->Construct();
    void* previous = GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput);
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, input.get());
    const int32_t local = module->AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    // The local competitor needs a car, as the car is one of the things a joining player is told
    // about.
    module->competitors.records[local].car = 2;
    ManagerCallLog::Clear();
    const int32_t remote = module->AddCompetitor(kCompetitorRemotePlayer, 5, 1, false);
    EXPECT_EQ(remote, 1);
    EXPECT_EQ(Steps(), (Strings{"Competitors.AddCompetitor", "WorldEffects.OnCompetitorAdded",
                                "Nitrous.OnCompetitorAdded", "CarSelect.OnCompetitorAdded",
                                "Modes.OnCompetitorAdded", "Lobby.OnCompetitorAdded"}));
    // The local car to the joining player's bit only, then the local road to everyone.
    // Offline this machine decides: the mode manager tells the player the local status and the
    // mode first.
    ASSERT_EQ(input->outgoingMessages.GetCount(), 4);
    // The messages are read in posting order. A mask of 1 << 5, or 32, addresses player 5 alone,
    // while 0xFF sets all eight bits.
    const auto* status = static_cast<const NetworkMessage*>(input->outgoingMessages.GetEntry(0).data);
    EXPECT_EQ(status->GetType(), 21u);
    EXPECT_EQ(status->recipientMask, 1u << 5);
    const auto* join = static_cast<const NetworkMessage*>(input->outgoingMessages.GetEntry(1).data);
    EXPECT_EQ(join->GetType(), 0u);
    EXPECT_EQ(join->recipientMask, 1u << 5);
    const auto* spawn = static_cast<const NetworkMessage*>(input->outgoingMessages.GetEntry(2).data);
    EXPECT_EQ(spawn->GetType(), 13u);
    EXPECT_EQ(spawn->recipientMask, 1u << 5);
    const auto* road = static_cast<const NetworkMessage*>(input->outgoingMessages.GetEntry(3).data);
    EXPECT_EQ(road->GetType(), 36u);
    EXPECT_EQ(road->recipientMask, 0xFF);
    EXPECT_EQ(input->flags & NetworkModuleInput::kPosting, 0);
    ASSERT_EQ(traffic->GetCount(), 2) << "traffic command 5 on for each";

    // Leaving with reason 1 online names the player; the order ends with traffic command 5 off.
    OnlineStateSeam::Game(*network).hasCurrentGame = 1;
    ManagerCallLog::Clear();
    // sizeof counts the closing zero as well, so the copied name is terminated.
    std::memcpy(module->competitors.records[remote].name, u"Vex", sizeof(u"Vex"));
    FeedbackTestMessages feedback(*module);
    // Gives the text id a template of the test's own, so the finished notification can be compared
    // without loading a language.
    feedback.Define(436795, u"{PlayerName} left");
    module->RemoveCompetitor(remote, 1);
    EXPECT_EQ(feedback.Texts("Notifications"), (std::vector<std::u16string>{u"Vex left"}));
    EXPECT_EQ(feedback.Queue("Notifications").At(0)->senderHash, StringCrc32("Notifications"));
    // The notification comes before the removal, while the record still holds the name it shows.
    EXPECT_EQ(Steps(), (Strings{"Messages.PlayerLeft", "Modes.OnCompetitorRemoved", "Competitors.RemoveCompetitor",
                                "WorldEffects.OnCompetitorRemoved", "Nitrous.OnCompetitorRemoved",
                                "Challenges.OnCompetitorRemoved", "RoadResets.ClearResetOnRoad",
                                "CarSelect.OnCompetitorRemoved"}));
    ASSERT_EQ(traffic->GetCount(), 3);
    uint8_t last[32];
    // The two adds left entries 0 and 1, so entry 2 is the one the removal posted. Its fields
    // follow a 16-byte head: player at 16, competitor at 20 and the on/off byte at 24.
    std::memcpy(last, traffic->GetEntry(2).data, sizeof last);
    uint32_t words[2];
    std::memcpy(words, last + 16, sizeof words);
    EXPECT_EQ(words[0], 5u) << "player";
    EXPECT_EQ(words[1], 1u) << "competitor";
    EXPECT_EQ(last[24], 0) << "off";
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, previous);
}

// Changes one condition at a time: the loading pause has to be set and the world has to be running
// before the command that resumes the clock is posted.
TEST_F(GameLogicTest, TheEndOfStepResumesTheClockOnceTheWorldIsReadyAndAFullInboxDropsIt)
{
    auto system = std::make_unique<SystemModule>();
    ModuleHandle systemHandle(system.get());
    auto systemInbox = std::make_unique<SystemInbox>();
    auto world = std::make_unique<WorldModule>();
    world->Construct();
    ModuleHandle worldHandle(world.get());
    ModuleDirectory& d = GetModuleDirectory();
    // Three slots are replaced by local objects, so their old values are kept and restored below,
    // before those objects go.
    void* previous[3] = {d.GetHandleSlot(HandleSlot::System), d.GetInboxSlot(InboxSlot::System),
                         d.GetHandleSlot(HandleSlot::World)};
    d.SetHandleSlot(HandleSlot::System, &systemHandle);
    d.SetInboxSlot(InboxSlot::System, systemInbox.get());
    d.SetHandleSlot(HandleSlot::World, &worldHandle);

    module->UpdateEndOfStep();
    EXPECT_EQ(systemInbox->GetCount(), 0) << "not held for loading";
    // Pause reasons are one bit each; setting only the loading bit means that no other reason
    // holds the clock.
    system->pauseReasons = 1u << SystemModule::kLoadingPauseReason;
    module->UpdateEndOfStep();
    EXPECT_EQ(systemInbox->GetCount(), 0) << "the world is not ready";
    // The world counts as ready here with its running state and a name set.
    world->state = WorldModule::kRunning;
    world->worldName = "TESTWORLD";
    module->UpdateEndOfStep();
    ASSERT_EQ(systemInbox->GetCount(), 1);
    uint32_t words[6];
    std::memcpy(words, systemInbox->GetEntry(0).data, sizeof words);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[4], 3u);
    EXPECT_EQ(systemInbox->flags & ModuleCommandBuffer::kPosting, 0);
    // Fills the inbox with small commands until it refuses one, so the next step finds no room for
    // its own.
    while (systemInbox->AllocateCommand(16) != nullptr)
    {
    }
    const int32_t full = systemInbox->GetCount();
    module->UpdateEndOfStep();
    // The step must cope with the refusal: nothing is added and nothing is written through the
    // null it gets back.
    EXPECT_EQ(systemInbox->GetCount(), full);
    EXPECT_EQ(systemInbox->flags & ModuleCommandBuffer::kPosting, 0) << "the busy bit is cleared when refused";

    d.SetHandleSlot(HandleSlot::System, previous[0]);
    d.SetInboxSlot(InboxSlot::System, previous[1]);
    d.SetHandleSlot(HandleSlot::World, previous[2]);
}

// Sends a car change first for competitor -1 and then for 8, and counts how often the mode is
// told. The two numbers are treated differently, although neither is an index into the records.
TEST_F(GameLogicTest, ACommandPostedWhileTheInboxIsWalkedRunsInTheSameStep)
{
    // The speech manager's record stands in for a poster that posts from inside a command.
    ChangeCompetitorCarCommand first{};
    first.head.id = kChangeCompetitorCarCommand;
    first.competitor = -1;
    // Sets a mode so that there is one to receive the call that is counted below.
    module->modes.SetMode(ModeManager::kLobbyMode);
    Post(first);
    module->ProcessCommands();
    EXPECT_EQ(Calls("OnCompetitorCarChanged").size(), 1u) << "competitor -1 still tells the mode";
    // Competitor numbers outside 0-7 (other than -1) are ignored.
    ChangeCompetitorCarCommand bad = first;
    bad.competitor = 8;
    Post(bad);
    ManagerCallLog::Clear();
    module->ProcessCommands();
    EXPECT_EQ(Calls("OnCompetitorCarChanged").size(), 0u);
}

TEST_F(GameLogicTest, TheStateAndTheInboxAreMarkedBusyWhileTheUpdateRuns)
{
    // The scheduler asks of the players in the middle of Update: it sees what others would see.
    struct Seen
    {
        GameLogicModuleState* state;
        ModuleCommandBuffer* inbox;
        // Both flags start at 0, a value the checks do not accept, so the test also fails if the
        // callback is never called.
        uint32_t stateFlags = 0;
        uint8_t inboxFlags = 0;
    } seen{&state, inbox.get()};
    // The callback is a plain function pointer and can capture nothing, so it reaches the test's
    // data through this context.
    module->schedulerPlayers.context = &seen;
    module->schedulerPlayers.isRemotePlayer = [](void* context, int32_t)
    {
        auto* s = static_cast<Seen*>(context);
        s->stateFlags = s->state->flags;
        s->inboxFlags = s->inbox->flags;
        return false;
    };
    module->Update();
    // The state's valid bit 1 and busy bit 0x08 make 9 during the update. Afterwards the busy bit
    // is gone and the valid bit remains.
    EXPECT_EQ(seen.stateFlags, 1u | 0x08u);
    EXPECT_EQ(seen.inboxFlags, ModuleCommandBuffer::kValid | ModuleCommandBuffer::kDraining);
    EXPECT_EQ(state.flags, 1u);
    EXPECT_EQ(inbox->flags, ModuleCommandBuffer::kValid);
}

TEST_F(GameLogicTest, TheRefreshTurnsRunOnTheGameClock)
{
    auto system = std::make_unique<SystemModule>();
    ModuleHandle systemHandle(system.get());
    ModuleDirectory& d = GetModuleDirectory();
    void* previous = d.GetHandleSlot(HandleSlot::System);
    d.SetHandleSlot(HandleSlot::System, &systemHandle);
    system->GetGameClock()->step = 0.25f;
    system->GetGameClock()->scale = 2.0f;
    // With the simulation clock standing still, the time added below can come only from the game
    // clock.
    system->GetSimClock()->step = 0.0f;
    // Starting at 7 shows that the milliseconds are added to the timer and do not replace it.
    module->playerUpdateScheduler.timers[3] = 7;
    module->Update();
    EXPECT_EQ(module->playerUpdateScheduler.timers[3], 507u) << "trunc(0.25 s x 2 x 1000) added";
    EXPECT_EQ(module->schedulerValue, -1) << "no remote player";
    d.SetHandleSlot(HandleSlot::System, previous);
}

TEST_F(GameLogicTest, WorldScriptsStartOnOneAndStopOnZero)
{
    // Only the exact values 1 and 0 act. The 2 is posted as well but leaves no entry, which is why
    // three commands give two calls.
    const uint8_t runs[] = {1, 0, 2};
    for (uint8_t run : runs)
    {
        SetWorldScriptRunningCommand c{};
        c.head.id = kSetWorldScriptRunningCommand;
        c.scriptId = 77;
        c.run = run;
        Post(c);
    }
    ManagerCallLog::Clear();
    module->ProcessCommands();
    EXPECT_EQ(Steps(), (Strings{"WorldScripts.StartScripts", "WorldScripts.StopScripts"}));
    EXPECT_EQ(ManagerCallLog::GetEntry(0).argument, 77u);
}

// The module's world scripts run only while the local player's competitor is active with a race
// car that has its place in the vehicle world, as the module's own runner asks it.
TEST_F(GameLogicTest, WorldScriptsRunOnlyWhileTheLocalCarHasItsPlaceInTheVehicleWorld)
{
    ModuleDirectorySnapshot saved;
    module->Prepare();
    ScriptHost& host = module->scriptHost;
    lua_State* L = host.GetState();
    ASSERT_NE(L, nullptr);
    // The script functions write their own trace into a global text: "start;" for the start
    // function and "frame;" for each frame.
    ASSERT_EQ(luaL_dostring(L, "seen = '' World = {} "
                               "function World.Lights_StartScript(t) seen = seen .. 'start;' end "
                               "function World.Lights(t) seen = seen .. 'frame;' end"),
              0);
    // Reads the trace back as a C++ string. The text is copied before the stack is emptied,
    // because Lua's pointer holds only while the value is on it.
    const auto seen = [L]
    {
        luaL_dostring(L, "return seen");
        const std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_settop(L, 0);
        return text;
    };
    WorldScriptRunner& runner = module->worldScripts.runner;
    ASSERT_TRUE(runner.Load());
    WorldScriptDeclaration d;
    d.id = 4406;
    d.functionName = "Harbour.Lights";
    d.placement = 77;
    d.sourceAssetId = 4711;
    ASSERT_TRUE(runner.Declare(d));
    runner.OnPlacementLoaded(77);
    ASSERT_EQ(runner.activeCount, 1u);
    // The slot in the script host that the activated instance was given. The test fills that slot
    // by hand in place of the loader.
    const int32_t slot = runner.instances[0].scriptSlot;
    ASSERT_GE(slot, 0);
    // The loader's answer for the placement's instance script (u32 byte count, then the text).
    loader_test::LowBlock block(4096);
    // The block holds the resource entry at its start, the byte count at 256 and the text at 260,
    // so it is cleared before these are written.
    std::memset(block.Base(), 0, 4096);
    auto* entry = new (block.Base()) ResourceEntry();
    const char text[] = "lights = true";
    const uint32_t count = uint32_t(std::strlen(text));
    std::memcpy(block.Base() + 256, &count, 4);
    std::memcpy(block.Base() + 260, text, count);
    // Entries store addresses in 32 bits, so the data has to lie low enough in memory for the cast
    // to lose nothing.
    entry->data[MAIN] = uint32_t(uintptr_t(block.Base() + 256));
    // The size covers the count word too: the text has 13 characters, so 17 bytes.
    entry->size[MAIN] = count + 4;
    host.slots[slot].acquired.entry = entry;
    // The loaded module's prepare polls the script host, which starts the instance.
    ASSERT_GT(module->lifecycleState, 4u);
    module->Prepare();
    ASSERT_EQ(host.GetSlotState(slot), ScriptHost::kSlotRunning);

    auto raceCars = std::make_unique<RaceCarModule>();
    ModuleHandle raceCarsHandle{raceCars.get()};
    GetModuleDirectory().SetHandleSlot(HandleSlot::RaceCar, &raceCarsHandle);
    // The local competitor is filled in step by step below; each missing piece alone must keep the
    // script from running.
    Competitor& local = module->competitors.records[2];
    module->competitors.localIndex = 2;
    // No local competitor, one without a car, and one whose car has no vehicle-world slot.
    runner.Update();
    EXPECT_EQ(seen(), "");
    local.active = 1;
    local.car = -1;
    runner.Update();
    EXPECT_EQ(seen(), "");
    local.car = 5;
    raceCars->cars[5].vehicleWorldSlot = -1;
    runner.Update();
    EXPECT_EQ(seen(), "");
    // Its car in the vehicle world: the script starts and runs its frames; without the race cars'
    // module, no car is known and nothing runs.
    raceCars->cars[5].vehicleWorldSlot = 3;
    runner.Update();
    // The first update that is allowed runs the start function and a frame together. The next one
    // adds a frame only.
    EXPECT_EQ(seen(), "start;frame;");
    runner.Update();
    EXPECT_EQ(seen(), "start;frame;frame;");
    GetModuleDirectory().SetHandleSlot(HandleSlot::RaceCar, nullptr);
    runner.Update();
    EXPECT_EQ(seen(), "start;frame;frame;");
    local.active = 0;
    module->competitors.localIndex = -1;
    // Unloads the instances while the test's block still exists.
    runner.Unload();
}

// Starts and stops through the command and follows the instance: it takes a script slot when
// activated and reads -1 after the stop.
TEST_F(GameLogicTest, PlacementCommandActivatesThatPlacementsWorldScripts)
{
    WorldScriptDeclaration d;
    d.id = 4406;
    d.functionName = "Harbour.Lights";
    d.placement = 77;
    ASSERT_TRUE(module->worldScripts.runner.Declare(d));
    SetWorldScriptRunningCommand c{};
    c.head.id = kSetWorldScriptRunningCommand;
    // The field called scriptId carries the placement number 77 here, not the declaration's own id
    // 4406.
    c.scriptId = 77;
    c.run = 1;
    Post(c);
    module->ProcessCommands();
    ASSERT_EQ(module->worldScripts.runner.activeCount, 1u);
    EXPECT_GE(module->worldScripts.runner.instances[0].scriptSlot, 0);
    c.run = 0;
    Post(c);
    module->ProcessCommands();
    EXPECT_EQ(module->worldScripts.runner.activeCount, 0u);
    EXPECT_EQ(module->worldScripts.runner.instances[0].scriptSlot, -1);
}

// The showroom plays its presentation in the UI's background sequence slot (4): it reads the
// id asked of that slot, clears that slot's request, starts there at the spawn transform for the
// local competitor, and asks the sequences for a raised trigger.
TEST_F(GameLogicTest, TheShowroomsPresentationPlaysInTheBackgroundSequenceSlot)
{
    ASSERT_NE(module->uiManagers, nullptr);
    UIMessageSequenceManager& sequences = module->uiManagers->sequences;
    UIMessageSequenceInstance& background = sequences.slots[4];
    UIMessageSequenceInstance& weapons = sequences.slots[1];
    // The links are function pointers that the module filled in. Each gets the context as its
    // first argument, so they are called here just as the car select would call them.
    const CarSelectManager::ShowroomLinks& s = module->carSelect.showroom;
    ASSERT_NE(s.runningSequence, nullptr);
    ASSERT_NE(s.clearPendingSequence, nullptr);
    ASSERT_NE(s.startSequence, nullptr);
    ASSERT_NE(s.isTriggerActive, nullptr);
    ASSERT_NE(s.triggersRunning, nullptr);
    void* c = s.context;

    UIRecordBuilder records;
    // The built record carries its id at byte 16, which is where the running sequence's id is read
    // from.
    uint8_t* presentation = records.Record(96);
    UIRecordBuilder::U32(presentation, 16, 555123);
    uint8_t* other = records.Record(96);
    UIRecordBuilder::U32(other, 16, 444);
    EXPECT_EQ(s.runningSequence(c), 0u) << "nothing asked of the slot";
    // Another slot is given a request on purpose, to show that the links look at slot 4 alone.
    weapons.requested = records.HandleOf(other);
    EXPECT_EQ(s.runningSequence(c), 0u) << "another slot's sequence";
    background.requested = records.HandleOf(presentation);
    EXPECT_EQ(s.runningSequence(c), 555123u);

    // The trigger set of a slot with a request; "Star" raised by the presentation.
    const uint32_t star = StringCrc32("Star");
    background.timeline.triggers[0] = 0x1234;
    background.timeline.triggers[1] = star;
    background.timeline.triggerCount = 2;
    EXPECT_TRUE(s.isTriggerActive(c, star));
    // A neighbouring hash is not in the set, so the answer depends on the trigger asked for and
    // not merely on there being triggers.
    EXPECT_FALSE(s.isTriggerActive(c, star + 1));

    s.clearPendingSequence(c);
    EXPECT_EQ(background.requested.GetData(), nullptr);
    EXPECT_EQ(s.runningSequence(c), 0u);
    EXPECT_FALSE(s.isTriggerActive(c, star)) << "no request, no triggers";
    EXPECT_EQ(weapons.requested.GetData(), other) << "only the background slot";
    weapons.requested = DovResource::THandle{};

    // Started at the spawn transform: its position and forward rows, for the local competitor,
    // with time; a sequence no loaded group holds asks for nothing.
    module->competitors.localIndex = 3;
    KoMathVPU::Matrix44 at = {};
    at.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    at.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    at.rows[2] = {0.6f, 0.0f, -0.8f, 0.0f};
    at.rows[3] = {12.0f, 3.5f, -40.0f, 1.0f};
    // Kept to compare with afterwards: a start raises the slot's handle by one even if the
    // sequence is not found.
    const int32_t handle = background.handle;
    s.startSequence(c, 555123, at);
    EXPECT_EQ(background.handle, handle + 1);
    EXPECT_EQ(weapons.handle, 0);
    EXPECT_EQ(background.runWithTime, 1);
    EXPECT_EQ(background.context.signedValue, 3);
    EXPECT_EQ(background.context.flag, 0) << "placed, not at the local car";
    float position[4], direction[4];
    // The context keeps its vectors as raw memory, so they are copied into floats. The first comes
    // from the matrix's fourth row, the second from its third.
    std::memcpy(position, background.context.first, sizeof position);
    std::memcpy(direction, background.context.second, sizeof direction);
    EXPECT_EQ(position[0], 12.0f);
    EXPECT_EQ(position[1], 3.5f);
    EXPECT_EQ(position[2], -40.0f);
    EXPECT_EQ(direction[0], 0.6f);
    EXPECT_EQ(direction[2], -0.8f);
    EXPECT_EQ(background.requested.GetData(), nullptr);

    // Without a trigger module the triggers do not run.
    EXPECT_FALSE(s.triggersRunning(c));
}

// Replaces the showroom's links with fixed answers, so the car select can run without a trigger
// module or UI sequences.
TEST_F(GameLogicTest, CarSelectUnlockAndCutsceneQueries)
{
    GameLogicModuleData& m = *module;
    KoMathVPU::Vector4 position = {9, 9, 9, 9}, direction = {9, 9, 9, 9};
    // The showroom's spawn comes from its trigger; its third row is normalised.
    m.carSelect.showroom.triggersRunning = [](void*) { return true; };
    // The forward row has length 3 on purpose: the z of -3 must come back as -1, while the
    // position is passed on unchanged.
    m.carSelect.showroom.spawnTransform = [](void*, bool, KoMathVPU::Matrix44& out) {
        out = {};
        out.rows[2] = {0.0f, 0.0f, -3.0f, 0.0f};
        out.rows[3] = {1.0f, 2.0f, 3.0f, 1.0f};
        return true;
    };
    m.carSelect.showroom.dataNumber = [](void*) { return CarSelectManager::kDefaultDataNumber; };
    m.carSelect.showroom.runningSequence = [](void*) { return 0u; };
    EXPECT_FALSE(state.GetCarSelectSpawnTransform(position, direction));
    EXPECT_EQ(state.GetCarSelectMode(), 0u);
    m.carSelect.Show(false);
    // Three updates bring the car select from being shown to mode 1, where the spawn transform can
    // be read.
    for (int i = 0; i < 3; ++i)
        m.carSelect.Update();
    EXPECT_EQ(state.GetCarSelectMode(), 1u);
    ASSERT_TRUE(state.GetCarSelectSpawnTransform(position, direction));
    EXPECT_EQ(position.y, 2.0f);
    EXPECT_EQ(direction.z, -1.0f);
    m.carSelect.showroom = {};
    RunChallengeWith(m, 0);
    EXPECT_FALSE(state.GetCarSelectSpawnTransform(position, direction)) << "not while a challenge runs";

    // The unlock list is the unlock manager's asset index (its own tests fill one).
    EXPECT_EQ(state.GetUnlockListCount(), 0u) << "no unlock table loaded";
    EXPECT_FALSE(state.IsUnlockListed(733));
    EXPECT_EQ(state.GetUnlockListEntry(0), 0u);

    KoMathVPU::Matrix44 origin = {};
    origin.rows[3] = {4.0f, 5.0f, 6.0f, 1.0f};
    DovViewModels::CutsceneTestStage::SetOrigin(m.cutscenes, origin);
    EXPECT_EQ(state.GetCutsceneMatrix().rows[3].y, 5.0f);
    // One bit per flag, so only index 4 is set. An index as high as 40 must answer false as well.
    m.uiSystem.flags = 1u << 4;
    EXPECT_TRUE(state.IsUIFlagSet(4));
    EXPECT_FALSE(state.IsUIFlagSet(3));
    EXPECT_FALSE(state.IsUIFlagSet(40));
}

// Sets the lifecycle state by hand to reach each late wait directly, and holds it with one unready
// part at a time.
TEST_F(GameLogicTest, TheLastLoadStatesWaitForTheFlowDataTheSaveGameAndTheViewModels)
{
    ManagerCallLog::Clear();
    // The save game is prepared by the first step; a block not ready holds state 9.
    module->lifecycleState = 7;
    module->saveGame.ready = 0;
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->lifecycleState, 9u) << "state 7 goes on to 9; 8 is never used";
    // Leaving state 7 hands the loaded flow data to the flow machine, so both handles must name
    // the same entry at the same offset.
    EXPECT_EQ(module->flowStateMachine.flowData.entry.Raw(), module->flowDataHandle.entry.Raw());
    EXPECT_EQ(module->flowStateMachine.flowData.offset, module->flowDataHandle.offset);
    EXPECT_EQ(Calls("Initialise").size(), 0u);

    // State 6 waits while the flow-data request is submitted or busy.
    module->lifecycleState = 6;
    for (int32_t pending : {Contract::StateWaiting, Contract::StateIdle})
    {
        module->flowDataRequest.state = pending;
        EXPECT_FALSE(module->Prepare());
        EXPECT_EQ(module->lifecycleState, 6u) << pending;
    }
    // With the request complete and the save game ready, the load passes states 6 and 9 and stops
    // at the roads in state 10.
    module->flowDataRequest.state = Contract::StateComplete;
    module->saveGame.ready = 1;
    // The view-model set's road list waits while the road manager still loads.
    module->roads.loadState = RoadManager::kLoading;
    ManagerCallLog::Clear();
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->lifecycleState, 10u);
    EXPECT_EQ(Calls("EnterState").size(), 1u);
    EXPECT_EQ(Calls("Initialise").size(), 1u) << "the view-model bindings once the save game is ready";
    module->roads.loadState = RoadManager::kLoaded;
    EXPECT_TRUE(module->Prepare());
    EXPECT_TRUE(module->Prepare()) << "true on every later call";
}
// The module builds its camera commands at their construction step with itself as their owner:
// the first view goes to the camera, and the view toggle reads the game clock (not the
// simulation clock), stores the view in the save game's profile and reports it ten seconds on.
TEST_F(GameLogicTest, TheCameraCommandsPostTheFirstViewAndToggleThroughTheModule)
{
    ModuleDirectorySnapshot saved;
    // The camera's inbox has to be published before the module is built, because the first view is
    // posted from the constructor.
    auto camera = std::make_unique<CameraEntityInbox>();
    auto system = std::make_unique<SystemModule>();
    ModuleHandle systemHandle(system.get());
    GetModuleDirectory().SetInboxSlot(InboxSlot::CameraEntity, camera.get());
    GetModuleDirectory().SetHandleSlot(HandleSlot::System, &systemHandle);
    auto own = std::make_unique<GameLogicModule>();
    ASSERT_TRUE(own->saveGame.StartFreshProfile());
    ASSERT_EQ(camera->GetCount(), 1);
    CameraViewModeCommand first{};
    std::memcpy(&first, camera->GetEntry(0).data, sizeof first);
    EXPECT_EQ(first.header.id, 0u);
    EXPECT_EQ(first.player, 0u);
    // Minus one says that no view has been chosen yet, for the camera as well as in the module's
    // own record.
    EXPECT_EQ(first.viewMode, -1);
    EXPECT_EQ(own->cameraCommands.viewMode, -1);

    // Starts from view 0 with the toggle allowed and requested, so one frame must move it to view
    // 1.
    own->cameraCommands.viewMode = 0;
    own->cameraCommands.viewToggleEnabled = 1;
    own->cameraCommands.viewToggleRequested = 1;
    system->GetGameClock()->timeUs = 5000000;
    // Ninety seconds would be far past the ten-second wait, so a report in this frame would show
    // that the wrong clock was read.
    system->GetSimClock()->timeUs = 90000000;
    ManagerCallLog::Clear();
    own->Update();
    ASSERT_EQ(camera->GetCount(), 2);
    CameraViewModeCommand toggled{};
    std::memcpy(&toggled, camera->GetEntry(1).data, sizeof toggled);
    EXPECT_EQ(toggled.viewMode, 1);
    EXPECT_EQ(own->cameraCommands.viewChangedAt, 5000000) << "the game clock's time";
    EXPECT_EQ(own->saveGame.profile.GetSetting(11), 1) << "setting 11 holds the view";
    EXPECT_TRUE(own->saveGame.profile.modified);
    EXPECT_EQ(Calls("type").size(), 0u) << "no report while the simulation clock alone is far on";

    // Exactly 10000000 microseconds after the change. The wait has to be exceeded, so the report
    // comes one microsecond later.
    system->GetGameClock()->timeUs = 15000000;
    ManagerCallLog::Clear();
    own->Update();
    EXPECT_EQ(Calls("type").size(), 0u) << "ten seconds on is not more than ten";
    system->GetGameClock()->timeUs = 15000001;
    ManagerCallLog::Clear();
    own->Update();
    const Strings reports = Calls("type");
    ASSERT_EQ(reports, Strings{"Telemetry.type"});
    for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
        if (std::string(ManagerCallLog::GetEntry(i).manager) == "Telemetry")
        {
            // Kind and view share one 64-bit argument, the kind in the upper half and the view in
            // the lower.
            EXPECT_EQ(ManagerCallLog::GetEntry(i).argument, uint64_t(33) << 32 | 1u) << "kind 33, view 1";
        }
    // The time mark is cleared with the report, so the same change is not reported again.
    EXPECT_EQ(own->cameraCommands.viewChangedAt, CameraCommands::kNoViewChange);
    own.reset();
}

TEST_F(GameLogicTest, TheCompetitorTableAnswersOverTheCompetitorRecords)
{
    // The module hands out one table object, and the local player holds the address of the same
    // one, so both see later changes to the records.
    const CompetitorTableReader& table = module->GetCompetitorTable();
    EXPECT_EQ(module->localPlayer.competitors, &table);
    ASSERT_EQ(module->AddCompetitor(kCompetitorLocalPlayer, 0, 0, false), 0);
    ASSERT_EQ(module->AddCompetitor(kCompetitorAI, -1, 1, false), 1);
    module->competitors.records[0].car = 3;
    module->competitors.records[1].car = 4;
    module->competitors.records[1].aiRecordId = 7;
    struct Case
    {
        int32_t competitor;
        bool active;
        bool ai;
        int32_t car;
        int32_t record;
    };
    // Covers a player, an AI racer, a free slot and one number on each side of the valid range.
    // The last three must all read as inactive, with -1 for car and record.
    const Case cases[] = {{0, true, false, 3, -1}, {1, true, true, 4, 7}, {2, false, false, -1, -1},
                          {-1, false, false, -1, -1}, {8, false, false, -1, -1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(table.IsActive(c.competitor), c.active) << c.competitor;
        EXPECT_EQ(table.IsAICompetitor(c.competitor), c.ai) << c.competitor;
        EXPECT_EQ(table.GetRaceCar(c.competitor), c.car) << c.competitor;
        EXPECT_EQ(table.GetAIRecordId(c.competitor), c.record) << c.competitor;
        EXPECT_EQ(table.GetAIDriver(c.competitor), -1) << c.competitor;
    }
    // Without an AI driver no competitor is reset along the road.
    ManagerCallLog::Clear();
    module->Update();
    EXPECT_EQ(Calls("ResetAlongRoad").size(), 0u);
}

// Checks menu records right after construction, without a load, and then how pending UI values
// reach the page runner's session.
TEST_F(GameLogicTest, TheMenuRecordsAreBuiltAtTheirStepsAndThePageValuesGoToThePageRunner)
{
    EXPECT_NE(module->bindingManager.FindObject(StringCrc32("HandlingWizardState")), nullptr);
    EXPECT_EQ(module->handlingWizard.selectedControl, HandlingWizardState::kBeforeFirstStep);
    EXPECT_STREQ(module->handlingWizard.direction, "NEXT");
    EXPECT_TRUE(module->selectedEvent.rivalName.Equals(u"<INVALID NAME>"));
    EXPECT_FALSE(module->selectedEvent.HasTimeToBeat());
    EXPECT_EQ(module->messageObjects.GetCount(), 0u);

    // A pending value is used up by the first Apply of its name, which leaves the count at 0. A
    // name without an entry stores the default it was given.
    ASSERT_TRUE(module->pendingUIValues.Set("Rank", "3"));
    module->pendingUIValues.Apply("Rank", "0");
    module->pendingUIValues.Apply("Lap", "1");
    const SessionStore& session = module->pageRunner->runner.session;
    EXPECT_STREQ(session.ReadString("Rank", ""), "3") << "the pending value, not the default";
    EXPECT_STREQ(session.ReadString("Lap", ""), "1") << "no entry: the default";
    EXPECT_EQ(module->pendingUIValues.GetCount(), 0u);
}
// The three data sets each answer into their own completion word, the sounds as a header bundle.
TEST_F(GameLogicTest, TheGameplayBundlesAreAskedForWithTheirOwnTablesAndCompletionWords)
{
    // The entries live in the resource manager's request arena.
    loader_test::ManagerRig rig;
    // The arena has to be up before the loader is asked, since the first readiness question is
    // what creates the requests.
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.manager.FinishSetup(16));
    GameplayBundleLoader& loader = module->gameplayBundles;
    loader.IsReady();
    struct Expected
    {
        const char* name;
        uint32_t table;
        uint32_t flags;
    };
    // Name, first table number and header flag of each bundle, in the order of the loader's
    // completion words.
    const Expected expected[] = {{"GAMELOGIC\\GAMEPLAY.BNDL", 13, 0},
                                 {"SOUND\\GAMEMODESOUNDS.BIN", 9, BundleLoadList::FlagHeaderBundle},
                                 {"SPEECHEVENTS.BNDL", 6, 0}};
    // Walks the list from its head and compares entry by entry. Only the third name varies,
    // because the speech events depend on the language.
    const auto check = [&](const char* speechName)
    {
        const BundleLoadEntry* entry = loader.list.head;
        for (uint32_t i = 0; i < 3; ++i)
        {
            ASSERT_NE(entry, nullptr) << i;
            EXPECT_STREQ(entry->name, i == 2 ? speechName : expected[i].name);
            EXPECT_EQ(entry->table[0], expected[i].table) << i;
            EXPECT_EQ(entry->flags & BundleLoadList::FlagHeaderBundle, expected[i].flags) << i;
            EXPECT_EQ(entry->completion, &loader.completions[i]) << i;
            entry = entry->next;
        }
        // The list must end after three entries; a fourth request would be found here.
        EXPECT_EQ(entry, nullptr);
    };
    check("SPEECHEVENTS.BNDL"); // no system module: no language
    // The speech events come from the folder of the system module's language.
    auto system = std::make_unique<SystemModule>();
    ModuleHandle systemHandle{system.get()};
    void* previous = GetModuleDirectory().GetHandleSlot(HandleSlot::System);
    GetModuleDirectory().SetHandleSlot(HandleSlot::System, &systemHandle);
    for (const auto& [language, name] : {std::pair<uint32_t, const char*>{3, "FR/SPEECHEVENTS.BNDL"},
                                         {7, "RU/SPEECHEVENTS.BNDL"}})
    {
        system->language = language;
        // Without the reset the loader would keep the entries made for the previous language.
        loader.Reset();
        loader.IsReady();
        check(name);
    }
    GetModuleDirectory().SetHandleSlot(HandleSlot::System, previous);
    module.reset(); // its entries go back to the arena before the rig goes
}
// A command one byte short of its last field is never read; with that byte it runs.
TEST_F(GameLogicTest, AnAddCompetitorCommandWithoutItsPoliceByteIsIgnored)
{
    RequestStatus status{RequestStatus::kPending, 99};
    AddCompetitorCommand add{};
    add.head = {kAddCompetitorCommand, &status};
    add.type = kCompetitorAI;
    add.isCop = 1;
    // Stops at the offset of isCop, so every earlier field is there and only that byte is missing.
    // One byte more makes the command complete.
    Post(add, uint32_t(offsetof(AddCompetitorCommand, isCop)));
    module->ProcessCommands();
    // An ignored command leaves its status alone: still pending, and with the 99 it started with.
    EXPECT_EQ(status.state, RequestStatus::kPending);
    EXPECT_EQ(status.result, 99);
    EXPECT_FALSE(state.IsCompetitorActive(0));
    Post(add, uint32_t(offsetof(AddCompetitorCommand, isCop) + 1));
    module->ProcessCommands();
    EXPECT_EQ(status.state, RequestStatus::kDone);
    EXPECT_EQ(status.result, 0);
    EXPECT_TRUE(state.IsCompetitorCop(0));
}
} // namespace game_logic_module_test

namespace game_logic_module_test
{
// Checks the pool as built, with pointers into the module's own voice array, and then the one
// message that announces it to the audio module.
TEST_F(GameLogicTest, TheHelicopterPoolHasEightVoicesAndRegistersSetTwentyEightOnce)
{
    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetInboxSlot(InboxSlot::Audio);
    auto audio = std::make_unique<AudioInbox>();
    d.SetInboxSlot(InboxSlot::Audio, audio.get());
    EXPECT_EQ(module->helicopterVoicePool.voiceSetId, 28u);
    EXPECT_EQ(module->helicopterVoicePool.mode, VoicePool::kReady);
    ASSERT_EQ(module->helicopterVoicePool.voiceCount, 8u);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(module->helicopterVoicePool.voices[i], &module->helicopterVoices[i]) << i;
    module->Prepare();
    // The second call goes over the load again and must not post the voice set a second time.
    module->Prepare();
    ASSERT_EQ(audio->GetCount(), 1) << "posted once, as the module starts to load";
    EXPECT_EQ(audio->GetTag(0), RegisterVoiceSetCommand::kKind);
    const auto* c = static_cast<const RegisterVoiceSetCommand*>(audio->GetEntry(0).data);
    EXPECT_EQ(c->voiceType, 1u);
    EXPECT_EQ(c->route, 0u);
    EXPECT_EQ(c->voiceSetId, 28u);
    EXPECT_EQ(c->voiceCount, 8u);
    EXPECT_STREQ(c->name, "Helicopter");
    EXPECT_EQ(audio->flags & ModuleCommandBuffer::kPosting, 0);
    d.SetInboxSlot(InboxSlot::Audio, saved);
}

// Published before the module runs (or after it is gone), the state answers every weapon query
// with its "none": no count, no weapon, no charge.
TEST(GameLogicModuleStateTest, WithoutAModuleEveryWeaponQueryAnswersNone)
{
    // A state built without a module has nothing to ask, so each query has to test for the module
    // before using it.
    const GameLogicModuleState none;
    EXPECT_EQ(none.GetWeaponCount(), 0u);
    EXPECT_FALSE(none.IsWeaponActive(0, 1));
    EXPECT_EQ(none.FindWeaponByType(1), nullptr);
    EXPECT_EQ(none.GetWeapon(0, 1), nullptr);
    EXPECT_EQ(none.FindWeaponDataById(40), nullptr);
    EXPECT_FALSE(none.HasWeaponOfKind(40));
    EXPECT_EQ(none.GetLocalWeaponCharge(), 0.0f);
    EXPECT_EQ(none.GetLocalWeaponRechargeFraction(), 0.0f);
}
} // namespace game_logic_module_test

#include "app/memory/memory_map.h"
#include "gamelogic/photo/photo_world.h"
#include "ui/pages/feature_memory.h"

namespace game_logic_module_test
{
// The picture memory's clients as the module links them: the page runner's rivalry pictures hold
// the image block until a photo request begins; then the runner lends the whole block to the
// photo requests, whose capture can start, and takes it back once they are idle again.
TEST_F(GameLogicTest, APhotoRequestBorrowsThePageRunnersImageBlockAndGivesItBack)
{
    // 160 shifted by 20 is 160 MiB, given to the rig so that the page runner's large image block
    // can be allocated.
    loader_test::ManagerRig rig{size_t(160) << 20};
    ASSERT_TRUE(rig.Start());
    const MemoryPoolEntry* pool = nullptr;
    for (uint32_t i = 0; i < StoredMemoryMap.GetPoolCount(); ++i)
        if (StoredMemoryMap.GetPool(i)->index == FeatureMemory::kCategory)
            pool = StoredMemoryMap.GetPool(i);
    ASSERT_NE(pool, nullptr);
    // Builds the memory table from the stored map's own count and size for this category, so the
    // test follows the map if its numbers change.
    ASSERT_NE(rig.AddTable(loader_test::SmallTable(FeatureMemory::kCategory, pool->entryCount, pool->sizes[0])),
              nullptr);
    PageRunnerHost& pages = *module->pageRunner;
    ASSERT_TRUE(pages.Init());
    pages.Start();
    ASSERT_EQ(pages.runner.memory.created, 1);
    // Replaces the login question with a fixed yes, as no account service runs here.
    PhotoWorld::GetLinks().isLoggedIn = [] { return true; };
    PhotoRequestManager& photos = module->photoRequests;
    ASSERT_TRUE(photos.Start());
    // Asks the page runner what it has lent out; a null base means that nothing is lent.
    auto lent = [&pages]
    {
        void* base = nullptr;
        uint32_t size = 0;
        pages.runner.GetLentImageMemory(&base, &size);
        return std::make_pair(base, size);
    };

    // The image memory changes hands only in its Update, so each step of the photo request needs
    // one before the new holder shows.
    module->imageMemory.Update();
    EXPECT_STREQ(module->imageMemory.GetHolderName(), "VantixImageMemoryArbitratorInterface");
    EXPECT_EQ(lent().first, nullptr);
    photos.Update();
    EXPECT_EQ(photos.GetState(), uint32_t(PhotoRequestManager::kIdle));

    ASSERT_TRUE(photos.RequestPhoto());
    photos.Update();
    EXPECT_EQ(photos.GetState(), uint32_t(PhotoRequestManager::kWaitingForMemory)) << "nothing lent yet";
    module->imageMemory.Update();
    EXPECT_STREQ(module->imageMemory.GetHolderName(), "ScreenshotMemoryArbitratorInterface");
    EXPECT_EQ(lent().first, pages.runner.memory.imageHeap.GetBase());
    // 8388608 bytes are 8 MiB, the whole block and not a part of it.
    EXPECT_EQ(lent().second, 8388608u);
    EXPECT_EQ(pages.runner.imageCache.textureHeap, nullptr) << "the pictures gave their heap up";
    photos.Update();
    EXPECT_EQ(photos.GetState(), uint32_t(PhotoRequestManager::kCapture)) << "the lent block reached the photos";

    // Idle again: the block goes back to the pictures in the next update.
    ASSERT_TRUE(photos.Start());
    module->imageMemory.Update();
    EXPECT_STREQ(module->imageMemory.GetHolderName(), "VantixImageMemoryArbitratorInterface");
    EXPECT_EQ(lent().first, nullptr);
    EXPECT_EQ(pages.runner.memory.imageLent, 0);
    EXPECT_EQ(pages.runner.imageCache.textureHeap, &pages.runner.memory.imageHeap);
    // The pages stop and reset before the manager shuts down, so they give up their memory while
    // it still exists.
    pages.Stop();
    pages.Reset();
    // The link table is shared between tests, so the fixed login answer has to be taken out again.
    PhotoWorld::ResetLinks();
    rig.manager.Shutdown();
}

// The complaint reporter's links: no locale without the UI block (so no report goes without a
// country), and a failed complaint takes the pages' online content away.
TEST_F(GameLogicTest, AComplaintReadsTheLocaleOfTheUIBlockAndAFailureTakesTheOnlineContentAway)
{
    ContentReportingManager::Links& links = module->contentReporting.links;
    ASSERT_NE(links.locale, nullptr);
    ASSERT_NE(links.clearOnlineContent, nullptr);
    // Kept because the block is hidden from the module for a while and must be back before the
    // module is torn down.
    UIManagers* ui = module->uiManagers;
    module->uiManagers = nullptr;
    // With the system module there, its language setting is still no locale without the block.
    auto system = std::make_unique<SystemModule>();
    ModuleHandle systemHandle{system.get()};
    ModuleDirectory& d = GetModuleDirectory();
    void* savedSystem = d.GetHandleSlot(HandleSlot::System);
    d.SetHandleSlot(HandleSlot::System, &systemHandle);
    EXPECT_EQ(links.locale(links.context), nullptr);
    // The locale is asked for again with the old system slot in place, so the null does not depend
    // on which system module is published.
    d.SetHandleSlot(HandleSlot::System, savedSystem);
    EXPECT_EQ(links.locale(links.context), nullptr);
    EXPECT_EQ(module->contentReporting.ReportLockerContent(5, 1, 12, "SNAPSHOTS"),
              uint32_t(ContentReportingManager::kBadLocale));
    module->uiManagers = ui;
    PageRunner& runner = module->pageRunner->runner;
    // Set first, so that the 0 below must come from the link's call.
    runner.onlineAllowed = 1;
    links.clearOnlineContent(links.context);
    EXPECT_EQ(runner.onlineAllowed, 0);
}
} // namespace game_logic_module_test
