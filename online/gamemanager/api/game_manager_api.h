#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "online/client/core/fenra_error.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/functor.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/core/listener_dispatcher.h"
#include "online/client/core/memory_groups.h"
#include "online/client/core/object_pool.h"
#include "online/client/core/user_state.h"
#include "online/client/network/network_mesh.h"
#include "online/client/network/network_mesh_adapter.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/client/tdf/tdf_string.h"
#include "online/gamemanager/api/game_api_jobs.h"
#include "online/gamemanager/api/matchmaking_session.h"
#include "online/gamemanager/messages/game_browser_messages.h"
#include "online/gamemanager/messages/game_creation_messages.h"
#include "online/gamemanager/messages/game_notification_messages.h"
#include "online/gamemanager/messages/matchmaking_session_messages.h"
#include "online/gamemanager/messages/matchmaking_status_messages.h"

// The game-manager API: the one object through which the game creates, resets, joins and tracks
// its online games. It follows local user 0's login, owns its games (and matchmaking sessions
// and browser lists) from pools filled once, parks a job for every operation that waits for a
// game's set-up, and turns the mesh adapter's events into what the service must hear.
namespace Fenra
{
class ComponentManager;
class FenraHub;
class GameManagerComponent;
class User;
class UserIdentification;
class UserManager;
} // namespace Fenra

namespace Fenra::GMAPI
{
class CreateGameParams;
class Game;
class GameBrowserGame;
class GameBrowserList;
class GameBrowserListParameters;
class GameManagerApi;
class ObjectIdSource;
class Player;
class MatchmakingParameters;
class ResetGameParams;


// What the title hears of the API; every slot has an empty body.
class GameManagerApiListener
{
public:
    virtual ~GameManagerApiListener() = default;
    virtual void onGameDestructing(GameManagerApi* api, Game* game) { (void)api, (void)game; }
    virtual void onMatchmakingSessionFinished(uint32_t result, MatchmakingSession* session, Game* game)
    {
        (void)result, (void)session, (void)game;
    }
    // The list lives only for the call.
    virtual void onMatchmakingAsyncStatus(MatchmakingSession* session,
                                          const GameManager::MatchmakingAsyncStatusList& statusList)
    {
        (void)session, (void)statusList;
    }
    // The records of both lists live only during the call.
    virtual void onGameBrowserListUpdated(GameBrowserList* list, const std::vector<GameBrowserGame*>& removed,
                                          const std::vector<GameBrowserGame*>& updated)
    {
        (void)list, (void)removed, (void)updated;
    }
    virtual void onGameBrowserListDestroyed(GameBrowserList* list) { (void)list; }
    virtual void onIndirectJoin(Game* game, const FenraObjectId& objectId) { (void)game, (void)objectId; }
};

// Finds the object behind a FenraObjectId of the type it was registered for.
class GameObjectResolver : public FenraObjectResolver
{
public:
    virtual Game* getGameByObjectId(const FenraObjectId& objectId) const = 0;
};

struct GameManagerApiParams
{
    NetworkMeshAdapter* mNetworkAdapter = nullptr;
    uint32_t mMaxMatchmakingSessions = 1;
    uint32_t mMaxGameBrowserLists = 1;
    uint32_t mMaxGamesPerBrowserList = 100;
    uint32_t mMaxGames = 1;
    const char* mGameProtocolVersionString = "";
};

// A user group acting together: anything that reports its object id.
using UserGroup = ObjectIdSource;

constexpr uint32_t kGameManagerApiId = 1;
constexpr uint32_t kParkedJobDelayMs = 86400000u;
constexpr uint32_t kApiRequestTimeoutMs = 10000u;
constexpr uint32_t kErrAuthenticationRequired = 0x40040000u;
constexpr uint32_t kErrPingSiteNotInitialized = 0x80190000u;
constexpr uint32_t kErrRpcCanceled = 0x80050000u;
constexpr uint32_t kErrRpcTimeout = 0x80040000u;
constexpr uint32_t kErrInvalidActionForGroup = 0x01F70004u;
constexpr uint32_t kErrInvalidJoinMethod = 0x000D0004u;
constexpr uint32_t kErrAlreadyGameMember = 0x00670004u;
constexpr uint32_t kErrInvalidGameId = 0x00020004u;
constexpr uint32_t kErrUserExtendedDataNotAvailable = 0x80130000u;
constexpr uint32_t kErrUserNotInAnyGame = 0x01FB0004u;

// The notifications the API handles, each with its handler: installed together once the local
// user is past network start-up, cleared together when it falls back.
#define FENRA_GMAPI_NOTIFICATION_HANDLERS(H)                                                                     \
    H(NotifyMatchmakingFailed, onMatchmakingFailed)                                                              \
    H(NotifyMatchmakingAsyncStatus, onMatchmakingAsyncStatus)                                                    \
    H(NotifyGameRemoved, onGameRemoved)                                                                          \
    H(NotifyGameSetup, onNotifyGameSetup)                                                                        \
    H(NotifyPlayerJoining, onPlayerJoining)                                                                      \
    H(NotifyPlayerJoinCompleted, onPlayerJoinCompleted)                                                          \
    H(NotifyPlayerRemoved, onPlayerRemoved)                                                                      \
    H(NotifyHostMigrationFinished, onHostMigrationFinished)                                                      \
    H(NotifyHostMigrationStart, onHostMigrationStart)                                                            \
    H(NotifyPlatformHostInitialized, onPlatformHostInitialized)                                                  \
    H(NotifyGameAttribChange, onGameAttribChange)                                                                \
    H(NotifyPlayerAttribChange, onPlayerAttribChange)                                                            \
    H(NotifyPlayerCustomDataChange, onPlayerCustomDataChange)                                                    \
    H(NotifyGameStateChange, onGameStateChange)                                                                  \
    H(NotifyGameSettingsChange, onGameSettingsChange)                                                            \
    H(NotifyGameCapacityChange, onGameCapacityChange)                                                            \
    H(NotifyGameReset, onGameReset)                                                                              \
    H(NotifyGameReportingIdChange, onGameReportingIdChange)                                                      \
    H(NotifyGamePlayerStateChange, onGamePlayerStateChange)                                                      \
    H(NotifyGamePlayerTeamChange, onGamePlayerTeamChange)                                                        \
    H(NotifyGameTeamIdChange, onGameTeamIdChange)                                                                \
    H(NotifyGameListUpdate, onGameListUpdate)                                                                    \
    H(NotifyAdminListChange, onAdminListChange)

class GameManagerApi final : public FenraApiBase, public GameObjectResolver, public NetworkMeshAdapterListener
{
public:
    // Every object of the API lives in this group.
    static constexpr MemoryGroup kMemoryGroup = 2;

    // Where the API's requests and jobs go: null takes the hub's (user 0's component manager and
    // the hub's scheduler).
    struct Wiring
    {
        ComponentManager* components = nullptr;
        FenraJobScheduler* scheduler = nullptr;
    };

    GameManagerApi(FenraHub* hub, const GameManagerApiParams& params, MemoryGroup group, const Wiring& wiring);
    GameManagerApi(FenraHub* hub, const GameManagerApiParams& params, MemoryGroup group)
        : GameManagerApi(hub, params, group, Wiring{})
    {
    }
    ~GameManagerApi() override;
    GameManagerApi(const GameManagerApi&) = delete;
    GameManagerApi& operator=(const GameManagerApi&) = delete;

    void onRegistered() override {}
    void onUserStateChanged(StateNotifier* source, uint32_t userIndex, int32_t oldState, int32_t newState,
                            uint32_t reason) override;
    // The API's own state listeners, beside the title's listeners below.
    using FenraApiBase::addListener;
    using FenraApiBase::removeListener;
    void addListener(GameManagerApiListener* listener) { mListeners.add(listener); }
    void removeListener(GameManagerApiListener* listener) { mListeners.remove(listener); }

    // The operations: each returns the job id of its outcome at once.
    uint32_t createGame(const CreateGameParams& params, const CreateGameCallback& callback,
                        const UserGroup* userGroup = nullptr);
    uint32_t resetDedicatedServer(const ResetGameParams& params, const JoinGameCallback& callback,
                                  const TdfStringMap* playerAttributes = nullptr, const UserGroup* userGroup = nullptr);
    uint32_t joinGameById(uint32_t gameId, GameManager::JoinMethod joinMethod, const JoinGameCallback& callback,
                          GameManager::SlotType slotType = GameManager::SLOT_PUBLIC, uint16_t teamId = 0xFFFF,
                          uint16_t teamIndex = 0xFFFF, const TdfStringMap* playerAttributes = nullptr,
                          const UserGroup* userGroup = nullptr);
    uint32_t joinGameByUser(const User* user, GameManager::JoinMethod joinMethod, const JoinGameCallback& callback,
                            GameManager::SlotType slotType = GameManager::SLOT_PUBLIC, uint16_t teamId = 0xFFFF,
                            uint16_t teamIndex = 0xFFFF, const TdfStringMap* playerAttributes = nullptr,
                            const UserGroup* userGroup = nullptr);
    uint32_t joinGameByUserId(uint64_t userId, GameManager::JoinMethod joinMethod, const JoinGameCallback& callback,
                              GameManager::SlotType slotType = GameManager::SLOT_PUBLIC, uint16_t teamId = 0xFFFF,
                              uint16_t teamIndex = 0xFFFF, const TdfStringMap* playerAttributes = nullptr,
                              const UserGroup* userGroup = nullptr);
    uint32_t joinGameByPersonaName(const char* name, GameManager::JoinMethod joinMethod,
                                   const JoinGameCallback& callback,
                                   GameManager::SlotType slotType = GameManager::SLOT_PUBLIC, uint16_t teamId = 0xFFFF,
                                   uint16_t teamIndex = 0xFFFF, const TdfStringMap* playerAttributes = nullptr,
                                   const UserGroup* userGroup = nullptr);
    uint32_t getMatchmakingConfig(const MatchmakingConfigCallback& callback);
    // The service looks for a game (or makes one); the callback hears the session it runs.
    uint32_t startMatchmaking(const MatchmakingParameters& params, const MatchmakingCallback& callback,
                              const UserGroup* userGroup = nullptr);
    // In start order; null beyond the sessions.
    MatchmakingSession* getMatchmakingSessionByIndex(uint32_t index) const;
    // The first session of the id; null when there is none.
    MatchmakingSession* getMatchmakingSessionById(uint32_t sessionId) const;
    uint32_t getMatchmakingSessionCount() const { return uint32_t(mMatchmakingSessions.size()); }
    // The session's end: the listeners hear its result and the game (or null), then it goes.
    void finishMatchmakingSession(MatchmakingSession* session, Game* game);

    // Game browser lists: the list reaches the callback once the service has made it.
    uint32_t createGameBrowserList(const GameBrowserListParameters& params,
                                   const GameBrowserListCallback& callback);
    // A subscription to the games of a user set: always type 1 with room for 100 games.
    uint32_t createUserSetGameBrowserList(const FenraObjectId& userSetId,
                                          const GameBrowserListCallback& callback);
    // Tells the service, the listeners, then destroys the list; null does nothing.
    void destroyGameBrowserList(GameBrowserList* list);
    GameBrowserList* getGameBrowserListById(uint32_t listId) const;
    // In list-id order; null beyond the lists.
    GameBrowserList* getGameBrowserListByIndex(uint32_t index) const;
    uint32_t getGameBrowserListCount() const { return uint32_t(mGameBrowserLists.size()); }
    // The user set of a list made by a user-set subscription, or null.
    const FenraObjectId* getBrowserListUserSet(const GameBrowserList* list) const;
    // The data of the games the user is in, as the named list configuration gives it.
    uint32_t lookupUsersGames(const User* user, const char* listConfigName,
                              const UsersGamesCallback& callback);

    // The game of the id, found by binary search; null when the API holds none.
    Game* getGame(uint32_t gameId) const;
    // False when a game of that id is held already.
    bool insertGame(Game* game);
    void eraseGame(uint32_t gameId);
    uint32_t getGameCount() const { return uint32_t(mGames.size()); }

    // The pending job of the game, or null.
    GameManagerApiJob* findJobForGame(uint32_t gameId) const;
    // Cancels (ERR_SYSTEM) or completes the game's job, then ends it.
    void finishJobForGame(uint32_t gameId, bool failed);
    void recordGameJob(uint32_t gameId, uint32_t jobId);
    // Drops the game's entry while it still names the job.
    void forgetGameJob(uint32_t gameId, uint32_t jobId);

    // The game's set-up, from its notification.
    void onNotifyGameSetup(GameManager::NotifyGameSetup* notification);
    // The game leaves the API; its mesh goes too when asked.
    void removeGame(Game* game, bool tearDownMesh);
    // The outcome of a set-up the service started itself; tells the listeners once the handlers
    // that track those land.
    void dispatchGameSetup(Game* game, uint32_t error, const GameManager::GameSetupReason& reason);

    void startGameMesh(Game* game);
    void onGameMeshStartResumed(uint32_t gameId);
    void completeGameSetup(bool failed, uint32_t gameId);
    void updateMeshConnection(uint32_t gameId, uint64_t playerId, GameManager::PlayerNetConnectionStatus status,
                              uint32_t flags);
    void updateHostMigrationStatus(bool cancelled, uint32_t gameId, GameManager::HostMigrationType type);

    // FenraObjectResolver and GameObjectResolver: games by their object id {component 4, type 1}.
    ObjectIdSource* resolveObjectIdSource(const FenraObjectId& objectId) const override;
    Game* getGameByObjectId(const FenraObjectId& objectId) const override;

    // The adapter's events.
    void networkMeshCreated(NetworkMesh* mesh, NetworkAdapterError error) override;
    // The mesh's host is gone.
    void networkMeshDestroyed(NetworkMesh* mesh, NetworkAdapterError error) override;
    void connectedToEndpoint(MeshEndpoint* endpoint, uint32_t flags, NetworkAdapterError error) override;
    void disconnectedFromEndpoint(MeshEndpoint* endpoint, uint32_t flags, NetworkAdapterError error) override;
    void connectionToEndpointLost(MeshEndpoint* endpoint, uint32_t flags, NetworkAdapterError error) override;
    void topologyHostMigrated(NetworkMesh* mesh, NetworkAdapterError error) override;
    void platformHostMigrated(NetworkMesh* mesh, NetworkAdapterError error) override;
    void replayPrepared(NetworkMesh*, NetworkAdapterError) override {}
    void reservedEvent(void*, uint32_t, uint32_t) override {}
    void messageReceived(MeshEndpoint* endpoint, const void* data, uint32_t length, bool reliable,
                         NetworkAdapterError error) override;
    void reservedNotice(void*) override {}

    FenraJobScheduler& getScheduler() const { return *mScheduler; }
    GameManagerComponent* getComponent() const { return mComponent; }
    UserManager* getUserManager() const { return mUserManager; }
    NetworkMeshAdapter* getAdapter() const { return mNetworkAdapter; }
    // The games the API pools; 0 takes every game and player from the overflow allocator.
    uint32_t getMaxGames() const { return mMaxGames; }
    // The game records each browser list keeps room for.
    uint32_t getMaxGamesPerBrowserList() const { return mMaxGamesPerBrowserList; }
    const char* getGameProtocolVersionString() const { return mGameProtocolVersionString.c_str(); }
    MemoryGroup getMemoryGroup() const { return mMemoryGroup; }
    ListenerDispatcher& getListeners() { return mListeners; }
    std::vector<MatchmakingSession*>& getMatchmakingSessions() { return mMatchmakingSessions; }

private:
    struct GameJobEntry
    {
        uint32_t gameId;
        uint32_t jobId;
    };
    struct BrowserListEntry
    {
        uint32_t listId;
        GameBrowserList* list;
    };

    template <class Request> bool fillHostAddresses(Request& request, bool withSecondary) const;
    uint32_t joinGame(uint32_t gameId, const UserIdentification* user,
                      GameManager::JoinMethod joinMethod, bool byId, const JoinGameCallback& callback,
                      GameManager::SlotType slotType, uint16_t teamId, uint16_t teamIndex,
                      const TdfStringMap* playerAttributes, const UserGroup* userGroup);
    uint32_t failCreate(uint32_t jobId, const CreateGameCallback& callback, uint32_t error);
    uint32_t failJoin(uint32_t jobId, const JoinGameCallback& callback, uint32_t error, Game* game = nullptr);
    uint32_t parkJob(GameManagerApiJob* job, uint32_t jobId);
    void endJob(GameManagerApiJob* job);
    void onCreateGameReply(GameManager::CreateGameResponse* response, uint32_t error, uint32_t jobId,
                           uint32_t boundJobId);
    void onJoinGameReply(GameManager::JoinGameResponse* response, EntryCriteriaError* errorResponse,
                         uint32_t error, uint32_t jobId, uint32_t boundJobId);
    void onResetReply(GameManager::JoinGameResponse* response, uint32_t error, uint32_t jobId, uint32_t boundJobId);
    void onJoinOutcome(uint32_t gameId, const char* errorText, uint32_t error, uint32_t boundJobId);
    void onFinalizeReply(uint32_t error, uint32_t jobId, uint32_t gameId);
    void onMatchmakingConfigReply(GameManager::GetMatchmakingConfigResponse* response, uint32_t error,
                                  uint32_t jobId, FunctorBase callback);
    void onStartMatchmakingReply(GameManager::StartMatchmakingResponse* response,
                                 GameManager::MatchmakingCriteriaError* errorResponse, uint32_t error, uint32_t jobId,
                                 uint32_t boundJobId);
    uint32_t failMatchmaking(const MatchmakingCallback& callback, uint32_t error);
    // The handlers of the table above (NotifyGameSetup's is public).
    void onMatchmakingFailed(GameManager::NotifyMatchmakingFailed* notification);
    void onMatchmakingAsyncStatus(GameManager::NotifyMatchmakingAsyncStatus* notification);
    void onGameRemoved(GameManager::NotifyGameRemoved* notification);
    void onPlayerJoining(GameManager::NotifyPlayerJoining* notification);
    void onPlayerJoinCompleted(GameManager::NotifyPlayerJoinCompleted* notification);
    void onPlayerRemoved(GameManager::NotifyPlayerRemoved* notification);
    void onHostMigrationFinished(GameManager::NotifyHostMigrationFinished* notification);
    void onHostMigrationStart(GameManager::NotifyHostMigrationStart* notification);
    void onPlatformHostInitialized(GameManager::NotifyPlatformHostInitialized* notification);
    void onGameAttribChange(GameManager::NotifyGameAttribChange* notification);
    void onPlayerAttribChange(GameManager::NotifyPlayerAttribChange* notification);
    void onPlayerCustomDataChange(GameManager::NotifyPlayerCustomDataChange* notification);
    void onGameStateChange(GameManager::NotifyGameStateChange* notification);
    void onGameSettingsChange(GameManager::NotifyGameSettingsChange* notification);
    void onGameCapacityChange(GameManager::NotifyGameCapacityChange* notification);
    void onGameReset(GameManager::NotifyGameReset* notification);
    void onGameReportingIdChange(GameManager::NotifyGameReportingIdChange* notification);
    void onGamePlayerStateChange(GameManager::NotifyGamePlayerStateChange* notification);
    void onGameListUpdate(GameManager::NotifyGameListUpdate* notification);
    void onGameListReply(GameManager::GetGameListResponse* response, GameManager::MatchmakingCriteriaError* errorResponse,
                         uint32_t error, uint32_t jobId, uint32_t boundJobId, uint32_t listType, uint32_t listCapacity);
    void onUserSetGameListReply(GameManager::GetGameListResponse* response,
                                GameManager::MatchmakingCriteriaError* errorResponse, uint32_t error, uint32_t jobId,
                                FenraObjectId userSetId, uint32_t boundJobId);
    // The list's creation reply: the list when the title still waits for it, else the service
    // drops it.
    GameBrowserList* finishListCreation(GameManager::GetGameListResponse* response,
                                        GameManager::MatchmakingCriteriaError* errorResponse, uint32_t error,
                                        uint32_t boundJobId, uint32_t listType, uint32_t listCapacity);
    void sendDestroyGameList(uint32_t listId);
    void onUsersGamesReply(GameManager::GameBrowserDataList* response, uint32_t error, uint32_t jobId,
                           FunctorBase callback);
    void freeGameBrowserList(GameBrowserList* list);
    uint32_t failUsersGames(const UsersGamesCallback& callback, uint32_t error);
    void onGamePlayerTeamChange(GameManager::NotifyGamePlayerTeamChange* notification);
    void onGameTeamIdChange(GameManager::NotifyGameTeamIdChange* notification);
    void onAdminListChange(GameManager::NotifyAdminListChange* notification);
    // The game's member of the first local user, or null.
    Player* firstLocalMember(const Game* game, bool activeOnly) const;
    void installHandlers();
    void clearHandlers();
    void tearDownObjects();
    Game* gameOfMesh(NetworkMesh* mesh) const;
    Game* gameOfEndpoint(MeshEndpoint* endpoint) const;
    void freeGame(Game* game);

    uint32_t mMaxMatchmakingSessions;
    uint32_t mMaxGameBrowserLists;
    uint32_t mMaxGamesPerBrowserList;
    uint32_t mMaxGames;
    TdfString mGameProtocolVersionString;
    GameManagerComponent* mComponent = nullptr;
    UserManager* mUserManager = nullptr;
    FenraJobScheduler* mScheduler;
    // Sorted by game id.
    std::vector<GameJobEntry> mGameJobIds;
    std::vector<Game*> mGames;
    ObjectPool mGamePool;
    ObjectPool mMatchmakingPool;
    ObjectPool mGameBrowserPool;
    std::vector<MatchmakingSession*> mMatchmakingSessions;
    // Sorted by list id.
    std::vector<BrowserListEntry> mGameBrowserLists;
    NetworkMeshAdapter* mNetworkAdapter;
    MemoryGroup mMemoryGroup;
    ListenerDispatcher mListeners;
    // The user set of a list, by the list object itself.
    std::vector<std::pair<const GameBrowserList*, FenraObjectId>> mBrowserListRecords;
};

// Makes the hub's game-manager API once (API id 1): group 2 and 3 allocators, the GameManager
// and GameReporting components of every local user, then the API itself. Null when the hub holds
// one already or it could not be made.
GameManagerApi* createGameManagerApi(FenraHub* hub, const GameManagerApiParams& params,
                                     IAllocator* allocatorForGroup2 = nullptr, IAllocator* allocatorForGroup3 = nullptr);
} // namespace Fenra::GMAPI
