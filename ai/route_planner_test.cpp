/*
 * Runs the route planner and follower over small hand-built road graphs and checks exact budgets,
 * segment lists, distances and result codes. Planning binds a graph into the fixture; tests edit
 * that live graph, then either start a search, step it and store the route in that order, or let
 * Step run the whole cycle. Result 3 is a route found, 1 an exhausted open list, 2 a search cut
 * short with a partial path, and 0 no route. The follower tests move a car position along a route
 * or read distances and directions from it.
 */
#include "ai/route_planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "ai/ai_test_support.h"
#include "ai/route_follower.h"

namespace route_planner_test
{
using ai_test::Fixture;

struct Planning : Fixture
{
    // The planner bound to a line of `count` nodes 10 m apart along z.
    AIData& Bind(uint32_t count)
    {
        // Node i stands at z = 10 * i and lies on segment i, so the tests use one number for both.
        // The data returned is the live graph: a flag, link or count changed after binding is seen
        // by the next search.
        AIData* d = graph.Line(count);
        ai->planner.Bind(graph.handle);
        ai->boundData = d;
        return *d;
    }
    RoutePlanner& planner() { return ai->planner; }
    // Record 1 active with a target, on a route (result 3) from `current` to `goal` over the
    // segments given.
    AIDriverRecord& OnRoute(int32_t current, int32_t goal, std::initializer_list<uint16_t> segments)
    {
        AIDriverRecord& r = ai->planner.records[1];
        r.active = 1;
        r.hasTarget = 1;
        r.route.result = 3;
        r.route.currentNode = current;
        r.route.goalNode = goal;
        r.route.count = 0;
        for (uint16_t segment : segments)
            r.route.segments[r.route.count++] = segment;
        return r;
    }
    // Start and goal at nodes a and b.
    bool Start(int32_t client, uint32_t a, uint32_t b)
    {
        // The positions sit half a metre to either side of the line, so the nodes have to be
        // looked up and a distance taken from a position differs from one taken from its node.
        const float from[3] = {0.5f, 0.0f, 10.0f * float(a)};
        const float to[3] = {-0.5f, 0.0f, 10.0f * float(b)};
        return planner().StartSearch(client, from, to);
    }
    ai_test::Graph graph;
};

TEST(RoutePlanner, BudgetsGrowFrameByFrameAndEndAtFrameThirteen)
{
    // The first two frames add 192 each and the later ones 96: frame 12 gives 384 + 11 * 96 =
    // 1440. The values are running totals for the whole search, not a share for one frame, as the
    // entry counts of the long search show.
    const int32_t expected[] = {192, 384, 480, 576, 672, 768, 864, 960, 1056, 1152, 1248, 1344, 1440, 0, 0};
    for (uint32_t f = 0; f < 15; ++f)
        EXPECT_EQ(RoutePlanner::Budget(f), expected[f]) << f;
}

TEST(RoutePlanner, StartAndGoalAtOneNodeEndInTheFirstStepWithAnEmptyRoute)
{
    Planning t;
    t.Bind(12);
    ASSERT_TRUE(t.Start(0, 4, 4));
    EXPECT_EQ(t.planner().planning, 1u);
    EXPECT_EQ(t.planner().startNode, 4);
    EXPECT_EQ(t.planner().goalNode, 4);
    t.planner().SearchStep();
    EXPECT_EQ(t.planner().planning, 0u);
    EXPECT_EQ(t.planner().result, 3u);
    EXPECT_EQ(t.planner().frames, 1u);
    RoutePath route = {};
    t.planner().ExtractRoute(route);
    EXPECT_EQ(route.count, 0u);
    EXPECT_EQ(route.currentNode, 4);
    EXPECT_EQ(route.goalNode, 4);

    // Two nodes on the same set of segments: found at once too.
    AIData& d = *t.graph.data;
    d.nodeInfo.Get()[6].segments[0] = 5;
    ASSERT_TRUE(t.Start(0, 5, 6));
    EXPECT_EQ(t.planner().store.entries[t.planner().store.openList[0]].goal, 1u);
    t.planner().SearchStep();
    EXPECT_EQ(t.planner().result, 3u);
}

TEST(RoutePlanner, ARouteListsTheSegmentsStrictlyBetweenStartAndGoal)
{
    Planning t;
    t.Bind(12);
    ASSERT_TRUE(t.Start(0, 1, 10));
    // h of the root: the 3-D distance from the start to the goal node over 50.
    const RouteSearchEntry& root = t.planner().store.entries[t.planner().store.openList[0]];
    // The start is at x = 0.5 and the goal node at x = 0, hence 0.25. Measured to the goal
    // position at x = -0.5 instead, the x term would be 1.
    EXPECT_FLOAT_EQ(root.h, std::sqrt(0.25f + 90.0f * 90.0f) / 50.0f);
    EXPECT_EQ(root.segment, 1u);
    EXPECT_EQ(root.parent, -1);
    t.planner().SearchStep();
    ASSERT_EQ(t.planner().result, 3u);
    AIDriverRecord record;
    t.planner().StoreResult(record);
    ASSERT_EQ(record.route.result, 3u);
    ASSERT_EQ(record.route.count, 8u);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(record.route.segments[i], 2 + i) << i;
    EXPECT_EQ(record.route.currentNode, 1);
    EXPECT_EQ(record.route.goalNode, 10);
    EXPECT_FLOAT_EQ(record.distanceFromCurrentNode, 90.0f);
    EXPECT_EQ(record.nextNode, t.graph.data->Node(2));
}

TEST(RoutePlanner, ALongSearchRunsToEachFramesBudgetAndKeepsTheFirst128Segments)
{
    Planning t;
    t.Bind(700);
    ASSERT_TRUE(t.Start(0, 1, 698));
    // Each count is that frame's Budget plus one: on a line an expansion opens one new entry, and
    // the root is there from the start. 673 entries do not reach segment 698 yet; the sixth
    // budget, 768, does.
    const int32_t counts[] = {193, 385, 481, 577, 673};
    for (int32_t frame = 0; frame < 5; ++frame)
    {
        t.planner().SearchStep();
        EXPECT_EQ(t.planner().planning, 1u) << frame;
        EXPECT_EQ(t.planner().result, 0u) << frame;
        EXPECT_EQ(t.planner().store.Count(), counts[frame]) << frame;
    }
    t.planner().SearchStep();
    EXPECT_EQ(t.planner().result, 3u);
    EXPECT_EQ(t.planner().frames, 6u);
    RoutePath route = {};
    t.planner().ExtractRoute(route);
    // The whole route would be segments 2 to 697. The list keeps the 128 nearest the start, so it
    // ends at 2 + 127 = 129, far short of the goal.
    ASSERT_EQ(route.count, 128u);
    EXPECT_EQ(route.segments[0], 2u);
    EXPECT_EQ(route.segments[127], 129u);
}

TEST(RoutePlanner, AFullBucketEndsTheSearchWithResultTwoInItsFourteenthFrame)
{
    Planning t;
    t.Bind(2000);
    ASSERT_TRUE(t.Start(0, 1, 1998));
    for (int32_t frame = 0; frame < 13; ++frame)
    {
        t.planner().SearchStep();
        ASSERT_EQ(t.planner().result, 0u) << frame;
    }
    EXPECT_EQ(t.planner().store.Count(), 1441);
    // This is frame 13, the first for which Budget returns 0. The search does not pause again but
    // ends within this step, with 96 entries in bucket 0.
    t.planner().SearchStep();
    EXPECT_EQ(t.planner().result, 2u);
    EXPECT_EQ(t.planner().planning, 0u);
    EXPECT_EQ(t.planner().store.bucketCounts[0], 96);
    // The partial path runs towards the entry expanded last.
    AIDriverRecord record;
    record.hasTarget = 1;
    t.planner().StoreResult(record);
    EXPECT_EQ(record.route.result, 2u);
    EXPECT_EQ(record.route.count, 128u);
    EXPECT_EQ(record.route.segments[0], 2u);
    EXPECT_EQ(record.hasTarget, 1u) << "kept: the record is not planned again until its target changes";
}

TEST(RoutePlanner, ARestrictedSegmentIsEnteredOnlyFromARestrictedOne)
{
    Planning t;
    AIData& d = t.Bind(12);
    d.sections.Get()[6].flags = 1;
    ASSERT_TRUE(t.Start(0, 3, 9));
    t.planner().SearchStep();
    EXPECT_EQ(t.planner().result, 1u) << "the open list ran empty";
    EXPECT_EQ(t.planner().planning, 0u);
    // From inside the restricted stretch the way out is open.
    d.sections.Get()[5].flags = 1;
    d.sections.Get()[4].flags = 1;
    // What counts is the segment being entered and the one it is entered from: 5 to 6 passes as
    // both are flagged, 6 to 7 as 7 is not.
    ASSERT_TRUE(t.Start(0, 5, 9));
    t.planner().SearchStep();
    EXPECT_EQ(t.planner().result, 3u);
}

TEST(RoutePlanner, ABetterPathLowersAnOpenEntry)
{
    Planning t;
    AIData& d = t.Bind(12);
    // Segment 3 also leads straight to 7 at a high cost, and 7 is reached more cheaply along
    // the line later: the open entry of 7 takes the cheaper parent.
    AIRoadSegment& s3 = d.sections.Get()[3];
    // Expanding 3 opens both 4 and 7. When 6 is expanded, 7 is still open and costs less through
    // 4, 5 and 6, so its parent changes from 3 to 6. With the first parent kept, the route would
    // list 7 alone.
    s3.neighbours[2] = 7;
    s3.costs[2] = 1000.0f;
    s3.neighbourCount = 3;
    ASSERT_TRUE(t.Start(0, 3, 8));
    t.planner().SearchStep();
    ASSERT_EQ(t.planner().result, 3u);
    RoutePath route = {};
    t.planner().ExtractRoute(route);
    ASSERT_EQ(route.count, 4u);
    EXPECT_EQ(route.segments[0], 4u);
    EXPECT_EQ(route.segments[3], 7u);
}

TEST(RoutePlanner, ANodeOnTwoSegmentsStartsFromAVirtualSegmentLinkedToBoth)
{
    Planning t;
    AIData& d = t.Bind(12);
    AINodeSegments& on = d.nodeInfo.Get()[4];
    on.segmentCount = 2;
    on.segments[0] = 4;
    on.segments[1] = 5;
    on.costs[0] = 3.0f;
    on.costs[1] = 4.0f;
    d.sections.Get()[5].flags = 2;
    ASSERT_TRUE(t.Start(0, 4, 9));
    RoutePlanner& p = t.planner();
    EXPECT_EQ(p.virtualCount, 1u);
    EXPECT_EQ(p.overrideCount, 3u);
    EXPECT_EQ(p.store.entries[p.store.openList[0]].segment, 12u) << "id = segment count + 0";
    // The graph has segments 0 to 11, so the first virtual one is 12. It and the changed links of
    // 4 and 5 are visible only through LookupSegment, as the graph's own sections hold neither.
    const AIRoadSegment* v = p.LookupSegment(12);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->node, 4u);
    EXPECT_EQ(v->neighbourCount, 2);
    EXPECT_EQ(v->neighbours[0], 4u);
    EXPECT_EQ(v->neighbours[1], 5u);
    EXPECT_EQ(v->costs[0], 3.0f);
    EXPECT_EQ(v->costs[1], 4.0f);
    EXPECT_EQ(v->flags, 2u);
    // Segment 4 led to 5 and 5 to 4: both now lead to the virtual one, at their own node cost.
    const AIRoadSegment* s4 = p.LookupSegment(4);
    const AIRoadSegment* s5 = p.LookupSegment(5);
    EXPECT_EQ(s4->neighbours[1], 12u);
    EXPECT_EQ(s4->costs[1], 3.0f);
    EXPECT_EQ(s4->neighbours[0], 3u) << "other links stay";
    EXPECT_EQ(s5->neighbours[0], 12u);
    EXPECT_EQ(s5->costs[0], 4.0f);
    EXPECT_EQ(d.sections.Get()[4].neighbours[1], 5u) << "the graph itself is untouched";
    p.SearchStep();
    EXPECT_EQ(p.result, 3u);
}

TEST(RoutePlanner, AStartWithoutANodeOrASegmentFails)
{
    Planning t;
    AIData& d = t.Bind(12);
    d.nodeInfo.Get()[9].segmentCount = 0;
    EXPECT_FALSE(t.Start(0, 2, 9));
    EXPECT_EQ(t.planner().planning, 0u);
    d.cells.Get()[0].count = 0;
    EXPECT_FALSE(t.Start(0, 2, 5));
    EXPECT_EQ(t.planner().startNode, -1);
    t.planner().Bind(DovResource::THandle());
    EXPECT_FALSE(t.Start(0, 2, 5));
}

// ---- The planner step ----------------------------------------------------------------------------

TEST(RoutePlannerStep, RecordsArePlannedOneAtATimeFromTheCursorAndQueriesWait)
{
    Planning t;
    t.Bind(700);
    RoutePlanner& p = t.planner();
    t.PlaceCar(2, 0, 0.0f, 10.0f);
    t.PlaceCar(5, 1, 0.0f, 20.0f);
    // Record indices are handed out in order and differ from the competitor numbers passed in.
    // While a record is being planned, client holds its record index.
    ASSERT_EQ(p.AssignRecord(2), 0);
    ASSERT_EQ(p.AssignRecord(5), 1);
    ASSERT_EQ(p.AssignRecord(6), 2); // competitor 6 has no car
    // z = 6000 is node 600, 599 links from the car at node 1: more than the 576 of the fourth
    // budget, less than the 672 of the fifth. The record search thus spans several updates while
    // the query waits.
    const float far[3] = {0.0f, 0.0f, 6000.0f};
    const float near[3] = {0.0f, 0.0f, 50.0f};
    p.SetTarget(0, far);
    p.SetTarget(1, near);
    p.SetTarget(2, near);
    RouteResult block;
    block.status.state = RequestStatus::kPending;
    AIQueryRouteCommand q{};
    q.header.id = kAIQueryRoute;
    q.header.status = &block.status;
    q.start[2] = 30.0f;
    q.goal[2] = 60.0f;
    q.resultArea = &block.status;
    ASSERT_TRUE(p.QueueQuery(q));

    p.Step(*t.ai);
    EXPECT_EQ(p.client, 0);
    EXPECT_EQ(p.planning, 1u);
    EXPECT_EQ(p.recordCursor, 1u);
    EXPECT_EQ(block.status.state, 1u) << "a record search runs: the query waits";
    for (int32_t frame = 0; frame < 5 && p.client == 0; ++frame)
        p.Step(*t.ai);
    EXPECT_EQ(p.records[0].route.result, 3u) << "stored when the search ended";
    EXPECT_EQ(p.records[0].route.currentNode, 1);
    EXPECT_EQ(p.records[0].route.goalNode, 600);
    // The record search ended in that update, and the query started right after it.
    EXPECT_EQ(p.client, RoutePlanner::kQueryClient);
    EXPECT_EQ(block.status.state, 1u);
    EXPECT_EQ(p.records[1].route.result, 0u) << "records wait while the query's search runs";
    p.Step(*t.ai);
    EXPECT_EQ(block.status.state, 3u);
    EXPECT_EQ(block.status.result, 0);
    EXPECT_EQ(block.route.result, 3u);
    EXPECT_EQ(block.route.currentNode, 3);
    EXPECT_EQ(block.route.goalNode, 6);
    ASSERT_EQ(block.route.count, 2u);
    EXPECT_EQ(block.route.segments[0], 4u);
    EXPECT_EQ(p.queryCount, 0u);
    p.Step(*t.ai);
    EXPECT_EQ(p.records[1].route.result, 3u) << "the cursor's next record";
    // Record 2 belongs to competitor 6, who has no car and so no position to start from. Being
    // skipped this way leaves the target in place.
    EXPECT_EQ(p.records[2].route.result, 0u) << "no car: skipped";
    EXPECT_EQ(p.records[2].hasTarget, 1u);

    // A record whose start fails loses its target; the cursor moves on either way.
    t.world->competitors[6] = {true, 2};
    t.PlaceCar(6, 2, 0.0f, 20.0f);
    // The goal of record 2 is node 5, which now has no segment. With a car present the start is
    // attempted, fails and clears hasTarget.
    t.graph.data->nodeInfo.Get()[5].segmentCount = 0;
    const uint32_t cursor = p.recordCursor;
    for (int32_t frame = 0; frame < 8 && p.records[2].hasTarget != 0; ++frame)
        p.Step(*t.ai);
    EXPECT_EQ(p.records[2].hasTarget, 0u);
    EXPECT_NE(p.recordCursor, cursor);
}

TEST(RoutePlannerStep, AQueryThatCannotStartIsAnsweredWithAnEmptyRoute)
{
    Planning t;
    AIData& d = t.Bind(12);
    d.nodeInfo.Get()[3].segmentCount = 0;
    RouteResult block;
    // The route is filled with junk first, so the zero result, zero count and -1 node below must
    // have been written by the planner's answer.
    std::memset(&block.route, 0x5A, sizeof block.route);
    AIQueryRouteCommand q{};
    q.header.status = &block.status;
    q.start[2] = 30.0f;
    q.goal[2] = 60.0f;
    q.resultArea = &block.status;
    ASSERT_TRUE(t.planner().QueueQuery(q));
    t.planner().Step(*t.ai);
    EXPECT_EQ(block.status.state, 3u);
    EXPECT_EQ(block.route.result, 0u);
    EXPECT_EQ(block.route.count, 0u);
    EXPECT_EQ(block.route.currentNode, -1);
    EXPECT_EQ(t.planner().planning, 0u);
}

TEST(RoutePlannerStep, RoutesAreFollowedOnlyForCarsThatAreUsableAndNotHeld)
{
    Planning t;
    t.Bind(12);
    RoutePlanner& p = t.planner();
    ai_test::FakeCar& car = t.PlaceCar(3, 4, 0.0f, 10.0f);
    // The lambdas below capture nothing, so they can use these variables only because they are
    // static. Statics keep their values if the test runs again in the same process, hence the two
    // assignments that follow.
    static bool usable = true, held = false;
    usable = true;
    held = false;
    t.ai->links.isCarUsable = [](int32_t) { return usable; };
    t.ai->links.isInHardStop = [](int32_t) { return held; };
    ASSERT_EQ(p.AssignRecord(3), 0);
    const float target[3] = {0.0f, 0.0f, 100.0f};
    p.SetTarget(0, target);
    p.Step(*t.ai);
    ASSERT_EQ(p.records[0].route.result, 3u);
    // The target is 90 m from node 1. At z = 14 the car is 4 m past that node, which leaves 86. At
    // 16 node 2 is nearer: 80 m from there plus the 4 m up to it make 84.
    car.view.position.z = 14.0f;
    p.Step(*t.ai);
    EXPECT_FLOAT_EQ(p.records[0].distanceToTarget, 86.0f);
    car.view.position.z = 16.0f;
    usable = false;
    p.Step(*t.ai);
    EXPECT_FLOAT_EQ(p.records[0].distanceToTarget, 86.0f) << "a wrecked car's route waits";
    usable = true;
    held = true;
    p.Step(*t.ai);
    EXPECT_FLOAT_EQ(p.records[0].distanceToTarget, 86.0f) << "so does one in a hard stop";
    held = false;
    p.Step(*t.ai);
    EXPECT_FLOAT_EQ(p.records[0].distanceToTarget, 84.0f);
    EXPECT_TRUE(t.ai->HasDistanceToCheckpoint(0));
    EXPECT_FLOAT_EQ(t.ai->GetDistanceToCheckpoint(0), 84.0f);
}

// ---- Following -----------------------------------------------------------------------------------

TEST(RouteFollower, TheDistanceShrinksAlongThePieceAndByWholePiecesAtEachNode)
{
    Planning t;
    AIData& d = t.Bind(12);
    ASSERT_TRUE(t.Start(0, 1, 10));
    t.planner().SearchStep();
    AIDriverRecord r;
    r.active = 1;
    r.hasTarget = 1;
    t.planner().StoreResult(r);
    // At z = 15 the car is 5 m from nodes 1 and 2 alike, and the tie keeps node 1: 90 - 5 = 85. At
    // 17 node 2 is nearer, the stored length drops by one piece to 80, and the 3 m up to node 2
    // are added.
    AIRouteFollower::Follow(d, r, 0.0f, 15.0f);
    EXPECT_FLOAT_EQ(r.distanceToTarget, 85.0f);
    EXPECT_EQ(r.route.currentNode, 1);
    AIRouteFollower::Follow(d, r, 0.0f, 17.0f);
    EXPECT_EQ(r.route.currentNode, 2) << "node 2 is nearer now";
    EXPECT_FLOAT_EQ(r.distanceFromCurrentNode, 80.0f);
    EXPECT_EQ(r.nextNode, d.Node(3));
    EXPECT_FLOAT_EQ(r.distanceToTarget, 83.0f);
    EXPECT_EQ(r.route.result, 3u);

    // A route whose next piece does not leave the node the car reaches is dropped there.
    r.route.count = 1;
    r.route.segments[0] = 999;
    AIRouteFollower::Follow(d, r, 0.0f, 27.0f);
    EXPECT_EQ(r.nextNode, d.Node(4)) << "the car still moved on along the road";
    EXPECT_EQ(r.route.result, 0u);
    EXPECT_EQ(r.route.currentNode, -1);
}

TEST(RouteFollower, TakingAnotherBranchAtAJunctionDropsTheRoute)
{
    Planning t;
    AIData& d = t.Bind(13);
    // Node 5 becomes a junction with a branch to node 12 off to the side.
    AIRoadNode* n = d.nodes.Get();
    // Node 11 now ends the line. Node 12 moves to (20, 50), level with node 5 and 20 m aside, and
    // the two are linked both ways.
    n[11].linkCount = 1;
    n[12].x = 20.0f;
    n[12].z = 50.0f;
    n[12].links[0] = 5;
    n[12].linkCount = 1;
    n[5].links[2] = 12;
    n[5].linkCount = 3;
    AIDriverRecord r;
    r.active = 1;
    r.hasTarget = 1;
    r.route.result = 3;
    r.route.currentNode = 4;
    r.route.goalNode = 8;
    r.route.count = 1;
    r.route.segments[0] = 6;
    r.nextNode = &n[5];
    r.distanceFromCurrentNode = 40.0f;
    AIRouteFollower::Follow(d, r, 1.0f, 42.0f);
    EXPECT_EQ(r.route.result, 3u) << "still nearest the route";
    const float kept = r.distanceToTarget;
    // The car is about 2.8 m from node 12 and about 18 m from node 5. Dropping the route leaves
    // hasTarget set, so the record still has somewhere to go.
    AIRouteFollower::Follow(d, r, 18.0f, 48.0f);
    EXPECT_EQ(r.route.result, 0u) << "nearer the branch than the route's node";
    EXPECT_EQ(r.route.currentNode, -1);
    EXPECT_EQ(r.route.count, 0u);
    EXPECT_EQ(r.distanceToTarget, kept) << "kept until a new route is followed";
    EXPECT_EQ(r.hasTarget, 1u);
}

TEST(RouteFollower, AWalkRoundARingEndsInsteadOfGoingOnForEver)
{
    Planning t;
    AIData& d = t.Bind(6);
    AIRoadNode* n = d.nodes.Get();
    // Nodes 0 to 4 close into a ring of two-neighbour nodes; node 5 lies outside it.
    n[0].links[0] = 1;
    n[0].links[1] = 4;
    n[0].linkCount = 2;
    n[4].links[1] = 0;
    n[5].linkCount = 0;
    float length = 0.0f;
    // The walk leaves node 0 by its neighbour 0 and looks for node 5. On a ring no junction or
    // dead end stops it, so it needs a limit of its own.
    EXPECT_FALSE(AIRouteFollower::WalkChain(d, 0, 0, 5, length));
    uint16_t first = 0;
    EXPECT_FALSE(AIRouteFollower::RoadDistance(d, 0, 5, length, first));
    // From a node to itself: no length and no first node, whatever the caller held.
    first = 3;
    length = 9.0f;
    EXPECT_TRUE(AIRouteFollower::RoadDistance(d, 2, 2, length, first));
    EXPECT_EQ(length, 0.0f);
    EXPECT_EQ(first, AINoNode);
    EXPECT_TRUE(AIRouteFollower::WalkChain(d, 0, 1, 3, length));
    // A route not found, or without its nodes, has no length.
    RoutePath route = {};
    route.Clear();
    route.currentNode = 1;
    route.goalNode = 3;
    const AIRoadNode* next = nullptr;
    float routeLength = 0.0f;
    for (uint32_t result : {0u, 1u, 2u})
    {
        route.result = result;
        EXPECT_FALSE(AIRouteFollower::RouteLength(d, route, routeLength, next)) << result;
    }
    route.result = 3;
    // 10 m from node 1 to 0, 40 m from 0 to 4 and 10 m from 4 to 3. The way by node 2 would be 20
    // m, so the length is that of the first neighbour that arrives, not of the shortest way.
    EXPECT_TRUE(AIRouteFollower::RouteLength(d, route, routeLength, next));
    EXPECT_FLOAT_EQ(routeLength, 60.0f) << "neighbour 0 first: round the ring by node 0";
    route.goalNode = -1;
    EXPECT_FALSE(AIRouteFollower::RouteLength(d, route, routeLength, next));
    EXPECT_FLOAT_EQ(length, 40.0f + 10.0f) << "0 to 4 closes the ring 40 m back, then one piece";
}

TEST(RouteFollower, TheRoutePointIsTheDirectionOffTheCurrentNodeUnlessTheRouteTurnsBack)
{
    Planning t;
    const float xs[] = {0.0f, 3.0f, 6.0f, 9.0f, 12.0f, 15.0f, 18.0f, 21.0f};
    AIData& d = *t.graph.Chain(xs, 8);
    t.ai->planner.Bind(t.graph.handle);
    AIDriverRecord& r = t.OnRoute(1, 6, {2, 3});
    KoMathVPU::Vector4 point{};
    ASSERT_TRUE(t.ai->GetDriverRoutePoint(1, point));
    const float length = std::sqrt(9.0f + 100.0f);
    EXPECT_FLOAT_EQ(point.x, 3.0f / length);
    EXPECT_FLOAT_EQ(point.y, 0.0f);
    EXPECT_FLOAT_EQ(point.z, 10.0f / length);
    EXPECT_EQ(point.w, point.x) << "x repeated";
    // No segments: towards the goal node along the chain.
    r.route.count = 0;
    ASSERT_TRUE(t.ai->GetDriverRoutePoint(1, point));
    EXPECT_FLOAT_EQ(point.z, 10.0f / length);
    // Doubling back within 100 m: no point.
    r.route.count = 2;
    r.route.segments[0] = 3;
    r.route.segments[1] = 1;
    r.route.currentNode = 2;
    EXPECT_TRUE(AIRouteFollower::RouteTurnsBack(d, r.route));
    EXPECT_FALSE(t.ai->GetDriverRoutePoint(1, point));
    // Not on route, no target, not active: no point.
    r.route.segments[0] = 3;
    r.route.segments[1] = 4;
    EXPECT_TRUE(t.ai->GetDriverRoutePoint(1, point));
    r.hasTarget = 0;
    EXPECT_FALSE(t.ai->GetDriverRoutePoint(1, point));
    r.hasTarget = 1;
    r.route.result = 2;
    EXPECT_FALSE(t.ai->GetDriverRoutePoint(1, point));
}

// The forward direction is the way the route leaves its node even when the route turns back, and
// none off the route or where the next point is the current one.
TEST(RouteFollower, TheForwardDirectionIgnoresATurnBackButNeedsTheRoute)
{
    Planning t;
    const float xs[] = {0.0f, 3.0f, 6.0f, 6.0f, 12.0f, 15.0f};
    AIData& d = *t.graph.Chain(xs, 6);
    d.nodes.Get()[3].z = d.nodes.Get()[2].z; // node 3 sits on node 2
    t.ai->planner.Bind(t.graph.handle);
    // The route goes from node 1 to 2 and then back to 0. Its first piece is clear and only the
    // rest turns round, so one record yields a direction but no route point.
    AIDriverRecord& r = t.OnRoute(1, 4, {2, 0});
    KoMathVPU::Vector4 forward{9.0f, 9.0f, 9.0f, 9.0f};
    ASSERT_TRUE(AIRouteFollower::RouteTurnsBack(d, r.route));
    ASSERT_TRUE(t.ai->GetRouteDirection(1, forward));
    const float length = std::sqrt(9.0f + 100.0f);
    EXPECT_FLOAT_EQ(forward.x, 3.0f / length);
    EXPECT_FLOAT_EQ(forward.y, 0.0f);
    EXPECT_FLOAT_EQ(forward.z, 10.0f / length);
    EXPECT_EQ(forward.w, 0.0f);
    KoMathVPU::Vector4 point{};
    EXPECT_FALSE(t.ai->GetDriverRoutePoint(1, point)) << "the route point is refused on a turn back";
    // From node 2 the next node (3) is on the same spot: no direction.
    r.route.currentNode = 2;
    // With no segments the next node is found from the goal, 3, which has the same position as
    // node 2. A zero offset cannot be scaled to length 1.
    r.route.count = 0;
    r.route.goalNode = 3;
    EXPECT_FALSE(t.ai->GetRouteDirection(1, forward));
    r.route.currentNode = 1;
    r.route.result = 2;
    EXPECT_FALSE(t.ai->GetRouteDirection(1, forward)) << "off the route";
    EXPECT_FALSE(t.ai->GetRouteDirection(9, forward));
}
} // namespace route_planner_test
