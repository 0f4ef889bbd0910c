#include "graphics/device_frame_passes.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/platform/config_file.h"
#include "core/jobs/job_scratch_buffers.h"
#include "core/jobs/job_test_support.h"
#include "core/memory/default_allocator.h"
#include "effects/groundcover/groundcover_test_support.h"
#include "graphics/frame_test_support.h"
#include "graphics/render_target_table.h"
#include "platform/graphics_backend.h"
#include "render/device/capabilities.h"
#include "render/device/device.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/state_blocks.h"
#include "render/device/render_states.h"
#include "render/packets/render_camera.h"
#include "resource/loader/resource_entry.h"
#include "world/groundcover_registry.h"

namespace device_frame_passes_tests
{
// What the auxiliary views asked of their steps, in order.
struct StepLog
{
    std::vector<std::string> calls;
};

void BindAndClear(void* c, AuxiliaryTarget target, uint32_t, const KoMathVPU::Vector4&, float, uint32_t)
{
    static_cast<StepLog*>(c)->calls.push_back("bind " + std::to_string(uint32_t(target)));
}

bool Light(void* c, uint32_t view, AuxiliaryTarget, const KoRaster*)
{
    static_cast<StepLog*>(c)->calls.push_back("light " + std::to_string(view));
    return true;
}

void Effects(void* c, AuxiliaryEffects pass, uint32_t face)
{
    static_cast<StepLog*>(c)->calls.push_back("effects " + std::to_string(uint32_t(pass)) + " " +
                                              std::to_string(face));
}

class DeviceAuxiliaryViewTest : public RendererFrameTest
{
protected:
    void SetUp() override
    {
        RendererFrameTest::SetUp();
        passes = std::make_unique<DeviceFramePasses>(*renderer);
        // The recording steps replace the renderer's whole set, which shares one context.
        passes->auxiliarySteps = AuxiliaryViewSteps{};
        passes->auxiliarySteps.context = &log;
        passes->auxiliarySteps.bindAndClear = BindAndClear;
        passes->auxiliarySteps.lightingSetUp = Light;
        passes->auxiliarySteps.effects = Effects;
    }
    void TearDown() override
    {
        passes.reset();
        RendererFrameTest::TearDown();
    }

    StepLog log;
    std::unique_ptr<DeviceFramePasses> passes;
};

TEST_F(DeviceAuxiliaryViewTest, TheFramesAuxiliaryPassesReachTheirViews)
{
    renderer->renderFrame.sceneGeometry = 1;
    EXPECT_TRUE(passes->Pass(FramePass::CubeFacePass, 2));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"bind 0", "bind 0", "light 5", "effects 1 2"}));

    log.calls.clear();
    EXPECT_TRUE(passes->Pass(FramePass::RearViewMirror, 0));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"bind 1", "light 1", "bind 3", "effects 3 0"}));

    log.calls.clear();
    EXPECT_TRUE(passes->Pass(FramePass::PlanarReflection, 0));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"bind 4", "light 2", "bind 6", "effects 2 0"}));
}

TEST_F(DeviceAuxiliaryViewTest, ThePresentPassSucceedsWhenTheDevicePresents)
{
    ASSERT_NE(GetGraphicsDevice(), nullptr);
    EXPECT_TRUE(passes->Pass(FramePass::Present, 0));
}

TEST_F(DeviceAuxiliaryViewTest, WithoutSceneGeometryTheMirrorAndReflectionOnlyComposite)
{
    renderer->renderFrame.sceneGeometry = 0;
    EXPECT_TRUE(passes->Pass(FramePass::RearViewMirror, 0));
    EXPECT_TRUE(passes->Pass(FramePass::PlanarReflection, 0));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"bind 3", "effects 3 0", "bind 6", "effects 2 0"}));
}

TEST_F(DeviceAuxiliaryViewTest, TheUICameraPassSetsTheMainTargetsCameraFromTheUIModule)
{
    EXPECT_FALSE(passes->Pass(FramePass::UICamera, 21)) << "no UI module";
    // The UI's cameras through the links: identity ones for 21 to 26.
    static const uint32_t uiStandIn = 0;
    passes->ui.ui = &uiStandIn;
    passes->ui.getUICamera = [](const void*, uint32_t index, KoMathVPU::Matrix44& view,
                                KoMathVPU::Matrix44& projection) {
        if (index < 21 || index > 26)
            return false;
        view = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        projection = view;
        return true;
    };
    renderer->BeginFrame(0);
    for (uint32_t index : {20u, 27u})
        EXPECT_FALSE(passes->Pass(FramePass::UICamera, index)) << index;
    ASSERT_TRUE(passes->Pass(FramePass::UICamera, 23));
    EXPECT_EQ(passes->uiCamera.index, 23u);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (uint32_t id : {1u, 2u, 3u})
    {
        const uint32_t address = renderer->frame.globalContext.constants.values[id];
        ASSERT_NE(address, 0u) << id;
        EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(uintptr_t(address)), identity, sizeof identity),
                  0)
            << id;
    }
}

TEST_F(DeviceAuxiliaryViewTest, TheRendererBacksTheAuxiliaryTargetsAndComposites)
{
    const struct
    {
        AuxiliaryTarget target;
        uint32_t entry;
    } cases[] = {
        {AuxiliaryTarget::CubeFace, 0},         {AuxiliaryTarget::EnvironmentCube, 6},
        {AuxiliaryTarget::MirrorGBuffer, 1},    {AuxiliaryTarget::ReflectionGBuffer, 1},
        {AuxiliaryTarget::MirrorLight, 63},     {AuxiliaryTarget::ReflectionLight, 63},
        {AuxiliaryTarget::MirrorComposite, 58}, {AuxiliaryTarget::ReflectionComposite, 5},
    };
    for (const auto& t : cases)
        EXPECT_EQ(DeviceFramePasses::TargetEntry(t.target), t.entry) << uint32_t(t.target);

    // A fresh set of passes composites and blurs through the renderer: with nothing loaded the
    // views run their steps and draw nothing.
    DeviceFramePasses fresh(*renderer);
    EXPECT_EQ(fresh.auxiliarySteps.context, &fresh);
    ASSERT_NE(fresh.auxiliarySteps.composite, nullptr);
    ASSERT_NE(fresh.auxiliarySteps.blurReflection, nullptr);
    renderer->renderFrame.sceneGeometry = 0;
    Mark();
    EXPECT_TRUE(fresh.Pass(FramePass::RearViewMirror, 0));
    EXPECT_TRUE(fresh.Pass(FramePass::PlanarReflection, 0));
    EXPECT_TRUE(fresh.Pass(FramePass::Composite, 0));
    EXPECT_TRUE(fresh.Pass(FramePass::MirrorOverlay, 0));
    EXPECT_TRUE(fresh.Pass(FramePass::ReflectionOverlay, 0));
    EXPECT_TRUE(fresh.Pass(FramePass::SkyReflection, 0));
    // Without the cube and the scene target in the table the face copy has nothing to do.
    EXPECT_TRUE(fresh.Pass(FramePass::CubeFaceCopy, 2));
    EXPECT_EQ(Count("DrawPrimitive"), 0u);
}
// The frame's targets as the start-up makes them, for the passes that copy between them.
class DeviceTargetPassTest : public RendererFrameTest
{
protected:
    void SetUp() override
    {
        RendererFrameTest::SetUp();
        config.shadowMapLevel = 1;
        gGpuCapabilities.config = &config;
        PresentSettings present = GetDeviceGlobals().active;
        present.windowWidth = 320;
        present.windowHeight = 200;
        BeforeTargets();
        CreateTargetsAndPrograms(GetRenderTargetTable(), present, ko::core::GetDefaultAllocator(), 0);
    }
    void TearDown() override
    {
        ReleaseRenderTargets(GetRenderTargetTable());
        ReleaseFullScreenPrograms(GetRenderTargetTable(), ko::core::GetDefaultAllocator());
        GetRenderTargetTable().failures = 0;
        gGpuCapabilities.config = nullptr;
        RendererFrameTest::TearDown();
    }
    virtual void BeforeTargets() {}
    ConfigFile config{"", false};
};

TEST_F(DeviceTargetPassTest, ACubeFaceIsCopiedIntoItsFaceOfTheEnvironmentCubeThroughTheQuadDrawer)
{
    ASSERT_NE(GetRenderTargetTable().Entry(0), nullptr);
    ASSERT_NE(GetRenderTargetTable().Entry(6), nullptr);
    DeviceFramePasses passes(*renderer);
    struct Drawn
    {
        std::vector<uint32_t> counts;
    } drawn;
    passes.quadDrawer.context = &drawn;
    passes.quadDrawer.draw = [](void* c, uint32_t, const ScreenVertex*, uint32_t count)
    {
        static_cast<Drawn*>(c)->counts.push_back(count);
        return 0;
    };
    const uint32_t savedFormat = gGpuCapabilities.depthTextureFormat;
    gGpuCapabilities.depthTextureFormat = 1;
    renderer->renderFrame.options.cubeFaceCopy = 1;
    RenderTargetSet* cube = GetRenderTargetTable().Entry(6);
    ForgetBoundRenderTargetSet();
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::CubeFaceCopy, 4));
    // Face 4 of the cube is bound, never the back buffer.
    ASSERT_EQ(cube->faceCount, 6u);
    const Calls binds = Since({"SetRenderTarget"});
    ASSERT_FALSE(binds.empty());
    EXPECT_EQ(binds[0],
              "SetRenderTarget 0 " + platform::GraphicsLabel(cube->targets[0][4 * cube->levelCount].surface.Get()));
    // Depth and stencil cleared, the face copied as two triangles, the stencil set to 255.
    EXPECT_EQ(drawn.counts, (std::vector<uint32_t>{6}));
    EXPECT_EQ(Since({"Clear"}), (Calls{"Clear 0 6 0x00000000 1 0", "Clear 0 4 0x00000000 1 255"}));
    // The option off copies nothing.
    renderer->renderFrame.options.cubeFaceCopy = 0;
    drawn.counts.clear();
    EXPECT_TRUE(passes.Pass(FramePass::CubeFaceCopy, 4));
    EXPECT_TRUE(drawn.counts.empty());
    gGpuCapabilities.depthTextureFormat = savedFormat;
}
// A cube face is drawn at the cube's face size: its G-buffer, its sky reflection and its lights
// over the face's corner of the frame's targets, the face copied from that corner
// only, and the next view over the whole target again.
TEST_F(DeviceTargetPassTest, ACubeFaceIsDrawnLitAndCopiedAtTheCubesFaceSize)
{
    const RenderTargetTable& t = GetRenderTargetTable();
    const RenderTargetSet* scene = t.Entry(kTargetMainScene);
    const RenderTargetSet* cube = t.Entry(6);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(cube, nullptr);
    // A 320 x 200 window: the cube is 64 x 64 (the display at most 1024 wide).
    ASSERT_EQ(scene->width, 320u);
    ASSERT_EQ(scene->height, 200u);
    ASSERT_EQ(cube->width, 64u);
    ASSERT_EQ(cube->height, 64u);
    DeviceFramePasses passes(*renderer);
    struct Drawn
    {
        std::vector<ScreenVertex> vertices;
    } drawn;
    passes.quadDrawer.context = &drawn;
    passes.quadDrawer.draw = [](void* c, uint32_t, const ScreenVertex* v, uint32_t count)
    {
        static_cast<Drawn*>(c)->vertices.assign(v, v + count);
        return 0;
    };
    ForgetBoundRenderTargetSet();
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::CubeFacePass, 3));
    const Calls views = Since({"SetViewport"});
    ASSERT_GE(views.size(), 2u) << "the face target and the light target";
    for (const std::string& v : views)
        EXPECT_EQ(v, "SetViewport 0 0 64 64");
    // The clears come after the face's viewport, which a device's clear keeps to: the target's
    // colour, then its depth and stencil, then the light target's colour.
    EXPECT_EQ(Since({"SetViewport", "Clear"}),
              (Calls{"SetViewport 0 0 64 64", "Clear 0 1 0xFF000000 1 0", "SetViewport 0 0 64 64",
                     "Clear 0 7 0xFF000000 1 255", "SetViewport 0 0 64 64", "Clear 0 1 0x00000000 1 0"}));

    const uint32_t savedFormat = gGpuCapabilities.depthTextureFormat;
    gGpuCapabilities.depthTextureFormat = 1;
    renderer->renderFrame.options.cubeFaceCopy = 1;
    EXPECT_TRUE(passes.Pass(FramePass::CubeFaceCopy, 3));
    gGpuCapabilities.depthTextureFormat = savedFormat;
    ASSERT_EQ(drawn.vertices.size(), 6u);
    // The source's corner of 64 x 64 texels, half a source texel in.
    float u0 = 2, v0 = 2, u1 = -1, v1 = -1;
    for (const ScreenVertex& v : drawn.vertices)
    {
        u0 = std::min(u0, v.u);
        v0 = std::min(v0, v.v);
        u1 = std::max(u1, v.u);
        v1 = std::max(v1, v.v);
    }
    EXPECT_FLOAT_EQ(u0, 0.5f / 320.0f);
    EXPECT_FLOAT_EQ(v0, 0.5f / 200.0f);
    EXPECT_FLOAT_EQ(u1, 64.5f / 320.0f);
    EXPECT_FLOAT_EQ(v1, 64.5f / 200.0f);

    // The main view after the faces: the whole G-buffer.
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::MainDepthSetUp, 0));
    EXPECT_EQ(Since({"SetViewport"}), (Calls{"SetViewport 0 0 320 200"}));
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::LightingSetUp, 0));
    EXPECT_EQ(Since({"SetViewport"}), (Calls{"SetViewport 0 0 320 200"}));
}
// The main view's targets through the frame: the depth set-up binds all four G-buffer targets
// and clears depth and stencil only, the G-buffer pass keeps them, the rebind before the
// composite takes the main target (the G-buffer's first colour target with its depth), and the
// clear-only frame clears what is bound.
TEST_F(DeviceTargetPassTest, TheMainViewDrawsIntoTheGBufferAndComposesIntoTheMainTarget)
{
    RenderTargetSet* gbuffer = GetRenderTargetTable().Entry(kTargetGBuffer);
    ASSERT_NE(gbuffer, nullptr);
    const std::string colour[4] = {platform::GraphicsLabel(gbuffer->targets[0][0].surface.Get()),
                                   platform::GraphicsLabel(gbuffer->targets[1][0].surface.Get()),
                                   platform::GraphicsLabel(gbuffer->targets[2][0].surface.Get()),
                                   platform::GraphicsLabel(gbuffer->targets[3][0].surface.Get())};
    const std::string depth = platform::GraphicsLabel(gbuffer->targets[4][0].surface.Get());
    DeviceFramePasses passes(*renderer);
    ForgetBoundRenderTargetSet();
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::MainDepthSetUp, 0));
    EXPECT_EQ(Since({"SetRenderTarget", "SetDepthStencilSurface", "Clear"}),
              (Calls{"SetRenderTarget 0 " + colour[0], "SetRenderTarget 1 " + colour[1],
                     "SetRenderTarget 2 " + colour[2], "SetRenderTarget 3 " + colour[3],
                     "SetDepthStencilSurface " + depth, "Clear 0 6 0x00000000 1 255"}));
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::GBufferSetUp, 0));
    EXPECT_EQ(Since({"SetRenderTarget", "Clear"}), Calls{}) << "still bound: nothing to do";
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::RebindGBuffer, 0));
    EXPECT_EQ(Since({"SetRenderTarget", "SetDepthStencilSurface", "Clear"}),
              (Calls{"SetRenderTarget 0 " + colour[0], "SetRenderTarget 1 null", "SetRenderTarget 2 null",
                     "SetRenderTarget 3 null", "SetDepthStencilSurface " + depth}));
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::ClearTarget, 0));
    EXPECT_EQ(Since({"SetRenderTarget", "Clear"}).size(), 1u);
    EXPECT_EQ(Since({"Clear"})[0].rfind("Clear 0 7 ", 0), 0u) << Since({"Clear"})[0];
}
// With no output set the post-processing chain's picture goes into the back buffer, never into the
// main target it reads: its effect passes bind their own targets first, then the composite binds
// the back buffer over its whole size.
TEST_F(DeviceTargetPassTest, ThePostChainWithoutAnOutputDrawsIntoTheBackBuffer)
{
    DeviceFramePasses passes(*renderer);
    ASSERT_TRUE(passes.Pass(FramePass::RebindGBuffer, 0));
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::PostChain, 0));
    const Calls binds = Since({"SetRenderTarget", "SetViewport"});
    const std::string back = "SetRenderTarget 0 " + platform::GraphicsLabel(Device().BackBuffer());
    const std::string main =
        "SetRenderTarget 0 " + platform::GraphicsLabel(GetRenderTargetTable().Entry(kTargetMainScene)->targets[0][0].surface.Get());
    size_t last = binds.size();
    for (size_t i = 0; i < binds.size(); ++i)
    {
        EXPECT_NE(binds[i], main) << "the main target bound at " << i;
        if (binds[i].rfind("SetRenderTarget 0 ", 0) == 0)
            last = i;
    }
    ASSERT_LT(last, binds.size());
    EXPECT_EQ(binds[last], back);
    // Over the whole back buffer.
    const platform::GraphicsPresentParameters& p = GetDeviceGlobals().presentParameters;
    ASSERT_LT(last + 4, binds.size());
    EXPECT_EQ(binds[last + 4], "SetViewport 0 0 " + std::to_string(p.backBufferWidth) + " " +
                                   std::to_string(p.backBufferHeight));
}
// The chain reads and writes the table's own post-processing targets, at the sizes its passes
// need against the scene: bloom level 0 and the quarter downsample at a quarter, the half
// downsample and both depth-of-field targets at half, level 1 and its scratch at an eighth, level
// 2 and its scratch at a sixteenth; the scene depth is the G-buffer's. All are distinct.
TEST_F(DeviceTargetPassTest, ThePostChainDrawsThroughItsOwnTargets)
{
    DeviceFramePasses passes(*renderer);
    ASSERT_TRUE(passes.Pass(FramePass::PostChain, 0));
    const PostFxTargetSet& t = passes.postFxTargets;
    const RenderTargetSet* scene = GetRenderTargetTable().Entry(kTargetMainScene);
    ASSERT_NE(scene, nullptr);
    const struct
    {
        const char* name;
        const RenderTargetSet* set;
        uint32_t divisor;
    } cases[] = {{"bloom", t.bloomTarget, 4},        {"half", t.halfTarget, 2},
                 {"dof A", t.dofTargetA, 2},         {"dof B", t.dofTargetB, 2},
                 {"quarter", t.quarterTarget, 4},    {"level 1", t.level1Target, 8},
                 {"level 1 scratch", t.level1Scratch, 8}, {"level 2", t.level2Target, 16},
                 {"level 2 scratch", t.level2Scratch, 16}};
    std::set<const RenderTargetSet*> distinct{scene};
    for (const auto& c : cases)
    {
        ASSERT_NE(c.set, nullptr) << c.name;
        EXPECT_EQ(c.set->width, scene->width / c.divisor) << c.name;
        EXPECT_EQ(c.set->height, scene->height / c.divisor) << c.name;
        EXPECT_TRUE(distinct.insert(c.set).second) << c.name << " shares a target";
    }
    EXPECT_EQ(t.depth, GetRenderTargetTable().Entry(kTargetGBuffer));
    EXPECT_EQ(t.sceneDepthTexture, GetRenderTargetTable().Entry(kTargetGBuffer));
    for (uint32_t slot = 0; slot < 2; ++slot)
        for (uint32_t level = 0; level < kLuminanceLevels; ++level)
            EXPECT_NE(t.luminance[level][slot], nullptr) << level << " " << slot;
}
// After the chain the frame's output is bound again, the back buffer unless the chain has an
// output of its own; the final copy lays the main view's light accumulation over it as it stands.
TEST_F(DeviceTargetPassTest, TheOutputIsBoundAgainAndTheFinalCopyTakesTheLightAccumulation)
{
    const RenderTargetTable& t = GetRenderTargetTable();
    RenderTargetSet* light = t.Entry(kTargetLightAccumulation);
    RenderTargetSet* output = t.Entry(kTargetPhotoLarge);
    ASSERT_NE(light, nullptr);
    ASSERT_NE(output, nullptr);
    DeviceFramePasses passes(*renderer);
    ASSERT_TRUE(passes.Pass(FramePass::RebindGBuffer, 0));
    for (uint32_t redirect : {0u, 1u})
    {
        Mark();
        EXPECT_TRUE(passes.Pass(FramePass::BindOutput, redirect));
        const Calls binds = Since({"SetRenderTarget"});
        ASSERT_FALSE(binds.empty());
        EXPECT_EQ(binds[0], "SetRenderTarget 0 " + platform::GraphicsLabel(Device().BackBuffer()));
    }
    passes.postFxOutput = output;
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::BindOutput, 0));
    EXPECT_EQ(Since({"SetRenderTarget"})[0],
              "SetRenderTarget 0 " + platform::GraphicsLabel(output->targets[0][0].surface.Get()));

    // Without the quad drawer there is no copy.
    EXPECT_FALSE(passes.Pass(FramePass::FinalCopy, 0));
    struct Drawn
    {
        std::vector<const BlendState*> blends;
    } drawn;
    passes.quadDrawer.context = &drawn;
    passes.quadDrawer.draw = [](void* c, uint32_t, const ScreenVertex*, uint32_t)
    {
        static_cast<Drawn*>(c)->blends.push_back(GetGraphicsStateCache().currentBlend);
        return 0;
    };
    SetBlendStateCached(BlendPresets[5]);
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::FinalCopy, 0));
    EXPECT_EQ(drawn.blends, (std::vector<const BlendState*>{BlendPresets[0]}));
    const Calls textures = Since({"SetTexture"});
    EXPECT_NE(std::find(textures.begin(), textures.end(),
                        "SetTexture 0 " + platform::GraphicsLabel(light->Texture(0)->texture.Get())),
              textures.end());
    EXPECT_EQ(Count("SetRenderTarget"), 0u) << "into what is bound";
}
// The headlight steps: the mask clears both targets, the draw set-up binds the first for the
// headlight slots, a run over a target that holds nothing draws nothing, and the copy takes the
// output into the second output. Without a second output its slots draw into the main scene, and the second run and
// the copy have nowhere to go.
TEST_F(DeviceTargetPassTest, TheHeadlightStepsClearBlurAndAddTheHeadlightTargets)
{
    const RenderTargetTable& t = GetRenderTargetTable();
    RenderTargetSet* first = t.Entry(kTargetHeadlightFirst);
    RenderTargetSet* second = t.Entry(kTargetHeadlightSecond);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto label = [](const RenderTargetSet* set)
    { return "SetRenderTarget 0 " + platform::GraphicsLabel(set->targets[0][0].surface.Get()); };
    // The binds of the first colour target, the clears and the draws since the mark.
    auto steps = [this]
    {
        Calls out;
        for (const std::string& c : Since({"SetRenderTarget", "Clear", "DrawPrimitive"}))
            if (c.rfind("DrawPrimitive", 0) == 0)
                out.push_back("DrawPrimitive");
            else if (c.rfind("SetRenderTarget", 0) != 0 || c.rfind("SetRenderTarget 0", 0) == 0)
                out.push_back(c);
        return out;
    };
    DeviceFramePasses passes(*renderer);
    // Each quad with the blend it was drawn with.
    struct Drawn
    {
        std::vector<const BlendState*> counts;
    } drawn;
    passes.quadDrawer.context = &drawn;
    passes.quadDrawer.draw = [](void* c, uint32_t, const ScreenVertex*, uint32_t)
    {
        static_cast<Drawn*>(c)->counts.push_back(GetGraphicsStateCache().currentBlend);
        return 0;
    };
    // Without the headlight programs nothing is blurred.
    EXPECT_FALSE(passes.Pass(FramePass::HeadlightPass, 0));
    ASSERT_TRUE(renderer->headlights.Initialise(ko::core::GetDefaultAllocator()));
    struct Release
    {
        HeadlightPass& pass;
        ~Release() { pass.Release(); }
    } release{renderer->headlights};

    ForgetBoundRenderTargetSet();
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::HeadlightMask, 0));
    const std::string clear = "Clear 0 1 0x00000000 1 0";
    EXPECT_EQ(steps(), (Calls{label(second), clear, label(first), clear}));
    ForgetBoundRenderTargetSet();
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::HeadlightDrawSetUp, 0));
    EXPECT_EQ(steps(), (Calls{label(first)}));

    // Nothing was thrown into the first target and no headlight slot held a packet: the run
    // has nothing to blur or add (the lamps' run is TheLampsAreThrownIntoTheFirstTargetOnlyAtNight).
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::HeadlightPass, 0));
    EXPECT_EQ(steps(), Calls{});
    EXPECT_TRUE(drawn.counts.empty());

    ForgetBoundRenderTargetSet();
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::BindSecondOutput, 0));
    EXPECT_EQ(steps(), (Calls{label(t.Entry(kTargetGBuffer))}));
    EXPECT_FALSE(passes.Pass(FramePass::CopyPostToSecond, 0));
    EXPECT_FALSE(passes.Pass(FramePass::HeadlightPass, 1));
    EXPECT_FALSE(passes.Pass(FramePass::HeadlightPass, 2));

    RenderTargetSet* output = t.Entry(63);
    ASSERT_NE(output, nullptr);
    passes.secondOutput = output;
    drawn.counts.clear();
    SetBlendStateCached(BlendPresets[5]);
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::BindSecondOutput, 0));
    EXPECT_TRUE(passes.Pass(FramePass::CopyPostToSecond, 0));
    EXPECT_TRUE(passes.Pass(FramePass::HeadlightPass, 1));
    // The copy as it stands; the second target holds nothing since its clear, so the second run
    // adds nothing.
    EXPECT_EQ(steps(), (Calls{label(output)}));
    EXPECT_EQ(drawn.counts, (std::vector<const BlendState*>{BlendPresets[0]}));
}
// The copy into the second output draws with the copy programs, not with what the headlight
// blur or any pass before it left bound.
TEST_F(DeviceTargetPassTest, TheCopyIntoTheSecondOutputDrawsWithTheCopyPrograms)
{
    const RenderTargetTable& t = GetRenderTargetTable();
    ASSERT_NE(t.programs[0], nullptr);
    ASSERT_NE(t.programs[1], nullptr);
    ASSERT_NE(t.programs[11], nullptr);
    DeviceFramePasses passes(*renderer);
    passes.secondOutput = t.Entry(kTargetSecondOutput);
    ASSERT_NE(passes.secondOutput, nullptr);
    struct Bound
    {
        const ShaderProgram* vertex = nullptr;
        const ShaderProgram* pixel = nullptr;
    } bound;
    passes.quadDrawer.context = &bound;
    passes.quadDrawer.draw = [](void* c, uint32_t, const ScreenVertex*, uint32_t)
    {
        auto* b = static_cast<Bound*>(c);
        b->vertex = GetGraphicsStateCache().currentVertexShader;
        b->pixel = GetGraphicsStateCache().currentPixelShader;
        return 0;
    };
    // Another screen pass's programs bound before.
    SetVertexShaderCached(t.programs[11]);
    SetPixelShaderCached(t.programs[12]);
    ASSERT_TRUE(passes.Pass(FramePass::CopyPostToSecond, 0));
    EXPECT_EQ(bound.vertex, t.programs[0]);
    EXPECT_EQ(bound.pixel, t.programs[1]);
}
// A whole frame with effects reaches the headlight steps only with a readable depth texture:
// both headlight targets cleared; by day nothing is thrown into them, so neither is blurred.
TEST_F(DeviceTargetPassTest, AFrameWithEffectsRunsTheHeadlightsOnlyWithADepthTexture)
{
    const RenderTargetTable& t = GetRenderTargetTable();
    const std::string first = platform::GraphicsLabel(t.Entry(kTargetHeadlightFirst)->targets[0][0].surface.Get());
    const std::string second = platform::GraphicsLabel(t.Entry(kTargetHeadlightSecond)->targets[0][0].surface.Get());
    ASSERT_TRUE(renderer->headlights.Initialise(ko::core::GetDefaultAllocator()));
    struct Release
    {
        HeadlightPass& pass;
        ~Release() { pass.Release(); }
    } release{renderer->headlights};
    DeviceFramePasses passes(*renderer);
    const uint32_t savedFormat = gGpuCapabilities.depthTextureFormat;
    renderer->renderFrame.options.effects = 1;
    for (uint32_t format : {0u, 1u})
    {
        gGpuCapabilities.depthTextureFormat = format;
        ForgetBoundRenderTargetSet();
        Mark();
        RenderFrameView view;
        view.worldDraw = 0;
        FrameRenderParams params;
        RenderFrame(renderer->renderFrame, passes, true, false, view, params);
        // The headlight targets' binds and the clears right after them, in order.
        Calls headlights;
        const Calls calls = Since({"SetRenderTarget", "Clear", "DrawPrimitive"});
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == "SetRenderTarget 0 " + first || calls[i] == "SetRenderTarget 0 " + second)
            {
                headlights.push_back(calls[i].substr(18) == first ? "first" : "second");
                if (i + 4 < calls.size() && calls[i + 4].rfind("Clear 0 1 ", 0) == 0)
                    headlights.push_back("clear");
                else if (i + 4 < calls.size() && calls[i + 4].rfind("DrawPrimitive", 0) == 0)
                    headlights.push_back("draw");
            }
        if (format == 0)
            EXPECT_TRUE(headlights.empty()) << headlights.size();
        else
            EXPECT_EQ(headlights, (Calls{"second", "clear", "first", "clear"}));
    }
    gGpuCapabilities.depthTextureFormat = savedFormat;
}
// The targets over a readable depth texture, as the headlights need.
class DeviceHeadlightTest : public DeviceTargetPassTest
{
protected:
    void BeforeTargets() override
    {
        savedFormat = gGpuCapabilities.depthTextureFormat;
        gGpuCapabilities.depthTextureFormat = kFormatIntz;
        // The blend and rasterizer blocks the passes choose between.
        BuildPresetStateBlocks();
    }
    void TearDown() override
    {
        DeviceTargetPassTest::TearDown();
        gGpuCapabilities.depthTextureFormat = savedFormat;
    }
    uint32_t savedFormat = 0;
};

// The cone goes onto the device as 64 x 64 texels with their alpha, each row where it belongs.
TEST_F(DeviceHeadlightTest, TheConeIsMadeOnTheDeviceWithItsAlpha)
{
    HeadlightCone& cone = renderer->headlightCone;
    // The device's rows longer than the packed ones.
    platform::GetSoftwareGraphicsConfig().rowPitchPadding = 12;
    ASSERT_TRUE(cone.Create());
    ASSERT_EQ(cone.texture, &cone.storage);
    EXPECT_EQ(cone.storage.format, 21u) << "A8R8G8B8: the alpha is the cone";
    EXPECT_EQ(cone.storage.width, 64u);
    EXPECT_EQ(cone.storage.height, 64u);
    LockedLevel locked{};
    ASSERT_TRUE(cone.storage.Lock(1, 0, 0, &locked));
    EXPECT_EQ(locked.rowPitch, 64u * 4 + 12);
    const struct
    {
        uint32_t x, y;
        uint8_t alpha;
    } texels[] = {{32, 32, 255}, {16, 32, 149}, {48, 40, 112}, {0, 0, 0}};
    for (const auto& t : texels)
        EXPECT_EQ(locked.data[size_t(t.y) * locked.rowPitch + 4 * t.x + 3], t.alpha) << t.x << ", " << t.y;
    cone.storage.Unlock(locked);
    cone.Release();
    EXPECT_EQ(cone.texture, nullptr);
    EXPECT_FALSE(cone.storage.texture);
}

// At night the main view's projected lamps are thrown into the first headlight target once its
// slots are bound: one screen draw per lamp with the projection's programs, the cone at stage 0
// and the scene's depth at stage 1, the lamp's values in the pixel constants, added together.
// By day nothing is thrown; the frame's scene states come back after.
TEST_F(DeviceHeadlightTest, TheLampsAreThrownIntoTheFirstTargetOnlyAtNight)
{
    using KoMathVPU::Matrix44;
    using KoMathVPU::Vector4;
    const RenderTargetTable& t = GetRenderTargetTable();
    RenderTargetSet* first = t.Entry(kTargetHeadlightFirst);
    const RenderTargetSet* gbuffer = t.Entry(kTargetGBuffer);
    ASSERT_NE(first, nullptr);
    // Under OpenGL the device has no depth format to read as a texture, and no G-buffer over one.
    if (gbuffer == nullptr && platform::AttachedGraphicsBackend() != nullptr)
        GTEST_SKIP() << "the OpenGL backend offers no readable depth texture";
    ASSERT_NE(gbuffer, nullptr);
    const KoRaster& depth = gbuffer->rasters[RenderTargetSet::kAttachments - 1];
    ASSERT_TRUE(depth.texture) << "the G-buffer's depth is a texture";
    ASSERT_TRUE(renderer->headlights.Initialise(ko::core::GetDefaultAllocator()));
    ASSERT_TRUE(renderer->headlightCone.Create());
    renderer->lights.SetDefaults();
    ASSERT_TRUE(renderer->lights.Initialise(&arena));
    struct Release
    {
        GraphicsRenderer& r;
        ~Release()
        {
            r.headlights.Release();
            r.headlightCone.Release();
            r.lights.Release();
        }
    } release{*renderer};

    RenderCamera camera;
    camera.InitializeDefault();
    camera.LookAt(Vector4{2, 1.5f, -8, 1}, Vector4{0, 1, 0, 0}, Vector4{3, 0.5f, 6, 1});
    camera.UpdateMatrices();
    DynamicLightList& lights = renderer->lights;
    lights.BeginView(kLightViewMain, camera.cameraToWorld.rows[3]);
    const Matrix44 left{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1.2f, 0.7f, -4, 1}}};
    const Matrix44 right{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {2.8f, 0.7f, -4, 1}}};
    for (const Matrix44* frame : {&left, &right})
        ASSERT_TRUE(lights.AddProjectedLight(kLightViewMain, *frame, Vector4{1, 1, 1, 0}, 2.0f,
                                             Vector4{0.02f, 0, 0, 0}, Vector4{40, 30, 0, 0}, nullptr));
    // A lamp of the mirror's view is not the main view's.
    lights.BeginView(kLightViewSecond, camera.cameraToWorld.rows[3]);
    ASSERT_TRUE(lights.AddProjectedLight(kLightViewSecond, left, Vector4{1, 1, 1, 0}, 2.0f, Vector4{0.02f, 0, 0, 0},
                                         Vector4{40, 30, 0, 0}, nullptr));

    DeviceFramePasses passes(*renderer);
    passes.headlightCamera = &camera;
    const std::string target = "SetRenderTarget 0 " + platform::GraphicsLabel(first->targets[0][0].surface.Get());
    const std::string cone = platform::GraphicsLabel(renderer->headlightCone.storage.texture.Get());
    const std::string depthLabel = platform::GraphicsLabel(depth.texture.Get());
    struct Night
    {
        float lightSwitch;
        uint32_t draws;
    } nights[] = {{0.0f, 0}, {0.75f, 2}, {0.0f, 0}}; // the day after a night starts empty again
    for (const Night& n : nights)
    {
        SCOPED_TRACE(n.lightSwitch);
        passes.headlightSwitch = n.lightSwitch;
        ForgetBoundRenderTargetSet();
        ResetStateBlocks(false);
        // Culling the other way round first, so the screen pass must set its own.
        SetRasterizerStateCached(RasterizerPresets[1]);
        ASSERT_TRUE(passes.Pass(FramePass::HeadlightMask, 0));
        ForgetBoundRenderTargetSet();
        Mark();
        ASSERT_TRUE(passes.Pass(FramePass::HeadlightDrawSetUp, 0));
        const Calls calls = Since({"SetRenderTarget", "SetTexture", "DrawPrimitive", "SetPixelShaderConstantF"});
        const size_t thrown = Count("DrawPrimitive");
        // The first run blurs the first target (two draws) only when a lamp was thrown into it:
        // by day it holds nothing, and the run leaves every target as it is.
        {
            const size_t before = Count("DrawPrimitive");
            std::vector<const BlendState*> added;
            passes.quadDrawer.context = &added;
            passes.quadDrawer.draw = [](void* c, uint32_t, const ScreenVertex*, uint32_t)
            {
                static_cast<std::vector<const BlendState*>*>(c)->push_back(GetGraphicsStateCache().currentBlend);
                return 0;
            };
            ASSERT_TRUE(passes.Pass(FramePass::HeadlightPass, 0));
            EXPECT_EQ(Count("DrawPrimitive") - before, n.draws != 0 ? 2u : 0u);
            // At night the blurred light is added onto the main scene by its alpha.
            EXPECT_EQ(added, n.draws != 0 ? std::vector<const BlendState*>{BlendPresets[2]}
                                          : std::vector<const BlendState*>{});
            passes.quadDrawer = ScreenQuadDrawer{};
            // Nothing draws into the second target: the second run has nothing to blur.
            passes.secondOutput = GetRenderTargetTable().Entry(63);
            ASSERT_TRUE(passes.Pass(FramePass::HeadlightPass, 1));
            passes.secondOutput = nullptr;
            EXPECT_EQ(Count("DrawPrimitive") - before, n.draws != 0 ? 2u : 0u);
        }
        // A render state as the first draw is made with it ("" when the pass set none).
        const auto stateAtDraw = [this](uint32_t state)
        {
            const std::string prefix = "SetRenderState " + std::to_string(state) + " ";
            std::string value;
            for (const std::string& c : Since({"SetRenderState", "DrawPrimitive"}))
            {
                if (c.rfind("DrawPrimitive", 0) == 0)
                    break;
                if (c.rfind(prefix, 0) == 0)
                    value = c.substr(prefix.size());
            }
            return value;
        };
        if (n.draws != 0)
        {
            // Clockwise faces culled, as every screen pass's triangle is wound to stand; the lamps
            // added, one times the source onto one times what is there.
            EXPECT_EQ(stateAtDraw(kRsCullMode), "2");
            EXPECT_EQ(stateAtDraw(27), "1") << "blending on";
            EXPECT_EQ(stateAtDraw(19), "2") << "source one";
            EXPECT_EQ(stateAtDraw(20), "2") << "destination one";
        }
        EXPECT_EQ(thrown, n.draws);
        if (n.draws == 0)
        {
            EXPECT_EQ(Since({"SetPixelShaderConstantF"}).size(), 0u);
            continue;
        }
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0], target) << "the first target is bound before anything is thrown";
        EXPECT_NE(std::find(calls.begin(), calls.end(), "SetTexture 0 " + cone), calls.end());
        EXPECT_NE(std::find(calls.begin(), calls.end(), "SetTexture 1 " + depthLabel), calls.end());
        // The distance cap and the night's switch, each lamp's own.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetPixelShaderConstantF 5 1 1 0 0 0"), 2);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetPixelShaderConstantF 4 1 0 0 0 0.75"), 2);
        // The two lamps' matrices differ, so each draw is given its own.
        std::vector<std::string> matrices;
        for (const std::string& c : calls)
            if (c.rfind("SetPixelShaderConstantF 0 4 ", 0) == 0)
                matrices.push_back(c);
        ASSERT_EQ(matrices.size(), 2u);
        EXPECT_NE(matrices[0], matrices[1]);
        // Added together (blend 5), the scene's blend back afterwards.
        ASSERT_NE(BlendPresets[5], nullptr);
        const BlendState* scene = renderer->passSetup.sceneTarget.blend;
        EXPECT_EQ(GetGraphicsStateCache().currentBlend, scene != nullptr ? scene : BlendPresets[0]);
    }
}
// The main view is lit: the light target bound and cleared, then the light buffer pass run as
// the key-light renderer over the frame's light list and the main camera.
TEST_F(DeviceTargetPassTest, TheMainViewIsLitThroughTheLightBufferPass)
{
    using KoMathVPU::Vector4;
    ASSERT_NE(GetRenderTargetTable().Entry(kTargetLightAccumulation), nullptr);
    DeviceFramePasses passes(*renderer);
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::LightingSetUp, 0));
    EXPECT_EQ(Since({"Clear"}), (Calls{"Clear 0 1 0x00000000 1 0"}));
    renderer->lights.SetDefaults();
    ASSERT_TRUE(renderer->lights.Initialise(&arena));
    InstallLightBufferPass(*renderer);
    RenderCamera camera;
    camera.InitializeDefault();
    camera.LookAt(Vector4{1, 2, 3, 1}, Vector4{0, 1, 0, 0}, Vector4{1, 2, 13, 1});
    camera.UpdateMatrices();
    FillLightView(*renderer, kLightViewMain, camera);
    const LightViewCamera& main = renderer->lightViews.views[kLightViewMain];
    EXPECT_EQ(main.position.z, camera.cameraToWorld.rows[3].z);
    EXPECT_EQ(main.worldToView.rows[3].x, camera.view.rows[3].x);
    EXPECT_EQ(main.projection.rows[0].x, camera.projection.rows[0].x);
    renderer->lights.lastView.forward = Vector4{9, 9, 9, 9};
    EXPECT_TRUE(passes.Pass(FramePass::DeferredKeyLight, 0));
    // The pass worked out the main view's forward direction: along the camera's forward row.
    const Vector4 f = renderer->lights.lastView.forward;
    EXPECT_NEAR(std::fabs(f.z), 1.0f, 1e-5f);
    EXPECT_NEAR(f.x, 0.0f, 1e-5f);
    renderer->lights.Release();
}
// The key light's shadow maps: each cascade set-up binds its third of the atlas (512 x 512 a
// cascade at shadow level 1) and clears its depth; the single map is bound whole for the cube
// faces. The lit views after each read the map last drawn, and a new frame none until one is.
TEST_F(DeviceTargetPassTest, TheShadowMapsAreBoundClearedAndReadByTheViewsAfterThem)
{
    RenderTargetSet* atlas = GetRenderTargetTable().Entry(kTargetShadowAtlas);
    RenderTargetSet* single = GetRenderTargetTable().Entry(kTargetSingleCascadeShadow);
    ASSERT_NE(atlas, nullptr);
    ASSERT_NE(single, nullptr);
    ASSERT_EQ(atlas->width, 512u);
    ASSERT_EQ(atlas->height, 512u);
    DeviceFramePasses passes(*renderer);
    EXPECT_EQ(renderer->keyLight.shadowTexture, nullptr);
    ForgetBoundRenderTargetSet();
    Mark();
    EXPECT_TRUE(passes.Pass(FramePass::BindShadowMap, 0));
    EXPECT_EQ(renderer->keyLight.shadowTexture, &single->rasters[RenderTargetSet::kAttachments - 1]);
    EXPECT_EQ(Since({"SetViewport", "Clear"}), (Calls{"SetViewport 0 0 256 256", "Clear 0 6 0x00000000 1 0"}));
    for (uint32_t k = 0; k < 3; ++k)
    {
        Mark();
        EXPECT_TRUE(passes.Pass(FramePass::CascadeSetUp, k));
        EXPECT_EQ(Since({"SetViewport", "Clear"}),
                  (Calls{"SetViewport 0 " + std::to_string(512 * k) + " 512 512", "Clear 0 6 0x00000000 1 0"}))
            << k;
        EXPECT_EQ(renderer->keyLight.shadowTexture, &atlas->rasters[RenderTargetSet::kAttachments - 1]);
    }
    EXPECT_FALSE(passes.Pass(FramePass::CascadeSetUp, 3));
    // A pass this device does not run says so.
    EXPECT_FALSE(passes.Pass(FramePass::SpecularFilter, 0));
    EXPECT_TRUE(passes.Pass(FramePass::ResetStateLocks, 0));
    EXPECT_EQ(renderer->keyLight.shadowTexture, nullptr);
}
// Before the effects pass the current tone map is bound on "TonemapSampler" (36) with the point
// sampler, in the tables the direct lists draw with, whether or not the render interface runs.
TEST_F(DeviceTargetPassTest, TheEffectsPassBindsTheCurrentToneMapFirst)
{
    RenderTargetTable& t = GetRenderTargetTable();
    ASSERT_NE(t.pointSampler, nullptr);
    // The packets hold 32-bit addresses: the test's allocator may place the state above them.
    static SamplerState point{};
    SamplerState* made = t.pointSampler;
    t.pointSampler = &point;
    DeviceFramePasses passes(*renderer);
    for (uint32_t index : {0u, 1u, 2u})
    {
        renderer->BeginFrame(0);
        renderer->passSetup.toneMapIndex = index;
        const KoRaster* expected = t.Texture(index == 1 ? 29 : 28);
        ASSERT_NE(expected, nullptr) << index;
        EXPECT_TRUE(passes.Pass(FramePass::EffectsPass, 0));
        const auto* slot =
            reinterpret_cast<const uint32_t*>(uintptr_t(renderer->frame.processor.samplers[36]));
        ASSERT_NE(slot, nullptr) << index;
        EXPECT_EQ(slot[0], uint32_t(uintptr_t(expected))) << index;
        EXPECT_EQ(slot[1], uint32_t(uintptr_t(&point))) << index;
    }
    t.pointSampler = made;
}
// The frame's groundcover step: the job the collation launched is waited for, its span unlocked
// and its batches drawn, all from the device frame's own pass.
class DeviceGroundcoverPassTest : public RendererFrameTest
{
protected:
    void SetUp() override
    {
        RendererFrameTest::SetUp();
        ASSERT_TRUE(InitJobScratchBuffers(4096));
        JobSchedulerParameters p{};
        p.allocator = &jobAllocator;
        ASSERT_NE(jobs.CreateScheduler(p), nullptr);
        renderer->groundcover.jobs = &jobs;
        ASSERT_TRUE(renderer->groundcover.Init(&arena));
        GroundcoverNode* nodes = scene.AddLayer(0, 1);
        scene.AddPatches(nodes[0], 1);
        scene.AddBlock(0, 1);
        auto* entry = arena.Make<ResourceEntry>();
        entry->data[MAIN] = arena.Address(scene.collection);
        list.slots[0].entry = entry;
        list.count = 1;
        camera.InitializeDefault();
        camera.LookAt(KoMathVPU::Vector4{2, 2, -10, 1}, KoMathVPU::Vector4{0, 1, 0, 0},
                      KoMathVPU::Vector4{2, 2, 0, 1});
        passes = std::make_unique<DeviceFramePasses>(*renderer);
        passes->groundcoverCamera = &camera;
    }
    void TearDown() override
    {
        passes.reset();
        renderer->groundcover.Shutdown();
        jobs.Shutdown();
        FreeJobScratchBuffers();
        RendererFrameTest::TearDown();
    }
    platform::GraphicsBuffer& Vertices() const
    {
        return *renderer->groundcover.Pair(0)->vertexBuffer->buffer.Get();
    }

    jobs_test::RecordingAllocator jobAllocator;
    Ot::Jobs::JobManager jobs;
    GroundcoverScene scene;
    GroundcoverCollectionList list{};
    RenderCamera camera{};
    std::unique_ptr<DeviceFramePasses> passes;
};

TEST_F(DeviceGroundcoverPassTest, TheFramesGroundcoverPassDrawsWhatTheCollationLaunched)
{
    KoMathVPU::Vector4 planes[8];
    camera.GetFrustumPlanes(planes);
    renderer->SubmitGroundcover(camera, planes, list);
    EXPECT_EQ(renderer->groundcoverCollections, &list);
    EXPECT_EQ(renderer->groundcover.JobParameters().viewProjection.rows[2].z, camera.frustumMatrix.rows[2].z);
    EXPECT_EQ(renderer->groundcover.JobParameters().cameraPosition.z, -10.0f);
    EXPECT_GT(renderer->groundcover.JobParameters().cameraForward.z, 0.9f);
    EXPECT_EQ(renderer->groundcover.JobParameters().planes[3].x, planes[3].x) << "the side planes' block";
    ASSERT_TRUE(jobs.RunOneJob(63));
    EXPECT_EQ(renderer->groundcover.JobOutput().batchCount, 1u) << "the patch ahead of the camera";
    EXPECT_EQ(Vertices().UnlockCount() + 1, Vertices().LockCount()) << "the span stays locked until the draw";

    EXPECT_TRUE(passes->Pass(FramePass::Groundcover, 0));
    EXPECT_EQ(Vertices().UnlockCount(), Vertices().LockCount());
    // The record names no material: nothing is drawn, and nothing is left over for the next frame.
    EXPECT_EQ(renderer->groundcover.DrawRecordCount(), 0u);
    EXPECT_EQ(ListEntryCount(renderer->directLists.buffers[kGroundcoverViewSlot]), 0u);

    // Without a launch this frame the pass has nothing to do.
    renderer->groundcoverCollections = nullptr;
    const uint32_t locks = Vertices().LockCount();
    EXPECT_TRUE(passes->Pass(FramePass::Groundcover, 0));
    EXPECT_EQ(Vertices().LockCount(), locks);
}
} // namespace device_frame_passes_tests

namespace device_frame_end_tests
{
// The device frame calls of the log since the mark: the scene pair, the present and what the
// frame queries were asked, each by its kind.
Calls FrameCalls(const Calls& all)
{
    Calls out;
    for (const std::string& line : all)
    {
        const std::string name = line.substr(0, line.find(' '));
        if (name == "BeginScene" || name == "EndScene" || name == "Present")
            out.push_back(name);
        else if (name.size() > 6 && name.compare(name.size() - 6, 6, ".Issue") == 0)
            out.push_back("Issue");
        else if (name.size() > 8 && name.compare(name.size() - 8, 8, ".GetData") == 0)
            out.push_back("GetData");
    }
    return out;
}

class DeviceFrameEndTest : public RendererFrameTest
{
protected:
    void SetUp() override
    {
        RendererFrameTest::SetUp();
        passes = std::make_unique<DeviceFramePasses>(*renderer);
    }
    void TearDown() override
    {
        passes.reset();
        RendererFrameTest::TearDown();
    }
    // One frame as the module draws it: the frame begin, then the frame with its end and present.
    void Frame(uint8_t deviceFrame, uint8_t mainPathDisable)
    {
        renderer->BeginFrame(deviceFrame);
        RenderFrameView view;
        view.mainPathDisable = mainPathDisable;
        view.worldDraw = 0;
        view.sceneView = 0;
        FrameRenderParams params;
        RenderFrame(renderer->renderFrame, *passes, deviceFrame != 0, false, view, params);
    }
    std::unique_ptr<DeviceFramePasses> passes;
};

TEST_F(DeviceFrameEndTest, EveryDeviceFrameEndsBeforeItsPresentAndIssuesItsFrameQuery)
{
    const uint32_t begun = Device().scenesBegun;
    const uint32_t frames = GetDeviceGlobals().frameCounter;
    Frame(1, 1);
    EXPECT_EQ(Device().inScene, 0u) << "the frame's scene is closed";
    Frame(1, 1);
    Frame(1, 1);
    EXPECT_EQ(Device().inScene, 0u);
    // Three scenes were begun, not refused as nested.
    EXPECT_EQ(Device().scenesBegun - begun, 3u);
    EXPECT_EQ(GetDeviceGlobals().frameCounter - frames, 3u);
    EXPECT_NE(GetDeviceGlobals().newestFrameQuery, nullptr);
    EXPECT_NE(GetDeviceGlobals().previousFrameQuery, nullptr);
    // Frame latency 2 (the preset's): the third begin waits for the query the first end issued.
    // The wait looks at the query until the device has passed it, which a real device (OpenGL
    // under the recording) may take more than one look for: repeated looks count as one.
    ASSERT_EQ(GetDeviceGlobals().active.frameLatency, 2u);
    Calls calls = FrameCalls(Since());
    calls.erase(std::unique(calls.begin(), calls.end(),
                            [](const std::string& a, const std::string& b) { return a == "GetData" && b == a; }),
                calls.end());
    EXPECT_EQ(calls, (Calls{"BeginScene", "EndScene", "Issue", "Present", "BeginScene", "EndScene", "Issue",
                            "Present", "GetData", "BeginScene", "EndScene", "Issue", "Present"}));
}

TEST_F(DeviceFrameEndTest, TheChainPassRunsThePostProcessingOverTheMainScene)
{
    PostFxRenderer& fx = renderer->renderFrame.postFx;
    ASSERT_TRUE(fx.Initialise(nullptr));
    Frame(1, 0);
    EXPECT_EQ(fx.composites, 1u);
    // The frame's neutral colour-cube inputs arrive as brightness 0 and contrast 1.
    EXPECT_EQ(fx.lastComposite.brightness, 0.0f);
    EXPECT_EQ(fx.lastComposite.contrast, 1.0f);
    EXPECT_EQ(fx.lastComposite.source, nullptr);
    fx.Release();
}

TEST(PostFxChainCallMapping, TheColourCubeInputsBecomeBrightnessAndContrast)
{
    KoRaster still{};
    const PostFxRenderCall call = MapPostFxChainCall(PostFxChainCall{&still, 0.25f, 1.5f, true});
    EXPECT_EQ(call.overrideSource, &still);
    EXPECT_EQ(call.brightness, 0.75f);
    EXPECT_EQ(call.contrast, 2.0f);
    EXPECT_TRUE(call.stencilMask);
    const PostFxRenderCall neutral = MapPostFxChainCall(PostFxChainCall{nullptr, -0.5f, 0.5f, false});
    EXPECT_EQ(neutral.overrideSource, nullptr);
    EXPECT_EQ(neutral.brightness, 0.0f);
    EXPECT_EQ(neutral.contrast, 1.0f);
    EXPECT_FALSE(neutral.stencilMask);
}

TEST_F(DeviceFrameEndTest, AWholeFrameEndsItsSceneToo)
{
    Frame(1, 0);
    EXPECT_EQ(FrameCalls(Since({"BeginScene", "EndScene", "Present"})),
              (Calls{"BeginScene", "EndScene", "Present"}));
    EXPECT_EQ(Device().inScene, 0u);
    EXPECT_EQ(renderer->frame.deviceFrameOpen, 0u);
}

TEST_F(DeviceFrameEndTest, AFrameWithoutADeviceFrameEndsNoScene)
{
    // Begun without the device frame: the end step closes nothing; the frame draws nothing.
    renderer->BeginFrame(0);
    passes->Pass(FramePass::ResetStateLocks, 0);
    EXPECT_EQ(Count("EndScene"), 0u);
    // A device frame is ended once, however often the end step runs.
    renderer->BeginFrame(1);
    passes->Pass(FramePass::ResetStateLocks, 0);
    passes->Pass(FramePass::ResetStateLocks, 0);
    EXPECT_EQ(Count("BeginScene"), 1u);
    EXPECT_EQ(Count("EndScene"), 1u);
    EXPECT_EQ(Device().inScene, 0u);
    EXPECT_EQ(renderer->frame.frameFlag, 1u) << "the frame flag stays set";
}
} // namespace device_frame_end_tests
