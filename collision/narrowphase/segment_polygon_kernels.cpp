/*
 * Pairs points of a segment with points of a convex polygon, either by nearest distance or by
 * clipping the segment as seen along a direction. The clip walks the edges once, narrowing the
 * range tMin to tMax and also remembering the most nearly parallel edge that has a segment end
 * outside it. If the segment runs beside that edge for some length, this result takes precedence
 * over the clipped range. The outward tests need the vertices counter-clockwise about −direction.
 */
#include "collision/narrowphase/segment_polygon_kernels.h"

#include <cmath>

#include "collision/narrowphase/kernel_lanes.h"

namespace ko::collision
{
using namespace Kernel;

Vector4& SegmentPolygonNearest(Vector4& onPolygon, Vector4& onSegment, std::span<const Vector4> vertices,
                               const Vector4& start, const Vector4& end)
{
    const __m128 p = L(start), q = L(end);
    const __m128 s = Sub(q, p);
    if (vertices.empty())
    {
        onPolygon = onSegment = V(s);
        return onPolygon;
    }
    // The incoming points seed the search, so the caller must set both before the call.
    NearestPair nearest{VecConst::Huge.x, L(onPolygon), L(onSegment)};
    const __m128 is = Lane::ReciprocalOnce(Dot(s, s));
    const std::size_t n = vertices.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const __m128 prev = L(vertices[(i + n - 1) % n]);
        const __m128 cur = L(vertices[i]);
        const __m128 e = Sub(cur, prev);
        const __m128 ie = Lane::ReciprocalOnce(Dot(e, e));
        // Each candidate pair has a segment end or a polygon vertex on one side; offering just cur
        // tries each vertex once.
        nearest.Offer(Along(prev, Clamp01(Mul(Dot(Sub(p, prev), e), ie)), e), p);
        nearest.Offer(Along(prev, Clamp01(Mul(Dot(Sub(q, prev), e), ie)), e), q);
        nearest.Offer(cur, Along(p, Clamp01(Mul(Dot(Sub(cur, p), s), is)), s));
    }
    onPolygon = V(nearest.first);
    onSegment = V(nearest.second);
    return onPolygon;
}

bool SegmentPolygonClip(Vector4& a1, Vector4& b1, Vector4& a2, Vector4& b2, const Vector4& direction,
                        std::span<const Vector4> vertices, const Vector4& start, const Vector4& end,
                        const Vector4& threshold)
{
    if (vertices.size() < 3)
        return false;
    const __m128 nn = L(direction), p = L(start), q = L(end);
    const __m128 s = Sub(q, p);
    const __m128 v0 = L(vertices[0]);
    const __m128 t = Cross(Sub(L(vertices[1]), v0), Sub(L(vertices[2]), L(vertices[1])));

    float tMin = 0.0f, tMax = 1.0f;
    __m128 entry = IntoPlane(p, v0, t, nn), exit = IntoPlane(q, v0, t, nn);
    bool apart = false;
    bool haveParallel = false;
    __m128 parallelStart = v0, parallelEdge = v0;
    float tauMax = X(_mm_sqrt_ps(Sub(L(VecConst::One), L(threshold))));
    const __m128 sCrossN = Cross(s, nn);

    // Clip the segment, seen along N, by each edge from the closing one on.
    const std::size_t n = vertices.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const __m128 prev = L(vertices[(i + n - 1) % n]);
        const __m128 cur = L(vertices[i]);
        const __m128 e = Sub(cur, prev);
        const __m128 outward = Cross(nn, e);
        const float sp = X(Dot(Sub(p, prev), outward));
        const float sq = X(Dot(Sub(q, prev), outward));
        // Both ends beyond one edge rule out an overlap, but the walk goes on because a nearly
        // parallel edge can still give two pairs.
        if (sp > 0.0f && sq > 0.0f)
            apart = true;
        if (sp * sq < 0.0f)
        {
            // With sp = 2 and sq = −6, at = 0.25. A start outside the edge makes this an entry,
            // which may only raise tMin; an end outside makes it an exit, which may only lower
            // tMax.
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
        // The tangent of the angle between edge and segment as seen along N. The absolute value
        // admits edges running either way; those running against the segment are turned round
        // below.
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
        const __m128 from = against ? Add(parallelStart, parallelEdge) : parallelStart;
        const __m128 d = against ? Lane::Negate(parallelEdge) : parallelEdge;
        const __m128 inv = Lane::ReciprocalOnce(Dot(d, d));
        const __m128 u0 = Mul(Dot(Sub(p, from), d), inv);
        const __m128 u1 = Mul(Dot(Sub(q, from), d), inv);
        const __m128 lo = Max(Lane::Zero(), u0), hi = Min(L(VecConst::One), u1);
        if (X(hi) > X(lo))
        {
            // Maps edge parameters back to the segment: u0 = 0.25 and u1 = 2.25 give lo = 0.25, hi
            // = 1 and w = 0.5, so the segment's parameters are 0 and 0.375.
            const __m128 w = Lane::ReciprocalOnce(Sub(u1, u0));
            a1 = V(Along(from, lo, d));
            b1 = V(Along(p, Mul(Sub(lo, u0), w), s));
            a2 = V(Along(from, hi, d));
            b2 = V(Along(p, Mul(Sub(hi, u0), w), s));
            return true;
        }
    }
    a1 = V(entry);
    b1 = V(Along(p, Splat(tMin), s));
    a2 = V(exit);
    b2 = V(Along(p, Splat(tMax), s));
    // The outputs are written even when this is false. A segment passing a corner may have no edge
    // with both ends outside, yet enter at 0.6 after leaving at 0.4; the range test catches that.
    return !apart && tMin <= tMax;
}
} // namespace ko::collision
