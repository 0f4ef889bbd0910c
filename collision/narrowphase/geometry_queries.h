#pragma once
// Small geometric queries of the narrow phase's family: bounds of a centre/half-extent box, an
// interval of three points, plane distances, the parallel sums of two frames, a point carried onto
// a triangle or quad along a direction, a triangle's supporting feature, a point against a
// cylinder, and two separating-direction constructions. Dot and cross products use x, y, z;
// results are written through the first argument, which is returned.
#include <cstdint>

#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
struct alignas(16) CentreExtentBox
{
    Vector4 centre;
    Vector4 halfExtents;

    // Under transform (rows X, Y, Z, T): centre' ± (|X|·e.x + |Y|·e.y + |Z|·e.z), all four lanes.
    Vector4& GetWorldBounds(Vector4& outMin, Vector4& outMax, const Matrix44Affine& transform) const;
};

// (min, max, min, min) of the three points' dot products with axis.
Vector4& ProjectPointsOnAxis(Vector4& out, const Vector4* points, const Vector4& axis);
// ((p − q0)·n0, (p − q1)·n1, (p − q2)·n2, the third again).
Vector4& PointPlaneDistances3(Vector4& out, const Vector4& p, const Vector4& q0, const Vector4& n0,
                              const Vector4& q1, const Vector4& n1, const Vector4& q2, const Vector4& n2);
// (S_X, S_Y, S_Z, S_Z), S_i = Σ_j |A_i·B_j|; each frame three axis rows.
Vector4& FrameAxisCosineSums(Vector4& out, const Vector4* frameA, const Vector4* frameB);
// P carried along d onto the triangle's plane, or, when outside, onto the edge that sees it
// (priority CA, BC, AB).
Vector4& ProjectPointOntoTriangle(Vector4& out, const Vector4& d, const Vector4& A, const Vector4& B,
                                  const Vector4& C, const Vector4& P);
// The same for a quad (priority DA, CD, BC, AB).
Vector4& ProjectPointOntoQuad(Vector4& out, const Vector4& d, const Vector4& A, const Vector4& B,
                              const Vector4& C, const Vector4& D, const Vector4& P);
// The face (3 points, wound to face d), an edge (2) or a vertex (1) of the triangle farthest along
// d; threshold (lane x) is the squared cosine above which d counts as along the normal.
uint32_t TriangleSupportFeature(Vector4* out, const Vector4& d, const Vector4& A, const Vector4& B,
                                const Vector4& C, const Vector4& threshold);
// The greater of the axial and radial separations of P from the cylinder, with its axis pointing
// from P toward the cylinder; h and r lane by lane, epsilon lane x. On the axis line the radial
// axis is a fixed perpendicular and the radial separation −r.
void PointCylinderSeparation(Vector4& separation, Vector4& axis, const Vector4& c, const Vector4& u,
                             const Vector4& h, const Vector4& r, const Vector4& P, const Vector4& epsilon);
// unit(u × (b × a)), or a fixed perpendicular of u when that is shorter than epsilon.
Vector4& PerpendicularInPlane(Vector4& out, const Vector4& u, const Vector4& a, const Vector4& b,
                              const Vector4& epsilon);
// A unit direction separating the line through the origin along u from the segment P0–P1.
Vector4& SegmentLineAxis(Vector4& out, const Vector4& u, const Vector4& P0, const Vector4& P1,
                         const Vector4& epsilon);
} // namespace ko::collision
