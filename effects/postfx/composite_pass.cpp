// The composite: the last full-screen pass of the post-processing chain, one of 12 program pairs
// chosen by which effects are on.
#include <cmath>
#include <cstring>

#include "core/math/lcg.h"
#include "core/memory/allocator.h"
#include "effects/effect_run_totals.h"
#include "effects/postfx/full_screen_pass.h"
#include "effects/postfx/post_fx_program_sources.h"
#include "effects/postfx/post_fx_renderer.h"
#include "render/device/embedded_programs.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/render_target_set.h"
#include "render/device/state_blocks.h"
#include "render/device_layer.h"

using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t kArgb = 21;
constexpr uint32_t kLockWrite = 0;
constexpr float kMotionBlurFloor = 1.0f / 256.0f;

enum CompositeStage : uint32_t
{
    kStageSource = 0,
    kStageBloom = 1,
    kStageDof = 2,
    kStageTint = 3,
    kStageDepth = 4,
    kStageNoise = 5,
};

// Reads the lens parameters as one run of floats from vignette[0].x, four to a vector, so index 5
// is the y of the second vector. The fields must stay contiguous and in order, since
// BuildCompositeConstants reads up to index 19.
const float& LensAt(const PostFxLensParameters& lens, uint32_t i)
{
    return (&lens.vignette[0].x)[i];
}

float Max(float a, float b)
{
    return a > b ? a : b;
}
} // namespace

// Numbers the program pairs from 0 to 11: 0 to 3 for cube and depth of field, plus 4 or 8 for one
// of the two motion blur kinds. Cube with heat-haze blur is 1 + 4 = 5. The mode is ignored while
// motion blur is off.
uint32_t CompositePermutation(bool colourCube, bool depthOfField, bool motionBlur, uint32_t motionBlurMode)
{
    return (colourCube ? 1u : 0u) + (depthOfField ? 2u : 0u) +
           (motionBlur ? (motionBlurMode == kMotionBlurWithHeatHaze ? 4u : 8u) : 0u);
}

// Wraps by a single subtraction, so the phase stays between 0 and 1 only for steps in that range:
// 0.9 + 0.3 becomes 0.2.
float AdvanceHazePhase(float phase, float step)
{
    phase += step;
    if (phase >= 1.0f)
        phase -= 1.0f;
    return phase;
}

void FillCompositeNoise(uint8_t (&bytes)[kNoiseEdge * kNoiseEdge * 4])
{
    uint64_t state = kNoiseSeed;
    for (uint8_t& b : bytes)
    {
        // The byte is taken before the state advances, so the first one comes from the seed
        // itself. It uses bits 32 to 39, as the lowest bits of such a generator repeat after short
        // cycles.
        b = uint8_t(state >> 32);
        state = state * kLcg64Multiplier + kLcg64Increment;
    }
}

// The pointers in the inputs must all be set, even for effects that are off: they are read
// regardless, and the flags only swap in fixed values.
CompositeConstants BuildCompositeConstants(const CompositeConstantInputs& in)
{
    CompositeConstants out{};
    const PostFxLensParameters& lens = *in.lens;
    auto L = [&](uint32_t i) { return LensAt(lens, i); };
    const float c = in.contrast, b = in.brightness;
    // Rises steeply with the first lens value: 0 gives about 0.0076, 0.5 about 5, and 1 gives 500.
    const float k = 500.0f * std::pow(0.5f * L(0) + 0.5f, 16.0f);
    Vector4* v = out.vertex;
    Vector4* p = out.pixel;
    // Vertex: centre and scale, angle, blur rows X, Y, W, haze offset and scale, haze layer, size.
    v[0] = in.vignette ? Vector4{L(12), L(13), (k + 1.0f) * L(14), (k + 1.0f) * L(15)} : Vector4{1, 1, 1, 1};
    v[1] = in.vignette ? Vector4{L(1), 0, 0, 0} : Vector4{};
    v[2] = in.blurRows[0];
    v[3] = in.blurRows[1];
    // Holds blur row 3, because row 2 goes to the pixel side in p[7]; the spare w lanes of the two
    // carry the two depth terms.
    v[4] = Vector4{in.blurRows[3].x, in.blurRows[3].y, in.blurRows[3].z, in.depthTerms->constant.y};
    const float* haze = in.heatHaze->values;
    v[5] = Vector4{haze[2], haze[2], 0.0f, in.hazePhase};
    v[6] = Vector4{haze[5], haze[4], 0.0f, 0.0f};
    v[7] = Vector4{in.sourceWidth, in.sourceHeight, 0.0f, 0.0f};
    // Pixel: slots 0 to 2 are never declared and stay zero.
    p[3] = in.vignette ? Vector4{L(4) * c, L(5) * c, L(6) * c, k + 1.0f} : Vector4{c, c, c, 1.0f};
    // Holds the difference to the second colour, so p[3] + p[4] is L(8) to L(10) times the
    // contrast, with w going from k + 1 to 1. Zero without the vignette, which leaves p[3] alone.
    p[4] = in.vignette ? Vector4{(L(8) - L(4)) * c, (L(9) - L(5)) * c, (L(10) - L(6)) * c, -k} : Vector4{};
    p[5] = in.fisheye ? Vector4{L(16) * 0.5f, L(17) * 0.5f, L(18), L(19)} : Vector4{0.0f, 0.5f, 0.0f, 0.0f};
    // Both limits are lifted to at least 1/256 before the range is taken: a minimum of 0 and a
    // maximum of 0.5 give lo = 0.00390625 and hi - lo = 0.49609375.
    const float lo = Max(in.motionBlurMin, kMotionBlurFloor);
    const float hi = Max(in.motionBlurMax, kMotionBlurFloor);
    p[6] = Vector4{hi - lo, lo, -(hi - lo), -lo};
    p[7] = Vector4{in.blurRows[2].x, in.blurRows[2].y, in.blurRows[2].z, in.depthTerms->constant.x};
    const float headroom = in.pagePostFx ? 1.0f : kCompositeHeadroom;
    // A scale and an offset: at contrast 1 and brightness 0 they are 0.9375 and 0.03125, which
    // take 0 to 0.03125 and 1 to 0.96875.
    p[8] = Vector4{c * 0.9375f, b + 0.5f - c * 0.5f + 0.03125f, headroom, 0.0f};
    p[9] = Vector4{in.depthOfField->constant.x, in.depthOfField->constant.y, 0.0f, 0.0f};
    p[10] = in.heatHaze->depthCoefficients;
    p[11] = v[7];
    return out;
}

bool PostFxRenderer::CreateNoiseTexture()
{
    if (noiseStorage.texture)
        noiseStorage.Release();
    // Stays null until the texture is filled and unlocked, so a failure on the way leaves no
    // half-made noise to bind.
    noiseTexture = nullptr;
    if (KoRaster::Initialize(&noiseStorage,
                             RasterCreationDesc{kRasterFlat, 0, kNoiseEdge, kNoiseEdge, 0, 1, 1, 1, kArgb}) == nullptr ||
        !noiseStorage.texture)
        return false;
    uint8_t bytes[kNoiseEdge * kNoiseEdge * 4];
    FillCompositeNoise(bytes);
    LockedLevel locked{};
    if (!noiseStorage.Lock(kLockWrite, 0, 0, &locked) || locked.data == nullptr)
    {
        noiseStorage.Release();
        return false;
    }
    // Copied row by row because the locked rows may lie further apart than kNoiseEdge * 4 bytes.
    for (uint32_t y = 0; y < kNoiseEdge; ++y)
        std::memcpy(locked.data + size_t(y) * locked.rowPitch, bytes + y * kNoiseEdge * 4, kNoiseEdge * 4);
    noiseStorage.Unlock(locked);
    noiseTexture = &noiseStorage;
    return true;
}

bool PostFxRenderer::CreateCompositeResources(CoreAllocator* allocator)
{
    const uint32_t variant = PostFxPixelVariant();
    // i is the number that CompositePermutation returns, so the sources must follow the same
    // numbering. On failure the pairs already made stay held until ReleaseCompositeResources runs.
    for (uint32_t i = 0; i < kCompositePermutations; ++i)
    {
        const std::vector<uint32_t> vt = BuildEmbeddedProgram(CompositeVertexSource(i).c_str(), 0);
        const std::vector<uint32_t> pt = BuildEmbeddedProgram(CompositePixelSource(i, variant).c_str(), variant);
        // The program sources point into vt and pt, which must live until Create returns; the
        // sizes are in bytes, four to a word.
        const ShaderProgramSource vs{vt.data(), nullptr, 0u, uint32_t(vt.size() * 4)};
        const ShaderProgramSource ps{pt.data(), nullptr, 1u, uint32_t(pt.size() * 4)};
        if (vt.empty() || pt.empty() || !compositePairs[i].Create(vs, ps, allocator))
            return false;
    }
    if (!compositeLayout.Create(allocator))
        return false;
    BlendStateDescription blend{};
    blend.writeMasks[0] = blend.writeMasks[1] = blend.writeMasks[2] = blend.writeMasks[3] = 15;
    blend.alphaFunction = 8;
    blend.blendFactor = 0xFFFFFFFFu;
    compositeBlend = BlendState::Initialize(&compositeBlendStorage, blend);
    DepthStencilStateDescription depth{};
    depth.words[0] = 8;
    depth.words[1] = depth.words[2] = depth.words[3] = 1;
    depth.words[4] = 8;
    depth.words[5] = depth.words[6] = depth.words[7] = 1;
    depth.words[8] = 8;
    depth.words[10] = depth.words[11] = 0xFFFFFFFFu;
    compositeDepthStencil = DepthStencilState::Initialize(&compositeDepthStorage, depth);
    // Border for the warped scene, clamp for the effect images, wrap with mips for the noise.
    sourceSampler = SamplerState::Initialize(&sourceSamplerStorage, PostFxSamplerDescription(kAddressBorder, kMipNone));
    effectSampler = SamplerState::Initialize(&effectSamplerStorage, PostFxSamplerDescription(kAddressClamp, kMipNone));
    noiseSampler = SamplerState::Initialize(&noiseSamplerStorage, PostFxSamplerDescription(kAddressWrap, kMipLinear));
    return CreateNoiseTexture();
}

void PostFxRenderer::ReleaseCompositeResources(CoreAllocator* allocator)
{
    for (PostFxShaderPair& pair : compositePairs)
        pair.Release(allocator);
    compositeLayout.Release(allocator);
    if (noiseStorage.texture)
        noiseStorage.Release();
    noiseTexture = nullptr;
    compositeBlend = nullptr;
    compositeDepthStencil = nullptr;
    sourceSampler = effectSampler = noiseSampler = nullptr;
}

void PostFxRenderer::Composite(const PostFxCompositeInputs& in)
{
    lastComposite = in;
    ++composites;
    const uint32_t permutation =
        CompositePermutation(in.colourCube != 0, in.depthOfField != 0, in.motionBlur != 0, motionBlur.mode);
    // Advances before the early return, so the haze keeps moving on frames where nothing is drawn.
    hazePhase = AdvanceHazePhase(hazePhase, heatHaze.values[7]);
    const PostFxShaderPair& pair = compositePairs[permutation];
    if (pair.vertex == nullptr || pair.pixel == nullptr || in.source == nullptr)
        return;

    CompositeConstantInputs c{};
    c.lens = &lens;
    c.depthOfField = &depthOfField;
    c.blurRows = motionBlurRows;
    c.heatHaze = &heatHaze;
    c.depthTerms = &depthTerms;
    c.hazePhase = hazePhase;
    c.motionBlurMin = in.motionBlurMin;
    c.motionBlurMax = in.motionBlurMax;
    c.brightness = in.brightness;
    c.contrast = in.contrast;
    c.vignette = in.vignette != 0;
    c.fisheye = in.fisheye != 0;
    c.pagePostFx = pagePostFx != 0;
    c.sourceWidth = float(in.source->width);
    c.sourceHeight = float(in.source->height);
    const CompositeConstants k = BuildCompositeConstants(c);
    pair.Apply(k.vertex, k.pixel);
    SetBlendStateCached(compositeBlend);
    SetDepthStencilStateCached(compositeDepthStencil);
    SetTextureAndSampler(sourceSampler, in.source, kStageSource, 0);
    SetTextureAndSampler(effectSampler, in.bloomRaster, kStageBloom, 0);
    SetTextureAndSampler(effectSampler, in.dofRaster, kStageDof, 0);
    SetTextureAndSampler(in.tintSampler, in.tintVolume, kStageTint, 0);
    // Without a depth image the stage is cleared, so that it does not keep a texture from an
    // earlier pass.
    if (in.depthRaster != nullptr)
        SetTextureAndSampler(effectSampler, in.depthRaster, kStageDepth, 0);
    else
        BindTexture(nullptr, kStageDepth);
    SetTextureAndSampler(noiseSampler, noiseTexture, kStageNoise, 0);
    SetVertexDescriptorCached(compositeLayout.layout);
    // The camera's motion blur ran in the frame's picture: its 16-tap or its heat-haze programs.
    if (DrawFullScreenTriangle(in.halfTexel) >= 0 && in.motionBlur != 0)
    {
        // Reached only when the draw succeeded, so a failed composite does not count as motion
        // blur.
        MarkEffectPass(EffectPass::MotionBlur);
        // Mode 0 took the heat-haze programs; the haze shimmers where it has a noise scale and
        // depth terms that reach somewhere.
        const Vector4& reach = heatHaze.depthCoefficients;
        if (motionBlur.mode == 0 && heatHaze.values[2] != 0.0f && (reach.x != 0.0f || reach.y != 0.0f))
            MarkEffectPass(EffectPass::HeatHaze);
    }
}
