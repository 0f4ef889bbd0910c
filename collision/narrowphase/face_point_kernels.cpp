/*
 * Finds the point of a triangle, quad or polygon that faces a given point x, and appends it paired
 * with x. Over the face, x slides along N onto the face's plane; beyond the boundary, one edge is
 * chosen and the position along it is clamped to its ends. Triangles and quads share
 * SmallFacePoint, while polygons go through PolygonFacePoint, which can also be called without a
 * manifold.
 */
#include "collision/narrowphase/kernel_lanes.h"
#include "collision/narrowphase/manifold_builder.h"
#include "collision/narrowphase/polygon_face_point.h"

namespace ko::collision
{
using namespace Kernel;

namespace
{
// The triangle and the quad: X outside an edge (seen along m) and in front of its start picks
// that edge, and the face point is X clamped onto it; on the face X is moved along N onto its plane.
void SmallFacePoint(ManifoldPoints& context, const Vector4& N, const Vector4* const* v, int k,
                    bool orientByFace, const Vector4& x)
{
    const __m128 n = L(N), p = L(x);
    const __m128 v0 = L(*v[0]), v1 = L(*v[1]), v2 = L(*v[2]);
    const __m128 t = Cross(Sub(v1, v0), Sub(v2, v1));
    // Cross(m, edge) points out of the face only if m opposes the winding normal t. The triangle
    // turns m to ensure this; for the quad N itself must already oppose t.
    const __m128 m = orientByFace && X(Dot(n, t)) > 0.0f ? Lane::Negate(n) : n;

    bool outside[4], past[4];
    __m128 start[4], edge[4];
    for (int i = 0; i < k; ++i)
    {
        start[i] = L(*v[i]);
        edge[i] = Sub(L(*v[(i + 1) % k]), start[i]);
        const __m128 rel = Sub(p, start[i]);
        outside[i] = X(Dot(Cross(m, edge[i]), rel)) >= 0.0f;
        past[i] = X(Dot(rel, edge[i])) >= 0.0f;
    }
    for (int i = k - 1; i >= 0; --i)
    {
        const int before = (i + k - 1) % k, after = (i + 1) % k;
        // At a corner two edges can both have x outside, and these conditions choose between them.
        // For the square (0,0), (1,0), (1,1), (0,1) and x = (2,2), edge 2 is refused because x is
        // before its start and edge 1 is outside too; edge 1 is taken and clamps to (1,1).
        if (outside[i] && (!outside[before] || past[i]) && !(outside[after] && past[after]))
        {
            const __m128 along =
                Mul(Dot(Sub(p, start[i]), edge[i]), Lane::ReciprocalOnce(Dot(edge[i], edge[i])));
            Append(context, Along(start[i], Clamp01(along), edge[i]), p);
            return;
        }
    }
    Append(context, IntoPlane(p, v0, t, n), p);
}
} // namespace

void TrianglePointKernel(ManifoldPoints& context, const Vector4& N, const Vector4& v0, const Vector4& v1,
                         const Vector4& v2, const Vector4& x)
{
    const Vector4* v[3] = {&v0, &v1, &v2};
    SmallFacePoint(context, N, v, 3, true, x);
}

void QuadPointKernel(ManifoldPoints& context, const Vector4& N, const Vector4& v0, const Vector4& v1,
                     const Vector4& v2, const Vector4& v3, const Vector4& x)
{
    const Vector4* v[4] = {&v0, &v1, &v2, &v3};
    SmallFacePoint(context, N, v, 4, false, x);
}

// N must oppose the winding normal, as for the quad. Fewer than three vertices leave out as it
// was.
Vector4& PolygonFacePoint(Vector4& out, const Vector4& N, std::span<const Vector4> vertices, const Vector4& x)
{
    const std::size_t n = vertices.size();
    if (n < 3)
        return out;
    const Vector4* v = vertices.data();
    const __m128 nn = L(N);
    const __m128 last = L(v[n - 1]), beforeLast = L(v[n - 2]), v0 = L(v[0]);
    const __m128 eP = Sub(last, beforeLast);
    const __m128 eC = Sub(v0, last);
    const __m128 q = IntoPlane(L(x), last, Cross(eP, eC), nn);

    const bool outP = X(Dot(Cross(nn, eP), Sub(q, last))) >= 0.0f;
    const bool beforeP = X(Dot(eP, Sub(q, last))) < 0.0f;
    const bool outC = X(Dot(Cross(nn, eC), Sub(q, v0))) >= 0.0f;
    const bool beforeC = X(Dot(eC, Sub(q, v0))) < 0.0f;

    bool taken = false;
    __m128 from = last, edge = eC;
    if (outC && beforeC && !(outP && beforeP))
        taken = true;
    // Once q has been outside an edge, seen stays set, so a point past that edge's end is caught
    // by a following edge and clamps to the corner between them. In the same square, q = (2,−1) is
    // outside edge 0 but past its end; edge 1 takes it with t = −1, clamped to 0, which gives
    // (1,0).
    bool seen = outC;
    for (std::size_t j = 1; !taken && j + 2 <= n; ++j)
    {
        const __m128 end = L(v[j]);
        const __m128 e = Sub(end, L(v[j - 1]));
        seen = seen || X(Dot(Cross(nn, e), Sub(q, end))) >= 0.0f;
        if (seen && X(Dot(e, Sub(q, end))) < 0.0f)
        {
            taken = true;
            from = L(v[j - 1]);
            edge = e;
        }
    }
    // The edge into the last vertex is outside the loop's range, so it is tried only after the
    // others have declined.
    if (!taken && outP)
    {
        taken = true;
        from = beforeLast;
        edge = eP;
    }
    if (!taken)
    {
        out = V(q);
        return out;
    }
    const __m128 t = Clamp01(_mm_div_ps(Dot(Sub(q, from), edge), Dot(edge, edge)));
    out = V(Along(from, t, edge));
    return out;
}

void PolygonPointKernel(ManifoldPoints& context, const Vector4& N, const Vector4* v, int32_t n,
                        const Vector4& x)
{
    Vector4 facePoint;
    PolygonFacePoint(facePoint, N, std::span<const Vector4>(v, static_cast<std::size_t>(n)), x);
    Append(context, L(facePoint), L(x));
}
} // namespace ko::collision
