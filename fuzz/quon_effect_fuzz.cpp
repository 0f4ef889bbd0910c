// Particle-effect data as a resource delivers it: the check of effect and shared data, the
// effect's parameter image and instance build, the slot lookups, the global parameter build, then one simulation and drawing run of a built
// instance over a small chunk pool.
#include "fuzz/fuzz_harness.h"

#include "core/memory/linear_arena.h"
#include "effects/quon_images.h"
#include "effects/quon_storage.h"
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
