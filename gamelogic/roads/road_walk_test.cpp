/*
 * Checks how VehicleResetPlanner picks a road segment near a point, walks the road graph from
 * there and places the result on the road's curve. A test fills a GraphBuilder with nodes and
 * links and passes it to Use(), which builds the graph and puts it behind the fake AI link; the
 * planner is queried after that. Later changes to a node go to the built graph through the graph
 * pointer. RoadWalkTest uses plain chains of nodes, while JunctionWalkTest adds a four-way
 * junction and the override table that steers the walk through it.
 */
#include "gamelogic/roads/vehicle_reset_planner.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "gamelogic/roads/road_test_support.h"

namespace
{
using KoMathVPU::Vector4;
using roads_test::GraphBuilder;

// Compares x, y and z to within a millimetre and leaves w out, so a test that cares about w checks
// it separately.
void ExpectAt(const Vector4& v, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-3f) << what;
    EXPECT_NEAR(v.y, y, 1e-3f) << what;
    EXPECT_NEAR(v.z, z, 1e-3f) << what;
}

class RoadWalkTest : public roads_test::RoadWorldTest
{
protected:
    VehicleResetPlanner& planner() { return module->roadResets; }
    // Nodes every 20 m along +x from x0 at height y and depth z, chained; side vectors across the
    // road (along z), 8 m wide. Returns the first node's index.
    uint16_t Road(GraphBuilder& g, float x0, int32_t count, float y = 0.0f, float z = 0.0f, uint8_t flags = 0)
    {
        // Node indices run on across calls on one builder, so a second road starts where the first
        // ended. Links are made within one call, which leaves two roads unconnected.
        const uint16_t first = uint16_t(g.nodes.size());
        for (int32_t i = 0; i < count; ++i)
        {
            const uint16_t n = g.Add(x0 + 20.0f * float(i), y, z);
            g.nodes[n].sideX = 0.0f;
            g.nodes[n].sideZ = 1.0f;
            g.nodes[n].flags = flags;
            if (i > 0)
                g.Link(uint16_t(n - 1), n);
        }
        return first;
    }
    // Stores the built graph both in the fake AI link, where the planner reads it, and in graph,
    // where a test can still edit its nodes.
    void Use(GraphBuilder& g) { roads_test::FakeRoads().ai = graph = g.Build(memory); }
    Vector4 Project(const Vector4& p, float distance, uint32_t flags = 0, Vector4 d = {1.0f, 0.0f, 0.0f, 0.0f},
                    Vector4* direction = nullptr)
    {
        Vector4 out{}, dir{};
        planner().ProjectAlongRoad(0, flags, p, d, distance, out, dir);
        if (direction != nullptr)
            *direction = dir;
        return out;
    }
    // The graph last built by Use(); null until then.
    AIData* graph = nullptr;
};

// On these straight, evenly spaced roads the curve's tangents equal the segment itself, so x grows
// linearly with the distance and the expected values are plain sums, such as 25 + 30 = 55.
TEST_F(RoadWalkTest, APointMovesAlongTheRoadByTheDistance)
{
    GraphBuilder g;
    Road(g, 0.0f, 4); // x 0, 20, 40, 60
    Use(g);
    struct Case
    {
        const char* name;
        Vector4 p;
        float distance;
        uint32_t flags;
        float x, z;
    } cases[] = {
        {"distance 0: the projection", {25.0f, 0.0f, 1.0f, 1.0f}, 0.0f, 0, 25.0f, 0.0f},
        {"the right edge, half the width", {25.0f, 0.0f, 1.0f, 1.0f}, 0.0f, OffsetToRightEdge, 25.0f, 4.0f},
        {"the left edge", {25.0f, 0.0f, 1.0f, 1.0f}, 0.0f, OffsetToLeftEdge, 25.0f, -4.0f},
        {"both edges: the left", {25.0f, 0.0f, 1.0f, 1.0f}, 0.0f, OffsetToLeftEdge | OffsetToRightEdge, 25.0f, -4.0f},
        {"onto the next segment", {25.0f, 0.0f, 1.0f, 1.0f}, 30.0f, 0, 55.0f, 0.0f},
        {"exactly to the end of a segment", {25.0f, 0.0f, 1.0f, 1.0f}, 15.0f, 0, 40.0f, 0.0f},
        {"the road ends: the last node", {25.0f, 0.0f, 1.0f, 1.0f}, 1000.0f, 0, 60.0f, 0.0f},
        {"a point before the first node gives the first node", {-5.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Vector4 d{};
        const Vector4 out = Project(c.p, c.distance, c.flags, {1.0f, 0.0f, 0.0f, 0.0f}, &d);
        ExpectAt(out, c.x, 0.0f, c.z, c.name);
        EXPECT_EQ(out.w, 1.0f) << c.name << ": the fourth component is the given one";
        ExpectAt(d, 1.0f, 0.0f, 0.0f, c.name);
    }
}

TEST_F(RoadWalkTest, ANegativeDistanceWalksBackAndKeepsTheGivenHeading)
{
    GraphBuilder g;
    Road(g, 0.0f, 4);
    Use(g);
    Vector4 d{};
    // The walk itself runs along -x, from 45 over the nodes at 40 and 20 to 15. Its direction is
    // then negated, so the caller gets back the heading it passed in.
    ExpectAt(Project({45.0f, 0.0f, 0.0f, 1.0f}, -30.0f, 0, {1.0f, 0.0f, 0.0f, 0.0f}, &d), 15.0f, 0.0f, 0.0f, "30 m back");
    ExpectAt(d, 1.0f, 0.0f, 0.0f, "the last segment's direction negated");
    // The right edge is taken from the way the car faces.
    ExpectAt(Project({45.0f, 0.0f, 0.0f, 1.0f}, -30.0f, OffsetToRightEdge), 15.0f, 0.0f, 4.0f, "right edge going back");
    // Facing -x the right edge lies at -z.
    ExpectAt(Project({45.0f, 0.0f, 0.0f, 1.0f}, 10.0f, OffsetToRightEdge, {-1.0f, 0.0f, 0.0f, 0.0f}, &d), 35.0f, 0.0f,
             -4.0f, "facing -x");
    ExpectAt(d, -1.0f, 0.0f, 0.0f, "facing -x");
}

TEST_F(RoadWalkTest, WithoutARoadThePositionAndDirectionComeBackUnchanged)
{
    Vector4 d{};
    const Vector4 p = {5.0f, 6.0f, 7.0f, 1.0f};
    // Use() has not run yet, so there is no graph. Neither the 50 m nor the edge offset may move
    // the point in that case.
    ExpectAt(Project(p, 50.0f, OffsetToRightEdge, {0.0f, 0.0f, -1.0f, 0.0f}, &d), 5.0f, 6.0f, 7.0f, "no graph");
    ExpectAt(d, 0.0f, 0.0f, -1.0f, "no graph");
    GraphBuilder g;
    g.Add(0.0f, 0.0f, 0.0f); // a lone node: no segment
    Use(g);
    // A negative distance turns the heading round for the search, so a failed search has to hand
    // back the original heading and not the turned one.
    ExpectAt(Project(p, -50.0f, 0, {0.0f, 0.0f, -1.0f, 0.0f}, &d), 5.0f, 6.0f, 7.0f, "no segment");
    ExpectAt(d, 0.0f, 0.0f, -1.0f, "the given direction, not the reversed one");
}

// The passes run in order and stop at the first that finds a segment. A road 20 m off to the side
// can therefore beat one straight below, if it alone lies within the tighter height limit.
TEST_F(RoadWalkTest, TheHeightToleranceWidensFromThreeToSixToAnyHeight)
{
    GraphBuilder g;
    Road(g, 0.0f, 3, 0.0f, 0.0f);  // y 0 at z 0
    Road(g, 0.0f, 3, 1.0f, 20.0f); // y 1 at z 20
    Use(g);
    // 3.5 m above the near road: only the far one is within 3 m.
    ExpectAt(Project({25.0f, 3.5f, 0.0f, 1.0f}, 0.0f), 25.0f, 1.0f, 20.0f, "the far road within 3 m");
    // 4.5 m above the near road and 3.5 m above the far one: the 6 m pass finds both, the nearer wins.
    ExpectAt(Project({25.0f, 4.5f, 0.0f, 1.0f}, 0.0f), 25.0f, 0.0f, 0.0f, "both within 6 m");
    // The roads are 40 m and 39 m below, outside both limits, so the last pass decides by distance
    // and the road at z 0 wins.
    ExpectAt(Project({25.0f, 40.0f, 0.0f, 1.0f}, 0.0f), 25.0f, 0.0f, 0.0f, "any height");
}

TEST_F(RoadWalkTest, FlaggedRoadsScoreFifteenMetresFurtherAndNeverJoinPlainOnes)
{
    GraphBuilder g;
    Road(g, 0.0f, 3, 0.0f, 0.0f);
    const uint16_t flagged = Road(g, 0.0f, 3, 0.0f, 10.0f, 1);
    Use(g);
    uint16_t a = 0, b = 0;
    const Vector4 d = {1.0f, 0.0f, 0.0f, 0.0f};
    // Scores are squared distances, and a flagged road gets 15 x 15 = 225 on top. At z 8 the plain
    // road scores 64 and the flagged one 4 + 225 = 229.
    ASSERT_TRUE(planner().FindNearestRoadSegment({25.0f, 0.0f, 8.0f, 1.0f}, d, a, b, 3.0f));
    EXPECT_LT(a, flagged) << "8 m from the plain road beats 2 m (+ 225) from the flagged one";
    // At z 17 the plain road scores 289 and the flagged one 49 + 225 = 274, so the flagged one
    // wins. Its pair is the second one, since x 25 lies between its nodes at 20 and 40.
    ASSERT_TRUE(planner().FindNearestRoadSegment({25.0f, 0.0f, 17.0f, 1.0f}, d, a, b, 3.0f));
    EXPECT_EQ(a, flagged + 1) << "more than 15 m from the plain road the flagged one wins";
    EXPECT_EQ(b, flagged + 2);
}

TEST_F(RoadWalkTest, EqualScoresKeepTheFirstPairAndThePairIsOrientedAlongTheDirection)
{
    GraphBuilder g;
    Road(g, 0.0f, 3);
    Use(g);
    // The outputs start at 9, which is no node here, so the checks below can't pass on values left
    // unwritten.
    uint16_t a = 9, b = 9;
    // The point sits on node 1, which both segments share, so both score the same. A later pair
    // has to be strictly better to replace the first.
    ASSERT_TRUE(planner().FindNearestRoadSegment({20.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, a, b, 3.0f));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1) << "node 0's pair comes first in the scan";
    ASSERT_TRUE(planner().FindNearestRoadSegment({20.0f, 0.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, a, b, 3.0f));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0) << "swapped to run along -x";
    // The point is 5 m above the road with a tolerance of 3 m. A direct call makes a single pass;
    // the widening seen in ProjectAlongRoad doesn't happen here.
    EXPECT_FALSE(planner().FindNearestRoadSegment({20.0f, 5.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, a, b, 3.0f));
}

TEST_F(RoadWalkTest, OnlyTheThreeByThreeCellsAroundThePointAreSearched)
{
    GraphBuilder g;
    // Cells of 100 m from the origin, 5 x 1; a road in cell 0 and one in cell 4.
    Road(g, 10.0f, 2, 0.0f, 50.0f);  // x 10, 30
    Road(g, 410.0f, 2, 0.0f, 50.0f); // x 410, 430
    roads_test::FakeRoads().ai = graph = g.Build(memory, 5, 1, 0.0f, 0.0f, 100.0f);
    uint16_t a = 0, b = 0;
    const Vector4 d = {1.0f, 0.0f, 0.0f, 0.0f};
    // x 250 falls in cell 2, so cells 1 to 3 are searched and both roads are missed. FLT_MAX rules
    // out height as the reason.
    ASSERT_TRUE(planner().FindNearestRoadSegment({250.0f, 0.0f, 50.0f, 1.0f}, d, a, b, FLT_MAX) == false)
        << "cells 1 to 3 hold nothing";
    ASSERT_TRUE(planner().FindNearestRoadSegment({190.0f, 0.0f, 50.0f, 1.0f}, d, a, b, FLT_MAX));
    EXPECT_EQ(a, 0) << "cell 1 sees cell 0";
    // Positions off the grid are clamped to its border cells: 1e9 counts as cell 4, whose road
    // starts at node 2, and -1e9 as cell 0.
    ASSERT_TRUE(planner().FindNearestRoadSegment({1e9f, 0.0f, 1e9f, 1.0f}, d, a, b, FLT_MAX));
    EXPECT_EQ(a, 2) << "far outside, the last cell";
    ASSERT_TRUE(planner().FindNearestRoadSegment({-1e9f, 0.0f, -50.0f, 1.0f}, d, a, b, FLT_MAX));
    EXPECT_EQ(a, 0) << "below the grid, the first cell";
}

// n0 - n1 - J, with J also linked to U (up, +z), D (down, -z) and n3 (on along +x).
class JunctionWalkTest : public RoadWalkTest
{
protected:
    void SetUp() override
    {
        RoadWalkTest::SetUp();
        GraphBuilder g;
        n0 = g.Add(0.0f, 0.0f, 0.0f);
        n1 = g.Add(20.0f, 0.0f, 0.0f);
        J = g.Add(40.0f, 0.0f, 0.0f);
        U = g.Add(40.0f, 0.0f, 20.0f);
        D = g.Add(40.0f, 0.0f, -20.0f);
        n3 = g.Add(60.0f, 0.0f, 0.0f);
        n4 = g.Add(80.0f, 0.0f, 0.0f);
        g.Link(n0, n1);
        // The order of the Link calls fixes each node's link indices, and the override test names
        // J's links by index: 0 is n1, 1 is U. Reordering these calls would change what that test
        // steers to.
        g.Link(n1, J); // J's links: n1, U, D, n3
        g.Link(J, U);
        g.Link(J, D);
        g.Link(J, n3);
        g.Link(n3, n4);
        for (GraphBuilder::Node& n : g.nodes)
        {
            n.sideX = 0.0f;
            n.sideZ = 1.0f;
        }
        Use(g);
    }
    uint16_t n0 = 0, n1 = 0, J = 0, U = 0, D = 0, n3 = 0, n4 = 0;
};

TEST_F(JunctionWalkTest, TheWalkGoesThroughJunctionsAlongTheDirection)
{
    const Vector4 east = {1.0f, 0.0f, 0.0f, 0.0f};
    // J is passed over and not returned. Of its other links, n3 lies straight along +x, while U
    // and D lie at right angles to it.
    EXPECT_EQ(planner().NextRoadNode(n0, n1, east), n3);
    EXPECT_EQ(planner().NextRoadNode(n1, n0, east), n3) << "the pair is turned along the direction first";
    EXPECT_EQ(planner().NextRoadNode(n1, n0, {-1.0f, 0.0f, 0.0f, 0.0f}), AINoNode) << "a dead end";
    // 10 m reach n1, and the remaining 35 m run along the 40 m piece from n1 to n3, which gives 20
    // + 35 = 55.
    ExpectAt(Project({10.0f, 0.0f, 0.0f, 1.0f}, 45.0f), 55.0f, 0.0f, 0.0f, "through the junction");
}

TEST_F(JunctionWalkTest, ACandidateLinkedToAJunctionIsPairedWithTheRoadNodeBeyondIt)
{
    uint16_t a = 0, b = 0;
    ASSERT_TRUE(planner().FindNearestRoadSegment({35.0f, 0.0f, 0.5f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, a, b, 3.0f));
    EXPECT_EQ(a, n1);
    EXPECT_EQ(b, n3) << "never the junction itself";
}

TEST_F(JunctionWalkTest, ANodeWithoutRoadValueIsWalkedThroughLikeAJunction)
{
    // This changes the built node, because the builder's copy is no longer read. With no room, n3
    // is passed over like J and the walk ends at n4.
    graph->nodes.Get()[n3].room = 0.0f;
    EXPECT_EQ(planner().NextRoadNode(n1, J, {1.0f, 0.0f, 0.0f, 0.0f}), n4);
}

TEST_F(JunctionWalkTest, JunctionOverridesSteerTheWalk)
{
    JunctionOverrideTable& t = module->chevrons.overrides;
    // At J: link a (index 0, n1) before the route, link b (index 1, U) after it.
    t.Append(J, 0, 1);
    EXPECT_EQ(planner().FindJunctionOverride(J, n1), U) << "arriving from anywhere but b goes to b";
    EXPECT_EQ(planner().FindJunctionOverride(J, U), n1) << "arriving from b goes to a";
    EXPECT_EQ(planner().FindJunctionOverride(n1, n0), AINoNode) << "no entry";
    EXPECT_EQ(planner().NextRoadNode(n0, n1, {1.0f, 0.0f, 0.0f, 0.0f}), U);
    // 10 m reach n1, and the other 25 m cover about 0.88 of the 28.28 m piece from n1 straight to
    // U. The point is therefore close to U but still short of x 40.
    const Vector4 steered = Project({10.0f, 0.0f, 0.0f, 1.0f}, 35.0f);
    EXPECT_GT(steered.z, 15.0f) << "onto the route's road, towards U";
    EXPECT_LT(steered.x, 40.0f);
    // An entry whose link index is outside the node's links steers nowhere.
    t.Clear();
    t.Append(J, 0, 6);
    EXPECT_EQ(planner().FindJunctionOverride(J, n1), AINoNode);
    // With no usable override the walk falls back to the direction and goes on to n3, as it does
    // with an empty table.
    EXPECT_EQ(planner().NextRoadNode(n0, n1, {1.0f, 0.0f, 0.0f, 0.0f}), n3);
    t.Clear();
    // Arriving from U, the route's link b, asks for link a. Its index is -1, so there is nothing
    // to steer to.
    t.Append(J, -1, 1);
    EXPECT_EQ(planner().FindJunctionOverride(J, U), AINoNode);
}

TEST_F(RoadWalkTest, TheProjectionOntoASlopeCountsTheHeight)
{
    GraphBuilder g;
    const uint16_t a = g.Add(0.0f, 0.0f, 0.0f);
    const uint16_t b = g.Add(20.0f, 10.0f, 0.0f);
    g.Link(a, b);
    for (GraphBuilder::Node& n : g.nodes)
    {
        n.sideX = 0.0f;
        n.sideZ = 1.0f;
    }
    Use(g);
    // Halfway up the slope: t = 0.5 in three dimensions.
    ExpectAt(Project({10.0f, 5.0f, 0.0f, 1.0f}, 0.0f), 10.0f, 5.0f, 0.0f, "on the slope");
    // A quarter on, f = 0.75: the tangents are as long as the slope (22.36 m) over a 20 m run, so x
    // is 16.875 - 0.09375 x 22.3607 = 14.7787 while y stays linear.
    ExpectAt(Project({10.0f, 5.0f, 0.0f, 1.0f}, 5.5901699f), 14.77869f, 7.5f, 0.0f, "a quarter of the slope on");
}

TEST_F(RoadWalkTest, TheRouteDirectionReplacesTheGivenOneWhenTheDriverHasARoute)
{
    GraphBuilder g;
    Road(g, 0.0f, 4);
    Use(g);
    Competitor& c = Racer(0);
    c.aiDriver = 2;
    // The record id differs from aiDriver on purpose of the check: the route is stored under 5, so
    // a lookup with 2 would find none and the walk would go to 55.
    c.aiRecordId = 5;
    roads_test::FakeRoads().routePoints[5] = {-1.0f, 0.0f, 0.0f, 0.0f};
    Vector4 d{};
    ExpectAt(Project({45.0f, 0.0f, 0.0f, 1.0f}, 10.0f, UseRouteDirection, {1.0f, 0.0f, 0.0f, 0.0f}, &d), 35.0f, 0.0f,
             0.0f, "the route runs -x");
    ExpectAt(d, -1.0f, 0.0f, 0.0f, "along the route");
    ExpectAt(Project({45.0f, 0.0f, 0.0f, 1.0f}, 10.0f, 0), 55.0f, 0.0f, 0.0f, "without the flag");
    // With the route gone the flag is still set, but the link has no answer, so the given
    // direction is used again.
    roads_test::FakeRoads().routePoints.clear();
    ExpectAt(Project({45.0f, 0.0f, 0.0f, 1.0f}, 10.0f, UseRouteDirection), 55.0f, 0.0f, 0.0f, "a driver off its route");
}

TEST_F(RoadWalkTest, TheRoadCurveIsHermiteInTheGroundPlaneAndStraightInHeight)
{
    GraphBuilder g;
    const uint16_t a = g.Add(0.0f, 0.0f, 0.0f);
    const uint16_t b = g.Add(30.0f, 12.0f, 40.0f);
    g.Link(a, b);
    // A's road runs along +z (side vector +x), B's along +x (side vector along z, length 2).
    g.nodes[a].sideX = 1.0f;
    g.nodes[a].sideZ = 0.0f;
    g.nodes[b].sideX = 0.0f;
    // The length 2 doesn't stretch the tangent, which takes its length from |B - A|. The sign
    // doesn't turn it either: it points along the piece from A to B, as with the +z side vectors
    // of the other roads.
    g.nodes[b].sideZ = -2.0f;
    Use(g);
    // |B - A| = 51.4198 (in three dimensions); TA = (0, 51.4198), TB = (51.4198, 0). At f = 0.5:
    // x = 15 - 0.125 x 51.4198 = 8.57252; z = 20 + 0.125 x 51.4198 = 26.42748.
    const Vector4 mid = VehicleResetPlanner::GetSegmentCurvePoint(*graph, a, b, 0.5f);
    EXPECT_NEAR(mid.x, 8.57252f, 1e-3f);
    EXPECT_NEAR(mid.y, 6.0f, 1e-4f);
    EXPECT_NEAR(mid.z, 26.42748f, 1e-3f);
    ExpectAt(VehicleResetPlanner::GetSegmentCurvePoint(*graph, a, b, 0.0f), 0.0f, 0.0f, 0.0f, "f = 0");
    ExpectAt(VehicleResetPlanner::GetSegmentCurvePoint(*graph, a, b, 1.0f), 30.0f, 12.0f, 40.0f, "f = 1");
    // A side vector within 1.1920929e-7 of zero makes the piece straight.
    graph->nodes.Get()[b].lateralX = 1e-7f;
    graph->nodes.Get()[b].lateralZ = -1e-7f;
    ExpectAt(VehicleResetPlanner::GetSegmentCurvePoint(*graph, a, b, 0.5f), 15.0f, 6.0f, 20.0f, "straight");
    // One component above the limit brings the curve back at full strength, since the side
    // vector's own length doesn't scale the tangent.
    graph->nodes.Get()[b].lateralX = 2e-7f;
    EXPECT_GT(std::fabs(VehicleResetPlanner::GetSegmentCurvePoint(*graph, a, b, 0.5f).x - 15.0f), 1.0f)
        << "just past the limit it curves";
}
} // namespace
