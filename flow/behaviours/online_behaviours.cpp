/*
 * Runs the online steps of the flow as states that poll a request to the network module. A state
 * resets its handle when entered; ChooseExit then polls the answer, names the exit and returns 1,
 * or returns 0 to be asked again. A chosen exit is not yet the end: IsFinished can hold the
 * leaving state, for example until the network reports the game that was just created or joined.
 * Disconnect does its waiting there alone, and launch sends its request from ChooseExit, once its
 * conditions hold. The handle must be read for its error before it is cleared.
 */
#include "flow/behaviours/online_behaviours.h"

#include <cstring>

#include "core/text/unique_id.h"
#include "flow/behaviours/flow_services.h"
#include "flow/machine/flow_ids.h"
#include "network/network_module.h"
#include "network/online_game_requests.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"

using namespace FlowServices;

namespace
{
constexpr DovCore::UniqueId kVisibility = DovCore::UniqueId::FromString("Visibility");
constexpr DovCore::UniqueId kMessage = DovCore::UniqueId::FromString("Message");
// This and the next id name exits, so they must match the exit names used in the flow graph.
constexpr DovCore::UniqueId kNoPrivilege = DovCore::UniqueId::FromString("NO_PRIV");
constexpr DovCore::UniqueId kDisconnect = DovCore::UniqueId::FromString("DISCONNECT");

// The -1 is the fallback answer of Ask and not part of the message. The answer itself is dropped.
void PushOnline(uint32_t definition)
{
    Ask(Links().pushOnlineMessage, int32_t(-1), definition, OnlineFlow::kSender);
}

// Empties the queue as a whole, so a state that wants to replace its message has to clear first
// and push after.
void ClearOnline()
{
    Tell(Links().clearOnlineQueue);
}

// The selected playlist and car tier as a game's attributes, and the playlist's capacity.
void AddGameAttributes(NamedValueList& list)
{
    // AddId and Add store different value types, 3 and 0 in the sent list, so the two calls cannot
    // be swapped.
    list.AddId("playlist", int32_t(Ask(Links().getSelectedPlaylist, 0u)));
    list.Add("cartier", int32_t(Ask(Links().getSelectedCarTier, 0u)));
}

uint32_t PlaylistCapacity()
{
    return Ask(Links().getPlaylistMaxPlayers, 0u, Ask(Links().getSelectedPlaylist, 0u));
}

bool IsOnline()
{
    return IsInOnlineGame();
}
} // namespace

namespace OnlineFlow
{
uint32_t VisibilityCode(const char* text)
{
    // Tested first because strcmp must not be given a null pointer.
    if (text == nullptr)
        return kInviteOnly;
    if (std::strcmp(text, "INVITE_ONLY") == 0)
        return kInviteOnly;
    if (std::strcmp(text, "FRIENDS_ONLY") == 0)
        return kFriendsOnly;
    if (std::strcmp(text, "PUBLIC") == 0)
        return kPublic;
    return kInviteOnly;
}

// The table is indexed by error - 43, so its order is the order of the codes: 48 gives index 5,
// 623642. The range test keeps other codes out of the table, and their 0 tells the caller to leave
// the queue alone.
uint32_t JoinFailureMessage(uint32_t error)
{
    static constexpr uint32_t kMessages[] = {349525, 349523, 264326, 251308, 251311, 623642, 646614};
    return error >= 43 && error <= 49 ? kMessages[error - 43] : 0;
}
} // namespace OnlineFlow

// --- HSB_NET_CRE ---

void HSMBehaviourCreateGame::OnFirstEnter()
{
    visibility = OnlineFlow::VisibilityCode(GetParameterText(kVisibility.Value()));
    request.Reset();
    // Asks whether the parameter is there, not whether it is non-zero: a "Message" of 0 is pushed
    // as message 0.
    if (HasParameter(kMessage.Value()))
        PushOnline(uint32_t(GetIntParameter(kMessage.Value())));
    // Zeroed first, since the player attributes are not filled in for a new game and must go out
    // as an empty list.
    CreateGameMessage message{};
    AddGameAttributes(message.gameAttributes);
    message.visibility = visibility;
    message.reserved = 0;
    message.capacity = PlaylistCapacity();
    OnlineRequest::Send(request, message);
    created = 0;
    // The lobby gets the visibility without waiting for the answer, so it stays set even when the
    // creation fails.
    Tell(Links().setLobbyVisibility, visibility);
}

uint32_t HSMBehaviourCreateGame::ChooseExit()
{
    request.Update();
    if (request.state != NetworkRequest::kDone)
        return 0;
    if (request.error == 0)
    {
        exitId = FlowIds::Success.Value();
        created = 1;
    }
    else
    {
        // The clear must precede the push or it would remove the failure message as well. Only the
        // missing privilege has its own text; a cancelled request (4) counts as a plain failure.
        ClearOnline();
        PushOnline(request.error == OnlineFlow::kNoPrivilegeError ? kNoPrivilegeMessage : kFailedMessage);
        exitId = FlowIds::Failed.Value();
        created = 0;
    }
    request.Clear();
    return 1;
}

// A failed creation may leave at once. A successful one is held until the network reports the
// game, so the next state does not start before there is one.
uint32_t HSMBehaviourCreateGame::IsFinished()
{
    return created == 0 || IsOnline() ? 1 : 0;
}

void HSMBehaviourCreateGame::OnFinish()
{
    request.Clear();
    ClearOnline();
}

// --- HSB_NET_QJO ---

void HSMBehaviourQuickJoin::OnFirstEnter()
{
    request.Reset();
    PushOnline(kSearchingMessage);
    QuickJoinMessage message{};
    AddGameAttributes(message.gameAttributes);
    message.playerAttributes.AddBool("cop", Ask(Links().isLocalCompetitorCop, false));
    message.reserved = 0;
    message.capacity = PlaylistCapacity();
    OnlineRequest::Send(request, message);
    joined = 0;
}

uint32_t HSMBehaviourQuickJoin::ChooseExit()
{
    request.Update();
    if (request.state != NetworkRequest::kDone)
    {
        // Cancelling only asks: the state keeps returning 0 and leaves when the request comes back
        // done, normally with the cancelled error. The controller is read while the request is
        // open, so a finished search is not cancelled.
        const ControllerState* controller = FirstController();
        if (controller != nullptr && controller->playerIndex == kCancelControllerState)
            request.Cancel();
        return 0;
    }
    joined = 0;
    if (request.error == 0)
    {
        exitId = FlowIds::Success.Value();
        joined = 1;
    }
    else if (request.error == OnlineFlow::kCancelledError)
    {
        ClearOnline();
        exitId = FlowIds::Cancelled.Value();
    }
    else if (request.error == OnlineFlow::kNoPrivilegeError)
    {
        ClearOnline();
        PushOnline(kNoPrivilegeMessage);
        exitId = kNoPrivilege.Value();
    }
    else
    {
        // The message table of failed joins is not used here; an error such as 45 exits without a
        // text.
        ClearOnline();
        exitId = FlowIds::Failed.Value();
    }
    request.Clear();
    return 1;
}

uint32_t HSMBehaviourQuickJoin::IsFinished()
{
    // ChooseExit clears the handle before it exits, so a pending request here means the state is
    // being left some other way. The search is then called off and nothing is waited for.
    if (request.state == NetworkRequest::kPending)
    {
        request.Cancel();
        joined = 0;
    }
    if (joined == 0)
        return 1;
    if (!IsOnline())
        return 0;
    // Waits for the game to be reported, because the admin role is a matter of that game. Other
    // players leave the lobby visibility as it is.
    if (IsGameAdmin())
        Tell(Links().setLobbyVisibility, OnlineFlow::kPublic);
    return 1;
}

void HSMBehaviourQuickJoin::OnFinish()
{
    request.Clear();
    ClearOnline();
}

// --- HSB_NET_JOI ---

void HSMBehaviourJoinGame::OnFirstEnter()
{
    request.Reset();
    PushOnline(kJoiningMessage);
    // Nothing is sent yet: ChooseExit sends once the game service is ready.
    stage = 0;
    joined = 0;
}

uint32_t HSMBehaviourJoinGame::ChooseExit()
{
    if (stage == 0)
    {
        // No connection fails the join at once, while a connection whose service is not ready is
        // waited for.
        const NetworkModuleState* network = Network();
        if (network == nullptr || !network->IsConnectedToServer())
        {
            exitId = FlowIds::Failed.Value();
            return 1;
        }
        if (!network->IsGameServiceReady())
            return 0;
        JoinGameMessage message;
        // An invite carries a game id and the browser a user id. The last argument, 1 or 0, tells
        // the receiver which kind of id it gets.
        if (Ask(Links().hasAcceptedInvite, false))
            MakeJoinGameMessage(message, 0, Ask(Links().getAcceptedInviteGameId, uint64_t(0)), 1);
        else
            MakeJoinGameMessage(message, 0, Ask(Links().getPendingJoinUserId, uint64_t(0)), 0);
        OnlineRequest::Send(request, message);
        stage = 1;
        return 0;
    }
    if (stage != 1)
        return 0;
    request.Update();
    if (request.state != NetworkRequest::kDone)
        return 0;
    if (request.error == 0)
    {
        exitId = FlowIds::Success.Value();
        joined = 1;
    }
    else
    {
        // Codes without a message, such as 42 or 50, leave the joining message in the queue.
        if (const uint32_t message = OnlineFlow::JoinFailureMessage(request.error); message != 0)
        {
            ClearOnline();
            PushOnline(message);
        }
        exitId = FlowIds::Failed.Value();
        joined = 0;
    }
    request.Clear();
    return 1;
}

uint32_t HSMBehaviourJoinGame::IsFinished()
{
    // Checked before the result, so a failed join is held as well while the invite is still
    // reported.
    if (Ask(Links().hasAcceptedInvite, false))
        return 0;
    return joined == 0 || IsOnline() ? 1 : 0;
}

// Runs when the state starts to leave, after the invite's id has been used. The command posted
// here is what ends the wait in IsFinished.
void HSMBehaviourJoinGame::OnStarted()
{
    Tell(Links().clearOnlineSelection);
    // The players module forgets the accepted invite.
    Post(InboxSlot::Player, VX::Player::PlayerPlainCommand{ModuleCommandHeader(VX::Player::kPlayerCommand6)});
}

// The online queue is left alone here, so a join failure message outlives the state.
void HSMBehaviourJoinGame::OnFinish()
{
    request.Clear();
}

// --- HSB_NET_LEA ---

void HSMBehaviourLeaveGame::OnFirstEnter()
{
    request.Reset();
    sent = 0;
    // Without a game there is nothing to leave; `sent` stays 0 and ChooseExit succeeds at once.
    if (IsOnline())
    {
        OnlineRequest::SendPlain(request, kLeaveGameRequest);
        sent = 1;
    }
}

uint32_t HSMBehaviourLeaveGame::ChooseExit()
{
    if (sent == 0)
    {
        exitId = FlowIds::Success.Value();
        return 1;
    }
    request.Update();
    // The error is tested ahead of the state, so a failure exits without waiting for kDone.
    if (request.error != 0)
    {
        exitId = FlowIds::Failed.Value();
        return 1;
    }
    if (request.state != NetworkRequest::kDone)
        return 0;
    exitId = FlowIds::Success.Value();
    return 1;
}

void HSMBehaviourLeaveGame::OnFinish()
{
    request.Clear();
}

// --- LAUNCH ---

void HSMBehaviourLaunchGame::OnFirstEnter()
{
    request.Reset();
    sent = 0;
    Tell(Links().setLobbyPhaseString, kLaunchingPhaseString);
    Tell(Links().setLobbyLocked);
}

// A good answer to the start request is not the exit; the state goes on until the network reports
// the game in progress. That test stands before the admin test, so clients leave by it too.
uint32_t HSMBehaviourLaunchGame::ChooseExit()
{
    request.Update();
    if (request.state == NetworkRequest::kDone)
    {
        const bool failed = request.error != 0;
        request.Clear();
        if (failed)
        {
            exitId = kDisconnect.Value();
            return 1;
        }
    }
    const NetworkModuleState* network = Network();
    if (network == nullptr || !network->IsInOnlineGame())
    {
        exitId = kDisconnect.Value();
        return 1;
    }
    if (network->IsGameInProgress())
    {
        exitId = FlowIds::Exit.Value();
        return 1;
    }
    if (network->IsCurrentGameFlagSet() || !network->IsGameAdmin())
        return 0;
    // A cleared handle is idle again, so `sent` is what keeps a second start from going out after
    // the first was answered.
    if (network->AreAllPlayersConnected() && request.state == NetworkRequest::kIdle && sent == 0)
    {
        OnlineRequest::SendPlain(request, kStartGameRequest);
        sent = 1;
    }
    return 0;
}

// An exit can be chosen while the start is still unanswered; the state then stays until the answer
// is in and the handle can be cleared.
uint32_t HSMBehaviourLaunchGame::IsFinished()
{
    if (request.state == NetworkRequest::kIdle)
        return 1;
    request.Update();
    if (request.state != NetworkRequest::kDone)
        return 0;
    request.Clear();
    return 1;
}

void HSMBehaviourLaunchGame::OnFinish()
{
    if (IsGameAdmin())
        Tell(Links().incrementLaunchCounter);
}

// --- DISCONNECTFR ---

void HSMBehaviourDisconnect::OnFirstEnter()
{
    request.Reset();
    OnlineRequest::SendPlain(request, kDisconnectRequest);
}

// Leaves on the first call with no exit named; the wait for the answer is in IsFinished, which
// accepts success and error alike.
uint32_t HSMBehaviourDisconnect::ChooseExit()
{
    return 1;
}

uint32_t HSMBehaviourDisconnect::IsFinished()
{
    request.Update();
    if (request.state != NetworkRequest::kDone)
        return 0;
    request.Clear();
    return 1;
}
