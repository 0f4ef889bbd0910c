#pragma once
#include <cstdint>
#include <vector>

#include "online/client/core/group_allocator.h"

// The component objects of one local user: each stands for one service component of the server,
// names its commands, notifications and errors and decodes its notifications. Every request of
// a component ends in sendRequest here.
namespace Fenra
{
class ComponentManager;
class ConnectionManager;
class RpcJob;
class Tdf;

class Component
{
public:
    Component(ComponentManager* manager, uint16_t componentId)
        : m_manager(manager), m_componentId(componentId)
    {
    }
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual const char* getComponentName() const = 0;
    // "" for ids the component does not have.
    virtual const char* getCommandName(uint16_t commandId) const = 0;
    virtual const char* getNotificationName(uint16_t notificationId) const = 0;
    virtual const char* getErrorName(int32_t error) const = 0;
    // Decodes and delivers one notification; the payload lives only for the call. The id's low
    // 16 bits name the notification; the trace shows it whole.
    virtual void onNotification(uint32_t notificationId, const uint8_t* payload, uint32_t length) = 0;

    ComponentManager* getComponentManager() const { return m_manager; }
    uint16_t getComponentId() const { return m_componentId; }

private:
    ComponentManager* m_manager;
    uint16_t m_componentId;
};

class ComponentManager
{
public:
    // Makes a component (in the default group) for the manager.
    using Factory = Component* (*)(ComponentManager& manager);

    ComponentManager(ConnectionManager* owner, uint32_t userIndex) : m_owner(owner), m_userIndex(userIndex) {}
    // Destroys the components.
    virtual ~ComponentManager();
    ComponentManager(const ComponentManager&) = delete;
    ComponentManager& operator=(const ComponentManager&) = delete;

    // The new component, or null when the id is already held (or the factory made none).
    Component* addComponent(uint16_t componentId, Factory factory);
    // The proxy held under the id (the first entry whose id is not below it, when equal), or null.
    Component* getComponent(uint16_t componentId) const;
    // The same lookup under the ids the game's services use.
    Component* getVantixComponent() const { return getComponent(0x801); }
    Component* getGameReportingComponent() const { return getComponent(28); }
    Component* getGpsContentControllerComponent() const { return getComponent(27); }
    Component* getLockerComponent() const { return getComponent(20); }
    Component* getUtilComponent() const { return getComponent(9); }
    // The job's id (see ConnectionManager::sendRequest). Tests put a scripted service here.
    virtual uint32_t sendRequest(uint32_t* jobIdOut, uint16_t componentId, uint16_t commandId, Tdf* request,
                         RpcJob* job, uint32_t requestedJobId, uint32_t timeoutMs);
    // Dropped when the component is not held.
    void onNotification(uint16_t componentId, uint32_t notificationId, const uint8_t* payload,
                        uint32_t length);

    const char* getComponentName(uint16_t componentId) const;
    const char* getCommandName(uint16_t componentId, uint16_t commandId) const;
    const char* getNotificationName(uint16_t componentId, uint16_t notificationId) const;

    ConnectionManager* getConnectionManager() const { return m_owner; }
    uint32_t getUserIndex() const { return m_userIndex; }
    uint32_t getComponentCount() const { return uint32_t(m_components.size()); }
    // The held components in id order.
    Component* getComponentAt(uint32_t index) const
    {
        return index < m_components.size() ? m_components[index].component : nullptr;
    }

private:
    struct Entry
    {
        uint16_t componentId;
        Component* component;
    };
    std::vector<Entry, GroupAllocator<Entry>> m_components;
    ConnectionManager* m_owner;
    uint32_t m_userIndex;
};
} // namespace Fenra
