#include "online/client/core/connection_api.h"

#include "online/client/core/connection_manager.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/group_allocator.h"

namespace Fenra
{
ConnectionApi::ConnectionApi(FenraHub* hub) : m_hub(hub), m_localAddress(kDefaultMemoryGroup)
{
    const FenraHub::InitParameters& parameters = hub->getParameters();
    m_connectionManager = newInDefaultGroup<ConnectionManager>(
        hub, parameters.receiveBufferSize, parameters.maxReceivePacketSize, parameters.sendBufferSize,
        parameters.sendOverflowSize, nullptr, nullptr);
}

ConnectionApi::~ConnectionApi()
{
    deleteInDefaultGroup(m_connectionManager);
}

ComponentManager* ConnectionApi::getComponentManager(uint32_t userIndex) const
{
    return m_connectionManager != nullptr ? m_connectionManager->getComponentManager(userIndex) : nullptr;
}

void ConnectionApi::disconnectUser(uint32_t error)
{
    if (m_connectionManager != nullptr)
        m_connectionManager->dropConnection(error);
}

void ConnectionApi::getServerConfigInt(const char* name, int32_t& value) const
{
    // No configuration has arrived from a server yet.
    (void)name;
    (void)value;
}

uint32_t ConnectionApi::getLastActivity() const
{
    return m_connectionManager != nullptr ? m_connectionManager->getLastActivity() : 0;
}

ConnectionApi* createConnectionApi(FenraHub* hub)
{
    ConnectionApi* api = newInDefaultGroup<ConnectionApi>(hub);
    if (api != nullptr && api->getConnectionManager() == nullptr)
    {
        deleteInDefaultGroup(api);
        return nullptr;
    }
    return api;
}
} // namespace Fenra
