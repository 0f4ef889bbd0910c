// Particle-effect data as a resource delivers it: the check of effect and shared data, the
// effect's parameter image and instance build, the slot lookups, the global parameter build, then one simulation and drawing run of a built
// instance over a small chunk pool, and two more of an instance built over a shared set with the
// modules' values.
#include "fuzz/fuzz_harness.h"

#include "core/memory/linear_arena.h"
#include "effects/quon_images.h"
#include "effects/quon_storage.h"
#include "effects/quon_shared_set_support.h"
#include "effects/quon_test_support.h"

#include <vector>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    if (size > 0xFFFF)
        return;
    // An exact copy, so a read past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    const QuonData input{bytes.data(), uint32_t(size)};
    static std::vector<uint8_t> memory(1u << 20);
    LinearArena arena;
    arena.Init(memory.data(), uint32_t(memory.size()));
    QuonChunkPool pool;
    QuonRuntime::InitContext(&pool, &arena, 8);
    (void)QuonRuntime::CheckEffect(input);
    (void)QuonRuntime::CheckGlobalParameters(input);
    uint32_t reference = 0;
    uint8_t type = 0;
    for (const char* name : {"Transform", "IsEmitting", "Random", ""})
    {
        (void)QuonRuntime::FindEffectSlot(input, &reference, name, &type);
        (void)QuonRuntime::FindGlobalSlot(input, &reference, name, &type);
    }
    (void)QuonRuntime::BuildGlobalParameters(&arena, input);
    uint8_t* parameters = QuonRuntime::BuildEffectParameters(&arena, input);
    uint8_t* instance = QuonRuntime::CreateInstance(&arena, input, parameters, nullptr);
    if (instance == nullptr)
        return;
    (void)QuonRuntime::SimulateInstance(instance, parameters, &pool);
    QuonRuntime::DrawInstance(instance, parameters, &pool);
    QuonRuntime::ReleaseInstance(instance, &pool);

    // Again over a shared set holding the values the modules read, so that their creates and
    // runs get past the handle checks.
    static const std::vector<uint8_t> setData = QuonSharedValues::Data();
    QuonSharedValues values;
    if (!values.Build(&arena, setData))
        return;
    values.sim->delta = 0.25f;
    uint8_t* set = values.set;
    uint8_t* shared = QuonRuntime::CreateInstance(&arena, input, parameters, set);
    if (shared == nullptr)
        return;
    for (int frame = 0; frame < 2; ++frame)
    {
        (void)QuonRuntime::SimulateInstance(shared, set, &pool);
        QuonRuntime::DrawInstance(shared, set, &pool);
    }
    QuonRuntime::ReleaseInstance(shared, &pool);
}

std::vector<std::string> Seeds()
{
    QuonDataBuilder b;
    b.parameters = {{"Transform", 3, 0}, {"IsEmitting", 0, 0x00020040}};
    b.dataSize = 80;
    b.initial = {1, 2, 3, 4};
    b.initialAt = 8;
    QuonDataBuilder::Emitter ring;
    ring.update.groups = {{2, 1}};
    ring.update.modules = {{27, {0, 0, 1}}, {37, {0, 0, 0}}};
    ring.update.slotCount = 2;
    ring.update.shared = {{13, {0, 1}}};
    ring.render.groups = {{1, 0}};
    ring.render.modules = {{47, {0, 0, 0}}};
    QuonDataBuilder::Emitter chunked = ring;
    chunked.flags = 1;
    QuonDataBuilder::Emitter spawner = ring;
    spawner.flags = 8;
    // The update, parametric and binding modules, each over the builder's parameter bytes.
    QuonDataBuilder::Emitter updates = chunked;
    updates.update.groups = {{11, 1}, {11, 0}};
    updates.update.modules.clear();
    for (uint8_t type : {26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 41})
        updates.update.modules.push_back({type, {0, 0, 1}});
    for (uint8_t type : {21, 22, 23, 24, 25, 41, 29})
        updates.update.modules.push_back({type, {0, 0, 1}});
    QuonDataBuilder::Emitter volume = spawner;
    volume.update.groups = {{2, 0}};
    volume.update.modules = {{19, {0, 2, 1}}, {20, {0, 2, 1}}};
    volume.update.shared = {{23, {0}}, {25, {1}}};
    // The trail update and every render module, over block storage.
    QuonDataBuilder::Emitter drawn = chunked;
    drawn.update.groups = {{1, 1}};
    drawn.update.modules = {{40, {0, 0, 0}}};
    drawn.update.slotCount = 0;
    drawn.update.shared = {};
    drawn.render.groups = {{9, 1}};
    drawn.render.modules = {{42, {0, 0, 0}}, {43, {0, 0, 0}}, {44, {0, 0, 0}}, {45, {0, 0, 0}}, {46, {0, 0, 0}},
                            {47, {0, 0, 0}}, {48, {0, 0, 0}}, {49, {0, 0, 0}}, {50, {0, 0, 0}}};
    std::vector<std::string> seeds;
    for (const auto& emitters : {std::vector<QuonDataBuilder::Emitter>{ring},
                                 std::vector<QuonDataBuilder::Emitter>{ring, chunked, spawner},
                                 std::vector<QuonDataBuilder::Emitter>{updates, volume},
                                 std::vector<QuonDataBuilder::Emitter>{drawn},
                                 std::vector<QuonDataBuilder::Emitter>{}})
    {
        b.emitters = emitters;
        const std::vector<uint8_t> effect = b.BuildEffect();
        seeds.emplace_back(effect.begin(), effect.end());
    }
    const std::vector<uint8_t> global = b.BuildGlobal();
    seeds.emplace_back(global.begin(), global.end());
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(quon_effect, Run, Seeds)
