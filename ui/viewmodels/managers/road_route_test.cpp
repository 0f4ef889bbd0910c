/*
 * Steps a RoadRoute by calling Update by hand and checks what it asks for, stores and returns. A
 * route goes from idle (0) through running (2) and finishing (3) to done (4). While it runs it
 * posts one leg at a time between neighbouring waypoints; RouteWorld records the request, and the
 * test answers by writing into route.Leg before the next Update. Finishing then completes the
 * joined road list from the road data that RoadMapBuilder makes. The last tests call the static
 * FindNearestRoad and FindPath directly on such data.
 */
#include "ui/viewmodels/managers/road_route.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "ui/viewmodels/managers/road_route_test_support.h"

namespace
{
using KoMathVPU::Vector4;
using route_test::RouteWorld;

// Copies just the first RoadCount entries, so whatever lies behind the count in the fixed array
// does not affect a comparison.
std::vector<uint32_t> RoadsOf(const RoadRoute& r)
{
    return std::vector<uint32_t>(r.Roads, r.Roads + r.RoadCount);
}

// An empty vector stands for "no path": a path that was found holds at least the road it starts
// from.
std::vector<uint32_t> PathOf(const RoadPath& p)
{
    return std::vector<uint32_t>(p.roads, p.roads + p.count);
}

// Nodes 0..6 along +x, 100 apart; lanes 11 (sections at nodes 2 and 3) and 12 (node 4, 5).
class RoadRouteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        route_test::LineGraph g;
        for (int i = 0; i < 7; ++i)
            g.nodes.push_back({float(i) * 100.0f, 2.0f, 5.0f, 0.0f});
        // Delivered legs name these entries by position: section 0 is lane 11 at node 2, section 3
        // is lane 12 at node 5.
        g.sections = {{11, 2}, {11, 3}, {12, 4}, {12, 5}};
        world.graph = g.Build(memory);
        route.Init(nullptr);
    }

    // Waypoints lie 200 apart in x, so waypoint i sits at the x of node 2 * i, and i is also its
    // z. An ASSERT in a helper leaves only the helper, so a refused waypoint fails the test but
    // the caller's next lines still run.
    void AddWaypoints(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_NE(route.AddWaypoint(100u + uint32_t(i), {float(i) * 200.0f, 1.0f, float(i), 1.0f}), nullptr);
    }

    // Declared first so that it is destroyed last: the graph and road map that world points to
    // live in this block, and route is gone before either of them.
    route_test::LowMemory memory;
    RouteWorld world;
    RoadRoute route;
};

// Sets the fields to values other than their idle ones first, so that a field Reset forgets shows
// up. No Update runs between Start and Reset, so no leg is out and the leg is cleared at once
// rather than drained.
TEST_F(RoadRouteTest, ResetLeavesAnIdleRouteWithNoLegAndNoRoads)
{
    AddWaypoints(3);
    route.Start();
    route.AppendRoad(5);
    route.Length = 3.0f;
    route.HasStart = 1;
    route.StartLinked = route.EndLinked = 1;
    route.StartPosition = {1.0f, 2.0f, 3.0f, 4.0f};
    route.EndPosition = {5.0f, 6.0f, 7.0f, 8.0f};
    route.Leg.route.currentNode = 7;
    route.Reset();
    EXPECT_EQ(route.State, 0);
    EXPECT_EQ(route.LegIndex, -1);
    EXPECT_EQ(route.waypointCount, 0);
    EXPECT_EQ(route.Leg.status.state, 0u);
    // The node fields are compared as 16 bits: 0xFFFF is the "no node" mark, which a signed field
    // would hold as -1.
    EXPECT_EQ(uint16_t(route.Leg.route.currentNode), 0xFFFFu);
    EXPECT_EQ(uint16_t(route.Leg.route.goalNode), 0xFFFFu);
    EXPECT_EQ(route.RoadCount, 0u);
    EXPECT_EQ(route.Length, 0.0f);
    EXPECT_EQ(route.HasStart, 0);
    EXPECT_EQ(route.StartLinked, 0);
    EXPECT_EQ(route.EndLinked, 0);
    for (const Vector4& p : {route.StartPosition, route.EndPosition})
    {
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_EQ(p.w, 0.0f);
    }
    EXPECT_FALSE(route.IsDone());
}

TEST_F(RoadRouteTest, WaypointsKeepTheirOrderAndTheNinthIsRefused)
{
    AddWaypoints(8);
    EXPECT_EQ(route.AddWaypoint(999, {1.0f, 1.0f, 1.0f, 1.0f}), nullptr);
    EXPECT_EQ(route.waypointCount, 8);
    EXPECT_EQ(route.waypoints[3].id, 103u);
    EXPECT_EQ(route.waypoints[3].x, 600.0f);
    EXPECT_EQ(route.waypoints[3].y, 1.0f);
    EXPECT_EQ(route.waypoints[3].z, 3.0f);
    // FLT_MAX is the distance a new waypoint starts with, before anything has measured it.
    EXPECT_EQ(route.waypoints[7].distance, FLT_MAX);
}

// LegIndex is the number of the waypoint a leg leads to, so Start sets it to 1. With one waypoint
// that already equals the count, and the route passes to finishing without posting anything.
TEST_F(RoadRouteTest, OneWaypointRequestsNoLegAndEndsWithNoRoads)
{
    AddWaypoints(1);
    route.Start();
    EXPECT_EQ(route.State, 2);
    EXPECT_EQ(route.LegIndex, 1);
    route.Update();
    EXPECT_EQ(route.State, 3) << "no leg to run";
    route.Update();
    EXPECT_TRUE(route.IsDone());
    EXPECT_TRUE(route.IsComplete());
    EXPECT_TRUE(world.posted.empty());
    EXPECT_EQ(route.RoadCount, 0u);
}

TEST_F(RoadRouteTest, LegsAreRequestedOneAtATimeAndTheirRoadsJoinedOnce)
{
    AddWaypoints(3);
    // Enters through the requested state instead of calling Start, to see that Update itself
    // empties the road list and HasStart before the search begins.
    route.State = RoadRouteBase::kStartRequested;
    route.AppendRoad(77);
    route.HasStart = 1;
    route.Update();
    EXPECT_EQ(route.State, 2);
    EXPECT_EQ(route.RoadCount, 0u) << "the search begins empty";
    EXPECT_EQ(route.HasStart, 0);
    EXPECT_TRUE(world.posted.empty());
    // Start was not called here, so the first leg's target, waypoint 1, is set by hand.
    route.LegIndex = 1;

    route.Update();
    ASSERT_EQ(world.posted.size(), 1u);
    EXPECT_EQ(world.posted[0].from[0], 0.0f);
    EXPECT_EQ(world.posted[0].to[0], 200.0f);
    EXPECT_EQ(world.posted[0].to[2], 1.0f);
    EXPECT_EQ(world.posted[0].result, &route.Leg);
    EXPECT_EQ(route.Leg.status.state, 1u);
    // The leg is still pending, so this Update must leave the inbox alone; a second post would
    // have two answers written into the same Leg.
    route.Update();
    EXPECT_EQ(world.posted.size(), 1u) << "one leg in flight";

    // Two path entries on lane 11 give one road.
    RouteWorld::Deliver(route.Leg, 1, {0, 1}, 3);
    // The leg ran from node 1 (x 100) to node 3 (x 300): that gives the start, the end and a
    // length of 200. Both sections name lane 11, so one road is stored.
    route.Update();
    EXPECT_EQ(route.LegIndex, 2);
    EXPECT_EQ(route.State, 2);
    EXPECT_EQ(route.Leg.status.state, 0u);
    EXPECT_EQ(uint16_t(route.Leg.route.goalNode), 0xFFFFu) << "the leg is cleared";
    EXPECT_EQ(RoadsOf(route), (std::vector<uint32_t>{11}));
    EXPECT_EQ(route.HasStart, 1);
    EXPECT_EQ(route.StartPosition.x, 100.0f);
    EXPECT_EQ(route.StartPosition.y, 2.0f);
    EXPECT_EQ(route.StartPosition.z, 5.0f);
    EXPECT_EQ(route.EndPosition.x, 300.0f);
    EXPECT_NEAR(route.Length, 200.0f, 1e-3f);
    EXPECT_EQ(world.posted.size(), 1u) << "not in the frame the leg arrived";

    route.Update();
    ASSERT_EQ(world.posted.size(), 2u);
    EXPECT_EQ(world.posted[1].from[0], 200.0f);
    EXPECT_EQ(world.posted[1].to[0], 400.0f);
    // The second leg starts on lane 11 again: it is not repeated.
    RouteWorld::Deliver(route.Leg, 3, {1, 2, 3}, 5);
    // Sections 1, 2 and 3 are lanes 11, 12 and 12. Lane 11 is already the last road stored, so
    // only 12 is added. Nodes 3 to 5 add 200 to the length, and LegIndex reaches the waypoint
    // count of 3, which ends the search.
    route.Update();
    EXPECT_EQ(route.State, 3) << "all legs done: finishing in the same frame";
    EXPECT_EQ(route.LegIndex, 3);
    EXPECT_EQ(RoadsOf(route), (std::vector<uint32_t>{11, 12}));
    EXPECT_EQ(route.StartPosition.x, 100.0f) << "the start comes from the first leg only";
    EXPECT_EQ(route.EndPosition.x, 500.0f) << "the end from the last";
    EXPECT_NEAR(route.Length, 400.0f, 1e-3f);
    EXPECT_EQ(world.posted.size(), 2u);
}

// The request holds a pointer to route.Leg, so a reset cannot take the leg back. legDraining marks
// that the next answer belongs to the old route and has to be dropped before Leg can be used for a
// new request.
TEST_F(RoadRouteTest, ARestartWhileALegIsOutWaitsForItsAnswerAndThrowsItAway)
{
    AddWaypoints(3);
    route.Start();
    route.Update();
    ASSERT_EQ(world.posted.size(), 1u);
    ASSERT_EQ(route.Leg.status.state, 1u);

    // Measured again from new waypoints while the first leg is still out.
    route.Reset();
    EXPECT_EQ(route.State, RoadRouteBase::kIdle);
    EXPECT_EQ(route.LegIndex, -1);
    EXPECT_EQ(route.legDraining, 1);
    ASSERT_NE(route.AddWaypoint(300, {600.0f, 1.0f, 3.0f, 1.0f}), nullptr);
    ASSERT_NE(route.AddWaypoint(301, {1000.0f, 1.0f, 4.0f, 1.0f}), nullptr);
    route.Start();
    route.Update();
    // Two updates with the old answer still out: the new route is started but has to hold its
    // first request back.
    route.Update();
    EXPECT_EQ(world.posted.size(), 1u) << "no new leg while the old answer is out";

    // The old answer (lanes 11, 12) arrives and is not taken as the new route's first leg.
    RouteWorld::Deliver(route.Leg, 3, {1, 2, 3}, 5);
    route.Update();
    EXPECT_EQ(route.legDraining, 0);
    EXPECT_EQ(route.RoadCount, 0u);
    ASSERT_EQ(world.posted.size(), 2u) << "the new leg goes in the frame the old answer is dropped";
    EXPECT_EQ(world.posted[1].from[0], 600.0f);
    EXPECT_EQ(world.posted[1].to[0], 1000.0f);
    RouteWorld::Deliver(route.Leg, 1, {0, 1}, 3);
    // Two waypoints make a single leg, so this one answer takes the route straight to finishing.
    route.Update();
    EXPECT_EQ(route.State, 3);
    EXPECT_EQ(RoadsOf(route), (std::vector<uint32_t>{11}));
    EXPECT_EQ(route.StartPosition.x, 100.0f);
    EXPECT_NEAR(route.Length, 200.0f, 1e-3f) << "the old leg's 200 m are not in it";

    // With nothing out, a reset clears at once.
    route.Reset();
    EXPECT_EQ(route.legDraining, 0);
    EXPECT_EQ(route.Leg.status.state, 0u);
}

TEST_F(RoadRouteTest, AStateAboveDoneFallsBackToIdle)
{
    // The negative state matters as much as the large ones: a value outside the known range in
    // either direction has to end up idle.
    for (int32_t state : {5, 9, -1})
    {
        route.State = state;
        route.Update();
        EXPECT_EQ(route.State, 0) << state;
    }
    route.Update();
    EXPECT_EQ(route.State, 0);
    EXPECT_TRUE(world.posted.empty());
}

// The roads are numbered 1 to 128, so Roads[127] still holding 128 shows that the refused road did
// not overwrite the last slot.
TEST_F(RoadRouteTest, TheRoadListRefusesItsHundredAndTwentyNinthRoad)
{
    for (uint32_t i = 0; i < 128; ++i)
        EXPECT_TRUE(route.AppendRoad(i + 1));
    EXPECT_FALSE(route.AppendRoad(500));
    EXPECT_EQ(route.RoadCount, 128u);
    EXPECT_EQ(route.Roads[127], 128u);
}

TEST_F(RoadRouteTest, AChallengesCheckpointsBecomeWaypointsWhenItListsTwo)
{
    // Trigger 32 is missing on purpose. The challenge number 5 is arbitrary but must not be 0, for
    // which the fixture lists no checkpoints.
    world.triggers = {{31, {1.0f, 2.0f, 3.0f, 1.0f}}, {33, {7.0f, 8.0f, 9.0f, 1.0f}}};
    world.checkpoints = {31};
    EXPECT_FALSE(route.AddWaypointsFromChallenge(5)) << "one checkpoint is no route";
    EXPECT_EQ(route.waypointCount, 0);
    world.checkpoints = {31, 32, 33};
    EXPECT_TRUE(route.AddWaypointsFromChallenge(5));
    ASSERT_EQ(route.waypointCount, 2) << "the unknown trigger 32 is left out";
    EXPECT_EQ(route.waypoints[0].id, 31u);
    EXPECT_EQ(route.waypoints[0].z, 3.0f);
    EXPECT_EQ(route.waypoints[1].id, 33u);
    EXPECT_EQ(route.waypoints[1].x, 7.0f);
    EXPECT_EQ(route.waypoints[1].distance, FLT_MAX);
}

// Roads in a chain 10 -> 11 -> 12, each a straight piece between the graph's nodes.
class RoadRouteFinishTest : public RoadRouteTest
{
protected:
    void BuildChain()
    {
        // Each road starts where the one before it ends (x 100, then 300), so a position at a
        // joint is equally near to two roads; the tests pick positions off the joints.
        const uint32_t a = map.Add(10, {{-100.0f, 2.0f, 5.0f, 0.0f}, {100.0f, 2.0f, 5.0f, 0.0f}});
        const uint32_t b = map.Add(11, {{100.0f, 2.0f, 5.0f, 0.0f}, {300.0f, 2.0f, 5.0f, 0.0f}});
        const uint32_t c = map.Add(12, {{300.0f, 2.0f, 5.0f, 0.0f}, {500.0f, 2.0f, 5.0f, 0.0f}});
        map.Join(a, b);
        map.Join(b, c);
    }
    route_test::RoadMapBuilder map;
};

TEST_F(RoadRouteFinishTest, FinishWaitsForTheRoadDataAndAddsTheStartRoad)
{
    BuildChain();
    route.AppendRoad(11);
    route.AppendRoad(12);
    // The nearest road point is road 10's first one, at x -100 and 10 away. The legs did not list
    // road 10, so finishing has to put it in front.
    route.StartPosition = {-90.0f, 2.0f, 5.0f, 0.0f};
    route.EndPosition = {500.0f, 2.0f, 5.0f, 0.0f};
    route.State = RoadRouteBase::kFinishing;
    // Without road data Finish cannot complete, and the state stays at finishing so that a later
    // Update tries again.
    route.Update();
    EXPECT_EQ(route.State, 3) << "no road data yet: asked again";
    world.roadMap = map.Build(memory);
    route.Update();
    EXPECT_EQ(route.State, 4);
    EXPECT_EQ(RoadsOf(route), (std::vector<uint32_t>{10, 11, 12}));
    EXPECT_EQ(route.StartLinked, 0) << "road 10's first list is empty";
    EXPECT_EQ(route.EndLinked, 0) << "road 12's second list is empty";
}

// world.roadMap stays null here. One road has no gap to bridge, so Finish must succeed without
// asking for the data, or such a route would wait for it.
TEST_F(RoadRouteFinishTest, FewerThanTwoRoadsFinishAtOnceEvenWithoutRoadData)
{
    route.AppendRoad(11);
    EXPECT_TRUE(route.Finish());
    EXPECT_EQ(RoadsOf(route), (std::vector<uint32_t>{11}));
}

TEST_F(RoadRouteFinishTest, GapsAreBridgedAndTheEndsLinksRead)
{
    // 20 -> 21 -> 22 -> 23 with the route's legs giving only 20 and 23; 21 also leads to 23's
    // first list so the end's link test has something to find.
    const uint32_t a = map.Add(20, {{0.0f, 0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f, 0.0f}});
    const uint32_t b = map.Add(21, {{10.0f, 0.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f, 0.0f}});
    const uint32_t c = map.Add(22, {{20.0f, 0.0f, 0.0f, 0.0f}, {30.0f, 0.0f, 0.0f, 0.0f}});
    const uint32_t d = map.Add(23, {{30.0f, 0.0f, 0.0f, 0.0f}, {40.0f, 0.0f, 0.0f, 0.0f}});
    map.Join(a, b);
    map.Join(b, c);
    map.Join(c, d);
    map.roads[a].first.push_back(b);  // 20's first list holds 21: the start is linked
    map.roads[d].second.push_back(c); // 23's second list holds 22: the end is linked
    world.roadMap = map.Build(memory);
    // Only records 0 and 3 go in. The path between them comes back as records 0, 1 and 2, which
    // puts roads 21 and 22 in the gap.
    route.AppendRoad(20);
    route.AppendRoad(23);
    // The road manager knows both ends.
    route.StartPosition = {1.0f, 0.0f, 0.0f, 0.0f};
    route.EndPosition = {39.0f, 0.0f, 0.0f, 0.0f};
    // The manager link answers for exactly these positions, so both ends are known by road id.
    world.managerRoads = {{route.StartPosition, 20}, {route.EndPosition, 23}};
    EXPECT_TRUE(route.Finish());
    EXPECT_EQ(RoadsOf(route), (std::vector<uint32_t>{20, 21, 22, 23}));
    // The link tests look at the neighbours in the bridged list: road 20's first list is searched
    // for 21, the next road, and road 23's second list for 22, the one before it.
    EXPECT_EQ(route.StartLinked, 1);
    EXPECT_EQ(route.EndLinked, 1);
}

// Nothing is joined, so no path exists between 30 and 31, and 99 has no record to search from.
// Finish still reports success and leaves the list and its order alone.
TEST_F(RoadRouteFinishTest, AGapThatCannotBeBridgedLeavesBothRoads)
{
    map.Add(30, {{0.0f, 0.0f, 0.0f, 0.0f}});
    map.Add(31, {{50.0f, 0.0f, 0.0f, 0.0f}});
    world.roadMap = map.Build(memory);
    route.AppendRoad(30);
    route.AppendRoad(31);
    route.AppendRoad(99); // not in the road data
    route.StartPosition = {0.0f, 0.0f, 0.0f, 0.0f};
    route.EndPosition = {50.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(route.Finish());
    EXPECT_EQ(RoadsOf(route), (std::vector<uint32_t>{30, 31, 99}));
}

TEST_F(RoadRouteFinishTest, TheEndRoadIsAppendedWhenTheLegsMissedIt)
{
    BuildChain();
    world.roadMap = map.Build(memory);
    route.AppendRoad(10);
    route.AppendRoad(11);
    route.StartPosition = {-100.0f, 2.0f, 5.0f, 0.0f};
    // Road 12's last point, at x 500, is 1 away, while road 11 ends at x 300. Road 12 is therefore
    // the end road although no leg listed it.
    route.EndPosition = {499.0f, 2.0f, 5.0f, 0.0f};
    EXPECT_TRUE(route.Finish());
    EXPECT_EQ(RoadsOf(route), (std::vector<uint32_t>{10, 11, 12})) << "a direct link adds nothing but the end";
}

// Road 41 has no points and must be passed over. Road 40 has a point at the same place as road 45
// and comes earlier, so only its kNotScanned flag keeps it from winning the last case.
TEST_F(RoadRouteFinishTest, TheNearestRoadScanSkipsLeftOutRoadsAndTakesTheFirstOnTies)
{
    map.Add(40, {{0.0f, 0.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f, 0.0f}}, 0, RoadRoute::kNotScanned);
    map.Add(41, {});
    map.Add(42, {{9.0f, 0.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 0.0f, 0.0f}});
    map.Add(43, {{200.0f, 0.0f, 0.0f, 0.0f}, {11.0f, 0.0f, 0.0f, 0.0f}});
    map.Add(44, {{10.0f, 0.0f, 50.0f, 0.0f}, {10.0f, 0.0f, 0.5f, 0.0f}});
    map.Add(45, {{0.0f, 0.0f, 0.0f, 0.0f}, {50.0f, 0.0f, 0.0f, 0.0f}}, 0, 1); // bit 0 only: scanned
    const RoadMapData* data = map.Build(memory);
    struct Case
    {
        Vector4 position;
        uint32_t road;
    };
    // Squared distances in x and z decide these. In the second case roads 42 and 43 both give 1 +
    // 400 = 401, road 44 gives 20.5 squared, about 420, and road 45 gives 100 + 400 = 500.
    const Case cases[] = {
        {{10.0f, 0.0f, 0.0f, 0.0f}, 44},   // 44's last point, 0.5 away, beats 42 and 43 at 1
        {{10.0f, 0.0f, -20.0f, 0.0f}, 42}, // 42 and 43 tie at 401: the first found
        {{200.0f, 0.0f, 1.0f, 0.0f}, 43},  // a first point
        {{1.0f, 0.0f, 0.0f, 0.0f}, 45},    // the left-out road 40 would be nearer
    };
    for (const Case& c : cases)
    {
        uint32_t id = 0;
        ASSERT_TRUE(RoadRoute::FindNearestRoad(*data, c.position, id));
        EXPECT_EQ(id, c.road) << c.position.x << ", " << c.position.z;
    }
    // A map whose one road has no points offers nothing to measure, so the scan reports failure.
    route_test::RoadMapBuilder empty;
    empty.Add(1, {}, 0, 0);
    uint32_t id = 0;
    EXPECT_FALSE(RoadRoute::FindNearestRoad(*empty.Build(memory), {0.0f, 0.0f, 0.0f, 0.0f}, id));
}

// A path lists the roads from the start up to, but not including, the target. That is why linked
// roads give a one-road path and an empty path can mean "none".
TEST_F(RoadRouteFinishTest, FindPathSearchesBreadthFirstAndNeverEntersARamp)
{
    route_test::RoadMapBuilder m;
    // 0 -> 1 (ramp) -> 2; 0 -> 3 -> 4 -> 2; 5 reaches 2 through its first list only.
    for (uint32_t i = 0; i < 7; ++i)
        m.Add(100 + i, {}, i == 1 ? RoadRoute::kRampKind : 0);
    m.Join(0, 1);
    m.Join(1, 2);
    m.Join(0, 3);
    m.Join(3, 4);
    m.Join(4, 2);
    m.roads[5].first.push_back(2);
    const RoadMapData* data = m.Build(memory);
    struct Case
    {
        uint32_t from, to;
        std::vector<uint32_t> path;
    };
    // The numbers are record positions, not the ids 100 to 106. Going through ramp 1 would be
    // shorter from 0 to 2, so the answer {0, 3, 4} shows that the ramp was passed over and not
    // merely tried later.
    const Case cases[] = {
        {0, 3, {0}},       // directly linked: the one-road path
        {0, 2, {0, 3, 4}}, // around the ramp
        {5, 2, {5}},       // through the first list
        {2, 0, {2, 4, 3}}, // back along the first lists
        {0, 6, {}},        // unreachable
        {0, 1, {}},        // the ramp itself is never entered
        {9, 0, {}},        // a record outside the data
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathOf(RoadRoute::FindPath(*data, c.from, c.to)), c.path) << c.from << " -> " << c.to;
}

TEST_F(RoadRouteFinishTest, FindPathKeepsToEightRoadsAPath)
{
    route_test::RoadMapBuilder m;
    for (uint32_t i = 0; i < 12; ++i)
        m.Add(200 + i);
    for (uint32_t i = 0; i + 1 < 12; ++i)
        m.Join(i, i + 1);
    const RoadMapData* data = m.Build(memory);
    // Record 8 is reached through records 0 to 7, exactly eight. Record 9 would need nine and
    // counts as unreachable.
    EXPECT_EQ(PathOf(RoadRoute::FindPath(*data, 0, 8)), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(PathOf(RoadRoute::FindPath(*data, 0, 9)).empty()) << "nine roads before the target";
}

TEST_F(RoadRouteFinishTest, FindPathGivesUpWhenItsQueueFills)
{
    // A fan: road 0 leads to 70 roads, none of which goes on; the target hangs off the last.
    route_test::RoadMapBuilder m;
    m.Add(1000);
    for (uint32_t i = 1; i <= 70; ++i)
    {
        m.Add(1000 + i);
        m.Join(0, i);
    }
    const uint32_t target = m.Add(2000);
    m.Join(70, target);
    // Road 3 leads to the target as well, which makes the case strict: the queue fills while road
    // 0's 70 links are still being added, so road 3 does not get its turn.
    m.Join(3, target);
    const RoadMapData* data = m.Build(memory);
    EXPECT_TRUE(PathOf(RoadRoute::FindPath(*data, 0, target)).empty()) << "64 paths queued: no result";
    // With the target behind an early fan road the search finds it before the queue fills.
    route_test::RoadMapBuilder small;
    small.Add(1);
    for (uint32_t i = 1; i <= 10; ++i)
    {
        small.Add(1 + i);
        small.Join(0, i);
    }
    const uint32_t t2 = small.Add(50);
    // Ten fan roads leave room in the queue. Record 2 is taken from it in turn and its link to the
    // target ends the search with {0, 2}.
    small.Join(2, t2);
    EXPECT_EQ(PathOf(RoadRoute::FindPath(*small.Build(memory), 0, t2)), (std::vector<uint32_t>{0, 2}));
}

TEST_F(RoadRouteFinishTest, BadLinkListsAreIgnored)
{
    route_test::RoadMapBuilder m;
    m.Add(1);
    m.Add(2);
    m.roads[0].second = {77, 1}; // a road number outside the data, then a real one
    RoadMapData* data = m.Build(memory);
    // Patched after Build, which gives record 1 the valid list numbers 2 and 3. One number is too
    // large and the other negative, so both sides of the range check are used.
    data->segments.Get()[1].neighbours[0] = 999; // a list outside the data
    data->segments.Get()[1].neighbours[1] = -3;
    EXPECT_EQ(PathOf(RoadRoute::FindPath(*data, 0, 1)), (std::vector<uint32_t>{0}));
    EXPECT_TRUE(PathOf(RoadRoute::FindPath(*data, 1, 0)).empty());
}
} // namespace
