/*
 * Finds when and where a moving sphere first touches each of four triangles, with nothing
 * branching on lane data: all cases are computed and masks choose. The sweep is carried into a
 * frame in each triangle's plane. The moment the sphere reaches the plane is tried against the
 * face, and lanes where that finds nothing take the earliest of three vertex-and-edge pairs. The
 * one-triangle forms splat their input over the four lanes and run the same code.
 */
#include "collision/queries/swept_sphere_triangle4.h"

#include "collision/primitives/sweep_building_blocks.h"
#include "collision/queries/lane_rows.h"

using namespace QueryLanes;

namespace
{
// A point or direction in the triangle's plane coordinates, four lanes.
struct Rows2
{
    // u runs along AB and m along u × n, which puts C, and with it the whole triangle, where m is
    // negative or zero.
    __m128 u, m;
};

Rows2 operator+(const Rows2& a, const Rows2& b)
{
    return {_mm_add_ps(a.u, b.u), _mm_add_ps(a.m, b.m)};
}
Rows2 operator-(const Rows2& a, const Rows2& b)
{
    return {_mm_sub_ps(a.u, b.u), _mm_sub_ps(a.m, b.m)};
}
Rows2 operator*(const Rows2& a, __m128 s)
{
    return {_mm_mul_ps(a.u, s), _mm_mul_ps(a.m, s)};
}
__m128 Dot(const Rows2& a, const Rows2& b)
{
    return _mm_add_ps(_mm_mul_ps(a.u, b.u), _mm_mul_ps(a.m, b.m));
}
// E.u W.m - E.m W.u
__m128 Cross(const Rows2& e, const Rows2& w)
{
    return _mm_sub_ps(_mm_mul_ps(e.u, w.m), _mm_mul_ps(e.m, w.u));
}
Rows2 Select(__m128 mask, const Rows2& a, const Rows2& b)
{
    return {SelectLanes(mask, a.u, b.u), SelectLanes(mask, a.m, b.m)};
}
__m128 L(const Vector4& v)
{
    return KoMathVPU::Load(v);
}

// Needs unit edge directions and an outline wound the way Contains accepts. The bound is a squared
// distance and serves as the first best, so a negative one admits no vertex or edge, though a
// point inside is still found. For p (-0.5, 4.6), the vertex (0, 4) is at 0.25 + 0.36 = 0.61: a
// bound of 1 takes it, 0.1 does not.
__m128 ClosestPoint2D(const Rows2& p, __m128 bound, const Rows2& a, const Rows2& b, const Rows2& c,
                      const Rows2 (&e)[3], const __m128 (&length)[3], Rows2& out)
{
    const __m128 zero = _mm_setzero_ps();
    const Rows2* start[3] = {&a, &b, &c};
    const __m128 inside = Triangle2D4::Contains(p.u, p.m, a.u, a.m, b.u, b.m, c.u, c.m, e[0].u, e[0].m,
                                                e[1].u, e[1].m, e[2].u, e[2].m);
    __m128 s[3];
    for (int k = 0; k < 3; ++k)
        s[k] = Dot(e[k], p - *start[k]);
    __m128 best = bound;
    __m128 taken = _mm_setzero_ps();
    Rows2 result = p;
    const auto offer = [&](const Rows2& candidate, __m128 allowed)
    {
        const Rows2 d = candidate - p;
        const __m128 dd = Dot(d, d);
        const __m128 take = _mm_and_ps(allowed, _mm_cmple_ps(dd, best));
        best = SelectLanes(take, dd, best);
        result = Select(take, candidate, result);
        taken = _mm_or_ps(taken, take);
    };
    // A vertex is offered when p lies behind the start of its outgoing edge. The incoming edge may
    // still be nearer, so the edges are offered afterwards and can replace it.
    for (int k = 0; k < 3; ++k)
        offer(*start[k], _mm_cmple_ps(s[k], zero));
    for (int k = 0; k < 3; ++k)
        offer(*start[k] + e[k] * s[k], _mm_and_ps(_mm_cmpgt_ps(s[k], zero), _mm_cmplt_ps(s[k], length[k])));
    // An inside point can also have taken a candidate when the bound is large, so inside is
    // applied last.
    out = Select(inside, p, Select(taken, result, p));
    return _mm_or_ps(inside, taken);
}

} // namespace

__m128 Triangle2D4::ClosestPoint(const Vector4& pu, const Vector4& pm, const Vector4& bound,
                                 const Vector4& au, const Vector4& am, const Vector4& bu, const Vector4& bm,
                                 const Vector4& cu, const Vector4& cm, const Vector4& e0u, const Vector4& e0m,
                                 const Vector4& e1u, const Vector4& e1m, const Vector4& e2u,
                                 const Vector4& e2m, const Vector4& l0, const Vector4& l1, const Vector4& l2,
                                 Vector4& outU, Vector4& outM)
{
    const Rows2 e[3] = {{L(e0u), L(e0m)}, {L(e1u), L(e1m)}, {L(e2u), L(e2m)}};
    const __m128 length[3] = {L(l0), L(l1), L(l2)};
    Rows2 out;
    const __m128 found = ClosestPoint2D({L(pu), L(pm)}, L(bound), {L(au), L(am)}, {L(bu), L(bm)},
                                        {L(cu), L(cm)}, e, length, out);
    KoMathVPU::Store(outU, out.u);
    KoMathVPU::Store(outM, out.m);
    return found;
}

namespace
{
// How a form of the sweep computes: Newton steps per 1/sqrt(x), the plane-interval times by
// exact division or by a refined reciprocal, and whether a touch from behind the face counts.
struct SweepPrecision
{
    int rsqrtSteps;
    bool exactPlaneDivision;
    bool frontOnly;
};

// Lanes clear in mask are filled in too, but their normals, points and times do not describe a
// contact.
struct SweepLanes
{
    Rows3 N, n, spherePoint, X;
    __m128 T, mask;
};

// Steps 1 to 11 of the sweep for the four triangles of the rows; presence ANDs into the mask.
SweepLanes Sweep(const SweptSphere& sweep, const Rows3& A, const Rows3& B, const Rows3& C, __m128 presence,
                 const SweepPrecision& precision)
{
    const int steps = precision.rsqrtSteps;
    const __m128 zero = _mm_setzero_ps();
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 start = L(sweep.start);
    const __m128 dir = L(sweep.direction);
    const Rows3 P = Splat(start);
    const __m128 r = KoMathVPU::SplatW(start);
    const Rows3 S = Splat(dir) * KoMathVPU::SplatW(dir);

    // The triangle's frame.
    const Rows3 e0 = B - A, e1 = C - B;
    const Rows3 n = Normalise(QueryLanes::Cross(e0, e1), steps);
    const __m128 d = QueryLanes::Dot(n, A);
    const Rows3 u0 = Normalise(e0, steps);
    // The operand order fixes the winding. For A (0,0,0), B (1,0,0), C (0,1,0), m0 is (0,-1,0) and
    // C lands at (0,-1), a clockwise outline; n × u0 would flip it and Contains would turn inner
    // points away.
    const Rows3 m0 = Normalise(QueryLanes::Cross(u0, n), steps);
    const auto plane = [&](const Rows3& x)
    {
        Rows2 out;
        ko::collision::PlaneFrame4::ToPlane(A.x, A.y, A.z, u0.x, u0.y, u0.z, m0.x, m0.y, m0.z, x.x, x.y, x.z,
                                            out.u, out.m);
        return out;
    };
    const Rows2 vertex[3] = {{zero, zero}, plane(B), plane(C)};
    Rows2 edge[3];
    __m128 length[3];
    for (int k = 0; k < 3; ++k)
    {
        const Rows2 v = vertex[(k + 1) % 3] - vertex[k];
        const __m128 ll = Dot(v, v);
        // One reciprocal root gives both the unit direction and the length: for ll = 25, inv is
        // 0.2 and ll * inv is 5.
        const __m128 inv = ReciprocalSqrt(ll, steps);
        edge[k] = v * inv;
        length[k] = _mm_mul_ps(ll, inv);
    }
    const Rows2 P2 = plane(P);
    Rows2 S2;
    ko::collision::PlaneFrame4::DirectionToPlane(u0.x, u0.y, u0.z, m0.x, m0.y, m0.z, S.x, S.y, S.z, S2.u,
                                                 S2.m);
    // The centre's height at time t is h0 + s * t, positive on the side n points to.
    const __m128 h0 = _mm_sub_ps(QueryLanes::Dot(n, P), d);
    const __m128 s = QueryLanes::Dot(n, S);

    // 1. The plane interval.
    const __m128 flat = _mm_cmpeq_ps(s, zero);
    const __m128 minusS = _mm_sub_ps(zero, s);
    const auto overMinusS = [&](__m128 v)
    { return precision.exactPlaneDivision ? _mm_div_ps(v, minusS) : _mm_mul_ps(v, Reciprocal(minusS, 2)); };
    // The height is r at t1 and -r at t2. From h0 = 2 with r = 0.5 and s = -3 they are 1.5 / 3 =
    // 0.5 and 2.5 / 3 = 0.833; for a rising sphere t2 comes first, hence the min and max.
    const __m128 t1 = overMinusS(_mm_sub_ps(h0, r));
    const __m128 t2 = overMinusS(_mm_add_ps(h0, r));
    // A sphere already within r of the plane has a negative entry time; clamping it to 0 makes the
    // face step test the start position.
    const __m128 tIn = SelectLanes(flat, zero, _mm_max_ps(_mm_min_ps(t1, t2), zero));
    const __m128 tOut = _mm_min_ps(_mm_max_ps(t1, t2), _mm_set1_ps(1.0f));
    const __m128 absH0 = _mm_andnot_ps(_mm_set1_ps(-0.0f), h0);
    // Motion along the plane is out at height r or more. Other lanes are out when the sphere has
    // left the slab by time 0 or enters it at time 1 or later.
    const __m128 rejected =
        SelectLanes(flat, _mm_cmpge_ps(absH0, r),
                    _mm_or_ps(_mm_cmple_ps(tOut, zero), _mm_cmpge_ps(tIn, _mm_set1_ps(1.0f))));

    // 2. The face at the entry time.
    const Rows2 Q = P2 + S2 * tIn;
    const __m128 hIn = _mm_sub_ps(QueryLanes::Dot(n, P + S * tIn), d);
    Rows2 facePoint;
    // The sphere cuts the plane in a circle of squared radius r² - hIn², used as the bound. It is
    // about 0 at an ordinary entry, but 0.25 - 0.09 = 0.16 when a sphere of radius 0.5 starts at
    // height 0.3.
    const __m128 face = ClosestPoint2D(Q, _mm_sub_ps(_mm_mul_ps(r, r), _mm_mul_ps(hIn, hIn)), vertex[0],
                                       vertex[1], vertex[2], edge, length, facePoint);

    // 3-5. Vertices and edges, in pairs; a pair that does not count offers 2.0.
    const __m128 aAdd = _mm_mul_ps(s, s);
    const __m128 bAdd = _mm_mul_ps(_mm_mul_ps(two, h0), s);
    const __m128 cAdd = _mm_sub_ps(_mm_mul_ps(h0, h0), _mm_mul_ps(r, r));
    __m128 pairTime[3];
    Rows2 pairPoint[3];
    for (int k = 0; k < 3; ++k)
        pairTime[k] = SweptSphereTriangle4::VertexEdgePair(P2.u, P2.m, S2.u, S2.m, aAdd, bAdd, cAdd,
                                                           vertex[k].u, vertex[k].m, edge[k].u, edge[k].m,
                                                           length[k], pairPoint[k].u, pairPoint[k].m);
    __m128 chosenTime = pairTime[0];
    Rows2 chosenPoint = pairPoint[0];
    for (int k = 1; k < 3; ++k)
    {
        const __m128 later = _mm_cmple_ps(pairTime[k], chosenTime); // a tie goes to the later pair
        chosenTime = SelectLanes(later, pairTime[k], chosenTime);
        chosenPoint = Select(later, pairPoint[k], chosenPoint);
    }
    const __m128 anyPair = _mm_cmple_ps(chosenTime, _mm_set1_ps(1.0f));

    // 6-10. The result.
    SweepLanes out;
    // The face step wins wherever it found something, as nothing in the plane can be touched
    // before the sphere reaches the plane at tIn.
    out.T = SelectLanes(face, tIn, chosenTime);
    const Rows2 X2 = Select(face, facePoint, chosenPoint);
    ko::collision::PlaneFrame4::FromPlane(A.x, A.y, A.z, u0.x, u0.y, u0.z, m0.x, m0.y, m0.z, X2.u, X2.m,
                                          out.X.x, out.X.y, out.X.z);
    const Rows3 centreAtT = P + S * out.T;
    out.N = Normalise(QueryLanes::Select(face, out.X - P, out.X - centreAtT), steps);
    out.spherePoint = QueryLanes::Select(face, P + out.N * r, out.X - S * out.T);
    out.n = n;

    __m128 mask = presence;
    if (precision.frontOnly)
        mask = _mm_and_ps(mask, _mm_cmplt_ps(QueryLanes::Dot(out.N, n), zero));
    mask = _mm_and_ps(mask, _mm_or_ps(face, anyPair));
    // Rejected lanes must be removed here because the steps above ran for them too: a sphere
    // entering at 1.5 can still have found the face.
    out.mask = _mm_andnot_ps(rejected, mask);
    return out;
}

// Lane k of the rows with the contact time in w.
__m128 WithTime(const Rows3& rows, __m128 times, int lane)
{
    alignas(16) float f[4], t[4];
    _mm_store_ps(f, Lane(rows, lane));
    _mm_store_ps(t, times);
    f[3] = t[lane];
    return _mm_load_ps(f);
}
} // namespace

// Points on the outline count as inside, and the outline must run clockwise in (u, m). With
// vertices (0,0), (1,0), (0,-1), the first edge gives 0.2 for the point (0.2,-0.2), which passes,
// and -0.2 for (0.2,0.2), which fails.
__m128 Triangle2D4::Contains(__m128 pu, __m128 pm, __m128 au, __m128 am, __m128 bu, __m128 bm, __m128 cu,
                             __m128 cm, __m128 e0u, __m128 e0m, __m128 e1u, __m128 e1m, __m128 e2u,
                             __m128 e2m)
{
    const Rows2 p{pu, pm};
    const Rows2 start[3] = {{au, am}, {bu, bm}, {cu, cm}};
    const Rows2 e[3] = {{e0u, e0m}, {e1u, e1m}, {e2u, e2m}};
    __m128 inside = AllTrue();
    for (int k = 0; k < 3; ++k)
        inside = _mm_and_ps(inside, _mm_cmpge_ps(Cross(e[k], start[k] - p), _mm_setzero_ps()));
    return inside;
}

// Solves |W + S2 t|² + (h0 + s t)² = r² for the vertex, then again without the parts along E for
// the edge's line. From (1,5) along (0,-4) to vertex (1,2), with cAdd -1 and the other terms 0,
// that is 16t² - 24t + 8 = 0, and the root 0.5 is used rather than 1.
__m128 SweptSphereTriangle4::VertexEdgePair(__m128 pu, __m128 pm, __m128 su, __m128 sm, __m128 aAdd,
                                            __m128 bAdd, __m128 cAdd, __m128 vu, __m128 vm, __m128 eu,
                                            __m128 em, __m128 length, __m128& outU, __m128& outM)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 two = _mm_set1_ps(2.0f);
    const Rows2 S2{su, sm}, E{eu, em}, V{vu, vm};
    const Rows2 W = Rows2{pu, pm} - V;
    const auto inSweep = [&](__m128 t) { return _mm_and_ps(_mm_cmpge_ps(t, zero), _mm_cmple_ps(t, one)); };

    // The smaller root, r2, is the first touch.
    __m128 r1, vt;
    __m128 vertexCounts =
        ko::collision::SolveSweepQuadratic2D4(W.u, W.m, S2.u, S2.m, aAdd, bAdd, cAdd, r1, vt);
    // A sphere that overlaps the vertex at the start has a negative first root and does not count;
    // Sweep finds that case in its face step.
    vertexCounts = _mm_and_ps(vertexCounts, inSweep(vt));
    vt = SelectLanes(vertexCounts, vt, two);

    const Rows2 sPerp = S2 - E * Dot(E, S2);
    const Rows2 wPerp = W - E * Dot(E, W);
    __m128 et;
    __m128 edgeCounts =
        ko::collision::SolveSweepQuadratic2D4(wPerp.u, wPerp.m, sPerp.u, sPerp.m, aAdd, bAdd, cAdd, r1, et);
    edgeCounts = _mm_and_ps(edgeCounts, inSweep(et));
    // Position along the edge at the touch. The quadratic sees an endless line, so touches past
    // either end are dropped; in Sweep the far end is the next pair's vertex.
    const __m128 x = Dot(E, W + S2 * et);
    edgeCounts = _mm_and_ps(edgeCounts, _mm_and_ps(_mm_cmpge_ps(x, zero), _mm_cmple_ps(x, length)));
    et = SelectLanes(edgeCounts, et, two);

    const __m128 vertexFirst = _mm_cmple_ps(vt, et); // a tie goes to the vertex
    // x may be meaningless where the edge did not count, but there et is 2.0 and vt is at most
    // 2.0, so V is selected.
    const Rows2 point = Select(vertexFirst, V, V + E * x);
    outU = point.u;
    outM = point.m;
    return SelectLanes(_mm_or_ps(vertexCounts, edgeCounts), SelectLanes(vertexFirst, vt, et), two);
}

Vector4& SweptSphereTriangle4::Collide(Vector4& outMask, const SweptSphere& sweep,
                                       const TriangleBatch4& batch, Vector4* const (&outputs)[16])
{
    // Each row holds one coordinate of all four triangles, so the rows load straight into A, B and
    // C without a transpose.
    const Vector4* row = batch.coordinates;
    const Rows3 A{L(row[0]), L(row[1]), L(row[2])};
    const Rows3 B{L(row[3]), L(row[4]), L(row[5])};
    const Rows3 C{L(row[6]), L(row[7]), L(row[8])};
    const SweepLanes r = Sweep(sweep, A, B, C, L(batch.presence), {1, false, true});
    for (int lane = 0; lane < 4; ++lane)
    {
        // The two points carry the contact time in w.
        KoMathVPU::Store(*outputs[4 * lane], Lane(r.N, lane));
        KoMathVPU::Store(*outputs[4 * lane + 1], Lane(r.n, lane));
        KoMathVPU::Store(*outputs[4 * lane + 2], WithTime(r.spherePoint, r.T, lane));
        KoMathVPU::Store(*outputs[4 * lane + 3], WithTime(r.X, r.T, lane));
    }
    KoMathVPU::Store(outMask, r.mask);
    return outMask;
}

// ---- one point, one triangle ----

namespace
{
// (u, m) of a one-point vector as two splats, and back as (u, m, u, m).
Rows2 SplatUm(const Vector4& v)
{
    const __m128 r = L(v);
    return {KoMathVPU::SplatX(r), KoMathVPU::SplatY(r)};
}
__m128 PackUm(const Rows2& v)
{
    return _mm_unpacklo_ps(v.u, v.m);
}
} // namespace

Vector4& Triangle2D::Contains(Vector4& outMask, const Vector4& p, const Vector4& a, const Vector4& b,
                              const Vector4& c, const Vector4& e0, const Vector4& e1, const Vector4& e2)
{
    const Rows2 rp = SplatUm(p), ra = SplatUm(a), rb = SplatUm(b), rc = SplatUm(c);
    const Rows2 r0 = SplatUm(e0), r1 = SplatUm(e1), r2 = SplatUm(e2);
    KoMathVPU::Store(outMask, Triangle2D4::Contains(rp.u, rp.m, ra.u, ra.m, rb.u, rb.m, rc.u, rc.m, r0.u,
                                                    r0.m, r1.u, r1.m, r2.u, r2.m));
    return outMask;
}

Vector4& Triangle2D::ClosestPoint(Vector4& outFound, const Vector4& p, const Vector4& bound, const Vector4& a,
                                  const Vector4& b, const Vector4& c, const Vector4& e0, const Vector4& e1,
                                  const Vector4& e2, const Vector4& l0, const Vector4& l1, const Vector4& l2,
                                  Vector4& outPoint)
{
    const Rows2 e[3] = {SplatUm(e0), SplatUm(e1), SplatUm(e2)};
    // Loaded as they are, like bound, so the caller must repeat each value in all four lanes for
    // the lanes to agree.
    const __m128 length[3] = {L(l0), L(l1), L(l2)};
    Rows2 out;
    const __m128 found =
        ClosestPoint2D(SplatUm(p), L(bound), SplatUm(a), SplatUm(b), SplatUm(c), e, length, out);
    KoMathVPU::Store(outPoint, PackUm(out));
    KoMathVPU::Store(outFound, found);
    return outFound;
}

Vector4& SweptSphereTriangle::VertexEdgePair(Vector4& outMask, const Vector4& p, const Vector4& s,
                                             const Vector4& aAdd, const Vector4& bAdd, const Vector4& cAdd,
                                             const Vector4& v, const Vector4& e, const Vector4& length,
                                             Vector4& outTime, Vector4& outPoint)
{
    const Rows2 rp = SplatUm(p), rs = SplatUm(s), rv = SplatUm(v), re = SplatUm(e);
    Rows2 point;
    const __m128 time =
        SweptSphereTriangle4::VertexEdgePair(rp.u, rp.m, rs.u, rs.m, L(aAdd), L(bAdd), L(cAdd), rv.u, rv.m,
                                             re.u, re.m, L(length), point.u, point.m);
    KoMathVPU::Store(outTime, time);
    KoMathVPU::Store(outPoint, PackUm(point));
    // The pair time lies in 0 to 1 when something counts and is exactly 2.0 otherwise, so the mask
    // can be recovered from it.
    KoMathVPU::Store(outMask, _mm_cmple_ps(time, _mm_set1_ps(1.0f)));
    return outMask;
}

Vector4& SweptSphereTriangle::Collide(Vector4& outMask, const SweptSphere& sweep, const Vector4* triangle,
                                      Vector4& outNormal, Vector4& outFaceNormal, Vector4& outSpherePoint,
                                      Vector4& outTrianglePoint)
{
    // The triangle in all four lanes, so every lane gives the same answer.
    const SweepLanes r = Sweep(sweep, Splat(L(triangle[0])), Splat(L(triangle[1])), Splat(L(triangle[2])),
                               AllTrue(), {2, true, false});
    KoMathVPU::Store(outNormal, Lane(r.N, 0));
    KoMathVPU::Store(outFaceNormal, Lane(r.n, 0));
    KoMathVPU::Store(outSpherePoint, WithTime(r.spherePoint, r.T, 0));
    KoMathVPU::Store(outTrianglePoint, WithTime(r.X, r.T, 0));
    KoMathVPU::Store(outMask, r.mask);
    return outMask;
}
