/*
 * Builds the contact pairs between a flat disc and a segment, a second disc, a triangle or a
 * polygon, and appends them to the caller's ManifoldPoints. The other shape is moved along N into
 * the disc's plane, the overlap is solved there as a flat circle problem, and each result is
 * carried back along N to the shape it came from. Shapes that do not overlap in that view get a
 * single pair of near points instead. The triangle and polygon kernels both run DiscFace, which
 * differs for them in its first vertex and in the order of its pairs. Nothing is kept between
 * calls.
 */
#include <cmath>

#include "collision/narrowphase/kernel_lanes.h"
#include "collision/narrowphase/manifold_builder.h"

namespace ko::collision
{
using namespace Kernel;

namespace
{
// v must have a length above zero, because the scale is one over the root of its square; callers
// test short vectors first or build v with AuxiliaryAxis.
__m128 Normalise(__m128 v)
{
    return Mul(v, Lane::ReciprocalSqrtSplit(Dot(v, v)));
}

// c + (x − c)·r/|x − c|, with the exact length and its reciprocal refined once.
__m128 OntoRimExact(__m128 c, __m128 x, __m128 r)
{
    const __m128 off = Sub(x, c);
    return Add(c, Mul(Mul(off, r), Lane::ReciprocalOnce(_mm_sqrt_ps(Dot(off, off)))));
}

// c + (x − c)·r/|x − c| from the refined reciprocal square root.
__m128 OntoRim(__m128 c, __m128 x, __m128 r)
{
    const __m128 off = Sub(x, c);
    return Add(c, Mul(Mul(off, r), Lane::ReciprocalSqrtSplit(Dot(off, off))));
}

// The auxiliary axis for a disc whose reference direction is (nearly) along its axis.
__m128 AuxiliaryAxis(__m128 a)
{
    const Vector4 axis = V(a);
    // Of the x and y axes this takes the one a leans on less, so its cross product with a cannot
    // vanish: a = (0, 0, 1) gives x, a = (1, 0, 0) gives y.
    return std::fabs(axis.y) < std::fabs(axis.x) ? _mm_setr_ps(0, 1, 0, 0) : _mm_setr_ps(1, 0, 0, 0);
}

// The four rim points C + u × A, C + u, C − u × A, C − u, with u of length r across A from R.
void RimPoints(__m128 c, __m128 a, __m128 r, __m128 reference, __m128 out[4])
{
    __m128 across = Cross(reference, a);
    if (X(Dot(across, across)) < X(L(VecConst::RimAxisMinimum)))
        across = Cross(AuxiliaryAxis(a), a);
    const __m128 u = Mul(Normalise(across), r);
    // With a face normal as reference, u runs along the line where the two planes meet and side
    // along the steepest tilt, so C + side and C − side are the rim's extremes in height over the
    // face.
    const __m128 side = Cross(u, a);
    out[0] = Add(c, side);
    out[1] = Add(c, u);
    out[2] = Sub(c, side);
    out[3] = Sub(c, u);
}

// A triangle (polygon = false) or an n-gon against the disc. Vertices are visited from w[0];
// for the polygon w[0] is its last vertex.
void DiscFace(ManifoldPoints& context, const Vector4& N, const Vector4& C, const Vector4& A, const Vector4& R,
              const Vector4* v, int32_t n, bool polygon)
{
    // Bounds the edge array on the stack; of a longer polygon only the first 64 visited vertices
    // take part.
    constexpr int32_t kMaxVisit = 64;
    const __m128 nn = L(N), c = L(C), a = L(A), r = L(R);
    const __m128 rr = Mul(r, r);
    const auto at = [&](int32_t k) { return L(v[polygon ? (k + n - 1) % n : k]); };

    __m128 f = Cross(Sub(at(1), at(0)), Sub(at(2), at(0)));
    const __m128 fLengthSq = Dot(f, f);
    // Corners on or nearly on one line give a cross product too short to normalise, so N takes the
    // place of the face normal.
    f = X(fLengthSq) <= X(Mul(L(VecConst::ShortestCross), r)) ? nn
                                                              : Mul(f, Lane::ReciprocalSqrtSplit(fLengthSq));

    // The face's vertices moved into the disc's plane, and each edge's circle roots.
    struct EdgeRoots
    {
        __m128 start, moved, edge, movedEdge, tc, h;
        bool entry, exit, inside;
    };
    EdgeRoots edges[kMaxVisit];
    const int32_t count = n < kMaxVisit ? n : kMaxVisit;
    for (int32_t k = 0; k < count; ++k)
    {
        edges[k].start = at(k);
        edges[k].moved = IntoPlane(edges[k].start, c, a, nn);
        const __m128 rel = Sub(edges[k].moved, c);
        // The comparison is strict, so a vertex exactly on the rim counts as outside and can only
        // be reported through a root of its edges.
        edges[k].inside = X(Dot(rel, rel)) < X(rr);
    }
    for (int32_t k = 0; k < count; ++k)
    {
        EdgeRoots& e = edges[k];
        const EdgeRoots& next = edges[(k + 1) % count];
        e.movedEdge = Sub(next.moved, e.moved);
        e.edge = Sub(next.start, e.start);
        const __m128 inv = Lane::ReciprocalOnce(Dot(e.movedEdge, e.movedEdge));
        const __m128 toCentre = Sub(c, e.moved);
        e.tc = Mul(Dot(toCentre, e.movedEdge), inv);
        // The roots are tc ± √D in units of the edge. For a unit circle at the origin and an edge
        // from (−2, 0) to (2, 0), inv = 1/16, tc = 8/16 = 0.5 and D = 0.25 − 3/16 = 0.0625, so h =
        // 0.25 and the roots 0.25 and 0.75 land on x = −1 and x = 1.
        const __m128 D = Add(Mul(e.tc, e.tc), Mul(Sub(rr, Dot(toCentre, toCentre)), inv));
        // With one end inside, D is positive in exact arithmetic; Abs keeps a rounded value below
        // zero from turning the root into NaN.
        e.h = _mm_sqrt_ps(Lane::Abs(D));
        const bool passes = X(e.tc) >= 0.0f && X(e.tc) <= 1.0f && X(D) > 0.0f;
        // An edge with both ends outside can cut the circle only if its nearest point to the
        // centre lies between them, and then it has both an entry and an exit. With just one end
        // inside it has one of the two, and with both ends inside neither.
        e.entry = !e.inside && (next.inside || passes);
        e.exit = !next.inside && (e.inside || passes);
    }
    const auto vertexPair = [&](const EdgeRoots& e) { return Append(context, e.moved, e.start); };
    // Moving along N keeps proportions along an edge, so the same t marks the matching point on
    // the moved edge and on the original one.
    const auto rootPair = [&](const EdgeRoots& e, __m128 t)
    { return Append(context, Along(e.moved, t, e.movedEdge), Along(e.start, t, e.edge)); };

    // The polygon's pairs follow its boundary edge by edge, while the triangle's are grouped as
    // vertices, entries, exits. The order matters when there is not room for every pair.
    if (polygon)
    {
        for (int32_t k = 0; k < count; ++k)
        {
            const EdgeRoots& e = edges[k];
            if (e.inside)
                vertexPair(e);
            if (e.entry)
                rootPair(e, Sub(e.tc, e.h));
            if (e.exit)
                rootPair(e, Add(e.tc, e.h));
        }
    }
    else
    {
        for (int32_t k = 0; k < count; ++k)
            if (edges[k].inside)
                vertexPair(edges[k]);
        for (int32_t k = 0; k < count; ++k)
            if (edges[k].entry)
                rootPair(edges[k], Sub(edges[k].tc, edges[k].h));
        for (int32_t k = 0; k < count; ++k)
            if (edges[k].exit)
                rootPair(edges[k], Add(edges[k].tc, edges[k].h));
    }
    // Whether the face met the disc, whether or not its pairs found room.
    bool any = false;
    for (int32_t k = 0; k < count; ++k)
        any = any || edges[k].inside || edges[k].entry || edges[k].exit;

    const auto insideMoved = [&](__m128 p)
    {
        // A point fails as soon as it lies on the Cross(a, edge) side of an edge, so the face has
        // to turn clockwise about A for its interior to pass.
        for (int32_t k = 0; k < count; ++k)
            if (X(Dot(Sub(p, edges[k].moved), Cross(a, edges[k].movedEdge))) > 0.0f)
                return false;
        return true;
    };
    const __m128 facePoint = at(0);
    if (any || insideMoved(c))
    {
        // Rim points inside the moved face, or all four when the centre is: each paired with its
        // image in the face's plane.
        __m128 rim[4];
        RimPoints(c, a, r, f, rim);
        // If no edge touches the circle but the centre is inside, the whole rim is inside too and
        // the four points need no test of their own.
        for (const __m128 p : rim)
            if (!any || insideMoved(p))
                Append(context, p, IntoPlane(p, facePoint, f, nn));
        return;
    }

    // Apart: the edge point nearest to the centre, the earlier edge on a tie.
    int32_t nearest = 0;
    float best = VecConst::MaxFloat.x;
    __m128 nearestPoint = edges[0].moved;
    for (int32_t k = 0; k < count; ++k)
    {
        const __m128 q = Along(edges[k].moved, Clamp01(edges[k].tc), edges[k].movedEdge);
        const float d = X(Dot(Sub(q, c), Sub(q, c)));
        // Strictly less, so that an equal distance keeps the earlier edge.
        if (d < best)
        {
            best = d;
            nearest = k;
            nearestPoint = q;
        }
    }
    const EdgeRoots& e = edges[nearest];
    Append(context, OntoRim(c, nearestPoint, r), Along(e.start, Clamp01(e.tc), e.edge));
}
} // namespace

void DiscSegmentKernel(ManifoldPoints& context, const Vector4& N, const Vector4& C, const Vector4& A,
                       const Vector4& R, const Vector4& P, const Vector4& Q)
{
    const __m128 nn = L(N), c = L(C), a = L(A), r = L(R), p = L(P), q = L(Q);
    const __m128 pm = IntoPlane(p, c, a, nn), qm = IntoPlane(q, c, a, nn);
    const __m128 d = Sub(qm, pm), w = Sub(c, pm), s = Sub(q, p);
    const __m128 dd = Dot(d, d), wd = Dot(w, d), ww = Dot(w, w);
    const __m128 inv = Lane::ReciprocalGuarded(dd);
    const __m128 tc = Mul(wd, inv);
    // This is the discriminant times dd squared, so its sign is known without dividing. A segment
    // that shrinks to a point in the disc's plane has dd = wd = 0, hence D = 0, and takes the
    // single-pair branch.
    const __m128 D = Add(Mul(Sub(Mul(r, r), ww), dd), Mul(wd, wd));

    if (X(D) <= 0.0f)
    {
        // The line misses the circle: the rim point nearest to the segment's nearest point.
        const __m128 t = Clamp01(tc);
        Append(context, OntoRimExact(c, Along(pm, t, d), r), Along(p, t, s));
        return;
    }
    const __m128 h = Mul(_mm_sqrt_ps(D), inv);
    // Clamping to 0 and 1 makes a segment end inside the circle stand in for the root beyond it.
    const __m128 t1 = Max(Sub(tc, h), Lane::Zero());
    const __m128 t2 = Min(Add(tc, h), L(VecConst::One));
    // The segment stops before it enters the circle, so its end q is nearest; the next test is the
    // mirror case, where the circle is left before p.
    if (X(t1) >= 1.0f)
    {
        Append(context, OntoRimExact(c, qm, r), q);
        return;
    }
    if (X(t2) <= 0.0f)
    {
        Append(context, OntoRimExact(c, pm, r), p);
        return;
    }
    Append(context, Along(pm, t2, d), Along(p, t2, s));
    Append(context, Along(pm, t1, d), Along(p, t1, s));
}

void DiscDiscKernel(ManifoldPoints& context, const Vector4& N, const Vector4& C1, const Vector4& A1,
                    const Vector4& R1, const Vector4& C2, const Vector4& A2, const Vector4& R2)
{
    const __m128 nn = L(N), c1 = L(C1), a1 = L(A1), r1 = L(R1), c2 = L(C2), a2 = L(A2), r2 = L(R2);
    const __m128 c2m = IntoPlane(c2, c1, a1, nn);
    // For a unit N this is the part of c1 − c2 across N, so dist is the distance between the
    // centres as seen along N, pointing from the second to the first.
    const __m128 dv = Cross(nn, Cross(Sub(c1, c2), nn));
    const __m128 distSq = Dot(dv, dv);
    const __m128 dist = _mm_sqrt_ps(distSq);
    const bool firstBigger = X(r2) < X(r1);
    const __m128 rBig = firstBigger ? r1 : r2, rSmall = firstBigger ? r2 : r1;
    const __m128 cBig = firstBigger ? c1 : c2m, cSmall = firstBigger ? c2m : c1;
    const auto toSecond = [&](__m128 x) { return IntoPlane(x, c2, a2, nn); };

    // Full containment would need dist ≤ rBig − rSmall, and this also admits a small overhang.
    // With radii 2 and 1 it holds below 1.5, although at 1.4 the far point reaches 2.4 and has to
    // be pulled back to the large rim.
    if (X(Sub(rBig, Mul(L(VecConst::Half), rSmall))) > X(dist))
    {
        // The small disc well inside the large one: four points of the small rim.
        const __m128 axes = Cross(a1, a2);
        __m128 direction;
        // The line where the tilted planes meet comes first; parallel discs use the line of
        // centres, and concentric ones, where dist is 0 and has no reciprocal, any direction
        // across a1.
        if (X(Dot(axes, axes)) > 0.0f)
            direction = Normalise(axes);
        else if (X(distSq) > 0.0f)
            direction = Mul(dv, Lane::ReciprocalOnce(dist));
        else
            direction = Normalise(Cross(a1, AuxiliaryAxis(a1)));
        const __m128 u = Mul(direction, rSmall);
        const __m128 side = Cross(u, a1);
        const __m128 points[4] = {Add(cSmall, u), Add(cSmall, side), Sub(cSmall, u), Sub(cSmall, side)};
        const __m128 bigSq = Mul(rBig, rBig);
        for (__m128 p : points)
        {
            const __m128 off = Sub(p, cBig);
            if (X(Dot(off, off)) > X(bigSq))
                p = OntoRim(cBig, p, rBig);
            Append(context, p, toSecond(p));
        }
        return;
    }

    if (X(dist) >= X(Add(r1, r2)))
    {
        // Apart: each centre's nearest point of the other disc.
        __m128 q1 = c2m;
        const __m128 o1 = Sub(q1, c1);
        // The centre is moved only when beyond the rim, which also keeps OntoRim from dividing by
        // zero when both radii are 0 and the centres coincide.
        if (X(Dot(o1, o1)) > X(Mul(r1, r1)))
            q1 = OntoRim(c1, q1, r1);
        __m128 q2 = toSecond(c1);
        const __m128 o2 = Sub(q2, c2);
        if (X(Dot(o2, o2)) > X(Mul(r2, r2)))
            q2 = OntoRim(c2, q2, r2);
        Append(context, q1, q2);
        return;
    }

    // The rims cross.
    const __m128 inv = Lane::ReciprocalOnce(dist);
    // dist cannot be 0 here: the first test failed, so it is at least half the larger radius, and
    // that radius is above 0 because the second test failed.
    const __m128 e = Mul(dv, inv);
    // The distance from the second centre to the common chord. For r1 = 4, r2 = 3 and dist = 5 it
    // is (25 − 16 + 9)/10 = 1.8, and half the chord is √(9 − 3.24) = 2.4.
    const __m128 x = Mul(Mul(Add(Sub(distSq, Mul(r1, r1)), Mul(r2, r2)), inv), L(VecConst::Half));
    // As x nears r2 the chord shrinks until both crossings are almost one point, so they are left
    // out and the two points below suffice.
    if (X(Mul(L(VecConst::ParallelCosine), r2)) > X(x))
    {
        const __m128 m = Along(c2m, x, e);
        const __m128 h = _mm_sqrt_ps(Sub(Mul(r2, r2), Mul(x, x)));
        const __m128 s = Cross(e, nn);
        const __m128 up = Along(m, h, s), down = Sub(m, Mul(h, s));
        Append(context, up, toSecond(up));
        Append(context, down, toSecond(down));
    }
    // The ends of the overlap on the line of centres: inner is on the second rim and outer on the
    // first. In the example above they lie 3 and 1 from the second centre.
    const __m128 inner = Sub(c1, Mul(Sub(dist, r2), e));
    const __m128 outer = Sub(c1, Mul(r1, e));
    Append(context, inner, toSecond(inner));
    Append(context, outer, toSecond(outer));
}

void DiscTriangleKernel(ManifoldPoints& context, const Vector4& N, const Vector4& C, const Vector4& A,
                        const Vector4& r, const Vector4& t0, const Vector4& t1, const Vector4& t2)
{
    const Vector4 v[3] = {t0, t1, t2};
    DiscFace(context, N, C, A, r, v, 3, false);
}

void DiscPolygonKernel(ManifoldPoints& context, const Vector4& N, const Vector4& C, const Vector4& A,
                       const Vector4& r, const Vector4* v, int32_t n)
{
    DiscFace(context, N, C, A, r, v, n, true);
}
} // namespace ko::collision
