/*
 * Builds the hub in two stages, tears it down again and routes state changes between its parts.
 * initialize checks its input and places the object, the constructor makes the per-user arrays,
 * and initializeMembers creates and connects the rest in a fixed order, stopping at the first
 * failure. Login managers and the connection object report their states to the hub, which passes
 * them to the user's connection state, where the user's aggregate observes them. The same reports
 * start and stop the session record. Extended-data providers and object resolvers sit in vectors
 * sorted by a packed 32-bit key and are found by binary search.
 */
#include "online/client/core/fenra_hub.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "netsdk/base/net_conn.h"
#include "netsdk/base/net_mem.h"
#include "online/client/components/authentication_component.h"
#include "online/client/components/user_sessions_component.h"
#include "online/client/components/util_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/server_locator.h"
#include "online/client/usermanager/user_manager.h"

namespace Fenra
{
namespace
{
// A status of -1 is let through by initialize; a reported version other than kNetConnVersion is a
// mismatch.
constexpr int32_t kNetConnVersionUnknown = -1;
// Where a user's connection state stands once it is wired; it lies below kLoggedInState, so no
// session is recorded yet.
constexpr int32_t kStateInitialized = 3;
constexpr uint32_t kPlaceholderMemoryId = 0x706C7373; // 'plss'

// Which memory group's allocator frees the API object under each id; 0 = the hub frees none.
MemoryGroup ApiMemoryGroup(uint32_t apiId, bool& freed)
{
    struct Entry
    {
        uint32_t id;
        MemoryGroup group;
    };
    // Id 10 belongs to group 0, so the returned group alone cannot tell a listed id from an
    // unlisted one; freed does that.
    static constexpr Entry kGroups[] = {{1, 2},  {2, 4}, {3, 5}, {4, 6},  {5, 7},   {6, 8},
                                        {7, 11}, {8, 9}, {9, 1}, {10, 0}, {11, 12}, {16, 1}};
    for (const Entry& entry : kGroups)
        if (entry.id == apiId)
        {
            freed = true;
            return entry.group;
        }
    // Reached by ids such as 12 to 15 and 17 to 31. The 0 returned here is no group to use; the
    // destructor leaves those APIs to their owner.
    freed = false;
    return 0;
}

// Null means either a count of 0 or a refused allocation, so a caller has to look at the count to
// tell them apart. The count is not stored with the block.
template <class T> T* NewArrayInDefaultGroup(uint32_t count)
{
    if (count == 0)
        return nullptr;
    void* memory = allocateInMemoryGroup(kDefaultMemoryGroup, uint32_t(sizeof(T) * count));
    if (memory == nullptr)
        return nullptr;
    T* items = static_cast<T*>(memory);
    for (uint32_t i = 0; i < count; ++i)
        new (&items[i]) T();
    return items;
}

// count must be the one the array was made with. Null is passed over, which covers an array that
// could not be allocated.
template <class T> void DeleteArrayInDefaultGroup(T* items, uint32_t count)
{
    if (items == nullptr)
        return;
    // The test comes before the decrement, so the unsigned index never wraps inside the loop: a
    // count of 2 visits 1 then 0, a count of 0 visits nothing.
    for (uint32_t i = count; i-- > 0;)
        items[i].~T();
    freeInMemoryGroup(kDefaultMemoryGroup, items);
}
} // namespace

// Copies the text, so the caller may pass a local buffer; anything past 127 characters is cut off.
void FenraHub::PlaceholderService::start(const char* text, uint32_t further)
{
    std::snprintf(address, sizeof(address), "%s", text);
    value = further;
    started = true;
}

void FenraHub::PlaceholderService::stop()
{
    started = false;
    address[0] = 0;
}

uint32_t FenraHub::initialize(FenraHub** hub, const InitParameters& parameters, IAllocator* allocator,
                              PrintHook printHook, void* printContext)
{
    // *hub must be null on entry, so the caller's pointer has to be set to null before the first
    // call and after a destroy.
    if (*hub != nullptr)
        return SDK_ERR_FENRA_HUB_ALREADY_INITIALIZED;
    if (parameters.clientName[0] == 0)
        return SDK_ERR_NO_CLIENT_NAME_PROVIDED;
    if (parameters.clientVersion[0] == 0)
        return SDK_ERR_NO_CLIENT_VERSION_PROVIDED;
    if (parameters.clientSkuId[0] == 0)
        return SDK_ERR_NO_CLIENT_SKU_ID_PROVIDED;
    if (parameters.serviceName[0] == 0)
        return SDK_ERR_NO_SERVICE_NAME_PROVIDED;
    const int32_t version = NetConnStatus(NetSelector("vers"), 0, nullptr, 0);
    if (version != kNetConnVersionUnknown && version != kNetConnVersion)
        return SDK_ERR_MV_VERSION_MISMATCH;
    // Up to here nothing has been changed: a refused call leaves the allocator slots as they were
    // and can simply be repeated.
    if (NetConnStatus(NetSelector("open"), 0, nullptr, 0) == 0)
        return SDK_ERR_MAVRENSOCK_UNINITIALIZED;
    // The socket layer knows no such setting; the call is kept for the layers that pass one.
    NetConnControl(NetSelector("scbs"), int32_t(parameters.netConnSetting), 0, nullptr, nullptr);
    // Has to come before the first allocation, because the hub and what it creates take their
    // memory through these slots.
    fillEmptyMemoryGroupSlots(allocator);
    setRpcTraceHook(printHook, printContext);

    void* memory = allocateInMemoryGroup(kDefaultMemoryGroup, uint32_t(sizeof(FenraHub)));
    if (memory == nullptr)
        return SDK_ERR_NO_MEM;
    *hub = new (memory) FenraHub(parameters);
    // *hub is already set at this point. After an error from here, another initialize on the same
    // pointer is refused as already initialized until the hub has been destroyed and the pointer
    // cleared.
    return (*hub)->initializeMembers();
}

// Takes the pointer by value, so the caller's own copy still holds the old address and must be
// cleared by the caller.
void FenraHub::destroy(FenraHub* hub)
{
    deleteInDefaultGroup(hub);
}

// A constructor has no error to return, so refused arrays just stay null and initializeMembers
// reports them. The idle clock starts here: a hub made at tick 5000 and first idled at 5040 passes
// on 40 elapsed milliseconds.
FenraHub::FenraHub(const InitParameters& parameters)
    : m_userCount(parameters.userCount), m_parameters(parameters), m_lastIdleTime(onlineTick())
{
    m_connectionStates = NewArrayInDefaultGroup<UserConnectionState>(m_userCount);
    // Sized with nulls up front, so lookups and the destructor can index it for each user even
    // when the wiring stopped half way.
    m_loginManagers.assign(m_userCount, nullptr);
    m_apiStateAggregates = NewArrayInDefaultGroup<UserApiStateAggregate>(m_userCount);
    NetCritInit(&m_lock, "FenraSDK");
    // While the group is pushed, the query gives back the group and data that the allocation
    // needs. The pop has to follow, or the caller's own current group would stay replaced.
    NetMemGroupPush(kServerConnectionMemoryGroup, uintptr_t(getMemoryGroupAllocator(kDefaultMemoryGroup)));
    uint32_t group = 0;
    uintptr_t groupData = 0;
    NetMemGroupQuery(&group, &groupData);
    void* placeholder = NetMemAlloc(sizeof(PlaceholderService), kPlaceholderMemoryId, group, groupData);
    NetMemGroupPop();
    // A missing record is not an error: m_placeholder stays null, the state handler skips it and
    // getSessionAddress answers with an empty text.
    if (placeholder != nullptr)
        m_placeholder = new (placeholder) PlaceholderService();
}

// The order matters, since later steps reach earlier ones through the hub: the component managers,
// for example, come from m_connectionApi. On a failure nothing is undone here; the destructor
// copes with a half-wired hub.
uint32_t FenraHub::initializeMembers()
{
    // With no users both arrays are null by design, so null counts as lack of memory only when
    // there are users.
    if (m_userCount > 0 && (m_connectionStates == nullptr || m_apiStateAggregates == nullptr))
        return SDK_ERR_NO_MEM;
    // 1. The scheduler runs first in every idle pass.
    addIdler(&m_scheduler);
    // 2. The server locator, with its own connection to the redirector.
    m_serverLocator = newInDefaultGroup<ServerLocator>(this, uint8_t(1));
    if (m_serverLocator == nullptr)
        return SDK_ERR_NO_MEM;
    // 3. The connection object, whose state changes reach the users' connection states.
    m_connectionApi = createConnectionApi(this);
    if (m_connectionApi == nullptr)
        return SDK_ERR_NO_MEM;
    // The destructor has to take the hub off this same tier.
    m_connectionApi->tier(2).add(static_cast<StateListener*>(this));
    // 4. The core components in every user's component manager.
    UtilComponent::createComponent(this);
    AuthenticationComponent::createComponent(this);
    UserSessionsComponent::createForAllUsers(this);
    // 5. The user manager, which follows every user's connection state and sessions.
    m_userManager = newInDefaultGroup<UserManager>(this, uint8_t(kDefaultMemoryGroup));
    if (m_userManager == nullptr)
        return SDK_ERR_NO_MEM;
    // 6. A login manager for every user.
    for (uint32_t user = 0; user < m_userCount; ++user)
    {
        // Stored in its slot at once, so if user 1 fails, the destructor still finds and frees
        // user 0's.
        m_loginManagers[user] = createLoginManager(this, user);
        if (m_loginManagers[user] == nullptr)
            return SDK_ERR_NO_MEM;
        m_loginManagers[user]->tier(2).add(static_cast<StateListener*>(this));
    }
    // 7. Every user's connection state, and its aggregate watching it.
    for (uint32_t user = 0; user < m_userCount; ++user)
    {
        UserConnectionState& state = m_connectionStates[user];
        // Attached before the change to 3, so a listener that hears of it can already reach the
        // login manager and the connection. The aggregate is added after the change and so meets
        // the state at 3.
        state.attach(user, m_connectionApi, m_loginManagers[user]);
        state.changeState(kStateInitialized, user, 0);
        m_apiStateAggregates[user].addObserved(&state);
    }
    return 0;
}

// Null tests run through the whole teardown because initializeMembers may have stopped at any of
// its steps. The connection states are freed last, since APIs and the user manager follow them.
FenraHub::~FenraHub()
{
    // The aggregates observe both the APIs and the connection states, so they go before either.
    DeleteArrayInDefaultGroup(m_apiStateAggregates, m_userCount);
    m_apiStateAggregates = nullptr;
    for (uint32_t id = 0; id < kApiSlots; ++id)
    {
        FenraApiBase* api = m_apis[id];
        bool freed = false;
        const MemoryGroup group = ApiMemoryGroup(id, freed);
        if (api == nullptr || !freed)
            continue;
        // Emptied first, so getApi no longer hands out the object while its destructor runs.
        m_apis[id] = nullptr;
        // A dynamic_cast to void* yields the start of the complete object, which is the address to
        // free even if FenraApiBase lies at an offset within it. It needs a live object, so it
        // comes before the destructor call.
        void* memory = dynamic_cast<void*>(api);
        api->~FenraApiBase();
        freeInMemoryGroup(group, memory);
    }
    for (uint32_t user = 0; user < m_userCount; ++user)
    {
        // Lets go of the login manager and the connection object before they are freed below.
        if (m_connectionStates != nullptr)
            m_connectionStates[user].attach(user, nullptr, nullptr);
        // Leaving before the delete keeps a state change during the login manager's teardown from
        // coming back into the hub.
        if (m_loginManagers[user] != nullptr)
            m_loginManagers[user]->tier(2).remove(static_cast<StateListener*>(this));
        deleteInDefaultGroup(m_loginManagers[user]);
        m_loginManagers[user] = nullptr;
    }
    deleteInDefaultGroup(m_userManager);
    m_userManager = nullptr;
    if (m_connectionApi != nullptr)
        m_connectionApi->tier(2).remove(static_cast<StateListener*>(this));
    deleteInDefaultGroup(m_connectionApi);
    m_connectionApi = nullptr;
    deleteInDefaultGroup(m_serverLocator);
    m_serverLocator = nullptr;
    removeIdler(&m_scheduler);
    if (m_placeholder != nullptr)
    {
        m_placeholder->~PlaceholderService();
        NetMemFree(m_placeholder, kPlaceholderMemoryId, kServerConnectionMemoryGroup, 0);
    }
    NetCritKill(&m_lock);
    DeleteArrayInDefaultGroup(m_connectionStates, m_userCount);
}

void FenraHub::idle()
{
    // Without this, an idler that calls idle would start the dispatch over from inside itself.
    if (m_inIdle)
        return;
    lock();
    m_inIdle = true;
    const uint32_t now = onlineTick();
    // Unsigned subtraction stays right when the tick wraps: from 0xFFFFFFF0 to 0x10 gives 0x20, or
    // 32.
    const uint32_t elapsed = now - m_lastIdleTime;
    m_lastIdleTime = now;
    // The lock is held for the whole pass, so another thread's lock() waits until the last idler
    // has returned.
    m_idlers.dispatch<Idler>([&](Idler* idler) { idler->idle(now, elapsed); });
    m_inIdle = false;
    unlock();
}

void FenraHub::registerApi(uint32_t apiId, FenraApiBase* api)
{
    // Ids are cut to 16 bits before the check, so 0x10001 registers as 1. A refusal is silent:
    // onRegistered is not called, and only getApi shows the outcome.
    const uint16_t id = uint16_t(apiId);
    if (id == 0 || id >= kApiSlots || api == nullptr || m_apis[id] != nullptr)
        return;
    m_apis[id] = api;
    // The slot is filled by now, so the API can find itself through getApi. The aggregates start
    // observing afterwards and meet whatever state it takes up here.
    api->onRegistered();
    for (uint32_t user = 0; user < m_userCount; ++user)
        m_apiStateAggregates[user].addObserved(api);
}

LoginManager* FenraHub::getLoginManager(uint32_t userIndex) const
{
    return userIndex < m_userCount ? m_loginManagers[userIndex] : nullptr;
}

ComponentManager* FenraHub::getComponentManager(uint32_t userIndex) const
{
    return m_connectionApi != nullptr ? m_connectionApi->getComponentManager(userIndex) : nullptr;
}

UserConnectionState* FenraHub::getUserConnectionState(uint32_t userIndex) const
{
    return userIndex < m_userCount && m_connectionStates != nullptr ? &m_connectionStates[userIndex]
                                                                    : nullptr;
}

int32_t FenraHub::getUserState(uint32_t userIndex) const
{
    const UserConnectionState* state = getUserConnectionState(userIndex);
    return state != nullptr ? state->getState() : 1;
}

UserApiStateAggregate* FenraHub::getApiStateAggregate(uint32_t userIndex) const
{
    return userIndex < m_userCount && m_apiStateAggregates != nullptr ? &m_apiStateAggregates[userIndex]
                                                                      : nullptr;
}

// An index without a connection state is passed over silently.
void FenraHub::addUserStateListener(StateListener* listener, uint32_t userIndex)
{
    if (UserConnectionState* state = getUserConnectionState(userIndex); state != nullptr)
        state->addListener(listener);
}

void FenraHub::removeUserStateListener(StateListener* listener, uint32_t userIndex)
{
    if (UserConnectionState* state = getUserConnectionState(userIndex); state != nullptr)
        state->removeListener(listener);
}

// Keys order by component first: {4, 1} packs to 0x00040001 and {6, 1} to 0x00060001. Inserting at
// the found position keeps the order that the searches rely on.
bool FenraHub::addExtendedDataProvider(ExtendedDataKey key, void* provider)
{
    if (provider == nullptr)
        return false;
    const uint32_t value = key.value();
    const auto at =
        std::lower_bound(m_extendedDataProviders.begin(), m_extendedDataProviders.end(), value,
                         [](const ExtendedDataEntry& entry, uint32_t wanted) { return entry.key < wanted; });
    // The search stops at the first key not below the wanted one, so an equal key means the place
    // is taken, and the earlier provider stays.
    if (at != m_extendedDataProviders.end() && at->key == value)
        return false;
    m_extendedDataProviders.insert(at, ExtendedDataEntry{value, provider});
    return true;
}

bool FenraHub::removeExtendedDataProvider(ExtendedDataKey key, void* provider)
{
    if (provider == nullptr)
        return false;
    const uint32_t value = key.value();
    const auto at =
        std::lower_bound(m_extendedDataProviders.begin(), m_extendedDataProviders.end(), value,
                         [](const ExtendedDataEntry& entry, uint32_t wanted) { return entry.key < wanted; });
    if (at == m_extendedDataProviders.end() || at->key != value)
        return false;
    m_extendedDataProviders.erase(at);
    return true;
}

void* FenraHub::getExtendedDataProvider(ExtendedDataKey key) const
{
    const uint32_t value = key.value();
    const auto at =
        std::lower_bound(m_extendedDataProviders.begin(), m_extendedDataProviders.end(), value,
                         [](const ExtendedDataEntry& entry, uint32_t wanted) { return entry.key < wanted; });
    return at != m_extendedDataProviders.end() && at->key == value ? at->provider : nullptr;
}

// The pointer leads into the record itself, so its text changes with the next login or logout;
// copy it to keep it.
const char* FenraHub::getSessionAddress() const
{
    return m_placeholder != nullptr && m_placeholder->started ? m_placeholder->address : "";
}

// The user's connection state moves first, so its listeners run while the session record still
// holds its earlier content.
void FenraHub::onUserStateChanged(StateNotifier* notifier, uint32_t userIndex, int32_t oldState,
                                  int32_t newState, uint32_t error)
{
    (void)notifier;
    if (UserConnectionState* state = getUserConnectionState(userIndex); state != nullptr)
        state->changeState(newState, userIndex, error);
    if (m_placeholder == nullptr)
        return;
    // The record starts on reaching exactly 11 and stops on a fall from 11 or above to below it:
    // 11 to 3 clears it, 11 to 12 keeps it, 10 to 9 does not concern it.
    if (newState == kLoggedInState && m_userCount > 0 && m_loginManagers[0] != nullptr)
    {
        // The record hears who logged in and the session's number; the session key stays with
        // the login manager.
        const Authentication::SessionInfo& session = m_loginManagers[0]->getSessionInfo();
        // With no session text there is nothing to tell, and the record stays as it is.
        if (session.getText().length() != 0)
        {
            char address[128];
            std::snprintf(address, sizeof(address), "%s:%d", session.getPersonaDetails().getDisplayName().c_str(),
                          int32_t(session.getNumber()));
            m_placeholder->start(address, uint32_t(session.getUserId()));
        }
    }
    else if (oldState >= kLoggedInState && newState < kLoggedInState)
        m_placeholder->stop();
}
} // namespace Fenra

namespace Fenra
{
namespace
{
// The component id fills the upper half: component 4 with type 1 gives 0x00040001.
uint32_t ObjectTypeKey(FenraObjectType type)
{
    return (uint32_t(type.componentId) << 16) | type.typeId;
}
} // namespace

bool FenraHub::isPingSiteInitialized() const
{
    return m_connectionApi != nullptr && m_connectionApi->getNetworkInfoReporter().hasConfig();
}

bool FenraHub::registerObjectResolver(FenraObjectType type, FenraObjectResolver* resolver)
{
    if (resolver == nullptr || getObjectResolver(type) != nullptr)
        return false;
    const uint32_t key = ObjectTypeKey(type);
    // The key is known to be absent, so this is the insertion point that keeps the vector sorted
    // for getObjectResolver.
    const auto at = std::lower_bound(m_objectResolvers.begin(), m_objectResolvers.end(), key,
                                     [](const ResolverEntry& entry, uint32_t wanted) { return entry.type < wanted; });
    m_objectResolvers.insert(at, ResolverEntry{key, resolver});
    return true;
}

// Both type and resolver must match, so one resolver cannot remove another's registration; without
// a match nothing happens.
void FenraHub::unregisterObjectResolver(FenraObjectType type, FenraObjectResolver* resolver)
{
    const uint32_t key = ObjectTypeKey(type);
    for (auto it = m_objectResolvers.begin(); it != m_objectResolvers.end(); ++it)
        if (it->type == key && it->resolver == resolver)
        {
            // erase invalidates the iterator, so the loop has to end here.
            m_objectResolvers.erase(it);
            return;
        }
}

FenraObjectResolver* FenraHub::getObjectResolver(FenraObjectType type) const
{
    const uint32_t key = ObjectTypeKey(type);
    const auto at = std::lower_bound(m_objectResolvers.begin(), m_objectResolvers.end(), key,
                                     [](const ResolverEntry& entry, uint32_t wanted) { return entry.type < wanted; });
    // The search may stop at the end or at a higher key, so only an equal key is a hit.
    return at != m_objectResolvers.end() && at->type == key ? at->resolver : nullptr;
}
} // namespace Fenra
