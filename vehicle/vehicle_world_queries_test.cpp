/*
 * Checks the velocity and matrix lookups by vehicle id against one hand-built vehicle. The fixture
 * registers it with a single body of known position and velocity, and the tests then change the
 * flags, the id or the main body index and ask again.
 */
#include "physics/physics_object.h"
#include "physics/rigid_body.h"
#include "vehicle/vehicle_world_test_support.h"

namespace
{
// Its update does nothing, so the body and matrix stay as the test wrote them.
class QueriedVehicle : public PhysicsObject
{
public:
    void Update(const KoMathVPU::Vector4&, uint32_t, void*) override {}
};

class VehicleQueryTest : public VehicleWorldTest
{
protected:
    static constexpr int32_t kEntry = 12;
    static constexpr uint16_t kId = 0x4321;

    void SetUp() override
    {
        VehicleWorldTest::SetUp();
        body.Reset();
        body.linearVelocity = KoMathVPU::Vector4{3.0f, -4.0f, 5.0f, 447.04f};
        body.position = KoMathVPU::Vector4{10.0f, 20.0f, 30.0f, 1.0f};
        vehicle.AddBody(&body);
        vehicle.mainBodyIndex = 0;
        // With an identity offset the world matrix should carry the body's position unchanged,
        // which the matrix test relies on.
        vehicle.offsetMatrix = Identity();
        // A lookup goes from id to entry and from entry to object, so both the id and the table
        // slot must be filled.
        module->simWorld.entryIds[kEntry] = kId;
        ASSERT_TRUE(module->AddVehicle(&vehicle, kEntry, nullptr, 1));
    }
    static KoMathVPU::Matrix44 Identity()
    {
        return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    }

    // Declared before the vehicle that points to it, so it is destroyed after it.
    RigidBody body;
    QueriedVehicle vehicle;
};

TEST_F(VehicleQueryTest, VelocityOfTheMainBodyZeroWhileHeldStill)
{
    KoMathVPU::Vector4 v{9, 9, 9, 9};
    module->GetVehicleVelocity(&v, kId);
    EXPECT_EQ(v.x, 3.0f);
    EXPECT_EQ(v.y, -4.0f);
    EXPECT_EQ(v.z, 5.0f);

    body.flags = RigidBody::kFlagInactive;
    module->GetVehicleVelocity(&v, kId);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    body.flags = RigidBody::kFlagBit1 | RigidBody::kFlagBit2; // other bits do not hold it
    module->GetVehicleVelocity(&v, kId);
    EXPECT_EQ(v.x, 3.0f);

    // 0xFFFF is what an entry id of -1 becomes in 16 bits, so asking for it must not find an entry
    // without an id.
    for (uint16_t absent : {uint16_t(kId + 1), uint16_t(0xFFFF)})
    {
        // Filled with 9 again so that a zero proves the failed lookup wrote the output.
        v = KoMathVPU::Vector4{9, 9, 9, 9};
        module->GetVehicleVelocity(&v, absent);
        EXPECT_EQ(v.x, 0.0f) << absent;
        EXPECT_EQ(v.w, 0.0f) << absent;
    }
    vehicle.mainBodyIndex = -1;
    module->GetVehicleVelocity(&v, kId);
    EXPECT_EQ(v.x, 0.0f) << "no current body";
}

TEST_F(VehicleQueryTest, MatrixIsTheVehiclesWorldMatrix)
{
    KoMathVPU::Matrix44 m{};
    module->GetVehicleMatrix(&m, kId);
    EXPECT_EQ(m.rows[3].x, 10.0f);
    EXPECT_EQ(m.rows[3].y, 20.0f);
    EXPECT_EQ(m.rows[3].z, 30.0f);
    EXPECT_EQ(m.rows[0].x, 1.0f);

    // m still holds the vehicle's matrix here, so the comparison shows that every element is
    // overwritten.
    module->GetVehicleMatrix(&m, uint16_t(kId + 1));
    const KoMathVPU::Matrix44 identity = Identity();
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_EQ(m.rows[r].x, identity.rows[r].x) << r;
        EXPECT_EQ(m.rows[r].y, identity.rows[r].y) << r;
        EXPECT_EQ(m.rows[r].z, identity.rows[r].z) << r;
        EXPECT_EQ(m.rows[r].w, identity.rows[r].w) << r;
    }
}
} // namespace
