#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_enum_map.h"

// The enumerations of the GameManager messages. Each is one table of (name, value) in the
// service's order, from which the enumeration, its name map and its parse and print functions
// are all made. A message member of one of these types carries any 32-bit value it receives;
// only the names are limited to the table.
namespace Fenra::GameManager
{
#define FENRA_GM_GAME_STATE(E)                                                                                   \
    E(NEW_STATE, 0)                                                                                              \
    E(INITIALIZING, 1)                                                                                           \
    E(PRE_GAME, 130)                                                                                             \
    E(IN_GAME, 131)                                                                                              \
    E(POST_GAME, 4)                                                                                              \
    E(MIGRATING, 5)                                                                                              \
    E(DESTRUCTING, 6)                                                                                            \
    E(RESETABLE, 7)                                                                                              \
    E(REPLAY_SETUP, 8)

#define FENRA_GM_JOIN_METHOD(E)                                                                                  \
    E(JOIN_BY_BROWSING, 1)                                                                                       \
    E(JOIN_BY_MATCHMAKING, 2)                                                                                    \
    E(JOIN_BY_INVITES, 4)                                                                                        \
    E(JOIN_BY_PLAYER, 8)                                                                                         \
    E(SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME, 15)                                                                   \
    E(SYS_JOIN_BY_RESETDEDICATEDSERVER, 16)                                                                      \
    E(SYS_JOIN_BY_FOLLOWLEADER_RESETDEDICATEDSERVER, 32)                                                         \
    E(SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME_HOST, 64)

#define FENRA_GM_SLOT_TYPE(E) E(SLOT_PUBLIC, 0) E(SLOT_PRIVATE, 1) E(MAX_SLOT_TYPE, 2)

#define FENRA_GM_PLAYER_STATE(E)                                                                                 \
    E(RESERVED, 0)                                                                                               \
    E(QUEUED, 1)                                                                                                 \
    E(ACTIVE_CONNECTING, 2)                                                                                      \
    E(ACTIVE_MIGRATING, 3)                                                                                       \
    E(ACTIVE_CONNECTED, 4)                                                                                       \
    E(ACTIVE_KICK_PENDING, 5)

#define FENRA_GM_PLAYER_NET_CONNECTION_STATUS(E) E(DISCONNECTED, 0) E(ESTABLISHING_CONNECTION, 1) E(CONNECTED, 2)

#define FENRA_GM_GAME_DESTRUCTION_REASON(E)                                                                      \
    E(SYS_GAME_ENDING, 0)                                                                                        \
    E(SYS_CREATION_FAILED, 1)                                                                                    \
    E(HOST_LEAVING, 2)                                                                                           \
    E(TITLE_REASON_BASE_GAME_DESTRUCTION_REASON, 3)

#define FENRA_GM_PLAYER_REMOVED_REASON(E)                                                                        \
    E(PLAYER_JOIN_TIMEOUT, 0)                                                                                    \
    E(PLAYER_CONN_LOST, 1)                                                                                       \
    E(FENRASERVER_CONN_LOST, 2)                                                                                  \
    E(MIGRATION_FAILED, 3)                                                                                       \
    E(GAME_DESTROYED, 4)                                                                                         \
    E(GAME_ENDED, 5)                                                                                             \
    E(PLAYER_LEFT, 6)                                                                                            \
    E(GROUP_LEFT, 7)                                                                                             \
    E(PLAYER_KICKED, 8)                                                                                          \
    E(PLAYER_KICKED_WITH_BAN, 9)                                                                                 \
    E(PLAYER_JOIN_FROM_QUEUE_FAILED, 10)

#define FENRA_GM_HOST_MIGRATION_TYPE(E)                                                                          \
    E(TOPOLOGY_HOST_MIGRATION, 0) E(PLATFORM_HOST_MIGRATION, 1) E(TOPOLOGY_PLATFORM_HOST_MIGRATION, 2)

#define FENRA_GM_DATALESS_CONTEXT(E)                                                                             \
    E(CREATE_GAME_SETUP_CONTEXT, 0)                                                                              \
    E(JOIN_GAME_SETUP_CONTEXT, 1)                                                                                \
    E(INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT, 2)

#define FENRA_GM_UPDATE_ADMIN_LIST_OPERATION(E) E(GM_ADMIN_ADDED, 0) E(GM_ADMIN_REMOVED, 1) E(GM_ADMIN_MIGRATED, 2)

#define FENRA_GM_GAME_MANAGER_CENSUS_TYPE(E)                                                                     \
    E(GM_NUM_PLAYER_ONLINE, 0)                                                                                   \
    E(GM_NUM_ACTIVE_GAME, 1)                                                                                     \
    E(GM_NUM_PLAYER_IN_GAME, 2)                                                                                  \
    E(GM_NUM_PLAYER_IN_MATCHMAKING, 3)                                                                           \
    E(GM_GAME_ATTRIBUTE_START, 1000)                                                                             \
    E(GM_GAME_ATTRIBUTE_END, 2000)

// Single bits: a rule status reports an OR of them.
#define FENRA_GM_RANKED_GAME_VALUE(E) E(UNRANKED, 1) E(RANKED, 2) E(RANDOM, 4) E(ABSTAIN, 8)

#define FENRA_GM_SKILL_VALUE_OVERRIDE(E) E(USE_SERVER_SKILL_VALUE, 0) E(CLIENT_OVERRIDE_SKILL_VALUE, 1)

#define FENRA_GM_HOST_BALANCE_VALUE(E) E(HOSTS_STRICTLY_BALANCED, 0) E(HOSTS_BALANCED, 1) E(HOSTS_UNBALANCED, 2)

#define FENRA_GM_HOST_VIABILITY_VALUE(E)                                                                         \
    E(CONNECTION_ASSURED, 0) E(CONNECTION_LIKELY, 1) E(CONNECTION_UNLIKELY, 2)

#define FENRA_GM_RULE_ATTRIBUTE_TYPE(E) E(PLAYER_ATTRIBUTE, 0) E(GAME_ATTRIBUTE, 1)

#define FENRA_GM_MATCHMAKING_RESULT(E)                                                                           \
    E(SUCCESS_CREATED_GAME, 0)                                                                                   \
    E(SUCCESS_JOINED_NEW_GAME, 1)                                                                                \
    E(SUCCESS_JOINED_EXISTING_GAME, 2)                                                                           \
    E(SESSION_TIMED_OUT, 3)                                                                                      \
    E(SESSION_CANCELED, 4)                                                                                       \
    E(SESSION_TERMINATED, 5)                                                                                     \
    E(SESSION_ERROR_GAME_SETUP_FAILED, 6)

// Every enumeration once, with whether it has a ToString: X(Enum, TABLE, WITH_TO_STRING).
#define FENRA_GM_ENUMERATIONS(X)                                                                                 \
    X(GameState, FENRA_GM_GAME_STATE, 1)                                                                         \
    X(JoinMethod, FENRA_GM_JOIN_METHOD, 1)                                                                       \
    X(SlotType, FENRA_GM_SLOT_TYPE, 1)                                                                           \
    X(PlayerState, FENRA_GM_PLAYER_STATE, 1)                                                                     \
    X(PlayerNetConnectionStatus, FENRA_GM_PLAYER_NET_CONNECTION_STATUS, 1)                                       \
    X(GameDestructionReason, FENRA_GM_GAME_DESTRUCTION_REASON, 1)                                                \
    X(PlayerRemovedReason, FENRA_GM_PLAYER_REMOVED_REASON, 1)                                                    \
    X(HostMigrationType, FENRA_GM_HOST_MIGRATION_TYPE, 1)                                                        \
    X(DatalessContext, FENRA_GM_DATALESS_CONTEXT, 1)                                                             \
    X(UpdateAdminListOperation, FENRA_GM_UPDATE_ADMIN_LIST_OPERATION, 1)                                         \
    X(GameManagerCensusType, FENRA_GM_GAME_MANAGER_CENSUS_TYPE, 1)                                               \
    X(RankedGameValue, FENRA_GM_RANKED_GAME_VALUE, 0)                                                            \
    X(SkillValueOverride, FENRA_GM_SKILL_VALUE_OVERRIDE, 1)                                                      \
    X(HostBalanceValue, FENRA_GM_HOST_BALANCE_VALUE, 0)                                                          \
    X(HostViabilityValue, FENRA_GM_HOST_VIABILITY_VALUE, 0)                                                      \
    X(RuleAttributeType, FENRA_GM_RULE_ATTRIBUTE_TYPE, 1)                                                        \
    X(MatchmakingResult, FENRA_GM_MATCHMAKING_RESULT, 1)

#define FENRA_GM_ENUM_VALUE(name, value) name = value,
#define FENRA_GM_TO_STRING_DECLARATION_1(Enum) const char* Enum##ToString(Enum value);
#define FENRA_GM_TO_STRING_DECLARATION_0(Enum)
// get<E>EnumMap; parse<E> stores the value of the name (ASCII case ignored) and returns true,
// or returns false for an unknown or null text and leaves value as it was; <E>ToString gives
// the name of the first entry with the value, or "UNKNOWN".
#define FENRA_GM_DECLARE_ENUM(Enum, TABLE, WITH_TO_STRING)                                                      \
    enum Enum : int32_t                                                                                          \
    {                                                                                                            \
        TABLE(FENRA_GM_ENUM_VALUE)                                                                               \
    };                                                                                                           \
    const ::Fenra::TdfEnumMap& get##Enum##EnumMap();                                                             \
    inline const ::Fenra::TdfEnumMap& tdfEnumMapOf(Enum)                                                         \
    {                                                                                                            \
        return get##Enum##EnumMap();                                                                             \
    }                                                                                                            \
    bool parse##Enum(const char* text, Enum& value);                                                             \
    FENRA_GM_TO_STRING_DECLARATION_##WITH_TO_STRING(Enum)

FENRA_GM_ENUMERATIONS(FENRA_GM_DECLARE_ENUM)
} // namespace Fenra::GameManager
