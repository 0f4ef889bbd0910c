#include "gamelogic/pursuit/role_world.h"

#include <gtest/gtest.h>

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
} // namespace role_world_test
