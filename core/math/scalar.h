#pragma once
// Small scalar helpers the maths of many modules share: one definition each, so a file needs no
// copy of its own under a file prefix. Where a caller's formula needs another rounding or lane
// rule it keeps its own helper.
#include <algorithm>

#include "core/math/vector.h"

namespace ko::math
{
// v held to [lo, hi], as std::min(std::max(v, lo), hi): a NaN stays NaN.
inline float Clamp(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}

inline float Clamp01(float v)
{
    return Clamp(v, 0.0f, 1.0f);
}

// Where x lies between a and b as a fraction, held to [0, 1]: 0 at a, 1 at b. With a = b the
// fraction steps from 0 up to a to 1 above it.
inline float InverseLerpClamped(float x, float a, float b)
{
    if (a == b)
        return x > a ? 1.0f : 0.0f;
    return Clamp01((x - a) / (b - a));
}

// The dot product of lanes x, y and z in single precision, summed x, y, then z: the value of
// every lane of KoMathVPU::Dot3.
inline float Dot3(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
} // namespace ko::math
