// The rim and side candidates between a flat-capped cylinder and hull edges. The closest pair of
// a segment and a circle has no closed form, so the rim candidate finds it by a short bracketed
// search, a projection iteration or an end-point choice, depending on how the edge lies.
#include "collision/hulls/cylinder_edge_axes.h"

#include "collision/hulls/best_axis.h"

namespace ko::collision
{
namespace
{
// The rim circle of the cap that faces the edge, and the edge's span D = p1 - p0.
struct CapRim
{
    __m128 centre; // K = C + a*h
    __m128 axis;   // a, the cap's outward side
    __m128 radius;
    __m128 span;

    // The rim point nearest x: K + r*unit(Y - (Y.a)a) with Y = x - K, or K + r*(Y - (Y.a)a)
    // unscaled when that is too short to normalise.
    __m128 Nearest(__m128 x) const
    {
        const __m128 y = _mm_sub_ps(x, centre);
        const __m128 across = _mm_sub_ps(y, _mm_mul_ps(Lane::Dot3(y, axis), axis));
        const __m128 lengthSq = Lane::Dot3(across, across);
        const __m128 tiny = _mm_cmplt_ps(lengthSq, Lane::Splat(VecConst::Tiny));
        const __m128 unit =
            Lane::Select(tiny, across, _mm_mul_ps(across, Lane::ReciprocalSqrtSplit(lengthSq)));
        return _mm_add_ps(centre, _mm_mul_ps(radius, unit));
    }
    // (R - x).D: zero where x and its rim point R are a closest pair.
    __m128 Gap(__m128 x, __m128 rimPoint) const { return Lane::Dot3(_mm_sub_ps(rimPoint, x), span); }
};

struct RimPair
{
    __m128 edgePoint; // S
    __m128 rimPoint;  // R
};

// Both ends of a bracket: an edge point, its rim point and their gap.
struct BracketSide
{
    __m128 x, rim, f;
};

RimPair BracketedSearch(const CapRim& cap, BracketSide a, BracketSide b)
{
    const __m128 half = Lane::Splat(VecConst::Half);
    const __m128 one = Lane::Splat(VecConst::One);
    __m128 weight = one;
    for (int iteration = 0; iteration < 10; ++iteration)
    {
        if (Lane::LaneX(_mm_cmple_ps(a.f, b.f)))
            break;
        const __m128 lambda = _mm_mul_ps(a.f, Lane::ReciprocalOnce(_mm_sub_ps(a.f, b.f)));
        const __m128 mu = _mm_mul_ps(_mm_add_ps(lambda, _mm_mul_ps(half, weight)),
                                     Lane::ReciprocalOnce(_mm_add_ps(weight, one)));
        const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, mu), a.x), _mm_mul_ps(mu, b.x));
        const __m128 rim = cap.Nearest(s);
        const __m128 f = cap.Gap(s, rim);
        const __m128 toB = _mm_cmplt_ps(f, _mm_setzero_ps());
        b = {Lane::Select(toB, s, b.x), Lane::Select(toB, rim, b.rim), Lane::Select(toB, f, b.f)};
        a = {Lane::Select(toB, a.x, s), Lane::Select(toB, a.rim, rim), Lane::Select(toB, a.f, f)};
        weight = _mm_mul_ps(weight, half);
    }
    const __m128 takeA = _mm_cmple_ps(a.f, Lane::Negate(b.f));
    return {Lane::Select(takeA, a.x, b.x), Lane::Select(takeA, a.rim, b.rim)};
}

// Runs the rim stage: the closest pair of the edge and the rim, the axis through it, and that
// axis scored over the whole hull and the cylinder's exact extent.
__m128 RimCandidate(__m128 best, const CapsuleShape& cylinder, const HullHandle& handle, const CapRim& cap,
                    __m128 p0, __m128 p1)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = Lane::Splat(VecConst::One);
    const __m128 tiny = Lane::Splat(VecConst::Tiny);
    const __m128 a = cap.axis;
    const __m128 span = cap.span;

    // Start points: X0 the end farther towards -a, X1 the edge point nearest the axis line when it
    // lies strictly inside the edge, else the other end.
    const __m128 spanAcross = Lane::Cross3(Lane::Cross3(a, span), a);
    const __m128 denominator = Lane::Dot3(spanAcross, span);
    const __m128 t = _mm_and_ps(
        _mm_cmpgt_ps(denominator, zero),
        _mm_mul_ps(Lane::Dot3(_mm_sub_ps(cap.centre, p0), spanAcross), Lane::ReciprocalOnce(denominator)));
    const __m128 downwards = _mm_cmplt_ps(Lane::Dot3(span, a), zero);
    const __m128 x0 = Lane::Select(downwards, p1, p0);
    const __m128 otherEnd = Lane::Select(downwards, p0, p1);
    const __m128 inside = _mm_and_ps(_mm_cmplt_ps(zero, t), _mm_cmplt_ps(t, one));
    const __m128 x1 = Lane::Select(inside, _mm_add_ps(p0, _mm_mul_ps(t, span)), otherEnd);
    const __m128 r0 = cap.Nearest(x0);
    const __m128 r1 = cap.Nearest(x1);
    const __m128 f0 = cap.Gap(x0, r0);
    const __m128 f1 = cap.Gap(x1, r1);

    RimPair pair = {x0, r0};
    if (Lane::LaneX(_mm_cmple_ps(_mm_mul_ps(f0, f1), zero)))
    {
        // The end with the larger gap is the A side.
        const __m128 x1IsA = _mm_cmpge_ps(f1, f0);
        const BracketSide sideA = {Lane::Select(x1IsA, x1, x0), Lane::Select(x1IsA, r1, r0),
                                   Lane::Select(x1IsA, f1, f0)};
        const BracketSide sideB = {Lane::Select(x1IsA, x0, x1), Lane::Select(x1IsA, r0, r1),
                                   Lane::Select(x1IsA, f0, f1)};
        pair = BracketedSearch(cap, sideA, sideB);
    }
    else
    {
        bool chooseEnd = true;
        if (Lane::LaneX(_mm_cmplt_ps(Lane::Dot3(_mm_sub_ps(x1, cap.centre), a), zero)))
        {
            // Projection: move along X1 + lambda*(X0 - X1) to the foot of the current rim point.
            chooseEnd = false;
            const __m128 e = _mm_sub_ps(x0, x1);
            const __m128 lengthSq = Lane::Dot3(e, e);
            if (!Lane::LaneX(_mm_cmplt_ps(lengthSq, tiny)))
            {
                const __m128 inverse = Lane::ReciprocalOnce(lengthSq);
                const __m128 step = Lane::Splat(VecConst::ConvergenceStep);
                __m128 previous = Lane::Splat(VecConst::Two);
                for (int iteration = 0; iteration < 20; ++iteration)
                {
                    const __m128 lambda = _mm_mul_ps(Lane::Dot3(_mm_sub_ps(pair.rimPoint, x1), e), inverse);
                    if (!Lane::LaneX(_mm_and_ps(_mm_cmplt_ps(zero, lambda), _mm_cmplt_ps(lambda, one))))
                    {
                        chooseEnd = true;
                        break;
                    }
                    const __m128 s = _mm_add_ps(x1, _mm_mul_ps(lambda, e));
                    if (Lane::LaneX(_mm_cmplt_ps(Lane::Abs(_mm_sub_ps(lambda, previous)), step)))
                    {
                        // The rim point stays that of the previous edge point.
                        pair.edgePoint = s;
                        break;
                    }
                    pair = {s, cap.Nearest(s)};
                    previous = lambda;
                }
            }
        }
        if (chooseEnd && Lane::LaneX(_mm_cmplt_ps(Lane::Abs(f1), Lane::Abs(f0))))
            pair = {x1, r1};
    }

    // The axis through the pair; where the points meet, across the edge and the rim's tangent; where
    // those are parallel too, the cap's axis.
    const __m128 delta = _mm_sub_ps(pair.edgePoint, pair.rimPoint);
    const __m128 tangent = Lane::Cross3(_mm_sub_ps(pair.rimPoint, cap.centre), a);
    const __m128 across = Lane::Cross3(tangent, span);
    const __m128 deltaSq = Lane::Dot3(delta, delta);
    const __m128 acrossSq = Lane::Dot3(across, across);
    const __m128 u =
        Lane::Select(_mm_cmpgt_ps(deltaSq, tiny), _mm_mul_ps(delta, Lane::ReciprocalSqrtSplit(deltaSq)),
                     Lane::Select(_mm_cmpgt_ps(acrossSq, tiny),
                                  _mm_mul_ps(across, Lane::ReciprocalSqrtSplit(acrossSq)), a));

    // Scored over both whole shapes, without the margin.
    const __m128 c = Lane::Abs(Lane::Dot3(u, Lane::Load(cylinder.axis)));
    const __m128 extent =
        _mm_add_ps(_mm_mul_ps(cap.radius, _mm_sqrt_ps(_mm_max_ps(zero, _mm_sub_ps(one, _mm_mul_ps(c, c))))),
                   _mm_mul_ps(Lane::Load(cylinder.halfLength), c));
    const __m128 centre = Lane::Dot3(u, Lane::Load(cylinder.centre));
    Vector3 axis;
    _mm_store_ps(&axis.x, u);
    Vector4 lo, hi;
    handle.HullProjectionInterval(axis, lo, hi);
    const __m128 sepPlus = _mm_sub_ps(_mm_sub_ps(centre, extent), Lane::Load(hi));
    const __m128 sepMinus = _mm_sub_ps(Lane::Load(lo), _mm_add_ps(centre, extent));
    return BestAxis::OfferTurned(best, u, sepPlus, sepMinus);
}

// Both candidates of one edge folded into the best axis b, which stays in a register.
__m128 CylinderEdgeCandidates(const CapsuleShape& cylinder, const HullHandle& handle, __m128 d, __m128 start,
                              __m128 end, __m128 first, __m128 second, __m128 margin, __m128 b)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = Lane::Splat(VecConst::One);
    const __m128 c = Lane::Load(cylinder.centre);
    const __m128 axisA = Lane::Load(cylinder.axis);
    const __m128 r = Lane::Load(cylinder.radius);

    // The cap on the side of the cylinder that faces the edge's line.
    const __m128 span = _mm_sub_ps(end, start);
    const __m128 towardsCentre = Lane::Cross3(span, Lane::Cross3(span, _mm_sub_ps(start, c)));
    const __m128 a =
        Lane::Select(_mm_cmplt_ps(Lane::Dot3(towardsCentre, axisA), zero), axisA, Lane::Negate(axisA));
    const CapRim cap = {_mm_add_ps(c, _mm_mul_ps(a, Lane::Load(cylinder.halfLength))), a, r, span};

    // A cap disc wholly beyond one of the edge's face planes cannot give the rim axis.
    __m128 beyond = zero;
    const __m128 planes[2] = {first, second};
    for (const __m128 n : planes)
    {
        const __m128 na = Lane::Dot3(n, a);
        const __m128 reach =
            _mm_mul_ps(r, _mm_sqrt_ps(_mm_max_ps(zero, _mm_sub_ps(one, _mm_mul_ps(na, na)))));
        const __m128 away = Lane::Negate(n);
        beyond = _mm_or_ps(
            beyond, _mm_cmplt_ps(_mm_add_ps(Lane::Dot3(away, cap.centre), reach), Lane::Dot3(away, start)));
    }
    if (!Lane::AnyLane(beyond) && handle.hull->vertexCount != 0)
        b = RimCandidate(b, cylinder, handle, cap, start, end);

    // The edge against the cylinder's side: d x A, turned as the hull edge's cone admits.
    const __m128 tolerance = Lane::Splat(VecConst::NormalConeTolerance);
    const __m128 below = Lane::Negate(tolerance);
    const __m128 k = Lane::Cross3(d, axisA);
    const __m128 c2 = Lane::Dot3(k, k);
    const __m128 m = _mm_mul_ps(k, Lane::ReciprocalSqrtSplit(c2));
    const __m128 h1 = Lane::Dot3(first, m);
    const __m128 h2 = Lane::Dot3(second, m);
    const __m128 towards = _mm_and_ps(_mm_cmplt_ps(h1, tolerance), _mm_cmplt_ps(h2, tolerance));
    const __m128 reversed = _mm_and_ps(_mm_cmpgt_ps(h1, below), _mm_cmpgt_ps(h2, below));
    const __m128 againstBest = _mm_cmplt_ps(Lane::Dot3(m, b), zero);
    const __m128 flip = _mm_and_ps(reversed, _mm_or_ps(Lane::Not(towards), againstBest));
    const __m128 axis = Lane::Select(flip, Lane::Negate(m), m);
    const __m128 separation = _mm_sub_ps(Lane::Dot3(_mm_sub_ps(c, start), axis), _mm_add_ps(margin, r));
    const __m128 admitted =
        _mm_and_ps(_mm_cmpgt_ps(c2, Lane::Splat(VecConst::ShortestCross)), _mm_or_ps(towards, reversed));
    return BestAxis::Offer(b, axis, separation, admitted);
}
} // namespace

void CylinderAxesVsHullEdge(const CapsuleShape& cylinder, const HullHandle& handle, const Vector4& d,
                            const Vector4& p0, const Vector4& p1, const Vector4& t1, const Vector4& t2,
                            const Vector4& margin, Vector4& best)
{
    Lane::Store(best,
                CylinderEdgeCandidates(cylinder, handle, Lane::Load(d), Lane::Load(p0), Lane::Load(p1),
                                       Lane::Load(t1), Lane::Load(t2), Lane::Load(margin), Lane::Load(best)));
}

void HullEdgeAxesVsCylinder(const HullHandle& handle, const CapsuleShape& cylinder, const Vector4& margin,
                            Vector4& best)
{
    const ConvexHull& hull = *handle.hull;
    if (hull.vertexCount == 0)
        return;
    const __m128 m = Lane::Load(margin);
    __m128 b = Lane::Load(best);
    const uint32_t edgeCount = hull.halfEdgesCount >> 1;
    for (uint32_t i = 0; i < edgeCount; ++i)
    {
        const uint32_t h = 2 * i;
        b = CylinderEdgeCandidates(
            cylinder, handle, Lane::Load(hull.Dir(h)), Lane::Load(hull.Position(hull.Tail(h))),
            Lane::Load(hull.Position(hull.Head(h))), Lane::Load(hull.Dir(hull.Next(h))),
            Lane::Load(hull.Dir(hull.Next(ConvexHull::Twin(h)))), m, b);
    }
    Lane::Store(best, b);
}
void ConvexHull::EdgeAxesVsCylinder(const CapsuleShape& cylinder, Vector4& best) const
{
    Vector4 noMargin;
    HullEdgeAxesVsCylinder({this}, cylinder, Vector4Zero(noMargin), best);
}
} // namespace ko::collision
