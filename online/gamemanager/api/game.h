#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "online/client/core/functor.h"
#include "online/client/core/listener_dispatcher.h"
#include "online/client/core/object_id_source.h"
#include "online/client/core/object_pool.h"
#include "online/client/messages/network_address.h"
#include "online/client/network/network_mesh.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/client/tdf/tdf_string.h"
#include "online/client/tdf/tdf_value_types.h"
#include "online/gamemanager/api/player.h"
#include "online/gamemanager/messages/game_browser_messages.h"
#include "online/gamemanager/messages/game_control_messages.h"
#include "online/gamemanager/messages/game_notification_messages.h"
#include "online/gamemanager/messages/replicated_game_records.h"

// The client's copy of an online game the local user belongs to: what the service replicates of
// it, its players in their slots and queue, its teams, and the requests that drive its life. The
// copy changes only when the service's notifications say so.
namespace Fenra::GMAPI
{
class GameManagerApi;

constexpr uint32_t kInvalidGameStateTransition = 0x00050004u;
constexpr uint32_t kDedicatedServerOnlyAction = 0x012E0004u;
constexpr uint32_t kInvalidPlayerPassedIn = 0x006B0004u;
constexpr uint32_t kPlayerNotFound = 0x00650004u;
constexpr uint32_t kErrSystem = 0x40010000u;
constexpr uint32_t kPlayerCapacityIsZero = 0x00E80004u;
constexpr uint32_t kInvalidTeamCapacitiesVectorSize = 0x00FA0004u;
constexpr uint32_t kTotalTeamCapacityInvalid = 0x00FE0004u;
constexpr uint32_t kPlayerCapacityTooSmall = 0x00E60004u;
constexpr uint32_t kPlayerCapacityTooLarge = 0x00E70004u;
constexpr uint32_t kDuplicateTeamCapacity = 0x00FB0004u;
constexpr uint32_t kMigrationNotSupported = 0x01F90004u;
constexpr uint32_t kInvalidNewHost = 0x01FA0004u;
// Slot ids are 8-bit: no game holds more players than this in its pool.
constexpr uint32_t kMaxPooledPlayers = 256;
// Teams beyond this many are ignored; no game can fill more.
constexpr uint32_t kMaxTeams = 256;

// The topologies whose host is a server outside the peers: a dedicated server, or the failover
// mesh's.
inline bool IsDedicatedTopology(GameNetworkTopology topology)
{
    return topology == CLIENT_SERVER_DEDICATED || topology == PEER_TO_PEER_MAVRENCAST_FAILOVER;
}

// (error, game); banPlayer adds the player id.
using GameCallback = Functor<uint32_t, Game*>;
using BanCallback = Functor<uint32_t, Game*, int64_t>;
// (error, game, player): the administrator requests and kicks; the player is looked up again
// when the answer comes, null once it has left.
using GamePlayerCallback = Functor<uint32_t, Game*, Player*>;

// What the title hears of a game: its state, settings and capacities, its members coming,
// going and changing, its hosts migrating and its mesh. Every slot has an empty body.
class GameListener
{
public:
    virtual ~GameListener() = default;
    virtual void onPreGame(Game* game) { (void)game; }
    virtual void onGameStarted(Game* game) { (void)game; }
    virtual void onGameEnded(Game* game) { (void)game; }
    virtual void onGameReset(Game* game) { (void)game; }
    virtual void onReturnDedicatedServerToPool(Game* game) { (void)game; }
    // The announced attributes only; the game holds them all.
    virtual void onGameAttributeUpdated(Game* game, const TdfStringMap& changed) { (void)game, (void)changed; }
    virtual void onGameSettingUpdated(Game* game) { (void)game; }
    virtual void onPlayerCapacityUpdated(Game* game) { (void)game; }
    virtual void onGameTeamIdUpdated(Game* game, uint16_t teamIndex, uint16_t newTeamId)
    {
        (void)game, (void)teamIndex, (void)newTeamId;
    }
    virtual void onPlayerJoining(Player* player) { (void)player; }
    virtual void onPlayerJoiningQueue(Player* player) { (void)player; }
    // Null when the service named a member the game does not hold.
    virtual void onPlayerJoinComplete(Player* player) { (void)player; }
    virtual void onQueueChanged(Game* game) { (void)game; }
    virtual void onPlayerJoinedFromQueue(Player* player) { (void)player; }
    // Before the player goes.
    virtual void onPlayerRemoved(Game* game, Player* player, GameManager::PlayerRemovedReason reason,
                                 uint16_t titleContext)
    {
        (void)game, (void)player, (void)reason, (void)titleContext;
    }
    virtual void onAdminListChanged(Game* game, Player* player, GameManager::UpdateAdminListOperation operation,
                                    int64_t updaterId)
    {
        (void)game, (void)player, (void)operation, (void)updaterId;
    }
    virtual void onPlayerAttributesChanged(Player* player) { (void)player; }
    virtual void onPlayerTeamChanged(Player* player, uint16_t previousTeamIndex, uint16_t previousTeamId)
    {
        (void)player, (void)previousTeamIndex, (void)previousTeamId;
    }
    virtual void onPlayerCustomDataChanged(Player* player) { (void)player; }
    virtual void onHostMigrationStarted(Game* game) { (void)game; }
    virtual void onHostMigrationEnded(Game* game) { (void)game; }
    // The game's mesh is up.
    virtual void onNetworkCreated(Game* game) { (void)game; }
    // A member's game link carried data.
    virtual void onGameLinkData(Game* game, const void* data, uint32_t length, bool reliable)
    {
        (void)game, (void)data, (void)length, (void)reliable;
    }
};

// A game's listeners; one removed during a call leaves its place empty, so the walk neither
// skips nor repeats the others.
class GameListenerDispatcher
{
public:
    void add(GameListener* listener) { m_listeners.add(listener); }
    // Empties the first entry equal to the listener.
    void clearListenerEntry(GameListener* listener) { m_listeners.remove(listener); }
    template <class Call> void dispatch(Call&& call) { m_listeners.dispatch<GameListener>(call); }

private:
    ListenerDispatcher m_listeners;
};

struct TeamEntry
{
    uint16_t teamId;
    uint16_t playerCount;
    uint16_t capacity;
};

// What every game record holds of the replicated game data.
class GameBase
{
public:
    virtual uint16_t getPlayerCount() const = 0;
    virtual ~GameBase();
    GameBase(const GameBase&) = delete;
    GameBase& operator=(const GameBase&) = delete;

    uint32_t getGameId() const { return mGameId; }
    const char* getGameName() const { return mGameName.c_str(); }
    GameManager::GameState getGameState() const { return mGameState; }
    uint32_t getGameSettings() const { return mGameSettings.getBits(); }
    uint16_t getSlotCapacity(uint32_t slotType) const;
    uint16_t getSlotPlayerCount(uint32_t slotType) const;
    uint16_t getMaxPlayerCapacity() const { return mMaxPlayerCapacity; }
    uint16_t getQueueCapacity() const { return mQueueCapacity; }
    const GameManager::NetworkAddressList& getNetworkAddressList() const { return mNetworkAddressList; }
    const char* getGameProtocolVersionString() const { return mGameProtocolVersionString.c_str(); }
    const TdfStringMap& getGameAttributes() const { return mGameAttributes; }
    const std::vector<uint64_t>& getAdminList() const { return mAdminList; }
    const TdfStringMap& getEntryCriteria() const { return mEntryCriteria; }
    uint64_t getTopologyHostIdValue() const { return mTopologyHostId; }
    const char* getPersistedGameId() const { return mPersistedGameId.c_str(); }
    // The value under the name (case ignored), null when the game has no such attribute.
    const char* getGameAttributeValue(const char* name) const;
    // 0 for a team id the game does not have.
    uint16_t getTeamPlayerCount(uint16_t teamId) const;
    uint16_t getTeamCapacity(uint16_t teamId) const;
    bool isSettingFlag10() const { return (mGameSettings.getBits() & 0x10u) != 0; }

protected:
    explicit GameBase(MemoryGroup group);
    GameBase(const GameManager::ReplicatedGameData& data, MemoryGroup group);
    // Everything the record keeps of the data, the earlier values replaced. A game's own copy
    // leaves its player counts alone; a browser record takes the service's.
    void fillFrom(const GameManager::ReplicatedGameData& data);
    void fillFrom(const GameManager::GameBrowserGameData& data);
    // The team's index, or 0xFFFF for an id the game does not have.
    uint16_t findTeamIndex(uint16_t teamId) const;

    uint32_t mGameId;
    TdfString mGameName;
    GameManager::GameState mGameState;
    TdfBitfield mGameSettings;
    // Public and private, always two.
    uint16_t mSlotCapacities[2] = {0, 0};
    uint16_t mSlotPlayerCounts[2] = {0, 0};
    std::map<uint16_t, uint16_t> mTeamIndexMap;
    std::vector<TeamEntry> mTeams;
    uint16_t mMaxPlayerCapacity;
    uint16_t mQueueCapacity;
    GameManager::NetworkAddressList mNetworkAddressList;
    TdfString mGameProtocolVersionString;
    TdfStringMap mGameAttributes;
    std::vector<uint64_t> mAdminList;
    TdfStringMap mEntryCriteria;
    VoipTopology mVoipTopology;
    uint64_t mTopologyHostId;
    TdfString mPersistedGameId;

private:
    void fillCommon(uint32_t gameId, GameManager::GameState state, const TdfString& name, uint32_t settings,
                    const GameManager::UInt16List& slotCapacities, uint16_t queueCapacity,
                    const GameManager::NetworkAddressList& hostAddresses, const TdfString& protocolVersion,
                    const TdfStringMap& attributes, const GameManager::Int64List& admins,
                    const TdfStringMap& entryCriteria, VoipTopology voip, uint64_t hostId,
                    const TdfString& persistedGameId);
};

class Game final : public GameBase, public MeshGameView, public ObjectIdSource, public ::Fenra::Game
{
public:
    Game(GameManagerApi* api, const GameManager::ReplicatedGameData& data,
         const GameManager::ReplicatedGamePlayerList& roster, const GameManager::GameSetupReason& setupContext,
         MemoryGroup group);
    // The game's pending jobs go unrun; the players, active then queued, go back to the pool.
    ~Game() override;

    // Active and queued players.
    uint16_t getPlayerCount() const override;
    void addListener(GameListener* listener) { mListeners.add(listener); }
    void clearListenerEntry(GameListener* listener) { mListeners.clearListenerEntry(listener); }
    template <class Call> void dispatchListeners(Call&& call) { mListeners.dispatch(call); }

    // What the mesh adapter reads.
    MeshKind getMeshKind() const override { return kMeshKindGame; }
    uint8_t getTopologyHostSlotId() const override { return mTopologyHostSlotId; }
    uint8_t getPlatformHostSlotId() const override { return mPlatformHostSlotId; }
    const char* getName() const override { return mGameName.c_str(); }
    uint32_t getId() const override { return mGameId; }
    const char* getServerGameKey() const override { return mServerGameKey.c_str(); }
    uint64_t getTopologyHostId() const override { return mTopologyHostId; }
    GameNetworkTopology getNetworkTopology() const override { return mNetworkTopology; }
    VoipTopology getVoipTopology() const override { return mVoipTopology; }
    bool isHostMigrating() const override { return mHostMigrating; }
    bool isReplaySetup() const override { return mGameState == GameManager::REPLAY_SETUP; }
    bool isPlatformHostMigrating() const override { return mPlatformHostMigrating; }
    // Also true for a game with neither a local player nor a topology host player.
    bool isTopologyHost() const override { return mLocalPlayer == mTopologyHostPlayer; }
    bool isPlatformHost() const override;
    bool isReservedFlag() const override { return false; }
    MeshMember* getActivePlayerByIndex(uint16_t index) const override { return getActivePlayerAt(index); }
    uint16_t getActivePlayerCount() const override { return mActiveCount; }
    uint16_t getSlotCapacities(uint16_t& publicSlots, uint16_t& privateSlots) const override;
    bool isSettingFlag20() const override { return (mGameSettings.getBits() & 0x20u) != 0; }
    MeshMember* getActivePlayerById(uint64_t id) const override { return findActivePlayerById(int64_t(id)); }
    MeshMember* getPlayerByName(const char* name) const override { return findPlayerByName(name); }
    // The first address that is not a game server's console address.
    const NetworkAddress* getHostNetworkAddress() const override;
    Player* getTopologyHostPlayer() const override { return mTopologyHostPlayer; }
    bool isHostMigrationEnabled() const override { return (mGameSettings.getBits() & 0x10u) != 0; }
    Player* getLocalPlayer() const override { return mLocalPlayer; }
    const TdfStringMap& getMeshAttributes() const override { return mMeshAttributes; }
    bool isSettingFlag100() const override { return (mGameSettings.getBits() & 0x100u) != 0; }
    GameManager::GameState getGameState() const override { return mGameState; }

    // {game id, component 4, type 1}.
    FenraObjectId getObjectId() const override;

    // The roster.
    Player* findActivePlayerById(int64_t id) const;
    Player* findQueuedPlayerById(int64_t id) const;
    Player* findPlayerById(int64_t id) const;
    Player* findPlayerByUser(const User* user) const;
    Player* findActivePlayerByUser(const User* user) const;
    Player* findQueuedPlayerByUser(const User* user) const;
    Player* findPlayerByName(const char* name) const;
    Player* findActivePlayerByName(const char* name) const;
    Player* findQueuedPlayerByName(const char* name) const;
    // The active players in slot order, then the queue, as one list.
    Player* getPlayerAt(uint16_t index) const override;
    Player* getActivePlayerAt(uint16_t index) const;
    Player* getQueuedPlayerAt(uint16_t index) const;
    uint16_t getQueueIndex(const Player* player) const;
    bool isAdmin(int64_t playerId) const;
    // Whether the player is this game's, in its slot or in the queue.
    bool isMember(const Player* player) const;
    const TeamEntry* getTeamByIndex(uint16_t index) const;
    const TeamEntry* getTeamById(uint16_t teamId) const;
    uint16_t getTeamCount() const { return uint16_t(mTeams.size()); }
    uint16_t getTeamIdByIndex(uint16_t index) const;
    uint16_t getTeamPlayerCountAt(uint16_t index) const;
    uint16_t getTeamCapacityAt(uint16_t index) const;

    // A replicated member: a queued one promoted to a slot moves, a new one joins the roster.
    // Null when it could not be made (or is a member already).
    Player* addPlayer(const GameManager::ReplicatedGamePlayer& data);
    // Takes a player out of the roster and its counts without destroying it.
    void detachPlayer(Player* player);
    // Destroys a detached player and gives its slot back to the pool.
    void freePlayer(Player* player);
    // The counts of a member's new team, then the member itself; an index beyond the teams is
    // ignored.
    void applyPlayerTeamChange(Player* player, uint16_t teamIndex, uint16_t teamId);

    // What the service announced of the game itself.
    void setGameState(GameManager::GameState state) { mGameState = state; }
    void setGameSettingsBits(uint32_t bits) { mGameSettings.setBits(bits); }
    void setResetting(bool resetting) { mResetting = resetting; }
    // Key by key into the game's attributes; false when one could not be stored.
    bool mergeGameAttributes(const TdfStringMap& changed);
    // Always two: entries the service left out are 0, extra ones are dropped.
    void replaceSlotCapacities(const GameManager::UInt16List& capacities);
    // False, changing nothing, unless the service names as many teams as the game has.
    bool replaceTeamCapacities(const GameManager::TeamCapacityList& teams);
    // False for an index beyond the teams.
    bool changeTeamId(uint16_t teamIndex, uint16_t newTeamId);
    // The migration's type, its flags and the new hosts.
    void startHostMigration(GameManager::HostMigrationType type, int64_t newHostId, uint8_t newHostSlot);
    void endHostMigration() { mHostMigrating = false; }
    void endPlatformHostMigration() { mPlatformHostMigrating = false; }
    // The game as a dedicated server's reset left it; the members stay and are counted again.
    void applyReset(const GameManager::ReplicatedGameData& data);
    // The admin list's change; false when nothing changed and nobody is to be told.
    bool applyAdminListChange(GameManager::UpdateAdminListOperation operation, const Player* player,
                              int64_t playerId, int64_t updaterId);

    // The requests: each returns the job id of its outcome, which the callback hears as (error,
    // game) on a later pass; local refusals and "nothing to do" come the same way.
    uint32_t advanceGameState(GameManager::GameState newState, const GameCallback& callback);
    uint32_t initGameComplete(const GameCallback& callback);
    uint32_t startGame(const GameCallback& callback);
    uint32_t endGame(const GameCallback& callback);
    uint32_t resetGame(const GameCallback& callback);
    uint32_t setGameSettings(uint32_t settings, const GameCallback& callback);
    uint32_t changeGameTeamIdByIndex(uint16_t teamIndex, uint16_t newTeamId, const GameCallback& callback);
    uint32_t banPlayer(int64_t playerId, const BanCallback& callback, uint32_t titleContext);
    // Nothing goes when the attribute already holds exactly this value.
    uint32_t setGameAttributeValue(const char* name, const char* value, const GameCallback& callback);
    // Nothing goes for an empty map.
    uint32_t setGameAttributes(const TdfStringMap& attributes, const GameCallback& callback);
    // Public then private capacity; the team form gives one capacity per team of the game.
    uint32_t setPlayerCapacity(const uint16_t (&slotCapacities)[2], const GameCallback& callback);
    uint32_t setPlayerCapacity(const uint16_t (&slotCapacities)[2], const GameManager::TeamCapacityList& teamCapacities,
                               const GameCallback& callback);
    // Renames the team now called currentTeamId.
    uint32_t changeGameTeamId(uint16_t currentTeamId, uint16_t newTeamId, const GameCallback& callback);
    uint32_t addAdminPlayer(Player* player, const GamePlayerCallback& callback);
    uint32_t removeAdminPlayer(Player* player, const GamePlayerCallback& callback);
    uint32_t migrateAdminPlayer(Player* player, const GamePlayerCallback& callback);
    // Removes a member other than the local player, banning it when asked.
    uint32_t kickPlayer(Player* player, bool ban, uint16_t titleContext, const GamePlayerCallback& callback);
    // Hands the topology host role to another member of a game that allows host migration.
    uint32_t migrateHost(Player* newHost, const GameCallback& callback);
    uint32_t replayGame(const GameCallback& callback);
    uint32_t returnDedicatedServerToPool(const GameCallback& callback);
    // Leaves for the local player, or with a group for the whole group.
    uint32_t leaveGame(const GameCallback& callback, const ObjectIdSource* group = nullptr);
    // Asks the service to end the game; once it has, the game leaves the API.
    uint32_t destroyGame(GameManager::GameDestructionReason reason, const GameCallback& callback);

    // Hands members to the mesh adapter: in a peer-to-peer game the local player's every peer.
    void connectMember(Player* player);
    // The mesh is ready: a running game tells the adapter it started, then the local player connects.
    void startMeshConnections();

    GameManagerApi* getApi() const { return mApi; }
    MemoryGroup getMemoryGroup() const { return mMemoryGroup; }
    bool isLeaving() const { return mLeaving; }
    bool isResetting() const { return mResetting; }
    bool isMeshInitPending() const { return mMeshInitPending; }
    void setMeshInitPending(bool pending) { mMeshInitPending = pending; }
    void setPlatformHostSlotId(uint8_t slotId) { mPlatformHostSlotId = slotId; }
    void setGameReportingId(uint64_t reportingId) { mGameReportingId = reportingId; }
    GameManager::HostMigrationType getHostMigrationType() const { return mHostMigrationType; }
    uint64_t getGameReportingId() const { return mGameReportingId; }
    const char* getSecondaryName() const { return mSecondaryName.c_str(); }
    bool getOptionFlag() const { return mOptionFlag; }
    const TdfBlob& getPersistedGameIdSecret() const { return mPersistedGameIdSecret; }
    const NetworkAddress& getNetworkAddress() const { return mNetworkAddress; }

private:
    template <class Request, class Send>
    uint32_t sendRequest(Request& request, const GameCallback& callback, Send send);
    uint32_t report(const GameCallback& callback, uint32_t error);
    uint32_t requestState(GameManager::GameState from, GameManager::GameState to, const GameCallback& callback);
    void onRequestDone(uint32_t error, uint32_t jobId, FunctorBase callback);
    void onLeaveDone(uint32_t error, uint32_t jobId, FunctorBase callback);
    void onDestroyDone(GameManager::DestroyGameResponse* response, uint32_t error, uint32_t jobId,
                       FunctorBase callback);
    void onBanDone(uint32_t error, uint32_t jobId, FunctorBase callback, uint64_t playerId);
    void onPlayerRequestDone(uint32_t error, uint32_t jobId, FunctorBase callback, uint64_t playerId);
    uint32_t reportForPlayer(const GamePlayerCallback& callback, uint32_t error, Player* player);
    template <class Send> uint32_t sendAdminRequest(Player* player, const GamePlayerCallback& callback, Send send);
    void insertActive(Player* player);
    void countActive(const Player* player, int delta);
    void destroyPlayer(Player* player);

    TdfString mServerGameKey;
    GameListenerDispatcher mListeners;
    ObjectPool mPlayerPool;
    // Slot id to player; empty slots are null.
    std::array<Player*, 256> mActivePlayers{};
    uint16_t mActiveCount = 0;
    std::vector<Player*> mQueuedPlayers;
    Player* mTopologyHostPlayer = nullptr;
    TdfStringMap mMeshAttributes;
    uint8_t mTopologyHostSlotId;
    uint8_t mPlatformHostSlotId;
    Player* mLocalPlayer = nullptr;
    GameManagerApi* mApi;
    GameNetworkTopology mNetworkTopology;
    bool mLeaving = false;
    bool mMeshInitPending = false;
    bool mHostMigrating = false;
    bool mPlatformHostMigrating = false;
    bool mResetting = false;
    uint64_t mGameReportingId;
    TdfString mSecondaryName;
    bool mOptionFlag;
    GameManager::HostMigrationType mHostMigrationType = GameManager::TOPOLOGY_HOST_MIGRATION;
    MemoryGroup mMemoryGroup;
    TdfBlob mPersistedGameIdSecret;
    NetworkAddress mNetworkAddress;
};
} // namespace Fenra::GMAPI
