#pragma once
// The voice relay of a dedicated server: keeps a voice tunnel in step with the meshes the server
// runs, one game entry per mesh (two at most), one voice client per connected player, and each
// client's list of the players it talks to.
#include <cstdint>
#include <vector>

#include "online/client/core/group_allocator.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/network/network_mesh_adapter.h"

class IAllocator;
struct VoipTunnelT;

namespace Fenra
{
class FenraHub;
} // namespace Fenra

namespace Fenra::FenraNetworkAdapter
{
class ConnApiAdapter;

class VoipTunnelHost final : public Idler, public NetworkMeshAdapterListener
{
public:
    // Games the tunnel holds at once.
    static constexpr uint32_t kGameSlots = 2;
    // The client that stands for a whole game in the tunnel.
    static constexpr uint32_t kGameClientId = 0xFFFFFFFFu;

    VoipTunnelHost(FenraHub* hub, ConnApiAdapter* adapter, uint32_t voicePort, uint32_t maxClients,
                   MemoryGroup memoryGroup);
    ~VoipTunnelHost() override;
    VoipTunnelHost(const VoipTunnelHost&) = delete;
    VoipTunnelHost& operator=(const VoipTunnelHost&) = delete;

    void idle(uint32_t now, uint32_t elapsed) override;
    void networkMeshCreated(NetworkMesh* mesh, NetworkAdapterError error) override;
    void networkMeshDestroyed(NetworkMesh* mesh, NetworkAdapterError error) override;
    void connectedToEndpoint(MeshEndpoint* endpoint, uint32_t flags, NetworkAdapterError error) override;
    void disconnectedFromEndpoint(MeshEndpoint* endpoint, uint32_t flags, NetworkAdapterError error) override;

    VoipTunnelT* getVoiceTunnel() const { return m_voiceTunnel; }
    uint32_t getMeshCount() const { return m_meshCount; }
    // The key of each game index; 0 in a freed slot.
    const std::vector<uint32_t, GroupAllocator<uint32_t, 10>>& getMeshKeys() const { return m_meshKeys; }
    // What the tunnel is made with: the memory group, its allocator and whether it allocates with
    // flags (bit 7 of the group clear).
    MemoryGroup getMemoryGroup() const { return m_memoryGroup; }
    IAllocator* getAllocator() const { return m_allocator; }
    uint32_t getAllocationFlag() const { return m_allocationFlag; }
    // The game index of the mesh, -1 when it has none.
    int32_t gameIndexOf(const NetworkMesh* mesh) const;

private:
    void refreshTalkLists(const NetworkMesh* mesh);

    ConnApiAdapter* m_adapter;
    FenraHub* m_hub;
    VoipTunnelT* m_voiceTunnel = nullptr;
    uint32_t m_voicePort;
    uint32_t m_maxClients;
    uint32_t m_meshCount = 0;
    std::vector<uint32_t, GroupAllocator<uint32_t, 10>> m_meshKeys;
    IAllocator* m_allocator;
    uint32_t m_allocationFlag;
    MemoryGroup m_memoryGroup;
};
} // namespace Fenra::FenraNetworkAdapter
