#pragma once
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_command_header.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_stand_in.h"

#include <cstddef>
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
    // Drains the inbox: command 0 binds the local player to a controller, 2 removes the player of
    // a slot, 6 forgets the accepted invite; the others wait for the module itself.
    inline void UpdateCommands();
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
    // A game invite the player accepted, and its game.
    uint8_t acceptedInvite = 0;
    uint64_t acceptedInviteGameId = 0;
    bool HasAcceptedInvite() const { return acceptedInvite != 0; }
};

using PlayerInbox = ModuleCommandBufferStorage<1024, 32768>;

// The player module's inbox commands. A 64-bit id travels as two words, low first, at an 8-byte
// aligned place; a 20-character text is not terminated when it fills all 20.
enum PlayerCommandId : uint32_t
{
    kPlayerBind = 0,
    kPlayerRemove = 2,
    kPlayerSetCompetitor = 5,
    kPlayerCommand6 = 6,
    kPlayerCommand7 = 7,
    kPlayerCommand8 = 8,
    kPlayerStartFriendRequest = 9,
    kPlayerStartGameInvite = 11,
    kPlayerFriendRequestDecision = 12,
    kPlayerGameInviteDecision = 13,
    kPlayerRemoveFriend = 14,
    kPlayerLookupUser = 15,
    kPlayerCommand16 = 16,
    kPlayerCommand17 = 17,
};

// 6, 7, 8: the head alone.
struct PlayerPlainCommand
{
    ModuleCommandHeader header;
};

// 0 (two words), 2 (slot, reason) and 5 (slot, competitor).
struct PlayerTwoWordCommand
{
    ModuleCommandHeader header;
    uint32_t first;
    uint32_t second;
};

// 9 and 15.
struct PlayerTextCommand
{
    static constexpr uint32_t kTextBytes = 20;
    ModuleCommandHeader header;
    char text[kTextBytes];
};

// 11, 14, 16 and 17.
struct PlayerIdCommand
{
    ModuleCommandHeader header;
    alignas(8) uint32_t id[2];
};

// 12 and 13: an id and the decision.
struct PlayerIdDecisionCommand
{
    ModuleCommandHeader header;
    alignas(8) uint32_t id[2];
    uint8_t decision;
};

inline void PlayerModule::UpdateCommands()
{
    Log("UpdateCommands");
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::Player);
    if (inbox == nullptr)
        return;
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Player);
    uint8_t flags = handle != nullptr ? handle->flags : 0;
    inbox->Drain(flags,
                 [this](uint32_t id, const void* data, uint32_t size)
                 {
                     const auto* words = CommandAs<PlayerTwoWordCommand>(data, size);
                     if (id == kPlayerBind && words != nullptr && words->first == 0)
                     {
                         localPlayer.active = 1;
                         localPlayer.controller = words->second;
                     }
                     else if (id == kPlayerRemove && words != nullptr)
                         RemovePlayer(words->first);
                     else if (id == kPlayerCommand6)
                     {
                         acceptedInvite = 0;
                         acceptedInviteGameId = 0;
                     }
                 });
    if (handle != nullptr)
        handle->flags = flags;
}

static_assert(offsetof(PlayerTwoWordCommand, first) == 16 && offsetof(PlayerTwoWordCommand, second) == 20);
static_assert(offsetof(PlayerTextCommand, text) == 16);
static_assert(offsetof(PlayerIdCommand, id) == 16);
static_assert(offsetof(PlayerIdDecisionCommand, id) == 16 && offsetof(PlayerIdDecisionCommand, decision) == 24 &&
              sizeof(PlayerIdDecisionCommand) == 32);
} // namespace VX::Player
