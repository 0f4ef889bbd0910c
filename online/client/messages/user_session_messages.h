/*
 * Builds each message class from a member-list macro with one M row for each member: the wire tag,
 * the type, the name, then a default for plain values and, for strings, a size figure as well.
 * FENRA_TDF_CLASS takes the list, and the name column shows in the accessors, as in getFenraId and
 * setFenraId. Identification and extended data are the building blocks that responses and
 * notifications embed. A tag has meaning only inside its own class: 0xD6CCF400 holds object ids,
 * identifications or user data depending on the message. Within each list the tags rise.
 */
#pragma once
#include <cstdint>

#include "online/client/messages/network_address.h"
#include "online/client/messages/network_qos_data.h"
#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"

// What the UserSessions component says of users: who they are, what the server keeps for their
// sessions, the notifications that carry those, and the lookups. None of these classes is
// registered by id.
namespace Fenra
{
// Which field of the identifications a lookup matches.
enum class LookupType : int32_t
{
    // These numbers are repeated as rows in user_session_messages.cpp, so a new lookup type has to
    // be added in both places.
    FENRA_ID = 0,
    PERSONA_NAME = 1,
    EXTERNAL_ID = 2,
    ACCOUNT_ID = 3,
};
const TdfEnumMap& tdfEnumMapOf(LookupType);

enum UserSessionDisconnectReasonType : int32_t
{
    DUPLICATE_LOGIN = 0,
};
const TdfEnumMap& tdfEnumMapOf(UserSessionDisconnectReasonType);

using UserSessionDataMap = TdfPrimitiveMap<uint32_t, int32_t>;
using Int32List = TdfCollection<int32_t>;
using ObjectIdList = TdfCollection<FenraObjectId>;

// The two account members have separate tags and types, one a signed 64-bit number and one an
// unsigned 32-bit number, so they are set and read independently. The last argument of Name,
// 0x101, is the 257 shown by the member test.
#define FENRA_USER_IDENTIFICATION_MEMBERS(M)                                                                 \
    M(0x86990000u, int64_t, AccountId, int64_t(0))                                                           \
    M(0x86CBE300u, uint32_t, AccountValue, 0u)                                                               \
    M(0x9788A200u, TdfBlob, ExternalBlob)                                                                    \
    M(0x978A6400u, uint64_t, ExternalId, uint64_t(0))                                                        \
    M(0xA6400000u, int64_t, FenraId, int64_t(0))                                                             \
    M(0xBA1B6500u, TdfString, Name, "", 0x101)
class UserIdentification : public Tdf
{
    FENRA_TDF_CLASS(UserIdentification, "Fenra::UserIdentification", FENRA_USER_IDENTIFICATION_MEMBERS)
};

// SecondDataMap and DataMap have the same type and are told apart by tag alone, so exchanging the
// tags would compile and put each map's entries into the other. The rows without a default start
// in their type's own initial state: after an empty payload ClientData is null and ValueList holds
// nothing.
#define FENRA_USER_SESSION_EXTENDED_DATA_MEMBERS(M)                                                          \
    M(0x86493200u, NetworkAddress, Address)                                                                  \
    M(0x8B0CC000u, TdfString, Text, "", 0x41)                                                                \
    M(0x8ED87000u, UserSessionDataMap, SecondDataMap)                                                        \
    M(0x8F4E4000u, TdfString, ShortText, "", 5)                                                              \
    M(0x8F687200u, VariableTdf, ClientData)                                                                  \
    M(0x92D87000u, UserSessionDataMap, DataMap)                                                              \
    M(0xA379A700u, TdfBitfield, HardwareFlags)                                                               \
    M(0xC33B2D00u, Int32List, ValueList)                                                                     \
    M(0xC6487400u, Util::NetworkQosData, QosData)                                                            \
    M(0xD61D3400u, uint64_t, Value64, uint64_t(0))                                                           \
    M(0xD6CCF400u, ObjectIdList, ObjectIdList)
class UserSessionExtendedData : public Tdf
{
    FENRA_TDF_CLASS(UserSessionExtendedData, "Fenra::UserSessionExtendedData",
                    FENRA_USER_SESSION_EXTENDED_DATA_MEMBERS)
};

// The user's id is not a member here; it is reached through UserInfo. The extended data is tagged
// 0x96487400, while the notifications below tag the same type 0x921D2100, so the payloads are not
// interchangeable.
#define FENRA_USER_DATA_MEMBERS(M)                                                                           \
    M(0x96487400u, UserSessionExtendedData, ExtendedData)                                                    \
    M(0x9AC9F300u, TdfBitfield, StatusFlags)                                                                 \
    M(0xD7397200u, UserIdentification, UserInfo)
class UserData : public Tdf
{
    FENRA_TDF_CLASS(UserData, "Fenra::UserData", FENRA_USER_DATA_MEMBERS)
};

// Carries just the flags and the id, under the tags they have in UserData and UserIdentification,
// but side by side at the top level.
#define FENRA_USER_STATUS_MEMBERS(M)                                                                         \
    M(0x9AC9F300u, TdfBitfield, StatusFlags) M(0xA6400000u, int64_t, FenraId, int64_t(0))
class UserStatus : public Tdf
{
    FENRA_TDF_CLASS(UserStatus, "Fenra::UserStatus", FENRA_USER_STATUS_MEMBERS)
};

// The session data of the two notifications below is the message's own embedded instance:
// decoding fills it, and a copy or clone has its own.
#define FENRA_NOTIFY_USER_ADDED_MEMBERS(M)                                                                   \
    M(0x921D2100u, UserSessionExtendedData, ExtendedData) M(0xD7397200u, UserIdentification, UserInfo)
class NotifyUserAdded : public Tdf
{
    FENRA_TDF_CLASS(NotifyUserAdded, "Fenra::NotifyUserAdded", FENRA_NOTIFY_USER_ADDED_MEMBERS)
};

// The user is given by id alone, under 0xD73A6400 and not the 0xA6400000 used inside
// UserIdentification; copying a row from one list to the other would change the wire format.
#define FENRA_USER_SESSION_EXTENDED_DATA_UPDATE_MEMBERS(M)                                                   \
    M(0x921D2100u, UserSessionExtendedData, ExtendedData) M(0xD73A6400u, int64_t, FenraId, int64_t(0))
class UserSessionExtendedDataUpdate : public Tdf
{
    FENRA_TDF_CLASS(UserSessionExtendedDataUpdate, "Fenra::UserSessionExtendedDataUpdate",
                    FENRA_USER_SESSION_EXTENDED_DATA_UPDATE_MEMBERS)
};

// The id has yet another tag here, 0x8B5A6400, which the two id-only requests below use too.
#define FENRA_NOTIFY_USER_REMOVED_MEMBERS(M) M(0x8B5A6400u, int64_t, FenraId, int64_t(0))
class NotifyUserRemoved : public Tdf
{
    FENRA_TDF_CLASS(NotifyUserRemoved, "Fenra::NotifyUserRemoved", FENRA_NOTIFY_USER_REMOVED_MEMBERS)
};

// DUPLICATE_LOGIN is both the default and the one listed reason, so a payload without the member
// reads the same as one that names it.
#define FENRA_USER_SESSION_DISCONNECT_REASON_MEMBERS(M)                                                      \
    M(0xCE4C8000u, UserSessionDisconnectReasonType, Reason, DUPLICATE_LOGIN)
class UserSessionDisconnectReason : public Tdf
{
    FENRA_TDF_CLASS(UserSessionDisconnectReason, "Fenra::UserSessionDisconnectReason",
                    FENRA_USER_SESSION_DISCONNECT_REASON_MEMBERS)
};

// 0x80000000 in either number means "no value", also when a decode does not find it.
constexpr int32_t kGeoNoValue = INT32_MIN;
// Zero in GeoValueA or GeoValueB is an ordinary number, so absence has to be tested against
// kGeoNoValue and not against zero. The member test prints that default as -2147483648.
#define FENRA_GEO_LOCATION_DATA_MEMBERS(M)                                                                   \
    M(0x8EED3900u, TdfString, GeoCodeA, "", 4)                                                               \
    M(0x8F4E4000u, TdfString, GeoText, "", 0x101)                                                            \
    M(0xA6400000u, int64_t, FenraId, int64_t(0))                                                             \
    M(0xB21D0000u, int32_t, GeoValueA, kGeoNoValue)                                                          \
    M(0xB2FB8000u, int32_t, GeoValueB, kGeoNoValue)                                                          \
    M(0xBF0D0000u, bool, GeoFlag, false)                                                                     \
    M(0xCF400000u, TdfString, GeoCodeB, "", 4)
class GeoLocationData : public Tdf
{
    FENRA_TDF_CLASS(GeoLocationData, "Fenra::GeoLocationData", FENRA_GEO_LOCATION_DATA_MEMBERS)
};

using UserIdentificationList = TdfStructVectorOf<UserIdentification>;
using UserDataList = TdfStructVectorOf<UserData>;

// One LookupType governs the whole list: each element is a full UserIdentification, and the type
// says which of its fields counts.
#define FENRA_LOOKUP_USERS_REQUEST_MEMBERS(M)                                                                \
    M(0xB34E7000u, LookupType, LookupType, LookupType::FENRA_ID)                                             \
    M(0xD6CCF400u, UserIdentificationList, UserIdentificationList)
class LookupUsersRequest : public Tdf
{
    FENRA_TDF_CLASS(LookupUsersRequest, "Fenra::LookupUsersRequest", FENRA_LOOKUP_USERS_REQUEST_MEMBERS)
};

// The same list under the same tag as in the request, but without the lookup type.
#define FENRA_LOOKUP_USERS_RESPONSE_MEMBERS(M) M(0xD6CCF400u, UserIdentificationList, UserIdentificationList)
class LookupUsersResponse : public Tdf
{
    FENRA_TDF_CLASS(LookupUsersResponse, "Fenra::LookupUsersResponse", FENRA_LOOKUP_USERS_RESPONSE_MEMBERS)
};

#define FENRA_USER_DATA_RESPONSE_MEMBERS(M) M(0xD6CCF400u, UserDataList, UserDataList)
class UserDataResponse : public Tdf
{
    FENRA_TDF_CLASS(UserDataResponse, "Fenra::UserDataResponse", FENRA_USER_DATA_RESPONSE_MEMBERS)
};

// FetchExtendedDataRequest and CheckOnlineStatusRequest have the same single row, so their
// payloads look alike and the call they belong to has to tell them apart.
#define FENRA_FETCH_EXTENDED_DATA_REQUEST_MEMBERS(M) M(0x8B5A6400u, int64_t, FenraId, int64_t(0))
class FetchExtendedDataRequest : public Tdf
{
    FENRA_TDF_CLASS(FetchExtendedDataRequest, "Fenra::FetchExtendedDataRequest",
                    FENRA_FETCH_EXTENDED_DATA_REQUEST_MEMBERS)
};

#define FENRA_CHECK_ONLINE_STATUS_REQUEST_MEMBERS(M) M(0x8B5A6400u, int64_t, FenraId, int64_t(0))
class CheckOnlineStatusRequest : public Tdf
{
    FENRA_TDF_CLASS(CheckOnlineStatusRequest, "Fenra::CheckOnlineStatusRequest",
                    FENRA_CHECK_ONLINE_STATUS_REQUEST_MEMBERS)
};

// Reuses the tag 0x8B5A6400 of the id requests for a bool. Without the member the answer reads as
// not online.
#define FENRA_ONLINE_STATUS_MEMBERS(M) M(0x8B5A6400u, bool, Online, false)
class OnlineStatus : public Tdf
{
    FENRA_TDF_CLASS(OnlineStatus, "Fenra::OnlineStatus", FENRA_ONLINE_STATUS_MEMBERS)
};

// The client always sends the flag false.
#define FENRA_UPDATE_USER_SESSION_ATTRIBUTE_REQUEST_MEMBERS(M)                                               \
    M(0x874A6400u, uint32_t, Key, 0u) M(0xBF097200u, bool, Flag, false) M(0xDA1B3500u, int32_t, Value, 0)
class UpdateUserSessionAttributeRequest : public Tdf
{
    FENRA_TDF_CLASS(UpdateUserSessionAttributeRequest, "Fenra::UpdateUserSessionAttributeRequest",
                    FENRA_UPDATE_USER_SESSION_ATTRIBUTE_REQUEST_MEMBERS)
};

// The member has the tag and type it has in UserSessionExtendedData, so the two rows belong
// together when either is changed. The same is true of ClientData in the request after this one.
#define FENRA_UPDATE_HARDWARE_FLAGS_REQUEST_MEMBERS(M) M(0xA379A700u, TdfBitfield, HardwareFlags)
class UpdateHardwareFlagsRequest : public Tdf
{
    FENRA_TDF_CLASS(UpdateHardwareFlagsRequest, "Fenra::UpdateHardwareFlagsRequest",
                    FENRA_UPDATE_HARDWARE_FLAGS_REQUEST_MEMBERS)
};

#define FENRA_UPDATE_USER_SESSION_CLIENT_DATA_REQUEST_MEMBERS(M) M(0x8F687200u, VariableTdf, ClientData)
class UpdateUserSessionClientDataRequest : public Tdf
{
    FENRA_TDF_CLASS(UpdateUserSessionClientDataRequest, "Fenra::UpdateUserSessionClientDataRequest",
                    FENRA_UPDATE_USER_SESSION_CLIENT_DATA_REQUEST_MEMBERS)
};

// Bits1 and Bits2 have the same type and default, so the tags alone keep them apart on the wire.
// ObjectIdList names both the list type and the accessor.
#define FENRA_SET_USER_INFO_ATTRIBUTE_REQUEST_MEMBERS(M)                                                     \
    M(0x874D3600u, uint64_t, Bits1, uint64_t(0))                                                             \
    M(0xB61CEB00u, uint64_t, Bits2, uint64_t(0))                                                             \
    M(0xD6CCF400u, ObjectIdList, ObjectIdList)
class SetUserInfoAttributeRequest : public Tdf
{
    FENRA_TDF_CLASS(SetUserInfoAttributeRequest, "Fenra::SetUserInfoAttributeRequest",
                    FENRA_SET_USER_INFO_ATTRIBUTE_REQUEST_MEMBERS)
};

// The name shares the tag of UserIdentification's Name but has a smaller size figure, 65 against
// 257; the entity type has 61.
#define FENRA_ENTITY_LOOKUP_REQUEST_MEMBERS(M)                                                               \
    M(0xBA1B6500u, TdfString, EntityName, "", 0x41) M(0xD39C2500u, TdfString, EntityType, "", 0x3D)
class EntityLookupRequest : public Tdf
{
    FENRA_TDF_CLASS(EntityLookupRequest, "Fenra::EntityLookupRequest", FENRA_ENTITY_LOOKUP_REQUEST_MEMBERS)
};

// An object id is more than a number: it holds the id and a type made of a component id and a type
// id, so comparing the number alone is not enough.
#define FENRA_ENTITY_LOOKUP_RESPONSE_MEMBERS(M) M(0xBE990000u, FenraObjectId, EntityId)
class EntityLookupResponse : public Tdf
{
    FENRA_TDF_CLASS(EntityLookupResponse, "Fenra::EntityLookupResponse", FENRA_ENTITY_LOOKUP_RESPONSE_MEMBERS)
};

// The name of the entry rule a join did not meet.
#define FENRA_ENTRY_CRITERIA_ERROR_MEMBERS(M) M(0x9A3CB400u, TdfString, FailedCriteria, "", 0x21)
class EntryCriteriaError : public Tdf
{
    FENRA_TDF_CLASS(EntryCriteriaError, "Fenra::EntryCriteriaError", FENRA_ENTRY_CRITERIA_ERROR_MEMBERS)
};
} // namespace Fenra
