#pragma once
// The separating-axis searches of the cylinder pair tests as routines of their own: each takes the
// two shapes' parameters and returns the winning separation (in all four lanes) and normal
// (sign * L, pointing from the other shape toward the cylinder; toward cylinder A for two
// cylinders), with no pre-test, rejection or manifold. The first candidate sets the best; a later
// one replaces it only with a strictly greater separation. threshold (lane x) is used wherever
// the pair tests compare with FLT_EPSILON, and the tests call these with that value.
#include "collision/narrowphase/cylinder_frame.h"

namespace ko::collision
{
// Lane by lane: where the best separation is below this interval's separation from other, the
// best takes it and the normal becomes L * sign.
void ScoreCandidateAxis(const Vector4& L, const ProjectionInterval& self, const ProjectionInterval& other,
                        Vector4& bestSeparation, Vector4& bestNormal);

// The rim direction of the cap facing the segment start-end (cylinder at the origin): the cap is
// +Z when ((D x start) x D).Z > 0 with D = end - start, else -Z.
Vector4& SegmentRimAxis(Vector4& out, const Vector4& Z, const Vector4& h, const Vector4& r,
                        const Vector4& start, const Vector4& end);

// The three box edges meeting at K = c - u0 + u1 + u2 (u_i = e_i a_i, cylinder at the origin)
// against the rim of the cap of normal a, scored into the best as ScoreCandidateAxis does.
void BoxCornerRimAxes(const Vector4& a, const Vector4& u0, const Vector4& u1, const Vector4& u2,
                      const Vector4& c, const Vector4& Z, const Vector4& h, const Vector4& r,
                      const Vector4& a0, const Vector4& a1, const Vector4& a2, const Vector4& e0,
                      const Vector4& e1, const Vector4& e2, Vector4& bestSeparation, Vector4& bestNormal);

// The cylinder's axis, the nearest approach of its axis line to the segment (c +- hc * u), the rim
// of the facing cap.
Vector4& CapsuleCylinderAxisSearch(Vector4& separation, Vector4& normal, const Vector4& P, const Vector4& Z,
                                   const Vector4& h, const Vector4& r, const Vector4& c, const Vector4& u,
                                   const Vector4& hc, const Vector4& threshold);
// The cylinder's axis, the box's three faces, three box edges against the axis, nine box edges
// against each cap's rim.
Vector4& BoxCylinderAxisSearch(Vector4& separation, Vector4& normal, const Vector4& P, const Vector4& Z,
                               const Vector4& h, const Vector4& r, const Vector4& boxCentre,
                               const Vector4& a0, const Vector4& a1, const Vector4& a2, const Vector4& e0,
                               const Vector4& e1, const Vector4& e2, const Vector4& threshold);
// Both axes, the direction across them, then (unless they are parallel) each facing rim against
// the other's axis and rim against rim.
Vector4& CylinderCylinderAxisSearch(Vector4& separation, Vector4& normal, const Vector4& PA,
                                    const Vector4& ZA, const Vector4& hA, const Vector4& rA,
                                    const Vector4& PB, const Vector4& ZB, const Vector4& hB,
                                    const Vector4& rB, const Vector4& threshold);
// The axis, the triangle's normal, its three edges against the axis, its edges against each cap's
// rim: eleven candidates in the cylinder's centred frame.
Vector4& TriangleCylinderAxisSearch(Vector4& separation, Vector4& normal, const Vector4& P, const Vector4& Z,
                                    const Vector4& h, const Vector4& r, const Vector4& A, const Vector4& B,
                                    const Vector4& C, const Vector4& threshold);
} // namespace ko::collision
