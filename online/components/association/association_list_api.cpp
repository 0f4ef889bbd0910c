/*
 * Keeps a local copy of the user's association lists and their members, in step with replies and
 * notifications from the lists component. Requests register the caller's callback, go out with its
 * id, and come back to a handler that updates the stored lists before it calls the callback.
 * Replies that bring in members pass through a wait first, so that callers normally see members
 * whose user records can be looked up. Lists and members live in pools and are also reachable
 * through lookup indexes, so each removal must leave the indexes first and only then destroy the
 * object. All lists are dropped when the user leaves the logged-in state or the API is destroyed.
 */
#include "online/components/association/association_list_api.h"

#include <cstring>
#include <new>

#include "core/text/fnv.h"
#include "online/client/core/component_manager.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/memory_groups.h"

namespace Fenra
{
namespace A = Association;

namespace
{
// Waits until the members' user records exist, checking again on every pass until the wait
// expires; a cancelled wait ends with the cancel error.
class UserWaitJob final : public FenraJob
{
public:
    UserWaitJob(AssociationListAPI* api, AssociationList* list, uint32_t callbackId, uint32_t jobId, uint32_t error,
                A::UpdateListMembersResponse* copy, uint32_t startedAt)
        : m_api(api), m_list(list), m_callbackId(callbackId), m_jobId(jobId), m_error(error), m_copy(copy),
          m_startedAt(startedAt)
    {
    }
    // Frees the copy only if the job still holds it. execute() and cancel() set m_copy to null
    // once they have handed the copy on or taken it over, which is what prevents a double delete.
    ~UserWaitJob() override
    {
        delete m_copy;
    }
    void execute() override;
    void cancel(uint32_t error) override;

private:
    AssociationListAPI* m_api;
    // Null when the wait covers every list the API holds, as after getLists; this also decides
    // which callback type is called at the end.
    AssociationList* m_list;
    uint32_t m_callbackId;
    uint32_t m_jobId;
    // Result given to the callback if the users turn up in time; an expired wait or a cancel
    // reports its own error instead.
    uint32_t m_error;
    // Owned by the job. It keeps the reply's member records for the callback, since the wait can
    // outlast the reply handler. Null for a wait over all lists.
    A::UpdateListMembersResponse* m_copy;
    // Tick at which the first pass began. It is handed unchanged to each follow-up job, so the
    // time limit covers the whole wait and does not start again on every pass.
    uint32_t m_startedAt;
};

// Accepts null, which is what a wait over all lists passes for its copy.
void DeleteTdfIn(Tdf* object)
{
    delete object;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Keys

uint32_t ListMemberByName::hash(Key key)
{
    // The key goes in as it is; getMemberByPersonaName turns a null name into an empty one before
    // it gets here.
    return ko::core::HashFnv1String(key, ko::core::Fnv1OffsetBasis);
}

// Different names can share a hash, so the full text decides. The comparison is case-sensitive,
// and a null key counts as the empty name.
bool ListMemberByName::matches(const ListMember& member, Key key)
{
    return std::strcmp(member.getListMemberId().getPersonaName().c_str(), key != nullptr ? key : "") == 0;
}

// All three parts must agree, because the same numeric id may occur under another component or
// type.
bool AssociationListByObjectId::matches(const AssociationList& list, Key key)
{
    // The qualified call reads the id stored in the ListInfo base directly, passing over any
    // override.
    const FenraObjectId& id = list.Association::ListInfo::getObjectId();
    return id.id == key.id && id.type.componentId == key.type.componentId && id.type.typeId == key.type.typeId;
}

uint32_t AssociationListByName::hash(Key key)
{
    return ko::core::HashFnv1String(key, ko::core::Fnv1OffsetBasis);
}

bool AssociationListByName::matches(const AssociationList& list, Key key)
{
    return std::strcmp(list.getListIdentification().getListName().c_str(), key != nullptr ? key : "") == 0;
}

// ---------------------------------------------------------------------------------------------
// ListMember

User* ListMember::getUser()
{
    if (m_user != nullptr)
        return m_user;
    FenraHub* hub = m_list != nullptr && m_list->getApi() != nullptr ? m_list->getApi()->getHub() : nullptr;
    UserManager* users = hub != nullptr ? hub->getUserManager() : nullptr;
    if (users == nullptr)
        return nullptr;
    const A::ListMemberId& id = getListMemberId();
    // The user id takes precedence, and the external id is tried only when the user id is zero. A
    // member with neither yields null.
    if (id.getUserId() != 0)
        m_user = users->lookupUserById(uint64_t(id.getUserId()));
    else if (id.getExternalId() != 0)
        m_user = users->findUserByExternalId(id.getExternalId());
    return m_user;
}

// ---------------------------------------------------------------------------------------------
// AssociationList

AssociationList::AssociationList(AssociationListAPI* api, const A::ListInfo& info, MemoryGroup group)
    : A::ListInfo(group), m_api(api), m_memberPool(group), m_memoryGroup(group)
{
    // Copies the record into the ListInfo part alone; the pool, indexes and API pointer stay as
    // just constructed.
    Tdf::copyInto(static_cast<A::ListInfo&>(*this), info);
}

// Members were built by placement new in m_memberPool, so their destructors have to be run here,
// while the pool still exists.
AssociationList::~AssociationList()
{
    removeAllMembers();
}

ListMember* AssociationList::getMemberByPersonaName(const char* name) const
{
    return m_byName.find(name != nullptr ? name : "");
}

// Uses the first part of the id that is set, in the order user id, external id, persona name, and
// does not fall back to the next one. An id with user id 7 and name "abc" is looked up by 7 alone,
// so null comes back if 7 is unknown even when a member is called "abc".
ListMember* AssociationList::getMember(const A::ListMemberId& id) const
{
    if (id.getUserId() != 0)
        return getMemberByUserId(id.getUserId());
    if (id.getExternalId() != 0)
        return getMemberByExternalId(id.getExternalId());
    if (id.getPersonaName().c_str()[0] != 0)
        return getMemberByPersonaName(id.getPersonaName().c_str());
    return nullptr;
}

// Builds a member in the pool and enters it in the list and its indexes. It does not look for an
// existing member with the same id, so callers must remove or check for one first. Returns null,
// with the list unchanged, when the pool has no memory.
ListMember* AssociationList::addMemberRecord(const A::ListMemberInfo& record)
{
    void* memory = m_memberPool.alloc(uint32_t(sizeof(ListMember)), "OverflowMem");
    if (memory == nullptr)
        return nullptr;
    ListMember* member = new (memory) ListMember(this, m_memoryGroup);
    Tdf::copyInto(static_cast<A::ListMemberInfo&>(*member), record);
    m_members.push_back(member);
    const A::ListMemberId& id = member->getListMemberId();
    // Only the parts of the id that are set are indexed, so members without a user id, for
    // instance, do not pile up under key zero. removeMember() tests the same conditions and must
    // be kept in step.
    if (id.getUserId() != 0)
        m_byUserId.insert(member);
    if (id.getExternalId() != 0)
        m_byExternalId.insert(member);
    if (id.getPersonaName().c_str()[0] != 0)
        m_byName.insert(member);
    return member;
}

void AssociationList::addMemberRecords(const A::ListMemberInfoVector& records)
{
    for (uint32_t i = 0; i < records.vectorSize(); ++i)
        addMemberRecord(*records.at(i));
}

// Unlinks the member from the indexes and the list, then destroys it, so the pointer is dead
// afterwards. Null is accepted because applyResponse() passes on the result of getMember(), which
// is null for an id the list does not hold.
void AssociationList::removeMember(ListMember* member)
{
    if (member == nullptr)
        return;
    // This refers to data inside the member, so all index entries have to be erased before the
    // destructor runs.
    const A::ListMemberId& id = member->getListMemberId();
    if (id.getPersonaName().c_str()[0] != 0)
        m_byName.erase(id.getPersonaName().c_str());
    if (id.getExternalId() != 0)
        m_byExternalId.erase(id.getExternalId());
    if (id.getUserId() != 0)
        m_byUserId.erase(id.getUserId());
    for (auto it = m_members.begin(); it != m_members.end(); ++it)
        if (*it == member)
        {
            m_members.erase(it);
            break;
        }
    member->~ListMember();
    m_memberPool.free(member);
}

void AssociationList::removeAllMembers()
{
    // Each pass takes one member out of m_members, which is what ends the loop.
    while (!m_members.empty())
        removeMember(m_members.back());
}

// Applies a server reply in the order removals, listener call, additions. A member may appear in
// both vectors when its record is being replaced, and listeners are told of a removal only if at
// least one removed user does not come back.
void AssociationList::applyResponse(const A::UpdateListMembersResponse& response)
{
    const A::ListMemberIdVector& removed = response.getRemovedListMemberIdVector();
    const A::ListMemberInfoVector& added = response.getListMemberInfoVector();
    bool trueRemoval = false;
    for (uint32_t i = 0; i < removed.vectorSize() && !trueRemoval; ++i)
    {
        bool replaced = false;
        // With removed users 7 and 8 and added user 7, user 7 counts as replaced but 8 does not,
        // so trueRemoval becomes true and the search stops. With only 7 removed and 7 added it
        // stays false, and listeners hear nothing.
        for (uint32_t j = 0; j < added.vectorSize() && !replaced; ++j)
            replaced = added.at(j)->getListMemberId().getUserId() == removed.at(i)->getUserId();
        trueRemoval = !replaced;
    }
    // Old records go before new ones are added; in the other order, a lookup for a replaced user
    // could hit the record that had just arrived.
    for (uint32_t i = 0; i < removed.vectorSize(); ++i)
        removeMember(getMember(*removed.at(i)));
    // Listeners are called when the removed members are already gone and the added ones are not
    // yet in.
    if (removed.vectorSize() != 0 && trueRemoval)
        m_api->dispatch([this](AssociationListListener* listener) { listener->onListMembersRemoved(this); });
    addMemberRecords(added);
}

// Tells whether each member with a user id has a user record. Members without a user id do not
// hold up the wait.
bool AssociationList::usersReady()
{
    bool ready = true;
    // The loop goes on after a miss, so every remaining member still gets its lookup and caches
    // its user on this pass.
    for (ListMember* member : m_members)
        if (member->getListMemberId().getUserId() != 0 && member->getUser() == nullptr)
            ready = false;
    return ready;
}

// Shared path for adding, setting and removing members. Returns the job id, also written to
// jobIdOut if given, or 0 if nothing was sent; in that case the callback is not kept and will not
// be called.
uint32_t AssociationList::sendMembers(uint32_t* jobIdOut, uint16_t command, const A::ListMemberId* const* ids,
                                      uint32_t count, bool mutual, const FunctorBase& callback)
{
    uint32_t jobId = 0;
    AssociationListsComponent* component = m_api->getComponent();
    if (component != nullptr)
    {
        A::UpdateListMembersRequest request(kTemporaryMemoryGroup);
        Tdf::copyInto(request.getListIdentification(), getListIdentification());
        request.setMutualAction(mutual);
        // Null entries are skipped, so three pointers with a null in the middle give a request
        // with two ids. A null array gives a request with none.
        for (uint32_t i = 0; i < count; ++i)
            if (ids != nullptr && ids[i] != nullptr)
                if (A::ListMemberId* id = request.getListMemberIdVector().pullBack(); id != nullptr)
                    Tdf::copyInto(*id, *ids[i]);
        CallbackRegistry& registry = m_api->getScheduler().callbacks();
        // The callback is registered before sending because its id travels with the request and
        // leads the reply handler back to it.
        const uint32_t callbackId = registry.add(callback);
        // Removal has its own handler because its callback receives removed ids instead of member
        // records, and there are no new users to wait for.
        if (command == A::kRemoveUsersFromList)
            jobId = component->removeUsersFromList(
                nullptr, &request, A::UpdateListMembersJob::Callback::bind<&AssociationList::onMembersRemoved>(this),
                callbackId, 0, AssociationListAPI::kRequestTimeoutMs, callback.getObject());
        else
        {
            const auto handler = A::UpdateListMembersJob::Callback::bind<&AssociationList::onMembersUpdated>(this);
            jobId = command == A::kSetUsersToList
                        ? component->setUsersToList(nullptr, &request, handler, callbackId, 0,
                                                    AssociationListAPI::kRequestTimeoutMs, callback.getObject())
                        : component->addUsersToList(nullptr, &request, handler, callbackId, 0,
                                                    AssociationListAPI::kRequestTimeoutMs, callback.getObject());
        }
        // No job means no reply handler will run, so the entry would otherwise stay in the
        // registry.
        if (jobId == 0)
            registry.remove(callbackId);
    }
    if (jobIdOut != nullptr)
        *jobIdOut = jobId;
    return jobId;
}

uint32_t AssociationList::addMembers(uint32_t* jobIdOut, const A::ListMemberId* const* ids, uint32_t count,
                                     const MembersCallback& callback)
{
    return sendMembers(jobIdOut, A::kAddUsersToList, ids, count, false, callback);
}

uint32_t AssociationList::addMembersMutual(uint32_t* jobIdOut, const A::ListMemberId* const* ids, uint32_t count,
                                           const MembersCallback& callback)
{
    return sendMembers(jobIdOut, A::kAddUsersToList, ids, count, true, callback);
}

uint32_t AssociationList::setMembers(uint32_t* jobIdOut, const A::ListMemberId* const* ids, uint32_t count,
                                     const MembersCallback& callback)
{
    return sendMembers(jobIdOut, A::kSetUsersToList, ids, count, false, callback);
}

uint32_t AssociationList::setMembersMutual(uint32_t* jobIdOut, const A::ListMemberId* const* ids, uint32_t count,
                                           const MembersCallback& callback)
{
    return sendMembers(jobIdOut, A::kSetUsersToList, ids, count, true, callback);
}

uint32_t AssociationList::removeMembers(uint32_t* jobIdOut, const A::ListMemberId* const* ids, uint32_t count,
                                        const RemovedCallback& callback)
{
    return sendMembers(jobIdOut, A::kRemoveUsersFromList, ids, count, false, callback);
}

uint32_t AssociationList::removeMembersMutual(uint32_t* jobIdOut, const A::ListMemberId* const* ids, uint32_t count,
                                              const RemovedCallback& callback)
{
    return sendMembers(jobIdOut, A::kRemoveUsersFromList, ids, count, true, callback);
}

// Handles replies to both add and set. A failure goes straight to the callback and leaves the list
// untouched; a success updates the list and leaves the callback to waitForUsers().
void AssociationList::onMembersUpdated(A::UpdateListMembersResponse* response, uint32_t error, uint32_t jobId,
                                       uint32_t callbackId)
{
    if (error != 0 || response == nullptr)
    {
        FunctorBase stored;
        if (m_api->getScheduler().callbacks().fetch(callbackId, stored, true))
            MembersCallback::from(stored)(this, response != nullptr ? &response->getListMemberInfoVector() : nullptr,
                                          error, jobId);
        return;
    }
    applyResponse(*response);
    // The wait may run over several passes, so it gets its own clone of the reply and is
    // responsible for freeing it.
    m_api->waitForUsers(this, callbackId, jobId, 0, response->clone(kTemporaryMemoryGroup));
}

// Calls the callback at once, with no wait for users. On failure the list stays as it was, and the
// callback still gets the error.
void AssociationList::onMembersRemoved(A::UpdateListMembersResponse* response, uint32_t error, uint32_t jobId,
                                       uint32_t callbackId)
{
    if (error == 0 && response != nullptr)
        applyResponse(*response);
    FunctorBase stored;
    if (m_api->getScheduler().callbacks().fetch(callbackId, stored, true))
        RemovedCallback::from(stored)(this, response != nullptr ? &response->getRemovedListMemberIdVector() : nullptr,
                                      error, jobId);
}

// Sends a request naming this one list: kClearLists clears it, and any other command value
// unsubscribes. Return value and callback follow the same rules as in sendMembers().
uint32_t AssociationList::sendLists(uint32_t* jobIdOut, uint16_t command, bool mutual, const DoneCallback& callback)
{
    uint32_t jobId = 0;
    AssociationListsComponent* component = m_api->getComponent();
    if (component != nullptr)
    {
        A::UpdateListsRequest request(kTemporaryMemoryGroup);
        if (A::ListIdentification* id = request.getListIdentificationVector().pullBack(); id != nullptr)
            Tdf::copyInto(*id, getListIdentification());
        request.setMutualAction(mutual);
        CallbackRegistry& registry = m_api->getScheduler().callbacks();
        const uint32_t callbackId = registry.add(callback);
        if (command == A::kClearLists)
            jobId = component->clearLists(nullptr, &request,
                                          A::ListsUpdateJob::Callback::bind<&AssociationList::onCleared>(this),
                                          callbackId, 0, AssociationListAPI::kRequestTimeoutMs, callback.getObject());
        else
            jobId = component->unsubscribeFromLists(
                nullptr, &request, A::ListsUpdateJob::Callback::bind<&AssociationList::onUnsubscribed>(this),
                callbackId, 0, AssociationListAPI::kRequestTimeoutMs, callback.getObject());
        if (jobId == 0)
            registry.remove(callbackId);
    }
    if (jobIdOut != nullptr)
        *jobIdOut = jobId;
    return jobId;
}

uint32_t AssociationList::clearMembers(uint32_t* jobIdOut, const DoneCallback& callback)
{
    return sendLists(jobIdOut, A::kClearLists, false, callback);
}

uint32_t AssociationList::clearMembersMutual(uint32_t* jobIdOut, const DoneCallback& callback)
{
    return sendLists(jobIdOut, A::kClearLists, true, callback);
}

uint32_t AssociationList::unsubscribe(uint32_t* jobIdOut, const DoneCallback& callback)
{
    return sendLists(jobIdOut, A::kUnsubscribeFromLists, false, callback);
}

void AssociationList::onCleared(uint32_t error, uint32_t jobId, uint32_t callbackId)
{
    if (error == 0)
    {
        // Listeners are called before the members go, so they can still read who was in the list.
        // By the time the caller's callback runs, the list is empty.
        m_api->dispatch([this](AssociationListListener* listener) { listener->onListMembersRemoved(this); });
        removeAllMembers();
    }
    FunctorBase stored;
    if (m_api->getScheduler().callbacks().fetch(callbackId, stored, true))
        DoneCallback::from(stored)(error, jobId);
}

// Success changes only the local subscribed flag; the members already held stay in the list.
void AssociationList::onUnsubscribed(uint32_t error, uint32_t jobId, uint32_t callbackId)
{
    if (error == 0)
        getStatusFlags().setSubscribed(false);
    FunctorBase stored;
    if (m_api->getScheduler().callbacks().fetch(callbackId, stored, true))
        DoneCallback::from(stored)(error, jobId);
}

// ---------------------------------------------------------------------------------------------
// AssociationListAPI

AssociationListAPI* AssociationListAPI::createAPI(FenraHub* hub, const Parameters& parameters, IAllocator* allocator)
{
    // A hub takes one instance of this API. A second call returns null, not the existing instance.
    if (hub == nullptr || hub->getApi(kApiId) != nullptr)
        return nullptr;
    // The allocator has to be in place before the API object is allocated from kMemoryGroup below,
    // and the component has to be created before the constructor looks it up.
    FenraHub::setAllocator(kMemoryGroup, allocator != nullptr ? allocator : getMemoryGroupAllocator(kDefaultMemoryGroup));
    AssociationListsComponent::createComponent(hub);
    void* memory = allocateInMemoryGroup(kMemoryGroup, uint32_t(sizeof(AssociationListAPI)));
    AssociationListAPI* api = memory != nullptr ? new (memory) AssociationListAPI(hub, parameters) : nullptr;
    hub->registerApi(kApiId, api);
    return api;
}

AssociationListAPI::AssociationListAPI(FenraHub* hub, const Parameters& parameters,
                                       AssociationListsComponent* component)
    : FenraApiBase(hub), m_component(component), m_maxLists(parameters.maxLists), m_listPool(kMemoryGroup)
{
    // A component passed in is used as it is; otherwise the one belonging to component manager 0
    // is taken. If none is found, m_component stays null and requests return job id 0.
    if (m_component == nullptr && hub != nullptr)
        if (ComponentManager* components = hub->getComponentManager(0); components != nullptr)
            m_component = static_cast<AssociationListsComponent*>(components->getComponent(A::kComponentId));
    // The pool is set up for maxLists objects of the list's size.
    m_listPool.init(m_maxLists, uint32_t(sizeof(AssociationList)));
    if (hub != nullptr)
    {
        // The result is kept so that the destructor unregisters the resolver only if this object
        // did get registered.
        m_resolverRegistered = hub->registerObjectResolver(kListObjectType, this);
        if (hub->getUserManager() != nullptr)
            hub->getUserManager()->addListener(this);
    }
    if (m_component != nullptr)
        m_component->setNotificationHandler(
            AssociationListsComponent::NotificationHandler::bind<&AssociationListAPI::onMembershipNotification>(this));
}

AssociationListAPI::~AssociationListAPI()
{
    FenraHub* hub = getHub();
    if (hub != nullptr)
    {
        // Stops user callbacks and drops jobs scheduled under the API itself, such as waits over
        // all lists, before the lists they would touch are destroyed. Waits for a single list are
        // scheduled under that list and are cancelled in discardList().
        if (hub->getUserManager() != nullptr)
            hub->getUserManager()->removeListener(this);
        hub->getScheduler().removeJobsForProvider(this);
    }
    discardAllLists();
    if (m_component != nullptr)
        m_component->clearNotificationHandler();
    if (hub != nullptr && m_resolverRegistered)
        hub->unregisterObjectResolver(kListObjectType, this);
    // Comes after discardAllLists(), because the lists live in this pool's memory.
    m_listPool.release();
}

void AssociationListAPI::onUserStateChanged(StateNotifier* source, uint32_t userIndex, int32_t oldState,
                                            int32_t newState, uint32_t reason)
{
    FenraApiBase::onUserStateChanged(source, userIndex, oldState, newState, reason);
    // Acts only when the state crosses from logged in to something lower. A change between two
    // states below kLoggedInState, or a login, leaves the lists alone.
    if (oldState >= kLoggedInState && newState < kLoggedInState)
        discardAllLists();
}

// Answers only for the list object type and returns null for any other type or an unknown list.
GMAPI::ObjectIdSource* AssociationListAPI::resolveObjectIdSource(const FenraObjectId& objectId) const
{
    if (objectId.type.componentId != kListObjectType.componentId || objectId.type.typeId != kListObjectType.typeId)
        return nullptr;
    return getListByObjectId(objectId);
}

// A user who is a member of two lists causes two onMemberUpdated calls, one for each list. Users
// with id zero are ignored, since members are not indexed under zero.
void AssociationListAPI::onUserUpdated(User* user)
{
    if (user == nullptr || user->getId() == 0)
        return;
    for (AssociationList* list : m_lists)
        if (ListMember* member = list->getMemberByUserId(int64_t(user->getId())); member != nullptr)
            dispatch([&](AssociationListListener* listener) { listener->onMemberUpdated(list, member); });
}

AssociationList* AssociationListAPI::getListByName(const char* name) const
{
    return m_byName.find(name != nullptr ? name : "");
}

// Asks for the lists described by the records, skipping null entries. The reply is stored before
// the callback is called, so the callback finds the lists through this object.
uint32_t AssociationListAPI::getLists(uint32_t* jobIdOut, const A::ListInfo* const* records, uint32_t count,
                                      const GetListsCallback& callback)
{
    uint32_t jobId = 0;
    if (m_component != nullptr)
    {
        A::GetListsRequest request(kTemporaryMemoryGroup);
        for (uint32_t i = 0; i < count; ++i)
            if (records != nullptr && records[i] != nullptr)
                if (A::ListInfo* info = request.getListInfoVector().pullBack(); info != nullptr)
                    Tdf::copyInto(*info, *records[i]);
        CallbackRegistry& registry = getScheduler().callbacks();
        const uint32_t callbackId = registry.add(callback);
        jobId = m_component->getLists(nullptr, &request,
                                      A::GetListsJob::Callback::bind<&AssociationListAPI::onLists>(this), callbackId,
                                      0, kRequestTimeoutMs, callback.getObject());
        if (jobId == 0)
            registry.remove(callbackId);
    }
    if (jobIdOut != nullptr)
        *jobIdOut = jobId;
    return jobId;
}

void AssociationListAPI::onLists(A::Lists* response, uint32_t error, uint32_t jobId, uint32_t callbackId)
{
    if (error == 0 && response != nullptr)
        storeLists(*response);
    // A failed request takes this path too and carries its error along. The wait covers all lists
    // held at that time, not just those in this reply.
    waitForUsers(nullptr, callbackId, jobId, error, nullptr);
}

void AssociationListAPI::storeLists(const A::Lists& lists)
{
    for (uint32_t i = 0; i < lists.getListMembersVector().vectorSize(); ++i)
        createOrRefresh(*lists.getListMembersVector().at(i));
}

// Matches lists by type. If a list of that type exists, its members are replaced inside the same
// object, so pointers to the list stay good while pointers to its old members do not. Otherwise a
// new list is built and indexed.
void AssociationListAPI::createOrRefresh(const A::ListMembers& received)
{
    const A::ListInfo& info = received.getListInfo();
    if (AssociationList* list = getListByType(info.getListIdentification().getListType()); list != nullptr)
    {
        list->removeAllMembers();
        list->addMemberRecords(received.getListMemberInfoVector());
        return;
    }
    // If the pool has no memory, this list is skipped and the rest of the reply is still stored.
    void* memory = m_listPool.alloc(uint32_t(sizeof(AssociationList)), "OverflowMem");
    if (memory == nullptr)
        return;
    AssociationList* list = new (memory) AssociationList(this, info, kListMemoryGroup);
    list->addMemberRecords(received.getListMemberInfoVector());
    m_lists.push_back(list);
    m_byObjectId.insert(list);
    m_byType.insert(list);
    m_byName.insert(list);
}

// Takes the list out of all lookups first, so code called from here on can no longer find it.
// Listeners and cancelled callbacks still receive the pointer, so the list and its members must
// stay intact until both steps are done. The pointer is dead on return.
void AssociationListAPI::discardList(AssociationList* list)
{
    m_byObjectId.erase(list->Association::ListInfo::getObjectId());
    m_byType.erase(list->getListIdentification().getListType());
    m_byName.erase(list->getListIdentification().getListName().c_str());
    for (auto it = m_lists.begin(); it != m_lists.end(); ++it)
        if (*it == list)
        {
            m_lists.erase(it);
            break;
        }
    dispatch([list](AssociationListListener* listener) { listener->onListRemoved(list); });
    // Its requests in flight and its waits end with the connection's error before it goes.
    if (getHub() != nullptr)
        getScheduler().cancelJobsForProvider(list, SDK_ERR_NOT_CONNECTED);
    list->~AssociationList();
    m_listPool.free(list);
}

void AssociationListAPI::discardAllLists()
{
    while (!m_lists.empty())
        discardList(m_lists.front());
}

// Calls the callback right away if the users are there, otherwise schedules a job that checks
// again. It takes over the copy, which is freed by finishWait() or by the job.
void AssociationListAPI::waitForUsers(AssociationList* list, uint32_t callbackId, uint32_t jobId, uint32_t error,
                                      A::UpdateListMembersResponse* copy)
{
    if (finishWait(list, callbackId, jobId, error, copy, onlineTick(), false))
        return;
    FenraJob* job = makeJob<UserWaitJob>(this, list, callbackId, jobId, error, copy, onlineTick());
    if (job == nullptr)
    {
        // Without a job nobody would check again, so the wait is forced to end now and the
        // callback gets the original error.
        finishWait(list, callbackId, jobId, error, copy, onlineTick(), true);
        return;
    }
    // The third argument is the owner under which the job can be cancelled: the list if there is
    // one, so the job cannot outlive it, else the API.
    getScheduler().scheduleJob(nullptr, job, list != nullptr ? static_cast<void*>(list) : this, 0, 0);
}

// Returns false while the wait should go on, leaving the callback registered and the copy
// untouched. Returning true means the callback has been dealt with and the copy freed, so the
// caller must not use the copy again.
bool AssociationListAPI::finishWait(AssociationList* list, uint32_t callbackId, uint32_t jobId, uint32_t error,
                                    A::UpdateListMembersResponse* copy, uint32_t startedAt, bool force)
{
    bool ready = true;
    if (list != nullptr)
        ready = list->usersReady();
    else
        for (AssociationList* each : m_lists)
            ready = each->usersReady() && ready;
    if (!ready && !force)
    {
        // While the limit has not passed, the answer is to wait. After that, kUserWaitExpired
        // replaces whatever error was passed in. A forced end skips this block and keeps the
        // error.
        if (onlineTick() - startedAt < kUserWaitMs)
            return false;
        error = kUserWaitExpired;
    }
    FunctorBase stored;
    const bool found = getScheduler().callbacks().fetch(callbackId, stored, true);
    // The stored functor carries no type of its own here, so the presence of a list decides which
    // signature it is turned back into.
    if (found && list != nullptr)
        AssociationList::MembersCallback::from(stored)(list, copy != nullptr ? &copy->getListMemberInfoVector() : nullptr,
                                                       error, jobId);
    else if (found)
        GetListsCallback::from(stored)(error, jobId);
    // The callback was given a pointer into the copy, so it can be freed only now, and the
    // callback must not keep that pointer.
    DeleteTdfIn(copy);
    return true;
}

// Makes one check and, if the users are still missing, schedules a new job with the same data and
// start tick.
void UserWaitJob::execute()
{
    A::UpdateListMembersResponse* copy = m_copy;
    if (m_api->finishWait(m_list, m_callbackId, m_jobId, m_error, copy, m_startedAt, false))
    {
        m_copy = nullptr;
        return;
    }
    // Not yet: the same wait again on the next pass, with the copy handed on.
    FenraJob* again = makeJob<UserWaitJob>(m_api, m_list, m_callbackId, m_jobId, m_error, copy, m_startedAt);
    if (again == nullptr)
    {
        m_copy = nullptr;
        m_api->finishWait(m_list, m_callbackId, m_jobId, m_error, copy, m_startedAt, true);
        return;
    }
    // The new job owns the copy from here; without this line, this job's destructor would free it
    // as well.
    m_copy = nullptr;
    m_api->getScheduler().scheduleJob(nullptr, again, associatedObject, 0, 0);
}

// Ends the wait with the given error and lets the callback hear of it. The copy leaves m_copy
// first and is freed after the callback, which may still read the member records in it.
void UserWaitJob::cancel(uint32_t error)
{
    A::UpdateListMembersResponse* copy = m_copy;
    m_copy = nullptr;
    FunctorBase stored;
    if (m_api->getScheduler().callbacks().fetch(m_callbackId, stored, true))
    {
        if (m_list != nullptr)
            AssociationList::MembersCallback::from(stored)(
                m_list, copy != nullptr ? &copy->getListMemberInfoVector() : nullptr, error, m_jobId);
        else
            AssociationListAPI::GetListsCallback::from(stored)(error, m_jobId);
    }
    DeleteTdfIn(copy);
}

// Fetches one list of a given user and hands it to the callback without storing it among the lists
// held here. The list must be named by name or type: an empty name with type 0 is refused locally,
// while a name alone is enough to send the request.
uint32_t AssociationListAPI::getListForUser(uint32_t* jobIdOut, int64_t userId,
                                            const A::ListIdentification& identification,
                                            const GetListForUserCallback& callback)
{
    uint32_t jobId = 0;
    CallbackRegistry& registry = getScheduler().callbacks();
    if (identification.getListName().c_str()[0] == 0 && identification.getListType() == 0)
    {
        // No traffic: the callback hears the refusal on the next pass, under the job's own id.
        const uint32_t callbackId = registry.add(callback);
        // The id is reserved first because the job carries it as an argument for the callback, and
        // the same id is returned to the caller.
        getScheduler().reserveJobId(&jobId);
        using Refusal = DeferredCallJob<uint32_t, uint32_t>;
        FenraJob* job = makeJob<Refusal>(
            Functor<uint32_t, uint32_t>::bind<&AssociationListAPI::onInvalidListForUser>(this), callbackId, jobId);
        if (job != nullptr)
            getScheduler().scheduleJob(&jobId, job, this, 0, jobId);
        else
        {
            registry.remove(callbackId);
            jobId = 0;
        }
    }
    else if (m_component != nullptr)
    {
        A::GetListForUserRequest request(kTemporaryMemoryGroup);
        request.setUserId(userId);
        Tdf::copyInto(request.getListIdentification(), identification);
        const uint32_t callbackId = registry.add(callback);
        jobId = m_component->getListForUser(
            nullptr, &request, A::GetListForUserJob::Callback::bind<&AssociationListAPI::onListForUser>(this),
            callbackId, 0, kRequestTimeoutMs, callback.getObject());
        if (jobId == 0)
            registry.remove(callbackId);
    }
    if (jobIdOut != nullptr)
        *jobIdOut = jobId;
    return jobId;
}

void AssociationListAPI::onInvalidListForUser(uint32_t callbackId, uint32_t jobId)
{
    FunctorBase stored;
    if (getScheduler().callbacks().fetch(callbackId, stored, true))
        GetListForUserCallback::from(stored)(nullptr, kInvalidListName, jobId);
}

// On an error the callback gets a null response, even if one came with the error.
void AssociationListAPI::onListForUser(A::ListMembers* response, uint32_t error, uint32_t jobId, uint32_t callbackId)
{
    FunctorBase stored;
    if (getScheduler().callbacks().fetch(callbackId, stored, true))
        GetListForUserCallback::from(stored)(error == 0 ? response : nullptr, error, jobId);
}

// Applies changes pushed by the server to a list already held; notifications for other list types
// are dropped.
void AssociationListAPI::onMembershipNotification(A::UpdateListWithMembersRequest* notification)
{
    if (notification == nullptr)
        return;
    AssociationList* list = getListByType(notification->getListIdentification().getListType());
    if (list == nullptr)
        return;
    const auto& updates = notification->getListMemberInfoVector();
    for (uint32_t i = 0; i < updates.vectorSize(); ++i)
    {
        const A::ListMemberInfoUpdate& update = *updates.at(i);
        const int64_t userId = update.getListMemberInfo().getListMemberId().getUserId();
        ListMember* present = list->getMemberByUserId(userId);
        // An add for a user already present and a remove for an absent one are ignored. If user 7
        // is added twice, the second update finds the first record, so no duplicate arises and
        // listeners hear of it once.
        if (update.getUpdateType() == A::LISTUPDATETYPE_ADD && present == nullptr)
        {
            if (ListMember* member = list->addMemberRecord(update.getListMemberInfo()); member != nullptr)
                dispatch([&](AssociationListListener* listener) { listener->onMemberAdded(member, list); });
        }
        else if (update.getUpdateType() == A::LISTUPDATETYPE_REMOVE && present != nullptr)
        {
            // Listeners receive the member pointer, so they are called before removeMember()
            // destroys it. For an add, the record has to exist first, so the call comes after.
            dispatch([&](AssociationListListener* listener) { listener->onMemberRemoved(present, list); });
            list->removeMember(present);
        }
    }
}
} // namespace Fenra
