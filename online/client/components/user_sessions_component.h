#pragma once
#include <climits>
#include <cstdint>

#include "online/client/core/component_manager.h"
#include "online/client/core/functor.h"
#include "online/client/messages/user_session_messages.h"

// UserSessions knows the users of a session: who is online, their extended data and where they
// are. Its proxy names the commands and errors and hands the five notifications to the handlers
// the user manager sets.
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
    void onNotification(uint32_t notificationId, const uint8_t* payload, uint32_t length) override;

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
    void deliver(uint32_t notificationId, const uint8_t* payload, uint32_t length,
                 const Functor<Message*>& handler);

    Functor<UserSessionExtendedDataUpdate*> m_extendedDataUpdate;
    Functor<NotifyUserAdded*> m_userAdded;
    Functor<NotifyUserRemoved*> m_userRemoved;
    Functor<UserSessionDisconnectReason*> m_disconnected;
    Functor<UserStatus*> m_userUpdated;
};
} // namespace Fenra
