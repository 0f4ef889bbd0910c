/*
 * Runs the friends list, the game invites and the server's event subscriptions as small state
 * machines that advance only when their Update is called. The friends list imports the online
 * friends into a name cache, brings server and web service into line with it, and then sends later
 * local changes one at a time. User actions start requests whose outcome is published as a result
 * and a finished flag. The event hub keeps its subscriptions running and passes what arrives to
 * registered listeners. Construct comes before any other call, and objects must then stay at their
 * address, because requests and tables hold pointers to them.
 */
#include "network/friends_list.h"

#include <cstring>

#include "network/network_module.h"
#include "network/service_url.h"
#include "network/web_form.h"

namespace
{
// Indexed by the friend action codes, so the order here must follow theirs.
const char* const kErrorTexts[] = {"none",           "persona_empty", "already_a_friend",
                                   "persona_not_found", "action_busy", "server_op_failed"};

bool RequestDone(const NetworkRequest& r)
{
    return r.state == NetworkRequest::kDone;
}

bool IsEmptyName(const char* name)
{
    return name == nullptr || name[0] == 0;
}

// Copies the bytes out because a reply field at an arbitrary offset need not be aligned for its
// type. The offset plus four must lie within the result.
uint32_t ResultWord(const NetworkRequest& r, uint32_t offset)
{
    uint32_t v = 0;
    std::memcpy(&v, r.result + offset, sizeof v);
    return v;
}

uint64_t ResultId(const NetworkRequest& r, uint32_t offset)
{
    uint64_t v = 0;
    std::memcpy(&v, r.result + offset, sizeof v);
    return v;
}

// Builds any message that has a header and a name. The value initialisation leaves every other
// field zero.
template <class Message> Message NameMessage(uint32_t kind, const char* name)
{
    Message m{};
    m.header = OnlineRequestHeader{kind};
    CopyPersonaName(m.name, name);
    return m;
}
} // namespace

// Codes outside the table, negative ones included, give an empty string, so the result is never
// null.
const char* FriendActionErrorText(int32_t code)
{
    return code >= 0 && code <= kFriendActionServerFailed ? kErrorTexts[code] : "";
}

// ---- Action requests ----------------------------------------------------------------------------

void OnlineActionRequest::Update()
{
    // An idle request has nothing to drive, but Advance still runs so that a derived action can
    // react to its own state.
    if (request.state != NetworkRequest::kIdle)
        request.Update();
    Advance();
}

// Status 1 is a request under way and 2 a finished one. The request itself is left as it is, so
// its result can still be read.
void OnlineActionRequest::Advance()
{
    if (status == 1 && RequestDone(request))
        status = 2;
}

// Unlike the base step, this one re-initialises the request as soon as it has finished.
void InitialisingActionRequest::Advance()
{
    if (status == 1 && RequestDone(request))
    {
        request.Init();
        status = 2;
    }
}

// Clears the outcome flags too, so a caller must read notFound and failed before consuming the
// action.
void SendFriendRequestAction::Consume()
{
    OnlineActionRequest::Consume();
    notFound = failed = 0;
}

void SendFriendRequestAction::Reset()
{
    OnlineActionRequest::Reset();
    notFound = failed = 0;
}

// Two requests share one slot: status 1 waits for the lookup of the name, 2 for the message sent
// to the user it found, and 3 is the end. A name that is not found, or a failed lookup, jumps from
// 1 straight to 3.
void SendFriendRequestAction::Advance()
{
    if (!RequestDone(request))
        return;
    if (status == 1)
    {
        // Everything needed from the lookup is taken here, before Init prepares the same request
        // for the message.
        const bool lookupFailed = request.error != 0;
        const bool found = !lookupFailed && ResultWord(request, FriendsReply::kFoundOffset) != 0;
        const uint64_t userId = ResultId(request, FriendsReply::kUserIdOffset);
        request.Init();
        if (!found)
        {
            // Just one of the two flags is raised, so that a server failure is not reported as an
            // unknown name.
            failed = lookupFailed ? 1 : 0;
            notFound = lookupFailed ? 0 : 1;
            status = 3;
            return;
        }
        UserMessageRequest m{};
        m.header = OnlineRequestHeader{kSendUserMessageRequest};
        m.userId = userId;
        m.type = UserMessageRequest::kFriendRequest;
        m.flag = 1;
        OnlineRequest::Send(request, m);
        status = 2;
    }
    else if (status == 2)
    {
        failed = request.error != 0 ? 1 : 0;
        request.Init();
        status = 3;
    }
}

// ---- The cache ---------------------------------------------------------------------------------

int32_t FriendsListCache::Find(const char* name) const
{
    for (uint32_t i = 0; i < nameCount && i < kNames; ++i)
        if (PersonaNameEquals(names[i], name))
            return int32_t(i);
    return -1;
}

// ---- Friends list ------------------------------------------------------------------------------

void FriendsListPC::Construct(const void* owner)
{
    cache.owner = owner;
    cache.syncState = 0;
    cache.webRequest.Reset();
    cache.listRequest.Reset();
    cache.nameCount = 0;
    cache.pendingCount = 0;
    friendRequestCount = 0;
    decisionRequest.Reset();
    decisionRequest.refused = 0;
    sendRequest.Reset();
    fetchRequest.Reset();
    lookupRequest.Reset();
    // The table points at this object's own members, so a copied or moved list would still refer
    // to the old ones. Removal has no request, and FinishActions skips its null entry.
    actionRequests[kFriendRequestDecision] = &decisionRequest;
    actionRequests[kSendFriendRequest] = &sendRequest;
    actionRequests[kRemoveFriendAction] = nullptr;
    actionRequests[kLookupUserAction] = &lookupRequest;
    fetchState = 0;
    acceptedUserId = 0;
    friendAdded = 0;
    for (uint32_t a = 0; a < kFriendActionCount; ++a)
    {
        actionResult[a] = kFriendActionRunning;
        actionFinished[a] = 0;
    }
    onlineFriends = nullptr;
}

void FriendsListPC::Release()
{
    fetchState = 0;
    decisionRequest.Clear();
    sendRequest.Clear();
    fetchRequest.Clear();
    lookupRequest.Clear();
    cache.nameCount = 0;
    cache.pendingCount = 0;
    cache.syncState = 0;
    cache.webRequest.Clear();
    cache.listRequest.Clear();
    cache.owner = nullptr;
    onlineFriends = nullptr;
}

// The friends pointer is refreshed first because both state machines test it. The requests are
// driven before UpdateFetch, so one that finishes in this call is also handled in this call.
void FriendsListPC::Update(const NetworkModuleState& network)
{
    onlineFriends = FriendsOf(network);
    UpdateSync(network);
    decisionRequest.Update();
    sendRequest.Update();
    fetchRequest.Update();
    lookupRequest.Update();
    UpdateFetch(network);
}

// Returns true only for a name that was really added; empty, duplicate and surplus names are
// refused.
bool FriendsListPC::AddName(const char* name, bool local)
{
    if (IsEmptyName(name) || cache.Find(name) >= 0 || cache.nameCount >= FriendsListCache::kNames)
        return false;
    CopyPersonaName(cache.names[cache.nameCount++], name);
    // Before state 2 the bulk add message has not been built yet and will pick the name up from
    // the cache. From then on the change has to be queued to reach the server.
    if (local && cache.syncState >= 2)
        QueuePending(name, FriendsListCache::kAdd);
    return true;
}

// The last name moves into the gap, so cache order is not stable and indices must not be kept
// across a removal.
void FriendsListPC::RemoveName(const char* name, bool local)
{
    const int32_t at = cache.Find(name);
    if (at < 0)
        return;
    // The slot is about to be overwritten, and the queue needs the name afterwards.
    char removed[kPersonaNameBytes];
    CopyPersonaName(removed, cache.names[at]);
    --cache.nameCount;
    std::memcpy(cache.names[at], cache.names[cache.nameCount], kPersonaNameBytes);
    std::memset(cache.names[cache.nameCount], 0, kPersonaNameBytes);
    // The threshold is 4 here, not 2 as for adding, because the bulk removal is built in state 3
    // and still covers anything removed before that.
    if (local && cache.syncState >= 4)
        QueuePending(removed, FriendsListCache::kRemove);
}

void FriendsListPC::QueuePending(const char* name, uint32_t op)
{
    // Nothing bounds the local changes made while a request runs: one past the tenth is dropped.
    if (cache.pendingCount >= FriendsListCache::kPending)
        return;
    FriendsListCache::Pending& p = cache.pending[cache.pendingCount++];
    CopyPersonaName(p.name, name);
    p.op = op;
}

// Compacts the queue in place, keeping the order of the entries that remain. UpdateSync calls it
// just before a bulk message that covers the purged kind of change.
void FriendsListPC::PurgePending(uint32_t op)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < cache.pendingCount; ++i)
        if (cache.pending[i].op != op)
            cache.pending[kept++] = cache.pending[i];
    cache.pendingCount = kept;
}

// Null stands for no list yet, which the callers treat as not ready.
const NetworkModuleState* FriendsListPC::FriendsOf(const NetworkModuleState& network)
{
    return network.HasFriendsList() ? &network : nullptr;
}

uint32_t FriendsListPC::OnlineFriendCount() const
{
    return onlineFriends != nullptr ? onlineFriends->GetFriendCount() : 0;
}

bool FriendsListPC::IsFriend(const char* name) const
{
    return onlineFriends != nullptr && onlineFriends->IsFriend(name);
}

// Sends one side's difference. With A, B and C cached and B and D online, the add message carries
// A and C and the remove message carries D. When there is no difference nothing is sent and false
// tells UpdateSync to skip the waiting state.
bool FriendsListPC::StartListMessage(uint32_t kind, const NetworkModuleState& online)
{
    FriendNamesMessage m{};
    m.header = OnlineRequestHeader{kind};
    m.count = 0;
    if (kind == kAddFriendsRequest)
    {
        for (uint32_t i = 0; i < cache.nameCount && m.count < FriendNamesMessage::kNames; ++i)
            if (!online.IsFriend(cache.names[i]))
                CopyPersonaName(m.names[m.count++], cache.names[i]);
    }
    else
    {
        for (uint32_t i = 0; i < online.GetFriendCount() && m.count < FriendNamesMessage::kNames; ++i)
            if (cache.Find(online.GetFriendNameAt(i)) < 0)
                CopyPersonaName(m.names[m.count++], online.GetFriendNameAt(i));
    }
    if (m.count == 0)
        return false;
    OnlineRequest::Send(cache.listRequest, m);
    return true;
}

void FriendsListPC::StartWebQuery(const NetworkModuleState& network, const char* type, const char* name)
{
    // Clearing the first four bytes makes the buffer read as empty text, so an earlier reply
    // cannot be mistaken for this one.
    std::memset(cache.replyText, 0, sizeof(uint32_t));
    ServiceUrl url;
    // The session key goes only to a TLS address: anything else is never sent.
    const bool built = url.Build(ServiceUrl::kFriendUpload) &&
                       url.AppendSessionKey("?session=", network.GetSessionKey()) &&
                       url.AppendEncoded("&platform=", "PC");
    WebForm form(cache.formText, sizeof cache.formText);
    bool formed = form.AddField("type", type);
    // With a name the form describes a single change; without one it carries the whole cache.
    if (name != nullptr)
        formed = formed && form.AddField("friend", name);
    else
    {
        // The cached names joined by ',' with nothing after the last.
        char joined[FriendsListCache::kNames * kPersonaNameBytes + FriendsListCache::kNames] = {};
        size_t length = 0;
        for (uint32_t i = 0; i < cache.nameCount; ++i)
        {
            const size_t n = strnlen(cache.names[i], kPersonaNameBytes - 1);
            // The comma goes before every name but the first: Ann and Bob give "Ann,Bob". Each
            // name takes at most kPersonaNameBytes - 1 characters, so commas and the final zero
            // fit in the buffer.
            if (i > 0)
                joined[length++] = ',';
            std::memcpy(joined + length, cache.names[i], n);
            length += n;
        }
        joined[length] = 0;
        formed = formed && form.AddField("friends_list", joined);
    }
    if (!built || !formed)
    {
        cache.webRequest.Clear();
        // The request is put into the finished state with an error although it never ran.
        // UpdateSync then handles it like any other failure instead of waiting for an answer that
        // cannot come.
        cache.webRequest.state = NetworkRequest::kDone;
        cache.webRequest.error = kNotSent;
        return;
    }
    OnlineQueryRequest m{};
    m.head = NetworkRequestHead{kOnlineQueryRequest, 0, 0};
    std::memcpy(m.url, url.GetText(), std::strlen(url.GetText()) + 1);
    // The request points into the cache's reply and form buffers, so they must not be touched
    // until it ends. UpdateSync starts another query only when the web request is idle.
    m.response = cache.replyText;
    m.responseCapacity = FriendsListCache::kReplyBytes - 1;
    m.body = cache.formText;
    m.bodyLength = uint32_t(std::strlen(cache.formText));
    m.bodyCapacity = kOnlineQueryFormCapacity;
    m.contentType = kHttpFormUrlEncoded;
    cache.webRequest.NextId();
    // The message must carry the number just drawn, so NextId has to run first.
    m.head.requestId = cache.webRequest.requestId;
    cache.webRequest.Start(&m, uint32_t(sizeof m), nullptr, nullptr);
}

// States 1 and 2 add missing friends on the server, 3 and 4 remove surplus ones, 5 and 6 upload
// the full list, and 7 sends single changes. State 0 waits for UpdateFetch to import the online
// friends; 8 is where a failed step stops.
void FriendsListPC::UpdateSync(const NetworkModuleState& network)
{
    const bool ready = network.IsLoggedInToServer() && onlineFriends != nullptr;
    FriendsListCache& c = cache;
    switch (c.syncState)
    {
    case 1:
        if (ready)
        {
            PurgePending(FriendsListCache::kAdd);
            // With nothing to add the wait in state 2 is skipped, since no request was started
            // that could finish.
            c.syncState = StartListMessage(kAddFriendsRequest, *onlineFriends) ? 2 : 3;
        }
        break;
    case 2:
    case 4:
        c.listRequest.Update();
        if (RequestDone(c.listRequest))
        {
            // Success moves on by one, from 2 to 3 or from 4 to 5.
            c.syncState = c.listRequest.error > 0 ? 8 : c.syncState + 1;
            c.listRequest.Init();
        }
        break;
    case 3:
        if (ready)
        {
            PurgePending(FriendsListCache::kRemove);
            c.syncState = StartListMessage(kRemoveFriendsRequest, *onlineFriends) ? 4 : 5;
        }
        break;
    case 5:
        if (ready)
        {
            StartWebQuery(network, "full_list", nullptr);
            c.syncState = 6;
        }
        break;
    case 6:
        c.webRequest.Update();
        if (RequestDone(c.webRequest))
        {
            c.syncState = c.webRequest.error != 0 ? 8 : 7;
            c.webRequest.Init();
        }
        break;
    case 7:
        // Both requests must be idle, because a change goes to the web service and to the server
        // together and the next one waits for both.
        if (c.webRequest.state == NetworkRequest::kIdle && c.listRequest.state == NetworkRequest::kIdle)
        {
            if (!network.IsLoggedInToServer())
            {
                // The queued changes are already in the cache, so the bulk comparison that starts
                // again from state 1 covers them once the server is back.
                c.pendingCount = 0;
                c.syncState = 1;
                return;
            }
            if (c.pendingCount > 0)
            {
                const FriendsListCache::Pending& p = c.pending[0];
                const bool add = p.op == FriendsListCache::kAdd;
                StartWebQuery(network, add ? "add" : "remove", p.name);
                auto m = NameMessage<FriendNameMessage>(add ? kAddFriendRequest : kRemoveFriendRequest, p.name);
                OnlineRequest::Send(c.listRequest, m);
            }
        }
        c.webRequest.Update();
        if (RequestDone(c.webRequest))
            c.webRequest.Init();
        c.listRequest.Update();
        if (RequestDone(c.listRequest))
        {
            // The entry leaves the queue only when the server accepted it; after an error it stays
            // first and is sent again. New changes are appended behind it, so slot 0 is still the
            // one that was sent. The last entry fills the gap: X, Y, Z becomes Z, Y.
            if (c.listRequest.error == 0 && c.pendingCount > 0)
                c.pending[0] = c.pending[--c.pendingCount];
            c.listRequest.Init();
        }
        break;
    default:
        break;
    }
}

// State 0 waits for the services and the login, 1 imports the online names, 2 asks for the stored
// friend requests, 3 waits for them, and 4 finishes user actions. Actions that complete earlier
// stay unconsumed until state 4 is reached.
void FriendsListPC::UpdateFetch(const NetworkModuleState& network)
{
    switch (fetchState)
    {
    case 0:
        if (network.AreOnlineServicesStarted() && network.IsLoggedInToServer() && onlineFriends != nullptr)
            fetchState = 1;
        break;
    case 1:
        if (onlineFriends == nullptr)
        {
            fetchState = 0;
            break;
        }
        // Passed as not local: these names come from the server and must not be queued to be sent
        // back to it.
        for (uint32_t i = 0; i < onlineFriends->GetFriendCount(); ++i)
            AddName(onlineFriends->GetFriendNameAt(i), false);
        // Only the first import starts the sync; a later pass must not restart one that is already
        // running.
        if (cache.syncState == 0)
            cache.syncState = 1;
        fetchState = 2;
        break;
    case 2:
    {
        // The friend requests: the messages of tag 0.
        MessageFetchRequest m{};
        m.header = OnlineRequestHeader{kFetchMessagesRequest};
        m.matchFlags = MessageFetchRequest::kByTag;
        m.tag = UserMessageRequest::kFriendRequest;
        // The callback receives this list as its context, so the list must outlive the fetch or be
        // released first.
        fetchRequest.Start(m, OnFetchedMessage, this);
        fetchState = 3;
        break;
    }
    case 3:
        if (fetchRequest.IsDone())
        {
            fetchRequest.Consume();
            fetchState = 4;
        }
        break;
    case 4:
        FinishActions();
        break;
    default:
        break;
    }
}

// Turns each completed request into a result code. The failure flag, notFound and the lookup reply
// are all read before Consume, which gives the request up.
void FriendsListPC::FinishActions()
{
    for (uint32_t action = 0; action < kFriendActionCount; ++action)
    {
        // Removing a friend has no request: it finishes when it starts.
        OnlineActionRequest* request = actionRequests[action];
        if (request == nullptr || !request->IsDone())
            continue;
        const bool failed = request->HasFailed();
        int32_t result = failed ? kFriendActionServerFailed : kFriendActionNone;
        if (action == kFriendRequestDecision && !failed)
        {
            // The purge has changed what the server stores, so the local requests are dropped and
            // fetched afresh through state 2.
            friendRequestCount = 0;
            fetchState = 2;
        }
        else if (action == kSendFriendRequest && !failed && sendRequest.notFound != 0)
            result = kFriendActionPersonaNotFound;
        else if (action == kLookupUserAction && !failed &&
                 ResultWord(lookupRequest.request, FriendsReply::kFoundOffset) == 0)
            result = kFriendActionPersonaNotFound;
        actionResult[action] = result;
        request->Consume();
        actionFinished[action] = 1;
        // The refusal belongs to this one decision and must not colour the next.
        if (action == kFriendRequestDecision)
            decisionRequest.refused = 0;
    }
    if (fetchRequest.IsDone())
        fetchRequest.Consume();
}

void FriendsListPC::OnFetchedMessage(const void* event, void* context)
{
    if (context == nullptr || event == nullptr)
        return;
    // Copied into a proper object because the event arrives as untyped bytes.
    FetchedUserMessage fetched;
    std::memcpy(&fetched, event, sizeof fetched);
    if (fetched.message.tag == UserMessageRequest::kFriendRequest)
        static_cast<FriendsListPC*>(context)->AddFriendRequest(fetched.message, 0);
}

// Keeps one entry per sender: a repeated request only updates the unseen mark. Requests from
// existing friends are ignored.
void FriendsListPC::AddFriendRequest(const UserMessageRecord& message, uint8_t unseen)
{
    const uint64_t sender = message.senderId;
    for (uint32_t i = 0; i < friendRequestCount; ++i)
        if (friendRequests[i].senderUserId == sender)
        {
            friendRequests[i].unseen = unseen;
            return;
        }
    char name[kPersonaNameBytes];
    CopyPersonaName(name, message.senderName);
    if (IsFriend(name))
        return;
    // Waiting requests count towards the friend limit, so accepting all of them cannot exceed it.
    if (OnlineFriendCount() + friendRequestCount + 1 > kMaxFriends)
        return;
    if (friendRequestCount >= kRequests)
    {
        // The oldest request makes room for the new one. The ranges overlap, which is why this is
        // memmove.
        std::memmove(&friendRequests[0], &friendRequests[1], sizeof(FriendRequestRecord) * (kRequests - 1));
        friendRequestCount = kRequests - 1;
    }
    FriendRequestRecord& r = friendRequests[friendRequestCount++];
    r.tag = message.tag;
    r.senderUserId = sender;
    std::memcpy(r.senderName, name, sizeof name);
    r.extra = message.timestamp;
    r.unseen = unseen;
}

// Only the lookup starts here. The message itself goes out from SendFriendRequestAction::Advance
// once the name has been resolved to a user id.
void FriendsListPC::SendFriendRequest(const NetworkModuleState& network, const char* name)
{
    // Actions can be called between updates, so the friends pointer is taken from the network
    // state passed in.
    onlineFriends = FriendsOf(network);
    StartAction(kSendFriendRequest);
    if (IsEmptyName(name))
        return FinishAction(kSendFriendRequest, kFriendActionPersonaEmpty);
    if (IsFriend(name))
        return FinishAction(kSendFriendRequest, kFriendActionAlreadyFriend);
    auto m = NameMessage<FriendNameMessage>(kLookupUserRequest, name);
    sendRequest.notFound = sendRequest.failed = 0;
    sendRequest.Start(m);
}

// Accepting adds the sender to the cache as a local change, and the sync carries it to the server.
// Accepted or not, the sender's stored requests are then purged so that the next fetch does not
// bring them back.
void FriendsListPC::DecideFriendRequest(const NetworkModuleState& network, uint64_t userId, bool accept)
{
    onlineFriends = FriendsOf(network);
    StartAction(kFriendRequestDecision);
    if (!decisionRequest.IsIdle())
        return FinishAction(kFriendRequestDecision, kFriendActionBusy);
    int32_t at = -1;
    for (uint32_t i = 0; i < friendRequestCount && at < 0; ++i)
        if (friendRequests[i].senderUserId == userId)
            at = int32_t(i);
    // A sender who is no longer listed leaves nothing to do: the action finishes without an error
    // and without a request.
    if (at < 0)
        return FinishAction(kFriendRequestDecision, kFriendActionNone);
    decisionRequest.refused = 0;
    if (accept)
    {
        if (OnlineFriendCount() + 1 <= kMaxFriends)
        {
            // Combined with or, so a name that was already cached does not wipe out the mark of an
            // earlier addition.
            friendAdded |= uint8_t(AddName(friendRequests[at].senderName, true));
            acceptedUserId = userId;
        }
        else
            decisionRequest.refused = 1;
    }
    // The friend's requests: its messages of tag 0.
    MessagePurgeRequest m{};
    m.header = OnlineRequestHeader{kPurgeMessagesRequest};
    m.matchFlags = MessagePurgeRequest::kFriendFlags;
    m.senderId = userId;
    m.tag = UserMessageRequest::kFriendRequest;
    decisionRequest.Start(m);
}

// Finishes within the call; the server learns of the removal through the sync. An empty name means
// the id is not among the online friends, and then the cache stays as it is.
void FriendsListPC::RemoveFriend(const NetworkModuleState& network, uint64_t userId)
{
    onlineFriends = FriendsOf(network);
    StartAction(kRemoveFriendAction);
    const char* name = onlineFriends != nullptr ? onlineFriends->GetFriendName(userId) : "";
    if (name[0] != 0)
        RemoveName(name, true);
    FinishAction(kRemoveFriendAction, kFriendActionNone);
}

void FriendsListPC::LookupUser(const char* name)
{
    if (IsEmptyName(name))
    {
        StartAction(kLookupUserAction);
        return FinishAction(kLookupUserAction, kFriendActionPersonaEmpty);
    }
    // A start while the lookup runs is ignored; its result stays running.
    if (!lookupRequest.IsIdle())
        return;
    StartAction(kLookupUserAction);
    auto m = NameMessage<FriendNameMessage>(kLookupUserRequest, name);
    lookupRequest.Start(m);
}

void FriendsListPC::MarkSeen(uint64_t userId)
{
    for (uint32_t i = 0; i < friendRequestCount; ++i)
        if (friendRequests[i].senderUserId == userId)
            friendRequests[i].unseen = 0;
}

// ---- Game invites ------------------------------------------------------------------------------

void GameInviteManager::Construct()
{
    inviteRequest.Reset();
    inviteCount = 0;
    decisionAccepted = inviteSent = actionFinished = 0;
    actionResult = kRunning;
}

void GameInviteManager::Release()
{
    inviteRequest.Clear();
}

void GameInviteManager::Update()
{
    inviteRequest.Update();
    if (inviteRequest.IsDone())
    {
        inviteSent = 1;
        // SendInvite ignores calls until the request is idle again, so a finished one has to be
        // consumed here.
        inviteRequest.Consume();
        actionResult = kNone;
        actionFinished = 1;
    }
}

int32_t GameInviteManager::Find(uint64_t userId) const
{
    for (uint32_t i = 0; i < inviteCount; ++i)
        if (invites[i].senderUserId == userId)
            return int32_t(i);
    return -1;
}

// A sender appears once: a repeated invite becomes unseen again but keeps its place and its first
// timestamp. When the list is full the oldest invite is dropped.
void GameInviteManager::OnGameInviteReceived(const UserMessageRecord& message)
{
    const int32_t at = Find(message.senderId);
    if (at >= 0)
    {
        invites[at].unseen = 1;
        return;
    }
    if (inviteCount >= kInvites)
    {
        std::memmove(&invites[0], &invites[1], sizeof(GameInviteRecord) * (kInvites - 1));
        inviteCount = kInvites - 1;
    }
    GameInviteRecord& r = invites[inviteCount++];
    r.senderUserId = message.senderId;
    CopyPersonaName(r.senderName, message.senderName);
    r.extra = message.timestamp;
    r.unseen = 1;
}

void GameInviteManager::SendInvite(const NetworkModuleState& network, uint64_t userId)
{
    // Tested before the result is touched, so a second call cannot disturb the state of the invite
    // being sent.
    if (!inviteRequest.IsIdle())
        return;
    actionResult = kRunning;
    actionFinished = 0;
    // A player who is already in the game ends the action at once, with nothing sent.
    if (network.IsRemotePlayerInGame(userId))
    {
        actionResult = kAlreadyInGame;
        actionFinished = 1;
        return;
    }
    UserMessageRequest m{};
    m.header = OnlineRequestHeader{kSendUserMessageRequest};
    m.userId = userId;
    m.type = UserMessageRequest::kGameInvite;
    m.flag = 0;
    inviteRequest.Start(m);
}

// The invite is copied out and removed whether it is accepted or declined; decisionAccepted tells
// the two apart. An unknown sender changes nothing.
void GameInviteManager::DecideInvite(uint64_t userId, bool accept)
{
    const int32_t at = Find(userId);
    if (at < 0)
        return;
    acceptedInvite = GameInviteRecord{};
    acceptedInvite.senderUserId = invites[at].senderUserId;
    std::memcpy(acceptedInvite.senderName, invites[at].senderName, kPersonaNameBytes);
    // Closes the gap and keeps the order. With three invites and index 1, 3 - 1 - 1 = 1 record
    // moves; for the last invite the size is 0.
    std::memmove(&invites[at], &invites[at + 1], sizeof(GameInviteRecord) * (inviteCount - uint32_t(at) - 1));
    --inviteCount;
    decisionAccepted = accept ? 1 : 0;
}

void GameInviteManager::MarkSeen(uint64_t userId)
{
    const int32_t at = Find(userId);
    if (at >= 0)
        invites[at].unseen = 0;
}

// An action that is still running has no text yet and gives an empty string.
const char* GameInviteManager::GetActionError() const
{
    return actionResult == kNone ? "none" : actionResult == kAlreadyInGame ? "already_in_game" : "";
}

// ---- The event hub -----------------------------------------------------------------------------

void OnlineEventHub::Construct(const void* hubOwner)
{
    owner = hubOwner;
    for (NetworkRequest& r : subscriptions)
        r.Reset();
    listenerCount = 0;
}

void OnlineEventHub::Release()
{
    for (NetworkRequest& r : subscriptions)
        r.Clear();
    for (OnlineEventListener*& l : listeners)
        l = nullptr;
    listenerCount = 0;
    m_network = nullptr;
}

// Stores the bare pointer without looking for duplicates: a listener added twice hears each event
// twice, and it must stay alive until Release.
bool OnlineEventHub::AddListener(OnlineEventListener* listener)
{
    if (listener == nullptr || listenerCount >= kListeners)
        return false;
    listeners[listenerCount++] = listener;
    return true;
}

void OnlineEventHub::Update(const NetworkModuleState& network)
{
    // Set before the requests are driven, because OnIncoming needs the network state and drops
    // messages while there is none.
    m_network = &network;
    // Kinds and callbacks are matched by index, and each pair belongs to the subscription at the
    // same index.
    static constexpr uint32_t kKinds[3] = {kIncomingMessagesSubscription, kFriendAddedSubscription,
                                           kFriendRemovedSubscription};
    static constexpr NetworkRequest::Callback kCallbacks[3] = {OnIncoming, OnAdded, OnRemoved};
    if (network.IsConnectedToServer())
        for (uint32_t i = 0; i < 3; ++i)
        {
            NetworkRequest& r = subscriptions[i];
            // A subscription ends with the event it delivered (its handle takes one result), so a
            // finished one is started again as well as an idle or failed one.
            if (r.state != NetworkRequest::kPending || r.error != 0)
            {
                r.Init();
                SubscriptionMessage m{OnlineRequestHeader{kKinds[i]}};
                OnlineRequest::Send(r, m, kCallbacks[i], this);
            }
        }
    for (NetworkRequest& r : subscriptions)
        r.Update();
}

// Sorts messages by tag; other tags reach no listener.
void OnlineEventHub::DeliverMessage(const NetworkModuleState& network, const UserMessageRecord& message)
{
    if (message.tag == UserMessageRequest::kFriendRequest)
    {
        for (uint32_t i = 0; i < listenerCount; ++i)
            listeners[i]->OnFriendRequestReceived(message);
    }
    else if (message.tag == UserMessageRequest::kGameInvite)
    {
        // An invite from someone already in this game has no purpose left, so no listener hears of
        // it.
        if (network.IsRemotePlayerInGame(message.senderId))
            return;
        for (uint32_t i = 0; i < listenerCount; ++i)
            listeners[i]->OnGameInviteReceived(message);
    }
}

void OnlineEventHub::DeliverFriendAdded(const char* name)
{
    // Listeners get a pointer to this local copy, which ends with the call; one that keeps the
    // name must copy it.
    char copy[kPersonaNameBytes];
    CopyPersonaName(copy, name);
    for (uint32_t i = 0; i < listenerCount; ++i)
        listeners[i]->OnFriendAdded(copy);
}

void OnlineEventHub::DeliverFriendRemoved(const char* name)
{
    char copy[kPersonaNameBytes];
    CopyPersonaName(copy, name);
    for (uint32_t i = 0; i < listenerCount; ++i)
        listeners[i]->OnFriendRemoved(copy);
}

// The context is the hub that Update passed when it started the subscription. The message is
// copied to a local object because the event is raw bytes.
void OnlineEventHub::OnIncoming(const void* event, void* context)
{
    auto* hub = static_cast<OnlineEventHub*>(context);
    if (hub == nullptr || event == nullptr || hub->m_network == nullptr)
        return;
    UserMessageRecord message;
    std::memcpy(&message, event, sizeof message);
    hub->DeliverMessage(*hub->m_network, message);
}

void OnlineEventHub::OnAdded(const void* event, void* context)
{
    // The event is a raw reply with the name at a fixed offset, so it is passed on without
    // decoding the rest.
    if (context != nullptr && event != nullptr)
        static_cast<OnlineEventHub*>(context)->DeliverFriendAdded(
            static_cast<const char*>(event) + FriendsReply::kNameOffset);
}

void OnlineEventHub::OnRemoved(const void* event, void* context)
{
    if (context != nullptr && event != nullptr)
        static_cast<OnlineEventHub*>(context)->DeliverFriendRemoved(
            static_cast<const char*>(event) + FriendsReply::kNameOffset);
}
