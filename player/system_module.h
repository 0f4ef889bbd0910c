#pragma once
// The system module, first of the application's modules: the game and simulation clocks, the
// pause reasons, the network time sync to an online game's host, the SKU record and language,
// the system and game error texts, the text-entry keyboard, the hardware survey and the session
// telemetry. Other code reaches it through its published handle (bound for scripts and the UI as
// "SystemModuleState", root object "System") and its command inbox. Main thread only.
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_command_header.h"
#include "core/time/game_clock.h"
#include "player/sku_selection.h"
#include "player/system/hardware_survey.h"
#include "player/system/network_time_sync.h"
#include "player/system/system_module_links.h"
#include "player/system/virtual_keyboard.h"

class ConfigFile;
struct ModuleHandle;
struct NetworkModuleInput;
struct NetworkModuleState;
namespace DovBinding
{
class BindingManager;
}

// The system module's inbox: 64 commands and 8 KB of data.
using SystemInbox = ModuleCommandBufferStorage<64, 8192>;

class SystemModule
{
public:
    static constexpr uint32_t kFrameRate = 60;
    static constexpr uint32_t kReady = 6;
    static constexpr uint32_t kTelemetryIdle = 9;
    static constexpr uint32_t kNoError = 0;
    static constexpr uint32_t kDefaultErrorDetail = 6;
    // The pause reason game logic holds while a world loads: the world keeps streaming under it
    // and game logic lifts it once the world is ready.
    static constexpr uint32_t kLoadingPauseReason = 3;

    // Clocks at 1/60 s and running, nothing set, the hardware surveyed.
    void Construct(ConfigFile* gameConfig, const HardwareSurveySource& survey = HardwareSurveySource());
    // The start-up states in turn; true once ready. A state that cannot finish yet is tried again
    // on the next call.
    bool Initialise();
    // The first update step: keyboard result emptied, inbox drained, a telemetry step, the
    // keyboard, and the SKU requests taken over.
    void UpdateInbox();
    // The second: time-sync messages, the simulation clock's scale from game logic, both clocks
    // ticked (game first), the time sync. `now` is the simulation time the runner expects after
    // this frame.
    void UpdateTime(uint64_t now);
    // The session's length in whole seconds, reported once when closing starts.
    void SendSessionEnd();
    bool ReleaseStep();
    void Release();

    // The effects of commands 0 and 1: an online game cannot be paused; the simulation clock
    // runs again when the last reason goes.
    void AddPauseReason(uint32_t reasonBit);
    void RemovePauseReason(uint32_t reasonBit);

    GameClock* GetGameClock() { return &gameClock; }
    const GameClock* GetGameClock() const { return &gameClock; }
    GameClock* GetSimClock() { return &simClock; }
    const GameClock* GetSimClock() const { return &simClock; }
    uint32_t GetFrameRate() const { return frameRate; }
    bool IsPausedFor(uint32_t reasonBit) const { return reasonBit < 32 && ((pauseReasons >> reasonBit) & 1u) != 0; }
    bool IsNetworkTimeSyncing() const { return timeSync.state == NetworkTimeSync::kSyncing; }
    bool IsNetworkTimeSynced() const { return timeSync.state == NetworkTimeSync::kSynced; }
    // Time stamps shared with peers: this machine's time less the offset to the host, and back.
    // Microseconds, wrapping like the clocks.
    void LocalToSyncedTime(uint64_t& out, uint64_t time) const { out = time - uint64_t(timeSync.offset); }
    void SyncedToLocalTime(uint64_t& out, uint64_t time) const { out = time + uint64_t(timeSync.offset); }
    uint32_t GetLanguage() const { return language; }
    // The language setting the UI matches against its configuration's language table; until the
    // settings are held by a module it is the game's language.
    uint32_t GetLanguageSetting() const { return language; }
    uint32_t GetSkuLanguage() const { return skuSelection.currentLanguage; }
    uint32_t GetSkuRegion() const { return skuSelection.currentRegion; }
    bool HasSku() const
    {
        return skuSelection.currentLanguage != SkuSelection::kNoLanguage &&
               skuSelection.currentRegion != SkuSelection::kNoRegion;
    }
    bool IsSkuLanguageInRange() const
    {
        return skuSelection.currentLanguage >= 7 && skuSelection.currentLanguage <= 12;
    }
    // True when the hash is the text hash of the current region's name; false without a SKU
    // and for the worldwide region.
    bool IsSku(uint32_t hash) const;
    uint32_t GetSystemError() const { return systemError; }
    uint32_t GetGameError() const { return gameError; }
    uint8_t GetErrorFlag() const { return errorFlag; }
    // Set by command 10.
    bool IsRebootRequested() const { return rebootRequested != 0; }
    const char16_t* GetKeyboardText() const { return keyboard.enteredText; }
    uint32_t GetKeyboardState() const { return keyboard.entryState; }
    ConfigFile* GetGameConfig() const { return gameConfig; }
    // What the keyboard reads this frame: the game clock, game logic's hold, the local player's
    // enter and cancel actions and the text events.
    VirtualKeyboardFrame KeyboardFrame() const;
    bool IsReady() const { return startupState == kReady; }
    void ClearErrors();
    const HardwareSurvey& GetHardwareSurvey() const { return survey; }

    // "SystemModuleState" with "Error", "GameError" and "IsSku", and the root object "System"
    // bound to the handle. False when a registration failed.
    static bool RegisterWithBindingManager(DovBinding::BindingManager& manager, ModuleHandle* handle);

    uint32_t startupState = 0;
    uint32_t releaseState = 4;
    uint32_t frameRate = kFrameRate;
    GameClock gameClock;
    GameClock simClock;
    NetworkTimeSync timeSync;
    uint32_t pauseReasons = 0;
    VirtualKeyboard keyboard;
    SkuSelection skuSelection;
    uint32_t language = SkuSelection::kNoLanguage;
    // A keyboard result lives for one frame.
    ModuleCommandBufferStorage<1, 64> keyboardResult;
    uint32_t systemError = kNoError;
    uint32_t errorDetail = kDefaultErrorDetail;
    uint8_t errorFlag = 0;
    uint32_t gameError = kNoError;
    uint8_t rebootRequested = 0;
    // Command 11's byte: the player confirmed a profile.
    uint8_t profileSelected = 0;
    ConfigFile* gameConfig = nullptr;
    HardwareSurvey survey;
    uint64_t sessionStart = 0;
    uint32_t telemetryStep = kTelemetryIdle;
    // Installed by the application.
    SystemModuleLinks links;

private:
    void ProcessInbox();
    void RunCommand(uint32_t id, const void* data, uint32_t size);
    void ProcessNetworkMessages(uint64_t now);
    void SendSessionTelemetryStep();
    NetworkTimeSync::Network TimeSyncNetwork() const;
};

// The system module's inbox commands: the command id, the zero word, then the payload.
enum SystemCommandId : uint32_t
{
    kSystemAddPauseReason = 0,
    kSystemRemovePauseReason = 1,
    kSystemHideVirtualKeyboard = 2,
    kSystemShowVirtualKeyboard = 3,
    kSystemNoEffect = 4,
    kSystemStartNetworkTimeSync = 5,
    kSystemSetSystemError = 6,
    kSystemClearSystemError = 7,
    kSystemSetGameError = 8,
    kSystemClearGameError = 9,
    kSystemRequestReboot = 10,
    kSystemProfileSelected = 11,
    kSystemSetSkuLanguage = 12,
    kSystemStartSessionTelemetry = 13,
    // The game-logic posters' names.
    kSystemPause = kSystemAddPauseReason,
    kSystemResume = kSystemRemovePauseReason,
    kSystemCommand2 = kSystemHideVirtualKeyboard,
    kSystemCommand4 = kSystemNoEffect,
};

// 2, 4, 5, 7, 9, 10 and 13: the head alone.
struct SystemPlainCommand
{
    ModuleCommandHeader header;
};

// 0 and 1: the pause reason bit.
struct SystemPauseCommand
{
    ModuleCommandHeader header;
    uint32_t reason;
};

// 3: the initial text, title and description (each terminated within its room), the maximum
// length and the mode.
struct SystemVirtualKeyboardCommand
{
    static constexpr uint32_t kFirstUnits = 512;
    static constexpr uint32_t kSecondUnits = 128;
    static constexpr uint32_t kThirdUnits = 256;
    ModuleCommandHeader header;
    char16_t first[kFirstUnits];
    char16_t second[kSecondUnits];
    char16_t third[kThirdUnits];
    uint32_t word;
    uint8_t flag;
};

// 6: the error text id, its detail and the flag.
struct SystemErrorCommand
{
    ModuleCommandHeader header;
    uint32_t errorTextId;
    uint32_t detail;
    uint8_t flag;
};

// 8 (the game error's text id) and 12 (the language id).
struct SystemValueCommand
{
    ModuleCommandHeader header;
    uint32_t value;
};

// 11: the profile confirmation's "profile selected" byte, stored as it comes.
struct SystemByteCommand
{
    ModuleCommandHeader header;
    uint8_t value;
};

static_assert(offsetof(SystemPauseCommand, reason) == 16);
static_assert(offsetof(SystemByteCommand, value) == 16);
static_assert(offsetof(SystemErrorCommand, detail) == 20 && offsetof(SystemErrorCommand, flag) == 24);
static_assert(offsetof(SystemValueCommand, value) == 16);
static_assert(offsetof(SystemVirtualKeyboardCommand, second) == 16 + 1024 &&
              offsetof(SystemVirtualKeyboardCommand, third) == 16 + 1280 &&
              offsetof(SystemVirtualKeyboardCommand, word) == 16 + 1792);
