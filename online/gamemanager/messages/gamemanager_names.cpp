/*
 * Turns numeric ids into fixed text by scanning constant tables, one table per kind of id. Each
 * public lookup picks its table and hands it to one shared template, so the scan and the answer
 * for an unknown id live in a single place. Error codes need one step more: the low half is
 * checked against the component id first, and only then does the high half serve as the key. There
 * is no mutable state and no setup call, so the lookups can run in any order.
 */
#include "online/gamemanager/messages/gamemanager_names.h"

#include <cstddef>

namespace Fenra::GameManager
{
namespace
{
// One row of a table. The texts are string literals, which live as long as the program, so a
// lookup can hand out the pointer and the caller neither copies nor frees it.
struct NamedId
{
    // In the error table this is the bare number, such as 4, not the full code 0x00040004.
    uint32_t id;
    const char* name;
};

// The ids have gaps, such as 6 and 28, so a row's position says nothing about its id and the table
// can't be indexed directly. The rows ascend, but the scan doesn't depend on it.
constexpr NamedId kCommandNames[] = {
    {1, "createGame"},
    {2, "destroyGame"},
    {3, "advanceGameState"},
    {4, "setGameSettings"},
    {5, "setPlayerCapacity"},
    {7, "setGameAttributes"},
    {8, "setPlayerAttributes"},
    {9, "joinGame"},
    {11, "removePlayer"},
    {13, "startMatchmaking"},
    {14, "cancelMatchmaking"},
    {15, "finalizeGameCreation"},
    {17, "listGames"},
    {18, "setPlayerCustomData"},
    {19, "replayGame"},
    {20, "returnDedicatedServerToPool"},
    {21, "joinGameByGroup"},
    {22, "leaveGameByGroup"},
    {23, "migrateGame"},
    {24, "updateGameHostMigrationStatus"},
    {25, "resetDedicatedServer"},
    {26, "updateGameSession"},
    {27, "banPlayer"},
    {29, "updateMeshConnection"},
    {100, "getGameListSnapshot"},
    {101, "getGameListSubscription"},
    {102, "destroyGameList"},
    {103, "getFullGameData"},
    {104, "getMatchmakingConfig"},
    {105, "getGameDataFromId"},
    {106, "addAdminPlayer"},
    {107, "removeAdminPlayer"},
    {108, "setPlayerTeam"},
    {109, "changeGameTeamId"},
    {110, "migrateAdminPlayer"},
    {111, "getUserSetGameListSubscription"},
    {150, "registerDynamicDedicatedServerCreator"},
    {151, "unregisterDynamicDedicatedServerCreator"},
};

// Kept apart from the commands because the two number ranges overlap: 15 is finalizeGameCreation
// as a command and NotifyGameCreated here. One merged table would give whichever row came first.
constexpr NamedId kNotificationNames[] = {
    {10, "NotifyMatchmakingFailed"},
    {12, "NotifyMatchmakingAsyncStatus"},
    {15, "NotifyGameCreated"},
    {16, "NotifyGameRemoved"},
    {20, "NotifyGameSetup"},
    {21, "NotifyPlayerJoining"},
    {30, "NotifyPlayerJoinCompleted"},
    {40, "NotifyPlayerRemoved"},
    {60, "NotifyHostMigrationFinished"},
    {70, "NotifyHostMigrationStart"},
    {71, "NotifyPlatformHostInitialized"},
    {80, "NotifyGameAttribChange"},
    {90, "NotifyPlayerAttribChange"},
    {95, "NotifyPlayerCustomDataChange"},
    {100, "NotifyGameStateChange"},
    {110, "NotifyGameSettingsChange"},
    {111, "NotifyGameCapacityChange"},
    {112, "NotifyGameReset"},
    {113, "NotifyGameReportingIdChange"},
    {115, "NotifyGameSessionUpdated"},
    {116, "NotifyGamePlayerStateChange"},
    {117, "NotifyGamePlayerTeamChange"},
    {118, "NotifyGameTeamIdChange"},
    {201, "NotifyGameListUpdate"},
    {202, "NotifyAdminListChange"},
    {220, "NotifyCreateDynamicDedicatedServerGame"},
};

// By error number; the code is built from it.
constexpr NamedId kErrorNames[] = {
    {1, "GAMEMANAGER_ERR_INVALID_GAME_SETTINGS"},
    {2, "GAMEMANAGER_ERR_INVALID_GAME_ID"},
    {3, "GAMEMANAGER_ERR_JOIN_METHOD_NOT_SUPPORTED"},
    {4, "GAMEMANAGER_ERR_GAME_FULL"},
    {5, "GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION"},
    {6, "GAMEMANAGER_ERR_INVALID_GAME_STATE_ACTION"},
    {7, "GAMEMANAGER_ERR_FAILED_IN_GAME_DESTROY"},
    {8, "GAMEMANAGER_ERR_QUEUE_FULL"},
    {9, "GAMEMANAGER_ERR_INVALID_GAME_ENTRY_CRITERIA"},
    {10, "GAMEMANAGER_ERR_GAME_PROTOCOL_VERSION_MISMATCH"},
    {11, "GAMEMANAGER_ERR_GAME_IN_PROGRESS"},
    {12, "GAMEMANAGER_ERR_RESERVED_GAME_ID_INVALID"},
    {13, "GAMEMANAGER_ERR_INVALID_JOIN_METHOD"},
    {30, "GAMEMANAGER_ERR_PERMISSION_DENIED"},
    {31, "GAMEMANAGER_ERR_ALREADY_ADMIN"},
    {32, "GAMEMANAGER_ERR_NOT_IN_ADMIN_LIST"},
    {33, "GAMEMANAGER_ERR_DEDICATED_SERVER_HOST"},
    {101, "GAMEMANAGER_ERR_PLAYER_NOT_FOUND"},
    {103, "GAMEMANAGER_ERR_ALREADY_GAME_MEMBER"},
    {104, "GAMEMANAGER_ERR_REMOVE_PLAYER_FAILED"},
    {107, "GAMEMANAGER_ERR_INVALID_PLAYER_PASSEDIN"},
    {108, "GAMEMANAGER_ERR_JOIN_PLAYER_FAILED"},
    {110, "GAMEMANAGER_ERR_PLAYER_BANNED"},
    {111, "GAMEMANAGER_ERR_GAME_ENTRY_CRITERIA_FAILED"},
    {112, "GAMEMANAGER_ERR_ALREADY_IN_QUEUE"},
    {113, "GAMEMANAGER_ERR_ENFORCING_SINGLE_GROUP_JOINS"},
    {151, "GAMEMANAGER_ERR_INVALID_GROUP_ID"},
    {152, "GAMEMANAGER_ERR_PLAYER_NOT_IN_GROUP"},
    {200, "GAMEMANAGER_ERR_INVALID_MATCHMAKING_CRITERIA"},
    {201, "GAMEMANAGER_ERR_UNKNOWN_MATCHMAKING_SESSION_ID"},
    {202, "GAMEMANAGER_ERR_NOT_MATCHMAKING_SESSION_OWNER"},
    {203, "GAMEMANAGER_ERR_MATCHMAKING_NO_JOINABLE_GAMES"},
    {205, "GAMEMANAGER_ERR_MATCHMAKING_USERSESSION_NOT_FOUND"},
    {230, "GAMEMANAGER_ERR_PLAYER_CAPACITY_TOO_SMALL"},
    {231, "GAMEMANAGER_ERR_PLAYER_CAPACITY_TOO_LARGE"},
    {232, "GAMEMANAGER_ERR_PLAYER_CAPACITY_IS_ZERO"},
    {233, "GAMEMANAGER_ERR_MAX_PLAYER_CAPACITY_TOO_LARGE"},
    {250, "GAMEMANAGER_ERR_INVALID_TEAM_CAPACITIES_VECTOR_SIZE"},
    {251, "GAMEMANAGER_ERR_DUPLICATE_TEAM_CAPACITY"},
    {252, "GAMEMANAGER_ERR_INVALID_TEAM_ID_IN_TEAM_CAPACITIES_VECTOR"},
    {253, "GAMEMANAGER_ERR_TEAM_NOT_ALLOWED"},
    {254, "GAMEMANAGER_ERR_TOTAL_TEAM_CAPACITY_INVALID"},
    {255, "GAMEMANAGER_ERR_TEAM_FULL"},
    {256, "GAMEMANAGER_ERR_TEAMS_DISABLED"},
    {301, "GAMEMANAGER_ERR_NO_DEDICATED_SERVER_FOUND"},
    {302, "GAMEMANAGER_ERR_DEDICATED_SERVER_ONLY_ACTION"},
    {303, "GAMEMANAGER_ERR_DEDICATED_SERVER_HOST_CANNOT_JOIN"},
    // Spelled so by the service; logs show it this way.
    {304, "GAMEMANGER_ERR_MACHINE_ID_LIST_EMPTY"},
    {305, "GAMEMANAGER_ERR_DYNAMIC_GAME_CREATION_TIMED_OUT"},
    {306, "GAMEMANAGER_ERR_DYNAMIC_GAME_CREATION_FAILED_NO_CAPACITY"},
    {307, "GAMEMANAGER_ERR_DYNAMIC_DEDICATED_SERVER_MODE_CONFLICT"},
    {401, "GAMEBROWSER_ERR_INVALID_CRITERIA"},
    {402, "GAMEBROWSER_ERR_INVALID_CAPACITY"},
    {403, "GAMEBROWSER_ERR_INVALID_LIST_ID"},
    {404, "GAMEBROWSER_ERR_NOT_LIST_OWNER"},
    {405, "GAMEBROWSER_ERR_INVALID_LIST_CONFIG_NAME"},
    {406, "GAMEBROWSER_ERR_CANNOT_GET_USERSET"},
    {502, "GAMEMANAGER_ERR_GAME_CAPACITY_LESS_THAN_GROUP_MEMBER"},
    {503, "GAMEMANAGER_ERR_INVALID_ACTION_FOR_GROUP"},
    {504, "GAMEMANAGER_ERR_NOT_PLATFORM_HOST"},
    {505, "GAMEMANAGER_ERR_MIGRATION_NOT_SUPPORTED"},
    {506, "GAMEMANAGER_ERR_INVALID_NEWHOST"},
    {507, "GAMEMANAGER_ERR_USER_NOT_IN_ANY_GAME"},
    {508, "GAMEMANAGER_ERR_INVALID_PERSISTED_GAME_ID_OR_SECRET"},
    {509, "GAMEMANAGER_ERR_PERSISTED_GAME_ID_IN_USE"},
};

// Taking the array by reference lets the compiler deduce N, so a table can grow without a separate
// count to keep in step.
template <std::size_t N> const char* findName(const NamedId (&names)[N], uint32_t id)
{
    // Stops at the first match, so a second row with the same id would never be reached.
    for (const NamedId& entry : names)
        if (entry.id == id)
            return entry.name;
    // Reached when no row matches. The result is still a valid C string, so callers can print or
    // compare it without a null check.
    return "";
}
} // namespace

// The 16-bit id widens to the table's 32-bit type without loss, so 0xFFFF stays 65535 and finds no
// row.
const char* getCommandName(uint16_t commandId)
{
    return findName(kCommandNames, commandId);
}

// Works as getCommandName does, on its own table. The caller has to know which kind of id it
// holds: 10 has a name here and none among the commands.
const char* getNotificationName(uint16_t notificationId)
{
    return findName(kNotificationNames, notificationId);
}

// Splits the code into its halves. For 0x01300004 the low half is 4, which matches the component,
// and the high half 0x0130 is 304, the row for the empty machine id list.
const char* getErrorName(uint32_t errorCode)
{
    // Has to come before the table search, since the shift below drops the component: 0x00040005
    // would otherwise be found as number 4 and get the name of the full-game error.
    if ((errorCode & 0xFFFFu) != kGameManagerComponentId)
        return "";
    // The code is unsigned, so the shift fills with zeros: 0x80040004 gives 0x8004, or 32772, and
    // matches no row.
    return findName(kErrorNames, errorCode >> 16);
}
} // namespace Fenra::GameManager
