/*
 * Checks how DampYawWhileStationary moves the chase view's yaw rate and stationary blend when it
 * is called directly, without a whole Update around it. The fixture builds a fresh context and
 * camera per test; the tests seed both floats, choose targetStationary and compare with the closed
 * form.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

#include "camera/player_camera.h"

namespace
{
struct ChaseDampTest : ::testing::Test
{
    std::unique_ptr<CameraContext> context = std::make_unique<CameraContext>();
    std::unique_ptr<PlayerCamera> camera = std::make_unique<PlayerCamera>();

    void SetUp() override
    {
        context->Construct();
        context->activePlayer = 0;
        camera->Initialise(context.get());
    }
    ChaseCameraBehaviour& chase() { return camera->chase; }
};
} // namespace

TEST_F(ChaseDampTest, InitialiseStartsBothRatesAtOne)
{
    chase().yawSmoothing = 0.25f;
    chase().stationaryBlend = 0.5f;
    chase().InitialiseWithSettings(context.get(), &camera->chaseSettings);
    EXPECT_EQ(chase().yawSmoothing, 1.0f);
    EXPECT_EQ(chase().stationaryBlend, 1.0f);
}

TEST_F(ChaseDampTest, StandingCallsRaiseTheBlendByATenthOfWhatIsLeftAndDampTheYawRate)
{
    chase().stationaryBlend = 0.0f;
    chase().yawSmoothing = 0.8f;
    context->targetStationary = 1;
    float rate = 0.8f;
    for (int n = 1; n <= 12; ++n)
    {
        chase().DampYawWhileStationary();
        // From 0, n steps of a tenth of what is left give 1 - 0.9^n: 0.1, 0.19, 0.271. The rate is
        // multiplied by 1 - blend, so 0.8 goes to 0.72 and then 0.5832.
        const float blend = 1.0f - std::pow(0.9f, float(n));
        rate *= 1.0f - blend;
        EXPECT_NEAR(chase().stationaryBlend, blend, 1e-6f) << n;
        EXPECT_NEAR(chase().yawSmoothing, rate, 1e-6f) << n;
    }
}

TEST_F(ChaseDampTest, MovingCallsLowerTheBlendByATenthOfItself)
{
    chase().stationaryBlend = 0.6f;
    chase().yawSmoothing = 0.5f;
    context->targetStationary = 0;
    chase().DampYawWhileStationary();
    EXPECT_NEAR(chase().stationaryBlend, 0.54f, 1e-6f);
    // The blend moves first and its new value is used: 1 - 0.54, not 1 - 0.6.
    EXPECT_NEAR(chase().yawSmoothing, 0.5f * 0.46f, 1e-6f);
    chase().DampYawWhileStationary();
    EXPECT_NEAR(chase().stationaryBlend, 0.486f, 1e-6f);
    EXPECT_NEAR(chase().yawSmoothing, 0.5f * 0.46f * 0.514f, 1e-6f);
}
