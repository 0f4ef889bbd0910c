// The simplex pick, the rim projection and the pair axis, in the hull kernels' normalisation
// (one Newton step on the reciprocal square root, no guard beyond the ones stated).
#include "collision/hulls/small_geometry.h"

#include <utility>

#include "collision/hulls/lane_operations.h"
#include "collision/hulls/library_constants.h"

namespace ko::collision
{
namespace
{
using Lane::Cross3;
using Lane::Dot3;
using Lane::Load;
using Lane::Normalise3;

float SgScalar(__m128 v)
{
    return _mm_cvtss_f32(v);
}
float SgLengthSquared(__m128 v)
{
    return SgScalar(Dot3(v, v));
}
} // namespace

int32_t PickInitialSimplex(const Vector4* a, const Vector4* b, uint32_t count, const Vector4& dir,
                           uint32_t (&out)[4])
{
    // The loads are unaligned to any result: d is used unnormalised, which is enough because it
    // just orders points and decides signs.
    const __m128 d = Load(dir);
    // Each search starts from index 0 and moves only on a strictly better value.
    auto search = [&](auto value, bool largest)
    {
        uint32_t index = 0;
        // Index 0 is the first candidate. A NaN later on fails both comparisons and is passed
        // over, but a NaN at index 0 stays the best value and makes the search return 0.
        float best = value(0u);
        for (uint32_t i = 1; i < count; ++i)
        {
            const float v = value(i);
            if (largest ? v > best : v < best)
            {
                best = v;
                index = i;
            }
        }
        return index;
    };
    // b takes part in this search alone; the later steps measure distances between points of a.
    const uint32_t i0 =
        search([&](uint32_t i) { return SgScalar(Dot3(_mm_sub_ps(Load(a[i]), Load(b[i])), d)); }, false);
    const __m128 base = Load(a[i0]);
    const uint32_t i1 =
        search([&](uint32_t i) { return SgLengthSquared(_mm_sub_ps(Load(a[i]), base)); }, true);
    const __m128 d1 = _mm_sub_ps(Load(a[i1]), base);
    // The cross product's length is the distance from the line times the length of d1. That factor
    // is the same for the whole search, so no division is needed to rank the points.
    const uint32_t i2 =
        search([&](uint32_t i) { return SgLengthSquared(Cross3(_mm_sub_ps(Load(a[i]), base), d1)); }, true);
    const __m128 d2 = _mm_sub_ps(Load(a[i2]), base);
    out[0] = i0;
    out[1] = i1;
    out[2] = i2;
    if (i2 == i0 || i2 == i1)
        return 2;

    const __m128 n = Cross3(d, d1);
    // s makes d2 non-negative against n. Then t1 <= 0 means x lies across the d1 line from i2, and
    // t2 > 0 means it lies across the d2 line from i1, both as seen along d.
    const float s = SgScalar(Dot3(n, d2)) >= 0.0f ? 1.0f : -1.0f;
    const __m128 n2 = Cross3(d, d2);
    // Starting below zero lets a squared length of 0 be taken, so kNoSimplexIndex remains only
    // when the comparison fails for each point, as with NaN.
    float best = -1.0f;
    uint32_t i3 = kNoSimplexIndex;
    for (uint32_t i = 0; i < count; ++i)
    {
        const __m128 x = _mm_sub_ps(Load(a[i]), base);
        const float t1 = s * SgScalar(Dot3(x, n));
        const float t2 = s * SgScalar(Dot3(x, n2));
        // Distance from the nearest of the triangle's edge lines, not from its plane.
        __m128 m;
        // With dir = z, base (0,0,0), d1 = (1,1,0) and d2 = (1,0,0), s is -1. The point (0,1,0)
        // gives t1 = -1, so it is measured against d1 and mm is 1.
        if (t1 <= 0.0f)
            m = Cross3(x, d1);
        else if (t2 > 0.0f)
            m = Cross3(x, d2);
        else
            m = Cross3(_mm_sub_ps(x, d1), _mm_sub_ps(d2, d1));
        const float mm = SgLengthSquared(m);
        if (mm > best)
        {
            best = mm;
            i3 = i;
        }
    }
    out[3] = i3;
    return i3 != i0 && i3 != i1 && i3 != i2 && i3 != kNoSimplexIndex ? 4 : 3;
}

Vector4& ProjectOntoRim(Vector4& out, const Vector4& x, const Vector4& K, const Vector4& N, const Vector4& r)
{
    const __m128 xv = Load(x);
    const __m128 nv = Load(N);
    // x is used as an offset, without subtracting K. For x = (3,4,7) and N = z, p is (3,4,0), its
    // unit is (0.6,0.8,0), and a radius of 2 adds (1.2,1.6,0) to K.
    const __m128 p = _mm_sub_ps(xv, _mm_mul_ps(Dot3(xv, nv), nv));
    const __m128 shortMask = _mm_cmplt_ps(Dot3(p, p), Load(VecConst::Tiny));
    const __m128 u = Lane::Select(shortMask, p, Normalise3(p));
    Lane::Store(out, _mm_add_ps(Load(K), _mm_mul_ps(Load(r), u)));
    return out;
}

Vector4& TripleProductSplat(Vector4& out, const Vector4& p, const Vector4& q, const Vector4& o,
                            const Vector4& f)
{
    const __m128 ov = Load(o);
    Lane::Store(out, Dot3(Cross3(Load(f), _mm_sub_ps(Load(p), ov)), _mm_sub_ps(Load(q), ov)));
    return out;
}

Vector4& ClosestPairAxis(Vector4& out, const Vector4& R, const Vector4& P, const Vector4& K, const Vector4& N,
                         const Vector4& e)
{
    const __m128 tiny = Load(VecConst::Tiny);
    const __m128 d = _mm_sub_ps(Load(P), Load(R));
    if (_mm_movemask_ps(_mm_cmpgt_ps(Dot3(d, d), tiny)) != 0)
    {
        Lane::Store(out, Normalise3(d));
        return out;
    }
    // The inner product is tangent to the rim at R, so crossing it with e gives an axis
    // perpendicular to both the rim and the edge. It vanishes when they are parallel.
    const __m128 m = Cross3(Cross3(_mm_sub_ps(Load(R), Load(K)), Load(N)), Load(e));
    if (_mm_movemask_ps(_mm_cmpgt_ps(Dot3(m, m), tiny)) != 0)
        Lane::Store(out, Normalise3(m));
    else
        out = N;
    return out;
}

Vector4& SwapVec4(Vector4& x, Vector4& y)
{
    std::swap(x, y);
    return x;
}
} // namespace ko::collision
