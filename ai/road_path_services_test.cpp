#include "ai/road_path_services.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_test_support.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"

namespace road_path_services_test
{
using ai_test::Graph;
using KoMathVPU::Vector4;
using Node = Graph::RoadNode;
using Road = Graph::Road;

AIData* StraightRoad(Graph& g, uint32_t count, float x = 0.0f, float y = 0.0f)
{
    Node nodes[40];
    Road roads[40];
    for (uint32_t i = 0; i < count; ++i)
        nodes[i] = {x, y, 10.0f * float(i), 0};
    for (uint32_t i = 0; i + 1 < count; ++i)
        roads[i] = {int16_t(i), int16_t(i + 1)};
    return g.Roads(nodes, count, roads, count - 1);
}

const Vector4 kAlongZ = {0.0f, 0.0f, 1.0f, 0.0f};

TEST(RoadPathServices, PointsShortLongAndBehind)
{
    Graph g;
    const AIData& data = *StraightRoad(g, 10);
    struct Case
    {
        float d;
        float z;
        float directionZ;
    };
    // From z = 12: 5 m stays on the piece 10..20, 33 m walks on to 40..50, -5 m walks back.
    const Case cases[] = {{5.0f, 17.0f, 1.0f}, {33.0f, 45.0f, 1.0f}, {-5.0f, 7.0f, 1.0f}, {-11.0f, 1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        Vector4 point = {}, direction = {}, lateral = {};
        float value = 0.0f;
        ASSERT_TRUE(RoadPointAtDistance(data, {0.0f, 0.0f, 12.0f, 1.0f}, kAlongZ, c.d, &point, &direction, &lateral,
                                        &value))
            << c.d;
        EXPECT_NEAR(point.z, c.z, 1e-4f) << c.d;
        EXPECT_NEAR(point.x, 0.0f, 1e-5f);
        EXPECT_EQ(point.w, point.x);
        // The direction and lateral of a backward walk are turned forwards again.
        EXPECT_NEAR(direction.z, c.directionZ, 1e-6f) << c.d;
        EXPECT_EQ(direction.w, direction.x);
        EXPECT_NEAR(lateral.x, -1.0f, 1e-6f) << c.d;
        EXPECT_NEAR(lateral.z, 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(value, 6.0f);
    }
}

TEST(RoadPathServices, HeightLimitPicksTheRoadAtTheCarsLevelElseTheNearest)
{
    // A road on the ground at x = 0 and one 8 m up at x = 20.
    Node nodes[20];
    Road roads[18];
    for (int i = 0; i < 10; ++i)
    {
        nodes[i] = {0.0f, 0.0f, 10.0f * float(i), 0};
        nodes[10 + i] = {20.0f, 8.0f, 10.0f * float(i), 0};
    }
    for (int i = 0; i < 9; ++i)
    {
        roads[i] = {int16_t(i), int16_t(i + 1)};
        roads[9 + i] = {int16_t(10 + i), int16_t(11 + i)};
    }
    Graph g;
    const AIData& data = *g.Roads(nodes, 20, roads, 18);
    Vector4 point = {};
    // 5.5 m up: the ground road is nearer, but only the upper one lies within 3 m in height.
    ASSERT_TRUE(RoadPointAtDistance(data, {0.0f, 5.5f, 12.0f, 1.0f}, kAlongZ, 5.0f, &point));
    EXPECT_NEAR(point.x, 20.0f, 1e-4f);
    EXPECT_NEAR(point.y, 8.0f, 1e-4f);
    // 30 m up nothing is within 3 m: the nearest node, whatever its height.
    ASSERT_TRUE(RoadPointAtDistance(data, {0.0f, 30.0f, 12.0f, 1.0f}, kAlongZ, 5.0f, &point));
    EXPECT_NEAR(point.x, 20.0f, 1e-4f);
    ASSERT_TRUE(RoadPointAtDistance(data, {0.0f, -30.0f, 12.0f, 1.0f}, kAlongZ, 5.0f, &point));
    EXPECT_NEAR(point.x, 0.0f, 1e-4f);

    uint16_t node = 0;
    EXPECT_EQ(FindNearestRoadPiece(data, &node, {0.0f, 5.5f, 12.0f, 1.0f}, 3.0f, false, false), 11);
    EXPECT_EQ(node, 11);
    EXPECT_EQ(FindNearestRoadPiece(data, nullptr, {0.0f, 30.0f, 12.0f, 1.0f}, 3.0f, false, false), AINoNode);
}

TEST(RoadPathServices, WalksPassNodesWithoutALateralAndJunctionsWhenAsked)
{
    // A road along z with a short spur at node 3 (a junction).
    const Node nodes[] = {{0, 0, 0, 0}, {0, 0, 10, 0}, {0, 0, 20, 0}, {0, 0, 30, 0},
                          {0, 0, 40, 0}, {0, 0, 50, 0}, {-10, 0, 30, 0}};
    const Road roads[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {3, 6}};
    Graph g;
    AIData& data = *g.Roads(nodes, 7, roads, 6);
    data.nodes.Get()[2].lateralX = data.nodes.Get()[2].lateralZ = 0.0f;
    EXPECT_EQ(NextRoadNodeInDirection(data, 1, kAlongZ, kAlongZ, false, false), 3);
    EXPECT_EQ(NextRoadNodeInDirection(data, 1, kAlongZ, kAlongZ, true, false), 4);
    EXPECT_EQ(NextRoadNodeInDirection(data, 5, kAlongZ, kAlongZ, false, false), 4) << "the best of one";
    // Only the node's own links count: a stale slot past them is never read.
    data.nodes.Get()[1].links[2] = 6;
    const Vector4 west = {-1.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(NextRoadNodeInDirection(data, 1, west, west, false, false), 0) << "the first of equals";
    data.nodes.Get()[1].links[2] = 0;
    // Excluded beyond a junction: the junction's best other neighbour.
    data.nodes.Get()[4].flags = 1;
    EXPECT_EQ(NextRoadNodeInDirection(data, 3, kAlongZ, kAlongZ, false, false), 4);
    EXPECT_EQ(NextRoadNodeInDirection(data, 3, kAlongZ, kAlongZ, false, true), 6);
    // Reached from a plain node (5, passed over for its missing lateral), an excluded node is
    // kept; only a junction just left offers another way.
    data.nodes.Get()[4].lateralX = data.nodes.Get()[4].lateralZ = 0.0f;
    data.nodes.Get()[5].flags = 1;
    EXPECT_EQ(NextRoadNodeInDirection(data, 3, kAlongZ, kAlongZ, false, true), 5);
    data.nodes.Get()[4].lateralX = 1.0f;
    data.nodes.Get()[4].flags = 0;
    data.nodes.Get()[5].flags = 0;

    // From z = 12 the piece is 10 -> 30 (node 2 passed over): 5 m ahead is z = 17 on it.
    Vector4 point = {};
    ASSERT_TRUE(RoadPointAtDistance(data, {0.0f, 0.0f, 12.0f, 1.0f}, kAlongZ, 5.0f, &point));
    EXPECT_NEAR(point.z, 17.0f, 1e-4f);
    ASSERT_TRUE(RoadPointAtDistance(data, {0.0f, 0.0f, 12.0f, 1.0f}, kAlongZ, 25.0f, &point, nullptr, nullptr, nullptr,
                                    true, false));
    EXPECT_NEAR(point.z, 37.0f, 1e-4f);
}

TEST(RoadPathServices, WalksEndOnARingAndAtADeadEnd)
{
    Node nodes[8];
    Road roads[8];
    for (int i = 0; i < 8; ++i)
    {
        nodes[i] = {40.0f * std::cos(float(i) * 0.785398f), 0.0f, 40.0f * std::sin(float(i) * 0.785398f), 0};
        roads[i] = {int16_t(i), int16_t((i + 1) % 8)};
    }
    Graph g;
    const AIData& ring = *g.Roads(nodes, 8, roads, 8);
    Vector4 point = {};
    EXPECT_TRUE(RoadPointAtDistance(ring, {40.0f, 0.0f, 1.0f, 1.0f}, kAlongZ, 1.0e9f, &point));

    Graph g2;
    const AIData& line = *StraightRoad(g2, 5);
    ASSERT_TRUE(RoadPointAtDistance(line, {0.0f, 0.0f, 12.0f, 1.0f}, kAlongZ, 500.0f, &point));
    EXPECT_NEAR(point.z, 40.0f, 1e-4f);
}

TEST(RoadPathServices, PublishedGraphServesTheCallersWithoutAHandle)
{
    Graph g;
    const AIData& data = *StraightRoad(g, 10);
    ModuleDirectory& d = GetModuleDirectory();
    void* before = d.GetInboxSlot(InboxSlot::AIHandle);
    Vector4 point = {1.0f, 2.0f, 3.0f, 4.0f};
    d.SetInboxSlot(InboxSlot::AIHandle, nullptr);
    EXPECT_FALSE(RoadPointAtDistance({0.0f, 0.0f, 12.0f, 1.0f}, kAlongZ, 5.0f, &point));
    EXPECT_EQ(point.x, 1.0f) << "left alone";

    auto ai = std::make_unique<AIModule>();
    ModuleHandle handle(ai.get());
    d.SetInboxSlot(InboxSlot::AIHandle, &handle);
    EXPECT_FALSE(RoadPointAtDistance({0.0f, 0.0f, 12.0f, 1.0f}, kAlongZ, 5.0f, &point)) << "no graph bound yet";
    ai->boundData = &data;
    ASSERT_TRUE(RoadPointAtDistance({0.0f, 0.0f, 12.0f, 1.0f}, kAlongZ, 5.0f, &point));
    EXPECT_NEAR(point.z, 17.0f, 1e-4f);

    SplineControlPoint points[16];
    PathSpline spline;
    spline.points = points;
    spline.pointCapacity = 16;
    spline.samplesPerSegment = 8;
    float at = 0.0f;
    EXPECT_TRUE(BuildRoadSpline({0.0f, 0.0f, 23.0f, 1.0f}, kAlongZ, 15.0f, 25.0f, spline, &at, nullptr, nullptr, false));
    EXPECT_NEAR(at, 23.0f, 1e-3f);
    d.SetInboxSlot(InboxSlot::AIHandle, before);
}

TEST(RoadPathServices, RoadSplineRunsAlongTheDirectionAroundThePosition)
{
    Graph g;
    const AIData& data = *StraightRoad(g, 12);
    SplineControlPoint points[16];
    PathSpline spline;
    spline.points = points;
    spline.pointCapacity = 16;
    spline.samplesPerSegment = 8;
    spline.pointCount = 3;
    spline.cachedSegment = 2;
    for (const bool relative : {false, true})
    {
        float at = 0.0f, start = 0.0f, end = 0.0f;
        ASSERT_TRUE(BuildRoadSpline(data, {0.0f, 0.0f, 23.0f, 1.0f}, kAlongZ, 15.0f, 25.0f, spline, &at, &start, &end,
                                    relative));
        // Nodes 0..6: two behind the piece 20 -> 30, three ahead of it.
        ASSERT_EQ(spline.pointCount, 7);
        EXPECT_EQ(spline.cachedSegment, Spline::kNoSegment);
        for (int32_t i = 0; i < 7; ++i)
            EXPECT_NEAR(points[i].position.z, 10.0f * float(i) - (relative ? 23.0f : 0.0f), 1e-4f) << i;
        EXPECT_NEAR(points[0].segmentLength, 10.0f, 1e-3f);
        EXPECT_NEAR(at, 23.0f, 1e-3f);
        EXPECT_NEAR(start, 8.0f, 1e-3f);
        EXPECT_NEAR(end, 48.0f, 1e-3f);
    }
    // Facing the other way, the spline runs down the road.
    float at = 0.0f;
    ASSERT_TRUE(BuildRoadSpline(data, {0.0f, 0.0f, 23.0f, 1.0f}, {0.0f, 0.0f, -1.0f, 0.0f}, 15.0f, 5.0f, spline, &at,
                                nullptr, nullptr, false));
    EXPECT_NEAR(points[0].position.z, 50.0f, 1e-4f);
    EXPECT_NEAR(points[spline.pointCount - 1].position.z, 10.0f, 1e-4f);
    EXPECT_NEAR(at, 27.0f, 1e-3f);
}
} // namespace road_path_services_test
