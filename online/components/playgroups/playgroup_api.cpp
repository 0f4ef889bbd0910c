/*
 * Creates, joins, looks up and ends play groups for the title, and keeps the groups it holds in
 * step with the service. A successful create or join reply puts a Playgroup in m_playgroups with
 * its callback still waiting; the join notification fills it, and the callback is answered then or
 * once the adapter reports the mesh. Later notifications find their group by id, update the held
 * copy and, where needed, tell the listeners or drive the adapter. A group ends through
 * removePlaygroupLocally, except in the destructor, which frees the groups directly. The component
 * must be known before handlers are installed, and the handlers must be cleared before the API
 * goes.
 */
#include "online/components/playgroups/playgroup_api.h"

#include <algorithm>
#include <new>

#include "online/client/core/component_manager.h"
#include "online/client/core/registered_callback_job.h"
#include "online/client/messages/user_session_messages.h"
#include "online/client/usermanager/user_manager.h"

namespace Fenra::Playgroups
{
namespace
{
// The user states the API follows.
constexpr int32_t kLoggedIn = FenraHub::kLoggedInState;
// The adapter is destroyed when a user falls from above this state to it or below: 8 to 7 does it,
// 7 to 6 does not.
constexpr int32_t kNetworkReady = 7;
} // namespace

// A second call for the same hub changes nothing: the first API keeps its parameters and
// allocator.
void PlaygroupAPI::createAPI(FenraHub* hub, const PlaygroupAPIParameters& parameters, IAllocator* allocator)
{
    if (hub == nullptr || hub->getApi(kPlaygroupApiId) != nullptr)
        return;
    // Set before anything is taken from the group, since the API object itself is allocated from
    // it below. A null allocator falls back to the one of memory group 0.
    FenraHub::setAllocator(kPlaygroupMemoryGroup, allocator != nullptr ? allocator : getMemoryGroupAllocator(0));
    // Must come before the API is built: its constructor looks the component up in the component
    // manager.
    PlaygroupsComponent::createComponent(hub);
    // Port 0 means no choice by the title, and the hub's port is left as it is.
    if (parameters.mGamePort != 0)
        hub->setGamePort(parameters.mGamePort);
    // If this fails no API is registered, so getAPI returns null for the hub.
    void* memory = allocateInMemoryGroup(kPlaygroupMemoryGroup, uint32_t(sizeof(PlaygroupAPI)));
    if (memory == nullptr)
        return;
    hub->registerApi(kPlaygroupApiId, new (memory) PlaygroupAPI(hub, parameters, kPlaygroupMemoryGroup));
}

// Null for a null hub or before createAPI has registered the API. The cast relies on nothing but a
// PlaygroupAPI being registered under this id.
PlaygroupAPI* PlaygroupAPI::getAPI(FenraHub* hub)
{
    return hub != nullptr ? static_cast<PlaygroupAPI*>(hub->getApi(kPlaygroupApiId)) : nullptr;
}

// A component passed in is used as it is; otherwise component manager 0 is asked. It may still be
// null afterwards, so each use of m_component checks it, and create and join then answer
// kErrSystem.
PlaygroupAPI::PlaygroupAPI(FenraHub* hub, const PlaygroupAPIParameters& parameters, MemoryGroup group,
                           PlaygroupsComponent* component)
    : FenraApiBase(hub), m_component(component), m_parameters(parameters), m_playgroupPool(group),
      m_memoryGroup(group)
{
    if (ComponentManager* components = hub->getComponentManager(0); m_component == nullptr && components != nullptr)
        m_component = static_cast<PlaygroupsComponent*>(components->getComponent(kComponentId));
    // One block holds one Playgroup; onCreateOrJoinResult constructs the group in place there.
    m_playgroupPool.init(parameters.mPlaygroupPoolSize, uint32_t(sizeof(Playgroup)));
    if (parameters.mPlaygroupPoolSize != 0)
        m_playgroups.reserve(parameters.mPlaygroupPoolSize);
    // Needs m_component, so it follows the lookup above.
    installHandlers();
    if (NetworkMeshAdapter* adapter = getAdapter(); adapter != nullptr)
    {
        // Listening brings the mesh reports back to this object, and the idler entry lets the hub
        // drive the adapter. The destructor undoes both.
        adapter->addListener(this);
        hub->addIdler(adapter);
    }
    // Lets the hub turn an object id of type (6, 1) into a group through resolveObjectIdSource.
    hub->registerObjectResolver(kPlaygroupObjectType, this);
}

// Groups go first, while the component, scheduler and adapter they may use are still there. Then
// each route that leads back to this object is closed, and the adapter is destroyed last.
PlaygroupAPI::~PlaygroupAPI()
{
    while (!m_playgroups.empty())
    {
        Playgroup* playgroup = m_playgroups.back();
        // Taken off the list before it is freed, so a lookup by id cannot return a group that is
        // being destroyed.
        m_playgroups.pop_back();
        freePlaygroup(playgroup);
    }
    clearHandlers();
    // Drops the answers that were scheduled with this API as their provider, such as those from
    // failLater.
    getScheduler().removeJobsForProvider(this);
    if (NetworkMeshAdapter* adapter = getAdapter(); adapter != nullptr)
        adapter->removeListener(this);
    getHub()->unregisterObjectResolver(kPlaygroupObjectType, this);
    if (NetworkMeshAdapter* adapter = getAdapter(); adapter != nullptr)
    {
        // The hub must stop idling the adapter before it is destroyed.
        getHub()->removeIdler(adapter);
        adapter->destroy(0);
    }
}

// Each row gives the name used in the component's set and clear calls, the notification class and
// the method here. Name and class differ for a removed member, which is why both are listed.
// Installing and clearing expand the same rows, so a new row is covered by both.
#define FENRA_PG_API_HANDLERS(H)                                                                                 \
    H(NotifyDestroyPlaygroup, NotifyDestroyPlaygroup, onDestroy)                                                 \
    H(NotifyJoinPlaygroup, NotifyJoinPlaygroup, onJoin)                                                          \
    H(NotifyMemberJoinedPlaygroup, NotifyMemberJoinedPlaygroup, onMemberJoined)                                  \
    H(NotifyMemberRemovedFromPlaygroup, NotifyMemberRemoveFromPlaygroup, onMemberRemoved)                        \
    H(NotifyPlaygroupAttributesSet, NotifyPlaygroupAttributesSet, onPlaygroupAttributes)                         \
    H(NotifyMemberAttributesSet, NotifyMemberAttributesSet, onMemberAttributes)                                  \
    H(NotifyLeaderChange, NotifyLeaderChange, onLeaderChange)                                                    \
    H(NotifyMemberPermissionsChange, NotifyMemberPermissionsChange, onMemberPermissions)                         \
    H(NotifyJoinControlsChange, NotifyJoinControlsChange, onJoinControls)

// The functors hold a bare pointer to this object, so clearHandlers must run before it dies.
void PlaygroupAPI::installHandlers()
{
    if (m_component == nullptr)
        return;
#define FENRA_PG_API_INSTALL(Name, Class, method)                                                                \
    m_component->set##Name##Handler(Functor<Class*>::bind<&PlaygroupAPI::method>(this));
    // The first row, for example, becomes setNotifyDestroyPlaygroupHandler with a
    // Functor<NotifyDestroyPlaygroup*> bound to onDestroy.
    FENRA_PG_API_HANDLERS(FENRA_PG_API_INSTALL)
#undef FENRA_PG_API_INSTALL
}

void PlaygroupAPI::clearHandlers()
{
    if (m_component == nullptr)
        return;
#define FENRA_PG_API_CLEAR(Name, Class, method) m_component->clear##Name##Handler();
    FENRA_PG_API_HANDLERS(FENRA_PG_API_CLEAR)
#undef FENRA_PG_API_CLEAR
}
#undef FENRA_PG_API_HANDLERS

// Acts on crossings between states: reaching login prepares the adapter and the local user id,
// falling below login ends the groups, and falling to network ready or lower destroys the adapter.
void PlaygroupAPI::onUserStateChanged(StateNotifier* source, uint32_t userIndex, int32_t oldState, int32_t newState,
                                      uint32_t reason)
{
    FenraApiBase::onUserStateChanged(source, userIndex, oldState, newState, reason);
    NetworkMeshAdapter* adapter = getAdapter();
    if (newState == kLoggedIn)
    {
        // Until the adapter is initialized, join and a create that wants a mesh are refused with
        // kErrAuthenticationRequired.
        if (adapter != nullptr)
            adapter->initialize(getHub());
        const User* local = getUserManager() != nullptr ? getUserManager()->getLocalUser(userIndex) : nullptr;
        m_localUserId = local != nullptr ? local->getId() : 0;
    }
    // True only when login is lost by this change; a move between two states below login leaves
    // the groups alone.
    if (oldState >= kLoggedIn && newState < kLoggedIn)
    {
        // Each group loses its local member, which ends it. A group still waiting for its join
        // notification has no local member yet: it goes directly, so the loop always ends.
        while (!m_playgroups.empty())
        {
            Playgroup* first = m_playgroups.front();
            // Read now, because the group may be freed before the id is needed again.
            const uint32_t id = first->getId();
            if (first->getLocalMember() != nullptr &&
                first->onMemberRemoved(first->getLocalMember()->getId(), PLAYGROUP_MEMBER_REMOVE_REASON_DISCONNECTED))
                removePlaygroupLocally(id, nullptr);
            // Compares addresses only, as first may be freed by now. It still leads the list when
            // it had no local member, and is then removed here.
            if (!m_playgroups.empty() && m_playgroups.front() == first)
                removePlaygroupLocally(id, nullptr);
        }
        m_localUserId = 0;
    }
    // Comes after the groups have ended, because removePlaygroupLocally needs the adapter to
    // destroy their meshes.
    if (oldState > kNetworkReady && newState <= kNetworkReady && adapter != nullptr)
        adapter->destroy(userIndex);
}

// Reserves a job and schedules the callback with the error and a null group, so the title hears of
// the refusal from the scheduler and not from inside its own call.
void PlaygroupAPI::failLater(const CreatePlaygroupCallback& callback, uint32_t error)
{
    uint32_t jobId = 0;
    getScheduler().reserveJobId(&jobId);
    scheduleRegisteredCallback<Playgroup*>(getScheduler(), nullptr, callback, error, nullptr, this, 0, jobId);
}

// A null key tells create to make the group without a unique key.
void PlaygroupAPI::createPlaygroup(const PlaygroupCreationParameters& parameters,
                                   const CreatePlaygroupCallback& callback)
{
    create(nullptr, parameters, callback);
}

// A null key is replaced here because create reads null as "no unique key wanted"; this overload
// always sends the unique key flag.
void PlaygroupAPI::createPlaygroup(const char* uniqueKey, const PlaygroupCreationParameters& parameters,
                                   const CreatePlaygroupCallback& callback)
{
    create(uniqueKey != nullptr ? uniqueKey : "", parameters, callback);
}

void PlaygroupAPI::create(const char* uniqueKey, const PlaygroupCreationParameters& parameters,
                          const CreatePlaygroupCallback& callback)
{
    // Checked before the request is built, so a refusal leaves nothing behind to undo.
    if (!getHub()->isPingSiteInitialized())
        return failLater(callback, kErrPingSiteNotInitialized);
    if (m_component == nullptr)
        return failLater(callback, kErrSystem);
    CreatePlaygroupRequest request(kTemporaryMemoryGroup);
    PlaygroupInfo& info = request.getPlaygroupInfo();
    if (uniqueKey != nullptr)
    {
        request.setUseUniqueKey(true);
        info.setUniqueKey(uniqueKey);
    }
    info.setName(parameters.mName.c_str());
    info.setMaxMembers(parameters.mMaxMembers);
    for (uint32_t i = 0; i < parameters.mAttributes.mapSize(); ++i)
    {
        const TdfStringMap::Entry* entry = parameters.mAttributes.entryAt(i);
        // The insert gives the place for the value, or null, in which case that attribute is
        // skipped.
        if (TdfString* value = info.getPlaygroupAttributes().insert(entry->key); value != nullptr)
            value->set(entry->value.c_str(), entry->value.length());
    }
    NetworkMeshAdapter* adapter = getAdapter();
    // The mesh needs both the title's wish and an adapter. Without an adapter the group is created
    // with its mesh off, even if the title asked for one, and topology, voice and presence
    // settings are not filled in.
    if (parameters.mNetworkMeshEnabled && adapter != nullptr)
    {
        // Answered directly: the callback runs before create returns, unlike the refusals above.
        if (!adapter->isInitialized())
            return callback(kErrAuthenticationRequired, nullptr);
        info.setNetworkMeshEnabled(true);
        if (const NetworkAddress* local = adapter->getLocalAddress(); local != nullptr)
            Tdf::copyInto(info.getHostNetworkAddress(), *local);
        info.setNetworkTopology(parameters.mNetworkTopology);
        info.setVoipTopology(parameters.mVoipTopology);
        info.setPresenceMode(parameters.mPresenceMode);
    }
    else
        info.setNetworkMeshEnabled(false);
    // The callback is kept by the scheduler and travels as an id. onCreateOrJoinResult either
    // answers it on failure or hands the id to the new group, which holds it until the group is
    // ready.
    const uint32_t callbackId = getScheduler().callbacks().add(callback);
    const uint32_t jobId = m_component->createPlaygroup(
        request, JoinJob::Callback::bind<&PlaygroupAPI::onCreateOrJoinResult>(this), callbackId);
    // Job id 0 means there is no job whose result would fetch the kept callback, so its entry is
    // taken out again.
    if (jobId == 0)
    {
        getScheduler().callbacks().remove(callbackId);
        return;
    }
    getScheduler().setJobProvider(jobId, callback);
}

void PlaygroupAPI::joinPlaygroup(uint32_t playgroupId, const JoinPlaygroupCallback& callback)
{
    join(playgroupId, nullptr, callback);
}

// Passes group id 0, which makes join send the user's identification in place of a group id.
void PlaygroupAPI::joinPlaygroup(const User* user, const JoinPlaygroupCallback& callback)
{
    UserIdentification identification(kTemporaryMemoryGroup);
    if (user != nullptr)
    {
        identification.setFenraId(int64_t(user->getId()));
        identification.setExternalId(user->getExternalId());
        identification.setName(user->getName());
        identification.setAccountId(int64_t(user->getAccountId()));
        identification.setAccountValue(user->getIdentificationValue());
    }
    join(0, user != nullptr ? &identification : nullptr, callback);
}

// Both joins end here. Unlike create, joining needs an initialized adapter in every case, whether
// or not the group turns out to have a mesh.
void PlaygroupAPI::join(uint32_t playgroupId, const UserIdentification* user, const JoinPlaygroupCallback& callback)
{
    if (!getHub()->isPingSiteInitialized())
        return failLater(callback, kErrPingSiteNotInitialized);
    if (m_component == nullptr)
        return failLater(callback, kErrSystem);
    JoinPlaygroupRequest request(kTemporaryMemoryGroup);
    request.setPlaygroupId(playgroupId);
    // Joining takes the adapter's address: without an adapter there is none to give.
    NetworkMeshAdapter* adapter = getAdapter();
    if (adapter == nullptr || !adapter->isInitialized())
        return callback(kErrAuthenticationRequired, nullptr);
    if (const NetworkAddress* local = adapter->getLocalAddress(); local != nullptr)
        Tdf::copyInto(request.getNetworkAddress(), *local);
    // A group id takes precedence: the user is sent only when the id is 0.
    if (playgroupId == 0 && user != nullptr)
        Tdf::copyInto(request.getUser(), *user);
    const uint32_t callbackId = getScheduler().callbacks().add(callback);
    const uint32_t jobId = m_component->joinPlaygroup(
        request, JoinJob::Callback::bind<&PlaygroupAPI::onCreateOrJoinResult>(this), callbackId);
    if (jobId == 0)
    {
        getScheduler().callbacks().remove(callbackId);
        return;
    }
    getScheduler().setJobProvider(jobId, callback);
}

// Serves both create and join, whose replies have the same form. The slot stays null on an error,
// on a missing response and when the pool yields no memory, so one branch answers all three.
void PlaygroupAPI::onCreateOrJoinResult(JoinPlaygroupResponse* response, uint32_t error, uint32_t,
                                        KeptValue callbackId)
{
    void* slot = nullptr;
    if (error == 0 && response != nullptr)
        slot = m_playgroupPool.alloc(uint32_t(sizeof(Playgroup)), kOverflowName);
    if (slot == nullptr)
    {
        FunctorBase stored;
        // A missing response or failed allocation can arrive with error 0; kErrSystem replaces it,
        // so the title does not hear success with a null group.
        if (callbackId != 0 && getScheduler().callbacks().fetch(uint32_t(callbackId), stored, true))
            CreatePlaygroupCallback::from(stored)(error != 0 ? error : kErrSystem, nullptr);
        return;
    }
    // The title hears of the group once it is joined (or its mesh is up).
    m_playgroups.push_back(
        new (slot) Playgroup(this, response->getPlaygroupInfo(), uint32_t(callbackId), m_memoryGroup));
}

// Returns the id of the job that will answer, also when the lookup is refused here, and the
// callback hears the same id. A title with several lookups can so match answers to calls.
uint32_t PlaygroupAPI::lookupPlaygroupInfo(const User* user, const LookupPlaygroupCallback& callback)
{
    // A null user and a user without extended data are refused alike.
    const UserSessionExtendedData* extended = user != nullptr ? user->getExtendedData() : nullptr;
    uint32_t jobId = 0;
    if (extended == nullptr)
    {
        getScheduler().reserveJobId(&jobId);
        scheduleRegisteredCallback<uint32_t, LookupPlaygroupInfoList*>(
            getScheduler(), nullptr, callback, kErrUserExtendedDataNotAvailable, jobId, nullptr, this, 0, jobId);
        return jobId;
    }
    LookupPlaygroupInfoRequest request(kTemporaryMemoryGroup);
    const ObjectIdList& objects = extended->getObjectIdList();
    // The user's object ids cover other kinds too; only those of component 6, type 1 are taken,
    // each cut to the 32 bits of a group id.
    for (uint32_t i = 0; i < objects.vectorSize(); ++i)
        if (objects[i].type.componentId == kPlaygroupObjectType.componentId &&
            objects[i].type.typeId == kPlaygroupObjectType.typeId)
            if (uint32_t* id = request.getPlaygroupIdList().pullBack(); id != nullptr)
                *id = uint32_t(objects[i].id);
    // An empty list is reported first: no groups gives kErrUserNotInAnyGroup even without a
    // component, while kErrSystem means there were ids but nothing to send them with.
    if (request.getPlaygroupIdList().vectorSize() == 0 || m_component == nullptr)
    {
        getScheduler().reserveJobId(&jobId);
        scheduleRegisteredCallback<uint32_t, LookupPlaygroupInfoList*>(
            getScheduler(), nullptr, callback,
            request.getPlaygroupIdList().vectorSize() == 0 ? kErrUserNotInAnyGroup : kErrSystem, jobId, nullptr,
            this, 0, jobId);
        return jobId;
    }
    // Here the callback itself travels with the job, not an id as in create and join, and
    // onLookupResult gets it back.
    jobId = m_component->lookupPlaygroupInfo(request, LookupJob::Callback::bind<&PlaygroupAPI::onLookupResult>(this),
                                             callback);
    if (jobId != 0)
        getScheduler().setJobProvider(jobId, callback);
    return jobId;
}

void PlaygroupAPI::onLookupResult(LookupPlaygroupInfoList* response, uint32_t error, uint32_t jobId,
                                  FunctorBase callback)
{
    // The stored functor is turned back into its typed form, with the job id moved ahead of the
    // response as the title's callback expects.
    LookupPlaygroupCallback::from(callback)(error, jobId, response);
}

// Null for an unknown id. The notification handlers rely on this to ignore groups that were never
// held or have already ended.
Playgroup* PlaygroupAPI::getPlaygroupById(uint32_t playgroupId) const
{
    for (Playgroup* playgroup : m_playgroups)
        if (playgroup->getId() == playgroupId)
            return playgroup;
    return nullptr;
}

// The primary group is the one held longest, as new groups go to the back. The callback hears the
// value even when there is no group to keep it, and a value does not pass to the next group when
// the first one ends.
void PlaygroupAPI::setPrimaryPlaygroupGame(const GameValueCallback& callback, uint32_t value)
{
    if (!m_playgroups.empty())
        m_playgroups.front()->setGameValue(value);
    callback(value);
}

void PlaygroupAPI::clearPrimaryPlaygroupGame()
{
    if (!m_playgroups.empty())
        m_playgroups.front()->setGameValue(0);
}

// Sent when a group is ready after joining and again after a leader change is finished, although
// the component names the call for creation.
void PlaygroupAPI::sendSessionUpdate(uint32_t playgroupId)
{
    if (m_component == nullptr)
        return;
    UpdatePlaygroupSessionRequest request(kTemporaryMemoryGroup);
    request.setPlaygroupId(playgroupId);
    m_component->finalizePlaygroupCreation(request);
}

// The group was built in pool memory, so its destructor is called by hand and the block returned
// afterwards. The caller must have taken it off m_playgroups.
void PlaygroupAPI::freePlaygroup(Playgroup* playgroup)
{
    playgroup->~Playgroup();
    m_playgroupPool.free(playgroup);
}

// A null notification means the end was decided here, by the local member's removal or a lost
// login; otherwise the service ended the group. This picks the error codes, and only the service's
// case tells the listeners.
void PlaygroupAPI::removePlaygroupLocally(uint32_t playgroupId, const NotifyDestroyPlaygroup* notification)
{
    Playgroup* playgroup = getPlaygroupById(playgroupId);
    if (playgroup == nullptr)
        return;
    const bool notified = notification != nullptr;
    // Done while the group is whole, because the adapter reads the mesh through the group itself.
    if (playgroup->isNetworkMeshEnabled() && getAdapter() != nullptr)
        getAdapter()->destroyNetworkMesh(0, playgroup);
    // A group whose create or join is unanswered answers that callback with the error. One already
    // announced has its waiting operations cancelled instead: kErrGroupNotFound if the service
    // ended it, kErrNotInGroup if it ended here.
    if (!playgroup->isCreationCallbackPending())
        getScheduler().cancelJobsForProvider(playgroup, notified ? kErrGroupNotFound : kErrNotInGroup);
    else
        playgroup->completePendingCallback(notified ? kErrGroupNotFound : kErrSystem);
    if (notified)
    {
        // The group is still alive during the dispatch, so listeners may read it, but it is freed
        // soon after and they must not keep the pointer.
        const PlaygroupDestroyReason reason = notification->getReason();
        m_dispatcher.dispatch<PlaygroupAPIListener>(
            [&](PlaygroupAPIListener* listener) { listener->onPlaygroupDestroyed(playgroup, reason); });
    }
    // A callback above may have ended the group already.
    const auto at = std::find(m_playgroups.begin(), m_playgroups.end(), playgroup);
    if (at == m_playgroups.end())
        return;
    m_playgroups.erase(at);
    freePlaygroup(playgroup);
}

void PlaygroupAPI::onDestroy(NotifyDestroyPlaygroup* notification)
{
    removePlaygroupLocally(notification->getPlaygroupId(), notification);
}

// Second half of a create or join: the reply has already made the group, and a notification for an
// id not held is dropped.
void PlaygroupAPI::onJoin(NotifyJoinPlaygroup* notification)
{
    const PlaygroupInfo& info = notification->getPlaygroupInfo();
    Playgroup* playgroup = getPlaygroupById(info.getPlaygroupId());
    if (playgroup == nullptr)
        return;
    // Comes before the mesh is set up, since the adapter reads the group's members and addresses
    // through it.
    playgroup->takeJoinNotification(*notification);
    NetworkMeshAdapter* adapter = getAdapter();
    // With no mesh to wait for, the group is ready now. The callback comes last, as the title may
    // end the group from inside it.
    if (!playgroup->isNetworkMeshEnabled() || adapter == nullptr)
    {
        sendSessionUpdate(playgroup->getId());
        playgroup->completePendingCallback(0);
        return;
    }
    // The title hears of the group once the adapter reports its mesh.
    adapter->initNetworkMesh(playgroup, 0, uint32_t(info.getPresenceMode()));
    // The leader hosts the mesh, so only a joining member passes the option, 1 or 0 after the join
    // flag.
    if (!playgroup->isLocalMemberLeader())
        adapter->setNetworkMeshOption(playgroup, info.getMeshJoinFlag() ? 1u : 0u);
}

void PlaygroupAPI::onMemberJoined(NotifyMemberJoinedPlaygroup* notification)
{
    Playgroup* playgroup = getPlaygroupById(notification->getPlaygroupId());
    if (playgroup == nullptr)
        return;
    // Null means no member was added, and then neither listeners nor the adapter hear of it.
    PlaygroupMember* member = playgroup->addMember(notification->getJoinedMemberInfo());
    if (member == nullptr)
        return;
    tellListeners(*playgroup, [&](PlaygroupAPIListener* listener) { listener->onMemberJoined(member); });
    NetworkMeshAdapter* adapter = getAdapter();
    if (!playgroup->isNetworkMeshEnabled() || adapter == nullptr)
        return;
    const PlaygroupMember* local = playgroup->getLocalMember();
    const bool newIsLocal = local != nullptr && member->getId() == local->getId();
    // In a peer-to-peer mesh each side connects to the others. If C joins A and B, then A and B
    // each connect to C alone, while C, seeing its own join, runs the loop and connects to A and
    // B.
    if (Playgroup::isPeerToPeerMesh(*playgroup))
    {
        if (!newIsLocal)
            return adapter->connectToEndpoint(0, member);
        for (uint16_t i = 0; i < playgroup->getMemberCount(); ++i)
            if (PlaygroupMember* other = playgroup->getMemberByIndex(i); other != member && other != local)
                adapter->connectToEndpoint(0, other);
        return;
    }
    // For other topologies the one case left out is the leader seeing its own join.
    if (!playgroup->isLocalMemberLeader() || !newIsLocal)
        adapter->connectToEndpoint(0, member);
}

void PlaygroupAPI::onMemberRemoved(NotifyMemberRemoveFromPlaygroup* notification)
{
    Playgroup* playgroup = getPlaygroupById(notification->getPlaygroupId());
    if (playgroup == nullptr)
        return;
    PlaygroupMember* member = playgroup->getMemberById(notification->getUserId());
    if (member == nullptr)
        return;
    // Must precede the removal, after which the member may no longer exist. The local member is
    // left out: its removal ends the group, and the whole mesh goes with it.
    if (playgroup->isNetworkMeshEnabled() && getAdapter() != nullptr && member != playgroup->getLocalMember())
        getAdapter()->disconnectFromEndpoint(0, member);
    // True only for the local member; the group itself has removed nothing then, and is ended
    // here.
    if (playgroup->onMemberRemoved(notification->getUserId(), notification->getReason()))
        removePlaygroupLocally(notification->getPlaygroupId(), nullptr);
}

void PlaygroupAPI::onPlaygroupAttributes(NotifyPlaygroupAttributesSet* notification)
{
    Playgroup* playgroup = getPlaygroupById(notification->getPlaygroupId());
    if (playgroup == nullptr)
        return;
    const TdfStringMap& attributes = notification->getAttributes();
    TdfStringMap& held = playgroup->getInfo().getPlaygroupAttributes();
    // Merges into the held map: keys the notification does not name keep their values. Listeners
    // get just the notification's keys, after the held copy has been updated.
    for (uint32_t i = 0; i < attributes.mapSize(); ++i)
        if (TdfString* value = held.insert(attributes.entryAt(i)->key); value != nullptr)
            value->set(attributes.entryAt(i)->value.c_str(), attributes.entryAt(i)->value.length());
    tellListeners(*playgroup,
                  [&](PlaygroupAPIListener* listener) { listener->onPlaygroupAttributesSet(playgroup, attributes); });
}

void PlaygroupAPI::onMemberAttributes(NotifyMemberAttributesSet* notification)
{
    Playgroup* playgroup = getPlaygroupById(notification->getPlaygroupId());
    // One null check below covers both an unknown group and an unknown member.
    PlaygroupMember* member = playgroup != nullptr ? playgroup->getMemberById(notification->getUserId()) : nullptr;
    if (member == nullptr)
        return;
    const TdfStringMap& attributes = notification->getAttributes();
    TdfStringMap& held = member->getInfo().getMemberAttributes();
    // Merged like the group's attributes, so a member's other keys stay.
    for (uint32_t i = 0; i < attributes.mapSize(); ++i)
        if (TdfString* value = held.insert(attributes.entryAt(i)->key); value != nullptr)
            value->set(attributes.entryAt(i)->value.c_str(), attributes.entryAt(i)->value.length());
    tellListeners(*playgroup,
                  [&](PlaygroupAPIListener* listener) { listener->onMemberAttributesSet(member, attributes); });
}

void PlaygroupAPI::onLeaderChange(NotifyLeaderChange* notification)
{
    Playgroup* playgroup = getPlaygroupById(notification->getPlaygroupId());
    if (playgroup == nullptr)
        return;
    // Set before the adapter is called, because the group reports its leader's id and slot as
    // those of the mesh host.
    playgroup->setLeader(notification->getLeaderId(), notification->getLeaderSlotId());
    NetworkMeshAdapter* adapter = getAdapter();
    if (!playgroup->isNetworkMeshEnabled() || adapter == nullptr)
    {
        sendSessionUpdate(playgroup->getId());
        playgroup->clearUpdateInProgress();
        return;
    }
    // In a full mesh only the platform host moves, so one report finishes the change.
    if (playgroup->getNetworkTopology() == PEER_TO_PEER_FULL_MESH)
    {
        m_leaderChangeSteps = 1;
        adapter->migratePlatformHost(0, playgroup);
        return;
    }
    // Both hosts move, so two reports are awaited: the first takes the count from 2 to 1, the
    // second to 0, and onMeshStepDone then finishes. The count is set before the calls in case the
    // adapter reports from inside them.
    m_leaderChangeSteps = 2;
    adapter->migrateTopologyHost(0, playgroup);
    adapter->migratePlatformHost(0, playgroup);
}

void PlaygroupAPI::onMemberPermissions(NotifyMemberPermissionsChange* notification)
{
    if (Playgroup* playgroup = getPlaygroupById(notification->getPlaygroupId()); playgroup != nullptr)
        playgroup->setMemberPermissions(notification->getUserId(), notification->getPermissions());
}

void PlaygroupAPI::onJoinControls(NotifyJoinControlsChange* notification)
{
    Playgroup* playgroup = getPlaygroupById(notification->getPlaygroupId());
    if (playgroup == nullptr)
        return;
    playgroup->getInfo().setJoinControls(notification->getJoinControls());
    tellListeners(*playgroup, [&](PlaygroupAPIListener* listener) { listener->onJoinControlsChanged(playgroup); });
}

// The kind is checked first, because the adapter also reports meshes that are not play groups, and
// an id alone could match the wrong thing. Going through the list also gives null for a group no
// longer held.
Playgroup* PlaygroupAPI::playgroupOfMesh(NetworkMesh* mesh) const
{
    if (mesh == nullptr || mesh->getMeshKind() != kMeshKindPlayGroup)
        return nullptr;
    return getPlaygroupById(mesh->getId());
}

// Answers the mesh set-up begun in onJoin. The session update goes out before the title's
// callback, since that callback may end the group.
void PlaygroupAPI::networkMeshCreated(NetworkMesh* mesh, NetworkAdapterError error)
{
    Playgroup* playgroup = playgroupOfMesh(mesh);
    if (playgroup == nullptr)
        return;
    if (error != NETWORK_ADAPTER_ERR_OK)
        return playgroup->completePendingCallback(kErrSystem);
    sendSessionUpdate(playgroup->getId());
    playgroup->completePendingCallback(0);
}

void PlaygroupAPI::onMeshStepDone(NetworkMesh* mesh, NetworkAdapterError error)
{
    Playgroup* playgroup = playgroupOfMesh(mesh);
    if (playgroup == nullptr || error != NETWORK_ADAPTER_ERR_OK)
        return;
    // Keeps the count from dropping below zero when a report arrives with no step awaited.
    if (m_leaderChangeSteps > 0)
        --m_leaderChangeSteps;
    if (m_leaderChangeSteps != 0)
        return;
    // Until this point the group reports its hosts as migrating.
    playgroup->clearUpdateInProgress();
    sendSessionUpdate(playgroup->getId());
}

void PlaygroupAPI::topologyHostMigrated(NetworkMesh* mesh, NetworkAdapterError error)
{
    onMeshStepDone(mesh, error);
}

void PlaygroupAPI::platformHostMigrated(NetworkMesh* mesh, NetworkAdapterError error)
{
    onMeshStepDone(mesh, error);
}

void PlaygroupAPI::connectionToEndpointLost(MeshEndpoint* endpoint, uint32_t, NetworkAdapterError)
{
    if (endpoint == nullptr)
        return;
    // Only a member of one of our groups: an endpoint of a game is none of ours.
    for (Playgroup* playgroup : m_playgroups)
        for (uint16_t i = 0; i < playgroup->getMemberCount(); ++i)
            if (static_cast<MeshEndpoint*>(playgroup->getMemberByIndex(i)) == endpoint)
            {
                // While a leader changes, a lost connection is left alone. Otherwise only the
                // connection is closed; the member stays in the group until the service reports
                // its removal.
                if (!playgroup->isUpdateInProgress() && getAdapter() != nullptr)
                    getAdapter()->disconnectFromEndpoint(0, playgroup->getMemberByIndex(i));
                return;
            }
}

// The group is cast to NetworkMesh before comparing because Playgroup has two bases, and the
// address of the whole object need not equal that of the base in question.
void PlaygroupAPI::reservedNotice(void* value)
{
    // The report names a mesh by its address: only one of our groups is touched.
    for (Playgroup* playgroup : m_playgroups)
        if (static_cast<NetworkMesh*>(playgroup) == value)
            playgroup->clearThirdStatusFlag();
}

GMAPI::ObjectIdSource* PlaygroupAPI::resolveObjectIdSource(const FenraObjectId& objectId) const
{
    return resolvePlaygroup(objectId);
}

Playgroup* PlaygroupAPI::resolvePlaygroup(const FenraObjectId& objectId) const
{
    if (objectId.type.componentId != kPlaygroupObjectType.componentId ||
        objectId.type.typeId != kPlaygroupObjectType.typeId)
        return nullptr;
    // Group ids have 32 bits, so the upper half of the object id is dropped: 0x100000005 finds
    // group 5.
    return getPlaygroupById(uint32_t(uint64_t(objectId.id)));
}
} // namespace Fenra::Playgroups
