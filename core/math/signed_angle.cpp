/*
 * Removes the part of both vectors along the axis, scales what is left to unit length, and takes
 * the unsigned angle from their dot product. The sign comes from whether their cross product
 * points along the axis or against it.
 */
#include "core/math/signed_angle.h"

#include <algorithm>
#include <cmath>

namespace
{
// The estimate with one Newton step.
__m128 NormaliseOneStep(__m128 v)
{
    using namespace KoMathVPU;
    const __m128 d = Dot3(v, v);
    __m128 y = _mm_rsqrt_ps(d);
    y = _mm_add_ps(y, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), y),
                                 _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(d, _mm_mul_ps(y, y)))));
    return _mm_mul_ps(v, y);
}
} // namespace

void Vector4SignedAngleAroundAxis(KoMathVPU::Vector4* out, const KoMathVPU::Vector4& a,
                                  const KoMathVPU::Vector4& b, const KoMathVPU::Vector4& axis)
{
    using namespace KoMathVPU;
    const __m128 n = Load(axis);
    __m128 pa = _mm_sub_ps(Load(a), _mm_mul_ps(Dot3(Load(a), n), n));
    __m128 pb = _mm_sub_ps(Load(b), _mm_mul_ps(Dot3(Load(b), n), n));
    // Twice in succession, so the second pass removes what the single step leaves.
    pa = NormaliseOneStep(NormaliseOneStep(pa));
    pb = NormaliseOneStep(NormaliseOneStep(pb));
    // Rounding can push the dot of two unit vectors just past 1, where acos returns NaN.
    const float c = std::clamp(_mm_cvtss_f32(Dot3(pa, pb)), -1.0f, 1.0f);
    float angle = std::acos(c);
    if (_mm_cvtss_f32(Dot3(Cross3(pa, pb), n)) < 0.0f)
        angle = 6.2831855f - angle;
    // Folds the upper half back: a quarter turn against the axis goes pi/2, 3pi/2, -pi/2. Exactly
    // pi is not above the bound, so it stays positive.
    if (angle > 3.1415927f)
        angle -= 6.2831855f;
    *out = Vector4{angle, angle, angle, angle};
}
