#pragma once
#include <cstdint>

#include "core/jobs/job_batch.h"
#include "core/math/vector.h"
#include "effects/postfx/post_fx_blocks.h"
#include "effects/postfx/tint_blend.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"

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

// What the effect chains were last asked to do: kept until the bloom and depth-of-field passes
// draw for themselves.
struct PostFxChainRecord
{
    uint32_t runs = 0;
    uint8_t bloom = 0;
    uint8_t depthOfField = 0;
    uint8_t bloomCleared = 0;
    const RenderTargetSet* sceneColour = nullptr;
    float luminanceScale = 0.0f;
    uint32_t previousSlot = 0;
    uint32_t slot = 0;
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
};

// The post-processing object the graphics module holds: five tint volumes blended from colour
// cubes by a job each frame, the per-frame blocks the graphics module writes, and the chain that
// turns the lit scene into the final picture.
struct PostFxRenderer
{
    void* resourceAllocator = nullptr;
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
    DepthOfFieldBlock depthOfField{};
    PostFxLensParameters lens{};
    KoMathVPU::Vector4 motionBlur[4] = {};
    HeatHazeBlock heatHaze{};
    SecondFocusBlock depthTerms{};

    PostFxChainRecord lastChain;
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
    bool Initialise(void* allocator);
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
                void* drawContext);
    // Bloom (or the bloom clear), then depth of field.
    void RunEffectChains(const PostFxTargetSet& targets, RenderTargetSet* sceneColour, float luminanceScale,
                         void* drawContext, uint32_t previousSlot, uint32_t slot);
    void Composite(const PostFxCompositeInputs& inputs);
};

// Binds the whole target and clears its colour to (0, 0, 0, 1).
void ClearBloomTarget(RenderTargetSet* bloomTarget);

// The tint sampler: clamped on all three axes, linear filtering, point mips, one level.
SamplerStateDescription TintSamplerDescription();
