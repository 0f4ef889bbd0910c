#include "graphics/post_fx_inputs.h"

#include "core/jobs/global_job_managers.h"

#include <cmath>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
void SetBit(uint32_t& flags, uint32_t bit, bool on)
{
    flags = on ? flags | bit : flags & ~bit;
}

Vector4 Scaled(const Vector4& v, float k)
{
    return {v.x * k, v.y * k, v.z * k, v.w * k};
}

bool HasData(const TintTable* table)
{
    return table != nullptr && table->data != nullptr;
}
} // namespace

void ComputeMotionBlurRows(PostFxChainInputs& chain, const PostFxRendererInputs& renderer,
                           const PostFxSettings& settings, const PostFxFrameParams& params,
                           const PostFxFrameFlags& flags, const Matrix44& projection)
{
    const bool divided =
        params.divisorFlag != 0 || settings.divisorFlags[0] != 0 || settings.divisorFlags[1] != 0;
    float k = settings.worldMotionBlur * 0.5f / (divided ? 16.0f : 3.0f);
    if (!(settings.stencilSwitch != 0 && flags.masterOption != 0 && flags.pageOverride == 0 &&
          flags.configurationFlag != 0))
        k = 0.0f;
    for (int r = 0; r < 4; ++r)
        chain.motionBlurRows[r] = Scaled(renderer.motionBlurMatrix.rows[r], k);
    chain.focus1.projection = projection;
    chain.focus2.projection = projection;
    chain.depthOfFieldProjection = projection;
}

void BuildTintEntries(PostFxChainInputs& chain, const PostFxSettings& settings,
                      const PostFxFrameParams& params, const PostFxFrameFlags& flags, const PostFxPage* page)
{
    const bool pageTint = flags.pageOverride == 0 || (page != nullptr && page->tintTable != nullptr);
    if (settings.tintRequest == 0 || flags.masterOption == 0 || !pageTint)
    {
        SetBit(chain.flags, kPostFxTintBlend, false);
        return;
    }
    SetBit(chain.flags, kPostFxTintBlend, true);
    const TintTable* tables[kTintEntries];
    float weights[kTintEntries];
    tables[0] = params.defaultTintTable;
    weights[0] = 0.0f;
    for (uint32_t i = 1; i < kTintEntries; ++i)
    {
        tables[i] = params.tintTables[i - 1];
        weights[i] = params.tintWeights[i - 1];
    }
    if (settings.tintOverride != 0)
    {
        const uint32_t order[4] = {5, 6, 1, 2};
        for (uint32_t i = 0; i < 4; ++i)
            weights[order[i]] = settings.tintOverrideWeights[i];
    }
    else if (flags.pageOverride != 0 && page != nullptr)
    {
        tables[5] = page->tintTable;
        weights[5] = page->tintWeight;
        weights[6] = 0.0f;
    }
    for (uint32_t i = 1; i < kTintEntries; ++i)
        if (!HasData(tables[i]))
            tables[i] = params.defaultTintTable;
    float sum = 0.0f;
    for (uint32_t i = 1; i < kTintEntries; ++i)
        sum += weights[i];
    if (sum > 1.0f)
    {
        for (uint32_t i = 1; i < kTintEntries; ++i)
            weights[i] /= sum;
        sum = 1.0f;
    }
    weights[0] = 1.0f - sum;
    for (uint32_t i = 0; i < kTintEntries; ++i)
    {
        chain.tintTables[i] = tables[i];
        chain.tintWeights[i] = weights[i];
    }
    chain.tintCount = kTintEntries;
    StartTintBlend(chain);
}

PostFxChainCall FillPostFxInputs(PostFxChainInputs& chain, const PostFxSettings& settings,
                                 const PostFxFrameParams& params, const PostFxRendererInputs& renderer,
                                 const PostFxFrameFlags& flags, const PostFxPage* page,
                                 const StillImageReference& viewStillImage, const int32_t colourOffsets[2],
                                 float frameTimeStep)
{
    const bool master = flags.masterOption != 0;
    const bool sceneView = flags.sceneView != 0;
    PostFxChainCall call{};

    // 1. The frame's 13 floats.
    const bool takeFloats = settings.frameParameterRequest != 0 && sceneView && master;
    SetBit(chain.flags, kPostFxFrameParameters, takeFloats);
    if (takeFloats)
        for (uint32_t i = 0; i < kPostFxFloats; ++i)
            chain.floats[i] = params.floats[i];

    // 2. Focus blocks.
    if (master && sceneView)
    {
        float r = params.fadeReference != 0.0f ? renderer.fadeValue / params.fadeReference : 0.0f;
        r = r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
        DepthOfFieldBlock& b = chain.focus1;
        b.focusDistance = params.focus1[0];
        b.aperture = params.focus1[1] * (1.0f - r);
        b.further = params.focus1[2];
        b.focalLengthMm = params.focus1[3];
        b.moreValues[0] = params.focus1[4];
        b.moreValues[1] = params.focus1[5];
        b.moreValues[2] = params.focus1[6];
        b.moreValues[3] = params.focus1[7] * frameTimeStep * 30.0f;
        ComputeDepthOfFieldConstant(b);
        SecondFocusBlock& s = chain.focus2;
        s.focusDistance = params.focus2[0];
        s.aperture = params.focus2[1];
        s.focalLengthMm = params.focus2[2];
        s.constant = DepthOfFieldConstant(s.focusDistance, s.aperture, s.focalLengthMm, s.projection);
    }

    // 3 and 4. Vignette and fisheye.
    if (master)
    {
        if (settings.vignetteSwitch != 0)
        {
            SetBit(chain.flags, kPostFxVignette, true);
            chain.vignette[0].x = settings.vignetteValues[0];
            chain.vignette[0].y = settings.vignetteValues[1] * 0.017453292f;
            for (uint32_t i = 0; i < 12; ++i)
                (&chain.vignette[1 + i / 4].x)[i % 4] = settings.vignetteValues[2 + i];
        }
        else if (sceneView)
        {
            SetBit(chain.flags, kPostFxVignette, true);
            for (uint32_t i = 0; i < 4; ++i)
                chain.vignette[i] = params.vignette[i];
            chain.fisheye = params.fisheye;
        }
        else
            SetBit(chain.flags, kPostFxVignette, false);

        if (settings.fisheyeSwitch != 0)
        {
            SetBit(chain.flags, kPostFxFisheye, true);
            chain.fisheye = {settings.fisheyeValues[0], settings.fisheyeValues[1], settings.fisheyeValues[2],
                             settings.fisheyeValues[3]};
        }
        else if (sceneView)
        {
            SetBit(chain.flags, kPostFxFisheye, true);
            chain.fisheye = params.fisheye;
        }
        else
            SetBit(chain.flags, kPostFxFisheye, false);
    }
    else
    {
        SetBit(chain.flags, kPostFxVignette, false);
        SetBit(chain.flags, kPostFxFisheye, false);
        chain.fisheye = {0.0f, 1.0f, 2.0f, 0.0f};
    }

    // 5. Depth of field.
    auto atLeastATenth = [](float s) { return s < 0.1f ? 0.1f : s; };
    if (master && (settings.depthOfFieldSwitches[0] != 0 || settings.depthOfFieldSwitches[1] != 0))
    {
        SetBit(chain.flags, kPostFxDepthOfField, true);
        chain.depthOfFieldAmount = settings.depthOfFieldAmount;
        chain.depthOfFieldFocus = atLeastATenth(settings.depthOfFieldFocus);
        chain.depthOfFieldFocalLength = settings.depthOfFieldFocalLength;
    }
    else if (master && params.depthOfFieldAmount > 0.0f)
    {
        SetBit(chain.flags, kPostFxDepthOfField, true);
        chain.depthOfFieldAmount = params.depthOfFieldAmount;
        chain.depthOfFieldFocus = atLeastATenth(params.depthOfFieldFocus);
        chain.depthOfFieldFocalLength = params.depthOfFieldFocalLength;
    }
    else
    {
        SetBit(chain.flags, kPostFxDepthOfField, false);
        chain.depthOfFieldAmount = 0.0f;
        chain.depthOfFieldFocus = master ? 100000.0f : 10000.0f;
        chain.depthOfFieldFocalLength = 35.0f;
    }
    chain.depthOfFieldConstant =
        DepthOfFieldConstant(chain.depthOfFieldFocus, chain.depthOfFieldAmount, chain.depthOfFieldFocalLength,
                             chain.depthOfFieldProjection);

    // 6. Colour-cube inputs.
    const Vector4& v = renderer.environmentDirection;
    const Vector4& w = renderer.environmentAxis;
    const float length = std::sqrt(v.x * v.x + 0.001f * 0.001f + v.z * v.z);
    const float nx = v.x / length, ny = 0.001f / length, nz = v.z / length;
    const float a = (1.0f + nx * w.x + ny * w.y + nz * w.z) * 0.5f;
    call.colourCubeX = float(colourOffsets[0]) * 0.01f - 0.5f + settings.colourValues[0] +
                       renderer.colourCubePair[0] * (1.0f - a);
    call.colourCubeY = float(colourOffsets[1]) * 0.01f + 0.5f + settings.colourValues[1] +
                       renderer.colourCubePair[1] * (1.0f - a);

    // 7. The still image shown in place of the scene.
    if (!sceneView)
    {
        if (viewStillImage.resource != nullptr)
            chain.stillImage = viewStillImage;
        if (chain.stillImage.resource != nullptr)
            call.stillImage = chain.stillImage.resource + chain.stillImage.offset;
    }

    // 8. A UI page's own post-processing.
    if (flags.pageOverride != 0 && master)
    {
        const bool pageFloats =
            settings.frameParameterRequest != 0 && sceneView && page != nullptr && page->hasFloats != 0;
        SetBit(chain.flags, kPostFxFrameParameters, pageFloats);
        if (pageFloats)
            for (uint32_t i = 0; i < kPostFxFloats; ++i)
                chain.floats[i] = page->floats[i];
        SetBit(chain.flags, kPostFxDepthOfField | kPostFxVignette | kPostFxFisheye, false);
    }

    // 9. The tone-mapping words.
    chain.toneMapWords[0] = renderer.toneMapWords[0];
    chain.toneMapWords[1] = renderer.toneMapWords[1];

    // 10. The stencil mask.
    const bool depthMask = flags.configurationFlag != 0 && flags.readableDepth != 0;
    call.stencilMask = settings.stencilSwitch != 0 && master && flags.pageOverride == 0 &&
                       (settings.worldMotionBlur >= 0.001f || settings.vehicleMotionBlur >= 0.001f) &&
                       depthMask;
    if (!depthMask)
        SetBit(chain.flags, kPostFxDepthOfField | kPostFxFisheye, false);
    return call;
}

void StartTintBlend(PostFxChainInputs& chain)
{
    PostFxTintState& t = chain.tint;
    if (t.enabled == 0 || (chain.flags & kPostFxTintBlend) == 0 || chain.tintCount == 0)
        return;
    // The job may still write the volume it holds locked; never hand it a second one.
    t.FinishPendingBlend();
    const uint32_t count = chain.tintCount < kTintSources ? chain.tintCount : kTintSources;
    TintBlendParameters p{};
    p.edge = kTintEdge;
    p.count = count;
    for (uint32_t i = 0; i < count; ++i)
    {
        const TintTable* table = chain.tintTables[i];
        const auto* cube = table != nullptr ? static_cast<const ColourCubeHeader*>(table->data) : nullptr;
        // A cube of another edge would be read past its texels.
        p.sources[i] = cube != nullptr && cube->edge == kTintEdge ? cube->texels.Get() : nullptr;
        if (p.sources[i] == nullptr)
            return;
        p.weights[i] = chain.tintWeights[i];
    }
    t.currentTint = (t.currentTint + 1) % kTintVolumes;
    KoRaster* volume = t.tintVolumes[t.currentTint];
    LockedLevel locked{};
    if (volume == nullptr || !volume->Lock(2, 0, 0, &locked) || locked.data == nullptr)
        return;
    t.tintLock = locked;
    p.rowPitch = locked.rowPitch;
    p.slicePitch = locked.slicePitch;
    p.destination = locked.data;
    t.tintParameters = p;
    t.tintJob.SetUserData(&t.tintParameters, kTintBlendParameterBytes);
    Ot::Jobs::JobManager& jobs = t.jobs != nullptr ? *t.jobs : Ot::Jobs::GetMainJobManager();
    jobs.AddJobBatches(&t.tintJob, 1);
    t.tintJobPending = 1;
    ++t.launches;
}
