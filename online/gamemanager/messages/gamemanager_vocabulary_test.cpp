/*
 * Checks the component's names and enumerations against tables written out a second time here, so
 * a slip in either copy shows up as a failure. The name tests send each row through one dispatcher
 * to the lookup for its kind, then sweep the whole number range to show that nothing unlisted has
 * a name. The enumeration tests reach differently typed maps, parsers and printers through
 * adapters that share one 32-bit signature, which lets a single loop cover them all. Expected
 * enumeration tables are kept as text and split when a test needs them. The tests share only
 * constant data and can run in any order.
 */
#include "online/gamemanager/messages/gamemanager_enums.h"
#include "online/gamemanager/messages/gamemanager_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace Fenra;
using namespace Fenra::GameManager;

// Selects the lookup a row is meant for. The kind is part of a row's identity, because the same
// number can be both a command and a notification.
enum NameKind
{
    kCommand,
    kNotification,
    kError,
};

// One expected name, or an expected empty text in the list of unnamed ids.
struct NameRow
{
    NameKind kind;
    // For errors this is the complete code with the component in its low half, unlike the bare
    // numbers in the table under test. The split into halves is therefore tested along with the
    // name.
    uint32_t id;
    const char* name;
};

// The service's vocabulary, as it names its ids and codes.
const NameRow kNames[] = {
    {kCommand, 1u, "createGame"},
    {kCommand, 23u, "migrateGame"},
    {kCommand, 2u, "destroyGame"},
    {kCommand, 24u, "updateGameHostMigrationStatus"},
    {kCommand, 3u, "advanceGameState"},
    {kCommand, 25u, "resetDedicatedServer"},
    {kCommand, 4u, "setGameSettings"},
    {kCommand, 26u, "updateGameSession"},
    {kCommand, 5u, "setPlayerCapacity"},
    {kCommand, 27u, "banPlayer"},
    {kCommand, 7u, "setGameAttributes"},
    {kCommand, 29u, "updateMeshConnection"},
    {kCommand, 8u, "setPlayerAttributes"},
    {kCommand, 100u, "getGameListSnapshot"},
    {kCommand, 9u, "joinGame"},
    {kCommand, 101u, "getGameListSubscription"},
    {kCommand, 11u, "removePlayer"},
    {kCommand, 102u, "destroyGameList"},
    {kCommand, 13u, "startMatchmaking"},
    {kCommand, 103u, "getFullGameData"},
    {kCommand, 14u, "cancelMatchmaking"},
    {kCommand, 104u, "getMatchmakingConfig"},
    {kCommand, 15u, "finalizeGameCreation"},
    {kCommand, 105u, "getGameDataFromId"},
    {kCommand, 17u, "listGames"},
    {kCommand, 106u, "addAdminPlayer"},
    {kCommand, 18u, "setPlayerCustomData"},
    {kCommand, 107u, "removeAdminPlayer"},
    {kCommand, 19u, "replayGame"},
    {kCommand, 108u, "setPlayerTeam"},
    {kCommand, 20u, "returnDedicatedServerToPool"},
    {kCommand, 109u, "changeGameTeamId"},
    {kCommand, 21u, "joinGameByGroup"},
    {kCommand, 110u, "migrateAdminPlayer"},
    {kCommand, 22u, "leaveGameByGroup"},
    {kCommand, 111u, "getUserSetGameListSubscription"},
    {kCommand, 150u, "registerDynamicDedicatedServerCreator"},
    {kCommand, 151u, "unregisterDynamicDedicatedServerCreator"},
    {kNotification, 10u, "NotifyMatchmakingFailed"},
    {kNotification, 100u, "NotifyGameStateChange"},
    {kNotification, 12u, "NotifyMatchmakingAsyncStatus"},
    {kNotification, 110u, "NotifyGameSettingsChange"},
    {kNotification, 15u, "NotifyGameCreated"},
    {kNotification, 111u, "NotifyGameCapacityChange"},
    {kNotification, 16u, "NotifyGameRemoved"},
    {kNotification, 112u, "NotifyGameReset"},
    {kNotification, 20u, "NotifyGameSetup"},
    {kNotification, 113u, "NotifyGameReportingIdChange"},
    {kNotification, 21u, "NotifyPlayerJoining"},
    {kNotification, 115u, "NotifyGameSessionUpdated"},
    {kNotification, 30u, "NotifyPlayerJoinCompleted"},
    {kNotification, 116u, "NotifyGamePlayerStateChange"},
    {kNotification, 40u, "NotifyPlayerRemoved"},
    {kNotification, 117u, "NotifyGamePlayerTeamChange"},
    {kNotification, 60u, "NotifyHostMigrationFinished"},
    {kNotification, 118u, "NotifyGameTeamIdChange"},
    {kNotification, 70u, "NotifyHostMigrationStart"},
    {kNotification, 201u, "NotifyGameListUpdate"},
    {kNotification, 71u, "NotifyPlatformHostInitialized"},
    {kNotification, 202u, "NotifyAdminListChange"},
    {kNotification, 80u, "NotifyGameAttribChange"},
    {kNotification, 220u, "NotifyCreateDynamicDedicatedServerGame"},
    {kNotification, 90u, "NotifyPlayerAttribChange"},
    {kNotification, 95u, "NotifyPlayerCustomDataChange"},
    {kError, 0x00010004u, "GAMEMANAGER_ERR_INVALID_GAME_SETTINGS"},
    {kError, 0x00020004u, "GAMEMANAGER_ERR_INVALID_GAME_ID"},
    {kError, 0x00030004u, "GAMEMANAGER_ERR_JOIN_METHOD_NOT_SUPPORTED"},
    {kError, 0x00040004u, "GAMEMANAGER_ERR_GAME_FULL"},
    {kError, 0x00050004u, "GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION"},
    {kError, 0x00060004u, "GAMEMANAGER_ERR_INVALID_GAME_STATE_ACTION"},
    {kError, 0x00070004u, "GAMEMANAGER_ERR_FAILED_IN_GAME_DESTROY"},
    {kError, 0x00080004u, "GAMEMANAGER_ERR_QUEUE_FULL"},
    {kError, 0x00090004u, "GAMEMANAGER_ERR_INVALID_GAME_ENTRY_CRITERIA"},
    {kError, 0x000A0004u, "GAMEMANAGER_ERR_GAME_PROTOCOL_VERSION_MISMATCH"},
    {kError, 0x000B0004u, "GAMEMANAGER_ERR_GAME_IN_PROGRESS"},
    {kError, 0x000C0004u, "GAMEMANAGER_ERR_RESERVED_GAME_ID_INVALID"},
    {kError, 0x000D0004u, "GAMEMANAGER_ERR_INVALID_JOIN_METHOD"},
    {kError, 0x001E0004u, "GAMEMANAGER_ERR_PERMISSION_DENIED"},
    {kError, 0x001F0004u, "GAMEMANAGER_ERR_ALREADY_ADMIN"},
    {kError, 0x00200004u, "GAMEMANAGER_ERR_NOT_IN_ADMIN_LIST"},
    {kError, 0x00210004u, "GAMEMANAGER_ERR_DEDICATED_SERVER_HOST"},
    {kError, 0x00650004u, "GAMEMANAGER_ERR_PLAYER_NOT_FOUND"},
    {kError, 0x00670004u, "GAMEMANAGER_ERR_ALREADY_GAME_MEMBER"},
    {kError, 0x00680004u, "GAMEMANAGER_ERR_REMOVE_PLAYER_FAILED"},
    {kError, 0x006B0004u, "GAMEMANAGER_ERR_INVALID_PLAYER_PASSEDIN"},
    {kError, 0x006C0004u, "GAMEMANAGER_ERR_JOIN_PLAYER_FAILED"},
    {kError, 0x006E0004u, "GAMEMANAGER_ERR_PLAYER_BANNED"},
    {kError, 0x006F0004u, "GAMEMANAGER_ERR_GAME_ENTRY_CRITERIA_FAILED"},
    {kError, 0x00700004u, "GAMEMANAGER_ERR_ALREADY_IN_QUEUE"},
    {kError, 0x00710004u, "GAMEMANAGER_ERR_ENFORCING_SINGLE_GROUP_JOINS"},
    {kError, 0x00970004u, "GAMEMANAGER_ERR_INVALID_GROUP_ID"},
    {kError, 0x00980004u, "GAMEMANAGER_ERR_PLAYER_NOT_IN_GROUP"},
    {kError, 0x00C80004u, "GAMEMANAGER_ERR_INVALID_MATCHMAKING_CRITERIA"},
    {kError, 0x00C90004u, "GAMEMANAGER_ERR_UNKNOWN_MATCHMAKING_SESSION_ID"},
    {kError, 0x00CA0004u, "GAMEMANAGER_ERR_NOT_MATCHMAKING_SESSION_OWNER"},
    {kError, 0x00CB0004u, "GAMEMANAGER_ERR_MATCHMAKING_NO_JOINABLE_GAMES"},
    {kError, 0x00CD0004u, "GAMEMANAGER_ERR_MATCHMAKING_USERSESSION_NOT_FOUND"},
    {kError, 0x00E60004u, "GAMEMANAGER_ERR_PLAYER_CAPACITY_TOO_SMALL"},
    {kError, 0x00E70004u, "GAMEMANAGER_ERR_PLAYER_CAPACITY_TOO_LARGE"},
    {kError, 0x00E80004u, "GAMEMANAGER_ERR_PLAYER_CAPACITY_IS_ZERO"},
    {kError, 0x00E90004u, "GAMEMANAGER_ERR_MAX_PLAYER_CAPACITY_TOO_LARGE"},
    {kError, 0x00FA0004u, "GAMEMANAGER_ERR_INVALID_TEAM_CAPACITIES_VECTOR_SIZE"},
    {kError, 0x00FB0004u, "GAMEMANAGER_ERR_DUPLICATE_TEAM_CAPACITY"},
    {kError, 0x00FC0004u, "GAMEMANAGER_ERR_INVALID_TEAM_ID_IN_TEAM_CAPACITIES_VECTOR"},
    {kError, 0x00FD0004u, "GAMEMANAGER_ERR_TEAM_NOT_ALLOWED"},
    {kError, 0x00FE0004u, "GAMEMANAGER_ERR_TOTAL_TEAM_CAPACITY_INVALID"},
    {kError, 0x00FF0004u, "GAMEMANAGER_ERR_TEAM_FULL"},
    {kError, 0x01000004u, "GAMEMANAGER_ERR_TEAMS_DISABLED"},
    {kError, 0x012D0004u, "GAMEMANAGER_ERR_NO_DEDICATED_SERVER_FOUND"},
    {kError, 0x012E0004u, "GAMEMANAGER_ERR_DEDICATED_SERVER_ONLY_ACTION"},
    {kError, 0x012F0004u, "GAMEMANAGER_ERR_DEDICATED_SERVER_HOST_CANNOT_JOIN"},
    {kError, 0x01300004u, "GAMEMANGER_ERR_MACHINE_ID_LIST_EMPTY"},
    {kError, 0x01310004u, "GAMEMANAGER_ERR_DYNAMIC_GAME_CREATION_TIMED_OUT"},
    {kError, 0x01320004u, "GAMEMANAGER_ERR_DYNAMIC_GAME_CREATION_FAILED_NO_CAPACITY"},
    {kError, 0x01330004u, "GAMEMANAGER_ERR_DYNAMIC_DEDICATED_SERVER_MODE_CONFLICT"},
    {kError, 0x01910004u, "GAMEBROWSER_ERR_INVALID_CRITERIA"},
    {kError, 0x01920004u, "GAMEBROWSER_ERR_INVALID_CAPACITY"},
    {kError, 0x01930004u, "GAMEBROWSER_ERR_INVALID_LIST_ID"},
    {kError, 0x01940004u, "GAMEBROWSER_ERR_NOT_LIST_OWNER"},
    {kError, 0x01950004u, "GAMEBROWSER_ERR_INVALID_LIST_CONFIG_NAME"},
    {kError, 0x01960004u, "GAMEBROWSER_ERR_CANNOT_GET_USERSET"},
    {kError, 0x01F60004u, "GAMEMANAGER_ERR_GAME_CAPACITY_LESS_THAN_GROUP_MEMBER"},
    {kError, 0x01F70004u, "GAMEMANAGER_ERR_INVALID_ACTION_FOR_GROUP"},
    {kError, 0x01F80004u, "GAMEMANAGER_ERR_NOT_PLATFORM_HOST"},
    {kError, 0x01F90004u, "GAMEMANAGER_ERR_MIGRATION_NOT_SUPPORTED"},
    {kError, 0x01FA0004u, "GAMEMANAGER_ERR_INVALID_NEWHOST"},
    {kError, 0x01FB0004u, "GAMEMANAGER_ERR_USER_NOT_IN_ANY_GAME"},
    {kError, 0x01FC0004u, "GAMEMANAGER_ERR_INVALID_PERSISTED_GAME_ID_OR_SECRET"},
    {kError, 0x01FD0004u, "GAMEMANAGER_ERR_PERSISTED_GAME_ID_IN_USE"},
};

// Routes an id to the function for its kind, so the tests can loop over mixed rows.
const char* LookUp(NameKind kind, uint32_t id)
{
    switch (kind)
    {
    case kCommand:
        // The lookup takes 16 bits, so a larger id would lose its upper half here. The command and
        // notification rows and the sweep stay within 0xFFFF.
        return getCommandName(uint16_t(id));
    case kNotification:
        return getNotificationName(uint16_t(id));
    case kError:
        // Passed on whole, since the low half decides whether the code belongs to this component.
        return getErrorName(id);
    }
    // Reached only with a kind outside the enumerators. Null differs from the empty text of an
    // unknown id, so the tests would fail on it instead of taking it for a missing name.
    return nullptr;
}

// Covers the forward direction: each listed id gives exactly its text, including case and
// spelling.
TEST(GameManagerNames, EveryNamedIdAndCodeGivesItsName)
{
    for (const NameRow& row : kNames)
    {
        const char* name = LookUp(row.kind, row.id);
        // ASSERT ends the test at once, so the string comparison below only ever sees a real
        // pointer. The row's name goes into the message because the lookup gave none.
        ASSERT_NE(name, nullptr) << row.name;
        EXPECT_STREQ(name, row.name) << row.kind << " " << row.id;
    }
}

// Covers the other direction in two parts: chosen edge cases first, then an exhaustive sweep that
// would also catch a stray extra row.
TEST(GameManagerNames, IdsAndCodesWithoutANameGiveTheEmptyText)
{
    // The ids sit in gaps (command 6, notification 11), just past a run (command 112, notification
    // 221) or at the ends of the range (0 and 0xFFFF). Among the errors, 0x00CC0004 is number 204,
    // between the listed 203 and 205, and 0x01FE0004 is 510, one past the last. 0x00040005 has a
    // known number but another component, and 0x00040104 has a low byte of 4 but a low half of
    // 0x0104, so a check of the low byte alone would fail here.
    const NameRow unnamed[] = {
        {kCommand, 6, ""},         {kCommand, 0, ""},          {kCommand, 152, ""},       {kCommand, 28, ""},
        {kCommand, 112, ""},       {kCommand, 0xFFFF, ""},     {kNotification, 11, ""},   {kNotification, 0, ""},
        {kNotification, 1, ""},    {kNotification, 221, ""},   {kError, 0x00040000u, ""}, {kError, 0x00040005u, ""},
        {kError, 0x00CC0004u, ""}, {kError, 0x00000004u, ""},  {kError, 0x00040001u, ""}, {kError, 0x01FE0004u, ""},
        {kError, 0x80040004u, ""}, {kError, 0x00040104u, ""},
    };
    for (const NameRow& row : unnamed)
    {
        const char* name = LookUp(row.kind, row.id);
        ASSERT_NE(name, nullptr) << row.kind << " " << row.id;
        // The hex form shows both halves of an error code at a glance. Each assertion has a
        // message stream of its own, so std::hex doesn't carry over to the next one.
        EXPECT_STREQ(name, "") << row.kind << " 0x" << std::hex << row.id;
    }

    // Nothing outside the table has a name: every 16-bit id, and every number of the component.
    for (NameKind kind : {kCommand, kNotification, kError})
        for (uint32_t number = 0; number <= 0xFFFF; ++number)
        {
            // Builds the code as the component does: number 4 becomes 0x00040004. The counter is
            // 32 bits wide, so the shift keeps all 16 bits of the number, and the loop can pass
            // 0xFFFF and end; a 16-bit counter would wrap to 0 and run forever.
            const uint32_t id = kind == kError ? (number << 16) | 4u : number;
            bool listed = false;
            // Both kind and id have to match. Going by id alone, notification 1 would count as
            // listed because of the command createGame and would go unchecked.
            for (const NameRow& row : kNames)
                listed = listed || (row.kind == kind && row.id == id);
            // Listed ids are skipped here because the test above already compares their names.
            if (!listed)
            {
                // ASSERT stops at the first wrong name, so a broken lookup gives one message and
                // not one for each of tens of thousands of ids.
                ASSERT_STREQ(LookUp(kind, id), "") << kind << " 0x" << std::hex << id;
            }
        }
}

// Pins a few results as literals, independent of the big table, along with the helper that builds
// error codes.
TEST(GameManagerNames, TheNamedCasesOfTheService)
{
    EXPECT_STREQ(getNotificationName(115), "NotifyGameSessionUpdated");
    EXPECT_STREQ(getErrorName(0x00040004u), "GAMEMANAGER_ERR_GAME_FULL");
    EXPECT_STREQ(getErrorName(0x01300004u), "GAMEMANGER_ERR_MACHINE_ID_LIST_EMPTY");
    EXPECT_EQ(gameManagerError(4), 0x00040004u);
    // 509 is 0x01FD, so a number above 255 has to reach the top byte of the code intact.
    EXPECT_EQ(gameManagerError(509), 0x01FD0004u);
    EXPECT_STREQ(kGameManagerComponentName, "GameManager");
    EXPECT_EQ(kGameManagerComponentId, 4);
}

// One enumeration: its map, parse and (for most) print functions over plain 32-bit values.
struct EnumRow
{
    // The enumeration's type name, used only in failure messages.
    const char* name;
    // The expected entries as NAME=value words separated by spaces, in the order the map must
    // have. Pairs splits it.
    const char* table;
    // Returns a reference, so a test can compare addresses and see that repeated calls give the
    // same map object.
    const TdfEnumMap& (*map)();
    // Returns whether the text was recognised. The tests require value to stay as it was when the
    // result is false.
    bool (*parse)(const char* text, int32_t& value);
    // Null for an enumeration without a print function, so it has to be checked before each call.
    const char* (*print)(int32_t value);
};

// Gives a typed parser the common 32-bit signature. The parser is a template argument, so each
// instantiation is an ordinary function whose address fits EnumRow.
template <class E, bool (*Parse)(const char*, E&)> bool ParseAs(const char* text, int32_t& value)
{
    // Starts from the caller's value, not from a fixed one. A parser that leaves its output alone
    // on failure then hands the same number back, which is what the unknown-text test looks for.
    E parsed = E(value);
    const bool found = Parse(text, parsed);
    // Copied back on failure too, so a parser that wrote something before giving up is noticed.
    value = int32_t(parsed);
    return found;
}
// The matching adapter for printing: it turns the plain number back into the enumeration,
// including numbers that have no enumerator.
template <class E, const char* (*Print)(E)> const char* PrintAs(int32_t value)
{
    return Print(E(value));
}

// Forms every function name from the type name: GameState gives getGameStateEnumMap,
// parseGameState and GameStateToString. An enumeration whose functions don't follow this pattern
// won't compile as a row.
#define GM_ENUM_ROW(Enum, table)                                                                                 \
    EnumRow{#Enum, table, &get##Enum##EnumMap, &ParseAs<Enum, &parse##Enum>, &PrintAs<Enum, &Enum##ToString>}
// For enumerations tested without a print function. Print stays null and the tests skip those
// checks, while map and parse are still covered.
#define GM_UNPRINTED_ENUM_ROW(Enum, table) EnumRow{#Enum, table, &get##Enum##EnumMap, &ParseAs<Enum, &parse##Enum>, nullptr}

// The service's tables, in its order.
const EnumRow kEnums[] = {
    GM_ENUM_ROW(GameState, "NEW_STATE=0 INITIALIZING=1 PRE_GAME=130 IN_GAME=131 POST_GAME=4 MIGRATING=5 DESTRUCTING=6 RESETABLE=7 REPLAY_SETUP=8"),
    GM_ENUM_ROW(JoinMethod, "JOIN_BY_BROWSING=1 JOIN_BY_MATCHMAKING=2 JOIN_BY_INVITES=4 JOIN_BY_PLAYER=8 SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME=15 SYS_JOIN_BY_RESETDEDICATEDSERVER=16 SYS_JOIN_BY_FOLLOWLEADER_RESETDEDICATEDSERVER=32 SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME_HOST=64"),
    GM_ENUM_ROW(SlotType, "SLOT_PUBLIC=0 SLOT_PRIVATE=1 MAX_SLOT_TYPE=2"),
    GM_ENUM_ROW(PlayerState, "RESERVED=0 QUEUED=1 ACTIVE_CONNECTING=2 ACTIVE_MIGRATING=3 ACTIVE_CONNECTED=4 ACTIVE_KICK_PENDING=5"),
    GM_ENUM_ROW(PlayerNetConnectionStatus, "DISCONNECTED=0 ESTABLISHING_CONNECTION=1 CONNECTED=2"),
    GM_ENUM_ROW(GameDestructionReason, "SYS_GAME_ENDING=0 SYS_CREATION_FAILED=1 HOST_LEAVING=2 TITLE_REASON_BASE_GAME_DESTRUCTION_REASON=3"),
    GM_ENUM_ROW(PlayerRemovedReason, "PLAYER_JOIN_TIMEOUT=0 PLAYER_CONN_LOST=1 FENRASERVER_CONN_LOST=2 MIGRATION_FAILED=3 GAME_DESTROYED=4 GAME_ENDED=5 PLAYER_LEFT=6 GROUP_LEFT=7 PLAYER_KICKED=8 PLAYER_KICKED_WITH_BAN=9 PLAYER_JOIN_FROM_QUEUE_FAILED=10"),
    GM_ENUM_ROW(HostMigrationType, "TOPOLOGY_HOST_MIGRATION=0 PLATFORM_HOST_MIGRATION=1 TOPOLOGY_PLATFORM_HOST_MIGRATION=2"),
    GM_ENUM_ROW(DatalessContext, "CREATE_GAME_SETUP_CONTEXT=0 JOIN_GAME_SETUP_CONTEXT=1 INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT=2"),
    GM_ENUM_ROW(UpdateAdminListOperation, "GM_ADMIN_ADDED=0 GM_ADMIN_REMOVED=1 GM_ADMIN_MIGRATED=2"),
    GM_ENUM_ROW(GameManagerCensusType, "GM_NUM_PLAYER_ONLINE=0 GM_NUM_ACTIVE_GAME=1 GM_NUM_PLAYER_IN_GAME=2 GM_NUM_PLAYER_IN_MATCHMAKING=3 GM_GAME_ATTRIBUTE_START=1000 GM_GAME_ATTRIBUTE_END=2000"),
    GM_UNPRINTED_ENUM_ROW(RankedGameValue, "UNRANKED=1 RANKED=2 RANDOM=4 ABSTAIN=8"),
    GM_ENUM_ROW(SkillValueOverride, "USE_SERVER_SKILL_VALUE=0 CLIENT_OVERRIDE_SKILL_VALUE=1"),
    GM_UNPRINTED_ENUM_ROW(HostBalanceValue, "HOSTS_STRICTLY_BALANCED=0 HOSTS_BALANCED=1 HOSTS_UNBALANCED=2"),
    GM_UNPRINTED_ENUM_ROW(HostViabilityValue, "CONNECTION_ASSURED=0 CONNECTION_LIKELY=1 CONNECTION_UNLIKELY=2"),
    GM_ENUM_ROW(RuleAttributeType, "PLAYER_ATTRIBUTE=0 GAME_ATTRIBUTE=1"),
    GM_ENUM_ROW(MatchmakingResult, "SUCCESS_CREATED_GAME=0 SUCCESS_JOINED_NEW_GAME=1 SUCCESS_JOINED_EXISTING_GAME=2 SESSION_TIMED_OUT=3 SESSION_CANCELED=4 SESSION_TERMINATED=5 SESSION_ERROR_GAME_SETUP_FAILED=6"),
};

// Splits a table into names and numbers, keeping order and duplicates: "PRE_GAME=130 IN_GAME=131"
// gives {PRE_GAME, 130} and {IN_GAME, 131}. Each word needs its '='. Without one, the position
// wraps to 0 when 1 is added, std::stoi gets the whole word, and a plain name makes it throw.
std::vector<std::pair<std::string, int32_t>> Pairs(const char* table)
{
    std::vector<std::pair<std::string, int32_t>> pairs;
    std::istringstream words(table);
    std::string word;
    while (words >> word)
    {
        const size_t equals = word.find('=');
        pairs.emplace_back(word.substr(0, equals), std::stoi(word.substr(equals + 1)));
    }
    return pairs;
}

// Makes the lower-case spelling for the parse test and leaves the argument unchanged.
std::string Lower(const std::string& text)
{
    std::string lower = text;
    // std::tolower is undefined for negative values other than EOF, and char may be signed, hence
    // the cast to unsigned char first.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Compares position by position, so a map with the right entries in another order fails as well.
TEST(GameManagerEnumerations, EachMapHoldsTheServiceTableInItsOrder)
{
    for (const EnumRow& row : kEnums)
    {
        const auto pairs = Pairs(row.table);
        const TdfEnumMap& map = row.map();
        // Has to be an ASSERT: the loop below indexes pairs by the map's count and would read past
        // its end if the map had more entries.
        ASSERT_EQ(map.getCount(), pairs.size()) << row.name;
        for (uint32_t i = 0; i < map.getCount(); ++i)
        {
            EXPECT_STREQ(map.getEntries()[i].name, pairs[i].first.c_str()) << row.name << " row " << i;
            EXPECT_EQ(map.getEntries()[i].value, pairs[i].second) << row.name << " row " << i;
        }
        // A member is visited with the same map.
        EXPECT_EQ(&row.map(), &map);
    }
}

// Parses each name as written and in lower case, then prints its value back. Two names sharing one
// value in a table would fail here, since printing can return only one of them.
TEST(GameManagerEnumerations, NamesParseInAnyCaseAndValuesPrintTheirNames)
{
    for (const EnumRow& row : kEnums)
        for (const auto& [name, value] : Pairs(row.table))
        {
            for (const std::string& text : {name, Lower(name)})
            {
                // No table holds -77, so a parser that reports success without writing its output
                // is caught by the comparison below.
                int32_t parsed = -77;
                EXPECT_TRUE(row.parse(text.c_str(), parsed)) << row.name << " " << text;
                EXPECT_EQ(parsed, value) << row.name << " " << text;
            }
            if (row.print != nullptr)
            {
                EXPECT_STREQ(row.print(value), name.c_str()) << row.name;
            }
        }
}

// Fixes the failure behaviour for each enumeration: parse returns false and changes nothing, print
// gives "UNKNOWN". That text is itself refused by parse, so a printed unknown value can't be read
// back.
TEST(GameManagerEnumerations, UnknownTextsLeaveTheValueAndUnknownValuesPrintUnknown)
{
    for (const EnumRow& row : kEnums)
    {
        const auto pairs = Pairs(row.table);
        for (const char* text : {"", "X", "UNKNOWN"})
        {
            // A value found in none of the tables, so any write by a failed parse is visible.
            int32_t value = 12345;
            EXPECT_FALSE(row.parse(text, value)) << row.name << " " << text;
            EXPECT_EQ(value, 12345) << row.name;
        }
        // Near misses on the first name: for GameState these are "NEW_STATE_" and "NEW_STAT". A
        // parser that compares only a prefix, in either direction, would accept one of them.
        const std::string longer = pairs[0].first + "_";
        const std::string shorter = pairs[0].first.substr(0, pairs[0].first.size() - 1);
        for (const std::string& text : {longer, shorter})
        {
            int32_t value = 12345;
            EXPECT_FALSE(row.parse(text.c_str(), value)) << row.name << " " << text;
            EXPECT_EQ(value, 12345) << row.name;
        }
        int32_t value = 12345;
        // A null text counts as unknown input and must be refused like any other, so the parser
        // has to test the pointer before reading it.
        EXPECT_FALSE(row.parse(nullptr, value)) << row.name;
        EXPECT_EQ(value, 12345) << row.name;
        if (row.print != nullptr)
        {
            // Neither -1 nor the largest int32 is in any table. They also lie far outside the
            // listed values, so a printer that indexed an array by value would fail here.
            EXPECT_STREQ(row.print(-1), "UNKNOWN") << row.name;
            EXPECT_STREQ(row.print(0x7FFFFFFF), "UNKNOWN") << row.name;
        }
    }
}

// Spells out single cases as literals, so these don't depend on the table text or on Pairs.
TEST(GameManagerEnumerations, TheNamedCasesOfTheService)
{
    EXPECT_STREQ(GameStateToString(GameState(130)), "PRE_GAME");
    // GameState runs 0, 1 and then 4 to 8, with 130 and 131 apart, so 2 falls into a gap inside
    // the range.
    EXPECT_STREQ(GameStateToString(GameState(2)), "UNKNOWN");
    GameState state = POST_GAME;
    EXPECT_TRUE(parseGameState("in_game", state));
    EXPECT_EQ(int32_t(state), 131);
    // Set again because the successful parse above left IN_GAME in it. Without this the last check
    // couldn't tell an untouched value from a rewritten one.
    state = POST_GAME;
    // The underscore counts: ignoring case doesn't extend to ignoring punctuation.
    EXPECT_FALSE(parseGameState("INGAME", state));
    EXPECT_EQ(state, POST_GAME);
    for (const char* text : {"SESSION_CANCELED", "session_canceled", "Session_Canceled"})
    {
        // Starts at 3, which differs from the expected 4, so the check below proves that the
        // parser wrote the result.
        MatchmakingResult result = SESSION_TIMED_OUT;
        EXPECT_TRUE(parseMatchmakingResult(text, result)) << text;
        EXPECT_EQ(int32_t(result), 4) << text;
    }
    // Sits between 8 and 16, where the neighbouring values are powers of two, so this one can't be
    // worked out from the pattern.
    EXPECT_EQ(int32_t(SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME), 15);
    // 0 is no ranked-game value: only the table's names print.
    EXPECT_FALSE(getRankedGameValueEnumMap().findByValue(0, nullptr));
}
} // namespace
