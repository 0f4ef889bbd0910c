/*
 * Renders the secondary views: one environment cube face, the rear-view mirror or the planar
 * reflection per call. Each pass waits for its collate entries, fills a G-buffer, sets exposure
 * constants and runs the lighting steps, then draws its later slots. Target binding, lighting,
 * compositing and effects go through the AuxiliaryViewSteps callbacks, where a null one is
 * skipped. View index 1 is the mirror, 2 the reflection and 3 to 8 the cube faces.
 */
#include "graphics/auxiliary_views.h"

#include "render/device/device_constants.h"
#include "render/device/state_blocks.h"

using KoMathVPU::Vector4;

namespace
{
const Vector4 kOpaqueBlack{0, 0, 0, 1};

void DrawWholeSlot(RenderFramePasses& passes, FrameView view, uint32_t slot)
{
    passes.DrawSlot(view, slot, 0, -1);
}

// Colour always clears to opaque black; depth and stencil count only when their bits are in the
// flags.
void BindAndClear(const AuxiliaryViewSteps& s, AuxiliaryTarget target, uint32_t flags, float depth,
                  uint32_t stencil)
{
    if (s.bindAndClear != nullptr)
        s.bindAndClear(s.context, target, flags, kOpaqueBlack, depth, stencil);
}

// Without a set-up callback the answer is false, so the caller also leaves out the sky and key
// light that depend on it.
bool Lit(const AuxiliaryViewSteps& s, uint32_t view, AuxiliaryTarget target, const KoRaster* depth)
{
    return s.lightingSetUp != nullptr && s.lightingSetUp(s.context, view, target, depth);
}

void Step(void (*f)(void*, uint32_t), void* context, uint32_t view)
{
    if (f != nullptr)
        f(context, view);
}

// The exposure goes out with its reciprocal, so 2 gives 2 and 0.5; it must not be zero.
void Exposure(RenderFramePasses& passes, float e, const AuxiliaryCameraBlock& cameras)
{
    passes.SetConstant("HDRConstants", Vector4{e, 1.0f / e, 0.0f, 0.0f});
    passes.SetConstant("HDRToneMapping", HdrToneMapping(cameras.nearPlane, cameras.farPlane));
}

// The mirror's and the reflection's G-buffer, sky-reflection and lighting, under the scene
// geometry switch.
void SecondaryGeometry(RenderFramePasses& passes, const AuxiliaryViewSteps& s,
                       const AuxiliaryCameraBlock& cameras, const ViewSettings& settings, uint32_t view,
                       const uint32_t entries[2], const uint32_t slots[2], AuxiliaryTarget gbuffer,
                       AuxiliaryTarget light, float exposure)
{
    // sRGB reading is off while the G-buffer is filled and comes back on before lighting; it is
    // still on when this returns.
    passes.SetSrgbRead(false);
    // Both waits come before either draw and do not depend on the geometry setting, so the entries
    // are waited for even when nothing is drawn.
    passes.WaitCollate(entries[0]);
    passes.WaitCollate(entries[1]);
    // Cleared even with auxiliary geometry off, so lighting does not pick up the contents of an
    // earlier frame.
    BindAndClear(s, gbuffer, kClearTarget | kClearZBuffer | kClearStencil, 1.0f, 255);
    if (settings.auxiliaryGeometry != 0)
    {
        DrawWholeSlot(passes, FrameView::WorldView, slots[0]);
        DrawWholeSlot(passes, FrameView::WorldView, slots[1]);
    }
    passes.Pass(FramePass::SkyReflection, view);
    passes.SetSrgbRead(true);
    Exposure(passes, exposure, cameras);
    if (Lit(s, view, light, nullptr))
    {
        Step(s.sky, s.context, view);
        Step(s.keyLight, s.context, view);
    }
}

// Entry and slot pair up by index, and each is waited for just before its own draw. An unset flag
// skips the wait as well as the draw.
void ForwardAndDecal(RenderFramePasses& passes, bool forward, bool decal, const uint32_t entries[2],
                     const uint32_t slots[2])
{
    if (forward)
    {
        passes.WaitCollate(entries[0]);
        DrawWholeSlot(passes, FrameView::WorldView, slots[0]);
    }
    if (decal)
    {
        passes.WaitCollate(entries[1]);
        DrawWholeSlot(passes, FrameView::WorldView, slots[1]);
    }
}
} // namespace

void EnvironmentCubeFacePass(RenderFramePasses& passes, const AuxiliaryViewSteps& s, bool sceneGeometry,
                             uint32_t face, float exposure, const AuxiliaryCameraBlock& cameras,
                             const ViewSettings& settings)
{
    // Indices, entries and slots are all offsets from face, so a value above 5 would run into the
    // numbers of other views.
    if (face > 5)
        return;
    // 1.
    const bool readable = passes.HasReadableDepthTexture();
    const KoRaster* depth = s.faceDepthTexture != nullptr ? s.faceDepthTexture(s.context, readable) : nullptr;
    // 2, 3.
    passes.SetSrgbRead(false);
    // Entries 6 to 11 and 12 to 17 belong to the six faces; face 2 waits for 8 and 14.
    passes.WaitCollate(6 + face);
    passes.WaitCollate(12 + face);
    BindAndClear(s, AuxiliaryTarget::CubeFace, kClearTarget, 1.0f, 0);
    BindAndClear(s, AuxiliaryTarget::CubeFace, kClearZBuffer | kClearStencil, 1.0f, 255);
    // 4. The face cameras mirror their x axis.
    SwapCullDirection = 1;
    if (sceneGeometry && settings.auxiliaryGeometry != 0)
    {
        DrawWholeSlot(passes, FrameView::WorldView, 12 + face);
        DrawWholeSlot(passes, FrameView::WorldView, 6 + face);
    }
    SwapCullDirection = 0;
    // 5, 6.
    passes.Pass(FramePass::SkyReflection, 3 + face);
    passes.SetSrgbRead(true);
    Exposure(passes, exposure, cameras);
    // 7.
    if (!Lit(s, 3 + face, AuxiliaryTarget::EnvironmentCube, depth))
        return;
    SwapCullDirection = 1;
    Step(s.sky, s.context, 3 + face);
    Step(s.keyLight, s.context, 3 + face);
    if (settings.effects != 0)
    {
        if (s.effects != nullptr)
            s.effects(s.context, AuxiliaryEffects::CubeFace, face);
        // Faces use effects slots 13 to 18; 19 and 20 belong to the reflection and the mirror.
        DrawWholeSlot(passes, FrameView::EffectsView, 13 + face);
    }
    SwapCullDirection = 0;
}

void RearViewMirrorPass(RenderFramePasses& passes, const AuxiliaryViewSteps& s,
                        const AuxiliaryCameraBlock& cameras, const ViewSettings& settings, bool sceneGeometry,
                        bool forward, bool decal)
{
    const uint32_t gbufferEntries[2] = {30, 31}, gbufferSlots[2] = {57, 56};
    if (sceneGeometry)
        SecondaryGeometry(passes, s, cameras, settings, 1, gbufferEntries, gbufferSlots,
                          AuxiliaryTarget::MirrorGBuffer, AuxiliaryTarget::MirrorLight, 1.0f);
    // From here on the pass runs with or without scene geometry, so the composite target is always
    // cleared and composited.
    BindAndClear(s, AuxiliaryTarget::MirrorComposite, kClearTarget, 1.0f, 0);
    // Set again although SecondaryGeometry does it too, because that call is skipped when there is
    // no scene geometry.
    Exposure(passes, 1.0f, cameras);
    passes.SetConstant("RearViewMirrorTint", cameras.mirrorTint);
    passes.SetConstant("RearViewMirrorProperties", cameras.mirrorProperties);
    Step(s.composite, s.context, 1);
    const uint32_t forwardEntries[2] = {32, 33}, forwardSlots[2] = {59, 60};
    ForwardAndDecal(passes, forward, decal, forwardEntries, forwardSlots);
    if (s.effects != nullptr)
        s.effects(s.context, AuxiliaryEffects::Mirror, 0);
    DrawWholeSlot(passes, FrameView::EffectsView, 20);
}

void PlanarReflectionPass(RenderFramePasses& passes, const AuxiliaryViewSteps& s,
                          const AuxiliaryCameraBlock& cameras, const ViewSettings& settings,
                          bool sceneGeometry, bool forward, bool decal)
{
    // The same exposure serves lighting and composite, unlike the mirror, which stays at 1.
    const float e = cameras.reflectionExposure;
    const uint32_t gbufferEntries[2] = {34, 35}, gbufferSlots[2] = {62, 61};
    if (sceneGeometry)
        SecondaryGeometry(passes, s, cameras, settings, 2, gbufferEntries, gbufferSlots,
                          AuxiliaryTarget::ReflectionGBuffer, AuxiliaryTarget::ReflectionLight, e);
    // Depth is cleared here along with colour, where the mirror's composite clears colour only.
    BindAndClear(s, AuxiliaryTarget::ReflectionComposite, kClearTarget | kClearZBuffer, 1.0f, 0);
    Exposure(passes, e, cameras);
    Step(s.composite, s.context, 2);
    const uint32_t forwardEntries[2] = {36, 37}, forwardSlots[2] = {64, 65};
    ForwardAndDecal(passes, forward, decal, forwardEntries, forwardSlots);
    if (s.effects != nullptr)
        s.effects(s.context, AuxiliaryEffects::Reflection, 0);
    DrawWholeSlot(passes, FrameView::EffectsView, 19);
    // Comes last, after the forward, decal and effects draws.
    if (s.blurReflection != nullptr)
        s.blurReflection(s.context);
}
