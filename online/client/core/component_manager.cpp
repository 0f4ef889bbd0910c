/*
 * Holds one user's components in a vector sorted by component id and routes traffic through it.
 * Outgoing requests gain the user index and go on to the connection manager; incoming
 * notifications and name queries are looked up by id and passed to the component found.
 */
#include "online/client/core/component_manager.h"

#include <algorithm>

#include "online/client/core/connection_manager.h"

namespace Fenra
{
// The manager owns its components, so a pointer from getComponent is dead after this. The factory
// must have used the default group, since they are freed there.
ComponentManager::~ComponentManager()
{
    for (Entry& entry : m_components)
        deleteInDefaultGroup(entry.component);
}

Component* ComponentManager::addComponent(uint16_t componentId, Factory factory)
{
    const auto at = std::lower_bound(m_components.begin(), m_components.end(), componentId,
                                     [](const Entry& entry, uint16_t id) { return entry.componentId < id; });
    if ((at != m_components.end() && at->componentId == componentId) || factory == nullptr)
        return nullptr;
    // The insert position was found before this call, so a factory must not add components to the
    // same manager: that could invalidate it.
    Component* component = factory(*this);
    if (component != nullptr)
        m_components.insert(at, Entry{componentId, component});
    return component;
}

Component* ComponentManager::getComponent(uint16_t componentId) const
{
    const auto at = std::lower_bound(m_components.begin(), m_components.end(), componentId,
                                     [](const Entry& entry, uint16_t id) { return entry.componentId < id; });
    // The search stops at the first id not below the wanted one, so equality must be checked: with
    // 9 and 20 held, asking for 10 lands on 20 and gives null.
    return at != m_components.end() && at->componentId == componentId ? at->component : nullptr;
}

uint32_t ComponentManager::sendRequest(uint32_t* jobIdOut, uint16_t componentId, uint16_t commandId,
                                       Tdf* request, RpcJob* job, uint32_t requestedJobId, uint32_t timeoutMs)
{
    return m_owner->sendRequest(jobIdOut, m_userIndex, componentId, commandId, request, job, requestedJobId,
                                timeoutMs);
}

void ComponentManager::onNotification(uint16_t componentId, uint32_t notificationId, const uint8_t* payload,
                                      uint32_t length)
{
    if (Component* component = getComponent(componentId); component != nullptr)
        component->onNotification(notificationId, payload, length);
}

const char* ComponentManager::getComponentName(uint16_t componentId) const
{
    const Component* component = getComponent(componentId);
    // An unknown id gives an empty text, not null, so the result can be printed unchecked.
    return component != nullptr ? component->getComponentName() : "";
}

const char* ComponentManager::getCommandName(uint16_t componentId, uint16_t commandId) const
{
    const Component* component = getComponent(componentId);
    return component != nullptr ? component->getCommandName(commandId) : "";
}

const char* ComponentManager::getNotificationName(uint16_t componentId, uint16_t notificationId) const
{
    const Component* component = getComponent(componentId);
    return component != nullptr ? component->getNotificationName(notificationId) : "";
}
} // namespace Fenra
