#pragma once
#include <cstdint>

#include "core/jobs/job_batch.h"
#include "core/math/vector.h"
#include "effects/postfx/bloom_passes.h"
#include "effects/postfx/depth_of_field_passes.h"
#include "effects/postfx/motion_blur_state.h"
#include "effects/postfx/post_fx_blocks.h"
#include "effects/postfx/post_fx_shader_pair.h"
#include "effects/postfx/tint_blend.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"

class CoreAllocator;
class ImmediateQuadPass;
struct RenderTargetSet;

namespace Ot::Jobs
{
class JobManager;
}

// Effect flag bits the graphics module writes every frame.
enum PostFxFlag : uint32_t
{
    kPostFxDepthOfField = 1u << 0,
    kPostFxBloom = 1u << 1,
    kPostFxVignette = 1u << 2,
    kPostFxTintBlend = 1u << 3,
    kPostFxFisheye = 1u << 4,
};

constexpr uint32_t kLuminanceLevels = 5;
constexpr uint32_t kLuminanceSlots = 5;

// The render target sets the chain draws through; the graphics module allocates them. Any may be
// missing, and a pass without its target is skipped.
struct PostFxTargetSet
{
    RenderTargetSet* depth = nullptr;
    RenderTargetSet* bloomTarget = nullptr;
    RenderTargetSet* halfTarget = nullptr;
    RenderTargetSet* dofTargetA = nullptr;
    RenderTargetSet* dofTargetB = nullptr;
    RenderTargetSet* quarterTarget = nullptr;
    RenderTargetSet* luminance[kLuminanceLevels][kLuminanceSlots] = {};
    RenderTargetSet* level1Target = nullptr;
    RenderTargetSet* level1Scratch = nullptr;
    RenderTargetSet* level2Target = nullptr;
    RenderTargetSet* level2Scratch = nullptr;
    RenderTargetSet* sceneDepthTexture = nullptr;
};

// The composite's inputs, as Render worked them out.
struct PostFxCompositeInputs
{
    const KoRaster* source = nullptr;
    const RenderTargetSet* output = nullptr;
    KoMathVPU::Vector4 halfTexel{};
    float brightness = 0.0f;
    float contrast = 1.0f;
    uint8_t depthOfField = 0;
    uint8_t vignette = 0;
    uint8_t colourCube = 0;
    uint8_t fisheye = 0;
    uint8_t motionBlur = 0;
    float motionBlurMin = 0.0f;
    float motionBlurMax = 0.0f;
    const KoRaster* tintVolume = nullptr;
    const SamplerState* tintSampler = nullptr;
    const KoRaster* bloomRaster = nullptr;
    const KoRaster* dofRaster = nullptr;
    const KoRaster* depthRaster = nullptr;
};

// The composite's permutations: colour cube + 2 depth of field + 4 blur with heat haze or 8 blur
// without.
constexpr uint32_t kCompositePermutations = 12;
uint32_t CompositePermutation(bool colourCube, bool depthOfField, bool motionBlur, uint32_t motionBlurMode);

// The highlight headroom while the UI page does not supply its own post-processing.
constexpr float kCompositeHeadroom = 1.1111112f;

// The noise texture: 32 x 32, four bytes a texel.
constexpr uint32_t kNoiseEdge = 32;
constexpr uint64_t kNoiseSeed = 16814218166098332568ull;
// Each byte is the low 8 bits of the high word of the generator's state before it steps.
void FillCompositeNoise(uint8_t (&bytes)[kNoiseEdge * kNoiseEdge * 4]);

// The composite's 8 vertex and 12 pixel vectors, in the order of the pairs' name tables.
struct CompositeConstants
{
    KoMathVPU::Vector4 vertex[kPostFxVertexConstants];
    KoMathVPU::Vector4 pixel[kPostFxPixelConstants];
};
struct CompositeConstantInputs
{
    const PostFxLensParameters* lens;
    const DepthOfFieldBlock* depthOfField;
    const KoMathVPU::Vector4* blurRows; // X, Y, Z, W
    const HeatHazeBlock* heatHaze;
    const SecondFocusBlock* depthTerms;
    float hazePhase;
    float motionBlurMin, motionBlurMax;
    float brightness, contrast;
    bool vignette, fisheye;
    bool pagePostFx;
    float sourceWidth, sourceHeight;
};
CompositeConstants BuildCompositeConstants(const CompositeConstantInputs& in);
// The phase after one step: wrapped once into [0, 1) when it reaches 1.
float AdvanceHazePhase(float phase, float step);

// The post-processing object the graphics module holds: five tint volumes blended from colour
// cubes by a job each frame, the per-frame blocks the graphics module writes, and the chain that
// turns the lit scene into the final picture.
struct PostFxRenderer
{
    CoreAllocator* resourceAllocator = nullptr;
    uint32_t enabled = 0;
    uint32_t flags = 0;

    KoRaster* tintVolumes[kTintVolumes] = {};
    SamplerState* tintSampler = nullptr;
    LockedLevel tintLock{};
    TintBlendParameters tintParameters{};
    const ColourCubeHeader* tintSources[kTintSources] = {};
    float tintWeights[kTintSources] = {};
    uint8_t tintJobPending = 0;
    uint32_t tintSourceCount = 0;
    uint32_t currentTint = 0;
    Ot::Jobs::JobBatch tintJob;
    // The job manager the blend is queued on; null: the main one.
    Ot::Jobs::JobManager* jobs = nullptr;

    PostFxParameters bloomParameters{};
    BloomPasses bloomPasses;
    DepthOfFieldBlock depthOfField{};
    DepthOfFieldPasses depthOfFieldPasses;
    PostFxLensParameters lens{};
    MotionBlurState motionBlur{};
    // The reprojection rows as the frame scaled them for this frame's composite.
    KoMathVPU::Vector4 motionBlurRows[4] = {};
    HeatHazeBlock heatHaze{};
    SecondFocusBlock depthTerms{};
    // Set by the graphics module while the UI page supplies its own post-processing.
    uint8_t pagePostFx = 0;
    // What the exposure passes draw with; the graphics module fills it before Render.
    ExposureInputs exposure{};

    // The composite's resources.
    PostFxShaderPair compositePairs[kCompositePermutations];
    PostFxVertexLayout compositeLayout;
    BlendState compositeBlendStorage{};
    DepthStencilState compositeDepthStorage{};
    BlendState* compositeBlend = nullptr;
    DepthStencilState* compositeDepthStencil = nullptr;
    SamplerState sourceSamplerStorage{}, effectSamplerStorage{}, noiseSamplerStorage{};
    SamplerState* sourceSampler = nullptr;
    SamplerState* effectSampler = nullptr;
    SamplerState* noiseSampler = nullptr;
    KoRaster noiseStorage{};
    KoRaster* noiseTexture = nullptr;
    float hazePhase = 0.0f;

    // The inputs of the last composite, as Render worked them out.
    PostFxCompositeInputs lastComposite;
    uint32_t composites = 0;

    // The records behind the pointers above.
    KoRaster volumeStorage[kTintVolumes] = {};
    SamplerState samplerStorage{};

    PostFxRenderer() { Construct(); }
    PostFxRenderer(const PostFxRenderer&) = delete;
    PostFxRenderer& operator=(const PostFxRenderer&) = delete;

    // Everything zero, the depth-of-field block's matrix identity with d1 = 10000, d2 = 100, and
    // the tint batch constructed.
    void Construct();
    // Makes the tint volumes, their sampler and the job, then the other effects' defaults.
    // False, with the object left disabled, when a volume cannot be made.
    bool Initialise(CoreAllocator* allocator);
    // Gives the volumes back, and the sub-objects that exist; a pending blend is finished first.
    void Release();

    // Locks the next tint volume and queues the blend over the chosen colour cubes.
    void StartTintBlend();
    // Waits for a pending blend and unlocks its volume.
    void FinishTintBlend();
    // The volume the composite binds: the one written last.
    KoRaster* CurrentTintVolume() const { return tintVolumes[currentTint]; }

    // The frame's post-processing: finishes the tint, sets the default states, runs the effect
    // chains, binds the output and composites. Only the tint is finished while not initialised.
    void Render(const PostFxTargetSet& targets, RenderTargetSet* sceneColour, RenderTargetSet* output,
                uint32_t previousSlot, uint32_t slot, bool motionBlurOn, float motionBlurMin, float motionBlurMax,
                float brightness, float contrast, float luminanceScale, const KoRaster* overrideSource,
                ImmediateQuadPass* drawContext);
    // Bloom (or the bloom clear), then depth of field.
    void RunEffectChains(const PostFxTargetSet& targets, RenderTargetSet* sceneColour, float luminanceScale,
                         ImmediateQuadPass* drawContext, uint32_t previousSlot, uint32_t slot);
    // Draws the final picture into the bound output.
    void Composite(const PostFxCompositeInputs& inputs);

    // The 12 pairs, the layout, the states, the samplers and the noise texture; false when one
    // cannot be made (what was made is kept for the release).
    bool CreateCompositeResources(CoreAllocator* allocator);
    void ReleaseCompositeResources(CoreAllocator* allocator);
    bool CreateNoiseTexture();
};

// Binds the whole target and clears its colour to (0, 0, 0, 1).
void ClearBloomTarget(RenderTargetSet* bloomTarget);

// The tint sampler: clamped on all three axes, linear filtering, point mips, one level.
SamplerStateDescription TintSamplerDescription();
