/*
 * Searches for nearest points by moving a candidate along the segment, or round the second
 * circle's rim, and pairing it with its nearest rim point through RimCircle::Rim. Each candidate
 * carries a signed slope that vanishes at a stationary pair; where two slopes differ in sign, a
 * damped false-position search narrows the bracket. Segments whose slopes agree go through
 * alternating projections or an end choice instead. The chosen pair's difference is normalised,
 * with cross products and then a normal as fallbacks when the points coincide. Inputs are loaded
 * before out is stored, so out may share storage with one.
 */
#include "collision/hulls/circle_directions.h"

#include <cmath>
#include <utility>

#include "collision/hulls/lane_operations.h"

namespace ko::collision::Hulls
{
namespace
{
float CircleX(__m128 v)
{
    return _mm_cvtss_f32(v);
}

__m128 CircleSplat(float f)
{
    return _mm_set1_ps(f);
}

// One refinement, and v unscaled where |v|² is below 1e-30.
__m128 CircleNormaliseGuarded(__m128 v)
{
    const __m128 lengthSq = Lane::Dot3(v, v);
    // Computed for a zero v too; the selection below then discards it.
    const __m128 scaled = _mm_mul_ps(v, Lane::ReciprocalSqrtAdd(lengthSq));
    return Lane::Select(Lane::Less(lengthSq, Lane::Load(VecConst::Tiny)), v, scaled);
}

// Two refinements and no guard.
__m128 CircleNormaliseTwice(__m128 v)
{
    return _mm_mul_ps(v, Lane::ReciprocalSqrtAddTwice(Lane::Dot3(v, v)));
}

// Refined once where x > 0; x itself elsewhere.
__m128 CircleReciprocal(__m128 x)
{
    // A divisor of 0 stays 0, so a segment parameter built on it comes out 0, not infinite.
    return Lane::Select(_mm_cmpgt_ps(x, Lane::Zero()), Lane::ReciprocalOnce(x), x);
}

struct RimCircle
{
    // n must be unit length, since Rim subtracts n(n.offset) to reach the plane.
    __m128 c, n, r;

    // The rim point nearest X; a point on the axis keeps its unscaled in-plane offset.
    __m128 Rim(__m128 x) const
    {
        const __m128 offset = _mm_sub_ps(x, c);
        const __m128 inPlane = _mm_sub_ps(offset, _mm_mul_ps(n, Lane::Dot3(n, offset)));
        // For a unit circle about the origin facing +Z, X = (2, 0, -1) gives (1, 0, 0), while X =
        // (0, 0, -1) gives the centre.
        return _mm_add_ps(c, _mm_mul_ps(r, CircleNormaliseGuarded(inPlane)));
    }
};

// From the segment point X and its rim point K: their difference, else the direction across both
// the rim's tangent at K and the segment, else the circle's normal.
__m128 SegmentCircleResult(const RimCircle& circle, __m128 d, __m128 x, __m128 k)
{
    const __m128 tiny = Lane::Load(VecConst::Tiny);
    const __m128 diff = _mm_sub_ps(x, k);
    const __m128 diffSq = Lane::Dot3(diff, diff);
    if (Lane::LaneX(_mm_cmpgt_ps(diffSq, tiny)))
        return _mm_mul_ps(diff, Lane::ReciprocalSqrtAdd(diffSq));
    // With K - C = (1, 0, 0), N = +Z and d = (0, 0, 2) the tangent is (0, -1, 0) and m is (-2, 0,
    // 0); reversing d reverses the answer.
    const __m128 m = Lane::Cross3(Lane::Cross3(_mm_sub_ps(k, circle.c), circle.n), d);
    const __m128 mSq = Lane::Dot3(m, m);
    if (Lane::LaneX(_mm_cmpgt_ps(mSq, tiny)))
        return _mm_mul_ps(m, Lane::ReciprocalSqrtAdd(mSq));
    // Reached when K is the centre, or when d is zero or runs along the tangent.
    return circle.n;
}

struct RimSegmentSide
{
    // g is (k - p).d: positive while moving p along d brings it nearer to k.
    __m128 p, k;
    float g;
};
} // namespace

Vector4& SegmentCircleDirection(Vector4& out, const Vector4& C, const Vector4& N, const Vector4& R,
                                const Vector4& P0, const Vector4& P1)
{
    const RimCircle circle{Lane::Load(C), Lane::Load(N), Lane::Load(R)};
    const __m128 p0 = Lane::Load(P0);
    const __m128 p1 = Lane::Load(P1);
    const __m128 d = _mm_sub_ps(p1, p0);
    // The part of d in the circle's plane, so t0 is where the segment's line passes nearest the
    // circle's axis. A segment parallel to the axis gives t0 = 0, and s becomes the high end.
    const __m128 dp = Lane::Cross3(Lane::Cross3(circle.n, d), circle.n);
    const __m128 t0 =
        _mm_mul_ps(Lane::Dot3(_mm_sub_ps(circle.c, p0), dp), CircleReciprocal(Lane::Dot3(dp, d)));

    const bool downward = CircleX(Lane::Dot3(d, circle.n)) < 0.0f;
    const __m128 low = downward ? p1 : p0;
    const __m128 high = downward ? p0 : p1;
    const float t0x = CircleX(t0);
    const __m128 s = (t0x > 0.0f && t0x < 1.0f) ? _mm_add_ps(p0, _mm_mul_ps(t0, d)) : high;

    const __m128 kS = circle.Rim(s);
    const __m128 kL = circle.Rim(low);
    const float gS = CircleX(Lane::Dot3(_mm_sub_ps(kS, s), d));
    const float gL = CircleX(Lane::Dot3(_mm_sub_ps(kL, low), d));

    __m128 result;
    if (gS * gL > 0.0f)
    {
        // Both ends lean the same way: project alternately between the segment and the rim.
        __m128 x = low;
        __m128 k = kL;
        bool endChoice = true;
        const __m128 l = _mm_sub_ps(low, s);
        const __m128 lSq = Lane::Dot3(l, l);
        if (CircleX(Lane::Dot3(circle.n, _mm_sub_ps(s, circle.c))) < 0.0f && CircleX(lSq) > 0.0f)
        {
            const __m128 invLSq = CircleReciprocal(lSq);
            // Accepted parameters lie in 0 to 1, so starting from 2 makes the first difference at
            // least 1.
            float previous = 2.0f;
            endChoice = false;
            for (int i = 0; i < 20; ++i)
            {
                // For the unit circle at the origin and the segment (0, 0, -1) to (3, 0, -2): s is
                // the first end, K = (1, 0, 0), l = (3, 0, -1), t = 2 / 10, and x = (0.6, 0,
                // -1.2).
                const __m128 t = _mm_mul_ps(Lane::Dot3(_mm_sub_ps(k, s), l), invLSq);
                const float tx = CircleX(t);
                if (tx < 0.0f || tx > 1.0f)
                {
                    endChoice = true;
                    break;
                }
                x = _mm_add_ps(s, _mm_mul_ps(t, l));
                // Converged: K still belongs to the previous point, as it should.
                if (std::fabs(tx - previous) < CircleX(Lane::Load(VecConst::ConvergenceStep)))
                    break;
                k = circle.Rim(x);
                previous = tx;
            }
        }
        // Otherwise the pair last reached stays, which is low with kL when no round was completed.
        if (endChoice && std::fabs(gS) < std::fabs(gL))
        {
            x = s;
            k = kS;
        }
        result = SegmentCircleResult(circle, d, x, k);
    }
    else
    {
        // The slope changes sign between the ends: a bracketed root search.
        RimSegmentSide a{s, kS, gS};
        RimSegmentSide b{low, kL, gL};
        // Keeps a.g >= 0 >= b.g, which the loop preserves. A zero-length segment has both at 0,
        // skips the loop and answers from s.
        if (gS < gL)
            std::swap(a, b);
        float w = 1.0f;
        for (int i = 0; i < 10 && a.g > b.g; ++i)
        {
            // False position pulled towards the midpoint, the pull fading as w halves: slopes 3
            // and -1 give 0.75, blended to 0.625 in the first round.
            const float blend = (a.g / (a.g - b.g) + 0.5f * w) / (1.0f + w);
            const __m128 x =
                _mm_add_ps(_mm_mul_ps(CircleSplat(1.0f - blend), a.p), _mm_mul_ps(CircleSplat(blend), b.p));
            const __m128 k = circle.Rim(x);
            const float g = CircleX(Lane::Dot3(_mm_sub_ps(k, x), d));
            if (g < 0.0f)
                b = RimSegmentSide{x, k, g};
            else
                a = RimSegmentSide{x, k, g};
            w *= 0.5f;
        }
        const RimSegmentSide& chosen = a.g > -b.g ? b : a;
        result = SegmentCircleResult(circle, d, chosen.p, chosen.k);
    }
    Lane::Store(out, result);
    return out;
}

bool CircleCircleDirection(const Vector4& Ca, const Vector4& Na, const Vector4& Ra, const Vector4& Cb,
                           const Vector4& Nb, const Vector4& Rb, const Vector4& W, Vector4& out)
{
    const RimCircle a{Lane::Load(Ca), Lane::Load(Na), Lane::Load(Ra)};
    const RimCircle b{Lane::Load(Cb), Lane::Load(Nb), Lane::Load(Rb)};
    const __m128 w = Lane::Load(W);
    const float smallest = CircleX(Lane::Load(VecConst::SmallestNormal));
    const float ra = CircleX(a.r);
    const float rb = CircleX(b.r);
    const float eps = std::fmin(ra, rb) * CircleX(Lane::Load(VecConst::CircleRelativeEpsilon));
    // Written as a negation so that a NaN eps is refused as well.
    if (!(eps >= smallest))
        return false;

    // The rim points farthest from the centres across w, each in its own circle's plane; w must be
    // unit length and lie in both planes.
    __m128 pa = _mm_add_ps(a.c, _mm_mul_ps(a.r, Lane::Cross3(a.n, w)));
    __m128 pb = _mm_add_ps(b.c, _mm_mul_ps(b.r, Lane::Cross3(w, b.n)));
    const auto insideOf = [](const RimCircle& circle, __m128 p)
    {
        const __m128 offset = _mm_sub_ps(p, circle.c);
        const __m128 inPlane = _mm_sub_ps(offset, _mm_mul_ps(circle.n, Lane::Dot3(circle.n, offset)));
        // Strict, so a point projecting exactly onto the rim is not inside.
        return CircleX(Lane::Dot3(inPlane, inPlane)) < CircleX(_mm_mul_ps(circle.r, circle.r));
    };
    if (insideOf(b, pa) || insideOf(a, pb))
        return false;

    const __m128 centres = _mm_sub_ps(a.c, b.c);
    if (std::fabs(CircleX(Lane::Dot3(centres, w))) < eps)
    {
        const __m128 qa = a.Rim(pb);
        const __m128 qb = b.Rim(qa);
        const __m128 diff = _mm_sub_ps(qb, qa);
        // Used when the rim points meet. w is perpendicular to both normals, so with planes that
        // are not parallel this cannot vanish.
        const __m128 fallback = Lane::Cross3(_mm_add_ps(a.n, b.n), w);
        Lane::Store(out, CircleNormaliseTwice(CircleX(Lane::Dot3(diff, diff)) > smallest ? diff : fallback));
        return true;
    }

    // Seed on a's rim where the triangle of the two radii over the centre distance puts it.
    const float dSq = CircleX(Lane::Dot3(centres, centres));
    __m128 seed = a.c;
    if ((ra + rb) * (ra + rb) > dSq && dSq > smallest)
    {
        const float dist = std::sqrt(dSq);
        const float s = 0.5f * (dist + ra + rb);
        // Heron's formula, clamped at 0 for lengths that form no triangle. Radii 3 and 4 at
        // distance 5 give area 6 and height h = 2.4, so the seed lies 0.8 of the way from a's
        // centre to pa.
        const float area = std::fmax(s * (s - dist) * (s - ra) * (s - rb), 0.0f);
        const float h = 2.0f * std::sqrt(area) / dist;
        seed = _mm_add_ps(a.c, _mm_mul_ps(CircleSplat(h / ra), _mm_sub_ps(pa, a.c)));
    }

    // Zero when qb lies on the line from b's centre through qa's projection; the sign tells on
    // which side of that line it is.
    const auto side = [&b](__m128 qa, __m128 qb)
    { return CircleX(Lane::Dot3(b.n, Lane::Cross3(_mm_sub_ps(qa, b.c), _mm_sub_ps(qb, b.c)))); };
    struct RimPair
    {
        __m128 qb, qa;
        float s;
    };
    const __m128 qb1 = b.Rim(seed);
    const __m128 qa1 = a.Rim(qb1);
    RimPair hi{qb1, qa1, side(qa1, qb1)};
    RimPair lo{pb, a.Rim(pb), 0.0f};
    lo.s = side(lo.qa, pb);
    // Without a sign change there is no bracket, so the opposite point of b's rim is tried once;
    // if that fails too, the function returns false.
    if (lo.s * hi.s > 0.0f)
    {
        pb = _mm_sub_ps(_mm_add_ps(b.c, b.c), pb);
        lo = RimPair{pb, a.Rim(pb), 0.0f};
        lo.s = side(lo.qa, pb);
        if (lo.s * hi.s > 0.0f)
            return false;
    }
    if (hi.s < lo.s)
        std::swap(hi, lo);

    float weight = 1.0f;
    const RimPair* chosen = nullptr;
    for (int iteration = 0;; ++iteration)
    {
        // The end with the smaller magnitude is tested, and is taken regardless after ten blends.
        // Going on means hi.s >= eps and lo.s <= -eps, so the division below has a positive
        // divisor.
        if (hi.s > -lo.s)
        {
            if (lo.s > -eps || iteration == 10)
            {
                chosen = &lo;
                break;
            }
        }
        else if (hi.s < eps || iteration == 10)
        {
            chosen = &hi;
            break;
        }
        const float blend = (hi.s / (hi.s - lo.s) + 0.5f * weight) / (1.0f + weight);
        const __m128 x =
            _mm_add_ps(_mm_mul_ps(CircleSplat(1.0f - blend), hi.qb), _mm_mul_ps(CircleSplat(blend), lo.qb));
        // x lies in b's plane because both ends do, so rescaling its offset is enough to return to
        // the rim.
        const __m128 qb = _mm_add_ps(b.c, _mm_mul_ps(b.r, CircleNormaliseTwice(_mm_sub_ps(x, b.c))));
        const __m128 qa = a.Rim(qb);
        const float sx = side(qa, qb);
        if (sx >= 0.0f)
            hi = RimPair{qb, qa, sx};
        else
            lo = RimPair{qb, qa, sx};
        weight *= 0.5f;
    }

    const __m128 tiny = Lane::Load(VecConst::Tiny);
    const __m128 diff = _mm_sub_ps(chosen->qb, chosen->qa);
    const __m128 diffSq = Lane::Dot3(diff, diff);
    __m128 result = a.n;
    if (Lane::LaneX(_mm_cmpgt_ps(diffSq, tiny)))
        result = _mm_mul_ps(diff, Lane::ReciprocalSqrtAdd(diffSq));
    else
    {
        // The points coincide: the direction across both rim tangents, or a's normal if those are
        // parallel.
        const __m128 t = Lane::Cross3(Lane::Cross3(_mm_sub_ps(chosen->qa, a.c), a.n),
                                      Lane::Cross3(_mm_sub_ps(chosen->qb, b.c), b.n));
        const __m128 tSq = Lane::Dot3(t, t);
        if (Lane::LaneX(_mm_cmpgt_ps(tSq, tiny)))
            result = _mm_mul_ps(t, Lane::ReciprocalSqrtAdd(tSq));
    }
    Lane::Store(out, result);
    return true;
}
} // namespace ko::collision::Hulls
