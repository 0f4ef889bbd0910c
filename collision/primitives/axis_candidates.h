#pragma once
// Candidate separating axes one at a time: normal-cone admission tests, updates of the running
// best axis (x, y, z a unit axis, w the separation; replaced only by a strictly greater
// separation, all four lanes at once, through selects), and the edge feature's candidates
// against points, segments, boxes and triangles. An edge feature is a line through Q along the
// unit direction u, its own shape continuing along the side directions s1 and s2, inflated by
// the radius r (a splat). A direction t admits an axis a when -1e-5 < t.a. The members that take
// a record as their object are declared with the records.
#include <cstdint>

#include "collision/primitives/feature_records.h"

namespace ko::collision
{
// ---- admission tests (lane masks) -------------------------------------------------------------

// -1e-5 < a.v
Vector4& DirectionAdmitted(Vector4& out, const Vector4& a, const Vector4& v);
// outLower: -1e-5 < a.v; outUpper: a.v < 1e-5.
void DirectionWithinBand(const Vector4& a, const Vector4& v, Vector4& outLower, Vector4& outUpper);
// Both a.v and b.v above -1e-5. The second form has a leading slot that is not read.
Vector4& TwoDirectionsAdmitted(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& v);
Vector4& TwoDirectionsAdmitted(Vector4& out, const Vector4& unread, const Vector4& a, const Vector4& b,
                               const Vector4& v);
// outLower: both dots above -1e-5; outUpper: both below 1e-5.
void TwoDirectionsWithinBand(const Vector4& a, const Vector4& b, const Vector4& v, Vector4& outLower,
                             Vector4& outUpper);
void TwoDirectionsWithinBand(const Vector4& unread, const Vector4& a, const Vector4& b, const Vector4& v,
                             Vector4& outLower, Vector4& outUpper);
// Every one of the count directions admits v. Read three at a time, at least one group, so the
// array holds count rounded up to a multiple of three entries (three for a count of 0), and the
// entries past count take part.
Vector4& DirectionListAdmits(Vector4& out, uint32_t count, const Vector4* directions, const Vector4& v);

// ---- best-axis updates against a point q: sep = (lowest of the shape along d) - d.q ------------

void AxisUpdateVsPoint(const Vector4& p, const Vector4& d, const Vector4& q, Vector4& best);
void AxisUpdateSegmentVsPoint(const SegmentFeatures& segment, const Vector4& d, const Vector4& q,
                              Vector4& best);
void AxisUpdateBoxVsPoint(const BoxFeatures& box, const Vector4& d, const Vector4& q, Vector4& best);

// ---- best-axis updates with a given separation d.w, where the vertex admits d ------------------

void AxisUpdateWithSeparation(const Vector4& d, const Vector4& w, Vector4& best);
void AxisUpdateAtSegmentEnd(const SegmentFeatures& segment, const Vector4& d, uint32_t end, const Vector4& w,
                            Vector4& best);
void AxisUpdateAtBoxCorner(const BoxFeatures& box, const Vector4& d, uint32_t corner, const Vector4& w,
                           Vector4& best);
void AxisUpdateAtTriangleCorner(const TriangleFeatures& triangle, const Vector4& d, uint32_t corner,
                                const Vector4& w, Vector4& best);

// ---- single edge candidates; d runs from Q to the vertex or to a point of the target edge ------

// Edge against a vertex: true when the candidate was admitted in any lane, whether or not it
// raised the best axis. The vertex's leaving directions must admit the axis.
bool EdgeVertexAxisPoint(const Vector4& u, const Vector4& s1, const Vector4& s2, const Vector4& d,
                         const Vector4& r, Vector4& best);
bool EdgeVertexAxisSegmentEnd(const SegmentFeatures& segment, const Vector4& u, const Vector4& s1,
                              const Vector4& s2, uint32_t end, const Vector4& d, const Vector4& r,
                              Vector4& best);
bool EdgeVertexAxisTriangleCorner(const TriangleFeatures& triangle, const Vector4& u, const Vector4& s1,
                                  const Vector4& s2, uint32_t corner, const Vector4& d, const Vector4& r,
                                  Vector4& best);
bool EdgeVertexAxisBoxCorner(const BoxFeatures& box, const Vector4& u, const Vector4& s1, const Vector4& s2,
                             uint32_t corner, const Vector4& d, const Vector4& r, Vector4& best);

// Edge against a target edge along e with the constraint directions t1 and t2. The variants
// share the argument list and leave out the directions their names say.
Vector4& EdgeEdgeAxis(const Vector4& u, const Vector4& s1, const Vector4& s2, const Vector4& e,
                      const Vector4& t1, const Vector4& t2, const Vector4& d, const Vector4& r,
                      Vector4& best);
Vector4& EdgeEdgeAxisNoSides(const Vector4& u, const Vector4& s1, const Vector4& s2, const Vector4& e,
                             const Vector4& t1, const Vector4& t2, const Vector4& d, const Vector4& r,
                             Vector4& best);
Vector4& EdgeEdgeAxisOneSide(const Vector4& u, const Vector4& s1, const Vector4& s2, const Vector4& e,
                             const Vector4& t1, const Vector4& t2, const Vector4& d, const Vector4& r,
                             Vector4& best);
Vector4& EdgeEdgeAxisOneConstraint(const Vector4& u, const Vector4& s1, const Vector4& s2, const Vector4& e,
                                   const Vector4& t1, const Vector4& t2, const Vector4& d, const Vector4& r,
                                   Vector4& best);
Vector4& EdgeEdgeAxisNoConstraints(const Vector4& u, const Vector4& s1, const Vector4& s2, const Vector4& e,
                                   const Vector4& t1, const Vector4& t2, const Vector4& d, const Vector4& r,
                                   Vector4& best);

// The edge against every corner and then every edge of the box, built from the single steps; the
// same candidates in the same order as BoxFeatures::SeparatingAxisEdgeBox.
void SeparatingAxisEdgeBox(const BoxFeatures& box, const Vector4& u, const Vector4& q, const Vector4& s1,
                           const Vector4& s2, const Vector4& r, Vector4& best);
} // namespace ko::collision
