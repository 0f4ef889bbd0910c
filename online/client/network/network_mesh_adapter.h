#pragma once
// The network mesh adapter: turns the games and groups the online service describes into peer
// connections and tells its listeners what becomes of them. The game manager and the group
// layer call its operations; the operations and events keep this order, which callers count on.
#include <cstdint>

#include "online/client/core/fenra_error.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/core/listener_dispatcher.h"
#include "online/client/network/network_mesh.h"

namespace Fenra
{
class FenraHub;

// What the adapter reports. Connection flags: 2 when the peer was reached after demangling, plus
// 1 when it was reached through the game server.
class NetworkMeshAdapterListener
{
public:
    static constexpr uint32_t kFlagDemangled = 2;
    static constexpr uint32_t kFlagThroughServer = 1;

    virtual void networkMeshCreated(NetworkMesh* mesh, NetworkAdapterError error) { (void)mesh, (void)error; }
    virtual void networkMeshDestroyed(NetworkMesh* mesh, NetworkAdapterError error) { (void)mesh, (void)error; }
    virtual void connectedToEndpoint(MeshEndpoint* endpoint, uint32_t flags, NetworkAdapterError error)
    {
        (void)endpoint, (void)flags, (void)error;
    }
    virtual void disconnectedFromEndpoint(MeshEndpoint* endpoint, uint32_t flags, NetworkAdapterError error)
    {
        (void)endpoint, (void)flags, (void)error;
    }
    virtual void connectionToEndpointLost(MeshEndpoint* endpoint, uint32_t flags, NetworkAdapterError error)
    {
        (void)endpoint, (void)flags, (void)error;
    }
    virtual void topologyHostMigrated(NetworkMesh* mesh, NetworkAdapterError error) { (void)mesh, (void)error; }
    virtual void platformHostMigrated(NetworkMesh* mesh, NetworkAdapterError error) { (void)mesh, (void)error; }
    virtual void replayPrepared(NetworkMesh* mesh, NetworkAdapterError error) { (void)mesh, (void)error; }
    // Never sent by this adapter.
    virtual void reservedEvent(void* first, uint32_t second, uint32_t third) { (void)first, (void)second, (void)third; }
    virtual void messageReceived(MeshEndpoint* endpoint, const void* data, uint32_t length, bool reliable,
                                 NetworkAdapterError error)
    {
        (void)endpoint, (void)data, (void)length, (void)reliable, (void)error;
    }
    // Never sent by this adapter.
    virtual void reservedNotice(void* value) { (void)value; }
    virtual ~NetworkMeshAdapterListener() = default;
};

// The groups' name for it.
using NetworkMeshListener = NetworkMeshAdapterListener;

class NetworkMeshAdapter : public Idler
{
public:
    // Idler: idle(now, elapsed), then the destructor.
    virtual void destroy(uint32_t reason) = 0;
    virtual void initialize(FenraHub* hub) = 0;
    virtual bool hasNetworkMesh(const NetworkMesh* mesh) const = 0;
    virtual bool isInitialized() const = 0;
    // This machine's address as the hub's connection reports it, which the game manager's
    // requests give its peers; null before initialize. The port it names is one this machine
    // really holds (the adapter opens its tunnel's socket on it here).
    virtual const NetworkAddress* getLocalAddress() = 0;
    // A second address, never set by this adapter.
    virtual const NetworkAddress* getSecondaryAddress() const = 0;
    virtual const char* getVersionInfo() const = 0;
    virtual void initNetworkMesh(NetworkMesh* mesh, uint32_t linkMode, uint32_t spare) = 0;
    // The first argument of the operations below that take one is passed as 0 and not read.
    virtual void connectToEndpoint(uint32_t unused, MeshEndpoint* endpoint) = 0;
    virtual void disconnectFromEndpoint(uint32_t unused, MeshEndpoint* endpoint) = 0;
    virtual void destroyNetworkMesh(uint32_t unused, NetworkMesh* mesh) = 0;
    virtual void startGame(uint32_t unused, NetworkMesh* mesh) = 0;
    virtual void endGame(uint32_t unused, NetworkMesh* mesh) = 0;
    virtual void prepareReplay(NetworkMesh* mesh) = 0;
    virtual void refreshNetworkMesh(NetworkMesh* mesh) = 0;
    virtual void setNetworkMeshOption(NetworkMesh* mesh, uint32_t flag) = 0;
    virtual void sendToEndpoint(MeshEndpoint* endpoint, const void* data, uint32_t length, bool& reliable) = 0;
    virtual void sendToAll(NetworkMesh* mesh, const void* data, uint32_t length, bool& reliable) = 0;
    virtual void migrateTopologyHost(uint32_t unused, NetworkMesh* mesh) = 0;
    virtual void migratePlatformHost(uint32_t unused, NetworkMesh* mesh) = 0;
    virtual NetworkAdapterError checkNetworkMesh(NetworkMesh* mesh) = 0;
    virtual void reserved(uint32_t first, uint32_t second, uint32_t third) = 0;

    // The main list hears every event; the group list frames a mesh's creation and teardown.
    void addListener(NetworkMeshAdapterListener* listener) { m_listeners.add(listener); }
    void removeListener(NetworkMeshAdapterListener* listener) { m_listeners.remove(listener); }
    void addGroupListener(NetworkMeshAdapterListener* listener) { m_groupListeners.add(listener); }
    void removeGroupListener(NetworkMeshAdapterListener* listener) { m_groupListeners.remove(listener); }
    const ListenerDispatcher& getListeners() const { return m_listeners; }

protected:
    ListenerDispatcher m_listeners;
    ListenerDispatcher m_groupListeners;
};
} // namespace Fenra
