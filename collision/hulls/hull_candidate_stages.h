#pragma once
// Single stages of the hull separation searches, each one family of candidate axes between a
// hull and another feature set merged into a running best that the caller owns: x, y, z the axis
// and w its separation. A stage starts from the caller's value (never resetting it), replaces it
// only on a strictly greater separation, so the earliest of equal candidates stays, and writes
// it back even when nothing was accepted. A hull with no vertices leaves it unchanged; vertex
// walks give up after as many steps as the hull has half-edges.
//
// Line against vertex: for each hull vertex in per-vertex list order, the perpendicular m from the
// line toward the vertex, admitted when the vertex is the hull's lowest along m (its walk with m
// rotated by `rotation`), with separation m.(v - p) - radius. Records are in the hull's frame.
// Arguments the stages do not read stay in their places, unnamed.
#include <cstdint>

#include "collision/hulls/hull_separation_kernels.h"

namespace ko::collision
{
// ---- radius forms ----------------------------------------------------------------------------

// The segment's line (first end, unit direction to the second); its ends do not limit anything.
void SegmentVertexAxes(const SegmentRecord& segment, const ConvexHullRef& hullRef,
                       const HullRotationFrame& rotation, const Matrix44Affine&, const Vector4& radius,
                       Vector4& best);
// The line through point along the unit direction.
void LineVertexAxes(const ConvexHullRef& hullRef, const Vector4*, const HullRotationFrame& rotation,
                    const Vector4*, const Vector4& direction, const Vector4& point, uint32_t, uint32_t,
                    uint32_t, const Vector4& radius, Vector4& best);
// The twelve edges in BoxEdgeTable order (outer loop), each kept to its normal cone.
void BoxEdgeVertexAxes(const BoxRecord& box, const ConvexHullRef& hullRef, const HullRotationFrame& rotation,
                       const Matrix44Affine&, const Vector4& radius, Vector4& best);
// The edges (E0 from c), (E1 from a), (E2 from b), each kept off its following edge.
void TriangleEdgeVertexAxes(const TriangleRecord& triangle, const ConvexHullRef& hullRef,
                            const HullRotationFrame& rotation, const Matrix44Affine&, const Vector4& radius,
                            Vector4& best);
// A's faces against B's vertices (aToB takes A's frame into B's); the axis stays in A's frame.
void HullFaceAxes(const ConvexHullRef& hullA, const ConvexHullRef& hullB, const HullFrameTransform& aToB,
                  const Matrix44Affine&, Vector4& best);
// Every edge of A against every vertex of B (carried into A's frame by bToA; the walks on B use
// rotation, A's frame into B's).
void HullEdgeVertexAxes(const ConvexHullRef& hullA, const ConvexHullRef& hullB,
                        const HullRotationFrame& rotation, const HullFrameTransform& bToA,
                        const Vector4& radius, Vector4& best);
// Per edge of A, its vertex candidates, then the edge pairs with every edge of B.
void HullEdgeAxes(const ConvexHullRef& hullA, const ConvexHullRef& hullB, const HullRotationFrame& rotation,
                  const HullFrameTransform& bToA, const Vector4& radius, Vector4& best);

// ---- object forms: the record or hull first, radius 0 unless the record has one ---------------

// Leaves the best exactly as it was.
void NoAxes(const void*, const ConvexHullRef&, const Matrix44Affine&, const Matrix44Affine&, Vector4& best);
void SegmentVertexAxes0(const SegmentRecord& segment, const ConvexHullRef& hullRef,
                        const HullRotationFrame& rotation, const Matrix44Affine&, Vector4& best);
// The cylinder's axis line from its bottom (centre - halfHeight * axis), less its radius.
void CylinderVertexAxes(const CylinderRecord& cylinder, const ConvexHullRef& hullRef,
                        const HullRotationFrame& rotation, const Matrix44Affine&, Vector4& best);
void BoxEdgeVertexAxes0(const BoxRecord& box, const ConvexHullRef& hullRef, const HullRotationFrame& rotation,
                        const Matrix44Affine&, Vector4& best);
void TriangleEdgeVertexAxes0(const TriangleRecord& triangle, const ConvexHullRef& hullRef,
                             const HullRotationFrame& rotation, const Matrix44Affine&, Vector4& best);
void HullFaceAxes0(const ConvexHullRef& hullA, const ConvexHullRef& hullB, const HullFrameTransform& aToB,
                   const Matrix44Affine&, Vector4& best);
void HullEdgeVertexAxes0(const ConvexHullRef& hullA, const ConvexHullRef& hullB,
                         const HullRotationFrame& rotation, const HullFrameTransform& bToA, Vector4& best);
void HullEdgeAxes0(const ConvexHullRef& hullA, const ConvexHullRef& hullB, const HullRotationFrame& rotation,
                   const HullFrameTransform& bToA, Vector4& best);
} // namespace ko::collision
