#pragma once
// The player's friends list kept in step with the online service's friend list and with the
// game's friends web service, the friend requests and game invites received, and the friend and
// invite actions the UI scripts start. Every exchange is a request message posted to the network
// module (NetworkRequest::Start); this code builds them, polls them and keeps the results.
// The players module holds one of each and runs them in its update steps. Main thread only.
#include <cstdint>

#include "network/friends_messages.h"
#include "network/network_request.h"
#include "network/online_friends.h"

struct NetworkModuleState;

// What the online event hub hands to each of its listeners.
class OnlineEventListener
{
public:
    virtual void OnFriendRequestReceived(const UserMessageRecord& message) = 0;
    virtual void OnGameInviteReceived(const UserMessageRecord& message) = 0;
    virtual void OnFriendAdded(const char* name) = 0;
    virtual void OnFriendRemoved(const char* name) = 0;

protected:
    ~OnlineEventListener() = default;
};

// One action's request: its network request and a status (0 idle, 1 running, 2 or 3 final).
class OnlineActionRequest
{
public:
    virtual ~OnlineActionRequest() = default;
    virtual void Reset()
    {
        request.Reset();
        status = 0;
    }
    virtual void Clear() { request.Clear(); }
    // Polls the network request while it is not idle, then advances the status.
    virtual void Update();
    virtual void Consume()
    {
        request.Init();
        status = 0;
    }
    virtual bool IsIdle() const { return status == 0; }
    virtual bool IsDone() const { return status == 2; }
    virtual bool HasFailed() const { return request.error != 0; }

    // Takes a request id into the message and the request and starts it (its events to the
    // callback, when one is given); status 1.
    template <class Message>
    void Start(Message& message, NetworkRequest::Callback onEvent = nullptr, void* context = nullptr)
    {
        OnlineRequest::Send(request, message, onEvent, context);
        status = 1;
    }

    NetworkRequest request;
    uint32_t status = 0;

protected:
    virtual void Advance();
};

// Decision and lookup: final (2) once the network request is done, failed or not.
class DecisionActionRequest final : public OnlineActionRequest
{
public:
    // An accept the friend cap refused: the purge still runs, the action fails.
    uint8_t refused = 0;
    bool HasFailed() const override { return refused != 0 || OnlineActionRequest::HasFailed(); }
};
using LookupActionRequest = OnlineActionRequest;

// Fetch and invite: final once done, the request re-initialised (so they never report failure).
class InitialisingActionRequest final : public OnlineActionRequest
{
protected:
    void Advance() override;
};

// Send a friend request: a lookup of the name (41), then the message to the user found (49);
// final at 3. A name nobody has, or a step that failed, is kept for the action's result.
class SendFriendRequestAction final : public OnlineActionRequest
{
public:
    bool IsDone() const override { return status == 3; }
    bool HasFailed() const override { return failed != 0; }
    void Consume() override;
    void Reset() override;

    uint8_t notFound = 0;
    uint8_t failed = 0;

protected:
    void Advance() override;
};

// The friends web service's copy of the list and the pending local changes.
struct FriendsListCache
{
    static constexpr uint32_t kReplyBytes = 2132;
    static constexpr uint32_t kNames = 100;
    static constexpr uint32_t kPending = 10;
    enum Op : uint32_t
    {
        kAdd = 0,
        kRemove = 1,
    };
    struct Pending
    {
        char name[kPersonaNameBytes];
        uint32_t op;
    };

    char replyText[kReplyBytes] = {};
    NetworkRequest webRequest;
    NetworkRequest listRequest;
    char names[kNames][kPersonaNameBytes] = {};
    uint32_t nameCount = 0;
    Pending pending[kPending] = {};
    uint32_t pendingCount = 0;
    uint32_t syncState = 0;
    const void* owner = nullptr;
    // The form of the web query in flight (the request message points at it).
    char formText[kOnlineQueryFormCapacity] = {};

    int32_t Find(const char* name) const;
};

// The friend actions' numbers and the error codes scripts read as texts.
enum FriendAction : uint32_t
{
    kFriendRequestDecision = 0,
    kSendFriendRequest = 1,
    kRemoveFriendAction = 2,
    kLookupUserAction = 3,
    kFriendActionCount = 4,
};
enum FriendActionError : int32_t
{
    kFriendActionRunning = -1,
    kFriendActionNone = 0,
    kFriendActionPersonaEmpty = 1,
    kFriendActionAlreadyFriend = 2,
    kFriendActionPersonaNotFound = 3,
    kFriendActionBusy = 4,
    kFriendActionServerFailed = 5,
};
// The text of an error code; "" for a running action or an unknown code.
const char* FriendActionErrorText(int32_t code);

struct FriendRequestRecord
{
    uint32_t tag = 0;
    uint64_t senderUserId = 0;
    char senderName[kPersonaNameBytes] = {};
    uint32_t extra = 0;
    uint8_t unseen = 0;
};

class FriendsListPC final : public OnlineEventListener
{
public:
    static constexpr uint32_t kMaxFriends = 100;
    static constexpr uint32_t kRequests = 10;
    // The error of a web query whose address could not be built.
    static constexpr uint32_t kNotSent = 1;

    void Construct(const void* owner);
    void Release();
    // One frame: the synchronisation step, the action requests, then the friend-request list.
    void Update(const NetworkModuleState& network);

    // Friend actions (the players module's commands 9, 12, 14 and 15).
    void SendFriendRequest(const NetworkModuleState& network, const char* name);
    void DecideFriendRequest(const NetworkModuleState& network, uint64_t userId, bool accept);
    void RemoveFriend(const NetworkModuleState& network, uint64_t userId);
    void LookupUser(const char* name);
    void MarkSeen(uint64_t userId);

    // The script queries; an action number past 3 answers not finished and "".
    bool HasActionFinished(uint32_t action) const { return action < kFriendActionCount && actionFinished[action] != 0; }
    bool WasActionSuccessful(uint32_t action) const { return action < kFriendActionCount && actionResult[action] == 0; }
    const char* GetActionError(uint32_t action) const
    {
        return action < kFriendActionCount ? FriendActionErrorText(actionResult[action]) : "";
    }

    // The cache's names: a change reported by the online service is not queued for the web
    // service; a local one is, once the synchronisation has got that far.
    // True when the name was not on the list and now is.
    bool AddName(const char* name, bool local);
    void RemoveName(const char* name, bool local);

    // Listener: pushed friend requests and the service's friend changes.
    void OnFriendRequestReceived(const UserMessageRecord& message) override { AddFriendRequest(message, 1); }
    void OnGameInviteReceived(const UserMessageRecord&) override {}
    // A friend the service added (the other player accepted the player's request) is news, as is
    // one whose request the player accepted; one already on the list is not.
    void OnFriendAdded(const char* name) override { friendAdded |= uint8_t(AddName(name, false)); }
    void OnFriendRemoved(const char* name) override { RemoveName(name, false); }
    void AddFriendRequest(const UserMessageRecord& message, uint8_t unseen);

    FriendsListCache cache;
    FriendRequestRecord friendRequests[kRequests];
    uint32_t friendRequestCount = 0;
    DecisionActionRequest decisionRequest;
    SendFriendRequestAction sendRequest;
    InitialisingActionRequest fetchRequest;
    LookupActionRequest lookupRequest;
    OnlineActionRequest* actionRequests[kFriendActionCount] = {};
    int32_t actionResult[kFriendActionCount] = {-1, -1, -1, -1};
    uint32_t fetchState = 0;
    uint8_t actionFinished[kFriendActionCount] = {};
    uint64_t acceptedUserId = 0;
    // A friend joined the list since the friends screens last told the player so (their command 7
    // clears it).
    uint8_t friendAdded = 0;
    // The network state whose friends list this frame's update saw (null while there is none).
    const NetworkModuleState* onlineFriends = nullptr;

private:
    void UpdateSync(const NetworkModuleState& network);
    void UpdateFetch(const NetworkModuleState& network);
    void FinishActions();
    // Sends the names of the cache missing from the online list (36) or the online names missing
    // from the cache (39); false when there were none.
    bool StartListMessage(uint32_t kind, const NetworkModuleState& online);
    // The friends web query of that type, with one name or (full list) every cached name.
    void StartWebQuery(const NetworkModuleState& network, const char* type, const char* name);
    void PurgePending(uint32_t op);
    void QueuePending(const char* name, uint32_t op);
    void StartAction(uint32_t action)
    {
        actionResult[action] = kFriendActionRunning;
        actionFinished[action] = 0;
    }
    void FinishAction(uint32_t action, int32_t result)
    {
        actionResult[action] = result;
        actionFinished[action] = 1;
    }
    uint32_t OnlineFriendCount() const;
    bool IsFriend(const char* name) const;
    // The friends list of the network state, when it has one.
    static const NetworkModuleState* FriendsOf(const NetworkModuleState& network);
    // One fetched message event (a FetchedUserMessage record).
    static void OnFetchedMessage(const void* event, void* context);
};

struct GameInviteRecord
{
    uint64_t senderUserId = 0;
    char senderName[kPersonaNameBytes] = {};
    uint32_t extra = 0;
    uint8_t unseen = 0;
};

class GameInviteManager final : public OnlineEventListener
{
public:
    static constexpr uint32_t kInvites = 10;
    enum Result : int32_t
    {
        kRunning = -1,
        kNone = 0,
        kAlreadyInGame = 1,
    };

    virtual ~GameInviteManager() = default;
    virtual bool HasAcceptedInvite() const { return decisionAccepted != 0; }
    virtual bool HasAcceptedInviteAgain() const { return decisionAccepted != 0; }
    virtual const GameInviteRecord& GetAcceptedInvite() const { return acceptedInvite; }
    virtual void ClearAcceptedInvite() { decisionAccepted = 0; }
    virtual bool WasInviteSent() const { return inviteSent != 0; }
    virtual void Unused(uint32_t) {}
    virtual void UnusedToo() {}
    virtual void ClearInviteSent() { inviteSent = 0; }

    void Construct();
    void Release();
    // Finishes a sent invite once its request is done.
    void Update();
    void SendInvite(const NetworkModuleState& network, uint64_t userId);
    void DecideInvite(uint64_t userId, bool accept);
    void MarkSeen(uint64_t userId);
    bool HasActionFinished() const { return actionFinished != 0; }
    const char* GetActionError() const;

    void OnFriendRequestReceived(const UserMessageRecord&) override {}
    void OnGameInviteReceived(const UserMessageRecord& message) override;
    void OnFriendAdded(const char*) override {}
    void OnFriendRemoved(const char*) override {}

    GameInviteRecord invites[kInvites];
    uint32_t inviteCount = 0;
    InitialisingActionRequest inviteRequest;
    OnlineActionRequest* inviteRequestPointer = &inviteRequest;
    int32_t actionResult = kRunning;
    uint8_t inviteSent = 0;
    uint8_t decisionAccepted = 0;
    GameInviteRecord acceptedInvite;
    uint8_t actionFinished = 0;

private:
    int32_t Find(uint64_t userId) const;
};

// The three standing subscriptions (incoming messages, friend added, friend removed), restarted
// whenever one is idle or failed while connected, and their events handed to every listener.
class OnlineEventHub
{
public:
    static constexpr uint32_t kListeners = 2;

    void Construct(const void* hubOwner);
    void Release();
    // The friends list first, the invite manager second; false when both are taken.
    bool AddListener(OnlineEventListener* listener);
    void Update(const NetworkModuleState& network);

    // An incoming message: tag 0 to every listener as a friend request, tag 1 as a game
    // invite unless the sender already plays in our online game.
    void DeliverMessage(const NetworkModuleState& network, const UserMessageRecord& message);
    void DeliverFriendAdded(const char* name);
    void DeliverFriendRemoved(const char* name);

    const void* owner = nullptr;
    NetworkRequest subscriptions[3];
    OnlineEventListener* listeners[kListeners] = {};
    uint32_t listenerCount = 0;

private:
    static void OnIncoming(const void* event, void* context);
    static void OnAdded(const void* event, void* context);
    static void OnRemoved(const void* event, void* context);
    const NetworkModuleState* m_network = nullptr;
};
