#pragma once
#include <cstdint>
#include <vector>

#include "online/client/core/fenra_hub.h"
#include "online/client/core/functor.h"
#include "online/client/core/listener_dispatcher.h"
#include "online/client/core/memory_groups.h"
#include "online/client/core/object_pool.h"
#include "online/client/core/user_state.h"
#include "online/client/network/network_mesh_adapter.h"
#include "online/components/playgroups/playgroup.h"
#include "online/components/playgroups/playgroups_component.h"

// The groups' layer of the hub (API 4): it keeps the local user's play groups, creates and joins
// them on request, applies every notification of the service to them, tells its listeners what
// changed and, for groups with a mesh, drives their peer connections through the mesh adapter.
// Everything runs on the thread that drives the hub. The game never makes this API.
class IAllocator;

namespace Fenra
{
class User;

namespace Playgroups
{
constexpr uint32_t kPlaygroupApiId = 4;
constexpr MemoryGroup kPlaygroupMemoryGroup = 6;
constexpr uint32_t kErrAuthenticationRequired = 0x40040000u;
constexpr uint32_t kErrPingSiteNotInitialized = 0x80190000u;
constexpr uint32_t kErrUserExtendedDataNotAvailable = 0x80130000u;
constexpr uint32_t kErrNotInGroup = 0x00010006u;
constexpr uint32_t kErrGroupNotFound = 0x00050006u;
constexpr uint32_t kErrUserNotInAnyGroup = 0x00070006u;

// What the title hears of its groups; every slot has an empty body.
class PlaygroupAPIListener
{
public:
    virtual ~PlaygroupAPIListener() = default;
    // Never called.
    virtual void onReserved() {}
    virtual void onMemberJoined(PlaygroupMember* member) { (void)member; }
    virtual void onMemberRemoved(PlaygroupMember* member, PlaygroupMemberRemoveReason reason)
    {
        (void)member, (void)reason;
    }
    // Null when no member has the leader's id.
    virtual void onLeaderChanged(PlaygroupMember* leader) { (void)leader; }
    virtual void onPlaygroupDestroyed(Playgroup* playgroup, PlaygroupDestroyReason reason)
    {
        (void)playgroup, (void)reason;
    }
    // The map is the notification's, alive only during the call.
    virtual void onPlaygroupAttributesSet(Playgroup* playgroup, const TdfStringMap& attributes)
    {
        (void)playgroup, (void)attributes;
    }
    virtual void onMemberAttributesSet(PlaygroupMember* member, const TdfStringMap& attributes)
    {
        (void)member, (void)attributes;
    }
    virtual void onJoinControlsChanged(Playgroup* playgroup) { (void)playgroup; }
};

// Listeners added during a call join once the outermost call ends; removed ones leave an empty
// entry that the rest of the call skips.
using PlaygroupAPIDispatcher = ListenerDispatcher;

struct PlaygroupAPIParameters
{
    NetworkMeshAdapter* mNetworkAdapter = nullptr;
    // Replaces the hub's game port when not 0.
    uint16_t mGamePort = 0;
    // Group slots kept ready; 0 keeps none.
    uint16_t mPlaygroupPoolSize = 0;
};

class PlaygroupCreationParameters
{
public:
    explicit PlaygroupCreationParameters(MemoryGroup group) : mName(group), mAttributes(group) {}

    TdfString mName;
    uint16_t mMaxMembers = 8;
    TdfStringMap mAttributes;
    GameNetworkTopology mNetworkTopology = GameNetworkTopology(0);
    VoipTopology mVoipTopology = VoipTopology(0);
    PresenceMode mPresenceMode = PresenceMode(0);
    bool mNetworkMeshEnabled = true;
};

// (error, group): null on failure.
using CreatePlaygroupCallback = Functor<uint32_t, Playgroup*>;
using JoinPlaygroupCallback = Functor<uint32_t, Playgroup*>;
// (error, job id, the groups found): null on failure.
using LookupPlaygroupCallback = Functor<uint32_t, uint32_t, LookupPlaygroupInfoList*>;

class PlaygroupAPI final : public FenraApiBase, public NetworkMeshListener, public FenraObjectResolver
{
public:
    // Once per hub, while API slot 4 is empty: group 6 on the allocator (the default one when
    // null), the component for every local user, then the API under id 4.
    static void createAPI(FenraHub* hub, const PlaygroupAPIParameters& parameters, IAllocator* allocator);
    static PlaygroupAPI* getAPI(FenraHub* hub);

    // The component null takes user 0's of the hub.
    PlaygroupAPI(FenraHub* hub, const PlaygroupAPIParameters& parameters, MemoryGroup group,
                 PlaygroupsComponent* component = nullptr);
    ~PlaygroupAPI() override;
    PlaygroupAPI(const PlaygroupAPI&) = delete;
    PlaygroupAPI& operator=(const PlaygroupAPI&) = delete;

    void onRegistered() override {}
    void onUserStateChanged(StateNotifier* source, uint32_t userIndex, int32_t oldState, int32_t newState,
                            uint32_t reason) override;

    // The title's listeners; the base's own state listeners stay as they are and hear no
    // groups' events.
    using FenraApiBase::addListener;
    using FenraApiBase::removeListener;
    void addListener(PlaygroupAPIListener* listener) { m_dispatcher.add(listener); }
    void removeListener(PlaygroupAPIListener* listener) { m_dispatcher.remove(listener); }

    void createPlaygroup(const PlaygroupCreationParameters& parameters, const CreatePlaygroupCallback& callback);
    void createPlaygroup(const char* uniqueKey, const PlaygroupCreationParameters& parameters,
                         const CreatePlaygroupCallback& callback);
    void joinPlaygroup(uint32_t playgroupId, const JoinPlaygroupCallback& callback);
    // Joins the group the user is in: group id 0 and the user's identification.
    void joinPlaygroup(const User* user, const JoinPlaygroupCallback& callback);
    // The records of the groups the user is in; returns the job id.
    uint32_t lookupPlaygroupInfo(const User* user, const LookupPlaygroupCallback& callback);

    Playgroup* getPlaygroupById(uint32_t playgroupId) const;
    uint32_t getPlaygroupCount() const { return uint32_t(m_playgroups.size()); }
    Playgroup* getPlaygroupByIndex(uint32_t index) const
    {
        return index < m_playgroups.size() ? m_playgroups[index] : nullptr;
    }

    // The game manager hands its game to the first group (when there is one); the callback
    // always hears the value back at once.
    void setPrimaryPlaygroupGame(const GameValueCallback& callback, uint32_t value);
    void clearPrimaryPlaygroupGame();

    // Ends a group here without asking the service; a destroy notification, when given, is
    // told to the listeners.
    void removePlaygroupLocally(uint32_t playgroupId, const NotifyDestroyPlaygroup* notification);
    // What a group's operations need.
    PlaygroupsComponent* getComponent() const { return m_component; }
    FenraJobScheduler& getScheduler() const { return getHub()->getScheduler(); }
    UserManager* getUserManager() const { return getHub()->getUserManager(); }
    uint16_t getPlaygroupPoolSize() const { return m_parameters.mPlaygroupPoolSize; }
    MemoryGroup getMemoryGroup() const { return m_memoryGroup; }
    NetworkMeshAdapter* getAdapter() const { return m_parameters.mNetworkAdapter; }
    uint64_t getLocalUserId() const { return m_localUserId; }
    // Calls the slot on every listener unless the group still waits for its creation callback.
    template <class Call> void tellListeners(const Playgroup& playgroup, Call&& call)
    {
        if (!playgroup.isCreationCallbackPending())
            m_dispatcher.dispatch<PlaygroupAPIListener>(call);
    }

    // FenraObjectResolver: groups by their object id (6, 1).
    GMAPI::ObjectIdSource* resolveObjectIdSource(const FenraObjectId& objectId) const override;
    Playgroup* resolvePlaygroup(const FenraObjectId& objectId) const;

    // The adapter's reports.
    void networkMeshCreated(NetworkMesh* mesh, NetworkAdapterError error) override;
    void connectionToEndpointLost(MeshEndpoint* endpoint, uint32_t flags, NetworkAdapterError error) override;
    void topologyHostMigrated(NetworkMesh* mesh, NetworkAdapterError error) override;
    void platformHostMigrated(NetworkMesh* mesh, NetworkAdapterError error) override;
    // The adapter's last report: the group of that mesh has its third status flag cleared.
    void reservedNotice(void* value) override;

private:
    void create(const char* uniqueKey, const PlaygroupCreationParameters& parameters,
                const CreatePlaygroupCallback& callback);
    void join(uint32_t playgroupId, const UserIdentification* user, const JoinPlaygroupCallback& callback);
    void failLater(const CreatePlaygroupCallback& callback, uint32_t error);
    void onCreateOrJoinResult(JoinPlaygroupResponse* response, uint32_t error, uint32_t jobId, KeptValue callbackId);
    void onLookupResult(LookupPlaygroupInfoList* response, uint32_t error, uint32_t jobId, FunctorBase callback);
    void sendSessionUpdate(uint32_t playgroupId);
    void onMeshStepDone(NetworkMesh* mesh, NetworkAdapterError error);
    Playgroup* playgroupOfMesh(NetworkMesh* mesh) const;

    // The component's notifications.
    void onDestroy(NotifyDestroyPlaygroup* notification);
    void onJoin(NotifyJoinPlaygroup* notification);
    void onMemberJoined(NotifyMemberJoinedPlaygroup* notification);
    void onMemberRemoved(NotifyMemberRemoveFromPlaygroup* notification);
    void onPlaygroupAttributes(NotifyPlaygroupAttributesSet* notification);
    void onMemberAttributes(NotifyMemberAttributesSet* notification);
    void onLeaderChange(NotifyLeaderChange* notification);
    void onMemberPermissions(NotifyMemberPermissionsChange* notification);
    void onJoinControls(NotifyJoinControlsChange* notification);
    void installHandlers();
    void clearHandlers();
    void freePlaygroup(Playgroup* playgroup);

    PlaygroupsComponent* m_component = nullptr;
    PlaygroupAPIParameters m_parameters;
    ObjectPool m_playgroupPool;
    std::vector<Playgroup*> m_playgroups;
    uint64_t m_localUserId = 0;
    PlaygroupAPIDispatcher m_dispatcher;
    MemoryGroup m_memoryGroup;
    int32_t m_leaderChangeSteps = 0;
};
} // namespace Playgroups
} // namespace Fenra
