/*
 * Runs a fully initialised game application and checks the functions that its modules plug into
 * one another, with the AI module at the centre. The tests write state straight into the owning
 * module, such as game logic, traffic, the vehicle world or the race cars, and then read it back
 * through the link, so a link wired to the wrong place or the wrong index shows up as a wrong
 * value. Several tests point live modules at local storage or a local road graph. Those pointers
 * are put back or cleared before the locals go out of scope.
 */
#include "app/application/ai_links.h"

#include <gtest/gtest.h>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"
#include "app/application/game_application.h"
#include "app/application/game_application_test_support.h"
#include "core/memory/linear_arena.h"
#include "flow/global_load_all_flag.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/pursuit/player_status_manager.h"
#include "gamelogic/roads/chevron_manager.h"
#include "vehicle/physics_object_classes.h"

#include <memory>
#include <vector>

namespace ai_links_test
{
using KoMathVPU::Vector4;

// One long sequence over shared state: later blocks rely on competitor 3 as it is set up at the
// top, so a changed field has to be restored before the next block reads it.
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
    // Competitor 3, car 5, AI driver 2 and AI record 4 are all different numbers, so a link that
    // takes one index for another gives a wrong answer further down.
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
    app->gameLogic.nitrous.records[3].boostHeld = 1;
    app->gameLogic.nitrous.records[3].amount = 55.0f;
    EXPECT_TRUE(ai.links.isBoosting(3));
    EXPECT_EQ(ai.links.getNitrous(3), 55.0f);
    EXPECT_TRUE(ai.links.canStartBoost(3));
    EXPECT_FALSE(ai.links.canStartBoost(2)) << "no reserve";
    // boostHeld stays 1 here, so the refusal that follows comes from the empty reserve alone.
    app->gameLogic.nitrous.records[3].amount = 0.0f;
    EXPECT_FALSE(ai.links.canStartBoost(3));
    EXPECT_FALSE(ai.links.canStartBoost(8));
    app->gameLogic.nitrous.records[3].amount = 55.0f;

    // Weapon readiness from the status table: one held, or a full charge.
    PlayerStatusManager& status = *app->gameLogic.modes.playerStatusManager;
    // The first index is the competitor, the second the weapon type. Competitor 3 is ready with
    // type 4 through a count of 1 and with type 2 through a charge of 1.0, while 0.99 for type 9
    // is not rounded up.
    status.weaponCount[3][4] = 1;
    status.rechargeLevel[3][2] = 1.0f;
    status.rechargeLevel[3][9] = 0.99f;
    status.weaponCount[5][6] = 2;
    EXPECT_TRUE(ai.links.isWeaponReady(3, 4));
    EXPECT_TRUE(ai.links.isWeaponReady(3, 2));
    EXPECT_FALSE(ai.links.isWeaponReady(3, 9)) << "not fully charged";
    EXPECT_FALSE(ai.links.isWeaponReady(3, 6)) << "another competitor's";
    EXPECT_TRUE(ai.links.isWeaponReady(5, 6));
    EXPECT_FALSE(ai.links.isWeaponReady(8, 4));
    status.weaponCount[3][4] = 0;
    EXPECT_FALSE(ai.links.isWeaponReady(3, 4)) << "used up";
    status.rechargeLevel[3][2] = 0.0f;
    status.rechargeLevel[3][9] = 0.0f;
    status.weaponCount[5][6] = 0;

    // The weapons manager's live weapons are the weapon objects.
    WeaponsManager& weapons = *app->gameLogic.modes.weaponsManager;
    // The weapon is constructed in storage that the manager hands out, so nothing here deletes it;
    // RemoveAllWeapons below takes it off the live list.
    auto* w = new (weapons.TakeSlot(4)) SpikeStripWeapon();
    w->type = 4;
    w->owner = 6;
    w->position = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    // A strip lies where its entity is.
    w->transform.rows[3] = w->position;
    // The weapon is entered by hand: the pointer goes in at the old liveCount and the count then
    // rises to 1, which is the number the link reports next.
    weapons.live[weapons.liveCount++] = w;
    ASSERT_EQ(ai.links.getWeaponObjectCount(), 1u);
    AIWeaponObjectView object{};
    ASSERT_TRUE(ai.links.getWeaponObject(0, object));
    EXPECT_EQ(object.type, 4u);
    EXPECT_EQ(object.placed, 1u);
    EXPECT_EQ(object.position.z, 3.0f);
    EXPECT_FALSE(ai.links.getWeaponObject(1, object));
    AIWeaponObjectView found{};
    // Starts at 9 so that reading 0 afterwards proves the call wrote the flag.
    uint8_t flag = 9;
    ASSERT_TRUE(ai.links.findWeaponByType(4, found, flag));
    EXPECT_EQ(found.position.y, 2.0f);
    EXPECT_EQ(flag, 0u);
    EXPECT_FALSE(ai.links.findWeaponByType(9, found, flag));
    // The arguments are owner, then type. The two refusals below each change one of them, so both
    // have to match.
    EXPECT_TRUE(ai.links.isWeaponActive(6, 4)) << "its owner's";
    EXPECT_FALSE(ai.links.isWeaponActive(3, 4));
    EXPECT_FALSE(ai.links.isWeaponActive(6, 2));
    // Competitor 3 is the one being counted: marking it eliminated takes the count from 1 to 0,
    // and undoing that lets the later checks go on with it.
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
    EXPECT_FALSE(ai.links.isWeaponActive(6, 4)) << "removed";

    // Traffic's alive set.
    EXPECT_EQ(ai.links.getTrafficActiveSet(), app->traffic.system.alive.words);
    AITrafficView vehicle{};
    // Row 3 of the world matrix is the position and row 2 the forward direction. The velocity
    // comes from the entity, and the model size is the x of its bounding radius, 2.5 here.
    app->traffic.system.worldMatrices[7].rows[3] = Vector4{9.0f, 0.0f, -9.0f, 1.0f};
    app->traffic.system.worldMatrices[7].rows[2] = Vector4{0.6f, 0.0f, -0.8f, 0.0f};
    app->traffic.system.entities[7].velocity = Vector4{3.0f, 0.0f, -4.0f, 0.0f};
    app->traffic.system.entities[7].boundingRadius = Vector4{2.5f, 1.0f, 1.0f, 1.0f};
    ASSERT_TRUE(ai.links.getTrafficVehicle(7, vehicle));
    EXPECT_EQ(vehicle.position.x, 9.0f);
    EXPECT_EQ(vehicle.position.z, -9.0f);
    EXPECT_EQ(vehicle.forward.x, 0.6f);
    EXPECT_EQ(vehicle.forward.z, -0.8f);
    EXPECT_EQ(vehicle.velocity.z, -4.0f);
    EXPECT_EQ(vehicle.modelSize, 2.5f);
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
    // The pose is asked for by competitor: 3 leads through its aiDriver to controller 2. The
    // controller has to be active and also have a request pending, and the two conditions are met
    // one at a time to show that neither is enough.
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
    record.route.result = RoutePath::kFound;
    record.route.currentNode = 1;
    record.route.goalNode = 3;
    record.route.count = 0;
    Vector4 point{};
    EXPECT_FALSE(app->vehicleWorld.damageManager.getDriverRoutePoint(5, point));
    // On a road that bends off to the right of +z the point is the way the route leaves node 1.
    ai_test::Graph graph;
    // Node 1 is at x 0 and node 2 at x 10. That leg runs at 45 degrees, so the expected unit
    // direction has x and z both equal to 1/sqrt(2), or 0.7071068.
    const float xs[] = {0.0f, 0.0f, 10.0f, 20.0f, 30.0f};
    graph.Chain(xs, 5);
    ai.planner.Bind(graph.handle);
    ASSERT_TRUE(app->vehicleWorld.damageManager.getDriverRoutePoint(5, point));
    EXPECT_NEAR(point.x, 0.7071068f, 1e-5f);
    EXPECT_NEAR(point.z, 0.7071068f, 1e-5f);
    // The last component repeats x, so the result must not be read as a position with a w of 1.
    EXPECT_EQ(point.w, point.x);
    EXPECT_FALSE(app->vehicleWorld.damageManager.getDriverRoutePoint(4, point)) << "no competitor drives car 4";
    // With -1 the competitor has no AI record, and the lookup fails although the car and the graph
    // are still valid. The 4 is put back because the record checks that follow expect it.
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
    // Progress is the share of the race already covered: (2000 - 500) / 2000 = 0.75. Until
    // runState is kRunning both reads give 0, even though the numbers are already in place.
    race.raceLength = 2000.0f;
    race.distanceToTarget[3] = 500.0f;
    EXPECT_EQ(ai.links.getRaceLength(), 0.0f);
    EXPECT_EQ(ai.links.getRaceProgress(3), 0.0f);
    race.runState = GameMode::kRunning;
    EXPECT_EQ(ai.links.getRaceLength(), 2000.0f);
    EXPECT_FLOAT_EQ(ai.links.getRaceProgress(3), 0.75f);
    EXPECT_EQ(ai.links.getRaceProgress(2), 0.0f) << "no distance known";
    // A distance longer than the race would give (2000 - 2500) / 2000 = -0.25; the link answers 0
    // instead of a negative progress.
    race.distanceToTarget[3] = 2500.0f;
    EXPECT_EQ(ai.links.getRaceProgress(3), 0.0f);
    // Kind 0 covers both a cop and an inactive competitor, so it does not tell the two apart; an
    // active racer is 1.
    EXPECT_EQ(ai.links.getCompetitorKind(3), 0) << "a cop";
    c.isCop = 0;
    EXPECT_EQ(ai.links.getCompetitorKind(3), 1);
    EXPECT_EQ(ai.links.getCompetitorKind(2), 0) << "not active";
    race = GameMode();
    c.isCop = 1;
    // The planner is still bound to the local graph, which dies with this scope, so the handle is
    // cleared before the application can use it again.
    ai.planner.aiData = DovResource::THandle();
}

// The points come out in a fixed order: the vehicle table's, the race car table's, then the world
// impact. A caller with a small buffer therefore loses the impact first.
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
    // The lists and the analyser are live members of the application and are about to point at
    // local memory, so whole copies are kept and written back at the end.
    const VehicleContactLists saved = lists;
    const CollisionAnalyzer savedAnalyser = world.collisionAnalyzer;
    auto simulation = std::make_unique<VehicleSimWorld>();
    VehicleSimWorld& sim = *simulation;
    // Takes every race car out of the entries first, so that the two slots set next are the only
    // ones that map a car to an entry.
    for (int32_t& slot : sim.raceCarSlots)
        slot = -1;
    sim.raceCarSlots[5] = 3;
    sim.raceCarSlots[2] = 4;
    std::vector<uint8_t> memory(1u << 20);
    // Both contact tables are carved out of this arena, so the byte vector behind it has to
    // outlive their use.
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
    // Neither id in this record belongs to a race car, so its point (9, 9) must not be reported.
    // That is why three points are expected below and not four.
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
    // Bit n of the mask says that impact entry n holds a contact, with n the car index: bit 5 goes
    // with impacts[5].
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
    // impacts[5] still holds its point; clearing the bit is enough to drop it.
    world.collisionAnalyzer.carWorldMask = 0;
    EXPECT_EQ(ai.links.getCarContactPoints(5, points, 4), 2u) << "no impact this frame";

    lists = saved;
    world.collisionAnalyzer = savedAnalyser;
}

TEST_F(GameApplicationTest, ACarsVehicleGivesItsSignedSpeedAndWhetherItTouchedTheWorld)
{
    Initialise();
    AIModule& ai = app->ai;
    VehicleSimWorld& sim = app->vehicleWorld.simWorld;
    // The entry table is swapped for a local array below, so the pointer, the car's slot and the
    // contact mask are saved for restoring at the end.
    VehicleEntry* const savedEntries = sim.entries;
    const int32_t savedSlot = sim.raceCarSlots[5];
    const uint64_t savedMask = app->vehicleWorld.collisionAnalyzer.carWorldMask;
    VehicleEntry entries[VehicleSimWorld::kEntryCount] = {};
    sim.entries = entries;
    auto car = std::make_unique<RaceCarPhysicsObject>();
    car->signedSpeedMph = Vector4{-12.5f, 0.0f, 0.0f, 0.0f};
    // The link goes from car 5 through its slot to entry 7, and from there to the physics object,
    // whose signed speed is read from the x component.
    entries[7] = {1, VehicleSimWorld::kKindRaceCar, car.get()};
    sim.raceCarSlots[5] = 7;

    AIVehicleView view{};
    ASSERT_TRUE(ai.links.getCarVehicle(5, view));
    EXPECT_EQ(view.value, -12.5f) << "reversing keeps its sign here";
    EXPECT_EQ(view.inContactSet, 0u);
    // The bit is that of the car index, 5, not of the entry it stands in, 7.
    app->vehicleWorld.collisionAnalyzer.carWorldMask = 1u << 5;
    ASSERT_TRUE(ai.links.getCarVehicle(5, view));
    EXPECT_EQ(view.inContactSet, 1u);
    // The slot and the object pointer are still set, but an entry that is not in use counts as no
    // vehicle.
    entries[7].inUse = 0;
    EXPECT_FALSE(ai.links.getCarVehicle(5, view));

    sim.raceCarSlots[5] = savedSlot;
    sim.entries = savedEntries;
    app->vehicleWorld.collisionAnalyzer.carWorldMask = savedMask;
}

TEST_F(GameApplicationTest, TheRaceRouteChoicesAreTheChevronsFencedJunctions)
{
    Initialise();
    AIModule& ai = app->ai;
    ASSERT_NE(ai.links.getRaceRouteChoices, nullptr);
    RouteTable::Choice out[4] = {};
    EXPECT_EQ(ai.links.getRaceRouteChoices(out, 4), 0u) << "no challenge route";

    JunctionOverrideTable& table = app->gameLogic.chevrons.overrides;
    // The first argument becomes the choice's node and the third its slot; the middle one does not
    // appear in the result. Choices keep the order of appending, so node 41 comes before node 9,
    // and the skipped 230 leaves no gap.
    ASSERT_TRUE(table.Append(17, 0, 2));
    ASSERT_TRUE(table.Append(230, 1, -1)); // no link after it: not a choice
    ASSERT_TRUE(table.Append(41, 2, 1));
    ASSERT_TRUE(table.Append(9, 1, 0));
    ASSERT_EQ(ai.links.getRaceRouteChoices(out, 4), 3u);
    EXPECT_EQ(out[0].node, 17u);
    EXPECT_EQ(out[0].slot, 2u);
    EXPECT_EQ(out[1].node, 41u);
    EXPECT_EQ(out[1].slot, 1u);
    EXPECT_EQ(out[2].node, 9u);
    EXPECT_EQ(out[2].slot, 0u);
    RouteTable::Choice two[2] = {};
    ASSERT_EQ(ai.links.getRaceRouteChoices(two, 2), 2u) << "no more than asked for";
    EXPECT_EQ(two[1].node, 41u);
    // A null output gives 0 even though three choices are waiting and room for four is claimed.
    EXPECT_EQ(ai.links.getRaceRouteChoices(nullptr, 4), 0u);
    table.Clear();
}

// A road along z (nodes 0..5, a junction at node 3, z = 30) with a side road leaving it 45
// degrees to the right (nodes 6..9).
struct SideRoadGraph
{
    SideRoadGraph()
    {
        using Node = ai_test::Graph::RoadNode;
        using Road = ai_test::Graph::Road;
        const Node nodes[] = {{0, 0, 0, 0},  {0, 0, 10, 0}, {0, 0, 20, 0}, {0, 0, 30, 0},  {0, 0, 40, 0},
                              {0, 0, 50, 0}, {7, 0, 37, 0}, {14, 0, 44, 0}, {21, 0, 51, 0}, {28, 0, 58, 0}};
        // The path test counts on the link order at node 3: link 0 leads to node 2, link 1 to node
        // 4 and link 2 to the side road at node 6.
        const Road roads[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {3, 6}, {6, 7}, {7, 8}, {8, 9}};
        data = graph.Roads(nodes, 10, roads, 9);
    }
    ai_test::Graph graph;
    // Comes from the graph member, so this struct has to stay alive while anything is bound to the
    // pointer.
    AIData* data = nullptr;
};

TEST_F(GameApplicationTest, TheHelicopterPathFollowsTheChallengeRouteThroughItsJunctions)
{
    Initialise();
    HelicopterLinks& links = HelicopterWorld::GetLinks();
    ASSERT_NE(links.seedPath, nullptr);
    AIPath path{};
    path.count = 5;
    // Starts just past node 0 and looks along +z, so on the straight road point i of the path is
    // node i.
    const Vector4 start{0.0f, 0.0f, 1.0f, 1.0f}, alongZ{0.0f, 0.0f, 1.0f, 0.0f};
    links.seedPath(path, start, alongZ);
    EXPECT_EQ(path.count, 0) << "no road graph: the path is cleared and stays empty";

    SideRoadGraph roads;
    app->ai.boundData = roads.data;
    links.seedPath(path, start, alongZ);
    ASSERT_GE(path.count, 6);
    EXPECT_EQ(path.points[3].node, 3);
    EXPECT_EQ(path.points[4].node, 4) << "unfenced: straight on";
    EXPECT_EQ(path.points[5].node, 5);

    // The junction's links are 2, 4 and 6 in that order: the route goes on by the third.
    JunctionOverrideTable& table = app->gameLogic.chevrons.overrides;
    // At node 3 the route takes link 2. Points 4 to 7 are then nodes 6 to 9, which is why at least
    // eight points are expected.
    ASSERT_TRUE(table.Append(3, 0, 2));
    links.seedPath(path, start, alongZ);
    ASSERT_GE(path.count, 8);
    EXPECT_EQ(path.points[3].node, 3);
    EXPECT_EQ(path.points[4].node, 6);
    EXPECT_EQ(path.points[7].node, 9);
    // The path is finished: its points carry their tangents.
    EXPECT_GT(path.points[4].tangentX, 0.0f);

    // A second seeding starts again from the new position rather than keeping the old path.
    links.seedPath(path, Vector4{21.0f, 0.0f, 51.0f, 1.0f}, Vector4{0.7071068f, 0.0f, 0.7071068f, 0.0f});
    ASSERT_GE(path.count, 2);
    EXPECT_EQ(path.points[0].node, 8);
    EXPECT_EQ(path.points[1].node, 9);
    table.Clear();
    // The road graph is a local, so the AI module must let go of its data before the scope ends.
    app->ai.boundData = nullptr;
}
} // namespace ai_links_test
