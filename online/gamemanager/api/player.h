#pragma once
#include <cstdint>

#include "online/client/core/functor.h"
#include "online/client/messages/network_address.h"
#include "online/client/network/network_mesh.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/client/tdf/tdf_string.h"
#include "online/gamemanager/messages/game_browser_messages.h"
#include "online/gamemanager/messages/game_control_messages.h"
#include "online/gamemanager/messages/replicated_game_records.h"

// The client's record of a member of an online game: who it is, its team, attributes and custom
// data, and for a member of a joined game its slot, address and state. The records change only
// when the service says so; the member's requests ask the service.
namespace Fenra
{
class User;
} // namespace Fenra

namespace Fenra::GMAPI
{
class Game;
class GameManagerApi;
class Player;

constexpr uint32_t kTeamsDisabled = 0x01000004u;
constexpr uint16_t kNoTeam = 0xFFFF;
// A team slot not yet bound to a team id.
constexpr uint16_t kUnboundTeam = 0xFFFE;

// (error, player).
using PlayerCallback = Functor<uint32_t, Player*>;

class PlayerBase
{
public:
    PlayerBase(GameManagerApi* api, const GameManager::GameBrowserPlayerData& data, MemoryGroup group);
    virtual ~PlayerBase();
    PlayerBase(const PlayerBase&) = delete;
    PlayerBase& operator=(const PlayerBase&) = delete;

    int64_t getPlayerId() const { return mId; }
    uint16_t getTeamId() const { return mTeamId; }
    uint16_t getTeamIndex() const { return mTeamIndex; }
    User* getUser() const { return mUser; }
    const TdfStringMap& getAttributes() const { return mAttributes; }
    const TdfBlob& getCustomData() const { return mCustomData; }

protected:
    PlayerBase(GameManagerApi* api, MemoryGroup group);
    // One reference on the user's record: by id, else external id, else name, made when absent.
    void acquireUser(const char* personaName, uint64_t externalId, uint32_t accountLocale);

    GameManagerApi* mApi;
    int64_t mId = 0;
    uint16_t mTeamId = kNoTeam;
    uint16_t mTeamIndex = kNoTeam;
    User* mUser = nullptr;
    TdfStringMap mAttributes;
    TdfBlob mCustomData;
};

// A member of a game a browser list shows.
class GameBrowserPlayer final : public PlayerBase
{
public:
    using PlayerBase::PlayerBase;
    // A member of a game's full data.
    GameBrowserPlayer(GameManagerApi* api, const GameManager::ReplicatedGamePlayer& data, MemoryGroup group);
    // A member a list update announces again: its attributes and team id.
    void refresh(const GameManager::GameBrowserPlayerData& data);
    // A member of a game's full data announced again: its attributes, custom data and team id.
    void refresh(const GameManager::ReplicatedGamePlayer& data);
};

class Player final : public PlayerBase, public MeshMember
{
public:
    Player(Game* game, const GameManager::ReplicatedGamePlayer& data, MemoryGroup group);
    // The player's pending reports and requests go unrun before anything is released.
    ~Player() override;

    uint8_t getSlotId() const override { return mSlotId; }
    NetworkMesh* getMesh() const override;
    int64_t getId() const override { return mId; }
    const char* getName() const override;
    // Whether the player is the user manager's first local user; false without one.
    bool isLocal() const override;
    const NetworkAddress* getNetworkAddress() const override { return &mNetworkAddress; }
    GameManager::SlotType getSlotType() const override { return mSlotType; }

    Game* getGame() const { return mGame; }
    GameManager::PlayerState getState() const { return mState; }
    bool isActive() const;
    // The position in the game's queue; 0xFFFF when not queued.
    uint16_t getQueueIndex() const;
    void setState(GameManager::PlayerState state) { mState = state; }
    // A queued member promoted to a slot.
    void setSlot(uint8_t slotId, GameManager::SlotType slotType)
    {
        mSlotId = slotId;
        mSlotType = slotType;
    }

    // The requests: each returns the job id of its outcome, which reaches the callback as
    // (error, player) on a later pass. Only the team checks are made here.
    uint32_t setTeam(uint16_t teamId, const PlayerCallback& callback);
    uint32_t setTeamIndex(uint16_t teamIndex, const PlayerCallback& callback);
    uint32_t setCustomData(const uint8_t* data, uint32_t size, const PlayerCallback& callback);
    struct CustomData
    {
        uint32_t size;
        const uint8_t* data;
    };
    uint32_t setCustomData(const CustomData& data, const PlayerCallback& callback);
    // The value under the name (case ignored), null when the player has no such attribute.
    const char* getPlayerAttributeValue(const char* name) const;
    // Nothing goes when the attribute already holds exactly this value.
    uint32_t setPlayerAttributeValue(const char* name, const char* value, const PlayerCallback& callback);
    // Nothing goes for a null or empty map.
    uint32_t setPlayerAttributes(const TdfStringMap* attributes, const PlayerCallback& callback);

    // What the service announced, applied by the game; the listeners hear each once.
    void applyTeamChange(uint16_t teamIndex, uint16_t teamId);
    void applyCustomData(const TdfBlob& data);
    void applyAttributes(const TdfStringMap& attributes);

private:
    uint32_t report(const PlayerCallback& callback, uint32_t error);
    void onRequestDone(uint32_t error, uint32_t jobId, FunctorBase callback);
    uint32_t sendAttributes(GameManager::SetPlayerAttributesRequest& request, const PlayerCallback& callback);

    Game* mGame;
    uint8_t mSlotId = 0;
    NetworkAddress mNetworkAddress;
    GameManager::PlayerState mState = GameManager::RESERVED;
    GameManager::SlotType mSlotType = GameManager::SLOT_PUBLIC;
};
} // namespace Fenra::GMAPI
