#pragma once
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_command_header.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_stand_in.h"
#include "network/friends_list.h"
#include "network/network_module.h"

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
    static constexpr uint32_t kNameUnits = 32;
    int32_t competitor = -1;
    uint32_t state = 0;
    // The player's name, terminated within its room.
    char16_t name[kNameUnits] = {};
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
        friendsList.Construct(this);
        invites.Construct();
        events.Construct(this);
        events.AddListener(&friendsList);
        events.AddListener(&invites);
    }
    // The local player of that index; null for any but 0.
    const LocalPlayer* GetLocalPlayer(int32_t index) const { return index == 0 ? &localPlayer : nullptr; }
    LocalPlayer localPlayer;

    bool Prepare() { return StandInPrepare(); }
    // The online event subscriptions, then the friends list and the invite action.
    void UpdateEvents()
    {
        Log("UpdateEvents");
        if (const NetworkModuleState* network = Network())
        {
            events.Update(*network);
            friendsList.Update(*network);
        }
        invites.Update();
    }
    // Drains the inbox: command 0 binds the local player to a controller, 2 removes the player of
    // a slot, 6 forgets the accepted invite, 9 and 11 to 15 start the friend and invite actions;
    // the others wait for the module itself.
    inline void UpdateCommands();
    inline void RunFriendCommand(uint32_t id, const void* data, uint32_t size);
    void UpdatePlayers() { Log("UpdatePlayers"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release()
    {
        Log("Release");
        events.Release();
        invites.Release();
        friendsList.Release();
    }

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
    // The game of the game invite the player accepted (the invite itself is the invite manager's).
    uint64_t acceptedInviteGameId = 0;
    bool HasAcceptedInvite() const { return invites.HasAcceptedInvite(); }

    FriendsListPC friendsList;
    GameInviteManager invites;
    OnlineEventHub events;

    // The published network state; null while there is no network module.
    static const NetworkModuleState* Network()
    {
        const auto* state =
            static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
        return state != nullptr && state->module != nullptr ? state : nullptr;
    }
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
                         invites.ClearAcceptedInvite();
                         acceptedInviteGameId = 0;
                     }
                     else
                         RunFriendCommand(id, data, size);
                 });
    if (handle != nullptr)
        handle->flags = flags;
}

inline void PlayerModule::RunFriendCommand(uint32_t id, const void* data, uint32_t size)
{
    const NetworkModuleState* network = Network();
    if (network == nullptr)
        return;
    auto idOf = [](const uint32_t (&words)[2]) { return uint64_t(words[1]) << 32 | words[0]; };
    if (id == kPlayerStartFriendRequest || id == kPlayerLookupUser)
    {
        const auto* c = CommandAs<PlayerTextCommand>(data, size);
        if (c == nullptr)
            return;
        // The 20 bytes are not terminated when the name fills them.
        char name[kPersonaNameBytes];
        CopyPersonaName(name, c->text);
        if (id == kPlayerStartFriendRequest)
            friendsList.SendFriendRequest(*network, name);
        else
            friendsList.LookupUser(name);
    }
    else if (id == kPlayerStartGameInvite || id == kPlayerRemoveFriend)
    {
        if (const auto* c = CommandAs<PlayerIdCommand>(data, size))
        {
            if (id == kPlayerStartGameInvite)
                invites.SendInvite(*network, idOf(c->id));
            else
                friendsList.RemoveFriend(*network, idOf(c->id));
        }
    }
    else if (id == kPlayerFriendRequestDecision || id == kPlayerGameInviteDecision)
    {
        if (const auto* c = CommandAs<PlayerIdDecisionCommand>(data, size))
        {
            if (id == kPlayerFriendRequestDecision)
                friendsList.DecideFriendRequest(*network, idOf(c->id), c->decision != 0);
            else
                invites.DecideInvite(idOf(c->id), c->decision != 0);
        }
    }
}

static_assert(offsetof(PlayerTwoWordCommand, first) == 16 && offsetof(PlayerTwoWordCommand, second) == 20);
static_assert(offsetof(PlayerTextCommand, text) == 16);
static_assert(offsetof(PlayerIdCommand, id) == 16);
static_assert(offsetof(PlayerIdDecisionCommand, id) == 16 && offsetof(PlayerIdDecisionCommand, decision) == 24 &&
              sizeof(PlayerIdDecisionCommand) == 32);
} // namespace VX::Player
