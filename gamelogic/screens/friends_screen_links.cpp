/*
 * Connects the friends screens to the game through plain functions stored in a links table. Each
 * function looks up its source when called: the players module for requests and invites, the
 * network state for friends and games, or the game-logic module passed as context for
 * notifications, feedback groups and rivalry. A source that is not there gives an empty answer
 * such as false or 0, so most links can be called before the modules are up. User ids cross this
 * boundary as signed 64-bit values and are cast back to unsigned on the way into the game.
 */
#include "gamelogic/screens/friends_screen_links.h"

#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_commands.h"
#include "network/network_module.h"
#include "player/player_module.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/managers/ui_managers.h"
#include "ui/viewmodels/friends_view_models.h"

// Named apart: the unity batches share anonymous namespaces with the other screens' links.
namespace FriendsScreenLinks
{
using DovViewModels::FriendListEntry;
using DovViewModels::PendingFriendItem;

// Used both to find the queue and as an argument of the push, so the two stay in step.
constexpr const char* kNotifications = "Notifications";

// The cast is unchecked: context must be the module pointer that FillFriendsScreenLinks stored.
// Links that leave their context unnamed do not depend on it.
GameLogicModule& Module(void* context)
{
    return *static_cast<GameLogicModule*>(context);
}

// Null when the directory has no handle for the player slot; callers test the result before
// reading from it. Nothing is cached between calls.
const VX::Player::PlayerModule* Players()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Player);
    return handle != nullptr ? handle->Module<VX::Player::PlayerModule>() : nullptr;
}

const NetworkModuleState* Network()
{
    return static_cast<const NetworkModuleState*>(
        GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}

UIMessageQueue* Notifications(void* context)
{
    UIManagers* ui = Module(context).uiManagers;
    return ui != nullptr ? ui->messages.FindQueue(kNotifications) : nullptr;
}

bool PlayersReady(void*)
{
    const VX::Player::PlayerModule* p = Players();
    return p != nullptr && p->IsRunning();
}

uint32_t RequestCount(void*)
{
    const VX::Player::PlayerModule* p = Players();
    return p != nullptr ? p->friendsList.friendRequestCount : 0;
}

// Entry `index` of a friend request or game invite list of `count` records, as the screens read it.
template <class Record, uint32_t Capacity>
bool ReadPending(const Record (&records)[Capacity], uint32_t count, uint32_t index, PendingFriendItem& out)
{
    // The count comes from the game's data, so the array size is tested as well: with 10 slots and
    // a count of 12, index 10 is refused. On false, out is left untouched.
    if (index >= count || index >= Capacity)
        return false;
    const Record& r = records[index];
    out.id = int64_t(r.senderUserId);
    out.name = r.senderName;
    out.isNew = r.unseen != 0;
    return true;
}

bool Request(void*, uint32_t index, PendingFriendItem& out)
{
    const VX::Player::PlayerModule* p = Players();
    return p != nullptr &&
           ReadPending(p->friendsList.friendRequests, p->friendsList.friendRequestCount, index, out);
}

uint32_t InviteCount(void*)
{
    const VX::Player::PlayerModule* p = Players();
    return p != nullptr ? p->invites.inviteCount : 0;
}

bool Invite(void*, uint32_t index, PendingFriendItem& out)
{
    const VX::Player::PlayerModule* p = Players();
    return p != nullptr && ReadPending(p->invites.invites, p->invites.inviteCount, index, out);
}

// A linear search through the same two links the screens use. Invite is tested before the id is
// compared, so a failed read never matches on what the previous round left in item.
bool HasInviteFrom(void* context, int64_t id)
{
    PendingFriendItem item;
    for (uint32_t i = 0; i < InviteCount(context); ++i)
        if (Invite(context, i, item) && item.id == id)
            return true;
    return false;
}

// A friend joined the friends list and the player was not told yet (the players module's
// command 7 clears it). An invite the player sent is no new friend.
bool FriendAddedPending(void*)
{
    const VX::Player::PlayerModule* p = Players();
    return p != nullptr && p->friendsList.friendAdded != 0;
}

// The friend whose request the player accepted last (0 none).
int64_t LastAddedFriend(void*)
{
    const VX::Player::PlayerModule* p = Players();
    return p != nullptr ? int64_t(p->friendsList.acceptedUserId) : 0;
}

// 16: a friend request seen, 17: a game invite seen, 7: the friend-added notification cleared.
void PostCommand(void*, uint32_t command, int64_t id)
{
    // The id goes back to the unsigned form that ReadPending cast from. Command 7 takes no id, and
    // a command other than these three is ignored.
    if (command == VX::Player::kPlayerCommand16)
        PlayerCommands::Command16(uint64_t(id));
    else if (command == VX::Player::kPlayerCommand17)
        PlayerCommands::Command17(uint64_t(id));
    else if (command == VX::Player::kPlayerCommand7)
        PlayerCommands::Command7();
}

bool GroupReady(void* context, uint32_t group)
{
    const UIManagers* ui = Module(context).uiManagers;
    return ui != nullptr && ui->feedbackGroups.IsGroupLoaded(group);
}

// A missing queue counts as full, in line with PushNotification, which returns false in both
// cases.
bool NotificationsFull(void* context)
{
    const UIMessageQueue* queue = Notifications(context);
    return queue == nullptr || queue->IsFull();
}

// True when the message was queued: a queue without room, or no loaded group holding the
// message, leaves it to be tried again.
bool PushNotification(void* context, uint32_t message, const char16_t* playerName, const char* countName,
                      int32_t count)
{
    UIMessageQueue* queue = Notifications(context);
    if (queue == nullptr || queue->IsFull())
        return false;
    TextMessageParameter name;
    NumberMessageParameter number;
    UIMessageParameter* parameters[2] = {};
    // Parameters are packed from the front: with a count but no player name, the number lands in
    // slot 0 and parameterCount is 1.
    uint32_t parameterCount = 0;
    if (playerName != nullptr)
    {
        name.SetWithNameId(StringCrc32("PlayerName"), playerName);
        parameters[parameterCount++] = &name;
    }
    if (countName != nullptr)
    {
        number.SetInteger(countName, count, 1);
        parameters[parameterCount++] = &number;
    }
    // Success is read from the queue's growth: going from 2 to 3 messages gives true, staying at 2
    // gives false. Both counts must be taken right around the push.
    const uint32_t before = queue->Count();
    int32_t handle = UIMessageQueue::kNoHandle;
    queue->PushMessage(handle, message, kNotifications, parameters, parameterCount, nullptr);
    return queue->Count() > before;
}

bool HasFriendList(void*)
{
    const NetworkModuleState* n = Network();
    return n != nullptr && n->HasFriendsList();
}

uint32_t FriendCount(void*)
{
    const NetworkModuleState* n = Network();
    return n != nullptr ? n->GetFriendCount() : 0;
}

// Indices run from 0 to FriendCount less one. The network state is fetched anew on each call, so
// the index is checked again here; on false, out keeps its old contents.
bool FriendAt(void*, uint32_t index, FriendListEntry& out)
{
    const NetworkModuleState* n = Network();
    if (n == nullptr || index >= n->GetFriendCount())
        return false;
    out.name = n->GetFriendNameAt(index);
    out.online = n->IsFriendOnlineAt(index);
    out.onlineId = int64_t(n->GetFriendUserIdAt(index));
    out.externalId = n->GetFriendSecondIdAt(index);
    return true;
}

bool InOnlineGame(void*)
{
    const NetworkModuleState* n = Network();
    return n != nullptr && n->IsInOnlineGame();
}

uint32_t CurrentGame(void*)
{
    const NetworkModuleState* n = Network();
    // The game id is read only while the user is in an online game; otherwise the result is 0, as
    // it is without a network state.
    return n != nullptr && n->IsInOnlineGame() ? uint32_t(n->Game().currentGameId) : 0;
}

// The online game the user is in, as the game service knows it; 0 for none.
uint32_t GameOfUser(void*, int64_t id)
{
    const NetworkModuleState* n = Network();
    return n != nullptr ? n->GetFriendGameId(uint64_t(id)) : 0;
}

// The profile's rivalry row of the friend: its busts, and its escapes (encounters less busts).
bool Rivalry(void* context, const char* table, int64_t friendId, uint16_t& busts, uint16_t& escapes)
{
    const SaveGameInterface& profile = Module(context).saveGame.profile;
    // Busts must be read first, since the next line subtracts them: 7 encounters with 3 busts give
    // 4 escapes. Both lookups need the same friend and table to describe one row.
    busts = profile.GetRivalBusts(uint64_t(friendId), table);
    escapes = uint16_t(profile.GetRivalEncounters(uint64_t(friendId), table) - busts);
    return true;
}
} // namespace FriendsScreenLinks

// Stores the module's address, not a copy, so the module must outlive any use of the links.
void FillFriendsScreenLinks(GameLogicModule& module, DovViewModels::FriendsLinks& l)
{
    using namespace FriendsScreenLinks;
    // Resetting first drops whatever an earlier fill left behind; it has to come before the
    // assignments below, which it would otherwise wipe.
    l = DovViewModels::FriendsLinks();
    l.context = &module;
    l.playersReady = PlayersReady;
    l.requestCount = RequestCount;
    l.request = Request;
    l.inviteCount = InviteCount;
    l.invite = Invite;
    l.hasInviteFrom = HasInviteFrom;
    l.friendAddedPending = FriendAddedPending;
    l.lastAddedFriend = LastAddedFriend;
    l.postCommand = PostCommand;
    l.groupReady = GroupReady;
    l.notificationsFull = NotificationsFull;
    l.pushNotification = PushNotification;
    l.hasFriendList = HasFriendList;
    l.friendCount = FriendCount;
    l.friendAt = FriendAt;
    l.inOnlineGame = InOnlineGame;
    l.currentGame = CurrentGame;
    l.gameOfUser = GameOfUser;
    l.rivalry = Rivalry;
}
