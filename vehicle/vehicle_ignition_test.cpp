// The ignition's hand-over to the starter when the car has no engine sound to wait for.
#include "vehicle/driving_test_support.h"

#include <gtest/gtest.h>

namespace vehicle_ignition_test
{
TEST(VehicleIgnition, ACarWithoutEngineSoundCranksOnceItsIgnitionIsOn)
{
    DrivingTestCar t;
    RaceCarPhysicsObject& car = *t.car;
    ASSERT_EQ(car.engineVoicePool, nullptr);
    // The driver keeps the throttle pressed, which keeps the ignition on.
    car.driverInputs.axes.y = 1.0f;
    car.powertrain.state = EPowertrainState::IgnitionOn;
    car.UpdateEngineAndSound(1.0f / 60.0f);
    EXPECT_EQ(car.powertrain.state, EPowertrainState::Cranking);
    // A car that is off, with nothing pressed, stays off: only the ignition hands on.
    car.driverInputs.axes.y = 0.0f;
    car.powertrain.state = EPowertrainState::Off;
    car.UpdateEngineAndSound(1.0f / 60.0f);
    EXPECT_EQ(car.powertrain.state, EPowertrainState::Off);
}
} // namespace vehicle_ignition_test
