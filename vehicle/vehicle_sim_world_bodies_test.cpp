/*
 * Checks the two body getters on a hand-built world: one traffic entry, one id and one turned
 * body, with no pools or module behind them. The same id is then asked for with the body inactive
 * and with another entry kind.
 */
#include <gtest/gtest.h>

#include <memory>

#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_sim_world.h"

namespace vehicle_sim_world_bodies_test
{
using KoMathVPU::Vector4;

TEST(SimWorldBodies, TheVehicleOfAnIdGivesItsBodysCentreAndTurn)
{
    auto sim = std::make_unique<VehicleSimWorld>();
    VehicleEntry entries[VehicleSimWorld::kEntryCount] = {};
    sim->entries = entries;
    for (int32_t& id : sim->entryIds)
        id = -1;
    auto traffic = std::make_unique<TrafficPhysicsObject>();
    RigidBody body;
    body.axisX = {0.0f, 0.0f, -1.0f, 0.0f};
    body.axisY = {0.0f, 1.0f, 0.0f, 0.0f};
    body.axisZ = {1.0f, 0.0f, 0.0f, 0.0f};
    body.position = {10.0f, 0.0f, 0.0f, 1.0f};
    // With these axes the world centre is 1 * axisX + 2 * axisY + position = (0, 0, -1) + (0, 2,
    // 0) + (10, 0, 0) = (10, 2, -1).
    body.centreOfMass = {1.0f, 2.0f, 0.0f, 0.0f};
    // The 9 in w must not come through, since the getter writes 0 there.
    body.angularVelocity = {0.5f, -1.0f, 2.0f, 9.0f};
    traffic->chassisBody = &body;
    entries[3] = {1, VehicleSimWorld::kKindTraffic, traffic.get()};
    sim->entryIds[3] = 77;

    Vector4 c = {}, w = {};
    ASSERT_TRUE(sim->GetVehicleCentreOfMass(c, 77));
    // (1, 2, 0) on the turned axes, then the position.
    EXPECT_FLOAT_EQ(c.x, 10.0f);
    EXPECT_FLOAT_EQ(c.y, 2.0f);
    EXPECT_FLOAT_EQ(c.z, -1.0f);
    ASSERT_TRUE(sim->GetVehicleAngularVelocity(w, 77));
    EXPECT_FLOAT_EQ(w.x, 0.5f);
    EXPECT_FLOAT_EQ(w.z, 2.0f);
    EXPECT_FLOAT_EQ(w.w, 0.0f);
    // An inactive body does not turn.
    body.flags = uint8_t(body.flags | RigidBody::kFlagInactive);
    ASSERT_TRUE(sim->GetVehicleAngularVelocity(w, 77));
    EXPECT_FLOAT_EQ(w.y, 0.0f);
    // An id no vehicle holds leaves out alone.
    w = {7.0f, 7.0f, 7.0f, 7.0f};
    EXPECT_FALSE(sim->GetVehicleAngularVelocity(w, 78));
    EXPECT_FLOAT_EQ(w.x, 7.0f);
    // Id, body and use mark stay the same, so the kind alone causes the refusal.
    entries[3].kind = VehicleSimWorld::kKindGeneric;
    EXPECT_FALSE(sim->GetVehicleCentreOfMass(c, 77));
}
} // namespace vehicle_sim_world_bodies_test
