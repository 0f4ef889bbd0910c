#pragma once
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_command_header.h"
#include "app/modules/module_stand_in.h"
#include "core/time/game_clock.h"
#include "player/sku_selection.h"

class ConfigFile;

// Least version of the system module: the settings, the two frame clocks with their pause
// reasons, the ready poll, the clock step and the play-time report the runner relies on.
class SystemModule : public ModuleStandIn
{
public:
    SystemModule() : ModuleStandIn("System", 1) { skuSelection.Init(); }

    // Both clocks step 1/60 s and run from here on.
    void Construct(ConfigFile* settings);
    // The ready poll, repeated until true (preparePendingCalls steers it).
    bool Initialise();
    void UpdateInbox() { Log("UpdateInbox"); }
    // Ticks the game clock, then the simulation clock; `now` is where the runner wants the
    // simulation clock after this frame.
    void UpdateTime(uint64_t now);
    // The play time in whole seconds, sent when closing starts.
    void SendSessionEnd();
    bool ReleaseStep() { return StandInShutdown("ReleaseStep"); }
    void Release() { Log("Release"); }

    GameClock* GetGameClock() { return &gameClock; }
    GameClock* GetSimClock() { return &simClock; }
    ConfigFile* GetGameConfig() const { return m_settings; }
    void PauseClock(uint32_t reasonBit);
    void ResumeClock(uint32_t reasonBit);
    // One bit of the state flag word (the world asks for bit 3).
    bool TestStateFlag(uint32_t bit) const { return bit < 32 && (stateFlags >> bit) & 1u; }
    bool IsPausedFor(uint32_t reasonBit) const { return reasonBit < 32 && (pauseReasons >> reasonBit) & 1u; }

    // Time stamps shared with peers: this machine's clock less the session's network offset, and
    // back. Microseconds, wrapping like the clocks do.
    void SyncedToLocalTime(uint64_t& out, uint64_t time) const { out = time - uint64_t(networkTimeOffset); }
    void LocalToSyncedTime(uint64_t& out, uint64_t time) const { out = time + uint64_t(networkTimeOffset); }

    GameClock gameClock;
    GameClock simClock;
    int64_t networkTimeOffset = 0;
    uint32_t pauseReasons = 0;
    uint32_t stateFlags = 0;
    // The module's state value, which the virtual-keyboard and sign-in steps test.
    uint32_t systemState = 0;
    uint32_t sessionEndReports = 0;
    SkuSelection skuSelection;

private:
    ConfigFile* m_settings = nullptr;
};

using SystemInbox = ModuleCommandBufferStorage<64, 8192>;

// The system module's inbox commands.
enum SystemCommandId : uint32_t
{
    kSystemPause = 0,
    kSystemResume = 1,
    kSystemCommand2 = 2,
    kSystemShowVirtualKeyboard = 3,
    kSystemCommand4 = 4,
};

// 2 and 4: the head alone.
struct SystemPlainCommand
{
    ModuleCommandHeader header;
};

// 0 and 1: the pause reason (2 or 3) set or cleared.
struct SystemPauseCommand
{
    ModuleCommandHeader header;
    uint32_t reason;
};

// 3: the keyboard's three texts (each terminated within its room), a word and a byte.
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

static_assert(offsetof(SystemPauseCommand, reason) == 16);
static_assert(offsetof(SystemVirtualKeyboardCommand, second) == 16 + 1024 &&
              offsetof(SystemVirtualKeyboardCommand, third) == 16 + 1280 &&
              offsetof(SystemVirtualKeyboardCommand, word) == 16 + 1792);
