#include <cmath>

#include "collision/narrowphase/kernel_lanes.h"
#include "collision/narrowphase/manifold_builder.h"

namespace ko::collision
{
using namespace Kernel;

void SegmentSegmentKernel(ManifoldPoints& context, const Vector4& N, const Vector4& A0, const Vector4& A1,
                          const Vector4& B0, const Vector4& B1, const Vector4& parallel)
{
    const __m128 a0 = L(A0), b0 = L(B0);
    const __m128 a = Sub(L(A1), a0), b = Sub(L(B1), b0);
    const __m128 aa = Dot(a, a), bb = Dot(b, b), ab = Dot(a, b);

    if (X(Mul(ab, ab)) < X(Mul(Mul(bb, aa), L(parallel))))
    {
        // Skew: the nearest points, each parameter clamped to its segment.
        const __m128 r = Sub(a0, b0);
        const __m128 e = Dot(r, b), f = Dot(r, a);
        const __m128 D = Sub(Mul(bb, aa), Mul(ab, ab));
        const __m128 sN = Sub(Mul(e, ab), Mul(f, bb));
        __m128 tN, tD, s0;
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
    const __m128 nn = L(N), p = L(P), q = L(Q);
    const __m128 s = Sub(q, p);
    const __m128 v0 = L(v[0]);
    const __m128 t = Cross(Sub(L(v[1]), v0), Sub(L(v[2]), L(v[1])));
    const __m128 pOnFace = IntoPlane(p, v0, t, nn);
    const __m128 qOnFace = IntoPlane(q, v0, t, nn);

    float tMin = 0.0f, tMax = 1.0f;
    __m128 entry = pOnFace, exit = qOnFace;
    bool apart = false;
    bool haveParallel = false;
    __m128 parallelStart = v0, parallelEdge = v0;
    float tauMax = X(_mm_sqrt_ps(Sub(L(VecConst::One), L(parallel))));
    const __m128 sCrossN = Cross(s, nn);

    // Clip the segment, seen along N, by each edge from the closing one on.
    for (int32_t i = 0; i < n; ++i)
    {
        const __m128 prev = L(v[(i + n - 1) % n]);
        const __m128 cur = L(v[i]);
        const __m128 e = Sub(cur, prev);
        const __m128 outward = Cross(nn, e);
        const float sp = X(Dot(Sub(p, prev), outward));
        const float sq = X(Dot(Sub(q, prev), outward));
        if (sp > 0.0f && sq > 0.0f)
            apart = true;
        if (sp * sq < 0.0f)
        {
            const float at = sp * X(Lane::ReciprocalOnce(Splat(sp - sq)));
            const __m128 w =
                Mul(Dot(Sub(prev, p), sCrossN), Lane::ReciprocalOnce(Dot(Sub(prev, cur), sCrossN)));
            const __m128 crossing = Along(prev, Lane::Abs(w), e);
            if (sp > 0.0f && at > tMin)
            {
                tMin = at;
                entry = crossing;
            }
            if (sq > 0.0f && at < tMax)
            {
                tMax = at;
                exit = crossing;
            }
        }
        const float tau = std::fabs((sp - sq) * X(_mm_rcp_ps(Dot(e, s))));
        if (tau <= tauMax && (sq > 0.0f || sp > 0.0f))
        {
            haveParallel = true;
            parallelStart = prev;
            parallelEdge = e;
            tauMax = tau;
        }
    }

    if (haveParallel)
    {
        // The stretch along which the segment runs beside that edge.
        const bool against = X(Dot(parallelEdge, s)) < 0.0f;
        const __m128 start = against ? Add(parallelStart, parallelEdge) : parallelStart;
        const __m128 d = against ? Lane::Negate(parallelEdge) : parallelEdge;
        const __m128 inv = Lane::ReciprocalOnce(Dot(d, d));
        const __m128 u0 = Mul(Dot(Sub(p, start), d), inv);
        const __m128 u1 = Mul(Dot(Sub(q, start), d), inv);
        const __m128 lo = Max(Lane::Zero(), u0), hi = Min(L(VecConst::One), u1);
        if (X(hi) > X(lo))
        {
            const __m128 w = Lane::ReciprocalOnce(Sub(u1, u0));
            Append(context, Along(start, lo, d), Along(p, Mul(Sub(lo, u0), w), s));
            Append(context, Along(start, hi, d), Along(p, Mul(Sub(hi, u0), w), s));
            return;
        }
    }
    if (!apart && tMin <= tMax)
    {
        Append(context, entry, Along(p, Splat(tMin), s));
        Append(context, exit, Along(p, Splat(tMax), s));
        return;
    }

    // Apart: the nearest pair of the segment and the outline.
    NearestPair nearest{VecConst::Huge.x, L(v[n - 1]), p};
    const __m128 is = Lane::ReciprocalOnce(Dot(s, s));
    for (int32_t i = 0; i < n; ++i)
    {
        const __m128 prev = L(v[(i + n - 1) % n]);
        const __m128 cur = L(v[i]);
        const __m128 e = Sub(cur, prev);
        const __m128 ie = Lane::ReciprocalOnce(Dot(e, e));
        nearest.Offer(Along(prev, Clamp01(Mul(Dot(Sub(p, prev), e), ie)), e), p);
        nearest.Offer(Along(prev, Clamp01(Mul(Dot(Sub(q, prev), e), ie)), e), q);
        nearest.Offer(cur, Along(p, Clamp01(Mul(Dot(Sub(cur, p), s), is)), s));
    }
    Append(context, nearest.first, nearest.second);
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
