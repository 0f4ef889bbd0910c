#include "app/application/game_application_test_support.h"

#include <cstring>

#include "ai/ai_test_support.h"
#include "gamelogic/modes/roadblock_world.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/roads/road_placement.h"
#include "gamelogic/roads/road_world.h"
#include "resource/loader/loader_test_support.h"
#include "resource/world_paint_map_test_support.h"

namespace pursuit_road_links_test
{
using KoMathVPU::Vector4;

// The links the roads, the cameras, the roadblocks and the pursuit roles read of the running game,
// as the application's start-up leaves them.
class PursuitRoadLinksTest : public GameApplicationTest
{
protected:
    void SetUp() override
    {
        RoadWorld::ResetLinks();
        RoadblockWorld::ResetLinks();
        RoleWorld::ResetLinks();
        GameApplicationTest::SetUp();
    }
};

// The game modes' world paint map, loaded in a resource table (the test application starts no
// resource manager of its own, so a manager over low memory stands in for it): three
// 100 m cells along x painted 3, 5 and 7 and six import records, 3 naming the restricted surface
// 224823 and 5 the resource 777.
class PaintMapTest : public PursuitRoadLinksTest
{
protected:
    static constexpr uint32_t kRestricted = 224823;
    static constexpr uint32_t kImportOffset = paint_map_test::kImportOffset;
    static constexpr int32_t kImports = paint_map_test::kImports;

    void LoadMap()
    {
        ASSERT_TRUE(rig.Start());
        ResourceTable* table = rig.AddTable(loader_test::SmallTable(7, 8, 64 * 1024));
        ASSERT_NE(table, nullptr);
        ResourceEntryRequest request{};
        request.id.Set(224676, 0, 0);
        request.size[MAIN] = 1024;
        request.align[MAIN] = 16;
        request.handler = &rig.forward;
        request.importOffset = kImportOffset;
        request.importCount = kImports;
        const uint32_t slot = table->ReserveEntry();
        ASSERT_EQ(table->AddEntry(request, nullptr, slot, true), AddEntryDone);
        table->SetState(slot, ResourceStateFixedUp);
        uint8_t* main = table->GetEntry(slot).Main();
        paint_map_test::WriteThreeCells(main, kRestricted, 777);
        app->gameLogic.modes.paintMap.entry = &table->GetEntry(slot);
        mapData = main;
    }

    loader_test::ManagerRig rig;
    const uint8_t* mapData = nullptr;
};

TEST_F(PaintMapTest, TheRoadsAndTheCamerasReadTheGameModesPaintMapWithItsImportTable)
{
    Initialise();
    const RoadWorld::Links& roads = RoadWorld::GetLinks();
    const PlayerCameraLinks& camera = app->camera.playerCamera.links;
    ASSERT_NE(roads.paintMap, nullptr);
    ASSERT_NE(camera.paintMap, nullptr);
    EXPECT_EQ(app->camera.playerCamera.tak.links.paintMap, camera.paintMap) << "the authored camera shares it";

    RoadPlacementQueries queries;
    queries.module = &app->gameLogic;
    const WorldPaintMap* map = nullptr;
    const ResourceImportTable* imports = nullptr;
    uint32_t bytes = 0, count = 0;
    EXPECT_FALSE(roads.paintMap(map, bytes, imports, count)) << "no map before the game modes load one";
    EXPECT_FALSE(camera.paintMap(&map, &bytes, &imports, &count));
    EXPECT_EQ(queries.GetSurfaceId(150.0f, 20.0f), 0u);

    LoadMap();
    ASSERT_TRUE(roads.paintMap(map, bytes, imports, count));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(map), mapData);
    EXPECT_EQ(bytes, 1024u);
    EXPECT_EQ(count, uint32_t(kImports));
    ASSERT_NE(imports, nullptr);
    const uint32_t expected[] = {0, 0, 0, kRestricted, 0, 777, 0, 0};
    for (uint8_t i = 0; i < 8; ++i)
        EXPECT_EQ(imports->Get(i, count), expected[i]) << int(i);

    const WorldPaintMap* cameraMap = nullptr;
    const ResourceImportTable* cameraImports = nullptr;
    uint32_t cameraBytes = 0, cameraCount = 0;
    ASSERT_TRUE(camera.paintMap(&cameraMap, &cameraBytes, &cameraImports, &cameraCount));
    EXPECT_EQ(cameraMap, map);
    EXPECT_EQ(cameraBytes, 1024u);
    ASSERT_NE(cameraImports, nullptr);
    EXPECT_EQ(cameraImports->Get(3, cameraCount), kRestricted);
    EXPECT_EQ(cameraImports->Get(5, cameraCount), 777u);

    // The road placement's surfaces, by the paint under each point.
    struct Case
    {
        float x, z;
        uint32_t surface;
        bool restricted;
    } cases[] = {
        {50, 50, kRestricted, true}, {150, 20, 777, false}, {250, 20, 0, false}, {-50, 50, 0, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(queries.GetSurfaceId(c.x, c.z), c.surface) << c.x;
        EXPECT_EQ(queries.IsRestrictedSurface(c.x, c.z), c.restricted) << c.x;
    }
    app->gameLogic.modes.paintMap = {};
}

TEST_F(PursuitRoadLinksTest, TheRoadblocksSeeAnEventLoadedWhileTheChallengeManagerRunsOne)
{
    Initialise();
    const RoadblockWorld::Links& l = RoadblockWorld::GetLinks();
    ASSERT_NE(l.isEventLoaded, nullptr);
    EXPECT_FALSE(l.isEventLoaded(nullptr));
    EXPECT_FALSE(l.isEventLoaded(&app->gameLogic)) << "no event at start-up";
    const VastrelInstance* record = reinterpret_cast<const VastrelInstance*>(&app->gameLogic.challenges);
    app->gameLogic.challenges.currentChallenge = {4, record};
    EXPECT_TRUE(l.isEventLoaded(&app->gameLogic));
    app->gameLogic.challenges.currentChallenge = {};
    EXPECT_FALSE(l.isEventLoaded(&app->gameLogic));
}

TEST_F(PursuitRoadLinksTest, ACompetitorsRouteDirectionIsItsAIRecordsRoute)
{
    Initialise();
    ai_test::Graph graph;
    const float xs[] = {0.0f, 3.0f, 7.0f, 12.0f};
    graph.Chain(xs, 4);
    app->ai.planner.Bind(graph.handle);
    AIDriverRecord& r = app->ai.planner.records[5];
    r.active = 1;
    r.hasTarget = 1;
    r.route.result = 3;
    r.route.currentNode = 1;
    r.route.goalNode = 3;
    r.route.count = 0;
    r.route.segments[r.route.count++] = 2;
    r.route.segments[r.route.count++] = 3;

    Competitor& c = app->gameLogic.competitors.records[2];
    Vector4 out{9.0f, 9.0f, 9.0f, 9.0f};
    EXPECT_FALSE(RoleWorld::GetCompetitorRouteDirection(2, out)) << "no AI record";
    c.aiRecordId = 5;
    Vector4 fromAI{};
    ASSERT_TRUE(app->ai.GetRouteDirection(5, fromAI));
    ASSERT_TRUE(RoleWorld::GetCompetitorRouteDirection(2, out));
    EXPECT_FLOAT_EQ(out.x, fromAI.x);
    EXPECT_FLOAT_EQ(out.y, fromAI.y);
    EXPECT_FLOAT_EQ(out.z, fromAI.z);
    EXPECT_GT(out.x, 0.1f) << "the route turns off the z axis";
    EXPECT_GT(out.z, 0.5f);
    EXPECT_FALSE(RoleWorld::GetCompetitorRouteDirection(-1, out));
    EXPECT_FALSE(RoleWorld::GetCompetitorRouteDirection(8, out));
    r.route.result = 2;
    EXPECT_FALSE(RoleWorld::GetCompetitorRouteDirection(2, out)) << "off its route";
    c.aiRecordId = -1;
    app->ai.planner.Bind({});
}
} // namespace pursuit_road_links_test
