#pragma once
#include <cstdint>

#include "app/modules/module_command_buffer.h"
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
    uint32_t sessionEndReports = 0;
    SkuSelection skuSelection;

private:
    ConfigFile* m_settings = nullptr;
};

using SystemInbox = ModuleCommandBufferStorage<64, 8192>;
