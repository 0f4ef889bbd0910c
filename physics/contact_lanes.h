#pragma once
#include "core/math/vector.h"

// The few lane steps every contact set's rows take: a dot product of xyz as a float, a vector
// scaled by a float, xyz with w cleared.
namespace ContactLanes
{
inline float Dot(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return _mm_cvtss_f32(KoMathVPU::Dot3(KoMathVPU::Load(a), KoMathVPU::Load(b)));
}

inline KoMathVPU::Vector4 Scaled(const KoMathVPU::Vector4& v, float s)
{
    return KoMathVPU::ToVector4(_mm_mul_ps(KoMathVPU::Load(v), _mm_set1_ps(s)));
}

inline KoMathVPU::Vector4 Xyz(const KoMathVPU::Vector4& v)
{
    return KoMathVPU::Vector4{v.x, v.y, v.z, 0.0f};
}
} // namespace ContactLanes
