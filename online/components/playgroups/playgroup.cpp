/*
 * Keeps the local copy of a playgroup and its members, and turns the title's calls into service
 * requests. A request files the caller's callback in the scheduler's registry and sends its id
 * along; the result handler takes the callback out by that id and calls it. Those answers leave
 * the copied attributes and settings as they were. Joins, removals, permissions and leader changes
 * come in through separate methods, which update the copy and in some cases tell the listeners.
 * The group owns its members, which live in its pool and reach the API through it, so they must go
 * before it does.
 */
#include "online/components/playgroups/playgroup.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "online/client/core/fenra_hub.h"
#include "online/client/core/registered_callback_job.h"
#include "online/client/usermanager/user_manager.h"
#include "online/components/playgroups/playgroup_api.h"

namespace Fenra::Playgroups
{
namespace
{
// A group reports this room to the adapter, whatever its own limit.
constexpr uint16_t kReportedCapacity = 64;

// Copies every entry even after a failure: ok is tested last, so an earlier false does not
// short-circuit the next set. If the second of three entries fails, the third is still copied and
// the result is false.
bool CopyTextMap(TdfStringMap& destination, const TdfStringMap& source)
{
    bool ok = true;
    for (uint32_t i = 0; i < source.mapSize(); ++i)
    {
        const TdfStringMap::Entry* entry = source.entryAt(i);
        TdfString* value = destination.insert(entry->key);
        ok = value != nullptr && value->set(entry->value.c_str(), entry->value.length()) && ok;
    }
    return ok;
}

// The value held under name equals value byte for byte.
bool HoldsValue(const TdfStringMap& map, const char* name, const char* value)
{
    // A null name or value counts as "". A missing entry is not the same as an empty one, so
    // setting "" under a name that is absent still sends a request.
    const TdfString* held = map.find(name != nullptr ? name : "");
    return held != nullptr && std::strcmp(held->c_str(), value != nullptr ? value : "") == 0;
}

// The callback kept in the registry under id, taken out; empty when none is kept.
FunctorBase TakeCallback(FenraJobScheduler& scheduler, KeptValue id)
{
    // Fetching with true also removes the entry, so a second call with the same id finds nothing.
    // Id 0 stands for no callback.
    FunctorBase stored;
    if (id == 0 || !scheduler.callbacks().fetch(uint32_t(id), stored, true))
        return FunctorBase();
    return stored;
}
} // namespace

// Takes its own copies of the info and the network address, so the notification they came from may
// go afterwards. The user acquired here is given back in the destructor; without a user manager
// m_user is not acquired.
PlaygroupMember::PlaygroupMember(Playgroup* playgroup, const PlaygroupMemberInfo& info, MemoryGroup group)
    : m_playgroup(playgroup), m_info(group), m_slotId(info.getSlotId()), m_networkAddress(group)
{
    Tdf::copyInto(m_info, info);
    Tdf::copyInto(m_networkAddress, info.getNetworkAddress());
    if (UserManager* users = playgroup->getApi()->getUserManager(); users != nullptr)
        m_user = users->acquireUser(m_info.getUser(), false);
}

// Jobs filed under this member are removed first, before the memory they refer to is given back.
// The API is reached through the group, so the group must still be standing here.
PlaygroupMember::~PlaygroupMember()
{
    PlaygroupAPI* api = m_playgroup->getApi();
    api->getScheduler().removeJobsForProvider(this);
    if (m_user != nullptr && api->getUserManager() != nullptr)
        api->getUserManager()->releaseUser(m_user);
    m_user = nullptr;
}

NetworkMesh* PlaygroupMember::getMesh() const
{
    return m_playgroup;
}

// Compares against the local user at index 0 only, by id, and is false when there is no such user.
bool PlaygroupMember::isLocal() const
{
    UserManager* users = m_playgroup->getApi()->getUserManager();
    const User* local = users != nullptr ? users->getLocalUser(0) : nullptr;
    return local != nullptr && int64_t(local->getId()) == getId();
}

// Reports success, error 0, through the scheduler instead of calling back from inside the setter.
void PlaygroupMember::completeLocally(const MemberCallback& callback)
{
    scheduleRegisteredCallback<PlaygroupMember*>(m_playgroup->getApi()->getScheduler(), nullptr, callback, 0, this,
                                                 this, 0, 0);
}

void PlaygroupMember::setAttribute(const char* name, const char* value, const MemberCallback& callback)
{
    // A value already held needs no request: with "map" at "desert", setting "desert" again
    // completes locally.
    if (HoldsValue(getAttributes(), name, value))
        return completeLocally(callback);
    TdfStringMap attributes(kTemporaryMemoryGroup);
    if (TdfString* entry = attributes.insert(name != nullptr ? name : ""); entry != nullptr)
        entry->set(value != nullptr ? value : "");
    sendAttributes(attributes, callback);
}

void PlaygroupMember::setAttributes(const TdfStringMap& attributes, const MemberCallback& callback)
{
    if (attributes.mapSize() == 0)
        return completeLocally(callback);
    sendAttributes(attributes, callback);
}

// With no component nothing is sent and the callback is not called. Otherwise the steps match
// those of SendKept below.
void PlaygroupMember::sendAttributes(const TdfStringMap& attributes, const MemberCallback& callback)
{
    PlaygroupAPI* api = m_playgroup->getApi();
    PlaygroupsComponent* component = api->getComponent();
    if (component == nullptr)
        return;
    SetMemberAttributesRequest request(kTemporaryMemoryGroup);
    request.setPlaygroupId(m_playgroup->getId());
    request.setUserId(getId());
    CopyTextMap(request.getAttributes(), attributes);
    // The callback has to be registered before the send, because its id travels with the job as a
    // kept value.
    const uint32_t callbackId = api->getScheduler().callbacks().add(callback);
    const uint32_t jobId = component->setMemberAttributes(
        request, TwoValueJob::Callback::bind<&PlaygroupMember::onAttributesSet>(this), callbackId, 0);
    // Job id 0 means that no answer will come to take the callback out, so the entry is removed
    // here.
    if (jobId == 0)
    {
        api->getScheduler().callbacks().remove(callbackId);
        return;
    }
    // Ties the job to the callback's object, not to this member, so removing that object's jobs
    // covers this one.
    api->getScheduler().setJobProvider(jobId, callback);
}

// The callback leaves the registry before it runs, so it is called once per answer. The member's
// stored attributes are not changed here.
void PlaygroupMember::onAttributesSet(uint32_t error, uint32_t, KeptValue callbackId, KeptValue)
{
    const FunctorBase stored = TakeCallback(m_playgroup->getApi()->getScheduler(), callbackId);
    MemberCallback::from(stored)(error, this);
}

Playgroup::Playgroup(PlaygroupAPI* api, const PlaygroupInfo& info, uint32_t pendingCallbackId, MemoryGroup group)
    : m_api(api), m_memberPool(group), m_info(group), m_hostNetworkAddress(group),
      m_networkMeshEnabled(info.getNetworkMeshEnabled()), m_memoryGroup(group), m_pendingCallbackId(pendingCallbackId)
{
    // The API's pool size acts as a switch and the group's own limit sets the size: with a limit
    // of 8, the pool is set up for 8 members and the list reserves 8 pointers. With a pool size of
    // 0 it is set up for none.
    const bool pooled = api->getPlaygroupPoolSize() != 0;
    m_memberPool.init(pooled ? info.getMaxMembers() : 0, uint32_t(sizeof(PlaygroupMember)));
    if (pooled)
        m_members.reserve(info.getMaxMembers());
    Tdf::copyInto(m_info, info);
    Tdf::copyInto(m_hostNetworkAddress, info.getHostNetworkAddress());
}

// Members are freed in the body, while m_api and the pool they depend on still exist.
// m_localMember points at one of them, so it is cleared and not freed again.
Playgroup::~Playgroup()
{
    m_api->getScheduler().removeJobsForProvider(this);
    for (PlaygroupMember* member : m_members)
        freeMember(member);
    m_members.clear();
    m_localMember = nullptr;
}

// Members are built by placement new, so the destructor is called by hand before the slot returns
// to the pool.
void Playgroup::freeMember(PlaygroupMember* member)
{
    member->~PlaygroupMember();
    m_memberPool.free(member);
}

MeshEndpoint* Playgroup::getActivePlayerByIndex(uint16_t index) const
{
    return getMemberByIndex(index);
}

// A group limited to 8 members still reports 64 public slots and 0 private ones.
uint16_t Playgroup::getSlotCapacities(uint16_t& publicSlots, uint16_t& privateSlots) const
{
    publicSlots = kReportedCapacity;
    privateSlots = 0;
    return kReportedCapacity;
}

// The name is resolved to a user first and then matched by id, so a member whose name the user
// manager does not find gives null.
MeshEndpoint* Playgroup::getPlayerByName(const char* name) const
{
    UserManager* users = m_api->getUserManager();
    const User* user = users != nullptr && name != nullptr ? users->findUserByName(name) : nullptr;
    return user != nullptr ? getMemberById(int64_t(user->getId())) : nullptr;
}

// The static map lives on after the call, which returning a reference requires. The group's own
// attributes are in m_info and do not show here.
const TdfStringMap& Playgroup::getMeshAttributes() const
{
    static const TdfStringMap kNone(kDefaultMemoryGroup);
    return kNone;
}

FenraObjectId Playgroup::getObjectId() const
{
    FenraObjectId id;
    id.id = int64_t(getId());
    id.type = kPlaygroupObjectType;
    return id;
}

PlaygroupMember* Playgroup::getMemberByIndex(uint16_t index) const
{
    return index < m_members.size() ? m_members[index] : nullptr;
}

PlaygroupMember* Playgroup::getMemberById(int64_t userId) const
{
    for (PlaygroupMember* member : m_members)
        if (member->getId() == userId)
            return member;
    return nullptr;
}

// The null test comes first because a leader who is not in the list also gives null, and two nulls
// would compare equal.
bool Playgroup::isLocalMemberLeader() const
{
    return m_localMember != nullptr && getMemberById(m_info.getLeaderId()) == m_localMember;
}

bool Playgroup::localMemberHasPermission(uint32_t index) const
{
    // Indexes 1 and 2 are swapped: index 1 reads bit 2 and index 2 reads bit 1, while 0, 3 and 4
    // read their own bit. The check against 5 below keeps the index inside this table.
    static constexpr uint32_t kBitOfIndex[] = {0, 2, 1, 3, 4};
    if (m_localMember == nullptr || index >= 5)
        return false;
    return m_localMember->getInfo().getPermissions().getBit(kBitOfIndex[index]);
}

bool Playgroup::isPeerToPeerMesh(const NetworkMesh& mesh)
{
    const GameNetworkTopology topology = mesh.getNetworkTopology();
    return topology == PEER_TO_PEER_FULL_MESH || topology == PEER_TO_PEER_PARTIAL_MESH;
}

// Replaces the info given at construction, then adds the listed members. The local member is the
// one whose id equals the notification's user id; it stays as it was if none matches or that
// member could not be allocated.
void Playgroup::takeJoinNotification(const NotifyJoinPlaygroup& notification)
{
    Tdf::copyInto(m_info, notification.getPlaygroupInfo());
    Tdf::copyInto(m_hostNetworkAddress, m_info.getHostNetworkAddress());
    const PlaygroupMemberInfoList& members = notification.getPlaygroupMemberInfos();
    for (uint32_t i = 0; i < members.vectorSize(); ++i)
    {
        PlaygroupMember* member = addMember(*members.at(i));
        if (member != nullptr && member->getId() == notification.getUserId())
            m_localMember = member;
    }
}

// Null when the pool gives no memory, and the list is then unchanged.
PlaygroupMember* Playgroup::addMember(const PlaygroupMemberInfo& info)
{
    void* slot = m_memberPool.alloc(uint32_t(sizeof(PlaygroupMember)), kOverflowName);
    if (slot == nullptr)
        return nullptr;
    auto* member = new (slot) PlaygroupMember(this, info, m_memoryGroup);
    m_members.push_back(member);
    return member;
}

// True means the local user was the one removed. In that case the member stays in the list and is
// freed with the group; any other member is freed here, and an unknown id changes nothing.
bool Playgroup::onMemberRemoved(int64_t userId, PlaygroupMemberRemoveReason reason)
{
    if (m_localMember != nullptr && m_localMember->getId() == userId)
    {
        PlaygroupMember* local = m_localMember;
        m_api->tellListeners(*this, [&](PlaygroupAPIListener* listener) { listener->onMemberRemoved(local, reason); });
        return true;
    }
    const auto at = std::find_if(m_members.begin(), m_members.end(),
                                 [&](const PlaygroupMember* member) { return member->getId() == userId; });
    if (at == m_members.end())
        return false;
    PlaygroupMember* member = *at;
    // Erased before the listeners hear, so lookups no longer find the member, but freed only after
    // them, so the pointer they receive is still valid during the call. A listener must not keep
    // it.
    m_members.erase(at);
    m_api->tellListeners(*this, [&](PlaygroupAPIListener* listener) { listener->onMemberRemoved(member, reason); });
    freeMember(member);
    return false;
}

// The new bits replace the old ones as a whole; an unknown user is ignored.
void Playgroup::setMemberPermissions(int64_t userId, const PlaygroupMemberPermissions& permissions)
{
    if (PlaygroupMember* member = getMemberById(userId); member != nullptr)
        member->getInfo().getPermissions().setBits(permissions.getBits());
}

void Playgroup::setLeader(int64_t leaderId, uint8_t leaderSlotId)
{
    m_info.setLeaderId(leaderId);
    m_info.setLeaderSlotId(leaderSlotId);
    m_updateInProgress = true;
    // Null when the new leader is not among the members, and the listeners are then told with
    // null.
    PlaygroupMember* leader = getMemberById(leaderId);
    m_api->tellListeners(*this, [&](PlaygroupAPIListener* listener) { listener->onLeaderChanged(leader); });
}

void Playgroup::completePendingCallback(uint32_t error)
{
    if (m_pendingCallbackId == 0)
        return;
    const FunctorBase stored = TakeCallback(m_api->getScheduler(), m_pendingCallbackId);
    // Cleared before the callback runs, so a further completion, even one made from inside it,
    // returns at once.
    m_pendingCallbackId = 0;
    PlaygroupCallback::from(stored)(error, this);
}

// Purely local: the callback runs before this method returns, and no request is sent.
void Playgroup::setGameValue(uint32_t value, const GameValueCallback& callback)
{
    m_gameValue = value;
    callback(value);
}

void Playgroup::completeLocally(const PlaygroupCallback& callback, uint32_t error)
{
    scheduleRegisteredCallback<Playgroup*>(m_api->getScheduler(), nullptr, callback, error, this, this, 0, 0);
}

namespace
{
// Keeps the callback under the request and associates the request's job with the callback's
// object; the registry entry goes again when nothing could be sent.
template <class Send> void SendKept(FenraJobScheduler& scheduler, const FunctorBase& callback, Send&& send)
{
    const uint32_t callbackId = scheduler.callbacks().add(callback);
    // The id is wrapped as a kept value so that the result handler can find the callback again.
    // The send runs during this call, so its lambda may capture the request on the caller's stack
    // by reference.
    const uint32_t jobId = send(KeptValue(callbackId));
    if (jobId == 0)
    {
        scheduler.callbacks().remove(callbackId);
        return;
    }
    scheduler.setJobProvider(jobId, callback);
}
} // namespace

// The answer only reaches the callback; unlike destroy, success here does not remove the group
// locally.
void Playgroup::leave(const PlaygroupCallback& callback)
{
    if (m_api->getComponent() == nullptr)
        return;
    LeavePlaygroupRequest request(kTemporaryMemoryGroup);
    request.setPlaygroupId(getId());
    SendKept(m_api->getScheduler(), callback, [&](KeptValue id) {
        return m_api->getComponent()->leavePlaygroup(
            request, TwoValueJob::Callback::bind<&Playgroup::onPlaygroupResult>(this), id, 0);
    });
}

void Playgroup::destroy(const PlaygroupCallback& callback)
{
    if (m_api->getComponent() == nullptr)
        return;
    DestroyPlaygroupRequest request(kTemporaryMemoryGroup);
    request.setPlaygroupId(getId());
    SendKept(m_api->getScheduler(), callback, [&](KeptValue id) {
        return m_api->getComponent()->destroyPlaygroup(
            request, TwoValueJob::Callback::bind<&Playgroup::onDestroyResult>(this), id, 0);
    });
}

void Playgroup::kickMember(int64_t userId, PlaygroupMemberRemoveReason reason, const KickCallback& callback)
{
    // Only the plain kick reason and those from the title's base value upwards may be sent. Any
    // other one is answered with kErrSystem through the scheduler, without a request.
    if (reason != PLAYGROUP_MEMBER_REMOVE_REASON_KICKED && reason < PLAYGROUP_MEMBER_REMOVE_TITLE_BASE_REASON)
    {
        scheduleRegisteredCallback<Playgroup*, int64_t>(m_api->getScheduler(), nullptr, callback, kErrSystem, this,
                                                        userId, this, 0, 0);
        return;
    }
    if (m_api->getComponent() == nullptr)
        return;
    KickPlaygroupMemberRequest request(kTemporaryMemoryGroup);
    request.setPlaygroupId(getId());
    request.setUserId(userId);
    request.setReason(reason);
    // The user id travels beside the callback id so that onKickResult can tell the callback which
    // user was meant.
    SendKept(m_api->getScheduler(), callback, [&](KeptValue id) {
        return m_api->getComponent()->kickPlaygroupMember(
            request, FourValueJob::Callback::bind<&Playgroup::onKickResult>(this), id, KeptValue(userId), 0, 0);
    });
}

void Playgroup::setJoinControls(PlaygroupJoinControls controls, const PlaygroupCallback& callback)
{
    if (m_api->getComponent() == nullptr)
        return;
    SetJoinControlsRequest request(kTemporaryMemoryGroup);
    request.setPlaygroupId(getId());
    request.setJoinControls(controls);
    SendKept(m_api->getScheduler(), callback, [&](KeptValue id) {
        return m_api->getComponent()->setPlaygroupJoinControls(
            request, TwoValueJob::Callback::bind<&Playgroup::onPlaygroupResult>(this), id, 0);
    });
}

void Playgroup::setAttribute(const char* name, const char* value, const PlaygroupCallback& callback)
{
    if (HoldsValue(m_info.getPlaygroupAttributes(), name, value))
        return completeLocally(callback, 0);
    TdfStringMap attributes(kTemporaryMemoryGroup);
    if (TdfString* entry = attributes.insert(name != nullptr ? name : ""); entry != nullptr)
        entry->set(value != nullptr ? value : "");
    sendAttributes(attributes, callback);
}

void Playgroup::setAttributes(const TdfStringMap& attributes, const PlaygroupCallback& callback)
{
    // An empty map has nothing to change and completes with error 0 without a request.
    if (attributes.mapSize() == 0)
        return completeLocally(callback, 0);
    sendAttributes(attributes, callback);
}

void Playgroup::sendAttributes(const TdfStringMap& attributes, const PlaygroupCallback& callback)
{
    if (m_api->getComponent() == nullptr)
        return;
    SetPlaygroupAttributesRequest request(kTemporaryMemoryGroup);
    request.setPlaygroupId(getId());
    CopyTextMap(request.getAttributes(), attributes);
    SendKept(m_api->getScheduler(), callback, [&](KeptValue id) {
        return m_api->getComponent()->setPlaygroupAttributes(
            request, TwoValueJob::Callback::bind<&Playgroup::onPlaygroupResult>(this), id, 0);
    });
}

// Shared by leave, the join controls and the attributes, whose callbacks all take the error and
// this group.
void Playgroup::onPlaygroupResult(uint32_t error, uint32_t, KeptValue callbackId, KeptValue)
{
    const FunctorBase stored = TakeCallback(m_api->getScheduler(), callbackId);
    PlaygroupCallback::from(stored)(error, this);
}

void Playgroup::onDestroyResult(uint32_t error, uint32_t, KeptValue callbackId, KeptValue)
{
    const FunctorBase stored = TakeCallback(m_api->getScheduler(), callbackId);
    PlaygroupCallback::from(stored)(error, this);
    // The title has heard of the group while it still stood; now it goes, without a word to
    // the listeners. Nothing may touch this object after the removal.
    if (error == 0)
        m_api->removePlaygroupLocally(getId(), nullptr);
}

// Turns the kept user id back into the signed type it had in kickMember. The member itself is not
// removed here; onMemberRemoved does that.
void Playgroup::onKickResult(uint32_t error, uint32_t, KeptValue callbackId, KeptValue userId, KeptValue, KeptValue)
{
    const FunctorBase stored = TakeCallback(m_api->getScheduler(), callbackId);
    KickCallback::from(stored)(error, this, int64_t(userId));
}
} // namespace Fenra::Playgroups
