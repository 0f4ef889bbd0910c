#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "ui/runtime/page_post_fx_block.h"

// The value blocks the graphics module writes into the post-processing object every frame.

// The depth-of-field block the composite reads: its constant is written from the other fields.
struct DepthOfFieldBlock
{
    float focusDistance;
    float aperture;
    float further;
    float focalLengthMm;
    float moreValues[4];
    KoMathVPU::Matrix44 projection; // the main camera's, copied at frame start
    KoMathVPU::Vector4 constant;
};

// Three values, the camera's projection and the term vector whose x and y are the current
// camera's first and second depth terms.
struct SecondFocusBlock
{
    float focusDistance;
    float aperture;
    float focalLengthMm;
    uint32_t word;
    KoMathVPU::Matrix44 projection;
    KoMathVPU::Vector4 constant;
};

// Lens warp and vignette, 20 floats: [0] hardness, [1] angle in radians, [4-6] inner colour,
// [8-10] outer colour, [12-13] centre, [14-15] scale; the fisheye's scale, offset and power in
// [16-18]. The other lanes are not read.
struct PostFxLensParameters
{
    KoMathVPU::Vector4 vignette[4];
    KoMathVPU::Vector4 fisheye;
};
static_assert(sizeof(PostFxLensParameters) == 20 * sizeof(float));

// Heat haze: [2] noise scale, [4] ramp offset, [5] ramp scale, [7] phase step a frame, and the
// four depth coefficients.
struct HeatHazeBlock
{
    float values[8];
    KoMathVPU::Vector4 depthCoefficients;
};

// 10000, 0, 0, an identity matrix and a zero vector.
void ResetDepthBlock(SecondFocusBlock& block);
