#pragma once
// Separating-axis candidates at the hull's edges: for every hull edge, the axes from the edge's
// line to each vertex of the other shape, then the cross products of the edge with each edge of
// the other shape. A candidate counts only inside the hull edge's normal cone and, reversed,
// inside the cone of the other shape's vertex or edge (tolerance 1e-5 both ways). The hull is the
// first shape: accepted axes point from the hull towards the other shape, w the separation. All
// positions are in the hull's frame. The best axis is read once and written once; a candidate
// replaces it only when strictly better, and every test sees the best axis as updated so far.
#include "collision/hulls/convex_hull.h"
#include "collision/primitives/feature_records.h"

namespace ko::collision
{
// Eight corner candidates then the twelve edges in box edge table order, per hull edge.
void HullEdgeAxesVsBox(const HullHandle& handle, const BoxFeatures& box, Vector4& best);
// Corners 0 to 2 then edges 0 to 2, per hull edge.
void HullEdgeAxesVsTriangle(const HullHandle& handle, const TriangleFeatures& triangle, Vector4& best);
// One candidate per hull edge; a point has no cone of its own.
void HullEdgeAxesVsPoint(const HullHandle& handle, const Vector3& point, Vector4& best);
// End 0, end 1, then the segment's own line, per hull edge.
void HullEdgeAxesVsSegment(const HullHandle& handle, const SegmentFeatures& segment, Vector4& best);

// The same enumerations against the shape grown by a margin: each lane of the acceptance test
// subtracts the margin's own lane from the separation, and the w written is the separation less
// the margin's w. A margin of zero gives the plain forms' result bit for bit.
void HullEdgeAxesVsPointMargin(const HullHandle& handle, const Vector4& point, const Vector4& margin,
                               Vector4& best);
void HullEdgeAxesVsSegmentMargin(const HullHandle& handle, const SegmentFeatures& segment,
                                 const Vector4& margin, Vector4& best);
void HullEdgeAxesVsBoxMargin(const HullHandle& handle, const BoxFeatures& box, const Vector4& margin,
                             Vector4& best);
void HullEdgeAxesVsTriangleMargin(const HullHandle& handle, const TriangleFeatures& triangle,
                                  const Vector4& margin, Vector4& best);
} // namespace ko::collision
