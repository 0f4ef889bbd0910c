/*
 * Turns adapter calls into strings appended to one list, so a test can compare both the order and
 * the arguments of what was asked. The initialized flag is shared state: initialize raises it, and
 * getLocalAddress gives no address until then. In the other direction, tell lets the test play the
 * adapter's part towards the registered listeners.
 */
#pragma once
// For tests and harnesses: a mesh adapter that records what the game manager asks of it, by
// name, and tells its listeners what the test says; the mesh itself never exists.
#include <cstdint>
#include <string>
#include <vector>

#include "online/gamemanager/api/game_manager_api.h"

namespace Fenra::Testing
{
class RecordingAdapter final : public NetworkMeshAdapter
{
public:
    // Leaves no entry, so the recorded sequence does not depend on how often the adapter is idled.
    void idle(uint32_t, uint32_t) override {}
    // Reason 3 is recorded as "destroy 3". The initialized flag keeps its value.
    void destroy(uint32_t reason) override { calls.push_back("destroy " + std::to_string(reason)); }
    void initialize(FenraHub* hub) override
    {
        // A null hub gets a text of its own, so a test expecting plain "initialize" fails on it.
        // The flag goes up in both cases.
        calls.push_back(hub != nullptr ? "initialize" : "initialize without a hub");
        initialized = true;
    }
    bool isInitialized() const override { return initialized; }
    // The pointer is to a member, so it is good only while the adapter lives. The secondary
    // address is returned whether or not the adapter is initialized.
    const NetworkAddress* getLocalAddress() override { return initialized ? &localAddress : nullptr; }
    const NetworkAddress* getSecondaryAddress() const override { return &secondaryAddress; }
    void initNetworkMesh(NetworkMesh* mesh, uint32_t linkMode, uint32_t spare) override
    {
        // Mesh 42 with link mode 1 and spare 0 is recorded as "mesh 42 1 0".
        calls.push_back("mesh " + std::to_string(mesh->getId()) + " " + std::to_string(linkMode) + " " +
                        std::to_string(spare));
    }
    void connectToEndpoint(uint32_t unused, MeshEndpoint* endpoint) override
    {
        // The first argument shows up only when it is not zero: endpoint 5 gives "connect 5" with
        // zero and "connect 5 with a value" otherwise. An exact comparison thus also checks that
        // zero was passed. The three methods below do the same.
        calls.push_back("connect " + std::to_string(endpoint->getId()) + (unused == 0 ? "" : " with a value"));
    }
    void disconnectFromEndpoint(uint32_t unused, MeshEndpoint* endpoint) override
    {
        calls.push_back("lost " + std::to_string(endpoint->getId()) + (unused == 0 ? "" : " with a value"));
    }
    void destroyNetworkMesh(uint32_t unused, NetworkMesh* mesh) override
    {
        calls.push_back("tear down " + std::to_string(mesh->getId()) + (unused == 0 ? "" : " with a value"));
    }
    void startGame(uint32_t unused, NetworkMesh* mesh) override
    {
        calls.push_back("started " + std::to_string(mesh->getId()) + (unused == 0 ? "" : " with a value"));
    }
    // What the game manager never asks of the adapter is recorded by name alone.
    bool hasNetworkMesh(const NetworkMesh*) const override { return false; }
    const char* getVersionInfo() const override { return ""; }
    void endGame(uint32_t, NetworkMesh*) override { calls.push_back("endGame"); }
    void prepareReplay(NetworkMesh*) override { calls.push_back("prepareReplay"); }
    void refreshNetworkMesh(NetworkMesh*) override { calls.push_back("refreshNetworkMesh"); }
    void setNetworkMeshOption(NetworkMesh*, uint32_t) override { calls.push_back("setNetworkMeshOption"); }
    void sendToEndpoint(MeshEndpoint*, const void*, uint32_t, bool&) override { calls.push_back("sendToEndpoint"); }
    void sendToAll(NetworkMesh*, const void*, uint32_t, bool&) override { calls.push_back("sendToAll"); }
    void migrateTopologyHost(uint32_t, NetworkMesh*) override { calls.push_back("migrateTopologyHost"); }
    void migratePlatformHost(uint32_t, NetworkMesh*) override { calls.push_back("migratePlatformHost"); }
    // Answers with error value 0 and leaves no entry.
    NetworkAdapterError checkNetworkMesh(NetworkMesh*) override { return NetworkAdapterError(0); }
    void reserved(uint32_t, uint32_t, uint32_t) override {}
    // Tells every listener, as the adapter does.
    template <class Call> void tell(Call&& call)
    {
        // The callable is passed on as an lvalue, not forwarded, because the same one serves each
        // listener in turn.
        m_listeners.dispatch<NetworkMeshAdapterListener>(call);
    }
    // Oldest call first. The list is public, so a test can clear it between steps.
    std::vector<std::string> calls;
    bool initialized = false;
    NetworkAddress localAddress{kTemporaryMemoryGroup};
    NetworkAddress secondaryAddress{kTemporaryMemoryGroup};
};
} // namespace Fenra::Testing
