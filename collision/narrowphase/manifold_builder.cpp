/*
 * Sends a pair of contact features to the kernel written for their kinds, and implements the three
 * kernels that match a point with a point, a disc or a segment. The builder first brings the
 * features into the order the kernels expect, exchanging the context's arrays and negating the
 * normal if it has to swap them. Two helpers then split the disc and face cases by the other
 * feature's kind. Whatever the route, the results end up as pairs in the caller's context.
 */
#include "collision/narrowphase/manifold_builder.h"

#include "collision/narrowphase/kernel_lanes.h"

namespace ko::collision
{
using namespace Kernel;

namespace
{
Vector4 RadiusSplat(const Vector4* disc)
{
    const float r = disc[2].x;
    return Vector4{r, r, r, r};
}

// The disc's feature against the other one, the disc first.
void DiscAgainst(ManifoldPoints& context, const Vector4& N, const Vector4* disc, const Vector4* other,
                 uint32_t kind)
{
    const Vector4 r = RadiusSplat(disc);
    switch (kind)
    {
    case kFeatureDisc:
    {
        const Vector4 r2 = RadiusSplat(other);
        DiscDiscKernel(context, N, disc[0], disc[1], r, other[0], other[1], r2);
        return;
    }
    case kFeaturePoint:
        DiscPointKernel(context, N, disc[0], disc[1], r, other[0]);
        return;
    case kFeatureSegment:
        DiscSegmentKernel(context, N, disc[0], disc[1], r, other[0], other[1]);
        return;
    case kFeatureTriangle:
        DiscTriangleKernel(context, N, disc[0], disc[1], r, other[0], other[1], other[2]);
        return;
    // Kinds 4 and up land here, quads included; the kind doubles as the vertex count.
    default:
        DiscPolygonKernel(context, N, disc[0], disc[1], r, other, static_cast<int32_t>(kind));
        return;
    }
}

// A face (kind 3 and up) of the first feature against a point or a segment.
void FaceAgainst(ManifoldPoints& context, const Vector4& N, const Vector4* face, uint32_t faceKind,
                 const Vector4* other, uint32_t kind, const Vector4& parallel)
{
    if (kind == kFeaturePoint)
    {
        if (faceKind == kFeatureTriangle)
            TrianglePointKernel(context, N, face[0], face[1], face[2], other[0]);
        else if (faceKind == kFeatureQuad)
            QuadPointKernel(context, N, face[0], face[1], face[2], face[3], other[0]);
        else
            PolygonPointKernel(context, N, face, static_cast<int32_t>(faceKind), other[0]);
        return;
    }
    if (faceKind == kFeatureTriangle)
        TriangleSegmentKernel(context, N, face[0], face[1], face[2], other[0], other[1], parallel);
    else if (faceKind == kFeatureQuad)
        QuadSegmentKernel(context, N, face[0], face[1], face[2], face[3], other[0], other[1], parallel);
    else
        PolygonSegmentKernel(context, N, face, static_cast<int32_t>(faceKind), other[0], other[1], parallel);
}
} // namespace

void ContactManifoldBuilder(ManifoldPoints& context, const Vector4& N, const Vector4* feature1,
                            uint32_t kind1, const Vector4* feature2, uint32_t kind2, const Vector4& parallel)
{
    // The kernels take the disc, then the face, then the segment first; the other orders run
    // swapped: the second feature's points then land in what was the first array.
    const auto rank = [](uint32_t kind) {
        return kind == kFeatureDisc ? 3u : kind >= kFeatureTriangle ? 2u : kind == kFeatureSegment ? 1u : 0u;
    };
    const bool faces = kind1 >= kFeatureTriangle && kind2 >= kFeatureTriangle;
    // The comparison is strict, so equal ranks keep their order. A point (rank 0) against a
    // triangle (rank 2) swaps, giving a = 3 and b = 1.
    const bool swap = !faces && rank(kind2) > rank(kind1);

    const Vector4* first = feature1;
    const Vector4* second = feature2;
    uint32_t a = kind1, b = kind2;
    Vector4 n = N;
    if (swap)
    {
        context.SwapSides();
        // N runs from the second feature toward the first, so exchanging the features reverses it.
        n = V(Lane::Negate(L(N)));
        first = feature2;
        second = feature1;
        a = kind2;
        b = kind1;
    }

    // After the ordering a never ranks below b. Hence a segment that does not face a segment must
    // face a point, and the last branch is left with two points.
    if (faces)
        PolygonPolygonKernel(context, n, first, static_cast<int32_t>(a), second, static_cast<int32_t>(b),
                             parallel);
    else if (a == kFeatureDisc)
        DiscAgainst(context, n, first, second, b);
    else if (a >= kFeatureTriangle)
        FaceAgainst(context, n, first, a, second, b, parallel);
    else if (a == kFeatureSegment && b == kFeatureSegment)
        SegmentSegmentKernel(context, n, first[0], first[1], second[0], second[1], parallel);
    else if (a == kFeatureSegment)
        SegmentPointKernel(context, n, first[0], first[1], second[0]);
    else
        PointPointKernel(context, n, first[0], second[0]);
}

void PointPointKernel(ManifoldPoints& context, const Vector4&, const Vector4& x1, const Vector4& x2)
{
    context.AddPair(x1, x2);
}

void DiscPointKernel(ManifoldPoints& context, const Vector4& N, const Vector4& C, const Vector4& A,
                     const Vector4& r, const Vector4& x)
{
    const __m128 c = L(C), rr = L(r);
    __m128 q = IntoPlane(L(x), c, L(A), L(N));
    const __m128 off = Sub(q, c);
    // For C at the origin, r = 1 and q = (3, 0, 0) this is 9; 1 < 3, so q becomes (1, 0, 0). With
    // q on the centre the test fails, which keeps the reciprocal root away from zero.
    const __m128 lengthSq = Dot(off, off);
    // Outside the disc: the nearest rim point.
    if (X(rr) < X(_mm_sqrt_ps(lengthSq)))
        q = Add(c, Mul(Mul(off, rr), Lane::ReciprocalSqrtSplit(lengthSq)));
    Append(context, q, L(x));
}

void SegmentPointKernel(ManifoldPoints& context, const Vector4& N, const Vector4& P, const Vector4& Q,
                        const Vector4& x)
{
    const __m128 n = L(N), p = L(P);
    const __m128 d = Sub(L(Q), p);
    const __m128 dPerp = Sub(d, Mul(Dot(d, n), n));
    const __m128 rel = Sub(L(x), p);
    const __m128 xPerp = Sub(rel, Mul(Dot(rel, n), n));
    // Both perpendicular parts assume a unit N. A segment along N has dPerp = 0, where a plain
    // reciprocal would make u = 0·∞, not a number.
    const __m128 u = Mul(Dot(xPerp, dPerp), Lane::ReciprocalGuarded(Dot(dPerp, dPerp)));
    // The step uses the whole d, not dPerp, so the point stays on a segment tilted toward N: d =
    // (2, 0, 1) and u = 0.5 give P + (1, 0, 0.5).
    Append(context, Along(p, Clamp01(u), d), L(x));
}
} // namespace ko::collision
