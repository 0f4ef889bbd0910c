#pragma once
#include <cmath>

#include "core/math/scalar.h"
#include "core/math/vector.h"

// Three-lane helpers the contact lists, their classification and the analyzer share; lane w is
// ignored on input and 0 on output.
namespace ContactMath
{
using KoMathVPU::Vector4;

using ko::math::Dot3;
inline Vector4 Sub3(const Vector4& a, const Vector4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}
inline float Length3(const Vector4& v)
{
    return std::sqrt(Dot3(v, v));
}
// The unit vector, or false when it is too short to normalise.
inline bool Normalise3(const Vector4& v, Vector4& out)
{
    const float squared = Dot3(v, v);
    if (!(squared > 1e-12f))
        return false;
    const float length = std::sqrt(squared);
    out = {v.x / length, v.y / length, v.z / length, 0.0f};
    return true;
}
// p through the rows right, up, forward and the position.
inline Vector4 TransformPoint(const KoMathVPU::Matrix44& m, const Vector4& p)
{
    const Vector4* r = m.rows;
    return {p.x * r[0].x + p.y * r[1].x + p.z * r[2].x + r[3].x,
            p.x * r[0].y + p.y * r[1].y + p.z * r[2].y + r[3].y,
            p.x * r[0].z + p.y * r[1].z + p.z * r[2].z + r[3].z, 1.0f};
}
} // namespace ContactMath
