/*
 * Checks the light points and draw arguments that the renderer derives from one car record. The
 * fixture lays out a small image of loaded data in a low memory block and gives it to a car of a
 * RaceCarModule, so that BuildLocalSelfIllumLights and BuildCarDrawArgs can follow handles into
 * it. SetUp makes the model with its keyed locators and the car; a test then adds lamps with Light
 * and AddLamps before it asks for results. Allocations, handles and 32-bit addresses all refer to
 * that one block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/modules/entity_table.h"
#include "graphics/lamp_pattern.h"
#include "racecar/car_part_pose.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_renderer.h"
#include "racecar/vehicle_light_controller.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"

namespace race_car_view_submission_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using namespace RaceCarRenderer;

void PutWord(uint8_t* p, uint32_t at, uint32_t v)
{
    std::memcpy(p + at, &v, sizeof v);
}

// One car whose lamp controller carries glow lights, in loaded data behind one resource entry.
class CarViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The entry takes the first 256 bytes and Make hands out what follows. mainAt keeps that
        // start, because handle offsets count from it and not from the block's base.
        entry = new (low.Base()) ResourceEntry{};
        used = 256;
        entry->data[MAIN] = low.Address(used);
        entry->size[MAIN] = uint32_t(low.Size() - used);
        mainAt = used;
        GetEntityTable().Reset();
        ASSERT_TRUE(heap.Init(heapBlock.get(), kHeapBytes));
        registry.Init(&heap, 0);
        module = std::make_unique<RaceCarModule>();
        module->Construct();
        model = Make(64);
        // Key 1: a locator facing +z at the origin and one facing -z at x = 1; key 2: 20 facing +z.
        auto* records = Make<KeyedRecord>(sizeof(KeyedRecord) * 2);
        auto* pair = Make<KeyedPlacement>(sizeof(KeyedPlacement) * 2);
        // Rotations are quaternions with w last: {0, 0, 0, 1} is no turn, and {0, 1, 0, 0} is a
        // half turn about y, which takes +z to -z.
        pair[0] = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
        pair[1] = {{0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 1.0f}};
        auto* many = Make<KeyedPlacement>(sizeof(KeyedPlacement) * 20);
        for (uint32_t i = 0; i < 20; ++i)
            many[i] = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, float(i), 0.0f, 1.0f}};
        records[0] = {2, pair, nullptr};
        records[1] = {20, many, nullptr};
        auto* keys = Make<uint32_t>(8);
        keys[0] = 1;
        keys[1] = 2;
        KeyedRecordList list = {2, keys, records};
        std::memcpy(model + kModelKeyedRecordsAt, &list, sizeof list);
        car = module->GetCarRecord(0);
        car->SetControllerRegistry(&registry);
        car->model = HandleTo(model);
        car->hasModel = 1;
        car->SetActive();
        // An identity world matrix keeps model and world space equal, so point positions can be
        // compared with locator positions directly.
        car->worldMatrix.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        car->worldMatrix.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        car->worldMatrix.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        car->worldMatrix.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    }
    // The controllers were created in heap, so they go while the heap and the registry still
    // exist; the fixture's members are destroyed after this.
    void TearDown() override { car->RemoveAllControllers(); }

    // Hands out zeroed bytes at the next multiple of 16: with used at 328 the result starts at
    // (328 + 15) & ~15 = 336. No constructor runs, so T must be usable as zero-filled memory.
    template <class T = uint8_t> T* Make(size_t bytes)
    {
        used = (used + 15) & ~size_t(15);
        std::memset(low.Base() + used, 0, bytes);
        auto* p = reinterpret_cast<T*>(low.Base() + used);
        used += bytes;
        return p;
    }
    // All handles share the one entry and differ only in offset. The pointer must come from Make,
    // since an address before mainAt would wrap the unsigned offset.
    DovResource::THandle HandleTo(const void* p) const
    {
        DovResource::THandle h;
        h.entry = entry;
        h.offset = uint32_t(static_cast<const uint8_t*>(p) - (low.Base() + mainAt));
        return h;
    }
    // Drops the upper half of a 64-bit pointer, which loses nothing only for memory below 4 GiB.
    static uint32_t Address(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
    void PutHandle(uint8_t* at, const void* p) const
    {
        const DovResource::THandle h = HandleTo(p);
        std::memcpy(at, &h, sizeof h);
    }
    // A pattern that holds one value at every time.
    const uint8_t* Steady(float value)
    {
        auto* samples = Make<float>(8);
        samples[0] = samples[1] = value;
        auto* segment = Make<LampPatternSegment>(sizeof(LampPatternSegment));
        segment->share = 1.0f;
        segment->sampleCount = 2;
        segment->samples = samples;
        auto* pattern = Make<LampPattern>(sizeof(LampPattern));
        pattern->segmentCount = 1;
        pattern->segments = segment;
        return reinterpret_cast<const uint8_t*>(pattern);
    }
    // A lamp light definition, its pattern (null: none) and locator key; a glowing one has the
    // shape of the fourth kind, which also makes the controller the car's light controller.
    uint8_t* Light(bool glows, const uint8_t* pattern, uint32_t key = 1)
    {
        // The kind is reached in two steps: the definition holds a handle to the shape, and the
        // shape starts with a handle to the descriptor, whose second word tells the kinds apart.
        auto* descriptor = Make<uint32_t>(16);
        descriptor[1] = glows ? VehicleLightController::kFourthLampShape : 283199u;
        uint8_t* shape = Make(64);
        PutHandle(shape, descriptor);
        uint8_t* d = Make(80);
        PutHandle(d + LampLightDefinition::kShapeAt, shape);
        if (pattern != nullptr)
            PutHandle(d + LampLightDefinition::kPatternAt, pattern);
        PutWord(d, LampLightDefinition::kConditionAt, 3);
        PutWord(d, LampLightDefinition::kLocatorKeyAt, key);
        return d;
    }
    // At least one light must glow, or the car gets no light controller and the check at the end
    // fails. That ASSERT returns only from this helper, so the calling test goes on after a
    // failure.
    void AddLamps(std::initializer_list<uint8_t*> lights)
    {
        uint8_t* instance = Make(96);
        auto* table = Make<uint32_t>(4 * lights.size());
        uint32_t n = 0;
        for (uint8_t* l : lights)
            table[n++] = Address(l);
        PutWord(instance, VehicleLightInstance::kLightDefinitionsAt, Address(table));
        PutWord(instance, VehicleLightInstance::kLightDefinitionCountAt, n);
        ControllerInstanceRef ref;
        ref.instance = HandleTo(instance);
        ref.typeId = VehicleLightController::kTypeId;
        car->AddController(VehicleLightController::Create(heap, ref, car));
        ASSERT_NE(car->GetLightController(), nullptr);
    }

    loader_test::LowBlock low{256 * 1024};
    ResourceEntry* entry = nullptr;
    size_t used = 0;
    size_t mainAt = 0;
    static constexpr uint32_t kHeapBytes = 64 * 1024;
    std::unique_ptr<uint8_t[]> heapBlock{new uint8_t[kHeapBytes]};
    MemoryHeap heap;
    ControllerTypeRegistry registry;
    std::unique_ptr<RaceCarModule> module;
    uint8_t* model = nullptr;
    RaceCarRecord* car = nullptr;
    Vector4 points[16];
    float radii[16];
};

TEST_F(CarViewTest, OnlyGlowLightsFacingTheCameraBecomeLocalPoints)
{
    // A glowing lamp with a pattern glows; another kind, and a glowing lamp without a pattern, do not.
    AddLamps({Light(false, Steady(1.0f)), Light(true, nullptr), Light(true, Steady(0.5f))});
    // From the origin the way to the camera is (0, 0, 10), along that locator's +z. From x = 1 it
    // is (-1, 0, 10), which gives -10 against -z, so the second locator is dropped.
    ASSERT_TRUE(BuildLocalSelfIllumLights(*car, points, radii, {0.0f, 0.0f, 10.0f, 1.0f}, 0.25f));
    // Only the locator facing +z faces a camera at z = 10; brightness 0.5^10.
    EXPECT_FLOAT_EQ(points[0].w, 0.0009765625f);
    EXPECT_EQ(points[0].x, 0.0f);
    EXPECT_FLOAT_EQ(radii[0], 222.76675f);
    EXPECT_EQ(points[1].w, 0.0f) << "the locator facing away adds nothing";
    EXPECT_EQ(radii[1], 1.0f);
    EXPECT_EQ(radii[15], 1.0f);

    // From behind, the other locator faces the camera instead.
    ASSERT_TRUE(BuildLocalSelfIllumLights(*car, points, radii, {0.0f, 0.0f, -10.0f, 1.0f}, 0.25f));
    // Points are packed from slot 0: the first locator is now the one left out, and the second
    // takes the slot without a gap.
    EXPECT_FLOAT_EQ(points[0].x, 1.0f);
    EXPECT_EQ(radii[1], 1.0f);
}

TEST_F(CarViewTest, DimLightsAndCarsWithoutALightControllerGiveNoPoints)
{
    // Without a light controller the result is false, yet the radii are still reset to 1.
    EXPECT_FALSE(BuildLocalSelfIllumLights(*car, points, radii, {0.0f, 0.0f, 10.0f, 1.0f}, 0.0f));
    EXPECT_EQ(radii[0], 1.0f);
    // 0.35^10 is below 0.0001.
    AddLamps({Light(true, Steady(0.35f))});
    // True tells that the car has a light controller, not that a point was found: 0.35^10 is about
    // 0.000028 and adds nothing.
    EXPECT_TRUE(BuildLocalSelfIllumLights(*car, points, radii, {0.0f, 0.0f, 10.0f, 1.0f}, 0.0f));
    EXPECT_EQ(radii[0], 1.0f);
    EXPECT_EQ(points[0].w, 0.0f);
}

TEST_F(CarViewTest, AtMostSixteenPointsInTheOrderOfTheKeptLights)
{
    // Key 1 gives one point, as its other locator faces away, and key 2 offers 20, so 15 fill the
    // array and the last 5 are dropped. The first two points both have y = 0; brightness 1.0
    // against 0.9^10, about 0.35, shows the order of the lights.
    AddLamps({Light(true, Steady(1.0f), 1), Light(true, Steady(0.9f), 2)});
    ASSERT_TRUE(BuildLocalSelfIllumLights(*car, points, radii, {0.0f, 0.0f, 10.0f, 1.0f}, 0.0f));
    EXPECT_EQ(points[0].w, 1.0f);
    EXPECT_EQ(points[0].y, 0.0f);
    for (uint32_t i = 1; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(points[i].y, float(i - 1)) << i;
        EXPECT_FLOAT_EQ(radii[i], 222.76675f) << i;
    }
}

TEST_F(CarViewTest, TheCarSelectScreenDrawsEveryCarAsThePlayersAtTheFirstLevel)
{
    const float fade[8] = {0.75f};
    const uint32_t lods[8] = {3};
    CarViewArgs view;
    view.fade = fade;
    view.lods = lods;
    view.playerCube = 11;
    view.othersCube = 22;
    // The car drawn is number 0, so any other index here makes it someone else's and selects cube
    // texture 22.
    view.localCar = 5;
    view.camera = {3.0f, 4.0f, 0.0f, 1.0f};
    VehicleDrawParams params;
    VehicleDrawArgs args = BuildCarDrawArgs(*module, 0, view, params);
    EXPECT_EQ(args.fade, 0.75f);
    EXPECT_EQ(args.lod, 3u);
    EXPECT_EQ(args.cubeTexture, 22u);
    EXPECT_FALSE(args.local);
    EXPECT_TRUE(args.damageShading);
    EXPECT_FLOAT_EQ(args.distance, 5.0f);
    EXPECT_EQ(args.environmentIndex, 1u) << "a car without a siren";
    EXPECT_TRUE(args.skinnedSecondMesh);

    // fade, lods and localCar keep their earlier values, so the changed results come from this
    // flag alone.
    view.carSelect = true;
    args = BuildCarDrawArgs(*module, 0, view, params);
    EXPECT_EQ(args.fade, 0.0f);
    EXPECT_EQ(args.lod, 0u);
    EXPECT_EQ(args.cubeTexture, 11u);
    EXPECT_TRUE(args.local);
    EXPECT_FALSE(args.damageShading);
}

TEST_F(CarViewTest, TheLampStateGivesTheMaskAndTheGlowPoints)
{
    AddLamps({Light(true, Steady(1.0f))});
    RaceCarRenderState* state = module->GetCarRenderState(0);
    state->lampFlags = 0x02;
    state->lampIntensity = 0.5f;
    CarViewArgs view;
    view.camera = {0.0f, 0.0f, 10.0f, 1.0f};
    VehicleDrawParams params;
    VehicleDrawArgs args = BuildCarDrawArgs(*module, 0, view, params);
    EXPECT_EQ(args.selfIlluminationMask.x, 2.0f);
    EXPECT_EQ(args.selfIlluminationMask.y, 0.0f);
    EXPECT_EQ(args.localLights[0].w, 0.0f) << "no glow points without lamp bit 3";
    EXPECT_EQ(args.fog.w, 1.0f) << "no fog parameters: no fog";

    // 0x08 is bit 3. The pattern holds 1.0, and 1.0^10 stays 1.
    state->lampFlags = 0x08;
    args = BuildCarDrawArgs(*module, 0, view, params);
    EXPECT_EQ(args.localLights[0].w, 1.0f);
    EXPECT_FLOAT_EQ(args.localRecipRadiusSq[0], 222.76675f);

    // A mirror or environment-map view takes neither fog nor lamps.
    view.mirrorOrEnvmap = true;
    args = BuildCarDrawArgs(*module, 0, view, params);
    // The lamp flags are still 0x08, so the missing glow point is due to the view alone.
    EXPECT_EQ(args.localLights[0].w, 0.0f);
    EXPECT_EQ(args.fog.w, 0.0f);
}
} // namespace race_car_view_submission_test
