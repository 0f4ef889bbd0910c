/*
 * Turns two convex polygons, seen along N, into point pairs with A's point first, appended to the
 * caller's context. PolygonPolygonKernel clips first and reads the number of pairs added as the
 * sign of an overlap; only a zero sends it on to the edge search, which adds one or two pairs. The
 * side tests need A wound counter-clockwise about −N and B counter-clockwise about N, since
 * outward is N × edge for A and edge × N for B.
 */
#include <cmath>

#include "collision/narrowphase/kernel_lanes.h"
#include "collision/narrowphase/manifold_builder.h"

namespace ko::collision
{
using namespace Kernel;

namespace
{
// X moved along N onto the polygon's plane, its normal from the last two edges.
__m128 OntoPolygon(__m128 x, const Vector4* v, int32_t n, __m128 nn)
{
    // The two edges meet at v[n − 1], so n must be at least 3 and they must not be collinear, or f
    // would be zero.
    const __m128 last = L(v[n - 1]), beforeLast = L(v[n - 2]);
    const __m128 f = Cross(Sub(last, beforeLast), Sub(L(v[0]), last));
    return IntoPlane(x, beforeLast, f, nn);
}

// Edge i of a polygon runs from vertex i − 1 to vertex i, so edge 0 is the closing one.
__m128 EdgeStart(const Vector4* v, int32_t n, int32_t i)
{
    // Adding n first keeps the index from going negative: with n = 4, edge 0 gives 3 % 4 = 3.
    return L(v[(i + n - 1) % n]);
}
} // namespace

int32_t ClipPolygonPair(ManifoldPoints& context, const Vector4& N, const Vector4* a, int32_t nA,
                        const Vector4* b, int32_t nB)
{
    const __m128 nn = L(N);
    const int32_t before = context.count;

    // B's vertices inside A, in B's order.
    int32_t inside = 0;
    for (int32_t j = 0; j < nB; ++j)
    {
        const __m128 x = L(b[j]);
        float m = -1.0f;
        for (int32_t i = 0; i < nA; ++i)
        {
            const __m128 p = EdgeStart(a, nA, i);
            const __m128 e = Sub(L(a[i]), p);
            // Positive means x lies beyond this edge of A. The largest value decides, and zero
            // still counts as inside.
            m = std::fmax(m, X(Dot(Cross(nn, e), Sub(x, p))));
        }
        if (m <= 0.0f)
        {
            ++inside;
            Append(context, OntoPolygon(x, a, nA, nn), x);
        }
    }
    // When all of B lies inside A, the vertex pairs already outline the overlap, so the edge pass
    // is not needed.
    if (inside == nB || nA == 0)
        return context.count - before;

    // Per edge of A: its crossings with B's edges, then its start when that lies inside B.
    for (int32_t i = 0; i < nA; ++i)
    {
        const __m128 p = EdgeStart(a, nA, i);
        const __m128 dA = Sub(L(a[i]), p);
        const __m128 outA = Cross(nn, dA);
        bool startOutsideB = false;
        for (int32_t j = 0; j < nB; ++j)
        {
            const __m128 q = EdgeStart(b, nB, j);
            const __m128 dB = Sub(L(b[j]), q);
            const __m128 outB = Cross(dB, nn);
            const float a0 = X(Dot(Sub(p, q), outB));
            const float a1 = X(Dot(Sub(Add(p, dA), q), outB));
            const float b0 = X(Dot(Sub(q, p), outA));
            const float b1 = X(Dot(Sub(Add(q, dB), p), outA));
            if (a0 > 0.0f)
                startOutsideB = true;
            // Each edge's ends must lie strictly on opposite sides of the other's line, so a mere
            // touch is no crossing. With a0 = −1 and a1 = 3, ta = −1 / −4 = 0.25.
            if (b0 * b1 < 0.0f && a0 * a1 < 0.0f)
            {
                const __m128 ta = Mul(Splat(a0), Lane::ReciprocalOnce(Splat(a0 - a1)));
                const __m128 tb = Mul(Splat(b0), Lane::ReciprocalOnce(Splat(b0 - b1)));
                Append(context, Along(p, ta, dA), Along(q, tb, dB));
            }
        }
        if (!startOutsideB)
            Append(context, p, OntoPolygon(p, b, nB, nn));
    }
    return context.count - before;
}

void NearestPolygonEdges(ManifoldPoints& context, const Vector4& N, const Vector4* a, int32_t nA,
                         const Vector4* b, int32_t nB, const Vector4& parallel)
{
    const __m128 nn = L(N);
    NearestPair nearest{VecConst::Huge.x, L(a[0]), L(b[0])};
    // Turns a squared-cosine limit into a sine: parallel = 0.99 gives 0.1.
    float tMax = X(_mm_sqrt_ps(Sub(L(VecConst::One), L(parallel))));
    bool haveParallel = false;
    __m128 pp = nearest.first, pdA = pp, pq = nearest.second, pdB = pq;

    for (int32_t i = 0; i < nA; ++i)
    {
        const __m128 p = EdgeStart(a, nA, i);
        const __m128 dA = Sub(L(a[i]), p);
        const __m128 iA = Lane::ReciprocalOnce(Dot(dA, dA));
        const __m128 outA = Cross(nn, dA);
        for (int32_t j = 0; j < nB; ++j)
        {
            const __m128 q = EdgeStart(b, nB, j);
            const __m128 dB = Sub(L(b[j]), q);
            const __m128 iB = Lane::ReciprocalOnce(Dot(dB, dB));
            nearest.Offer(Along(p, Clamp01(Mul(Dot(Sub(q, p), dA), iA)), dA), q);
            nearest.Offer(p, Along(q, Clamp01(Mul(Dot(Sub(p, q), dB), iB)), dB));
            // Nearly parallel facing edges: a later pair must be at least as parallel.
            const float s0 = X(Dot(Sub(q, p), outA));
            const float s1 = X(Dot(Sub(Add(q, dB), p), outA));
            const float k = X(Dot(dB, dA));
            // The tangent of the angle between the edges as seen along N. The test below wants k >
            // 0 because, with the opposite windings, facing edges run the same way.
            const float tau = std::fabs((s0 - s1) * X(_mm_rcp_ps(Splat(k))));
            if (tau <= tMax && k > 0.0f && (s1 > 0.0f || s0 > 0.0f))
            {
                haveParallel = true;
                pp = p;
                pdA = dA;
                pq = q;
                pdB = dB;
                tMax = tau;
            }
        }
    }
    if (haveParallel)
    {
        const __m128 i = Lane::ReciprocalOnce(Dot(pdA, pdA));
        const __m128 u0 = Mul(Dot(Sub(pq, pp), pdA), i);
        const __m128 u1 = Mul(Dot(Sub(Add(pq, pdB), pp), pdA), i);
        // The part of A's edge that B's edge runs beside. With u0 = −0.5 and u1 = 1.5, lo = 0, hi
        // = 1 and w = 0.5, so B's parameters are 0.25 and 0.75.
        const __m128 lo = Max(Lane::Zero(), u0), hi = Min(L(VecConst::One), u1);
        if (X(hi) > X(lo))
        {
            const __m128 w = Lane::ReciprocalOnce(Sub(u1, u0));
            Append(context, Along(pp, lo, pdA), Along(pq, Mul(Sub(lo, u0), w), pdB));
            // The far end of the stretch replaces the nearest pair, so the final Append adds it as
            // the second contact.
            nearest.first = Along(pp, hi, pdA);
            nearest.second = Along(pq, Mul(Sub(hi, u0), w), pdB);
        }
    }
    Append(context, nearest.first, nearest.second);
}

void PolygonPolygonKernel(ManifoldPoints& context, const Vector4& N, const Vector4* a, int32_t nA,
                          const Vector4* b, int32_t nB, const Vector4& parallel)
{
    if (ClipPolygonPair(context, N, a, nA, b, nB) == 0)
        NearestPolygonEdges(context, N, a, nA, b, nB, parallel);
}
} // namespace ko::collision
