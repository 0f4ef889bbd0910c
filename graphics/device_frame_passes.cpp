#include "graphics/device_frame_passes.h"

#include <algorithm>
#include <cstring>

#include "effects/effect_run_totals.h"
#include "graphics/composite.h"
#include "graphics/device_binding.h"
#include "graphics/global_constant_ids.h"
#include "graphics/graphics_maths.h"

#include "graphics/graphics_renderer.h"
#include "graphics/headlight_projection.h"
#include "graphics/pass_setup.h"
#include "graphics/render_target_table.h"
#include "graphics/screen_passes.h"
#include "render/device/capabilities.h"
#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/device_state.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/render_target_set.h"
#include "render/device/state_blocks.h"
#include "render/packets/draw_packets.h"
#include "render/packets/render_camera.h"

DeviceFramePasses::DeviceFramePasses(GraphicsRenderer& renderer) : m_renderer(renderer)
{
    auxiliarySteps.context = this;
    auxiliarySteps.bindAndClear = [](void* c, AuxiliaryTarget target, uint32_t flags,
                                     const KoMathVPU::Vector4& colour, float depth, uint32_t stencil)
    { static_cast<DeviceFramePasses*>(c)->BindAndClear(target, flags, colour, depth, stencil); };
    auxiliarySteps.composite = [](void* c, uint32_t view)
    { static_cast<DeviceFramePasses*>(c)->Composite(view); };
    auxiliarySteps.blurReflection = [](void* c) { static_cast<DeviceFramePasses*>(c)->BlurReflection(); };
    auxiliarySteps.lightingSetUp = [](void* c, uint32_t view, AuxiliaryTarget target, const KoRaster*)
    { return static_cast<DeviceFramePasses*>(c)->AuxiliaryLightingSetUp(view, target); };
    auxiliarySteps.keyLight = [](void* c, uint32_t view) { static_cast<DeviceFramePasses*>(c)->AuxiliaryKeyLight(view); };
    auxiliarySteps.effects = [](void* c, AuxiliaryEffects pass, uint32_t face)
    {
        auto* self = static_cast<DeviceFramePasses*>(c);
        self->effects.RunAuxiliary(self->m_renderer, pass, face);
    };
}

namespace
{
// The EffectsView slots drawn into the first headlight target after its draw set-up.
constexpr uint32_t kHeadlightSlots[2] = {7, 10};
} // namespace

bool DeviceFramePasses::FaceRegion(float region[2]) const
{
    const RenderTargetTable& t = m_renderer.Targets();
    const RenderTargetSet* cube = t.Entry(TargetEntry(AuxiliaryTarget::EnvironmentCube));
    const RenderTargetSet* scene = t.Entry(TargetEntry(AuxiliaryTarget::CubeFace));
    if (cube == nullptr || scene == nullptr || scene->width == 0 || scene->height == 0)
        return false;
    region[0] = std::min(1.0f, float(cube->width) / float(scene->width));
    region[1] = std::min(1.0f, float(cube->height) / float(scene->height));
    return true;
}

void DeviceFramePasses::BindForFace(RenderTargetSet& set) const
{
    float region[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float origin[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The viewport's size is the scale times the target's, cut to whole pixels: a quarter of a
    // pixel more keeps the face's last column and row.
    if (m_drawingFace && FaceRegion(region) && set.width != 0 && set.height != 0)
    {
        region[0] = std::min(1.0f, region[0] + 0.25f / float(set.width));
        region[1] = std::min(1.0f, region[1] + 0.25f / float(set.height));
    }
    set.BindWithViewport(region, origin, 0, 0, false);
}

uint32_t DeviceFramePasses::TargetEntry(AuxiliaryTarget target)
{
    // The mirror and the reflection share the frame's G-buffer and light targets, then compose
    // into their own.
    switch (target)
    {
    case AuxiliaryTarget::CubeFace:
        // A face is drawn and composed in the main scene target, then copied into the cube.
        return kTargetMainScene;
    case AuxiliaryTarget::EnvironmentCube:
        return kTargetCubeReflection;
    case AuxiliaryTarget::MirrorGBuffer:
    case AuxiliaryTarget::ReflectionGBuffer:
        return kTargetGBuffer;
    case AuxiliaryTarget::MirrorLight:
    case AuxiliaryTarget::ReflectionLight:
        return kTargetLightAccumulation;
    case AuxiliaryTarget::MirrorComposite:
        return kTargetRearViewMirror;
    case AuxiliaryTarget::ReflectionComposite:
        return kTargetReflectionBlur;
    }
    return kTargetGBuffer;
}

void DeviceFramePasses::BindAndClear(AuxiliaryTarget target, uint32_t flags, const KoMathVPU::Vector4& colour,
                                     float depth, uint32_t stencil)
{
    RenderTargetSet* set = m_renderer.Targets().Entry(TargetEntry(target));
    if (set == nullptr)
        return;
    if (target == AuxiliaryTarget::CubeFace)
        BindForFace(*set);
    else
        set->Bind(0, 0, false);
    if (flags != 0)
        ClearTargets(ClearColour{colour.x, colour.y, colour.z, colour.w},
                     ClearDescription{flags, depth, stencil});
}

void DeviceFramePasses::Composite(uint32_t view)
{
    // The mirror composes with its own material and projection, the reflection with the main
    // material and the second stored projection.
    const RenderTargetTable& t = m_renderer.Targets();
    const bool mirror = view == 1;
    m_renderer.DrawComposite(&m_renderer.frame.views[1], t.Entry(kTargetGBuffer),
                             t.Entry(kTargetLightAccumulation), m_renderer.frame.constants, mirror ? 1u : 2u,
                             mirror ? kResourceGBufferCompositeRearViewMirror : kResourceGBufferComposite,
                             false);
}

bool DeviceFramePasses::AuxiliaryLightingSetUp(uint32_t view, AuxiliaryTarget target)
{
    // Every view's G-buffer is drawn over the G-buffer's own depth and stencil, so its lights
    // gather in the light target that shares them, as the main view's do; the view's own target
    // then composes or copies the picture.
    (void)target;
    RenderTargetSet* light = m_renderer.Targets().Entry(kTargetLightAccumulation);
    if (light == nullptr || view == 0 || view >= kLightViews)
        return false;
    // A cube face's lights gather over the face's own region of the light target.
    if (view >= 3 && view <= 8)
        BindForFace(*light);
    else
        light->Bind(0, 0, false);
    ClearTargets(ClearColour{0.0f, 0.0f, 0.0f, 0.0f}, ClearDescription{kClearTarget, 1.0f, 0});
    return true;
}

void DeviceFramePasses::AuxiliaryKeyLight(uint32_t view)
{
    // The view's key light, ambient and local lights through the light buffer pass, from the
    // view's own cameras in the light view set; the cube faces take the single-cascade shadow.
    const RenderTargetTable& t = m_renderer.Targets();
    const bool noShadow = m_renderer.keyLight.shadowTexture == nullptr;
    m_renderer.DrawKeyLight(&m_renderer.frame.views[1], view, &m_renderer.frame.globalContext,
                            t.Entry(kTargetGBuffer), &m_renderer.lightViews, 0, 0, 1.0f, noShadow, false, false, 0);
}

void DeviceFramePasses::BlurReflection()
{
    RenderCamera upright{};
    upright.cameraToWorld.rows[1] = KoMathVPU::Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    upright.aspect = 1.0f;
    m_renderer.BlurTargetLevels(&m_renderer.frame.views[1],
                                reflectionCamera != nullptr ? *reflectionCamera : upright);
}

void DeviceFramePasses::WaitCollate(uint32_t entry)
{
    if (entry < kCollateAndSortJobs && m_renderer.collation.collateAndSortHandles[entry].IsValid())
        m_renderer.collation.collateAndSortHandles[entry].Wait();
}

void DeviceFramePasses::WaitAllCollate()
{
    for (uint32_t j = 0; j < 38; ++j)
        WaitCollate(j);
}

int32_t DeviceFramePasses::DrawSlot(FrameView view, uint32_t slot, uint32_t first, int32_t count)
{
    const RenderListSet& set = view == FrameView::ObjectListView ? m_renderer.objectLists
                               : view == FrameView::WorldView    ? m_renderer.renderLists
                                                                 : m_renderer.directLists;
    if (set.buffers == nullptr || slot >= set.slotCount)
        return -1;
    const uint32_t n = count < 0 ? 0xFFFFFFFFu : uint32_t(count);
    const bool drawn = ListEntryCount(set.buffers[slot]) > first;
    // The headlight slots draw into the first headlight target.
    if (view == FrameView::EffectsView && (slot == kHeadlightSlots[0] || slot == kHeadlightSlots[1]) && drawn)
        m_headlightHeld[0] = true;
    // A cascade's casters: the cars' slots 0 and 1 and the world's 2 to 4.
    if (m_drawingCascade && view == FrameView::WorldView && slot <= 4 && drawn)
        MarkEffectPass(EffectPass::ShadowMaps);
    // The particles' slots that hold depth-faded primitives this frame.
    if (view == FrameView::EffectsView && slot < 32 && (effects.depthFadeSlots >> slot & 1u) != 0 && drawn)
        MarkEffectPass(EffectPass::DepthFade);
    // Slots that hold only indexed meshes take the indexed-only draw.
    const bool indexed = view == FrameView::WorldView && (slot <= 5 || slot == 48 || slot == 55);
    return indexed ? m_processor.DrawListIndexed(set.buffers[slot], first, n)
                   : m_processor.DrawList(set.buffers[slot], first, n);
}

int32_t DeviceFramePasses::DrawSlotDepthOnly(uint32_t slot, uint32_t first, int32_t count)
{
    // The executor's depth-only mode is the prepass's; the draw itself is the same walk.
    m_renderer.renderFrame.executor.mode = 1;
    const int32_t next = DrawSlot(FrameView::WorldView, slot, first, count);
    m_renderer.renderFrame.executor.mode = 0;
    return next;
}

void DeviceFramePasses::BeginDepthPrepass()
{
    m_renderer.renderFrame.executor.mode = 1;
}

void DeviceFramePasses::EndDepthPrepass()
{
    m_renderer.renderFrame.executor.mode = 0;
}

void DeviceFramePasses::BeginDepthEqualPass()
{
    m_renderer.renderFrame.executor.mode = 2;
}

void DeviceFramePasses::EndPass()
{
    m_renderer.renderFrame.executor.mode = 0;
}

bool DeviceFramePasses::Pass(FramePass pass, uint32_t argument)
{
    const RenderFrameState& frame = m_renderer.renderFrame;
    const ViewSettings settings{frame.options.auxiliaryGeometry, frame.options.effects};
    const bool geometry = frame.sceneGeometry != 0;
    const bool forward = frame.options.forward != 0, decal = frame.options.decals != 0;
    // The slots drawn after a cascade's set-up, until the next pass, are its casters.
    m_drawingCascade = false;
    switch (pass)
    {
    case FramePass::CubeFacePass:
        m_drawingFace = true;
        EnvironmentCubeFacePass(*this, auxiliarySteps, geometry, argument, cubeFaceExposure, auxiliaryCameras,
                                settings);
        m_drawingFace = false;
        return true;
    case FramePass::RearViewMirror:
        RearViewMirrorPass(*this, auxiliarySteps, auxiliaryCameras, settings, geometry, forward, decal);
        return true;
    case FramePass::PlanarReflection:
    {
        const bool reflected = frame.forwardSwitch != 0;
        PlanarReflectionPass(*this, auxiliarySteps, auxiliaryCameras, settings, geometry,
                             forward && reflected, decal && reflected);
        return true;
    }
    case FramePass::MainDepthSetUp:
    {
        // The main view's G-buffer, all four targets with its depth, cleared of depth and
        // stencil only: the G-buffer clear lays the empty pixels' values after the surfaces.
        RenderTargetSet* gbuffer = m_renderer.Targets().Entry(kTargetGBuffer);
        if (gbuffer == nullptr)
            return false;
        gbuffer->Bind(0, 0, false);
        PassStateBlocks blocks = m_renderer.passSetup.sceneTarget;
        blocks.blend = nullptr;
        ApplyPassStateBlocks(blocks);
        ClearDepthStencil(ClearDescription{kClearZBuffer | kClearStencil, 1.0f, 255});
        return true;
    }
    case FramePass::GBufferSetUp:
    {
        // The depth prepass drew into the same set; bound again in case a slot of it moved on.
        RenderTargetSet* gbuffer = m_renderer.Targets().Entry(kTargetGBuffer);
        if (gbuffer == nullptr)
            return false;
        gbuffer->Bind(0, 0, false);
        return true;
    }
    case FramePass::RebindGBuffer:
        // The lit picture is composed into the main target: the G-buffer's first colour target
        // with its depth, so the forward slots test against the surfaces.
        m_renderer.BeginMainTarget(1.0f, m_renderer.passSetup.background);
        return true;
    case FramePass::ClearTarget:
    {
        const KoMathVPU::Vector4& c = m_renderer.passSetup.background;
        ClearTargets(ClearColour{c.x, c.y, c.z, c.w},
                     ClearDescription{kClearTarget | kClearZBuffer | kClearStencil, 1.0f, 0});
        return true;
    }
    case FramePass::Composite:
    {
        const RenderTargetTable& t = m_renderer.Targets();
        m_renderer.DrawComposite(&m_renderer.frame.views[1], t.Entry(kTargetGBuffer),
                                 t.Entry(kTargetLightAccumulation), m_renderer.frame.constants, 0,
                                 kResourceGBufferComposite, false);
        return true;
    }
    case FramePass::LightingSetUp:
    {
        // The lights gather in their half-float target, which shares the G-buffer's depth; a
        // frame without it is not lit.
        RenderTargetSet* light = m_renderer.Targets().Entry(kTargetLightAccumulation);
        if (light == nullptr)
            return false;
        light->Bind(0, 0, false);
        ClearTargets(ClearColour{0.0f, 0.0f, 0.0f, 0.0f}, ClearDescription{kClearTarget, 1.0f, 0});
        return true;
    }
    case FramePass::DeferredKeyLight:
    {
        // The main view's key light, ambient and local lights through the light buffer pass.
        const RenderTargetTable& t = m_renderer.Targets();
        const bool noShadow = m_renderer.keyLight.shadowTexture == nullptr;
        m_renderer.DrawKeyLight(&m_renderer.frame.views[1], kLightViewMain, &m_renderer.frame.globalContext,
                                t.Entry(kTargetGBuffer), &m_renderer.lightViews, 0, 0, 1.0f, noShadow, false, false,
                                0);
        return true;
    }
    case FramePass::BindShadowMap:
    {
        // The single map the cube faces' key light reads: the casters of slot 5 from the key light.
        RenderTargetSet* map = m_renderer.Targets().Entry(kTargetSingleCascadeShadow);
        if (map == nullptr || !map->rasters[RenderTargetSet::kAttachments - 1].texture)
            return false;
        map->Bind(0, 0, false);
        ApplyShadowStates();
        ClearDepthStencil(ClearDescription{kClearZBuffer | kClearStencil, 1.0f, 0});
        m_renderer.keyLight.shadowTexture = &map->rasters[RenderTargetSet::kAttachments - 1];
        return true;
    }
    case FramePass::CascadeSetUp:
    {
        // Cascade n of the atlas, a third of it, cleared; the lit views after it read the atlas.
        RenderTargetSet* atlas = m_renderer.Targets().Entry(kTargetShadowAtlas);
        if (atlas == nullptr || argument > 2 || !atlas->rasters[RenderTargetSet::kAttachments - 1].texture)
            return false;
        m_renderer.BeginShadowCascade(argument, true, atlas);
        ApplyShadowStates();
        m_renderer.keyLight.shadowTexture = &atlas->rasters[RenderTargetSet::kAttachments - 1];
        m_drawingCascade = true;
        return true;
    }
    case FramePass::CubeFaceCopy:
    {
        // The face just drawn goes into its face of the environment cube.
        const RenderTargetTable& t = m_renderer.Targets();
        RenderTargetSet* cube = t.Entry(TargetEntry(AuxiliaryTarget::EnvironmentCube));
        const RenderTargetSet* face = t.Entry(TargetEntry(AuxiliaryTarget::CubeFace));
        float region[2] = {1.0f, 1.0f};
        FaceRegion(region);
        if (cube != nullptr && face != nullptr && quadDrawer.draw != nullptr)
            CopyToEnvmapFace(t, quadDrawer, frame.options.cubeFaceCopy != 0, true, 3 + argument, *cube,
                             *face, region);
        return true;
    }
    case FramePass::SkyCubeFace:
        DrawSkyCubeFace(argument);
        return true;
    case FramePass::SkyDraw:
        DrawMainViewSky();
        return true;
    case FramePass::EffectsPass:
        effects.RunMain(m_renderer);
        return true;
    case FramePass::EffectsDraw:
        effects.RunParticles(m_renderer);
        return true;
    case FramePass::Groundcover:
        DrawGroundcover();
        return true;
    case FramePass::SkyReflection:
        // After the G-buffer: the grey sky reflection the G-buffer clear material lays over it.
        m_renderer.ClearGBuffer(&m_renderer.frame.views[1]);
        return true;
    case FramePass::MirrorOverlay:
        m_renderer.DrawMirrorOverlay(&m_renderer.frame.views[1]);
        return true;
    case FramePass::ReflectionOverlay:
        m_renderer.DrawInsetOverlay(&m_renderer.frame.views[1]);
        return true;
    case FramePass::ResetStateLocks:
        // The next frame's views read no shadow map until one is drawn for them.
        m_renderer.keyLight.shadowTexture = nullptr;
        ResetFrameStateLocks();
        m_stencilReference = 0;
        SetAlphaWriteSuppressed(false);
        m_renderer.EndFrame();
        return true;
    case FramePass::PostChain:
    {
        // The lit scene is the main target; the chain draws through its own entries of the table
        // and reads the G-buffer's depth. The luminance slots follow the tone-map index, so the
        // G-buffer composite reads the adapted level the exposure passes wrote.
        PostFxRenderer& postFx = m_renderer.renderFrame.postFx;
        const PostFxRenderCall& call = frame.postFxCall;
        RenderTargetTable& table = m_renderer.Targets();
        RenderTargetSet* scene = table.Entry(kTargetMainScene);
        MapPostFxTargets(postFxTargets, table);
        const uint32_t slot = m_renderer.passSetup.toneMapIndex & 1u;
        postFx.pagePostFx = ui.HasPagePostFx() ? 1 : 0;
        postFx.exposure.exposureMaterial = m_renderer.GlobalMaterial(kResourceAutomaticExposureMeter);
        postFx.exposure.blitOffset = m_renderer.quadVectors.offset;
        postFx.exposure.blitRightUp = m_renderer.quadVectors.rightUp;
        // The levels are read through the table's linear sampler: the immediate pass keeps a
        // sampler's address in a 32-bit field, and the table's states lie low.
        postFx.exposure.sampler = table.linearSampler;
        // The frame's immediate drawing goes through view record 1, whose processor is the frame's.
        ImmediateQuadPass drawContext = ImmediateQuadPass::ForView(m_renderer.frame.views[1]);
        // Without an output set the picture goes to the back buffer: the chain reads the main
        // target, so it must never be left bound as the chain's own output.
        if (postFxOutput == nullptr)
            BindBackBuffer();
        // Until the frame measures the scene's luminance value the mask divides by 1, not 0.
        postFx.Render(postFxTargets, scene, postFxOutput, slot ^ 1u, slot, call.motionBlurOn, call.motionBlurMin,
                      call.motionBlurMax, call.brightness, call.contrast, 1.0f, call.overrideSource, &drawContext);
        return true;
    }
    case FramePass::Present:
        // The frame's effects are counted once it is drawn, presented or not.
        GetEffectRunTotals().EndFrame();
        return PresentFrame() == 0;
    case FramePass::BindOutput:
        // The frame's output: the post-processing output when there is one, else the back buffer.
        // A pixel capture's redirect (argument 1) has no capture source on this device.
        if (postFxOutput != nullptr)
            postFxOutput->Bind(0, 0, false);
        else
            BindBackBuffer();
        return true;
    case FramePass::FinalCopy:
    {
        // The main view's light accumulation over the bound output, as it stands.
        const RenderTargetTable& t = m_renderer.Targets();
        const RenderTargetSet* light = t.Entry(kTargetLightAccumulation);
        if (light == nullptr || quadDrawer.draw == nullptr)
            return false;
        SetBlendStateCached(BlendPresets[0]);
        DrawTargetFullScreen(t, quadDrawer, *light);
        return true;
    }
    case FramePass::HeadlightMask:
        return HeadlightMask();
    case FramePass::HeadlightDrawSetUp:
        return HeadlightDrawSetUp();
    case FramePass::BindSecondOutput:
    {
        // Without a second output its slots draw into the frame's own.
        RenderTargetSet* output = secondOutput != nullptr ? secondOutput : FrameOutput();
        if (output == nullptr)
            return false;
        output->Bind(0, 0, false);
        return true;
    }
    case FramePass::HeadlightPass:
        return HeadlightRun(argument);
    case FramePass::CopyPostToSecond:
        return CopyPostToSecond();
    case FramePass::UICamera:
    {
        // The main target takes the UI scene's camera: its view, projection and their product.
        if (!ui.GetUICamera(argument, uiCamera.view, uiCamera.projection))
            return false;
        uiCamera.index = argument;
        MatrixProduct(uiCamera.viewProjection, uiCamera.view, uiCamera.projection);
        ShaderConstantSet& constants = m_renderer.frame.globalContext.constants;
        constants.SetMatrix(kGcView, uiCamera.view);
        constants.SetMatrix(kGcProjection, uiCamera.projection);
        constants.SetMatrix(kGcViewProjection, uiCamera.viewProjection);
        return true;
    }
    default:
        return false;
    }
}

void DeviceFramePasses::ApplyShadowStates()
{
    // Depth tested and written (the renderer's shadow blocks where it has them): the casters'
    // own passes choose their culling.
    PassStateBlocks blocks = m_renderer.passSetup.shadow;
    if (blocks.depthStencil == nullptr)
        blocks.depthStencil = DepthStencilPresets[0];
    ApplyPassStateBlocks(blocks);
}

RenderTargetSet* DeviceFramePasses::FrameOutput() const
{
    return postFxOutput != nullptr ? postFxOutput : m_renderer.Targets().Entry(kTargetMainScene);
}

bool DeviceFramePasses::HeadlightMask()
{
    // Both targets start empty each frame: the second run's target is blurred through the first.
    const RenderTargetTable& t = m_renderer.Targets();
    RenderTargetSet* first = t.Entry(kTargetHeadlightFirst);
    RenderTargetSet* second = t.Entry(kTargetHeadlightSecond);
    if (first == nullptr || second == nullptr)
        return false;
    m_headlightHeld[0] = m_headlightHeld[1] = false;
    for (RenderTargetSet* target : {second, first})
    {
        target->Bind(0, 0, false);
        ClearTargets(ClearColour{0.0f, 0.0f, 0.0f, 0.0f}, ClearDescription{kClearTarget, 1.0f, 0});
    }
    return true;
}

bool DeviceFramePasses::HeadlightDrawSetUp()
{
    // The headlight slots draw their light into the first target with the scene's states.
    RenderTargetSet* first = m_renderer.Targets().Entry(kTargetHeadlightFirst);
    if (first == nullptr)
        return false;
    first->Bind(0, 0, false);
    ApplyPassStateBlocks(m_renderer.passSetup.sceneTarget);
    DrawHeadlightProjections();
    return true;
}

void DeviceFramePasses::DrawHeadlightProjections()
{
    GraphicsRenderer& r = m_renderer;
    const RenderTargetSet* gbuffer = r.Targets().Entry(kTargetGBuffer);
    if (headlightCamera == nullptr || gbuffer == nullptr || !r.headlights.Ready() ||
        r.headlightCone.texture == nullptr)
        return;
    const KoRaster& depth = gbuffer->rasters[RenderTargetSet::kAttachments - 1];
    if (!depth.texture)
        return;
    const LightList<ProjectedLightRecord>& lamps = r.lights.projectedLists[kLightViewMain];
    bool drawn = false;
    for (uint32_t i = 0; lamps.records != nullptr && i < lamps.count; ++i)
    {
        HeadlightProjection projection{};
        if (!BuildHeadlightProjection(lamps.records[i], headlightCamera->viewProjection, headlightSwitch,
                                      projection))
            continue;
        if (!drawn)
        {
            // A screen pass over a target of no depth: nothing tested, every lamp added.
            SetDepthStencilStateCached(DepthStencilPresets[0]);
            SetRasterizerStateCached(RasterizerPresets[0]);
            SetBlendStateCached(BlendPresets[5]);
            drawn = true;
        }
        if (r.headlights.DrawProjection(projection.clipToHeadlight, projection.headlightConstants,
                                        projection.depthConversion, r.headlightCone.texture, &depth))
        {
            MarkEffectPass(EffectPass::HeadlightProjection);
            m_headlightHeld[0] = true;
        }
    }
    if (!drawn)
        return;
    // The slots drawn next take the scene's states, blending off where those name none.
    ApplyPassStateBlocks(r.passSetup.sceneTarget);
    if (r.passSetup.sceneTarget.blend == nullptr)
        SetBlendStateCached(BlendPresets[0]);
}

bool DeviceFramePasses::HeadlightRun(uint32_t run)
{
    const RenderTargetTable& t = m_renderer.Targets();
    RenderTargetSet* own = t.Entry(run == 0 ? kTargetHeadlightFirst : kTargetHeadlightSecond);
    RenderTargetSet* other = t.Entry(run == 0 ? kTargetHeadlightSecond : kTargetHeadlightFirst);
    RenderTargetSet* output = run == 0 ? FrameOutput() : secondOutput;
    if (run > 1 || own == nullptr || other == nullptr || output == nullptr || !m_renderer.headlights.Ready())
        return false;
    if (!m_headlightHeld[run])
        return true;
    m_renderer.headlights.Blur(*own, *other);
    if (quadDrawer.draw == nullptr)
        return true;
    // The softened light goes on top of the output by its alpha.
    output->Bind(0, 0, false);
    SetBlendStateCached(BlendPresets[2]);
    DrawTargetFullScreen(t, quadDrawer, *own);
    SetBlendStateCached(BlendPresets[0]);
    return true;
}

bool DeviceFramePasses::CopyPostToSecond()
{
    RenderTargetSet* output = FrameOutput();
    if (secondOutput == nullptr || output == nullptr || quadDrawer.draw == nullptr)
        return false;
    secondOutput->Bind(0, 0, false);
    SetBlendStateCached(BlendPresets[0]);
    DrawTargetFullScreen(m_renderer.Targets(), quadDrawer, *output);
    return true;
}

void DeviceFramePasses::BindBackBuffer()
{
    BindBackBufferSurfaces();
}

void DeviceFramePasses::DrawGroundcover()
{
    GraphicsRenderer& r = m_renderer;
    if (r.groundcoverCollections == nullptr || groundcoverCamera == nullptr)
        return;
    // The context starts from the direct lists' tables, so the materials find the frame's other
    // constants beside the groundcover's own.
    RenderContext& c = groundcoverContext;
    c.Initialize(&r.directLists.commands);
    std::memcpy(c.constants.values, r.frame.processor.constants, sizeof c.constants.values);
    std::memcpy(c.samplers.values, r.frame.processor.samplers, sizeof c.samplers.values);
    RenderView view{};
    view.Initialize(&r.directLists, &c, uintptr_t(&r.groundcover.Builder()), uintptr_t(c.constants.values),
                    uintptr_t(c.samplers.values));
    const RenderCamera& camera = *groundcoverCamera;
    r.groundcover.Draw(*r.groundcoverCollections, view, c.constants, camera.frustumMatrix,
                       camera.viewProjection, camera.cameraToWorld.rows[3]);
    for (uint32_t slot : {kGroundcoverViewSlot, kGroundcoverDecalViewSlot})
        DrawSlot(FrameView::EffectsView, slot, 0, -1);
}

void DeviceFramePasses::SetAlphaWriteSuppressed(bool on)
{
    ::SetAlphaWriteSuppressed(on);
}

void DeviceFramePasses::SetSrgbRead(bool on)
{
    SetSrgbReadEnabled(on);
}

void DeviceFramePasses::SetStencilOverride(bool on, uint32_t reference)
{
    m_stencilReference = on ? reference : 0;
    if (!on)
        ClearDepthStencilOverride();
}

bool DeviceFramePasses::HasReadableDepthTexture()
{
    return gGpuCapabilities.depthTextureFormat != 0;
}

bool DeviceFramePasses::HasPagePostFx()
{
    return ui.HasPagePostFx();
}
