// The physics records of the streamed vehicle's model resource, as the data tool writes them,
// read into a car's block: accepted whole, or refused with nothing named.
#include "physics/physics_definition.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_physics_data.h"
#include "tools/world_data/traffic_data.h"
#include "tools/world_data/world_data.h"
#include "vehicle/handling_definition.h"
#include "vehicle/powertrain.h"
#include "vehicle/tyre_model.h"
#include "vehicle/vehicle_attributes.h"
#include "vehicle/vehicle_data_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace physics_data_test
{
// Static (low) memory, as loaded data is.
alignas(16) uint8_t g_model[RaceCarPhysicsBlock::kBytes + 64];
RaceCarPhysicsBlock g_block;

std::vector<uint8_t> ResourceBytes(const std::vector<WorldData::Bundle>& bundles, const std::string& name)
{
    for (const WorldData::Bundle& bundle : bundles)
        for (const WorldData::Resource& r : bundle.resources)
            if (r.name == name)
                return r.main;
    return {};
}

std::vector<uint8_t> ModelResource()
{
    return ResourceBytes(WorldData::BuildRaceCarDataSet(), "VEH_2101_MODEL");
}

uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

void SetWord(std::vector<uint8_t>& bytes, uint32_t at, uint32_t v)
{
    std::memcpy(bytes.data() + at, &v, 4);
}

bool Read(const std::vector<uint8_t>& bytes, uint32_t size, RaceCarVehicleData* out)
{
    std::memset(g_model, 0, sizeof g_model);
    std::memcpy(g_model, bytes.data(), bytes.size());
    return ReadVehiclePhysicsData(g_model, size, g_block, out);
}

// Where the engine record's sound reference lies: the data record's attributes, their engine
// record, its sound field (offsets, as the file holds them before the fix-up).
uint32_t EngineSoundAt(const std::vector<uint8_t>& b, uint32_t record)
{
    const uint32_t attributes = Word(b, record + uint32_t(offsetof(VehicleDataRecord, attributes)));
    const uint32_t engine = Word(b, attributes + uint32_t(offsetof(VehicleAttributes, engine)));
    return engine + uint32_t(offsetof(EngineAttributes, sound));
}

TEST(RaceCarPhysicsData, TheWrittenModelGivesTheCarItsRecordsInItsOwnBlock)
{
    const std::vector<uint8_t> model = ModelResource();
    ASSERT_FALSE(model.empty());
    RaceCarVehicleData out;
    ASSERT_TRUE(Read(model, uint32_t(model.size()), &out));
    EXPECT_EQ(out.dataWords[0], uint32_t(uintptr_t(g_block.bytes)));
    EXPECT_EQ(out.dataWords[1], Word(model, 44));
    EXPECT_EQ(out.definitionIndex, 0u);
    const auto* definition = static_cast<const PhysicsDefinition*>(out.physicsDefinition);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(definition), g_block.bytes + Word(model, 48));
    EXPECT_EQ(definition->bodyCount, 5u);
    EXPECT_EQ(definition->mainBody, 0u);
    EXPECT_EQ(definition->bodies[0].mass, 1200.0f);
    EXPECT_EQ(definition->bodies[1].mass, 20.0f);
    // The chassis collides as its body's box, 1.8 by 0.5 by 4.4 m about 0.6 m up; each wheel as a
    // sphere of its 0.33 m radius about the wheel's middle.
    const struct
    {
        uint32_t hulls, spheres;
        float y, dimensions[3];
    } shapes[5] = {
        {1, 0, 0.6f, {0.9f, 0.25f, 2.2f}},
        {0, 1, 0.0f, {0.33f, 0.0f, 0.0f}},
        {0, 1, 0.0f, {0.33f, 0.0f, 0.0f}},
        {0, 1, 0.0f, {0.33f, 0.0f, 0.0f}},
        {0, 1, 0.0f, {0.33f, 0.0f, 0.0f}},
    };
    for (uint32_t b = 0; b < 5; ++b)
    {
        SCOPED_TRACE("body " + std::to_string(b));
        const PhysicsBodyDefinition& body = definition->bodies[b];
        ASSERT_EQ(body.hulls.count, shapes[b].hulls);
        ASSERT_EQ(body.spheres.count, shapes[b].spheres);
        const PhysicsShapeDefinition& shape = b == 0 ? body.hulls.entries[0] : body.spheres.entries[0];
        EXPECT_EQ(shape.local.rows[3].x, 0.0f);
        EXPECT_EQ(shape.local.rows[3].y, shapes[b].y);
        EXPECT_EQ(shape.local.rows[3].z, 0.0f);
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ((&shape.dimensions.x)[k], shapes[b].dimensions[k]) << "dimension " << k;
        EXPECT_EQ(shape.hull != nullptr, b == 0);
    }
    EXPECT_EQ(definition->joints[0].count, 8u);
    // Word 10 of the block is the physics model's table, as the model handle reads it.
    EXPECT_EQ(Word(std::vector<uint8_t>(g_block.bytes, g_block.bytes + 48), 40),
              uint32_t(uintptr_t(g_block.bytes)) + Word(model, 40));
    const auto* record = reinterpret_cast<const VehicleDataRecord*>(g_block.bytes + out.dataWords[1]);
    EXPECT_EQ(record->joints.count, 4u);
    ASSERT_NE(record->attributes.Get(), nullptr);
    EXPECT_EQ(record->attributes.Get()->frontBrakeTorque, 1500.0f);
    EXPECT_EQ(record->attributes.Get()->rearBrakeTorque, 900.0f);
    // The engine falls back to idle with its clutch open and no throttle (a negative hold, rad/s^2).
    const EngineAttributes* engine = record->attributes.Get()->engine;
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->idleRpm, 900.0f);
    EXPECT_EQ(engine->inertia, 0.15f);
    EXPECT_EQ(engine->idleHold, -300.0f);
    EXPECT_EQ(engine->shiftTime, 0.2f);
    EXPECT_EQ(engine->crankDuration, 0.7f);
    EXPECT_EQ(engine->limiterCutTime, 0.15f);
    // The handbrake turn's record, read from the car's own block, whole.
    const HandbrakeAttributes* handbrake = record->attributes.Get()->handbrake;
    ASSERT_NE(handbrake, nullptr);
    EXPECT_GE(reinterpret_cast<const uint8_t*>(handbrake), g_block.bytes);
    EXPECT_LT(reinterpret_cast<const uint8_t*>(handbrake), g_block.bytes + RaceCarPhysicsBlock::kBytes);
    const float handbrakeWanted[11] = {3.0f, 1.0f, 0.0f, 1.0f, 1.0f, 90.0f, 30.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const float handbrakeRead[11] = {handbrake->finishingTime, handbrake->fadeStart,     handbrake->rotationBias,
                                     handbrake->speedFactorLow, handbrake->speedFactorHigh, handbrake->biasFadeAngle,
                                     handbrake->biasSpeed,     handbrake->frontBiasLow,  handbrake->frontBiasHigh,
                                     handbrake->rearBiasLow,   handbrake->rearBiasHigh};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(handbrakeRead[i], handbrakeWanted[i]) << "handbrake field " << i;
    // The tyre's curve blocks: the first, the longitudinal low curve, peaks at 1.2 for a slip
    // ratio of 0.1 and slides at 1.0 from 0.3.
    const TyreAttributeRecord* tyre = record->attributes.Get()->tyre;
    ASSERT_NE(tyre, nullptr);
    ASSERT_NE(tyre->curves, nullptr);
    float shape[4];
    std::memcpy(shape, tyre->curves->blocks[0] + 32, sizeof shape);
    EXPECT_EQ(shape[0], 1.0f);
    EXPECT_EQ(shape[1], 0.3f);
    EXPECT_EQ(shape[2], 1.2f);
    EXPECT_EQ(shape[3], 0.1f);
    for (const uint8_t* block : tyre->curves->blocks)
    {
        EXPECT_GE(block, g_block.bytes);
        EXPECT_LT(block, g_block.bytes + RaceCarPhysicsBlock::kBytes);
    }
    // The resource itself is left as it came.
    EXPECT_EQ(std::memcmp(g_model, model.data(), model.size()), 0);
}

// The written car's handling, built as the car builds it: the steering lock (degrees) by the
// steering's speed (mph) is near full lock at walking pace and shrinks with speed, the curve's
// end value standing for a car at rest or reversing; and the gear each speed allows, at the
// speeds first, second and third reach at their 6500 rpm shift, is the next gear up and no more.
TEST(RaceCarPhysicsData, TheWrittenCarSteersAtFullLockSlowlyAndChangesUpOneGearAtATime)
{
    const std::vector<uint8_t> model = ModelResource();
    ASSERT_FALSE(model.empty());
    RaceCarVehicleData out;
    ASSERT_TRUE(Read(model, uint32_t(model.size()), &out));
    const auto* record = reinterpret_cast<const VehicleDataRecord*>(g_block.bytes + out.dataWords[1]);
    ASSERT_NE(record->attributes.Get(), nullptr);
    HandlingDefinition handling;
    handling.Reset();
    ASSERT_TRUE(handling.Build(record->attributes.Get(), g_block.bytes));

    const SteeringDefinition& steering = handling.steering;
    EXPECT_EQ(steering.maxLockDegrees, 40.0f);
    struct
    {
        float mph, lock;
    } const locks[] = {
        {5.0f, 37.07f},   {12.4f, 32.74f}, {30.0f, 22.72f}, {100.0f, 5.714f},
        {180.0f, 5.143f}, {0.0f, 5.0f},    {-8.0f, 5.0f},
    };
    for (const auto& c : locks)
    {
        KoMathVPU::Vector4 lock{};
        steering.speedToLock.Evaluate(&lock, KoMathVPU::Vector4{c.mph, c.mph, c.mph, c.mph});
        EXPECT_NEAR(lock.x, c.lock, 0.01f) << c.mph << " mph";
    }

    Gearbox gearbox;
    gearbox.Bind(&handling.drivetrain);
    ASSERT_EQ(handling.drivetrain.gearCount, 6);
    struct
    {
        float mph;
        int32_t gear;
    } const gears[] = {
        {20.0f, 1}, {26.0f, 2}, {44.9f, 2},  {51.0f, 3},  {68.4f, 3},
        {76.0f, 4}, {95.7f, 4}, {101.0f, 5}, {140.0f, 5},
    };
    for (const auto& c : gears)
        EXPECT_EQ(gearbox.GearForSpeed(c.mph), c.gear) << c.mph << " mph";
    EXPECT_EQ(gearbox.GearForSpeed(-2.0f), 0) << "rolling back past 1 mph";
    EXPECT_EQ(gearbox.GearForSpeed(-0.5f), 1);
}

TEST(RaceCarPhysicsData, ResourcesThatNameNothingWholeAreRefused)
{
    const std::vector<uint8_t> good = ModelResource();
    ASSERT_FALSE(good.empty());
    const uint32_t size = uint32_t(good.size());
    const uint32_t list = Word(good, 56);
    const uint32_t definition = Word(good, 48);
    const uint32_t record = Word(good, 44);
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&, uint32_t&)> spoil;
    };
    const Case cases[] = {
        {"no physics named", [](auto& b, uint32_t&) { SetWord(b, 44, 0); }},
        {"the resource cut inside its head", [](auto&, uint32_t& n) { n = 60; }},
        {"the records cut short", [](auto&, uint32_t& n) { n -= 4; }},
        {"more records than a car's block holds",
         [](auto& b, uint32_t& n)
         {
             SetWord(b, 64, RaceCarPhysicsBlock::kBytes + 16);
             n = RaceCarPhysicsBlock::kBytes + 16;
         }},
        {"a fix-up naming a word outside the records", [&](auto& b, uint32_t&) { SetWord(b, list, size); }},
        {"a fix-up naming a misaligned word",
         [&](auto& b, uint32_t&) { SetWord(b, list, Word(b, list) + 2); }},
        {"a reference to an offset outside the records",
         [&](auto& b, uint32_t&) { SetWord(b, Word(b, list), size + 64); }},
        {"more fix-ups than the list holds",
         [&](auto& b, uint32_t&) { SetWord(b, 60, (size - list) / 4 + 1); }},
        {"the data record past the end", [&](auto& b, uint32_t&) { SetWord(b, 44, size - 8); }},
        {"six bodies", [&](auto& b, uint32_t&)
         { SetWord(b, definition + uint32_t(offsetof(PhysicsDefinition, bodyCount)), 6); }},
        {"a main body past the bodies", [&](auto& b, uint32_t&)
         { SetWord(b, definition + uint32_t(offsetof(PhysicsDefinition, mainBody)), 5); }},
        {"a suspension list longer than it is", [&](auto& b, uint32_t&)
         { SetWord(b, record + uint32_t(offsetof(VehicleDataRecord, joints)), 1000); }},
        {"a hull record that does not close",
         [&](auto& b, uint32_t&)
         {
             // The definition's first body's hull: its first half-edge names a vertex past the hull's.
             const uint32_t bodies = Word(b, definition + uint32_t(offsetof(PhysicsDefinition, bodies)));
             const uint32_t hulls = Word(b, bodies + uint32_t(offsetof(PhysicsBodyDefinition, hulls)));
             const uint32_t hull = Word(b, hulls + uint32_t(offsetof(PhysicsShapeDefinition, hull)));
             const uint32_t halfEdges = hull + 24 + Word(b, hull + 24);
             SetWord(b, halfEdges, 99);
         }},
        {"a tyre curve block running past the records",
         [&](auto& b, uint32_t&)
         {
             const uint32_t attributes = Word(b, record + uint32_t(offsetof(VehicleDataRecord, attributes)));
             const uint32_t tyre = Word(b, attributes + uint32_t(offsetof(VehicleAttributes, tyre)));
             const uint32_t curves = Word(b, tyre + uint32_t(offsetof(TyreAttributeRecord, curves)));
             SetWord(b, curves + uint32_t(offsetof(TyreCurveData, blocks)) + 8 * 10, size - 16);
         }},
        {"an engine sound tuning running past the records",
         [&](auto& b, uint32_t&) { SetWord(b, EngineSoundAt(b, record), size - 16); }},
        {"an engine sound set running past the records",
         [&](auto& b, uint32_t&) { SetWord(b, Word(b, Word(b, EngineSoundAt(b, record))) + 20, size - 4); }},
        {"an engine sound instance range with no instance",
         [&](auto& b, uint32_t&) { SetWord(b, Word(b, Word(b, EngineSoundAt(b, record))) + 16, 1000); }},
        {"an engine distortion setting past the records",
         [&](auto& b, uint32_t&) { SetWord(b, Word(b, EngineSoundAt(b, record)) + 16, size - 2); }},
        {"a handling record named but never resolved",
         [&](auto& b, uint32_t&)
         {
             // The attributes reference left out of the fix-up list: it stays an offset.
             const uint32_t site = record + uint32_t(offsetof(VehicleDataRecord, attributes));
             const uint32_t count = Word(b, 60);
             for (uint32_t i = 0; i < count; ++i)
                 if (Word(b, list + 4 * i) == site)
                     SetWord(b, list + 4 * i, Word(b, list));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        uint32_t n = size;
        c.spoil(bytes, n);
        bytes.resize(std::max<size_t>(bytes.size(), n), 0);
        RaceCarVehicleData out;
        out.dataWords[0] = 7;
        out.physicsDefinition = &out;
        EXPECT_FALSE(Read(bytes, n, &out));
        EXPECT_EQ(out.dataWords[0], 0u);
        EXPECT_EQ(out.dataWords[1], 0u);
        EXPECT_EQ(out.physicsDefinition, nullptr);
    }
}

// The traffic model's data A: its id and box first, then the race cars' physics behind the same
// head, which traffic resolves where the load left it, once.
std::vector<uint8_t> TrafficModelA()
{
    return ResourceBytes(WorldData::BuildTrafficDataSet(), "TrafficModelA");
}

TEST(RaceCarPhysicsData, TheTrafficModelCarriesTheCarsPhysicsResolvedWhereItLies)
{
    const std::vector<uint8_t> a = TrafficModelA();
    ASSERT_GT(a.size(), 68u);
    ASSERT_LE(a.size(), sizeof g_model);
    EXPECT_EQ(Word(a, 0), 3101u);
    float extents[3];
    std::memcpy(extents, a.data() + 16, sizeof extents);
    EXPECT_EQ(extents[0], 0.9f);
    EXPECT_EQ(extents[1], 0.75f);
    EXPECT_EQ(extents[2], 2.1f);
    EXPECT_EQ(Word(a, 64), uint32_t(a.size())) << "the physics bytes run to the resource's end";
    std::memset(g_model, 0, sizeof g_model);
    std::memcpy(g_model, a.data(), a.size());
    RaceCarVehicleData out;
    ASSERT_TRUE(ResolveVehiclePhysicsData(g_model, uint32_t(a.size()), &out));
    EXPECT_EQ(out.dataWords[0], uint32_t(uintptr_t(g_model)));
    EXPECT_EQ(out.dataWords[1], Word(a, 44));
    EXPECT_EQ(out.definitionIndex, 0u);
    const auto* definition = static_cast<const PhysicsDefinition*>(out.physicsDefinition);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(definition), g_model + Word(a, 48));
    EXPECT_EQ(definition->bodyCount, 5u);
    EXPECT_EQ(definition->bodies[0].mass, 1200.0f);
    EXPECT_EQ(definition->bodies[1].mass, 20.0f);
    const auto* record = reinterpret_cast<const VehicleDataRecord*>(g_model + out.dataWords[1]);
    EXPECT_EQ(record->joints.count, 4u);
    ASSERT_NE(record->attributes.Get(), nullptr);
    EXPECT_EQ(record->attributes.Get()->frontBrakeTorque, 1500.0f);
    // The model's own fields are left as they came; the list is spent.
    EXPECT_EQ(std::memcmp(g_model, a.data(), 40), 0);
    EXPECT_EQ(Word(std::vector<uint8_t>(g_model, g_model + 64), 60), 0u);
    // A second resolve finds the records resolved and moves nothing.
    const std::vector<uint8_t> once(g_model, g_model + a.size());
    RaceCarVehicleData again;
    ASSERT_TRUE(ResolveVehiclePhysicsData(g_model, uint32_t(a.size()), &again));
    EXPECT_EQ(again.physicsDefinition, out.physicsDefinition);
    EXPECT_EQ(std::memcmp(g_model, once.data(), once.size()), 0);
}

TEST(RaceCarPhysicsData, ATrafficModelWithABadFixUpIsRefusedAndLeftAsItCame)
{
    std::vector<uint8_t> a = TrafficModelA();
    ASSERT_GT(a.size(), 68u);
    const uint32_t list = Word(a, 56);
    const uint32_t count = Word(a, 60);
    ASSERT_GT(count, 2u);
    // The last reference names an offset past the records: the earlier ones are not moved either.
    SetWord(a, Word(a, list + 4 * (count - 1)), uint32_t(a.size()) + 64);
    std::memset(g_model, 0, sizeof g_model);
    std::memcpy(g_model, a.data(), a.size());
    RaceCarVehicleData out;
    out.physicsDefinition = &out;
    EXPECT_FALSE(ResolveVehiclePhysicsData(g_model, uint32_t(a.size()), &out));
    EXPECT_EQ(out.physicsDefinition, nullptr);
    EXPECT_EQ(std::memcmp(g_model, a.data(), a.size()), 0);
}
} // namespace physics_data_test
