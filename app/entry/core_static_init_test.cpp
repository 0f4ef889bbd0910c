/*
 * Pins down what start-up leaves behind for the online code: which classes the registry holds
 * under which ids, which pairs the enumeration maps carry, and which numbers the object types are
 * made of. Expected values are written out as literals, mostly in local tables that a loop walks,
 * so a changed id, name or order shows up as a failing row. The two tests that read the registry
 * fill it themselves first. The two on enumeration maps make no such call and reach the maps by
 * type through MapOf.
 */
#include "app/entry/core_static_init.h"

#include "online/client/tdf/tdf_registration.h"
#include "online/components/playgroups/playgroups_messages.h"
#include "online/gamemanager/messages/replicated_game_records.h"

#include <gtest/gtest.h>

namespace
{
// Looks each id up twice, once for the create function and once for the name, because a class
// could be registered under the right id with only one of the two correct.
TEST(CoreStaticInitializers, TheOnlineRecordsAreRegisteredByTheirIds)
{
    // Called here rather than relied on from another test, since a filtered or shuffled run may
    // start with this one. The sample report test calls it again in the same process, so it has to
    // stand repetition.
    RunCoreStaticInitializers();
    const struct
    {
        uint32_t id;
        // Compared by address: the registry must hand back this very function, not merely one that
        // makes a similar object.
        Fenra::TdfCreateFunction create;
        // Serves twice, as the expected registered name and as the label that tells which row
        // failed.
        const char* name;
    } cases[] = {
        {0x3C1FCCF0u, &Fenra::GameManager::ReplicatedGameData::createTdf, "Fenra::GameManager::ReplicatedGameData"},
        {0xC86D3EA7u, &Fenra::GameManager::ReplicatedGamePlayer::createTdf,
         "Fenra::GameManager::ReplicatedGamePlayer"},
        {0xAADA08AFu, &Fenra::Playgroups::PlaygroupInfo::createTdf, "Fenra::Playgroups::PlaygroupInfo"},
        {0x6F8E65A9u, &Fenra::Playgroups::PlaygroupMemberInfo::createTdf, "Fenra::Playgroups::PlaygroupMemberInfo"},
        {0xEB344310u, &Fenra::Playgroups::PlaygroupCensusData::createTdf, "Fenra::Playgroups::PlaygroupCensusData"},
    };
    for (const auto& c : cases)
    {
        // EXPECT rather than ASSERT, so one wrong row does not hide the state of the rows after
        // it.
        EXPECT_EQ(Fenra::findCreateFunction(c.id), c.create) << c.name;
        // Compares the characters, not the pointers; a null result counts as a mismatch with the
        // expected name instead of crashing the test.
        EXPECT_STREQ(Fenra::findRegisteredClassName(c.id), c.name);
    }
}
} // namespace

#include "online/client/components/authentication_component.h"
#include "online/client/components/client_classes.h"
#include "online/client/messages/network_info.h"
#include "online/client/messages/network_qos_data.h"
#include "online/client/messages/network_topology.h"
#include "online/client/messages/user_session_messages.h"
#include "online/client/components/redirector_component.h"
#include "online/client/components/user_sessions_component.h"
#include "online/client/components/util_component.h"
#include "online/components/component_startup_tables.h"
#include "online/gamemanager/messages/gamemanager_enums.h"

#include <string>

namespace
{
// Writes a map out as one line of text in entry order, so a single string comparison covers the
// number of entries, their order, names and values. Entries 0 "USER" and 1 "PERSONA" give "USER =
// 0, PERSONA = 1"; a map with no entries gives an empty text. Entries that share a value both
// appear, which a lookup by value could not show.
std::string Pairs(const Fenra::TdfEnumMap& map)
{
    std::string text;
    // The separator goes before each entry but the first, so none trails at the end. Wrapping it
    // in std::string makes the following + signs join text; two plain character pointers could not
    // be added.
    for (uint32_t i = 0; i < map.getCount(); ++i)
        text += std::string(i == 0 ? "" : ", ") + map.getEntries()[i].name + " = " +
                std::to_string(map.getEntries()[i].value);
    return text;
}

// Enum appears in no parameter, so callers must name it, as in MapOf<Fenra::NatType>(). The result
// is a reference that the case table keeps, so the map has to outlive this call.
template <class Enum> const Fenra::TdfEnumMap& MapOf()
{
    // The zero value is passed for its type alone: the unqualified call lets the compiler also
    // search the enumeration's own namespace for the matching tdfEnumMapOf.
    return tdfEnumMapOf(Enum());
}

// Values need not be consecutive or unique: the topology map jumps from 1 to 130, and the client
// types give 0 and 1 two names each. Reordering such entries fails here even when each pair is
// still right.
TEST(CoreStaticInitializers, TheComponentsEnumerationMapsHoldTheirPairsInOrder)
{
    namespace Auth = Fenra::Authentication;
    const struct
    {
        const char* what;
        // A reference member, so a row binds to the map itself and copies nothing.
        const Fenra::TdfEnumMap& map;
        // Must match the format of Pairs to the character. Long texts are split into adjacent
        // literals that the compiler joins, so a piece that is continued has to end with its own
        // comma and space.
        const char* pairs;
    } cases[] = {
        {"GameReporting finished status", MapOf<Fenra::GameReporting::GameReportFinishedStatus>(),
         "GAMEREPORT_FINISHED_STATUS_DEFAULT = 0, GAMEREPORT_FINISHED_STATUS_FINISHED = 1, "
         "GAMEREPORT_FINISHED_STATUS_DNF = 2"},
        {"Util telemetry", MapOf<Fenra::Util::TelemetryOpt>(), "TELEMETRY_OPT_OUT = 0, TELEMETRY_OPT_IN = 1"},
        {"Util filter results", MapOf<Fenra::Util::FilterResult>(),
         "FILTER_RESULT_PASSED = 0, FILTER_RESULT_OFFENSIVE = 1, FILTER_RESULT_UNPROCESSED = 2, "
         "FILTER_RESULT_STRING_TOO_LONG = 3, FILTER_RESULT_OTHER = 4"},
        {"GameManager host balancing", MapOf<Fenra::GameManager::HostBalanceValue>(),
         "HOSTS_STRICTLY_BALANCED = 0, HOSTS_BALANCED = 1, HOSTS_UNBALANCED = 2"},
        {"GameManager host viability", MapOf<Fenra::GameManager::HostViabilityValue>(),
         "CONNECTION_ASSURED = 0, CONNECTION_LIKELY = 1, CONNECTION_UNLIKELY = 2"},
        {"GameManager generic rule", MapOf<Fenra::GameManager::RuleAttributeType>(),
         "PLAYER_ATTRIBUTE = 0, GAME_ATTRIBUTE = 1"},
        {"GameManager matchmaking results", MapOf<Fenra::GameManager::MatchmakingResult>(),
         "SUCCESS_CREATED_GAME = 0, SUCCESS_JOINED_NEW_GAME = 1, SUCCESS_JOINED_EXISTING_GAME = 2, "
         "SESSION_TIMED_OUT = 3, SESSION_CANCELED = 4, SESSION_TERMINATED = 5, SESSION_ERROR_GAME_SETUP_FAILED = 6"},
        {"Authentication login requests", MapOf<Auth::TokenType>(),
         "UNKNOWN = 0, AUTHTOKEN = 1, PCLOGINTOKEN = 2, HANDOFFTOKEN = 3"},
        {"Authentication identities", MapOf<Auth::IdentityType>(), "USER = 0, PERSONA = 1, DEVICE = 2"},
        {"Authentication console accounts", MapOf<Auth::ConsoleCreateAccountResult>(),
         "CREATED = 0, ASSOCIATED = 1, ACTIVATED = 2"},
        {"Authentication account status", MapOf<Auth::AccountStatus>(),
         "UNKNOWN = 0, ACTIVE = 1, BANNED = 2, CHILD_APPROVED = 3, CHILD_PENDING = 4, DEACTIVATED = 5, DELETED = 6, "
         "DISABLED = 7, PENDING = 8, TENTATIVE = 9, VOLATILE = 10"},
        {"Authentication account verification", MapOf<Auth::AccountVerificationStatus>(),
         "BAD = 0, UNKNOWN = 1, VERIFIED = 2, GUEST = 3, ANONYMOUS = 4"},
        {"Authentication persona status", MapOf<Auth::PersonaStatus>(),
         "UNKNOWN = 0, PENDING = 1, ACTIVE = 2, DEACTIVATED = 3, DISABLED = 4, DELETED = 5, BANNED = 6"},
        {"Authentication status reasons", MapOf<Auth::StatusReason>(),
         "UNKNOWN = 0, NONE = 1, REACTIVATED_CUSTOMER = 2, INVALID_EMAIL = 3, PRIVACY_POLICY = 4, "
         "PARENTS_REQUEST = 5, PARENTAL_REQUEST = 6, SUSPENDED_MISCONDUCT_GENERAL = 7, "
         "SUSPENDED_MISCONDUCT_HARASSMENT = 8, SUSPENDED_MISCONDUCT_MACROING = 9, "
         "SUSPENDED_MISCONDUCT_EXPLOITATION = 10, CUSTOMER_OPT_OUT = 11, CUSTOMER_UNDER_AGE = 12, "
         "EMAIL_CONFIRMATION_REQUIRED = 13, MISTYPED_ID = 14, ABUSED_ID = 15, DEACTIVATED_EMAIL_LINK = 16, "
         "DEACTIVATED_CS = 17, CLAIMED_BY_TRUE_OWNER = 18, BANNED = 19"},
        {"Authentication gender", MapOf<Auth::Gender>(), "UNKNOWN = 0, FEMALE = 1, MALE = 2"},
        {"Authentication external references", MapOf<Auth::ExternalRefType>(),
         "FENRA_EXTERNAL_REF_TYPE_UNKNOWN = 0, FENRA_EXTERNAL_REF_TYPE_XBOX = 1, FENRA_EXTERNAL_REF_TYPE_PS3 = 2, "
         "FENRA_EXTERNAL_REF_TYPE_WII = 3, FENRA_EXTERNAL_REF_TYPE_MOBILE = 4, "
         "FENRA_EXTERNAL_REF_TYPE_LEGACYPROFILEID = 5"},
        {"Authentication account fields", MapOf<Auth::AccountField>(),
         "UNKNOWN = 0, NONE = 1, EMAIL = 2, PASSWORD = 3, DOB = 4, COUNTRY = 5, LANGUAGE = 6, PARENTAL_EMAIL = 7"},
        {"Authentication validation fields", MapOf<Auth::ValidationField>(),
         "UNKNOWN = 0, PASSWORD = 1, EMAIL = 2, PARENTAL_EMAIL = 3, DISPLAY_NAME = 4, STATUS = 5, DOB = 6, "
         "TOKEN = 7, EXPIRATION = 8"},
        {"Authentication validation errors", MapOf<Auth::ValidationError>(),
         "UNKNOWN = 0, INVALID_VALUE = 1, ILLEGAL_VALUE = 2, MISSING_VALUE = 3, DUPLICATE_VALUE = 4, "
         "INVALID_EMAIL_DOMAIN = 5, SPACES_NOT_ALLOWED = 6, TOO_SHORT = 7, TOO_LONG = 8, TOO_YOUNG = 9, "
         "TOO_OLD = 10, ILLEGAL_FOR_COUNTRY = 11, BANNED_COUNTRY = 12, NOT_ALLOWED = 13, TOKEN_EXPIRED = 14"},
        {"Authentication validation errors, short", MapOf<Auth::ValidationErrorBasic>(),
         "UNKNOWN = 0, INVALID_VALUE = 1, ILLEGAL_VALUE = 2, MISSING_VALUE = 3, DUPLICATE_VALUE = 4, "
         "INVALID_EMAIL_DOMAIN = 5, SPACES_NOT_ALLOWED = 6, TOO_SHORT = 7, TOO_LONG = 8, TOO_YOUNG = 9, "
         "TOO_OLD = 10, ILLEGAL_FOR_COUNTRY = 11, BANNED_COUNTRY = 12"},
        {"Messaging fetch order", MapOf<Fenra::Messaging::FetchOrder>(),
         "ORDER_DEFAULT = 0, ORDER_TIME_ASC = 1, ORDER_TIME_DESC = 2"},
        {"Redirector addresses", MapOf<Fenra::Redirector::ServerAddressType>(),
         "INTERNAL_IPPORT = 0, EXTERNAL_IPPORT = 1, XBOX_SERVER_ADDRESS = 2"},
        {"UserSessions UPnP", MapOf<Fenra::UpnpStatus>(), "UPNP_UNKNOWN = 0, UPNP_ENABLED = 1"},
        {"UserSessions voice", MapOf<Fenra::VoipTopology>(),
         "VOIP_DISABLED = 0, VOIP_DEDICATED_SERVER = 1, VOIP_PEER_TO_PEER = 2"},
        {"UserSessions topology", MapOf<Fenra::GameNetworkTopology>(),
         "CLIENT_SERVER_PEER_HOSTED = 0, CLIENT_SERVER_DEDICATED = 1, PEER_TO_PEER_FULL_MESH = 130, "
         "PEER_TO_PEER_PARTIAL_MESH = 131, PEER_TO_PEER_MAVRENCAST_FAILOVER = 132"},
        {"UserSessions presence", MapOf<Fenra::PresenceMode>(),
         "PRESENCE_MODE_NONE = 0, PRESENCE_MODE_STANDARD = 1, PRESENCE_MODE_PRIVATE = 2"},
        {"UserSessions NAT", MapOf<Fenra::NatType>(),
         "NAT_TYPE_OPEN = 0, NAT_TYPE_MODERATE = 1, NAT_TYPE_STRICT_SEQUENTIAL = 2, NAT_TYPE_STRICT = 3, "
         "NAT_TYPE_UNKNOWN = 4"},
        {"UserSessions client types", MapOf<Fenra::ClientType>(),
         "CLIENT_TYPE_GAMEPLAY_USER = 0, CLIENT_TYPE_CONSOLE_USER = 0, CLIENT_TYPE_HTTP_USER = 1, "
         "CLIENT_TYPE_WEB_ACCESS_LAYER = 1, CLIENT_TYPE_DEDICATED_SERVER = 2, CLIENT_TYPE_INVALID = 3"},
        {"UserSessions platforms", MapOf<Fenra::ClientPlatformType>(),
         "INVALID = 0, xbl2 = 1, ps3 = 2, wii = 3, pc = 4, common = 5"},
        {"UserSessions disconnect reasons", MapOf<Fenra::UserSessionDisconnectReasonType>(), "DUPLICATE_LOGIN = 0"},
        {"UserSessions lookups", MapOf<Fenra::LookupType>(),
         "FENRA_ID = 0, PERSONA_NAME = 1, EXTERNAL_ID = 2, ACCOUNT_ID = 3"},
    };
    // Pairs returns a std::string, so this compares contents although the expected side is a plain
    // pointer.
    for (const auto& c : cases)
        EXPECT_EQ(Pairs(c.map), c.pairs) << c.what;
}

// The two enumerations are separate types with separate maps, so nothing but this check keeps
// their common values 0 to 12 under the same names.
TEST(CoreStaticInitializers, TheShortValidationMapNamesOnlyWhatTheLongOneNamesAlike)
{
    const Fenra::TdfEnumMap& shorter = MapOf<Fenra::Authentication::ValidationErrorBasic>();
    const Fenra::TdfEnumMap& longer = MapOf<Fenra::Authentication::ValidationError>();
    // 12 is BANNED_COUNTRY, the last entry of the short map. If that map grows, this bound and the
    // check of 13 below must move with it.
    for (int32_t value = 0; value <= 12; ++value)
    {
        const char* a = nullptr;
        const char* b = nullptr;
        // ASSERT, because EXPECT_STREQ takes two null pointers as equal: if both lookups failed
        // and left a and b null, the comparison below would pass.
        ASSERT_TRUE(shorter.findByValue(value, &a));
        ASSERT_TRUE(longer.findByValue(value, &b));
        EXPECT_STREQ(a, b) << value;
    }
    const char* name = nullptr;
    // 13 is the first value past the short map's end and must be unknown there, while the long map
    // goes on with it.
    EXPECT_FALSE(shorter.findByValue(13, &name));
    EXPECT_TRUE(longer.findByValue(13, &name));
    EXPECT_STREQ(name, "NOT_ALLOWED");
}

// Joins two separate checks: the registry entry of the sample report, which needs the initializers
// run first, and the component and type numbers held in the object type constants.
TEST(CoreStaticInitializers, TheSampleReportIsRegisteredAndTheObjectTypesAreTheComponentsOwn)
{
    RunCoreStaticInitializers();
    EXPECT_EQ(Fenra::findCreateFunction(0x0A26A2E9u), &Fenra::GameReporting::SampleBase::Report::createTdf);
    EXPECT_STREQ(Fenra::findRegisteredClassName(0x0A26A2E9u), "Fenra::GameReporting::SampleBase::Report");
    const struct
    {
        Fenra::FenraObjectType type;
        // All three types have type number 1, so the component number alone tells them apart.
        uint16_t component;
        uint16_t typeId;
    } types[] = {
        {Fenra::AssociationLists::kListObjectType, 25, 1},
        {Fenra::UserSessions::kUserEntityType, 0x7802, 1},
        {Fenra::GameManager::kGameObjectType, 4, 1},
    };
    for (const auto& t : types)
    {
        // The halves are compared one by one, so a failure shows which of them is off.
        EXPECT_EQ(t.type.componentId, t.component);
        EXPECT_EQ(t.type.typeId, t.typeId);
    }
}
} // namespace
