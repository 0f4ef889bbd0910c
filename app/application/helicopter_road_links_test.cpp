#include "app/application/helicopter_road_links.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_test_support.h"
#include "app/application/game_application.h"
#include "app/application/game_application_test_support.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/roads/road_world.h"

namespace helicopter_road_links_test
{
using KoMathVPU::Vector4;

// A rising diagonal road 0-1-2-3 with a branch from node 2 to node 4.
struct RisingRoad
{
    RisingRoad()
    {
        using Node = ai_test::Graph::RoadNode;
        using Road = ai_test::Graph::Road;
        const Node nodes[] = {
            {0, 0, 0, 0}, {10, 2, 10, 0}, {20, 4, 20, 0}, {30, 6, 30, 0}, {30, 5, 10, 0}};
        const Road roads[] = {{0, 1}, {1, 2}, {2, 3}, {2, 4}};
        data = graph.Roads(nodes, 5, roads, 4);
        current = data;
        RoadWorld::GetLinks().aiData = [] { return static_cast<const AIData*>(current); };
    }
    ~RisingRoad()
    {
        RoadWorld::GetLinks().aiData = RoadWorld::DefaultLinks().aiData;
        current = nullptr;
    }
    static inline AIData* current = nullptr;
    ai_test::Graph graph;
    AIData* data = nullptr;
};

void ExpectPoint(const Vector4& v, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-4f) << what;
    EXPECT_NEAR(v.y, y, 1e-4f) << what;
    EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

TEST_F(GameApplicationTest, TheHelicopterAnswersItsRoadQueriesFromTheRoadGraph)
{
    Initialise();
    const HelicopterLinks& l = HelicopterWorld::GetLinks();
    ASSERT_NE(l.walkAlongRoad, nullptr);
    ASSERT_NE(l.getPositionAlongRoute, nullptr);
    ASSERT_NE(l.nearestRoadNode, nullptr);
    ASSERT_NE(l.roadDirectionAt, nullptr);
    ASSERT_NE(l.roadHeightAt, nullptr);
    ASSERT_NE(l.getSurfaceId, nullptr);
    ASSERT_NE(l.raiseAboveSurface, nullptr);

    const Vector4 diagonal{0.7071068f, 0.0f, 0.7071068f, 0.0f};
    Vector4 out{-1.0f, -1.0f, -1.0f, -1.0f}, road{};
    {
        RoadWorld::GetLinks().aiData = [] { return static_cast<const AIData*>(nullptr); };
        EXPECT_FALSE(l.nearestRoadNode(Vector4{11.0f, 3.0f, 9.0f, 1.0f}, out));
        EXPECT_FALSE(l.roadDirectionAt(Vector4{11.0f, 3.0f, 9.0f, 1.0f}, diagonal, out));
        EXPECT_FALSE(l.walkAlongRoad(Vector4{0.0f, 0.0f, 0.0f, 1.0f}, diagonal, 20.0f, out));
        EXPECT_FALSE(l.getPositionAlongRoute(Vector4{0.0f, 0.0f, 0.0f, 1.0f}, diagonal, 0.0f, out, road));
        EXPECT_FLOAT_EQ(l.roadHeightAt(Vector4{14.0f, 37.5f, 14.0f, 1.0f}), 37.5f) << "off the network: its own";
        ExpectPoint(out, -1.0f, -1.0f, -1.0f, "nothing written without a graph");
        RoadWorld::GetLinks().aiData = RoadWorld::DefaultLinks().aiData;
    }

    // The graph the pilot measures its path over is the AI module's, which the path is seeded from.
    {
        ASSERT_NE(l.roadData, nullptr);
        ASSERT_NE(l.seedPath, nullptr);
        EXPECT_EQ(l.roadData(), nullptr) << "none before the AI module binds one";
        RisingRoad bound;
        RoadWorld::GetLinks().aiData = RoadWorld::DefaultLinks().aiData;
        // As the AI module keeps and binds its loaded graph.
        app->ai.keptRef = bound.graph.handle;
        app->ai.boundData = bound.data;
        EXPECT_EQ(l.roadData(), bound.data);
        AIPath path{};
        l.seedPath(path, Vector4{1.0f, 0.2f, 1.0f, 1.0f}, diagonal);
        ASSERT_GE(path.count, 2);
        // The path's second point, with the height of the graph's node it stands for.
        const AIPathPoint& p0 = path.points[0];
        const AIPathPoint& p1 = path.points[1];
        ASSERT_EQ(p1.node, 1);
        Vector4 point{};
        ASSERT_TRUE(path.PointAtDistance3D(*l.roadData(), point, std::hypot(p1.x - p0.x, p1.z - p0.z), nullptr));
        ExpectPoint(point, p1.x, 2.0f, p1.z, "the path's second point");
        app->ai.keptRef = {};
        app->ai.boundData = nullptr;
        EXPECT_EQ(l.roadData(), nullptr);
    }

    RisingRoad roads;
    ASSERT_TRUE(l.nearestRoadNode(Vector4{11.0f, 3.0f, 9.0f, 1.0f}, out));
    ExpectPoint(out, 10.0f, 2.0f, 10.0f, "nearest node");
    EXPECT_FLOAT_EQ(out.w, 1.0f);
    ASSERT_TRUE(l.nearestRoadNode(Vector4{29.0f, 5.0f, 12.0f, 1.0f}, out));
    ExpectPoint(out, 30.0f, 5.0f, 10.0f, "the branch's end");

    // From the nearest node to its link nearest the heading, not normalised.
    struct DirectionCase
    {
        Vector4 at, heading;
        float x, y, z;
    };
    const DirectionCase directions[] = {
        {{11.0f, 3.0f, 9.0f, 1.0f}, diagonal, 10.0f, 2.0f, 10.0f},
        {{11.0f, 3.0f, 9.0f, 1.0f}, {-0.6f, 0.0f, -0.8f, 0.0f}, -10.0f, -2.0f, -10.0f},
        {{21.0f, 4.0f, 19.0f, 1.0f}, {0.8f, 0.0f, -0.6f, 0.0f}, 10.0f, 1.0f, -10.0f},
        {{21.0f, 4.0f, 19.0f, 1.0f}, {0.6f, 0.0f, 0.8f, 0.0f}, 10.0f, 2.0f, 10.0f},
    };
    for (const DirectionCase& c : directions)
    {
        ASSERT_TRUE(l.roadDirectionAt(c.at, c.heading, out));
        ExpectPoint(out, c.x, c.y, c.z, "road direction");
        EXPECT_FLOAT_EQ(out.w, 0.0f);
    }

    // The height of the nearest segment under the point, whatever the point's own height.
    EXPECT_NEAR(l.roadHeightAt(Vector4{14.0f, 3.5f, 14.0f, 1.0f}), 2.8f, 1e-4f);
    EXPECT_NEAR(l.roadHeightAt(Vector4{14.5f, 9.0f, 13.5f, 1.0f}), 2.8f, 1e-4f);
    EXPECT_NEAR(l.roadHeightAt(Vector4{3.0f, 0.5f, 3.0f, 1.0f}), 0.6f, 1e-4f);
    EXPECT_NEAR(l.roadHeightAt(Vector4{-5.0f, 0.0f, -5.0f, 1.0f}), 0.0f, 1e-4f) << "before the road's end";

    // The walk follows the road ahead and stays on it.
    ASSERT_TRUE(l.walkAlongRoad(Vector4{1.0f, 0.2f, 1.0f, 1.0f}, diagonal, 20.0f, out));
    EXPECT_NEAR(out.x, out.z, 1e-3f);
    EXPECT_GT(out.x, 10.0f);
    EXPECT_LT(out.x, 30.0f);

    // The placement's route position lands on a node of the road, with the road's direction.
    ASSERT_TRUE(l.getPositionAlongRoute(Vector4{1.0f, 0.2f, 1.0f, 1.0f}, diagonal, 0.0f, out, road));
    EXPECT_NEAR(out.x, out.z, 1e-3f);
    EXPECT_GT(road.x, 0.0f);
    EXPECT_GT(road.z, 0.0f);

    // The surface rules of the placement queries: at least 4.5 above the point.
    EXPECT_EQ(l.getSurfaceId(Vector4{11.0f, 3.0f, 9.0f, 1.0f}), 0u);
    ExpectPoint(l.raiseAboveSurface(Vector4{11.0f, 3.0f, 9.0f, 1.0f}, 2.0f), 11.0f, 7.5f, 9.0f, "raised by the least");
    ExpectPoint(l.raiseAboveSurface(Vector4{11.0f, 3.0f, 9.0f, 1.0f}, 40.0f), 11.0f, 43.0f, 9.0f, "raised by 40");
}
} // namespace helicopter_road_links_test
