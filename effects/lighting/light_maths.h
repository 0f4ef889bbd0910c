/*
 * Small vector helpers behind a light's reach, its camera tests and its cone frame; Sub and Scale
 * work on all four lanes, while the others read only x, y and z.
 */
#pragma once
#include <algorithm>
#include <cmath>

#include "core/math/vector.h"

// The three-lane helpers the light code works with.
namespace LightMaths
{
inline KoMathVPU::Vector4 Sub(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    // w is subtracted too, so two points with w 1 give w 0.
    return KoMathVPU::Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline KoMathVPU::Vector4 Scale(const KoMathVPU::Vector4& a, float s)
{
    return KoMathVPU::Vector4{a.x * s, a.y * s, a.z * s, a.w * s};
}
inline float Dot3(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline KoMathVPU::Vector4 Cross(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    // The order of the arguments matters: x cross y gives +z, y cross x gives -z.
    return KoMathVPU::Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// w 0; the zero vector stays zero.
inline KoMathVPU::Vector4 Normalise3(const KoMathVPU::Vector4& a)
{
    const float l = std::sqrt(Dot3(a, a));
    return l > 0.0f ? KoMathVPU::Vector4{a.x / l, a.y / l, a.z / l, 0.0f} : KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}
inline float MaxColour(const KoMathVPU::Vector4& c)
{
    // w stays out because in a light's colour it is the attenuation coefficient, not a channel.
    return std::max(c.x, std::max(c.y, c.z));
}
} // namespace LightMaths
