#pragma once
// Separating-axis candidates between a hull and a plane or a line partner, kept in the caller's
// best axis (x, y, z the unit axis, w the separation, positive apart): a candidate replaces all
// four lanes only when its separation is strictly greater.
//
// Plane: the hull's separation along the caller's axis from the plane through point, the least
// axis.v over the vertexCount vertices minus axis.point. The transformed form maps axis and point
// by m first but stores the caller's own axis. A hull without vertices offers no candidate.
//
// Line through linePoint along the unit lineDir, every distance less offset: per vertex (counted
// from vertexEdges), the axis across the line towards the vertex, n. It is kept when the vertex
// is not at linePoint or on the line (across part above 1e-11 squared), the vertex is the hull's
// lowest along n turned through r's basis rows, and each limit has (0 - n).limit > -1e-5; its
// separation is n.(v - linePoint) - offset. The transformed forms map the vertices by m first.
// The edge stage then offers, per edge, n = unit(lineDir x U) oriented by the edge's two faces
// and the limits, or by the best axis when both orientations pass.
#include "collision/hulls/convex_hull.h"

namespace ko::collision
{
Vector4& AccumulateHullPlaneSeparation(const HullHandle& hull, const Vector4& axis, const Vector4& point,
                                       Vector4& best);
Vector4& AccumulateHullPlaneSeparationTransformed(const HullHandle& hull, const Matrix44Affine& m,
                                                  const Vector4& axis, const Vector4& point, Vector4& best);
Vector4& AccumulateHullVertexLineAxes(const HullHandle& hull, const Matrix44Affine& r, const Vector4& lineDir,
                                      const Vector4& linePoint, const Vector4& offset, Vector4& best);
// The same arguments, its acceptance cleared: it never replaces the best axis.
Vector4& AccumulateHullVertexLineAxesCleared(const HullHandle& hull, const Matrix44Affine& r,
                                             const Vector4& lineDir, const Vector4& linePoint,
                                             const Vector4& offset, Vector4& best);
Vector4& AccumulateHullVertexLineAxesOneLimit(const HullHandle& hull, const Matrix44Affine& r,
                                              const Vector4& lineDir, const Vector4& linePoint,
                                              const Vector4& limit1, const Vector4& offset, Vector4& best);
Vector4& AccumulateHullVertexLineAxesTwoLimits(const HullHandle& hull, const Matrix44Affine& r,
                                               const Vector4& lineDir, const Vector4& linePoint,
                                               const Vector4& limit1, const Vector4& limit2,
                                               const Vector4& offset, Vector4& best);
Vector4& AccumulateHullVertexLineAxesTransformed(const HullHandle& hull, const Matrix44Affine& r,
                                                 const Matrix44Affine& m, const Vector4& lineDir,
                                                 const Vector4& linePoint, const Vector4& limit1,
                                                 const Vector4& limit2, const Vector4& offset, Vector4& best);
Vector4& AccumulateHullVertexEdgeLineAxesTransformed(const HullHandle& hull, const Matrix44Affine& r,
                                                     const Matrix44Affine& m, const Vector4& lineDir,
                                                     const Vector4& linePoint, const Vector4& limit1,
                                                     const Vector4& limit2, const Vector4& offset,
                                                     Vector4& best);
} // namespace ko::collision
