// The whole game in the world data tool's folder, drawn on the recording device: the race's cars
// throw tyre smoke off their sliding wheels. The surface under them names the smoke, the render
// interface turns the wheel contacts into a surface effect, the "Quon" job spawns and ages its
// particles, the "QuonRenderer" job builds their sprites and the frame's effects draw hands them
// to the effects view, which draws them on the device; the effect goes once its particles have
// lived their lifetime.
#include "integration/traffic_run_support.h"

#include "effects/quon_context.h"
#include "graphics/render_interface_module.h"
#include "effects/quon_images.h"
#include "platform/software_graphics.h"
#include "tools/world_data/race_scene_data.h"
#include "tools/world_data/effect_data.h"
#include "tools/world_data/world_start_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace particle_effects_test
{
using namespace traffic_run;

constexpr uint32_t kEventFrames = 900;

struct Seen
{
    bool interfaceSet = false;
    bool materialFound = false;
    uint32_t framesWithSurfaceEffect = 0;
    uint32_t firstEffectFrame = 0;
    uint32_t lastEffectFrame = 0;
    uint32_t mostPrimitives = 0;
    uint32_t mostSubmitted = 0;
    uint32_t framesWithEmitterEffect = 0;
    // The most particles a wheel-contact emitter held at once.
    uint32_t mostContactParticles = 0;
    // Draws the device logged in the frame with the most particle primitives, and in a frame
    // without any.
    uint32_t drawsWithParticles = 0;
    uint32_t drawsWithout = 0;
    bool withoutTaken = false;
    // The particles' ambient colour as the render job was handed it, and what the environment's
    // sky lighting gives against its key light with the frame's floats, at a frame once loaded.
    bool ambientTaken = false;
    KoMathVPU::Vector4 ambient{};
    KoMathVPU::Vector4 skyAmbient{};
};

Seen g_seen;

uint32_t LoggedDraws()
{
    uint32_t n = 0;
    for (const std::string& line : platform::GraphicsCallLog())
        if (line.rfind("DrawIndexedPrimitive", 0) == 0 || line.rfind("DrawPrimitive", 0) == 0)
            ++n;
    return n;
}

void Observe(GameApplication& app, EventRun& run)
{
    Seen& s = g_seen;
    const RenderInterfaceModule& ri = app.renderInterface;
    const QuonContext& quon = ri.quon;
    s.interfaceSet = s.interfaceSet || quon.renderInterfaceSlot != kQuonNoSlot;
    s.materialFound = s.materialFound || !ri.GetImportHandle(0).IsNull();
    bool surface = false;
    for (const QuonInstanceRecord& r : quon.surfaces)
        surface = surface || r.HasInstance();
    bool emitter = false;
    for (const QuonInstanceRecord& r : quon.emitters)
        emitter = emitter || r.HasInstance();
    for (const QuonInstanceRecord& r : quon.surfaces)
        if (r.HasInstance())
        {
            uint8_t* instance = r.block.address;
            const uint8_t* emitter = instance + QuonRuntime::ReadU16(instance + QuonImage::kEmitterTable);
            const uint32_t count = QuonRuntime::ReadU32(emitter + QuonImage::kParticleCount);
            s.mostContactParticles = std::max(s.mostContactParticles, count);
        }
    if (surface)
    {
        if (s.framesWithSurfaceEffect == 0)
            s.firstEffectFrame = run.runFrames;
        s.lastEffectFrame = run.runFrames;
        ++s.framesWithSurfaceEffect;
    }
    if (emitter)
        ++s.framesWithEmitterEffect;
    const EffectPrimitiveList* list = quon.rendererData.list;
    const uint32_t primitives = list != nullptr ? list->primitiveCount : 0;
    const uint32_t submitted = app.graphics.devicePasses.effects.lastParticles;
    s.mostSubmitted = std::max(s.mostSubmitted, submitted);
    if (primitives > s.mostPrimitives)
    {
        s.mostPrimitives = primitives;
        s.drawsWithParticles = LoggedDraws();
    }
    else if (primitives == 0 && !s.withoutTaken && run.runFrames > 100)
    {
        s.drawsWithout = LoggedDraws();
        s.withoutTaken = true;
    }
    if (!s.ambientTaken && run.runFrames > 200 && app.graphics.environment.loadState == Environment::kLoadDone)
    {
        QuonContext& q = app.renderInterface.quon;
        if (const auto* block = reinterpret_cast<const QuonRenderInterface*>(q.SlotAddress(q.renderInterfaceSlot)))
        {
            s.ambient = block->ambient;
            QuonAmbientLighting sky;
            sky.irradiance = &app.graphics.environment.skyLighting;
            sky.direction = app.graphics.environment.state.keyLightDirection;
            RenderInterface::ComputeAmbient(&s.skyAmbient, sky, app.graphics.postFxFrame.bloom.values);
            s.ambientTaken = true;
        }
    }
    platform::ClearGraphicsCallLog();
}

class ParticleEffects : public GameRun
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameRun::SetUp());
        std::string error;
        const std::string folder = std::filesystem::current_path().string();
        ASSERT_TRUE(WorldData::WriteWorldStartData(folder, &error)) << error;
        ASSERT_TRUE(WorldData::WriteSurfaceEffectsData(folder, &error)) << error;
        ASSERT_TRUE(WorldData::WriteRaceSceneData(folder, &error)) << error;
    }
};

TEST_F(ParticleEffects, SlidingWheelsThrowSmokeThatIsDrawnAndDies)
{
    g_seen = Seen{};
    run.eventFrames = kEventFrames;
    run.observe = Observe;
    ASSERT_EQ(Start(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    const Seen& s = g_seen;
    EXPECT_TRUE(s.interfaceSet) << "the effects' interface set was never built";
    EXPECT_TRUE(s.materialFound) << "the particles' material never arrived";
    EXPECT_GT(s.framesWithSurfaceEffect, 0u) << "no wheel-contact effect lived";
    EXPECT_GT(s.mostPrimitives, 0u) << "the render job built no particle primitive";
    EXPECT_EQ(s.mostSubmitted, s.mostPrimitives) << "the effects draw did not hand on every primitive";
    EXPECT_GT(s.drawsWithParticles, s.drawsWithout) << "the particles reached no device draw";
    // Each particle dies at the end of its lifetime: the contacts' emitter never fills up to its
    // limit of 192 (twelve blocks of 16) while the wheels keep sliding.
    EXPECT_GT(s.mostContactParticles, 0u);
    EXPECT_LT(s.mostContactParticles, 192u) << "the particles outlive their lifetime";
    EXPECT_GT(s.lastEffectFrame, s.firstEffectFrame);
    // The particles are lit by the environment's sky, not left white.
    ASSERT_TRUE(s.ambientTaken);
    EXPECT_FALSE(s.ambient.x == 1.0f && s.ambient.y == 1.0f && s.ambient.z == 1.0f) << "the ambient stayed white";
    EXPECT_NEAR(s.ambient.x, s.skyAmbient.x, 1e-5f);
    EXPECT_NEAR(s.ambient.y, s.skyAmbient.y, 1e-5f);
    EXPECT_NEAR(s.ambient.z, s.skyAmbient.z, 1e-5f);
    EXPECT_EQ(s.ambient.w, 1.0f);
    EXPECT_GT(s.ambient.x + s.ambient.y + s.ambient.z, 0.0f) << "the sky lights the particles";
}
} // namespace particle_effects_test

#include "effects/quon_context_test_support.h"
#include "tools/world_data/effect_data.h"

namespace particle_effects_test
{
// The world data tool's effects run in the effects runtime as the render interface drives it.
class ParticleEffectData : public QuonContextFixture
{
protected:
    void SetUp() override
    {
        JobSchedulerParameters p{};
        p.allocator = &jobAllocator;
        ASSERT_NE(jobs.CreateScheduler(p), nullptr);
        context = std::make_unique<QuonContext>();
        context->jobs = &jobs;
        global = WorldData::QuonGlobalParametersRecord().main;
        ASSERT_TRUE(context->BuildInterfaceSet(&heap, QuonData{global.data(), uint32_t(global.size())}));
    }
};

TEST_F(ParticleEffectData, TheToolsEffectsMakeInstances)
{
    for (const WorldData::Resource& r : {WorldData::TyreSmokeEffect(), WorldData::SparksEffect()})
    {
        SCOPED_TRACE(r.name);
        const DovResource::THandle h = effects.Add(r.main, 1);
        const QuonData data{h.GetData(), uint32_t(r.main.size())};
        LinearArena arena;
        uint8_t* parameters = context->BeginInstance(data, &arena);
        ASSERT_NE(parameters, nullptr);
        QuonInstanceRecord& record = context->emitters[0];
        EXPECT_TRUE(context->FinishInstance(&record, data, parameters, &arena, 1, "test", 0));
        context->ReleaseInstance(&record);
    }
}
} // namespace particle_effects_test
