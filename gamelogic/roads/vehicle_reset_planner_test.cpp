/*
 * Drives the vehicle reset planner through a faked road world and checks the commands and scene
 * requests it posts. A typical test places cars, stores a request with TeleportVehicle and steps
 * it with Update until a place-car command appears in raceCarInbox. On the way a request may be
 * held by area streaming, by the deferral near the local player, by a car that is not loaded, or
 * by the ground snap. Other tests call one stage directly, such as IsSpotClear or SnapToGround,
 * and then set the planner's fields by hand. FakeRoads() holds the world state the tests share
 * with the planner: loaded areas, query volumes, weapons, triggers and the road graph.
 */
#include "gamelogic/roads/vehicle_reset_planner.h"
#include "gamelogic/game_logic_module_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/time/game_clock.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/roads/road_test_support.h"
#include "ui/viewmodels/managers/race_distance_tracker.h"
#include "racecar/race_car_commands.h"
#include "world/world_commands.h"

namespace
{
using KoMathVPU::Vector4;
using roads_test::Batch;
using roads_test::FakeRoads;
using roads_test::GraphBuilder;

// Adds a loaded planner and short readers of its output to the road world fixture. The command and
// request lists are read without being drained, so the counts in a test add up over its Update
// calls.
class ResetPlannerTest : public roads_test::RoadWorldTest
{
protected:
    void SetUp() override
    {
        RoadWorldTest::SetUp();
        ASSERT_TRUE(planner().Load());
        // Load has just queued its volume acquisitions. Emptying the lists here lets a test count
        // moves, refreshes and acquisitions from zero; the load test relies on that when it
        // expects none after a refused Load.
        scene->ClearRequestLists();
        // Unless a test says otherwise, the scene has carried out every move and gathered nothing.
        s_module = module.get();
        // The lambda captures nothing and reaches the planner through s_module, which therefore
        // has to be set before the first query. A volume stored by VolumeAt wins over the default
        // answer below.
        RoadWorld::GetLinks().getQueryVolume = [](uint32_t id, RoadWorld::QueryVolume& out)
        {
            auto it = FakeRoads().volumes.find(id);
            if (it != FakeRoads().volumes.end())
            {
                out = it->second;
                return true;
            }
            // The subtraction is signed so that an id below the first volume turns negative and is
            // refused. With a first volume of 71, id 74 gives competitor 3, and with eight
            // competitors id 79 gives 8 and is refused as well.
            const int32_t c = int32_t(id) - int32_t(VehicleResetPlanner::kFirstVolume);
            if (c < 0 || c >= VehicleResetPlanner::kCompetitors)
                return false;
            out = RoadWorld::QueryVolume{};
            // The centre is read from the request at the time of the query, so the volume counts
            // as arrived even after the clear spot search has moved the target. Batches stay
            // empty, which means a snap can only end by giving up.
            out.centre = s_module->roadResets.requests[c].position;
            return true;
        };
    }
    // Static because the query lambda has no captures. SetUp points it at the current test's
    // module, so it must not be used outside a running test.
    static inline GameLogicModule* s_module = nullptr;
    VehicleResetPlanner& planner() { return module->roadResets; }
    // A straight road along +x from x = 0 to x = 20 (count - 1), nodes every 20 m, 8 m wide.
    void StraightRoad(int32_t count = 11)
    {
        // With the default count the last node stands at x = 200. The side vector points along +z,
        // so a target on the right edge for travel along +x lies at z = 4, half of the 8 m width;
        // the edge offset tests rely on this.
        GraphBuilder g;
        for (int32_t i = 0; i < count; ++i)
        {
            const uint16_t n = g.Add(20.0f * float(i), 0.0f, 0.0f);
            g.nodes[n].sideX = 0.0f;
            g.nodes[n].sideZ = 1.0f;
            if (i > 0)
                g.Link(uint16_t(n - 1), n);
        }
        FakeRoads().ai = g.Build(memory);
    }
    // The scene has moved competitor c's volume to the point and gathered the batches.
    void VolumeAt(int32_t c, const Vector4& centre, const ko::collision::TriangleBatch4* batches = nullptr,
                  int32_t count = 0)
    {
        // Only the batch pointer is stored, so the caller's array must outlive the planner calls
        // that read it. The entry stays at its fixed centre when the request's target changes
        // later, unlike the default volume from SetUp.
        RoadWorld::QueryVolume v;
        v.centre = centre;
        v.batches = batches;
        v.batchCount = count;
        FakeRoads().volumes[VehicleResetPlanner::kFirstVolume + uint32_t(c)] = v;
    }
    // Returns the placements posted so far in the test, oldest first, so a second placement shows
    // up as size 2 and index 1.
    std::vector<RaceCarCommands::PlaceCarMovingCommand> Teleports() const
    {
        return CommandsOf<RaceCarCommands::PlaceCarMovingCommand>(*raceCarInbox, RaceCarCommands::kPlaceCarMoving);
    }
    const VehicleResetRequest& Request(int32_t c) { return *planner().GetRequest(c); }
    // Asks the UI managers rather than the planner, so the tests can compare the raised reason
    // with the planner's own loadingScreenShown flag.
    bool ScreenMarked() const { return IsUILoadingReasonRaised(module->uiManagers, 12); }

    // A floor under the target: one up-facing triangle at height y around (x, z).
    static ko::collision::TriangleBatch4 Floor(float x, float y, float z)
    {
        // The vertex order decides which way the triangle faces. The edges from the first corner
        // are (10, 0, 20) and (20, 0, 0), whose cross product is (0, 400, 0), pointing up;
        // swapping the last two corners would make it a ceiling that the snap ignores.
        return Batch({{x - 10.0f, y, z - 10.0f, x, y, z + 10.0f, x + 10.0f, y, z - 10.0f}});
    }
};

TEST_F(ResetPlannerTest, TheAreaRadiusCoversThreeSecondsOfTravelAndAtLeast200Metres)
{
    // Speeds are in miles per hour: 200 mph is 89.408 m/s, and three seconds of that is 268.224 m.
    // At 140 mph the product is about 187.8 m, so the 200 m minimum applies, while 160 mph gives
    // 214.5792 m and passes it.
    EXPECT_FLOAT_EQ(VehicleResetPlanner::AreaRadius(0.0f), 200.0f);
    EXPECT_FLOAT_EQ(VehicleResetPlanner::AreaRadius(200.0f), 268.224f);
    EXPECT_FLOAT_EQ(VehicleResetPlanner::AreaRadius(140.0f), 200.0f);
    EXPECT_FLOAT_EQ(VehicleResetPlanner::AreaRadius(160.0f), 214.5792f);
}

TEST_F(ResetPlannerTest, LoadWaitsForTheSceneAndAddsEightVolumesOnce)
{
    // A second planner is needed because the fixture's own is already loaded. Both post to the
    // same scene, which is why the lists had to be emptied in SetUp.
    VehicleResetPlanner fresh;
    fresh.Init(module.get());
    // In state 8 Load must return false without posting anything, so that it can be called again;
    // in state 9 it goes through.
    FakeRoads().sceneState = 8;
    EXPECT_FALSE(fresh.Load());
    EXPECT_EQ(scene->slotAcquisitions.count, 0u);
    FakeRoads().sceneState = 9;
    // The count of 5 comes with a null batch pointer, because this test only checks that the
    // number reaches batchCounts during Load and returns to zero in Unload.
    VolumeAt(3, {}, nullptr, 5);
    EXPECT_TRUE(fresh.Load());
    ASSERT_EQ(scene->slotAcquisitions.count, 8u);
    for (uint32_t c = 0; c < 8; ++c)
    {
        EXPECT_EQ(scene->slotAcquisitions.entries[c].slot, 71u + c);
        EXPECT_EQ(scene->slotAcquisitions.entries[c].radius, 3.0f);
        EXPECT_EQ(scene->slotAcquisitions.entries[c].kind, 3);
    }
    EXPECT_EQ(fresh.batchCounts[3], 5) << "each volume's batches are taken at once";
    EXPECT_EQ(scene->flags & ModuleCommandBuffer::kPosting, 0) << "the posting bit is cleared again";
    EXPECT_TRUE(fresh.Load());
    EXPECT_EQ(scene->slotAcquisitions.count, 8u) << "added once";
    // Unload mirrors Load: slots 71 to 78 are released in order, so entry 7 is slot 78. A repeated
    // Unload still reports success but posts no further releases.
    EXPECT_TRUE(fresh.Unload());
    ASSERT_EQ(scene->slotReleases.count, 8u);
    EXPECT_EQ(scene->slotReleases.entries[7], 78u);
    EXPECT_EQ(fresh.loaded, 0);
    EXPECT_EQ(fresh.batchCounts[3], 0);
    EXPECT_TRUE(fresh.Unload());
    EXPECT_EQ(scene->slotReleases.count, 8u) << "nothing to remove the second time";
}

TEST_F(ResetPlannerTest, ALocalTeleportIntoAnUnloadedAreaStreamsItInFirst)
{
    Racer(0, kCompetitorLocalPlayer);
    // The car starts at x = -100 so that the start of the teleport path can be told apart from its
    // target at x = 10.
    PlaceCar(0, -100.0f, 0.0f, 0.0f);
    FakeRoads().areaLoaded = false;
    const Vector4 target = {10.0f, 2.0f, 20.0f, 1.0f};
    const Vector4 heading = {0.0f, 0.0f, 1.0f, 0.0f};
    // The return value is false because the request cannot go on yet. The speed of 200 mph sets
    // the radius of the area query, 268.224 m instead of the 200 m minimum.
    EXPECT_FALSE(planner().TeleportVehicle(0, target, heading, 200.0f, false, 0));
    ASSERT_FALSE(FakeRoads().areaQueries.empty());
    EXPECT_FLOAT_EQ(FakeRoads().areaQueries.back().second, 268.224f);
    // Voices are stopped before the streaming focus is fixed at the target. The focus has to leave
    // the camera, since the area to load is not where the car is now.
    EXPECT_EQ(WorldIds(), (std::vector<uint32_t>{kWorldStopVoices, kWorldFixedFocus}));
    const auto focus = CommandsOf<WorldFixedFocusCommand>(*world, kWorldFixedFocus);
    EXPECT_EQ(focus[0].position.z, 20.0f);
    EXPECT_EQ(focus[0].direction.z, 1.0f);
    EXPECT_TRUE(ScreenMarked());
    EXPECT_EQ(planner().loadingScreenShown, 1);
    // The query volume is sent to the target as soon as the request is stored, not when streaming
    // ends, so its triangles can be gathered during the wait. The sphere carries the 3 m radius in
    // w.
    ASSERT_EQ(scene->slotMoves.count, 1u);
    EXPECT_EQ(scene->slotMoves.entries[0].slot, 71u);
    EXPECT_EQ(scene->slotMoves.entries[0].sphere.x, 10.0f);
    EXPECT_EQ(scene->slotMoves.entries[0].sphere.w, 3.0f);
    EXPECT_TRUE(planner().IsRequestPending(0));

    // A second request while the first streams in: no second loading screen.
    ManagerCallLog::Clear();
    // This request replaces the first one, including its speed, which is why the placement below
    // has speed 0 and not 200.
    EXPECT_FALSE(planner().TeleportVehicle(0, target, heading, 0.0f, false, 0));
    EXPECT_TRUE(Calls("ShowRandomLoadingScreen").empty());

    planner().Update();
    EXPECT_TRUE(Teleports().empty()) << "still streaming";
    EXPECT_EQ(scene->slotRefreshes.count, 1u) << "the volume's triangles are gathered while the snap waits";

    FakeRoads().areaLoaded = true;
    const ko::collision::TriangleBatch4 floor = Floor(10.0f, 1.0f, 20.0f);
    // The volume now sits exactly on the target and holds the floor. A single Update picks up the
    // batches, snaps the height from 2 to 1 and posts the placement.
    VolumeAt(0, target, &floor, 1);
    planner().Update();
    const auto placed = Teleports();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].car, 0);
    EXPECT_FLOAT_EQ(placed[0].position.y, 1.0f) << "dropped onto the floor";
    EXPECT_EQ(placed[0].position.x, 10.0f);
    EXPECT_EQ(placed[0].speed, 0.0f);
    EXPECT_EQ(placed[0].speedInMph, 1);
    EXPECT_EQ(placed[0].placementFlag, 0);
    EXPECT_FALSE(planner().IsRequestPending(0));
    EXPECT_FALSE(ScreenMarked()) << "withdrawn at completion";
    EXPECT_EQ(planner().loadingScreenShown, 0);
    EXPECT_EQ(WorldIds().back(), uint32_t(kWorldCameraFocus)) << "streaming follows the camera again";
    EXPECT_EQ(Request(0).pathValid, 1);
    EXPECT_EQ(Request(0).pathStart.x, -100.0f);
    // The path end is taken after the snap: its height is the floor's 1, not the requested 2.
    EXPECT_FLOAT_EQ(Request(0).pathEnd.y, 1.0f);
    // A completed request must not be carried out again, so this Update drops the path and leaves
    // the number of placements at one.
    planner().Update();
    EXPECT_EQ(Request(0).pathValid, 0) << "the path lasts one frame";
    EXPECT_EQ(Teleports().size(), 1u);
}

TEST_F(ResetPlannerTest, NoLoadingScreenNeverShowsOneAndLeavesAShownOneInPlace)
{
    Racer(0, kCompetitorLocalPlayer);
    PlaceCar(0, 0.0f, 0.0f, 0.0f);
    FakeRoads().areaLoaded = false;
    const Vector4 target = {10.0f, 0.0f, 20.0f, 1.0f};
    // Three requests for the same competitor follow, each replacing the one before. Only the
    // middle one may raise the screen, and the last one decides whether completion withdraws it.
    planner().TeleportVehicle(0, target, {0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, false, NoLoadingScreen);
    EXPECT_FALSE(ScreenMarked());
    planner().TeleportVehicle(0, target, {0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, false, 0);
    EXPECT_TRUE(ScreenMarked());
    planner().TeleportVehicle(0, target, {0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, false, NoLoadingScreen);
    FakeRoads().areaLoaded = true;
    FakeRoads().worldReady = true; // no ground: given up
    planner().Update();
    EXPECT_EQ(Teleports().size(), 1u);
    EXPECT_TRUE(ScreenMarked()) << "the completing request had NoLoadingScreen";
    // Clearing the local competitor withdraws it.
    planner().ClearResetOnRoad(0);
    // The flag on the completed request kept the screen up, so clearing the local competitor has
    // to take it down; the planner's own flag must fall with it or a later request would not raise
    // the screen again.
    EXPECT_FALSE(ScreenMarked());
    EXPECT_EQ(planner().loadingScreenShown, 0);
}

TEST_F(ResetPlannerTest, TheStreamingGateHoldsEveryCompetitorUntilTheLocalAreaIsIn)
{
    Racer(0, kCompetitorLocalPlayer);
    Racer(1);
    PlaceCar(0, 0.0f, 0.0f, 0.0f);
    PlaceCar(1, 50.0f, 0.0f, 0.0f);
    // With the world ready and no triangles in the volumes the snap gives up at once. That leaves
    // the streaming gate as the one thing that can hold the two requests back.
    FakeRoads().worldReady = true;
    FakeRoads().areaLoaded = false;
    planner().TeleportVehicle(0, {500.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, false, 0);
    EXPECT_TRUE(planner().TeleportVehicle(1, {20.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, false, 0))
        << "an AI request goes on at once";
    planner().Update();
    EXPECT_TRUE(Teleports().empty()) << "the AI car waits for the local player's area too";
    FakeRoads().areaLoaded = true;
    // The gate opens for both competitors in the same Update, so the two placements are posted
    // together.
    planner().Update();
    EXPECT_EQ(Teleports().size(), 2u);
}

TEST_F(ResetPlannerTest, ARequestWaitsForItsCarToBeLoaded)
{
    Competitor& c = Racer(2);
    // The competitor exists but has no car yet. The request stores -1 for it and must look the car
    // up again in later updates, since the index only becomes 2 after the request was made.
    c.car = -1;
    PlaceCar(2, 0.0f, 0.0f, 0.0f);
    FakeRoads().worldReady = true;
    planner().TeleportVehicle(2, {20.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, false, 0);
    EXPECT_EQ(Request(2).raceCarIndex, -1);
    planner().Update();
    EXPECT_TRUE(Teleports().empty());
    c.car = 2;
    // Having a car index is not enough: the car must also report itself loaded before a placement
    // is posted.
    pursuit_test::Fake().cars[2].loaded = 0;
    planner().Update();
    EXPECT_TRUE(Teleports().empty()) << "not loaded yet";
    pursuit_test::Fake().cars[2].loaded = 1;
    planner().Update();
    ASSERT_EQ(Teleports().size(), 1u);
    EXPECT_EQ(Teleports()[0].car, 2);
}

TEST_F(ResetPlannerTest, TheClearSpotSearchStepsSevenMetresAtATime)
{
    StraightRoad();
    Racer(0, kCompetitorLocalPlayer);
    Racer(1);
    Racer(2);
    // The local car and the car being reset stand far off the road, so car 1 at x = 3 is the only
    // one that can block the first points tried.
    PlaceCar(0, 0.0f, 0.0f, 300.0f);
    PlaceCar(1, 3.0f, 0.0f, 0.0f); // 3 m from the target
    PlaceCar(2, 100.0f, 0.0f, 100.0f);
    FakeRoads().worldReady = true;
    planner().TeleportVehicle(2, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, false, SearchClearSpot);
    planner().Update();
    ASSERT_EQ(Teleports().size(), 1u);
    // The tries run at x = 0, 7 and 14, which are 3, 4 and 11 m from the car at x = 3. The
    // clearance for cars is 5 m, so the third is taken, and the whole search fits into one Update.
    EXPECT_FLOAT_EQ(Teleports()[0].position.x, 14.0f) << "7 m is 4 m from the car; 14 m is clear";
    EXPECT_FLOAT_EQ(scene->slotMoves.entries[scene->slotMoves.count - 1].sphere.x, 14.0f) << "the volume follows";

    // A spike strip 16 m on: the search goes on until the strip is 50 m away.
    FakeRoads().weapons = {{3, {30.0f, 0.0f, 0.0f, 1.0f}}};
    planner().TeleportVehicle(2, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, false, SearchClearSpot);
    planner().Update();
    ASSERT_EQ(Teleports().size(), 2u);
    // With the strip at x = 30 the point at 77 is only 47 m away, while the next step at 84 is 54
    // m away and passes.
    EXPECT_FLOAT_EQ(Teleports()[1].position.x, 84.0f);
}

TEST_F(ResetPlannerTest, TheClearSpotSearchEndsWhereTheRoadEnds)
{
    StraightRoad(4); // to x = 60
    Racer(0, kCompetitorLocalPlayer);
    Racer(2);
    PlaceCar(0, 0.0f, 0.0f, 300.0f);
    PlaceCar(2, 100.0f, 0.0f, 100.0f);
    FakeRoads().worldReady = true;
    // Blocking everything within 50 m of x = 30 covers x from -20 to 80, more than the road from 0
    // to 60, so no step can find a clear spot.
    FakeRoads().weapons = {{9, {30.0f, 0.0f, 0.0f, 1.0f}}}; // a roadblock covering the whole road
    planner().TeleportVehicle(2, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, false, SearchClearSpot);
    planner().Update();
    ASSERT_EQ(Teleports().size(), 1u) << "placed all the same";
    // Eight steps reach x = 56; the ninth would be 63 and stops at the road's end instead. The
    // request is still completed there, so a blocked road cannot hold a reset for good.
    EXPECT_FLOAT_EQ(Teleports()[0].position.x, 60.0f) << "at the last point tried";
    // Off every road the point cannot move: the search ends at once.
    FakeRoads().ai = nullptr;
    // Without a road graph a step leaves the point where it was. The search must notice that, or
    // it would try the same blocked spot for ever.
    planner().TeleportVehicle(2, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, false, SearchClearSpot);
    planner().Update();
    ASSERT_EQ(Teleports().size(), 2u);
    EXPECT_EQ(Teleports()[1].position.x, 0.0f);
}

TEST_F(ResetPlannerTest, TheSpotMustBeClearOfCarsPendingTargetsAndBlockingWeapons)
{
    Racer(0, kCompetitorLocalPlayer);
    Racer(1);
    Racer(2);
    Racer(3);
    PlaceCar(0, 500.0f, 0.0f, 0.0f);
    PlaceCar(1, 0.0f, 0.0f, 0.0f);
    PlaceCar(2, 500.0f, 0.0f, 200.0f);
    PlaceCar(3, 500.0f, 0.0f, 300.0f);
    // The request is stored but never updated, so its target stays at the origin and IsSpotClear
    // can be asked about it again in each case below.
    planner().TeleportVehicle(1, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, false, 0);
    EXPECT_TRUE(planner().IsSpotClear(1)) << "its own car does not count";
    // The distances bracket the limits: 4.9 and 5.1 m for cars, 49.9 and 50.1 m for weapons. Some
    // offsets are along y, which shows that height counts towards the distance. Weapon types 3, 4,
    // 9 and 11 block the spot, while 2 and 5 do not even when placed on it.
    struct Case
    {
        const char* name;
        std::function<void()> set;
        bool clear;
    } cases[] = {
        {"a car 4.9 m away", [&] { PlaceCar(2, 4.9f, 0.0f, 0.0f); }, false},
        {"a car 5.1 m away", [&] { PlaceCar(2, 5.1f, 0.0f, 0.0f); }, true},
        {"an inactive car on the spot", [&] { PlaceCar(2, 0.0f, 0.0f, 0.0f); pursuit_test::Fake().cars[2].active = 0; }, true},
        {"another pending target 4 m away",
         [&] { planner().TeleportVehicle(3, {0.0f, 4.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, false, 0); }, false},
        {"a racer's spike strip 49 m away", [] { FakeRoads().weapons = {{3, {49.0f, 0.0f, 0.0f, 1.0f}}}; }, false},
        {"a cop's spike strip 49 m away", [] { FakeRoads().weapons = {{4, {0.0f, 0.0f, 49.0f, 1.0f}}}; }, false},
        {"a roadblock 49.9 m away", [] { FakeRoads().weapons = {{9, {0.0f, 49.9f, 0.0f, 1.0f}}}; }, false},
        {"a helicopter's spike strip", [] { FakeRoads().weapons = {{11, {10.0f, 0.0f, 0.0f, 1.0f}}}; }, false},
        {"a roadblock 50.1 m away", [] { FakeRoads().weapons = {{9, {50.1f, 0.0f, 0.0f, 1.0f}}}; }, true},
        {"an EMP on the spot", [] { FakeRoads().weapons = {{2, {0.0f, 0.0f, 0.0f, 1.0f}}}; }, true},
        {"overdrive on the spot", [] { FakeRoads().weapons = {{5, {0.0f, 0.0f, 0.0f, 1.0f}}}; }, true},
    };
    for (const Case& c : cases)
    {
        // Before each case car 2 goes back to a far place, competitor 3's request is cleared and
        // the weapons are removed. Otherwise a blocker from one case would decide the next.
        PlaceCar(2, 500.0f, 0.0f, 200.0f);
        planner().ClearResetOnRoad(3);
        FakeRoads().weapons.clear();
        c.set();
        EXPECT_EQ(planner().IsSpotClear(1), c.clear) << c.name;
    }
}

TEST_F(ResetPlannerTest, TheGroundSnapTakesTheHighestUpFacingHitWithinReach)
{
    Racer(0, kCompetitorLocalPlayer);
    PlaceCar(0, 0.0f, 0.0f, 0.0f);
    // The reach is measured from the target's height of 5: 3 m up gives 8 and 10 m down gives -5.
    // The cases at 7.99, 8.01, -4.99 and -5.01 sit just on either side of these limits.
    const Vector4 target = {0.0f, 5.0f, 0.0f, 1.0f};
    auto up = [](float y) { return std::array<float, 9>{-10.0f, y, -10.0f, 0.0f, y, 10.0f, 10.0f, y, -10.0f}; };
    // The same corners as in the lambda above with the last two swapped, which turns the normal
    // from up to down.
    auto down = [](float y) { return std::array<float, 9>{-10.0f, y, -10.0f, 10.0f, y, -10.0f, 0.0f, y, 10.0f}; };
    // For a miss the expected y is the target's own 5, because a failed snap must leave the
    // position alone.
    struct Case
    {
        const char* name;
        std::vector<std::vector<std::array<float, 9>>> batches;
        bool hit;
        float y;
    } cases[] = {
        {"one floor", {{up(2.0f)}}, true, 2.0f},
        {"the highest of two", {{up(-1.0f), up(3.0f)}}, true, 3.0f},
        {"the highest across batches", {{up(1.0f)}, {up(7.5f)}}, true, 7.5f},
        {"a ceiling is not hit", {{down(4.0f)}}, false, 5.0f},
        {"a ceiling above the floor", {{down(6.0f), up(0.0f)}}, true, 0.0f},
        {"just within 3 m above", {{up(7.99f)}}, true, 7.99f},
        {"more than 3 m above", {{up(8.01f)}}, false, 5.0f},
        {"just within 10 m below", {{up(-4.99f)}}, true, -4.99f},
        {"more than 10 m below", {{up(-5.01f)}}, false, 5.0f},
        {"beside the target", {{{20.0f, 0.0f, 20.0f, 21.0f, 0.0f, 30.0f, 30.0f, 0.0f, 20.0f}}}, false, 5.0f},
    };
    for (const Case& c : cases)
    {
        std::vector<ko::collision::TriangleBatch4> batches;
        for (const auto& b : c.batches)
            batches.push_back(Batch(b));
        // A new request for each case sets the position back to y = 5 and the snap to pending;
        // without it a hit would carry over into the next case.
        planner().TeleportVehicle(0, target, {0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, false, 0);
        VolumeAt(0, target, batches.data(), int32_t(batches.size()));
        // SnapToGround is called without Update, so the batches are put into the planner directly.
        // VolumeAt is still needed, because the snap first checks that the volume has arrived at
        // the target.
        planner().batches[0] = batches.data();
        planner().batchCounts[0] = int32_t(batches.size());
        planner().SnapToGround(0);
        EXPECT_EQ(Request(0).snapPending, c.hit ? 0 : 1) << c.name;
        EXPECT_NEAR(Request(0).position.y, c.y, 1e-4f) << c.name;
    }
    // An empty lane (mask clear) holds no triangle even with coordinates in it.
    ko::collision::TriangleBatch4 masked = Batch({up(2.0f)});
    // The coordinates stay in the batch and only the presence mask is cleared. The snap has to
    // honour the mask, or it would hit the floor at y = 2.
    std::memset(&masked.presence, 0, sizeof masked.presence);
    planner().TeleportVehicle(0, target, {0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, false, 0);
    planner().batches[0] = &masked;
    planner().batchCounts[0] = 1;
    planner().SnapToGround(0);
    EXPECT_EQ(Request(0).snapPending, 1);
}

TEST_F(ResetPlannerTest, TheSnapWaitsForTheVolumeToArriveAndGivesUpOnceTheWorldIsReady)
{
    Racer(0, kCompetitorLocalPlayer);
    PlaceCar(0, 0.0f, 0.0f, 0.0f);
    const Vector4 target = {0.0f, 5.0f, 0.0f, 1.0f};
    const ko::collision::TriangleBatch4 floor = Floor(0.0f, 2.0f, 0.0f);
    planner().TeleportVehicle(0, target, {0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, false, 0);
    planner().batches[0] = &floor;
    planner().batchCounts[0] = 1;
    // The volume is 2e-5 too high, just over the tolerance, so the floor in the planner's batches
    // must not be used yet: it could belong to the volume's former place.
    VolumeAt(0, {0.0f, 5.0f + 2e-5f, 0.0f, 1.0f}, &floor, 1);
    planner().SnapToGround(0);
    EXPECT_EQ(Request(0).snapPending, 1) << "the volume is still elsewhere";
    // The tolerance is 2^-16 and inclusive, and it applies to each axis separately. Here x is off
    // by exactly that much and z by 1e-5; the straight distance of about 1.8e-5 would be too
    // large, yet the volume counts as arrived.
    VolumeAt(0, {1.52587890625e-5f, 5.0f, -1e-5f, 1.0f}, &floor, 1);
    planner().SnapToGround(0);
    EXPECT_EQ(Request(0).snapPending, 0) << "up to 1.5258789e-5 away counts as there";
    EXPECT_FLOAT_EQ(Request(0).position.y, 2.0f);

    planner().TeleportVehicle(0, target, {0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, false, 0);
    // Zero batches can mean that nothing has been gathered yet, so the snap keeps waiting. Only
    // once the world is ready does an empty volume mean that there is no ground.
    planner().batchCounts[0] = 0;
    VolumeAt(0, target, nullptr, 0);
    planner().SnapToGround(0);
    EXPECT_EQ(Request(0).snapPending, 1) << "no batches yet: not tried";
    FakeRoads().worldReady = true;
    planner().SnapToGround(0);
    EXPECT_EQ(Request(0).snapPending, 0) << "no triangles at all and the world ready: given up";
    planner().TeleportVehicle(0, target, {0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, false, 0);
    planner().batches[0] = &floor;
    planner().batchCounts[0] = 1;
    VolumeAt(0, target, &floor, 1);
    // This floor covers x from 90 to 110, so a vertical line at x = 0 misses it. The request then
    // gives up and keeps its height of 5.
    const ko::collision::TriangleBatch4 far = Floor(100.0f, 0.0f, 0.0f);
    planner().batches[0] = &far;
    planner().SnapToGround(0);
    EXPECT_EQ(Request(0).snapPending, 0) << "no ground, but the world is ready: given up";
    EXPECT_EQ(Request(0).position.y, 5.0f);
}

TEST_F(ResetPlannerTest, TheSnappedHeadingIsLaidIntoTheSlope)
{
    Racer(0, kCompetitorLocalPlayer);
    PlaceCar(0, 0.0f, 0.0f, 0.0f);
    // A slope rising 0.5 m per metre along +x: y = 0.5 x, under the target at (0, 1, 0).
    const ko::collision::TriangleBatch4 slope =
        Batch({{-10.0f, -5.0f, -10.0f, -10.0f, -5.0f, 10.0f, 10.0f, 5.0f, 0.0f}});
    const Vector4 target = {0.0f, 1.0f, 0.0f, 1.0f};
    planner().TeleportVehicle(0, target, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, false, 0);
    planner().batches[0] = &slope;
    planner().batchCounts[0] = 1;
    VolumeAt(0, target, &slope, 1);
    planner().SnapToGround(0);
    ASSERT_EQ(Request(0).snapPending, 0);
    EXPECT_NEAR(Request(0).position.y, 0.0f, 1e-4f);
    // The slope's direction for a heading along +x is (1, 0.5, 0), and dividing by its length of
    // 1.118 gives (0.894, 0.447, 0). The heading keeps unit length and its course, and only tilts
    // with the ground.
    EXPECT_NEAR(Request(0).direction.x, 0.894427f, 1e-4f);
    EXPECT_NEAR(Request(0).direction.y, 0.447214f, 1e-4f);
    EXPECT_NEAR(Request(0).direction.z, 0.0f, 1e-5f);
}

TEST_F(ResetPlannerTest, AnAIResetIsHeldBackNearTheLocalPlayerThenPutBehindIt)
{
    StraightRoad();
    Competitor& local = Racer(0, kCompetitorLocalPlayer);
    (void)local;
    Competitor& ai = Racer(1);
    ai.aiDriver = 1;
    ai.aiRecordId = 4;
    // The AI driver's record 4 supplies a route direction along +x. UseRouteDirection takes the
    // facing from there, which also settles which side of the road is the right edge.
    FakeRoads().routePoints[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    PlaceCar(0, 100.0f, 0.0f, 0.0f, 90.0f); // heading +x
    PlaceCar(1, 180.0f, 0.0f, 30.0f);
    // The step of 1 s at scale 1 makes every Update add one second to the request's elapsed time,
    // so the 3 s limit can be counted in calls.
    clock().step = 1.0f;
    clock().scale = 1.0f;
    constexpr uint32_t kFlags = UseRouteDirection | DeferNearPlayer | OffsetToRightEdge;
    EXPECT_TRUE(planner().TeleportVehicle(1, {130.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, false, kFlags));
    EXPECT_TRUE(planner().IsRequestDeferred(1));
    EXPECT_TRUE(state.IsCompetitorResetting(1));
    planner().Update(); // 1 s
    planner().Update(); // 2 s
    planner().Update(); // 3 s: not yet more than 3
    EXPECT_TRUE(Teleports().empty()) << "the target is 30 m ahead of the local car";
    EXPECT_TRUE(planner().IsRequestDeferred(1));
    // Set before the fourth Update so that the re-planned request does not stop at the ground snap
    // and can be placed within that same call.
    FakeRoads().worldReady = true;
    planner().Update(); // 4 s: re-planned 50 m behind the local car, without the deferral
    EXPECT_FALSE(planner().IsRequestDeferred(1));
    // The deferral bit has to go when the request is re-planned, or the new target would be held
    // back near the same car again. The flags fall from 98 to 66, and the other two bits survive.
    EXPECT_EQ(Request(1).flags, uint32_t(UseRouteDirection | OffsetToRightEdge));
    ASSERT_EQ(Teleports().size(), 1u);
    // The local car at x = 100 heads along +x, so 50 m behind it is x = 50. The right edge offset
    // then moves the point from the road's middle to z = 4.
    EXPECT_FLOAT_EQ(Teleports()[0].position.x, 50.0f);
    EXPECT_FLOAT_EQ(Teleports()[0].position.z, 4.0f) << "on the right edge, facing along the route";
    EXPECT_FLOAT_EQ(Teleports()[0].forward.x, 1.0f);
}

TEST_F(ResetPlannerTest, TheDeferralBandRunsFiftyMetresEitherSideOfTheLocalCar)
{
    Racer(0, kCompetitorLocalPlayer);
    Racer(1);
    PlaceCar(0, 0.0f, 0.0f, 0.0f); // heading +z
    // Distance is measured along the local car's heading only. The target 49.9 m behind is also 40
    // m to the side, almost 64 m away in a straight line, and is still deferred. The limit itself
    // is outside the band: exactly 50 m ahead is not held.
    struct Case
    {
        const char* name;
        float targetZ, carZ;
        bool sequence;
        bool deferred;
    } cases[] = {
        {"target 30 m ahead", 30.0f, 500.0f, false, true},
        {"target 49.9 m behind", -49.9f, 500.0f, false, true},
        {"target 50 m ahead", 50.0f, 500.0f, false, false},
        {"the car itself 10 m ahead", 300.0f, 10.0f, false, true},
        {"both far, a sequence playing", 300.0f, 500.0f, true, true},
        {"both far, no sequence", 300.0f, -500.0f, false, false},
    };
    for (const Case& c : cases)
    {
        PlaceCar(1, 3.0f, 0.0f, c.carZ);
        module->uiSystem.feedbackSequenceRunning = c.sequence ? 1 : 0;
        planner().TeleportVehicle(1, {40.0f, 0.0f, c.targetZ, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, false,
                                  DeferNearPlayer);
        EXPECT_EQ(planner().IsDeferredNearPlayer(1), c.deferred) << c.name;
    }
    // A sequence keeps the request held past 3 s.
    module->uiSystem.feedbackSequenceRunning = 1;
    planner().TeleportVehicle(1, {0.0f, 0.0f, 10.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, false, DeferNearPlayer);
    // The elapsed time is written directly to pass the 3 s limit without stepping the clock. The
    // running sequence must win over the timeout.
    planner().requests[1].elapsed = 10.0f;
    EXPECT_TRUE(planner().IsDeferredNearPlayer(1));
    EXPECT_TRUE(Request(1).HasFlags(DeferNearPlayer)) << "not re-planned";
    // Only AI competitors are deferred.
    Racer(2, kCompetitorRemotePlayer, 1);
    // The target lies 10 m ahead of the local car and the flag is set, so an AI competitor would
    // be held here; the remote player is not.
    planner().TeleportVehicle(2, {0.0f, 0.0f, 10.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, false, DeferNearPlayer);
    EXPECT_FALSE(planner().IsRequestDeferred(2));
}

TEST_F(ResetPlannerTest, AnAITargetFarFromTheLocalCarIsPlacedWithoutTheSnap)
{
    Racer(0, kCompetitorLocalPlayer);
    Racer(1);
    PlaceCar(0, 0.0f, 0.0f, 0.0f);
    PlaceCar(1, 0.0f, 0.0f, 50.0f);
    // The target decides, not the car: the AI car stands 50 m from the local one, but the target
    // at 401 m is past the 400 m limit, so the snap is skipped and the height stays at 7.
    planner().TeleportVehicle(1, {0.0f, 7.0f, 401.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, false, 0);
    planner().Update();
    ASSERT_EQ(Teleports().size(), 1u) << "no ground, world not ready, but more than 400 m away";
    EXPECT_EQ(Teleports()[0].position.y, 7.0f);
    // Within 400 m but its 10 m area not loaded: also placed without the snap.
    FakeRoads().areaLoaded = false;
    planner().TeleportVehicle(1, {0.0f, 7.0f, 399.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, false, 0);
    planner().Update();
    ASSERT_EQ(Teleports().size(), 2u);
    // For an AI target the area asked about is only 10 m around the point, not the 200 m minimum
    // used for the local player.
    EXPECT_FLOAT_EQ(FakeRoads().areaQueries.back().second, 10.0f);
    // Within 400 m and loaded: it waits for the ground.
    FakeRoads().areaLoaded = true;
    planner().TeleportVehicle(1, {0.0f, 7.0f, 399.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, false, 0);
    // No ground is found and the world is not ready, so the request stays pending and the count
    // remains at two.
    planner().Update();
    EXPECT_EQ(Teleports().size(), 2u);
}

TEST_F(ResetPlannerTest, CompletionSetsTheResetTimerAndRelocatesOnTheCheckpointRoute)
{
    Racer(0, kCompetitorLocalPlayer);
    Racer(3);
    PlaceCar(0, 0.0f, 0.0f, 0.0f);
    PlaceCar(3, 0.0f, 0.0f, 0.0f);
    FakeRoads().worldReady = true;
    // The tracker, once its route is done, looks for the placed car on it.
    module->raceDistances.State = RoadRouteBase::kDone;
    static int asked = 0;
    // The initialiser of a static runs once per process, so the counter is set back by hand for
    // the case that the test is run more than once.
    asked = 0;
    RaceDistanceWorld::GetLinks().isActive = [](int32_t c)
    {
        // Counts only the questions about competitor 3, the car just placed, so that questions
        // about others cannot make the test pass.
        asked += c == 3 ? 1 : 0;
        return false;
    };
    planner().TeleportVehicle(3, {5.0f, 0.0f, 5.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 30.0f, true, SetResetTimer);
    ManagerCallLog::Clear();
    planner().Update();
    const auto timers =
        CommandsOf<RaceCarCommands::ExtendInvulnerabilityCommand>(*raceCarInbox, RaceCarCommands::kExtendInvulnerability);
    ASSERT_EQ(timers.size(), 1u);
    // SetResetTimer makes completion ask for two seconds of invulnerability for the placed car,
    // next to the placement command itself.
    EXPECT_EQ(timers[0].seconds, 2.0f);
    EXPECT_EQ(timers[0].car, 3);
    EXPECT_EQ(Teleports()[0].speed, 30.0f);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Request(3).trafficWait, 1);
    EXPECT_TRUE(std::find(WorldIds().begin(), WorldIds().end(), uint32_t(kWorldCameraFocus)) == WorldIds().end())
        << "an AI placement leaves the streaming focus alone";
    module->raceDistances.State = RoadRouteBase::kRunningLegs;
    planner().TeleportVehicle(3, {5.0f, 0.0f, 5.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 30.0f, true, 0);
    planner().Update();
    EXPECT_EQ(asked, 1) << "no route yet: not looked for";
    // The links are shared beyond this test, so the counting fake is taken out before it can reach
    // another one.
    RaceDistanceWorld::ResetLinks();
    // The three commands are the first placement, its timer and the second placement, whose
    // request had no SetResetTimer.
    EXPECT_EQ(raceCarInbox->GetCount(), 3) << "no timer without the flag";
}

TEST_F(ResetPlannerTest, ATeleportCrossesATriggerOnlyInTheFrameItIsPlaced)
{
    Racer(0, kCompetitorLocalPlayer);
    PlaceCar(0, 0.0f, 0.0f, 0.0f);
    FakeRoads().worldReady = true;
    FakeRoads().triggerPositions[77] = {50.0f, 0.0f, 10.0f, 1.0f};
    FakeRoads().triggerRadii[77] = 1.0f;
    FakeRoads().triggerPositions[78] = {50.0f, 0.0f, 56.0f, 1.0f};
    FakeRoads().triggerRadii[78] = 5.0f;
    EXPECT_FALSE(planner().HasTeleportCrossedTrigger(77, 0)) << "no teleport yet";
    planner().TeleportVehicle(0, {100.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, false, 0);
    planner().Update();
    // The path runs from (0, 0, 0) to (100, 0, 0): its middle (50, 0, 0), half its length 50.
    EXPECT_TRUE(planner().HasTeleportCrossedTrigger(77, 0));
    // The test is a sphere around the path's middle with half the path's length plus the trigger's
    // radius as reach. Trigger 77 is 10 m off the line with a radius of 1 m and still counts, as
    // 10 is less than 51. Trigger 78 lies at 56 m and needs a radius of 6.
    EXPECT_FALSE(planner().HasTeleportCrossedTrigger(78, 0)) << "56 m from the middle, 55 m of reach";
    FakeRoads().triggerRadii[78] = 6.0f;
    EXPECT_TRUE(planner().HasTeleportCrossedTrigger(78, 0)) << "exactly in reach";
    EXPECT_FALSE(planner().HasTeleportCrossedTrigger(79, 0)) << "no such trigger";
    EXPECT_FALSE(planner().HasTeleportCrossedTrigger(77, 8)) << "no such competitor";
    EXPECT_FALSE(planner().HasTeleportCrossedTrigger(77, -1));
    // The path is still valid here, so the refusal comes from the competitor's active flag alone;
    // the flag is set again before the next Update checks the path's expiry.
    module->competitors.records[0].active = 0;
    EXPECT_FALSE(planner().HasTeleportCrossedTrigger(77, 0)) << "the competitor left";
    module->competitors.records[0].active = 1;
    planner().Update();
    EXPECT_FALSE(planner().HasTeleportCrossedTrigger(77, 0)) << "the next frame";
}

TEST_F(ResetPlannerTest, ClearingARequestReturnsItToItsDefaults)
{
    Racer(1);
    PlaceCar(1, 0.0f, 0.0f, 0.0f);
    // The value 0x7F sets all seven flags listed at the end of this test, and speed, position and
    // direction also differ from their defaults, so a field left out by the clearing would show.
    planner().TeleportVehicle(1, {1.0f, 2.0f, 3.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 50.0f, true, 0x7F);
    planner().requests[1].elapsed = 2.0f;
    planner().ClearResetOnRoad(1);
    const VehicleResetRequest& r = Request(1);
    EXPECT_FALSE(planner().IsRequestPending(1));
    EXPECT_EQ(r.position.x, 0.0f);
    // A cleared request faces +z instead of holding a zero vector, so its direction is still a
    // unit vector.
    EXPECT_EQ(r.direction.z, 1.0f);
    EXPECT_EQ(r.direction.x, 0.0f);
    EXPECT_EQ(r.speed, 0.0f);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.raceCarIndex, -1);
    EXPECT_EQ(r.elapsed, 0.0f);
    EXPECT_EQ(r.snapPending, 0);
    EXPECT_EQ(r.searchPending, 0);
    EXPECT_EQ(r.deferred, 0);
    EXPECT_EQ(r.trafficOption, 0);
    planner().ClearResetOnRoad(9); // outside the table: ignored
    // The bit values are fixed here because callers pass combined numbers: 98, used by the AI
    // step, is 64 + 32 + 2, that is UseRouteDirection, DeferNearPlayer and OffsetToRightEdge.
    EXPECT_EQ(uint32_t(OffsetToLeftEdge), 0x01u);
    EXPECT_EQ(uint32_t(OffsetToRightEdge), 0x02u);
    EXPECT_EQ(uint32_t(SearchClearSpot), 0x04u);
    EXPECT_EQ(uint32_t(NoLoadingScreen), 0x08u);
    EXPECT_EQ(uint32_t(SetResetTimer), 0x10u);
    EXPECT_EQ(uint32_t(DeferNearPlayer), 0x20u);
    EXPECT_EQ(uint32_t(UseRouteDirection), 0x40u);
}

TEST_F(ResetPlannerTest, TheModulesAIStepResetsFlaggedDriversAlongTheRoad)
{
    StraightRoad();
    Racer(0, kCompetitorLocalPlayer);
    PlaceCar(0, 0.0f, 0.0f, 500.0f);
    Competitor& ai = Racer(1);
    ai.aiDriver = 0;
    PlaceCar(1, 45.0f, 0.0f, 1.0f, 90.0f);
    // Update is not called, so only the stored request is checked. The point keeps x = 45, between
    // the nodes at 40 and 60, and moves sideways from z = 1 to the edge at z = 4.
    EXPECT_TRUE(planner().ResetAlongRoad(1, {45.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, false,
                                         AICommands::kResetFlags));
    EXPECT_TRUE(planner().IsRequestPending(1));
    EXPECT_FLOAT_EQ(Request(1).position.x, 45.0f);
    EXPECT_FLOAT_EQ(Request(1).position.z, 4.0f) << "flags 98: the right edge";
    EXPECT_EQ(Request(1).flags, 98u);
}
// Without the test's links the planner's weapon check reads the published weapons manager's live
// weapons: their types and places, at most as many as asked for.
TEST_F(ResetPlannerTest, TheDefaultWeaponLinkReadsTheLiveWeapons)
{
    // Puts the default links back in place of the fixture's fakes; without this the call below
    // would read FakeRoads().weapons and not the manager.
    RoadWorld::ResetLinks();
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    RoadWorld::LiveWeapon out[4];
    ASSERT_NE(l.liveWeapons, nullptr);
    EXPECT_EQ(l.liveWeapons(out, 4), 0u);
    WeaponsManager& w = *module->modes.weaponsManager;
    SpikeStripWeapon strip;
    strip.type = WeaponType::CopSpikeStrip;
    strip.position = {1.5f, 2.0f, -3.0f, 1.0f};
    // An EMP is where it was made (a jammer would follow its owner's car).
    EmpWeapon jammer;
    jammer.type = WeaponType::RacerEMP;
    jammer.position = {40.0f, 0.5f, 6.0f, 1.0f};
    // The manager's list takes the addresses of the two local weapons, so they must stay alive as
    // long as they are counted in liveCount.
    w.live[w.liveCount++] = &strip;
    w.live[w.liveCount++] = &jammer;
    ASSERT_EQ(l.liveWeapons(out, 4), 2u);
    EXPECT_EQ(out[0].type, uint32_t(WeaponType::CopSpikeStrip));
    EXPECT_EQ(out[0].position.z, -3.0f);
    EXPECT_EQ(out[1].type, uint32_t(WeaponType::RacerEMP));
    EXPECT_EQ(out[1].position.x, 40.0f);
    EXPECT_EQ(l.liveWeapons(out, 1), 1u) << "no more than asked for";
    // Takes the two weapons out again before they go out of scope, so that the manager is not left
    // with pointers to dead objects.
    w.liveCount -= 2;
}
} // namespace
