#pragma once
// The lane steps every separating-axis candidate shares: the cone tolerance tests, the strict
// branch-free update of the best axis, and the edge-against-vertex and edge-against-edge
// candidates over any set of constraint directions. A direction set answers Above(a), all
// t.a > -1e-5 (it admits a), and Below(a), all t.a < 1e-5, as lane masks; an empty set is all true.
#include <array>
#include <cstddef>

#include "collision/primitives/axis_tolerances.h"
#include "collision/primitives/vector_operations.h"

namespace ko::collision::AxisLanes
{
using namespace Simd;

inline __m128 Tolerance()
{
    return _mm_set1_ps(kAxisCandidateConeTolerance);
}
inline __m128 AllTrue()
{
    return _mm_cmpeq_ps(_mm_setzero_ps(), _mm_setzero_ps());
}
// -1e-5 < t.a
inline __m128 Above(__m128 t, __m128 a)
{
    return _mm_cmplt_ps(Negate(Tolerance()), Dot3(t, a));
}
// t.a < 1e-5
inline __m128 Below(__m128 t, __m128 a)
{
    return _mm_cmplt_ps(Dot3(t, a), Tolerance());
}

// Replaces all four lanes of best by (axis.xyz, separation.w) where admitted and separation is
// strictly greater than best.w, lane by lane; a losing candidate leaves every bit as it was.
inline void Offer(Vector4& best, __m128 axis, __m128 separation, __m128 admitted)
{
    const __m128 current = Load(best);
    const __m128 raise = _mm_and_ps(admitted, _mm_cmplt_ps(KoMathVPU::SplatW(current), separation));
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    Store(best, Select(raise, Select(xyz, axis, separation), current));
}

// A fixed number of directions, known where the candidate is formed.
// (A plain array: std::array of __m128 drops the vector type's alignment attribute.)
template <size_t N> struct Directions
{
    __m128 t[N];

    __m128 Above(__m128 a) const
    {
        __m128 mask = AllTrue();
        for (const __m128& d : t)
            mask = _mm_and_ps(mask, AxisLanes::Above(d, a));
        return mask;
    }
    __m128 Below(__m128 a) const
    {
        __m128 mask = AllTrue();
        for (const __m128& d : t)
            mask = _mm_and_ps(mask, AxisLanes::Below(d, a));
        return mask;
    }
};
template <> struct Directions<0>
{
    __m128 Above(__m128) const { return AllTrue(); }
    __m128 Below(__m128) const { return AllTrue(); }
};
using NoDirections = Directions<0>;
inline Directions<1> Single(__m128 a)
{
    return {{a}};
}
inline Directions<2> Pair(__m128 a, __m128 b)
{
    return {{a, b}};
}
inline Directions<3> Triple(__m128 a, __m128 b, __m128 c)
{
    return {{a, b, c}};
}

// Edge through Q along unit u against a vertex at Q + d: the axis across the edge towards the
// vertex, a = unit(unit(d) - (unit(d).u)u). Admitted where |d|^2 is not 0, the across part is
// longer than 1e-11 squared, every target constraint admits a and no edge side s has s.a of
// 1e-5 or more. The separation is d.a - r. True when admitted in any lane.
template <class Sides, class Targets>
bool EdgeVertexCandidate(__m128 u, const Sides& sides, const Targets& targets, __m128 d, __m128 r,
                         Vector4& best)
{
    const __m128 dd = Dot3(d, d);
    const __m128 unitD = _mm_mul_ps(d, ReciprocalSqrt(dd));
    const __m128 across = _mm_sub_ps(unitD, _mm_mul_ps(Dot3(unitD, u), u));
    const __m128 ww = Dot3(across, across);
    const __m128 a = _mm_mul_ps(across, ReciprocalSqrt(ww));
    const __m128 wellFormed = _mm_and_ps(_mm_cmpneq_ps(dd, _mm_setzero_ps()),
                                         _mm_cmplt_ps(_mm_set1_ps(kAxisCandidateDegenerateLength), ww));
    const __m128 admitted = _mm_and_ps(_mm_and_ps(wellFormed, targets.Above(a)), sides.Above(Negate(a)));
    Offer(best, a, _mm_sub_ps(Dot3(d, a), r), admitted);
    return AnyLane(admitted);
}

// Edge through Q along u against a target edge along e through Q + d: n = unit(u x e). The plus
// sign needs every edge side below and every target constraint above the tolerance band, the
// minus sign the reverse; when both pass, the sign follows the best axis (a dot of exactly 0
// keeps plus). Rejected when |u x e|^2 is not above 1e-10. The separation is a.d - r.
template <class Sides, class Targets>
void EdgeEdgeCandidate(__m128 u, const Sides& sides, __m128 e, const Targets& targets, __m128 d, __m128 r,
                       Vector4& best)
{
    // e.zxy*u.yzx - e.yzx*u.zxy, which is u x e term for term.
    const __m128 c = Cross3(u, e);
    const __m128 cc = Dot3(c, c);
    const __m128 n = _mm_mul_ps(c, ReciprocalSqrt(cc));
    const __m128 plus = _mm_and_ps(sides.Below(n), targets.Above(n));
    const __m128 minus = _mm_and_ps(sides.Above(n), targets.Below(n));
    const __m128 against = _mm_cmplt_ps(Dot3(n, Load(best)), _mm_setzero_ps());
    const __m128 flip = _mm_and_ps(minus, _mm_or_ps(_mm_andnot_ps(plus, AllTrue()), against));
    const __m128 a = Select(flip, Negate(n), n);
    const __m128 admitted =
        _mm_and_ps(_mm_cmplt_ps(_mm_set1_ps(kAxisCandidateEdgeDegenerateLength), cc), _mm_or_ps(plus, minus));
    Offer(best, a, _mm_sub_ps(Dot3(a, d), r), admitted);
}
} // namespace ko::collision::AxisLanes
