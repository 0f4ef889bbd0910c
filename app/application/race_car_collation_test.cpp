/*
 * Checks what RaceCarViewFor hands the race-car renderer for a view, and the two entries
 * InstallRaceCarSubmitter puts into the collation's submitters. Most cases run without a graphics
 * device: a fixture builds a view over two listed cars, the case changes the modules' values or
 * links, and the filled arguments are compared with them. The irradiance cube case needs real
 * render targets, so it has a fixture of its own that creates and shuts down the device. It also
 * swaps entries of the program-wide render target table and puts them back before it ends.
 */
#include "app/application/race_car_collation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphics_module.h"
#include "graphics/render_target_table.h"
#include "graphics/visible_entities.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_renderer.h"
#include "render/device/device_test_support.h"
#include "render/device/render_target_set.h"
#include "render/packets/render_camera.h"

namespace race_car_collation_tests
{
using KoMathVPU::Vector4;

// The outputs are members because args.lods is set to point at lods, and params at lists, so both
// must live as long as the test reads them. links is declared after the modules it points to, and
// so is destroyed before them.
class RaceCarCollationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        graphics = std::make_unique<GraphicsModule>();
        raceCars = std::make_unique<RaceCarModule>();
        entities = std::make_unique<FilteredEntityData>();
        links.graphics = graphics.get();
        links.raceCars = raceCars.get();
        // Row 3 of cameraToWorld is the camera's position, which the view passes on as
        // args.camera.
        camera.cameraToWorld.rows[3] = Vector4{1, 2, 3, 1};
        // The ids 40 and 41 differ from the indices 0 and 1, so an index given in place of an id
        // would show.
        entities->raceCars[0] = 40;
        entities->raceCars[1] = 41;
        entities->raceCarCount = 2;
    }
    // Only the kind differs between the views of these tests; everything else points into the
    // fixture.
    CollationView View(uint32_t kind) { return {kind, 0, &camera, entities.get(), &lists, nullptr}; }

    std::unique_ptr<GraphicsModule> graphics;
    std::unique_ptr<RaceCarModule> raceCars;
    std::unique_ptr<FilteredEntityData> entities;
    WorldCollationLinks links;
    RenderCamera camera{};
    RenderListSet lists{};
    RaceCarRenderer::CarViewArgs args;
    RaceCarRenderer::VehicleDrawParams params;
    uint32_t lods[8] = {};
};

TEST_F(RaceCarCollationTest, TheMainViewDrawsItsListedCarsAtTheirOwnLevelsIntoItsList)
{
    // Only car 1 gets a new level; car 0 keeps the start value, expected as 4 below, which shows
    // that the levels are taken per car.
    graphics->viewCarDetailLevels.levels[1] = 2;
    graphics->environmentValues.keyLightColour = {0.5f, 0.25f, 0.125f, 1.0f};
    // x and z alone already have length one (0.36 + 0.64), so the 0.6 and 0.8 expected below hold
    // even if the direction is flattened to the ground and normalized.
    graphics->environmentValues.keyLightDirection = {0.6f, -0.6f, 0.8f, 0.0f};
    graphics->environmentValues.fog.distance = {0.01f, 0.0f, 1.0f, 0.25f};
    // blend.x is 0 here while the fog's own blend.x must come out as 0.25, so copying this vector
    // whole would fail the test.
    graphics->environmentValues.fog.blend = {0.0f, 0.75f, 0.125f, 0.0f};
    graphics->environmentValues.environment[0] = {0.1f, 0.2f, 0.3f, 0.4f};
    graphics->environmentValues.environment[1] = {1.5f, 2.5f, 3.5f, 4.5f};
    const CollationSlots slots{14, {51, 52}};
    // kNoCollationSlot as the detail level means that no fixed level applies.
    ASSERT_TRUE(RaceCarViewFor(links, View(kCollationMainView), slots, kNoCollationSlot, args, params, lods));
    EXPECT_EQ(args.count, 2u);
    EXPECT_EQ(args.ids[1], 41u);
    EXPECT_EQ(args.lods[1], 2u);
    EXPECT_EQ(args.lods[0], 4u);
    EXPECT_EQ(args.camera.z, 3.0f);
    EXPECT_EQ(args.keyLightColour.y, 0.25f);
    // The frame's two environment vectors, each in its own place.
    EXPECT_EQ(args.environment[0].y, 0.2f);
    EXPECT_EQ(args.environment[0].w, 0.4f);
    EXPECT_EQ(args.environment[1].x, 1.5f);
    EXPECT_EQ(args.environment[1].z, 3.5f);
    // Each car's own lighting set-up and key lights, and the fog for cars from the frame's.
    EXPECT_EQ(args.lighting, links.carLighting->setups);
    EXPECT_EQ(args.lightArrays, &links.carLighting->lightArrays[0][0]);
    ASSERT_EQ(args.fog, &links.carLighting->fog);
    EXPECT_EQ(args.fog->distance.x, 0.01f);
    EXPECT_EQ(args.fog->blend.x, 0.25f) << "away alpha: the distance vector's w";
    EXPECT_EQ(args.fog->blend.y, 0.75f);
    EXPECT_EQ(args.fog->blend.z, 0.125f);
    EXPECT_FLOAT_EQ(args.fog->keyLight.x, 0.6f);
    EXPECT_FLOAT_EQ(args.fog->keyLight.z, 0.8f);
    EXPECT_FALSE(args.mirrorOrEnvmap);
    // The fixture sets neither link, so the car select reads false and the local car -1.
    EXPECT_FALSE(args.carSelect);
    EXPECT_EQ(args.localCar, -1);
    EXPECT_EQ(params.viewSlot, 14u);
    EXPECT_EQ(params.packetSlots[0], 51u);
    EXPECT_EQ(params.packetSlots[1], 52u);
    EXPECT_EQ(params.lists, &lists);
    EXPECT_EQ(params.commands, &lists.commands);
    EXPECT_FALSE(params.envmapPass);
}

// The cars take the frame's irradiance cube as their own, the local player's car as the others,
// read through the sampler state the frame's light buffers read it with; the next frame's cube
// is the other of the two.
class RaceCarCubeTest : public ::testing::Test
{
protected:
    // The module is made before the device, so that it makes nothing of its own on it, and the
    // device gives back all it made for the test: what earlier tests of the program left alive
    // on the software device is not this test's.
    void SetUp() override
    {
        graphics = std::make_unique<GraphicsModule>();
        // Taken before the device exists, so that TearDown can compare against it once the device
        // is gone.
        before = platform::LiveGraphicsObjectLabels();
        InitPresentSettings(&settings, 4);
        ASSERT_TRUE(InitDeviceLayer());
        // A failed assertion here skips the test body, but TearDown still runs.
        ASSERT_TRUE(CreateDevice(&settings));
    }
    void TearDown() override
    {
        // The labels are compared only after the shutdown, because the device's own objects count
        // until then.
        ShutdownDevice();
        EXPECT_EQ(platform::LiveGraphicsObjectLabels(), before) << "device objects left behind";
        graphics.reset();
    }
    std::unique_ptr<GraphicsModule> graphics;
    PresentSettings settings{};
    std::vector<std::string> before;
};

TEST_F(RaceCarCubeTest, EveryCarIsLitByTheIrradianceCubeOfItsFrame)
{
    auto raceCars = std::make_unique<RaceCarModule>();
    auto entities = std::make_unique<FilteredEntityData>();
    entities->raceCars[0] = 40;
    entities->raceCarCount = 1;
    WorldCollationLinks links;
    links.graphics = graphics.get();
    links.raceCars = raceCars.get();
    RenderCamera camera{};
    RenderListSet lists{};
    const CollationView view{kCollationMainView, 0, &camera, entities.get(), &lists, nullptr};
    const RenderTargetSetDescription d = CubeTargetDescription(8);
    // Render target records are 32-bit addressed: the two live in the program's low static data.
    static RenderTargetSet cubes[2];
    // The static records outlast a run of this test, so they are reset before Create in case the
    // test is repeated in one process.
    cubes[0] = RenderTargetSet{};
    cubes[1] = RenderTargetSet{};
    ASSERT_TRUE(cubes[0].Create(d));
    ASSERT_TRUE(cubes[1].Create(d));
    RenderTargetTable& table = GetRenderTargetTable();
    // The table is shared by the whole program, so what is replaced below is remembered first.
    RenderTargetSet* kept[2] = {table.entries[kTargetCubeIrradiance], table.entries[kTargetCubeIrradianceAlternate]};
    SamplerState* keptSampler = table.linearSampler;
    SamplerState linear{};
    table.entries[kTargetCubeIrradiance] = &cubes[0];
    table.entries[kTargetCubeIrradianceAlternate] = &cubes[1];
    table.linearSampler = &linear;

    RaceCarRenderer::CarViewArgs args;
    RaceCarRenderer::VehicleDrawParams params;
    uint32_t lods[8] = {};
    const CollationSlots slots{14, {51, 52}};
    uintptr_t seen[2] = {};
    // Each pass stands for one frame: the renderer steps to its next cube, then the view is
    // filled.
    for (uintptr_t& cube : seen)
    {
        graphics->renderer.NextIrradianceCube();
        ASSERT_TRUE(RaceCarViewFor(links, view, slots, kNoCollationSlot, args, params, lods));
        cube = args.playerCube;
        EXPECT_EQ(args.othersCube, args.playerCube);
        EXPECT_EQ(args.cubeSampler, reinterpret_cast<uintptr_t>(&linear));
    }
    // The first step lands on the alternate entry, so cubes[1] is seen first and cubes[0] second.
    // The value compared is the address of the target's first raster.
    EXPECT_EQ(seen[0], reinterpret_cast<uintptr_t>(&cubes[1].rasters[0]));
    EXPECT_EQ(seen[1], reinterpret_cast<uintptr_t>(&cubes[0].rasters[0]));

    // Without a cube texture a car binds none of its own.
    table.entries[kTargetCubeIrradiance] = nullptr;
    // The second step left the renderer on the entry just cleared, so the other one can stay set.
    ASSERT_TRUE(RaceCarViewFor(links, view, slots, kNoCollationSlot, args, params, lods));
    EXPECT_EQ(args.playerCube, 0u);
    EXPECT_EQ(args.othersCube, 0u);

    // Without this the table would keep pointing at released cubes and at a sampler local to this
    // function.
    table.entries[kTargetCubeIrradiance] = kept[0];
    table.entries[kTargetCubeIrradianceAlternate] = kept[1];
    table.linearSampler = keptSampler;
    // Released before TearDown, whose label comparison would otherwise count them as left behind.
    cubes[0].Release();
    cubes[1].Release();
}

// A light straight down has no horizontal part, and normalizing a zero vector would divide by zero
// and spread through the fog colour.
TEST_F(RaceCarCollationTest, AKeyLightStraightDownGivesTheCarsFiniteFog)
{
    // The environment's start values: the key light straight down.
    graphics->environmentValues.fog.distance = {0.01f, 0.0f, 1.0f, 0.25f};
    graphics->environmentValues.fog.awayColour = {0.2f, 0.2f, 0.2f, 0.0f};
    graphics->environmentValues.fog.towardColour = {0.6f, 0.6f, 0.6f, 0.0f};
    const CollationSlots slots{14, {51, 52}};
    ASSERT_TRUE(RaceCarViewFor(links, View(kCollationMainView), slots, kNoCollationSlot, args, params, lods));
    ASSERT_NE(args.fog, nullptr);
    Vector4 fog;
    // The two points are 50 apart, 30 along x and 40 along z.
    args.fog->ComputeFogColour(fog, {0.0f, 0.0f, 0.0f, 1.0f}, {30.0f, 0.0f, 40.0f, 1.0f});
    EXPECT_TRUE(std::isfinite(fog.x) && std::isfinite(fog.w));
    // An even mix of 0.2 and 0.6 is 0.4.
    EXPECT_FLOAT_EQ(fog.x, 0.4f) << "the two colours mixed evenly";
}

// What is read here is the flags: mirrorOrEnvmap is set for both mirrors and cube faces,
// envmapPass for cube faces alone.
TEST_F(RaceCarCollationTest, ReflectionsTakeTheFixedLevelAndMirrorsAndCubeFacesNoFog)
{
    // The second packet slot is missing and the view still draws; only a missing list slot refuses
    // it.
    const CollationSlots slots{16, {55, kNoCollationSlot}};
    ASSERT_TRUE(RaceCarViewFor(links, View(kCollationReflection), slots, 4, args, params, lods));
    // All eight entries take the fixed level, also those past the two listed cars.
    for (uint32_t l : lods)
        EXPECT_EQ(l, 4u);
    EXPECT_FALSE(args.mirrorOrEnvmap);
    ASSERT_TRUE(RaceCarViewFor(links, View(kCollationMirror), slots, kNoCollationSlot, args, params, lods));
    EXPECT_TRUE(args.mirrorOrEnvmap);
    EXPECT_FALSE(params.envmapPass);
    ASSERT_TRUE(
        RaceCarViewFor(links, View(kCollationEnvmapFace), slots, kNoCollationSlot, args, params, lods));
    EXPECT_TRUE(args.mirrorOrEnvmap);
    EXPECT_TRUE(params.envmapPass);
}

TEST_F(RaceCarCollationTest, TheCarSelectScreenAndTheLocalCarComeFromTheRaceCarsLinks)
{
    raceCars->links.isCarSelectShowing = [] { return true; };
    raceCars->links.getLocalPlayerRaceCar = [] { return 3; };
    ASSERT_TRUE(RaceCarViewFor(links, View(kCollationMainView), CollationSlots{14, {51, 52}},
                               kNoCollationSlot, args, params, lods));
    EXPECT_TRUE(args.carSelect);
    EXPECT_EQ(args.localCar, 3);
}

// The installed local-car entry answers what game logic names to the race cars, afresh at every
// call, and -1 without the race cars or their link.
TEST_F(RaceCarCollationTest, TheLocalPlayersCarIsTheOneTheRaceCarsAreTold)
{
    CollationSubmitters submitters;
    InstallRaceCarSubmitter(submitters, links);
    ASSERT_NE(submitters.localPlayerCar, nullptr);
    EXPECT_EQ(submitters.localPlayerCar(submitters.context), -1);
    // Static because the lambda below has no capture and could not read an ordinary local.
    static int32_t named = 5;
    raceCars->links.getLocalPlayerRaceCar = [] { return named; };
    // 0 is a real car and -1 means none; both must come through unchanged.
    for (int32_t car : {5, 0, 7, -1})
    {
        named = car;
        EXPECT_EQ(submitters.localPlayerCar(submitters.context), car);
    }
    named = 2;
    // The entry reads links through its context at each call, so clearing the pointer after the
    // installation takes effect at once and 2 is no longer answered.
    links.raceCars = nullptr;
    EXPECT_EQ(submitters.localPlayerCar(submitters.context), -1);
}

TEST_F(RaceCarCollationTest, NoCarsAreDrawnWithoutTheRaceCarsOrAList)
{
    // The packet slots are given, but without a list slot the view is refused.
    EXPECT_FALSE(RaceCarViewFor(links, View(kCollationMainView), CollationSlots{kNoCollationSlot, {0, 0}},
                                kNoCollationSlot, args, params, lods));
    links.raceCars = nullptr;
    EXPECT_FALSE(RaceCarViewFor(links, View(kCollationMainView), CollationSlots{14, {51, 52}},
                                kNoCollationSlot, args, params, lods));
    CollationSubmitters submitters;
    InstallRaceCarSubmitter(submitters, links);
    EXPECT_EQ(submitters.context, &links);
    ASSERT_NE(submitters.raceCars, nullptr);
    // Without the race cars the entry draws nothing and does not fail.
    const CollationSlots all[3] = {{14, {51, 52}}, {15, {53, 54}}, {16, {55, kNoCollationSlot}}};
    // RaceCarViewFor answers false here, so SubmitCars is not reached and the unfilled arguments
    // are not used.
    submitters.raceCars(submitters.context, View(kCollationMainView), all, kNoCollationSlot);
}
} // namespace race_car_collation_tests
