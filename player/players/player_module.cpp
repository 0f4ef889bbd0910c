/*
 * Keeps the table of player slots, whose entries point into two fixed pools of records, one for
 * local and one for remote players. Requests arrive as commands in the Player inbox; ProcessInbox
 * drains it and RunCommand carries the commands out, passing friend and invite work on to
 * friendsList and invites. Adding a player posts a notification to the GameLogic inbox, and the
 * answer comes back through the record's response, which UpdatePlayers collects on a later step.
 * Construct has to run first, since it empties the table and links the event listeners.
 */
#include "player/player_module.h"

#include <cstdlib>
#include <cstring>

#include "player/peripherals/peripherals_module.h"
#include "resource/binding/binding_manager.h"

namespace VX::Player
{
namespace
{
// The first word is the low half: {1, 2} gives 0x0000000200000001. The cast comes before the shift
// because shifting a 32-bit value by 32 is undefined.
uint64_t JoinId(const uint32_t (&words)[2])
{
    return uint64_t(words[1]) << 32 | words[0];
}

// Widens 8-bit text byte for byte (a byte is its own code point), at most `count` bytes, ending
// at a NUL.
void AssignWidened(FixedWideString& out, const char* text, uint32_t count)
{
    out.Clear(0);
    // The count is tested before the byte is read, so a full buffer without a NUL is not overrun.
    // Going through unsigned char keeps byte 0xE9 as 0x00E9; a signed char would widen to 0xFFE9.
    for (uint32_t i = 0; i < count && text[i] != 0; ++i)
        out.AppendChar(char16_t(static_cast<unsigned char>(text[i])));
}

// The cast is valid only for a pointer that was a PlayerModule* when it became void*, which is
// what RegisterWithBindingManager hands over as the object.
PlayerModule* ModuleOf(void* object)
{
    return static_cast<PlayerModule*>(object);
}

bool GetControllersConnected(void* object, void* out, uint32_t)
{
    const PlayerModule* m = ModuleOf(object);
    if (m == nullptr)
        return false;
    // The answer is written as one byte holding 0 or 1, matching the Bool type and size 1 given at
    // registration.
    const uint8_t v = m->AreControllersConnected() ? 1 : 0;
    std::memcpy(out, &v, 1);
    return true;
}

bool GetLocalPlayersCount(void* object, void* out, uint32_t)
{
    const PlayerModule* m = ModuleOf(object);
    if (m == nullptr)
        return false;
    const int32_t v = int32_t(m->CountLocalPlayers());
    // Copying bytes puts no alignment demand on the caller's buffer, which must have room for four
    // of them.
    std::memcpy(out, &v, sizeof v);
    return true;
}

// Lives as long as the program, so GetPlayerName can return a reference to it for an empty slot.
const FixedWideStringN<1> kNoName;

// The handle's and the inbox's busy bits for one step.
ModuleBusyMarks BusyStep()
{
    // Callers keep the returned object in a local for the whole step rather than dropping it at
    // once.
    return ModuleBusyMarks(GetModuleDirectory().GetHandle(HandleSlot::Player),
                           GetModuleDirectory().GetInbox(InboxSlot::Player));
}
} // namespace

void Player::Reset()
{
    // A slot of -1 means the record is not in the table; AddLocalPlayer relies on this to refuse a
    // second add.
    slot = -1;
    competitorIndex = -1;
    response = RequestStatus();
    active = 0;
    name.Clear(0);
}

// Takes over the answer to the notification sent by PostPlayerAdded. Until the state is kDone the
// competitor index stays as it was.
void Player::Update()
{
    if (response.state != RequestStatus::kDone)
        return;
    // Only the low 32 bits count, so a 64-bit result of -1 becomes 0xFFFFFFFF and then -1 again.
    competitorIndex = int32_t(uint32_t(uint64_t(response.result)));
    // Clearing the response makes the answer count once. Otherwise it would overwrite, on every
    // step, an index set later by kPlayerSetCompetitor.
    response = RequestStatus();
}

// Also puts the record in use: it stores the slot and sets active. A null text gives an empty
// name.
void Player::SetName(const char16_t* text, int32_t newSlot)
{
    name.Assign(text != nullptr ? text : u"");
    slot = newSlot;
    active = 1;
}

void LocalPlayer::Reset()
{
    Player::Reset();
    // With -1 here an active local player counts as having no controller in
    // AreControllersConnected.
    controllerIndex = -1;
}

void RemotePlayer::Reset()
{
    Player::Reset();
    userId = 0;
}

// Returns null both when there is no state and when the state has no module, so callers need a
// single test before using the network.
const NetworkModuleState* PlayerModule::Network()
{
    const auto* state =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    return state != nullptr && state->module != nullptr ? state : nullptr;
}

void PlayerModule::Construct()
{
    Log("Construct");
    for (Player*& p : players)
        p = nullptr;
    for (LocalPlayer& p : localPlayers)
    {
        p.Reset();
        p.kind = Player::kLocal;
    }
    for (RemotePlayer& p : remotePlayers)
    {
        p.Reset();
        p.kind = Player::kRemote;
    }
    playerCount = 0;
    running = 0;
    userNameFromServer = 0;
    userName.Clear(0);
    ReadUserNameFromEnvironment();
    friendsList.Construct(this);
    invites.Construct();
    events.Construct(this);
    // Listeners are added after events itself is constructed. Release takes the three parts down
    // in the reverse order of their construction.
    events.AddListener(&friendsList);
    events.AddListener(&invites);
}

void PlayerModule::ReadUserNameFromEnvironment()
{
    // This machine's user name; the system without "USERNAME" keeps it in "USER".
    const char* name = std::getenv("USERNAME");
    // An empty "USERNAME" counts as missing. If neither variable exists, the name stays empty and
    // UpdateLocalPlayerName can fill it later.
    if (name == nullptr || name[0] == 0)
        name = std::getenv("USER");
    if (name != nullptr)
        userName.AssignUtf8(name);
}

bool PlayerModule::Prepare()
{
    const ModuleBusyMarks busy = BusyStep();
    if (StandInPrepare())
    {
        // Only the count restarts here; the slot table is left alone, and UpdatePlayers counts it
        // afresh.
        playerCount = 0;
        running = 1;
    }
    return IsRunning();
}

void PlayerModule::UpdateEvents()
{
    Log("UpdateEvents");
    if (const NetworkModuleState* network = Network())
        events.Update(*network);
}


void PlayerModule::UpdateCommands()
{
    Log("UpdateCommands");
    const ModuleBusyMarks busy = BusyStep();
    // Commands run before the friends and invites updates, so those updates already see what this
    // step's commands changed.
    ProcessInbox();
    if (const NetworkModuleState* network = Network())
        friendsList.Update(*network);
    invites.Update();
}

void PlayerModule::UpdatePlayers()
{
    Log("UpdatePlayers");
    const ModuleBusyMarks busy = BusyStep();
    // Drained again here, so commands posted since UpdateCommands take effect before the players
    // are updated.
    ProcessInbox();
    UpdateLocalPlayerName();
    // Counted from the table itself, which replaces the running total kept by the add and remove
    // methods.
    playerCount = 0;
    for (Player* p : players)
        if (p != nullptr)
        {
            p->Update();
            ++playerCount;
        }
}

void PlayerModule::Release()
{
    Log("Release");
    events.Release();
    invites.Release();
    friendsList.Release();
}

void PlayerModule::ProcessInbox()
{
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::Player);
    if (inbox == nullptr)
        return;
    for (int32_t i = 0; i < inbox->GetCount(); ++i)
    {
        const RecordEntry& entry = inbox->GetEntry(i);
        // An entry too short to hold the leading id is skipped, as the copy below would read past
        // its end.
        if (entry.data == nullptr || entry.size < sizeof(uint32_t))
            continue;
        uint32_t id = 0;
        std::memcpy(&id, entry.data, sizeof id);
        if (id < kPlayerCommandCount)
            RunCommand(id, entry.data, entry.size);
    }
    // The whole list is dropped, including skipped and failed entries; left in place, they would
    // run again at the next drain.
    inbox->list.Reset();
}

// Each payload is checked through CommandAs, and a null result means the command is ignored. Apart
// from kPlayerAddRemote, no command here writes an answer to its poster.
void PlayerModule::RunCommand(uint32_t id, const void* data, uint32_t size)
{
    switch (id)
    {
    case kPlayerBind:
        if (const auto* c = CommandAs<PlayerTwoWordCommand>(data, size))
            AddLocalPlayer(c->first, c->second);
        break;
    case kPlayerAddRemote:
        if (const auto* c = CommandAs<PlayerAddRemoteCommand>(data, size))
        {
            const int32_t slot = AddRemotePlayer(JoinId(c->userId), c->gameSlot, c->name);
            // When no slot or record was free, the poster's status is left untouched.
            if (slot >= 0 && c->header.status != nullptr)
            {
                // The poster's answer record: state 3 and the slot, sign-extended.
                const int64_t value = slot;
                const uint32_t state = RequestStatus::kDone;
                auto* answer = reinterpret_cast<unsigned char*>(c->header.status);
                // The result goes in ahead of the state, because a reader such as Player::Update
                // looks at the result once the state says kDone.
                std::memcpy(answer + offsetof(RequestStatus, result), &value, sizeof value);
                std::memcpy(answer + offsetof(RequestStatus, state), &state, sizeof state);
            }
        }
        break;
    case kPlayerRemove:
        if (const auto* c = CommandAs<PlayerTwoWordCommand>(data, size))
            RemovePlayer(c->first, c->second);
        break;
    case kPlayerRemoveByUserId:
        if (const auto* c = CommandAs<PlayerIdCommand>(data, size))
        {
            const uint64_t userId = JoinId(c->id);
            // The kind is tested before the cast, since a local record has no userId. The search
            // ends at the first match, and the break leaves the loop, not the switch.
            for (uint32_t slot = 0; slot < kPlayerSlots; ++slot)
                if (players[slot] != nullptr && players[slot]->kind == Player::kRemote &&
                    static_cast<const RemotePlayer*>(players[slot])->userId == userId)
                {
                    RemovePlayer(slot, 1);
                    break;
                }
        }
        break;
    case kPlayerRemoveAllRemote:
        // Removing a player empties its slot without moving the others, so the loop can go on
        // through the table.
        for (uint32_t slot = 0; slot < kPlayerSlots; ++slot)
            if (players[slot] != nullptr && players[slot]->kind == Player::kRemote)
                RemovePlayer(slot, 0);
        break;
    case kPlayerSetCompetitor:
        // HasPlayer checks the slot number from the command before it is used as an index.
        if (const auto* c = CommandAs<PlayerTwoWordCommand>(data, size); c != nullptr && HasPlayer(c->first))
            players[c->first]->competitorIndex = int32_t(c->second);
        break;
    case kPlayerCommand6:
        invites.ClearAcceptedInvite();
        break;
    case kPlayerCommand7:
        // The friends screens' notice of a new friend was given.
        invites.ClearInviteSent();
        friendsList.friendAdded = 0;
        break;
    case kPlayerCommand8:
        break;
    case kPlayerClearUserName:
        userName.Clear(0);
        userNameFromServer = 0;
        break;
    case kPlayerCommand16:
        if (const auto* c = CommandAs<PlayerIdCommand>(data, size))
            friendsList.MarkSeen(JoinId(c->id));
        break;
    case kPlayerCommand17:
        if (const auto* c = CommandAs<PlayerIdCommand>(data, size))
            invites.MarkSeen(JoinId(c->id));
        break;
    // Ids without a case above end up here; those that RunFriendCommand does not know either have
    // no effect.
    default:
        RunFriendCommand(id, data, size);
        break;
    }
}

void PlayerModule::RunFriendCommand(uint32_t id, const void* data, uint32_t size)
{
    const NetworkModuleState* network = Network();
    // Without a network the command is lost, not postponed, because ProcessInbox empties the list
    // afterwards. This also holds for LookupUser and DecideInvite, which are not passed the
    // network.
    if (network == nullptr)
        return;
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
                invites.SendInvite(*network, JoinId(c->id));
            else
                friendsList.RemoveFriend(*network, JoinId(c->id));
        }
    }
    else if (id == kPlayerFriendRequestDecision || id == kPlayerGameInviteDecision)
    {
        if (const auto* c = CommandAs<PlayerIdDecisionCommand>(data, size))
        {
            if (id == kPlayerFriendRequestDecision)
                friendsList.DecideFriendRequest(*network, JoinId(c->id), c->decision != 0);
            else
                invites.DecideInvite(JoinId(c->id), c->decision != 0);
        }
    }
}

// Picks the lowest empty slot, so a freed one is reused first: with 0 and 2 taken it returns 1. A
// full table gives -1.
int32_t PlayerModule::FreeSlot() const
{
    for (uint32_t slot = 0; slot < kPlayerSlots; ++slot)
        if (players[slot] == nullptr)
            return int32_t(slot);
    return -1;
}

// The record's slot and kind must be set before this call, as they are copied into the
// notification.
void PlayerModule::PostPlayerAdded(Player& player, int32_t gameSlot)
{
    ModuleCommandBuffer* logic = GetModuleDirectory().GetInbox(InboxSlot::GameLogic);
    if (logic == nullptr)
        return;
    PlayerAddedNotification n{};
    // The receiver gets the address of the record's own response, so the record must not move; the
    // pool entries keep their place. Without a GameLogic inbox the player is still added, but no
    // answer will come.
    n.header = ModuleCommandHeader(PlayerAddedNotification::kId, &player.response);
    n.kind = player.kind;
    n.slot = uint32_t(player.slot);
    n.gameSlot = gameSlot;
    n.zero = 0;
    logic->PostCopy(&n, sizeof n);
}

int32_t PlayerModule::AddLocalPlayer(uint32_t localIndex, uint32_t controllerIndex)
{
    // A record already in the table stays where it is: it cannot hold two slots.
    const int32_t slot = FreeSlot();
    if (localIndex >= kLocalPlayers || slot < 0 || localPlayers[localIndex].slot >= 0)
        return -1;
    LocalPlayer& p = localPlayers[localIndex];
    // Uses the user name as it stands now, possibly empty; UpdateLocalPlayerName may replace it
    // later.
    p.SetName(userName.GetText(), slot);
    p.kind = Player::kLocal;
    p.controllerIndex = int32_t(controllerIndex);
    players[slot] = &p;
    // A local player has no game slot, so -1 is sent in its place.
    PostPlayerAdded(p, -1);
    ++playerCount;
    return slot;
}

int32_t PlayerModule::AddRemotePlayer(uint64_t userId, uint32_t gameSlot, const char* name)
{
    const int32_t slot = FreeSlot();
    RemotePlayer* record = nullptr;
    // Both the slot and the record are found before anything is changed, so a failed add leaves
    // the table and the pool as they were.
    for (RemotePlayer& r : remotePlayers)
        if (r.active == 0)
        {
            record = &r;
            break;
        }
    if (slot < 0 || record == nullptr)
        return -1;
    AssignWidened(record->name, name, PlayerAddRemoteCommand::kNameBytes);
    record->slot = slot;
    record->active = 1;
    record->kind = Player::kRemote;
    record->userId = userId;
    players[slot] = record;
    PostPlayerAdded(*record, int32_t(gameSlot));
    ++playerCount;
    return slot;
}

void PlayerModule::RemovePlayer(uint32_t slot, uint32_t reason)
{
    if (!HasPlayer(slot))
        return;
    Player& p = *players[slot];
    // An index of -1 means no competitor was assigned, so game logic has nothing to be told about.
    if (p.competitorIndex != -1)
        if (ModuleCommandBuffer* logic = GetModuleDirectory().GetInbox(InboxSlot::GameLogic))
        {
            PlayerRemovedNotification n{};
            n.header = ModuleCommandHeader(PlayerRemovedNotification::kId);
            n.competitor = p.competitorIndex;
            n.reason = reason;
            logic->PostCopy(&n, sizeof n);
        }
    // Comes after the notification, which still needs the competitor index from the record.
    p.Release();
    players[slot] = nullptr;
    // Prepare can zero the count while slots are still filled, so the test keeps it from going
    // below zero.
    if (playerCount > 0)
        --playerCount;
}

const FixedWideString& PlayerModule::GetPlayerName(uint32_t slot) const
{
    // The cast gives both arms a common base type, so the result refers to a lasting string and
    // not to a temporary.
    return HasPlayer(slot) ? players[slot]->name : static_cast<const FixedWideString&>(kNoName);
}

// Takes the persona name from the server once per login. While not logged in, it falls back to the
// default name, and only if there is no name yet.
void PlayerModule::UpdateLocalPlayerName()
{
    const NetworkModuleState* network = Network();
    const bool loggedIn = network != nullptr && network->IsLoggedInToServer();
    // After a logout the flag drops to 0 but the old name stays. kPlayerClearUserName clears both,
    // which leads to a new fetch while logged in.
    if (userNameFromServer != 0)
    {
        // Fetched again after the next login.
        userNameFromServer = loggedIn ? 1 : 0;
        return;
    }
    const int32_t local = links.localPlayerIndex != nullptr ? links.localPlayerIndex() : -1;
    bool changed = false;
    if (loggedIn)
    {
        AssignWidened(userName, network->GetLocalPersonaName(local), kPersonaNameBytes);
        userNameFromServer = 1;
        changed = true;
    }
    else if (userName.GetLength() == 0 && links.defaultPlayerName != nullptr)
    {
        if (const char16_t* text = links.defaultPlayerName())
        {
            userName.Assign(text);
            changed = true;
        }
    }
    // Only the local player at this index is renamed; the other records keep the name they were
    // given when added. The sign is tested before the unsigned range check.
    if (changed && local >= 0 && uint32_t(local) < kLocalPlayers)
        localPlayers[local].name.Assign(userName);
}

// With no active local player the answer is true. One active player without a usable controller is
// enough for false.
bool PlayerModule::AreControllersConnected() const
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Peripherals);
    const PeripheralsModule* input = handle != nullptr ? handle->Module<PeripheralsModule>() : nullptr;
    for (const LocalPlayer& p : localPlayers)
    {
        if (p.active == 0)
            continue;
        if (p.controllerIndex == -1)
            return false;
        const ControllerState* state = input != nullptr ? input->GetControllerState(uint32_t(p.controllerIndex)) : nullptr;
        // A missing peripherals module leaves the state null, so it counts as disconnected.
        if (state == nullptr || !state->deviceConnected || state->playerIndex == ControllerState::kUnassigned)
            return false;
    }
    return true;
}

uint32_t PlayerModule::CountLocalPlayers() const
{
    uint32_t n = 0;
    // Counts the pool's active flags instead of the slot table, so remote players play no part.
    for (const LocalPlayer& p : localPlayers)
        n += p.active != 0 ? 1 : 0;
    return n;
}

bool PlayerModule::RegisterWithBindingManager(DovBinding::BindingManager& manager, ModuleHandle* handle)
{
    using DovBinding::EBindingValueType;
    PlayerModule* module = handle != nullptr ? handle->Module<PlayerModule>() : nullptr;
    if (module == nullptr)
        return false;
    constexpr const char* kType = "PlayerModule";
    // Because of &=, a failed registration does not stop the ones after it; the result is true
    // only if all four succeed.
    bool ok = manager.RegisterType(kType, sizeof(PlayerModule), "Players Module");
    ok &= manager.RegisterMethod(kType, "AreControllersConnected", nullptr, GetControllersConnected, 1,
                                 EBindingValueType::Bool, 1, "Are the active local player's controllers connected?");
    ok &= manager.RegisterMethod(kType, "LocalPlayersCount", nullptr, GetLocalPlayersCount, 1, EBindingValueType::Int32,
                                 1, "Number of local players connected");
    ok &= manager.RegisterObject("PlayersModule", kType, module, "The Player's Module's current output state");
    return ok;
}
} // namespace VX::Player
