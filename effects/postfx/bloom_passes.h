#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "effects/postfx/post_fx_pass_support.h"
#include "render/device/render_states.h"
#include "ui/runtime/page_post_fx_block.h"

class CoreAllocator;
class ImmediateQuadPass;
struct KoRaster;
struct Material;
struct PostFxTargetSet;
struct RenderTargetSet;

// Bloom and exposure: the scene reduced to a quarter with a luminance mask in alpha, the scene's
// luminance measured through five levels for the next frames' exposure, and a three-level bloom
// blurred and added back up into the quarter-size bloom target.

// The separable blur's weights for offsets 0, 1, 2, 3 and 4 texels (sigma 2; they sum to 1).
inline constexpr float kBloomBlurWeights[5] = {0.2041637f, 0.180173814f, 0.12383154f, 0.0662822425f,
                                               0.0276305508f};

// A threshold parameter as the chain uses it: squared when positive, else as it is.
float BloomThresholdTerm(float p);
// gain = 1/(1 - t0) and bias = gain - 1, or 1000 and 999 once t0 reaches 0.999.
struct BloomGain
{
    float gain;
    float bias;
};
BloomGain ComputeBloomGain(float threshold);

// Offsets of a 4 x 4 box around a texel: ((j - 1.5)/width, (i - 1.5)/height, 0, 0) for row i,
// column j. False for a null output.
bool ComputeSampleOffsets4x4(uint32_t width, uint32_t height, KoMathVPU::Vector4* offsets);

// What the exposure passes draw with besides the targets: the graphics module's immediate-drawing
// context, the exposure-meter material, the full-screen blit placement and the two exposure
// vectors of the environment.
struct ExposureInputs
{
    ImmediateQuadPass* drawContext = nullptr;
    const Material* exposureMaterial = nullptr;
    KoMathVPU::Vector4 blitOffset{};
    KoMathVPU::Vector4 blitRightUp{};
    KoMathVPU::Vector4 cameraConstants{};
    KoMathVPU::Vector4 exposureConstants{};
    // The sampler state the levels are read through (the chain's own when Run is given none).
    const SamplerState* sampler = nullptr;
};

// The graphics module's techniques of the luminance chain.
constexpr uint8_t kExposureTechniqueDefault = 0;
constexpr uint8_t kExposureTechniqueResampleAvgLum = 39;
constexpr uint8_t kExposureTechniqueResampleFinalPass = 40;
constexpr uint8_t kExposureTechniqueToneMapConstants = 41;

// L0 from the quarter source, L1 and L2 averaged down, L3 the adapted level (with the previous
// frame's level 3) and L4 the tone-map constants. A level or a context that is missing stops the
// chain there.
void MeasureExposure(RenderTargetSet* const (&levels)[5], RenderTargetSet* previousAdapted,
                     RenderTargetSet* quarterSource, const ExposureInputs& inputs);

struct BloomPasses
{
    CoreAllocator* allocator = nullptr;
    PostFxVertexLayout layout;
    PostFxProgram downsampleVertex, downsamplePixel;
    PostFxProgram thresholdVertex, thresholdPixel;
    PostFxProgram horizontalVertex, horizontalPixel;
    PostFxProgram verticalVertex, verticalPixel;
    PostFxConstantSlot invWidthHeight, blurControl, threshold, horizontalScale, verticalScale, colorAddWeight;
    // Bilinear and clamped at the edges: every source of the chain is read through it.
    SamplerState samplerStorage{};
    SamplerState* sampler = nullptr;

    // The layout, the four pairs (pixel programs in the device's variant) and the six constants.
    // False, with everything given back, when a program or the layout cannot be made.
    bool Create(CoreAllocator* allocator);
    // Gives back the layout and the eight programs; safe on a chain never made.
    void Release();
    bool Ready() const { return layout.layout != nullptr && verticalPixel.program != nullptr; }

    // The eleven steps of the chain; a target that is missing skips the passes that need it.
    void Run(const PostFxTargetSet& targets, RenderTargetSet* sceneColour, const PostFxParameters& parameters,
             float luminanceScale, uint32_t previousSlot, uint32_t slot, const ExposureInputs& exposure);
    void Downsample(RenderTargetSet& destination, const RenderTargetSet& source, float key, float scale, float floor,
                    float cut);
    void Threshold(RenderTargetSet& destination, const RenderTargetSet& source, float gain, float bias);
    // Blurs `level` through `scratch` and adds `lower` (null: nothing added).
    void BlurLevel(RenderTargetSet& level, RenderTargetSet& scratch, const RenderTargetSet* lower, float weight,
                   const KoMathVPU::Vector4& colour);
};

// The chain's sampler: clamp on all axes, linear magnification and minification, no mips.
SamplerStateDescription PostFxLinearClampDescription();
