#pragma once
// The game-logic module: it owns the game's rules and holds every game-logic manager by value,
// loads their data in stages before it runs, steps them in a fixed order three times per
// simulation sub-step, drains its inbox and the "GameLogic" network messages, and shuts them down
// and releases them in fixed orders. Other modules reach it only through its published state
// (below) and its inbox. Main thread only.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_command_header.h"
#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "core/memory/memory_heap.h"
#include "effects/postfx/post_fx_state.h"
#include "flow/machine/hierarchical_state_machine.h"
#include "gamelogic/sounds/ambience_sounds.h"
#include "gamelogic/challenge_manager.h"
#include "gamelogic/competitors.h"
#include "gamelogic/control_groups.h"
#include "gamelogic/facts/driving_facts_manager.h"
#include "gamelogic/game_logic_commands.h"
#include "gamelogic/game_logic_constants.h"
#include "gamelogic/game_logic_managers.h"
#include "gamelogic/ui_system_queries.h"
#include "gamelogic/challenge_view_model.h"
#include "gamelogic/hud/layout_set_state.h"
#include "gamelogic/hud/reporter_host.h"
#include "gamelogic/hud/rival_map_markers.h"
#include "gamelogic/handling_wizard_state.h"
#include "app/modules/inbox_posting_mark.h"
#include "gamelogic/images/image_manager.h"
#include "gamelogic/images/profile_pic_manager.h"
#include "gamelogic/loading_board.h"
#include "gamelogic/photo/photo_request_manager.h"
#include "gamelogic/managers/award_tracker.h"
#include "gamelogic/managers/event_group_index.h"
#include "gamelogic/managers/item_tables.h"
#include "gamelogic/managers/nitrous_manager.h"
#include "gamelogic/managers/interceptor_balancing.h"
#include "gamelogic/managers/race_balancing.h"
#include "gamelogic/managers/scoring_manager.h"
#include "gamelogic/managers/unlock_manager.h"
#include "gamelogic/progression/milestone_manager.h"
#include "gamelogic/progression/progression_manager.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/modes/mode_manager.h"
#include "gamelogic/modes/web_service_client.h"
#include "gamelogic/modes/race_tracker.h"
#include "gamelogic/modes/synchronised_events.h"
#include "gamelogic/world/time_scale_controller.h"
#include "gamelogic/world/world_effects.h"
#include "player/save/save_game_block.h"
#include "gamelogic/save_game_online.h"
#include "gamelogic/game_report_sources.h"
#include "gamelogic/remote_refresh_scheduler.h"
#include "gamelogic/roads/chevron_manager.h"
#include "gamelogic/roads/road_manager.h"
#include "gamelogic/roads/vehicle_reset_planner.h"
#include "gamelogic/roads/road_times_manager.h"
#include "flow/script/script_host.h"
#include "gamelogic/selected_event_state.h"
#include "gamelogic/speech_event_table.h"
#include "gamelogic/speech_events.h"
#include "resource/binding/binding_manager.h"
#include "resource/loader/request_lists.h"
#include "resource/world_paint_map_reader.h"
#include "gamelogic/car_select_showroom_requests.h"
#include "ui/viewmodels/managers/race_distance_tracker.h"
#include "ui/viewmodels/scoring_view_model.h"
#include "ui/managers/ui_managers_handle.h"
#include "ui/viewmodels/view_model_set.h"
#include "gamelogic/view_model_links.h"

class ControllerConfiguration;
class NetworkMessage;
class PageRunnerHost;
class PicturePageLinks;
struct GameLogicModuleState;

// The three data sets of the game modes, loaded once in the staged load: 0 nothing requested,
// 1 requested, 2 loaded.
struct GameplayBundleLoader
{
    static constexpr uint32_t kGameplayTable = 13;
    static constexpr uint32_t kGameModeSoundsTable = 9;
    static constexpr uint32_t kSpeechTable = 6;
    // Loaded from the folder of the system module's language.
    static constexpr const char* kSpeechEventsBundle = "SPEECHEVENTS.BNDL";
    // The game-mode sounds travel as a header bundle.
    static constexpr uint32_t kGameModeSoundsFlags = BundleLoadList::FlagHeaderBundle;

    void Reset();
    // Requests the three on the first call; true once the list has finished. A list that ends
    // with a failure counts as finished (loadFailed says so): a missing data set must not hold
    // the game in its loading screen for ever.
    bool IsReady();

    BundleLoadList list;
    uint32_t state = 0;
    uint8_t loadFailed = 0;
    uint32_t completions[3] = {};
    // The speech events read from the speech-event bundle once the three have loaded.
    SpeechEventTableLoader speech;
};

// The module's members, in declaration order: what its published state reads. Tests of the
// modules below game logic build this part alone to stand for the module.
class VoicePool;
struct GameLogicModuleData
{
    static constexpr uint32_t kBindingHeapBytes = 64 * 1024;
    // The module's own block for its objects, used when the memory map has no "Gameplay" heap:
    // that heap's size (the picture buffers of the image manager take about 140 KB of it, the
    // weapons manager's fixed storage about 35 KB).
    static constexpr uint32_t kOwnObjectHeapBytes = 409600;
    // The first of the three flow flag bytes: held at 1 while a flow "HSB_RUNNING" state runs.
    static constexpr uint32_t kFlowRunningFlag = 0;

    // The UI managers block's bytes (the block, its language and the memory it took): the
    // module builds the block there at its construction (game_logic_module_ui.h).
    static constexpr uint32_t kUIManagersBytes = 640 * 1024;

    GameLogicModuleData() : bindingManager("Game Logic Module", &bindingHeap) {}
    ~GameLogicModuleData()
    {
        if (destroyUIBlock != nullptr)
            destroyUIBlock(uiManagersBytes);
    }
    GameLogicModuleData(const GameLogicModuleData&) = delete;
    // The objects' heap: the memory map's "Gameplay" heap when the map has one, else the
    // module's own block. The module's construction calls it first; tests that build the data
    // alone call it before they construct the mode manager.
    void PrepareObjectHeap();
    // The heap prepared and the mode manager built over this data alone, for tests of the
    // modules below game logic that read the pursuit-side managers.
    void ConstructModeManager()
    {
        PrepareObjectHeap();
        modes.Construct(this, &challenges);
    }
    GameLogicModuleData& operator=(const GameLogicModuleData&) = delete;

    uint32_t lifecycleState = 0;
    uint32_t shutdownState = 0;
    BundleResourceRequest flowDataRequest;
    DovResource::THandle flowDataHandle = {};
    HierarchicalStateMachine flowStateMachine;
    GameplayBundleLoader gameplayBundles;
    CompetitorsManager competitors;
    DovBinding::BindingManager bindingManager;
    // What the environment reads of the game logic: the lighting mode (0 normally; 1 or 2 a
    // fixed sun for a particular state) and the time-of-day freeze. No game-logic state sets
    // either yet.
    uint32_t lightingMode = 0;
    uint8_t timeOfDayFreeze = 0;
    // The post-processing definitions the game logic has switched on; none yet.
    ActivePostFxList activePostFx;
    // The photo mode in use: 1 the Lumivistas camera. No game-logic state sets it yet.
    uint32_t photoModeType = 0;
    ChallengeManager challenges;
    ModeManager modes;
    // The sound lists of the current game mode, and the two game-mode sound switches the script
    // function StopUnwantedSound turns off; nitrous balancing (EnableNitrousBalancing).
    GameModeSoundScheduler gameModeSounds;
    uint8_t gameModeSoundSwitches[2] = {1, 1};
    uint8_t nitrousBalancing = 0;
    // Game logic posts audio events and plays its boost sounds while set.
    uint8_t audioEvents = 1;
    // The current game mode's race tracker: the target distances and proximity the flow reads.
    GameMode raceTracker;
    // The race distances to the finish, and the web-service client the speedwall asks.
    RaceDistanceTracker raceDistances;
    WebServiceClient webService;
    ItemTables itemTables;
    GameProgressionManager progression;
    MilestoneManager milestones;
    TimeScaleController timeScale;
    RoadManager roads;
    RoadTimesManager roadTimes;
    WorldScriptManager worldScripts;
    WorldEffectsManager worldEffects;
    RivalMapMarkers rivalMarkers;
    ProfilePicManager profilePictures;
    // The module's reporter step, and the HUD layout sets every reporter writes.
    ReporterHost reporterHost;
    LayoutSetState layoutSets;
    // The running challenge as the reporter's "Info" shows it.
    ChallengeViewModel challengeViewModel;
    ImageManager images;
    // The page scripts' webcam, picture and "SaveToProfile" actions: the page runner's game links
    // (made and destroyed with the module; its header is the pages' and stays out of this one).
    PicturePageLinks* picturePageLinks = nullptr;
    // The picture block the save game carries for the image manager (made with the module).
    ImageProfileStore* pictureStore = nullptr;
    DrivingFactsManager drivingFacts;
    ChevronManager chevrons;
    SynchronisedEventList synchronisedEvents;
    VehicleResetPlanner roadResets;
    WeaponsState weaponsState;
    CarSelectManager carSelect;
    CarSelectShowroomRequests showroomRequests;
    // The module's view-model set (null while no module is built over this data).
    DovViewModels::ViewModelSet* viewModelSet = nullptr;
    NitrousManager nitrous;
    DovViewModels::CutsceneManager cutscenes;
    UnlockManager unlocks;
    ScoringManager scoring;
    // The eight scoring records of the competitor slots, which the pursuit reporter binds.
    ScoringViewModel scoringViewModels[ScoringManager::kSlots];
    AwardTracker awards;
    EventGroupIndex eventGroups;
    RaceBalancingManager raceBalancing;
    InterceptorBalancing interceptorBalancing;
    PlayerListManager playerList;
    ImageMemoryArbitrator imageMemory;
    LobbyManager lobby;
    ContentReportingManager contentReporting;
    GameplayTableHolder gameplayTables;
    // The profile: its database, the interface on it, the save cycle and the file storage.
    SaveGameBlock saveGame;
    // Its online half: the event and rank reports, the telemetry and the web queries.
    SaveGameOnline saveGameOnline;
    // The player's units are metric (the profile setting scripts read as "AreUnitsMetric").
    uint8_t unitsMetric = 0;
    // The module's state flags other modules read; flag 2 holds text entry back.
    static constexpr uint32_t kStateFlags = 8;
    uint8_t stateFlags[kStateFlags] = {};
    RemoteRefreshScheduler playerUpdateScheduler;
    int32_t schedulerValue = -1;
    // What the scheduler asks of the players and their cars; the application installs it.
    RemoteRefreshScheduler::Players schedulerPlayers;
    AmbienceSoundManager ambienceSound;
    HlBundleSlots hlBundles;
    RoadReverbManager roadReverb;
    // The helicopters' voice pool, which the module holds (set by the module).
    VoicePool* helicopterPool = nullptr;
    SpeechEventManager speechEvents;
    ScriptHost scriptHost;
    // Unowned and unposted until the module's construction step builds it.
    CameraCommands cameraCommands;
    RaceCarInterface::ModuleMember raceCarInterface;
    // The page runner the save-game block holds (the module's own, set as it is built; none in
    // the data alone); the pending values go to its pages.
    PageRunnerHost* pageRunner = nullptr;
    PageRunnerValues pageValues;
    PendingUIValues pendingUIValues{&pageValues};
    AICommands aiCommands;
    TrafficCommands trafficCommands;
    GameUISystem uiSystem;
    // The UI managers block, held in uiManagersBytes; null until the module builds it (the data
    // alone, as the tests of the modules below build it, has none).
    UIManagers* uiManagers = nullptr;
    void (*destroyUIBlock)(void* bytes) = nullptr;
    // Member 51, the world commands, keeps no state: its posts are the world's WorldCommands.
    MessageObjectList messageObjects;
    // Given the module's competitor table at its construction step.
    LocalPlayerInfo localPlayer{nullptr};
    PhotoRequestManager photoRequests;
    TimeOfDayCommands timeOfDayCommands;
    EventDataLoader eventData;
    EventLoadState eventLoadState;
    ControlGroups controlGroups;
    ViewModelBindings viewModelBindings;
    // Set once the profile's offline results have been through a sync with the online services
    // (whether it went through or not): later syncs skip the web query. Kept across flow states.
    uint8_t profileSynced = 0;
    uint8_t flowFlags[3] = {};
    uint32_t flowWords[8] = {};
    HandlingWizardState handlingWizard{};
    // Lit by the flow while a load shows its board.
    LoadingBoard loadingBoard;
    SelectedEventState selectedEvent;
    // The name of the game world, set when the first player binds a controller; the flow's world
    // load hands it to the world module, which makes every world file name from it.
    const char* worldName = nullptr;
    // The spawn value the flow took from the chosen start point, and whether it took one: a car
    // a script spawns for the local competitor then faces the other way.
    uint32_t spawnPosition = 0;
    uint8_t spawnPositionSet = 0;
    // The start point chosen for the next event (0 none) and the side whose spawn value it gives
    // (0 the first, 1 the second).
    struct StartPointSelection
    {
        uint32_t startPoint = 0;
        uint32_t side = 0;
    };
    StartPointSelection startPointSelection;
    // The road-rules run's result, 1 when it failed; the flow sets it back to -1 once shown.
    int32_t roadRulesResult = -1;
    // Set as the results screen opens.
    uint8_t resultsShowing = 0;
    // The online selection: the playlist and car tier chosen for the next online game (the pages'
    // CreateGame and QuickJoin actions leave them as their two numbers, which the flow's create and
    // quick join then send), and the game browser's pending join (state 0 none, 1 by user id, 2 by
    // game id); the invite target.
    struct OnlineSelection
    {
        uint32_t playlist = 0;
        uint32_t carTier = 0;
    };
    OnlineSelection onlineSelection;
    struct PendingBrowserJoin
    {
        static constexpr uint32_t kNone = 0;
        static constexpr uint32_t kByUserId = 1;
        static constexpr uint32_t kByGameId = 2;
        uint32_t state = kNone;
        uint32_t gameId = 0;
        uint64_t userId = 0;
    };
    PendingBrowserJoin pendingJoin;
    uint64_t inviteTarget = 0;
    // What the pages' online actions leave for the online screens: the friend to invite and the
    // friend to join with its request flag.
    uint64_t friendInviteUserId = 0;
    uint64_t joinFriendUserId = 0;
    uint32_t joinFriendRequest = 0;
    // The photo mode state: 1 while the flow's photo mode runs, 2 while the car select's photo
    // mode is on, else 0.
    uint32_t photoModeWord = 0;
    // Per competitor: its nitrous earning is suppressed while set.
    uint8_t nitrousExcluded[8] = {};
    uint8_t flowFlag = 0;
    // Set by the event's scripts: the medal has been awarded, the cops won the challenge, and the
    // layout group asked for, which a script clears unless a layout change is under way.
    uint8_t medalAwarded = 0;
    uint8_t wonByCops = 0;
    uint32_t requestedLayoutGroup = 0;
    uint8_t layoutChangeInProgress = 0;
    // The event route a script highlights (0 none) and how far the highlight has got, and the
    // speech flag a script's stop of unwanted sound clears.
    uint32_t highlightedRouteId = 0;
    uint32_t highlightedRouteProgress = 0;
    uint8_t speechFlag = 0;
    // Held by the game flow's settings states: the frame runs at the full rate.
    uint8_t fullRateFlag = 0;

    // The render step's two values.
    uint8_t postFxFlag = 0;
    uint32_t renderValue = 0;

    // What the UI runtime reads of the game state: two words either of which asks the UI to stop
    // its pause-time sounds, and the blank-screen flag its screen quads fill the screen for.
    uint32_t uiPauseSoundWords[2] = {};
    uint8_t uiBlankScreen = 0;


    // The heap the game-logic objects come from: the memory map's "Gameplay" heap, else the
    // module's own block.
    MemoryHeap* objectHeap = nullptr;
    MemoryHeap ownObjectHeap;
    alignas(16) uint8_t ownObjectHeapMemory[kOwnObjectHeapBytes];

    // The scripts' heap: the memory map's "LUA" heap, else this block of its size.
    static constexpr uint32_t kScriptHeapId = 49;
    static constexpr uint32_t kScriptHeapBytes = 716800;
    MemoryHeap ownScriptHeap;
    alignas(16) uint8_t ownScriptHeapMemory[kScriptHeapBytes];
    MemoryHeap* ScriptHeap();

    // The blocks the binding manager keeps its property lists in.
    MemoryHeap bindingHeap;
    alignas(16) uint8_t bindingHeapMemory[kBindingHeapBytes];

    alignas(16) uint8_t uiManagersBytes[kUIManagersBytes];
};

class GameLogicModule : public GameLogicModuleData
{
public:
    static constexpr int32_t kCompetitors = CompetitorsManager::kCompetitors;
    static constexpr uint32_t kRunning = 11;
    static constexpr uint32_t kShutdownDone = 3;
    // The loading screen's reason while the module loads.
    static constexpr uint32_t kLoadingScreenReason = 8;

    // The helicopters' voice pool: eight voices of voice set 28, registered with the audio module
    // as the module loads. The helicopters play, move and stop their voices through it.
    static constexpr uint32_t kHelicopterVoiceSet = 28;
    static constexpr uint32_t kHelicopterVoices = 8;
    VoicePool helicopterVoicePool;
    SampleVoice helicopterVoices[kHelicopterVoices];
    SoundVoice* helicopterVoicePointers[kHelicopterVoices] = {};

    // The "GameLogic" entity type of the network messages.
    static constexpr uint32_t kMessageEntityType = 2;
    // Builds every member in the construction order (not the declaration order) and publishes the
    // module's address in the singleton slot.
    GameLogicModule();
    ~GameLogicModule();
    GameLogicModule(const GameLogicModule&) = delete;
    GameLogicModule& operator=(const GameLogicModule&) = delete;

    // The module of the singleton slot, null when none is built.
    static GameLogicModule* GetInstance();
    // What the reports read of the managers.
    ModuleReportSources reportSources{this};
    // Where uiSystem's reads of the UI managers block are answered from after each update of it.
    UISystemQueries uiQueries;

    bool IsRunning() const { return lifecycleState == kRunning; }

    // The runner's operations.
    bool Prepare();
    void Update();
    void UpdateAfterSceneSync();
    void UpdateEndOfStep();
    bool Shutdown();
    void Release();
    // The runner's after-loop pass, while the photo requests want it.
    bool WantsPostStep() const { return photoRequests.WantsAfterLoopPass(); }
    void PostStep();
    void FinishPostStep();

    // What the render step reads; no game-logic code sets them yet.
    uint8_t* GetPostFxFlag() { return &postFxFlag; }
    uint32_t GetRenderValue() const { return renderValue; }

    // Competitor entry and exit.
    int32_t AddCompetitor(ECompetitorType type, int32_t player, int32_t grid, bool isCop);
    void OnCompetitorAdded(int32_t player, int32_t competitor);
    void RemoveCompetitor(int32_t competitor, uint32_t reason);
    void RemoveCompetitorIfActive(int32_t competitor, uint32_t reason);

    void ProcessCommands();
    void ProcessNetworkMessages();
    // Whether a "GameLogic" message reaches its receiver outside a challenge the local
    // competitor takes part in.
    bool AcceptNetworkMessage(int32_t localCompetitor, const NetworkMessage& message) const;
    void DispatchNetworkMessage(NetworkMessage& message);

    void RegisterScriptFunctions();
    void RegisterStateTypes();
    // Hands the local competitor's car to the player (kind 0) or to an AI driver (kind 1) with
    // that drive mode and request (null: the defaults); nothing without a local competitor.
    void SetLocalCompetitorController(int32_t kind, uint32_t driveMode, const AIDriveRequest* request);

    // The module's interfaces to other modules, as the game flow and the page runner ask for them.
    CompetitorsManager& GetCompetitorsManager() { return competitors; }
    CameraCommands& GetCameraInterface() { return cameraCommands; }
    RaceCarInterface::ModuleMember& GetRaceCarInterface() { return raceCarInterface; }

    // The competitors as the command and interface code reads them.
    const CompetitorTableReader& GetCompetitorTable() const { return m_competitorTable; }

    // The screens' view models, the routed-command targets among them.
    DovViewModels::ViewModelSet& GetViewModelSet() { return m_viewModelSet; }

private:
    // The page runner of the save-game block (pageRunner points at it).
    std::unique_ptr<PageRunnerHost> m_pages;

    // The competitor table over the competitors manager's records.
    class CompetitorTable final : public CompetitorTableReader
    {
    public:
        explicit CompetitorTable(const GameLogicModule* owner) : m_module(owner) {}
        bool IsActive(int32_t competitor) const override;
        bool IsAICompetitor(int32_t competitor) const override;
        int32_t GetRaceCar(int32_t competitor) const override;
        int32_t GetAIDriver(int32_t competitor) const override;
        int32_t GetAIRecordId(int32_t competitor) const override;

    private:
        const GameLogicModule* m_module;
    };

    // What the camera commands ask of the module: the game clock, the feedback sequence,
    // the profile settings of the save-game interface and the telemetry.
    class CameraOwner final : public CameraCommandsOwner
    {
    public:
        explicit CameraOwner(GameLogicModule* owner) : m_module(owner) {}
        int64_t GetGameClock() const override;
        bool IsFeedbackSequenceRunning() const override;
        void SetProfileSetting(uint32_t setting, uint8_t value) override;
        void SendTelemetry(uint32_t kind, const char* tag, int64_t value) override;

    private:
        GameLogicModule* m_module;
    };

    GameLogicModuleState* PublishedState() const;
    ModuleCommandBuffer* Inbox() const;
    void MarkBusy(bool on) const;
    void RunCommand(uint32_t id, void* data, uint32_t size);
    bool LoadStep();
    bool AllManagersReady();
    // The UI managers block's prepare (every load frame until it answers), its compaction and
    // draw-list rebuild early in the frame, and its update at the end.
    bool PrepareUI();
    void CompactUIManagers();
    void UpdateUIManagers();
    void StepPlayerUpdateScheduler();
    void UpdateTimeScale();
    void UpdateLateServices();
    bool ShutdownManagers();

    CompetitorTable m_competitorTable{this};
    GameViewModelHosts m_viewModelHosts{this};
    DovViewModels::ViewModelSet m_viewModelSet;
    CameraOwner m_cameraOwner{this};

    // What the speech events read of the competitors, the clocks and the UI sound requests.
    class SpeechHost final : public SpeechEventHost
    {
    public:
        explicit SpeechHost(GameLogicModule* owner) : m_module(owner) {}
        int32_t GetLocalCompetitor() const override;
        bool IsLocalCompetitorCop() const override;
        bool IsPoliceCarRunning() const override;
        int32_t GetVoiceIndex(int32_t competitor) const override;
        int64_t GetLocalChallengeTimeUs() const override;
        bool IsLocalInTimedRange() const override;
        bool IsFeedbackSequenceRunning() const override;
        bool IsSimulationRunning() const override;
        float GetStepSeconds() const override;
        bool IsEventLoaded() const override;
        int32_t GetPartnerCompetitor() const override;
        bool IsIdleFlagSet(uint32_t flag) const override;
        const SpeechLineEntry* FindVariantEntry(int32_t variant, const char* key, int32_t speaker,
                                                uint32_t voice) const override;
        bool GetSpeakerPosition(int32_t speaker, uint32_t weaponType, KoMathVPU::Vector4& out) const override;
        UISoundRequestManager* SoundRequests() override;

    private:
        GameLogicModule* m_module;
    };
    SpeechHost m_speechHost{this};
};

// The game-logic module's published state: the flags, the game-side UI system and the module.
// Its queries read one member of the module or forward to one manager, and change nothing.
struct GameLogicModuleState
{
    GameLogicModuleState() = default;
    explicit GameLogicModuleState(GameLogicModuleData* owner)
        : flags(1), module(owner)
    {
        uiManagers.Set(owner != nullptr ? owner->uiManagers : nullptr);
    }

    // Registers the type, its root object, its three methods and the profile source.
    bool RegisterBindings(DovBinding::BindingManager& manager);

    // The group of the name's CRC-32 ("NONE", "CAR", "MENU", "DEBUG"); -1 for no group.
    static int32_t FindControlGroup(uint32_t nameHash);

    GameUISystem* GetUISystem() const { return module != nullptr ? &module->uiSystem : nullptr; }
    // The UI managers block (its queries are defined with the block).
    const UIManagersHandle& GetUIManagers() const { return uiManagers; }
    const CompetitorsManager* Competitors() const { return module != nullptr ? &module->competitors : nullptr; }

    int32_t GetLocalPlayerIndex() const { return module != nullptr ? module->localPlayer.localPlayerIndex : -1; }
    // One byte of the flag array; 0 past its end or without a module.
    uint8_t GetStateFlag(uint32_t index) const
    {
        return module != nullptr && index < GameLogicModule::kStateFlags ? module->stateFlags[index] : 0;
    }
    int32_t GetLocalCompetitorIndex() const { return module != nullptr ? module->competitors.localIndex : -1; }
    int32_t GetLocalPlayerCompetitorIndex() const { return GetLocalCompetitorIndex(); }
    // The race car of the local player's active competitor, -1 otherwise.
    int32_t GetLocalPlayerRaceCarIndex() const
    {
        const Competitor* c = module != nullptr ? module->competitors.GetActive(GetLocalCompetitorIndex()) : nullptr;
        return c != nullptr ? c->car : -1;
    }
    int32_t GetLocalPlayerAIRecordId() const { return GetCompetitorAIRecordId(GetLocalCompetitorIndex()); }
    int32_t GetCameraTargetCompetitorIndex() const
    {
        return module != nullptr ? module->competitors.GetCameraTargetIndex() : -1;
    }
    bool IsSpectating() const { return GetCameraTargetCompetitorIndex() != GetLocalPlayerCompetitorIndex(); }
    // Null for an index out of range.
    const Competitor* GetCompetitor(int32_t index) const
    {
        return module != nullptr ? module->competitors.Get(index) : nullptr;
    }
    bool IsCompetitorActive(int32_t index) const
    {
        const Competitor* c = GetCompetitor(index);
        return c != nullptr && c->active != 0;
    }
    // -1 when the index names no competitor.
    int32_t GetCompetitorType(int32_t index) const
    {
        const Competitor* c = GetCompetitor(index);
        return c != nullptr ? int32_t(c->type) : -1;
    }
    bool IsCompetitorCop(int32_t index) const
    {
        const Competitor* c = GetCompetitor(index);
        return c != nullptr && c->isCop != 0;
    }
    bool IsCompetitorAI(int32_t index) const { return GetCompetitorType(index) == int32_t(kCompetitorAI); }
    int32_t GetCompetitorAIRecordId(int32_t index) const
    {
        const Competitor* c = GetCompetitor(index);
        return c != nullptr ? c->aiRecordId : -1;
    }
    bool HasCompetitorPartTime(int32_t index) const
    {
        const Competitor* c = GetCompetitor(index);
        return c != nullptr && c->participant.CurrentSplitTime() != ChallengeParticipant::kNoTime;
    }
    // The active competitor that drives the race car, -1 none.
    int32_t FindCompetitorByRaceCar(int32_t car) const
    {
        return module != nullptr ? module->competitors.FindCompetitorByRaceCar(car) : -1;
    }
    int32_t GetActiveCompetitorCount() const { return module != nullptr ? module->competitors.activeCount : 0; }
    bool IsChallengeActive() const { return module != nullptr && module->challenges.IsChallengeRunning(); }
    // Without a challenge the active competitors, else the challenge's racers and other participants.
    int32_t GetParticipantCount() const
    {
        if (module == nullptr)
            return 0;
        if (!IsChallengeActive())
            return GetActiveCompetitorCount();
        return int32_t(module->challenges.GetRacerCount() + module->challenges.GetCopCount());
    }
    float GetTimeScale() const { return module != nullptr ? module->timeScale.GetEffectiveScale() : 1.0f; }
    // The controller configuration stored with the profile, copied out; false when no profile is
    // attached or it stores none.
    bool GetProfileControllerConfiguration(ControllerConfiguration& out) const;
    bool IsCompetitorBoosting(int32_t competitor) const
    {
        return module != nullptr && module->nitrous.IsBoosting(competitor);
    }
    float GetCompetitorNitrous(int32_t competitor) const
    {
        return module != nullptr ? module->nitrous.GetAmount(competitor) : 0.0f;
    }
    // The competitor's nitrous record (reserve, boost, earning state); null for a handle that
    // names none.
    const NitrousRecord* GetCompetitorNitrousState(int32_t competitor) const
    {
        return module != nullptr ? module->nitrous.GetRecord(competitor) : nullptr;
    }
    // False for a handle that names none.
    bool IsCompetitorHitByEMP(int32_t competitor) const
    {
        const PlayerStatusManager* s = Status();
        return s != nullptr && s->IsHitByEMP(competitor);
    }
    bool IsCompetitorBeingBusted(int32_t competitor) const
    {
        const BustingManager* b = module != nullptr ? module->modes.bustingManager : nullptr;
        return b != nullptr && b->IsBustSequenceInProgress(competitor);
    }
    bool IsLocalCompetitorBeingBusted() const { return IsCompetitorBeingBusted(GetLocalCompetitorIndex()); }
    bool IsCompetitorInHardStop(int32_t competitor) const
    {
        const BustingManager* b = module != nullptr ? module->modes.bustingManager : nullptr;
        return b != nullptr && b->IsHardStopInProgress(competitor);
    }
    // The local competitor chases the given one in its pursuit. False for a handle that names
    // none.
    bool IsCompetitorInLocalPursuit(int32_t competitor) const
    {
        const PursuitManager* p = module != nullptr ? module->modes.pursuitManager : nullptr;
        const PursuitRecord* local = p != nullptr ? p->GetLocalRecord() : nullptr;
        return local != nullptr && competitor >= 0 && local->HasPursuer(GetLocalCompetitorIndex()) &&
               local->HasTarget(competitor);
    }
    // The two race cars' contact matters to the game: always with the local competitor's car,
    // never without both cars' competitors, else by the busting manager's flag for the first
    // car's side striking the second's.
    bool IsCarPairRelevant(int32_t firstCar, int32_t secondCar) const
    {
        if (module == nullptr)
            return false;
        const CompetitorsManager& c = module->competitors;
        const int32_t first = c.FindCompetitorByRaceCar(firstCar);
        const int32_t second = c.FindCompetitorByRaceCar(secondCar);
        if (c.localIndex != -1 && (first == c.localIndex || second == c.localIndex))
            return true;
        const BustingManager* b = module->modes.bustingManager;
        if (first == -1 || second == -1 || b == nullptr)
            return false;
        return b->CanKillerBlowWreck(false, c.records[first].isCop != 0, false, c.records[second].isCop != 0);
    }
    // The weapons manager's answers; false or null without one.
    bool IsWeaponActive(int32_t competitor, uint32_t type) const
    {
        const WeaponsManager* w = module != nullptr ? module->modes.weaponsManager : nullptr;
        return w != nullptr && w->IsWeaponActive(competitor, type);
    }
    Weapon* FindWeaponByType(uint32_t type) const
    {
        const WeaponsManager* w = module != nullptr ? module->modes.weaponsManager : nullptr;
        return w != nullptr ? w->FindWeaponOfType(type) : nullptr;
    }
    Weapon* GetWeapon(int32_t owner, uint32_t type) const
    {
        const WeaponsManager* w = module != nullptr ? module->modes.weaponsManager : nullptr;
        return w != nullptr ? w->GetWeapon(owner, type) : nullptr;
    }
    // The local competitor's charge of the overdrive (1.0 ready); 0 without one.
    float GetLocalWeaponCharge() const
    {
        const PlayerStatusManager* s = Status();
        const int32_t c = GetLocalCompetitorIndex();
        return s != nullptr && c >= 0 && c < kCompetitorSlots ? s->rechargeLevel[c][WeaponType::Overdrive] : 0.0f;
    }
    // How much of the local competitor's live overdrive has run: 1 less its remaining time over
    // its whole lifetime, within 0..1; 0 while none runs.
    float GetLocalWeaponRechargeFraction() const
    {
        const WeaponsManager* w = module != nullptr ? module->modes.weaponsManager : nullptr;
        float remaining = 0.0f, full = 0.0f;
        if (w == nullptr || !w->GetLiveLifetime(GetLocalCompetitorIndex(), WeaponType::Overdrive, remaining, full))
            return 0.0f;
        return std::clamp(1.0f - remaining / full, 0.0f, 1.0f);
    }
    // The body record of the live helicopter whose body has that id, null when there is none.
    WeaponData* FindWeaponDataById(uint16_t id) const
    {
        WeaponsManager* w = module != nullptr ? module->modes.weaponsManager : nullptr;
        return w != nullptr ? w->FindWeaponDataById(id) : nullptr;
    }
    uint32_t GetWeaponCount() const
    {
        const WeaponsManager* w = module != nullptr ? module->modes.weaponsManager : nullptr;
        return w != nullptr ? w->GetLiveCount() : 0;
    }
    // Walking the live weapons in order: true at the first whose instance id is the argument or
    // whose type is an EMP (2 or 6).
    bool HasWeaponOfKind(uint16_t id) const
    {
        const WeaponsManager* w = module != nullptr ? module->modes.weaponsManager : nullptr;
        for (uint32_t i = 0; w != nullptr && i < w->GetLiveCount(); ++i)
        {
            const Weapon* weapon = w->GetLive(i);
            if (weapon->instanceId == id || weapon->type == WeaponType::CopEMP || weapon->type == WeaponType::RacerEMP)
                return true;
        }
        return false;
    }
    bool IsCarSelectShowing() const
    {
        return module != nullptr && module->carSelect.GetMode() == CarSelectManager::kModeShown;
    }
    // 0 while the screen is hidden, else 2 once its presentation has started, 1 before.
    uint32_t GetCarSelectMode() const
    {
        if (!IsCarSelectShowing())
            return 0;
        return module->carSelect.IsPresentationStarted() ? 2 : 1;
    }
    // The showroom's spawn position and direction while it shows and no challenge runs.
    bool GetCarSelectSpawnTransform(KoMathVPU::Vector4& position, KoMathVPU::Vector4& direction) const
    {
        if (!IsCarSelectShowing() || IsChallengeActive())
            return false;
        position = module->carSelect.GetSpawnTransform().rows[3];
        direction = module->carSelect.GetSpawnTransform().rows[2];
        return true;
    }
    bool IsCutsceneRunning() const
    {
        return module != nullptr && module->cutscenes.IsRunning();
    }
    // A copy of the cutscene manager's scene origin; all zero without a module.
    KoMathVPU::Matrix44 GetCutsceneMatrix() const
    {
        return module != nullptr ? module->cutscenes.Origin() : KoMathVPU::Matrix44{};
    }
    const DovViewModels::CutsceneManager* GetCutsceneManager() const { return module != nullptr ? &module->cutscenes : nullptr; }
    // The world paint map the mode manager loads (its handle is null until it is in).
    const DovResource::THandle* GetPaintMap() const { return module != nullptr ? &module->modes.paintMap : nullptr; }
    // The game modes' paint map with its import table; false until it is loaded.
    bool ReadPaintMap(LoadedPaintMap& out) const
    {
        return module != nullptr && ReadLoadedPaintMap(module->modes.paintMap, out);
    }
    int32_t GetTakOwnerOrLocalCompetitor() const
    {
        if (module != nullptr && int32_t(module->cameraCommands.takOwner) != -1)
            return int32_t(module->cameraCommands.takOwner);
        return GetLocalCompetitorIndex();
    }
    bool IsControlGroupEnabledByIndex(uint32_t group) const
    {
        return module != nullptr && module->controlGroups.IsEnabled(group);
    }
    bool IsControlGroupEnabledByName(uint32_t nameHash) const
    {
        const int32_t group = FindControlGroup(nameHash);
        return group >= 0 && IsControlGroupEnabledByIndex(uint32_t(group));
    }
    uint8_t GetFlag0() const { return module != nullptr ? module->flowFlags[0] : 0; }
    uint8_t GetFlag1() const { return module != nullptr ? module->flowFlags[1] : 0; }
    uint8_t GetFlag2() const { return module != nullptr ? module->flowFlags[2] : 0; }
    int32_t GetSchedulerValue() const { return module != nullptr ? module->schedulerValue : -1; }
    // The helicopters' voice pool (set 28, "Helicopter"); null without the module.
    VoicePool* GetHelicopterVoicePool() const { return module != nullptr ? module->helicopterPool : nullptr; }
    int32_t GetCarDistanceBand(int32_t carA, int32_t carB) const
    {
        return module != nullptr
                   ? module->playerUpdateScheduler.GetDistanceBand(module->schedulerPlayers, carA, carB)
                   : RemoteRefreshScheduler::kBands - 1;
    }
    bool IsAccessingProfileNow() const
    {
        return module != nullptr && module->saveGame.IsAccessingProfile();
    }
    // The unlock manager's list of asset ids: its asset index, in asset order.
    uint32_t GetUnlockListCount() const { return module != nullptr ? module->unlocks.GetAssetCount() : 0; }
    // The asset id at that place of the unlock list, 0 past its end.
    uint32_t GetUnlockListEntry(uint32_t index) const
    {
        return module != nullptr ? module->unlocks.GetAssetAt(index) : 0;
    }
    bool IsUnlockListed(uint32_t assetId) const { return module != nullptr && module->unlocks.HasUnlockEntries(assetId); }
    // The UI runtime's two game-state flags: pause sound (either of its two words set) and blank
    // screen.
    bool IsUIPauseSoundFlagSet() const
    {
        return module != nullptr && (module->uiPauseSoundWords[0] != 0 || module->uiPauseSoundWords[1] != 0);
    }
    bool IsUIBlankScreenFlagSet() const { return module != nullptr && module->uiBlankScreen != 0; }
    // A progression statistic as a real: the side's career total of the mode statistics (the
    // distance, and the online time in seconds); 0 without a profile.
    float GetProgressionStatValue(bool cop) const
    {
        return module != nullptr ? float(module->progression.GetCareerStatTotal(cop)) : 0.0f;
    }
    // One flag bit of the game-side UI system.
    bool IsUIFlagSet(uint32_t bit) const
    {
        return module != nullptr && bit < 32 && (module->uiSystem.flags >> bit & 1u) != 0;
    }
    bool IsCompetitorResetting(int32_t competitor) const
    {
        return module != nullptr && competitor >= 0 && competitor < kCompetitorSlots &&
               module->roadResets.IsRequestDeferred(competitor);
    }
    bool IsCompetitorResetPending(int32_t competitor) const
    {
        return module != nullptr && competitor >= 0 && competitor < kCompetitorSlots &&
               module->roadResets.IsRequestPending(competitor);
    }
    // The competitor's wake factor (the driving facts) in four lanes; zero for a handle that
    // names none.
    void GetDrivingFactVector(KoMathVPU::Vector4& out, int32_t competitor) const
    {
        const float v = module != nullptr ? module->drivingFacts.GetWakeFactor(competitor) : 0.0f;
        out = KoMathVPU::Vector4{v, v, v, v};
    }
    // While the local competitor is in a pursuit: true at the first opponent of its pursuit
    // record that is near and whose car is about to be wrecked. The car's damage and its
    // wreck-warning flag come from the caller, which reads the vehicle world.
    template <class CarWreckState> bool IsNearbyOpponentAboutToBeWrecked(CarWreckState&& carState) const
    {
        const PursuitManager* p = module != nullptr ? module->modes.pursuitManager : nullptr;
        const PursuitRecord* local = p != nullptr ? p->GetLocalRecord() : nullptr;
        if (local == nullptr)
            return false;
        const bool localChases = local->HasPursuer(GetLocalCompetitorIndex());
        const uint32_t* opponents = localChases ? local->targets : local->pursuers;
        const uint32_t count = localChases ? local->targetCount : local->pursuerCount;
        for (uint32_t i = 0; i < count && i < PursuitRecord::kListCapacity; ++i)
        {
            const int32_t c = int32_t(opponents[i]);
            if (c < 0 || c >= kCompetitorSlots ||
                !(module->drivingFacts.GetDistance(c) < GameLogicConstants::kNearbyWreckDistance.x))
                continue;
            float damage = 0.0f;
            bool warning = false;
            carState(c, damage, warning);
            if (damage >= GameLogicConstants::kAboutToWreckDamage.x || warning)
                return true;
        }
        return false;
    }
    // The same, asked by the race cars' impact sounds: each opponent's car as the vehicle world
    // has it, active with its damage level and its critical-damage flag.
    bool IsPursuitOpponentAboutToBeWrecked() const;
    // False when the game mode leaves the may-wreck flag alone: outside the pursuit rules. Else
    // true with the killer-blow decision: a hit of or by the local competitor may always wreck,
    // a hit without both cars never, and otherwise the busting manager's flag for the two sides.
    bool DecideMayWreck(int32_t victimCar, int32_t attackerCar, bool* mayWreck) const
    {
        const BustingManager* b = module != nullptr ? module->modes.bustingManager : nullptr;
        if (b == nullptr || !module->modes.IsBlitzhuntActive())
            return false;
        // The blow's first car is the one that strikes it.
        *mayWreck = IsCarPairRelevant(attackerCar, victimCar);
        return true;
    }
    // False (and the flags left alone) for a car index outside 0..7.
    bool GetCarFlags(int32_t car, bool& first, bool& second) const
    {
        if (module == nullptr || car < 0 || car >= 8)
            return false;
        first = module->raceCarInterface.carFlags[car][0] != 0;
        second = module->raceCarInterface.carFlags[car][1] != 0;
        return true;
    }
    // The mode manager's player status manager; null without one.
    const PlayerStatusManager* Status() const { return module != nullptr ? module->modes.playerStatusManager : nullptr; }
    // Member addresses.
    DovBinding::BindingManager* GetBindingManager() const { return module != nullptr ? &module->bindingManager : nullptr; }
    PageRunnerHost* GetPageRunner() const { return module != nullptr ? module->pageRunner : nullptr; }
    RoadManager* GetRoadManager() const { return module != nullptr ? &module->roads : nullptr; }
    WorldEffectManager* GetWorldEffectManager() const { return module != nullptr ? &module->worldEffects : nullptr; }
    DovViewModels::ViewModelSet* GetViewModelSet() const { return module != nullptr ? module->viewModelSet : nullptr; }
    // True while the Lumivistas camera is the photo mode in use.
    bool IsLumivistaPhotoModeActive() const { return module != nullptr && module->photoModeType == 1; }
    GameProgressionManager* GetProgressionManager() const { return module != nullptr ? &module->progression : nullptr; }
    const WeaponsStateRecord* GetWeaponsStateRecord(uint32_t index) const
    {
        return module != nullptr && index < WeaponsState::kRecords ? &module->weaponsState.records[index] : nullptr;
    }

    static constexpr int32_t kCompetitorSlots = CompetitorsManager::kCompetitors;

    uint32_t flags = 0;
    UIManagersHandle uiManagers;
    GameLogicModuleData* module = nullptr;
};

static_assert(sizeof(GameLogicModuleState) == 24, "flags word, UI managers block, module");

// The inbox, followed by the one extra word the module keeps beside it, and the telemetry lines
// other modules post for the save game's next update.
struct GameLogicInbox : ModuleCommandBufferStorage<64, 8192>
{
    void Construct()
    {
        ModuleCommandBufferStorage::Construct();
        extraWord = 0;
        telemetry.count = 0;
    }
    // False (the line dropped) when this frame's list is full.
    bool PostTelemetry(const TelemetryQuery& query)
    {
        InboxPostingMark mark(&flags);
        return telemetry.Post(query);
    }

    uint32_t extraWord = 0;
    TelemetryQueryList telemetry;
};
