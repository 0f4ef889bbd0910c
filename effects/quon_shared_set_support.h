#pragma once
#include <cstdint>
#include <vector>

#include "core/memory/linear_arena.h"
#include "effects/quon_images.h"
#include "effects/quon_test_support.h"
#include "effects/quon_values.h"

// A shared interface set holding the six values the particle modules read, built and set up as
// the graphics module does, for the module tests and the effect fuzz harness.
struct QuonSharedValues
{
    // Handles: offset in the value area, bit of the written mask.
    static constexpr uint32_t kRender = 0 | (1u << 17);
    static constexpr uint32_t kSim = 688 | (2u << 17);
    static constexpr uint32_t kTriCache = 816 | (3u << 17);
    static constexpr uint32_t kLights = 4064 | (4u << 17);
    static constexpr uint32_t kRandom = 4592 | (5u << 17);
    static constexpr uint32_t kBindings = 4768 | (6u << 17);
    static constexpr uint32_t kValueBytes = 4816;

    static std::vector<uint8_t> Data()
    {
        QuonDataBuilder b;
        b.parameters = {{"RenderInterface", kQuonRenderInterface, kRender},
                        {"SimInterface", kQuonSimInterface, kSim},
                        {"TriCache", kQuonTriCache, kTriCache},
                        {"LightManager", kQuonLightManager, kLights},
                        {"Random", kQuonRandom, kRandom},
                        {"Bindings", kQuonBindings, kBindings}};
        b.dataSize = kValueBytes;
        return b.BuildGlobal();
    }

    // Builds the set in the arena from `data` (Data()'s bytes) and initialises its values; the
    // random block is seeded and drawn twice. False when the arena cannot hold it.
    bool Build(LinearArena* arena, const std::vector<uint8_t>& data)
    {
        set = QuonRuntime::BuildGlobalParameters(arena, QuonData{data.data(), uint32_t(data.size())});
        if (set == nullptr)
            return false;
        uint8_t* values = set + QuonRuntime::ReadU16(set);
        render = reinterpret_cast<QuonRenderInterface*>(values + QuonInterfaceHandle::Offset(kRender));
        sim = reinterpret_cast<SimInterface*>(values + QuonInterfaceHandle::Offset(kSim));
        triCache = reinterpret_cast<TriCache*>(values + QuonInterfaceHandle::Offset(kTriCache));
        lights = reinterpret_cast<LightManager*>(values + QuonInterfaceHandle::Offset(kLights));
        random = reinterpret_cast<QuonRandom*>(values + QuonInterfaceHandle::Offset(kRandom));
        bindings = reinterpret_cast<QuonBindings*>(values + QuonInterfaceHandle::Offset(kBindings));
        RenderInterface::Init(render);
        sim->Init();
        triCache->Init();
        triCache->ComputeBounds();
        lights->Reset();
        random->Seed();
        random->Draw();
        random->Draw();
        bindings->Init();
        return true;
    }

    uint8_t* set = nullptr;
    QuonRenderInterface* render = nullptr;
    SimInterface* sim = nullptr;
    TriCache* triCache = nullptr;
    LightManager* lights = nullptr;
    QuonRandom* random = nullptr;
    QuonBindings* bindings = nullptr;
};
