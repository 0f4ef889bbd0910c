#pragma once
#include <cstdint>

#include "online/gamemanager/messages/game_creation_messages.h"
#include "online/gamemanager/messages/matchmaking_session_messages.h"
#include "online/gamemanager/messages/replicated_game_records.h"

// What the service tells the members of a game about every change of it, and the reason a
// game-setup notification gives for placing the local user in a game.
namespace Fenra::GameManager
{
// The setup follows a plain create or join.
#define FENRA_GM_DATALESS_SETUP_CONTEXT_MEMBERS(M)                                                               \
    M(0x923D3800u, DatalessContext, SetupContext, CREATE_GAME_SETUP_CONTEXT)
class DatalessSetupContext : public Tdf
{
    FENRA_GM_CLASS(DatalessSetupContext, FENRA_GM_DATALESS_SETUP_CONTEXT_MEMBERS)
};

// The setup follows the reset of a dedicated server; a value other than 0 is the reset's error.
#define FENRA_GM_RESET_DEDICATED_SERVER_SETUP_CONTEXT_MEMBERS(M) M(0x972C8000u, uint32_t, Value, 0u)
class ResetDedicatedServerSetupContext : public Tdf
{
    FENRA_GM_CLASS(ResetDedicatedServerSetupContext, FENRA_GM_RESET_DEDICATED_SERVER_SETUP_CONTEXT_MEMBERS)
};

#define FENRA_GM_INDIRECT_JOIN_GAME_SETUP_CONTEXT_MEMBERS(M) M(0x9F2A6400u, FenraObjectId, ObjectId)
class IndirectJoinGameSetupContext : public Tdf
{
    FENRA_GM_CLASS(IndirectJoinGameSetupContext, FENRA_GM_INDIRECT_JOIN_GAME_SETUP_CONTEXT_MEMBERS)
};

// Why the local user is in the game; every context travels under one tag. Unset (127) visits
// nothing.
#define FENRA_GM_GAME_SETUP_REASON_MEMBERS(M)                                                                    \
    M(0, 0xDA1B3500u, DatalessSetupContext, DatalessSetupContext)                                                \
    M(1, 0xDA1B3500u, ResetDedicatedServerSetupContext, ResetDedicatedServerSetupContext)                        \
    M(2, 0xDA1B3500u, IndirectJoinGameSetupContext, IndirectJoinGameSetupContext)                                \
    M(3, 0xDA1B3500u, MatchmakingSetupContext, MatchmakingSetupContext)                                          \
    M(4, 0xDA1B3500u, IndirectMatchmakingSetupContext, IndirectMatchmakingSetupContext)
class GameSetupReason : public TdfUnion
{
    FENRA_TDF_UNION(GameSetupReason, "", FENRA_GM_GAME_SETUP_REASON_MEMBERS)
};
enum GameSetupReasonMember : uint32_t
{
    kDatalessSetupContextMember = 0,
    kResetDedicatedServerSetupContextMember = 1,
    kIndirectJoinGameSetupContextMember = 2,
    kMatchmakingSetupContextMember = 3,
    kIndirectMatchmakingSetupContextMember = 4,
};

using ReplicatedGamePlayerList = TdfStructVectorOf<ReplicatedGamePlayer>;

// The game, its roster and why the local user is in it.
#define FENRA_GM_NOTIFY_GAME_SETUP_MEMBERS(M)                                                                    \
    M(0x9E1B6500u, ReplicatedGameData, GameData)                                                                 \
    M(0xC32BF300u, ReplicatedGamePlayerList, GameRoster)                                                         \
    M(0xCA587300u, GameSetupReason, SetupReason)
class NotifyGameSetup : public Tdf
{
    FENRA_GM_CLASS(NotifyGameSetup, FENRA_GM_NOTIFY_GAME_SETUP_MEMBERS)
};

// The game as a dedicated server's reset left it.
#define FENRA_GM_NOTIFY_GAME_RESET_MEMBERS(M) M(0x921D2100u, ReplicatedGameData, GameData)
class NotifyGameReset : public Tdf
{
    FENRA_GM_CLASS(NotifyGameReset, FENRA_GM_NOTIFY_GAME_RESET_MEMBERS)
};

#define FENRA_GM_NOTIFY_PLAYER_JOINING_MEMBERS(M)                                                                \
    M(0x9E990000u, uint32_t, GameId, 0u) M(0xC2487400u, ReplicatedGamePlayer, JoiningPlayer)
class NotifyPlayerJoining : public Tdf
{
    FENRA_GM_CLASS(NotifyPlayerJoining, FENRA_GM_NOTIFY_PLAYER_JOINING_MEMBERS)
};

#define FENRA_GM_GAME_AND_PLAYER_MEMBERS(M) M(0x9E990000u, uint32_t, GameId, 0u) M(0xC2990000u, int64_t, PlayerId, int64_t(0))
class NotifyPlayerJoinCompleted : public Tdf
{
    FENRA_GM_CLASS(NotifyPlayerJoinCompleted, FENRA_GM_GAME_AND_PLAYER_MEMBERS)
};

#define FENRA_GM_NOTIFY_PLAYER_REMOVED_MEMBERS(M)                                                                \
    M(0x8EED3800u, uint16_t, TitleContext, uint16_t(0))                                                          \
    FENRA_GM_GAME_AND_PLAYER_MEMBERS(M)                                                                          \
    M(0xCA587300u, PlayerRemovedReason, Reason, PlayerRemovedReason(0))
class NotifyPlayerRemoved : public Tdf
{
    FENRA_GM_CLASS(NotifyPlayerRemoved, FENRA_GM_NOTIFY_PLAYER_REMOVED_MEMBERS)
};

#define FENRA_GM_NOTIFY_GAME_REMOVED_MEMBERS(M)                                                                  \
    M(0x9E990000u, uint32_t, GameId, 0u) M(0xCA587300u, GameDestructionReason, Reason, GameDestructionReason(0))
class NotifyGameRemoved : public Tdf
{
    FENRA_GM_CLASS(NotifyGameRemoved, FENRA_GM_NOTIFY_GAME_REMOVED_MEMBERS)
};

class NotifyGameCreated : public Tdf
{
    FENRA_GM_CLASS(NotifyGameCreated, FENRA_GM_GAME_ID_MEMBERS)
};
class NotifyHostMigrationFinished : public Tdf
{
    FENRA_GM_CLASS(NotifyHostMigrationFinished, FENRA_GM_GAME_ID_MEMBERS)
};
// No notification carries it.
class NotifySelectedAsHost : public Tdf
{
    FENRA_GM_CLASS(NotifySelectedAsHost, FENRA_GM_GAME_ID_MEMBERS)
};

#define FENRA_GM_NOTIFY_GAME_STATE_CHANGE_MEMBERS(M)                                                             \
    M(0x9E990000u, uint32_t, GameId, 0u) M(0x9F3D2100u, GameState, NewGameState, NEW_STATE)
class NotifyGameStateChange : public Tdf
{
    FENRA_GM_CLASS(NotifyGameStateChange, FENRA_GM_NOTIFY_GAME_STATE_CHANGE_MEMBERS)
};

// Here the settings travel under the tag the attribute maps have elsewhere.
#define FENRA_GM_NOTIFY_GAME_SETTINGS_CHANGE_MEMBERS(M)                                                          \
    M(0x874D3200u, GameSettings, GameSettings) M(0x9E990000u, uint32_t, GameId, 0u)
class NotifyGameSettingsChange : public Tdf
{
    FENRA_GM_CLASS(NotifyGameSettingsChange, FENRA_GM_NOTIFY_GAME_SETTINGS_CHANGE_MEMBERS)
};

#define FENRA_GM_NOTIFY_GAME_CAPACITY_CHANGE_MEMBERS(M)                                                          \
    M(0x8E1C0000u, UInt16List, SlotCapacities)                                                                   \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0xD2586D00u, TeamCapacityList, TeamCapacities)
class NotifyGameCapacityChange : public Tdf
{
    FENRA_GM_CLASS(NotifyGameCapacityChange, FENRA_GM_NOTIFY_GAME_CAPACITY_CHANGE_MEMBERS)
};

#define FENRA_GM_NOTIFY_GAME_ATTRIB_CHANGE_MEMBERS(M)                                                            \
    M(0x874D3200u, TdfStringMap, GameAttribs) M(0x9E990000u, uint32_t, GameId, 0u)
class NotifyGameAttribChange : public Tdf
{
    FENRA_GM_CLASS(NotifyGameAttribChange, FENRA_GM_NOTIFY_GAME_ATTRIB_CHANGE_MEMBERS)
};

#define FENRA_GM_NOTIFY_PLAYER_ATTRIB_CHANGE_MEMBERS(M)                                                          \
    M(0x874D3200u, TdfStringMap, PlayerAttribs) FENRA_GM_GAME_AND_PLAYER_MEMBERS(M)
class NotifyPlayerAttribChange : public Tdf
{
    FENRA_GM_CLASS(NotifyPlayerAttribChange, FENRA_GM_NOTIFY_PLAYER_ATTRIB_CHANGE_MEMBERS)
};

#define FENRA_GM_NOTIFY_PLAYER_CUSTOM_DATA_CHANGE_MEMBERS(M)                                                     \
    M(0x8E487400u, TdfBlob, CustomData) FENRA_GM_GAME_AND_PLAYER_MEMBERS(M)
class NotifyPlayerCustomDataChange : public Tdf
{
    FENRA_GM_CLASS(NotifyPlayerCustomDataChange, FENRA_GM_NOTIFY_PLAYER_CUSTOM_DATA_CHANGE_MEMBERS)
};

#define FENRA_GM_NOTIFY_GAME_PLAYER_STATE_CHANGE_MEMBERS(M)                                                      \
    FENRA_GM_GAME_AND_PLAYER_MEMBERS(M) M(0xCF487400u, PlayerState, PlayerState, RESERVED)
class NotifyGamePlayerStateChange : public Tdf
{
    FENRA_GM_CLASS(NotifyGamePlayerStateChange, FENRA_GM_NOTIFY_GAME_PLAYER_STATE_CHANGE_MEMBERS)
};

#define FENRA_GM_NOTIFY_GAME_PLAYER_TEAM_CHANGE_MEMBERS(M)                                                       \
    FENRA_GM_GAME_AND_PLAYER_MEMBERS(M)                                                                          \
    M(0xD2586D00u, uint16_t, TeamId, uint16_t(0))                                                                \
    M(0xD2993800u, uint16_t, TeamIndex, uint16_t(0))
class NotifyGamePlayerTeamChange : public Tdf
{
    FENRA_GM_CLASS(NotifyGamePlayerTeamChange, FENRA_GM_NOTIFY_GAME_PLAYER_TEAM_CHANGE_MEMBERS)
};

#define FENRA_GM_NOTIFY_GAME_TEAM_ID_CHANGE_MEMBERS(M)                                                           \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0xBB4A6400u, uint16_t, NewTeamId, uint16_t(0))                                                             \
    M(0xBF4A6400u, uint16_t, OldTeamId, uint16_t(0))                                                             \
    M(0xD2993800u, uint16_t, TeamIndex, uint16_t(0))
class NotifyGameTeamIdChange : public Tdf
{
    FENRA_GM_CLASS(NotifyGameTeamIdChange, FENRA_GM_NOTIFY_GAME_TEAM_ID_CHANGE_MEMBERS)
};

// On a migration of the admin right the second player is the admin being replaced.
#define FENRA_GM_NOTIFY_ADMIN_LIST_CHANGE_MEMBERS(M)                                                             \
    M(0x86CCF400u, int64_t, AdminPlayerId, int64_t(0))                                                           \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0xBF097200u, UpdateAdminListOperation, Operation, GM_ADMIN_ADDED)                                          \
    M(0xD6990000u, int64_t, SecondPlayerId, int64_t(0))
class NotifyAdminListChange : public Tdf
{
    FENRA_GM_CLASS(NotifyAdminListChange, FENRA_GM_NOTIFY_ADMIN_LIST_CHANGE_MEMBERS)
};

#define FENRA_GM_NOTIFY_HOST_MIGRATION_START_MEMBERS(M)                                                          \
    M(0x9E990000u, uint32_t, GameId, 0u)                                                                         \
    M(0xA2FCF400u, int64_t, NewHostId, int64_t(0))                                                               \
    M(0xC2DA6700u, HostMigrationType, MigrationType, TOPOLOGY_HOST_MIGRATION)                                    \
    M(0xCECBF400u, uint8_t, NewHostSlotId, uint8_t(0))
class NotifyHostMigrationStart : public Tdf
{
    FENRA_GM_CLASS(NotifyHostMigrationStart, FENRA_GM_NOTIFY_HOST_MIGRATION_START_MEMBERS)
};

#define FENRA_GM_NOTIFY_PLATFORM_HOST_INITIALIZED_MEMBERS(M)                                                     \
    M(0x9E990000u, uint32_t, GameId, 0u) M(0xC28CF400u, uint8_t, PlatformHostSlotId, uint8_t(0))
class NotifyPlatformHostInitialized : public Tdf
{
    FENRA_GM_CLASS(NotifyPlatformHostInitialized, FENRA_GM_NOTIFY_PLATFORM_HOST_INITIALIZED_MEMBERS)
};

#define FENRA_GM_NOTIFY_GAME_REPORTING_ID_CHANGE_MEMBERS(M)                                                      \
    M(0x9E990000u, uint32_t, GameId, 0u) M(0x9F2A6400u, uint64_t, GameReportingId, uint64_t(0))
class NotifyGameReportingIdChange : public Tdf
{
    FENRA_GM_CLASS(NotifyGameReportingIdChange, FENRA_GM_NOTIFY_GAME_REPORTING_ID_CHANGE_MEMBERS)
};

// The platform's two game-session blocks, carried for the service.
#define FENRA_GM_GAME_SESSION_UPDATED_NOTIFICATION_MEMBERS(M)                                                    \
    M(0x9E990000u, uint32_t, GameId, 0u) M(0xE2EBA300u, TdfBlob, SessionData1) M(0xE3397300u, TdfBlob, SessionData2)
class GameSessionUpdatedNotification : public Tdf
{
    FENRA_GM_CLASS(GameSessionUpdatedNotification, FENRA_GM_GAME_SESSION_UPDATED_NOTIFICATION_MEMBERS)
};

#define FENRA_GM_NOTIFY_CREATE_DYNAMIC_DEDICATED_SERVER_GAME_MEMBERS(M)                                          \
    M(0x9F297100u, CreateGameRequest, CreateGameRequest) M(0xB6990000u, TdfString, Text1, "", 37)
class NotifyCreateDynamicDedicatedServerGame : public Tdf
{
    FENRA_GM_CLASS(NotifyCreateDynamicDedicatedServerGame,
                   FENRA_GM_NOTIFY_CREATE_DYNAMIC_DEDICATED_SERVER_GAME_MEMBERS)
};
} // namespace Fenra::GameManager
