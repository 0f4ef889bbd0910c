/*
 * Gives the adapter's interfaces an in-memory mesh whose answers are fields a test can set or
 * constants. A test builds a mesh, adds endpoints to it and adjusts the public fields; later reads
 * through the interfaces see those changes at once, as nothing is cached. The mesh owns its
 * endpoints, and each endpoint points back to the mesh. Because the mesh derives from both
 * NetworkMesh and Game, a cross cast from one to the other succeeds.
 */
#pragma once
// Tests only: a game or group and its members as plain records the test fills, standing for the
// game manager's game and players.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <strings.h>

#include "online/client/network/network_mesh.h"

namespace Fenra::Testing
{
// Declared ahead because an endpoint stores a pointer to its mesh, while the mesh's own code needs
// the complete endpoint type.
class FakeMesh;

class FakeEndpoint final : public MeshEndpoint
{
public:
    FakeEndpoint(FakeMesh* mesh, uint8_t slot, const std::string& name, int64_t id)
        : m_mesh(mesh), m_slot(slot), m_name(name), m_id(id)
    {
    }
    uint8_t getSlotId() const override { return m_slot; }
    NetworkMesh* getMesh() const override;
    int64_t getId() const override { return m_id; }
    const char* getName() const override { return m_name.c_str(); }
    bool isLocal() const override { return local; }
    // Never null, even before setPair has filled the address.
    const NetworkAddress* getNetworkAddress() const override { return &address; }
    GameManager::SlotType getSlotType() const override { return slotType; }

    // The address as an IP pair (internal, then external).
    void setPair(uint32_t internalIp, uint16_t internalPort, uint32_t externalIp, uint16_t externalPort)
    {
        // The pair must become the active member before it is fetched and written below.
        address.switchActiveMember(kIpPairAddressMember);
        IpPairAddress* pair = address.getIpPairAddress();
        pair->getInternalAddress().setIp(internalIp);
        pair->getInternalAddress().setPort(internalPort);
        pair->getExternalAddress().setIp(externalIp);
        pair->getExternalAddress().setPort(externalPort);
    }

    bool local = false;
    GameManager::SlotType slotType = GameManager::SLOT_PUBLIC;
    NetworkAddress address{kDefaultMemoryGroup};

private:
    FakeMesh* m_mesh;
    uint8_t m_slot;
    std::string m_name;
    int64_t m_id;
};

// A game (kind 0) unless told otherwise; its active players in slot order, then the queue.
class FakeMesh final : public NetworkMesh, public Game
{
public:
    FakeMesh(uint32_t id, GameNetworkTopology topology, VoipTopology voice)
        : networkTopology(topology), voipTopology(voice), m_id(id)
    {
    }

    // Appends in call order without sorting, so add players in slot order to keep the order Game
    // promises. The id is 1000 plus the slot: slot 3 gets 1003. Reusing a slot repeats the id, and
    // lookups then find the earlier entry. The returned pointer stays valid as the vector grows,
    // since only the owning pointers move.
    FakeEndpoint* add(uint8_t slot, const std::string& name, bool isLocal = false)
    {
        players.push_back(std::make_unique<FakeEndpoint>(this, slot, name, int64_t(1000 + slot)));
        players.back()->local = isLocal;
        return players.back().get();
    }
    FakeEndpoint* player(uint16_t index) const { return index < players.size() ? players[index].get() : nullptr; }

    MeshKind getMeshKind() const override { return kind; }
    uint8_t getTopologyHostSlotId() const override { return hostSlot; }
    uint8_t getPlatformHostSlotId() const override { return platformSlot; }
    const char* getName() const override { return name.c_str(); }
    uint32_t getId() const override { return m_id; }
    const char* getServerGameKey() const override { return gameKey.c_str(); }
    uint64_t getTopologyHostId() const override { return hostId; }
    GameNetworkTopology getNetworkTopology() const override { return networkTopology; }
    VoipTopology getVoipTopology() const override { return voipTopology; }
    bool isHostMigrating() const override { return false; }
    bool isReplaySetup() const override { return false; }
    bool isPlatformHostMigrating() const override { return false; }
    bool isTopologyHost() const override { return topologyHost; }
    bool isPlatformHost() const override { return false; }
    bool isReservedFlag() const override { return false; }
    MeshEndpoint* getActivePlayerByIndex(uint16_t index) const override { return player(index); }
    uint16_t getActivePlayerCount() const override { return uint16_t(players.size()); }
    // Fixed at 8 public plus 0 private, which gives the returned sum of 8, however many players
    // were added.
    uint16_t getSlotCapacities(uint16_t& publicSlots, uint16_t& privateSlots) const override
    {
        publicSlots = 8;
        privateSlots = 0;
        return 8;
    }
    bool isSettingFlag20() const override { return false; }
    MeshEndpoint* getActivePlayerById(uint64_t id) const override
    {
        for (const auto& p : players)
            if (uint64_t(p->getId()) == id)
                return p.get();
        return nullptr;
    }
    // Ignores case and returns the first match in the order added; null text matches nobody, as
    // the test for it comes before strcasecmp.
    MeshEndpoint* getPlayerByName(const char* text) const override
    {
        for (const auto& p : players)
            if (text != nullptr && strcasecmp(p->getName(), text) == 0)
                return p.get();
        return nullptr;
    }
    const NetworkAddress* getHostNetworkAddress() const override { return hasServerAddress ? &serverAddress : nullptr; }
    // Null when no player has hostId, which is how a test models a dedicated server: set hostId to
    // an id that no added player holds.
    MeshEndpoint* getTopologyHostPlayer() const override { return getActivePlayerById(hostId); }
    bool isHostMigrationEnabled() const override { return false; }
    MeshEndpoint* getLocalPlayer() const override
    {
        for (const auto& p : players)
            if (p->local)
                return p.get();
        return nullptr;
    }
    const TdfStringMap& getMeshAttributes() const override { return attributes; }
    bool isSettingFlag100() const override { return false; }
    // Equals the active count, since both are the size of the one player list.
    uint16_t getPlayerCount() const override { return uint16_t(players.size()); }

    GameManager::GameState getGameState() const override { return state; }
    MeshEndpoint* getPlayerAt(uint16_t index) const override { return player(index); }

    // Until this is called, getHostNetworkAddress returns null.
    void setServerAddress(uint32_t ip, uint16_t port)
    {
        hasServerAddress = true;
        serverAddress.switchActiveMember(kIpAddressMember);
        serverAddress.getIpAddress()->setIp(ip);
        serverAddress.getIpAddress()->setPort(port);
    }
    void setAttribute(const char* key, const char* value) { attributes.insert(key)->set(value); }

    MeshKind kind = kMeshKindGame;
    // Independent of hostId and topologyHost: changing one leaves the others alone, so a test that
    // moves the host sets each one it relies on.
    uint8_t hostSlot = 0;
    uint8_t platformSlot = 0;
    std::string name = "Race";
    // 36 characters, the length the interface states for the key.
    std::string gameKey = "0123456789abcdef0123456789abcdef0123";
    // Matches the player added in slot 0 (1000 + 0), who is therefore the topology host by
    // default.
    uint64_t hostId = 1000;
    GameNetworkTopology networkTopology;
    VoipTopology voipTopology;
    bool topologyHost = false;
    bool hasServerAddress = false;
    NetworkAddress serverAddress{kDefaultMemoryGroup};
    TdfStringMap attributes{kDefaultMemoryGroup};
    GameManager::GameState state = GameManager::IN_GAME;
    std::vector<std::unique_ptr<FakeEndpoint>> players;

private:
    uint32_t m_id;
};

// Defined after FakeMesh because converting its pointer to the NetworkMesh base needs the complete
// class; inline lets several sources include the header.
inline NetworkMesh* FakeEndpoint::getMesh() const
{
    return m_mesh;
}
} // namespace Fenra::Testing
