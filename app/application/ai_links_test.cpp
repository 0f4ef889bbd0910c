#include "app/application/ai_links.h"

#include <gtest/gtest.h>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"
#include "app/application/game_application.h"
#include "app/application/game_application_test_support.h"
#include "core/memory/linear_arena.h"
#include "flow/global_load_all_flag.h"

#include <memory>
#include <vector>

namespace ai_links_test
{
using KoMathVPU::Vector4;

TEST_F(GameApplicationTest, TheAIModuleWaitsForLoadAllAndReadsTheOtherModulesThroughItsLinks)
{
    Initialise();
    AIModule& ai = app->ai;
    EXPECT_EQ(ai.resourcesMayLoad, &GlobalLoadAllFlag);
    EXPECT_EQ(ai.links.worldAIData, &app->world.pools.components.controllerContext.aiData);
    ASSERT_NE(app->raceCar.links.getDriverPose, nullptr);
    ASSERT_NE(app->vehicleWorld.damageManager.getDriverRoutePoint, nullptr);

    // Game logic's competitors.
    CompetitorsManager& competitors = app->gameLogic.competitors;
    Competitor& c = competitors.records[3];
    c.active = 1;
    c.car = 5;
    c.isCop = 1;
    c.aiDriver = 2;
    c.aiRecordId = 4;
    competitors.localIndex = 3;
    EXPECT_TRUE(ai.links.isCompetitorActive(3));
    EXPECT_FALSE(ai.links.isCompetitorActive(2));
    EXPECT_FALSE(ai.links.isCompetitorActive(8));
    EXPECT_EQ(ai.links.getCompetitorRaceCar(3), 5);
    EXPECT_EQ(ai.links.getCompetitorRaceCar(2), -1);
    EXPECT_EQ(ai.links.getLocalPlayerCompetitor(), 3);
    EXPECT_TRUE(ai.links.isCop(3));
    EXPECT_FALSE(ai.links.isCop(1));
    ASSERT_NE(app->gameLogic.modes.playerStatusManager, nullptr);
    ASSERT_NE(app->gameLogic.modes.bustingManager, nullptr);
    ASSERT_NE(app->gameLogic.modes.weaponsManager, nullptr);
    app->gameLogic.modes.playerStatusManager->SetHitByEMP(3, true);
    EXPECT_TRUE(ai.links.isHitByEmp(3));
    EXPECT_FALSE(ai.links.isHitByEmp(4));
    EXPECT_FALSE(ai.links.isCarUsable(3)) << "no race car is loaded";
    EXPECT_FALSE(ai.links.isInHardStop(3));
    app->gameLogic.modes.bustingManager->hardStops[3].inProgress = 1;
    EXPECT_TRUE(ai.links.isInHardStop(3));
    app->gameLogic.nitrous.boosting[3] = 1;
    app->gameLogic.nitrous.amount[3] = 55.0f;
    EXPECT_TRUE(ai.links.isBoosting(3));
    EXPECT_EQ(ai.links.getNitrous(3), 55.0f);

    // The weapons manager's live weapons are the weapon objects.
    WeaponsManager& weapons = *app->gameLogic.modes.weaponsManager;
    auto* w = new (weapons.TakeSlot(4)) SpikeStripWeapon();
    w->type = 4;
    w->position = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    // A strip lies where its entity is.
    w->transform.rows[3] = w->position;
    weapons.live[weapons.liveCount++] = w;
    ASSERT_EQ(ai.links.getWeaponObjectCount(), 1u);
    AIWeaponObjectView object{};
    ASSERT_TRUE(ai.links.getWeaponObject(0, object));
    EXPECT_EQ(object.type, 4u);
    EXPECT_EQ(object.placed, 1u);
    EXPECT_EQ(object.position.z, 3.0f);
    EXPECT_FALSE(ai.links.getWeaponObject(1, object));
    AIWeaponObjectView found{};
    uint8_t flag = 9;
    ASSERT_TRUE(ai.links.findWeaponByType(4, found, flag));
    EXPECT_EQ(found.position.y, 2.0f);
    EXPECT_EQ(flag, 0u);
    EXPECT_FALSE(ai.links.findWeaponByType(9, found, flag));
    EXPECT_EQ(ai.links.getStatusCount(), 1);
    app->gameLogic.modes.playerStatusManager->SetEliminated(3, true);
    EXPECT_EQ(ai.links.getStatusCount(), 0);
    app->gameLogic.modes.playerStatusManager->SetEliminated(3, false);
    EXPECT_EQ(ai.links.getGameClockUs(), uint64_t(app->system.GetGameClock()->timeUs));
    EXPECT_EQ(ai.links.countLiveWeapons(4), 1u);
    EXPECT_EQ(ai.links.countLiveWeapons(1), 0u);
    weapons.RemoveAllWeapons();
    EXPECT_EQ(ai.links.countLiveWeapons(4), 0u) << "only live ones";
    EXPECT_EQ(ai.links.getWeaponObjectCount(), 0u);

    // Traffic's alive set.
    EXPECT_EQ(ai.links.getTrafficActiveSet(), app->traffic.system.alive.words);
    AITrafficView vehicle{};
    app->traffic.system.worldMatrices[7].rows[3] = Vector4{9.0f, 0.0f, -9.0f, 1.0f};
    ASSERT_TRUE(ai.links.getTrafficVehicle(7, vehicle));
    EXPECT_EQ(vehicle.position.z, -9.0f);
    EXPECT_FALSE(ai.links.getTrafficVehicle(409, vehicle));

    // No car is active: the race car and vehicle reads answer no.
    AIRaceCarView car{};
    EXPECT_FALSE(ai.links.getRaceCar(5, car));
    EXPECT_FALSE(ai.links.getRaceCar(-1, car));
    AIVehicleView body{};
    EXPECT_FALSE(ai.links.getCarVehicle(5, body));
    EXPECT_FALSE(ai.links.getCarVehicle(8, body));

    // The race cars place the car where the competitor's controller asks, only while it asks.
    Vector4 direction{}, position{};
    float speed = 0.0f;
    EXPECT_FALSE(app->raceCar.links.getDriverPose(3, direction, speed, position)) << "no active controller";
    AIController& controller = ai.controllers[2];
    controller.active = 1;
    EXPECT_FALSE(app->raceCar.links.getDriverPose(3, direction, speed, position)) << "no request";
    controller.repositionRequested = 1;
    controller.repositionPosition = Vector4{4.0f, 5.0f, 6.0f, 0.0f};
    controller.repositionDirection = Vector4{0.0f, 0.0f, -1.0f, 0.0f};
    controller.repositionSpeed = 12.0f;
    ASSERT_TRUE(app->raceCar.links.getDriverPose(3, direction, speed, position));
    EXPECT_EQ(position.y, 5.0f);
    EXPECT_EQ(direction.z, -1.0f);
    EXPECT_EQ(speed, 12.0f);
    EXPECT_FALSE(app->raceCar.links.getDriverPose(2, direction, speed, position)) << "an inactive competitor";

    // The weapon-hit steering reads the car's competitor's route record: no graph, no point.
    AIDriverRecord& record = ai.planner.records[4];
    record.active = 1;
    record.hasTarget = 1;
    record.route.result = AIRoute::kFound;
    record.route.currentNode = 1;
    record.route.goalNode = 3;
    record.route.count = 0;
    Vector4 point{};
    EXPECT_FALSE(app->vehicleWorld.damageManager.getDriverRoutePoint(5, point));
    // On a road that bends off to the right of +z the point is the way the route leaves node 1.
    ai_test::Graph graph;
    const float xs[] = {0.0f, 0.0f, 10.0f, 20.0f, 30.0f};
    graph.Chain(xs, 5);
    ai.planner.Bind(graph.handle);
    ASSERT_TRUE(app->vehicleWorld.damageManager.getDriverRoutePoint(5, point));
    EXPECT_NEAR(point.x, 0.7071068f, 1e-5f);
    EXPECT_NEAR(point.z, 0.7071068f, 1e-5f);
    EXPECT_EQ(point.w, point.x);
    EXPECT_FALSE(app->vehicleWorld.damageManager.getDriverRoutePoint(4, point)) << "no competitor drives car 4";
    c.aiRecordId = -1;
    EXPECT_FALSE(app->vehicleWorld.damageManager.getDriverRoutePoint(5, point));
    c.aiRecordId = 4;

    // The record game logic keeps and the car touching a competitor's.
    EXPECT_EQ(ai.links.getCompetitorRecord(3), 4);
    EXPECT_EQ(ai.links.getCompetitorRecord(2), -1);
    EXPECT_EQ(ai.GetCompetitorRecord(3), &record);
    EXPECT_EQ(ai.links.findCarInContact(5), -1);

    // The race tracker's length and progress, only while a race runs; the kind of a racer.
    GameMode& race = app->gameLogic.raceTracker;
    race.raceLength = 2000.0f;
    race.distanceToTarget[3] = 500.0f;
    EXPECT_EQ(ai.links.getRaceLength(), 0.0f);
    EXPECT_EQ(ai.links.getRaceProgress(3), 0.0f);
    race.runState = GameMode::kRunning;
    EXPECT_EQ(ai.links.getRaceLength(), 2000.0f);
    EXPECT_FLOAT_EQ(ai.links.getRaceProgress(3), 0.75f);
    EXPECT_EQ(ai.links.getRaceProgress(2), 0.0f) << "no distance known";
    race.distanceToTarget[3] = 2500.0f;
    EXPECT_EQ(ai.links.getRaceProgress(3), 0.0f);
    EXPECT_EQ(ai.links.getCompetitorKind(3), 0) << "a cop";
    c.isCop = 0;
    EXPECT_EQ(ai.links.getCompetitorKind(3), 1);
    EXPECT_EQ(ai.links.getCompetitorKind(2), 0) << "not active";
    race = GameMode();
    c.isCop = 1;
    ai.planner.aiData = DovResource::THandle();
}

TEST_F(GameApplicationTest, ACarsContactPointsComeFromItsRecordsWithRaceCarsThenItsImpact)
{
    Initialise();
    AIModule& ai = app->ai;
    VehicleWorldModule& world = app->vehicleWorld;
    ASSERT_NE(ai.links.getCarContactPoints, nullptr);
    Vector4 points[4];
    for (int32_t car : {5, -1, 8})
        EXPECT_EQ(ai.links.getCarContactPoints(car, points, 4), 0u) << car;

    // Car 5 stands in entry 3 of the vehicle world; entry 4 holds race car 2, entry 6 no race car.
    VehicleContactLists& lists = world.contactLists;
    const VehicleContactLists saved = lists;
    const CollisionAnalyzer savedAnalyser = world.collisionAnalyzer;
    auto simulation = std::make_unique<VehicleSimWorld>();
    VehicleSimWorld& sim = *simulation;
    for (int32_t& slot : sim.raceCarSlots)
        slot = -1;
    sim.raceCarSlots[5] = 3;
    sim.raceCarSlots[2] = 4;
    std::vector<uint8_t> memory(1u << 20);
    LinearArena arena;
    arena.Init(memory.data(), uint32_t(memory.size()));
    lists = VehicleContactLists();
    lists.simWorld = &sim;
    ASSERT_TRUE(lists.vehicleTable.Allocate(arena, 16, VehicleContactLists::kEntries));
    ASSERT_TRUE(lists.raceCarTable.Allocate(arena, 16, VehicleContactLists::kEntries));
    RaceCarModule& cars = app->raceCar;
    cars.cars[2].SetActive();
    VehicleContactRecord* withCar = lists.vehicleTable.AddPair(3, 4);
    ASSERT_NE(withCar, nullptr);
    withCar->ownEntityId = 12345; // not a race car's id
    withCar->otherEntityId = cars.CarIndexToEntityId(2);
    withCar->ownPoints = {1.0f, 0.0f, 2.0f, 1.0f};
    VehicleContactRecord* withTraffic = lists.vehicleTable.AddPair(3, 6);
    ASSERT_NE(withTraffic, nullptr);
    withTraffic->ownEntityId = 12345;
    withTraffic->otherEntityId = 54321;
    withTraffic->ownPoints = {9.0f, 0.0f, 9.0f, 1.0f};
    RaceCarContactRecord* extended = lists.raceCarTable.AddPair(3, 4);
    ASSERT_NE(extended, nullptr);
    extended->contact.ownPoints = {3.0f, 0.0f, 4.0f, 1.0f};
    WorldContactRecord impacts[8] = {};
    impacts[5].point = {5.0f, 0.0f, 6.0f, 1.0f};
    world.collisionAnalyzer.carWorldContacts = impacts;
    world.collisionAnalyzer.carWorldMask = 1u << 5;

    ASSERT_EQ(ai.links.getCarContactPoints(5, points, 4), 3u);
    EXPECT_EQ(points[0].x, 1.0f);
    EXPECT_EQ(points[0].z, 2.0f);
    EXPECT_EQ(points[1].x, 3.0f);
    EXPECT_EQ(points[1].z, 4.0f);
    EXPECT_EQ(points[2].x, 5.0f);
    EXPECT_EQ(points[2].z, 6.0f);
    ASSERT_EQ(ai.links.getCarContactPoints(5, points, 2), 2u) << "no more than asked for";
    EXPECT_EQ(points[1].x, 3.0f);
    EXPECT_EQ(ai.links.getCarContactPoints(5, points, 0), 0u);
    world.collisionAnalyzer.carWorldMask = 0;
    EXPECT_EQ(ai.links.getCarContactPoints(5, points, 4), 2u) << "no impact this frame";

    lists = saved;
    world.collisionAnalyzer = savedAnalyser;
}
} // namespace ai_links_test
