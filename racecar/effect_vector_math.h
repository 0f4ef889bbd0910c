#pragma once
#include <cmath>

#include "core/math/vector.h"

// The small three-lane vector steps the car effects share.
namespace EffectVectorMath
{
// Below this squared length a direction has no meaningful unit vector.
constexpr float kTinySquared = 1.1920929e-7f;

inline float Dot3(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A direction too short to have one (a wheel axle parallel to the car's up row) gives zero
// rather than NaN.
inline KoMathVPU::Vector4 Normalize3(const KoMathVPU::Vector4& v)
{
    const float s = Dot3(v, v);
    if (!(s > kTinySquared))
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const float k = 1.0f / std::sqrt(s);
    return {v.x * k, v.y * k, v.z * k, v.w * k};
}

inline KoMathVPU::Vector4 Negate(const KoMathVPU::Vector4& v)
{
    return {-v.x, -v.y, -v.z, -v.w};
}
} // namespace EffectVectorMath
