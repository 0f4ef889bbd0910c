#include "app/application/game_application_test_support.h"

#include "player/peripherals/action_table.h"

namespace camera_look_stick_test
{
// The in-car and chase views turn with the local player's look stick: the four camera rotation
// actions of the controller the players module gives game logic's local player.
TEST_F(GameApplicationTest, TheDrivingViewsReadTheLocalPlayersCameraRotationActions)
{
    Initialise();
    const CameraVehicleLinks& links = app->camera.context.vehicles;
    ASSERT_NE(links.lookAxes, nullptr);
    KoMathVPU::Vector4 axes{9.0f, 9.0f, 9.0f, 9.0f};
    EXPECT_FALSE(links.lookAxes(&axes)) << "no local player";

    ASSERT_EQ(app->player.AddLocalPlayer(0, 0), 0);
    app->gameLogic.localPlayer.localPlayerIndex = 0;
    ControllerState* controller = &app->peripherals.controllerState;
    controller->actions[kActionRotateCameraLeft].value = 0.25f;
    controller->actions[kActionRotateCameraRight].value = 0.5f;
    controller->actions[kActionRotateCameraUp].value = 0.75f;
    controller->actions[kActionRotateCameraDown].value = 1.0f;
    controller->actions[kActionSteerRight].value = 0.125f;
    ASSERT_TRUE(links.lookAxes(&axes));
    EXPECT_EQ(axes.x, 0.5f) << "right";
    EXPECT_EQ(axes.y, 0.25f) << "left";
    EXPECT_EQ(axes.z, 0.75f) << "up";
    EXPECT_EQ(axes.w, 1.0f) << "down";

    app->gameLogic.localPlayer.localPlayerIndex = -1;
    EXPECT_FALSE(links.lookAxes(&axes)) << "game logic has no local player";
    for (ActionValue& a : controller->actions)
        a = ActionValue{};
}
// The driving views widen with the followed car's boost: the boost control value game logic
// gathers into the car's controls, positive while the boost burns.
TEST_F(GameApplicationTest, TheDrivingViewsReadTheBoostControlOfTheCarsControls)
{
    Initialise();
    const CameraVehicleLinks& links = app->camera.context.vehicles;
    ASSERT_NE(links.boostControl, nullptr);
    EXPECT_EQ(links.boostControl(2), 0.0f);
    app->raceCar.cars[2].controls.extraValue = 0.625f;
    app->raceCar.cars[3].controls.values[4] = 0.5f;
    EXPECT_EQ(links.boostControl(2), 0.625f);
    EXPECT_EQ(links.boostControl(3), 0.0f) << "the nitrous amount alone is no boost control";
    EXPECT_EQ(links.boostControl(-1), 0.0f);
    EXPECT_EQ(links.boostControl(8), 0.0f) << "past the cars";
    app->raceCar.cars[2].controls.Reset();
    app->raceCar.cars[3].controls.Reset();
}
} // namespace camera_look_stick_test
