/*
 * Runs the traffic sensing on small hand-built road networks, from the single decisions up to a
 * pass over a range of drivers. One fixture feeds ready-made measurements to the control choice
 * and the overlap check, another searches for stop markers, and the third links vehicles into lane
 * lists to find leaders. The fixtures write straight into the traffic system's state, so data,
 * zone slots and lane heads must be set before a sensing call. Most tests walk through a table of
 * cases on that one state, and therefore reset what the previous case may have changed.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "traffic/traffic_data_test_support.h"
#include "traffic/traffic_test_support.h"

namespace traffic_sensing_test
{
// One zone of one 30 mph road.
class TrafficControlTest : public traffic_test::TrafficModuleFixture
{
protected:
    // The road's profile and a speed scale of 1 fix the desired speed. The personality of 0.4
    // shows up in the stop case, where the target lies 0.4 m short of the marker.
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        TrafficData* data = builder.Build(1);
        builder.SetProfiles({{6.0f, 30.0f}});
        builder.AddZone(0, 1, 0, 0);
        S().SetData(data);
        S().globalSpeedScale = 1.0f;
        S().drivers[kDriver].Init({});
        S().drivers[kDriver].personality = 0.4f;
        S().drivers[kLeader].Init({});
        S().sensing[kDriver] = {0xFFFF, 0xFF, 0, {FLT_MAX, FLT_MAX, FLT_MAX}};
    }
    TrafficDriver& D() { return S().drivers[kDriver]; }
    static constexpr uint32_t kDriver = 23;
    static constexpr uint16_t kLeader = 141;
    traffic_test::TrafficDataBuilder builder;
};

// Passes stop distance, gap and closing speed straight in, so that only the choice between the
// actions and the resulting targets are tested, not the search for markers or leaders.
TEST_F(TrafficControlTest, StopFollowOrCruiseByTheControllersActivations)
{
    // 30 mph is 13.41 m/s. The factor is written out here so that the expected value does not
    // depend on the constant used by the code under test.
    const float desired = 30.0f * 0.44704f;
    struct Case
    {
        const char* name;
        float stop;
        float gap;
        float closing;
        float speed;
        float leaderSpeed;
        // Mode 4 stops at the marker, 5 follows and 6 cruises.
        uint8_t mode;
        // For the leader pulling away, the slower speed is min(8, 11.5) = 8, above 0.65 x 10 =
        // 6.5, so 8 is the target. For the one 31 m on, 0.65 x 31 = 20.15 is cut to the road's
        // 13.41.
        float target;
        // The stop distance less its margin, the gap when following, and FLT_MAX when cruising.
        float distance;
    } cases[] = {
        // Stop activation 1.0; follow 1.0 is not above 1.05.
        {"a red marker 3 m on beats a leader 10 m on", 3.0f, 10.0f, 0.0f, 8.0f, 7.0f, 4, 0.0f, 3.0f - 0.4f},
        // Stop (5 - 30) / (3 - 30) = 0.926, best 0.976; follow 1.0.
        {"at 5 m the leader is followed", 5.0f, 10.0f, 0.0f, 8.0f, 7.0f, 5, 7.0f, 10.0f},
        {"follow: 0.65 x gap above both speeds", FLT_MAX, 14.0f, 0.5f, 8.0f, 7.0f, 5, 9.1f, 14.0f},
        {"follow: never above the road's speed", FLT_MAX, 14.0f, 0.5f, 20.0f, 19.0f, 5, desired, 14.0f},
        {"no stop point, no leader", FLT_MAX, FLT_MAX, FLT_MAX, 8.0f, 7.0f, 6, desired, FLT_MAX},
        // Gap 31: follow (31 - 35) / (15 - 35) = 0.2; cruise 0.2 is not above 0.25.
        {"a far leader, activation 0.2", FLT_MAX, 31.0f, 0.0f, 8.0f, 3.0f, 5, desired, 31.0f},
        // Gap 33: follow 0.1; cruise 0.2 beats 0.15.
        {"a farther leader: cruise", FLT_MAX, 33.0f, 0.0f, 8.0f, 3.0f, 6, desired, FLT_MAX},
        // Closing -3.5 m/s is half in the leaving set: follow min(1, 0.5).
        {"a leader pulling away: 0.5", FLT_MAX, 10.0f, -3.5f, 8.0f, 11.5f, 5, 8.0f, 10.0f},
        // Stop 28: (28 - 30) / (3 - 30) = 0.074; cruise 0.2 wins.
        {"a marker 28 m on", 28.0f, FLT_MAX, FLT_MAX, 8.0f, 7.0f, 6, desired, FLT_MAX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        D().speed = c.speed;
        S().drivers[kLeader].speed = c.leaderSpeed;
        // A gap of FLT_MAX goes with no leader, the same pairing SenseDriver produces.
        S().sensing[kDriver].leader = c.gap == FLT_MAX ? 0xFFFF : kLeader;
        // An arbitrary value that would reveal a write to the leader distance, which belongs to
        // FindLeader.
        S().sensing[kDriver].values[0] = 12.5f;
        S().ChooseControl(kDriver, c.stop, c.gap, c.closing);
        EXPECT_EQ(S().sensing[kDriver].mode, c.mode);
        EXPECT_FLOAT_EQ(S().sensing[kDriver].values[1], c.target);
        EXPECT_FLOAT_EQ(S().sensing[kDriver].values[2], c.distance);
        EXPECT_EQ(S().sensing[kDriver].values[0], 12.5f) << "the leader distance stays";
    }
}

// Places the two route frames apart along x and z, so the check has to use the full distance and
// not one axis. The last case puts a vehicle 0.1 m away without naming it as leader, which must
// not release the driver.
TEST_F(TrafficControlTest, ALeaderWithin2MetresGetsTheFollowerReleased)
{
    struct Case
    {
        const char* name;
        uint16_t leader;
        float dx;
        float dz;
        // By the squares, 1.9 m gives 3.61 and 2.1 m gives 4.41, on either side of the limit of 4.
        bool released;
    } cases[] = {
        {"1.9 m", kLeader, 1.9f, 0.0f, true},
        {"2.1 m", kLeader, 0.0f, 2.1f, false},
        {"1.2, 1.5: 1.92 m", kLeader, 1.2f, 1.5f, true},
        {"no leader", 0xFFFF, 0.1f, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set again for each case, because the check only adds the release bit and never takes it
        // away.
        D().releaseFlags = TrafficDriver::kActive;
        S().sensing[kDriver].leader = c.leader;
        S().motionStates[kDriver].rows[0] = {30.0f, 2.0f, -7.0f, 1.0f};
        S().motionStates[kLeader].rows[0] = {30.0f + c.dx, 2.0f, -7.0f + c.dz, 1.0f};
        S().CheckLeaderOverlap(kDriver);
        // 0x01 is the active flag set above; 0x04 is the release request added to it.
        EXPECT_EQ(D().releaseFlags, c.released ? 0x05 : 0x01);
    }
}
} // namespace traffic_sensing_test

namespace traffic_sensing_test
{
// Zone 0 in slot 3: road 0 of four 10 m segments runs into road 1; roads 1 and 2 have ten 10 m
// segments. Road 1's one stop marker is at 2.5 (25 m), road 2's at 5.5 (55 m).
class TrafficStopPointTest : public traffic_test::TrafficModuleFixture
{
protected:
    // Gives the three roads their own runs of running distances, 5 + 11 + 11 = 27 values, each
    // starting again at 0. Both markers show stop until a case changes that.
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        TrafficData* data = builder.Build(1);
        TrafficZone* zone = builder.AddZone(0, 3, 2, 0);
        auto* lengths = builder.Take<float>(27);
        for (uint32_t i = 0; i < 5; ++i)
            lengths[i] = 10.0f * float(i);
        for (uint32_t i = 0; i < 11; ++i)
            lengths[5 + i] = lengths[16 + i] = 10.0f * float(i);
        zone->lengths = lengths;
        auto* markers = const_cast<uint16_t*>(zone->markers.Get());
        // 0x0280 / 256 = 2.5 and 0x0580 / 256 = 5.5, in segments from the start of the road.
        markers[0] = 0x0280;
        markers[1] = 0x0580;
        TrafficRoad* roads = builder.Roads(zone);
        roads[0] = {};
        roads[0].pointCount = 5;
        roads[0].length = 40.0f;
        for (uint32_t r = 1; r < 3; ++r)
        {
            // Where the road's distances begin in the shared array: after the 5 of road 0, and
            // after the 11 more of road 1.
            roads[r].firstPoint = r == 1 ? 5 : 16;
            // A road has one point more than it has segments.
            roads[r].pointCount = 11;
            roads[r].length = 100.0f;
            roads[r].firstMarker = uint8_t(r - 1);
            roads[r].markerCount = 1;
        }
        S().SetData(data);
        // The zone number and its slot differ on purpose of the setup's indexing: stop flags are
        // found through zoneToSlot, so the flags go into slot 3 and not into slot 0.
        S().zoneToSlot[0] = 3;
        S().zoneSlots[3].stopFlag[0] = 1;
        S().zoneSlots[3].stopFlag[1] = 1;
    }
    TrafficDriver& Driver(uint8_t road, float param, uint8_t nextKind)
    {
        TrafficDriverStart start{};
        start.road = road;
        start.param = param;
        TrafficDriver& d = S().drivers[kDriver];
        // The cases rely on Init to start the driver afresh; a marker stored for the previous case
        // would otherwise still be taken as the next one.
        d.Init(start);
        // A lane change comes first in the route, so the search has to pass over it to reach the
        // entry for the next road.
        d.route[0] = {TrafficRouteEntry::kLaneChange, 1, 0, 2, 3};
        // Kind 2 is a next-road entry leading to road 1, while 0 ends the route there.
        d.route[1] = {nextKind, 0, 0, 1, 0};
        return d;
    }
    // Hands over the road the driver is on, as SenseDriver does.
    bool Find(float& distance)
    {
        const TrafficZone& zone = *S().GetData()->GetZone(0);
        return S().FindStopPoint(kDriver, zone, zone.roads.Get()[S().drivers[kDriver].road], distance);
    }
    static constexpr uint32_t kDriver = 77;
    traffic_test::TrafficDataBuilder builder;
};

// With 10 m segments a parameter of 1.6 is 16 m, so the marker at 55 m is 39 m on; at 1.4 it is 41
// m on and beyond the limit. On road 0, 2.6 leaves 14 m to the road's end.
TEST_F(TrafficStopPointTest, AMarkerShowingStopCountsWithin40Metres)
{
    struct Case
    {
        const char* name;
        uint8_t road;
        float param;
        uint8_t nextKind;
        uint8_t flag;
        bool found;
        float distance;
    } cases[] = {
        {"39 m on the same road", 2, 1.6f, 0, 1, true, 39.0f},
        {"41 m on the same road", 2, 1.4f, 0, 1, false, 0.0f},
        {"showing go", 2, 1.6f, 0, 0, false, 0.0f},
        {"14 m left, then 25 m on the next road", 0, 2.6f, 2, 1, true, 39.0f},
        {"16 m left, then 25 m", 0, 2.4f, 2, 1, false, 0.0f},
        {"the next road's marker showing go", 0, 2.6f, 2, 0, false, 0.0f},
        {"no next road planned", 0, 2.6f, 0, 1, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Driver(c.road, c.param, c.nextKind);
        // Sets the flag of the one marker the case can meet: marker 1 on road 2, or marker 0 on
        // road 1 for a driver coming from road 0.
        S().zoneSlots[3].stopFlag[c.road == 2 ? 1 : 0] = c.flag;
        // A distance the search could not return, so the check below shows that a failed search
        // wrote nothing.
        float distance = -1.0f;
        EXPECT_EQ(Find(distance), c.found);
        if (c.found)
        {
            EXPECT_NEAR(distance, c.distance, 1e-4f);
        }
        else
        {
            EXPECT_EQ(distance, -1.0f);
        }
    }
}

// Calls the search twice for the same driver, first before the marker and then past it, to see the
// stored marker replaced.
TEST_F(TrafficStopPointTest, TheMarkerIsLookedUpAgainOncePassed)
{
    TrafficDriver& d = Driver(2, 1.6f, 0);
    float distance = 0.0f;
    EXPECT_TRUE(Find(distance));
    EXPECT_EQ(d.stopMarker, 1);
    EXPECT_FLOAT_EQ(d.stopMarkerParam, 5.5f);
    d.param = 5.6f;
    // The segment has to move along with the parameter, since the distance is worked out from
    // both.
    d.segment = 5;
    // At 56 m there are 44 m of road left, so the next road is out of the look-ahead as well.
    EXPECT_FALSE(Find(distance));
    EXPECT_EQ(d.stopMarker, 255) << "none left on the road";
    // With FLT_MAX stored, further calls on this road would not look for a marker again.
    EXPECT_EQ(d.stopMarkerParam, FLT_MAX);
}
} // namespace traffic_sensing_test

namespace traffic_sensing_test
{
// Zone 0 in slot 5, 10 m segments: roads 0 (40 m) and 3 (40 m) both run into road 1 (100 m),
// which runs into road 2 (100 m).
class TrafficLeaderTest : public traffic_test::TrafficModuleFixture
{
protected:
    // Builds the roads with their links in both directions: successors lead the search ahead, and
    // predecessors let it find the vehicles merging in.
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        TrafficData* data = builder.Build(1);
        builder.SetProfiles({{6.0f, 30.0f}});
        TrafficZone* zone = builder.AddZone(0, 4, 0, 0);
        // Room for the points of the four roads: 5 + 11 + 11 + 5 = 32.
        auto* lengths = builder.Take<float>(32);
        const uint8_t counts[4] = {5, 11, 11, 5};
        TrafficRoad* roads = builder.Roads(zone);
        uint32_t first = 0;
        for (uint32_t r = 0; r < 4; ++r)
        {
            roads[r].firstPoint = first;
            roads[r].pointCount = counts[r];
            roads[r].length = 10.0f * float(counts[r] - 1);
            for (uint32_t i = 0; i < counts[r]; ++i)
                lengths[first + i] = 10.0f * float(i);
            first += counts[r];
            for (uint32_t k = 0; k < 3; ++k)
            {
                // Unused links must say kNoRoad, because 0 would name road 0 of the zone.
                roads[r].successorRoads[k] = roads[r].predecessorRoads[k] = TrafficRoad::kNoRoad;
                roads[r].successorZones[k] = roads[r].predecessorZones[k] = 0xFFFF;
            }
        }
        zone->lengths = lengths;
        roads[0].successorRoads[0] = roads[3].successorRoads[0] = 1;
        roads[0].successorZones[0] = roads[3].successorZones[0] = 0;
        roads[1].successorRoads[0] = 2;
        roads[1].successorZones[0] = 0;
        // Road 1 lists both roads running into it, so a driver on road 0 finds its own road among
        // the predecessors and must leave it out.
        roads[1].predecessorRoads[0] = 0;
        roads[1].predecessorRoads[1] = 3;
        roads[1].predecessorZones[0] = roads[1].predecessorZones[1] = 0;
        S().SetData(data);
        S().zoneToSlot[0] = 5;
        // 0xFFFF marks an empty lane; a head of 0 would stand for driver 0.
        for (uint16_t& head : S().zoneSlots[5].laneHead)
            head = 0xFFFF;
        S().globalSpeedScale = 1.0f;
    }
    // Puts a vehicle on a road of zone 0 and links it into that road's lane list, through which
    // FindLeader finds the others.
    TrafficDriver& Place(uint32_t i, uint8_t road, float param, float speed)
    {
        TrafficDriverStart start{};
        start.road = road;
        start.param = param;
        TrafficDriver& d = S().drivers[i];
        d.Init(start);
        // Set after Init, so that the case's speed is the one that counts.
        d.speed = speed;
        S().InsertInLaneList(i, 0, road, param);
        return d;
    }
    static constexpr uint32_t kDriver = 10;
    static constexpr uint16_t kOther = 133;
    traffic_test::TrafficDataBuilder builder;
};

// Covers the same road, the next two and a road merging in, together with the limits of range,
// merge distance and stopped speed.
TEST_F(TrafficLeaderTest, LeadersAlongTheRoadsAheadAndOnRoadsMergingIn)
{
    struct Case
    {
        const char* name;
        float param;
        float speed;
        uint8_t otherRoad;
        float otherParam;
        uint8_t otherMode;
        float otherSpeed;
        uint16_t leader;
        // On the next road it is 20 m left + 30 m - 1 m = 49 m; on the one after, 5 + 100 + 10 - 1
        // = 114 m, inside the 120 m range at 40 m/s. Without a leader the range comes back, 37.5 m
        // at these low speeds.
        float distance;
    } cases[] = {
        // Distances run to the other's position plus its rear offset of -1 m.
        {"on the same road", 1.0f, 20.0f, 0, 3.0f, 6, 8.0f, kOther, 19.0f},
        {"on the next road", 2.0f, 20.0f, 1, 3.0f, 6, 8.0f, kOther, 49.0f},
        {"39 m at 20 m/s: within 60 m", 2.0f, 20.0f, 1, 2.0f, 6, 8.0f, kOther, 39.0f},
        {"39 m at 5 m/s: beyond 37.5 m", 2.0f, 5.0f, 1, 2.0f, 6, 8.0f, 0xFFFF, 37.5f},
        {"on the road after the next", 3.5f, 40.0f, 2, 1.0f, 6, 8.0f, kOther, 114.0f},
        {"merging 5 m from the end", 3.0f, 10.0f, 3, 3.5f, 6, 8.0f, kOther, 4.0f},
        {"merging, stopped at its marker", 3.0f, 10.0f, 3, 3.5f, 4, 3.0f, 0xFFFF, 37.5f},
        {"merging, at its marker at 6 m/s", 3.0f, 10.0f, 3, 3.5f, 4, 6.0f, kOther, 4.0f},
        {"merging roads unwatched 16 m from the end", 2.4f, 10.0f, 3, 3.5f, 6, 8.0f, 0xFFFF, 37.5f},
        {"merging, still farther from its end", 3.0f, 10.0f, 3, 0.5f, 6, 8.0f, 0xFFFF, 37.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Empties the lanes before the two vehicles are linked in again, as the heads still name
        // those of the previous case.
        for (uint16_t& head : S().zoneSlots[5].laneHead)
            head = 0xFFFF;
        Place(kDriver, 0, c.param, c.speed);
        Place(kOther, c.otherRoad, c.otherParam, c.otherSpeed).controlMode = c.otherMode;
        // The same formula as in SenseDriver, so the cases meet the ranges used in normal sensing.
        const float range = std::max(2.0f * c.speed, 25.0f) * 1.5f;
        float distance = 0.0f;
        EXPECT_EQ(S().FindLeader(kDriver, range, distance), c.leader);
        EXPECT_NEAR(distance, c.distance, 1e-4f);
    }
}

// Runs the whole of SenseDriver, so leader search, gap and control choice are checked together.
// The roads have no stop markers, which leaves following and cruising to choose from.
TEST_F(TrafficLeaderTest, TheGapToTheLeaderKeepsTheOffsetAndTheMargins)
{
    TrafficDriver& d = Place(kDriver, 0, 1.0f, 20.0f);
    d.personality = 0.5f;
    Place(kOther, 0, 3.0f, 12.0f);
    S().SenseDriver(kDriver);
    // 19 - 1 - 3 - 3 x 0.5 = 13.5.
    EXPECT_EQ(S().sensing[kDriver].leader, kOther);
    EXPECT_FLOAT_EQ(S().sensing[kDriver].values[0], 19.0f);
    EXPECT_EQ(S().sensing[kDriver].mode, 5);
    EXPECT_FLOAT_EQ(S().sensing[kDriver].values[2], 13.5f);
    // 0.65 x 13.5 is 8.775, so the leader's speed of 12 sets the target; the road's 13.41 does not
    // cut it.
    EXPECT_FLOAT_EQ(S().sensing[kDriver].values[1], 12.0f) << "min(v, leader) = 12 above 0.65 x 13.5";

    // The second arrangement puts the leader 2 m ahead, 1 m to its rear. 1 - 1 - 3 - 1.5 = -4.5,
    // which must come out as 0.
    for (uint16_t& head : S().zoneSlots[5].laneHead)
        head = 0xFFFF;
    Place(kDriver, 0, 1.0f, 20.0f).personality = 0.5f;
    Place(kOther, 0, 1.2f, 12.0f);
    S().SenseDriver(kDriver);
    EXPECT_FLOAT_EQ(S().sensing[kDriver].values[2], 0.0f) << "1 m on: no gap";
}
} // namespace traffic_sensing_test

namespace traffic_sensing_test
{
// Calls the full pass on part of the drivers and checks who was sensed, who was merely cleared and
// who was left alone.
TEST_F(TrafficLeaderTest, ARangeOfDriversSensesAndTheNextCallStartsAtItsEnd)
{
    for (uint32_t i = 0; i < 200; ++i)
    {
        S().drivers[i].releaseFlags = 0;
        S().drivers[i].stateFlags = 0;
        // Stale results that differ from the cleared state in leader, mode and values, so clearing
        // and leaving alone can be told apart.
        S().sensing[i] = {4, 6, 0, {1.0f, 2.0f, 3.0f}};
    }
    // Clearing the state flags takes the vehicle out of the newly listed state, in which it would
    // be skipped.
    Place(52, 0, 1.0f, 20.0f).stateFlags = 0;
    Place(53, 0, 1.9f, 20.0f).stateFlags = 0;
    S().motionStates[52].rows[0] = {10.0f, 0.0f, 0.0f, 1.0f};
    // The positions are set apart from the lane parameters: along the road the rear of 53 is 8 m
    // ahead, yet the route frames are 1.5 m apart, and the overlap check goes by these.
    S().motionStates[53].rows[0] = {11.5f, 0.0f, 0.0f, 1.0f};
    // This one keeps the state flags that Init gave it; the pass is expected to clear its results
    // and not to sense it.
    Place(60, 1, 5.0f, 20.0f);
    S().SenseDrivers(50, 100);
    EXPECT_EQ(S().sensingProgress, 100u);
    EXPECT_EQ(S().sensing[52].leader, 53);
    EXPECT_EQ(S().sensing[52].mode, 5);
    EXPECT_NE(S().drivers[52].releaseFlags & TrafficDriver::kReleaseRequested, 0) << "1.5 m from its leader";
    // Vehicle 53 has 21 m of road left and 60 has its rear 49 m into the next road, so they are 70
    // m apart, outside the range of 60 m.
    EXPECT_EQ(S().sensing[53].leader, 0xFFFF);
    EXPECT_EQ(S().sensing[53].mode, 6);
    struct
    {
        uint32_t driver;
        uint8_t mode;
    } emptied[] = {{50, 0xFF}, {60, 0xFF}, {99, 0xFF}, {49, 6}, {100, 6}};
    // 50 and 99 are inactive drivers at the two ends of the range and are cleared; 49 and 100 lie
    // just outside it and keep their old mode.
    for (const auto& c : emptied)
    {
        EXPECT_EQ(S().sensing[c.driver].mode, c.mode) << c.driver;
        if (c.mode == 0xFF)
        {
            EXPECT_EQ(S().sensing[c.driver].leader, 0xFFFF) << c.driver;
            EXPECT_EQ(S().sensing[c.driver].values[1], FLT_MAX) << c.driver;
        }
    }
    // No driver in this range is active, but the progress still moves on to its end.
    S().SenseDrivers(150, 200);
    EXPECT_EQ(S().sensingProgress, 200u);
}
} // namespace traffic_sensing_test
