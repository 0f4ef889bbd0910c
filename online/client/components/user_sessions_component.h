#pragma once
#include <climits>
#include <cstdint>

#include "online/client/core/component_manager.h"
#include "online/client/core/functor.h"
#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/client/tdf/tdf_value_types.h"

// UserSessions knows the users of a session: who is online, their extended data and where they
// are. Its proxy names the commands and errors and hands the five notifications to the handlers
// the user manager sets. The message classes here are the ones the proxy and the user records
// read; the users' request classes come with the user work.
namespace Fenra
{
class FenraHub;

namespace UserSessions
{
constexpr uint16_t kComponentId = 0x7802;
// The entity type of users: what a user's id is an id of.
constexpr FenraObjectType kUserEntityType{kComponentId, 1};

enum Command : uint16_t
{
    kFetchExtendedData = 3,
    kUpdateExtendedDataAttribute = 5,
    kUpdateHardwareFlags = 8,
    kLookupUser = 12,
    kLookupUsers = 13,
    kUpdateNetworkInfo = 20,
    kLookupUserGeoIpData = 23,
    kOverrideUserGeoIpData = 24,
};

enum Notification : uint16_t
{
    kUserSessionExtendedDataUpdate = 1,
    kUserAdded = 2,
    kUserRemoved = 3,
    kUserSessionDisconnected = 4,
    kUserUpdated = 5,
};
} // namespace UserSessions

enum UserSessionDisconnectReasonCode : int32_t
{
    DUPLICATE_LOGIN = 0,
};
const TdfEnumMap& tdfEnumMapOf(UserSessionDisconnectReasonCode);

using UserSessionDataMap = TdfPrimitiveMap<uint32_t, int32_t>;
// What the server keeps for a user's session, as far as this client reads it: the extended-data
// attributes, the hardware flags and a server value.
#define FENRA_USER_SESSION_EXTENDED_DATA_MEMBERS(M)                                                          \
    M(0x92D87000u, UserSessionDataMap, DataMap)                                                              \
    M(0xA379A700u, TdfBitfield, HardwareFlags)                                                               \
    M(0xD61D3400u, uint64_t, Value64, uint64_t(0))
class UserSessionExtendedData : public Tdf
{
    FENRA_TDF_CLASS(UserSessionExtendedData, "Fenra::UserSessionExtendedData",
                    FENRA_USER_SESSION_EXTENDED_DATA_MEMBERS)
};

#define FENRA_USER_IDENTIFICATION_MEMBERS(M)                                                                 \
    M(0x86990000u, int64_t, AccountId, int64_t(0))                                                           \
    M(0x86CBE300u, uint32_t, AccountValue, 0u)                                                               \
    M(0x9788A200u, TdfBlob, ExternalBlob)                                                                    \
    M(0x978A6400u, uint64_t, ExternalId, uint64_t(0))                                                        \
    M(0xA6400000u, int64_t, FenraId, int64_t(0))                                                             \
    M(0xBA1B6500u, TdfString, Name, "", 257)
class UserIdentification : public Tdf
{
    FENRA_TDF_CLASS(UserIdentification, "Fenra::UserIdentification", FENRA_USER_IDENTIFICATION_MEMBERS)
};

#define FENRA_USER_DATA_MEMBERS(M)                                                                           \
    M(0x96487400u, UserSessionExtendedData, ExtendedData)                                                    \
    M(0x9AC9F300u, TdfBitfield, Status)                                                                      \
    M(0xD7397200u, UserIdentification, UserInfo)
class UserData : public Tdf
{
    FENRA_TDF_CLASS(UserData, "Fenra::UserData", FENRA_USER_DATA_MEMBERS)
};

#define FENRA_NOTIFY_USER_ADDED_MEMBERS(M)                                                                   \
    M(0x921D2100u, UserSessionExtendedData, ExtendedData) M(0xD7397200u, UserIdentification, UserInfo)
class NotifyUserAdded : public Tdf
{
    FENRA_TDF_CLASS(NotifyUserAdded, "Fenra::NotifyUserAdded", FENRA_NOTIFY_USER_ADDED_MEMBERS)
};

#define FENRA_NOTIFY_USER_REMOVED_MEMBERS(M) M(0x8B5A6400u, int64_t, FenraId, int64_t(0))
class NotifyUserRemoved : public Tdf
{
    FENRA_TDF_CLASS(NotifyUserRemoved, "Fenra::NotifyUserRemoved", FENRA_NOTIFY_USER_REMOVED_MEMBERS)
};

#define FENRA_USER_STATUS_MEMBERS(M)                                                                         \
    M(0x9AC9F300u, TdfBitfield, Status) M(0xA6400000u, int64_t, FenraId, int64_t(0))
class UserStatus : public Tdf
{
    FENRA_TDF_CLASS(UserStatus, "Fenra::UserStatus", FENRA_USER_STATUS_MEMBERS)
};

#define FENRA_USER_SESSION_EXTENDED_DATA_UPDATE_MEMBERS(M)                                                   \
    M(0x921D2100u, UserSessionExtendedData, ExtendedData) M(0xD73A6400u, int64_t, FenraId, int64_t(0))
class UserSessionExtendedDataUpdate : public Tdf
{
    FENRA_TDF_CLASS(UserSessionExtendedDataUpdate, "Fenra::UserSessionExtendedDataUpdate",
                    FENRA_USER_SESSION_EXTENDED_DATA_UPDATE_MEMBERS)
};

#define FENRA_USER_SESSION_DISCONNECT_REASON_MEMBERS(M)                                                      \
    M(0xCE4C8000u, UserSessionDisconnectReasonCode, Reason, DUPLICATE_LOGIN)
class UserSessionDisconnectReason : public Tdf
{
    FENRA_TDF_CLASS(UserSessionDisconnectReason, "Fenra::UserSessionDisconnectReason",
                    FENRA_USER_SESSION_DISCONNECT_REASON_MEMBERS)
};

// Which field of the identifications a user lookup matches.
enum class LookupType : int32_t
{
    FENRA_ID = 0,
    PERSONA_NAME = 1,
    EXTERNAL_ID = 2,
    ACCOUNT_ID = 3,
};
const TdfEnumMap& tdfEnumMapOf(LookupType);

#define FENRA_LOOKUP_USERS_REQUEST_MEMBERS(M)                                                                \
    M(0xB34E7000u, LookupType, LookupType, LookupType::FENRA_ID)                                             \
    M(0xD6CCF400u, TdfStructVectorOf<UserIdentification>, UserIdentificationList)
class LookupUsersRequest : public Tdf
{
    FENRA_TDF_CLASS(LookupUsersRequest, "Fenra::LookupUsersRequest", FENRA_LOOKUP_USERS_REQUEST_MEMBERS)
};

// The users a lookup found, with what the server keeps of their sessions.
#define FENRA_LOOKUP_USERS_RESPONSE_MEMBERS(M) M(0xD6CCF400u, TdfStructVectorOf<UserData>, UserDataList)
class LookupUsersResponse : public Tdf
{
    FENRA_TDF_CLASS(LookupUsersResponse, "Fenra::LookupUsersResponse", FENRA_LOOKUP_USERS_RESPONSE_MEMBERS)
};

// Sets (flag false) or removes (flag true) one extended-data attribute of the caller's session.
#define FENRA_UPDATE_USER_SESSION_ATTRIBUTE_REQUEST_MEMBERS(M)                                               \
    M(0x874A6400u, uint32_t, Key, 0u) M(0xBF097200u, bool, Flag, false) M(0xDA1B3500u, int32_t, Value, 0)
class UpdateUserSessionAttributeRequest : public Tdf
{
    FENRA_TDF_CLASS(UpdateUserSessionAttributeRequest, "Fenra::UpdateUserSessionAttributeRequest",
                    FENRA_UPDATE_USER_SESSION_ATTRIBUTE_REQUEST_MEMBERS)
};

// Bit 0: a headset is present.
#define FENRA_UPDATE_HARDWARE_FLAGS_REQUEST_MEMBERS(M) M(0xA379A700u, TdfBitfield, HardwareFlags)
class UpdateHardwareFlagsRequest : public Tdf
{
    FENRA_TDF_CLASS(UpdateHardwareFlagsRequest, "Fenra::UpdateHardwareFlagsRequest",
                    FENRA_UPDATE_HARDWARE_FLAGS_REQUEST_MEMBERS)
};

// Where a user is, as the service resolved or was told it. The two numbers hold kNoGeoValue
// while they have no value.
constexpr int32_t kNoGeoValue = INT32_MIN;
#define FENRA_GEO_LOCATION_DATA_MEMBERS(M)                                                                   \
    M(0x8EED3900u, TdfString, GeoCodeA, "", 4)                                                               \
    M(0x8F4E4000u, TdfString, GeoText, "", 0x101)                                                            \
    M(0xA6400000u, int64_t, FenraId, int64_t(0))                                                             \
    M(0xB21D0000u, int32_t, GeoValueA, kNoGeoValue)                                                          \
    M(0xB2FB8000u, int32_t, GeoValueB, kNoGeoValue)                                                          \
    M(0xBF0D0000u, bool, GeoFlag, false)                                                                     \
    M(0xCF400000u, TdfString, GeoCodeB, "", 4)
class GeoLocationData : public Tdf
{
    FENRA_TDF_CLASS(GeoLocationData, "Fenra::GeoLocationData", FENRA_GEO_LOCATION_DATA_MEMBERS)
};

class UserSessionsComponent final : public Component
{
public:
    explicit UserSessionsComponent(ComponentManager* manager) : Component(manager, UserSessions::kComponentId)
    {
    }

    // The manager's UserSessions proxy, made and added when it has none; null when memory runs out.
    static UserSessionsComponent* createComponent(ComponentManager& manager);
    static void createForAllUsers(FenraHub* hub);

    const char* getComponentName() const override { return "UserSessions"; }
    const char* getCommandName(uint16_t commandId) const override;
    const char* getNotificationName(uint16_t notificationId) const override;
    const char* getErrorName(int32_t error) const override;
    // Ids 1 to 5: decoded into their class, traced, handed to the handler when one is set.
    void onNotification(uint16_t notificationId, const uint8_t* payload, uint32_t length) override;

    void setUserSessionExtendedDataUpdateHandler(const Functor<UserSessionExtendedDataUpdate*>& handler)
    {
        m_extendedDataUpdate = handler;
    }
    void clearUserSessionExtendedDataUpdateHandler() { m_extendedDataUpdate = {}; }
    void setUserAddedHandler(const Functor<NotifyUserAdded*>& handler) { m_userAdded = handler; }
    void clearUserAddedHandler() { m_userAdded = {}; }
    void setUserRemovedHandler(const Functor<NotifyUserRemoved*>& handler) { m_userRemoved = handler; }
    void clearUserRemovedHandler() { m_userRemoved = {}; }
    void setUserSessionDisconnectedHandler(const Functor<UserSessionDisconnectReason*>& handler)
    {
        m_disconnected = handler;
    }
    void clearUserSessionDisconnectedHandler() { m_disconnected = {}; }
    void setUserUpdatedHandler(const Functor<UserStatus*>& handler) { m_userUpdated = handler; }
    void clearUserUpdatedHandler() { m_userUpdated = {}; }

private:
    template <class Message>
    void deliver(uint16_t notificationId, const uint8_t* payload, uint32_t length,
                 const Functor<Message*>& handler);

    Functor<UserSessionExtendedDataUpdate*> m_extendedDataUpdate;
    Functor<NotifyUserAdded*> m_userAdded;
    Functor<NotifyUserRemoved*> m_userRemoved;
    Functor<UserSessionDisconnectReason*> m_disconnected;
    Functor<UserStatus*> m_userUpdated;
};
} // namespace Fenra
