/*
 * Computes line parameters, projection intervals, direction choices and greatest-of-four
 * selections on four-lane vectors. The functions share no state and handle special cases with lane
 * masks and Select instead of branches, so both alternatives are computed and the mask discards
 * one. Each function that stores a result loads its inputs before the first store, so an output
 * may share storage with an input. The two selections run on one lane scan, and the two intervals
 * on one cosine and sine step.
 */
#include "collision/primitives/line_primitives.h"

#include "collision/primitives/collision_constants.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

// k = |axis.d| and s = sqrt(max(1 - k*k, 0)): the cosine and sine of the axis with d.
void AxisCosineSine(__m128 d, __m128 axis, __m128& k, __m128& s)
{
    // An extent is the same for axis and -axis, so the sign is dropped. s is the sine only if both
    // vectors have unit length.
    k = Abs(Dot3(axis, d));
    // Rounding can put k just above 1: k = 1.0000001 gives 1 - k*k of about -2.4e-7, whose root
    // would be NaN without the clamp to 0.
    s = _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(One(), _mm_mul_ps(k, k)), _mm_setzero_ps()));
}

void StoreInterval(Vector4& outLow, Vector4& outHigh, __m128 d, const Vector4& centre, __m128 extent)
{
    // p is one splat while extent differs per lane, giving four intervals about the same centre.
    const __m128 p = Dot3(Load(centre), d);
    Store(outLow, _mm_sub_ps(p, extent));
    Store(outHigh, _mm_add_ps(p, extent));
}

// Lane by lane in the order x, y, z, w, the later one taken only on a strictly greater value.
template <class Take> __m128 MaxOfLanes(__m128 values, Take take)
{
    // Lane x is the seed and is not reported to take, so callers must start from their own entry
    // 0. A NaN in x stays to the end, since no comparison with it is true; a NaN in a later lane
    // is passed over.
    __m128 kept = KoMathVPU::SplatX(values);
    const __m128 others[3] = {KoMathVPU::SplatY(values), KoMathVPU::SplatZ(values),
                              KoMathVPU::SplatW(values)};
    for (int lane = 0; lane < 3; ++lane)
    {
        // For {1, 3, 3, 2}, y replaces x, z only ties and w is smaller, so lane 1 wins.
        const __m128 greater = _mm_cmplt_ps(kept, others[lane]);
        kept = Select(greater, others[lane], kept);
        take(lane + 1, greater);
    }
    return kept;
}
} // namespace

void ClosestParametersLineLine(Vector4& outS, Vector4& outT, Vector4& outDenom, const Vector4& p1,
                               const Vector4& d1, const Vector4& p2, const Vector4& d2)
{
    const __m128 u = Load(d1);
    const __m128 v = Load(d2);
    const __m128 w = _mm_sub_ps(Load(p1), Load(p2));
    const __m128 a = Dot3(u, u);
    const __m128 b = Dot3(v, u);
    const __m128 c = Dot3(v, v);
    const __m128 dd = Dot3(u, w);
    const __m128 e = Dot3(v, w);
    // Zero for parallel lines. With d1 = (2, 0, 0), d2 = (0, 3, 0) and p1 - p2 = (-1, 1, -1): a =
    // 4, b = 0, c = 9, dd = -2, e = 3, so denom = 36, s = 18/36 and t = 12/36.
    const __m128 denom = _mm_sub_ps(_mm_mul_ps(c, a), _mm_mul_ps(b, b));
    const __m128 r = ReciprocalOneStep(denom);
    const __m128 s = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(e, b), _mm_mul_ps(c, dd)), r);
    const __m128 t = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(e, a), _mm_mul_ps(dd, b)), r);
    Store(outDenom, denom);
    Store(outS, s);
    Store(outT, t);
}

Vector4& DifferenceBelowRelativeTolerance(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c,
                                          const Vector4& d)
{
    // The tolerance grows with the size of the operands. If c and d are both 0 it is 0, and a must
    // be strictly below b.
    const __m128 tolerance = _mm_mul_ps(_mm_add_ps(Abs(Load(c)), Abs(Load(d))), _mm_set1_ps(5e-6f));
    Store(out, _mm_cmplt_ps(_mm_sub_ps(Load(a), Load(b)), tolerance));
    return out;
}

Vector4& PerpendicularOffsetAlong(Vector4& out, const Vector4& axis, const Vector4& p, const Vector4& q,
                                  const Vector4& d)
{
    const __m128 ax = Load(axis);
    // The double cross product is minus the perpendicular part of p - q, which is why the result
    // points from p to q.
    const __m128 offset = Cross3(ax, Cross3(ax, _mm_sub_ps(Load(p), Load(q))));
    Store(out, Dot3(Unit(Load(d)), offset));
    return out;
}

bool WLaneBelow(const Vector4& v, const Vector4& limit)
{
    return v.w < limit.x;
}

void CylinderProjectionInterval(Vector4& outLow, Vector4& outHigh, const Vector4& d, const Vector4& centre,
                                const Vector4& axis, const Vector4& halfHeights, const Vector4& radii)
{
    const __m128 dv = Load(d);
    __m128 k, s;
    AxisCosineSine(dv, Load(axis), k, s);
    // The rim adds s*radius and the axis k*halfHeight: k = 0.8, s = 0.6, radius 0.5 and half
    // height 1 give 0.3 + 0.8 = 1.1.
    const __m128 extent = _mm_add_ps(_mm_mul_ps(s, Load(radii)), _mm_mul_ps(Load(halfHeights), k));
    StoreInterval(outLow, outHigh, dv, centre, extent);
}

void DiscProjectionInterval(Vector4& outLow, Vector4& outHigh, const Vector4& d, const Vector4& centre,
                            const Vector4& normal, const Vector4& radii)
{
    const __m128 dv = Load(d);
    __m128 k, s;
    AxisCosineSine(dv, Load(normal), k, s);
    // A disc is a cylinder of half height 0, so the k term drops out.
    StoreInterval(outLow, outHigh, dv, centre, _mm_mul_ps(s, Load(radii)));
}

Vector4& OrientAxisTowardLine(Vector4& out, const Vector4& d, const Vector4& a, const Vector4& b)
{
    const __m128 dv = Load(d);
    const __m128 av = Load(a);
    const __m128 e = _mm_sub_ps(Load(b), av);
    // e x (e x a) points from the line towards the origin.
    const __m128 u = Cross3(e, Cross3(e, av));
    // A negative product means d already points away from the origin towards the line. Zero and
    // NaN fail the comparison and take -d, with w negated as well.
    Store(out, Select(_mm_cmplt_ps(Dot3(u, dv), _mm_setzero_ps()), dv, Negate(dv)));
    return out;
}

Vector4& RimPointToward(Vector4& out, const Vector4& v, const Vector4& base, const Vector4& axis,
                        const Vector4& scale)
{
    const __m128 vv = Load(v);
    const __m128 ax = Load(axis);
    // Removes the part of v along the axis, which is exact only for a unit axis.
    const __m128 p = _mm_sub_ps(vv, _mm_mul_ps(Dot3(vv, ax), ax));
    const __m128 tiny = _mm_cmplt_ps(Dot3(p, p), Load(kTinyLengthSq));
    // Unit of a zero p is not finite; the mask keeps that value out of the result.
    const __m128 direction = Select(tiny, p, Unit(p));
    Store(out, _mm_add_ps(Load(base), _mm_mul_ps(direction, Load(scale))));
    return out;
}

Vector4& SegmentDirectionWithFallback(Vector4& out, const Vector4& p, const Vector4& q, const Vector4& r,
                                      const Vector4& fallback, const Vector4& dir)
{
    const __m128 tiny = Load(kTinyLengthSq);
    const __m128 pv = Load(p);
    const __m128 e = _mm_sub_ps(Load(q), pv);
    const __m128 f = Load(fallback);
    const __m128 n = Cross3(Cross3(_mm_sub_ps(pv, Load(r)), f), Load(dir));
    // The mask asks for more than tiny, so a zero or NaN length falls through to the next choice,
    // here and for e below.
    const __m128 second = Select(_mm_cmplt_ps(tiny, Dot3(n, n)), Unit(n), f);
    Store(out, Select(_mm_cmplt_ps(tiny, Dot3(e, e)), Unit(e), second));
    return out;
}

Vector4& SelectLaneOfMax(Vector4& out, const Vector4& payload, const Vector4& values)
{
    const __m128 pay = Load(payload);
    const __m128 lanes[4] = {KoMathVPU::SplatX(pay), KoMathVPU::SplatY(pay), KoMathVPU::SplatZ(pay),
                             KoMathVPU::SplatW(pay)};
    // Seeded with lane 0, which MaxOfLanes does not report.
    __m128 kept = lanes[0];
    MaxOfLanes(Load(values), [&](int lane, __m128 greater) { kept = Select(greater, lanes[lane], kept); });
    Store(out, kept);
    return out;
}

void SelectVectorOfMax(Vector4& outVec, Vector4& outMax, const Vector4& a, const Vector4& b, const Vector4& c,
                       const Vector4& d, const Vector4& values)
{
    const __m128 vectors[4] = {Load(a), Load(b), Load(c), Load(d)};
    __m128 kept = vectors[0];
    // The callback mirrors each replacement of the maximum, so the kept vector and max come from
    // the same lane.
    const __m128 max = MaxOfLanes(Load(values), [&](int lane, __m128 greater)
                                  { kept = Select(greater, vectors[lane], kept); });
    Store(outVec, kept);
    Store(outMax, max);
}
} // namespace ko::collision
