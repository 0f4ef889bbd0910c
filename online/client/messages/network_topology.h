#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_enum_map.h"

// How the members of an online game reach each other and how their voices travel, as the game
// manager's and the groups' messages carry it.
namespace Fenra
{
enum GameNetworkTopology : int32_t
{
    CLIENT_SERVER_PEER_HOSTED = 0,
    CLIENT_SERVER_DEDICATED = 1,
    PEER_TO_PEER_FULL_MESH = 130,
    PEER_TO_PEER_PARTIAL_MESH = 131,
    PEER_TO_PEER_MAVRENCAST_FAILOVER = 132,
};
const TdfEnumMap& getGameNetworkTopologyEnumMap();
inline const TdfEnumMap& tdfEnumMapOf(GameNetworkTopology)
{
    return getGameNetworkTopologyEnumMap();
}

enum VoipTopology : int32_t
{
    VOIP_DISABLED = 0,
    VOIP_DEDICATED_SERVER = 1,
    VOIP_PEER_TO_PEER = 2,
};
const TdfEnumMap& getVoipTopologyEnumMap();
inline const TdfEnumMap& tdfEnumMapOf(VoipTopology)
{
    return getVoipTopologyEnumMap();
}
} // namespace Fenra
