#pragma once
// The local separating-axis search at one hull vertex: the faces and edges meeting there against
// the nearest feature of the other shape, both ways round. The best axis always ends pointing
// from the hull towards the other shape, w the separation; a candidate replaces it only when
// strictly better. The hull's fan must already hold head(h); an empty fan (a vertex the fan could
// not hold) skips the vertex. M maps the other shape's frame into the hull's and is read only by
// the hull-against-hull form.
#include <cstdint>

#include "collision/hulls/vertex_fan.h"

namespace ko::collision
{
void HullVertexAxesVsPoint(const VertexFan& fan, const Vector4& point, const Matrix44Affine& m, uint32_t h,
                           uint32_t k, Vector4& best);
// End k (0 or 1) of the segment.
void HullVertexAxesVsSegmentEnd(const VertexFan& fan, const SegmentFeatures& segment, const Matrix44Affine& m,
                                uint32_t h, uint32_t k, Vector4& best);
// Corner k AND 7 of the box.
void HullVertexAxesVsBoxCorner(const VertexFan& fan, const BoxFeatures& box, const Matrix44Affine& m,
                               uint32_t h, uint32_t k, Vector4& best);
// Corner k (0 to 2) of the triangle.
void HullVertexAxesVsTriangleCorner(const VertexFan& fan, const TriangleFeatures& triangle,
                                    const Matrix44Affine& m, uint32_t h, uint32_t k, Vector4& best);
// head(k) of the second hull, mapped by m. The second fan holds that vertex with its directions
// already rotated by m (VertexFan::BuildRotated); when it is empty the vertex pair is skipped.
void HullVertexAxesVsHullVertex(const VertexFan& fan, const VertexFan& other, const Matrix44Affine& m,
                                uint32_t h, uint32_t k, Vector4& best);

// HullVertexAxesVsPoint when enable is not 0; when it raised the best axis, writes h and flag 1.
// With enable 0 nothing is read or written.
void HullVertexAxesVsPointRecord(const PointFeatures& point, const VertexFan& fan, uint32_t h, uint8_t enable,
                                 uint32_t& outHalfEdge, Vector4& best, uint8_t& outFlag);
} // namespace ko::collision
