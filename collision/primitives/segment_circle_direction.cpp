/*
 * Searches a segment for the point nearest a circle's rim and returns the unit direction between
 * the two. It compares distance slopes at a starting point P1 and at the segment's lower end along
 * the normal. Equal signs lead to an alternating projection or a choice of end, opposite signs to
 * a shrinking bracket. Each sample point travels with its rim point and slope, and every exit
 * passes through Final, which handles degenerate directions.
 */
#include "collision/primitives/segment_circle_direction.h"

#include <cmath>
#include <utility>

#include "collision/primitives/collision_constants.h"
#include "collision/primitives/line_primitives.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

struct CircleSearch
{
    Vector4 centre, normal, radius, e;

    // The rim point nearest x.
    Vector4 Rim(const Vector4& x) const
    {
        Vector4 v, out;
        Store(v, _mm_sub_ps(Load(x), Load(centre)));
        RimPointToward(out, v, centre, normal, radius);
        return out;
    }
    // (rim - x).e: the along-segment slope of the squared distance to the rim, up to a factor.
    float Slope(const Vector4& x, const Vector4& rim) const
    {
        // The factor is -2, so a positive value means the distance shrinks towards b.
        return _mm_cvtss_f32(Dot3(_mm_sub_ps(Load(rim), Load(x)), Load(e)));
    }
    Vector4& Final(Vector4& out, const Vector4& x, const Vector4& rim) const
    {
        return SegmentDirectionWithFallback(out, rim, x, centre, normal, e);
    }
};

// d is a displacement, not the second end point.
Vector4 CircleLerp(const Vector4& p, const Vector4& d, float t)
{
    Vector4 out;
    Store(out, _mm_add_ps(Load(p), _mm_mul_ps(_mm_set1_ps(t), Load(d))));
    return out;
}
} // namespace

Vector4& SegmentCircleDirection(Vector4& out, const Vector4& centre, const Vector4& normal,
                                const Vector4& radius, const Vector4& a, const Vector4& b)
{
    const __m128 n = Load(normal);
    const __m128 c = Load(centre);
    const __m128 e = _mm_sub_ps(Load(b), Load(a));
    CircleSearch search{centre, normal, radius, {}};
    Store(search.e, e);

    // Start at the segment point whose projection into the plane is nearest the centre.
    const __m128 ep = Cross3(Cross3(n, e), n);
    // ep is e without its normal part, so ee is its squared length. A segment parallel to the
    // normal has ee = 0; the other arm below then gives t0 = 0 without a reciprocal, and P1
    // becomes the high end.
    const __m128 ee = Dot3(ep, e);
    const __m128 along = Dot3(_mm_sub_ps(c, Load(a)), ep);
    const float t0 = _mm_cvtss_f32(ee) > 0.0f ? _mm_cvtss_f32(_mm_mul_ps(along, ReciprocalOneStep(ee)))
                                              : _mm_cvtss_f32(_mm_mul_ps(along, ee));
    const bool descending = _mm_cvtss_f32(Dot3(n, e)) < 0.0f;
    const Vector4& low = descending ? b : a;
    const Vector4& high = descending ? a : b;
    const Vector4 P1 = 0.0f < t0 && t0 < 1.0f ? CircleLerp(a, search.e, t0) : high;
    const Vector4 R1 = search.Rim(P1);
    const float f1 = search.Slope(P1, R1);
    Vector4 X2 = low;
    Vector4 R = search.Rim(low);
    const float f2 = search.Slope(low, R);

    if (f1 * f2 > 0.0f)
    {
        // No sign change between P1 and the low end.
        bool converged = false;
        // low is no higher than P1 along n, so here the whole stretch between them lies below the
        // plane.
        if (_mm_cvtss_f32(Dot3(_mm_sub_ps(Load(P1), c), n)) < 0.0f)
        {
            Vector4 span;
            Store(span, _mm_sub_ps(Load(low), Load(P1)));
            const __m128 spanSq = Dot3(Load(span), Load(span));
            // Too short to divide by its squared length; either end serves.
            if (_mm_cvtss_f32(spanSq) < _mm_cvtss_f32(Load(kTinyLengthSq)))
                return search.Final(out, low, R);
            const float s = _mm_cvtss_f32(ReciprocalOneStep(spanSq));
            // Outside (0, 1) by more than the tolerance, so the first pass cannot count as
            // converged.
            float tp = 2.0f;
            for (int count = 0;;)
            {
                // Projects the current rim point onto the span; the next rim point is then taken
                // from that projection.
                const float t = _mm_cvtss_f32(Dot3(_mm_sub_ps(Load(R), Load(P1)), Load(span))) * s;
                // Leaving the span keeps the previous X2 and R, which still belong together.
                if (!(0.0f < t && t < 1.0f))
                    break;
                X2 = CircleLerp(P1, span, t);
                if (std::fabs(t - tp) < 0.0001f)
                {
                    converged = true;
                    break;
                }
                R = search.Rim(X2);
                if (++count == 20)
                {
                    converged = true;
                    break;
                }
                tp = t;
            }
        }
        if (converged)
            return search.Final(out, X2, R);
        // The flatter slope marks the nearer candidate. For (2, 0, 1) to (3, 1, 2) and a unit
        // circle about z, f1 is about -4.74 at the far end and f2 = -2, so the near end is used.
        if (std::fabs(f1) < std::fabs(f2))
            return search.Final(out, P1, R1);
        return search.Final(out, X2, R);
    }

    // Bracketed: side 1 keeps the non-negative slope, side 2 the non-positive one.
    Vector4 X1 = P1, Rim1 = R1, Rim2 = R;
    float g1 = f1, g2 = f2;
    if (g1 < g2)
    {
        // Point, rim and slope must swap together or the pairs come apart.
        std::swap(X1, X2);
        std::swap(Rim1, Rim2);
        std::swap(g1, g2);
    }
    float w = 1.0f;
    // With g1 >= 0 >= g2, g1 <= g2 means both are zero; stopping there also keeps the divisor
    // below positive.
    for (int count = 0; count < 10 && !(g1 <= g2); ++count)
    {
        const float lambda = g1 / (g1 - g2);
        // Blends the secant estimate with the midpoint, whose weight halves each pass. For g1 = 3,
        // g2 = -1, w = 1: lambda = 0.75 and u = 1.25/2 = 0.625. A positive w keeps u strictly
        // inside (0, 1).
        const float u = (lambda + 0.5f * w) / (1.0f + w);
        w = 0.5f * w;
        Vector4 x;
        Store(x,
              _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.0f - u), Load(X1)), _mm_mul_ps(_mm_set1_ps(u), Load(X2))));
        const Vector4 rim = search.Rim(x);
        const float f = search.Slope(x, rim);
        // A zero slope goes to side 1, so the signs of the bracket hold.
        if (f < 0.0f)
        {
            X2 = x;
            Rim2 = rim;
            g2 = f;
        }
        else
        {
            X1 = x;
            Rim1 = rim;
            g1 = f;
        }
    }
    // Takes the side whose slope is nearer zero: 0.3 against -0.1 picks side 2.
    if (g1 > -g2)
        return search.Final(out, X2, Rim2);
    return search.Final(out, X1, Rim1);
}
} // namespace ko::collision
