// The world's body set and the vehicle world share command 6: a body that wakes in the world is
// taken over by the vehicle world as the physics object its collision kind names.
#include "world/world_body_set.h"

#include <gtest/gtest.h>

#include <new>

#include "racecar/sound_test_resource.h"
#include "vehicle/models/helicopter_physics_object.h"
#include "vehicle/models/spike_strip_physics_object.h"
#include "vehicle/vehicle_physics_test_support.h"

namespace
{
class BodySetHandOverTest : public VehiclePhysicsWorldTest
{
protected:
    void SetUp() override
    {
        VehiclePhysicsWorldTest::SetUp();
        bodies = std::make_unique<WorldBodySet>();
        bodies->Initialise(nullptr);
        uint32_t volumes = 100, objects = 2000;
        bodies->ReserveSceneIds(&volumes, &objects);
        // The entity's model handle leads to the physics definition, as loaded data does.
        new (definitionResource.main) PhysicsDefinition(definition);
    }

    // Entity `id` at (x, 0, z) with a body of the collision kind in slot `index`, woken by one
    // update of the body set and handed over by one drain of the vehicle world.
    void WakeBody(WorldEntity& e, uint32_t id, uint32_t index, uint32_t kind, float x, float z)
    {
        e.Initialise(id);
        e.transform = kUnitMatrix;
        e.transform.rows[3] = {x, 0.0f, z, 1.0f};
        e.velocity = {0.5f, 0.0f, 0.0f, 0.0f};
        e.definition = definitionResource.At(0);
        ASSERT_TRUE(bodies->AddBody(&sceneInbox, &e, index, kind, 0, 9, box));
    }
    void HandOver()
    {
        bodies->Update(nullptr, 0, inbox.get(), &view);
        module->HandleInputs();
        inbox->Clear();
    }

    SoundTestResource definitionResource{uint32_t(sizeof(PhysicsDefinition))};
    std::unique_ptr<WorldBodySet> bodies;
    ModuleCommandBufferStorage<256, 65536> sceneInbox;
    WorldBodyVehicleView view;
    VolumeImage box{};
};
} // namespace

TEST_F(BodySetHandOverTest, WokenWeaponBodiesBecomeTheVehicleWorldsObjectsOfTheirKind)
{
    WorldEntity helicopter, spikes;
    WakeBody(helicopter, 4097, 1, 2, 3.0f, 5.0f);
    WakeBody(spikes, 4099, 3, 3, -7.0f, 11.0f);
    HandOver();
    EXPECT_EQ(module->droppedCommands, 0u);

    const struct
    {
        uint16_t id;
        const void* token;
        uint32_t bodyIndex;
        float x, z;
    } cases[] = {
        {4097, &HelicopterPhysicsObject::kTypeToken, 1, 3.0f, 5.0f},
        {4099, &SpikeStripPhysicsObject::kTypeToken, 3, -7.0f, 11.0f},
    };
    for (const auto& c : cases)
    {
        auto* object = static_cast<PhysicsObject*>(module->simWorld.GetObjectById(c.id));
        ASSERT_NE(object, nullptr) << c.id;
        EXPECT_TRUE(object->IsA(c.token)) << c.id;
        const int32_t entry = module->simWorld.FindEntryById(c.id);
        ASSERT_LT(entry, VehicleSimWorld::kEntryCount);
        EXPECT_EQ(module->simWorld.modelIds[entry], int32_t(bodies->SceneBodyId(c.bodyIndex))) << c.id;
        const KoMathVPU::Matrix44 pose = object->GetWorldMatrix();
        EXPECT_EQ(pose.rows[3].x, c.x) << c.id;
        EXPECT_EQ(pose.rows[3].z, c.z) << c.id;
    }
}
