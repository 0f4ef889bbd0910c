#include "graphics/device_effects_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/jobs/job_manager.h"
#include "core/jobs/job_scratch_buffers.h"
#include "effects/effect_draw_test_support.h"
#include "effects/effect_run_totals.h"
#include "effects/glow_template.h"
#include "effects/pass_workspace.h"
#include "graphics/device_frame_passes.h"
#include "graphics/graphics_module.h"
#include "graphics/render_interface_module.h"
#include "graphics/render_target_table.h"
#include "render/device/render_target_set.h"
#include "platform/virtual_memory.h"
#include "render/packets/render_camera.h"
#include "resource/loader/resource_entry.h"

namespace device_effects_pass_tests
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// A graphics module over a recording device, a running render interface with one glow template,
// and a job manager that runs its jobs as they are added.
class DeviceEffectsTest : public EffectDrawTest
{
protected:
    void SetUp() override
    {
        SetUpDraw(4 * EffectPrimitiveBatcher::kQuads, 6 * EffectPrimitiveBatcher::kQuads);
        graphics = std::make_unique<GraphicsModule>();
        GraphicsRenderer& r = graphics->renderer;
        r.frameMemory = memory;
        ASSERT_TRUE(r.objectLists.Create(kObjectListSlots, &arena, memory));
        ASSERT_TRUE(r.renderLists.Create(kRenderListSlots, &arena, memory));
        ASSERT_TRUE(r.directLists.Create(kDirectListSlots, &arena, memory));
        r.BeginFrame(0);
        // The effects view draws through the fixture's builder into the direct lists.
        builder.SetCommandBuffer(&r.directLists.commands);
        r.frame.views[1].words[0] = uintptr_t(&builder);

        ASSERT_TRUE(InitJobScratchBuffers(32768));
        JobSchedulerParameters p{};
        p.allocator = &jobArena;
        p.runJobsInline = true;
        ASSERT_NE(jobs.CreateScheduler(p), nullptr);

        low = static_cast<uint8_t*>(platform::AllocateLow(kLowBytes));
        ASSERT_NE(low, nullptr);
        std::memset(low, 0, kLowBytes);
        materialHandle = Handle(material, 64, 0);
        glow = reinterpret_cast<GlowTemplate*>(low + 512);
        glow->scale = 1.0f;
        elements = reinterpret_cast<GlowElement*>(low + 1024);
        glowHandle = Handle(glow, sizeof(GlowTemplate), 128);

        module = std::make_unique<RenderInterfaceModule>();
        module->state = RenderInterfaceModule::kRunning;
        workspace.assign(PassWorkspace::kBytes + 16, 0);
        module->passWorkspace =
            reinterpret_cast<uint8_t*>((uintptr_t(workspace.data()) + 15) & ~uintptr_t(15));
        module->skidMarkMaterial = materialHandle;
        module->trailPool.Reset();
        frame = std::make_unique<RenderInterfaceFrame>();

        camera.InitializeDefault();
        camera.LookAt({0, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 10, 1});
        DeviceEffects& e = graphics->devicePasses.effects;
        e.module = module.get();
        e.frame = frame.get();
        e.mainCamera = &camera;
        e.mirrorCamera = &camera;
        e.jobs = &jobs;
    }
    void TearDown() override
    {
        module->passWorkspace = nullptr; // the fixture's, not the module heap's
        module.reset();
        jobs.Shutdown();
        FreeJobScratchBuffers();
        platform::Release(low, kLowBytes);
        GraphicsRenderer& r = graphics->renderer;
        r.objectLists.Release();
        r.renderLists.Release();
        r.directLists.Release();
        graphics.reset();
        EffectDrawTest::TearDown();
    }
    DovResource::THandle Handle(const void* data, uint32_t size, uint32_t at)
    {
        auto* entry = reinterpret_cast<ResourceEntry*>(low + at);
        entry->data[MAIN] = uint32_t(uintptr_t(data));
        entry->size[MAIN] = size;
        DovResource::THandle h;
        h.entry = entry;
        return h;
    }
    void Give(uint32_t kind, uint32_t slot)
    {
        elements[slot] = GlowElement{{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 0.5f, 0}, materialHandle};
        glow->lists[kind].elements = &elements[slot];
        glow->lists[kind].count = 1;
    }
    uint32_t Entries(uint32_t slot) const
    {
        return ListEntryCount(graphics->renderer.directLists.buffers[slot]);
    }

    static constexpr size_t kLowBytes = 4096;
    std::unique_ptr<GraphicsModule> graphics;
    LowArena jobArena{1u << 20};
    Ot::Jobs::JobManager jobs;
    uint8_t* low = nullptr;
    DovResource::THandle materialHandle, glowHandle;
    GlowTemplate* glow = nullptr;
    GlowElement* elements = nullptr;
    std::vector<uint8_t> workspace;
    std::unique_ptr<RenderInterfaceModule> module;
    std::unique_ptr<RenderInterfaceFrame> frame;
    RenderCamera camera{};
};

TEST_F(DeviceEffectsTest, TheFramesEffectsPassDrawsAGlowAndASkidMarkOnTheDevice)
{
    Give(kGlowSprites, 0);
    const Matrix44 at = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 1}}};
    frame->lists[0].AddPoint(at, glowHandle, 1.0f);
    SkidTrailBuffer* trail = module->trailPool.Acquire(0);
    trail->width = 0.5f;
    for (uint32_t i = 0; i < 4; ++i)
        trail->points[i] = {{0, -1, 8.0f + float(i), 1}, {1, 0, 0, 0}};
    trail->count = 4;

    DeviceFramePasses& passes = graphics->devicePasses;
    EXPECT_TRUE(passes.Pass(FramePass::EffectsPass, 0));
    EXPECT_EQ(passes.effects.lastDrawn, 1u);
    EXPECT_NE(passes.effects.context.samplers.values[36], 0u) << "the tone map, bound before the pass";
    EXPECT_EQ(passes.effects.context.samplers.values[36], graphics->renderer.frame.processor.samplers[36]);
    EXPECT_EQ(Entries(8), 1u) << "the glow's quads";
    EXPECT_EQ(Entries(5), 1u) << "the skid mark's strip, after the job";
    Mark();
    passes.DrawSlot(FrameView::EffectsView, 8, 0, -1);
    passes.DrawSlot(FrameView::EffectsView, 5, 0, -1);
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 1u);
    EXPECT_EQ(Count("DrawPrimitive"), 1u);
}

// Drawing an effects slot counts the depth fade for the frame only when the last particle draw
// put depth-faded primitives into that slot and the slot holds packets.
TEST_F(DeviceEffectsTest, ASlotOfDepthFadedParticlesCountsTheDepthFadeWhenItDraws)
{
    Give(kGlowSprites, 0);
    const Matrix44 at = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 1}}};
    frame->lists[0].AddPoint(at, glowHandle, 1.0f);
    DeviceFramePasses& passes = graphics->devicePasses;
    ASSERT_TRUE(passes.Pass(FramePass::EffectsPass, 0));
    ASSERT_EQ(Entries(8), 1u);
    ASSERT_EQ(Entries(7), 0u);
    EffectRunTotals& totals = GetEffectRunTotals();
    struct Case
    {
        uint32_t slots; // the slots the particle draw marked
        uint32_t drawn; // the slot drawn
        uint64_t counted;
    };
    const Case cases[] = {
        {0, 8, 0},            // no depth-faded particles
        {1u << 7, 8, 0},      // they went into another slot
        {1u << 8, 7, 0},      // their slot is not the one drawn
        {1u << 8, 8, 1},      // drawn: one frame
        {1u << 8 | 1u << 7, 8, 1},
    };
    for (const Case& c : cases)
    {
        totals.EndFrame();
        const uint64_t before = totals.Frames(EffectPass::DepthFade);
        passes.effects.depthFadeSlots = c.slots;
        passes.DrawSlot(FrameView::EffectsView, c.drawn, 0, -1);
        passes.DrawSlot(FrameView::EffectsView, c.drawn, 0, -1);
        totals.EndFrame();
        EXPECT_EQ(totals.Frames(EffectPass::DepthFade) - before, c.counted) << c.slots << " " << c.drawn;
    }
    // Past the slot's last packet nothing is drawn, nor counted.
    const uint64_t before = totals.Frames(EffectPass::DepthFade);
    passes.effects.depthFadeSlots = 1u << 8;
    passes.DrawSlot(FrameView::EffectsView, 8, 1, -1);
    totals.EndFrame();
    EXPECT_EQ(totals.Frames(EffectPass::DepthFade), before);
    // The particle draw sets the slots afresh: none without the render interface running.
    passes.effects.module = nullptr;
    passes.effects.RunParticles(graphics->renderer);
    EXPECT_EQ(passes.effects.depthFadeSlots, 0u);
}

// The particle draw goes through a view and context of its own, made afresh from the frame's
// each time: the direct lists, the effects view's builder, the frame's constants and samplers.
TEST_F(DeviceEffectsTest, TheParticlesDrawThroughAViewOfTheirOwnMadeFromTheFrames)
{
    DeviceEffects& e = graphics->devicePasses.effects;
    GraphicsRenderer& r = graphics->renderer;
    e.particleView = RenderView{};
    e.particleContext = RenderContext{};
    e.RunParticles(r);
    EXPECT_EQ(e.particleView.ListSet(), &r.directLists);
    EXPECT_EQ(e.particleView.processor, &e.particleContext);
    EXPECT_EQ(e.particleView.Builder(), r.frame.views[1].Builder());
    EXPECT_NE(e.particleView.Builder(), nullptr);
    EXPECT_EQ(e.particleView.words[1], uintptr_t(e.particleContext.constants.values));
    EXPECT_EQ(e.particleView.words[2], uintptr_t(e.particleContext.samplers.values));
    for (uint32_t i = 0; i < kSamplerIds; ++i)
        EXPECT_EQ(e.particleContext.samplers.values[i], r.frame.processor.samplers[i]) << i;
    EXPECT_EQ(e.lastParticles, 0u) << "the render interface recorded no primitives";
    // Not running: nothing is prepared.
    e.particleView = RenderView{};
    module->state = 0;
    e.RunParticles(r);
    EXPECT_EQ(e.particleView.ListSet(), nullptr);
    module->state = RenderInterfaceModule::kRunning;
}

TEST_F(DeviceEffectsTest, TheSettingsFourteenthFloatScalesTheGlowsColourStream)
{
    // A global effects resource whose settings record (word 25) has 4 as its 14th float.
    uint8_t* resource = low + 2048;
    const float fourteenth = 4.0f;
    std::memcpy(resource + 512 + 4 * 13, &fourteenth, 4);
    const uint32_t record = uint32_t(uintptr_t(resource + 512));
    std::memcpy(resource + 4 * 25, &record, 4);
    module->globalEffects = Handle(resource, 1024, 256);
    Give(kGlowSprites, 0);
    const Matrix44 at = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 1}}};
    frame->lists[0].AddPoint(at, glowHandle, 1.0f);
    EXPECT_TRUE(graphics->devicePasses.Pass(FramePass::EffectsPass, 0));
    ASSERT_EQ(Entries(8), 1u);
    uint32_t colour = 0;
    std::memcpy(&colour, VertexData() + 12, 4);
    EXPECT_EQ(colour & 0xFF, uint32_t(std::pow(0.25f, 0.4545f) * 255.9f)) << "white at a quarter";
    EXPECT_EQ(colour >> 24, 255u) << "alpha is not scaled";
}

TEST_F(DeviceEffectsTest, TheMirrorsGlowsAreDrawnIntoItsEffectsSlotThroughTheAuxiliaryView)
{
    Give(kGlowMode3, 0);
    const Matrix44 at = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 1}}};
    frame->lists[1].AddPoint(at, glowHandle, 1.0f);
    graphics->renderer.renderFrame.sceneGeometry = 0;
    DeviceFramePasses& passes = graphics->devicePasses;
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::RearViewMirror, 0));
    EXPECT_EQ(passes.effects.lastDrawn, 1u);
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 1u) << "slot 20 drawn after its pass";
    // Without the render interface nothing is drawn.
    passes.effects.module = nullptr;
    EXPECT_TRUE(passes.Pass(FramePass::EffectsPass, 0));
    EXPECT_EQ(passes.effects.lastDrawn, 0u);
}
} // namespace device_effects_pass_tests

namespace
{
// The depth-faded particles of pass 6 read the scene's depth, the G-buffer's depth texture; the
// others (pass 7, laid over the frame's output through the first headlight target) the depth of
// the frame's output, the main scene. Colour pictures are never handed on as depth.
TEST(ParticleDepthRastersTest, TheSceneDepthForPassSixAndTheFrameOutputsDepthForTheOthers)
{
    auto table = std::make_unique<RenderTargetTable>();
    for (int32_t& share : table->shareDepth)
        share = -1;
    uint32_t rasters[2] = {7, 7};
    ParticleDepthRasters(*table, rasters);
    EXPECT_EQ(rasters[0], 0u) << "no G-buffer";
    EXPECT_EQ(rasters[1], 0u) << "no main scene";

    void* memory = platform::AllocateLow(3 * sizeof(RenderTargetSet));
    ASSERT_NE(memory, nullptr);
    auto* gbuffer = new (memory) RenderTargetSet{};
    auto* second = new (static_cast<uint8_t*>(memory) + sizeof(RenderTargetSet)) RenderTargetSet{};
    auto* main = new (static_cast<uint8_t*>(memory) + 2 * sizeof(RenderTargetSet)) RenderTargetSet{};
    gbuffer->created = 1;
    second->created = 1;
    main->created = 1;
    table->entries[kTargetGBuffer] = gbuffer;
    table->entries[kTargetSecondOutput] = second;
    table->entries[kTargetMainScene] = main;
    // The second output's and the main scene's pictures and the G-buffer's colours are not depth.
    second->rasters[0].texture = reinterpret_cast<platform::GraphicsTexture*>(uintptr_t(0x40));
    main->rasters[0].texture = reinterpret_cast<platform::GraphicsTexture*>(uintptr_t(0x60));
    for (uint32_t i = 0; i + 1 < RenderTargetSet::kAttachments; ++i)
        gbuffer->rasters[i].texture = reinterpret_cast<platform::GraphicsTexture*>(uintptr_t(0x80 + 0x10 * i));
    rasters[0] = rasters[1] = 7;
    ParticleDepthRasters(*table, rasters);
    EXPECT_EQ(rasters[0], 0u) << "a G-buffer without a readable depth texture";
    EXPECT_EQ(rasters[1], 0u) << "a main scene without a readable depth texture";

    constexpr uint32_t kDepth = RenderTargetSet::kAttachments - 1;
    gbuffer->rasters[kDepth].texture = reinterpret_cast<platform::GraphicsTexture*>(uintptr_t(0x200));
    rasters[0] = rasters[1] = 7;
    ParticleDepthRasters(*table, rasters);
    EXPECT_EQ(rasters[0], uint32_t(reinterpret_cast<uintptr_t>(&gbuffer->rasters[kDepth])));
    EXPECT_EQ(rasters[1], 0u) << "a main scene of no depth of its own that shares none";
    // A main scene with a depth texture of its own hands that on.
    main->rasters[kDepth].texture = reinterpret_cast<platform::GraphicsTexture*>(uintptr_t(0x300));
    ParticleDepthRasters(*table, rasters);
    EXPECT_EQ(rasters[0], uint32_t(reinterpret_cast<uintptr_t>(&gbuffer->rasters[kDepth])));
    EXPECT_EQ(rasters[1], uint32_t(reinterpret_cast<uintptr_t>(&main->rasters[kDepth])));
    // As the game makes it, the main scene shares the G-buffer's depth and holds none itself.
    main->rasters[kDepth].texture = nullptr;
    table->shareDepth[kTargetMainScene] = kTargetGBuffer;
    rasters[0] = rasters[1] = 7;
    ParticleDepthRasters(*table, rasters);
    EXPECT_EQ(rasters[0], uint32_t(reinterpret_cast<uintptr_t>(&gbuffer->rasters[kDepth])));
    EXPECT_EQ(rasters[1], uint32_t(reinterpret_cast<uintptr_t>(&gbuffer->rasters[kDepth])));
    main->~RenderTargetSet();
    second->~RenderTargetSet();
    gbuffer->~RenderTargetSet();
    platform::Release(memory, 3 * sizeof(RenderTargetSet));
}

TEST(FillDeviceEffectsTest, TheWorldsLampsAskTheGraphicsEnvironmentForTheirSwitch)
{
    auto graphics = std::make_unique<GraphicsModule>();
    graphics->environment.state.lightSwitchFactor = 0.25f;
    graphics->environment.state.isNight = 1;
    DeviceEffects e;
    FillDeviceEffects(e, *graphics, nullptr, nullptr);
    ASSERT_NE(e.world.lightSwitch, nullptr);
    // Flag 4 reads the factor as it stands, flag 2 turns it round.
    EXPECT_EQ(e.world.lightSwitch(e.world.switchContext, 4, 0), 0.25f);
    EXPECT_EQ(e.world.lightSwitch(e.world.switchContext, 6, 0), 0.75f);
    EXPECT_TRUE(e.night);
    EXPECT_EQ(e.frame, nullptr);
    EXPECT_EQ(e.mainCamera, &graphics->viewCamera);
}
} // namespace
