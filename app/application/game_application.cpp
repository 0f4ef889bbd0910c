#include "app/application/game_application.h"

#include "app/application/ai_links.h"
#include "app/application/camera_traffic_links.h"
#include "app/application/helicopter_road_links.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/hud/hud_world.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "app/application/audio_links.h"
#include "app/application/car_lamp_links.h"
#include "app/application/character_links.h"
#include "app/application/competitor_links.h"
#include "app/application/flow_links.h"
#include "app/application/flow_ui_links.h"
#include "app/application/flow_online_links.h"
#include "app/application/page_game_links.h"
#include "app/application/force_feedback_links.h"
#include "app/application/motion_seat_links.h"
#include "app/application/network_links.h"
#include "network/network_module_bindings.h"
#include "app/memory/allocator_table.h"
#include "app/application/character_collation.h"
#include "app/application/race_car_collation.h"
#include "app/application/traffic_collation.h"
#include "app/application/race_car_links.h"
#include "app/application/race_car_sound_links.h"
#include "app/application/road_surface_links.h"
#include "app/application/system_links.h"
#include "app/application/ui_links.h"
#include "app/application/vehicle_controller_links.h"
#include "app/application/vehicle_shadow_links.h"
#include "vehicle/noise_generator.h"
#include "app/members/screen_vertices.h"
#include "vehicle/vehicle_environment.h"

#include "flow/global_load_all_flag.h"
#include "app/modules/module_directory.h"
#include "app/platform/platform_window.h"
#include "camera/cinematic/tak_system.h"
#include "flow/game_flow_hold.h"
#include "graphics/graphics_module.h"
#include "ui/viewmodels/view_model_set.h"
#include "platform/debug_output.h"
#include "resource/world_payload_types.h"

namespace
{
// The network module's heap in the memory map ("Network Memory").
constexpr uint32_t kNetworkHeapId = 54;
// The photo mode's picture values for the post-processing, read from the Lumivistas view model
// while that camera is the photo mode in use.
bool ReadPhotoModePostFx(float out[6])
{
    const auto* logic =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    if (logic == nullptr || !logic->IsLumivistaPhotoModeActive())
        return false;
    const DovViewModels::ViewModelSet* set = logic->GetViewModelSet();
    if (set == nullptr)
        return false;
    set->lumivistasPostFx.GetPostFxParameters(out);
    return true;
}
} // namespace

GameApplication::GameApplication()
{
    // Members build themselves; the flags read their defaults from here on, whatever the block
    // held before. Setting the modules up is Initialise's work.
    placeholder.Construct();
    collisionWorkspace.Construct();
    frameView.Initialise();
}

GameApplication::~GameApplication()
{
    // The frame arenas came from this lifetime's global allocator: hand them back before it goes.
    if (OwnsDirectory())
        GetModuleDirectory().ReleaseArenas();
    // Its modules go with it: no slot may go on naming them for the next lifetime to follow.
    GetModuleDirectory().ClearSlotsWithin(this, sizeof *this);
    SetUIVideoWords({});
    InstallFlowLinks(GetFlowGameLinks(), nullptr);
    InstallFlowUILinks(GetFlowUILinks(), nullptr);
    InstallFlowOnlineLinks(GetFlowOnlineLinks(), nullptr);
    InstallPageGameLinks(nullptr);
    SetCameraTakePreparation(nullptr);
}

bool GameApplication::OwnsDirectory() const
{
    return GetModuleDirectory().GetHandleSlot(HandleSlot::System) == &systemHandle;
}

void GameApplication::SetJobManagers(Ot::Jobs::JobManager* mainManager, Ot::Jobs::JobManager* secondManager)
{
    m_mainJobManager = mainManager;
    m_secondJobManager = secondManager;
}

bool GameApplication::Initialise(ConfigFile* settings)
{
    m_stopRequestedByApplication = 0;
    m_catchUp = 0;
    m_quit = 0;
    m_restart = 0;
    m_loading = 0;
    m_forcedLoading = 0;
    m_deviceResetPending = 0;
    m_displayChangePending = 0;
    m_depthTechnique = 0;
    m_slowFrameReportCount = 0;
    m_slowFrameCount = 0;
    m_slowFrameStartTime = 0;
    m_graphicsOption = 0;

    if (!GetModuleDirectory().Initialise())
        platform::DebugOutput("GameApplication: the frame arenas could not be created\n");

    InitialiseModules(settings);
    SetUpFrameTimer();

    // Nothing else may start before the system and resource modules are ready; no limit, and
    // no message pumping meanwhile.
    while (!system.Initialise())
    {
    }
    while (!resource.StepInitialisation())
    {
    }

    ModuleDirectory& directory = GetModuleDirectory();
    graphics.Initialise();
    // The frame asks the UI whether its page brings its own post-processing, and for its cameras.
    InstallUILinks(graphics.devicePasses.ui, &ui);
    graphicsHandle = ModuleHandle(&graphics);
    graphicsInbox.Construct();
    directory.SetHandleSlot(HandleSlot::Graphics, &graphicsHandle);
    directory.SetInboxSlot(InboxSlot::Graphics, &graphicsInbox);

    frameView.Initialise();
    SetGraphicsLayerPointer(&graphics.renderer);

    // Init after Setup: the step and tolerance stay, the counters start afresh.
    const bool result = frameTimer.Init();
    m_stopRequested = 0;
    return result;
}

void GameApplication::InitialiseModules(ConfigFile* settings)
{
    ModuleDirectory& d = GetModuleDirectory();

    system.Construct(settings);
    InstallSystemLinks(system.links);
    systemHandle = ModuleHandle(&system);
    systemInbox.Construct();
    d.SetHandleSlot(HandleSlot::System, &systemHandle);
    d.SetInboxSlot(InboxSlot::System, &systemInbox);

    placeholder.Construct();
    placeholderHandle = ModuleHandle(&placeholder);
    placeholderSecondHandle = ModuleHandle(&placeholder);
    d.SetHandleSlot(HandleSlot::Placeholder, &placeholderHandle);
    d.SetInboxSlot(InboxSlot::PlaceholderSecondHandle, &placeholderSecondHandle);

    resource.Construct();
    resourceHandle = ModuleHandle(&resource);
    d.SetHandleSlot(HandleSlot::Resource, &resourceHandle);

    peripherals.Construct();
    InstallForceFeedbackLinks(peripherals.forceFeedbackOutput.sources, *this);
    InstallMotionSeatLinks(peripherals.motionFeed.sources, *this);
    peripheralsHandle = ModuleHandle(&peripherals);
    peripheralsInbox.Construct();
    d.SetHandleSlot(HandleSlot::Peripherals, &peripheralsHandle);
    d.SetInboxSlot(InboxSlot::Peripherals, &peripheralsInbox);

    world.Construct();
    worldHandle = ModuleHandle(&world);
    worldInbox.Construct();
    d.SetHandleSlot(HandleSlot::World, &worldHandle);
    d.SetInboxSlot(InboxSlot::World, &worldInbox);

    raceCar.Construct();
    raceCarHandle = ModuleHandle(&raceCar);
    raceCarInbox.Construct();
    d.SetHandleSlot(HandleSlot::RaceCar, &raceCarHandle);
    d.SetInboxSlot(InboxSlot::RaceCar, &raceCarInbox);

    InstallCharacterLinks(character.links);
    character.Initialise();
    characterHandle = ModuleHandle(&character);
    characterInbox.Construct();
    d.SetHandleSlot(HandleSlot::Character, &characterHandle);
    d.SetInboxSlot(InboxSlot::Character, &characterInbox);

    cameraHandle = CameraEntityModuleState(&camera);
    cameraInbox.Construct();
    d.SetHandleSlot(HandleSlot::CameraEntity, &cameraHandle);
    d.SetInboxSlot(InboxSlot::CameraEntity, &cameraInbox);
    camera.SetInboxAndHandle(&cameraInbox, &cameraHandle);
    camera.InstallDefaultLinks();
    // The camera collision keeps the cameras out of the traffic vehicles.
    InstallCameraTrafficLinks(camera.context.vehicles);
    // A camera take that arrives in a bundle is checked and readied for the camera system.
    SetCameraTakePreparation(&TAK::PrepareTakeData);

    ui.SetResourceSupply(MakeUIResourceSupply());
    ui.Initialise();
    // The block's video request follows the UI module's movie: busy while it is not idle.
    SetUIVideoWords({&ui.movie.state, nullptr, nullptr});
    uiHandle = ModuleHandle(&ui);
    uiInbox.Construct();
    d.SetHandleSlot(HandleSlot::UI, &uiHandle);
    d.SetInboxSlot(InboxSlot::UI, &uiInbox);

    // The one module reached through virtual slots.
    TrafficModule& trafficSlots = traffic;
    trafficSlots.Initialise();
    traffic.links.worldStarted = &GlobalLoadAllFlag;
    traffic.system.netSync.carDistanceBand = [](int32_t a, int32_t b)
    {
        const auto* logic =
            static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
        return logic != nullptr ? logic->GetCarDistanceBand(a, b) : TrafficNetSync::kFarBand;
    };
    trafficHandle = ModuleHandle(&traffic);
    trafficInbox.Construct();
    d.SetHandleSlot(HandleSlot::Traffic, &trafficHandle);
    d.SetInboxSlot(InboxSlot::Traffic, &trafficInbox);

    player.Construct();
    // The players module names game logic's local player after the account, or the language's
    // default name.
    InstallPlayerLinks(player.links);
    playerHandle = ModuleHandle(&player);
    playerInbox.Construct();
    d.SetHandleSlot(HandleSlot::Player, &playerHandle);
    d.SetInboxSlot(InboxSlot::Player, &playerInbox);

    gameLogicHandle = GameLogicModuleState(&gameLogic);
    gameLogicInbox.Construct();
    d.SetHandleSlot(HandleSlot::GameLogic, &gameLogicHandle);
    d.SetInboxSlot(InboxSlot::GameLogic, &gameLogicInbox);
    InstallPeripheralsGameLogicLinks(peripherals.gameLogic, gameLogic);
    InstallPeripheralsUiLinks(peripherals.uiLinks, gameLogic);
    gameLogic.saveGameOnline.telemetryList = &gameLogicInbox.telemetry;

    // The engine-sound and mixer noise starts from its fixed state with the audio module.
    NoiseGenerator::Seed();
    audio.Initialise();
    InstallAudioLinks(audio.links);
    audioHandle = ModuleHandle(&audio);
    audioInbox.Construct();
    audio.SetInboxAndHandle(&audioInbox, &audioHandle);
    d.SetHandleSlot(HandleSlot::Audio, &audioHandle);
    d.SetInboxSlot(InboxSlot::Audio, &audioInbox);

    sceneHandle = ModuleHandle(&scene);
    sceneInbox.Construct();
    sceneListInbox.Construct();
    d.SetHandleSlot(HandleSlot::Scene, &sceneHandle);
    d.SetInboxSlot(InboxSlot::SceneCommands, &sceneInbox);
    d.SetInboxSlot(InboxSlot::SceneLists, &sceneListInbox);
    // A finished defragmentation tells the scene its table data moved.
    resource.manager.defragUnit.SetTableDataMoved(&sceneListInbox.TableDataMoved);

    trigger.Initialise();
    triggerHandle = ModuleHandle(&trigger);
    triggerInbox.Construct();
    trigger.inbox = &triggerInbox;
    trigger.links.sceneOutput = &scene.output;
    trigger.links.loadAllEntered = &GlobalLoadAllFlag;
    // The triggers mark the vehicle world's handle while they read its cars.
    trigger.links.vehicleWorldFlags = &vehicleWorldHandle.flags;
    world.sceneOutput = &scene.output;
    traffic.system.sceneOutput = &scene.output;
    // The reflection plane follows the ground probes the scene answered last frame; the graphics
    // module's probes and view requests go into the scene's request buffer.
    graphics.requestSources.results = &scene.output;
    graphics.requestSources.queries = &sceneListInbox;
    InstallRaceCarLinks(raceCar.links, &scene.output);
    // The HUD reporter's line-of-sight probes are answered there too.
    HudWorld::SetSceneResults(&scene.output);
    InstallRoadSurfaceSource();
    InstallCarSoundSource();
    // The collation draws the world's views and collects its lights through the world module,
    // and runs the graphics module's own submissions and detail levels.
    worldCollation.world = &world;
    worldCollation.graphics = &graphics;
    worldCollation.cameraOffset = &camera.cameraOffset;
    graphics.sources.mainCamera = &camera.mainCamera.renderCamera;
    graphics.sources.secondCamera = &camera.secondCamera.renderCamera;
    graphics.sources.cameraConfiguration = &camera.cameraConfiguration;
    graphics.sources.playerClockFlag = &camera.playerClockFlag;
    graphics.sources.lightingMode = &gameLogic.lightingMode;
    graphics.sources.timeOfDayFreeze = &gameLogic.timeOfDayFreeze;
    graphics.sources.activePostFx = &gameLogic.activePostFx;
    graphics.sources.bindingManager = &gameLogic.bindingManager;
    graphics.sources.cameraEffects = camera.mainCamera.effects;
    graphics.sources.photoModeValues = ReadPhotoModePostFx;
    worldCollation.renderInterface = &renderInterfaceState;
    worldCollation.particleEffects = &renderInterface.quon;
    // Aimed (cone) emitters follow a world entity: their position is given in its frame.
    renderInterface.quon.entityContext = &world;
    renderInterface.quon.entityMatrix = [](void* context, uint32_t entityId) -> const KoMathVPU::Matrix44*
    {
        const WorldEntity* entity = static_cast<WorldModule*>(context)->GetEntityRecord(entityId);
        return entity != nullptr ? &entity->GetTransform() : nullptr;
    };
    InstallWorldSubmitters(graphics.collation.submitters, worldCollation);
    InstallGraphicsSubmitters(graphics.collation.submitters, worldCollation);
    worldCollation.raceCars = &raceCar;
    InstallRaceCarSubmitter(graphics.collation.submitters, worldCollation);
    worldCollation.traffic = &traffic;
    InstallTrafficSubmitter(graphics.collation.submitters, worldCollation);
    InstallTrafficPose(graphics.collation.submitters, worldCollation);
    InstallTrafficProbeSource(graphics.requestSources, worldCollation);
    worldCollation.characters = &character;
    InstallCharacterSubmitter(graphics.collation.submitters, worldCollation);
    InstallVehicleShadowSubmitters(graphics.collation.submitters, worldCollation);
    InstallCarLampSubmitters(graphics.collation.submitters, worldCollation);
    // The copies between the frame's targets draw through the screen vertex ring.
    graphics.devicePasses.quadDrawer =
        ScreenQuadDrawer{nullptr, [](void*, uint32_t type, const ScreenVertex* vertices, uint32_t count)
                         { return DrawScreenVertices(type, vertices, count); }};
    InstallVehicleControllerServices();
    InstallCompetitorLinks(raceCar.links);
    InstallFlowLinks(GetFlowGameLinks(), &gameLogic);
    InstallFlowUILinks(GetFlowUILinks(), &gameLogic);
    InstallFlowOnlineLinks(GetFlowOnlineLinks(), &gameLogic);
    InstallPageGameLinks(&gameLogic);
    d.SetHandleSlot(HandleSlot::Trigger, &triggerHandle);
    d.SetInboxSlot(InboxSlot::Trigger, &triggerInbox);

    vehicleWorld.Construct();
    // The race cars' drive factor follows the world's alternate model set.
    Vehicle::SetEnvironmentFlagQuery(
        []
        {
            ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::World);
            WorldModule* world = handle != nullptr ? handle->Module<WorldModule>() : nullptr;
            return world != nullptr && world->GetModelLibrary()->IsAlternateActive();
        });
    vehicleWorldHandle = ModuleHandle(&vehicleWorld);
    vehicleWorldInbox.Construct();
    d.SetHandleSlot(HandleSlot::VehicleWorld, &vehicleWorldHandle);
    d.SetInboxSlot(InboxSlot::VehicleWorld, &vehicleWorldInbox);

    ai.Initialise();
    ai.resourcesMayLoad = &GlobalLoadAllFlag;
    InstallAILinks(ai.links, &world.pools.components.controllerContext.aiData);
    InstallDriverPoseLink(raceCar.links);
    InstallDriverRoutePointLink(vehicleWorld.damageManager);
    InstallHelicopterPathLink(HelicopterWorld::GetLinks());
    InstallHelicopterRoadLinks(HelicopterWorld::GetLinks());
    aiHandle = ModuleHandle(&ai);
    aiInput.Construct();
    d.SetInboxSlot(InboxSlot::AIHandle, &aiHandle);
    d.SetInboxSlot(InboxSlot::AIInput, &aiInput);

    network.SetHeap(GetAllocatorTable().GetHeap(kNetworkHeapId));
    InstallNetworkLinks(network.session.links);
    // The player slots tell the players module of each remote player that joins or leaves a
    // game, and read the game player index it gives back.
    network.GetPlayerSlots().playerInbox = &playerInbox;
    networkHandle = NetworkModuleState(&network);
    networkInput.Construct();
    d.SetInboxSlot(InboxSlot::NetworkHandle, &networkHandle);
    d.SetInboxSlot(InboxSlot::NetworkInput, &networkInput);
    RegisterNetworkModuleState(gameLogic.bindingManager, &networkHandle);

    renderInterface.Initialise();
    // Trail commands carry the simulation clock's time.
    SkidTrails::SetClock(system.GetSimClock());
    renderInterfaceHandle = ModuleHandle(&renderInterface);
    renderInterfaceState.Construct();
    d.SetInboxSlot(InboxSlot::RenderInterfaceHandle, &renderInterfaceHandle);
    d.SetInboxSlot(InboxSlot::RenderInterfaceState, &renderInterfaceState);

    // Every owner's pools are in place: the audio module binds them to their voice sets.
    InstallVoicePools(audio.Graph(), &gameLogic.helicopterVoicePool);
}

void GameApplication::SetUpFrameTimer()
{
    const GameClock* clock = system.GetGameClock();
    const float stepMs = clock->step * clock->scale * 1000.0f;
    frameTimer.Setup(stepMs, stepMs / 10.0f);

    m_updateMode = 1;
    m_fixedSteps = 1;
    m_minimumStepsSetting = 1;
    m_maximumStepsSetting = 8;
    m_timerMinimumSteps = 1;
    m_timerMaximumSteps = 1;
    m_subStepCount = 1;
    m_simulationTargetTime = 0;
    m_clockHold = 0;
    m_clockStepRequest = 0;
    m_clockReleaseRequest = 0;
}
