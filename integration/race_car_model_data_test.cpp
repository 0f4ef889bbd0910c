// The race car's model record as the data tool writes it, read by the cars' own physics reader:
// every reference of its fix-up list resolves inside the copy, and the records it leads to hold
// the test car's bodies, shapes, parts and handling.
#include "physics/physics_definition.h"
#include "physics/physics_object.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_physics_data.h"
#include "tools/world_data/world_data.h"
#include "vehicle/vehicle_attributes.h"
#include "vehicle/vehicle_data_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace race_car_model_data_test
{
const WorldData::Resource* RaceCarModel(const std::vector<WorldData::Bundle>& bundles)
{
    for (const WorldData::Bundle& b : bundles)
        if (b.path == "VEHICLES/VEH_2101_MS.bin")
            for (const WorldData::Resource& r : b.resources)
                if (r.name == "VEH_2101_MODEL")
                    return &r;
    return nullptr;
}

TEST(RaceCarModelData, ThePhysicsRecordsResolveAndHoldTheTestCar)
{
    const std::vector<WorldData::Bundle> bundles = WorldData::BuildRaceCarDataSet();
    const WorldData::Resource* model = RaceCarModel(bundles);
    ASSERT_NE(model, nullptr);
    RaceCarPhysicsBlock& block = GetRaceCarPhysicsBlock(7);
    RaceCarVehicleData data;
    ASSERT_TRUE(ReadVehiclePhysicsData(model->main.data(), uint32_t(model->main.size()), block, &data));
    EXPECT_EQ(data.dataWords[0], uint32_t(uintptr_t(block.bytes)));

    // The definition: five bodies (the chassis first, its hull; four wheels, a sphere each) and
    // the eight joints (a strut and an axle per wheel).
    const auto* definition = static_cast<const PhysicsDefinition*>(data.physicsDefinition);
    ASSERT_NE(definition, nullptr);
    ASSERT_EQ(definition->bodyCount, 5u);
    EXPECT_EQ(definition->mainBody, 0u);
    EXPECT_EQ(definition->joints[0].count, 8u);
    const PhysicsBodyDefinition* bodies = definition->bodies;
    EXPECT_EQ(bodies[0].hulls.count, 1u);
    EXPECT_EQ(bodies[0].spheres.count, 0u);
    EXPECT_EQ(bodies[0].mass, 1200.0f);
    const float wheelX[4] = {-0.8f, 0.8f, -0.8f, 0.8f};
    const float wheelZ[4] = {1.35f, 1.35f, -1.35f, -1.35f};
    for (uint32_t w = 1; w < 5; ++w)
    {
        SCOPED_TRACE(w);
        EXPECT_EQ(bodies[w].spheres.count, 1u);
        EXPECT_EQ(bodies[w].hulls.count, 0u);
        EXPECT_EQ(bodies[w].mass, 20.0f);
        EXPECT_EQ(bodies[w].pose.rows[3].x, wheelX[w - 1]);
        EXPECT_EQ(bodies[w].pose.rows[3].y, 0.33f);
        EXPECT_EQ(bodies[w].pose.rows[3].z, wheelZ[w - 1]);
        ASSERT_NE(bodies[w].spheres.entries, nullptr);
        const PhysicsShapeDefinition& sphere = bodies[w].spheres.entries[0];
        EXPECT_EQ(sphere.dimensions.x, 0.33f);
        EXPECT_EQ(sphere.local.rows[0].x, 1.0f);
        EXPECT_EQ(sphere.local.rows[3].w, 1.0f);
        const PhysicsJointDefinition& strut = definition->joints[0].entries[2 * (w - 1)];
        EXPECT_EQ(strut.kind, 7u);
        EXPECT_EQ(strut.bodyB, w);
        EXPECT_EQ(definition->joints[0].entries[2 * (w - 1) + 1].kind, 5u);
    }
    ASSERT_NE(bodies[0].hulls.entries, nullptr);
    EXPECT_EQ(bodies[0].hulls.entries[0].local.rows[3].y, 0.6f);

    // The data record: wheel parts 1 to 4, four suspension joints, the handling attributes.
    const auto* record = reinterpret_cast<const VehicleDataRecord*>(block.bytes + data.dataWords[1]);
    for (uint32_t w = 0; w < 4; ++w)
        EXPECT_EQ(record->wheelParts[w], int32_t(w + 1));
    EXPECT_EQ(record->joints.count, 4u);
    const VehicleAttributes* attributes = record->attributes.Get();
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->frontBrakeTorque, 1500.0f);
    EXPECT_EQ(attributes->rearBrakeTorque, 900.0f);

    // The physics model: five parts, wheels 1 to 4 (the head's table word is a reference too,
    // an address once resolved).
    VehiclePhysicsHead head;
    std::memcpy(&head, block.bytes + kVehiclePhysicsHeadAt, sizeof head);
    ASSERT_GE(head.modelTable, uint32_t(uintptr_t(block.bytes)));
    const auto* parts = reinterpret_cast<const PhysicsModelRecord*>(uintptr_t(head.modelTable) + record->modelOffset);
    EXPECT_EQ(parts->partCount, 5u);
    for (uint32_t w = 0; w < 4; ++w)
        EXPECT_EQ(parts->wheelPartIds[w], int32_t(w + 1));
    EXPECT_EQ(head.physicsBytes, uint32_t(model->main.size()));
}
} // namespace race_car_model_data_test
