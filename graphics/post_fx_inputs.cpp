/*
 * Turns the settings, the frame's parameters and an optional UI page into the flag bits, parameter
 * blocks and frame values of the post-processing chain. ComputeMotionBlurRows stores the
 * projection that FillPostFxInputs then reads for its focus and heat-haze terms, so it has to run
 * first in a frame. FillPostFxInputs works in numbered steps whose order matters, because the page
 * and depth checks near the end switch off effects that earlier steps switched on.
 * BuildTintEntries touches only the tint blend and its own flag.
 */
#include "graphics/post_fx_inputs.h"

#include <cmath>
#include <cstring>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// The bit argument may be several flags joined together. The other flags keep their values.
void SetBit(uint32_t& flags, uint32_t bit, bool on)
{
    flags = on ? flags | bit : flags & ~bit;
}

Vector4 Scaled(const Vector4& v, float k)
{
    return {v.x * k, v.y * k, v.z * k, v.w * k};
}

// A table can exist without data, and the tint code then treats it like a missing one.
bool HasData(const TintTable* table)
{
    return table != nullptr && table->data != nullptr;
}
} // namespace

// With q0 = -1, q1 = q2 = 1, a start of 2 and a full distance of 4, d0 is 0.5 and d1 is 0.75. A
// strength of 0.5 then gives x = 2 and y = -1, so the line is 0 at d0 and 0.5 at d1.
Vector4 HeatHazeDepthCoefficients(float strength, float startDistance, float fullDistance, const Matrix44& projection)
{
    // The depth buffer's d of a point z ahead is q1 / q2 + q0 / (q2 z); the haze is the straight
    // line in d through 0 at the start distance and the strength at the full distance.
    const float q0 = projection.rows[3].z, q1 = projection.rows[2].z, q2 = projection.rows[2].w;
    // Written as negated comparisons so that a NaN is rejected too. Zero coefficients give no haze
    // at any depth.
    if (!(strength > 0.0f) || !(startDistance > 0.0f) || !(fullDistance > startDistance) || q2 == 0.0f)
        return {};
    const float d0 = q1 / q2 + q0 / (q2 * startDistance);
    const float d1 = q1 / q2 + q0 / (q2 * fullDistance);
    const float x = strength / (d1 - d0);
    const float y = -x * d0;
    // If q0 is 0 both depths are equal and the division above is not finite, so this also falls
    // back to no haze.
    if (!std::isfinite(x) || !std::isfinite(y))
        return {};
    return {x, y, 0.0f, 0.0f};
}

void FillHeatHaze(HeatHazeBlock& out, const float haze[8], float cameraSpeed, float frameTimeStep,
                  const Matrix44& projection)
{
    std::memcpy(out.values, haze, sizeof out.values);
    // Half the fade speed halves the strength. From the fade speed upwards the clamp holds it at
    // 0.
    float fade = 1.0f - cameraSpeed / kHeatHazeFadeSpeed;
    fade = fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
    out.values[1] = haze[1] * fade;
    out.values[7] = haze[7] * frameTimeStep;
    // Takes the faded strength, not haze[1], so a full fade also gives zero coefficients. haze[3]
    // is the start distance and haze[0] the full one.
    out.depthCoefficients = HeatHazeDepthCoefficients(out.values[1], haze[3], haze[0], projection);
}

void ComputeMotionBlurRows(PostFxRenderer& chain, PostFxFrameValues& frame, const PostFxSettings& settings, const PostFxFrameParams& params,
                           const PostFxFrameFlags& flags, const Matrix44& projection)
{
    const bool divided =
        params.divisorFlag != 0 || settings.divisorFlags[0] != 0 || settings.divisorFlags[1] != 0;
    // A world blur of 0.6 gives 0.3 / 3 = 0.1, or 0.3 / 16 = 0.01875 when any divisor flag is set.
    float k = settings.worldMotionBlur * 0.5f / (divided ? 16.0f : 3.0f);
    // All four conditions must hold. Otherwise the rows are still written, as zeros, so none are
    // left from an earlier frame.
    if (!(settings.stencilSwitch != 0 && flags.masterOption != 0 && flags.pageOverride == 0 &&
          flags.configurationFlag != 0))
        k = 0.0f;
    // Scales from the separate source rows, so calling this again does not compound the factor.
    for (int r = 0; r < 4; ++r)
        chain.motionBlurRows[r] = Scaled(chain.motionBlur.rows[r], k);
    chain.depthOfField.projection = projection;
    chain.depthTerms.projection = projection;
    frame.depthOfFieldProjection = projection;
}

// Entry 0 is the default table and takes whatever weight the other entries leave. Those come from
// the frame's parameters and can be replaced by the settings' override or, failing that, by the
// page.
void BuildTintEntries(PostFxRenderer& chain, const PostFxSettings& settings,
                      const PostFxFrameParams& params, const PostFxFrameFlags& flags, const PostFxPage* page)
{
    // While a page overrides, tinting needs that page's own table. This also guarantees that the
    // table copied into entry 5 below is not null.
    const bool pageTint = flags.pageOverride == 0 || (page != nullptr && page->tintTable != nullptr);
    if (settings.tintRequest == 0 || flags.masterOption == 0 || !pageTint)
    {
        // Only the flag drops here. The sources and weights keep their earlier values.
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
        // The override replaces weights only, not tables: its first value goes to entry 5, its
        // last to entry 2, and entries 3 and 4 keep the frame's weights.
        const uint32_t order[4] = {5, 6, 1, 2};
        for (uint32_t i = 0; i < 4; ++i)
            weights[order[i]] = settings.tintOverrideWeights[i];
    }
    else if (flags.pageOverride != 0 && page != nullptr)
    {
        // The page takes over entry 5 and silences entry 6, while entries 1 to 4 still blend in.
        tables[5] = page->tintTable;
        weights[5] = page->tintWeight;
        weights[6] = 0.0f;
    }
    // An entry without data keeps its weight but shows the default table. The default itself may
    // be missing, hence the null test when the sources are stored.
    for (uint32_t i = 1; i < kTintEntries; ++i)
        if (!HasData(tables[i]))
            tables[i] = params.defaultTintTable;
    float sum = 0.0f;
    for (uint32_t i = 1; i < kTintEntries; ++i)
        sum += weights[i];
    // Weights adding up to 1.25 are each divided by 1.25 and leave entry 0 nothing. A sum of 0.6
    // is kept and entry 0 gets 0.4.
    if (sum > 1.0f)
    {
        for (uint32_t i = 1; i < kTintEntries; ++i)
            weights[i] /= sum;
        sum = 1.0f;
    }
    weights[0] = 1.0f - sum;
    for (uint32_t i = 0; i < kTintEntries; ++i)
    {
        chain.tintSources[i] = tables[i] != nullptr ? static_cast<const ColourCubeHeader*>(tables[i]->data) : nullptr;
        chain.tintWeights[i] = weights[i];
    }
    chain.tintSourceCount = kTintEntries;
    chain.StartTintBlend();
}

PostFxChainCall FillPostFxInputs(PostFxRenderer& chain, PostFxFrameValues& frame, const PostFxSettings& settings,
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
    // With the bit off the parameters keep their old values.
    SetBit(chain.flags, kPostFxBloom, takeFloats);
    if (takeFloats)
        for (uint32_t i = 0; i < kPostFxFloats; ++i)
            chain.bloomParameters.values[i] = params.floats[i];

    // 2. Focus blocks.
    if (master && sceneView)
    {
        // A fade value of 0.25 against a reference of 0.5 gives r = 0.5 and halves the aperture. A
        // zero reference means no fade and avoids the division.
        float r = params.fadeReference != 0.0f ? renderer.fadeValue / params.fadeReference : 0.0f;
        r = r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
        DepthOfFieldBlock& b = chain.depthOfField;
        b.focusDistance = params.focus1[0];
        b.aperture = params.focus1[1] * (1.0f - r);
        b.further = params.focus1[2];
        b.focalLengthMm = params.focus1[3];
        b.moreValues[0] = params.focus1[4];
        b.moreValues[1] = params.focus1[5];
        b.moreValues[2] = params.focus1[6];
        // Scaled to the frame time: a step of 1/30 leaves the value as it is, and 1/60 halves it.
        b.moreValues[3] = params.focus1[7] * frameTimeStep * 30.0f;
        ComputeDepthOfFieldConstant(b);
        SecondFocusBlock& s = chain.depthTerms;
        s.focusDistance = params.focus2[0];
        s.aperture = params.focus2[1];
        s.focalLengthMm = params.focus2[2];
        s.constant = DepthOfFieldConstant(s.focusDistance, s.aperture, s.focalLengthMm, s.projection);
    }

    // 3 and 4. Vignette and fisheye.
    if (master)
    {
        // The settings' values win over the frame's, which apply only in a scene view. With
        // neither, the effect is off.
        if (settings.vignetteSwitch != 0)
        {
            SetBit(chain.flags, kPostFxVignette, true);
            chain.lens.vignette[0].x = settings.vignetteValues[0];
            // Converts degrees to radians, so 90 becomes about 1.5708.
            chain.lens.vignette[0].y = settings.vignetteValues[1] * 0.017453292f;
            // Spreads twelve values over vectors 1 to 3, relying on x, y, z and w lying next to
            // each other: i = 5 goes to vignette[2].y.
            for (uint32_t i = 0; i < 12; ++i)
                (&chain.lens.vignette[1 + i / 4].x)[i % 4] = settings.vignetteValues[2 + i];
        }
        else if (sceneView)
        {
            SetBit(chain.flags, kPostFxVignette, true);
            for (uint32_t i = 0; i < 4; ++i)
                chain.lens.vignette[i] = params.vignette[i];
            chain.lens.fisheye = params.fisheye;
        }
        else
            SetBit(chain.flags, kPostFxVignette, false);

        // Runs after the vignette step, which may have written the frame's fisheye, so the
        // settings' values replace it here.
        if (settings.fisheyeSwitch != 0)
        {
            SetBit(chain.flags, kPostFxFisheye, true);
            chain.lens.fisheye = {settings.fisheyeValues[0], settings.fisheyeValues[1], settings.fisheyeValues[2],
                             settings.fisheyeValues[3]};
        }
        else if (sceneView)
        {
            SetBit(chain.flags, kPostFxFisheye, true);
            chain.lens.fisheye = params.fisheye;
        }
        else
            SetBit(chain.flags, kPostFxFisheye, false);
    }
    else
    {
        SetBit(chain.flags, kPostFxVignette, false);
        SetBit(chain.flags, kPostFxFisheye, false);
        chain.lens.fisheye = {0.0f, 1.0f, 2.0f, 0.0f};
    }

    // The heat haze from the frame's blend: its strength fades out as the camera reaches
    // kHeatHazeFadeSpeed, its phase speed becomes the step of this frame, and its distances
    // become the depth terms of this frame's projection.
    FillHeatHaze(chain.heatHaze, params.haze, chain.motionBlur.cameraSpeed, frameTimeStep, chain.depthTerms.projection);

    // 5. Depth of field.
    auto atLeastATenth = [](float s) { return s < 0.1f ? 0.1f : s; };
    // The settings come first, then the frame's own amount. Both floor the focus at 0.1.
    if (master && (settings.depthOfFieldSwitches[0] != 0 || settings.depthOfFieldSwitches[1] != 0))
    {
        SetBit(chain.flags, kPostFxDepthOfField, true);
        frame.depthOfFieldAmount = settings.depthOfFieldAmount;
        frame.depthOfFieldFocus = atLeastATenth(settings.depthOfFieldFocus);
        frame.depthOfFieldFocalLength = settings.depthOfFieldFocalLength;
    }
    else if (master && params.depthOfFieldAmount > 0.0f)
    {
        SetBit(chain.flags, kPostFxDepthOfField, true);
        frame.depthOfFieldAmount = params.depthOfFieldAmount;
        frame.depthOfFieldFocus = atLeastATenth(params.depthOfFieldFocus);
        frame.depthOfFieldFocalLength = params.depthOfFieldFocalLength;
    }
    else
    {
        // The values are filled in even when the effect is off, because the constant below is
        // computed either way.
        SetBit(chain.flags, kPostFxDepthOfField, false);
        frame.depthOfFieldAmount = 0.0f;
        frame.depthOfFieldFocus = master ? 100000.0f : 10000.0f;
        frame.depthOfFieldFocalLength = 35.0f;
    }
    frame.depthOfFieldConstant =
        DepthOfFieldConstant(frame.depthOfFieldFocus, frame.depthOfFieldAmount, frame.depthOfFieldFocalLength,
                             frame.depthOfFieldProjection);

    // 6. Colour-cube inputs.
    const Vector4& v = renderer.environmentDirection;
    const Vector4& w = renderer.environmentAxis;
    // The direction's y is replaced by 0.001, which keeps the length above zero. If x and z are
    // both 0 the result is straight up, (0, 1, 0).
    const float length = std::sqrt(v.x * v.x + 0.001f * 0.001f + v.z * v.z);
    const float nx = v.x / length, ny = 0.001f / length, nz = v.z / length;
    // Maps the cosine from -1..1 to 0..1 for a unit axis. Facing along the axis gives about 1 and
    // removes the pair's share below, and facing away adds it in full.
    const float a = (1.0f + nx * w.x + ny * w.y + nz * w.z) * 0.5f;
    call.colourCubeX = float(colourOffsets[0]) * 0.01f - 0.5f + settings.colourValues[0] +
                       renderer.colourCubePair[0] * (1.0f - a);
    call.colourCubeY = float(colourOffsets[1]) * 0.01f + 0.5f + settings.colourValues[1] +
                       renderer.colourCubePair[1] * (1.0f - a);

    // 7. The still image shown in place of the scene.
    if (!sceneView)
    {
        // The reference is kept in the frame values, so a later call whose view brings no image
        // goes on showing the last one.
        if (viewStillImage.resource != nullptr)
            frame.stillImage = viewStillImage;
        if (frame.stillImage.resource != nullptr)
            call.stillImage = frame.stillImage.resource + frame.stillImage.offset;
    }

    // 8. A UI page's own post-processing.
    if (flags.pageOverride != 0 && master)
    {
        // This replaces the decision of step 1, so a page without floats of its own turns bloom
        // off.
        const bool pageFloats =
            settings.frameParameterRequest != 0 && sceneView && page != nullptr && page->hasFloats != 0;
        SetBit(chain.flags, kPostFxBloom, pageFloats);
        if (pageFloats)
            for (uint32_t i = 0; i < kPostFxFloats; ++i)
                chain.bloomParameters.values[i] = page->floats[i];
        SetBit(chain.flags, kPostFxDepthOfField | kPostFxVignette | kPostFxFisheye, false);
    }

    // 9. The tone-mapping words.
    frame.toneMapWords[0] = renderer.toneMapWords[0];
    frame.toneMapWords[1] = renderer.toneMapWords[1];

    // 10. The stencil mask.
    const bool depthMask = flags.configurationFlag != 0 && flags.readableDepth != 0;
    // Either blur reaching 0.001 is enough, but the settings, the master option, the absence of a
    // page and a readable depth are all required.
    call.stencilMask = settings.stencilSwitch != 0 && master && flags.pageOverride == 0 &&
                       (settings.worldMotionBlur >= 0.001f || settings.vehicleMotionBlur >= 0.001f) &&
                       depthMask;
    // Comes last so that it overrides the steps above: without a readable depth, depth of field
    // and fisheye stay off whatever asked for them.
    if (!depthMask)
        SetBit(chain.flags, kPostFxDepthOfField | kPostFxFisheye, false);
    return call;
}
