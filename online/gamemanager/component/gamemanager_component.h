#pragma once
#include <cstdint>

#include "online/client/core/component_manager.h"
#include "online/client/core/functor.h"
#include "online/client/core/rpc_job.h"
#include "online/client/messages/user_session_messages.h"
#include "online/client/tdf/tdf_value_types.h"
#include "online/gamemanager/messages/game_browser_messages.h"
#include "online/gamemanager/messages/game_control_messages.h"
#include "online/gamemanager/messages/game_creation_messages.h"
#include "online/gamemanager/messages/matchmaking_config_messages.h"
#include "online/gamemanager/messages/game_notification_messages.h"
#include "online/gamemanager/messages/matchmaking_session_messages.h"
#include "online/gamemanager/messages/matchmaking_status_messages.h"

// The GameManager proxy of one local user: the game, player, matchmaking and game-list requests,
// each a job that hands the answer (or the failure) to its callback on a later pass.
namespace Fenra
{
class FenraHub;

// The request jobs by what their callback hears: the error alone, the response, or the response
// and the error response, each before the job id and then the values bound by the caller.
template <class Value> using RpcCallbackJob1 = TypedRpcJob<NoTdf, NoTdf, RpcResultKind::kErrorOnly, Value>;
template <class Value1, class Value2>
using RpcCallbackJob2 = TypedRpcJob<NoTdf, NoTdf, RpcResultKind::kErrorOnly, Value1, Value2>;
template <class Response, class Value>
using RpcResponseJob1 = TypedRpcJob<Response, NoTdf, RpcResultKind::kResponse, Value>;
template <class Response, class ErrorResponse, class Value>
using RpcResponseErrorJob1 = TypedRpcJob<Response, ErrorResponse, RpcResultKind::kResponseAndError, Value>;

namespace GameManager
{
// The jobs of the commands, by the classes of their answers and the values bound to them.
using CreateGameJob = RpcResponseJob1<CreateGameResponse, uint32_t>;
using DestroyGameContinuedJob = RpcResponseJob1<DestroyGameResponse, FunctorBase>;
using DestroyGameJob = RpcResponseJob<DestroyGameResponse>;
using ContinuedJob = RpcCallbackJob1<FunctorBase>;
using ContinuedWithIdJob = RpcCallbackJob2<FunctorBase, uint64_t>;
using ValueJob = RpcCallbackJob1<uint32_t>;
using PlainJob = RpcCallbackJob;
using JoinGameJob = RpcResponseErrorJob1<JoinGameResponse, EntryCriteriaError, uint32_t>;
using StartMatchmakingJob = RpcResponseErrorJob1<StartMatchmakingResponse, MatchmakingCriteriaError, uint32_t>;
using ResetDedicatedServerJob = RpcResponseJob1<JoinGameResponse, uint32_t>;
using GameListJob = TypedRpcJob<GetGameListResponse, MatchmakingCriteriaError, RpcResultKind::kResponseAndError,
                                uint32_t, uint32_t, uint32_t>;
using UserSetGameListJob = RpcResponseErrorJob1<GetGameListResponse, MatchmakingCriteriaError, FenraObjectId>;
using FullGameDataJob = RpcResponseJob1<GetFullGameDataResponse, FunctorBase>;
using MatchmakingConfigJob = RpcResponseJob1<GetMatchmakingConfigResponse, FunctorBase>;
using GameDataFromIdJob = RpcResponseJob1<GameBrowserDataList, FunctorBase>;

// The command table: operation, command id, request class, job, the bound values' parameters and
// their names. A row's operation sends its request under the id through the proxy's manager.
#define FENRA_GAMEMANAGER_REQUESTS(R)                                                                        \
    R(createGame, 1, CreateGameRequest, CreateGameJob, (uint32_t value), (value))                            \
    R(destroyGame, 2, DestroyGameRequest, DestroyGameContinuedJob, (const FunctorBase& then), (then))        \
    R(destroyGame, 2, DestroyGameRequest, DestroyGameJob, (), ())                                            \
    R(advanceGameState, 3, AdvanceGameStateRequest, ContinuedJob, (const FunctorBase& then), (then))         \
    R(setGameSettings, 4, SetGameSettingsRequest, ContinuedJob, (const FunctorBase& then), (then))           \
    R(setPlayerCapacity, 5, SetPlayerCapacityRequest, ContinuedJob, (const FunctorBase& then), (then))       \
    R(setGameAttributes, 7, SetGameAttributesRequest, ContinuedJob, (const FunctorBase& then), (then))       \
    R(setPlayerAttributes, 8, SetPlayerAttributesRequest, ContinuedJob, (const FunctorBase& then), (then))   \
    R(joinGame, 9, JoinGameRequest, JoinGameJob, (uint32_t value), (value))                                  \
    R(removePlayer, 11, RemovePlayerRequest, PlainJob, (), ())                                               \
    R(removePlayer, 11, RemovePlayerRequest, ContinuedJob, (const FunctorBase& then), (then))                \
    R(removePlayer, 11, RemovePlayerRequest, ContinuedWithIdJob, (const FunctorBase& then, uint64_t id),     \
      (then, id))                                                                                            \
    R(startMatchmaking, 13, StartMatchmakingRequest, StartMatchmakingJob, (uint32_t value), (value))         \
    R(cancelMatchmaking, 14, CancelMatchmakingRequest, PlainJob, (), ())                               \
    R(finalizeGameCreation, 15, UpdateGameSessionRequest, ValueJob, (uint32_t value), (value))               \
    R(setPlayerCustomData, 18, SetPlayerCustomDataRequest, ContinuedJob, (const FunctorBase& then), (then))  \
    R(replayGame, 19, ReplayGameRequest, ContinuedJob, (const FunctorBase& then), (then))                    \
    R(returnDedicatedServerToPool, 20, ReturnDedicatedServerToPoolRequest, ContinuedJob,                     \
      (const FunctorBase& then), (then))                                                                     \
    R(joinGameByGroup, 21, JoinGameRequest, JoinGameJob, (uint32_t value), (value))                          \
    R(leaveGameByGroup, 22, RemovePlayerRequest, ContinuedJob, (const FunctorBase& then), (then))            \
    R(migrateGame, 23, MigrateHostRequest, ContinuedJob, (const FunctorBase& then), (then))                  \
    R(updateGameHostMigrationStatus, 24, UpdateGameHostMigrationStatusRequest, PlainJob, (), ())       \
    R(resetDedicatedServer, 25, CreateGameRequest, ResetDedicatedServerJob, (uint32_t value), (value))       \
    R(banPlayer, 27, BanPlayerRequest, ContinuedWithIdJob, (const FunctorBase& then, uint64_t id), (then, id)) \
    R(updateMeshConnection, 29, UpdateMeshConnectionRequest, PlainJob, (), ())                         \
    R(getGameListSnapshot, 100, GetGameListRequest, GameListJob, (uint32_t first, uint32_t second, uint32_t third), \
      (first, second, third))                                                                                \
    R(getGameListSubscription, 101, GetGameListRequest, GameListJob,                                         \
      (uint32_t first, uint32_t second, uint32_t third), (first, second, third))                             \
    R(destroyGameList, 102, DestroyGameListRequest, PlainJob, (), ())                                  \
    R(getFullGameData, 103, GetFullGameDataRequest, FullGameDataJob, (const FunctorBase& then), (then))      \
    R(getGameDataFromId, 105, GetGameDataFromIdRequest, GameDataFromIdJob, (const FunctorBase& then), (then)) \
    R(addAdminPlayer, 106, UpdateAdminListRequest, ContinuedWithIdJob, (const FunctorBase& then, uint64_t id), \
      (then, id))                                                                                            \
    R(removeAdminPlayer, 107, UpdateAdminListRequest, ContinuedWithIdJob,                                    \
      (const FunctorBase& then, uint64_t id), (then, id))                                                    \
    R(setPlayerTeam, 108, SetPlayerTeamRequest, ContinuedJob, (const FunctorBase& then), (then))             \
    R(changeGameTeamId, 109, ChangeTeamIdRequest, ContinuedJob, (const FunctorBase& then), (then))           \
    R(migrateAdminPlayer, 110, UpdateAdminListRequest, ContinuedWithIdJob,                                   \
      (const FunctorBase& then, uint64_t id), (then, id))                                                    \
    R(getUserSetGameListSubscription, 111, GetUserSetGameListSubscriptionRequest, UserSetGameListJob,        \
      (const FenraObjectId& list), (list))

// The notifications: handler slot, notification id, name and payload class.
#define FENRA_GAMEMANAGER_NOTIFICATIONS(N)                                                                   \
    N(0, 10, NotifyMatchmakingFailed, NotifyMatchmakingFailed)                                               \
    N(1, 12, NotifyMatchmakingAsyncStatus, NotifyMatchmakingAsyncStatus)                                     \
    N(2, 15, NotifyGameCreated, NotifyGameCreated)                                                           \
    N(3, 16, NotifyGameRemoved, NotifyGameRemoved)                                                           \
    N(4, 20, NotifyGameSetup, NotifyGameSetup)                                                               \
    N(5, 21, NotifyPlayerJoining, NotifyPlayerJoining)                                                       \
    N(6, 30, NotifyPlayerJoinCompleted, NotifyPlayerJoinCompleted)                                           \
    N(7, 40, NotifyPlayerRemoved, NotifyPlayerRemoved)                                                       \
    N(8, 60, NotifyHostMigrationFinished, NotifyHostMigrationFinished)                                       \
    N(9, 70, NotifyHostMigrationStart, NotifyHostMigrationStart)                                             \
    N(10, 71, NotifyPlatformHostInitialized, NotifyPlatformHostInitialized)                                  \
    N(11, 80, NotifyGameAttribChange, NotifyGameAttribChange)                                                \
    N(12, 90, NotifyPlayerAttribChange, NotifyPlayerAttribChange)                                            \
    N(13, 95, NotifyPlayerCustomDataChange, NotifyPlayerCustomDataChange)                                    \
    N(14, 100, NotifyGameStateChange, NotifyGameStateChange)                                                 \
    N(15, 110, NotifyGameSettingsChange, NotifyGameSettingsChange)                                           \
    N(16, 111, NotifyGameCapacityChange, NotifyGameCapacityChange)                                           \
    N(17, 112, NotifyGameReset, NotifyGameReset)                                                             \
    N(18, 113, NotifyGameReportingIdChange, NotifyGameReportingIdChange)                                     \
    N(19, 115, NotifyGameSessionUpdated, GameSessionUpdatedNotification)                                     \
    N(20, 116, NotifyGamePlayerStateChange, NotifyGamePlayerStateChange)                                     \
    N(21, 117, NotifyGamePlayerTeamChange, NotifyGamePlayerTeamChange)                                       \
    N(22, 118, NotifyGameTeamIdChange, NotifyGameTeamIdChange)                                               \
    N(23, 201, NotifyGameListUpdate, NotifyGameListUpdate)                                                   \
    N(24, 202, NotifyAdminListChange, NotifyAdminListChange)                                                 \
    N(25, 220, NotifyCreateDynamicDedicatedServerGame, NotifyCreateDynamicDedicatedServerGame)
constexpr uint32_t kNotificationHandlerCount = 26;

// The bound values' parameters followed by a comma, and a comma followed by their names.
#define FENRA_GAMEMANAGER_BOUND_PARAMETERS(...) __VA_OPT__(__VA_ARGS__, )
#define FENRA_GAMEMANAGER_BOUND_NAMES(...) __VA_OPT__(, __VA_ARGS__)
} // namespace GameManager

class GameManagerComponent final : public Component
{
public:
    explicit GameManagerComponent(ComponentManager* manager);

    const char* getComponentName() const override;
    const char* getCommandName(uint16_t commandId) const override;
    const char* getNotificationName(uint16_t notificationId) const override;
    const char* getErrorName(int32_t error) const override;
    // Decodes a notification of the table and hands it to its handler; a payload that does not
    // decode is logged and dropped, and an id outside the table is ignored.
    void onNotification(uint32_t notificationId, const uint8_t* payload, uint32_t length) override;

    // One handler per notification: a second set replaces the first, clear leaves none.
#define FENRA_GAMEMANAGER_DECLARE_HANDLER(slot, id, Name, Class)                                             \
    void set##Name##Handler(const Functor<GameManager::Class*>& handler) { m_handlers[slot] = handler; }     \
    void clear##Name##Handler() { m_handlers[slot] = FunctorBase(); }
    FENRA_GAMEMANAGER_NOTIFICATIONS(FENRA_GAMEMANAGER_DECLARE_HANDLER)
#undef FENRA_GAMEMANAGER_DECLARE_HANDLER

    // Every operation writes and returns the id its job got (0 when no job could be made, and
    // nothing is sent); the callback hears the answer on a later pass, never inside the call.
#define FENRA_GAMEMANAGER_DECLARE_REQUEST(name, command, Request, Job, parameters, names)                    \
    uint32_t name(uint32_t* jobIdOut, GameManager::Request* request, const GameManager::Job::Callback& callback, \
                  FENRA_GAMEMANAGER_BOUND_PARAMETERS parameters uint32_t requestedJobId, uint32_t timeoutMs,    \
                  GameManager::Job::ResponseType* response = nullptr);
    FENRA_GAMEMANAGER_REQUESTS(FENRA_GAMEMANAGER_DECLARE_REQUEST)
#undef FENRA_GAMEMANAGER_DECLARE_REQUEST
    // The one command without a request message: its packet carries an empty payload.
    uint32_t getMatchmakingConfig(uint32_t* jobIdOut, const GameManager::MatchmakingConfigJob::Callback& callback,
                                  const FunctorBase& then, uint32_t requestedJobId, uint32_t timeoutMs,
                                  GameManager::GetMatchmakingConfigResponse* response = nullptr);

private:
    template <class Message>
    void deliver(uint32_t notificationId, const uint8_t* payload, uint32_t length, const FunctorBase& handler);

    FunctorBase m_handlers[GameManager::kNotificationHandlerCount];
};

// The proxy in the default group; null when it cannot be allocated.
Component* createGameManagerComponent(ComponentManager& manager);
// Adds the proxy to one manager, or to every local user's; a manager that has one keeps it.
void addGameManagerComponent(ComponentManager& manager);
void addGameManagerComponents(FenraHub* hub);
} // namespace Fenra
