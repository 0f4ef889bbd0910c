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
    const __m128 tolerance = KernelTolerance();
    const __m128 limit = KernelMinusTolerance();
    auto point = [](const Matrix44Affine& m, __m128 v)
    {
        Vector4 in, out;
        Store(in, v);
        Vector3TransformPoint(out, in, m);
        return Load(out);
    };
    KernelBest best;

    // 1 and 2. The faces of each hull against the other's vertices.
    auto faces = [&](const KernelHull& own, const KernelHull& other, const Matrix44Affine& toOther)
    {
        if (!other.HasVertices())
            return;
        for (uint32_t f = 0; f < own.FaceCount(); ++f)
        {
            const uint32_t e = own.FaceEdge(f);
            if (e == kNoIndex)
                continue;
            const __m128 n = own.FaceNormal(e);
            const __m128 moved = KernelRotate(n, toOther);
            const __m128 d = Dot3(moved, point(toOther, own.FacePoint(e)));
            best.Offer(n, _mm_sub_ps(other.MinProjection(moved), d), KernelTrue());
        }
    };
    faces(A, B, aToB);
    best.SetAxis(KernelRotate(Negate(best.v), aToB));
    faces(B, A, bToA);
    best.SetAxis(KernelRotate(Negate(best.v), bToA));

    // Edges of one hull against the vertices of the other (mapped into the edge's frame).
    auto edgeVertices = [&](const KernelHull& own, const KernelHull& other, const Matrix44Affine& otherToOwn,
                            const Matrix44Affine& ownToOther, uint32_t k)
    {
        const uint32_t h = 2 * k;
        const __m128 u = own.Dir(h);
        const __m128 p = own.V(own.h->Tail(h));
        const __m128 d1 = Negate(own.Dir(own.h->Next(h)));
        const __m128 d2 = Negate(own.Dir(own.h->Next(h ^ 1u)));
        for (uint32_t j = 0; j < other.VertexListCount(); ++j)
        {
            const uint32_t o = other.VertexEdge(j);
            if (o == kNoIndex)
                continue;
            const __m128 w = _mm_sub_ps(point(otherToOwn, other.V(j)), p);
            const KernelPerpendicular perp(w, u);
            if (!other.WalkAdmits(o, KernelRotate(perp.n, ownToOther)))
                continue;
            const __m128 mask = And(perp.Valid(), And(KernelGreater(Dot3(d1, perp.n), limit),
                                                      KernelGreater(Dot3(d2, perp.n), limit)));
            best.Offer(perp.n, Dot3(perp.n, w), mask);
        }
    };

    // 3. A's edges against B's vertices and B's edges.
    for (uint32_t k = 0; k < A.EdgeCount(); ++k)
    {
        edgeVertices(A, B, bToA, aToB, k);
        const uint32_t h = 2 * k;
        const __m128 d = A.Dir(h);
        const __m128 d1 = A.Dir(A.h->Next(h));
        const __m128 d2 = A.Dir(A.h->Next(h ^ 1u));
        const __m128 p = A.V(A.h->Tail(h));
        for (uint32_t l = 0; l < B.EdgeCount(); ++l)
        {
            const uint32_t g = 2 * l;
            const __m128 e = KernelRotate(B.Dir(g), bToA);
            const __m128 f1 = KernelRotate(B.Dir(B.h->Next(g)), bToA);
            const __m128 f2 = KernelRotate(B.Dir(B.h->Next(g ^ 1u)), bToA);
            const __m128 P = point(bToA, B.V(B.h->Head(g)));
            const KernelEdgeCross cross(d, e);
            const __m128 s1 = Dot3(cross.x, d1), s2 = Dot3(cross.x, d2);
            const __m128 t1 = Dot3(cross.x, f1), t2 = Dot3(cross.x, f2);
            const __m128 proper = And(And(KernelGreater(t1, limit), KernelGreater(t2, limit)),
                                      And(KernelLess(s1, tolerance), KernelLess(s2, tolerance)));
            const __m128 reverse = And(And(KernelGreater(s1, limit), KernelGreater(s2, limit)),
                                       And(KernelLess(t1, tolerance), KernelLess(t2, tolerance)));
            const __m128 x = KernelOrient(cross.x, proper, reverse, best.v);
            best.Offer(x, Dot3(x, _mm_sub_ps(P, p)), And(Lane::Or(proper, reverse), cross.Long()));
        }
    }
    best.SetAxis(KernelRotate(Negate(best.v), aToB));

    // 4. B's edges against A's vertices.
    for (uint32_t k = 0; k < B.EdgeCount(); ++k)
        edgeVertices(B, A, aToB, bToA, k);

    best.Write(axis, separation, KernelRotate(best.v, bToA));
}
} // namespace ko::collision
