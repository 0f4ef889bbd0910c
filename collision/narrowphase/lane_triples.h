#pragma once
// Component-wise four-lane vectors: three registers (all x, all y, all z), lane k of each belonging
// to an independent pair k, and the arithmetic the four-pair kernels share.
#include "collision/hulls/lane_operations.h"

namespace ko::collision::Soa
{
struct Lanes3
{
    __m128 x, y, z;
};

inline Lanes3 Add(const Lanes3& a, const Lanes3& b)
{
    return {_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)};
}
inline Lanes3 Sub(const Lanes3& a, const Lanes3& b)
{
    return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}
inline Lanes3 Scale(__m128 s, const Lanes3& a)
{
    return {_mm_mul_ps(s, a.x), _mm_mul_ps(s, a.y), _mm_mul_ps(s, a.z)};
}
// (z + y) + x, as the four-lane dot product sums.
inline __m128 Dot(const Lanes3& a, const Lanes3& b)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.z, b.z), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.x, b.x));
}
inline Lanes3 Cross(const Lanes3& a, const Lanes3& b)
{
    return {_mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)),
            _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)),
            _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x))};
}
inline Lanes3 Select(__m128 mask, const Lanes3& a, const Lanes3& b)
{
    return {Lane::Select(mask, a.x, b.x), Lane::Select(mask, a.y, b.y), Lane::Select(mask, a.z, b.z)};
}
// σ(s)·v: v with its sign flipped where s has its sign bit set.
inline __m128 WithSignOf(__m128 s, __m128 v)
{
    return _mm_xor_ps(v, _mm_and_ps(s, Lane::Load(VecConst::SignMask)));
}
inline Lanes3 WithSignOf(__m128 s, const Lanes3& v)
{
    return {WithSignOf(s, v.x), WithSignOf(s, v.y), WithSignOf(s, v.z)};
}
} // namespace ko::collision::Soa
