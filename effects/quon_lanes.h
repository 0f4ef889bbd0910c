#pragma once
#include "core/math/scalar.h"
#include "core/math/vpu.h"

// The four-lane arithmetic the particle modules write their formulas in: named calls over the
// maths library's operators, lane by lane with the same rounding, so the emitters, the updates
// and the render modules share one set.
namespace QuonLanes
{
using KoMathVPU::Vector4;
using ko::math::Dot3;

inline Vector4 Add(const Vector4& a, const Vector4& b)
{
    return a + b;
}
inline Vector4 Sub(const Vector4& a, const Vector4& b)
{
    return a - b;
}
inline Vector4 Mul(const Vector4& a, const Vector4& b)
{
    return a * b;
}
inline Vector4 Scale(const Vector4& a, float s)
{
    return a * s;
}
// a + b·s, four lanes.
inline Vector4 MulAdd(const Vector4& a, const Vector4& b, float s)
{
    return a + b * s;
}
// The cross product of x, y, z; w is 0.
inline Vector4 Cross3(const Vector4& a, const Vector4& b)
{
    return ko::math::vpu::Cross(a, b);
}
} // namespace QuonLanes
