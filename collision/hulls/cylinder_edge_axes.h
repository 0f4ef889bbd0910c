#pragma once
// Separating axes between a solid cylinder with flat caps (a capsule record read as one) and the
// edges of a hull: per edge, the axis from the edge to the nearest point of the rim of the cap
// that faces it, scored over both whole shapes, and the axis across the edge and the cylinder's
// side. The hull is the first shape: axes point from the hull towards the cylinder, w the
// separation. All positions are in the hull's frame; the best axis is read once, written once, and
// replaced only by a strictly greater separation.
#include "collision/hulls/convex_hull.h"
#include "collision/primitives/capsule_shape.h"

namespace ko::collision
{
// One hull edge: d its unit direction, p0 and p1 its start and end, t1 and t2 the directions that
// follow it in its two faces (its cone). The margin (a splat) widens the radius for the side
// candidate only. A hull without vertices gives no rim candidate: it has no extent to score it
// against.
void CylinderAxesVsHullEdge(const CapsuleShape& cylinder, const HullHandle& handle, const Vector4& d,
                            const Vector4& p0, const Vector4& p1, const Vector4& t1, const Vector4& t2,
                            const Vector4& margin, Vector4& best);

// Every hull edge (half-edge 2i from its tail to its head) in index order. A hull without vertices
// leaves the best axis as it came.
void HullEdgeAxesVsCylinder(const HullHandle& handle, const CapsuleShape& cylinder, const Vector4& margin,
                            Vector4& best);
} // namespace ko::collision
