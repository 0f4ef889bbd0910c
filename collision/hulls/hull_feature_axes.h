#pragma once
// The vertex-pair tests at one hull vertex lifted to features: every vertex of a hull vertex, edge
// or face against every vertex of a feature of the other shape, on one running best axis. The
// walks call these with the features that touch the current best axis and move to the pair they
// report. The pair the caller passes in as the best is the one already scored, so it is skipped.
//
// Hull walk modes: 1 = the edge of h0 (head(h0), then head(twin(h0))); 2 = the face of h0 (the
// heads along its loop from h0); any other value = head(h0) alone. The hull's fan is refilled for
// every hull vertex visited. M maps the other shape's frame into the hull's and is read only by
// the hull-against-hull form.
#include <cstdint>

#include "collision/hulls/vertex_fan.h"

namespace ko::collision
{
inline constexpr uint32_t kHullWalkEdge = 1;
inline constexpr uint32_t kHullWalkFace = 2;

// Skips the whole hull vertex head(bestHalfEdge). True when the best separation grew; the pair
// that raised it last is reported through bestHalfEdge.
bool HullFeatureAxesVsPoint(VertexFan& fan, const Vector4& point, const Matrix44Affine& m, uint32_t h0,
                            uint32_t mode, uint32_t& bestHalfEdge, Vector4& best);
// kind 0: end code (0 or 1); any other kind: end 0, then end 1.
void HullFeatureAxesVsSegment(VertexFan& fan, const SegmentFeatures& segment, const Matrix44Affine& m,
                              uint32_t h0, uint32_t mode, uint32_t code, uint32_t kind,
                              uint32_t& bestHalfEdge, uint32_t& bestOther, Vector4& best);
// code is a BoxCornerSet word. kind 1: the edge of corners 0 and 1; kind 2: the face of its three
// corners; otherwise corner (code AND 7). Corners are compared AND 7 for the skip.
bool HullFeatureAxesVsBox(VertexFan& fan, const BoxFeatures& box, const Matrix44Affine& m, uint32_t h0,
                          uint32_t mode, uint32_t code, uint32_t kind, uint32_t& bestHalfEdge,
                          uint32_t& bestOther, Vector4& best);
// kind 0: vertex code; kind 1: the edge ending at code (vertex code - 1, 2 for code 0, then code);
// any other kind: vertices 0, 1, 2.
bool HullFeatureAxesVsTriangle(VertexFan& fan, const TriangleFeatures& triangle, const Matrix44Affine& m,
                               uint32_t h0, uint32_t mode, uint32_t code, uint32_t kind,
                               uint32_t& bestHalfEdge, uint32_t& bestOther, Vector4& best);
// The second hull's feature is the half-edge code walked with mode kind, the same rule as the
// first's, restarted for every vertex of the first; bestOther is a half-edge of the second hull
// and the skip compares its head. The second fan is rotated by M's basis rows, and only for pairs
// that are not skipped; a fan already at the vertex is kept whatever rotation made it.
void HullFeatureAxesVsHull(VertexFan& fan, VertexFan& other, const Matrix44Affine& m, uint32_t h0,
                           uint32_t mode, uint32_t code, uint32_t kind, uint32_t& bestHalfEdge,
                           uint32_t& bestOther, Vector4& best);
} // namespace ko::collision
