#pragma once
#include <cstdint>
#include <vector>

#include "netsdk/base/net_lib.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/core/listener_dispatcher.h"
#include "online/client/core/memory_groups.h"
#include "online/client/core/rpc_job.h"
#include "online/client/core/state_notifier.h"
#include "online/client/core/user_state.h"
#include "online/client/tdf/tdf_value_types.h"

class IAllocator;

// The root of the online-services client. The game makes it once with FenraHub::initialize, runs
// its idle pass once a frame and reaches everything else through it: the users' login managers,
// component managers and connection states, the registered API layers and the job scheduler.
namespace Fenra
{
class ComponentManager;
class ConnectionApi;
class LoginManager;
class ServerLocator;
class UserManager;

namespace GMAPI
{
class ObjectIdSource;
} // namespace GMAPI

// Finds the object behind an object id of the type it is registered for; null for ids it does
// not know.
class FenraObjectResolver
{
public:
    virtual ~FenraObjectResolver() = default;
    virtual GMAPI::ObjectIdSource* resolveObjectIdSource(const FenraObjectId& objectId) const = 0;
};

class FenraHub : public StateListener
{
public:
    static constexpr uint32_t kApiSlots = 32;
    // The user state at which a user counts as logged in.
    static constexpr int32_t kLoggedInState = 11;

    struct InitParameters
    {
        char clientName[64] = "";
        char clientVersion[64] = "";
        char clientSkuId[64] = "";
        char serviceName[64] = "";
        uint32_t userCount = 1;
        uint32_t userPoolSize = 0;
        uint32_t sendBufferSize = 0x10000;
        uint32_t sendOverflowSize = 0x10000;
        uint32_t receiveBufferSize = 32768;
        uint32_t maxReceivePacketSize = 0x10000;
        uint32_t locale = 0x656E5553; // 'enUS'
        uint32_t placeholderArgument = 0;
        uint32_t netConnSetting = 0;
        uint8_t secureConnection = 1;
        uint32_t environment = 3;
        uint8_t loginOptionA = 0;
        uint8_t loginOptionB = 1;
        // What the client data of "preAuth" carries besides the locale: the client type and a flag.
        int32_t clientType = 0;
        uint8_t clientDataFlag = 0;
        // Off: the network counts as measured without measuring it.
        uint8_t measureNetwork = 1;
        // On: the legal-document fetches ask for plain text.
        uint8_t plainTextDocumentHeader = 0;
        // Appended to the networking SDK's connect text.
        char connectionText[256] = "";
        // Developer servers only (environment 0): a redirector answer without TLS is followed.
        uint8_t allowPlainServer = 0;
        char redirectorAddress[256] = "";
        uint32_t redirectorPort = 0;
        // Kept for the layers above; the core reads none of these.
        char extraText[256] = "";
        char shortExtraText[128] = "";
        uint32_t extraNumber = 100;
        uint8_t extraFlag = 1;
    };

    // The key of an extended-data provider: its component id and a second half.
    struct ExtendedDataKey
    {
        uint16_t component;
        uint16_t kind;
        uint32_t value() const { return (uint32_t(component) << 16) | kind; }
    };

    // Checks the parameters and the networking SDK, fills the allocator slots 0-20 still empty
    // with allocator, keeps the print hook for the request trace, then makes the hub into *hub
    // and wires it. 0, or the first error found; a hub made before a later failure stays in *hub
    // for its owner to destroy.
    static uint32_t initialize(FenraHub** hub, const InitParameters& parameters, IAllocator* allocator,
                               PrintHook printHook, void* printContext);
    // Ends a hub made by initialize (null is ignored).
    static void destroy(FenraHub* hub);

    ~FenraHub() override;

    // Once a frame: every idler with (now, milliseconds since the last pass), the scheduler
    // first. A call from inside the pass returns at once.
    void idle();
    void lock() { NetCritEnter(&m_lock); }
    bool tryLock() { return NetCritTry(&m_lock) != 0; }
    void unlock() { NetCritLeave(&m_lock); }

    // Takes the API under ids 1-31 when its slot is empty; the users' aggregates observe it.
    void registerApi(uint32_t apiId, FenraApiBase* api);
    FenraApiBase* getApi(uint32_t apiId) const { return apiId < kApiSlots ? m_apis[apiId] : nullptr; }

    LoginManager* getLoginManager(uint32_t userIndex) const;
    ComponentManager* getComponentManager(uint32_t userIndex) const;
    ConnectionApi* getConnectionApi() const { return m_connectionApi; }
    // True once the connection holds the ping sites of the service's QoS configuration.
    bool isPingSiteInitialized() const;
    ServerLocator* getServerLocator() const { return m_serverLocator; }
    UserManager* getUserManager() const { return m_userManager; }
    UserConnectionState* getUserConnectionState(uint32_t userIndex) const;
    // The state of that local user's connection-state object; 1 for an index past the users.
    int32_t getUserState(uint32_t userIndex) const;
    UserApiStateAggregate* getApiStateAggregate(uint32_t userIndex) const;

    // False (and nothing changes) for a null resolver or a type that has one already.
    bool registerObjectResolver(FenraObjectType type, FenraObjectResolver* resolver);
    void unregisterObjectResolver(FenraObjectType type, FenraObjectResolver* resolver);
    FenraObjectResolver* getObjectResolver(FenraObjectType type) const;

    void addIdler(Idler* idler) { m_idlers.add(idler); }
    void removeIdler(Idler* idler) { m_idlers.remove(idler); }
    const ListenerDispatcher& getIdlers() const { return m_idlers; }
    // On the user's connection state (tier 1); other tiers through getUserConnectionState.
    void addUserStateListener(StateListener* listener, uint32_t userIndex);
    void removeUserStateListener(StateListener* listener, uint32_t userIndex);

    bool addExtendedDataProvider(ExtendedDataKey key, void* provider);
    bool removeExtendedDataProvider(ExtendedDataKey key, void* provider);
    void* getExtendedDataProvider(ExtendedDataKey key) const;

    // The port peers reach this machine's game on (3659 unless a layer above sets another).
    uint16_t getGamePort() const { return m_gamePort; }
    void setGamePort(uint16_t port) { m_gamePort = port; }

    uint32_t getLocale() const { return m_parameters.locale; }
    uint32_t getUserCount() const { return m_userCount; }
    const InitParameters& getParameters() const { return m_parameters; }
    FenraJobScheduler& getScheduler() { return m_scheduler; }
    // What the logged-in user's session told the service record ("host:port"), "" while no
    // user is logged in.
    const char* getSessionAddress() const;

    // A login manager's or the connection object's state, passed to the user's connection state.
    void onUserStateChanged(StateNotifier* notifier, uint32_t userIndex, int32_t oldState, int32_t newState,
                            uint32_t error);
    void onStateChanged(StateNotifier* notifier, uint32_t userIndex, int32_t oldState, int32_t newState,
                        uint32_t error) override
    {
        onUserStateChanged(notifier, userIndex, oldState, newState, error);
    }

    // The allocator table: slot group & 127 (callable before any hub exists).
    static void setAllocator(MemoryGroup group, IAllocator* allocator);

private:
    // The service record told of the logged-in user's session; it keeps what it was told.
    struct PlaceholderService
    {
        char address[128] = "";
        uint32_t value = 0;
        bool started = false;
        void start(const char* text, uint32_t further);
        void stop();
    };

    explicit FenraHub(const InitParameters& parameters);
    uint32_t initializeMembers();

    FenraApiBase* m_apis[kApiSlots] = {};
    uint32_t m_userCount;
    InitParameters m_parameters;
    UserConnectionState* m_connectionStates = nullptr;
    ConnectionApi* m_connectionApi = nullptr;
    ServerLocator* m_serverLocator = nullptr;
    UserManager* m_userManager = nullptr;
    std::vector<LoginManager*, GroupAllocator<LoginManager*>> m_loginManagers;
    UserApiStateAggregate* m_apiStateAggregates = nullptr;
    struct ExtendedDataEntry
    {
        uint32_t key;
        void* provider;
    };
    std::vector<ExtendedDataEntry, GroupAllocator<ExtendedDataEntry>> m_extendedDataProviders;
    struct ResolverEntry
    {
        uint32_t type;
        FenraObjectResolver* resolver;
    };
    std::vector<ResolverEntry, GroupAllocator<ResolverEntry>> m_objectResolvers;
    uint16_t m_gamePort = 3659;
    uint32_t m_lastIdleTime;
    bool m_inIdle = false;
    ListenerDispatcher m_idlers;
    FenraJobScheduler m_scheduler;
    NetCritT m_lock;
    PlaceholderService* m_placeholder = nullptr;
};
} // namespace Fenra
