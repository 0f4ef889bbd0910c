/*
 * Casts bounded rays against spheres, infinite cylinders and capsules without branching per lane.
 * Two kernels work on registers and return hit, travel, normal and inside together; the public
 * functions load the inputs, run a kernel and store its result. The capsule cast runs the cylinder
 * first, then uses the axial position of that contact to choose between the cylinder's answer and
 * a sphere placed at the nearer end. Inputs are loaded before the first store, so an output may
 * share storage with an input.
 */
#include "collision/primitives/round_shape_casts.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

// hit and inside are lane masks and never both set in a lane; travel is a length in the units of
// maxT, not a fraction.
struct RoundCastResult
{
    __m128 hit, travel, normal, inside;
};

RoundCastResult RoundCastSphere(__m128 origin, __m128 u, __m128 maxT, __m128 centre, __m128 radius)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 w = _mm_sub_ps(origin, centre);
    // The parameter of closest approach, a length because u is unit. For origin 0, u = +x, centre
    // (3, 0, 0), radius 1: t0 = 3, off = 0, h = 1 and the entry is t = 3 - 1 = 2.
    const __m128 t0 = Dot3(Negate(w), u);
    const __m128 off = _mm_add_ps(_mm_mul_ps(u, t0), w);
    const __m128 rr = _mm_mul_ps(radius, radius);
    const __m128 h = _mm_sub_ps(rr, Dot3(off, off));
    const __m128 inside = _mm_cmple_ps(Dot3(w, w), rr);
    const __m128 meets = _mm_and_ps(_mm_cmple_ps(zero, h), _mm_cmple_ps(zero, t0));
    // A line that passes wide has h < 0 and a NaN root; the select discards it and leaves maxT.
    __m128 t = Select(meets, _mm_min_ps(maxT, _mm_max_ps(zero, _mm_sub_ps(t0, _mm_sqrt_ps(h)))), maxT);
    t = Select(inside, zero, t);
    const __m128 halfT = _mm_mul_ps(Half(), maxT);
    // Strictly between 0 and maxT in one compare. With maxT = 5 and t = 2, 0.5 < 2.5 passes; a
    // miss left at maxT gives 2.5 < 2.5 and fails.
    const __m128 within = _mm_cmplt_ps(Abs(_mm_sub_ps(t, halfT)), halfT);
    const __m128 hit = _mm_andnot_ps(inside, _mm_and_ps(within, _mm_cmple_ps(zero, h)));
    return {hit, t, Unit(_mm_add_ps(_mm_mul_ps(u, t), w)), inside};
}

RoundCastResult RoundCastCylinder(__m128 origin, __m128 u, __m128 maxT, __m128 axisPoint, __m128 axis,
                                  __m128 radius)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 w = _mm_sub_ps(origin, axisPoint);
    // The offset from the axis with its axial part removed; this assumes a unit axis.
    const __m128 wp = _mm_sub_ps(w, _mm_mul_ps(Dot3(axis, w), axis));
    const __m128 inside = _mm_cmplt_ps(Dot3(wp, wp), _mm_mul_ps(radius, radius));
    const __m128 D = _mm_mul_ps(u, maxT);
    const __m128 c = Dot3(u, axis);
    const __m128 n = Cross3(u, axis);
    // m is u without its axial part. It is perpendicular to n and equally long, and both are
    // perpendicular to the axis, so the axial part of w drops out of the dot products below.
    const __m128 m = Cross3(axis, n);
    const __m128 R = _mm_mul_ps(Dot3(n, n), _mm_mul_ps(radius, radius));
    const __m128 r = ReciprocalOneStep(Dot3(m, D));
    // From here parameters are fractions of the full length, since D spans all of it. For origin
    // 0, u = +x, maxT = 5, a z axis through x = 3 and radius 1: t0 = 3/5, s = 1, tHit = 0.6 - 0.2
    // = 0.4, travel 2.
    const __m128 t0 = _mm_mul_ps(Dot3(Negate(w), m), r);
    const __m128 k = Dot3(_mm_add_ps(_mm_mul_ps(t0, D), w), n);
    const __m128 kk = _mm_mul_ps(k, k);
    const __m128 lineMisses = _mm_cmplt_ps(R, kk);
    const __m128 s = _mm_sqrt_ps(_mm_sub_ps(R, kk));
    const __m128 tHit = _mm_sub_ps(t0, _mm_mul_ps(s, r));
    const __m128 inRange = _mm_cmplt_ps(Abs(_mm_sub_ps(tHit, Half())), Half());
    // The range test is inverted rather than rewritten as its opposite, so a NaN tHit, which fails
    // every ordered compare, counts as a miss.
    __m128 miss = _mm_or_ps(_mm_or_ps(_mm_xor_ps(inRange, _mm_cmpeq_ps(zero, zero)), _mm_cmplt_ps(t0, zero)),
                            _mm_or_ps(_mm_cmpeq_ps(c, One()), lineMisses));
    // An origin inside overrides every miss reason, even a ray parallel to the axis.
    miss = _mm_andnot_ps(inside, miss);
    const __m128 tSel = Select(inside, zero, tHit);
    // The radial offset of the contact scaled by |n| squared; Unit removes the scale.
    const __m128 nv = Select(inside, wp, _mm_sub_ps(_mm_mul_ps(k, n), _mm_mul_ps(s, m)));
    // Masking after Unit gives exact zeros on a miss, whatever Unit made of the unused lanes.
    const __m128 normal = _mm_andnot_ps(miss, Unit(nv));
    const __m128 travel = _mm_mul_ps(Select(miss, One(), tSel), maxT);
    const __m128 hit = _mm_xor_ps(_mm_or_ps(inside, miss), _mm_cmpeq_ps(zero, zero));
    return {hit, travel, normal, inside};
}

void RoundCastStore(const RoundCastResult& result, Vector4& out, Vector4& outTravel, Vector4& outNormal,
                    Vector4& outInside)
{
    Store(out, result.hit);
    Store(outTravel, result.travel);
    Store(outNormal, result.normal);
    Store(outInside, result.inside);
}
} // namespace

Vector4& RaySphereCast(Vector4& out, Vector4& outT, Vector4& outNormal, Vector4& outInside,
                       const Vector4& origin, const Vector4& unitDir, const Vector4& maxT,
                       const Vector4& centre, const Vector4& radius)
{
    const RoundCastResult result =
        RoundCastSphere(Load(origin), Load(unitDir), Load(maxT), Load(centre), Load(radius));
    RoundCastStore(result, out, outT, outNormal, outInside);
    return out;
}

Vector4& RayCylinderCast(Vector4& out, Vector4& outDistance, Vector4& outNormal, Vector4& outInside,
                         const Vector4& origin, const Vector4& unitDir, const Vector4& maxT,
                         const Vector4& axisPoint, const Vector4& axis, const Vector4& radius)
{
    const RoundCastResult result =
        RoundCastCylinder(Load(origin), Load(unitDir), Load(maxT), Load(axisPoint), Load(axis), Load(radius));
    RoundCastStore(result, out, outDistance, outNormal, outInside);
    return out;
}

Vector4& RayCapsuleCast(Vector4& out, Vector4& outDistance, Vector4& outAxisParam, Vector4& outNormal,
                        Vector4& outInside, const Vector4& origin, const Vector4& unitDir,
                        const Vector4& maxT, const Vector4& centre, const Vector4& axis,
                        const Vector4& halfLength, const Vector4& radius)
{
    const __m128 o = Load(origin);
    const __m128 u = Load(unitDir);
    const __m128 limit = Load(maxT);
    const __m128 c = Load(centre);
    const __m128 ax = Load(axis);
    const __m128 half = Load(halfLength);
    const __m128 r = Load(radius);
    const RoundCastResult cylinder = RoundCastCylinder(o, u, limit, c, ax, r);
    // The caps matter only once the ray meets, or starts in, the infinite cylinder.
    if (_mm_movemask_ps(_mm_or_ps(cylinder.hit, cylinder.inside)) != 0xF)
    {
        Store(outAxisParam, _mm_setzero_ps());
        RoundCastStore(cylinder, out, outDistance, outNormal, outInside);
        return out;
    }
    // Axial coordinate of the cylinder entry, or of the origin when it starts inside, where travel
    // is 0.
    const __m128 a = Dot3(_mm_add_ps(_mm_mul_ps(u, cylinder.travel), _mm_sub_ps(o, c)), ax);
    const __m128 param = _mm_min_ps(half, _mm_max_ps(Negate(half), a));
    const __m128 onSide = _mm_cmple_ps(Abs(a), half);
    // One cap is enough: from beyond an end, the ray must cross that end's disc, which lies in
    // this sphere, to reach the rest. The cast restarts from the ray's origin, so its travel needs
    // no correction. With half 1, radius 0.5 and an origin at 5 on the axis looking back, a = 5,
    // param = 1 and travel = 4 - 0.5 = 3.5.
    const RoundCastResult cap = RoundCastSphere(o, u, limit, _mm_add_ps(c, _mm_mul_ps(param, ax)), r);
    Store(outAxisParam, param);
    RoundCastStore({Select(onSide, cylinder.hit, cap.hit), Select(onSide, cylinder.travel, cap.travel),
                    Select(onSide, cylinder.normal, cap.normal), Select(onSide, cylinder.inside, cap.inside)},
                   out, outDistance, outNormal, outInside);
    return out;
}
} // namespace ko::collision
