#pragma once
// Least versions of the managers the game-logic module holds by value: each records the calls
// the module makes on it (construction, readiness, updates, shutdown, release) and keeps the few
// values the published state's queries read. Each is replaced when its own code lands. Tests
// steer readiness and shutdown through the public knobs.
#include <cstdint>

#include "app/modules/manager_call_log.h"
#include "core/math/vector.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/weapon_data.h"
#include "gamelogic/world_object_value_table.h"
#include "racecar/car_controls.h"

struct RenderCamera;
struct UIElementDescription;

class NetworkMessage;

class LeastManager
{
public:
    explicit LeastManager(const char* name) : m_name(name) {}

    void Construct() { Record("Construct"); }
    bool IsReady() const
    {
        Record("IsReady");
        return ready != 0;
    }
    void Update() { Record("Update"); }
    // Not done while shutdownPending counts down.
    bool Shutdown()
    {
        Record("Shutdown");
        if (shutdownPending > 0)
        {
            --shutdownPending;
            return false;
        }
        return true;
    }
    void Release() { Record("Release"); }
    const char* GetName() const { return m_name; }

    uint8_t ready = 1;
    uint32_t shutdownPending = 0;

protected:
    void Record(const char* operation, uint64_t argument = 0) const
    {
        ManagerCallLog::Record(m_name, operation, argument);
    }

private:
    const char* m_name;
};

// A manager that only takes part in the module's orders.
#define DOV_LEAST_MANAGER(Type, Name)                                                                          \
    struct Type : LeastManager                                                                                 \
    {                                                                                                          \
        Type() : LeastManager(Name) {}                                                                         \
    }

DOV_LEAST_MANAGER(ItemTables, "ItemTables");
DOV_LEAST_MANAGER(GameProgressionManager, "Progression");
DOV_LEAST_MANAGER(MilestoneManager, "Milestones");
DOV_LEAST_MANAGER(RoadManager, "Roads");
DOV_LEAST_MANAGER(RoadTimesManager, "RoadTimes");
DOV_LEAST_MANAGER(RivalManager, "Rivals");
DOV_LEAST_MANAGER(ProfilePicManager, "ProfilePictures");
DOV_LEAST_MANAGER(PursuitHudReporter, "PursuitHud");
DOV_LEAST_MANAGER(ImageManager, "Images");
DOV_LEAST_MANAGER(ScoringManager, "Scoring");
DOV_LEAST_MANAGER(PlayerListManager, "PlayerList");
DOV_LEAST_MANAGER(ImageMemoryArbitrator, "ImageMemory");
DOV_LEAST_MANAGER(ContentReportingManager, "ContentReporting");
DOV_LEAST_MANAGER(GameplayTableHolder, "GameplayTables");
DOV_LEAST_MANAGER(AmbienceSoundManager, "AmbienceSound");
DOV_LEAST_MANAGER(RoadReverbManager, "RoadReverb");
DOV_LEAST_MANAGER(HelicopterSoundManager, "HelicopterSound");
DOV_LEAST_MANAGER(EventDataLoader, "EventData");
DOV_LEAST_MANAGER(EventLoadState, "EventLoadState");
#undef DOV_LEAST_MANAGER

// Whether the competitor is eliminated, hit by an EMP, its status value; and the pursuit mode.
struct CompetitorStatusTable
{
    // What the mode lets a competitor's controls do: a throttle cap, a brake and a handbrake
    // floor, and a steering value that replaces the steering while its flag is set.
    struct ControlLimits
    {
        float throttleCap = 1.0f;
        float brakeFloor = 0.0f;
        float handbrakeFloor = 0.0f;
        float steering = 0.0f;
        uint8_t overrideSteering = 0;
    };
    // Each competitor's status record; byte 5 is its not-timing flag, marked changed when written
    // with a new value.
    struct StatusRecord
    {
        static constexpr uint32_t kNotTimingByte = 5;
        uint8_t bytes[8] = {};
        uint8_t changed = 0;
        // What the pursuit keeps of the competitor: its busts, and whether it is busted.
        int32_t busts = 0;
        uint8_t busted = 0;
    };
    void SetNotTiming(int32_t competitor, bool notTiming)
    {
        if (competitor < 0 || competitor >= 8)
            return;
        StatusRecord& r = status[competitor];
        const uint8_t value = notTiming ? 1 : 0;
        if (r.bytes[StatusRecord::kNotTimingByte] != value)
        {
            r.bytes[StatusRecord::kNotTimingByte] = value;
            r.changed = 1;
        }
    }
    uint8_t pursuitMode = 0;
    StatusRecord status[8];
    uint8_t hitByEmp[8] = {};
    float statusValue[8] = {};
    uint8_t eliminated[8] = {};
    ControlLimits limits[8];
};

struct BustingManager
{
    uint8_t bustInProgress[8] = {};
    uint8_t hardStop[8] = {};
};

// The two participant groups of the pursuit, each a count and up to seven competitors.
struct PursuitManager
{
    static constexpr uint32_t kGroupSize = 7;
    struct Group
    {
        uint32_t count = 0;
        int32_t members[kGroupSize] = {};
        bool Contains(int32_t competitor) const
        {
            for (uint32_t i = 0; i < count && i < kGroupSize; ++i)
                if (members[i] == competitor)
                    return true;
            return false;
        }
    };
    Group groups[2];
};

// The mode's weapons: their data by id and the live list with their kinds.
struct WeaponsManager
{
    WeaponDataTable weapons;
};

// The game modes: three main objects stepped around the scene synchronisation, the current
// mode's hooks, and the status table, busting, pursuit and weapons managers the modes create.
// What the current game mode keeps of an event's results for the challenge view model: the
// leaderboard of friends' times sorted by time, the player's times, the beat-it rival, the
// recommendation and the mode's clock and texts.
struct ModeResultList
{
    static constexpr uint32_t kMaxEntries = 100;
    static constexpr int64_t kNoTime = INT64_MIN;
    struct Entry
    {
        int64_t time = kNoTime;
        // The same name for the UTF-8 and the wide readers.
        const char* name = nullptr;
        const char16_t* wideName = nullptr;
        int32_t position = 0;
        uint8_t recommended = 0;
    };
    struct BeatIt
    {
        int64_t time = kNoTime;
        const char16_t* name = nullptr;
        int32_t position = 0;
    };
    Entry entries[kMaxEntries];
    uint32_t count = 0;
    // The player's time of this attempt, its personal best before it, and its last position.
    int64_t playerTime = kNoTime;
    int64_t personalBest = kNoTime;
    int32_t previousPosition = 0;
    BeatIt beatIt;
    int64_t recommendedTime = kNoTime;
    // The mode runs, its clock, and the medal the player can still reach (1 gold .. 3 bronze).
    uint8_t running = 0;
    int64_t modeTime = 0;
    int32_t currentMedal = 0;
    // The mode's texts, and its two finish-position text ids.
    const char* resultFlowName = "";
    const char* speedwall = "";
    const char* storyCop = "";
    const char* storyRacer = "";
    uint32_t modeName = 0;
    uint32_t tierName = 0;
    uint32_t copResultsTitle = 0;
    uint32_t racerResultsTitle = 0;
    uint32_t finishedText = 0;
    uint32_t notFinishedText = 0;
};

struct ModeManager : LeastManager
{
    ModeManager() : LeastManager("Modes") {}
    void PreUpdate() { Record("PreUpdate"); }
    void PostUpdate() { Record("PostUpdate"); }
    void HandleMessage(NetworkMessage& message);
    void OnCompetitorAdded(int32_t competitor, int32_t player) { Record("OnCompetitorAdded", Pack(competitor, player)); }
    void OnCompetitorRemoved(int32_t competitor, int32_t player)
    {
        Record("OnCompetitorRemoved", Pack(competitor, player));
    }
    // The current mode's post-scene step (the object its eleventh operation answers).
    void RunCurrentModePostSceneStep() { Record("CurrentModePostSceneStep"); }
    // The current mode hears of a competitor whose car changed.
    void OnCompetitorCarChanged(int32_t competitor) { Record("CurrentModeCarChanged", uint64_t(int64_t(competitor))); }
    // The first mode object's handling of the runner's frame-count report.
    void HandleFrameReport(const void* command, uint32_t size)
    {
        (void)command;
        Record("FrameReport", size);
    }
    static uint64_t Pack(int32_t a, int32_t b) { return uint64_t(uint32_t(a)) << 32 | uint32_t(b); }

    int32_t currentModeIndex = -1;
    // The current mode's challenge settings: participation, whether it lets the challenge
    // messages of other machines set progress, and the two values a joining player is told.
    uint8_t participation = 0;
    uint8_t allowsChallengeSync = 1;
    int32_t modeValues[2] = {};
    // The game flow's race state: the challenges stand still while it is 0.
    uint32_t raceState = 1;
    ModeResultList results;
    // Whether the current mode decides if a hit may wreck, and its decision.
    uint8_t decidesWreck = 0;
    uint8_t wreckDecision = 0;
    CompetitorStatusTable statusTable;
    BustingManager busting;
    PursuitManager pursuit;
    WeaponsManager weapons;
};

// Two blend channels of the simulation time scale; the lower active value, at most 1.0, wins.
struct GameTimeScale
{
    struct Channel
    {
        uint8_t active = 0;
        uint8_t running = 0;
        float start = 1.0f;
        float target = 1.0f;
        float time = 0.0f;
        float rate = 0.0f;
        float value = 1.0f;
    };
    void Construct();
    // Starts the channel's blend from the current result to the target at the rate (per second;
    // 0 applies at once). A channel outside 0-1 is ignored.
    void Set(uint32_t channel, float target, float rate);
    // Advances the blends by dt and makes the result the smallest of 1.0 and the active values.
    void Recompute(float dt);

    Channel channels[2];
    float result = 1.0f;
};

struct WorldScriptManager : LeastManager
{
    static constexpr uint32_t kLoaded = 7;
    static constexpr uint32_t kUnloadIdle = 4;
    WorldScriptManager() : LeastManager("WorldScripts") {}
    void LoadStep()
    {
        Record("LoadStep");
        loadState = kLoaded;
    }
    void UnloadStep()
    {
        Record("UnloadStep");
        unloadState = kUnloadIdle;
    }
    void StartScripts(uint32_t id) { Record("StartScripts", id); }
    void StopScripts(uint32_t id) { Record("StopScripts", id); }
    uint32_t loadState = 0;
    uint32_t unloadState = kUnloadIdle;
};

// The world effects; they also keep the values game logic sets for world-object controllers.
struct WorldEffectManager : LeastManager
{
    WorldEffectManager() : LeastManager("WorldEffects") {}
    void HandleMessage(NetworkMessage& message);
    void OnCompetitorAdded(int32_t competitor) { Record("OnCompetitorAdded", uint64_t(int64_t(competitor))); }
    void OnCompetitorRemoved(int32_t competitor) { Record("OnCompetitorRemoved", uint64_t(int64_t(competitor))); }
    WorldObjectValueTable objectValues;
};

struct DrivingFactsManager : LeastManager
{
    DrivingFactsManager() : LeastManager("DrivingFacts") {}
    // Per competitor: its distance value.
    float distance[8] = {};
};

struct SynchronisedEventManager : LeastManager
{
    SynchronisedEventManager() : LeastManager("SynchronisedEvents") {}
    // The "Synchronised Event" message: its event word and its 64-bit time.
    void HandleMessage(NetworkMessage& message);
};

// Also the vehicle-reset planner the AI commands' step asks; the least version records the ask.
struct RoadResetManager : LeastManager, VehicleResetRequester
{
    RoadResetManager() : LeastManager("RoadResets") {}
    void ResetAlongRoad(int32_t competitor, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction,
                        float firstDistance, float secondDistance, uint32_t mode, uint32_t flags) override
    {
        (void)position;
        (void)direction;
        (void)firstDistance;
        (void)secondDistance;
        (void)mode;
        Record("ResetAlongRoad", uint64_t(uint32_t(competitor)) << 32 | flags);
    }
    void PostStep() { Record("PostStep"); }
    void ClearResetOnRoad(int32_t competitor)
    {
        Record("ClearResetOnRoad", uint64_t(int64_t(competitor)));
        if (competitor >= 0 && competitor < 8)
            resetting[competitor] = pending[competitor] = 0;
    }
    uint8_t resetting[8] = {};
    uint8_t pending[8] = {};
};

// A 12-byte record of the weapons state, by index.
struct WeaponsStateRecord
{
    uint32_t words[3] = {};
};

struct WeaponsState : LeastManager
{
    static constexpr uint32_t kRecords = 12;
    WeaponsState() : LeastManager("WeaponsState") {}
    WeaponsStateRecord records[kRecords];
};

struct CarSelectManager : LeastManager
{
    static constexpr uint32_t kShowing = 2;
    CarSelectManager() : LeastManager("CarSelect") {}
    void HandleMessage(NetworkMessage& message);
    void OnCompetitorAdded(int32_t competitor) { Record("OnCompetitorAdded", uint64_t(int64_t(competitor))); }
    void OnCompetitorRemoved(int32_t competitor) { Record("OnCompetitorRemoved", uint64_t(int64_t(competitor))); }
    uint32_t state = 0;
    uint8_t secondFlag = 0;
    // The controls its car gets while the screen shows, and where it spawns cars.
    CarControls controls;
    KoMathVPU::Vector4 spawnPosition = {};
    KoMathVPU::Vector4 spawnDirection = {};
};

struct ViewModelSet : LeastManager
{
    ViewModelSet() : LeastManager("ViewModels") {}
};

struct NitrousManager : LeastManager
{
    static constexpr uint32_t kStarted = 2;
    static constexpr uint32_t kLoaded = 3;
    NitrousManager() : LeastManager("Nitrous") {}
    void FirstStep()
    {
        Record("FirstStep");
        state = kStarted;
    }
    void LoadStep()
    {
        Record("LoadStep");
        loadState = kLoaded;
    }
    void OnCompetitorAdded(int32_t competitor) { Record("OnCompetitorAdded", uint64_t(int64_t(competitor))); }
    void OnCompetitorRemoved(int32_t competitor) { Record("OnCompetitorRemoved", uint64_t(int64_t(competitor))); }
    // A forced boost wins, else an override (> 0 on, < 0 off), else the boosting flag.
    bool IsBoosting(int32_t competitor) const
    {
        if (competitor < 0 || competitor >= 8)
            return false;
        if (forced[competitor] != 0)
            return true;
        if (override[competitor] != 0)
            return override[competitor] > 0;
        return boosting[competitor] != 0;
    }
    // The competitor's boost starts.
    void SwitchOn(int32_t competitor)
    {
        if (competitor >= 0 && competitor < 8)
            boosting[competitor] = 1;
    }
    uint32_t state = 0;
    uint32_t loadState = 0;
    uint8_t forced[8] = {};
    int8_t override[8] = {};
    uint8_t boosting[8] = {};
    float amount[8] = {};
};

class PathAnimation;

struct CutsceneManager : LeastManager
{
    static constexpr uint32_t kPlayingState = 3;
    CutsceneManager() : LeastManager("Cutscenes") {}
    void PostSceneUpdate() { Record("PostSceneUpdate"); }
    uint32_t state = 0;
    // The actors it drives.
    uint32_t entryCount = 0;
    uint8_t playing = 0;
    KoMathVPU::Matrix44 matrix = {};
    // The competitor whose car the running cutscene drives (-1 none), and its controls.
    int32_t drivenCompetitor = -1;
    CarControls drivenControls;
    // The objects the cutscene moves: a matrix, the path animation playing on it and its time.
    struct Object
    {
        KoMathVPU::Matrix44 matrix = {};
        const PathAnimation* animation = nullptr;
        float time = 0.0f;
    };
    static constexpr uint32_t kObjects = 24;
    Object objects[kObjects] = {};
    uint32_t objectCount = 0;
    // Null past the objects held.
    const Object* GetObject(uint32_t index) const { return index < objectCount && index < kObjects ? &objects[index] : nullptr; }
    bool DrivesCompetitor(int32_t competitor) const
    {
        return state == kPlayingState && competitor >= 0 && drivenCompetitor == competitor;
    }
};

struct UnlockManager : LeastManager
{
    static constexpr uint32_t kListCapacity = 32;
    UnlockManager() : LeastManager("Unlocks") {}
    uint32_t list[kListCapacity] = {};
    uint32_t listCount = 0;
};

struct LobbyManager : LeastManager
{
    LobbyManager() : LeastManager("Lobby") {}
    void HandleMessage(NetworkMessage& message);
    void OnCompetitorAdded(int32_t competitor) { Record("OnCompetitorAdded", uint64_t(int64_t(competitor))); }
};

// Save games and the profile; lives with the player services when it lands. It also stands for
// the page runner it holds: the pending UI values hand their page values to it.
struct SaveGameInterface : LeastManager, PageValueSink
{
    static constexpr uint32_t kProfileSettings = 32;
    SaveGameInterface() : LeastManager("SaveGame") {}
    // Settings outside the table are dropped.
    void SetProfileSetting(uint32_t setting, uint8_t value)
    {
        Record("SetProfileSetting", uint64_t(setting) << 8 | value);
        if (setting < kProfileSettings)
            profileSettings[setting] = value;
    }
    void SetPageValue(const char* name, const char* value) override
    {
        (void)value;
        Record(name);
    }
    uint8_t profileAccess[2] = {};
    uint8_t profileSettings[kProfileSettings] = {};
    // The page runner it holds for the UI.
    void* pageRunner = nullptr;
};

// The UI sound requests game logic makes (the requests of the UI managers, built with them).
// Least version: requests are numbered from 1 and recorded; tests steer refusals and playing.
struct UISoundRequestManager
{
    // The audio module's speech channel.
    static constexpr uint32_t kSpeechChannel = 2;
    static constexpr int32_t kNoHandle = 0x7FFFFFFF;
    static constexpr uint32_t kRecent = 16;
    struct Request
    {
        const char* requester = nullptr;
        uint64_t sound = 0;
        int32_t priority[2] = {};
        uint32_t channel = 0;
        uint8_t positioned = 0;
        KoMathVPU::Vector4 position = {};
        float volume = 0.0f;
        uint32_t line = 0;
        uint32_t mode = 0;
    };
    // False and the invalid handle when refused.
    bool RequestSound(int32_t& handle, const char* requester, uint64_t sound, int32_t firstPriority,
                      int32_t secondPriority, uint32_t channel, const KoMathVPU::Vector4* where, float volume,
                      uint32_t line, uint32_t mode)
    {
        if (refuse != 0)
        {
            handle = kNoHandle;
            return false;
        }
        Request& r = recent[requestCount % kRecent];
        r = Request{requester, sound, {firstPriority, secondPriority}, channel, uint8_t(where != nullptr ? 1 : 0),
                    where != nullptr ? *where : KoMathVPU::Vector4{}, volume, line, mode};
        ++requestCount;
        handle = int32_t(requestCount);
        playing = handle;
        ManagerCallLog::Record("SoundRequests", "RequestSound", sound << 8 | line);
        return true;
    }
    void StopSound(int32_t handle)
    {
        ManagerCallLog::Record("SoundRequests", "StopSound", uint64_t(uint32_t(handle)));
        ++stops;
        if (handle == playing)
            playing = kNoHandle;
    }
    bool IsPlaying(int32_t handle) const { return handle != kNoHandle && handle == playing; }
    void SetPosition(int32_t handle, const KoMathVPU::Vector4& where)
    {
        if (handle == playing)
            lastPosition = where;
        ++moves;
    }
    const Request& Last() const { return recent[(requestCount + kRecent - 1) % kRecent]; }

    Request recent[kRecent];
    uint32_t requestCount = 0;
    uint32_t stops = 0;
    uint32_t moves = 0;
    // Knobs: the one request still sounding, and refusing every request.
    int32_t playing = kNoHandle;
    uint8_t refuse = 0;
    KoMathVPU::Vector4 lastPosition = {};
};

// The race-car interface the module holds (its queries and posts are the namespace's free
// functions): its step is empty; the two flags game logic keeps per race car wait for the code
// that sets them.
namespace RaceCarInterface
{
struct ModuleMember : LeastManager
{
    ModuleMember() : LeastManager("RaceCarInterface") {}
    void Step() { Record("Step"); }
    // A car with the first set and the second clear drops its third state bit.
    uint8_t carFlags[8][2] = {};
};
} // namespace RaceCarInterface

// The loading screens of the game-side UI: the reasons it shows for and the layout chosen.
struct LoadingScreenManager
{
    static constexpr uint32_t kGameLogicLoad = 8;
    void ShowRandomLoadingScreen(uint32_t reason)
    {
        ManagerCallLog::Record("LoadingScreens", "ShowRandomLoadingScreen", reason);
        if (reason < 32)
            reasonFlags |= 1u << reason;
        showing = showsAtOnce;
    }
    bool IsLoadingScreenShowing() const { return showing != 0; }
    bool IsReasonMarked(uint32_t reason) const { return reason < 32 && (reasonFlags >> reason & 1u) != 0; }

    uint32_t reasonFlags = 0;
    uint32_t chosenLayout = 0;
    uint8_t showing = 0;
    // Knob: a request shows the screen at once.
    uint8_t showsAtOnce = 1;
};

struct GameUISystem : LeastManager
{
    GameUISystem() : LeastManager("UISystem") {}
    void UpdateStepOne() { Record("UpdateStepOne"); }
    void UpdateStepTwo() { Record("UpdateStepTwo"); }
    void UpdateWithModule() { Record("UpdateWithModule"); }
    // A "Notifications" queue entry: the least version counts them.
    void PushNotification(const char* definition) { Record(definition, ++notifications); }
    LoadingScreenManager loadingScreens;
    UISoundRequestManager soundRequests;
    uint32_t notifications = 0;
    uint32_t flags = 0;

    // What the UI module reads of the managers. Least version: plain values the managers (and
    // tests) set; the managers' own code answers these when it lands.
    static constexpr uint32_t kElementSlots = 470;
    static constexpr uint32_t kFontRecords = 16;
    const UIElementDescription* GetElementDescription(uint32_t slot) const
    {
        return slot < kElementSlots ? elementDescriptions[slot] : nullptr;
    }
    bool IsLoadingScreenActive() const { return loadingScreens.IsLoadingScreenShowing(); }
    // The current page's "postfx" object: whether there is one, its 13 floats, handle words and
    // intensity.
    bool PageHasPostFx() const { return pagePostFx.present != 0; }
    // The current UI camera, or null; the default one; the scene camera.
    const RenderCamera* GetCurrentCamera() const { return currentCamera; }
    const RenderCamera* GetDefaultCamera() const { return defaultCamera; }
    const RenderCamera* GetSceneCamera() const { return sceneCamera; }
    struct PagePostFxObject
    {
        uint8_t present = 0;
        uint32_t handle[2] = {};
        float intensity = 0.0f;
        float parameters[13] = {};
    } pagePostFx;
    const UIElementDescription* elementDescriptions[kElementSlots] = {};
    const RenderCamera* currentCamera = nullptr;
    const RenderCamera* defaultCamera = nullptr;
    const RenderCamera* sceneCamera = nullptr;
    float fieldOfViewScale = 1.0f;
    uint8_t cameraLetterbox = 0;
    uint8_t pageDrawsOwnBackground = 0;
    uint32_t overlayQueueCounts[2] = {};
    // The managers' font records: a font id each.
    uint32_t fontCount = 0;
    uint32_t fontIds[kFontRecords] = {};
    uint8_t moviePause = 0;
    // The song manager has nothing to play.
    uint8_t musicIdle = 0;
};

struct PhotoRequestManager : LeastManager
{
    PhotoRequestManager() : LeastManager("PhotoRequests") {}
    bool Start()
    {
        Record("Start");
        return ready != 0;
    }
    void PostVisibilityProbes() { Record("PostVisibilityProbes"); }
    void CollectSubjects() { Record("CollectSubjects"); }
    // Set while it wants the runner's after-loop pass.
    uint8_t wantsAfterLoopPass = 0;
};

// The event's target checkpoint (a virtual object in its own code).
struct TargetCheckpoint : LeastManager
{
    TargetCheckpoint() : LeastManager("TargetCheckpoint") {}
    void Init(void* module)
    {
        (void)module;
        Record("Init");
    }
    void HandleMessage(NetworkMessage& message);
    uint8_t active = 0;
    float value = 0.0f;
    float distance = 0.0f;
};

struct ViewModelBindings : LeastManager
{
    ViewModelBindings() : LeastManager("ViewModelBindings") {}
    void Initialise() { Record("Initialise"); }
};
