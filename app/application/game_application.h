#pragma once
#include <cstddef>
#include <cstdint>

#include "animation/character/character_module.h"
#include "app/application/world_collation.h"
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_handle.h"
#include "app/modules/placeholder_module.h"
#include "audio/audio_module.h"
#include "camera/camera_entity_module.h"
#include "collision/queries/collision_batch_workspace.h"
#include "collision/queries/scene_module.h"
#include "core/threads/thread.h"
#include "core/time/frame_timer.h"
#include "gamelogic/game_logic_module.h"
#include "graphics/frame_view_block.h"
#include "graphics/graphics_module.h"
#include "graphics/render_interface_module.h"
#include "network/network_module.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "resource/resource_module.h"
#include "ai/ai_module.h"
#include "traffic/traffic_module.h"
#include "ui/runtime/ui_module.h"
#include "vehicle/vehicle_world_module.h"
#include "world/trigger_module.h"
#include "world/world_module.h"

class ConfigFile;

namespace Ot::Jobs
{
class JobManager;
}

// The one game object of a lifetime. It holds every module by value with its handle and inbox,
// in this order, and the fields that steer the frame. Construction only builds the members;
// Initialise sets the modules up, RunFrame runs one frame, Shutdown finishes and releases them.
// Everything here runs on the main thread.
class GameApplication
{
public:
    static constexpr uint32_t kBlockAlignment = 128;
    static constexpr uint32_t kCollisionScratchBytes = 262144;
    static constexpr uint32_t kSlowFrameLimitMs = 15000;
    static constexpr uint32_t kCatchUpSteps = 2;
    static constexpr uint32_t kCatchUpRenderSteps = 4;

    GameApplication();
    ~GameApplication();
    GameApplication(const GameApplication&) = delete;
    GameApplication& operator=(const GameApplication&) = delete;

    // The job managers of the lifetime: the audio module prepares on the second one.
    void SetJobManagers(Ot::Jobs::JobManager* mainManager, Ot::Jobs::JobManager* secondManager);

    // Sets every module up in its fixed order; the result is the frame timer's Init (true).
    bool Initialise(ConfigFile* settings);
    void SetUpFrameTimer();

    // One frame: device check, display change, module update, render, frame timing, resource
    // step, loading flag.
    void RunFrame();
    void ApplyDisplayChange();
    void UpdateModules();
    void RenderFrame();
    void UpdateFrameTiming();

    void RequestStop();
    bool RunShutdownChain();
    void Shutdown();

    bool IsQuitRequested() const { return m_quit != 0; }
    bool IsRestartRequested() const { return m_restart != 0; }
    bool IsLoading() const { return m_loading != 0; }
    bool IsDeviceUsable() const { return frameView.deviceUsable != 0; }

    // --- Fields that steer the frame. ---
    uint8_t m_quit = 0;
    uint8_t m_restart = 0;
    uint8_t m_loading = 0;
    uint8_t m_deviceResetPending = 0;
    uint8_t m_displayChangePending = 0;
    uint32_t m_depthTechnique = 0;

    // --- The modules, handles and inboxes, in memory order. ---
    SystemModule system;
    ModuleHandle systemHandle;
    SystemInbox systemInbox;

    ResourceModule resource;
    ModuleHandle resourceHandle;

    VX::Player::PlayerModule player;
    ModuleHandle playerHandle;
    VX::Player::PlayerInbox playerInbox;

    GameLogicModule gameLogic;
    GameLogicModuleState gameLogicHandle;
    GameLogicInbox gameLogicInbox;

    PlaceholderModule placeholder;
    ModuleHandle placeholderHandle;
    ModuleHandle placeholderSecondHandle;

    PeripheralsModule peripherals;
    ModuleHandle peripheralsHandle;
    PeripheralsInbox peripheralsInbox;

    WorldModule world;
    ModuleHandle worldHandle;
    WorldInbox worldInbox;

    CameraEntityModule camera;
    CameraEntityModuleState cameraHandle;
    CameraEntityInbox cameraInbox;

    UIModule ui;
    ModuleHandle uiHandle;
    UIInbox uiInbox;

    TrafficModule traffic;
    ModuleHandle trafficHandle;
    TrafficInbox trafficInbox;

    RaceCarModule raceCar;
    ModuleHandle raceCarHandle;
    RaceCarInbox raceCarInbox;

    CharacterModule character;
    ModuleHandle characterHandle;
    CharacterInbox characterInbox;

    GraphicsModule graphics;
    ModuleHandle graphicsHandle;
    GraphicsInbox graphicsInbox;
    // What the graphics collation's world entries reach.
    WorldCollationLinks worldCollation;

    AudioModule audio;
    ModuleHandle audioHandle;
    AudioInbox audioInbox;

    VX::Scene::SceneModule scene;
    ModuleHandle sceneHandle;
    VX::Scene::SceneCommandBuffer sceneInbox;
    VX::Scene::SceneQueryBuffer sceneListInbox;

    VehicleWorldModule vehicleWorld;
    ModuleHandle vehicleWorldHandle;
    VehicleWorldInbox vehicleWorldInbox;

    TriggerModule trigger;
    ModuleHandle triggerHandle;
    TriggerInbox triggerInbox;

    AIModule ai;
    ModuleHandle aiHandle;
    AIModuleInput aiInput;

    NetworkModule network;
    NetworkModuleState networkHandle;
    NetworkModuleInput networkInput;

    RenderInterfaceModule renderInterface;
    ModuleHandle renderInterfaceHandle;
    RenderInterfaceState renderInterfaceState;

    // --- Frame timing and settings. ---
    FrameTimer frameTimer;
    uint32_t m_updateMode = 1;
    uint32_t m_fixedSteps = 1;
    uint8_t m_minimumStepsSetting = 1;
    uint8_t m_maximumStepsSetting = 8;
    int8_t m_timerMinimumSteps = 1;
    int8_t m_timerMaximumSteps = 1;
    uint8_t m_clockHold = 0;
    uint8_t m_clockStepRequest = 0;
    uint8_t m_clockReleaseRequest = 0;
    uint8_t m_forcedLoading = 0;
    uint32_t m_subStepCount = 1;
    // The wall time of the last frame's parts, in performance counter ticks: the module update,
    // the collation (the render step up to the graphics module's render), the render after it
    // less the present, and the present; and the sub-steps the update ran.
    struct FrameWallTimes
    {
        int64_t update = 0;
        int64_t collation = 0;
        int64_t render = 0;
        int64_t present = 0;
        uint32_t subSteps = 0;
    };
    FrameWallTimes lastFrameTimes;
    uint64_t m_simulationTargetTime = 0;
    uint32_t m_slowFrameReportCount = 0;
    uint32_t m_slowFrameCount = 0;
    uint32_t m_slowFrameStartTime = 0;
    uint8_t m_stopRequestedByApplication = 0;
    uint8_t m_catchUp = 0;
    uint8_t m_graphicsOption = 0;

    CollisionBatchWorkspace collisionWorkspace;
    alignas(16) uint8_t collisionScratch[kCollisionScratchBytes];

    FrameViewBlock frameView;
    Thread idleThread;
    uint8_t m_stopRequested = 0;

private:
    void InitialiseModules(ConfigFile* settings);
    void CheckDevice();
    void PreparePass();
    void ConfigureTimer();
    void RunSubStep(uint32_t index, uint32_t count);
    void AfterSubSteps();
    void SceneSynchronisationPoint();
    void WatchSlowFrames();
    bool IsInOnlineGame() const { return networkHandle.IsInOnlineGame(); }
    bool OwnsDirectory() const;

    Ot::Jobs::JobManager* m_mainJobManager = nullptr;
    Ot::Jobs::JobManager* m_secondJobManager = nullptr;
};

// What the process entry allocates for the object: its size rounded up to the block alignment.
constexpr size_t GameApplicationBlockSize()
{
    return (sizeof(GameApplication) + GameApplication::kBlockAlignment - 1) &
           ~size_t(GameApplication::kBlockAlignment - 1);
}
