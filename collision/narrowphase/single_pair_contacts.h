#pragma once
// Single-pair contact kernels: a sphere against a box, a segment and a triangle, the point of a
// triangle nearest a point, a signed-square comparison and the orientation of a box–triangle
// axis. Scalars travel as splats. The normal n points from the second shape (the sphere) toward
// the first; the first shape's point is its nearest point moved by −(its radius)·n, the sphere's
// its centre moved by +(sphere radius)·n. Unit vectors use the estimate refined once as
// r + 0.5·r·(1 − x·r²). Every routine returns the address of its first argument.
#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
// s = the squared distance of the sphere centre from the sharp box. Above outsideThreshold the
// normal is the unit offset from the sphere centre to the box's nearest point; otherwise the box
// axis of least penetration depth (the earlier axis only when strictly less), signed as the centre
// offset along it, and the box point moves onto that face. reachMask = s ≤ (margin + boxRadius +
// sphereRadius)²; trueMask is all ones.
Vector4& SphereBoxContact(Vector4& trueMask, Vector4& normal, Vector4& reachMask, Vector4& pointOnBox,
                          Vector4& pointOnSphere, const Vector4& boxCentre, const Vector4& axis0,
                          const Vector4& axis1, const Vector4& axis2, const Vector4& extent0,
                          const Vector4& extent1, const Vector4& extent2, const Vector4& boxRadius,
                          const Vector4& sphereCentre, const Vector4& sphereRadius, const Vector4& margin,
                          const Vector4& outsideThreshold);

// The segment centre ± halfLength·direction against a sphere: distanceMask = threshold ≤ s with s
// the squared distance, reachMask = s ≤ (segmentRadius + sphereRadius + margin)². A centre on the
// segment gives a non-number normal.
Vector4& SegmentSphereContact(Vector4& distanceMask, Vector4& normal, Vector4& reachMask,
                              Vector4& pointOnSegment, Vector4& pointOnSphere, const Vector4& segmentCentre,
                              const Vector4& direction, const Vector4& halfLength,
                              const Vector4& segmentRadius, const Vector4& sphereCentre,
                              const Vector4& sphereRadius, const Vector4& margin, const Vector4& threshold);

// The point of triangle ABC nearest p: the projection onto the plane when p lies strictly inside
// all three edge half-planes, else the first edge (AB, BC, CA) whose parameter is strictly inside
// and whose half-plane excludes p, else the vertex A, B or C.
Vector4& ClosestPointOnTriangle(Vector4& out, const Vector4& p, const Vector4& a, const Vector4& b,
                                const Vector4& c);

// SegmentSphereContact's rules with the triangle's nearest point in place of the segment's.
Vector4& SphereTriangleContact(Vector4& distanceMask, Vector4& normal, Vector4& reachMask,
                               Vector4& pointOnTriangle, Vector4& pointOnSphere, const Vector4& a,
                               const Vector4& b, const Vector4& c, const Vector4& triangleRadius,
                               const Vector4& sphereCentre, const Vector4& sphereRadius,
                               const Vector4& margin, const Vector4& threshold);

// q = ±w·w (negative when w.x < 0, for all lanes), q' = (q.x, q.y, q.z, q.x), k = (x − y·y)·z;
// v = −(q'·x) where m2, else −k where m1, else q'·x; mask = v < f·k.
Vector4& SignedSquareCompare(Vector4& mask, const Vector4& m1, const Vector4& m2, const Vector4& f,
                             const Vector4& x, const Vector4& z, const Vector4& y, const Vector4& w);

// Negates axis when the box (axes, centre, half extents in x, y, z) lies more on its negative side
// than on its positive side of the triangle, so that it points from the triangle toward the box.
void OrientAxisBoxTriangle(const Vector4 (&box)[5], const Vector4 (&triangle)[3], Vector4& axis);
} // namespace ko::collision
