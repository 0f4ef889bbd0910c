#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Camera motion blur's reprojection: once a frame, from the current camera and the one before,
// four rows that take a pixel's (u, v, raw depth) of this frame to its place in the previous one.
// A short camera history rides along so a camera cut or a pause can be handled.

// 0: motion blur with heat haze (the composite's 4-tap programs); 1: without (16 taps).
constexpr uint32_t kMotionBlurWithHeatHaze = 0;
constexpr uint32_t kMotionBlurPlain = 1;

// Beyond these the camera has cut: its forward axes 45 degrees apart, or its position 32 units.
constexpr float kMotionBlurCutCosine = 0.7071f;
constexpr float kMotionBlurCutDistanceSquared = 1024.0f;
// The frame time a pause stands in with.
constexpr float kMotionBlurPausedFrameTime = 1.0f / 30.0f;
// One mile per hour in metres per second.
constexpr float kMotionBlurMphUnit = 0.44704f;

struct MotionBlurState
{
    // [0] this frame's view-projection, [1..3] those of the three frames before.
    KoMathVPU::Matrix44 viewProjection[4];
    // [0] the camera matrix of the last update, [1..4] earlier ones.
    KoMathVPU::Matrix44 cameraHistory[5];
    float frameTimes[4];
    // X, Y, Z, W: what the composite's blur matrix constants are made from.
    KoMathVPU::Vector4 rows[4];
    uint32_t mode;
    // Of the last update, in miles per hour.
    float cameraSpeed;

    // Identity view-projections, identity rotations with a zero fourth row in the history, zero
    // rows, frame times and speed, mode 1.
    void Initialise();
    // camera holds the right, up and forward axes and the position; frameTime 0 means paused;
    // reset throws the history away (a cut found here does the same).
    void Update(const KoMathVPU::Matrix44& camera, const KoMathVPU::Matrix44& projection, float frameTime,
                uint32_t mode, bool reset);
};

// The view matrix of a camera matrix: the rotation transposed, the position rotated back and
// negated.
KoMathVPU::Matrix44 CameraViewMatrix(const KoMathVPU::Matrix44& camera);
