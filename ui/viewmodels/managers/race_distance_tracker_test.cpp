/*
 * Runs the race distance tracker against a made-up world instead of a game. TrackerWorld fills the
 * tracker's link table with functions that read eight competitor slots, while RouteWorld stands in
 * for the route planner. Tests reach a finished route in two ways: RunLegs answers each posted leg
 * by hand, and Finished writes the waypoint distances itself and forces the finishing state. They
 * then change slots, targets or remaining distances and read back what the tracker made of them
 * and what it sent.
 */
#include "ui/viewmodels/managers/race_distance_tracker.h"

#include <gtest/gtest.h>

#include <map>

#include "ui/viewmodels/managers/road_route_test_support.h"

namespace
{
using KoMathVPU::Vector4;
using route_test::RouteWorld;

// Eight competitor slots as the tracker sees them.
struct TrackerWorld
{
    // Tests fill a slot by position, as in {true, true, false, 0, true, {1, 0, 3, 1}, 30}, so the
    // order of the fields is part of their meaning. Such an assignment replaces the whole slot:
    // nearest goes back to 0xFFFF and aimedAt is emptied.
    struct Slot
    {
        bool active = false;
        bool car = true;
        bool remote = false;
        int32_t player = -1;
        bool hasDriver = false;
        Vector4 driverTarget{};
        float driverDistance = 0.0f;
        uint16_t nearest = 0xFFFF;
        std::vector<Vector4> aimedAt{};
    };
    // The link functions capture nothing, so this one static pointer is their way to the slots.
    // Only one TrackerWorld can be in use at a time.
    static TrackerWorld*& Current()
    {
        static TrackerWorld* world = nullptr;
        return world;
    }
    Slot slots[8];
    int32_t local = 0;
    bool poolFull = false;
    std::vector<std::pair<uint32_t, uint32_t>> sent; // waypoint id, player

    TrackerWorld()
    {
        Current() = this;
        RaceDistanceWorld::Links& l = RaceDistanceWorld::GetLinks();
        l.isActive = [](int32_t c) { return Current()->slots[c].active; };
        l.hasCar = [](int32_t c) { return Current()->slots[c].car; };
        l.isRemote = [](int32_t c) { return Current()->slots[c].remote; };
        l.playerIndex = [](int32_t c) { return Current()->slots[c].player; };
        // Inactive slots are passed over, and the lowest index wins when two active slots share a
        // player.
        l.competitorOfPlayer = [](int32_t player)
        {
            for (int32_t i = 0; i < 8; ++i)
                if (Current()->slots[i].active && Current()->slots[i].player == player)
                    return i;
            return -1;
        };
        l.localCompetitor = []() { return Current()->local; };
        // Target and distance are written even when the slot has no driver, so a caller has to go
        // by the returned flag and not by the values.
        l.driverTarget = [](int32_t c, Vector4& target, float& distance)
        {
            const Slot& s = Current()->slots[c];
            target = s.driverTarget;
            distance = s.driverDistance;
            return s.hasDriver;
        };
        l.setDriverTarget = [](int32_t c, const Vector4& p) { Current()->slots[c].aimedAt.push_back(p); };
        l.nearestNode = [](int32_t c) { return Current()->slots[c].nearest; };
        l.postCheckpoint = [](uint32_t id, uint32_t player)
        {
            // A refused message is not recorded, so the size of sent counts accepted messages
            // only.
            if (Current()->poolFull)
                return false;
            Current()->sent.push_back({id, player});
            return true;
        };
    }
    ~TrackerWorld()
    {
        // The links go first: they dereference Current() unchecked and must not stay installed
        // once it is null.
        RaceDistanceWorld::ResetLinks();
        Current() = nullptr;
    }
    // A copy's destructor would empty the links and the pointer while the first world was still in
    // use.
    TrackerWorld(const TrackerWorld&) = delete;
    TrackerWorld& operator=(const TrackerWorld&) = delete;
};

// Nodes 0..8 along +x, 100 apart; route sections 0..8 each at its node. Checkpoints 70..73 at
// x = 100, 300, 500, 700.
class RaceDistanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        route_test::LineGraph g;
        for (int i = 0; i < 9; ++i)
        {
            g.nodes.push_back({float(i) * 100.0f, 0.0f, 0.0f, 0.0f});
            g.sections.push_back({uint32_t(500 + i), uint16_t(i)});
        }
        routes.graph = g.Build(memory);
        tracker.Init(nullptr);
    }
    // A failed ASSERT in a helper leaves the helper only; the calling test runs on with whatever
    // was added so far.
    void AddCheckpoints(int n = 4)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_NE(tracker.AddWaypoint(70u + uint32_t(i), {100.0f + 200.0f * float(i), 0.0f, 0.0f, 1.0f}), nullptr);
    }
    // Runs the legs: leg i from node 2i - 1 over node 2i to node 2i + 1.
    void RunLegs()
    {
        tracker.Start();
        // The guard turns a route that never finishes into a failed assertion below instead of an
        // endless loop.
        for (int guard = 0; guard < 40 && !tracker.IsDone(); ++guard)
        {
            tracker.Update();
            if (tracker.Leg.status.state == RequestStatus::kPending)
            {
                const int16_t i = int16_t(tracker.LegIndex);
                // Leg 1 runs from node 1 over section 2 to node 3, that is from x = 100 to x =
                // 300, so its ends fall exactly on checkpoints 70 and 71.
                RouteWorld::Deliver(tracker.Leg, int16_t(2 * i - 1), {uint16_t(2 * i)}, int16_t(2 * i + 1));
            }
        }
        ASSERT_TRUE(tracker.IsDone());
    }
    // A finished route whose checkpoints lie at the given distances.
    void Finished(std::vector<float> distances)
    {
        // Checkpoint i lies at (i, 0, 3), which is why tests aim a driver at checkpoint 1 with the
        // target (1, 0, 3). At most eight distances fit, one for each waypoint.
        for (size_t i = 0; i < distances.size(); ++i)
            tracker.AddWaypoint(90u + uint32_t(i), {float(i), 0.0f, 3.0f, 1.0f});
        tracker.Start();
        for (size_t i = 0; i < distances.size(); ++i)
            tracker.waypoints[i].distance = distances[i];
        // Skips the legs, so that the finishing step works from the distances just written and no
        // planner answer is needed.
        tracker.State = RoadRouteBase::kFinishing;
        tracker.Update();
        tracker.Update();
        ASSERT_TRUE(tracker.IsDone());
    }

    // Members are destroyed in reverse order: the tracker goes first, then the two worlds, and
    // last the memory the road graph was built in.
    route_test::LowMemory memory;
    RouteWorld routes;
    TrackerWorld world;
    RaceDistanceTracker tracker;
};

TEST_F(RaceDistanceTest, ResetAimsEveryoneAtTheFirstCheckpointWithNoDistance)
{
    AddCheckpoints();
    // The values are spoiled first, so that the expectations below show Reset at work and not just
    // the state after Init.
    tracker.targets[3] = 2;
    tracker.remaining[5] = 12.0f;
    tracker.routeLength = 9.0f;
    tracker.sectionLength = 4.5f;
    tracker.Reset();
    EXPECT_EQ(tracker.routeLength, 0.0f);
    EXPECT_EQ(tracker.sectionLength, 0.0f);
    for (int32_t i = 0; i < 8; ++i)
    {
        // Waypoint 0 is the start, so the first checkpoint to head for is number 1.
        EXPECT_EQ(tracker.targets[i], 1u) << i;
        EXPECT_EQ(tracker.remaining[i], FLT_MAX) << i;
    }
    EXPECT_EQ(tracker.legCount, 0);
    EXPECT_EQ(tracker.waypointCount, 0);
    EXPECT_EQ(tracker.LegIndex, -1);
    EXPECT_EQ(tracker.GetRemainingDistance(8), FLT_MAX);
    EXPECT_EQ(tracker.GetRemainingDistance(-1), FLT_MAX);
}

TEST_F(RaceDistanceTest, EachLegAddsItsLengthAndIsKept)
{
    AddCheckpoints();
    EXPECT_EQ(tracker.legCount, 4) << "one leg record per waypoint";
    RunLegs();
    // Four waypoints make three legs. A leg is stored under the waypoint it ends at, so legs[0]
    // has no route of its own.
    EXPECT_EQ(routes.posted.size(), 3u);
    EXPECT_EQ(tracker.waypoints[0].distance, 0.0f);
    EXPECT_NEAR(tracker.waypoints[1].distance, 200.0f, 1e-3f);
    EXPECT_NEAR(tracker.waypoints[2].distance, 400.0f, 1e-3f);
    EXPECT_NEAR(tracker.waypoints[3].distance, 600.0f, 1e-3f);
    EXPECT_NEAR(tracker.GetRouteLength(), 600.0f, 1e-3f);
    EXPECT_NEAR(tracker.sectionLength, 600.0f, 1e-3f) << "a route under 1500 units is one section";
    EXPECT_EQ(tracker.legs[2].currentNode, 3);
    EXPECT_EQ(tracker.legs[2].segments[0], 4u);
    EXPECT_EQ(tracker.legs[2].goalNode, 5);
    EXPECT_EQ(tracker.legs[3].count, 1u);
    EXPECT_TRUE(tracker.IsComplete());
}

TEST_F(RaceDistanceTest, TheRouteIsCutIntoSectionsOfAboutFifteenHundredUnits)
{
    struct Case
    {
        float length;
        float section;
    };
    // The expected section is the length divided by the whole number of 1500s in it: 4000 holds
    // two, giving 2000, and 4500 holds three, giving 1500. A length of 1400 holds none and stays
    // in one piece.
    const Case cases[] = {{4000.0f, 2000.0f}, {1400.0f, 1400.0f}, {4500.0f, 1500.0f}, {0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        // Finished appends its waypoints. Without the reset, the second case would add to the
        // first one's three while its distances overwrote the old entries.
        tracker.Reset();
        Finished({0.0f, c.length * 0.25f, c.length});
        EXPECT_EQ(tracker.GetRouteLength(), c.length);
        EXPECT_EQ(tracker.sectionLength, c.section) << c.length;
    }
}

TEST_F(RaceDistanceTest, DriversHeadingForTheirCheckpointGetTheirDistanceToTheFinish)
{
    Finished({0.0f, 1000.0f, 2500.0f, 4000.0f});
    world.slots[0] = {true, true, false, 0, true, {1.0f, 0.0f, 3.0f, 1.0f}, 30.0f};
    world.slots[1] = {true, true, false, 1, true, {2.0f, 0.0f, 3.0f, 1.0f}, 40.0f};
    world.slots[2] = {false, true, false, 2, true, {1.0f, 0.0f, 3.0f, 1.0f}, 40.0f};
    world.slots[3] = {true, true, false, 3, true, {1.0f + 1e-5f, 0.0f, 3.0f - 1e-5f, 1.0f}, 10.0f};
    world.slots[4] = {true, true, false, 4, false, {1.0f, 0.0f, 3.0f, 1.0f}, 10.0f};
    tracker.targets[1] = 2;
    tracker.remaining[2] = 77.0f;
    tracker.remaining[5] = 55.0f;
    world.slots[5] = {true, true, false, 5, true, {1.0f, 0.0f, 3.001f, 1.0f}, 10.0f};
    tracker.Update();
    // The driver's own distance to its checkpoint plus the route from there to the finish:
    // checkpoint 1 lies at 1000 of 4000, so 30 + 3000. Competitor 1 heads for checkpoint 2 at
    // 2500, so 40 + 1500.
    EXPECT_EQ(tracker.remaining[0], 30.0f + 3000.0f);
    EXPECT_EQ(tracker.remaining[1], 40.0f + 1500.0f);
    EXPECT_EQ(tracker.remaining[2], 77.0f) << "inactive";
    EXPECT_EQ(tracker.remaining[3], 10.0f + 3000.0f) << "within the tolerance";
    EXPECT_EQ(tracker.remaining[4], FLT_MAX) << "no driver distance";
    EXPECT_EQ(tracker.remaining[5], 55.0f) << "a driver aiming elsewhere keeps its distance";
    EXPECT_EQ(tracker.GetRemainingDistance(1), 1540.0f);
}

TEST_F(RaceDistanceTest, NothingIsMeasuredBeforeTheRouteIsDone)
{
    AddCheckpoints();
    tracker.Start();
    // This driver aims exactly at checkpoint 71 and has a distance, so the unfinished route is the
    // one thing that keeps it from being measured.
    world.slots[0] = {true, true, false, 0, true, {300.0f, 0.0f, 0.0f, 1.0f}, 30.0f};
    tracker.Update();
    EXPECT_EQ(tracker.remaining[0], FLT_MAX);
    EXPECT_EQ(tracker.GetRouteLength(), 0.0f);
}

TEST_F(RaceDistanceTest, ACheckpointTargetAimsTheDriverAndTellsTheOtherMachines)
{
    AddCheckpoints();
    world.slots[2] = {true, true, false, 6};
    tracker.SetTargetCheckpoint(2, 72, true);
    EXPECT_EQ(tracker.targets[2], 2u);
    ASSERT_EQ(world.slots[2].aimedAt.size(), 1u);
    EXPECT_EQ(world.slots[2].aimedAt[0].x, 500.0f);
    EXPECT_TRUE(world.sent.empty()) << "no remote competitor: nothing sent";

    world.slots[5] = {true, true, true, 3};
    tracker.SetTargetCheckpoint(2, 73, true);
    ASSERT_EQ(world.sent.size(), 1u);
    EXPECT_EQ(world.sent[0].first, 73u);
    // The message names the competitor by its player number, 6, and not by its slot, 2.
    EXPECT_EQ(world.sent[0].second, 6u);
    tracker.SetTargetCheckpoint(2, 71, false);
    EXPECT_EQ(world.sent.size(), 1u) << "not asked to notify";
    EXPECT_EQ(tracker.targets[2], 1u);

    tracker.SetTargetCheckpoint(2, 70, true);
    EXPECT_EQ(tracker.targets[2], 1u) << "the start is not a checkpoint to head for";
    tracker.SetTargetCheckpoint(2, 99, true);
    // Three calls have aimed the driver so far, for 72, 73 and 71; the start's id 70 and the
    // unknown id 99 added nothing.
    EXPECT_EQ(world.slots[2].aimedAt.size(), 3u);
    EXPECT_EQ(world.sent.size(), 1u);
    world.poolFull = true;
    tracker.SetTargetCheckpoint(2, 72, true);
    EXPECT_EQ(tracker.targets[2], 2u) << "a full pool leaves the message unsent, the target set";
    EXPECT_EQ(world.sent.size(), 1u);
    // Nothing is expected after these two calls: they only have to return for indexes outside the
    // eight slots.
    tracker.SetTargetCheckpoint(8, 72, true);
    tracker.SetTargetCheckpoint(-1, 72, true);
}

TEST_F(RaceDistanceTest, APeersCheckpointMessageMovesItsCompetitorWithoutAnAnswer)
{
    AddCheckpoints();
    world.slots[0] = {true, true, false, 0};
    world.slots[4] = {true, true, true, 3};
    world.slots[6] = {true, true, false, 5}; // an AI of the host's
    struct Case
    {
        uint32_t id, player;
        int32_t sender;
        bool host;
        bool applied;
        int32_t competitor;
        uint32_t target;
    };
    const Case cases[] = {
        {72, 3, 3, false, true, 4, 2},   // its own player
        {73, 5, 3, false, false, 6, 1},  // another's, from a player that does not host
        {73, 5, 1, true, true, 6, 3},    // the host speaks for its AI
        {71, 8, 8, true, false, -1, 0},  // no such player slot
        {71, 7, 7, false, false, -1, 0}, // nobody plays as player 7
    };
    // The cases share one tracker and depend on their order: the refused message for competitor 6
    // must still find target 1, before the host's message moves it to 3.
    for (const Case& c : cases)
    {
        EXPECT_EQ(tracker.OnCheckpointMessage(c.id, c.player, c.sender, c.host), c.applied) << c.player;
        if (c.competitor >= 0)
        {
            EXPECT_EQ(tracker.targets[c.competitor], c.target) << c.player;
        }
    }
    EXPECT_TRUE(world.sent.empty()) << "a peer's checkpoint is not sent back";
}

TEST_F(RaceDistanceTest, RemainingTimeIsReckonedAtOneHundredAndSixtyMph)
{
    // 160 mph is 71.5264 metres a second, so 7152.64 takes 100 seconds, and the expected 100000000
    // counts microseconds.
    tracker.remaining[0] = 7152.64f;
    EXPECT_EQ(tracker.GetRemainingTime(0), 100000000);
    tracker.remaining[1] = 0.0f;
    EXPECT_EQ(tracker.GetRemainingTime(1), 0);
    tracker.remaining[2] = 71.5264f;
    EXPECT_NEAR(double(tracker.GetRemainingTime(2)), 1000000.0, 1.0);
    // Remaining distance 3 still holds FLT_MAX, which has to be caught as "none" and not turned
    // into a time.
    EXPECT_EQ(tracker.GetRemainingTime(3), INT64_MAX) << "no distance yet";
    EXPECT_EQ(tracker.GetRemainingTime(9), INT64_MAX);
}

TEST_F(RaceDistanceTest, TheLocalSectionFollowsTheDistanceCovered)
{
    Finished({0.0f, 2000.0f, 4000.0f});
    world.local = 2;
    struct Case
    {
        float remaining;
        int32_t section;
    };
    // The route has two sections of 2000. With 2001 to go, 1999 are covered, which is section 0;
    // with 2000 to go, section 1 begins. With 0 to go the division would give 2, so the result is
    // held to the last section. More than the route's length, FLT_MAX and NAN all give 0.
    const Case cases[] = {{4000.0f, 0}, {2001.0f, 0}, {2000.0f, 1}, {1000.0f, 1}, {0.0f, 1},
                          {-50.0f, 1},  {5000.0f, 0}, {FLT_MAX, 0}, {NAN, 0}};
    for (const Case& c : cases)
    {
        tracker.remaining[2] = c.remaining;
        EXPECT_EQ(tracker.GetLocalSection(), c.section) << c.remaining;
    }
    world.local = -1;
    EXPECT_EQ(tracker.GetLocalSection(), 0);
}

TEST_F(RaceDistanceTest, TheCheckpointAtADistanceIsTheFirstBeyondIt)
{
    Finished({0.0f, 1000.0f, 2500.0f, 4000.0f});
    struct Case
    {
        float distance;
        uint32_t id;
    };
    // The checkpoint has to lie strictly beyond the distance: at 0 the start no longer counts, and
    // at 1000 the answer moves on from 91 to 92. From the route's end onwards no checkpoint lies
    // beyond, and the answer is 91, the first after the start.
    const Case cases[] = {{-1.0f, 90}, {0.0f, 91}, {999.5f, 91}, {1000.0f, 92}, {3999.0f, 93}, {4000.0f, 91}, {9e9f, 91}};
    for (const Case& c : cases)
        EXPECT_EQ(tracker.GetCheckpointIdAtDistance(c.distance), c.id) << c.distance;
    RaceDistanceTracker empty;
    EXPECT_EQ(empty.GetCheckpointIdAtDistance(5.0f), 0u);
}

TEST_F(RaceDistanceTest, ATeleportedCarTakesTheTargetOfTheLegItLandsOn)
{
    AddCheckpoints();
    // The search for a node needs the stored legs, so the route is really run here instead of
    // being forced with Finished.
    RunLegs();
    world.slots[1] = {true, true, false, 2};
    world.slots[3] = {true, true, true, 4};
    struct Case
    {
        uint32_t target;
        uint16_t node;
        uint32_t after;
    };
    // Leg 1 runs over nodes 1..3, leg 2 over 3..5, leg 3 over 5..7.
    const Case cases[] = {
        {1, 2, 1}, // on the leg it heads along
        {1, 4, 2}, // one leg on
        {1, 6, 1}, // two legs on: not looked at
        {2, 2, 2}, // behind: not looked at
        {2, 7, 3},
        {3, 8, 3}, // past the last leg
    };
    // Each case sets both target and node, so none depends on the one before. With target 1 and
    // node 4, leg 1 (nodes 1..3) misses and leg 2 (3..5) holds the node, so the target becomes 2.
    for (const Case& c : cases)
    {
        tracker.targets[1] = c.target;
        world.slots[1].nearest = c.node;
        tracker.UpdateTargetFromRoad(1);
        EXPECT_EQ(tracker.targets[1], c.after) << c.target << " at node " << c.node;
    }
    EXPECT_FALSE(world.sent.empty()) << "a target found this way is sent on";
    // With a car, target 1 at node 4 would become 2, as in the second case above.
    world.slots[1].car = false;
    tracker.targets[1] = 1;
    world.slots[1].nearest = 4;
    tracker.UpdateTargetFromRoad(1);
    EXPECT_EQ(tracker.targets[1], 1u) << "no car, nothing done";
}

TEST_F(RaceDistanceTest, ANodeLiesOnALegOnlyThroughNodesOfTwoLinks)
{
    // A graph with a junction: 0 - 1 - 2 - 3 and 2 - 4, so node 2 has three links.
    route_test::LineGraph g;
    for (int i = 0; i < 5; ++i)
        g.nodes.push_back({float(i) * 100.0f, 0.0f, float(i == 4) * 100.0f, 0.0f});
    AIData* data = g.Build(memory);
    AIRoadNode* nodes = data->nodes.Get();
    // Links are kept at both nodes, so moving node 4 from node 3 to node 2 takes a change at all
    // three.
    nodes[3].links[1] = -1;
    nodes[3].linkCount = 1;
    nodes[4].links[0] = 2;
    nodes[4].linkCount = 1;
    nodes[2].links[2] = 4;
    nodes[2].linkCount = 3;
    // Two waypoints are enough to make legs[1] exist; their positions play no part, as the leg is
    // written by hand.
    tracker.AddWaypoint(1, {0.0f, 0.0f, 0.0f, 1.0f});
    tracker.AddWaypoint(2, {0.0f, 0.0f, 0.0f, 1.0f});
    RoutePath& leg = tracker.legs[1];
    leg.Clear();
    leg.currentNode = 0;
    leg.goalNode = 3;
    leg.count = 0;
    EXPECT_TRUE(tracker.IsNodeOnLeg(*data, 1, 0)) << "an end";
    EXPECT_TRUE(tracker.IsNodeOnLeg(*data, 1, 3)) << "an end";
    EXPECT_FALSE(tracker.IsNodeOnLeg(*data, 1, 1)) << "the walk meets the junction before it arrives";
    leg.goalNode = 2;
    // Node 2 is now the goal, so the walk 0, 1, 2 arrives there and its three links no longer
    // matter.
    EXPECT_TRUE(tracker.IsNodeOnLeg(*data, 1, 1)) << "through node 1, which has two links";
    EXPECT_FALSE(tracker.IsNodeOnLeg(*data, 1, 4));
    EXPECT_FALSE(tracker.IsNodeOnLeg(*data, 2, 1)) << "no such leg";
    EXPECT_FALSE(tracker.IsNodeOnLeg(*data, 1, 0xFFFF));
}

TEST_F(RaceDistanceTest, AWalkRoundARingEndsAfterAsManyStepsAsTheGraphHasNodes)
{
    route_test::LineGraph g;
    for (int i = 0; i < 4; ++i)
        g.nodes.push_back({float(i), 0.0f, 0.0f, 0.0f});
    AIData* data = g.Build(memory);
    AIRoadNode* nodes = data->nodes.Get();
    // 0 - 1 - 2 - 3 - 0: every node has two links; the leg's end 9 is not on the ring.
    nodes[0].links[0] = 3;
    nodes[0].links[1] = 1;
    nodes[0].linkCount = 2;
    nodes[3].links[1] = 0;
    nodes[3].linkCount = 2;
    tracker.AddWaypoint(1, {0.0f, 0.0f, 0.0f, 1.0f});
    tracker.AddWaypoint(2, {0.0f, 0.0f, 0.0f, 1.0f});
    RoutePath& leg = tracker.legs[1];
    leg.Clear();
    leg.currentNode = 0;
    leg.goalNode = 9;
    // Goal 9 is never met, so only the limit on steps ends the walk; without it this test would
    // hang instead of failing.
    EXPECT_FALSE(tracker.IsNodeOnLeg(*data, 1, 2));
}
} // namespace
