#include "online/client/network/voip_tunnel_host.h"

#include <algorithm>

#include "netsdk/base/net_lib.h"
#include "netsdk/voip/voip_tunnel.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/network/conn_api_adapter.h"

namespace Fenra::FenraNetworkAdapter
{
namespace
{
uint32_t ClientIdOf(const MeshEndpoint* endpoint)
{
    return NetStringHash(endpoint->getName() != nullptr ? endpoint->getName() : "");
}
} // namespace

VoipTunnelHost::VoipTunnelHost(FenraHub* hub, ConnApiAdapter* adapter, uint32_t voicePort, uint32_t maxClients,
                               MemoryGroup memoryGroup)
    : m_adapter(adapter), m_hub(hub), m_voicePort(voicePort), m_maxClients(maxClients),
      m_allocator(getMemoryGroupAllocator(memoryGroup)), m_allocationFlag((memoryGroup & 0x80) == 0 ? 1u : 0u),
      m_memoryGroup(memoryGroup)
{
    m_adapter->addListener(this);
}

VoipTunnelHost::~VoipTunnelHost()
{
    if (m_meshCount >= 1 && m_hub != nullptr)
        m_hub->removeIdler(this);
    m_meshCount = 0;
    m_adapter->removeListener(this);
    if (m_voiceTunnel != nullptr)
        VoipTunnelDestroy(m_voiceTunnel);
    m_voiceTunnel = nullptr;
}

void VoipTunnelHost::idle(uint32_t, uint32_t)
{
    if (m_voiceTunnel != nullptr)
        VoipTunnelUpdate(m_voiceTunnel);
}

int32_t VoipTunnelHost::gameIndexOf(const NetworkMesh* mesh) const
{
    const uint32_t key = mesh->getId();
    for (size_t i = 0; i < m_meshKeys.size(); ++i)
        if (m_meshKeys[i] == key)
            return int32_t(i);
    return -1;
}

void VoipTunnelHost::networkMeshCreated(NetworkMesh* mesh, NetworkAdapterError error)
{
    if (error != NETWORK_ADAPTER_ERR_OK || mesh == nullptr)
        return;
    if (m_meshCount == 0 && m_hub != nullptr)
        m_hub->addIdler(this);
    ++m_meshCount;
    if (m_meshKeys.empty() && m_voiceTunnel == nullptr)
    {
        m_meshKeys.reserve(kGameSlots);
        NetMemGroupPush(ConnApiAdapter::kSdkMemoryGroup, reinterpret_cast<uintptr_t>(m_allocator));
        m_voiceTunnel = VoipTunnelCreate(uint16_t(m_voicePort), int32_t(m_maxClients), int32_t(kGameSlots));
        NetMemGroupPop();
        if (m_voiceTunnel != nullptr)
            VoipTunnelControl(m_voiceTunnel, NetSelector("dcst"), 1);
    }
    if (m_voiceTunnel == nullptr)
        return;
    int32_t index = -1;
    if (m_meshKeys.size() < kGameSlots)
    {
        index = int32_t(m_meshKeys.size());
        m_meshKeys.push_back(mesh->getId());
    }
    else
    {
        const auto freed = std::find(m_meshKeys.begin(), m_meshKeys.end(), 0u);
        if (freed == m_meshKeys.end())
            return;
        *freed = mesh->getId();
        index = int32_t(freed - m_meshKeys.begin());
    }
    VoipTunnelGameListAdd(m_voiceTunnel, index);
    VoipTunnelClientT game{};
    game.gameIndex = int16_t(index);
    game.clientId = kGameClientId;
    VoipTunnelClientListAdd(m_voiceTunnel, &game, nullptr);
}

void VoipTunnelHost::networkMeshDestroyed(NetworkMesh* mesh, NetworkAdapterError)
{
    const int32_t index = mesh != nullptr ? gameIndexOf(mesh) : -1;
    if (index < 0)
        return;
    VoipTunnelGameListDel(m_voiceTunnel, index);
    m_meshKeys[size_t(index)] = 0;
    if (std::all_of(m_meshKeys.begin(), m_meshKeys.end(), [](uint32_t key) { return key == 0; }))
    {
        m_meshKeys.clear();
        VoipTunnelDestroy(m_voiceTunnel);
        m_voiceTunnel = nullptr;
    }
    if (m_meshCount > 0 && --m_meshCount == 0 && m_hub != nullptr)
        m_hub->removeIdler(this);
}

void VoipTunnelHost::connectedToEndpoint(MeshEndpoint* endpoint, uint32_t, NetworkAdapterError)
{
    if (m_voiceTunnel == nullptr || endpoint == nullptr || endpoint->getMesh() == nullptr)
        return;
    const uint32_t id = ClientIdOf(endpoint);
    if (VoipTunnelClientListMatchId(m_voiceTunnel, id) == nullptr)
    {
        VoipTunnelClientT client{};
        client.clientId = id;
        client.gameIndex = int16_t(gameIndexOf(endpoint->getMesh()));
        VoipTunnelClientListAdd(m_voiceTunnel, &client, nullptr);
    }
    refreshTalkLists(endpoint->getMesh());
}

void VoipTunnelHost::disconnectedFromEndpoint(MeshEndpoint* endpoint, uint32_t, NetworkAdapterError)
{
    if (m_voiceTunnel == nullptr || endpoint == nullptr)
        return;
    if (VoipTunnelClientT* client = VoipTunnelClientListMatchId(m_voiceTunnel, ClientIdOf(endpoint)))
        VoipTunnelClientListDel(m_voiceTunnel, client, -1);
}

void VoipTunnelHost::refreshTalkLists(const NetworkMesh* mesh)
{
    // The first talker entry is 0, so a list holds at most 31 members.
    constexpr uint16_t kMostMembers = uint16_t(kVoipTunnelGameMembers - 1);
    uint32_t ids[kMostMembers] = {};
    const uint16_t count = std::min(mesh->getActivePlayerCount(), kMostMembers);
    for (uint16_t i = 0; i < count; ++i)
    {
        const MeshEndpoint* endpoint = mesh->getActivePlayerByIndex(i);
        ids[i] = endpoint != nullptr ? ClientIdOf(endpoint) : 0;
    }
    for (uint16_t i = 0; i < count; ++i)
    {
        VoipTunnelClientT* client = VoipTunnelClientListMatchId(m_voiceTunnel, ids[i]);
        if (client == nullptr)
            continue;
        client->talkers[0] = 0;
        for (uint16_t j = 0; j < count; ++j)
            client->talkers[j + 1] = ids[j];
        client->talkerCount = count + 1;
        VoipTunnelClientRefreshSendMask(m_voiceTunnel, client);
    }
}
} // namespace Fenra::FenraNetworkAdapter
