#pragma once
// One hull vertex V = head(h), given by its filled fan, against every vertex of the current
// feature of a second shape: per vertex S the fan-first and feature-first candidate stages on one
// running best axis (unit axis from the hull towards the second shape, w the separation), and the
// pair that raised the separation last recorded: recordedHalfEdge = h, recordedVertex = S's
// identifier, improved = 1. Nothing is recorded, and the flag keeps its value, when no pair
// raises it. S is skipped when its identifier matches skip and force is 0. A first fan that could
// not hold its vertex (empty) skips every pair: its cone would admit any axis.
#include <cstdint>

#include "collision/hulls/vertex_fan.h"

namespace ko::collision
{
// Kind 0: end value alone (identifier 0 or 1); any other kind: end 0, then end 1.
void PairAxesHullVertexSegment(const SegmentFeatures& segment, const VertexFan& fan, const Matrix44Affine& t,
                               uint32_t h, uint8_t force, uint32_t skip, uint32_t value, uint32_t kind,
                               uint32_t& recordedHalfEdge, uint32_t& recordedVertex, Vector4& best,
                               uint8_t& improved);
// The corners of the feature that corner set value names with kind extra corners (1 an edge, 2 a
// face, else a corner): sign bits first, then each free axis added in box face cursor order. The
// skip identifier is compared AND 7.
void PairAxesHullVertexBox(const BoxFeatures& box, const VertexFan& fan, const Matrix44Affine& t, uint32_t h,
                           uint8_t force, uint32_t skip, uint32_t value, uint32_t kind,
                           uint32_t& recordedHalfEdge, uint32_t& recordedVertex, Vector4& best,
                           uint8_t& improved);
// Kind 0: corner value; kind 1: the corner before value (cyclically), then value, the ends of
// edge value; any other kind: corners 0, 1, 2.
void PairAxesHullVertexTriangle(const TriangleFeatures& triangle, const VertexFan& fan,
                                const Matrix44Affine& t, uint32_t h, uint8_t force, uint32_t skip,
                                uint32_t value, uint32_t kind, uint32_t& recordedHalfEdge,
                                uint32_t& recordedVertex, Vector4& best, uint8_t& improved);
// The second hull through its fan, refilled (rotated by t's rows) for each vertex visited unless it
// already holds it; t maps the second hull's frame into the first's. With g = value, a half-edge of
// the second hull: kind 1 visits head(g) and head(g XOR 1), kind 2 the heads around g's face from g,
// any other kind head(g). Identifiers are the visited half-edges; skip matches by head vertex
// (kNoIndex matches nothing). A second fan that cannot hold its vertex skips that pair.
void PairAxesHullVertexHull(VertexFan& other, const VertexFan& fan, const Matrix44Affine& t, uint32_t h,
                            uint8_t force, uint32_t skip, uint32_t value, uint32_t kind,
                            uint32_t& recordedHalfEdge, uint32_t& recordedVertex, Vector4& best,
                            uint8_t& improved);
} // namespace ko::collision
