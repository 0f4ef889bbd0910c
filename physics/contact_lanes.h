#pragma once
#include "core/math/vector.h"

// The few lane steps every contact set's rows take besides the shared sums, differences, scalings
// and cross products: a dot product of xyz as a float and xyz with w cleared.
namespace ContactLanes
{
inline float Dot(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return _mm_cvtss_f32(KoMathVPU::Dot3(KoMathVPU::Load(a), KoMathVPU::Load(b)));
}

inline KoMathVPU::Vector4 Xyz(const KoMathVPU::Vector4& v)
{
    return KoMathVPU::Vector4{v.x, v.y, v.z, 0.0f};
}
} // namespace ContactLanes

namespace ContactLanes
{
// v scaled to unit length with the square-root estimate refined once: y = y + 0.5 y (1 - s y^2).
inline KoMathVPU::Vector4 UnitOneStep(const KoMathVPU::Vector4& v)
{
    const __m128 x = KoMathVPU::Load(v);
    const __m128 s = KoMathVPU::Dot3(x, x);
    __m128 y = _mm_rsqrt_ps(s);
    y = _mm_add_ps(y, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), y),
                                 _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(s, _mm_mul_ps(y, y)))));
    return KoMathVPU::ToVector4(_mm_mul_ps(x, y));
}
} // namespace ContactLanes
