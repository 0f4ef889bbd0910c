// Two race cars driven into each other in the vehicle world's own update meet through the
// candidate pairs it hands the physics step.
#include "physics/rigid_body.h"
#include "vehicle/facing_boxes_test_support.h"
#include "vehicle/vehicle_physics_test_support.h"

namespace vehicle_world_pairs_test
{
using KoMathVPU::Vector4;

class VehicleWorldPairsTest : public VehiclePhysicsWorldTest
{
protected:
    void SetUp() override
    {
        VehiclePhysicsWorldTest::SetUp();
        // Both cars ready so the update keeps their vehicles; car k's entity (and entry) id is 100 + k.
        for (int32_t car = 0; car < 2; ++car)
        {
            MakeCarReady(car, 100 + uint32_t(car), 5);
            cars[car] = MakeCar(car);
            ASSERT_NE(cars[car], nullptr);
            // A race car's chassis is a hull: the pair jobs test only pairs with one.
            cars[car]->shapes[0]->type = uint32_t(ShapeType::ConvexHull);
        }
        module->collisionWorld.collideDispatch = &vehicle_test_support::BoxesSideBySide;
    }
    void TearDown() override
    {
        module->collisionWorld.collideDispatch = nullptr;
        VehiclePhysicsWorldTest::TearDown();
    }
    // Side by side along x, 0.1 m into each other, closing at 10 m/s.
    void DriveIntoEachOther()
    {
        const float x[2] = {-0.95f, 0.95f};
        const float speed[2] = {5.0f, -5.0f};
        for (int32_t car = 0; car < 2; ++car)
        {
            RigidBody* body = cars[car]->GetMainBody();
            body->position = Vector4{x[car], 0.0f, 0.0f, 1.0f};
            body->SetLinearVelocity(Vector4{speed[car], 0.0f, 0.0f, 0.0f});
            body->SetAngularVelocity(Vector4{});
        }
    }
    float Closing() const
    {
        return cars[0]->GetMainBody()->linearVelocity.x - cars[1]->GetMainBody()->linearVelocity.x;
    }

    RaceCarPhysicsObject* cars[2] = {};
};

TEST_F(VehicleWorldPairsTest, TheCandidatesAreEveryTwoEntriesWithAnObjectByEntryId)
{
    module->ListVehiclePairs();
    const ko::physics::VehiclePairSource& source = module->collisionWorld.vehiclePairSource;
    ASSERT_EQ(source.entryCount, 1);
    const int32_t e0 = cars[0]->entryIndex, e1 = cars[1]->entryIndex;
    ASSERT_LT(e0, e1);
    EXPECT_EQ(source.entries[0], 100);
    EXPECT_EQ(source.entries[1], 101);
    EXPECT_EQ(source.entries[2], 0);
    EXPECT_EQ(source.entries[3], 0);
    EXPECT_EQ(source.vehicleIds[e0], 100);
    EXPECT_EQ(source.vehicleIds[e1], 101);

    // A third car makes three pairs; an entry left without an id drops out of them.
    MakeCarReady(2, 102, 5);
    RaceCarPhysicsObject* third = MakeCar(2);
    ASSERT_NE(third, nullptr);
    module->ListVehiclePairs();
    EXPECT_EQ(source.entryCount, 3);
    module->simWorld.entryIds[third->entryIndex] = -1;
    module->ListVehiclePairs();
    EXPECT_EQ(source.entryCount, 1);
    module->simWorld.entryIds[third->entryIndex] = 102;
    module->simWorld.RemoveObject(third);
}

TEST_F(VehicleWorldPairsTest, TwoCarsDrivenIntoEachOtherCollideInTheUpdate)
{
    DriveIntoEachOther();
    VehicleWorldUpdate();
    ASSERT_EQ(module->lastUpdateStep, 22u);
    ASSERT_EQ(module->GetCarVehicle(0), cars[0]) << "the update kept both cars";
    ASSERT_EQ(module->GetCarVehicle(1), cars[1]);
    EXPECT_GE(module->collisionWorld.broadPhase.pairCount, 1u);
    ASSERT_GE(module->islandManager.pairSetCount, 1u) << "the two cars formed a pair set";
    EXPECT_LE(Closing(), 1e-3f) << "they no longer move into each other";

    // Without candidates (what the step had before) the two pass into each other.
    DriveIntoEachOther();
    module->collisionWorld.vehiclePairSource = ko::physics::VehiclePairSource{};
    module->Step(reinterpret_cast<const uint8_t*>(&module->simWorld.objectBytes),
                 &module->simWorld.exclusionPlanes, Vector4{1.0f / 60, 1.0f / 60, 1.0f / 60, 1.0f / 60}, 0);
    EXPECT_EQ(module->collisionWorld.broadPhase.pairCount, 0u);
    EXPECT_EQ(module->collisionWorld.countP, 0u) << "no car-to-car contact";
}
} // namespace vehicle_world_pairs_test
