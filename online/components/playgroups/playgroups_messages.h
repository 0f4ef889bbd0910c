/*
 * Describes each playgroups message as a table of members and lets macros turn that table into a
 * Tdf class with its accessors. The parts build on one another: value lists become enums, the
 * enums and the address types appear in the group and member records, and those records are nested
 * in requests, answers and notifications. The matching source file expands the same value lists
 * again and registers the three records that have a TDF id.
 */
#pragma once
#include <cstdint>

#include "online/client/messages/network_address.h"
#include "online/client/messages/network_info.h"
#include "online/client/messages/network_topology.h"
#include "online/client/messages/user_session_messages.h"
#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/components/component_enums.h"

// The messages of the playgroups component: the shared group and member records, the requests
// the client sends, their answers and the notifications the service pushes. PlaygroupInfo,
// PlaygroupMemberInfo and PlaygroupCensusData are registered at start-up so a payload naming
// their TDF id decodes; every other class answers TDF id 0.
namespace Fenra::Playgroups
{
// A value list that is expanded twice, by FENRA_COMPONENT_DECLARE_ENUM in this header and by
// FENRA_COMPONENT_DEFINE_ENUM in the source file, so the two cannot drift apart. The numbers are
// written out because members of this type travel in messages: entries may be reordered, but an
// existing entry has to keep its number.
#define FENRA_PLAYGROUP_MEMBER_REMOVE_REASONS(X)                                                                 \
    X(PLAYGROUP_MEMBER_REMOVE_REASON_DEFAULT, 0)                                                                 \
    X(PLAYGROUP_MEMBER_REMOVE_REASON_DISCONNECTED, 1)                                                            \
    X(PLAYGROUP_MEMBER_REMOVE_REASON_KICKED, 2)                                                                  \
    X(PLAYGROUP_MEMBER_REMOVE_TITLE_BASE_REASON, 3)
// Matches the member removal reasons at 0 and 1 but not at 2, which means a disabled leader change
// here and a kick there. Both enums travel under the tag 0xCA587300 as a member called Reason, so
// the message class decides which of them a value belongs to.
#define FENRA_PLAYGROUP_DESTROY_REASONS(X)                                                                       \
    X(PLAYGROUP_DESTROY_REASON_DEFAULT, 0)                                                                       \
    X(PLAYGROUP_DESTROY_REASON_DISCONNECTED, 1)                                                                  \
    X(PLAYGROUP_DESTROY_REASON_LEADER_CHANGE_DISABLED, 2)
// PLAYGROUP_OPEN is 0 and is also the default in the tables below, so a record or request whose
// JoinControls was never set reads as open.
#define FENRA_PLAYGROUP_JOIN_CONTROLS(X) X(PLAYGROUP_OPEN, 0) X(PLAYGROUP_CLOSED, 1)
#define FENRA_PLAYGROUP_CENSUS_DATA_TYPES(X) X(PG_NUM_OF_PLAYGROUPS, 0) X(GM_NUM_OF_PLAYERS_IN_GROUP, 1)

// The enums have to be declared ahead of the message classes, which use them as member types and
// take their values as defaults.
FENRA_COMPONENT_DECLARE_ENUM(PlaygroupMemberRemoveReason, FENRA_PLAYGROUP_MEMBER_REMOVE_REASONS)
FENRA_COMPONENT_DECLARE_ENUM(PlaygroupDestroyReason, FENRA_PLAYGROUP_DESTROY_REASONS)
FENRA_COMPONENT_DECLARE_ENUM(PlaygroupJoinControls, FENRA_PLAYGROUP_JOIN_CONTROLS)
FENRA_COMPONENT_DECLARE_ENUM(PlaygroupCensusDataType, FENRA_PLAYGROUP_CENSUS_DATA_TYPES)

// Five flags, bits 0 to 4; the game gives them no names.
class PlaygroupMemberPermissions : public TdfBitfield
{
public:
    // getBit takes a bit index and not a mask: with bits 0 and 2 set, getFlag0 and getFlag2 are
    // true and the other three are false. The class adds only readers; the bits are kept by
    // TdfBitfield.
    bool getFlag0() const { return getBit(0); }
    bool getFlag1() const { return getBit(1); }
    bool getFlag2() const { return getBit(2); }
    bool getFlag3() const { return getBit(3); }
    bool getFlag4() const { return getBit(4); }
};

// A generated class over its member table, unregistered.
#define FENRA_PLAYGROUPS_CLASS(Class, MEMBERS)                                                                   \
    class Class : public Tdf                                                                                     \
    {                                                                                                            \
        FENRA_TDF_CLASS(Class, "Fenra::Playgroups::" #Class, MEMBERS)                                            \
    };

using PlaygroupIdList = TdfCollection<uint32_t>;

// Each row gives a tag, a type, the name used for the accessors and, for some types, a default;
// text rows end with a further number. Rows stand in ascending tag order, as in the other tables
// here, so put a new member at its sorted place. A tag has meaning only within its class:
// 0xAAFA6E00 is JoinControls here but UseUniqueKey in CreatePlaygroupRequest, and 0xC3297300 is
// PresenceMode here but a bool in the session messages. Casts such as uint8_t(0) give a default
// the type of its member.
#define FENRA_PLAYGROUP_INFO_MEMBERS(M)                                                                          \
    M(0x874D3200u, TdfStringMap, PlaygroupAttributes)                                                            \
    M(0x96E8B600u, bool, NetworkMeshEnabled, false)                                                              \
    M(0xA2E97400u, NetworkAddress, HostNetworkAddress)                                                           \
    M(0xA33A6400u, uint8_t, LeaderSlotId, uint8_t(0))                                                            \
    M(0xAAFA6E00u, PlaygroupJoinControls, JoinControls, PLAYGROUP_OPEN)                                          \
    M(0xB6CA6D00u, uint16_t, MaxMembers, uint16_t(0))                                                            \
    M(0xBA1B6500u, TdfString, Name, "", 65)                                                                      \
    M(0xBB4BF000u, GameNetworkTopology, NetworkTopology, CLIENT_SERVER_PEER_HOSTED)                              \
    M(0xBF7BB200u, int64_t, LeaderId, int64_t(0))                                                                \
    M(0xC27A6400u, uint32_t, PlaygroupId, 0u)                                                                    \
    M(0xC3297300u, PresenceMode, PresenceMode, PRESENCE_MODE_NONE)                                               \
    M(0xD6B97900u, TdfString, UniqueKey, "", 33)                                                                 \
    M(0xD70CB300u, bool, MeshJoinFlag, false)                                                                    \
    M(0xD75A6400u, TdfString, SessionString, "", 37)                                                             \
    M(0xDAFA7000u, VoipTopology, VoipTopology, VOIP_DISABLED)                                                    \
    M(0xE2EBA300u, TdfBlob, XboxSessionData1)                                                                    \
    M(0xE3397300u, TdfBlob, XboxSessionData2)
// The full record of a group. It is a member of the create request, the join response and the join
// notification, and the element type of the lookup answer, so a change to its table alters all
// four payloads. As a nested member it is filled in place through the outer getter, as in
// getPlaygroupInfo().setName().
class PlaygroupInfo : public Tdf
{
    // The full class name appears again as text in RegisterPlaygroupsStartupClasses, so a rename
    // has to touch both places.
    FENRA_TDF_CLASS(PlaygroupInfo, "Fenra::Playgroups::PlaygroupInfo", FENRA_PLAYGROUP_INFO_MEMBERS)
    FENRA_TDF_REGISTERED(PlaygroupInfo, 0xAADA08AFu)
};
using PlaygroupInfoList = TdfStructVectorOf<PlaygroupInfo>;

// Only the number rows carry a default; the map, the flags, the address and the user are class
// types that set up their own starting state. User is a whole UserIdentification under 0xD7397200,
// while NotifyJoinPlaygroup uses that same tag for a plain int64_t UserId, so code that reads one
// cannot be reused for the other.
#define FENRA_PLAYGROUP_MEMBER_INFO_MEMBERS(M)                                                                   \
    M(0x874D3200u, TdfStringMap, MemberAttributes)                                                               \
    M(0xAB4A6D00u, uint32_t, MemberData, 0u)                                                                     \
    M(0xC25CAD00u, PlaygroupMemberPermissions, Permissions)                                                      \
    M(0xC2E97400u, NetworkAddress, NetworkAddress)                                                               \
    M(0xCE990000u, uint8_t, SlotId, uint8_t(0))                                                                  \
    M(0xD7397200u, UserIdentification, User)
// Reaches the client in two ways: as a list in NotifyJoinPlaygroup and singly in
// NotifyMemberJoinedPlaygroup. The second message carries a PlaygroupId beside it, because this
// record does not say which group the member is in.
class PlaygroupMemberInfo : public Tdf
{
    FENRA_TDF_CLASS(PlaygroupMemberInfo, "Fenra::Playgroups::PlaygroupMemberInfo", FENRA_PLAYGROUP_MEMBER_INFO_MEMBERS)
    FENRA_TDF_REGISTERED(PlaygroupMemberInfo, 0x6F8E65A9u)
};
using PlaygroupMemberInfoList = TdfStructVectorOf<PlaygroupMemberInfo>;

#define FENRA_PLAYGROUP_CENSUS_DATA_MEMBERS(M)                                                                   \
    M(0xC27B8000u, uint32_t, CensusValue1, 0u)                                                                   \
    M(0xC29C2E00u, uint32_t, CensusValue2, 0u)
// No table in this header nests this class. Unlike the other two registered records, it is
// therefore reached by its TDF id and not through a member of one of the messages here.
class PlaygroupCensusData : public Tdf
{
    FENRA_TDF_CLASS(PlaygroupCensusData, "Fenra::Playgroups::PlaygroupCensusData", FENRA_PLAYGROUP_CENSUS_DATA_MEMBERS)
    FENRA_TDF_REGISTERED(PlaygroupCensusData, 0xEB344310u)
};

// The group to create is described by a complete PlaygroupInfo, so its name, limits and join
// controls are set on the nested record. That record travels under 0xC27CB000 here but under
// 0xA6E9AF00 in the join response and join notification. UseUniqueKey starts as false and is
// separate from the nested UniqueKey: setting the key does not turn the flag on.
#define FENRA_PG_CREATE_PLAYGROUP_REQUEST_MEMBERS(M)                                                             \
    M(0xAAFA6E00u, bool, UseUniqueKey, false)                                                                    \
    M(0xC27CB000u, PlaygroupInfo, PlaygroupInfo)
// The macro builds the name string from the class token, here
// Fenra::Playgroups::CreatePlaygroupRequest, so renaming a class also changes the name it reports.
// Some tables below serve several classes: destroy and leave share the one with only PlaygroupId,
// and the notifications for join controls and attributes use the tables of the requests that set
// them. A member added to such a table appears in each class built on it, under the same tag; give
// a class its own table if only that class should change.
FENRA_PLAYGROUPS_CLASS(CreatePlaygroupRequest, FENRA_PG_CREATE_PLAYGROUP_REQUEST_MEMBERS)

#define FENRA_PG_JOIN_PLAYGROUP_REQUEST_MEMBERS(M)                                                               \
    M(0xC27A6400u, uint32_t, PlaygroupId, 0u)                                                                    \
    M(0xC2E97400u, NetworkAddress, NetworkAddress)                                                               \
    M(0xD6B97900u, TdfString, UniqueKey, "", 33)                                                                 \
    M(0xD7397200u, UserIdentification, User)
FENRA_PLAYGROUPS_CLASS(JoinPlaygroupRequest, FENRA_PG_JOIN_PLAYGROUP_REQUEST_MEMBERS)

#define FENRA_PG_JOIN_PLAYGROUP_RESPONSE_MEMBERS(M) M(0xA6E9AF00u, PlaygroupInfo, PlaygroupInfo)
FENRA_PLAYGROUPS_CLASS(JoinPlaygroupResponse, FENRA_PG_JOIN_PLAYGROUP_RESPONSE_MEMBERS)

#define FENRA_PG_PLAYGROUP_ID_MEMBERS(M) M(0xC27A6400u, uint32_t, PlaygroupId, 0u)
FENRA_PLAYGROUPS_CLASS(DestroyPlaygroupRequest, FENRA_PG_PLAYGROUP_ID_MEMBERS)
FENRA_PLAYGROUPS_CLASS(LeavePlaygroupRequest, FENRA_PG_PLAYGROUP_ID_MEMBERS)

#define FENRA_PG_KICK_PLAYGROUP_MEMBER_REQUEST_MEMBERS(M)                                                        \
    M(0x96990000u, int64_t, UserId, int64_t(0))                                                                  \
    M(0xC27A6400u, uint32_t, PlaygroupId, 0u)                                                                    \
    M(0xCA587300u, PlaygroupMemberRemoveReason, Reason, PLAYGROUP_MEMBER_REMOVE_REASON_DEFAULT)
FENRA_PLAYGROUPS_CLASS(KickPlaygroupMemberRequest, FENRA_PG_KICK_PLAYGROUP_MEMBER_REQUEST_MEMBERS)

#define FENRA_PG_JOIN_CONTROLS_MEMBERS(M)                                                                        \
    M(0xBF096E00u, PlaygroupJoinControls, JoinControls, PLAYGROUP_OPEN)                                          \
    M(0xC27A6400u, uint32_t, PlaygroupId, 0u)
FENRA_PLAYGROUPS_CLASS(SetJoinControlsRequest, FENRA_PG_JOIN_CONTROLS_MEMBERS)

#define FENRA_PG_PLAYGROUP_ATTRIBUTES_MEMBERS(M)                                                                 \
    M(0x874D3200u, TdfStringMap, Attributes)                                                                     \
    M(0xC27A6400u, uint32_t, PlaygroupId, 0u)
FENRA_PLAYGROUPS_CLASS(SetPlaygroupAttributesRequest, FENRA_PG_PLAYGROUP_ATTRIBUTES_MEMBERS)

#define FENRA_PG_MEMBER_ATTRIBUTES_MEMBERS(M)                                                                    \
    M(0x874D3200u, TdfStringMap, Attributes)                                                                     \
    M(0x96990000u, int64_t, UserId, int64_t(0))                                                                  \
    M(0xC27A6400u, uint32_t, PlaygroupId, 0u)
FENRA_PLAYGROUPS_CLASS(SetMemberAttributesRequest, FENRA_PG_MEMBER_ATTRIBUTES_MEMBERS)

#define FENRA_PG_UPDATE_PLAYGROUP_SESSION_REQUEST_MEMBERS(M)                                                     \
    M(0xC27A6400u, uint32_t, PlaygroupId, 0u)                                                                    \
    M(0xE2EBA300u, TdfBlob, XboxSessionData1)                                                                    \
    M(0xE3397300u, TdfBlob, XboxSessionData2)
FENRA_PLAYGROUPS_CLASS(UpdatePlaygroupSessionRequest, FENRA_PG_UPDATE_PLAYGROUP_SESSION_REQUEST_MEMBERS)

#define FENRA_PG_LOOKUP_PLAYGROUP_INFO_REQUEST_MEMBERS(M) M(0xC2CCF400u, PlaygroupIdList, PlaygroupIdList)
FENRA_PLAYGROUPS_CLASS(LookupPlaygroupInfoRequest, FENRA_PG_LOOKUP_PLAYGROUP_INFO_REQUEST_MEMBERS)

#define FENRA_PG_LOOKUP_PLAYGROUP_INFO_LIST_MEMBERS(M) M(0xC27C3300u, PlaygroupInfoList, PlaygroupInfoList)
FENRA_PLAYGROUPS_CLASS(LookupPlaygroupInfoList, FENRA_PG_LOOKUP_PLAYGROUP_INFO_LIST_MEMBERS)

#define FENRA_PG_PLAYGROUP_SESSION_MEMBERS(M)                                                                    \
    M(0xC27A6400u, uint32_t, PlaygroupId, 0u)                                                                    \
    M(0xC3297300u, bool, SessionFlag, false)
FENRA_PLAYGROUPS_CLASS(ResetPlaygroupSessionRequest, FENRA_PG_PLAYGROUP_SESSION_MEMBERS)
FENRA_PLAYGROUPS_CLASS(ResetPlaygroupSessionResponse, FENRA_PG_PLAYGROUP_SESSION_MEMBERS)

#define FENRA_PG_NOTIFY_DESTROY_PLAYGROUP_MEMBERS(M)                                                             \
    M(0xC27A6400u, uint32_t, PlaygroupId, 0u)                                                                    \
    M(0xCA587300u, PlaygroupDestroyReason, Reason, PLAYGROUP_DESTROY_REASON_DEFAULT)
FENRA_PLAYGROUPS_CLASS(NotifyDestroyPlaygroup, FENRA_PG_NOTIFY_DESTROY_PLAYGROUP_MEMBERS)

// UserId is the joining local user.
#define FENRA_PG_NOTIFY_JOIN_PLAYGROUP_MEMBERS(M)                                                                \
    M(0xA6E9AF00u, PlaygroupInfo, PlaygroupInfo)                                                                 \
    M(0xB6CCF400u, PlaygroupMemberInfoList, PlaygroupMemberInfos)                                                \
    M(0xD7397200u, int64_t, UserId, int64_t(0))
FENRA_PLAYGROUPS_CLASS(NotifyJoinPlaygroup, FENRA_PG_NOTIFY_JOIN_PLAYGROUP_MEMBERS)

// The joined member's record; its accessor is getJoinedMemberInfo, as getMemberInfo is the
// class's member table.
#define FENRA_PG_NOTIFY_MEMBER_JOINED_PLAYGROUP_MEMBERS(M)                                                       \
    M(0xB65B6200u, PlaygroupMemberInfo, JoinedMemberInfo)                                                              \
    M(0xC27A6400u, uint32_t, PlaygroupId, 0u)
FENRA_PLAYGROUPS_CLASS(NotifyMemberJoinedPlaygroup, FENRA_PG_NOTIFY_MEMBER_JOINED_PLAYGROUP_MEMBERS)

#define FENRA_PG_NOTIFY_MEMBER_REMOVE_FROM_PLAYGROUP_MEMBERS(M)                                                  \
    M(0xB6CCF400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0xC27A6400u, uint32_t, PlaygroupId, 0u)                                                                    \
    M(0xCA587300u, PlaygroupMemberRemoveReason, Reason, PLAYGROUP_MEMBER_REMOVE_REASON_DEFAULT)
FENRA_PLAYGROUPS_CLASS(NotifyMemberRemoveFromPlaygroup, FENRA_PG_NOTIFY_MEMBER_REMOVE_FROM_PLAYGROUP_MEMBERS)

#define FENRA_PG_NOTIFY_LEADER_CHANGE_MEMBERS(M)                                                                 \
    M(0xA33A6400u, uint8_t, LeaderSlotId, uint8_t(0))                                                            \
    M(0xB2990000u, int64_t, LeaderId, int64_t(0))                                                                \
    M(0xC27A6400u, uint32_t, PlaygroupId, 0u)
FENRA_PLAYGROUPS_CLASS(NotifyLeaderChange, FENRA_PG_NOTIFY_LEADER_CHANGE_MEMBERS)

#define FENRA_PG_NOTIFY_MEMBER_PERMISSIONS_CHANGE_MEMBERS(M)                                                     \
    M(0xB2990000u, int64_t, UserId, int64_t(0))                                                                  \
    M(0xC25CAD00u, PlaygroupMemberPermissions, Permissions)                                                      \
    M(0xC27A6400u, uint32_t, PlaygroupId, 0u)
FENRA_PLAYGROUPS_CLASS(NotifyMemberPermissionsChange, FENRA_PG_NOTIFY_MEMBER_PERMISSIONS_CHANGE_MEMBERS)

FENRA_PLAYGROUPS_CLASS(NotifyJoinControlsChange, FENRA_PG_JOIN_CONTROLS_MEMBERS)
FENRA_PLAYGROUPS_CLASS(NotifyPlaygroupAttributesSet, FENRA_PG_PLAYGROUP_ATTRIBUTES_MEMBERS)
FENRA_PLAYGROUPS_CLASS(NotifyMemberAttributesSet, FENRA_PG_MEMBER_ATTRIBUTES_MEMBERS)

// The payload of both session notifications.
#define FENRA_PG_NOTIFY_XBOX_SESSION_INFO_MEMBERS(M)                                                             \
    M(0xC27A6400u, uint32_t, PlaygroupId, 0u)                                                                    \
    M(0xC3297300u, bool, SessionFlag, false)                                                                     \
    M(0xE2EBA300u, TdfBlob, XboxSessionData1)                                                                    \
    M(0xE3397300u, TdfBlob, XboxSessionData2)
FENRA_PLAYGROUPS_CLASS(NotifyXboxSessionInfo, FENRA_PG_NOTIFY_XBOX_SESSION_INFO_MEMBERS)

// Registers PlaygroupInfo, PlaygroupMemberInfo and PlaygroupCensusData on the first call; they
// leave the registry when the process exits.
void RegisterPlaygroupsStartupClasses();
} // namespace Fenra::Playgroups
