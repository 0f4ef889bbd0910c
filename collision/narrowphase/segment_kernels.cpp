/*
 * Finds point pairs between a segment and another segment, a triangle, a quad or a general
 * polygon, and appends them with the first shape's point first. Two segments give one pair when
 * skew or when one ends before the other begins, and two when they run side by side. The polygon
 * forms share PolygonSegmentKernel, which tries the clip and falls back to the nearest pair only
 * when the clip returns false.
 */
#include <cmath>

#include "collision/narrowphase/kernel_lanes.h"
#include "collision/narrowphase/manifold_builder.h"
#include "collision/narrowphase/segment_polygon_kernels.h"

namespace ko::collision
{
using namespace Kernel;

void SegmentSegmentKernel(ManifoldPoints& context, const Vector4& N, const Vector4& A0, const Vector4& A1,
                          const Vector4& B0, const Vector4& B1, const Vector4& parallel)
{
    const __m128 a0 = L(A0), b0 = L(B0);
    const __m128 a = Sub(L(A1), a0), b = Sub(L(B1), b0);
    const __m128 aa = Dot(a, a), bb = Dot(b, b), ab = Dot(a, b);

    // The squared cosine against its limit, multiplied out to avoid a division. With parallel at
    // most 1, passing this test also means D below is positive.
    if (X(Mul(ab, ab)) < X(Mul(Mul(bb, aa), L(parallel))))
    {
        // Skew: the nearest points, each parameter clamped to its segment.
        const __m128 r = Sub(a0, b0);
        const __m128 e = Dot(r, b), f = Dot(r, a);
        const __m128 D = Sub(Mul(bb, aa), Mul(ab, ab));
        const __m128 sN = Sub(Mul(e, ab), Mul(f, bb));
        __m128 tN, tD, s0;
        // A's parameter is settled first, then B's, then A's again if B's leaves its segment. For
        // A (0,0,0)–(2,0,0) and B (3,−1,1)–(3,1,1), sN = 24 exceeds D = 16, so A takes its end and
        // t = 2 / 4, pairing (2,0,0) with (3,0,1).
        if (X(sN) < 0.0f)
        {
            tN = e;
            tD = bb;
            s0 = Lane::Zero();
        }
        else if (X(sN) > X(D))
        {
            tN = Add(e, ab);
            tD = bb;
            s0 = D;
        }
        else
        {
            tN = Sub(Mul(e, aa), Mul(f, ab));
            tD = D;
            s0 = sN;
        }
        __m128 sNum, sD;
        if (X(tN) < 0.0f)
        {
            sNum = Lane::Negate(f);
            sD = aa;
        }
        else if (X(tN) > X(tD))
        {
            sNum = Sub(ab, f);
            sD = aa;
        }
        else
        {
            sNum = s0;
            sD = D;
        }
        const __m128 t = Mul(Min(Max(tN, Lane::Zero()), tD), Lane::ReciprocalGuarded(tD));
        const __m128 s = Mul(Min(Max(sNum, Lane::Zero()), sD), Lane::ReciprocalGuarded(sD));
        Append(context, Along(a0, s, a), Along(b0, t, b));
        return;
    }

    // Nearly parallel: B turned to run like A, both measured along their common direction.
    const bool reversed = X(ab) < 0.0f;
    const __m128 S = reversed ? L(B1) : b0;
    const __m128 E = reversed ? b0 : L(B1);
    const __m128 n = L(N);
    __m128 u = Add(Sub(E, S), a);
    // Removing the part along N, taken as unit length, measures both segments as seen along N, so
    // a tilt in height does not shift the overlap.
    u = Sub(u, Mul(Dot(u, n), n));
    const __m128 p0 = Dot(a0, u), p1 = Dot(L(A1), u), ps = Dot(S, u), pe = Dot(E, u);
    if (X(pe) < X(p0))
    {
        Append(context, a0, E);
        return;
    }
    if (X(p1) < X(ps))
    {
        Append(context, L(A1), S);
        return;
    }
    // With p0 = 0, p1 = 4, ps = 1 and pe = 6, the overlap is 1 to 4: parameters 0.25 and 1 on A, 0
    // and 0.6 on B. The length of u cancels in these ratios.
    const __m128 lo = Max(p0, ps), hi = Min(p1, pe);
    const __m128 ra = Lane::ReciprocalOnce(Sub(p1, p0));
    const __m128 rb = Lane::ReciprocalOnce(Sub(pe, ps));
    const __m128 eb = Sub(E, S);
    Append(context, Along(a0, Mul(Sub(lo, p0), ra), a), Along(S, Mul(Sub(lo, ps), rb), eb));
    Append(context, Along(a0, Mul(Sub(hi, p0), ra), a), Along(S, Mul(Sub(hi, ps), rb), eb));
}

void PolygonSegmentKernel(ManifoldPoints& context, const Vector4& N, const Vector4* v, int32_t n,
                          const Vector4& P, const Vector4& Q, const Vector4& parallel)
{
    const std::span<const Vector4> polygon(v, static_cast<std::size_t>(n));
    Vector4 a1, b1, a2, b2;
    // The four points are read only on true; with fewer than three vertices the clip returns false
    // without writing them.
    if (SegmentPolygonClip(a1, b1, a2, b2, N, polygon, P, Q, parallel))
    {
        Append(context, L(a1), L(b1));
        Append(context, L(a2), L(b2));
        return;
    }
    // Apart: the nearest pair of the segment and the outline.
    Vector4 onPolygon = v[n - 1], onSegment = P;
    SegmentPolygonNearest(onPolygon, onSegment, polygon, P, Q);
    Append(context, L(onPolygon), L(onSegment));
}

void TriangleSegmentKernel(ManifoldPoints& context, const Vector4& N, const Vector4& v0, const Vector4& v1,
                           const Vector4& v2, const Vector4& P, const Vector4& Q, const Vector4& parallel)
{
    const Vector4 v[3] = {v0, v1, v2};
    PolygonSegmentKernel(context, N, v, 3, P, Q, parallel);
}

void QuadSegmentKernel(ManifoldPoints& context, const Vector4& N, const Vector4& v0, const Vector4& v1,
                       const Vector4& v2, const Vector4& v3, const Vector4& P, const Vector4& Q,
                       const Vector4& parallel)
{
    const Vector4 v[4] = {v0, v1, v2, v3};
    PolygonSegmentKernel(context, N, v, 4, P, Q, parallel);
}
} // namespace ko::collision
