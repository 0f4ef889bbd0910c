#include "app/application/car_lamp_links.h"

#include <gtest/gtest.h>

#include <memory>

#include "effects/lighting/light_list_test_support.h"
#include "graphics/graphics_module.h"
#include "graphics/lamp_pattern.h"
#include "graphics/render_interface_module.h"
#include "racecar/race_car_module.h"
#include "render/packets/render_camera.h"

namespace car_lamp_links_tests
{
using KoMathVPU::Vector4;

// The race cars' lamps need no world module: the lists take them without one.
class CarLampLinksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        links.graphics = graphics.get();
        graphics->collation.lightList = &lights.list;
        links.raceCars = raceCars.get();
        InstallWorldSubmitters(submitters, links);
        InstallCarLampSubmitters(submitters, links);
        entities->firstLightCount = entities->secondLightCount = 0;
        RaceCarRecord& car = raceCars->cars[2];
        car.hasModel = 1;
        car.SetActive();
        // Last frame's records hold something else.
        for (VehicleLightingRecord& r : records)
        {
            r.count = 99;
            r.headlight = 5;
            r.enable = 1;
        }
    }
    CollationView View() { return {kCollationMainView, 0, &camera, entities.get(), nullptr, records}; }

    std::unique_ptr<GraphicsModule> graphics = std::make_unique<GraphicsModule>();
    StartedLightList lights;
    std::unique_ptr<RaceCarModule> raceCars = std::make_unique<RaceCarModule>();
    std::unique_ptr<FilteredEntityData> entities = std::make_unique<FilteredEntityData>();
    WorldCollationLinks links;
    CollationSubmitters submitters;
    RenderCamera camera{};
    VehicleLightingRecord records[kVehicleLightingRecords] = {};
};

TEST_F(CarLampLinksTest, ALightListThatTakesTheRaceCarsLightsRebuildsEveryCarsLampRecord)
{
    ASSERT_NE(links.carLamps, nullptr);
    ASSERT_NE(links.raceCarLamps, nullptr);
    // Without the race cars among its sources the cars' lamps stay out of the list.
    submitters.lights(submitters.context, 0, kLightsWorldFirstKind | kLightsWorldSecondKind, View());
    EXPECT_EQ(records[2].count, 99u);
    // Nor without the race car module, though the list asks for them.
    links.raceCars = nullptr;
    submitters.lights(submitters.context, 0, kLightsWorldSecondKind | kLightsRaceCars, View());
    EXPECT_EQ(records[2].count, 99u);
    links.raceCars = raceCars.get();
    submitters.lights(submitters.context, 0, kLightsWorldSecondKind | kLightsRaceCars, View());
    // A car with no lamps, and the cars without a model, keep no lamps and no headlight.
    for (uint32_t car = 0; car < kVehicleLightingRecords; ++car)
    {
        EXPECT_EQ(records[car].count, 0u) << car;
        EXPECT_EQ(records[car].headlight, 0x7FFFFFFFu) << car;
        EXPECT_EQ(records[car].enable, 0u) << car;
    }
    EXPECT_EQ(lights.list.pointLists[0].open, 0) << "the list is closed after the cars' lamps";
}

TEST_F(CarLampLinksTest, TheMainViewsCarLightingLightsAllEightCarsAndTakesTheirLampGlows)
{
    ASSERT_NE(submitters.raceCarLighting, nullptr);
    RenderInterface::GetLampEmitterBatches().Clear();
    links.carLighting->setupCount = 0;
    links.carLighting->lightArrays[3][0] = Vector4{1, 1, 1, 1};
    submitters.raceCarLighting(submitters.context, View());
    EXPECT_EQ(links.carLighting->setupCount, 8u);
    EXPECT_EQ(links.carLighting->arrayCount, 8u);
    EXPECT_EQ(links.carLighting->lightArrays[3][0].x, 0.0f) << "last frame's key lights are cleared";
    // The car has no lamp controllers, so it has no glows to hand in.
    EXPECT_EQ(RenderInterface::GetLampEmitterBatches().count, 0u);
}
} // namespace car_lamp_links_tests
