#pragma once
#include <cstdint>
#include <vector>

#include "online/client/messages/network_address.h"
#include "online/client/core/state_notifier.h"

// The client's connection to the service it talks to, as far as the hub needs it so far: the main
// connection manager, made with the hub's buffer sizes, and the questions the rest of the client
// asks about the connection. Network start-up, the server lookup, preAuth and keep-alive pings
// come with the connection work and take this class over.
namespace Fenra
{
class ComponentManager;
class ConnectionManager;
class FenraHub;
class TdfString;

class ConnectionApi : public StateNotifier
{
public:
    explicit ConnectionApi(FenraHub* hub);
    ~ConnectionApi() override;

    // Null when the main connection manager could not be made.
    ConnectionManager* getConnectionManager() const { return m_connectionManager; }
    ComponentManager* getComponentManager(uint32_t userIndex) const;
    // Drops the user's connection: its requests fail and its owner hears the error.
    void disconnectUser(uint32_t error);
    // Writes the server's integer setting of that name into value; leaves value when there is none.
    void getServerConfigInt(const char* name, int32_t& value) const;
    NetworkAddress& getLocalAddress() { return m_localAddress; }
    // The attribute names the server configured for users' extended data; null before it has.
    const std::vector<TdfString*>* getExtendedDataAttributeNames() const { return m_attributeNames; }
    // The names as the server's configuration gave them (kept alive by the caller; null: none).
    void setExtendedDataAttributeNames(const std::vector<TdfString*>* names) { m_attributeNames = names; }
    uint32_t getLastActivity() const;

private:
    FenraHub* m_hub;
    ConnectionManager* m_connectionManager = nullptr;
    NetworkAddress m_localAddress;
    const std::vector<TdfString*>* m_attributeNames = nullptr;
};

// The hub's connection object in the default group; null when it or its connection manager
// cannot be made.
ConnectionApi* createConnectionApi(FenraHub* hub);
} // namespace Fenra
