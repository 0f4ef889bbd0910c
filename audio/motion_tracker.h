#pragma once
#include "core/math/vector.h"

// Listener motion for Doppler: the velocity of a point fixed to the listener's transform, taken
// from successive frames, with the jumpier of two frames discarded and the speed capped.
struct MotionTracker
{
    static constexpr float kSpeedLimit = 100.0f;

    KoMathVPU::Vector4 rows[3];
    KoMathVPU::Vector4 point;
    KoMathVPU::Vector4 smoothed;
    KoMathVPU::Vector4 raw;

    // Identity rows, everything else 0.
    void Init();
    // point = offset * row 2 + row 3 (per lane); raw = (point - previous) / dt; the smaller of
    // the previous and the new raw velocity is kept and capped at 100.
    void Update(const KoMathVPU::Matrix44& transform, const KoMathVPU::Vector4& offset, float dt);
};
