/*
 * Checks the default links against modules filled by hand, and the RoleWorld wrapper functions
 * against a table that is empty or partly filled. The first four tests call the table's entries
 * directly; the last one goes through the wrappers. The link table and the module directory are
 * both reached through global getters, so a change made in one test would be seen by the next. The
 * fixture therefore resets the table around each test, and tests that publish their own vehicle,
 * traffic or AI module put the former slot value back at the end.
 */
#include "gamelogic/pursuit/role_world.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"
#include "gamelogic/pursuit/pursuit_test_world.h"
#include "traffic/traffic_module.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"

namespace role_world_test
{
class RoleWorldDefaultsTest : public pursuit_test::PursuitWorldTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the default links stand at the start of the test even if
        // the base puts in links of its own.
        PursuitWorldTest::SetUp();
        RoleWorld::ResetLinks();
    }
    void TearDown() override
    {
        // The last test leaves an emptied or faked table behind; without this reset it would reach
        // whatever runs next.
        RoleWorld::ResetLinks();
        PursuitWorldTest::TearDown();
    }
};

// The roles place cars through the module's reset planner and ask it what is still pending.
TEST_F(RoleWorldDefaultsTest, PlacementsGoToTheResetPlanner)
{
    Racer(2, kCompetitorAI);
    const RoleWorld::Links& l = RoleWorld::GetLinks();
    EXPECT_FALSE(l.isResetPending(2));
    l.teleportVehicle(2, {12.0f, 1.0f, -30.0f, 1.0f}, {0.0f, 0.0f, -1.0f, 0.0f}, 14.5f, 1, 0);
    const VehicleResetRequest& r = module->roadResets.requests[2];
    EXPECT_EQ(r.position.x, 12.0f);
    EXPECT_EQ(r.position.z, -30.0f);
    EXPECT_EQ(r.direction.z, -1.0f);
    EXPECT_EQ(r.speed, 14.5f);
    EXPECT_EQ(r.trafficOption, 1u);
    EXPECT_TRUE(l.isResetPending(2));
    EXPECT_FALSE(l.isResetPending(3)) << "another competitor's";
    // The request is cleared on the planner itself, not through a link, so the next answer shows
    // that the link reads the planner's present state and does not remember the teleport.
    module->roadResets.ClearResetOnRoad(2);
    EXPECT_FALSE(l.isResetPending(2));
    // Without a current game mode nobody has a place in the results.
    EXPECT_EQ(l.getFinishPosition(2), -1);
}

TEST_F(RoleWorldDefaultsTest, NothingIsAskedOfAModuleThatIsNotPublished)
{
    // Only the directory slot is emptied; the fixture's module object lives on. The links have to
    // look the module up there to notice that it is gone.
    GetModuleDirectory().SetHandleSlot(HandleSlot::GameLogic, nullptr);
    const RoleWorld::Links& l = RoleWorld::GetLinks();
    EXPECT_FALSE(l.isResetPending(2));
    l.teleportVehicle(2, {12.0f, 1.0f, -30.0f, 1.0f}, {0.0f, 0.0f, -1.0f, 0.0f}, 14.5f, 1, 0);
    // The module can still be inspected directly: an x of 12 here would mean the teleport reached
    // it without the directory.
    EXPECT_EQ(module->roadResets.requests[2].position.x, 0.0f);
    EXPECT_EQ(l.getFinishPosition(2), -1);
    EXPECT_EQ(l.getWeaponLifetime(1, 0), 0.0f);
    // A known distance is stored first, so the float maximum below can only come from the missing
    // module and not from an unknown distance.
    module->raceDistances.remaining[2] = 40.0f;
    EXPECT_EQ(l.getDistanceToFinish(2), FLT_MAX);
    EXPECT_FALSE(l.isCarCrashed(2));
    EXPECT_FALSE(l.isCarDisabled(2));
    EXPECT_FALSE(l.isTrafficTouched(2, 7));
}

// The distance to the finish is the race-distance tracker's; the wreck and the disable flags are
// the published vehicle world's, of the car's vehicle; a hit traffic vehicle is the published
// traffic module's mark, posted through its inbox.
TEST_F(RoleWorldDefaultsTest, TheDistanceTheCarFlagsAndTheHitTrafficAreTheModulesOwn)
{
    const RoleWorld::Links& l = RoleWorld::GetLinks();
    module->raceDistances.remaining[5] = 321.5f;
    EXPECT_EQ(l.getDistanceToFinish(5), 321.5f);
    EXPECT_EQ(l.getDistanceToFinish(4), FLT_MAX);

    ModuleDirectory& d = GetModuleDirectory();
    void* savedVehicles = d.GetHandleSlot(HandleSlot::VehicleWorld);
    void* savedTraffic = d.GetHandleSlot(HandleSlot::Traffic);
    auto vehicles = std::make_unique<VehicleWorldModule>();
    VehicleEntry entries[VehicleSimWorld::kEntryCount] = {};
    vehicles->simWorld.entries = entries;
    // A slot of -1 means the race car has no vehicle. Only car 1 gets one below, which leaves car
    // 2 as the case without a vehicle.
    for (int32_t& slot : vehicles->simWorld.raceCarSlots)
        slot = -1;
    auto car = std::make_unique<RaceCarPhysicsObject>();
    entries[6] = {1, VehicleSimWorld::kKindRaceCar, car.get()};
    // The lookup runs from car 1 to slot value 6 to entry 6 to the car object. As the two numbers
    // differ, a link that used the car number as the entry index would miss the car.
    vehicles->simWorld.raceCarSlots[1] = 6;
    ModuleHandle vehiclesHandle(vehicles.get());
    d.SetHandleSlot(HandleSlot::VehicleWorld, &vehiclesHandle);
    const struct
    {
        uint32_t driveState;
        uint8_t first, second;
        // Drive state 2 counts as crashed and 0 does not. Either disable flag alone is enough, and
        // neither makes the car crashed.
        bool crashed, disabled;
    } cases[] = {{0, 0, 0, false, false}, {2, 0, 0, true, false}, {0, 0, 1, false, true}, {0, 1, 0, false, true}};
    for (const auto& c : cases)
    {
        car->driveState = c.driveState;
        car->impactDisabled[0] = c.first;
        car->impactDisabled[1] = c.second;
        EXPECT_EQ(l.isCarCrashed(1), c.crashed) << c.driveState;
        EXPECT_EQ(l.isCarDisabled(1), c.disabled) << int(c.first) << int(c.second);
        EXPECT_FALSE(l.isCarCrashed(2)) << "no vehicle";
        EXPECT_FALSE(l.isCarDisabled(2)) << "no vehicle";
    }

    auto trafficModule = std::make_unique<TrafficModule>();
    // Traffic ids start at 1000 here, so 1007 is a traffic vehicle's id while a bare 7 lies below
    // the range.
    trafficModule->system.firstEntityId = 1000;
    ModuleHandle trafficHandle(trafficModule.get());
    d.SetHandleSlot(HandleSlot::Traffic, &trafficHandle);
    l.postTrafficTouched(1007, 3);
    EXPECT_FALSE(l.isTrafficTouched(3, 1007)) << "not before the traffic takes its commands";
    // Posting only queues the command; the mark exists once the traffic system has processed its
    // inbox.
    trafficModule->system.ProcessCommands(*traffic);
    EXPECT_TRUE(l.isTrafficTouched(3, 1007));
    EXPECT_FALSE(l.isTrafficTouched(2, 1007));
    EXPECT_FALSE(l.isTrafficTouched(3, 1008));
    EXPECT_FALSE(l.isTrafficTouched(3, 7)) << "no traffic vehicle's id";
    // Competitors -1 and 8 have no marks to look up, so the answer must be a plain false.
    EXPECT_FALSE(l.isTrafficTouched(-1, 1007));
    EXPECT_FALSE(l.isTrafficTouched(8, 1007));
    // The handles published above are locals, so the saved ones must be back in the directory
    // before this scope ends.
    d.SetHandleSlot(HandleSlot::Traffic, savedTraffic);
    d.SetHandleSlot(HandleSlot::VehicleWorld, savedVehicles);
}

// A competitor's route direction is the way the route of its AI record leaves its current node,
// as the AI module answers it; none without a record, off the route, or for no competitor.
TEST_F(RoleWorldDefaultsTest, ACompetitorsRouteDirectionIsItsAIRecordsRoute)
{
    auto ai = std::make_unique<AIModule>();
    ModuleHandle aiHandle{ai.get()};
    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetInboxSlot(InboxSlot::AIHandle);
    d.SetInboxSlot(InboxSlot::AIHandle, &aiHandle);
    ai_test::Graph graph;
    const float xs[] = {0.0f, 3.0f, 7.0f, 12.0f};
    graph.Chain(xs, 4);
    ai->planner.Bind(graph.handle);
    AIDriverRecord& r = ai->planner.records[5];
    r.active = 1;
    r.hasTarget = 1;
    r.route.result = 3;
    r.route.currentNode = 1;
    r.route.goalNode = 3;
    r.route.count = 0;
    r.route.segments[r.route.count++] = 2;
    r.route.segments[r.route.count++] = 3;
    Racer(2, kCompetitorAI);
    const RoleWorld::Links& l = RoleWorld::GetLinks();
    KoMathVPU::Vector4 out{9.0f, 9.0f, 9.0f, 9.0f};
    module->competitors.records[2].aiRecordId = -1;
    EXPECT_FALSE(l.getCompetitorRouteDirection(2, out)) << "no AI record";
    // Competitor 2 is tied to AI record 5, so using the competitor's number as the record index
    // would not find this route.
    module->competitors.records[2].aiRecordId = 5;
    KoMathVPU::Vector4 fromAI{};
    ASSERT_TRUE(ai->GetRouteDirection(5, fromAI));
    ASSERT_TRUE(l.getCompetitorRouteDirection(2, out));
    EXPECT_FLOAT_EQ(out.x, fromAI.x);
    EXPECT_FLOAT_EQ(out.y, fromAI.y);
    EXPECT_FLOAT_EQ(out.z, fromAI.z);
    // Matching the module's answer would also hold for two zero vectors; these bounds rule that
    // out.
    EXPECT_GT(out.x, 0.1f) << "the route turns off the z axis";
    EXPECT_GT(out.z, 0.5f);
    EXPECT_FALSE(l.getCompetitorRouteDirection(-1, out));
    EXPECT_FALSE(l.getCompetitorRouteDirection(8, out));
    r.route.result = 2;
    EXPECT_FALSE(l.getCompetitorRouteDirection(2, out)) << "off its route";
    GetModuleDirectory().SetHandleSlot(HandleSlot::GameLogic, nullptr);
    // The route is made valid again, so the false below can only come from the unpublished game
    // logic, which holds the competitor's AI record id.
    r.route.result = 3;
    EXPECT_FALSE(l.getCompetitorRouteDirection(2, out)) << "no published game logic";
    d.SetInboxSlot(InboxSlot::AIHandle, saved);
}

// A host that links none of the world's answers gets the empty answer of each query; a car of
// -1 gets it even from a linked world.
TEST_F(RoleWorldDefaultsTest, UnlinkedQueriesAndNoCarAnswerNone)
{
    // The first pass asks for car 2 with an empty table, the second for car -1 with links filled
    // in.
    for (const bool linked : {false, true})
    {
        RoleWorld::Links& l = RoleWorld::GetLinks();
        l = RoleWorld::Links{};
        if (linked)
        {
            // These fakes return values that differ from the empty answers, so a wrapper that
            // passed car -1 on to its link would fail the checks below.
            l.isCarCrashed = [](int32_t) { return true; };
            l.getCurrentEventKind = [](int32_t) { return 3; };
            l.findCarInContact = [](int32_t) { return 5; };
            l.isNoBustCar = [](int32_t) { return true; };
            l.getWreckCause = [](int32_t) { return 2; };
            l.getCrashKind = [](int32_t) { return 4; };
            l.getCarDamage = [](int32_t) { return 0.5f; };
            l.isCarDisabled = [](int32_t) { return true; };
        }
        const int32_t car = linked ? -1 : 2;
        KoMathVPU::Vector4 v{};
        EXPECT_FALSE(RoleWorld::IsCarCrashed(car)) << linked;
        EXPECT_EQ(RoleWorld::GetCurrentEventKind(car), 0) << linked;
        EXPECT_EQ(RoleWorld::FindCarInContact(car), -1) << linked;
        EXPECT_FALSE(RoleWorld::IsNoBustCar(car)) << linked;
        EXPECT_EQ(RoleWorld::GetWreckCause(car), 0) << linked;
        EXPECT_EQ(RoleWorld::GetCrashKind(car), 0) << linked;
        EXPECT_FALSE(RoleWorld::GetKeptVelocity(car, v)) << linked;
        EXPECT_EQ(RoleWorld::GetCarDamage(car), 0.0f) << linked;
        EXPECT_FALSE(RoleWorld::IsCarDisabled(car)) << linked;
        // These queries take no car, so the rule for car -1 does not apply to them and they are
        // checked only against the empty table.
        if (!linked)
        {
            RoleWorld::RoadPosition p;
            int32_t owner = 0;
            EXPECT_FALSE(RoleWorld::IsResetPending(2));
            EXPECT_FALSE(RoleWorld::GetCompetitorRouteDirection(2, v));
            EXPECT_FALSE(RoleWorld::GetPositionAlongRoute(v, v, 10.0f, 0, p));
            EXPECT_EQ(RoleWorld::GetFinishPosition(2), -1);
            EXPECT_EQ(RoleWorld::GetDistanceToFinish(2), FLT_MAX);
            EXPECT_FALSE(RoleWorld::IsTrafficTouched(2, 7));
            EXPECT_FALSE(RoleWorld::FindLiveRoadblock(v, owner));
            EXPECT_EQ(RoleWorld::GetWeaponLifetime(1, 0), 0.0f);
        }
    }
}
} // namespace role_world_test
