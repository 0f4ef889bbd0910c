/*
 * Drives the road placement queries over small hand-built road graphs and painted surface maps and
 * compares positions, edges and heights with exact numbers. A test fills a graph builder,
 * publishes the built graph through the faked road links, then asks the queries, which read it
 * back through those same links. The surface tests add a two-cell paint map and an import table on
 * top of the same fixture. The graph has to be published again after a change, while repainting a
 * cell takes effect at once. The last test asks the same questions through the pursuit roles' link
 * and expects equal answers.
 */
#include "gamelogic/roads/road_placement.h"

#include <gtest/gtest.h>

#include <cstring>

#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/roads/road_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/world_paint_map.h"

namespace
{
using KoMathVPU::Vector4;
using roads_test::FakeRoads;
using roads_test::GraphBuilder;

// Fixture whose queries read the test module, and whose road graph is whatever the last Use()
// published.
class RoadPlacementTest : public roads_test::RoadWorldTest
{
protected:
    void SetUp() override
    {
        // The base creates the module and clears the faked road world, so it has to run before the
        // module pointer is taken.
        RoadWorldTest::SetUp();
        queries.module = module.get();
    }
    // Nodes every 20 m along +x, chained; left edge (width) 2 m, right edge (room) 6 m.
    GraphBuilder Straight(int32_t count)
    {
        // Node i lies at x = 20 * i, so Straight(8) runs from 0 to 140. With the edges at 2 and 6
        // the span between them is 6 - 2 = 4 m, enough for both the width (5 m) and the span (2 m)
        // requirement, so a test has to spoil a node to see it refused.
        GraphBuilder g;
        for (int32_t i = 0; i < count; ++i)
        {
            const uint16_t n = g.Add(20.0f * float(i), 0.0f, 0.0f);
            g.nodes[n].width = 2.0f;
            g.nodes[n].value = 6.0f;
            // Linking each node to the one before gives inner nodes two links and the end nodes
            // one, so the walk has a single way on.
            if (i > 0)
                g.Link(uint16_t(n - 1), n);
        }
        return g;
    }
    // Build copies the nodes into the arena, so later edits of g stay invisible until Use() is
    // called again. Each call takes fresh arena memory and leaves the older graph unused.
    void Use(GraphBuilder& g) { FakeRoads().ai = graph = g.Build(memory); }
    // Starts 1 m past the first node and heads along +x: the first segment is 0 to 20, and x = 40
    // is the earliest node that can be returned.
    bool Along(float distance, const RoadPlacementQueries::RouteRequest& request, Vector4& out, Vector4* dir = nullptr,
               float* edge = nullptr, float* span = nullptr)
    {
        return queries.GetPositionAlongRoute({1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, distance, request, out,
                                             dir, edge, span);
    }
    RoadPlacementQueries queries;
    AIData* graph = nullptr;
};

TEST_F(RoadPlacementTest, EvenAtDistanceZeroTheFirstNodeTakenEndsTheSecondSegment)
{
    GraphBuilder g = Straight(8);
    Use(g);
    Vector4 p{}, d{};
    float edge = 0.0f, span = 0.0f;
    ASSERT_TRUE(Along(0.0f, {}, p, &d, &edge, &span));
    EXPECT_EQ(p.x, 40.0f);
    EXPECT_EQ(d.x, 1.0f);
    EXPECT_EQ(edge, 6.0f) << "the right edge";
    EXPECT_EQ(span, 4.0f);
    RoadPlacementQueries::RouteRequest left;
    left.useLeftEdge = true;
    ASSERT_TRUE(Along(0.0f, left, p, nullptr, &edge));
    EXPECT_EQ(edge, 2.0f);
    // Node 60 falls short of 70 m, so the walk goes on to 80.
    ASSERT_TRUE(Along(70.0f, {}, p));
    EXPECT_EQ(p.x, 80.0f) << "the first node at least 70 m on";
    // The start is at x = 1, only 79 m from this node. The match at 80 shows that length is summed
    // over whole segments from x = 0, not measured from the start.
    ASSERT_TRUE(Along(80.0f, {}, p));
    EXPECT_EQ(p.x, 80.0f) << "exactly the distance is enough";
}

TEST_F(RoadPlacementTest, NodesFailingARequirementArePassedBy)
{
    // Each row spoils node 2 (x = 40), switches on a requirement where one is needed, and names
    // the x expected. Passing node 2 by gives 60. The pairs sit on either side of a limit: 6 - 4.5
    // = 1.5 m of span fails and 6 - 4 = 2 m passes.
    struct Case
    {
        const char* name;
        void (*change)(GraphBuilder&);
        void (*ask)(RoadPlacementQueries::RouteRequest&);
        // The bend limit is 10 degrees. Moving node 2 by 4 m over a 20 m step gives atan(4 / 20) =
        // 11.3 degrees, and the road turns by 11.3, 22.6 and 11.3 degrees into the segments ending
        // at 40, 60 and 80. Only the one ending at 100 continues straight. A 3 m shift gives 8.5
        // degrees, so 40 is taken at once.
        float x;
    } cases[] = {
        {"no right edge", [](GraphBuilder& g) { g.nodes[2].value = 0.0f; }, [](RoadPlacementQueries::RouteRequest&) {},
         60.0f},
        {"an excluded node", [](GraphBuilder& g) { g.nodes[2].flags = 1; }, [](RoadPlacementQueries::RouteRequest&) {},
         60.0f},
        {"narrower than 5 m", [](GraphBuilder& g) { g.nodes[2].value = 4.9f; },
         [](RoadPlacementQueries::RouteRequest& r) { r.requireWide = true; }, 60.0f},
        {"exactly 5 m wide", [](GraphBuilder& g) { g.nodes[2].value = 5.0f; },
         [](RoadPlacementQueries::RouteRequest& r) { r.requireWide = true; }, 40.0f},
        {"narrow, not asked for width", [](GraphBuilder& g) { g.nodes[2].value = 4.9f; },
         [](RoadPlacementQueries::RouteRequest&) {}, 40.0f},
        {"a span under 2 m", [](GraphBuilder& g) { g.nodes[2].width = 4.5f; },
         [](RoadPlacementQueries::RouteRequest& r) { r.requireSpan = true; }, 60.0f},
        {"a span of exactly 2 m", [](GraphBuilder& g) { g.nodes[2].width = 4.0f; },
         [](RoadPlacementQueries::RouteRequest& r) { r.requireSpan = true; }, 40.0f},
        {"a bend of 11 degrees", [](GraphBuilder& g) { g.nodes[2].z = 4.0f; },
         [](RoadPlacementQueries::RouteRequest& r) { r.requireStraight = true; }, 100.0f},
        {"a bend of 8.5 degrees", [](GraphBuilder& g) { g.nodes[2].z = 3.0f; },
         [](RoadPlacementQueries::RouteRequest& r) { r.requireStraight = true; }, 40.0f},
    };
    for (const Case& c : cases)
    {
        // A fresh graph for each row, since change() edits the nodes in place.
        GraphBuilder g = Straight(8);
        c.change(g);
        Use(g);
        RoadPlacementQueries::RouteRequest r;
        c.ask(r);
        Vector4 p{};
        ASSERT_TRUE(Along(0.0f, r, p)) << c.name;
        EXPECT_EQ(p.x, c.x) << c.name;
    }
}

TEST_F(RoadPlacementTest, NoNodeWithin200MetresOfALiveRoadblockIsTaken)
{
    // Sixteen nodes reach x = 300, which leaves road beyond the 200 m circle around the roadblock.
    GraphBuilder g = Straight(16);
    Use(g);
    FakeRoads().roadblockLive = true;
    FakeRoads().roadblock = {40.0f, 0.0f, 0.0f, 1.0f};
    Vector4 p{};
    ASSERT_TRUE(Along(0.0f, {}, p));
    // 240 - 40 is exactly 200 m, which already counts as clear. With the roadblock at 40.1 the
    // distance drops to 199.9 m and the next node is needed.
    EXPECT_EQ(p.x, 240.0f);
    FakeRoads().roadblock = {40.1f, 0.0f, 0.0f, 1.0f};
    ASSERT_TRUE(Along(0.0f, {}, p));
    EXPECT_EQ(p.x, 260.0f) << "240 is now just within 200 m";
    // The position stays set, so this shows that the live flag alone decides whether the roadblock
    // counts.
    FakeRoads().roadblockLive = false;
    ASSERT_TRUE(Along(0.0f, {}, p));
    EXPECT_EQ(p.x, 40.0f);
}

TEST_F(RoadPlacementTest, TheQueryFailsAfter200StepsOrWithoutARoad)
{
    // A square ring of excluded nodes: the walk never ends by itself.
    GraphBuilder g;
    // Four sides of 20 m. Each node has two links, so the walk can go round without meeting an
    // end, and only the step limit stops it.
    const uint16_t a = g.Add(0.0f, 0.0f, 0.0f), b = g.Add(20.0f, 0.0f, 0.0f), c = g.Add(20.0f, 0.0f, 20.0f),
                   d = g.Add(0.0f, 0.0f, 20.0f);
    g.Link(a, b);
    g.Link(b, c);
    g.Link(c, d);
    g.Link(d, a);
    // A flagged node is passed by, so with the whole ring flagged no step can succeed.
    for (GraphBuilder::Node& n : g.nodes)
        n.flags = 1;
    Use(g);
    Vector4 p = {7.0f, 8.0f, 9.0f, 1.0f};
    EXPECT_FALSE(Along(0.0f, {}, p));
    // 200 steps of 20 m after the first segment: a distance the ring reaches in 199 steps is
    // still found once the nodes may be taken.
    for (GraphBuilder::Node& n : g.nodes)
        n.flags = 0;
    // The flags were copied into the earlier graph, so clearing them needs a rebuild.
    Use(g);
    // The first segment and 200 steps make 201 segments, or 4020 m at most. 4000 m is within that,
    // while the next line's 4021 m is 1 m too far.
    EXPECT_TRUE(Along(20.0f * 200.0f, {}, p));
    EXPECT_FALSE(Along(20.0f * 201.0f + 1.0f, {}, p));
    FakeRoads().ai = nullptr;
    // Recognisable values, so that any write by a failing query shows in the checks below.
    p = {7.0f, 8.0f, 9.0f, 1.0f};
    EXPECT_FALSE(Along(0.0f, {}, p));
    EXPECT_EQ(p.x, 7.0f) << "outputs left alone";
    GraphBuilder lone;
    lone.Add(0.0f, 0.0f, 0.0f);
    Use(lone);
    EXPECT_FALSE(Along(0.0f, {}, p)) << "a node without links";
    EXPECT_EQ(p.y, 8.0f);
}

TEST_F(RoadPlacementTest, TheEventRouteSteersTheWalkThroughJunctions)
{
    GraphBuilder g;
    // Both ways on from J are 20 m long, so n3 and U each lie 60 m along the walk and satisfy a
    // distance of 50; the returned position tells which branch was taken.
    const uint16_t n0 = g.Add(0.0f, 0.0f, 0.0f), n1 = g.Add(20.0f, 0.0f, 0.0f), J = g.Add(40.0f, 0.0f, 0.0f),
                   n3 = g.Add(60.0f, 0.0f, 0.0f), U = g.Add(40.0f, 0.0f, 20.0f), n5 = g.Add(80.0f, 0.0f, 0.0f);
    g.Link(n0, n1);
    // The order of the Link calls fixes the position of each link in J's list: n1 is 0, n3 is 1
    // and U is 2. The override below names a link by that position.
    g.Link(n1, J); // J: n1, n3, U
    g.Link(J, n3);
    g.Link(J, U);
    g.Link(n3, n5);
    Use(g);
    // Sends the event route at J along link 2, which is U.
    module->chevrons.overrides.Append(J, 0, 2);
    Vector4 p{};
    ASSERT_TRUE(Along(50.0f, {}, p));
    EXPECT_EQ(p.x, 60.0f) << "the AI's choice along the heading";
    RoadPlacementQueries::RouteRequest route;
    route.preferEventRoute = true;
    ASSERT_TRUE(Along(50.0f, route, p));
    EXPECT_EQ(p.x, 40.0f);
    EXPECT_EQ(p.z, 20.0f) << "the route's link";
    uint16_t next = 0;
    // Arriving from U, the override points straight back at U, so it must be passed over even
    // though the event route is preferred.
    queries.ChooseNextNode(next, J, U, {0.0f, 0.0f, -1.0f, 0.0f}, false, true, false);
    EXPECT_NE(next, U) << "never the link the walk came from";
    // The heading points back at n0, but n0 is where the walk came from, which leaves J.
    queries.ChooseNextNode(next, n1, n0, {-1.0f, 0.0f, 0.0f, 0.0f}, false, false, false);
    EXPECT_EQ(next, J) << "a node of two links goes on by the other one, whatever the heading";
    (void)n5;
}

TEST_F(RoadPlacementTest, WalkingAlongTheRoadFollowsItsSegments)
{
    GraphBuilder g = Straight(5); // to x = 80
    Use(g);
    Vector4 p{}, d{};
    // The start lies 1 m beside the segment from 20 to 40. It is put onto the segment at x = 25,
    // so z comes back as 0, and 25 + 30 = 55 lies past the node at 40.
    ASSERT_TRUE(queries.WalkAlongRoad({25.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 30.0f, &p, &d));
    EXPECT_FLOAT_EQ(p.x, 55.0f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
    EXPECT_FLOAT_EQ(d.x, 1.0f);
    // The heading chooses the way along the segment: 25 - 10 = 15 lies beyond the node at 20, and
    // the direction returned is reversed.
    ASSERT_TRUE(queries.WalkAlongRoad({25.0f, 0.0f, 1.0f, 1.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, 10.0f, &p, &d));
    EXPECT_FLOAT_EQ(p.x, 15.0f);
    EXPECT_FLOAT_EQ(d.x, -1.0f);
    // Only 55 m of road are left. Running out of road still succeeds and stops at the end node,
    // unlike having no graph at all.
    ASSERT_TRUE(queries.WalkAlongRoad({25.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 1000.0f, &p, &d));
    EXPECT_FLOAT_EQ(p.x, 80.0f) << "the road ends: its last node";
    FakeRoads().ai = nullptr;
    EXPECT_FALSE(queries.WalkAlongRoad({25.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 1.0f, &p, &d));
}

TEST_F(RoadPlacementTest, WithoutASecondNodeTheWalkTakesTheNearestOtherNodeOfTheCell)
{
    GraphBuilder g;
    g.Add(0.0f, 0.0f, 0.0f);
    Use(g);
    Vector4 p = {9.0f, 9.0f, 9.0f, 1.0f};
    EXPECT_FALSE(queries.WalkAlongRoad({1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 5.0f, &p)) << "a lone node";
    EXPECT_EQ(p.x, 9.0f);
    // Three unlinked nodes: the nearest other one to the nearest node is the segment's far end.
    GraphBuilder h;
    // The node at 0 is nearest to the start. Of the others, 10 m away beats 50 m, so the segment
    // runs along +x and 1 + 5 gives x = 6.
    h.Add(0.0f, 0.0f, 0.0f);
    h.Add(0.0f, 0.0f, 50.0f);
    h.Add(10.0f, 0.0f, 0.0f);
    Use(h);
    Vector4 d{};
    ASSERT_TRUE(queries.WalkAlongRoad({1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 5.0f, &p, &d));
    EXPECT_FLOAT_EQ(p.x, 6.0f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
    EXPECT_FLOAT_EQ(d.x, 1.0f);
}

TEST_F(RoadPlacementTest, TheRouteDirectionComesFromTheCompetitorsDriver)
{
    // Driver and record get different numbers on purpose: the direction is found under 6, so the
    // look-up goes by aiRecordId, while the driver only has to be present.
    Competitor& c = Racer(2);
    Vector4 d{};
    EXPECT_FALSE(queries.GetCompetitorRouteDirection(2, d)) << "no driver";
    c.aiDriver = 3;
    c.aiRecordId = 6;
    EXPECT_FALSE(queries.GetCompetitorRouteDirection(2, d)) << "not on its route";
    // The faked links answer a route direction from the same table as the route points.
    FakeRoads().routePoints[6] = {0.0f, 0.0f, -1.0f, 0.0f};
    ASSERT_TRUE(queries.GetCompetitorRouteDirection(2, d));
    EXPECT_EQ(d.z, -1.0f);
    EXPECT_FALSE(queries.GetCompetitorRouteDirection(5, d)) << "no competitor";
}

// Two cells of 1000 m along x painted 1 and 2, and an import table naming surfaces by value.
class SurfaceTest : public RoadPlacementTest
{
protected:
    void SetUp() override
    {
        RoadPlacementTest::SetUp();
        // One block holds everything: the map at 0, its cells at 64, and the two trees at 256 and
        // 272. The 512 bytes are also the size reported for the map.
        block = memory.New<uint8_t>(512);
        auto* map = reinterpret_cast<WorldPaintMap*>(block);
        map->width = 2;
        map->height = 1;
        // Cells per metre: x = 1500 gives 1.5 and falls in the second cell, while x = -500 lies
        // off the map.
        map->scale = 0.001f;
        auto* cells = reinterpret_cast<WorldPaintMapCell*>(block + 64);
        map->cells.Set(cells);
        for (uint32_t i = 0; i < 2; ++i)
        {
            uint8_t* tree = block + 256 + 16 * i;
            const uint8_t v = uint8_t(values[i]);
            const uint8_t flat[8] = {v, v, v, v, 0, 0, 0, 0};
            std::memcpy(tree, flat, 8);
            cells[i].tree.Set(tree);
            cells[i].present = 1;
        }
        // Points into the fixture's own array, so it stays valid for the whole test. A painted
        // value is an index into it: value 1 names 224825.
        imports.values = importValues;
        FakeRoads().paintMap = map;
        FakeRoads().paintMapBytes = 512;
        FakeRoads().imports = &imports;
        FakeRoads().importCount = 6;
    }
    // Writes straight into the published map, so no rebuild is needed. It changes the same four
    // bytes that SetUp filled for that cell.
    void Paint(uint32_t cell, uint8_t value) { block[256 + 16 * cell] = block[257 + 16 * cell] = block[258 + 16 * cell] = block[259 + 16 * cell] = value; }
    uint8_t* block = nullptr;
    uint32_t values[2] = {1, 2};
    uint32_t importValues[6] = {0, 224825, 224824, 224675, 224823, 12345};
    ResourceImportTable imports{};
};

// Heights below 4.5 m are lifted to 4.5 m, so a request for 1 m gives 4.5 m on an ordinary
// surface. Two surfaces ignore the request and use a fixed clearance, 4.5 m on 224825 and 22 m on
// 224824, even when 30 m is asked for.
TEST_F(SurfaceTest, TheFourRestrictedSurfacesRefusePlacementAndRaiseTheClearance)
{
    struct Case
    {
        uint8_t value;
        uint32_t id;
        bool restricted;
        float raisedBy1, raisedBy30;
    } cases[] = {
        {1, 224825, true, 4.5f, 4.5f},   {2, 224824, true, 22.0f, 22.0f}, {3, 224675, true, 4.5f, 30.0f},
        {4, 224823, true, 4.5f, 30.0f},  {5, 12345, false, 4.5f, 30.0f},  {0, 0, false, 4.5f, 30.0f},
        {9, 0, false, 4.5f, 30.0f}, // past the import table: no resource
    };
    for (const Case& c : cases)
    {
        Paint(0, c.value);
        EXPECT_EQ(queries.GetSurfaceId(500.0f, 500.0f), c.id) << int(c.value);
        EXPECT_EQ(queries.IsRestrictedSurface(500.0f, 500.0f), c.restricted) << int(c.value);
        Vector4 out{};
        queries.RaiseAboveSurface(out, {500.0f, 10.0f, 500.0f, 1.0f}, 1.0f);
        EXPECT_FLOAT_EQ(out.y, 10.0f + c.raisedBy1) << int(c.value);
        EXPECT_EQ(out.x, 500.0f);
        queries.RaiseAboveSurface(out, {500.0f, 10.0f, 500.0f, 1.0f}, 30.0f);
        EXPECT_FLOAT_EQ(out.y, 10.0f + c.raisedBy30) << int(c.value);
    }
    // Only the first cell was repainted in the loop, so the second still holds its value 2.
    EXPECT_EQ(queries.GetSurfaceId(1500.0f, 500.0f), 224824u) << "the second cell";
    EXPECT_EQ(queries.GetSurfaceId(-500.0f, 500.0f), 0u) << "off the map: none";
    EXPECT_FALSE(queries.IsRestrictedSurface(-500.0f, 500.0f));
    FakeRoads().paintMap = nullptr;
    EXPECT_EQ(queries.GetSurfaceId(1500.0f, 500.0f), 0u) << "no paint map";
}

TEST_F(SurfaceTest, AFreeSurfaceIsRequiredOnlyWhenAskedFor)
{
    GraphBuilder g;
    for (int32_t i = 0; i < 6; ++i)
    {
        // Nodes stand at 600, 800, 1000 and so on up to 1600. x = 1000 is the first to fall in the
        // second cell, and it is also the end of the second segment.
        const uint16_t n = g.Add(600.0f + 200.0f * float(i), 0.0f, 500.0f);
        g.nodes[n].width = 2.0f;
        if (i > 0)
            g.Link(uint16_t(n - 1), n);
    }
    Use(g);
    Paint(0, 3); // x below 1000 restricted, the second cell (value 2) restricted too
    Paint(1, 5);
    Vector4 p{};
    RoadPlacementQueries::RouteRequest free;
    free.requireFreeSurface = true;
    ASSERT_TRUE(queries.GetPositionAlongRoute({600.0f, 0.0f, 500.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, free, p));
    EXPECT_EQ(p.x, 1000.0f) << "the first node on the free cell";
    // Now both cells are restricted, so the walk runs off the last node at 1600 without finding a
    // place.
    Paint(1, 1);
    ASSERT_FALSE(queries.GetPositionAlongRoute({600.0f, 0.0f, 500.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, free, p));
    ASSERT_TRUE(queries.GetPositionAlongRoute({600.0f, 0.0f, 500.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, {}, p));
    EXPECT_EQ(p.x, 1000.0f);
}
} // namespace

namespace
{
// The pursuit roles' road query is these queries over the published game logic, its option bits
// the request's switches.
TEST_F(RoadPlacementTest, TheRolesRoadQueryIsThisQueryWithItsOptions)
{
    GraphBuilder g = Straight(8);
    Use(g);
    // The role links are global, so they are reset before use and again at the end, which keeps
    // this test from depending on other tests or affecting them.
    RoleWorld::ResetLinks();
    const RoleWorld::Links& l = RoleWorld::GetLinks();
    const struct
    {
        uint32_t options;
        RoadPlacementQueries::RouteRequest request;
    } cases[] = {
        {0, {}},
        {RoleWorld::kUseLeftEdge, [] { RoadPlacementQueries::RouteRequest r; r.useLeftEdge = true; return r; }()},
        {RoleWorld::kRequireSpan | RoleWorld::kRequireWide,
         [] { RoadPlacementQueries::RouteRequest r; r.requireSpan = r.requireWide = true; return r; }()},
    };
    float edges[3] = {};
    for (uint32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        Vector4 p{}, d{};
        // -1 is neither an edge nor a span of this road, so a value left unwritten would stand
        // out.
        float edge = -1.0f, span = -1.0f;
        const bool direct = queries.GetPositionAlongRoute({1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 30.0f,
                                                          cases[i].request, p, &d, &edge, &span);
        RoleWorld::RoadPosition found;
        ASSERT_EQ(l.getPositionAlongRoute({1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 30.0f, cases[i].options,
                                          found),
                  direct);
        if (!direct)
            continue;
        EXPECT_EQ(found.position.x, p.x);
        EXPECT_EQ(found.direction.x, d.x);
        EXPECT_EQ(found.edgeOffset, edge);
        EXPECT_EQ(found.span, span);
        edges[i] = edge;
    }
    // Guards against both sides ignoring the option alike: the node at 40 has 6 m on the right and
    // 2 m on the left.
    EXPECT_NE(edges[0], edges[1]) << "the left edge is another edge";
    RoleWorld::ResetLinks();
}
} // namespace
