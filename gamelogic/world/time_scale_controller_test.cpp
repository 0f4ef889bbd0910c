/*
 * Drives the controller against a real system module whose clock the tests set by hand. The
 * fixture puts its own handle in the global module directory, because the controller finds its
 * clock there, and every Update then advances by a fixed step of 0.25 seconds. The tests cover the
 * linear blend, the choice between requests, and a stopped clock.
 */
#include "gamelogic/world/time_scale_controller.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/modules/module_directory.h"
#include "player/system_module.h"

namespace time_scale_controller_test
{
class TimeScaleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = GetModuleDirectory().GetHandleSlot(HandleSlot::System);
        GetModuleDirectory().SetHandleSlot(HandleSlot::System, &handle);
        clock().step = 0.25f;
        clock().scale = 1.0f;
        clock().running = 1;
        controller.Init();
    }
    // The directory outlives the fixture, so the earlier handle must go back before the fixture's
    // own is destroyed.
    void TearDown() override { GetModuleDirectory().SetHandleSlot(HandleSlot::System, m_saved); }
    GameClock& clock() { return *system->GetSimClock(); }

    std::unique_ptr<SystemModule> system = std::make_unique<SystemModule>();
    // Declared after the module because its initializer takes the module's pointer.
    ModuleHandle handle{system.get()};
    TimeScaleController controller;

private:
    void* m_saved = nullptr;
};

TEST_F(TimeScaleTest, ABlendFromOneToAQuarterAtRateTwoFallsLinearlyOverOneAndAHalfSeconds)
{
    controller.SetTarget(0, 0.25f, 2.0f);
    // The reference follows the later updates, since the requests live in an array inside the
    // controller.
    const TimeScaleRequest& r = controller.requests[0];
    EXPECT_EQ(r.active, 1);
    EXPECT_FLOAT_EQ(r.startScale, 1.0f);
    EXPECT_FLOAT_EQ(r.duration, 1.5f);
    // The scale the clock runs at does not slow the blend: the step counts unscaled.
    clock().scale = 0.5f;
    // Each step is a sixth of the 1.5 seconds, so the scale falls by 0.75 / 6 = 0.125. The seventh
    // value shows that it stays at the target.
    const float expected[] = {0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.25f};
    for (float e : expected)
    {
        controller.Update();
        EXPECT_NEAR(controller.GetEffectiveScale(), e, 1e-5f);
    }
    EXPECT_FLOAT_EQ(r.progress, 1.0f) << "limited to 1";
}

TEST_F(TimeScaleTest, TheSmallestRequestWinsAndNothingSpeedsTheSimulationUp)
{
    controller.Update();
    EXPECT_EQ(controller.GetEffectiveScale(), 1.0f) << "no request";
    controller.SetTarget(1, 3.0f, 0.0f);
    controller.Update();
    EXPECT_EQ(controller.GetEffectiveScale(), 1.0f) << "a target above 1";
    controller.SetTarget(1, 0.6f, 0.0f);
    // Rate 0 gives a duration of 0, so this blend stands at 0.8 after one update and the camera
    // request's 0.6 is still smaller.
    controller.SetTarget(0, 0.8f, 0.0f);
    controller.Update();
    EXPECT_FLOAT_EQ(controller.GetEffectiveScale(), 0.6f);
    EXPECT_FLOAT_EQ(controller.requests[0].progress, 1.0f) << "rate 0 is there at the first step";
    controller.SetTarget(1, 0.9f, 0.0f);
    controller.Update();
    EXPECT_FLOAT_EQ(controller.GetEffectiveScale(), 0.8f);
    controller.SetTarget(2, 0.1f, 0.0f);
    controller.Update();
    EXPECT_FLOAT_EQ(controller.GetEffectiveScale(), 0.8f) << "a request index past the two is ignored";
}

TEST_F(TimeScaleTest, WhileTheClockStandsTheBlendCountsAtItsTargetAndGoesOnAfterwards)
{
    controller.SetTarget(0, 0.5f, 2.0f); // 1.0 seconds
    controller.Update();
    // A quarter of the second has passed: 1.0 - 0.5 * 0.25 = 0.875.
    EXPECT_FLOAT_EQ(controller.GetEffectiveScale(), 0.875f);
    clock().running = 0;
    controller.Update();
    EXPECT_FLOAT_EQ(controller.GetEffectiveScale(), 0.5f);
    EXPECT_FLOAT_EQ(controller.requests[0].progress, 0.25f) << "left where it stood";
    clock().running = 1;
    controller.Update();
    // The blend resumes from progress 0.25 and reaches 0.5, halfway between 1.0 and 0.5.
    EXPECT_FLOAT_EQ(controller.GetEffectiveScale(), 0.75f);
    // A blend whose start is its target has no duration: it is complete, not 0 / 0.
    clock().scale = 0.75f;
    controller.SetTarget(0, 0.75f, 4.0f);
    EXPECT_EQ(controller.requests[0].duration, 0.0f);
    controller.Update();
    EXPECT_FLOAT_EQ(controller.requests[0].progress, 1.0f);
    EXPECT_FLOAT_EQ(controller.GetEffectiveScale(), 0.75f);
    // A blend started from a slower clock grows with the distance, either way.
    clock().scale = 0.25f;
    controller.SetTarget(0, 1.0f, 2.0f);
    // The distance is taken as an absolute value, so rising from 0.25 to 1.0 also takes 0.75 * 2 =
    // 1.5 seconds.
    EXPECT_FLOAT_EQ(controller.requests[0].duration, 1.5f);
    controller.SetAllowOnlineSlowMo(true);
    EXPECT_EQ(controller.allowOnlineSlowMo, 1);
    controller.Init();
    EXPECT_EQ(controller.allowOnlineSlowMo, 0);
    EXPECT_EQ(controller.requests[0].active, 0);
}
} // namespace time_scale_controller_test
