#include "ai/road_path_planners.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_commands.h"
#include "ai/ai_frame.h"
#include "ai/ai_test_support.h"

namespace road_path_planners_test
{
using ai_test::Graph;
using KoMathVPU::Vector4;
using Node = Graph::RoadNode;
using Road = Graph::Road;

// A straight road of `count` nodes 10 m apart along z.
AIData* StraightRoad(Graph& g, uint32_t count)
{
    Node nodes[80];
    Road roads[80];
    for (uint32_t i = 0; i < count; ++i)
        nodes[i] = {0.0f, 0.0f, 10.0f * float(i), 0};
    for (uint32_t i = 0; i + 1 < count; ++i)
        roads[i] = {int16_t(i), int16_t(i + 1)};
    return g.Roads(nodes, count, roads, count - 1);
}

// A road along z (nodes 0..5, junction 3 at z = 30) with a flagged side road leaving the junction
// 45 degrees to the right (nodes 6..9).
AIData* SideRoad(Graph& g, uint8_t sideFlags = 1)
{
    const Node nodes[] = {{0, 0, 0, 0},  {0, 0, 10, 0}, {0, 0, 20, 0}, {0, 0, 30, 0}, {0, 0, 40, 0},
                          {0, 0, 50, 0}, {7, 0, 37, sideFlags}, {14, 0, 44, sideFlags}, {21, 0, 51, sideFlags},
                          {28, 0, 58, sideFlags}};
    const Road roads[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {3, 6}, {6, 7}, {7, 8}, {8, 9}};
    return g.Roads(nodes, 10, roads, 9);
}

const Vector4 kAlongZ = {0.0f, 0.0f, 1.0f, 0.0f};

AIRandom SeededRandom(uint64_t seed)
{
    AIRandom r;
    r.Seed(seed);
    return r;
}

TEST(RoadPathPlanners, StraightPathFillsAllPointsOrStopsAtADeadEnd)
{
    Graph g;
    const AIData& data = *StraightRoad(g, 70);
    AIPath path = {};
    BuildStraightPath(path, data, {0.5f, 0.0f, 1.0f, 1.0f}, kAlongZ);
    ASSERT_EQ(path.count, 64);
    for (int32_t i = 0; i < 64; ++i)
        EXPECT_EQ(path.points[i].node, i);
    // Every piece of a full path is measured: 63 pieces of 10 m.
    float fraction = -1.0f;
    EXPECT_EQ(path.FindPieceAtDistance(625.0f, fraction), 62);
    EXPECT_NEAR(fraction, 0.5f, 1e-4f);
    EXPECT_EQ(path.FindPieceAtDistance(630.5f, fraction), 63);
    EXPECT_EQ(fraction, 0.0f);
    float x = 0.0f, z = 0.0f;
    ASSERT_TRUE(path.PointAtDistance(x, z, 1000.0f));
    EXPECT_FLOAT_EQ(z, 630.0f);

    Graph short_;
    const AIData& dead = *StraightRoad(short_, 10);
    AIPath p2 = {};
    BuildStraightPath(p2, dead, {0.0f, 0.0f, 0.0f, 1.0f}, kAlongZ);
    EXPECT_EQ(p2.count, 10);
    // A second call keeps the path and adds nothing past the dead end.
    BuildStraightPath(p2, dead, {0.0f, 0.0f, 0.0f, 1.0f}, kAlongZ);
    EXPECT_EQ(p2.count, 10);
    EXPECT_EQ(p2.points[9].node, 9);
}

TEST(RoadPathPlanners, StraightPathTakesTheLastPieceDirectionOverTheArgument)
{
    Graph g;
    const AIData& data = *StraightRoad(g, 20);
    AIPath path = {};
    path.points[0] = {0, 100, 0, 0, 10, 0, 0};
    path.points[1] = {0, 90, 0, 0, 9, 0, 0};
    path.count = 2;
    BuildStraightPath(path, data, {0.0f, 0.0f, 0.0f, 1.0f}, kAlongZ);
    ASSERT_EQ(path.count, 11);
    EXPECT_EQ(path.points[10].node, 0);
}

TEST(RoadPathPlanners, NodesWithoutRoomMakeNoPoints)
{
    Graph g;
    AIData& data = *StraightRoad(g, 10);
    data.nodes.Get()[3].room = 0.0f;
    data.nodes.Get()[4].room = -1.0f;
    AIPath path = {};
    BuildStraightPath(path, data, {0.0f, 0.0f, 0.0f, 1.0f}, kAlongZ);
    ASSERT_EQ(path.count, 8);
    EXPECT_EQ(path.points[2].node, 2);
    EXPECT_EQ(path.points[3].node, 5);
}

TEST(RoadPathPlanners, SideRoadChanceDecidesTheFlaggedBranch)
{
    for (const float chance : {0.0f, 100.0f})
        for (uint64_t seed = 1; seed < 6; ++seed)
        {
            Graph g;
            const AIData& data = *SideRoad(g);
            AIRandom random = SeededRandom(seed);
            AIJunctionChoices record = {};
            AIPath path = {};
            BuildWanderPath(path, data, random, {0.0f, 0.0f, 1.0f, 1.0f}, kAlongZ, chance, 0.0f, nullptr, &record);
            ASSERT_GE(path.count, 5);
            EXPECT_EQ(path.points[3].node, 3);
            EXPECT_EQ(path.points[4].node, chance > 0.0f ? 6 : 4) << seed;
            ASSERT_GE(record.count, 1u);
            EXPECT_EQ(record.entries[0].node, 3);
            EXPECT_EQ(record.entries[0].slot, chance > 0.0f ? 2 : 1);
        }
}

TEST(RoadPathPlanners, WanderingTurnsRoundAtADeadEndAndKeepsTheNewestChoices)
{
    Graph g;
    const AIData& data = *StraightRoad(g, 4);
    AIRandom random = SeededRandom(7);
    AIPath path = {};
    BuildWanderPath(path, data, random, {0.0f, 0.0f, 0.0f, 1.0f}, kAlongZ, 50.0f, 50.0f, nullptr, nullptr);
    ASSERT_EQ(path.count, 64);
    // 0 1 2 3 2 1 0 1 ...
    EXPECT_EQ(path.points[3].node, 3);
    EXPECT_EQ(path.points[4].node, 2);
    EXPECT_EQ(path.points[6].node, 0);
    EXPECT_EQ(path.points[7].node, 1);

    // A loop through a junction records a choice each time round; 48 are kept, newest last.
    const Node nodes[] = {{0, 0, 0, 0}, {0, 0, 10, 0}, {10, 0, 20, 0}, {20, 0, 10, 0}, {10, 0, 0, 0}, {-10, 0, 10, 0}};
    const Road roads[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 5}};
    Graph loop;
    const AIData& ring = *loop.Roads(nodes, 6, roads, 6);
    AIJunctionChoices record = {};
    for (uint32_t i = 0; i < 47; ++i)
        record.entries[i].node = uint16_t(1000 + i);
    record.count = 47;
    AIPath p2 = {};
    BuildWanderPath(p2, ring, random, {0.0f, 0.0f, 0.0f, 1.0f}, kAlongZ, 50.0f, 50.0f, nullptr, &record);
    EXPECT_EQ(record.count, 48u);
    EXPECT_NE(record.entries[0].node, 1000);
    EXPECT_EQ(record.entries[47].node, 1);
}

TEST(RoadPathPlanners, LeaveStraightChanceAndLeavingAMarkedArea)
{
    // Junction 1 with the road straight on (2) and a plain branch 63 degrees to the right (3).
    const Node nodes[] = {{0, 0, 0, 0}, {0, 0, 10, 0}, {0, 0, 20, 0}, {10, 0, 15, 0}, {0, 0, 30, 0}, {20, 0, 20, 0}};
    const Road roads[] = {{0, 1}, {1, 2}, {1, 3}, {2, 4}, {3, 5}};
    struct Case
    {
        uint8_t fromFlags;
        float leaveStraight;
        KoMathVPU::Vector4 direction;
        int16_t taken;
    };
    const Case cases[] = {
        {0, 0.0f, kAlongZ, 2},
        {0, 100.0f, kAlongZ, 3},
        // Out of a marked area the driver's own heading decides, whatever the chances.
        {8, 0.0f, {1.0f, 0.0f, 0.0f, 0.0f}, 3},
        {8, 100.0f, {0.0f, 0.0f, 1.0f, 0.0f}, 2},
        {0, 0.0f, {1.0f, 0.0f, 0.0f, 0.0f}, 2},
    };
    for (const Case& c : cases)
        for (uint64_t seed = 1; seed < 9; ++seed)
    {
        Graph g;
        AIData& data = *g.Roads(nodes, 6, roads, 5);
        data.nodes.Get()[0].flags = c.fromFlags;
        AIRandom random = SeededRandom(seed);
        AIPath path = {};
        path.points[0] = {0, 0, 0, 0, 0, 0, 0};
        path.points[1] = {0, 10, 0, 0, 1, 0, 0};
        path.count = 2;
        BuildWanderPath(path, data, random, {0.0f, 0.0f, 10.0f, 1.0f}, c.direction, 0.0f, c.leaveStraight, nullptr,
                        nullptr);
        ASSERT_GE(path.count, 3);
        EXPECT_EQ(path.points[2].node, c.taken) << int(c.fromFlags) << " " << c.leaveStraight << " " << seed;
    }
}

TEST(RoadPathPlanners, AForkWithNothingStraightAheadIsAFreeChoiceWhateverTheChance)
{
    // Junction 1 forks 50 degrees to the left (2) and 60 degrees to the right (3): neither
    // branch is within 40 degrees of straight on.
    const Node nodes[] = {{0, 0, 0, 0},      {0, 0, 10, 0},     {-7.66f, 0, 16.43f, 0},
                          {8.66f, 0, 15, 0}, {-15.32f, 0, 22.86f, 0}, {17.32f, 0, 20, 0}};
    const Road roads[] = {{0, 1}, {1, 2}, {1, 3}, {2, 4}, {3, 5}};
    for (float leaveStraight : {0.0f, 100.0f})
    {
        bool left = false, right = false;
        for (uint64_t seed = 1; seed < 17; ++seed)
        {
            Graph g;
            AIData& data = *g.Roads(nodes, 6, roads, 5);
            AIRandom random = SeededRandom(seed);
            AIPath path = {};
            path.points[0] = {0, 0, 0, 0, 0, 0, 0};
            path.points[1] = {0, 10, 0, 0, 1, 0, 0};
            path.count = 2;
            BuildWanderPath(path, data, random, {0.0f, 0.0f, 10.0f, 1.0f}, kAlongZ, 0.0f, leaveStraight, nullptr,
                            nullptr);
            ASSERT_GE(path.count, 3);
            left = left || path.points[2].node == 2;
            right = right || path.points[2].node == 3;
        }
        EXPECT_TRUE(left) << leaveStraight;
        EXPECT_TRUE(right) << leaveStraight;
    }
}

TEST(RoadPathPlanners, ExclusionsTurnTheChoiceToTheNextSlot)
{
    Graph g;
    const AIData& data = *SideRoad(g);
    // The side road's first node lies on segment 6 (word A 7).
    AIRoadExclusions exclusions = {};
    exclusions.values[0] = 7;
    exclusions.count = 1;
    AIRandom random = SeededRandom(3);
    AIPath path = {};
    BuildWanderPath(path, data, random, {0.0f, 0.0f, 1.0f, 1.0f}, kAlongZ, 100.0f, 0.0f, &exclusions, nullptr);
    ASSERT_GE(path.count, 5);
    // Slot 2 (the side road) is excluded; round from it the next is slot 0, node 2, the one come
    // from, then slot 1: straight on.
    EXPECT_EQ(path.points[4].node, 4);
}

TEST(RoadPathPlanners, RacePathFollowsItsChoicesElseTheStraightest)
{
    Graph g;
    const AIData& data = *SideRoad(g, 0);
    AIJunctionChoices choices = {};
    AIPath path = {};
    BuildRacePath(path, data, {0.0f, 0.0f, 1.0f, 1.0f}, kAlongZ, choices);
    ASSERT_GE(path.count, 6);
    EXPECT_EQ(path.points[4].node, 4);
    EXPECT_EQ(path.points[5].node, 5);
    EXPECT_EQ(path.points[6].node, 4); // turned round at the dead end

    choices.count = 1;
    choices.entries[0].node = 3;
    choices.entries[0].slot = 2;
    AIPath p2 = {};
    BuildRacePath(p2, data, {0.0f, 0.0f, 1.0f, 1.0f}, kAlongZ, choices);
    EXPECT_EQ(p2.points[4].node, 6);
    EXPECT_EQ(p2.points[7].node, 9);
    // A choice naming the node come from is not taken.
    choices.entries[0].slot = 0;
    AIPath p3 = {};
    BuildRacePath(p3, data, {0.0f, 0.0f, 1.0f, 1.0f}, kAlongZ, choices);
    EXPECT_EQ(p3.points[4].node, 4);
}

TEST(RoadPathPlanners, TrimDropsPointsThatNoLongerLinkBack)
{
    Graph g;
    const AIData& data = *StraightRoad(g, 20);
    AIPath path = {};
    path.points[0] = {0, 0, 0, 0, 0, 0, 0};
    path.points[1] = {0, 10, 0, 0, 1, 0, 0};
    path.points[2] = {0, 90, 0, 0, 9, 0, 0}; // not linked to node 1
    path.count = 3;
    BuildRacePath(path, data, {0.0f, 0.0f, 0.0f, 1.0f}, kAlongZ, AIJunctionChoices{});
    ASSERT_EQ(path.count, 20 + 44);
    EXPECT_EQ(path.points[2].node, 2);
}

// An L-shaped road: along z for 300 m, then a turn of `degrees` to the right and 300 m on.
AIData* Bend(Graph& g, float degrees)
{
    Node nodes[61];
    Road roads[60];
    const float a = degrees * 3.14159265f / 180.0f;
    for (int i = 0; i <= 30; ++i)
        nodes[i] = {0.0f, 0.0f, 10.0f * float(i), 0};
    for (int i = 1; i <= 30; ++i)
        nodes[30 + i] = {10.0f * float(i) * std::sin(a), 0.0f, 300.0f + 10.0f * float(i) * std::cos(a), 0};
    for (int i = 0; i < 60; ++i)
        roads[i] = {int16_t(i), int16_t(i + 1)};
    return g.Roads(nodes, 61, roads, 60);
}

TEST(RoadPathPlanners, FinishedPathCutsOnlyCornersPast45Degrees)
{
    // Just under 45 degrees, clear of rounding in the node positions.
    for (const float degrees : {44.99f, 90.0f})
    {
        Graph g;
        const AIData& data = *Bend(g, degrees);
        AIPath path = {};
        BuildStraightPath(path, data, {0.0f, 0.0f, 0.0f, 1.0f}, kAlongZ);
        ASSERT_EQ(path.count, 61);
        float most = 0.0f;
        int32_t moved = 0;
        for (int32_t i = 0; i < path.count; ++i)
        {
            const AIRoadNode& n = *data.Node(uint16_t(path.points[i].node));
            most = std::max(most, std::hypot(path.points[i].x - n.x, path.points[i].z - n.z));
            moved += path.points[i].offset;
        }
        // The turn sits at point 30.
        EXPECT_NEAR(path.points[30].turn, -degrees * 3.14159265f / 180.0f, 1e-4f) << degrees;
        if (degrees <= 45.0f)
        {
            EXPECT_EQ(most, 0.0f);
            EXPECT_EQ(moved, 0);
            continue;
        }
        // Half width 0.666 x 6 m.
        EXPECT_NEAR(most, 3.996f, 1e-3f);
        EXPECT_GT(moved, 0);
        // Inside of the right-hand turn at the apex: the point moves to the right of the road
        // (towards +x before the turn, -z after), and the approach starts on the outside (-x).
        const AIRoadNode& apex = *data.Node(30);
        EXPECT_GT(path.points[30].x - apex.x, 1.0f);
        EXPECT_LT(path.points[30].z - apex.z, -1.0f);
        EXPECT_LT(path.points[20].x, -1.0f);
        EXPECT_EQ(path.points[20].offset, 1);
        // Far from the corner the line is back on the nodes.
        EXPECT_EQ(path.points[2].x, 0.0f);
        // The tangents follow the moved points.
        EXPECT_NEAR(path.points[0].tangentZ, 0.5f * (path.points[1].z - path.points[0].z), 1e-4f);
    }
}

TEST(RoadPathPlanners, RoutePathChainsTheSegmentsAndTakesAMarkedShortcut)
{
    // Road along z (0..6), junction 3 with a flagged side road (7, 8, 9; 7 also has bit 2).
    const Node nodes[] = {{0, 0, 0, 0},  {0, 0, 10, 0}, {0, 0, 20, 0}, {0, 0, 30, 0}, {0, 0, 40, 0},
                          {0, 0, 50, 0}, {0, 0, 60, 0}, {7, 0, 37, 5}, {14, 0, 44, 1}, {21, 0, 51, 1}};
    const Road roads[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {3, 7}, {7, 8}, {8, 9}};
    RoutePath route = {};
    route.result = RoutePath::kFound;
    route.currentNode = 0;
    route.goalNode = 6;
    route.count = 2;
    route.segments[0] = 2; // road node 2
    route.segments[1] = 4; // road node 4: both beside junction 3
    for (const float chance : {0.0f, 100.0f})
    {
        Graph g;
        const AIData& data = *g.Roads(nodes, 10, roads, 9);
        AIRandom random = SeededRandom(11);
        AIPath path = {};
        path.points[0] = {5, 5, 0, 0, 9, 0, 0};
        path.count = 1;
        BuildRoutePath(path, data, random, route, chance);
        if (chance == 0.0f)
        {
            ASSERT_EQ(path.count, 7);
            for (int32_t i = 0; i < 7; ++i)
                EXPECT_EQ(path.points[i].node, i);
        }
        else
        {
            ASSERT_EQ(path.count, 6);
            EXPECT_EQ(path.points[2].node, 2);
            EXPECT_EQ(path.points[3].node, 7);
            EXPECT_EQ(path.points[5].node, 9);
        }
    }
    // Already at the goal: the one node.
    {
        Graph g;
        const AIData& data = *g.Roads(nodes, 10, roads, 9);
        AIRandom random = SeededRandom(2);
        RoutePath here = {};
        here.result = RoutePath::kFound;
        here.currentNode = 5;
        here.goalNode = 5;
        AIPath path = {};
        BuildRoutePath(path, data, random, here, 0.0f);
        ASSERT_EQ(path.count, 1);
        EXPECT_EQ(path.points[0].node, 5);
    }
    // A route not found leaves the path as it was.
    Graph g;
    const AIData& data = *g.Roads(nodes, 10, roads, 9);
    AIRandom random = SeededRandom(1);
    AIPath path = {};
    path.points[0] = {0, 0, 0, 0, 0, 0, 0};
    path.points[1] = {0, 10, 0, 0, 1, 0, 0};
    path.count = 2;
    route.result = RoutePath::kExhausted;
    BuildRoutePath(path, data, random, route, 0.0f);
    EXPECT_EQ(path.count, 2);
    EXPECT_FLOAT_EQ(path.points[0].tangentZ, 5.0f);
}

TEST(RoadPathPlanners, ChainWalksEndOnARing)
{
    // A ring of two-neighbour nodes and a separate node: no chain reaches it, and the walk ends.
    Node nodes[9];
    Road roads[8];
    for (int i = 0; i < 8; ++i)
    {
        nodes[i] = {10.0f * std::cos(float(i) * 0.785398f), 0.0f, 10.0f * std::sin(float(i) * 0.785398f), 0};
        roads[i] = {int16_t(i), int16_t((i + 1) % 8)};
    }
    nodes[8] = {100.0f, 0.0f, 100.0f, 0};
    Graph g;
    const AIData& data = *g.Roads(nodes, 9, roads, 8);
    RoutePath route = {};
    route.result = RoutePath::kFound;
    route.currentNode = 0;
    route.goalNode = 8;
    AIRandom random = SeededRandom(1);
    AIPath path = {};
    BuildRoutePath(path, data, random, route, 0.0f);
    EXPECT_EQ(path.count, 0);
    // Round the ring to a node on it.
    route.goalNode = 4;
    BuildRoutePath(path, data, random, route, 0.0f);
    EXPECT_EQ(path.count, 5);
}

TEST(RoadPathPlanners, PathQueriesOverThePlannedPath)
{
    Graph g;
    const AIData& data = *Bend(g, 90.0f);
    AIPath path = {};
    BuildStraightPath(path, data, {0.0f, 0.0f, 0.0f, 1.0f}, kAlongZ);
    // Within 50 m of the start the node line does not turn; through the bend it turns by 90.
    AIPath line = path;
    for (int32_t i = 0; i < line.count; ++i)
    {
        line.points[i].x = data.Node(uint16_t(i))->x;
        line.points[i].z = data.Node(uint16_t(i))->z;
    }
    EXPECT_NEAR(line.MaxTurnWithin(0.0f, 5.0f, 50.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(line.MaxTurnWithin(0.0f, 255.0f, 100.0f), 1.5707963f, 1e-4f);
    EXPECT_NEAR(line.MaxTurnWithin(0.0f, 255.0f, 40.0f), 0.0f, 1e-5f);

    // Extending straight from a shortened path refills it along the road.
    AIPath part = {};
    part.points[0] = {0, 0, 0, 0, 0, 0, 0};
    part.points[1] = {0, 10, 0, 0, 1, 0, 0};
    part.count = 2;
    part.ExtendStraight(data);
    EXPECT_EQ(part.count, 61);
    EXPECT_FLOAT_EQ(part.points[1].tangentZ, 10.0f);

    EXPECT_EQ(part.RemovePoint(0), -1);
    EXPECT_EQ(part.count, 60);
    EXPECT_EQ(part.points[0].node, 1);
    EXPECT_EQ(part.RemovePoint(7), 6);
    EXPECT_EQ(part.count, 59);
    EXPECT_EQ(part.points[7].node, 9);
    // No point there: nothing removed.
    EXPECT_EQ(part.RemovePoint(59), 58);
    EXPECT_EQ(part.RemovePoint(-1), -2);
    EXPECT_EQ(part.count, 59);
}
} // namespace road_path_planners_test
