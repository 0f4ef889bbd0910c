// A cone effect from its description through the module table and the runner: the emitter
// spawns, the initialisers of its slots place the particles in the world and light them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/linear_arena.h"
#include "effects/quon_images.h"
#include "effects/quon_module_test_support.h"
#include "effects/quon_storage.h"
#include "effects/quon_test_support.h"
#include "effects/quon_values.h"

namespace quon_emit_runner_tests
{
using KoMathVPU::Vector4;
using quon_module_test::Block;
using namespace QuonRuntime;

// The shared set as the graphics module builds it from its parameters.
constexpr uint32_t kRender = 0 | (1u << 17), kSim = 688 | (2u << 17), kLights = 4064 | (4u << 17),
                   kRandom = 4592 | (5u << 17), kBindings = 4768 | (6u << 17);
// The effect's inputs.
constexpr uint32_t kTransform = 0, kVelocity = 64 | (1u << 17), kEmitting = 80 | (2u << 17);
// The ring's streams (eight particles after its 16-byte head).
constexpr uint32_t kPosition = 16, kVelocityStream = 144, kAge = 272, kInverse = 304, kLight = 336;
constexpr uint32_t kRingBytes = 336 + 8 * 64;

std::vector<uint8_t> SharedSet()
{
    QuonDataBuilder b;
    b.parameters = {{"RenderInterface", 7, kRender},
                    {"SimInterface", 6, kSim},
                    {"LightManager", 14, kLights},
                    {"Random", 5, kRandom},
                    {"Bindings", 10, kBindings}};
    b.dataSize = 4816;
    return b.BuildGlobal();
}

// The cone effect, its particles in a ring or in the pool's blocks (eight a block).
std::vector<uint8_t> ConeEffect(bool blocks = false)
{
    Block cone(112);
    cone.F32(16, 0.0f).U32(24, 3).F32(28, 0.0f).F32(32, 100.0f).F32(36, 0.0f).F32(40, 1e9f);
    cone.F32(44, 5.0f).F32(48, 10.0f).F32(52, 5.0f).F32(56, 10.0f).F32(60, 2.0f).F32(64, 2.0f);
    cone.F32(68, 0.0f).F32(72, 1e9f).U8(76, 0).U8(77, 0).U8(78, 0).U8(79, 0);
    cone.U32(80, kTransform).U32(84, kVelocity).U32(88, kEmitting).U32(92, kBindings).U32(96, kSim);
    cone.U32(100, kRandom).U32(104, kPosition).U32(108, kVelocityStream);
    Block age(29);
    age.U32(0, kRandom).U32(4, kSim).U32(8, kBindings).U32(12, kAge).U32(16, kInverse);
    age.F32(20, 2.0f).F32(24, 2.0f).U8(28, 0);
    Block world(20);
    world.U32(0, kTransform).U32(4, kVelocity).U32(8, kAge).U32(12, kPosition).U32(16, kVelocityStream);
    Block light(92);
    light.F32(0, 1.0f).F32(4, 1.0f).F32(8, 1.0f).F32(12, 1.0f);
    for (uint32_t i = 0; i < 5; ++i)
        light.F32(16 + 4 * i, 1.0f).F32(36 + 4 * i, 0.25f * float(i));
    light.U32(56, kRender).U32(60, kBindings).U32(64, kLights).U32(68, kPosition).U32(72, kAge);
    light.U32(76, kInverse).U32(80, kLight).U8(84, 0).U32(88, kTransform);

    QuonDataBuilder b;
    b.parameters = {{"Transform", 3, kTransform}, {"Velocity", 4, kVelocity}, {"IsEmitting", 0, kEmitting}};
    b.dataSize = 96;
    QuonDataBuilder::Emitter e;
    e.unit = 8;
    e.ringBytes = kRingBytes;
    if (blocks)
    {
        e.flags = QuonImage::kFlagChunked;
        e.word = 64;
    }
    e.update.groups = {{1, 0}};
    e.update.modules = {{0, {0, 3, 1}, cone.bytes}};
    e.update.slotCount = 3;
    e.update.shared = {{7, {0}, age.bytes}, {16, {1}, world.bytes}, {8, {2}, light.bytes}};
    b.emitters = {e};
    return b.BuildEffect();
}

// The shared set as the graphics module builds and initialises it, a 50 ms frame; null when it
// cannot be built.
uint8_t* InitialisedSet(LinearArena* arena, const std::vector<uint8_t>& global)
{
    uint8_t* set = BuildGlobalParameters(arena, QuonData{global.data(), uint32_t(global.size())});
    if (set == nullptr)
        return nullptr;
    uint8_t* shared = set + ReadU16(set);
    auto& sim = *reinterpret_cast<SimInterface*>(shared + 688);
    sim.Init();
    sim.delta = 0.05f;
    RenderInterface::Init(reinterpret_cast<QuonRenderInterface*>(shared));
    reinterpret_cast<LightManager*>(shared + 4064)->Reset();
    auto& random = *reinterpret_cast<QuonRandom*>(shared + 4592);
    random.Seed();
    random.Draw();
    random.Draw();
    reinterpret_cast<QuonBindings*>(shared + 4768)->Init();
    return set;
}

float FloatAt(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
Vector4 VectorAt(const uint8_t* p)
{
    Vector4 v;
    std::memcpy(&v, p, 16);
    return v;
}

TEST(QuonEmitRunner, AConeEffectSpawnsPlacesAndLightsItsParticles)
{
    ResetQuonModuleTable();
    std::vector<uint8_t> memory(1u << 18);
    LinearArena arena;
    arena.Init(memory.data(), uint32_t(memory.size()));
    arena.SetAlignment(16);
    const std::vector<uint8_t> global = SharedSet();
    uint8_t* set = InitialisedSet(&arena, global);
    ASSERT_NE(set, nullptr);
    uint8_t* shared = set + ReadU16(set);
    auto& random = *reinterpret_cast<QuonRandom*>(shared + 4592);
    auto& lights = *reinterpret_cast<LightManager*>(shared + 4064);

    const std::vector<uint8_t> data = ConeEffect();
    const QuonData effect{data.data(), uint32_t(data.size())};
    ASSERT_TRUE(CheckEffect(effect));
    uint8_t* parameters = BuildEffectParameters(&arena, effect);
    uint8_t* instance = CreateInstance(&arena, effect, parameters, set);
    ASSERT_NE(instance, nullptr);
    uint8_t* values = instance + ReadU16(instance + QuonImage::kDataBlock);
    // A quarter turn about y, moved to (10, 2, -3), at rest.
    const Vector4 rows[4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {10, 2, -3, 1}};
    std::memcpy(values, rows, sizeof rows);
    values[80] = 1;

    QuonChunkPool pool;
    const QuonRandom before = random;
    EXPECT_EQ(SimulateInstance(instance, set, &pool) & 1, 1);
    uint8_t* emitter = instance + ReadU16(instance + QuonImage::kEmitterTable);
    uint8_t* ring = emitter + ReadU16(emitter + QuonImage::kStorage);
    ASSERT_EQ(ReadU32(ring + 4), 3u) << "the burst of three";
    // Three draws a particle for the cone, then two each for the ages and lifetimes.
    QuonRandom copy = before;
    for (int i = 0; i < 3 * 3 + 3 * 2; ++i)
        copy.Draw();
    EXPECT_EQ(std::memcmp(&copy, &random, sizeof copy), 0);
    for (uint32_t i = 0; i < 3; ++i)
    {
        const float age = FloatAt(ring + kAge + 4 * i);
        EXPECT_GE(age, 0.0f) << i;
        EXPECT_LT(age, 0.05f) << i;
        EXPECT_EQ(FloatAt(ring + kInverse + 4 * i), 0.5f) << i;
        // A world velocity of speed 2 inside the cone of 5 to 25 degrees about the turned z axis,
        // which points along +x: its angle from +x.
        const Vector4 v = VectorAt(ring + kVelocityStream + 16 * i);
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 2.0, 2e-2) << i;
        const double fromAxis = std::acos(std::min(1.0, double(v.x) / 2.0)) * 180.0 / 3.14159265358979;
        EXPECT_GT(fromAxis, 4.5) << i;
        EXPECT_LT(fromAxis, 25.5) << i;
        // No ellipsoid: released at the transform and moved on by its age.
        const Vector4 p = VectorAt(ring + kPosition + 16 * i);
        EXPECT_NEAR(p.x, 10.0f + v.x * age, 1e-5f) << i;
        EXPECT_NEAR(p.y, 2.0f + v.y * age, 1e-5f) << i;
        EXPECT_NEAR(p.z, -3.0f + v.z * age, 1e-5f) << i;
        EXPECT_EQ(ring[kLight + 64 * i + 56], 0) << "the light's bindings slot";
    }
    // Equal lights a few centimetres apart: the first two merge (a reach larger by sqrt 2), which
    // the third, now too small beside it, does not join.
    ASSERT_EQ(lights.count, 2u);
    EXPECT_FLOAT_EQ(lights.lights[0].colour.x, 2.0f);
    EXPECT_FLOAT_EQ(lights.lights[0].position.w, std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(lights.lights[1].colour.x, 1.0f);
    EXPECT_NEAR(lights.lights[0].position.x, 10.0f, 0.2f);

    // The burst is spent: the next frame spawns nothing and initialises nothing.
    const QuonRandom second = random;
    EXPECT_EQ(SimulateInstance(instance, set, &pool) & 1, 1);
    EXPECT_EQ(ReadU32(ring + 4), 3u);
    EXPECT_EQ(std::memcmp(&second, &random, sizeof second), 0);
    // Switched off: the emitter reports false, but its particles keep the effect alive.
    values[80] = 0;
    EXPECT_EQ(SimulateInstance(instance, set, &pool) & 1, 1);
    ResetQuonModuleTable();
}

// An emitter keeping its particles in blocks has none before its first spawn: its group run
// once per run still runs, and the burst lands in a block of the pool.
TEST(QuonEmitRunner, ABlockEmitterWithNoBlockYetSpawnsItsFirstParticles)
{
    ResetQuonModuleTable();
    std::vector<uint8_t> memory(1u << 18);
    LinearArena arena;
    arena.Init(memory.data(), uint32_t(memory.size()));
    arena.SetAlignment(16);
    const std::vector<uint8_t> global = SharedSet();
    uint8_t* set = InitialisedSet(&arena, global);
    ASSERT_NE(set, nullptr);

    const std::vector<uint8_t> data = ConeEffect(true);
    const QuonData effect{data.data(), uint32_t(data.size())};
    ASSERT_TRUE(CheckEffect(effect));
    uint8_t* parameters = BuildEffectParameters(&arena, effect);
    uint8_t* instance = CreateInstance(&arena, effect, parameters, set);
    ASSERT_NE(instance, nullptr);
    uint8_t* values = instance + ReadU16(instance + QuonImage::kDataBlock);
    const Vector4 rows[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {4, 1, 7, 1}};
    std::memcpy(values, rows, sizeof rows);
    values[80] = 1;

    QuonChunkPool pool;
    std::vector<uint8_t> blocks(4u << 20);
    LinearArena poolArena;
    poolArena.Init(blocks.data(), uint32_t(blocks.size()));
    InitContext(&pool, &poolArena, 16);
    const uint8_t status = SimulateInstance(instance, set, &pool);
    EXPECT_EQ(status & 1, 1) << "emitting";
    EXPECT_EQ(status & 2, 2) << "particles to draw";
    uint8_t* emitter = instance + ReadU16(instance + QuonImage::kEmitterTable);
    EXPECT_EQ(ReadU32(emitter + QuonImage::kParticleCount), 3u) << "the burst of three";
    const QuonChunkHead* block = pool.Chunk(ReadU32(emitter + QuonImage::kChunkHead));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->count, 3u);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(FloatAt(bytes + kInverse + 4 * (block->firstSlot + i)), 0.5f) << i;
        const Vector4 p = VectorAt(bytes + kPosition + 16 * (block->firstSlot + i));
        EXPECT_NEAR(p.x, 4.0f, 2.0f) << i;
    }
    ResetQuonModuleTable();
}

TEST(QuonEmitRunner, AnEffectWhoseModuleNamesAMissingValueIsNotBuilt)
{
    ResetQuonModuleTable();
    std::vector<uint8_t> memory(1u << 18);
    LinearArena arena;
    arena.Init(memory.data(), uint32_t(memory.size()));
    arena.SetAlignment(16);
    const std::vector<uint8_t> data = ConeEffect();
    const QuonData effect{data.data(), uint32_t(data.size())};
    uint8_t* parameters = BuildEffectParameters(&arena, effect);
    // No shared set: the cone's random block and bindings are not there.
    EXPECT_EQ(CreateInstance(&arena, effect, parameters, nullptr), nullptr);
}
} // namespace quon_emit_runner_tests
