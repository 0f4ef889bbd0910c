// The separating-axis searches of a point, a segment, a triangle and a hull against a hull, in
// the hull's frame. Candidates are merged into one running best (axis in x, y, z, separation in
// w) with lane masks; only the loops and the vertex walks branch.
#include "collision/hulls/hull_separation_kernels.h"
#include "collision/hulls/hull_kernel_support.h"
#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
using namespace HullKernel;

void PointHullSat(const ConvexHullRef& hullRef, const Vector4& point, const HullRotationFrame& frameC,
                  const HullRotationFrame& frameD, Vector4& axis, Vector4& distance)
{
    const KernelHull hull(hullRef.hull);
    const __m128 p = Load(point);
    KernelBest best;
    KernelFacePass(hull, best, [&](__m128 n) { return Dot3(n, p); });
    best.SetAxis(KernelRotate(KernelRotate(best.v, frameC), frameD));
    for (uint32_t k = 0; k < hull.EdgeCount(); ++k)
        KernelEdgePointCandidate(hull, k, p, best, nullptr, 0);
    best.Write(axis, distance, Negate(KernelRotate(KernelRotate(best.v, frameC), frameD)));
}

void SegmentHullSat(const ConvexHullRef& hullRef, const SegmentRecord& segment,
                    const HullRotationFrame& frameC, const HullRotationFrame& frameD, Vector4& axis,
                    Vector4& distance)
{
    const KernelHull hull(hullRef.hull);
    const __m128 p1 = Load(segment.entries[0]);
    const __m128 p2 = Load(segment.entries[1]);
    const __m128 d12 = Load(segment.entries[2]);
    const __m128 d21 = Load(segment.entries[3]);
    KernelBest best;
    KernelFacePass(hull, best, [&](__m128 n) { return _mm_min_ps(Dot3(n, p1), Dot3(n, p2)); });
    best.SetAxis(KernelRotate(best.v, frameC));

    const __m128 tolerance = KernelTolerance();
    const __m128 limit = KernelMinusTolerance();
    for (uint32_t k = 0; k < hull.EdgeCount(); ++k)
    {
        KernelEdgePointCandidate(hull, k, p1, best, &d12, 1);
        KernelEdgePointCandidate(hull, k, p2, best, &d21, 1);
        const uint32_t h = 2 * k;
        const KernelEdgeCross cross(hull.Dir(h), d12);
        const __m128 a = Dot3(cross.x, hull.Dir(hull.h->Next(h)));
        const __m128 b = Dot3(cross.x, hull.Dir(hull.h->Next(h ^ 1u)));
        const __m128 low = And(KernelLess(a, tolerance), KernelLess(b, tolerance));
        const __m128 high = And(KernelGreater(a, limit), KernelGreater(b, limit));
        // Negated when G holds and either L does not or it points against the best.
        const __m128 against = KernelLess(Dot3(cross.x, best.v), _mm_setzero_ps());
        const __m128 flip = And(high, Lane::Or(Lane::Not(low), against));
        const __m128 c = Select(flip, Negate(cross.x), cross.x);
        const __m128 separation = Dot3(_mm_sub_ps(p1, hull.V(hull.h->Tail(h))), c);
        best.Offer(c, separation, And(cross.Long(), Lane::Or(low, high)));
    }

    // From here the axis points from the segment into the hull.
    best.SetAxis(KernelRotate(Negate(best.v), frameC));
    for (uint32_t j = 0; j < hull.VertexListCount(); ++j)
    {
        const uint32_t o = hull.VertexEdge(j);
        if (o == kNoIndex)
            continue;
        const __m128 w = _mm_sub_ps(hull.V(hull.h->Tail(o)), p1);
        const KernelPerpendicular perp(w, d12);
        if (!hull.WalkAdmits(o, KernelRotate(perp.n, frameD)))
            continue;
        best.Offer(perp.n, Dot3(perp.n, w), perp.Valid());
    }
    best.Write(axis, distance, KernelRotate(best.v, frameD));
}

void TriangleHullSat(const ConvexHullRef& hullRef, const TriangleRecord& triangle,
                     const HullRotationFrame& hullToTriangle, const HullRotationFrame& triangleToHull,
                     Vector4& axis, Vector4& separation)
{
    const KernelHull hull(hullRef.hull);
    const __m128 a = Load(triangle.entries[0]);
    const __m128 b = Load(triangle.entries[1]);
    const __m128 c = Load(triangle.entries[2]);
    const __m128 E[3] = {Load(triangle.entries[3]), Load(triangle.entries[4]), Load(triangle.entries[5])};
    const __m128 N = Load(triangle.entries[6]);
    const __m128 tolerance = KernelTolerance();
    const __m128 limit = KernelMinusTolerance();
    KernelBest best;

    // 1. Hull faces; afterwards the axis points from the triangle toward the hull.
    KernelFacePass(hull, best,
                   [&](__m128 n) { return _mm_min_ps(_mm_min_ps(Dot3(n, a), Dot3(n, b)), Dot3(n, c)); });
    best.SetAxis(KernelRotate(Negate(best.v), hullToTriangle));

    // 2. The triangle's plane, from whichever side the hull lies on.
    if (hull.HasVertices())
    {
        __m128 hmin, hmax;
        hull.ProjectionInterval(N, hmin, hmax);
        const __m128 t = Dot3(N, a);
        const __m128 below = _mm_sub_ps(hmin, t);
        const __m128 above = _mm_sub_ps(t, hmax);
        const __m128 front = KernelGreater(below, above);
        best.Offer(Select(front, N, Negate(N)), Select(front, below, above), KernelTrue());
    }
    best.SetAxis(KernelRotate(Negate(best.v), triangleToHull));

    // 3. Hull edges against the triangle's vertices, then against its edges.
    const __m128 vertices[3] = {a, b, c};
    const __m128 leaving[3][2] = {{E[1], Negate(E[0])}, {Negate(E[1]), E[2]}, {Negate(E[2]), E[0]}};
    const __m128 following[3] = {E[1], E[2], E[0]};
    const __m128 edgePoints[3] = {a, b, b};
    for (uint32_t k = 0; k < hull.EdgeCount(); ++k)
    {
        for (uint32_t i = 0; i < 3; ++i)
            KernelEdgePointCandidate(hull, k, vertices[i], best, leaving[i], 2);
        const uint32_t h = 2 * k;
        const __m128 d = hull.Dir(h);
        const __m128 d1 = hull.Dir(hull.h->Next(h));
        const __m128 d2 = hull.Dir(hull.h->Next(h ^ 1u));
        const __m128 p = hull.V(hull.h->Tail(h));
        for (uint32_t i = 0; i < 3; ++i)
        {
            const KernelEdgeCross cross(d, E[i]);
            const __m128 s1 = Dot3(cross.x, d1);
            const __m128 s2 = Dot3(cross.x, d2);
            const __m128 sn = Dot3(cross.x, following[i]);
            const __m128 proper =
                And(KernelGreater(sn, limit), And(KernelLess(s1, tolerance), KernelLess(s2, tolerance)));
            const __m128 reverse =
                And(And(KernelGreater(s1, limit), KernelGreater(s2, limit)), KernelLess(sn, tolerance));
            const __m128 x = KernelOrient(cross.x, proper, reverse, best.v);
            best.Offer(x, Dot3(x, _mm_sub_ps(edgePoints[i], p)),
                       And(Lane::Or(proper, reverse), cross.Long()));
        }
    }
    best.SetAxis(KernelRotate(Negate(best.v), hullToTriangle));

    // 4. The triangle's edges against the hull's vertices.
    const __m128 edgeStarts[3] = {c, a, b};
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < hull.VertexListCount(); ++j)
        {
            const uint32_t o = hull.VertexEdge(j);
            if (o == kNoIndex)
                continue;
            const __m128 w = _mm_sub_ps(hull.V(j), edgeStarts[i]);
            const KernelPerpendicular perp(w, E[i]);
            if (!hull.WalkAdmits(o, KernelRotate(perp.n, triangleToHull)))
                continue;
            const __m128 mask = And(perp.Valid(), KernelGreater(Dot3(Negate(perp.n), following[i]), limit));
            best.Offer(perp.n, Dot3(perp.n, w), mask);
        }

    best.Write(axis, separation, KernelRotate(best.v, triangleToHull));
}

void HullHullSat(const ConvexHullRef& hullA, const ConvexHullRef& hullB, const HullFrameTransform& aToB,
                 const HullFrameTransform& bToA, Vector4& axis, Vector4& separation)
{
    const KernelHull A(hullA.hull);
    const KernelHull B(hullB.hull);
    const __m128 none = Lane::Zero();
    KernelBest best;

    // 1 and 2. The faces of each hull against the other's vertices.
    KernelHullFaces(A, B, aToB, best);
    best.SetAxis(KernelRotate(Negate(best.v), aToB));
    KernelHullFaces(B, A, bToA, best);
    best.SetAxis(KernelRotate(Negate(best.v), bToA));

    // 3. A's edges against B's vertices and B's edges.
    for (uint32_t k = 0; k < A.EdgeCount(); ++k)
    {
        KernelHullEdgeVertices(A, B, bToA, aToB, k, none, best);
        KernelHullEdgeEdges(A, B, bToA, k, none, best);
    }
    best.SetAxis(KernelRotate(Negate(best.v), aToB));

    // 4. B's edges against A's vertices.
    for (uint32_t k = 0; k < B.EdgeCount(); ++k)
        KernelHullEdgeVertices(B, A, aToB, bToA, k, none, best);

    best.Write(axis, separation, KernelRotate(best.v, bToA));
}
} // namespace ko::collision
