#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/modules/entity_table.h"
#include "effects/lighting/light_list_test_support.h"
#include "effects/environment/dynamic_lighting_setup.h"
#include "graphics/lamp_pattern.h"
#include "racecar/car_lamps.h"
#include "racecar/race_car_module.h"
#include "racecar/vehicle_controller_services.h"
#include "racecar/vehicle_light_controller.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"

namespace car_lamps_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

std::vector<uint32_t> g_factorFlags;
float g_factor = 1.0f;
struct WorldLamp
{
    const uint8_t* record;
    Matrix44 world;
};
std::vector<WorldLamp> g_worldLamps;

void Put(uint8_t* p, uint32_t at, uint32_t v)
{
    std::memcpy(p + at, &v, sizeof v);
}
void PutF(uint8_t* p, uint32_t at, float v)
{
    std::memcpy(p + at, &v, sizeof v);
}
void PutV(uint8_t* p, uint32_t at, const Vector4& v)
{
    std::memcpy(p + at, &v, sizeof v);
}

Matrix44 Placed(const Vector4& position, const Vector4& forward)
{
    Matrix44 m = {};
    m.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = forward;
    m.rows[3] = position;
    return m;
}

// Loaded data in low memory behind one resource entry.
class CarLampsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_factorFlags.clear();
        g_factor = 1.0f;
        g_worldLamps.clear();
        entry = new (low.Base()) ResourceEntry{};
        used = 256;
        entry->data[MAIN] = low.Address(used);
        entry->size[MAIN] = uint32_t(low.Size() - used);
        mainAt = used;
        GetEntityTable().Reset();
        ASSERT_TRUE(heap.Init(heapBlock.get(), kHeapBytes));
        registry.Init(&heap, 0);
        CarLightingServices& s = GetCarLightingServices();
        s = CarLightingServices();
        s.getLightSwitchFactor = [](uint32_t flags, uint32_t)
        {
            g_factorFlags.push_back(flags);
            return g_factor;
        };
        s.getWorldLamp = [](uint32_t id, const uint8_t*& record, Matrix44& world)
        {
            if (id >= g_worldLamps.size())
                return false;
            record = g_worldLamps[id].record;
            world = g_worldLamps[id].world;
            return true;
        };
        module = std::make_unique<RaceCarModule>();
        module->Construct();
        module->links.getLocalPlayerRaceCar = [] { return 0; };
        model = Make(64);
        locators = Make<KeyedPlacement>(sizeof(KeyedPlacement) * 2);
        locators[0] = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
        locators[1] = {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}};
        auto* records = Make<KeyedRecord>(sizeof(KeyedRecord));
        records[0] = {2, locators, nullptr};
        auto* keys = Make<uint32_t>(4);
        keys[0] = 1;
        KeyedRecordList list = {1, keys, records};
        std::memcpy(model + kModelKeyedRecordsAt, &list, sizeof list);
        for (int32_t car = 0; car < 3; ++car)
        {
            RaceCarRecord* r = module->GetCarRecord(car);
            r->SetControllerRegistry(&registry);
            r->model = HandleTo(model);
            r->hasModel = 1;
            r->SetActive();
            r->worldMatrix = Placed({float(car) * 10.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f});
        }
    }
    void TearDown() override
    {
        for (int32_t car = 0; car < 3; ++car)
            module->GetCarRecord(car)->RemoveAllControllers();
        GetCarLightingServices() = CarLightingServices();
        RenderInterface::GetLampEmitterBatches().Clear();
    }

    template <class T = uint8_t> T* Make(size_t bytes)
    {
        used = (used + 15) & ~size_t(15);
        std::memset(low.Base() + used, 0, bytes);
        auto* p = reinterpret_cast<T*>(low.Base() + used);
        used += bytes;
        return p;
    }
    DovResource::THandle HandleTo(const void* p) const
    {
        DovResource::THandle h;
        h.entry = entry;
        h.offset = uint32_t(static_cast<const uint8_t*>(p) - (low.Base() + mainAt));
        return h;
    }
    static uint32_t Address(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

    // A definition record of type `type`: its first handle names a descriptor whose second word
    // is the type.
    uint8_t* Typed(uint32_t type, size_t bytes)
    {
        auto* descriptor = Make<uint32_t>(16);
        descriptor[1] = type;
        uint8_t* record = Make(bytes);
        const DovResource::THandle h = HandleTo(descriptor);
        std::memcpy(record, &h, sizeof h);
        return record;
    }
    uint8_t* Shape(uint32_t type, float radius = 4.0f, float cone = 30.0f, float intensity = 2.0f)
    {
        uint8_t* s = Typed(type, 128);
        PutV(s, 32, {1.0f, 0.5f, 0.25f, 1.0f});
        PutF(s, 48, radius);
        PutF(s, 52, cone);
        PutF(s, 56, intensity);
        PutF(s, 60, intensity);
        return s;
    }
    uint8_t* Projected(float intensity)
    {
        uint8_t* s = Typed(CarLighting::kProjectedShape, 128);
        PutV(s, 32, {0.1f, 0.2f, 1.0f, 0.0f});
        PutV(s, 48, {1.0f, 1.0f, 1.0f, 1.0f});
        PutV(s, 64, {1.0f, 1.0f, 1.0f, 1.0f});
        PutF(s, 104, 30.0f);
        PutF(s, 112, intensity);
        return s;
    }
    uint8_t* Lamp(const uint8_t* shape, uint32_t condition, uint32_t timeClass = 0, float brightness = 1.0f)
    {
        uint8_t* d = Make(80);
        PutV(d, LampLightDefinition::kColourAt, {1.0f, 1.0f, 1.0f, 1.0f});
        const DovResource::THandle h = HandleTo(shape);
        std::memcpy(d + LampLightDefinition::kShapeAt, &h, sizeof h);
        Put(d, LampLightDefinition::kConditionAt, condition);
        PutF(d, LampLightDefinition::kBrightnessAt, brightness);
        Put(d, LampLightDefinition::kLocatorKeyAt, 1);
        Put(d, LampLightDefinition::kTimeClassAt, timeClass);
        return d;
    }
    // A started lamp controller on the car with these lamp definitions (and one emitter
    // definition, so it has lamps to glow).
    VehicleLightController* AddLamps(int32_t car, std::initializer_list<uint8_t*> lamps)
    {
        uint8_t* instance = Make(96);
        auto* table = Make<uint32_t>(4 * lamps.size());
        uint32_t n = 0;
        for (uint8_t* l : lamps)
            table[n++] = Address(l);
        Put(instance, VehicleLightInstance::kLightDefinitionsAt, Address(table));
        Put(instance, VehicleLightInstance::kLightDefinitionCountAt, n);
        uint8_t* emitter = Make(64);
        Put(emitter, LampEmitterDefinition::kLocatorKeyAt, 1);
        auto* emitters = Make<uint32_t>(4);
        emitters[0] = Address(emitter);
        Put(instance, VehicleLightInstance::kEmitterDefinitionsAt, Address(emitters));
        Put(instance, VehicleLightInstance::kEmitterDefinitionCountAt, 1);
        instance[VehicleLightInstance::kStartFlagAt] = 1;
        ControllerInstanceRef ref;
        ref.instance = HandleTo(instance);
        ref.typeId = VehicleLightController::kTypeId;
        RaceCarRecord* r = module->GetCarRecord(car);
        auto* c = static_cast<VehicleLightController*>(VehicleLightController::Create(heap, ref, r));
        r->AddController(c);
        return c;
    }

    void Add(int32_t car, uint32_t mask, bool local, uint8_t zone = 0, bool inCar = false,
             const InCarLampSettings* settings = nullptr)
    {
        list.Clear();
        list.BeginView(kLightViewMain, {});
        RaceCarRenderer::AddCarLamps(*module, car, CarLampView{}, list, &table, settings, 1.0f, 0.0f, mask,
                                     lighting, local, zone, inCar);
    }

    loader_test::LowBlock low{256 * 1024};
    ResourceEntry* entry = nullptr;
    size_t used = 0;
    size_t mainAt = 0;
    static constexpr uint32_t kHeapBytes = 128 * 1024;
    std::unique_ptr<uint8_t[]> heapBlock{new uint8_t[kHeapBytes]};
    MemoryHeap heap;
    ControllerTypeRegistry registry;
    std::unique_ptr<RaceCarModule> module;
    uint8_t* model = nullptr;
    KeyedPlacement* locators = nullptr;
    StartedLightList lights;
    DynamicLightList& list = lights.list;
    const LightList<PointLightRecord>& points = list.pointLists[kLightViewMain];
    const LightList<ProjectedLightRecord>& projected = list.projectedLists[kLightViewMain];
    LampTable table;
    ViewLighting lighting;
};

TEST_F(CarLampsTest, LampsLightOnlyWithTheirBitAndTheTimeOfDayFlags)
{
    AddLamps(0, {Lamp(Shape(CarLighting::kPointShape), 5, 0), Lamp(Shape(CarLighting::kPointShape), 5, 1),
                 Lamp(Shape(CarLighting::kPointShape), 5, 2)});
    Add(0, 0, false);
    EXPECT_EQ(points.count, 0u);
    for (Vector4& p : table.positions)
        p = {-7.0f, -7.0f, -7.0f, -7.0f};
    Add(0, 1u << 5, false);
    // Each locator's place in the world: the car stands at the origin unturned, so the second
    // locator of each lamp lies at (1, 0, 0).
    EXPECT_EQ(table.positions[0].x, 0.0f);
    EXPECT_EQ(table.positions[1].x, 1.0f);
    EXPECT_EQ(table.positions[3].x, 1.0f);
    EXPECT_EQ(table.positions[5].y, 0.0f);
    // Two locators per lamp; the factor flags 0x87, 0x86 and 0x85 in lamp order.
    EXPECT_EQ(points.count, 6u);
    EXPECT_EQ(table.count, 6u);
    ASSERT_EQ(g_factorFlags.size(), 3u);
    EXPECT_EQ(g_factorFlags[0], 0x87u);
    EXPECT_EQ(g_factorFlags[1], 0x86u);
    EXPECT_EQ(g_factorFlags[2], 0x85u);
    EXPECT_EQ(table.kinds[0], uint32_t(LampTable::kPoint));
    // Colour: shape colour x lamp colour x intensity 2.
    EXPECT_FLOAT_EQ(table.colours[0].y, 1.0f);
    EXPECT_FLOAT_EQ(points.records[0].colour.x, 2.0f);
    EXPECT_FLOAT_EQ(points.records[0].colour.w, 4.0f);
    // A night lamp gives nothing while the factor is 0.
    g_factor = 0.0f;
    Add(0, 1u << 5, false);
    EXPECT_EQ(points.count, 0u);
}

TEST_F(CarLampsTest, TheLocalCarSkipsBitSixAndTheSecondControlClearsBitSeven)
{
    AddLamps(0, {Lamp(Shape(CarLighting::kPointShape), 6), Lamp(Shape(CarLighting::kPointShape), 7)});
    Add(0, (1u << 6) | (1u << 7), true);
    EXPECT_EQ(table.count, 2u); // the bit-7 lamp only
    module->GetCarRecord(0)->controls.values[1] = 0.5f;
    Add(0, (1u << 6) | (1u << 7), true);
    EXPECT_EQ(table.count, 0u);
    Add(0, (1u << 6) | (1u << 7), false);
    EXPECT_EQ(table.count, 2u); // another car keeps its bit-6 lamp
}

TEST_F(CarLampsTest, TheSpecialZoneKeepsBitThreeLampsAndRaisesTheLocalBitFourLamps)
{
    AddLamps(
        0, {Lamp(Shape(CarLighting::kPointShape), 3, 2), Lamp(Shape(CarLighting::kPointShape), 4, 2, 0.5f)});
    g_factor = 0.0f;
    lighting.headlightLevel = 0.2f;
    Add(0, (1u << 3) | (1u << 4), true, 1);
    ASSERT_EQ(points.count, 4u);
    // Bit 3 shines at full level by day; the local bit-4 headlight takes the view's level, then
    // 0.5 + 0.5 x level: 0.5 + 0.5 x 0.5 x 0.2.
    EXPECT_FLOAT_EQ(points.records[0].colour.x, 2.0f);
    EXPECT_FLOAT_EQ(points.records[2].colour.x, 2.0f * 0.55f);
    EXPECT_EQ(points.records[0].specular, 1u);
    EXPECT_EQ(points.records[0].priority, 1u);
    EXPECT_EQ(points.records[2].specular, 0u);
    EXPECT_EQ(points.records[2].priority, 0u);
    // Outside the zone the bit-3 lamp takes the factor.
    Add(0, (1u << 3), true, 0);
    EXPECT_EQ(points.count, 0u);
}

TEST_F(CarLampsTest, TheHeadlightIndexEndsOnTheLastAcceptedLocatorOfTheFirstHeadlightLamp)
{
    AddLamps(0, {Lamp(Shape(CarLighting::kPointShape), 4), Lamp(Shape(CarLighting::kSpotShape), 5),
                 Lamp(Shape(CarLighting::kSpotShape), 17), Lamp(Shape(CarLighting::kSpotShape), 4)});
    Add(0, (1u << 4) | (1u << 5) | (1u << 17), false);
    EXPECT_EQ(table.count, 8u);
    // The point lamp never becomes the headlight; the bit-17 spot does, at its second locator.
    EXPECT_EQ(table.hasHeadlight, 1u);
    EXPECT_EQ(table.headlightIndex, 5u);
    EXPECT_EQ(table.kinds[2], uint32_t(LampTable::kSpot));
    EXPECT_NEAR(table.directions[2].w, 30.0f * 0.017453292f, 1e-6f);
    EXPECT_FLOAT_EQ(table.directions[2].z, -1.0f);
    EXPECT_FLOAT_EQ(table.falloffs[2].w, 4.0f);
    Add(0, 1u << 5, false);
    EXPECT_EQ(table.hasHeadlight, 0u);
    EXPECT_EQ(table.headlightIndex, 0x7FFFFFFFu);
}

TEST_F(CarLampsTest, TheProjectedHeadlightIsTheLocalCarsAndTheInCarViewsSetItsIntensity)
{
    AddLamps(0, {Lamp(Projected(3.0f), 4, 0, 0.5f)});
    Add(0, 1u << 4, false);
    EXPECT_EQ(projected.count, 0u);
    lighting.headlightLevel = 1.0f;
    Add(0, 1u << 4, true);
    ASSERT_EQ(projected.count, 2u);
    const ProjectedLightRecord& beam = projected.records[0];
    EXPECT_FLOAT_EQ(beam.colour.x, 1.5f);
    // The shape's attenuation vector as the coefficients, the projected default scale, the lamp's
    // place and the default camera's field of view halved in radians.
    EXPECT_FLOAT_EQ(beam.attenuation.y, 0.2f);
    EXPECT_FLOAT_EQ(beam.colour.w, 0.3f);
    EXPECT_EQ(beam.frame.rows[3].x, table.positions[0].x);
    EXPECT_EQ(beam.position.x, table.positions[0].x);
    EXPECT_NEAR(beam.halfAngles.y, 0.5f * 1.5707964f, 1e-5f);
    EXPECT_EQ(beam.specular, 1u);
    EXPECT_EQ(beam.extents.x, -1.0f);
    EXPECT_EQ(beam.extents.w, 1.0f);
    EXPECT_EQ(table.kinds[0], uint32_t(LampTable::kProjected));
    EXPECT_FLOAT_EQ(table.falloffs[0].x, 0.1f);
    EXPECT_FLOAT_EQ(table.falloffs[0].w, 30.0f);
    EXPECT_EQ(table.hasHeadlight, 1u);

    // Through the lamp tables: behaviour 5 and 6 take 54.0 and 52.7 times the level.
    std::unique_ptr<LampTable[]> tables(new LampTable[8]);
    const float expected[2] = {54.0f * 0.5f, 52.7f * 0.5f};
    for (uint32_t k = 0; k < 2; ++k)
    {
        list.Clear();
        list.BeginView(kLightViewMain, {});
        CarLampView view;
        view.cameraBehaviour = 5 + k;
        module->GetCarRenderState(0)->lampFlags = 1u << 4;
        RaceCarRenderer::BuildLampTables(*module, view, list, tables.get(), lighting);
        ASSERT_EQ(projected.count, 2u) << k;
        EXPECT_FLOAT_EQ(projected.records[0].colour.x, expected[k]);
        // The table keeps the shape's own range.
        EXPECT_FLOAT_EQ(tables[0].falloffs[0].w, 30.0f);
    }
}

// The player's headlamps are the player's switch, not the time of day's: with the headlights on,
// the local car's night-class beam shines at the view's level by day as at night, while another
// car's night-class headlamp follows the light-switch factor (dark at noon). The lamp flags come
// from the cars' headlight state, the lamps through the frame's table builder.
TEST_F(CarLampsTest, ThePlayersBeamTakesTheViewsLevelByDayAndNightTheOthersLampsTheTimeOfDay)
{
    for (int32_t car : {0, 1})
    {
        AddLamps(car, {Lamp(Projected(3.0f), 4, 2), Lamp(Shape(CarLighting::kSpotShape), 6, 2, 0.75f)});
        module->GetCarRecord(car)->headlights = 1;
        module->UpdateCarLampFlags(*module->GetCarRenderState(car), car);
    }
    lighting.headlightLevel = 0.6f;
    const struct
    {
        const char* when;
        float factor;
        uint32_t otherSpots;
    } cases[] = {{"noon", 0.0f, 0u}, {"night", 0.8f, 2u}};
    std::vector<LampTable> tables(RaceCarModule::kCars);
    const LightList<SpotLightRecord>& spots = list.spotLists[kLightViewMain];
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.when);
        g_factor = c.factor;
        list.Clear();
        list.BeginView(kLightViewMain, {});
        RaceCarRenderer::BuildLampTables(*module, CarLampView{}, list, tables.data(), lighting);
        // The player's two beams, 3 x 0.6 in the shape's white, the last one its headlight.
        ASSERT_EQ(projected.count, 2u);
        for (uint32_t i = 0; i < 2; ++i)
        {
            EXPECT_FLOAT_EQ(projected.records[i].colour.x, 1.8f);
            EXPECT_FLOAT_EQ(projected.records[i].colour.z, 1.8f);
        }
        EXPECT_EQ(tables[0].count, 2u) << "the player's car never shows its bit-6 spot";
        EXPECT_EQ(tables[0].hasHeadlight, 1u);
        EXPECT_EQ(tables[0].headlightIndex, 1u);
        // The other car throws no beam; its spot lamps burn by the time of day.
        ASSERT_EQ(spots.count, c.otherSpots);
        EXPECT_EQ(tables[1].count, c.otherSpots);
        for (uint32_t i = 0; i < spots.count; ++i)
            EXPECT_FLOAT_EQ(spots.records[i].colour.x, 2.0f * 0.75f * c.factor);
        EXPECT_EQ(tables[2].count, 0u);
    }
    // At night the player's car leaves: its table keeps nothing of the frame before.
    module->GetCarRecord(0)->SetInactive();
    list.Clear();
    list.BeginView(kLightViewMain, {});
    RaceCarRenderer::BuildLampTables(*module, CarLampView{}, list, tables.data(), lighting);
    EXPECT_EQ(projected.count, 0u);
    EXPECT_EQ(tables[0].count, 0u);
    EXPECT_EQ(tables[0].hasHeadlight, 0u);
    EXPECT_EQ(tables[0].headlightIndex, 0x7FFFFFFFu);
    EXPECT_EQ(tables[1].count, 2u);
}

TEST_F(CarLampsTest, CarsAreLitByTheOtherCarsLampsNeverTheirOwn)
{
    std::unique_ptr<LampTable[]> tables(new LampTable[8]);
    for (uint32_t i = 0; i < 8; ++i)
        tables[i].count = 0;
    // Car 1 at (10, 0, 0) has a point lamp at (10, 0, 2): car 0 at the origin is lit by it.
    tables[1].count = 1;
    tables[1].kinds[0] = LampTable::kPoint;
    tables[1].positions[0] = {10.0f, 0.0f, 2.0f, 1.0f};
    tables[1].colours[0] = {1.0f, 1.0f, 1.0f, 1.0f};
    // A lamp past the table's count is not one.
    tables[1].kinds[1] = LampTable::kPoint;
    tables[1].positions[1] = {0.0f, 0.0f, 1.0f, 1.0f};
    tables[1].colours[1] = {50.0f, 50.0f, 50.0f, 1.0f};
    for (int32_t car = 0; car < 2; ++car)
    {
        RaceCarRecord* r = module->GetCarRecord(car);
        r->stateFlags = 0x7;
        r->vehicleWorldSlot = car;
    }
    module->links.isSlotMapped = [](int32_t slot) { return slot == 0 || slot == 1; };
    std::unique_ptr<DynamicLightingSetup[]> setups(new DynamicLightingSetup[8]);
    Vector4 arrays[8][16];
    uint32_t setupCount = 0, arrayCount = 0;
    WorldLampList world;
    RaceCarRenderer::LightCars(*module, CarLampView{}, setups.get(), setupCount, arrays, arrayCount, world,
                               tables.get());
    EXPECT_EQ(setupCount, 8u);
    EXPECT_EQ(arrayCount, 8u);
    // Car 0: the lamp (1.5 / 104 at the car) and the fill light, each a soft lobe (band 0 weight
    // 0.376127); car 1: only the fill light.
    EXPECT_NEAR(setups[0].coefficients[0].x, 0.376127f * (1.5f / 104.0f + 0.07f), 1e-6f);
    EXPECT_NEAR(setups[1].coefficients[0].x, 0.376127f * 0.07f, 1e-6f);
    // The fill direction: (-0.282, 1.0, -0.189) normalised, the car not turned (band 1: 0.977204 x 0.5).
    const float n = std::sqrt(0.282f * 0.282f + 1.0f + 0.189f * 0.189f);
    EXPECT_NEAR(setups[1].coefficients[1].x, 0.977204f * 0.5f * 0.07f / n, 1e-6f);
    // Finished: the matrices are built.
    EXPECT_NE(setups[1].irradianceRed.rows[3].w, 0.0f);
    // Car 2 is not ready: cleared, nothing added.
    for (const Vector4& c : setups[2].coefficients)
        EXPECT_EQ(c.x, 0.0f);

    // A spot lamp pointing away adds nothing.
    tables[1].kinds[0] = LampTable::kSpot;
    tables[1].directions[0] = {0.0f, 0.0f, -1.0f, 0.5f};
    RaceCarRenderer::LightCars(*module, CarLampView{}, setups.get(), setupCount, arrays, arrayCount, world,
                               tables.get());
    EXPECT_NEAR(setups[0].coefficients[0].x, 0.376127f * 0.07f, 1e-6f);
}

TEST_F(CarLampsTest, TheEightBrightestWorldSpotLampsBecomeKeyLights)
{
    RaceCarRecord* r = module->GetCarRecord(0);
    r->stateFlags = 0x7;
    r->vehicleWorldSlot = 0;
    module->links.isSlotMapped = [](int32_t slot) { return slot == 0; };
    WorldLampList world;
    // Nine spot lamps 2 m above the car pointing down, of intensities 1..8 then a ninth.
    auto spot = [&](float intensity)
    {
        uint8_t* record = Typed(CarLighting::kSpotShape, 64);
        PutV(record, 32, {1.0f, 1.0f, 1.0f, 1.0f});
        PutF(record, 52, 45.0f);
        PutF(record, 60, intensity);
        g_worldLamps.push_back({record, Placed({0.0f, 2.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f, 0.0f})});
        world.ids[0][world.counts[0]++] = uint32_t(g_worldLamps.size() - 1);
    };
    for (int i = 1; i <= 8; ++i)
        spot(float(i));
    spot(1.0f);  // equal to the dimmest: kept out
    spot(20.0f); // brighter: takes the dimmest's place (slot 0)
    spot(15.0f); // then the new dimmest is slot 1's (2): its place goes
    std::unique_ptr<DynamicLightingSetup[]> setups(new DynamicLightingSetup[8]);
    Vector4 arrays[8][16];
    uint32_t setupCount = 0, arrayCount = 0;
    RaceCarRenderer::LightCars(*module, CarLampView{}, setups.get(), setupCount, arrays, arrayCount, world,
                               nullptr);
    // w = 1 / 4 (straight below the lamp); colour 0.6 x w x intensity.
    EXPECT_NEAR(arrays[0][8].x, 0.6f * 0.25f * 20.0f, 1e-5f);
    EXPECT_NEAR(arrays[0][9].x, 0.6f * 0.25f * 15.0f, 1e-5f);
    EXPECT_NEAR(arrays[0][10].x, 0.6f * 0.25f * 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(arrays[0][8].w, 0.0f);
    // Direction 0.8 x (L, -1), L straight up.
    EXPECT_NEAR(arrays[0][0].y, 0.8f, 1e-6f);
    EXPECT_NEAR(arrays[0][0].w, -0.8f, 1e-6f);
    // Eleven spot lamps (intensities summing to 72) went to the set-up with the scale 0.32 over
    // 2 m squared, on the beam's axis, plus the fill light.
    EXPECT_NEAR(setups[0].coefficients[0].x, 0.376127f * (0.32f * 72.0f / 4.0f + 0.07f), 1e-5f);
}

TEST_F(CarLampsTest, LampGlowsGoAsOneBatchOfAtMostThreeControllers)
{
    for (int i = 0; i < 4; ++i)
        AddLamps(0, {Lamp(Shape(CarLighting::kPointShape), 5)});
    LampEmitterBatches& batches = RenderInterface::GetLampEmitterBatches();
    batches.Clear();
    module->GetCarRenderState(0)->lampFlags = 0x20;
    RaceCarRenderer::SubmitLampEmitters(*module, 0);
    ASSERT_EQ(batches.count, 1u);
    EXPECT_EQ(batches.batches[0].count, 3u);
    EXPECT_EQ(batches.batches[0].totalLamps, 6u); // two locators each
    EXPECT_EQ(batches.batches[0].lampFlags, 0x20u);
    EXPECT_EQ(batches.lampTotal, 6u);
    // A car without lamp controllers adds nothing; the list keeps 96 a frame.
    RaceCarRenderer::SubmitLampEmitters(*module, 1);
    EXPECT_EQ(batches.count, 1u);
    for (int i = 0; i < 100; ++i)
        RaceCarRenderer::SubmitLampEmitters(*module, 0);
    EXPECT_EQ(batches.count, 96u);
    EXPECT_EQ(batches.lampTotal, 96u * 6u);
}

} // namespace car_lamps_test
