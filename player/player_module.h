#pragma once
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"

namespace VX::Player
{
// A player of this machine: the competitor it drives and the controller slot it reads.
struct LocalPlayer
{
    uint8_t active = 0;
    int32_t competitor = -1;
    uint32_t controller = 0;
};

// Least version of the players module: its lifecycle, its three update steps and the local
// player record.
class PlayerModule : public ModuleStandIn
{
public:
    PlayerModule() : ModuleStandIn("Player", 1) {}

    void Construct()
    {
        Log("Construct");
        localPlayer = LocalPlayer();
    }
    // The local player of that index; null for any but 0.
    const LocalPlayer* GetLocalPlayer(int32_t index) const { return index == 0 ? &localPlayer : nullptr; }
    LocalPlayer localPlayer;

    bool Prepare() { return StandInPrepare(); }
    void UpdateEvents() { Log("UpdateEvents"); }
    void UpdateCommands() { Log("UpdateCommands"); }
    void UpdatePlayers() { Log("UpdatePlayers"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }
};

using PlayerInbox = ModuleCommandBufferStorage<1024, 32768>;
} // namespace VX::Player
