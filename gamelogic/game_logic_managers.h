#pragma once
// Least versions of the managers the game-logic module holds by value: each records the calls
// the module makes on it (construction, readiness, updates, shutdown, release) and keeps the few
// values the published state's queries read. Each is replaced when its own code lands. Tests
// steer readiness and shutdown through the public knobs.
#include <cstdint>

#include "app/modules/manager_call_log.h"
#include "core/math/vector.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/world/world_scripts.h"
#include "gamelogic/weapon_data.h"
#include "gamelogic/world_object_value_table.h"
#include "racecar/car_controls.h"
#include "resource/loader/resource_handle.h"
#include "ui/viewmodels/managers/car_select_manager.h"
#include "ui/viewmodels/managers/cutscene_manager.h"
#include "ui/viewmodels/managers/content_reporting_manager.h"
#include "ui/viewmodels/managers/image_memory_arbitrator.h"
#include "ui/viewmodels/managers/lobby_manager.h"

struct RenderCamera;
class SaveGameInterface;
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

DOV_LEAST_MANAGER(PlayerListManager, "PlayerList");
DOV_LEAST_MANAGER(GameplayTableHolder, "GameplayTables");
DOV_LEAST_MANAGER(RoadReverbManager, "RoadReverb");
DOV_LEAST_MANAGER(EventLoadState, "EventLoadState");
#undef DOV_LEAST_MANAGER

// The event's data loader: the current event's data reference (the null handle without an
// event).
struct EventDataLoader : LeastManager
{
    EventDataLoader() : LeastManager("EventData") {}
    bool HasCurrentEvent() const { return !currentEvent.IsNull(); }
    DovResource::THandle currentEvent = {};
};

struct WorldScriptManager : LeastManager
{
    static constexpr uint32_t kLoaded = 7;
    static constexpr uint32_t kUnloadIdle = 4;
    WorldScriptManager() : LeastManager("WorldScripts") {}
    // Loaded once the world-script runner is (it waits for the script host).
    void LoadStep()
    {
        Record("LoadStep");
        if (runner.Load())
            loadState = kLoaded;
    }
    void UnloadStep()
    {
        Record("UnloadStep");
        runner.Unload();
        unloadState = kUnloadIdle;
    }
    void Update()
    {
        Record("Update");
        runner.Update();
    }
    // Command 3: the placement streamed in (its instances activated) or out (stopped).
    void StartScripts(uint32_t id)
    {
        Record("StartScripts", id);
        runner.OnPlacementLoaded(int32_t(id));
    }
    void StopScripts(uint32_t id)
    {
        Record("StopScripts", id);
        runner.OnPlacementUnloaded(int32_t(id));
    }
    WorldScriptRunner runner;
    uint32_t loadState = 0;
    uint32_t unloadState = kUnloadIdle;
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

// The UI's page values go to the page runner the save-game block holds: its session texts. The
// runner lives above this header's readers, so the module installs the call that reaches it.
struct PageRunnerValues final : PageValueSink
{
    void SetPageValue(const char* name, const char* value) override
    {
        if (set != nullptr)
            set(pages, name, value);
    }
    void (*set)(void* pages, const char* name, const char* value) = nullptr;
    void* pages = nullptr;
};

// The options screens as the game flow ends them. Least version: the screen's name is kept.
struct OptionsViewModel : LeastManager
{
    OptionsViewModel() : LeastManager("Options") {}
    void EndScreen(const char* screen)
    {
        Record("EndScreen");
        lastEndedScreen = screen;
    }
    const char* lastEndedScreen = nullptr;
    // The profile's picture setting as a factor: the graphics page keeps s in 0..18 for the factor
    // 1.0 + s x 0.01, and the profile's load converts it the same way.
    static float BrightnessFromSetting(uint8_t setting) { return 1.0f + float(setting) * 0.01f; }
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


class UIMaterialTable;
class UITextStyleSource;

// What is left of the game-side UI beside the UI managers block (which the module drives): the
// values the UI module reads, until they move onto the block.
struct GameUISystem : LeastManager
{
    GameUISystem() : LeastManager("UISystem") {}
    OptionsViewModel options;
    // A feedback sequence (started by the script function "StartFeedbackSequence") is running.
    uint8_t feedbackSequenceRunning = 0;
    uint32_t flags = 0;

    // What the UI module reads of the managers. Least version: plain values the managers (and
    // tests) set; the managers' own code answers these when it lands.
    static constexpr uint32_t kElementSlots = 470;
    static constexpr uint32_t kFontRecords = 16;
    const UIElementDescription* GetElementDescription(uint32_t slot) const
    {
        return slot < kElementSlots ? elementDescriptions[slot] : nullptr;
    }
    // The UI managers' loading layout is shown: the module sets it after every update of the block.
    bool IsLoadingScreenActive() const { return loadingScreenShowing != 0; }
    uint8_t loadingScreenShowing = 0;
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
    // The UI materials by id (null: none loaded).
    const UIMaterialTable* materials = nullptr;
    // Where text styles are filled from their data instances (null: none).
    const UITextStyleSource* textStyles = nullptr;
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

struct ViewModelBindings : LeastManager
{
    ViewModelBindings() : LeastManager("ViewModelBindings") {}
    void Initialise() { Record("Initialise"); }
};
