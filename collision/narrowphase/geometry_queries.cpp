/*
 * These queries load their vectors into SSE registers and mostly reduce dot products to floats, so
 * that cases can be chosen with ordinary branches. The triangle and quad projections share one
 * polygon routine, and the three direction-finding queries share a fallback vector for inputs
 * whose cross products vanish. No state is kept between calls. Directions called u are taken as
 * unit length, and epsilon is compared with squared lengths.
 */
#include "collision/narrowphase/geometry_queries.h"

#include <algorithm>
#include <cmath>

#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
namespace
{
using GqV = __m128;

GqV GqL(const Vector4& v)
{
    return Lane::Load(v);
}
float GqDot(GqV a, GqV b)
{
    return _mm_cvtss_f32(Lane::Dot3(a, b));
}
GqV GqScale(GqV v, float s)
{
    return _mm_mul_ps(v, _mm_set1_ps(s));
}
float GqRecip(float x)
{
    return _mm_cvtss_f32(Lane::ReciprocalOnce(_mm_set1_ps(x)));
}
// v times the refined reciprocal square root of v·v, lane w 0.
Vector4 GqNormalise(GqV v)
{
    return Lane::ToVector4(Lane::WithW(_mm_mul_ps(v, Lane::ReciprocalSqrtSplit(Lane::Dot3(v, v))), Lane::Zero()));
}
// The vector the fixed perpendicular of u is built from.
GqV GqFallbackBase(GqV u)
{
    // For a unit u the cross product of this base with u cannot come near zero. If |u.x| < 0.5 its
    // length with the x axis is above 0.86; otherwise |u.y| is at most about 0.87 and the length
    // with the y axis is at least 0.5.
    return std::fabs(_mm_cvtss_f32(u)) < 0.5f ? _mm_setr_ps(1, 0, 0, 0) : _mm_setr_ps(0, 1, 0, 0);
}
Vector4 GqFallbackPerpendicular(GqV u)
{
    return GqNormalise(Lane::Cross3(GqFallbackBase(u), u));
}

// Carries P onto a convex polygon along d: the plane point, or the point of the chosen edge with
// the highest priority (the last edge first).
Vector4 GqProjectOntoPolygon(const GqV* v, int n, GqV d, GqV P, bool flipSide)
{
    // N is left unnormalised because its length cancels in t. Only the first three vertices define
    // the plane, so a fourth must lie in it, and d must not be parallel to it.
    const GqV N = Lane::Cross3(_mm_sub_ps(v[1], v[0]), _mm_sub_ps(v[2], v[1]));
    const float dN = GqDot(d, N);
    // The edge test below reads outward only when its direction runs against N. Triangles get that
    // by negating d, so either winding works; a quad passes flipSide as false and must already be
    // wound with d·N negative.
    const GqV side = flipSide && dN > 0.0f ? Lane::Negate(d) : d;
    const float t = GqDot(_mm_sub_ps(v[0], P), N) * GqRecip(dN);
    const GqV plane = _mm_add_ps(P, GqScale(d, t));
    bool outside[4];
    float along[4];
    GqV point[4];
    for (int i = 0; i < n; ++i)
    {
        const GqV S = v[i], E = v[(i + 1) % n];
        const GqV edge = _mm_sub_ps(E, S);
        const GqV toP = _mm_sub_ps(P, S);
        // Moving P along d does not change this product, so testing P equals testing the carried
        // point. A value of 0 counts as outside.
        outside[i] = GqDot(Lane::Cross3(side, edge), toP) >= 0.0f;
        along[i] = GqDot(toP, edge);
        // The parameter comes from P itself, not from the plane point, and the clamp keeps the
        // result on the edge.
        const float s = std::clamp(along[i] * GqRecip(GqDot(edge, edge)), 0.0f, 1.0f);
        point[i] = _mm_add_ps(S, GqScale(edge, s));
    }
    for (int i = n - 1; i >= 0; --i)
    {
        const int p = (i + n - 1) % n, s = (i + 1) % n;
        // An outside edge gives way to an outside neighbour when P lies before its start or at or
        // beyond the next edge's start. For A (0, 0, 0), B (4, 0, 0), C (0, 4, 0), d (0, 0, −1)
        // and P (2, −1, 5), only AB is outside and the result is (2, 0, 0); the plane point would
        // be (2, −1, 0).
        if ((!outside[p] || along[i] >= 0.0f) && !(along[s] >= 0.0f && outside[s]) && outside[i])
            return Lane::ToVector4(point[i]);
    }
    return Lane::ToVector4(plane);
}
} // namespace

Vector4& CentreExtentBox::GetWorldBounds(Vector4& outMin, Vector4& outMax, const Matrix44Affine& transform) const
{
    const GqV X = GqL(transform.rows[0]), Y = GqL(transform.rows[1]), Z = GqL(transform.rows[2]);
    const GqV c = _mm_add_ps(_mm_add_ps(_mm_add_ps(GqScale(X, centre.x), GqScale(Y, centre.y)), GqScale(Z, centre.z)),
                             GqL(transform.rows[3]));
    // Absolute rows add up the farthest reach on each world axis. With X = (0, 1, 0), Y = (−1, 0,
    // 0), Z = (0, 0, 1) and half extents (2, 1, 3), e is (1, 2, 3).
    const GqV e = _mm_add_ps(_mm_add_ps(GqScale(Lane::Abs(X), halfExtents.x), GqScale(Lane::Abs(Y), halfExtents.y)),
                             GqScale(Lane::Abs(Z), halfExtents.z));
    outMin = Lane::ToVector4(_mm_sub_ps(c, e));
    outMax = Lane::ToVector4(_mm_add_ps(c, e));
    return outMin;
}

Vector4& ProjectPointsOnAxis(Vector4& out, const Vector4* points, const Vector4& axis)
{
    const GqV a = GqL(axis);
    const float t0 = GqDot(GqL(points[0]), a), t1 = GqDot(GqL(points[1]), a), t2 = GqDot(GqL(points[2]), a);
    const float lo = std::min(std::min(t0, t1), t2), hi = std::max(std::max(t0, t1), t2);
    out = Vector4{lo, hi, lo, lo};
    return out;
}

Vector4& PointPlaneDistances3(Vector4& out, const Vector4& p, const Vector4& q0, const Vector4& n0,
                              const Vector4& q1, const Vector4& n1, const Vector4& q2, const Vector4& n2)
{
    const GqV P = GqL(p);
    const float d0 = GqDot(_mm_sub_ps(P, GqL(q0)), GqL(n0));
    const float d1 = GqDot(_mm_sub_ps(P, GqL(q1)), GqL(n1));
    const float d2 = GqDot(_mm_sub_ps(P, GqL(q2)), GqL(n2));
    // Repeating a real distance in lane w keeps a four-lane comparison from being swayed by an
    // unrelated value.
    out = Vector4{d0, d1, d2, d2};
    return out;
}

Vector4& FrameAxisCosineSums(Vector4& out, const Vector4* frameA, const Vector4* frameB)
{
    float s[3];
    for (int i = 0; i < 3; ++i)
    {
        const GqV a = GqL(frameA[i]);
        // For orthonormal frames each sum runs from 1, when the axis matches one of B's, to √3
        // along B's diagonal.
        s[i] = std::fabs(GqDot(a, GqL(frameB[0]))) + std::fabs(GqDot(a, GqL(frameB[1]))) +
               std::fabs(GqDot(a, GqL(frameB[2])));
    }
    out = Vector4{s[0], s[1], s[2], s[2]};
    return out;
}

Vector4& ProjectPointOntoTriangle(Vector4& out, const Vector4& d, const Vector4& A, const Vector4& B,
                                  const Vector4& C, const Vector4& P)
{
    const GqV v[3] = {GqL(A), GqL(B), GqL(C)};
    out = GqProjectOntoPolygon(v, 3, GqL(d), GqL(P), true);
    return out;
}

Vector4& ProjectPointOntoQuad(Vector4& out, const Vector4& d, const Vector4& A, const Vector4& B,
                              const Vector4& C, const Vector4& D, const Vector4& P)
{
    const GqV v[4] = {GqL(A), GqL(B), GqL(C), GqL(D)};
    out = GqProjectOntoPolygon(v, 4, GqL(d), GqL(P), false);
    return out;
}

uint32_t TriangleSupportFeature(Vector4* out, const Vector4& d, const Vector4& A, const Vector4& B,
                                const Vector4& C, const Vector4& threshold)
{
    const float s = 1.0f - threshold.x;
    const GqV a = GqL(A), b = GqL(B), c = GqL(C), dir = GqL(d);
    const GqV ab = _mm_sub_ps(b, a), bc = _mm_sub_ps(c, b), ca = _mm_sub_ps(a, c);
    const GqV N = Lane::Cross3(ab, bc);
    const GqV Nxd = Lane::Cross3(N, dir);
    // For unit d, |N × d|² is |N|² times the squared sine, so this compares angles without
    // normalising N. A threshold of 0.75 accepts d within 30° of the normal line. A triangle of
    // zero area fails the strict test and goes on to the edges.
    if (GqDot(N, N) * s > GqDot(Nxd, Nxd))
    {
        const bool against = GqDot(N, dir) < 0.0f;
        // A, B and C are still read while out is being written, so out must not overlap them, and
        // it needs room for three points.
        out[0] = A;
        out[1] = against ? C : B;
        out[2] = against ? B : C;
        return 3;
    }
    const float pAB = GqDot(ab, dir), pBC = GqDot(bc, dir), pCA = GqDot(ca, dir);
    const float qAB = pAB * pAB, qBC = pBC * pBC, qCA = pCA * pCA;
    // AB qualifies when it is the edge most nearly level across d and C is no farther than B. The
    // three projections sum to 0, so with AB's the smallest, C is then no farther than A either.
    // The last term limits the tilt, to 30° for a threshold of 0.75.
    if (pBC <= 0.0f && qAB <= qBC && qAB <= qCA && qAB <= GqDot(ab, ab) * s)
    {
        out[0] = A;
        out[1] = B;
        return 2;
    }
    if (pCA <= 0.0f && qBC <= qCA && qBC <= qAB && qBC <= GqDot(bc, bc) * s)
    {
        out[0] = B;
        out[1] = C;
        return 2;
    }
    if (pAB <= 0.0f && qCA <= qAB && qCA <= qBC && qCA <= GqDot(ca, ca) * s)
    {
        out[0] = C;
        out[1] = A;
        return 2;
    }
    if (pCA > 0.0f && pAB <= 0.0f)
        out[0] = A;
    else if (pAB > 0.0f && pBC <= 0.0f)
        out[0] = B;
    else
        out[0] = C;
    return 1;
}

void PointCylinderSeparation(Vector4& separation, Vector4& axis, const Vector4& c, const Vector4& u,
                             const Vector4& h, const Vector4& r, const Vector4& P, const Vector4& epsilon)
{
    const GqV U = GqL(u);
    const GqV delta = _mm_sub_ps(GqL(P), GqL(c));
    const GqV du = Lane::Dot3(delta, U);
    const GqV a = _mm_sub_ps(Lane::Abs(du), GqL(h));
    const GqV axialAxis = Lane::Select(_mm_cmpgt_ps(du, Lane::Zero()), Lane::Negate(U), U);
    // For unit U this is minus the part of delta perpendicular to U, so it points from P back to
    // the axis line and its length is the distance from it. With U = (0, 0, 1) and delta = (3, 0,
    // 1) it is (−3, 0, 0).
    const GqV q = Lane::Cross3(Lane::Cross3(delta, U), U);
    const GqV qq = Lane::Dot3(q, q);
    GqV b, radialAxis;
    if (_mm_cvtss_f32(qq) >= epsilon.x)
    {
        const GqV length = _mm_sqrt_ps(qq);
        b = _mm_sub_ps(length, GqL(r));
        radialAxis = _mm_mul_ps(q, Lane::ReciprocalOnce(length));
    }
    else
    {
        // On the axis line the distance from it is 0, so the radial separation is −r; the fixed
        // perpendicular only gives the direction.
        const GqV q2 = Lane::Cross3(Lane::Cross3(GqFallbackBase(U), U), U);
        radialAxis = _mm_mul_ps(q2, Lane::ReciprocalOnce(_mm_sqrt_ps(Lane::Dot3(q2, q2))));
        b = Lane::Negate(GqL(r));
    }
    // Ties go to the axial side. The choice is made per lane, so h and r need equal lanes for axis
    // to come whole from one candidate.
    const GqV radial = Lane::Less(a, b);
    separation = Lane::ToVector4(Lane::Select(radial, b, a));
    axis = Lane::ToVector4(Lane::Select(radial, radialAxis, axialAxis));
}

Vector4& PerpendicularInPlane(Vector4& out, const Vector4& u, const Vector4& a, const Vector4& b,
                              const Vector4& epsilon)
{
    const GqV U = GqL(u);
    // The result is perpendicular to u and lies in the plane of a and b; exchanging a and b
    // reverses it. It vanishes when a and b are parallel or u is perpendicular to both.
    const GqV w = Lane::Cross3(U, Lane::Cross3(GqL(b), GqL(a)));
    out = GqDot(w, w) >= epsilon.x ? GqNormalise(w) : GqFallbackPerpendicular(U);
    return out;
}

Vector4& SegmentLineAxis(Vector4& out, const Vector4& u, const Vector4& P0, const Vector4& P1,
                         const Vector4& epsilon)
{
    const GqV U = GqL(u), p0 = GqL(P0), p1 = GqL(P1);
    const GqV e = _mm_sub_ps(p1, p0);
    const GqV c = Lane::Cross3(U, e);
    if (GqDot(c, c) >= epsilon.x)
    {
        const GqV n = Lane::Cross3(U, c);
        // This is where the segment's line passes closest to the line along u. The divisor equals
        // −c·c, so the test above keeps it from zero for a positive epsilon.
        const float t = -GqDot(p0, n) / GqDot(e, n);
        if (t < 0.0f || t > 1.0f)
        {
            const GqV q = t > 1.0f ? p1 : p0;
            // Beyond an end, the direction is that endpoint's part perpendicular to U. With U =
            // (0, 0, 1), P0 = (1, 2, 0) and P1 = (3, 2, 1), t is −0.5 and the result is (1, 2, 0)
            // normalised.
            out = GqNormalise(Lane::Cross3(U, Lane::Cross3(q, U)));
        }
        else
            out = GqNormalise(c);
        return out;
    }
    // Here the segment is parallel to u or has almost no length. A parallel one gives the offset
    // of P0 from the line, reversed if e runs against u; a segment on the line itself gives zero
    // and takes the fallback.
    const GqV w = Lane::Cross3(U, Lane::Cross3(p0, e));
    out = GqDot(w, w) >= epsilon.x ? GqNormalise(w) : GqFallbackPerpendicular(U);
    return out;
}
} // namespace ko::collision
