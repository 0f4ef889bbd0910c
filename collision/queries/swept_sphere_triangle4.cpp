#include "collision/queries/swept_sphere_triangle4.h"

#include "collision/queries/lane_rows.h"

using namespace QueryLanes;

namespace
{
// A point or direction in the triangle's plane coordinates, four lanes.
struct Rows2
{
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

__m128 ClosestPoint2D(const Rows2& p, __m128 bound, const Rows2& a, const Rows2& b, const Rows2& c,
                      const Rows2 (&e)[3], const __m128 (&length)[3], Rows2& out)
{
    const __m128 zero = _mm_setzero_ps();
    const Rows2* start[3] = {&a, &b, &c};
    __m128 inside = AllTrue();
    __m128 s[3];
    for (int k = 0; k < 3; ++k)
    {
        inside = _mm_and_ps(inside, _mm_cmpge_ps(Cross(e[k], *start[k] - p), zero));
        s[k] = Dot(e[k], p - *start[k]);
    }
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
    for (int k = 0; k < 3; ++k)
        offer(*start[k], _mm_cmple_ps(s[k], zero));
    for (int k = 0; k < 3; ++k)
        offer(*start[k] + e[k] * s[k], _mm_and_ps(_mm_cmpgt_ps(s[k], zero), _mm_cmplt_ps(s[k], length[k])));
    out = Select(inside, p, Select(taken, result, p));
    return _mm_or_ps(inside, taken);
}

// The smaller root of a t^2 + b t + c = 0 and whether it is real with a != 0 and 0 <= t <= 1.
__m128 SmallerRoot(__m128 a, __m128 b, __m128 c, __m128& counts)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 disc = _mm_sub_ps(_mm_mul_ps(b, b), _mm_mul_ps(_mm_set1_ps(4.0f), _mm_mul_ps(a, c)));
    const __m128 inv = Reciprocal(_mm_add_ps(a, a), 2);
    const __m128 t = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(zero, b), _mm_sqrt_ps(disc)), inv);
    counts = _mm_and_ps(_mm_and_ps(_mm_cmpneq_ps(a, zero), _mm_cmpge_ps(disc, zero)),
                        _mm_and_ps(_mm_cmpge_ps(t, zero), _mm_cmple_ps(t, _mm_set1_ps(1.0f))));
    return t;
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

Vector4& SweptSphereTriangle4::Collide(Vector4& outMask, const SweptSphere& sweep,
                                       const TriangleBatch4& batch, Vector4* const (&outputs)[16])
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 start = L(sweep.start);
    const __m128 dir = L(sweep.direction);
    const Rows3 P = Splat(start);
    const __m128 r = KoMathVPU::SplatW(start);
    const Rows3 S = Splat(dir) * KoMathVPU::SplatW(dir);
    const Vector4* row = batch.coordinates;
    const Rows3 A{L(row[0]), L(row[1]), L(row[2])};
    const Rows3 B{L(row[3]), L(row[4]), L(row[5])};
    const Rows3 C{L(row[6]), L(row[7]), L(row[8])};

    // The triangle's frame.
    const Rows3 e0 = B - A, e1 = C - B;
    const Rows3 n = Normalise(QueryLanes::Cross(e0, e1), 1);
    const __m128 d = QueryLanes::Dot(n, A);
    const Rows3 u0 = Normalise(e0, 1);
    const Rows3 m0 = Normalise(QueryLanes::Cross(u0, n), 1);
    const auto plane = [&](const Rows3& x) {
        return Rows2{QueryLanes::Dot(u0, x - A), QueryLanes::Dot(m0, x - A)};
    };
    const Rows2 vertex[3] = {{zero, zero}, plane(B), plane(C)};
    Rows2 edge[3];
    __m128 length[3];
    for (int k = 0; k < 3; ++k)
    {
        const Rows2 v = vertex[(k + 1) % 3] - vertex[k];
        const __m128 ll = Dot(v, v);
        const __m128 inv = ReciprocalSqrt(ll, 1);
        edge[k] = v * inv;
        length[k] = _mm_mul_ps(ll, inv);
    }
    const Rows2 P2 = plane(P);
    const Rows2 S2{QueryLanes::Dot(u0, S), QueryLanes::Dot(m0, S)};
    const __m128 h0 = _mm_sub_ps(QueryLanes::Dot(n, P), d);
    const __m128 s = QueryLanes::Dot(n, S);

    // 1. The plane interval.
    const __m128 flat = _mm_cmpeq_ps(s, zero);
    const __m128 inv = Reciprocal(_mm_sub_ps(zero, s), 2);
    const __m128 t1 = _mm_mul_ps(_mm_sub_ps(h0, r), inv);
    const __m128 t2 = _mm_mul_ps(_mm_add_ps(h0, r), inv);
    const __m128 tIn = SelectLanes(flat, zero, _mm_max_ps(_mm_min_ps(t1, t2), zero));
    const __m128 tOut = _mm_min_ps(_mm_max_ps(t1, t2), _mm_set1_ps(1.0f));
    const __m128 absH0 = _mm_andnot_ps(_mm_set1_ps(-0.0f), h0);
    const __m128 rejected =
        SelectLanes(flat, _mm_cmpge_ps(absH0, r),
                    _mm_or_ps(_mm_cmple_ps(tOut, zero), _mm_cmpge_ps(tIn, _mm_set1_ps(1.0f))));

    // 2. The face at the entry time.
    const Rows2 Q = P2 + S2 * tIn;
    const __m128 hIn = _mm_sub_ps(QueryLanes::Dot(n, P + S * tIn), d);
    Rows2 facePoint;
    const __m128 face = ClosestPoint2D(Q, _mm_sub_ps(_mm_mul_ps(r, r), _mm_mul_ps(hIn, hIn)), vertex[0],
                                       vertex[1], vertex[2], edge, length, facePoint);

    // 3-5. Vertices and edges, in pairs.
    const __m128 aBase = _mm_mul_ps(s, s);
    const __m128 hs2 = _mm_mul_ps(_mm_mul_ps(two, h0), s);
    const __m128 cBase = _mm_sub_ps(_mm_mul_ps(h0, h0), _mm_mul_ps(r, r));
    __m128 pairTime[3], pairCounts[3];
    Rows2 pairPoint[3];
    for (int k = 0; k < 3; ++k)
    {
        const Rows2 W = P2 - vertex[k];
        __m128 vertexCounts;
        __m128 vt = SmallerRoot(_mm_add_ps(Dot(S2, S2), aBase), _mm_add_ps(_mm_mul_ps(two, Dot(S2, W)), hs2),
                                _mm_add_ps(Dot(W, W), cBase), vertexCounts);
        vt = SelectLanes(vertexCounts, vt, two);

        const Rows2 sPerp = S2 - edge[k] * Dot(edge[k], S2);
        const Rows2 wPerp = W - edge[k] * Dot(edge[k], W);
        __m128 edgeCounts;
        __m128 et = SmallerRoot(_mm_add_ps(Dot(sPerp, sPerp), aBase),
                                _mm_add_ps(_mm_mul_ps(two, Dot(sPerp, wPerp)), hs2),
                                _mm_add_ps(Dot(wPerp, wPerp), cBase), edgeCounts);
        const __m128 x = Dot(edge[k], W + S2 * et);
        edgeCounts = _mm_and_ps(edgeCounts, _mm_and_ps(_mm_cmpge_ps(x, zero), _mm_cmple_ps(x, length[k])));
        et = SelectLanes(edgeCounts, et, two);

        const __m128 vertexFirst = _mm_cmple_ps(vt, et); // a tie goes to the vertex
        pairTime[k] = SelectLanes(vertexFirst, vt, et);
        pairPoint[k] = Select(vertexFirst, vertex[k], vertex[k] + edge[k] * x);
        pairCounts[k] = _mm_or_ps(vertexCounts, edgeCounts);
        pairTime[k] = SelectLanes(pairCounts[k], pairTime[k], two);
    }
    __m128 chosenTime = pairTime[0];
    Rows2 chosenPoint = pairPoint[0];
    for (int k = 1; k < 3; ++k)
    {
        const __m128 later = _mm_cmple_ps(pairTime[k], chosenTime); // a tie goes to the later pair
        chosenTime = SelectLanes(later, pairTime[k], chosenTime);
        chosenPoint = Select(later, pairPoint[k], chosenPoint);
    }
    const __m128 anyPair = _mm_or_ps(_mm_or_ps(pairCounts[0], pairCounts[1]), pairCounts[2]);

    // 6-10. The result.
    const __m128 T = SelectLanes(face, tIn, chosenTime);
    const Rows2 X2 = Select(face, facePoint, chosenPoint);
    const Rows3 X = A + u0 * X2.u + m0 * X2.m;
    const Rows3 centreAtT = P + S * T;
    const Rows3 N = Normalise(QueryLanes::Select(face, X - P, X - centreAtT), 1);
    const Rows3 spherePoint = QueryLanes::Select(face, P + N * r, X - S * T);

    __m128 mask = _mm_and_ps(L(batch.presence), _mm_cmplt_ps(QueryLanes::Dot(N, n), zero));
    mask = _mm_and_ps(mask, _mm_or_ps(face, anyPair));
    mask = _mm_andnot_ps(rejected, mask);

    alignas(16) float times[4];
    _mm_store_ps(times, T);
    for (int lane = 0; lane < 4; ++lane)
    {
        // The two points carry the contact time in w.
        const auto withTime = [&](__m128 v)
        {
            alignas(16) float f[4];
            _mm_store_ps(f, v);
            f[3] = times[lane];
            return _mm_load_ps(f);
        };
        KoMathVPU::Store(*outputs[4 * lane], Lane(N, lane));
        KoMathVPU::Store(*outputs[4 * lane + 1], Lane(n, lane));
        KoMathVPU::Store(*outputs[4 * lane + 2], withTime(Lane(spherePoint, lane)));
        KoMathVPU::Store(*outputs[4 * lane + 3], withTime(Lane(X, lane)));
    }
    KoMathVPU::Store(outMask, mask);
    return outMask;
}
