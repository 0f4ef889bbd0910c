/*
 * Calls the two race car entries that InstallVehicleShadowSubmitters puts in the submitter table,
 * through the table's own context pointer, and checks when they answer and what they hand back.
 * The fixture sets up a single car at index 1 of a module whose ids start at 40, so entity 41
 * names it, and the test then switches its flags off one at a time.
 */
#include "app/application/vehicle_shadow_links.h"

#include <gtest/gtest.h>

#include <memory>

#include "racecar/race_car_module.h"

namespace vehicle_shadow_links_tests
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

class VehicleShadowLinksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        raceCars = std::make_unique<RaceCarModule>();
        // A car's index is its entity id minus this base, so id 41 leads to cars[1] below.
        raceCars->baseEntityId = 40;
        RaceCarRecord& car = raceCars->cars[1];
        car.hasModel = 1;
        car.active = 1;
        car.worldMatrix.rows[3] = Vector4{5, 6, 7, 1};
        car.modelBounds = Vector4{2.0f, 0.5f, 0.0f, 0.0f};
        links.raceCars = raceCars.get();
        InstallVehicleShadowSubmitters(submitters, links);
    }

    std::unique_ptr<RaceCarModule> raceCars;
    WorldCollationLinks links;
    CollationSubmitters submitters;
};

TEST_F(VehicleShadowLinksTest, OnlyACarWithAModelThatIsActiveProbesAndLaysItsBox)
{
    Matrix44 world{};
    Vector4 a{}, b{};
    ASSERT_TRUE(submitters.raceCarPose(submitters.context, 41, world));
    EXPECT_EQ(world.rows[3].y, 6.0f);
    ASSERT_TRUE(submitters.entityBox(submitters.context, 41, world, a, b));
    // The model bounds (2, 0.5) give stations (2.5, -1.5) and a width of 2.
    EXPECT_EQ(a.x, 2.5f);
    // The expected values are exact in binary floating point, so they are compared without a
    // tolerance.
    EXPECT_EQ(a.y, -1.5f);
    EXPECT_EQ(b.z, 2.0f);

    // Each flag is cleared while the other is set, so a refusal can only come from that one flag.
    raceCars->cars[1].active = 0;
    EXPECT_FALSE(submitters.raceCarPose(submitters.context, 41, world));
    raceCars->cars[1].active = 1;
    raceCars->cars[1].hasModel = 0;
    EXPECT_FALSE(submitters.entityBox(submitters.context, 41, world, a, b));
    // Not a race car's id: below the first, past the eighth, or another module's probe tag.
    for (uint32_t entity : {39u, 48u, 0x10001u})
        EXPECT_FALSE(submitters.raceCarPose(submitters.context, entity, world)) << entity;
}
} // namespace vehicle_shadow_links_tests
