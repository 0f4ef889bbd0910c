/*
 * Turns one frame's options, switches and view settings into an ordered run of passes, slot draws
 * and constants on RenderFramePasses. RenderFrame does the bookkeeping around the frame, and a
 * FrameRun built on its stack carries out the main path. Run works out the flags first, and its
 * later conditions and helpers read them. Shadows and cube faces come before the main view's
 * depth, G-buffer and lighting, followed by the forward slots, post-processing and UI. Values that
 * outlast the call are kept in RenderFrameState, while sRGB reads, alpha suppression and the
 * stencil override are switched around the draws that need them.
 */
#include "graphics/render_frame.h"

using KoMathVPU::Vector4;

void RenderSwitches::SetDefaults(uint32_t shadowSetting)
{
    const uint8_t defaults[kRenderSwitchCount] = {0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (uint32_t i = 0; i < kRenderSwitchCount; ++i)
        on[i] = defaults[i];
    // Replaces the table's first entry, and turns any non-zero setting into 1.
    on[0] = shadowSetting != 0 ? 1 : 0;
}

Vector4 HdrToneMapping(float n, float f)
{
    // With n = 0.1 and f = 1000, r is 0.90009 and the result is about (1.111, 0.1111, -10,
    // 9.0009). Both planes must be non-zero because each is a divisor.
    const float r = (n + f) / f * 0.9f;
    return {1.0f / r, n / r, -1.0f / n, r / n};
}

// Modes 1 and 4 to 7 share a technique and are told apart by the mode passed to the debug quad.
// Run takes a null result as a reason to skip the debug display.
const char* DebugDisplayTechnique(uint32_t mode)
{
    switch (mode)
    {
    case 0:
        return "DebugIrradiance";
    case 2:
        return "DebugKeyLight";
    case 3:
        return "DebugIrradiancePlusKeyLight";
    case 1:
    case 4:
    case 5:
    case 6:
    case 7:
        return "DebugCubemap";
    default:
        return nullptr;
    }
}

namespace
{

// The frame's flags, from the options, the switches and the view settings.
struct FrameFlags
{
    bool worldDrawn;
    bool clearOnly;
    bool shadows;
    bool environmentCube;
    bool sceneGeometry;
    bool mirror;
    bool reflection;
    bool groundcover;
    bool effects;
    bool stencilOverride;
    bool pageOverride;
    bool master;
};

// Holds references to RenderFrame's arguments, so it must not outlive that call.
class FrameRun
{
public:
    FrameRun(RenderFrameState& s, RenderFramePasses& p, const RenderFrameView& v, const FrameRenderParams& r)
        : state(s), passes(p), view(v), params(r), options(s.options)
    {
    }

    void Slot(FrameView v, uint32_t slot) { passes.DrawSlot(v, slot, 0, -1); }
    void World(uint32_t slot) { Slot(FrameView::WorldView, slot); }
    void WaitAndDraw(uint32_t entry, uint32_t slot, bool draw)
    {
        // The wait is made even when nothing is drawn, so skipping a slot does not skip the wait
        // for its job.
        passes.WaitCollate(entry);
        if (draw)
            World(slot);
    }

    // A forward slot in chunks of 2048 packets: depth only, then the shading over the same depth.
    void Chunked(uint32_t slot, bool chunked)
    {
        // Without prepass support the whole slot is drawn once, whatever the option says.
        if (!chunked || state.executor.supportsPrepass == 0)
        {
            World(slot);
            return;
        }
        for (uint32_t first = 0;;)
        {
            passes.BeginDepthPrepass();
            // The depth draw's return value is not used. Both draws start at the same index with
            // the same count, so the shading finds the depth of its own chunk.
            passes.DrawSlotDepthOnly(slot, first, int32_t(kChunkedPrepassPackets));
            passes.EndDepthPrepass();
            passes.BeginDepthEqualPass();
            const int32_t next =
                passes.DrawSlot(FrameView::WorldView, slot, first, int32_t(kChunkedPrepassPackets));
            passes.EndPass();
            // Ends on -1, and also on an index that does not advance, which would otherwise loop
            // forever. If full chunks are consumed, a slot of 5000 packets starts rounds at 0,
            // 2048 and 4096.
            if (next < 0 || uint32_t(next) <= first)
                break;
            first = uint32_t(next);
        }
    }
    // The same steps once over the whole slot.
    void Prepassed(uint32_t slot, bool chunked)
    {
        if (!chunked || state.executor.supportsPrepass == 0)
        {
            World(slot);
            return;
        }
        passes.BeginDepthPrepass();
        passes.DrawSlotDepthOnly(slot, 0, -1);
        passes.EndDepthPrepass();
        passes.BeginDepthEqualPass();
        World(slot);
        passes.EndPass();
    }
    // One override spans all the chunks, depth and shading alike. It relies on Run having set
    // flags and stencilReference beforehand.
    void StencilWrapped(uint32_t slot, bool chunked)
    {
        if (flags.stencilOverride)
            passes.SetStencilOverride(true, stencilReference);
        Chunked(slot, chunked);
        if (flags.stencilOverride)
            passes.SetStencilOverride(false, 0);
    }

    void Run(bool moduleRunning);

    RenderFrameState& state;
    RenderFramePasses& passes;
    const RenderFrameView& view;
    const FrameRenderParams& params;
    const RendererOptions& options;
    FrameFlags flags{};
    uint32_t stencilReference = 0;
};

void FrameRun::Run(bool moduleRunning)
{
    const bool* none = nullptr;
    (void)none;
    const uint8_t* sw = params.switches;
    const PostFxSettings defaults{};
    // The fallback is a local of Run, so the reference stays valid for the whole frame.
    const PostFxSettings& settings = params.settings != nullptr ? *params.settings : defaults;

    // 5. The frame's flags.
    flags.worldDrawn = view.worldDraw != 0;
    flags.clearOnly = !flags.worldDrawn;
    const bool w = flags.worldDrawn;
    flags.shadows = w && sw[0] != 0 && params.shadowSetting != 0;
    flags.environmentCube = w && sw[6] != 0;
    flags.sceneGeometry = w && sw[7] != 0;
    // Stored for the auxiliary views. It becomes 0 when the world is not drawn, whereas the
    // forward switch below is copied as it is.
    state.sceneGeometry = flags.sceneGeometry ? 1 : 0;
    state.forwardSwitch = sw[10];
    flags.mirror = w && sw[1] != 0 && sw[2] != 0;
    flags.reflection = w && sw[4] != 0;
    flags.groundcover = w && sw[8] != 0 && options.groundcover != 0;
    // Depends on the scene view and not on worldDrawn, so effects can still be drawn in a
    // clear-only frame.
    flags.effects = options.effects != 0 && view.sceneView != 0;
    flags.pageOverride = passes.HasPagePostFx();
    flags.master = options.postProcessMaster != 0;
    flags.stencilOverride = settings.stencilSwitch != 0 && flags.master;
    // The cast truncates, so 0.5 gives 127.5 and then a reference of 127.
    stencilReference = uint32_t(settings.vehicleMotionBlur * 255.0f);
    PostFxFrameFlags postFlags;
    postFlags.masterOption = options.postProcessMaster;
    postFlags.sceneView = view.sceneView;
    postFlags.pageOverride = flags.pageOverride ? 1 : 0;
    postFlags.configurationFlag = params.configurationFlag;
    postFlags.readableDepth = passes.HasReadableDepthTexture() ? 1 : 0;
    const PostFxPage* page = flags.pageOverride ? &params.page : nullptr;

    // 6 to 10. Sky, cameras and motion blur, effects, tint, global bindings.
    if (options.sky != 0)
        passes.Pass(FramePass::SkyUpdate, 0);
    ComputeMotionBlurRows(state.postFx, state.postFxFrame, settings, params.postFx, postFlags,
                          state.mainProjection);
    if (flags.effects)
        passes.Pass(FramePass::EffectsPass, 0);
    // Opens the tint work that FinishTintBlend closes after the post chain.
    BuildTintEntries(state.postFx, settings, params.postFx, postFlags, page);
    passes.Pass(FramePass::BindGlobalSamplersAndFog, 0);

    // 11. The single shadow map and the environment cube.
    if (flags.environmentCube)
    {
        // Here the wait for entry 5 is skipped together with the draw, unlike a WaitAndDraw call
        // with draw set to false.
        if (flags.shadows && flags.sceneGeometry)
        {
            passes.Pass(FramePass::BindShadowMap, 0);
            WaitAndDraw(5, 5, true);
        }
        const uint32_t faceOrder[6] = {0, 1, 4, 5, 2, 3};
        for (uint32_t face : faceOrder)
            if (view.faceUpdate[face] != 0)
            {
                passes.Pass(FramePass::CubeFacePass, face);
                if (options.cubeFaceCopy != 0)
                {
                    passes.Pass(FramePass::ApplyStateCaches, 0);
                    passes.Pass(FramePass::CubeFaceCopy, face);
                }
            }
        // The sky goes over all six faces, including those whose faceUpdate is 0.
        for (uint32_t face = 0; face < 6; ++face)
            passes.Pass(FramePass::SkyCubeFace, face);
    }

    // 12. The cascades.
    if (flags.shadows)
    {
        // Each cascade is set up before its slots: 2 and 0 for the first, 3 and 1 for the second,
        // 4 for the third. Turning scene geometry off drops 2, 3 and 4 but keeps 0 and 1.
        passes.Pass(FramePass::CascadeSetUp, 0);
        WaitAndDraw(2, 2, flags.sceneGeometry);
        WaitAndDraw(0, 0, true);
        passes.Pass(FramePass::CascadeSetUp, 1);
        WaitAndDraw(3, 3, flags.sceneGeometry);
        WaitAndDraw(1, 1, true);
        passes.Pass(FramePass::CascadeSetUp, 2);
        WaitAndDraw(4, 4, flags.sceneGeometry);
    }

    // 13. Cube filters.
    if (flags.environmentCube && options.specularFilter != 0)
        for (uint32_t face = 0; face < 6; ++face)
            if (view.faceUpdate[face] != 0)
            {
                passes.Pass(FramePass::SpecularFilter, face);
                // Nested in the specular filter's condition, so this option has no effect while
                // that filter is off.
                if (options.secondFilter != 0)
                    passes.Pass(FramePass::SecondFilter, face);
            }

    // 15 to 17. Lights, mirror and reflection.
    passes.Pass(FramePass::PublishLights, 0);
    if (flags.mirror)
        passes.Pass(FramePass::RearViewMirror, 0);
    if (flags.reflection)
        passes.Pass(FramePass::PlanarReflection, 0);

    // 18 and 19. Effects draw and the main view's depth.
    if (flags.effects)
        passes.Pass(FramePass::EffectsDraw, 0);
    // Slot 55 is drawn twice, into the depth here and shaded during lighting. The shaded draw
    // needs no wait of its own because entry 23 was waited for with the depth.
    const bool slot55 = options.slot55Prepass != 0 && options.forward != 0;
    if (flags.worldDrawn)
    {
        passes.Pass(FramePass::MainDepthSetUp, 0);
        WaitAndDraw(18, 48, options.depthPrepass != 0 && flags.sceneGeometry);
        if (slot55)
            WaitAndDraw(23, 55, true);
    }

    // 20. The G-buffer.
    passes.SetSrgbRead(false);
    if (flags.worldDrawn)
    {
        passes.Pass(FramePass::GBufferSetUp, 0);
        WaitAndDraw(19, 28, true);
        WaitAndDraw(20, 33, true);
        WaitAndDraw(21, 38, true);
        // The groundcover goes into the G-buffer as its surfaces do, while it is bound: drawn
        // before it, the main view's bind and depth clear would leave nothing of it.
        if (flags.groundcover && flags.sceneGeometry)
            passes.Pass(FramePass::Groundcover, 0);
        passes.Pass(FramePass::SkyReflection, 0);
    }
    // Placed outside the world test, like the switch-off above, so a clear-only frame also gets
    // its sRGB reads back.
    passes.SetSrgbRead(true);

    // 21. Lighting.
    const Vector4 hdr{params.exposure, 1.0f / params.exposure, 0.0f, 0.0f};
    const Vector4 toneMapping = HdrToneMapping(state.mainNear, state.mainFar);
    // An exposure of 2 gives (2, 0.5, 0, 0). The exposure must not be zero, as its inverse is
    // taken.
    passes.SetConstant("HDRConstants", hdr);
    passes.SetConstant("HDRToneMapping", toneMapping);
    // The pass runs only if the world is drawn, and its answer decides whether sky, slot 55 and
    // key light follow.
    if (flags.worldDrawn && passes.Pass(FramePass::LightingSetUp, 0))
    {
        if (options.sky != 0)
            passes.Pass(FramePass::SkyDraw, 0);
        if (slot55)
        {
            passes.SetStencilOverride(true, 0);
            World(55);
            passes.SetStencilOverride(false, 0);
        }
        passes.Pass(FramePass::DeferredKeyLight, 0);
    }

    // 22 to 24. Rebind, clear, composite.
    passes.Pass(FramePass::RebindGBuffer, 0);
    if (flags.clearOnly)
        passes.Pass(FramePass::ClearTarget, 0);
    if (flags.worldDrawn)
    {
        passes.SetConstant("HDRConstants", hdr);
        passes.SetConstant("HDRToneMapping", toneMapping);
        passes.Pass(FramePass::Composite, 0);
    }

    // 25 to 28. Forward and decal slots.
    if (flags.worldDrawn)
    {
        // The waits in this block stand outside the option tests, so each job is waited for even
        // if its slot is switched off.
        passes.WaitCollate(24);
        if (options.forward != 0)
            StencilWrapped(51, options.chunkedPrepass[kChunked51And53] != 0);
        passes.WaitCollate(26);
        if (options.forward != 0)
            StencilWrapped(53, options.chunkedPrepass[kChunked51And53] != 0);
        passes.WaitCollate(28);
        if (options.slot49 != 0 && sw[12] != 0)
            StencilWrapped(49, options.chunkedPrepass[kChunked49] != 0);
    }
    // Tested apart from worldDrawn, so these object lists are drawn in a clear-only frame too.
    if (moduleRunning)
    {
        Slot(FrameView::ObjectListView, 28);
        Slot(FrameView::ObjectListView, 29);
        if (flags.sceneGeometry)
            Slot(FrameView::ObjectListView, 31);
    }
    if (flags.worldDrawn)
    {
        passes.WaitCollate(22);
        if (options.slot43 != 0 && flags.sceneGeometry)
            Prepassed(43, options.chunkedPrepass[kChunked43] != 0);
        passes.WaitCollate(29);
        if (options.slot50 != 0 && sw[12] != 0)
            Prepassed(50, options.chunkedPrepass[kChunked50] != 0);
        passes.WaitCollate(25);
        if (options.decals != 0)
        {
            if (options.blobShadows != 0)
            {
                passes.Pass(FramePass::BlobShadows, 0);
                // Covers just the effects slot of the blob shadows and is lifted before slot 52,
                // which writes alpha normally.
                passes.SetAlphaWriteSuppressed(true);
                Slot(FrameView::EffectsView, 0);
                passes.SetAlphaWriteSuppressed(false);
            }
            Prepassed(52, options.chunkedPrepass[kChunked52And54] != 0);
        }
        passes.WaitCollate(27);
        if (options.decals != 0)
            Prepassed(54, options.chunkedPrepass[kChunked52And54] != 0);
    }

    // 29 to 32. Effects slots and overlays.
    passes.SetSrgbRead(false);
    if (flags.effects)
    {
        passes.SetAlphaWriteSuppressed(true);
        Slot(FrameView::EffectsView, 5);
        Slot(FrameView::EffectsView, 8);
        passes.SetAlphaWriteSuppressed(false);
    }
    passes.SetSrgbRead(true);
    if (options.overlayLists != 0)
        passes.Pass(FramePass::OverlayLists, 0);
    if (flags.mirror && sw[3] != 0)
        passes.Pass(FramePass::MirrorOverlay, 0);
    if (flags.reflection && sw[5] != 0)
        passes.Pass(FramePass::ReflectionOverlay, 0);
    // Tests the scene view alone, so slot 12 is drawn even with the effects option off.
    if (view.sceneView != 0)
    {
        passes.Pass(FramePass::BindOverlayTarget, 0);
        Slot(FrameView::EffectsView, 12);
    }

    // 33. Headlights.
    passes.SetSrgbRead(false);
    // sRGB reads were just switched off and stay off through post-processing and UI, apart from
    // the debug quad, until the end of Run.
    if (passes.HasReadableDepthTexture())
    {
        passes.Pass(FramePass::HeadlightMask, 0);
        if (flags.effects)
        {
            passes.Pass(FramePass::HeadlightDrawSetUp, 0);
            Slot(FrameView::EffectsView, 7);
            Slot(FrameView::EffectsView, 10);
            // Splits the headlight slots between outputs: 7 and 10 are drawn before this bind, 6
            // and 9 after it.
            passes.Pass(FramePass::BindSecondOutput, 0);
            Slot(FrameView::EffectsView, 6);
            Slot(FrameView::EffectsView, 9);
            passes.Pass(FramePass::ApplyStateCaches, 0);
            passes.Pass(FramePass::HeadlightPass, 0);
            passes.Pass(FramePass::ApplyStateCaches, 0);
            // The copy sits between the two headlight passes, so the second one runs after the
            // first one's result has been copied.
            passes.Pass(FramePass::CopyPostToSecond, 0);
            passes.Pass(FramePass::ApplyStateCaches, 0);
            passes.Pass(FramePass::HeadlightPass, 1);
        }
    }

    // 34. UI 3D scenes.
    if (moduleRunning && options.uiPass != 0)
        for (uint32_t camera = 21; camera <= 23; ++camera)
        {
            // The camera number doubles as the object list slot. Cameras 21 to 23 are drawn before
            // the post chain, and 24 to 26 after it.
            passes.Pass(FramePass::UICamera, camera);
            Slot(FrameView::ObjectListView, camera);
        }

    // 35 and 36. Post-processing.
    passes.Pass(FramePass::PostSetUp, 0);
    // The call is built afresh each frame, so the photo mode's additions below do not pile up. It
    // must be complete before PostChain.
    state.postFxCall = MapPostFxChainCall(FillPostFxInputs(state.postFx, state.postFxFrame, settings, params.postFx,
                                                           state.postFxInputs, postFlags, page, view.stillImage,
                                                           view.colourOffsets, view.timeStep));
    state.postFxCall.brightness += params.photoBrightness;
    state.postFxCall.contrast += params.photoContrast;
    state.postFxCall.motionBlurOn = params.motionBlurOn != 0;
    state.postFxCall.motionBlurMin = params.motionBlurMin;
    state.postFxCall.motionBlurMax = params.motionBlurMax;
    passes.Pass(FramePass::PostChain, 0);
    // The chain waits for the tint blend first; without it the blend is still finished here.
    state.postFx.FinishTintBlend();
    passes.Pass(FramePass::EndOfPost, 0);
    // The capture source takes the output while a pixel capture waits to be drawn.
    passes.Pass(FramePass::BindOutput, state.capture.RedirectsOutput() ? 1 : 0);

    // 37 to 40. Screen filter, UI, debug display, final copy.
    if (options.screenFilter != 0)
    {
        passes.Pass(FramePass::ApplyStateCaches, 0);
        passes.SetConstant("ScreenFilterA", Vector4{0.79999995f, 0.044444446f, 0.79999995f, 0.79999995f});
        passes.SetConstant("ScreenFilterB", Vector4{0.15f, 0.45f, 0.15f, 0.15f});
        passes.Pass(FramePass::ScreenFilter, 0);
    }
    if (options.uiPass != 0)
    {
        passes.Pass(FramePass::OverlayDrawer, 0);
        if (moduleRunning)
            Slot(FrameView::ObjectListView, 27);
        Slot(FrameView::ObjectListView, 30);
        if (moduleRunning)
            for (uint32_t camera = 24; camera <= 26; ++camera)
            {
                passes.Pass(FramePass::UICamera, camera);
                Slot(FrameView::ObjectListView, camera);
            }
        // Binds the output again with the same choice as before the UI, so what follows does not
        // depend on the targets the UI passes left bound.
        passes.Pass(FramePass::BindOutput, state.capture.RedirectsOutput() ? 1 : 0);
    }
    if (options.uiPass != 0 && options.debugDisplay != 0 &&
        DebugDisplayTechnique(options.debugMode) != nullptr)
    {
        passes.SetSrgbRead(true);
        // Modes 0, 2 and 3 keep the frame's exposure in HDRConstants. Mode 1 puts 4 in x, and
        // modes 4 to 7 put 1.
        if (options.debugMode == 1 || options.debugMode >= 4)
            passes.SetConstant("HDRConstants",
                               Vector4{options.debugMode == 1 ? 4.0f : 1.0f, 0.0f, 0.0f, 0.0f});
        passes.Pass(FramePass::DebugQuad, options.debugMode);
        Slot(FrameView::EffectsView, 22);
        passes.SetSrgbRead(false);
    }
    if (options.finalCopy != 0)
    {
        passes.Pass(FramePass::ApplyStateCaches, 0);
        passes.Pass(FramePass::FinalCopy, 0);
    }

    // 41 and 42.
    state.capture.Draw(state.outputWidth, state.outputHeight, passes.CaptureOperations());
    // Leaves sRGB reads on for whatever comes next, whichever optional branches ran.
    passes.SetSrgbRead(true);
}
} // namespace

// Shifts the neutral inputs (-0.5, 0.5) to brightness 0 and contrast 1. The motion blur fields
// keep their defaults here and are filled in by Run.
PostFxRenderCall MapPostFxChainCall(const PostFxChainCall& call)
{
    PostFxRenderCall out;
    out.overrideSource = static_cast<const KoRaster*>(call.stillImage);
    out.brightness = call.colourCubeX + 0.5f;
    out.contrast = call.colourCubeY + 0.5f;
    out.stencilMask = call.stencilMask;
    return out;
}

void RenderFrame(RenderFrameState& state, RenderFramePasses& passes, bool renderEnabled, bool moduleRunning,
                 const RenderFrameView& view, const FrameRenderParams& params)
{
    if (!renderEnabled)
    {
        // A disabled frame still waits for the collate jobs, but it is neither counted nor
        // presented.
        if (state.collateJobsEnabled != 0)
            passes.WaitAllCollate();
        return;
    }
    ++state.frames;
    state.frameInProgress = 1;

    // 1 to 3. The executor, the raster write and the capture take-over.
    RenderExecutorState& executor = state.executor;
    executor.frameCounters = 0;
    executor.depthPrepass = state.options.depthPrepass;
    // With the default options the override is on and gives 200. Otherwise the plane is at 100000.
    const float far = state.options.farPlaneOverride != 0 ? state.options.farPlaneValue : 100000.0f;
    executor.farPlane = Vector4{far, far, far, far};
    // Raster writes and the capture take-over come before the main path test, so they are served
    // even when that path is disabled.
    if (view.rasterWrite != nullptr)
        ServeRasterWrite(*view.rasterWrite);
    if (view.capture != nullptr)
        state.capture.TakeOver(*view.capture);

    // Disabling the main path skips Run, including its capture draw, but the frame is still
    // presented and the capture still completed.
    if (view.mainPathDisable == 0)
    {
        FrameRun run(state, passes, view, params);
        run.Run(moduleRunning);
    }

    // 43 and 44. End of frame, present, complete a capture.
    passes.Pass(FramePass::ResetStateLocks, 0);
    // Cleared before Present, so the flag covers the drawing but not the presentation.
    state.frameInProgress = 0;
    passes.Pass(FramePass::Present, 0);
    state.capture.Complete(passes.CaptureOperations());
    state.capture.EndFrame();
}
