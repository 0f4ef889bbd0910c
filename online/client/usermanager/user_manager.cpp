#include "online/client/usermanager/user_manager.h"

#include "online/client/components/user_sessions_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/memory_groups.h"
#include "online/client/core/rpc_job.h"
#include "online/client/core/user_state.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/text_functions.h"

#include <cinttypes>
#include <cstdio>
#include <new>

namespace Fenra
{
User::~User()
{
    delete m_extendedData;
}

FenraObjectId User::getObjectId() const
{
    FenraObjectId object;
    object.id = int64_t(m_id);
    object.type = UserSessions::kUserEntityType;
    return object;
}

uint32_t User::getStatusLevel() const
{
    if (!m_status.getBit(0))
        return 0;
    return m_status.getBit(1) ? 2 : 1;
}

void User::setSessionFlag(uint32_t localUser)
{
    if (localUser < 16)
        m_sessionFlags = uint16_t(m_sessionFlags | (1u << localUser));
}

void User::clearSessionFlag(uint32_t localUser)
{
    if (localUser < 16)
        m_sessionFlags = uint16_t(m_sessionFlags & ~(1u << localUser));
}

void User::setId(uint64_t id)
{
    m_id = id;
    if (id != 0)
        std::snprintf(m_idText, sizeof(m_idText), "%" PRId64, int64_t(id));
    else
        m_idText[0] = 0;
}

void User::copyExtendedData(const UserSessionExtendedData& data)
{
    if (m_extendedData == nullptr)
        m_extendedData = new (kDefaultMemoryGroup) UserSessionExtendedData(kDefaultMemoryGroup);
    if (m_extendedData != nullptr)
        Tdf::copyInto(*m_extendedData, data);
}

namespace
{
// The answer of a lookup the record could give: on the next pass, never from inside the call.
class LocalUserAnswer final : public FenraJob
{
public:
    LocalUserAnswer(const UserManager::FetchCallback& callback, User* user)
        : m_callback(callback), m_user(user)
    {
    }
    void execute() override { m_callback(0, id, m_user); }
    void cancel(uint32_t error) override { m_callback(error, id, nullptr); }

private:
    UserManager::FetchCallback m_callback;
    User* m_user;
};

// The server's answer of one user.
class UserLookupJob final : public RpcJob
{
public:
    UserLookupJob(UserManager& users, const UserManager::FetchCallback& callback,
                  ComponentManager* components)
        : RpcJob(UserSessions::kComponentId, UserSessions::kLookupUser, nullptr, components), m_users(users),
          m_callback(callback)
    {
        associatedObject = &users;
    }
    void doCallback(Tdf* response, Tdf*, uint32_t error) override
    {
        User* user = error == 0 && response != nullptr
                         ? m_users.applyUserData(*static_cast<UserData*>(response))
                         : nullptr;
        m_callback(error, id, user);
    }
    Tdf* createResponse(MemoryGroup& group) override
    {
        group = kTemporaryMemoryGroup;
        return new (kTemporaryMemoryGroup) UserData(kTemporaryMemoryGroup);
    }
    Tdf* createErrorResponse(MemoryGroup& group) override
    {
        group = kTemporaryMemoryGroup;
        return nullptr;
    }

private:
    UserManager& m_users;
    UserManager::FetchCallback m_callback;
};

// Hands the results to the callback once, then frees them; a job that never ran frees them too.
class UserResults
{
public:
    UserResults(const UserManager::FetchUsersCallback& callback, UserVector* results)
        : m_callback(callback), m_results(results)
    {
    }
    ~UserResults() { deleteInDefaultGroup(m_results); }
    UserResults(const UserResults&) = delete;
    UserResults& operator=(const UserResults&) = delete;

    UserVector& results() { return *m_results; }
    void deliver(uint32_t error, uint32_t jobId)
    {
        UserVector* results = m_results;
        m_results = nullptr;
        m_callback(error, jobId, results);
        deleteInDefaultGroup(results);
    }

private:
    UserManager::FetchUsersCallback m_callback;
    UserVector* m_results;
};

// A lookup of several users that the records (or the pool's limit) answer, on the next pass.
class LocalUsersAnswer final : public FenraJob
{
public:
    LocalUsersAnswer(const UserManager::FetchUsersCallback& callback, UserVector* results, uint32_t error)
        : m_results(callback, results), m_error(error)
    {
    }
    void execute() override { m_results.deliver(m_error, id); }
    void cancel(uint32_t error) override { m_results.deliver(error, id); }

private:
    UserResults m_results;
    uint32_t m_error;
};

// The server's answer of several users, added to what the records answered.
class UsersLookupJob final : public RpcJob
{
public:
    UsersLookupJob(UserManager& users, const UserManager::FetchUsersCallback& callback, UserVector* results,
                   ComponentManager* components)
        : RpcJob(UserSessions::kComponentId, UserSessions::kLookupUsers, nullptr, components), m_users(users),
          m_results(callback, results)
    {
    }
    void doCallback(Tdf* response, Tdf*, uint32_t error) override
    {
        if (error == 0 && response != nullptr)
        {
            auto& found = static_cast<UserDataResponse*>(response)->getUserDataList();
            for (uint32_t i = 0; i < found.vectorSize(); ++i)
                if (User* user = m_users.applyUserData(*found.at(i)); user != nullptr)
                    m_results.results().push_back(user);
        }
        m_results.deliver(error, id);
    }
    Tdf* createResponse(MemoryGroup& group) override
    {
        group = kTemporaryMemoryGroup;
        return new (kTemporaryMemoryGroup) UserDataResponse(kTemporaryMemoryGroup);
    }
    Tdf* createErrorResponse(MemoryGroup& group) override
    {
        group = kTemporaryMemoryGroup;
        return nullptr;
    }

private:
    UserManager& m_users;
    UserResults m_results;
};

using UpdateJob = TypedRpcJob<NoTdf, NoTdf>;
using GeoJob = TypedRpcJob<GeoLocationData, NoTdf>;

// Sends one UserSessions command through local user 0's proxy with the usual time-out; 0 when
// there is no proxy to send it with (the job is not made then).
template <class Job>
uint32_t SendUserSessionsCommand(FenraHub* hub, uint16_t command, Tdf* request,
                                 const typename Job::Callback& callback, void* provider)
{
    ComponentManager* components = hub != nullptr ? hub->getComponentManager(0) : nullptr;
    if (components == nullptr || components->getComponent(UserSessions::kComponentId) == nullptr)
        return 0;
    Job* job = makeJob<Job>(UserSessions::kComponentId, command, callback, nullptr, components);
    if (job == nullptr)
        return 0;
    if (provider != nullptr)
        job->setProvider(provider);
    return components->sendRequest(nullptr, UserSessions::kComponentId, command, request, job, 0,
                                   UserManager::kLookupTimeoutMs);
}

void SendAttributeUpdate(uint32_t* jobId, FenraHub* hub, uint32_t key, int32_t value, bool remove,
                         const UserManager::UpdateCallback& callback)
{
    UpdateUserSessionAttributeRequest request(kTemporaryMemoryGroup);
    request.setFlag(remove);
    request.setKey(key);
    request.setValue(value);
    const uint32_t id = SendUserSessionsCommand<UpdateJob>(hub, UserSessions::kUpdateExtendedDataAttribute,
                                                           &request, callback, nullptr);
    if (jobId != nullptr)
        *jobId = id;
}
} // namespace

UserManager::UserManager(FenraHub* hub, uint8_t memoryGroup)
    : m_hub(hub), m_memoryGroup(memoryGroup),
      m_maximumLive(hub != nullptr && hub->getParameters().userPoolSize != 0
                        ? hub->getParameters().userPoolSize
                        : kDefaultPoolSize)
{
    m_localUserCount = hub != nullptr ? hub->getUserCount() : 0;
    if (m_localUserCount > 0)
    {
        m_localUsers = static_cast<LocalUser**>(
            allocateInMemoryGroup(m_memoryGroup, uint32_t(m_localUserCount * sizeof(LocalUser*))));
        if (m_localUsers == nullptr)
            m_localUserCount = 0;
        for (uint32_t i = 0; i < m_localUserCount; ++i)
            m_localUsers[i] = nullptr;
    }
    for (uint32_t user = 0; user < m_localUserCount; ++user)
    {
        if (UserConnectionState* state = hub->getUserConnectionState(user); state != nullptr)
            state->tier(3).add(static_cast<StateListener*>(this));
        ComponentManager* components = hub->getComponentManager(user);
        UserSessionsComponent* sessions =
            components != nullptr ? UserSessionsComponent::createComponent(*components) : nullptr;
        if (sessions == nullptr)
            continue;
        sessions->setUserSessionExtendedDataUpdateHandler(
            Functor<UserSessionExtendedDataUpdate*>::bind<&UserManager::onExtendedDataUpdate>(this));
        sessions->setUserAddedHandler(Functor<NotifyUserAdded*>::bind<&UserManager::onUserAdded>(this));
        sessions->setUserRemovedHandler(Functor<NotifyUserRemoved*>::bind<&UserManager::onUserRemoved>(this));
        sessions->setUserSessionDisconnectedHandler(
            Functor<UserSessionDisconnectReason*>::bind<&UserManager::onUserSessionDisconnected>(this));
        sessions->setUserUpdatedHandler(Functor<UserStatus*>::bind<&UserManager::onUserUpdated>(this));
    }
    // The pool: every record the manager normally needs, made now.
    for (uint32_t i = 0; i < m_maximumLive; ++i)
    {
        void* memory = allocateInMemoryGroup(m_memoryGroup, uint32_t(sizeof(User)));
        if (memory == nullptr)
            break;
        User* record = new (memory) User();
        record->m_next = m_free;
        m_free = record;
        ++m_allocated;
    }
    m_poolCapacity = m_allocated;
}

UserManager::~UserManager()
{
    for (uint32_t user = 0; user < m_localUserCount; ++user)
    {
        if (UserConnectionState* state = m_hub->getUserConnectionState(user); state != nullptr)
            state->tier(3).remove(static_cast<StateListener*>(this));
        if (ComponentManager* components = m_hub->getComponentManager(user); components != nullptr)
            if (auto* sessions =
                    static_cast<UserSessionsComponent*>(components->getComponent(UserSessions::kComponentId)))
            {
                sessions->clearUserSessionExtendedDataUpdateHandler();
                sessions->clearUserAddedHandler();
                sessions->clearUserRemovedHandler();
                sessions->clearUserSessionDisconnectedHandler();
                sessions->clearUserUpdatedHandler();
            }
        if (m_localUsers[user] != nullptr)
            destroyLocalUser(user);
    }
    for (List* list : {&m_inUse, &m_cache})
        while (User* user = list->first)
        {
            unlink(*list, user);
            mapRemove(user);
            destroyRecord(user);
        }
    while (User* record = m_free)
    {
        m_free = record->m_next;
        record->~User();
        freeInMemoryGroup(m_memoryGroup, record);
    }
    freeInMemoryGroup(m_memoryGroup, m_localUsers);
}

void UserManager::onStateChanged(StateNotifier* notifier, uint32_t userIndex, int32_t oldState,
                                 int32_t newState, uint32_t error)
{
    (void)notifier;
    (void)error;
    if (userIndex >= m_localUserCount)
        return;
    if (newState == kLoggedInState)
    {
        if (m_localUsers[userIndex] != nullptr)
            return;
        const LoginManager* login = m_hub->getLoginManager(userIndex);
        if (login == nullptr)
            return;
        User* user = acquireUser(login->getFenraId(), login->getPersonaName(), 0, 0, 0, false);
        auto* local =
            static_cast<LocalUser*>(allocateInMemoryGroup(m_memoryGroup, uint32_t(sizeof(LocalUser))));
        if (local == nullptr)
        {
            releaseUser(user);
            return;
        }
        local->user = user;
        local->hardwareFlags = new (kDefaultMemoryGroup) UpdateHardwareFlagsRequest(kDefaultMemoryGroup);
        m_localUsers[userIndex] = local;
    }
    else if (oldState >= 10 && newState < kLoggedInState)
    {
        const bool hadLocalUser = m_localUsers[userIndex] != nullptr;
        if (hadLocalUser)
        {
            releaseUser(m_localUsers[userIndex]->user);
            destroyLocalUser(userIndex);
        }
        if (oldState != 10 && !hadLocalUser)
            return;
        // The users this session announced lose the reference it held for them.
        for (User* user = m_inUse.first; user != nullptr;)
        {
            User* next = user->m_next;
            if (user->hasSessionFlag(userIndex))
            {
                user->clearSessionFlag(userIndex);
                releaseUser(user);
            }
            user = next;
        }
    }
}

void UserManager::destroyLocalUser(uint32_t userIndex)
{
    LocalUser* local = m_localUsers[userIndex];
    delete local->hardwareFlags;
    freeInMemoryGroup(m_memoryGroup, local);
    m_localUsers[userIndex] = nullptr;
}

User* UserManager::lookupUserById(uint64_t fenraId) const
{
    if (fenraId == 0)
        return nullptr;
    for (User* user = m_buckets[bucketOf(fenraId)]; user != nullptr; user = user->m_mapNext)
        if (user->m_id == fenraId)
            return user;
    return nullptr;
}

User* UserManager::findUserByName(const char* name) const
{
    if (name == nullptr || name[0] == 0)
        return nullptr;
    for (const List* list : {&m_cache, &m_inUse})
        for (User* user = list->first; user != nullptr; user = user->m_next)
            if (FenraStringCompareNoCase(user->m_name, name) == 0)
                return user;
    return nullptr;
}

User* UserManager::findUserByExternalId(uint64_t externalId) const
{
    for (const List* list : {&m_cache, &m_inUse})
        for (User* user = list->first; user != nullptr; user = user->m_next)
            if (user->m_externalId == externalId)
                return user;
    return nullptr;
}

User* UserManager::getLocalUser(uint32_t userIndex) const
{
    return userIndex < m_localUserCount && m_localUsers[userIndex] != nullptr ? m_localUsers[userIndex]->user
                                                                              : nullptr;
}

uint32_t UserManager::getCacheCount() const
{
    uint32_t count = 0;
    for (const User* user = m_cache.first; user != nullptr; user = user->m_next)
        ++count;
    return count;
}

User* UserManager::acquireUser(uint64_t fenraId, const char* name, uint64_t externalId, uint64_t accountId,
                               uint32_t identificationValue, bool cacheOnly)
{
    if (name == nullptr)
        name = "";
    User* user = lookupUserById(fenraId);
    if (user == nullptr && externalId != 0)
        user = findUserByExternalId(externalId);
    if (user == nullptr && name[0] != 0)
        user = findUserByName(name);
    if (user != nullptr)
    {
        if (user->m_id == 0 && fenraId != 0)
        {
            user->setId(fenraId);
            mapInsert(user);
        }
        if (name[0] != 0)
            std::snprintf(user->m_name, sizeof(user->m_name), "%s", name);
        if (accountId != 0)
            user->m_accountId = accountId;
        if (externalId != 0)
            user->m_externalId = externalId;
        if (user->m_identificationValue == 0)
            user->m_identificationValue = identificationValue;
        unlink(user->m_references > 0 ? m_inUse : m_cache, user);
    }
    else
    {
        if (m_liveCount >= m_maximumLive && m_cache.last != nullptr)
            releaseUser(m_cache.last);
        user = takeRecord();
        if (user == nullptr)
            return nullptr;
        user->setId(fenraId);
        std::snprintf(user->m_name, sizeof(user->m_name), "%s", name);
        user->m_externalId = externalId;
        user->m_accountId = accountId;
        user->m_identificationValue = identificationValue;
        if (fenraId != 0)
            mapInsert(user);
        ++m_liveCount;
    }
    if (cacheOnly && user->m_references == 0)
    {
        pushFront(m_cache, user);
        return user;
    }
    const bool wasReferenced = user->m_references > 0;
    ++user->m_references;
    pushFront(m_inUse, user);
    if (!wasReferenced)
        notify([&](UserManagerListener* listener) { listener->onUserAdded(user); });
    return user;
}

User* UserManager::acquireUser(const UserIdentification& identification, bool cacheOnly)
{
    return acquireUser(uint64_t(identification.getFenraId()), identification.getName().c_str(),
                       identification.getExternalId(), uint64_t(identification.getAccountId()),
                       identification.getAccountValue(), cacheOnly);
}

void UserManager::releaseUser(User* user)
{
    if (user == nullptr)
        return;
    const bool hadReferences = user->m_references > 0;
    if (hadReferences)
    {
        --user->m_references;
        if (user->m_references > 0)
            return;
        unlink(m_inUse, user);
    }
    else
        unlink(m_cache, user);
    if (hadReferences && m_allocated <= m_poolCapacity)
    {
        pushBack(m_cache, user);
        notify([&](UserManagerListener* listener) { listener->onUserRemoved(user); });
        return;
    }
    mapRemove(user);
    if (hadReferences)
        notify([&](UserManagerListener* listener) { listener->onUserRemoved(user); });
    destroyRecord(user);
}

void UserManager::clearUserCache()
{
    while (m_cache.first != nullptr)
        releaseUser(m_cache.first);
}

bool UserManager::isValidLocalAnswer(const User* user) const
{
    if (user == nullptr || user->m_name[0] == 0 || user->m_identificationValue == 0)
        return false;
    return user->m_references > 0 || int32_t(onlineTick() - user->m_lastRefreshed) <= int32_t(m_cacheTimeout);
}

User* UserManager::applyUserData(const UserData& data)
{
    User* user = acquireUser(data.getUserInfo(), true);
    if (user == nullptr)
        return nullptr;
    std::snprintf(user->m_name, sizeof(user->m_name), "%s", data.getUserInfo().getName().c_str());
    user->copyExtendedData(data.getExtendedData());
    user->m_status.setBits(data.getStatusFlags().getBits());
    user->m_lastRefreshed = onlineTick();
    return user;
}

uint32_t UserManager::fetchUserById(uint64_t fenraId, const FetchCallback& callback)
{
    UserIdentification key(kTemporaryMemoryGroup);
    key.setFenraId(int64_t(fenraId));
    return fetchUser(lookupUserById(fenraId), key, callback);
}

uint32_t UserManager::fetchUserByName(const char* name, const FetchCallback& callback)
{
    UserIdentification key(kTemporaryMemoryGroup);
    key.setName(name != nullptr ? name : "");
    return fetchUser(findUserByName(name), key, callback);
}

uint32_t UserManager::fetchUserByExternalId(uint64_t externalId, const FetchCallback& callback)
{
    UserIdentification key(kTemporaryMemoryGroup);
    key.setExternalId(externalId);
    return fetchUser(findUserByExternalId(externalId), key, callback);
}

uint32_t UserManager::fetchUser(User* local, UserIdentification& key, const FetchCallback& callback)
{
    FenraJobScheduler& scheduler = m_hub->getScheduler();
    uint32_t id = 0;
    scheduler.reserveJobId(&id);
    if (isValidLocalAnswer(local))
    {
        LocalUserAnswer* answer = makeJob<LocalUserAnswer>(callback, local);
        return answer != nullptr ? scheduler.scheduleJob(nullptr, answer, this, 0, id) : 0;
    }
    ComponentManager* components = m_hub->getComponentManager(0);
    if (components == nullptr)
        return 0;
    UserLookupJob* job = makeJob<UserLookupJob>(*this, callback, components);
    if (job == nullptr)
        return 0;
    const uint32_t sent =
        components->sendRequest(nullptr, UserSessions::kComponentId, UserSessions::kLookupUser,
                                const_cast<UserIdentification*>(&key), job, id, kLookupTimeoutMs);
    return sent;
}

template <class Key, class Find, class Fill>
uint32_t UserManager::fetchUsers(int32_t type, const Key* keys, uint32_t count, Find find, Fill fill,
                                 const FetchUsersCallback& callback, UserVector* results)
{
    if (results == nullptr)
        results = newInDefaultGroup<UserVector>();
    if (results == nullptr)
        return 0;
    LookupUsersRequest request(kTemporaryMemoryGroup);
    request.setLookupType(LookupType(type));
    for (uint32_t i = 0; i < count; ++i)
    {
        if (User* local = find(keys[i]); isValidLocalAnswer(local))
            results->push_back(local);
        else if (Tdf* key = request.getUserIdentificationList().pullBack(); key != nullptr)
            fill(*static_cast<UserIdentification*>(key), keys[i]);
    }
    return sendLookupUsers(request, callback, results);
}

uint32_t UserManager::sendLookupUsers(LookupUsersRequest& request, const FetchUsersCallback& callback,
                                      UserVector* results)
{
    FenraJobScheduler& scheduler = m_hub->getScheduler();
    uint32_t id = 0;
    scheduler.reserveJobId(&id);
    const uint32_t asked = request.getUserIdentificationList().vectorSize();
    const bool tooMany = asked + m_liveCount - getCacheCount() > m_maximumLive;
    if (asked == 0 || tooMany)
    {
        LocalUsersAnswer* answer = makeJob<LocalUsersAnswer>(callback, results, tooMany ? ERR_SYSTEM : 0u);
        if (answer == nullptr)
        {
            deleteInDefaultGroup(results);
            return 0;
        }
        return scheduler.scheduleJob(nullptr, answer, this, 0, id);
    }
    ComponentManager* components = m_hub->getComponentManager(0);
    UsersLookupJob* job =
        components != nullptr ? makeJob<UsersLookupJob>(*this, callback, results, components) : nullptr;
    if (job == nullptr)
    {
        deleteInDefaultGroup(results);
        return 0;
    }
    job->setProvider(this);
    return components->sendRequest(nullptr, UserSessions::kComponentId, UserSessions::kLookupUsers, &request,
                                   job, id, kLookupTimeoutMs);
}

uint32_t UserManager::fetchUsersById(const uint64_t* ids, uint32_t count, const FetchUsersCallback& callback,
                                     UserVector* results)
{
    return fetchUsers(
        int32_t(LookupType::FENRA_ID), ids, count, [this](uint64_t id) { return lookupUserById(id); },
        [](UserIdentification& key, uint64_t id) { key.setFenraId(int64_t(id)); }, callback, results);
}

uint32_t UserManager::fetchUsersByName(const char* const* names, uint32_t count,
                                       const FetchUsersCallback& callback, UserVector* results)
{
    return fetchUsers(
        int32_t(LookupType::PERSONA_NAME), names, count,
        [this](const char* name) { return findUserByName(name); },
        [](UserIdentification& key, const char* name) { key.setName(name != nullptr ? name : ""); }, callback,
        results);
}

uint32_t UserManager::fetchUsersByExternalId(const uint64_t* ids, uint32_t count,
                                             const FetchUsersCallback& callback, UserVector* results)
{
    return fetchUsers(
        int32_t(LookupType::EXTERNAL_ID), ids, count, [this](uint64_t id) { return findUserByExternalId(id); },
        [](UserIdentification& key, uint64_t id) { key.setExternalId(id); }, callback, results);
}

uint32_t UserManager::fetchUsersByAccountId(const uint64_t* ids, uint32_t count,
                                            const FetchUsersCallback& callback, UserVector* results)
{
    return fetchUsers(
        int32_t(LookupType::ACCOUNT_ID), ids, count, [](uint64_t) { return static_cast<User*>(nullptr); },
        [](UserIdentification& key, uint64_t id) { key.setAccountId(int64_t(id)); }, callback, results);
}

void UserManager::setExtendedDataAttribute(uint32_t* jobId, FenraHub* hub, uint32_t key, int32_t value,
                                           const UpdateCallback& callback)
{
    SendAttributeUpdate(jobId, hub, key, value, false, callback);
}

void UserManager::removeExtendedDataAttribute(uint32_t* jobId, FenraHub* hub, uint32_t key,
                                              const UpdateCallback& callback)
{
    SendAttributeUpdate(jobId, hub, key, 0, true, callback);
}

uint32_t UserManager::lookupUserGeoIpData(const UserIdentification& identification, const GeoCallback& callback)
{
    UserIdentification request(kTemporaryMemoryGroup);
    Tdf::copyInto(request, identification);
    return SendUserSessionsCommand<GeoJob>(m_hub, UserSessions::kLookupUserGeoIpData, &request, callback, this);
}

uint32_t UserManager::overrideUserGeoIpData(const GeoLocationData& geo, const UpdateCallback& callback)
{
    GeoLocationData request(kTemporaryMemoryGroup);
    Tdf::copyInto(request, geo);
    return SendUserSessionsCommand<UpdateJob>(m_hub, UserSessions::kOverrideUserGeoIpData, &request, callback,
                                              this);
}

UpdateHardwareFlagsRequest* UserManager::getHardwareFlags(uint32_t userIndex) const
{
    return userIndex < m_localUserCount && m_localUsers[userIndex] != nullptr
               ? m_localUsers[userIndex]->hardwareFlags
               : nullptr;
}

uint32_t UserManager::updateHardwareFlags(uint32_t userIndex)
{
    UpdateHardwareFlagsRequest* flags = getHardwareFlags(userIndex);
    ComponentManager* components = flags != nullptr ? m_hub->getComponentManager(userIndex) : nullptr;
    UpdateJob* job = components != nullptr ? makeJob<UpdateJob>(UserSessions::kComponentId,
                                                                 uint16_t(UserSessions::kUpdateHardwareFlags),
                                                                 UpdateCallback(), nullptr, components)
                                           : nullptr;
    if (job == nullptr)
        return 0;
    return components->sendRequest(nullptr, UserSessions::kComponentId, UserSessions::kUpdateHardwareFlags,
                                   flags, job, 0, kLookupTimeoutMs);
}

bool UserManager::getUserAttributes(uint64_t fenraId, UserAttributeMap& attributes) const
{
    attributes.clearMap();
    const User* user = lookupUserById(fenraId);
    const ConnectionApi* api = m_hub != nullptr ? m_hub->getConnectionApi() : nullptr;
    const std::vector<TdfString*>* names = api != nullptr ? api->getExtendedDataAttributeNames() : nullptr;
    if (user == nullptr || user->m_extendedData == nullptr || names == nullptr)
        return false;
    const auto& values = user->m_extendedData->getDataMap();
    if (names->size() != values.mapSize())
        return false;
    for (uint32_t i = 0; i < values.mapSize(); ++i)
        if (int32_t* value = attributes.insert(*(*names)[i]); value != nullptr)
            *value = values.entryAt(i)->value;
    return attributes.mapSize() != 0;
}

void UserManager::onExtendedDataUpdate(UserSessionExtendedDataUpdate* message)
{
    User* user = lookupUserById(uint64_t(message->getFenraId()));
    if (user == nullptr)
        return;
    user->copyExtendedData(message->getExtendedData());
    const uint64_t id = user->m_id;
    notify([&](UserManagerListener* listener) { listener->onExtendedDataUpdated(id); });
}

void UserManager::onUserAdded(NotifyUserAdded* message)
{
    User* user = acquireUser(message->getUserInfo(), false);
    if (user == nullptr)
        return;
    if (user->hasSessionFlag(0))
    {
        releaseUser(user);
        return;
    }
    user->setSessionFlag(0);
    user->copyExtendedData(message->getExtendedData());
    const uint64_t id = user->m_id;
    notify([&](UserManagerListener* listener) { listener->onExtendedDataUpdated(id); });
}

void UserManager::onUserRemoved(NotifyUserRemoved* message)
{
    User* user = lookupUserById(uint64_t(message->getFenraId()));
    if (user == nullptr || !user->hasSessionFlag(0))
        return;
    user->clearSessionFlag(0);
    releaseUser(user);
}

void UserManager::onUserSessionDisconnected(UserSessionDisconnectReason* message)
{
    if (message->getReason() == DUPLICATE_LOGIN && m_hub != nullptr && m_hub->getConnectionApi() != nullptr)
        m_hub->getConnectionApi()->disconnectUser(ERR_DUPLICATE_LOGIN);
}

void UserManager::onUserUpdated(UserStatus* message)
{
    User* user = lookupUserById(uint64_t(message->getFenraId()));
    if (user == nullptr)
        return;
    user->m_status.setBits(message->getStatusFlags().getBits());
    notify([&](UserManagerListener* listener) { listener->onUserUpdated(user); });
}

void UserManager::unlink(List& list, User* user)
{
    if (user->m_previous != nullptr)
        user->m_previous->m_next = user->m_next;
    else if (list.first == user)
        list.first = user->m_next;
    if (user->m_next != nullptr)
        user->m_next->m_previous = user->m_previous;
    else if (list.last == user)
        list.last = user->m_previous;
    user->m_previous = user->m_next = nullptr;
}

void UserManager::pushFront(List& list, User* user)
{
    user->m_previous = nullptr;
    user->m_next = list.first;
    if (list.first != nullptr)
        list.first->m_previous = user;
    else
        list.last = user;
    list.first = user;
}

void UserManager::pushBack(List& list, User* user)
{
    user->m_next = nullptr;
    user->m_previous = list.last;
    if (list.last != nullptr)
        list.last->m_next = user;
    else
        list.first = user;
    list.last = user;
}

void UserManager::mapInsert(User* user)
{
    User*& head = m_buckets[bucketOf(user->m_id)];
    user->m_mapNext = head;
    head = user;
    ++m_mapCount;
}

void UserManager::mapRemove(User* user)
{
    if (user->m_id == 0)
        return;
    for (User** at = &m_buckets[bucketOf(user->m_id)]; *at != nullptr; at = &(*at)->m_mapNext)
        if (*at == user)
        {
            *at = user->m_mapNext;
            user->m_mapNext = nullptr;
            --m_mapCount;
            return;
        }
}

User* UserManager::takeRecord()
{
    if (User* record = m_free; record != nullptr)
    {
        m_free = record->m_next;
        record->m_next = nullptr;
        return record;
    }
    void* memory = allocateInMemoryGroup(m_memoryGroup, uint32_t(sizeof(User)));
    if (memory == nullptr)
        return nullptr;
    ++m_allocated;
    return new (memory) User();
}

void UserManager::destroyRecord(User* user)
{
    user->~User();
    --m_liveCount;
    if (m_allocated > m_poolCapacity)
    {
        freeInMemoryGroup(m_memoryGroup, user);
        --m_allocated;
        return;
    }
    User* fresh = new (user) User();
    fresh->m_next = m_free;
    m_free = fresh;
}
} // namespace Fenra
