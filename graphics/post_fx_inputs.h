#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "effects/postfx/post_fx_renderer.h"
#include "graphics/device_binding.h"

// What the frame hands the post-processing chain: the effect flag word, the motion-blur rows of
// the composite, the colour-table tint entries, the focus blocks, the vignette and fisheye
// vectors, the depth-of-field values, the colour-cube inputs, a still image and the stencil mask.

constexpr uint32_t kPostFxFloats = 13;
constexpr uint32_t kTintEntries = 7;

// A colour table for the tint blend; one without data counts as missing.
struct TintTable
{
    const void* data;
};

// The post-processing settings the inputs read.
struct PostFxSettings
{
    float worldMotionBlur = 0.0f;
    float vehicleMotionBlur = 0.0f;
    uint8_t stencilSwitch = 0;
    uint8_t divisorFlags[2] = {};
    uint8_t frameParameterRequest = 0;
    uint8_t tintRequest = 0;
    uint8_t tintOverride = 0;
    float tintOverrideWeights[4] = {};
    uint8_t vignetteSwitch = 0;
    float vignetteValues[14] = {}; // the second an angle in degrees
    uint8_t fisheyeSwitch = 0;
    float fisheyeValues[4] = {};
    uint8_t depthOfFieldSwitches[2] = {};
    float depthOfFieldAmount = 0.0f;
    float depthOfFieldFocus = 0.0f;
    float depthOfFieldFocalLength = 0.0f;
    float colourValues[2] = {};
};

// The frame's render parameters, as far as the inputs read them.
struct PostFxFrameParams
{
    const TintTable* defaultTintTable = nullptr;
    const TintTable* tintTables[6] = {}; // entries 1 to 6
    float tintWeights[6] = {};
    uint8_t divisorFlag = 0;
    float fadeReference = 1.0f;
    float floats[kPostFxFloats] = {};
    KoMathVPU::Vector4 vignette[4] = {};
    KoMathVPU::Vector4 fisheye{};
    float depthOfFieldAmount = 0.0f;
    float depthOfFieldFocus = 0.0f;
    float depthOfFieldFocalLength = 0.0f;
    // Focus distance, aperture, a further value, focal length, three further values, a rate.
    float focus1[8] = {};
    // Focus distance, aperture, focal length.
    float focus2[3] = {};
    // The blended heat-haze values: [0] the distance of its full strength, [1] its strength, [2]
    // the noise scale, [3] the distance it starts at, [4] the ramp offset, [5] the ramp scale, [7]
    // the phase's speed a second.
    float haze[8] = {};
};

// The frame's flags the inputs depend on.
struct PostFxFrameFlags
{
    uint8_t masterOption = 1;
    uint8_t sceneView = 1;
    uint8_t pageOverride = 0;
    // The game configuration's flag of the stencil mask, and a readable depth texture.
    uint8_t configurationFlag = 0;
    uint8_t readableDepth = 0;
};

// What a UI page with post-processing supplies.
struct PostFxPage
{
    const TintTable* tintTable = nullptr;
    float tintWeight = 0.0f;
    uint8_t hasFloats = 0;
    float floats[kPostFxFloats] = {};
};

struct StillImageReference
{
    const uint8_t* resource = nullptr;
    uint32_t offset = 0;
};

// The inputs the renderer's neighbour passes keep.
struct PostFxRendererInputs
{
    float fadeValue = 0.0f;
    KoMathVPU::Vector4 environmentDirection{};
    KoMathVPU::Vector4 environmentAxis{};
    float colourCubePair[2] = {};
    uint32_t toneMapWords[2] = {};
};


// The graphics module's own values the chain inputs keep between frames: the depth-of-field
// terms of the composite, the still image and the tone-mapping words.
struct PostFxFrameValues
{
    float depthOfFieldAmount = 0.0f;
    float depthOfFieldFocus = 0.0f;
    float depthOfFieldFocalLength = 0.0f;
    KoMathVPU::Vector4 depthOfFieldConstant{};
    KoMathVPU::Matrix44 depthOfFieldProjection{};
    StillImageReference stillImage;
    uint32_t toneMapWords[2] = {};
};

// The heat haze's strength is gone at this camera speed (miles per hour).
constexpr float kHeatHazeFadeSpeed = 100.0f;
// The haze's depth terms (x, y, 0, 0) of h = saturate(x d + y) for the depth buffer's d under the
// projection: 0 at the start distance, the strength at the full distance (metres ahead), and on
// to the far plane; all 0 without strength, with distances out of order or an affine projection.
KoMathVPU::Vector4 HeatHazeDepthCoefficients(float strength, float startDistance, float fullDistance,
                                             const KoMathVPU::Matrix44& projection);
// The composite's heat-haze block from the frame's eight blended haze values: [0] the distance
// at which the haze has its strength, [1] the strength, [2] the noise scale, [3] the distance at
// which it starts, [4] and [5] the layer ramp's offset and scale, [7] the phase speed a second.
void FillHeatHaze(HeatHazeBlock& out, const float haze[8], float cameraSpeed, float frameTimeStep,
                  const KoMathVPU::Matrix44& projection);

// Frame start: the motion-blur state's four reprojection rows (scaled by world blur x 0.5 / 16 with a divisor flag,
// else / 3; zero unless the stencil switch, the master option and the configuration flag are on
// and no page overrides), and the main camera's projection into the focus and depth blocks.
void ComputeMotionBlurRows(PostFxRenderer& chain, PostFxFrameValues& frame, const PostFxSettings& settings, const PostFxFrameParams& params,
                           const PostFxFrameFlags& flags, const KoMathVPU::Matrix44& projection);

// The seven tint entries and bit 3; weights of entries 1 to 6 above a sum of 1 are scaled to it
// and entry 0 takes what is left. Then the blend is started.
void BuildTintEntries(PostFxRenderer& chain, const PostFxSettings& settings,
                      const PostFxFrameParams& params, const PostFxFrameFlags& flags, const PostFxPage* page);

struct PostFxChainCall
{
    const void* stillImage; // null: the scene
    float colourCubeX;
    float colourCubeY;
    bool stencilMask;
};

// Bits 0, 1, 2 and 4 and the rest of the inputs, right before the chain runs.
PostFxChainCall FillPostFxInputs(PostFxRenderer& chain, PostFxFrameValues& frame, const PostFxSettings& settings,
                                 const PostFxFrameParams& params, const PostFxRendererInputs& renderer,
                                 const PostFxFrameFlags& flags, const PostFxPage* page,
                                 const StillImageReference& viewStillImage, const int32_t colourOffsets[2],
                                 float frameTimeStep);
