/*
 * Registers the UserSessions proxy, names its codes and turns raw notification bytes into typed
 * messages for the handlers. onNotification picks the handler by id, and the handler's type tells
 * deliver which message class to build. deliver then decodes, traces, calls the handler and frees
 * the message, all within the one call. The handlers are the only state the class adds, and they
 * are set from outside through the header's setters.
 */
#include "online/client/components/user_sessions_component.h"

#include "online/client/components/component_names.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/rpc_job.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/raw_buffer.h"

namespace Fenra
{
namespace
{
// Ids 25 to 27 have names here although the Command enum ends at 24, so they can be named but have
// no constant.
const CodeName kUserSessionsCommands[] = {
    {3, "fetchExtendedData"},
    {5, "updateExtendedDataAttribute"},
    {8, "updateHardwareFlags"},
    {12, "lookupUser"},
    {13, "lookupUsers"},
    {20, "updateNetworkInfo"},
    {23, "lookupUserGeoIPData"},
    {24, "overrideUserGeoIPData"},
    {25, "updateUserSessionClientData"},
    {26, "setUserInfoAttribute"},
    {27, "resetUserGeoIPData"},
};

const CodeName kUserSessionsNotifications[] = {
    {1, "UserSessionExtendedDataUpdate"}, {2, "UserAdded"},   {3, "UserRemoved"},
    {4, "UserSessionDisconnected"},       {5, "UserUpdated"},
};

// The high half is the error number and the low half is kComponentId, 0x7802. The numbers skip 9,
// going from 0x00087802 to 0x000A7802, so a row's position is not its error number.
const CodeName kUserSessionsErrors[] = {
    {0x00017802u, "USER_ERR_USER_NOT_FOUND"},
    {0x00027802u, "USER_ERR_SESSION_NOT_FOUND"},
    {0x00037802u, "USER_ERR_DUPLICATE_SESSION"},
    {0x00047802u, "USER_ERR_NO_EXTENDED_DATA"},
    {0x00057802u, "USER_ERR_MAX_DATA_REACHED"},
    {0x00067802u, "USER_ERR_KEY_NOT_FOUND"},
    {0x00077802u, "USER_ERR_INVALID_SESSION_INSTANCE"},
    {0x00087802u, "USER_ERR_INVALID_PARAM"},
    {0x000A7802u, "ACCESS_GROUP_ERR_INVALID_GROUP"},
    {0x000B7802u, "ACCESS_GROUP_ERR_DEFAULT_GROUP"},
    {0x000C7802u, "ACCESS_GROUP_ERR_NOT_CURRENT_GROUP"},
    {0x000D7802u, "ACCESS_GROUP_ERR_CURRENT_GROUP"},
    {0x000E7802u, "ACCESS_GROUP_ERR_NO_GROUP_FOUND"},
    {0x000F7802u, "GEOIP_INCOMPLETE_PARAMETERS"},
    {0x00107802u, "GEOIP_UNABLE_TO_RESOLVE"},
    {0x00117802u, "ERR_ENTITY_TYPE_NOT_FOUND"},
    {0x00127802u, "ERR_ENTITY_NOT_FOUND"},
    {0x00137802u, "ERR_NOT_SUPPORTED"},
};

Component* MakeUserSessions(ComponentManager& manager)
{
    return newInDefaultGroup<UserSessionsComponent>(&manager);
}
} // namespace

UserSessionsComponent* UserSessionsComponent::createComponent(ComponentManager& manager)
{
    // Looking first makes repeated calls return the same proxy. The cast relies on this id being
    // used for no other component class.
    if (Component* held = manager.getComponent(UserSessions::kComponentId); held != nullptr)
        return static_cast<UserSessionsComponent*>(held);
    return static_cast<UserSessionsComponent*>(
        manager.addComponent(UserSessions::kComponentId, &MakeUserSessions));
}

void UserSessionsComponent::createForAllUsers(FenraHub* hub)
{
    addComponentToEveryUser(hub, UserSessions::kComponentId, &MakeUserSessions);
}

const char* UserSessionsComponent::getCommandName(uint16_t commandId) const
{
    return findCodeName(kUserSessionsCommands, commandId);
}

const char* UserSessionsComponent::getNotificationName(uint16_t notificationId) const
{
    return findCodeName(kUserSessionsNotifications, notificationId);
}

const char* UserSessionsComponent::getErrorName(int32_t error) const
{
    return findCodeName(kUserSessionsErrors, uint32_t(error));
}

// Message is deduced from the handler, so a handler of the wrong type would decode the payload as
// the wrong class.
template <class Message>
void UserSessionsComponent::deliver(uint32_t notificationId, const uint8_t* payload, uint32_t length,
                                    const Functor<Message*>& handler)
{
    Message* message = new (kTemporaryMemoryGroup) Message(kTemporaryMemoryGroup);
    if (message == nullptr)
        return;
    RawBuffer buffer(const_cast<uint8_t*>(payload), length);
    // The payload is already in place; this marks its length bytes as written so that the decoder
    // has something to read.
    buffer.put(length);
    Heat2Decoder decoder;
    // A message that does not decode is dropped: nobody hears half of it.
    if (decoder.decode(buffer, *message) == 0)
    {
        // Traced before the handler runs, so the trace shows the message as it arrived. A payload
        // that fails to decode leaves no trace.
        logRpcTraffic(getComponentManager(), kRpcTrafficNotification, "async", message, 0, getComponentId(),
                      notificationId, 0);
        handler(message);
    }
    // Reached after a failed decode too. The handler must copy what it wants to keep, since its
    // pointer is dead once it returns.
    delete message;
}

void UserSessionsComponent::onNotification(uint32_t notificationId, const uint8_t* payload, uint32_t length)
{
    // Only the low 16 bits choose the case: 0x00010002 is handled as 2, though the trace gets the
    // full value.
    switch (uint16_t(notificationId))
    {
    case UserSessions::kUserSessionExtendedDataUpdate:
        deliver(notificationId, payload, length, m_extendedDataUpdate);
        break;
    case UserSessions::kUserAdded:
        deliver(notificationId, payload, length, m_userAdded);
        break;
    case UserSessions::kUserRemoved:
        deliver(notificationId, payload, length, m_userRemoved);
        break;
    case UserSessions::kUserSessionDisconnected:
        deliver(notificationId, payload, length, m_disconnected);
        break;
    case UserSessions::kUserUpdated:
        deliver(notificationId, payload, length, m_userUpdated);
        break;
    // An unknown id is ignored before anything is allocated or decoded.
    default:
        break;
    }
}
} // namespace Fenra
