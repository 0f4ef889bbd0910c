#pragma once
// Separating-axis kernels of a point, a segment, a triangle and another hull against a convex
// hull, and the entry points that take a hull shape's geometry block. Every result is a unit axis
// from the other shape into the hull (world frame for the wrappers) and the signed separation in
// all four lanes; with no accepted candidate the axis is zero and the separation -3.4028235e38.
//
// The kernels read the hull record as a loaded block, but stay inside it whatever it holds: a
// vertex walk gives up (failing its candidate) after as many steps as there are half-edges, a
// listed half-edge of kNoIndex adds no candidate, and a hull without vertices skips the passes
// that project its vertices.
#include <cstdint>

#include "collision/hulls/convex_hull.h"
#include "collision/hulls/vertex_fan.h"
#include "collision/primitives/box_corner_codes.h"
#include "collision/primitives/capsule_shape.h"
#include "collision/primitives/feature_records.h"

namespace ko::collision
{
// The hull kernels' names for the shared records.
using HullGeometryBlock = ConvexHullShape;
// The hull pointer, three words 0 and a last word of all ones; the kernels read the pointer only.
using ConvexHullRef = VertexFan;
using SegmentRecord = SegmentFeatures; // p1, p2, unit(p2 - p1), unit(p1 - p2)
using CylinderRecord = CapsuleShape;   // centre, unit axis, half-height splat, radius splat
// Corners 0-7 (bit i set: +e_i), axes 8-10, their negations 11-13, unit face normals 14-16 and
// those negated 17-19.
using BoxRecord = BoxFeatures;
// The box edges in the order the kernels visit them: first corner in bits 0-2, second in 3-5.
inline constexpr const uint32_t (&BoxEdgeTable)[12] = kBoxEdgeCorners;
using TriangleRecord = TriangleFeatures; // a, b, c, unit(a - c), unit(b - a), unit(c - b), N
// Three rotation rows and a row that no kernel reads.
using HullRotationFrame = Matrix44Affine;
// Rows X, Y, Z and the position: takes points of one hull's frame into the other's.
using HullFrameTransform = Matrix44Affine;

ConvexHullRef MakeConvexHullRef(const ConvexHull* hull);
HullRotationFrame MakeIdentityFrame();

// ---- kernels in the hull's frame ---------------------------------------------------------

// Faces, then edges; no vertex pass. axis: the negated best axis with w = -separation.
void PointHullSat(const ConvexHullRef& hullRef, const Vector4& point, const HullRotationFrame& frameC,
                  const HullRotationFrame& frameD, Vector4& axis, Vector4& distance);
// Faces; per edge the two ends and the edge against the segment; then the vertices.
void SegmentHullSat(const ConvexHullRef& hullRef, const SegmentRecord& segment,
                    const HullRotationFrame& frameC, const HullRotationFrame& frameD, Vector4& axis,
                    Vector4& distance);
// Hull faces, the (two-sided) triangle plane, hull edges against the triangle's vertices and
// edges, the triangle's edges against the hull's vertices. axis: from the triangle into the hull.
void TriangleHullSat(const ConvexHullRef& hullRef, const TriangleRecord& triangle,
                     const HullRotationFrame& hullToTriangle, const HullRotationFrame& triangleToHull,
                     Vector4& axis, Vector4& separation);
// Faces of A against B's vertices and back, A's edges against B's vertices and edges, B's
// edges against A's vertices. axis: in A's frame, from B toward A.
void HullHullSat(const ConvexHullRef& hullA, const ConvexHullRef& hullB, const HullFrameTransform& aToB,
                 const HullFrameTransform& bToA, Vector4& axis, Vector4& separation);

// Hull faces, the caps, per edge the edge against the nearer cap's rim and the edge crossed with
// the axis, then the vertices against the side wall. Measured from the cylinder's surface;
// axis: from the cylinder into the hull.
void CylinderHullSat(const ConvexHullRef& hullRef, const CylinderRecord& cylinder,
                     const HullRotationFrame& frameC, const HullRotationFrame& frameD, Vector4& axis,
                     Vector4& distance);
// Hull faces, box faces, hull edges against the box's corners and edges, box edges against the
// hull's vertices. Measured from the box's surface; axis: from the box into the hull. The box
// faces take corner 0 as the low end, which holds for right-handed axes.
void BoxHullSat(const ConvexHullRef& hullRef, const BoxRecord& box, const HullRotationFrame& frameC,
                const HullRotationFrame& frameD, Vector4& axis, Vector4& distance);

// ---- world-frame wrappers ----------------------------------------------------------------

// hullTransform rows: X, Y, Z axes and position. The distance is from the sphere's centre or the
// capsule's core: the caller takes its radius off.
void SphereHullSeparation(Vector4& axis, Vector4& distance, const ConvexHull* hull,
                          const Matrix44Affine& hullTransform, const Vector4& centre);
void CapsuleHullSeparation(Vector4& axis, Vector4& distance, const ConvexHull* hull,
                           const Matrix44Affine& hullTransform, const Vector4& centre,
                           const Vector4& direction, const Vector4& halfLength);
void TriangleHullSeparation(Vector4& axis, Vector4& separation, const ConvexHull* hull,
                            const Matrix44Affine& hullTransform, const Vector4& a, const Vector4& b,
                            const Vector4& c);
// The second entry of the same behaviour.
void TriangleHullSeparationCopy(Vector4& axis, Vector4& separation, const ConvexHull* hull,
                                const Matrix44Affine& hullTransform, const Vector4& a, const Vector4& b,
                                const Vector4& c);
// Triangles already in the hull's frame (three vertices each); only the transform's axis rows are
// used. A count of 0 writes nothing.
void TriangleBatchHullSeparation(Vector4* axes, Vector4* separations, const ConvexHull* hull,
                                 const Matrix44Affine& hullTransform, const Vector4* triangles,
                                 uint32_t count);
// The cylinder's caps are centre +- direction * halfHeight; its record's axis runs from the first
// to the second, against the given direction. A zero height gives no candidate.
void CylinderHullSeparation(Vector4& axis, Vector4& distance, const ConvexHull* hull,
                            const Matrix44Affine& hullTransform, const Vector4& centre,
                            const Vector4& direction, const Vector4& halfHeight, const Vector4& radius);
// The extents (four-lane) multiply their axes lane by lane.
void BoxHullSeparation(Vector4& axis, Vector4& distance, const ConvexHull* hull,
                       const Matrix44Affine& hullTransform, const Vector4& centre, const Vector4& axisX,
                       const Vector4& axisY, const Vector4& axisZ, const Vector4& extentX,
                       const Vector4& extentY, const Vector4& extentZ);
// aToB = inverse(transformB) . transformA and bToA the other way; the axis in world space.
void HullHullSeparation(Vector4& axis, Vector4& separation, const ConvexHull* hullA,
                        const Matrix44Affine& transformA, const ConvexHull* hullB,
                        const Matrix44Affine& transformB);

// ---- entry points: the block's hull in place of the block, everything else as given -------

void SphereHullEntry(Vector4& axis, Vector4& distance, const HullGeometryBlock* block,
                     const Matrix44Affine& hullTransform, const Vector4& centre);
void CapsuleHullEntry(Vector4& axis, Vector4& distance, const HullGeometryBlock* block,
                      const Matrix44Affine& hullTransform, const Vector4& centre, const Vector4& direction,
                      const Vector4& halfLength);
void CylinderHullEntry(Vector4& axis, Vector4& distance, const HullGeometryBlock* block,
                       const Matrix44Affine& hullTransform, const Vector4& centre, const Vector4& direction,
                       const Vector4& halfHeight, const Vector4& radius);
void BoxHullEntry(Vector4& axis, Vector4& distance, const HullGeometryBlock* block,
                  const Matrix44Affine& hullTransform, const Vector4& centre, const Vector4& axisX,
                  const Vector4& axisY, const Vector4& axisZ, const Vector4& extentX, const Vector4& extentY,
                  const Vector4& extentZ);
void TriangleHullEntry(Vector4& axis, Vector4& separation, const HullGeometryBlock* block,
                       const Matrix44Affine& hullTransform, const Vector4& a, const Vector4& b,
                       const Vector4& c);
void TriangleHullCopyEntry(Vector4& axis, Vector4& separation, const HullGeometryBlock* block,
                           const Matrix44Affine& hullTransform, const Vector4& a, const Vector4& b,
                           const Vector4& c);
void TriangleBatchHullEntry(Vector4* axes, Vector4* separations, const HullGeometryBlock* block,
                            const Matrix44Affine& hullTransform, const Vector4* triangles, uint32_t count);
void HullHullEntry(Vector4& axis, Vector4& separation, const HullGeometryBlock* blockA,
                   const Matrix44Affine& transformA, const HullGeometryBlock* blockB,
                   const Matrix44Affine& transformB);
} // namespace ko::collision
