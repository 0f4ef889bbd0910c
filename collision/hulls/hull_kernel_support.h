#pragma once
// What the hull separation kernels share: the running best, the record's quantities with the
// bounded vertex walk, the perpendicular and edge-cross candidates and the face pass. Candidates
// are merged with lane masks; only the loops and the vertex walks branch.
#include "collision/hulls/hull_separation_kernels.h"
#include "collision/hulls/lane_operations.h"

namespace ko::collision::HullKernel
{
using Lane::And;
using Lane::Cross3;
using Lane::Dot3;
using Lane::Load;
using Lane::Negate;
using Lane::Normalise3;
using Lane::Select;
using Lane::Store;
using Lane::WithW;

inline __m128 KernelTrue()
{
    return Load(VecConst::AllBits);
}
inline __m128 KernelGreater(__m128 a, __m128 b)
{
    return _mm_cmpgt_ps(a, b);
}
inline __m128 KernelLess(__m128 a, __m128 b)
{
    return _mm_cmplt_ps(a, b);
}
// 1e-5 and -1e-5: the normal-cone tolerance.
inline __m128 KernelTolerance()
{
    return Load(VecConst::NormalConeTolerance);
}
inline __m128 KernelMinusTolerance()
{
    return Negate(Load(VecConst::NormalConeTolerance));
}

// x*row0 + y*row1 + z*row2 over all four lanes.
inline __m128 KernelRotate(__m128 v, const Matrix44Affine& m)
{
    Vector4 in, out;
    Store(in, v);
    Vector3Rotate(out, in, m);
    return Load(out);
}

struct KernelBest
{
    __m128 v = WithW(_mm_setzero_ps(), Load(VecConst::MostNegative));

    __m128 Separation() const { return KoMathVPU::SplatW(v); }
    // A candidate replaces the best only with a strictly greater separation.
    void Offer(__m128 axis, __m128 separation, __m128 mask)
    {
        const __m128 take = And(mask, KernelLess(Separation(), separation));
        v = Select(take, WithW(axis, separation), v);
    }
    // A new axis, the separation kept.
    void SetAxis(__m128 axis) { v = WithW(axis, v); }
    void Write(Vector4& axis, Vector4& separation, __m128 finalAxis) const
    {
        Store(axis, WithW(finalAxis, Negate(Separation())));
        Store(separation, Separation());
    }
};

// The record's quantities as the kernels use them. A record without a position table has no
// vertices, edges or faces to offer.
struct KernelHull
{
    const ConvexHull* h;
    bool usable;

    explicit KernelHull(const ConvexHull* hull)
        : h(hull), usable(hull != nullptr && hull->vertexPositions.offset != 0)
    {
    }

    uint32_t FaceCount() const { return usable ? h->faceEdgesCount : 0; }
    uint32_t FaceEdge(uint32_t f) const { return h->faceEdges.Get()[f]; }
    uint32_t EdgeCount() const { return usable ? h->halfEdgesCount >> 1 : 0; }
    uint32_t VertexListCount() const { return usable ? h->vertexEdgesCount : 0; }
    uint32_t VertexEdge(uint32_t j) const { return h->vertexEdges.Get()[j]; }
    bool HasVertices() const { return usable && h->vertexCount != 0; }
    __m128 V(uint32_t j) const { return Load(h->Position(j)); }
    __m128 Dir(uint32_t e) const { return Load(h->Dir(e)); }
    // unit(dir(e) x dir(next(e))): outward, faces being counter-clockwise seen from outside.
    __m128 FaceNormal(uint32_t e) const { return Normalise3(Cross3(Dir(e), Dir(h->Next(e)))); }
    __m128 FacePoint(uint32_t e) const { return V(h->Head(e)); }

    // Every half-edge leaving the vertex whose listed half-edge is o has dir . g > -1e-5. The
    // walk o -> twin(prev(o)) must come back to o within as many steps as there are half-edges;
    // one that does not fails, as does a vertex listed without a half-edge.
    bool WalkAdmits(uint32_t o, __m128 g) const
    {
        if (o == kNoIndex)
            return false;
        const __m128 limit = KernelMinusTolerance();
        uint32_t e = o;
        for (uint32_t steps = 0; steps < h->halfEdgesCount; ++steps)
        {
            if (!Lane::LaneX(KernelGreater(Dot3(Dir(e), g), limit)))
                return false;
            e = h->NextLeaving(e);
            if (e == o)
                return true;
        }
        return false;
    }

    // The smallest projection of the vertices on d, splatted; only called with vertices.
    __m128 MinProjection(__m128 d) const
    {
        Vector4 dv, lo, hi;
        Store(dv, d);
        ConvexHull::GetProjectionInterval(h, dv, lo, hi);
        return Load(lo);
    }
    // The extremes along d by the vertices attaining them, each re-read as d.V[tail(o)] through
    // entry i of the per-vertex list (its own position when that entry holds no half-edge or
    // lies past the list); only called with vertices.
    void TrackedInterval(__m128 d, __m128& lo, __m128& hi) const
    {
        Vector4 dv;
        Store(dv, d);
        uint32_t low, high;
        ConvexHull::GetProjectionExtremeVertices(h, dv, low, high);
        lo = Dot3(d, ListedVertex(low));
        hi = Dot3(d, ListedVertex(high));
    }
    __m128 ListedVertex(uint32_t i) const
    {
        const uint32_t o = i < VertexListCount() ? VertexEdge(i) : kNoIndex;
        return o == kNoIndex ? V(i) : V(h->Tail(o));
    }
    void ProjectionInterval(__m128 d, __m128& lo, __m128& hi) const
    {
        Vector4 dv, l, u;
        Store(dv, d);
        ConvexHull::GetProjectionInterval(h, dv, l, u);
        lo = Load(l);
        hi = Load(u);
    }
};

// The perpendicular from a line (direction u, through a point at offset w from the tested point)
// towards the point: q = w' - (w'.u) u with w' = unit(w), its square before it is made unit, and
// the unit result.
struct KernelPerpendicular
{
    __m128 wSquared;
    __m128 qSquared;
    __m128 n;

    KernelPerpendicular(__m128 w, __m128 u)
    {
        wSquared = Dot3(w, w);
        const __m128 wn = Normalise3(w);
        const __m128 q = _mm_sub_ps(wn, _mm_mul_ps(Dot3(wn, u), u));
        qSquared = Dot3(q, q);
        n = Normalise3(q);
    }
    // |w|^2 != 0 and |q|^2 > 1e-11.
    __m128 Valid() const
    {
        return And(_mm_cmpneq_ps(wSquared, _mm_setzero_ps()),
                   KernelGreater(qSquared, Load(VecConst::ShortestPerpendicular)));
    }
};

// c0 = d x e with its square and unit, for an edge against an edge.
struct KernelEdgeCross
{
    __m128 lengthSquared;
    __m128 x;

    KernelEdgeCross(__m128 d, __m128 e)
    {
        const __m128 c = Cross3(d, e);
        lengthSquared = Dot3(c, c);
        x = Normalise3(c);
    }
    __m128 Long() const { return KernelGreater(lengthSquared, Load(VecConst::ShortestCross)); }
};

// The axis of an edge pair oriented by which orientation holds: negated when only the reverse
// one does, or when both do and it points against the running best.
inline __m128 KernelOrient(__m128 x, __m128 proper, __m128 reverse, __m128 bestAxis)
{
    const __m128 against = KernelLess(Dot3(x, bestAxis), _mm_setzero_ps());
    const __m128 flip = Lane::Or(Lane::AndNot(proper, reverse), And(And(proper, reverse), against));
    return Select(flip, Negate(x), x);
}

// Faces of the hull against a point set given by its least projection on each normal.
template <typename LeastOnNormal>
inline void KernelFacePass(const KernelHull& hull, KernelBest& best, LeastOnNormal least)
{
    for (uint32_t f = 0; f < hull.FaceCount(); ++f)
    {
        const uint32_t e = hull.FaceEdge(f);
        if (e == kNoIndex)
            continue;
        const __m128 n = hull.FaceNormal(e);
        const __m128 d = Dot3(n, hull.FacePoint(e));
        best.Offer(n, _mm_sub_ps(least(n), d), KernelTrue());
    }
}

// An end point against hull edge 2k: the perpendicular from the edge's line, admitted by the
// edge's two neighbours (and the caller's extra mask).
inline void KernelEdgePointCandidate(const KernelHull& hull, uint32_t k, __m128 point, KernelBest& best,
                                     const __m128* extraDirections, uint32_t extraCount)
{
    const uint32_t h = 2 * k;
    const __m128 u = hull.Dir(h);
    const __m128 w = _mm_sub_ps(point, hull.V(hull.h->Tail(h)));
    const KernelPerpendicular perp(w, u);
    const __m128 limit = KernelMinusTolerance();
    __m128 mask = perp.Valid();
    mask = And(mask, KernelGreater(Dot3(Negate(hull.Dir(hull.h->Next(h))), perp.n), limit));
    mask = And(mask, KernelGreater(Dot3(Negate(hull.Dir(hull.h->Next(h ^ 1u))), perp.n), limit));
    for (uint32_t i = 0; i < extraCount; ++i)
        mask = And(mask, KernelGreater(Dot3(extraDirections[i], perp.n), limit));
    best.Offer(perp.n, Dot3(perp.n, w), mask);
}

// A point of one hull's frame in the other's.
inline __m128 KernelPoint(const Matrix44Affine& m, __m128 v)
{
    Vector4 in, out;
    Store(in, v);
    Vector3TransformPoint(out, in, m);
    return Load(out);
}

// The faces of one hull against the vertices of the other (toOther maps own's frame into
// other's); the candidate axis stays in own's frame. Nothing without vertices to project.
inline void KernelHullFaces(const KernelHull& own, const KernelHull& other, const Matrix44Affine& toOther,
                            KernelBest& best)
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
        const __m128 d = Dot3(moved, KernelPoint(toOther, own.FacePoint(e)));
        best.Offer(n, _mm_sub_ps(other.MinProjection(moved), d), KernelTrue());
    }
}

// Edge k of one hull against the vertices of the other, mapped into the edge's frame; the walk
// runs on the other hull with the candidate rotated by ownToOther. radius comes off every
// separation.
inline void KernelHullEdgeVertices(const KernelHull& own, const KernelHull& other,
                                   const Matrix44Affine& otherToOwn, const Matrix44Affine& ownToOther,
                                   uint32_t k, __m128 radius, KernelBest& best)
{
    const __m128 limit = KernelMinusTolerance();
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
        const __m128 w = _mm_sub_ps(KernelPoint(otherToOwn, other.V(j)), p);
        const KernelPerpendicular perp(w, u);
        if (!other.WalkAdmits(o, KernelRotate(perp.n, ownToOther)))
            continue;
        const __m128 mask = And(perp.Valid(), And(KernelGreater(Dot3(d1, perp.n), limit),
                                                  KernelGreater(Dot3(d2, perp.n), limit)));
        best.Offer(perp.n, _mm_sub_ps(Dot3(perp.n, w), radius), mask);
    }
}

// Edge k of A against every edge of B (carried into A's frame by bToA), each oriented by the
// running best as it stands.
inline void KernelHullEdgeEdges(const KernelHull& A, const KernelHull& B, const Matrix44Affine& bToA,
                                uint32_t k, __m128 radius, KernelBest& best)
{
    const __m128 tolerance = KernelTolerance();
    const __m128 limit = KernelMinusTolerance();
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
        const __m128 P = KernelPoint(bToA, B.V(B.h->Head(g)));
        const KernelEdgeCross cross(d, e);
        const __m128 s1 = Dot3(cross.x, d1), s2 = Dot3(cross.x, d2);
        const __m128 t1 = Dot3(cross.x, f1), t2 = Dot3(cross.x, f2);
        const __m128 proper = And(And(KernelGreater(t1, limit), KernelGreater(t2, limit)),
                                  And(KernelLess(s1, tolerance), KernelLess(s2, tolerance)));
        const __m128 reverse = And(And(KernelGreater(s1, limit), KernelGreater(s2, limit)),
                                   And(KernelLess(t1, tolerance), KernelLess(t2, tolerance)));
        const __m128 x = KernelOrient(cross.x, proper, reverse, best.v);
        best.Offer(x, _mm_sub_ps(Dot3(x, _mm_sub_ps(P, p)), radius),
                   And(Lane::Or(proper, reverse), cross.Long()));
    }
}
} // namespace ko::collision::HullKernel
