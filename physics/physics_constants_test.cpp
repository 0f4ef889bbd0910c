/*
 * Checks the constants record, the lane masks and the vehicle table with small hand-picked values.
 * Exact comparisons are used where the float result is certain, and tolerances where a reciprocal
 * or a product may round. The mask test feeds its own result into Vector4Select, so it covers the
 * helpers working together.
 */
#include "physics/physics_constants.h"

#include <gtest/gtest.h>

#include <bit>

#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"

using KoMathVPU::Vector4;

namespace
{
// Adds nothing to PhysicsObject; the table test needs just an object with an address and an
// entryIndex.
class TableObject : public PhysicsObject
{
};

TEST(PhysicsConstants, MadeOnceWithTheirValues)
{
    const PhysicsConstants& c = GetPhysicsConstants();
    EXPECT_EQ(&c, &GetPhysicsConstants());
    EXPECT_EQ(c.sixty.w, 60.0f);
    // The reciprocals are refined estimates, so they are held to a small error instead of to
    // equality.
    EXPECT_NEAR(c.twelfth.x, 1.0f / 12.0f, 1e-9f);
    EXPECT_NEAR(c.third.y, 1.0f / 3.0f, 1e-8f);
    EXPECT_FLOAT_EQ(c.eightFifths.z, 1.6f);
    EXPECT_EQ(c.threeQuarters.x, 0.75f);
    EXPECT_FLOAT_EQ(c.radiansPerSecondToRpm.x, 9.549296f);
    EXPECT_FLOAT_EQ(c.topSpeed.x, 116.2304f);
    EXPECT_FLOAT_EQ(c.topSpeedPerStep.x, 1.9371735f);
    EXPECT_EQ(c.contactMargin.x, 2.0f);
    EXPECT_FLOAT_EQ(c.speedLimit.y, 447.04f);
    EXPECT_FLOAT_EQ(c.metresPerSecondToMph.x, 2.2369363f);
    EXPECT_EQ(c.worldBoundsMin.z, -13000.0f);
    EXPECT_EQ(c.worldBoundsMax.w, 12000.0f);
    // Corners in their order, w repeating x.
    const float corner2[4] = {1, -1, 1, 1};
    const float corner7[4] = {-1, 1, 1, -1};
    EXPECT_EQ(c.corners[2].x, corner2[0]);
    EXPECT_EQ(c.corners[2].z, corner2[2]);
    EXPECT_EQ(c.corners[2].w, corner2[3]);
    EXPECT_EQ(c.corners[7].y, corner7[1]);
    EXPECT_EQ(c.corners[7].w, corner7[3]);
    EXPECT_EQ(c.axes[3].y, -1.0f);
    EXPECT_FLOAT_EQ(c.minusTwoDegrees.x, -0.034906585f);
    EXPECT_EQ(c.minusTwoDegrees.y, 0.0f);
    EXPECT_EQ(c.largestFloat.x, 3.4028235e38f);
    EXPECT_EQ(c.epsilon.x, 1.1920929e-07f);
}

TEST(PhysicsConstants, LaneMasks)
{
    const Vector4 near = Vector4IsNearUnitLength(Vector4{0, 1.05f, 0, 0}, Vector4{0.1f, 0.01f, 0.1f, 0.1f});
    // An all-ones lane is a NaN when read as a float, so the masks are checked through their bits.
    EXPECT_NE(std::bit_cast<uint32_t>(near.x), 0u);
    EXPECT_EQ(std::bit_cast<uint32_t>(near.y), 0u);
    // The third lane equals the threshold and must fail, since the compare is strict; the negative
    // lanes show that the sign is ignored.
    const Vector4 below = Vector4AbsBelowHalfSqrt2(Vector4{0.7f, -0.706f, 0.707f, -0.8f});
    EXPECT_NE(std::bit_cast<uint32_t>(below.x), 0u);
    EXPECT_NE(std::bit_cast<uint32_t>(below.y), 0u);
    EXPECT_EQ(std::bit_cast<uint32_t>(below.z), 0u);
    EXPECT_EQ(std::bit_cast<uint32_t>(below.w), 0u);
    const Vector4 picked = Vector4Select(below, Vector4{1, 1, 1, 1}, Vector4{2, 2, 2, 2});
    EXPECT_EQ(picked.x, 1.0f);
    EXPECT_EQ(picked.z, 2.0f);
}

TEST(PhysicsVehicleTable, RegisterAndTheBodyMap)
{
    VehicleTable table;
    table.Construct();
    TableObject object;
    // The new object has not been given an entryIndex yet, so Register must refuse it.
    EXPECT_FALSE(table.Register(&object)) << "no entry";
    object.entryIndex = 45;
    EXPECT_TRUE(table.Register(&object));
    EXPECT_EQ(table.Get(45), &object);
    RigidBody body;
    body.Reset();
    body.index = 191;
    // Registering the object does not link a body to it; the lookup stays null until SetBodySlot
    // ties body 191 to entry 45.
    EXPECT_EQ(table.GetObjectOfBody(body), nullptr);
    table.SetBodySlot(191, 45);
    EXPECT_EQ(table.GetObjectOfBody(body), &object);
    // Body 192 was never mapped, so the link made for its neighbour 191 must not show up here.
    body.index = 192;
    EXPECT_EQ(table.GetObjectOfBody(body), nullptr);
}
} // namespace
