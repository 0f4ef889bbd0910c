#pragma once
// Shorthand of the manifold kernels over the four-lane layer. Scalars travel as splats; where a
// kernel branches, the first lane decides.
#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/manifold_points.h"

namespace ko::collision::Kernel
{
inline __m128 L(const Vector4& v)
{
    return Lane::Load(v);
}
inline Vector4 V(__m128 r)
{
    return Lane::ToVector4(r);
}
inline __m128 Add(__m128 a, __m128 b)
{
    return _mm_add_ps(a, b);
}
inline __m128 Sub(__m128 a, __m128 b)
{
    return _mm_sub_ps(a, b);
}
inline __m128 Mul(__m128 a, __m128 b)
{
    return _mm_mul_ps(a, b);
}
inline __m128 Dot(__m128 a, __m128 b)
{
    return Lane::Dot3(a, b);
}
inline __m128 Cross(__m128 a, __m128 b)
{
    return Lane::Cross3(a, b);
}
inline __m128 Max(__m128 a, __m128 b)
{
    return _mm_max_ps(a, b);
}
inline __m128 Min(__m128 a, __m128 b)
{
    return _mm_min_ps(a, b);
}
inline __m128 Splat(float f)
{
    return _mm_set1_ps(f);
}
inline float X(__m128 v)
{
    return _mm_cvtss_f32(v);
}
// min(1, max(0, t)).
inline __m128 Clamp01(__m128 t)
{
    return Min(Lane::Load(VecConst::One), Max(Lane::Zero(), t));
}
// a + t·d.
inline __m128 Along(__m128 a, __m128 t, __m128 d)
{
    return Add(a, Mul(t, d));
}
// X moved along N into the plane through P with normal G: X + (((P − X)·G)·g)·N, g the reciprocal
// of G·N refined once.
inline __m128 IntoPlane(__m128 x, __m128 p, __m128 g, __m128 n)
{
    const __m128 inv = Lane::ReciprocalOnce(Dot(g, n));
    return Add(x, Mul(Mul(Dot(Sub(p, x), g), inv), n));
}
// The nearest of the candidate pairs offered, by squared distance; a tie keeps the earlier one.
struct NearestPair
{
    float best;
    __m128 first, second;

    void Offer(__m128 a, __m128 b)
    {
        const __m128 d = Sub(a, b);
        const float lengthSq = X(Dot(d, d));
        if (lengthSq < best)
        {
            best = lengthSq;
            first = a;
            second = b;
        }
    }
};

inline bool Append(ManifoldPoints& context, __m128 p1, __m128 p2)
{
    return context.AddPair(V(p1), V(p2));
}
} // namespace ko::collision::Kernel
