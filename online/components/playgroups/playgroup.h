#pragma once
#include <cstdint>
#include <vector>

#include "online/client/core/functor.h"
#include "online/client/core/memory_groups.h"
#include "online/client/core/object_id_source.h"
#include "online/client/core/object_pool.h"
#include "online/client/network/network_mesh.h"
#include "online/components/playgroups/playgroups_component.h"
#include "online/components/playgroups/playgroups_messages.h"

// A play group as the title sees it, and its members. The groups' API makes a group when a
// create or join succeeds and keeps it up to date from the service's notifications; the group
// makes and ends its members. The mesh adapter reads both through the mesh interfaces.
namespace Fenra
{
class User;

namespace Playgroups
{
class Playgroup;
class PlaygroupAPI;
class PlaygroupMember;

// What a group's and a member's operations hear: the error first, then the object (kick adds
// the kicked user's id).
using PlaygroupCallback = Functor<uint32_t, Playgroup*>;
using KickCallback = Functor<uint32_t, Playgroup*, int64_t>;
using MemberCallback = Functor<uint32_t, PlaygroupMember*>;
using GameValueCallback = Functor<uint32_t>;

// The object type of a group's id: component 6, type 1.
constexpr FenraObjectType kPlaygroupObjectType{6, 1};
// What the groups and members take beyond their pools is recorded under this name.
constexpr const char* kOverflowName = "OverflowMem";
// Group operations refused before sending, and a mesh set-up that failed.
constexpr uint32_t kErrSystem = 0x40010000u;

class PlaygroupMember final : public NetworkMeshMember
{
public:
    PlaygroupMember(Playgroup* playgroup, const PlaygroupMemberInfo& info, MemoryGroup group);
    ~PlaygroupMember() override;
    PlaygroupMember(const PlaygroupMember&) = delete;
    PlaygroupMember& operator=(const PlaygroupMember&) = delete;

    // MeshEndpoint.
    uint8_t getSlotId() const override { return m_slotId; }
    NetworkMesh* getMesh() const override;
    int64_t getId() const override { return m_info.getUser().getFenraId(); }
    const char* getName() const override { return m_info.getUser().getName().c_str(); }
    // The user is the hub's first local user.
    bool isLocal() const override;
    const NetworkAddress* getNetworkAddress() const override { return &m_networkAddress; }
    GameManager::SlotType getSlotType() const override { return GameManager::SlotType(0); }

    Playgroup* getPlaygroup() const { return m_playgroup; }
    const PlaygroupMemberInfo& getInfo() const { return m_info; }
    PlaygroupMemberInfo& getInfo() { return m_info; }
    const TdfStringMap& getAttributes() const { return m_info.getMemberAttributes(); }
    User* getUser() const { return m_user; }

    // The service changes the member's attributes; the callback hears (0, member) once it has
    // answered, the value itself changes with the notification. An unchanged value, or an empty
    // map, is answered here without a request.
    void setAttribute(const char* name, const char* value, const MemberCallback& callback);
    void setAttributes(const TdfStringMap& attributes, const MemberCallback& callback);

private:
    void sendAttributes(const TdfStringMap& attributes, const MemberCallback& callback);
    void onAttributesSet(uint32_t error, uint32_t jobId, KeptValue callbackId, KeptValue unused);
    void completeLocally(const MemberCallback& callback);

    Playgroup* m_playgroup;
    PlaygroupMemberInfo m_info;
    User* m_user = nullptr;
    uint8_t m_slotId;
    NetworkAddress m_networkAddress;
};

class Playgroup final : public NetworkMesh, public GMAPI::ObjectIdSource
{
public:
    Playgroup(PlaygroupAPI* api, const PlaygroupInfo& info, uint32_t pendingCallbackId, MemoryGroup group);
    ~Playgroup() override;
    Playgroup(const Playgroup&) = delete;
    Playgroup& operator=(const Playgroup&) = delete;

    // NetworkMesh.
    MeshKind getMeshKind() const override { return kMeshKindPlayGroup; }
    uint8_t getTopologyHostSlotId() const override { return m_info.getLeaderSlotId(); }
    uint8_t getPlatformHostSlotId() const override { return m_info.getLeaderSlotId(); }
    const char* getName() const override { return m_info.getName().c_str(); }
    uint32_t getId() const override { return m_info.getPlaygroupId(); }
    const char* getServerGameKey() const override { return m_info.getSessionString().c_str(); }
    uint64_t getTopologyHostId() const override { return uint64_t(m_info.getLeaderId()); }
    GameNetworkTopology getNetworkTopology() const override { return m_info.getNetworkTopology(); }
    VoipTopology getVoipTopology() const override { return m_info.getVoipTopology(); }
    bool isHostMigrating() const override { return m_updateInProgress; }
    bool isReplaySetup() const override { return false; }
    bool isPlatformHostMigrating() const override { return m_updateInProgress; }
    bool isTopologyHost() const override { return isLocalMemberLeader(); }
    bool isPlatformHost() const override { return isLocalMemberLeader(); }
    bool isReservedFlag() const override { return m_thirdStatusFlag; }
    MeshEndpoint* getActivePlayerByIndex(uint16_t index) const override;
    uint16_t getActivePlayerCount() const override { return uint16_t(m_members.size()); }
    // A group reports room for 64 whatever its own limit says.
    uint16_t getSlotCapacities(uint16_t& publicSlots, uint16_t& privateSlots) const override;
    bool isSettingFlag20() const override { return false; }
    MeshEndpoint* getActivePlayerById(uint64_t id) const override { return getMemberById(int64_t(id)); }
    // Through the user manager's record of that name.
    MeshEndpoint* getPlayerByName(const char* name) const override;
    const NetworkAddress* getHostNetworkAddress() const override { return &m_hostNetworkAddress; }
    // The group keeps no host player: this reads the word nothing sets.
    MeshEndpoint* getTopologyHostPlayer() const override { return nullptr; }
    bool isHostMigrationEnabled() const override { return true; }
    MeshEndpoint* getLocalPlayer() const override { return m_localMember; }
    // A group gives the adapter no attributes.
    const TdfStringMap& getMeshAttributes() const override;
    bool isSettingFlag100() const override { return false; }
    uint16_t getPlayerCount() const override { return uint16_t(m_members.size()); }

    // ObjectIdSource: the group id of type (6, 1).
    FenraObjectId getObjectId() const override;

    // The service's notifications, as the API hands them on.
    void takeJoinNotification(const NotifyJoinPlaygroup& notification);
    PlaygroupMember* addMember(const PlaygroupMemberInfo& info);
    // The local member's removal ends the whole group: true then, and nothing is removed here.
    bool onMemberRemoved(int64_t userId, PlaygroupMemberRemoveReason reason);
    void setMemberPermissions(int64_t userId, const PlaygroupMemberPermissions& permissions);
    void setLeader(int64_t leaderId, uint8_t leaderSlotId);

    // The title's operations: each answers through its callback.
    void leave(const PlaygroupCallback& callback);
    void destroy(const PlaygroupCallback& callback);
    // Only reason 2 (kicked) and title reasons from 3 up are sent.
    void kickMember(int64_t userId, PlaygroupMemberRemoveReason reason, const KickCallback& callback);
    void setJoinControls(PlaygroupJoinControls controls, const PlaygroupCallback& callback);
    void setAttribute(const char* name, const char* value, const PlaygroupCallback& callback);
    void setAttributes(const TdfStringMap& attributes, const PlaygroupCallback& callback);

    PlaygroupMember* getMemberByIndex(uint16_t index) const;
    PlaygroupMember* getMemberById(int64_t userId) const;
    uint16_t getMemberCount() const { return uint16_t(m_members.size()); }
    PlaygroupMember* getLocalMember() const { return m_localMember; }
    bool isLocalMemberLeader() const;
    // Index 0 to 4 reads permission bit 0, 2, 1, 3 or 4 of the local member.
    bool localMemberHasPermission(uint32_t index) const;
    // The topology is a full or partial peer-to-peer mesh.
    static bool isPeerToPeerMesh(const NetworkMesh& mesh);

    const PlaygroupInfo& getInfo() const { return m_info; }
    PlaygroupInfo& getInfo() { return m_info; }
    PlaygroupAPI* getApi() const { return m_api; }
    MemoryGroup getMemoryGroup() const { return m_memoryGroup; }
    bool isNetworkMeshEnabled() const { return m_networkMeshEnabled; }
    bool isUpdateInProgress() const { return m_updateInProgress; }
    void clearUpdateInProgress() { m_updateInProgress = false; }
    void clearThirdStatusFlag() { m_thirdStatusFlag = false; }
    bool isCreationCallbackPending() const { return m_pendingCallbackId != 0; }
    // The create or join callback hears (error, group) once; nothing when none waits.
    void completePendingCallback(uint32_t error);
    // The game value the game manager hands to the first group; the callback hears it back.
    void setGameValue(uint32_t value, const GameValueCallback& callback);
    void setGameValue(uint32_t value) { m_gameValue = value; }
    uint32_t getGameValue() const { return m_gameValue; }

private:
    friend class PlaygroupMember;

    void sendAttributes(const TdfStringMap& attributes, const PlaygroupCallback& callback);
    void completeLocally(const PlaygroupCallback& callback, uint32_t error);
    void onPlaygroupResult(uint32_t error, uint32_t jobId, KeptValue callbackId, KeptValue unused);
    void onDestroyResult(uint32_t error, uint32_t jobId, KeptValue callbackId, KeptValue unused);
    void onKickResult(uint32_t error, uint32_t jobId, KeptValue callbackId, KeptValue userId, KeptValue,
                      KeptValue);
    void freeMember(PlaygroupMember* member);

    PlaygroupAPI* m_api;
    ObjectPool m_memberPool;
    PlaygroupInfo m_info;
    std::vector<PlaygroupMember*> m_members;
    PlaygroupMember* m_localMember = nullptr;
    NetworkAddress m_hostNetworkAddress;
    bool m_updateInProgress = false;
    bool m_networkMeshEnabled;
    bool m_thirdStatusFlag = false;
    MemoryGroup m_memoryGroup;
    uint32_t m_pendingCallbackId;
    uint32_t m_gameValue = 0;
};
} // namespace Playgroups
} // namespace Fenra
