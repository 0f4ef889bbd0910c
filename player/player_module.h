#pragma once
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"

#include <cstdint>

namespace VX::Player
{
// A player of this machine: the competitor it drives and the controller slot it reads.
struct LocalPlayer
{
    uint8_t active = 0;
    int32_t competitor = -1;
    uint32_t controller = 0;
};

// A player of the session's table: its competitor and its state word (1: in the race, and
// told when the camera target changes).
struct Player
{
    int32_t competitor = -1;
    uint32_t state = 0;
};

// Least version of the players module's lifecycle and its three update steps, with the 8-slot
// player table the race cars and the damage tracking read and the local player record.
class PlayerModule : public ModuleStandIn
{
public:
    static constexpr uint32_t kPlayerSlots = 8;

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

    bool HasPlayer(uint32_t slot) const { return slot < kPlayerSlots && present[slot] != 0; }
    // Null for an empty slot or one out of range.
    const Player* GetPlayer(uint32_t slot) const { return HasPlayer(slot) ? &players[slot] : nullptr; }
    void SetPlayer(uint32_t slot, const Player& player)
    {
        if (slot >= kPlayerSlots)
            return;
        players[slot] = player;
        present[slot] = 1;
    }
    void RemovePlayer(uint32_t slot)
    {
        if (slot < kPlayerSlots)
            present[slot] = 0;
    }

    Player players[kPlayerSlots];
    uint8_t present[kPlayerSlots] = {};
};

using PlayerInbox = ModuleCommandBufferStorage<1024, 32768>;
} // namespace VX::Player
