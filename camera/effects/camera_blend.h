#pragma once
// Mixing two camera poses into one: orientation along the shortest arc between the two bases,
// position and the lens and effect values linearly, flags by fixed rules. The authored camera
// blends its take toward the chase camera with it every frame.
#include <cstdint>

#include "camera/camera_pose.h"
#include "core/math/vector.h"

// Embedded in the behaviour that blends.
struct CameraBlendState
{
    enum : int32_t
    {
        kCut = 0,
        kLinear = 1,
        kCosine = 2,
        kLinearNoPosition = 3,
        kCosineNoPosition = 4,
    };

    int32_t mode;
    KoMathVPU::Vector4 weights;
    KoMathVPU::Vector4 previousWeights;

    // Mode 1, both weights 0.
    void Initialise();
};

namespace CameraBlend
{
// The pose a factor (per lane, held to [0, 1]) of the way from `from` to `to`. A factor of exactly
// 0 gives `from` and exactly 1 gives `to`, bit for bit; out may be either input.
CameraPose& Blend(CameraBlendState& state, CameraPose& out, const CameraPose& from, const CameraPose& to,
                  const KoMathVPU::Vector4& factor);
// Orientation and position of two matrices by the state's weights and mode; modes 0, 3 and 4 put
// the position at the origin.
void BlendBasis(const CameraBlendState& state, const KoMathVPU::Matrix44& from, const KoMathVPU::Matrix44& to,
                KoMathVPU::Matrix44& out);
} // namespace CameraBlend
