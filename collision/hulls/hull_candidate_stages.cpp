// The candidate stages over the hull kernels' shared steps.
#include "collision/hulls/hull_candidate_stages.h"

#include "collision/hulls/hull_kernel_support.h"

namespace ko::collision
{
namespace
{
using namespace HullKernel;

// The caller's best as the running best.
KernelBest StageBest(const Vector4& best)
{
    KernelBest b;
    // Starting from the caller's axis makes candidates compete with what earlier stages found. If
    // nothing replaces it, the same value is stored back at the end.
    b.v = Load(best);
    return b;
}

// The line (point p, unit d) against every listed vertex at V[tail(o)], with the routine's region
// test on the candidate axis.
template <typename Region>
void StageLineVertices(const KernelHull& hull, __m128 p, __m128 d, const HullRotationFrame& rotation,
                       __m128 radius, KernelBest& best, Region region)
{
    // For a unit n at right angles to d, dot(n, w) is the same from any point of the line, so p
    // may be any point on it. With p at the origin, d = (1, 0, 0) and a vertex at (3, 4, 0), n =
    // (0, 1, 0) gives 4, and a radius of 0.5 leaves a separation of 3.5.
    for (uint32_t j = 0; j < hull.VertexListCount(); ++j)
    {
        const uint32_t o = hull.VertexEdge(j);
        // The list can hold empty entries. They must be skipped before Tail uses o as an edge
        // index.
        if (o == kNoIndex)
            continue;
        const __m128 w = _mm_sub_ps(hull.V(hull.h->Tail(o)), p);
        const KernelPerpendicular perp(w, d);
        // Only the hull's own admission test sees the rotated axis. The separation and the region
        // test use perp.n unrotated, in the frame that p, d and the positions from V share.
        if (!hull.WalkAdmits(o, KernelRotate(perp.n, rotation)))
            continue;
        // Validity and region enter as lane masks, not branches, so a rejected candidate is still
        // computed but cannot replace the best.
        best.Offer(perp.n, _mm_sub_ps(Dot3(perp.n, w), radius), And(perp.Valid(), region(perp.n)));
    }
}

// For a bare line, which has no adjoining faces to limit the directions an axis may take.
__m128 StageNoRegion(__m128)
{
    return KernelTrue();
}

// d must be a unit vector. A hull without vertices returns before the store, leaving best
// untouched.
void StageLine(const ConvexHullRef& hullRef, __m128 p, __m128 d, const HullRotationFrame& rotation,
               __m128 radius, Vector4& best)
{
    const KernelHull hull(hullRef.hull);
    if (!hull.HasVertices())
        return;
    KernelBest b = StageBest(best);
    StageLineVertices(hull, p, d, rotation, radius, b, StageNoRegion);
    Store(best, b.v);
}

// Treats the box's edges as lines, one per table code, and keeps one running best across them. The
// region test limits each line to axes that leave the box through the two faces meeting at that
// edge.
void StageBoxEdges(const BoxRecord& box, const ConvexHullRef& hullRef, const HullRotationFrame& rotation,
                   __m128 radius, Vector4& best)
{
    const KernelHull hull(hullRef.hull);
    if (!hull.HasVertices())
        return;
    const __m128 limit = KernelMinusTolerance();
    KernelBest b = StageBest(best);
    for (uint32_t code : BoxEdgeTable)
    {
        // A code packs two corner numbers of three bits each, and the single bit in which they
        // differ names the edge's axis. Code 26 gives j0 = 2 and j1 = 3, which differ in bit 0, so
        // i = 0.
        const uint32_t j0 = code & 7u, j1 = (code >> 3) & 7u;
        const uint32_t i = (j0 ^ j1) == 1u ? 0u : (j0 ^ j1) == 2u ? 1u : 2u;
        // Inward across the faces the first corner lies on.
        const auto inward = [&](uint32_t a) { return Load(box.entries[((j0 >> a) & 1u) ? 11 + a : 8 + a]); };
        // Both corners of an edge agree in the two bits other than i, so reading j0 alone picks
        // the right faces. For j0 = 2 and i = 0, bit 1 is set and selects entry 12, while bit 2 is
        // clear and selects entry 10.
        const __m128 f1 = inward((i + 1) % 3), f2 = inward((i + 2) % 3);
        StageLineVertices(hull, Load(box.entries[j0]), Load(box.entries[8 + i]), rotation, radius, b,
                          [&](__m128 m)
                          {
                              // m points from the edge towards the hull vertex, so it must not
                              // lead into the box. With f1 = (0, 1, 0) and f2 = (0, 0, 1), m = (0,
                              // -0.6, -0.8) gives 0.6 and 0.8 and passes; m = (0, 0.6, -0.8) gives
                              // -0.6 and fails.
                              const __m128 minus = Negate(m);
                              return And(KernelGreater(Dot3(minus, f1), limit),
                                         KernelGreater(Dot3(minus, f2), limit));
                          });
    }
    Store(best, b.v);
}

void StageTriangleEdges(const TriangleRecord& triangle, const ConvexHullRef& hullRef,
                        const HullRotationFrame& rotation, __m128 radius, Vector4& best)
{
    const KernelHull hull(hullRef.hull);
    if (!hull.HasVertices())
        return;
    const __m128 limit = KernelMinusTolerance();
    const __m128 a = Load(triangle.entries[0]), b = Load(triangle.entries[1]), c = Load(triangle.entries[2]);
    const __m128 E[3] = {Load(triangle.entries[3]), Load(triangle.entries[4]), Load(triangle.entries[5])};
    // Edge i runs from starts[i] to corner i: E[0] goes from c to a, E[1] from a to b, E[2] from b
    // to c. The order here must match that of the edge entries.
    const __m128 starts[3] = {c, a, b};
    KernelBest running = StageBest(best);
    for (uint32_t i = 0; i < 3; ++i)
    {
        // The next edge leaves this edge's end for the opposite corner, so it points to the
        // triangle's inner side. One test is enough, as the triangle has no thickness: an axis
        // along its normal gives a dot product of 0, which passes on either side because the limit
        // lies below zero.
        const __m128 following = E[(i + 1) % 3];
        StageLineVertices(hull, starts[i], E[i], rotation, radius, running,
                          [&](__m128 m) { return KernelGreater(Dot3(Negate(m), following), limit); });
    }
    Store(best, running.v);
}

// Walks the edges of A only; pairing B's edges with A's vertices takes another call with the hulls
// and their transforms exchanged. If A has no edges, best is stored back unchanged.
void StageHullEdges(const ConvexHullRef& hullA, const ConvexHullRef& hullB, const HullRotationFrame& rotation,
                    const HullFrameTransform& bToA, __m128 radius, bool edgePairs, Vector4& best)
{
    const KernelHull A(hullA.hull), B(hullB.hull);
    if (!B.HasVertices())
        return;
    KernelBest b = StageBest(best);
    for (uint32_t k = 0; k < A.EdgeCount(); ++k)
    {
        KernelHullEdgeVertices(A, B, bToA, rotation, k, radius, b);
        // Edge pairs share the running best with the vertex candidates, so they have to beat those
        // of this edge and of the edges before it.
        if (edgePairs)
            KernelHullEdgeEdges(A, B, bToA, k, radius, b);
    }
    Store(best, b.v);
}
} // namespace

void SegmentVertexAxes(const SegmentRecord& segment, const ConvexHullRef& hullRef,
                       const HullRotationFrame& rotation, const Matrix44Affine&, const Vector4& radius,
                       Vector4& best)
{
    // The segment's second end is not read: it is handled as an endless line, and vertices beyond
    // its ends are candidates too.
    StageLine(hullRef, Load(segment.entries[0]), Load(segment.entries[2]), rotation, Load(radius), best);
}

// Only the hull, rotation, direction, point and radius have an effect. The unnamed indices do not
// narrow the search, which still covers the whole vertex list.
void LineVertexAxes(const ConvexHullRef& hullRef, const Vector4*, const HullRotationFrame& rotation,
                    const Vector4*, const Vector4& direction, const Vector4& point, uint32_t, uint32_t,
                    uint32_t, const Vector4& radius, Vector4& best)
{
    StageLine(hullRef, Load(point), Load(direction), rotation, Load(radius), best);
}

void BoxEdgeVertexAxes(const BoxRecord& box, const ConvexHullRef& hullRef, const HullRotationFrame& rotation,
                       const Matrix44Affine&, const Vector4& radius, Vector4& best)
{
    StageBoxEdges(box, hullRef, rotation, Load(radius), best);
}

void TriangleEdgeVertexAxes(const TriangleRecord& triangle, const ConvexHullRef& hullRef,
                            const HullRotationFrame& rotation, const Matrix44Affine&, const Vector4& radius,
                            Vector4& best)
{
    StageTriangleEdges(triangle, hullRef, rotation, Load(radius), best);
}

// Takes the transform from A to B, whereas the edge stages take the one from B to A. Both have the
// same type, so the compiler does not notice an exchange. There is no radius to subtract here.
void HullFaceAxes(const ConvexHullRef& hullA, const ConvexHullRef& hullB, const HullFrameTransform& aToB,
                  const Matrix44Affine&, Vector4& best)
{
    const KernelHull A(hullA.hull), B(hullB.hull);
    KernelBest b = StageBest(best);
    KernelHullFaces(A, B, aToB, b);
    Store(best, b.v);
}

void HullEdgeVertexAxes(const ConvexHullRef& hullA, const ConvexHullRef& hullB,
                        const HullRotationFrame& rotation, const HullFrameTransform& bToA,
                        const Vector4& radius, Vector4& best)
{
    StageHullEdges(hullA, hullB, rotation, bToA, Load(radius), false, best);
}

// Includes the vertex candidates of HullEdgeVertexAxes, so running both stages on the same pair
// repeats that work.
void HullEdgeAxes(const ConvexHullRef& hullA, const ConvexHullRef& hullB, const HullRotationFrame& rotation,
                  const HullFrameTransform& bToA, const Vector4& radius, Vector4& best)
{
    StageHullEdges(hullA, hullB, rotation, bToA, Load(radius), true, best);
}

// Leaves best as it came. The untyped pointer lets it stand in for any kind of first shape.
void NoAxes(const void*, const ConvexHullRef&, const Matrix44Affine&, const Matrix44Affine&, Vector4&) {}

void SegmentVertexAxes0(const SegmentRecord& segment, const ConvexHullRef& hullRef,
                        const HullRotationFrame& rotation, const Matrix44Affine&, Vector4& best)
{
    // A zero radius makes the separation the plain distance from line to vertex.
    StageLine(hullRef, Load(segment.entries[0]), Load(segment.entries[2]), rotation, Lane::Zero(), best);
}

void CylinderVertexAxes(const CylinderRecord& cylinder, const ConvexHullRef& hullRef,
                        const HullRotationFrame& rotation, const Matrix44Affine&, Vector4& best)
{
    const __m128 axis = Load(cylinder.axis);
    // Any point of the axis line would give the same separations; this one is the lower end. A
    // centre at z = 5 with half-length 2 along z gives z = 3. The caps play no part, as the line
    // is not cut off at its ends.
    const __m128 bottom = _mm_sub_ps(Load(cylinder.centre), _mm_mul_ps(Load(cylinder.halfLength), axis));
    StageLine(hullRef, bottom, axis, rotation, Load(cylinder.radius), best);
}

void BoxEdgeVertexAxes0(const BoxRecord& box, const ConvexHullRef& hullRef, const HullRotationFrame& rotation,
                        const Matrix44Affine&, Vector4& best)
{
    StageBoxEdges(box, hullRef, rotation, Lane::Zero(), best);
}

void TriangleEdgeVertexAxes0(const TriangleRecord& triangle, const ConvexHullRef& hullRef,
                             const HullRotationFrame& rotation, const Matrix44Affine&, Vector4& best)
{
    StageTriangleEdges(triangle, hullRef, rotation, Lane::Zero(), best);
}

void HullFaceAxes0(const ConvexHullRef& hullA, const ConvexHullRef& hullB, const HullFrameTransform& aToB,
                   const Matrix44Affine& unread, Vector4& best)
{
    // Faces take no radius in either form, so this only forwards; the matrix is passed along to
    // fill the signature.
    HullFaceAxes(hullA, hullB, aToB, unread, best);
}

void HullEdgeVertexAxes0(const ConvexHullRef& hullA, const ConvexHullRef& hullB,
                         const HullRotationFrame& rotation, const HullFrameTransform& bToA, Vector4& best)
{
    StageHullEdges(hullA, hullB, rotation, bToA, Lane::Zero(), false, best);
}

void HullEdgeAxes0(const ConvexHullRef& hullA, const ConvexHullRef& hullB, const HullRotationFrame& rotation,
                   const HullFrameTransform& bToA, Vector4& best)
{
    StageHullEdges(hullA, hullB, rotation, bToA, Lane::Zero(), true, best);
}
} // namespace ko::collision
