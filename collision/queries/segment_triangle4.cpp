/*
 * Tests a segment against triangles in two ways. The plane tests find the time at which the
 * segment meets the triangle's plane, then check the point there against the three edges; they run
 * on one triangle or on four at once. IntersectFrontFace uses triple products instead and divides
 * only after a hit is certain, and CrossingPoint wraps it for a segment given by its ends. The
 * plane tests write times for misses too, so their mask must be applied before a time is used.
 * KeepClosest sees times and no mask, so misses have to be ruled out before it.
 */
#include "collision/queries/segment_triangle4.h"

#include "collision/queries/lane_rows.h"

using namespace QueryLanes;

namespace
{
__m128 V(const Vector4& v)
{
    return KoMathVPU::Load(v);
}

// 1/sqrt(v.v) by two Newton steps, times v: the two-sided test's unit vectors.
__m128 UnitTwoSteps(__m128 v)
{
    return _mm_mul_ps(v, ReciprocalSqrt(KoMathVPU::Dot3(v, v), 2));
}
} // namespace

void SegmentTriangle::TestBothSides(Vector4& outMask, const Vector4& a, const Vector4& b, const Vector4& c,
                                    const Vector4& p0, const Vector4& p1, Vector4& outTime)
{
    const __m128 A = V(a), B = V(b), C = V(c), P0 = V(p0), P1 = V(p1);
    // The edges run round the triangle, A to B to C to A, so the three edge normals below all
    // point the same way relative to it.
    const __m128 e0 = _mm_sub_ps(B, A), e1 = _mm_sub_ps(C, B), e2 = _mm_sub_ps(A, C);
    const __m128 n = UnitTwoSteps(KoMathVPU::Cross3(e0, e1));
    // An edge crossed with the normal points out of the triangle. For A (0,0,0), B (1,0,0), C
    // (0,1,0) the normal is (0,0,1) and m0 is (0,-1,0), away from C.
    const __m128 m0 = UnitTwoSteps(KoMathVPU::Cross3(e0, n));
    const __m128 m1 = UnitTwoSteps(KoMathVPU::Cross3(e1, n));
    const __m128 m2 = UnitTwoSteps(KoMathVPU::Cross3(e2, n));
    const __m128 along = KoMathVPU::Dot3(n, P0);
    const __m128 denom = _mm_sub_ps(KoMathVPU::Dot3(n, P1), along);
    // From (0.25, 0.25, 1) to (0.25, 0.25, -1) over that triangle, along is 1 and denom is -2, so
    // t is (0 - 1) / -2 = 0.5. A segment parallel to the plane divides by zero; the infinity or
    // NaN is masked out below.
    const __m128 t = _mm_div_ps(_mm_sub_ps(KoMathVPU::Dot3(n, A), along), denom);
    const __m128 q = _mm_add_ps(P0, _mm_mul_ps(_mm_sub_ps(P1, P0), t));
    const __m128 zero = _mm_setzero_ps();
    const __m128 s0 = KoMathVPU::Dot3(m0, _mm_sub_ps(q, A));
    const __m128 s1 = KoMathVPU::Dot3(m1, _mm_sub_ps(q, B));
    const __m128 s2 = KoMathVPU::Dot3(m2, _mm_sub_ps(q, C));
    // Inside means the three distances agree in sign. Zero counts with the negative group, so a
    // point on an edge is a hit. In the example they are about -0.25, -0.35 and -0.25.
    const __m128 inside = _mm_or_ps(
        _mm_and_ps(_mm_and_ps(_mm_cmple_ps(s0, zero), _mm_cmple_ps(s1, zero)), _mm_cmple_ps(s2, zero)),
        _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(s0, zero), _mm_cmpgt_ps(s1, zero)), _mm_cmpgt_ps(s2, zero)));
    const __m128 inRange = _mm_and_ps(_mm_cmpge_ps(t, zero), _mm_cmple_ps(t, _mm_set1_ps(1.0f)));
    // The sign of denom isn't looked at, which is what lets both sides hit. A NaN time fails both
    // ordered range comparisons, so it can't give a hit.
    KoMathVPU::Store(outMask, _mm_and_ps(_mm_and_ps(inside, _mm_cmpneq_ps(denom, zero)), inRange));
    KoMathVPU::Store(outTime, t);
}

bool SegmentTriangle::IntersectFrontFace(const Vector4& a, const Vector4& b, const Vector4& c,
                                         const Vector4& start, const Vector4& delta, Vector4* point,
                                         Vector4* t, Vector4* barycentric)
{
    const __m128 A = V(a), S = V(start), D = V(delta);
    const __m128 e1 = _mm_sub_ps(V(b), A);
    const __m128 e2 = _mm_sub_ps(V(c), A);
    const __m128 p = KoMathVPU::Cross3(D, e2);
    // The determinant is minus the dot product of the segment's direction and the face normal, so
    // it is positive only when the segment runs against the normal. It is near zero for a parallel
    // segment or a degenerate triangle.
    const float det = _mm_cvtss_f32(KoMathVPU::Dot3(e1, p));
    // u, v and w are still multiplied by the determinant, so the limits are scaled to match
    // instead of dividing. A determinant of 2 gives the range -0.00002 to 2.00002.
    const float lo = -1e-5f * det;
    const float hi = det * (1.0f + 1e-5f);
    const __m128 T = _mm_sub_ps(S, A);
    const float u = _mm_cvtss_f32(KoMathVPU::Dot3(T, p));
    const __m128 q = KoMathVPU::Cross3(T, e1);
    const float v = _mm_cvtss_f32(KoMathVPU::Dot3(D, q));
    const float w = _mm_cvtss_f32(KoMathVPU::Dot3(e2, q));
    // Written as a negated conjunction so that a NaN in any term counts as a miss. v needs no
    // upper test of its own, since u and u + v are both bounded.
    if (!(det > 1e-8f && lo <= u && u <= hi && lo <= v && u + v <= hi && lo <= w && w <= hi))
        return false;
    const __m128 inverse = KoMathVPU::ReciprocalRefined(_mm_set1_ps(det));
    // With the widened limits the time of a hit can lie about 1e-5 outside 0 to 1.
    const __m128 time = _mm_mul_ps(_mm_set1_ps(w), inverse);
    KoMathVPU::Store(*t, time);
    KoMathVPU::Store(*point, _mm_add_ps(S, _mm_mul_ps(D, time)));
    // u is the weight of b and v the weight of c; a has the remaining 1 - u - v.
    KoMathVPU::Store(*barycentric, _mm_mul_ps(_mm_setr_ps(u, v, 0.0f, 0.0f), inverse));
    return true;
}

bool SegmentTriangle::CrossingPoint(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& start,
                                    const Vector4& end, Vector4* point, float* t, float* u, float* v,
                                    Vector4* normal)
{
    const Vector4 delta{end.x - start.x, end.y - start.y, end.z - start.z, 0.0f};
    // The time and barycentrics come back as whole vectors, so locals receive them and single
    // lanes are passed on.
    Vector4 hitPoint{}, time{}, barycentric{};
    if (!IntersectFrontFace(a, b, c, start, delta, &hitPoint, &time, &barycentric))
        return false;
    *point = hitPoint;
    *t = time.x;
    *u = barycentric.x;
    *v = barycentric.y;
    const __m128 A = V(a);
    // The length of this normal is twice the triangle's area; a caller that needs a unit vector
    // must normalise it.
    KoMathVPU::Store(*normal, KoMathVPU::Cross3(_mm_sub_ps(V(b), A), _mm_sub_ps(V(c), A)));
    return true;
}

void SegmentTriangle4::TestFrontFaces(Vector4& outMask, const Vector4& a0, const Vector4& b0,
                                      const Vector4& c0, const Vector4& a1, const Vector4& b1,
                                      const Vector4& c1, const Vector4& a2, const Vector4& b2,
                                      const Vector4& c2, const Vector4& a3, const Vector4& b3,
                                      const Vector4& c3, const Vector4& p0, const Vector4& p1, Vector4& t0,
                                      Vector4& t1, Vector4& t2, Vector4& t3)
{
    // After the transpose a row holds one coordinate of all four triangles, so each operation
    // below works on the four together.
    const Rows3 A = Transpose(a0, a1, a2, a3), B = Transpose(b0, b1, b2, b3), C = Transpose(c0, c1, c2, c3);
    const Rows3 P0 = Splat(V(p0)), P1 = Splat(V(p1));
    const Rows3 e0 = B - A, e1 = C - B, e2 = A - C;
    // The normal can stay unnormalised: its length cancels in t, and the edge tests use only
    // signs.
    const Rows3 n = Cross(e0, e1);
    const __m128 along = Dot(n, P0);
    const __m128 denom = _mm_sub_ps(Dot(n, P1), along);
    // The reciprocal is an estimate refined once, so these times can differ slightly from those of
    // the two-sided test, which divides.
    const __m128 t = _mm_mul_ps(_mm_sub_ps(Dot(n, A), along), Reciprocal(denom, 1));
    const Rows3 d = P1 - P0;
    const Rows3 q = P0 + d * t;
    const __m128 zero = _mm_setzero_ps();
    const __m128 s0 = Dot(Cross(e0, n), q - A);
    const __m128 s1 = Dot(Cross(e1, n), q - B);
    const __m128 s2 = Dot(Cross(e2, n), q - C);
    const __m128 inside = _mm_or_ps(
        _mm_and_ps(_mm_and_ps(_mm_cmple_ps(s0, zero), _mm_cmple_ps(s1, zero)), _mm_cmple_ps(s2, zero)),
        _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(s0, zero), _mm_cmpgt_ps(s1, zero)), _mm_cmpgt_ps(s2, zero)));
    // Zero passes this test, but a lane whose two ends are equally far along the normal is still
    // dropped by the denom test in the mask.
    const __m128 facing = _mm_cmple_ps(Dot(d, n), zero);
    const __m128 inRange = _mm_and_ps(_mm_cmpge_ps(t, zero), _mm_cmple_ps(t, _mm_set1_ps(1.0f)));
    KoMathVPU::Store(outMask,
                     _mm_and_ps(_mm_and_ps(inside, facing), _mm_and_ps(_mm_cmpneq_ps(denom, zero), inRange)));
    KoMathVPU::Store(t0, _mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 0, 0, 0)));
    KoMathVPU::Store(t1, _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 1, 1)));
    KoMathVPU::Store(t2, _mm_shuffle_ps(t, t, _MM_SHUFFLE(2, 2, 2, 2)));
    KoMathVPU::Store(t3, _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 3, 3)));
}

void SegmentTriangle4::TestBothSides(Vector4& outMask, const Vector4& a0, const Vector4& b0,
                                     const Vector4& c0, const Vector4& a1, const Vector4& b1,
                                     const Vector4& c1, const Vector4& a2, const Vector4& b2,
                                     const Vector4& c2, const Vector4& a3, const Vector4& b3,
                                     const Vector4& c3, const Vector4& p0, const Vector4& p1, Vector4& t0,
                                     Vector4& t1, Vector4& t2, Vector4& t3)
{
    // Each call fills all four lanes of its mask with the same flag, so the lowest lane is enough
    // when they are gathered below.
    Vector4 m[4];
    SegmentTriangle::TestBothSides(m[0], a0, b0, c0, p0, p1, t0);
    SegmentTriangle::TestBothSides(m[1], a1, b1, c1, p0, p1, t1);
    SegmentTriangle::TestBothSides(m[2], a2, b2, c2, p0, p1, t2);
    SegmentTriangle::TestBothSides(m[3], a3, b3, c3, p0, p1, t3);
    // Bit moves, so the all-ones lanes stay all ones.
    const __m128 lo = _mm_unpacklo_ps(V(m[0]), V(m[1]));
    const __m128 hi = _mm_unpacklo_ps(V(m[2]), V(m[3]));
    // The low halves of lo and hi hold the flags of triangles 0, 1 and 2, 3, which puts them in
    // lane order.
    KoMathVPU::Store(outMask, _mm_movelh_ps(lo, hi));
}

void SegmentTriangle4::TestQuadPairFrontFaces(Vector4& outMask, const Vector4& q0, const Vector4& q1,
                                              const Vector4& q2, const Vector4& q3, const Vector4& r0,
                                              const Vector4& r1, const Vector4& r2, const Vector4& r3,
                                              const Vector4& p0, const Vector4& p1, Vector4& t0, Vector4& t1,
                                              Vector4& t2, Vector4& t3)
{
    // The second triangle of a quad starts from q3 and runs backwards to keep the winding. With q0
    // (0,0), q1 (1,0), q2 (0,1), q3 (1,1), both triangles turn anticlockwise and face the same
    // way.
    TestFrontFaces(outMask, q0, q1, q2, q3, q2, q1, r0, r1, r2, r3, r2, r1, p0, p1, t0, t1, t2, t3);
}

void SegmentTriangle4::TestQuadPairBothSides(Vector4& outMask, const Vector4& q0, const Vector4& q1,
                                             const Vector4& q2, const Vector4& q3, const Vector4& r0,
                                             const Vector4& r1, const Vector4& r2, const Vector4& r3,
                                             const Vector4& p0, const Vector4& p1, Vector4& t0, Vector4& t1,
                                             Vector4& t2, Vector4& t3)
{
    // The two triangles of a quad share the edge q1 to q2, so a crossing on it can set both lanes.
    TestBothSides(outMask, q0, q1, q2, q3, q2, q1, r0, r1, r2, r3, r2, r1, p0, p1, t0, t1, t2, t3);
}

void SegmentTriangle4::KeepClosest(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& time,
                                   const Vector4& tag, Vector4& bestA, Vector4& bestB, Vector4& bestC,
                                   Vector4& bestTime, Vector4& bestTag)
{
    const __m128 t = V(time);
    // With a best time of 0.5, candidates of 0.3 and 0.5 are taken, while 0.7 and -0.1 are not. A
    // NaN compares false and keeps the old best. The best time must hold an upper limit before the
    // first call.
    const __m128 take = _mm_and_ps(_mm_cmple_ps(t, V(bestTime)), _mm_cmpge_ps(t, _mm_setzero_ps()));
    KoMathVPU::Store(bestA, SelectLanes(take, V(a), V(bestA)));
    KoMathVPU::Store(bestB, SelectLanes(take, V(b), V(bestB)));
    KoMathVPU::Store(bestC, SelectLanes(take, V(c), V(bestC)));
    // The mask was computed before this overwrite, so a lane's vertices, time and tag are replaced
    // together or not at all.
    KoMathVPU::Store(bestTime, SelectLanes(take, t, V(bestTime)));
    KoMathVPU::Store(bestTag, SelectLanes(take, V(tag), V(bestTag)));
}
