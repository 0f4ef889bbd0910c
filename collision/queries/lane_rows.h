#pragma once
// Structure-of-arrays helpers of the four-wide query kernels: a Rows3 holds the x, y and z of
// four vectors, one register per axis, so four triangles are worked on in one pass.
#include <emmintrin.h>
#include <xmmintrin.h>

#include "core/math/vector.h"

namespace QueryLanes
{
struct Rows3
{
    __m128 x, y, z;
};

inline Rows3 Transpose(const KoMathVPU::Vector4& v0, const KoMathVPU::Vector4& v1,
                       const KoMathVPU::Vector4& v2, const KoMathVPU::Vector4& v3)
{
    __m128 r0 = KoMathVPU::Load(v0), r1 = KoMathVPU::Load(v1), r2 = KoMathVPU::Load(v2),
           r3 = KoMathVPU::Load(v3);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return {r0, r1, r2};
}
// Vector v in all four lanes of each row.
inline Rows3 Splat(__m128 v)
{
    return {KoMathVPU::SplatX(v), KoMathVPU::SplatY(v), KoMathVPU::SplatZ(v)};
}
// Lane k of the rows as a vector (w 0).
inline __m128 Lane(const Rows3& r, int k)
{
    alignas(16) float x[4], y[4], z[4];
    _mm_store_ps(x, r.x);
    _mm_store_ps(y, r.y);
    _mm_store_ps(z, r.z);
    return _mm_set_ps(0.0f, z[k], y[k], x[k]);
}

inline Rows3 operator+(const Rows3& a, const Rows3& b)
{
    return {_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)};
}
inline Rows3 operator-(const Rows3& a, const Rows3& b)
{
    return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}
inline Rows3 operator*(const Rows3& a, __m128 s)
{
    return {_mm_mul_ps(a.x, s), _mm_mul_ps(a.y, s), _mm_mul_ps(a.z, s)};
}
inline __m128 Dot(const Rows3& a, const Rows3& b)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
inline Rows3 Cross(const Rows3& a, const Rows3& b)
{
    return {_mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)),
            _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)),
            _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x))};
}
inline Rows3 Select(__m128 mask, const Rows3& a, const Rows3& b)
{
    const auto pick = [mask](__m128 u, __m128 v)
    { return _mm_or_ps(_mm_and_ps(mask, u), _mm_andnot_ps(mask, v)); };
    return {pick(a.x, b.x), pick(a.y, b.y), pick(a.z, b.z)};
}
inline __m128 SelectLanes(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// 1/sqrt(x): the estimate refined by `steps` Newton steps, y' = y + 0.5 y (1 - x y^2).
inline __m128 ReciprocalSqrt(__m128 x, int steps)
{
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 y = _mm_rsqrt_ps(x);
    for (int i = 0; i < steps; ++i)
        y = _mm_add_ps(y, _mm_mul_ps(_mm_mul_ps(half, y), _mm_sub_ps(one, _mm_mul_ps(x, _mm_mul_ps(y, y)))));
    return y;
}
// 1/x: the estimate refined by `steps` Newton steps, r' = r + r (1 - x r).
inline __m128 Reciprocal(__m128 x, int steps)
{
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 r = _mm_rcp_ps(x);
    for (int i = 0; i < steps; ++i)
        r = _mm_add_ps(r, _mm_mul_ps(r, _mm_sub_ps(one, _mm_mul_ps(x, r))));
    return r;
}
inline Rows3 Normalise(const Rows3& v, int steps)
{
    return v * ReciprocalSqrt(Dot(v, v), steps);
}

inline bool Any(__m128 mask)
{
    return _mm_movemask_ps(mask) != 0;
}
inline bool LaneSet(__m128 mask, int k)
{
    return ((_mm_movemask_ps(mask) >> k) & 1) != 0;
}
inline __m128 AllTrue()
{
    return _mm_castsi128_ps(_mm_set1_epi32(-1));
}
} // namespace QueryLanes
