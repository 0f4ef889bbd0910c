/*
 * Blends colour cubes into a ring of volume textures on a job, then turns the lit scene into the
 * final picture with bloom, depth of field and one composite draw. StartTintBlend moves to the
 * next volume, locks it and leaves the lock and the job's parameters in members, because the job
 * runs on after the call returns. FinishTintBlend waits for that job and unlocks the volume, and
 * it has to run before the volume is bound, blended again or released. Render therefore calls it
 * first, then runs the effect chains, gathers the composite's inputs, binds the output and draws.
 * Until Initialise has succeeded, the enabled field keeps both blending and drawing off.
 */
#include "effects/postfx/post_fx_renderer.h"


#include "core/jobs/global_job_managers.h"
#include "core/jobs/job_manager.h"
#include "core/math/vpu.h"
#include "render/device/capabilities.h"
#include "render/device/device_state.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/render_target_set.h"
#include "render/device/state_blocks.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t kArgbFormat = 21;
constexpr uint32_t kLockWriteKeep = 2;

Matrix44 Identity()
{
    Matrix44 m;
    ko::math::vpu::Matrix44IdentityRotation(m);
    m.rows[3].w = 1.0f;
    return m;
}

// The texels of a cube the blend can read: loaded, 16 on an edge (the job reads 12,288 bytes),
// and on 16 bytes, as the job loads them 16 at a time (the offset comes from the file).
const uint8_t* CubeTexels(const ColourCubeHeader* cube)
{
    if (cube == nullptr || cube->edge != kTintEdge)
        return nullptr;
    const uint8_t* texels = cube->texels.Get();
    // An address ending in 8 gives 8 & 15 = 8 and is refused. A null texel pointer passes the test
    // but is returned as null, so callers need only the one null check.
    return (reinterpret_cast<uintptr_t>(texels) & 15u) == 0 ? texels : nullptr;
}
} // namespace

void ResetDepthBlock(SecondFocusBlock& block)
{
    block.focusDistance = 10000.0f;
    block.aperture = 0.0f;
    block.focalLengthMm = 0.0f;
    block.projection = Identity();
    block.constant = {};
}

SamplerStateDescription TintSamplerDescription()
{
    return PostFxSamplerDescription(kAddressClamp, kMipPoint);
}

// Only overwrites fields and releases nothing, so an initialised object needs Release first. The
// jobs pointer is left as it is.
void PostFxRenderer::Construct()
{
    resourceAllocator = nullptr;
    enabled = 0;
    flags = 0;
    for (uint32_t i = 0; i < kTintVolumes; ++i)
        tintVolumes[i] = nullptr;
    tintSampler = nullptr;
    tintLock = LockedLevel{};
    tintParameters = TintBlendParameters{};
    for (uint32_t i = 0; i < kTintSources; ++i)
    {
        tintSources[i] = nullptr;
        tintWeights[i] = 0.0f;
    }
    tintJobPending = 0;
    tintSourceCount = 0;
    currentTint = 0;
    tintJob.Reset();
    bloomParameters = PostFxParameters{};
    depthOfField = DepthOfFieldBlock{};
    depthOfField.aperture = 10000.0f;
    depthOfField.further = 100.0f;
    depthOfField.projection = Identity();
    lens = PostFxLensParameters{};
    motionBlur = MotionBlurState{};
    for (Vector4& row : motionBlurRows)
        row = {};
    heatHaze = HeatHazeBlock{};
    depthTerms = SecondFocusBlock{};
    pagePostFx = 0;
    exposure = ExposureInputs{};
    hazePhase = 0.0f;
    lastComposite = PostFxCompositeInputs{};
    composites = 0;
}

// Clears enabled first, so an early return leaves the object off. Volumes made before a failure
// stay in tintVolumes, where Release finds them, as it does not test enabled.
bool PostFxRenderer::Initialise(CoreAllocator* allocator)
{
    enabled = 0;
    flags = 0;
    for (uint32_t i = 0; i < kTintVolumes; ++i)
    {
        KoRaster* v = &volumeStorage[i];
        // A record that already has a texture is kept, so calling this again does not create a
        // second texture over the first.
        if (!v->texture &&
            KoRaster::Initialize(v, RasterCreationDesc{kRasterVolume, 0, kTintEdge, kTintEdge, 0, kTintEdge, 1, 1,
                                                       kArgbFormat}) == nullptr)
            return false;
        if (!v->texture)
            return false;
        tintVolumes[i] = v;
    }
    tintSampler = SamplerState::Initialize(&samplerStorage, TintSamplerDescription());
    tintJob.Reset();
    tintJob.declaration.SetEntry(&TintBlendJob);
    tintJob.declaration.SetName(kTintBlendJobName);
    tintJob.declaration.affinityMask = 63;
    enabled = 1;
    motionBlur.Initialise();
    for (Vector4& row : motionBlurRows)
        row = {};
    // The passes skip themselves when their programs cannot be made (no device, no allocator).
    ReleaseCompositeResources(allocator);
    // The result is not tested: only a missing tint volume makes Initialise fail.
    CreateCompositeResources(allocator);
    hazePhase = 0.0f;
    resourceAllocator = allocator;
    bloomPasses.Create(allocator);
    bloomParameters = PostFxParameters{};
    depthOfFieldPasses.Create(allocator);
    lens = PostFxLensParameters{};
    // Has to follow the reset of the block above, which would overwrite it.
    lens.fisheye.y = 1.0f;
    lens.fisheye.z = 2.0f;
    heatHaze = HeatHazeBlock{};
    heatHaze.values[0] = 10000.0f;
    ResetDepthBlock(depthTerms);
    return true;
}

void PostFxRenderer::Release()
{
    // The job writes through the locked pointer, so it must be done before the volumes go.
    FinishTintBlend();
    for (uint32_t i = 0; i < kTintVolumes; ++i)
    {
        if (tintVolumes[i] != nullptr)
            tintVolumes[i]->Release();
        // With the pointer null, a second Release skips this volume.
        tintVolumes[i] = nullptr;
    }
    tintSampler = nullptr;
    // Needs the allocator kept by Initialise, so it comes before that pointer is cleared.
    ReleaseCompositeResources(resourceAllocator);
    bloomPasses.Release();
    depthOfFieldPasses.Release();
    resourceAllocator = nullptr;
    enabled = 0;
}

void PostFxRenderer::StartTintBlend()
{
    if (enabled == 0 || (flags & kPostFxTintBlend) == 0 || tintSourceCount == 0)
        return;
    // The job may still write the volume it holds locked; never hand it a second one.
    FinishTintBlend();
    // The source arrays hold kTintSources entries, so a larger count is cut to that.
    const uint32_t count = tintSourceCount < kTintSources ? tintSourceCount : kTintSources;
    TintBlendParameters p{};
    p.edge = kTintEdge;
    p.count = count;
    // A cube the job cannot read stands in as source 0; without source 0 there is nothing to blend.
    const uint8_t* fallback = CubeTexels(tintSources[0]);
    // Leaves before currentTint moves, so the volume blended last is still the one composited.
    if (fallback == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* texels = CubeTexels(tintSources[i]);
        // The weight stays with its slot: with weights 0.75 and 0.25 and an unreadable second
        // cube, source 0 is entered twice and the job still gets both weights.
        p.sources[i] = texels != nullptr ? texels : fallback;
        p.weights[i] = tintWeights[i];
    }
    const uint32_t previous = currentTint;
    // Steps round the ring: with five volumes, 4 is followed by 0. The blend thus writes a
    // different volume from the one composited last.
    currentTint = (currentTint + 1) % kTintVolumes;
    KoRaster* volume = tintVolumes[currentTint];
    LockedLevel locked{};
    if (volume == nullptr || !volume->Lock(kLockWriteKeep, 0, 0, &locked) || locked.data == nullptr)
    {
        // The volume blended last stays the one bound.
        currentTint = previous;
        return;
    }
    // Kept for FinishTintBlend, which needs the same lock record to unlock.
    tintLock = locked;
    p.rowPitch = locked.rowPitch;
    p.slicePitch = locked.slicePitch;
    p.destination = locked.data;
    tintParameters = p;
    // Points at the member, not at the local p, which is gone once this function returns.
    tintJob.SetUserData(&tintParameters, sizeof(TintBlendParameters));
    Ot::Jobs::JobManager& manager = jobs != nullptr ? *jobs : Ot::Jobs::GetMainJobManager();
    manager.AddJobBatches(&tintJob, 1);
    tintJobPending = 1;
}

// Does nothing when no blend is pending, so it can be called at any point and more than once.
void PostFxRenderer::FinishTintBlend()
{
    if (tintJobPending == 0)
        return;
    tintJobPending = 0;
    // Must come before the unlock, as the job may still be writing to the locked memory.
    tintJob.Wait();
    // currentTint still names the locked volume, because StartTintBlend finishes the pending blend
    // before it moves the index.
    if (KoRaster* v = tintVolumes[currentTint]; v != nullptr && tintLock.raster == v)
        v->Unlock(tintLock);
    tintLock = LockedLevel{};
}

// Render hands this target's texture to the composite even with bloom off, so the clear keeps an
// earlier frame's bloom out of the picture.
void ClearBloomTarget(RenderTargetSet* bloomTarget)
{
    if (bloomTarget == nullptr)
        return;
    bloomTarget->BindFull(false);
    ClearRenderTarget(ClearColour{0.0f, 0.0f, 0.0f, 1.0f});
}

void PostFxRenderer::RunEffectChains(const PostFxTargetSet& targets, RenderTargetSet* sceneColour,
                                     float luminanceScale, ImmediateQuadPass* drawContext, uint32_t previousSlot,
                                     uint32_t slot)
{
    if ((flags & kPostFxBloom) != 0)
    {
        // Works on a copy, so the draw context of this call is not left behind in the member.
        ExposureInputs in = exposure;
        in.drawContext = drawContext;
        bloomPasses.Run(targets, sceneColour, bloomParameters, luminanceScale, previousSlot, slot, in);
    }
    else
        ClearBloomTarget(targets.bloomTarget);
    // Nothing is cleared when this is off: the half target may hold an old picture, but Render
    // then leaves the composite's depthOfField at 0.
    if ((flags & kPostFxDepthOfField) != 0)
        depthOfFieldPasses.Run(depthOfField, targets.halfTarget, targets.dofTargetA, targets.dofTargetB, sceneColour,
                               targets.depth);
}

void PostFxRenderer::Render(const PostFxTargetSet& targets, RenderTargetSet* sceneColour, RenderTargetSet* output,
                            uint32_t previousSlot, uint32_t slot, bool motionBlurOn, float motionBlurMin,
                            float motionBlurMax, float brightness, float contrast, float luminanceScale,
                            const KoRaster* overrideSource, ImmediateQuadPass* drawContext)
{
    // Comes before the enabled test, so a pending lock is closed either way, and before the tint
    // volume is handed to the composite.
    FinishTintBlend();
    if (enabled == 0)
        return;
    // The cached setters skip a block already applied and one another user holds.
    SetDepthStencilStateCached(DepthStencilPresets[0]);
    SetRasterizerStateCached(RasterizerPresets[0]);
    RunEffectChains(targets, sceneColour, luminanceScale, drawContext, previousSlot, slot);

    PostFxCompositeInputs in{};
    in.motionBlurMin = motionBlurMin;
    in.motionBlurMax = motionBlurMax;
    in.tintVolume = CurrentTintVolume();
    in.tintSampler = tintSampler;
    in.bloomRaster = targets.bloomTarget != nullptr ? targets.bloomTarget->Texture(0) : nullptr;
    in.dofRaster = targets.halfTarget != nullptr ? targets.halfTarget->Texture(0) : nullptr;
    if (const RenderTargetSet* d = targets.sceneDepthTexture; d != nullptr)
    {
        // The depth raster is in the last attachment slot; without a texture the composite gets
        // null.
        const KoRaster& raster = d->rasters[RenderTargetSet::kAttachments - 1];
        in.depthRaster = raster.texture ? &raster : nullptr;
    }
    // An override picture gets brightness 0 and contrast 1, and the effect switches keep their
    // zero defaults, so the flags and motionBlurOn have no say in its composite.
    if (overrideSource != nullptr)
    {
        in.source = overrideSource;
        in.brightness = 0.0f;
        in.contrast = 1.0f;
    }
    else
    {
        in.source = sceneColour != nullptr ? sceneColour->Texture(0) : nullptr;
        in.brightness = brightness;
        in.contrast = contrast;
        // The composite needs a depth texture format as well as the flag.
        in.depthOfField = (flags & kPostFxDepthOfField) != 0 && gGpuCapabilities.depthTextureFormat != 0;
        in.vignette = (flags & kPostFxVignette) != 0;
        in.colourCube = (flags & kPostFxTintBlend) != 0;
        in.fisheye = (flags & kPostFxFisheye) != 0;
        in.motionBlur = motionBlurOn;
    }
    // Without an output set the picture goes to the back buffer, which the effect chains have
    // bound away from.
    if (output != nullptr)
        output->BindFull(true);
    else
        BindBackBufferSurfaces();
    in.output = output;
    // Half a texel in texture coordinates: a 1280 x 720 scene gives about 0.00039 and 0.00069. The
    // size is the scene's even with an override source, and without a scene the values stay zero.
    if (sceneColour != nullptr)
        in.halfTexel = {0.5f / float(sceneColour->width), 0.5f / float(sceneColour->height), 0.0f, 0.0f};
    // Comes last, as it draws into whichever output was bound above.
    Composite(in);
}
