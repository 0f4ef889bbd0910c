#pragma once
#include "core/math/vector.h"

// The four-lane sums, differences and scalings and the three-lane cross product that the
// collision, physics and vehicle code share. Each is the plain written formula, lane by lane, so
// the result is the same whether it runs as scalar code or in one register.
namespace LaneOps
{
inline KoMathVPU::Vector4 Add(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return KoMathVPU::Vector4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

inline KoMathVPU::Vector4 Sub(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return KoMathVPU::Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

inline KoMathVPU::Vector4 Scale(const KoMathVPU::Vector4& v, float s)
{
    return KoMathVPU::Vector4{v.x * s, v.y * s, v.z * s, v.w * s};
}

// xyz of a x b; w is 0.
inline KoMathVPU::Vector4 Cross(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return KoMathVPU::Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
} // namespace LaneOps
