#pragma once
// The hub's association list API (API 11): the local user's association lists as the service
// keeps them (friends, recent players, muted and blocked users, custom lists), fetched on
// request, kept up to date by the API's own membership requests and the service's membership
// notification, with every member resolved to the user manager's record and the changes told to
// the registered listeners. Everything runs on the thread that runs the hub.
#include <cstdint>
#include <vector>

#include "online/client/core/functor.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/listener_dispatcher.h"
#include "online/client/core/object_id_source.h"
#include "online/client/core/object_pool.h"
#include "online/client/core/user_state.h"
#include "online/client/usermanager/user_manager.h"
#include "online/components/association/association_lists_component.h"

namespace Fenra
{
class AssociationList;
class AssociationListAPI;
class AssociationListsComponent;
class User;

// A map whose entries chain through a link word in each entry: a fixed array of buckets, a
// duplicate key is never entered, and erasing a key takes every entry of its chain that carries
// it. Traits give the key's bucket hash, the key match and the entry's link.
template <class Entry, class Traits, uint32_t Buckets> class ChainMap
{
public:
    using Key = typename Traits::Key;

    Entry* find(Key key) const
    {
        for (Entry* at = m_buckets[Traits::hash(key) % Buckets]; at != nullptr; at = Traits::link(*at))
            if (Traits::matches(*at, key))
                return at;
        return nullptr;
    }
    // False (and the map unchanged) when the key is present already.
    bool insert(Entry* entry)
    {
        const Key key = Traits::keyOf(*entry);
        if (find(key) != nullptr)
            return false;
        Entry** tail = &m_buckets[Traits::hash(key) % Buckets];
        while (*tail != nullptr)
            tail = &Traits::link(**tail);
        Traits::link(*entry) = nullptr;
        *tail = entry;
        ++m_count;
        return true;
    }
    void erase(Key key)
    {
        Entry** at = &m_buckets[Traits::hash(key) % Buckets];
        while (*at != nullptr)
        {
            if (Traits::matches(**at, key))
            {
                Entry* gone = *at;
                *at = Traits::link(*gone);
                Traits::link(*gone) = nullptr;
                --m_count;
            }
            else
                at = &Traits::link(**at);
        }
    }
    void clear()
    {
        for (Entry*& bucket : m_buckets)
            bucket = nullptr;
        m_count = 0;
    }
    uint32_t size() const { return m_count; }

private:
    Entry* m_buckets[Buckets] = {};
    uint32_t m_count = 0;
};

// A member of a list: its record as the service sent it and the user record it stands for.
class ListMember final : public Association::ListMemberInfo
{
public:
    ListMember(AssociationList* list, MemoryGroup group) : Association::ListMemberInfo(group), m_list(list) {}

    const Association::ListMemberId& getMemberId() const { return getListMemberId(); }
    // The user manager's record: by user id when it is not 0, else by external id when that is
    // not 0; a record found is kept, none found is looked for again on the next call.
    User* getUser();
    AssociationList* getList() const { return m_list; }

private:
    friend struct ListMemberByUserId;
    friend struct ListMemberByExternalId;
    friend struct ListMemberByName;

    ListMember* m_userIdNext = nullptr;
    ListMember* m_externalIdNext = nullptr;
    ListMember* m_nameNext = nullptr;
    AssociationList* m_list;
    User* m_user = nullptr;
};

struct ListMemberByUserId
{
    using Key = int64_t;
    static uint32_t hash(Key key) { return uint32_t(uint64_t(key) & 0xFFFFFFFFu); }
    static bool matches(const ListMember& member, Key key) { return member.getListMemberId().getUserId() == key; }
    static Key keyOf(const ListMember& member) { return member.getListMemberId().getUserId(); }
    static ListMember*& link(ListMember& member) { return member.m_userIdNext; }
};
struct ListMemberByExternalId
{
    using Key = uint64_t;
    static uint32_t hash(Key key) { return uint32_t(key & 0xFFFFFFFFu); }
    static bool matches(const ListMember& member, Key key)
    {
        return member.getListMemberId().getExternalId() == key;
    }
    static Key keyOf(const ListMember& member) { return member.getListMemberId().getExternalId(); }
    static ListMember*& link(ListMember& member) { return member.m_externalIdNext; }
};
struct ListMemberByName
{
    using Key = const char*;
    static uint32_t hash(Key key);
    static bool matches(const ListMember& member, Key key);
    static Key keyOf(const ListMember& member) { return member.getListMemberId().getPersonaName().c_str(); }
    static ListMember*& link(ListMember& member) { return member.m_nameNext; }
};

class AssociationList final : public Association::ListInfo, public GMAPI::ObjectIdSource
{
public:
    static constexpr uint32_t kMemberBuckets = 67;
    using Members = std::vector<ListMember*, GroupAllocator<ListMember*>>;
    // (list, the member records the service confirmed, error, job id).
    using MembersCallback = Functor<AssociationList*, const Association::ListMemberInfoVector*, uint32_t, uint32_t>;
    // (list, the member ids the service removed, error, job id).
    using RemovedCallback = Functor<AssociationList*, const Association::ListMemberIdVector*, uint32_t, uint32_t>;
    // (error, job id).
    using DoneCallback = Functor<uint32_t, uint32_t>;

    AssociationList(AssociationListAPI* api, const Association::ListInfo& info, MemoryGroup group);
    ~AssociationList() override;
    AssociationList(const AssociationList&) = delete;
    AssociationList& operator=(const AssociationList&) = delete;

    FenraObjectId getObjectId() const override { return Association::ListInfo::getObjectId(); }
    const Association::ListInfo& getListInfo() const { return *this; }
    AssociationListAPI* getApi() const { return m_api; }

    const Members& getMembers() const { return m_members; }
    uint32_t getMemberCount() const { return uint32_t(m_members.size()); }
    ListMember* getMemberByUserId(int64_t userId) const { return m_byUserId.find(userId); }
    ListMember* getMemberByExternalId(uint64_t externalId) const { return m_byExternalId.find(externalId); }
    ListMember* getMemberByPersonaName(const char* name) const;
    // By user id when it is not 0, else by external id when it is not 0, else by name when it
    // is not empty; else null.
    ListMember* getMember(const Association::ListMemberId& id) const;

    // The membership requests. Each writes the job id (when asked) and returns it; 0 when no
    // request could be sent. The ids are the caller's: they are copied into the request.
    uint32_t addMembers(uint32_t* jobIdOut, const Association::ListMemberId* const* ids, uint32_t count,
                        const MembersCallback& callback);
    uint32_t addMembersMutual(uint32_t* jobIdOut, const Association::ListMemberId* const* ids, uint32_t count,
                              const MembersCallback& callback);
    uint32_t setMembers(uint32_t* jobIdOut, const Association::ListMemberId* const* ids, uint32_t count,
                        const MembersCallback& callback);
    uint32_t setMembersMutual(uint32_t* jobIdOut, const Association::ListMemberId* const* ids, uint32_t count,
                              const MembersCallback& callback);
    uint32_t removeMembers(uint32_t* jobIdOut, const Association::ListMemberId* const* ids, uint32_t count,
                           const RemovedCallback& callback);
    uint32_t removeMembersMutual(uint32_t* jobIdOut, const Association::ListMemberId* const* ids, uint32_t count,
                                 const RemovedCallback& callback);
    uint32_t clearMembers(uint32_t* jobIdOut, const DoneCallback& callback);
    uint32_t clearMembersMutual(uint32_t* jobIdOut, const DoneCallback& callback);
    uint32_t unsubscribe(uint32_t* jobIdOut, const DoneCallback& callback);

    // The list's own changes, without events: the records appended as members (a record whose
    // member cannot be made is skipped), one member taken out, every member taken out.
    void addMemberRecords(const Association::ListMemberInfoVector& records);
    ListMember* addMemberRecord(const Association::ListMemberInfo& record);
    void removeMember(ListMember* member);
    void removeAllMembers();
    // The service's answer to a change of this list: the removed ids taken out (the listeners
    // hear onListMembersRemoved when one of them is not replaced by a record of the same user),
    // then the records added.
    void applyResponse(const Association::UpdateListMembersResponse& response);
    // Every member with a user id has its user record (looked up as it goes).
    bool usersReady();

private:
    friend struct AssociationListByObjectId;
    friend struct AssociationListByType;
    friend struct AssociationListByName;

    uint32_t sendMembers(uint32_t* jobIdOut, uint16_t command, const Association::ListMemberId* const* ids,
                         uint32_t count, bool mutual, const FunctorBase& callback);
    uint32_t sendLists(uint32_t* jobIdOut, uint16_t command, bool mutual, const DoneCallback& callback);
    void onMembersUpdated(Association::UpdateListMembersResponse* response, uint32_t error, uint32_t jobId,
                          uint32_t callbackId);
    void onMembersRemoved(Association::UpdateListMembersResponse* response, uint32_t error, uint32_t jobId,
                          uint32_t callbackId);
    void onCleared(uint32_t error, uint32_t jobId, uint32_t callbackId);
    void onUnsubscribed(uint32_t error, uint32_t jobId, uint32_t callbackId);

    AssociationList* m_objectIdNext = nullptr;
    AssociationList* m_typeNext = nullptr;
    AssociationList* m_nameNext = nullptr;
    AssociationListAPI* m_api;
    Members m_members;
    ChainMap<ListMember, ListMemberByUserId, kMemberBuckets> m_byUserId;
    ChainMap<ListMember, ListMemberByExternalId, kMemberBuckets> m_byExternalId;
    ChainMap<ListMember, ListMemberByName, kMemberBuckets> m_byName;
    ObjectPool m_memberPool;
    MemoryGroup m_memoryGroup;
};

struct AssociationListByObjectId
{
    using Key = const FenraObjectId&;
    static uint32_t hash(Key key) { return uint32_t(uint64_t(key.id) & 0xFFFFFFFFu); }
    static bool matches(const AssociationList& list, Key key);
    static Key keyOf(const AssociationList& list) { return list.Association::ListInfo::getObjectId(); }
    static AssociationList*& link(AssociationList& list) { return list.m_objectIdNext; }
};
struct AssociationListByType
{
    using Key = uint32_t;
    static uint32_t hash(Key key) { return key; }
    static bool matches(const AssociationList& list, Key key)
    {
        return list.getListIdentification().getListType() == key;
    }
    static Key keyOf(const AssociationList& list) { return list.getListIdentification().getListType(); }
    static AssociationList*& link(AssociationList& list) { return list.m_typeNext; }
};
struct AssociationListByName
{
    using Key = const char*;
    static uint32_t hash(Key key);
    static bool matches(const AssociationList& list, Key key);
    static Key keyOf(const AssociationList& list) { return list.getListIdentification().getListName().c_str(); }
    static AssociationList*& link(AssociationList& list) { return list.m_nameNext; }
};

// What the API tells its listeners; every slot has an empty body.
class AssociationListListener
{
public:
    virtual ~AssociationListListener() = default;
    virtual void onMemberAdded(ListMember* member, AssociationList* list) { (void)member, (void)list; }
    virtual void onMemberUpdated(AssociationList* list, ListMember* member) { (void)list, (void)member; }
    virtual void onMemberRemoved(ListMember* member, AssociationList* list) { (void)member, (void)list; }
    virtual void onListRemoved(AssociationList* list) { (void)list; }
    virtual void onListMembersRemoved(AssociationList* list) { (void)list; }
};

class AssociationListAPI final : public FenraApiBase, public FenraObjectResolver, public UserManagerListener
{
public:
    static constexpr uint32_t kApiId = 11;
    static constexpr MemoryGroup kMemoryGroup = 12;
    static constexpr MemoryGroup kListMemoryGroup = kTemporaryMemoryGroup;
    static constexpr uint32_t kListBuckets = 11;
    static constexpr uint32_t kRequestTimeoutMs = 10000;
    // The wait for the members' user records gives up after this long, on the hub's clock.
    static constexpr uint32_t kUserWaitMs = 10000;
    static constexpr uint32_t kUserWaitExpired = 0x80040000u;
    static constexpr uint32_t kInvalidListName = 0x00090019u;
    static constexpr int32_t kLoggedInState = 11;
    static constexpr FenraObjectType kListObjectType = {25, 1};

    struct Parameters
    {
        uint32_t maxLists = 0;
    };
    using Lists = std::vector<AssociationList*, GroupAllocator<AssociationList*>>;
    // (error, job id).
    using GetListsCallback = Functor<uint32_t, uint32_t>;
    // (the list, or null after an error, error, job id).
    using GetListForUserCallback = Functor<const Association::ListMembers*, uint32_t, uint32_t>;

    // Nothing when the hub holds API 11 already. Else memory group 12 is bound to the allocator
    // (null: the default one), the component joins every local user, and the API is made in
    // group 12 and registered (an empty slot when it could not be made). The API, or null.
    static AssociationListAPI* createAPI(FenraHub* hub, const Parameters& parameters, IAllocator* allocator);

    // The component is local user 0's unless one is given.
    AssociationListAPI(FenraHub* hub, const Parameters& parameters, AssociationListsComponent* component = nullptr);
    ~AssociationListAPI() override;
    AssociationListAPI(const AssociationListAPI&) = delete;
    AssociationListAPI& operator=(const AssociationListAPI&) = delete;

    void onRegistered() override {}
    // Below the logged-in state after being there: every list is discarded.
    void onUserStateChanged(StateNotifier* source, uint32_t userIndex, int32_t oldState, int32_t newState,
                            uint32_t reason) override;
    GMAPI::ObjectIdSource* resolveObjectIdSource(const FenraObjectId& objectId) const override;
    void onUserUpdated(User* user) override;

    // Fetches the lists the records name; the answer creates or refreshes them.
    uint32_t getLists(uint32_t* jobIdOut, const Association::ListInfo* const* records, uint32_t count,
                      const GetListsCallback& callback);
    // Another user's list, not kept; without a name and type nothing is sent and the callback
    // hears 0x00090019 on the next pass.
    uint32_t getListForUser(uint32_t* jobIdOut, int64_t userId, const Association::ListIdentification& identification,
                            const GetListForUserCallback& callback);

    // What a getLists answer does to the kept lists: each record creates a list, or refreshes
    // the members of the list of its type.
    void storeLists(const Association::Lists& lists);

    AssociationList* getListByName(const char* name) const;
    AssociationList* getListByType(uint32_t type) const { return m_byType.find(type); }
    AssociationList* getListByObjectId(const FenraObjectId& objectId) const { return m_byObjectId.find(objectId); }
    const Lists& getAllLists() const { return m_lists; }

    // The API's state listeners stay as the base keeps them.
    using FenraApiBase::addListener;
    using FenraApiBase::removeListener;
    void addListener(AssociationListListener* listener) { m_dispatcher.add(listener); }
    void removeListener(AssociationListListener* listener) { m_dispatcher.remove(listener); }
    const ListenerDispatcher& getDispatcher() const { return m_dispatcher; }

    AssociationListsComponent* getComponent() const { return m_component; }
    FenraJobScheduler& getScheduler() const { return getHub()->getScheduler(); }
    uint32_t getMaxLists() const { return m_maxLists; }

    template <class Call> void dispatch(Call&& call)
    {
        m_dispatcher.dispatch<AssociationListListener>(static_cast<Call&&>(call));
    }
    // The title callback under its registry id: waits (for one list, or for every list when
    // list is null) until the members' user records exist, then calls it. The response copy,
    // when given, is the API's and is destroyed after the call.
    void waitForUsers(AssociationList* list, uint32_t callbackId, uint32_t jobId, uint32_t error,
                      Association::UpdateListMembersResponse* copy);
    // Takes the list out of the maps and the list order, tells the listeners and destroys it.
    void discardList(AssociationList* list);
    void discardAllLists();
    // True when the wait is over: the callback was called (after kUserWaitMs with
    // kUserWaitExpired, at once when forced).
    bool finishWait(AssociationList* list, uint32_t callbackId, uint32_t jobId, uint32_t error,
                    Association::UpdateListMembersResponse* copy, uint32_t startedAt, bool force);

private:

    void onLists(Association::Lists* response, uint32_t error, uint32_t jobId, uint32_t callbackId);
    void onListForUser(Association::ListMembers* response, uint32_t error, uint32_t jobId, uint32_t callbackId);
    void onInvalidListForUser(uint32_t callbackId, uint32_t jobId);
    void onMembershipNotification(Association::UpdateListWithMembersRequest* notification);
    void createOrRefresh(const Association::ListMembers& received);

    AssociationListsComponent* m_component = nullptr;
    uint32_t m_maxLists;
    Lists m_lists;
    ChainMap<AssociationList, AssociationListByObjectId, kListBuckets> m_byObjectId;
    ChainMap<AssociationList, AssociationListByType, kListBuckets> m_byType;
    ChainMap<AssociationList, AssociationListByName, kListBuckets> m_byName;
    ObjectPool m_listPool;
    ListenerDispatcher m_dispatcher;
    bool m_resolverRegistered = false;
};
} // namespace Fenra
