/*
 * Checks both topology maps row by row against hand-written copies, checks that the overloads used
 * for message members return the very same map objects, and then tries lookups by name and by
 * value, including misses.
 */
#include "online/client/messages/network_topology.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
using namespace Fenra;

struct TopologyName
{
    const char* name;
    int32_t value;
};

TEST(NetworkTopologyNames, TheTwoMapsHoldTheTablesInTheirOrder)
{
    const TopologyName network[] = {
        {"CLIENT_SERVER_PEER_HOSTED", 0}, {"CLIENT_SERVER_DEDICATED", 1},           {"PEER_TO_PEER_FULL_MESH", 130},
        {"PEER_TO_PEER_PARTIAL_MESH", 131}, {"PEER_TO_PEER_MAVRENCAST_FAILOVER", 132},
    };
    const TopologyName voip[] = {{"VOIP_DISABLED", 0}, {"VOIP_DEDICATED_SERVER", 1}, {"VOIP_PEER_TO_PEER", 2}};
    const struct
    {
        const TdfEnumMap& map;
        const TopologyName* rows;
        uint32_t count;
    } tables[] = {{getGameNetworkTopologyEnumMap(), network, 5}, {getVoipTopologyEnumMap(), voip, 3}};
    for (const auto& table : tables)
    {
        // Guards the loop below: equal counts keep i inside both arrays.
        ASSERT_EQ(table.map.getCount(), table.count);
        for (uint32_t i = 0; i < table.count; ++i)
        {
            EXPECT_STREQ(table.map.getEntries()[i].name, table.rows[i].name) << i;
            EXPECT_EQ(table.map.getEntries()[i].value, table.rows[i].value) << table.rows[i].name;
        }
    }
    // Members are visited with these maps.
    EXPECT_EQ(&tdfEnumMapOf(GameNetworkTopology()), &getGameNetworkTopologyEnumMap());
    EXPECT_EQ(&tdfEnumMapOf(VoipTopology()), &getVoipTopologyEnumMap());
}

TEST(NetworkTopologyNames, NamesParseInAnyCaseAndUnknownValuesHaveNone)
{
    // Starts at 0, which is neither of the expected results 131 and 2, so the first success must
    // have written its number.
    int32_t value = 0;
    EXPECT_TRUE(getGameNetworkTopologyEnumMap().findByName("peer_to_peer_partial_mesh", &value));
    EXPECT_EQ(value, 131);
    EXPECT_TRUE(getVoipTopologyEnumMap().findByName("Voip_Peer_To_Peer", &value));
    EXPECT_EQ(value, 2);
    const char* name = nullptr;
    // 3 is one past the last voice topology; a miss still sets the name, to "UNKNOWN".
    EXPECT_FALSE(getVoipTopologyEnumMap().findByValue(3, &name));
    EXPECT_STREQ(name, "UNKNOWN");
    // 2 is a valid VoipTopology value but falls in the gap between 1 and 130 here.
    EXPECT_FALSE(getGameNetworkTopologyEnumMap().findByValue(2, &name));
    EXPECT_TRUE(getGameNetworkTopologyEnumMap().findByValue(132, &name));
    EXPECT_STREQ(name, "PEER_TO_PEER_MAVRENCAST_FAILOVER");
}
} // namespace
