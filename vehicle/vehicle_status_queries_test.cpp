/*
 * Runs the queries on a vehicle that the world module holds for a car slot and sets its fields
 * directly between calls. Each test first brings the module to its running state, readies a car
 * and runs an update, and only then fetches the vehicle.
 */
#include "vehicle/vehicle_status_queries.h"

#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_test_support.h"

namespace vehicle_status_queries_test
{
using StatusQueryTest = VehicleWorldTest;

TEST_F(StatusQueryTest, AWreckAndEitherStatusByteAreSeenThroughTheCarSlot)
{
    PrepareUntilRunning();
    MakeCarReady(4, 0x2345, 9);
    VehicleWorldUpdate();
    auto* vehicle = static_cast<RaceCarPhysicsObject*>(module->GetCarVehicle(4));
    ASSERT_NE(vehicle, nullptr);
    EXPECT_FALSE(Vehicle::IsWrecked(*module, 4));
    EXPECT_FALSE(Vehicle::HasStatusFlag(*module, 4));
    // Drive state and status bytes vary independently, so a query reading the wrong field would
    // show. Both 3 and 6 count as a wreck, as any value but 0 does.
    const struct
    {
        uint32_t driveState;
        uint8_t a, b;
        bool wrecked, flagged;
    } cases[] = {
        {3, 0, 0, true, false}, {0, 1, 0, false, true}, {0, 0, 1, false, true}, {6, 1, 1, true, true}};
    for (const auto& c : cases)
    {
        vehicle->driveState = c.driveState;
        vehicle->impactDisabled[0] = c.a;
        vehicle->impactDisabled[1] = c.b;
        EXPECT_EQ(Vehicle::IsWrecked(*module, 4), c.wrecked) << c.driveState;
        EXPECT_EQ(Vehicle::HasStatusFlag(*module, 4), c.flagged) << int(c.a) << int(c.b);
    }
    // The wheels' probe flags: all four or nothing.
    EXPECT_FALSE(Vehicle::AllWheelFlagsSet(*module, 4));
    // The check comes before flag w is set, so it sees 0, 1, 2 and 3 flags in turn and must fail
    // each time.
    for (uint32_t w = 0; w < 4; ++w)
    {
        EXPECT_FALSE(Vehicle::AllWheelFlagsSet(*module, 4)) << w;
        vehicle->wheels[w].probeFlag = 1;
        // Held at 0, so a query that read this byte instead would fail the final check.
        vehicle->wheels[w].solverFlag = 0;
    }
    EXPECT_TRUE(Vehicle::AllWheelFlagsSet(*module, 4));
    // -1 stops at the range test, while 3 is a valid slot for which no car was readied.
    for (int32_t slot : {-1, 3, 8})
    {
        EXPECT_FALSE(Vehicle::IsWrecked(*module, slot)) << slot;
        EXPECT_FALSE(Vehicle::HasStatusFlag(*module, slot)) << slot;
        EXPECT_FALSE(Vehicle::AllWheelFlagsSet(*module, slot)) << slot;
    }
}

TEST_F(StatusQueryTest, TheSpeedRatioIsTheSignedSpeedOverTheTopSpeedClampedPerLane)
{
    PrepareUntilRunning();
    MakeCarReady(2, 0x2345, 9);
    VehicleWorldUpdate();
    auto* vehicle = static_cast<RaceCarPhysicsObject*>(module->GetCarVehicle(2));
    ASSERT_NE(vehicle, nullptr);
    vehicle->handling.aero.topSpeed = 44.704f; // 100 mph
    // 50 mph, reversing at 20 mph, past the top speed, and standing.
    vehicle->signedSpeedMph = {50.0f, -20.0f, 150.0f, 0.0f};
    // 50 mph is 22.352 m/s, half of 44.704; -20 mph goes negative and is raised to 0; 150 mph
    // gives 1.5 and is cut to 1.
    const KoMathVPU::Vector4 r = Vehicle::GetSpeedRatio(*module, 2);
    EXPECT_NEAR(r.x, 0.5f, 1e-6f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.z, 1.0f);
    EXPECT_EQ(r.w, 0.0f);
    // No top speed, no vehicle: nothing to compare against.
    vehicle->handling.aero.topSpeed = 0.0f;
    EXPECT_EQ(Vehicle::GetSpeedRatio(*module, 2).x, 0.0f);
    for (int32_t slot : {-1, 3, 8})
        EXPECT_EQ(Vehicle::GetSpeedRatio(*module, slot).x, 0.0f) << slot;
}
} // namespace vehicle_status_queries_test
