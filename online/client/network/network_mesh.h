#pragma once
// How the mesh adapter sees an online game or a play group and its players. The game manager's
// game and player (and a play group and its members) implement these interfaces; the adapter
// only reads through them. The operations keep this order: callers elsewhere count on it.
#include <cstdint>

#include "online/client/messages/network_address.h"
#include "online/client/messages/network_topology.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/gamemanager/messages/gamemanager_enums.h"

namespace Fenra
{
class MeshEndpoint;

// What a mesh stands for.
enum MeshKind : uint32_t
{
    kMeshKindGame = 0,
    kMeshKindPlayGroup = 1,
};

class NetworkMesh
{
public:
    virtual ~NetworkMesh() = default;
    virtual MeshKind getMeshKind() const = 0;
    virtual uint8_t getTopologyHostSlotId() const = 0;
    virtual uint8_t getPlatformHostSlotId() const = 0;
    // The name of the game or group (the game server's name in a dedicated game).
    virtual const char* getName() const = 0;
    // The mesh's 32-bit key: the game id.
    virtual uint32_t getId() const = 0;
    // The game's 36-character key text, which keys the tunnel.
    virtual const char* getServerGameKey() const = 0;
    virtual uint64_t getTopologyHostId() const = 0;
    virtual GameNetworkTopology getNetworkTopology() const = 0;
    virtual VoipTopology getVoipTopology() const = 0;
    virtual bool isHostMigrating() const = 0;
    virtual bool isReplaySetup() const = 0;
    virtual bool isPlatformHostMigrating() const = 0;
    // True on the machine that hosts the topology: in a dedicated game, the server itself.
    virtual bool isTopologyHost() const = 0;
    virtual bool isPlatformHost() const = 0;
    virtual bool isReservedFlag() const = 0;
    // Null when the index is beyond the active players.
    virtual MeshEndpoint* getActivePlayerByIndex(uint16_t index) const = 0;
    virtual uint16_t getActivePlayerCount() const = 0;
    // Writes the public and private capacities and returns their sum.
    virtual uint16_t getSlotCapacities(uint16_t& publicSlots, uint16_t& privateSlots) const = 0;
    virtual bool isSettingFlag20() const = 0;
    virtual MeshEndpoint* getActivePlayerById(uint64_t id) const = 0;
    // Through the user manager's lookup by persona name; null when no member has the name.
    virtual MeshEndpoint* getPlayerByName(const char* name) const = 0;
    // The address of the game's server; null when there is none.
    virtual const NetworkAddress* getHostNetworkAddress() const = 0;
    // Null when the topology host is not among the players (a dedicated server).
    virtual MeshEndpoint* getTopologyHostPlayer() const = 0;
    virtual bool isHostMigrationEnabled() const = 0;
    virtual MeshEndpoint* getLocalPlayer() const = 0;
    // The server's attributes, keys compared without regard to case ("tprt", "vprt").
    virtual const TdfStringMap& getMeshAttributes() const = 0;
    virtual bool isSettingFlag100() const = 0;
    // Active and queued players together.
    virtual uint16_t getPlayerCount() const = 0;
};

// One member of a mesh.
class MeshEndpoint
{
public:
    virtual ~MeshEndpoint() = default;
    virtual uint8_t getSlotId() const = 0;
    virtual NetworkMesh* getMesh() const = 0;
    virtual int64_t getId() const = 0;
    virtual const char* getName() const = 0;
    virtual bool isLocal() const = 0;
    virtual const NetworkAddress* getNetworkAddress() const = 0;
    // A private slot marks the member's peer entry.
    virtual GameManager::SlotType getSlotType() const = 0;
};

// The game manager's names for the two, and the groups' name for a member.
using MeshGameView = NetworkMesh;
using MeshMember = MeshEndpoint;
using NetworkMeshMember = MeshEndpoint;

// The game behind a mesh of kind 0, as the adapter polls it for messages: its state and its
// players, active ones in slot order and then the queue. The game manager's game implements it
// beside NetworkMesh; the adapter reaches it from the mesh by a cross cast.
class Game
{
public:
    virtual ~Game() = default;
    virtual GameManager::GameState getGameState() const = 0;
    // Null when the index is beyond both lists.
    virtual MeshEndpoint* getPlayerAt(uint16_t index) const = 0;
};
} // namespace Fenra
