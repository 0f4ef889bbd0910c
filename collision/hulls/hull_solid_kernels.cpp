// The separating-axis searches of a solid cylinder and of an oriented box against a convex hull,
// in the hull's frame, with their world-frame wrappers and entry points. Both measure from the
// solid's surface. The sense of the running axis changes between passes as each search states;
// w always holds the separation.
#include <cmath>

#include "collision/hulls/hull_kernel_support.h"
#include "collision/hulls/hull_separation_kernels.h"
#include "collision/hulls/lane_operations.h"
#include "collision/hulls/small_geometry.h"

namespace ko::collision
{
namespace
{
using namespace HullKernel;

float SkScalar(__m128 v)
{
    return _mm_cvtss_f32(v);
}
Vector4 SkVector(__m128 v)
{
    Vector4 out;
    Store(out, v);
    return out;
}

// The cylinder as the kernel reads its record: centre, unit axis, half-height and radius splats.
struct SkCylinder
{
    __m128 c, a, h, r;

    explicit SkCylinder(const CylinderRecord& record)
        : c(Load(record.centre)), a(Load(record.axis)), h(Load(record.halfLength)), r(Load(record.radius))
    {
    }
    // |t|.h + r.sqrt(max(1 - t^2, 0)) with t = n.a.
    __m128 Support(__m128 n) const
    {
        const __m128 t = Dot3(n, a);
        const __m128 side =
            _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(Load(VecConst::One), _mm_mul_ps(t, t)), Lane::Zero()));
        return _mm_add_ps(_mm_mul_ps(Lane::Abs(t), h), _mm_mul_ps(r, side));
    }
    __m128 Rim(__m128 X, __m128 K, __m128 N) const
    {
        Vector4 out;
        ProjectOntoRim(out, SkVector(_mm_sub_ps(X, K)), SkVector(K), SkVector(N), SkVector(r));
        return Load(out);
    }
};

// The range separation of unit n: the hull beyond the cylinder on the +n side (s1) or on the -n
// side (s2); (+n, s2) when s1 < s2, else (-n, s1).
void SkRangeCandidate(const KernelHull& hull, const SkCylinder& cyl, __m128 n, KernelBest& best)
{
    __m128 lo, hi;
    hull.TrackedInterval(n, lo, hi);
    const __m128 centre = Dot3(n, cyl.c);
    const __m128 sup = cyl.Support(n);
    const __m128 s1 = _mm_sub_ps(lo, _mm_add_ps(centre, sup));
    const __m128 s2 = _mm_sub_ps(_mm_sub_ps(centre, sup), hi);
    const __m128 second = KernelLess(s1, s2);
    best.Offer(Select(second, n, Negate(n)), Select(second, s2, s1), KernelTrue());
}

// One end of the bracketed search: a point of the edge, its rim projection and f = (R - P).e.
struct SkBracketEnd
{
    __m128 P, R;
    float f;
};

// The closest pair of the edge B + t.e (t in [0, 1]) and the rim of the cap (K, N), by the three
// searches of the kernel; P on the edge, R on the rim.
void SkEdgeRimPair(const SkCylinder& cyl, __m128 A, __m128 B, __m128 K, __m128 N, __m128& P, __m128& R)
{
    const __m128 e = _mm_sub_ps(A, B);
    const __m128 ep = _mm_sub_ps(e, _mm_mul_ps(Dot3(e, N), N));
    const __m128 epSquared = Dot3(ep, ep);
    const float t0 = SkScalar(epSquared) > 0.0f
                         ? SkScalar(_mm_mul_ps(Dot3(_mm_sub_ps(K, B), ep), Lane::ReciprocalOnce(epSquared)))
                         : 0.0f;
    const bool bHigh = SkScalar(Dot3(e, N)) < 0.0f;
    const __m128 high = bHigh ? B : A;
    const __m128 low = bHigh ? A : B;
    const __m128 Q = t0 > 0.0f && t0 < 1.0f ? _mm_add_ps(B, _mm_mul_ps(_mm_set1_ps(t0), e)) : high;
    const __m128 RQ = cyl.Rim(Q, K, N);
    const __m128 RL = cyl.Rim(low, K, N);
    const float fQ = SkScalar(Dot3(_mm_sub_ps(RQ, Q), e));
    const float fL = SkScalar(Dot3(_mm_sub_ps(RL, low), e));
    // The nearer of Q and low by |f|.
    const auto byF = [&]()
    {
        const bool q = std::fabs(fQ) < std::fabs(fL);
        P = q ? Q : low;
        R = q ? RQ : RL;
    };

    if (fQ * fL <= 0.0f)
    {
        // Bracketed: end a keeps the larger f.
        SkBracketEnd ea{Q, RQ, fQ}, eb{low, RL, fL};
        if (eb.f > ea.f)
            std::swap(ea, eb);
        float w = 1.0f;
        for (int i = 0; i < 10; ++i)
        {
            if (ea.f <= eb.f)
                break;
            const float t = (ea.f / (ea.f - eb.f) + 0.5f * w) / (1.0f + w);
            const __m128 X =
                _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.0f - t), ea.P), _mm_mul_ps(_mm_set1_ps(t), eb.P));
            const __m128 RX = cyl.Rim(X, K, N);
            const float fX = SkScalar(Dot3(_mm_sub_ps(RX, X), e));
            if (fX < 0.0f)
                eb = {X, RX, fX};
            else
                ea = {X, RX, fX};
            w *= 0.5f;
        }
        const SkBracketEnd& pick = ea.f <= -eb.f ? ea : eb;
        P = pick.P;
        R = pick.R;
        return;
    }
    if (SkScalar(Dot3(_mm_sub_ps(Q, K), N)) >= 0.0f)
    {
        byF();
        return;
    }
    // Alternating projection from Q towards low.
    const __m128 span = _mm_sub_ps(low, Q);
    const __m128 spanSquared = Dot3(span, span);
    if (SkScalar(spanSquared) < SkScalar(Load(VecConst::Tiny)))
    {
        P = low;
        R = RL;
        return;
    }
    const __m128 inverse = Lane::ReciprocalOnce(spanSquared);
    R = RL;
    P = Q;
    float tPrev = 2.0f;
    for (int i = 0; i < 20; ++i)
    {
        const float t = SkScalar(_mm_mul_ps(Dot3(_mm_sub_ps(R, Q), span), inverse));
        if (!(t > 0.0f && t < 1.0f))
        {
            byF();
            return;
        }
        P = _mm_add_ps(Q, _mm_mul_ps(_mm_set1_ps(t), span));
        if (std::fabs(t - tPrev) < SkScalar(Load(VecConst::ConvergenceStep)))
            return;
        R = cyl.Rim(P, K, N);
        tPrev = t;
    }
}

// The edge of hull half-edge 2k against the rim of the cap its line passes nearest to.
void SkEdgeRimCandidate(const KernelHull& hull, const SkCylinder& cyl, uint32_t k, KernelBest& best)
{
    const uint32_t h2 = 2 * k;
    const __m128 A = hull.V(hull.h->Head(h2));
    const __m128 B = hull.V(hull.h->Tail(h2));
    const __m128 g[2] = {hull.Dir(hull.h->Next(h2)), hull.Dir(hull.h->Next(h2 ^ 1u))};
    const __m128 e = _mm_sub_ps(A, B);
    const __m128 Bc = _mm_sub_ps(B, cyl.c);
    const bool top = SkScalar(Dot3(Cross3(e, Cross3(e, Bc)), cyl.a)) < 0.0f;
    const __m128 N = top ? cyl.a : Negate(cyl.a);
    const __m128 K = _mm_add_ps(cyl.c, _mm_mul_ps(N, cyl.h));

    // A rim that stays behind either neighbouring face plane cannot face the edge.
    for (const __m128& gi : g)
    {
        const __m128 minus = Negate(gi);
        const __m128 gn = Dot3(minus, N);
        const __m128 spread =
            _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(Load(VecConst::One), _mm_mul_ps(gn, gn)), Lane::Zero()));
        const __m128 extent = _mm_add_ps(Dot3(minus, K), _mm_mul_ps(cyl.r, spread));
        if (SkScalar(extent) < SkScalar(Dot3(minus, B)))
            return;
    }

    __m128 P, R;
    SkEdgeRimPair(cyl, A, B, K, N, P, R);
    Vector4 n;
    ClosestPairAxis(n, SkVector(R), SkVector(P), SkVector(K), SkVector(N), SkVector(e));
    SkRangeCandidate(hull, cyl, Load(n), best);
}
} // namespace

void CylinderHullSat(const ConvexHullRef& hullRef, const CylinderRecord& cylinder,
                     const HullRotationFrame& frameC, const HullRotationFrame& frameD, Vector4& axis,
                     Vector4& distance)
{
    const KernelHull hull(hullRef.hull);
    const SkCylinder cyl(cylinder);
    KernelBest best;

    // Faces, axis from the hull towards the cylinder.
    KernelFacePass(hull, best, [&](__m128 n) { return _mm_sub_ps(Dot3(n, cyl.c), cyl.Support(n)); });

    // The caps: the bottom one wins a tie.
    best.SetAxis(KernelRotate(KernelRotate(best.v, frameC), frameD));
    if (hull.HasVertices())
    {
        __m128 lo, hi;
        hull.ProjectionInterval(cyl.a, lo, hi);
        const __m128 along = Dot3(cyl.a, cyl.c);
        const __m128 sTop = _mm_sub_ps(lo, _mm_add_ps(along, cyl.h));
        const __m128 sBottom = _mm_sub_ps(_mm_sub_ps(along, cyl.h), hi);
        const __m128 topWins = KernelGreater(sTop, sBottom);
        const __m128 capAxis = KernelRotate(Select(topWins, Negate(cyl.a), cyl.a), frameD);
        best.Offer(capAxis, Select(topWins, sTop, sBottom), KernelTrue());
    }

    // Per edge: against the rim, then crossed with the axis.
    const __m128 tolerance = KernelTolerance();
    const __m128 limit = KernelMinusTolerance();
    for (uint32_t k = 0; k < hull.EdgeCount(); ++k)
    {
        if (hull.HasVertices())
            SkEdgeRimCandidate(hull, cyl, k, best);
        const uint32_t h2 = 2 * k;
        const KernelEdgeCross cross(hull.Dir(h2), cyl.a);
        const __m128 x = Dot3(cross.x, hull.Dir(hull.h->Next(h2)));
        const __m128 y = Dot3(cross.x, hull.Dir(hull.h->Next(h2 ^ 1u)));
        const __m128 L = And(KernelLess(x, tolerance), KernelLess(y, tolerance));
        const __m128 G = And(KernelGreater(x, limit), KernelGreater(y, limit));
        const __m128 m = KernelOrient(cross.x, L, G, best.v);
        const __m128 separation = _mm_sub_ps(Dot3(_mm_sub_ps(cyl.c, hull.V(hull.h->Tail(h2))), m), cyl.r);
        best.Offer(m, separation, And(cross.Long(), Lane::Or(L, G)));
    }

    // The vertices against the side wall; the axis now points from the cylinder into the hull.
    best.SetAxis(KernelRotate(Negate(best.v), frameC));
    const __m128 base = _mm_sub_ps(cyl.c, _mm_mul_ps(cyl.a, cyl.h));
    for (uint32_t j = 0; j < hull.VertexListCount(); ++j)
    {
        const uint32_t o = hull.VertexEdge(j);
        if (o == kNoIndex)
            continue;
        const __m128 w = _mm_sub_ps(hull.V(hull.h->Tail(o)), base);
        const KernelPerpendicular perp(w, cyl.a);
        if (!hull.WalkAdmits(o, KernelRotate(perp.n, frameD)))
            continue;
        best.Offer(perp.n, _mm_sub_ps(Dot3(perp.n, w), cyl.r), perp.Valid());
    }
    best.Write(axis, distance, KernelRotate(best.v, frameD));
}

void BoxHullSat(const ConvexHullRef& hullRef, const BoxRecord& box, const HullRotationFrame& frameC,
                const HullRotationFrame& frameD, Vector4& axis, Vector4& distance)
{
    const KernelHull hull(hullRef.hull);
    __m128 corner[8], entry[20];
    for (uint32_t i = 0; i < 20; ++i)
        entry[i] = Load(box.entries[i]);
    for (uint32_t i = 0; i < 8; ++i)
        corner[i] = entry[i];
    const __m128 tolerance = KernelTolerance();
    const __m128 limit = KernelMinusTolerance();
    KernelBest best;

    // 1. Hull faces against the box's lowest corner; axis from the hull to the box.
    const __m128 step[3] = {_mm_sub_ps(corner[1], corner[0]), _mm_sub_ps(corner[2], corner[0]),
                            _mm_sub_ps(corner[4], corner[0])};
    KernelFacePass(hull, best,
                   [&](__m128 n)
                   {
                       const __m128 minus = Negate(n);
                       __m128 lowest = corner[0];
                       for (uint32_t i = 0; i < 3; ++i)
                           lowest = _mm_add_ps(
                               lowest,
                               _mm_and_ps(KernelGreater(Dot3(entry[8 + i], minus), Lane::Zero()), step[i]));
                       return Dot3(n, lowest);
                   });

    // 2. Box faces; axis from the box to the hull, sA winning a tie.
    best.SetAxis(KernelRotate(Negate(best.v), frameC));
    if (hull.HasVertices())
        for (uint32_t i = 0; i < 3; ++i)
        {
            const __m128 n = entry[14 + i];
            __m128 lo, hi;
            hull.TrackedInterval(n, lo, hi);
            const __m128 sA = _mm_sub_ps(Dot3(n, corner[0]), hi);
            const __m128 sB = _mm_sub_ps(lo, Dot3(n, corner[1u << i]));
            const __m128 second = KernelLess(sA, sB);
            best.Offer(Select(second, n, Negate(n)), Select(second, sB, sA), KernelTrue());
        }

    // The directions of a box edge by its code: along it, then its two inward face directions.
    const auto edgeDirections = [&](uint32_t code, __m128& bd, __m128& f1, __m128& f2)
    {
        const uint32_t j0 = code & 7u, j1 = (code >> 3) & 7u;
        const uint32_t i = (j0 ^ j1) == 1u ? 0u : (j0 ^ j1) == 2u ? 1u : 2u;
        const auto signed_ = [&](uint32_t m) { return entry[((j0 >> m) & 1u) ? 11 + m : 8 + m]; };
        bd = signed_(i);
        f1 = signed_((i + 1) % 3);
        f2 = signed_((i + 2) % 3);
    };

    // 3. Hull edges against the box's corners and edges; axis from the hull to the box.
    best.SetAxis(KernelRotate(Negate(best.v), frameD));
    for (uint32_t k = 0; k < hull.EdgeCount(); ++k)
    {
        for (uint32_t j = 0; j < 8; ++j)
        {
            __m128 leaving[3];
            for (uint32_t i = 0; i < 3; ++i)
                leaving[i] = entry[((j >> i) & 1u) ? 11 + i : 8 + i];
            KernelEdgePointCandidate(hull, k, corner[j], best, leaving, 3);
        }
        const uint32_t h2 = 2 * k;
        const __m128 u = hull.Dir(h2);
        const __m128 g1 = hull.Dir(hull.h->Next(h2));
        const __m128 g2 = hull.Dir(hull.h->Next(h2 ^ 1u));
        const __m128 A = hull.V(hull.h->Tail(h2));
        for (uint32_t code : BoxEdgeTable)
        {
            __m128 bd, f1, f2;
            edgeDirections(code, bd, f1, f2);
            const KernelEdgeCross cross(u, bd);
            const __m128 x1 = Dot3(cross.x, g1), x2 = Dot3(cross.x, g2);
            const __m128 y1 = Dot3(cross.x, f1), y2 = Dot3(cross.x, f2);
            const __m128 L = And(And(KernelLess(x1, tolerance), KernelLess(x2, tolerance)),
                                 And(KernelGreater(y1, limit), KernelGreater(y2, limit)));
            const __m128 G = And(And(KernelGreater(x1, limit), KernelGreater(x2, limit)),
                                 And(KernelLess(y1, tolerance), KernelLess(y2, tolerance)));
            const __m128 m = KernelOrient(cross.x, L, G, best.v);
            best.Offer(m, Dot3(_mm_sub_ps(corner[code & 7u], A), m), And(cross.Long(), Lane::Or(L, G)));
        }
    }

    // 4. Box edges against the hull's vertices; axis from the box to the hull.
    best.SetAxis(KernelRotate(Negate(best.v), frameC));
    for (uint32_t code : BoxEdgeTable)
    {
        __m128 bd, f1, f2;
        edgeDirections(code, bd, f1, f2);
        const __m128 start = corner[code & 7u];
        for (uint32_t j = 0; j < hull.VertexListCount(); ++j)
        {
            const uint32_t o = hull.VertexEdge(j);
            if (o == kNoIndex)
                continue;
            const __m128 w = _mm_sub_ps(hull.V(hull.h->Tail(o)), start);
            const KernelPerpendicular perp(w, bd);
            if (!hull.WalkAdmits(o, KernelRotate(perp.n, frameD)))
                continue;
            const __m128 minus = Negate(perp.n);
            const __m128 mask = And(perp.Valid(), And(KernelGreater(Dot3(minus, f1), limit),
                                                      KernelGreater(Dot3(minus, f2), limit)));
            best.Offer(perp.n, Dot3(perp.n, w), mask);
        }
    }
    best.Write(axis, distance, KernelRotate(best.v, frameD));
}
} // namespace ko::collision
