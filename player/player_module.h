#pragma once
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_command_header.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_stand_in.h"
#include "core/text/fixed_wide_string.h"
#include "network/friends_list.h"
#include "network/game_player_commands.h"
#include "network/network_module.h"

#include <cstddef>
#include <cstdint>

namespace DovBinding
{
class BindingManager;
}

namespace VX::Player
{
// A player of the current game: one of the two people at this machine, or a person of the
// online game. Game logic answers the player-added notification through `response`; the answer
// reaches `competitorIndex` at the next players update.
class Player
{
public:
    enum Kind : uint32_t
    {
        kLocal = 0,
        kRemote = 1,
    };
    static constexpr uint32_t kNameUnits = 20;

    virtual void Reset();
    virtual void Update();
    virtual void ClearIdentity() {}
    // Copies the name (at most 19 characters), takes the slot and marks the record in use.
    virtual void SetName(const char16_t* text, int32_t slot);
    virtual void Release() { Reset(); }

    uint32_t kind = kLocal;
    FixedWideStringN<kNameUnits> name;
    int32_t slot = -1;
    RequestStatus response;
    int32_t competitorIndex = -1;
    uint8_t active = 0;

protected:
    ~Player() = default;
};

class LocalPlayer final : public Player
{
public:
    void Reset() override;
    int32_t controllerIndex = -1;
};

class RemotePlayer final : public Player
{
public:
    void Reset() override;
    void ClearIdentity() override { userId = 0; }
    uint64_t userId = 0;
};

// What the players module reads of modules above it, filled by the application. A null link
// answers the neutral value given beside it.
struct PlayerModuleLinks
{
    // Game logic's local player index; null: -1.
    int32_t (*localPlayerIndex)() = nullptr;
    // The localised default player name, null while the language texts are not loaded; null: none.
    const char16_t* (*defaultPlayerName)() = nullptr;
};

// The players of the current game: an 8-slot table of local and remote players, their names,
// the notifications game logic builds competitors from, and the friends, friend-request and
// game-invite services.
class PlayerModule : public ModuleStandIn
{
public:
    static constexpr uint32_t kPlayerSlots = 8;
    static constexpr uint32_t kLocalPlayers = 2;
    static constexpr uint32_t kRemotePlayers = 8;
    static constexpr uint32_t kDefaultNameString = 260929;
    static constexpr uint32_t kNameUnits = Player::kNameUnits;

    PlayerModule() : ModuleStandIn("Player", 1) {}
    PlayerModule(const PlayerModule&) = delete;
    PlayerModule& operator=(const PlayerModule&) = delete;

    void Construct();
    // Completes on its first call.
    bool Prepare();
    // The online event subscriptions.
    void UpdateEvents();
    // The inbox, then the friends list and the game invites.
    void UpdateCommands();
    // The inbox again, the local player's name, then every player's update and the count.
    void UpdatePlayers();
    bool Shutdown() { return StandInShutdown(); }
    void Release();

    bool HasPlayer(uint32_t slot) const { return slot < kPlayerSlots && players[slot] != nullptr; }
    // Null for an empty slot or one out of range.
    const Player* GetPlayer(uint32_t slot) const { return HasPlayer(slot) ? players[slot] : nullptr; }
    // The name of an occupied slot; the empty text for any other.
    const FixedWideString& GetPlayerName(uint32_t slot) const;
    // Null for a local index past 1.
    const LocalPlayer* GetLocalPlayer(int32_t localIndex) const
    {
        return localIndex >= 0 && uint32_t(localIndex) < kLocalPlayers ? &localPlayers[localIndex] : nullptr;
    }
    bool IsLocalPlayerActive(int32_t localIndex) const
    {
        const LocalPlayer* p = GetLocalPlayer(localIndex);
        return p != nullptr && p->active != 0;
    }
    uint32_t GetPlayerCount() const { return playerCount; }
    bool HasAcceptedInvite() const { return invites.HasAcceptedInvite(); }
    // What a join by the accepted invite goes by: the first eight bytes of the invite's record,
    // the inviter's user id (the game it is in is the one joined).
    uint64_t AcceptedInviteGameId() const { return invites.GetAcceptedInvite().senderUserId; }

    // The bound values: true while every active local player's controller is assigned and
    // present (true with none active), and the number of active local players.
    bool AreControllersConnected() const;
    uint32_t CountLocalPlayers() const;
    static bool RegisterWithBindingManager(DovBinding::BindingManager& manager, ModuleHandle* handle);

    // The player operations the inbox commands carry out. A full table, an occupied local record
    // or no free remote record adds nothing.
    int32_t AddLocalPlayer(uint32_t localIndex, uint32_t controllerIndex);
    int32_t AddRemotePlayer(uint64_t userId, uint32_t gameSlot, const char* name);
    void RemovePlayer(uint32_t slot, uint32_t reason);

    FriendsListPC friendsList;
    GameInviteManager invites;
    OnlineEventHub events;

    Player* players[kPlayerSlots] = {};
    uint32_t playerCount = 0;
    LocalPlayer localPlayers[kLocalPlayers];
    RemotePlayer remotePlayers[kRemotePlayers];
    FixedWideStringN<kNameUnits> userName;
    uint8_t running = 0;
    uint8_t userNameFromServer = 0;

    PlayerModuleLinks links;

    // The published network state; null while there is no network module.
    static const NetworkModuleState* Network();

private:
    void ProcessInbox();
    void RunCommand(uint32_t id, const void* data, uint32_t size);
    void RunFriendCommand(uint32_t id, const void* data, uint32_t size);
    void UpdateLocalPlayerName();
    void ReadUserNameFromEnvironment();
    void PostPlayerAdded(Player& player, int32_t gameSlot);
    int32_t FreeSlot() const;
};

using PlayerInbox = ModuleCommandBufferStorage<1024, 32768>;

// The players module's inbox commands: the command head (id, then the poster's answer record or
// null), then the fields. A 64-bit id travels as two words, low first, at an 8-byte aligned
// place; a 20-character text is not terminated when it fills all 20. Ids 18 and above are
// ignored.
enum PlayerCommandId : uint32_t
{
    kPlayerBind = 0,
    kPlayerAddRemote = 1,
    kPlayerRemove = 2,
    kPlayerRemoveByUserId = 3,
    kPlayerRemoveAllRemote = 4,
    kPlayerSetCompetitor = 5,
    kPlayerCommand6 = 6,
    kPlayerCommand7 = 7,
    kPlayerCommand8 = 8,
    kPlayerStartFriendRequest = 9,
    kPlayerClearUserName = 10,
    kPlayerStartGameInvite = 11,
    kPlayerFriendRequestDecision = 12,
    kPlayerGameInviteDecision = 13,
    kPlayerRemoveFriend = 14,
    kPlayerLookupUser = 15,
    kPlayerCommand16 = 16,
    kPlayerCommand17 = 17,
    kPlayerCommandCount = 18,
};

// 4, 6, 7, 8 and 10: the head alone; 1: a remote player of the joined game, the answer getting
// the slot; 3, 11, 14, 16 and 17: an id. The online game's player slots post 1, 3 and 4.
using ::PlayerAddRemoteCommand;
using ::PlayerIdCommand;
using ::PlayerPlainCommand;

// 0 (local index, controller), 2 (slot, reason) and 5 (slot, competitor).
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

// 12 and 13: an id and the decision.
struct PlayerIdDecisionCommand
{
    ModuleCommandHeader header;
    alignas(8) uint32_t id[2];
    uint8_t decision;
};

// What the players module posts into game logic's inbox: 1 when a player is added (the answer
// record is the player's own, game logic answers with the competitor), 2 when a player with a
// competitor is removed.
struct PlayerAddedNotification
{
    static constexpr uint32_t kId = 1;
    ModuleCommandHeader header;
    uint32_t kind;
    uint32_t slot;
    int32_t gameSlot;
    uint8_t zero;
};

struct PlayerRemovedNotification
{
    static constexpr uint32_t kId = 2;
    ModuleCommandHeader header;
    int32_t competitor;
    uint32_t reason;
};

static_assert(offsetof(PlayerTwoWordCommand, first) == 16 && offsetof(PlayerTwoWordCommand, second) == 20);
static_assert(offsetof(PlayerTextCommand, text) == 16);
static_assert(offsetof(PlayerIdDecisionCommand, id) == 16 && offsetof(PlayerIdDecisionCommand, decision) == 24 &&
              sizeof(PlayerIdDecisionCommand) == 32);
static_assert(offsetof(PlayerAddedNotification, kind) == 16 && offsetof(PlayerAddedNotification, slot) == 20 &&
              offsetof(PlayerAddedNotification, gameSlot) == 24 && offsetof(PlayerAddedNotification, zero) == 28);
static_assert(offsetof(PlayerRemovedNotification, competitor) == 16 &&
              offsetof(PlayerRemovedNotification, reason) == 20);
} // namespace VX::Player
