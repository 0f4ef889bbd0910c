/*
 * Serves friend requests in asynchronous steps: names or ids are first resolved to users, and
 * those users are then added to or removed from the friends list. HandleRequest passes a message
 * to StartChange or StartLookup, and the callbacks find the waiting request again by job id in
 * m_jobs, while m_lookups remembers whether the job adds or removes. Results and events leave
 * through pending. Login changes drive the rest: entering the logged-in state fetches the list,
 * and the listener methods then report members that come and go.
 */
#include "network/services/association_list_service.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "online/client/core/fenra_hub.h"

namespace
{
namespace A = Fenra::Association;

// A kind without its own case in HandleRequest goes on to StartChange, and there into the batch
// branch as a removal, so a new kind needs a case as well as an entry here.
constexpr uint32_t kAssociationKinds[] = {34, 35, 36, 37, 38, 39, 41, 53, 54};

const char* InvalidStateText(uint32_t kind)
{
    switch (kind)
    {
    case kAddFriendRequest:
    case kAddFriendByIdRequest:
        return "Trying to add a friend when the server friends list is not in a valid state";
    case kRemoveFriendRequest:
    case kRemoveFriendByIdRequest:
        return "Trying to remove a friend when the server friends list is not in a valid state";
    case kAddFriendsRequest:
        return "Trying to add a batch of friends when the server friends list is not in a valid state";
    default:
        return "Trying to remove a batch of friends when the server friends list is not in a valid state";
    }
}

// A persona name of a message: at most its 20 bytes, always terminated.
struct BoundedName
{
    // One byte more than the field, zero-filled, so a name that uses all 20 bytes still ends at
    // text[20]. The field passed in must have all 20 bytes readable.
    char text[kPersonaNameBytes + 1] = {};
    explicit BoundedName(const char* field) { std::memcpy(text, field, kPersonaNameBytes); }
};
} // namespace

AssociationListService::AssociationListService()
    : KindListService("Association List Service", kAssociationKinds, uint32_t(std::size(kAssociationKinds)))
{
}

void AssociationListService::OnHubCreated(Fenra::FenraHub* hub, IAllocator*, void*)
{
    m_hub = hub;
    Fenra::AssociationListAPI::Parameters parameters;
    parameters.maxLists = kMaxLists;
    Fenra::AssociationListAPI::createAPI(hub, parameters, nullptr);
    m_api = hub != nullptr ? static_cast<Fenra::AssociationListAPI*>(hub->getApi(Fenra::AssociationListAPI::kApiId))
                           : nullptr;
    // Registered for member changes here and for login changes below; both registrations have to
    // be undone in OnHubDestroyed.
    if (m_api != nullptr)
        m_api->addListener(static_cast<Fenra::AssociationListListener*>(this));
    if (hub != nullptr)
        hub->addUserStateListener(this, 0);
    // Having the API is not enough: the service counts as ready only after OnFriendListFetched has
    // seen the list.
    m_apiReady = 0;
}

// Works from the stored pointers, not the arguments, and clears them at the end, so a second call
// does nothing more.
void AssociationListService::OnHubDestroyed(Fenra::FenraHub*, IAllocator*)
{
    m_apiReady = 0;
    if (m_hub != nullptr)
        m_hub->removeUserStateListener(this, 0);
    if (m_api != nullptr)
    {
        m_api->deactivate();
        // The hub destroys the API later and tells its listeners of every list it drops.
        m_api->removeListener(static_cast<Fenra::AssociationListListener*>(this));
    }
    m_api = nullptr;
    m_hub = nullptr;
}

// Forgets requests, jobs and pointers without removing any listener, so OnHubDestroyed has to come
// first while a hub is attached. Callbacks that arrive afterwards find no table entry and are
// ignored.
void AssociationListService::Release()
{
    pending.Reset();
    m_lookupCount = 0;
    m_jobCount = 0;
    m_addedListeners = 0;
    m_removedListeners = 0;
    m_apiReady = 0;
    m_api = nullptr;
    m_hub = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Queries

Fenra::AssociationList* AssociationListService::FriendList() const
{
    // Found by name. This list decides whether friends data exists and is the one that changes are
    // made on; the member queries go through TypeOneList. FetchFriendList asks for a single list
    // with both this name and that type.
    return m_api != nullptr ? m_api->getListByName(kFriendListName) : nullptr;
}

Fenra::AssociationList* AssociationListService::TypeOneList() const
{
    return m_api != nullptr ? m_api->getListByType(uint32_t(A::LIST_TYPE_FRIEND)) : nullptr;
}

Fenra::ListMember* AssociationListService::MemberAt(uint32_t index) const
{
    const Fenra::AssociationList* list = TypeOneList();
    // Null without a list or past its end. An index holds only until the list next changes, so it
    // should not be kept across frames.
    return list != nullptr && index < list->getMemberCount() ? list->getMembers()[index] : nullptr;
}

Fenra::ListMember* AssociationListService::FindByName(const char* name) const
{
    const Fenra::AssociationList* list = TypeOneList();
    if (list == nullptr || name == nullptr)
        return nullptr;
    // A linear search by PersonaNameEquals, so a name matches here by that function's rule and not
    // by a plain byte comparison.
    for (Fenra::ListMember* member : list->getMembers())
        if (PersonaNameEquals(member->getMemberId().getPersonaName().c_str(), name))
            return member;
    return nullptr;
}

bool AssociationListService::HasFriendsList() const
{
    return FriendList() != nullptr;
}

uint32_t AssociationListService::GetFriendCount() const
{
    const Fenra::AssociationList* list = FriendList();
    return list != nullptr ? list->getMemberCount() : 0;
}

bool AssociationListService::IsFriend(const char* name) const
{
    return FindByName(name) != nullptr;
}

bool AssociationListService::GetFriendInfo(uint64_t userId) const
{
    const Fenra::AssociationList* list = TypeOneList();
    // The id is unsigned in this interface and signed in the list, hence the casts here and in the
    // other id look-ups.
    return list != nullptr && list->getMemberByUserId(int64_t(userId)) != nullptr;
}

const char* AssociationListService::GetFriendName(uint64_t userId) const
{
    const Fenra::AssociationList* list = TypeOneList();
    const Fenra::ListMember* member = list != nullptr ? list->getMemberByUserId(int64_t(userId)) : nullptr;
    // An unknown id gives an empty text, never null, so the result can be compared or printed
    // directly.
    return member != nullptr ? member->getMemberId().getPersonaName().c_str() : "";
}

const char* AssociationListService::GetFriendNameAt(uint32_t index) const
{
    const Fenra::ListMember* member = MemberAt(index);
    return member != nullptr ? member->getMemberId().getPersonaName().c_str() : "";
}

bool AssociationListService::IsFriendOnlineAt(uint32_t index) const
{
    Fenra::ListMember* member = MemberAt(index);
    const Fenra::User* user = member != nullptr ? member->getUser() : nullptr;
    // A member without a user record counts as offline.
    return user != nullptr && user->getStatusLevel() == 2;
}

uint64_t AssociationListService::GetFriendUserIdAt(uint32_t index) const
{
    Fenra::ListMember* member = MemberAt(index);
    const Fenra::User* user = member != nullptr ? member->getUser() : nullptr;
    // 0 stands for both a bad index and a member that has no user record.
    return user != nullptr ? user->getId() : 0;
}

uint64_t AssociationListService::GetFriendSecondIdAt(uint32_t index) const
{
    Fenra::ListMember* member = MemberAt(index);
    const Fenra::User* user = member != nullptr ? member->getUser() : nullptr;
    return user != nullptr ? user->getAccountId() : 0;
}

uint32_t AssociationListService::GetNumOnlineFriends() const
{
    // Without the named list the answer is 0, in step with GetFriendCount, even if a list of the
    // friend type could be found.
    if (FriendList() == nullptr)
        return 0;
    uint32_t online = 0;
    const Fenra::AssociationList* list = TypeOneList();
    for (uint32_t i = 0; list != nullptr && i < list->getMemberCount(); ++i)
        online += IsFriendOnlineAt(i) ? 1u : 0u;
    return online;
}

bool AssociationListService::GetFriendExternalId(const char* name, uint64_t& externalId) const
{
    const Fenra::ListMember* member = FindByName(name);
    // externalId is left as it was when the name is not on the list, so the caller must check the
    // result.
    if (member == nullptr)
        return false;
    externalId = member->getMemberId().getExternalId();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Requests

void AssociationListService::Answer(uint32_t requestId, uint32_t code, int32_t extra, const char* text)
{
    // Three words in the order id, code, extra. An extra of -1 goes out as 0xFFFFFFFF.
    const uint32_t record[3] = {requestId, code, uint32_t(extra)};
    pending.CompleteWithResult12(record, text);
}

// The look-up counterpart of Answer. A look-up request must be answered with this larger record on
// every path, failures included, since its receiver expects the found flag and the user id.
void AssociationListService::AnswerLookup(uint32_t requestId, uint32_t code, int32_t extra, uint8_t found,
                                          uint64_t userId)
{
    LookupUserResult record{};
    record.requestId = requestId;
    record.code = code;
    record.extra = extra;
    record.found = found;
    record.userId = userId;
    pending.CompleteWithResult24(&record, "");
}

void AssociationListService::HandleRequest(const void* message, uint32_t size)
{
    const uint32_t kind = MessageKind(message, size);
    const uint32_t requestId = MessageRequestId(message, size);
    // A message shorter than its header, or one that pending does not accept, is dropped without
    // an answer. Past this point each look-up or change request owes an answer, given at once or
    // from a callback.
    if (size < sizeof(OnlineRequestHeader) || !pending.Acquire(kind, requestId))
        return;
    switch (kind)
    {
    // Subscriptions are only counted and get no answer here; PostChange later posts their events
    // under the same kind.
    case kFriendAddedSubscription:
        ++m_addedListeners;
        return;
    case kFriendRemovedSubscription:
        ++m_removedListeners;
        return;
    case kLookupUserRequest:
        return StartLookup(requestId, message, size);
    default:
        return StartChange(kind, requestId, message, size);
    }
}

void AssociationListService::StartChange(uint32_t kind, uint32_t requestId, const void* message, uint32_t size)
{
    Fenra::UserManager* users = m_hub != nullptr ? m_hub->getUserManager() : nullptr;
    // Refused at once with code 1 before the list has been fetched or when there is no hub, so no
    // job is started that could not be finished.
    if (FriendList() == nullptr || users == nullptr)
        return Answer(requestId, 1, -1, InvalidStateText(kind));
    // A change takes an entry in both tables, while a plain look-up takes one in m_jobs only. The
    // counts can therefore differ, and both need room before the fetch starts.
    if (m_lookupCount >= kTableEntries || m_jobCount >= kTableEntries)
        return Answer(requestId, kTableFull, -1, "Too many friend requests in flight");
    const bool add = kind == kAddFriendRequest || kind == kAddFriendByIdRequest || kind == kAddFriendsRequest;
    uint32_t jobId = 0;
    switch (kind)
    {
    case kAddFriendRequest:
    case kRemoveFriendRequest:
    {
        FriendNameMessage m{};
        // Copies no more than was sent; the rest of the zeroed struct stands in for what is
        // missing. A message of only the 12-byte header gives an empty name.
        std::memcpy(&m, message, size < sizeof m ? size : sizeof m);
        const BoundedName name(m.name);
        jobId = users->fetchUserByName(
            name.text, Fenra::UserManager::FetchCallback::bind<&AssociationListService::OnUserFound>(this));
        break;
    }
    case kAddFriendByIdRequest:
    case kRemoveFriendByIdRequest:
    {
        FriendUserIdMessage m{};
        std::memcpy(&m, message, size < sizeof m ? size : sizeof m);
        jobId = users->fetchUserById(
            m.userId, Fenra::UserManager::FetchCallback::bind<&AssociationListService::OnUserFound>(this));
        break;
    }
    default:
    {
        // The count comes from the sender: at most 100 names, each read within its 20 bytes.
        FriendNamesMessage m{};
        std::memcpy(&m, message, size < sizeof m ? size : sizeof m);
        const uint32_t count = m.count < FriendNamesMessage::kNames ? m.count : FriendNamesMessage::kNames;
        std::vector<BoundedName> names;
        std::vector<const char*> pointers;
        names.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            names.emplace_back(m.names[i]);
        // A second loop, because the pointers refer into names and must be taken once it has
        // stopped growing.
        for (const BoundedName& name : names)
            pointers.push_back(name.text);
        jobId = users->fetchUsersByName(
            pointers.data(), count,
            Fenra::UserManager::FetchUsersCallback::bind<&AssociationListService::OnUsersFound>(this));
        break;
    }
    }
    // Job id 0 means that no fetch was started and no callback can be matched, so the request is
    // answered now.
    if (jobId == 0)
        return Answer(requestId, 1, -1, InvalidStateText(kind));
    // The job id is known only after the call. Both entries carry it, so that OnUserFound or
    // OnUsersFound can take them together.
    m_lookups[m_lookupCount++] = {jobId, uint8_t(add ? 1 : 0)};
    m_jobs[m_jobCount++] = {jobId, requestId};
}

void AssociationListService::StartLookup(uint32_t requestId, const void* message, uint32_t size)
{
    Fenra::UserManager* users = m_hub != nullptr ? m_hub->getUserManager() : nullptr;
    if (users == nullptr)
        return AnswerLookup(requestId, 1, -1, 0, 0);
    // Only m_jobs is checked, as a look-up adds nothing to m_lookups.
    if (m_jobCount >= kTableEntries)
        return AnswerLookup(requestId, kTableFull, -1, 0, 0);
    FriendNameMessage m{};
    std::memcpy(&m, message, size < sizeof m ? size : sizeof m);
    const BoundedName name(m.name);
    const uint32_t jobId = users->fetchUserByName(
        name.text, Fenra::UserManager::FetchCallback::bind<&AssociationListService::OnLookedUp>(this));
    if (jobId == 0)
        return AnswerLookup(requestId, 1, -1, 0, 0);
    // No add flag is stored: OnLookedUp answers straight away and starts no second step.
    m_jobs[m_jobCount++] = {jobId, requestId};
}

bool AssociationListService::TakeLookup(uint32_t jobId, uint8_t& add)
{
    for (uint32_t i = 0; i < m_lookupCount; ++i)
        if ((m_lookups[i].jobId & kJobIdMask) == (jobId & kJobIdMask))
        {
            add = m_lookups[i].add;
            // The last entry moves into the gap, so order is not kept: taking the first of three
            // puts the third in slot 0 and leaves a count of 2. Taking the last entry just lowers
            // the count.
            m_lookups[i] = m_lookups[--m_lookupCount];
            return true;
        }
    return false;
}

bool AssociationListService::TakeJob(uint32_t jobId, uint32_t& requestId)
{
    for (uint32_t i = 0; i < m_jobCount; ++i)
        if ((m_jobs[i].jobId & kJobIdMask) == (jobId & kJobIdMask))
        {
            requestId = m_jobs[i].requestId;
            // The same gap filling as in TakeLookup. Taking the entry also makes sure that a
            // request is answered once, as a repeated callback no longer finds it.
            m_jobs[i] = m_jobs[--m_jobCount];
            return true;
        }
    return false;
}

// The second step of a change. Both callers have already taken the fetch job out of the tables, so
// every path here has to answer the request or store it again under the new job.
void AssociationListService::ChangeMembers(const uint64_t* userIds, uint32_t count, uint8_t add, uint32_t requestId)
{
    Fenra::AssociationList* list = FriendList();
    // Looked up again, because the list may have gone with a logout while the users were being
    // fetched.
    if (list == nullptr)
        return Answer(requestId, 1, -1, InvalidStateText(add != 0 ? kAddFriendRequest : kRemoveFriendRequest));
    A::ListMemberIdVector ids(Fenra::kTemporaryMemoryGroup);
    std::vector<const A::ListMemberId*> pointers;
    for (uint32_t i = 0; i < count; ++i)
        if (A::ListMemberId* id = ids.pullBack(); id != nullptr)
        {
            id->setUserId(int64_t(userIds[i]));
            pointers.push_back(id);
        }
    uint32_t jobId = 0;
    if (add != 0)
        list->addMembersMutual(&jobId, pointers.data(), uint32_t(pointers.size()),
                               Fenra::AssociationList::MembersCallback::bind<&AssociationListService::OnAdded>(this));
    else
        list->removeMembersMutual(
            &jobId, pointers.data(), uint32_t(pointers.size()),
            Fenra::AssociationList::RemovedCallback::bind<&AssociationListService::OnRemoved>(this));
    if (jobId == 0)
        return Answer(requestId, 1, -1, "");
    // The request now waits under the change job's id for OnAdded or OnRemoved. There is room,
    // since TakeJob freed an entry just before.
    m_jobs[m_jobCount++] = {jobId, requestId};
}

void AssociationListService::OnUserFound(uint32_t error, uint32_t jobId, Fenra::User* user)
{
    uint8_t add = 0;
    uint32_t requestId = 0;
    // Both entries are taken before the error is looked at, so a failed fetch leaves nothing
    // behind in the tables. An unknown job id is ignored.
    if (!TakeLookup(jobId, add) || !TakeJob(jobId, requestId))
        return;
    if (error == 0 && user != nullptr)
    {
        const uint64_t id = user->getId();
        return ChangeMembers(&id, 1, add, requestId);
    }
    // Finding nobody is a valid outcome, code 0 with extra -1, whether it shows as kUserNotFound
    // or as success with a null user. Other errors get code 1 with the error in extra.
    if (error == kUserNotFound || error == 0)
        return Answer(requestId, 0, -1, "");
    Answer(requestId, 1, int32_t(error), "");
}

void AssociationListService::OnUsersFound(uint32_t error, uint32_t jobId, Fenra::UserVector* users)
{
    uint8_t add = 0;
    uint32_t requestId = 0;
    if (!TakeLookup(jobId, add) || !TakeJob(jobId, requestId))
        return;
    // An error ends the whole batch without any change.
    if (error != 0)
        return Answer(requestId, 1, int32_t(error), "");
    std::vector<uint64_t> ids;
    // Names that resolved to no user are skipped: of three names with one unknown, the other two
    // are still changed, and the answer does not say which was left out.
    for (uint32_t i = 0; users != nullptr && i < users->size(); ++i)
        if ((*users)[i] != nullptr)
            ids.push_back((*users)[i]->getId());
    if (ids.empty())
        return Answer(requestId, 0, -1, "");
    ChangeMembers(ids.data(), uint32_t(ids.size()), add, requestId);
}

void AssociationListService::OnLookedUp(uint32_t error, uint32_t jobId, Fenra::User* user)
{
    uint32_t requestId = 0;
    if (!TakeJob(jobId, requestId))
        return;
    if (error == 0 && user != nullptr)
        return AnswerLookup(requestId, 0, -1, 1, user->getId());
    // Unlike OnUserFound, this puts kUserNotFound in extra, because here -1 goes with a user that
    // was found.
    if (error == kUserNotFound || error == 0)
        return AnswerLookup(requestId, 0, int32_t(kUserNotFound), 0, 0);
    AnswerLookup(requestId, 1, int32_t(error), 0, 0);
}

void AssociationListService::OnAdded(Fenra::AssociationList*, const A::ListMemberInfoVector*, uint32_t error,
                                     uint32_t jobId)
{
    uint32_t requestId = 0;
    // A friend who is already on the list counts as success, since the wanted state holds, but
    // extra still carries the error so that the receiver can tell the two apart.
    if (TakeJob(jobId, requestId))
        Answer(requestId, error == 0 || error == kAlreadyInList ? 0 : 1, int32_t(error), "");
}

void AssociationListService::OnRemoved(Fenra::AssociationList*, const A::ListMemberIdVector*, uint32_t error,
                                       uint32_t jobId)
{
    uint32_t requestId = 0;
    // The mirror of OnAdded: removing someone who is not on the list also gives code 0, with the
    // error in extra.
    if (TakeJob(jobId, requestId))
        Answer(requestId, error == 0 || error == kNotInList ? 0 : 1, int32_t(error), "");
}

void AssociationListService::onStateChanged(Fenra::StateNotifier*, uint32_t, int32_t oldState, int32_t newState,
                                            uint32_t)
{
    // Only the step into the logged-in state fetches; a repeated report of that state changes
    // nothing. Any lower state clears the ready flag at once, and it stays clear until a new fetch
    // succeeds.
    if (newState == kLoggedInState && oldState != kLoggedInState)
        FetchFriendList();
    else if (newState < kLoggedInState)
        m_apiReady = 0;
}

void AssociationListService::FetchFriendList()
{
    if (m_api == nullptr)
        return;
    // The friends list, subscribed to its changes.
    A::ListInfo wanted(Fenra::kTemporaryMemoryGroup);
    // Name and type are both set, so that the fetched list can be found by FriendList as well as
    // by TypeOneList.
    wanted.getListIdentification().setListName(kFriendListName);
    wanted.getListIdentification().setListType(uint32_t(A::LIST_TYPE_FRIEND));
    wanted.getStatusFlags().setSubscribed(true);
    const A::ListInfo* records[] = {&wanted};
    m_api->getLists(
        nullptr, records, 1,
        Fenra::AssociationListAPI::GetListsCallback::bind<&AssociationListService::OnFriendListFetched>(this));
}

void AssociationListService::OnFriendListFetched(uint32_t error, uint32_t)
{
    // An empty list still counts as ready; a failed fetch, or a reply that leaves no list by this
    // name, does not.
    m_apiReady = error == 0 && FriendList() != nullptr ? 1 : 0;
    const Fenra::AssociationList* list = TypeOneList();
    // The games look-up is optional and is skipped when nothing is attached or there are no
    // friends to ask about.
    if (error != 0 || list == nullptr || m_friendGames == nullptr || list->getMemberCount() == 0)
        return;
    std::vector<uint64_t> ids;
    ids.reserve(list->getMemberCount());
    for (const Fenra::ListMember* member : list->getMembers())
        ids.push_back(uint64_t(member->getListMemberId().getUserId()));
    // One call covers everybody on the list at login; later additions are looked up singly in
    // onMemberAdded.
    m_friendGames->LookUpFriendGames(ids.data(), uint32_t(ids.size()));
}

void AssociationListService::PostChange(uint32_t kind, const Fenra::ListMember* member)
{
    FriendChangeEvent event{};
    const char* name = member->getMemberId().getPersonaName().c_str();
    // Copies at most the field's size into a zeroed event. A shorter name is therefore terminated,
    // while one that fills the field is not, and readers must bound their read.
    std::memcpy(event.name, name, strnlen(name, sizeof event.name));
    pending.PostEvent72(kind, &event);
}

void AssociationListService::onMemberAdded(Fenra::ListMember* member, Fenra::AssociationList* list)
{
    if (member == nullptr)
        return;
    // Posted for a member of whichever list reports it; only the games look-up below is limited to
    // the friends list. It runs for changes begun by the other player as well as for our own.
    PostChange(kFriendAddedSubscription, member);
    if (m_friendGames != nullptr && list != nullptr && list == TypeOneList())
    {
        const uint64_t id = uint64_t(member->getListMemberId().getUserId());
        m_friendGames->LookUpFriendGames(&id, 1);
    }
}

void AssociationListService::onMemberRemoved(Fenra::ListMember* member, Fenra::AssociationList* list)
{
    if (member == nullptr)
        return;
    PostChange(kFriendRemovedSubscription, member);
    // Undoes what the look-up at login or in onMemberAdded recorded for this user, under the same
    // list condition, so leaving another list does not drop a friend's games.
    if (m_friendGames != nullptr && list != nullptr && list == TypeOneList())
        m_friendGames->ForgetFriendGames(uint64_t(member->getListMemberId().getUserId()));
}
