/*
 * Holds two constant name tables and hands out a reference to each, so all callers share the same
 * map objects.
 */
#include "online/client/messages/network_topology.h"

namespace Fenra
{
namespace
{
constexpr TdfEnumMap::Entry kGameNetworkTopologyNames[] = {
    {"CLIENT_SERVER_PEER_HOSTED", 0},  {"CLIENT_SERVER_DEDICATED", 1},
    {"PEER_TO_PEER_FULL_MESH", 130},   {"PEER_TO_PEER_PARTIAL_MESH", 131},
    {"PEER_TO_PEER_MAVRENCAST_FAILOVER", 132},
};
// The count is written by hand and must follow the number of rows: 5 here, though the values run
// to 132.
constexpr TdfEnumMap kGameNetworkTopologyMap(kGameNetworkTopologyNames, 5);

constexpr TdfEnumMap::Entry kVoipTopologyNames[] = {
    {"VOIP_DISABLED", 0},
    {"VOIP_DEDICATED_SERVER", 1},
    {"VOIP_PEER_TO_PEER", 2},
};
constexpr TdfEnumMap kVoipTopologyMap(kVoipTopologyNames, 3);
} // namespace

const TdfEnumMap& getGameNetworkTopologyEnumMap()
{
    return kGameNetworkTopologyMap;
}

const TdfEnumMap& getVoipTopologyEnumMap()
{
    return kVoipTopologyMap;
}
} // namespace Fenra
