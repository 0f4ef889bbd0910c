/*
 * Builds bloom from the scene colour and measures the scene's luminance on the way. Run shrinks
 * the scene twice, hands the quarter-size result to the exposure chain, thresholds it into the
 * bloom target, shrinks that twice more, then blurs from the smallest level back up, adding each
 * level to the next. The last blur uses the quarter target as scratch, so exposure and threshold
 * must have read it by then. Exposure draws through the caller's immediate context, while bloom
 * uses the programs that Create makes, and Run does nothing until those are ready.
 */
#include "effects/postfx/bloom_passes.h"

#include "effects/effect_run_totals.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "effects/postfx/full_screen_pass.h"
#include "effects/postfx/post_fx_program_sources.h"
#include "effects/postfx/post_fx_renderer.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/render_target_set.h"
#include "render/device/state_blocks.h"
#include "render/device_layer.h"
#include "render/packets/immediate_quad_pass.h"
#include "render/packets/shader_constant_registry.h"

using KoMathVPU::Vector4;

namespace
{
// At 0.999 the formula 1 / (1 - t0) has reached 1000, so the fixed pair takes over without a jump
// and t0 = 1 never divides by zero.
constexpr float kGainCeilingThreshold = 0.999f;
constexpr uint32_t kSourceStage = 0;
constexpr uint32_t kAddStage = 1;

void BindSource(const SamplerState* sampler, const RenderTargetSet& set, uint32_t stage)
{
    SetTextureAndSampler(sampler, set.Texture(0), stage, 0);
}


// The name is looked up on each call; a negative id means it was not found, and the value is
// skipped without stopping the pass.
void SetExposureVector(ImmediateQuadPass& pass, const char* name, const void* data, size_t bytes)
{
    const int32_t id = GetShaderConstantRegistry().Find(name);
    if (id >= 0)
        pass.SetConstant(uint32_t(id), data, bytes);
}

void SetExposureSampler(ImmediateQuadPass& pass, const char* name, const SamplerState* state,
                        const RenderTargetSet& set)
{
    const int32_t id = GetSamplerRegistry().Find(name);
    if (id >= 0)
        pass.SetSampler(uint32_t(id), state, set.Texture(0));
}

// One four-vertex strip over the destination.
// True when the level was drawn.
bool DrawExposureQuad(ImmediateQuadPass& pass, RenderTargetSet& destination, const Material* material,
                      uint8_t technique)
{
    destination.BindFull(false);
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    Vector4 positions[4], texcoords[4];
    for (int i = 0; i < 4; ++i)
    {
        positions[i] = Vector4{corners[i][0], corners[i][1], 0.0f, 1.0f};
        texcoords[i] = Vector4{corners[i][0], corners[i][1], 0.0f, 0.0f};
    }
    return pass.DrawQuad(material, technique, positions, texcoords) >= 0;
}

void SetSampleOffsets(ImmediateQuadPass& pass, const RenderTargetSet& source)
{
    Vector4 offsets[16];
    // The levels are square: the width serves both axes.
    ComputeSampleOffsets4x4(source.width, source.width, offsets);
    SetExposureVector(pass, "g_avSampleOffsets", offsets, sizeof offsets);
}
} // namespace

float BloomThresholdTerm(float p)
{
    return p > 0.0f ? p * p : p;
}

// With this pair, x * gain - bias sends the squared threshold to 0 and leaves 1 at 1. A threshold
// of 0.5 gives t0 = 0.25, gain 1.3333 and bias 0.3333.
BloomGain ComputeBloomGain(float threshold)
{
    const float t0 = BloomThresholdTerm(threshold);
    if (t0 >= kGainCeilingThreshold)
        return {1000.0f, 999.0f};
    const float gain = 1.0f / (1.0f - t0);
    return {gain, gain - 1.0f};
}

// The steps run from -1.5 to 1.5 texels, centred on the sampled point: a width of 4 gives u
// offsets of -0.375, -0.125, 0.125 and 0.375. Neither size may be zero, and offsets must have room
// for 16 entries.
bool ComputeSampleOffsets4x4(uint32_t width, uint32_t height, Vector4* offsets)
{
    if (offsets == nullptr)
        return false;
    const float tu = 1.0f / float(width);
    const float tv = 1.0f / float(height);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            offsets[i * 4 + j] = Vector4{(float(j) - 1.5f) * tu, (float(i) - 1.5f) * tv, 0.0f, 0.0f};
    return true;
}

SamplerStateDescription PostFxLinearClampDescription()
{
    return PostFxSamplerDescription(kAddressClamp, kMipNone);
}

void MeasureExposure(RenderTargetSet* const (&levels)[5], RenderTargetSet* previousAdapted,
                     RenderTargetSet* quarterSource, const ExposureInputs& in)
{
    if (in.drawContext == nullptr || !in.drawContext->Ready() || quarterSource == nullptr)
        return;
    // All levels are checked before the first draw, so one missing level leaves the other targets
    // untouched.
    for (RenderTargetSet* level : levels)
        if (level == nullptr)
            return;
    ImmediateQuadPass& pass = *in.drawContext;
    const Material* material = in.exposureMaterial;

    // L0: the quarter-size scene placed as a full-screen blit.
    SetExposureVector(pass, "gOffsetXYZ", &in.blitOffset, sizeof(Vector4));
    SetExposureVector(pass, "gRightUp", &in.blitRightUp, sizeof(Vector4));
    SetExposureSampler(pass, "DiffuseSampler", in.sampler, *quarterSource);
    bool drawn = DrawExposureQuad(pass, *levels[0], material, kExposureTechniqueDefault);

    // L1 and L2: 4 x 4 averages.
    for (int i = 1; i <= 2; ++i)
    {
        SetSampleOffsets(pass, *levels[i - 1]);
        SetExposureSampler(pass, "DiffuseSampler", in.sampler, *levels[i - 1]);
        // The draw stands before && drawn so that it still runs after an earlier level has failed;
        // the other order would skip it.
        drawn = DrawExposureQuad(pass, *levels[i], material, kExposureTechniqueResampleAvgLum) && drawn;
    }

    // L3: adapted from the previous frame's level 3.
    SetSampleOffsets(pass, *levels[2]);
    SetExposureSampler(pass, "DiffuseSampler", in.sampler, *levels[2]);
    // With no previous level this sampler is not set here, and level 3 is drawn all the same.
    if (previousAdapted != nullptr)
        SetExposureSampler(pass, "PrevResultsSampler", in.sampler, *previousAdapted);
    SetExposureVector(pass, "TonemapCameraConstants", &in.cameraConstants, sizeof(Vector4));
    SetExposureVector(pass, "TonemapExposureConstants", &in.exposureConstants, sizeof(Vector4));
    drawn = DrawExposureQuad(pass, *levels[3], material, kExposureTechniqueResampleFinalPass) && drawn;

    // L4: the tone-map constants.
    SetExposureSampler(pass, "DiffuseSampler", in.sampler, *levels[3]);
    SetExposureVector(pass, "TonemapCameraConstants", &in.cameraConstants, sizeof(Vector4));
    SetExposureVector(pass, "TonemapExposureConstants", &in.exposureConstants, sizeof(Vector4));
    drawn = DrawExposureQuad(pass, *levels[4], material, kExposureTechniqueToneMapConstants) && drawn;
    if (drawn)
        MarkEffectPass(EffectPass::Exposure);
}

bool BloomPasses::Create(CoreAllocator* a)
{
    // Gives back whatever an earlier Create made, through the allocator it was made with, before
    // that pointer is replaced.
    Release();
    allocator = a;
    const uint32_t variant = PostFxPixelVariant();
    bool ok = layout.Create(a);
    // Each step runs only while ok holds, so the first failure skips the rest and the Release
    // below clears the partial set.
    ok = ok && downsampleVertex.Create(BloomDownsampleVertexSource(), false, 0, a);
    ok = ok && downsamplePixel.Create(BloomDownsamplePixelSource(), true, variant, a);
    ok = ok && thresholdVertex.Create(PassThroughVertexSource(), false, 0, a);
    ok = ok && thresholdPixel.Create(BloomThresholdPixelSource(), true, variant, a);
    ok = ok && horizontalVertex.Create(BloomBlurVertexSource(true), false, 0, a);
    ok = ok && horizontalPixel.Create(BloomBlurPixelSource(false), true, variant, a);
    ok = ok && verticalVertex.Create(BloomBlurVertexSource(false), false, 0, a);
    ok = ok && verticalPixel.Create(BloomBlurPixelSource(true), true, variant, a);
    if (!ok)
    {
        Release();
        return false;
    }
    invWidthHeight.Find(downsampleVertex.program, "kInvWidthHeight");
    blurControl.Find(downsamplePixel.program, "kBlurControl");
    threshold.Find(thresholdPixel.program, "kThreshold");
    // Both blur directions name their constant kScale, but in different vertex programs, so each
    // needs its own slot.
    horizontalScale.Find(horizontalVertex.program, "kScale");
    verticalScale.Find(verticalVertex.program, "kScale");
    colorAddWeight.Find(verticalPixel.program, "kColorAddWeight");
    sampler = SamplerState::Initialize(&samplerStorage, PostFxLinearClampDescription());
    return true;
}

void BloomPasses::Release()
{
    if (allocator != nullptr)
    {
        layout.Release(allocator);
        for (PostFxProgram* p : {&downsampleVertex, &downsamplePixel, &thresholdVertex, &thresholdPixel,
                                 &horizontalVertex, &horizontalPixel, &verticalVertex, &verticalPixel})
            p->Release(allocator);
    }
    for (PostFxConstantSlot* s :
         {&invWidthHeight, &blurControl, &threshold, &horizontalScale, &verticalScale, &colorAddWeight})
        *s = PostFxConstantSlot{};
    sampler = nullptr;
}

void BloomPasses::Downsample(RenderTargetSet& destination, const RenderTargetSet& source, float key, float scale,
                             float floor, float cut)
{
    BeginPostFxPass(destination);
    BindPostFxPrograms(downsampleVertex.program, downsamplePixel.program, layout);
    const float w = float(source.width), h = float(source.height);
    // The texel steps come from the source, not the destination, and z spans two texels. A 1280 x
    // 720 source gives 1/1280, 1/720, 1/640 and 1/720.
    invWidthHeight.Upload(Vector4{1.0f / w, 1.0f / h, 2.0f / w, 1.0f / h});
    blurControl.Upload(Vector4{key, scale, floor, cut});
    BindSource(sampler, source, kSourceStage);
    DrawFullScreenTriangle(HalfTexelOf(destination));
}

void BloomPasses::Threshold(RenderTargetSet& destination, const RenderTargetSet& source, float gain, float bias)
{
    BeginPostFxPass(destination);
    BindPostFxPrograms(thresholdVertex.program, thresholdPixel.program, layout);
    threshold.Upload(Vector4{gain, bias, 0.0f, 0.0f});
    BindSource(sampler, source, kSourceStage);
    DrawFullScreenTriangle(HalfTexelOf(destination));
}

// level is both input and output: the horizontal pass reads it into scratch, then the vertical
// pass overwrites it from scratch. The level, the scratch and the lower level must therefore be
// different targets.
void BloomPasses::BlurLevel(RenderTargetSet& level, RenderTargetSet& scratch, const RenderTargetSet* lower,
                            float weight, const Vector4& colour)
{
    BeginPostFxPass(scratch);
    BindPostFxPrograms(horizontalVertex.program, horizontalPixel.program, layout);
    horizontalScale.Upload(Vector4{1.0f / float(scratch.width), 0.0f, 0.0f, 0.0f});
    BindSource(sampler, level, kSourceStage);
    DrawFullScreenTriangle(HalfTexelOf(scratch));

    BeginPostFxPass(level);
    BindPostFxPrograms(verticalVertex.program, verticalPixel.program, layout);
    verticalScale.Upload(Vector4{1.0f / float(scratch.height), 0.0f, 0.0f, 0.0f});
    colorAddWeight.Upload(
        Vector4{colour.x * weight, colour.y * weight, colour.z * weight, lower != nullptr ? 1.0f : 0.0f});
    BindSource(sampler, scratch, kSourceStage);
    // Without a lower level the scratch image fills the second stage, so no earlier texture stays
    // bound there; the 0 in the weight's w goes with this case.
    BindSource(sampler, lower != nullptr ? *lower : scratch, kAddStage);
    DrawFullScreenTriangle(HalfTexelOf(level));
}

void BloomPasses::Run(const PostFxTargetSet& t, RenderTargetSet* sceneColour, const PostFxParameters& p,
                      float luminanceScale, uint32_t previousSlot, uint32_t slot, const ExposureInputs& exposure)
{
    if (!Ready() || sceneColour == nullptr || t.halfTarget == nullptr || t.quarterTarget == nullptr ||
        t.bloomTarget == nullptr)
        return;
    SetDepthStencilStateCached(DepthStencilPresets[0]);
    SetRasterizerStateCached(RasterizerPresets[0]);
    const float* P = p.values;
    const float inverseScale = 1.0f / luminanceScale;
    Downsample(*t.halfTarget, *sceneColour, 1.0f / P[8], inverseScale, P[3], 0.0f);
    Downsample(*t.quarterTarget, *t.halfTarget, 1.0f / P[8], inverseScale, P[3], 0.0f);

    // A slot out of range skips the exposure chain only; the bloom still runs.
    if (slot < kLuminanceSlots)
    {
        RenderTargetSet* const levels[5] = {t.luminance[0][slot], t.luminance[1][slot], t.luminance[2][slot],
                                            t.luminance[3][slot], t.luminance[4][slot]};
        // The previous slot must differ from the current one, since level 3 is read from one and
        // written to the other. Out of range, it means there is no history.
        RenderTargetSet* previous = previousSlot < kLuminanceSlots ? t.luminance[3][previousSlot] : nullptr;
        // A copy, so that filling in the default sampler leaves the caller's inputs unchanged.
        ExposureInputs in = exposure;
        if (in.sampler == nullptr)
            in.sampler = sampler;
        MeasureExposure(levels, previous, t.quarterTarget, in);
    }

    const BloomGain g = ComputeBloomGain(P[4]);
    Threshold(*t.bloomTarget, *t.quarterTarget, g.gain, g.bias);
    // Returning here leaves the thresholded but unblurred image in bloomTarget, and the bloom pass
    // is not marked.
    if (t.level1Target == nullptr || t.level2Target == nullptr || t.level1Scratch == nullptr ||
        t.level2Scratch == nullptr)
        return;
    // The bloom target was made with this gain and bias, so the next threshold is carried into the
    // same scale. With P[4] = 0.5 and P[5] = 0.75 the cut is 1.3333 * 0.5625 - 0.3333 = 0.4167.
    Downsample(*t.level1Target, *t.bloomTarget, 1.0f, inverseScale, 0.0f,
               g.gain * BloomThresholdTerm(P[5]) - g.bias);
    Downsample(*t.level2Target, *t.level1Target, 1.0f, inverseScale, 0.0f,
               g.gain * BloomThresholdTerm(P[6]) - g.bias);
    const Vector4 colour{P[0], P[1], P[2], 0.0f};
    // Smallest level first: each blurred level must be finished before the next larger one adds
    // it.
    BlurLevel(*t.level2Target, *t.level2Scratch, nullptr, P[11], colour);
    BlurLevel(*t.level1Target, *t.level1Scratch, t.level2Target, P[10], colour);
    BlurLevel(*t.bloomTarget, *t.quarterTarget, t.level1Target, P[9], colour);
    MarkEffectPass(EffectPass::Bloom);
}
