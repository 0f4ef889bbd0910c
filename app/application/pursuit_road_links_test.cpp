#include "app/application/game_application_test_support.h"

#include <cfloat>
#include <cstring>

#include "ai/ai_test_support.h"
#include "collision/volumes/scene_queries.h"
#include "gamelogic/hud/hud_world.h"
#include "gamelogic/modes/roadblock_world.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/pursuit/weapons/weapons_world.h"
#include "gamelogic/roads/road_placement.h"
#include "gamelogic/roads/road_world.h"
#include "physics/rigid_body.h"
#include "resource/loader/loader_test_support.h"
#include "resource/world_paint_map_test_support.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/world/collision_analyzer.h"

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
        WeaponsWorld::ResetLinks();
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
    static constexpr int32_t kImports = paint_map_test::kImports;

    void LoadMap()
    {
        ASSERT_TRUE(rig.Start());
        ResourceTable* table = rig.AddTable(loader_test::SmallTable(7, 8, 64 * 1024));
        ASSERT_NE(table, nullptr);
        ResourceEntry* entry = paint_map_test::AddThreeCellMap(*table, &rig.forward, kRestricted, 777);
        ASSERT_NE(entry, nullptr);
        app->gameLogic.modes.paintMap.entry = entry;
        mapData = entry->Main();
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
// A race car's vehicle put in the application's vehicle world under car 3 (entry 5); the entry, the
// car's slot and the entry table go back to what they held when it is gone.
class CarInVehicleWorld
{
public:
    explicit CarInVehicleWorld(VehicleSimWorld& world)
        : sim(world), savedEntries(world.entries), savedSlot(world.raceCarSlots[3])
    {
        if (sim.entries == nullptr)
            sim.entries = entries;
        savedEntry = sim.entries[5];
        sim.entries[5] = {1, VehicleSimWorld::kKindRaceCar, car.get()};
        sim.raceCarSlots[3] = 5;
    }
    ~CarInVehicleWorld()
    {
        sim.entries[5] = savedEntry;
        sim.raceCarSlots[3] = savedSlot;
        sim.entries = savedEntries;
    }
    CarInVehicleWorld(const CarInVehicleWorld&) = delete;
    CarInVehicleWorld& operator=(const CarInVehicleWorld&) = delete;

    const std::unique_ptr<RaceCarPhysicsObject> car = std::make_unique<RaceCarPhysicsObject>();

private:
    VehicleSimWorld& sim;
    VehicleEntry entries[VehicleSimWorld::kEntryCount] = {};
    VehicleEntry* const savedEntries;
    const int32_t savedSlot;
    VehicleEntry savedEntry{};
};

// The vehicle world's wrecked flag and its two impact-disable flags, as the roles ask for a car:
// a race car's vehicle put in the application's vehicle world under car 3.
TEST_F(PursuitRoadLinksTest, TheRolesSeeTheVehicleWorldsWreckAndDisableFlagsOfACar)
{
    Initialise();
    CarInVehicleWorld placed(app->vehicleWorld.simWorld);
    RaceCarPhysicsObject* car = placed.car.get();
    ASSERT_EQ(app->vehicleWorld.GetCarVehicle(3), car);
    EXPECT_FALSE(RoleWorld::IsCarCrashed(3));
    EXPECT_FALSE(RoleWorld::IsCarDisabled(3));
    const struct
    {
        uint32_t driveState;
        uint8_t first, second;
        bool crashed, disabled;
    } cases[] = {{3, 0, 0, true, false}, {0, 1, 0, false, true}, {0, 0, 1, false, true}, {6, 1, 1, true, true},
                 {0, 0, 0, false, false}};
    for (const auto& c : cases)
    {
        car->driveState = c.driveState;
        car->impactDisabled[0] = c.first;
        car->impactDisabled[1] = c.second;
        EXPECT_EQ(RoleWorld::IsCarCrashed(3), c.crashed) << c.driveState;
        EXPECT_EQ(RoleWorld::IsCarDisabled(3), c.disabled) << int(c.first) << int(c.second);
    }
    car->driveState = 3;
    car->impactDisabled[0] = 1;
    for (int32_t other : {2, 4, -1, 8})
    {
        EXPECT_FALSE(RoleWorld::IsCarCrashed(other)) << other;
        EXPECT_FALSE(RoleWorld::IsCarDisabled(other)) << other;
    }
}

// A traffic vehicle a competitor hits goes into that competitor's set of the traffic module
// through the traffic inbox; the roles (and the script's question) read it back from there.
TEST_F(PursuitRoadLinksTest, TheRolesSeeTheTrafficVehiclesACompetitorHitAsTheTrafficModuleMarkedThem)
{
    Initialise();
    const uint32_t first = app->traffic.GetFirstVehicleEntityId();
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::Traffic);
    ASSERT_NE(inbox, nullptr);
    EXPECT_FALSE(RoleWorld::IsTrafficTouched(2, first + 17));
    RoleWorld::PostTrafficTouched(first + 17, 2);
    RoleWorld::PostTrafficTouched(first + 408, 7);
    EXPECT_FALSE(RoleWorld::IsTrafficTouched(2, first + 17)) << "not before the traffic takes its commands";
    app->traffic.system.ProcessCommands(*inbox);
    const struct
    {
        int32_t competitor;
        uint32_t vehicle;
        bool touched;
    } cases[] = {{2, first + 17, true}, {7, first + 408, true}, {3, first + 17, false}, {2, first + 18, false},
                 {2, first + 408, false}, {7, first + 17, false}, {2, first + 17 + 409, false},
                 {8, first + 17, false}, {-1, first + 17, false}};
    for (const auto& c : cases)
        EXPECT_EQ(RoleWorld::IsTrafficTouched(c.competitor, c.vehicle), c.touched)
            << c.competitor << " " << c.vehicle - first;
    app->traffic.system.purpose[2].Clear();
    app->traffic.system.purpose[7].Clear();
}

// The distance still to drive is the race-distance tracker's, unknown until it measured one.
TEST_F(PursuitRoadLinksTest, ACompetitorsDistanceToTheFinishIsTheRaceDistanceTrackers)
{
    Initialise();
    RaceDistanceTracker& tracker = app->gameLogic.raceDistances;
    for (int32_t c : {0, 4, 7, -1, 8})
        EXPECT_EQ(RoleWorld::GetDistanceToFinish(c), FLT_MAX) << c;
    tracker.remaining[4] = 1234.5f;
    tracker.remaining[7] = 0.25f;
    EXPECT_EQ(RoleWorld::GetDistanceToFinish(4), 1234.5f);
    EXPECT_EQ(RoleWorld::GetDistanceToFinish(7), 0.25f);
    EXPECT_EQ(RoleWorld::GetDistanceToFinish(0), FLT_MAX);
    EXPECT_EQ(RoleWorld::GetDistanceToFinish(8), FLT_MAX);
    tracker.Reset();
    EXPECT_EQ(RoleWorld::GetDistanceToFinish(4), FLT_MAX) << "the tracker's reset forgets it";
}

// The local competitor's weapons sound with the listener words of the camera view shown, the
// others' with the audio module's default listener.
TEST_F(PursuitRoadLinksTest, TheWeaponsSoundThroughTheCamerasListenerAndTheAudioModulesDefaultOne)
{
    Initialise();
    const WeaponsWorld::Links& l = WeaponsWorld::GetLinks();
    ASSERT_NE(l.listenerContext, nullptr);
    ASSERT_NE(l.worldSoundContext, nullptr);
    CameraAudioSets& sets = app->audio.cameraAudioSets;
    sets.exterior.listenerWords[0] = 0x1234;
    sets.exterior.listenerWords[1] = 1;
    sets.interior.listenerWords[0] = 0x5678;
    sets.interior.listenerWords[1] = 7;
    app->audio.defaultListener[0] = 0x9abc;
    app->audio.defaultListener[1] = 2;
    const struct
    {
        int32_t behaviour;
        uint32_t first, second;
    } cases[] = {{4, 0x1234, 1}, {5, 0x5678, 7}, {7, 0x1234, 1}};
    for (const auto& c : cases)
    {
        app->camera.playerCamera.SetBehaviour(c.behaviour);
        uint32_t words[2] = {0xffffffffu, 0xffffffffu};
        l.listenerContext(words);
        EXPECT_EQ(words[0], c.first) << c.behaviour;
        EXPECT_EQ(words[1], c.second) << c.behaviour;
        uint32_t world[2] = {0xffffffffu, 0xffffffffu};
        l.worldSoundContext(world);
        EXPECT_EQ(world[0], 0x9abcu) << c.behaviour;
        EXPECT_EQ(world[1], 2u) << c.behaviour;
    }
    app->audio.defaultListener[0] = app->audio.defaultListener[1] = 0;
}

// What the bust camera asks of a car's vehicle: its bodies at rest, the ground its probe found,
// its chassis box and its world impact, from a race car's vehicle put in the application's
// vehicle world under car 3.
TEST_F(PursuitRoadLinksTest, TheBustCameraReadsACarsRestGroundBoxAndImpactFromTheVehicleWorld)
{
    Initialise();
    const RoleWorld::Links& l = RoleWorld::GetLinks();
    ASSERT_NE(l.isCarAtRest, nullptr);
    ASSERT_NE(l.getMotionSummary, nullptr);
    ASSERT_NE(l.getCarBox, nullptr);
    ASSERT_NE(l.getCarImpact, nullptr);
    CarInVehicleWorld placed(app->vehicleWorld.simWorld);
    RaceCarPhysicsObject* car = placed.car.get();
    ASSERT_EQ(app->vehicleWorld.GetCarVehicle(3), car);
    RigidBody bodies[2];
    car->AddBody(&bodies[0]);
    car->AddBody(&bodies[1]);
    car->mainBodyIndex = 0;
    car->chassisHalfExtents = Vector4{0.9f, 0.7f, 2.3f, 0.0f};

    // At rest below 0.5 on each axis: the main body's velocity and every body's spin.
    const struct
    {
        Vector4 velocity, spin0, spin1;
        bool atRest;
    } rest[] = {{{0.49f, -0.49f, 0.0f, 0.0f}, {}, {0.0f, 0.0f, 0.49f, 0.0f}, true},
                {{0.0f, -0.5f, 0.0f, 0.0f}, {}, {}, false},
                {{}, {}, {0.0f, 0.0f, 0.6f, 0.0f}, false},
                {{}, {-0.51f, 0.0f, 0.0f, 0.0f}, {}, false},
                {{0.1f, 0.1f, 0.1f, 0.0f}, {0.2f, 0.2f, 0.2f, 0.0f}, {0.3f, 0.3f, 0.3f, 0.0f}, true}};
    for (const auto& c : rest)
    {
        bodies[0].SetLinearVelocityRaw(c.velocity);
        bodies[0].SetAngularVelocityRaw(c.spin0);
        bodies[1].SetAngularVelocityRaw(c.spin1);
        EXPECT_EQ(l.isCarAtRest(3), c.atRest) << c.velocity.y << " " << c.spin0.x << " " << c.spin1.z;
    }
    EXPECT_FALSE(l.isCarAtRest(2)) << "no vehicle";

    Vector4 half{};
    ASSERT_TRUE(l.getCarBox(3, half));
    EXPECT_EQ(half.x, 0.9f);
    EXPECT_EQ(half.y, 0.7f);
    EXPECT_EQ(half.z, 2.3f);
    EXPECT_FALSE(l.getCarBox(4, half));

    Vector4 road{}, position{};
    EXPECT_FALSE(l.getMotionSummary(3, road, position)) << "the probe found no ground yet";
    car->groundProbe.point = Vector4{12.5f, -3.25f, 40.0f, 0.0f};
    car->groundProbe.valid = 1;
    ASSERT_TRUE(l.getMotionSummary(3, road, position));
    for (const Vector4& v : {road, position})
    {
        EXPECT_EQ(v.x, 12.5f);
        EXPECT_EQ(v.y, -3.25f);
        EXPECT_EQ(v.z, 40.0f);
    }
    EXPECT_FALSE(l.getMotionSummary(1, road, position));

    // The impact: the car's bit of the world set and the speed its world contact took.
    WorldContactRecord contacts[CollisionAnalyzer::kRaceCars] = {};
    CollisionAnalyzer& analyzer = app->vehicleWorld.collisionAnalyzer;
    WorldContactRecord* savedContacts = analyzer.carWorldContacts;
    const uint64_t savedMask = analyzer.carWorldMask;
    analyzer.carWorldContacts = contacts;
    contacts[3].secondPoint.w = -7.5f;
    contacts[2].secondPoint.w = 4.0f;
    float impact = 0.0f;
    analyzer.carWorldMask = 1u << 2;
    EXPECT_FALSE(l.getCarImpact(3, impact)) << "not in the set";
    analyzer.carWorldMask = 1u << 3 | 1u << 2;
    ASSERT_TRUE(l.getCarImpact(3, impact));
    EXPECT_EQ(impact, -7.5f);
    ASSERT_TRUE(l.getCarImpact(2, impact));
    EXPECT_EQ(impact, 4.0f);
    analyzer.carWorldMask = savedMask;
    analyzer.carWorldContacts = savedContacts;
}

// The first view is the main camera's position and forward rows; the scene probe goes into the
// scene's nearest-hit list under the asker's tag, and the scene's hit records come back.
TEST_F(PursuitRoadLinksTest, TheBustCameraSeesTheMainCameraAndProbesTheScene)
{
    Initialise();
    const RoleWorld::Links& l = RoleWorld::GetLinks();
    ASSERT_NE(l.getFirstViewCamera, nullptr);
    ASSERT_NE(l.postSegmentProbe, nullptr);
    ASSERT_NE(l.getSceneResults, nullptr);
    KoMathVPU::Matrix44& rows = app->camera.mainCamera.renderCamera.cameraToWorld;
    const KoMathVPU::Matrix44 savedRows = rows;
    rows.rows[2] = Vector4{0.6f, 0.0f, 0.8f, 0.0f};
    rows.rows[3] = Vector4{-20.0f, 4.5f, 310.0f, 1.0f};
    Vector4 position{}, forward{};
    bool paused = true;
    ASSERT_TRUE(l.getFirstViewCamera(position, forward, paused));
    EXPECT_EQ(position.x, -20.0f);
    EXPECT_EQ(position.y, 4.5f);
    EXPECT_EQ(position.z, 310.0f);
    EXPECT_EQ(forward.x, 0.6f);
    EXPECT_EQ(forward.z, 0.8f);
    EXPECT_FALSE(paused);
    rows = savedRows;

    VX::Scene::SceneQueryBuffer* queries = HudWorld::SceneQueries();
    ASSERT_NE(queries, nullptr);
    const uint32_t before = queries->segmentNearest.count;
    l.postSegmentProbe(Vector4{1.0f, 2.0f, 3.0f, 1.0f}, Vector4{21.0f, 2.0f, 3.0f, 1.0f}, uint64_t(9) << 32 | 6u, 2);
    ASSERT_EQ(queries->segmentNearest.count, before + 1);
    const VX::Scene::SegmentRequest& q = queries->segmentNearest.entries[before];
    EXPECT_EQ(q.tag, 0x90006u) << "the asker in the high half, the car in the low";
    EXPECT_EQ(q.filter, 2u);
    EXPECT_EQ(q.start.x, 1.0f);
    EXPECT_EQ(q.end.x, 21.0f);
    EXPECT_EQ(q.end.z, 3.0f);
    EXPECT_EQ(q.ignoredObject, VX::Scene::kNoObject);
    EXPECT_EQ(queries->state & VX::Scene::kBufferBusy, 0u) << "the busy bit is cleared";
    queries->segmentNearest.count = before;

    VX::Scene::SceneOutput& output = app->scene.output;
    output.results.Reset();
    VX::Scene::ResultHit hit{};
    hit.tag = 0x90006u;
    hit.point = Vector4{7.0f, 1.5f, 3.0f, 1.0f};
    hit.hit = 1;
    hit.word = 0x01;
    ASSERT_TRUE(output.WriteHit(hit));
    hit.tag = 0x30002u;
    hit.hit = 0;
    hit.word = 0x11;
    hit.point = Vector4{-4.0f, 0.0f, 0.0f, 1.0f};
    ASSERT_TRUE(output.WriteHit(hit));
    ASSERT_TRUE(output.WriteFlag(VX::Scene::kResultBlocked, 0x90006u, true));
    RoleWorld::SceneResult results[4];
    ASSERT_EQ(l.getSceneResults(results, 4), 2u) << "only the hit records";
    EXPECT_EQ(results[0].kind, 2u);
    EXPECT_EQ(results[0].volumeType, 9u);
    EXPECT_EQ(results[0].flag, 1u);
    EXPECT_EQ(results[0].flags, 0x01u);
    EXPECT_EQ(results[0].position.x, 7.0f);
    EXPECT_EQ(results[0].position.y, 1.5f);
    EXPECT_EQ(results[1].volumeType, 3u);
    EXPECT_EQ(results[1].flag, 0u);
    EXPECT_EQ(results[1].flags, 0x11u);
    EXPECT_EQ(results[1].position.x, -4.0f);
    EXPECT_EQ(l.getSceneResults(results, 1), 1u) << "never past the capacity";
    output.results.Reset();
}

// The bust camera's road walk over the AI module's road graph: the point and direction reached,
// and the side vector (turned along direction x up) and half width between the two nodes there.
TEST_F(PursuitRoadLinksTest, TheBustCameraWalksTheAIRoadGraphWithItsSideAndHalfWidth)
{
    Initialise();
    const RoleWorld::Links& l = RoleWorld::GetLinks();
    ASSERT_NE(l.walkRoad, nullptr);
    RoleWorld::RoadWalk walk;
    EXPECT_FALSE(l.walkRoad(Vector4{0.0f, 0.0f, 0.0f, 1.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f}, 5.0f, walk))
        << "no road graph";
    ai_test::Graph graph;
    const float xs[] = {0.0f, 0.0f, 0.0f, 0.0f};
    AIData* data = graph.Chain(xs, 4);
    AIRoadNode* nodes = data->nodes.Get();
    // The nodes lie along z; their side vectors point either way across the road.
    const float sides[4][2] = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {-1.0f, 0.0f}};
    const float widths[4] = {8.0f, 12.0f, 16.0f, 10.0f};
    for (int i = 0; i < 4; ++i)
    {
        nodes[i].lateralX = sides[i][0];
        nodes[i].lateralZ = sides[i][1];
        nodes[i].width = widths[i];
    }
    // The AI module's loaded road graph, as the road world reads it.
    const DovResource::THandle savedRef = app->ai.keptRef;
    app->ai.keptRef = graph.handle;
    ASSERT_TRUE(l.walkRoad(Vector4{0.5f, 0.0f, 2.0f, 1.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f}, 10.5f, walk));
    EXPECT_NEAR(walk.point.z, 12.5f, 1e-4f);
    EXPECT_NEAR(walk.point.x, 0.0f, 1e-4f);
    EXPECT_NEAR(walk.direction.z, 1.0f, 1e-5f);
    // Between nodes 1 and 2, a quarter on: direction (0, 0, 1) x up = (-1, 0, 0).
    EXPECT_NEAR(walk.side.x, -1.0f, 1e-5f);
    EXPECT_NEAR(walk.side.z, 0.0f, 1e-5f);
    EXPECT_NEAR(walk.halfWidth, (12.0f + (16.0f - 12.0f) * 0.25f) * 0.5f, 1e-4f);

    // Walking the other way turns the side vector with it.
    ASSERT_TRUE(l.walkRoad(Vector4{0.0f, 0.0f, 28.0f, 1.0f}, Vector4{0.0f, 0.0f, -1.0f, 0.0f}, 2.0f, walk));
    EXPECT_NEAR(walk.point.z, 26.0f, 1e-4f);
    EXPECT_NEAR(walk.direction.z, -1.0f, 1e-5f);
    EXPECT_NEAR(walk.side.x, 1.0f, 1e-5f);
    EXPECT_NEAR(walk.halfWidth, (16.0f + (10.0f - 16.0f) * 0.6f) * 0.5f, 1e-4f);
    app->ai.keptRef = savedRef;
}
} // namespace pursuit_road_links_test
