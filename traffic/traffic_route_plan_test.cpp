/*
 * Checks how traffic drivers plan their route, change lanes and are ticked, on a three-road zone
 * rebuilt before each test. A test puts drivers on a road's sorted lane list or only initialises
 * them, writes the route entries, sensing results or random state it needs, runs one step and
 * reads the driver and the zone slot back. The lists outlive a loop's case, so the loops that
 * place drivers empty the list heads between cases. Planning, lane changes and the list search are
 * called directly, while two tests go through the whole tick.
 */
#include <gtest/gtest.h>

#include <vector>

#include "traffic/traffic_data_test_support.h"
#include "traffic/traffic_test_support.h"

namespace traffic_route_plan_test
{
using KoMathVPU::Vector4;

// Zone 0, in slot 2: road 0 runs along x with points every 10 m to 90 m and a last one at 200 m;
// road 1 runs beside it 4 m over, points every 10 m to 100 m; road 2 goes on from road 0's end
// for 30 m and ends. Road 0's one side-1 lane link reaches road 1 over its segments 1 to 6,
// which are road 1's segments 2 to 7.
class TrafficRoutePlanTest : public traffic_test::TrafficModuleFixture
{
protected:
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        TrafficData* data = builder.Build(1);
        builder.SetProfiles({{6.0f, 30.0f}});
        profile = const_cast<TrafficRoadProfile*>(data->GetRoadProfile(0));
        ASSERT_NE(profile, nullptr);
        TrafficZone* zone = builder.AddZone(0, 3, 0, 0);
        // The 24 points are 11 for road 0, 11 for road 1 and 2 for road 2, one after the other, so
        // road r starts at 11 x r.
        auto* points = builder.Take<TrafficRoadPoint>(24);
        auto* lengths = builder.Take<float>(24);
        // The last segment is 110 m long, so a driver in segment 9 can be on either side of the 80
        // m limit.
        const float road0[11] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 200};
        for (uint32_t i = 0; i < 11; ++i)
        {
            points[i] = Point(road0[i], 0.0f);
            lengths[i] = road0[i];
            points[11 + i] = Point(10.0f * float(i), 4.0f);
            lengths[11 + i] = 10.0f * float(i);
        }
        points[22] = Point(200.0f, 0.0f);
        points[23] = Point(230.0f, 0.0f);
        lengths[22] = 0.0f;
        lengths[23] = 30.0f;
        auto* links = builder.Take<TrafficLaneLink>(1);
        links[0] = {1, 6, 1, 2};
        auto* weights = builder.Take<float>(8);
        weights[1] = 1.0f;
        zone->points = points;
        zone->lengths = lengths;
        zone->laneLinks = links;
        zone->classWeights = weights;
        TrafficRoad* roads = builder.Roads(zone);
        const uint8_t counts[3] = {11, 11, 2};
        const float roadLengths[3] = {200.0f, 100.0f, 30.0f};
        for (uint32_t r = 0; r < 3; ++r)
        {
            roads[r].firstPoint = 11 * r;
            roads[r].pointCount = counts[r];
            roads[r].length = roadLengths[r];
            for (uint32_t k = 0; k < 3; ++k)
            {
                // Zero would name road 0 of zone 0, so the unused successors get their own empty
                // values before road 0 is given its one.
                roads[r].successorRoads[k] = TrafficRoad::kNoRoad;
                roads[r].successorZones[k] = 0xFFFF;
            }
        }
        roads[0].successorRoads[0] = 2;
        roads[0].successorZones[0] = 0;
        roads[0].sideOneLinks = 1;
        S().SetData(data);
        S().loadedZones = {{0}, 1};
        // Zone 0 sits in slot 2, so a test fails if the zone number is used as the slot.
        S().zoneToSlot[0] = 2;
        for (uint16_t& head : S().zoneSlots[2].laneHead)
            head = 0xFFFF;
        for (uint16_t& count : S().zoneSlots[2].classCount)
            count = 0;
        S().slowTickTime = 0.1f;
        S().delayedDriverCount = 0;
        // With the flags cleared, only the drivers a test starts itself count as active.
        for (TrafficDriver& d : S().drivers)
        {
            d.releaseFlags = 0;
            d.stateFlags = 0;
        }
    }
    static TrafficRoadPoint Point(float x, float z)
    {
        return TrafficRoadPoint{{Vector4{x, 0.0f, z - 2.0f, 1.0f}, Vector4{x, 0.0f, z + 2.0f, 1.0f}}};
    }
    // A driver already on its road's list, as a tick after its spawn leaves it.
    TrafficDriver& Place(uint32_t i, uint8_t road, float param)
    {
        TrafficDriverStart start{};
        start.road = road;
        start.param = param;
        start.roadFirstPoint = 11u * road;
        TrafficDriver& d = S().drivers[i];
        d.Init(start);
        // Init leaves a driver marked as new to the lane list. Clearing that and inserting it here
        // keeps the tick from treating it as a fresh spawn.
        d.stateFlags = 0;
        S().InsertInLaneList(i, 0, road, param);
        return d;
    }
    const TrafficZone& Zone() { return *S().GetData()->GetZone(0); }
    TrafficRoadProfile* profile = nullptr;
    traffic_test::TrafficDataBuilder builder;
};

// Distances follow from the parameter: 9.28 is 90 + 0.28 x 110 = 120.8 m, which leaves 79.2 of
// 200. The link ends with segment 6 at 70 m, so 3.95 has 30.5 m of it left and 4.05 only 29.5. A
// lane change is planned two segments on: 0.2 gives segment 2 and 3.95 gives 5.
TEST_F(TrafficRoutePlanTest, TheNextRoadIsPlannedBelow80MetresAndALaneChangeFurtherOff)
{
    profile->sideWeights[0] = 1.0f;
    struct Case
    {
        const char* name;
        float param;
        float sideWeight;
        uint8_t kind0;
        uint8_t choice0;
        uint16_t zoneOrLink0;
        uint8_t road0;
        uint8_t segment0;
        bool planningWanted;
    } cases[] = {
        {"120.5 m left: too far for the next road, a lane change at segment 2", 0.2f, 1.0f, 1, 1, 0, 1, 2, true},
        {"the link ends 30.5 m on", 3.95f, 1.0f, 1, 1, 0, 1, 5, true},
        {"the link ends 29.5 m on", 4.05f, 1.0f, 0, 0, 0, 0, 0, true},
        {"segment + 2 has no link", 5.5f, 1.0f, 0, 0, 0, 0, 0, true},
        {"a weight of 0.002 is 0 in 256ths", 0.2f, 0.002f, 0, 0, 0, 0, 0, true},
        {"79.2 m left: the next road", 9.28f, 1.0f, 2, 0, 0, 2, 0, true},
        {"81.4 m left: no link that far on", 9.26f, 1.0f, 0, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TrafficDriver& d = Place(30, 0, c.param);
        d.stateFlags = TrafficDriver::kPlanRoute;
        d.route[0] = d.route[1] = {0, 0, 0, 0, 0};
        profile->sideWeights[0] = c.sideWeight;
        S().PlanRoute(30, 0);
        EXPECT_EQ(d.route[0].kind, c.kind0);
        if (c.kind0 != 0)
        {
            EXPECT_EQ(d.route[0].choice, c.choice0);
            EXPECT_EQ(d.route[0].zoneOrLink, c.zoneOrLink0);
            EXPECT_EQ(d.route[0].road, c.road0);
        }
        if (c.kind0 == 1)
        {
            EXPECT_EQ(d.route[0].segment, c.segment0);
        }
        EXPECT_EQ((d.stateFlags & TrafficDriver::kPlanRoute) != 0, c.planningWanted);
        // The next case places the same driver again, so it has to leave the list first.
        S().UnlinkFromLaneList(30);
        S().zoneSlots[2].laneHead[0] = 0xFFFF;
    }
}

TEST_F(TrafficRoutePlanTest, ADeadEndStopsThePlanAndAPlannedRoadIsFollowed)
{
    // 9.9 is 189 m along, 11 m before the end, so road 2 is planned and then, at 11 + 30 = 41 m,
    // whatever follows it. Nothing does: the second entry names no road, and the planning flag is
    // cleared.
    TrafficDriver& d = Place(5, 0, 9.9f);
    d.stateFlags = TrafficDriver::kPlanRoute;
    d.route[0] = d.route[1] = {0, 0, 0, 0, 0};
    S().PlanRoute(5, 0);
    EXPECT_EQ(d.route[0].kind, TrafficRouteEntry::kNextRoad);
    EXPECT_EQ(d.route[0].road, 2);
    EXPECT_EQ(d.route[1].kind, TrafficRouteEntry::kNextRoad) << "11 m + 30 m: road 2's end is still below 80 m";
    EXPECT_EQ(d.route[1].road, TrafficRoad::kNoRoad);
    EXPECT_EQ(d.route[1].zoneOrLink, 0xFFFF);
    EXPECT_EQ(d.stateFlags & TrafficDriver::kPlanRoute, 0) << "nothing after road 2";
}

// At 0.1 the range is 1275 / 0.1 + 1 = 12751, so a draw below 256 comes up about once in 50 slow
// ticks.
TEST_F(TrafficRoutePlanTest, TheLaneChangeDrawIsTheHighWordModTheRangeOf1275OverT)
{
    profile->sideWeights[0] = 1.0f;
    struct Case
    {
        const char* name;
        float tickTime;
        uint32_t highWord;
        uint8_t kind0;
    } cases[] = {
        // 12751 x 300 + 10: 10 mod 12751, but 310 mod 12750.
        {"r 10 of 12751 is below 256", 0.1f, 3825310u, 1},
        {"r 300 is not", 0.1f, 300u, 0},
        {"r 255 is", 0.1f, 12751u + 255u, 1},
        {"a tick of no time plans no lane change", 0.0f, 10u, 0},
        {"nor does a negative one", -0.1f, 10u, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (uint16_t& head : S().zoneSlots[2].laneHead)
            head = 0xFFFF;
        TrafficDriver& d = Place(11, 0, 0.2f);
        d.stateFlags = TrafficDriver::kPlanRoute;
        S().sensing[11] = {0xFFFF, 0, 0, {1.0f, 0.0f, 1.0f}};
        S().slowTickTime = c.tickTime;
        // The draw reads the upper half of the state, so the wanted word goes there.
        const uint64_t state = uint64_t(c.highWord) << 32;
        S().randomA.state = state;
        S().TickVehicles();
        EXPECT_EQ(d.route[0].kind, c.kind0);
        if (c.tickTime <= 0.0f)
        {
            EXPECT_EQ(S().randomA.state, state) << "no draw";
        }
    }
}

TEST_F(TrafficRoutePlanTest, TheTickTakesTheSensingResultMovesAndRecountsTheClasses)
{
    // Driver 3 moves, 8 has asked for its release, 9 has just spawned and 120 is inactive; one
    // tick has to treat each in its own way.
    TrafficDriver& moving = Place(3, 0, 1.0f);
    moving.speed = 10.0f;
    moving.route[0] = {TrafficRouteEntry::kNextRoad, 0, 0, 2, 0};
    moving.route[1] = {TrafficRouteEntry::kNextRoad, 0, 0xFFFF, 255, 0};
    S().sensing[3] = {7, 4, 0, {6.5f, 0.0f, 10.0f}};
    moving.controlCleared = 3.0f;
    Place(8, 1, 4.0f).releaseFlags |= TrafficDriver::kReleaseRequested;
    TrafficDriverStart start{};
    start.road = 1;
    start.param = 2.5f;
    start.zone = 0;
    start.roadFirstPoint = 11;
    // Init without Place leaves driver 9 off the lane list, so finding it at the head of road 1
    // afterwards shows that the tick inserted it.
    S().drivers[9].Init(start);
    S().drivers[9].zone = 0;
    S().drivers[9].previousZone = 77;
    S().drivers[120].zone = 0;
    S().drivers[120].road = 2;
    S().zoneSlots[2].classCount[0] = 40;
    S().activeDrivers.Set(8);

    S().TickVehicles();

    EXPECT_EQ(moving.controlMode, 4);
    EXPECT_EQ(moving.controlDistance, 10.0f);
    EXPECT_EQ(moving.controlTargetSpeed, 0.0f);
    EXPECT_EQ(moving.controlCleared, 0.0f);
    // (0 - 10^2) / (2 x 10) = -5; 10 x 0.1 - 5 x 0.01 / 2 = 0.975 m.
    EXPECT_FLOAT_EQ(moving.lastAcceleration, -5.0f);
    EXPECT_FLOAT_EQ(moving.speed, 9.5f);
    // 0.975 m of a 10 m segment is 0.0975 of it.
    EXPECT_NEAR(moving.param, 1.0975f, 1e-5f);
    EXPECT_EQ(moving.recentPoints[moving.NewestRecentSlot()], 1);

    EXPECT_EQ(S().drivers[8].releaseFlags & TrafficDriver::kActive, 0) << "the release asked for";
    EXPECT_FALSE(S().activeDrivers.Test(8));
    EXPECT_FLOAT_EQ(S().drivers[9].param, 2.5f) << "spawned since the last tick";
    EXPECT_EQ(S().drivers[9].previousZone, 0);
    EXPECT_EQ(S().drivers[9].stateFlags & TrafficDriver::kNewOnLaneList, 0);
    EXPECT_EQ(S().drivers[120].previousRoad, 2) << "inactive drivers too";
    EXPECT_EQ(S().zoneSlots[2].classCount[0], 2) << "drivers 3 and 9";
    EXPECT_EQ(S().zoneSlots[2].laneHead[1], 9);
    EXPECT_EQ(S().laneNodes[9].ahead, 0xFFFF) << "driver 8 has left road 1";
}

TEST_F(TrafficRoutePlanTest, ALaneChangeNeeds15MetresAheadAnd20Behind)
{
    // Driver 2 at 3.3 on road 0 changes to 4.3 on road 1, 43 m along it.
    struct Case
    {
        const char* name;
        std::vector<float> others;
        bool changes;
    } cases[] = {
        {"an empty road", {}, true},
        {"15 m ahead and 20 m behind", {5.8f, 2.3f}, true},
        {"14 m ahead", {5.7f}, false},
        {"19 m behind", {2.4f, 7.0f}, false},
        {"at the same point", {4.3f}, false},
        {"far on both sides", {0.5f, 9.0f, 1.5f}, true},
    };
    // On road 1 the distance is ten times the parameter: 5.8 is 58 m, 15 ahead of 43, and 2.3 is
    // 23 m, 20 behind. Exactly at both limits the change still goes through.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (uint16_t& head : S().zoneSlots[2].laneHead)
            head = 0xFFFF;
        for (size_t k = 0; k < c.others.size(); ++k)
            Place(60 + 7 * k, 1, c.others[k]);
        TrafficDriver& d = Place(2, 0, 3.3f);
        d.route[0] = {TrafficRouteEntry::kLaneChange, 1, 0, 1, 3};
        d.route[1] = {TrafficRouteEntry::kNextRoad, 0, 0, 2, 0};
        d.stopMarker = 7;
        S().TryLaneChange(2, Zone());
        if (!c.changes)
        {
            EXPECT_EQ(d.road, 0);
            EXPECT_EQ(d.route[0].kind, TrafficRouteEntry::kLaneChange) << "waits";
            continue;
        }
        // The link's segments 1 to 6 map onto 2 to 7, so segment 3 becomes 4 and the fraction 0.3
        // stays.
        EXPECT_EQ(d.road, 1);
        EXPECT_FLOAT_EQ(d.param, 4.3f);
        EXPECT_EQ(d.segment, 4);
        EXPECT_EQ(d.stopMarker, 255);
        EXPECT_EQ(d.laneLink[0], 0xFFFE);
        EXPECT_EQ(d.laneLink[1], 0xFFFE);
        EXPECT_EQ(d.stateFlags, TrafficDriver::kRoadChanged | TrafficDriver::kPlanRoute);
        // The used entry is gone, the next-road entry has moved up and the second place is empty,
        // so planning is wanted again.
        EXPECT_EQ(d.route[0].kind, TrafficRouteEntry::kNextRoad);
        EXPECT_EQ(d.route[1].kind, TrafficRouteEntry::kNone);
        // 15 is road 1's first point, 11, plus segment 4.
        EXPECT_EQ(d.recentPoints[d.NewestRecentSlot()], 15);
    }
}

// The driver stands in segment 3 and mode 6 is cruise. An entry for segment 4 waits, one for 3 is
// carried out and one for 2 or less is dropped. After a drop the second entry is looked at in the
// same call, and may itself be carried out or dropped.
TEST_F(TrafficRoutePlanTest, ALaneChangeWaitsForItsSegmentAndCruiseAndIsDroppedOnceMissed)
{
    struct Case
    {
        const char* name;
        uint8_t mode;
        uint8_t segment0;
        uint8_t kind1;
        uint8_t segment1;
        uint8_t road;
        uint8_t kindAfter;
    } cases[] = {
        {"due later", 6, 4, 0, 0, 0, 1},
        {"not in cruise", 5, 3, 0, 0, 0, 1},
        {"missed", 6, 2, 0, 0, 0, 0},
        {"missed, and the next one is due", 6, 1, 1, 3, 1, 0},
        {"missed, and the next one is missed too", 6, 1, 1, 2, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TrafficDriver& d = S().drivers[2];
        TrafficDriverStart start{};
        start.param = 3.3f;
        d.Init(start);
        d.controlMode = c.mode;
        d.route[0] = {TrafficRouteEntry::kLaneChange, 1, 0, 1, c.segment0};
        d.route[1] = {c.kind1, 1, 0, 1, c.segment1};
        S().TryLaneChange(2, Zone());
        EXPECT_EQ(d.road, c.road);
        EXPECT_EQ(d.route[0].kind, c.kindAfter);
    }
}

TEST_F(TrafficRoutePlanTest, FindOnRoadGivesTheLastDriverAtOrBeforeTheKey)
{
    EXPECT_EQ(S().FindOnRoad(0, 1, 3.0f), 0xFFFF) << "an empty road";
    EXPECT_EQ(S().FindOnRoad(1, 1, 3.0f), 0xFFFF) << "a zone without a slot";
    Place(40, 1, 9.0f);
    Place(12, 1, 5.0f);
    Place(8, 1, 2.0f);
    Place(3, 1, 5.0f);
    const struct
    {
        float key;
        uint16_t found;
    } cases[] = {{1.0f, 8}, {2.0f, 8}, {4.99f, 8}, {5.0f, 12}, {7.5f, 12}, {9.0f, 40}, {30.0f, 40}};
    for (const auto& c : cases)
        EXPECT_EQ(S().FindOnRoad(0, 1, c.key), c.found) << c.key;
}
} // namespace traffic_route_plan_test
