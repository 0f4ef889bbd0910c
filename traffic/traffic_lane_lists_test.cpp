#include <gtest/gtest.h>

#include <vector>

#include "traffic/traffic_data_test_support.h"
#include "traffic/traffic_test_support.h"

namespace traffic_lane_lists_test
{
// Zones 0 and 1 of three roads each, in slots 4 and 1; zone 1's roads are of class 2.
class TrafficLaneListTest : public traffic_test::TrafficModuleFixture
{
protected:
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        TrafficData* data = builder.Build(2);
        builder.AddZone(0, 3, 0, 0);
        TrafficRoad* roads = builder.Roads(builder.AddZone(1, 3, 0, 0));
        for (uint32_t r = 0; r < 3; ++r)
            roads[r].roadClass = 2;
        S().SetData(data);
        S().loadedZones = {{0, 1}, 2};
        S().zoneToSlot[0] = 4;
        S().zoneToSlot[1] = 1;
        for (uint32_t slot : {1u, 4u})
            for (uint16_t& head : S().zoneSlots[slot].laneHead)
                head = 0xFFFF;
    }
    // A driver newly on a road, as a spawn leaves it.
    void Spawn(uint32_t i, uint16_t zone, uint8_t road, float param)
    {
        TrafficDriverStart start{};
        start.zone = zone;
        start.road = road;
        start.param = param;
        S().drivers[i].Init(start);
    }
    // What the tick does first and last around the drivers' moves.
    void StartTick()
    {
        for (TrafficDriver& d : S().drivers)
        {
            d.previousZone = int16_t(d.zone);
            d.previousRoad = int8_t(d.road);
        }
    }
    void EndTick()
    {
        for (uint32_t slot : {1u, 4u})
            for (uint16_t& count : S().zoneSlots[slot].classCount)
                count = 0;
        S().UpdateLaneLists();
    }
    // The list from its head, checked the other way along too.
    std::vector<uint16_t> List(uint32_t slot, uint8_t road)
    {
        std::vector<uint16_t> out;
        uint16_t behind = 0xFFFF;
        for (uint16_t d = S().zoneSlots[slot].laneHead[road]; d != 0xFFFF && out.size() < 200; d = S().laneNodes[d].ahead)
        {
            EXPECT_EQ(S().laneNodes[d].behind, behind) << "driver " << d;
            out.push_back(d);
            behind = d;
        }
        return out;
    }
    using Order = std::vector<uint16_t>;
    traffic_test::TrafficDataBuilder builder;
};

TEST_F(TrafficLaneListTest, NewDriversGoInByParamThenIndexAndAreCounted)
{
    S().Reset();
    S().zoneToSlot[0] = 4;
    S().zoneToSlot[1] = 1;
    Spawn(5, 0, 1, 1.5f);
    Spawn(2, 0, 1, 0.5f);
    Spawn(9, 0, 1, 1.5f);
    Spawn(7, 0, 1, 3.0f);
    Spawn(3, 0, 1, 1.5f);
    Spawn(11, 1, 0, 0.25f);
    StartTick();
    EndTick();
    EXPECT_EQ(List(4, 1), (Order{2, 3, 5, 9, 7}));
    EXPECT_EQ(List(1, 0), (Order{11}));
    EXPECT_EQ(List(4, 0), Order{});
    EXPECT_EQ(S().zoneSlots[4].classCount[0], 5);
    EXPECT_EQ(S().zoneSlots[1].classCount[2], 1);
    EXPECT_EQ(S().drivers[5].stateFlags, 0x10) << "new on the list is cleared, route planning stays";
}

TEST_F(TrafficLaneListTest, MovedDriversAreResortedAndRoadChangersAndRemovedOnesMove)
{
    S().Reset();
    S().zoneToSlot[0] = 4;
    S().zoneToSlot[1] = 1;
    for (uint32_t i : {2u, 5u, 7u, 9u})
        Spawn(i, 0, 1, float(i) * 0.25f);
    StartTick();
    EndTick();
    ASSERT_EQ(List(4, 1), (Order{2, 5, 7, 9}));

    // 9 falls back behind everyone, 2 passes 5: a swap at the head and one across the list.
    StartTick();
    S().drivers[9].param = 0.1f;
    S().drivers[2].param = 1.5f;
    EndTick();
    EXPECT_EQ(List(4, 1), (Order{9, 5, 2, 7}));

    // 9 (the head) changes to zone 1's road 2, 7 is removed, 4 arrives level with 2.
    StartTick();
    S().drivers[9].zone = 1;
    S().drivers[9].road = 2;
    S().drivers[9].param = 0.3f;
    S().drivers[9].stateFlags |= TrafficDriver::kRoadChanged;
    S().drivers[7].stateFlags |= TrafficDriver::kRemovedFromLaneLists;
    S().drivers[7].releaseFlags = 0;
    Spawn(4, 0, 1, 1.5f);
    EndTick();
    EXPECT_EQ(List(4, 1), (Order{5, 2, 4}));
    EXPECT_EQ(List(1, 2), (Order{9}));
    EXPECT_EQ(S().laneNodes[7].ahead, 0xFFFF);
    EXPECT_EQ(S().laneNodes[7].behind, 0xFFFF);
    EXPECT_EQ(S().drivers[9].stateFlags & 0x0E, 0);
    EXPECT_EQ(S().zoneSlots[4].classCount[0], 3);
    EXPECT_EQ(S().zoneSlots[1].classCount[2], 1);

    // Catching up to an equal param never swaps: 5 stays behind 2 although its index is higher.
    StartTick();
    S().drivers[5].param = 1.5f;
    EndTick();
    EXPECT_EQ(List(4, 1), (Order{5, 2, 4}));
}

TEST_F(TrafficLaneListTest, FindWalksAheadOrBehindFromAnyStart)
{
    S().Reset();
    S().zoneToSlot[0] = 4;
    for (uint32_t i : {1u, 3u, 6u, 8u})
        Spawn(i, 0, 2, i == 6 ? 0.75f : float(i) * 0.25f);
    StartTick();
    EndTick();
    ASSERT_EQ(List(4, 2), (Order{1, 3, 6, 8}));
    struct Case
    {
        uint16_t start;
        float key;
        uint32_t driver;
        uint16_t found;
    } cases[] = {
        {8, 0.1f, 0, 1},  {8, 0.5f, 0, 3},  {8, 0.75f, 5, 6}, {8, 0.75f, 7, 8},
        {1, 0.75f, 5, 3}, {1, 0.75f, 7, 6}, {1, 3.0f, 0, 8},  {6, 0.3f, 0, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S().FindInLaneList(c.start, c.key, c.driver), c.found)
            << "from " << c.start << " for " << c.key << " of " << c.driver;
}
} // namespace traffic_lane_lists_test
