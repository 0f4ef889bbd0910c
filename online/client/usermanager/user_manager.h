#pragma once
#include <cstdint>
#include <vector>

#include "online/client/core/functor.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/listener_dispatcher.h"
#include "online/client/core/state_notifier.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/client/tdf/tdf_value_types.h"

// The client's registry of users: the local users who are logged in and every remote user the
// client has met, one record each, found by Fenra id, persona name or external id. Records are
// counted by their holders; released ones stay cached for a while and the pool is fixed, so
// acquiring a user normally allocates nothing. The UserSessions notifications keep the records
// up to date.
namespace Fenra
{
class FenraHub;
class GeoLocationData;
class LookupUsersRequest;
class NoTdf;
class NotifyUserAdded;
class NotifyUserRemoved;
class UserData;
class UserIdentification;
class UserSessionDisconnectReason;
class UserSessionExtendedData;
class UserSessionExtendedDataUpdate;
class UserStatus;
class UpdateHardwareFlagsRequest;

class User
{
public:
    static constexpr uint32_t kNameCapacity = 256;
    static constexpr uint32_t kIdTextCapacity = 32;

    User() = default;
    virtual ~User();
    // The user as an object id: its Fenra id, of the users' entity type.
    virtual FenraObjectId getObjectId() const;
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    uint64_t getId() const { return m_id; }
    const char* getIdText() const { return m_idText; }
    const char* getName() const { return m_name; }
    uint64_t getExternalId() const { return m_externalId; }
    uint64_t getAccountId() const { return m_accountId; }
    uint32_t getIdentificationValue() const { return m_identificationValue; }
    uint16_t getReferences() const { return m_references; }
    uint32_t getLastRefreshed() const { return m_lastRefreshed; }
    const TdfBitfield& getStatus() const { return m_status; }
    // 0 without status bit 0, 1 with bit 0 only, 2 with bits 0 and 1.
    uint32_t getStatusLevel() const;
    // Null until the first copy of the session's data.
    const UserSessionExtendedData* getExtendedData() const { return m_extendedData; }

    bool hasSessionFlag(uint32_t localUser) const
    {
        return localUser < 16 && (m_sessionFlags >> localUser & 1) != 0;
    }
    void setSessionFlag(uint32_t localUser);
    void clearSessionFlag(uint32_t localUser);

private:
    friend class UserManager;

    void setId(uint64_t id);
    void copyExtendedData(const UserSessionExtendedData& data);

    User* m_previous = nullptr;
    User* m_next = nullptr;
    User* m_mapNext = nullptr;
    uint64_t m_id = 0;
    uint16_t m_references = 0;
    uint16_t m_sessionFlags = 0;
    uint64_t m_accountId = 0;
    uint32_t m_identificationValue = 0;
    uint32_t m_lastRefreshed = 0;
    TdfBitfield m_status;
    char m_name[kNameCapacity] = {};
    char m_idText[kIdTextCapacity] = {};
    UserSessionExtendedData* m_extendedData = nullptr;
    uint64_t m_externalId = 0;
};

class UserManagerListener
{
public:
    virtual ~UserManagerListener() = default;
    virtual void onReserved() {}
    virtual void onExtendedDataUpdated(uint64_t fenraId) { (void)fenraId; }
    virtual void onUserAdded(User* user) { (void)user; }
    virtual void onUserUpdated(User* user) { (void)user; }
    virtual void onUserRemoved(User* user) { (void)user; }
};

// The users a lookup of several keys found. The caller makes it with newInDefaultGroup and hands
// it to the lookup, which destroys it once its callback has returned.
using UserVector = std::vector<User*, GroupAllocator<User*>>;
// An extended-data attribute name and its value, names compared ignoring case.
using UserAttributeMap = TdfPrimitiveMap<TdfString, int32_t, TdfStringLessNoCase>;

class UserManager : public StateListener
{
public:
    // (error, job id, the user or null).
    using FetchCallback = Functor<uint32_t, uint32_t, User*>;
    // (error, job id, the users found).
    using FetchUsersCallback = Functor<uint32_t, uint32_t, UserVector*>;
    // (response, error response, error, job id) of a UserSessions command without an answer.
    using UpdateCallback = Functor<NoTdf*, NoTdf*, uint32_t, uint32_t>;
    using GeoCallback = Functor<GeoLocationData*, NoTdf*, uint32_t, uint32_t>;
    static constexpr uint32_t kLookupTimeoutMs = 10000;

    static constexpr uint32_t kBucketCount = 67;
    static constexpr uint32_t kDefaultPoolSize = 32;
    static constexpr uint32_t kDefaultCacheTimeout = 1000;
    static constexpr uint32_t kLeastCacheTimeout = 250;
    static constexpr int32_t kLoggedInState = 11;

    UserManager(FenraHub* hub, uint8_t memoryGroup);
    ~UserManager() override;
    UserManager(const UserManager&) = delete;
    UserManager& operator=(const UserManager&) = delete;

    void onStateChanged(StateNotifier* notifier, uint32_t userIndex, int32_t oldState, int32_t newState,
                        uint32_t error) override;

    void addListener(UserManagerListener* listener) { m_listeners.add(listener); }
    void removeListener(UserManagerListener* listener) { m_listeners.remove(listener); }
    // Below 250 ms gives 250 ms.
    void setCacheTimeout(uint32_t milliseconds)
    {
        m_cacheTimeout = milliseconds < kLeastCacheTimeout ? kLeastCacheTimeout : milliseconds;
    }
    uint32_t getCacheTimeout() const { return m_cacheTimeout; }

    User* lookupUserById(uint64_t fenraId) const;
    // The cache list first, then the records in use; names compared ignoring case.
    User* findUserByName(const char* name) const;
    User* findUserByExternalId(uint64_t externalId) const;
    // The record of a logged-in local user, null while that user is logged out.
    User* getLocalUser(uint32_t userIndex) const;

    // Takes a reference (none when cacheOnly, for a record nobody holds); null only when no
    // record can be made.
    User* acquireUser(uint64_t fenraId, const char* name, uint64_t externalId, uint64_t accountId,
                      uint32_t identificationValue, bool cacheOnly);
    User* acquireUser(const UserIdentification& identification, bool cacheOnly);
    void releaseUser(User* user);
    void clearUserCache();

    // A user by its key: from the record when it is a valid answer (still on a later pass), else
    // from the server. The job id at once; 0 when nothing could be scheduled.
    uint32_t fetchUserById(uint64_t fenraId, const FetchCallback& callback);
    uint32_t fetchUserByName(const char* name, const FetchCallback& callback);
    uint32_t fetchUserByExternalId(uint64_t externalId, const FetchCallback& callback);
    // Many users by one kind of key: those a record answers and, in one request, the others.
    // The results go to the callback in results (made here when null), freed after the call.
    uint32_t fetchUsersById(const uint64_t* ids, uint32_t count, const FetchUsersCallback& callback,
                            UserVector* results = nullptr);
    uint32_t fetchUsersByName(const char* const* names, uint32_t count, const FetchUsersCallback& callback,
                              UserVector* results = nullptr);
    uint32_t fetchUsersByExternalId(const uint64_t* ids, uint32_t count, const FetchUsersCallback& callback,
                                    UserVector* results = nullptr);
    // Account ids always ask the server.
    uint32_t fetchUsersByAccountId(const uint64_t* ids, uint32_t count, const FetchUsersCallback& callback,
                                   UserVector* results = nullptr);

    // One extended-data attribute of local user 0's session, set or removed on the server.
    // Nothing is sent (job id 0) without a hub or a UserSessions component of user 0.
    static void setExtendedDataAttribute(uint32_t* jobId, FenraHub* hub, uint32_t key, int32_t value,
                                         const UpdateCallback& callback);
    static void removeExtendedDataAttribute(uint32_t* jobId, FenraHub* hub, uint32_t key,
                                            const UpdateCallback& callback);
    // Where the server places a user, and the caller's correction of it.
    uint32_t lookupUserGeoIpData(const UserIdentification& identification, const GeoCallback& callback);
    uint32_t overrideUserGeoIpData(const GeoLocationData& geo, const UpdateCallback& callback);
    // The local user's hardware flags (bit 0: headset present), null while logged out; the
    // update sends them as they stand, without waiting for the result. 0 when nothing was sent.
    UpdateHardwareFlagsRequest* getHardwareFlags(uint32_t userIndex) const;
    uint32_t updateHardwareFlags(uint32_t userIndex);

    // A user's extended-data attributes under the names the server configured; false (and an
    // empty map) when the user, its data or names to match its values are missing.
    bool getUserAttributes(uint64_t fenraId, UserAttributeMap& attributes) const;

    // A record answers a lookup without the server while it is held or fresh.
    bool isValidLocalAnswer(const User* user) const;
    // What the server said of a user, into its record (which this makes when needed).
    User* applyUserData(const UserData& data);

    uint32_t getLiveCount() const { return m_liveCount; }
    uint32_t getMaximumLive() const { return m_maximumLive; }
    uint32_t getAllocatedCount() const { return m_allocated; }
    uint32_t getPoolCapacity() const { return m_poolCapacity; }
    uint32_t getCacheCount() const;
    // Records entered in the id map (those with an id).
    uint32_t getMappedCount() const { return m_mapCount; }
    // The bucket of an id: its low 32 bits modulo 67.
    static uint32_t bucketOf(uint64_t fenraId) { return uint32_t(fenraId & 0xFFFFFFFFu) % kBucketCount; }

private:
    struct List
    {
        User* first = nullptr;
        User* last = nullptr;
    };
    struct LocalUser
    {
        User* user;
        UpdateHardwareFlagsRequest* hardwareFlags;
    };

    uint32_t fetchUser(User* local, UserIdentification& key, const FetchCallback& callback);
    template <class Key, class Find, class Fill>
    uint32_t fetchUsers(int32_t type, const Key* keys, uint32_t count, Find find, Fill fill,
                        const FetchUsersCallback& callback, UserVector* results);
    uint32_t sendLookupUsers(LookupUsersRequest& request, const FetchUsersCallback& callback,
                             UserVector* results);
    void destroyLocalUser(uint32_t userIndex);
    void onExtendedDataUpdate(UserSessionExtendedDataUpdate* message);
    void onUserAdded(NotifyUserAdded* message);
    void onUserRemoved(NotifyUserRemoved* message);
    void onUserSessionDisconnected(UserSessionDisconnectReason* message);
    void onUserUpdated(UserStatus* message);

    static void unlink(List& list, User* user);
    static void pushFront(List& list, User* user);
    static void pushBack(List& list, User* user);
    void mapInsert(User* user);
    void mapRemove(User* user);
    User* takeRecord();
    void destroyRecord(User* user);
    template <class Call> void notify(Call&& call)
    {
        m_listeners.dispatch<UserManagerListener>(static_cast<Call&&>(call));
    }

    ListenerDispatcher m_listeners;
    FenraHub* m_hub;
    User* m_free = nullptr;
    uint32_t m_poolCapacity = 0;
    uint32_t m_allocated = 0;
    uint8_t m_memoryGroup;
    LocalUser** m_localUsers = nullptr;
    uint32_t m_localUserCount = 0;
    User* m_buckets[kBucketCount] = {};
    uint32_t m_mapCount = 0;
    List m_inUse;
    List m_cache;
    uint32_t m_liveCount = 0;
    uint32_t m_maximumLive;
    uint32_t m_cacheTimeout = kDefaultCacheTimeout;
};
} // namespace Fenra
