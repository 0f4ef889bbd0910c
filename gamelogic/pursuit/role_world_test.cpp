#include "gamelogic/pursuit/role_world.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"
#include "gamelogic/pursuit/pursuit_test_world.h"

namespace role_world_test
{
class RoleWorldDefaultsTest : public pursuit_test::PursuitWorldTest
{
protected:
    void SetUp() override
    {
        PursuitWorldTest::SetUp();
        RoleWorld::ResetLinks();
    }
    void TearDown() override
    {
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
    module->roadResets.ClearResetOnRoad(2);
    EXPECT_FALSE(l.isResetPending(2));
    // Without a current game mode nobody has a place in the results.
    EXPECT_EQ(l.getFinishPosition(2), -1);
}

TEST_F(RoleWorldDefaultsTest, NothingIsAskedOfAModuleThatIsNotPublished)
{
    GetModuleDirectory().SetHandleSlot(HandleSlot::GameLogic, nullptr);
    const RoleWorld::Links& l = RoleWorld::GetLinks();
    EXPECT_FALSE(l.isResetPending(2));
    l.teleportVehicle(2, {12.0f, 1.0f, -30.0f, 1.0f}, {0.0f, 0.0f, -1.0f, 0.0f}, 14.5f, 1, 0);
    EXPECT_EQ(module->roadResets.requests[2].position.x, 0.0f);
    EXPECT_EQ(l.getFinishPosition(2), -1);
    EXPECT_EQ(l.getWeaponLifetime(1, 0), 0.0f);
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
    module->competitors.records[2].aiRecordId = 5;
    KoMathVPU::Vector4 fromAI{};
    ASSERT_TRUE(ai->GetRouteDirection(5, fromAI));
    ASSERT_TRUE(l.getCompetitorRouteDirection(2, out));
    EXPECT_FLOAT_EQ(out.x, fromAI.x);
    EXPECT_FLOAT_EQ(out.y, fromAI.y);
    EXPECT_FLOAT_EQ(out.z, fromAI.z);
    EXPECT_GT(out.x, 0.1f) << "the route turns off the z axis";
    EXPECT_GT(out.z, 0.5f);
    EXPECT_FALSE(l.getCompetitorRouteDirection(-1, out));
    EXPECT_FALSE(l.getCompetitorRouteDirection(8, out));
    r.route.result = 2;
    EXPECT_FALSE(l.getCompetitorRouteDirection(2, out)) << "off its route";
    GetModuleDirectory().SetHandleSlot(HandleSlot::GameLogic, nullptr);
    r.route.result = 3;
    EXPECT_FALSE(l.getCompetitorRouteDirection(2, out)) << "no published game logic";
    d.SetInboxSlot(InboxSlot::AIHandle, saved);
}

// A host that links none of the world's answers gets the empty answer of each query; a car of
// -1 gets it even from a linked world.
TEST_F(RoleWorldDefaultsTest, UnlinkedQueriesAndNoCarAnswerNone)
{
    for (const bool linked : {false, true})
    {
        RoleWorld::Links& l = RoleWorld::GetLinks();
        l = RoleWorld::Links{};
        if (linked)
        {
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
