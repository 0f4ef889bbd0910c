#include "app/application/car_lamp_links.h"

#include <gtest/gtest.h>

#include <memory>

#include "effects/lighting/light_list_test_support.h"
#include "graphics/graphics_module.h"
#include "graphics/lamp_pattern.h"
#include "graphics/render_interface_module.h"
#include "racecar/race_car_module.h"
#include "render/packets/render_camera.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_manager.h"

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
// The lamps of the cars' tables glow in the view's render list: one point each, at the lamp and
// facing along it, with the lamp glow template; never outside the render phase, past the last
// list or without a loaded template.
TEST(CarLampGlows, EveryLampOfTheCarsTablesIsAPointGlowOfTheViewsListWhileTheRenderPhaseIsOpen)
{
    auto frame = std::make_unique<CarLampFrame>();
    const Vector4 positions[3] = {{1.5f, 2.0f, -3.0f, 1.0f}, {-4.0f, 0.5f, 6.0f, 1.0f}, {7.0f, 1.0f, 8.5f, 1.0f}};
    const Vector4 directions[3] = {{0.0f, 0.0f, 1.0f, 0.0f}, {0.6f, 0.0f, 0.8f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}};
    // Car 1 has two lamps, car 6 one; the others none, though car 3 holds a stale lamp past its count.
    frame->tables[1].count = 2;
    frame->tables[6].count = 1;
    for (uint32_t k = 0; k < 2; ++k)
    {
        frame->tables[1].positions[k] = positions[k];
        frame->tables[1].directions[k] = directions[k];
    }
    frame->tables[6].positions[0] = positions[2];
    frame->tables[6].directions[0] = directions[2];
    frame->tables[3].positions[0] = {9, 9, 9, 1};

    loader_test::LowBlock block{4096};
    auto* entry = new (block.Base()) ResourceEntry();
    entry->data[MAIN] = uint32_t(uintptr_t(block.Base() + 256));
    entry->size[MAIN] = 88;
    DovResource::THandle glow;
    glow.entry = entry;
    auto renderFrame = std::make_unique<RenderInterfaceFrame>();
    auto state = std::make_unique<RenderInterfaceState>();
    state->frame = renderFrame.get();
    for (RenderList& l : renderFrame->lists)
        l.Reset();

    // The simulation phase has no render lists; an unloaded template draws nothing.
    state->OpenForSimulation();
    AddLampGlows(*frame, state.get(), 1, glow);
    state->Close();
    state->OpenForRender();
    AddLampGlows(*frame, state.get(), 1, DovResource::THandle{});
    AddLampGlows(*frame, state.get(), RenderInterfaceFrame::kRenderLists, glow);
    AddLampGlows(*frame, nullptr, 1, glow);
    for (const RenderList& l : renderFrame->lists)
        EXPECT_EQ(l.pointCount, 0u);

    AddLampGlows(*frame, state.get(), 1, glow);
    const RenderList& list = renderFrame->lists[1];
    ASSERT_EQ(list.pointCount, 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        const RenderListPoint& p = list.points[i];
        EXPECT_EQ(p.position.x, positions[i].x) << i;
        EXPECT_EQ(p.position.y, positions[i].y) << i;
        EXPECT_EQ(p.position.z, positions[i].z) << i;
        EXPECT_EQ(p.direction.x, directions[i].x) << i;
        EXPECT_EQ(p.direction.z, directions[i].z) << i;
        EXPECT_EQ(p.glowTemplate.GetData(), block.Base() + 256) << i;
        EXPECT_EQ(p.intensity, 1.0f) << i;
    }
    for (uint32_t l = 0; l < RenderInterfaceFrame::kRenderLists; ++l)
        EXPECT_EQ(renderFrame->lists[l].pointCount, l == 1 ? 3u : 0u) << l;
    // A second view's lamps go into its own list.
    AddLampGlows(*frame, state.get(), 0, glow);
    EXPECT_EQ(renderFrame->lists[0].pointCount, 3u);
    EXPECT_EQ(renderFrame->lists[1].pointCount, 3u);
}
} // namespace car_lamp_links_tests
