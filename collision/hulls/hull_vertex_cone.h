#pragma once
// Edge-to-hull-vertex separating axes: the axis across an edge of another shape towards a hull
// vertex, admitted when it lies in the vertex's normal cone (reversed) and in the edge's own
// cone. The other shape works in its own frame; R's rows 0 to 2 carry its directions into the
// hull's frame for the cone walk. The best axis is in the other shape's frame, pointing from its
// edge towards the hull vertex, w the separation; a candidate replaces it only when strictly
// better. Each returns whether the candidate was admitted in some lane, raised or not.
#include <cstdint>

#include "collision/hulls/convex_hull.h"

namespace ko::collision
{
// u the edge's unit direction, d the offset from a point of the edge to head(e0), r a splat
// radius taken off the separation. s1 and s2 are the directions in which the edge's shape goes on
// from the edge, read only by the forms that have them.
bool EdgeAxisVsHullVertex(const HullHandle& handle, const Matrix44Affine& rotation, const Vector4& u,
                          const Vector4& s1, const Vector4& s2, uint32_t e0, const Vector4& d,
                          const Vector4& r, Vector4& best);
bool EdgeAxisVsHullVertexOneSide(const HullHandle& handle, const Matrix44Affine& rotation, const Vector4& u,
                                 const Vector4& s1, const Vector4& s2, uint32_t e0, const Vector4& d,
                                 const Vector4& r, Vector4& best);
bool EdgeAxisVsHullVertexTwoSides(const HullHandle& handle, const Matrix44Affine& rotation, const Vector4& u,
                                  const Vector4& s1, const Vector4& s2, uint32_t e0, const Vector4& d,
                                  const Vector4& r, Vector4& best);
// For a partner whose edge admits no axis at all: never admitted, the best axis stays.
bool EdgeAxisVsHullVertexNoEdge(const HullHandle& handle, const Matrix44Affine& rotation, const Vector4& u,
                                const Vector4& s1, const Vector4& s2, uint32_t e0, const Vector4& d,
                                const Vector4& r, Vector4& best);
} // namespace ko::collision
